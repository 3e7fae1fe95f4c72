// The push dispatcher of the real-time link: turns each pushed payload into
// changes of the market records and tells the main frame about every changed
// instrument through the ring of quote packages. Runs on the GUI thread.
#pragma once

#include "foundation/DateTime.h"
#include "foundation/UserMessages.h"
#include "marketdata/MarketTypes.h"
#include "marketdata/QuotePackage.h"

#include <cstddef>
#include <cstdint>

class TRealDataClnt;

constexpr int kQuotePackageRing = 1024;
extern KTMSGPKG g_QuotePackages[kQuotePackageRing];
extern int g_QuotePackageIndex;

// Messages to the main frame.
constexpr uintptr_t PUSH_QUOTE = 0x10005;       // sent, lParam the ring entry
constexpr uintptr_t PUSH_INSTRUMENT = 0x10006;  // sent, lParam the ring entry
constexpr uintptr_t PUSH_MINUTE = 2;            // posted, lParam hour * 60 + minute (zone 0)
constexpr uintptr_t PUSH_MARKET_STATE = 3;      // posted, lParam market * 256 + new + old * 65536
constexpr uintptr_t PUSH_SERVER_RESTART = 0x20000 + 12230;
constexpr uintptr_t LINK_EVENT_LOGOUT = 2;      // lParam a 148-byte block (delete[] by the receiver), or 0
constexpr int kLogoutNoticeSize = 148;
constexpr int kLogoutTextOffset = 20;

// Sub-record kinds of command 8 and 100 payloads.
enum PushKind : uint8_t {
    PUSH_QUOTE1 = 1,
    PUSH_QUOTE5 = 2,
    PUSH_QUOTE10 = 3,
    PUSH_QUOTE3 = 4,
    PUSH_SETTLE1 = 5,
    PUSH_SETTLE5 = 6,
    PUSH_SHORT = 10,
    PUSH_REFERENCE = 11,
    PUSH_OPTION = 12,
    PUSH_MESSAGES = 30,
    PUSH_TRADING_DATE = 31,
    PUSH_STATE = 32,
    PUSH_SERVER_CODE = 40,
};

// Where the items of a kind-12 push (uint16 field id, float64 value, 10
// bytes each, after the 23-byte head) go: the option data centre installs
// it; while it is null the figures are dropped (the change is still announced).
struct OptionFigureSink {
    void (*apply)(STKPTR instrument, const uint8_t* items, size_t bytes) = nullptr;
};

// Where the option figures go: the option data centre installs its sink.
OptionFigureSink& GetOptionFigureSink();
void SetOptionFigureSink(const OptionFigureSink& sink);

class TMarketData;
// The program's current time (UTC, seconds dropped) of a market clock the
// server gave: what the clock pushes and the market-list download set.
BarTime ProgramTimeOf(const TMarketData& market, const CTimeFields& clock);

// Handles one payload of the real-time link: the length (or 0) normally, -1
// when the link must close (the server logged this login out).
int DispatchPush(TRealDataClnt* link, const uint8_t* payload, int length);

// The handlers by kind; bodies shorter than their layout are skipped.
void PushQuote(TRealDataClnt* link, int kind, const uint8_t* body, int length);
void PushShortQuote(TRealDataClnt* link, const uint8_t* body, int length);
void PushInstrument(TRealDataClnt* link, const uint8_t* body, int length);
void PushOptionValues(TRealDataClnt* link, const uint8_t* body, int length);
void PushMessagesWaiting(TRealDataClnt* link);
void PushTradingDate(TRealDataClnt* link, const uint8_t* body, int length);
void PushMarketState(TRealDataClnt* link, const uint8_t* body, int length);
void PushServerCode(TRealDataClnt* link, const uint8_t* body, int length);

// The "/latency" log of the test instrument.
void ClearLatencyLog();
void SaveLatencyLog();
size_t LatencyLogSize();

// Forgets the code lookup tables (a name table was reloaded in place).
void ResetPushCodeIndex();

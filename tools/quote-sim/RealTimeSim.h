// The real-time port of quote-sim: takes the 96-byte login, heartbeats and
// subscriptions, and streams pushes of the simulated market to every
// session: quotes of all layouts, short quotes, reference data, option
// figures, trading dates and market states, plus what a test injects (server
// codes, states). A second login of the same user logs the first one out.
// Its sub-record encoders are its own.
#pragma once

#include "quote-sim/SimMarket.h"
#include "testpeers/PeerServer.h"

#include <atomic>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sim {

enum class PushCompression { Lzw, Zlib, Plain };

struct RealTimeOptions {
    uint16_t port = 0;  // 0: the system chooses (see RealTimeSim::Port)
    PushCompression compression = PushCompression::Lzw;
    // Sub-records per second and session; 0 sends as fast as the client reads.
    int pushRate = 200;
    // At a rate, what came due is sent together this often: a quote server
    // batches its pushes, and a frame a quote would wake both ends per quote.
    int pushPeriodMs = 50;
    // Frames carry the '#' marker of a slow network.
    bool slowNetwork = false;
    // Plain bytes per push frame (at most 8,192; '#' and compression apply per frame).
    size_t framePayload = 8000;
    // When set, a login the request link did not give out is refused (closed).
    std::function<bool(uint32_t loginId)> checkLogin;
    // A link that brings no whole frame for this long is closed; the client
    // sends a heartbeat at least every 57 seconds.
    int idleTimeoutMs = 180000;
    // When both are set, every trade of that instrument a session is sent,
    // and the quote it starts from at a subscription, is written to the file
    // as it goes out, one line each:
    // "<login id> trade|snapshot <hhmmss> <last> <day volume>".
    std::string recordCode;
    std::string recordPath;
};

// Sub-record encoders: a 16-bit prefix (kind in bits 0-5, body length in
// 6-15) and the body.
std::string SubRecord(uint8_t kind, const std::string& body);
struct PushQuoteFields {
    uint16_t marketId = 0;
    std::string code;
    uint32_t time = 0;  // hhmmss
    int32_t high = 0, low = 0, last = 0, settlement = 0, average = 0;
    double volume = 0, turnover = 0;
    uint32_t openInterest = 0;
    float lastVolume = 0;
    std::vector<std::pair<int32_t, uint32_t>> bids, asks;  // best first
};
// Kinds 1-6; the levels of the kind are taken from bids and asks (missing ones zero).
std::string QuoteBody(uint8_t kind, const PushQuoteFields& q);
std::string ShortQuoteBody(const PushQuoteFields& q, const uint16_t counts[3]);
struct PushReference {
    int32_t prevClose = 0, prevSettlement = 0;
    uint32_t prevOpenInterest = 0;
    int32_t open = 0, carried = 0, settlement = 0, upperLimit = 0, lowerLimit = 0;
    double referenceVolume = 0;
};
std::string ReferenceBody(uint16_t marketId, const std::string& code, const PushReference& r);
std::string OptionBody(uint16_t marketId, const std::string& code, const std::vector<std::pair<uint16_t, double>>& items);
std::string TradingDateBody(uint16_t marketId, uint32_t date, uint32_t time);
std::string MarketStateBody(uint16_t marketId, uint8_t state, uint32_t date, uint32_t time);
std::string ServerCodeBody(uint16_t code);
// The 148-byte log-out notice of command 52.
std::string LogoutNotice(uint32_t loginId, const std::string& text);
// One push frame (command 8) of sub-records, compressed as asked.
std::string PushFrame(const std::string& subRecords, PushCompression compression, bool slow);

class RealTimeSim : public peers::PeerServer {
public:
    explicit RealTimeSim(const SimMarket& market, RealTimeOptions options = {});
    ~RealTimeSim();
    RealTimeSim(const RealTimeSim&) = delete;
    RealTimeSim& operator=(const RealTimeSim&) = delete;

    // Binds 127.0.0.1 at the port of the options; false when it is taken.
    bool Start() { return PeerServer::Start(options_.port); }

    void SetSlowNetwork(bool on) { slow_ = on; }
    void SetPushRate(int perSecond) { rate_ = perSecond; }
    // Sub-records every logged-in session sends ahead of its next quotes.
    void Broadcast(const std::string& subRecords);
    // Ends every session's connection, as a network failure would.
    void DropSessions();

    struct Stats {
        int connections = 0;
        int logins = 0;
        int heartbeats = 0;
        int subscriptions = 0;
        int logouts = 0;
        int idleClosed = 0;
        uint32_t lastLoginId = 0;
        std::string lastUser;
        std::vector<std::pair<uint16_t, uint16_t>> subscribed;  // market id, instrument index
        uint16_t newCount = 0;
        long long subRecordsSent = 0;
    };
    Stats GetStats() const;

    // The snapshot sub-records of one instrument (all kinds that apply to
    // it) at its push count since the live clock entered its minute: step 0
    // is the first push after subscribing, reference data and the quote now;
    // step k the quote after trade k of the minute, as far as the trades are
    // out. Exposed so that benchmarks replay the stream.
    std::string InstrumentPushes(int market, int instrument, long long step) const;
    static constexpr int kTradesPerMinute = SimMarket::kTradesPerMinute;
    // What a session was last told of one market's clock.
    struct ToldClock {
        uint32_t date = 0, time = 0;
        uint8_t state = 0;
        bool told = false;
    };
    // The trading date and time (31) of every market whose date or minute
    // moved since `told`, and its state (32) where that changed; `told`
    // follows. An empty `told` gets every market: the opening records of a
    // login.
    std::string MarketClockPushes(std::vector<ToldClock>& told) const;

private:
    struct SessionState;
    // What the clock's minute fixes of an instrument: its snapshots are costly.
    struct LiveMinute {
        int elapsed = -1;
        std::vector<SimQuote> quotes; // after trade 0 .. kTradesPerMinute; one when not trading
        bool forming = false;          // the minute trades: its bar moves the books on the beats
        SimBar minute;
        const SimQuote& After(int trade) const { return quotes[std::min<size_t>(trade, quotes.size() - 1)]; }
    };
    LiveMinute Live(int market, int instrument, int clock) const;
    // The sub-records of the quote after trade `trade` of the clock's minute,
    // with the reference data and the option figures when asked; with the
    // book of the live clock's beat when it is given (-1: the trade's own).
    std::string PushesAt(int market, int instrument, int clock, int trade, bool reference, bool figures,
                         int live = -1, PushQuoteFields* sent = nullptr) const;
    bool Recorded(int market, int instrument) const;
    void Record(uint32_t loginId, bool traded, const PushQuoteFields& q);
    void Serve(int fd) override;
    bool Login(SessionState& s, const std::string& frame);

    const SimMarket& market_;
    RealTimeOptions options_;
    std::atomic<bool> slow_;
    std::atomic<int> rate_;
    mutable std::mutex mutex_;
    mutable std::mutex liveMutex_;
    mutable std::vector<std::vector<LiveMinute>> live_;  // by market and instrument
    // The minute before each one of live_: a session a slow link held back
    // sends its trades yet.
    mutable std::vector<std::vector<LiveMinute>> before_;
    std::vector<SessionState*> sessions_;
    std::mutex recordMutex_;
    FILE* record_ = nullptr;
    Stats stats_;
};

} // namespace sim

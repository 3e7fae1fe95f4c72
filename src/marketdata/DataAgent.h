// Shared in-memory data series: one per instrument and kind (ticks, second
// ticks, the day's minute trend, K-lines of one period). Charts subscribe to
// a series; the first subscriber loads it from the cache files (which may ask
// the quote server for newer data), live quotes and server replies update it,
// and every change is sent to the subscribed windows as WM_USER+1535.
// GUI thread only.
#pragma once

#include "foundation/EArray.h"
#include "foundation/UserMessages.h"
#include "marketdata/DataRecords.h"
#include "marketdata/MarketRecords.h"
#include "marketdata/MarketTypes.h"
#include "marketdata/QuotePackage.h"
#include "marketdata/TrendMinuteBars.h"
#include "platform/WinTypes.h"

#include <cstdint>


// wParam of WM_USER+1535 besides the progress of a server reply.
enum : WPARAM { AGENT_LIVE_MERGE = 0, AGENT_RELOADED = 100 };

enum DataAgentKind : uint8_t {
    AGENT_TICKS = 1,
    AGENT_SECOND_TICKS = 2,
    AGENT_TREND = 3,
    AGENT_NONE = 4,
    AGENT_MINUTE_BARS = 6,
    AGENT_DAY_BARS = 7,
    AGENT_WEEK_BARS = 8,
    AGENT_MONTH_BARS = 9,
    AGENT_QUARTER_BARS = 10,
};

// The kinds whose records are KLineBar.
inline bool IsKLineKind(int kind) { return kind >= 5 && kind <= 11; }

constexpr int kAgentMaxWindows = 64;
constexpr int kAgentMaxDependents = 32;
constexpr int kSecondTicksShown = 50;
constexpr int kTrendScratchBars = 1444;

struct CDataAgent {
    STKPTR instrument;
    uint8_t kind;
    // Kinds 6 and 7: minutes or days per bar. Kinds 1 and 2: records appended
    // live since the last load.
    uint32_t multiplier;
    void* records;      // EMemAlloc block
    KLineBar* scratch;  // K-line kinds: today's one-minute bars
    uint32_t recordSize;
    int32_t count;
    float buyVolume;
    float sellVolume;
    double avgNumerator;
    double avgDenominator;
    int32_t fileBars;
    uint8_t lastBarComplete;
    double lastFileBarVolume;
    double lastFileBarAmount;
    // Kinds 1 and 2: the day's volume up to the newest record; the records
    // themselves hold each trade's own volume.
    double heldVolume;
    uint32_t agentId;
    int32_t parent;
    HWND windows[kAgentMaxWindows];
    uint32_t windowCount;
    int32_t dependents[kAgentMaxDependents];
    uint32_t dependentCount;
    // Records the buffer holds and bars the scratch holds: every write stays inside.
    int32_t capacity;
    int32_t scratchCapacity;
    // Trend series: every change of the points takes a new version, unique
    // among the series; the change to it touched pointsChangedFrom onwards.
    uint32_t pointsVersion;
    uint32_t previousPointsVersion;
    int32_t pointsChangedFrom;
    // K-line series, what the last build left: the trend version it read,
    // its minute bars in the scratch, today's one-minute bars that follow the
    // file bars one for one (0: none), and the leading bars it cleaned.
    uint32_t builtPointsVersion;
    MinuteBarsKept scratchKept;
    int32_t liveBars;
    int32_t cleanBars;
    // K-line series: [UI] TodayMinOnly as the last read of the file found it.
    uint8_t todayMinOnly;

    bool IsActive() const { return windowCount > 0 || dependentCount > 0; }
    int Index() const;
    TickRecord* Ticks() const { return static_cast<TickRecord*>(records); }
    TrendPoint* Points() const { return static_cast<TrendPoint*>(records); }
    KLineBar* Bars() const { return static_cast<KLineBar*>(records); }

    // Kind 2 gives only the newest 50 records.
    void GetData(const void*& data, int& n) const;
    // Reloads from the cache files and tells everyone with 100. On a new
    // trading day a K-line series asks for every bar after its file's: the
    // day just ended is not in it, whatever the file's time says.
    void Reload(bool newDay = false);
    void RequestMoreKLines() const;
    float GetAveragePrice(double scale) const;

    // Tick and trend series.
    bool LoadTicks(bool requests);
    bool LoadSecondTicks(bool requests);
    bool LoadTrend(bool requests);
    bool MergeTick(const RealQuoteRecord& s, int32_t flags);
    bool MergeSecondTick(const RealQuoteRecord& s, int32_t flags);
    bool MergeTrend(const RealQuoteRecord& s, int32_t flags, WPARAM& code);
    void MarkPointsChanged(int from);

    // K-line series: file bars and today's bars.
    bool BuildKLines(bool readFile, bool extend, bool force);

    // Sends code to the windows, then passes it to the dependents.
    void Notify(WPARAM code);
    void NotifyWindows(WPARAM code);
    void FreeBuffers();

private:
    bool LoadDayTicks(bool requests, bool secondTicks);
    bool MergeDayTick(const RealQuoteRecord& s, int32_t flags, bool secondTicks);
    bool EnsureRecords(int records, uint32_t size);
};
static_assert(std::is_trivially_copyable_v<CDataAgent>);

// The process-wide table; indexes stay valid while a series lives.
EArray<CDataAgent>& DataAgents();
CDataAgent* GetDataAgent(int index);

// owner: a window handle (ownerType 0) or a dependent series' index (1).
int SubscribeDataAgent(STKPTR instrument, int kind, uint32_t multiplier, intptr_t owner, int ownerType);
void UnsubscribeDataAgent(int index, intptr_t owner, int ownerType);

void MapCycleToAgentKind(int cycle, int given, int& kind, uint32_t& multiplier);

void DispatchQuoteToAgents(STKPTR instrument, const RealQuoteRecord& quote, int32_t flags);
void DispatchDataToAgents(STKPTR instrument, int dataKind, int number, WPARAM code, bool reload);
void ReloadAgents(int market, int group, bool newDay = false);

// The main frame's test-tools menu items that the K-line series read.
struct KLineTestSwitches {
    bool historyOnly = false; // no bars of today
    bool halveCount = false;  // only the first half of the bars is reported
};
extern KLineTestSwitches KLineTestTools;

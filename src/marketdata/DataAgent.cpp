/*
 * Keeps the table of live data series that windows and other series share. Subscribing finds a
 * series with the same instrument, kind and multiplier or loads a new one; a K-line series also
 * subscribes to its instrument's trend series as a dependent. Quotes and data replies are
 * dispatched to the matching series, which merge or reload and then notify their windows and
 * dependents, so a trend change reaches the K-lines built over it. A series is named by its table
 * index, since a pointer into the table is good only until the table grows. When the last owner
 * leaves, the buffers are freed and the slot can be used again.
 */
#include "marketdata/DataAgent.h"

#include "foundation/DisplaySettings.h"
#include "foundation/EMem.h"
#include "marketdata/DataAccess.h"
#include "marketdata/MarketLookup.h"
#include "platform/Win.h"

#include <cstring>

KLineTestSwitches KLineTestTools;

namespace {

// Made by the unit's initializer, freed at exit.
EArray<CDataAgent> g_agents(64);
// Numbers series, not slots: a reused slot gets a new id. RequestMoreKLines sends the id as the
// request tag, and counting starts at 1 because the readers take tag 0 as "do not ask".
uint32_t g_nextAgentId = 1;

// Does not free the buffers, so FreeBuffers must come first on a slot in use or the blocks are
// lost. Parent needs its own value because 0 is a valid index. The byte fill holds only while the
// class has plain members.
void ClearAgent(CDataAgent& a)
{
    std::memset(static_cast<void*>(&a), 0, sizeof a);
    a.parent = -1;
}

// Removes the first match and closes the gap, keeping the order: taking 9 out of 7, 9, 4 leaves 7,
// 4. An owner entered twice has to be removed twice.
template <class T, size_t N>
bool RemoveOwner(T (&list)[N], uint32_t& n, T owner)
{
    for (uint32_t i = 0; i < n; ++i)
        if (list[i] == owner) {
            std::memmove(&list[i], &list[i + 1], (n - i - 1) * sizeof(T));
            --n;
            return true;
        }
    return false;
}

} // namespace

EArray<CDataAgent>& DataAgents() { return g_agents; }

// The pointer must not be kept across anything that can add a series or run a window's handler.
CDataAgent* GetDataAgent(int index)
{
    if (index < 0 || index >= g_agents.GetSize())
        return nullptr;
    return &g_agents.GetData()[index];
}

// Works only for a series that lies in the table, not for a copy elsewhere.
int CDataAgent::Index() const { return static_cast<int>(this - g_agents.GetData()); }

// Capacity counts records, not bytes, so a series must keep one record size while it holds a
// block. Growing discards the old records. After a failure records is null and count is untouched,
// which is why GetData tests the pointer.
bool CDataAgent::EnsureRecords(int n, uint32_t size)
{
    recordSize = size;
    if (records && capacity >= n)
        return true;
    EMemFree(records);
    records = EMemAlloc(size_t(n) * size);
    capacity = records ? n : 0;
    return records != nullptr;
}

void CDataAgent::FreeBuffers()
{
    EMemFree(records);
    EMemFree(scratch);
    records = nullptr;
    scratch = nullptr;
    capacity = scratchCapacity = 0;
    count = 0;
}

// ownerType 0 takes owner as a window handle, otherwise it is the index of a dependent series. An
// owner is not checked for being there already. Returns the series index, or -1 when the table
// cannot grow.
int SubscribeDataAgent(STKPTR instrument, int kind, uint32_t multiplier, intptr_t owner, int ownerType)
{
    const bool window = ownerType == 0;
    for (int i = 0; i < g_agents.GetSize(); ++i) {
        CDataAgent& a = g_agents.GetData()[i];
        if (!a.IsActive() || a.instrument.market != instrument.market || a.instrument.index != instrument.index ||
            a.kind != kind || a.multiplier != multiplier)
            continue;
        // When the owner list of a matching series is full, the search goes on, and in the end a
        // second series for the same data is made.
        if (window && a.windowCount < kAgentMaxWindows) {
            a.windows[a.windowCount++] = reinterpret_cast<HWND>(owner);
            return i;
        }
        if (!window && a.dependentCount < kAgentMaxDependents) {
            a.dependents[a.dependentCount++] = static_cast<int32_t>(owner);
            return i;
        }
    }
    // A free slot is preferred to growing the table, which keeps it small and existing pointers
    // valid.
    int index = -1;
    for (int i = 0; i < g_agents.GetSize() && index < 0; ++i)
        if (!g_agents.GetData()[i].IsActive())
            index = i;
    if (index < 0) {
        CDataAgent fresh;
        ClearAgent(fresh);
        index = g_agents.Add(fresh);
        if (index < 0)
            return -1;
    }
    CDataAgent& a = g_agents.GetData()[index];
    ClearAgent(a);
    a.instrument = STKPTR(instrument.market, instrument.group, instrument.index);
    a.kind = static_cast<uint8_t>(kind);
    a.multiplier = multiplier;
    a.agentId = g_nextAgentId++;
    // The owner is entered before any loading, so the slot already counts as taken when a K-line
    // series subscribes to its trend below and searches for a free one.
    if (window)
        a.windows[a.windowCount++] = reinterpret_cast<HWND>(owner);
    else
        a.dependents[a.dependentCount++] = static_cast<int32_t>(owner);

    switch (kind) {
    case AGENT_TICKS:
        a.recordSize = sizeof(TickRecord);
        a.LoadTicks(true);
        break;
    case AGENT_SECOND_TICKS:
        a.recordSize = sizeof(TickRecord);
        a.LoadSecondTicks(true);
        break;
    case AGENT_TREND:
        a.recordSize = sizeof(TrendPoint);
        a.LoadTrend(true);
        break;
    default:
        if (IsKLineKind(kind)) {
            a.recordSize = sizeof(KLineBar);
            // The trend subscription may grow the table: look the series up again after it.
            const int parent = SubscribeDataAgent(instrument, AGENT_TREND, 0, index, 1);
            CDataAgent& k = g_agents.GetData()[index];
            k.parent = parent;
            k.BuildKLines(true, false, false);
        }
        break;
    }
    return index;
}

// An owner that is not in the list changes nothing. While other owners remain, the series and its
// buffers stay.
void UnsubscribeDataAgent(int index, intptr_t owner, int ownerType)
{
    CDataAgent* a = GetDataAgent(index);
    if (!a || !a->IsActive())
        return;
    if (ownerType == 0) {
        if (!RemoveOwner(a->windows, a->windowCount, reinterpret_cast<HWND>(owner)))
            return;
    } else if (ownerType == 1) {
        if (!RemoveOwner(a->dependents, a->dependentCount, static_cast<int32_t>(owner)))
            return;
    } else {
        return;
    }
    if (a->IsActive())
        return;
    // Gives up the place among the trend's dependents, which may in turn release the trend series.
    // The table does not grow here, so the pointer stays good.
    if (a->parent >= 0) {
        const int parent = a->parent;
        a->parent = -1;
        UnsubscribeDataAgent(parent, index, 1);
    }
    a->FreeBuffers();
    ClearAgent(*a);
}

void CDataAgent::GetData(const void*& data, int& n) const
{
    data = records;
    n = records ? count : 0;
    // Only the newest records are shown, though more may be held: with five more than
    // kSecondTicksShown, the data starts at record 5. The pointer leads into the series' own
    // buffer and is good only until that is replaced or freed.
    if (kind == AGENT_SECOND_TICKS && n > kSecondTicksShown) {
        data = Ticks() + (n - kSecondTicksShown);
        n = kSecondTicksShown;
    }
}

// A window's handler may subscribe (growing and moving the table) or release
// series: every step looks the series up again by its index.
namespace {

void SendToWindows(int index, WPARAM code)
{
    // SendMessage returns only after the handler has run, so its effects on the table are already
    // there when the next round looks the series up.
    for (uint32_t i = 0; GetDataAgent(index) && i < GetDataAgent(index)->windowCount; ++i)
        SendMessage(GetDataAgent(index)->windows[i], WM_USER_DATA_AGENT, code, index);
}

} // namespace

void CDataAgent::NotifyWindows(WPARAM code) { SendToWindows(Index(), code); }

// Own windows come first, then each dependent in turn. The index is taken at the start because
// this may no longer point to the series once a handler has run.
void CDataAgent::Notify(WPARAM code)
{
    const int self = Index();
    SendToWindows(self, code);
    for (uint32_t d = 0; d < GetDataAgent(self)->dependentCount; ++d) {
        const int dependent = GetDataAgent(self)->dependents[d];
        CDataAgent* child = GetDataAgent(dependent);
        if (!child || !child->IsActive())
            continue;
        // The bars are rebuilt before the dependent's windows are told, so they draw the new ones.
        // Other codes are passed on without a rebuild.
        if (code == AGENT_LIVE_MERGE || code == AGENT_RELOADED)
            child->BuildKLines(false, false, false);
        SendToWindows(dependent, code);
    }
}

void CDataAgent::Reload(bool newDay)
{
    switch (kind) {
    case AGENT_TICKS:
        LoadTicks(true);
        break;
    case AGENT_SECOND_TICKS:
        LoadSecondTicks(true);
        break;
    case AGENT_TREND:
        LoadTrend(true);
        break;
    default:
        if (IsKLineKind(kind)) {
            const int self = Index();
            // The trend goes first because the bars are built over it. Its own notification runs
            // window handlers, so this series is looked up again by index afterwards. The new-day
            // flag is not passed to the trend.
            if (CDataAgent* p = GetDataAgent(parent); p && p->IsActive())
                p->Reload();
            GetDataAgent(self)->BuildKLines(true, false, newDay);
            GetDataAgent(self)->Notify(AGENT_RELOADED);
            return;
        }
        break;
    }
    Notify(AGENT_RELOADED);
}

// Asks in the largest base period that divides the multiplier: 120 minutes goes out as period 7
// with n 2, 15 as period 4 with n 3, and 3 as period 1 with n 3. The order of the tests matters,
// as 120 is also a multiple of 5. TakesData splits replies the same way and must stay in step.
// Nothing is asked once the series holds MaxDataRecords.
void CDataAgent::RequestMoreKLines() const
{
    if (count >= MaxDataRecords || !DataRequests || !DataRequests->requestKLines)
        return;
    int period = 0, n = 0;
    switch (kind) {
    case AGENT_MINUTE_BARS:
        if (multiplier % 60 == 0) {
            period = 7;
            n = static_cast<int>(multiplier / 60);
        } else if (multiplier % 5 == 0) {
            period = 4;
            n = static_cast<int>(multiplier / 5);
        } else {
            period = 1;
            n = static_cast<int>(multiplier);
        }
        break;
    case AGENT_DAY_BARS:
        period = 8;
        n = static_cast<int>(multiplier);
        break;
    case AGENT_WEEK_BARS:
    case AGENT_MONTH_BARS:
    case AGENT_QUARTER_BARS:
        period = kind + 1;
        n = 1;
        break;
    default:
        return;
    }
    DataRequests->requestKLines(instrument.market, instrument.index, 0, period, n, 1, static_cast<int>(agentId));
}

float CDataAgent::GetAveragePrice(double scale) const
{
    const NameTableEntry* e = GetCodeRecord(instrument);
    if (avgDenominator <= 0 || !e || scale == 0)
        return 0;
    // A contract multiplier of 0 counts as 1. With numerator 5000, denominator 10, contract 10,
    // divisor 100 and scale 100 the average is 50.
    const double contract = e->multiplier ? e->multiplier : 1;
    return static_cast<float>(e->priceDivisor * avgNumerator / avgDenominator / contract / scale);
}

void MapCycleToAgentKind(int cycle, int given, int& kind, uint32_t& multiplier)
{
    struct Entry {
        int kind;
        int multiplier; // -1: the given number
    };
    static const Entry table[15] = {{7, 1},  {6, 1}, {6, 3},  {6, -1}, {6, 5},   {6, 15},  {6, 30}, {6, 60},
                                    {7, 1},  {8, 1}, {9, 1},  {10, 1}, {7, -1},  {6, 120}, {6, 240}};
    // A cycle outside the table falls back to kind 7 with multiplier 1. Cycle 13 gives kind 6 with
    // 120; cycle 3 gives kind 6 with the caller's number.
    const Entry e = cycle >= 0 && cycle < 15 ? table[cycle] : Entry{7, 1};
    kind = e.kind;
    multiplier = e.multiplier < 0 ? static_cast<uint32_t>(given) : static_cast<uint32_t>(e.multiplier);
}

namespace {

bool SameInstrument(const CDataAgent& a, STKPTR p)
{
    // The activity test is needed because a cleared slot is all zeros and would otherwise match
    // market 0, index 0.
    return a.IsActive() && a.instrument.market == p.market && a.instrument.index == p.index;
}

// Which series a data reply of kind k and number m feeds.
bool TakesData(const CDataAgent& a, int k, int m)
{
    switch (k) {
    case 6:
        // Each minute series listens to just one base size: 120 takes replies of 60, 15 those of
        // 5, and 3 those of 1.
        if (a.kind != AGENT_MINUTE_BARS)
            return false;
        if (m == 60)
            return a.multiplier % 60 == 0;
        if (m == 5)
            return a.multiplier % 60 != 0 && a.multiplier % 5 == 0;
        if (m == 1)
            return a.multiplier % 5 != 0;
        return false;
    case 7:
        // Day replies feed the day bars and the kinds numbered above them, whatever the number.
        return a.kind >= AGENT_DAY_BARS;
    case 1:
    case 2:
    case 4:
        return a.kind == k;
    default:
        return a.kind == k && a.multiplier == static_cast<uint32_t>(m);
    }
}

} // namespace

// K-line series are not handled here directly. They follow through the Notify of their trend
// series, which rebuilds its dependents.
void DispatchQuoteToAgents(STKPTR instrument, const RealQuoteRecord& quote, int32_t flags)
{
    for (int i = 0; i < g_agents.GetSize(); ++i) {
        CDataAgent* a = GetDataAgent(i);
        if (!SameInstrument(*a, instrument))
            continue;
        switch (a->kind) {
        case AGENT_TICKS:
            if (a->MergeTick(quote, flags))
                a->Notify(AGENT_LIVE_MERGE);
            break;
        case AGENT_SECOND_TICKS:
            if (a->MergeSecondTick(quote, flags))
                a->Notify(AGENT_LIVE_MERGE);
            break;
        case AGENT_TREND: {
            WPARAM code = AGENT_LIVE_MERGE;
            // The merge may change the code that is sent. When it returns false the K-lines need
            // no rebuild, so only the trend's own windows are told.
            if (a->MergeTrend(quote, flags, code))
                a->Notify(code);
            else
                a->NotifyWindows(AGENT_LIVE_MERGE);
            break;
        }
        default:
            break;
        }
    }
}

void DispatchDataToAgents(STKPTR instrument, int dataKind, int number, WPARAM code, bool reload)
{
    for (int i = 0; i < g_agents.GetSize(); ++i) {
        CDataAgent* a = GetDataAgent(i);
        if (!SameInstrument(*a, instrument) || !TakesData(*a, dataKind, number))
            continue;
        // Set afresh for each series, so that turning 255 into AGENT_LIVE_MERGE for one K-line
        // series does not hide it from the next.
        WPARAM w = code;
        if (w == AGENT_RELOADED || reload) {
            switch (a->kind) {
            case AGENT_TICKS:
                a->LoadTicks(reload);
                break;
            case AGENT_SECOND_TICKS:
                a->LoadSecondTicks(reload);
                break;
            case AGENT_TREND:
                a->LoadTrend(reload);
                break;
            default:
                if (IsKLineKind(a->kind))
                    a->BuildKLines(true, reload, false);
                break;
            }
        } else if (w == 255 && IsKLineKind(a->kind)) {
            a->BuildKLines(true, false, true);
            w = AGENT_LIVE_MERGE;
        }
        // A reply may have changed any point: the K-lines over it are made again whole.
        if (GetDataAgent(i)->kind == AGENT_TREND)
            GetDataAgent(i)->MarkPointsChanged(0);
        // Has to follow the marking above, because this call is what rebuilds the K-lines over a
        // trend.
        GetDataAgent(i)->Notify(w);
    }
}

// The value 255 stands for every market or every group. The size is read again each round, so
// series added by a handler meanwhile are visited too.
void ReloadAgents(int market, int group, bool newDay)
{
    for (int i = 0; i < g_agents.GetSize(); ++i) {
        CDataAgent* a = GetDataAgent(i);
        if (a->IsActive() && (market == 255 || a->instrument.market == market) &&
            (group == 255 || a->instrument.group == group))
            a->Reload(newDay);
    }
}

// The K-line view's data: series subscriptions, the view's own adjusted copy
// of the bars, the shared time axis, the indicator calculations that follow a
// change, overlaid instruments and the spread/ratio chart.
#include "charts/kline/TechForm.h"

#include "formula/KtIndexManager.h"
#include "foundation/DisplaySettings.h"
#include "foundation/UserMessages.h"
#include "marketdata/DataAgent.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "pages/FrameServices.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace {

// Marks a bar that has no value. NaN compares unequal even to itself, so code looking for it must
// use an isnan test, not ==.
constexpr double kInvalidValue = std::numeric_limits<double>::quiet_NaN();
const char8_t* const kNoMemory = u8"内存不足，无法显示指标。  ";

// Fills out with the trade code when the market has a trade code table and the entry is not blank,
// otherwise with e->code, so e must not be null. Clearing the buffer and copying at most size - 1
// bytes keeps it terminated. Only ASCII letters change: "rb2405" becomes "RB2405".
void UpperCode(char* out, size_t size, STKPTR p, const NameTableEntry* e)
{
    std::memset(out, 0, size);
    const TMarketData* m = GetMarket(p.market);
    const TradeCodeEntry* t = m && m->tradeCodes ? GetTradeCode(p) : nullptr;
    std::strncpy(out, t && t->code[0] ? t->code : e->code, size - 1);
    for (char* c = out; *c; ++c)
        if (*c >= 'a' && *c <= 'z')
            *c = char(*c - 'a' + 'A');
}

// The message is posted, not sent, so this returns before the frame handles it. Without a frame
// window nothing happens.
void ResubscribeVisible()
{
    if (HWND frame = Frame()->FrameWindow())
        PostMessage(frame, WM_FRAME_RESUBSCRIBE, 0, 0);
}

bool SameInstrument(STKPTR a, STKPTR b) { return a.market == b.market && a.index == b.index; }

// -1 stands for "no subscription". The handle is taken by reference and reset, so releasing the
// same variable twice unsubscribes once.
void ReleaseAgent(int& agent, HWND owner)
{
    if (agent != -1)
        UnsubscribeDataAgent(agent, reinterpret_cast<intptr_t>(owner), 0);
    agent = -1;
}

void ReleaseChain(COverlappedStock* o, HWND owner)
{
    if (o)
        o->ReleaseData(owner);
}

// Returns the price as stored in the bar, before any price divisor is applied; an item outside 0
// to 2 means the close.
double PriceItem(const KLineBar& b, int item)
{
    switch (item) {
    case 0: return b.open;
    case 1: return b.high;
    case 2: return b.low;
    default: return b.close;
    }
}

} // namespace

// Hands out the agent's own records without copying them. A missing agent, null records or a count
// of zero or less all give n = 0, so callers need to test only n before reading data[0].
void TTechForm::SeriesOf(int agent, const KLineBar*& data, uint32_t& n)
{
    data = nullptr;
    n = 0;
    const CDataAgent* a = agent == -1 ? nullptr : GetDataAgent(agent);
    if (!a)
        return;
    const void* records = nullptr;
    int count = 0;
    a->GetData(records, count);
    data = static_cast<const KLineBar*>(records);
    n = records && count > 0 ? uint32_t(count) : 0;
}

void TTechForm::ReleaseSeries()
{
    // The overlays' subscriptions are released before the chain is deleted, because the handles
    // are stored in its nodes.
    ReleaseChain(overlays, Handle());
    delete overlays;
    overlays = nullptr;
    ReleaseAgent(barAgent, Handle());
    // The side panel's series too: the base only drops them when the form closes.
    ReleaseAgent(trendAgent, Handle());
    ReleaseAgent(recentTickAgent, Handle());
    ReleaseAgent(tickAgent, Handle());
}

// Mode 0 drops and renews the subscriptions for the current instrument and cycle; another mode
// keeps the handles and only asks their agents to reload. An instrument without a code record
// returns before either, leaving the existing subscriptions as they are.
void TTechForm::LoadData(int mode, bool withOverlays)
{
    LoadInstrumentParams();
    codeRecord = GetCodeRecord(Attr.Instrument);
    if (!codeRecord)
        return;
    UpperCode(calcCode, sizeof calcCode, Attr.Instrument, codeRecord);
    int kind = 0;
    uint32_t multiplier = 1;
    MapCycleToAgentKind(cycle, cycleCount, kind, multiplier);
    const intptr_t owner = reinterpret_cast<intptr_t>(Handle());
    if (mode == 0) {
        std::memset(keptCode, 0, sizeof keptCode);
        std::strncpy(keptCode, codeRecord->code, sizeof keptCode - 1);
        ReleaseAgent(barAgent, Handle());
        ReleaseAgent(trendAgent, Handle());
        trendAgent = SubscribeDataAgent(Attr.Instrument, AGENT_TREND, 0, owner, 0);
        ReleaseAgent(recentTickAgent, Handle());
        recentTickAgent = SubscribeDataAgent(Attr.Instrument, AGENT_SECOND_TICKS, 1, owner, 0);
        ReleaseAgent(tickAgent, Handle());
        // The full tick series is subscribed only for a bigVol above 1; otherwise tickAgent stays
        // at the -1 that the release just left.
        if (bigVol > 1)
            tickAgent = SubscribeDataAgent(Attr.Instrument, AGENT_TICKS, 1, owner, 0);
        barAgent = SubscribeDataAgent(Attr.Instrument, kind, multiplier, owner, 0);
        historyAskedAt_ = 0;
        StringGrid1->Invalidate();
        FillDetailGrid(true);
        StringGrid1->Update();
        if (withOverlays)
            for (COverlappedStock* o = overlays; o; o = o->next) {
                // ReleaseAgent resets the copy, not the member, so klineHandle holds the old
                // number until the new subscription overwrites it on the next line.
                int handle = o->klineHandle;
                ReleaseAgent(handle, Handle());
                o->klineHandle = SubscribeDataAgent(o->stock, kind, multiplier, owner, 0);
            }
        return;
    }
    // The trend series is reloaded only when there is no bar series to reload in its place.
    for (int agent : {recentTickAgent, tickAgent, barAgent != -1 ? barAgent : trendAgent})
        if (CDataAgent* a = agent == -1 ? nullptr : GetDataAgent(agent))
            a->Reload();
    if (withOverlays)
        for (COverlappedStock* o = overlays; o; o = o->next)
            if (CDataAgent* a = o->klineHandle == -1 ? nullptr : GetDataAgent(o->klineHandle))
                a->Reload();
}

// Mode 2 asks for nothing and mode 1 asks for every overlay. Other modes ask only for an overlay
// whose first bar is later than the view's first bar, so that its line can reach back as far as
// the main one.
void TTechForm::AskOlderOverlayBars(int moreMode)
{
    if (moreMode == 2)
        return;
    for (COverlappedStock* o = overlays; o; o = o->next) {
        const CDataAgent* a = o->klineHandle == -1 ? nullptr : GetDataAgent(o->klineHandle);
        if (!a)
            continue;
        if (moreMode == 1) {
            a->RequestMoreKLines();
            continue;
        }
        const KLineBar* data;
        uint32_t n;
        SeriesOf(o->klineHandle, data, n);
        if (!n || !barCount)
            continue;
        // For day cycles the low 11 bits are dropped, so a difference in them alone does not count
        // as starting later. With bars[0].time at 0x1800, a first bar at 0x1805 becomes 0x1800 and
        // triggers no request.
        BarTime first = data[0].time;
        if (IsDayCycle(cycle))
            first &= ~0x7FFu;
        if (first > bars[0].time)
            a->RequestMoreKLines();
    }
}

// Copies the subscribed series into bars, adjusts that copy and rebuilds the axis. The agent's
// records stay unadjusted, so each call starts again from raw prices and no adjustment is applied
// twice. It returns false only when the bar buffer cannot be allocated.
bool TTechForm::PrepareBars(bool reloadLines, bool resetScroll, int moreMode)
{
    // Must run before the axis is rebuilt: it turns slot numbers into times, and those numbers
    // mean something only against the old slotTimes.
    const CrossHairBar kept = KeepCrossHairBar();
    barCount = 0;
    if (bars.empty()) {
        try {
            bars.resize(size_t(std::max(MaxDataRecords, 1)));
        } catch (const std::bad_alloc&) {
            cursorIndex = scrollStart = -1;
            ShowBox(nullptr, GbkLiteral(kNoMemory), u8"错误", MB_ICONERROR);
            return false;
        }
    }
    const KLineBar* data;
    uint32_t n;
    SeriesOf(barAgent, data, n);
    // The newest bars when the series holds more than the buffer.
    const uint32_t take = std::min<uint32_t>(n, uint32_t(bars.size()));
    // With 5000 bars in the series and room for 3000, copying starts at index 2000 and the oldest
    // 2000 are left out.
    if (take)
        std::memcpy(bars.data(), data + (n - take), take * sizeof(KLineBar));
    barCount = take;
    barStamp.Written(bars.data());   // before anything asked below can calculate
    if (moreMode == 1 && barAgent != -1)
        if (const CDataAgent* a = GetDataAgent(barAgent))
            a->RequestMoreKLines();
    if (ForwardAdjusted())
        ApplyForwardAdjust(bars.data(), barCount, weights);
    else if (BackAdjusted())
        ApplyBackAdjust(bars.data(), barCount, weights);
    barStamp.Written(bars.data());   // the adjusted prices
    // The order differs on purpose. CalcArbitrage finds its partner bars through slotTimes, so in
    // that mode the axis has to match the new bars before a request can lead to a calculation.
    // Otherwise the axis also merges the overlays' series, so it is built after they have been
    // asked.
    if (InArbitrage()) {
        BuildTimeAxis();
        AskOlderOverlayBars(moreMode);
    } else {
        AskOlderOverlayBars(moreMode);
        BuildTimeAxis();
    }
    if (resetScroll) {
        scrollStart = cursorIndex = -1;
    } else {
        // The cross-hair is moved to its bar's new slot first; the checks below then drop indexes
        // that lie beyond a shorter axis.
        RestoreCrossHairBar(kept);
        if (scrollStart != -1 && uint32_t(scrollStart) >= slotCount)
            scrollStart = -1;
        if (cursorIndex != -1 && uint32_t(cursorIndex) >= slotCount)
            cursorIndex = -1;
    }
    if (reloadLines) {
        LoadDrawnLines(*this);
        LoadRefLines(*this);
    }
    // A series read from a cache that another period filled brings no answer
    // to wait for: it asks for what its plot lacks at once.
    if (resetScroll)
        FillPlotWithHistory();
    return true;
}

// Builds one ascending list of times: the view's own bars first, then each overlay time not yet in
// it. In arbitrage mode only the own bars count, which makes slot i the same as bars[i];
// CalcArbitrage depends on that. With merged overlays a slot number is not a bar number.
bool TTechForm::BuildTimeAxis()
{
    slotCount = 0;
    try {
        // The first allocation covers the longest single series and is at least 1, so the doubling
        // further down can always make room.
        if (slotTimes.empty()) {
            uint32_t capacity = std::max<uint32_t>(barCount, uint32_t(std::max(MaxDataRecords, 1)));
            if (!InArbitrage())
                for (COverlappedStock* o = overlays; o; o = o->next) {
                    const KLineBar* data;
                    uint32_t n;
                    SeriesOf(o->klineHandle, data, n);
                    capacity = std::max(capacity, n);
                }
            slotTimes.resize(capacity);
        }
        if (slotTimes.size() < barCount)
            slotTimes.resize(barCount);
        for (uint32_t i = 0; i < barCount; ++i)
            slotTimes[i] = bars[i].time;
        slotCount = barCount;
        if (InArbitrage())
            return true;
        for (COverlappedStock* o = overlays; o; o = o->next) {
            const KLineBar* data;
            uint32_t n;
            SeriesOf(o->klineHandle, data, n);
            for (uint32_t j = 0; j < n; ++j) {
                const uint32_t t = data[j].time;
                // The search must give the place where t belongs in the sorted slots. With slots
                // 10, 20, 40 and t = 30 that is 2: the 40 moves up one and 30 takes its place. A
                // time already present is skipped, so every slot time added here is new.
                const uint32_t at = FindTimeSlot(slotTimes.data(), slotCount, t);
                if (at < slotCount && slotTimes[at] == t)
                    continue;
                if (slotCount == slotTimes.size())
                    slotTimes.resize(slotTimes.size() * 2);
                std::memmove(&slotTimes[at + 1], &slotTimes[at], (slotCount - at) * sizeof(uint32_t));
                slotTimes[at] = t;
                ++slotCount;
            }
        }
    } catch (const std::bad_alloc&) {
        // Swapping with an empty vector gives the memory back, which clear() would not do. The
        // next call then finds slotTimes empty and sizes it afresh.
        std::vector<uint32_t>().swap(slotTimes);
        slotCount = 0;
        ShowBox(Handle(), GbkLiteral(kNoMemory), u8"错误", MB_ICONERROR);
        return false;
    }
    return true;
}

// Runs an indicator over the view's adjusted bars, with the cycle translated to the agent's kind
// and multiplier. A null or unnamed indicator is skipped and gives false, so callers may pass an
// empty area.
bool TTechForm::Calc(CKtIndex* index, bool withChain, bool incremental)
{
    if (!index || !index->name[0])
        return false;
    int kind = 0;
    uint32_t multiplier = 1;
    MapCycleToAgentKind(cycle, cycleCount, kind, multiplier);
    index->Calculate(Handle(), calcCode, uint8_t(kind), multiplier, codeRecord, bars.data(), barCount, withChain,
                     incremental);
    return true;
}

// Unlike Calc, this works on the overlay's records straight from its agent, without the view's
// price adjustment. The results are therefore numbered by the overlay's bars, not by bars or by
// slots.
bool TTechForm::CalcOverlay(COverlappedStock* o, bool withChain, bool incremental)
{
    if (!o->indicator || !o->indicator->name[0])
        return false;
    int kind = 0;
    uint32_t multiplier = 1;
    MapCycleToAgentKind(cycle, cycleCount, kind, multiplier);
    const KLineBar* data;
    uint32_t n;
    SeriesOf(o->klineHandle, data, n);
    o->indicator->Calculate(Handle(), o->code, uint8_t(kind), multiplier, o->instrument, data, n, withChain,
                            incremental);
    return true;
}

// Recalculates what a change to one instrument affects; null means everything. An incremental run
// stops after the main area and leaves the areas below it alone.
void TTechForm::EvaluateIndicators(const STKPTR* instrument, bool incremental)
{
    // Null counts as own, so wherever own is false the pointer can be dereferenced.
    const bool own = !instrument || SameInstrument(*instrument, Attr.Instrument);
    if (InArbitrage()) {
        if (own || SameInstrument(*instrument, overlays->stock))
            CalcArbitrage();
    } else if (CKtIndex* main = areaIndex[0]) {
        if (own || main->UsesInstrument(*instrument, false))
            Calc(main, false, incremental);
        // The indicators chained behind the main one are calculated here only without overlays and
        // only in a full run.
        if (!overlays && !incremental)
            for (CKtIndex* k = main->next; k; k = k->next)
                if (own || k->UsesInstrument(*instrument, false))
                    Calc(k, false, false);
        if (!instrument || !SameInstrument(*instrument, Attr.Instrument))
            for (COverlappedStock* o = overlays; o; o = o->next)
                if (!instrument || SameInstrument(o->stock, *instrument))
                    CalcOverlay(o, false, incremental);
    }
    if (incremental)
        return;
    for (int i = 1; i < areaCount; ++i) {
        // A change to the view's own instrument recalculates the whole chain in one call. For
        // another instrument each indicator is tested and calculated alone, so the ones that do
        // not use it are left untouched.
        if (own) {
            Calc(areaIndex[i], true, false);
            continue;
        }
        for (CKtIndex* k = areaIndex[i]; k; k = k->next)
            if (k->UsesInstrument(*instrument, false))
                Calc(k, false, false);
    }
}

// Remembers two things separately: the time under cursorIndex, and the bar under the mouse with
// its centre pixel. The second is kept only while the cursor is visible and inside the plot. With
// an empty axis both stay unset.
TTechForm::CrossHairBar TTechForm::KeepCrossHairBar() const
{
    CrossHairBar k;
    if (!slotCount)
        return k;
    if (cursorIndex >= 0 && uint32_t(cursorIndex) < slotCount) {
        k.cursorHave = true;
        k.cursorTime = slotTimes[size_t(cursorIndex)];
    }
    if (!cursorVisible || !InsidePlot(mousePoint.x, mousePoint.y))
        return k;
    const int slot = SlotAt(mousePoint.x);
    if (slot < 0)
        return k;
    k.have = true;
    k.time = slotTimes[size_t(slot)];
    k.centre = SlotCentre(uint32_t(slot));
    return k;
}

// Bars put in front renumber every slot, a new bar scrolls the window that
// follows the newest, and a series that does not fill the plot moves its bars
// right: the cross-hair (read from its pixel at the next render) follows its
// bar by time, or the read-out would show another day's figures. A bar pushed
// out of the window leaves the cross-hair on the nearest bar shown; a bar
// gone from a series that still holds bars takes the cross-hair and its
// read-out away.
void TTechForm::RestoreCrossHairBar(const CrossHairBar& k)
{
    if (!slotCount)
        return;
    if (k.cursorHave)
        cursorIndex = FindTimeIndex(slotTimes.data(), int(slotCount), k.cursorTime);
    if (!k.have)
        return;
    const int at = FindTimeIndex(slotTimes.data(), int(slotCount), k.time);
    if (at < 0) {
        cursorVisible = false;
        Panel2->SetVisible(false);
        cursorIndex = -1;
        crossPoint = POINT{-1, -1};
        return;
    }
    const int first = int(FirstVisibleIndex()), shown = int(VisibleCount());
    if (shown <= 0)
        return;
    // A bar scrolled out of view is replaced by the nearest visible one: with first = 100 and 50
    // bars shown, slot 160 becomes 149.
    const int slot = std::clamp(at, first, first + shown - 1);
    const int dx = SlotCentre(uint32_t(slot)) - k.centre;
    // If the shifted point would leave the plot, the mouse point stays put, and cursorIndex keeps
    // the slot found by time above.
    if (!InsidePlot(mousePoint.x + dx, mousePoint.y))
        return;
    mousePoint.x += dx;
    if (crossPoint.x != -1)
        crossPoint.x += dx;
    cursorIndex = slot;
    // The pointer goes along: a move it reports later from where it stood
    // (where the keyboard's cursor put it) would take the cross-hair to the
    // bar that now stands there.
    if (dx != 0) {
        const POINT screen = ClientToScreen(mousePoint);
        SetCursorPos(screen.x, screen.y);
    }
}

// Stores a time instead of an index, because adding or removing an overlay renumbers the slots.
// Call it before the axis is rebuilt and pair it with RestoreFirstVisibleTime afterwards.
void TTechForm::KeepFirstVisibleTime(uint32_t& kept, bool& have) const
{
    have = slotCount > 0;
    kept = have ? slotTimes[std::min(FirstVisibleIndex(), slotCount - 1)] : 0;
}

void TTechForm::RestoreFirstVisibleTime(uint32_t kept, bool have)
{
    // Reset first, so that FirstVisibleIndex() below answers for a window that follows the newest
    // bar. If that window starts at slot 200, a kept bar at 150 pins the view there, while one at
    // 200 or later leaves it following.
    scrollStart = -1;
    if (!have)
        return;
    const int at = FindTimeIndex(slotTimes.data(), int(slotCount), kept);
    scrollStart = at >= 0 && uint32_t(at) < FirstVisibleIndex() ? at : -1;
}

// Reloads the main indicator named in Attr.Graphs[0], or "K" when that is blank, into the existing
// object.
void TTechForm::RestoreMainIndicator(bool now)
{
    CKtIndex* main = areaIndex[0];
    if (!main)
        return;
    // The chain is detached so that copying into main cannot disturb it. It is put back on
    // success; on failure it is deleted and main->next stays null.
    CKtIndex* chain = main->next;
    main->next = nullptr;
    if (!Attr.Graphs[0][0])
        std::strcpy(Attr.Graphs[0], "K");
    if (CopyNamed(Attr.Graphs[0], main)) {
        main->LoadParamValues(cycle);
        main->next = chain;
        AssignChainColors(0);
        if (now)
            Calc(main, true, false);
    } else {
        DeleteChain(chain);
    }
}

// Appends an instrument to the overlay chain, or turns arbitrage mode into a plain overlay by
// reusing its node. An instrument already overlaid changes nothing, not even the mode. With now
// false the data is subscribed but nothing is calculated or drawn.
void TTechForm::AddOverlay(STKPTR instrument, bool relative, bool now)
{
    const NameTableEntry* e = GetCodeRecord(instrument);
    if (!e || !areaIndex[0])
        return;
    COverlappedStock* o = nullptr;
    if (InArbitrage()) {
        // The node is taken off overlays before the main indicator is restored, so that
        // calculation runs without an overlay in place. It is linked in again at the end of the
        // chain below.
        o = overlays;
        overlays = nullptr;
        ReleaseChain(o, Handle());
        o->mode = 1;
        o->setting1 = o->setting2 = 0;
        RestoreMainIndicator(now);
    } else {
        for (COverlappedStock* x = overlays; x; x = x->next)
            if (SameInstrument(x->stock, instrument))
                return;
        o = new COverlappedStock;
    }
    o->indicator = new (std::nothrow) CKtIndex;
    if (!o->indicator) {
        delete o;
        return;
    }
    o->instrument = e;
    UpperCode(o->code, sizeof o->code, instrument, e);
    o->stock = instrument;
    int kind = 0;
    uint32_t multiplier = 1;
    MapCycleToAgentKind(cycle, cycleCount, kind, multiplier);
    o->klineHandle = SubscribeDataAgent(instrument, kind, multiplier, reinterpret_cast<intptr_t>(Handle()), 0);
    o->mode = relative ? 1 : 0;
    if (CopyNamed(Attr.Graphs[0], o->indicator)) {
        o->indicator->LoadParamValues(cycle);
        o->indicator->refLineCount = 0;
        // The main indicator's current parameters replace the ones just loaded, so both lines are
        // calculated alike. The shorter parameter list sets the limit.
        for (uint32_t p = 0; p < areaIndex[0]->paramCount && p < o->indicator->paramCount; ++p)
            o->indicator->SetParam(p, *areaIndex[0]->GetParam(p));
    }
    // Walking the chain also gives every earlier overlay the new one's mode, so the whole chain
    // shares a single mode.
    COverlappedStock** tail = &overlays;
    while (*tail) {
        (*tail)->mode = o->mode;
        tail = &(*tail)->next;
    }
    *tail = o;
    if (now) {
        uint32_t kept;
        bool have;
        // The new overlay is already linked, but slotTimes still holds the old axis until
        // PrepareBars runs. PrepareBars resets the scroll position, which is why it is restored
        // right after.
        KeepFirstVisibleTime(kept, have);
        PrepareBars(false, true, 0);
        RestoreFirstVisibleTime(kept, have);
    }
    for (int i = 0; i < areaCount; ++i) {
        if (now)
            Calc(areaIndex[i], true, false);
        for (CKtIndex* k = areaIndex[i]; k; k = k->next)
            k->selected = 0;
    }
    for (COverlappedStock* x = overlays; x; x = x->next) {
        x->indicator->selected = 0;
        if (now)
            CalcOverlay(x, true, false);
    }
    ColorOverlays();
    if (now) {
        RenderChart();
        RefreshChart(true);
        ResubscribeVisible();
    }
}

void TTechForm::RemoveOverlays()
{
    uint32_t kept;
    bool have;
    KeepFirstVisibleTime(kept, have);
    ReleaseChain(overlays, Handle());
    delete overlays;
    overlays = nullptr;
    // Needs overlays to be null already, so that the axis shrinks to the view's own bars.
    // cursorIndex referred to the merged axis and is dropped for that reason.
    BuildTimeAxis();
    cursorIndex = -1;
    RestoreFirstVisibleTime(kept, have);
}

// Turns the main area into a comparison with a second instrument, which occupies a single overlay
// node without an indicator of its own. The main indicator is recompiled to carry the result, and
// EndArbitrage or AddOverlay loads the normal one again.
void TTechForm::StartArbitrage(STKPTR second, int priceItem, int type, bool now)
{
    CKtIndex* main = areaIndex[0];
    const NameTableEntry* e = GetCodeRecord(second);
    if (!main || !e)
        return;
    if (overlays) {
        ReleaseChain(overlays, Handle());
        delete overlays->next;
        overlays->next = nullptr;
        delete overlays->indicator;
        overlays->indicator = nullptr;
    } else {
        overlays = new COverlappedStock;
    }
    COverlappedStock* o = overlays;
    o->instrument = e;
    UpperCode(o->code, sizeof o->code, second, e);
    o->stock = second;
    int kind = 0;
    uint32_t multiplier = 1;
    MapCycleToAgentKind(cycle, cycleCount, kind, multiplier);
    o->klineHandle = SubscribeDataAgent(second, kind, multiplier, reinterpret_cast<intptr_t>(Handle()), 0);
    o->priceField = priceItem;
    // CalcArbitrage reads 0 as the ratio, 1 as the spread and 2 as both; the clamp keeps other
    // values out.
    o->mode = uint8_t(std::clamp(type, 0, 2));
    if (now) {
        uint32_t kept;
        bool have;
        KeepFirstVisibleTime(kept, have);
        PrepareBars(false, true, 0);
        RestoreFirstVisibleTime(kept, have);
    }
    for (int i = 0; i < areaCount; ++i)
        for (CKtIndex* k = areaIndex[i]; k; k = k->next)
            k->selected = 0;
    CKtIndex* chain = main->next;
    main->next = nullptr;
    main->Clear();
    std::memset(main->name, 0, sizeof main->name);
    std::strncpy(main->name, u8"套利分析"_gbk.c_str(), sizeof main->name - 1);
    main->flags = INDEX_SYSTEM | 2;
    // The constant formulas only create the lines, two for mode 2 and one otherwise. CalcArbitrage
    // then overwrites their values bar by bar.
    main->Compile(o->mode == 2 ? "0;0;" : "0;", true);
    main->next = chain;
    AssignChainColors(0);
    if (now)
        CalcArbitrage();
    V1->SetChecked(true);
    Frame()->CheckAxisMode(0);
    if (now) {
        for (int i = 1; i < areaCount; ++i)
            Calc(areaIndex[i], true, false);
        RenderChart();
        RefreshChart(true);
        ResubscribeVisible();
    }
}

void TTechForm::CalcArbitrage()
{
    CKtIndex* main = areaIndex[0];
    if (!main || !InArbitrage())
        return;
    const COverlappedStock* o = overlays;
    const KLineBar* data;
    uint32_t n;
    SeriesOf(o->klineHandle, data, n);
    int kind = 0;
    uint32_t multiplier = 1;
    MapCycleToAgentKind(cycle, cycleCount, kind, multiplier);
    // Calculated over the second instrument's bars, so the lines have n values and position p
    // means its bar p, not a slot or one of the view's bars.
    main->Calculate(Handle(), calcCode, uint8_t(kind), multiplier, o->instrument, data, n, true, false);
    CKtIndexVariable* line1 = main->GetLine(0);
    CKtIndexVariable* line2 = o->mode == 2 ? main->GetLine(1) : nullptr;
    if (!line1)
        return;
    // A missing or zero divisor counts as 1, so the division below is always defined.
    const double mainDivisor = codeRecord && codeRecord->priceDivisor ? codeRecord->priceDivisor : 1;
    const double secondDivisor = o->instrument && o->instrument->priceDivisor ? o->instrument->priceDivisor : 1;
    double min1 = 0, max1 = 0, min2 = 0, max2 = 0;
    bool any = false;
    std::vector<char> matched(n, 0);
    for (uint32_t p = 0; p < n; ++p) {
        const int c = FindTimeIndex(slotTimes.data(), int(slotCount), data[p].time);
        // A bar of the second instrument without a slot has no partner: no value.
        if (c < 0 || uint32_t(c) >= barCount) {
            line1->SetValue(p, kInvalidValue);
            if (line2)
                line2->SetValue(p, kInvalidValue);
            continue;
        }
        matched[p] = 1;
        const double a = PriceItem(bars[size_t(c)], o->priceField) / mainDivisor;
        const double b = PriceItem(data[p], o->priceField) / secondDivisor;
        // A zero price in the second instrument gives a ratio of 0 instead of an infinite or
        // undefined one.
        const double ratio = b == 0 ? 0 : a / b;
        const double spread = a - b;
        const double v1 = o->mode == 0 ? ratio : spread;
        line1->SetValue(p, v1);
        if (line2)
            line2->SetValue(p, ratio);
        // The first matched bar seeds both ranges. Starting from the initial zeros would stretch
        // spreads of 5 to 7 into a range of 0 to 7.
        if (!any) {
            min1 = max1 = v1;
            min2 = max2 = ratio;
            any = true;
        }
        min1 = std::min(min1, v1);
        max1 = std::max(max1, v1);
        min2 = std::min(min2, ratio);
        max2 = std::max(max2, ratio);
    }
    // The rest concerns mode 2 alone; in the other modes arbScale keeps its former content.
    if (!line2)
        return;
    // A flat line would have a range of zero width, and the mapping below divides by max2 - min2.
    max1 = std::max(max1, min1 + 0.0001);
    max2 = std::max(max2, min2 + 0.0001);
    arbScale[0] = min1;
    arbScale[1] = max1;
    arbScale[2] = min2;
    arbScale[3] = max2;
    // Maps the ratio onto the spread's range so both lines share one axis. With ratios from 1.0 to
    // 1.5 and spreads from 10 to 20, a ratio of 1.25 is stored as 10 + 0.25 / 0.5 * 10 = 15.
    // Getting the real ratio back takes the four numbers in arbScale.
    for (uint32_t p = 0; p < n; ++p)
        if (matched[p])
            line2->SetValue(p, min1 + (line2->GetValue(p) - min2) / (max2 - min2) * (max1 - min1));
}

// The axis needs no rebuild, since in arbitrage mode it holds only the view's own bars. The main
// indicator is recalculated at once, but drawing is left to the caller.
void TTechForm::EndArbitrage()
{
    ReleaseChain(overlays, Handle());
    delete overlays;
    overlays = nullptr;
    RestoreMainIndicator(true);
}

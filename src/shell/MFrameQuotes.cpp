// The quote road of the main frame: every changed instrument of a push
// reaches the panes, the automatic orders, the order entry, the alarms, the
// data series, the status bar and the quote board, in this order. The same
// message carries the market notices (open a view, clock minute, market
// state, forced restart).
#include "shell/MFrame.h"

#include "client/PushDispatch.h"
#include "foundation/LatencyRecorder.h"
#include "marketdata/DataAgent.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "marketdata/MarketRecords.h"
#include "pages/MultiViewMain.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "shell/FrameBars.h"
#include "shell/MFrameServices.h"
#include "shell/FrameTrading.h"
#include "shell/QuoteBoard.h"
#include "views/AlarmServices.h"
#include "views/ViewDialogs.h"
#include "tradingui/FrameTradePanel.h"

#include <memory>
#include <cstring>

namespace {

// The last market clock minute seen; 0 is hour 8 in UTC+8, so the first
// minute never counts as a new day.
int LastClockMinute = 0;

void StampNode(unsigned node) { TimeRecorder::Instance()->Stamp(0, 0, node); }

bool SameInstrument(STKPTR a, STKPTR b) { return a.market == b.market && a.index == b.index; }

bool IsPriceKeyword(const std::string& text)
{
    static const std::string keywords[] = {u8"跌停价"_gbk, u8"涨停价"_gbk, u8"对手价"_gbk, u8"挂单价"_gbk, u8"最新价"_gbk};
    for (const std::string& k : keywords)
        if (text == k)
            return true;
    return false;
}

RealQuoteRecord* QuoteOf(STKPTR p)
{
    TMarketData* m = p.market < MarketCount ? Markets[p.market] : nullptr;
    return m && m->quotes && p.index < m->capacity ? &m->quotes[p.index] : nullptr;
}

int HourInChina(int minute) { return (minute / 60 + 8) % 24; }

}  // namespace

void TMFrame::NotifyViews(int kind, STKPTR instrument, int a, intptr_t b)
{
    if (kind == NOTIFY_BLOCK_CHANGED && QuoteBoardVisible() && a == board.blockId) {
        LayoutQuoteBoard(true);
        SubscribeQuotes(true);
        DrawGrid1->Invalidate();
    }
    if (!page_)
        return;
    for (int i = page_->Panes.GetSize() - 1; i >= 0; --i) {
        TMultiViewChild* pane = page_->Panes.GetAt(i);
        if (pane && pane->Initialized && pane->Attr.ViewKind != 0)
            pane->Notify(kind, instrument, a, b);
    }
}

void TMFrame::OnQuoteUpdate(TMessage& m)
{
    const unsigned kind = HIWORD(m.WParam), sub = LOWORD(m.WParam);
    if (kind == 1 && (sub == 5 || sub == 6)) {
        const auto* pkg = reinterpret_cast<const KTMSGPKG*>(m.LParam);
        if (pkg)
            RunQuoteRoad(pkg->stock, pkg->flags, sub == 5);
    } else if (kind == 0 && sub == 0) {
        OpenViewRecord(reinterpret_cast<VIEW_ATTR_15*>(m.LParam));
    } else if (kind == 0 && sub == 2) {
        OnClockMinute(static_cast<int>(m.LParam));
    } else if (kind == 0 && sub == 3) {
        OnMarketState(static_cast<int>((m.LParam >> 8) & 0xFF), static_cast<int>(m.LParam & 0xFF));
    } else if (kind == 2 && sub == 12230) {
        ShowBox(Handle(), u8"因系统重要数据升级，客户端必须立刻重启，点击确定完成重启。"_gbk, u8"提示",
                MB_ICONINFORMATION | MB_TOPMOST);
        restart = true;
        closeWithoutAsking = true;
        Close();
    }
}

void TMFrame::RunQuoteRoad(STKPTR instrument, int32_t flags, bool quote)
{
    // Stamp n marks the end of what came before step n (the recorder's CSV
    // header names each span).
    RealQuoteRecord* record = QuoteOf(instrument);
    StampNode(1);
    NotifyViews(NOTIFY_QUOTE, instrument, 0, flags);
    StampNode(2);
    if (quote && record)
        CheckAutoOrdersOnQuote(instrument, *record, GetCodeRecord(instrument));
    StampNode(3);
    FrameTradePanel* panel = g_FrameTradePanel;
    if (record && panel && SameInstrument(panel->OrderInstrument(), instrument)) {
        const int layout = panel->OrderLayout();
        if ((layout >= 1 && layout <= 3) || (layout == 0 && IsPriceKeyword(panel->OrderPriceText())))
            panel->UpdateOrderQuote(instrument, *record);
    }
    StampNode(4);
    // A reference push carries no trade: the last price beside it may still
    // be the one a snapshot kept from an earlier run.
    if (quote && record && O1 && O1->Checked() && AlarmEngineExists())
        CheckAlarms(instrument, *record);
    StampNode(5);
    if (record)
        DispatchQuoteToAgents(instrument, *record, flags);
    StampNode(6);
    // With the next paint: a burst of index quotes paints the slots once, and
    // a quote that changes nothing a slot shows paints nothing.
    if (StatusSlotsOutdatedBy(instrument))
        Panel2->Invalidate();
    if (QuoteBoardVisible())
        RefreshQuoteBoardCell(instrument);
    StampNode(7);
}

void TMFrame::OpenViewRecord(VIEW_ATTR_15* posted)
{
    // Each poster hands over its own record: freed once opened.
    std::unique_ptr<VIEW_ATTR_15, void (*)(VIEW_ATTR_15*)> owned(posted, [](VIEW_ATTR_15* r) {
        STKLIST* list = r->List;  // packed field: no reference to it
        ReleaseStkList(list);
        delete r;
    });
    VIEW_ATTR_15* attr = owned.get();
    if (!page_ || !attr)
        return;
    if (page_->ShowInLinkedPanes(attr, page_->ZoomedPane != nullptr))
        return;
    if (!page_->ActivePane)
        return;
    TChildView* view = page_->SwitchView(page_->ActivePane->Node, attr, true, 1, true);
    if (!view || view->Attr.ViewKind != 0x1001)
        return;
    const bool tickFirst = T1 && T1->Checked();
    if (tickFirst != view->Attr.TickMode())
        view->ToggleTickChart();
}

void TMFrame::OnClockMinute(int minute)
{
    clockMinute = minute;
    Panel6->Repaint();
    if (HourInChina(LastClockMinute) == 23 && HourInChina(minute) == 0) {
        ResetAlarmTriggers();
        SubscribeQuotes(true);
    }
    LastClockMinute = minute;
}

void TMFrame::OnMarketState(int market, int state)
{
    if (market >= MarketCount || !Markets[market])
        return;
    TMarketData& data = *Markets[market];
    if (state != MARKET_OPEN && !data.dayChanged)
        return;
    data.dayChanged = 0;
    Panel2->Repaint();
    ClearMarketDay(market);
    const uint8_t type = MarketInfoTable[market].type;
    if (type == 0 || type == 1 || type == 5)
        supervisor.codeTableChanged[market] = true;
    else
        SubscribeQuotes(false);
}

void TMFrameServices::NotifyViews(int kind, STKPTR instrument, int a, intptr_t b)
{
    frame_->NotifyViews(kind, instrument, a, b);
}

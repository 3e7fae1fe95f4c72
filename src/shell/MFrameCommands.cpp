// The 83 numbered commands of the keys, the keyboard wizard and some menu
// items and tool buttons, performed on the page and its active pane; and
// the two view switches they share (period and block).
#include "shell/MFrame.h"

#include "charts/base/DrawView.h"
#include "charts/dialogs/CycleOrder.h"
#include "controls/ModalFlags.h"
#include "foundation/DisplaySettings.h"
#include "marketdata/Blocks.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "pages/MVCmdBox.h"
#include "pages/MultiViewMain.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "charts/kline/TechForm.h"
#include "charts/trend/RendForm.h"
#include "controls/FormLayout.h"
#include "views/EdtBlk.h"
#include "views/MsgForm.h"
#include "views/Report.h"
#include "shell/FrameTrading.h"
#include "tradingui/FrameTradePanel.h"

#include <cstring>

namespace {

// Turns a command number from 1 to 83 into an action on the page and its active pane.
// ExecuteCommand looks first in a small table of frame handlers, then walks a chain of number
// ranges that hand over to the methods below. Those that open a view fill a VIEW_ATTR_15 record
// with defaults, add the active pane's instrument, block or list where it applies, and show it in
// a pane of the wanted kind, or in the active pane's place when the page has none. The page's
// zoomed pane is shared state: when another pane is brought forward, MoveZoomTo asks the page to
// move the zoom there. T1 decides whether a trend pane shows ticks.
constexpr int kTrend = VIEW_TREND, kKLine = VIEW_KLINE, kRanking = 0x2000, kTable = 0x2001, kNews = 0x2003,
              kF10 = 0x2004, kExchange = 0x2005, kTTable = 0x2006;

// Cycle codes of commands 1-15.
constexpr int kCommandCycle[15] = {0, 1, 2, 4, 5, 6, 7, 13, 14, 8, 9, 10, 11, 3, 12};

// Key for TBlockGroup::FindGroupBlockId. Block ids are looked up when the command runs, and the
// callers give up when the result is negative.
struct GroupBlock {
    int16_t marketId;
    const char* group;
};
// The exchange blocks of commands 16-27 and 52-57, in command order.
constexpr GroupBlock kGroupBlocks[6] = {{1000, "SHSE2"}, {1000, "SHSE3"}, {1000, "SHSE8"},
                                        {1001, "SZSE2"}, {1001, "SZSE3"}, {1001, "SZSE10"}};

// Gives -1 for a null pane, which matches no view kind, so callers can test the kind of
// ActiveView() without a null check of their own.
int KindOf(const TMultiViewChild* pane) { return pane ? pane->Attr.ViewKind : -1; }

bool IsChart(const TMultiViewChild* pane) { return KindOf(pane) == kTrend || KindOf(pane) == kKLine; }

// Commands that run a handler of the frame's menus and tool buttons.
struct FrameCommand {
    int command;
    const char* name;
    void (TMFrame::*run)(TObject*);
};
// Searched before the number ranges in ExecuteCommand, so these numbers never reach them. Without
// their rows, 61 and 62 would fall into the range ending at 73, and 75 and 76 into the one ending
// at 80.
constexpr FrameCommand kFrameCommands[] = {
    {58, "N55Click", &TMFrame::N55Click},         {59, "MenuItem95Click", &TMFrame::MenuItem95Click},
    {61, "ToolButton23Click", &TMFrame::ToolButton23Click}, {75, "ToolButton23Click", &TMFrame::ToolButton23Click},
    {62, "ToolButton9Click", &TMFrame::ToolButton9Click},   {76, "MenuItem109Click", &TMFrame::MenuItem109Click},
    {81, "S1Click", &TMFrame::AlarmSettingsClick},
};

// Reports which handler a command ended in; does nothing while no observer is set.
void NoteTarget(const char* target, int tag = 0)
{
    if (FrameCommandObserver)
        FrameCommandObserver(target, tag);
}

}  // namespace

std::function<void(const char*, int)> FrameCommandObserver;

// Returns false only for a number outside 1 to 83. True means the number is known, not that
// something happened: many handlers return quietly when there is no active pane or its kind does
// not fit.
bool TMFrame::ExecuteCommand(int command)
{
    if (command < 1 || command > 83)
        return false;
    for (const FrameCommand& c : kFrameCommands)
        if (c.command == command) {
            // Exit and full screen go through their items, as a click does.
            TMenuItem* item = command == 76 ? MenuItem109 : command == 59 ? MenuItem95 : nullptr;
            // The click handler gets the item itself as sender, whereas the direct call below
            // passes null. The observer is told only on the direct path.
            if (item && item->OnClick) {
                item->OnClick(item);
            } else {
                NoteTarget(c.name);
                (this->*c.run)(nullptr);
            }
            return true;
        }
    // The order of the tests matters, since each upper bound relies on the smaller numbers having
    // been taken already. Command 74 is caught beside 42 and 43, and 60 before the range up to 73,
    // so ViewMenuCommand gets 63 to 73 and the last ChartBottomPage call 77 to 80. As an example
    // of the cycle table, command 8 reads index 7 and switches to cycle 13.
    if (command <= 15)
        SwitchCycle(kCommandCycle[command - 1]);
    else if (command <= 27)
        ShowExchangeBlock(command);
    else if (command <= 31)
        ChartBottomPage(command, false);
    else if (command <= 35)
        ShowIndexTrend(command <= 33 ? "000001" : "399001", command <= 33 ? 1000 : 1001);
    else if (command <= 37)
        SwitchChartKind();
    else if (command <= 39)
        ShowUserBlock();
    else if (command <= 41)
        ZoomActivePane();
    else if (command <= 43 || command == 74)
        StepCycle(command == 74 ? 14 : 1);
    else if (command <= 45)
        ShowNewsList();
    else if (command <= 47)
        ShowF10();
    else if (command == 48)
        ToggleTradingPanel();
    else if (command == 49)
        CommandInfoMines();
    else if (command <= 51)
        ShowExchangeInfo(command == 50 ? 0 : 2);
    else if (command <= 57)
        ShowRanking(command);
    else if (command == 60)
        CloseActivePane();
    else if (command <= 73)
        ViewMenuCommand(command);
    else if (command <= 80)
        ChartBottomPage(command, true);
    else if (command == 82)
        ShowMinuteTrend();
    else if (command == 83)
        RunThirdPartyOrderProgram();
    return true;
}

// Null without a page or without an active pane. A non-null result therefore also proves that
// page_ is set, and callers use page_ unchecked after testing it.
TMultiViewChild* TMFrame::ActiveView() const { return page_ ? page_->ActivePane : nullptr; }

// Posts instead of sending, so the page acts once the message loop runs again and not in the
// middle of the command. The pane travels as a bare pointer in LPARAM.
void TMFrame::PostToPage(UINT msg, TMultiViewChild* pane, WPARAM wParam)
{
    if (page_ && pane)
        PostMessage(page_->Handle(), msg, wParam, reinterpret_cast<LPARAM>(pane));
}

// Does nothing when no pane is zoomed or when this pane already is the zoomed one.
void TMFrame::MoveZoomTo(TMultiViewChild* pane)
{
    if (page_ && page_->ZoomedPane && page_->ZoomedPane != pane)
        PostToPage(WM_PANE_ZOOM, pane);
}

// Gives the record a list to page through, from what the active pane shows.
void TMFrame::CarryList(TMultiViewChild* pane, VIEW_ATTR_15& attr)
{
    // Panes that take an instrument list hand over the one they hold, while table kinds build one
    // from their rows. No hold is taken here: the code that passes the record to an existing pane
    // calls HoldStkList first.
    int position = 0;
    STKLIST* list = nullptr;
    if (TakesInstrumentList(KindOf(pane)))
        list = pane->HeldList(position);
    else if (IsTableKind(KindOf(pane)))
        list = pane->BuildRowList(position);
    // Without a list the record keeps the blocks it came with.
    if (!list)
        return;
    // The list takes the place of the record's blocks, so their ids are cleared before it is set.
    std::memset(attr.Blocks, 0, sizeof attr.Blocks);
    attr.List = list;
    attr.ListIndex = position;
}

// Shows attr in the pane of its kind that FindPaneByKind gives, or in the
// active pane's place. Returns the pane now showing it.
TMultiViewChild* TMFrame::OpenInPane(VIEW_ATTR_15& attr, bool anyPane, int parameter, bool withRecord,
                                     bool activateFirst)
{
    TMultiViewChild* active = ActiveView();
    if (!page_ || !active)
        return nullptr;
    // An existing pane is reused and told to show the record; only when none is found does
    // SwitchView put a new view at the active pane's node.
    TMultiViewChild* pane = page_->FindPaneByKind(static_cast<short>(attr.ViewKind), anyPane);
    if (pane) {
        // The hold has to come before Notify, which passes the list on inside the record.
        if (attr.List)
            HoldStkList(attr.List);
        if (activateFirst)
            pane->ActivatePane();
        // Without withRecord the pane gets just the instrument and the parameter, so whatever else
        // the caller put in attr counts only for a newly made view.
        pane->Notify(NOTIFY_SHOW, attr.Instrument, parameter, withRecord ? reinterpret_cast<intptr_t>(&attr) : 0);
        if (!activateFirst)
            pane->ActivatePane();
        MoveZoomTo(pane);
        // ToggleTickChart flips the mode, so it may run only when the pane and T1 disagree. The
        // mode is read after Notify, because showing the record can change it.
        if (attr.ViewKind == kTrend && (T1->Checked() != pane->Attr.TickMode()))
            pane->ToggleTickChart();
        return pane;
    }
    // A new trend view is only ever switched out of tick mode here, when T1 is off.
    TChildView* view = page_->SwitchView(active->Node, &attr, true, 1, true);
    if (view && attr.ViewKind == kTrend && !T1->Checked() && view->Attr.TickMode())
        view->ToggleTickChart();
    return view;
}

// Cycle 0 stands for the tick chart and the other values for K-line cycles. An active K-line pane
// changes in place; from another kind a K-line pane is found or made and takes over the active
// pane's instrument and block.
void TMFrame::SwitchCycle(int cycle)
{
    TMultiViewChild* active = ActiveView();
    if (!active)
        return;
    if (cycle == 0) {
        if (KindOf(active) == kTrend) {
            if (!active->Attr.TickMode())
                active->ToggleTickChart();
        } else {
            // For a pane that is no trend chart the page does the switch itself, when it gets the
            // message.
            PostToPage(WM_PANE_SHOW_TICK, active);
        }
        return;
    }
    if (KindOf(active) == kKLine) {
        if (auto* chart = dynamic_cast<TTechForm*>(active))
            chart->SetCycle(cycle);
        return;
    }
    VIEW_ATTR_15 attr;
    if (!MakeDefaultViewAttr(kKLine, &attr))
        return;
    attr.Instrument = active->Attr.Instrument;
    attr.CurrentBlock = active->Attr.CurrentBlock;
    const bool askN = cycle == 3 || cycle == 12;  // N minutes or days: the chart asks for N
    // For cycles 3 and 12, which come from commands 14 and 15, the record keeps its default cycle.
    // SetCycle is called at the end instead, once there is a chart that can ask for N.
    if (!askN)
        attr.Cycle = static_cast<uint8_t>(cycle);
    if (KindOf(active) == kTrend || KindOf(active) == kF10 || IsTableKind(KindOf(active)))
        CarryList(active, attr);
    // From here on active is known to be non-null, so page_ can be used directly. The hold on the
    // list again comes before Notify.
    TMultiViewChild* shown = page_->FindPaneByKind(kKLine, false);
    if (shown) {
        if (attr.List)
            HoldStkList(attr.List);
        shown->Notify(NOTIFY_SHOW, attr.Instrument, attr.CurrentBlock, reinterpret_cast<intptr_t>(&attr));
        shown->ActivatePane();
        MoveZoomTo(shown);
    } else {
        shown = page_->SwitchView(active->Node, &attr, true, 1, true);
    }
    if (auto* chart = askN ? dynamic_cast<TTechForm*>(shown) : nullptr)
        chart->SetCycle(cycle);
}

// Returns the quote table pane now showing, or null without an active pane. An id of -1 brings up
// the table without choosing a block. A table that is already there gets the block as a tab; a new
// one gets it through the record's block array.
TMultiViewChild* TMFrame::ShowBlockInQuoteTable(int blockId)
{
    TMultiViewChild* active = ActiveView();
    if (!active)
        return nullptr;
    TMultiViewChild* pane = KindOf(active) == kTable ? active : page_->FindPaneByKind(kTable, true);
    if (pane && pane != active) {
        pane->ActivatePane();
        MoveZoomTo(pane);
    }
    if (pane) {
        if (auto* table = dynamic_cast<TReport*>(pane); table && blockId != -1) {
            NoteTarget("AddBlockTab", blockId);
            table->AddBlockTab(static_cast<uint16_t>(blockId), false);
        }
        return pane;
    }
    VIEW_ATTR_15 attr;
    MakeDefaultViewAttr(kTable, &attr);
    if (blockId != -1) {
        // Looks for the block among the defaults first, so that it is not listed twice.
        int at = -1;
        for (int i = 0; i < attr.BlockCount && i < kMaxViewBlocks; ++i)
            if (attr.Blocks[i] == blockId)
                at = i;
        if (at < 0) {
            // With room left the block is appended: a BlockCount of 3 puts it in Blocks[3] and
            // makes the count 4. When the array is full it replaces the last entry, so the write
            // stays inside the array.
            at = attr.BlockCount < kMaxViewBlocks ? attr.BlockCount++ : kMaxViewBlocks - 1;
            attr.Blocks[at] = static_cast<uint16_t>(blockId);
        }
        attr.CurrentBlock = blockId;
    }
    return page_->SwitchView(active->Node, &attr, true, 1, true);
}

void TMFrame::ShowExchangeBlock(int command)
{
    // Commands 16-21 and 22-27 name the same six blocks, hence the remainder: 23 gives 7 % 6 = 1,
    // the second row. The later six also post a message to the table, which it handles after the
    // block has been added.
    const bool sorted = command >= 22;
    const GroupBlock& g = kGroupBlocks[(command - 16) % 6];
    const int id = TBlockGroup::FindGroupBlockId(g.marketId, g.group);
    if (id < 0)
        return;
    TMultiViewChild* pane = ShowBlockInQuoteTable(id);
    if (sorted && pane)
        PostMessage(pane->Handle(), WM_USER + 1508, 11, 0);
}

void TMFrame::ChartBottomPage(int command, bool klineOnly)
{
    TMultiViewChild* active = ActiveView();
    // With klineOnly a trend pane is refused too. A null pane has kind -1 and fails both tests.
    if (!(klineOnly ? KindOf(active) == kKLine : IsChart(active)))
        return;
    if (auto* chart = dynamic_cast<TDrawView*>(active))
        chart->SwitchBottomPage(command);
}

void TMFrame::ShowIndexTrend(const char* code, int16_t marketId)
{
    TMultiViewChild* active = ActiveView();
    // 255 means that the market was not found and must not be used as an index. An unknown market
    // or code leaves the page as it is.
    const uint8_t market = FindMarketIndex(marketId);
    const NameTableEntry* entry = market != 255 ? FindCodeInMarket(code, market) : nullptr;
    if (active && entry)
        ShowTrendOf(STKPTR(*entry));
}

void TMFrame::ShowTrendOf(STKPTR instrument)
{
    TMultiViewChild* active = ActiveView();
    if (!active)
        return;
    VIEW_ATTR_15 attr;
    MakeDefaultViewAttr(kTrend, &attr);
    attr.Instrument = instrument;
    attr.CurrentBlock = TBlockGroup::FindBlockOfInstrument(attr.Instrument);
    // The record reaches existing panes only through this call. The trend pane looked up
    // afterwards is activated and matched to T1, without a Notify of its own.
    page_->ShowInLinkedPanes(&attr, page_->ZoomedPane != nullptr);
    if (TMultiViewChild* pane = page_->FindPaneByKind(kTrend, false)) {
        pane->ActivatePane();
        MoveZoomTo(pane);
        if (T1->Checked() != pane->Attr.TickMode())
            pane->ToggleTickChart();
        return;
    }
    TChildView* view = page_->SwitchView(active->Node, &attr, true, 1, true);
    if (view && !T1->Checked() && view->Attr.TickMode())
        view->ToggleTickChart();
}

// Goes from K-line, F10 or quote table to the trend chart, and from trend to K-line. Other kinds
// leave target at 0 and nothing happens.
void TMFrame::SwitchChartKind()
{
    TMultiViewChild* active = ActiveView();
    const int kind = KindOf(active);
    int target = 0;
    if (kind == kKLine || kind == kF10 || kind == kTable)
        target = kTrend;
    else if (kind == kTrend)
        target = kKLine;
    if (!target)
        return;
    VIEW_ATTR_15 attr;
    // Searches the pane's history from its end for a record of the target kind, so the chart comes
    // back with the settings it last had there. Instrument and block are then replaced by the
    // current ones.
    bool found = false;
    if (ViewHistory* history = active->History)
        for (int i = history->GetSize() - 1; i >= 0 && !found; --i)
            if (history->GetData()[i].ViewKind == target) {
                attr = history->GetData()[i];
                // The saved list belongs to the history record. If it stayed, OpenInPane would
                // pass it on whenever CarryList finds no list.
                attr.List = nullptr;
                found = true;
            }
    if (!found)
        MakeDefaultViewAttr(target, &attr);
    attr.Instrument = active->Attr.Instrument;
    attr.CurrentBlock = active->Attr.CurrentBlock;
    CarryList(active, attr);
    OpenInPane(attr, false, attr.CurrentBlock, true, false);
}

void TMFrame::ShowUserBlock()
{
    // Takes the first block in use of kind 5. If there is none, one is made, provided the block
    // table has room and the user category exists, and the menu is rebuilt to include it. Failing
    // that, id stays -1 and the quote table opens without choosing a block.
    int id = -1;
    for (int i = 0; i < BlockCount && id < 0; ++i)
        if (BlockTable[i].kind == 5 && BlockTable[i].inUse)
            id = BlockTable[i].id;
    if (id < 0 && BlockCount < kMaxBlocks && TBlockGroup::GetUserCategory())
        if (const BlockRecord* made = TBlockGroup::NewUserBlock(u8"我的板块"_gbk.c_str())) {
            id = made->id;
            BuildCustomBlockMenu();
        }
    ShowBlockInQuoteTable(id);
}

// Works by posting a left button press to the pane's command box, so it takes the same path as the
// mouse. Without a box window it does nothing.
void TMFrame::ZoomActivePane()
{
    TMultiViewChild* active = ActiveView();
    if (active && active->CmdBox && active->CmdBox->m_hWnd)
        PostMessage(active->CmdBox->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, 0);
}

// The step only counts as 1 or not 1: the 14 of command 74 just makes the second argument of
// NextCyclePeriod true.
void TMFrame::StepCycle(int step)
{
    TMultiViewChild* active = ActiveView();
    if (!IsChart(active))
        return;
    int first = -1;
    for (int i = 0; i < kCycleCount && first < 0; ++i)
        if (CycleShownTable[i])
            first = i;
    // With no cycle marked as shown there is nothing to step to, so the user is told and Y1Click
    // runs instead.
    if (first < 0) {
        ShowBox(Handle(), u8"请先设定周期循环次序。  "_gbk, u8"提示", MB_ICONINFORMATION | MB_TOPMOST);
        NoteTarget("Y1Click");
        Y1Click(nullptr);
        return;
    }
    // A trend chart outside tick mode has no place in the cycle order, so stepping starts at the
    // first shown entry. In tick mode it counts as cycle 0.
    if (KindOf(active) == kTrend && !active->Attr.TickMode()) {
        SwitchCycle(CycleOrderTable[first]);
        return;
    }
    const int current = KindOf(active) == kTrend ? 0 : active->Attr.Cycle;
    SwitchCycle(NextCyclePeriod(current, step != 1));
}

void TMFrame::ShowNewsList()
{
    TMultiViewChild* active = ActiveView();
    if (!active)
        return;
    if (KindOf(active) != kNews) {
        if (TMultiViewChild* news = page_->FindPaneByKind(kNews, true)) {
            news->ActivatePane();
            MoveZoomTo(news);
        } else {
            VIEW_ATTR_15 attr;
            MakeDefaultViewAttr(kNews, &attr);
            attr.CurrentBlock = active->Attr.CurrentBlock;
            page_->SwitchView(active->Node, &attr, true, 1, true);
        }
    }
    // Looked up again because the pane may only just have been made above; N8Click then runs for
    // an old and a new news pane alike.
    if (TMultiViewChild* news = page_->FindPaneByKind(kNews, true)) {
        NoteTarget("N8Click");
        if (auto* list = dynamic_cast<TMsgForm*>(news))
            list->N8Click(nullptr);
    }
}

void TMFrame::ShowF10()
{
    TMultiViewChild* active = ActiveView();
    const int kind = KindOf(active);
    if (!(IsChart(active) || kind == kTable || kind == kRanking || kind == kTTable))
        return;
    VIEW_ATTR_15 attr;
    MakeDefaultViewAttr(kF10, &attr);
    attr.Instrument = active->Attr.Instrument;
    attr.CurrentBlock = active->Attr.CurrentBlock;
    // The ranking passes on only the instrument of its selected row, not its list.
    if (kind == kRanking) {
        int row = -1;
        STKLIST* rows = active->BuildRowList(row);
        // The row starts at -1 and is checked against the count, so an empty list or a missing
        // selection reads no item and opens nothing.
        const bool selected = rows && row >= 0 && row < rows->count;
        if (selected)
            attr.Instrument = rows->items[row];
        if (rows) {
            // Taking a hold and releasing it lets go of the list built for this lookup. The
            // instrument has to be copied out before this point.
            HoldStkList(rows);
            ReleaseStkList(rows);
        }
        if (!selected)
            return;
    } else {
        CarryList(active, attr);
    }
    OpenInPane(attr, false, attr.CurrentBlock, true, false);
}

void TMFrame::ToggleTradingPanel()
{
    NoteTarget("N37Click");
    // Runs first, because the tests below look at the panel as the button has left it.
    ToolButton17Click();
    // Keyboard order entry on a shown, open panel takes the keyboard
    // directly: no synthesized click.
    if (FrameTradePanel* panel = g_FrameTradePanel;
        panel && panel->Visible() && panel->OrderLayout() == 1 && !panel->Collapsed())
        panel->FocusOrderEntry();
}

void TMFrame::CommandInfoMines()
{
    if (TMultiViewChild* active = ActiveView())
        active->Notify(NOTIFY_NEWS_MARKS, STKPTR(0, 0, 0), 0, 0);
}

void TMFrame::ShowExchangeInfo(int parameter)
{
    if (!ActiveView())
        return;
    VIEW_ATTR_15 attr;
    MakeDefaultViewAttr(kExchange, &attr);
    // The parameter is passed twice: a new view reads it from CurrentBlock, while an existing pane
    // gets it through Notify, since the record itself is not sent.
    attr.CurrentBlock = parameter;
    OpenInPane(attr, true, parameter, false, true);
}

void TMFrame::ShowRanking(int command)
{
    // Commands 52 to 57 index the six rows directly: 55 gives row 3, market 1001 with SZSE2. A
    // value outside that range would read past the table.
    const GroupBlock& g = kGroupBlocks[command - 52];
    const int id = TBlockGroup::FindGroupBlockId(g.marketId, g.group);
    if (id < 0 || !ActiveView())
        return;
    VIEW_ATTR_15 attr;
    MakeDefaultViewAttr(kRanking, &attr);
    attr.BlockCount = 1;
    attr.Blocks[0] = static_cast<uint16_t>(id);
    OpenInPane(attr, false, id, false, true);
}

void TMFrame::CloseActivePane()
{
    if (TMultiViewChild* active = ActiveView())
        PostToPage(WM_PANE_CLOSE, active);
}

// Commands 63-73: menu commands of the quote table and the charts.
void TMFrame::ViewMenuCommand(int command)
{
    TMultiViewChild* active = ActiveView();
    const int kind = KindOf(active);
    struct Row {
        int command;
        int kinds;  // 1 quote table, 2 trend, 4 K-line
        const char* target;
    };
    static constexpr Row rows[] = {
        {63, 1, "Report.N1Click"}, {64, 1, "Report.N3Click"}, {65, 7, "AddToUserBlock"},
        {66, 6, "Chart.N5Click"},  {67, 6, "Chart.Overlay"},  {68, 4, "TechForm.N20Click"},
        {69, 4, "TechForm.NLineClick"}, {70, 4, "TechForm.ForwardAdjust"}, {71, 4, "TechForm.BackAdjust"},
        {72, 4, "TechForm.N30Click"}, {73, 4, "TechForm.N37Click"},
    };
    // The kind becomes one bit to test against a row's mask. Command 66 has mask 6 (2 + 4), so it
    // runs on both charts, but on a quote table 6 & 1 is 0 and the command ends without effect.
    const int bit = kind == kTable ? 1 : kind == kTrend ? 2 : kind == kKLine ? 4 : 0;
    const Row* row = nullptr;
    for (const Row& r : rows)
        if (r.command == command && (r.kinds & bit))
            row = &r;
    if (!row)
        return;
    NoteTarget(row->target, bit);
    // At most the cast fitting the pane's class gives a pointer, and the switch uses these to pick
    // the right handler where trend and K-line have different ones.
    auto* table = dynamic_cast<TReport*>(active);
    auto* trend = dynamic_cast<TRendForm*>(active);
    auto* kline = dynamic_cast<TTechForm*>(active);
    switch (command) {
    case 63:
        if (table)
            table->N1Click(nullptr);
        break;
    case 64:
        if (table)
            table->N3Click(nullptr);
        break;
    case 65:
        AddActiveToUserBlock(active);
        break;
    case 66:
        if (trend)
            trend->TrendN5Click(nullptr);
        else if (kline)
            kline->N5Click(nullptr);
        break;
    case 67:
        if (trend)
            trend->N13Click(nullptr);
        else if (kline)
            kline->N29Click(nullptr);
        break;
    case 68:
        if (kline)
            kline->N20Click(nullptr);
        break;
    case 69:
        if (kline)
            kline->NLineClick(nullptr);
        break;
    case 70:
    case 71:
        // A second press of the same adjustment turns it off.
        if (kline) {
            TMenuItem* wanted = command == 70 ? kline->N27 : kline->N28;
            kline->N25Click(wanted->Checked() ? kline->N25 : wanted);
        }
        break;
    case 72:
        if (kline)
            kline->N30Click(nullptr);
        break;
    case 73:
        if (kline)
            kline->N37Click(nullptr);
        break;
    default:
        break;
    }
}

void TMFrame::AddActiveToUserBlock(TMultiViewChild* active)
{
    int chosen = -1;
    {
        // The inner block ends the modal scope and destroys the dialog before the instrument is
        // added. The id is copied out first, and only after OK with a block chosen.
        ModalScope modal(true);
        TEdtBlk dialog(this, TEdtBlk::mdChoose, 5, 5);
        dialog.SetCaption(u8"加入自选板块"_gbk);
        if (RunModal(dialog, true) == mrOk && dialog.chosen)
            chosen = dialog.chosenId;
    }
    if (chosen < 0)
        return;
    if (auto* table = dynamic_cast<TReport*>(active))
        table->AddRowToBlock(chosen);
    else if (auto* chart = dynamic_cast<TDrawView*>(active))
        chart->AddInstrumentToBlock(chosen);
}

// On a trend pane this just leaves tick mode. From another kind the page is asked to show the
// trend.
void TMFrame::ShowMinuteTrend()
{
    TMultiViewChild* active = ActiveView();
    if (!active)
        return;
    if (KindOf(active) == kTrend) {
        if (active->Attr.TickMode())
            active->ToggleTickChart();
        return;
    }
    if (ViewHistory* history = active->History)
        for (int i = history->GetSize() - 1; i >= 0; --i)
            if (history->GetData()[i].ViewKind == kTrend) {
                // The tick flag is cleared in the last trend record before the message is posted,
                // so a trend restored from that record opens without ticks. Older records keep
                // their flag.
                history->GetData()[i].Flags &= ~TREND_TICK;
                break;
            }
    PostToPage(WM_PANE_SHOW_TREND, active);
}

/*
 * Shows the instruments of a block as a sortable quote table, with one tab per block below it. A
 * tab change goes through TabsChange, which loads Rows from the block, drops hidden codes, places
 * the selection, then sorts and asks the frame to subscribe again. Quotes arrive through Notify;
 * they are matched to rows by an index over Rows, and the rows touched are only marked, to be
 * drawn together later. Sort data comes back as temporary files tagged with a serial, and
 * RequestSerial tells current replies from outdated ones. Code that changes Rows calls RowsChanged
 * so that the index is built afresh.
 */
#include "views/Report.h"
#include "views/ColumnSets.h"
#include "views/Panels.h"
#include "views/ReportDragDrop.h"

#include "controls/FormLayout.h"
#include "foundation/ConfigureMgr.h"
#include "foundation/UserMessages.h"
#include "marketdata/Blocks.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "options/OptionsDataCenter.h"
#include "pages/FrameServices.h"
#include "pages/MultiViewMain.h"
#include "pages/ViewFactory.h"
#include "platform/File.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "foundation/UserFolder.h"

#include <algorithm>
#include <cstring>

// One flag shared by all TReport objects, set and cleared by the mouse handlers of the vertical
// scroll bar.
uint8_t HoldResubscribe = 0;

bool IsOptionRow(const ReportRow& row);

STKPTR ReportRow::Stk() const
{
    STKPTR p;
    p.market = static_cast<uint8_t>(market);
    p.group = group;
    p.index = index;
    return p;
}

// Starts from a value-initialised row, so the change flags and flash stamp of an instrument that
// stood there before do not carry over.
ReportRow ReportRow::From(const BLKSTKPTR& member)
{
    ReportRow r{};
    r.market = member.market;
    r.group = member.group;
    r.index = member.index;
    r.order = member.order;
    return r;
}

// Both view kinds are served by the same class; the lambda ignores its last argument.
void RegisterQuoteTableViews()
{
    auto make = [](TMultiViewMain* page, VIEW_ATTR_15* attr, MVCDATA_16* data, ViewHistory* history, PaneNode* node,
                   int) -> TChildView* { return new TReport(page, attr, data, history, node); };
    SetViewFactory(VIEW_REPORT, make);
    SetViewFactory(VIEW_EXCHANGE, make);
}

TReport::TReport(TMultiViewMain* page, VIEW_ATTR_15* attr, MVCDATA_16* data, ViewHistory* history, PaneNode* node)
    : TChildView(page, attr, data, history, node)
{
    if (!attr)
        MakeDefaultViewAttr(VIEW_REPORT, &Attr);
    Attr.LoadProperty();
    // Tabs and columns handed over in Data take precedence over what LoadProperty brought, each
    // only when its count is above 0.
    if (Data && Data->BlockCount > 0) {
        Attr.BlockCount = std::min(Data->BlockCount, kMaxReportTabs);
        std::memcpy(Attr.Blocks, Data->Blocks, sizeof Attr.Blocks);
        Attr.CurrentBlock = Data->CurrentBlock;
        // A current block that is not among the tabs would leave none to select; the first tab's
        // block takes its place.
        if (std::find(Attr.Blocks, Attr.Blocks + Attr.BlockCount, Attr.CurrentBlock) == Attr.Blocks + Attr.BlockCount)
            Attr.CurrentBlock = Attr.Blocks[0];
    }
    if (Data && Data->ColumnCount > 0) {
        Attr.ColumnCount = std::min(Data->ColumnCount, kMaxSetColumns);
        std::memcpy(Attr.Columns, Data->Columns, sizeof Attr.Columns);
        Attr.SortColumn = Data->SortColumn;
        Attr.FixedColumns = Data->FixedColumns;
    }
    PlaceInstrumentTab();
    LoadTableDefs(Data);
    // Rows keeps this full length for good, and RowCount says how many entries are in use.
    // RemoveRow therefore adds an empty row for each one it erases.
    Rows.assign(kMaxReportRows, ReportRow{});
    SortValues.assign(kMaxReportRows, 0.0);
    GridLines = Frame()->ReportGridding() ? 1 : 0;
    InvertDisplay = static_cast<uint32_t>(ConfigureMgr::Instance()->GetInt(4, "Parameter", "InvertDisplay", 0));
    BuildControls();
    BuildMenu();
    WireEvents();
    // The sort column is kept across ApplySettings and put back only if the column set in force
    // afterwards still contains it.
    const int sort = Attr.SortColumn;
    ApplySettings();
    if (sort != 0 && std::find(Attr.Columns, Attr.Columns + Attr.ColumnCount, sort) != Attr.Columns + Attr.ColumnCount)
        Attr.SortColumn = sort;
    UpdateMenuHotkeys();
}

TReport::~TReport()
{
    // A draw still asked for must not run against a view that is being torn down, so it is
    // cancelled before anything else goes.
    frameDraw_.Cancel();
    ReleaseDropTarget(this);
    for (HFONT f : {NameFont, NumberFont, TitleFont, BigNumberFont})
        if (f)
            DeleteObject(f);
}

// The tab that holds the attributes' instrument becomes current; with none,
// a tab for the instrument's block is added (the 64th replaced when full).
void TReport::PlaceInstrumentTab()
{
    const STKPTR p = Attr.Instrument;
    if (!p.IsValid())
        return;
    // A tab id without a block yields null, which BlockHolds answers with false, so such tabs are
    // passed over.
    auto holds = [&](int id) { return BlockHolds(TBlockGroup::GetBlock(id), p); };
    if (holds(Attr.CurrentBlock))
        return;
    for (int i = 0; i < Attr.BlockCount; ++i)
        if (Attr.Blocks[i] != Attr.CurrentBlock && holds(Attr.Blocks[i])) {
            Attr.CurrentBlock = Attr.Blocks[i];
            return;
        }
    const int id = TBlockGroup::FindBlockOfInstrument(p);
    if (!TBlockGroup::GetBlock(id))
        return;
    // With 5 tabs the new one takes slot 5 and the count becomes 6; with 64, min gives slot 63 and
    // the count stays 64.
    const int at = std::min(Attr.BlockCount, kMaxReportTabs - 1);
    Attr.Blocks[at] = static_cast<uint16_t>(id);
    Attr.BlockCount = at + 1;
    Attr.CurrentBlock = id;
}

void TReport::BuildControls()
{
    // The grid first: the panels at its edges lie above it.
    DrawGrid1 = new TMsgDrawGrid(this);
    DrawGrid1->SetParent(this);
    DrawGrid1->SetAlign(alClient);
    // The grid's own scroll bars are off; ScrollBar1 and ScrollBar2 stand in and are kept in step
    // by the two Update...ScrollBar methods.
    DrawGrid1->ScrollBars = ssNone;
    DrawGrid1->DefaultDrawing = false;
    DrawGrid1->CellsFillThemselves = true;  // every cell, titles too, fills its own background
    DrawGrid1->SetDefaultColWidth(80);
    DrawGrid1->SetDefaultRowHeight(20);
    DrawGrid1->Font()->SetName(u8"黑体"_gbk);
    DrawGrid1->Font()->SetHeight(-15);
    DrawGrid1->Options = goFixedVertLine | goFixedHorzLine | goColSizing | goColMoving | goThumbTracking;
    DrawGrid1->SetFixedRows(1);
    // One title row and one empty row: a VCL grid needs more rows than fixed ones, which is also
    // why TabsChange never sets fewer than 2.
    DrawGrid1->SetRowCount(2);
    ToolPanel = MakePanel(this, alBottom, 22);
    Panel1 = MakePanel(ToolPanel, alRight, 60);
    ScrollBar1 = new TScrollBar(Panel1);
    ScrollBar1->SetParent(Panel1);
    ScrollBar1->SetAlign(alClient);
    Tabs = new TKestTabSet(ToolPanel);
    Tabs->SetParent(ToolPanel);
    Tabs->SetAlign(alClient);
    Tabs->Font()->SetName(u8"宋体"_gbk);
    Tabs->Font()->SetHeight(-12);
    Panel2 = MakePanel(this, alRight, 17);
    Panel3 = MakePanel(Panel2, alTop, 15);
    ScrollBar2 = new TScrollBar(Panel2);
    ScrollBar2->SetParent(Panel2);
    ScrollBar2->SetKind(sbVertical);
    ScrollBar2->SetAlign(alClient);
    Timer1 = new TTimer(this);
    Timer1->SetInterval(100);
}

// Reaches into the controls directly, so BuildControls has to run before it.
void TReport::WireEvents()
{
    DrawGrid1->OnDrawCell = [this](TObject* s, int c, int r, RECT rect, TGridDrawState st) {
        DrawGrid1DrawCell(s, c, r, rect, st);
    };
    DrawGrid1->OnKeyDown2 = [this](TObject* s, DWORD k, bool* h) { DrawGrid1KeyDown2(s, k, h); };
    DrawGrid1->OnKeyUp2 = [this](TObject* s, DWORD k, bool* h) { DrawGrid1KeyUp2(s, k, h); };
    DrawGrid1->OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { DrawGrid1KeyDown(s, k, sh); };
    DrawGrid1->OnLButtonDown = [this](TObject* s, int x, int y, bool* h) { DrawGrid1LButtonDown(s, x, y, h); };
    DrawGrid1->OnLButtonUp = [this](TObject* s, int x, int y, bool* h) { DrawGrid1LButtonUp(s, x, y, h); };
    DrawGrid1->OnRButtonDown = [this](TObject* s, int x, int y, bool* h) { DrawGrid1RButtonDown(s, x, y, h); };
    DrawGrid1->OnRButtonUp = [](TObject*, int, int, bool* h) { *h = false; };
    DrawGrid1->OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { DrawGrid1MouseMove(s, sh, x, y); };
    DrawGrid1->OnDblClick = [this](TObject* s) { DrawGrid1DblClick(s); };
    DrawGrid1->OnColumnMoved = [this](TObject* s, int f, int t) { DrawGrid1ColumnMoved(s, f, t); };
    DrawGrid1->OnTopLeftChanged = [this](TObject* s) { DrawGrid1TopLeftChanged(s); };
    DrawGrid1->OnColWidthsChanged = [this](TObject*) { DropCellCache(); };
    DrawGrid1->SetPopupMenu(PopupMenu1);
    Tabs->SetPopupMenu(PopupMenu1);
    ScrollBar1->SetPopupMenu(PopupMenu1);
    ScrollBar2->SetPopupMenu(PopupMenu1);
    Tabs->OnDrawBackGround = [this](TObject* s, HDC dc, RECT* r) { TabsDrawBackGround(s, dc, r); };
    Tabs->OnDrawItem = [this](TObject* s, HDC dc, RECT* r, const AnsiString& c, bool sel, bool hot) {
        TabsDrawItem(s, dc, r, c, sel, hot);
    };
    Tabs->OnLButtonDown = [this](TObject* s, int i, int d) { TabsLButtonDown(s, i, d); };
    Tabs->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { ActivatePane(); };
    ScrollBar1->OnScroll = [this](TObject* s, TScrollCode c, int& p) { ScrollBar1Scroll(s, c, p); };
    ScrollBar2->OnScroll = [this](TObject* s, TScrollCode c, int& p) { ScrollBar2Scroll(s, c, p); };
    // While the left button is down anywhere on the bar, scrolls do not
    // re-subscribe; letting it go asks once.
    ScrollBar2->OnMouseDown = [](TObject*, TMouseButton b, TShiftState, int, int) {
        if (b == mbLeft)
            HoldResubscribe = 1;
    };
    ScrollBar2->OnMouseUp = [this](TObject*, TMouseButton b, TShiftState, int, int) {
        if (b != mbLeft)
            return;
        HoldResubscribe = 0;
        PostResubscribe();
    };
    OnResize = [this](TObject* s) { FormResize(s); };
    Timer1->OnTimer = [this](TObject* s) { Timer1Timer(s); };
}

void TReport::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case WM_USER_REPLY_FILE:
        LoadSortReply(static_cast<unsigned>(m.WParam & 0xFFFF), static_cast<int>(m.LParam));
        m.Result = 0;
        return;
    // The serial goes up before the new sort is requested; replies to earlier requests then no
    // longer match in LoadSortReply.
    case WM_REPORT_SORT_DESCENDING:
        SortResetPending = 1;
        SortDescending = 1;
        Attr.SortColumn = static_cast<int32_t>(m.WParam);
        ++RequestSerial;
        SortByColumn(true);
        m.Result = 0;
        return;
    case WM_VIEW_INSTRUMENT_DROPPED: {
        ActivatePane();
        // LParam packs two signed 16-bit values. The casts to int16_t keep the sign, so 0xFFFF
        // arrives as -1 and not as 65535.
        const auto lp = static_cast<uintptr_t>(m.LParam);
        m.Result = InsertDroppedInstrument(static_cast<unsigned>(m.WParam), static_cast<int16_t>(lp & 0xFFFF),
                                           static_cast<int16_t>((lp >> 16) & 0xFFFF));
        return;
    }
    default: break;
    }
    TChildView::WndProc(m);
}

// Takes the reply in "<n>.tmp" of the temporary folder only when its serial is still the newest.
// The file is deleted either way, so outdated replies do not pile up.
void TReport::LoadSortReply(unsigned n, int serial)
{
    const std::string path = GetTempFolder() + std::to_string(n) + ".tmp";
    if (serial == RequestSerial && FileAccess(path, 0))
        LoadSortDataFile(this, path);
    DeleteFile(path);
}

// The meaning of a and b depends on kind: for NOTIFY_SHOW a is the block id, for NOTIFY_QUOTE b
// holds the change flags. The result is 1 for unknown kinds too.
int TReport::Notify(int kind, STKPTR instrument, int a, intptr_t b)
{
    switch (kind) {
    case NOTIFY_QUOTE: NotifyQuote(instrument, static_cast<uint32_t>(b)); break;
    case NOTIFY_SHOW:
        if (!AddBlockTab(static_cast<uint16_t>(a), false)) {
            // A block that does not exist gets no tab and no word about tabs.
            if (TabCount >= kMaxReportTabs)
                ShowTooManyTabs(Handle());
            break;
        }
        // b is a column id; the pages hand other views a record pointer here.
        if (b >= 0 && b < 256)
            Attr.SortColumn = static_cast<int32_t>(b);
        ++RequestSerial;
        SortByColumn(true);
        if (b == 0 || b == 1 || b == 9)
            DrawGrid1->Invalidate();
        break;
    case NOTIFY_TIMER: NotifyTimer(a); break;
    case NOTIFY_BLOCK_CHANGED: NotifyBlockChanged(a); break;
    case NOTIFY_ZOOM: NotifyZoom(a); break;
    default: break;
    }
    return 1;
}

namespace {

// Market in the high half, index in the low: market 1, index 5 gives 0x10005. The group is left
// out, and index has to fit in 16 bits to keep keys distinct.
uint32_t InstrumentKey(unsigned market, unsigned index) { return (market << 16) | index; }

} // namespace

// Builds the lookup from instrument to row, and from underlying to its option rows. It returns at
// once unless the index is stale, the row count differs or another options centre is passed, so
// calling it for every quote is cheap.
void TReport::IndexQuoteRows(OptionsDataCenter* options)
{
    QuoteRowIndex& x = quoteRows_;
    const size_t count = static_cast<size_t>(std::max(RowCount, 0));
    if (!x.stale && x.options == options && x.rows == count)
        return;
    x.stale = false;
    x.rows = count;
    x.options = options;
    x.firstRow.clear();
    x.optionRows.clear();
    x.keys.resize(count);
    for (size_t r = 0; r < count; ++r) {
        const ReportRow& row = Rows[r];
        x.keys[r] = InstrumentKey(row.market, row.index);
        // try_emplace leaves an existing entry alone, so an instrument listed twice is found at
        // its first row.
        x.firstRow.try_emplace(x.keys[r], int(r));
        if (options && IsOptionRow(row))
            if (const NameTableEntry* u = options->GetUnderlying(row.Stk()))
                x.optionRows[InstrumentKey(u->market, u->index)].push_back(int(r));
    }
}

// The instrument's first row, or RowCount.
int TReport::QuoteRow(STKPTR instrument, OptionsDataCenter* options)
{
    const uint32_t key = InstrumentKey(instrument.market, instrument.index);
    IndexQuoteRows(options);
    auto first = quoteRows_.firstRow.find(key);
    // Rows changed without a word: a row found no longer holds the
    // instrument, or an instrument not found may have come in.
    const bool moved = first != quoteRows_.firstRow.end()
                           ? !Rows[static_cast<size_t>(first->second)].Matches(instrument)
                           : !IndexedRowsStillShown();
    if (moved) {
        // RowsChanged has to leave the index stale, or the second IndexQuoteRows would return
        // early with the old rows. One rebuild is enough, as it reads Rows as they are now.
        RowsChanged();
        IndexQuoteRows(options);
        first = quoteRows_.firstRow.find(key);
    }
    return first == quoteRows_.firstRow.end() ? RowCount : first->second;
}

// Compares the keys taken at indexing with the rows as they stand. QuoteRow calls it right after
// IndexQuoteRows, so there are as many keys as rows in use. It runs for each quote on an
// instrument that is not in the table.
bool TReport::IndexedRowsStillShown() const
{
    const std::vector<uint32_t>& keys = quoteRows_.keys;
    for (size_t r = 0; r < keys.size(); ++r)
        if (keys[r] != InstrumentKey(Rows[r].market, Rows[r].index))
            return false;
    return true;
}

void TReport::NotifyQuote(STKPTR instrument, uint32_t flags)
{
    OptionsDataCenter* options = GetOptionsDataCenter();
    const bool lastChanged = (flags & 1) != 0;
    // Has to come before the optionRows lookup: QuoteRow may rebuild the index, which clears the
    // map that the pointer below leads into.
    const int matched = QuoteRow(instrument, options);
    const uint32_t key = InstrumentKey(instrument.market, instrument.index);
    // Option rows on this underlying move with its price too.
    const std::vector<int>* optionRows = nullptr;
    if (lastChanged && options) {
        const auto it = quoteRows_.optionRows.find(key);
        if (it != quoteRows_.optionRows.end())
            optionRows = &it->second;
    }
    // Rows are marked from top to bottom: options at rows 2 and 9 with the underlying at 4 give 2,
    // 4, 9. When the underlying is not in the table, matched is RowCount, so this loop takes all
    // its option rows and the method ends after it.
    if (optionRows)
        for (int r : *optionRows)
            if (r < matched)
                MarkRow(r);
    if (matched >= RowCount)
        return;
    ReportRow& row = Rows[static_cast<size_t>(matched)];
    // With flags 0 the row is only redrawn. Otherwise the new flags replace the old ones, and the
    // stamp and tick count start the flash anew.
    if (flags) {
        row.ChangeFlags = flags;
        row.FlashStamp = FlashClock;
        FlashTicksLeft = kFlashTicks;
        Timer1->Wake();
    }
    MarkRow(matched);
    if (optionRows)
        for (int r : *optionRows)
            if (r > matched)
                MarkRow(r);
}

void TReport::MarkRow(int r)
{
    // A row out of sight paints when it scrolls in.
    const int gridRow = r + DrawGrid1->FixedRows();
    // The bound lies one row past the VisibleRows count, so a row partly shown at the bottom edge
    // is marked as well.
    if (gridRow >= DrawGrid1->RowCount() || gridRow < DrawGrid1->TopRow() ||
        gridRow > DrawGrid1->TopRow() + VisibleRows())
        return;
    // Several quotes for one row before the next draw lead to a single redraw.
    if (std::find(markedRows_.begin(), markedRows_.end(), r) == markedRows_.end())
        markedRows_.push_back(r);
    frameDraw_.Ask();
}

// Empties the list before drawing, so marks made meanwhile wait for the next round. Rows may have
// been removed since they were marked, hence the test against RowCount.
void TReport::DrawMarkedRows()
{
    std::vector<int> rows;
    rows.swap(markedRows_);
    for (const int r : rows)
        if (r < RowCount)
            RedrawRow(r, true);
}

bool IsOptionRow(const ReportRow& row)
{
    const TMarketData* m = GetMarket(static_cast<uint8_t>(row.market));
    return m && m->IsOptionGroup(row.group);
}

// Case 0 turns the page, case 1 renews the sort, case 2 requests the speed column.
void TReport::NotifyTimer(int a)
{
    switch (a) {
    case 0:
        // Paging goes through posted Page Down messages, so the grid handles it like a real key
        // press. From the last row it starts again at the top.
        if (DrawGrid1->Row() < DrawGrid1->RowCount() - 1) {
            PostMessage(DrawGrid1->Handle(), WM_KEYDOWN, VK_NEXT, 0);
            PostMessage(DrawGrid1->Handle(), WM_KEYUP, VK_NEXT, 0);
        } else {
            SelectGridRow(1);
            DrawGrid1->SetTopRow(1);
            DrawGrid1->Invalidate();
            PostResubscribe();
        }
        break;
    case 1:
        // Sorts by column 0, 1 or 9 are not renewed, nor is any while RequestLink says no or
        // another pane is zoomed over this one.
        if (Attr.SortColumn != 0 && Attr.SortColumn != 1 && Attr.SortColumn != 9 && Frame()->RequestLink() &&
            !OtherPaneZoomed()) {
            ++RequestSerial;
            SortByColumn(true);
        }
        break;
    case 2: RequestSpeedColumn(); break;
    default: break;
    }
}

// A tab follows its block by name: block ids move when the blocks are
// reloaded, and a tab whose name no longer names a block falls back to block 0.
void TReport::NotifyBlockChanged(int changed)
{
    // The position of the tab that showed the changed block, not its id: the ids are rewritten in
    // the loop below.
    int remembered = -1;
    for (int i = 0; i < TabCount && i < Tabs->Tabs()->Count(); ++i) {
        if (TabBlockIds[i] == changed)
            remembered = i;
        std::string caption = Tabs->Tabs()->Strings(i);
        // The leading "^" belongs to the caption, not to the block's name, and would defeat the
        // lookup by name.
        if (!caption.empty() && caption[0] == '^')
            caption.erase(0, 1);
        const BlockRecord* b = TBlockGroup::GetBlock(TabBlockIds[i]);
        // Id and name still agree, so this tab stays as it is.
        if (b && b->inUse && CaptionNames(caption, *b))
            continue;
        // A caption may have lost a trailing "市场" (the tab caption rule).
        const BlockRecord* named = TBlockGroup::FindBlockByName(caption.c_str());
        if (!named)
            named = TBlockGroup::FindBlockByName((caption + u8"市场"_gbk).c_str());
        if (!named) {
            named = TBlockGroup::GetBlock(0);
            if (remembered >= 0)
                remembered = 0;
        }
        if (!named)
            continue;
        // The tab's block id is held in three places, which have to change together; Data exists
        // only when the view was given one.
        TabBlockIds[i] = named->id;
        Attr.Blocks[i] = named->id;
        if (Data)
            Data->Blocks[i] = named->id;
        Tabs->Tabs()->SetStrings(i, named->name);
    }
    if (remembered >= 0 && remembered == Tabs->TabIndex()) {
        bool allow = true;
        TabsChange(Tabs, remembered, allow);
    }
}

void TReport::NotifyZoom(int a)
{
    const int before = Attr.TableZoom;
    // Moves one step whatever the size of a and stays within 1 to 10. At 10 a further step up
    // changes nothing, and the return below spares the new fonts and layout.
    Attr.TableZoom = std::clamp(Attr.TableZoom + (a > 0 ? 1 : a < 0 ? -1 : 0), 1, 10);
    if (Attr.TableZoom == before)
        return;
    MakeFonts();
    ApplyColumnSet();
    // The selected row is taller than the rest, so its height has to be worked out again from the
    // new default height.
    const int row = DrawGrid1->Row();
    if (row > 0 && row < DrawGrid1->RowCount())
        DrawGrid1->SetRowHeights(row, static_cast<int>(DrawGrid1->DefaultRowHeight() * SelectedRowFactor));
    UpdateVertScrollBar();
    UpdateHorzScrollBar();
    DrawGrid1->Invalidate();
}

// Makes newTab the shown block and reloads the table. A null Sender marks a change not made by the
// user: it opens no sub-block menu, leaves the order entry alone and passes false to SortByColumn.
// allowChange is cleared when the block is missing or has no members, or when the menu yields no
// usable block; nothing has been altered by then.
void TReport::TabsChange(TObject* Sender, int newTab, bool& allowChange)
{
    if (newTab < 0 || newTab >= TabCount)
        return;
    BlockRecord* block = TBlockGroup::GetBlock(TabBlockIds[newTab]);
    if (!block || !block->members) {
        allowChange = false;
        return;
    }
    const BlockCategory* category =
        block->category >= 0 && block->category < BlockCategoryCount ? &BlockCategoryTable[block->category] : nullptr;
    const bool typed = category && category->type == BLOCKCAT_SYSTEM;
    // A tab of a system category opens a menu of its blocks. While no tab is selected yet, only a
    // BLOCK_SHARED tab does so.
    if (Sender && typed && (Tabs->TabIndex() != -1 || block->kind == BLOCK_SHARED)) {
        const int chosen = ChooseSubBlock(*category, newTab);
        BlockRecord* sub = chosen >= 0 ? TBlockGroup::GetBlock(chosen) : nullptr;
        if (!sub || !sub->members) {
            allowChange = false;
            return;
        }
        // The chosen block takes over the tab, so the tab's id, the saved attributes, the shown
        // block and the caption all move to it.
        TabBlockIds[newTab] = sub->id;
        Attr.Blocks[newTab] = sub->id;
        Attr.CurrentBlock = sub->id;
        ShownBlock = sub;
        Tabs->Tabs()->SetStrings(newTab, "^" + std::string(sub->name));
    } else {
        Attr.CurrentBlock = TabBlockIds[newTab];
        ShownBlock = block;
    }
    PendingTabColor = 0;
    // Replies still on their way belong to the previous block; the new serial makes LoadSortReply
    // drop them.
    ++RequestSerial;
    ShownTabIndex = newTab;
    SetTabIndexQuiet(newTab);
    ApplyColumnSet();
    LoadRowsFromBlock();
    // Comes before the row count and the selection, since both are worked out from the rows that
    // remain.
    RemoveHiddenRows();
    // FindRow gives -1 when the instrument is not in this block; the first row is selected then.
    const int j = std::max(FindRow(Attr.Instrument), 0);
    DrawGrid1->SetRowCount(std::max(RowCount + 1, 2));
    DrawGrid1->SetCol(std::min(DrawGrid1->FixedCols(), DrawGrid1->ColCount() - 1));
    SelectGridRow(1 + j);
    const int v = VisibleRows();
    int top = 1;
    if (RowCount > v) {
        // Sets the selection about a third down the page without scrolling past the end. With 100
        // rows, 30 visible and j = 50, top is 51 - 10 = 41; with j = 95 it would be 86 and is held
        // at 71.
        top = std::max(1 + j - v / 3, 1);
        top = std::min(top, 1 + RowCount - v);
    }
    DrawGrid1->SetTopRow(top);
    // The keyboard moves only into the active pane's grid.
    if (IsActivePane())
        SetActiveControl(DrawGrid1);
    else
        SetActiveControlField(DrawGrid1);
    // An empty table leaves the former instrument in place, so the next block can still select it.
    if (RowCount > 0)
        Attr.Instrument = RowInstrument(DrawGrid1->Row() - 1);
    if (IsActivePane() && Sender)
        SendInvalidToOrderEntry();
    UpdateHorzScrollBar();
    UpdateVertScrollBar();
    if (Initialized) {
        SortByColumn(Sender != nullptr);
        PostResubscribe();
    }
    DropCellCache();
    DrawGrid1->Invalidate();
    Tabs->Invalidate();
}

int TReport::ChooseSubBlock(const BlockCategory& category, int tab)
{
    HMENU menu = CreatePopupMenu();
    int n = 0;
    for (int i = 0; i < category.blockCount; ++i) {
        const BlockRecord* b = TBlockGroup::GetBlock(category.blockIds[i]);
        if (!b || b->kind != BLOCK_SYSTEM)
            continue;
        UINT flags = MF_STRING;
        if (b->id == Attr.CurrentBlock)
            flags |= MF_CHECKED;
        // Starts a new menu column after every 16 entries, so a long category does not run off the
        // screen.
        if (n > 0 && n % 16 == 0)
            flags |= MF_MENUBARBREAK;
        // Command 0 means nothing chosen: ids are shifted by one.
        AppendMenu(menu, flags, static_cast<UINT_PTR>(b->id) + 1, b->name);
        ++n;
    }
    RECT r{};
    Tabs->GetItemRect(tab, &r);
    const POINT at = Tabs->ClientToScreen(POINT{r.left, r.top});
    // TPM_RETURNCMD hands the choice back directly. A cancelled or empty menu gives 0, so the
    // method returns -1, which the caller tells apart from block 0.
    const int cmd = n ? TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN, at.x, at.y, 0, Handle(), nullptr) : 0;
    DestroyMenu(menu);
    return cmd - 1;
}

void TReport::LoadRowsFromBlock()
{
    RowCount = 0;
    if (!ShownBlock || !ShownBlock->members)
        return;
    // Members beyond kMaxReportRows are not shown, as Rows has no place for them.
    RowCount = std::min<int>(ShownBlock->memberCount, kMaxReportRows);
    for (int i = 0; i < RowCount; ++i)
        Rows[static_cast<size_t>(i)] = ReportRow::From(ShownBlock->members[i]);
    RowsChanged();
}

// Accepts the block's full name or its shortened tab caption. The caller has already taken the "^"
// off, so it is taken off here too.
bool TReport::CaptionNames(const std::string& caption, const BlockRecord& block) const
{
    std::string own = TabCaption(block);
    if (!own.empty() && own[0] == '^')
        own.erase(0, 1);
    return caption == block.name || caption == own;
}

// The codes of the shown block listed in [Hide] of HideCode.ini.
std::string HiddenCodes(const BlockRecord& block)
{
    // The block's name is the key. The buffer limits the list to 4095 bytes; what lies beyond is
    // cut off.
    char buf[4096] = {};
    GetPrivateProfileString("Hide", block.name, "", buf, sizeof buf, (UserFolder + "HideCode.ini").c_str());
    buf[sizeof buf - 1] = 0;
    return buf;
}

// Finds code only as a whole entry between commas. In "1600000,600001" the code 600000 is met at
// position 1, but the character before it is "1", so the result is false. An empty code is
// refused, since find would meet it at once.
bool ListHoldsCode(const std::string& list, const char* code)
{
    const size_t len = std::strlen(code);
    if (len == 0)
        return false;
    for (size_t at = list.find(code); at != std::string::npos; at = list.find(code, at + 1)) {
        const bool starts = at == 0 || list[at - 1] == ',';
        const bool ends = at + len == list.size() || list[at + len] == ',';
        if (starts && ends)
            return true;
    }
    return false;
}

void TReport::RemoveHiddenRows()
{
    // Blocks of kind BLOCK_USER and above are shown in full; the hide list is not read for them.
    if (!ShownBlock || ShownBlock->kind >= BLOCK_USER)
        return;
    const std::string list = HiddenCodes(*ShownBlock);
    if (list.empty())
        return;
    // Runs from the end because RemoveRow moves the later rows up; going forward would skip the
    // row after each one removed.
    for (int r = RowCount - 1; r >= 0; --r) {
        const NameTableEntry* e = GetCodeRecord(RowInstrument(r));
        if (!e || !ListHoldsCode(list, e->code))
            continue;
        RemoveRow(r);
    }
}

void TReport::RemoveRow(int r)
{
    Rows.erase(Rows.begin() + r);
    Rows.push_back(ReportRow{});
    --RowCount;
    RowsChanged();
}

// ---- Shared helpers ----

int TReport::SelectedDataRow() const { return DrawGrid1->Row() - DrawGrid1->FixedRows(); }

int TReport::FindRow(STKPTR p) const
{
    for (int r = 0; r < RowCount; ++r)
        if (Rows[static_cast<size_t>(r)].Matches(p))
            return r;
    return -1;
}

// Keeps exactly the selected row tall: the old row goes back to the default height before the new
// one is enlarged. The order also holds when both are the same row, which then ends up tall.
void TReport::SelectGridRow(int gridRow)
{
    const int old = DrawGrid1->Row();
    gridRow = std::clamp(gridRow, 1, std::max(DrawGrid1->RowCount() - 1, 1));
    if (old > 0 && old < DrawGrid1->RowCount())
        DrawGrid1->SetRowHeights(old, DrawGrid1->DefaultRowHeight());
    DrawGrid1->SetRow(gridRow);
    DrawGrid1->SetRowHeights(gridRow, static_cast<int>(DrawGrid1->DefaultRowHeight() * SelectedRowFactor));
}

// Selects data row j and keeps the remembered top row when it still shows it.
void TReport::PlaceSelection(int j, int remembered)
{
    if (j < 0) {
        SelectGridRow(1);
        DrawGrid1->SetTopRow(1);
        return;
    }
    const int v = std::max(VisibleRows(), 1);
    // Top rows from lo to hi are accepted. With 100 rows, 30 visible and j = 50, lo is 21 and hi
    // is 41: a remembered 25 stays, while 45 becomes 41. A negative remembered stands for the
    // present top row.
    const int lo = std::max(j + 1 - v, 1);
    int hi = 1;
    if (RowCount > v)
        hi = std::clamp(j + 1 - v / 3, 1, std::max(RowCount + 1 - v, 1));
    if (remembered < 0)
        remembered = DrawGrid1->TopRow();
    DrawGrid1->SetTopRow(lo <= remembered && remembered <= hi ? remembered : hi);
    SelectGridRow(j + 1);
}

int TReport::VisibleRows() const
{
    const int h = DrawGrid1->DefaultRowHeight();
    if (h <= 0)
        return 1;
    // Every row, the title's too, takes the grid's line below it; counting
    // rows without it pages past a row that was never wholly shown.
    const int line = DrawGrid1->GridLineWidth;
    int title = 0;
    for (int r = 0; r < DrawGrid1->FixedRows(); ++r)
        title += DrawGrid1->RowHeights(r) + line;
    // The selected row's extra height comes off once. With a client height of 500, a title of 21
    // with its line, an extra of 10 and rows of 20 + 1, 469 / 21 gives 22 rows.
    const int extra = static_cast<int>(h * SelectedRowFactor) - h;
    return std::max((DrawGrid1->ClientHeight() - title - extra) / (h + line), 1);
}

// Posted, not sent: the frame subscribes after the present handler has finished, when rows and top
// row are settled.
void TReport::PostResubscribe()
{
    if (HWND frame = Frame()->FrameWindow())
        PostMessage(frame, WM_FRAME_RESUBSCRIBE, 0, 0);
}

void TReport::SendToOrderEntry(STKPTR p) { Frame()->SelectOrderInstrument(p, 1); }

void TReport::SendInvalidToOrderEntry() { Frame()->SelectOrderInstrument(NoInstrument(), 1); }

void ShowTooManyTabs(HWND owner)
{
    ShowBox(owner, u8"最多只能同时显示 64 个板块。要添加板块，请先移除一些不使用的板块。  "_gbk, u8"提示",
            MB_ICONINFORMATION);
}

STKPTR NoInstrument()
{
    STKPTR none;
    none.market = 255;
    none.group = 255;
    none.index = 0xFFFF;
    return none;
}

// Compares market and index but not the group, as InstrumentKey does. A missing block or one
// without members holds nothing.
bool BlockHolds(const BlockRecord* b, STKPTR p)
{
    if (!b || !b->members)
        return false;
    for (int i = 0; i < b->memberCount; ++i)
        if (b->members[i].market == p.market && b->members[i].index == p.index)
            return true;
    return false;
}

bool TReport::IsActivePane() const { return Page && Page->ActivePane == this; }

bool TReport::OtherPaneZoomed() const { return Page && Page->ZoomedPane && Page->ZoomedPane != this; }

// Drops a trailing "市场" and puts "^" before system blocks: "上海市场" becomes "^上海" as a system block
// and "上海" otherwise.
std::string TReport::TabCaption(const BlockRecord& block) const
{
    std::string text = "^" + std::string(block.name);
    const std::string market = u8"市场"_gbk;
    if (text.size() >= market.size() && text.compare(text.size() - market.size(), market.size(), market) == 0)
        text.resize(text.size() - market.size());
    return block.kind == BLOCK_SYSTEM ? text : text.substr(1);
}

void TReport::SetTabIndexQuiet(int index) { Tabs->SetTabIndex(index); }

// A tab change as the tab set makes it: the change handler may refuse it.
void TReport::SelectTab(int index)
{
    if (index < 0) {
        Tabs->SetTabIndex(-1);
        return;
    }
    // Nothing to do when the tab is both selected and loaded; comparing TabIndex alone would miss
    // a tab that is selected but whose rows were never loaded.
    if (index == Tabs->TabIndex() && index == ShownTabIndex && ShownBlock)
        return;
    bool allow = true;
    TabsChange(Tabs, index, allow);
    // A refused change leaves the shown tab selected.
    if (!allow && ShownTabIndex < TabCount)
        SetTabIndexQuiet(ShownTabIndex);
}

// ---- Scroll bars ----

void TReport::UpdateHorzScrollBar()
{
    TDrawGrid* g = DrawGrid1;
    const int fixed = g->FixedCols();
    int fixedWidth = 0;
    for (int c = 0; c < fixed && c < g->ColCount(); ++c)
        fixedWidth += g->ColWidths(c);
    auto visibleWidth = [&] {
        int w = 0;
        for (int c = g->LeftCol(); c < g->ColCount() && w + fixedWidth + g->ColWidths(c) <= g->ClientWidth(); ++c)
            w += g->ColWidths(c);
        return w;
    };
    // After columns shrink or the window widens, room may be left at the right; the view moves
    // back as long as one more column fits.
    while (g->LeftCol() > fixed &&
           visibleWidth() + fixedWidth + g->ColWidths(g->LeftCol() - 1) <= g->ClientWidth())
        g->SetLeftCol(g->LeftCol() - 1);
    int all = 0;
    for (int c = fixed; c < g->ColCount(); ++c)
        all += g->ColWidths(c);
    const int w = g->ClientWidth() - fixedWidth;
    const bool allVisible = g->LeftCol() <= fixed && all <= w;
    if (allVisible || w <= 0) {
        Panel1->Hide();
        return;
    }
    Panel1->Show();
    int s = 0;
    for (int c = g->ColCount() - 1; c >= fixed && s + g->ColWidths(c) <= w; --c)
        s += g->ColWidths(c);
    // The surplus added to the range makes the last scroll position fall on a column edge. With w
    // = 300 and five columns of 80, s is 240 and extra 60, so the maximum is 459 and the furthest
    // position 160, two whole columns. A last column wider than the view gives a negative extra
    // and ends at its left edge.
    const int extra = s > 0 ? w - s : w - g->ColWidths(g->ColCount() - 1);
    int left = 0;
    for (int c = fixed; c < g->LeftCol(); ++c)
        left += g->ColWidths(c);
    // VCL refuses a maximum below the current page size, so the page drops to 1 until the new
    // range is set.
    ScrollBar1->SetPageSize(1);
    ScrollBar1->SetParams(left, 0, all + extra - 1);
    ScrollBar1->SetPageSize(w);
}

void TReport::UpdateVertScrollBar()
{
    TDrawGrid* g = DrawGrid1;
    const int h = g->DefaultRowHeight();
    if (h <= 0)
        return;
    const int fixedHeight = g->FixedRows() * h;
    const int rows = g->RowCount() - g->FixedRows();
    const int extra = static_cast<int>(h * SelectedRowFactor) - h;
    const int area = g->ClientHeight() - fixedHeight;
    const int shown = std::max((area - extra) / h, 1);
    if (g->TopRow() > g->FixedRows()) {
        // Blank space below the last row, left by removed rows or a taller window, is filled by
        // moving the top row up: 65 free pixels at a height of 20 move it 3 rows.
        const int free = g->ClientHeight() - fixedHeight - (g->RowCount() - g->TopRow()) * h - extra;
        if (free >= h)
            g->SetTopRow(std::max(g->TopRow() - free / h, g->FixedRows()));
    }
    if (rows <= shown && g->TopRow() <= g->FixedRows()) {
        Panel2->Hide();
        return;
    }
    if (area <= 0) {
        Panel2->Hide();
        return;
    }
    Panel2->Show();
    const int H = rows * h + extra;
    // Positions are in pixels, and d is the part of the area that whole rows fill. With 100 rows
    // of 20, an extra of 10 and an area of 405, H is 2010, d 400 and the maximum 2014, so the
    // furthest position is 1610, which leaves 400 pixels to show.
    const int d = H > area ? (area / h) * h : H;
    ScrollBar2->SetPageSize(1);
    ScrollBar2->SetParams((g->TopRow() - g->FixedRows()) * h, 0, H + (d ? area - d : area - h) - 1);
    ScrollBar2->SetPageSize(area);
}

void TReport::FormResize(TObject*)
{
    DropCellCache();
    // Showing or hiding Panel2 changes the grid's width, which UpdateHorzScrollBar then measures.
    // Panel1 lies inside ToolPanel, so the horizontal bar takes no height from the grid in turn.
    UpdateVertScrollBar();
    UpdateHorzScrollBar();
}

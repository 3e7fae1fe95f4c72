// Column set, fonts, controls and placement of the option table.
#include "optionviews/OptionColumnSet.h"
#include "optionviews/ReportTStl.h"

#include "controls/XPComboBox.h"
#include "foundation/ConfigureMgr.h"
#include "foundation/DisplaySettings.h"
#include "foundation/UserMessages.h"
#include "pages/FrameServices.h"
#include "pages/MultiViewMain.h"
#include "pages/QuoteFunctions.h"
#include "platform/Text.h"
#include "views/ViewDialogs.h"
#include "views/ViewServices.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

// Colour numbers count from 1 while the table counts from 0, so Tint(34) reads ColorTable[33] and
// n must be at least 1.
COLORREF Tint(int n) { return ColorTable[n - 1]; }

// Size of a text in pixels. The length is in bytes, as the GBK text functions expect, and the old
// font is selected back so the DC no longer holds the measured one.
SIZE Extent(HDC dc, HFONT font, const std::string& text)
{
    HGDIOBJ old = SelectObject(dc, font);
    SIZE s{};
    GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &s);
    SelectObject(dc, old);
    return s;
}

// Style bits 1, 2, 4 and 8 stand for bold, italic, underline and strikeout. The caller owns the
// font; MakeFonts deletes it before making the next.
HFONT MakeFont(const FontEntry& f, int height, const char* face)
{
    return CreateFont(height, 0, 0, 0, (f.style & 1) ? 700 : 400, (f.style & 2) != 0, (f.style & 4) != 0,
                      (f.style & 8) != 0, DEFAULT_CHARSET, 0, 0, 0, 0x20, face);
}

// A grid without scroll bars or drawing of its own: the view's two bars move the grids together,
// and DrawCell paints the cells. Fixed rows and columns stay at 0 until LayoutGrids knows the
// counts.
TMsgDrawGrid* MakeGrid(TWinControl* parent)
{
    auto* g = new TMsgDrawGrid(parent);
    g->SetParent(parent);
    g->ScrollBars = ssNone;
    g->DefaultDrawing = false;
    g->Options = goColSizing | goColMoving | goThumbTracking;
    g->SetFixedCols(0);
    g->SetFixedRows(0);
    return g;
}

} // namespace


// Creates the controls without handlers; WireEvents adds those and relies on every pointer set
// here. Both scroll bars start hidden, since LayoutGrids decides which are needed.
void TReportTStl::BuildControls()
{
    Panel2 = new TPanel(this);
    Panel2->SetParent(this);
    Panel2->BevelOuter = bvNone;
    StripBox = new TPaintBox(Panel2);
    StripBox->SetParent(Panel2);
    StripBox->SetAlign(alClient);
    XPComboBox2 = new TXPComboBox(Panel2);
    XPComboBox2->SetParent(Panel2);
    XPComboBox2->SetStyle(csDropDownList);
    XPComboBox2->SetBounds(4, 8, 150, 22);
    XPComboBox1 = new TXPComboBox(Panel2);
    XPComboBox1->SetParent(Panel2);
    XPComboBox1->SetStyle(csDropDownList);
    XPComboBox1->SetBounds(160, 8, 150, 22);
    DrawGrid1 = MakeGrid(this);
    DrawMidGrid1 = MakeGrid(this);
    // The single strike column can be neither sized nor moved, because its width is what the two
    // sides leave over.
    DrawMidGrid1->Options = goThumbTracking;
    DrawGrid2 = MakeGrid(this);
    ScrollBar1 = new TScrollBar(this);
    ScrollBar1->SetParent(this);
    ScrollBar1->SetVisible(false);
    Panel1 = new TPanel(this);
    Panel1->SetParent(this);
    Panel1->BevelOuter = bvNone;
    Panel1->SetVisible(false);
    // This bar fills Panel1, so showing or hiding the panel does the same for the bar;
    // ClampScrollPosition therefore asks the panel.
    ScrollBar2 = new TScrollBar(Panel1);
    ScrollBar2->SetParent(Panel1);
    ScrollBar2->SetKind(sbVertical);
    ScrollBar2->SetAlign(alClient);
    Timer1 = new TTimer(this);
    Timer1->SetInterval(100);
}

// Builds the context menu shared by the three grids. The captions of N6, A1 and N8 are only
// starting values that UpdateMenuHotkeys replaces.
void TReportTStl::BuildMenu()
{
    PopupMenu1 = new TPopupMenu(this);
    auto item = [this](TMenuItem* parent, const char8_t* caption) {
        auto* i = new TMenuItem(PopupMenu1);
        i->SetCaption(GbkLiteral(caption));
        parent->Add(i);
        return i;
    };
    auto post = [this, item](TMenuItem* parent, const char8_t* caption, UINT msg) {
        TMenuItem* i = item(parent, caption);
        i->OnClick = [this, msg](TObject*) {
            // Posted rather than called, so the click handler has finished before the page acts on
            // the request; the parameter tells the page which view asked.
            if (Page)
                PostMessage(Page->Handle(), msg, 0, reinterpret_cast<LPARAM>(this));
        };
        return i;
    };
    TMenuItem* root = PopupMenu1->Items();
    P1 = item(root, u8"变换画面(&P)");
    post(P1, u8"报价画面(&P)", WM_PANE_SHOW_REPORT);
    post(P1, u8"闪电图(&T)", WM_PANE_SHOW_TICK);
    post(P1, u8"分时图(&M)", WM_PANE_SHOW_TREND);
    post(P1, u8"K线图(&K)", WM_PANE_SHOW_KLINE);
    item(P1, u8"-");
    N6 = post(P1, u8"新闻资讯      F9", WM_PANE_SHOW_NEWS);
    item(root, u8"-");
    // Has no click handler: PopupMenu1Popup fills it with one subitem for each user block.
    A1 = item(root, u8"加入自选      Ctrl+Z");
    N8 = item(root, u8"加入预警(&A)");
    N8->OnClick = [this](TObject* s) { N8Click(s); };
    for (const char8_t* hidden : {u8"删除(&D)", u8"隐藏(&H)", u8"取消隐藏(&W)"})
        item(root, hidden)->Visible = false;
    item(root, u8"-");
    N10 = item(root, u8"编辑栏目(&E)");
    N10->OnClick = [this](TObject*) { EditColumns(); };
    NSync = item(root, u8"联动(&S)");
    NSync->Visible = false;
    NSync->OnClick = [this](TObject*) { ToggleLinked(); };
    N11 = item(root, u8"打印(&P)");
    N11->OnClick = [this](TObject*) { Print(); };
    item(root, u8"-");
    item(root, u8"属性(&O)")->OnClick = [this](TObject*) {
        if (!Frame()->QuoteOptions(Handle(), Attr.Instrument))
            return;
        // Sent, not posted, so the frame has handled the new settings before this view is
        // invalidated.
        if (HWND frame = Frame()->FrameWindow())
            SendMessage(frame, WM_FRAME_SETTINGS_CHANGED, 0, 0);
        Invalidate();
    };
    PopupMenu1->OnPopup = [this](TObject* s) { PopupMenu1Popup(s); };
}

// Connects the controls to the view's methods. BuildControls and BuildMenu must have run, as the
// grids and PopupMenu1 are used directly.
void TReportTStl::WireEvents()
{
    // The side numbers are those SelectRow expects: 0 calls, 1 puts, 2 strikes.
    const std::pair<TMsgDrawGrid*, int> grids[] = {{DrawGrid1, 0}, {DrawGrid2, 1}, {DrawMidGrid1, 2}};
    for (const auto& entry : grids) {
        TMsgDrawGrid* g = entry.first;
        const int side = entry.second;
        g->OnDrawCell = [this, g](TObject*, int c, int r, RECT rect, TGridDrawState) { DrawCell(g, c, r, rect); };
        g->CellsFillThemselves = true; // every cell fills its background, an empty one in the grid's colour
        g->OnLButtonDown = [this, g](TObject*, int x, int y, bool* h) { GridMouseDown(g, x, y, h); };
        g->OnDblClick = [this, g, side](TObject*) { OnGridDblClick(g, side); };
        g->OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { GridKeyDown(s, k, sh); };
        // The wheel is turned into an arrow key, so it moves the current row through GridKeyDown
        // instead of just scrolling. One wheel event is one row, however large delta is.
        g->OnMouseWheel = [g](TObject*, TShiftState, int delta, POINT, bool& handled) {
            PostMessage(g->Handle(), WM_KEYDOWN, delta < 0 ? VK_DOWN : VK_UP, 0);
            handled = true;
        };
        g->SetPopupMenu(PopupMenu1);
    }
    // Column changes are followed in both outer grids, because calls and puts share one set of
    // widths and one order.
    for (TMsgDrawGrid* g : {DrawGrid1, DrawGrid2}) {
        g->OnColWidthsChanged = [this, g](TObject*) { ColWidthsChanged(g); };
        g->OnColumnMoved = [this](TObject*, int from, int to) { MoveColumn(from, to); };
    }
    XPComboBox2->OnChange = [this](TObject*) { ProductChanged(); };
    XPComboBox1->OnChange = [this](TObject*) { UnderlyingChanged(); };
    ScrollBar1->OnScroll = [this](TObject* s, TScrollCode c, int& p) { ScrollBar1Scroll(s, c, p); };
    ScrollBar2->OnScroll = [this](TObject* s, TScrollCode c, int& p) { ScrollBar2Scroll(s, c, p); };
    StripBox->OnPaint = [this](TObject*) { DrawTopStrip(StripBox->Canvas()->Handle()); };
    StripBox->OnDblClick = [this](TObject*) { OpenChart(UnderlyingEntry.Stk()); };
    OnResize = [this](TObject* s) { FormResize(s); };
    Timer1->OnTimer = [this](TObject* s) { Timer1Timer(s); };
}

// ---- Column set ----

void TReportTStl::EditColumns()
{
    LoadOptionTableDefs();
    if (!OptionColumnSet || !EditColumnSet(this, *OptionColumnSet, 0, 1))
        return;
    // The editor worked on the shared set, so the view reads its copy again before the grids are
    // laid out.
    SyncColumnSet(0);
    SortSide = SavedSortSide;
    SortColumn = SavedSortColumn;
    LayoutGrids();
    RefreshAll();
}

// Copies between the shared set and this view: direction 0 reads the set into the view, any other
// value writes the view back. Without a loaded set neither happens.
void TReportTStl::SyncColumnSet(int direction)
{
    if (!OptionColumnSet)
        return;
    ColumnSetTableType& t = *OptionColumnSet;
    if (direction == 0) {
        // The view's arrays hold kTStlMaxColumns entries, so the count is clamped before the
        // copies below use it.
        ColumnCount = std::clamp(t.counts[0], 0, kTStlMaxColumns);
        // At least one column must remain scrollable: with 3 columns, a stored value of 5 becomes
        // 2.
        FixedCols = std::clamp(t.fixed[0], 0, std::max(ColumnCount - 1, 0));
        const PackedSortState s = UnpackSortState(t.sort[0]);
        SavedSortColumn = s.column;
        SavedSortDescending = s.descending ? 1 : 0;
        SavedSortSide = s.side;
        LeftCol = std::max(s.leftCol, FixedCols);
        std::copy_n(t.ids[0], ColumnCount, ColumnIds);
        std::copy_n(t.widths[0], ColumnCount, ColumnWidths);
        // If the sort column is no longer in the set, the table falls back to sorting by strike.
        if (std::find(ColumnIds, ColumnIds + ColumnCount, SavedSortColumn) == ColumnIds + ColumnCount)
            SavedSortSide = 2;
        return;
    }
    t.counts[0] = ColumnCount;
    // The left column travels in the same packed value as the sort order, so SetLeftCol has to
    // write that value as well.
    t.sort[0] = PackSortState({SavedSortColumn, SavedSortDescending != 0, SavedSortSide, LeftCol});
    t.fixed[0] = FixedCols;
    std::copy_n(ColumnIds, ColumnCount, t.ids[0]);
    std::copy_n(ColumnWidths, ColumnCount, t.widths[0]);
}

// ---- Fonts and colours ----

void TReportTStl::MakeFonts()
{
    for (HFONT* f : {&TextFont, &NumberFont, &TitleFont, &BigNumberFont}) {
        if (*f)
            DeleteObject(*f);
        *f = nullptr;
    }
    // Each zoom step adds one to the size. A negative height asks Windows for a character height:
    // a stored 16 gives -16 at step 1 and -18 at step 3.
    const int step = std::clamp(Attr.TableZoom, 1, 10);
    const FontEntry& text = FontTable[11];
    const FontEntry& number = FontTable[12];
    const FontEntry& title = FontTable[16];
    const int zoom = ConfigureMgr::Instance()->GetInt(6, "UI", "BSZoom2", 0);
    TextFont = MakeFont(text, 1 - text.height - step, text.face);
    NumberFont = MakeFont(number, 1 - number.height - step, number.face);
    TitleFont = MakeFont(title, 1 - title.height - step, title.face);
    // System and Fixedsys are bitmap fonts that do not scale smoothly, so the big digits use
    // Arial, three units larger. A stored 16 with step 1 and zoom 4 gives -23 instead of -20.
    const bool replaced = strcasecmp(number.face, "System") == 0 || strcasecmp(number.face, "Fixedsys") == 0;
    BigNumberFont =
        MakeFont(number, 1 - 3 * (replaced ? 1 : 0) - number.height - step - zoom, replaced ? "Arial" : number.face);
    // Without the extra zoom the current row is as tall as the others.
    SelectedRowHeightFactor = 1.0;
    if (zoom > 0) {
        HDC dc = GetDC(nullptr);
        const std::string zi = u8"字"_gbk;
        const int base = std::max({Extent(dc, TextFont, zi).cy, Extent(dc, TitleFont, zi).cy,
                                   static_cast<int>(Extent(dc, NumberFont, "8").cy)});
        const int big = Extent(dc, BigNumberFont, "8").cy;
        ReleaseDC(nullptr, dc);
        // base + 6 is the normal row height from FitColumnWidths, so the factor gives the big
        // digits 8 pixels of air. With big 32 and base 16 it is 40 / 22, about 1.82; it never
        // drops below 1, so the current row is not shorter than the rest.
        SelectedRowHeightFactor = std::max(1.0, static_cast<double>(big + 8) / (base + 6));
    }
}

void TReportTStl::ApplySettings()
{
    // The fonts come first, because LayoutGrids measures with them.
    MakeFonts();
    for (TMsgDrawGrid* g : {DrawGrid1, DrawMidGrid1, DrawGrid2}) {
        g->FixedColor = Tint(34);
        g->SetColor(Tint(17));
    }
    Panel1->SetColor(Tint(17));
    Panel2->SetColor(Tint(17));
    TChildView::ApplySettings();
    LayoutGrids();
    RefreshAll();
}

// ---- Widths and placement ----

void TReportTStl::FitColumnWidths()
{
    // Marks the width changes below as the view's own, so ColWidthsChanged ignores them.
    DrawGrid1->SetTag(1);
    HDC dc = GetDC(nullptr);
    const std::string zi = u8"字"_gbk;
    const SIZE t = Extent(dc, TitleFont, zi), n = Extent(dc, NumberFont, "8"), c = Extent(dc, TextFont, zi),
               b = Extent(dc, BigNumberFont, "8");
    ReleaseDC(nullptr, dc);
    for (int i = 0; i < ColumnCount && i < DrawGrid1->ColCount(); ++i) {
        const int id = ColumnIds[i], w = std::max(ColumnWidths[i], 0);
        // These columns are measured with the big digits, so their values still fit when drawn in
        // BigNumberFont.
        const int unit = (id == 25 || id == 26 || id == 28 || id == 29) ? b.cx : n.cx;
        // Column 1 holds text counted in bytes, two to a full-width character: a width of 9
        // reserves 5 characters. The others reserve one digit for each unit.
        const int data = id == 1 ? (w + 1) / 2 * c.cx : unit * w;
        const std::string title = id == 2 ? u8"昨收/昨结"_gbk : id == 8 ? u8"额/仓"_gbk : std::string(QuoteColumnTitle(id));
        // The title is measured the same way with at least one character to spare: 4 bytes reserve
        // 3 characters, 5 bytes reserve 4.
        const int titleWidth = (static_cast<int>(title.size()) + 3) / 2 * t.cx;
        // The wider of data and title wins, plus 6 pixels. Eight digits of 9 pixels make 72
        // against a title of 54, so the column is 78 wide.
        const int width = std::max(data, titleWidth) + 6;
        DrawGrid1->SetColWidths(i, width);
        DrawGrid2->SetColWidths(i, width);
    }
    DefaultRowHeight = std::max({t.cy, c.cy, n.cy}) + 6;
    // The row numbers may have changed since the last layout, so the old one is dropped and all
    // heights are reset before the search. If the instrument is not in the table, the current row
    // stays -1.
    CurrentRow = -1;
    for (TMsgDrawGrid* g : {DrawGrid1, DrawMidGrid1, DrawGrid2}) {
        g->SetDefaultRowHeight(DefaultRowHeight);
        for (int r = 0; r < g->RowCount(); ++r)
            g->SetRowHeights(r, DefaultRowHeight);
    }
    for (int r = 1; r <= static_cast<int>(RowKeys.size()); ++r) {
        const TStlStk* row = RowAt(r);
        if ((row->call.present && row->call.Matches(Attr.Instrument)) ||
            (row->put.present && row->put.Matches(Attr.Instrument))) {
            for (TMsgDrawGrid* g : {DrawGrid1, DrawMidGrid1, DrawGrid2})
                g->SetRowHeights(r, static_cast<int>(DefaultRowHeight * SelectedRowHeightFactor));
            CurrentRow = r;
            break;
        }
    }
    DrawGrid1->SetTag(0);
}

// Places everything for the present rows, columns and client size: counts first, then widths and
// heights, then the choice of bars, and last the bounds and scroll ranges. Each step uses the
// results of the one before.
void TReportTStl::LayoutGrids()
{
    HDC dc = GetDC(nullptr);
    // Wide enough for the strike title with a sort arrow and 20 pixels of margin.
    MidGridWidth = Extent(dc, TitleFont, GbkLiteral(kStrikeTitle) + u8"↓"_gbk).cx + 20;
    ReleaseDC(nullptr, dc);
    const int comboTop = (TopStripHeight - XPComboBox1->Height()) / 2;
    XPComboBox1->SetTop(comboTop);
    XPComboBox2->SetTop(comboTop);
    XPComboBox2->SetHeight(XPComboBox1->Height());
    const int rows = static_cast<int>(RowKeys.size()) + 1;
    DrawMidGrid1->SetColCount(1);
    for (TMsgDrawGrid* g : {DrawGrid1, DrawMidGrid1, DrawGrid2}) {
        g->SetRowCount(rows);
        // A grid needs at least one row that is not fixed, so the title row is fixed only when
        // there are strikes below it.
        g->SetFixedRows(rows > 1 ? 1 : 0);
    }
    for (TMsgDrawGrid* g : {DrawGrid1, DrawGrid2}) {
        g->SetColCount(std::max(ColumnCount, 1));
        g->SetFixedCols(std::min(FixedCols, std::max(ColumnCount - 1, 0)));
    }
    FitColumnWidths();
    // The grid draws a line after every cell: without them the last column
    // would not fit and be left blank.
    const int line = DrawGrid1->GridLineWidth;
    int H = 0, W = 0, fixedW = 0;
    for (int r = 0; r < DrawGrid1->RowCount(); ++r)
        H += DrawGrid1->RowHeights(r) + line;
    for (int c = 0; c < DrawGrid1->ColCount(); ++c) {
        W += DrawGrid1->ColWidths(c) + line;
        if (c < DrawGrid1->FixedCols())
            fixedW += DrawGrid1->ColWidths(c) + line;
    }
    const int CW = ClientWidth(), CH = ClientHeight(), V = 17, B = 17;
    bool vBar = false, hBar = false;
    // Each bar takes room from the other direction, so the cases are tried from no bar to both.
    // With a client width of 1000, a middle of 100 and a bar of 17, a side may need less than 450
    // pixels without a vertical bar but less than 441 with one; at 445 and too many rows both bars
    // appear.
    if (W < (CW - MidGridWidth) / 2 && H < CH - TopStripHeight) {
    } else if (W < (CW - MidGridWidth - V) / 2) {
        vBar = true;
    } else if (H < CH - TopStripHeight - B) {
        hBar = true;
    } else {
        vBar = hBar = true;
    }
    // Without a horizontal bar the grids are only as wide as their columns; with one they share
    // the whole width left of the vertical bar.
    const int T = !hBar ? 2 * W + MidGridWidth : vBar ? CW - V : CW;
    const int G = std::max(CH - TopStripHeight - (hBar ? B : 0), 0);
    const int side = std::max((T - MidGridWidth) / 2, 0);
    // The middle grid takes the odd pixel, so both sides stay equal: 983 less 100 leaves 441 for
    // each side and 101 for the middle.
    const int mid = T - 2 * side;
    Panel2->SetBounds(0, 0, CW, TopStripHeight);
    DrawGrid1->SetBounds(0, TopStripHeight, side, G);
    DrawMidGrid1->SetBounds(side, TopStripHeight, mid, G);
    DrawMidGrid1->SetColWidths(0, mid);
    DrawGrid2->SetBounds(side + mid, TopStripHeight, side, G);
    ScrollBar1->SetVisible(hBar);
    if (hBar) {
        ScrollBar1->SetBounds(0, CH - B, vBar ? CW - V : CW, B);
        // Fixed columns do not scroll, so they count neither in the range nor in the page.
        const int range = W - fixedW, page = std::max(side - fixedW, 1);
        // A page at least as large as the range could not be set.
        ScrollBar1->SetParams(ScrollBar1->Position(), 0, page >= range ? 2 * page : range);
        ScrollBar1->SetPageSize(page);
        ScrollBar1->LargeChange = page;
        // The columns that do not fit share the rest of the range.
        int hidden = 0;
        for (int c = DrawGrid1->FixedCols(), used = 0; c < DrawGrid1->ColCount(); ++c) {
            used += DrawGrid1->ColWidths(c);
            hidden += used > page;
        }
        // One arrow click moves about one column: range 1200, page 500 and 7 hidden columns give a
        // step of 100.
        ScrollBar1->SmallChange =
            range - page > 0 && hidden > 0 ? (range - page) / hidden : std::max(DrawGrid1->DefaultColWidth(), 1);
    }
    Panel1->SetVisible(vBar);
    if (vBar) {
        Panel1->SetBounds(CW - V, TopStripHeight, V, G);
        const int fixedH = DrawGrid1->FixedRows() ? DrawGrid1->RowHeights(0) : 0;
        const int page = std::max(G - fixedH, 1);
        ScrollBar2->SetParams(ScrollBar2->Position(), 0, std::max(H - fixedH, page));
        ScrollBar2->SetPageSize(page);
        // A page moves half a row less than the visible height, so part of the old page stays in
        // sight.
        ScrollBar2->LargeChange = std::max(page - DefaultRowHeight / 2, 1);
        ScrollBar2->SmallChange = DefaultRowHeight;
    }
    // Needs the final grid sizes and the visibility of the bars, so it comes last.
    ClampScrollPosition();
}

// Pulls the scroll position back after a layout, when fewer rows or columns or a larger window
// would leave empty space. A direction without a bar returns to its start.
void TReportTStl::ClampScrollPosition()
{
    const int fixed = DrawGrid1->FixedCols();
    if (DrawGrid1->LeftCol() > fixed) {
        int c = FixedCols;
        if (ScrollBar1->Visible()) {
            // The rightmost columns fill the grid: no empty space at the right.
            int room = DrawGrid1->Width();
            for (int i = 0; i < fixed; ++i)
                room -= DrawGrid1->ColWidths(i);
            // Counts back from the last column while whole columns fit. With 10 columns of 100 and
            // room for 250, first ends at 8, so a left column of 9 is moved back to 8.
            int first = DrawGrid1->ColCount();
            while (first > fixed && room - DrawGrid1->ColWidths(first - 1) >= 0)
                room -= DrawGrid1->ColWidths(--first);
            c = std::max(std::min(DrawGrid1->LeftCol(), first), FixedCols);
        }
        SetLeftCol(c);
    }
    if (DrawGrid1->TopRow() > 1) {
        int r = 1;
        if (Panel1->Visible()) {
            int room = DrawGrid1->Height() - (DrawGrid1->FixedRows() ? DrawGrid1->RowHeights(0) : 0);
            int first = DrawGrid1->RowCount();
            // The same for the rows, using their real heights because the current row can be
            // taller.
            while (first > 1 && room - DrawGrid1->RowHeights(first - 1) >= 0)
                room -= DrawGrid1->RowHeights(--first);
            r = std::max(std::min(DrawGrid1->TopRow(), first), 1);
        }
        SetTopRow(r);
    }
}

// Scrolls calls and puts together, so both sides show the same columns, and stores the position in
// the shared set. Unchanged or invalid columns are ignored.
void TReportTStl::SetLeftCol(int c)
{
    if (c == DrawGrid1->LeftCol() || c >= DrawGrid1->ColCount() || c < 0)
        return;
    DrawGrid1->SetLeftCol(c);
    DrawGrid2->SetLeftCol(c);
    LeftCol = c;
    if (OptionColumnSet)
        OptionColumnSet->sort[0] =
            PackSortState({SavedSortColumn, SavedSortDescending != 0, SavedSortSide, LeftCol});
}

// Keeps the three grids on the same top row and moves the vertical bar to match. Row 0 is the
// title and cannot be the top row.
void TReportTStl::SetTopRow(int r)
{
    if (r <= 0 || r >= DrawGrid1->RowCount())
        return;
    for (TMsgDrawGrid* g : {DrawGrid1, DrawMidGrid1, DrawGrid2})
        g->SetTopRow(r);
    int y = 0;
    // The bar counts pixels, so its position is the height of the rows above: with rows of 20, top
    // row 4 gives 60. ScrollBar2Scroll does the reverse.
    for (int i = 1; i < r; ++i)
        y += DrawGrid1->RowHeights(i);
    ScrollBar2->SetPosition(y);
}

void TReportTStl::FormResize(TObject*)
{
    // A resize that arrives before the view is set up is ignored, since the layout needs its
    // controls, fonts and rows.
    if (!Initialised)
        return;
    LayoutGrids();
    RefreshAll();
}

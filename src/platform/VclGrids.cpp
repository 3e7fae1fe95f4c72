// Draw grids and string grids.
#include "platform/VclGrids.h"
#include "platform/VclExtCtrls.h"
#include "platform/qt/VclCore.h"

#include <algorithm>

// Starts as a 5 by 5 grid with one fixed row and one fixed column, so the current cell (1, 1) is
// the first scrollable one. The scroll peers exist from here on, but CreateWnd makes their bars.
TDrawGrid::TDrawGrid(TComponent* AOwner)
    : TCustomControl(AOwner), vscroll_(new TScrollPeer), hscroll_(new TScrollPeer)
{
    // The lengths of these two vectors are the column and row counts; ColCount() and RowCount()
    // read them, and no other field holds a count.
    colWidths_.assign(5, defaultColWidth_);
    rowHeights_.assign(5, defaultRowHeight_);
    SetBounds(0, 0, 320, 120);
    SetColor(clWindow);
    TabStop = true;
}

TDrawGrid::~TDrawGrid() = default;

void TDrawGrid::CreateWnd()
{
    // A bar's position counts from the first scrollable row or column, so the fixed count is added
    // here and subtracted again in UpdateScrollBars. With one fixed row, position 3 means top row
    // 4.
    MakeScrollBar(this, vscroll_.get(), true, [this](int v) { SetTopRow(fixedRows_ + v); });
    MakeScrollBar(this, hscroll_.get(), false, [this](int v) { SetLeftCol(fixedCols_ + v); });
    UpdateScrollBars();
}

void TDrawGrid::BoundsChanged()
{
    TCustomControl::BoundsChanged();
    UpdateScrollBars();
}

void TDrawGrid::SetColCount(int n)
{
    // At least one column always remains after the fixed ones: n = 0 with one fixed column gives 2
    // columns. Kept columns keep their widths, and new ones get the default.
    colWidths_.resize(static_cast<size_t>(std::max(n, fixedCols_ + 1)), defaultColWidth_);
    // ColCount() - 1 is never below fixedCols_ here, so pulling these two back cannot land them on
    // a fixed column.
    col_ = std::min(col_, ColCount() - 1);
    leftCol_ = std::min(leftCol_, ColCount() - 1);
    UpdateScrollBars();
    Invalidate();
}

void TDrawGrid::SetRowCount(int n)
{
    // The same floor as for columns: one scrollable row is always left, which FocusCell and
    // SetTopRow rely on for a valid clamp range.
    rowHeights_.resize(static_cast<size_t>(std::max(n, fixedRows_ + 1)), defaultRowHeight_);
    row_ = std::min(row_, RowCount() - 1);
    topRow_ = std::min(topRow_, RowCount() - 1);
    UpdateScrollBars();
    Invalidate();
}

void TDrawGrid::SetFixedCols(int n)
{
    // The last column cannot become fixed: asking for 7 in a grid of 5 columns gives 4.
    fixedCols_ = std::clamp(n, 0, ColCount() - 1);
    // The left column and the current cell must stay out of the fixed part, so a larger fixed
    // count pushes them right. A smaller one leaves them where they are.
    leftCol_ = std::max(leftCol_, fixedCols_);
    col_ = std::max(col_, fixedCols_);
    // The anchor joins the current column, which shrinks a selected range to one column wide.
    anchorCol_ = col_;
    UpdateScrollBars();
    Invalidate();
}

void TDrawGrid::SetFixedRows(int n)
{
    fixedRows_ = std::clamp(n, 0, RowCount() - 1);
    topRow_ = std::max(topRow_, fixedRows_);
    row_ = std::max(row_, fixedRows_);
    anchorRow_ = row_;
    UpdateScrollBars();
    Invalidate();
}

void TDrawGrid::SetDefaultColWidth(int w)
{
    defaultColWidth_ = std::max(w, 0);
    // Overwrites widths set one by one with SetColWidths as well; to keep single widths, set them
    // after the default.
    std::fill(colWidths_.begin(), colWidths_.end(), defaultColWidth_);
    UpdateScrollBars();
    Invalidate();
}

void TDrawGrid::SetDefaultRowHeight(int h)
{
    defaultRowHeight_ = std::max(h, 0);
    std::fill(rowHeights_.begin(), rowHeights_.end(), defaultRowHeight_);
    UpdateScrollBars();
    Invalidate();
}

void TDrawGrid::SetColWidths(int c, int w)
{
    // An index outside the grid, a negative one included, makes at() throw std::out_of_range.
    // Negative widths become 0, which also stops a sizing drag that goes past the column's left
    // edge.
    colWidths_.at(static_cast<size_t>(c)) = std::max(w, 0);
    UpdateScrollBars();
    Invalidate();
}

void TDrawGrid::SetRowHeights(int r, int h)
{
    rowHeights_.at(static_cast<size_t>(r)) = std::max(h, 0);
    UpdateScrollBars();
    Invalidate();
}

// ---- Geometry ------------------------------------------------------------------------

int TDrawGrid::FixedWidth() const
{
    int w = 0;
    for (int c = 0; c < fixedCols_; ++c)
        w += colWidths_[static_cast<size_t>(c)] + GridLineWidth;
    return w;
}

int TDrawGrid::FixedHeight() const
{
    int h = 0;
    for (int r = 0; r < fixedRows_; ++r)
        h += rowHeights_[static_cast<size_t>(r)] + GridLineWidth;
    return h;
}

// Gives a column's left edge in client pixels, or -1 for one scrolled away behind the fixed part.
// With widths of 64, a line of 1, one fixed column and leftCol_ 3, column 3 is at 65, column 4 at
// 130 and column 2 gives -1. Columns beyond the right edge still get a position, so callers
// compare it with DataWidth() themselves.
int TDrawGrid::ColX(int c) const
{
    if (c < fixedCols_) {
        int x = 0;
        for (int i = 0; i < c; ++i)
            x += colWidths_[static_cast<size_t>(i)] + GridLineWidth;
        return x;
    }
    if (c < leftCol_)
        return -1;
    int x = FixedWidth();
    for (int i = leftCol_; i < c; ++i)
        x += colWidths_[static_cast<size_t>(i)] + GridLineWidth;
    return x;
}

// The vertical twin of ColX: -1 for a row scrolled away, and no check against the bottom edge.
int TDrawGrid::RowY(int r) const
{
    if (r < fixedRows_) {
        int y = 0;
        for (int i = 0; i < r; ++i)
            y += rowHeights_[static_cast<size_t>(i)] + GridLineWidth;
        return y;
    }
    if (r < topRow_)
        return -1;
    int y = FixedHeight();
    for (int i = topRow_; i < r; ++i)
        y += rowHeights_[static_cast<size_t>(i)] + GridLineWidth;
    return y;
}

namespace {

// The first index from which the rest fits in space: the largest top row
// or left column scrolling needs.
int LastStart(const std::vector<int>& sizes, int fixed, int line, int space)
{
    // Walks back from the end, adding sizes until the next one no longer fits. Five rows of 24
    // with a line of 1, one fixed and 60 pixels of space: 25 and 50 fit, 75 does not, so the
    // result is 3.
    int start = static_cast<int>(sizes.size());
    int used = 0;
    while (start > fixed) {
        int size = sizes[static_cast<size_t>(start - 1)] + line;
        if (used + size > space)
            break;
        used += size;
        --start;
    }
    // When not even the last entry fits, start is still the size of the vector; this brings it
    // back to a valid index.
    return std::min(start, static_cast<int>(sizes.size()) - 1);
}

}  // namespace

int TDrawGrid::DataWidth() const
{
    // The vertical bar takes width only if the style allows it and the rows overflow. The test
    // uses the full Height(), as DataHeight() uses the full Width(): if each asked the other for
    // its reduced size, the two would call each other without end.
    bool v = (ScrollBars == ssVertical || ScrollBars == ssBoth)
             && LastStart(rowHeights_, fixedRows_, GridLineWidth, Height() - FixedHeight()) > fixedRows_;
    return Width() - (v ? kScrollBarSize : 0);
}

int TDrawGrid::DataHeight() const
{
    bool h = (ScrollBars == ssHorizontal || ScrollBars == ssBoth)
             && LastStart(colWidths_, fixedCols_, GridLineWidth, Width() - FixedWidth()) > fixedCols_;
    return Height() - (h ? kScrollBarSize : 0);
}

int TDrawGrid::VisibleRowCount() const
{
    // Counts whole rows only, but the last one may lack room for its line. With a data height of
    // 120, rows of 24 and one fixed row, the bottoms are 49, 74, 99 and 124, so 3 rows count. The
    // result can be 0, which is why callers that need a page size raise it to 1.
    int n = 0;
    for (int r = topRow_, y = FixedHeight(); r < RowCount(); ++r, ++n) {
        y += rowHeights_[static_cast<size_t>(r)];
        if (y > DataHeight())
            break;
        y += GridLineWidth;
    }
    return n;
}

int TDrawGrid::VisibleColCount() const
{
    int n = 0;
    for (int c = leftCol_, x = FixedWidth(); c < ColCount(); ++c, ++n) {
        x += colWidths_[static_cast<size_t>(c)];
        if (x > DataWidth())
            break;
        x += GridLineWidth;
    }
    return n;
}

RECT TDrawGrid::CellRect(int ACol, int ARow) const
{
    if (ACol < 0 || ARow < 0 || ACol >= ColCount() || ARow >= RowCount())
        return RECT{0, 0, 0, 0};
    int x = ColX(ACol), y = RowY(ARow);
    // A cell that starts inside the data area but is cut off by its edge still gets its full
    // rectangle, so the result may reach past DataWidth() or DataHeight(). The grid lines right of
    // and below the cell are not part of it.
    if (x < 0 || y < 0 || x >= DataWidth() || y >= DataHeight())
        return RECT{0, 0, 0, 0};
    return RECT{x, y, x + ColWidths(ACol), y + RowHeights(ARow)};
}

void TDrawGrid::MouseToCell(int x, int y, int& ACol, int& ARow) const
{
    ACol = ARow = -1;
    // Adds up sizes in the order they are shown: the fixed entries, then those from first on. The
    // line after a cell counts as part of it: with widths of 64 and a line of 1, x = 64 is still
    // column 0 and x = 65 is column leftCol_.
    auto find = [&](int pos, int count, int fixed, int first, auto size) {
        int at = 0;
        for (int i = 0; i < count; ++i) {
            if (i == fixed)
                i = first;  // skip the scrolled-away ones
            if (i >= count)
                break;
            int end = at + size(i) + GridLineWidth;
            if (pos >= at && pos < end)
                return i;
            at = end;
        }
        return -1;
    };
    if (x < 0 || y < 0 || x >= DataWidth() || y >= DataHeight())
        return;
    ACol = find(x, ColCount(), fixedCols_, leftCol_, [this](int i) { return ColWidths(i); });
    ARow = find(y, RowCount(), fixedRows_, topRow_, [this](int i) { return RowHeights(i); });
    // Either both indices are valid or both are -1, so a caller such as MouseDown needs to test
    // only one.
    if (ACol < 0 || ARow < 0)
        ACol = ARow = -1;
}

TGridRect TDrawGrid::Selection() const
{
    // With row selection the columns of the anchor and the current cell don't matter: the range
    // covers every scrollable column.
    if (Options & goRowSelect)
        return TGridRect{fixedCols_, std::min(anchorRow_, row_), ColCount() - 1, std::max(anchorRow_, row_)};
    // The current cell may lie on either side of the anchor, so min and max put the corners in
    // order.
    return TGridRect{std::min(anchorCol_, col_), std::min(anchorRow_, row_), std::max(anchorCol_, col_),
                     std::max(anchorRow_, row_)};
}

// ---- Scrolling and focus --------------------------------------------------------------

void TDrawGrid::UpdateScrollBars()
{
    // Everything here derives from counts, sizes, style and scroll position, so each setter that
    // changes one of those calls this afterwards. A direction the style leaves out gets a range of
    // 0.
    int maxTop = LastStart(rowHeights_, fixedRows_, GridLineWidth, DataHeight() - FixedHeight());
    int maxLeft = LastStart(colWidths_, fixedCols_, GridLineWidth, DataWidth() - FixedWidth());
    bool v = ScrollBars == ssVertical || ScrollBars == ssBoth;
    bool h = ScrollBars == ssHorizontal || ScrollBars == ssBoth;
    PlaceScrollBar(vscroll_.get(), QRect(Width() - kScrollBarSize, 0, kScrollBarSize, DataHeight()),
                   v ? maxTop - fixedRows_ : 0, std::max(VisibleRowCount(), 1), topRow_ - fixedRows_);
    PlaceScrollBar(hscroll_.get(), QRect(0, Height() - kScrollBarSize, DataWidth(), kScrollBarSize),
                   h ? maxLeft - fixedCols_ : 0, std::max(VisibleColCount(), 1), leftCol_ - fixedCols_);
}

void TDrawGrid::SetTopRow(int r)
{
    int maxTop = LastStart(rowHeights_, fixedRows_, GridLineWidth, DataHeight() - FixedHeight());
    // std::clamp needs its upper bound to be no lower than its lower one, which the max ensures.
    r = std::clamp(r, fixedRows_, std::max(maxTop, fixedRows_));
    // Returning here keeps OnTopLeftChanged for calls that really move the top row.
    if (r == topRow_)
        return;
    topRow_ = r;
    UpdateScrollBars();
    Invalidate();
    if (OnTopLeftChanged)
        OnTopLeftChanged(this);
}

void TDrawGrid::SetLeftCol(int c)
{
    int maxLeft = LastStart(colWidths_, fixedCols_, GridLineWidth, DataWidth() - FixedWidth());
    c = std::clamp(c, fixedCols_, std::max(maxLeft, fixedCols_));
    if (c == leftCol_)
        return;
    leftCol_ = c;
    UpdateScrollBars();
    Invalidate();
    if (OnTopLeftChanged)
        OnTopLeftChanged(this);
}

// The one way the current cell moves for keys, mouse, Tab, SetRow and SetCol. It leaves the anchor
// alone: callers decide whether the move extends the selection or starts a new one.
void TDrawGrid::FocusCell(int c, int r)
{
    // Callers pass unchecked targets such as row_ - 1 or row_ + page; the clamp stops them at the
    // first scrollable cell or the last one.
    c = std::clamp(c, fixedCols_, ColCount() - 1);
    r = std::clamp(r, fixedRows_, RowCount() - 1);
    if (c == col_ && r == row_)
        return;
    // OnSelectCell is asked before anything changes, so a refusal leaves both the cell and the
    // scroll position as they were. Callers find out by comparing col_ and row_ afterwards.
    bool can = true;
    if (OnSelectCell)
        OnSelectCell(this, c, r, can);
    if (!can)
        return;
    col_ = c;
    row_ = r;
    // Scrolls just far enough to show the new cell. With rows of equal height, top row 1 and 3
    // visible rows, going to row 6 gives 1 + (6 - 4) + 1 = 4, so rows 4 to 6 show.
    if (r < topRow_)
        SetTopRow(r);
    else if (r >= topRow_ + VisibleRowCount())
        SetTopRow(topRow_ + (r - (topRow_ + VisibleRowCount()) + 1));
    if (c < leftCol_)
        SetLeftCol(c);
    else if (c >= leftCol_ + VisibleColCount())
        SetLeftCol(leftCol_ + (c - (leftCol_ + VisibleColCount()) + 1));
    Invalidate();
    Click();
}

// ---- Mouse and keys -------------------------------------------------------------------

void TDrawGrid::MouseDown(TMouseButton b, TShiftState s, int x, int y)
{
    // A grid takes the keyboard when it is clicked, as the VCL's grids do:
    // what is typed next is its own (or its pane's), not the last box's.
    if (!Focused() && CanFocus())
        SetFocus();
    TCustomControl::MouseDown(b, s, x, y);
    if (b != mbLeft)
        return;
    int c, r;
    MouseToCell(x, y, c, r);
    if (c < 0)
        return;
    drag_ = Drag::None;
    // Sizing is tested before moving because both start in the fixed cells: with both options on,
    // a press near an edge sizes and one elsewhere moves.
    if (r < fixedRows_ && (Options & goColSizing)) {
        RECT rc = CellRect(c, r);
        // Within 3 pixels of the right edge the column under the mouse is sized; within 3 of the
        // left edge, the one before it. In an unscrolled grid with widths of 64, x = 67 lies in
        // column 1, which starts at 65, so column 0 is sized.
        int edge = std::abs(x - rc.right) <= 3 ? c : (std::abs(x - rc.left) <= 3 && c > 0 ? c - 1 : -1);
        if (edge >= 0) {
            drag_ = Drag::SizeCol;
            dragIndex_ = edge;
            dragStart_ = x;
            dragSize_ = ColWidths(edge);
            return;
        }
    }
    if (c < fixedCols_ && (Options & goRowSizing)) {
        RECT rc = CellRect(c, r);
        // Rows are grabbed only by the bottom edge of the cell under the mouse.
        if (std::abs(y - rc.bottom) <= 3) {
            drag_ = Drag::SizeRow;
            dragIndex_ = r;
            dragStart_ = y;
            dragSize_ = RowHeights(r);
            return;
        }
    }
    if (r < fixedRows_ && c >= fixedCols_ && (Options & goColMoving)) {
        drag_ = Drag::MoveCol;
        dragIndex_ = c;
        return;
    }
    if (c < fixedCols_ && r >= fixedRows_ && (Options & goRowMoving)) {
        drag_ = Drag::MoveRow;
        dragIndex_ = r;
        return;
    }
    if (c < fixedCols_ || r < fixedRows_)
        return;
    // Shift keeps the old anchor, so the selection runs from there to the clicked cell: anchor row
    // 2 and a Shift click in row 5 select rows 2 to 5.
    bool extend = s.Contains(ssShift) && (Options & (goRangeSelect | goRowSelect));
    FocusCell(c, r);
    // OnSelectCell may have refused the move; the anchor follows only if the clicked cell really
    // became the current one.
    if (!extend && col_ == c && row_ == r) {
        anchorCol_ = c;
        anchorRow_ = r;
    }
    drag_ = (Options & goRangeSelect) ? Drag::Select : Drag::None;
}

void TDrawGrid::MouseMove(TShiftState s, int x, int y)
{
    TCustomControl::MouseMove(s, x, y);
    // The new size is the size at the press plus the whole distance since, not a sum of small
    // steps: 64 wide, pressed at 65 and now at 95 gives 94.
    if (drag_ == Drag::SizeCol)
        SetColWidths(dragIndex_, dragSize_ + x - dragStart_);
    else if (drag_ == Drag::SizeRow)
        SetRowHeights(dragIndex_, dragSize_ + y - dragStart_);
    else if (drag_ == Drag::Select) {
        int c, r;
        MouseToCell(x, y, c, r);
        // Points outside the cells give -1 and fail this test just as fixed cells do. FocusCell
        // moves only the current cell, so the selection stretches from the anchor set by the
        // press.
        if (c >= fixedCols_ && r >= fixedRows_)
            FocusCell(c, r);
    }
}

void TDrawGrid::MouseUp(TMouseButton b, TShiftState s, int x, int y)
{
    // The drag ends before any event runs, so a handler called from here finds none in progress.
    Drag drag = drag_;
    drag_ = Drag::None;
    int c, r;
    MouseToCell(x, y, c, r);
    // MouseMove has already applied the sizes, so the event comes once, at the release. A move
    // happens only now, and letting go outside the cells or over a fixed one cancels it, since the
    // index is then below the fixed count.
    if (drag == Drag::SizeCol && OnColWidthsChanged)
        OnColWidthsChanged(this);
    else if (drag == Drag::SizeRow && OnRowHeightsChanged)
        OnRowHeightsChanged(this);
    else if (drag == Drag::MoveCol && c >= fixedCols_ && c != dragIndex_)
        ColumnMoved(dragIndex_, c);
    else if (drag == Drag::MoveRow && r >= fixedRows_ && r != dragIndex_)
        RowMoved(dragIndex_, r);
    TCustomControl::MouseUp(b, s, x, y);
}

namespace {

template <class T>
void MoveEntry(std::vector<T>& v, int from, int to)
{
    // The entry is copied out first because erase destroys it. The target index counts after the
    // removal: moving 0 to 2 in a, b, c, d gives b, c, a, d.
    T item = v[static_cast<size_t>(from)];
    v.erase(v.begin() + from);
    v.insert(v.begin() + to, item);
}

}  // namespace

void TDrawGrid::ColumnMoved(int from, int to)
{
    // TStringGrid overrides this to move its texts and then calls it, so OnColumnMoved sees widths
    // and texts both in their new places.
    MoveEntry(colWidths_, from, to);
    Invalidate();
    if (OnColumnMoved)
        OnColumnMoved(this, from, to);
}

void TDrawGrid::RowMoved(int from, int to)
{
    MoveEntry(rowHeights_, from, to);
    Invalidate();
    if (OnRowMoved)
        OnRowMoved(this, from, to);
}

void TDrawGrid::WndProc(TMessage& m)
{
    if (m.Msg == WM_KEYDOWN) {
        WORD key = static_cast<WORD>(m.WParam);
        TShiftState shift;
        // A false result uses the key up before the grid acts on it.
        if (!DoKeyDown(key, shift))
            return;
        int page = std::max(VisibleRowCount(), 1);
        switch (key) {
        case VK_UP: FocusCell(col_, row_ - 1); break;
        case VK_DOWN: FocusCell(col_, row_ + 1); break;
        case VK_LEFT: FocusCell(col_ - 1, row_); break;
        case VK_RIGHT: FocusCell(col_ + 1, row_); break;
        case VK_PRIOR: FocusCell(col_, row_ - page); break;
        case VK_NEXT: FocusCell(col_, row_ + page); break;
        case VK_HOME: FocusCell(col_, fixedRows_); break;
        case VK_END: FocusCell(col_, RowCount() - 1); break;
        // Tab moves between cells only with goTabs set; otherwise the grid does nothing with it
        // here.
        case VK_TAB:
            if (!WantTabs())
                return;
            // GetKeyState sets the high bit while a key is down, which makes its result negative.
            TabToCell(GetKeyState(VK_SHIFT) < 0);
            break;
        default: return;
        }
        // A movement key drops any selected range and leaves just the current cell. Keys that
        // don't move have returned before this and keep the range.
        anchorCol_ = col_;
        anchorRow_ = row_;
        return;
    }
    if (m.Msg == WM_MOUSEWHEEL && !OnMouseWheel) {
        // One full wheel notch scrolls three rows; turning towards the user gives a negative delta
        // and so a higher top row. With OnMouseWheel assigned, the message goes to the base class
        // instead.
        SetTopRow(topRow_ - GET_WHEEL_DELTA_WPARAM(m.WParam) / WHEEL_DELTA * 3);
        return;
    }
    TCustomControl::WndProc(m);
}

void TDrawGrid::TabToCell(bool backwards)
{
    if (ColCount() <= fixedCols_ || RowCount() <= fixedRows_)
        return;
    // In a 5 by 5 grid with one fixed row and column, Tab goes from column 4, row 2 to column 1,
    // row 3, and from the last cell to (1, 1). Shift+Tab from (1, 1) goes to (4, 4).
    int c = col_ + (backwards ? -1 : 1), r = row_;
    if (c >= ColCount()) {
        c = fixedCols_;
        r = r + 1 >= RowCount() ? fixedRows_ : r + 1;
    } else if (c < fixedCols_) {
        c = ColCount() - 1;
        r = r - 1 < fixedRows_ ? RowCount() - 1 : r - 1;
    }
    FocusCell(c, r);
}

// ---- Painting ---------------------------------------------------------------------------

void TDrawGrid::DrawCell(int ACol, int ARow, RECT rect, TGridDrawState state)
{
    TCanvas* c = Canvas();
    // The focused cell inside a selection keeps the normal colours, so it stands out from the
    // rest, unless goDrawFocusSelected or goRowSelect is set.
    bool selected = state.Contains(gdSelected)
                    && (!state.Contains(gdFocused) || (Options & (goDrawFocusSelected | goRowSelect)));
    // Brush and font are set even when DefaultDrawing is off, so an OnDrawCell handler starts with
    // the colours that suit the cell's state.
    c->Brush()->SetColor(state.Contains(gdFixed) ? FixedColor : selected ? clHighlight : Color());
    c->Font()->SetColor(selected ? clHighlightText : Font()->Color());
    if (DefaultDrawing) {
        c->FillRect(rect);
        if (state.Contains(gdFixed)) {
            // Frame3D works on a copy: the VCL's version shrinks the rectangle it is given, while
            // the text and OnDrawCell below need the whole cell.
            RECT edge = rect;
            Frame3D(c, edge, clBtnHighlight, clBtnShadow, 1);
        }
        DrawCellText(ACol, ARow, rect);
    }
    if (OnDrawCell)
        OnDrawCell(this, ACol, ARow, rect, state);
}

// How far from 0 the painted columns (or rows) reach, lines included, when
// they lie edge to edge from 0; -1 when they do not.
int TDrawGrid::PaintedReach(bool cols) const
{
    const int count = cols ? ColCount() : RowCount(), fixed = cols ? fixedCols_ : fixedRows_;
    const int first = cols ? leftCol_ : topRow_, limit = cols ? DataWidth() : DataHeight();
    int reach = 0;
    for (int i = 0; i < count; ++i) {
        if (i == fixed)
            i = first;
        if (i >= count)
            break;
        const int at = cols ? ColX(i) : RowY(i);
        if (at < 0 || at >= limit)
            break;
        const int size = cols ? ColWidths(i) : RowHeights(i);
        if (at != reach || size < 0)
            return -1;
        // The last cell may be cut off, so the reach can pass the data area: five columns of 64
        // with a line of 1 reach 325 in a width of 320.
        reach = at + size + GridLineWidth;
    }
    return reach;
}

bool TDrawGrid::CellsReach(int& right, int& bottom) const
{
    // Both the flag and a handler are needed, since without OnDrawCell nobody would fill the
    // cells. On false, Paint colours the whole data area first.
    right = CellsFillThemselves && OnDrawCell ? PaintedReach(true) : -1;
    bottom = right > 0 ? PaintedReach(false) : -1;
    return bottom > 0;
}

void TDrawGrid::PaintWindow(HDC dc)
{
    int right = 0, bottom = 0;
    // The window's background only where neither a cell nor Paint's own fill
    // of the data area paints.
    const int saved = SaveDC(dc);
    if (CellsReach(right, bottom))
        ExcludeClipRect(dc, 0, 0, right, bottom);
    ExcludeClipRect(dc, 0, 0, DataWidth(), DataHeight());
    TWinControl::PaintWindow(dc);
    // The exclusions serve only the background; left in place, they would clip away everything
    // Paint draws next.
    RestoreDC(dc, saved);
    Canvas()->SetHandle(dc);
    Canvas()->Font()->Assign(Font());
    Canvas()->Brush()->SetColor(Color());
    Paint();
    // The DC belongs to this paint call only, so the canvas must not hold on to it.
    Canvas()->SetHandle(nullptr);
}

void TDrawGrid::Paint()
{
    TCanvas* c = Canvas();
    c->Brush()->SetColor(Color());
    const int width = DataWidth(), height = DataHeight();
    int right = 0, bottom = 0;
    if (!CellsReach(right, bottom)) {
        c->FillRect(RECT{0, 0, width, height});
    } else {
        // Only the strips right of the cells and below them get the grid's colour; the cells cover
        // the rest.
        c->FillRect(RECT{right, 0, width, height});
        c->FillRect(RECT{0, bottom, std::min(right, width), height});
    }
    // Cells that fill themselves keep to their own rectangle and the line
    // after it: the lines go over them once all are painted, a strip per
    // column and per row instead of two fills per cell.
    const bool linesAfter = GridLineWidth > 0 && right > 0;
    TGridRect sel = Selection();
    for (int r = 0; r < RowCount(); ++r) {
        // Jumps from the last fixed row to the first one scrolled into view. The column loop below
        // does the same.
        if (r == fixedRows_)
            r = topRow_;
        int y = RowY(r);
        if (y < 0 || y >= height)
            break;
        for (int col = 0; col < ColCount(); ++col) {
            if (col == fixedCols_)
                col = leftCol_;
            int x = ColX(col);
            if (x < 0 || x >= width)
                break;
            TGridDrawState state;
            // A fixed cell is never marked as selected, even when the selection's rows or columns
            // run past it.
            if (col < fixedCols_ || r < fixedRows_)
                state << gdFixed;
            else if (col >= sel.Left && col <= sel.Right && r >= sel.Top && r <= sel.Bottom)
                state << gdSelected;
            if (col == col_ && r == row_)
                state << gdFocused;
            // Drawing a cell, above all in an OnDrawCell handler, may change the canvas, so style,
            // font and pen are set anew for each one.
            c->Brush()->SetStyle(bsSolid);
            c->Font()->Assign(Font());
            c->Pen()->SetColor(clBlack);
            RECT cell{x, y, x + ColWidths(col), y + RowHeights(r)};
            DrawCell(col, r, cell, state);
            if (GridLineWidth > 0 && !linesAfter) {
                // The lines right of and below the cell.
                c->Brush()->SetStyle(bsSolid);
                c->Brush()->SetColor(clSilver);
                c->FillRect(RECT{cell.right, cell.top, cell.right + GridLineWidth, cell.bottom + GridLineWidth});
                c->FillRect(RECT{cell.left, cell.bottom, cell.right + GridLineWidth, cell.bottom + GridLineWidth});
            }
        }
    }
    if (linesAfter) {
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(clSilver);
        for (int i = 0; i < ColCount(); ++i) {
            if (i == fixedCols_)
                i = leftCol_;
            const int x = i < ColCount() ? ColX(i) : -1;
            if (x < 0 || x >= width)
                break;
            // The strips end at bottom and right, where the cells end, so no line runs on into the
            // empty area.
            c->FillRect(RECT{x + ColWidths(i), 0, x + ColWidths(i) + GridLineWidth, bottom});
        }
        for (int i = 0; i < RowCount(); ++i) {
            if (i == fixedRows_)
                i = topRow_;
            const int y = i < RowCount() ? RowY(i) : -1;
            if (y < 0 || y >= height)
                break;
            c->FillRect(RECT{0, y + RowHeights(i), right, y + RowHeights(i) + GridLineWidth});
        }
    }
}

// ---- TStringGrid -------------------------------------------------------------------------

TStringGrid::TStringGrid(TComponent* AOwner) : TDrawGrid(AOwner) {}


void TStringGrid::WndProc(TMessage& m)
{
    if (Options & goEditing) {
        // Leaves out control characters such as Enter, Tab, Esc and Backspace, which also arrive
        // as WM_CHAR. A typed character replaces the cell's text, while F2, Enter and a double
        // click open the text it has.
        const bool typed = m.Msg == WM_CHAR && m.WParam >= 0x20 && m.WParam != 0x7F;
        if (typed) {
            ShowEditor(AnsiString(1, static_cast<char>(m.WParam)), false);
            return;
        }
        // Must come before TDrawGrid::WndProc, which handles every WM_KEYDOWN itself and would use
        // these keys up.
        if (m.Msg == WM_KEYDOWN && (m.WParam == VK_F2 || m.WParam == VK_RETURN)) {
            ShowEditor(Cells(Col(), Row()), true);
            return;
        }
        if (m.Msg == WM_LBUTTONDBLCLK) {
            TDrawGrid::WndProc(m);
            ShowEditor(Cells(Col(), Row()), true);
            return;
        }
    }
    TDrawGrid::WndProc(m);
}

void TStringGrid::ShowEditor(const AnsiString& text, bool selectAll)
{
    if (Col() < FixedCols() || Row() < FixedRows())
        return;
    // The box is made at the first edit and then reused; the grid is its owner and parent.
    if (!editor_) {
        editor_ = new TEdit(this);
        editor_->SetParent(this);
        editor_->AutoSelect = false;  // the first typed character stays
        editor_->OnKeyDown = [this](TObject*, WORD& key, TShiftState) {
            if (key == VK_RETURN || key == VK_ESCAPE) {
                HideEditor(key == VK_RETURN);
                key = 0;
            } else if (key == VK_TAB && WantTabs()) {
                // The text is stored and the box hidden before the current cell moves on.
                HideEditor(true);
                TabToCell(GetKeyState(VK_SHIFT) < 0);
                key = 0;
            }
        };
        editor_->OnExit = [this](TObject*) { HideEditor(true); };
    }
    // Remembers the edited cell, so the text goes back to it even if the current cell has changed
    // by the time the box closes.
    editCol_ = Col();
    editRow_ = Row();
    const RECT r = CellRect(editCol_, editRow_);
    editor_->SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
    editor_->SetText(text);
    editor_->Show();
    editor_->SetFocus();
    // Selected text is replaced by the next key. After a typed character the caret goes behind it
    // instead, so further typing adds to it.
    if (selectAll)
        editor_->SelectAll();
    else
        editor_->SetSelStart(static_cast<int>(text.size()));
}

void TStringGrid::HideEditor(bool keep)
{
    if (!editor_ || editCol_ < 0)
        return;
    const int c = editCol_, r = editRow_;
    editCol_ = editRow_ = -1;  // leaving the box below runs this again
    if (keep)
        SetCells(c, r, editor_->Text());
    // Focus returns to the grid only if the box still has it; when the user has gone to another
    // control, it stays there.
    if (editor_->Focused() && CanFocus())
        SetFocus();
    editor_->Hide();
    Invalidate();
}

AnsiString TStringGrid::Cells(int ACol, int ARow) const
{
    // A cell being edited holds what its box shows: a button that takes no
    // focus reads it before the box is left.
    if (editor_ && editCol_ >= 0 && ACol == editCol_ && ARow == editRow_)
        return editor_->Text();
    // find adds no entry, so reading a cell that was never set leaves the map as it is and gives
    // an empty text.
    auto it = cells_.find({ACol, ARow});
    return it == cells_.end() ? AnsiString() : it->second.first;
}

void TStringGrid::SetCells(int ACol, int ARow, const AnsiString& s)
{
    // Indices are not checked against the grid. A text outside it is stored without a repaint and
    // shows once the grid grows; equally, shrinking the grid deletes no texts.
    cells_[{ACol, ARow}].first = s;
    RECT r = CellRect(ACol, ARow);
    // HandleAllocated is asked first because the VCL's Handle creates the window when there is
    // none.
    if (HandleAllocated() && r.right > r.left)
        InvalidateRect(Handle(), &r, FALSE);
}

TObject* TStringGrid::Objects(int ACol, int ARow) const
{
    auto it = cells_.find({ACol, ARow});
    return it == cells_.end() ? nullptr : it->second.second;
}

// The pointer shares the cell's entry with its text, and setting one leaves the other alone. The
// grid never deletes the object, so its lifetime is the caller's concern.
void TStringGrid::SetObjects(int ACol, int ARow, TObject* o) { cells_[{ACol, ARow}].second = o; }

void TStringGrid::DrawCellText(int ACol, int ARow, RECT rect)
{
    AnsiString text = Cells(ACol, ARow);
    if (text.empty())
        return;
    // DrawCell has already filled the background; a clear brush lets the text go over it. Solid is
    // restored for OnDrawCell, which runs next.
    Canvas()->Brush()->SetStyle(bsClear);
    Canvas()->TextRect(rect, rect.left + 2, rect.top + 2, text);
    Canvas()->Brush()->SetStyle(bsSolid);
}

void TStringGrid::ColumnMoved(int from, int to)
{
    // Renumbers the keys just as MoveEntry reorders the widths: moving column 1 to 3 turns 1 into
    // 3, 2 into 1 and 3 into 2. A second map is filled because new keys would collide with entries
    // not yet moved.
    std::map<std::pair<int, int>, std::pair<AnsiString, TObject*>> moved;
    for (auto& [key, value] : cells_) {
        int c = key.first;
        if (c == from)
            c = to;
        else if (from < to && c > from && c <= to)
            --c;
        else if (from > to && c >= to && c < from)
            ++c;
        moved[{c, key.second}] = value;
    }
    cells_ = std::move(moved);
    TDrawGrid::ColumnMoved(from, to);
}

void TStringGrid::RowMoved(int from, int to)
{
    // As for columns, with the row half of the key: moving row 4 to 2 turns 4 into 2, 2 into 3 and
    // 3 into 4. Objects travel with their texts.
    std::map<std::pair<int, int>, std::pair<AnsiString, TObject*>> moved;
    for (auto& [key, value] : cells_) {
        int r = key.second;
        if (r == from)
            r = to;
        else if (from < to && r > from && r <= to)
            --r;
        else if (from > to && r >= to && r < from)
            ++r;
        moved[{key.first, r}] = value;
    }
    cells_ = std::move(moved);
    TDrawGrid::RowMoved(from, to);
}

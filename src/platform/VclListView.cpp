// Image lists and report-style list views.
#include "platform/VclComCtrls.h"
#include "platform/VclExtCtrls.h"
#include "platform/qt/VclCore.h"

#include <algorithm>
#include <cstdlib>

// ---- TImageList ----------------------------------------------------------------------

TImageList::TImageList(TComponent* AOwner) : TComponent(AOwner) {}
TImageList::~TImageList()
{
    // Users still registered learn that the list is going.
    std::vector<TChangeLink*> links = links_;
    // The loop walks a copy, so an OnFree handler may call UnRegisterChanges, which edits links_,
    // without upsetting the iteration.
    for (TChangeLink* link : links)
        if (link->OnFree)
            link->OnFree(this);
}

// The list's own OnChange runs first, then the links in the order they registered. This loop walks
// links_ itself, so a handler must not register or unregister links while it runs.
void TImageList::Changed()
{
    if (OnChange)
        OnChange(this);
    for (TChangeLink* link : links_)
        if (link->OnChange)
            link->OnChange(this);
}

void TImageList::SetSize(int w, int h)
{
    // Raising sizes below 1 to 1 keeps width_ a positive step for the loop in AddMasked.
    width_ = std::max(w, 1);
    height_ = std::max(h, 1);
    // Stored images were cut to the old size, so setting a size empties the list, even when the
    // new size equals the old one.
    images_.clear();
    Changed();
}

int TImageList::Add(TBitmap* image, TBitmap*)
{
    return AddMasked(image, clNone);
}

// Cuts a strip into list-sized images from left to right and returns the index of the first, or -1
// for a missing or empty bitmap. With width_ 16, a strip 50 pixels wide gives images from x = 0,
// 16 and 32, and the last 2 pixels are dropped.
int TImageList::AddMasked(TBitmap* image, TColor maskColor)
{
    if (!image || image->Empty())
        return -1;
    int first = Count();
    // The max lets a bitmap narrower than width_ still give one image: 10 pixels against a width_
    // of 16 passes the test once, at x = 0.
    for (int x = 0; x + width_ <= std::max(image->Width(), width_); x += width_) {
        auto bmp = std::make_unique<TBitmap>();
        bmp->SetSize(width_, height_);
        bmp->Canvas()->CopyRect(RECT{0, 0, width_, height_}, image->Canvas(), RECT{x, 0, x + width_, height_});
        // The mask colour is kept with each image, so strips added with different colours can
        // share one list.
        images_.push_back({std::move(bmp), maskColor != clNone, maskColor});
        if (image->Width() <= width_)
            break;
    }
    // One notice covers the whole strip, sent when the new images are all in place.
    Changed();
    return first;
}

void TImageList::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    // Later images move down by one, so indexes held elsewhere, such as a list item's ImageIndex,
    // then name a different image.
    images_.erase(images_.begin() + index);
    Changed();
}

void TImageList::Clear()
{
    images_.clear();
    Changed();
}

void TImageList::Draw(TCanvas* canvas, int x, int y, int index, bool enabled)
{
    if (index < 0 || index >= Count() || !canvas)
        return;
    Image& image = images_[static_cast<size_t>(index)];
    // The transparency settings are put on the bitmap at each draw, from what AddMasked stored
    // beside it.
    image.bitmap->Transparent = image.masked;
    image.bitmap->TransparentColor = image.maskColor;
    canvas->Draw(x, y, image.bitmap.get());
    if (!enabled) {
        // Greyed: a light wash over the image.
        HDC dc = canvas->Handle();
        // The constant alpha of 160 out of 255 lays about 63 percent of the button face colour
        // over the cell. The wash covers the full width_ by height_ rectangle, including the
        // pixels the image left transparent.
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 160, 0};
        TBitmap wash;
        wash.SetSize(width_, height_);
        wash.Canvas()->Brush()->SetColor(clBtnFace);
        wash.Canvas()->FillRect(RECT{0, 0, width_, height_});
        AlphaBlend(dc, x, y, width_, height_, wash.Canvas()->Handle(), 0, 0, width_, height_, blend);
    }
}

void TImageList::GetBitmap(int index, TBitmap* out) const
{
    if (index < 0 || index >= Count() || !out)
        return;
    out->Assign(images_[static_cast<size_t>(index)].bitmap.get());
}

void TImageList::RegisterChanges(TChangeLink* link) { links_.push_back(link); }

void TImageList::UnRegisterChanges(TChangeLink* link)
{
    // Drops each entry equal to link, so one that registered twice is gone after a single call,
    // and an unknown link changes nothing.
    links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
}

// ---- Columns and items ------------------------------------------------------------------

TListColumns::~TListColumns() { Clear(); }

TListColumn* TListColumns::Add()
{
    auto* c = new TListColumn;
    // Count() is read before the push, so it is the position the new column is about to take.
    c->index_ = Count();
    columns_.push_back(c);
    owner_->Invalidate();
    return c;
}

void TListColumns::Delete(int i)
{
    if (i < 0 || i >= Count())
        return;
    delete columns_[static_cast<size_t>(i)];
    columns_.erase(columns_.begin() + i);
    // Columns after the deleted one have moved down, so the stored numbers are rewritten to match
    // the positions again.
    for (int k = 0; k < Count(); ++k)
        columns_[static_cast<size_t>(k)]->index_ = k;
    owner_->Invalidate();
}

void TListColumns::Clear()
{
    // The columns belong to this list and are freed here. The owner is not told to repaint, since
    // the destructor also comes this way while the view is going.
    for (TListColumn* c : columns_)
        delete c;
    columns_.clear();
}

TListItem::TListItem(TListItems* owner) : owner_(owner), subItems_(new TStringList)
{
    // Edits to the sub-item strings repaint the view through Update. Unlike SetCaption, they raise
    // no OnChange on the view.
    subItems_->OnChange = [this](TObject*) { Update(); };
}

TListItem::~TListItem() = default;

void TListItem::SetCaption(const AnsiString& c)
{
    caption_ = c;
    Update();
    // Raised even inside a BeginUpdate block and even when the text is the same; only the repaint
    // in Update is held back.
    if (ListView()->OnChange)
        ListView()->OnChange(ListView(), this, ctText);
}

TCustomListView* TListItem::ListView() const { return owner_->owner_; }
// A linear search through the list on each call, so calling it inside a loop over the items costs
// quadratic time.
int TListItem::Index() const { return owner_->IndexOf(this); }
void TListItem::SetSelected(bool s) { ListView()->SelectItem(this, s); }
bool TListItem::Focused() const { return ListView()->ItemFocused() == this; }
void TListItem::SetFocused(bool f) { ListView()->SetItemFocused(f ? this : nullptr); }
void TListItem::MakeVisible() { ListView()->EnsureVisible(Index()); }

RECT TListItem::DisplayRect() const
{
    RECT first = ListView()->SubItemRect(Index(), 0);
    int width = ListView()->ClientWidth();
    // The row runs one client width from the caption's left edge, or to the caption's right edge
    // if that lies further. A caption from -20 to 80 in a client width of 300 gives -20 to 280.
    return RECT{first.left, first.top, std::max(first.left + width, first.right), first.bottom};
}

void TListItem::Update()
{
    // While an update block is open nothing is repainted; the closing EndUpdate does it once
    // through Changed.
    if (owner_->updating_ == 0)
        ListView()->Invalidate();
}

TListItems::~TListItems()
{
    // Frees the items without calling Changed, as Clear would, because the view that owns this
    // list is itself being destroyed.
    for (TListItem* item : items_)
        delete item;
}

TListItem* TListItems::Add() { return Insert(Count()); }

TListItem* TListItems::Insert(int index)
{
    auto* item = new TListItem(this);
    // Out-of-range indexes are clamped: -3 inserts at the front, and a value above Count()
    // appends. The list owns the item from here on.
    items_.insert(items_.begin() + std::clamp(index, 0, Count()), item);
    Changed();
    return item;
}

void TListItems::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    TListItem* item = items_[static_cast<size_t>(index)];
    // The item leaves the list and the focus before it is freed, so that ItemsChanged and the
    // repaint it asks for find no pointer to it.
    items_.erase(items_.begin() + index);
    if (owner_->focused_ == item)
        owner_->focused_ = nullptr;
    delete item;
    Changed();
}

void TListItems::Clear()
{
    owner_->focused_ = nullptr;
    for (TListItem* item : items_)
        delete item;
    items_.clear();
    Changed();
}

int TListItems::IndexOf(const TListItem* item) const
{
    auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void TListItems::EndUpdate()
{
    // updating_ counts nested blocks. The call that brings it to 0 reports all edits made in
    // between at once, and an EndUpdate with no open block is ignored.
    if (updating_ > 0 && --updating_ == 0)
        Changed();
}

void TListItems::Changed()
{
    if (updating_ == 0)
        owner_->ItemsChanged();
}

// ---- TCustomListView --------------------------------------------------------------------

TCustomListView::TCustomListView(TComponent* AOwner)
    : TCustomControl(AOwner), columns_(new TListColumns(this)), items_(new TListItems(this)),
      scroll_(new TScrollPeer)
{
    SetBounds(0, 0, 250, 150);
    SetColor(clWindow);
    TabStop = true;
}

TCustomListView::~TCustomListView()
{
    // Both lists hold a pointer back to this view, so they are freed while its other members still
    // exist.
    items_.reset();
    columns_.reset();
}

void TCustomListView::CreateWnd()
{
    MakeMessageScrollBar(this, scroll_.get(), true);
    UpdateScrollBar();
}

void TCustomListView::BoundsChanged()
{
    TCustomControl::BoundsChanged();
    UpdateScrollBar();
}

void TCustomListView::ItemsChanged()
{
    // After deletions the top row may lie too far down, so it is pulled back to the last full
    // page. With 10 items and 7 full rows the furthest top row is 3; with fewer items than rows it
    // is 0.
    topIndex_ = std::clamp(topIndex_, 0, std::max(items_->Count() - VisibleRowCount(), 0));
    UpdateScrollBar();
    Invalidate();
}

int TCustomListView::RowHeight() const
{
    // The height of a font may be negative, hence the abs. The sum is at least 5, so callers can
    // divide by RowHeight() without testing for zero.
    int font = std::abs(Font()->Height()) + 5;
    return std::max(font, SmallImages ? SmallImages->Height() + 1 : 0);
}

int TCustomListView::VisibleRowCount() const
{
    // Counts whole rows below the header. A height of 150, a header of 20 and rows of 17 give 130
    // / 17 = 7, and the 11 pixels left over are not counted.
    return std::max((Height() - HeaderHeight()) / RowHeight(), 0);
}

int TCustomListView::ContentWidth() const
{
    // Room for the scroll bar is taken off when the items outnumber the full rows.
    return Width() - (items_ && items_->Count() > VisibleRowCount() ? kScrollBarSize : 0);
}

void TCustomListView::UpdateScrollBar()
{
    // items_ is null once the destructor has released it, so a late call during teardown stops
    // here.
    if (!items_)
        return;
    int rows = VisibleRowCount();
    // The scroll values are rows, not pixels: the number of items beyond one page, the page size
    // and the current top row.
    PlaceScrollBar(scroll_.get(), QRect(Width() - kScrollBarSize, HeaderHeight(), kScrollBarSize, Height() - HeaderHeight()),
                   items_->Count() - rows, rows, topIndex_);
}

TListItem* TCustomListView::TopItem() const
{
    return topIndex_ < items_->Count() ? items_->Item(topIndex_) : nullptr;
}

void TCustomListView::Scroll(int dx, int dy)
{
    // dy is in pixels but the list moves by whole rows, and the division drops the rest. With rows
    // of 17, a dy of 34 moves two rows and a dy of 10 none.
    int top = std::clamp(topIndex_ + dy / RowHeight(), 0, std::max(items_->Count() - VisibleRowCount(), 0));
    int total = 0;
    for (int i = 0; i < columns_->Count(); ++i)
        total += columns_->Items(i)->Width;
    // The limit puts the right edge of the last column at the right edge of the content: columns
    // totalling 400 in a width of 234 scroll by at most 166.
    int left = std::clamp(leftPixel_ + dx, 0, std::max(total - ContentWidth(), 0));
    if (top == topIndex_ && left == leftPixel_)
        return;
    topIndex_ = top;
    leftPixel_ = left;
    UpdateScrollBar();
    Invalidate();
}

void TCustomListView::EnsureVisible(int index)
{
    // Scrolls by the least that brings the row into view. With top row 5 and 7 full rows, index 14
    // moves the list by 14 - 5 - 7 + 1 = 3, so rows 8 to 14 show. An index of -1 ends at the top,
    // because Scroll clamps.
    if (index < topIndex_)
        Scroll(0, (index - topIndex_) * RowHeight());
    else if (index >= topIndex_ + VisibleRowCount())
        Scroll(0, (index - topIndex_ - VisibleRowCount() + 1) * RowHeight());
}

std::vector<int> TCustomListView::ColumnOrder() const
{
    const int n = columns_->Count();
    // order_ lists column numbers by display position: {2, 0, 1} shows column 2 first. It is used
    // only while its size matches the number of columns.
    if (static_cast<int>(order_.size()) == n)
        return order_;
    // Columns added or deleted since a drag: back to the natural order.
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        order[static_cast<size_t>(i)] = i;
    return order;
}

RECT TCustomListView::HeaderItemRect(int column) const
{
    if (column < 0 || column >= columns_->Count())
        return RECT{0, 0, 0, 0};
    // Adds up the widths of the columns shown before this one. With widths 50, 80 and 30, order
    // {2, 0, 1} and leftPixel_ 10, column 0 runs from -10 + 30 = 20 to 70.
    int x = -leftPixel_;
    for (int shown : ColumnOrder()) {
        if (shown == column)
            break;
        x += columns_->Items(shown)->Width;
    }
    return RECT{x, 0, x + columns_->Items(column)->Width, HeaderHeight()};
}

int TCustomListView::HeaderColumnAt(int x) const
{
    for (int c = 0; c < columns_->Count(); ++c) {
        const RECT r = HeaderItemRect(c);
        // The right edge is excluded, so a boundary shared by two columns belongs to the one on
        // its right.
        if (x >= r.left && x < r.right)
            return c;
    }
    return -1;
}

void TCustomListView::DropHeaderColumn(int column, int x)
{
    std::vector<int> order = ColumnOrder();
    // column must be a valid column number, since erasing a position that was not found is
    // undefined. WndProc checks it before calling.
    order.erase(std::find(order.begin(), order.end(), column));
    // The dragged column goes before the first column whose middle lies right of x.
    size_t at = 0;
    while (at < order.size()) {
        // order_ is still the old one here, so the middles are measured in the layout the user
        // sees. With widths 50, 80 and 30, dropping column 0 at x = 100 passes column 1 (middle
        // 90), stops at column 2 (middle 145) and gives {1, 0, 2}.
        const RECT r = HeaderItemRect(order[at]);
        if (x < (r.left + r.right) / 2)
            break;
        ++at;
    }
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), column);
    order_ = order;
    Invalidate();
}

RECT TCustomListView::SubItemRect(int item, int subItem) const
{
    RECT h = HeaderItemRect(subItem);
    // Rows scrolled off above get a top smaller than the header height. The item number is not
    // checked, so callers must pass a real row.
    int top = HeaderHeight() + (item - topIndex_) * RowHeight();
    return RECT{h.left, top, h.right, top + RowHeight()};
}

TListItem* TCustomListView::GetItemAt(int x, int y) const
{
    if (y < HeaderHeight())
        return nullptr;
    // With top row 5, a header of 20 and rows of 17, y = 60 gives 5 + 40 / 17 = 7.
    int index = topIndex_ + (y - HeaderHeight()) / RowHeight();
    if (index >= items_->Count())
        return nullptr;
    if (!RowSelect && columns_->Count() > 0) {
        RECT first = SubItemRect(index, 0);
        if (x < first.left || x >= first.right)
            return nullptr;  // only the caption column answers
    }
    return items_->Item(index);
}

TListItem* TCustomListView::Selected() const
{
    // With several rows selected this finds the one highest in the list, not the one selected
    // last.
    for (int i = 0; i < items_->Count(); ++i)
        if (items_->Item(i)->selected_)
            return items_->Item(i);
    return nullptr;
}

int TCustomListView::SelCount() const
{
    int n = 0;
    for (int i = 0; i < items_->Count(); ++i)
        n += items_->Item(i)->selected_;
    return n;
}

int TCustomListView::ItemIndex() const
{
    TListItem* s = Selected();
    return s ? s->Index() : -1;
}

void TCustomListView::SetItemIndex(int i) { SetSelected(i >= 0 && i < items_->Count() ? items_->Item(i) : nullptr); }

void TCustomListView::SetSelected(TListItem* item)
{
    // Everything is deselected first, so an item that was already selected raises its change
    // events twice, once going off and once coming on.
    ClearSelection();
    if (item) {
        SelectItem(item, true);
        focused_ = item;
    }
}

void TCustomListView::ClearSelection()
{
    for (int i = 0; i < items_->Count(); ++i)
        SelectItem(items_->Item(i), false);
}

void TCustomListView::SelectItem(TListItem* item, bool selected)
{
    // An unchanged state raises no events, which lets callers loop over the whole list freely.
    if (item->selected_ == selected)
        return;
    // Without MultiSelect the other rows are switched off first, so handlers for the new row find
    // it the only one selected. The recursion passes false and therefore goes one level deep.
    if (selected && !MultiSelect)
        for (int i = 0; i < items_->Count(); ++i)
            if (items_->Item(i) != item && items_->Item(i)->selected_)
                SelectItem(items_->Item(i), false);
    item->selected_ = selected;
    item->Update();
    if (OnChange)
        OnChange(this, item, ctState);
    if (OnSelectItem)
        OnSelectItem(this, item, selected);
}

// index must name an existing row. Ctrl toggles the row, Shift selects a range, and a plain click
// leaves just this row selected.
void TCustomListView::ClickRow(int index, TShiftState shift)
{
    TListItem* item = items_->Item(index);
    if (MultiSelect && shift.Contains(ssCtrl)) {
        SelectItem(item, !item->selected_);
        anchor_ = index;
    } else if (MultiSelect && shift.Contains(ssShift) && anchor_ >= 0) {
        // The range works in both directions: an anchor at 6 and a click on 3 select rows 3 to 6.
        // anchor_ stays put, so a further Shift click spans from row 6 again.
        for (int i = 0; i < items_->Count(); ++i)
            SelectItem(items_->Item(i), i >= std::min(anchor_, index) && i <= std::max(anchor_, index));
    } else {
        // The others are switched off by hand because SelectItem leaves them alone under
        // MultiSelect.
        for (int i = 0; i < items_->Count(); ++i)
            if (i != index)
                SelectItem(items_->Item(i), false);
        SelectItem(item, true);
        anchor_ = index;
    }
    // Set after the selection events, whose handlers therefore still see the previously focused
    // row.
    focused_ = item;
    EnsureVisible(index);
    Invalidate();
}

void TCustomListView::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
        int x = GET_X_LPARAM(m.LParam), y = GET_Y_LPARAM(m.LParam);
        TShiftState shift;
        if (m.WParam & MK_SHIFT)
            shift << ssShift;
        if (m.WParam & MK_CONTROL)
            shift << ssCtrl;
        if (y < HeaderHeight()) {
            const int column = HeaderColumnAt(x);
            // With HeaderDragDrop on, a press may turn into a drag, so OnColumnClick waits for the
            // button to come up. Otherwise it fires on the press.
            if (m.Msg == WM_LBUTTONDOWN && column >= 0 && HeaderDragDrop) {
                headerPress_ = column;
                headerPressX_ = x;
                headerDragging_ = false;
                SetCapture(Handle());
            } else if (m.Msg == WM_LBUTTONDOWN && column >= 0 && OnColumnClick) {
                OnColumnClick(this, columns_->Items(column));
            }
        } else if (TListItem* item = GetItemAt(x, y)) {
            // A right click on a row that is already selected leaves the selection as it is, so a
            // context menu can act on several rows.
            if (m.Msg == WM_LBUTTONDOWN || !item->selected_)
                ClickRow(item->Index(), shift);
            if (m.Msg == WM_LBUTTONDOWN)
                Click();
        } else if (m.Msg == WM_LBUTTONDOWN && !MultiSelect) {
            ClearSelection();
        }
        break;
    }
    case WM_KEYDOWN: {
        WORD key = static_cast<WORD>(m.WParam);
        if (!DoKeyDown(key, TShiftState()))
            return;
        int current = focused_ ? focused_->Index() : -1;
        // -2 marks a key that does not move the focus. With no focused row, current is -1 and Down
        // goes to row 0.
        int to = -2;
        switch (key) {
        case VK_UP: to = current - 1; break;
        case VK_DOWN: to = current + 1; break;
        // A page moves one row less than is visible, so one row stays in view as context: 7 full
        // rows move by 6.
        case VK_PRIOR: to = current - std::max(VisibleRowCount() - 1, 1); break;
        case VK_NEXT: to = current + std::max(VisibleRowCount() - 1, 1); break;
        case VK_HOME: to = 0; break;
        case VK_END: to = items_->Count() - 1; break;
        default: break;
        }
        if (to != -2 && items_->Count() > 0) {
            ClickRow(std::clamp(to, 0, items_->Count() - 1), TShiftState());
            Click();
        }
        return;
    }
    case WM_MOUSEMOVE:
        // Five pixels of sideways movement turn the press into a drag. The flag then stays set,
        // even if the pointer returns to where it started.
        if (headerPress_ >= 0 && std::abs(GET_X_LPARAM(m.LParam) - headerPressX_) > 4)
            headerDragging_ = true;
        break;
    case WM_LBUTTONUP:
        if (headerPress_ >= 0) {
            // Releasing the capture ends the press (WM_CAPTURECHANGED).
            const int column = headerPress_;
            // Both values are copied before the release, because the WM_CAPTURECHANGED it causes
            // resets headerPress_.
            const bool dragged = headerDragging_;
            ReleaseCapture();
            // The number is tested again, since columns may have been deleted between press and
            // release.
            if (column < columns_->Count() && dragged)
                DropHeaderColumn(column, GET_X_LPARAM(m.LParam));
            else if (column < columns_->Count() && OnColumnClick)
                OnColumnClick(this, columns_->Items(column));
            headerPress_ = -1;
            headerDragging_ = false;
        }
        break;
    case WM_CAPTURECHANGED:
        // If the capture goes elsewhere the press is dropped, and a later button release does
        // nothing here.
        headerPress_ = -1;
        break;
    case WM_VSCROLL: {
        const int rows = std::max(VisibleRowCount(), 1);
        int by = 0;
        switch (LOWORD(m.WParam)) {
        case SB_LINEUP: by = -1; break;
        case SB_LINEDOWN: by = 1; break;
        case SB_PAGEUP: by = -rows; break;
        case SB_PAGEDOWN: by = rows; break;
        case SB_TOP: by = -topIndex_; break;
        // Deliberately too far; Scroll clamps it to the last full page.
        case SB_BOTTOM: by = items_->Count(); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: by = ScrollMessagePos(scroll_.get(), m.WParam) - topIndex_; break;
        default: break;
        }
        // The amounts above are in rows, while Scroll takes pixels and divides by the row height
        // again.
        Scroll(0, by * RowHeight());
        m.Result = 0;
        return;
    }
    case WM_HSCROLL: {
        const int step = std::max(ContentWidth() / 10, 1);
        const int code = LOWORD(m.WParam);
        // The horizontal codes share their values with the vertical ones, so SB_LINEUP means left
        // and SB_LINEDOWN right. A line is a tenth of the content width.
        const int by = code == SB_LINEUP ? -step : code == SB_LINEDOWN ? step : code == SB_PAGEUP ? -ContentWidth()
                     : code == SB_PAGEDOWN ? ContentWidth() : 0;
        Scroll(by, 0);
        m.Result = 0;
        return;
    }
    case WM_MOUSEWHEEL:
        if (!OnMouseWheel) {
            // One notch of 120 away from the user gives -3 rows, so the list moves up by three.
            // With OnMouseWheel set, the message goes to the base class instead.
            Scroll(0, -GET_WHEEL_DELTA_WPARAM(m.WParam) / WHEEL_DELTA * 3 * RowHeight());
            return;
        }
        break;
    default:
        break;
    }
    TCustomControl::WndProc(m);
}

void TCustomListView::DrawRow(int index, const RECT& row)
{
    TCanvas* c = Canvas();
    TListItem* item = items_->Item(index);
    TCustomDrawState state;
    if (item->selected_)
        state << cdsSelected;
    if (item == focused_)
        state << cdsFocused;
    // With HideSelection on, a selected row looks selected only while the control has the focus.
    bool selectedLook = item->selected_ && (Focused() || !HideSelection);
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(selectedLook ? clHighlight : Color());
    c->Font()->Assign(Font());
    c->Font()->SetColor(selectedLook ? clHighlightText : Font()->Color());
    bool defaultDraw = true;
    if (OnCustomDrawItem)
        OnCustomDrawItem(this, item, state, defaultDraw);
    if (!defaultDraw)
        return;
    // Read back after the handler, which may have changed the colours. Its brush colour is used
    // for highlighted cells, and its font colour also for rows without the selected look.
    TColor rowBrush = c->Brush()->Color();
    TColor rowFont = c->Font()->Color();
    // A list with no columns still gets one pass, which draws the caption across the whole row.
    int columns = std::max(columns_->Count(), 1);
    for (int sub = 0; sub < columns; ++sub) {
        RECT r = columns_->Count() ? SubItemRect(index, sub) : row;
        bool highlight = selectedLook && (RowSelect || sub == 0);
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(highlight ? rowBrush : Color());
        c->Font()->SetColor(highlight ? rowFont : (selectedLook ? Font()->Color() : rowFont));
        bool cellDefault = true;
        // Called once the cell's colours are set and before the fill, so the handler can change
        // them. Clearing cellDefault skips the rest of this cell, its grid lines included.
        if (OnCustomDrawSubItem)
            OnCustomDrawSubItem(this, item, sub, state, cellDefault);
        if (!cellDefault)
            continue;
        c->FillRect(r);
        // Column sub shows string sub - 1, and the test is needed because a row may hold fewer
        // strings than there are columns.
        AnsiString text = sub == 0 ? item->caption_
                                   : (sub - 1 < item->subItems_->Count() ? item->subItems_->Strings(sub - 1) : "");
        int x = r.left + 4;
        if (sub == 0 && SmallImages && item->ImageIndex >= 0) {
            SmallImages->Draw(c, r.left + 2, r.top + (r.bottom - r.top - SmallImages->Height()) / 2, item->ImageIndex);
            x += SmallImages->Width() + 2;
        }
        TAlignment align = sub < columns_->Count() ? columns_->Items(sub)->Alignment : taLeftJustify;
        int tw = c->TextWidth(text);
        // Right and centred alignment replace x, including the shift made for an icon. In a cell
        // from 0 to 100, text 30 wide starts at 66 or at 35.
        if (align == taRightJustify)
            x = r.right - 4 - tw;
        else if (align == taCenter)
            x = (r.left + r.right - tw) / 2;
        // A clear brush keeps the text from painting over the fill and the icon. The next cell
        // sets the solid style again.
        c->Brush()->SetStyle(bsClear);
        c->TextRect(r, x, r.top + 2, text);
        if (GridLines) {
            c->Pen()->SetColor(clBtnFace);
            // The lines use the last pixels inside the cell, so filling a neighbouring cell does
            // not wipe them out.
            c->MoveTo(r.right - 1, r.top);
            c->LineTo(r.right - 1, r.bottom);
            c->MoveTo(r.left, r.bottom - 1);
            c->LineTo(r.right, r.bottom - 1);
        }
    }
}

void TCustomListView::Paint()
{
    TCanvas* c = Canvas();
    int width = ContentWidth();
    // The <= draws one row more than fits whole, which fills the partly visible strip at the
    // bottom.
    for (int i = topIndex_; i < items_->Count() && i <= topIndex_ + VisibleRowCount(); ++i) {
        int top = HeaderHeight() + (i - topIndex_) * RowHeight();
        DrawRow(i, RECT{0, top, width, top + RowHeight()});
    }
    if (!ShowColumnHeaders)
        return;
    for (int col = 0; col < columns_->Count(); ++col) {
        RECT r = HeaderItemRect(col);
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(clBtnFace);
        c->FillRect(r);
        // Frame3D shrinks the rectangle it is given, so it gets a copy and r keeps the full header
        // cell for the text.
        RECT edge = r;
        Frame3D(c, edge, clBtnHighlight, clBtnShadow, 1);
        c->Font()->Assign(Font());
        c->Brush()->SetStyle(bsClear);
        c->TextRect(r, r.left + 4, r.top + 3, columns_->Items(col)->Caption);
    }
    const std::vector<int> order = ColumnOrder();
    // The column shown last gives the right end of the headers. With no columns that is 0, and the
    // fill below covers the whole strip.
    RECT last = order.empty() ? RECT{} : HeaderItemRect(order.back());
    if (last.right < width) {
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(clBtnFace);
        c->FillRect(RECT{last.right, 0, width, HeaderHeight()});
    }
}

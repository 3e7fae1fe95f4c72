// Scroll bars, list boxes, check list boxes and combo boxes.
#include "platform/VclForms.h"
#include "platform/VclStdCtrls.h"
#include "platform/qt/GdiCore.h"
#include "platform/qt/VclCore.h"
#include "platform/qt/WinCore.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>

// The bar is parented to the control's widget, so Qt destroys it with that widget while the peer
// just keeps a pointer. It starts hidden, and PlaceScrollBar decides when it shows. PlaceScrollBar
// also blocks the bar's signals, so placing the bar does not call onScroll.
void MakeScrollBar(TWinControl* control, TScrollPeer* peer, bool vertical, std::function<void(int)> onScroll)
{
    auto* bar = new QScrollBar(vertical ? Qt::Vertical : Qt::Horizontal, WidgetOf(control->Handle()));
    bar->hide();
    QObject::connect(bar, &QScrollBar::valueChanged, bar, [onScroll](int v) { onScroll(v); });
    peer->bar = bar;
}

namespace {

// The scroll code (SB_*, which TScrollCode follows) of a slider action, or -1.
int ScrollCodeOf(int action)
{
    // The codes returned below are cast straight to TScrollCode by TScrollBar, so the two
    // numberings must agree; this stops the build if the first, the last or the tracking code
    // drifts apart.
    static_assert(int(scLineUp) == SB_LINEUP && int(scTrack) == SB_THUMBTRACK && int(scBottom) == SB_BOTTOM);
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: return SB_LINEUP;
    case QAbstractSlider::SliderSingleStepAdd: return SB_LINEDOWN;
    case QAbstractSlider::SliderPageStepSub: return SB_PAGEUP;
    case QAbstractSlider::SliderPageStepAdd: return SB_PAGEDOWN;
    case QAbstractSlider::SliderToMinimum: return SB_TOP;
    case QAbstractSlider::SliderToMaximum: return SB_BOTTOM;
    case QAbstractSlider::SliderMove: return SB_THUMBTRACK;
    // SliderNoAction ends here too; callers drop a negative code without sending or scrolling
    // anything.
    default: return -1;
    }
}

// The end of a use of the bar: after the bar's own handling of the release
// (which ends a drag with SB_THUMBPOSITION), SB_ENDSCROLL.
class ScrollEndFilter : public QObject {
public:
    // The bar is the filter's QObject parent, so the filter lives exactly as long as the bar it
    // watches and nobody else has to delete it.
    ScrollEndFilter(QScrollBar* bar, HWND hwnd, UINT msg) : QObject(bar), hwnd_(hwnd), msg_(msg) {}
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() != QEvent::MouseButtonRelease || static_cast<QMouseEvent*>(e)->button() != Qt::LeftButton)
            return false;
        // The release is handed to the bar by hand so that its sliderReleased handler runs before
        // SB_ENDSCROLL goes out. Returning true afterwards keeps Qt from delivering the same
        // release a second time.
        static_cast<QScrollBar*>(watched)->event(e);
        if (IsWindow(hwnd_))
            SendMessage(hwnd_, msg_, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
        return true;
    }

private:
    HWND hwnd_;
    UINT msg_;
};

} // namespace

// Unlike MakeScrollBar, this one reports to the control's window procedure as WM_VSCROLL or
// WM_HSCROLL, so the control itself picks the new position and pushes it back through
// PlaceScrollBar. The bar's own value is an echo of that decision.
void MakeMessageScrollBar(TWinControl* control, TScrollPeer* peer, bool vertical)
{
    auto* bar = new QScrollBar(vertical ? Qt::Vertical : Qt::Horizontal, WidgetOf(control->Handle()));
    bar->hide();
    const HWND hwnd = control->Handle();
    const UINT msg = vertical ? WM_VSCROLL : WM_HSCROLL;
    // The position travels in the high word of wParam, which holds 16 bits: 70000 goes out as
    // 65535 instead of wrapping to 4464. ScrollMessagePos recovers the full number during a drag.
    // The window is tested first because the bar may still signal when the handle is gone.
    auto send = [hwnd, msg](int code, int pos) {
        if (IsWindow(hwnd))
            SendMessage(hwnd, msg, MAKEWPARAM(code, static_cast<WORD>(std::clamp(pos, 0, 0xFFFF))), 0);
    };
    // Qt emits actionTriggered after moving the slider position but before taking it over as the
    // value. That gap lets the control answer the message first.
    QObject::connect(bar, &QScrollBar::actionTriggered, bar, [bar, send](int action) {
        const int code = ScrollCodeOf(action);
        if (code < 0)
            return;
        // The message runs the control's code, which may destroy the bar, so the bar is touched
        // again only through this guarded pointer. Setting the slider back to the value then
        // leaves Qt nothing of its own to apply once the signal returns.
        const QPointer<QScrollBar> alive(bar);
        send(code, bar->sliderPosition());
        // Where the control went, not where Qt would have put the thumb.
        if (alive)
            alive->setSliderPosition(alive->value());
    });
    QObject::connect(bar, &QScrollBar::sliderReleased, bar, [bar, send] { send(SB_THUMBPOSITION, bar->value()); });
    bar->installEventFilter(new ScrollEndFilter(bar, hwnd, msg));
    peer->bar = bar;
}

// Gives a scroll handler the position without the 16-bit limit of the message: while the thumb is
// held it reads the bar itself, so row 70000 arrives as 70000. Without a bar, or with the thumb
// up, the high word of wParam has to do.
int ScrollMessagePos(const TScrollPeer* peer, WPARAM wParam)
{
    if (peer && peer->bar && peer->bar->isSliderDown())
        return peer->bar->sliderPosition();
    return HIWORD(wParam);
}

// The max given here is the last scroll position, not the number of items: 45 rows with 10 in view
// make 35. Zero or less hides the bar, which is how a caller puts away a bar it has no use for,
// with an empty rectangle.
void PlaceScrollBar(TScrollPeer* peer, const QRect& where, int max, int page, int value)
{
    QScrollBar* bar = peer->bar;
    if (!bar)
        return;
    // Signals stay blocked while range and value change, or a control updating its bar would be
    // told to scroll by its own update. The range goes first because setValue clamps to the range
    // in force.
    QSignalBlocker block(bar);
    bar->setRange(0, std::max(max, 0));
    bar->setPageStep(std::max(page, 1));
    bar->setValue(value);
    // The client under a shown bar is not painted: what the bar leaves
    // paints in the control.
    QWidget* control = bar->parentWidget();
    // The covered area is taken before the bar moves or hides; afterwards its old geometry would
    // be lost. Subtracting the new area leaves the strip the control has to repaint.
    const QRegion covered = control && bar->isVisibleTo(control) ? QRegion(bar->geometry()) : QRegion();
    bar->setGeometry(where);
    bar->setVisible(max > 0);
    const QRegion left = covered - (control && bar->isVisibleTo(control) ? QRegion(where) : QRegion());
    if (HWND hwnd = HandleOfWidget(control); hwnd && !left.isEmpty())
        for (const QRect& r : left) {
            // QRect's right and bottom are the last pixels inside, while RECT's lie one past them:
            // a bar 17 wide at x 0 has right() 16 and needs 17 here.
            const RECT rc{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
            InvalidateRect(hwnd, &rc, TRUE);
        }
}

// ---- TScrollBar -------------------------------------------------------------------------

TScrollBar::TScrollBar(TComponent* AOwner) : TWinControl(AOwner)
{
    SetBounds(0, 0, 121, kScrollBarSize);
    TabStop = true;
}

TScrollBar::~TScrollBar() = default;

namespace {

// Yields null before CreateWnd has attached the inner bar, so callers test the result and
// otherwise work on the fields alone.
QScrollBar* BarOf(TWinControlPeer* peer) { return qobject_cast<QScrollBar*>(peer->inner.data()); }

}  // namespace

void TScrollBar::CreateWnd()
{
    auto* bar = new QScrollBar(kind_ == sbVertical ? Qt::Vertical : Qt::Horizontal);
    AttachInner(this, Peer(), bar, false);
    Peer()->relayClicks = true; // OnMouseDown and OnMouseUp see the left button
    QObject::connect(bar, &QScrollBar::actionTriggered, bar, [this, bar](int action) {
        const int code = ScrollCodeOf(action);
        if (Syncing() || code < 0)
            return;
        // Qt has already moved the slider; the VCL step decides instead.
        SyncGuard guard(this);
        bar->setSliderPosition(position_);
        Scroll(static_cast<TScrollCode>(code));
    });
    // The end of a drag of the thumb, as the VCL reports it.
    QObject::connect(bar, &QScrollBar::sliderReleased, bar, [this] {
        // The end of a drag moves nothing: scEndScroll falls to the default case in Scroll, so
        // OnScroll hears the present position.
        if (!Syncing())
            Scroll(scEndScroll);
    });
    // Kind, range and position may have been set before the window existed; they wait in the
    // fields and reach the new bar here.
    Sync();
}

// Copies the fields to the Qt bar, one way. The guard makes Syncing() true meanwhile, so the
// handlers connected in CreateWnd ignore what the copying sets off.
void TScrollBar::Sync()
{
    if (QScrollBar* bar = BarOf(Peer())) {
        SyncGuard guard(this);
        bar->setOrientation(kind_ == sbVertical ? Qt::Vertical : Qt::Horizontal);
        // A page takes up part of the range, so the last position lies a page before the end: 0 to
        // 100 with a page of 10 stops at 91, where the page covers 91 to 100. With a page of 0 or
        // 1 the bar runs to 100. Scroll computes the same limit.
        bar->setRange(min_, std::max(min_, max_ - std::max(pageSize_ - 1, 0)));
        bar->setPageStep(std::max(pageSize_, LargeChange));
        bar->setSingleStep(SmallChange);
        bar->setValue(position_);
    }
}

void TScrollBar::SetKind(TScrollBarKind k)
{
    if (k == kind_)
        return;
    kind_ = k;
    // Width and height trade places, so a bar of 121 by 17 turns into one of 17 by 121 at the same
    // corner. The early return above matters: without it, setting the present kind again would
    // flip the size.
    SetBounds(Left(), Top(), Height(), Width());
    Sync();
}

void TScrollBar::SetPageSize(int p)
{
    pageSize_ = std::max(p, 0);
    Sync();
}

void TScrollBar::SetParams(int position, int min, int max)
{
    // A max below min is raised to min, which also keeps the clamp on the next line valid, since
    // std::clamp needs ordered bounds.
    max = std::max(max, min);
    position = std::clamp(position, min, max);
    bool moved = position != position_;
    min_ = min;
    max_ = max;
    position_ = position;
    Sync();
    // OnChange comes last, when fields and bar already agree, so a handler may read them or set
    // new parameters. A change of range alone does not raise it unless the clamp moves the
    // position.
    if (moved && OnChange)
        OnChange(this);
}

// Turns a scroll code into a position, limits it to the range and tells OnScroll before the
// position is set; OnChange follows from SetParams when the position really differs.
void TScrollBar::Scroll(TScrollCode code)
{
    int last = std::max(min_, max_ - std::max(pageSize_ - 1, 0));
    int pos = position_;
    int track = BarOf(Peer()) ? BarOf(Peer())->sliderPosition() : pos;
    switch (code) {
    case scLineUp: pos -= SmallChange; break;
    case scLineDown: pos += SmallChange; break;
    // A page step is the larger of the two settings, the same choice Sync makes for the bar's page
    // step: LargeChange 1 with a page of 10 moves by 10.
    case scPageUp: pos -= std::max(LargeChange, pageSize_); break;
    case scPageDown: pos += std::max(LargeChange, pageSize_); break;
    case scTop: pos = min_; break;
    case scBottom: pos = last; break;
    case scTrack:
    case scPosition: pos = track; break;
    default: break;
    }
    pos = std::clamp(pos, min_, last);
    if (OnScroll)
        OnScroll(this, code, pos);
    SetPosition(pos);
}

// ---- TCustomListBox -----------------------------------------------------------------------

TCustomListBox::TCustomListBox(TComponent* AOwner)
    : TCustomControl(AOwner), items_(new TStringList), scroll_(new TScrollPeer), columnScroll_(new TScrollPeer)
{
    SetBounds(0, 0, 121, 97);
    SetColor(clWindow);
    TabStop = true;
    // Changes to the strings come back through this hook, so the selection flags, the top index
    // and the bars follow the list without the caller doing anything.
    items_->OnChange = [this](TObject*) { ItemsChanged(); };
}

TCustomListBox::~TCustomListBox() = default;

// Both bars are made at once and start hidden; UpdateScrollBar shows at most one of them,
// depending on whether the list has columns, so a later SetColumns needs no new widgets.
void TCustomListBox::CreateWnd()
{
    MakeMessageScrollBar(this, scroll_.get(), true);
    MakeMessageScrollBar(this, columnScroll_.get(), false);
    UpdateScrollBar();
}

void TCustomListBox::BoundsChanged()
{
    TCustomControl::BoundsChanged();
    // Other rows per column move the columns' first items.
    if (columns_ > 0)
        topIndex_ = topIndex_ / VisibleRowCount() * VisibleRowCount();
    UpdateScrollBar();
}

void TCustomListBox::ItemsChanged()
{
    // The flags belong to positions, not to strings: new places at the end start unselected and
    // removed ones are cut off. The size must equal Count() before anything below paints, since
    // Selected indexes the vector directly.
    selected_.resize(static_cast<size_t>(Count()), false);
    if (itemIndex_ >= Count())
        itemIndex_ = -1;
    SetTopIndex(topIndex_);
    // Called even though SetTopIndex updates the bar too, because that method returns early when
    // the top item stays, and the range has changed with the count all the same.
    UpdateScrollBar();
    Invalidate();
}

void TCustomListBox::UpdateScrollBar()
{
    int rows = VisibleRowCount();
    if (columns_ > 0) {
        // Rounded up so that a part-filled column counts: 45 items in 10 rows make 5 columns. With
        // 3 in view the bar then runs from 0 to 2, counted in columns, not items.
        const int all = (Count() + rows - 1) / rows;
        PlaceScrollBar(scroll_.get(), QRect(), 0, 1, 0);
        PlaceScrollBar(columnScroll_.get(), QRect(0, Height() - kScrollBarSize, Width(), kScrollBarSize),
                       all - columns_, columns_, topIndex_ / rows);
        return;
    }
    PlaceScrollBar(columnScroll_.get(), QRect(), 0, 1, 0);
    PlaceScrollBar(scroll_.get(), QRect(Width() - kScrollBarSize, 0, kScrollBarSize, Height()),
                   Count() - rows, rows, topIndex_);
}

// A list of columns scrolls sideways a column at a time, any other list
// downwards a row at a time.
void TCustomListBox::Scroll(bool sideways, int code, int pos)
{
    // A message for the direction this list does not scroll in is dropped, whoever sent it.
    if (sideways != (columns_ > 0))
        return;
    const int rows = VisibleRowCount();
    const int unit = sideways ? rows : 1;            // items per step
    const int page = sideways ? columns_ : rows;     // steps per page
    const int at = topIndex_ / unit;
    int to = at;
    switch (code) {
    case SB_LINEUP: to = at - 1; break;
    case SB_LINEDOWN: to = at + 1; break;
    case SB_PAGEUP: to = at - page; break;
    case SB_PAGEDOWN: to = at + page; break;
    case SB_TOP: to = 0; break;
    // Deliberately past the end: SetTopIndex cuts it back to the last position that still fills
    // the view.
    case SB_BOTTOM: to = Count(); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: to = pos; break;
    default: return;
    }
    SetTopIndex(std::max(to, 0) * unit);
}

bool TCustomListBox::NeedsColumnBar() const
{
    // Counts the rows over the full height, without the bar. VisibleRowCount asks this method, so
    // using the reduced row count here would make the two call each other without end.
    return columns_ > 0 && Count() > std::max(Height() / std::max(itemHeight_, 1), 1) * columns_;
}

// At least 1, even for a control lower than one item, because callers divide by it. Only the
// sideways bar costs height; the upright one takes width, which ItemRect allows for.
int TCustomListBox::VisibleRowCount() const
{
    const int height = Height() - (NeedsColumnBar() ? kScrollBarSize : 0);
    return std::max(height / std::max(itemHeight_, 1), 1);
}

int TCustomListBox::PageItems() const { return VisibleRowCount() * std::max(columns_, 1); }

void TCustomListBox::SetColumns(int n)
{
    columns_ = std::max(n, 0);
    // The old top index belonged to another layout, so it is dropped first, and SetTopIndex then
    // starts from the current item, or from the first when there is none.
    topIndex_ = 0;
    SetTopIndex(itemIndex_ >= 0 ? itemIndex_ : 0);
    UpdateScrollBar();
    Invalidate();
}

// Moves the list as little as needed: an item above the view becomes the top one, an item below it
// the last. In a plain list with 5 rows, item 12 gives a top index of 8, so 8 to 12 show. An index
// of -1 leaves the list where it is.
void TCustomListBox::ScrollIntoView(int i)
{
    if (i < 0)
        return;
    if (i < topIndex_)
        SetTopIndex(i);
    else if (i >= topIndex_ + PageItems())
        SetTopIndex(columns_ > 0 ? (i / VisibleRowCount() - columns_ + 1) * VisibleRowCount() : i - PageItems() + 1);
}

void TCustomListBox::SetItemHeight(int h)
{
    // Held at 1 or more because ItemAtPos divides by the height without a test of its own.
    itemHeight_ = std::max(h, 1);
    UpdateScrollBar();
    Invalidate();
}

// Settles what the list shows first. The index is cut to the range that leaves no empty space at
// the end, so callers may pass values well outside it, and a short list stays at 0.
void TCustomListBox::SetTopIndex(int i)
{
    if (columns_ > 0) {
        // Always the first item of a column.
        const int rows = VisibleRowCount(), all = (Count() + rows - 1) / rows;
        // With 45 items, 10 rows and 3 columns, the last start is column 2: asking for item 27
        // gives 20, and so does asking for item 42.
        i = std::clamp(i / rows, 0, std::max(all - columns_, 0)) * rows;
    } else {
        i = std::clamp(i, 0, std::max(Count() - VisibleRowCount(), 0));
    }
    // No repaint when nothing moved, for instance when scrolling on at either end.
    if (i == topIndex_)
        return;
    topIndex_ = i;
    UpdateScrollBar();
    Invalidate();
}

// Relative to the control, and also defined for items outside the view, whose rectangles then lie
// outside it too.
RECT TCustomListBox::ItemRect(int index) const
{
    if (columns_ > 0) {
        const int rows = VisibleRowCount(), width = Width() / columns_;
        const int at = index - topIndex_;
        // Plain division rounds toward zero and would put the item just before the top into column
        // 0. With 10 rows, at = -1 gives -((9 + 1) / 10) = -1, and the next line places it in row
        // 9 of that column.
        const int column = at >= 0 ? at / rows : -((rows - 1 - at) / rows);
        const int top = (at - column * rows) * itemHeight_;
        return RECT{column * width, top, (column + 1) * width, top + itemHeight_};
    }
    // A plain list leaves out the strip under the upright bar, using the same condition under
    // which UpdateScrollBar shows it.
    int width = Width() - (Count() > VisibleRowCount() ? kScrollBarSize : 0);
    int top = (index - topIndex_) * itemHeight_;
    return RECT{0, top, width, top + itemHeight_};
}

// The reverse of ItemRect. A point past the last item gives -1, or Count() when existing is false,
// so such a caller can tell the space after the list from a point outside it.
int TCustomListBox::ItemAtPos(POINT p, bool existing) const
{
    if (p.y < 0)
        return -1;
    int i = topIndex_ + p.y / itemHeight_;
    if (columns_ > 0) {
        const int rows = VisibleRowCount(), width = std::max(Width() / columns_, 1);
        // Below the last row or right of the last column there is no item; without this test a
        // point under a column would be taken for an item of the next one.
        if (p.x < 0 || p.y / itemHeight_ >= rows || p.x / width >= columns_)
            return -1;
        i = topIndex_ + p.x / width * rows + p.y / itemHeight_;
    }
    if (i >= Count())
        return existing ? -1 : Count();
    return i;
}

bool TCustomListBox::Selected(int i) const
{
    if (i < 0 || i >= Count())
        return false;
    // A single-selection list answers from itemIndex_ alone; the flags are consulted in
    // multi-selection mode.
    return multiSelect_ ? selected_[static_cast<size_t>(i)] : i == itemIndex_;
}

void TCustomListBox::SetSelected(int i, bool s)
{
    if (i < 0 || i >= Count())
        return;
    if (multiSelect_)
        selected_[static_cast<size_t>(i)] = s;
    else
        itemIndex_ = s ? i : (itemIndex_ == i ? -1 : itemIndex_);
    Invalidate();
}

int TCustomListBox::SelCount() const
{
    if (!multiSelect_)
        return -1;  // as the VCL answers for a single-selection list
    return static_cast<int>(std::count(selected_.begin(), selected_.end(), true));
}

void TCustomListBox::ClearSelection()
{
    std::fill(selected_.begin(), selected_.end(), false);
    // In multi-selection mode the current item stays, since there it marks the focus and not the
    // selection.
    if (!multiSelect_)
        itemIndex_ = -1;
    Invalidate();
}

void TCustomListBox::SelectAll()
{
    if (multiSelect_)
        std::fill(selected_.begin(), selected_.end(), true);
    Invalidate();
}

void TCustomListBox::SetMultiSelect(bool m)
{
    multiSelect_ = m;
    // Flags from an earlier use of the mode are wiped, then the current item carries over as the
    // one selected item.
    std::fill(selected_.begin(), selected_.end(), false);
    if (m && itemIndex_ >= 0)
        selected_[static_cast<size_t>(itemIndex_)] = true;
    Invalidate();
}

// Setting the index also moves the anchor from which a Shift range is counted, and in
// multi-selection mode replaces the selection by this item. An index out of range means no item.
// Click is not raised here; MoveSelection does that for the user's actions.
void TCustomListBox::SetItemIndex(int i)
{
    if (i < -1 || i >= Count())
        i = -1;
    itemIndex_ = i;
    anchor_ = i;
    if (multiSelect_) {
        std::fill(selected_.begin(), selected_.end(), false);
        if (i >= 0)
            selected_[static_cast<size_t>(i)] = true;
    }
    // Keep the current item in view.
    ScrollIntoView(i);
    Invalidate();
}

// The path shared by mouse and keys. Ctrl flips one item and keeps the rest, Shift selects from
// the anchor to the item, and otherwise the item becomes the whole selection.
void TCustomListBox::MoveSelection(int index, TShiftState shift)
{
    if (Count() == 0)
        return;
    // Keys may ask for places outside the list: Page Down near the end lands on the last item, and
    // Down with no current item goes from -1 to 0.
    index = std::clamp(index, 0, Count() - 1);
    if (multiSelect_ && shift.Contains(ssCtrl)) {
        selected_[static_cast<size_t>(index)] = !selected_[static_cast<size_t>(index)];
        itemIndex_ = anchor_ = index;
    } else if (multiSelect_ && shift.Contains(ssShift) && anchor_ >= 0) {
        std::fill(selected_.begin(), selected_.end(), false);
        for (int i = std::min(anchor_, index); i <= std::max(anchor_, index); ++i)
            selected_[static_cast<size_t>(i)] = true;
        // The anchor stays where it was, so further Shift moves stretch or shrink the same range:
        // with the anchor at 3, going to 6 and then to 5 leaves 3 to 5 selected.
        itemIndex_ = index;
    } else {
        SetItemIndex(index);
    }
    Invalidate();
    Click();
}

void TCustomListBox::DrawItem(int index, RECT rect, TOwnerDrawState state)
{
    TCanvas* c = Canvas();
    bool selected = state.Contains(odSelected);
    // The colours are set before the handler is asked, so an owner-drawn item starts with the
    // right brush and font. The handler does the whole drawing, background and focus frame
    // included.
    c->Brush()->SetColor(selected ? clHighlight : Color());
    c->Font()->SetColor(selected ? clHighlightText : Font()->Color());
    if (Style != lbStandard && OnDrawItem) {
        OnDrawItem(this, index, rect, state);
        return;
    }
    c->FillRect(rect);
    // The background is already filled, so the brush is cleared for the text. Paint makes it solid
    // again before the next item.
    c->Brush()->SetStyle(bsClear);
    // Kept inside the item, so that a long text stops at its column; an item
    // lower than the text starts the text at its top.
    const AnsiString& text = items_->Strings(index);
    const int top = rect.bottom - rect.top > c->TextHeight(text) ? 1 : 0;
    c->TextRect(rect, rect.left + TextIndent(), rect.top + top, text);
    if (state.Contains(odFocused))
        c->DrawFocusRect(rect);
}

void TCustomListBox::Paint()
{
    TCanvas* c = Canvas();
    // A plain list draws one row more than fits, which covers a row cut off at the bottom. In
    // columns that extra item would belong to a column outside the view.
    const int shown = PageItems() + (columns_ > 0 ? 0 : 1);
    for (int i = topIndex_; i < Count() && i < topIndex_ + shown; ++i) {
        TOwnerDrawState state;
        if (Selected(i))
            state << odSelected;
        if (i == itemIndex_ && Focused())
            state << odFocused;
        if (!Enabled())
            state << odDisabled;
        c->Brush()->SetStyle(bsSolid);
        // The canvas is shared by all items, so a font changed while drawing one would otherwise
        // carry over to the next.
        c->Font()->Assign(Font());
        DrawItem(i, ItemRect(i), state);
    }
}

void TCustomListBox::WndProc(TMessage& m)
{
    TShiftState shift;
    if (m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK) {
        if (m.WParam & MK_SHIFT)
            shift << ssShift;
        if (m.WParam & MK_CONTROL)
            shift << ssCtrl;
        POINT p{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
        int i = ItemAtPos(p);
        if (m.Msg == WM_LBUTTONDOWN && i >= 0) {
            MoveSelection(i, shift);
            // Comes after the selection and its Click, so OnClickCheck of a check list sees the
            // clicked item as current. The x is measured from the item's own left edge, which
            // differs from the control's when there are columns.
            ItemClicked(i, p.x - ItemRect(i).left);
        }
    } else if (m.Msg == WM_KEYDOWN) {
        if (GetKeyState(VK_SHIFT) < 0)
            shift << ssShift;
        int page = PageItems();
        int to = -2;
        switch (m.WParam) {
        case VK_UP: to = itemIndex_ - 1; break;
        case VK_DOWN: to = itemIndex_ + 1; break;
        case VK_LEFT:
        case VK_RIGHT:
            // Sideways only between columns.
            if (columns_ > 0)
                to = itemIndex_ + (m.WParam == VK_LEFT ? -1 : 1) * VisibleRowCount();
            break;
        case VK_PRIOR: to = itemIndex_ - page; break;
        case VK_NEXT: to = itemIndex_ + page; break;
        case VK_HOME: to = 0; break;
        case VK_END: to = Count() - 1; break;
        default: break;
        }
        if (to != -2) {
            WORD key = static_cast<WORD>(m.WParam);
            // DoKeyDown goes first and can refuse the move by answering false. Either way the key
            // ends here and does not reach the inherited WndProc.
            if (DoKeyDown(key, shift))
                MoveSelection(to, shift);
            return;
        }
    } else if (m.Msg == WM_VSCROLL || m.Msg == WM_HSCROLL) {
        Scroll(m.Msg == WM_HSCROLL, LOWORD(m.WParam), ScrollMessagePos(m.Msg == WM_HSCROLL ? columnScroll_.get() : scroll_.get(), m.WParam));
        m.Result = 0;
        return;
    } else if (m.Msg == WM_MOUSEWHEEL && !OnMouseWheel) {
        const int step = columns_ > 0 ? VisibleRowCount() : 3;  // a column or three rows a notch
        // Turning the wheel away from the user gives a positive delta and goes toward the start:
        // 120 lowers the top index by 3. An OnMouseWheel handler switches this off and the message
        // goes to the inherited code.
        SetTopIndex(topIndex_ - GET_WHEEL_DELTA_WPARAM(m.WParam) / WHEEL_DELTA * step);
        return;
    }
    // Clicks were handled as selection above; the rest is the usual.
    if (m.Msg == WM_LBUTTONUP) {
        // The release stops here because MoveSelection raised Click at the press; OnMouseUp is
        // called directly so that its handler still hears of it.
        if (OnMouseUp)
            OnMouseUp(this, mbLeft, shift, GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam));
        return;
    }
    TCustomControl::WndProc(m);
}

// ---- TCheckListBox ------------------------------------------------------------------------

bool TCheckListBox::Checked(int i) const
{
    // The flags may be fewer than the items, since the vector grows in SetChecked and not when
    // items are added; a missing flag counts as unchecked.
    return i >= 0 && static_cast<size_t>(i) < checked_.size() && checked_[static_cast<size_t>(i)];
}

void TCheckListBox::SetChecked(int i, bool c)
{
    if (i < 0 || i >= Count())
        return;
    checked_.resize(static_cast<size_t>(Count()), false);
    checked_[static_cast<size_t>(i)] = c;
    Invalidate();
}

// The check area is a square as wide as the item is high, at the item's left edge. A click right
// of it selects the item without changing the mark. OnClickCheck follows the user's clicks here,
// while SetChecked called by the program raises nothing.
void TCheckListBox::ItemClicked(int index, int x)
{
    if (x >= ItemHeight())
        return;
    SetChecked(index, !Checked(index));
    if (OnClickCheck)
        OnClickCheck(this);
}

void TCheckListBox::DrawItem(int index, RECT rect, TOwnerDrawState state)
{
    // Text or owner drawing comes first and the box goes on top, so the base's background fill
    // cannot wipe it out.
    TCustomListBox::DrawItem(index, rect, state);
    TCanvas* c = Canvas();
    // Two pixels stay free on each side: an item 16 high gets a box of 12, from 2 to 14, and its
    // tick runs from (4, 8) through (7, 11) to (12, 4).
    int s = ItemHeight() - 4;
    RECT box{rect.left + 2, rect.top + 2, rect.left + 2 + s, rect.top + 2 + s};
    c->Brush()->SetColor(clWindow);
    c->Pen()->SetColor(clBtnShadow);
    c->Rectangle(box);
    if (Checked(index)) {
        c->Pen()->SetColor(clWindowText);
        c->Pen()->SetWidth(2);
        c->MoveTo(box.left + 2, box.top + s / 2);
        c->LineTo(box.left + s / 2 - 1, box.bottom - 3);
        c->LineTo(box.right - 2, box.top + 2);
        // The pen belongs to the shared canvas; left at 2 it would thicken the frame of the next
        // box.
        c->Pen()->SetWidth(1);
    }
}

// ---- TComboBox --------------------------------------------------------------------------

namespace {

QComboBox* ComboOf(TWinControlPeer* peer) { return qobject_cast<QComboBox*>(peer->inner.data()); }

// Owner-drawn items: OnDrawItem paints each into a bitmap that Qt shows.
class OwnerDrawDelegate : public QStyledItemDelegate {
public:
    OwnerDrawDelegate(TComboBox* box, QObject* parent) : QStyledItemDelegate(parent), box_(box) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Without a handler Qt draws the item as usual, so the delegate can be installed for all
        // styles of box.
        if (!box_->OnDrawItem) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        TBitmap bmp;
        bmp.SetSize(option.rect.width(), option.rect.height());
        TOwnerDrawState state;
        if (option.state & QStyle::State_Selected)
            state << odSelected;
        RECT r{0, 0, option.rect.width(), option.rect.height()};
        TCanvas* c = box_->Canvas();
        // The control's own canvas is pointed at the bitmap for the time of the call, because
        // handlers draw on that canvas. The rectangle they get starts at 0, 0, not at the item's
        // place in the list.
        c->SetHandle(bmp.Canvas()->Handle());
        c->Font()->Assign(box_->Font());
        c->Font()->SetColor(state.Contains(odSelected) ? clHighlightText : box_->Font()->Color());
        c->Brush()->SetColor(state.Contains(odSelected) ? clHighlight : box_->Color());
        c->FillRect(r);
        box_->OnDrawItem(box_, index.row(), r, state);
        // Detached before the bitmap goes out of scope, or the canvas would keep a handle to a
        // drawing surface that no longer exists.
        c->SetHandle(nullptr);
        auto* obj = static_cast<BitmapObject*>(ObjectOf(bmp.Handle()));
        painter->drawImage(option.rect.topLeft(), obj->surface->image);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // The width is Qt's, the height the control's ItemHeight, whether or not a handler draws
        // the items.
        return QSize(s.width(), box_->ItemHeight);
    }
private:
    TComboBox* box_;
};

// The Qt box of a TComboBox. Its list opens through showPopup (a press, a
// key, the program) and closes through hidePopup or by Qt alone (a press
// outside, a lost activation): the control hears of both, so its flag and
// its events follow the list.
class KtComboBox : public QComboBox {
public:
    std::function<void()> onShow, onHide;

    void showPopup() override
    {
        if (onShow)
            onShow();  // OnDropDown may fill the list first
        // Noted before the list opens, from both Qt and the emulated key state, so that a press
        // known to just one of the two still counts.
        const bool held = (QGuiApplication::mouseButtons() & Qt::LeftButton) || GetKeyState(VK_LBUTTON) < 0;
        QComboBox::showPopup();
        QWidget* popup = view()->window();
        // Qt sizes the list by the box and its drop button; a flat box draws
        // that button itself, and its items were cut beside the scroll bar.
        if (count() > 0) {
            // The column's hint plus whatever the popup spends around the viewport: a hint of 180
            // in a popup of 150 with a viewport of 130 needs 200. The list is widened when short
            // of that and never narrowed.
            const int needed = view()->sizeHintForColumn(0) + popup->width() - view()->viewport()->width();
            if (popup->width() < needed)
                popup->resize(needed, popup->height());
        }
        // The filters go on once per popup widget. The pointer is a QPointer, so a popup Qt has
        // destroyed compares as different and its successor gets filters again.
        if (popup != popup_) {
            popup_ = popup;
            popup->installEventFilter(this);
            view()->viewport()->installEventFilter(this);
        }
        // Opened by a press outside the box (the drop button a flat combo
        // draws beside it), Qt would close it again at that press's release.
        keepOnRelease_ = held && popup->isVisible();
        if (!popup->isVisible() && onHide)
            onHide();  // an empty list shows nothing
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::Hide:
            // Catches closings that do not pass through hidePopup. The viewport is watched too, so
            // its own Hide is told apart here.
            if (watched == popup_ && onHide)
                onHide();
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // A fresh press means the one that opened the list is over, so its release no longer
            // needs holding back.
            keepOnRelease_ = false;
            if (watched == popup_) {
                // A press on the control closes the list and ends there:
                // replayed to the control's drop button, it would open it again.
                QWidget* host = parentWidget();
                const QPoint at = static_cast<QMouseEvent*>(e)->globalPosition().toPoint();
                // Set anew at each press on the popup, because a press outside the control should
                // still be replayed to whatever lies under it.
                popup_->setAttribute(Qt::WA_NoMouseReplay, host && host->rect().contains(host->mapFromGlobal(at)));
            }
            break;
        case QEvent::MouseButtonRelease:
            if (keepOnRelease_) {
                keepOnRelease_ = false;
                // Released over an item, the item is chosen (a press dragged
                // into the list); anywhere else the list stays open.
                if (watched == popup_)
                    return true;
            }
            break;
        default:
            break;
        }
        return QComboBox::eventFilter(watched, e);
    }

private:
    QPointer<QWidget> popup_;
    bool keepOnRelease_ = false;
};

}  // namespace

TComboBox::TComboBox(TComponent* AOwner) : TWinControl(AOwner), items_(new TStringList), canvas_(new TCanvas)
{
    SetBounds(0, 0, 145, 21);
    SetColor(clWindow);
    TabStop = true;
    // Each change to the strings rebuilds the Qt list; before CreateWnd there is no box and
    // Rebuild merely checks the index.
    items_->OnChange = [this](TObject*) { Rebuild(); };
}

TComboBox::~TComboBox()
{
    // The connected lambdas hold a bare pointer to this control, and the inner box may outlive
    // this destructor's body, so the connections are cut before the fields go.
    if (Peer()->inner)
        QObject::disconnect(Peer()->inner, nullptr, nullptr, nullptr);
    // Its list may still close as the widgets go: nobody is told any more.
    if (auto* box = dynamic_cast<KtComboBox*>(Peer()->inner.data()))
        box->onShow = box->onHide = nullptr;
}

void TComboBox::CreateWnd()
{
    auto* box = new KtComboBox;
    // Hooked up before the box is handed over, so the first opening is already reported.
    box->onShow = [this] { ListShown(); };
    box->onHide = [this] { ListHidden(); };
    AttachInner(this, Peer(), box, false);
    box->setItemDelegate(new OwnerDrawDelegate(this, box));
    // Qt emits activated for the user's choice and not for setCurrentIndex, so SetItemIndex does
    // not come back as a selection.
    QObject::connect(box, qOverload<int>(&QComboBox::activated), box, [this](int i) {
        if (!Syncing())
            Chosen(i);
    });
    SetStyle(style_);
    Rebuild();
}

void TComboBox::SetStyle(TComboBoxStyle s)
{
    style_ = s;
    QComboBox* box = ComboOf(Peer());
    if (!box)
        return;
    SyncGuard guard(this);
    bool editable = s == csDropDown || s == csSimple;
    // Qt creates the line edit when the box turns editable and deletes it when it stops being so;
    // the text and the connection can therefore be given only after this call.
    box->setEditable(editable);
    if (editable) {
        box->lineEdit()->setText(QStr(text_));
        QObject::connect(box->lineEdit(), &QLineEdit::textEdited, box, [this](const QString& t) {
            if (Syncing())
                return;
            // Typing updates the index as well: text equal to an item makes that item current, and
            // anything else gives -1. textEdited is silent for setText, so text set by the program
            // does not come this way.
            text_ = AStr(t);
            itemIndex_ = items_->IndexOf(text_);
            if (OnChange)
                OnChange(this);
        });
    }
}

// Brings the Qt list in line with items_, using shown_ as a copy of what the box holds. Inserting
// X after A in A, B, C keeps A, removes C and B, then adds X, B and C.
void TComboBox::Rebuild()
{
    if (itemIndex_ >= items_->Count())
        itemIndex_ = -1;
    QComboBox* box = ComboOf(Peer());
    if (!box)
        return;
    SyncGuard guard(this);
    // Only what follows the unchanged start goes through Qt again: a list filled
    // one Add at a time (thousands of contracts) would otherwise refill the
    // whole box for every item.
    const int count = items_->Count();
    int same = 0;
    // If the box and its copy disagree in length the copy cannot be relied on; same stays 0 and
    // the box is filled from scratch.
    if (box->count() == static_cast<int>(shown_.size())) {
        const int held = std::min(count, box->count());
        while (same < held && shown_[static_cast<size_t>(same)] == items_->Strings(same))
            ++same;
    }
    if (same == 0)
        box->clear();
    // Removed from the end, so that the positions of the remaining items do not shift.
    while (box->count() > same)
        box->removeItem(box->count() - 1);
    shown_.resize(static_cast<size_t>(same));
    for (int i = same; i < count; ++i) {
        box->addItem(QStr(items_->Strings(i)));
        shown_.push_back(items_->Strings(i));
    }
    box->setMaxVisibleItems(DropDownCount);
    // Qt may pick a current item by itself while items are added, so the index is set after the
    // filling. That in turn can overwrite the edit text, which is why text_ is restored next.
    box->setCurrentIndex(itemIndex_);
    if (box->isEditable())
        box->lineEdit()->setText(QStr(text_));
    SetPlaceholder(placeholder_, placeholderColor_);
}

// Text and colour are kept even when no editable box exists yet; Rebuild calls this again with the
// stored values once there is one.
void TComboBox::SetPlaceholder(const AnsiString& text, COLORREF color)
{
    placeholder_ = text;
    placeholderColor_ = color;
    QComboBox* box = ComboOf(Peer());
    if (!box || !box->isEditable())
        return;
    QLineEdit* edit = box->lineEdit();
    QPalette palette = edit->palette();
    palette.setColor(QPalette::PlaceholderText, QColor(GetRValue(color), GetGValue(color), GetBValue(color)));
    edit->setPalette(palette);
    edit->setPlaceholderText(QStr(text));
}

// Moves the selection without raising OnChange or OnSelect; Chosen and TextChanged add their
// events themselves.
void TComboBox::SetItemIndex(int i)
{
    if (i < -1 || i >= items_->Count())
        i = -1;
    itemIndex_ = i;
    // With no item a csDropDownList box goes blank, while the other styles keep the text they
    // have, so typed text survives an index of -1.
    text_ = i >= 0 ? items_->Strings(i) : (style_ == csDropDownList ? AnsiString() : text_);
    if (QComboBox* box = ComboOf(Peer())) {
        SyncGuard guard(this);
        box->setCurrentIndex(i);
        if (box->isEditable())
            box->lineEdit()->setText(QStr(text_));
    }
}

void TComboBox::TextChanged()
{
    int i = items_->IndexOf(text_);
    // The comparison counts on the owner-drawn styles standing last in the enumeration.
    if (style_ == csDropDownList || style_ >= csOwnerDrawFixed) {
        SetItemIndex(i);  // a list shows only what it holds
    } else {
        itemIndex_ = i;
        if (QComboBox* box = ComboOf(Peer())) {
            SyncGuard guard(this);
            box->setCurrentIndex(i);
            // The line edit is used without a test, so a style that reaches this branch must be
            // one SetStyle makes editable. Set after setCurrentIndex, which would otherwise leave
            // the item's text, or none, in the field.
            box->lineEdit()->setText(QStr(text_));
        }
    }
    if (OnChange)
        OnChange(this);
}

// Index and text are settled before any handler runs, then OnSelect comes before OnChange.
// ListHidden at the end covers a list whose hiding has not been reported yet; if it has, the call
// does nothing.
void TComboBox::Chosen(int index)
{
    SetItemIndex(index);
    if (OnSelect)
        OnSelect(this);
    if (OnChange)
        OnChange(this);
    ListHidden();
}

void TComboBox::Clear()
{
    // Clearing the strings runs Rebuild through their OnChange, which empties the Qt list, but
    // text_ outlives that and is cleared separately.
    items_->Clear();
    SetText("");
}

bool TComboBox::DroppedDown() const { return dropped_; }

void TComboBox::HideDropArrow()
{
    if (QComboBox* box = ComboOf(Peer()))
        box->setStyleSheet("QComboBox { border: 0px; } QComboBox::drop-down { width: 0px; border: 0px; }"
                           " QComboBox::down-arrow { image: none; }");
}

// With a Qt box the opening is reported from within showPopup; without one the flag and the events
// still run, so the program sees the same sequence before the window exists.
void TComboBox::SetDroppedDown(bool d)
{
    if (d == dropped_)
        return;
    QComboBox* box = ComboOf(Peer());
    if (d && box)
        box->showPopup();
    else if (d)
        ListShown();
    else if (box)
        box->hidePopup();
    if (!d)
        ListHidden();  // a list Qt had closed already tells nothing more
}

void TComboBox::ListShown()
{
    if (dropped_)
        return;
    // Set before the handler runs: OnDropDown can then ask DroppedDown and get true, and setting
    // it to open again returns at once instead of recursing.
    dropped_ = true;
    if (OnDropDown)
        OnDropDown(this);
}

void TComboBox::ListHidden()
{
    // A closing can be reported by the popup's Hide, by Chosen and by SetDroppedDown; this test
    // lets the first one through, so OnCloseUp comes once per opening.
    if (!dropped_)
        return;
    dropped_ = false;
    if (OnCloseUp)
        OnCloseUp(this);
}

void TComboBox::WndProc(TMessage& m)
{
    if ((m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK) && Enabled()) {
        // A press beside the Qt box lands on the drop button the control
        // draws there: it opens or closes the list, as a native combo box's
        // button does. Presses on the box itself are Qt's.
        const QWidget* inner = Peer()->inner;
        const QPoint at(GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam));
        // The control's own bounds are tested as well, so a press reported from outside it does
        // not open the list. The message goes on to the inherited WndProc in either case.
        if (inner && inner->isVisible() && !inner->geometry().contains(at)
            && QRect(0, 0, ClientWidth(), ClientHeight()).contains(at))
            SetDroppedDown(!dropped_);
    }
    TWinControl::WndProc(m);
}

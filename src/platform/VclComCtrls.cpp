// Progress and track bars, up-down buttons, tabs and pages, tree views,
// date and time pickers, calendars and tool bars.
#include "platform/VclComCtrls.h"
#include "platform/VclExtCtrls.h"
#include "platform/VclForms.h"
#include "platform/VclMenus.h"
#include "platform/qt/VclCore.h"
#include "platform/qt/WinCore.h"

#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QFocusEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QSlider>
#include <QTabBar>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

template <class W>
W* InnerOf(TWinControlPeer* peer)
{
    return qobject_cast<W*>(peer->inner.data());
}

}  // namespace

// ---- TProgressBar ---------------------------------------------------------------------

TProgressBar::TProgressBar(TComponent* AOwner) : TWinControl(AOwner) { SetBounds(0, 0, 150, 16); }

void TProgressBar::CreateWnd()
{
    auto* bar = new QProgressBar;
    bar->setTextVisible(false);
    AttachInner(this, Peer(), bar, true);
    Sync();
}

void TProgressBar::Sync()
{
    if (auto* bar = InnerOf<QProgressBar>(Peer())) {
        bar->setRange(min_, max_);
        bar->setValue(position_);
    }
}

void TProgressBar::SetMin(int v) { min_ = v; max_ = std::max(max_, v); SetPosition(position_); }
void TProgressBar::SetMax(int v) { max_ = v; min_ = std::min(min_, v); SetPosition(position_); }

void TProgressBar::SetPosition(int v)
{
    position_ = std::clamp(v, min_, max_);
    Sync();
}

// ---- TTrackBar --------------------------------------------------------------------------

TTrackBar::TTrackBar(TComponent* AOwner) : TWinControl(AOwner)
{
    SetBounds(0, 0, 150, 45);
    TabStop = true;
}

void TTrackBar::CreateWnd()
{
    auto* s = new QSlider(orientation_ == trHorizontal ? Qt::Horizontal : Qt::Vertical);
    s->setTickPosition(QSlider::TicksBelow);
    AttachInner(this, Peer(), s, false);
    QObject::connect(s, &QSlider::valueChanged, s, [this](int v) {
        if (Syncing())
            return;
        SetPosition(v);
    });
    Sync();
}

void TTrackBar::Sync()
{
    if (auto* s = InnerOf<QSlider>(Peer())) {
        SyncGuard guard(this);
        s->setOrientation(orientation_ == trHorizontal ? Qt::Horizontal : Qt::Vertical);
        s->setRange(min_, max_);
        s->setSingleStep(LineSize);
        s->setPageStep(PageSize);
        s->setTickInterval(Frequency);
        s->setValue(position_);
    }
}

void TTrackBar::SetMin(int v) { min_ = v; max_ = std::max(max_, v); SetPosition(position_); Sync(); }
void TTrackBar::SetMax(int v) { max_ = v; min_ = std::min(min_, v); SetPosition(position_); Sync(); }

void TTrackBar::SetPosition(int v)
{
    v = std::clamp(v, min_, max_);
    bool changed = v != position_;
    position_ = v;
    Sync();
    if (changed && OnChange)
        OnChange(this);
}

void TTrackBar::SetOrientation(TTrackBarOrientation o)
{
    orientation_ = o;
    Sync();
}

// ---- TUpDown ------------------------------------------------------------------------------

TUpDown::TUpDown(TComponent* AOwner) : TCustomControl(AOwner) { SetBounds(0, 0, 16, 24); }

void TUpDown::SetAssociate(TWinControl* c)
{
    associate_ = c;
    if (c) {
        SetBounds(c->Left() + c->Width(), c->Top(), Width(), c->Height());
        c->SetText(std::to_string(position_));
    }
}

void TUpDown::SetPosition(int v)
{
    position_ = std::clamp(v, Min, Max);
    if (associate_)
        associate_->SetText(std::to_string(position_));
}

void TUpDown::Step(TUDBtnType button)
{
    // The arrows step from what the edit shows: the user may have typed since.
    if (associate_) {
        std::string text = associate_->Text();
        std::erase(text, ',');
        char* end = nullptr;
        const long typed = std::strtol(text.c_str(), &end, 10);
        if (!text.empty() && end && *end == '\0')
            position_ = static_cast<int>(std::clamp<long>(typed, Min, Max));
    }
    int next = position_ + (button == btNext ? Increment : -Increment);
    if (next > Max)
        next = Wrap ? Min : Max;
    if (next < Min)
        next = Wrap ? Max : Min;
    bool allow = true;
    if (OnChangingEx)
        OnChangingEx(this, allow, static_cast<short>(next), button == btNext ? updUp : updDown);
    if (!allow)
        return;
    SetPosition(next);
    if (OnClick)
        OnClick(this, button);
}

void TUpDown::MouseDown(TMouseButton b, TShiftState s, int x, int y)
{
    TCustomControl::MouseDown(b, s, x, y);
    if (b == mbLeft && Enabled())
        Step(y < Height() / 2 ? btNext : btPrev);
}

void TUpDown::Paint()
{
    TCanvas* c = Canvas();
    int h = Height() / 2;
    for (int half = 0; half < 2; ++half) {
        RECT r{0, half * h, Width(), half ? Height() : h};
        c->Brush()->SetColor(clBtnFace);
        c->FillRect(r);
        RECT edge = r;
        Frame3D(c, edge, clBtnHighlight, clBtnShadow, 1);
        int cx = Width() / 2, cy = (r.top + r.bottom) / 2;
        POINT tri[3] = {{cx - 3, half ? cy - 1 : cy + 2}, {cx + 3, half ? cy - 1 : cy + 2}, {cx, half ? cy + 2 : cy - 1}};
        c->Brush()->SetColor(Enabled() ? clBtnText : clGrayText);
        c->Pen()->SetColor(Enabled() ? clBtnText : clGrayText);
        c->Polygon(tri, 3);
    }
}

// ---- TTabControl, TTabSet and TPageControl -------------------------------------------------

struct TTabPeer {
    QPointer<QTabBar> bar;
    bool hidden = false;
};

TTabControl::TTabControl(TComponent* AOwner)
    : TWinControl(AOwner), tabPeer_(new TTabPeer), tabs_(new TStringList)
{
    SetBounds(0, 0, 289, 193);
    TabStop = true;
    tabs_->OnChange = [this](TObject*) {
        if (tabIndex_ >= tabs_->Count())
            tabIndex_ = tabs_->Count() - 1;
        if (tabIndex_ < 0 && tabs_->Count() > 0)
            tabIndex_ = 0;
        RebuildTabs();
    };
}

TTabControl::~TTabControl()
{
    if (tabPeer_->bar)
        QObject::disconnect(tabPeer_->bar, nullptr, nullptr, nullptr);
}

void TTabControl::CreateWnd()
{
    auto* bar = new QTabBar(WidgetOf(Handle()));
    bar->setShape(TabsAtBottom() ? QTabBar::RoundedSouth : QTabBar::RoundedNorth);
    bar->setDrawBase(false);
    bar->setExpanding(false);
    bar->setFont(QFontOf(Font()));
    tabPeer_->bar = bar;
    QObject::connect(bar, &QTabBar::tabBarClicked, bar, [this](int i) {
        if (i >= 0)
            ChooseTab(i);
    });
    RebuildTabs();
    BoundsChanged();
    bar->setVisible(!tabPeer_->hidden);
}

void TTabControl::SetTabBarVisible(bool visible)
{
    tabPeer_->hidden = !visible;
    if (tabPeer_->bar)
        tabPeer_->bar->setVisible(visible);
}

void TTabControl::RebuildTabs()
{
    QTabBar* bar = tabPeer_->bar;
    if (!bar)
        return;
    SyncGuard guard(this);
    QSignalBlocker block(bar);
    while (bar->count() > 0)
        bar->removeTab(0);
    for (int i = 0; i < tabs_->Count(); ++i)
        bar->addTab(QStr(tabs_->Strings(i)));
    bar->setCurrentIndex(tabIndex_);
}

void TTabControl::BoundsChanged()
{
    TWinControl::BoundsChanged();
    if (QTabBar* bar = tabPeer_->bar)
        bar->setGeometry(0, TabsAtBottom() ? Height() - TabHeight() : 0, Width(), TabHeight());
}

RECT TTabControl::DisplayRect() const
{
    if (TabsAtBottom())
        return RECT{0, 0, Width(), Height() - TabHeight()};
    return RECT{2, TabHeight() + 2, Width() - 2, Height() - 2};
}

RECT TTabControl::TabRect(int index) const
{
    QTabBar* bar = tabPeer_->bar;
    if (!bar || index < 0 || index >= bar->count())
        return RECT{0, 0, 0, 0};
    QRect r = bar->tabRect(index).translated(bar->pos());
    // A bar the control paints itself never scrolls: Qt's offset, kept from
    // a time the bar was too narrow for its tabs, would move them aside.
    if (tabPeer_->hidden)
        r.translate(-bar->tabRect(0).left(), 0);
    return RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

int TTabControl::IndexOfTabAt(int x, int y) const
{
    for (int i = 0; i < tabs_->Count(); ++i) {
        RECT r = TabRect(i);
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return i;
    }
    return -1;
}

void TTabControl::SetTabIndex(int i)
{
    if (i < -1 || i >= tabs_->Count() || i == tabIndex_)
        return;
    tabIndex_ = i;
    if (QTabBar* bar = tabPeer_->bar) {
        QSignalBlocker block(bar);
        bar->setCurrentIndex(i);
    }
    TabChanged();
}

bool TTabControl::ChooseTab(int index)
{
    if (index == tabIndex_)
        return false;
    bool allow = true;
    if (OnChanging)
        OnChanging(this, allow);
    if (!allow) {
        if (QTabBar* bar = tabPeer_->bar) {
            QSignalBlocker block(bar);
            bar->setCurrentIndex(tabIndex_);
        }
        return false;
    }
    SetTabIndex(index);
    if (OnChange)
        OnChange(this);
    return true;
}

void TTabControl::MouseDown(TMouseButton b, TShiftState s, int x, int y)
{
    TWinControl::MouseDown(b, s, x, y);
    int i = IndexOfTabAt(x, y);
    if (b == mbLeft && i >= 0)
        ChooseTab(i);
}

TTabSheet::TTabSheet(TComponent* AOwner) : TWinControl(AOwner) {}

TTabSheet::~TTabSheet()
{
    if (pageControl_)
        pageControl_->RemovePage(this);
}

void TTabSheet::SetPageControl(TPageControl* p)
{
    if (p == pageControl_)
        return;
    if (pageControl_)
        pageControl_->RemovePage(this);
    pageControl_ = p;
    if (p) {
        SetParent(p);
        p->AddPage(this);
    }
}

int TTabSheet::PageIndex() const
{
    if (!pageControl_)
        return -1;
    auto& pages = pageControl_->pages_;
    return static_cast<int>(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

TPageControl::TPageControl(TComponent* AOwner) : TTabControl(AOwner) {}

TPageControl::~TPageControl()
{
    // The sheets go with the control as its children; they need not tell it.
    for (TTabSheet* page : pages_)
        page->pageControl_ = nullptr;
}

void TPageControl::AddPage(TTabSheet* page)
{
    pages_.push_back(page);
    RECT r = DisplayRect();
    page->SetBoundsRect(r);
    Tabs()->Add(page->Caption());
    TabChanged();
}

void TPageControl::RemovePage(TTabSheet* page)
{
    int i = page->PageIndex();
    if (i < 0)
        return;
    pages_.erase(pages_.begin() + i);
    Tabs()->Delete(i);
    TabChanged();
}

TTabSheet* TPageControl::ActivePage() const
{
    int i = TabIndex();
    return i >= 0 && i < PageCount() ? pages_[static_cast<size_t>(i)] : nullptr;
}

void TPageControl::SetActivePage(TTabSheet* page)
{
    if (page && page->PageControl() == this)
        SetTabIndex(page->PageIndex());
}

void TPageControl::TabChanged()
{
    for (int i = 0; i < PageCount(); ++i)
        pages_[static_cast<size_t>(i)]->SetVisible(i == TabIndex());
}

void TPageControl::BoundsChanged()
{
    TTabControl::BoundsChanged();
    RECT r = DisplayRect();
    for (TTabSheet* page : pages_)
        page->SetBoundsRect(r);
}

// ---- Tree views ----------------------------------------------------------------------------

struct TTreePeer {
    QPointer<QTreeWidget> tree;
};

TTreeNode::~TTreeNode()
{
    for (TTreeNode* child : children_)
        delete child;
}

void TTreeNode::SetText(const AnsiString& t)
{
    text_ = t;
    if (item_)
        static_cast<QTreeWidgetItem*>(item_)->setText(0, QStr(t));
}

void TTreeNode::SetImageIndex(int i)
{
    imageIndex_ = i;
    owner_->owner_->Show(this);
}

int TTreeNode::Index() const
{
    const auto& list = parent_ ? parent_->children_ : owner_->roots_;
    return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

TTreeNode* TTreeNode::GetNextSibling() const
{
    const auto& list = parent_ ? parent_->children_ : owner_->roots_;
    size_t i = static_cast<size_t>(Index()) + 1;
    return i < list.size() ? list[i] : nullptr;
}

void TTreeNode::SetExpanded(bool e) { owner_->owner_->SetNodeExpanded(this, e); }

void TTreeNode::Expand(bool recurse)
{
    SetExpanded(true);
    if (recurse)
        for (TTreeNode* c : children_)
            c->Expand(true);
}

void TTreeNode::Collapse(bool recurse)
{
    SetExpanded(false);
    if (recurse)
        for (TTreeNode* c : children_)
            c->Collapse(true);
}

bool TTreeNode::Selected() const { return owner_->owner_->Selected() == this; }
void TTreeNode::SetSelected(bool s) { owner_->owner_->SetSelected(s ? this : nullptr); }

void TTreeNode::Delete()
{
    TCustomTreeView* view = owner_->owner_;
    view->Forget(this);
    auto& list = parent_ ? parent_->children_ : owner_->roots_;
    list.erase(std::find(list.begin(), list.end(), this));
    delete static_cast<QTreeWidgetItem*>(item_);
    delete this;
}

void TTreeNode::DeleteChildren()
{
    while (!children_.empty())
        children_.back()->Delete();
}

TTreeNodes::~TTreeNodes()
{
    for (TTreeNode* n : roots_)
        delete n;
}

TTreeNode* TTreeNodes::Insert(TTreeNode* parent, const AnsiString& text, void* data)
{
    auto* node = new TTreeNode(this, parent);
    node->text_ = text;
    node->Data = data;
    (parent ? parent->children_ : roots_).push_back(node);
    owner_->Show(node);
    return node;
}

TTreeNode* TTreeNodes::Add(TTreeNode* sibling, const AnsiString& text) { return AddObject(sibling, text, nullptr); }
TTreeNode* TTreeNodes::AddObject(TTreeNode* sibling, const AnsiString& text, void* data)
{
    return Insert(sibling ? sibling->parent_ : nullptr, text, data);
}
TTreeNode* TTreeNodes::AddChild(TTreeNode* parent, const AnsiString& text) { return Insert(parent, text, nullptr); }
TTreeNode* TTreeNodes::AddChildObject(TTreeNode* parent, const AnsiString& text, void* data)
{
    return Insert(parent, text, data);
}

void TTreeNodes::Clear()
{
    while (!roots_.empty())
        roots_.back()->Delete();
}

namespace {

void Flatten(const std::vector<TTreeNode*>& nodes, std::vector<TTreeNode*>& out)
{
    for (TTreeNode* n : nodes) {
        out.push_back(n);
        std::vector<TTreeNode*> kids;
        for (int i = 0; i < n->Count(); ++i)
            kids.push_back(n->Item(i));
        Flatten(kids, out);
    }
}

}  // namespace

int TTreeNodes::Count() const
{
    std::vector<TTreeNode*> all;
    Flatten(roots_, all);
    return static_cast<int>(all.size());
}

TTreeNode* TTreeNodes::Item(int i) const
{
    std::vector<TTreeNode*> all;
    Flatten(roots_, all);
    return i >= 0 && i < static_cast<int>(all.size()) ? all[static_cast<size_t>(i)] : nullptr;
}

TCustomTreeView::TCustomTreeView(TComponent* AOwner)
    : TWinControl(AOwner), items_(new TTreeNodes(this)), tree_(new TTreePeer)
{
    SetBounds(0, 0, 121, 97);
    SetColor(clWindow);
    TabStop = true;
}

TCustomTreeView::~TCustomTreeView()
{
    if (tree_->tree)
        QObject::disconnect(tree_->tree, nullptr, nullptr, nullptr);
    selected_ = nullptr;
    items_.reset();
}

TTreeNode* TCustomTreeView::NodeOfItem(void* item) const
{
    std::vector<TTreeNode*> all;
    Flatten(items_->roots_, all);
    for (TTreeNode* n : all)
        if (n->item_ == item)
            return n;
    return nullptr;
}

void TCustomTreeView::CreateWnd()
{
    auto* tree = new QTreeWidget;
    tree->setHeaderHidden(true);
    tree->setColumnCount(1);
    tree->setRootIsDecorated(ShowRoot);
    AttachInner(this, Peer(), tree, false);
    tree_->tree = tree;
    std::vector<TTreeNode*> all;
    Flatten(items_->roots_, all);
    for (TTreeNode* n : all)
        Show(n);
    // A node selected before the window was made stays the current one: Qt
    // would otherwise make the first item current when the tree is shown.
    if (selected_ && selected_->item_) {
        SyncGuard guard(this);
        tree->setCurrentItem(static_cast<QTreeWidgetItem*>(selected_->item_));
    }
    QObject::connect(tree, &QTreeWidget::currentItemChanged, tree, [this](QTreeWidgetItem* now, QTreeWidgetItem*) {
        if (Syncing())
            return;
        if (!Select(NodeOfItem(now))) {
            SyncGuard guard(this);
            tree_->tree->setCurrentItem(selected_ ? static_cast<QTreeWidgetItem*>(selected_->item_) : nullptr);
            // A press selects the item under it after this: once it has, the
            // highlight goes back to the node that stays.
            QMetaObject::invokeMethod(tree_->tree, [this] {
                SyncGuard again(this);
                tree_->tree->setCurrentItem(selected_ ? static_cast<QTreeWidgetItem*>(selected_->item_) : nullptr);
            }, Qt::QueuedConnection);
        }
    });
    QObject::connect(tree, &QTreeWidget::itemExpanded, tree, [this](QTreeWidgetItem* item) {
        if (!Syncing())
            if (TTreeNode* n = NodeOfItem(item); n && !SetNodeExpanded(n, true)) {
                SyncGuard guard(this);
                item->setExpanded(false);
            }
    });
    QObject::connect(tree, &QTreeWidget::itemCollapsed, tree, [this](QTreeWidgetItem* item) {
        if (!Syncing())
            if (TTreeNode* n = NodeOfItem(item); n && !SetNodeExpanded(n, false)) {
                SyncGuard guard(this);
                item->setExpanded(true);
            }
    });
}

void TCustomTreeView::Show(TTreeNode* node)
{
    QTreeWidget* tree = tree_->tree;
    if (!tree)
        return;
    SyncGuard guard(this);
    auto* item = static_cast<QTreeWidgetItem*>(node->item_);
    if (!item) {
        auto* parent = node->parent_ ? static_cast<QTreeWidgetItem*>(node->parent_->item_) : nullptr;
        item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        node->item_ = item;
    }
    item->setText(0, QStr(node->text_));
    if (Images && node->imageIndex_ >= 0 && node->imageIndex_ < Images->Count()) {
        TBitmap bmp;
        Images->GetBitmap(node->imageIndex_, &bmp);
        auto* obj = static_cast<BitmapObject*>(ObjectOf(bmp.Handle()));
        item->setIcon(0, QIcon(QPixmap::fromImage(obj->surface->image)));
    }
    item->setExpanded(node->expanded_);
}

void TCustomTreeView::Forget(TTreeNode* node)
{
    for (TTreeNode* c : node->children_)
        Forget(c);
    if (selected_ == node)
        selected_ = nullptr;
}

bool TCustomTreeView::Select(TTreeNode* node)
{
    if (node == selected_)
        return true;
    bool allow = true;
    if (OnChanging)
        OnChanging(this, node, allow);
    if (!allow)
        return false;
    selected_ = node;
    if (QTreeWidget* tree = tree_->tree) {
        SyncGuard guard(this);
        tree->setCurrentItem(node ? static_cast<QTreeWidgetItem*>(node->item_) : nullptr);
    }
    if (OnChange)
        OnChange(this, node);
    return true;
}

void TCustomTreeView::SetSelected(TTreeNode* node) { Select(node); }

bool TCustomTreeView::SetNodeExpanded(TTreeNode* node, bool expanded)
{
    if (node->expanded_ == expanded)
        return true;
    bool allow = true;
    if (expanded && OnExpanding)
        OnExpanding(this, node, allow);
    if (!expanded && OnCollapsing)
        OnCollapsing(this, node, allow);
    if (!allow)
        return false;
    node->expanded_ = expanded;
    if (auto* item = static_cast<QTreeWidgetItem*>(node->item_)) {
        SyncGuard guard(this);
        item->setExpanded(expanded);
    }
    if (expanded && OnExpanded)
        OnExpanded(this, node);
    if (!expanded && OnCollapsed)
        OnCollapsed(this, node);
    return true;
}

void TCustomTreeView::FullExpand()
{
    for (TTreeNode* n : items_->roots_)
        n->Expand(true);
}

void TCustomTreeView::FullCollapse()
{
    for (TTreeNode* n : items_->roots_)
        n->Collapse(true);
}

// ---- Dates and times -------------------------------------------------------------------------

namespace {

const QDate kEpoch(1899, 12, 30);

QDateTime ToQt(TDateTime d)
{
    double days = std::floor(d);
    int ms = static_cast<int>(std::lround((d - days) * 86400000.0));
    return QDateTime(kEpoch.addDays(static_cast<qint64>(days)), QTime(0, 0).addMSecs(ms));
}

TDateTime FromQt(const QDateTime& t)
{
    return static_cast<double>(kEpoch.daysTo(t.date())) + t.time().msecsSinceStartOfDay() / 86400000.0;
}

}  // namespace

TDateTime EncodeDate(int year, int month, int day) { return static_cast<double>(kEpoch.daysTo(QDate(year, month, day))); }
TDateTime EncodeTime(int h, int m, int s, int ms) { return (((h * 60 + m) * 60 + s) * 1000 + ms) / 86400000.0; }

void DecodeDate(TDateTime d, int& year, int& month, int& day)
{
    QDate q = ToQt(d).date();
    year = q.year();
    month = q.month();
    day = q.day();
}

void DecodeTime(TDateTime d, int& hour, int& minute, int& second, int& ms)
{
    QTime t = ToQt(d).time();
    hour = t.hour();
    minute = t.minute();
    second = t.second();
    ms = t.msec();
}

namespace {

// A picker works field by field: a click selects the field under it and the
// keyboard's arrival selects the field it had, so typed digits replace that
// field (Qt's edit would insert them beside a full field and refuse them).
class KtDateTimeEdit : public QDateTimeEdit {
public:
    KtDateTimeEdit() { lineEdit()->installEventFilter(this); }

protected:
    void focusInEvent(QFocusEvent* e) override
    {
        const Section field = currentSection();
        QDateTimeEdit::focusInEvent(e);
        if (e->reason() != Qt::MouseFocusReason && field != NoSection)
            setSelectedSection(field);
    }
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // The press has put the cursor in its field by the release.
        if (watched == lineEdit() && e->type() == QEvent::MouseButtonRelease && currentSection() != NoSection)
            setSelectedSection(currentSection());
        return QDateTimeEdit::eventFilter(watched, e);
    }
};

}  // namespace

TDateTimePicker::TDateTimePicker(TComponent* AOwner) : TWinControl(AOwner)
{
    SetBounds(0, 0, 186, 21);
    value_ = FromQt(QDateTime::currentDateTime());
    TabStop = true;
}

void TDateTimePicker::CreateWnd()
{
    auto* e = new KtDateTimeEdit;
    AttachInner(this, Peer(), e, false);
    QObject::connect(e, &QDateTimeEdit::dateTimeChanged, e, [this](const QDateTime& t) {
        if (Syncing())
            return;
        value_ = FromQt(t);
        if (OnChange)
            OnChange(this);
    });
    Sync();
}

void TDateTimePicker::Sync()
{
    auto* e = InnerOf<QDateTimeEdit>(Peer());
    if (!e)
        return;
    SyncGuard guard(this);
    e->setCalendarPopup(kind_ == dtkDate);
    e->setDisplayFormat(!Format.empty() ? QStr(Format) : kind_ == dtkDate ? "yyyy-MM-dd" : "HH:mm:ss");
    if (MinDate != 0)
        e->setMinimumDateTime(ToQt(MinDate));
    if (MaxDate != 0)
        e->setMaximumDateTime(ToQt(MaxDate));
    e->setDateTime(ToQt(value_));
}

void TDateTimePicker::SetKind(TDateTimeKind k)
{
    kind_ = k;
    Sync();
}

void TDateTimePicker::SetDateTime(TDateTime v)
{
    if (MinDate != 0)
        v = std::max(v, MinDate);
    if (MaxDate != 0)
        v = std::min(v, MaxDate);
    value_ = v;
    Sync();
}

TDateTime TDateTimePicker::Date() const { return std::floor(value_); }
TDateTime TDateTimePicker::Time() const { return value_ - std::floor(value_); }
void TDateTimePicker::SetDate(TDateTime d) { SetDateTime(std::floor(d) + Time()); }
void TDateTimePicker::SetTime(TDateTime t) { SetDateTime(Date() + (t - std::floor(t))); }

TMonthCalendar::TMonthCalendar(TComponent* AOwner) : TWinControl(AOwner)
{
    SetBounds(0, 0, 250, 180);
    date_ = std::floor(FromQt(QDateTime::currentDateTime()));
}

void TMonthCalendar::CreateWnd()
{
    auto* c = new QCalendarWidget;
    AttachInner(this, Peer(), c, false);
    c->setSelectedDate(ToQt(date_).date());
    QObject::connect(c, &QCalendarWidget::selectionChanged, c, [this, c] {
        if (Syncing())
            return;
        date_ = FromQt(QDateTime(c->selectedDate(), QTime(0, 0)));
        if (OnChange)
            OnChange(this);
    });
    QObject::connect(c, &QCalendarWidget::clicked, c, [this](const QDate&) {
        if (OnClick)
            OnClick(this);
    });
}

void TMonthCalendar::SetDate(TDateTime d)
{
    date_ = std::floor(d);
    if (auto* c = InnerOf<QCalendarWidget>(Peer())) {
        SyncGuard guard(this);
        c->setSelectedDate(ToQt(date_).date());
    }
}

// ---- Tool bars -------------------------------------------------------------------------------

TToolButton::TToolButton(TComponent* AOwner) : TGraphicControl(AOwner) { SetBounds(0, 0, 23, 22); }

TToolBar* TToolButton::Bar() const { return dynamic_cast<TToolBar*>(Parent()); }

void TToolButton::SetDown(bool d)
{
    if (d == down_)
        return;
    down_ = d;
    if (d && Grouped && Parent())
        for (int i = 0; i < Parent()->ControlCount(); ++i)
            if (auto* other = dynamic_cast<TToolButton*>(Parent()->Controls(i)); other && other != this && other->Grouped)
                if (other->down_) {
                    other->down_ = false;
                    other->Invalidate();
                }
    Invalidate();
}

void TToolButton::Click()
{
    if (Style == tbsCheck)
        SetDown(Grouped && down_ && !AllowAllUp ? true : !down_);
    if (Style == tbsDropDown && DropdownMenu && !OnClick) {
        POINT p = ClientToScreen(POINT{0, Height()});
        DropdownMenu->Popup(p.x, p.y);
        return;
    }
    TGraphicControl::Click();
}

void TToolButton::MouseDown(TMouseButton b, TShiftState s, int x, int y)
{
    pressed_ = b == mbLeft && Style != tbsSeparator && Style != tbsDivider;
    Invalidate();
    TGraphicControl::MouseDown(b, s, x, y);
}

void TToolButton::MouseUp(TMouseButton b, TShiftState s, int x, int y)
{
    pressed_ = false;
    Invalidate();
    TGraphicControl::MouseUp(b, s, x, y);
}

void TToolButton::Paint()
{
    TCanvas* c = Canvas();
    RECT r = ClientRect();
    if (Style == tbsSeparator || Style == tbsDivider) {
        c->Pen()->SetColor(clBtnShadow);
        c->MoveTo(Width() / 2, 2);
        c->LineTo(Width() / 2, Height() - 2);
        return;
    }
    if (down_ || pressed_) {
        RECT edge = r;
        Frame3D(c, edge, clBtnShadow, clBtnHighlight, 1);
    }
    TToolBar* bar = Bar();
    int offset = down_ || pressed_ ? 1 : 0;
    int textTop = 3;
    if (bar && bar->Images && ImageIndex >= 0) {
        int x = (Width() - bar->Images->Width()) / 2 + offset;
        bar->Images->Draw(c, x, 3 + offset, ImageIndex, Enabled());
        textTop = 3 + bar->Images->Height() + 1;
    }
    if (bar && bar->ShowCaptions() && !Caption().empty()) {
        c->Font()->SetColor(Enabled() ? Font()->Color() : clGrayText);
        c->Brush()->SetStyle(bsClear);
        c->TextOut((Width() - c->TextWidth(Caption())) / 2 + offset, textTop + offset, Caption());
    }
}

TToolBar::TToolBar(TComponent* AOwner) : TCustomControl(AOwner)
{
    SetBounds(0, 0, 150, 29);
    SetAlign(alTop);
}

int TToolBar::ButtonCount() const
{
    int n = 0;
    for (int i = 0; i < ControlCount(); ++i)
        n += dynamic_cast<TToolButton*>(Controls(i)) != nullptr;
    return n;
}

TToolButton* TToolBar::Buttons(int index) const
{
    for (int i = 0; i < ControlCount(); ++i)
        if (auto* b = dynamic_cast<TToolButton*>(Controls(i)); b && index-- == 0)
            return b;
    return nullptr;
}

void TToolBar::SetShowCaptions(bool s)
{
    showCaptions_ = s;
    ArrangeButtons();
}

void TToolBar::SetButtonSize(int w, int h)
{
    buttonWidth_ = w;
    buttonHeight_ = h;
    ArrangeButtons();
}

void TToolBar::ArrangeButtons()
{
    int x = 2, y = 2;
    for (int i = 0; i < ButtonCount(); ++i) {
        TToolButton* b = Buttons(i);
        if (!b->Visible())
            continue;
        bool separator = b->Style == tbsSeparator || b->Style == tbsDivider;
        int w = separator ? 8 : buttonWidth_;
        if (showCaptions_ && !separator) {
            TCanvas* c = Canvas();
            c->Font()->Assign(Font());
            w = std::max(w, c->TextWidth(b->Caption()) + 8);
        }
        b->SetBounds(x, y, w, buttonHeight_);
        x += w;
        if (b->Wrap) {
            x = 2;
            y += buttonHeight_;
        }
    }
    Invalidate();
}

void TToolBar::Paint()
{
    if (!Flat) {
        RECT r = ClientRect();
        Frame3D(Canvas(), r, clBtnHighlight, clBtnShadow, 1);
    }
}

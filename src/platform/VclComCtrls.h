// Common controls: image lists, list views and the smaller common controls.
#pragma once

#include "platform/VclStdCtrls.h"

// Lets an image list tell its users (list views, menus, tool bars) that it changed.
class TChangeLink : public TObject {
public:
    TNotifyEvent OnChange;
    // The image list is being destroyed (it passes itself).
    TNotifyEvent OnFree;
};

// Images of one size in a row; drawn with a transparent colour when masked.
class TImageList : public TComponent {
public:
    explicit TImageList(TComponent* AOwner);
    ~TImageList() override;
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetSize(int w, int h);
    // Images are numbered by their place in images_, so this is also the index the next added
    // image gets.
    int Count() const { return static_cast<int>(images_.size()); }
    // Adds a picture (cut into Width-wide images when wider); returns the first index.
    int Add(TBitmap* image, TBitmap* mask = nullptr);
    int AddMasked(TBitmap* image, TColor maskColor);
    // Later images move down by one: with four images, deleting index 1 turns 2 and 3 into 1 and
    // 2. The ImageIndex values held by list items, tree nodes and tool buttons are plain numbers,
    // so they then name a different picture.
    void Delete(int index);
    void Clear();
    void Draw(TCanvas* canvas, int x, int y, int index, bool enabled = true);
    void GetBitmap(int index, TBitmap* out) const;
    void RegisterChanges(TChangeLink* link);
    void UnRegisterChanges(TChangeLink* link);
    TNotifyEvent OnChange;

private:
    void Changed();
    // The unique_ptr makes an Image movable but not copyable, so images_ can grow but the vector
    // cannot be copied. maskColor has a meaning only while masked is true.
    struct Image {
        std::unique_ptr<TBitmap> bitmap;
        bool masked;
        TColor maskColor;
    };
    std::vector<Image> images_;
    // Plain pointers, not owned. A TChangeLink holds no pointer back to the list, so it cannot
    // take itself out: its user must call UnRegisterChanges before freeing it, or a dead pointer
    // stays here.
    std::vector<TChangeLink*> links_;
    int width_ = 16, height_ = 16;
};

class TCustomListView;
class TListItems;

class TListColumn : public TObject {
public:
    AnsiString Caption;
    int Width = 50;
    TAlignment Alignment = taLeftJustify;
    // Returns a stored number, not a search. It is right only as long as TListColumns rewrites
    // index_ whenever positions shift: after column 0 of three goes, the old 1 and 2 have to
    // become 0 and 1.
    int Index() const { return index_; }

private:
    friend class TListColumns;
    int index_ = 0;
};

class TListColumns : public TObject {
public:
    explicit TListColumns(TCustomListView* owner) : owner_(owner) {}
    ~TListColumns() override;
    TListColumn* Add();
    int Count() const { return static_cast<int>(columns_.size()); }
    // at() throws std::out_of_range for a bad index. A negative i is caught too, because the cast
    // turns -1 into the largest size_t.
    TListColumn* Items(int i) const { return columns_.at(static_cast<size_t>(i)); }
    void Delete(int i);
    void Clear();

private:
    TCustomListView* owner_;
    // Holds pointers, so a TListColumn* handed out by Add or Items stays valid when the vector
    // grows; it ends only when the column itself is deleted.
    std::vector<TListColumn*> columns_;
};

class TListItem : public TObject {
public:
    TListItem(TListItems* owner);
    ~TListItem() override;
    const AnsiString& Caption() const { return caption_; }
    void SetCaption(const AnsiString& c);
    // The strings belong to the item, so the returned pointer must not be freed and is dead once
    // the item is deleted.
    TStrings* SubItems() const { return subItems_.get(); }
    // An untyped pointer for the caller's use. No type is kept with it, so code that frees the
    // target must cast it back to the real type first.
    void* Data = nullptr;
    int ImageIndex = -1;
    // A plain field: assigning it runs no code, so no repaint or event can come from the
    // assignment itself, unlike a call to SetSelected.
    bool Checked = false;
    bool Selected() const { return selected_; }
    void SetSelected(bool s);
    // Focus is not stored in the item. The list view keeps one focused_ pointer, so at most one
    // item has the focus, while selected_ is a flag in each item and several can be set.
    bool Focused() const;
    void SetFocused(bool f);
    // Unlike TListColumn, an item stores no position; it has to be found through the owner, so
    // inserting or deleting other items leaves no stale number behind.
    int Index() const;
    TCustomListView* ListView() const;
    // The item's row in the client area.
    RECT DisplayRect() const;
    void MakeVisible() ;
    void Update();

private:
    friend class TCustomListView;
    TListItems* owner_;
    AnsiString caption_;
    std::unique_ptr<TStringList> subItems_;
    bool selected_ = false;
};

class TListItems : public TObject {
public:
    explicit TListItems(TCustomListView* owner) : owner_(owner) {}
    ~TListItems() override;
    TListItem* Add();
    TListItem* Insert(int index);
    void Delete(int index);
    void Clear();
    int Count() const { return static_cast<int>(items_.size()); }
    // Throws std::out_of_range for a negative or too large index instead of returning null, so
    // check against Count() first.
    TListItem* Item(int i) const { return items_.at(static_cast<size_t>(i)); }
    TListItem* operator[](int i) const { return Item(i); }
    int IndexOf(const TListItem* item) const;
    // Counts instead of setting a flag, so calls can nest: after two BeginUpdate calls and one
    // EndUpdate, updating_ is still 1. Each call needs its own EndUpdate, also when an exception
    // leaves the block early.
    void BeginUpdate() { ++updating_; }
    void EndUpdate();
    TCustomListView* Owner() const { return owner_; }

private:
    friend class TListItem;
    void Changed();
    TCustomListView* owner_;
    // The order here is the row order; topIndex_ and anchor_ in the list view are indexes into it.
    std::vector<TListItem*> items_;
    int updating_ = 0;
};

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };
// Each flag is a separate bit, so they combine without clashing: selected and focused is 1 + 16 =
// 17. A new flag has to take the next free power of two.
enum TCustomDrawStateFlag : unsigned { cdsSelected = 1, cdsGrayed = 2, cdsDisabled = 4, cdsChecked = 8,
                                       cdsFocused = 16, cdsDefault = 32, cdsHot = 64 };
// Stands in for a VCL set. Here << adds a flag to the object itself and returns it, so calls
// chain: adding cdsSelected and cdsFocused gives bits 17, and Contains(cdsHot) tests 17 & 64,
// which is 0.
struct TCustomDrawState {
    unsigned bits = 0;
    bool Contains(TCustomDrawStateFlag f) const { return (bits & f) != 0; }
    TCustomDrawState& operator<<(TCustomDrawStateFlag f) { bits |= f; return *this; }
};
enum TItemChange { ctText, ctImage, ctState };

// DefaultDraw is a reference, so the handler answers by writing to it, and the caller must give it
// a value before the call. State is a copy; changes to it do not reach the caller. An empty
// std::function throws when called, so test the event first.
typedef std::function<void(TCustomListView* Sender, TListItem* Item, TCustomDrawState State, bool& DefaultDraw)>
    TLVCustomDrawItemEvent;
typedef std::function<void(TCustomListView* Sender, TListItem* Item, int SubItem, TCustomDrawState State,
                           bool& DefaultDraw)>
    TLVCustomDrawSubItemEvent;
typedef std::function<void(TObject* Sender, TListItem* Item, bool Selected)> TLVSelectItemEvent;
typedef std::function<void(TObject* Sender, TListItem* Item, TItemChange Change)> TLVChangeEvent;
typedef std::function<void(TObject* Sender, TListColumn* Column)> TLVColumnClickEvent;

struct TScrollPeer;

// A report-style list: a header of columns over rows of items with sub-items.
class TCustomListView : public TCustomControl {
public:
    explicit TCustomListView(TComponent* AOwner);
    // Has to be defined where TScrollPeer is a complete type, because the unique_ptr deletes it
    // there. An inline or defaulted destructor in this header would not compile.
    ~TCustomListView() override;

    TListColumns* Columns() const { return columns_.get(); }
    TListItems* Items() const { return items_.get(); }
    // This and the options below are plain fields. Setting one on a visible list does not repaint
    // it; call Invalidate() afterwards to show the change.
    TViewStyle ViewStyle = vsReport;
    bool RowSelect = false;
    bool MultiSelect = false;
    bool ShowColumnHeaders = true;
    bool GridLines = false;
    bool HideSelection = true;
    bool ReadOnly = true;
    // The header's columns can be dragged to another place; a column click
    // then fires on the release of a press that did not drag.
    bool HeaderDragDrop = false;
    TImageList* SmallImages = nullptr;

    // The list has no pointer to the selected item; the selection lives in the items' selected_
    // flags, so it must be looked up there. With MultiSelect there can be several, and this
    // returns just one.
    TListItem* Selected() const;
    void SetSelected(TListItem* item);
    int SelCount() const;
    int ItemIndex() const;
    void SetItemIndex(int i);
    TListItem* ItemFocused() const { return focused_; }
    // Stores the pointer unchecked and repaints; it does not select the item or scroll to it. Null
    // means no focused item.
    void SetItemFocused(TListItem* item) { focused_ = item; Invalidate(); }
    void ClearSelection();
    TListItem* TopItem() const;
    int VisibleRowCount() const;
    int RowHeight() const;
    // Rows start below this height. With headers on, the first 20 pixels of the client area belong
    // to the header, so a y must be reduced by it before dividing by RowHeight(); with headers off
    // nothing is taken away.
    int HeaderHeight() const { return ShowColumnHeaders ? 20 : 0; }
    // Scrolls by pixels; rows move in whole rows.
    void Scroll(int dx, int dy);
    // Rectangles in the client area, of a cell and of a header item.
    RECT SubItemRect(int item, int subItem) const;
    // Takes a column index, not a place on screen; after a drag the two differ, and ColumnOrder()
    // links them.
    RECT HeaderItemRect(int column) const;
    // The columns from left to right as shown (column indexes).
    std::vector<int> ColumnOrder() const;
    TListItem* GetItemAt(int x, int y) const;

    TLVCustomDrawItemEvent OnCustomDrawItem;
    TLVCustomDrawSubItemEvent OnCustomDrawSubItem;
    TLVSelectItemEvent OnSelectItem;
    TLVChangeEvent OnChange;
    TLVColumnClickEvent OnColumnClick;

    void Paint() override;
    void WndProc(TMessage& m) override;
    void ItemsChanged();
    void EnsureVisible(int index);

protected:
    void CreateWnd() override;
    void BoundsChanged() override;
    bool ClickEvents() const override { return false; }

private:
    friend class TListItem;
    friend class TListItems;
    void SelectItem(TListItem* item, bool selected);
    void ClickRow(int index, TShiftState shift);
    void DrawRow(int index, const RECT& row);
    void UpdateScrollBar();
    int ContentWidth() const;
    int HeaderColumnAt(int x) const;
    void DropHeaderColumn(int column, int x);
    // Members are destroyed in reverse order, so items_ goes before columns_, and scroll_ before
    // both. Code run by an item's destructor can still reach the columns but cannot count on
    // scroll_.
    std::unique_ptr<TListColumns> columns_;
    std::unique_ptr<TListItems> items_;
    std::unique_ptr<TScrollPeer> scroll_;
    // Not owned. It must be cleared or moved before the item it points to is deleted, or the next
    // use reads freed memory.
    TListItem* focused_ = nullptr;
    // The two scroll offsets have different units: topIndex_ counts rows and leftPixel_ counts
    // pixels, as rows scroll whole and columns scroll smoothly. Do not mix them in one
    // calculation.
    int topIndex_ = 0;
    int leftPixel_ = 0;
    // A row index, -1 for none. As it is not a pointer, the same number names another item once a
    // row above it is inserted or deleted.
    int anchor_ = -1;
    // Starts empty, which stands for the natural order. Entries are column indexes listed by
    // place: with three columns, dragging the first to the end gives 1, 2, 0. Adding or deleting
    // columns makes an old order wrong.
    std::vector<int> order_;     // shown order once a column was dragged
    // -1 while nothing is pressed; headerPressX_ and headerDragging_ mean something only while
    // this is 0 or more. On release, headerDragging_ separates a drop from a column click.
    int headerPress_ = -1;       // the column pressed in a draggable header
    int headerPressX_ = 0;
    bool headerDragging_ = false;
};

class TListView : public TCustomListView {
public:
    using TCustomListView::TCustomListView;
};

// ---- Progress, track bars and up-down buttons ---------------------------------------------

class TProgressBar : public TWinControl {
public:
    explicit TProgressBar(TComponent* AOwner);
    int Min() const { return min_; }
    int Max() const { return max_; }
    int Position() const { return position_; }
    void SetMin(int v);
    void SetMax(int v);
    void SetPosition(int v);
    int Step = 10;
    // Passes the sum on unchecked: at 95 with Step 10, SetPosition gets 105 although max_ is 100.
    // Limits therefore belong in SetPosition, not here.
    void StepIt() { SetPosition(position_ + Step); }
    void StepBy(int delta) { SetPosition(position_ + delta); }

protected:
    void CreateWnd() override;

private:
    void Sync();
    // The getters read these copies and do not ask the native window, so a setter has to change
    // them as well as the window.
    int min_ = 0, max_ = 100, position_ = 0;
};

enum TTrackBarOrientation { trHorizontal, trVertical };

class TTrackBar : public TWinControl {
public:
    explicit TTrackBar(TComponent* AOwner);
    int Min() const { return min_; }
    int Max() const { return max_; }
    int Position() const { return position_; }
    void SetMin(int v);
    void SetMax(int v);
    void SetPosition(int v);
    TTrackBarOrientation Orientation() const { return orientation_; }
    void SetOrientation(TTrackBarOrientation o);
    // Plain fields, unlike the range and position, which go through setters. Assigning one does
    // not by itself reach a native window that already exists.
    int Frequency = 1;
    int LineSize = 1;
    int PageSize = 2;
    TNotifyEvent OnChange;

protected:
    void CreateWnd() override;

private:
    void Sync();
    int min_ = 0, max_ = 10, position_ = 0;
    TTrackBarOrientation orientation_ = trHorizontal;
};

enum TUDBtnType { btNext, btPrev };
enum TUpDownDirection { updNone, updUp, updDown };
// NewValue is a short, so a handler sees only -32768 to 32767 although Position() is an int. The
// handler refuses the step by setting AllowChange to false.
typedef std::function<void(TObject* Sender, bool& AllowChange, short NewValue, TUpDownDirection Direction)>
    TUDChangingEventEx;
typedef std::function<void(TObject* Sender, TUDBtnType Button)> TUDClickEvent;

// Two arrow buttons that step Position, shown in the Associate's text.
class TUpDown : public TCustomControl {
public:
    explicit TUpDown(TComponent* AOwner);
    int Min = 0;
    int Max = 100;
    int Increment = 1;
    bool Wrap = false;
    bool Thousands = false;
    int Position() const { return position_; }
    void SetPosition(int v);
    TWinControl* Associate() const { return associate_; }
    void SetAssociate(TWinControl* c);
    // Steps as a press on a button would.
    void Step(TUDBtnType button);
    TUDChangingEventEx OnChangingEx;
    TUDClickEvent OnClick;
    void Paint() override;

protected:
    void MouseDown(TMouseButton b, TShiftState s, int x, int y) override;
    bool ClickEvents() const override { return false; }

private:
    int position_ = 0;
    // Not owned; the associated control has its own lifetime, and this pointer must not be used
    // after it is gone.
    TWinControl* associate_ = nullptr;
};

// ---- Tabs and pages -----------------------------------------------------------------------

struct TTabPeer;
typedef std::function<void(TObject* Sender, bool& AllowChange)> TTabChangingEvent;

// A row of tabs over an area for controls. OnChanging may refuse a change.
class TTabControl : public TWinControl {
public:
    explicit TTabControl(TComponent* AOwner);
    // Needs the full TTabPeer type for the unique_ptr, so it must be defined in a source file that
    // has it.
    ~TTabControl() override;
    TStrings* Tabs() const { return tabs_.get(); }
    // -1 means no tab is chosen, so test for it before using the result as an index into Tabs().
    int TabIndex() const { return tabIndex_; }
    void SetTabIndex(int i);
    int TabHeight() const { return 22; }
    // Where the controls of the current tab go.
    RECT DisplayRect() const;
    // The tab's rectangle in the client area.
    RECT TabRect(int index) const;
    int IndexOfTabAt(int x, int y) const;
    TNotifyEvent OnChange;
    TTabChangingEvent OnChanging;

protected:
    void CreateWnd() override;
    void BoundsChanged() override;
    // A user's choice of tab: asks OnChanging, then moves.
    bool ChooseTab(int index);
    void MouseDown(TMouseButton b, TShiftState s, int x, int y) override;
    // A hook for derived classes. TPageControl overrides it to follow the current tab; a plain tab
    // control has no pages to switch.
    virtual void TabChanged() {}
    // Virtual, so TTabSet can move the strip below the area. During this class's constructor a
    // call still gets false, even for a TTabSet, since the derived part does not exist yet; read
    // it later, for instance in CreateWnd.
    virtual bool TabsAtBottom() const { return false; }
    // Hides the standard tab strip of a control that paints its own tabs
    // (its geometry still answers TabRect).
    void SetTabBarVisible(bool visible);
    void RebuildTabs();
    std::unique_ptr<TTabPeer> tabPeer_;

private:
    std::unique_ptr<TStringList> tabs_;
    int tabIndex_ = -1;
};

// Tabs drawn below their area, as a sheet selector.
class TTabSet : public TTabControl {
public:
    using TTabControl::TTabControl;

protected:
    bool TabsAtBottom() const override { return true; }
};

class TPageControl;

class TTabSheet : public TWinControl {
public:
    explicit TTabSheet(TComponent* AOwner);
    ~TTabSheet() override;
    TPageControl* PageControl() const { return pageControl_; }
    void SetPageControl(TPageControl* p);
    // No index is stored in the sheet; its place in the page control's pages_ is the only source,
    // so a sheet without a page control has none.
    int PageIndex() const;
    bool TabVisible = true;

private:
    friend class TPageControl;
    // One half of a two-way link: a sheet that points to a page control must also be in that
    // control's pages_. Change both together, through SetPageControl, or one side keeps a pointer
    // to a dead object.
    TPageControl* pageControl_ = nullptr;
};

class TPageControl : public TTabControl {
public:
    explicit TPageControl(TComponent* AOwner);
    ~TPageControl() override;
    int PageCount() const { return static_cast<int>(pages_.size()); }
    TTabSheet* Pages(int i) const { return pages_.at(static_cast<size_t>(i)); }
    TTabSheet* ActivePage() const;
    void SetActivePage(TTabSheet* page);
    // There is no separate page index. The inherited tab index serves for both, -1 included, so
    // tabs and pages_ must stay in the same order and number.
    int ActivePageIndex() const { return TabIndex(); }
    void SetActivePageIndex(int i) { SetTabIndex(i); }

protected:
    void TabChanged() override;
    void BoundsChanged() override;

private:
    friend class TTabSheet;
    void AddPage(TTabSheet* page);
    void RemovePage(TTabSheet* page);
    void PageCaptionChanged();
    std::vector<TTabSheet*> pages_;
};

// ---- Tree views ----------------------------------------------------------------------------

class TTreeNodes;
class TCustomTreeView;
struct TTreePeer;

class TTreeNode : public TObject {
public:
    ~TTreeNode() override;
    const AnsiString& Text() const { return text_; }
    void SetText(const AnsiString& t);
    void* Data = nullptr;
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int i);
    int SelectedIndex = -1;
    TTreeNode* Parent() const { return parent_; }
    // Counts direct children only, while TTreeNodes::Count() covers the whole tree. A node with
    // two children that have three each answers 2.
    int Count() const { return static_cast<int>(children_.size()); }
    TTreeNode* Item(int i) const { return children_.at(static_cast<size_t>(i)); }
    bool HasChildren() const { return !children_.empty(); }
    int Index() const;
    // Walks up to the root on every call: a top-level node is 0, its child 1, its grandchild 2.
    // The cost grows with the depth.
    int Level() const { return parent_ ? parent_->Level() + 1 : 0; }
    TTreeNode* GetFirstChild() const { return children_.empty() ? nullptr : children_.front(); }
    // Siblings are the parent's children_, or the roots_ of the owner when parent_ is null; code
    // that walks siblings has to handle both.
    TTreeNode* GetNextSibling() const;
    bool Expanded() const { return expanded_; }
    void SetExpanded(bool e);
    void Expand(bool recurse);
    void Collapse(bool recurse);
    // Not a flag of the node: the tree view holds a single selected_ pointer, so selecting one
    // node ends the selection of another.
    bool Selected() const;
    void SetSelected(bool s);
    void Delete();
    void DeleteChildren();
    TTreeNodes* Owner() const { return owner_; }

private:
    friend class TTreeNodes;
    friend class TCustomTreeView;
    // Private, so nodes can be made only by TTreeNodes and the tree view. Other code uses Add or
    // AddChild, which keeps each node in exactly one list of siblings.
    TTreeNode(TTreeNodes* owner, TTreeNode* parent) : owner_(owner), parent_(parent) {}
    TTreeNodes* owner_;
    TTreeNode* parent_;
    std::vector<TTreeNode*> children_;
    AnsiString text_;
    int imageIndex_ = -1;
    bool expanded_ = false;
    void* item_ = nullptr;  // the row that shows it
};

class TTreeNodes : public TObject {
public:
    explicit TTreeNodes(TCustomTreeView* owner) : owner_(owner) {}
    ~TTreeNodes() override;
    // A node after the last sibling of `sibling` (a top-level node when null).
    TTreeNode* Add(TTreeNode* sibling, const AnsiString& text);
    TTreeNode* AddObject(TTreeNode* sibling, const AnsiString& text, void* data);
    TTreeNode* AddChild(TTreeNode* parent, const AnsiString& text);
    TTreeNode* AddChildObject(TTreeNode* parent, const AnsiString& text, void* data);
    void Clear();
    // Nodes in display order (depth first), as the VCL numbers them.
    int Count() const;
    // With roots A and D, and B and C under A, the numbers are A 0, B 1, C 2, D 3. No numbering is
    // stored, so each call must work it out from the tree; for a full pass, GetFirstChild and
    // GetNextSibling avoid repeating that.
    TTreeNode* Item(int i) const;
    TTreeNode* GetFirstNode() const { return roots_.empty() ? nullptr : roots_.front(); }
    // Does nothing, unlike the counter in TListItems: changes made between the two calls are not
    // held back.
    void BeginUpdate() {}
    void EndUpdate() {}
    TCustomTreeView* Owner() const { return owner_; }

private:
    friend class TTreeNode;
    friend class TCustomTreeView;
    TTreeNode* Insert(TTreeNode* parent, const AnsiString& text, void* data);
    TCustomTreeView* owner_;
    std::vector<TTreeNode*> roots_;
};

typedef std::function<void(TObject* Sender, TTreeNode* Node, bool& AllowChange)> TTVChangingEvent;
typedef std::function<void(TObject* Sender, TTreeNode* Node)> TTVChangedEvent;
// Serves both expanding and collapsing. Allow is a reference; setting it to false refuses the
// change.
typedef std::function<void(TObject* Sender, TTreeNode* Node, bool& Allow)> TTVExpandingEvent;

class TCustomTreeView : public TWinControl {
public:
    explicit TCustomTreeView(TComponent* AOwner);
    ~TCustomTreeView() override;
    TTreeNodes* Items() const { return items_.get(); }
    TTreeNode* Selected() const { return selected_; }
    void SetSelected(TTreeNode* node);
    TImageList* Images = nullptr;
    bool ShowLines = true;
    bool ShowRoot = true;
    bool ReadOnly = true;
    void FullExpand();
    void FullCollapse();
    TTVChangingEvent OnChanging;
    TTVChangedEvent OnChange;
    TTVExpandingEvent OnExpanding;
    TTVExpandingEvent OnCollapsing;
    TTVChangedEvent OnExpanded;
    TTVChangedEvent OnCollapsed;

protected:
    void CreateWnd() override;

private:
    friend class TTreeNode;
    friend class TTreeNodes;
    void Show(TTreeNode* node);
    void Forget(TTreeNode* node);
    bool Select(TTreeNode* node);
    bool SetNodeExpanded(TTreeNode* node, bool expanded);
    TTreeNode* NodeOfItem(void* item) const;
    // tree_ is declared after items_ and so is destroyed first. Unless the destructor body clears
    // the nodes earlier, their destructors run when the native tree is already gone.
    std::unique_ptr<TTreeNodes> items_;
    std::unique_ptr<TTreePeer> tree_;
    // Not owned, and it must not outlive its node: deleting a node, or a parent above it, has to
    // reset this pointer.
    TTreeNode* selected_ = nullptr;
};

class TTreeView : public TCustomTreeView {
public:
    using TCustomTreeView::TCustomTreeView;
};

// ---- Dates and times -------------------------------------------------------------------------

// Days since 1899-12-30, the fraction being the time of day.
typedef double TDateTime;
// Day 0 is 1899-12-30, so 1900-01-01 is 2.0.
TDateTime EncodeDate(int year, int month, int day);
// Returns a part of a day: 18:00 is 0.75. Adding it to a date gives both in one value, so 2.75 is
// 1900-01-01 at 18:00.
TDateTime EncodeTime(int hour, int minute, int second, int ms);
void DecodeDate(TDateTime d, int& year, int& month, int& day);
// A millisecond is 1/86400000 of a day and most such fractions are not exact in a double, so
// rounding matters here: cutting off could turn a whole second into 999 ms of the one before.
void DecodeTime(TDateTime d, int& hour, int& minute, int& second, int& ms);

enum TDateTimeKind { dtkDate, dtkTime };

class TDateTimePicker : public TWinControl {
public:
    explicit TDateTimePicker(TComponent* AOwner);
    TDateTimeKind Kind() const { return kind_; }
    void SetKind(TDateTimeKind k);
    TDateTime DateTime() const { return value_; }
    void SetDateTime(TDateTime v);
    TDateTime Date() const;
    TDateTime Time() const;
    void SetDate(TDateTime d);
    void SetTime(TDateTime t);
    AnsiString Format;  // empty: the short date or time format
    // As 0 stands for no limit, day 0 itself cannot be used as one.
    TDateTime MinDate = 0, MaxDate = 0;  // 0: no limit
    TNotifyEvent OnChange;
    // Digits typed into it are its own, never a hotkey.
    int TypedLines() const override { return 1; }

protected:
    void CreateWnd() override;

private:
    void Sync();
    TDateTimeKind kind_ = dtkDate;
    // Date and time share this one number, the whole part for the day and the fraction for the
    // time. Changing one alone means keeping the other part of the old value.
    TDateTime value_ = 0;
};

class TMonthCalendar : public TWinControl {
public:
    explicit TMonthCalendar(TComponent* AOwner);
    TDateTime Date() const { return date_; }
    void SetDate(TDateTime d);
    TNotifyEvent OnClick;
    TNotifyEvent OnChange;

protected:
    void CreateWnd() override;

private:
    TDateTime date_ = 0;
};

// ---- Tool bars ------------------------------------------------------------------------------

enum TToolButtonStyle { tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider };
class TToolBar;

class TToolButton : public TGraphicControl {
public:
    explicit TToolButton(TComponent* AOwner);
    TToolButtonStyle Style = tbsButton;
    int ImageIndex = -1;
    bool Wrap = false;  // the button ends its row
    bool Grouped = false;
    bool AllowAllUp = false;
    // The lasting state of a button that stays in, kept apart from pressed_, which holds only
    // while the mouse button is down.
    bool Down() const { return down_; }
    void SetDown(bool d);
    // The left mouse button went down on it and is not yet released.
    bool Pressed() const { return pressed_; }
    TPopupMenu* DropdownMenu = nullptr;
    void Click() override;
    void Paint() override;

protected:
    void MouseDown(TMouseButton b, TShiftState s, int x, int y) override;
    void MouseUp(TMouseButton b, TShiftState s, int x, int y) override;

private:
    // The button stores no pointer to its bar, so the bar is looked up when needed; a button that
    // is not on a tool bar has none.
    TToolBar* Bar() const;
    bool down_ = false;
    bool pressed_ = false;
};

// A bar of tool buttons laid out left to right.
class TToolBar : public TCustomControl {
public:
    explicit TToolBar(TComponent* AOwner);
    TImageList* Images = nullptr;
    bool ShowCaptions() const { return showCaptions_; }
    void SetShowCaptions(bool s);
    bool Flat = true;
    int ButtonWidth() const { return buttonWidth_; }
    int ButtonHeight() const { return buttonHeight_; }
    void SetButtonSize(int w, int h);
    // The bar has no list of its own buttons, so the count and Buttons(i) must be worked out from
    // the controls on it.
    int ButtonCount() const;
    TToolButton* Buttons(int i) const;
    // Places the buttons one after another; a wrapping button ends its row.
    void ArrangeButtons();
    void Paint() override;

private:
    bool showCaptions_ = false;
    // One size for the whole bar, changed through SetButtonSize so that the buttons can be placed
    // again.
    int buttonWidth_ = 23, buttonHeight_ = 22;
};

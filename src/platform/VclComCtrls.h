// Common controls: image lists, list views and the smaller common controls.
#pragma once

#include "platform/VclStdCtrls.h"

// Lets an image list tell its users (list views, menus, tool bars) that it changed.
class TChangeLink : public TObject {
public:
    TNotifyEvent OnChange;
};

// Images of one size in a row; drawn with a transparent colour when masked.
class TImageList : public TComponent {
public:
    explicit TImageList(TComponent* AOwner);
    ~TImageList() override;
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetSize(int w, int h);
    int Count() const { return static_cast<int>(images_.size()); }
    // Adds a picture (cut into Width-wide images when wider); returns the first index.
    int Add(TBitmap* image, TBitmap* mask = nullptr);
    int AddMasked(TBitmap* image, TColor maskColor);
    void Delete(int index);
    void Clear();
    void Draw(TCanvas* canvas, int x, int y, int index, bool enabled = true);
    void GetBitmap(int index, TBitmap* out) const;
    void RegisterChanges(TChangeLink* link);
    void UnRegisterChanges(TChangeLink* link);
    TNotifyEvent OnChange;

private:
    void Changed();
    struct Image {
        std::unique_ptr<TBitmap> bitmap;
        bool masked;
        TColor maskColor;
    };
    std::vector<Image> images_;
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
    TListColumn* Items(int i) const { return columns_.at(static_cast<size_t>(i)); }
    void Delete(int i);
    void Clear();

private:
    TCustomListView* owner_;
    std::vector<TListColumn*> columns_;
};

class TListItem : public TObject {
public:
    TListItem(TListItems* owner);
    ~TListItem() override;
    const AnsiString& Caption() const { return caption_; }
    void SetCaption(const AnsiString& c);
    TStrings* SubItems() const { return subItems_.get(); }
    void* Data = nullptr;
    int ImageIndex = -1;
    bool Checked = false;
    bool Selected() const { return selected_; }
    void SetSelected(bool s);
    bool Focused() const;
    void SetFocused(bool f);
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
    TListItem* Item(int i) const { return items_.at(static_cast<size_t>(i)); }
    TListItem* operator[](int i) const { return Item(i); }
    int IndexOf(const TListItem* item) const;
    void BeginUpdate() { ++updating_; }
    void EndUpdate();
    TCustomListView* Owner() const { return owner_; }

private:
    friend class TListItem;
    void Changed();
    TCustomListView* owner_;
    std::vector<TListItem*> items_;
    int updating_ = 0;
};

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };
enum TCustomDrawStateFlag : unsigned { cdsSelected = 1, cdsGrayed = 2, cdsDisabled = 4, cdsChecked = 8,
                                       cdsFocused = 16, cdsDefault = 32, cdsHot = 64 };
struct TCustomDrawState {
    unsigned bits = 0;
    bool Contains(TCustomDrawStateFlag f) const { return (bits & f) != 0; }
    TCustomDrawState& operator<<(TCustomDrawStateFlag f) { bits |= f; return *this; }
};
enum TItemChange { ctText, ctImage, ctState };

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
    ~TCustomListView() override;

    TListColumns* Columns() const { return columns_.get(); }
    TListItems* Items() const { return items_.get(); }
    TViewStyle ViewStyle = vsReport;
    bool RowSelect = false;
    bool MultiSelect = false;
    bool ShowColumnHeaders = true;
    bool GridLines = false;
    bool HideSelection = true;
    bool ReadOnly = true;
    TImageList* SmallImages = nullptr;

    TListItem* Selected() const;
    void SetSelected(TListItem* item);
    int SelCount() const;
    int ItemIndex() const;
    void SetItemIndex(int i);
    TListItem* ItemFocused() const { return focused_; }
    void SetItemFocused(TListItem* item) { focused_ = item; Invalidate(); }
    void ClearSelection();
    TListItem* TopItem() const;
    int VisibleRowCount() const;
    int RowHeight() const;
    int HeaderHeight() const { return ShowColumnHeaders ? 20 : 0; }
    // Scrolls by pixels; rows move in whole rows.
    void Scroll(int dx, int dy);
    // Rectangles in the client area, of a cell and of a header item.
    RECT SubItemRect(int item, int subItem) const;
    RECT HeaderItemRect(int column) const;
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
    std::unique_ptr<TListColumns> columns_;
    std::unique_ptr<TListItems> items_;
    std::unique_ptr<TScrollPeer> scroll_;
    TListItem* focused_ = nullptr;
    int topIndex_ = 0;
    int leftPixel_ = 0;
    int anchor_ = -1;
};

class TListView : public TCustomListView {
public:
    using TCustomListView::TCustomListView;
};

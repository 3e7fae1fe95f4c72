// Standard controls: labels, buttons, check boxes, group boxes, edits and memos.
#pragma once

#include "platform/VclControls.h"

#include <algorithm>
#include <vector>

enum TTextLayout { tlTop, tlCenter, tlBottom };

// A text drawn on its parent. A link-style label shows its caption
// underlined in the link colour with a hand cursor.
class TLabel : public TGraphicControl {
public:
    explicit TLabel(TComponent* AOwner);
    void Paint() override;
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool a);
    bool WordWrap = false;
    bool Transparent = true;
    TAlignment Alignment = taLeftJustify;
    TTextLayout Layout = tlTop;
    bool ShowAccelChar = true;
    // Link style: underline, link colour and the hand cursor.
    void SetLinkStyle(bool link);
    bool LinkStyle() const { return link_; }

protected:
    void TextChanged() override { AdjustSize(); }
    // A new colour alone keeps the size: the label still paints again.
    void FontChanged() override
    {
        AdjustSize();
        Invalidate();
    }

private:
    void AdjustSize();
    bool autoSize_ = true;
    bool link_ = false;
};

class TButtonControl : public TWinControl {
public:
    using TWinControl::TWinControl;
};

// A push button; clicking sets the form's ModalResult to its own.
class TButton : public TButtonControl {
public:
    explicit TButton(TComponent* AOwner);
    void Click() override;
    int ModalResult = 0;  // a TModalResult
    bool Default = false;
    bool Cancel = false;

protected:
    void CreateWnd() override;
    void TextChanged() override;
    void MouseDown(TMouseButton b, TShiftState s, int x, int y) override;
    void MouseUp(TMouseButton b, TShiftState s, int x, int y) override;
};

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

// Setting Checked, like a click, runs OnClick.
class TCheckBox : public TButtonControl {
public:
    explicit TCheckBox(TComponent* AOwner);
    bool Checked() const { return state_ == cbChecked; }
    void SetChecked(bool c) { SetState(c ? cbChecked : cbUnchecked); }
    TCheckBoxState State() const { return state_; }
    void SetState(TCheckBoxState s);
    bool AllowGrayed = false;
    TAlignment Alignment = taRightJustify;

protected:
    void CreateWnd() override;
    void TextChanged() override;
    void Clicked() override;

private:
    void Sync();
    TCheckBoxState state_ = cbUnchecked;
};

// Checking one unchecks the radio buttons beside it (same parent).
class TRadioButton : public TButtonControl {
public:
    explicit TRadioButton(TComponent* AOwner);
    bool Checked() const { return checked_; }
    void SetChecked(bool c);

protected:
    void CreateWnd() override;
    void TextChanged() override;
    void Clicked() override { SetChecked(true); }

private:
    void Sync();
    bool checked_ = false;
};

// A frame with a caption that holds other controls.
class TGroupBox : public TCustomControl {
public:
    explicit TGroupBox(TComponent* AOwner);
    void Paint() override;
};

enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };

// A one-line edit. Text is GBK; MaxLength counts bytes, as the GBK
// program does (0: no limit).
class TEdit : public TWinControl {
public:
    explicit TEdit(TComponent* AOwner);
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int n);
    char PasswordChar() const { return passwordChar_; }
    void SetPasswordChar(char c);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool r);
    // Only the digits 0-9 get in, typed, committed by an input method or pasted.
    bool NumbersOnly() const { return numbersOnly_; }
    void SetNumbersOnly(bool n);
    // Whether text inserted at byte offset at, making after, may stay: asked
    // of every insertion however it arrives (keys, input method, paste, drop).
    virtual bool AcceptsInsert(const AnsiString& after, size_t at, const AnsiString& inserted) const;
    TEditCharCase CharCase = ecNormal;
    // Focus from the keyboard (or SetFocus) selects the whole text.
    bool AutoSelect = true;
    void SetFocus() override;
    void SelectAll();
    void ClearSelection();
    void Clear() { SetText(""); }
    int SelStart() const;
    void SetSelStart(int pos);
    int SelLength() const;
    void SetSelLength(int len);
    AnsiString SelText() const;
    bool Modified = false;
    TNotifyEvent OnChange;
    int TypedLines() const override { return 1; }

protected:
    const AnsiString& GetTextRef() const override;
    void CreateWnd() override;
    void TextChanged() override;
    void ColorChanged() override;

private:
    friend class EditInsertValidator;
    void Sync();
    void Edited();
    int maxLength_ = 0;
    char passwordChar_ = 0;
    bool readOnly_ = false;
    bool numbersOnly_ = false;
};

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// Several lines of plain text; Lines follows what is typed.
class TMemo : public TWinControl {
public:
    explicit TMemo(TComponent* AOwner);
    ~TMemo() override;
    TStrings* Lines() const { return lines_.get(); }
    int TypedLines() const override { return std::max(1, lines_->Count()); }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool r);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool w);
    TScrollStyle ScrollBars = ssNone;
    int MaxLength = 0;
    void Clear() { lines_->Clear(); }
    void SelectAll();
    // The selection in GBK bytes of Text, as for an edit.
    int SelStart() const;
    void SetSelStart(int pos);
    int SelLength() const;
    void SetSelLength(int len);
    // Replaces the selection with text (GBK), as one step the user can undo.
    void SetSelText(const AnsiString& text);
    bool CanUndo() const;
    void Undo();
    void CutToClipboard();
    void CopyToClipboard();
    void PasteFromClipboard();
    void ClearSelection();
    TNotifyEvent OnChange;

protected:
    const AnsiString& GetTextRef() const override;
    void CreateWnd() override;
    void TextChanged() override;
    void ColorChanged() override;
    bool WantReturns() const override { return !readOnly_; }

private:
    void PushLines();
    std::unique_ptr<TStringList> lines_;
    bool readOnly_ = false;
    bool wordWrap_ = true;
    bool pulling_ = false;
    mutable AnsiString cache_;
};

enum TOwnerDrawStateFlag : unsigned {
    odSelected = 1, odGrayed = 2, odDisabled = 4, odChecked = 8, odFocused = 16, odDefault = 32,
    odHotLight = 64, odInactive = 128, odNoAccel = 256, odNoFocusRect = 512, odComboBoxEdit = 4096,
};
struct TOwnerDrawState {
    unsigned bits = 0;
    TOwnerDrawState() = default;
    TOwnerDrawState(TOwnerDrawStateFlag f) : bits(f) {}
    bool Contains(TOwnerDrawStateFlag f) const { return (bits & f) != 0; }
    TOwnerDrawState& operator<<(TOwnerDrawStateFlag f) { bits |= f; return *this; }
};
typedef std::function<void(TWinControl* Control, int Index, RECT Rect, TOwnerDrawState State)> TDrawItemEvent;

enum TScrollCode { scLineUp, scLineDown, scPageUp, scPageDown, scPosition, scTrack, scTop, scBottom,
                   scEndScroll };
enum TScrollBarKind { sbHorizontal, sbVertical };
typedef std::function<void(TObject* Sender, TScrollCode ScrollCode, int& ScrollPos)> TScrollEvent;

struct TScrollPeer;

// A scroll bar. OnScroll sees each step (and may change where it ends);
// OnChange follows Position.
class TScrollBar : public TWinControl {
public:
    explicit TScrollBar(TComponent* AOwner);
    ~TScrollBar() override;
    TScrollBarKind Kind() const { return kind_; }
    void SetKind(TScrollBarKind k);
    int Min() const { return min_; }
    int Max() const { return max_; }
    int Position() const { return position_; }
    void SetMin(int v) { SetParams(position_, v, max_); }
    void SetMax(int v) { SetParams(position_, min_, v); }
    void SetPosition(int v) { SetParams(v, min_, max_); }
    void SetParams(int position, int min, int max);
    int SmallChange = 1;
    int LargeChange = 1;
    int PageSize() const { return pageSize_; }
    void SetPageSize(int p);
    // Moves as a user's step would: OnScroll, then the new Position.
    void Scroll(TScrollCode code);
    TNotifyEvent OnChange;
    TScrollEvent OnScroll;

protected:
    void CreateWnd() override;

private:
    void Sync();
    TScrollBarKind kind_ = sbHorizontal;
    int min_ = 0, max_ = 100, position_ = 0, pageSize_ = 0;
};

enum TListBoxStyle { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable };

// A list drawn by the layer (or by OnDrawItem when owner-drawn), with a
// vertical scroll bar when the items do not fit.
class TCustomListBox : public TCustomControl {
public:
    explicit TCustomListBox(TComponent* AOwner);
    ~TCustomListBox() override;
    TStrings* Items() const { return items_.get(); }
    int Count() const { return items_->Count(); }
    int ItemIndex() const { return itemIndex_; }
    void SetItemIndex(int i);
    bool MultiSelect() const { return multiSelect_; }
    void SetMultiSelect(bool m);
    bool Selected(int i) const;
    void SetSelected(int i, bool s);
    int SelCount() const;
    void ClearSelection();
    void SelectAll();
    bool Sorted() const { return items_->Sorted(); }
    void SetSorted(bool s) { items_->SetSorted(s); }
    TListBoxStyle Style = lbStandard;
    int ItemHeight() const { return itemHeight_; }
    void SetItemHeight(int h);
    int TopIndex() const { return topIndex_; }
    void SetTopIndex(int i);
    // Columns > 0: that many columns side by side; the items fill a column
    // top to bottom, then the next, and the list scrolls sideways by whole
    // columns. 0 (the default): one column that scrolls up and down.
    int Columns() const { return columns_; }
    void SetColumns(int n);
    // Rows that fit whole in the client area (in each column).
    int VisibleRowCount() const;
    RECT ItemRect(int index) const;
    // The item at a client point, or -1.
    int ItemAtPos(POINT p, bool existing = true) const;
    void Clear() { items_->Clear(); }
    TDrawItemEvent OnDrawItem;

    void Paint() override;
    void WndProc(TMessage& m) override;

protected:
    virtual void DrawItem(int index, RECT rect, TOwnerDrawState state);
    virtual int TextIndent() const { return 2; }
    // A click on an item (after selection) at x within the item.
    virtual void ItemClicked(int index, int x) {}
    void CreateWnd() override;
    void BoundsChanged() override;
    void ItemsChanged();
    void MoveSelection(int index, TShiftState shift);
    std::unique_ptr<TStringList> items_;
    std::vector<bool> selected_;
    int itemIndex_ = -1;
    int anchor_ = -1;

private:
    void UpdateScrollBar();
    // WM_VSCROLL or WM_HSCROLL (sideways) with its SB_ code and position.
    void Scroll(bool sideways, int code, int pos);
    // Items shown at once, and what brings item i into them.
    int PageItems() const;
    void ScrollIntoView(int i);
    bool NeedsColumnBar() const;
    bool multiSelect_ = false;
    int itemHeight_ = 16;
    int topIndex_ = 0;
    int columns_ = 0;
    std::unique_ptr<TScrollPeer> scroll_;
    std::unique_ptr<TScrollPeer> columnScroll_;
};

class TListBox : public TCustomListBox {
public:
    using TCustomListBox::TCustomListBox;
};

// A list box with a check box on each item; clicking the box toggles it.
class TCheckListBox : public TCustomListBox {
public:
    using TCustomListBox::TCustomListBox;
    bool Checked(int i) const;
    void SetChecked(int i, bool c);
    TNotifyEvent OnClickCheck;

protected:
    void DrawItem(int index, RECT rect, TOwnerDrawState state) override;
    int TextIndent() const override { return ItemHeight() + 2; }
    void ItemClicked(int index, int x) override;

private:
    std::vector<bool> checked_;
};

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

// A drop-down list, with an edit unless the style is a list style.
class TComboBox : public TWinControl {
public:
    explicit TComboBox(TComponent* AOwner);
    ~TComboBox() override;
    TStrings* Items() const { return items_.get(); }
    TComboBoxStyle Style() const { return style_; }
    // An editable combo box takes typing as its edit would.
    int TypedLines() const override { return style_ == csDropDown || style_ == csSimple ? 1 : 0; }
    void SetStyle(TComboBoxStyle s);
    int ItemIndex() const { return itemIndex_; }
    void SetItemIndex(int i);
    bool Sorted() const { return items_->Sorted(); }
    void SetSorted(bool s) { items_->SetSorted(s); }
    int DropDownCount = 8;
    int ItemHeight = 16;
    int MaxLength = 0;
    bool DroppedDown() const;
    // Leaves out the widget's own drop-down arrow, for a combo box that
    // draws its button beside the widget.
    void HideDropArrow();
    void SetDroppedDown(bool d);
    // Grey text the edit of an editable combo shows while its text is empty.
    void SetPlaceholder(const AnsiString& text, COLORREF color);
    void Clear();
    // Where OnDrawItem draws an owner-drawn item (the item's own bitmap).
    TCanvas* Canvas() const { return canvas_.get(); }
    TNotifyEvent OnChange;
    TNotifyEvent OnSelect;
    TNotifyEvent OnDropDown;
    TNotifyEvent OnCloseUp;
    TDrawItemEvent OnDrawItem;
    void WndProc(TMessage& m) override;

protected:
    void CreateWnd() override;
    void TextChanged() override;

private:
    void Rebuild();
    void Chosen(int index);
    // The list opens or closes, whoever asked: the flag and the events follow.
    void ListShown();
    void ListHidden();
    std::unique_ptr<TStringList> items_;
    std::vector<AnsiString> shown_;  // the texts the Qt box holds
    std::unique_ptr<TCanvas> canvas_;
    TComboBoxStyle style_ = csDropDown;
    int itemIndex_ = -1;
    bool dropped_ = false;
    AnsiString placeholder_;
    COLORREF placeholderColor_ = 0;
};

class TRichEdit;

// Paragraph format of the selected paragraphs of a rich edit.
class TParaAttributes : public TObject {
public:
    explicit TParaAttributes(TRichEdit* owner) : owner_(owner) {}
    TAlignment Alignment() const;
    void SetAlignment(TAlignment a);
    // Pixels: the first line's indent, and every line's from the left.
    int FirstIndent() const;
    void SetFirstIndent(int px);
    int LeftIndent() const;
    void SetLeftIndent(int px);
    int RightIndent() const;
    void SetRightIndent(int px);

private:
    TRichEdit* owner_;
};

typedef std::function<void(TObject* Sender, const AnsiString& URL)> TURLClickEvent;

// Formatted text with paragraph alignment and indents; with AutoURLDetect,
// web addresses in the text become links that raise OnURLClick.
class TRichEdit : public TWinControl {
public:
    explicit TRichEdit(TComponent* AOwner);
    ~TRichEdit() override;
    TStrings* Lines() const { return lines_.get(); }
    int TypedLines() const override { return std::max(1, lines_->Count()); }
    TParaAttributes* Paragraph() const { return paragraph_.get(); }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool r);
    bool AutoURLDetect() const { return autoUrl_; }
    void SetAutoURLDetect(bool a);
    bool WordWrap = true; // taken when the text is next set
    TScrollStyle ScrollBars = ssNone;
    int SelStart() const;
    void SetSelStart(int pos);
    int SelLength() const;
    void SetSelLength(int len);
    void SelectAll();
    // The selected text (GBK), lines ending in "\r\n".
    AnsiString SelText() const;
    void Clear() { lines_->Clear(); }
    // Plain text (GBK lines) or, for .htm/.html, formatted text.
    bool LoadFromFile(const AnsiString& fileName);
    TNotifyEvent OnChange;
    TURLClickEvent OnURLClick;

protected:
    const AnsiString& GetTextRef() const override;
    void CreateWnd() override;
    void TextChanged() override;
    void ColorChanged() override;
    bool WantReturns() const override { return !readOnly_; }

private:
    friend class TParaAttributes;
    void PushLines();
    std::unique_ptr<TStringList> lines_;
    std::unique_ptr<TParaAttributes> paragraph_;
    bool readOnly_ = false;
    bool autoUrl_ = false;
    bool pulling_ = false;
    mutable AnsiString cache_;
};

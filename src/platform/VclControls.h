// Controls: the common base, windowed controls (each one a window of the
// registry in platform/Win.h, with a Handle and a window procedure) and
// graphic controls drawn on their parent. GUI thread only.
#pragma once

#include "platform/VclGraphics.h"
#include "platform/Win.h"

#include <memory>
#include <vector>

class TWinControl;
class TForm;
class TPopupMenu;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
enum TAnchorKind : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
struct TAnchors {
    unsigned bits = akLeft | akTop;
    TAnchors() = default;
    TAnchors(TAnchorKind k) : bits(k) {}
    bool Contains(TAnchorKind k) const { return (bits & k) != 0; }
    TAnchors& operator<<(TAnchorKind k) { bits |= k; return *this; }
    TAnchors& operator>>(TAnchorKind k) { bits &= ~static_cast<unsigned>(k); return *this; }
    bool operator==(const TAnchors& o) const { return bits == o.bits; }
};
inline TAnchors operator|(TAnchorKind a, TAnchorKind b) { TAnchors s(a); return s << b; }
inline TAnchors operator|(TAnchors a, TAnchorKind b) { return a << b; }

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
enum TBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };

typedef int TCursor;
enum : TCursor {
    crDefault = 0, crNone = -1, crArrow = -2, crCross = -3, crIBeam = -4, crSizeNESW = -6,
    crSizeNS = -7, crSizeNWSE = -8, crSizeWE = -9, crUpArrow = -10, crHourGlass = -11,
    crDrag = -12, crNoDrop = -13, crHSplit = -14, crVSplit = -15, crNo = -18, crAppStart = -19,
    crHelp = -20, crHandPoint = -21, crSizeAll = -22,
};
// The cursor handle of a TCursor (null for crDefault).
HCURSOR CursorHandle(TCursor cursor);

class TControl : public TComponent {
public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;

    TWinControl* Parent() const { return parent_; }
    virtual void SetParent(TWinControl* parent);
    // The form this control sits on, or null.
    TForm* GetParentForm() const;

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
    virtual void SetBounds(int left, int top, int width, int height);
    RECT BoundsRect() const { return RECT{left_, top_, left_ + width_, top_ + height_}; }
    void SetBoundsRect(const RECT& r) { SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top); }
    virtual int ClientWidth() const { return width_; }
    virtual int ClientHeight() const { return height_; }
    void SetClientWidth(int w) { SetWidth(width_ - ClientWidth() + w); }
    void SetClientHeight(int h) { SetHeight(height_ - ClientHeight() + h); }
    RECT ClientRect() const { return RECT{0, 0, ClientWidth(), ClientHeight()}; }

    bool Visible() const { return visible_; }
    void SetVisible(bool v);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // Visible, and so are all its parents.
    bool Showing() const;
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool e);
    const AnsiString& Caption() const { return text_; }
    void SetCaption(const AnsiString& s) { SetText(s); }
    const AnsiString& Text() const { return GetTextRef(); }
    void SetText(const AnsiString& s);

    TAlign Align() const { return align_; }
    void SetAlign(TAlign a);
    TAnchors Anchors() const { return anchors_; }
    void SetAnchors(TAnchors a) { anchors_ = a; }
    TFont* Font() const { return font_.get(); }
    bool ParentFont() const { return parentFont_; }
    void SetParentFont(bool p);
    TColor Color() const { return color_; }
    void SetColor(TColor c);
    bool ParentColor() const { return parentColor_; }
    void SetParentColor(bool p);
    const AnsiString& Hint() const { return hint_; }
    void SetHint(const AnsiString& h) { hint_ = h; HintChanged(); }
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool s) { showHint_ = s; HintChanged(); }
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor c);
    TPopupMenu* PopupMenu() const { return popupMenu_; }
    void SetPopupMenu(TPopupMenu* m) { popupMenu_ = m; }

    virtual void Invalidate();
    void Repaint() { Invalidate(); Update(); }
    void Refresh() { Repaint(); }
    virtual void Update();
    void BringToFront();
    void SendToBack();
    POINT ClientToScreen(POINT p) const;
    POINT ScreenToClient(POINT p) const;
    // Runs the control's message handling at once, as SendMessage would.
    LRESULT Perform(UINT msg, WPARAM wParam, LPARAM lParam);
    // What the control does when clicked: runs OnClick.
    virtual void Click();
    virtual void DblClick();

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;
    TNotifyEvent OnResize;

    // Messages a control gets: a windowed control's window procedure, or what
    // its parent passes on to a graphic control.
    virtual void WndProc(TMessage& m);

protected:
    virtual const AnsiString& GetTextRef() const { return text_; }
    virtual void BoundsChanged() {}
    virtual void VisibleChanged() {}
    virtual void EnabledChanged() {}
    virtual void TextChanged() {}
    virtual void FontChanged() {}
    virtual void ColorChanged() {}
    virtual void HintChanged() {}
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseMove(TShiftState shift, int x, int y);
    // The mouse left the control: OnMouseLeave, and the application's hint,
    // when it is this control's, goes with it.
    void MouseLeft();
    // A left click (down and up inside); runs Click unless a control does
    // more (a check box toggles).
    virtual void Clicked() { Click(); }
    // Whether a left button press and release make a click.
    virtual bool ClickEvents() const { return true; }
    void Resized();
    // Handles mouse messages; true when m was one.
    bool MouseMessage(TMessage& m);
    AnsiString text_;

private:
    friend class TWinControl;
    void ParentFontChanged();
    void ParentColorChanged();
    TWinControl* parent_ = nullptr;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool visible_ = true;
    bool enabled_ = true;
    TAlign align_ = alNone;
    TAnchors anchors_;
    std::unique_ptr<TFont> font_;
    bool parentFont_ = true;
    TColor color_ = clBtnFace;
    bool parentColor_ = false;
    AnsiString hint_;
    bool showHint_ = false;
    TCursor cursor_ = crDefault;
    TPopupMenu* popupMenu_ = nullptr;
    bool pressed_ = false;
    bool settingFont_ = false;
};

struct TCreateParams {
    DWORD Style;
    DWORD ExStyle;
    int X, Y, Width, Height;
    HWND WndParent;
};

struct TWinControlPeer;

class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* AOwner);
    ~TWinControl() override;

    // The window, created on first need (with the parent's).
    HWND Handle();
    bool HandleAllocated() const { return hwnd_ != nullptr; }
    void HandleNeeded() { Handle(); }

    int ControlCount() const { return static_cast<int>(controls_.size()); }
    TControl* Controls(int i) const { return controls_[static_cast<size_t>(i)]; }
    // The visible, enabled graphic or windowed child under a client point.
    TControl* ControlAtPos(POINT p, bool allowDisabled = false) const;

    bool Focused() const;
    virtual bool CanFocus() const;
    virtual void SetFocus();
    int TabOrder() const;
    void SetTabOrder(int order);
    bool TabStop = false;
    bool DoubleBuffered = false;
    // Realigns aligned children (the VCL does so on every resize).
    void Realign();
    void DisableAlign() { ++alignDisabled_; }
    void EnableAlign();
    int ClientWidth() const override;
    int ClientHeight() const override;

    void Invalidate() override;
    void Update() override;

    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TKeyPressEvent OnKeyPress;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TMouseWheelEvent OnMouseWheel;

    void WndProc(TMessage& m) override;
    void DefaultHandler(TMessage& m);
    // The lines of text the control takes typing into (EM_GETLINECOUNT): 0
    // for a control that takes no text.
    virtual int TypedLines() const { return 0; }

    // Key events as a user's typing raises them: the form's preview first
    // (KeyPreview), then the control's own; false when a handler ate the key.
    bool DoKeyDown(WORD& key, TShiftState shift);
    bool DoKeyUp(WORD& key, TShiftState shift);
    bool DoKeyPress(char& key);
    // A control's own character filter, before any key event: false swallows
    // the character; it may change it.
    virtual bool FilterChar(char& key) { (void)key; return true; }
    // The focus reached a control (null: none of ours): OnExit of the one
    // that had it, then OnEnter, each once per move.
    static void FocusMoved(TWinControl* now);

protected:
    virtual void CreateParams(TCreateParams& params);
    // A control that reports OnEnter and OnExit itself, from its focus
    // messages (the owner-drawn skinned controls), is not reported by SetFocus.
    virtual bool ReportsFocusItself() const { return false; }
    // Where the Qt widget sits: inset from the client edges (a control that
    // draws its own border around it), or hidden (a control that paints itself).
    void SetInnerInset(int px) { SetInnerMargins(px, px, px, px); }
    void SetInnerMargins(int left, int top, int right, int bottom);
    void SetInnerVisible(bool visible);
    // The window exists: a control builds its Qt side here.
    virtual void CreateWnd() {}
    // Draws the client area: the background, then (CustomControl) Paint.
    virtual void PaintWindow(HDC dc);
    // Draws the visible graphic children over the client area.
    void PaintControls(HDC dc);
    // Leaves the visible opaque graphic children out of dc's clip; the
    // SaveDC level to restore, or 0 when there are none.
    int ExcludeOpaqueControls(HDC dc);
    void BoundsChanged() override;
    void VisibleChanged() override;
    void EnabledChanged() override;
    void TextChanged() override;
    void FontChanged() override;
    void ColorChanged() override;
    void HintChanged() override;
    // Enter belongs to the control (a memo's new line), not the default button.
    virtual bool WantReturns() const { return false; }
    // Tab belongs to the control (a grid stepping its cells), not the tab order.
    virtual bool WantTabs() const { return false; }
    void ApplyWindowStyle();
    // The Qt widget that does the control's work, filling its client area.
    TWinControlPeer* Peer() const { return peer_.get(); }
    // True while the control's state is being pushed into its Qt side.
    bool Syncing() const { return syncing_ > 0; }
    struct SyncGuard {
        explicit SyncGuard(TWinControl* c) : c_(c) { ++c_->syncing_; }
        ~SyncGuard() { --c_->syncing_; }
        TWinControl* c_;
    };
    DWORD ExtraStyle = 0;  // WS_ flags a control adds (borders, scroll bars)
    DWORD ExtraExStyle = 0;

private:
    friend class TControl;
    friend struct TWinControlPeer;
    static LRESULT StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void InsertControl(TControl* c);
    void RemoveControl(TControl* c);
    void AlignControls();
    void AnchorControls(int oldWidth, int oldHeight);
    void RouteMouse(TMessage& m);
    HWND hwnd_ = nullptr;
    std::vector<TControl*> controls_;
    std::unique_ptr<TWinControlPeer> peer_;
    TControl* mouseControl_ = nullptr;  // graphic child holding the mouse
    TControl* hoverControl_ = nullptr;
    bool mouseInside_ = false;
    int alignDisabled_ = 0;
    int syncing_ = 0;
    int oldClientWidth_ = -1, oldClientHeight_ = -1;
};

// A control drawn on its parent, with no window of its own.
class TGraphicControl : public TControl {
public:
    explicit TGraphicControl(TComponent* AOwner);
    ~TGraphicControl() override;
    TCanvas* Canvas() const { return canvas_.get(); }
    // Draws the control through Canvas (its origin at the control's corner).
    virtual void Paint() {}
    // Paint writes every pixel of the control (csOpaque): its parent paints
    // no background under it first.
    bool Opaque = false;

private:
    std::unique_ptr<TCanvas> canvas_;
};

// A windowed control that draws itself through Canvas.
class TCustomControl : public TWinControl {
public:
    explicit TCustomControl(TComponent* AOwner);
    ~TCustomControl() override;
    TCanvas* Canvas() const { return canvas_.get(); }
    virtual void Paint() {}

protected:
    void PaintWindow(HDC dc) override;

private:
    std::unique_ptr<TCanvas> canvas_;
};

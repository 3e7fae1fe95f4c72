// Forms, the application object, the screen and timers.
#pragma once

#include "platform/VclControls.h"

#include <functional>
#include <set>

class TMainMenu;

typedef int TModalResult;
enum : TModalResult {
    mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7,
    mrAll = 8, mrNoToAll = 9, mrYesToAll = 10,
};

enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TPosition { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter,
                 poDesktopCenter, poMainFormCenter, poOwnerFormCenter };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TBorderIcon : unsigned { biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8 };

typedef std::function<void(TObject* Sender, TCloseAction& Action)> TCloseEvent;
typedef std::function<void(TObject* Sender, bool& CanClose)> TCloseQueryEvent;

// A top-level window with controls on it. OnCreate runs once, when
// Application->CreateForm made the form or else just before it first shows.
// Width and Height are the client size: the frame belongs to the desktop.
class TForm : public TWinControl {
public:
    explicit TForm(TComponent* AOwner);
    ~TForm() override;

    TCanvas* Canvas() const { return canvas_.get(); }
    void Show();
    // Shows the form and runs a nested loop until ModalResult is set (or the
    // form closes); returns ModalResult. Other windows keep running.
    TModalResult ShowModal();
    void Close();
    bool CloseQuery();
    // Deletes the form once the messages being handled are done.
    void Release();
    bool Modal() const { return modal_; }

    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult r) { modalResult_ = r; }
    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle s);
    unsigned BorderIcons() const { return borderIcons_; }
    void SetBorderIcons(unsigned icons);
    TFormStyle FormStyle() const { return formStyle_; }
    void SetFormStyle(TFormStyle s);
    TPosition Position() const { return position_; }
    void SetPosition(TPosition p) { position_ = p; }
    TWindowState WindowState() const;
    void SetWindowState(TWindowState s);
    TWinControl* ActiveControl() const { return activeControl_; }
    void SetActiveControl(TWinControl* c);
    TMainMenu* Menu() const { return menu_; }
    void SetMenu(TMainMenu* menu);
    HICON Icon = nullptr;
    bool KeyPreview = false;
    bool Active() const;

    // MDI-like panes: the children shown inside an fsMDIForm.
    int MDIChildCount() const;
    TForm* MDIChildren(int i) const;
    TForm* ActiveMDIChild() const;

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TNotifyEvent OnPaint;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;

    void WndProc(TMessage& m) override;
    // Runs OnCreate if it has not run yet.
    void DoCreate();
    // Runs OnDestroy once. Release and the application run it before they
    // delete a form, while the derived form is whole; the destructor runs it
    // otherwise, when only the TForm part is left.
    void DoDestroy();
    // Enter and Esc press the default and cancel buttons, Tab and Shift+Tab
    // move the focus along the tab order; true when used.
    bool DialogKey(WORD key, TShiftState shift);
    // Focuses the next (or previous) control in tab order.
    void SelectNext(bool backwards);
    void SetActiveControlField(TWinControl* c) { activeControl_ = c; }
    // Saves what the form shows (its Qt widgets included) as PNG; GBK name.
    bool SaveImage(const AnsiString& fileName);

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void PaintWindow(HDC dc) override;
    void VisibleChanged() override;
    virtual void Paint();
    // The part of the client that Paint covers with its own pixels in the
    // form's present state, whatever the clip: the background erase leaves
    // it alone. Empty unless a form says so.
    virtual RECT PaintCovers() const { return RECT{}; }

private:
    void ApplyFlags();
    void PlaceOnShow();
    void FinishModal();
    std::unique_ptr<TCanvas> canvas_;
    TModalResult modalResult_ = mrNone;
    TBorderStyle borderStyle_ = bsSizeable;
    unsigned borderIcons_ = biSystemMenu | biMinimize | biMaximize;
    TFormStyle formStyle_ = fsNormal;
    TPosition position_ = poDesigned;
    TWinControl* activeControl_ = nullptr;
    TMainMenu* menu_ = nullptr;
    bool created_ = false;
    bool destroyed_ = false;
    bool modal_ = false;
    bool placed_ = false;
    bool shownOnce_ = false;
};

typedef std::function<void(MSG& Msg, bool& Handled)> TMessageEvent;

class TApplication : public TComponent {
public:
    TApplication();

    // Makes a form (its owner is the application); the first becomes MainForm.
    template <class F>
    void CreateForm(F*& reference)
    {
        reference = new F(this);
        if (!MainForm)
            MainForm = reference;
        reference->DoCreate();
    }
    void Initialize() {}
    // Shows the main form and runs the message loop until Terminate or the
    // main form closes.
    void Run();
    void Terminate();
    bool Terminated() const { return terminated_; }
    // Runs every pending message (OnMessage sees the posted ones) and returns.
    void ProcessMessages();
    void Minimize();
    void Restore();
    void BringToFront();
    int MessageBox(const AnsiString& text, const AnsiString& caption, UINT flags);
    // A hidden window of the application, for messages and timers.
    HWND Handle();

    TForm* MainForm = nullptr;
    AnsiString Title;
    HICON Icon = nullptr;
    bool ShowHint = true;
    TColor HintColor = clInfoBk;
    int HintPause = 500;
    const AnsiString& Hint() const { return hint_; }
    void SetHint(const AnsiString& hint);

    TMessageEvent OnMessage;
    TNotifyEvent OnHint;
    TNotifyEvent OnMinimize;
    TNotifyEvent OnRestore;

private:
    bool Dispatch(MSG& msg);
    AnsiString hint_;
    bool terminated_ = false;
    HWND handle_ = nullptr;
};

class TScreen : public TComponent {
public:
    TScreen();
    int Width() const;
    int Height() const;
    TCursor Cursor() const { return cursor_; }
    // Overrides every window's cursor until set back to crDefault.
    void SetCursor(TCursor c);
    HCURSOR Cursors(TCursor c) const { return CursorHandle(c); }
    int FormCount() const { return static_cast<int>(forms_.size()); }
    TForm* Forms(int i) const { return forms_[static_cast<size_t>(i)]; }
    TForm* ActiveForm() const;
    TWinControl* ActiveControl() const;
    int PixelsPerInch = 96;

private:
    friend class TForm;
    friend class TApplication;
    std::vector<TForm*> forms_;
    TCursor cursor_ = crDefault;
};

extern TApplication* Application;
extern TScreen* Screen;

// Calls OnTimer every Interval milliseconds while Enabled.
class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* AOwner);
    ~TTimer() override;
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool e);
    UINT Interval() const { return interval_; }
    void SetInterval(UINT ms);
    // An enabled timer whose owner has nothing for it to do stops waking the
    // program until Wake; it stays Enabled. SetEnabled ends the rest.
    void Rest();
    void Wake();
    bool Resting() const { return resting_; }
    TNotifyEvent OnTimer;

private:
    static void Tick(HWND, UINT, UINT_PTR id, DWORD);
    void Restart();
    bool enabled_ = true;
    bool resting_ = false;
    UINT interval_ = 1000;
    UINT_PTR id_ = 0;
};

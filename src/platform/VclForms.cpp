// Forms, modal loops, the application object, the screen and timers.
#include "platform/VclForms.h"
#include "platform/App.h"
#include "platform/MessageBox.h"
#include "platform/VclMenus.h"
#include "platform/VclStdCtrls.h"
#include "platform/Text.h"
#include "platform/qt/Dispatch.h"
#include "platform/qt/VclCore.h"
#include "platform/qt/WinCore.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include <algorithm>
#include <map>

namespace {

// Gives forms their life cycle, runs them plainly or modally, and pumps Win32-style messages until
// the application ends. A form enters itself in g_liveForms and in the screen's forms_ when built
// and leaves both when destroyed; modal loops, MDI queries and deferred deletion work from these
// lists. TApplication::Run shows MainForm, dispatches messages until a quit and then deletes the
// components it owns. Close asks CloseQuery and lets OnClose choose what happens, but on a modal
// form it only sets a result, which ends the loop in ShowModal. Timers find their object again
// through a map keyed by system id.
TApplication g_application;
TScreen g_screen;
// Forms alive, so that a deferred Release never deletes one twice.
std::set<TForm*> g_liveForms;

}  // namespace

// Both pointers hold addresses of static objects, which are constants, so they are set before any
// global's constructor runs. The application object is built before the screen.
TApplication* Application = &g_application;
TScreen* Screen = &g_screen;

// ---- TForm --------------------------------------------------------------------------

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner), canvas_(new TCanvas)
{
    // A form starts hidden; OnCreate and the placing wait until it first becomes visible, or until
    // Run creates the main form.
    SetVisible(false);
    SetBounds(100, 100, 400, 300);
    Font()->SetName(u8"宋体"_gbk);
    Font()->SetHeight(-12);
    g_liveForms.insert(this);
    Screen->forms_.push_back(this);
}

TForm::~TForm()
{
    // Does nothing when OnDestroy has already run, as it has after Release or at the end of Run.
    DoDestroy();
    g_liveForms.erase(this);
    auto& forms = Screen->forms_;
    forms.erase(std::find(forms.begin(), forms.end(), this));
    if (Application->MainForm == this)
        Application->MainForm = nullptr;
}

void TForm::DoDestroy()
{
    // OnDestroy pairs with OnCreate: a form that was never created gets neither. The flag is set
    // before the handler runs, so a nested call returns at once.
    if (destroyed_ || !created_)
        return;
    destroyed_ = true;
    if (OnDestroy)
        OnDestroy(this);
}

void TForm::DoCreate()
{
    if (created_)
        return;
    // Set before the handler, so that an OnCreate that shows the form does not start OnCreate
    // again.
    created_ = true;
    if (OnCreate)
        OnCreate(this);
}

void TForm::CreateParams(TCreateParams& p)
{
    TWinControl::CreateParams(p);
    p.WndParent = nullptr;
    switch (borderStyle_) {
    case bsNone: p.Style = WS_POPUP; break;
    case bsDialog: p.Style = WS_POPUP | WS_CAPTION | WS_SYSMENU; p.ExStyle |= WS_EX_DLGMODALFRAME; break;
    case bsSingle: p.Style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX; break;
    case bsToolWindow: p.Style = WS_CAPTION | WS_SYSMENU; p.ExStyle |= WS_EX_TOOLWINDOW; break;
    case bsSizeToolWin: p.Style = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME; p.ExStyle |= WS_EX_TOOLWINDOW; break;
    default: p.Style = WS_OVERLAPPEDWINDOW; break;
    }
    if (formStyle_ == fsStayOnTop)
        p.ExStyle |= WS_EX_TOPMOST;
    TForm* main = Application->MainForm;
    if (formStyle_ == fsMDIChild && main && main != this && main->FormStyle() == fsMDIForm) {
        // WS_CHILD and WS_POPUP exclude each other, so a borderless child loses the popup bit
        // here. It lives inside the main form's window, which is why main->Handle() is needed
        // first.
        p.Style = (p.Style & ~WS_POPUP) | WS_CHILD | WS_CLIPSIBLINGS;
        p.WndParent = main->Handle();
    }
    p.Style |= WS_CLIPCHILDREN;
}

void TForm::CreateWnd()
{
    // Setters called before the window exists return early from ApplyFlags; their choices take
    // effect here.
    ApplyFlags();
}

void TForm::ApplyFlags()
{
    QWidget* w = HandleAllocated() ? WidgetOf(Handle()) : nullptr;
    // A form embedded in another, such as an MDI child, is no top-level window and keeps its
    // flags.
    if (!w || !w->isWindow())
        return;
    Qt::WindowFlags f = Qt::Window;
    switch (borderStyle_) {
    case bsNone: f |= Qt::FramelessWindowHint; break;
    case bsDialog: f = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint; break;
    case bsToolWindow:
    case bsSizeToolWin: f = Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint; break;
    case bsSingle:
        f |= Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::MSWindowsFixedSizeDialogHint;
        break;
    default:
        f |= Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint;
        if (borderIcons_ & biMinimize)
            f |= Qt::WindowMinimizeButtonHint;
        if (borderIcons_ & biMaximize)
            f |= Qt::WindowMaximizeButtonHint;
        break;
    }
    if (formStyle_ == fsStayOnTop)
        f |= Qt::WindowStaysOnTopHint;
    // Qt hides a widget when its window flags change, so the visibility is read first and restored
    // below.
    bool visible = w->isVisible();
    w->setWindowFlags(f);
    // A fixed size sets both the minimum and the maximum to the current size. The other branch has
    // to lift both, or a form changed from bsSingle to a sizeable style could not be resized.
    if (borderStyle_ == bsDialog || borderStyle_ == bsSingle || borderStyle_ == bsToolWindow)
        w->setFixedSize(Width(), Height());
    else
        w->setMinimumSize(0, 0), w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (visible)
        w->show();
}

void TForm::SetBorderStyle(TBorderStyle s)
{
    borderStyle_ = s;
    ApplyWindowStyle();
    ApplyFlags();
}

void TForm::SetBorderIcons(unsigned icons)
{
    borderIcons_ = icons;
    ApplyFlags();
}

void TForm::SetFormStyle(TFormStyle s)
{
    formStyle_ = s;
    ApplyWindowStyle();
    ApplyFlags();
}

TWindowState TForm::WindowState() const
{
    // Answers without creating a window just for the question.
    if (!HandleAllocated())
        return wsNormal;
    HWND h = const_cast<TForm*>(this)->Handle();
    return IsIconic(h) ? wsMinimized : IsZoomed(h) ? wsMaximized : wsNormal;
}

void TForm::SetWindowState(TWindowState s)
{
    if (!Visible())
        return;
    ShowWindow(Handle(), s == wsMinimized ? SW_MINIMIZE : s == wsMaximized ? SW_SHOWMAXIMIZED : SW_RESTORE);
}

void TForm::SetActiveControl(TWinControl* c)
{
    // Remembered even if it cannot take the focus yet; VisibleChanged tries again once the form is
    // shown.
    activeControl_ = c;
    if (c && Visible() && c->CanFocus())
        c->SetFocus();
}

void TForm::SetMenu(TMainMenu* menu)
{
    menu_ = menu;
    if (menu_)
        menu_->AttachTo(this);
}

bool TForm::Active() const { return HandleAllocated() && GetActiveWindow() == const_cast<TForm*>(this)->Handle(); }

void TForm::PlaceOnShow()
{
    if (placed_)
        return;
    // Placed once only, so a form shown again stays where it was left.
    placed_ = true;
    TForm* around = nullptr;
    if (position_ == poMainFormCenter)
        around = Application->MainForm;
    else if (position_ == poOwnerFormCenter)
        around = dynamic_cast<TForm*>(Owner());
    // A form cannot be centred on itself; a main form with poMainFormCenter falls back to the
    // screen.
    if (around == this)
        around = nullptr;
    // The screen also serves when there is no form to centre on. Otherwise a form at Left 100 and
    // 400 wide puts one 200 wide at 100 + (400 - 200) / 2 = 200.
    if (position_ == poScreenCenter || position_ == poDesktopCenter
        || ((position_ == poMainFormCenter || position_ == poOwnerFormCenter) && !around))
        SetBounds((Screen->Width() - Width()) / 2, (Screen->Height() - Height()) / 2, Width(), Height());
    else if (around)
        SetBounds(around->Left() + (around->Width() - Width()) / 2, around->Top() + (around->Height() - Height()) / 2,
                  Width(), Height());
}

void TForm::VisibleChanged()
{
    if (Visible()) {
        // OnCreate may still change the size or position, so it runs before the placing, and the
        // window is asked for last.
        DoCreate();
        PlaceOnShow();
        Handle();
    }
    TWinControl::VisibleChanged();
    // Asked again, since a handler run above may have hidden the form. The focus comes after the
    // base call and OnShow, which may have picked another control.
    if (Visible()) {
        if (OnShow)
            OnShow(this);
        if (activeControl_ && activeControl_->CanFocus())
            activeControl_->SetFocus();
    } else if (OnHide) {
        OnHide(this);
    }
}

void TForm::Show()
{
    SetVisible(true);
    if (HandleAllocated())
        BringWindowToTop(Handle());
}

TModalResult TForm::ShowModal()
{
    modalResult_ = mrNone;
    // While this is set, Close only records a result and leaves the hiding to FinishModal.
    modal_ = true;
    // The control that had the focus gets it back, as the system gives it
    // back to an owner once its modal box is gone.
    HWND focused = GetFocus();
    // The other forms wait while this one is up.
    std::vector<TForm*> disabled;
    // Child windows are passed over, because disabling the main window that holds them stops their
    // input as well. Only forms disabled here are noted, so one that was already disabled stays
    // so.
    for (TForm* f : Screen->forms_)
        if (f != this && f->HandleAllocated() && f->Visible() && f->Enabled()
            && !(GetWindowLongPtr(f->Handle(), GWL_STYLE) & WS_CHILD)) {
            EnableWindow(f->Handle(), FALSE);
            disabled.push_back(f);
        }
    Show();
    // A box that chose no control of its own starts on its first one in tab
    // order, as an activated form does; else the keys typed at once went to
    // the window it disabled.
    if (HWND now = GetFocus(); (!now || !IsChild(Handle(), now)) && (!activeControl_ || !activeControl_->CanFocus()))
        SelectNext(false);
    bool alive = true;
    while (alive) {
        // The loop ends on a result or when the form gets hidden. A quit leaves without asking
        // CloseQuery and counts as cancel if nothing was chosen.
        bool quit = !RunModalLoop([this] { return modalResult_ != mrNone || !Visible(); });
        if (quit) {
            if (modalResult_ == mrNone)
                modalResult_ = mrCancel;
            break;
        }
        if (!Visible() && modalResult_ == mrNone)
            modalResult_ = mrCancel;
        // A refusal clears the result and goes round again, and a form that was hidden is shown
        // once more.
        if (CloseQuery())
            break;
        modalResult_ = mrNone;
        if (!Visible())
            Show();
    }
    // Copied before FinishModal, whose OnClose handler could still change it.
    TModalResult result = modalResult_;
    // The others are enabled before this form is hidden, since the system then looks for an
    // enabled window to activate. A form deleted during the loop is no longer in g_liveForms and
    // is skipped without being touched.
    for (TForm* f : disabled)
        if (g_liveForms.count(f) && f->HandleAllocated())
            EnableWindow(f->Handle(), TRUE);
    modal_ = false;
    FinishModal();
    if (focused && IsWindow(focused) && IsWindowVisible(focused) && IsWindowEnabled(focused))
        ::SetFocus(focused);
    return result;
}

void TForm::FinishModal()
{
    TCloseAction action = caHide;
    if (OnClose)
        OnClose(this, action);
    if (action == caNone)
        action = caHide;  // a modal form always goes away
    SetVisible(false);
    // Release only posts the deletion, so the form outlasts the rest of ShowModal.
    if (action == caFree)
        Release();
}

bool TForm::CloseQuery()
{
    bool can = true;
    // MDI children are asked first and the first refusal stops the round; the form's own handler
    // is asked only when all of them agreed.
    for (int i = 0; i < MDIChildCount() && can; ++i)
        can = MDIChildren(i)->CloseQuery();
    if (can && OnCloseQuery)
        OnCloseQuery(this, can);
    return can;
}

void TForm::Close()
{
    if (modal_) {
        // A result chosen earlier, such as mrOk from a button, is kept.
        if (modalResult_ == mrNone)
            modalResult_ = mrCancel;
        return;
    }
    if (!CloseQuery())
        return;
    // An MDI child minimises by default where other forms hide; OnClose may replace either choice.
    TCloseAction action = formStyle_ == fsMDIChild ? caMinimize : caHide;
    if (OnClose)
        OnClose(this, action);
    switch (action) {
    // These two return early, so a main form that stays open or is minimised does not end the
    // application.
    case caNone: return;
    case caMinimize: SetWindowState(wsMinimized); return;
    case caFree: SetVisible(false); Release(); break;
    default: SetVisible(false); break;
    }
    if (Application->MainForm == this)
        Application->Terminate();
}

void TForm::Release()
{
    // Posted rather than done at once, because Release may be called from one of the form's own
    // handlers, which must be able to return. If it was called twice, the second run finds the
    // address gone from the set.
    PostToGui([this] {
        if (g_liveForms.count(this)) {
            // Runs OnDestroy while a derived form still has its own members; by the time ~TForm
            // runs they are gone.
            DoDestroy();
            delete this;
        }
    });
}

// Counts hidden children too. A form that is not fsMDIForm answers 0, so CloseQuery skips its
// loop.
int TForm::MDIChildCount() const { return formStyle_ == fsMDIForm ? static_cast<int>(std::count_if(Screen->forms_.begin(), Screen->forms_.end(), [](TForm* f) { return f->FormStyle() == fsMDIChild; })) : 0; }

TForm* TForm::MDIChildren(int i) const
{
    for (TForm* f : Screen->forms_)
        if (f->FormStyle() == fsMDIChild && i-- == 0)
            return f;
    return nullptr;
}

TForm* TForm::ActiveMDIChild() const
{
    // The pane on top is the active one.
    TForm* best = nullptr;
    for (int i = 0; i < MDIChildCount(); ++i)
        if (TForm* f = MDIChildren(i); f->Visible())
            best = f;
    return best;
}

bool TForm::DialogKey(WORD key, TShiftState shift)
{
    if (key == VK_TAB && !shift.Contains(ssCtrl)) {
        SelectNext(shift.Contains(ssShift));
        return true;
    }
    if (key != VK_RETURN && key != VK_ESCAPE)
        return false;
    // The first visible, enabled default (Enter) or cancel (Esc) button.
    std::function<TButton*(TWinControl*)> find = [&](TWinControl* parent) -> TButton* {
        for (int i = 0; i < parent->ControlCount(); ++i) {
            TControl* c = parent->Controls(i);
            // A hidden or disabled container takes everything inside it out of the search.
            if (!c->Visible() || !c->Enabled())
                continue;
            if (auto* b = dynamic_cast<TButton*>(c); b && (key == VK_RETURN ? b->Default : b->Cancel))
                return b;
            if (auto* w = dynamic_cast<TWinControl*>(c))
                if (TButton* b = find(w))
                    return b;
        }
        return nullptr;
    };
    if (TButton* b = find(this)) {
        b->Click();
        return true;
    }
    return false;
}

void TForm::SelectNext(bool backwards)
{
    // Every control that takes the focus, in tab order, depth first.
    std::vector<TWinControl*> order;
    std::function<void(TWinControl*)> collect = [&](TWinControl* parent) {
        for (int i = 0; i < parent->ControlCount(); ++i)
            if (auto* w = dynamic_cast<TWinControl*>(parent->Controls(i)); w && w->Visible() && w->Enabled()) {
                // A container that is itself a tab stop comes before the controls inside it.
                if (w->TabStop)
                    order.push_back(w);
                collect(w);
            }
    };
    collect(this);
    if (order.empty())
        return;
    auto at = std::find(order.begin(), order.end(), activeControl_);
    int n = static_cast<int>(order.size());
    // If the active control is not in the list, the start lies just outside it: forwards (-1 + 1)
    // % n gives the first, backwards (n + n - 1) % n the last. Adding n - 1 instead of subtracting
    // 1 keeps the value from going negative; with 5 controls, backwards from 0 gives 4.
    int i = at == order.end() ? (backwards ? n : -1) : static_cast<int>(at - order.begin());
    order[static_cast<size_t>((i + (backwards ? n - 1 : 1)) % n)]->SetFocus();
}

void TForm::Paint()
{
    if (OnPaint)
        OnPaint(this);
}

void TForm::PaintWindow(HDC dc)
{
    // An erase under what Paint covers would be painted over at once.
    const RECT covered = PaintCovers();
    if (covered.right > covered.left && covered.bottom > covered.top) {
        // The exclusion must be undone before Paint, which draws into the very area left out here.
        const int saved = SaveDC(dc);
        ExcludeClipRect(dc, covered.left, covered.top, covered.right, covered.bottom);
        TWinControl::PaintWindow(dc);
        RestoreDC(dc, saved);
    } else {
        TWinControl::PaintWindow(dc);
    }
    // The canvas borrows dc for this one paint only and lets go of it below. Font and brush colour
    // start from the form's own each time, whatever the last OnPaint left on the canvas.
    canvas_->SetHandle(dc);
    canvas_->Font()->Assign(Font());
    canvas_->Brush()->SetColor(Color());
    Paint();
    canvas_->SetHandle(nullptr);
}

void TForm::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case WM_CLOSE:
        // Not passed on, because the default handling of WM_CLOSE destroys the window, even when
        // CloseQuery refuses.
        Close();
        return;
    case WM_ACTIVATE:
        if (m.WParam == WA_INACTIVE ? static_cast<bool>(OnDeactivate) : static_cast<bool>(OnActivate))
            (m.WParam == WA_INACTIVE ? OnDeactivate : OnActivate)(this);
        break;
    default:
        break;
    }
    TWinControl::WndProc(m);
}

bool TForm::SaveImage(const AnsiString& fileName)
{
    QWidget* w = WidgetOf(Handle());
    if (!w)
        return false;
    // Handles what is still queued, so that the picture shows its effects.
    ProcessMessages();
    QImage image = w->grab().toImage();
    // Qt picks the image format from the file name's suffix and returns false if it cannot write.
    return image.save(QStr(fileName));
}

// ---- TApplication ---------------------------------------------------------------------

TApplication::TApplication() : TComponent(nullptr)
{
    // Input arrives from Qt outside the message queue: OnMessage still sees it.
    SetInputPreview([](MSG& msg) {
        bool handled = false;
        if (Application && Application->OnMessage)
            Application->OnMessage(msg, handled);
        return handled;
    });
}

HWND TApplication::Handle()
{
    // Made on first use and kept. It is a message-only window that never appears on the screen;
    // the static registers its class once.
    if (!handle_) {
        static const bool registered = [] {
            WNDCLASS wc{};
            wc.lpfnWndProc = DefWindowProc;
            wc.lpszClassName = "KtVclApplication";
            return RegisterClass(&wc) != 0;
        }();
        (void)registered;
        handle_ = CreateWindowEx(0, "KtVclApplication", Title.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 nullptr, nullptr);
    }
    return handle_;
}

bool TApplication::Dispatch(MSG& msg)
{
    bool handled = false;
    if (OnMessage)
        OnMessage(msg, handled);
    // A message handled by OnMessage is not translated either, so a key press taken there produces
    // no character message.
    if (!handled) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return true;
}

void TApplication::Run()
{
    if (MainForm) {
        MainForm->DoCreate();
        MainForm->Show();
    }
    MSG msg;
    // GetMessage returns 0 for WM_QUIT and -1 on an error, so both end the loop.
    while (!terminated_ && GetMessage(&msg, nullptr, 0, 0) > 0)
        Dispatch(msg);
    terminated_ = true;
    // The quit that Terminate posted would end the next modal loop at once.
    while (PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
        ;
    // The forms go while the windows they stand on still exist.
    while (ComponentCount() > 0) {
        // Takes the last one and counts anew each time, as deleting a component may remove others
        // as well. Each delete has to take the component off this list, or the loop would not end.
        TComponent* c = Components(ComponentCount() - 1);
        if (auto* f = dynamic_cast<TForm*>(c))
            f->DoDestroy();
        delete c;
    }
}

void TApplication::Terminate()
{
    // The posted quit wakes a waiting GetMessage and ends a modal loop. The flag still stops Run
    // if ProcessMessages has already taken that message from the queue.
    terminated_ = true;
    PostQuitMessage(0);
}

void TApplication::ProcessMessages()
{
    MSG msg;
    // Bounded, so that a handler that posts again cannot keep us here.
    for (int i = 0; i < 10000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i)
        Dispatch(msg);
    ::ProcessMessages();
}

void TApplication::Minimize()
{
    for (TForm* f : Screen->forms_)
        if (f->Visible() && f->HandleAllocated() && !(GetWindowLongPtr(f->Handle(), GWL_STYLE) & WS_CHILD))
            ShowWindow(f->Handle(), SW_MINIMIZE);
    if (OnMinimize)
        OnMinimize(this);
}

void TApplication::Restore()
{
    for (TForm* f : Screen->forms_)
        if (f->Visible() && f->HandleAllocated() && IsIconic(f->Handle()))
            ShowWindow(f->Handle(), SW_RESTORE);
    if (OnRestore)
        OnRestore(this);
}

void TApplication::BringToFront()
{
    if (MainForm && MainForm->HandleAllocated())
        SetForegroundWindow(MainForm->Handle());
}

int TApplication::MessageBox(const AnsiString& text, const AnsiString& caption, UINT flags)
{
    HWND owner = MainForm && MainForm->HandleAllocated() ? MainForm->Handle() : nullptr;
    return ::MessageBox(owner, text.c_str(), caption.empty() ? Title.c_str() : caption.c_str(), flags);
}

void TApplication::SetHint(const AnsiString& hint)
{
    if (hint == hint_)
        return;
    hint_ = hint;
    if (OnHint)
        OnHint(this);
}

// ---- TScreen -----------------------------------------------------------------------

TScreen::TScreen() : TComponent(nullptr) {}

int TScreen::Width() const { return GetSystemMetrics(SM_CXSCREEN); }
int TScreen::Height() const { return GetSystemMetrics(SM_CYSCREEN); }

void TScreen::SetCursor(TCursor c)
{
    if (c == cursor_)
        return;
    // Qt stacks override cursors, so the former one comes off before the next goes on; otherwise
    // each change would leave one behind.
    if (cursor_ != crDefault)
        QApplication::restoreOverrideCursor();
    cursor_ = c;
    if (HCURSOR h = CursorHandle(c))
        QApplication::setOverrideCursor(QCursor(CursorShapeOf(h)));
}

TForm* TScreen::ActiveForm() const
{
    HWND active = GetActiveWindow();
    for (TForm* f : forms_)
        if (f->HandleAllocated() && f->Handle() == active)
            return f;
    return nullptr;
}

TWinControl* TScreen::ActiveControl() const
{
    TForm* f = ActiveForm();
    return f ? f->ActiveControl() : nullptr;
}

// ---- TTimer -------------------------------------------------------------------------

namespace {

// Running timers by system id, since the callback is given no object. Entries are added and
// removed only in Restart, together with SetTimer and KillTimer.
std::map<UINT_PTR, TTimer*> g_timers;

}  // namespace

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) { Restart(); }

TTimer::~TTimer()
{
    // With this cleared, Restart only stops the timer and drops its map entry, so Tick cannot
    // reach a deleted object.
    enabled_ = false;
    Restart();
}

void TTimer::SetEnabled(bool e)
{
    // Enabling a resting timer is let through although enabled_ does not change, and it ends the
    // rest.
    if (e == enabled_ && !resting_)
        return;
    enabled_ = e;
    resting_ = false;
    Restart();
}

void TTimer::Rest()
{
    if (!enabled_ || resting_)
        return;
    // Stops the ticks but leaves enabled_ alone, so Wake can start them again with a full
    // interval.
    resting_ = true;
    Restart();
}

void TTimer::Wake()
{
    if (!resting_)
        return;
    resting_ = false;
    Restart();
}

void TTimer::SetInterval(UINT ms)
{
    // Setting the same interval does not restart the running count; a new one starts counting from
    // now.
    if (ms == interval_)
        return;
    interval_ = ms;
    Restart();
}

void TTimer::Tick(HWND, UINT, UINT_PTR id, DWORD)
{
    // A tick that was queued before its timer was stopped finds no entry and is dropped.
    auto it = g_timers.find(id);
    if (it != g_timers.end() && it->second->OnTimer)
        it->second->OnTimer(it->second);
}

void TTimer::Restart()
{
    // Stops the old timer first, so one object has at most one system timer. Changing state and
    // calling this is enough for every setter.
    if (id_) {
        KillTimer(nullptr, id_);
        g_timers.erase(id_);
        id_ = 0;
    }
    if (enabled_ && !resting_ && interval_ > 0) {
        // Without a window SetTimer ignores the id passed in and returns a new one, which has to
        // be kept for KillTimer. A 0 means failure, and the timer stays out of the map. An
        // interval of 0 never gets this far.
        id_ = SetTimer(nullptr, 0, interval_, &TTimer::Tick);
        if (id_)
            g_timers[id_] = this;
    }
}

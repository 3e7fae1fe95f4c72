// The tool bar's and the view menus' commands: zoom, back, the pane's
// content, page cycling, full screen, the frame's own bars, print, quit,
// the manual and the user information.
#include "shell/MFrame.h"

#include "client/NormalClnt.h"
#include "controls/FormLayout.h"
#include "foundation/ConfigureMgr.h"
#include "pages/MultiViewMain.h"
#include "pages/PageCatalogue.h"
#include "platform/Crash.h"
#include "platform/MessageBox.h"
#include "shell/AboutBox.h"
#include "shell/FrameBars.h"
#include "shell/MFrameSubscribe.h"
#include "views/EdtBlk.h"

#include <cstring>

namespace {

constexpr int kSettings = 4;  // Setting.ini
constexpr int kUserSettings = 7;  // usersetting.ini
// Fallback for the manual's address, used when usersetting.ini has no ManualURL under Help.
constexpr const char* kManual = "https://www.kesta.example/helponline5/manual.htm";

// What full screen replaces, kept until the next switch to it.
struct FullScreenMemory {
    TWindowState state = wsNormal;
    // Bounds of the window in its normal state, in screen pixels. They are taken after any
    // maximised state has been undone.
    int left = 0, top = 0, width = 0, height = 0;
} g_fullScreen;

}  // namespace

void TMFrame::WireViewCommands()
{
    ToolButton1->OnClick = Bind(this, &TMFrame::ToolButton1Click);
    ToolButton5->OnClick = Bind(this, &TMFrame::ToolButton5Click);
    ToolButton6->OnClick = Bind(this, &TMFrame::ToolButton6Click);
    ToolButton7->OnClick = Bind(this, &TMFrame::ToolButton7Click);
    ToolButton23->OnClick = Bind(this, &TMFrame::ToolButton23Click);
    // With AutoCheck left on, the menu would flip the mark and the handler would flip it back, so
    // a click would seem to do nothing.
    for (TMenuItem* item : {MenuItem95, MenuItem100, MenuItem103, MenuItem94})
        item->AutoCheck = false;  // their handlers toggle them
    MenuItem95->OnClick = Bind(this, &TMFrame::MenuItem95Click);
    MenuItem100->OnClick = Bind(this, &TMFrame::MenuItem100Click);
    MenuItem103->OnClick = Bind(this, &TMFrame::MenuItem103Click);
    MenuItem94->OnClick = Bind(this, &TMFrame::MenuItem94Click);
    MenuItem109->OnClick = Bind(this, &TMFrame::MenuItem109Click);
}

// Without an active pane this does nothing. A trend gets a simulated key, which Windows delivers
// to whichever window has the keyboard focus; other kinds are told directly, with 1 as the zoom
// step, where ToolButton7Click passes -1.
void TMFrame::ToolButton6Click(TObject*)
{
    TMultiViewChild* pane = ActiveView();
    if (!pane)
        return;
    // A trend zooms on its own Up key; only the key-down, as the view expects.
    if (pane->Attr.ViewKind == VIEW_TREND)
        keybd_event(VK_UP, 0, KEYEVENTF_EXTENDEDKEY, 0);
    else
        pane->Notify(NOTIFY_ZOOM, STKPTR(0, 0, 0), 1, 0);
}

void TMFrame::ToolButton7Click(TObject*)
{
    TMultiViewChild* pane = ActiveView();
    if (!pane)
        return;
    if (pane->Attr.ViewKind == VIEW_TREND)
        keybd_event(VK_DOWN, 0, KEYEVENTF_EXTENDEDKEY, 0);
    else
        pane->Notify(NOTIFY_ZOOM, STKPTR(0, 0, 0), -1, 0);
}

// Posts Escape to the control active inside the pane, or to the pane itself if there is none. The
// message goes straight to that window's queue, so it does not depend on the keyboard focus as the
// zoom keys do.
void TMFrame::ToolButton1Click(TObject*)
{
    TMultiViewChild* pane = ActiveView();
    if (!pane)
        return;
    TWinControl* target = pane->ActiveControl() ? pane->ActiveControl() : pane;
    PostMessage(target->Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
}

void TMFrame::ToolButton5Click(TObject*) { ExecuteCommand(44); }

// Steps through the page catalogue, backwards while Shift is held, and wraps at both ends. A page
// without a path counts as -1. With 5 pages, index 4 goes forward to 0 and 0 goes back to 4; from
// -1 the step leads to 0, or with Shift to 4.
void TMFrame::ToolButton23Click(TObject*)
{
    if (PageCount <= 0 || !page_)
        return;
    int at = page_->PagePath.empty() ? -1 : FindPageByPath(page_->PagePath);
    if (GetKeyState(VK_SHIFT) < 0)
        at = at <= 0 ? PageCount - 1 : at - 1;
    else
        at = at + 1 >= PageCount ? 0 : at + 1;
    // OpenPageClick gets no page as an argument, so the choice has to be stored before the call.
    wizardPageChoice = at;
    ToolBar1->Repaint();
    OpenPageClick(nullptr);
}

void TMFrame::CycleReportClick(TObject*) { N14Click(nullptr); }

// Shows active's instrument in a chart of the given kind, in a linked pane if the page has one,
// else in active's own node. Needs a non-null active and an open page; returns null when no
// default attributes exist for the kind.
TMultiViewChild* TMFrame::OpenChartFor(TMultiViewChild* active, int kind)
{
    VIEW_ATTR_15 attr;
    if (!MakeDefaultViewAttr(kind, &attr))
        return nullptr;
    attr.Instrument = active->Attr.Instrument;
    attr.CurrentBlock = active->Attr.CurrentBlock;
    CarryList(active, attr);
    // A linked chart of that kind follows without taking the activation.
    if (TMultiViewChild* pane = page_->FindPaneByKind(static_cast<short>(kind), false)) {
        // The list is held before the existing pane is notified with it; the SwitchView path below
        // passes attr on without this extra hold.
        if (attr.List)
            HoldStkList(attr.List);
        pane->Notify(NOTIFY_SHOW, attr.Instrument, attr.CurrentBlock, reinterpret_cast<intptr_t>(&attr));
        MoveZoomTo(pane);
        return pane;
    }
    return page_->SwitchView(active->Node, &attr, true, 1, true);
}

void TMFrame::ToolButton3Click(TObject*)
{
    TMultiViewChild* active = ActiveView();
    // Kind 0 stands for having no active pane.
    const int kind = active ? active->Attr.ViewKind : 0;
    if (kind == VIEW_TREND || kind == 0x2001 || kind == 0x2004 || kind == 0x2006)
        OpenChartFor(active, VIEW_KLINE);
}

// On a trend pane this only leaves tick mode; a minute trend stays as it is. From the other
// accepted kinds it opens a trend and matches its tick mode to T1.
void TMFrame::CycleTrendClick(TObject*)
{
    TMultiViewChild* active = ActiveView();
    const int kind = active ? active->Attr.ViewKind : 0;
    if (kind == VIEW_TREND) {
        if (active->Attr.TickMode())
            active->ToggleTickChart();  // back to the minute trend
        return;
    }
    if (kind != VIEW_KLINE && kind != 0x2001 && kind != 0x2006 && kind != 0x2004)
        return;
    TMultiViewChild* pane = OpenChartFor(active, VIEW_TREND);
    // ToggleTickChart flips the mode, so it is called only when the pane and T1 differ.
    if (pane && T1->Checked() != pane->Attr.TickMode())
        pane->ToggleTickChart();
}

void TMFrame::MenuItem144Click(TObject*)
{
    {
        // The inner block destroys the editor before the menu is rebuilt. The rebuild runs however
        // the dialog was closed.
        TEdtBlk dialog(this, TEdtBlk::mdEdit, 5, 5);
        RunModal(dialog, true);
    }
    BuildCustomBlockMenu();
}

void TMFrame::N14Click(TObject*) { PostPaneContent(WM_PANE_SHOW_REPORT); }

void TMFrame::TICK1Click(TObject*) { PostPaneContent(WM_PANE_SHOW_TICK); }

void TMFrame::N15Click(TObject*) { PostPaneContent(WM_PANE_SHOW_TREND); }

void TMFrame::N16Click(TObject*) { PostPaneContent(WM_PANE_SHOW_KLINE); }

// Posted, so the click handler has returned before the page handles the message. The pane travels
// as a plain pointer in lParam and must still exist by then.
void TMFrame::PostPaneContent(UINT msg)
{
    if (TMultiViewChild* pane = ActiveView())
        PostMessage(page_->Handle(), msg, 0, reinterpret_cast<LPARAM>(pane));
}

// Switches full screen on or off by the new check mark, which N4 mirrors.
void TMFrame::MenuItem95Click(TObject*)
{
    MenuItem95->SetChecked(!MenuItem95->Checked());
    N4->SetChecked(MenuItem95->Checked());
    if (MenuItem95->Checked()) {
        // The order matters: the state is saved first, then the window is set to normal so that
        // the bounds read next are the normal ones. A maximised window would otherwise be
        // remembered with its maximised size.
        g_fullScreen.state = WindowState();
        SetWindowState(wsNormal);
        g_fullScreen = {g_fullScreen.state, Left(), Top(), Width(), Height()};
        // SM_CXSCREEN and SM_CYSCREEN give the size of the primary monitor.
        SetBounds(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
        SetForegroundWindow(Handle());
        return;
    }
    // Bounds go back before the state, so a window that was maximised is maximised again over its
    // old normal bounds.
    SetBounds(g_fullScreen.left, g_fullScreen.top, g_fullScreen.width, g_fullScreen.height);
    SetWindowState(g_fullScreen.state);
    SetForegroundWindow(Handle());
    PostMessage(Handle(), WM_ACTIVATE, 1, 0);
}

void TMFrame::MenuItem100Click(TObject*)
{
    MenuItem100->SetChecked(!MenuItem100->Checked());
    N5->SetChecked(MenuItem100->Checked());
    ToolBar1->SetVisible(N5->Checked());
    ConfigureMgr::Instance()->WriteInt(kSettings, "Parameter", "ToolBar", MenuItem100->Checked() ? 1 : 0);
}

void TMFrame::MenuItem103Click(TObject*)
{
    MenuItem103->SetChecked(!MenuItem103->Checked());
    N6->SetChecked(MenuItem103->Checked());
    StatusBar->SetVisible(N6->Checked());
    // The alignment is set again once the bar is visible, which docks it at the bottom edge.
    if (MenuItem103->Checked())
        StatusBar->SetAlign(alBottom);
    ConfigureMgr::Instance()->WriteInt(kSettings, "Parameter", "StatusBar", MenuItem103->Checked() ? 1 : 0);
}

// Flips only the mark; unlike the two bar commands it writes no setting here.
void TMFrame::MenuItem94Click(TObject*) { MenuItem94->SetChecked(!MenuItem94->Checked()); }

void TMFrame::MenuItem90Click(TObject*)
{
    if (TMultiViewChild* pane = ActiveView())
        pane->Print();
}

void TMFrame::MenuItem109Click(TObject*) { Close(); }

void TMFrame::MenuItem167Click(TObject*)
{
    const std::string address = ConfigureMgr::Instance()->GetString(kUserSettings, "Help", "ManualURL", kManual);
    // Only web addresses open, through the desktop's handler.
    if (!ShellOpenUrl(address))
        ShowBox(Handle(), u8"无法启动浏览器。  "_gbk, u8"错误", MB_ICONERROR | MB_TOPMOST);
}

void TMFrame::MenuItem170Click(TObject*)
{
    TAboutBox box(this);
    box.connectionState = GetQuoteClientState();
    // Copies as many bytes as the box's buffer holds, so userName_ must be at least that large.
    // The fields are filled before ShowUserInfo puts them on display.
    std::memcpy(box.userName, userName_, sizeof box.userName);
    box.expiryDate = static_cast<int>(g_LoginResults.expiry);
    box.ShowUserInfo();
    RunModal(box, true);
}

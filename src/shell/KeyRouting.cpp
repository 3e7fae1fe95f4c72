// The application's message hook: every key, character, wheel turn and
// click passes here before its window, so the keyboard means the same in
// every pane: trading-panel keys, hotkeys, the keyboard wizard, the wheel.
#include "shell/MFrame.h"

#include "controls/ModalFlags.h"
#include "foundation/EToolTip.h"
#include "foundation/HotKey.h"
#include "marketdata/Blocks.h"
#include "pages/MultiViewMain.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "platform/Win.h"
#include "shell/KeyboardWizard.h"
#include "shell/TradePanelKeys.h"
#include "tradingui/FrameTradePanel.h"
#include "views/Report.h"
#include "views/SelStockDlg.h"
#include "charts/base/DrawView.h"

#include <algorithm>
#include <cstring>

namespace {

// The hint tip sits below the cursor; lifted above it near the bottom.
constexpr int kHintDrop = 21, kHintLift = 32;
constexpr size_t kHintLength = 63;

bool InsidePanel(FrameTradePanel* panel, HWND window)
{
    HWND root = panel ? panel->Control("Panel7") : nullptr;
    return root && window && (window == root || IsChild(root, window));
}

// Commands that flip a state back and forth. A held key repeats, and each
// repeat would flip again: the pane or panel would flicker and end in a state
// that depends on how long the key was down.
bool FlipsState(int command)
{
    return command == 36 || command == 37 ||  // 图形切换
           command == 40 || command == 41 ||  // 窗口缩放
           command == 48 || command == 59;    // 网上交易, 全屏
}

}  // namespace

void TMFrame::InstallKeyRouting()
{
    // A hook that outlives the frame does nothing.
    const HWND self = Handle();
    Application->OnMessage = [this, self](MSG& msg, bool& handled) {
        if (MainFrameWindow == self)
            AppMessage(msg, handled);
    };
    Application->OnHint = [this, self](TObject* sender) {
        if (MainFrameWindow == self)
            AppHint(sender);
    };
}

void TMFrame::AppHint(TObject*)
{
    const std::string& hint = Application->Hint();
    // The hint empties when the mouse leaves its control; the tip goes too.
    if (hint.empty() && hintTip)
        hintTip->Hide();
    if (hint.empty() || hint[0] == '^')
        return;
    if (!hintTip)
        hintTip = new EToolTip(Handle());
    POINT at{};
    GetCursorPos(&at);
    at.y += kHintDrop;
    const std::string text = CutGbk(hint, kHintLength);
    const SIZE tip = hintTip->MeasureText(text.c_str());
    RECT frame{};
    GetWindowRect(Handle(), &frame);
    if (at.y + tip.cy > frame.bottom)
        at.y = std::max<int>(0, at.y - tip.cy - kHintLift);
    if (at.x + tip.cx > frame.right)
        at.x = std::max<int>(0, frame.right - tip.cx);
    ::ScreenToClient(Handle(), &at);
    hintTip->Show(at, text.c_str(), nullptr);
}

bool TMFrame::RoutesInputOf(HWND window, UINT message)
{
    if (!window)
        return false;
    // The instrument picker runs no hotkeys, but what is typed into it opens
    // the keyboard wizard, whose instrument the picker then takes.
    if (ActiveSelStockDlg)
        return message == WM_CHAR;
    // A modal dialog holds the frame disabled: its keys stay its own. The
    // windows beside the frame (alarm list, option filter, shortcut list)
    // take the hotkeys and the keyboard wizard as the frame does.
    return IsWindowEnabled(Handle());
}

void TMFrame::AppMessage(MSG& msg, bool& handled)
{
    const bool keyboard = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN || msg.message == WM_CHAR;
    if (keyboard && !RoutesInputOf(msg.hwnd, msg.message))
        return;
    switch (msg.message) {
    case WM_KEYDOWN:
        RouteKeyDown(msg, handled);
        break;
    case WM_SYSKEYDOWN:
        if (KeyRoutingSuspended)
            break;
        if (const int command = LookupHotKeyCommand(static_cast<unsigned>(msg.wParam))) {
            ExecuteCommand(command);
            handled = true;
        }
        break;
    case WM_CHAR:
        RouteChar(msg, handled);
        break;
    case WM_SYSCOMMAND: {
        const WPARAM sc = msg.wParam & 0xFFF0;
        if ((sc == SC_MINIMIZE || sc == SC_RESTORE || sc == SC_MAXIMIZE) && MenuItem95->Checked())
            MenuItem95Click(nullptr);
        // Only a saver request the system sends while we run is dropped;
        // nothing here keeps the desktop's saver or lock from starting.
        handled = sc == SC_SCREENSAVE;
        break;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        HideFloatingPanelOnClick(msg.hwnd);
        break;
    case WM_MOUSEMOVE:
        ForEachPane([&](TMultiViewChild* pane) {
            if (pane->Handle() != msg.hwnd)
                PostMessage(pane->Handle(), WM_NCMOUSEMOVE, 0, 0);
        });
        break;
    case WM_MOUSEWHEEL:
        handled = RouteWheel(static_cast<int16_t>(HIWORD(msg.wParam)) > 0);
        break;
    default:
        break;
    }
}

void TMFrame::RouteKeyDown(MSG& msg, bool& handled)
{
    if (KeyRoutingSuspended)
        return;
    HWND focus = GetFocus();
    FrameTradePanel* panel = g_FrameTradePanel;
    const bool repeated = (msg.lParam & (1 << 30)) != 0;
    bool consumed = panel && RouteTradePanelKey(*panel, msg.wParam, repeated, msg.hwnd);
    if (!consumed && msg.wParam >= VK_F1 && msg.wParam <= VK_F12) {
        if (const int command = LookupHotKeyCommand(static_cast<unsigned>(msg.wParam))) {
            if (!repeated || !FlipsState(command))
                ExecuteCommand(command);
            consumed = true;
        }
    }
    if (consumed) {
        msg.wParam = 0;
        handled = true;
        if (KeyboardWizard* wizard = GetKeyboardWizard(); wizard && wizard->Visible())
            SendMessage(wizard->Handle(), WM_CLOSE, 0, 0);
        return;
    }
    if (FocusIsEditBox(focus) || TextInputHeld(ActivePaneWindow()) || InsidePanel(panel, focus))
        return;
    if (const int command = LookupHotKeyCommand(static_cast<unsigned>(msg.wParam))) {
        if (LeftToThePane(command, msg.wParam))
            return;
        if (!repeated || !FlipsState(command))
            ExecuteCommand(command);
        msg.wParam = 0;
        handled = true;
    }
}

// The indicator steps act on a K-line only. Elsewhere Home and End keep
// the meaning the pane gives them (the trend chart's jumps of the
// cross-hair, the quote table's pending tab) instead of doing nothing.
bool TMFrame::LeftToThePane(int command, WPARAM key)
{
    const bool indicatorStep = command >= 77 && command <= 80;
    const TMultiViewChild* active = ActiveView();
    return indicatorStep && (key == VK_HOME || key == VK_END) && !(active && active->Attr.ViewKind == VIEW_KLINE);
}

HWND TMFrame::ActivePaneWindow()
{
    TMultiViewChild* active = ActiveView();
    return active && active->HandleAllocated() ? active->Handle() : nullptr;
}

void TMFrame::RouteChar(MSG& msg, bool& handled)
{
    HWND focus = GetFocus();
    const WPARAM ch = msg.wParam;
    KeyboardWizard* wizard = GetKeyboardWizard();
    if (!KeyRoutingSuspended && wizard && wizard->Visible()) {
        // Typed fast: the wizard opened on the first key and the system
        // has not moved the keys to it yet; the rest of the code is its own.
        wizard->Type(ch, msg.lParam);
        handled = true;
        return;
    }
    if (KeyRoutingSuspended || FocusIsEditBox(focus) || TextInputHeld(ActivePaneWindow()) ||
        InsidePanel(g_FrameTradePanel, focus))
        return;
    if (ch >= 1 && ch <= 26 && (GetKeyState(VK_CONTROL) & 0x8000))
        return;
    if (ch == '\r' || ch == 27) {
        handled = true;  // Enter and Esc never reach the views as characters
        return;
    }
    if (ch == ' ' || !wizard)
        return;
    RunKeyboardWizard(*wizard, msg);
    handled = true;
}

void TMFrame::RunKeyboardWizard(KeyboardWizard& wizard, const MSG& msg)
{
    RECT r{};
    GetWindowRect(Handle(), &r);
    const int left = r.left + (r.right - r.left) - wizard.Width() - 3;
    const int top = r.top + (r.bottom - r.top) - wizard.Height() - 19;
    TMultiViewChild* active = ActiveView();
    const int viewKind = active ? active->Attr.ViewKind : 0;
    WizardResult result;
    {
        ModalScope modal(true);
        result = wizard.Run(left, top, msg.wParam, msg.lParam, viewKind);
    }
    if (!result.accepted)
        return;
    if (result.resultKind == 1)
        ShowWizardInstrument(result.instrument, viewKind);
    else if (result.resultKind == 2)
        SelectIndicatorInKLine(result.indicator.c_str());
    else if (result.choiceKind == 2) {
        wizardPageChoice = result.command;
        OpenPageClick(nullptr);
    }
    else if (result.choiceKind == 3)
        ExecuteCommand(result.command);
}

void TMFrame::ShowWizardInstrument(STKPTR instrument, int viewKind)
{
    if (TSelStockDlg* picker = ActiveSelStockDlg) {
        picker->SelectInstrument(instrument);
        picker->Choose(instrument);
        picker->Button1Click(nullptr);
        return;
    }
    TMultiViewChild* active = ActiveView();
    if (!page_ || !active)
        return;
    const int block = TBlockGroup::FindBlockOfInstrument(instrument);
    if (viewKind == VIEW_TREND || viewKind == VIEW_KLINE || viewKind == 0x2004 || viewKind == 0x2005) {
        active->Notify(NOTIFY_SHOW, instrument, block, 0);
        if (active->IsChart())
            SendMessage(Handle(), WM_USER_SHOW_IN_LINKED, 0, reinterpret_cast<LPARAM>(active));
        return;
    }
    VIEW_ATTR_15 attr;
    if (!MakeDefaultViewAttr(MenuItem94->Checked() ? VIEW_TREND : VIEW_KLINE, &attr))
        return;
    attr.Instrument = instrument;
    attr.CurrentBlock = block;
    ShowRecordInPage(attr);
}

void TMFrame::ShowRecordInPage(VIEW_ATTR_15& attr)
{
    TMultiViewChild* active = ActiveView();
    if (!page_ || !active)
        return;
    page_->ShowInLinkedPanes(&attr, page_->ZoomedPane != nullptr);
    if (TMultiViewChild* linked = page_->FindPaneByKind(static_cast<short>(attr.ViewKind), false)) {
        linked->ActivatePane();
        MoveZoomTo(linked);
        if (attr.ViewKind == VIEW_TREND && T1->Checked() != linked->Attr.TickMode())
            linked->ToggleTickChart();
        return;
    }
    TChildView* view = page_->SwitchView(active->Node, &attr, true, 1, true);
    if (view && attr.ViewKind == VIEW_TREND && !T1->Checked() && view->Attr.TickMode())
        view->ToggleTickChart();
}

void TMFrame::HideFloatingPanelOnClick(HWND window)
{
    FrameTradePanel* panel = g_FrameTradePanel;
    if (!panel || !panel->Visible() || panel->Docked() || !floatUiAutoHide)
        return;
    if (InsidePanel(panel, window))
        return;
    if (window == Handle() || IsChild(Handle(), window))
        panel->Run("OnTradeHideClick", "XPButtonCmdMinimize");
}

bool TMFrame::RouteWheel(bool forward)
{
    HWND focus = GetFocus();
    FrameTradePanel* panel = g_FrameTradePanel;
    if (panel && panel->FocusName() == "XPEdit1002") {
        panel->Run("XPUpDown1003ChangingEx", "XPEdit1002", forward ? 1 : -1);
        return false;
    }
    if (panel && panel->FocusName() == "XPEdit2") {
        panel->Run("XPUpDown3ChangingEx", "XPEdit2", forward ? 1 : -1);
        return false;
    }
    TMultiViewChild* active = ActiveView();
    HWND activeWindow = GetActiveWindow();
    if (!active || InsidePanel(panel, focus) || (activeWindow != Handle() && activeWindow != active->Handle()))
        return false;
    const uint32_t flags = active->Attr.Flags;
    auto press = [](HWND target, WPARAM key) {
        PostMessage(target, WM_KEYDOWN, key, 0);
        PostMessage(target, WM_KEYUP, key, 0);
    };
    // A chart whose side-panel grid is being browsed keeps the wheel for it.
    auto* chart = dynamic_cast<TDrawView*>(active);
    const bool browsing = chart && chart->browseMode;
    if (active->Attr.ViewKind == VIEW_KLINE && !browsing && !(flags & 0x6)) {
        press(active->Handle(), forward ? VK_PRIOR : VK_NEXT);
        return true;
    }
    if (active->Attr.ViewKind == VIEW_TREND && !browsing && !(flags & 0x4)) {
        press(active->Handle(), forward ? VK_PRIOR : VK_NEXT);
        return true;
    }
    auto* table = dynamic_cast<TReport*>(active);
    if (active->Attr.ViewKind == 0x2001 && table) {
        viewSwitchTick = GetTickCount() ? GetTickCount() : 1;
        Timer2->Wake();
        // The table waits for the frame's re-subscription once the keys stop.
        table->SuppressResubscribe = 1;
        const bool paging = (flags & 0x180) != 0;
        press(table->DrawGrid1->Handle(), paging ? (forward ? VK_PRIOR : VK_NEXT) : (forward ? VK_UP : VK_DOWN));
        return true;
    }
    return false;
}

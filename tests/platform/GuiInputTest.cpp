/*
 * These tests feed synthetic mouse and keyboard input to real windows and check which messages,
 * coordinates and key states come out. Input goes in through the small helpers, a TestWindow logs
 * what reaches it, and the assertions search or count that log; a handler, where set, answers
 * chosen messages first. Pointer, key, capture and clip state belong to the whole session, so a
 * test places the pointer or focus before sending input and undoes a capture or clip it has set.
 * Reports that depend on time, such as hovering, need the message loop pumped before they are
 * checked.
 */
#include "support/GuiTest.h"

#include "platform/Time.h"
#include "platform/qt/KeyRepeat.h"

#include <algorithm>
#include <memory>

namespace {

using GuiInput = GuiTest;

// Puts the pointer on a client point of a window.
void PointAt(HWND h, int x, int y)
{
    POINT p{x, y};
    ClientToScreen(h, &p);
    SetCursorPos(p.x, p.y);
    // A relative move of zero leaves the pointer in place but still counts as mouse input at that
    // point.
    mouse_event(MOUSEEVENTF_MOVE, 0, 0, 0, 0);
}

// Both events happen wherever the pointer is, so call PointAt first. The two flags choose the
// button.
void Click(DWORD down, DWORD up)
{
    mouse_event(down, 0, 0, 0, 0);
    mouse_event(up, 0, 0, 0, 0);
}

// Sends one edge of a key. A key stays down until the call with up = true, which is how the
// modifier combinations below are made.
void Key(BYTE vk, bool up = false) { keybd_event(vk, 0, up ? DWORD(KEYEVENTF_KEYUP) : 0u, 0); }

// Searches from the newest entry back and gives null when the message never came. The result
// points into the window's log, so read it before the log is cleared or grows.
const TestWindow::Entry* Last(const TestWindow& w, UINT msg)
{
    for (auto it = w.log.rbegin(); it != w.log.rend(); ++it)
        if (it->msg == msg)
            return &*it;
    return nullptr;
}

TEST_F(GuiInput, MouseButtonsArriveWithClientPointsAndFlags)
{
    TestWindow w;
    ASSERT_TRUE(w.Create(WS_POPUP | WS_VISIBLE, 200, 150, 100, 80));
    PointAt(w.hwnd, 30, 40);
    ASSERT_NE(Last(w, WM_MOUSEMOVE), nullptr);
    EXPECT_EQ(GET_X_LPARAM(Last(w, WM_MOUSEMOVE)->lParam), 30);

    // Starts the counts below from zero.
    w.log.clear();
    mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
    const auto* down = Last(w, WM_LBUTTONDOWN);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(GET_X_LPARAM(down->lParam), 30);
    EXPECT_EQ(GET_Y_LPARAM(down->lParam), 40);
    EXPECT_TRUE(down->wParam & MK_LBUTTON);
    // A negative state means the high bit is set: the button is held.
    EXPECT_LT(GetKeyState(VK_LBUTTON), 0);
    mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
    EXPECT_EQ(w.Count(WM_LBUTTONUP), 1);

    // A quick second click is a double click for a CS_DBLCLKS class.
    Click(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
    // The press and release above were the first click. The second press arrives as
    // WM_LBUTTONDBLCLK in place of WM_LBUTTONDOWN, so that count stays at 1.
    EXPECT_EQ(w.Count(WM_LBUTTONDBLCLK), 1);
    EXPECT_EQ(w.Count(WM_LBUTTONDOWN), 1);

    // The right button's release opens the context menu through DefWindowProc.
    Click(MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP);
    EXPECT_EQ(w.Count(WM_RBUTTONDOWN), 1);
    const auto* menu = Last(w, WM_CONTEXTMENU);
    ASSERT_NE(menu, nullptr);
    // The window's origin (200, 150) plus the client point (30, 40) gives (230, 190).
    EXPECT_EQ(GET_X_LPARAM(menu->lParam), 230);  // screen coordinates
    EXPECT_EQ(GET_Y_LPARAM(menu->lParam), 190);
}

TEST_F(GuiInput, WithoutDoubleClicksTheSecondClickIsAPress)
{
    // The style stays zero, so the class lacks CS_DBLCLKS and a quick second press remains an
    // ordinary WM_LBUTTONDOWN.
    WNDCLASS wc{};
    wc.lpfnWndProc = &TestWindow::Proc;
    wc.lpszClassName = "KtNoDblClk";
    RegisterClass(&wc);
    TestWindow w;
    w.hwnd = CreateWindowEx(0, "KtNoDblClk", "", WS_POPUP | WS_VISIBLE, 400, 150, 50, 50, nullptr, nullptr, nullptr, &w);
    ASSERT_TRUE(w.hwnd);
    PointAt(w.hwnd, 5, 5);
    Click(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
    Click(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
    EXPECT_EQ(w.Count(WM_LBUTTONDOWN), 2);
    EXPECT_EQ(w.Count(WM_LBUTTONDBLCLK), 0);
}

TEST_F(GuiInput, WheelGoesToTheParentWhenTheChildLeavesIt)
{
    TestWindow parent, child;
    ASSERT_TRUE(parent.Create(WS_POPUP | WS_VISIBLE, 200, 300, 100, 100));
    ASSERT_TRUE(child.Create(WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, parent.hwnd));
    PointAt(child.hwnd, 5, 5);
    // The wheel amount travels as an unsigned DWORD; GET_WHEEL_DELTA_WPARAM reads it back as a
    // signed 16-bit value, so -120 survives the trip.
    mouse_event(MOUSEEVENTF_WHEEL, 0, 0, static_cast<DWORD>(-WHEEL_DELTA), 0);
    const auto* wheel = Last(child, WM_MOUSEWHEEL);
    ASSERT_NE(wheel, nullptr);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel->wParam), -WHEEL_DELTA);
    // The child has no handler that takes the wheel, so default processing hands it on to the
    // parent.
    ASSERT_NE(Last(parent, WM_MOUSEWHEEL), nullptr);
}

TEST_F(GuiInput, KeysGiveVirtualCodesCharactersAndKeyStates)
{
    TestWindow w;
    ASSERT_TRUE(w.Create(WS_POPUP | WS_VISIBLE, 0, 0, 50, 50));
    SetFocus(w.hwnd);

    Key('A');
    Key('A', true);
    ASSERT_NE(Last(w, WM_KEYDOWN), nullptr);
    EXPECT_EQ(Last(w, WM_KEYDOWN)->wParam, static_cast<WPARAM>('A'));
    // The key messages carry the virtual code, which is the capital letter whatever Shift does;
    // the character is lower case because Shift is up.
    EXPECT_EQ(Last(w, WM_CHAR)->wParam, static_cast<WPARAM>('a'));
    EXPECT_EQ(Last(w, WM_KEYUP)->wParam, static_cast<WPARAM>('A'));
    // Bit 31 of lParam is the transition flag, set when a key is released.
    EXPECT_TRUE(static_cast<uintptr_t>(Last(w, WM_KEYUP)->lParam) & 0x80000000u);

    Key(VK_CONTROL);
    EXPECT_LT(GetKeyState(VK_CONTROL), 0);
    Key('C');
    // Ctrl turns a letter into its control code: 'C' is 0x43, and its low five bits are 3.
    EXPECT_EQ(Last(w, WM_CHAR)->wParam, 3u);  // Ctrl+C
    Key('C', true);
    Key(VK_CONTROL, true);
    EXPECT_GE(GetKeyState(VK_CONTROL), 0);

    Key(VK_SHIFT);
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    Key('B');
    EXPECT_EQ(Last(w, WM_CHAR)->wParam, static_cast<WPARAM>('B'));
    Key('B', true);
    Key(VK_SHIFT, true);

    // Tab and Enter reach the window instead of moving Qt's focus.
    w.log.clear();
    Key(VK_TAB);
    Key(VK_RETURN);
    Key(VK_F5);
    auto downs = w.Messages(WM_KEYDOWN, WM_KEYDOWN);
    int chars = w.Count(WM_CHAR);
    EXPECT_EQ(w.log.size() >= 3, true);
    std::vector<WPARAM> codes;
    for (const auto& e : w.log)
        if (e.msg == WM_KEYDOWN)
            codes.push_back(e.wParam);
    EXPECT_EQ(codes, (std::vector<WPARAM>{VK_TAB, VK_RETURN, VK_F5}));
    EXPECT_EQ(chars, 2);  // F5 has no character
    EXPECT_EQ(downs.size(), 3u);

    // Delete has no character either, though X11 reports DEL with it.
    w.log.clear();
    Key(VK_DELETE);
    Key(VK_DELETE, true);
    ASSERT_NE(Last(w, WM_KEYDOWN), nullptr);
    EXPECT_EQ(Last(w, WM_KEYDOWN)->wParam, static_cast<WPARAM>(VK_DELETE));
    EXPECT_EQ(w.Count(WM_CHAR), 0);

    // The low bit of the state is the toggle, apart from the high bit that tells whether the key
    // is down. Two full presses flip it and flip it back, leaving Num Lock as the test found it.
    int numLock = GetKeyState(VK_NUMLOCK) & 1;
    Key(VK_NUMLOCK);
    Key(VK_NUMLOCK, true);
    EXPECT_EQ(GetKeyState(VK_NUMLOCK) & 1, !numLock);
    Key(VK_NUMLOCK);
    Key(VK_NUMLOCK, true);
    EXPECT_EQ(GetKeyState(VK_NUMLOCK) & 1, numLock);
    Key(VK_NUMPAD7);
    EXPECT_EQ(Last(w, WM_KEYDOWN)->wParam, static_cast<WPARAM>(VK_NUMPAD7));
    EXPECT_EQ(Last(w, WM_CHAR)->wParam, static_cast<WPARAM>('7'));
    Key(VK_NUMPAD7, true);
}

// Alt+F4 closes the window that has the focus, and the keys are let go over
// no window of ours. The next window gets what is typed into it as plain
// characters once the pointer has moved onto it: the Alt let go elsewhere
// is not taken as still held.
TEST_F(GuiInput, AWindowClosedByAltF4LeavesNoAltOnTheKeysOfTheNextOne)
{
    auto closing = std::make_unique<TestWindow>();
    // With Alt held, F4 arrives as WM_SYSKEYDOWN. The window is destroyed inside its own handler,
    // while the key is still being delivered.
    closing->handler = [](HWND h, UINT msg, WPARAM w, LPARAM, LRESULT*) {
        if (msg == WM_SYSKEYDOWN && w == VK_F4)
            DestroyWindow(h);
        return false;
    };
    ASSERT_TRUE(closing->Create(WS_POPUP | WS_VISIBLE, 600, 400, 120, 80));
    SetFocus(closing->hwnd);
    Key(VK_MENU);
    Key(VK_F4);
    // The window has to be gone before the two releases below, or they would reach it and the case
    // would not be tested.
    ASSERT_FALSE(IsWindow(closing->hwnd));
    Key(VK_F4, true);
    Key(VK_MENU, true);
    closing.reset();

    TestWindow next;
    ASSERT_TRUE(next.Create(WS_POPUP | WS_VISIBLE, 580, 380, 160, 100));
    SetFocus(next.hwnd);
    // The new window spans (580, 380) to (740, 480), so this point is inside it. Pumping lets the
    // pointer's arrival be handled before the Alt state is read.
    SetCursorPos(640, 430);
    PumpPosted();
    EXPECT_GE(GetKeyState(VK_MENU), 0);
    Key('B');
    Key('B', true);
    ASSERT_NE(Last(next, WM_KEYDOWN), nullptr);
    EXPECT_EQ(Last(next, WM_KEYDOWN)->wParam, static_cast<WPARAM>('B'));
    ASSERT_NE(Last(next, WM_CHAR), nullptr);
    EXPECT_EQ(Last(next, WM_CHAR)->wParam, static_cast<WPARAM>('b'));
    // A stale Alt would turn the B into WM_SYSKEYDOWN and WM_SYSCHAR.
    EXPECT_EQ(next.Count(WM_SYSKEYDOWN) + next.Count(WM_SYSCHAR), 0);
}

TEST(KeyRepeat, APressStampedLikeTheReleaseOfItsKeyIsARepeat)
{
    // No window is needed here. A press counts as a repeat when both its scan code and its time
    // equal those of the recorded release; the rows vary one of the two at a time. A time of 0
    // means no stamp, so two zeros must not match.
    KeyRepeatTracker keys;
    keys.Released(71, 5000);
    struct Case {
        uint32_t scanCode;
        uint64_t time;
        bool repeats;
    } cases[] = {
        {71, 5000, true},   // the server's repeat of the held key
        {71, 5001, false},  // pressed again after a real release
        {72, 5000, false},  // another key at the same moment
    };
    for (const Case& c : cases)
        EXPECT_EQ(keys.PressRepeats(c.scanCode, c.time), c.repeats) << c.scanCode << " at " << c.time;
    keys.Released(71, 0);  // made by the program: no stamp
    EXPECT_FALSE(keys.PressRepeats(71, 0));
}

TEST_F(GuiInput, HoverAndLeaveAreReportedOnceTracked)
{
    TestWindow a, b;
    ASSERT_TRUE(a.Create(WS_POPUP | WS_VISIBLE, 500, 400, 60, 60));
    ASSERT_TRUE(b.Create(WS_POPUP | WS_VISIBLE, 600, 400, 60, 60));
    PointAt(a.hwnd, 10, 10);
    // The last field is the hover time, 20 milliseconds here.
    TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_HOVER | TME_LEAVE, a.hwnd, 20};
    ASSERT_TRUE(TrackMouseEvent(&tme));
    PointAt(a.hwnd, 11, 10);
    // Hovering is reported after time has passed, so the loop has to run until the message comes.
    ASSERT_TRUE(PumpUntil([&] { return a.Count(WM_MOUSEHOVER) == 1; }));
    EXPECT_EQ(a.Count(WM_MOUSELEAVE), 0);
    PointAt(b.hwnd, 10, 10);
    ASSERT_TRUE(PumpUntil([&] { return a.Count(WM_MOUSELEAVE) == 1; }));
    PointAt(a.hwnd, 12, 12);
    PointAt(b.hwnd, 12, 12);
    // Gives a wrongly repeated report the chance to arrive before the counts are checked.
    PumpPosted();
    EXPECT_EQ(a.Count(WM_MOUSELEAVE), 1);  // tracking ends with the report
    EXPECT_EQ(a.Count(WM_MOUSEHOVER), 1);

    // Asked while the pointer is elsewhere, the leave comes at once.
    tme.dwFlags = TME_LEAVE;
    // The structure still names window a, while the pointer is over b.
    TrackMouseEvent(&tme);
    EXPECT_TRUE(PumpUntil([&] { return a.Count(WM_MOUSELEAVE) == 2; }));
}

TEST_F(GuiInput, HitTestingMakesBordersAndCaptionsOfABorderlessWindow)
{
    TestWindow w;
    w.handler = [](HWND h, UINT msg, WPARAM, LPARAM l, LRESULT* r) {
        if (msg != WM_NCHITTEST)
            return false;
        // WM_NCHITTEST carries screen coordinates, so they are converted before being compared
        // with the borders. Client point (1, 30) then answers HTLEFT, (40, 5) HTCAPTION and (40,
        // 40) HTCLIENT.
        POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
        ScreenToClient(h, &p);
        *r = p.x < 3 ? HTLEFT : p.y < 10 ? HTCAPTION : HTCLIENT;
        return true;
    };
    ASSERT_TRUE(w.Create(WS_POPUP | WS_VISIBLE, 100, 500, 80, 60));
    PointAt(w.hwnd, 1, 30);
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_SIZEWE));
    PointAt(w.hwnd, 40, 5);
    Click(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
    const auto* nc = Last(w, WM_NCLBUTTONDOWN);
    ASSERT_NE(nc, nullptr);
    EXPECT_EQ(nc->wParam, static_cast<WPARAM>(HTCAPTION));
    // A press on the caption is a non-client message and must not show up as a client click as
    // well.
    EXPECT_EQ(w.Count(WM_LBUTTONDOWN), 0);
    PointAt(w.hwnd, 40, 40);
    Click(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
    EXPECT_EQ(w.Count(WM_LBUTTONDOWN), 1);
}

TEST_F(GuiInput, AChildMovesByItsCaptionAndSizesByItsBorderNoSmallerThanItsMinimum)
{
    TestWindow parent, child;
    ASSERT_TRUE(parent.Create(WS_POPUP | WS_VISIBLE, 100, 100, 600, 400));
    child.handler = [](HWND h, UINT msg, WPARAM, LPARAM l, LRESULT* r) {
        if (msg == WM_GETMINMAXINFO) {
            auto* mm = reinterpret_cast<MINMAXINFO*>(l);
            // This minimum is what stops the last drag below.
            mm->ptMinTrackSize = POINT{120, 90};
            *r = 0;
            return true;
        }
        if (msg != WM_NCHITTEST)
            return false;
        POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
        ScreenToClient(h, &p);
        // The corner is tested first and the left border before the caption, so where zones
        // overlap the earlier one wins. The client size is read each time because the drags change
        // it.
        RECT c;
        GetClientRect(h, &c);
        *r = p.x >= c.right - 4 && p.y >= c.bottom - 4 ? HTBOTTOMRIGHT
             : p.x < 4                               ? HTLEFT
             : p.y < 20                              ? HTCAPTION
                                                     : HTCLIENT;
        return true;
    };
    ASSERT_TRUE(child.Create(WS_CHILD | WS_VISIBLE, 50, 40, 200, 150, parent.hwnd));
    // Gives the child's rectangle in the parent's client coordinates, the same ones Create was
    // given.
    auto placeOf = [&] {
        RECT r;
        GetWindowRect(child.hwnd, &r);
        POINT tl{r.left, r.top};
        ScreenToClient(parent.hwnd, &tl);
        return RECT{tl.x, tl.y, tl.x + r.right - r.left, tl.y + r.bottom - r.top};
    };
    // Moves in two steps whose sum is exact even for odd distances: 25 is split into 12 and 13.
    // The start point is in the child's current client area, so it follows earlier moves and
    // sizes.
    auto drag = [&](int x, int y, int dx, int dy) {
        PointAt(child.hwnd, x, y);
        mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
        mouse_event(MOUSEEVENTF_MOVE, DWORD(dx / 2), DWORD(dy / 2), 0, 0);
        mouse_event(MOUSEEVENTF_MOVE, DWORD(dx - dx / 2), DWORD(dy - dy / 2), 0, 0);
        mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
    };
    drag(100, 10, 30, 25); // the caption: the whole window follows
    RECT r = placeOf();
    // The child began at (50, 40), so a drag by (30, 25) puts it at (80, 65).
    EXPECT_EQ(r.left, 80);
    EXPECT_EQ(r.top, 65);
    EXPECT_EQ(r.right - r.left, 200);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(child.Count(WM_LBUTTONDOWN), 0);

    // In a client area of 200 by 150 the corner begins at (196, 146), so (198, 148) hits it.
    drag(198, 148, 40, 20); // the corner: it grows
    r = placeOf();
    EXPECT_EQ(r.right - r.left, 240);
    EXPECT_EQ(r.bottom - r.top, 170);
    EXPECT_EQ(r.left, 80);

    drag(1, 60, 200, 0); // the left border, far right: the right edge stays, the width stops at 120
    r = placeOf();
    // The right edge is at 80 + 240 = 320. Moving the left edge by 200 would leave a width of 40,
    // so it stops at 120 with the right edge unmoved.
    EXPECT_EQ(r.right - r.left, 120);
    EXPECT_EQ(r.right, 320);
    // One for each drag: the move and both sizings.
    EXPECT_EQ(child.Count(WM_EXITSIZEMOVE), 3);
}

TEST_F(GuiInput, ClippedCursorStaysInsideAndInputIsTimed)
{
    RECT box{100, 100, 200, 150};
    ASSERT_TRUE(ClipCursor(&box));
    SetCursorPos(500, 20);
    POINT p;
    GetCursorPos(&p);
    // The right and bottom edges of the clip rectangle are exclusive, so x 500 is held at 199,
    // while y 20 is raised to the top edge, 100.
    EXPECT_EQ(p.x, 199);
    EXPECT_EQ(p.y, 100);
    mouse_event(MOUSEEVENTF_MOVE, static_cast<DWORD>(-300), 10, 0, 0);
    GetCursorPos(&p);
    // 199 - 300 falls left of the box and is held at 100; 100 + 10 is inside and is kept.
    EXPECT_EQ(p.x, 100);
    EXPECT_EQ(p.y, 110);
    RECT now;
    GetClipCursor(&now);
    EXPECT_EQ(now.right, 200);
    // Lifts the limit, so the next position is taken as given.
    ClipCursor(nullptr);
    SetCursorPos(500, 20);
    GetCursorPos(&p);
    EXPECT_EQ(p.x, 500);

    LASTINPUTINFO before{sizeof before, 0};
    ASSERT_TRUE(GetLastInputInfo(&before));
    TestWindow w;
    ASSERT_TRUE(w.Create(WS_POPUP | WS_VISIBLE, 0, 0, 40, 40));
    SetFocus(w.hwnd);
    // The input's stamp is what is checked: the clock moves on first.
    PumpUntil([&] { return GetTickCount() - before.dwTime >= 20; });
    Key(VK_SPACE);
    Key(VK_SPACE, true);
    LASTINPUTINFO after{sizeof after, 0};
    GetLastInputInfo(&after);
    // At least 20 ms went by before the key; asking for 15 leaves some room for the clock's
    // granularity.
    EXPECT_GE(after.dwTime - before.dwTime, 15u);
}

TEST_F(GuiInput, CursorsBySystemNumberAndByProgramName)
{
    HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
    EXPECT_NE(arrow, nullptr);
    EXPECT_NE(LoadCursor(nullptr, IDC_HAND), arrow);
    // A non-null instance makes LoadCursor look among the program's own cursor names. Unknown
    // names and unknown system numbers both fall back to the arrow.
    HINSTANCE self = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(1));
    HCURSOR drag = LoadCursor(self, "IDC_DRAG");
    EXPECT_NE(drag, arrow);
    EXPECT_NE(drag, LoadCursor(self, "IDC_HAND2"));
    EXPECT_EQ(LoadCursor(self, "NO_SUCH_CURSOR"), arrow);
    EXPECT_EQ(LoadCursor(nullptr, MAKEINTRESOURCE(12345)), arrow);
    // SetCursor returns the cursor it replaces, which is put back at the end.
    HCURSOR before = SetCursor(drag);
    EXPECT_EQ(GetCursor(), drag);
    SetCursor(before);
}

TEST_F(GuiInput, CaptureKeepsTheMouseAfterItLeaves)
{
    TestWindow a, b;
    ASSERT_TRUE(a.Create(WS_POPUP | WS_VISIBLE, 700, 100, 50, 50));
    ASSERT_TRUE(b.Create(WS_POPUP | WS_VISIBLE, 800, 100, 50, 50));
    PointAt(a.hwnd, 5, 5);
    SetCapture(a.hwnd);
    a.log.clear();
    PointAt(b.hwnd, 5, 5);
    const auto* move = Last(a, WM_MOUSEMOVE);
    ASSERT_NE(move, nullptr);
    // The pointer is at screen x 805 and window a starts at 700, so the point lies beyond a's
    // width of 50.
    EXPECT_EQ(GET_X_LPARAM(move->lParam), 105);  // in a's client coordinates
    EXPECT_EQ(b.Count(WM_MOUSEMOVE), 0);
    ReleaseCapture();
    PointAt(b.hwnd, 6, 6);
    POINT cp;
    GetCursorPos(&cp);
    EXPECT_EQ(WindowFromPoint(cp), b.hwnd);
    // The earlier move over b went to the capturing window, so this is the first that b sees.
    EXPECT_EQ(b.Count(WM_MOUSEMOVE), 1);
}

}  // namespace

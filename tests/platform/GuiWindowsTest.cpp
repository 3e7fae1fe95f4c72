/*
 * Checks window geometry, visibility, stacking, focus and above all painting, by reading back
 * rectangles, logged messages and real pixels. Pixels are read in three ways: from a window's own
 * surface through GetDC, from a saved picture that includes its children, and by comparing the
 * screen with what it should show. An invalidation only marks an area; the paint comes from the
 * loop or a forced update, so tests pump until the expected state appears and pump again where one
 * paint too many would be wrong. Many paint handlers refer to test locals, which must outlive the
 * messages that reach them.
 */
#include "support/GdiCanvas.h"
#include "support/GuiTest.h"
#include "support/ShownImage.h"

#include "platform/Gdi.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using GuiWindows = GuiTest;

const COLORREF kRed = RGB(255, 0, 0);
const COLORREF kBlue = RGB(0, 0, 255);

// Reads the window's own surface, without its children composed in. A point outside the surface
// gives CLR_INVALID, which one test below relies on.
COLORREF WindowPixel(HWND h, int x, int y)
{
    HDC dc = GetDC(h);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(h, dc);
    return c;
}

TEST_F(GuiWindows, SizeMoveAndCoordinates)
{
    TestWindow parent, child;
    ASSERT_TRUE(parent.Create(WS_POPUP | WS_VISIBLE, 100, 50, 300, 200));
    ASSERT_TRUE(child.Create(WS_CHILD | WS_VISIBLE, 10, 20, 40, 30, parent.hwnd));
    RECT rc;
    GetClientRect(child.hwnd, &rc);
    // Client coordinates start at the window's own corner, so the position 10,20 does not show
    // here.
    EXPECT_EQ(rc, (RECT{0, 0, 40, 30}));

    child.log.clear();
    MoveWindow(child.hwnd, 15, 25, 60, 35, TRUE);
    // The two arguments bound a range of messages; giving WM_SIZE twice keeps just that one.
    auto sizes = child.Messages(WM_SIZE, WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    for (const auto& e : child.log)
        if (e.msg == WM_SIZE) {
            // WM_SIZE packs the new client width into the low word of lParam and the height into
            // the high word.
            EXPECT_EQ(LOWORD(e.lParam), 60);
            EXPECT_EQ(HIWORD(e.lParam), 35);
        }
    EXPECT_EQ(child.Count(WM_MOVE), 1);

    POINT p{1, 2};
    ClientToScreen(child.hwnd, &p);
    POINT origin{0, 0};
    ClientToScreen(parent.hwnd, &origin);
    // The child now sits at 15,25, so its point 1,2 is 16,27 from the parent's client corner.
    // Measuring from that corner avoids assuming where the parent landed on the screen.
    EXPECT_EQ(p.x, origin.x + 16);
    EXPECT_EQ(p.y, origin.y + 27);
    ScreenToClient(child.hwnd, &p);
    EXPECT_EQ(p.x, 1);
    EXPECT_EQ(p.y, 2);
    GetWindowRect(child.hwnd, &rc);
    EXPECT_EQ(rc.right - rc.left, 60);

    // Same size again: no WM_SIZE.
    child.log.clear();
    // SWP_NOMOVE makes the zero position ignored; without it the child would move to the parent's
    // corner.
    SetWindowPos(child.hwnd, nullptr, 0, 0, 60, 35, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(child.Count(WM_SIZE), 0);
}

// A global, because the procedure is already called during CreateWindowEx, before the test has a
// handle to attach anything to.
std::vector<UINT> g_limitedLog;

LRESULT LimitedProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    g_limitedLog.push_back(msg);
    if (msg == WM_GETMINMAXINFO) {
        auto* mmi = reinterpret_cast<MINMAXINFO*>(lp);
        // These limits apply to the outer size while the window is created or resized: at least
        // 250 by 275, at most 800 by 600.
        mmi->ptMinTrackSize = POINT{250, 275};
        mmi->ptMaxTrackSize = POINT{800, 600};
        return 0;
    }
    return DefWindowProc(h, msg, wp, lp);
}

TEST_F(GuiWindows, MinMaxInfoLimitsTopLevelSizes)
{
    WNDCLASS wc{};
    wc.lpfnWndProc = &LimitedProc;
    wc.lpszClassName = "KtLimited";
    RegisterClass(&wc);
    g_limitedLog.clear();
    HWND h = CreateWindowEx(0, "KtLimited", "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(h);
    ASSERT_FALSE(g_limitedLog.empty());
    EXPECT_EQ(g_limitedLog.front(), static_cast<UINT>(WM_GETMINMAXINFO));  // before WM_NCCREATE
    RECT rc;
    GetClientRect(h, &rc);
    // The 100 by 100 asked for at creation is raised to the minimum in both directions.
    EXPECT_EQ(rc, (RECT{0, 0, 250, 275}));
    // Each side is limited by itself: 2000 is cut to 800, while 300 lies between 275 and 600 and
    // stays.
    MoveWindow(h, 0, 0, 2000, 300, TRUE);
    GetClientRect(h, &rc);
    EXPECT_EQ(rc, (RECT{0, 0, 800, 300}));
    DestroyWindow(h);
}

// Answers the size query with a maximized rectangle two pixels larger than the work area on each
// side.
LRESULT OutlinedProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_GETMINMAXINFO) {
        // A borderless window whose 2-pixel outline lies outside the work area.
        RECT work{};
        SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
        auto* mmi = reinterpret_cast<MINMAXINFO*>(lp);
        mmi->ptMaxPosition = POINT{-2, -2};
        // Two pixels on both sides make four: a work area 1000 wide gives a window 1004 wide,
        // starting at -2.
        mmi->ptMaxSize = POINT{work.right - work.left + 4, work.bottom - work.top + 4};
        return 0;
    }
    return DefWindowProc(h, msg, wp, lp);
}

TEST_F(GuiWindows, AMaximizedWindowTakesTheRectangleOfItsSizeLimits)
{
    WNDCLASS wc{};
    wc.lpfnWndProc = &OutlinedProc;
    wc.lpszClassName = "KtOutlined";
    RegisterClass(&wc);
    HWND h = CreateWindowEx(0, "KtOutlined", "", WS_POPUP, 40, 30, 640, 460, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(h);
    RECT work{};
    ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
    ShowWindow(h, SW_SHOWMAXIMIZED);
    // Let posted work caused by the state change finish before the geometry is read.
    PumpPosted();
    EXPECT_TRUE(IsZoomed(h));
    RECT rc{};
    GetWindowRect(h, &rc);
    // The expected left edge is work.left - 2, so the position of -2 counts from the work area's
    // corner.
    EXPECT_EQ(rc, (RECT{work.left - 2, work.top - 2, work.right + 2, work.bottom + 2}));
    GetClientRect(h, &rc);
    // The popup has no frame, so its client area is as wide as the window, four pixels more than
    // the work area.
    EXPECT_EQ(rc.right, work.right - work.left + 4);
    // Restoring brings back the size the window had before.
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    ASSERT_TRUE(GetWindowPlacement(h, &wp));
    // The rectangle is held as edges, not sizes: 40 + 640 = 680 and 30 + 460 = 490. It must keep
    // the old place while the window is maximized.
    EXPECT_EQ(wp.rcNormalPosition, (RECT{40, 30, 680, 490}));
    ShowWindow(h, SW_RESTORE);
    PumpPosted();
    EXPECT_FALSE(IsZoomed(h));
    GetWindowRect(h, &rc);
    EXPECT_EQ(rc, (RECT{40, 30, 680, 490}));
    DestroyWindow(h);
}

TEST_F(GuiWindows, VisibilityEnableAndHiddenMessageWindows)
{
    TestWindow parent, child, hidden;
    ASSERT_TRUE(parent.Create(WS_POPUP, 0, 0, 100, 100));
    ASSERT_TRUE(child.Create(WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, parent.hwnd));
    EXPECT_FALSE(IsWindowVisible(child.hwnd));  // its parent is hidden
    // ShowWindow returns whether the window was visible before the call, hence false here and true
    // for the hide below.
    EXPECT_FALSE(ShowWindow(parent.hwnd, SW_SHOW));
    EXPECT_TRUE(IsWindowVisible(child.hwnd));
    EXPECT_TRUE(ShowWindow(parent.hwnd, SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(parent.hwnd));

    EXPECT_TRUE(IsWindowEnabled(child.hwnd));
    // EnableWindow returns whether the window was disabled before, so disabling gives false and
    // enabling again gives true.
    EXPECT_FALSE(EnableWindow(child.hwnd, FALSE));
    EXPECT_FALSE(IsWindowEnabled(child.hwnd));
    EXPECT_EQ(child.Count(WM_ENABLE), 1);
    EXPECT_TRUE(EnableWindow(child.hwnd, TRUE));

    // Created directly because the window needs HWND_MESSAGE as its parent. The last argument
    // hands the wrapper to the procedure, so messages reach this window's log like those of the
    // others.
    hidden.hwnd = CreateWindowEx(0, TestWindow::ClassName(), "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, &hidden);
    ASSERT_TRUE(hidden.hwnd);
    EXPECT_FALSE(IsWindowVisible(hidden.hwnd));
    // A message-only window is never shown, yet a post from another thread must still reach it
    // through the GUI loop.
    std::thread([&] { PostMessage(hidden.hwnd, WM_SOCKET_NOTIFY, 1, 2); }).join();
    EXPECT_TRUE(PumpUntil([&] { return hidden.Count(WM_SOCKET_NOTIFY) == 1; }));
}

TEST_F(GuiWindows, ChildrenKeepAStackingOrder)
{
    TestWindow parent, first, second, third;
    ASSERT_TRUE(parent.Create(WS_POPUP | WS_VISIBLE, 0, 0, 100, 100));
    ASSERT_TRUE(first.Create(WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, parent.hwnd));
    ASSERT_TRUE(second.Create(WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, parent.hwnd));
    ASSERT_TRUE(third.Create(WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, parent.hwnd));
    // The newest child is on top; GW_CHILD starts at the top.
    EXPECT_EQ(GetWindow(parent.hwnd, GW_CHILD), third.hwnd);
    EXPECT_EQ(GetWindow(third.hwnd, GW_HWNDNEXT), second.hwnd);
    // The flags leave place and size alone, so the zeros are unused and just the order changes:
    // from third, second, first to second, first, third.
    SetWindowPos(third.hwnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetWindow(parent.hwnd, GW_CHILD), second.hwnd);
    EXPECT_EQ(GetWindow(parent.hwnd, GW_HWNDLAST), nullptr);  // asked of a top-level window
    // Asked of a child, the same query goes to the bottom of its siblings, where third was just
    // put.
    EXPECT_EQ(GetWindow(second.hwnd, GW_HWNDLAST), third.hwnd);
    BringWindowToTop(first.hwnd);
    // The order is now first, second, third, which is why the next step can put first behind
    // second.
    EXPECT_EQ(GetWindow(parent.hwnd, GW_CHILD), first.hwnd);
    // Behind a named sibling.
    SetWindowPos(first.hwnd, second.hwnd, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetWindow(second.hwnd, GW_HWNDNEXT), first.hwnd);
}

TEST_F(GuiWindows, PaintDrawsOnlyTheInvalidAreaAndGetDcDrawingStays)
{
    TestWindow w;
    RECT painted{};
    // Records the update rectangle and then fills the whole window, so any red outside that
    // rectangle would show that the clip failed.
    w.handler = [&](HWND h, UINT msg, WPARAM, LPARAM, LRESULT* r) {
        if (msg != WM_PAINT)
            return false;
        PAINTSTRUCT ps;
        // BeginPaint also marks the area as painted; a handler that skipped it would be sent
        // WM_PAINT again and again.
        HDC dc = BeginPaint(h, &ps);
        painted = ps.rcPaint;
        HBRUSH b = CreateSolidBrush(kRed);
        RECT all{0, 0, 100, 100};
        FillRect(dc, &all, b);  // the update region clips it
        DeleteObject(b);
        EndPaint(h, &ps);
        *r = 0;
        return true;
    };
    ASSERT_TRUE(w.Create(WS_POPUP | WS_VISIBLE, 0, 0, 100, 100));
    // Gets the first full paint out of the way, so the blue drawn next is not covered by it later.
    UpdateWindow(w.hwnd);

    // Drawing outside WM_PAINT goes into the same pixels and stays.
    HDC dc = GetDC(w.hwnd);
    HBRUSH blue = CreateSolidBrush(kBlue);
    RECT all{0, 0, 100, 100};
    FillRect(dc, &all, blue);
    DeleteObject(blue);
    ReleaseDC(w.hwnd, dc);

    RECT part{10, 10, 20, 30};
    // Clear the log so that the counts from here on belong to the partial repaints.
    w.log.clear();
    InvalidateRect(w.hwnd, &part, FALSE);
    EXPECT_EQ(w.Count(WM_PAINT), 0);  // painting waits for the loop or UpdateWindow
    UpdateWindow(w.hwnd);
    EXPECT_EQ(w.Count(WM_PAINT), 1);
    EXPECT_EQ(painted, part);
    EXPECT_EQ(WindowPixel(w.hwnd, 10, 10), kRed);
    // Right and bottom edges are exclusive: the part spans columns 10 to 19 and rows 10 to 29, so
    // 19,29 is its last pixel and 20,29 is already outside.
    EXPECT_EQ(WindowPixel(w.hwnd, 19, 29), kRed);
    EXPECT_EQ(WindowPixel(w.hwnd, 20, 29), kBlue);
    EXPECT_EQ(WindowPixel(w.hwnd, 50, 50), kBlue);
    UpdateWindow(w.hwnd);
    EXPECT_EQ(w.Count(WM_PAINT), 1);  // nothing left to paint

    // Invalidations gather into one WM_PAINT from the loop.
    InvalidateRect(w.hwnd, &part, FALSE);
    RECT other{50, 50, 60, 60};
    InvalidateRect(w.hwnd, &other, FALSE);
    EXPECT_TRUE(PumpUntil([&] { return w.Count(WM_PAINT) == 2; }));
    // The wait above stops at the second paint; this pump would bring out a third if the two areas
    // had not been merged.
    PumpPosted();
    EXPECT_EQ(w.Count(WM_PAINT), 2);
    EXPECT_EQ(WindowPixel(w.hwnd, 55, 55), kRed);

    // Invalidated while painting: painted once more, not lost.
    bool again = true;
    // Take a copy first, because the wrapper assigned below replaces w.handler and still has to
    // call the old one.
    auto paint = w.handler;
    w.handler = [&](HWND h, UINT msg, WPARAM wp, LPARAM lp, LRESULT* r) {
        bool done = paint(h, msg, wp, lp, r);
        if (msg == WM_PAINT && again) {
            // Cleared before invalidating, so only the first paint asks for another and the chain
            // ends after one repeat.
            again = false;
            InvalidateRect(h, &part, FALSE);
        }
        return done;
    };
    InvalidateRect(w.hwnd, &other, FALSE);
    // Two paints were counted before: the third covers other and the fourth the part invalidated
    // during the third.
    EXPECT_TRUE(PumpUntil([&] { return w.Count(WM_PAINT) == 4; }));
    EXPECT_EQ(painted, part);
    // The handlers use locals that end before the window does.
    w.handler = nullptr;
}

TEST_F(GuiWindows, AHiddenWindowPaintsWhenItIsShown)
{
    TestWindow parent, child;
    // Both windows validate their area without drawing, so each paint request is answered once and
    // the counts stay meaningful.
    for (TestWindow* w : {&parent, &child})
        w->handler = [](HWND h, UINT msg, WPARAM, LPARAM, LRESULT* r) {
            if (msg != WM_PAINT)
                return false;
            PAINTSTRUCT ps;
            BeginPaint(h, &ps);
            EndPaint(h, &ps);
            *r = 0;
            return true;
        };
    ASSERT_TRUE(parent.Create(WS_POPUP | WS_VISIBLE, 0, 0, 40, 30));
    ASSERT_TRUE(child.Create(WS_CHILD, 5, 5, 10, 10, parent.hwnd));
    PumpPosted();
    child.log.clear();
    // Hidden by its own style, then by its parent's.
    for (HWND hide : {child.hwnd, parent.hwnd}) {
        SCOPED_TRACE(hide == child.hwnd ? "own style" : "parent hidden");
        ShowWindow(hide, SW_HIDE);
        // While it is hidden, the child is invalidated and pushed to paint in two ways; neither
        // may send WM_PAINT.
        InvalidateRect(child.hwnd, nullptr, TRUE);
        UpdateWindow(child.hwnd);
        RedrawWindow(parent.hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        EXPECT_EQ(child.Count(WM_PAINT), 0);
        // Both are shown in each round. In the first the child's own style was the obstacle; in
        // the second it is already visible and only the parent's return uncovers it.
        ShowWindow(child.hwnd, SW_SHOW);
        ShowWindow(parent.hwnd, SW_SHOW);
        // The requests made while hidden have to come out as a single paint.
        EXPECT_TRUE(PumpUntil([&] { return child.Count(WM_PAINT) == 1; }));
        child.log.clear();
    }
}

// The walk of RedrawWindow reaches the windows a window has now, oldest
// first, each after its own children: not one given to another parent or
// destroyed, and one taken back in its place by age.
TEST_F(GuiWindows, RedrawingAllChildrenPaintsTheWindowsAParentHasNow)
{
    std::vector<HWND> painted;
    // Logs the handle at the end of each paint, so the vector gives the order in which the windows
    // were painted.
    auto logPaint = [&](HWND h, UINT msg, WPARAM, LPARAM, LRESULT* r) {
        if (msg != WM_PAINT)
            return false;
        PAINTSTRUCT ps;
        BeginPaint(h, &ps);
        EndPaint(h, &ps);
        painted.push_back(h);
        *r = 0;
        return true;
    };
    TestWindow a, b, c1, c2, c3, grandchild;
    for (TestWindow* w : {&a, &b, &c1, &c2, &c3, &grandchild})
        w->handler = logPaint;
    ASSERT_TRUE(a.Create(WS_POPUP | WS_VISIBLE, 0, 0, 60, 40));
    ASSERT_TRUE(b.Create(WS_POPUP | WS_VISIBLE, 70, 0, 60, 40));
    ASSERT_TRUE(c1.Create(WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, a.hwnd));
    ASSERT_TRUE(c2.Create(WS_CHILD | WS_VISIBLE, 10, 0, 10, 10, a.hwnd));
    ASSERT_TRUE(c3.Create(WS_CHILD | WS_VISIBLE, 20, 0, 10, 10, a.hwnd));
    ASSERT_TRUE(grandchild.Create(WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, c2.hwnd));
    // Drain the paints caused by creating the windows, so they do not mix with the walks measured
    // below.
    PumpPosted();
    // RDW_UPDATENOW paints before RedrawWindow returns, so the list is complete without pumping.
    // It is returned by value, and the next call may clear it.
    auto redraw = [&](HWND h) {
        painted.clear();
        RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        return painted;
    };
    // The grandchild comes before c2, its parent, and a itself comes last, after its whole
    // subtree.
    EXPECT_EQ(redraw(a.hwnd), (std::vector<HWND>{c1.hwnd, grandchild.hwnd, c2.hwnd, c3.hwnd, a.hwnd}));

    SetParent(c1.hwnd, b.hwnd);
    EXPECT_EQ(redraw(a.hwnd), (std::vector<HWND>{grandchild.hwnd, c2.hwnd, c3.hwnd, a.hwnd}));
    EXPECT_EQ(redraw(b.hwnd), (std::vector<HWND>{c1.hwnd, b.hwnd}));

    // Destroying c2 takes its grandchild along, so neither may turn up in the next walk.
    DestroyWindow(c2.hwnd);
    EXPECT_FALSE(IsWindow(grandchild.hwnd));
    SetParent(c1.hwnd, a.hwnd);
    // Back under a, c1 stands before c3 again because it was created earlier, although it joined a
    // later.
    EXPECT_EQ(redraw(a.hwnd), (std::vector<HWND>{c1.hwnd, c3.hwnd, a.hwnd}));
    EXPECT_EQ(redraw(b.hwnd), (std::vector<HWND>{b.hwnd}));

    DestroyWindow(a.hwnd);
    // By now c1 belongs to a again, so it must go with a and not survive through its former parent
    // b.
    EXPECT_FALSE(IsWindow(c1.hwnd));
    EXPECT_FALSE(IsWindow(c3.hwnd));
}

// RedrawWindow paints the windows of its walk at once; one it cannot paint
// then (it is in its own paint) still gets its WM_PAINT in its turn.
TEST_F(GuiWindows, AWindowRedrawnFromItsOwnPaintPaintsAgainInItsTurn)
{
    // The same rule is tested with and without the walk over children.
    for (UINT flags : {UINT(RDW_INVALIDATE | RDW_UPDATENOW), UINT(RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW)}) {
        SCOPED_TRACE(flags);
        TestWindow w;
        int paints = 0;
        w.handler = [&](HWND h, UINT msg, WPARAM, LPARAM, LRESULT* r) {
            if (msg != WM_PAINT)
                return false;
            PAINTSTRUCT ps;
            BeginPaint(h, &ps);
            // Only the first paint asks for another; otherwise the window would repaint without
            // end.
            if (++paints == 1)
                RedrawWindow(h, nullptr, nullptr, flags);
            EndPaint(h, &ps);
            *r = 0;
            return true;
        };
        ASSERT_TRUE(w.Create(WS_POPUP | WS_VISIBLE, 0, 0, 40, 30));
        EXPECT_TRUE(PumpUntil([&] { return paints == 2; }));
        // Two paints have been seen; pumping on shows that the nested request did not leave a
        // third behind.
        PumpPosted();
        EXPECT_EQ(paints, 2);
    }
}

// The composed image of a window and its children, as a screenshot saves it.
COLORREF ComposedPixel(HWND h, int x, int y)
{
    std::string file = testing::TempDir() + OwnFileName("gui_composed.bmp");
    if (!SaveWindowImage(h, file.c_str()))
        return CLR_INVALID;
    HBITMAP bmp = LoadBitmapFile(file.c_str());
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    COLORREF c = GetPixel(dc, x, y);
    // The bitmap has to be selected out of the DC before it can be deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bmp);
    std::remove(file.c_str());
    return c;
}

TEST_F(GuiWindows, AParentPaintsTheAreaAChildLeaves)
{
    // The handler holds its colour by value, so it stays valid after this factory has returned.
    auto fillAll = [](COLORREF c) {
        return [c](HWND h, UINT msg, WPARAM, LPARAM, LRESULT* r) {
            if (msg != WM_PAINT)
                return false;
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(h, &ps);
            HBRUSH b = CreateSolidBrush(c);
            RECT all{0, 0, 200, 200};
            FillRect(dc, &all, b);
            DeleteObject(b);
            EndPaint(h, &ps);
            *r = 0;
            return true;
        };
    };
    // Each case frees the point 8,8 of the child's area, 5 to 14 both ways. Shrunk to 1 by 1 the
    // child covers only 5,5, and moved it starts at 30,20.
    const struct {
        const char* name;
        std::function<void(HWND)> leave;
    } cases[] = {
        {"hidden", [](HWND c) { ShowWindow(c, SW_HIDE); }},
        {"moved", [](HWND c) { MoveWindow(c, 30, 20, 10, 10, TRUE); }},
        {"shrunk", [](HWND c) { SetWindowPos(c, nullptr, 0, 0, 1, 1, SWP_NOMOVE | SWP_NOZORDER); }},
        {"destroyed", [](HWND c) { DestroyWindow(c); }},
        {"given another parent", [](HWND c) { SetParent(c, nullptr); }},
    };
    // Fresh windows for each case, since some of the changes cannot be undone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestWindow parent, child;
        parent.handler = fillAll(kBlue);
        child.handler = fillAll(kRed);
        ASSERT_TRUE(parent.Create(WS_POPUP | WS_VISIBLE, 0, 0, 50, 40));
        ASSERT_TRUE(child.Create(WS_CHILD | WS_VISIBLE, 5, 5, 10, 10, parent.hwnd));
        // The paints come when the loop gets to them: a loaded machine is slow.
        EXPECT_TRUE(PumpUntil([&] { return ComposedPixel(parent.hwnd, 8, 8) == kRed; }));
        EXPECT_EQ(ComposedPixel(parent.hwnd, 2, 2), kBlue);
        c.leave(child.hwnd);
        EXPECT_TRUE(PumpUntil([&] { return ComposedPixel(parent.hwnd, 8, 8) == kBlue; }));
    }
}

// Qt brings to the screen only what a paint could change: every change must
// still show, whichever way it was drawn.
TEST_F(GuiWindows, TheScreenShowsEveryChangeAWindowPaints)
{
    const COLORREF kGreen = RGB(0, 160, 0);
    // The handler reads these fields through a reference at paint time, so a case changes the next
    // paint by setting them before it invalidates.
    struct Painter {
        COLORREF colour = kRed;
        bool widenClip = false;  // the paint selects no clip and fills everything
    };
    auto paintWith = [](Painter& p) {
        return [&p](HWND h, UINT msg, WPARAM, LPARAM, LRESULT* r) {
            if (msg != WM_PAINT)
                return false;
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(h, &ps);
            if (p.widenClip)
                SelectClipRgn(dc, nullptr);
            HBRUSH b = CreateSolidBrush(p.colour);
            RECT all{0, 0, 200, 200};
            FillRect(dc, &all, b);
            DeleteObject(b);
            EndPaint(h, &ps);
            *r = 0;
            return true;
        };
    };
    // In child coordinates. With the child at 10,10 it covers 12 to 15 in the parent, so the probe
    // 13,13 lies inside it and 22,22 does not.
    const RECT part{2, 2, 6, 6};
    const struct {
        const char* name;
        std::function<void(HWND parent, HWND child, Painter& parentPaint, Painter& childPaint)> change;
        POINT probe;  // in the parent, where the change must show
        COLORREF shows;
    } cases[] = {
        {"part of the child repainted",
         [&](HWND, HWND c, Painter&, Painter& cp) {
             cp.colour = kGreen;
             InvalidateRect(c, &part, FALSE);
         },
         {13, 13}, kGreen},
        {"a paint that selects no clip",
         [&](HWND, HWND c, Painter&, Painter& cp) {
             cp.colour = kGreen;
             // With no clip the fill reaches beyond the invalid part. The probe 22,22 turns green
             // only if those extra pixels also get to the screen.
             cp.widenClip = true;
             InvalidateRect(c, &part, FALSE);
         },
         {22, 22}, kGreen},
        {"drawing through GetDC",
         [&](HWND, HWND c, Painter&, Painter&) {
             HDC dc = GetDC(c);
             HBRUSH b = CreateSolidBrush(kGreen);
             RECT all{0, 0, 20, 20};
             FillRect(dc, &all, b);
             DeleteObject(b);
             ReleaseDC(c, dc);
         },
         {22, 22}, kGreen},
        // Only what differs reaches the screen: a change at a row's far end.
        {"one pixel at the end of a row",
         [&](HWND, HWND c, Painter&, Painter&) {
             HDC dc = GetDC(c);
             // Column 19 is the child's last; in the parent the pixel is at 29,17, which is where
             // the probe looks.
             SetPixel(dc, 19, 7, kGreen);
             ReleaseDC(c, dc);
         },
         {29, 17}, kGreen},
        {"the parent around its child",
         [&](HWND p, HWND, Painter& pp, Painter&) {
             pp.colour = kGreen;
             // The probe 2,2 lies outside the child, so the parent's own green must show there.
             InvalidateRect(p, nullptr, TRUE);
         },
         {2, 2}, kGreen},
        {"the whole window redrawn",
         [&](HWND p, HWND, Painter& pp, Painter& cp) {
             // Parent and child get different new colours, so blue at 22,22 shows that the child
             // was repainted too and still lies over the green parent.
             pp.colour = kGreen;
             cp.colour = kBlue;
             RedrawWindow(p, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
         },
         {22, 22}, kBlue},
        {"the child hidden", [&](HWND, HWND c, Painter&, Painter&) { ShowWindow(c, SW_HIDE); }, {22, 22}, kBlue},
        {"the child moved", [&](HWND, HWND c, Painter&, Painter&) { MoveWindow(c, 25, 5, 20, 20, TRUE); },
         {12, 12}, kBlue},
    };
    // In the case of the moved child, the child's new area starts at column 25, so the probe 12,12
    // has to show the parent's blue again.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestWindow parent, child;
        Painter parentPaint{kBlue}, childPaint{kRed};
        parent.handler = paintWith(parentPaint);
        child.handler = paintWith(childPaint);
        ASSERT_TRUE(parent.Create(WS_POPUP | WS_VISIBLE, 0, 0, 50, 40));
        ASSERT_TRUE(child.Create(WS_CHILD | WS_VISIBLE, 10, 10, 20, 20, parent.hwnd));
        // Qt brings paints to the screen in its own time: stale pixels never go.
        std::string first;
        // The starting picture must be on the screen before the change; otherwise a late first
        // paint could hide an update that never came.
        ASSERT_TRUE(PumpUntil([&] { return ShownDifferences(parent.hwnd, &first) == 0; })) << "first at " << first;
        c.change(parent.hwnd, child.hwnd, parentPaint, childPaint);
        // Both conditions are needed: the composed picture must contain the change, and the screen
        // must agree with that picture.
        EXPECT_TRUE(PumpUntil([&] {
            return ComposedPixel(parent.hwnd, c.probe.x, c.probe.y) == c.shows &&
                   ShownDifferences(parent.hwnd, &first) == 0;
        })) << "first at " << first;
        // Asked once more outside the wait, so a failure prints the colour that was found.
        EXPECT_EQ(ComposedPixel(parent.hwnd, c.probe.x, c.probe.y), c.shows);
    }
}

TEST_F(GuiWindows, EraseUsesTheClassBrushAndDefaultPaintValidates)
{
    static int calls;
    calls = 0;
    WNDCLASS wc{};
    // Counts paint requests but leaves them to DefWindowProc, so the test covers the default
    // painting and not a handler's own.
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_PAINT)
            ++calls;
        return DefWindowProc(h, m, w, l);
    };
    // A class may name a system colour in place of a brush, as the index plus one, because zero
    // means no background brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1));
    wc.lpszClassName = "KtEraseTest";
    ASSERT_NE(RegisterClass(&wc), 0);
    EXPECT_EQ(RegisterClass(&wc), 0);  // names are unique
    // The class name is given in lower case on purpose: class names compare without regard to
    // case.
    HWND h = CreateWindowEx(0, "kterasetest", "", WS_POPUP | WS_VISIBLE, 0, 0, 30, 30, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(h);
    UpdateWindow(h);
    EXPECT_EQ(calls, 1);
    // Nobody drew here, so the colour can only have come from the background erase with the class
    // brush.
    EXPECT_EQ(WindowPixel(h, 15, 15), GetSysColor(COLOR_BTNFACE));
    PumpPosted();
    // A default paint that left the area invalid would have raised the count during the pump.
    EXPECT_EQ(calls, 1);
    DestroyWindow(h);
    // The window has to be gone first, as a class in use cannot be removed. Removing it also lets
    // the test register the same name when it is repeated.
    EXPECT_TRUE(UnregisterClass("KtEraseTest", nullptr));
}

TEST_F(GuiWindows, FocusAndCaptureTellBothWindows)
{
    TestWindow a, b;
    ASSERT_TRUE(a.Create());
    ASSERT_TRUE(b.Create());
    SetFocus(a.hwnd);
    EXPECT_EQ(GetFocus(), a.hwnd);
    a.log.clear();
    // SetFocus returns the window that had the focus before.
    EXPECT_EQ(SetFocus(b.hwnd), a.hwnd);
    ASSERT_EQ(a.Count(WM_KILLFOCUS), 1);
    EXPECT_EQ(b.log.back().msg, static_cast<UINT>(WM_SETFOCUS));
    // WM_SETFOCUS carries the window losing the focus in wParam, so each side learns about the
    // other.
    EXPECT_EQ(b.log.back().wParam, reinterpret_cast<WPARAM>(a.hwnd));

    SetCapture(a.hwnd);
    EXPECT_EQ(GetCapture(), a.hwnd);
    ReleaseCapture();
    EXPECT_EQ(GetCapture(), nullptr);
    // The window losing the capture is told even when no other window takes it over.
    EXPECT_EQ(a.Count(WM_CAPTURECHANGED), 1);

    DestroyWindow(b.hwnd);
    // Destroying the window with the focus must not leave a dead handle behind.
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_EQ(GetKeyState(VK_NUMLOCK) & 1, 1);  // Num Lock starts on
    // The high bit marks a key held down and makes the value negative, so zero or more means that
    // Control is up. The low bit tested above is the toggle state.
    EXPECT_GE(GetKeyState(VK_CONTROL), 0);
}

TEST_F(GuiWindows, MonitorsWorkAreaAndPlacement)
{
    int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    RECT onScreen{10, 10, 50, 50};
    HMONITOR m = MonitorFromRect(&onScreen, MONITOR_DEFAULTTONULL);
    ASSERT_NE(m, nullptr);
    // The structure's size has to be filled in before the call.
    MONITORINFO mi{sizeof mi, {}, {}, 0};
    ASSERT_TRUE(GetMonitorInfo(m, &mi));
    // The primary monitor starts at 0,0, so its right and bottom edges equal the screen metrics.
    EXPECT_EQ(mi.rcMonitor, (RECT{0, 0, cx, cy}));
    EXPECT_EQ(mi.dwFlags, static_cast<DWORD>(MONITORINFOF_PRIMARY));
    RECT work;
    ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_EQ(work, mi.rcWork);
    // Far off every screen: nothing without a fallback, the nearest with one.
    RECT away{cx + 5000, 0, cx + 5100, 100};
    EXPECT_EQ(MonitorFromRect(&away, MONITOR_DEFAULTTONULL), nullptr);
    EXPECT_EQ(MonitorFromRect(&away, MONITOR_DEFAULTTONEAREST), m);

    TestWindow w;
    ASSERT_TRUE(w.Create(WS_POPUP | WS_VISIBLE, 30, 40, 200, 100));
    EXPECT_EQ(MonitorFromWindow(w.hwnd, MONITOR_DEFAULTTONULL), m);
    WINDOWPLACEMENT wp{sizeof wp, 0, 0, {}, {}, {}};
    ASSERT_TRUE(GetWindowPlacement(w.hwnd, &wp));
    EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWNORMAL));
    // Edges again: 30 + 200 = 230 and 40 + 100 = 140.
    EXPECT_EQ(wp.rcNormalPosition, (RECT{30, 40, 230, 140}));
    wp.rcNormalPosition = RECT{60, 70, 700, 530};
    ASSERT_TRUE(SetWindowPlacement(w.hwnd, &wp));
    RECT rc;
    GetClientRect(w.hwnd, &rc);
    // 700 - 60 = 640 and 530 - 70 = 460; the popup has no frame, so the client area is the whole
    // of it.
    EXPECT_EQ(rc, (RECT{0, 0, 640, 460}));

    char name[16];
    // The length returned leaves out the terminating zero, for which the 16-byte buffer still has
    // room.
    EXPECT_EQ(GetClassName(w.hwnd, name, sizeof name), 12);
    EXPECT_STREQ(name, "KtTestWindow");
    EXPECT_EQ(FindWindow("kttestwindow", "test"), w.hwnd);
    EXPECT_EQ(FindWindow("Shell_trayWnd", nullptr), nullptr);
}

// The window's picture saved to a file and read back: its pixels at the points.
std::vector<COLORREF> SavedPixels(HWND hwnd, const char* name, const std::vector<POINT>& at)
{
    const std::string file = testing::TempDir() + name;
    std::vector<COLORREF> got;
    if (!SaveWindowImage(hwnd, file.c_str())) {
        ADD_FAILURE() << "the picture was not saved";
        return got;
    }
    HBITMAP bmp = LoadBitmapFile(file.c_str());
    // Removed before the bitmap is checked, so a picture that does not load leaves no file behind
    // either.
    std::remove(file.c_str());
    if (!bmp) {
        ADD_FAILURE() << "the saved picture does not load";
        return got;
    }
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    for (const POINT& p : at)
        got.push_back(GetPixel(dc, p.x, p.y));
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bmp);
    return got;
}

TEST_F(GuiWindows, SavedWindowImageShowsChildren)
{
    TestWindow parent, child;
    parent.handler = TestWindow::FillsEachPaint(kBlue);
    child.handler = TestWindow::FillsEachPaint(kRed);
    ASSERT_TRUE(parent.Create(WS_POPUP | WS_VISIBLE, 0, 0, 40, 30));
    ASSERT_TRUE(child.Create(WS_CHILD | WS_VISIBLE, 10, 10, 5, 5, parent.hwnd));
    // Force both paints now, so the saved picture does not depend on when the loop would have
    // reached them.
    UpdateWindow(parent.hwnd);
    UpdateWindow(child.hwnd);
    // The child covers 10 to 14 in both directions, so 12,12 must be red while the corner stays
    // blue.
    EXPECT_EQ(SavedPixels(parent.hwnd, "gui_saved_window.bmp", {{0, 0}, {12, 12}}),
              (std::vector<COLORREF>{kBlue, kRed}));
}

// A grandchild shows only inside its parent window, in the saved picture too.
TEST_F(GuiWindows, SavedWindowImageCutsAGrandchildToItsParent)
{
    TestWindow parent, child, grandchild;
    parent.handler = TestWindow::FillsEachPaint(kBlue);
    child.handler = TestWindow::FillsEachPaint(kRed);
    grandchild.handler = TestWindow::FillsEachPaint(RGB(0, 255, 0));
    ASSERT_TRUE(parent.Create(WS_POPUP | WS_VISIBLE, 0, 0, 60, 40));
    ASSERT_TRUE(child.Create(WS_CHILD | WS_VISIBLE, 10, 10, 20, 10, parent.hwnd));
    // The grandchild starts at 25,15 in the parent and would reach 44,34, but the child ends at
    // 29,19. Only the 5 by 5 pixels from 25,15 to 29,19 may show.
    ASSERT_TRUE(grandchild.Create(WS_CHILD | WS_VISIBLE, 15, 5, 20, 20, child.hwnd));
    for (HWND h : {parent.hwnd, child.hwnd, grandchild.hwnd})
        UpdateWindow(h);
    const COLORREF green = RGB(0, 255, 0);
    // The point 29,19 is the last green pixel. 30,16 and 26,20 lie within the grandchild's
    // rectangle but outside the child, so a missing cut would turn them green.
    EXPECT_EQ(SavedPixels(parent.hwnd, "gui_saved_grandchild.bmp",
                          {{12, 12}, {26, 16}, {29, 19},
                           {30, 16},  // right of the child
                           {26, 20},  // below it
                           {45, 30}}),
              (std::vector<COLORREF>{kRed, green, green, kBlue, kBlue, kBlue}));
}

// A window grown or shrunk keeps what it showed at its top left and is white
// beyond it, whichever way each side went.
TEST_F(GuiWindows, AResizedWindowKeepsItsPixelsAndIsWhiteBeyondThem)
{
    constexpr int kWidth = 40, kHeight = 24;
    // The colour depends on the position, so pixels shifted or scaled by the resize would be
    // noticed. The largest values, 39 * 6 = 234 and 23 * 10 = 230, still fit a colour channel.
    auto drawn = [](int x, int y) { return RGB(x * 6, y * 10, (x + y) % 2 ? 200 : 50); };
    // Covers both sides growing, one growing while the other shrinks, a single added row, and both
    // shrinking.
    const struct {
        int width, height;
    } sizes[] = {{50, 30}, {20, 45}, {55, 12}, {kWidth, kHeight + 1}, {8, 8}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        TestWindow w;  // no paint of its own: what is drawn stays
        ASSERT_TRUE(w.Create(WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight));
        HDC dc = GetDC(w.hwnd);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                SetPixel(dc, x, y, drawn(x, y));
        ReleaseDC(w.hwnd, dc);
        // The window is only resized; nothing draws into it between this call and the check.
        SetWindowPos(w.hwnd, nullptr, 0, 0, size.width, size.height, SWP_NOMOVE | SWP_NOZORDER);
        RECT rc{};
        GetClientRect(w.hwnd, &rc);
        ASSERT_EQ(rc, (RECT{0, 0, size.width, size.height}));
        int wrong = 0;
        dc = GetDC(w.hwnd);
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) {
                // At 50 by 30 the pixel 39,23 keeps its drawn colour while 40,23 and 39,24 must be
                // white.
                const COLORREF expected = x < kWidth && y < kHeight ? drawn(x, y) : RGB(255, 255, 255);
                // Only the first wrong pixel is reported by place; the rest are counted, as a
                // broken resize could spoil hundreds.
                if (GetPixel(dc, x, y) != expected && wrong++ == 0)
                    ADD_FAILURE() << "first wrong pixel at " << x << "," << y;
            }
        ReleaseDC(w.hwnd, dc);
        EXPECT_EQ(wrong, 0);
    }
}

// A window that has not shown yet gets its backing image only when something
// first draws into it, shows it or saves it; the image then holds what one
// made at creation would: white where no WM_PAINT has drawn, the size the
// window has now, a whole repaint waiting.
TEST_F(GuiWindows, AWindowFirstUsedAfterAHiddenResizeShowsAsIfItHadItsImageFromTheStart)
{
    // The three ways in which an image can first be needed; each case uses just one of them, so it
    // meets the child without an image.
    enum class First { GetDc, Shown, Saved };
    const struct {
        const char* name;
        First first;
        COLORREF corner;  // the pixel at the far corner once the image is made
    } cases[] = {
        {"drawn into through GetDC", First::GetDc, RGB(255, 255, 255)},
        {"shown", First::Shown, kRed},
        {"saved", First::Saved, kRed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestWindow parent, child;
        child.handler = TestWindow::FillsEachPaint(kRed);
        ASSERT_TRUE(parent.Create(WS_POPUP | WS_VISIBLE, 0, 0, 60, 40));
        // Created without WS_VISIBLE, so nothing needs its pixels yet.
        ASSERT_TRUE(child.Create(WS_CHILD, 5, 5, 20, 10, parent.hwnd));
        // Resized from 20 by 10 to 30 by 16 before first use, so an image made with the creation
        // size would be too small.
        SetWindowPos(child.hwnd, nullptr, 5, 5, 30, 16, SWP_NOZORDER | SWP_NOACTIVATE);
        PumpPosted();
        RECT rc{};
        GetClientRect(child.hwnd, &rc);
        EXPECT_EQ(rc.right, 30);
        EXPECT_EQ(rc.bottom, 16);
        EXPECT_EQ(child.Count(WM_PAINT), 0);

        COLORREF corner = CLR_INVALID;
        switch (c.first) {
        // Reading through GetDC sends no WM_PAINT, so the far corner is still white and not the
        // handler's red.
        case First::GetDc: corner = WindowPixel(child.hwnd, 29, 15); break;
        case First::Shown:
            // Showing the child must bring exactly one paint, and it has to cover the new size to
            // reach the corner.
            ShowWindow(child.hwnd, SW_SHOW);
            EXPECT_TRUE(PumpUntil([&] { return child.Count(WM_PAINT) == 1; }));
            corner = WindowPixel(child.hwnd, 29, 15);
            break;
        // The child is still hidden here, yet saving has to paint it first, so red is expected.
        case First::Saved: corner = ComposedPixel(child.hwnd, 29, 15); break;
        }
        EXPECT_EQ(corner, c.corner);
        // The last pixel of a 30 by 16 image is 29,15, so this point must lie outside; together
        // the two checks pin down the image's size.
        EXPECT_EQ(WindowPixel(child.hwnd, 30, 16), CLR_INVALID);  // outside the image
        GetClientRect(child.hwnd, &rc);
        EXPECT_EQ(rc.right, 30);
        EXPECT_EQ(rc.bottom, 16);
    }
}

// A window shown the whole of a section made for it looks at the section's
// bits instead of taking a copy. Whatever follows, each window and the section
// must hold what they would after plain copies: the same steps run on windows
// given a plain top-down section are the reference.
TEST_F(GuiWindows, AWindowShowingItsSectionHoldsWhatACopyWould)
{
    // The window is ten columns wider than the section, so columns 30 to 39 belong to the window
    // alone and can never come from the section.
    constexpr int kSection = 30, kWindowWidth = 40, kHeight = 30;
    // One complete setup: two windows, a section and the DC it is selected into. Each case builds
    // two of these, and apart from how the section is shown they go through the same steps.
    struct Side {
        TestWindow windows[2];
        HBITMAP section = nullptr;
        HDC dc = nullptr;
        // The bitmap the DC held at first; it goes back in before the section or the DC is
        // deleted.
        HGDIOBJ old = nullptr;
        bool looks = false;  // shows its section, or takes plain copies
    };
    auto fill = [](HDC dc, RECT r, COLORREF c) {
        HBRUSH b = CreateSolidBrush(c);
        FillRect(dc, &r, b);
        DeleteObject(b);
    };
    // Draws with a given raster operation and puts mode and pen back. With a white pen R2_XORPEN
    // inverts what lies below, so the result also exposes wrong pixels underneath.
    auto line = [](HDC dc, int x0, int y0, int x1, int y1, COLORREF c, int rop) {
        HPEN pen = CreatePen(PS_SOLID, 1, c);
        HGDIOBJ old = SelectObject(dc, pen);
        const int previous = SetROP2(dc, rop);
        MoveToEx(dc, x0, y0, nullptr);
        LineTo(dc, x1, y1);
        SetROP2(dc, previous);
        SelectObject(dc, old);
        DeleteObject(pen);
    };
    // Takes and releases a window DC for each step, so no step depends on a DC left over from an
    // earlier one.
    auto onWindow = [](Side& s, int k, const std::function<void(HDC)>& draw) {
        HDC dc = GetDC(s.windows[k].hwnd);
        draw(dc);
        ReleaseDC(s.windows[k].hwnd, dc);
    };
    using Step = std::function<void(Side&)>;
    // Steps capture by value, because the arguments of these factories are gone when a step
    // finally runs. The yellow diagonal makes the picture uneven, so misplaced pixels are noticed.
    auto paint = [&](COLORREF c) {
        return Step([=](Side& s) {
            fill(s.dc, RECT{0, 0, kSection, kHeight}, c);
            line(s.dc, 0, 0, kSection, kHeight, RGB(255, 255, 0), R2_COPYPEN);
        });
    };
    auto copyWhole = [&](int k) {
        return Step([=](Side& s) {
            onWindow(s, k, [&](HDC dc) {
                // The clip is set only for this copy, and the saved state takes it away again.
                const int saved = SaveDC(dc);
                IntersectClipRect(dc, 0, 0, kSection, kHeight);
                // The one point where the two sides differ: this side may share the section's
                // bits, the other always gets its own copy.
                if (s.looks)
                    ShowWindowDIBSection(dc, 0, 0, kSection, kHeight, s.dc);
                else
                    BitBlt(dc, 0, 0, kSection, kHeight, s.dc, 0, 0, SRCCOPY);
                RestoreDC(dc, saved);
            });
        });
    };
    auto mark = [&](int k) {  // a cross-hair, one arm in the window's own columns
        return Step([=](Side& s) {
            onWindow(s, k, [&](HDC dc) {
                line(dc, 0, 12, kWindowWidth, 12, RGB(255, 255, 255), R2_XORPEN);
                // Column 35 lies beyond the section's 30 columns, while the horizontal arm crosses
                // from the section's part into the window's own.
                line(dc, 35, 0, 35, kHeight, RGB(255, 255, 255), R2_XORPEN);
            });
        });
    };
    // Covers columns 5 to 12 and rows 10 to 13, so it wipes out a piece of the cross-hair's arm at
    // row 12 and leaves the rest.
    auto copyPart = [&](int k) {  // a label's box taken back
        return Step([=](Side& s) { onWindow(s, k, [&](HDC dc) { BitBlt(dc, 5, 10, 8, 4, s.dc, 5, 10, SRCCOPY); }); });
    };
    auto ownColumns = [&](int k) {
        return Step([=](Side& s) {
            onWindow(s, k, [&](HDC dc) { fill(dc, RECT{kSection, 0, kWindowWidth, kHeight}, RGB(0, 200, 0)); });
        });
    };
    // A background erase over the whole window: whole, through a clip that
    // spares a corner or one that leaves nothing, or hatched over a
    // transparent background.
    enum class Erase { Whole, Clipped, ClippedAway, Hatched };
    // A full erase replaces everything the window showed, but a partial one leaves pixels that
    // still come from the section, and the window has to keep the two apart.
    auto erase = [&](int k, Erase how) {
        return Step([=](Side& s) {
            onWindow(s, k, [&](HDC dc) {
                const RECT all{0, 0, kWindowWidth, kHeight};
                if (how == Erase::Clipped)
                    ExcludeClipRect(dc, 0, 0, 4, 4);
                // Leaves an empty clip: the fill still covers the whole window in name but must
                // not change a pixel.
                if (how == Erase::ClippedAway)
                    ExcludeClipRect(dc, 0, 0, kWindowWidth, kHeight);
                if (how == Erase::Hatched) {
                    HBRUSH b = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 0, 200));
                    // With a transparent background the gaps between the hatch lines keep the old
                    // pixels, so this fill does not replace the window's content either.
                    SetBkMode(dc, TRANSPARENT);
                    FillRect(dc, &all, b);
                    DeleteObject(b);
                } else {
                    fill(dc, all, RGB(20, 30, 40));
                }
            });
        });
    };
    // Takes the section out of the DC before deleting it. The null tells the checks and the
    // clean-up that it is gone, while the windows must go on holding the pixels they showed.
    const Step drop = [](Side& s) {
        SelectObject(s.dc, s.old);
        DeleteObject(s.section);
        s.section = nullptr;
    };
    // Several lists draw the section anew after showing it. A window that merely looked at the
    // bits would then change, while a copy keeps the old picture.
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"the section drawn again and copied again", {paint(kRed), copyWhole(0), paint(kBlue), copyWhole(0)}},
        {"a mark on the window, then the section drawn again", {paint(kRed), copyWhole(0), mark(0), paint(kBlue)}},
        {"a label's box taken back from the section", {paint(kRed), copyWhole(0), mark(0), copyPart(0)}},
        {"copied twice, then marked", {paint(kRed), copyWhole(0), copyWhole(0), mark(0)}},
        {"the window's own columns drawn between copies",
         {paint(kRed), copyWhole(0), ownColumns(0), paint(kBlue), copyWhole(0)}},
        {"the section deleted while shown", {paint(kRed), copyWhole(0), drop}},
        {"the window erased whole, marked, then shown the section again",
         {paint(kRed), copyWhole(0), erase(0, Erase::Whole), mark(0), paint(kBlue), copyWhole(0)}},
        {"the window erased whole, then the section drawn again",
         {paint(kRed), copyWhole(0), erase(0, Erase::Whole), paint(kBlue)}},
        {"the window erased but for a corner", {paint(kRed), copyWhole(0), erase(0, Erase::Clipped), paint(kBlue)}},
        {"the window hatched over", {paint(kRed), copyWhole(0), erase(0, Erase::Hatched), paint(kBlue)}},
        {"an erase with nothing to fill, then a mark",
         {paint(kRed), copyWhole(0), erase(0, Erase::ClippedAway), mark(0), paint(kBlue)}},
        {"an erase with nothing to fill, then shown the section again",
         {paint(kRed), copyWhole(0), erase(0, Erase::ClippedAway), paint(kBlue), copyWhole(0)}},
        {"two windows, then the section deleted",
         {paint(kRed), copyWhole(0), copyWhole(1), paint(kBlue), copyWhole(0), copyWhole(1), mark(1), drop}},
    };
    auto pixels = [&](HDC from, int width) { return DcPixels(from, width, kHeight); };
    // Reads all 40 columns, so the window's own strip is compared along with the part from the
    // section.
    auto windowPixels = [&](Side& s, int k) {
        HDC dc = GetDC(s.windows[k].hwnd);
        auto out = pixels(dc, kWindowWidth);
        ReleaseDC(s.windows[k].hwnd, dc);
        return out;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Side shown, copied;
        shown.looks = true;
        for (Side* s : {&shown, &copied}) {
            for (TestWindow& w : s->windows) {
                ASSERT_TRUE(w.Create(WS_POPUP | WS_VISIBLE, 0, 0, kWindowWidth, kHeight));
                HDC dc = GetDC(w.hwnd);
                // A known grey to start from, which the last check uses to recognise a window that
                // was never drawn into.
                fill(dc, RECT{0, 0, kWindowWidth, kHeight}, RGB(90, 90, 90));
                ReleaseDC(w.hwnd, dc);
            }
            s->dc = CreateCompatibleDC(nullptr);
        }
        // Made for the first window only, so showing it in the second tests a section that was not
        // made for that window.
        shown.section = CreateWindowDIBSection(shown.windows[0].hwnd, kSection, kHeight, nullptr, nullptr);
        BITMAPINFO bmi{};
        // The negative height makes the rows run from the top down; 40 is the size of the header
        // itself.
        bmi.bmiHeader = BITMAPINFOHEADER{40, kSection, -kHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        copied.section = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, nullptr, nullptr, 0);
        ASSERT_TRUE(shown.section && copied.section);
        for (Side* s : {&shown, &copied})
            s->old = SelectObject(s->dc, s->section);
        // Both sides take each step before either goes on to the next.
        for (const Step& step : c.steps) {
            step(shown);
            step(copied);
        }
        for (int k = 0; k < 2; ++k)
            EXPECT_EQ(windowPixels(shown, k), windowPixels(copied, k)) << "window " << k;
        // 90 is 0x5A, so this is the starting grey. Without this check, two sides that both copied
        // nothing would compare equal and pass.
        EXPECT_NE(windowPixels(copied, 0)[0], 0x5A5A5Au);  // something was copied
        if (shown.section) {
            // The section is compared too: drawing on a window that looks at its bits must not
            // write into the section.
            EXPECT_EQ(pixels(shown.dc, kSection), pixels(copied.dc, kSection));
        }
        for (Side* s : {&shown, &copied}) {
            if (s->section) {
                // Same order as in the drop step; after that step the section is already null and
                // only the DC is left to delete.
                SelectObject(s->dc, s->old);
                DeleteObject(s->section);
            }
            DeleteDC(s->dc);
        }
    }
}

}  // namespace

/*
 * Runs real EWnd windows through creation, resizing, painting, destruction and text measuring. A
 * recording subclass logs the messages that reach its WindowProc, so the tests can check order and
 * counts as well as the fields EWnd keeps. The link between handle and object, read back with
 * FromHandle, is checked after creation, after destruction and after a failed creation.
 */
#include "foundation/EWnd.h"

#include "support/GuiTest.h"

#include <vector>

namespace {

using EWndTest = GuiTest;

class RecordingWnd : public EWnd {
public:
    std::vector<UINT> seen;
    // Points to a flag in the test, which outlives the object: once the window has deleted its
    // object, nothing inside it may be read.
    bool* deleted = nullptr;
    ~RecordingWnd() override
    {
        if (deleted)
            *deleted = true;
    }
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        seen.push_back(msg);
        // BeginPaint and EndPaint validate the update region; without them Windows would keep
        // sending WM_PAINT.
        if (msg == WM_PAINT) {
            PAINTSTRUCT ps;
            BeginPaint(m_hWnd, &ps);
            EndPaint(m_hWnd, &ps);
            return 0;
        }
        return EWnd::WindowProc(msg, wParam, lParam);
    }
};

TEST_F(EWndTest, CreateAttachesAndMessagesReachWindowProc)
{
    RecordingWnd wnd;
    EXPECT_EQ(wnd.m_hWnd, nullptr);
    ASSERT_EQ(wnd.Create(0, WS_POPUP | WS_VISIBLE, 10, 20, 120, 80, nullptr), 1);
    ASSERT_NE(wnd.m_hWnd, nullptr);
    EXPECT_EQ(EWnd::FromHandle(wnd.m_hWnd), &wnd);
    // WM_NCCREATE comes before the object is attached: the default procedure takes it.
    ASSERT_FALSE(wnd.seen.empty());
    EXPECT_EQ(wnd.seen.front(), static_cast<UINT>(WM_CREATE));
    // A popup without border or caption is all client area, so the client size equals the size
    // asked for.
    EXPECT_EQ(wnd.m_clientWidth, 120);
    EXPECT_EQ(wnd.m_clientHeight, 80);
    MoveWindow(wnd.m_hWnd, 0, 0, 64, 33, TRUE);
    EXPECT_EQ(wnd.m_clientWidth, 64);
    EXPECT_EQ(wnd.m_clientHeight, 33);

    // Drops what creation and the move logged, so the count below covers Redraw alone.
    wnd.seen.clear();
    wnd.Redraw();  // repaints at once
    EXPECT_EQ(std::count(wnd.seen.begin(), wnd.seen.end(), static_cast<UINT>(WM_PAINT)), 1);
    EXPECT_EQ(EWnd::FromHandle(nullptr), nullptr);
}

TEST_F(EWndTest, DestroyDetachesAndDeletesWhenAsked)
{
    RecordingWnd kept;
    ASSERT_EQ(kept.Create(0, WS_POPUP, 0, 0, 10, 10, nullptr), 1);
    // Kept aside because Destroy clears m_hWnd.
    HWND h = kept.m_hWnd;
    kept.Destroy();
    EXPECT_EQ(kept.m_hWnd, nullptr);
    EXPECT_EQ(EWnd::FromHandle(h), nullptr);
    EXPECT_EQ(kept.seen.back(), static_cast<UINT>(WM_NCDESTROY));

    bool deleted = false;
    auto* owned = new RecordingWnd;
    owned->deleted = &deleted;
    // Only for an object made with new; after DestroyWindow the pointer dangles, so just the flag
    // is read.
    owned->m_deleteOnDestroy = 1;
    ASSERT_EQ(owned->Create(0, WS_POPUP, 0, 0, 10, 10, nullptr), 1);
    DestroyWindow(owned->m_hWnd);
    EXPECT_TRUE(deleted);

    // Deleting the object destroys its window.
    auto* plain = new RecordingWnd;
    ASSERT_EQ(plain->Create(0, WS_POPUP, 0, 0, 10, 10, nullptr), 1);
    HWND gone = plain->m_hWnd;
    delete plain;
    EXPECT_FALSE(IsWindow(gone));
}

TEST_F(EWndTest, CreateFailsWithoutAParentForAChild)
{
    RecordingWnd wnd;
    EXPECT_EQ(wnd.Create(0, WS_CHILD, 0, 0, 10, 10, nullptr), 0);
    EXPECT_EQ(wnd.m_hWnd, nullptr);
    // The next window still attaches to its own object.
    RecordingWnd next;
    EXPECT_EQ(next.Create(0, WS_POPUP, 0, 0, 10, 10, nullptr), 1);
    EXPECT_EQ(EWnd::FromHandle(next.m_hWnd), &next);
}

TEST_F(EWndTest, GetTextExtentUsesTheFontAndPutsTheOldOneBack)
{
    RecordingWnd wnd;
    ASSERT_EQ(wnd.Create(0, WS_POPUP, 0, 0, 10, 10, nullptr), 1);
    HFONT big = CreateFont(-30, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    SIZE plain = wnd.GetTextExtent("Text", nullptr, nullptr);
    SIZE large = wnd.GetTextExtent("Text", nullptr, big);
    EXPECT_GT(large.cx, plain.cx);
    EXPECT_GT(large.cy, plain.cy);
    HDC dc = wnd.GetDC();
    HGDIOBJ before = GetCurrentObject(dc, OBJ_FONT);
    SIZE onDc = wnd.GetTextExtent("Text", dc, big);
    EXPECT_EQ(onDc.cx, large.cx);
    // A font still selected into a device context must not be deleted, so the old one has to be
    // back before DeleteObject.
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), before);
    wnd.ReleaseDC(dc);
    DeleteObject(big);
}

}  // namespace

#include "foundation/EToolTip.h"

#include "platform/Text.h"
#include "support/GuiTest.h"

#include <string>

namespace {

using EToolTipTest = GuiTest;

struct Host {
    TestWindow parent;
    Host() { parent.Create(WS_POPUP | WS_VISIBLE, 0, 0, 300, 200); }
};

TEST_F(EToolTipTest, MeasuresEachLineAndAddsAMargin)
{
    Host host;
    EToolTip tip(host.parent.hwnd);
    ASSERT_NE(tip.m_hWnd, nullptr);
    EXPECT_FALSE(IsWindowVisible(tip.m_hWnd));
    SIZE ab = tip.GetTextExtent("ab", nullptr, tip.m_font);
    SIZE blank = tip.GetTextExtent(" ", nullptr, tip.m_font);
    SIZE c = tip.GetTextExtent("c", nullptr, tip.m_font);

    // Two letters, CR LF, CR LF, one letter: three lines, the middle one a blank.
    SIZE three = tip.MeasureText("ab\r\n\r\nc");
    EXPECT_EQ(tip.m_multiLine, 1);
    EXPECT_EQ(three.cy, ab.cy + blank.cy + c.cy + 5);
    EXPECT_EQ(three.cx, std::max({ab.cx, blank.cx, c.cx}) + 5);
    EXPECT_EQ(tip.m_lineHeight, c.cy);

    // A trailing CR LF adds no line.
    EXPECT_EQ(tip.MeasureText("ab\r\n").cy, ab.cy + 5);

    SIZE one = tip.MeasureText("ab");
    EXPECT_EQ(tip.m_multiLine, 0);
    EXPECT_EQ(one.cx, ab.cx + 5);
    EXPECT_EQ(one.cy, ab.cy + 5);
    SIZE none = tip.MeasureText("");
    EXPECT_EQ(none.cx, 0);
    EXPECT_EQ(none.cy, 0);

    // A long single line is measured whole; only the kept copy is cut.
    std::string longText(1500, 'x');
    SIZE all = tip.MeasureText(longText.c_str());
    EXPECT_EQ(all.cx, tip.GetTextExtent(longText.c_str(), nullptr, tip.m_font).cx + 5);
    EXPECT_EQ(std::string(tip.m_text).size(), 1023u);
    // The kept copy never ends in half a double-byte character.
    std::string wide;
    for (int i = 0; i < 600; ++i)
        wide += Utf8ToGbk("期");
    tip.MeasureText(wide.c_str());
    EXPECT_EQ(std::string(tip.m_text), wide.substr(0, 1022));
}

TEST_F(EToolTipTest, ShowPlacesAndPaintsHideAndEmptyText)
{
    Host host;
    EToolTip tip(host.parent.hwnd);
    tip.Show(POINT{20, 30}, "Price 3125.5", nullptr);
    EXPECT_TRUE(IsWindowVisible(tip.m_hWnd));
    RECT rc, parentRc;
    GetWindowRect(tip.m_hWnd, &rc);
    GetWindowRect(host.parent.hwnd, &parentRc);
    EXPECT_EQ(rc.left - parentRc.left, 20);
    EXPECT_EQ(rc.top - parentRc.top, 30);
    SIZE need = tip.MeasureText("Price 3125.5");
    EXPECT_EQ(rc.right - rc.left, need.cx);
    EXPECT_EQ(rc.bottom - rc.top, need.cy);

    UpdateWindow(tip.m_hWnd);
    HDC dc = GetDC(tip.m_hWnd);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 0));  // the border
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(0xFF, 0xFF, 0xE7));  // the pale yellow inside
    int ink = 0;
    for (int y = 3; y < need.cy - 2; ++y)
        for (int x = 3; x < need.cx - 2; ++x)
            ink += GetPixel(dc, x, y) != RGB(0xFF, 0xFF, 0xE7);
    EXPECT_GT(ink, 10);
    ReleaseDC(tip.m_hWnd, dc);

    // An empty text hides it where it is.
    tip.Show(POINT{90, 90}, "", nullptr);
    EXPECT_FALSE(IsWindowVisible(tip.m_hWnd));
    GetWindowRect(tip.m_hWnd, &rc);
    EXPECT_EQ(rc.left - parentRc.left, 20);

    tip.Show(POINT{5, 5}, "x", nullptr);
    SendMessage(tip.m_hWnd, WM_MOUSEMOVE, 0, 0);  // the mouse over it hides it
    EXPECT_FALSE(IsWindowVisible(tip.m_hWnd));
    tip.Show(POINT{5, 5}, nullptr, nullptr);
    EXPECT_FALSE(IsWindowVisible(tip.m_hWnd));
}

TEST_F(EToolTipTest, MovesToANewParentAndGivesTheFocusBack)
{
    Host a, b;
    EToolTip tip(a.parent.hwnd);
    EXPECT_EQ(GetParent(tip.m_hWnd), a.parent.hwnd);
    tip.Show(POINT{1, 1}, u8"行情"_gbk.c_str(), b.parent.hwnd);
    EXPECT_EQ(GetParent(tip.m_hWnd), b.parent.hwnd);
    EXPECT_TRUE(IsWindowVisible(tip.m_hWnd));

    SetFocus(a.parent.hwnd);
    SetFocus(tip.m_hWnd);
    EXPECT_EQ(GetFocus(), a.parent.hwnd);
}

// As the desktop's tips do, a shown tip goes once the mouse leaves the window
// it was shown over, or once its window is no longer the active one.
TEST_F(EToolTipTest, HidesWhenTheMouseLeavesOrTheWindowIsDeactivated)
{
    TestWindow chart, other;
    chart.Create(WS_POPUP | WS_VISIBLE, 0, 0, 300, 200);
    other.Create(WS_POPUP | WS_VISIBLE, 400, 0, 200, 100);
    EToolTip tip(chart.hwnd);
    auto mouseTo = [](int x, int y) {
        SetCursorPos(x, y);
        mouse_event(MOUSEEVENTF_MOVE, 0, 0, 0, 0);
    };
    auto shown = [&] { return IsWindowVisible(tip.m_hWnd) != 0; };

    mouseTo(50, 50);
    tip.Show(POINT{50, 71}, u8"走势图"_gbk.c_str(), nullptr);
    mouseTo(60, 55);  // moving within the window keeps it
    PumpTimerTurns(100, 3);  // the tip's watch interval: it looked meanwhile
    EXPECT_TRUE(shown());
    mouseTo(450, 50);
    EXPECT_TRUE(PumpUntil([&] { return !shown(); }, 30000));

    SetActiveWindow(chart.hwnd);
    ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() == chart.hwnd; }));
    mouseTo(50, 50);
    tip.Show(POINT{50, 71}, u8"走势图"_gbk.c_str(), nullptr);
    PumpTimerTurns(100, 3);
    EXPECT_TRUE(shown());
    SetActiveWindow(other.hwnd);  // the mouse stays over the chart
    EXPECT_TRUE(PumpUntil([&] { return !shown(); }, 30000));
}

}  // namespace

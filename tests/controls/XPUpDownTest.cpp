#include "controls/XPUpDown.h"
#include "ControlTest.h"

namespace {

class XPUpDownTest : public ControlTest {};

TEST_F(XPUpDownTest, ButtonHalves)
{
    struct Case {
        int pos, size, button;
    };
    // Odd sizes have a middle line that belongs to neither button.
    const Case cases[] = {{0, 24, 1}, {11, 24, 1}, {12, 24, 2}, {23, 24, 2},
                          {11, 25, 1}, {12, 25, 0}, {13, 25, 2}, {0, 1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(TXPUpDown::ButtonAt(c.pos, c.size), c.button) << c.pos << "/" << c.size;
}

TEST_F(XPUpDownTest, HoverPressAndPaint)
{
    auto* u = Put(new TXPUpDown(form.get()), 10, 10, 16, 25);
    EXPECT_EQ(PixelOf(u, 3, 3), RGB(0xB7, 0xCF, 0xFB));  // 0xFBCFB7 background
    EXPECT_EQ(PixelOf(u, 15, 5), RGB(0x7F, 0x9D, 0xB9));  // right edge
    EXPECT_EQ(PixelOf(u, 0, 5), RGB(0xB7, 0xCF, 0xFB));   // no left edge
    // Arrow tips at (cx, q - 1) and (cx, d + 1): cx = 7, q = 6, d = 18.
    EXPECT_EQ(PixelOf(u, 7, 5), RGB(0x4D, 0x61, 0x85));
    EXPECT_EQ(PixelOf(u, 7, 19), RGB(0x4D, 0x61, 0x85));

    Mouse(u, WM_MOUSEMOVE, 5, 3);
    EXPECT_EQ(u->ButtonState(), TXPUpDown::udsUpHot);
    EXPECT_EQ(PixelOf(u, 2, 3), RGB(0xDD, 0xEF, 0xFD));
    Mouse(u, WM_MOUSEMOVE, 5, 12);  // the middle line
    EXPECT_EQ(u->ButtonState(), TXPUpDown::udsNone);
    int pos = u->Position();
    Mouse(u, WM_LBUTTONDOWN, 5, 20, MK_LBUTTON);
    EXPECT_EQ(u->ButtonState(), TXPUpDown::udsDownPressed);
    EXPECT_EQ(PixelOf(u, 2, 20), RGB(0x8A, 0xA5, 0xF4));
    Mouse(u, WM_LBUTTONUP, 5, 20);
    EXPECT_EQ(u->ButtonState(), TXPUpDown::udsDownHot);
    // A double click counts as a second press.
    Mouse(u, WM_LBUTTONDBLCLK, 5, 3, MK_LBUTTON);
    EXPECT_EQ(u->ButtonState(), TXPUpDown::udsUpPressed);
    Mouse(u, WM_LBUTTONUP, 50, 3);
    EXPECT_EQ(u->ButtonState(), TXPUpDown::udsNone);
    EXPECT_NE(u->Position(), pos);
    SendMessage(u->Handle(), WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(u->ButtonState(), TXPUpDown::udsNone);
}

}  // namespace

#include "controls/XPCheckBox.h"
#include "controls/XPPushRadioButton.h"
#include "controls/XPRadioButton.h"
#include "ControlTest.h"


namespace {

class XPCheckRadioTest : public ControlTest {};

TEST_F(XPCheckRadioTest, CheckBoxBoxAndTickAt17Pixels)
{
    auto* c = Put(new TXPCheckBox(form.get()), 10, 10, 80, 17);
    // Box at x = 1..13, y = 2..14 with the dark ring, white far corner.
    EXPECT_EQ(PixelOf(c, 1, 2), RGB(28, 81, 128));
    EXPECT_EQ(PixelOf(c, 13, 14), RGB(28, 81, 128));
    EXPECT_EQ(PixelOf(c, 1, 1), RGB(255, 255, 255));
    EXPECT_EQ(PixelOf(c, 2, 3), RGB(220, 220, 215));   // d = 0
    EXPECT_EQ(PixelOf(c, 12, 13), RGB(255, 255, 255)); // d = 20
    EXPECT_EQ(PixelOf(c, 5, 6), RGB(229, 229, 226));   // d = 6
    EXPECT_NE(PixelOf(c, 10, 5), RGB(33, 161, 33));
    c->SetChecked(true);
    Settle();
    // The tick spans rows 3..9 of the box: y = 5..11.
    EXPECT_EQ(PixelOf(c, 10, 5), RGB(33, 161, 33));
    EXPECT_EQ(PixelOf(c, 6, 11), RGB(33, 161, 33));
    EXPECT_EQ(PixelOf(c, 4, 7), RGB(33, 161, 33));
    EXPECT_NE(PixelOf(c, 6, 7), RGB(33, 161, 33));  // the gap inside the tick
    int ticks = 0;
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 15; ++x)
            ticks += PixelOf(c, x, y) == RGB(33, 161, 33);
    EXPECT_EQ(ticks, 21);
}

TEST_F(XPCheckRadioTest, CheckBoxStates)
{
    auto* c = Put(new TXPCheckBox(form.get()), 10, 10, 80, 17);
    Mouse(c, WM_MOUSEMOVE, 5, 5);
    EXPECT_EQ(PixelOf(c, 2, 3), RGB(255, 240, 207));  // hot rim
    EXPECT_EQ(PixelOf(c, 7, 8), RGB(231, 231, 227));  // light inner square
    Mouse(c, WM_LBUTTONDOWN, 5, 5, MK_LBUTTON);
    EXPECT_EQ(PixelOf(c, 2, 3), RGB(176, 176, 167));
    Mouse(c, WM_LBUTTONUP, 5, 5);
    EXPECT_TRUE(c->Checked());
    SendMessage(c->Handle(), WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(PixelOf(c, 2, 3), RGB(220, 220, 215));
    // Focused without the mouse: the Hot box.
    c->SetFocus();
    Settle();
    EXPECT_TRUE(c->FocusReported());
    EXPECT_EQ(PixelOf(c, 2, 3), RGB(255, 240, 207));
    // Space toggles it.
    SendMessage(c->Handle(), WM_KEYUP, VK_SPACE, 0);
    EXPECT_FALSE(c->Checked());
    c->SetChecked(true);
    c->SetEnabled(false);
    Settle();
    EXPECT_EQ(PixelOf(c, 1, 2), RGB(202, 200, 187));
    EXPECT_EQ(PixelOf(c, 2, 3), RGB(255, 255, 255));  // inside keeps the parent
    EXPECT_EQ(PixelOf(c, 10, 5), RGB(202, 200, 187));
}

TEST_F(XPCheckRadioTest, CheckBoxCaptionTopLeftAndSkippedWhenNarrow)
{
    auto* c = new TXPCheckBox(form.get());
    c->SetCaption("MMMM");
    Put(c, 10, 10, 80, 40);
    // Wrapped from the top: ink in the first rows, none near the bottom.
    bool top = false, bottom = false;
    for (int x = 19; x < 80; ++x) {
        for (int y = 0; y < 14; ++y)
            top |= PixelOf(c, x, y) != RGB(255, 255, 255);
        for (int y = 30; y < 40; ++y)
            bottom |= PixelOf(c, x, y) != RGB(255, 255, 255);
    }
    EXPECT_TRUE(top);
    EXPECT_FALSE(bottom);
    EXPECT_EQ(PixelOf(c, 18, 5), RGB(255, 255, 255));
}

TEST_F(XPCheckRadioTest, RadioOutlineVertices)
{
    auto* r = Put(new TXPRadioButton(form.get()), 10, 10, 80, 17);
    const POINT vertices[] = {{13, 8}, {12, 5}, {10, 3}, {7, 2}, {4, 3}, {2, 5},
                              {1, 8}, {2, 11}, {4, 13}, {7, 14}, {10, 13}, {12, 11}};
    for (POINT p : vertices)
        EXPECT_EQ(PixelOf(r, p.x, p.y), RGB(28, 81, 128)) << p.x << "," << p.y;
    // Face cells: an edge cell and a diagonal one.
    EXPECT_EQ(PixelOf(r, 6, 3), RGB(167, 183, 193));  // cell (5, 1)
    EXPECT_EQ(PixelOf(r, 7, 8), RGB(241, 241, 239));
}

TEST_F(XPCheckRadioTest, RadioDotHotFaceAndDisabled)
{
    auto* r = Put(new TXPRadioButton(form.get()), 10, 10, 80, 17);
    auto* sibling = Put(new TXPRadioButton(form.get()), 10, 40, 80, 17);
    r->SetChecked(true);
    Settle();
    // The dot's centre cell (2, 2) at (7, 6 + 2).
    EXPECT_EQ(PixelOf(r, 7, 8), RGB(0x38, 0xb9, 0x35));
    Mouse(r, WM_MOUSEMOVE, 5, 5);
    EXPECT_EQ(PixelOf(r, 6, 3), RGB(0xbc, 0xb6, 0x94));  // hot face cell (5, 1)
    SendMessage(r->Handle(), WM_MOUSELEAVE, 0, 0);
    // Checking the sibling unchecks and repaints this one.
    sibling->SetChecked(true);
    Settle();
    EXPECT_FALSE(r->Checked());
    EXPECT_NE(PixelOf(r, 7, 8), RGB(0x38, 0xb9, 0x35));
    EXPECT_EQ(PixelOf(sibling, 7, 8), RGB(0x38, 0xb9, 0x35));
    // Disabled and checked: grey outline blended, no face, grey dot.
    sibling->SetEnabled(false);
    Settle();
    EXPECT_EQ(PixelOf(sibling, 7, 2), RGB(202, 200, 187));
    EXPECT_EQ(PixelOf(sibling, 3, 8), RGB(255, 255, 255));  // no face
    EXPECT_EQ(PixelOf(sibling, 7, 8), RGB(0xc0, 0xbf, 0xb5));
}

TEST_F(XPCheckRadioTest, PushRadioShowsPressedWhileChecked)
{
    auto* a = new TXPPushRadioButton(form.get());
    auto* b = new TXPPushRadioButton(form.get());
    int captions = 0;
    a->OnDrawCaption = [&](TObject*, HDC, RECT*) { ++captions; };
    Put(a, 10, 10, 29, 48);
    Put(b, 50, 10, 29, 48);
    EXPECT_GT(captions, 0);
    a->SetChecked(true);
    Settle();
    EXPECT_EQ(PixelOf(a, 10, 3), RGB(220, 216, 207));  // pressed face, mouse elsewhere
    EXPECT_EQ(PixelOf(a, 2, 2), RGB(70, 109, 142));
    b->SetChecked(true);
    Settle();
    EXPECT_EQ(PixelOf(a, 10, 2), RGB(255, 255, 255));  // back to Normal at once
    EXPECT_EQ(PixelOf(b, 10, 3), RGB(220, 216, 207));
}

}  // namespace

namespace {

class XPCheckImagesTest : public ControlTest {};

TEST_F(XPCheckImagesTest, EightImagesByStateAndCheck)
{
    auto* images = new TImageList(form.get());
    images->SetSize(16, 16);
    for (int i = 0; i < 8; ++i) {
        TBitmap bmp;
        bmp.SetSize(16, 16);
        bmp.Canvas()->Brush()->SetColor(static_cast<TColor>(RGB(i * 30, 0, 0)));
        bmp.Canvas()->FillRect(RECT{0, 0, 16, 16});
        images->Add(&bmp);
    }
    auto* c = new TXPCheckBox(form.get());
    c->SetImages(images);
    for (int slot = 0; slot < 8; ++slot)
        c->SetImage(static_cast<TXPCheckBox::ImageSlot>(slot), slot);
    Put(c, 10, 10, 80, 16);
    auto shown = [&] { return GetRValue(PixelOf(c, 5, 5)) / 30; };
    EXPECT_EQ(shown(), TXPCheckBox::ciNormal);
    Mouse(c, WM_MOUSEMOVE, 5, 5);
    EXPECT_EQ(shown(), TXPCheckBox::ciHover);
    Mouse(c, WM_LBUTTONDOWN, 5, 5, MK_LBUTTON);
    EXPECT_EQ(shown(), TXPCheckBox::ciDown);
    Mouse(c, WM_LBUTTONUP, 5, 5);  // a click checks it
    EXPECT_EQ(shown(), TXPCheckBox::ciCheckedHover);
    SendMessage(c->Handle(), WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(shown(), TXPCheckBox::ciChecked);
    c->SetEnabled(false);
    Settle();
    EXPECT_EQ(shown(), TXPCheckBox::ciCheckedDisable);
    c->SetChecked(false);
    Settle();
    EXPECT_EQ(shown(), TXPCheckBox::ciDisable);
}

}  // namespace

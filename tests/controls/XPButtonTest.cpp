#include "controls/XPButton.h"
#include "ControlTest.h"

namespace {

class XPButtonTest : public ControlTest {};

TEST_F(XPButtonTest, NormalFaceOnWhite)
{
    auto* b = Put(new TXPButton(form.get()), 10, 10, 75, 23);
    // Shadow and light derived from the white parent.
    EXPECT_EQ(PixelOf(b, 5, 0), RGB(243, 241, 240));
    EXPECT_EQ(PixelOf(b, 0, 5), RGB(243, 241, 240));
    EXPECT_EQ(PixelOf(b, 5, 22), RGB(254, 254, 254));
    EXPECT_EQ(PixelOf(b, 74, 5), RGB(254, 254, 254));
    EXPECT_EQ(PixelOf(b, 1, 1), RGB(243, 241, 240));
    EXPECT_EQ(PixelOf(b, 73, 21), RGB(254, 254, 254));
    // Border and face rows y = 2..17: white first (from x = 4), RGB(240, 240, 234) last (from x = 2).
    EXPECT_EQ(PixelOf(b, 10, 1), RGB(0, 60, 116));
    EXPECT_EQ(PixelOf(b, 1, 10), RGB(0, 60, 116));
    EXPECT_EQ(PixelOf(b, 4, 2), RGB(255, 255, 255));
    EXPECT_EQ(PixelOf(b, 70, 2), RGB(255, 255, 255));
    EXPECT_EQ(PixelOf(b, 2, 17), RGB(240, 240, 234));
    EXPECT_EQ(PixelOf(b, 70, 17), RGB(240, 240, 234));
    EXPECT_EQ(PixelOf(b, 2, 18), RGB(236, 235, 230));
    EXPECT_EQ(PixelOf(b, 71, 3), RGB(254, 254, 253));
    EXPECT_EQ(PixelOf(b, 72, 4), RGB(246, 244, 242));
    // Corners.
    EXPECT_EQ(PixelOf(b, 2, 2), RGB(85, 125, 162));
    EXPECT_EQ(PixelOf(b, 72, 20), RGB(72, 110, 144));
    EXPECT_EQ(PixelOf(b, 3, 20), RGB(163, 174, 180));
}

TEST_F(XPButtonTest, ShadowAndLightOnBlack)
{
    form->SetColor(clBlack);
    auto* b = Put(new TXPButton(form.get()), 10, 10, 75, 23);
    EXPECT_EQ(PixelOf(b, 5, 0), RGB(0, 0, 0));
    EXPECT_EQ(PixelOf(b, 5, 22), RGB(14, 16, 29));
}

TEST_F(XPButtonTest, DefaultRim)
{
    auto* b = new TXPButton(form.get());
    b->Default = true;
    Put(b, 10, 10, 75, 23);
    EXPECT_EQ(PixelOf(b, 40, 3), RGB(188, 212, 246));
    EXPECT_EQ(PixelOf(b, 40, 19), RGB(137, 173, 228));
    EXPECT_EQ(PixelOf(b, 2, 10), PixelOf(b, 3, 10));  // rim sides are two pixels wide
    EXPECT_EQ(PixelOf(b, 2, 2), RGB(39, 77, 133));
}

TEST_F(XPButtonTest, HoverPressAndLeave)
{
    auto* b = Put(new TXPButton(form.get()), 10, 10, 75, 23);
    Mouse(b, WM_MOUSEMOVE, 10, 10);
    EXPECT_TRUE(b->Hover());
    EXPECT_EQ(PixelOf(b, 40, 2), RGB(255, 240, 207));  // hot top row
    EXPECT_EQ(PixelOf(b, 2, 2), RGB(141, 158, 161));

    Mouse(b, WM_LBUTTONDOWN, 10, 10, MK_LBUTTON);
    EXPECT_TRUE(b->Pressed());
    EXPECT_EQ(PixelOf(b, 40, 3), RGB(220, 216, 207));
    EXPECT_EQ(PixelOf(b, 2, 2), RGB(70, 109, 142));

    // Dragging out shows it raised, back in pressed again.
    Mouse(b, WM_MOUSEMOVE, 100, 10, MK_LBUTTON);
    EXPECT_FALSE(b->Pressed());
    Mouse(b, WM_MOUSEMOVE, 10, 10, MK_LBUTTON);
    EXPECT_TRUE(b->Pressed());
    Mouse(b, WM_LBUTTONUP, 10, 10);
    EXPECT_FALSE(b->Pressed());
    EXPECT_EQ(PixelOf(b, 40, 2), RGB(255, 240, 207));

    SendMessage(b->Handle(), WM_MOUSELEAVE, 0, 0);
    EXPECT_FALSE(b->Hover());
    EXPECT_EQ(PixelOf(b, 40, 2), RGB(255, 255, 255));
}

TEST_F(XPButtonTest, ClickAndDoubleClick)
{
    auto* b = Put(new TXPButton(form.get()), 10, 10, 75, 23);
    int clicks = 0;
    b->OnClick = [&](TObject*) { ++clicks; };
    Mouse(b, WM_MOUSEMOVE, 10, 10);
    Mouse(b, WM_LBUTTONDOWN, 10, 10, MK_LBUTTON);
    Mouse(b, WM_LBUTTONUP, 10, 10);
    EXPECT_EQ(clicks, 1);
    // A double click is a second press: the pressed face shows again.
    Mouse(b, WM_LBUTTONDBLCLK, 10, 10, MK_LBUTTON);
    EXPECT_TRUE(b->Pressed());
    EXPECT_EQ(PixelOf(b, 40, 3), RGB(220, 216, 207));
    Mouse(b, WM_LBUTTONUP, 10, 10);
    EXPECT_EQ(clicks, 2);
}

TEST_F(XPButtonTest, DisabledLookAndGreyCaption)
{
    auto* b = new TXPButton(form.get());
    b->SetCaption("WWWW");
    Put(b, 10, 10, 75, 23);
    b->SetEnabled(false);
    Settle();
    EXPECT_EQ(PixelOf(b, 10, 1), RGB(201, 199, 186));
    EXPECT_EQ(PixelOf(b, 5, 0), RGB(255, 255, 255));  // no shadow line
    EXPECT_EQ(PixelOf(b, 2, 2), RGB(216, 214, 202));
    EXPECT_EQ(PixelOf(b, 1, 2), RGB(216, 213, 199));
    EXPECT_EQ(PixelOf(b, 3, 2), RGB(234, 233, 222));
    EXPECT_EQ(PixelOf(b, 72, 20), RGB(216, 214, 202));
    int grey = 0;
    for (int x = 4; x < 71; ++x)
        for (int y = 4; y < 19; ++y)
            grey += PixelOf(b, x, y) != RGB(245, 244, 234);
    EXPECT_GT(grey, 10);  // the caption's ink
}

TEST_F(XPButtonTest, FocusRectangleAndKeyboard)
{
    auto* b = Put(new TXPButton(form.get()), 10, 10, 75, 23);
    int enters = 0, exits = 0, clicks = 0;
    b->OnEnter = [&](TObject*) { ++enters; };
    b->OnExit = [&](TObject*) { ++exits; };
    b->OnClick = [&](TObject*) { ++clicks; };
    b->SetFocus();
    Settle();
    EXPECT_EQ(enters, 1);
    EXPECT_TRUE(b->FocusReported());
    // The dotted focus rectangle at (3, 3): inverted white at its first pixel.
    EXPECT_NE(PixelOf(b, 3, 3), RGB(255, 255, 255));
    // Space presses with the keyboard: focus rectangle, not the pressed face.
    SendMessage(b->Handle(), WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_EQ(PixelOf(b, 40, 2), RGB(255, 255, 255));
    SendMessage(b->Handle(), WM_KEYUP, VK_SPACE, 0);
    EXPECT_EQ(clicks, 1);
    auto* other = Put(new TXPButton(form.get()), 100, 10, 75, 23);
    other->SetFocus();
    Settle();
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(b->FocusReported());
}

TEST_F(XPButtonTest, CaptionEventAndEmptyRectangle)
{
    auto* b = new TXPButton(form.get());
    RECT seen{};
    int calls = 0;
    b->OnDrawCaption = [&](TObject*, HDC, RECT* r) { seen = *r; ++calls; };
    Put(b, 10, 10, 60, 20);
    EXPECT_GT(calls, 0);
    EXPECT_EQ(seen.left, 4);
    EXPECT_EQ(seen.right, 56);
    EXPECT_EQ(seen.bottom, 16);
    calls = 0;
    b->SetBounds(10, 10, 8, 8);  // too small for a caption; tiny gradients must not divide by zero
    Settle();
    EXPECT_EQ(calls, 0);
}

TEST_F(XPButtonTest, ImageListLook)
{
    auto* images = new TImageList(form.get());
    images->SetSize(20, 20);
    const COLORREF colours[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(128, 128, 128)};
    for (COLORREF c : colours) {
        TBitmap bmp;
        bmp.SetSize(20, 20);
        bmp.Canvas()->Brush()->SetColor(static_cast<TColor>(c));
        bmp.Canvas()->FillRect(RECT{0, 0, 20, 20});
        images->Add(&bmp);
    }
    auto* b = new TXPButton(form.get());
    b->SetImages(images);
    b->SetImageNormal(0);
    b->SetImageHover(1);
    b->SetImageDown(2);
    b->SetImageDisable(3);
    Put(b, 10, 10, 40, 20);
    EXPECT_EQ(PixelOf(b, 5, 5), RGB(255, 0, 0));
    Mouse(b, WM_MOUSEMOVE, 5, 5);
    EXPECT_EQ(PixelOf(b, 5, 5), RGB(0, 255, 0));
    Mouse(b, WM_LBUTTONDOWN, 5, 5, MK_LBUTTON);
    EXPECT_EQ(PixelOf(b, 5, 5), RGB(0, 0, 255));
    Mouse(b, WM_LBUTTONUP, 5, 5);
    SendMessage(b->Handle(), WM_MOUSELEAVE, 0, 0);
    // Focused with the mouse away: the hover image and no focus rectangle.
    b->SetFocus();
    Settle();
    EXPECT_EQ(PixelOf(b, 5, 5), RGB(0, 255, 0));
    EXPECT_EQ(PixelOf(b, 3, 3), RGB(0, 255, 0));
    b->SetEnabled(false);
    Settle();
    EXPECT_EQ(PixelOf(b, 5, 5), RGB(128, 128, 128));
}

}  // namespace

namespace {

class XPImageListFreeTest : public ControlTest {};

TEST_F(XPImageListFreeTest, DestroyedImageListIsCleared)
{
    auto* images = new TImageList(nullptr);
    auto* b = new TXPButton(form.get());
    b->SetImages(images);
    Put(b, 10, 10, 75, 23);
    delete images;
    EXPECT_EQ(b->Images(), nullptr);
    Settle();  // repaints in the drawn look
    EXPECT_EQ(PixelOf(b, 10, 1), RGB(0, 60, 116));
}

}  // namespace

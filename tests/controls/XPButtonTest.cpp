/*
 * Checks a push button that draws itself by reading back its pixels and state after synthetic
 * mouse, keyboard and focus messages. The first tests pin chosen pixels of single looks, then come
 * events, the caption rectangle and the look taken from an image list. The last test goes further:
 * ReferenceFace builds the expected face for a size, a parent colour and a RefState in a RefFace
 * buffer, and each pixel of the real button is compared with it. A change to the button's drawing
 * therefore has to be made in ReferenceFace as well as in the fixed values.
 */
#include "controls/XPButton.h"
#include "ControlTest.h"

namespace {

class XPButtonTest : public ControlTest {};

TEST_F(XPButtonTest, NormalFaceOnWhite)
{
    auto* b = Put(new TXPButton(form.get()), 10, 10, 75, 23);
    // Shadow and light derived from the white parent.
    EXPECT_EQ(PixelOf(b, 5, 0), RGB(243, 241, 240));
    // The shadow is the parent's colour less (12, 14, 15): 255 gives 243, 241, 240. The light adds
    // (14, 16, 29) but is capped at 254, so white gives 254 in all three channels.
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

// The opposite end of the range: subtracting from black stops at 0, while the light line comes out
// as exactly the amounts added, (14, 16, 29).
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
    // x = 100 lies beyond the 75 pixels of width, so Pressed() turns false though the mouse button
    // is still down.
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

// Windows sends WM_LBUTTONDBLCLK in place of the second WM_LBUTTONDOWN, so a button that ignored
// it would lose the second of two quick clicks.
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
    // Counts pixels that differ from the flat disabled face, within an area clear of border and
    // corners, so that only the caption can add to it. The threshold is low because the shape of
    // the glyphs depends on the font.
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
    // The caption rectangle is the button's less 4 pixels a side: 60 x 20 gives 4 to 56 across and
    // 16 at the bottom. At 8 x 8 nothing is left (4 to 4), so the event must not fire.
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
    // One flat colour for each state, so the colour read back tells which image was drawn: red
    // normal, green hover, blue down, grey disabled.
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
    // (3, 3) is where the focus rectangle's corner falls in the drawn look; inverting green there
    // would give magenta.
    EXPECT_EQ(PixelOf(b, 3, 3), RGB(0, 255, 0));
    b->SetEnabled(false);
    Settle();
    EXPECT_EQ(PixelOf(b, 5, 5), RGB(128, 128, 128));
}

}  // namespace

namespace {

class XPImageListFreeTest : public ControlTest {};

// The list has no owner, so the test itself can delete it while the button still refers to it. The
// button has to drop its pointer then; the repaint would otherwise use a dead object.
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

namespace {

// The button's face worked out from its drawing rules alone, pixel by pixel,
// for a parent of colour p and no caption.
enum RefState { refNormal, refDefault, refHot, refPressed, refDisabled };

// Pixel buffer, row by row: (x, y) is at y * w + x. It starts out filled with the parent's colour,
// so whatever no rule paints, such as the outermost corners, is expected to show the parent.
struct RefFace {
    int w, h;
    std::vector<COLORREF> px;
    RefFace(int w_, int h_, COLORREF p) : w(w_), h(h_), px(size_t(w_ * h_), p) {}
    void Set(int x, int y, COLORREF c)
    {
        // Points outside are dropped, so the rules may be applied to a face too small for them.
        if (x >= 0 && y >= 0 && x < w && y < h)
            px[size_t(y * w + x)] = c;
    }
    void Row(int y, int a, int b, COLORREF c)
    {
        for (int x = a; x <= b; ++x)
            Set(x, y, c);
    }
    void Col(int x, int a, int b, COLORREF c)
    {
        for (int y = a; y <= b; ++y)
            Set(x, y, c);
    }
};

// Step k of n in a linear fall from start to start - amount. It multiplies before dividing, as the
// integer division drops the remainder: Step(255, 21, 8, 15) is 255 - 168 / 15 = 244, whereas
// dividing first would give 247. With n of 0 or less there is no fall and start is returned.
int Step(int start, int amount, int k, int n) { return n > 0 ? start - amount * k / n : start; }

// Paints in layers, and where they overlap the later one wins: shadow and light, border, face,
// corner table, focus dots. Keep that order when a rule changes.
RefFace ReferenceFace(int w, int h, COLORREF p, RefState s)
{
    RefFace f(w, h, p);
    const int r = GetRValue(p), g = GetGValue(p), b = GetBValue(p);
    auto border = [&](COLORREF c) {
        f.Row(1, 3, w - 4, c);
        f.Row(h - 2, 3, w - 4, c);
        f.Col(1, 3, h - 4, c);
        f.Col(w - 2, 3, h - 4, c);
    };
    // The disabled look returns early: it has no shadow or light line, and the corner table below
    // has just four columns, so refDisabled (4) must not reach it.
    if (s == refDisabled) {
        // The fill runs over the border's right column and bottom row; border then repaints them
        // except near the corners, so (w - 2, h - 2) keeps the face colour.
        for (int y = 2; y <= h - 2; ++y)
            f.Row(y, 2, w - 2, RGB(245, 244, 234));
        border(RGB(201, 199, 186));
        const COLORREF out = RGB(216, 213, 199), diag = RGB(216, 214, 202), in = RGB(234, 233, 222);
        const int corners[4][10] = {{1, 2, 2, 1, 2, 2, 3, 2, 2, 3},
                                    {w - 2, 2, w - 3, 1, w - 3, 2, w - 4, 2, w - 3, 3},
                                    {w - 2, h - 3, w - 3, h - 2, w - 3, h - 3, w - 4, h - 3, w - 3, h - 4},
                                    {1, h - 3, 2, h - 2, 2, h - 3, 3, h - 3, 2, h - 4}};
        for (const auto& c : corners) {
            f.Set(c[0], c[1], out);
            f.Set(c[2], c[3], out);
            f.Set(c[4], c[5], diag);
            f.Set(c[6], c[7], in);
            f.Set(c[8], c[9], in);
        }
        return f;
    }
    const COLORREF s1 = RGB(std::max(0, r - 12), std::max(0, g - 14), std::max(0, b - 15));
    const COLORREF s2 = RGB(std::min(254, r + 14), std::min(254, g + 16), std::min(254, b + 29));
    f.Row(0, 1, w - 3, s1);
    f.Col(0, 1, h - 3, s1);
    f.Row(h - 1, 2, w - 2, s2);
    f.Col(w - 1, 2, h - 2, s2);
    border(RGB(0, 60, 116));
    if (s == refNormal) {
        f.Row(h - 3, 4, w - 5, RGB(214, 208, 197));
        f.Row(h - 4, 3, w - 4, RGB(226, 223, 214));
        f.Row(h - 5, 2, w - 5, RGB(236, 235, 230));
        // From y = 2 to h - 6: at h = 23, n is 15 and the sixteen rows end at 17, right above the
        // three fixed rows 18 to 20. The rows stop at w - 5 because the two columns at the right,
        // w - 4 and w - 3, have gradients of their own.
        for (int k = 0, n = h - 8; k <= n; ++k)
            f.Row(2 + k, k == 0 ? 4 : k == 1 ? 3 : 2, w - 5,
                  RGB(Step(255, 15, k, n), Step(255, 15, k, n), Step(255, 21, k, n)));
        for (int k = 0, n = h - 8; k <= n; ++k)
            f.Set(w - 4, 3 + k, RGB(Step(254, 21, k, n), Step(254, 23, k, n), Step(253, 29, k, n)));
        for (int k = 0, n = h - 9; k <= n; ++k)
            f.Set(w - 3, 4 + k, RGB(Step(246, 19, k, n), Step(244, 18, k, n), Step(242, 26, k, n)));
    } else if (s == refDefault || s == refHot) {
        const bool hot = s == refHot;
        f.Row(2, 3, w - 4, hot ? RGB(255, 240, 207) : RGB(206, 231, 255));
        f.Row(h - 3, 3, w - 4, hot ? RGB(229, 151, 0) : RGB(105, 130, 238));
        f.Row(h - 5, 3, w - 4, RGB(236, 235, 230));
        // The rim covers y = 3 to h - 4. Its first and last rows run from side to side, those
        // between only two pixels at each side. It must follow the row at h - 5, whose ends at x =
        // 3 and w - 4 it paints over.
        for (int k = 0, n = h - 7; k <= n; ++k) {
            const COLORREF c = hot ? RGB(Step(253, 5, k, n), Step(216, 38, k, n), Step(137, 89, k, n))
                                   : RGB(Step(188, 51, k, n), Step(212, 39, k, n), Step(246, 18, k, n));
            if (k == 0 || k == n) {
                f.Row(3 + k, 2, w - 3, c);
            } else {
                f.Row(3 + k, 2, 3, c);
                f.Row(3 + k, w - 4, w - 3, c);
            }
        }
        for (int k = 0, n = h - 10; k <= n; ++k)
            f.Row(4 + k, 4, w - 5, RGB(Step(252, 12, k, n), Step(252, 12, k, n), Step(251, 17, k, n)));
    } else {
        // Pressed turns the shading round: two darker rows at the top and two lighter ones at the
        // bottom, with the gradient from y = 4 to h - 5 between them.
        f.Row(h - 3, 3, w - 4, RGB(242, 241, 238));
        f.Row(h - 4, 3, w - 4, RGB(234, 233, 227));
        f.Row(2, 4, w - 5, RGB(209, 204, 193));
        f.Row(3, 3, w - 4, RGB(220, 216, 207));
        const int n = h - 9;
        for (int k = 0; k <= n; ++k)
            f.Row(4 + k, 3, w - 4, RGB(Step(229, 5, k, n), Step(228, 4, k, n), Step(221, 6, k, n)));
        for (int k = 0; k <= n; ++k)
            f.Set(2, 4 + k, RGB(Step(218, 4, k, n), Step(216, 4, k, n), Step(207, 6, k, n)));
        for (int k = 0; k <= n; ++k)
            f.Set(w - 3, 4 + k, RGB(Step(230, 4, k, n), Step(230, 4, k, n), Step(225, 7, k, n)));
    }
    // The corner table, column by state; 0 leaves the pixel as drawn.
    struct Corner {
        int x, y;  // below 0: from the far edge
        // Indexed by RefState from refNormal to refPressed, so the columns must keep the order of
        // that enum. As 0 means no entry, black can't be given as a corner colour.
        COLORREF c[4];
    };
    const COLORREF a = RGB(121, 149, 167);
    const Corner corners[] = {
        {1, 2, {a, a, a, a}},
        {2, 1, {a, a, a, a}},
        {2, 2, {RGB(85, 125, 162), RGB(39, 77, 133), RGB(141, 158, 161), RGB(70, 109, 142)}},
        {3, 2, {RGB(192, 207, 221), 0, 0, RGB(157, 168, 172)}},
        {2, 3, {RGB(191, 206, 220), 0, 0, RGB(160, 171, 177)}},
        {-2, 2, {RGB(122, 149, 168), RGB(122, 149, 168), RGB(122, 149, 168), RGB(122, 149, 168)}},
        {-3, 1, {RGB(102, 135, 159), RGB(102, 135, 159), RGB(102, 135, 159), RGB(102, 135, 159)}},
        {-3, 2, {RGB(85, 125, 162), RGB(39, 77, 133), RGB(141, 158, 161), RGB(73, 112, 146)}},
        {-4, 2, {RGB(213, 223, 232), 0, 0, RGB(177, 183, 183)}},
        {-3, 3, {RGB(191, 206, 219), 0, 0, RGB(169, 181, 189)}},
        {-2, -3, {RGB(106, 139, 162), RGB(106, 139, 162), RGB(106, 139, 162), RGB(106, 139, 162)}},
        {-3, -3, {RGB(72, 110, 144), RGB(39, 77, 133), RGB(131, 132, 111), RGB(79, 119, 155)}},
        {-3, -2, {RGB(108, 140, 163), RGB(108, 140, 163), RGB(108, 140, 163), RGB(108, 140, 163)}},
        {-3, -4, {RGB(182, 189, 189), 0, 0, RGB(196, 206, 210)}},
        {-4, -3, {RGB(177, 183, 182), 0, 0, RGB(202, 211, 218)}},
        {1, -3, {RGB(101, 134, 159), RGB(101, 134, 159), RGB(101, 134, 159), RGB(101, 134, 159)}},
        {2, -3, {RGB(74, 113, 147), RGB(39, 77, 133), RGB(132, 134, 113), RGB(77, 117, 152)}},
        {2, -2, {RGB(125, 152, 170), RGB(125, 152, 170), RGB(125, 152, 170), RGB(125, 152, 170)}},
        {2, -4, {RGB(191, 199, 202), 0, 0, RGB(188, 197, 199)}},
        {3, -3, {RGB(163, 174, 180), 0, 0, RGB(178, 193, 203)}},
    };
    for (const Corner& c : corners)
        if (c.c[s])
            f.Set(c.x < 0 ? w + c.x : c.x, c.y < 0 ? h + c.y : c.y, c.c[s]);
    f.Set(1, 1, s1);
    f.Set(w - 2, h - 2, s2);
    if (s == refPressed) {
        // A press shows the focus rectangle (3, 3, W-3, H-3): its dotted
        // outline inverts every other pixel.
        for (int y = 3; y <= h - 4; ++y)
            for (int x = 3; x <= w - 4; ++x)
                if ((x == 3 || y == 3 || x == w - 4 || y == h - 4) && (x + y) % 2 == 0)
                    f.px[size_t(y * w + x)] ^= 0xFFFFFF;
    }
    return f;
}

}  // namespace

// Every pixel of every look, at the forms' smallest height and a common
// size, against the face worked out from the rules on a coloured parent.
TEST_F(XPButtonTest, EveryPixelOfEveryLookFollowsTheRules)
{
    // Three different channels, none near 0 or 255, so mixed-up channels show and neither clamp
    // hides a wrong amount: the shadow is (188, 166, 85), the light (214, 196, 129).
    const COLORREF parent = RGB(200, 180, 100);
    form->SetColor(static_cast<TColor>(parent));
    const struct {
        int w, h;
    } sizes[] = {{75, 23}, {40, 17}, {29, 48}};
    const char* names[] = {"Normal", "Default", "Hot", "Pressed", "Disabled"};
    for (auto size : sizes)
        for (int s = refNormal; s <= refDisabled; ++s) {
            auto* b = new TXPButton(form.get());
            b->Default = s == refDefault;
            Put(b, 10, 10, size.w, size.h);
            if (s == refHot || s == refPressed)
                Mouse(b, WM_MOUSEMOVE, 5, 5);
            if (s == refPressed)
                Mouse(b, WM_LBUTTONDOWN, 5, 5, MK_LBUTTON);
            if (s == refDisabled) {
                b->SetEnabled(false);
                Settle();
            }
            const RefFace ref = ReferenceFace(size.w, size.h, parent, static_cast<RefState>(s));
            // Counts each mismatch but prints just the first three: && reaches ++wrong only for a
            // pixel that differs.
            int wrong = 0;
            for (int y = 0; y < size.h; ++y)
                for (int x = 0; x < size.w; ++x)
                    if (PixelOf(b, x, y) != ref.px[size_t(y * size.w + x)] && ++wrong <= 3)
                        ADD_FAILURE() << names[s] << " " << size.w << "x" << size.h << " at (" << x << ", " << y
                                      << "): " << std::hex << PixelOf(b, x, y) << " not "
                                      << ref.px[size_t(y * size.w + x)];
            EXPECT_EQ(wrong, 0) << names[s] << " " << size.w << "x" << size.h;
            // Each button takes the same place on the form, so it must be gone before the next one
            // is put there.
            delete b;
        }
}

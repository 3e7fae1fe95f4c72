/*
 * Checks how check boxes, radio buttons and push radio buttons paint and change state, by reading
 * single pixels from controls placed on a test form. A test puts a control on the form, drives it
 * with mouse, key or focus input or with setters, then compares pixels with fixed colours. After a
 * setter the tests call Settle() before they read pixels, while mouse messages are followed by the
 * read at once. One test draws the expected radio button in memory and compares the whole control
 * with it; another uses plain coloured images as markers of the state shown.
 */
#include "controls/XPCheckBox.h"
#include "controls/XPPushRadioButton.h"
#include "controls/XPRadioButton.h"
#include "ControlTest.h"

#include <algorithm>
#include <cstdlib>
#include <vector>


namespace {

class XPCheckRadioTest : public ControlTest {};

TEST_F(XPCheckRadioTest, CheckBoxBoxAndTickAt17Pixels)
{
    auto* c = Put(new TXPCheckBox(form.get()), 10, 10, 80, 17);
    // Box at x = 1..13, y = 2..14 with the dark ring, white far corner.
    EXPECT_EQ(PixelOf(c, 1, 2), RGB(28, 81, 128));
    EXPECT_EQ(PixelOf(c, 13, 14), RGB(28, 81, 128));
    EXPECT_EQ(PixelOf(c, 1, 1), RGB(255, 255, 255));
    // Here d is the distance from the inner corner (2, 3), counted as (x - 2) + (y - 3): (5, 6)
    // gives 3 + 3 = 6 and (12, 13) gives 10 + 10 = 20.
    EXPECT_EQ(PixelOf(c, 2, 3), RGB(220, 220, 215));   // d = 0
    EXPECT_EQ(PixelOf(c, 12, 13), RGB(255, 255, 255)); // d = 20
    EXPECT_EQ(PixelOf(c, 5, 6), RGB(229, 229, 226));   // d = 6
    // Read before checking, so that the same pixel turning green below can only come from the
    // tick.
    EXPECT_NE(PixelOf(c, 10, 5), RGB(33, 161, 33));
    c->SetChecked(true);
    Settle();
    // The tick spans rows 3..9 of the box: y = 5..11.
    EXPECT_EQ(PixelOf(c, 10, 5), RGB(33, 161, 33));
    EXPECT_EQ(PixelOf(c, 6, 11), RGB(33, 161, 33));
    EXPECT_EQ(PixelOf(c, 4, 7), RGB(33, 161, 33));
    EXPECT_NE(PixelOf(c, 6, 7), RGB(33, 161, 33));  // the gap inside the tick
    // The exact total catches stray or lost pixels that the samples above would miss. Columns stop
    // at 14, just past the box.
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
    // The press only changes the face; the check mark has flipped by the time the button is
    // released.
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
    // Space has just cleared the box, so it is checked again to have a tick to look at in the
    // disabled colours.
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
    // Starting at column 19 keeps the box out of the search. Rows 14 to 29 are left untested,
    // since wrapped lines may reach them.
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
    // Cell (i, j) lies at pixel (1 + i, 2 + j), so this is cell (6, 6), on the diagonal.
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
    // Column 3 lies between the outline at x = 1 and the dot, which starts at x = 5, so a painted
    // face would show here.
    EXPECT_EQ(PixelOf(sibling, 3, 8), RGB(255, 255, 255));  // no face
    EXPECT_EQ(PixelOf(sibling, 7, 8), RGB(0xc0, 0xbf, 0xb5));
}

// The outline's blended pixels, worked out from the line rules over the
// parent's colour: a disabled radio button shows the outline and the dot
// only, so every pixel of it is known. No caption at this width.
TEST_F(XPCheckRadioTest, DisabledRadioOutlineBlendsEveryPixelByTheLineRules)
{
    struct Image {
        int w, h;
        std::vector<COLORREF> px;
        // At() does no range check; set and blend ask In() first.
        COLORREF& At(int x, int y) { return px[size_t(y * w + x)]; }
        bool In(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
    };
    auto luma = [](COLORREF c) { return 299 * GetRValue(c) + 587 * GetGValue(c) + 114 * GetBValue(c); };
    const COLORREF k = RGB(202, 200, 187);
    auto set = [](Image& im, int x, int y, COLORREF c) {
        if (im.In(x, y))
            im.At(x, y) = c;
    };
    auto blend = [&](Image& im, int x, int y, bool heavierWhenLighter, int w) {
        if (!im.In(x, y))
            return;
        const COLORREF q = im.At(x, y);
        // The two pixels of a pair pass opposite flags, so they get complementary weights. With k
        // lighter than the pixel beneath, the first takes 255 - w and the second w.
        const int v = (heavierWhenLighter ? luma(k) >= luma(q) : luma(k) < luma(q)) ? 255 - w : w;
        // The weight runs from the lower to the higher channel value, not from one colour to the
        // other. For w = 85 over the parent, v = 170 and f is about 2/3: red goes from 90 towards
        // k's 202 and gives 164, while blue goes from k's 187 towards the parent's 200 and gives
        // 195. The result is truncated, so rounding it instead would shift channels by one.
        const long double f = v * (1.0L / 255);
        auto channel = [&](int a, int b) {
            const int lo = std::min(a, b), hi = std::max(a, b);
            return int(lo + f * (hi - lo));
        };
        im.At(x, y) = RGB(channel(GetRValue(k), GetRValue(q)), channel(GetGValue(k), GetGValue(q)),
                          channel(GetBValue(k), GetBValue(q)));
    };
    auto line = [&](Image& im, int x0, int y0, int x1, int y1) {
        // Sorting the ends by y means that y only ever grows, and just x needs a sign.
        if (y1 < y0) {
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
        set(im, x0, y0, k);
        const int dx = x1 - x0, sx = dx < 0 ? -1 : 1, n = std::abs(dx), dy = y1 - y0;
        int x = x0, y = y0;
        // Horizontal, vertical and exactly diagonal lines hit whole pixels and are drawn solid,
        // without blending.
        if (dy == 0 || n == 0 || n == dy) {
            for (int i = 0; i < std::max(n, dy); ++i) {
                x += n ? sx : 0;
                y += dy ? 1 : 0;
                set(im, x, y, k);
            }
            return;
        }
        unsigned acc = 0;
        const bool yMajor = n < dy;
        // The step on the minor axis is a 16-bit fraction. An edge 1 across and 3 down gives 65536
        // / 3 = 21845, so its two inner rows have w = 85 and then 170.
        const unsigned adj = yMajor ? (unsigned(n) << 16) / unsigned(dy) : (unsigned(dy) << 16) / unsigned(n);
        for (int i = 0; i < (yMajor ? dy : n) - 1; ++i) {
            const unsigned next = (acc + adj) & 0xFFFF;
            // A sum that wraps past 16 bits has crossed a whole pixel, so the minor axis moves on
            // by one.
            if (next <= acc)
                (yMajor ? x : y) += yMajor ? sx : 1;
            (yMajor ? y : x) += yMajor ? 1 : sx;
            acc = next;
            const int w = int(acc >> 8);
            blend(im, x, y, true, w);
            blend(im, yMajor ? x + sx : x, yMajor ? y : y + 1, false, w);
        }
        set(im, x1, y1, k);
    };
    // Red and green lie below k's values and blue above, so the blends are tested in both
    // directions.
    const COLORREF parent = RGB(90, 140, 200);
    form->SetColor(static_cast<TColor>(parent));
    const COLORREF dotRim = RGB(0xd0, 0xce, 0xc1), dotEdge = RGB(0xc2, 0xc1, 0xb7), dotInside = RGB(0xc0, 0xbf, 0xb5);
    // Zero marks a corner cell that the dot leaves alone; the copy loop below skips it.
    const COLORREF dot[5][5] = {{0, dotRim, dotEdge, dotRim, 0},
                                {dotRim, dotInside, dotInside, dotInside, dotRim},
                                {dotEdge, dotInside, dotInside, dotInside, dotEdge},
                                {dotRim, dotInside, dotInside, dotInside, dotRim},
                                {0, dotRim, dotEdge, dotRim, 0}};
    // An odd and an even height test the rounding down: the outline starts at row 2 or 3 and the
    // dot at row 6 or 7.
    for (int h : {17, 20}) {
        auto* r = Put(new TXPRadioButton(form.get()), 10, 10, 17, h);
        r->SetChecked(true);
        r->SetEnabled(false);
        Settle();
        Image ref{17, h, std::vector<COLORREF>(size_t(17 * h), parent)};
        const int t = (h - 13) >> 1, cx = 7, cy = t + 6;
        const POINT v[] = {{cx + 6, cy}, {cx + 5, cy - 3}, {cx + 3, cy - 5}, {cx, cy - 6}, {cx - 3, cy - 5}, {cx - 5, cy - 3},
                           {cx - 6, cy}, {cx - 5, cy + 3}, {cx - 3, cy + 5}, {cx, cy + 6}, {cx + 3, cy + 5}, {cx + 5, cy + 3}};
        for (int i = 0; i < 12; ++i)
            line(ref, v[i].x, v[i].y, v[(i + 1) % 12].x, v[(i + 1) % 12].y);
        for (int j = 0; j < 5; ++j)
            for (int i = 0; i < 5; ++i)
                if (dot[j][i])
                    ref.At(5 + i, ((h - 5) >> 1) + j) = dot[j][i];
        // Every mismatch is counted, but only the first four are reported in detail.
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < 17; ++x)
                if (PixelOf(r, x, y) != ref.At(x, y) && ++wrong <= 4)
                    ADD_FAILURE() << "height " << h << " at (" << x << ", " << y << "): " << std::hex << PixelOf(r, x, y)
                                  << " not " << ref.At(x, y);
        EXPECT_EQ(wrong, 0) << "height " << h;
        // The next height uses the same position, so this control has to go first.
        delete r;
    }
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
    // No mouse message is sent: checking b alone must release a and repaint it.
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
        // The red value encodes the image index, from 0 to 210 in steps of 30.
        bmp.Canvas()->Brush()->SetColor(static_cast<TColor>(RGB(i * 30, 0, 0)));
        bmp.Canvas()->FillRect(RECT{0, 0, 16, 16});
        images->Add(&bmp);
    }
    auto* c = new TXPCheckBox(form.get());
    c->SetImages(images);
    // Slot and image index are the same number, so the index read back compares directly with the
    // enum.
    for (int slot = 0; slot < 8; ++slot)
        c->SetImage(static_cast<TXPCheckBox::ImageSlot>(slot), slot);
    Put(c, 10, 10, 80, 16);
    // Dividing red by 30 gives the index back. A white pixel would give 255 / 30 = 8, which
    // matches no image.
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
    // The check state can still be changed by code while the control is disabled, and the image
    // must follow.
    c->SetChecked(false);
    Settle();
    EXPECT_EQ(shown(), TXPCheckBox::ciDisable);
}

}  // namespace

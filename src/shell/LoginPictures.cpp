/*
 * Paints the login window's pictures in code and adds them to image lists. Each public function
 * empties its list and sets the picture size through Begin, then adds the pictures in a fixed
 * order that becomes their image index, so reordering them changes what a state shows. The
 * background passed in should match the surface behind the control, because cut corners and idle
 * corner buttons are painted with it.
 */
#include "shell/LoginPictures.h"

namespace LoginPictures {
namespace {

constexpr TColor kWhite = RGB(255, 255, 255);

struct Face {
    TColor border, top, bottom;
};

void Fill(TCanvas* c, const RECT& r, TColor colour)
{
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(colour);
    c->FillRect(r);
}

// Step k of n from a to b in whole numbers: from 100 to 200, step 1 of 4 gives 125. When n is 0 or
// less the result is a, which avoids a division by zero.
TColor Mix(TColor a, TColor b, int k, int n)
{
    auto channel = [&](int x, int y) { return n > 0 ? x + (y - x) * k / n : x; };
    return RGB(channel(GetRValue(a), GetRValue(b)), channel(GetGValue(a), GetGValue(b)),
               channel(GetBValue(a), GetBValue(b)));
}

// A one-pixel border with its four corner pixels cut to the background, and
// a top-to-bottom blend inside.
void DrawFace(TCanvas* c, int w, int h, const Face& f, TColor background)
{
    Fill(c, RECT{0, 0, w, h}, f.border);
    // The inner rows run from 1 to h - 2, so the step runs from 0 to h - 3: the first row is
    // exactly the top colour and the last exactly the bottom one.
    for (int y = 1; y < h - 1; ++y)
        Fill(c, RECT{1, y, w - 1, y + 1}, Mix(f.top, f.bottom, y - 1, h - 3));
    // Comes last, since the border fill has covered the corners.
    for (POINT p : {POINT{0, 0}, POINT{w - 1, 0}, POINT{0, h - 1}, POINT{w - 1, h - 1}})
        c->SetPixels(p.x, p.y, background);
}

void Begin(TImageList* list, int w, int h)
{
    // Clearing first makes a repeated call replace the pictures and not append to them.
    list->Clear();
    list->SetSize(w, h);
}

template <typename Paint> void AddPicture(TImageList* list, Paint paint)
{
    // The bitmap takes its size from the list, so Begin must have run before.
    TBitmap b;
    b.SetSize(list->Width(), list->Height());
    paint(b.Canvas(), list->Width(), list->Height());
    list->Add(&b);
}

} // namespace

void AddButtonPictures(TImageList* list, ButtonKind kind, TColor background)
{
    // Normal, hot, pressed; the login button is the one in colour.
    static const Face login[3] = {{RGB(24, 96, 150), RGB(92, 166, 220), RGB(40, 118, 176)},
                                  {RGB(24, 96, 150), RGB(124, 190, 236), RGB(60, 142, 200)},
                                  {RGB(16, 76, 120), RGB(34, 104, 158), RGB(66, 142, 196)}};
    static const Face plain[3] = {{RGB(160, 178, 192), kWhite, RGB(226, 234, 242)},
                                  {kLinkColor, kWhite, RGB(210, 231, 246)},
                                  {RGB(8, 110, 164), RGB(204, 220, 233), RGB(238, 243, 248)}};
    Begin(list, kButtonWidth, kButtonHeight);
    // A kind other than bkLogin gets the plain faces. The pressed blend runs from dark to light,
    // against the other two states, which makes the button look pushed in.
    for (const Face& f : kind == bkLogin ? login : plain)
        AddPicture(list, [&](TCanvas* c, int w, int h) { DrawFace(c, w, h, f, background); });
}

void AddCornerPictures(TImageList* list, TColor background)
{
    Begin(list, kCornerWidth, kCornerHeight);
    // Images 0 to 2 are minimize and 3 to 5 quit, each as normal, hot and pressed. The normal fill
    // is the background itself, so only the white sign shows.
    const TColor minimize[3] = {background, RGB(72, 136, 174), RGB(26, 78, 108)};
    const TColor quit[3] = {background, RGB(200, 66, 54), RGB(158, 42, 34)};
    for (TColor fill : minimize)
        AddPicture(list, [&](TCanvas* c, int w, int h) {
            Fill(c, RECT{0, 0, w, h}, fill);
            Fill(c, RECT{8, 15, 18, 17}, kWhite);
        });
    for (TColor fill : quit)
        AddPicture(list, [&](TCanvas* c, int w, int h) {
            Fill(c, RECT{0, 0, w, h}, fill);
            // Draws both diagonals two pixels wide over ten rows. In the last row, i = 9, the
            // columns are 17, 18, 8 and 7; the range test drops 18 and 7 to keep the ends square.
            for (int i = 0; i < 10; ++i)
                for (int x : {8 + i, 9 + i, 17 - i, 16 - i})
                    if (x >= 8 && x <= 17)
                        c->SetPixels(x, 7 + i, kWhite);
        });
}

void AddCheckPictures(TImageList* list, TColor background)
{
    Begin(list, kCheckSize, kCheckSize);
    const TColor tick = kLinkColor;
    for (int i = 0; i < 4; ++i) {
        // The index holds two flags: 0 plain, 1 hot, 2 checked, 3 checked and hot.
        const bool hot = i % 2 == 1, checked = i >= 2;
        AddPicture(list, [&](TCanvas* c, int w, int h) {
            DrawFace(c, w, h, Face{hot ? tick : TColor(RGB(133, 153, 170)), kWhite, kWhite}, background);
            if (hot) {
                Fill(c, RECT{1, 1, w - 1, h - 1}, RGB(206, 230, 246));
                Fill(c, RECT{2, 2, w - 2, h - 2}, kWhite);
            }
            // Leaves only the painting; the unchecked picture is still added to the list.
            if (!checked)
                return;
            // A two-pixel tick: down-right from (3, 7), then up-right to (11, 5).
            for (int k = 0; k <= 3; ++k)
                Fill(c, RECT{3 + k, 7 + k, 4 + k, 9 + k}, tick);
            // Starts on the very pixels where the first stroke ended, column 6 and rows 10 to 11,
            // so the tick has no gap.
            for (int k = 0; k <= 5; ++k)
                Fill(c, RECT{6 + k, 10 - k, 7 + k, 12 - k}, tick);
        });
    }
}

void AddEditPictures(TImageList* list)
{
    Begin(list, kEditWidth, kEditHeight);
    // Borders and fills are paired by index, so both arrays need an entry for each of the four
    // pictures.
    const TColor borders[] = {RGB(170, 184, 196), kLinkColor, RGB(200, 200, 200), kFrameColor};
    const TColor fills[] = {kWhite, kWhite, RGB(240, 240, 240), kWhite};
    for (int i = 0; i < 4; ++i)
        AddPicture(list, [&](TCanvas* c, int w, int h) {
            Fill(c, RECT{0, 0, w, h}, borders[i]);
            Fill(c, RECT{1, 1, w - 1, h - 1}, fills[i]);
        });
}

} // namespace LoginPictures

#include "controls/XPRadioButton.h"
#include "controls/XPCheckBox.h"
#include "foundation/ChartHelpers.h"

#include <algorithm>
#include <cstdlib>


namespace {

enum BoxLook { stNormal, stHot, stPressed, stDisabled };

// Opaque columns of the 13x13 face, rows 1..11.
const struct { int from, to; } kFaceRows[13] = {
    {1, 0}, {5, 7}, {3, 9}, {2, 10}, {2, 10}, {1, 11}, {1, 11}, {1, 11}, {2, 10}, {2, 10}, {3, 9}, {5, 7}, {1, 0}};

// Cells of the Normal and Pressed faces that differ from the diagonal
// colours; each stands for itself and its mirror (row, column swapped).
const struct { int i, j; COLORREF normal, pressed; } kFaceEdges[] = {
    {5, 1, RGB(167, 183, 193), RGB(138, 153, 160)}, {6, 1, RGB(218, 220, 218), RGB(182, 183, 175)},
    {7, 1, RGB(171, 186, 198), RGB(145, 160, 166)}, {3, 2, RGB(166, 181, 191), RGB(135, 151, 158)},
    {9, 2, RGB(178, 193, 205), RGB(157, 172, 177)}, {10, 3, RGB(181, 196, 208), RGB(164, 178, 182)},
    {11, 5, RGB(185, 200, 213), RGB(171, 186, 189)}, {11, 6, RGB(242, 244, 245), RGB(226, 226, 214)},
    {11, 7, RGB(188, 203, 216), RGB(176, 190, 193)}, {10, 9, RGB(188, 204, 217), RGB(178, 192, 194)},
};

// The Hot face, rows 1..11, columns 1..11, as 0xRRGGBB; 0 is transparent.
const uint32_t kHotFace[11][11] = {
    {0, 0, 0, 0, 0xbcb694, 0xf4d48c, 0xbcaf83, 0, 0, 0, 0},
    {0, 0, 0xbcb99f, 0xfedf9c, 0xfdd98c, 0xfdd684, 0xfcd37c, 0xfcd074, 0xbaa871, 0, 0},
    {0, 0xbcb99f, 0xfedf9c, 0xfbdc98, 0xf7e3b3, 0xf2edd7, 0xf6e0ac, 0xfad17b, 0xfbc863, 0xbaa365, 0},
    {0, 0xfedf9c, 0xfbdc98, 0xf2eeda, 0xf1efdf, 0xf1efdf, 0xf1efdf, 0xf2edd8, 0xf9cb6d, 0xfac254, 0},
    {0xbcb694, 0xfdd98c, 0xf7e3b3, 0xf1efdf, 0xf1efdf, 0xf1efdf, 0xf1efdf, 0xf1efdf, 0xf5d99c, 0xfac04e, 0xb99e58},
    {0xf4d48c, 0xfdd684, 0xf2edd7, 0xf1efdf, 0xf1efdf, 0xf1efdf, 0xf1efdf, 0xf1efdf, 0xf2ebd4, 0xf9bd48, 0xf0b745},
    {0xbcaf83, 0xfcd37c, 0xf6e0ac, 0xf1efdf, 0xf1efdf, 0xf1efdf, 0xf1efdf, 0xf1efdf, 0xf5d797, 0xf9bb43, 0xb99b51},
    {0, 0xfcd074, 0xfad17b, 0xf2edd8, 0xf1efdf, 0xf1efdf, 0xf1efdf, 0xf1ecd7, 0xf8c259, 0xf9b93e, 0},
    {0, 0xbaa871, 0xfbc863, 0xf9cb6d, 0xf5d99c, 0xf2ebd4, 0xf5d797, 0xf8c259, 0xf9b93e, 0xb9994e, 0},
    {0, 0, 0xbaa365, 0xfac254, 0xfac04e, 0xf9bd48, 0xf9bb43, 0xf9b93e, 0xb9994e, 0, 0},
    {0, 0, 0, 0, 0xb99e58, 0xf0b745, 0xb99b51, 0, 0, 0, 0},
};

// The 5x5 dot, enabled and disabled, as 0xRRGGBB; 0 is transparent.
const uint32_t kDot[2][5][5] = {
    {{0, 0xa9dca6, 0x4dbf4a, 0xa0d29e, 0},
     {0xa9dca6, 0x55d551, 0x42c33f, 0x2aa827, 0x9acc98},
     {0x4dbf4a, 0x43c33f, 0x38b935, 0x22a220, 0x249624},
     {0xa0d29e, 0x29a826, 0x21a121, 0x139210, 0x98c997},
     {0, 0x9acc98, 0x269623, 0x98c897, 0}},
    {{0, 0xd0cec1, 0xc2c1b7, 0xd0cec1, 0},
     {0xd0cec1, 0xc0bfb5, 0xc0bfb5, 0xc0bfb5, 0xd0cec1},
     {0xc2c1b7, 0xc0bfb5, 0xc0bfb5, 0xc0bfb5, 0xc2c1b7},
     {0xd0cec1, 0xc0bfb5, 0xc0bfb5, 0xc0bfb5, 0xd0cec1},
     {0, 0xd0cec1, 0xc2c1b7, 0xd0cec1, 0}},
};

COLORREF FromHex(uint32_t v) { return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF); }

}  // namespace

// ---- TXPRadioBase -------------------------------------------------------------------------

void TXPRadioBase::EnabledChanged()
{
    TRadioButton::EnabledChanged();
    if (HandleAllocated())
        InvalidateRect(Handle(), nullptr, FALSE);
}

void TXPRadioBase::TextChanged()
{
    TRadioButton::TextChanged();
    if (HandleAllocated())
        InvalidateRect(Handle(), nullptr, FALSE);
}

void TXPRadioBase::WndProc(TMessage& m)
{
    if (PaintsWholeWindow(this, m, [this](HDC dc) { OnPaint(dc); }))
        return;
    switch (m.Msg) {
    case BM_GETSTATE:
        m.Result = (Checked() ? BST_CHECKED : 0) | (HandleAllocated() && GetFocus() == Handle() ? BST_FOCUS : 0);
        return;
    case WM_KEYUP:
        if (m.WParam == VK_SPACE && Enabled()) {
            Clicked();
            return;
        }
        break;
    default:
        break;
    }
    TRadioButton::WndProc(m);
    switch (m.Msg) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS: InvalidateRect(Handle(), nullptr, FALSE); break;
    default: break;
    }
    mouse_.Track(this, m);
}

// ---- TXPRadioButton -----------------------------------------------------------------------

void TXPRadioButton::OnPaint(HDC dc)
{
    int w = Width(), h = Height();
    FillParentBackground(this, dc, w, h);
    BoxLook state = !Enabled() ? stDisabled : mouse_.pressed ? stPressed : mouse_.hover ? stHot : stNormal;
    int t = (h - 13) >> 1;
    const int cx = 7, cy = t + 6, r = 6;
    const int e = static_cast<int>(0.75 * r + 0.5), g = static_cast<int>(0.433 * r + 0.5);
    const POINT ring[] = {{cx + r, cy}, {cx + e, cy - g}, {cx + g, cy - e}, {cx, cy - r}, {cx - g, cy - e}, {cx - e, cy - g},
                          {cx - r, cy}, {cx - e, cy + g}, {cx - g, cy + e}, {cx, cy + r}, {cx + g, cy + e}, {cx + e, cy + g}};
    COLORREF outline = state == stDisabled ? RGB(202, 200, 187) : kCheckBorderColor;
    for (int i = 0; i < 12; ++i)
        DrawAntialiasedLine(dc, ring[i].x, ring[i].y, ring[(i + 1) % 12].x, ring[(i + 1) % 12].y, outline);
    if (state != stDisabled)
        for (int j = 1; j <= 11; ++j)
            for (int i = kFaceRows[j].from; i <= kFaceRows[j].to; ++i) {
                COLORREF c;
                if (state == stHot) {
                    c = FromHex(kHotFace[j - 1][i - 1]);
                } else {
                    c = CheckBoxDiagonalColor(state, (i - 1) + (j - 1));
                    for (auto edge : kFaceEdges)
                        if ((edge.i == i && edge.j == j) || (edge.i == j && edge.j == i))
                            c = state == stPressed ? edge.pressed : edge.normal;
                }
                SkinPixel(dc, 1 + i, t + j, c);
            }
    if (Checked())
        DrawCheckMarker(dc);
    DrawCaption(dc);
}

void TXPRadioButton::DrawCheckMarker(HDC dc)
{
    int top = (Height() - 5) >> 1;
    const auto& dot = kDot[Enabled() ? 0 : 1];
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 5; ++i)
            if (dot[j][i])
                SkinPixel(dc, 5 + i, top + j, FromHex(dot[j][i]));
}

void TXPRadioButton::DrawCaption(HDC dc)
{
    int w = Width(), h = Height();
    if (w <= 17 || h <= 0)
        return;
    HGDIOBJ oldFont = SelectObject(dc, Font()->Handle());
    int oldMode = SetBkMode(dc, TRANSPARENT);
    COLORREF oldColor = SetTextColor(dc, Enabled() ? ColorToRGB(Font()->Color()) : kDisabledCaptionColor);
    RECT r{19, 0, w, h};
    const AnsiString& text = Caption();
    DrawText(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_SINGLELINE | DT_VCENTER);
    if (mouse_.pressed || (SendMessage(Handle(), BM_GETSTATE, 0, 0) & BST_FOCUS)) {
        SIZE ext{};
        GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &ext);
        RECT f{17, std::max(0, (h - static_cast<int>(ext.cy)) >> 1), std::min(w, 17 + static_cast<int>(ext.cx) + 2),
               std::min(h, (h + static_cast<int>(ext.cy)) >> 1)};
        DrawFocusRect(dc, &f);
    }
    SetTextColor(dc, oldColor);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
}

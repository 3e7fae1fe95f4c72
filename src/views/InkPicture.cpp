/*
 * Copies a picture pixel by pixel into a two-colour bitmap, turning it if asked.
 */
#include "views/InkPicture.h"

// The bottom row becomes the left column: with height 10, (3, 9) lands at (0, 3).
POINT TurnedPixel(int x, int y, int height) { return POINT{height - 1 - y, x}; }

void MakeInkPicture(HDC src, int w, int h, bool turn, const std::function<bool(COLORREF)>& isPaper, TBitmap& mono)
{
    mono.SetWidth(turn ? h : w);
    mono.SetHeight(turn ? w : h);
    HDC dst = mono.Canvas()->Handle();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const COLORREF ink = isPaper(GetPixel(src, x, y)) ? RGB(255, 255, 255) : 0;
            const POINT at = turn ? TurnedPixel(x, y, h) : POINT{x, y};
            SetPixel(dst, at.x, at.y, ink);
        }
}

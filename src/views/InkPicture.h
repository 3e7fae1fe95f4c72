// The black-and-white picture that the quote tables print.
#pragma once

#include "platform/Vcl.h"

#include <functional>

// Where a quarter turn clockwise puts pixel (x, y) of an image `height` rows high.
POINT TurnedPixel(int x, int y, int height);

// Fills mono (w x h, or h x w when turned) from the w x h picture in src: a
// pixel is white where isPaper says so, else black.
void MakeInkPicture(HDC src, int w, int h, bool turn, const std::function<bool(COLORREF)>& isPaper, TBitmap& mono);

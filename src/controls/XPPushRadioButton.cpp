#include "controls/XPPushRadioButton.h"
#include "controls/XPButton.h"

void TXPPushRadioButton::OnPaint(HDC dc)
{
    int w = Width(), h = Height();
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bmp = mem ? CreateCompatibleBitmap(dc, w, h) : nullptr;
    HDC target = bmp ? mem : dc;
    HGDIOBJ old = bmp ? SelectObject(mem, bmp) : nullptr;
    FillParentBackground(this, target, w, h);
    auto caption = [&] { DrawXPButtonCaption(this, target, OnDrawCaption); };
    if (!Enabled())
        DrawXPButtonDisabled(target, w, h, caption);
    else
        DrawXPButtonFace(target, w, h, mouse_.pressed || Checked() ? xpPressed : mouse_.hover ? xpHot : xpNormal, caption);
    if (bmp) {
        BitBlt(dc, 0, 0, w, h, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
        DeleteObject(bmp);
    }
    if (mem)
        DeleteDC(mem);
}

/*
 * Draws the skinned frame of pop-up menus and registers it with the platform's menu code. The
 * frame is composed in a memory bitmap and copied in one step around the item area, so the items
 * are not painted over.
 */
#include "controls/SkinMenu.h"

#include "controls/SkinPaint.h"
#include "platform/VclMenus.h"

COLORREF MenuDark = RGB(13, 96, 136);
COLORREF MenuLight = RGB(159, 192, 208);

namespace {

// A solid fill the way the menu code has always made one: an opaque empty text.
void FillSolid(HDC dc, const RECT& r, COLORREF c)
{
    SetBkColor(dc, c);
    ExtTextOut(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
}

}  // namespace

void DrawSkinMenuFrame(HDC target, int width, int height, const RECT& client)
{
    const RECT w{0, 0, width, height};
    HDC mem = CreateCompatibleDC(target);
    HBITMAP bmp = CreateCompatibleBitmap(target, width, height);
    HGDIOBJ oldBmp = SelectObject(mem, bmp);

    const RECT strip{kSkinMenuBorder, kSkinMenuBorder, kSkinMenuBorder + kSkinMenuStripWidth,
                     height - kSkinMenuBorder};
    SkinVerticalBlend(mem, strip, MenuDark, MenuLight);
    // Keeps the strip out of the white fill that follows. The outline is drawn after that fill,
    // which would otherwise cover it.
    ExcludeClipRect(mem, strip.left, strip.top, strip.right, strip.bottom);
    FillSolid(mem, w, RGB(255, 255, 255));
    FillSolid(mem, RECT{0, 0, width, 1}, MenuDark);
    FillSolid(mem, RECT{0, 0, 1, height}, MenuDark);
    FillSolid(mem, RECT{width - 1, 0, width, height}, MenuDark);
    FillSolid(mem, RECT{0, height - 1, width, height}, MenuDark);

    // The saved state takes the exclusion of the item area off again, so the caller's DC keeps its
    // own clip.
    const int saved = SaveDC(target);
    ExcludeClipRect(target, client.left, client.top, client.right, client.bottom);
    BitBlt(target, 0, 0, width, height, mem, 0, 0, SRCCOPY);
    RestoreDC(target, saved);

    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(mem, oldBmp);
    DeleteObject(bmp);
    DeleteDC(mem);
}

int InstallSkinMenuHook()
{
    PopupMenuSkin skin;
    skin.border = kSkinMenuBorder;
    skin.extraLeft = kSkinMenuStripWidth;
    skin.paintFrame = [](HDC dc, int width, int height, const RECT& itemArea) {
        // The colours are read at each paint, so a skin loaded later needs no second install.
        DrawSkinMenuFrame(dc, width, height, itemArea);
    };
    SetPopupMenuSkin(std::move(skin));
    return 1;
}

// Skinned pop-up menus: every pop-up menu of the program gets a frame in the
// skin's two menu colours, 5 more pixels on the left filled with a colour
// strip, and sub-menus that adjoin their parent. The items stay the
// platform's own.
#pragma once

#include "platform/Gdi.h"

// The skin's menu colours (skin.ini [Color] MenuDark and MenuLight), read by
// the skin loader; these values until a skin is loaded.
extern COLORREF MenuDark;
extern COLORREF MenuLight;

// Widens the menus by this much; the strip fills the room.
constexpr int kSkinMenuStripWidth = 5;
// The platform menu's own border, which the strip and outline replace.
constexpr int kSkinMenuBorder = 3;

// Puts the skin on every pop-up menu of the process; 1. Called once, before
// the main frame exists.
int InstallSkinMenuHook();

// Draws the frame of a menu window of width x height into target: white
// background, the strip from (3, 3) to (8, height - 3) in a vertical blend
// from MenuDark to MenuLight, a 1-pixel MenuDark outline. client (window
// coordinates) is left untouched.
void DrawSkinMenuFrame(HDC target, int width, int height, const RECT& client);

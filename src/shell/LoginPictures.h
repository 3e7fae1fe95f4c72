// The login dialog's built-in pictures of its buttons, check boxes and edits,
// each list in the order its controls index it; skin files may replace any.
#pragma once

#include "platform/Vcl.h"

namespace LoginPictures {

constexpr TColor kLinkColor = RGB(8, 130, 191);    // the link labels, and what the mouse is over
constexpr TColor kFrameColor = RGB(38, 102, 138);  // the window's frame and caption band

constexpr int kButtonWidth = 92, kButtonHeight = 32;   // ImageList1, 3, 4: normal, hot, pressed
constexpr int kCornerWidth = 26, kCornerHeight = 24;   // ImageList2: minimize 0-2, quit 3-5
constexpr int kCheckSize = 15;                         // ImageList5: plain, plain hot, checked, checked hot
constexpr int kEditWidth = 220, kEditHeight = 24;      // ImageList6: normal, hover, disabled, editing

enum ButtonKind { bkLogin, bkPlain };

// Each drawn on background, the colour the picture's cut corners show.
void AddButtonPictures(TImageList* list, ButtonKind kind, TColor background);
void AddCornerPictures(TImageList* list, TColor background);
void AddCheckPictures(TImageList* list, TColor background);
void AddEditPictures(TImageList* list);

} // namespace LoginPictures

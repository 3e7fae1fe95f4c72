// Moving and sizing a child window by its own caption and border: the press
// that its hit test puts on them starts a drag that follows the pointer,
// kept at the size its WM_GETMINMAXINFO asks for.
#pragma once

#include "platform/Win.h"

#include <QPoint>

void BeginChildSizeMove(HWND hwnd, LRESULT hit, QPoint global);
// True while hwnd is being dragged (the pointer event is used up).
bool ChildSizeMoveTo(HWND hwnd, QPoint global);
bool EndChildSizeMove(HWND hwnd);
// The user, not the program, is placing hwnd.
bool ChildSizeMoving(HWND hwnd);

// The palette's button pictures, drawn at run time: each line kind by its own
// painter on a tiny frame, the delete tools and the spiral calendar by hand.
#pragma once

#include "platform/Gdi.h"

// Paints tool's picture on a white w x h box at the context's origin, in black.
void DrawLineGlyph(HDC dc, int tool, int w, int h);

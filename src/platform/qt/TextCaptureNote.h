// The drawing side of the text capture seam (platform/TextCapture.h).
#pragma once

#include "platform/qt/GdiCore.h"

extern bool g_textCaptureOpen;
void NoteDrawnRun(const DcObject* dc, const DrawTarget& t, const QString& s, int x, int top, int width, int height);
// A copy of area (device pixels of `to`) from `from`, whose device point
// fromAt lands on area's corner: where the source's texts show now.
void NoteCopy(const DcObject* to, const QRect& area, const DcObject* from, QPoint fromAt);

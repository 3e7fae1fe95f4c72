// The drawing side of the text capture seam (platform/TextCapture.h).
#pragma once

#include "platform/qt/GdiCore.h"

extern bool g_textCaptureOpen;
void NoteDrawnRun(const DcObject* dc, const DrawTarget& t, const QString& s, int x, int top, int width, int height);

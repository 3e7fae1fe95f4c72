// Saves a window's backing image as build/screenshots/<name>.png for a
// person to look at.
#pragma once

#include "platform/Gdi.h"
#include "platform/Win.h"

#include <string>

// The path written, or "" when the image could not be saved.
std::string SaveScreenshot(HWND window, const std::string& name);
// The same for an off-screen bitmap.
std::string SaveScreenshot(HBITMAP bitmap, const std::string& name);

/*
 * Builds a PNG path from the name inside the build tree's screenshots folder and saves a window or
 * bitmap there, so a repeated name targets the same file.
 */
#include "support/Screenshot.h"

#include <filesystem>

static std::string ScreenshotPath(const std::string& name)
{
    const std::filesystem::path folder = std::filesystem::path(KT_BUILD_DIR) / "screenshots";
    // With ec, a folder that cannot be made raises no filesystem exception; the path is returned
    // regardless.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return (folder / (name + ".png")).string();
}

std::string SaveScreenshot(HWND window, const std::string& name)
{
    const std::string file = ScreenshotPath(name);
    return SaveWindowImage(window, file.c_str()) ? file : "";
}

std::string SaveScreenshot(HBITMAP bitmap, const std::string& name)
{
    const std::string file = ScreenshotPath(name);
    return SaveBitmapFile(bitmap, file.c_str()) ? file : "";
}

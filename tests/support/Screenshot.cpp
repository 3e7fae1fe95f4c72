#include "support/Screenshot.h"

#include <filesystem>

std::string SaveScreenshot(HWND window, const std::string& name)
{
    const std::filesystem::path folder = std::filesystem::path(KT_BUILD_DIR) / "screenshots";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string file = (folder / (name + ".png")).string();
    if (!SaveWindowImage(window, file.c_str()))
        return "";
    return file;
}

// The frame fixture with a generated skin of a chosen layout, so that bars
// and panels paint in their real colours.
#pragma once

#include "shell/FrameFixture.h"

#include "foundation/ConfigureMgr.h"

#include <cstdlib>
#include <filesystem>

class SkinnedFrameTest : public FrameTest {
protected:
    void PrepareFolder() override { WriteSkin(0); }
    void UseSkin(int layout)
    {
        WriteSkin(layout);
        MakeFrame();
    }
    void WriteSkin(int layout)
    {
        std::filesystem::copy(std::filesystem::path(KT_BUILD_DIR) / "bin" / "skin", dir.Path("bin/skin"),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        dir.Write("cfg/defui.ini", "[UI]\r\nLayout=" + std::to_string(layout) + "\r\nSkin=0\r\n");
        ConfigureMgr::Instance()->ClearCaches();
    }
    // Pixels of colour c inside r of a window's backing image; with a
    // tolerance, the smoothed edges of text count too.
    static int CountColour(HWND window, const RECT& r, COLORREF c, int tolerance = 0)
    {
        HDC dc = GetDC(window);
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                const COLORREF p = GetPixel(dc, x, y);
                n += std::abs(GetRValue(p) - GetRValue(c)) <= tolerance &&
                     std::abs(GetGValue(p) - GetGValue(c)) <= tolerance &&
                     std::abs(GetBValue(p) - GetBValue(c)) <= tolerance;
            }
        ReleaseDC(window, dc);
        return n;
    }
};

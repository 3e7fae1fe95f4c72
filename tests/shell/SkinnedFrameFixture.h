// The frame fixture with a generated skin of a chosen layout, so that bars
// and panels paint in their real colours.
#pragma once

#include "shell/FrameFixture.h"

#include "foundation/ConfigureMgr.h"

#include <filesystem>

class SkinnedFrameTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        UseSkin(0);
    }
    void UseSkin(int layout)
    {
        std::filesystem::copy(std::filesystem::path(KT_BUILD_DIR) / "bin" / "skin", dir.Path("bin/skin"),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        dir.Write("cfg/defui.ini", "[UI]\r\nLayout=" + std::to_string(layout) + "\r\nSkin=0\r\n");
        ConfigureMgr::Instance()->ClearCaches();
        MakeFrame();
    }
    // Pixels of colour c inside r of a window's backing image.
    static int CountColour(HWND window, const RECT& r, COLORREF c)
    {
        HDC dc = GetDC(window);
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += GetPixel(dc, x, y) == c;
        ReleaseDC(window, dc);
        return n;
    }
};

// The generated skins as the frame uses them.
#include "platform/Gdi.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The status bar's first index slot writes its name from x = 9 over the left
// end of the bar: that end is the plain bar gradient, with no emblem in it.
TEST(SkinGen, TheStatusBarsLeftEndLeavesRoomForTheFirstIndexName)
{
    const std::filesystem::path skins = std::filesystem::path(KT_BUILD_DIR) / "bin" / "skin";
    int seen = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(skins)) {
        if (entry.path().filename() != "leftbottom.bmp")
            continue;
        ++seen;
        HBITMAP left = LoadBitmapFile(entry.path().string().c_str());
        ASSERT_NE(left, nullptr) << entry.path();
        BITMAP b{};
        GetObject(left, sizeof b, &b);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, left);
        int marked = 0;
        for (int y = 1; y < b.bmHeight; ++y)
            for (int x = 0; x < b.bmWidth; ++x)
                marked += GetPixel(dc, x, y) != GetPixel(dc, b.bmWidth - 1, y);
        EXPECT_EQ(marked, 0) << entry.path();
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(left);
    }
    EXPECT_GT(seen, 0);
}

}  // namespace

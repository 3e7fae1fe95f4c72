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

// The news button is a white page with ruled lines: the lines must show on the
// page in every skin, the dark ones too.
TEST(SkinGen, TheNewsIconsLinesShowOnItsPage)
{
    const std::filesystem::path skins = std::filesystem::path(KT_BUILD_DIR) / "bin" / "skin";
    constexpr int kCell = 16, kNews = 4;
    auto light = [](COLORREF c) { return (GetRValue(c) * 3 + GetGValue(c) * 6 + GetBValue(c)) / 10; };
    int seen = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(skins)) {
        if (entry.path().filename() != "toolbar.bmp")
            continue;
        ++seen;
        HBITMAP bar = LoadBitmapFile(entry.path().string().c_str());
        ASSERT_NE(bar, nullptr) << entry.path();
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, bar);
        const int x = kNews * kCell + 8;
        EXPECT_GE(light(GetPixel(dc, x, 3)) - light(GetPixel(dc, x, 5)), 100) << entry.path();
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bar);
    }
    EXPECT_GT(seen, 0);
}

}  // namespace

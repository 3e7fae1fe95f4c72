// The generated skins as the frame uses them.
#include "platform/Gdi.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

// Calls check with a memory DC holding each skin's bitmap of that name, and
// the bitmap's size; the number of skins seen is returned.
int ForEachSkinBitmap(const char* name, const std::function<void(HDC, const BITMAP&, const std::string&)>& check)
{
    const std::filesystem::path skins = std::filesystem::path(KT_BUILD_DIR) / "bin" / "skin";
    int seen = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(skins)) {
        if (entry.path().filename() != name)
            continue;
        ++seen;
        const std::string path = entry.path().string();
        HBITMAP picture = LoadBitmapFile(path.c_str());
        EXPECT_NE(picture, nullptr) << path;
        if (!picture)
            continue;
        BITMAP b{};
        GetObject(picture, sizeof b, &b);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, picture);
        check(dc, b, path);
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(picture);
    }
    return seen;
}

// The status bar's first index slot writes its name from x = 9 over the left
// end of the bar: that end is the plain bar gradient, with no emblem in it.
TEST(SkinGen, TheStatusBarsLeftEndLeavesRoomForTheFirstIndexName)
{
    const int seen = ForEachSkinBitmap("leftbottom.bmp", [](HDC dc, const BITMAP& b, const std::string& path) {
        int marked = 0;
        for (int y = 1; y < b.bmHeight; ++y)
            for (int x = 0; x < b.bmWidth; ++x)
                marked += GetPixel(dc, x, y) != GetPixel(dc, b.bmWidth - 1, y);
        EXPECT_EQ(marked, 0) << path;
    });
    EXPECT_GT(seen, 0);
}

// The news button is a white page with ruled lines: the lines must show on the
// page in every skin, the dark ones too.
TEST(SkinGen, TheNewsIconsLinesShowOnItsPage)
{
    constexpr int kCell = 16, kNews = 4;
    auto light = [](COLORREF c) { return (GetRValue(c) * 3 + GetGValue(c) * 6 + GetBValue(c)) / 10; };
    const int seen = ForEachSkinBitmap("toolbar.bmp", [&](HDC dc, const BITMAP&, const std::string& path) {
        const int x = kNews * kCell + 8;
        EXPECT_GE(light(GetPixel(dc, x, 3)) - light(GetPixel(dc, x, 5)), 100) << path;
    });
    EXPECT_GT(seen, 0);
}

}  // namespace

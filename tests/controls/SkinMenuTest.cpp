// Skinned pop-up menus: the platform's menu gets the strip, the outline and
// 5 more pixels of width; the items stay the platform's.
#include "controls/SkinMenu.h"

#include "controls/ControlTest.h"
#include "platform/Text.h"
#include "platform/VclStdCtrls.h"
#include "support/Screenshot.h"

namespace {

// Holds one menu with a plain, a checked and a greyed item and a separator for the tests to draw.
// The tests overwrite the globals MenuDark and MenuLight, so SetUp keeps their values and TearDown
// puts them back; without that, the result of one test would depend on which ran before it.
class SkinMenuTest : public GuiTest {
protected:
    void SetUp() override
    {
        oldDark_ = MenuDark;
        oldLight_ = MenuLight;
        menu = CreatePopupMenu();
        AppendMenu(menu, MF_STRING, 1, u8"走势图(&F)"_gbk.c_str());
        AppendMenu(menu, MF_STRING | MF_CHECKED, 2, u8"K线图(&K)"_gbk.c_str());
        AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenu(menu, MF_STRING | MF_GRAYED, 3, u8"画线工具(&L)"_gbk.c_str());
    }
    void TearDown() override
    {
        DestroyMenu(menu);
        // The tests draw a menu plain and then skinned, so an installed skin must not reach the
        // next test's plain picture; a default-constructed one is set here in its place.
        SetPopupMenuSkin(PopupMenuSkin{});
        MenuDark = oldDark_;
        MenuLight = oldLight_;
    }

    // Owns the bitmap it is given: selects it into a memory DC so that pixels can be read, and
    // frees both at the end of the scope. Build it in place and don't copy it, as each copy would
    // free the same handles.
    struct Picture {
        HBITMAP bmp = nullptr;
        HDC dc = nullptr;
        HGDIOBJ old = nullptr;
        int width = 0, height = 0;
        explicit Picture(HBITMAP b) : bmp(b)
        {
            BITMAP info{};
            // On a null bitmap GetObject fills nothing in and info stays zero, so width is 0 and
            // the tests' ASSERT_GT on the width stops there.
            GetObject(bmp, sizeof info, &info);
            width = info.bmWidth;
            height = info.bmHeight;
            dc = CreateCompatibleDC(nullptr);
            old = SelectObject(dc, bmp);
        }
        ~Picture()
        {
            SelectObject(dc, old);
            DeleteDC(dc);
            DeleteObject(bmp);
        }
        COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
    };

    HMENU menu = nullptr;

private:
    COLORREF oldDark_ = 0, oldLight_ = 0;
};

TEST_F(SkinMenuTest, AMenuGetsTheStripTheOutlineAndFivePixelsMore)
{
    const Picture plain(RenderPopupMenu(menu));
    ASSERT_GT(plain.width, 0);
    MenuDark = RGB(13, 96, 136);
    MenuLight = RGB(159, 192, 208);
    EXPECT_EQ(InstallSkinMenuHook(), 1);
    const Picture skinned(RenderPopupMenu(menu));
    ASSERT_GT(skinned.width, 0);

    // Wider by the strip and the skin's border beyond the platform's own.
    EXPECT_GE(skinned.width, plain.width + kSkinMenuStripWidth);
    // The outline all round in the dark colour.
    for (const POINT p : {POINT{0, 0}, POINT{skinned.width - 1, 0}, POINT{0, skinned.height - 1},
                          POINT{skinned.width - 1, skinned.height - 1}, POINT{skinned.width / 2, 0}})
        EXPECT_EQ(skinned.At(p.x, p.y), MenuDark) << p.x << "," << p.y;
    // White between outline and strip.
    EXPECT_EQ(skinned.At(1, skinned.height / 2), RGB(255, 255, 255));
    // The strip from (3, 3) to (8, height - 3): dark at the top, light at the bottom.
    EXPECT_EQ(skinned.At(4, 3), MenuDark);
    // The strip's lower bound is exclusive, so height - 4 is its last row. The gradient need not
    // land exactly on MenuLight there; red differs by 146 between the two colours, so a tolerance
    // of 8 still tells them apart.
    const COLORREF bottom = skinned.At(4, skinned.height - 4);
    EXPECT_NEAR(GetRValue(bottom), GetRValue(MenuLight), 8);
    EXPECT_NEAR(GetBValue(bottom), GetBValue(MenuLight), 8);
    EXPECT_EQ(skinned.At(8, skinned.height / 2) == MenuDark, false);  // the items start after the strip

    EXPECT_FALSE(SaveScreenshot(skinned.bmp, "skinned-popup-menu").empty());
}

TEST_F(SkinMenuTest, EqualColoursMakeASolidStrip)
{
    MenuDark = MenuLight = RGB(40, 120, 60);
    InstallSkinMenuHook();
    const Picture skinned(RenderPopupMenu(menu));
    for (int y : {3, skinned.height / 2, skinned.height - 4})
        EXPECT_EQ(skinned.At(5, y), MenuDark) << y;
}

TEST_F(SkinMenuTest, AnEditBoxsOwnContextMenuWearsTheSkinToo)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 200, 80);
    form.Show();
    auto* edit = new TEdit(&form);
    edit->SetParent(&form);
    edit->SetBounds(10, 10, 120, 21);
    DrawPending(edit->Handle());
    const Picture plain(RenderContextMenu(edit->Handle()));
    ASSERT_GT(plain.width, 0);
    MenuDark = RGB(13, 96, 136);
    MenuLight = RGB(159, 192, 208);
    InstallSkinMenuHook();
    const Picture skinned(RenderContextMenu(edit->Handle()));
    ASSERT_GT(skinned.width, 0);

    EXPECT_GE(skinned.width, plain.width + kSkinMenuStripWidth);
    for (const POINT p : {POINT{0, 0}, POINT{skinned.width - 1, skinned.height - 1}, POINT{0, skinned.height / 2}})
        EXPECT_EQ(skinned.At(p.x, p.y), MenuDark) << p.x << "," << p.y;
    EXPECT_EQ(skinned.At(1, skinned.height / 2), RGB(255, 255, 255));
    EXPECT_EQ(skinned.At(4, 3), MenuDark);
    // x = 7 is the strip's last column. Halfway down, the colour lies between the two ends, so
    // only white is ruled out.
    EXPECT_EQ(skinned.At(7, skinned.height / 2) == RGB(255, 255, 255), false);  // the strip runs down

    EXPECT_FALSE(SaveScreenshot(skinned.bmp, "skinned-edit-context-menu").empty());
}

TEST_F(SkinMenuTest, TheFrameLeavesTheItemAreaAlone)
{
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Made from the screen DC, because a bitmap compatible with a fresh memory DC would be
    // monochrome and lose the green.
    HBITMAP bmp = CreateCompatibleBitmap(screen, 60, 40);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bmp);
    const RECT all{0, 0, 60, 40};
    HBRUSH green = CreateSolidBrush(RGB(0, 200, 0));
    FillRect(dc, &all, green);
    DeleteObject(green);
    // The item rectangle leaves 8 pixels on the left for outline, white and strip, and 3 on the
    // other sides: at the right, white in columns 57 and 58 and the outline at 59.
    DrawSkinMenuFrame(dc, 60, 40, RECT{8, 3, 57, 37});
    EXPECT_EQ(GetPixel(dc, 30, 20), RGB(0, 200, 0));
    EXPECT_EQ(GetPixel(dc, 0, 20), MenuDark);
    EXPECT_EQ(GetPixel(dc, 59, 20), MenuDark);
    EXPECT_EQ(GetPixel(dc, 58, 20), RGB(255, 255, 255));
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
}

}  // namespace

// The skinned menu bar: skin numbers, layout of the items, hot tracking,
// pop-ups built from the menu items, the caption buttons and dragging.
#include "controls/EMenuBar.h"

#include "foundation/ConfigureMgr.h"
#include "foundation/UserFolder.h"
#include "platform/Text.h"
#include "platform/Vcl.h"
#include "support/GuiTest.h"
#include "support/Screenshot.h"
#include "support/TempFolder.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Drives an EMenuBar hosted in a frame window and checks it through its item rectangles, its
// painted pixels and the messages the frame receives. SetUp builds a menu tree whose leaves record
// themselves in fired when clicked. Tests that need a window then call MakeBar, which fills the
// skin image fields with one-colour bitmaps from SolidBitmap, so a pixel read back tells which
// image was painted there. Mouse input goes in as messages in the bar's client coordinates, and
// SetMenuChoiceHook supplies the user's pick in a popup.
HBITMAP SolidBitmap(int w, int h, COLORREF c)
{
    HDC screen = GetDC(nullptr);
    // Made from the screen DC: a new memory DC holds a monochrome bitmap, and one compatible with
    // that would lose the colour.
    HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bmp);
    const RECT r{0, 0, w, h};
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
    // The bitmap must be out of the DC before it is handed over, since a bitmap can be selected
    // into only one DC at a time.
    SelectObject(dc, old);
    DeleteDC(dc);
    return bmp;
}

class EMenuBarTest : public ProgramFolderTest {
protected:
    static void SetUpTestSuite() { PlatformInit(0, nullptr); }

    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        UserFolder = "..\\user\\";
        // Without this, settings cached by an earlier test could answer for this test's folder.
        ConfigureMgr::Instance()->ClearCaches();
        menu = std::make_unique<TMainMenu>(nullptr);
        TMenuItem* root = menu->Items();
        // Order matters here, because tests address entries by position: file, view and special
        // are top-level items 0, 1 and 2, and sub, the line, after and disabled are children 0 to
        // 3 of view.
        file = Add(root, "系统(&S)");
        exitItem = Add(file, "退出(&X)");
        view = Add(root, "查看(&V)");
        sub = Add(view, "显示风格(&S)");
        leafA = Add(sub, "黑底");
        leafB = Add(sub, "白底");
        Add(view, "-");
        after = Add(view, "状态栏(&S)");
        disabled = Add(view, "报价排(&Q)");
        disabled->Enabled = false;
        special = Add(root, "特色功能");
        Add(special, "报价排");
        for (TMenuItem* leaf : {exitItem, leafA, leafB, after, disabled})
            leaf->OnClick = [this](TObject* s) { fired.push_back(static_cast<TMenuItem*>(s)); };
        // Counted apart from fired, so that fired holds leaves only.
        sub->OnClick = [this](TObject*) { subFilled++; };
    }

    void TearDown() override
    {
        // A hook may capture locals of the test body by reference, so it must not stay installed
        // for the next test.
        SetMenuChoiceHook(nullptr);
        // The images belong to whoever loaded them, here the test.
        if (bar)
            for (HBITMAP b : {bar->leftImage, bar->rightImage, bar->minImage, bar->maxImage, bar->restoreImage,
                              bar->closeImage})
                DeleteObject(b);
        // The bar was built on a raw pointer to the menu, so it goes first; the images above had
        // to be deleted while its fields could still be read.
        bar.reset();
        menu.reset();
        ProgramFolderTest::TearDown();
    }

    TMenuItem* Add(TMenuItem* parent, const char* caption)
    {
        // The menu owns the item, so the raw pointers kept in the fixture are valid until menu is
        // reset.
        auto* item = new TMenuItem(menu.get());
        item->SetCaption(Utf8ToGbk(caption));
        parent->Add(item);
        return item;
    }

    // The bar in a panel of a frame window, with solid skin images.
    void MakeBar(int width = 640, int height = 26)
    {
        if (!dir.Exists("bin/skin/0/0/skin.ini"))
            dir.Write("bin/skin/0/0/skin.ini", "[UI]\r\nMenuBarMargin=30\r\n");
        // The frame only records what it is told.
        frameWnd.handler = [](HWND, UINT msg, WPARAM, LPARAM, LRESULT* r) {
            *r = 0;
            return msg == WM_SYSCOMMAND || msg == WM_CLOSE;
        };
        frameWnd.Create(WS_POPUP | WS_VISIBLE, 100, 100, width, 300);
        // The bar sits in this panel, not directly in the frame, so a command found in the frame's
        // log has gone past the bar's immediate parent.
        panelWnd.Create(WS_CHILD | WS_VISIBLE, 0, 0, width, height, frameWnd.hwnd);
        bar = std::make_unique<EMenuBar>(menu.get());
        bar->leftImage = SolidBitmap(40, height, RGB(200, 0, 0));
        // This width decides most x positions in the tests: in a 640-pixel bar the right image
        // starts at 640 - 230 = 410, and the items and the caption must stay left of it.
        bar->rightImage = SolidBitmap(230, height, RGB(0, 0, 200));
        bar->minImage = SolidBitmap(22, 16, RGB(10, 10, 10));
        bar->maxImage = SolidBitmap(22, 16, RGB(20, 20, 20));
        bar->restoreImage = SolidBitmap(22, 16, RGB(30, 30, 30));
        bar->closeImage = SolidBitmap(22, 16, RGB(40, 40, 40));
        bar->hotBackColor = RGB(255, 236, 180);
        bar->hotBorderColor = RGB(180, 120, 20);
        bar->Create(0, WS_CHILD | WS_VISIBLE, 0, 0, width, height, panelWnd.hwnd);
        bar->RecalcItemRects();
        // Comes after the rectangles are laid out, because the new width decides how many of them
        // fit.
        bar->OnSize(bar->m_clientWidth, bar->m_clientHeight);
        ProcessMessages();
    }

    void Send(UINT msg, int x, int y, WPARAM keys = 0)
    {
        SendMessage(bar->m_hWnd, msg, keys, MAKELPARAM(x, y));
        // Lets posted messages reach the frame's log before the test looks at it.
        ProcessMessages();
    }

    std::vector<UINT_PTR> SysCommands() const
    {
        std::vector<UINT_PTR> out;
        for (const auto& e : frameWnd.log)
            if (e.msg == WM_SYSCOMMAND)
                out.push_back(e.wParam);
        return out;
    }

    COLORREF Pixel(int x, int y)
    {
        HDC dc = GetDC(bar->m_hWnd);
        const COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(bar->m_hWnd, dc);
        return c;
    }

    POINT Center(int item) const
    {
        // The index counts laid-out rectangles, not menu entries; the two differ once an entry is
        // hidden or has no caption.
        const RECT& r = bar->ItemRects()[static_cast<size_t>(item)];
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }

    std::unique_ptr<TMainMenu> menu;
    std::unique_ptr<EMenuBar> bar;
    TestWindow frameWnd, panelWnd;
    TMenuItem *file, *exitItem, *view, *sub, *leafA, *leafB, *after, *disabled, *special;
    std::vector<TMenuItem*> fired;
    int subFilled = 0;
};

TEST_F(EMenuBarTest, SkinNumbersComeFromTheSettingsAndFallBackWhenTheFolderHasNoSkin)
{
    const struct {
        const char* defui;
        const char* skinFolder;
        int layout, skin;
    } cases[] = {
        {"", "skin/1/1/skin.ini", 1, 1},  // the defaults 1 and 1
        {"[UI]\r\nLayout=0\r\nSkin=1\r\n", "skin/0/1/skin.ini", 0, 1},
        {"[UI]\r\nLayout=3\r\nSkin=1\r\n", nullptr, 0, 0},  // no skin.ini there
    };
    for (const auto& c : cases) {
        dir.Write("cfg/defui.ini", c.defui);
        if (c.skinFolder)
            dir.Write(std::string("bin/") + c.skinFolder, "[GENERAL]\r\nNAME=x\r\n");
        // Needed after each write, or the next bar could still see the settings of the previous
        // row.
        ConfigureMgr::Instance()->ClearCaches();
        // The constructor alone picks the skin and sets the two globals; no window is needed. In
        // the last row the skin.ini files of the earlier rows still exist, yet the fallback is 0/0
        // and not the defaults 1/1.
        EMenuBar b(menu.get());
        EXPECT_EQ(CurSkinLayout, c.layout) << c.defui;
        EXPECT_EQ(CurSkin, c.skin) << c.defui;
    }
}

TEST_F(EMenuBarTest, ItemsLieSideBySideFromTheMarginAndOnlyThoseLeftOfTheRightImageFit)
{
    MakeBar();
    // MakeBar supplies a skin.ini for 0/0, and the margin of 30 expected below comes from it.
    ASSERT_EQ(CurSkinLayout, 0);
    const std::vector<RECT>& r = bar->ItemRects();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].left, 30);
    EXPECT_EQ(r[1].left, r[0].right);
    EXPECT_EQ(r[0].top, 2);
    EXPECT_EQ(r[0].bottom, 24);
    EXPECT_EQ(bar->FittingItems(), 3);
    // Narrower: the right image (230) covers the last item, which is then
    // neither hit nor drawn; widening brings it back.
    bar->OnSize(r[2].right + 230, 26);
    // The right image now starts exactly at the last item's right edge, and touching counts as not
    // fitting; one more pixel of width, 231, is enough.
    EXPECT_EQ(bar->FittingItems(), 2);
    // The rectangle itself is kept, which is why Center(2) still works; only hit testing ignores
    // it.
    EXPECT_EQ(bar->ItemFromPoint(Center(2).x, Center(2).y), -1);
    bar->OnSize(r[2].right + 231, 26);
    EXPECT_EQ(bar->FittingItems(), 3);
    // A hidden top-level item, or one without a caption, takes no room and
    // is not drawn; the items after it keep their menu index.
    view->Visible = false;
    bar->RecalcItemRects();
    EXPECT_EQ(bar->ItemRects().size(), 2u);
    // Only file and special are laid out, so rectangle 1 belongs to menu entry 2.
    EXPECT_EQ(bar->MenuIndexFromPoint(Center(1).x, Center(1).y), 2);
    view->Visible = true;
    file->SetCaption("");
    bar->RecalcItemRects();
    ASSERT_EQ(bar->ItemRects().size(), 2u);
    EXPECT_EQ(bar->ItemRects()[0].left, 30);
    EXPECT_EQ(bar->MenuIndexFromPoint(Center(0).x, Center(0).y), 1);
    EXPECT_EQ(bar->MenuIndexFromPoint(Center(1).x, Center(1).y), 2);
    SendMessage(bar->m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(Center(0).x, Center(0).y));
    // HotItem is a rectangle position as well: 0 here means view, which is menu entry 1.
    EXPECT_EQ(bar->HotItem(), 0);
    const RECT first = bar->ItemRects()[0];
    EXPECT_EQ(Pixel(first.left + 3, first.top + 3), bar->hotBackColor);
}

TEST_F(EMenuBarTest, TheHotItemIsDrawnOnTheSkinsHotBackgroundUntilTheMouseLeaves)
{
    MakeBar();
    const POINT c = Center(1);
    const RECT r = bar->ItemRects()[1];
    // Not pumped: the platform tells of the real mouse leaving at once.
    SendMessage(bar->m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(c.x, c.y));
    EXPECT_EQ(bar->HotItem(), 1);
    EXPECT_EQ(Pixel(r.left + 3, r.top + 3), bar->hotBackColor);
    EXPECT_EQ(Pixel(r.left, (r.top + r.bottom) / 2), bar->hotBorderColor);
    SaveScreenshot(bar->m_hWnd, "menu-bar-hot-item");
    Send(WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(bar->HotItem(), -1);
    EXPECT_NE(Pixel(r.left + 3, r.top + 3), bar->hotBackColor);
    // The gap between the images is a blend from red to blue.
    const COLORREF mid = Pixel(400, 1);
    // Column 400 lies between the left image's end at 40 and the right image's start at 410, and
    // row 1 is above the items, which begin at row 2.
    EXPECT_GT(GetRValue(mid), 0);
    EXPECT_GT(GetBValue(mid), 0);
    // Column 41 is already past the 40-pixel left image, so the blend has to start with that
    // image's exact colour.
    EXPECT_EQ(Pixel(41, 1), RGB(200, 0, 0));
}

TEST_F(EMenuBarTest, AClickOpensTheItemsPopupAndFiresTheChosenLeaf)
{
    MakeBar();
    std::vector<std::string> captions;
    UINT leafBId = 0;
    // The hook receives the root of the popup and returns the entry to be treated as chosen, or
    // null for none. Only the first level is listed, so the two leaves under sub are not in
    // captions.
    SetMenuChoiceHook([&](TMenuItem* root) -> TMenuItem* {
        for (int i = 0; i < root->Count(); ++i)
            captions.push_back(root->Items(i)->Caption());
        TMenuItem* b = root->Items(0)->Items(1);
        leafBId = static_cast<UINT>(b->Tag());
        return b;
    });
    const POINT c = Center(1);
    // The press alone opens the popup and fires the choice; no button release is sent.
    Send(WM_LBUTTONDOWN, c.x, c.y);
    // The sub-menu's own handler ran first (it may fill the sub-menu).
    EXPECT_GE(subFilled, 1);
    const std::vector<std::string> expected{u8"显示风格(&S)"_gbk, "-", u8"状态栏(&S)"_gbk, u8"报价排(&Q)"_gbk};
    EXPECT_EQ(captions, expected);
    // Children are numbered before their sub-menu: 黑底 1, 白底 2, the sub-menu 3.
    EXPECT_EQ(leafBId, 2u);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0], leafB);
    EXPECT_EQ(bar->HotItem(), -1);

    // Nothing chosen: nothing fires.
    fired.clear();
    SetMenuChoiceHook([](TMenuItem*) -> TMenuItem* { return nullptr; });
    Send(WM_LBUTTONDOWN, c.x, c.y);
    EXPECT_TRUE(fired.empty());
}

TEST_F(EMenuBarTest, BuildingAndClickingByIdWalkTheSameOrder)
{
    HMENU popup = CreatePopupMenu();
    // Six entries take ids 1 to 6, the separator included as 4, and the result is the next free
    // id.
    EXPECT_EQ(BuildPopupFromMenu(popup, view, 1), 7);  // 黑底, 白底, 显示风格, -, 状态栏, 报价排
    TMenuItem* built = MenuItemOf(popup);
    ASSERT_NE(built, nullptr);
    EXPECT_TRUE(built->Items(1)->IsLine());
    EXPECT_FALSE(built->Items(3)->Enabled);
    DestroyMenu(popup);
    const struct {
        int id;
        TMenuItem* leaf;
    } cases[] = {{1, leafA}, {2, leafB}, {5, after}, {6, disabled}};
    for (const auto& c : cases) {
        fired.clear();
        // Zero means the id was found and its item clicked. Id 6 shows that this path fires a
        // disabled item too.
        EXPECT_EQ(ClickMenuItemById(view, c.id, 1), 0) << c.id;
        ASSERT_EQ(fired.size(), 1u) << c.id;
        EXPECT_EQ(fired[0], c.leaf) << c.id;
    }
    fired.clear();
    // An id that is not found gives the next free id, 7, just as building does, so a nonzero
    // result means that nothing was clicked.
    EXPECT_EQ(ClickMenuItemById(view, 9, 1), 7);
    EXPECT_TRUE(fired.empty());
}

TEST_F(EMenuBarTest, CaptionButtonsAndTheServiceZonesPostToTheFrame)
{
    MakeBar(640);
    const int w = 640, r = w - 230;
    // The buttons are 22 wide and end 2 pixels from the right edge: close covers x 616 to 637,
    // maximize 594 to 615 and minimize 572 to 593. The presses at 637, 611 and 589 each fall in
    // one of them. A msg of 0 marks a press that must post nothing.
    const struct {
        int x, y;
        UINT msg;
        WPARAM wParam;
    } presses[] = {
        {w - 3, 5, WM_SYSCOMMAND, SC_CLOSE},
        {w - 2 - 22 - 5, 5, WM_SYSCOMMAND, SC_MAXIMIZE},
        {w - 2 - 44 - 5, 5, WM_SYSCOMMAND, SC_MINIMIZE},
        {r + 100, 20, WM_USER_FRAME_SERVICE, 0},
        {r + 10, 20, WM_USER_FRAME_SERVICE, 1},
        {w - 3, 20, 0, 0},  // below the button's zone
        {r + 80, 5, 0, 0},  // between the two zones
    };
    for (const auto& p : presses) {
        frameWnd.log.clear();
        Send(WM_LBUTTONDOWN, p.x, p.y);
        // A press outside the buttons can begin a drag, so the release keeps it from running into
        // the next row.
        Send(WM_LBUTTONUP, p.x, p.y);
        // Counting both kinds together also catches a second message or one of the wrong kind.
        const int posted = frameWnd.Count(WM_SYSCOMMAND) + frameWnd.Count(WM_USER_FRAME_SERVICE);
        if (p.msg == 0) {
            EXPECT_EQ(posted, 0) << p.x << "," << p.y;
            continue;
        }
        ASSERT_EQ(posted, 1) << p.x << "," << p.y;
        for (const auto& e : frameWnd.log) {
            if (e.msg == p.msg) {
                EXPECT_EQ(e.wParam, p.wParam) << p.x;
            }
        }
    }
}

TEST_F(EMenuBarTest, AMaximizedFrameShowsTheRestoreImageInTheMaximizeButtonsPlaceAndSize)
{
    MakeBar(640);
    // A restore image larger than the maximize image (22 x 16, from x 594, rows 5 to 20).
    DeleteObject(bar->restoreImage);
    bar->restoreImage = SolidBitmap(30, 24, RGB(30, 30, 30));
    ShowWindow(frameWnd.hwnd, SW_MAXIMIZE);
    // The restore image is expected only in a maximized frame, so the pixel checks would mean
    // nothing without this.
    ASSERT_TRUE(IsZoomed(frameWnd.hwnd));
    bar->Redraw();
    ProcessMessages();
    // This pixel and the next lie on the first and last rows of the maximize image's area; 615 is
    // also its last column, 594 + 21. At its own height of 24, the new image would spill beyond
    // these rows.
    EXPECT_EQ(Pixel(600, 5), RGB(30, 30, 30));
    EXPECT_EQ(Pixel(615, 20), RGB(30, 30, 30));
    EXPECT_NE(Pixel(600, 2), RGB(30, 30, 30));   // above the maximize image's rows
    EXPECT_NE(Pixel(600, 22), RGB(30, 30, 30));  // below them
}

TEST_F(EMenuBarTest, ADoubleClickNearTheLeftEdgeClosesAndElsewhereMaximizes)
{
    MakeBar();
    // The closing zone is x 1 to 19, so both ends are tested from inside and outside. Items start
    // at 30 and cannot interfere.
    const struct {
        int x;
        UINT_PTR command;
    } cases[] = {{0, SC_MAXIMIZE}, {1, SC_CLOSE}, {19, SC_CLOSE}, {20, SC_MAXIMIZE}};
    for (const auto& c : cases) {
        frameWnd.log.clear();
        Send(WM_LBUTTONDBLCLK, c.x, 5);
        ASSERT_EQ(SysCommands().size(), 1u) << c.x;
        EXPECT_EQ(SysCommands()[0], c.command) << c.x;
    }
    // On an item nothing happens.
    frameWnd.log.clear();
    Send(WM_LBUTTONDBLCLK, Center(0).x, Center(0).y);
    EXPECT_TRUE(SysCommands().empty());
}

TEST_F(EMenuBarTest, DraggingOutsideTheItemsMovesTheFrameByTheMouseOffset)
{
    MakeBar();
    RECT before;
    GetWindowRect(frameWnd.hwnd, &before);
    // This point must lie right of the items and left of the right image at 410, or the press
    // would not start a drag.
    Send(WM_LBUTTONDOWN, 300, 10);
    Send(WM_MOUSEMOVE, 330, 5, MK_LBUTTON);
    RECT after;
    GetWindowRect(frameWnd.hwnd, &after);
    // The frame moves by the distance from the press point: 330 - 300 = 30 across and 5 - 10 = -5
    // down.
    EXPECT_EQ(after.left - before.left, 30);
    EXPECT_EQ(after.top - before.top, -5);
    Send(WM_LBUTTONUP, 330, 5);
    // A capture kept after the release would go on sending the mouse to the bar.
    EXPECT_NE(GetCapture(), bar->m_hWnd);
}

TEST_F(EMenuBarTest, TheCaptionIsCentredInTheFreeRoomOrLeftOutWhenItDoesNotFit)
{
    MakeBar(640);
    bar->captionColor = RGB(0, 255, 0);
    std::strcpy(bar->captionFontName, "Arial");
    bar->captionFontSize = 16;
    bar->SetCaption("KESTA");
    ProcessMessages();
    // Counts columns with at least one greenish pixel. The limits leave room for smoothed glyph
    // edges, while the red-to-blue blend has no green of its own.
    auto greenColumns = [this](int from, int to) {
        int n = 0;
        for (int x = from; x < to; ++x)
            for (int y = 0; y < 26; ++y)
                if (GetGValue(Pixel(x, y)) > 150 && GetRValue(Pixel(x, y)) < 100) {
                    ++n;
                    break;
                }
        return n;
    };
    const int itemsEnd = bar->ItemRects().back().right, r = 640 - 230;
    EXPECT_GT(greenColumns(itemsEnd, r), 0);
    // Too narrow for the caption: not drawn at all.
    MoveWindow(bar->m_hWnd, 0, 0, itemsEnd + 230 + 30, 26, TRUE);
    // The bar is now 230 + 30 pixels wider than the items' end, which leaves 30 pixels free for
    // the caption.
    bar->Redraw();
    ProcessMessages();
    EXPECT_EQ(greenColumns(itemsEnd, itemsEnd + 30), 0);
}

TEST_F(EMenuBarTest, ALongCaptionIsCutAtSixtyThreeBytesWithoutSplittingACharacter)
{
    MakeBar(640);
    // 32 double-byte characters: the 63-byte cut falls inside the last one.
    std::string caption;
    for (int i = 0; i < 32; ++i)
        caption += Utf8ToGbk("期");
    bar->SetCaption(caption.c_str());
    // The 64 bytes are cut to 62, which is 31 whole characters; byte 63 would be the lone first
    // half of the last one.
    EXPECT_EQ(std::string(bar->Caption()), caption.substr(0, 62));
    // A shorter caption must replace the long one completely, with nothing of the old text left
    // behind it.
    bar->SetCaption("KESTA");
    EXPECT_STREQ(bar->Caption(), "KESTA");
}

}  // namespace

// The frame's construction: the tool bar and page bar of each skin layout,
// the skin's sizes, a skin without images, and the status-bar background.
#include "controls/EMenuBar.h"
#include "foundation/ConfigureMgr.h"
#include "foundation/UserFolder.h"
#include "platform/App.h"
#include "platform/Gdi.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "shell/FrameBars.h"
#include "shell/MFrame.h"
#include "support/Screenshot.h"
#include "support/TempFolder.h"

#include <filesystem>

namespace {

class FrameSkinTest : public ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        PlatformInit(0, nullptr);
        UserFolder = "..\\user\\";
        SetMessageBoxHook([](const MessageBoxCall&) { return IDOK; });
    }
    void TearDown() override
    {
        frame.reset();
        SetMessageBoxHook(nullptr);
        ProgramFolderTest::TearDown();
    }

    // The generated skins, and the layout and skin the settings name.
    void UseSkin(int layout, int skin, const std::vector<std::pair<const char*, const char*>>& ui = {})
    {
        std::filesystem::copy(std::filesystem::path(KT_BUILD_DIR) / "bin" / "skin", dir.Path("bin/skin"),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        dir.Write("cfg/defui.ini",
                  "[UI]\r\nLayout=" + std::to_string(layout) + "\r\nSkin=" + std::to_string(skin) + "\r\n");
        const std::string ini = dir.Path("bin/skin/" + std::to_string(layout) + "/" + std::to_string(skin) + "/skin.ini");
        for (const auto& [key, value] : ui)
            WritePrivateProfileString("UI", key, value, ini.c_str());
        ConfigureMgr::Instance()->ClearCaches();
        frame = std::make_unique<TMFrame>(nullptr);
    }

    std::unique_ptr<TMFrame> frame;
};

TEST_F(FrameSkinTest, LayoutZeroPutsTheToolBarInAColumnAndThePageBarOnTop)
{
    UseSkin(0, 0);
    ASSERT_EQ(CurSkinLayout, 0);
    EXPECT_EQ(frame->ToolBar1->Align(), alLeft);
    EXPECT_TRUE(frame->ToolButton2->Visible());
    EXPECT_TRUE(frame->ToolButton3->Visible());
    EXPECT_EQ(frame->ToolButton2->Left(), frame->ToolButton1->Left());
    EXPECT_GT(frame->ToolButton2->Top(), frame->ToolButton1->Top());
    EXPECT_EQ(frame->PagePanel->Align(), alTop);
    EXPECT_EQ(frame->PagePanel->Height(), 26);
    EXPECT_EQ(frame->PageBar->ButtonWidth(), 80);
    EXPECT_EQ(frame->PageBar->ButtonHeight(), 26);
    EXPECT_EQ(frame->PageLeftPanel->Width(), frame->ToolBar1->Width());
    EXPECT_EQ(frame->ToolBar1->Width(), 32);  // the skin's ToolBarWidth
    EXPECT_EQ(frame->Panel9->Height(), 26);  // lefttop.bmp

    frame->OnCreate = nullptr;  // no login: the bars as they show
    frame->Show();
    frame->MenuBar().Create(0, WS_CHILD | WS_VISIBLE, 0, 0, frame->Panel9->Width(), frame->Panel9->Height(),
                            frame->Panel9->Handle());
    frame->MenuBar().RecalcItemRects();
    frame->MenuBar().SetCaption(u8"衡远"_gbk.c_str());
    for (int i = 0; i < 200; ++i)
        ProcessMessages();
    EXPECT_FALSE(SaveScreenshot(frame->Handle(), "main-frame-layout0").empty());
}

TEST_F(FrameSkinTest, LayoutOneAndOtherLayouts)
{
    UseSkin(1, 0);
    EXPECT_EQ(frame->ToolBar1->Align(), alTop);
    EXPECT_FALSE(frame->ToolButton2->Visible());
    EXPECT_EQ(frame->ToolButton4->Top(), frame->ToolButton1->Top());
    EXPECT_EQ(frame->PagePanel->Align(), alLeft);
    EXPECT_EQ(frame->PagePanel->Width(), 26);
    EXPECT_EQ(frame->PageBar->ButtonWidth(), 26);
    EXPECT_EQ(frame->PageBar->ButtonHeight(), 82);

    // Layout 2 has no skin of its own here: the numbers fall back to 0/0.
    frame.reset();
    UseSkin(2, 0);
    EXPECT_EQ(CurSkinLayout, 0);
    // A layout 2 skin that exists keeps the form's own arrangement.
    frame.reset();
    std::filesystem::create_directories(dir.Path("bin/skin/2/0"));
    dir.Write("bin/skin/2/0/skin.ini", "[GENERAL]\r\nNAME=x\r\n");
    UseSkin(2, 0);
    EXPECT_EQ(CurSkinLayout, 2);
    EXPECT_EQ(frame->ToolBar1->Align(), alTop);
    EXPECT_EQ(frame->PagePanel->Align(), alBottom);
    // No images in that folder: a 0-pixel top panel and nothing fails.
    EXPECT_EQ(frame->Panel9->Height(), 0);
    EXPECT_EQ(frame->toolBarImage, nullptr);
}

// The bar blends from its top colour at the first row to its bottom colour at
// the last; a button lights while hot, held or down, its image moves one
// pixel while held (a down check button is checked, not held), and the
// separator never lights.
TEST_F(FrameSkinTest, TheToolBarBlendsToItsBottomRowAndLightsButtonsByState)
{
    UseSkin(1, 0);
    frame->OnCreate = nullptr;
    frame->Show();
    for (int i = 0; i < 100; ++i)
        ProcessMessages();
    TFrameToolBar* bar = frame->ToolBar1;
    const HWND window = bar->Handle();
    auto pixel = [&](int x, int y) {
        HDC dc = GetDC(window);
        const COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(window, dc);
        return c;
    };
    auto settle = [] {
        for (int i = 0; i < 20; ++i)
            ProcessMessages();
    };
    const int h = bar->Height(), x = bar->Width() - 1, mid = h / 2;
    ASSERT_GT(h, 2);
    const COLORREF top = frame->toolBarTop, bottom = frame->toolBarBottom;
    ASSERT_NE(top, bottom);
    auto row = [&](int y) {
        auto channel = [&](int t, int b) { return t - (t - b) * y / (h - 1); };
        return RGB(channel(GetRValue(top), GetRValue(bottom)), channel(GetGValue(top), GetGValue(bottom)),
                   channel(GetBValue(top), GetBValue(bottom)));
    };
    EXPECT_EQ(pixel(x, 0), top);
    EXPECT_EQ(pixel(x, h - 1), bottom);
    EXPECT_EQ(pixel(x, mid), row(mid));

    // The pixels of a button's middle, where its image is.
    auto face = [&](TToolButton* b) {
        std::vector<COLORREF> out;
        for (int y = b->Top() + 4; y < b->Top() + b->Height() - 4; ++y)
            for (int xx = b->Left() + 4; xx < b->Left() + b->Width() - 4; ++xx)
                out.push_back(pixel(xx, y));
        return out;
    };
    auto shifted = [&](TToolButton* b, const std::vector<COLORREF>& before) {
        const std::vector<COLORREF> after = face(b);
        const int w = b->Width() - 8;
        for (size_t i = 0; i < after.size(); ++i) {
            const int row = int(i) / w, col = int(i) % w;
            if (row > 0 && col > 0 && after[i] != before[(row - 1) * w + col - 1])
                return false;
        }
        return after != before;
    };
    TFrameToolButton* news = frame->ToolButton5;
    const LPARAM centre = MAKELPARAM(news->Left() + news->Width() / 2, news->Top() + news->Height() / 2);
    EXPECT_NE(pixel(news->Left() + 2, mid), frame->hotBackground);
    // Off screen no cursor stays over the bar, so a move is followed by a
    // leave at once: the entry is told to the button itself.
    news->OnMouseEnter(news);
    settle();
    EXPECT_EQ(pixel(news->Left() + 2, mid), frame->hotBackground) << "hot";
    const std::vector<COLORREF> hot = face(news);
    SendMessage(window, WM_LBUTTONDOWN, MK_LBUTTON, centre);
    settle();
    EXPECT_EQ(pixel(news->Left() + 2, mid), frame->hotBackground) << "held";
    EXPECT_TRUE(shifted(news, hot)) << "a held button's image moves one pixel right and down";
    SendMessage(window, WM_LBUTTONUP, 0, MAKELPARAM(x, mid));  // released outside: no click
    news->OnMouseLeave(news);
    settle();
    EXPECT_NE(pixel(news->Left() + 2, mid), frame->hotBackground) << "left";

    TFrameToolButton* lines = frame->LineBtn;
    lines->OnMouseEnter(lines);
    settle();
    const std::vector<COLORREF> linesHot = face(lines);
    lines->OnMouseLeave(lines);
    lines->SetDown(true);
    settle();
    EXPECT_EQ(pixel(lines->Left() + 2, mid), frame->hotBackground) << "checked";
    EXPECT_EQ(face(lines), linesHot) << "a checked button's image stays in place";
    lines->SetDown(false);

    TFrameToolButton* separator = frame->ToolButton16;
    ASSERT_TRUE(separator->Visible());
    separator->OnMouseEnter(separator);
    settle();
    EXPECT_NE(pixel(separator->Left() + 1, mid), frame->hotBackground) << "separator";
    EXPECT_FALSE(SaveScreenshot(frame->Handle(), "main-frame-tool-bar").empty());
}

TEST_F(FrameSkinTest, NonZeroSkinSizesWinOverTheLayoutsOwn)
{
    UseSkin(0, 1, {{"PageBarHeight", "30"}, {"StatusBarHeight", "25"}});
    EXPECT_EQ(frame->PagePanel->Height(), 30);
    EXPECT_EQ(frame->PageBar->ButtonHeight(), 30);
    EXPECT_EQ(frame->StatusBar->Height(), 25);
}

TEST_F(FrameSkinTest, TheStatusBarBackgroundBlendsBetweenItsEndsAndPanelTwoFollowsTheWidth)
{
    UseSkin(1, 1);
    frame->OnCreate = nullptr;  // no login: only the bars matter here
    frame->Show();
    const struct {
        int width, panel2;
    } cases[] = {{803, 803 - 150 - 90}, {804, 686}, {1200, 686}};
    for (const auto& c : cases) {
        frame->SetWidth(c.width);
        ProcessMessages();
        ASSERT_EQ(frame->StatusBar->Width(), c.width);
        EXPECT_EQ(frame->Panel2->Width(), c.panel2) << c.width;
    }
    HBITMAP back = frame->StatusBackground();
    ASSERT_NE(back, nullptr);
    HBITMAP left = LoadBitmapFile(SkinFile("leftbottom.bmp").c_str());
    HBITMAP right = LoadBitmapFile(SkinFile("rightbottom.bmp").c_str());
    BITMAP l{}, r{};
    GetObject(left, sizeof l, &l);
    GetObject(right, sizeof r, &r);
    HDC dc = CreateCompatibleDC(nullptr), ldc = CreateCompatibleDC(nullptr), rdc = CreateCompatibleDC(nullptr);
    HGDIOBJ o1 = SelectObject(dc, back), o2 = SelectObject(ldc, left), o3 = SelectObject(rdc, right);
    const int w = 1200, a = l.bmWidth - 1, b = w - r.bmWidth;
    for (int y : {1, 10, 20}) {
        // The first gap column takes the left colour, the last the right one.
        EXPECT_EQ(GetPixel(dc, a + 1, y), GetPixel(ldc, a, y)) << y;
        EXPECT_EQ(GetPixel(dc, b - 1, y), GetPixel(rdc, 0, y)) << y;
        EXPECT_EQ(GetPixel(dc, b, y), GetPixel(rdc, 0, y)) << y;
    }
    SelectObject(dc, o1);
    SelectObject(ldc, o2);
    SelectObject(rdc, o3);
    DeleteDC(dc);
    DeleteDC(ldc);
    DeleteDC(rdc);
    DeleteObject(left);
    DeleteObject(right);
    // A resize that keeps the bar's width keeps the background.
    frame->SetHeight(frame->Height() - 40);
    ProcessMessages();
    EXPECT_EQ(frame->StatusBackground(), back);
}

}  // namespace

TEST(ToolImageOrigin, CentredWithTheOddPixelBelowAndShiftedWhilePressed)
{
    const struct {
        RECT r;
        int w, h;
        bool down;
        POINT at;
    } cases[] = {
        {{0, 0, 28, 22}, 16, 16, false, {6, 3}},
        {{0, 0, 28, 23}, 16, 16, false, {6, 4}},   // the odd pixel goes below the image
        {{10, 5, 38, 28}, 16, 16, true, {17, 10}},  // pressed: one right, one down
        {{0, 0, 27, 22}, 16, 16, false, {5, 3}},
    };
    for (const auto& c : cases) {
        const POINT at = ToolImageOrigin(c.r, c.w, c.h, c.down);
        EXPECT_EQ(at.x, c.at.x) << c.r.bottom;
        EXPECT_EQ(at.y, c.at.y) << c.r.bottom;
    }
}

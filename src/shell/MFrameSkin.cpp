// The tool bar and page bar arrangement of the skin layout, and the loading
// of the skin folder's images and colours.
#include "shell/FrameBars.h"
#include "shell/MFrame.h"
#include "pages/MultiViewMain.h"

#include "controls/SkinMenu.h"
#include "controls/SkinPaint.h"
#include "platform/Ini.h"
#include "platform/Text.h"
#include "views/ViewServices.h"

#include <algorithm>

namespace {

constexpr int kPageRowHeight = 26;
constexpr int kPageButtonWidth = 80;
constexpr int kPageColumnWidth = 26;
constexpr int kPageColumnButtonHeight = 82;
constexpr int kStatusPanel2Width = 686;
constexpr int kStatusWideFrom = 804;

// The view kinds that show the period and view buttons.
bool ShowsPeriodButtons(int kind) { return kind == 0x1002 || kind == 0x1001 || kind == 0x2001 || kind == 0x2006; }

void Reload(HBITMAP& held, const std::string& file)
{
    if (held)
        DeleteObject(held);
    held = LoadBitmapFile(file.c_str());
}

}  // namespace

void TMFrame::ArrangeToolBar()
{
    TFrameToolButton* const tools[] = {ToolButton1, ToolButton2,  ToolButton3,  ToolButton4, ToolButton5,
                                       ToolButton14, ToolButton9, ToolButton6,  ToolButton7, ToolButton15,
                                       ToolButton23, LineBtn,     ToolButton19, ToolButton18, ToolButton17};
    if (CurSkinLayout == 0) {
        for (TFrameToolButton* b : tools)
            b->Wrap = true;
        ToolButton2->SetVisible(true);
        ToolButton3->SetVisible(true);
        ToolBar1->SetAlign(alLeft);
        PagePanel->SetAlign(alNone);
        PagePanel->SetHeight(kPageRowHeight);
        PagePanel->SetAlign(alTop);
        PageBar->SetAlign(alNone);
        for (TFrameToolButton* b : PageButtons)
            b->Wrap = false;
        PageBar->SetButtonSize(kPageButtonWidth, kPageRowHeight);
        PageLeftPanel->SetWidth(ToolBar1->Width());
        PageLeftPanel->SetAlign(alLeft);
        PageBar->SetAlign(alClient);
    } else if (CurSkinLayout == 1) {
        for (TFrameToolButton* b : tools)
            b->Wrap = false;
        ToolButton2->SetVisible(false);
        ToolButton3->SetVisible(false);
        ToolBar1->SetAlign(alTop);
        PageLeftPanel->SetAlign(alNone);
        PagePanel->SetAlign(alNone);
        PagePanel->SetWidth(kPageColumnWidth);
        PagePanel->SetAlign(alLeft);
        PageLeftPanel->SetLeft(kPageColumnWidth);
        PageBar->SetAlign(alNone);
        for (TFrameToolButton* b : PageButtons)
            b->Wrap = true;
        PageBar->SetButtonSize(kPageColumnWidth, kPageColumnButtonHeight);
        PageBar->SetAlign(alClient);
    }
    ArrangeToolButtons();
    PageBar->ArrangeButtons();
    menuBar_.RecalcItemRects();
    ShowToolGroup(page_ && page_->ActivePane && ShowsPeriodButtons(page_->ActivePane->Attr.ViewKind), 2);
}

void TMFrame::LoadSkin()
{
    const std::string ini = SkinFile("skin.ini");
    const char* file = ini.c_str();
    auto color = [file](const char* key, int def) {
        return static_cast<COLORREF>(GetPrivateProfileInt("Color", key, def, file));
    };
    auto ui = [file](const char* key, int def) { return GetPrivateProfileInt("UI", key, def, file); };

    Reload(menuBar_.leftImage, SkinFile("lefttop.bmp"));
    Reload(menuBar_.rightImage, SkinFile("righttop.bmp"));
    Reload(menuBar_.minImage, SkinFile("minnormal.bmp"));
    Reload(menuBar_.maxImage, SkinFile("maxnormal.bmp"));
    Reload(menuBar_.restoreImage, SkinFile("restorenormal.bmp"));
    Reload(menuBar_.closeImage, SkinFile("closenormal.bmp"));
    Reload(toolBarImage, SkinFile("toolbar.bmp"));

    menuBar_.textColor = color("MenuText", 0);
    menuBar_.specialColor = color("HighLightText", 0);
    menuBar_.hotBorderColor = color("CtrlBorder", 0);
    menuBar_.hotBackColor = color("HotBackground", 13041111);
    menuBar_.captionColor = color("CaptionText", 255);
    GetPrivateProfileString("Font", "Name", u8"宋体"_gbk.c_str(), menuBar_.fontName, sizeof menuBar_.fontName, file);
    menuBar_.fontSize = GetPrivateProfileInt("Font", "Size", 12, file);
    GetPrivateProfileString("CaptionFont", "Name", u8"隶书"_gbk.c_str(), menuBar_.captionFontName,
                            sizeof menuBar_.captionFontName, file);
    menuBar_.captionFontSize = GetPrivateProfileInt("CaptionFont", "Size", 14, file);
    menuBar_.captionFontStyle = GetPrivateProfileInt("CaptionFont", "Style", 0, file);

    Panel9->SetHeight(SkinBitmapSize(menuBar_.leftImage).cy);

    TabSetColors = {color("TabSet", 0),          color("TabSetLight", 0xFFFFFF), color("TabSetCaption", 0xFFFFFF),
                    color("TabSetCol", 0xFFFFFF), color("TabSetHot", 0xFFFFFF),  color("TabSetHotLight", 0),
                    color("TabSetHotCaption", 0)};
    MenuDark = color("MenuDark", 8937485);
    MenuLight = color("MenuLight", 13680799);
    if (page_) {
        page_->ActiveSubWndBorder = color("ActiveSubWndBorder", 0);
        page_->SubWndBorder = color("SubWndBorder", 0);
        page_->SubWndBorderInner = color("SubWndBorderInner", 0);
    }

    toolBarTop = color("ToolBarTop", 0xFFFFFF);
    toolBarBottom = color("ToolBarBottom", 0xFFFFFF);
    toolBarMask = color("ToolBarMask", 0xFFFFFF);
    pageBarTop = color("PageBarTop", 0xFFFFFF);
    pageBarBottom = color("PageBarBottom", 0xFFFFFF);
    pageBarSelectedTop = color("PageBarSelectedTop", 0xFFFFFF);
    pageBarSelectedBottom = color("PageBarSelectedBottom", 0xFFFFFF);
    pageBarNormalTop = color("PageBarNormalTop", 0xFFFFFF);
    pageBarText = color("PageBarText", 0);
    pageBarHotText = color("PageBarHotText", 0);
    statusCol = color("StatusCol", 0);
    statusText = color("StatusText", 0);
    statusTextRed = color("StatusTextRed", 0);
    statusTextGreen = color("StatusTextGreen", 0);
    statusTextYellow = color("StatusTextYellow", 0);
    splitterColor = color("Splitter", 0xFFFFFF);
    hotBackground = color("HotBackground", 13041111);
    ctrlBorder = color("CtrlBorder", 0);
    windowBorderOuter = color("WindowBorderOuter", 0);
    windowBorderMiddle = color("WindowBorderMiddle", 0xFFFFFF);
    windowBorderInner = color("WindowBorderInner", 0xFFFFFF);

    if (Visible() && HandleAllocated())
        SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOZORDER);
    Splitter1->SetColor(static_cast<TColor>(splitterColor));
    Splitter2->SetColor(static_cast<TColor>(splitterColor));

    if (const int w = ui("ToolBarWidth", 0)) {
        ToolBar1->SetWidth(w);
        PageLeftPanel->SetWidth(w);
    }
    if (const int h = ui("ToolBarHeight", 0))
        ToolBar1->SetHeight(h);
    ToolBar1->SetButtonSize(ui("ToolBarButtonWidth", 28), ui("ToolBarButtonHeight", 22));
    toolBarImageWidth = ui("ToolBarImageWidth", 16);
    toolBarImageHeight = ui("ToolBarImageHeight", 16);
    if (const int w = ui("PageBarWidth", 0)) {
        PagePanel->SetWidth(w);
        PageBar->SetButtonSize(w, PageBar->ButtonHeight());
    }
    if (const int h = ui("PageBarHeight", 0)) {
        PagePanel->SetHeight(h);
        PageBar->SetButtonSize(PageBar->ButtonWidth(), h);
    }
    ArrangeToolButtons();
    PageBar->ArrangeButtons();

    if (statusBack_) {
        DeleteObject(statusBack_);
        statusBack_ = nullptr;
    }
    const int statusHeight = ui("StatusBarHeight", 0);
    if (statusHeight != 0 && statusHeight != StatusBar->Height())
        StatusBar->SetHeight(statusHeight);
    else
        StatusBarResize(StatusBar);

    // The page row's filler and buttons paint in skin colours too, and keep
    // their size when only the skin changes.
    for (TControl* c :
         std::initializer_list<TControl*>{Panel2, Panel1, Panel5, Panel6, ToolBar1, PageLeftPanel, PageBar})
        c->Invalidate();
    if (page_)
        page_->Invalidate();
    menuBar_.ResetBackground();
}

void TMFrame::StatusBarResize(TObject*)
{
    const int w = StatusBar->Width(), h = StatusBar->Height();
    if (statusBack_ && SkinBitmapSize(statusBack_).cx != w) {
        DeleteObject(statusBack_);
        statusBack_ = nullptr;
    }
    if (!statusBack_ && w > 0 && h > 0) {
        HBITMAP left = LoadBitmapFile(SkinFile("leftbottom.bmp").c_str());
        HBITMAP right = LoadBitmapFile(SkinFile("rightbottom.bmp").c_str());
        const SIZE l = SkinBitmapSize(left), r = SkinBitmapSize(right);
        HDC screen = GetDC(nullptr);
        statusBack_ = CreateCompatibleBitmap(screen, w, h);
        HDC mem = CreateCompatibleDC(screen);
        ReleaseDC(nullptr, screen);
        HGDIOBJ old = SelectObject(mem, statusBack_);
        const RECT all{0, 0, w, h};
        HBRUSH fill = CreateSolidBrush(toolBarBottom);
        FillRect(mem, &all, fill);
        DeleteObject(fill);
        SkinPutBitmap(mem, left, 0, 0);
        SkinPutBitmap(mem, right, w - r.cx, 0);
        // The gap between the ends: a blend from the left image's last column
        // to the right image's first; a gap of one column takes the left colour.
        if (left && right)
            SkinBlendGap(mem, l.cx - 1, w - r.cx, l.cy);
        SelectObject(mem, old);
        DeleteDC(mem);
        if (left)
            DeleteObject(left);
        if (right)
            DeleteObject(right);
        // The panels paint from the background: what they showed is stale.
        for (TControl* c : std::initializer_list<TControl*>{Panel2, Panel3, Panel1, Panel5, Panel6})
            c->Invalidate();
    }
    Panel2->SetWidth(w < kStatusWideFrom ? std::max(0, w - Panel6->Width() - Panel5->Width()) : kStatusPanel2Width);
}

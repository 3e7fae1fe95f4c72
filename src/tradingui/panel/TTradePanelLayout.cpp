// Panel7Resize and the panel's drawing: the pages by page and mode, docked
// or floating, the caption bar, the command strip and the verify code.
#include "tradingui/panel/TTradePanel.h"

#include "platform/Gdi.h"
#include "platform/Text.h"
#include "trading/auto/TLocalOrdersPage.h"
#include "tradingui/orderentry/TOrderEntry.h"
#include "tradingui/panel/PanelGeometry.h"

#include <algorithm>
#include <random>

namespace {

constexpr int kCaption = 24;

void Place(TControl* c, int x, int y, int w, int h)
{
    c->SetBounds(x, y, std::max(0, w), std::max(0, h));
    c->Show();
}

void Text(HDC dc, int x, int y, const std::string& text, const char8_t* face, int height, bool bold, COLORREF color,
          int escapement = 0)
{
    HFONT font = CreateFont(-height, 0, escapement, escapement, bold ? FW_BOLD : FW_NORMAL, 0, 0, 0, 1, 0, 0, 0, 0,
                            GbkLiteral(face).c_str());
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, color);
    TextOut(dc, x, y, text.c_str(), int(text.size()));
    SelectObject(dc, old);
    DeleteObject(font);
}

std::string BannerText(int state)
{
    if (state == -1)
        return u8"交易服务器已断开。正在自动重连，请等待..."_gbk;
    if (state == -2)
        return u8"您已被交易服务器断开。"_gbk;
    return u8"重新登录时出现错误。"_gbk;
}

} // namespace

void TTradePanel::HideAllPages()
{
    for (TControl* c : std::initializer_list<TControl*>{Panel11, Panel13, Panel21, Panel1012, Panel12, PanelF22,
                                                        XPButton48, Panel4, XPTabControl2, XPTabControl3, Panel25})
        c->Hide();
}

void TTradePanel::Layout()
{
    navigating_ = true;
    const bool floating = !Docked();
    const int f = floating ? 1 : 0;
    const int W = Panel7->Width(), H = Panel7->Height();
    const int L = floating ? 3 : XPTreeView1->Width();
    const int Lw = floating ? 6 : XPTreeView1->Width();
    const int T = floating ? XPTabControl1->Height() + kCaption : 0;
    const int Hs = floating ? XPTabControl1->Height() + 27 : 0;
    XPButton48->SetHint(settings_.HideTradePanel ? u8"显示"_gbk : u8"隐藏"_gbk);
    auto noNavigation = [&] {
        XPTreeView1->Hide();
        XPTabControl1->Hide();
        PanelCmdBtn->Hide();
    };
    switch (page_) {
    case 0: case 3: case 4: case 5:
        HideAllPages();
        noNavigation();
        Place(Panel11, 3 * f, kCaption * f, W - 6 * f, H - 27 * f);
        LayoutLoginPage();
        break;
    case 1: case 2: case 7: case 8: case 9: {
        HideAllPages();
        noNavigation();
        TPanel* page = page_ == 9 ? Panel21 : Panel13;
        Place(page, 3 * f, kCaption * f, W - 6 * f, H - 27 * f);
        const int pw = page->Width(), ph = page->Height();
        if (page == Panel13) {
            LayoutNoticePage();
            XPButton19->SetFocus();
        } else {
            Label47->SetBounds(8, 6, pw - 38, pw >= 842 ? 12 : 24);
            localOrdersPage_->Layout(pw, ph);
            Place(XPButton50, pw / 2 - 2 - 70, ph - 30, 70, 24);
            Place(XPButton52, pw / 2 + 1, ph - 30, 70, 24);
            XPButton50->SetFocus();
        }
        break;
    }
    case kPanelTasks:
        HideAllPages();
        noNavigation();
        PanelCmdBtn->SetHeight(H - Hs);
        Place(Panel13, floating ? 3 : 1, kCaption * f, W - (floating ? 6 : 2) - PanelCmdBtn->Width(), H - 27 * f);
        Place(PanelCmdBtn, W - PanelCmdBtn->Width() - 3 * f, kCaption * f, PanelCmdBtn->Width(), H - Hs);
        LayoutNoticePage();
        break;
    case 12: case 13: case 14: case 15: case 22:
        PanelCmdBtn->SetHeight(H - Hs);
        LayoutTradingPage(L, T, Lw, Hs, floating);
        break;
    case 16: case 17: case 19: {
        HideAllPages();
        PanelCmdBtn->SetHeight(H - Hs);
        TPanel* page = page_ == 16 ? XPTabControl2 : page_ == 17 ? XPTabControl3 : Panel25;
        Place(page, L + 1, T, W - Lw - PanelCmdBtn->Width(), H - Hs);
        ShowNavigation(page_ == 16 ? 5 : page_ == 17 ? 8 : 7, T, floating);
        break;
    }
    default:
        break;
    }
    LayoutAccountPages();
    navigating_ = false;
    if (orderEntry)
        orderEntry->ArrangeLayouts();
    if (frame_ && frame_->HandleAllocated())
        PostMessage(frame_->Handle(), WM_TRADE_RESUBSCRIBE, 0, 0);
    Panel7->Invalidate();
}

// The notice page's box and buttons: the task page has its one button
// centred, since 退出 there would log out under running tasks.
void TTradePanel::LayoutNoticePage()
{
    const int pw = Panel13->Width(), ph = Panel13->Height();
    Place(XPRichEdit1, 0, 0, pw, ph - 31);
    if (page_ == kPanelTasks) {
        Place(XPButton19, (pw - XPButton19->Width()) / 2, ph - 27, XPButton19->Width(), 24);
        XPButton18->Hide();
        return;
    }
    Place(XPButton19, (pw - 141) / 2, ph - 27, 70, 24);
    Place(XPButton18, (pw - 141) / 2 + 71, ph - 27, 70, 24);
}

void TTradePanel::ShowNavigation(int entry, int T, bool floating)
{
    const int W = Panel7->Width(), f = floating ? 1 : 0;
    if (floating) {
        XPTreeView1->Hide();
        Place(XPTabControl1, 3, kCaption, W - 6, XPTabControl1->Height());
    } else {
        XPTabControl1->Hide();
        Place(XPTreeView1, 0, 0, XPTreeView1->Width(), Panel7->Height());
    }
    Place(PanelCmdBtn, W - PanelCmdBtn->Width() - 3 * f, T, PanelCmdBtn->Width(), PanelCmdBtn->Height());
    if (entry < XPTreeView1->Items()->Count())
        XPTreeView1->SetSelected(XPTreeView1->Items()->Item(entry));
    if (entry < XPTabControl1->Tabs()->Count())
        XPTabControl1->SetTabIndex(entry);
}

void TTradePanel::LayoutTradingPage(int L, int T, int Lw, int Hs, bool floating)
{
    for (TControl* c : std::initializer_list<TControl*>{Panel11, Panel13, Panel21, XPTabControl2, XPTabControl3,
                                                        Panel25})
        c->Hide();
    const int W = Panel7->Width(), H = Panel7->Height(), f = floating ? 1 : 0;
    const int mode = uiMode_ == 3 ? 0 : uiMode_; // the arbitrage view sits in the standard layout
    PanelF22->SetVisible(mode == 2);
    XPButton48->SetVisible(mode != 2);
    Panel1012->SetVisible(mode == 0);
    Panel12->SetVisible(mode == 1);
    ShowNavigation(page_ == 22 ? 4 : page_ - 12, T, floating);
    const int cmdW = PanelCmdBtn->Width(), btnW = XPButton48->Width();
    const int opw = OrderPaneWidth(W, floating, XPTreeView1->Width(), cmdW, btnW);
    const int oph = OrderPaneHeight(H, floating, XPTabControl1->Height(), splitterMin);
    const int wc = settings_.HideTradePanel ? 0 : opw;
    if (mode == 2) {
        static const int offsets[][3] = {{12, 0, 2}, {13, 2, 1}, {14, 0, 2}, {15, 2, 1}, {22, 2, 0}};
        int a = 0, b = 0;
        for (const auto& o : offsets)
            if (o[0] == page_) {
                a = o[1];
                b = o[2];
            }
        const int w = W - Lw - cmdW - 2;
        Place(PanelF22, L + a, T, w, PanelF22->Height());
        Place(Panel4, L + b, T + PanelF22->Height(), w,
              H - (floating ? XPTabControl1->Height() + PanelF22->Height() + 30 : PanelF22->Height()));
    } else {
        const int listW = W - Lw - wc - btnW - cmdW - 2;
        TPanel* pane = mode == 0 ? Panel1012 : Panel12;
        if (mode == 0) {
            Place(XPButton48, L + wc, T - 1, btnW, oph + 1);
            Place(Panel4, L + wc + btnW + 1, T, listW, H - Hs);
            if (wc)
                Place(pane, L + 1, T, opw, oph);
        } else {
            Place(Panel4, L, T, listW, H - Hs);
            Place(XPButton48, W - 3 * f - btnW - cmdW, T - 1, btnW, oph + 1);
            if (wc)
                Place(pane, W - 3 * f - opw - btnW - cmdW, T, opw, oph);
        }
        if (!wc)
            pane->Hide();
    }
    LayoutLists();
}

void TTradePanel::LayoutLists()
{
    const int W = Panel4->Width(), H = Panel4->Height();
    TControl* panes[4] = {OwnerDrawPanel3, OwnerDrawPanel2, Panel14, XPTabControl4};
    for (TControl* p : panes)
        p->Hide();
    Splitter3->Hide();
    const int only = page_ == 13 ? 1 : page_ == 14 ? 2 : page_ == 15 ? 0 : page_ == 22 ? 3 : -1;
    if (only >= 0) {
        // Every single-list page gives its pane the whole block.
        Place(panes[only], 0, 0, W, H);
        return;
    }
    ShowConditionOrders(); // F1 may show the condition orders beside another list
    Splitter3->SetCursor(settings_.Left ? crHSplit : crVSplit);
    const int a = settings_.LayOut1, b = settings_.LayOut2;
    if (a < 0 || a > 3)
        return;
    const ListSplit s = SplitLists(settings_.Left, W, H, a, b, settings_.SplitPercent, settings_.SplitPercentWidth);
    if (!settings_.Left) {
        if (b >= 0 && b <= 3)
            Place(panes[b], 0, H - s.second, W, s.second);
        Place(Splitter3, 0, H - s.second - 3, W, 3);
        if (s.secondShown)
            Place(panes[a], 0, 0, W, s.first);
        else if (b < 0 || b > 3)
            Place(panes[a], 0, 0, W, H);
        return;
    }
    Place(panes[a], 0, 0, s.first, H);
    Place(Splitter3, s.first, 24, 2, H - 24);
    if (s.secondShown)
        Place(panes[b], s.first + 2, 0, s.second, H);
}

void TTradePanel::DragListSplitter(int pos)
{
    constexpr int kMinPane = 64;
    const int W = Panel4->Width(), H = Panel4->Height();
    if (settings_.Left) {
        const int left = std::clamp(pos, kMinPane, std::max(kMinPane, W - kMinPane));
        settings_.SplitPercentWidth = RatioAfterDrag(true, left, W);
    } else {
        const int top = std::clamp(pos, kMinPane, std::max(kMinPane, H - kMinPane));
        settings_.SplitPercent = RatioAfterDrag(false, H - top - 3, H);
    }
    LayoutLists();
}

void TTradePanel::LayoutLoginPage()
{
    // The page's groups move together, centred in the page.
    const int c = PanelSoftKey->Left() + PanelSoftKey->Width() - XPListBox1->Left();
    const int x = std::max(0, (Panel11->Width() - c) / 2) - XPListBox1->Left();
    if (x == 0)
        return;
    for (int i = 0; i < Panel11->ControlCount(); ++i) {
        TControl* ctl = Panel11->Controls(i);
        ctl->SetLeft(ctl->Left() + x);
    }
}

void TTradePanel::DrawPanel7(HDC dc, const RECT& rect)
{
    RECT r = rect;
    if (Docked()) {
        SkinFill(dc, r, ColorToRGB(Panel7->Color()));
        return;
    }
    for (COLORREF c : {RGB(0, 19, 140), RGB(0, 30, 160), RGB(0, 72, 241)}) {
        HBRUSH b = CreateSolidBrush(c);
        FrameRect(dc, &r, b);
        DeleteObject(b);
        r = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    }
    RECT bar{r.left, r.top, r.right, r.top + 21};
    SkinFill(dc, bar, RGB(0, 72, 241));
    RECT rest{r.left, r.top + 21, r.right, r.bottom};
    SkinFill(dc, rest, ColorToRGB(Panel7->Color()));
    if (linkState_ < 0)
        Text(dc, bar.left + 4, bar.top + 5, BannerText(linkState_), u8"宋体", 12, true, RGB(255, 0, 0));
    else
        Text(dc, bar.left + 4, bar.top + 5, appTitle_, u8"宋体", 12, true, RGB(255, 255, 255));
}

void TTradePanel::DrawLinkBanner(HDC dc, const RECT& r) const
{
    if (linkState_ >= 0)
        return;
    HFONT font = CreateFont(-15, 0, 0, 0, FW_NORMAL, 0, 0, 0, 1, 0, 0, 0, 0, GbkLiteral(u8"宋体").c_str());
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 0, 0));
    RECT text{r.left + 2, r.top, r.right - 2, r.bottom};
    const std::string banner = BannerText(linkState_);
    DrawText(dc, banner.c_str(), int(banner.size()), &text, DT_SINGLELINE | DT_VCENTER);
    SelectObject(dc, old);
    DeleteObject(font);
}

void TTradePanel::DrawCmdStrip(HDC dc, const RECT& r)
{
    SkinFill(dc, r, RGB(255, 255, 255));
    std::string name = Label14->Caption();
    if (name.size() == 4)
        name = name.substr(0, 2) + "  " + name.substr(2);
    const int len = int(name.size());
    const int d = settings_.Left ? 36 : 18;
    for (int i = 0; i < len; i += 2) {
        const std::string cell = name.substr(size_t(i), 2);
        if (cell.size() == 1 && static_cast<unsigned char>(cell[0]) >= 0x80)
            break; // half a double-byte character
        Text(dc, r.left + 4, r.bottom - (len / 2 - i / 2) * 14 - d, cell, u8"Tahoma", 14, true, RGB(64, 64, 64));
    }
}

void TTradePanel::DrawVerifyCode(HDC dc, const RECT& r)
{
    SkinFill(dc, r, RGB(255, 255, 255));
    std::minstd_rand gen(verifySeed_);
    for (size_t j = 0; j < verifyCode_.size(); ++j) {
        const COLORREF color = COLORREF(gen() % 8421504u);
        Text(dc, r.left + 20 * int(j), r.top, verifyCode_.substr(j, 1), u8"Tahoma", 22, false, color,
             int(gen() % 300));
    }
}

// A list pane: white, with its two-character caption stacked in the
// 30-pixel tab strip at its left.
void TTradePanel::DrawListPane(HDC dc, const RECT& r, const std::string& caption) const
{
    SkinFill(dc, r, RGB(255, 255, 255));
    SkinFill(dc, RECT{r.left + 29, r.top, r.left + 30, r.bottom}, RGB(200, 200, 200));
    const int h = r.bottom - r.top;
    for (int i = 0; i < 2 && size_t(i * 2 + 2) <= caption.size(); ++i)
        Text(dc, r.left + (29 - 12) / 2, r.top + (h - 26) / 2 + 5 + 14 * i, caption.substr(size_t(i) * 2, 2), u8"宋体",
             12, true, RGB(64, 64, 64));
}

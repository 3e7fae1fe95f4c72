// The quick-deal bar against the broker: it mirrors the active layout both
// ways without running the other side's handlers, sends what it shows, hides
// in the fast mode; the collapse button folds the order pane and back.
#include "tradingui/orderentry2/OrderLayoutsFixture.h"

#include "support/Screenshot.h"
#include "support/ShownImage.h"
#include "platform/Crash.h"
#include "trading/records/OrderStatus.h"

namespace {

class QuickDeal : public OrderLayoutsTest {
protected:
    void StartBar(const char* simpleUI)
    {
        ASSERT_NO_FATAL_FAILURE(Start(simpleUI));
        bar = layouts->bar.get();
        ASSERT_NE(bar, nullptr);
    }

    // Counts the runs of a change handler, keeping what it does.
    static void Count(TNotifyEvent& handler, int& runs)
    {
        TNotifyEvent inner = handler;
        handler = [inner, &runs](TObject* s) {
            ++runs;
            if (inner)
                inner(s);
        };
    }

    QuickDealBar* bar = nullptr;
};

TEST_F(QuickDeal, MirrorsTheKeyboardLayoutBothWaysWithoutEcho)
{
    ASSERT_NO_FATAL_FAILURE(StartBar("0"));
    KeyboardOrderLayout& keys = *layouts->keyboard;
    int barRuns = 0, layoutRuns = 0;
    Count(bar->XPEdit12->OnChange, barRuns);
    Count(keys.XPEdit1->OnChange, layoutRuns);

    bar->XPEdit12->SetText("5");
    EXPECT_EQ(keys.XPEdit1->Text(), "5");
    EXPECT_EQ(keys.UpDown1->Position(), 5);
    EXPECT_EQ(layoutRuns, 0);

    keys.XPEdit1->SetText("7");
    EXPECT_EQ(bar->XPEdit12->Text(), "7");
    EXPECT_EQ(layoutRuns, 1);
    EXPECT_EQ(barRuns, 1); // only its own edit

    // Leaving the bar's contract switches the instrument through the layout.
    bar->XPComboBox8->SetText("IF2612");
    EXPECT_EQ(keys.ComboBox1->Text(), "IF2612");
    EXPECT_FALSE(IsOrderInstrumentValid(entry->OrderInstrument));
    bar->XPComboBox8Exit();
    EXPECT_EQ(entry->OrderInstrument, contract->Stock);

    // The market price disables the bar's price; a bar order then goes at the market price.
    keys.ComboBox5->SetItemIndex(1);
    entry->ComboBox5Change();
    EXPECT_FALSE(bar->XPPriceEdit2->Enabled());
    bar->XPEdit12->SetText("3");
    ASSERT_TRUE(bar->XPButton42Click(bar->XPButton45));
    const char today = NeedsCloseToday(contract->ExchangeId) ? '3' : '1';
    const std::vector<std::string> orders = Inserts(1);
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0], std::string("IF2612|1|") + today + "|1|0.000|3");
    EXPECT_EQ(keys.ComboBox5->ItemIndex(), 1);
}

TEST_F(QuickDeal, SendsTheValuesItShowsThroughTheStandardLayout)
{
    ASSERT_NO_FATAL_FAILURE(StartBar("1"));
    bar->XPComboBox8->SetText("IF2612");
    bar->XPComboBox8Exit();
    ASSERT_EQ(entry->OrderInstrument, contract->Stock);
    bar->XPEdit12->SetText("3");
    bar->XPPriceEdit2->SetText("3900.2");
    EXPECT_EQ(entry->XPEdit1002->Text(), "3900.2");
    ASSERT_TRUE(bar->XPButton42Click(bar->XPButton43));
    const std::vector<std::string> orders = Inserts(1);
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0], "IF2612|1|0|1|3900.200|3");

    // The bar shows while the panel floats, and goes with the docking.
    panel->FloatClick(true);
    EXPECT_TRUE(bar->PanelQuickDeal->Visible());
    GuiTest::DrawPending(bar->PanelQuickDeal->Handle());
    SaveScreenshot(bar->PanelQuickDeal->Handle(), "quick-deal");
    panel->FloatClick(true);
    EXPECT_FALSE(bar->PanelQuickDeal->Visible());
}

TEST_F(QuickDeal, HidesInTheFastModeAndSendsNothingThere)
{
    ASSERT_NO_FATAL_FAILURE(StartBar("2"));
    panel->FloatClick(true);
    EXPECT_FALSE(bar->PanelQuickDeal->Visible());
    layouts->fast->XPComboBoxF1->SetText("IF2612");
    layouts->fast->XPPriceEditF7->SetText("3900.2");
    bar->XPComboBox8->SetText("IF2612");
    EXPECT_FALSE(bar->XPButton42Click(bar->XPButton42));
    EXPECT_TRUE(Inserts(0).empty());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(QuickDeal, TheCollapseButtonFoldsTheOrderPaneAndPointsWhereItGoes)
{
    ASSERT_NO_FATAL_FAILURE(StartBar("1"));
    ASSERT_TRUE(panel->Panel1012->Visible());
    auto arrowAt = [&](int dx, int dy) {
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        HBITMAP bmp = CreateCompatibleBitmap(screen, 10, 40);
        HGDIOBJ old = SelectObject(dc, bmp);
        RECT r{0, 0, 10, 40};
        SkinFill(dc, r, RGB(255, 255, 255));
        panel->DrawCollapseArrow(dc, r);
        const COLORREF c = GetPixel(dc, 5 + dx, 20 + dy);
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
        ReleaseDC(nullptr, screen);
        return c;
    };
    // Left-pointing while the pane shows: the tip column (-2) light grey, the black edge right of it.
    EXPECT_EQ(arrowAt(-1, -1), RGB(0, 0, 0));
    EXPECT_EQ(arrowAt(1, -3), RGB(0, 0, 0));
    EXPECT_EQ(arrowAt(-2, 0), RGB(192, 192, 192));

    panel->XPButton48Click();
    EXPECT_TRUE(panel->Settings().HideTradePanel);
    EXPECT_FALSE(panel->Panel1012->Visible());
    EXPECT_EQ(arrowAt(1, -1), RGB(0, 0, 0)); // mirrored: pointing right
    EXPECT_EQ(arrowAt(-1, -3), RGB(0, 0, 0));

    panel->XPButton48Click();
    EXPECT_FALSE(panel->Settings().HideTradePanel);
    EXPECT_TRUE(panel->Panel1012->Visible());
}

} // namespace

namespace {

TEST_F(QuickDeal, HelpLinksOpenOnlyWebAddresses)
{
    ASSERT_NO_FATAL_FAILURE(StartBar("1"));
    // The frame fills the links through their names.
    FrameTradePanel* access = panel->FrameAccess();
    access->SetText("Label38", "https://www.example.com/");
    access->SetText("Label41", "help.exe");
    EXPECT_EQ(panel->Label38->Caption(), "https://www.example.com/");
    std::vector<std::string> opened;
    bool opens = true;
    const ShellOpenHook previous = SetShellOpenHook([&](const std::string& url) {
        opened.push_back(url);
        return opens;
    });
    struct {
        std::function<void()> click;
        bool handlerWorks;
        size_t boxesShown;
    } cases[] = {
        {[&] { panel->Label38->Click(); }, true, 0},
        {[&] { panel->Label41->Click(); }, true, 1}, // no web address: never handed on
        {[&] { panel->Label38->Click(); }, false, 1},
        {[&] { access->SetText("Label41", ""); panel->Label41->Click(); }, true, 0}, // no link set up
    };
    for (auto& c : cases) {
        boxes.clear();
        opens = c.handlerWorks;
        c.click();
        ASSERT_EQ(boxes.size(), c.boxesShown);
        if (c.boxesShown)
            EXPECT_EQ(boxes[0], "无法启动浏览器。  ");
    }
    SetShellOpenHook(previous);
    EXPECT_EQ(opened, (std::vector<std::string>{"https://www.example.com/", "https://www.example.com/"}));
}

// The help page tells the panel's keys, then the lines and links the frame filled in.
TEST_F(QuickDeal, TheHelpPageTellsTheKeysAndTheMakersLines)
{
    ASSERT_NO_FATAL_FAILURE(StartBar("0"));
    FrameTradePanel* access = panel->FrameAccess();
    const std::pair<const char*, std::string> lines[] = {
        {"Label32", GbkLiteral(u8"示例期货公司")}, {"Label34", "Copyright (C) 2026"},
        {"Label35", GbkLiteral(u8"客服电话: 400-000-0001")}, {"Label38", "https://www.example.com/"},
        {"Label41", "https://www.example.com/help.htm"}};
    for (const auto& [name, text] : lines)
        access->SetText(name, text);
    panel->ShowPage(kPanelHelp);
    GuiTest::DrawPending(panel->Panel7->Handle());
    SaveScreenshot(panel->Panel7->Handle(), "trading-help");
    ASSERT_TRUE(panel->Panel25->Visible());
    EXPECT_GT(CountShownNear(panel->Panel25, RECT{16, 12, 400, 26}, RGB(0, 0, 0)), 40);
    for (TLabel* l : {panel->Label32, panel->Label34, panel->Label35}) {
        const RECT r{l->Left(), l->Top(), l->Left() + 120, l->Top() + l->Height()};
        EXPECT_GT(CountShownNear(panel->Panel25, r, RGB(0, 0, 0)), 20) << l->Caption();
    }
    EXPECT_TRUE(panel->Label41->Visible());
}

} // namespace

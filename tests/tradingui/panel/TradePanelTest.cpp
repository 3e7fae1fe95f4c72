// The panel in a frame without a trading library: pages laid out docked and
// floating, lock and unlock, the navigation's refusals and links.
#include "foundation/UserFolder.h"
#include "platform/Crash.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "support/GuiTest.h"
#include "support/Screenshot.h"
#include "support/TempFolder.h"
#include "tradingui/FrameTradePanel.h"
#include "tradingui/panel/TTradePanel.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class TradePanelTest : public ProgramFolderTest {
protected:
    static void SetUpTestSuite() { PlatformInit(0, nullptr); }
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        UserFolder = "..\\user\\";
        dir.Write("user/.keep", "");
        oldBox_ = SetMessageBoxHook([this](const MessageBoxCall& c) {
            boxes.push_back(GbkToUtf8(c.text));
            return answer;
        });
        oldOpen_ = SetShellOpenHook([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
        frame = std::make_unique<TForm>(nullptr);
        frame->SetBounds(0, 0, 1000, 700);
        frame->Show();
        engine = std::make_unique<CTradeEngine>(frame->Handle());
        panel.reset(CreateTradePanel(frame.get(), *engine));
        panel->Panel7->SetHeight(260);
        GuiTest::PumpFor(20);
    }
    void TearDown() override
    {
        panel.reset();
        engine.reset();
        frame.reset();
        SetShellOpenHook(oldOpen_);
        SetMessageBoxHook(oldBox_);
        ProgramFolderTest::TearDown();
    }
    // As the engine leaves it once the chain is through.
    void EnterTrading()
    {
        panel->ShowPage(kPanelTrading);
        GuiTest::PumpFor(20);
    }

    std::unique_ptr<TForm> frame;
    std::unique_ptr<CTradeEngine> engine;
    std::unique_ptr<TTradePanel> panel;
    std::vector<std::string> boxes, opened;
    int answer = IDYES;

private:
    MessageBoxHook oldBox_;
    std::function<bool(const std::string&)> oldOpen_;
};

TEST_F(TradePanelTest, LoginPageFillsTheDockedPanelAndIsCentred)
{
    EXPECT_TRUE(panel->Docked());
    EXPECT_TRUE(panel->Panel11->Visible());
    EXPECT_EQ(panel->Panel11->Width(), panel->Panel7->Width());
    EXPECT_FALSE(panel->XPTreeView1->Visible());
    const int left = panel->XPListBox1->Left();
    const int right = panel->Panel11->Width() - (panel->PanelSoftKey->Left() + panel->PanelSoftKey->Width());
    EXPECT_NEAR(left, right, 1);
    SaveScreenshot(panel->Panel7->Handle(), "trading-login");
}

TEST_F(TradePanelTest, LoginWithoutLibraryIsRefusedWithItsText)
{
    panel->XPListBox1->Items()->Add("sim");
    panel->XPListBox1->SetItemIndex(0);
    panel->LoginClick();
    EXPECT_EQ(GbkToUtf8(panel->Label10->Caption()), "登录失败。请填写用户号及交易密码。");
    panel->XPComboBox1->SetText("8001");
    panel->XPEdit5->SetText("pw");
    panel->XPEditSK1->SetText("wrong");
    panel->LoginClick();
    EXPECT_EQ(GbkToUtf8(panel->Label10->Caption()), "请填入正确的验证码。");
}

TEST_F(TradePanelTest, NoticePageShowsTheTextAndItsButtons)
{
    dir.Write("cfg/brokernote.txt", "尊敬的客户：请阅读风险揭示书。 http://127.0.0.1/risk"_gbk);
    ASSERT_TRUE(panel->LoadNoticeFile("..\\cfg\\brokernote.txt"));
    panel->ShowPage(kPanelBrokerNotice);
    GuiTest::PumpFor(20);
    EXPECT_TRUE(panel->Panel13->Visible());
    EXPECT_EQ(GbkToUtf8(panel->XPButton19->Caption()), "认可");
    EXPECT_EQ(GbkToUtf8(panel->XPButton18->Caption()), "不认可");
    EXPECT_EQ(panel->XPButton18->Left(), panel->XPButton19->Left() + 71);
    EXPECT_EQ(panel->XPButton19->Top(), panel->Panel13->Height() - 27);
    SaveScreenshot(panel->Panel7->Handle(), "trading-notice");
}

TEST_F(TradePanelTest, LinksOpenOnlyAsWebAddresses)
{
    panel->OpenLink("http://127.0.0.1/a");
    panel->OpenLink("file:///etc/passwd");
    panel->OpenLink("http://127.0.0.1/" + std::string(494, 'a')); // 511
    panel->OpenLink("http://127.0.0.1/" + std::string(495, 'a')); // 512
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(boxes, (std::vector<std::string>{"无法启动浏览器。  ", "链接地址太长。  "}));
}

TEST_F(TradePanelTest, TradingPageDockedPlacesTreeOrderPaneListsAndStrip)
{
    EnterTrading();
    const int W = panel->Panel7->Width();
    EXPECT_TRUE(panel->XPTreeView1->Visible());
    EXPECT_EQ(panel->XPTreeView1->Left(), 0);
    EXPECT_TRUE(panel->Panel1012->Visible());
    EXPECT_EQ(panel->Panel1012->Width(), 287);
    EXPECT_EQ(panel->Panel1012->Height(), 218);
    EXPECT_EQ(panel->PanelCmdBtn->Left(), W - panel->PanelCmdBtn->Width());
    EXPECT_EQ(panel->Panel4->Left() + panel->Panel4->Width() + 1, panel->PanelCmdBtn->Left());
    EXPECT_TRUE(panel->XPTreeView1->Items()->Item(0)->Selected());
    panel->SetText(PanelText::InvestorName, "张三"_gbk);
    GuiTest::PumpFor(20);
    SaveScreenshot(panel->Panel7->Handle(), "trading-docked");
}

TEST_F(TradePanelTest, FloatingDrawsFrameAndCaptionAndDocksAgainOnLogout)
{
    EnterTrading();
    panel->SetText(PanelText::AppTitle, "衡远 张三"_gbk);
    panel->FloatClick(true);
    GuiTest::PumpFor(20);
    ASSERT_FALSE(panel->Docked());
    EXPECT_EQ(panel->Panel7->Width(), 800);
    EXPECT_EQ(panel->Panel7->Left(), (frame->ClientWidth() - 800) / 2);
    EXPECT_TRUE(panel->XPTabControl1->Visible());
    EXPECT_FALSE(panel->XPTreeView1->Visible());
    EXPECT_EQ(panel->XPTabControl1->Top(), 24);
    HDC dc = GetDC(panel->Panel7->Handle());
    EXPECT_EQ(GetPixel(dc, 0, 100), RGB(0, 19, 140));
    EXPECT_EQ(GetPixel(dc, 1, 100), RGB(0, 30, 160));
    EXPECT_EQ(GetPixel(dc, 400, 2), RGB(0, 72, 241));
    ReleaseDC(panel->Panel7->Handle(), dc);
    SaveScreenshot(panel->Panel7->Handle(), "trading-floating");

    panel->ShowLinkState(-1);
    GuiTest::PumpFor(20);
    SaveScreenshot(panel->Panel7->Handle(), "trading-floating-link-lost");

    answer = IDYES;
    panel->CloseClick(false);
    EXPECT_EQ(boxes, std::vector<std::string>{"关闭交易系统？  "});
    EXPECT_TRUE(panel->Docked());
    EXPECT_TRUE(panel->Settings().FloatUI); // the next login floats again
    EXPECT_EQ(panel->Page(), kPanelLogin);
}

TEST_F(TradePanelTest, CloseIsAskedOnlyOnTradingPagesAndNoKeepsThePage)
{
    panel->CloseClick(false);
    EXPECT_TRUE(boxes.empty());
    EnterTrading();
    answer = IDNO;
    panel->CloseClick(false);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(panel->Page(), kPanelTrading);
}

TEST_F(TradePanelTest, LockUnlocksOnlyWithTheLoginPassword)
{
    panel->XPListBox1->Items()->Add("sim");
    panel->XPListBox1->SetItemIndex(0);
    EnterTrading();
    panel->LockClick();
    EXPECT_EQ(panel->Page(), kPanelLogin);
    EXPECT_EQ(GbkToUtf8(panel->XPButton5->Caption()), "解锁");
    EXPECT_FALSE(panel->XPEditSK1->Visible());
    panel->XPComboBox1->SetText("8001");
    panel->XPEdit5->SetText("wrong");
    panel->LoginClick();
    EXPECT_TRUE(panel->Locked());
    EXPECT_EQ(GbkToUtf8(panel->Label10->Caption()), "交易密码错误。");
}

TEST_F(TradePanelTest, ConditionOrdersWithoutTheRightWarnAndKeepThePage)
{
    EnterTrading();
    EXPECT_FALSE(panel->Navigate(4));
    EXPECT_EQ(boxes, std::vector<std::string>{"您没有使用条件单的权限。  "});
    EXPECT_EQ(panel->Page(), kPanelTrading);
    panel->rights = 0x08;
    EXPECT_TRUE(panel->Navigate(4));
    EXPECT_EQ(panel->Page(), kPanelConditions);
    EXPECT_TRUE(panel->Navigate(1));
    EXPECT_EQ(panel->Page(), kPanelOrders);
    EXPECT_TRUE(panel->OwnerDrawPanel2->Visible());
    EXPECT_EQ(panel->OwnerDrawPanel2->Width(), panel->Panel4->Width());
}

TEST_F(TradePanelTest, BankEntryWithAnAddressOpensItInsteadOfThePage)
{
    dir.Write("cfg/Trading.ini", "[Option]\r\nBankSecuWeb=https://127.0.0.1/bank\r\n");
    EnterTrading();
    EXPECT_FALSE(panel->Navigate(8));
    EXPECT_EQ(opened, std::vector<std::string>{"https://127.0.0.1/bank"});
    EXPECT_EQ(panel->Page(), kPanelTrading);
}

} // namespace

namespace {

class TradePanelNavigationTest : public TradePanelTest {};

TEST_F(TradePanelNavigationTest, SetupTrimsBankAndStatisticsAndAddsCustomItemsOnce)
{
    auto captions = [&] {
        std::vector<std::string> out;
        for (TTreeNode* n = panel->XPTreeView1->Items()->GetFirstNode(); n; n = n->GetNextSibling())
            out.push_back(GbkToUtf8(n->Text()));
        return out;
    };
    EXPECT_EQ(captions().size(), 10u);
    EXPECT_EQ(captions()[8], "银期转帐");
    EXPECT_EQ(captions()[9], "交易统计");
    EXPECT_EQ(panel->XPTabControl1->Tabs()->Count(), 9);

    dir.Write("cfg/Consign.ini", "[UI]\r\nShowTransfer=0\r\nShowStatistics=0\r\n");
    dir.Write("cfg/usersetting.ini", "[treeView]\r\ntreeItem1=行情:more\r\ntreeItem2=资讯\r\n"_gbk);
    panel.reset();
    panel.reset(CreateTradePanel(frame.get(), *engine));
    EXPECT_EQ(captions(), (std::vector<std::string>{"交易", "当日委托", "当日成交", "持仓", "条件单", "查询",
                                                    "参数设置", "帮助及说明", "行情", "资讯"}));
    EXPECT_EQ(panel->XPTabControl1->Tabs()->Count(), 8);
    panel->Reset(0);
    EXPECT_EQ(captions().size(), 10u);
}

TEST_F(TradePanelNavigationTest, BankNameNamesTheNodeAfterItsBlankAndTheTabWhole)
{
    dir.Write("cfg/Trading.ini", "[Option]\r\nBankSecuName=中行 银证转账\r\n"_gbk);
    panel->Reset(0);
    EXPECT_EQ(GbkToUtf8(panel->XPTreeView1->Items()->GetFirstNode()->Owner()->Item(8)->Text()), "银证转账");
    EXPECT_EQ(GbkToUtf8(panel->XPTabControl1->Tabs()->Strings(8)), "中行 银证转账");
}

TEST_F(TradePanelNavigationTest, FrameReachesControlsPagesAndLockByName)
{
    ASSERT_EQ(g_FrameTradePanel, panel->FrameAccess());
    FrameTradePanel& p = *g_FrameTradePanel;
    EXPECT_EQ(p.Control("XPEdit5"), panel->XPEdit5->Handle());
    EXPECT_EQ(p.Control("NoSuchControl"), nullptr);
    p.FocusControl("XPEdit5");
    EXPECT_EQ(p.FocusName(), "XPEdit5");
    EXPECT_TRUE(p.FocusInside("Panel11"));
    EXPECT_FALSE(p.FocusInside("Panel13"));
    EnterTrading();
    EXPECT_EQ(p.PageTag(), kPanelTrading);
    p.SelectNode(2);
    EXPECT_EQ(p.PageTag(), kPanelTrades);
    EXPECT_EQ(p.SelectedNode(), 2);
    p.Run("OnTradeLockClick", "XPButtonCmdLock");
    EXPECT_TRUE(p.Locked());
    EXPECT_EQ(p.PageTag(), kPanelLogin);
}

} // namespace

namespace {

class TradePanelModesTest : public TradePanelTest {};

TEST_F(TradePanelModesTest, EachModePlacesItsOrderPane)
{
    const int W = panel->Panel7->Width();
    const int cmd = panel->PanelCmdBtn->Width(), btn = panel->XPButton48->Width();
    // Keyboard mode: lists first, the order pane and "<" next to the command strip.
    dir.Write("cfg/Consign.ini", "[Script]\r\nSimpleUI=0\r\n");
    panel->Reset(0);
    EnterTrading();
    EXPECT_EQ(panel->Mode(), 1);
    EXPECT_TRUE(panel->Panel12->Visible());
    EXPECT_FALSE(panel->Panel1012->Visible());
    EXPECT_EQ(panel->XPButton48->Left(), W - btn - cmd);
    EXPECT_EQ(panel->Panel12->Left(), W - 287 - btn - cmd);
    EXPECT_EQ(panel->Panel4->Left(), panel->XPTreeView1->Width());
    // Fast mode: the strip across the top, the lists under it, no "<".
    dir.Write("cfg/Consign.ini", "[Script]\r\nSimpleUI=2\r\n");
    panel->Reset(0);
    EnterTrading();
    EXPECT_EQ(panel->Mode(), 2);
    EXPECT_TRUE(panel->PanelF22->Visible());
    EXPECT_FALSE(panel->XPButton48->Visible());
    EXPECT_EQ(panel->Panel4->Top(), panel->PanelF22->Height());
    EXPECT_EQ(panel->Panel4->Left(), panel->XPTreeView1->Width() + 2);
    // The arbitrage mode is chosen again at each login: it reads back as standard.
    dir.Write("cfg/Consign.ini", "[Script]\r\nSimpleUI=3\r\n");
    panel->Reset(0);
    EXPECT_EQ(panel->Mode(), 0);
}

TEST_F(TradePanelModesTest, SmallFloatingPanelKeepsItsMinimumAndPagesInside)
{
    EnterTrading();
    panel->FloatClick(true);
    MINMAXINFO info{};
    panel->Panel7->OnGetMinMaxInfo(panel->Panel7, &info);
    EXPECT_EQ(info.ptMinTrackSize.x, 320);
    EXPECT_EQ(info.ptMinTrackSize.y, 265);
    panel->Panel7->SetBounds(0, 0, 320, 265);
    GuiTest::PumpFor(10);
    EXPECT_EQ(panel->Panel1012->Width(), 320 - 24 - 10 - 6);
    EXPECT_LE(panel->PanelCmdBtn->Left() + panel->PanelCmdBtn->Width(), 317);
}

} // namespace

namespace {

TEST_F(TradePanelModesTest, ADraggedListSplitSurvivesTheNextLayout)
{
    EnterTrading();
    const int H = panel->Panel4->Height();
    panel->DragListSplitter(100);
    EXPECT_NEAR(panel->OwnerDrawPanel2->Top(), 103, 1);
    panel->Layout();
    EXPECT_NEAR(panel->OwnerDrawPanel2->Top(), 103, 1);
    EXPECT_NEAR(panel->OwnerDrawPanel2->Height(), H - 103, 1);
    EXPECT_EQ(panel->OwnerDrawPanel3->Top(), 0);
    // A drag beyond the limits stops at the ratio's bounds.
    panel->DragListSplitter(2);
    panel->Layout();
    EXPECT_NEAR(panel->OwnerDrawPanel2->Height(), H - int(293023 * 1e-6 * H) - 3, 1);
}

} // namespace

namespace {

TEST_F(TradePanelModesTest, ClearingAccountsAsksAndEmptiesTheList)
{
    dir.Write("user/Consign.ini", "[]\r\nAccountCount=2\r\nAccount0=a1\r\nAccount1=a2\r\n");
    panel->Reset(0);
    ASSERT_EQ(panel->XPComboBox1->Items()->Count(), 2);
    EXPECT_EQ(panel->XPComboBox1->Text(), "a1");
    answer = IDNO;
    panel->ClearAccountsClick();
    EXPECT_EQ(panel->XPComboBox1->Items()->Count(), 2);
    answer = IDYES;
    panel->ClearAccountsClick();
    EXPECT_EQ(boxes, (std::vector<std::string>{"确认清空记录的所有ruv账号？", "确认清空记录的所有ruv账号？"}));
    EXPECT_EQ(panel->XPComboBox1->Items()->Count(), 0);
    EXPECT_EQ(panel->XPComboBox1->Text(), "");
    EXPECT_EQ(GetPrivateProfileString("", "AccountCount", "", "../user/Consign.ini"), "0");
}

} // namespace

namespace {

std::string PadOrder(const TTradePanel& panel)
{
    std::string order;
    for (int i = 0; i < 10; ++i)
        order += panel.padKeys[size_t(i)]->Caption();
    return order;
}

TEST_F(TradePanelModesTest, SetupsReshuffleThePadAndAWrongCodeDrawsANewOne)
{
    const std::string first = PadOrder(*panel);
    bool reshuffled = false;
    for (int i = 0; i < 5 && !reshuffled; ++i) {
        GuiTest::PumpFor(3);
        panel->Reset(0);
        reshuffled = PadOrder(*panel) != first;
    }
    EXPECT_TRUE(reshuffled);

    panel->XPListBox1->Items()->Add("sim");
    panel->XPListBox1->SetItemIndex(0);
    panel->XPComboBox1->SetText("8001");
    panel->XPEdit5->SetText("pw");
    bool redrawn = false;
    for (int i = 0; i < 3 && !redrawn; ++i) {
        const std::string code = panel->VerifyCode();
        panel->XPEditSK1->SetText(code == "0000" ? "1111" : "0000");
        panel->LoginClick();
        redrawn = panel->VerifyCode() != code;
    }
    EXPECT_TRUE(redrawn);
    EXPECT_EQ(GbkToUtf8(panel->Label10->Caption()), "请填入正确的验证码。");
}

} // namespace

namespace {

TEST_F(TradePanelModesTest, TaskPageReturnsToPositionsOrTheFirstTradingPage)
{
    const int cases[][2] = {{kPanelPositions, kPanelPositions}, {kPanelOrders, kPanelTrading},
                            {kPanelTrading, kPanelTrading}};
    for (const auto& c : cases) {
        panel->ShowPage(c[0]);
        panel->ShowPage(kPanelTasks);
        EXPECT_TRUE(panel->Panel13->Visible());
        EXPECT_TRUE(panel->PanelCmdBtn->Visible());
        panel->ConfirmClick();
        EXPECT_EQ(panel->Page(), c[1]) << c[0];
    }
    panel->LockClick();
    panel->ShowPage(kPanelTasks);
    EXPECT_EQ(panel->Page(), kPanelLogin);
}

} // namespace

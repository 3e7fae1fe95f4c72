// The panel in a frame without a trading library: pages laid out docked and
// floating, lock and unlock, the navigation's refusals and links.
#include "foundation/UserFolder.h"
#include "platform/Crash.h"
#include "foundation/ConfigureMgr.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "support/GuiTest.h"
#include "support/Screenshot.h"
#include "support/TempFolder.h"
#include "tradingui/FrameTradePanel.h"
#include "tradingui/panel/PanelGeometry.h"
#include "tradingui/panel/TTradePanel.h"
#include "controls/XPListView.h"
#include "controls/XPTabControl.h"
#include "trading/auto/TConditionOrderPage.h"
#include "trading/auto/TLocalOrdersPage.h"
#include "trading/auto/TSetConditionOrderDlg.h"
#include "controls/XPButton.h"
#include "controls/XPPriceEdit.h"
#include "controls/XPPushRadioButton.h"
#include "tradingui/lists/TTradeLists.h"
#include "trading/engine/CTradeEngine.h"
#include "trading/library/TradeDll.h"

#include <gtest/gtest.h>

#include <functional>

#include <cstring>
#include <memory>

namespace {

// Runs the panel inside a plain form with no trading library bound, and moves it by calling its
// click handlers, pages and callbacks directly. The fixture builds form, engine and panel in that
// order and catches message boxes and opened links in lists. Tests usually enter the trading page,
// act, let posted messages run and then read control positions, texts, ini keys or drawn pixels.
// Where the engine would report something, such as a task's log line or a lost link, the test
// feeds it in by hand. Later fixtures derive from this one to group tests, one of them adding
// helpers for automatic orders.
class TradePanelTest : public ProgramFolderTest {
protected:
    // The base class here is the program folder's, so the GUI suite's own set-up has to be called
    // explicitly.
    static void SetUpTestSuite() { GuiTest::SetUpTestSuite(); }
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        UserFolder = "..\\user\\";
        dir.Write("user/.keep", "");
        // The reply is read from the answer field when a box appears, so a test can change it
        // between two clicks.
        oldBox_ = SetMessageBoxHook([this](const MessageBoxCall& c) {
            boxes.push_back(GbkToUtf8(c.text));
            return answer;
        });
        // Records the address and reports success, so no browser is started.
        oldOpen_ = SetShellOpenHook([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
        frame = std::make_unique<TForm>(nullptr);
        frame->SetBounds(0, 0, 1000, 700);
        frame->Show();
        // The engine needs the form's window handle and the panel needs both, which fixes this
        // order.
        engine = std::make_unique<CTradeEngine>(frame->Handle());
        panel.reset(CreateTradePanel(frame.get(), *engine));
        panel->Panel7->SetHeight(260);
        // Part of the layout work is posted, so messages are run before a test measures anything.
        GuiTest::PumpPosted();
    }
    void TearDown() override
    {
        // Destroyed in reverse order, since the panel refers to the engine and both rely on the
        // form. The hooks go back afterwards, so they still catch what the destruction may raise.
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
        GuiTest::PumpPosted();
    }

    std::unique_ptr<TForm> frame;
    std::unique_ptr<CTradeEngine> engine;
    std::unique_ptr<TTradePanel> panel;
    // Message box texts as UTF-8, and the addresses handed to the shell.
    std::vector<std::string> boxes, opened;
    // Reply given to message boxes; Yes unless a test changes it.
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
    // The login controls run from the list box on the left to the soft keyboard on the right.
    // Equal margins mean they are centred, with one pixel allowed for an odd remainder.
    const int left = panel->XPListBox1->Left();
    const int right = panel->Panel11->Width() - (panel->PanelSoftKey->Left() + panel->PanelSoftKey->Width());
    EXPECT_NEAR(left, right, 1);
    SaveScreenshot(panel->Panel7->Handle(), "trading-login");
}

TEST_F(TradePanelTest, LoginWithoutLibraryIsRefusedWithItsText)
{
    // No library supplies servers here, so one is added by hand; otherwise the refusal would be
    // about the server and not about the empty fields.
    panel->XPListBox1->Items()->Add("sim");
    panel->XPListBox1->SetItemIndex(0);
    panel->LoginClick();
    EXPECT_EQ(GbkToUtf8(panel->Label10->Caption()), "登录失败。请填写用户号及交易密码。");
    panel->XPComboBox1->SetText("8001");
    panel->XPEdit5->SetText("pw");
    // The code is judged after account and password, so both must be filled for this text to
    // appear.
    panel->XPEditSK1->SetText("wrong");
    panel->LoginClick();
    EXPECT_EQ(GbkToUtf8(panel->Label10->Caption()), "请填入正确的验证码。");
}

TEST_F(TradePanelTest, NoticePageShowsTheTextAndItsButtons)
{
    dir.Write("cfg/brokernote.txt", u8"尊敬的客户：请阅读风险揭示书。 http://127.0.0.1/risk"_gbk);
    // The path is relative to the bin folder, from where it reaches the file just written under
    // cfg.
    ASSERT_TRUE(panel->LoadNoticeFile("..\\cfg\\brokernote.txt"));
    panel->ShowPage(kPanelBrokerNotice);
    GuiTest::PumpPosted();
    EXPECT_TRUE(panel->Panel13->Visible());
    EXPECT_EQ(GbkToUtf8(panel->XPButton19->Caption()), "认可");
    EXPECT_EQ(GbkToUtf8(panel->XPButton18->Caption()), "不认可");
    // Both buttons are placed by fixed offsets: the tops 27 pixels above the page's bottom, the
    // left edges 71 apart.
    EXPECT_EQ(panel->XPButton18->Left(), panel->XPButton19->Left() + 71);
    EXPECT_EQ(panel->XPButton19->Top(), panel->Panel13->Height() - 27);
    SaveScreenshot(panel->Panel7->Handle(), "trading-notice");
}

TEST_F(TradePanelTest, TheStatementTakesSizeTwelveAndTheSystemNoticeIsCentred)
{
    // The slots are global to the program, so the whole set is copied here and put back at the end
    // for the tests that follow.
    const TradeDllSlots saved = TradeDll;
    TradeDll.GetTraderDllVersion = [] { return 1; }; // a library is bound; it frees nothing
    dir.Write("bin/BrokerNote.txt", u8"系统通知\r\n今日夜盘照常交易。"_gbk);
    // The event is sent as if the login chain had just reached the notice; the engine's page has
    // to be set first to match.
    engine->page = kPageBrokerNotice;
    engine->OnTradeEvent(MakeTradeEventWord(int(TradeEvent::BrokerNotice), 0), 0);
    GuiTest::PumpPosted();
    ASSERT_NE(panel->XPRichEdit1->Lines()->Text().find(u8"夜盘"_gbk), std::string::npos);
    for (int line : {0, 1}) {
        panel->XPRichEdit1->SetSelStart(line == 0 ? 0 : int(panel->XPRichEdit1->Lines()->Strings(0).size()) + 2);
        EXPECT_EQ(panel->XPRichEdit1->Paragraph()->Alignment(), taCenter) << line;
    }
    EXPECT_TRUE(panel->XPRichEdit1->AutoURLDetect());
    EXPECT_TRUE(panel->XPRichEdit1->WordWrap);
    // Confirming the notice leaves the box unwrapped and left-aligned for the statement's table.
    panel->XPButton19->Click();
    EXPECT_FALSE(panel->XPRichEdit1->WordWrap);
    EXPECT_EQ(panel->XPRichEdit1->Paragraph()->Alignment(), taLeftJustify);

    // The event carries a bare pointer to this path, and static storage keeps it valid after the
    // call and while posted messages run.
    static char statement[] = "..\\user\\statement.txt";
    dir.Write("user/statement.txt", u8"结算单\r\n客户号 8001"_gbk);
    engine->page = kPageWaiting;
    engine->OnTradeEvent(MakeTradeEventWord(int(TradeEvent::SettlementFile), 0), reinterpret_cast<LPARAM>(statement));
    GuiTest::PumpPosted();
    EXPECT_NE(panel->XPRichEdit1->Lines()->Text().find(u8"结算单"_gbk), std::string::npos);
    EXPECT_EQ(panel->XPRichEdit1->Font()->Size(), 12);
    panel->ShowPage(kPanelStatement);
    // Confirming the statement takes its larger type back: 12 while it shows, 11 afterwards.
    panel->XPButton19->Click();
    EXPECT_EQ(panel->XPRichEdit1->Font()->Size(), 11) << "after the statement, the usual size";
    TradeDll = saved;
}

// A notice or statement is shown with the keys in its text: Enter does not
// confirm a statement the trader has not read.
TEST_F(TradePanelTest, TheNoticePagesGiveTheKeysToTheirText)
{
    for (int page : {kPanelLoginNotice, kPanelBrokerNotice, kPanelSystemNotice, kPanelStatement}) {
        // The text is set before the page is shown, as the engine's notices do it, and the focus
        // is then expected in the text box.
        panel->SetNoticeText(u8"结算单"_gbk);
        panel->ShowPage(page);
        GuiTest::PumpPosted();
        EXPECT_TRUE(panel->XPRichEdit1->Focused()) << page;
        // A real key press goes to whichever window has the focus. If a button held it, Enter
        // would click that button and change the page.
        keybd_event(VK_RETURN, 0, 0, 0);
        // The release pairs with the press, so the key is not left down for later input.
        keybd_event(VK_RETURN, 0, KEYEVENTF_KEYUP, 0);
        GuiTest::PumpPosted();
        EXPECT_EQ(panel->Page(), page);
    }
}

TEST_F(TradePanelTest, AnAutomaticReLoginShowsThePanelThroughTheTradingEntry)
{
    int shown = 0;
    // The panel does not show itself in the main window; it asks its host through this callback,
    // exactly once per call here.
    panel->host.showTradePanel = [&] { ++shown; };
    panel->LoginAgain("8001", "pw");
    EXPECT_EQ(shown, 1);
}

TEST_F(TradePanelTest, LinksOpenOnlyAsWebAddresses)
{
    panel->OpenLink("http://127.0.0.1/a");
    panel->OpenLink("file:///etc/passwd");
    // The prefix is 17 characters: 17 + 494 = 511 is still opened, 17 + 495 = 512 is refused as
    // too long.
    panel->OpenLink("http://127.0.0.1/" + std::string(494, 'a')); // 511
    panel->OpenLink("http://127.0.0.1/" + std::string(495, 'a')); // 512
    // The plain address and the one of 511 characters get through. The file address and the one of
    // 512 each raise a box, in the order of the calls.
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
    // On a docked panel of this size the order pane reaches its caps of 287 by 218.
    EXPECT_EQ(panel->Panel1012->Width(), 287);
    EXPECT_EQ(panel->Panel1012->Height(), 218);
    EXPECT_EQ(panel->PanelCmdBtn->Left(), W - panel->PanelCmdBtn->Width());
    // The lists end one pixel short of the command strip, which itself sits flush with the right
    // edge.
    EXPECT_EQ(panel->Panel4->Left() + panel->Panel4->Width() + 1, panel->PanelCmdBtn->Left());
    EXPECT_TRUE(panel->XPTreeView1->Items()->Item(0)->Selected());
    panel->SetText(PanelText::InvestorName, u8"张三"_gbk);
    GuiTest::DrawPending(panel->Panel7->Handle());
    SaveScreenshot(panel->Panel7->Handle(), "trading-docked");
}

TEST_F(TradePanelTest, FloatingDrawsFrameAndCaptionAndDocksAgainOnLogout)
{
    EnterTrading();
    panel->SetText(PanelText::AppTitle, u8"衡远 张三"_gbk);
    panel->FloatClick(true);
    GuiTest::PumpPosted();
    ASSERT_FALSE(panel->Docked());
    // No place has been stored yet, so the panel takes the default width of 800 and is centred in
    // the form.
    EXPECT_EQ(panel->Panel7->Width(), 800);
    EXPECT_EQ(panel->Panel7->Left(), (frame->ClientWidth() - 800) / 2);
    EXPECT_TRUE(panel->XPTabControl1->Visible());
    EXPECT_FALSE(panel->XPTreeView1->Visible());
    // The tabs start right under the caption, which is 24 pixels high.
    EXPECT_EQ(panel->XPTabControl1->Top(), 24);
    // Reads back what is painted: the two outer columns of the frame at x = 0 and 1, then a point
    // in the caption.
    HDC dc = GetDC(panel->Panel7->Handle());
    EXPECT_EQ(GetPixel(dc, 0, 100), RGB(0, 19, 140));
    EXPECT_EQ(GetPixel(dc, 1, 100), RGB(0, 30, 160));
    EXPECT_EQ(GetPixel(dc, 400, 2), RGB(0, 72, 241));
    ReleaseDC(panel->Panel7->Handle(), dc);
    SaveScreenshot(panel->Panel7->Handle(), "trading-floating");

    panel->ShowLinkState(-1);
    GuiTest::DrawPending(panel->Panel7->Handle());
    SaveScreenshot(panel->Panel7->Handle(), "trading-floating-link-lost");

    answer = IDYES;
    panel->CloseClick(false);
    EXPECT_EQ(boxes, std::vector<std::string>{"关闭交易系统？  "});
    // The login page is shown docked, yet the FloatUI setting survives, because docking for a
    // logout is not the user's choice.
    EXPECT_TRUE(panel->Docked());
    EXPECT_TRUE(panel->Settings().FloatUI); // the next login floats again
    EXPECT_EQ(panel->Page(), kPanelLogin);
}

// Pixels of one colour in what a drawing leaves on a white w x h bitmap.
int PixelsOf(COLORREF color, int w, int h, const std::function<void(HDC, RECT&)>& draw)
{
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Made compatible with the screen and not with the new memory context, which starts with a
    // monochrome bitmap and would lose the colours.
    HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(dc, bmp);
    RECT r{0, 0, w, h};
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dc, &r, white);
    DeleteObject(white);
    // The callback may change the rectangle, so the count below uses w and h instead of r.
    draw(dc, r);
    // Counts exact matches of the colour; blended edge pixels of smoothed text do not count.
    int n = 0;
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y)
            n += GetPixel(dc, x, y) == color;
    // A bitmap cannot be deleted while it is selected into a context, so the old one goes back
    // first.
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return n;
}

TEST_F(TradePanelTest, ALostLinkIsBannedInRedAboveADockedPanelUntilItIsBack)
{
    EnterTrading();
    ASSERT_TRUE(panel->Docked());
    std::vector<int> told;
    panel->host.linkStateShown = [&](int state) { told.push_back(state); };
    // The splitter's strip, 400 x 22 pixels; red pixels drawn in it tell the banner.
    auto redPixels = [&] {
        return PixelsOf(RGB(255, 0, 0), 400, 22, [&](HDC dc, RECT& r) { panel->DrawLinkBanner(dc, r); });
    };
    EXPECT_EQ(redPixels(), 0);
    // The three negative states all draw the banner, and the host is told of each in turn,
    // followed by the 0 that clears it.
    for (int lost : {-1, -2, -5}) {
        panel->ShowLinkState(lost);
        EXPECT_GT(redPixels(), 20) << lost;
    }
    panel->ShowLinkState(0);
    EXPECT_EQ(redPixels(), 0);
    EXPECT_EQ(told, (std::vector<int>{-1, -2, -5, 0}));
}

TEST_F(TradePanelTest, ALostLinkIsForgottenByTheLoginPageThatFollows)
{
    EnterTrading();
    std::vector<int> told;
    panel->host.linkStateShown = [&](int state) { told.push_back(state); };
    auto redPixels = [&] {
        return PixelsOf(RGB(255, 0, 0), 400, 22, [&](HDC dc, RECT& r) { panel->DrawLinkBanner(dc, r); });
    };
    panel->ShowLinkState(-2);
    // ShowLinkState is called on the panel alone, so the engine's own copy is set by hand. Logging
    // out must clear both, or the next login page would start with a banner for a link that is
    // gone.
    engine->linkState = -2;
    ASSERT_GT(redPixels(), 20);
    answer = IDYES;
    panel->CloseClick(true);
    EXPECT_EQ(redPixels(), 0);
    EXPECT_EQ(engine->linkState, 0);
    // Without an entry, back() below would be undefined, hence the ASSERT.
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), 0); // the splitter back to its thin bar
}

TEST_F(TradePanelTest, TheChosenOrderFilterTabIsDarkAndTheOtherGrey)
{
    EnterTrading();
    TXPPushRadioButton* cancellable = panel->tradeLists->XPPushRadioButton3;
    TXPPushRadioButton* all = panel->tradeLists->XPPushRadioButton4;
    // Checking one of the two filter tabs leaves the other unchecked, which gives a dark and a
    // grey caption to compare.
    all->SetChecked(true);
    // Wraps the button's own caption handler so that PixelsOf can run it on a bitmap.
    auto caption = [](TXPPushRadioButton* b) {
        return [b](HDC dc, RECT& r) { b->OnDrawCaption(b, dc, &r); };
    };
    const COLORREF dark = RGB(64, 64, 64), grey = RGB(160, 160, 160);
    // Testing for the other tab's colour as well shows that the whole caption changed, not a part
    // of it.
    EXPECT_GT(PixelsOf(dark, 29, 60, caption(all)), 10);
    EXPECT_EQ(PixelsOf(grey, 29, 60, caption(all)), 0);
    EXPECT_GT(PixelsOf(grey, 29, 60, caption(cancellable)), 10);
    EXPECT_EQ(PixelsOf(dark, 29, 60, caption(cancellable)), 0);
}

// The investor's name stands in two-byte cells up the command strip: an
// account of five digits keeps its fifth, in a cell of its own at the foot.
TEST_F(TradePanelTest, TheInvestorsNameKeepsItsLastByteOnTheStrip)
{
    EnterTrading();
    // Sets the name and returns how many dark pixels the strip's draw handler leaves for it.
    auto ink = [&](const std::string& name) {
        panel->SetText(PanelText::InvestorName, name);
        return PixelsOf(RGB(64, 64, 64), 30, 120,
                        [&](HDC dc, RECT& r) { panel->PanelCmdBtn->OnDraw(panel->PanelCmdBtn, dc, &r); });
    };
    // The two names differ in the fifth byte alone, a digit against a blank, so the extra pixels
    // come from that last digit.
    EXPECT_GT(ink("10001"), ink("1000 ") + 5);
    // Half a character is no cell: the strip shows the whole ones.
    EXPECT_EQ(ink(u8"张三丰"_gbk + "\xB7"), ink(u8"张三丰"_gbk + " "));
    // Keeps the equality above from passing merely because nothing was drawn.
    EXPECT_GT(ink(u8"张三丰"_gbk), 20);
}

TEST_F(TradePanelTest, CloseIsAskedOnlyOnTradingPagesAndNoKeepsThePage)
{
    // The panel stands on the login page here, so closing raises no question.
    panel->CloseClick(false);
    EXPECT_TRUE(boxes.empty());
    EnterTrading();
    answer = IDNO;
    panel->CloseClick(false);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(panel->Page(), kPanelTrading);
}

TEST_F(TradePanelTest, LogoutGivesTheProgramBackTheTitleTheSettingsName)
{
    // The title comes from the user folder's file; logging out restores it in place of the one
    // with the investor's name.
    dir.Write("user/usersetting.ini", "[AppTitle]\nTitle=" + u8"交易终端"_gbk + "\n");
    EnterTrading();
    panel->SetText(PanelText::AppTitle, u8"交易终端 张三"_gbk);
    panel->CloseClick(false);
    EXPECT_EQ(GbkToUtf8(panel->GetText(PanelText::AppTitle)), "交易终端");
}

TEST_F(TradePanelTest, LockUnlocksOnlyWithTheLoginPassword)
{
    panel->XPListBox1->Items()->Add("sim");
    panel->XPListBox1->SetItemIndex(0);
    EnterTrading();
    // Locking reuses the login page: the login button turns into the unlock button and the code
    // field is hidden.
    panel->LockClick();
    EXPECT_EQ(panel->Page(), kPanelLogin);
    EXPECT_EQ(GbkToUtf8(panel->XPButton5->Caption()), "解锁");
    EXPECT_FALSE(panel->XPEditSK1->Visible());
    panel->XPComboBox1->SetText("8001");
    panel->XPEdit5->SetText("wrong");
    panel->LoginClick();
    // A refused password leaves the lock on and explains itself in the same label as a refused
    // login.
    EXPECT_TRUE(panel->Locked());
    EXPECT_EQ(GbkToUtf8(panel->Label10->Caption()), "交易密码错误。");
}

TEST_F(TradePanelTest, ConditionOrdersWithoutTheRightWarnAndKeepThePage)
{
    EnterTrading();
    EXPECT_FALSE(panel->Navigate(4));
    EXPECT_EQ(boxes, std::vector<std::string>{"您没有使用条件单的权限。  "});
    EXPECT_EQ(panel->Page(), kPanelTrading);
    // The bit 0x08 is the right for condition orders. It takes effect on the next Navigate,
    // without a new set-up.
    panel->rights = 0x08;
    EXPECT_TRUE(panel->Navigate(4));
    EXPECT_EQ(panel->Page(), kPanelConditions);
    EXPECT_TRUE(panel->Navigate(1));
    EXPECT_EQ(panel->Page(), kPanelOrders);
    EXPECT_TRUE(panel->OwnerDrawPanel2->Visible());
    // On its own page the order list takes the full width of the lists block.
    EXPECT_EQ(panel->OwnerDrawPanel2->Width(), panel->Panel4->Width());
}

TEST_F(TradePanelTest, BankEntryWithAnAddressOpensItInsteadOfThePage)
{
    // Written after the panel was built, so the address is read later than construction.
    dir.Write("cfg/Trading.ini", "[Option]\r\nBankSecuWeb=https://127.0.0.1/bank\r\n");
    EnterTrading();
    // False means that no page was changed: the address went to the shell and the trading page
    // stays.
    EXPECT_FALSE(panel->Navigate(8));
    EXPECT_EQ(opened, std::vector<std::string>{"https://127.0.0.1/bank"});
    EXPECT_EQ(panel->Page(), kPanelTrading);
}

} // namespace

namespace {

// Adds nothing to its base; it gives the navigation tests a suite name of their own.
class TradePanelNavigationTest : public TradePanelTest {};

TEST_F(TradePanelNavigationTest, SetupTrimsBankAndStatisticsAndAddsCustomItemsOnce)
{
    // Walks the top-level nodes through their siblings and returns the captions as UTF-8.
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
    dir.Write("cfg/usersetting.ini", u8"[treeView]\r\ntreeItem1=行情:more\r\ntreeItem2=资讯\r\n"_gbk);
    // The old panel is destroyed first. A single reset with the new pointer would build the second
    // panel while the first still lived.
    panel.reset();
    panel.reset(CreateTradePanel(frame.get(), *engine));
    // Ten entries less the two switched off, plus two custom ones, makes ten again. What follows
    // the colon in a custom entry is not shown.
    EXPECT_EQ(captions(), (std::vector<std::string>{"交易", "当日委托", "当日成交", "持仓", "条件单", "查询",
                                                    "参数设置", "帮助及说明", "行情", "资讯"}));
    EXPECT_EQ(panel->XPTabControl1->Tabs()->Count(), 8);
    // A second set-up on the same panel must not append the custom entries again.
    panel->Reset(0);
    EXPECT_EQ(captions().size(), 10u);
}

TEST_F(TradePanelNavigationTest, BankNameNamesTheNodeAfterItsBlankAndTheTabWhole)
{
    dir.Write("cfg/Trading.ini", u8"[Option]\r\nBankSecuName=中行 银证转账\r\n"_gbk);
    panel->Reset(0);
    // The tree shows the part after the blank, while the tab keeps the whole name.
    EXPECT_EQ(GbkToUtf8(panel->XPTreeView1->Items()->GetFirstNode()->Owner()->Item(8)->Text()), "银证转账");
    EXPECT_EQ(GbkToUtf8(panel->XPTabControl1->Tabs()->Strings(8)), "中行 银证转账");

    // The user's copy of Trading.ini names it when it holds the key.
    WritePrivateProfileString("Option", "BankSecuName", u8"工行 转账"_gbk, ConfigureMgr::UserPath(8));
    // The tab already carries the first name, so it is removed to make the set-up add it again
    // with the new one.
    panel->XPTabControl1->Tabs()->Delete(8);
    panel->Reset(0);
    // The user's key has done its work once Reset has run and is taken out before the checks.
    ConfigureMgr::DeleteKey("Option", "BankSecuName", ConfigureMgr::UserPath(8));
    EXPECT_EQ(GbkToUtf8(panel->XPTreeView1->Items()->GetFirstNode()->Owner()->Item(8)->Text()), "转账");
    EXPECT_EQ(GbkToUtf8(panel->XPTabControl1->Tabs()->Strings(8)), "工行 转账");
}

TEST_F(TradePanelNavigationTest, FrameReachesControlsPagesAndLockByName)
{
    // The frame reaches the panel through this global, which the panel under test must have set to
    // its own access object.
    ASSERT_EQ(g_FrameTradePanel, panel->FrameAccess());
    FrameTradePanel& p = *g_FrameTradePanel;
    EXPECT_EQ(p.Control("XPEdit5"), panel->XPEdit5->Handle());
    // An unknown name yields a null handle, not a failure.
    EXPECT_EQ(p.Control("NoSuchControl"), nullptr);
    p.FocusControl("XPEdit5");
    EXPECT_EQ(p.FocusName(), "XPEdit5");
    // XPEdit5 lies on Panel11, so the focus counts as inside that panel but not inside Panel13.
    EXPECT_TRUE(p.FocusInside("Panel11"));
    EXPECT_FALSE(p.FocusInside("Panel13"));
    EnterTrading();
    EXPECT_EQ(p.PageTag(), kPanelTrading);
    // Selecting a node has the same effect as a click: node 2 brings up the trades page.
    p.SelectNode(2);
    EXPECT_EQ(p.PageTag(), kPanelTrades);
    EXPECT_EQ(p.SelectedNode(), 2);
    // The collapse button folds the order pane; the frame's idle focus and F12 see it.
    EXPECT_FALSE(p.Collapsed());
    panel->XPButton48->Click();
    EXPECT_TRUE(p.Collapsed());
    panel->XPButton48->Click();
    EXPECT_FALSE(p.Collapsed());
    // A handler is run by its name together with the name of the control that stands as its
    // sender.
    p.Run("OnTradeLockClick", "XPButtonCmdLock");
    EXPECT_TRUE(p.Locked());
    EXPECT_EQ(p.PageTag(), kPanelLogin);
}

} // namespace

namespace {

// Adds nothing to its base; it names the suite for order-entry modes, list splitting, accounts and
// the pad.
class TradePanelModesTest : public TradePanelTest {};

TEST_F(TradePanelModesTest, EachModePlacesItsOrderPane)
{
    // Measured before the modes change, as the expected positions below are built from these
    // widths.
    const int W = panel->Panel7->Width();
    const int cmd = panel->PanelCmdBtn->Width(), btn = panel->XPButton48->Width();
    // Keyboard mode: lists first, the order pane and "<" next to the command strip.
    dir.Write("cfg/Consign.ini", "[Script]\r\nSimpleUI=0\r\n");
    // Reset reads the template again, so the mode just written takes effect without a new panel.
    panel->Reset(0);
    EnterTrading();
    EXPECT_EQ(panel->Mode(), 1);
    EXPECT_TRUE(panel->Panel12->Visible());
    EXPECT_FALSE(panel->Panel1012->Visible());
    EXPECT_EQ(panel->XPButton48->Left(), W - btn - cmd);
    // From the right edge inwards come the command strip, the collapse button and then the order
    // pane of 287 pixels.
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
    // In this mode the lists keep a gap of 2 pixels to the tree, which the keyboard mode does not
    // have.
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
    // The handler is called directly with an empty structure, the way Windows asks for the
    // smallest size during a resize.
    panel->Panel7->OnGetMinMaxInfo(panel->Panel7, &info);
    EXPECT_EQ(info.ptMinTrackSize.x, 320);
    EXPECT_EQ(info.ptMinTrackSize.y, 265);
    panel->Panel7->SetBounds(0, 0, 320, 265);
    GuiTest::PumpPosted();
    // 320 - 24 - 10 - 6 = 280, below the cap of 287, so the order pane shrinks with the panel.
    EXPECT_EQ(panel->Panel1012->Width(), 320 - 24 - 10 - 6);
    // The strip has to end by 317, which leaves the last 3 pixels to the frame.
    EXPECT_LE(panel->PanelCmdBtn->Left() + panel->PanelCmdBtn->Width(), 317);
}

} // namespace

namespace {

TEST_F(TradePanelModesTest, ADraggedListSplitSurvivesTheNextLayout)
{
    EnterTrading();
    const int H = panel->Panel4->Height();
    panel->DragListSplitter(100);
    // The lower list begins 3 pixels below the place the splitter was dragged to: 100 + 3.
    EXPECT_NEAR(panel->OwnerDrawPanel2->Top(), 103, 1);
    panel->Layout();
    // Layout works the place out again from the stored ratio, so a pixel may be lost to rounding.
    EXPECT_NEAR(panel->OwnerDrawPanel2->Top(), 103, 1);
    EXPECT_NEAR(panel->OwnerDrawPanel2->Height(), H - 103, 1);
    EXPECT_EQ(panel->OwnerDrawPanel3->Top(), 0);
    // A drag beyond the limits stops at the ratio's bounds.
    panel->DragListSplitter(2);
    panel->Layout();
    // The upper list keeps at least 293023 millionths of the height. With a height of 200,
    // int(58.6) = 58 and the lower list gets 200 - 58 - 3 = 139.
    EXPECT_NEAR(panel->OwnerDrawPanel2->Height(), H - int(293023 * 1e-6 * H) - 3, 1);
}

} // namespace

namespace {

TEST_F(TradePanelModesTest, ClearingAccountsAsksAndEmptiesTheList)
{
    dir.Write("user/Consign.ini", "[]\r\nAccountCount=2\r\nAccount0=a1\r\nAccount1=a2\r\n");
    // The account list is read during set-up, so the file written above needs a Reset to show.
    panel->Reset(0);
    ASSERT_EQ(panel->XPComboBox1->Items()->Count(), 2);
    EXPECT_EQ(panel->XPComboBox1->Text(), "a1");
    // No must leave the list as it is; the same click answered with Yes then empties it.
    answer = IDNO;
    panel->ClearAccountsClick();
    EXPECT_EQ(panel->XPComboBox1->Items()->Count(), 2);
    answer = IDYES;
    panel->ClearAccountsClick();
    // The question came up once per click, also for the one that was declined.
    EXPECT_EQ(boxes, (std::vector<std::string>{"确认清空记录的所有ruv账号？", "确认清空记录的所有ruv账号？"}));
    EXPECT_EQ(panel->XPComboBox1->Items()->Count(), 0);
    EXPECT_EQ(panel->XPComboBox1->Text(), "");
    EXPECT_EQ(GetPrivateProfileString("", "AccountCount", "", "../user/Consign.ini"), "0");
}

} // namespace

namespace {

// Joins the captions of the ten pad keys in key order, so two arrangements can be compared as
// strings.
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
    // A shuffle can repeat the previous order by chance, so up to five set-ups are tried before
    // the test fails.
    for (int i = 0; i < 5 && !reshuffled; ++i) {
        panel->Reset(0);
        reshuffled = PadOrder(*panel) != first;
    }
    EXPECT_TRUE(reshuffled);

    panel->XPListBox1->Items()->Add("sim");
    panel->XPListBox1->SetItemIndex(0);
    panel->XPComboBox1->SetText("8001");
    panel->XPEdit5->SetText("pw");
    bool redrawn = false;
    // A new code can equal the old one by chance, hence up to three wrong attempts.
    for (int i = 0; i < 3 && !redrawn; ++i) {
        const std::string code = panel->VerifyCode();
        // Picks a code that is certain to be wrong: "0000", or "1111" when the real one is "0000".
        panel->XPEditSK1->SetText(code == "0000" ? "1111" : "0000");
        panel->LoginClick();
        redrawn = panel->VerifyCode() != code;
    }
    EXPECT_TRUE(redrawn);
    EXPECT_EQ(GbkToUtf8(panel->Label10->Caption()), "请填入正确的验证码。");
}

} // namespace

namespace {

// Once its tasks are done the task page goes back to the positions when the
// run started there, and to 交易 from anywhere else.
TEST_F(TradePanelModesTest, TaskPageReturnsToThePositionsOrElseTheTradingPage)
{
    // Pairs of the page a run starts from and the page expected after it; the positions page alone
    // leads back to itself among the others that lead to trading.
    const int cases[][2] = {{kPanelPositions, kPanelPositions}, {kPanelOrders, kPanelTrading},
                            {kPanelTrades, kPanelTrading},       {kPanelTrading, kPanelTrading},
                            {kPanelQuery, kPanelTrading},        {kPanelConditions, kPanelTrading},
                            {kPanelBank, kPanelTrading}};
    for (const auto& c : cases) {
        panel->ShowPage(c[0]);
        // The page left by this call is the start of the run that ConfirmClick later judges by.
        // The task queue is empty, so no question is asked.
        panel->ShowPage(kPanelTasks);
        EXPECT_TRUE(panel->Panel13->Visible());
        EXPECT_TRUE(panel->PanelCmdBtn->Visible());
        panel->ConfirmClick();
        EXPECT_EQ(panel->Page(), c[1]) << c[0];
    }
    // Under a lock the task page must not replace the login page, or it would uncover the panel
    // without a password.
    panel->LockClick();
    panel->ShowPage(kPanelTasks);
    EXPECT_EQ(panel->Page(), kPanelLogin);
}

} // namespace

namespace {

// The automatic orders a login found, the condition orders and the task page,
// as the panel hosts them.
class TradePanelAutoOrdersTest : public TradePanelTest {
protected:
    void TearDown() override
    {
        // The list of condition orders is global, so it is emptied for the next test, and the menu
        // hook is dropped because it captures that test's local variables.
        ConditionOrders.RemoveAll();
        SetMenuChoiceHook(nullptr);
        TradePanelTest::TearDown();
    }
    // Puts an automatic order straight into the engine's list, as if the login had found it.
    // Fields not set here stay zero.
    void Keep(const char* code, const char* ref, double price)
    {
        CKestOrderField o{};
        std::strcpy(o.Code, code);
        std::strcpy(o.ExchangeId, "SHFE");
        std::strcpy(o.OrderRef, ref);
        o.Status = 'p';
        o.Direction = '0';
        o.OffsetFlag = '0';
        o.PriceType = '2';
        o.Price = price;
        o.Volume = 2;
        engine->orders.AddOrder(o);
    }
    // Adds a condition order to the global list. It names a code but no instrument, which matters
    // when a row is selected.
    void Condition(const char* code, uint8_t kind)
    {
        ConditionOrder c{};
        std::strcpy(c.Code, code);
        c.Direction = '1';
        c.OffsetFlag = '0';
        c.TriggerKind = kind;
        c.PriceKind = 3;
        c.Volume = 1;
        ConditionOrders.Add(c);
    }
};

TEST_F(TradePanelAutoOrdersTest, LocalOrdersPageListsWhatTheLoginKeptAndItsMenuDeletesTheSelectedRow)
{
    Keep("cu2405", "10000001", 4000);
    Keep("al2405", "10000002", 19000);
    Condition("IF2406", 2);
    // Brings the two kept orders and the condition order together into the three rows checked
    // below.
    engine->ListAutoOrders();
    panel->Panel7->SetHeight(300);
    panel->ShowPage(kPanelLocalOrders);
    GuiTest::PumpPosted();
    TXPListView* list = panel->LocalOrdersPage()->XPListView5;
    ASSERT_TRUE(list->Visible());
    ASSERT_EQ(list->Items()->Count(), 3);
    // 1000 wide: the notice takes one line, the list starts under it.
    EXPECT_EQ(list->Top(), 26);
    EXPECT_EQ(list->Columns()->Items(3)->Width, 360);
    // 商品 as wide as the trading lists' code column; the small images make rows of 20 pixels.
    EXPECT_EQ(list->Columns()->Items(1)->Width, 64);
    ASSERT_NE(list->SmallImages, nullptr);
    // The distance between the tops of two neighbouring rows is the row height.
    EXPECT_EQ(list->SubItemRect(1, 0).top - list->SubItemRect(0, 0).top, 20);
    EXPECT_EQ(panel->LocalOrdersPage()->XPButton51->Top(), panel->Panel21->Height() - 30);
    // The "删除" link is blue; the odd rows are grey.
    HDC dc = GetDC(list->Handle());
    const RECT link = list->SubItemRect(0, 4);
    bool blue = false;
    // The search stops at the first bluish pixel. Limits are used instead of an exact colour
    // because smoothed text blends with its background.
    for (int x = link.left; x < link.right && !blue; ++x)
        for (int y = link.top; y < link.bottom && !blue; ++y)
            blue = GetBValue(GetPixel(dc, x, y)) > 200 && GetRValue(GetPixel(dc, x, y)) < 120;
    EXPECT_TRUE(blue);
    const RECT odd = list->SubItemRect(1, 0);
    // The sample lies near the cell's upper right corner, away from the text, so it shows the
    // background.
    EXPECT_EQ(GetPixel(dc, odd.right - 2, odd.top + 1), RGB(245, 245, 245));
    ReleaseDC(list->Handle(), dc);
    SaveScreenshot(panel->Panel7->Handle(), "local-orders-page");

    // Choosing a row moves the active chart or table to its instrument.
    auto* table = new CContractInfo[1]{};
    std::strcpy(table[0].Code, "cu2405");
    table[0].Stock.market = 0;
    table[0].Stock.group = 0;
    table[0].Stock.index = 3;
    ReplaceContractTable(table, 1);
    std::vector<STKPTR> shown;
    panel->host.showInstrument = [&](STKPTR p) { shown.push_back(p); };
    list->SetSelected(list->Items()->Item(0));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], table[0].Stock);
    // IF2406 is not in the table of one contract, so no second call reaches the host.
    list->SetSelected(list->Items()->Item(2)); // a condition order without an instrument
    EXPECT_EQ(shown.size(), 1u);
    ReplaceContractTable(nullptr, 0);

    // A right click off the selected row opens nothing; on it, "删除" removes that entry.
    int menus = 0;
    // Takes the place of the popup menu: counts the openings and chooses the first entry.
    SetMenuChoiceHook([&](TMenuItem* root) {
        ++menus;
        return root->Items(0);
    });
    const RECT second = list->SubItemRect(1, 1);
    // Row 2 is still selected while the click lands on row 1, so no menu may open; it would act on
    // a row other than the one clicked.
    list->OnMouseDown(list, mbRight, TShiftState(), second.left + 2, second.top + 2);
    EXPECT_EQ(menus, 0);
    list->SetSelected(list->Items()->Item(1));
    list->OnMouseDown(list, mbRight, TShiftState(), second.left + 2, second.top + 2);
    EXPECT_EQ(menus, 1);
    // Row 1 was the order 10000002. The other kept order remains, and the list drops from three
    // rows to two.
    ASSERT_EQ(engine->orders.GetSize(), 1);
    EXPECT_STREQ(engine->orders.GetData()[0].OrderRef, "10000001");
    EXPECT_EQ(list->Items()->Count(), 2);

    // Narrower than 842: the notice wraps and the list moves down.
    frame->SetClientWidth(800);
    GuiTest::PumpPosted();
    EXPECT_EQ(list->Top(), 38);
    // 触发条件 gives way so that every column stays in the list.
    int columns = 0;
    for (int i = 0; i < list->Columns()->Count(); ++i)
        columns += list->Columns()->Items(i)->Width;
    EXPECT_LE(columns, list->Width() - 16);
    // The column keeps its 360 pixels while the list is at least 581 wide, and below that takes
    // what the other columns' 221 leave.
    EXPECT_EQ(list->Columns()->Items(3)->Width, std::min(360, list->Width() - 221));
}

TEST_F(TradePanelAutoOrdersTest, ConditionOrdersShowOnF5OnlyWithTheRightFromTheQuoteLogin)
{
    Condition("IF2406", 2);
    Condition("cu2405", 3);
    EnterTrading();
    // 0x04 grants stop orders alone. 0x0C adds 0x08, and the condition page opens with it.
    panel->SetRights(0x04);
    EXPECT_TRUE(engine->stopOrderRight);
    EXPECT_FALSE(engine->conditionOrderRight);
    EXPECT_FALSE(panel->Navigate(4));
    panel->SetRights(0x0C);
    EXPECT_TRUE(engine->conditionOrderRight);
    ASSERT_TRUE(panel->Navigate(4));
    GuiTest::PumpPosted();
    TConditionOrderPage* page = panel->ConditionOrderPage();
    EXPECT_TRUE(panel->XPTabControl4->Visible());
    // The page fills the whole lists block in both directions.
    EXPECT_EQ(page->Width(), panel->Panel4->Width());
    EXPECT_EQ(page->Height(), panel->Panel4->Height());
    EXPECT_EQ(page->XPTabControl4->TabIndex(), 0);
    EXPECT_EQ(page->XPListViewConditionOrder->Items()->Count(), 2);
    SaveScreenshot(panel->Panel7->Handle(), "condition-orders-page");
}

TEST_F(TradePanelAutoOrdersTest, TheOrderEntrysConditionButtonChecksItsFieldsThenShowsTheNewOrder)
{
    auto* table = new CContractInfo[1]{};
    std::strcpy(table[0].Code, "cu2405");
    table[0].PriceTick = 10;
    ReplaceContractTable(table, 1);
    EnterTrading();
    int dialogs = 0;
    // Stands in for showing the dialog: enters a price, clicks its button and returns the result
    // the dialog then holds.
    panel->ConditionOrderPage()->runDialog = [&](TForm& form) {
        ++dialogs;
        auto& dialog = static_cast<TSetConditionOrderDlg&>(form);
        dialog.XPPriceEdit2->SetText("70000");
        dialog.XPButton1->Click();
        return int(dialog.ModalResult());
    };
    using E = TTradePanel::ConditionEntry;
    // The cases follow the order of the checks: the right, an empty code, a price that is no
    // number, an unknown code, then the tick. 70005 is no multiple of 10. The last case passes
    // with the code in capitals, so case does not matter.
    const struct {
        unsigned rights;
        const char* code;
        const char* price;
        E result;
        const char* box;
    } cases[] = {
        {0x00, "cu2405", "对手价", E::NoRight, "您没有使用条件单的权限。  "},
        {0x08, "", "对手价", E::Instrument, "请先选择商品。  "},
        {0x08, "cu2405", "abc", E::Price, "请填入正确的下单价格。  "},
        {0x08, "xx9999", "70000", E::Instrument, "指定的商品不存在或不可交易。  "},
        {0x08, "cu2405", "70005", E::Price, "下单价格应为 10.00 的倍数。  "},
        {0x08, "CU2405", "对手价", E::Saved, nullptr},
    };
    for (const auto& c : cases) {
        boxes.clear();
        panel->rights = c.rights;
        EXPECT_EQ(panel->NewConditionOrder(c.code, 0, 0, Utf8ToGbk(c.price), 2), c.result) << c.code << c.price;
        EXPECT_EQ(boxes, c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{});
    }
    // The five refusals ended before the dialog; the one accepted case opened it and added a
    // single order with the volume passed in.
    EXPECT_EQ(dialogs, 1);
    ASSERT_EQ(ConditionOrders.GetSize(), 1);
    EXPECT_EQ(ConditionOrders.GetData()[0].Volume, 2);
    EXPECT_EQ(panel->Page(), kPanelConditions);
    EXPECT_EQ(panel->ConditionOrderPage()->XPListViewConditionOrder->Items()->Count(), 1);
    ReplaceContractTable(nullptr, 0);
}

// While tasks run, the task page offers its one button in the middle under
// a box that ends where the page does; 退出 would log out under them.
TEST_F(TradePanelAutoOrdersTest, TaskPageCentresItsOneButtonUnderAWholeBox)
{
    EnterTrading();
    for (bool floating : {false, true}) {
        if (floating)
            panel->FloatClick(true);
        // An entry in the queue is what makes the page count tasks as running.
        engine->tasks.queue.Add(OrderScript{});
        engine->tasks.buttonCaption = u8"中止"_gbk;
        panel->ShowPage(kPanelTasks);
        // The log callback is called directly, since no task really runs here.
        engine->tasks.onLogLine(u8"<2024-03-06 09:30:00.000> 开始"_gbk);
        GuiTest::PumpPosted();
        const int pw = panel->Panel13->Width(), ph = panel->Panel13->Height();
        EXPECT_FALSE(panel->XPButton18->Visible()) << floating;
        EXPECT_TRUE(panel->XPButton19->Visible()) << floating;
        // The space to the right of the button. It may differ from the left by one pixel when the
        // remainder is odd.
        const int left = panel->XPButton19->Left(), right = pw - left - panel->XPButton19->Width();
        EXPECT_LE(std::abs(left - right), 1) << floating;
        EXPECT_EQ(panel->XPButton19->Top(), ph - 27) << floating;
        EXPECT_EQ(panel->XPRichEdit1->Left(), 0);
        EXPECT_EQ(panel->XPRichEdit1->Width(), pw) << floating;
        // The box ends 31 pixels above the page's bottom, 4 above the button that starts at 27.
        EXPECT_EQ(panel->XPRichEdit1->Height(), ph - 31) << floating;
        EXPECT_LE(panel->Panel13->Left() + pw, panel->PanelCmdBtn->Left()) << floating;
        if (!floating)
            SaveScreenshot(panel->Panel7->Handle(), "trade-panel-task-page");
        // Emptied before the second round floats the panel, so each round begins with one task of
        // its own.
        engine->tasks.queue.RemoveAll();
    }
}

TEST_F(TradePanelAutoOrdersTest, TaskPageShowsTheLogAndAbortsOnlyWhenTheUserAgrees)
{
    EnterTrading();
    // Goes to the positions first, so the run has a start page other than the default to return
    // to.
    panel->Navigate(3);
    engine->tasks.queue.Add(OrderScript{});
    engine->tasks.buttonCaption = u8"中止"_gbk;
    panel->ShowPage(kPanelTasks);
    engine->tasks.onLogLine(u8"<2024-03-06 09:30:00.000> 开始"_gbk);
    EXPECT_EQ(GbkToUtf8(panel->XPButton19->Caption()), "中止");
    EXPECT_NE(panel->XPRichEdit1->Lines()->Text().find(u8"开始"_gbk), std::string::npos);

    // Declining must leave the page and the queued task untouched.
    answer = IDNO;
    panel->ConfirmClick();
    EXPECT_EQ(boxes, std::vector<std::string>{"中止所有的任务吗？  "});
    EXPECT_EQ(panel->Page(), kPanelTasks);
    EXPECT_EQ(engine->tasks.queue.GetSize(), 1);

    answer = IDYES;
    panel->ConfirmClick();
    // Agreeing empties the queue, leaves the page and resets the button's caption and the log for
    // the next run.
    EXPECT_TRUE(engine->tasks.queue.IsEmpty());
    EXPECT_EQ(panel->Page(), kPanelPositions); // where the run started
    EXPECT_EQ(GbkToUtf8(panel->XPButton19->Caption()), "确认");
    EXPECT_TRUE(panel->XPRichEdit1->Lines()->Text().empty());

    // A run whose task fails keeps the page with "确定"; it then returns without asking.
    panel->Navigate(0);
    engine->page = kPanelTrading;
    OrderScript task{};
    // No contract has this code, so the task fails as soon as it starts and the page stays up with
    // the result.
    std::strcpy(task.Code, "nosuch");
    task.Volume = 1;
    engine->tasks.queue.Add(task);
    engine->tasks.Start();
    EXPECT_EQ(panel->Page(), kPanelTasks);
    EXPECT_EQ(GbkToUtf8(panel->XPButton19->Caption()), "确定");
    EXPECT_NE(panel->XPRichEdit1->Lines()->Text().find(u8"1 个任务失败"_gbk), std::string::npos);
    // Boxes from the earlier part are already in the list, so the count is remembered and compared
    // instead of expecting it empty.
    const size_t asked = boxes.size();
    panel->ConfirmClick();
    EXPECT_EQ(boxes.size(), asked);
    EXPECT_EQ(panel->Page(), kPanelTrading);
    panel->LockClick();
    // The lock is passed on to the tasks as well, and the task page cannot replace the login page
    // while it lasts.
    EXPECT_TRUE(engine->tasks.panelLocked);
    panel->ShowPage(kPanelTasks);
    EXPECT_EQ(panel->Page(), kPanelLogin);
}

} // namespace

namespace {

class TradePanelDragTest : public TradePanelTest {};

TEST_F(TradePanelDragTest, AFloatingPanelMovesByItsCaptionAndSizesByItsCornerDownToItsMinimum)
{
    EnterTrading();
    panel->FloatClick(true);
    GuiTest::PumpPosted();
    ASSERT_FALSE(panel->Docked());
    // Drags with real mouse input: the point is given in the panel's client area, the distance in
    // relative mouse moves.
    auto drag = [&](int x, int y, int dx, int dy) {
        POINT p{x, y};
        ClientToScreen(panel->Panel7->Handle(), &p);
        SetCursorPos(p.x, p.y);
        mouse_event(MOUSEEVENTF_MOVE, 0, 0, 0, 0);
        mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
        // Negative distances are passed as wrapped unsigned values, which the function takes as
        // signed again.
        mouse_event(MOUSEEVENTF_MOVE, DWORD(dx), DWORD(dy), 0, 0);
        mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
        GuiTest::PumpPosted();
    };
    const int left = panel->Panel7->Left(), top = panel->Panel7->Top();
    // Row 10 lies in the caption of 24 pixels, so the press moves the panel instead of reaching a
    // control.
    drag(300, 10, -40, 30);
    EXPECT_EQ(panel->Panel7->Left(), left - 40);
    EXPECT_EQ(panel->Panel7->Top(), top + 30);
    // Starts on the last pixel of the lower right corner and pulls far past the smallest size, so
    // the limits must stop it.
    drag(panel->Panel7->Width() - 1, panel->Panel7->Height() - 1, -2000, -2000);
    EXPECT_EQ(panel->Panel7->Width(), kFloatMinWidth);
    EXPECT_EQ(panel->Panel7->Height(), kFloatMinHeight);
    // Sizing by the lower right corner must leave the left edge where the first drag put it.
    EXPECT_EQ(panel->Panel7->Left(), left - 40);
    // The pages follow the new size.
    EXPECT_LE(panel->Panel4->Left() + panel->Panel4->Width(), kFloatMinWidth);
}

} // namespace

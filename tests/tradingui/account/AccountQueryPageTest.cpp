// The queries page against trade-sim: what each tab sends, the dates it
// refuses before sending, and the password change.
#include "controls/XPButton.h"
#include "controls/XPComboBox.h"
#include "controls/XPEdit.h"
#include "controls/XPMemo.h"
#include "controls/XPRadioButton.h"
#include "controls/XPTabControl.h"
#include "platform/Printer.h"
#include "platform/VclDialogs.h"
#include "support/Screenshot.h"
#include "support/ShownImage.h"
#include "tradingui/account/TAccountQueryPage.h"
#include "tradingui/account/TradeSimPanel.h"

#include <gtest/gtest.h>

namespace {

// Each test calls LogInToQueries first: it sets page, which is null until then and which Tab,
// Hint, HintRed and Memo use without a check. The controls hold GBK text, so the readers convert
// it to UTF-8 before it is compared with the literals here.
class AccountQueryPage : public TradeSimPanelTest {
protected:
    // The default interval of 0 lets a test send one query right after another; a test of the
    // waiting message passes its own number of seconds.
    void LogInToQueries(int intervalSeconds = 0)
    {
        dir.Write("cfg/usersetting.ini", "[chaxun]\r\nItem1=资金状况\r\nItem2=结算单\r\nItem3=持仓明细\r\nItem4=历史成交\r\n"
                                         u8"Item5=交易统计\r\nItem6=出入金\r\nItem7=修改密码\r\n"_gbk);
        dir.Write("cfg/Consign.ini", "[UI]\r\nQueryInterval=" + std::to_string(intervalSeconds) + "\r\n");
        // A fatal failure in here leaves this helper alone, so the tests wrap their call in the
        // same macro; otherwise they would go on with a null page.
        ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
        panel->ShowPage(kPanelQuery);
        page = panel->QueryPage();
    }

    void Tab(int item)
    {
        // Items count from 1 as in the ini file, tab indexes from 0: the position details are
        // Item3 and sit at index 2.
        page->XPTabControl2->SetTabIndex(item - 1);
        // The handler is called by hand, so the switch does not depend on SetTabIndex raising the
        // event.
        page->XPTabControl2Change(nullptr);
    }
    std::string Hint() const { return GbkToUtf8(page->Label22->Caption()); }
    // TColor keeps red in the low byte, so 0x0000FF is pure red.
    bool HintRed() const { return page->Label22->Font()->Color() == TColor(0x0000FF); }
    std::string Memo() const { return GbkToUtf8(page->XPMemo3->Lines()->Text()); }

    TAccountQueryPage* page = nullptr;
};

TEST_F(AccountQueryPage, FundsFillTheMemoAndASecondPressWithinTheIntervalWaits)
{
    // Ten seconds is longer than the wait of at most 3 seconds for the first answer, so the second
    // press still falls within the interval.
    ASSERT_NO_FATAL_FAILURE(LogInToQueries(10));
    Tab(TAccountQueryPage::kFunds);
    EXPECT_EQ(page->XPEdit3->Text(), TradeGetTradeDate());
    EXPECT_FALSE(page->XPEdit11->Visible());
    page->XPButton27Click(nullptr);
    EXPECT_EQ(Hint(), "正在查询资金状况...");
    ASSERT_TRUE(GuiTest::PumpUntil([&] { return Memo().find("资金账号") != std::string::npos; }, 3000));
    EXPECT_NE(Memo().find("8001"), std::string::npos);
    SaveScreenshot(panel->Panel7->Handle(), "account-query");

    page->XPButton27Click(nullptr);
    EXPECT_EQ(Hint(), "为减轻对服务器的压力，两次查询之间应间隔 10 秒。");
    EXPECT_TRUE(HintRed());
    EXPECT_NE(Memo().find("资金账号"), std::string::npos); // nothing sent, nothing emptied
}

// Chosen in the navigation, the page sets its tab up again: the funds tab
// shows the trading date, known only since the login; a chosen tab is drawn
// as the chosen one at once.
TEST_F(AccountQueryPage, TheNavigationOpensTheTabAfreshAndAChosenTabIsDrawnChosen)
{
    ASSERT_NO_FATAL_FAILURE(LogInToQueries());
    panel->ShowPage(kPanelTrading);
    // Emptied while another page is shown, so a date found after Navigate can only have been
    // filled in again.
    page->XPEdit3->SetText("");
    ASSERT_TRUE(panel->Navigate(5));
    EXPECT_EQ(page->XPEdit3->Text(), TradeGetTradeDate());

    TXPTabControl* tabs = page->XPTabControl2;
    const COLORREF top = RGB(0xE6, 0x8B, 0x2C); // the chosen tab's top edge
    // Counts the pixels near the highlight colour in a strip two pixels high on the tab's top
    // edge.
    auto topOf = [&](int tab) {
        const RECT r = XPTabRect(tabs, tab);
        return CountShownNear(tabs, RECT{r.left, r.top - 1, r.right, r.top + 1}, top);
    };
    // The result is not checked here: the assertion after it fails with the pixel count, which
    // tells more than a timeout.
    GuiTest::PumpUntil([&] { return topOf(0) > 10; }, 5000);
    ASSERT_GT(topOf(0), 10);
    Tab(TAccountQueryPage::kPositionDetails);
    // Waits for both halves of the change, the new tab highlighted and the old one no longer so; a
    // half-drawn state would pass neither check below.
    GuiTest::PumpUntil([&] { return topOf(2) > 10 && topOf(0) == 0; }, 5000);
    EXPECT_GT(topOf(2), 10);
    EXPECT_EQ(topOf(0), 0);
    SaveScreenshot(panel->Panel7->Handle(), "account-query-positions");
}

TEST_F(AccountQueryPage, TheStatementOfADayComesIntoTheMemo)
{
    ASSERT_NO_FATAL_FAILURE(LogInToQueries());
    Tab(TAccountQueryPage::kStatement);
    EXPECT_TRUE(page->XPRadioButton6->Visible());
    EXPECT_TRUE(page->XPEdit11->Text().empty());
    page->XPEdit11->SetText("20240305");
    page->XPButton27Click(nullptr);
    // Read before any messages are pumped, while the query is still under way; the answer replaces
    // this hint.
    EXPECT_EQ(Hint(), "正在查询结算单...");
    ASSERT_TRUE(GuiTest::PumpUntil([&] { return Memo().find("交易结算单") != std::string::npos; }, 3000));
    EXPECT_NE(Memo().find("日期：20240305"), std::string::npos);
    // Answered: the date is free for the next query and the hint says how.
    EXPECT_TRUE(page->XPEdit11->Text().empty());
    EXPECT_EQ(Hint(), "日期格式为YYYYMMDD，如20070801。不填日期则查询当日。");
}

TEST_F(AccountQueryPage, DatesThatAreNotEightDigitsOrSixForAMonthAreRefusedInRed)
{
    ASSERT_NO_FATAL_FAILURE(LogInToQueries());
    struct Case {
        int item;
        bool month;
        const char *from, *to;
        const char* hint; // what Label22 shows afterwards
        bool red;
    };
    // The rows share one login and one page. No row ticks the day button again, so the statement's
    // day rows stand before its month rows. "2024-3-1" and "2024030a" are both eight characters
    // long, so a check of the length alone would let them through; 20240305 to 20240301 are two
    // good dates in the wrong order.
    const Case cases[] = {
        {TAccountQueryPage::kStatement, false, "", "", "正在查询结算单...", false}, // empty: today
        {TAccountQueryPage::kStatement, false, "", "2024030", "日期格式为YYYYMMDD，如20070801。不填日期则查询当日。", true},
        {TAccountQueryPage::kStatement, true, "", "202403", "正在查询结算单...", false},
        {TAccountQueryPage::kStatement, true, "", "20240301", "月份格式为YYYYMM，如200708。不填月份则查询当月。", true},
        {TAccountQueryPage::kFunds, false, "", "", "日期格式为YYYYMMDD，如20070801。", true},
        {TAccountQueryPage::kFunds, false, "2024-3-1", "", "日期格式为YYYYMMDD，如20070801。", true},
        {TAccountQueryPage::kMoneyHistory, false, "20240301", "2024030a", "日期格式为YYYYMMDD，如20070801。", true},
        {TAccountQueryPage::kMoneyHistory, false, "20240305", "20240301", "查询失败，起始日期应小于等于结束日期。", true},
        {TAccountQueryPage::kMoneyHistory, false, "20240301", "20240305", "正在查询出入金...", false},
    };
    for (const Case& c : cases) {
        Tab(c.item);
        if (c.month) {
            page->XPRadioButton7->SetChecked(true);
            // Called with no sender after button 7 was ticked, and the month's texts are expected:
            // the handler has to go by which button is checked.
            page->XPRadioButton6Click(nullptr);
            EXPECT_EQ(Hint(), "月份格式为YYYYMM，如200708。不填月份则查询当月。");
            EXPECT_EQ(GbkToUtf8(page->Label16->Caption()), "查询月份:");
        }
        // The dates go in after Tab, because opening a tab can fill the date fields itself, as the
        // funds tab does with the trading date.
        page->XPEdit3->SetText(c.from);
        page->XPEdit11->SetText(c.to);
        page->XPButton27Click(nullptr);
        EXPECT_EQ(Hint(), c.hint) << c.item << " " << c.from << "/" << c.to;
        EXPECT_EQ(HintRed(), c.red) << c.item << " " << c.from << "/" << c.to;
    }
}

TEST_F(AccountQueryPage, HistoryIsRefusedWhileFuturesTradeAndClampedToTheTradingDate)
{
    ASSERT_NO_FATAL_FAILURE(LogInToQueries());
    Tab(TAccountQueryPage::kHistory);
    const std::string today = TradeGetTradeDate();
    EXPECT_EQ(page->XPEdit11->Text(), today);
    ASSERT_EQ(page->XPEdit3->Text().size(), 8u);

    // The market's state is set directly, so the refusal does not depend on the time of day the
    // test runs.
    Markets[fixture::kFutures]->state = MARKET_OPEN;
    page->XPButton27Click(nullptr);
    EXPECT_EQ(Hint(), "交易时段内不允许查询历史成交。");
    Tab(TAccountQueryPage::kStatistics);
    page->XPButton27Click(nullptr);
    EXPECT_EQ(Hint(), "交易时段内不允许查询交易统计。");

    Markets[fixture::kFutures]->state = MARKET_CLOSED;
    Tab(TAccountQueryPage::kHistory);
    // A date far ahead is not refused: it is pulled back to the trading date and the query goes
    // out with that.
    page->XPEdit11->SetText("29991231");
    page->XPButton27Click(nullptr);
    EXPECT_EQ(page->XPEdit11->Text(), today);
    EXPECT_EQ(Hint(), "正在查询历史成交...");
}

TEST_F(AccountQueryPage, PasswordChangeRefusesIncompleteInputAndChangesThroughTheBroker)
{
    // Set before the login; "pw" is also the current password the rows below type in.
    options.accounts = {{"8001", "pw"}};
    ASSERT_NO_FATAL_FAILURE(LogInToQueries());
    Tab(TAccountQueryPage::kPassword);
    EXPECT_TRUE(page->Panel15->Visible());
    EXPECT_FALSE(page->Panel17->Visible());
    struct Case {
        const char *current, *fresh, *again, *box;
    };
    // Each row breaks one rule: in the second both new passwords are empty and so equal, which
    // keeps the mismatch message out of it.
    const Case cases[] = {
        {"", "a", "a", "错误: 请输入当前密码。  "},
        {"pw", "", "", "错误: 请输入新密码。  "},
        {"pw", "new1", "new2", "错误: 两次输入的新密码不一致，请重新输入。  "},
    };
    for (const Case& c : cases) {
        boxes.clear();
        page->XPEdit8->SetText(c.current);
        page->XPEdit9->SetText(c.fresh);
        page->XPEdit10->SetText(c.again);
        page->XPButton25Click(nullptr);
        EXPECT_EQ(boxes, std::vector<std::string>{c.box});
    }
    // This reads what the last row left behind, so the mismatch row has to stay last.
    EXPECT_TRUE(page->XPEdit9->Text().empty()); // a mismatch empties both new ones

    boxes.clear();
    page->XPEdit8->SetText("pw");
    page->XPEdit9->SetText("pw2");
    page->XPEdit10->SetText("pw2");
    page->XPButton25Click(nullptr);
    // A box at this point would be a refusal; the result is told in one only when the broker has
    // answered.
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(page->XPEdit8->Text().empty());
    // The broker takes the new password at the next login.
    ASSERT_TRUE(GuiTest::PumpUntil([&] { return !boxes.empty(); }, 3000));
    EXPECT_NE(boxes.front().find("修改"), std::string::npos) << boxes.front();
}

TEST_F(AccountQueryPage, TheFundsPasswordIsOfferedOnlyWhereTheSiteAllowsIt)
{
    ASSERT_NO_FATAL_FAILURE(LogInToQueries());
    auto kinds = [&] {
        std::vector<std::string> out;
        for (int i = 0; i < page->XPComboBox2->Items()->Count(); ++i)
            out.push_back(GbkToUtf8(page->XPComboBox2->Items()->Strings(i)));
        return out;
    };
    EXPECT_EQ(kinds(), std::vector<std::string>{"交易密码"});
    dir.Write("cfg/usersetting.ini", u8"[Parameter]\r\nAllowChangeFundPwd=1\r\n[chaxun]\r\nItem7=修改密码\r\n"_gbk);
    // The login has already read the old settings, so the page is made to read the rewritten file.
    page->LoadTabs();
    EXPECT_EQ(kinds(), (std::vector<std::string>{"交易密码", "资金密码"}));
}

TEST_F(AccountQueryPage, PrintingWritesTheMemoOnlyWhenTheDialogIsConfirmed)
{
    ASSERT_NO_FATAL_FAILURE(LogInToQueries());
    std::string many;
    for (int i = 0; i < 120; ++i)
        many += u8"资金账号 8001 第"_gbk + std::to_string(i) + u8"行\r\n"_gbk;
    panel->SetText(PanelText::QueryMemo, many);
    Printer()->SetOutputFile(dir.Path("bin/query.pdf"));
    // Refused first, confirmed second: the other way round, the file of the confirmed run would
    // still be there when the refusal is checked.
    for (bool confirm : {false, true}) {
        // The hook stands in for the dialog's answer and refers to this pass's confirm, so the
        // previous one is put back before the pass ends.
        const CommonDialogHook previous = SetCommonDialogHook([&](TCommonDialog*) { return confirm; });
        page->XPButton36Click(nullptr);
        SetCommonDialogHook(previous);
        EXPECT_EQ(dir.Exists("bin/query.pdf"), confirm);
    }
    EXPECT_GE(Printer()->PageNumber(), 2); // 120 lines do not fit one page
    // The printer object outlives this test, so the output path is taken back from it.
    Printer()->SetOutputFile("");
}

} // namespace

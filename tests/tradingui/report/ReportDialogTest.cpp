// The account report dialog against trade-sim: the days of a range fetched
// once through the trading engine and the panel, cached, and reported.
#include "controls/XPButton.h"
#include "controls/XPRadioButton.h"
#include "platform/Browser.h"
#include "platform/File.h"
#include "platform/Time.h"
#include "support/Screenshot.h"
#include "tradingui/account/TradeSimPanel.h"
#include "tradingui/report/ReportArrays.h"
#include "tradingui/report/SettleCache.h"
#include "tradingui/report/TTongJiDlg.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

namespace {

using Dates = std::vector<std::string>;

// Runs the dialog against a simulated broker and remembers how many statement queries were already
// seen, so a test can check just those its last run caused. Call StartAndLogIn before Open, since
// Open uses the broker and the market data. The dialog and the report arrays live on between runs
// within one test.
class ReportDialog : public TradeSimPanelTest {
protected:
    void TearDown() override
    {
        dialog.reset();
        ClearReportArrays();
        TradeSimPanelTest::TearDown();
    }

    void Open()
    {
        // Wednesday 6 March 2024 is the trading day: statements before it only.
        Markets[fixture::kFutures]->clock = CTimeFields(2024, 3, 5, 10, 0, 0);
        seen_ = broker->StatementQueries().size(); // the login's own
        dialog = std::make_unique<TTongJiDlg>(nullptr);
        dialog->Show();
        ::ReportDialog = dialog.get();
    }

    // Runs the from-to range and waits until the button is back.
    void Run(int y0, int m0, int d0, int y1, int m1, int d1)
    {
        dialog->XPRadioButton4->SetChecked(true);
        dialog->XPRadioButton4->Click();
        dialog->DateTimePicker1->SetDate(EncodeDate(y0, m0, d0));
        dialog->DateTimePicker2->SetDate(EncodeDate(y1, m1, d1));
        dialog->XPButton1->Click();
        // The button is disabled while a run is under way, so its return marks the end; the wait
        // gives up after 5000 ms. Messages still posted are then handled before the test looks at
        // the results.
        GuiTest::PumpUntil([&] { return dialog->XPButton1->Enabled(); }, 5000);
        GuiTest::PumpPosted();
    }

    std::string Cache(const std::string& date) const { return "user/8001/settle/" + date; }
    // Returns the queries sent since the last call, or since Open, and moves the mark forward, so
    // calling it twice in a row gives an empty second list.
    Dates NewQueries()
    {
        const Dates all = broker->StatementQueries();
        Dates fresh(all.begin() + long(seen_), all.end());
        seen_ = all.size();
        return fresh;
    }

    std::unique_ptr<TTongJiDlg> dialog;

private:
    size_t seen_ = 0;
};

TEST_F(ReportDialog, ARangeAsksForEachTradeDayOnceAndTheSecondRunReadsTheCache)
{
    // Options are set before the broker starts; a running broker is changed through MutableOptions
    // instead, as a later test does.
    options.unpublishedStatements = {"20240228"};
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
    Open();

    // Monday 26 February to Sunday 3 March: no weekend day is asked for.
    Run(2024, 2, 26, 2024, 3, 3);
    // The unpublished 28 February is asked for like the rest; only its cache file is absent
    // afterwards.
    EXPECT_EQ(NewQueries(), (Dates{"20240226", "20240227", "20240228", "20240229", "20240301"}));
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_EQ(GbkToUtf8(dialog->XPButton1->Caption()), "生成报告");
    for (const char* day : {"20240226", "20240227", "20240229", "20240301"})
        EXPECT_TRUE(dir.Exists(Cache(day))) << day;
    EXPECT_FALSE(dir.Exists(Cache("20240228"))); // not out: asked again next time
    EXPECT_EQ(GbkToUtf8(dialog->CustomerNo), "8001");

    ASSERT_EQ(dialog->ReportPage(), "..\\user\\8001/report/toji.html");
    const std::string first = GbkToUtf8(dir.Read("user/8001/report/toji.html"));
    EXPECT_NE(first.find("8001"), std::string::npos);
    EXPECT_NE(first.find("20240226"), std::string::npos);
    // Every day holds the same two positions: the end positions are the last day's.
    const std::string ends = first.substr(first.find("期末持仓"));
    // The first and last place of the contract are the same, so it is not repeated and the days'
    // positions are not added up.
    EXPECT_EQ(ends.find("cu2602"), ends.rfind("cu2602"));
    // Margins of a settled day at its settlement, as the simulator records
    // it: copper 3 x 5 x 10 %, IF 300 x 12 %. 1 March 2024 is the trading day
    // so many weekdays before the simulator's.
    int back = 0;
    // Steps a day at a time up to, but not including, the simulator's trading date and counts
    // Mondays to Fridays; weekday codes 0 and 6 are Sunday and Saturday. If that date were Monday
    // 4 March, the count would be 1, for the Friday alone.
    for (auto d = std::chrono::sys_days(std::chrono::year_month_day(std::chrono::year(2024), std::chrono::month(3),
                                                                     std::chrono::day(1)));
         d < std::chrono::sys_days(std::chrono::year_month_day(
                 std::chrono::year(int(market.TradingDate(0) / 10000)), std::chrono::month(market.TradingDate(0) / 100 % 100),
                 std::chrono::day(market.TradingDate(0) % 100)));
         d += std::chrono::days(1))
        if (const unsigned w = std::chrono::weekday(d).c_encoding(); w != 0 && w != 6)
            ++back;
    ASSERT_EQ(market.TradingDate(-back), 20240301u);
    // Looks the contract up in the two markets and scales its stored settlement by the
    // instrument's divisor. An unknown contract gives 0, which makes the expected margin below too
    // small.
    auto settled = [&](const char* code) {
        for (uint16_t id : {2100, 2300}) {
            const int m = market.FindMarket(id), i = m < 0 ? -1 : market.FindInstrument(m, code);
            if (i >= 0)
                return market.Settlement(m, i, -back) / double(market.Markets()[m].instruments[i].divisor);
        }
        return 0.0;
    };
    char margin[64];
    std::snprintf(margin, sizeof margin, "<strong>%.2f</strong>",
                  3 * settled("cu2602") * 5 * 0.10 + settled("IF2612") * 300 * 0.12);
    EXPECT_NE(ends.find(margin), std::string::npos) << margin;
    EXPECT_TRUE(dir.Exists("user/8001/report/images/Report_05.bmp"));
    EXPECT_EQ(PriceBegin.GetSize(), 5); // opening and four closings stay for the chart
    EXPECT_EQ(TongJiRiQi.GetSize(), 0);
    EXPECT_FALSE(dir.Exists("bin/temp"));
    EXPECT_FALSE(dir.Exists("bin/toji.txt"));

    Run(2024, 2, 26, 2024, 3, 3);
    // Four days now come from the cache, so just the unpublished day goes to the broker again, and
    // the page must come out identical.
    EXPECT_EQ(NewQueries(), (Dates{"20240228"}));
    EXPECT_EQ(GbkToUtf8(dir.Read("user/8001/report/toji.html")), first);
    EXPECT_NE(GbkToUtf8(dialog->CppWebBrowser1->DocumentText()).find("8001"), std::string::npos);
    SaveScreenshot(dialog->Handle(), "account-report");
}

TEST_F(ReportDialog, DamagedOrShortCachesAreFetchedAgainAndReplaced)
{
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
    Open();
    Run(2024, 3, 4, 2024, 3, 5);
    ASSERT_EQ(NewQueries(), (Dates{"20240304", "20240305"}));
    std::string good;
    // Keeps the good content of 5 March to compare with after the cache is rebuilt.
    ASSERT_TRUE(SettleCache::Load(dir.Path(Cache("20240305")), good));

    // The length is given because the bytes contain zeros, which would otherwise end the string
    // early: 4 bytes and then the 7 of the word make 11.
    dir.Write(Cache("20240304"), std::string("\x10\0\0\0garbage", 11));
    dir.Write(Cache("20240305"), std::string("\xff\xff\xff\x7f", 4)); // claims 2 GiB
    Run(2024, 3, 4, 2024, 3, 5);
    EXPECT_EQ(NewQueries(), (Dates{"20240304", "20240305"}));
    std::string again;
    EXPECT_TRUE(SettleCache::Load(dir.Path(Cache("20240304")), again));
    EXPECT_TRUE(SettleCache::Load(dir.Path(Cache("20240305")), again));
    EXPECT_EQ(again, good);
}

TEST_F(ReportDialog, AFailedQueryShowsTheBrokersTextAndTheNextRunStartsClean)
{
    options.failedStatements = {"20240305"};
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
    Open();
    Run(2024, 3, 4, 2024, 3, 5);
    // A failed day ends the run with a single message, no report page and the button's normal
    // caption, but a day already fetched keeps its cache file.
    ASSERT_EQ(boxes, (Dates{"错误: 查询结算单失败：柜台繁忙"}));
    EXPECT_EQ(GbkToUtf8(dialog->XPButton1->Caption()), "生成报告");
    EXPECT_TRUE(dialog->ReportPage().empty());
    EXPECT_TRUE(dir.Exists(Cache("20240304")));

    // The day before was cached; the failed run's records are gone.
    broker->MutableOptions().failedStatements.clear();
    boxes.clear();
    Run(2024, 3, 4, 2024, 3, 5);
    EXPECT_TRUE(boxes.empty());
    // NewQueries was not called after the first run, so this list spans both; the day that failed
    // must come last.
    EXPECT_EQ(NewQueries().back(), "20240305");
    EXPECT_EQ(PriceBegin.GetSize(), 3); // the opening equity and two closings, none twice
}

TEST_F(ReportDialog, RangesWithoutADayToAskForAreRefusedBeforeAnyRequest)
{
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
    Open();
    struct Case {
        int from[3], to[3];
        const char* box;
    };
    const Case cases[] = {
        {{2024, 3, 5}, {2024, 3, 4}, "提示: 开始日期必须早于结束日期。  "},
        {{2024, 3, 2}, {2024, 3, 3}, "提示: 当前日期区间内没有结算信息"}, // a weekend
        {{2024, 3, 6}, {2024, 3, 8}, "提示: 当前日期区间内没有结算信息"}, // from the trading day on
    };
    for (const Case& c : cases) {
        boxes.clear();
        Run(c.from[0], c.from[1], c.from[2], c.to[0], c.to[1], c.to[2]);
        EXPECT_EQ(boxes, (Dates{c.box})) << c.from[2];
        EXPECT_TRUE(dialog->XPButton1->Enabled());
    }
    // Checked once after the loop, so it covers all three cases: none of them reached the broker.
    EXPECT_TRUE(NewQueries().empty());
}

TEST_F(ReportDialog, AReportThatCannotBeWrittenSaysSoAndFreesTheButton)
{
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
    // A plain file under the folder's name keeps the report folder from being created.
    dir.Write("user/8001/report", "a file where the folder should be");
    Open();
    Run(2024, 3, 5, 2024, 3, 5);
    EXPECT_EQ(boxes, (Dates{"提示: 创建交易成交报告出错，请检查磁盘空间是否足够"}));
    EXPECT_TRUE(dialog->XPButton1->Enabled());
    // The statement was fetched before writing failed, so its cache stays and a retry need not ask
    // the broker.
    EXPECT_TRUE(dir.Exists(Cache("20240305")));
}

TEST_F(ReportDialog, TheNavigationOpensTheDialogModallyAndRoutesStatementsOnlyWhileItIsOpen)
{
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
    bool routed = false;
    int closed = 0;
    TestWindow closer;
    // Navigate does not return while the modal dialog is open, so the check and the closing are
    // done from a timer message, which arrives while the dialog is running.
    closer.handler = [&](HWND, UINT msg, WPARAM, LPARAM, LRESULT*) {
        // One close only: a later tick may come before the posted close is handled.
        if (msg != WM_TIMER || closed)
            return false;
        if (HWND shown = FindWindow(nullptr, u8"交易及账户报告"_gbk.c_str())) {
            routed = panel->ReportDialogOpen();
            PostMessage(shown, WM_CLOSE, 0, 0);
            ++closed;
        }
        return false;
    };
    ASSERT_NE(closer.Create(WS_POPUP), nullptr);
    SetTimer(closer.hwnd, 1, 20, nullptr);
    EXPECT_FALSE(panel->Navigate(9)); // the panel's page stays
    KillTimer(closer.hwnd, 1);
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(routed);
    EXPECT_FALSE(panel->ReportDialogOpen());
    EXPECT_EQ(panel->Page(), kPanelTrading);
}

TEST_F(ReportDialog, EscClosesTheDialogWhereverTheFocusIs)
{
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
    int pressed = 0;
    TestWindow presser;
    presser.handler = [&](HWND, UINT msg, WPARAM, LPARAM, LRESULT*) {
        if (msg != WM_TIMER || pressed)
            return false;
        // Waits until the dialog or one of its children has the focus, because keybd_event sends
        // the key to whichever window has it. Until then each 20 ms tick tries again.
        if (HWND shown = FindWindow(nullptr, u8"交易及账户报告"_gbk.c_str()); shown && (shown == GetFocus() || IsChild(shown, GetFocus()))) {
            keybd_event(VK_ESCAPE, 0, 0, 0);
            keybd_event(VK_ESCAPE, 0, KEYEVENTF_KEYUP, 0);
            ++pressed;
        }
        return false;
    };
    ASSERT_NE(presser.Create(WS_POPUP), nullptr);
    SetTimer(presser.hwnd, 1, 20, nullptr);
    // A closing fallback, so a dialog that ignores Esc fails the test, not the run.
    bool fellBack = false;
    TestWindow closer;
    closer.handler = [&](HWND, UINT msg, WPARAM, LPARAM, LRESULT*) {
        if (msg == WM_TIMER)
            if (HWND shown = FindWindow(nullptr, u8"交易及账户报告"_gbk.c_str())) {
                fellBack = true;
                PostMessage(shown, WM_CLOSE, 0, 0);
            }
        return false;
    };
    ASSERT_NE(closer.Create(WS_POPUP), nullptr);
    // Ten seconds leaves the 20 ms presser plenty of tries before the fallback steps in; if it
    // does, fellBack turns the outcome into a failure.
    SetTimer(closer.hwnd, 1, 10000, nullptr);
    panel->Navigate(9);
    KillTimer(presser.hwnd, 1);
    KillTimer(closer.hwnd, 1);
    EXPECT_EQ(pressed, 1) << "the dialog never had the keyboard";
    EXPECT_FALSE(fellBack) << "Esc did not close the dialog";
    EXPECT_FALSE(panel->ReportDialogOpen());
}

TEST_F(ReportDialog, LastWeekAndLastMonthEndTheDayBeforeToday)
{
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
    Open();
    // Today is Monday 11 March 2024, noon, in UTC+8.
    SetProcessTimeZone(480);
    SYSTEMTIME now;
    GetSystemTime(&now);
    int64_t real = 0, wanted = 0;
    SystemTimeToFileTime(now, &real);
    // The clock is moved by an offset, the wanted time minus the real one, both in UTC. Noon in
    // UTC+8 is 04:00 UTC, hence the hour 4; the 1 before the day is the weekday, Monday.
    SystemTimeToFileTime(SYSTEMTIME{2024, 3, 1, 11, 4, 0, 0, 0}, &wanted);
    SetProcessClockOffset(wanted - real);
    Markets[fixture::kFutures]->clock = CTimeFields(2024, 3, 11, 10, 0, 0);

    struct Case {
        TXPRadioButton* button;
        const char *start, *end;
        int days;
        Dates asked;
    };
    // The week is 4 to 10 March, 7 days. The month is the 30 days ending on 10 March: 20 days of
    // February from the 10th, as 2024 is a leap year, and 10 of March.
    const Case cases[] = {
        {dialog->XPRadioButton2, "20240304", "20240310", 7, {"20240304", "20240305", "20240306", "20240307", "20240308"}},
        {dialog->XPRadioButton3, "20240210", "20240310", 30, {}},
    };
    for (const Case& c : cases) {
        c.button->SetChecked(true);
        c.button->Click();
        dialog->XPButton1->Click();
        GuiTest::PumpUntil([&] { return dialog->XPButton1->Enabled(); }, 5000);
        EXPECT_STREQ(dialog->StartDate, c.start);
        EXPECT_STREQ(dialog->EndDate, c.end);
        // The pickers show the days the report covers.
        int y = 0, m = 0, d = 0;
        DecodeDate(dialog->DateTimePicker1->Date(), y, m, d);
        EXPECT_EQ(y * 10000 + m * 100 + d, std::atoi(c.start));
        DecodeDate(dialog->DateTimePicker2->Date(), y, m, d);
        EXPECT_EQ(y * 10000 + m * 100 + d, std::atoi(c.end));
        EXPECT_EQ(dialog->DayCount, c.days);
        // For the month no list of days is given, so its queries are not checked.
        if (!c.asked.empty())
            EXPECT_EQ(NewQueries(), c.asked);
    }
    // On a machine kept in UTC, 17:00 on Sunday 10 March is already Monday in
    // Beijing: the week still ends on Sunday.
    SetProcessTimeZone(0);
    // 17:00 UTC on the 10th is 01:00 on Monday the 11th in UTC+8. Taking today from the machine's
    // own zone would give Sunday and end the week on Saturday.
    SystemTimeToFileTime(SYSTEMTIME{2024, 3, 0, 10, 17, 0, 0, 0}, &wanted);
    SetProcessClockOffset(wanted - real);
    Markets[fixture::kFutures]->clock = CTimeFields(2024, 3, 11, 1, 0, 0);
    dialog->XPRadioButton2->SetChecked(true);
    dialog->XPRadioButton2->Click();
    dialog->XPButton1->Click();
    GuiTest::PumpUntil([&] { return dialog->XPButton1->Enabled(); }, 5000);
    EXPECT_STREQ(dialog->StartDate, "20240304");
    EXPECT_STREQ(dialog->EndDate, "20240310");
    // Offset and time zone hold for the whole process, so tests that run later would see the
    // shifted time if they were left in place.
    SetProcessClockOffset(0);
    ResetProcessTimeZone();
}

// The trade days of a range without a broker: stepping from the start.
TEST(ReportTradeDays, LastWeekFromAMondayStepsOverTheWeekendAndStopsAtTheTradingDay)
{
    TTongJiDlg dialog(nullptr);
    struct Case {
        const char* end;
        int days;
        CTimeFields tradingDay;
        Dates expected;
    };
    const Case cases[] = {
        // Monday 11 March 2024: the seven days before it.
        {"20240310", 7, CTimeFields(2024, 3, 11), {"20240304", "20240305", "20240306", "20240307", "20240308"}},
        // The trading day inside the range ends the stepping.
        {"20240310", 7, CTimeFields(2024, 3, 7), {"20240304", "20240305", "20240306"}},
        // One day, a Friday.
        {"20240308", 1, CTimeFields(2024, 3, 11), {"20240308"}},
    };
    for (const Case& c : cases) {
        // The start follows from the end and the day count: 7 days ending on 10 March begin on 4
        // March.
        std::snprintf(dialog.EndDate, sizeof dialog.EndDate, "%s", c.end);
        dialog.DayCount = c.days;
        dialog.TradingDay = c.tradingDay;
        // The stepping keeps its place in these globals, so each case begins at index 0 with an
        // empty date.
        ReportDayIndex = 0;
        ReportCurrentDate[0] = '\0';
        Dates got;
        // NextTradeDay writes the next day into the buffer it is given and leaves it empty after
        // the last one. The limit of 40 stops the loop if that end never comes.
        for (dialog.NextTradeDay(ReportCurrentDate); ReportCurrentDate[0] && got.size() < 40;
             dialog.NextTradeDay(ReportCurrentDate))
            got.push_back(ReportCurrentDate);
        EXPECT_EQ(got, c.expected) << c.end << " " << c.days;
    }
}

} // namespace

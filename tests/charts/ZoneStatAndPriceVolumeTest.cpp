// Zone statistics and the price-volume settings on a small offline market
// table: a futures exchange trading at night and a stock exchange.
#include "DialogTest.h"
#include "charts/dialogs/PriceVolumeSettingDialog.h"
#include "charts/dialogs/ZoneStatDlg.h"
#include "controls/XPButton.h"
#include "controls/XPCheckBox.h"
#include "controls/XPEdit.h"
#include "controls/XPRadioButton.h"
#include "controls/XPUpDown.h"
#include "foundation/UserMessages.h"
#include "marketdata/MarketFixture.h"
#include "marketdata/MarketLookup.h"

#include <gtest/gtest.h>

namespace {

// Exercises the two dialogs against generated bars whose figures can be worked out by hand, so the
// expected texts follow from the bar index. SetUp loads the offline markets, routes message boxes
// into boxes and creates the chart window; a test then finds its instrument, fills bars and times,
// and hands their addresses to a dialog. Zone results are read from the edits and from the
// messages that reach the chart window, while the settings dialog is judged by its mode, its modal
// result and the collected boxes. TearDown removes the hook because it captures the fixture.
class MarketDialogTest : public OfflineMarketTest {
protected:
    static void SetUpTestSuite() { PlatformInit(0, nullptr); }
    void SetUp() override
    {
        OfflineMarketTest::SetUp();
        Load();
        // Answering IDOK at once keeps a message box from waiting for a user; the texts are stored
        // as UTF-8 so that they compare with the literals here.
        SetMessageBoxHook([this](const MessageBoxCall& call) {
            boxes.push_back(GbkToUtf8(call.text));
            return int(IDOK);
        });
        chart.Create();
    }
    void TearDown() override
    {
        SetMessageBoxHook({});
        OfflineMarketTest::TearDown();
    }
    // Yields an invalid pointer when the market lacks the code, so a test can check IsValid before
    // it builds a dialog on the result.
    STKPTR Find(const char* code, uint16_t marketId)
    {
        NameTableEntry* e = FindCodeInMarket(code, FindMarketIndex(int16_t(marketId)));
        return e ? STKPTR(*e) : STKPTR();
    }
    // Bars of consecutive days (or minutes from 09:30) with closes 100, 101, ...
    void MakeBars(int count, bool minutes, int step = 1)
    {
        bars.clear();
        times.clear();
        BarTime t = minutes ? MakeBarTime(2024, 3, 4, 9, 30) : MakeBarTime(2024, 3, 4);
        for (int i = 0; i < count; ++i) {
            KLineBar b{};
            b.time = t;
            // Prices are in hundredths: bar 3 opens at 10300, shown as 103.00, closes at 103.50,
            // and has its high at 104.30 and its low at 102.30.
            b.open = 10000 + 100 * i;
            b.close = b.open + 50;
            b.high = b.close + 80;
            b.low = b.open - 70;
            b.volume = 10;
            b.openInterest = 1000 + 5 * i;
            b.amount = 1000;
            b.settle = 9900;
            bars.push_back(b);
            times.push_back(t);
            // A step of 2 leaves holes between the minute bars, which the snapping test needs;
            // daily bars ignore the step.
            t = minutes ? t + step : BarTimeNextDay(t);
        }
        barCount = count;
    }
    // Pumps first so that messages still queued reach the log, then empties the whole log, so each
    // call returns just what arrived since the one before.
    std::vector<std::pair<WPARAM, LPARAM>> Posted()
    {
        ProcessMessages();
        std::vector<std::pair<WPARAM, LPARAM>> out;
        for (const auto& e : chart.log)
            if (e.msg == WM_USER_ZONE_STATISTICS)
                out.emplace_back(e.wParam, e.lParam);
        chart.log.clear();
        return out;
    }
    static std::string V(TZoneStatDlg& d, int i) { return GbkToUtf8(d.Values[i]->Text()); }

    std::vector<KLineBar> bars;
    std::vector<BarTime> times;
    int barCount = 0;
    TestWindow chart;
    std::vector<std::string> boxes;
};

TEST_F(MarketDialogTest, ZoneStatisticsOfFuturesShowTheOpenInterestChange)
{
    const STKPTR p = Find("SR405", 2200);
    ASSERT_TRUE(p.IsValid());
    MakeBars(10, false);
    // The end time comes before the start time in the argument list: bars 2 to 6 are chosen.
    TZoneStatDlg d(nullptr, chart.hwnd, &barCount, times[6], times[2], bars.data(), times.data(), 7, p);
    EXPECT_EQ(OpenZoneStatDlg, &d);
    EXPECT_EQ(GbkToUtf8(d.Caption()), "白糖405 区间统计");
    EXPECT_EQ(GbkToUtf8(d.CountLabel->Caption()), "共5个");
    EXPECT_EQ(V(d, 0), "102.00") << "the first bar's open";
    EXPECT_EQ(V(d, 3), "106.50") << "the last bar's close";
    EXPECT_EQ(V(d, 1), "107.30");
    EXPECT_EQ(V(d, 2), "101.30");
    EXPECT_EQ(V(d, 4), "50");
    EXPECT_EQ(GbkToUtf8(d.AmountLabel->Caption()), "仓差");
    // Open interest is 1030 at bar 6 and 1010 at bar 2.
    EXPECT_EQ(V(d, 5), "20");
    // The mean of the five closes, 102.50 to 106.50.
    EXPECT_EQ(V(d, 6), "104.50");
    // Daily futures bars measure against the first bar's settlement price.
    EXPECT_EQ(V(d, 7), "+7.58%");
    // With a settlement of 99.00 the change is 7.50 / 99.00 = 7.58%, and the span from low to high
    // is 6.00 / 99.00 = 6.06%.
    EXPECT_EQ(V(d, 8), "6.06%");
    EXPECT_FALSE(d.Values[9]->Visible()) << "no finance records on a futures exchange";
    const auto posted = Posted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].first, WPARAM(times[2])) << "the times themselves";
    EXPECT_EQ(posted[0].second, LPARAM(times[6]));

    // The up-downs step the ends bar by bar and never cross.
    d.XPUpDown1->Step(btNext);
    EXPECT_EQ(d.FirstIndex, 3);
    d.XPUpDown2->Step(btNext);
    EXPECT_EQ(d.LastIndex, 7);
    EXPECT_EQ(Posted().size(), 2u);
    for (int i = 0; i < 5; ++i)
        d.XPUpDown1->Step(btNext);
    // The last index is 7 at this point, so the first one stops after three of the five steps.
    EXPECT_EQ(d.FirstIndex, 6) << "at least two bars";
    for (int i = 0; i < 5; ++i)
        d.XPUpDown2->Step(btNext);
    EXPECT_EQ(d.LastIndex, 9) << "never past the chart's bars";
    for (int i = 0; i < 9; ++i)
        d.XPUpDown1->Step(btPrev);
    EXPECT_EQ(d.FirstIndex, 0);
    d.XPUpDown1->Step(btPrev);
    EXPECT_EQ(d.FirstIndex, 0) << "down at the chart's first bar changes nothing";
    EXPECT_EQ(d.XPUpDown1->Position(), 0) << "the control's own value never changes";
    EXPECT_FALSE(ShootForm(d, "charts-zone-statistics").empty());
}

TEST_F(MarketDialogTest, ZoneStatisticsSnapBetweenMinuteBarsAndScaleAmounts)
{
    const STKPTR p = Find("600000", 1000);
    ASSERT_TRUE(p.IsValid());
    MakeBars(6, true, 2); // 09:30, 09:32, ...
    // One large amount lifts the sum of bars 1 to 4 to 250,003,000, enough to be shown in units of
    // 亿 (100 million).
    bars[2].amount = 2.5e8f;
    // 09:31 lies between two bars: the next; 09:39 between: the previous.
    TZoneStatDlg d(nullptr, chart.hwnd, &barCount, times[4] + 1, times[0] + 1, bars.data(), times.data(), 1, p);
    EXPECT_EQ(d.FirstIndex, 1);
    EXPECT_EQ(d.LastIndex, 4);
    EXPECT_EQ(d.FoundStart, times[1]);
    EXPECT_EQ(d.FoundEnd, times[4]);
    // The edit keeps the time asked for, while FoundStart holds the 09:32 of the bar.
    EXPECT_EQ(GbkToUtf8(d.StartEdit->Text()), "2024-03-04 09:31");
    EXPECT_EQ(GbkToUtf8(d.AmountLabel->Caption()), "成交额");
    EXPECT_EQ(V(d, 5), "2.50亿");
    // Bar 1 closes at 101.50 and bar 4 at 104.50: 3.00 / 101.50 = 2.96%.
    EXPECT_EQ(V(d, 7), "+2.96%") << "stocks measure against the first close";

    MakeBars(3, true);
    TZoneStatDlg small(nullptr, chart.hwnd, &barCount, times[1], times[0], bars.data(), times.data(), 1, p);
    // Two bars of 1000 each are shown unscaled; the leading space is part of the text.
    EXPECT_EQ(V(small, 5), " 2000.00");
}

TEST_F(MarketDialogTest, AStartAfterTheEndFindsNoRangeAndSendsNothing)
{
    const STKPTR p = Find("SR405", 2200);
    MakeBars(10, false);
    // Empties the log first so that the later checks see this dialog's messages alone.
    Posted();
    TZoneStatDlg d(nullptr, chart.hwnd, &barCount, times[2], times[6], bars.data(), times.data(), 7, p);
    EXPECT_EQ(GbkToUtf8(d.CountLabel->Caption()), "共0个");
    for (TXPEdit* e : d.Values)
        EXPECT_TRUE(e->Text().empty());
    EXPECT_TRUE(Posted().empty());
    // Stepping an end must not turn the empty range into a posted one either.
    d.XPUpDown1->Step(btNext);
    EXPECT_TRUE(Posted().empty());
}

TEST_F(MarketDialogTest, AZeroReferencePriceShowsZeroPercentages)
{
    const STKPTR p = Find("600000", 1000);
    MakeBars(4, false);
    // For a stock the first close is the divisor, so a zero here has to be caught before both
    // percentages are worked out.
    bars[0].close = 0;
    TZoneStatDlg d(nullptr, chart.hwnd, &barCount, times[3], times[0], bars.data(), times.data(), 7, p);
    EXPECT_EQ(V(d, 7), "+0.00%");
    EXPECT_EQ(V(d, 8), "0.00%");
}

TEST_F(MarketDialogTest, PriceVolumeSettingsStartFromTheTradingDay)
{
    const STKPTR p = Find("SR405", 2200);
    TPriceVolumeSettingDialog d(p, nullptr);
    EXPECT_EQ(d.TimeLimit->Text(), "30");
    EXPECT_EQ(d.StartMinute(), 21 * 60) << "the night session's opening";
    // The end is smaller than the start as a clock time, 900 against 1260 minutes, because the
    // trading day opens on the evening before.
    EXPECT_EQ(d.EndMinute(), 15 * 60);
    EXPECT_EQ(d.Mode(), 0);
    d.Show();
    GuiTest::DrawPending(d.Handle());
    d.TimeLimit->SetText("45");
    EXPECT_EQ(d.Mode(), 1) << "editing the minutes selects 最近";
    d.StartTime->SetTime(EncodeTime(22, 0, 0, 0));
    // Runs the change handler explicitly, so the mode check does not depend on whether SetTime
    // raises it.
    if (d.StartTime->OnChange)
        d.StartTime->OnChange(d.StartTime);
    EXPECT_EQ(d.Mode(), 2);
    d.Hide();
    EXPECT_FALSE(ShootForm(d, "charts-price-volume-settings").empty());

    TPriceVolumeSettingDialog none(STKPTR(), nullptr);
    EXPECT_EQ(none.StartMinute(), 9 * 60);
    none.OK->Click();
    EXPECT_EQ(none.ModalResult(), mrCancel) << "an instrument the tables do not know";
}

TEST_F(MarketDialogTest, PriceVolumeSettingsCheckRangeVolumeAndMinutes)
{
    const STKPTR night = Find("SR405", 2200), day = Find("600000", 1000);
    struct Case {
        STKPTR p;
        int mode, volume, minutes, start, end;
        std::vector<std::string> boxes;
    };
    // The limit is read from the loaded market tables, so the expected text follows the fixture's
    // trading hours.
    const int groupMinutes = Markets[day.market]->GetGroupOf(GetCodeRecord(day))->pointsPerDay;
    const std::string tooMany = "分钟数不能超过 " + std::to_string(groupMinutes) + "。  ";
    // The night instrument may run from 21:00 to 15:00, yet a start at 20:00 is refused. Two bad
    // fields give two boxes, volume first, and a minute count equal to the limit passes.
    const Case cases[] = {
        {night, 2, 0, 30, 21 * 60, 15 * 60, {}},
        {day, 2, 0, 30, 14 * 60, 10 * 60, {"起始时间应早于结束时间。  "}},
        {night, 2, 0, 30, 20 * 60, 15 * 60, {"起始时间应早于结束时间。  "}},
        {day, 0, 40000, 30, 0, 0, {"数量限制不能超过 32767。  "}},
        {day, 1, 0, 300, 0, 0, {tooMany}},
        {day, 1, 40000, 300, 0, 0, {"数量限制不能超过 32767。  ", tooMany}},
        {day, 1, 100, groupMinutes, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.volume << " " << c.minutes);
        TPriceVolumeSettingDialog d(c.p, nullptr);
        (c.mode == 0 ? d.All : c.mode == 1 ? d.Near : d.Range)->SetChecked(true);
        d.VolumeLimit->SetText(std::to_string(c.volume));
        d.TimeLimit->SetText(std::to_string(c.minutes));
        if (c.mode == 2) {
            d.StartTime->SetTime(EncodeTime(c.start / 60, c.start % 60, 0, 0));
            d.EndTime->SetTime(EncodeTime(c.end / 60, c.end % 60, 0, 0));
        }
        // The list is shared by all rows and compared exactly, so leftovers would fail the next
        // row.
        boxes.clear();
        d.OK->Click();
        EXPECT_EQ(boxes, c.boxes);
        // A refused OK leaves the modal result at mrNone, so the dialog is not ended.
        EXPECT_EQ(d.ModalResult(), c.boxes.empty() ? mrOk : mrNone);
    }
}

} // namespace

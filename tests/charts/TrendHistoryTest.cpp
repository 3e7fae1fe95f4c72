// History recall of the trend pane against quote-sim: recalled days are the
// trading days before the shown one, come from the server when the store
// lacks them, and the menu, the date and Up/Down walk them.
#include "charts/trend/RendForm.h"
#include "TrendPaneFixture.h"
#include "client/WireProtocol.h"
#include "controls/OwnerDrawPanel.h"
#include "marketdata/CacheFiles.h"
#include "pages/ViewFactory.h"
#include "platform/Text.h"

namespace {

class TrendHistoryTest : public TrendPaneTest {
protected:
    void SetUp() override
    {
        TrendPaneTest::SetUp();
        auto recorded = frame.onMessage;
        // The main frame turns a history answer into notice 18 for the panes.
        frame.onMessage = [this, recorded](const ReceivedMessage& m) {
            if (m.window == livechart::MainFrame() && m.message == WM_USER_ANSWER_NOTICE &&
                (m.wParam >> 16) == CMD_HISTORY_TREND && m.lParam) {
                const auto* notice = reinterpret_cast<const uint32_t*>(m.lParam);
                arrived.push_back({STKPTR(static_cast<int32_t>(notice[0])), notice[1]});
                return;
            }
            recorded(m);
        };
    }
    void TearDown() override
    {
        TrendPaneTest::TearDown();
    }
    TMenuItem* RecallItem(TRendForm* view, int tag)
    {
        for (int i = 0; i < view->H1->Count(); ++i)
            if (view->H1->Items(i)->Tag() == tag)
                return view->H1->Items(i);
        return nullptr;
    }
    // Passes the answers on as the main frame does, until every recalled day has points.
    bool WaitForHistory(TRendForm* view)
    {
        return Pump([&] {
            while (!arrived.empty()) {
                const auto a = arrived.front();
                arrived.erase(arrived.begin());
                view->Notify(NOTIFY_TREND_NOTICE, a.first, static_cast<int>(a.second), 0);
            }
            for (int i = 0; i < view->trend.DayCount(); ++i)
                if (view->trend.Day(i)->historyDay && view->trend.Day(i)->GetPointCount() == 0)
                    return false;
            return true;
        }, 5000);
    }
    // A pane on p showing that many days, the recalled ones read; null when not.
    TRendForm* OpenDays(STKPTR p, int days)
    {
        TRendForm* view = Open(p);
        if (!view)
            return nullptr;
        view->HistoryRecall(RecallItem(view, days - 1));
        return view->trend.DayCount() == days && WaitForHistory(view) ? view : nullptr;
    }
    static bool Recallable(const TMarketData& m, const CTimeFields& d)
    {
        return m.IsTradingDay(d) && !m.IsInFridayNight(TradingDayToCalendarDay(&m, d));
    }
    std::vector<std::pair<STKPTR, uint32_t>> arrived;
};

TEST_F(TrendHistoryTest, RecentDaysAreTheTradingDaysBeforeTheShownOne)
{
    const STKPTR p = Find("cu2602", 2100);
    ASSERT_TRUE(p.IsValid());
    TRendForm* view = Open(p);
    ASSERT_NE(view, nullptr);
    const TMarketData& m = *Markets[p.market];
    const CTimeFields today = m.GetTradingDay();

    view->HistoryRecall(RecallItem(view, 1));
    ASSERT_EQ(view->trend.DayCount(), 2);
    view->HistoryRecall(RecallItem(view, 4));
    ASSERT_EQ(view->trend.DayCount(), 5);
    // Each older day is the trading day right before the next one: no trading
    // day between them, holidays and Friday nights skipped.
    for (int i = 3; i >= 0; --i) {
        const CTimeFields newer = view->trend.Day(i + 1)->date, older = view->trend.Day(i)->date;
        EXPECT_TRUE(view->trend.Day(i)->historyDay);
        EXPECT_TRUE(Recallable(m, older));
        ASSERT_LT(older, newer);
        CTimeFields between = older;
        for (between.NextDay(); between < newer && !between.SameDate(newer); between.NextDay())
            EXPECT_FALSE(Recallable(m, between)) << between.year << "-" << between.month << "-" << between.day;
    }
    EXPECT_TRUE(view->trend.Day(4)->date.SameDate(today));
    EXPECT_FALSE(view->trend.Day(4)->historyDay);
    ASSERT_TRUE(WaitForHistory(view));
    EXPECT_GT(view->trend.Day(0)->GetPointCount(), 10);

    // Two days: the three oldest go.
    const CTimeFields kept = view->trend.Day(3)->date;
    view->HistoryRecall(RecallItem(view, 1));
    ASSERT_EQ(view->trend.DayCount(), 2);
    EXPECT_TRUE(view->trend.Day(0)->date.SameDate(kept));
    view->HistoryRecall(RecallItem(view, 2));
    ASSERT_EQ(view->trend.DayCount(), 3);
    ASSERT_TRUE(WaitForHistory(view));
    view->RefreshChart(false);
    GuiTest::DrawPending(page->Handle());
    SaveScreenshot(page->Handle(), "trend-3days");

    // Up drops a day; Down adds the one before the oldest.
    WORD key = VK_UP;
    view->FormKeyDown(view, key, TShiftState());
    EXPECT_EQ(view->trend.DayCount(), 2);
    key = VK_DOWN;
    view->FormKeyDown(view, key, TShiftState());
    EXPECT_EQ(view->trend.DayCount(), 3);
    view->HistoryRecall(RecallItem(view, 0));
    EXPECT_EQ(view->trend.DayCount(), 1);
    EXPECT_FALSE(view->trend.Day(0)->historyDay);
}

TEST_F(TrendHistoryTest, ADateRecallsItsTradingDayAndTodayGoesLive)
{
    const STKPTR p = Find("IF2612", 2300);
    TRendForm* view = Open(p);
    ASSERT_NE(view, nullptr);
    const TMarketData& m = *Markets[p.market];
    const CTimeFields today = m.GetTradingDay();
    // The Sunday of the week before: Friday (or the trading day before it).
    CTimeFields sunday = today;
    for (int i = 0; i < 7 || sunday.DayOfWeek() != 0; ++i)
        sunday.PrevDay();
    CTimeFields expected = sunday;
    while (!Recallable(m, expected))
        expected.PrevDay();
    BarTime t = 0;
    sunday.ToBarTime(t);
    view->RecallDay(t);
    ASSERT_EQ(view->trend.DayCount(), 1);
    EXPECT_TRUE(view->trend.Day(0)->historyDay);
    EXPECT_TRUE(view->trend.Day(0)->date.SameDate(expected));
    ASSERT_TRUE(WaitForHistory(view));
    EXPECT_GT(view->trend.Day(0)->GetPointCount(), 10);

    // Up and Down walk the single recalled day; Down past the last trading day is today, live.
    WORD key = VK_UP;
    view->FormKeyDown(view, key, TShiftState());
    EXPECT_LT(view->trend.Day(0)->date, expected);
    key = VK_DOWN;
    view->FormKeyDown(view, key, TShiftState());
    EXPECT_TRUE(view->trend.Day(0)->date.SameDate(expected));
    EXPECT_EQ(view->trend.DayCount(), 1);

    // 当日走势 brings the live day back; a future date shows today too.
    view->HistoryRecall(RecallItem(view, 0));
    EXPECT_FALSE(view->trend.Day(0)->historyDay);
    EXPECT_TRUE(view->trend.Day(0)->date.SameDate(today));
    view->HistoryRecall(RecallItem(view, 0));
    EXPECT_TRUE(view->trend.Day(0)->date.SameDate(today));
    CTimeFields future = today;
    for (int i = 0; i < 30; ++i)
        future.NextDay();
    future.ToBarTime(t);
    view->RecallDay(t);
    EXPECT_FALSE(view->trend.Day(0)->historyDay);

    // With a page shown the menu does nothing.
    view->SwitchBottomPage(28);
    view->HistoryRecall(RecallItem(view, 4));
    EXPECT_EQ(view->trend.DayCount(), 1);
}

TEST_F(TrendHistoryTest, AnOverlayOnARecalledDayComesFromHistory)
{
    const STKPTR p = Find("IF2612", 2300), index = Find("000300", 1000);
    TRendForm* view = Open(p);
    ASSERT_NE(view, nullptr);
    const TMarketData& m = *Markets[p.market];
    CTimeFields date = m.GetTradingDay();
    for (int i = 0; i < 7 || !Recallable(m, date); ++i)
        date.PrevDay();
    BarTime t = 0;
    date.ToBarTime(t);
    view->RecallDay(t);
    ASSERT_TRUE(WaitForHistory(view));
    view->AddOverlay(index, 0, true);
    ASSERT_EQ(view->trend.DayCount(), 1);
    _TickData& day = *view->trend.Day(0);
    EXPECT_TRUE(day.historyDay);
    EXPECT_TRUE(day.date.SameDate(date));
    const bool loaded = Pump([&] {
        while (!arrived.empty()) {
            const auto a = arrived.front();
            arrived.erase(arrived.begin());
            view->Notify(NOTIFY_TREND_NOTICE, a.first, static_cast<int>(a.second), 0);
        }
        return day.GetOverlayPointCount(0) > 10;
    }, 5000);
    EXPECT_TRUE(loaded) << "the index's minutes of the recalled date";
    EXPECT_GT(day.GetPointCount(), 10);
}

// An older day shows today's overlays from its own date's history, and keeps
// them when a trade redraws the chart.
TEST_F(TrendHistoryTest, OlderDaysKeepTheOverlayFromTheirHistoryThroughARedraw)
{
    const STKPTR p = Find("IF2612", 2300), other = Find("IH2612", 2300);
    ASSERT_TRUE(other.IsValid());
    TRendForm* view = OpenDays(p, 2);
    ASSERT_NE(view, nullptr);
    view->AddOverlay(other, 0, true);

    // The simulator's minutes of the older day: a point before the open at
    // the day before's close, then one a minute.
    const _TickData& older = *view->trend.Day(0);
    int simDay = -1;
    const uint32_t wanted = uint32_t(older.date.year * 10000 + older.date.month * 100 + older.date.day);
    while (simDay > -30 && market.TradingDate(simDay) != wanted)
        --simDay;
    ASSERT_EQ(market.TradingDate(simDay), wanted);
    const std::vector<sim::SimBar> minutes = market.Day(other.market, other.index, simDay);
    const std::vector<sim::SimBar> before = market.Day(other.market, other.index, simDay - 1);
    ASSERT_GT(minutes.size(), 10u);
    auto overlayMatchesHistory = [&] {
        const TrendPoint* points = view->trend.Day(0)->GetOverlayPointsBuffer(0);
        if (view->trend.Day(0)->GetOverlayPointCount(0) != int(minutes.size()) + 1 || !points)
            return false;
        return points[0].price == before.back().close && points[1].price == minutes[0].close &&
               points[minutes.size() / 2 + 1].price == minutes[minutes.size() / 2].close &&
               points[minutes.size()].price == minutes.back().close;
    };
    const bool loaded = Pump([&] {
        while (!arrived.empty()) {
            const auto a = arrived.front();
            arrived.erase(arrived.begin());
            view->Notify(NOTIFY_TREND_NOTICE, a.first, static_cast<int>(a.second), 0);
        }
        return overlayMatchesHistory();
    }, 5000);
    ASSERT_TRUE(loaded) << "overlay points of the older day: " << view->trend.Day(0)->GetOverlayPointCount(0);

    const int redraws = view->refreshCount;
    market.Step(1);
    PushQuote(p);
    ASSERT_TRUE(Pump([&] { return view->refreshCount > redraws; }, 3000));
    EXPECT_TRUE(overlayMatchesHistory()) << "after the redraw: " << view->trend.Day(0)->GetOverlayPointCount(0);
    EXPECT_EQ(view->trend.Day(0)->GetOverlayCount(), 1);
    EXPECT_TRUE(view->trend.Day(0)->overlayInstruments[0] == other);
    EXPECT_GT(view->trend.Day(1)->GetOverlayPointCount(0), 0) << "today's overlay comes from its live series";
    SaveScreenshot(page->Handle(), "trend-2days-overlay");
}

// End names the day's last point even where the last points share a pixel
// column, so that Left goes on from there.
TEST_F(TrendHistoryTest, EndPutsTheCursorOnTheLastPointOfASharedColumn)
{
    TRendForm* view = OpenDays(Find("IF2612", 2300), 10);
    ASSERT_NE(view, nullptr);
    view->RefreshChart(false);
    const _TickData& oldest = *view->trend.Day(0);
    const int n = oldest.GetPointCount();
    ASSERT_GT(n, 2);
    const TrendPlotPoint* points = oldest.GetPlotPoints();
    ASSERT_EQ(points[n - 2].x, points[n - 1].x) << "ten days put several minutes on one pixel";
    ASSERT_EQ(view->trend.CursorDay(), 0);

    WORD key = VK_END;
    view->FormKeyDown(view, key, TShiftState());
    EXPECT_EQ(view->trend.CursorDay(), 0);
    EXPECT_EQ(view->trend.CursorPoint(), n - 1);
    key = VK_HOME;
    view->FormKeyDown(view, key, TShiftState());
    EXPECT_EQ(view->trend.CursorPoint(), 0);
}

TEST_F(TrendHistoryTest, EmptyMinutesOfARecalledDayAreFilled)
{
    TrendFileHeader header{};
    header.prevClose = 1000;
    header.prevSettlement = 990;
    header.prevOpenInterest = 5000;
    struct Case {
        int groupType;
        int32_t firstPrice;
    } cases[] = {{0, 1000}, {99, 1000}, {130, 1000}, {200, 1000}, {100, 990}, {131, 990}};
    for (const Case& c : cases) {
        TrendPoint points[4] = {};
        points[1].price = 1010;
        points[1].volume = 30;
        points[1].amount = 300;
        points[2].price = 1020;
        points[2].volume = 20; // a cumulative volume never falls
        points[2].amount = std::numeric_limits<double>::quiet_NaN();
        EXPECT_EQ(TRendForm::FixHistoryPoints(points, 4, header, c.groupType), 4);
        EXPECT_EQ(points[0].price, c.firstPrice) << c.groupType;
        EXPECT_EQ(points[0].openInterest, 5000);
        EXPECT_EQ(points[0].averagePrice, c.firstPrice);
        EXPECT_EQ(points[1].averagePrice, c.firstPrice);
        EXPECT_EQ(double(points[2].volume), 30);
        EXPECT_EQ(points[2].amount, 300);
        EXPECT_EQ(points[3].price, 1020);
    }
    // Without a settlement the close stands in.
    header.prevSettlement = 0;
    TrendPoint one[1] = {};
    TRendForm::FixHistoryPoints(one, 1, header, 100);
    EXPECT_EQ(one[0].price, 1000);
}

TEST_F(TrendHistoryTest, ReloadedNamesBringBackTheLiveDay)
{
    const STKPTR p = Find("IF2612", 2300);
    TRendForm* view = OpenDays(p, 3);
    ASSERT_NE(view, nullptr);
    view->ResolveNames();
    ASSERT_EQ(view->trend.DayCount(), 1);
    EXPECT_FALSE(view->trend.Day(0)->historyDay);
    EXPECT_TRUE(view->Attr.Instrument == p);
    EXPECT_GT(view->trend.Day(0)->GetPointCount(), 10);
}

}  // namespace

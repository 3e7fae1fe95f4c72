// The K-line pane against quote-sim on loopback: day bars of an index future
// with K+MA, VOL and MACD that a live quote moves, and the simulator's
// ex-rights stock shown unadjusted and adjusted once its weights arrive.
#include "charts/kline/TechForm.h"
#include "KLineFixture.h"
#include "LiveChartFixture.h"
#include "formula/KtIndexManager.h"
#include "formula/KtIndexSource.h"
#include "pages/PaneData.h"
#include "pages/ViewFactory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

namespace {

class KLineLiveTest : public LiveChartTest {
protected:
    void SetUp() override
    {
        LiveChartTest::SetUp();
        GetKtIndexManager().DeleteAll();
        std::ifstream in(KT_INDEX_SOURCE, std::ios::binary);
        std::string error;
        ASSERT_TRUE(ReadIndicatorSource(std::string(std::istreambuf_iterator<char>(in), {}), GetKtIndexManager(), &error))
            << error;
        RegisterKLineView();
    }
    void TearDown() override
    {
        page.reset();
        SetViewFactory(VIEW_KLINE, {});
        GetKtIndexManager().DeleteAll();
        LiveChartTest::TearDown();
    }
    TTechForm* Open(STKPTR p, uint8_t cycle = 8)
    {
        TMultiViewChild* pane = page->Panes.GetAt(0);
        KVolMacd(*pane->Data);
        VIEW_ATTR_15 attr;
        MakeDefaultViewAttr(VIEW_KLINE, &attr);
        attr.Instrument = p;
        attr.Cycle = cycle;
        auto* view = dynamic_cast<TTechForm*>(page->SwitchView(pane->Node, &attr, false, 0, false));
        // Open once the bars reach the live minute and the candles are worked out over them.
        if (view)
            Pump([&] {
                return view->barCount > 100 && view->bars[view->barCount - 1].close == market.Quote(p.market, p.index).last &&
                       view->areaCount > 0 && view->areaIndex[0] && view->areaIndex[0]->calcCount == view->barCount;
            }, 30000);
        return view;
    }
};

TEST_F(KLineLiveTest, MinuteBarsOfAnIndexFutureFollowTheLiveQuote)
{
    const STKPTR p = Find("IF2612", 2300);
    ASSERT_TRUE(p.IsValid());
    TTechForm* view = Open(p, 1);
    ASSERT_NE(view, nullptr);
    ASSERT_GT(view->barCount, 100u);
    ASSERT_EQ(view->areaCount, 3);
    ASSERT_NE(view->areaIndex[0]->next, nullptr);
    EXPECT_STREQ(view->areaIndex[0]->next->name, "MA");
    EXPECT_STREQ(view->areaIndex[2]->name, "MACD");
    const sim::SimQuote before = market.Quote(p.market, p.index);
    EXPECT_EQ(view->bars[view->barCount - 1].close, before.last) << "the newest bar is the live minute";
    // Minutes pass until the price moves; the last candle follows at once.
    int32_t last = before.last;
    for (int i = 0; i < 30 && last == before.last; ++i) {
        market.Step(1);
        last = market.Quote(p.market, p.index).last;
    }
    ASSERT_NE(last, before.last);
    const uint32_t count = view->barCount;
    const CKtIndex* ma = view->areaIndex[0]->next;
    ASSERT_NE(ma->lines, nullptr);
    const double ma5 = ma->lines->GetValue(ma->calcCount - 1);
    // The first line is the mean of the last five closes, in the chart's price units.
    auto meanOfFive = [&](uint32_t end) {
        double sum = 0;
        for (uint32_t k = end - 5; k < end; ++k)
            sum += view->bars[k].close;
        return sum / 5;
    };
    const double unit = ma5 / meanOfFive(count);
    FollowSimClock(p.market);
    PushQuote(p);
    Pump([&] {
        return view->barCount > count && view->bars[view->barCount - 1].close == last &&
               view->areaIndex[0]->calcCount == view->barCount;
    }, 5000);
    EXPECT_GT(view->barCount, count) << "the new minutes join the chart";
    EXPECT_EQ(view->bars[view->barCount - 1].close, last);
    EXPECT_EQ(view->areaIndex[0]->calcCount, view->barCount) << "the candles follow at once";
    // The chained MA and the sub-charts at the next refresh tick.
    view->Notify(NOTIFY_TIMER, p, 3, 0);
    EXPECT_EQ(ma->calcCount, view->barCount);
    // Worked out from the bars: a new close equal to the one leaving the
    // window leaves the mean where it was, so "it changed" would not say.
    EXPECT_NEAR(ma->lines->GetValue(ma->calcCount - 1), meanOfFive(view->barCount) * unit, 1e-9 * std::fabs(ma5));
    EXPECT_EQ(view->areaIndex[2]->calcCount, view->barCount);
    SaveScreenshot(page->Handle(), "kline-live");
}

TEST_F(KLineLiveTest, TheSidePanelListsTheTicksAsTheyArrive)
{
    const STKPTR p = Find("IF2612", 2300);
    ASSERT_TRUE(p.IsValid());
    TTechForm* view = Open(p, 1);
    ASSERT_NE(view, nullptr);
    auto listed = [&] {
        int count = 0;
        view->DetailTicks(count);
        return count > 0 && view->StringGrid1->RowCount() == count + 1;
    };
    Pump(listed, 5000);
    EXPECT_TRUE(listed()) << "a row per tick under the heading";
}

// Every value of every line of the chart's indicators, area by area.
std::vector<double> IndicatorValues(const TTechForm& view)
{
    std::vector<double> values;
    for (int a = 0; a < view.areaCount; ++a)
        for (const CKtIndex* k = view.areaIndex[a]; k; k = k->next) {
            values.push_back(k->calcCount);
            for (const CKtIndexVariable* line = k->lines; line; line = line->next)
                for (uint32_t i = 0; i < k->calcCount; ++i)
                    values.push_back(line->GetValue(i));
        }
    return values;
}

// Minutes of trading pushed faster than any frame: the push handler leaves
// the chart alone, and the one frame after the burst shows every trade.
TEST_F(KLineLiveTest, ABurstOfPushesBetweenTwoFramesIsDrawnOnceWithEveryTrade)
{
    const STKPTR p = Find("IF2612", 2300);
    ASSERT_TRUE(p.IsValid());
    TTechForm* view = Open(p, 1);
    ASSERT_NE(view, nullptr);
    // The side panel lists the day's ticks of the series it holds.
    const CDataAgent* ticks = GetDataAgent(view->tickAgent != -1 ? view->tickAgent : view->recentTickAgent);
    ASSERT_NE(ticks, nullptr);
    auto listed = [&] {
        int shown = 0;
        view->DetailTicks(shown);
        return view->StringGrid1->RowCount() == shown + 1;
    };
    ASSERT_TRUE(Pump([&] { return ticks->count > 0 && listed(); }));
    RunFrameDraws();
    const uint32_t barsBefore = view->barCount;
    const uint32_t ticksBefore = ticks->count;
    const double volumeBefore = Markets[p.market]->quotes[p.index].volume;
    const int rowsBefore = view->StringGrid1->RowCount();
    const int traded = PushMinutes(p, 40);
    ASSERT_GT(traded, 10);
    EXPECT_EQ(view->barCount, barsBefore) << "the pushes drew nothing";
    EXPECT_EQ(view->StringGrid1->RowCount(), rowsBefore);
    EXPECT_TRUE(view->frameDraw.Asked());

    RunFrameDraws();
    // Each trade once in the tick list and in its grid, the newest at the last price.
    ASSERT_EQ(ticks->count, ticksBefore + uint32_t(traded));
    const int32_t newest = ticks->Ticks()[ticks->count - 1].price;  // by value: the record is packed
    EXPECT_EQ(newest, market.Quote(p.market, p.index).last);
    EXPECT_TRUE(listed());
    const double volume = Markets[p.market]->quotes[p.index].volume;
    EXPECT_GT(volume, volumeBefore);
    // The chart's bars are the series' as the last push left them.
    const CDataAgent* series = GetDataAgent(view->barAgent);
    ASSERT_NE(series, nullptr);
    ASSERT_EQ(view->barCount, uint32_t(series->count));
    EXPECT_GT(view->barCount, barsBefore);
    const KLineBar* last = static_cast<const KLineBar*>(series->records) + series->count - 1;
    EXPECT_EQ(std::memcmp(&view->bars[view->barCount - 1], last, sizeof(KLineBar)), 0);
    EXPECT_EQ(view->bars[view->barCount - 1].close, market.Quote(p.market, p.index).last);
    EXPECT_EQ(view->areaIndex[0]->calcCount, view->barCount);
    EXPECT_FALSE(view->frameDraw.Asked());
}

// The frame steps the indicators on over the bars a burst added; the
// sub-charts step at the refresh tick. Both end where a whole calculation does.
TEST_F(KLineLiveTest, SteppedIndicatorsAfterLiveMergesEqualAWholeCalculation)
{
    const STKPTR p = Find("IF2612", 2300);
    ASSERT_TRUE(p.IsValid());
    TTechForm* view = Open(p, 1);
    ASSERT_NE(view, nullptr);
    RunFrameDraws();
    // Bursts of several sizes: one push changes the forming bar, more add bars.
    for (const int burst : {1, 3, 12, 1, 30}) {
        SCOPED_TRACE(burst);
        for (int i = 0; i < burst; ++i) {
            market.Step(1);
            FollowSimClock(p.market);
            PushQuote(p);
        }
        RunFrameDraws();
        view->Notify(NOTIFY_TIMER, p, 3, 0);
        const std::vector<double> stepped = IndicatorValues(*view);
        view->EvaluateIndicators(nullptr, false);
        const std::vector<double> whole = IndicatorValues(*view);
        ASSERT_EQ(stepped.size(), whole.size());
        int differing = 0;
        for (size_t i = 0; i < whole.size(); ++i)
            differing += !(std::fabs(stepped[i] - whole[i]) <= 1e-9 * std::max(1.0, std::fabs(whole[i])));
        EXPECT_EQ(differing, 0);
        EXPECT_EQ(view->areaIndex[2]->calcCount, view->barCount);
    }
}

TEST_F(KLineLiveTest, TheExRightsStockIsContinuousOnceAdjusted)
{
    const STKPTR p = Find("600036", 1000);
    ASSERT_TRUE(p.IsValid());
    TTechForm* view = Open(p);
    ASSERT_NE(view, nullptr);
    ASSERT_GT(view->barCount, 150u);
    // The weights answer lands in the cache; the main frame then tells the pane.
    const std::string file = "user/data/sh/weight/600036.wgt";
    ASSERT_TRUE(Pump([&] { return dir.Exists(file) && dir.Read(file).size() == 3 * 36; }, 5000));
    view->Notify(NOTIFY_KLINE_NOTICE, p, 0, 0);
    ASSERT_EQ(view->weights.size(), 3u);
    // The bonus issue: the open on its ex-date against the close before it.
    const BarTime exDate = view->weights[1].time;
    uint32_t at = 0;
    while (at < view->barCount && view->bars[at].time < exDate)
        ++at;
    ASSERT_GT(at, 0u);
    ASSERT_LT(at, view->barCount);
    auto jump = [&] { return double(view->bars[at].open) / view->bars[at - 1].close; };
    EXPECT_LT(jump(), 0.6) << "不除权: the price halves";
    view->SetExRightsState(1);
    EXPECT_NEAR(jump(), 1.0, 0.05) << "前复权";
    view->SetExRightsState(2);
    EXPECT_NEAR(jump(), 1.0, 0.05) << "后复权";
    SaveScreenshot(page->Handle(), "kline-live-exrights");
}

}  // namespace

// The K-line chart: its read-outs and titles in the instrument's own
// decimals, with the figures of the simulator's bars.
#include "FiguresFixture.h"

#include "charts/kline/TechForm.h"

namespace {

using KLineRun = figures::ScreenRun;

class KLineTest : public FiguresTest, public testing::WithParamInterface<KLineRun> {
protected:
    TTechForm* OpenKLine(const Instrument& x)
    {
        VIEW_ATTR_15 attr;
        MakeDefaultViewAttr(VIEW_KLINE, &attr);
        attr.Instrument = x.stk;
        auto* view = dynamic_cast<TTechForm*>(Show(attr));
        GuiPump([] { return false; }, 800);
        return view;
    }
};

// The price chart's titles and the read-out of the last bar, for copper (no
// decimals) and a stock (two), at night and in the day session.
TEST_P(KLineTest, TheTitlesAndTheReadOutOfTheLastDayBarInTheInstrumentsDecimals)
{
    const KLineRun& run = GetParam();
    ASSERT_NO_FATAL_FAILURE(Open(run.minutes, run.width, run.height));
    for (const Instrument& x : {Find(2100, "cu2602"), Find(1000, "600000")}) {
        ASSERT_TRUE(x);
        ASSERT_NE(OpenKLine(x), nullptr);
        ASSERT_TRUE(Settled(x));
        TTechForm* view = OpenKLine(x);
        ASSERT_NE(view, nullptr);
        SendMessage(view->Handle(), WM_KEYDOWN, VK_LEFT, 0); // the cursor on the last bar
        GuiPump([] { return false; }, 50);
        const figures::Painted p = Screen(view->Handle());
        // The daily bars: the server's finished days, then today's from the quote.
        const std::vector<sim::SimBar> bars = market.Bars(x.m, x.i, 0, 5);
        ASSERT_EQ(bars.size(), 5u);
        const sim::SimQuote q = market.Quote(x.m, x.i);
        double sum = 0;
        for (size_t k = 0; k + 1 < bars.size(); ++k)
            sum += bars[k].close;
        sum += q.last;
        const std::string ma = "MA1:" + figures::Fixed(sum / 5 / x.in->divisor, x.in->decimals) + " ";
        EXPECT_TRUE(p.Find(ma)) << x.in->code << " has no " << ma;
        // Volumes are whole: the volume chart's title carries no decimals.
        const std::string volume = "VOLUME:" + figures::Fixed(double(q.volume) / std::max<uint16_t>(1, x.in->volumeUnit), 0);
        EXPECT_TRUE(p.Find(volume) || p.Find(volume + " ")) << x.in->code << " has no " << volume;
        EXPECT_EQ(GbkToUtf8(view->InfoLabels[11]->Caption()), std::to_string(market.TradingDate(0))) << x.in->code;
        EXPECT_EQ(GbkToUtf8(view->InfoLabels[14]->Caption()), Price(q.last, *x.in)) << x.in->code;
        EXPECT_EQ(GbkToUtf8(view->InfoLabels[15]->Caption()), Price(q.open, *x.in)) << x.in->code;
        EXPECT_EQ(GbkToUtf8(view->InfoLabels[16]->Caption()), Price(q.high, *x.in)) << x.in->code;
        EXPECT_EQ(GbkToUtf8(view->InfoLabels[17]->Caption()), Price(q.low, *x.in)) << x.in->code;
        // The day's volume in lots and its amount in yuan, whole in the read-out's
        // narrow strip; futures show their open interest in the amount's place.
        EXPECT_EQ(GbkToUtf8(view->InfoLabels[18]->Caption()), volume.substr(volume.find(':') + 1)) << x.in->code;
        const bool futures = market.Markets()[x.m].type == 1;
        const std::string amount = futures ? std::to_string(q.openInterest) : Amount(q.turnover);
        EXPECT_EQ(GbkToUtf8(view->InfoLabels[19]->Caption()), amount) << x.in->code;
        const DrawnText* shown = p.Find(amount);
        EXPECT_TRUE(shown && shown->run.left >= shown->visible.left && shown->run.right <= shown->visible.right)
            << x.in->code << " " << amount << " cut at the strip's edge";
        EXPECT_EQ(p.Cut(), "") << x.in->code;
    }
    SaveScreenshot(frame->Handle(), run.shot);
}

INSTANTIATE_TEST_SUITE_P(Screens, KLineTest,
                         testing::Values(KLineRun{figures::kNight, 1920, 1080, "figures-kline"},
                                         KLineRun{figures::kDay, 1280, 800, "figures-kline-day-1280x800"}));

} // namespace

namespace {

// The data window: a line per day bar, every column of the shown bars from
// the simulator's records, the volume in lots and the amount in 万 yuan, for
// a share and for an index whose day turns over some 10^10 yuan.
class KLineDataTest : public KLineTest {};

TEST_P(KLineDataTest, EveryShownBarOfTheDataWindowIsTheRecordsBar)
{
    const KLineRun& run = GetParam();
    ASSERT_NO_FATAL_FAILURE(Open(run.minutes, run.width, run.height));
    for (const Instrument& x : {Find(1000, "600000"), Find(1000, "000001")}) {
        ASSERT_TRUE(x);
        ASSERT_NE(OpenKLine(x), nullptr);
        ASSERT_TRUE(Settled(x));
        TTechForm* view = OpenKLine(x);
        ASSERT_NE(view, nullptr);
        view->SwitchBottomPage(28);
        GuiPump([] { return false; }, 100);
        ASSERT_TRUE(view->DataWindowShown()) << x.in->code;
        const figures::Painted p = Screen(view->Handle()).SurfaceWith("成交额(万)");
        ASSERT_FALSE(p.texts.empty()) << x.in->code;

        const sim::SimInstrument& in = *x.in;
        const double unit = std::max<uint16_t>(1, in.volumeUnit);
        auto date = [](uint32_t d) {
            char t[16];
            std::snprintf(t, sizeof t, "%04u-%02u-%02u", d / 10000, d / 100 % 100, d % 100);
            return std::string(t);
        };
        // The finished days, then today's bar from the quote. A bar carries its
        // amount in single precision: an index's 10^10 yuan to some 10^3.
        auto tenThousands = [](double yuan) { return Fixed(double(float(yuan)) / 1e4, 2); };
        std::map<std::string, std::vector<std::string>> expected;
        for (const sim::SimBar& b : market.Bars(x.m, x.i, 0, 400))
            if (b.day < 0)
                expected[date(market.TradingDate(b.day))] = {Price(b.open, in), Price(b.high, in), Price(b.low, in),
                                                            Price(b.close, in), Fixed(b.volume / unit, 0),
                                                            tenThousands(b.turnover)};
        const sim::SimQuote q = market.Quote(x.m, x.i);
        expected[date(market.TradingDate(0))] = {Price(q.open, in), Price(q.high, in), Price(q.low, in),
                                                Price(q.last, in), Fixed(q.volume / unit, 0), tenThousands(q.turnover)};

        // The lines of the grid below its header, each read left to right.
        const DrawnText* head = p.Find("时间");
        ASSERT_NE(head, nullptr);
        std::string wrong;
        int rows = 0;
        for (const std::vector<std::string>& cells : p.LinesBelow(head->run.top)) {
            ++rows;
            const auto bar = expected.find(cells[0]);
            std::vector<std::string> shown(cells.begin() + 1, cells.end());
            if (bar == expected.end() || shown != bar->second)
                wrong += figures::Mismatch(in.code + " " + cells[0], shown, bar == expected.end() ? nullptr : &bar->second);
        }
        EXPECT_GT(rows, 10) << in.code;
        EXPECT_EQ(wrong, "");
        EXPECT_EQ(p.Cut(), "") << in.code;
        SaveScreenshot(frame->Handle(), std::string(run.shot) + "-data-" + in.code);
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, KLineDataTest,
                         testing::Values(KLineRun{figures::kNight, 1920, 1080, "figures-kline"},
                                         KLineRun{figures::kDay, 1280, 800, "figures-kline-day-1280x800"}));

} // namespace

// The K-line chart: its read-outs and titles in the instrument's own
// decimals, with the figures of the simulator's bars.
#include "FiguresFixture.h"

#include "charts/kline/TechForm.h"

namespace {

struct KLineRun {
    int minutes, width, height;
    const char* shot;
};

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

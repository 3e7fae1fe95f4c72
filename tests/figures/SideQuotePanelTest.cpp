// The side quote panel of the charts: the items of every market kind, as the
// simulator's quote and trades give them, whole in their places.
#include "FiguresFixture.h"

#include "charts/trend/RendForm.h"

namespace {

using figures::Amount;
using figures::Fixed;
using figures::Price;

class SideQuotePanelTest : public FiguresTest {
protected:
    TRendForm* OpenTrend(const Instrument& x)
    {
        VIEW_ATTR_15 attr;
        MakeDefaultViewAttr(VIEW_TREND, &attr);
        attr.Instrument = x.stk;
        auto* view = dynamic_cast<TRendForm*>(Show(attr));
        if (view)
            view->Panel1->SetVisible(true);
        return view;
    }

    // Label and text of every item the simulator's records fix for the instrument.
    std::vector<std::pair<std::string, std::string>> Items(const Instrument& x, const figures::Painted& page) const
    {
        const sim::SimInstrument& in = *x.in;
        const sim::SimQuote q = market.Quote(x.m, x.i);
        const int32_t ref = Reference(x);
        const uint8_t type = market.Markets()[x.m].type;
        const bool futures = type == 1 || type == 4;
        const std::vector<sim::SimTick> ticks = market.Ticks(x.m, x.i);
        const bool index = market.Markets()[x.m].groups[in.group].type == 10;
        if (index)
            return {{"最新指数", Price(q.last, in)},
                    {"指数涨跌", Fixed(double(q.last - ref) / in.divisor, in.decimals)},
                    {"涨跌幅度", Fixed((q.last - ref) * 100.0 / ref, 2) + "%"},
                    {"昨日收盘", Price(q.prevClose, in)},
                    {"今日开盘", Price(q.open, in)},
                    {"今日最高", Price(q.high, in)},
                    {"今日最低", Price(q.low, in)},
                    {"总成交量", Fixed(q.volume / in.volumeUnit, 0)},
                    {"总成交额", Amount(q.turnover)}};
        std::vector<std::pair<std::string, std::string>> items = {
            {"最新", Price(q.last, in)},
            {"涨跌", Fixed(double(q.last - ref) / in.divisor, in.decimals)},
            {"幅度", Fixed((q.last - ref) * 100.0 / ref, 2) + "%"},
            {"开盘", Price(q.open, in)},
            {"最高", Price(q.high, in)},
            {"最低", Price(q.low, in)},
            {"总手", Fixed(q.volume / in.volumeUnit, 0)},
            {"现手", ticks.empty() ? "---" : Fixed(ticks.back().lastVolume / in.volumeUnit, 0)},
        };
        // What buyers and sellers traded today, where the page shows it.
        if (page.Find("外盘")) {
            const sim::SimToday today = market.Today(x.m, x.i);
            items.push_back({"外盘", Fixed(today.buyVolume / in.volumeUnit, 0)});
            items.push_back({"内盘", Fixed(today.sellVolume / in.volumeUnit, 0)});
        }
        if (q.upperLimit != 0) {
            items.push_back({"涨停", Price(q.upperLimit, in)});
            items.push_back({"跌停", Price(q.lowerLimit, in)});
        }
        // A page of one level calls it 买入 and 卖出.
        const bool one = page.Find("买入") != nullptr;
        const char* const bids[] = {one ? "买入" : "买一", "买二", "买三", "买四", "买五"};
        const char* const asks[] = {one ? "卖出" : "卖一", "卖二", "卖三", "卖四", "卖五"};
        // The deeper levels show where the push carries them.
        for (int k = 0; k < sim::SimQuote::kLevels; ++k) {
            if (q.bids[k] && (k == 0 || page.Find(bids[k])))
                items.push_back({bids[k], Price(q.bids[k], in)});
            if (q.asks[k] && (k == 0 || page.Find(asks[k])))
                items.push_back({asks[k], Price(q.asks[k], in)});
        }
        if (futures) {
            items.push_back({"结算", Price(q.average, in)});
            items.push_back({"持仓", std::to_string(q.openInterest)});
            items.push_back({"仓差", std::to_string(int64_t(q.openInterest) - int64_t(q.prevOpenInterest))});
        } else {
            items.push_back({"金额", Amount(q.turnover)});
        }
        return items;
    }

    // Every item of the instrument's page that differs from its records, and every text cut.
    std::string Check(const Instrument& x)
    {
        // Subscribed by the first chart; the second paints the settled records afresh.
        if (!OpenTrend(x) || !Settled(x))
            return x.in->code + ": the pushes did not bring the simulator's quote\n";
        TRendForm* view = OpenTrend(x);
        if (!view)
            return x.in->code + ": no chart\n";
        // A slow machine paints the panel's page, and its figures, a moment
        // later: wait for its last item and the records' figures in it.
        figures::Painted page;
        GuiPump([&] {
            const figures::Painted whole = Screen(view->Handle());
            // The page under the instrument's title where it has one: a page it
            // replaced may still wait to be deleted on a slow machine.
            const std::string title = GbkToUtf8(x.in->name) + "(" + x.in->code + ")";
            page = whole.SurfaceWithBoth("最新", title);
            if (page.texts.empty())
                page = whole.SurfaceWithBoth("最新指数", title);
            if (page.texts.empty())
                page = whole.SurfaceWith(whole.Find("最新") ? "最新" : "最新指数");
            const auto items = Items(x, page);
            if (items.empty() || !page.Find(items.back().first))
                return false;
            for (const auto& [label, expected] : items)
                if (page.After(label) != expected)
                    return false;
            return true;
        }, 10000);
        std::string out;
        for (const auto& [label, expected] : Items(x, page)) {
            const std::string shown = page.After(label);
            if (shown != expected)
                out += x.in->code + " " + label + ": " + shown + ", records give " + expected + "\n";
        }
        // The day's average price: the turnover over the volume and the
        // multiplier (a bond's lot is ten bonds), to half a cent.
        const sim::SimQuote q = market.Quote(x.m, x.i);
        const uint8_t type = market.Markets()[x.m].type;
        if ((type == 0 || type == 6) && market.Markets()[x.m].groups[x.in->group].type != 10 && q.volume > 0) {
            const double average = q.turnover / (q.volume * x.in->multiplier);
            const std::string shown = page.After("均价");
            if (std::fabs(std::atof(shown.c_str()) - average) > 0.5 * std::pow(10.0, -x.in->decimals) + 1e-9)
                out += x.in->code + " 均价: " + shown + ", records give " + Fixed(average, 4) + "\n";
        }
        return out + page.Cut();
    }

    std::vector<Instrument> EveryKind() const
    {
        return {Find(1000, "600000"),          Find(1000, "600519"),          FirstOfGroupType(1000, 201),
                FirstOfGroupType(1000, 202),   Find(1000, "000001"),          Find(1001, "399001"),
                Find(2100, "cu2602"),          Find(2100, "m2605"),           Find(2300, "IF2612"),
                Find(2300, "T2603"),           FirstOfGroupType(2400, 112),   FirstOfGroupType(2400, 110)};
    }
};

TEST_F(SideQuotePanelTest, EveryItemOfEveryKindAtNightAndItsTextsWhole)
{
    ASSERT_NO_FATAL_FAILURE(Open(figures::kNight));
    std::string wrong;
    for (const Instrument& x : EveryKind()) {
        ASSERT_TRUE(x);
        wrong += Check(x);
        if (x.in->code == "600000")
            SaveScreenshot(frame->Handle(), "figures-side-panel-night-share");
    }
    EXPECT_EQ(wrong, "");
    SaveScreenshot(frame->Handle(), "figures-side-panel-night");
}

TEST_F(SideQuotePanelTest, EveryItemOfEveryKindInTheDaySessionAt1280x800)
{
    ASSERT_NO_FATAL_FAILURE(Open(figures::kDay, 1280, 800));
    std::string wrong;
    for (const Instrument& x : EveryKind())
        wrong += Check(x);
    EXPECT_EQ(wrong, "");
    SaveScreenshot(frame->Handle(), "figures-side-panel-day");
}

} // namespace

// The trend pane's full-pane trade list: every row of it against the
// simulator's trades, in the lots the terminal shows.
#include "FiguresFixture.h"

#include "charts/trend/RendForm.h"
#include "marketdata/DataAgent.h"

#include <algorithm>

namespace {

using DetailRun = figures::ScreenRun;

class DetailPageTest : public FiguresTest, public testing::WithParamInterface<DetailRun> {
protected:
    // A trade's time as the lists show it: the hour and minute of its day.
    static std::string Clock(int minuteOfDay)
    {
        char time[16];
        std::snprintf(time, sizeof time, "%02d:%02d", minuteOfDay / 60 % 24, minuteOfDay % 60);
        return time;
    }

    TRendForm* OpenTrend(const Instrument& x)
    {
        VIEW_ATTR_15 attr;
        MakeDefaultViewAttr(VIEW_TREND, &attr);
        attr.Instrument = x.stk;
        auto* view = dynamic_cast<TRendForm*>(Show(attr));
        // Until the day's trend is in.
        GuiPump([&] { return view && view->trend.Day(0) && view->trend.Day(0)->GetPointCount() > 0; }, 5000);
        return view;
    }

    // The rows of the list as shown, group by group, top to bottom: each the
    // texts of a line that stand between a group's first header and the next.
    static std::vector<std::vector<std::string>> Rows(const figures::Painted& page)
    {
        std::vector<int> groups;
        int headerTop = -1;
        for (const DrawnText& t : page.texts)
            if (t.text == "时间") {
                groups.push_back(t.run.left);
                headerTop = t.run.top;
            }
        std::sort(groups.begin(), groups.end());
        // Cells of a line, keyed by group, then by line, then left to right.
        std::map<int, std::map<int, std::vector<const DrawnText*>>> cells;
        for (const DrawnText& t : page.texts) {
            if (t.run.top <= headerTop)
                continue;
            // The first header sits at its group's left; a time stands in the same column.
            auto g = std::upper_bound(groups.begin(), groups.end(), t.run.right - 1);
            if (g == groups.begin())
                continue;
            cells[int(g - groups.begin())][t.run.top].push_back(&t);
        }
        std::vector<std::vector<std::string>> rows;
        for (auto& [g, lines] : cells)
            for (auto& [top, line] : lines) {
                std::sort(line.begin(), line.end(), [](auto* a, auto* b) { return a->run.left < b->run.left; });
                std::vector<std::string> row;
                for (const DrawnText* t : line)
                    row.push_back(figures::Trim(t->text));
                rows.push_back(row);
            }
        return rows;
    }
};

// Each row is one trade: its time, its price, its change from the previous
// close and its volume in lots, the newest trade on the last group. A share
// counts a lot of 100 shares, a bond one of ten bonds.
TEST_P(DetailPageTest, EveryRowIsATradeOfTheRecordsInLots)
{
    const DetailRun& run = GetParam();
    ASSERT_NO_FATAL_FAILURE(Open(run.minutes, run.width, run.height));
    for (const char* code : {"600000", "019547"}) {
        const Instrument x = Find(1000, code);
        ASSERT_TRUE(x);
        TRendForm* view = OpenTrend(x);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(Settled(x));
        view->SwitchBottomPage(28);
        const std::vector<sim::SimTick> ticks = market.Ticks(x.m, x.i);
        ASSERT_FALSE(ticks.empty()) << code;
        ASSERT_TRUE(GuiPump([&] {
            const CDataAgent* series = GetDataAgent(view->tickAgent);
            return series && series->count == static_cast<int>(ticks.size());
        }, 5000)) << code;
        const figures::Painted screen =
            ScreenWhen(view->Handle(), [](const figures::Painted& p) { return p.Find("时间") != nullptr; });
        // Each paint draws on a bitmap of its own: the last is what shows.
        const auto header = std::find_if(screen.texts.rbegin(), screen.texts.rend(),
                                         [](const DrawnText& t) { return t.text == "时间"; });
        ASSERT_NE(header, screen.texts.rend()) << code << " shows no trade list";
        const figures::Painted page = screen.SurfaceOf(header->surface);

        const sim::SimInstrument& in = *x.in;
        const int32_t prevClose = market.Quote(x.m, x.i).prevClose;
        std::vector<std::vector<std::string>> expected;
        for (const sim::SimTick& t : ticks) {
            expected.push_back({Clock(t.minute), Price(t.price, in), Fixed(double(t.price - prevClose) / in.divisor, in.decimals),
                                Fixed(t.lastVolume / in.volumeUnit, 0)});
        }
        const std::vector<std::vector<std::string>> rows = Rows(page);
        ASSERT_GT(rows.size(), 20u) << code;
        ASSERT_LE(rows.size(), expected.size()) << code;
        // The list follows the newest trades: it ends with the last one.
        const size_t first = expected.size() - rows.size();
        std::string wrong;
        int shown = 0;
        for (size_t k = 0; k < rows.size(); ++k)
            if (rows[k] != expected[first + k] && ++shown <= 10)
                wrong += figures::Mismatch(std::string(code) + " trade " + std::to_string(first + k), rows[k],
                                           &expected[first + k]);
        EXPECT_EQ(wrong, "");
        EXPECT_EQ(GbkToUtf8(view->Panel5->Caption()),
                  " 成交明细－" + GbkToUtf8(in.name) + "(" + in.code + ")    PageUp 上翻、PageDown 下翻");
        // The trend's texts lie under the page: the list's own must be whole.
        EXPECT_EQ(page.Cut(), "") << code;
        SaveScreenshot(frame->Handle(), std::string(run.shot) + "-" + code);
    }
}

// An index trades no lots of its own: it keeps its trend, with no trade list.
TEST_P(DetailPageTest, AnIndexKeepsItsTrend)
{
    const DetailRun& run = GetParam();
    ASSERT_NO_FATAL_FAILURE(Open(run.minutes, run.width, run.height));
    const Instrument x = Find(1000, "000001");
    ASSERT_TRUE(x);
    TRendForm* view = OpenTrend(x);
    ASSERT_NE(view, nullptr);
    view->SwitchBottomPage(28);
    ProcessMessages(); // whatever the switch posted
    EXPECT_FALSE(view->Attr.Flags & TREND_DETAIL);
    EXPECT_FALSE(view->Panel2->Visible());
}

// The side panel's trade grid under the quote page: the newest trades, each
// its time, its price and (not for an index, which trades no lots of its
// own) its volume in lots.
TEST_P(DetailPageTest, TheSidePanelGridShowsTheNewestTradesOfTheRecords)
{
    const DetailRun& run = GetParam();
    ASSERT_NO_FATAL_FAILURE(Open(run.minutes, run.width, run.height));
    for (const char* code : {"600000", "019547", "000001"}) {
        const Instrument x = Find(1000, code);
        ASSERT_TRUE(x);
        ASSERT_NE(OpenTrend(x), nullptr);
        ASSERT_TRUE(Settled(x));
        TRendForm* view = OpenTrend(x);
        ASSERT_NE(view, nullptr);
        const figures::Painted grid =
            ScreenWhen(view->Handle(), [](const figures::Painted& p) {
                return !p.SurfaceWithBoth("交易所", "价格").texts.empty();
            }).SurfaceWithBoth("交易所", "价格");
        const DrawnText* head = grid.Find("价格");
        ASSERT_NE(head, nullptr) << code << " shows no trade grid";
        const bool index = market.Markets()[x.m].groups[x.in->group].type == 10;
        EXPECT_EQ(grid.Find("现手") != nullptr, !index) << code;

        const sim::SimInstrument& in = *x.in;
        std::vector<std::vector<std::string>> expected;
        for (const sim::SimTick& t : market.Ticks(x.m, x.i)) {
            expected.push_back({Clock(t.minute), Price(t.price, in)});
            if (!index)
                expected.back().push_back(Fixed(t.lastVolume / in.volumeUnit, 0));
        }
        const std::vector<std::vector<std::string>> rows = grid.LinesBelow(head->run.top);
        // On the small screen a share's quote page leaves the grid no room
        // below it; an index's is short.
        if (run.width == 1920 || index) {
            ASSERT_GT(rows.size(), 3u) << code;
        }
        ASSERT_LE(rows.size(), expected.size()) << code;
        // The grid keeps the newest trade in its last row.
        const size_t first = expected.size() - rows.size();
        std::string wrong;
        for (size_t k = 0; k < rows.size(); ++k)
            if (rows[k] != expected[first + k])
                wrong += figures::Mismatch(std::string(code) + " trade " + std::to_string(first + k), rows[k],
                                           &expected[first + k]);
        EXPECT_EQ(wrong, "");
        EXPECT_EQ(grid.Cut(), "") << code;
    }
    SaveScreenshot(frame->Handle(), std::string(run.shot) + "-side-index");
}

INSTANTIATE_TEST_SUITE_P(Screens, DetailPageTest,
                         testing::Values(DetailRun{figures::kNight, 1920, 1080, "figures-detail"},
                                         DetailRun{figures::kDay, 1280, 800, "figures-detail-day-1280x800"}));

} // namespace

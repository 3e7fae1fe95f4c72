// The integrated ranking: the nine lists of every ranked group, their order,
// names, prices and values, as the simulator's quotes rank them.
#include "FiguresFixture.h"

#include "marketdata/Blocks.h"
#include "views/InteSort.h"

#include <functional>

namespace {

class RankingTest : public FiguresTest {
protected:
    TInteSort* OpenRanking(int blockId)
    {
        VIEW_ATTR_15 attr;
        MakeDefaultViewAttr(VIEW_RANKING, &attr);
        attr.BlockCount = 1;
        attr.Blocks[0] = static_cast<uint16_t>(blockId);
        attr.CurrentBlock = 0;
        auto* v = dynamic_cast<TInteSort*>(Show(attr));
        if (v)
            v->SetBlock(blockId);
        return v;
    }

    // The lines of one list as painted: name, price, value.
    struct Line {
        std::string name, price, value;
    };
    std::vector<Line> Lines(InteSortChild* pane, std::string& title, std::string& cut)
    {
        capture.reset();
        Capture();
        RedrawWindow(pane->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        ProcessMessages();
        // The panes paint one after another on their shared picture, each
        // beginning with its title; quotes that move repaint other panes
        // meanwhile. This pane's paint is the run of texts after its title.
        const std::string wanted = GbkToUtf8(pane->title);
        std::vector<DrawnText> run;
        const void* surface = nullptr;
        bool inside = false;
        for (const DrawnText& t : capture->Texts()) {
            if (!surface && t.text.find("排名") != std::string::npos)
                surface = t.surface;
            if (!surface || t.surface != surface)
                continue;
            if (t.text.find("排名") != std::string::npos) {
                inside = t.text == wanted;
                if (inside)
                    run.clear();
            }
            if (inside)
                run.push_back(t);
        }
        figures::Painted p;
        p.texts = run;
        cut += p.Cut();
        std::vector<Line> lines;
        if (p.texts.empty())
            return lines;
        title = p.texts.front().text;
        // Three texts a line after the title: name, price, value.
        for (size_t i = 1; i + 2 < p.texts.size(); i += 3)
            lines.push_back({p.texts[i].text, p.texts[i + 1].text, p.texts[i + 2].text});
        return lines;
    }

    // What each list ranks by, from the simulator's quote and minutes.
    struct List {
        const char* title;
        bool descending;
        int decimals;
        std::function<bool(const Instrument&, double&)> value;
    };
    std::vector<List> Lists() const
    {
        auto change = [this](const Instrument& x, double& v) {
            const sim::SimQuote q = market.Quote(x.m, x.i);
            const int32_t ref = Reference(x);
            if (!q.last || !ref)
                return false;
            v = (q.last - ref) * 100.0 / ref;
            return true;
        };
        auto fiveMinutes = [this](const Instrument& x, double& v) {
            const sim::SimQuote q = market.Quote(x.m, x.i);
            const std::vector<sim::SimBar> day = market.Day(x.m, x.i, 0);
            const double before = day.empty() ? q.prevClose : day[day.size() > 5 ? day.size() - 6 : 0].close;
            v = before ? (q.last - before) * 100.0 / before : 0;
            return true;
        };
        auto orders = [this](const Instrument& x, double& v) {
            const sim::SimQuote q = market.Quote(x.m, x.i);
            double bids = 0, asks = 0;
            for (int k = 0; k < sim::SimQuote::kLevels; ++k) {
                bids += q.bidVolumes[k];
                asks += q.askVolumes[k];
            }
            v = bids + asks ? (bids - asks) * 100.0 / (bids + asks) : 0;
            return true;
        };
        auto amplitude = [this](const Instrument& x, double& v) {
            const sim::SimQuote q = market.Quote(x.m, x.i);
            const int32_t ref = Reference(x);
            v = ref ? (q.high - q.low) * 100.0 / ref : 0;
            return true;
        };
        // The day's volume against a usual day's, both in shares, at the
        // share of the day's minutes gone; the market works it out only for
        // a usual day under a hundred million.
        auto volumeRatio = [this](const Instrument& x, double& v) {
            const sim::SimQuote q = market.Quote(x.m, x.i);
            if (!(q.referenceVolume > 0.01 && q.referenceVolume < 1e8))
                return false;
            // The current point is the clock's minute; after the close, the day's last.
            const int minutes = static_cast<int>(market.TradingMinutes(x.m, x.in->group).size());
            const int current = std::min(market.PointsToday(x.m, x.i), minutes - 1);
            v = q.volume * minutes / q.referenceVolume / (current + 1);
            return true;
        };
        auto amount = [this](const Instrument& x, double& v) {
            v = market.Quote(x.m, x.i).turnover * 0.0001;
            return true;
        };
        // A fall list ranks the smallest changes: where fewer shares fall
        // than it has rows (沪B, 4 of 30), it goes on with the smallest rises.
        return {{"今日涨幅排名▲", true, 2, change},     {"5分钟涨幅排名▲", true, 2, fiveMinutes},
                {"今日委比排名▲", true, 3, orders},     {"今日跌幅排名▼", false, 2, change},
                {"5分钟跌幅排名▼", false, 2, fiveMinutes}, {"今日委比排名▼", false, 3, orders},
                {"今日振幅排名▲", true, 2, amplitude},  {"今日量比排名▲", true, 3, volumeRatio},
                {"今日总金额排名▲", true, 2, amount}};
    }

    // Every list of the block's ranking against the records.
    std::string Check(TInteSort* view, int blockId)
    {
        const BlockRecord* b = TBlockGroup::GetBlock(blockId);
        std::vector<Instrument> members;
        for (int i = 0; b && i < b->memberCount; ++i) {
            const STKPTR s = b->members[i].Stk();
            const NameTableEntry* e = GetCodeRecord(s);
            const TMarketData* m = GetMarket(s.market);
            if (e && m)
                members.push_back(Find(static_cast<uint16_t>(m->marketId), e->code));
        }
        // The lists are made from the records the pushes bring and the server's sorted answers.
        GuiPump([&] {
            for (const Instrument& x : members)
                if (!QuoteOf(x) || QuoteOf(x)->last != market.Quote(x.m, x.i).last)
                    return false;
            return true;
        }, 3000);
        view->RequestRankings();
        // The server's sorted answers come when they come: the lists are read until they
        // show the records, or after a while as they still stand.
        std::string result;
        GuiPump([&] {
            std::string out, cut;
            const std::vector<List> lists = Lists();
            for (int k = 0; k < TInteSort::kPanes; ++k) {
                std::string title;
                const std::vector<Line> lines = Lines(view->Panes[k], title, cut);
                const List& list = lists[k];
                if (title != list.title) {
                    out += "list " + std::to_string(k) + " titled " + title + "\n";
                    continue;
                }
                if (lines.empty())
                    out += title + ": empty\n";
                if (!list.value)
                    continue;
                std::vector<double> values;
                std::map<std::string, const Instrument*> byName;
                for (const Instrument& x : members) {
                    double v = 0;
                    if (list.value(x, v))
                        values.push_back(v);
                    byName[GbkToUtf8(x.in->name)] = &x;
                }
                std::sort(values.begin(), values.end());
                if (list.descending)
                    std::reverse(values.begin(), values.end());
                for (size_t i = 0; i < lines.size() && i < values.size(); ++i) {
                    const Line& l = lines[i];
                    const std::string place = title + " " + std::to_string(i + 1) + " " + l.name + ": ";
                    if (l.value != figures::Fixed(values[i], list.decimals))
                        out += place + l.value + ", the records rank " + figures::Fixed(values[i], list.decimals) + " there\n";
                    const auto named = byName.find(l.name);
                    if (named == byName.end()) {
                        out += place + "no such member\n";
                        continue;
                    }
                    const Instrument& x = *named->second;
                    double own = 0;
                    list.value(x, own);
                    if (l.value != figures::Fixed(own, list.decimals))
                        out += place + l.value + ", its records give " + figures::Fixed(own, list.decimals) + "\n";
                    const int32_t last = market.Quote(x.m, x.i).last;
                    const std::string price = last ? figures::Fixed(double(last) / x.in->divisor, 2) : "---";
                    if (l.price != price)
                        out += place + "price " + l.price + ", records give " + price + "\n";
                }
            }
            result = out + cut;
            return result.empty();
        }, 10000);
        return result;
    }
    static int BlockId(const char* utf8)
    {
        const BlockRecord* b = TBlockGroup::FindBlockByName(Utf8ToGbk(utf8).c_str());
        return b ? b->id : -1;
    }
};

TEST_F(RankingTest, EveryListOfEveryRankedGroupAtNight)
{
    ASSERT_NO_FATAL_FAILURE(Open(figures::kNight));
    for (const char* group : {"上证A股", "上证B股", "上证国债", "深证A股", "深证B股", "深证国债"}) {
        const int block = BlockId(group);
        ASSERT_GE(block, 0) << group;
        TInteSort* view = OpenRanking(block);
        ASSERT_NE(view, nullptr) << group;
        EXPECT_EQ(Check(view, block), "") << group;
    }
    SaveScreenshot(frame->Handle(), "figures-ranking-night");
}

} // namespace

namespace {

TEST_F(RankingTest, EveryListAfterTheCloseAt1280x800)
{
    ASSERT_NO_FATAL_FAILURE(Open(figures::kDay, 1280, 800));
    for (const char* group : {"上证A股", "上证B股", "深证B股"}) {
        const int block = BlockId(group);
        ASSERT_GE(block, 0) << group;
        TInteSort* view = OpenRanking(block);
        ASSERT_NE(view, nullptr) << group;
        EXPECT_EQ(Check(view, block), "") << group;
    }
}

} // namespace

namespace {

// The lists while the market moves, between two of the server's rankings:
// every line's price is its share's last trade at that moment, and the day's
// rise and fall beside it move with it.
TEST_F(RankingTest, PricesAndTheDaysChangeMoveWithTheMarketBetweenRankings)
{
    ASSERT_NO_FATAL_FAILURE(Open(figures::kNight));
    const int block = BlockId("上证A股");
    ASSERT_GE(block, 0);
    TInteSort* view = OpenRanking(block);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(Check(view, block), "");
    const BlockRecord* b = TBlockGroup::GetBlock(block);
    ASSERT_NE(b, nullptr);
    std::map<std::string, Instrument> byName;
    for (int i = 0; i < b->memberCount; ++i) {
        const STKPTR s = b->members[i].Stk();
        const NameTableEntry* e = GetCodeRecord(s);
        const TMarketData* m = GetMarket(s.market);
        if (e && m) {
            const Instrument x = Find(static_cast<uint16_t>(m->marketId), e->code);
            byName[GbkToUtf8(x.in->name)] = x;
        }
    }
    std::map<std::string, std::string> before; // a line's price at the moment before
    for (int moment : {figures::kNight + 3, figures::kNight + 12, figures::kNight + 30}) {
        ClockAt(moment);
        // Every shown line's quote arrives; no new ranking is asked for.
        std::vector<Instrument> shown;
        for (InteSortChild* pane : view->Panes)
            for (int r = 0; r < pane->Rows.GetSize() && r < view->Layout.rows; ++r)
                if (const NameTableEntry* e = GetCodeRecord(pane->Rows.GetData()[r].stock))
                    shown.push_back(byName[GbkToUtf8(e->name)]);
        GuiPump([&] {
            return std::all_of(shown.begin(), shown.end(), [&](const Instrument& x) {
                return QuoteOf(x) && QuoteOf(x)->last == market.Quote(x.m, x.i).last;
            });
        }, 5000);
        // A record is written before its push reaches the view: the lines are
        // read until they show the records, or after a while as they still stand.
        std::string wrong;
        int moved = 0;
        std::map<std::string, std::string> now;
        GuiPump([&] {
            wrong.clear();
            moved = 0;
            now.clear();
            std::string cut;
            for (int k : {0, 3, 6}) {
                std::string title;
                for (const Line& l : Lines(view->Panes[k], title, cut)) {
                    const auto x = byName.find(l.name);
                    if (x == byName.end())
                        continue;
                    const sim::SimQuote q = market.Quote(x->second.m, x->second.i);
                    const std::string price = q.last ? Fixed(double(q.last) / x->second.in->divisor, 2) : "---";
                    if (l.price != price)
                        wrong += title + " " + l.name + ": price " + l.price + ", records give " + price + "\n";
                    const int32_t ref = Reference(x->second);
                    const std::string change = q.last && ref ? Fixed((q.last - ref) * 100.0 / ref, 2) : "---";
                    if (k != 6 && l.value != change)
                        wrong += title + " " + l.name + ": " + l.value + ", records give " + change + "\n";
                    now[l.name] = l.price;
                    moved += before.count(l.name) && before.at(l.name) != l.price;
                }
            }
            return wrong.empty();
        }, 10000);
        if (!before.empty())
            EXPECT_GT(moved, 0) << "nothing moved by minute " << moment;
        before = now;
        EXPECT_EQ(wrong, "") << "at minute " << moment;
    }
    SaveScreenshot(frame->Handle(), "figures-ranking-in-motion");
}

} // namespace

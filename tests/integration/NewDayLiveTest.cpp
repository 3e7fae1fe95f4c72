// A terminal logged in while quote-sim's clock runs into the next trading
// day: the day's records start again, the daily K-line's last bar becomes the
// new day's and a quote row measures its change against the new previous
// settlement, all read against the simulator's own records.
#include "figures/FiguresFixture.h"

#include "charts/kline/TechForm.h"
#include "marketdata/Blocks.h"
#include "views/Report.h"

namespace {

class NewDayLiveTest : public FiguresTest {
protected:
    // The cell of `column` in the row of `code`, as the table paints it now.
    std::string Cell(TReport* table, const std::string& code, const std::string& column)
    {
        // The grid's latest surface: a resize gives it a new one.
        const figures::Painted all = Screen(table->Handle());
        const void* surface = nullptr;
        for (const DrawnText& t : all.texts)
            if (t.text == "代码")
                surface = t.surface;
        const figures::Painted p = all.SurfaceOf(surface);
        const DrawnText* title = p.Find(column);
        const DrawnText* row = nullptr;
        for (const DrawnText& t : p.texts)
            if (t.text == code && title && t.run.top > title->run.bottom)
                row = &t;
        if (!title || !row)
            return "(no " + (title ? code : column) + ")";
        // Titles and cells are right-aligned alike.
        for (const DrawnText& t : p.texts)
            if (std::abs(t.run.top - row->run.top) <= 3 && std::abs(t.run.right - title->run.right) <= 1)
                return t.text;
        return "(empty)";
    }

    static uint32_t Date(BarTime t) { return BarTimeYear(t) * 10000 + BarTimeMonth(t) * 100 + BarTimeDay(t); }
};

TEST_F(NewDayLiveTest, ARunningTerminalTakesTheNewDaysBarsAndPreviousSettlement)
{
    market.RollDays(true);
    // Three minutes before the night market's close; the stock markets are done.
    ASSERT_NO_FATAL_FAILURE(Open(market.DayLength() - 13));
    const Instrument cu = Find(2100, "cu2602");
    ASSERT_TRUE(cu);
    const double unit = std::max<uint16_t>(1, cu.in->volumeUnit);

    // A quote table of a block holding the contract, and its daily K-line beside it.
    BlockRecord* block = TBlockGroup::NewUserBlock(Utf8ToGbk("换日").c_str());
    ASSERT_NE(block, nullptr);
    ASSERT_TRUE(TBlockGroup::AddUserBlockMember(block->id, cu.stk));
    VIEW_ATTR_15 tableAttr;
    MakeDefaultViewAttr(VIEW_REPORT, &tableAttr);
    tableAttr.BlockCount = 1;
    tableAttr.Blocks[0] = static_cast<uint16_t>(block->id);
    tableAttr.CurrentBlock = block->id;
    MVCDATA_16& data = *frame->Page()->Panes.GetAt(0)->Data;
    data.BlockCount = 1;
    data.Blocks[0] = static_cast<uint16_t>(block->id);
    data.CurrentBlock = block->id;
    auto* table = dynamic_cast<TReport*>(Show(tableAttr));
    ASSERT_NE(table, nullptr);
    VIEW_ATTR_15 klineAttr;
    MakeDefaultViewAttr(VIEW_KLINE, &klineAttr);
    klineAttr.Instrument = cu.stk;
    klineAttr.Cycle = 8; // day bars
    TMultiViewMain* page = frame->Page();
    const int panes = page->Panes.GetSize();
    VIEW_ATTR_15 empty;
    empty.ViewKind = VIEW_EMPTY;
    PaneNode* split = page->Panes.GetAt(0)->Node;
    TMultiViewChild* added = page->SplitPane(split, &empty, 0.5f, 1);
    ASSERT_EQ(page->Panes.GetSize(), panes + 1);
    page->LayoutNode(split, true, true);
    auto* kline = dynamic_cast<TTechForm*>(page->SwitchView(added->Node, &klineAttr, false, 0, false));
    ASSERT_NE(kline, nullptr);
    frame->SubscribeQuotes(true);

    // The last two bars of the daily K-line, and the same of the simulator's
    // records: the day before from its history, today's from its quote.
    auto shownBars = [&] {
        std::string out;
        for (uint32_t k = kline->barCount > 2 ? kline->barCount - 2 : 0; k < kline->barCount; ++k)
            out += std::to_string(Date(kline->bars[k].time)) + " volume " + Fixed(kline->bars[k].volume, 0) +
                   " close " + std::to_string(kline->bars[k].close) + "; ";
        return out;
    };
    auto recordBars = [&] {
        const std::vector<sim::SimBar> days = market.Bars(cu.m, cu.i, 0, 2);
        const sim::SimQuote now = market.Quote(cu.m, cu.i);
        char text[160];
        std::snprintf(text, sizeof text, "%u volume %.0f close %d; %u volume %.0f close %d; ",
                      market.TradingDate(-1), days.at(0).volume / unit, days.at(0).close, market.TradingDate(0),
                      now.volume / unit, now.last);
        return std::string(text);
    };

    // The old day, as a check of what is read.
    const uint32_t oldDay = market.TradingDate(0);
    const int32_t oldReference = Reference(cu);
    ASSERT_TRUE(Settled(cu));
    ASSERT_TRUE(GuiPump([&] { return shownBars() == recordBars(); }, 10000)) << shownBars() << ", records give "
                                                                               << recordBars();
    ASSERT_EQ(Cell(table, "cu2602", "昨结"), Price(oldReference, *cu.in));

    // Ten minutes closed, then five into the next day.
    market.Step(3 + 10 + 5);
    const uint32_t newDay = market.TradingDate(0);
    ASSERT_NE(newDay, oldDay);
    const sim::SimQuote q = market.Quote(cu.m, cu.i);
    ASSERT_NE(q.prevSettlement, oldReference);

    const std::string change = Fixed(double(q.last - q.prevSettlement) / cu.in->divisor, cu.in->decimals);
    const std::string reference = Price(q.prevSettlement, *cu.in);
    std::string shown;
    EXPECT_TRUE(GuiPump([&] {
        shown = Cell(table, "cu2602", "昨结") + " " + Cell(table, "cu2602", "涨跌");
        return shown == reference + " " + change;
    }, 30000)) << shown << ", records give " << reference << " " << change;

    // The daily K-line: the new day's bar last, the old day's complete before it.
    EXPECT_TRUE(GuiPump([&] { return shownBars() == recordBars(); }, 20000)) << shownBars() << ", records give "
                                                                               << recordBars();
    SaveScreenshot(frame->Handle(), "frame-new-day");
}

} // namespace

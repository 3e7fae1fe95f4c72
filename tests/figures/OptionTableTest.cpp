// The option T-table: the columns of both sides for every strike, as the
// simulator's option quotes give them, and the grids filling their pane.
#include "FiguresFixture.h"

#include "optionviews/ReportTStl.h"

namespace {

using figures::Fixed;
using figures::Price;

class OptionTableTest : public FiguresTest {
protected:
    TReportTStl* OpenTable(const Instrument& x)
    {
        VIEW_ATTR_15 attr;
        MakeDefaultViewAttr(VIEW_TSTYLE, &attr);
        attr.Instrument = x.stk;
        return dynamic_cast<TReportTStl*>(Show(attr));
    }
};

} // namespace

namespace {

class OptionTableFiguresTest : public OptionTableTest {
protected:
    // Every cell of both sides that differs from the records, a side's column
    // that does not show whole, and a text cut.
    std::string Check(TReportTStl* t)
    {
        std::vector<Instrument> options;
        for (int side = 0; side < 2; ++side)
            for (int row = 1; row < Grid(t, side)->RowCount(); ++row)
                if (const Instrument x = RowShown(t, side, row) ? OptionAt(t, side, row) : Instrument{})
                    options.push_back(x);
        Settled(options, 2000);
        const figures::Painted all = Screen(t->Handle());
        std::string out;
        for (int side = 0; side < 2; ++side) {
            TMsgDrawGrid* grid = Grid(t, side);
            figures::Painted p;
            for (const DrawnText& d : all.texts)
                if (d.window == grid->Handle())
                    p.texts.push_back(d);
            std::vector<const DrawnText*> titles;
            const RECT titleRow = grid->CellRect(0, 0);
            for (const DrawnText& d : p.texts)
                if (d.run.top >= titleRow.top && d.run.bottom <= titleRow.bottom + 2)
                    titles.push_back(&d);
            if (titles.empty())
                out += std::string(side ? "puts" : "calls") + ": no titles\n";
            // Unless the grids scroll sideways, every column shows whole.
            const bool scrolls = t->ScrollBar1->Visible();
            for (const DrawnText* title : titles)
                if (!title->Whole() && !scrolls)
                    out += std::string(side ? "puts " : "calls ") + title->text + ": cut at the grid's edge\n";
            // The column at the edge of a grid that scrolls is shown in part; its
            // cells keep 3 pixels right of their text.
            titles.erase(std::remove_if(titles.begin(), titles.end(),
                                        [](const DrawnText* d) { return d->run.right + 3 > d->visible.right; }),
                         titles.end());
            for (int row = 1; row < grid->RowCount(); ++row) {
                const TStlStk* stk = t->RowAt(row);
                if (!RowShown(t, side, row) || !stk || !stk->Side(side).present)
                    continue;
                const Instrument x = OptionAt(t, side, row);
                if (!x) {
                    out += "row " + std::to_string(row) + ": unknown option\n";
                    continue;
                }
                if (!AtQuote(x))
                    out += x.in->code + ": not settled\n";
                const RECT cellRow = grid->CellRect(0, row);
                const std::map<std::string, std::string> cells = Cells(x);
                for (const DrawnText* title : titles) {
                    const std::string column = title->text.substr(0, title->text.find_first_of("↓↑"));
                    const auto want = cells.find(column);
                    if (want == cells.end())
                        continue;
                    std::string shown = "nothing";
                    for (const DrawnText& d : p.texts)
                        if (d.run.top >= cellRow.top && d.run.bottom <= cellRow.bottom + 2 &&
                            std::abs(d.run.right - title->run.right) <= 1)
                            shown = d.text;
                    if (shown != want->second)
                        out += x.in->code + " " + column + ": " + shown + ", records give " + want->second + "\n";
                }
            }
        }
        return out + all.Cut();
    }
    static TMsgDrawGrid* Grid(TReportTStl* t, int side) { return side == 0 ? t->DrawGrid1 : t->DrawGrid2; }
    // Rows below the grid's edge are not subscribed.
    static bool RowShown(TReportTStl* t, int side, int row)
    {
        TMsgDrawGrid* grid = Grid(t, side);
        const RECT r = grid->CellRect(0, row);
        return r.bottom > r.top && r.bottom <= grid->ClientHeight();
    }
    // The option of a row's side, or none.
    Instrument OptionAt(TReportTStl* t, int side, int row) const
    {
        const TStlStk* stk = t->RowAt(row);
        if (!stk || !stk->Side(side).present)
            return {};
        const NameTableEntry* e = GetCodeRecord(stk->Side(side).Stk());
        return e ? Find(2400, e->code) : Instrument{};
    }

    // The same once the table shows the records, or after a while what it still shows wrong.
    std::string CheckWhenShown(TReportTStl* t)
    {
        std::string out;
        GuiPump([&] {
            out = Check(t);
            return out.empty();
        }, 10000);
        return out;
    }
};

TEST_F(OptionTableFiguresTest, BothSidesOfFuturesAndIndexOptionsInTheDaySession)
{
    ASSERT_NO_FATAL_FAILURE(Open(figures::kDay));
    // Copper options cost up to five figures and a decimal a ton: 买价 as much as 卖价.
    for (const Instrument& x : {FirstOfGroupType(2400, 110), Find(2400, "cu2602-C-72000"), FirstOfGroupType(2400, 112)}) {
        ASSERT_TRUE(x);
        ASSERT_NE(OpenTable(x), nullptr);
        TReportTStl* t = OpenTable(x); // afresh, with the quotes the first one subscribed
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(CheckWhenShown(t), "") << x.in->code;
        SaveScreenshot(frame->Handle(), "figures-option-table-day-" + x.in->code);
    }
}

TEST_F(OptionTableFiguresTest, BothSidesAt1280x800)
{
    ASSERT_NO_FATAL_FAILURE(Open(figures::kDay, 1280, 800));
    const Instrument x = FirstOfGroupType(2400, 112);
    ASSERT_NE(OpenTable(x), nullptr);
    TReportTStl* t = OpenTable(x);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(CheckWhenShown(t), "");
}

} // namespace

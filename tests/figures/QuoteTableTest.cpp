// The quote table: every column of every market kind, row by row, as the
// simulator's quotes give it, and every text whole in its cell.
#include "FiguresFixture.h"

#include "marketdata/Blocks.h"
#include "views/Report.h"

#include <map>
#include <set>

namespace {

using figures::Amount;
using figures::Fixed;
using figures::Price;

// Compares what a quote table paints with the cells worked out from the records, and gathers every
// difference as a line of text, so an empty string means a match. A test opens the market, opens
// the table on one block, settles the rows on screen and only then checks. The check starts from
// the painted texts: it finds the title row, ties cells to titles by their right edges and looks
// up each row's instrument by its code. A second fixture runs the same steps over a user's block
// of mixed kinds.
class QuoteTableTest : public FiguresTest {
protected:
    // Names are looked up in GBK, so the UTF-8 literal is converted first; an unknown name gives
    // -1.
    static int BlockId(const char* utf8)
    {
        const BlockRecord* b = TBlockGroup::FindBlockByName(Utf8ToGbk(utf8).c_str());
        return b ? b->id : -1;
    }
    TReport* OpenTable(int blockId)
    {
        VIEW_ATTR_15 attr;
        MakeDefaultViewAttr(VIEW_REPORT, &attr);
        attr.BlockCount = 1;
        attr.Blocks[0] = static_cast<uint16_t>(blockId);
        attr.CurrentBlock = blockId;
        attr.Instrument = STKPTR();
        // The pane's record names the block the table opens on.
        MVCDATA_16& data = *frame->Page()->Panes.GetAt(0)->Data;
        data.BlockCount = 1;
        data.Blocks[0] = static_cast<uint16_t>(blockId);
        data.CurrentBlock = blockId;
        auto* r = dynamic_cast<TReport*>(Show(attr));
        const BlockRecord* shown = r ? r->ShownBlock : nullptr;
        // A table standing on another block counts as not opened: its rows could match their own
        // records and the check would pass for the wrong block.
        return shown && shown->id == blockId ? r : nullptr;
    }

    // Every cell of the table that differs from the records, and every text cut.
    std::string Check(TReport* r)
    {
        const figures::Painted p = Screen(r->Handle()).SurfaceWith("代码");
        const DrawnText* codeTitle = p.Find("代码");
        if (!codeTitle)
            return "no 代码 column\n";
        // Titles and cells are right-aligned alike.
        std::vector<const DrawnText*> titles;
        // The titles are the texts whose top equals that of 代码 exactly.
        for (const DrawnText& t : p.texts)
            if (t.run.top == codeTitle->run.top)
                titles.push_back(&t);
        // Gives the column a text belongs to, or an empty string. A title ending at x = 200 claims
        // texts ending at 199 to 201, but never itself. The sort arrow is dropped so that the name
        // matches the keys of Cells; without an arrow, find gives npos and the whole title stays.
        auto titleOf = [&](const DrawnText& t) -> std::string {
            for (const DrawnText* title : titles)
                if (std::abs(title->run.right - t.run.right) <= 1 && title != &t)
                    return title->text.substr(0, title->text.find("↓"));
            return {};
        };
        std::string out;
        int rows = 0;
        for (const DrawnText& codeCell : p.texts) {
            if (codeCell.run.top <= codeTitle->run.bottom || titleOf(codeCell) != "代码")
                continue;
            Instrument x;
            // The painted row tells only its code, so the table's own rows supply the market; the
            // search stops at the first row with that code.
            for (int i = 0; i < r->RowCount && !x; ++i) {
                const STKPTR s = r->RowInstrument(i);
                const NameTableEntry* e = GetCodeRecord(s);
                const TMarketData* m = GetMarket(s.market);
                if (e && m && codeCell.text == e->code)
                    x = Find(static_cast<uint16_t>(m->marketId), e->code);
            }
            if (!x) {
                out += "row of unknown code " + codeCell.text + "\n";
                continue;
            }
            ++rows;
            const std::map<std::string, std::string> cells = Cells(x);
            std::set<std::string> seen;
            for (const DrawnText& t : p.texts) {
                // Texts up to 3 pixels higher or lower still belong to the row: a code cell at top
                // 40 takes those from 37 to 43.
                if (std::abs(t.run.top - codeCell.run.top) > 3)
                    continue;
                const std::string column = titleOf(t);
                // Noted before the comparison, so a wrong value is reported once and not again as
                // missing.
                seen.insert(column);
                const auto e = cells.find(column);
                // Columns that Cells does not give are left unchecked.
                if (e != cells.end() && e->second != t.text)
                    out += x.in->code + " " + column + ": " + t.text + ", records give " + e->second + "\n";
            }
            for (const DrawnText* title : titles) {
                const std::string column = title->text.substr(0, title->text.find("↓"));
                // The loop above sees only painted texts; an expected cell that was left blank
                // shows up here.
                if (cells.count(column) && !seen.count(column))
                    out += x.in->code + " " + column + ": nothing shown\n";
            }
        }
        // Without this a table with no identified rows and no cut text would pass.
        if (rows == 0)
            out += "no rows\n";
        return out + p.Cut();
    }

    // The same once the table shows the records, or after a while what it still shows wrong.
    std::string CheckWhenShown(TReport* r)
    {
        std::string out;
        GuiPump([&] {
            out = Check(r);
            return out.empty();
        }, 10000);
        return out;
    }

    // Waits for the records of the rows on screen: only those are subscribed.
    void SettleRows(TReport* r)
    {
        std::vector<Instrument> shown;
        const int top = r->DrawGrid1->TopRow();
        // Grid row 0 holds the titles, so grid row 1 is instrument 0. With TopRow 1, 20 visible
        // rows and a RowCount of 5, the loop takes grid rows 1 to 5, instruments 0 to 4.
        for (int row = top; row < top + r->DrawGrid1->VisibleRowCount() && row - 1 < r->RowCount; ++row) {
            const STKPTR s = r->RowInstrument(row - 1);
            const NameTableEntry* e = GetCodeRecord(s);
            const TMarketData* m = GetMarket(s.market);
            if (e && m)
                shown.push_back(Find(static_cast<uint16_t>(m->marketId), e->code));
        }
        Settled(shown);
    }
};

TEST_F(QuoteTableTest, EveryColumnOfEveryExchangeAtNight)
{
    ASSERT_NO_FATAL_FAILURE(Open(figures::kNight));
    for (const char* block : {"上海期货交易所", "大连商品期交所", "郑州商品期交所", "广州期货交易所", "中国金融期交所",
                              "上证A股", "上证B股", "上证国债", "深证A股", "深证B股", "深证国债", "创业板"}) {
        // A block that does not open ends the test, while wrong cells are reported and the next
        // block still runs.
        TReport* r = OpenTable(BlockId(block));
        ASSERT_NE(r, nullptr) << block;
        SettleRows(r);
        EXPECT_EQ(CheckWhenShown(r), "") << block;
    }
}

} // namespace

namespace {

class UserBlockTableTest : public QuoteTableTest {
protected:
    // A block of the user's with an instrument of every market kind.
    int EveryKindBlock()
    {
        BlockRecord* b = TBlockGroup::NewUserBlock(Utf8ToGbk("各类").c_str());
        if (!b)
            return -1;
        // An instrument that is not found is skipped, so the block may hold fewer than listed
        // here.
        for (const Instrument& x :
             {Find(1000, "000001"), Find(1000, "600000"), FirstOfGroupType(1000, 201), FirstOfGroupType(1000, 202),
              Find(2100, "cu2602"), Find(2100, "m2605"), Find(2300, "IF2612"), Find(2300, "T2603"),
              FirstOfGroupType(2400, 112), FirstOfGroupType(2400, 110), Find(1001, "399001")})
            if (x)
                TBlockGroup::AddUserBlockMember(b->id, x.stk);
        return b->id;
    }
};

TEST_F(UserBlockTableTest, EveryKindInOneBlockAtNightAndInTheDaySession)
{
    ASSERT_NO_FATAL_FAILURE(Open(figures::kNight));
    const int block = EveryKindBlock();
    // Catches the -1 of a block that could not be created.
    ASSERT_GE(block, 0);
    TReport* r = OpenTable(block);
    ASSERT_NE(r, nullptr);
    SettleRows(r);
    EXPECT_EQ(CheckWhenShown(r), "");
    SaveScreenshot(frame->Handle(), "figures-user-block-night");
}

TEST_F(UserBlockTableTest, EveryKindInOneBlockInTheDaySessionAt1280x800)
{
    ASSERT_NO_FATAL_FAILURE(Open(figures::kDay, 1280, 800));
    const int block = EveryKindBlock();
    ASSERT_GE(block, 0);
    TReport* r = OpenTable(block);
    ASSERT_NE(r, nullptr);
    SettleRows(r);
    EXPECT_EQ(CheckWhenShown(r), "");
    for (const char* exchange : {"上海期货交易所", "大连商品期交所", "郑州商品期交所", "上证A股", "上证B股"}) {
        // Each block puts other rows on screen, so the table is fetched and settled anew before
        // its check.
        r = OpenTable(BlockId(exchange));
        ASSERT_NE(r, nullptr);
        SettleRows(r);
        EXPECT_EQ(CheckWhenShown(r), "") << exchange;
    }
    SaveScreenshot(frame->Handle(), "figures-user-block-day");
}

} // namespace

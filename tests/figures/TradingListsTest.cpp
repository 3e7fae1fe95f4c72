// The trading lists' cells: an average price to three decimals whole in the
// position list's column, as the shipped layout makes it.
#include "FiguresFixture.h"

#include "controls/XPListView.h"
#include "tradingui/lists/ListTexts.h"

namespace {

class TradingListsTest : public FiguresTest {};

TEST_F(TradingListsTest, TheOpeningAverageOfThreeFillsShowsWhole)
{
    ASSERT_NO_FATAL_FAILURE(Open(figures::kNight, 1280, 800));
    // Three lots of copper filled at 72010, 72010 and 72020: 216040 / 3.
    const std::string average = figures::Fixed((72010.0 + 72010 + 72020) / 3, 3);
    ASSERT_EQ(average, "72013.333");
    TForm host(nullptr);
    host.SetBounds(0, 0, 1000, 200);
    auto* view = new TXPListView(&host);
    view->SetParent(&host);
    view->SetBounds(0, 0, 1000, 200);
    view->ViewStyle = vsReport;
    view->FlatHeader = true;
    view->Font()->SetName(Utf8ToGbk("宋体").c_str());
    view->Font()->SetHeight(-12);
    for (const ListColumnDef& c : PositionColumns()) {
        TListColumn* column = view->Columns()->Add();
        column->Caption = GbkLiteral(c.caption);
        column->Width = c.width;
    }
    TListItem* item = view->Items()->Add();
    item->SetCaption("cu2602");
    const char* cells[] = {"买", "今仓", "3", "3", average.c_str(), "", "-1500", "", "", "", "投机"};
    for (const char* c : cells)
        item->SubItems()->Add(Utf8ToGbk(c));
    host.Show();
    Capture();
    const figures::Painted p = Screen(view->Handle());
    EXPECT_NE(p.Find(average), nullptr);
    EXPECT_EQ(p.Cut(), "");
}

} // namespace

// The option table logged in to quote-sim: series, rows, flashing,
// subscriptions, sorts and the chart record.
#include "optionviews/OptionFixture.h"

#include "controls/XPListBox.h"
#include "foundation/EMemLimit.h"
#include "marketdata/DataAccess.h"
#include "views/AdjTitle.h"
#include "support/ShownImage.h"
#include "views/InkPicture.h"

#include <algorithm>

namespace {

using OptionTableTest = OptionFixture;

TEST_F(OptionTableTest, AnOptionOpensItsSeriesWithCallsAndPutsAroundTheStrikes)
{
    TReportTStl* v = Open(Stk("IO2612-C-3900"));
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->RowKeys.size(), 21u);
    // Without a saved sort the strikes run upwards, each once.
    const std::vector<int> keys = v->RowKeys;
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
    for (int r = 1; r <= 21; ++r) {
        const TStlStk* row = v->RowAt(r);
        ASSERT_TRUE(row->call.present && row->put.present);
        const std::string c = Code(row->call), p = Code(row->put);
        EXPECT_EQ(c.substr(c.rfind('-')), p.substr(p.rfind('-')));
        EXPECT_NE(c.find("-C-"), std::string::npos);
    }
    EXPECT_EQ(Code(v->RowAt(v->CurrentRow)->call), "IO2612-C-3900");
    EXPECT_EQ(v->DrawGrid1->RowCount(), 22);
    EXPECT_EQ(v->DrawGrid1->ColCount(), v->ColumnCount);
    // The underlying of the series is the index.
    EXPECT_STREQ(GetCodeRecord(v->UnderlyingEntry.Stk())->code, "000300");
    EXPECT_GE(v->XPComboBox2->ItemIndex(), 0);
    EXPECT_GE(v->XPComboBox1->ItemIndex(), 0);

    // Another series of the product: 17 strikes of a future's options.
    const int products = v->XPComboBox2->Items()->Count();
    bool switched = false;
    for (int i = 0; i < products && !switched; ++i) {
        v->XPComboBox2->SetItemIndex(i);
        v->ProductChanged();
        switched = v->RowKeys.size() == 17u;
    }
    EXPECT_TRUE(switched);
    EXPECT_EQ(v->CurrentRow, 1);
    EXPECT_EQ(v->DrawGrid1->RowCount(), 18);
}

TEST_F(OptionTableTest, OnlyVisibleRowsAndTheUnderlyingAreSubscribed)
{
    TReportTStl* v = Open(Stk("IO2612-C-3900"), 1100, 260);
    ASSERT_NE(v, nullptr);
    EArray<STKMS> list;
    v->CollectInstruments(&list);
    const int visible = v->DrawGrid1->VisibleRowCount();
    ASSERT_LT(visible, 21);
    ASSERT_GT(list.GetSize(), 2);
    EXPECT_LE(list.GetSize(), 2 * visible + 1);
    const STKMS u(v->UnderlyingEntry.Stk());
    EXPECT_EQ(list.GetAt(list.GetSize() - 1), u);
    // After a scroll the rows shown are the ones asked for.
    v->SetTopRow(15);
    EArray<STKMS> after;
    v->CollectInstruments(&after);
    const STKMS call15(v->RowAt(15)->call.Stk());
    bool has = false;
    for (int i = 0; i < after.GetSize(); ++i)
        has = has || after.GetAt(i) == call15;
    EXPECT_TRUE(has);
    const STKMS call1(v->RowAt(1)->call.Stk());
    for (int i = 0; i < after.GetSize(); ++i)
        EXPECT_FALSE(after.GetAt(i) == call1);
}

TEST_F(OptionTableTest, QuotesFlashForSixteenTicksAndOnlyOnScreen)
{
    TReportTStl* v = Open(Stk("IO2612-C-3900"), 1100, 260);
    ASSERT_NE(v, nullptr);
    v->Timer1->SetEnabled(false);
    TStlOpt& top = v->RowAt(v->DrawGrid1->TopRow())->call;
    v->FlashTick = 64990;
    v->Notify(NOTIFY_QUOTE, top.Stk(), 0, 0x1 | 0x8);
    EXPECT_EQ(top.stamp, 64990);
    EXPECT_TRUE(v->IsColumnFlashing(6, top));
    EXPECT_TRUE(v->IsColumnFlashing(25, top));
    EXPECT_FALSE(v->IsColumnFlashing(26, top));
    v->FlashTick = 5; // wrapped: 15 ticks later
    EXPECT_TRUE(v->IsFlashing(top));
    v->FlashTick = 6;
    EXPECT_FALSE(v->IsFlashing(top));
    EXPECT_EQ(top.flags, 0);
    // A row scrolled out of view is not marked.
    TStlOpt& last = v->RowAt(21)->put;
    ASSERT_GT(21, v->DrawGrid1->TopRow() + v->DrawGrid1->VisibleRowCount());
    v->Notify(NOTIFY_QUOTE, last.Stk(), 0, 0x1);
    EXPECT_EQ(last.flags, 0);
}

TEST_F(OptionTableTest, LocalStrikeAndCodeSorts)
{
    TReportTStl* v = Open(Stk("IO2612-C-3900"));
    ASSERT_NE(v, nullptr);
    // Strike, descending: the highest strike first.
    v->SortSide = 2;
    v->SortDescending = 1;
    v->SortReason = 2;
    v->SortRows();
    EXPECT_TRUE(std::is_sorted(v->RowKeys.rbegin(), v->RowKeys.rend()));
    EXPECT_EQ(v->CurrentRow, 1);
    // Code, descending set: codes ascend.
    v->SortSide = 0;
    v->SortColumn = 9;
    v->SortDescending = 1;
    v->SortRows();
    for (int r = 1; r < 21; ++r)
        EXPECT_LT(Code(v->RowAt(r)->call), Code(v->RowAt(r + 1)->call));
    v->SortDescending = 0;
    v->SortRows();
    for (int r = 1; r < 21; ++r)
        EXPECT_GT(Code(v->RowAt(r)->call), Code(v->RowAt(r + 1)->call));
    // Sequence (序) of the put side, ascending.
    v->SortSide = 1;
    v->SortColumn = 0;
    v->SortDescending = 0;
    v->SortRows();
    for (int r = 1; r < 21; ++r)
        EXPECT_LT(v->RowAt(r)->put.sequence, v->RowAt(r + 1)->put.sequence);
    // A column outside the sortable set changes nothing.
    const std::vector<int> before = v->RowKeys;
    const int counter = v->SortRequestCounter;
    v->SortColumn = 40;
    v->SortRows();
    EXPECT_EQ(v->RowKeys, before);
    EXPECT_EQ(v->SortRequestCounter, counter);
    // The sort state reaches the shared set when the set shows the column.
    OptionColumnSet->ids[0][0] = 0;
    v->SortColumn = 0;
    v->SortRows();
    const PackedSortState s = UnpackSortState(OptionColumnSet->sort[0]);
    EXPECT_EQ(s.side, 1);
    EXPECT_EQ(s.column, 0);
}

TEST_F(OptionTableTest, SortByValueMatchesAStableOrderAndKeepsMissingLast)
{
    std::vector<int> keys;
    std::vector<double> values;
    for (int i = 0; i < 300; ++i) {
        keys.push_back(i);
        values.push_back(i % 7 == 0 ? -1e15 : (i * 7919) % 101);
    }
    std::vector<std::pair<double, int>> expect;
    for (int i = 0; i < 300; ++i)
        expect.push_back({values[i], keys[i]});
    std::stable_sort(expect.begin(), expect.end(), [](auto& a, auto& b) { return a.first > b.first; });
    TReportTStl::SortByValue(keys.data(), values.data(), 300, true);
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(values[i], expect[i].first);
    EXPECT_EQ(values[299], -1e15);
}

TEST_F(OptionTableTest, ServerSortReadsOnlyTheCurrentReplyAndShortRepliesSortLast)
{
    TReportTStl* v = Open(Stk("IO2612-C-3900"));
    ASSERT_NE(v, nullptr);
    // A reply with an old counter is deleted unread.
    const std::string old = GetTempFolder() + "7.tmp";
    ASSERT_TRUE(WriteBytes(old, std::string(8, '\0')));
    const std::vector<int> before = v->RowKeys;
    SendMessage(v->Handle(), WM_USER_REPLY_FILE, 7, v->SortRequestCounter - 1);
    EXPECT_FALSE(FileAccess(old, 0));
    EXPECT_EQ(v->RowKeys, before);
    // A short reply for 持仓量 of the call side: the rows without a record last.
    v->SortSide = 0;
    v->SortColumn = 59;
    v->SortDescending = 1;
    v->SortReason = 2;
    v->SortRequestCounter = 100;
    std::string bytes;
    auto rec = [&](const TStlOpt& o, int32_t n) {
        const uint16_t id = static_cast<uint16_t>(GetMarket(o.Stk().market)->marketId), index = o.index;
        bytes.append(reinterpret_cast<const char*>(&id), 2);
        bytes.append(reinterpret_cast<const char*>(&index), 2);
        bytes.append(reinterpret_cast<const char*>(&n), 4);
    };
    std::vector<int> ascending = v->RowKeys;
    std::sort(ascending.begin(), ascending.end());
    for (int i = 0; i < 3; ++i)
        rec(v->StrikeRows[ascending[i]].call, 10 * (i + 1));
    const std::string path = GetTempFolder() + "8.tmp";
    ASSERT_TRUE(WriteBytes(path, bytes));
    SendMessage(v->Handle(), WM_USER_REPLY_FILE, 8, 100);
    EXPECT_FALSE(FileAccess(path, 0));
    ASSERT_EQ(v->RowKeys.size(), 21u);
    EXPECT_EQ(v->RowKeys[0], ascending[2]);
    EXPECT_EQ(v->RowKeys[1], ascending[1]);
    EXPECT_EQ(v->RowKeys[2], ascending[0]);
    EXPECT_EQ(v->SortValues[3], -1e15);

    // A column without a record layout: the reply is not used, the rows stay.
    const std::vector<int> kept = v->RowKeys;
    v->SortColumn = 62;
    ASSERT_TRUE(WriteBytes(path, bytes));
    SendMessage(v->Handle(), WM_USER_REPLY_FILE, 8, 100);
    EXPECT_FALSE(FileAccess(path, 0));
    EXPECT_EQ(v->RowKeys, kept);
}

TEST_F(OptionTableTest, VolumeRatioRepliesAreWeightedByTheDayAndRealLeverageTakesTheSentDelta)
{
    TReportTStl* v = Open(Stk("IO2612-C-3900"));
    ASSERT_NE(v, nullptr);
    v->SortSide = 0;
    v->SortDescending = 1;
    v->SortReason = 2;
    v->SortRequestCounter = 100;
    // One record per call in ascending strike order: key, then the column's fields.
    auto reply = [&](const std::function<void(std::string&, int)>& fields) {
        std::string bytes;
        int i = 0;
        for (const auto& [key, row] : v->StrikeRows) {
            if (!row.call.present)
                continue;
            const uint16_t id = static_cast<uint16_t>(GetMarket(row.call.market)->marketId), index = row.call.index;
            bytes.append(reinterpret_cast<const char*>(&id), 2);
            bytes.append(reinterpret_cast<const char*>(&index), 2);
            fields(bytes, i++);
        }
        const std::string path = GetTempFolder() + "9.tmp";
        ASSERT_TRUE(WriteBytes(path, bytes));
        SendMessage(v->Handle(), WM_USER_REPLY_FILE, 9, 100);
    };
    auto put = [](std::string& b, auto value) { b.append(reinterpret_cast<const char*>(&value), sizeof value); };

    // 量比: today's volume over the average, scaled by the points of the day gone by.
    v->SortColumn = 13;
    reply([&](std::string& b, int i) {
        put(b, 100.0 * (i + 1));
        put(b, 50.0);
    });
    const TStlOpt& top = v->RowAt(1)->call;
    const MarketGroup* g = GetMarket(top.market)->Group(top.group);
    ASSERT_NE(g, nullptr);
    const int calls = static_cast<int>(std::count_if(v->StrikeRows.begin(), v->StrikeRows.end(),
                                                     [](const auto& r) { return r.second.call.present; }));
    EXPECT_DOUBLE_EQ(v->SortValues[0], g->pointsPerDay * (100.0 * calls) / 50.0 / (g->currentPoint + 1));

    // 真实杠杆率: the Delta of the reply is the option's Delta afterwards.
    v->SortColumn = 87;
    reply([&](std::string& b, int i) {
        put(b, int32_t{0});
        put(b, int32_t{0});
        put(b, 0.25 + i * 0.01);
    });
    reply([&](std::string& b, int i) {
        put(b, int32_t{1000});
        put(b, int32_t{1000});
        put(b, 0.25 + i * 0.01);
    });
    const TStlOpt& first = v->StrikeRows.begin()->second.call;
    double delta = 0;
    ASSERT_TRUE(GetOptionsCalculator()->GetDelta(first.Stk(), delta));
    EXPECT_DOUBLE_EQ(delta, 0.25);
}

TEST_F(OptionTableTest, LiveServerSortOrdersTheCallsByLastPrice)
{
    TReportTStl* v = Open(Stk("IO2612-C-3900"));
    ASSERT_NE(v, nullptr);
    v->SortSide = 0;
    v->SortColumn = 6;
    v->SortDescending = 1;
    v->SortReason = 2;
    std::fill(v->SortValues.begin(), v->SortValues.end(), 0.0);
    v->SortRows();
    ASSERT_TRUE(GuiTest::PumpUntil([&] { return v->SortValues[0] != 0; }));
    for (int r = 1; r < 21; ++r)
        EXPECT_GE(v->SortValues[r - 1], v->SortValues[r]);
    // Calls are dearer at lower strikes.
    EXPECT_LT(v->RowKeys.front(), v->RowKeys.back());
}

TEST_F(OptionTableTest, EnterPostsAChartRecordWithTheTablesList)
{
    TReportTStl* v = Open(Stk("IO2612-C-3900"));
    ASSERT_NE(v, nullptr);
    WORD key = VK_RETURN;
    v->GridKeyDown(v->DrawGrid1, key, TShiftState());
    GuiTest::PumpPosted();
    std::vector<ReceivedMessage> posted;
    for (const ReceivedMessage& m : windows.Log())
        if (m.window == frame.window && m.message == WM_USER_PUSH)
            posted.push_back(m);
    ASSERT_EQ(posted.size(), 1u);
    auto* record = reinterpret_cast<VIEW_ATTR_15*>(posted[0].lParam);
    ASSERT_NE(static_cast<STKLIST*>(record->List), nullptr);
    EXPECT_EQ(record->List->count, 42);
    EXPECT_EQ(+record->Instrument.index, Stk("IO2612-C-3900").index);
    EXPECT_EQ(record->List->items[record->ListIndex].index, record->Instrument.index);
    STKLIST* list = record->List; // packed field: never bound to a reference
    ReleaseStkList(list);
    delete record;
}

TEST_F(OptionTableTest, NoChartOpensWhenTheInstrumentListCannotBeAllocated)
{
    TReportTStl* v = Open(Stk("IO2612-C-3900"));
    ASSERT_NE(v, nullptr);
    windows.Clear();
    EMemRefuseFrom(sizeof(STKLIST));
    WORD key = VK_RETURN;
    v->GridKeyDown(v->DrawGrid1, key, TShiftState());
    EMemRefuseFrom(0);
    GuiTest::PumpPosted();
    for (const ReceivedMessage& m : windows.Log())
        EXPECT_FALSE(m.window == frame.window && m.message == WM_USER_PUSH) << "a chart record was posted";
}

TEST_F(OptionTableTest, Screenshot)
{
    TReportTStl* v = Open(Stk("IO2612-C-3900"), 1280, 520);
    ASSERT_NE(v, nullptr);
    // Quotes near the options' reference premiums, deterministic.
    for (int r = 1; r <= static_cast<int>(v->RowKeys.size()); ++r)
        for (const TStlOpt* o : {&v->RowAt(r)->call, &v->RowAt(r)->put}) {
            RealQuoteRecord& q = Markets[o->market]->quotes[o->index];
            const int32_t base = 200 + 37 * r;
            q.prevClose = q.prevSettlement = base;
            q.open = base + 3;
            q.last = base + ((r % 3) - 1) * (5 + r);
            q.high = std::max(int32_t{q.last}, int32_t{q.open}) + 4;
            q.low = std::min(int32_t{q.last}, int32_t{q.open}) - 4;
            q.volume = 100.0 * r;
            q.lastVolume = static_cast<float>(r + 2);
            q.bids[0] = {q.last - 1, static_cast<uint32_t>(10 + r)};
            q.asks[0] = {q.last + 1, static_cast<uint32_t>(20 + r)};
            q.openInterest = static_cast<uint32_t>(500 + 10 * r);
        }
    RealQuoteRecord& u = Markets[v->UnderlyingEntry.market]->quotes[v->UnderlyingEntry.index];
    u.prevClose = 390000;
    u.last = 391250;
    u.volume = 123456;
    v->RefreshAll();
    v->Notify(NOTIFY_QUOTE, v->RowAt(3)->put.Stk(), 0, 0x1 | 0x10);
    GuiTest::DrawPending(v->Handle());
    EXPECT_NE(SaveScreenshot(v->Handle(), "option-table"), "");
}

} // namespace

namespace {

using OptionTableInputTest = OptionFixture;

TEST_F(OptionTableInputTest, KeysWrapAndMoveTheSideAndEscapeIsNotConsumed)
{
    TReportTStl* v = Open(Stk("IO2612-C-3900"), 1100, 260);
    ASSERT_NE(v, nullptr);
    v->SelectRow(1, 0, true);
    WORD key = VK_UP;
    v->GridKeyDown(v->DrawGrid1, key, TShiftState());
    EXPECT_EQ(key, 0);
    EXPECT_EQ(v->CurrentRow, 21);
    // The last row is scrolled fully into view and the rows shown are asked for again.
    EXPECT_GE(v->DrawGrid1->TopRow() + v->DrawGrid1->VisibleRowCount(), 21);
    key = VK_DOWN;
    v->GridKeyDown(v->DrawGrid1, key, TShiftState());
    EXPECT_EQ(v->CurrentRow, 1);
    key = VK_RIGHT;
    v->GridKeyDown(v->DrawGrid1, key, TShiftState());
    EXPECT_TRUE(v->RowAt(1)->put.Matches(v->Attr.Instrument));
    ASSERT_FALSE(frame.orders.empty());
    EXPECT_TRUE(v->RowAt(1)->put.Matches(frame.orders.back()));
    // Selecting in the strike grid keeps the put side.
    v->SelectRow(2, 2, true);
    EXPECT_TRUE(v->RowAt(2)->put.Matches(v->Attr.Instrument));
    key = VK_ESCAPE;
    v->GridKeyDown(v->DrawGrid1, key, TShiftState());
    EXPECT_EQ(key, VK_ESCAPE);
    // The current row is the tall one in all three grids.
    EXPECT_GT(v->DrawGrid1->RowHeights(2), 0);
    EXPECT_EQ(v->DrawGrid1->RowHeights(2), v->DrawMidGrid1->RowHeights(2));
    EXPECT_EQ(v->DrawGrid1->RowHeights(2), v->DrawGrid2->RowHeights(2));
}

TEST_F(OptionTableInputTest, TheRowTakenBelowTheScreenIsShownWholeAndAClickBesideTakesTheRowDrawnThere)
{
    int besides = 0;
    for (int height : {260, 330, 420}) {
        SCOPED_TRACE(height);
        TReportTStl* v = Open(Stk("IO2612-C-3900"), 1100, height);
        ASSERT_NE(v, nullptr);
        TMsgDrawGrid* g = v->DrawGrid1;
        v->SelectRow(1, 0, true);
        WORD key = VK_UP;  // wraps to the last row
        v->GridKeyDown(g, key, TShiftState());
        const int last = v->CurrentRow;
        ASSERT_EQ(last, g->RowCount() - 1);
        RECT cell = g->CellRect(0, last);
        EXPECT_GT(cell.bottom, cell.top);
        EXPECT_LE(cell.bottom, g->Height()) << "the last row is cut off at the bottom";
        // Not further than that: one row more above it would not fit.
        EXPECT_GT(cell.bottom + g->RowHeights(g->TopRow() - 1) + g->GridLineWidth, g->Height());

        // Right of the call columns: each row of the screen is taken beside itself.
        const RECT lastColumn = g->CellRect(g->ColCount() - 1, g->TopRow());
        if (lastColumn.right + 4 >= g->Width())
            continue;  // no room beside the columns at this size
        ++besides;
        for (int row = g->TopRow(); row <= last; ++row) {
            cell = g->CellRect(0, row);
            if (cell.bottom <= cell.top)
                break;
            bool handled = false;
            v->GridMouseDown(g, g->Width() - 2, cell.bottom - 2, &handled);
            EXPECT_EQ(v->CurrentRow, row);
        }
    }
    EXPECT_GT(besides, 0);
}

TEST_F(OptionTableInputTest, RefreshesKeepWhatTheUserPutIntoTheOrderEntry)
{
    TReportTStl* v = Open(Stk("IO2612-C-3900"), 1100, 260);
    ASSERT_NE(v, nullptr);
    frame.orders.clear();
    // The main frame's periodic re-sort and a market reload find the row again quietly.
    v->Notify(8, v->Attr.Instrument, 1, 0);
    GuiTest::PumpPosted();
    v->Notify(10, v->Attr.Instrument, v->Attr.Instrument.market, 0);
    GuiTest::PumpPosted();
    EXPECT_TRUE(frame.orders.empty());
    EXPECT_EQ(Code(v->RowAt(v->CurrentRow)->call), "IO2612-C-3900");
    // A row the user picks still goes to the order entry.
    v->SelectRow(1, 1, true);
    ASSERT_EQ(frame.orders.size(), 1u);
    EXPECT_TRUE(v->RowAt(1)->put.Matches(frame.orders.back()));
}

TEST_F(OptionTableInputTest, TitleDoubleClicksSortAndTurnTheOrder)
{
    TReportTStl* v = Open(Stk("IO2612-C-3900"));
    ASSERT_NE(v, nullptr);
    const RECT title = v->DrawMidGrid1->CellRect(0, 0);
    bool handled = false;
    v->GridMouseDown(v->DrawMidGrid1, (title.left + title.right) / 2, (title.top + title.bottom) / 2, &handled);
    v->OnGridDblClick(v->DrawMidGrid1, 2);
    ASSERT_EQ(v->SortSide, 2);
    const bool first = v->SortDescending;
    v->OnGridDblClick(v->DrawMidGrid1, 2);
    EXPECT_NE(v->SortDescending, first);
    EXPECT_EQ(v->RowKeys.front() > v->RowKeys.back(), v->SortDescending != 0);
    // A data cell opens a chart.
    const RECT cell = v->DrawGrid1->CellRect(1, 2);
    v->GridMouseDown(v->DrawGrid1, cell.left + 2, cell.top + 2, &handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(v->CurrentRow, 2);
    v->OnGridDblClick(v->DrawGrid1, 0);
    GuiTest::PumpPosted();
    int posted = 0;
    for (const ReceivedMessage& m : windows.Log())
        if (m.window == frame.window && m.message == WM_USER_PUSH) {
            auto* record = reinterpret_cast<VIEW_ATTR_15*>(m.lParam);
            STKLIST* list = record->List; // packed field: never bound to a reference
            ReleaseStkList(list);
            delete record;
            ++posted;
        }
    EXPECT_EQ(posted, 1);
}

TEST_F(OptionTableInputTest, ColumnEditsKeepBothGridsAlikeAndReachTheSharedSet)
{
    TReportTStl* v = Open(Stk("IO2612-C-3900"));
    ASSERT_NE(v, nullptr);
    // A column of 8 characters widened by half again becomes 12 or 13 characters.
    ASSERT_EQ(v->ColumnWidths[1], 8);
    const int fitted = v->DrawGrid2->ColWidths(1);
    v->DrawGrid2->SetColWidths(1, fitted * 3 / 2);
    v->ColWidthsChanged(v->DrawGrid2);
    EXPECT_GE(v->ColumnWidths[1], 12);
    EXPECT_LE(v->ColumnWidths[1], 13);
    EXPECT_EQ(OptionColumnSet->widths[0][1], v->ColumnWidths[1]);
    for (int c = 0; c < v->ColumnCount; ++c)
        EXPECT_EQ(v->DrawGrid1->ColWidths(c), v->DrawGrid2->ColWidths(c));
    // A move in the put grid moves the call grid's column too.
    const int id0 = v->ColumnIds[0], id2 = v->ColumnIds[2];
    v->MoveColumn(0, 2);
    EXPECT_EQ(v->ColumnIds[2], id0);
    EXPECT_EQ(v->ColumnIds[1], id2);
    EXPECT_EQ(OptionColumnSet->ids[0][2], id0);
}

TEST_F(OptionTableInputTest, TheColumnEditorChangesTheSharedSetAndTheTableOnlyOnOk)
{
    TReportTStl* v = Open(Stk("IO2612-C-3900"));
    ASSERT_NE(v, nullptr);
    const int count = v->ColumnCount, first = v->ColumnIds[0];
    // Drop the first column in the editor, then leave it by OK or by closing.
    auto edit = [&](bool ok) {
        TTimer answer(nullptr);
        answer.SetInterval(20);
        answer.OnTimer = [&](TObject*) {
            for (int i = 0; i < Screen->FormCount(); ++i)
                if (auto* d = dynamic_cast<TAdjTitle*>(Screen->Forms(i)); d && d->Visible()) {
                    answer.SetEnabled(false);
                    d->ListBox1->SetItemIndex(0);
                    d->ListBox1->SetSelected(0, true);
                    d->RemoveClick(nullptr);
                    if (ok)
                        d->OkClick(nullptr);
                    else
                        d->SetModalResult(mrCancel);
                }
        };
        v->EditColumns();
    };
    edit(false);
    EXPECT_EQ(v->ColumnCount, count);
    EXPECT_EQ(OptionColumnSet->ids[0][0], first);
    edit(true);
    EXPECT_EQ(v->ColumnCount, count - 1);
    EXPECT_NE(v->ColumnIds[0], first);
    EXPECT_EQ(OptionColumnSet->ids[0][0], v->ColumnIds[0]);
    EXPECT_EQ(v->DrawGrid1->ColCount(), v->DrawGrid2->ColCount());
}

TEST_F(OptionTableInputTest, AddingToABlockTwiceAppendsOnceAndNotifiesBothTimes)
{
    TReportTStl* v = Open(Stk("IO2612-C-3900"));
    ASSERT_NE(v, nullptr);
    BlockRecord* b = TBlockGroup::NewUserBlock(GbkLiteral(u8"期权自选").c_str());
    ASSERT_NE(b, nullptr);
    v->PopupMenu1Popup(nullptr);
    ASSERT_GE(v->A1->Count(), 1);
    v->AddToBlock(b->id);
    v->AddToBlock(b->id);
    EXPECT_EQ(b->memberCount, 1);
    int notices = 0;
    for (auto [kind, a] : frame.notices)
        notices += kind == NOTIFY_BLOCK_CHANGED && a == b->id;
    EXPECT_EQ(notices, 2);
}

} // namespace

namespace {

using OptionTablePrintTest = OptionFixture;

TEST_F(OptionTablePrintTest, PrintingWritesAPdfAndATurnStaysInsideTheImage)
{
    TReportTStl* v = Open(Stk("IO2612-C-3900"), 1100, 300);
    ASSERT_NE(v, nullptr);
    v->PrintFile = dir.Path("options.pdf");
    v->Print();
    EXPECT_TRUE(boxes.empty());
    const std::string pdf = dir.Read("options.pdf");
    ASSERT_GT(pdf.size(), 100u);
    EXPECT_EQ(pdf.substr(0, 4), "%PDF");
    // The corners of a 4 x 3 image go to the corners of the 3 x 4 one.
    const struct {
        int x, y;
        LONG tx, ty;
    } cases[] = {{0, 0, 2, 0}, {3, 0, 2, 3}, {0, 2, 0, 0}, {3, 2, 0, 3}};
    for (const auto& c : cases) {
        const POINT p = TurnedPixel(c.x, c.y, 3);
        EXPECT_EQ(p.x, c.tx);
        EXPECT_EQ(p.y, c.ty);
    }
}

} // namespace

namespace {

using OptionTablePaintTest = OptionFixture;

COLORREF PixelOf(TMsgDrawGrid* g, int col, int row, int dx = 2)
{
    g->Repaint();
    const RECT r = g->CellRect(col, row);
    HDC dc = GetDC(g->Handle());
    const COLORREF c = GetPixel(dc, r.left + dx, r.top + 2);
    ReleaseDC(g->Handle(), dc);
    return c;
}

TEST_F(OptionTablePaintTest, MoneynessCurrentRowAndLimitShowAtTheirCells)
{
    TReportTStl* v = Open(Stk("IO2612-C-3900"));
    ASSERT_NE(v, nullptr);
    // Strike order, the underlying between 3900 and 4000.
    v->SortSide = 2;
    v->SortDescending = 0;
    v->SortReason = 2;
    v->SortRows();
    RealQuoteRecord& u = Markets[v->UnderlyingEntry.market]->quotes[v->UnderlyingEntry.index];
    u.prevClose = 390000;
    u.last = 395000;
    int low = -1, high = -1;
    for (int r = 1; r <= 21; ++r) {
        if (Code(v->RowAt(r)->call) == "IO2612-C-3800")
            low = r;
        if (Code(v->RowAt(r)->call) == "IO2612-C-4100")
            high = r;
    }
    ASSERT_GT(low, 0);
    ASSERT_GT(high, 0);
    v->SelectRow(1, 0, true);
    const int col = 1;
    EXPECT_EQ(PixelOf(v->DrawGrid1, col, low), ColorTable[64]);  // in the money: COLOR65
    EXPECT_EQ(PixelOf(v->DrawGrid1, col, high), ColorTable[66]); // out of the money: COLOR67
    EXPECT_EQ(PixelOf(v->DrawGrid2, col, low), ColorTable[66]);
    EXPECT_EQ(PixelOf(v->DrawGrid2, col, high), ColorTable[64]);
    // The current row takes its own background, bluer on the current option's side.
    if (SelectedRowParam & 1) {
        const COLORREF row = ColorTable[63];
        EXPECT_EQ(PixelOf(v->DrawGrid1, col, 1), (row & 0xFFFF) | ((((row >> 16) & 0xFF) + 50) & 0xFF) << 16);
        EXPECT_EQ(PixelOf(v->DrawGrid2, col, 1), row);
    }
    // A last price at the limit fills the cell with the rise colour.
    const STKPTR p = v->RowAt(low)->call.Stk();
    RealQuoteRecord& q = Markets[p.market]->quotes[p.index];
    q.last = q.upperLimit = 1234;
    int lastCol = -1;
    for (int c = 0; c < v->ColumnCount; ++c)
        if (v->ColumnIds[c] == 6)
            lastCol = c;
    ASSERT_GE(lastCol, 0);
    v->SetLeftCol(v->FixedCols);
    const int32_t param = SelectedRowParam;
    SelectedRowParam |= 4;
    EXPECT_EQ(PixelOf(v->DrawGrid1, lastCol, low), ColorTable[20]);
    SelectedRowParam = param;
}

TEST_F(OptionTablePaintTest, TimeAmountCodeAndPriceColumnsShowTheirValues)
{
    TReportTStl* v = Open(Stk("IO2612-C-3900"));
    ASSERT_NE(v, nullptr);
    const TStlOpt& entry = v->RowAt(1)->call;
    ASSERT_TRUE(entry.present);
    const STKPTR p = entry.Stk();
    TMarketData* m = Markets[p.market];
    RealQuoteRecord& q = m->quotes[p.index];
    const int32_t prev = GetPrevPrice(GetCodeRecord(p));
    CTimeFields t;
    t.hour = 10;
    t.minute = 11;
    t.second = 12;
    TickTime time{};
    t.ToTickTime(time);
    q.time = time;
    q.turnover = 250000000;
    q.upperLimit = prev + 100;
    q.lowerLimit = prev - 100;
    std::vector<TradeCodeEntry> codes(size_t(m->capacity) + 1);
    std::strcpy(codes[size_t(p.index)].code, "IO-TRADE");
    TradeCodeEntry* const oldCodes = m->tradeCodes;
    m->tradeCodes = codes.data();
    const uint8_t oldType = m->info.type;
    const struct {
        int id;
        uint8_t marketType;
        const char* text;
        COLORREF color;
    } cases[] = {
        {31, oldType, "10:11:12", ColorTable[17]},
        {9, oldType, "IO-TRADE", ColorTable[46]},
        {8, 0, "2.50亿", ColorTable[48]},
        {8, 6, "2.50亿", ColorTable[48]},
        {39, oldType, nullptr, ColorTable[20]},
        {40, oldType, nullptr, ColorTable[18]},
    };
    for (const auto& c : cases) {
        m->info.type = c.marketType;
        COLORREF color = 0;
        const std::string text = GbkToUtf8(v->CellText(c.id, 1, entry, color));
        if (c.text) {
            EXPECT_EQ(text, c.text) << "column " << c.id;
        }
        EXPECT_EQ(color, c.color) << "column " << c.id;
    }
    m->info.type = oldType;
    m->tradeCodes = oldCodes;
}

// The grids leave the window's background to their cells: over a window
// filled with a colour no cell uses, every pixel comes out as when the grid
// fills its whole area first, with an empty row and scrolled columns too.
TEST_F(OptionTablePaintTest, CellsThatFillThemselvesLeaveThePixelsOfAWholeFill)
{
    TReportTStl* v = Open(Stk("IO2612-C-3900"));
    ASSERT_NE(v, nullptr);
    auto shot = [&](bool themselves) {
        std::vector<COLORREF> all;
        for (TMsgDrawGrid* g : {v->DrawGrid1, v->DrawMidGrid1, v->DrawGrid2}) {
            HDC dc = GetDC(g->Handle());
            const RECT whole{0, 0, g->Width(), g->Height()};
            HBRUSH garish = CreateSolidBrush(RGB(255, 0, 254));
            FillRect(dc, &whole, garish);
            DeleteObject(garish);
            g->CellsFillThemselves = themselves;
            g->Repaint();
            for (int y = 0; y < whole.bottom; ++y)
                for (int x = 0; x < whole.right; ++x)
                    all.push_back(GetPixel(dc, x, y));
            ReleaseDC(g->Handle(), dc);
            g->CellsFillThemselves = true;
        }
        return all;
    };
    EXPECT_TRUE(shot(false) == shot(true));
    ASSERT_GE(v->RowKeys.size(), 3u);
    v->StrikeRows.erase(v->RowKeys[2]); // row 3 has no strike to show
    ASSERT_EQ(v->RowAt(3), nullptr);
    v->SetLeftCol(v->FixedCols + 2);
    const std::vector<COLORREF> whole = shot(false);
    EXPECT_TRUE(whole == shot(true));
    EXPECT_EQ(std::count(whole.begin(), whole.end(), RGB(255, 0, 254)), 0);
}

TEST_F(OptionTablePaintTest, StrikesShowInTheUnderlyingsPriceFormat)
{
    // 000300 has two decimals, copper none: every decimal of the format shows.
    const struct {
        const char* option;
        const char* strike;
    } cases[] = {{"IO2612-C-3900", "3900.00"}, {"cu2603-C-72000", "72000"}};
    for (const auto& c : cases) {
        TReportTStl* v = Open(Stk(c.option));
        ASSERT_NE(v, nullptr) << c.option;
        ASSERT_GE(v->CurrentRow, 1) << c.option;
        EXPECT_EQ(v->StrikeText(v->CurrentRow), c.strike);
        COLORREF color = 0;
        EXPECT_EQ(v->CellText(81, v->CurrentRow, v->RowAt(v->CurrentRow)->call, color), c.strike);
    }
}

// A column is as wide as its characters plus the cell text's two 3-pixel
// margins, so a value of exactly that many digits shows whole, ending 3 pixels
// from the right edge; a title with its sort arrow likewise.
TEST_F(OptionTablePaintTest, AValueOrTitleThatFillsItsColumnShowsWholeAtTheRightMargin)
{
    TReportTStl* v = Open(Stk("IO2612-C-3900"));
    ASSERT_NE(v, nullptr);
    const int row = v->CurrentRow == 2 ? 3 : 2; // no current-row frame or font
    const TStlOpt& entry = v->RowAt(row)->call;
    ASSERT_TRUE(entry.present);
    const NameTableEntry* e = GetCodeRecord(entry.Stk());
    Markets[entry.market]->quotes[entry.index].volume = 8888888888.0 * (e->volumeUnit ? e->volumeUnit : 1);
    const int col = v->FixedCols;
    v->ColumnIds[col] = 7; // 成交量, ten digits wide
    v->ColumnWidths[col] = 10;
    v->GridLines = false;
    v->LayoutGrids();
    v->SetLeftCol(col);
    COLORREF color = 0;
    ASSERT_EQ(v->CellText(7, row, entry, color), "8888888888");
    // "***" would end near the left edge, a doubled margin 6 pixels or more from the right.
    const int gap = InkGapRight(v->DrawGrid1, col, row);
    EXPECT_GE(gap, 2);
    EXPECT_LE(gap, 5);

    // A two-character title sorted by: three characters wide with its arrow.
    v->ColumnIds[col] = 24; // 现手
    v->ColumnWidths[col] = 1;
    v->SavedSortColumn = 24;
    v->SavedSortSide = 0;
    v->LayoutGrids();
    v->SetLeftCol(col);
    const int titleGap = InkGapRight(v->DrawGrid1, col, 0);
    EXPECT_GE(titleGap, 2);
    EXPECT_LE(titleGap, 5);
}

TEST_F(OptionTablePaintTest, PairedBidAskAndTheCurrentRowsFixedColumnsAreDrawn)
{
    ConfigureMgr::Instance()->WriteInt(0, "OpCTableDef", "FixedCol", 1);
    TReportTStl* v = Open(Stk("IO2612-C-3900"));
    ASSERT_NE(v, nullptr);
    // The fixed columns of the current row keep the moneyness colour.
    const int row = v->CurrentRow;
    ASSERT_GE(row, 1);
    ASSERT_GE(v->FixedCols, 1);
    RealQuoteRecord& u = Markets[v->UnderlyingEntry.market]->quotes[v->UnderlyingEntry.index];
    u.prevClose = 390000;
    u.last = 395000;
    int money = 0;
    ASSERT_TRUE(GetOptionsCalculator()->GetMoneyness(v->RowAt(row)->put.Stk(), money));
    const COLORREF moneyness = money > 0 ? ColorTable[64] : money == 0 ? ColorTable[65] : ColorTable[66];
    EXPECT_EQ(PixelOf(v->DrawGrid2, 0, row), moneyness);
    // 买价/卖价 is drawn as two values with the separator in the name colour.
    v->ColumnIds[v->FixedCols] = 32;
    v->ColumnWidths[v->FixedCols] = 24;
    v->LayoutGrids();
    v->SetLeftCol(v->FixedCols);
    TMsgDrawGrid* g = v->DrawGrid1;
    g->Repaint();
    const RECT r = g->CellRect(v->FixedCols, row + 1);
    HDC dc = GetDC(g->Handle());
    // The separator's yellow (COLOR47) against the white "---": glyph edges
    // are smoothed, so count pixels far more green than blue.
    ASSERT_EQ(ColorTable[46], RGB(255, 255, 0));
    const COLORREF background = GetPixel(dc, r.left + 2, r.top + 2);
    int separator = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const COLORREF c = GetPixel(dc, x, y);
            separator += c != background && GetGValue(c) > GetBValue(c) + 100;
        }
    ReleaseDC(g->Handle(), dc);
    EXPECT_GT(separator, 0);
}

} // namespace

namespace {

using OptionTableScrollTest = OptionFixture;

int Resubscribes(MessageRecorder& windows, HWND frame)
{
    int n = 0;
    for (const ReceivedMessage& m : windows.Log())
        n += m.window == frame && m.message == WM_FRAME_RESUBSCRIBE;
    return n;
}

TEST_F(OptionTableScrollTest, AThumbDragSubscribesOnceWhenLetGo)
{
    TReportTStl* v = Open(Stk("IO2612-C-3900"), 1100, 260);
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(v->Panel1->Visible());
    const int before = Resubscribes(windows, frame.window);
    for (int pos : {40, 80, 160}) {
        int p = pos;
        v->ScrollBar2Scroll(v->ScrollBar2, scTrack, p);
    }
    EXPECT_GT(v->DrawGrid1->TopRow(), 1);
    EXPECT_EQ(Resubscribes(windows, frame.window), before);
    int p = 0;
    v->ScrollBar2Scroll(v->ScrollBar2, scEndScroll, p);
    EXPECT_EQ(Resubscribes(windows, frame.window), before + 1);
    // The three grids scroll together.
    EXPECT_EQ(v->DrawMidGrid1->TopRow(), v->DrawGrid1->TopRow());
    EXPECT_EQ(v->DrawGrid2->TopRow(), v->DrawGrid1->TopRow());
}

TEST_F(OptionTableScrollTest, TheHorizontalBarTravelsJustOverTheHiddenColumns)
{
    // The grids are a little narrower than their columns: the bar appears.
    TReportTStl* v = Open(Stk("IO2612-C-3900"), 1000, 300);
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(v->ScrollBar1->Visible());
    // Each column is followed by its grid line.
    int width = 0;
    for (int c = 0; c < v->DrawGrid1->ColCount(); ++c)
        width += v->DrawGrid1->ColWidths(c) + v->DrawGrid1->GridLineWidth;
    const int hidden = width - v->DrawGrid1->Width();
    ASSERT_GT(hidden, 0);
    ASSERT_LT(hidden, v->DrawGrid1->Width());
    EXPECT_EQ(v->ScrollBar1->Max() - v->ScrollBar1->PageSize(), hidden);
    EXPECT_GT(v->ScrollBar1->SmallChange, 0);
}

TEST_F(OptionTableScrollTest, TheHorizontalBarMovesByWholeColumnsBothWaysAndStopsAtTheEnd)
{
    TReportTStl* v = Open(Stk("IO2612-C-3900"), 700, 300);
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(v->ScrollBar1->Visible());
    TMsgDrawGrid* g = v->DrawGrid1;
    const int start = g->LeftCol();
    // The bar stands at the left edge of the first column shown.
    auto edge = [&] {
        int x = 0;
        for (int c = v->FixedCols; c < g->LeftCol(); ++c)
            x += g->ColWidths(c);
        return std::min(x, v->ScrollBar1->Max() - v->ScrollBar1->PageSize());
    };
    v->ScrollBar1->Scroll(scLineDown);
    EXPECT_EQ(g->LeftCol(), start + 1);
    EXPECT_EQ(v->DrawGrid2->LeftCol(), start + 1);
    EXPECT_EQ(v->ScrollBar1->Position(), edge());
    v->ScrollBar1->Scroll(scLineUp);
    EXPECT_EQ(g->LeftCol(), start);
    EXPECT_EQ(v->ScrollBar1->Position(), 0);
    // Pages down end on the last position; one more changes nothing.
    for (int i = 0; i < 10; ++i)
        v->ScrollBar1->Scroll(scPageDown);
    const int end = g->LeftCol();
    EXPECT_GT(end, start);
    EXPECT_EQ(v->ScrollBar1->Position(), v->ScrollBar1->Max() - v->ScrollBar1->PageSize());
    v->ScrollBar1->Scroll(scPageDown);
    EXPECT_EQ(g->LeftCol(), end);
    v->ScrollBar1->Scroll(scPageUp);
    EXPECT_LT(g->LeftCol(), end);
    EXPECT_EQ(v->ScrollBar1->Position(), edge());
    // A wider window shows more columns: the bar follows the first column kept in view.
    v->ScrollBar1->Scroll(scBottom);
    host->SetBounds(0, 0, 900, 300);
    page->FormResize();
    GuiTest::DrawPending(host->Handle());
    ASSERT_TRUE(v->ScrollBar1->Visible());
    int x = 0;
    for (int c = v->FixedCols; c < g->LeftCol(); ++c)
        x += g->ColWidths(c);
    EXPECT_EQ(v->ScrollBar1->Position(), x);
}

TEST_F(OptionTableInputTest, TheHiddenLinkEntryTurnsTheLinkAndTheFramesEntryFollows)
{
    TReportTStl* v = Open(Stk("IO2612-C-3900"));
    ASSERT_NE(v, nullptr);
    v->Linked = true;
    v->PopupMenu1Popup(nullptr);
    EXPECT_TRUE(v->NSync->Checked());
    EXPECT_FALSE(v->NSync->Visible);
    v->NSync->Click();
    EXPECT_FALSE(v->Linked);
    EXPECT_EQ(frame.linkUnchecks, 1);
    v->NSync->Click();
    EXPECT_TRUE(v->Linked);
    EXPECT_EQ(frame.linkUnchecks, 1);
}

TEST_F(OptionTableScrollTest, AnotherPaneMaximisedMeansNoSubscription)
{
    TReportTStl* v = Open(Stk("IO2612-C-3900"), 1100, 260);
    ASSERT_NE(v, nullptr);
    TMultiViewChild other(page.get(), nullptr, nullptr, nullptr);
    page->ZoomedPane = &other;
    EArray<STKMS> list;
    v->CollectInstruments(&list);
    EXPECT_EQ(list.GetSize(), 0);
    page->ZoomedPane = v;
    v->CollectInstruments(&list);
    EXPECT_GT(list.GetSize(), 0);
    page->ZoomedPane = nullptr;
}

} // namespace

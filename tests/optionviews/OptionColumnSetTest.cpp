// [OpCTableDef]: defaults, odd inputs, the packed sort state and what is written back.
#include "optionviews/OptionFixture.h"

namespace {

using OptionColumnSetTest = OptionFixture;

void WriteUser(const char* key, const char* value) { ConfigureMgr::Instance()->WriteString(0, "OpCTableDef", key, value); }
std::string ReadUser(const char* key) { return ConfigureMgr::Instance()->GetString(0, "OpCTableDef", key, "<none>"); }

TEST_F(OptionColumnSetTest, WithoutASectionTheElevenDefaultColumnsAndFiveRowNumbers)
{
    TReportTStl* v = Open(Stk("IO2612-C-3900"));
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->ColumnCount, 16);
    const int ids[] = {6, 10, 11, 7, 59, 30, 24, 25, 28, 26, 29, 0, 0, 0, 0, 0};
    // 买价 (25) as wide as 卖价 (26): seven digits.
    const int widths[] = {8, 8, 8, 8, 8, 6, 6, 7, 6, 7, 8, 0, 0, 0, 0, 0};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(v->ColumnIds[i], ids[i]) << i;
        EXPECT_EQ(v->ColumnWidths[i], widths[i]) << i;
    }
    ASSERT_EQ(v->DrawGrid1->ColCount(), 16);
    // A 序 of width 0 is as wide as its title with the sort arrow's room.
    HDC dc = GetDC(v->Handle());
    HGDIOBJ old = SelectObject(dc, v->TitleFont);
    const std::string glyph = u8"字"_gbk;
    SIZE title{};
    GetTextExtentPoint32(dc, glyph.c_str(), int(glyph.size()), &title);
    SelectObject(dc, old);
    ReleaseDC(v->Handle(), dc);
    for (int i = 11; i < 16; ++i) {
        EXPECT_EQ(v->DrawGrid1->ColWidths(i), (2 + 3) / 2 * title.cx + 6) << i;
        EXPECT_EQ(v->DrawGrid2->ColWidths(i), v->DrawGrid1->ColWidths(i)) << i;
    }
    SaveOptionTableDefs();
    EXPECT_EQ(ReadUser("Id"), "6,10,11,7,59,30,24,25,28,26,29,0,0,0,0,0");
}

TEST_F(OptionColumnSetTest, OddInputsAreReadSafelyAndOnlyShownIdsAreSaved)
{
    WriteUser("Count", "200");
    WriteUser("Id", "6,,7, 59,11");
    WriteUser("ColWidth", "9,9");
    // Sort column 7, descending, put side, left column 2.
    WriteUser("ver", std::to_string((2u << 24) | (1u << 16) | (1u << 8) | 7u).c_str());
    TReportTStl* v = Open(Stk("IO2612-C-3900"));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->ColumnCount, 128);
    EXPECT_EQ(v->ColumnIds[0], 6);
    EXPECT_EQ(v->ColumnIds[1], 7);
    EXPECT_EQ(v->ColumnIds[2], 59);
    EXPECT_EQ(v->ColumnIds[3], 11);
    EXPECT_EQ(v->ColumnWidths[2], 0);
    const PackedSortState s = UnpackSortState(OptionColumnSet->sort[0]);
    EXPECT_EQ(s.column, 7);
    EXPECT_TRUE(s.descending);
    EXPECT_EQ(s.side, 1);
    // A byte of 0x101 in bits 8-15 is no descending flag.
    EXPECT_FALSE(UnpackSortState(0x0200).descending);
    EXPECT_FALSE(UnpackSortState(0xFF00).descending);
    // Saved: the shown columns only.
    OptionColumnSet->counts[0] = 3;
    SaveOptionTableDefs();
    EXPECT_EQ(ReadUser("Id"), "6,7,59");
    EXPECT_EQ(ReadUser("Count"), "3");
}

TEST_F(OptionColumnSetTest, ACountBelowOneLeavesAnEmptySetAndAWorkingTable)
{
    WriteUser("Count", "0");
    TReportTStl* v = Open(Stk("IO2612-C-3900"));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->ColumnCount, 0);
    EXPECT_EQ(v->RowKeys.size(), 21u);
    GuiTest::PumpPosted();
}

TEST_F(OptionColumnSetTest, FontStepsStopAtTheEndsAndReloadsRebuild)
{
    TReportTStl* v = Open(Stk("IO2612-C-3900"));
    ASSERT_NE(v, nullptr);
    v->Attr.TableZoom = 10;
    const HFONT before = v->NumberFont;
    v->Notify(NOTIFY_ZOOM, STKPTR(), 1, 0);
    EXPECT_EQ(v->Attr.TableZoom, 10);
    EXPECT_EQ(v->NumberFont, before);
    v->Notify(NOTIFY_ZOOM, STKPTR(), -1, 0);
    EXPECT_EQ(v->Attr.TableZoom, 9);
    // A periodic re-sort with a = 0 is ignored, with a = 1 it runs.
    const int counter = v->SortRequestCounter;
    v->Notify(NOTIFY_TIMER, STKPTR(), 0, 0);
    EXPECT_EQ(v->SortRequestCounter, counter);
    v->Notify(NOTIFY_TIMER, STKPTR(), 1, 0);
    EXPECT_EQ(v->SortRequestCounter, counter + 1);
    // A reload of the option market keeps the option and its rows.
    const STKPTR option = v->Attr.Instrument;
    v->Notify(NOTIFY_BLOCK_CHANGED, STKPTR(), option.market, 0);
    EXPECT_EQ(v->RowKeys.size(), 21u);
    EXPECT_TRUE(v->RowAt(v->CurrentRow)->call.Matches(option) || v->RowAt(v->CurrentRow)->put.Matches(option));
}

TEST_F(OptionColumnSetTest, ABlockNumberBeyondTheMarketsIsReadAsMarketZeroNotItsLowByte)
{
    TReportTStl* v = Open(Stk("IO2612-C-3900"));
    ASSERT_NE(v, nullptr);
    const uint8_t optionMarket = v->Attr.Instrument.market;
    ASSERT_NE(optionMarket, 0);
    ASSERT_EQ(GetMarket(optionMarket)->info.type, 1);
    TMarketData* first = GetMarket(0);
    const uint8_t firstType = first->info.type;
    first->info.type = 0;
    const int rebuilds = v->SortRequestCounter;
    // Block 256 + the option market's index names no market: it reads as
    // market 0, which holds no options, so nothing is rebuilt.
    v->Notify(NOTIFY_BLOCK_CHANGED, STKPTR(), 256 + optionMarket, 0);
    v->Notify(NOTIFY_BLOCK_CHANGED, STKPTR(), -256 + optionMarket, 0);
    EXPECT_EQ(v->SortRequestCounter, rebuilds);
    v->Notify(NOTIFY_BLOCK_CHANGED, STKPTR(), optionMarket, 0);
    EXPECT_EQ(v->SortRequestCounter, rebuilds + 1);
    first->info.type = firstType;
}

} // namespace

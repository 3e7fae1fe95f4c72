// The lists' texts apart from their controls: trade merges, stop cells,
// captions by trading system and cell colours.
#include "marketdata/MarketFixture.h"
#include "marketdata/MarketLookup.h"
#include "marketdata/SeriesSupport.h"
#include "platform/Text.h"
#include "trading/records/TradeLists.h"
#include "tradingui/lists/ListTexts.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace fixture;

namespace {

// Offset and hedge flag are fixed, so the trades in these tests differ just in code, order
// reference, time, direction, price and volume. Direction '0' is a buy and '1' a sell. The strings
// are copied unchecked and must fit their fields.
Trade_Lite Trade(const char* code, const char* ref, const char* time, char direction, double price, int volume)
{
    Trade_Lite t{};
    std::strcpy(t.Code, code);
    std::strcpy(t.OrderRef, ref);
    std::strcpy(t.TradeTime, time);
    t.Direction = direction;
    t.OffsetFlag = '0';
    t.HedgeFlag = '1';
    t.Price = price;
    t.Volume = volume;
    return t;
}

std::string Text(const TradeRowModel& r, int column) { return GbkToUtf8(r.row.texts[size_t(column)]); }

// The order in SetUp matters: the name tables are written, then loaded, and only then can
// FindCodeAsStkptr resolve the codes for the contract table. The tests' FindContract calls rely on
// that table.
class ListTexts : public OfflineMarketTest {
protected:
    void SetUp() override
    {
        OfflineMarketTest::SetUp();
        WriteStandardNameTables(dir);
        NameTableEntry fine = Instrument(0, "TF2612", u8"五债2612"_gbk.c_str(), 10000);
        // Four decimals here against none for IF2612 let the tests tell the instrument's own
        // precision from a fixed format.
        fine.decimals = 4;
        NameTableEntry whole = Instrument(0, "IF2612", u8"沪深2612"_gbk.c_str());
        whole.decimals = 0;
        dir.Write(CacheFile("cffex", "nametbl"), Bytes<NameTableEntry>({whole, fine}));
        dir.Write(CacheFile("cffex", "nametble"), TradeCodes({"IF2612", "TF2612"}));
        Load();
        auto* table = new CContractInfo[2]{};
        const char* codes[] = {"IF2612", "TF2612"};
        for (int i = 0; i < 2; ++i) {
            std::strcpy(table[i].Code, codes[i]);
            uint8_t market = 0;
            FindCodeAsStkptr(codes[i], market, table[i].Stock, true);
        }
        // The array is handed over here; the fixture keeps no pointer to it and does not delete
        // it. TearDown swaps in an empty table before the market data goes.
        ReplaceContractTable(table, 2);
    }
    void TearDown() override
    {
        ReplaceContractTable(nullptr, 0);
        OfflineMarketTest::TearDown();
    }
};

TEST_F(ListTexts, MergedTradeRowsAverageTheTradesAtTheInstrumentsDecimals)
{
    std::vector<TradeRowModel> rows;
    ListTradeInto(rows, Trade("IF2612", "7", "09:01:00", '0', 3000, 2), 0, kTradesPerOrder);
    // The lower-case code still joins the first row, since the order reference is the same and
    // case is ignored. The price is weighted by volume: (3000 * 2 + 3010 * 3) / 5 = 3006. The row
    // takes the later time but keeps the first trade's index, 0, as its data.
    ListTradeInto(rows, Trade("if2612", "7", "09:02:00", '0', 3010, 3), 1, kTradesPerOrder);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(Text(rows[0], kTradePrice), "3006");
    EXPECT_EQ(Text(rows[0], kTradeVolume), "5");
    EXPECT_EQ(Text(rows[0], kTradeTime), "09:02:00");
    EXPECT_EQ(rows[0].row.data, 0);

    // A 0.0001 tick keeps its fourth decimal through the merge.
    rows.clear();
    ListTradeInto(rows, Trade("TF2612", "8", "09:01:00", '0', 101.0001, 1), 0, kTradesPerOrder);
    ListTradeInto(rows, Trade("TF2612", "8", "09:01:01", '0', 101.0003, 1), 1, kTradesPerOrder);
    // The weighted mean is 101 + (0.0001 + 0.0003 + 2 * 0.0006) / 4 = 101.0004; rounding to two
    // decimals would lose it.
    ListTradeInto(rows, Trade("TF2612", "8", "09:01:02", '0', 101.0006, 2), 2, kTradesPerOrder);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(Text(rows[0], kTradePrice), "101.0004");
    EXPECT_EQ(Text(rows[0], kTradeVolume), "4");

    // Per instrument, a buy and a sell of one instrument stay apart; each
    // trade alone gets its own row, newest on top.
    rows.clear();
    ListTradeInto(rows, Trade("IF2612", "1", "09:01:00", '0', 3000, 1), 0, kTradesPerInstrument);
    ListTradeInto(rows, Trade("IF2612", "2", "09:02:00", '1', 3001, 1), 1, kTradesPerInstrument);
    // This buy joins the first one despite its different order reference, giving volume 2 at (3000
    // + 3002) / 2 = 3001. The merged row stays at index 1, below the sell that was put on top
    // after it.
    ListTradeInto(rows, Trade("IF2612", "3", "09:03:00", '0', 3002, 1), 2, kTradesPerInstrument);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(Text(rows[1], kTradeVolume), "2");
    EXPECT_EQ(Text(rows[1], kTradePrice), "3001");
    rows.clear();
    ListTradeInto(rows, Trade("IF2612", "1", "09:01:00", '0', 3000, 1), 0, kTradesEach);
    // Code, reference and direction all match here, yet the trades stay apart in this mode. Row 0
    // carries index 1, the newer trade.
    ListTradeInto(rows, Trade("IF2612", "1", "09:02:00", '0', 3000, 1), 1, kTradesEach);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].row.data, 1);
}

// Without a last price a position is marked at the previous settlement, the
// futures convention; the previous close only when no settlement is known.
TEST_F(ListTexts, APositionWithoutALastPriceIsMarkedAtThePreviousSettlement)
{
    CContractInfo* k = const_cast<CContractInfo*>(FindContract("IF2612"));
    ASSERT_NE(k, nullptr);
    // The contract table is shared, so the const is cast away to set the multiplier that turns
    // price points into money.
    k->VolumeMultiple = 300;
    InvestorPosition_Lite p{};
    std::strcpy(p.Code, "IF2612");
    // Direction '2' is a long position, which gains when the mark is above its open price.
    p.Direction = '2';
    p.Volume = 1;
    p.OpenAvgPrice = 3000;
    p.Stock = k->Stock;
    RealQuoteRecord* q = SeriesQuote(k->Stock);
    ASSERT_NE(q, nullptr);
    // Quotes hold prices as integers scaled by the instrument's divisor, so the plain prices below
    // are multiplied by it before they are stored.
    const double d = GetCodeRecord(k->Stock)->priceDivisor;
    *q = RealQuoteRecord{};
    q->prevClose = int32_t(3010 * d);
    q->prevSettlement = int32_t(3020 * d);
    EXPECT_EQ(p.Stock.IsValid(), true);
    // (3020 - 3000) * 1 lot * 300 = 6000; marking at the previous close of 3010 would give 3000.
    EXPECT_EQ(PositionRowTexts(p, 0, 0).texts[kPosFloat], "6000");
    // A settlement of 0 means unknown, so the mark falls back to the close: (3010 - 3000) * 300 =
    // 3000.
    q->prevSettlement = 0;
    EXPECT_EQ(PositionRowTexts(p, 0, 0).texts[kPosFloat], "3000");
    // Once there is a last price it wins over the close: (3001 - 3000) * 300 = 300.
    q->last = int32_t(3001 * d);
    EXPECT_EQ(PositionRowTexts(p, 0, 0).texts[kPosFloat], "300");
}

TEST_F(ListTexts, StopCellsUseTheInstrumentsDecimals)
{
    const CContractInfo* k = FindContract("IF2612");
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(StopCellText(2990, 2, k->Stock), "2990/2");
    EXPECT_EQ(StopCellText(3050, 1, k->Stock), "3050/1");
    // A volume of 0 means there is no stop, so the cell is blank even though a price is passed.
    EXPECT_EQ(StopCellText(3050, 0, k->Stock), "");
    EXPECT_EQ(StopCellText(3050.5, 1, STKPTR{}), "3050.50/1"); // no instrument: two decimals
}

TEST(ListCaptions, WordsFollowTheTradingSystem)
{
    const struct {
        const char* name;
        const char* hold;
        const char* avail;
        // Two names share the first set of words. The empty name gets the same words as GNNT,
        // which makes that set the one used when no trading system is named.
        const char* open;
    } cases[] = {{"ZHENGDA", "购货量", "可用", "订立均价"},
                 {"SSEFC", "购货量", "可用", "订立均价"},
                 {"GNNT", "订货量", "可转", "订货均价"},
                 {"", "订货量", "可转", "订货均价"}};
    for (const auto& c : cases) {
        EXPECT_EQ(GbkToUtf8(HoldVolumeCaption(c.name)), c.hold) << c.name;
        EXPECT_EQ(GbkToUtf8(AvailVolumeCaption(c.name)), c.avail) << c.name;
        EXPECT_EQ(GbkToUtf8(OpenPriceCaption(c.name)), c.open) << c.name;
    }
}

TEST(ListColours, CellsAreColouredByTheirText)
{
    const COLORREF red = RGB(255, 0, 0), green = RGB(0, 127, 0), black = RGB(0, 0, 0), purple = RGB(210, 0, 210),
                   blue = RGB(0, 0, 255);
    const struct {
        bool position;
        int column;
        const char* text;
        COLORREF color;
    } cases[] = {
        {false, kOrderSide, "买　", red},        {false, kOrderSide, "　卖", green},
        {false, kOrderOffset, "订立", black},    {false, kOrderOffset, "转让", purple},
        {false, kOrderOffset, "转今优先", blue}, {false, kOrderOffset, "转今", red},
        {false, kOrderOffset, "转昨", RGB(0, 255, 0)}, {false, kOrderOffset, "", red},
        {false, kOrderPrice, "3000", kPanelDefaultColor},
        {true, kPosSide, "买　", red},           {true, kPosSide, "　卖", green},
        {true, kPosPart, "昨仓", purple},        {true, kPosPart, "今仓", blue},
        {true, kPosPart, "-", black},            {true, kPosFloat, "-300", green},
        {true, kPosFloat, "300", red},           {true, kPosProfit, "", red},
    };
    for (const auto& c : cases) {
        // The colour functions compare GBK text as the cells hold it, so the UTF-8 literals are
        // converted first.
        const std::string text = Utf8ToGbk(c.text);
        EXPECT_EQ(c.position ? PositionCellColor(c.column, text) : OrderCellColor(c.column, text), c.color)
            << c.text << " in column " << c.column;
    }
}

} // namespace

/*
 * Checks the functions behind the quote tables: column values, packed date steps, row sorts,
 * paging through a block, price colours, cell text and number text. The fixture loads simulated
 * markets offline, and each test writes raw integer prices straight into the live quote, finance
 * or bond tables before it asks for a result. Expected numbers are mostly worked out by hand or by
 * a second, simpler calculation in the test. A recording frame replaces the main frame, so
 * choosing a block and telling the views can be checked without windows.
 */
#include "pages/SimMarketFixture.h"
#include "support/GdiCanvas.h"
#include "support/GuiTest.h"

#include "controls/ModalFlags.h"
#include "foundation/DisplaySettings.h"
#include "marketdata/Blocks.h"
#include "marketdata/MarketLookup.h"
#include "pages/FrameServices.h"
#include "marketdata/Bonds.h"
#include "marketdata/DataAccess.h"
#include "pages/QuoteFunctions.h"
#include "platform/Time.h"
#include "quote-sim/QuoteSim.h"
#include "quote-sim/SimMarket.h"
#include "quote-sim/SimServices.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>

namespace {

// Marks a table row that must have no value. It has to be tested with std::isnan, since a NaN
// compares unequal even to itself.
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

class NoticeFrame : public FrameServices {
public:
    int ChooseUserBlock(HWND) override
    {
        // The flag has to be read here, during the choice; by the time the test can look, it is
        // expected to be off again.
        modalSeen = ModalDialogActive != 0;
        return chosen;
    }
    void NotifyViews(int kind, STKPTR, int a, intptr_t) override { notices.push_back({kind, a}); }
    // The answer ChooseUserBlock gives: a block id, or -1 for nothing chosen.
    int chosen = -1;
    bool modalSeen = false;
    std::vector<std::pair<int, int>> notices;
};

} // namespace

class QuoteFunctionsTest : public SimMarketTest {
protected:
    // The frame is swapped in after the markets are loaded and taken out before they are torn
    // down, so the base fixture runs with the former frame at both ends.
    void SetUp() override
    {
        SimMarketTest::SetUp();
        old_ = SetFrameServices(&frame);
    }
    void TearDown() override
    {
        SetFrameServices(old_);
        SimMarketTest::TearDown();
    }
    NoticeFrame frame;

private:
    FrameServices* old_ = nullptr;
};

// Prices are stored as integers and divided by the instrument's price divisor, 100 for 600000: an
// open of 1010 must come out as 10.10 in column 3. Columns that must give nothing are listed too,
// among them -1 and others without a rule for this stock.
TEST_F(QuoteFunctionsTest, ColumnValuesFollowTheirRules)
{
    RealQuoteRecord& s = Q("600000");
    s = RealQuoteRecord{};
    // With these prices column 10 is (1030 - 1000) / 100 = 0.30, column 11 is 30 / 1000 = 3
    // percent, and column 12 is the day's range, (1050 - 990) / 1000 = 6 percent.
    s.prevClose = 1000, s.open = 1010, s.high = 1050, s.low = 990, s.last = 1030;
    s.volume = 5000, s.turnover = 5.15e6, s.lastVolume = 12, s.fastChange = 0.5f;
    s.bids[0] = {1029, 300}, s.asks[0] = {1031, 200};
    // The other four levels complete the sums for column 20: bids 300 + 4 * 100 = 700, asks 200 +
    // 4 * 50 = 400, so the result is (700 - 400) * 100 / 1100, about 27.27.
    for (int i = 1; i < 5; ++i)
        s.bids[i] = {1000, 100}, s.asks[i] = {1040, 50};
    s.averagePrice = 1020, s.referenceVolume = 100, s.upperLimit = 1100;
    TMarketData& sh = M("600000");
    const STKPTR stock = Stk("600000");
    MarketGroup& group = sh.info.groups[stock.group];
    // The current point counts from 0, so 9 means ten points of the day have passed. Column 13
    // scales the volume up to a full day: 5000 / 100 * 240 / 10 = 1200.
    group.currentPoint = 9, group.pointsPerDay = 240;
    ASSERT_NE(sh.finance, nullptr);
    // Column 23 divides the price by the third figure, 10.30 / 0.5 = 20.6, and column 56 by the
    // first, 10.30 / 5 = 2.06. The share counts are in units of ten thousand: column 54 is 10.30 *
    // 1000 * 10000 = 1.03e8.
    sh.finance[stock.index] = FinanceRecord{5.0f, 0.4f, 0.5f, 2.0f, 2000.0f, 1000.0f, 9.0f, 3.0f, 0.02f};
    ASSERT_NE(sh.recent, nullptr);
    sh.recent[stock.index].trades[0] = 1030;
    RealQuoteRecord& index = Q("000001");
    index.prevClose = 330000, index.last = 333300;
    // The index gets a bid on purpose: columns 20, 25 and 28 must still give nothing for it, while
    // column 11 works as for a stock, 3300 / 330000 = 1 percent.
    index.bids[0] = {333000, 10};

    RealQuoteRecord& futures = Q("cu2602");
    futures = RealQuoteRecord{};
    // No last price is set, so the columns that need one give nothing. Open interest still works:
    // column 30 is 1000 - 900 = 100. Column 2 gives the settlement 71900 here but has no value for
    // a stock.
    futures.prevClose = 72000, futures.prevSettlement = 71900, futures.openInterest = 1000, futures.prevOpenInterest = 900;
    // An invalid average price is not the same as no value: column 60 is expected to succeed and
    // give 0.
    futures.averagePrice = kInvalidPrice;

    const struct {
        const char* code;
        int column;
        double value; // kNone: no value
    } cases[] = {
        {"600000", 2, kNone},     {"600000", 3, 10.10},   {"600000", 4, 10.50},   {"600000", 5, 9.90},
        {"600000", 6, 10.30},     {"600000", 7, 5000},    {"600000", 8, 5.15e6},  {"600000", 10, 0.30},
        {"600000", 11, 3.0},      {"600000", 12, 6.0},    {"600000", 13, 1200},   {"600000", 14, 2.0},
        {"600000", 15, kNone},    {"600000", 19, kNone},  {"600000", 20, 300.0 * 100 / 1100},
        {"600000", 21, 0.5},      {"600000", 22, 0.05},   {"600000", 23, 20.6},   {"600000", 24, 12},
        {"600000", 25, 10.29},    {"600000", 26, 10.31},  {"600000", 27, kNone},  {"600000", 28, 300},
        {"600000", 29, 200},      {"600000", 30, kNone},  {"600000", 34, 10.30},  {"600000", 38, kNone},
        {"600000", 39, 11.0},     {"600000", 40, kNone},  {"600000", 45, 10.0},   {"600000", 46, 5.0},
        {"600000", 47, 0.4},      {"600000", 49, 20000},  {"600000", 53, 30000},  {"600000", 54, 1.03e8},
        {"600000", 55, 2.06e8},   {"600000", 56, 2.06},   {"600000", 57, 2.0},    {"600000", 58, kNone},
        {"600000", 59, 0},        {"600000", 60, 10.20},  {"600000", 61, 0},      {"600000", 62, kNone},
        {"600000", 63, kNone},    {"600000", 64, kNone},  {"600000", 65, kNone},  {"600000", 66, kNone},
        {"600000", 73, kNone},    {"600000", 74, kNone},  {"600000", 81, kNone},  {"600000", 85, kNone},
        {"600000", 0, kNone},     {"600000", 1, kNone},   {"600000", 9, kNone},   {"600000", 32, kNone},
        {"600000", 41, kNone},    {"600000", 44, kNone},  {"600000", 76, kNone},  {"600000", 80, kNone},
        {"600000", 88, kNone},    {"600000", -1, kNone},
        {"000001", 20, kNone},    {"000001", 25, kNone},  {"000001", 28, kNone},  {"000001", 11, 1.0},
        {"cu2602", 6, kNone},     {"cu2602", 10, kNone},  {"cu2602", 11, kNone},  {"cu2602", 13, kNone},
        {"cu2602", 14, kNone},    {"cu2602", 30, 100},    {"cu2602", 60, 0},      {"cu2602", 2, 71900},
        {"cu2602", 22, kNone},    {"cu2602", 59, 1000},
    };
    for (const auto& c : cases) {
        // An unlikely start value, so a call that returns true without writing its result fails
        // the comparison below.
        double out = -12345;
        const bool has = GetQuoteColumnValue(Stk(c.code), c.column, out);
        EXPECT_EQ(has, !std::isnan(c.value)) << c.code << " column " << c.column;
        if (has && !std::isnan(c.value)) {
            // The relative part allows for inputs stored as float, for example 0.4f is off by
            // about 6e-9. The absolute part keeps the check usable where the expected value is 0.
            EXPECT_NEAR(out, c.value, std::fabs(c.value) * 1e-6 + 1e-9) << c.code << " column " << c.column;
        }
    }
}

TEST_F(QuoteFunctionsTest, EdgesOfTheColumnRules)
{
    RealQuoteRecord& s = Q("600519");
    s = RealQuoteRecord{};
    s.last = 1000;
    double out = 7;
    // A previous price of 0: no value, and the out value becomes 0.
    for (int column : {11, 12, 14}) {
        // Starting from 7 tells two kinds of failure apart. Here the function writes 0 before it
        // returns false; with a zero divisor, further down, it returns false and leaves the 7
        // alone.
        out = 7;
        EXPECT_FALSE(GetQuoteColumnValue(Stk("600519"), column, out));
        EXPECT_EQ(out, 0) << column;
    }
    s.prevClose = 900, s.volume = 10, s.referenceVolume = 0;
    ASSERT_TRUE(GetQuoteColumnValue(Stk("600519"), 13, out));
    EXPECT_EQ(out, 1.0) << "no reference volume";

    // Column 31 writes only the first four bytes.
    s.time = 0x01020304;
    // The double serves as plain storage for a four-byte time. With all eight bytes preset to
    // 0xAB, the low byte 0x04 must land first and bytes 4 to 7 must stay as they were. A caller
    // therefore has to copy four bytes out and must not read the result as a number.
    unsigned char bytes[8];
    std::memset(bytes, 0xAB, sizeof bytes);
    std::memcpy(&out, bytes, 8);
    ASSERT_TRUE(GetQuoteColumnValue(Stk("600519"), 31, out));
    std::memcpy(bytes, &out, 8);
    EXPECT_EQ(bytes[0], 0x04);
    EXPECT_EQ(bytes[4], 0xAB);
    EXPECT_EQ(bytes[7], 0xAB);

    // A zero price divisor gives no value, never inf or NaN.
    const STKPTR p = Stk("600519");
    // Changes the loaded name table itself, so every later lookup in this test sees the zero
    // divisor. Each test loads its own tables, so it goes no further.
    Markets[p.market]->names[p.index].priceDivisor = 0;
    for (int column : {3, 6, 10, 45, 60}) {
        out = 7;
        EXPECT_FALSE(GetQuoteColumnValue(p, column, out)) << column;
        EXPECT_EQ(out, 7) << column;
    }
}

// The time of day is carried over unchanged. 2000 is a leap year and 1900 is not, which covers the
// rule for centuries. A time that is not valid, such as 24:00 or month 13, must come back as it
// went in instead of being normalised.
TEST_F(QuoteFunctionsTest, DayStepsOfPackedDates)
{
    const struct {
        BarTime from;
        bool forward;
        BarTime to;
    } cases[] = {
        {MakeBarTime(2000, 2, 28, 9, 30), true, MakeBarTime(2000, 2, 29, 9, 30)},
        {MakeBarTime(1900, 2, 28), true, MakeBarTime(1900, 3, 1)},
        {MakeBarTime(2026, 12, 31, 23, 59), true, MakeBarTime(2027, 1, 1, 23, 59)},
        {MakeBarTime(2026, 12, 31, 24, 0), true, MakeBarTime(2026, 12, 31, 24, 0)},
        {MakeBarTime(2004, 3, 1), false, MakeBarTime(2004, 2, 29)},
        {MakeBarTime(2026, 1, 1, 8, 0), false, MakeBarTime(2025, 12, 31, 8, 0)},
        {MakeBarTime(2026, 13, 1), false, MakeBarTime(2026, 13, 1)},
    };
    for (const auto& c : cases) {
        BarTime t = c.from;
        // Both functions change their argument in place, so they work on a copy and c.from stays
        // available for the failure text.
        c.forward ? MinuteTimeAddDay(t) : MinuteTimeSubDay(t);
        EXPECT_EQ(t, c.to) << BarTimeYear(c.from) << "-" << BarTimeMonth(c.from) << "-" << BarTimeDay(c.from);
    }
    EXPECT_FALSE(MinuteTimeIsValid(MakeBarTime(2026, 2, 29)));
    EXPECT_TRUE(MinuteTimeIsValid(MakeBarTime(2024, 2, 29, 23, 59)));
}

namespace {

// The order field doubles as a label: sorts move whole rows, so reading the orders afterwards
// shows where each row went.
BLKSTKPTR Row(STKPTR p, uint16_t order)
{
    BLKSTKPTR r{};
    r.market = p.market, r.group = p.group, r.index = p.index, r.order = order;
    return r;
}

std::vector<int> Orders(const std::vector<BLKSTKPTR>& rows)
{
    std::vector<int> out;
    for (const BLKSTKPTR& r : rows)
        out.push_back(r.order);
    return out;
}

} // namespace

TEST_F(QuoteFunctionsTest, RowSortsKeepEqualKeysInPlace)
{
    // 600000 and 000300 share order 1, with 600000 standing first. A sort that kept ties in place
    // must still have it first, which the check on rows[0] proves.
    std::vector<BLKSTKPTR> rows = {Row(Stk("600519"), 3), Row(Stk("600000"), 1), Row(Stk("cu2602"), 2), Row(Stk("000300"), 1)};
    SortRowsByBlockOrder(rows.data(), 4, true);
    EXPECT_EQ(Orders(rows), (std::vector<int>{1, 1, 2, 3}));
    EXPECT_EQ(rows[0].Stk(), Stk("600000")) << "equal keys keep their order";
    SortRowsByBlockOrder(rows.data(), 4, false);
    EXPECT_EQ(Orders(rows), (std::vector<int>{3, 2, 1, 1}));

    // By market, group and code.
    SortRowsByCode(rows.data(), 4, true);
    // cu2602 leads although its text sorts after 000300, so market and group count before the
    // code.
    EXPECT_EQ(rows[0].Stk(), Stk("cu2602"));
    EXPECT_EQ(rows[1].Stk(), Stk("000300"));
    EXPECT_EQ(rows[2].Stk(), Stk("600000"));
    // An instrument without a name-table entry stops the sort where it stands.
    std::vector<BLKSTKPTR> broken = {Row(Stk("600519"), 0), Row(Stk("600000"), 1), Row(STKPTR(), 2)};
    // Index 999 has no name, so the sort ends when it reaches this row. The first two rows have
    // been exchanged by then, 600000 before 600519, and that part of the work stays: 1, 0, 2.
    broken[2].market = 1, broken[2].index = 999;
    SortRowsByCode(broken.data(), 3, true);
    EXPECT_EQ(Orders(broken), (std::vector<int>{1, 0, 2}));

    // Rows without a value sort last in both directions; other columns do not sort.
    TMarketData& sh = M("019547");
    ASSERT_NE(sh.bondInfo, nullptr);
    for (auto [code, accrued] : {std::pair{"019547", 1.5}, std::pair{"019666", 0.7}}) {
        BondInfoRecord& b = sh.bondInfo[Stk(code).index];
        std::strcpy(b.code, code);
        b.accruedInterest = accrued;
    }
    // 600000 has no bond data and so no accrued interest. The flag true means largest first: 1.5,
    // 0.7, none gives 2, 1, 0. With false it is 0.7, 1.5, none, so 1, 2, 0; the empty row does not
    // move to the front.
    std::vector<BLKSTKPTR> bonds = {Row(Stk("600000"), 0), Row(Stk("019666"), 1), Row(Stk("019547"), 2)};
    SortRowsByColumn(bonds.data(), 3, true, 63);
    EXPECT_EQ(Orders(bonds), (std::vector<int>{2, 1, 0}));
    SortRowsByColumn(bonds.data(), 3, false, 63);
    EXPECT_EQ(Orders(bonds), (std::vector<int>{1, 2, 0}));
    // Column 6 has values for a table but is not sortable here, so the rows must keep the order
    // the previous call left.
    SortRowsByColumn(bonds.data(), 3, true, 6);
    EXPECT_EQ(Orders(bonds), (std::vector<int>{1, 2, 0}));
}

TEST_F(QuoteFunctionsTest, ValueSortsMoveTheirRowsAlong)
{
    // A fixed seed gives the same values on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int count : {0, 1, 2, 7, 1000}) {
        std::vector<double> values(static_cast<size_t>(count));
        std::vector<BLKSTKPTR> rows(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            values[size_t(i)] = static_cast<double>(random() % 50);
            // The order remembers the row's first position, which lets the last loop look up the
            // value the row started with and prove that the two arrays moved together.
            rows[size_t(i)] = Row(STKPTR(), static_cast<uint16_t>(i));
        }
        const std::vector<double> original = values;
        for (bool largestFirst : {true, false}) {
            // The second round sorts the result of the first, so an already reversed input is
            // covered too. The labels still refer to the original positions. At count 0 the
            // vectors' data pointers may be null, and the call must not touch them.
            ShellSortValuesAndRows(rows.data(), values.data(), count, largestFirst);
            std::vector<double> expected = original;
            std::sort(expected.begin(), expected.end());
            if (largestFirst)
                std::reverse(expected.begin(), expected.end());
            EXPECT_EQ(values, expected) << count;
            for (int i = 0; i < count; ++i)
                EXPECT_EQ(values[size_t(i)], original[rows[size_t(i)].order]);
        }
    }
    std::vector<double> v = {3, 9, 1, 7, 9, 2};
    std::vector<STKPTR> instruments(6);
    for (int i = 0; i < 6; ++i)
        instruments[size_t(i)].index = static_cast<uint16_t>(i);
    // Only the first three places are promised, so nothing is checked beyond them. The largest are
    // 9 at index 1, 9 at index 4 and 7 at index 3; of the two nines the earlier one comes first.
    PartialSortTopValues(instruments.data(), v.data(), 6, 3, true);
    EXPECT_EQ(std::vector<double>(v.begin(), v.begin() + 3), (std::vector<double>{9, 9, 7}));
    EXPECT_EQ(instruments[0].index, 1);
    EXPECT_EQ(instruments[2].index, 3);
}

// The rows that tie keep the order of the gap passes and the neighbour
// exchange sort the tables have always used, with a value that is not a
// number among them too.
TEST_F(QuoteFunctionsTest, ValueSortKeepsTheOrderOfTiesOfTheExchangeSort)
{
    // The model result: one exchange pass for each gap, halving from count / 2, then a cocktail
    // sort to finish. The gap passes can turn ties around. For 5a, 5b, 9, 1 with the largest
    // first, gap 2 swaps 5a with 9, and the result is 9, 5b, 5a, 1. A comparison with NaN is false
    // both ways, so these passes never move one.
    auto exchangeSort = [](std::vector<BLKSTKPTR>& rows, std::vector<double>& values, bool largestFirst) {
        const int count = static_cast<int>(values.size());
        for (int gap = count / 2; gap >= 1; gap /= 2)
            for (int start = 0; start < gap; ++start)
                for (int i = start + gap; i < count; i += gap)
                    if (largestFirst ? values[i - gap] < values[i] : values[i - gap] > values[i]) {
                        std::swap(values[i - gap], values[i]);
                        std::swap(rows[i - gap], rows[i]);
                    }
        CocktailSortValuesAndRows(rows.data(), values.data(), count, largestFirst);
    };
    std::mt19937 random(11);
    for (int count : {2, 3, 9, 100, 5000}) {
        for (bool withNan : {false, true}) {
            std::vector<double> values(static_cast<size_t>(count));
            std::vector<BLKSTKPTR> rows(static_cast<size_t>(count));
            for (int i = 0; i < count; ++i) {
                values[size_t(i)] = static_cast<double>(random() % 13);
                rows[size_t(i)] = Row(STKPTR(), static_cast<uint16_t>(i));
            }
            // One NaN in the middle is enough to split the neighbours it stands between. With two
            // rows this is skipped, so both rounds of that count use plain numbers.
            if (withNan && count > 2)
                values[size_t(count / 2)] = std::nan("");
            for (bool largestFirst : {true, false}) {
                // Both directions start from the same unsorted copies, because the order of ties
                // depends on the starting order.
                std::vector<double> v = values, expectValues = values;
                std::vector<BLKSTKPTR> r = rows, expectRows = rows;
                ShellSortValuesAndRows(r.data(), v.data(), count, largestFirst);
                exchangeSort(expectRows, expectValues, largestFirst);
                // The labels are compared instead of the values: a NaN would never compare equal,
                // and equal values would hide a different order of ties.
                EXPECT_EQ(Orders(r), Orders(expectRows)) << count << (withNan ? " nan " : " ") << largestFirst;
            }
        }
    }
}

TEST_F(QuoteFunctionsTest, PagingThroughABlockWraps)
{
    const BlockRecord* block = TBlockGroup::FindBlockByName(u8"上海期货交易所"_gbk.c_str());
    ASSERT_NE(block, nullptr) << "quote-sim's tree names its branches like the default SysBlocks";
    ASSERT_GT(block->memberCount, 40) << "a page of the exchange's contracts";
    const uint16_t id = block->id;
    const STKPTR last = block->members[block->memberCount - 1].Stk();
    EXPECT_EQ(block->members[0].Stk(), Stk("cu2602"));
    // Inside the block the step goes to the neighbour and wraps at both ends: after the last
    // member comes cu2602, before cu2602 comes the last. An instrument outside the block, or an
    // unknown block id, returns the instrument that was passed in.
    EXPECT_EQ(NextInstrumentInBlock(id, Stk("cu2602")), Stk("cu2603"));
    EXPECT_EQ(NextInstrumentInBlock(id, last), Stk("cu2602"));
    EXPECT_EQ(PrevInstrumentInBlock(id, Stk("cu2602")), last);
    EXPECT_EQ(NextInstrumentInBlock(id, Stk("600000")), Stk("600000")) << "not in the block";
    EXPECT_EQ(NextInstrumentInBlock(999, Stk("cu2602")), Stk("cu2602"));
    for (const char* name : {"大连商品期交所", "郑州商品期交所", "中国金融期交所"})
        EXPECT_NE(TBlockGroup::FindBlockByName(Utf8ToGbk(name).c_str()), nullptr) << name;
}

TEST_F(QuoteFunctionsTest, PriceColourComparesValidPrices)
{
    // Three different small numbers replace the real colours, so each result shows which table
    // entry was used.
    ColorTable[kFlatColor] = 1, ColorTable[kRiseColor] = 2, ColorTable[kFallColor] = 3;
    EXPECT_EQ(PriceColor(101, 100), 2u);
    EXPECT_EQ(PriceColor(99, 100), 3u);
    EXPECT_EQ(PriceColor(100, 100), 1u);
    // A price of 0 or an invalid price counts as flat, not as a fall. An invalid reference is
    // treated differently: a valid price of 5 against it is a rise.
    EXPECT_EQ(PriceColor(0, 100), 1u);
    EXPECT_EQ(PriceColor(kInvalidPrice, 100), 1u);
    EXPECT_EQ(PriceColor(5, kInvalidPrice), 2u);
}

TEST_F(QuoteFunctionsTest, CellTextThatDoesNotFitShowsStars)
{
    GdiCanvas canvas(200, 40);
    SIZE size{};
    // The text is measured on the same canvas it is drawn on, which makes the limit exact to the
    // pixel: a cell six wider than the text shows it, one five wider shows stars.
    GetTextExtentPoint32(canvas.dc, "123.45", 6, &size);
    SetTextColor(canvas.dc, RGB(0, 0, 0));
    SetBkMode(canvas.dc, TRANSPARENT);
    // Gives the first column with a pixel that is not white, or -1 for an empty canvas. It relies
    // on a white background.
    auto leftInk = [&] {
        for (int x = 0; x < 200; ++x)
            for (int y = 0; y < 40; ++y)
                if (GetPixel(canvas.dc, x, y) != RGB(255, 255, 255))
                    return x;
        return -1;
    };
    auto rightInk = [&] {
        for (int x = 199; x >= 0; --x)
            for (int y = 0; y < 40; ++y)
                if (GetPixel(canvas.dc, x, y) != RGB(255, 255, 255))
                    return x;
        return -1;
    };
    const RECT fits{10, 0, 10 + size.cx + 6, 40};
    int reach = DrawCellText(canvas.dc, fits, "123.45", 2, 0);
    const int right = leftInk();
    // right holds the leftmost column with ink. The cell starts at 10 and keeps a margin of 3,
    // with one pixel of leeway for the glyph's edge, so ink may begin at 12.
    EXPECT_GE(right, 10 + 3 - 1);
    EXPECT_LT(rightInk(), reach + 2) << "the reach it gives covers its ink";
    EXPECT_LE(reach, fits.right);
    // Wipes the earlier drawing; otherwise both ink searches would find its pixels too.
    canvas.Fill(RGB(255, 255, 255));
    const RECT tight{10, 0, 10 + size.cx + 5, 40};
    reach = DrawCellText(canvas.dc, tight, "123.45", 2, 0);
    EXPECT_EQ(leftInk(), 12) << "*** at left + 2";
    EXPECT_LT(rightInk(), reach + 2);
    canvas.Fill(RGB(255, 255, 255));
    // Only four pixels wide, so the stars cannot fit and are drawn past the edge without clipping.
    // A caller has to use the returned reach, not the cell's right side, to know what was painted.
    const RECT narrow{10, 0, 14, 40};
    reach = DrawCellText(canvas.dc, narrow, "123.45", 2, 0);
    EXPECT_GT(rightInk(), narrow.right) << "the stars reach past a narrow cell";
    EXPECT_LT(rightInk(), reach + 2);
}

// Figures come out as printf writes them, ties and edges included.
TEST(FormatFixedTest, WritesWhatPrintfWrites)
{
    // 0.5, 2.5 and 0.125 are exact in binary and so are true ties at some number of decimals.
    // 1.005 and 2.675 only look like ties: the stored doubles lie slightly below. The largest
    // double and the smallest denormal cover the extreme lengths.
    const double values[] = {0,       -0.0,    1,        -1,       0.5,       1.5,       2.5,        0.125,
                             0.375,   2.675,   1.005,    -1.005,   123.456,   99.995,    -99.995,    1e-9,
                             4.35e7,  1e15,    123456789012.345,  1e22,      -1e22,     1.7976931348623157e308,
                             5e-324,  std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
    for (const double v : values)
        for (int decimals : {0, 1, 2, 3, 4, 8})
            for (bool plus : {false, true}) {
                // The longest text is the largest double with 309 digits before the point; sign,
                // point, eight decimals and the end mark bring it to 320 bytes.
                char expected[400];
                std::snprintf(expected, sizeof expected, plus ? "%+.*f" : "%.*f", decimals, v);
                EXPECT_EQ(FormatFixed(v, decimals, plus), expected) << v << " " << decimals << " " << plus;
            }
}

TEST_F(QuoteFunctionsTest, AddingToAChosenBlockAlwaysTellsTheViews)
{
    BlockRecord* mine = TBlockGroup::NewUserBlock("自选");
    ASSERT_NE(mine, nullptr);
    // The frame answers with this id in place of a dialog.
    frame.chosen = mine->id;
    AddInstrumentToChosenBlock(nullptr, Stk("600000"));
    AddInstrumentToChosenBlock(nullptr, Stk("600000"));
    EXPECT_TRUE(frame.modalSeen);
    EXPECT_FALSE(ModalDialogActive);
    EXPECT_EQ(mine->memberCount, 1);
    // The second call adds nothing, as the member count of 1 shows, yet the views are told again
    // with kind 10 and the block's id.
    EXPECT_EQ(frame.notices, (std::vector<std::pair<int, int>>{{10, mine->id}, {10, mine->id}}));
    frame.chosen = -1;
    AddInstrumentToChosenBlock(nullptr, Stk("600519"));
    EXPECT_EQ(frame.notices.size(), 2u) << "nothing chosen: no notice";
}

TEST_F(QuoteFunctionsTest, BondColumnsNeedBondDataAndAConversionFactor)
{
    // The position in this list is also the position in conversionFactors. Column 66 uses entry 0
    // and column 67 entry 1, so both lists must be filled for the same contract.
    std::strcpy(BondFuturesCodes[0], "T2603");
    std::strcpy(BondFuturesCodes[1], "TF2603");
    const STKPTR bond = Stk("019547");
    TMarketData& sh = M("019547");
    BondInfoRecord& b = sh.bondInfo[bond.index];
    std::strcpy(b.code, "019547");
    b.couponRate = 3.0f;
    b.accruedInterest = 1.25;
    Q("019547") = RealQuoteRecord{};
    Q("019547").prevClose = 101000, Q("019547").last = 101250; // divisor 1000
    Q("T2603") = RealQuoteRecord{};
    Q("T2603").last = 108500;
    // Conversion factors are stored as millionths: 930000 is the 0.93 used in the expected basis.
    sh.bondValues[bond.index].conversionFactors[0] = 930000;

    double accrued = 0, full = 0, basis = 0, yearly = 0, out = 0;
    ASSERT_TRUE(GetQuoteColumnValue(bond, 63, accrued));
    EXPECT_DOUBLE_EQ(accrued, 1.25);
    ASSERT_TRUE(GetQuoteColumnValue(bond, 64, full));
    EXPECT_DOUBLE_EQ(full, 101.25 + 1.25);
    ASSERT_TRUE(GetQuoteColumnValue(bond, 66, basis));
    ASSERT_TRUE(GetQuoteColumnValue(bond, 70, yearly));
    SYSTEMTIME now;
    GetLocalTime(&now);
    // The days run from the machine's date, not from the fixed CurrentBarTime, up to the
    // contract's expiry, and the 1 added counts both end days.
    const int days = DaysBetween(MakeBarTime(now.wYear, now.wMonth, now.wDay), CalcExpiryFromCode(2300, "T2603", false)) + 1;
    // Without the carry the basis is 101.25 - 108.5 * 0.93 = 0.345. Each day takes off a 365th of
    // the 3.0 coupon: with 30 days that is about 0.247, which leaves 0.098 and a yearly figure of
    // about -1.197.
    EXPECT_NEAR(basis, 101.25 - 108.5 * 0.93 - days * 3.0 / 365.0, 1e-9);
    EXPECT_NEAR(yearly, -basis / days * 365.0, 1e-9);
    EXPECT_FALSE(GetQuoteColumnValue(bond, 67, out)) << "no conversion factor for the second contract";
    EXPECT_FALSE(GetQuoteColumnValue(Stk("600000"), 66, out)) << "no bond data";
    Q("T2603").last = 0;
    EXPECT_FALSE(GetQuoteColumnValue(bond, 66, out)) << "the contract has no price";
}

TEST_F(QuoteFunctionsTest, TreasuryFuturesYieldWithoutBondDataAndAccruedInterestWithoutADivisor)
{
    // Group 102 (treasury bond futures) prices the nominal bond: no bond data needed.
    const STKPTR futures = Stk("T2603");
    TMarketData& fm = M("T2603");
    ASSERT_EQ(fm.GetGroupOf(GetCodeRecord(futures))->type, 102);
    Q("T2603") = RealQuoteRecord{};
    // Both previous prices are the same, so the expected change in yield holds whichever of them
    // is the reference.
    Q("T2603").prevSettlement = Q("T2603").prevClose = 99000;
    Q("T2603").last = 99500;
    const double divisor = GetCodeRecord(futures)->priceDivisor;
    // An empty record is passed for the expected values: with no bond data, the price alone
    // decides the yield.
    const BondInfoRecord none{};
    double yield = 0, bp = 0;
    ASSERT_TRUE(GetQuoteColumnValue(futures, 62, yield));
    EXPECT_NEAR(yield, CalcNominalBondYield(none, 99500 / divisor) * 100.0, 1e-9);
    ASSERT_TRUE(GetQuoteColumnValue(futures, 65, bp));
    // The yield is a fraction, so 100 makes it percent and 10000 makes basis points. A move from
    // 0.0190 to 0.0185 would show as 1.85 in column 62 and -5 in column 65. The price rose here,
    // so the change is negative.
    EXPECT_NEAR(bp, (CalcNominalBondYield(none, 99500 / divisor) - CalcNominalBondYield(none, 99000 / divisor)) * 10000.0,
                1e-9);
    double out = 0;
    EXPECT_FALSE(GetQuoteColumnValue(futures, 63, out)) << "accrued interest needs bond data";
    EXPECT_FALSE(GetQuoteColumnValue(futures, 64, out));

    // Accrued interest is no price: a zero divisor does not hide it.
    const STKPTR bond = Stk("019547");
    BondInfoRecord& b = M("019547").bondInfo[bond.index];
    std::strcpy(b.code, "019547");
    b.accruedInterest = 1.25;
    // The lookup hands out a const pointer, but the entry lies in the market's writable name
    // table, so removing the const is allowed.
    const_cast<NameTableEntry*>(GetCodeRecord(bond))->priceDivisor = 0;
    ASSERT_TRUE(GetQuoteColumnValue(bond, 63, out));
    EXPECT_DOUBLE_EQ(out, 1.25);
    EXPECT_FALSE(GetQuoteColumnValue(bond, 64, out)) << "a price needs its divisor";
}

TEST_F(QuoteFunctionsTest, PagingThroughABlockLooksTheGroupUpAgain)
{
    // A member whose stored group is stale still comes back as the
    // instrument the market table names.
    BlockRecord* block = TBlockGroup::NewUserBlock("paging");
    ASSERT_NE(block, nullptr);
    ASSERT_TRUE(TBlockGroup::AddUserBlockMember(block->id, Stk("cu2602")));
    ASSERT_TRUE(TBlockGroup::AddUserBlockMember(block->id, Stk("cu2603")));
    // No such group belongs to this contract, so a result copied straight from the member would
    // carry 77.
    block->members[1].group = 77;
    const STKPTR next = NextInstrumentInBlock(block->id, Stk("cu2602"));
    EXPECT_EQ(next, Stk("cu2603"));
    // The group is checked by itself, so the test does not depend on whether comparing two
    // instruments looks at it.
    EXPECT_EQ(next.group, Stk("cu2603").group);
}

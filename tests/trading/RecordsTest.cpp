#include "foundation/EMemLimit.h"
#include "platform/Text.h"
#include "support/TempFolder.h"
#include "trading/records/RecordTexts.h"
#include "trading/records/TradeLists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

CKestOrderField Order(const char* ref, char status = '3')
{
    CKestOrderField o{};
    std::strcpy(o.OrderRef, ref);
    std::strcpy(o.Code, "IF2612");
    o.Direction = '0';
    o.OffsetFlag = '0';
    o.HedgeFlag = '1';
    o.Status = status;
    o.Volume = 1;
    return o;
}

TEST(TradeRecords, ListsGrowByTheirStepWhichThenDoubles)
{
    OrderList orders;
    const CKestOrderField o = Order("1");
    for (int i = 0; i < 129; ++i)
        ASSERT_EQ(orders.AddOrder(o), i);
    EXPECT_EQ(orders.GetCapacity(), 256);
    for (int i = 129; i < 257; ++i)
        orders.AddOrder(o);
    EXPECT_EQ(orders.GetCapacity(), 512);
}

TEST(TradeRecords, AppendedOrderCopiesOnlyWhatTheRecordKnows)
{
    OrderList orders;
    CKestOrderField old = Order("7", '5');
    std::strcpy(old.CancelTime, "10:00:00");
    std::strcpy(old.Remark, "old");
    std::strcpy(old.TradeNumber, "55");
    old.Price = 3900;
    old.PriceType = '2';
    old.RemainVolume = 3;
    orders.AddOrder(old);
    EXPECT_EQ(orders.GetData()[0].RemainVolume, 0);
    orders.RemoveAll();

    struct Case {
        double price;
        char type;
        bool priceKept;
    } cases[] = {{3900.2, '2', true}, {0, '1', true}, {0, '2', false}, {-1, '2', false}};
    for (const Case& c : cases) {
        orders.RemoveAll();
        CKestOrderField o = Order("8");
        o.Price = c.price;
        o.PriceType = c.type;
        ASSERT_EQ(orders.AddOrder(o), 0);
        const CKestOrderField& s = orders.GetData()[0];
        EXPECT_EQ(s.CancelTime[0], '\0');
        EXPECT_EQ(s.Remark[0], '\0');
        EXPECT_EQ(s.TradeNumber[0], '\0');
        EXPECT_EQ(s.PriceType == c.type && s.Price == c.price, c.priceKept) << c.price << c.type;
    }

    // An update never blanks a known exchange id, time or remark.
    CKestOrderField stored = Order("9");
    std::strcpy(stored.ExchangeId, "CFFEX");
    std::strcpy(stored.InsertTime, "09:30:00");
    stored.Price = 3901;
    stored.PriceType = '2';
    CKestOrderField update = Order("9", '0');
    update.TradedVolume = 1;
    MergeOrderFields(stored, update);
    EXPECT_STREQ(stored.ExchangeId, "CFFEX");
    EXPECT_STREQ(stored.InsertTime, "09:30:00");
    EXPECT_EQ(stored.Price, 3901);
    EXPECT_EQ(stored.Status, '0');
    EXPECT_EQ(stored.TradedVolume, 1);
}

// Lists start their orders with FreshOrderFields; it must give every byte
// that a merge into a zeroed record gives, whatever the library sent.
TEST(TradeRecords, AFreshOrderIsWhatAMergeIntoAZeroedRecordMakes)
{
    const double prices[] = {3900.2, 0.0, -0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), 1e-300};
    const char types[] = {'1', '2', '3', '\0'};
    uint32_t seed = 7;
    for (int i = 0; i < 3000; ++i) {
        CKestOrderField from;
        auto* bytes = reinterpret_cast<unsigned char*>(&from);
        for (size_t b = 0; b < sizeof from; ++b) {
            seed = seed * 1103515245u + 12345u;
            bytes[b] = static_cast<unsigned char>(seed >> 16);
        }
        // Unset texts with bytes after their end; every third price as sent.
        if (i & 1)
            from.ExchangeId[0] = '\0';
        if (i & 2)
            from.TradeNumber[0] = '\0';
        if (i & 4)
            from.InsertTime[0] = '\0';
        if (i & 8)
            from.CancelTime[0] = '\0';
        if (i & 16)
            from.Remark[0] = '\0';
        if (i % 3 != 0) {
            from.Price = prices[(i / 32) % std::size(prices)];
            from.PriceType = types[(i / 7) % std::size(types)];
        }
        CKestOrderField merged;
        std::memset(&merged, 0, sizeof merged);
        MergeOrderFields(merged, from);
        CKestOrderField fresh;
        std::memset(&fresh, 0xCD, sizeof fresh);
        FreshOrderFields(fresh, from);
        ASSERT_EQ(std::memcmp(&merged, &fresh, sizeof fresh), 0) << "case " << i;
    }
}

TEST(TradeRecords, OrderReferencesAndTradeNumbersCompareByValueAtAnyLength)
{
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"99", "100", -1},
        {"         100", "99", 1},
        {"0007", "7", 0},
        // Past 32 bits: a wrap-around would put these the wrong way.
        {"4294967297", "4294967295", 1},
        {"123456789012", "99999999999", 1},
        {"", "0", 0},
    };
    for (const Case& c : cases) {
        const int r = CompareNumericText(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
    CKestOrderField list[] = {Order("4294967297"), Order("12"), Order("         3")};
    std::qsort(list, 3, sizeof list[0], CompareOrderByRef);
    EXPECT_STREQ(list[0].OrderRef, "         3");
    EXPECT_STREQ(list[2].OrderRef, "4294967297");
}

// The list's sort reads each reference once; it must order the records
// exactly as a stable sort with the comparator does, however the references
// are spelled.
TEST(TradeRecords, SortByReferenceOrdersAsTheComparatorWithEqualOnesInTheirOrder)
{
    std::vector<CKestOrderField> spelled;
    for (const char* ref : {"7", "0007", "       7", "", "0", "Ab", "12x", "12", "99", "100", "4294967297",
                            "999999999999", "1000000000000", "0000000000001", "4294967296", "8589934593",
                            "  0281474977"})
        spelled.push_back(Order(ref));
    // All thirteen bytes digits: the run goes on into the flags and the order
    // number, up to 19 digits (all 64 bits of a number) and past them.
    for (const char* number : {"", "5", "55", "554", "555", "999", "0", "77777777777777777777", "77777777777777777776"}) {
        CKestOrderField o = Order("");
        std::memcpy(o.OrderRef, "1234567890123", 13);
        std::strcpy(o.OrderNumber, number);
        spelled.push_back(o);
    }
    std::vector<CKestOrderField> day;
    uint32_t seed = 1;
    // Up to sizes at which an answer grows in huge pages.
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 1103515245u + 12345u;
        CKestOrderField o = spelled[(seed >> 16) % spelled.size()];
        o.Volume = i; // tells equal references apart
        day.push_back(o);
    }
    const auto refLess = [](const CKestOrderField& a, const CKestOrderField& b) { return CompareOrderByRef(&a, &b) < 0; };
    // The lists live through all cases, as a login's lists live through its
    // answers: a sort after a larger one reuses the buffers of that one.
    OrderList orders;
    OrderList answered;
    for (int i = 0; i < 300; ++i)
        answered.AddOrder(Order("1"));
    for (const size_t n : {size_t(0), size_t(1), size_t(2), size_t(37), size_t(600), day.size(), size_t(37)}) {
        for (const bool presorted : {false, true}) {
            std::vector<CKestOrderField> expected(day.begin(), day.begin() + std::ptrdiff_t(n));
            if (presorted)
                std::stable_sort(expected.begin(), expected.end(), refLess);
            orders.RemoveAll();
            for (const CKestOrderField& o : expected)
                orders.AddOrder(o);
            // The same orders as a list answer brings them, taken by a list
            // that held other orders.
            OrderAnswer answer;
            for (const CKestOrderField& o : expected)
                answer.AddOrder(o);
            answered.TakeSorted(answer);
            std::stable_sort(expected.begin(), expected.end(), refLess);
            orders.SortByRef();
            ASSERT_EQ(orders.GetSize(), int(n));
            ASSERT_EQ(answered.GetSize(), int(n));
            for (size_t i = 0; i < n; ++i) {
                ASSERT_EQ(std::memcmp(&orders.GetData()[i], &expected[i], sizeof expected[i]), 0)
                    << n << " orders, at " << i << ": " << expected[i].OrderRef;
                ASSERT_EQ(std::memcmp(&answered.GetData()[i], &expected[i], sizeof expected[i]), 0)
                    << n << " answered orders, at " << i << ": " << expected[i].OrderRef;
            }
        }
    }
}

// Sets of references as a day may bring them, each sorted by the list and
// taken from an answer in the order of a stable sort with the comparator:
// the library's fixed-width numbers close together (sorted on packed keys)
// and far apart (sorted on whole values), and what is not a plain number.
TEST(TradeRecords, ReferenceSetsSortAsAStableSortWithTheComparator)
{
    constexpr int n = 3000; // past the size at which an answer grows in huge pages
    const auto text = [](const char* format, long long value) {
        char ref[32];
        std::snprintf(ref, sizeof ref, format, value);
        return std::string(ref).substr(0, 12);
    };
    const std::vector<const char*> odd = {"", "   ", "Ab", "aB", "ab", "AB", "12ab", "12AB", " 12", "12 ", "0", "000",
                                          "  0007", "7", "x7", "-3", "+3", "9 9"};
    struct Set {
        const char* name;
        std::string (*ref)(int i, const std::vector<const char*>& odd, decltype(text)& text);
    } sets[] = {
        {"the library's, shuffled", [](int i, auto&, auto& t) { return t("%12lld", (i * 7919LL) % n + 1); }},
        {"near a large number, across a byte of its value", [](int i, auto&, auto& t) { return t("%12lld", 900000055040LL + (i * 7919LL) % n); }},
        {"already sorted", [](int i, auto&, auto& t) { return t("%12lld", i + 1LL); }},
        {"reversed", [](int i, auto&, auto& t) { return t("%12lld", n - i + 0LL); }},
        {"duplicates", [](int i, auto&, auto& t) { return t("%12lld", (i * 7919LL) % 17); }},
        {"mixed widths", [](int i, auto&, auto& t) {
             const long long v = (i * 7919LL) % 5000;
             return i % 3 == 0 ? t("%lld", v) : i % 3 == 1 ? t("%08lld", v) : t("%12lld", v);
         }},
        {"far apart", [](int i, auto&, auto& t) {
             return t("%lld", i % 2 ? (i * 7919LL) % n : 999999999999LL - (i * 7919LL) % n);
         }},
        {"letters, case and blanks among numbers", [](int i, auto& o, auto& t) {
             return i % 4 ? std::string(o[size_t(i) % o.size()]) : t("%12lld", (i * 7919LL) % 300);
         }},
        {"letters, case and blanks only", [](int i, auto& o, auto&) { return std::string(o[size_t(i * 7) % o.size()]); }},
    };
    const auto refLess = [](const CKestOrderField& a, const CKestOrderField& b) { return CompareOrderByRef(&a, &b) < 0; };
    for (const Set& set : sets) {
        for (const int size : {2, 40, n}) {
            std::vector<CKestOrderField> expected;
            OrderList orders;
            OrderAnswer answer;
            for (int i = 0; i < size; ++i) {
                CKestOrderField o = Order(set.ref(i, odd, text).c_str());
                o.Volume = i; // tells equal references apart
                expected.push_back(o);
                orders.AddOrder(o);
                answer.AddOrder(o);
            }
            OrderList answered;
            answered.TakeSorted(answer);
            orders.SortByRef();
            std::stable_sort(expected.begin(), expected.end(), refLess);
            ASSERT_EQ(orders.GetSize(), size);
            ASSERT_EQ(answered.GetSize(), size);
            for (size_t i = 0; i < size_t(size); ++i) {
                ASSERT_EQ(orders.GetData()[i].Volume, expected[i].Volume) << set.name << ", " << size << " orders, at " << i;
                ASSERT_EQ(std::memcmp(&answered.GetData()[i], &expected[i], sizeof expected[i]), 0)
                    << set.name << ", " << size << " answered orders, at " << i;
            }
        }
    }
}

// When memory runs out, an answer keeps the orders it holds and the list
// keeps its own until it takes them.
TEST(TradeRecords, AnAnswerTheHeapRefusesKeepsWhatItHolds)
{
    OrderList orders;
    orders.AddOrder(Order("1"));
    OrderAnswer answer;
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(answer.AddOrder(Order(std::to_string(600 - i).c_str())), i);
    EMemRefuseFrom(100 * 1024); // room for 512 orders: the answer's growth
    EXPECT_EQ(answer.AddOrder(Order("4")), -1);
    EXPECT_EQ(answer.GetSize(), 256);
    EMemRefuseFrom(0);
    ASSERT_EQ(orders.GetSize(), 1);
    EXPECT_STREQ(orders.GetData()[0].OrderRef, "1");
    EXPECT_EQ(orders.FindByRef("1"), 0);
    ASSERT_EQ(answer.AddOrder(Order("2")), 256);
    orders.TakeSorted(answer);
    EXPECT_EQ(answer.GetSize(), 0);
    ASSERT_EQ(orders.GetSize(), 257);
    EXPECT_STREQ(orders.GetData()[0].OrderRef, "2");
    EXPECT_STREQ(orders.GetData()[1].OrderRef, "345");
    EXPECT_STREQ(orders.GetData()[256].OrderRef, "600");
    EXPECT_EQ(orders.FindByRef("1"), -1);
    EXPECT_EQ(orders.FindByRef("4"), -1);
}

TEST(TradeRecords, PriceTextsLoseTheirTrailingZeros)
{
    const std::pair<const char*, const char*> cases[] = {
        {"1.000", "1"}, {"-0.00", "0"}, {"-0.000", "0"}, {"1.500", "1.5"}, {"12.30", "12.3"},
        {"7", "7"},     {"1.0", "1."},  {"100", "100"},
    };
    for (const auto& [in, out] : cases) {
        char text[32];
        std::strcpy(text, in);
        TrimPriceText(text);
        EXPECT_STREQ(text, out) << in;
    }
}

TEST(TradeRecords, ProductKeyIsTheLeadingLettersOfShortCodes)
{
    const std::pair<const char*, const char*> cases[] = {
        {"IF1105", "IF"}, {"m1109", "m"}, {"SR109", "SR"}, {"IO2612C", "IO2612C"}, {"600000", ""},
    };
    for (const auto& [code, key] : cases)
        EXPECT_STREQ(GetProductKey(code), key) << code;
}

TEST(TradeRecords, FlagNamesAndPickerTexts)
{
    EXPECT_EQ(std::string(HedgeFlagName('2')), u8"套利"_gbk);
    EXPECT_EQ(std::string(HedgeFlagName('x')), u8"投机"_gbk);
    EXPECT_EQ(std::string(HedgeFlagMark('3')), u8"  保"_gbk);
    EXPECT_EQ(std::string(OffsetFlagName('6')), u8"转今优先"_gbk);
    EXPECT_EQ(std::string(OffsetFlagName('1')), u8"转让"_gbk);

    CContractInfo c{};
    std::strcpy(c.Code, "ABCDEFGHIJKLM");
    char text[32];
    FormatContractDisplayName(c, text);
    EXPECT_EQ(std::string(text), u8"其它"_gbk);
    std::strcpy(c.Code, "IF2612");
    FormatContractDisplayName(c, text);
    EXPECT_STREQ(text, "IF2612"); // no instrument: the code alone
}

using OffsetNames = ProgramFolderTest;

TEST_F(OffsetNames, AListRefillReadsTheUsersNamesOnceAndLaterCallsSeeAChange)
{
    dir.Write("cfg/consign.ini", "[UI]\r\nOffsetFlagList=" + u8"订立,转昨"_gbk + "\r\n");
    {
        const OffsetNamesHeld held;
        EXPECT_EQ(std::string(OffsetFlagName('1')), u8"转昨"_gbk);
        dir.Write("cfg/consign.ini", "[UI]\r\nOffsetFlagList=" + u8"订立,转让,平仓"_gbk + "\r\n");
        EXPECT_EQ(std::string(OffsetFlagName('1')), u8"转昨"_gbk);
    }
    EXPECT_EQ(std::string(OffsetFlagName('1')), u8"转让"_gbk);
}

// Case ignored, the first of a code found, and nothing of a replaced table.
TEST(TradeRecords, FindContractIgnoresLetterCase)
{
    auto* table = new CContractInfo[3]{};
    std::strcpy(table[0].Code, "cu2602");
    std::strcpy(table[1].Code, "IF1105");
    std::strcpy(table[2].Code, "if1105");
    ReplaceContractTable(table, 3);
    EXPECT_EQ(FindContract("if1105"), &ContractTable[1]);
    EXPECT_EQ(FindContract("IF1105"), &ContractTable[1]);
    EXPECT_EQ(FindContract("IF1106"), nullptr);
    auto* next = new CContractInfo[1]{};
    std::strcpy(next[0].Code, "al2601");
    ReplaceContractTable(next, 1);
    EXPECT_EQ(FindContract("AL2601"), &ContractTable[0]);
    EXPECT_EQ(FindContract("cu2602"), nullptr);
    EXPECT_EQ(FindContract("if1105"), nullptr);
    ReplaceContractTable(nullptr, 0);
}

TEST(TradeRecords, RecordsWithCodesOutsideTheirSetsOrBadNumbersAreRefused)
{
    CKestOrderField o = Order("1");
    EXPECT_TRUE(IsSaneOrder(o));
    std::memset(o.Code, 'x', sizeof o.Code);
    EXPECT_TRUE(IsSaneOrder(o));
    EXPECT_EQ(std::strlen(o.Code), sizeof o.Code - 1); // cut to its width

    const auto nan = std::numeric_limits<double>::quiet_NaN();
    CKestOrderField bad[4] = {Order("1"), Order("1"), Order("1"), Order("1")};
    bad[0].Direction = '7';
    bad[1].OffsetFlag = 'x';
    bad[2].HedgeFlag = '0';
    bad[3].Price = nan;
    for (CKestOrderField& b : bad)
        EXPECT_FALSE(IsSaneOrder(b));

    CKestTradeField t{};
    t.Direction = '1';
    t.OffsetFlag = '0';
    t.HedgeFlag = '1';
    t.Price = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(IsSaneTrade(t));
    CKestPositionField p{};
    p.Direction = '0'; // an order direction, not a position's
    p.HedgeFlag = '1';
    EXPECT_FALSE(IsSanePosition(p));
}

TEST(TradeRecords, TradeLiteTakesTheLibraryFieldsCutToTheirWidths)
{
    CKestTradeField t;
    std::memset(&t, 'z', sizeof t);
    std::strcpy(t.Code, "cu2602");
    std::strcpy(t.TradeId, "12");
    t.Direction = '1';
    t.Price = 72010;
    t.Volume = 2;
    Trade_Lite lite;
    MakeTradeLite(lite, t);
    EXPECT_STREQ(lite.Code, "cu2602");
    EXPECT_STREQ(lite.TradeId, "12");
    EXPECT_EQ(std::strlen(lite.OrderRef), sizeof lite.OrderRef - 1);
    EXPECT_EQ(double(lite.Price), 72010);
    EXPECT_EQ(int(lite.Volume), 2);
}

Trade_Lite ListedTrade(const char* id, const char* ref, int time = 0)
{
    Trade_Lite t{};
    std::strcpy(t.TradeId, id);
    std::strcpy(t.OrderRef, ref);
    std::snprintf(t.TradeTime, sizeof t.TradeTime, "09:%02d:00", time);
    return t;
}

// A repeat is the same trade number (exactly) and the same order reference
// (case ignored), through every change the list takes.
TEST(TradeRecords, ATradeIsKnownAgainThroughEveryChangeOfTheList)
{
    TradeList trades;
    trades.Add(ListedTrade("7", "ab1", 2));
    trades.Add(ListedTrade("8", "12", 1));
    trades.Add(ListedTrade("", "12"));
    struct Case {
        const char* id;
        const char* ref;
        bool listed;
    } const cases[] = {
        {"7", "ab1", true}, {"7", "AB1", true}, {"7", "ab2", false}, {"07", "ab1", false},
        {"8", "12", true},  {"9", "12", false}, {"", "12", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(trades.Contains(ListedTrade(c.id, c.ref)), c.listed) << c.id << "/" << c.ref;

    auto byTime = [](const void* a, const void* b) {
        return std::strcmp(static_cast<const Trade_Lite*>(a)->TradeTime, static_cast<const Trade_Lite*>(b)->TradeTime);
    };
    trades.Sort(byTime);
    EXPECT_STREQ(trades.GetData()[2].TradeId, "7");
    EXPECT_TRUE(trades.Contains(ListedTrade("7", "ab1")));

    // A repeat appended and taken off again leaves the first one known.
    trades.Add(ListedTrade("7", "AB1"));
    trades.RemoveLast();
    trades.RemoveLast();
    EXPECT_TRUE(trades.Contains(ListedTrade("8", "12")));
    EXPECT_FALSE(trades.Contains(ListedTrade("7", "ab1")));

    EArray<Trade_Lite> answer(4);
    answer.Add(ListedTrade("30", "5"));
    ASSERT_TRUE(trades.Replace(answer));
    EXPECT_EQ(trades.GetSize(), 1);
    EXPECT_TRUE(trades.Contains(ListedTrade("30", "5")));
    EXPECT_FALSE(trades.Contains(ListedTrade("8", "12")));

    trades.RemoveAll();
    EXPECT_FALSE(trades.Contains(ListedTrade("30", "5")));

    // Appending a listed trade to its own list survives the growth that moves it.
    for (int i = 0; i < 512; ++i) // the storage is full at 512
        trades.Add(ListedTrade("1", "1"));
    ASSERT_EQ(trades.Add(trades.GetData()[0]), 512);
    EXPECT_STREQ(trades.GetData()[512].TradeId, "1");
}

// The first library order with the reference, found the plain way.
int ScannedRef(const OrderList& orders, const char* ref)
{
    for (int i = 0; i < orders.GetSize(); ++i)
        if (orders.GetData()[i].Status != 'p' && EqualsNoCase(orders.GetData()[i].OrderRef, ref))
            return i;
    return -1;
}

// Every change of the list, and the in-place changes returns make, leave
// the look-up by reference finding what a scan finds.
TEST(TradeRecords, OrderLookupByReferenceFollowsEveryChangeOfTheList)
{
    const char* const refs[] = {"1", "2", "3", "4", "5", "6", "Ab", "aB", "9", "", "  1"};
    auto expectAsScan = [&](const OrderList& orders, const char* step) {
        for (const char* ref : refs)
            EXPECT_EQ(orders.FindByRef(ref), ScannedRef(orders, ref)) << step << ": " << ref;
    };
    OrderList orders;
    expectAsScan(orders, "empty");
    for (const char* ref : {"5", "3", "Ab", "1", "3", "4"})
        orders.AddOrder(Order(ref));
    orders.AddOrder(Order("2", 'p')); // a kept order's local reference
    orders.AddOrder(Order("2"));
    expectAsScan(orders, "appended");
    EXPECT_EQ(orders.FindByRef("3"), 1); // the first of two
    EXPECT_EQ(orders.FindByRef("2"), 7);
    EXPECT_EQ(orders.FindByRef("aB"), 2);

    orders.AddOrder(Order("6"));
    expectAsScan(orders, "appended after a look-up");
    orders.RemoveAt(1);
    expectAsScan(orders, "removed");
    orders.RemoveAt(0, 2);
    expectAsScan(orders, "two removed");
    orders.RemoveLast();
    expectAsScan(orders, "last removed");
    orders.SortByRef();
    expectAsScan(orders, "sorted");

    // Changed in place as returns do: a status, a whole record of the same reference.
    const int four = orders.FindByRef("4");
    ASSERT_GE(four, 0);
    orders.Change(four, [](CKestOrderField& o) { o.Status = 'p'; });
    expectAsScan(orders, "became a kept order");
    orders.Change(orders.FindByRef("2"), [](CKestOrderField& o) { o = Order("2", '0'); });
    expectAsScan(orders, "replaced in place");

    OrderList answer;
    for (const char* ref : {"9", "aB", "9"})
        answer.AddOrder(Order(ref));
    ASSERT_TRUE(orders.Replace(answer));
    expectAsScan(orders, "replaced by an answer");
    EXPECT_EQ(orders.FindByRef("9"), 0);
    orders.RemoveAll();
    expectAsScan(orders, "emptied");
    orders.AddOrder(Order("1"));
    expectAsScan(orders, "refilled");

    // An answer taken in reference order: the list has its orders, the
    // answer is left empty and takes the next answer.
    OrderAnswer collected;
    for (const char* ref : {"6", "4"})
        collected.AddOrder(Order(ref));
    collected.AddOrder(Order("5", 'p'));
    orders.FindByRef("1");
    orders.TakeSorted(collected);
    expectAsScan(orders, "taken from an answer");
    EXPECT_EQ(orders.FindByRef("4"), 0);
    EXPECT_EQ(orders.FindByRef("6"), 2);
    EXPECT_EQ(orders.GetSize(), 3);
    EXPECT_EQ(orders.PendingCount(), 1);
    EXPECT_EQ(collected.GetSize(), 0);
    collected.AddOrder(Order("7"));
    orders.TakeSorted(collected);
    expectAsScan(orders, "taken from the next answer");
    EXPECT_EQ(orders.GetSize(), 1);
    EXPECT_EQ(orders.PendingCount(), 0);
}

} // namespace

namespace {

TEST(TradeRecords, ARemovalOutsideTheListLeavesTheKeptOrdersCounted)
{
    OrderList orders;
    orders.AddOrder(Order("1", 'p'));
    orders.AddOrder(Order("2"));
    for (const auto& [at, n] : {std::pair{-1, 2}, {2, 1}, {0, 0}})
        orders.RemoveAt(at, n);
    EXPECT_EQ(orders.GetSize(), 2);
    EXPECT_EQ(orders.PendingCount(), 1);
    orders.RemoveAt(0, 5);
    EXPECT_EQ(orders.GetSize(), 0);
    EXPECT_EQ(orders.PendingCount(), 0);
}

} // namespace

/*
 * Builds the option data centre from small exchange files and checks what it derives: which
 * instruments are options, their underlyings, products and series, and the terms in each record.
 * The centre rests on the loaded market tables, so tables are loaded first, records are built
 * next, and only then are values read or pushed. Option files and pushed figures change the
 * derived terms; a rebuild discards what was pushed and derives the terms anew. Handles name a
 * market and an index, so after a reload the same handle may mean another instrument.
 */
#include "client/PushDispatch.h"
#include "marketdata/MarketLookup.h"
#include "options/OptionFigures.h"
#include "options/OptionMarkets.h"
#include "options/OptionsXMLParser.h"

#include <cstring>

using namespace options_fixture;

namespace {

using Keys = std::vector<std::string>;
using Options = std::vector<STKPTR>;

// The contracts these dates belong to fall in September 2014, written 1409 or, at kCzce, 409 with
// one digit for the year. Counting weekdays, 1 August is the first and 21 August the fifteenth; 25
// August is the fifth from the end, followed by 26, 27, 28 and 29.
const BarTime kDceExpiry = MakeBarTime(2014, 8, 21);   // 15th trading day of the month before
const BarTime kCzceExpiry = MakeBarTime(2014, 7, 31);  // last trading day two months before
const BarTime kShfeExpiry = MakeBarTime(2014, 8, 25);  // 5th last trading day of the month before
const BarTime kIndexExpiry = MakeBarTime(2014, 9, 19); // third Friday

TEST_F(OptionMarketTest, FindsTheOptionsOfEveryExchangeForm)
{
    OptionsDataCenter& c = Built();
    // Each row names an option, its expected underlying, and the market id and group kind stored
    // in its record. The kind is 110 for the commodity options and 112 for the index options,
    // whose underlyings sit in kSh instead of the option's own market.
    const struct {
        STKPTR option;
        STKPTR underlying;
        int16_t marketId;
        int32_t kind;
    } found[] = {
        {At(kDce, 4), At(kDce, 0), 2100, 110},   {At(kDce, 5), At(kDce, 0), 2100, 110},
        {At(kDce, 6), At(kDce, 1), 2100, 110},   {At(kDce, 7), At(kDce, 1), 2100, 110},
        {At(kDce, 8), At(kDce, 2), 2100, 110},   {At(kDce, 9), At(kDce, 0), 2100, 110},
        {At(kDce, 11), At(kDce, 3), 2100, 110},  {At(kCzce, 1), At(kCzce, 0), 2200, 110},
        {At(kCzce, 2), At(kCzce, 0), 2200, 110}, {At(kShfe, 1), At(kShfe, 0), 2000, 110},
        {At(kShfe, 2), At(kShfe, 0), 2000, 110}, {At(kCffex, 1), At(kSh, 1), 2300, 112},
        {At(kCffex, 2), At(kSh, 1), 2300, 112},  {At(kCffex, 3), At(kSh, 2), 2300, 112},
        {At(kCffex, 5), At(kSh, 1), 2300, 112},
    };
    for (const auto& f : found) {
        SCOPED_TRACE(GetCodeRecord(f.option)->code);
        // Stops the test at a missing record, because the lines below read it.
        ASSERT_TRUE(c.IsOption(f.option));
        EXPECT_EQ(c.GetUnderlying(f.option), GetCodeRecord(f.underlying));
        EXPECT_TRUE(c.HasOptions(f.underlying));
        EXPECT_EQ(Record(f.option).marketId, f.marketId);
        EXPECT_EQ(Record(f.option).groupKind, f.kind);
    }
    // The loop shows that all 15 rows have a record; the size shows that there is no sixteenth.
    EXPECT_EQ(c.optionData.size(), std::size(found));
    // Two parts, an underlying nobody lists, no type letter, index options of
    // another index, stock options and the underlyings themselves are no options.
    for (STKPTR p : {At(kDce, 12), At(kDce, 10), At(kShfe, 3), At(kShfe, 4), At(kCzce, 3), At(kCzce, 4),
                     At(kCffex, 4), At(kStockOptions, 0), At(kDce, 0), At(kSh, 1)})
        EXPECT_FALSE(c.IsOption(p)) << GetCodeRecord(p)->code;

    // Option 9 is in the list although its type letter is neither C nor P: belonging to an
    // underlying does not depend on a usable type.
    EXPECT_EQ(c.GetOptionsOfUnderlying(At(kDce, 0)), (Options{At(kDce, 4), At(kDce, 5), At(kDce, 9)}));
    EXPECT_EQ(c.GetOptionsOfUnderlying(At(kSz, 0)), Options{});
    // Ordered by the handle's value: instrument index above market index.
    EXPECT_EQ(c.GetAllUnderlyings(), (Options{At(kDce, 0), At(kCzce, 0), At(kShfe, 0), At(kSh, 1), At(kDce, 1),
                                              At(kSh, 2), At(kDce, 2), At(kDce, 3)}));
}

TEST_F(OptionMarketTest, ProductsAndSeriesComeFromUnderlyingNamesAndIndexContracts)
{
    OptionsDataCenter& c = Built();
    // "9zz" begins with a digit: an empty product and no series; the spread
    // is no future: neither.
    EXPECT_EQ(c.GetProductsOfKind(110), (Keys{"", "SR", "ab", "cu", "m"}));
    // Names sort by character code, which puts upper case before lower. Case is kept, so IO and io
    // are separate products.
    EXPECT_EQ(c.GetProductsOfKind(112), (Keys{"HO", "IO", "io"}));
    EXPECT_EQ(c.GetProductsOfKind(111), Keys{});
    // The overall list joins the kinds but leaves out the empty product that kind 110 reports.
    EXPECT_EQ(c.GetOptionProducts(), (Keys{"HO", "IO", "SR", "ab", "cu", "io", "m"}));
    EXPECT_EQ(c.GetProductUnderlyings("ab"), Keys{"ab1409"});
    EXPECT_EQ(c.GetProductUnderlyings("IO"), Keys{"IO1409"});
    EXPECT_EQ(c.GetProductUnderlyings("zz"), Keys{});

    EXPECT_EQ(c.GetSeriesOptions("ab", "ab1409"), (Options{At(kDce, 6), At(kDce, 7)}));
    // The io1409 option has the same kSh underlying but is not in this series, since series go by
    // the contract text with its case.
    EXPECT_EQ(c.GetSeriesOptions("IO", "IO1409"), (Options{At(kCffex, 1), At(kCffex, 2)}));
    EXPECT_EQ(c.GetSeriesUnderlying("IO", "IO1409"), GetCodeRecord(At(kSh, 1)));
    EXPECT_EQ(c.GetSeriesUnderlying("cu", "cu1409"), GetCodeRecord(At(kShfe, 0)));
    // The contract has to belong to the product asked for: ab1409 exists, but under ab.
    EXPECT_EQ(c.GetSeriesUnderlying("m", "ab1409"), nullptr);
    EXPECT_EQ(c.GetSeriesKey(At(kDce, 9)), "m|m1409");
    EXPECT_EQ(c.GetSeriesKey(At(kCffex, 3)), "HO|HO1409");
    // Options 8 and 11 have records, as the first test shows, yet belong to no series. IsOption()
    // therefore does not promise a series key.
    EXPECT_EQ(c.GetSeriesKey(At(kDce, 8)), "");
    EXPECT_EQ(c.GetSeriesKey(At(kDce, 11)), "");

    OptionsCalculator& calc = Calc();
    EXPECT_EQ(calc.GetSeriesOptions("SR", "SR409"), (Options{At(kCzce, 1), At(kCzce, 2)}));
    // The kind is a character code: 'p' is 112, so this asks the same as GetProductsOfKind(112)
    // above.
    EXPECT_EQ(calc.GetProductsOfKind('p'), (Keys{"HO", "IO", "io"}));
    EXPECT_TRUE(calc.HasOptions(At(kShfe, 0)));
    EXPECT_TRUE(calc.IsOption(At(kShfe, 1)));
}

TEST_F(OptionMarketTest, RecordsHoldTheTermsOfEachCode)
{
    Built();
    // callPut is -1 for a call, 1 for a put and 0 when the letter is neither. Strikes are held
    // scaled: 2800 for cu1409 becomes 28000, and the c at the end of its parsed strike text does
    // not enter the number. Style 0 allows exercise only at expiry, so its start equals the
    // expiry, while style 1 has a start of 0. The side key joins contract and letter with a dash
    // whatever the code's own form, and keeps the letter's case.
    const struct {
        STKPTR option;
        const char* contract;
        const char* product;
        const char* side;
        int32_t callPut;
        int32_t strike;
        int32_t style;
        BarTime expiry;
        BarTime start;
    } cases[] = {
        {At(kDce, 4), "m1409", "m", "m1409-C", -1, 2800, 1, kDceExpiry, 0},
        {At(kDce, 5), "m1409", "m", "m1409-P", 1, 2800, 1, kDceExpiry, 0},
        {At(kDce, 9), "m1409", "m", "m1409-x", 0, 2800, 1, kDceExpiry, 0},
        {At(kDce, 8), "zz1409", "zz", "zz1409-C", -1, 5, 1, kDceExpiry, 0},
        {At(kCzce, 2), "SR409", "SR", "SR409-p", 1, 5100, 1, kCzceExpiry, 0},
        {At(kShfe, 1), "cu1409", "cu", "cu1409-C", -1, 28000, 1, kShfeExpiry, 0},
        {At(kShfe, 2), "cu1409", "cu", "cu1409-P", 1, 29000, 1, kShfeExpiry, 0},
        {At(kCffex, 2), "IO1409", "IO", "IO1409-P", 1, 22000, 0, kIndexExpiry, kIndexExpiry},
        {At(kCffex, 5), "io1409", "io", "io1409-c", -1, 23000, 0, kIndexExpiry, kIndexExpiry},
    };
    for (const auto& k : cases) {
        const OptionsData& r = Record(k.option);
        SCOPED_TRACE(GetCodeRecord(k.option)->code);
        EXPECT_EQ(r.contractCode, k.contract);
        EXPECT_EQ(r.productName, k.product);
        EXPECT_EQ(r.sideKey, k.side);
        EXPECT_EQ(r.callPut, k.callPut);
        EXPECT_EQ(r.strike, k.strike);
        EXPECT_EQ(r.exerciseStyle, k.style);
        // No option file is written in this test, so the ratio falls back to 1.
        EXPECT_EQ(r.exerciseRatio, 1);
        EXPECT_EQ(r.expiryDate, k.expiry);
        EXPECT_EQ(r.exerciseEnd, k.expiry);
        EXPECT_EQ(r.exerciseStart, k.start);
        // Zero marks the expiry as computed rather than supplied by the feed.
        EXPECT_EQ(r.expiryKnown, 0);
        EXPECT_EQ(r.delta, 0.0);
    }
}

TEST_F(OptionMarketTest, OptionFilesGiveStyleAndRatioPerUnderlying)
{
    // T3003 carries the exercise style and T3006 the ratio. ab1409 has no T3006, so its ratio
    // stays at 1. The files have to be in place before Built(), which is where they take effect.
    WriteOptionXml(dir, "dce", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Root>\n"
                               "<Class Market=\"dce\" DateTime=\"2014-08-01 08:00:00\"/>\n<List>\n"
                               "<Item Code=\"m1409\" T3003=\"0\" T3006=\"10\"/>\n"
                               "<Item Code=\"ab1409\" T3003=\"2\"/>\n</List>\n</Root>\n");
    // A hostile file of another market costs that market its attributes only.
    WriteOptionXml(dir, "czce", "<Root>\n<List>\n<Item Code=\"SR409\" T3003=\"" + std::string(10000, '0') + "\"/>");
    OptionsDataCenter& c = Built();

    ASSERT_NE(c.GetXmlParser(At(kDce, 0)), nullptr);
    EXPECT_EQ(c.GetXmlParser(At(kDce, 0))->dateTime, CTimeFields(2014, 8, 1, 8, 0, 0));
    // A refused file and an absent one both leave the market without a parser; the error text
    // below tells them apart.
    EXPECT_EQ(c.GetXmlParser(At(kCzce, 0)), nullptr);
    EXPECT_EQ(c.GetXmlParser(At(kShfe, 0)), nullptr);
    // rfind with position 0 tests for a prefix. The overlong attribute stands on the file's third
    // line; the column is left open.
    EXPECT_EQ(c.GetXmlError("czce").rfind("line 3, column ", 0), 0u) << c.GetXmlError("czce");
    EXPECT_EQ(c.GetXmlError("dce"), "");
    EXPECT_EQ(c.GetXmlError("shfe"), ""); // no file: nothing to refuse

    // The file's style 0 replaces the American default, so the start moves from 0 to the computed
    // expiry and the exercise window is a single day.
    const OptionsData& european = Record(At(kDce, 4));
    EXPECT_EQ(european.exerciseStyle, 0);
    EXPECT_EQ(european.exerciseRatio, 10);
    EXPECT_EQ(european.exerciseStart, kDceExpiry);
    EXPECT_EQ(european.exerciseEnd, kDceExpiry);

    // Bermudan: no dates until the feed's expiry, which leaves the start alone.
    const OptionsData& bermudan = Record(At(kDce, 6));
    EXPECT_EQ(bermudan.exerciseStyle, 2);
    EXPECT_EQ(bermudan.exerciseRatio, 1);
    EXPECT_EQ(bermudan.expiryDate, 0u);
    EXPECT_EQ(bermudan.exerciseStart, 0u);
    // Setting the date this way fills expiry and end but does not mark the expiry as known. That
    // mark appears when the feed's item 3005 is applied, as in the next test.
    c.SetExpiry(At(kDce, 6), MakeBarTime(2014, 9, 10));
    EXPECT_EQ(bermudan.expiryDate, MakeBarTime(2014, 9, 10));
    EXPECT_EQ(bermudan.exerciseEnd, MakeBarTime(2014, 9, 10));
    EXPECT_EQ(bermudan.exerciseStart, 0u);
    EXPECT_EQ(bermudan.expiryKnown, 0);

    // No item for the underlying: American, ratio 1.
    EXPECT_EQ(Record(At(kDce, 8)).exerciseStyle, 1);
    // The refused file leaves SR409 with the same defaults as a contract that has no item.
    EXPECT_EQ(Record(At(kCzce, 1)).exerciseStyle, 1);
    EXPECT_EQ(Record(At(kCzce, 1)).exerciseRatio, 1);
}

TEST_F(OptionMarketTest, PushedFiguresReachTheRecordUntilTheNextRebuild)
{
    OptionsDataCenter& c = Built();
    const STKPTR io = At(kCffex, 1);
    std::string items;
    // An item is a 2-byte id followed by an 8-byte double, copied without padding, so a whole one
    // takes 10 bytes.
    auto add = [&](uint16_t id, double value) {
        items.append(reinterpret_cast<const char*>(&id), sizeof id);
        items.append(reinterpret_cast<const char*>(&value), sizeof value);
    };
    add(6, 0.25);
    add(3008, 0.31);
    add(3009, 0.55);
    add(3010, 0.002);
    add(3011, 0.12);
    add(3012, -0.8);
    add(3013, 1.7);
    add(3003, 1.9); // American, from a double
    // Placed after the style item, so that the date meets a record that is already American. An
    // expiry set on a style 1 record clears the start; with the original style 0 the start would
    // follow the date.
    add(3005, 20140918.0);
    add(4000, 99.0);
    items += "\x09\x00\x01"; // a partial item is no item
    ApplyOptionValues(io, reinterpret_cast<const uint8_t*>(items.data()), items.size());

    // r refers to the live record, so the writes further down show through it as well.
    const OptionsData& r = Record(io);
    EXPECT_EQ(r.historicalVolatility, 0.25);
    EXPECT_EQ(r.impliedVolatility, 0.31);
    EXPECT_EQ(r.delta, 0.55);
    EXPECT_EQ(r.gamma, 0.002);
    EXPECT_EQ(r.rho, 0.12);
    EXPECT_EQ(r.theta, -0.8);
    EXPECT_EQ(r.vega, 1.7);
    EXPECT_EQ(r.exerciseStyle, 1);
    EXPECT_EQ(r.expiryKnown, 1);
    EXPECT_EQ(r.expiryDate, MakeBarTime(2014, 9, 18));
    EXPECT_EQ(r.exerciseEnd, MakeBarTime(2014, 9, 18));
    EXPECT_EQ(r.exerciseStart, 0u); // American now

    double value = 0;
    EXPECT_TRUE(Calc().GetVega(io, value));
    EXPECT_EQ(value, 1.7);
    EXPECT_EQ(Calc().IsExpiryKnown(io), 1);

    // Writes for instruments without a record change nothing and make none.
    ApplyOptionValue(At(kSh, 3), 3009, 0.5);
    ApplyOptionValue(At(kSh, 3), 3005, 20140918.0);
    SetOptionExpiry(At(kSh, 3), MakeBarTime(2014, 9, 18));
    SetOptionExerciseStyle(At(kSh, 3), 0);
    const double delta = 0.9;
    // This instrument is the underlying of the IO options but no option itself. A write that
    // inserted missing entries would turn it into one.
    c.SetField(At(kSh, 1), OptionsField::Delta, &delta, sizeof delta);
    c.SetExpiry(At(kSh, 1), MakeBarTime(2014, 9, 1));
    EXPECT_FALSE(c.IsOption(At(kSh, 3)));
    EXPECT_FALSE(c.IsOption(At(kSh, 1)));
    EXPECT_FALSE(Calc().GetDelta(At(kSh, 3), value));
    // A source longer than the field fills the field only.
    const double wide[2] = {0.7, 123.0};
    c.SetField(io, OptionsField::Delta, wide, sizeof wide);
    // The source is 16 bytes long for an 8-byte field. Gamma still being 0.002 shows that the
    // excess did not spill into it.
    EXPECT_EQ(r.delta, 0.7);
    EXPECT_EQ(r.gamma, 0.002);

    // The rebuild makes the records afresh, so r is not read any more and a new reference is
    // taken. Delta is back at 0, and the expiry is again the computed 19 September instead of the
    // pushed 18th.
    Built();
    const OptionsData& fresh = Record(io);
    EXPECT_EQ(fresh.delta, 0.0);
    EXPECT_EQ(fresh.expiryKnown, 0);
    EXPECT_EQ(fresh.expiryDate, kIndexExpiry);
}

TEST_F(OptionMarketTest, ExpiryFromTheFeedFollowsTheRecordsStyle)
{
    OptionsDataCenter& c = Built();
    const STKPTR p = At(kDce, 4);
    OptionsData& r = *c.GetOptionsData(p);
    const BarTime d = MakeBarTime(2014, 8, 20);
    // For styles 0 to 2 the feed's expiry also becomes the exercise end. The start follows it for
    // style 0, is cleared for style 1 and is left alone for style 2. A style outside these, here
    // 3, changes nothing, not even the expiry.
    const struct {
        int32_t style;
        BarTime expiry, start, end;
    } cases[] = {
        {0, d, d, d},
        {1, d, 0, d},
        {2, d, 777, d},
        {3, 1, 777, 2},
    };
    for (const auto& k : cases) {
        // The rows share one record, so it is seeded again each time. 1, 777 and 2 differ from
        // each other and from d, which makes an untouched field recognisable.
        r.exerciseStyle = k.style;
        r.expiryDate = 1;
        r.exerciseStart = 777;
        r.exerciseEnd = 2;
        c.SetExpiry(p, d);
        EXPECT_EQ(r.expiryDate, k.expiry) << k.style;
        EXPECT_EQ(r.exerciseStart, k.start) << k.style;
        EXPECT_EQ(r.exerciseEnd, k.end) << k.style;
    }
}

TEST_F(OptionMarketTest, RebuildAfterAMarketReloadFindsTheNewTable)
{
    OptionsDataCenter& c = Built();
    const double delta = 0.4;
    c.SetField(At(kDce, 4), OptionsField::Delta, &delta, sizeof delta);
    // The argument is a market id as the records store it, 2100 for kDce, not the market's index
    // in a handle.
    EXPECT_TRUE(Calc().MarketHasOptions(2100));
    EXPECT_TRUE(Calc().MarketHasOptions(2300));
    EXPECT_FALSE(Calc().MarketHasOptions(2600)); // stock options only
    EXPECT_FALSE(Calc().MarketHasOptions(1000));
    EXPECT_FALSE(Calc().MarketHasOptions(9999));

    // The exchange lists one more option; the market is reloaded and the
    // centre rebuilt as after a reload announced by the server.
    WriteMarket(dir, "dce", {{0, "m1409", "m1409", 1}, {1, "m1409-C-3000", "mC3000", 1}, {1, "m1409-C-2800", "mC", 1}});
    // The tables have to be reloaded before the update, because the centre derives its records
    // from them.
    Load();
    c.Update(nullptr);
    // Of the 15 records, the 7 of the old dce table go and the 2 options of the new one come in.
    EXPECT_EQ(c.optionData.size(), 15u - 7u + 2u);
    // The call with strike 2800 has moved from index 4 to index 2, so handles taken before the
    // reload no longer fit and are taken again with At().
    EXPECT_EQ(c.GetSeriesOptions("m", "m1409"), (Options{At(kDce, 1), At(kDce, 2)}));
    EXPECT_EQ(Record(At(kDce, 1)).strike, 3000);
    // Delta was set on this same option at its old index; the value is not carried over to the new
    // record.
    EXPECT_EQ(Record(At(kDce, 2)).delta, 0.0);
    EXPECT_EQ(c.GetProductUnderlyings("ab"), Keys{});
}

} // namespace

// The real-time link's option push reaches the records while the option data
// centre exists, and nothing is written once it is gone.
TEST_F(OptionMarketTest, PushedOptionBodiesReachTheDataCentre)
{
    Built();
    const STKPTR io = At(kCffex, 1);
    // The body starts with 23 bytes: the market id in bytes 0 and 1, the code from byte 2 in at
    // most 20 bytes, and a last byte left at zero. Items of id and double follow. The zero filling
    // pads a code shorter than 20.
    std::string body(23, '\0');
    const uint16_t marketId = GetMarketId(kCffex);
    std::memcpy(body.data(), &marketId, sizeof marketId);
    const char* code = GetCodeRecord(io)->code;
    std::memcpy(body.data() + 2, code, strnlen(code, 20));
    const uint16_t delta = 3009;
    const double value = 0.42;
    body.append(reinterpret_cast<const char*>(&delta), sizeof delta);
    body.append(reinterpret_cast<const char*>(&value), sizeof value);

    // The push carries no handle, so the record has to be found by market id and code.
    PushOptionValues(nullptr, reinterpret_cast<const uint8_t*>(body.data()), static_cast<int>(body.size()));
    EXPECT_EQ(Record(io).delta, 0.42);

    // A sink left in place would let a later push call into a centre that no longer exists, so the
    // hook has to go together with it.
    DataCenter::DestroyInstance();
    EXPECT_EQ(GetOptionFigureSink().apply, nullptr);
}

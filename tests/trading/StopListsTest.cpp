// The stop entries of a position: merging, order, fitting, the stop files
// of both versions, the legacy settings and files of positions gone.
#include "trading/TradeEngineFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tradefake;

namespace {

// The highest value in each field stands for "no instrument", so the holder can be tested without
// market data.
STKPTR NoInstrument()
{
    STKPTR p;
    p.market = 255;
    p.group = 255;
    p.index = 0xFFFF;
    return p;
}

// Lists the volumes in link order, so one comparison covers merging, cutting and sorting.
std::vector<int> Volumes(const StopOrderPointer& h)
{
    std::vector<int> out;
    for (const StopOrder* e = h.First; e; e = e->Next)
        out.push_back(e->Volume);
    return out;
}

TEST(StopHolder, MergesUpToAHundredLotsAtEqualKeysAndExpiry)
{
    // 60 + 50 would pass 100 lots and stays split, while 40 + 60 lands exactly on the limit and
    // merges. The first stop is 3500.0001: a second one 0.0003 away counts as equal, one 0.0009
    // away does not. A different expiry also keeps entries with equal prices apart.
    struct Case {
        int first, second;
        double secondStop;
        bool secondExpires;
        std::vector<int> volumes;
    } cases[] = {
        {60, 50, 3500, false, {60, 50}},
        {40, 60, 3500, false, {100}},
        {40, 60, 3500.0004, false, {100}},
        {40, 60, 3500.001, false, {40, 60}},
        {40, 60, 3500, true, {40, 60}},
    };
    for (const Case& c : cases) {
        StopOrderPointer h;
        ASSERT_TRUE(h.Add(NoInstrument(), c.first, 3500.0001, 0, 3600, 0, false, 20240306));
        ASSERT_TRUE(h.Add(NoInstrument(), c.second, c.secondStop, 0, 3600, 0, c.secondExpires, 20240306));
        EXPECT_EQ(Volumes(h), c.volumes) << c.first << "+" << c.second << " at " << c.secondStop;
    }
}

TEST(StopHolder, WithoutAnInstrumentNoQuoteIsReadAndTheTrailingGoes)
{
    StopOrderPointer h;
    // A trailing distance of 5 is asked for with no reference price, and no quote can supply one,
    // so the distance falls to 0. The expiry flag stores the given date in the entry.
    ASSERT_TRUE(h.Add(NoInstrument(), 1, 3500, 5, 0, 0, true, 20240306));
    EXPECT_EQ(h.First->FloatDistance, 0);
    EXPECT_EQ(h.First->ExpiryDate, 20240306);
    // Without a stop price there is no trailing either.
    ASSERT_TRUE(h.Add(NoInstrument(), 1, 0, 5, 3600, 3550, false, 0));
    EXPECT_EQ(h.First->Next->FloatDistance, 0);
}

TEST(StopHolder, SortsNearestFirstAndFitsStopsBeforeProfits)
{
    // The position list is global, so rows left by another test would change the volume the stops
    // are fitted to.
    Positions.RemoveAll();
    InvestorPosition_Lite row{};
    std::strcpy(row.Code, "IF1405");
    row.Direction = '2';
    row.HedgeFlag = '1';
    row.Volume = 3;
    row.Stock = NoInstrument();
    Positions.Add(row);
    InvestorPosition_Lite other = row;
    std::strcpy(other.Code, "IF1406"); // no instrument either: must not count
    other.Volume = 50;
    Positions.Add(other);

    StopOrderPointer h;
    h.Add(NoInstrument(), 2, 3480, 0, 0, 0, false, 0);
    h.Add(NoInstrument(), 2, 0, 0, 3600, 0, false, 0);
    h.Add(NoInstrument(), 2, 3490, 0, 0, 0, false, 0);
    // For direction '2' the higher stop is nearer, so 3490 moves ahead of 3480, and the profit
    // entry goes behind both although it was added between them.
    h.Sort('2');
    std::vector<double> order;
    for (const StopOrder* e = h.First; e; e = e->Next)
        order.push_back(e->StopPrice > 0 ? e->StopPrice : e->ProfitPrice);
    EXPECT_EQ(order, (std::vector<double>{3490, 3480, 3600}));

    CTradeEngine engine;
    InvestorPosition_Lite& held = Positions.GetData()[0];
    // The row only borrows this holder, which lives on the stack. The pointer is therefore cleared
    // again before the rows are removed.
    held.Stops = &h;
    double stop, profit;
    int stopVolume, profitVolume;
    // The summary gives the nearest price with the volume at that price: 2 lots at 3490, not the 4
    // lots of both stops.
    engine.SummarizePositionStops(held, stop, stopVolume, profit, profitVolume);
    EXPECT_EQ(stop, 3490);
    EXPECT_EQ(stopVolume, 2);
    EXPECT_EQ(profit, 3600);
    EXPECT_EQ(profitVolume, 2);

    // Four stop lots over three held: the nearest gives first.
    EXPECT_TRUE(h.FitToVolume(NoInstrument(), "IF1405", '2', '1'));
    // Stops and profits are fitted separately. The stops hold 2 + 2 = 4 lots against 3 held, so
    // the one at 3490 drops to 1, while the 2 profit lots already fit. Counting the 50 lots of
    // IF1406 would have left nothing to cut. The second call returns false because nothing changes
    // any more.
    EXPECT_EQ(Volumes(h), (std::vector<int>{1, 2, 2}));
    EXPECT_FALSE(h.FitToVolume(NoInstrument(), "IF1405", '2', '1'));
    held.Stops = nullptr;
    Positions.RemoveAll();
}

TEST(StopHolder, ReleaseFreesAtTheLastReferenceAndCopiesKeepValidEntries)
{
    StopOrderPointer h;
    h.Add(NoInstrument(), 2, 3480, 0, 0, 0, false, 0);
    // An entry with a stop price but no lots: Append keeps it, so h counts 2, while the copy
    // leaves it out and counts 1.
    h.Append(StopOrder{0, {}, 0, nullptr, 3470, 0, 0, 0, 0, 0});
    h.AddRef();
    const StopOrderPointer copy(h);
    EXPECT_EQ(copy.Count(), 1);
    // A copy starts with its own single reference, although its source holds two at this point.
    EXPECT_EQ(copy.RefCount, 1);
    // The first release only lowers the count and leaves the entries in place. The second one
    // frees them and resets First.
    EXPECT_FALSE(h.Release());
    EXPECT_EQ(h.Count(), 2);
    EXPECT_TRUE(h.Release());
    EXPECT_EQ(h.First, nullptr);
    // The code becomes part of a file name, so path characters and blanks are refused, while a
    // hyphen is allowed.
    EXPECT_FALSE(IsStopFileCode("../x"));
    EXPECT_FALSE(IsStopFileCode("a b"));
    EXPECT_TRUE(IsStopFileCode("SR-1409"));
}

class StopFiles : public TradeEngineTest {
protected:
    // Builds one raw entry with the volume at offset 8, the stop at 16 and the profit at 32.
    // Version two adds 8 bytes, which hold the expiry at offset 48; version one ignores that
    // argument. Bytes not set stay zero.
    static std::string Entry(int volume, double stop, double profit, int expiry, bool v2)
    {
        std::string e(v2 ? 56 : 48, '\0');
        std::memcpy(&e[8], &volume, 4);
        std::memcpy(&e[16], &stop, 8);
        std::memcpy(&e[32], &profit, 8);
        if (v2)
            std::memcpy(&e[48], &expiry, 4);
        return e;
    }
    static std::string File(bool v2, const std::vector<std::string>& entries)
    {
        // The length of 8 takes in the literal's closing zero, which is part of the header.
        std::string bytes(v2 ? "ktstop2" : "ktstop1", 8);
        for (const std::string& e : entries)
            bytes += e;
        return bytes;
    }
};

TEST_F(StopFiles, BothVersionsLoadExpiredEntriesDropAndTheResaveIsVersionTwo)
{
    library.positions = {Position("IF1405", '2', 5, 3900, 3900), Position("IF1406", '3', 5, 3900, 3900)};
    // The entry dated 20240305 has expired and is dropped. The one dated 20240306 still counts on
    // that day, and an expiry of 0 sets no limit. That leaves volumes 3 and 1, and a file of 8 + 2
    // * 56 = 120 bytes.
    dir.Write("user/8001/stoporder/IF140521.sto",
              File(true, {Entry(2, 3880, 0, 20240305, true), Entry(3, 3870, 0, 20240306, true),
                          Entry(1, 0, 3990, 0, true)}));
    dir.Write("user/8001/stoporder/IF140631.sto", File(false, {Entry(4, 3920, 3850, 0, false)}));
    LoginToTrading();
    ASSERT_EQ(Positions.GetSize(), 2);
    const InvestorPosition_Lite& longRow = Positions.GetData()[0];
    const InvestorPosition_Lite& shortRow = Positions.GetData()[1];
    ASSERT_TRUE(longRow.Stops && shortRow.Stops);
    EXPECT_EQ(Volumes(*longRow.Stops), (std::vector<int>{3, 1}));
    EXPECT_EQ(Volumes(*shortRow.Stops), (std::vector<int>{4}));
    EXPECT_EQ(dir.Read("user/8001/stoporder/IF140521.sto").size(), 8u + 2 * 56u);
    // The 48-byte entry is written back in the 56-byte layout, so loading alone upgrades an old
    // file.
    const std::string resaved = dir.Read("user/8001/stoporder/IF140631.sto");
    EXPECT_EQ(resaved.substr(0, 8), std::string("ktstop2", 8));
    EXPECT_EQ(resaved.size(), 8u + 56u);
}

TEST_F(StopFiles, TheLegacySettingsConvertOnceAndFilesOfPositionsGoneAreDeletedWithOneLine)
{
    library.positions = {Position("IF1405", '2', 5, 3900, 3900)};
    // The key is the contract code followed by direction and hedge flag; the values begin with the
    // stop price and the trailing distance. No volume is stored, so the converted entry takes the
    // position's 5 lots.
    dir.Write("user/8001/stopordr.ini", "[Stop]\nIF140521=3880,5,3990,3900,\nIF140631=3950,0,0,0,\n");
    dir.Write("user/8001/stoporder/cu240521.sto", File(true, {Entry(1, 69000, 0, 0, true)}));
    LoginToTrading();
    EXPECT_FALSE(dir.Exists("user/8001/stopordr.ini"));
    EXPECT_FALSE(dir.Exists("user/8001/stoporder/cu240521.sto"));
    ASSERT_EQ(Positions.GetSize(), 1);
    const StopOrderPointer* h = Positions.GetData()[0].Stops;
    ASSERT_TRUE(h && h->First);
    EXPECT_EQ(h->First->Volume, 5);
    EXPECT_EQ(h->First->StopPrice, 3880);
    EXPECT_EQ(h->First->FloatDistance, 5);
    EXPECT_EQ(h->First->FloatReference, 3900);
    EXPECT_TRUE(dir.Exists("user/8001/stoporder/IF140521.sto"));
    int lines = 0;
    // The whole record is compared, so exactly one line must report the deletion for cu2405.
    for (const std::string& r : LogRecords())
        lines += r == "0\t1|" + u8"由于没有持仓，删除cu2405买投机止损设置"_gbk;
    EXPECT_EQ(lines, 1);
}

TEST_F(StopFiles, AnAnswerThatLostRowsDeletesNoStopFile)
{
    library.positions = {Position("IF1405", '2', 5, 3900, 3900)};
    LoginToTrading();
    // Written after the login, whose own load would already have deleted it.
    dir.Write("user/8001/stoporder/cu240521.sto", File(true, {Entry(1, 69000, 0, 0, true)}));
    // With rows lost, a missing position no longer proves that it was closed, so the file must
    // stay. Once the flag is cleared, the same call deletes it.
    engine->positionStoreFailed = true;
    engine->LoadStopOrders(20240306);
    EXPECT_TRUE(dir.Exists("user/8001/stoporder/cu240521.sto"));
    engine->positionStoreFailed = false;
    engine->LoadStopOrders(20240306);
    EXPECT_FALSE(dir.Exists("user/8001/stoporder/cu240521.sto"));
}

TEST_F(StopFiles, ACodeThatCannotNameAFileGetsNone)
{
    LoginToTrading();
    InvestorPosition_Lite row{};
    std::strcpy(row.Code, "..\\x");
    row.Direction = '2';
    row.HedgeFlag = '1';
    // An empty path marks a code that cannot name a file, and the save then returns 1 instead of
    // the 0 it gives on success.
    EXPECT_EQ(engine->StopFilePath(row), "");
    EXPECT_EQ(engine->SaveStopOrders(&row, false), 1);
    std::strcpy(row.Code, "IF1405");
    EXPECT_EQ(engine->StopFilePath(row), "..\\user\\8001\\stoporder\\IF140521.sto");
}

// A closed position saves its empty list on every fill: the file is replaced
// only when its bytes differ, and always ends with the row's list.
TEST_F(StopFiles, ASaveReplacesTheFileOnlyWhenItsBytesDiffer)
{
    LoginToTrading();
    InvestorPosition_Lite row{};
    std::strcpy(row.Code, "IF1405");
    row.Direction = '2';
    row.HedgeFlag = '1';
    const std::string rel = "user/8001/stoporder/IF140521.sto";
    const std::string empty = File(true, {});
    // A replaced file gets a new inode while an untouched one keeps its own. A failed stat gives
    // 0, which the check after the first save rules out.
    auto inode = [&] {
        struct stat st{};
        return ::stat(dir.Path(rel).c_str(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    ASSERT_EQ(engine->SaveStopOrders(&row, false), 0);
    EXPECT_EQ(dir.Read(rel), empty);
    const ino_t first = inode();
    ASSERT_NE(first, ino_t(0));
    ASSERT_EQ(engine->SaveStopOrders(&row, false), 0);
    EXPECT_EQ(inode(), first); // the same bytes: left alone
    EXPECT_EQ(dir.Read(rel), empty);
    // A file with one entry, a header one byte short because this string stops before the closing
    // zero, and an empty file. All must end as the 8-byte header, since the row has no stops.
    for (const std::string& other : {File(true, {Entry(1, 3880, 0, 0, true)}), std::string("ktstop2"), std::string()}) {
        dir.Write(rel, other);
        ASSERT_EQ(engine->SaveStopOrders(&row, false), 0);
        EXPECT_EQ(dir.Read(rel), empty) << other.size();
    }
}

TEST_F(StopFiles, TheStopButtonNeedsTheRightAndASelectedRow)
{
    library.positions = {Position("IF1405", '2', 5, 3900, 3900)};
    LoginToTrading();
    // The right is checked before the selection: a valid row without the right is refused, then a
    // granted right without a row.
    engine->OnPositionStopsButton(0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u8"您没有使用止损止盈的权限。  "_gbk);
    engine->stopOrderRight = true;
    engine->OnPositionStopsButton(-1);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, u8"请先选中需要修改止损止盈价的商品。  "_gbk);
    panel->activations = 0;
    engine->OnPositionStopsButton(0);
    EXPECT_EQ(boxes.size(), 2u);
    // After the dialog the order entry, not the panel's navigation, has the focus.
    EXPECT_EQ(panel->orderEntryActivations, 1);
    EXPECT_EQ(panel->activations, 0);
    int edits = 0;
    // Either kind of record adds one, so the two expected edits are counted across both.
    for (const std::string& r : LogRecords())
        edits += r == "3009\t3|" + u8"手动修改"_gbk + "|IF1405|2|1" || r == "3009\t4|" + u8"手动修改"_gbk + "|IF1405|2|1";
    EXPECT_EQ(edits, 2);
}

} // namespace

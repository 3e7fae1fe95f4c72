/*
 * Checks what the engine writes to its daily trade log, by running it on a library that does no
 * more than name an investor and take orders. Each test opens the log for an investor and day,
 * calls the engine's log functions or sends orders, closes the log and compares the file's lines
 * without their time stamps. The purge and the folder checks work on the files and names alone.
 * The position, condition order and contract lists are globals shared between tests, so the tests
 * or TearDown empty them again.
 */
#include "foundation/UserFolder.h"
#include "marketdata/SeriesSupport.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "support/TempFolder.h"
#include "trading/engine/CTradeEngine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A trading library that only names its investor and records what reaches it.
struct FakeLibrary {
    // Static because the slots are plain functions without an object. The values outlive a test,
    // so SetUp puts them back.
    static inline std::string investor = "8001";
    static inline int inserts = 0;
    static int GetInvestor(char*, char* id, char*)
    {
        std::strcpy(id, investor.c_str());
        return 0;
    }
    // Counts the orders that got through the engine's checks. The reference keeps its leading
    // blanks, and the test expects it back unchanged, both from InsertOrder and in the log.
    static int OrderInsert(const char*, const char*, double, int, char, char, char, char, char* ref, char*)
    {
        ++inserts;
        std::strcpy(ref, "           1");
        return 0;
    }
};

class TradeLog : public ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        UserFolder = "..\\user\\";
        ASSERT_EQ(BindLoggerDll(), 1);
        // The table is saved before it is cleared, so TearDown can give back whatever was bound
        // before the test.
        saved_ = TradeDll;
        TradeDll = {};
        TradeDll.GetInvestor = &FakeLibrary::GetInvestor;
        TradeDll.OrderInsert = &FakeLibrary::OrderInsert;
        FakeLibrary::investor = "8001";
        FakeLibrary::inserts = 0;
        previousHook_ = SetMessageBoxHook([this](const MessageBoxCall& call) {
            boxes.push_back(call.text);
            return 1;
        });
    }
    void TearDown() override
    {
        SetMessageBoxHook(previousHook_);
        TradeDll = saved_;
        ReplaceContractTable(nullptr, 0);
        ProgramFolderTest::TearDown();
    }

    // "<event>\t<text>" of each line of a log, without the time stamps.
    std::vector<std::string> Records(const std::string& rel)
    {
        std::vector<std::string> out;
        std::istringstream in(dir.Read(rel));
        // Lines no longer than the 24-character stamp are kept whole, so a malformed line shows up
        // in a comparison instead of raising an error in substr.
        for (std::string line; std::getline(in, line);)
            out.push_back(line.size() > 24 ? line.substr(24) : line);
        return out;
    }

    std::vector<std::string> boxes;

private:
    TradeDllSlots saved_;
    MessageBoxHook previousHook_;
};

TEST_F(TradeLog, OpensPerInvestorAndDayInFoldersItMakes)
{
    CTradeEngine engine;
    ASSERT_TRUE(engine.OpenTradeLog("8001", "20261211"));
    engine.WriteTradeLog(kLogExchangeState, "1|SHFE");
    engine.WriteTradeLogPair(kLogOrderResult, "1||", u8"资金不足"_gbk);
    engine.CloseTradeLog();
    // A record written to a closed log is dropped without a box: the file keeps its two lines.
    engine.WriteTradeLog(kLogMessage, "after close");
    EXPECT_EQ(Records("user/8001/tradelog/20261211.phl"),
              (std::vector<std::string>{"3016\t1|SHFE", "3012\t1||\t" + u8"资金不足"_gbk}));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(TradeLog, NamesThatCannotBeFoldersStopTheLogin)
{
    CTradeEngine engine;
    // The list is cleared for each name, so one box is expected for each refusal. The names would
    // climb out of the user folder, hold a separator, be empty or end in a blank.
    for (const char* name : {"..", "a\\b", "../x", "", "8001 "}) {
        boxes.clear();
        EXPECT_FALSE(engine.OpenTradeLog(name, "20261211")) << name;
        EXPECT_EQ(boxes.size(), 1u);
    }
    EXPECT_FALSE(dir.Exists("tradelog"));
    // The folder follows what the library answers at the moment of the call: the same engine gives
    // an empty path for a bad name and the right one after the name changes.
    FakeLibrary::investor = "..";
    EXPECT_EQ(engine.InvestorFolder(), "");
    FakeLibrary::investor = "8001";
    EXPECT_EQ(engine.InvestorFolder(), "..\\user\\8001\\");
}

TEST_F(TradeLog, PurgeKeepsThirtyDaysAcrossTheLeapDay)
{
    // Thirty days before 31 March 2012 is 1 March, which is kept; 29 February is 31 days back and
    // goes. A name that is no date and a file with another extension stay, however old.
    for (const char* name : {"20120301.phl", "20120229.phl", "20120331.phl", "notes.phl", "20120101.txt"})
        dir.Write(std::string("user/8001/tradelog/") + name, "x");
    CTradeEngine engine;
    PurgeTradeLogs(engine, "20120331");
    EXPECT_TRUE(dir.Exists("user/8001/tradelog/20120301.phl"));
    EXPECT_FALSE(dir.Exists("user/8001/tradelog/20120229.phl"));
    EXPECT_TRUE(dir.Exists("user/8001/tradelog/20120331.phl"));
    EXPECT_TRUE(dir.Exists("user/8001/tradelog/notes.phl"));
    EXPECT_TRUE(dir.Exists("user/8001/tradelog/20120101.txt"));
}

TEST_F(TradeLog, ListsAndSettingsAreWrittenAsTheirRecords)
{
    // Three contracts of two products: the two IF months share one stop setting, so the log is
    // expected to hold one line for IF and one for cu.
    auto* table = new CContractInfo[3]{};
    std::strcpy(table[0].Code, "IF1205");
    std::strcpy(table[1].Code, "cu1207");
    std::strcpy(table[2].Code, "IF1206");
    ReplaceContractTable(table, 3);
    dir.Write("user/8001/Consign.ini", "[AutoBuyStop]\r\nIF=0,20,5\r\ncu=3,0,2\r\n[AutoSellStop]\r\nIF=0,0,0\r\n"
                                       "[Config]\r\nHedgeFlag=2\r\n[Script]\r\nTimeOut=7\r\n");

    CTradeEngine engine;
    engine.settings = LoadTradeSettings(engine.InvestorFolder());
    ASSERT_TRUE(engine.OpenTradeLog("8001", "20261211"));
    // Two orders alike but for their status, 'p' and '3'. The log is expected to list one pending
    // order, followed by the empty record that ends the list.
    CKestOrderField kept{};
    std::strcpy(kept.Code, "IF2612");
    kept.Status = 'p';
    kept.Price = 3900.5;
    kept.Direction = '0';
    kept.OffsetFlag = '0';
    kept.Volume = 2;
    engine.orders.AddOrder(kept);
    kept.Status = '3';
    engine.orders.AddOrder(kept);
    engine.LogTradeParameters();
    RealQuoteRecord quote{};
    // Prices are integers in thousandths here: 3900200 is logged as 3900.200. The ask marked
    // kInvalidPrice is logged as 0.000, and so are the places of the history beyond its three
    // entries.
    quote.last = 3900200;
    quote.bids[0] = {3900000, 7};
    quote.asks[0] = {kInvalidPrice, 0};
    const RecentPrices history{{3900400, 0, 0, 0, 0}, {3900000, 0, 0, 0, 0}, {3900600, 0, 0, 0, 0}};
    char text[400];
    LogOrderPriceCalc(engine, "IF2612", quote, history, text, sizeof text);
    engine.LogPendingOrders();
    engine.LogAutoStopSettings();
    LogDiskSpace(engine);
    engine.CloseTradeLog();

    const std::vector<std::string> r = Records("user/8001/tradelog/20261211.phl");
    // One line of settings, one of prices, one order and its end mark, two stop settings and their
    // end mark, and the disk space make eight.
    ASSERT_EQ(r.size(), 8u);
    // Defaults but the hedge choice and the time-out, which the automatic one follows.
    EXPECT_EQ(r[0], "3004\t0|1|0|1|0|0|0|0|0|3|0|0|7|1|0|0|2|0|0|7|1|0|1|1|0|0|7|1|0|1|0|0|0|0|");
    EXPECT_EQ(r[1], "3003\tIF2612|3900.200|3900.000|7|0.000|0|3900.400|3900.000|3900.600|0.000|0.000|0.000|0.000|0.000|"
                    "0.000|0.000|0.000|0.000|0.000|0.000|0.000");
    EXPECT_EQ(r[2], "3005\tIF2612|3900.500|0|0|2");
    EXPECT_EQ(r[3], "3005\t");
    EXPECT_EQ(r[4], "3018\tIF|2|0|20|0"); // no loss distance: no trailing
    EXPECT_EQ(r[5], "3018\tcu|2|3|0|2");
    EXPECT_EQ(r[6], "3018\t");
    // The free space differs between machines, so only the start of the line and the closing unit
    // are compared.
    EXPECT_EQ(r[7].rfind("3001\t1|.:|", 0), 0u) << r[7];
    EXPECT_EQ(r[7].back(), 'M');
}

TEST_F(TradeLog, OrdersOutsideTheirSetsNeverReachTheLibrary)
{
    CTradeEngine engine;
    ASSERT_TRUE(engine.OpenTradeLog("8001", "20261211"));
    const double inf = std::numeric_limits<double>::infinity();
    // Each row breaks one rule of an order that would otherwise pass: code, volume, direction,
    // offset, hedge, type, then the price. The last two are wrong as pairs: type '2' with price 0,
    // and type '1' with price 5.
    struct Case {
        const char* code;
        double price;
        int volume;
        char direction, offset, hedge, type;
    } cases[] = {
        {"", 10, 1, '0', '0', '1', '2'},        {"IF2612", 10, 0, '0', '0', '1', '2'},
        {"IF2612", 10, 1, '2', '0', '1', '2'},  {"IF2612", 10, 1, '0', '8', '1', '2'},
        {"IF2612", 10, 1, '0', '0', '4', '2'},  {"IF2612", 10, 1, '0', '0', '1', '9'},
        {"IF2612", -1, 1, '0', '0', '1', '2'},  {"IF2612", inf, 1, '0', '0', '1', '2'},
        {"IF2612", 0, 1, '0', '0', '1', '2'},   {"IF2612", 5, 1, '0', '0', '1', '1'},
    };
    std::string ref;
    for (const Case& c : cases) {
        OrderRequest r{c.code, "CFFEX", c.price, c.volume, c.direction, c.offset, c.hedge, c.type, ""};
        EXPECT_FALSE(engine.InsertOrder(r, ref)) << c.code << c.price << c.volume << c.direction << c.offset;
    }
    EXPECT_EQ(FakeLibrary::inserts, 0);
    OrderRequest good{"IF2612", "CFFEX", 3900.2, 1, '0', '0', '1', '2', ""};
    EXPECT_TRUE(engine.InsertOrder(good, ref));
    EXPECT_EQ(ref, "           1");
    EXPECT_EQ(FakeLibrary::inserts, 1);
    engine.CloseTradeLog();
    const std::vector<std::string> r = Records("user/8001/tradelog/20261211.phl");
    // Eleven attempts write two lines each: the request, then its outcome. A refused order is
    // therefore logged too, and the good one, sent after ten refusals, starts at index 20.
    ASSERT_EQ(r.size(), 22u);
    EXPECT_EQ(r[0], "3011\t|0|0|1|10.000|1|" + u8"手动"_gbk);
    EXPECT_EQ(r[1].rfind("0\t2|", 0), 0u);
    EXPECT_EQ(r[20], "3011\tIF2612|0|0|1|3900.200|1|" + u8"手动"_gbk);
    EXPECT_EQ(r[21], "3012\t0|\t           1");
}

TEST_F(TradeLog, StopListsSharedByTwoRowsAndConditionOrdersNewestFirst)
{
    StopOrderPointer shared;
    // Both rows below point to this one list, so RefCount is 2. The log must hold its two stops
    // once, not once a row, under the first row's code and direction.
    shared.Append({0, {}, 2, nullptr, 3850, 0, 4000, 0, 20261211, 0});
    shared.Append({0, {}, 1, nullptr, 3800, 5, 0, 3900, 0, 0});
    shared.RefCount = 2;
    InvestorPosition_Lite older{}, today{};
    std::strcpy(older.Code, "IF2612");
    older.Direction = '2';
    older.HedgeFlag = '1';
    older.Part = 1;
    older.Stops = &shared;
    today = older;
    today.Part = 2;
    Positions.RemoveAll();
    Positions.Add(older);
    Positions.Add(today);

    ConditionOrders.RemoveAll();
    for (const char* code : {"cu2602", "m2605", "IF2612"}) {
        ConditionOrder c{};
        std::strcpy(c.Code, code);
        c.Direction = '1';
        c.OffsetFlag = '0';
        c.TriggerKind = 3;
        // Hour, minute and second are packed in steps of 6 bits: 14 * 4096 + 30 * 64 + 5 = 59269.
        // The log shows it as 143005.
        const uint32_t at = 14u << 12 | 30u << 6 | 5u; // 14:30:05
        std::memcpy(c.TriggerValue, &at, sizeof at);
        c.TriggerField = 2; // not written for a timed trigger
        c.PriceKind = 1;
        c.OffsetTicks = 2;
        c.CancelSeconds = 10;
        c.ReOrder = 1;
        c.Volume = 3;
        // Laid out as a SYSTEMTIME, with the day of the week third: 5 is the Friday of 11 December
        // 2026. The log leaves it out and goes from month 12 to day 11.
        const uint16_t made[8] = {2026, 12, 5, 11, 9, 15, 30, 0};
        std::memcpy(c.CreateTime, made, sizeof made);
        ConditionOrders.Add(c);
    }

    CTradeEngine engine;
    ASSERT_TRUE(engine.OpenTradeLog("8001", "20261211"));
    engine.LogStopOrders();
    engine.LogConditionOrders();
    engine.CloseTradeLog();
    // The rows still point to the list on this function's stack, so they must leave the global
    // table before the function ends.
    Positions.RemoveAll();
    ConditionOrders.RemoveAll();

    const std::vector<std::string> r = Records("user/8001/tradelog/20261211.phl");
    ASSERT_EQ(r.size(), 7u);
    // The orders were added as cu2602, m2605, IF2612 and are expected back in reverse, after the
    // stops and their end mark.
    EXPECT_EQ(r[0], "3006\tIF2612|2|1|2|3850.000|0.000|4000.000|0.000|20261211");
    EXPECT_EQ(r[1], "3006\tIF2612|2|1|1|3800.000|5.000|0.000|3900.000|0");
    EXPECT_EQ(r[2], "3006\t");
    EXPECT_EQ(r[3], "3007\tIF2612|3|0|0|0.000|143005|1|2|0.000|1|0|3|0|0|0.000|0.000|0.000|10|1|0|2026|12|11|9|15|30|0|0|0|0|0|0|0|");
    EXPECT_EQ(r[4].substr(0, 11), "3007\tm2605|");
    EXPECT_EQ(r[5].substr(0, 12), "3007\tcu2602|");
    EXPECT_EQ(r[6], "3007\t");
}

} // namespace

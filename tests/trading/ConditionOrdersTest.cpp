// Condition orders: their file, the firings by hand, at the opening and at a
// time of day, and the file of fired orders.
#include "foundation/DateTime.h"
#include "foundation/EMemLimit.h"
#include "foundation/UserFolder.h"
#include "platform/File.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "support/GuiTest.h"
#include "support/Screenshot.h"
#include "support/TempFolder.h"
#include "controls/XPButton.h"
#include "controls/XPCheckBox.h"
#include "controls/XPComboBox.h"
#include "controls/XPListBox.h"
#include "controls/XPRadioButton.h"
#include "controls/XPUpDown.h"
#include "controls/XPListView.h"
#include "controls/XPTabControl.h"
#include "trading/auto/ConditionOrderForm.h"
#include "trading/auto/TConditionOrderPage.h"
#include "trading/auto/TSetConditionOrderDlg.h"
#include "controls/XPEdit.h"
#include "controls/XPPriceEdit.h"
#include "trading/auto/TLocalOrdersPage.h"
#include "trading/engine/CTradeEngine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <csignal>
#include <sys/resource.h>
#include <string>
#include <vector>

namespace {

// Two functions with the signatures of the TradeDll slots that SetUp fills. The slots take plain
// function pointers with no object behind them, so the record of placed codes has to be static. It
// therefore lives on from test to test and is cleared in SetUp.
struct Library {
    static inline std::vector<std::string> placed;
    // Accepts every order by returning 0 and keeps nothing but the contract code, so a test can
    // tell how many orders went out and for which contracts, but not their price or volume.
    static int OrderInsert(const char* code, const char*, double, int, char, char, char, char, char* ref, char*)
    {
        placed.push_back(code);
        // The reference is the running count, right-aligned in 12 characters: the first order gets
        // eleven spaces and a 1. The 13 includes the closing zero, so the caller's buffer must
        // have room for 13 bytes.
        std::snprintf(ref, 13, "%12d", int(placed.size()));
        return 0;
    }
    // The id returned here is also the name of the folder that SetUp creates under user and that
    // File reads from, so the three have to change together.
    static int GetInvestor(char*, char* id, char*)
    {
        std::strcpy(id, "8001");
        return 0;
    }
};

// The condition-order page filled and shown in a window of its own.
struct ShownPage {
    explicit ShownPage(CTradeEngine& engine) : page(&host, engine)
    {
        host.SetBounds(0, 0, 900, 260);
        page.SetParent(&host);
        page.SetBounds(0, 0, 890, 230);
        // The rows are filled in before the window is shown, so the first drawing already has them
        // and a screenshot taken after DrawPending shows the list.
        page.Fill();
        host.Show();
    }
    // Has to be declared before page. Members are built in this order and destroyed in reverse, so
    // the page is constructed with a finished host and is gone before its host goes.
    TForm host{nullptr};
    TConditionOrderPage page;
};

// Gives every test two tradable contracts, a clock it can set, one quote for all contracts and a
// record of the message boxes and orders that result. The tests put orders into the shared
// ConditionOrders list, call the engine, a page or the dialog, then look at the list, the task
// queue, Library::placed and the files under user/8001. Most of this state lives outside the
// fixture object, which is why TearDown puts it back.
class ConditionOrderStore : public ProgramFolderTest {
public:
    // The tests create forms and controls, so the GUI preparation of GuiTest has to run once
    // before the first test of the suite.
    static void SetUpTestSuite() { GuiTest::SetUpTestSuite(); }

protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        UserFolder = "user\\";
        CreateDirectory("user");
        // CreateDirectory makes one level at a time, so the parent folder has to exist before this
        // call.
        CreateDirectory("user/8001");
        // The whole slot table is kept for TearDown and then reset, so during a test it holds just
        // the two functions assigned below.
        saved_ = TradeDll;
        TradeDll = {};
        TradeDll.OrderInsert = &Library::OrderInsert;
        TradeDll.GetInvestor = &Library::GetInvestor;
        Library::placed.clear();
        // Text and icon are recorded in the same call, so boxes[i] and boxIcons[i] belong
        // together. The mask strips the button bits, leaving a value that can be compared with
        // MB_ICONWARNING or MB_ICONERROR. The lambda holds this pointer, so the hook must be taken
        // out before the fixture is destroyed.
        hook_ = SetMessageBoxHook([this](const MessageBoxCall& call) {
            boxes.push_back(call.text);
            boxIcons.push_back(call.type & MB_ICONMASK);
            return 1;
        });
        // The braces zero all fields that are not set below. The array is handed to
        // ReplaceContractTable with its length and is not deleted here. The two contracts sit on
        // different exchanges, which the test of the opening needs, and share a price step of 0.2,
        // on which the expected prices and the tick questions rest.
        auto* table = new CContractInfo[2]{};
        std::strcpy(table[0].Code, "cu2405");
        std::strcpy(table[0].ExchangeId, "SHFE");
        table[0].PriceTick = 0.2;
        std::strcpy(table[1].Code, "IF2406");
        std::strcpy(table[1].ExchangeId, "CFFEX");
        table[1].PriceTick = 0.2;
        ReplaceContractTable(table, 2);
        // Both permissions are on by default, so a test that wants a refusal has to switch one
        // off, as the modify test does with conditionOrderRight.
        engine.tradingReady = engine.conditionOrderRight = true;
        // The engine reads the time through this function at the moment it needs it, so a test
        // moves the clock simply by assigning to now.
        engine.tasks.localTime = [this] { return now; };
        engine.tasks.quoteOf = [](const CContractInfo&, TaskQuote& q) {
            q = {4000, 4010, 4005, 4400, 3600};
            return true;
        };
        // The base moment is 6 March 2024, 09:30:00. At() uses the same date, and the expiry dates
        // 20240305 and 20240306 in other tests are yesterday and today as seen from here.
        now.wYear = 2024, now.wMonth = 3, now.wDay = 6, now.wHour = 9, now.wMinute = 30, now.wSecond = 0;
    }
    // The list, the contract table, the slots and the message box hook outlive the fixture object,
    // so anything left in them would be seen by the next test. Groups and shortcuts are not
    // covered here: a test that adds them removes them itself.
    void TearDown() override
    {
        ConditionOrders.RemoveAll();
        ReplaceContractTable(nullptr, 0);
        TradeDll = saved_;
        SetMessageBoxHook(hook_);
        ProgramFolderTest::TearDown();
    }
    // Builds a plain one-lot opening buy at the counterparty price moved by 2 ticks. As the tests
    // use it, kind 0 fires when the price reaches the trigger from below, 2 at the opening, 3 at a
    // time of day and 255 by hand. Fields not set here are left as the braces make them, so an
    // order has no stop, profit price or expiry unless the test gives it one.
    ConditionOrder Order(const char* code, uint8_t kind)
    {
        ConditionOrder c{};
        std::strcpy(c.Code, code);
        c.Direction = '0';
        c.OffsetFlag = '0';
        c.HedgeFlag = '1';
        c.TriggerKind = kind;
        c.PriceKind = 1;
        c.OffsetTicks = 2;
        c.Volume = 1;
        c.Stock.market = 255;
        c.Stock.group = 255;
        return c;
    }
    // TriggerValue is raw bytes whose meaning depends on the trigger kind: a time order keeps a
    // 4-byte CTime32 there, while price orders keep an 8-byte double. Calling this on a price
    // order would overwrite half of its price.
    static void At(ConditionOrder& c, int hour, int minute, int second)
    {
        CTime32 t;
        t.Set(2024, 3, 6, hour, minute, second);
        std::memcpy(c.TriggerValue, &t.value, 4);
    }
    // The result of the read itself is not looked at, so callers judge by the bytes or their
    // number.
    std::string File(const char* name)
    {
        std::string bytes;
        ReadFileWhole(std::string("user/8001/") + name, bytes);
        return bytes;
    }

    CTradeEngine engine;
    SYSTEMTIME now{};
    std::vector<std::string> boxes;
    std::vector<UINT> boxIcons;

private:
    TradeDllSlots saved_;
    MessageBoxHook hook_;
};

TEST_F(ConditionOrderStore, FiresTaskWithItsPricingAndDescription)
{
    ConditionOrder c = Order("cu2405", 0);
    // Field 1 makes the description name the bid price (买一价). Order() leaves the field unset, and
    // the rows in the other tests then name the last price (最新价).
    c.TriggerField = 1;
    const double trigger = 3500.5;
    std::memcpy(c.TriggerValue, &trigger, 8);
    c.StopPrice = 3480;
    c.FloatDistance = 5;
    c.ProfitPrice = 3550;
    ConditionOrders.Add(c);
    // Firing by index puts a task into the queue and takes the order off the list. The order's
    // numbers are worked out at this point, so the task no longer needs the list entry.
    ASSERT_TRUE(engine.FireConditionOrder(0, FindContract("cu2405")));
    ASSERT_EQ(engine.tasks.queue.GetSize(), 1);
    const OrderScript& t = engine.tasks.queue.GetData()[0];
    EXPECT_EQ(std::string(t.Description), u8"条件单: cu2405(买一价) >= 3500.50, 止损 3480.00 浮动 5.00 止盈 3550.00"_gbk);
    // The two ticks of adjustment have become a price distance: 2 * 0.2 = 0.4, with the step taken
    // from the contract.
    EXPECT_DOUBLE_EQ(t.PriceOrOffset, 0.4);
    // Order() asks for no cancel time, and the task then carries -1, the same value the dialog
    // stores for an order without automatic cancel.
    EXPECT_EQ(t.CancelSeconds, -1);
    EXPECT_DOUBLE_EQ(t.StopPrice, 3480);
    EXPECT_EQ(ConditionOrders.GetSize(), 0);
    EXPECT_TRUE(engine.FireConditionOrder(5, nullptr)); // outside the list: nothing
}

TEST_F(ConditionOrderStore, ManualFiringRefusesAPassedStopAndDropsAnUntradableCode)
{
    ConditionOrder c = Order("cu2405", 255);
    c.StopPrice = 3000; // bid counts as 0 without a quote: passed for a buy
    ConditionOrders.Add(c);
    // False means the order was refused and stays in the list. That is what lets the next lines
    // change its offset and fire the same entry again.
    EXPECT_FALSE(engine.FireConditionOrder(0, nullptr));
    EXPECT_EQ(ConditionOrders.GetSize(), 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(u8"止损价"_gbk), std::string::npos);

    ConditionOrders.GetData()[0].OffsetFlag = '1'; // a closing order has no stop check
    EXPECT_TRUE(engine.FireConditionOrder(0, nullptr));
    // The order still has its stop of 3000, but a closing order's task is given none.
    EXPECT_EQ(engine.tasks.queue.GetData()[0].StopPrice, 0);
    const std::string fired = File("Dealed.dat");
    // The file is a 6-byte header followed by 128-byte records, so a single fired order makes 134
    // bytes. The offsets below count from the start of that first record.
    ASSERT_EQ(fired.size(), 6u + 128u);
    EXPECT_EQ(uint8_t(fired[6 + 105]) & 2, 2);
    uint16_t hour;
    // The time of firing starts at byte 112 of the record in the layout of SYSTEMTIME. Year,
    // month, day of week and day take two bytes each, so the hour is 8 bytes further on; 9 is the
    // hour of now.
    std::memcpy(&hour, fired.data() + 6 + 112 + 8, 2);
    EXPECT_EQ(hour, 9);

    ConditionOrders.Add(Order("zz9999", 255));
    // True does not mean that something was queued. A code missing from the contract table also
    // gives true: the order is dropped from the list and the queue keeps its one earlier task.
    EXPECT_TRUE(engine.FireConditionOrder(0, nullptr));
    EXPECT_EQ(ConditionOrders.GetSize(), 0);
    EXPECT_EQ(engine.tasks.queue.GetSize(), 1);
}

TEST_F(ConditionOrderStore, OpeningFiresOnlyThatExchangesOrders)
{
    ConditionOrders.Add(Order("cu2405", 2));
    ConditionOrders.Add(Order("IF2406", 2));
    ConditionOrder paused = Order("cu2405", 2);
    // Bit 1 of StateBits marks a paused order. This one matches the exchange and the trigger kind,
    // so the pause alone holds it back.
    paused.StateBits = 1;
    ConditionOrders.Add(paused);
    // The exchange is given in lower case while the table has SHFE, so the comparison must not
    // depend on case. Unlike FireConditionOrder, this call goes on to send the order, which is why
    // the test looks at Library::placed and not at the queue.
    engine.FireOpenConditionOrders("shfe");
    ASSERT_EQ(Library::placed.size(), 1u);
    EXPECT_EQ(Library::placed[0], "cu2405");
    EXPECT_EQ(ConditionOrders.GetSize(), 2);
}

// With the clock at 09:30:00 the window covers the last 60 seconds, without its far end. An order
// for 09:29:01 is 59 seconds old and fires, one for 09:29:00 is exactly 60 seconds old and does
// not, and one for 09:30:01 is still to come.
TEST_F(ConditionOrderStore, TimedOrdersFireWithinTheLastMinute)
{
    struct Case {
        int h, m, s;
        bool fires;
    } cases[] = {{9, 30, 0, true}, {9, 29, 1, true}, {9, 29, 0, false}, {9, 30, 1, false}};
    for (const Case& c : cases) {
        // An order that did not fire stays in the list and would be examined again in the next
        // round, so both the list and the record are emptied first.
        ConditionOrders.RemoveAll();
        Library::placed.clear();
        ConditionOrder o = Order("cu2405", 3);
        At(o, c.h, c.m, c.s);
        ConditionOrders.Add(o);
        engine.RunTimedConditionOrders();
        EXPECT_EQ(Library::placed.size(), c.fires ? 1u : 0u) << c.h << ":" << c.m << ":" << c.s;
    }
    // Just after midnight the window does not reach back into the day before.
    now.wHour = 0, now.wMinute = 0, now.wSecond = 30;
    ConditionOrders.RemoveAll();
    Library::placed.clear();
    // By the clock face this is 40 seconds before 00:00:30 and would fall inside the minute if the
    // window wrapped round midnight.
    ConditionOrder late = Order("cu2405", 3);
    At(late, 23, 59, 50);
    ConditionOrders.Add(late);
    engine.RunTimedConditionOrders();
    EXPECT_TRUE(Library::placed.empty());
}

// Saving writes the list as it stands; the sorting out happens on loading. An expiry before the
// given day drops the order, an expiry on that very day keeps it, and an order without one does
// not expire. A code that the contract table lacks is dropped too.
TEST_F(ConditionOrderStore, ListFileDropsExpiredAndUntradableAndKeepsForeignFilesAside)
{
    ConditionOrder keep = Order("cu2405", 0), expired = Order("cu2405", 0), today = Order("IF2406", 1),
                   gone = Order("zz9999", 0);
    expired.ExpiryDate = 20240305;
    today.ExpiryDate = 20240306;
    for (const ConditionOrder& c : {keep, expired, today, gone})
        ConditionOrders.Add(c);
    engine.SaveConditionOrders();
    // All four orders are written, including the expired one and the unknown code: 6 + 4 * 128 =
    // 518 bytes.
    EXPECT_EQ(File("DEALLIST.SET").size(), 6u + 4 * 128u);
    engine.LoadConditionOrders("20240306");
    ASSERT_EQ(ConditionOrders.GetSize(), 2);
    EXPECT_STREQ(ConditionOrders.GetData()[1].Code, "IF2406");

    ASSERT_TRUE(WriteFileAtomic("user/8001/DEALLIST.SET", "KTDL29" + std::string(128, '\0')));
    // The header says KTDL29 where KTDL30 is expected, so none of it is read. The old bytes are
    // moved unchanged to the .bad file, all 134 of them, and a new list consisting of the header
    // alone takes their place.
    engine.LoadConditionOrders("20240306");
    EXPECT_EQ(ConditionOrders.GetSize(), 0);
    EXPECT_EQ(File("DEALLIST.SET.bad").size(), 6u + 128u);
    EXPECT_EQ(File("DEALLIST.SET"), "KTDL30");
}

// Another terminal on the same user folder saves its list between this
// one's load and save: this terminal's save applies only its own additions,
// changes and removals, so neither loses the other's orders.
TEST_F(ConditionOrderStore, TwoTerminalsOnOneUserFolderKeepEachOthersOrders)
{
    // Code and creation time together identify an order. The element at index 7 is the
    // milliseconds, so different values there keep two orders for the same contract apart.
    auto made = [this](const char* code, uint16_t ms, int32_t volume) {
        ConditionOrder c = Order(code, 0);
        c.CreateTime[7] = ms;
        c.Volume = volume;
        return c;
    };
    // Produces the bytes another terminal would write. The cast selects the ConditionOrder_Save_14
    // part of the order, since just those 128 bytes go into the file.
    auto listFile = [](const std::vector<ConditionOrder>& orders) {
        std::string bytes = "KTDL30";
        for (const ConditionOrder& c : orders)
            bytes.append(reinterpret_cast<const char*>(static_cast<const ConditionOrder_Save_14*>(&c)), 128);
        return bytes;
    };
    // Reads the file back as a map, so the order of the records does not matter to the
    // comparisons. A cut-off record at the end would be skipped, and two records with the same
    // code and milliseconds would show up as one.
    auto inFile = [this] {
        std::map<std::string, int32_t> volumes;   // code and moment -> volume
        const std::string bytes = File("DEALLIST.SET");
        for (size_t at = 6; at + 128 <= bytes.size(); at += 128) {
            ConditionOrder_Save_14 r;
            std::memcpy(&r, bytes.data() + at, 128);
            volumes[std::string(r.Code) + "/" + std::to_string(r.CreateTime[7])] = r.Volume;
        }
        return volumes;
    };
    const ConditionOrder a = made("cu2405", 1, 1), b = made("IF2406", 2, 1);
    ASSERT_TRUE(WriteFileAtomic("user/8001/DEALLIST.SET", listFile({a, b})));
    engine.LoadConditionOrders("20240306");
    ASSERT_EQ(ConditionOrders.GetSize(), 2);
    // The other terminal adds c and removes b.
    const ConditionOrder c = made("cu2405", 3, 7);
    // Replaces the file without telling the engine, whose list in memory still holds a and b.
    ASSERT_TRUE(WriteFileAtomic("user/8001/DEALLIST.SET", listFile({a, c})));
    // This one adds d and changes a.
    ConditionOrders.Add(made("IF2406", 4, 2));
    // Index 0 is a, since loading kept the order of the file. The change is made directly in the
    // list, so the save has to find it by comparing with what it knew before.
    ConditionOrders.GetData()[0].Volume = 5;
    engine.SaveConditionOrders();
    EXPECT_TRUE(boxes.empty());
    // a has this terminal's volume 5 and c the other's 7, while d is new. b was in this terminal's
    // memory too, but as it was not touched here, its removal by the other terminal stands.
    EXPECT_EQ(inFile(), (std::map<std::string, int32_t>{{"cu2405/1", 5}, {"cu2405/3", 7}, {"IF2406/4", 2}}));
    // This one removes a: the other's c stays, b stays removed.
    ConditionOrders.RemoveAt(0);
    // c came into the file through the other terminal, so its presence must not be undone by a
    // save that merely removes a.
    engine.SaveConditionOrders();
    EXPECT_EQ(inFile(), (std::map<std::string, int32_t>{{"cu2405/3", 7}, {"IF2406/4", 2}}));
}

// Reading is what shortens the file: no other engine call is made here. Up to 150 records stay on
// disk, though 100 at most are returned; the 151st triggers the cut, so the file is not rewritten
// at every reading.
TEST_F(ConditionOrderStore, FiredFileIsCutToTheLastHundredAtOneHundredFiftyOne)
{
    for (int n : {150, 151}) {
        std::string bytes = "KTDD13";
        // The numbered codes show which end survives. With 151 records the last one is c150 and
        // must still be there.
        for (int i = 0; i < n; ++i) {
            ConditionOrder_Save_14 r{};
            std::snprintf(r.Code, sizeof r.Code, "c%d", i);
            bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
        }
        ASSERT_TRUE(WriteFileAtomic("user/8001/Dealed.dat", bytes));
        const std::vector<ConditionOrder_Save_14> shown = engine.ReadFiredConditionOrders();
        ASSERT_EQ(shown.size(), 100u);
        EXPECT_EQ(std::string(shown.back().Code), "c" + std::to_string(n - 1));
        // For 150 records the file stays at 6 + 150 * 128 = 19206 bytes; for 151 it shrinks to 6 +
        // 100 * 128 = 12806.
        EXPECT_EQ(File("Dealed.dat").size(), 6u + (n == 150 ? 150u : 100u) * 128u) << n;
    }
}

} // namespace

namespace {

TEST_F(ConditionOrderStore, LocalOrderRowsAndDeletionsByIdentity)
{
    // An order kept locally until trading opens, told apart by its status 'p'. Direction '1' and
    // offset '3' come out in the row text as selling and closing today's position (卖转今).
    CKestOrderField kept{};
    std::strcpy(kept.Code, "cu2405");
    std::strcpy(kept.OrderRef, "10000001");
    kept.Status = 'p';
    kept.Direction = '1';
    kept.OffsetFlag = '3';
    kept.Price = 4000;
    kept.Volume = 2;
    engine.orders.AddOrder(kept);
    ConditionOrder timed = Order("cu2405", 3);
    At(timed, 14, 5, 0);
    ConditionOrders.Add(timed);
    ConditionOrder manual = Order("IF2406", 255);
    ConditionOrders.Add(manual);
    ConditionOrder priced = Order("IF2406", 0);
    const double trigger = 3500;
    std::memcpy(priced.TriggerValue, &trigger, 8);
    ConditionOrders.Add(priced);
    // The rows do not follow the list. It holds the time order, the manual one and the price
    // order, while the rows give the kept order, then the price order, then the time order.
    engine.ListAutoOrders();
    ASSERT_EQ(engine.localOrderRows.size(), 3u); // the manual order is not shown
    EXPECT_EQ(engine.localOrderRows[0].texts[3], u8"开盘后, 以价格 4000.000 卖转今"_gbk);
    EXPECT_EQ(engine.localOrderRows[1].texts[3], u8"当 最新价>=3500.00 时以 对手价 调整2价位 买订立"_gbk);
    EXPECT_EQ(engine.localOrderRows[2].texts[3], u8"当时间到达 14:05:00 时以 对手价 调整2价位 买订立"_gbk);
    // The row's number combines a base for the type of entry with its index, here 0 for the time
    // order. The kept order at index 0 is addressed below as 100000000.
    EXPECT_EQ(engine.localOrderRows[2].data, 300000000);

    // The list changed under the page: the row's index now names another order.
    ConditionOrders.RemoveAt(0);
    // Index 0 now holds the manual order, which is not the one the row was made from. The deletion
    // is refused instead of removing the wrong order, and the rows have to be listed again.
    EXPECT_FALSE(engine.DeleteLocalOrder(300000000));
    EXPECT_EQ(ConditionOrders.GetSize(), 2);
    engine.ListAutoOrders();
    EXPECT_TRUE(engine.DeleteLocalOrder(engine.localOrderRows[1].data));
    EXPECT_EQ(ConditionOrders.GetSize(), 1);

    // An order return sorted in front of the kept order: still found by its reference.
    CKestOrderField real{};
    std::strcpy(real.OrderRef, "           1");
    real.Status = '3';
    engine.orders.AddOrder(real);
    // The reference beginning with spaces sorts before 10000001, so the kept order moves from
    // index 0 to 1 while its row still says 0.
    engine.orders.SortByRef();
    EXPECT_TRUE(engine.DeleteLocalOrder(100000000));
    ASSERT_EQ(engine.orders.GetSize(), 1);
    // Status '3' belongs to the order return, so the entry that was deleted is the kept one.
    EXPECT_EQ(engine.orders.GetData()[0].Status, '3');
    EXPECT_FALSE(engine.DeleteLocalOrder(0)); // a separator
}

} // namespace

namespace {

TEST_F(ConditionOrderStore, PageShowsActiveAndFiredOrdersAndActsByIdentity)
{
    ConditionOrder priced = Order("cu2405", 0);
    const double trigger = 3500;
    std::memcpy(priced.TriggerValue, &trigger, 8);
    priced.ConfirmTicks = 2;
    priced.StopPrice = 3480;
    priced.ProfitPrice = 3560;
    priced.CancelSeconds = 5;
    priced.ReOrder = 1;
    ConditionOrders.Add(priced);
    ConditionOrder timed = Order("IF2406", 3);
    At(timed, 14, 55, 0);
    timed.PriceKind = 2;
    timed.OrderPrice = 3601.2;
    timed.Direction = '1';
    timed.OffsetFlag = '1';
    timed.ExpiryDate = 20240306;
    ConditionOrders.Add(timed);
    ConditionOrder opening = Order("cu2405", 2);
    opening.StateBits = 1;
    ConditionOrders.Add(opening);
    ConditionOrders.Add(Order("IF2406", 255));

    // Rows come newest first: the order added first is row 3 and the manual one, added last, is
    // row 0. Argument 0 asks for the active orders.
    const std::vector<PanelRow> rows = engine.ConditionOrderRows(0);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[3].texts[1], u8"cu2405 最新价 连续2笔 >= 3500.00"_gbk);
    EXPECT_EQ(rows[3].texts[2], u8"对手价 向上调整2个价位"_gbk);
    // Stop, trailing distance and profit price share one column. The trailing distance was not set
    // and is shown as 0.00, not left out.
    EXPECT_EQ(rows[3].texts[4], "3480.00 / 0.00 / 3560.00");
    EXPECT_EQ(rows[3].texts[5], u8"5秒"_gbk);
    EXPECT_EQ(rows[3].texts[6], u8"√"_gbk);
    EXPECT_EQ(rows[2].texts[1], u8"IF2406 时间到达 14:55:00"_gbk);
    EXPECT_EQ(rows[2].texts[3], u8"卖转让 1手"_gbk);
    EXPECT_EQ(rows[1].texts[0], u8"暂停"_gbk);

    ShownPage shown(engine);
    TForm& host = shown.host;
    TConditionOrderPage& page = shown.page;
    GuiTest::DrawPending(host.Handle());
    EXPECT_EQ(page.XPListViewConditionOrder->Items()->Count(), 4);
    EXPECT_FALSE(SaveScreenshot(host.Handle(), "trading-condition-orders").empty());

    // Only a selection of paused orders hands its code to the order entry.
    std::vector<std::string> chosenCodes;
    // The callback notes each code handed over, so the size of the vector also shows when a
    // selection handed over nothing.
    page.instrumentChosen = [&](const std::string& code) { chosenCodes.push_back(code); };
    TListItems* rowsShown = page.XPListViewConditionOrder->Items();
    EXPECT_EQ(rowsShown->Item(1)->ImageIndex, 1) << "the paused order's picture";
    EXPECT_EQ(rowsShown->Item(0)->ImageIndex, 0);
    page.XPListViewConditionOrder->SetSelected(rowsShown->Item(0)); // active
    EXPECT_TRUE(chosenCodes.empty());
    EXPECT_EQ(page.XPButtonCOPause->Caption(), u8"暂停"_gbk);
    page.XPListViewConditionOrder->SetSelected(rowsShown->Item(1)); // paused
    ASSERT_EQ(chosenCodes.size(), 1u);
    EXPECT_EQ(chosenCodes[0], "cu2405");
    EXPECT_EQ(page.XPButtonCOPause->Caption(), u8"启用"_gbk);
    // Selecting through the item adds it to the selection, whereas SetSelected of the list view
    // above chose a single row. With a mixed selection the button offers to pause, and no second
    // code is handed over.
    rowsShown->Item(0)->SetSelected(true); // one paused, one active
    EXPECT_EQ(chosenCodes.size(), 1u);
    EXPECT_EQ(page.XPButtonCOPause->Caption(), u8"暂停"_gbk);
    page.XPListViewConditionOrder->ClearSelection();

    // A firing between the selection and the command leaves the others found.
    const std::vector<ConditionOrder_Save_14> chosen = {ConditionOrders.GetData()[1]};
    // The chosen record was copied at index 1 before this removal and now stands at index 0. The
    // calls below must find it by its identity, because the old index would lead to the paused
    // opening order.
    ConditionOrders.RemoveAt(0);
    engine.PauseConditionOrders(chosen, true);
    EXPECT_EQ(ConditionOrders.GetData()[0].StateBits & 1, 1);
    // The order has just been paused and its time is 14:55 while the clock says 09:30. Firing by
    // hand passes over both, sends it and takes it off the list.
    engine.FireConditionOrdersByHand(chosen);
    EXPECT_EQ(ConditionOrders.GetSize(), 2);
    EXPECT_EQ(Library::placed.size(), 1u);

    // Tab 1 lists the fired orders. Its single row is the order fired by hand just above; the one
    // taken out with RemoveAt leaves no record there.
    page.XPTabControl4->SetTabIndex(1);
    page.Fill();
    GuiTest::DrawPending(host.Handle());
    EXPECT_EQ(page.XPListViewConditionOrder->Items()->Count(), 1);
    EXPECT_FALSE(SaveScreenshot(host.Handle(), "trading-condition-orders-fired").empty());
    host.Close();
}

} // namespace

namespace {

// The columns start as laid out; each tab changes only its own ones, so the
// fired list shows the quantity column as wide as the active list left it.
TEST_F(ConditionOrderStore, EachTabSetsOnlyItsOwnColumns)
{
    TForm host(nullptr);
    TConditionOrderPage page(&host, engine);
    TListColumns* columns = page.XPListViewConditionOrder->Columns();
    struct Step {
        int tab;
        const char8_t* first;
        int widths[5];
        const char8_t* last;
    };
    // Column 3 is the one to watch. The fired tab does not set it, so it starts at the laid-out
    // 100, becomes 120 when the active tab is filled, and is still 120 on returning to the fired
    // tab. The other four widths and the captions change back.
    const Step steps[] = {
        {1, u8"触发时间", {132, 210, 156, 100, 168}, u8"触发方式"},
        {0, u8"状态", {60, 206, 156, 120, 162}, u8"有效期"},
        {1, u8"触发时间", {132, 210, 156, 120, 168}, u8"触发方式"},
    };
    for (const Step& step : steps) {
        page.XPTabControl4->SetTabIndex(step.tab);
        page.Fill();
        // The _gbk suffix can be applied to a literal alone, so text that comes out of a table is
        // converted by GbkLiteral.
        EXPECT_EQ(columns->Items(0)->Caption, GbkLiteral(step.first)) << "tab " << step.tab;
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ(columns->Items(c)->Width, step.widths[c]) << "tab " << step.tab << ", column " << c;
        EXPECT_EQ(columns->Items(7)->Caption, GbkLiteral(step.last));
    }
}

TEST_F(ConditionOrderStore, PausingKeepsTheSelectionAndOffersToResume)
{
    // The volumes 1, 2 and 3 stand at indexes 0, 1 and 2 of the list, but the newest is shown
    // first. Rows 0 and 2 are therefore indexes 2 and 0, and row 1 is index 1 either way.
    for (int volume : {1, 2, 3}) {
        ConditionOrder c = Order(volume == 2 ? "IF2406" : "cu2405", 255);
        c.Volume = volume;
        ConditionOrders.Add(c);
    }
    ShownPage shown(engine);
    TForm& host = shown.host;
    TConditionOrderPage& page = shown.page;
    TListItems* rows = page.XPListViewConditionOrder->Items();
    ASSERT_EQ(rows->Count(), 3);
    rows->Item(0)->SetSelected(true);
    rows->Item(2)->SetSelected(true);
    // Pausing fills the list anew. The selection has to be carried over, or the button could not
    // switch to resuming and the second click below would have nothing to act on.
    page.XPButtonCOPause->Click();
    ASSERT_EQ(rows->Count(), 3);
    for (int r : {0, 2}) {
        EXPECT_TRUE(rows->Item(r)->Selected()) << r;
        EXPECT_EQ(rows->Item(r)->Caption(), u8"暂停"_gbk) << r;
        EXPECT_EQ(rows->Item(r)->ImageIndex, 1) << r;
    }
    EXPECT_EQ(rows->Item(1)->Caption(), u8"正常"_gbk);
    EXPECT_EQ(page.XPButtonCOPause->Caption(), u8"启用"_gbk);
    EXPECT_EQ(page.XPButtonCOPause->Tag(), 1);
    EXPECT_EQ(ConditionOrders.GetData()[0].StateBits & 1, 1);
    EXPECT_EQ(ConditionOrders.GetData()[1].StateBits & 1, 0);
    // Nothing is selected again before this click: it resumes the same two orders because the
    // selection outlived the first one.
    page.XPButtonCOPause->Click();
    EXPECT_EQ(rows->Item(0)->Caption(), u8"正常"_gbk);
    EXPECT_EQ(page.XPButtonCOPause->Caption(), u8"暂停"_gbk);
    host.Close();
}

// The list is written to a .new file beside the old one, which is replaced once the whole is
// written. Each failure is provoked through the file system, and after each the old file must be
// unchanged byte for byte.
TEST_F(ConditionOrderStore, EachSaveFailureHasItsOwnWordAndKeepsTheLastWholeList)
{
    ConditionOrders.Add(Order("cu2405", 255));
    engine.SaveConditionOrders();
    const std::string whole = File("DEALLIST.SET");
    ASSERT_GT(whole.size(), 6u);
    ConditionOrders.Add(Order("IF2406", 255));
    // A limit of 3 bytes is too small for the 6-byte header. A limit of 16 lets the header through
    // and breaks off 10 bytes into the first record, which gives the other message.
    struct Case {
        const char* name;
        rlim_t limit; // bytes a file may grow to; RLIM_INFINITY for none
        bool blocked; // the new file cannot be made
        const char8_t* box;
    } cases[] = {
        {"cannot be made: no box", RLIM_INFINITY, true, nullptr},
        {"header fails", 3, false, u8"写文件失败，条件单无法保存。  "},
        {"a record fails", 6 + 10, false, u8"写文件失败，条件单未能全部保存。  "},
    };
    struct rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // By default the system ends a process that writes past its file size limit. With the signal
    // ignored the write fails with an error, which is what the engine has to handle.
    auto oldSignal = signal(SIGXFSZ, SIG_IGN);
    for (const Case& c : cases) {
        boxes.clear();
        // A folder with the name of the new file makes it impossible to create that file, while
        // the old list beside it stays readable.
        if (c.blocked)
            CreateDirectory("user/8001/DEALLIST.SET.new");
        struct rlimit limit = saved;
        // Just the soft limit is lowered; the hard one stays as it was, so the process may raise
        // the soft limit again afterwards.
        limit.rlim_cur = c.limit;
        setrlimit(RLIMIT_FSIZE, &limit);
        engine.SaveConditionOrders();
        // Put back at once, because the limit applies to the whole process, including what the
        // test program itself writes.
        setrlimit(RLIMIT_FSIZE, &saved);
        if (c.blocked)
            RemoveDirectory("user/8001/DEALLIST.SET.new");
        if (c.box) {
            ASSERT_EQ(boxes.size(), 1u) << c.name;
            EXPECT_EQ(boxes[0], GbkLiteral(c.box)) << c.name;
        } else {
            EXPECT_TRUE(boxes.empty()) << c.name;
        }
        EXPECT_EQ(File("DEALLIST.SET"), whole) << c.name;
    }
    signal(SIGXFSZ, oldSignal);
    engine.SaveConditionOrders();
    // The second order was in memory during all the failures and was not lost, so the first save
    // that succeeds writes it.
    EXPECT_GT(File("DEALLIST.SET").size(), whole.size());
}

TEST_F(ConditionOrderStore, LocalOrdersPageListsWhatTheLoginFound)
{
    CKestOrderField kept{};
    std::strcpy(kept.Code, "cu2405");
    std::strcpy(kept.ExchangeId, "SHFE");
    std::strcpy(kept.OrderRef, "10000001");
    kept.Status = 'p';
    kept.Direction = '1';
    kept.OffsetFlag = '3';
    kept.HedgeFlag = '1';
    kept.PriceType = '2';
    kept.Price = 4000;
    kept.Volume = 2;
    engine.orders.AddOrder(kept);
    ConditionOrder priced = Order("IF2406", 1);
    const double trigger = 3480.2;
    std::memcpy(priced.TriggerValue, &trigger, 8);
    ConditionOrders.Add(priced);
    engine.ListAutoOrders();

    TForm host(nullptr);
    host.SetBounds(0, 0, 590, 290);
    TLocalOrdersPage page(&host, engine);
    page.Layout(580, 280);
    page.Fill();
    host.Show();
    GuiTest::DrawPending(host.Handle());
    ASSERT_EQ(page.XPListView5->Items()->Count(), 2);
    EXPECT_FALSE(SaveScreenshot(host.Handle(), "trading-local-orders").empty());

    // "删除" in the last column removes that row's entry only.
    const RECT cell = page.XPListView5->SubItemRect(1, 4);
    // The handler is called with a point just inside the last cell of row 1. That row is the
    // condition order, as the kept order comes first in the list.
    page.XPListView5->OnMouseDown(nullptr, mbLeft, TShiftState(), cell.left + 5, cell.top + 3);
    EXPECT_EQ(ConditionOrders.GetSize(), 0);
    EXPECT_EQ(engine.orders.GetSize(), 1);
    EXPECT_EQ(page.XPListView5->Items()->Count(), 1);

    // Entering trading hands the kept order to OrderInsert and removes it from the engine's
    // orders, so it cannot go out a second time.
    engine.EnterTrading(); // the page's 确认: the kept order goes out
    EXPECT_TRUE(engine.tradingReady);
    EXPECT_EQ(Library::placed.size(), 1u);
    EXPECT_EQ(engine.orders.GetSize(), 0);
    host.Close();
}

} // namespace

namespace {

TEST_F(ConditionOrderStore, TheDialogsCommitRefusesInItsOrderAndKeepsWhatIsTyped)
{
    // Answers yes to any question, so just a refusal can stop a commit. The prices 98, 99 and 100
    // are whole multiples of 0.2 and give no cause for a question.
    const auto never = [](const std::string&) { return true; };
    // An empty refusal marks the case that must be saved. A buy's stop has to lie strictly below
    // the trigger: 100 against 100 is refused, 99 passes. The sell at the opening has no trigger
    // price, so its profit price is measured against the order price of 100. The manual buy has
    // neither number, which leaves stop against profit, 99 against 98. A trailing distance without
    // a stop is refused by itself.
    struct Case {
        char direction;
        uint8_t kind;
        double trigger;
        const char* price;
        double stop, floatDistance, profit;
        const char* refusal;
    } cases[] = {
        {'0', 0, 0, "对手价", 0, 0, 0, "请指定条件价格。  "},
        {'0', 0, 100, "对手价", 100, 0, 0, "止损价应小于触发价格。  "},
        {'0', 0, 100, "对手价", 99, 0, 0, ""},
        {'1', 2, 0, "100", 0, 0, 100, "止盈价应小于下单价格。  "},
        {'0', 255, 0, "对手价", 99, 0, 98, "止损价应小于止盈价。  "},
        {'0', 255, 0, "对手价", 0, 1, 0, "浮动止损必须与止损同时指定，单独使用时浮动止损无效。  "},
    };
    for (const Case& c : cases) {
        ConditionOrderForm form;
        form.code = "CU2405";
        form.direction = c.direction;
        form.triggerKind = c.kind;
        form.triggerPrice = c.trigger;
        form.priceText = Utf8ToGbk(c.price);
        form.stop = c.stop;
        form.floatDistance = c.floatDistance;
        form.profit = c.profit;
        const ConditionOrderCommit r = CommitConditionOrder(engine, form, nullptr, never);
        EXPECT_EQ(r.refusal, Utf8ToGbk(c.refusal)) << c.refusal;
        EXPECT_EQ(r.saved, *c.refusal == '\0');
    }
    ASSERT_EQ(ConditionOrders.GetSize(), 1);
    // The form was given CU2405; the order stores the code as the contract table spells it.
    EXPECT_STREQ(ConditionOrders.GetData()[0].Code, "cu2405");
    EXPECT_EQ(ConditionOrders.GetData()[0].PriceKind, 1);

    ConditionOrderForm closing;
    closing.code = "cu2405";
    closing.offset = '1';
    closing.triggerKind = 2;
    closing.priceText = u8"对手价"_gbk;
    closing.stop = 50; // a closing order carries no stops
    closing.autoCancel = true;
    EXPECT_TRUE(CommitConditionOrder(engine, closing, nullptr, never).saved);
    EXPECT_EQ(double(ConditionOrders.GetData()[1].StopPrice), 0);
    // The form asks for automatic cancel without naming a time, and 5 seconds are used.
    EXPECT_EQ(ConditionOrders.GetData()[1].CancelSeconds, 5);
}

TEST_F(ConditionOrderStore, TickMultiplesAreAskedAboutOnlyWithAPriceStep)
{
    ConditionOrderForm form;
    form.code = "cu2405"; // price step 0.2
    form.triggerKind = 255;
    form.priceText = u8"对手价"_gbk;
    // 100.3 / 0.2 = 501.5, so the stop is not on a price step and the commit has to ask.
    form.stop = 100.3;
    int asked = 0;
    std::string question;
    // The comma expression counts the question and then answers false, which leaves the order
    // unsaved.
    EXPECT_FALSE(CommitConditionOrder(engine, form, nullptr, [&](const std::string& q) {
                     question = q;
                     return ++asked, false;
                 }).saved);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(question, "止损价不是 0.20 的倍数。如启用了“止损时以止损价下单”功能，下单可能失败。  \r\n"
                        u8"如需修改止损价，请点击“取消”。  "_gbk);
    // The trailing distance moves the stop: its warning names the stop price's orders.
    ConditionOrderForm trailing = form;
    // 100.2 is 501 steps and passes; the distance of 0.3 is one and a half steps, so the question
    // is about that one.
    trailing.stop = 100.2;
    trailing.floatDistance = 0.3;
    EXPECT_FALSE(CommitConditionOrder(engine, trailing, nullptr, [&](const std::string& q) {
                     question = q;
                     return false;
                 }).saved);
    EXPECT_EQ(question, "浮动止损不是 0.20 的倍数。如启用了“止损时以止损价下单”功能，下单可能失败。  \r\n"
                        u8"如需修改浮动止损，请点击“取消”。  "_gbk);
    EXPECT_TRUE(CommitConditionOrder(engine, form, nullptr, [&](const std::string&) { return ++asked, true; }).saved);
    // A yes saves the price as typed; it is not rounded to a step.
    EXPECT_DOUBLE_EQ(ConditionOrders.GetData()[0].StopPrice, 100.3);

    // Without a price step there is nothing to be a multiple of. The callback would answer false,
    // so a saved order also shows that it was not called.
    FindContract("cu2405")->PriceTick = 0;
    asked = 0;
    EXPECT_TRUE(CommitConditionOrder(engine, form, nullptr, [&](const std::string&) { return ++asked, false; }).saved);
    EXPECT_EQ(asked, 0);

    // Editing writes over the order it was opened for, wherever it stands now.
    const ConditionOrder_Save_14 edited = ConditionOrders.GetData()[1];
    // The edited order moves from index 1 to 0. The commit gets a copy of the record and not an
    // index, finds the order by it and overwrites it, so the size stays 1.
    ConditionOrders.RemoveAt(0);
    form.volume = 7;
    EXPECT_TRUE(CommitConditionOrder(engine, form, &edited, [](const std::string&) { return true; }).saved);
    ASSERT_EQ(ConditionOrders.GetSize(), 1);
    EXPECT_EQ(ConditionOrders.GetData()[0].Volume, 7);
}

} // namespace

namespace {

TEST_F(ConditionOrderStore, DialogMakesAnOrderOrSaysWhyNot)
{
    WritePrivateProfileString("UI", "SetCO", "1", "user/8001/Consign.ini"); // opens in the advanced mode
    TSetConditionOrderDlg dialog(nullptr, engine);
    dialog.PrefillNew(*FindContract("cu2405"), 0, 0, u8"对手价"_gbk, 2);
    dialog.XPPriceEdit3->SetText("3480");
    dialog.XPPriceEdit5->SetText("3560");
    dialog.Show();
    GuiTest::DrawPending(dialog.Handle());
    EXPECT_FALSE(SaveScreenshot(dialog.Handle(), "trading-condition-dialog").empty());

    // A refused entry shows its box and leaves the dialog usable: the same dialog is completed and
    // confirmed a few lines below.
    dialog.XPButton1->Click(); // no trigger price yet
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], u8"请指定条件价格。  "_gbk);
    EXPECT_EQ(ConditionOrders.GetSize(), 0);
    dialog.XPPriceEdit2->SetText("3500");
    dialog.XPButton1->Click();
    ASSERT_EQ(ConditionOrders.GetSize(), 1);
    const ConditionOrder& c = ConditionOrders.GetData()[0];
    // Nothing above sets the cancel time, the reordering or the two confirming ticks. They are
    // what the advanced mode starts with; an order made in the simple mode gets -1 as its cancel
    // time.
    EXPECT_EQ(c.CancelSeconds, 5);
    EXPECT_EQ(c.ReOrder, 1);
    EXPECT_DOUBLE_EQ(c.StopPrice, 3480);
    EXPECT_EQ(c.ConfirmTicks, 2);
    dialog.Close();

    TSetConditionOrderDlg edit(nullptr, engine);
    // The way back: the stored record fills a second dialog, whose form must return the values
    // that were typed into the first.
    edit.PrefillEdit(*FindContract("cu2405"), ConditionOrders.GetData()[0]);
    EXPECT_EQ(edit.Form().stop, 3480);
    EXPECT_EQ(edit.Form().triggerPrice, 3500);
    EXPECT_EQ(edit.Form().priceText, u8"对手价"_gbk);
}

// Editing a time-triggered order shows 0 as its trigger price; the offsets
// stand in their own order whatever order the template lists them in; "确定"
// leaves every up-down on the value it clamped.
TEST_F(ConditionOrderStore, EditShowsZeroTriggerOffsetsKeepTheirOrderAndOkClampsTheUpDowns)
{
    // The template names the offsets with 转今优先 first and 订立 last, the opposite of the order in
    // which the buttons must appear.
    dir.Write("cfg/consign.ini", u8"[UI]\r\nOffsetFlagList=转今优先,转让,订立\r\n"_gbk);
    ConditionOrder timed = Order("cu2405", 3);
    At(timed, 14, 30, 0);
    timed.CancelSeconds = 9;
    TSetConditionOrderDlg dialog(nullptr, engine);
    dialog.PrefillEdit(*FindContract("cu2405"), timed);
    EXPECT_EQ(std::atof(std::string(dialog.XPPriceEdit2->Text()).c_str()), 0.0);
    EXPECT_FALSE(std::string(dialog.XPPriceEdit2->Text()).empty());

    // This offset is not in the template, so its button is hidden. The visible ones stand 60 apart
    // and leave no gap for it.
    EXPECT_FALSE(dialog.XPRadioButton4->Visible());
    const int left = dialog.XPRadioButton3->Left();
    EXPECT_EQ(dialog.XPRadioButton5->Left() - left, 60);  // 转让 second
    EXPECT_EQ(dialog.XPRadioButton10->Left() - left, 120); // 转今优先 last

    // The time of 9 seconds in the order switches the automatic cancel on. The clamping below
    // concerns its field, so it has to be visible and checked.
    ASSERT_TRUE(dialog.XPCheckBox8->Visible() && dialog.XPCheckBox8->Checked());
    const struct {
        const char* typed;
        int position;
    } seconds[] = {{"0", 1}, {"40000", 32767}, {"12", 12}};
    // The range is 1 to 32767: 0 is raised to 1, 40000 is lowered to 32767 and 12 stays. The last
    // case also shows that a clamped value does not stick.
    for (const auto& c : seconds) {
        dialog.XPEdit14->SetText(c.typed);
        dialog.XPButton1->Click();
        EXPECT_EQ(dialog.XPUpDown14->Position(), c.position) << c.typed;
    }

    // The lots take digits only, and their arrows step from what was typed.
    dialog.XPEdit3->SetText("");
    for (char c : {'7', 'x'})
        SendMessage(dialog.XPEdit3->Handle(), WM_CHAR, WPARAM(c), 0);
    // The x was swallowed, leaving 7 in the edit, and one step up gives 8. The up-down must start
    // from the typed text, not from a position it remembered.
    dialog.XPUpDown3->Step(btNext);
    EXPECT_EQ(std::string(dialog.XPEdit3->Text()), "8");
}

// The four triggers are one choice though each sits in a row of its own: a
// click on one clears the others and enables only its own fields.
TEST_F(ConditionOrderStore, ATriggerClickedWithThePointerIsTheOnlyOneChosen)
{
    TSetConditionOrderDlg dialog(nullptr, engine);
    dialog.PrefillNew(*FindContract("cu2405"), 0, 0, u8"对手价"_gbk, 1);
    dialog.Show();
    GuiTest::DrawPending(dialog.Handle());
    ASSERT_TRUE(dialog.XPRadioButton6->Checked());
    // The price trigger is checked at the start and is clicked last, so each of the three clicks
    // changes the choice.
    for (TXPRadioButton* clicked : {dialog.XPRadioButton8, dialog.XPRadioButton7, dialog.XPRadioButton6}) {
        GuiTest::PointerClick(clicked->Handle(), 7, clicked->Height() / 2);
        for (TXPRadioButton* r : {dialog.XPRadioButton6, dialog.XPRadioButton7, dialog.XPRadioButton8,
                                  dialog.XPRadioButton9})
            EXPECT_EQ(r->Checked(), r == clicked);
        // The price edit belongs to the first trigger and the time picker to the third. When the
        // opening trigger is clicked, both have to be disabled.
        EXPECT_EQ(dialog.XPPriceEdit2->Enabled(), clicked == dialog.XPRadioButton6);
        EXPECT_EQ(dialog.DateTimePicker1->Enabled(), clicked == dialog.XPRadioButton8);
    }
    // The one that lost its dot is drawn again, not left showing it.
    ASSERT_TRUE(GuiTest::PumpUntil([&] { return !GetUpdateRect(dialog.XPRadioButton6->Handle(), nullptr, FALSE); }));
    // By now the earlier drawing is finished and no update is pending for the first button, so an
    // update region found after this line comes from the change made here.
    dialog.XPRadioButton9->SetChecked(true);
    EXPECT_FALSE(dialog.XPRadioButton6->Checked());
    // Has to be asked before any messages are handled, as painting the button would empty its
    // update region.
    EXPECT_TRUE(GetUpdateRect(dialog.XPRadioButton6->Handle(), nullptr, FALSE));
    dialog.Close();
}

TEST_F(ConditionOrderStore, AListThatCannotGrowIsAnErrorWhileAWrongEntryIsAWarning)
{
    TSetConditionOrderDlg dialog(nullptr, engine);
    dialog.PrefillNew(*FindContract("cu2405"), 0, 0, u8"对手价"_gbk, 2);
    dialog.XPButton1->Click(); // no trigger price
    dialog.XPPriceEdit2->SetText("3500");
    // Raising the size to the capacity uses up the spare room, so adding one more order must
    // request a larger block.
    ConditionOrders.SetSize(ConditionOrders.GetCapacity()); // full: the next order needs more room
    const int full = ConditionOrders.GetSize();
    // Refuses requests from the size of full + 1 orders upwards, the least that growing the list
    // needs. Smaller requests still succeed, so the dialog can show its message.
    EMemRefuseFrom(sizeof(ConditionOrder) * (full + 1));
    dialog.XPButton1->Click();
    // Switched off directly after the click, before the test makes requests of its own.
    EMemRefuseFrom(0);
    // The boxes are compared as whole lists, which checks that the wrong entry and the lack of
    // memory gave one box each, in this order, with the matching icons.
    EXPECT_EQ(boxes, (std::vector<std::string>{u8"请指定条件价格。  "_gbk, u8"内存不足，无法添加条件单。"_gbk}));
    EXPECT_EQ(boxIcons, (std::vector<UINT>{MB_ICONWARNING, MB_ICONERROR}));
    EXPECT_EQ(ConditionOrders.GetSize(), full);
    EXPECT_EQ(dialog.ModalResult(), mrNone); // the dialog stays for another try
}

} // namespace

namespace {

TEST_F(ConditionOrderStore, ModifyPausesTheOrderWhileItsDialogIsOpenAndWritesTheEdit)
{
    // This table replaces the one from SetUp, because the order here needs a contract with a stock
    // number of its own. The array is read again in the loop below, so the table must not be
    // replaced before then.
    auto* table = new CContractInfo[1]{};
    std::strcpy(table[0].Code, "cu2405");
    std::strcpy(table[0].ExchangeId, "SHFE");
    table[0].PriceTick = 0.2;
    table[0].Stock.market = 0;
    table[0].Stock.group = 0;
    table[0].Stock.index = 7;
    ReplaceContractTable(table, 1);
    TForm host(nullptr);
    TConditionOrderPage page(&host, engine);
    page.SetParent(&host);
    page.SetBounds(0, 0, 890, 230);

    // Pausing beforehand and confirming are varied independently. The volume depends on the
    // confirmation alone and the final pause bit on the earlier state alone.
    struct Case {
        bool pausedBefore;
        bool ok;
        int volumeAfter;
    } cases[] = {{false, true, 5}, {false, false, 1}, {true, true, 5}, {true, false, 1}};
    for (const Case& c : cases) {
        ConditionOrders.RemoveAll();
        ConditionOrder order = Order("cu2405", 2);
        order.Stock = table[0].Stock;
        order.StateBits = c.pausedBefore ? 1 : 0;
        ConditionOrders.Add(order);
        page.Fill();
        page.XPListViewConditionOrder->SetSelected(page.XPListViewConditionOrder->Items()->Item(0));
        // Stays -1 if the dialog is never run, so that case cannot pass for an order that was
        // paused or active.
        int pausedDuring = -1;
        // Takes the place of the modal loop, so the test can look at the order while the page
        // believes the dialog is open. The cast relies on the page passing its
        // TSetConditionOrderDlg here.
        page.runDialog = [&](TForm& form) {
            pausedDuring = ConditionOrders.GetData()[0].StateBits & 1;
            if (!c.ok)
                return int(mrCancel);
            auto& dialog = static_cast<TSetConditionOrderDlg&>(form);
            dialog.XPEdit3->SetText("5");
            dialog.XPButton1->Click();
            return int(dialog.ModalResult());
        };
        page.Button6->Click();
        EXPECT_EQ(pausedDuring, 1);
        ASSERT_EQ(ConditionOrders.GetSize(), 1);
        // The pause during the dialog is temporary. The bit returns to what it was, also after a
        // cancel, and an order the user had paused is not started by being edited.
        EXPECT_EQ(ConditionOrders.GetData()[0].StateBits & 1, c.pausedBefore ? 1 : 0);
        EXPECT_EQ(ConditionOrders.GetData()[0].Volume, c.volumeAfter);
    }
    EXPECT_FALSE(File("DEALLIST.SET").empty());
    EXPECT_TRUE(boxes.empty()) << GbkToUtf8(boxes.empty() ? "" : boxes[0]);

    // Without the right nothing opens.
    engine.conditionOrderRight = false;
    bool opened = false;
    // Notes that it was called and answers with a cancel. As opened must stay false, the right is
    // checked before the dialog is run, not when it is confirmed.
    page.runDialog = [&](TForm&) { return opened = true, int(mrCancel); };
    page.Button6->Click();
    EXPECT_FALSE(opened);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], u8"您没有使用条件单的权限。  "_gbk);
}

} // namespace

namespace {

TEST_F(ConditionOrderStore, SimpleModeSumsUpTheOrderAndTheAdvancedPickersFillTheirEdits)
{
    TSetConditionOrderDlg dialog(nullptr, engine);
    dialog.PrefillNew(*FindContract("cu2405"), 0, 0, u8"对手价"_gbk, 3);
    dialog.Show();
    GuiTest::DrawPending(dialog.Handle());
    // No setting for the advanced mode was written to Consign.ini in this test, so the dialog
    // opens in the simple one.
    EXPECT_FALSE(dialog.Advanced());
    EXPECT_FALSE(dialog.Panel3->Visible());
    EXPECT_FALSE(dialog.XPComboBox4->Visible());
    EXPECT_EQ(GbkToUtf8(dialog.Label2->Caption()), "cu2405，价格 对手价，数量 3");
    EXPECT_EQ(GbkToUtf8(dialog.XPButton3->Caption()), "高级");
    EXPECT_FALSE(SaveScreenshot(dialog.Handle(), "condition-dialog-simple").empty());
    // An order made here: the panel's values, no automatic cancel.
    dialog.XPPriceEdit2->SetText("3500");
    dialog.XPButton1->Click();
    ASSERT_EQ(ConditionOrders.GetSize(), 1);
    EXPECT_EQ(ConditionOrders.GetData()[0].Volume, 3);
    EXPECT_EQ(ConditionOrders.GetData()[0].CancelSeconds, -1);

    const int simpleHeight = dialog.ClientHeight();
    dialog.XPButton3->Click();
    EXPECT_TRUE(dialog.Advanced());
    EXPECT_TRUE(dialog.Panel3->Visible());
    EXPECT_EQ(GbkToUtf8(dialog.XPButton3->Caption()), "简化");
    EXPECT_GT(dialog.ClientHeight(), simpleHeight);
    // The growth in height is not enough by itself: the confirm button must also move below the
    // panel that has just appeared.
    EXPECT_GT(dialog.XPButton1->Top(), dialog.Panel3->Top() + dialog.Panel3->Height());

    // The price's choices and the volume picker.
    dialog.XPPriceEdit1->OnClick(nullptr);
    EXPECT_TRUE(dialog.XPListBox1->Visible());
    // Choices are made by setting the index and then calling the click handler, which copies the
    // word into the price edit and closes the list.
    dialog.XPListBox1->SetItemIndex(1);
    dialog.XPListBox1->OnClick(nullptr);
    EXPECT_EQ(GbkToUtf8(dialog.XPPriceEdit1->Text()), "挂单价");
    EXPECT_FALSE(dialog.XPListBox1->Visible());
    dialog.XPEdit3->OnClick(nullptr);
    ASSERT_TRUE(dialog.PanelVolumePicker1->Visible());
    // The button is found by its Tag, which holds the number of lots, and not by its position or
    // caption.
    for (int i = 0; i < dialog.PanelVolumePicker1->ControlCount(); ++i)
        if (auto* b = dynamic_cast<TXPButton*>(dialog.PanelVolumePicker1->Controls(i)); b && b->Tag() == 10)
            b->Click();
    EXPECT_EQ(std::string(dialog.XPEdit3->Text()), "10");
    EXPECT_FALSE(dialog.PanelVolumePicker1->Visible());
    // A word that is no price is put right when the edit is left.
    dialog.XPPriceEdit1->SetText("abc");
    dialog.XPPriceEdit1->OnExit(nullptr);
    EXPECT_EQ(GbkToUtf8(dialog.XPPriceEdit1->Text()), "对手价");

    // Price steps by the up-downs (which never move) and the wheel, on the tick 0.2.
    dialog.XPPriceEdit3->SetText("3480");
    dialog.XPUpDownP3->Step(btNext);
    // One step is the contract's price step and not 1: 3480 + 0.2 = 3480.20, written with two
    // decimals.
    EXPECT_EQ(std::string(dialog.XPPriceEdit3->Text()), "3480.20");
    EXPECT_EQ(dialog.XPUpDownP3->Position(), 0);
    dialog.XPPriceEdit5->SetText("3560");
    dialog.XPPriceEdit5->SetFocus();
    // A turn of -120 is one notch downwards. The message goes to the dialog, which passes the step
    // to the focused edit: 3560 - 0.2 = 3559.80.
    SendMessage(dialog.Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-120)), 0);
    EXPECT_EQ(std::string(dialog.XPPriceEdit5->Text()), "3559.80");
    dialog.Close();
}

TEST_F(ConditionOrderStore, InstrumentComesFromAGroupOrAShortcutAndOffsetsFollowTheTemplate)
{
    dir.Write("cfg/consign.ini", u8"[UI]\r\nOffsetFlagList=订立,转昨\r\n"_gbk);
    ContractNameList group{};
    std::strcpy(group.Name, "股指");
    // First and Last are indexes into the contract table, both included, so this group holds the
    // single contract IF2406 at index 1.
    group.First = group.Last = 1;
    ContractGroups.Add(group);
    ShortContractName shortcut{};
    std::strcpy(shortcut.Code, "if");
    std::strcpy(shortcut.Name, "IF2406");
    ShortcutContracts.Add(shortcut);

    TSetConditionOrderDlg dialog(nullptr, engine);
    dialog.PrefillNew(*FindContract("cu2405"), 1, 2, "100", 1);
    EXPECT_TRUE(dialog.XPRadioButton3->Visible());
    EXPECT_FALSE(dialog.XPRadioButton4->Visible());
    EXPECT_TRUE(dialog.XPRadioButton5->Visible());
    EXPECT_EQ(GbkToUtf8(dialog.XPRadioButton5->Caption()), "转昨");
    // The hidden button between the two leaves no gap: the next visible one is 60 to the right.
    EXPECT_EQ(dialog.XPRadioButton5->Left() - dialog.XPRadioButton3->Left(), 60);
    EXPECT_EQ(dialog.Form().offset, '1');

    dialog.XPComboBox4->OnDropDown(nullptr);
    ASSERT_EQ(dialog.XPComboBox4->Items()->Count(), 1);
    dialog.XPComboBox4->SetItemIndex(0);
    if (dialog.XPComboBox4->Tag() == 1)
        dialog.XPComboBox4->OnChange(nullptr);
    // The count is 1 both for the list of groups and for the group's contracts, so the string on
    // the next line is what shows that the group was opened.
    ASSERT_EQ(dialog.XPComboBox4->Items()->Count(), 1);
    EXPECT_EQ(std::string(dialog.XPComboBox4->Items()->Strings(0)), "IF2406");

    dialog.XPComboBox4->SetText("nosuch");
    dialog.XPComboBox4->OnChange(nullptr);
    // Called by hand to bring the text up to date after the unknown code; it then reports that the
    // contract cannot be traded instead of summing up an order.
    dialog.UpdateSummary();
    EXPECT_EQ(GbkToUtf8(dialog.Label2->Caption()), "指定的商品不可交易");
    dialog.XPComboBox4->SetText("if");
    dialog.XPComboBox4->OnChange(nullptr);
    // The shortcut is replaced by the full code in the edit itself, and the form takes its code
    // from there.
    EXPECT_EQ(std::string(dialog.XPComboBox4->Text()), "IF2406");
    EXPECT_EQ(dialog.Form().code, "IF2406");
    // TearDown does not clear the groups and shortcuts, so they are removed here or later tests
    // would find them.
    ContractGroups.RemoveAll();
    ShortcutContracts.RemoveAll();
}

} // namespace

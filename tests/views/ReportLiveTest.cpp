// The quote table logged in to quote-sim: title double clicks sort by the
// server's sorted-list replies, and the fast-change column is refreshed.
#include "client/Downloads.h"
#include "client/NormalClnt.h"
#include "client/RequestRing.h"
#include "client/ResponseDispatch.h"
#include "foundation/ConfigureMgr.h"
#include "foundation/DisplaySettings.h"
#include "foundation/UserMessages.h"
#include "marketdata/Blocks.h"
#include "marketdata/DataIO.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "pages/FrameServices.h"
#include "pages/MultiViewMain.h"
#include "pages/ViewFactory.h"
#include "platform/File.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "support/GuiTest.h"
#include "support/MessageRecorder.h"
#include "support/Screenshot.h"
#include "support/SimServerTest.h"
#include "support/SimLogin.h"
#include "support/ShippedDisplay.h"
#include "views/ColumnSets.h"
#include "views/Report.h"
#include "views/ReportFixture.h"
#include "views/ViewServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

namespace {

// The table of the latest Open, or null. The view service callbacks capture nothing and reach the
// table through this pointer, so TearDown clears it before the page is deleted.
TReport* g_table = nullptr;

// Offers the views a window and the logged-in connection their requests go out on; unlike
// ReportFrame it records nothing.
class LiveFrame : public FrameServices {
public:
    HWND FrameWindow() override { return window; }
    TNormalClnt* RequestLink() override { return link; }
    HWND window = nullptr;
    TNormalClnt* link = nullptr;
};


} // namespace

// Runs the table against a simulator the test can also read directly, so expected values come from
// its market object. The order of SetUp matters: server, login with downloads, markets, then
// blocks, and a page last.
class ReportLiveTest : public SimServerTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUpTestSuite();
        SimServerTest::SetUp();
        IsolateTempFolder(dir);
        LoadShippedDisplaySettings(dir);
        LinkServices links{};
        frame.window = windows.NewWindow();
        links.mainFrame = []() -> void* { return nullptr; };
        SetLinkServices(links);
        RequestRingClock = GetTickCount;
        market.Step(90);
        // A fatal failure inside a helper returns from that helper alone; the macro makes SetUp
        // stop too.
        ASSERT_NO_FATAL_FAILURE(StartServer());
        ASSERT_NO_FATAL_FAILURE(LogInWithDownloads(link));
        // From here on replies arrive through the message loop, so the tests wait for them with
        // PumpUntil.
        ASSERT_NO_FATAL_FAILURE(LoadMarketsAndGoAsync(link));
        blocks = std::make_unique<TBlockGroup>();
        ViewServices views{};
        views.isPageView = [](void* w) { return g_table && w == g_table->Handle(); };
        views.redrawSpeedColumn = [](void* w) {
            if (g_table && w == g_table->Handle())
                g_table->RedrawSpeedColumn();
        };
        SetViewServices(views);
        frame.link = &link;
        old_ = SetFrameServices(&frame);
        RegisterQuoteTableViews();
        host = std::make_unique<TForm>(nullptr);
        host->SetBorderStyle(bsNone);
        host->SetBounds(0, 0, 900, 300);
        host->Show();
    }
    void TearDown() override
    {
        g_table = nullptr;
        page.reset();
        host.reset();
        FreeTableDefs();
        SetViewFactory(VIEW_REPORT, {});
        SetViewFactory(VIEW_EXCHANGE, {});
        SetFrameServices(old_);
        SetViewServices(ViewServices{});
        blocks.reset();
        // The link is a member of this fixture, so the global pointer to it is cleared before the
        // link is closed and destroyed.
        CurrentRequestLink = nullptr;
        link.OnClose(0);
        DeleteAllMarkets();
        SetLinkServices(LinkServices{});
        unsetenv("TMPDIR");
        SimServerTest::TearDown();
    }
    TReport* Open(const char* utf8Block)
    {
        const BlockRecord* b = TBlockGroup::FindBlockByName(Utf8ToGbk(utf8Block).c_str());
        EXPECT_NE(b, nullptr) << utf8Block;
        // The expectation above does not end the function, so the null pointer has to be caught
        // before b is used. Callers assert on the returned table.
        if (!b)
            return nullptr;
        page = std::make_unique<TMultiViewMain>(host.get(), PAGE_NEW, nullptr);
        page->FormCreate();
        page->FormResize();
        VIEW_ATTR_15 attr;
        MakeDefaultViewAttr(VIEW_REPORT, &attr);
        MVCDATA_16& data = *page->Panes.GetAt(0)->Data;
        data.BlockCount = 1;
        data.Blocks[0] = b->id;
        data.CurrentBlock = b->id;
        attr.Instrument = STKPTR();
        g_table = dynamic_cast<TReport*>(page->SwitchView(page->Panes.GetAt(0)->Node, &attr, false, 0, false));
        GuiTest::DrawPending(page->Handle());
        return g_table;
    }
    // The sim's shown last and reference price of a row's instrument.
    std::pair<int32_t, int32_t> SimPrices(STKPTR p)
    {
        // The market is looked up by its id, because client and simulator may number markets
        // differently. The instrument index is used as it is on both sides.
        const int m = market.FindMarket(GetMarketId(p.market));
        const sim::SimQuote q = market.CurrentQuote(m, p.index);
        // The reference is the previous settlement where the simulator prices by settlement,
        // otherwise the previous close.
        return {q.last, market.SettlementPriced(m, p.index) ? q.prevSettlement : q.prevClose};
    }
    // Double-clicks a title and waits for the reply to be applied.
    bool SortBy(TReport* r, int id)
    {
        // A changed serial proves that the double click sent a request. The wait then ends when
        // the first or last sort value is no longer 0, so callers fill SortValues with zeros
        // first; old values would end it at once. The table needs at least one row.
        const int serial = r->RequestSerial;
        r->TitleOrRowDoubleClick(ColumnOf(r, id), 0);
        return r->RequestSerial != serial && GuiTest::PumpUntil([&] {
                   return r->SortValues[0] != 0 || r->SortValues[r->RowCount - 1] != 0;
               });
    }

    LiveFrame frame;
    MessageRecorder windows;
    TNormalClnt link;
    std::unique_ptr<TBlockGroup> blocks;
    std::unique_ptr<TForm> host;
    std::unique_ptr<TMultiViewMain> page;

private:
    FrameServices* old_ = nullptr;
};

TEST_F(ReportLiveTest, TitlesSortByTheServersReplies)
{
    TReport* r = Open("上海证券");
    ASSERT_NE(r, nullptr);
    ASSERT_GE(r->RowCount, 3);
    ASSERT_GE(ColumnOf(r, 6), 0);
    // 最新: descending by the sim's last prices.
    std::fill(r->SortValues.begin(), r->SortValues.end(), 0.0);
    ASSERT_TRUE(SortBy(r, 6));
    for (int i = 0; i + 1 < r->RowCount; ++i) {
        const NameTableEntry* a = GetCodeRecord(r->RowInstrument(i));
        const NameTableEntry* b = GetCodeRecord(r->RowInstrument(i + 1));
        // Prices are whole numbers in each instrument's own unit. Dividing by priceDivisor makes
        // them comparable: 1050 with divisor 100 is 10.5 and ranks below 110 with divisor 10,
        // which is 11.
        EXPECT_GE(SimPrices(r->RowInstrument(i)).first * 1.0 / a->priceDivisor,
                  SimPrices(r->RowInstrument(i + 1)).first * 1.0 / b->priceDivisor)
            << a->code << " before " << b->code;
    }
    EXPECT_EQ(r->DrawGrid1->Row(), 1);
    // 幅度%: by (last - previous) / previous.
    std::fill(r->SortValues.begin(), r->SortValues.end(), 0.0);
    ASSERT_TRUE(SortBy(r, 11));
    for (int i = 0; i + 1 < r->RowCount; ++i) {
        auto [l0, p0] = SimPrices(r->RowInstrument(i));
        auto [l1, p1] = SimPrices(r->RowInstrument(i + 1));
        // The small allowance covers rounding, since two rows with practically equal changes may
        // stand in either order.
        EXPECT_GE((l0 - p0) * 100.0 / p0, (l1 - p1) * 100.0 / p1 - 1e-9);
    }
    EXPECT_NEAR(r->SortValues[0], (SimPrices(r->RowInstrument(0)).first - SimPrices(r->RowInstrument(0)).second) *
                                      100.0 / SimPrices(r->RowInstrument(0)).second,
                1e-9);
    // 强弱度: the change less the index's change of its exchange.
    std::fill(r->SortValues.begin(), r->SortValues.end(), 0.0);
    ASSERT_TRUE(SortBy(r, 14));
    // SimPrices gives no index change, so here the table's own values are checked for falling
    // order and not against the simulator.
    for (int i = 0; i + 1 < r->RowCount; ++i)
        EXPECT_GE(r->SortValues[i], r->SortValues[i + 1]);
    GuiTest::DrawPending(r->Handle());
    EXPECT_NE(SaveScreenshot(r->Handle(), "quote-table-live"), "");
}

TEST_F(ReportLiveTest, TheFastChangeColumnIsRefreshedFromTheServer)
{
    TReport* r = Open("上海证券");
    ASSERT_NE(r, nullptr);
    ASSERT_GE(ColumnOf(r, 21), 0) << "the stock set shows 快速涨跌%";
    const STKPTR p = r->RowInstrument(0);
    // A marker written on the client side. Any other value seen later must have come with a reply.
    Markets[p.market]->quotes[p.index].fastChange = 123.0f;
    r->Notify(NOTIFY_TIMER, STKPTR(), 2, 0);
    ASSERT_TRUE(GuiTest::PumpUntil([&] { return Markets[p.market]->quotes[p.index].fastChange != 123.0f; }));
    char expected[32];
    CellPaint look;
    // The text is built anew on each try because the value may change again while waiting. The
    // result of the wait is not used; the comparison after it reports both texts if they still
    // differ.
    GuiTest::PumpUntil([&] {
        std::snprintf(expected, sizeof expected, "%+.2f", Markets[p.market]->quotes[p.index].fastChange);
        look = r->LookOf(ColumnOf(r, 21), 1);
        return look.text == expected;
    }, 5000);
    EXPECT_EQ(look.text, expected);
}

TEST_F(ReportLiveTest, AShortAnswerLeavesTheRowsWithoutARecordLast)
{
    TReport* r = Open("上海证券");
    ASSERT_NE(r, nullptr);
    // The exact count matters: an answer short by 2 leaves records for two of the four rows.
    ASSERT_EQ(r->RowCount, 4);
    services->Options().sortedListShortBy = 2;
    std::fill(r->SortValues.begin(), r->SortValues.end(), 0.0);
    ASSERT_TRUE(SortBy(r, 6));
    EXPECT_EQ(r->RowCount, 4) << "every row stays";
    EXPECT_GT(r->SortValues[1], -1e15);
    // Rows without a record get -1e15, far below any real price, so a descending sort puts them
    // last.
    EXPECT_EQ(r->SortValues[2], -1e15);
    EXPECT_EQ(r->SortValues[3], -1e15);
    // The two rows with a record are the block's first two.
    const BlockRecord& b = *r->ShownBlock;
    // Sorting may have swapped the two answered members, so each is looked up in the pair and not
    // compared by position.
    std::vector<STKPTR> answered{b.members[0].Stk(), b.members[1].Stk()};
    for (int i = 0; i < 2; ++i)
        EXPECT_NE(std::find(answered.begin(), answered.end(), r->RowInstrument(i)), answered.end());
}

// Every exchange tab, of any size, sorts by the server's replies: each row
// gets the value of its own instrument.
TEST_F(ReportLiveTest, ExchangeTabsSortEachRowByItsOwnRecord)
{
    for (const char* tab : {"郑州商品期交所", "上海期货交易所", "中国金融期交所"}) {
        SCOPED_TRACE(tab);
        TReport* r = Open(tab);
        ASSERT_NE(r, nullptr);
        ASSERT_GE(r->RowCount, 2);
        for (int id : {10, 59}) {
            // NaN and not 0 marks a value as still open, because a change of 0 is a valid reply.
            std::fill(r->SortValues.begin(), r->SortValues.end(), std::nan(""));
            r->SortResetPending = 1;
            r->Attr.SortColumn = id;
            ++r->RequestSerial;
            // The sort is started directly and not by a title click, so it does not matter whether
            // the column is shown. The serial raised above sets this request apart from the one
            // before.
            r->SortByColumn(true);
            ASSERT_TRUE(GuiTest::PumpUntil([&] { return !std::isnan(r->SortValues[0]); })) << id;
            // A tab's list goes out with its first 320 members; the rest have no record and come last.
            const int asked = std::min(r->RowCount, 320);
            // In a tab of 400 rows, rows 0 to 319 must hold real values and rows 320 to 399 must
            // hold -1e15.
            for (int i = 0; i < r->RowCount; ++i) {
                if (i + 1 < r->RowCount)
                    EXPECT_GE(r->SortValues[i], r->SortValues[i + 1]) << id;
                if (i >= asked) {
                    EXPECT_EQ(r->SortValues[i], -1e15) << id << " row " << i;
                    continue;
                }
                EXPECT_GT(r->SortValues[i], -1e15) << id << " row " << i << " has its record";
                // Falling order alone would not reveal values attached to the wrong rows. For
                // column 10 the value is worked out again from the row's own instrument: last
                // 5030, reference 5000 and divisor 10 give 3. Column 59 is checked for order and
                // presence.
                if (id == 10) {
                    const auto [last, prev] = SimPrices(r->RowInstrument(i));
                    EXPECT_DOUBLE_EQ(r->SortValues[i],
                                     (last - prev) * 1.0 / GetCodeRecord(r->RowInstrument(i))->priceDivisor);
                }
            }
        }
    }
}

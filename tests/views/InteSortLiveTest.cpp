// The ranking pane logged in to quote-sim: its chain of sorted-list requests
// fills the nine lists with the values the sim's own day gives.
#include "client/Downloads.h"
#include "client/NormalClnt.h"
#include "client/RequestRing.h"
#include "client/ResponseDispatch.h"
#include "foundation/ConfigureMgr.h"
#include "foundation/DisplaySettings.h"
#include "foundation/UserMessages.h"
#include "marketdata/Blocks.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "pages/FrameServices.h"
#include "pages/MultiViewMain.h"
#include "pages/ViewFactory.h"
#include "platform/File.h"
#include "platform/Time.h"
#include "support/GuiTest.h"
#include "support/MessageRecorder.h"
#include "support/Screenshot.h"
#include "support/SimServerTest.h"
#include "support/SimLogin.h"
#include "support/ShippedDisplay.h"
#include "views/InteSort.h"
#include "views/ReportFixture.h"
#include "views/ViewServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// A global because the isPageView callback in SetUp captures nothing and has to find the view
// here. Open sets it and TearDown clears it.
TInteSort* g_view = nullptr;
uint32_t g_clockAhead = 0; // ms added to the request ring's clock

// Hands the ranking view the two things the test controls: the frame's window and the link its
// requests go out on.
class RankingFrame : public FrameServices {
public:
    HWND FrameWindow() override { return window; }
    TNormalClnt* RequestLink() override { return link; }
    HWND window = nullptr;
    TNormalClnt* link = nullptr;
};

// One list as the sim's data ranks it.
struct Expected {
    // The index into the view's Panes, which differs from the position in FromSim's vector: the
    // second entry there is pane 3.
    int pane;
    bool descending;
    std::map<int, double> values; // by instrument index
};

} // namespace

class InteSortLiveTest : public SimServerTest {
protected:
    // The order matters: display settings and link services come before the login, the markets
    // before the block lookup, and the live quotes, frame services and view factory before a test
    // calls Open, since opening already sends requests.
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
        g_clockAhead = 0;
        // The ring reads its time through this pointer, so raising g_clockAhead makes a pending
        // request time out without a real wait.
        RequestRingClock = [] { return GetTickCount() + g_clockAhead; };
        // Moves the sim's day on before the server starts, so there are minute bars to rank,
        // including the five-minute change.
        market.Step(90);
        ASSERT_NO_FATAL_FAILURE(StartServer());
        ASSERT_NO_FATAL_FAILURE(LogInWithDownloads(link));
        ASSERT_NO_FATAL_FAILURE(LoadMarketsAndGoAsync(link));
        blocks = std::make_unique<TBlockGroup>();
        blockId = TBlockGroup::FindGroupBlockId(1000, "SHSE2");
        ASSERT_GE(blockId, 0) << "quote-sim lists the exchange's A-share group";
        block = TBlockGroup::GetBlock(blockId);
        ASSERT_GE(block->memberCount, 5);
        simMarket = market.FindMarket(1000);
        // The live records as the quote fan-out leaves them.
        for (int i = 0; i < block->memberCount; ++i) {
            const STKPTR p = block->members[i].Stk();
            RealQuoteRecord& q = Markets[p.market]->quotes[p.index];
            q.last = market.CurrentQuote(simMarket, p.index).last;
            // Both previous prices get the same value, so it makes no difference which of them a
            // list divides by.
            q.prevSettlement = q.prevClose = market.PreviousClose(simMarket, p.index);
        }
        ViewServices views{};
        // Answers yes for the current ranking view alone, and no while g_view is null, as before
        // Open and during TearDown.
        views.isPageView = [](void* w) { return g_view && w == g_view->Handle(); };
        SetViewServices(views);
        frame.link = &link;
        old_ = SetFrameServices(&frame);
        RegisterRankingView();
        host = std::make_unique<TForm>(nullptr);
        host->SetBorderStyle(bsNone);
        host->SetBounds(0, 0, 900, 600);
        host->Show();
    }
    // Takes down in reverse: g_view goes first, so isPageView denies the view while it is being
    // destroyed, then the page before the form that hosts it. The globals that point into the
    // fixture are reset before the base cleans up.
    void TearDown() override
    {
        g_view = nullptr;
        page.reset();
        host.reset();
        SetViewFactory(VIEW_RANKING, {});
        SetViewServices(ViewServices{});
        SetFrameServices(old_);
        blocks.reset();
        RequestRingClock = GetTickCount;
        CurrentRequestLink = nullptr;
        link.OnClose(0);
        DeleteAllMarkets();
        SetLinkServices(LinkServices{});
        unsetenv("TMPDIR");
        SimServerTest::TearDown();
    }

    // Opens the pane; its first layout starts the chain.
    TInteSort* Open()
    {
        // Assigning drops the page of an earlier call, so a test can open the pane again for
        // another block by changing blockId first.
        page = std::make_unique<TMultiViewMain>(host.get(), PAGE_NEW, nullptr);
        page->FormCreate();
        page->FormResize();
        VIEW_ATTR_15 attr;
        MakeDefaultViewAttr(VIEW_RANKING, &attr);
        attr.BlockCount = 1;
        attr.Blocks[0] = static_cast<uint16_t>(blockId);
        // SwitchView returns a general view; the cast leaves g_view null if the factory made
        // something else, which the tests assert on.
        g_view = dynamic_cast<TInteSort*>(page->SwitchView(page->Panes.GetAt(0)->Node, &attr, false, 0, false));
        return g_view;
    }

    std::vector<sim::SimBar> Day(int index) { return market.Day(simMarket, index, 0); }

    // The nine lists' values from the sim's quotes and minutes of the day.
    std::vector<Expected> FromSim()
    {
        // The entries stand in the order of the values array below, not in pane order. Rise and
        // fall pairs lie side by side: panes 0 and 3 rank the day's change, 1 and 4 the
        // five-minute change, 2 and 5 the order book's imbalance. From the seventh entry on,
        // position and pane number agree again.
        std::vector<Expected> out = {{0, true, {}}, {3, false, {}}, {1, true, {}}, {4, false, {}}, {2, true, {}},
                                     {5, false, {}}, {6, true, {}}, {7, true, {}}, {8, true, {}}};
        for (int i = 0; i < block->memberCount; ++i) {
            const STKPTR p = block->members[i].Stk();
            const std::vector<sim::SimBar> day = Day(p.index);
            const double prev = market.PreviousClose(simMarket, p.index);
            // The quote the pushes show, with the minute in the forming.
            const sim::SimQuote q = market.CurrentQuote(simMarket, p.index);
            const double last = q.last, high = q.high, low = q.low, volume = q.volume, amount = q.turnover;
            // The close five bars before the last: with 90 bars the last is index 89 and this
            // takes index 84. With one to five bars it takes the first, and with none the previous
            // close.
            const double fiveAgo = day.empty() ? prev : day[day.size() > 5 ? day.size() - 6 : 0].close;
            const double change = (last - prev) * 100 / prev;
            // The order book's volumes on either side, and a usual day's volume.
            double bid = 0, ask = 0;
            for (int k = 0; k < sim::SimQuote::kLevels; ++k) {
                bid += q.bidVolumes[k];
                ask += q.askVolumes[k];
            }
            const double average = q.referenceVolume;
            const MarketGroup* g = Markets[p.market]->Group(GetCodeRecord(p)->group);
            // Volume so far against the share of a usual day that should have passed by now. With
            // 240 points a day, currentPoint 59, volume 500 and a usual 1000, it is 500 * 240 /
            // 1000 / 60 = 2. The point counts from zero, hence the + 1. A usual volume outside the
            // range gives the neutral 1.
            const double ratio = average > 0.01 && average < 1e8
                                     ? volume * g->pointsPerDay / average / (g->currentPoint + 1)
                                     : 1;
            // Each position has to match the entry of out at the same position; the paired lists
            // take the same value twice and differ only in the direction of the sort.
            const double values[] = {change,
                                     change,
                                     (last - fiveAgo) * 100 / fiveAgo,
                                     (last - fiveAgo) * 100 / fiveAgo,
                                     (bid - ask) * 100 / (bid + ask),
                                     (bid - ask) * 100 / (bid + ask),
                                     (high - low) * 100 / prev,
                                     ratio,
                                     amount * 0.0001};
            for (size_t k = 0; k < out.size(); ++k)
                out[k].values[p.index] = values[k];
        }
        return out;
    }

    // Checks each row twice: its value must be the one due at that rank, and also the one
    // belonging to the stock it names. Stocks with equal values may therefore stand in either
    // order without failing the test.
    void ExpectLists(TInteSort* v, const std::vector<Expected>& lists)
    {
        for (const Expected& e : lists) {
            std::vector<double> sorted;
            for (auto [index, value] : e.values)
                sorted.push_back(value);
            std::sort(sorted.begin(), sorted.end());
            if (e.descending)
                std::reverse(sorted.begin(), sorted.end());
            // The pane shows the top of the ranking, as many rows as it has room for.
            const InteSortChild& c = *v->Panes[e.pane];
            ASSERT_GT(c.Rows.GetSize(), 0) << "pane " << e.pane;
            ASSERT_LE(c.Rows.GetSize(), static_cast<int>(sorted.size())) << "pane " << e.pane;
            for (int r = 0; r < c.Rows.GetSize(); ++r) {
                const ISCI& line = c.Rows.GetData()[r];
                const NameTableEntry* entry = GetCodeRecord(line.stock);
                ASSERT_NE(entry, nullptr);
                EXPECT_STREQ(line.name, entry->name);
                EXPECT_NEAR(line.value, sorted[r], 1e-9) << "pane " << e.pane << " row " << r;
                EXPECT_NEAR(line.value, e.values.at(line.stock.index), 1e-9) << "pane " << e.pane << " " << entry->code;
                const RealQuoteRecord& q = Markets[line.stock.market]->quotes[line.stock.index];
                // The factor 1.0 makes the division a floating one: a last of 1036 with divisor
                // 100 is 10.36, not 10.
                EXPECT_NEAR(line.price, q.last * 1.0 / entry->priceDivisor, 1e-9) << entry->code;
            }
        }
    }

    // One row per pane is enough here; ExpectLists judges the contents.
    static bool Filled(TInteSort* v)
    {
        return std::all_of(std::begin(v->Panes), std::end(v->Panes), [](InteSortChild* c) { return c->Rows.GetSize() > 0; });
    }
    // Every list filled and the chain's last request answered.
    static bool Answered(TInteSort* v) { return Filled(v) && RequestRing.count == 0; }
    // Counts over the server's whole life, so a test reads it before an action and waits for a
    // higher number.
    int RequestsSeen(uint8_t command) const
    {
        const sim::QuoteSim::Stats stats = server->GetStats();
        return int(std::count_if(stats.requests.begin(), stats.requests.end(),
                                 [&](const auto& r) { return r.first == command; }));
    }

    RankingFrame frame;
    MessageRecorder windows;
    TNormalClnt link;
    std::unique_ptr<TBlockGroup> blocks;
    std::unique_ptr<TForm> host;
    std::unique_ptr<TMultiViewMain> page;
    int blockId = -1;
    BlockRecord* block = nullptr;
    int simMarket = -1;

private:
    FrameServices* old_ = nullptr;
};

TEST_F(InteSortLiveTest, TheChainFillsTheNineListsWithTheSimsValues)
{
    TInteSort* v = Open();
    ASSERT_NE(v, nullptr);
    // Six replies serve nine lists because the day's change, the five-minute change and the
    // imbalance each fill a rise and a fall list from one reply.
    ASSERT_TRUE(GuiTest::PumpUntil([&] { return Answered(v); }, 5000)) << "the six replies arrive";
    // The sim's day has not been stepped since the chain ran, so computing the expected values now
    // gives those the server ranked.
    ExpectLists(v, FromSim());
    EXPECT_FALSE(SaveScreenshot(host->Handle(), "views_ranking_quote_sim").empty());

}

// The ranking serves six exchange groups; each fills its nine lists.
TEST_F(InteSortLiveTest, EachOfTheSixGroupsFillsTheNineLists)
{
    const std::pair<uint16_t, const char*> groups[] = {{1000, "SHSE2"}, {1000, "SHSE3"}, {1000, "SHSE8"},
                                                       {1001, "SZSE2"}, {1001, "SZSE3"}, {1001, "SZSE10"}};
    for (const auto& [marketId, name] : groups) {
        SCOPED_TRACE(name);
        // Only blockId changes, which is what Open reads. The block member stays on the group of
        // SetUp, so FromSim would still describe that one; the test therefore checks just that the
        // lists fill.
        blockId = TBlockGroup::FindGroupBlockId(marketId, name);
        ASSERT_GE(blockId, 0) << "quote-sim lists the group";
        ASSERT_GT(TBlockGroup::GetBlock(blockId)->memberCount, 0);
        TInteSort* v = Open();
        ASSERT_NE(v, nullptr);
        // An EXPECT, so that one group that fails to fill does not hide the result of those after
        // it.
        EXPECT_TRUE(GuiTest::PumpUntil([&] { return Filled(v); }, 5000));
    }
}

TEST_F(InteSortLiveTest, ALostReplyLeavesTheLists)
{
    TInteSort* v = Open();
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(GuiTest::PumpUntil([&] { return Answered(v); }, 5000));
    // Taken before the step below, since FromSim reads the day as it stands at the call.
    const std::vector<Expected> before = FromSim();

    // The day moves on, but the next chain's first answer never comes.
    services->Step(30);
    // Lets six requests of command 101 pass and stalls one, which makes the first request of the
    // second chain the lost one.
    services->AddFault({101, sim::FaultKind::Stall, 6, 1}); // the six of the first chain were served
    // Read before the timer call, so a higher count can only come from the new chain.
    const int asked = RequestsSeen(101);
    v->Notify(8, STKPTR(), 1, 0);
    // The stalled request reached quote-sim: no answer is on its way.
    ASSERT_TRUE(GuiTest::PumpUntil([&] { return RequestsSeen(101) > asked; }, 5000));
    ExpectLists(v, before);

    // Once the lost one has timed out, the next timer runs the whole chain
    // again, now on the moved day.
    g_clockAhead = kRequestTimeoutMs;
    std::vector<Expected> after = FromSim();
    // Guards the wait below: had the day not changed the values, new lists could not be told from
    // old ones.
    ASSERT_NE(after[0].values, before[0].values);
    v->Notify(8, STKPTR(), 1, 0);
    // The lists are still full from the first chain, so Filled would be true at once. The wait
    // instead looks for a top row on pane 8 whose value differs from the one the same stock had
    // before the step.
    ASSERT_TRUE(GuiTest::PumpUntil([&] { // pane 8 is the chain's last list
        const EArray<ISCI>& rows = v->Panes[8]->Rows;
        return rows.GetSize() > 0 &&
               std::abs(rows.GetData()[0].value - before[8].values.at(rows.GetData()[0].stock.index)) > 1e-9;
    }));
    after[1].values = before[1].values; // the day's fall list ranks the live records, which stayed
    ExpectLists(v, after);
}

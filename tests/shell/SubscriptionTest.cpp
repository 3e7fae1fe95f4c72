// What the frame asks the real-time link to stream: the order of priority,
// the cap of 256, and incremental sends that skip an unchanged set.
#include "shell/FrameFixture.h"

#include "options/DataCenter.h"
#include "options/SBStockDataCenter.h"
#include "shell/MFrameSubscribe.h"
#include "trading/records/TradeLists.h"

namespace {

// Records every list the frame hands to SubscriptionObserver, with its count of new entries, and
// checks both against what panes, positions, condition orders and status-bar slots ask for. Tests
// fill those sources, call SubscribeQuotes directly or through a posted WM_FRAME_RESUBSCRIBE, and
// read the result from sent. That vector grows through a test, so its size shows whether a call
// sent anything. Both quote clients must exist before a send can be seen.
class SubscriptionTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        SubscriptionObserver = [this](const EArray<STKMS>& list, int newCount) {
            sent.push_back({std::vector<STKMS>(list.GetData(), list.GetData() + list.GetSize()), newCount});
        };
    }
    void TearDown() override
    {
        // The observer holds this fixture's pointer, so it is cleared before the fixture goes
        // away. The two trading lists are emptied as well, or their entries would lead the lists
        // of the next test.
        SubscriptionObserver = nullptr;
        Positions.RemoveAll();
        ConditionOrders.RemoveAll();
        FrameTest::TearDown();
    }
    // Builds count consecutive codes beginning at from, so Range(0, 1, 2) yields codes 1 and 2 of
    // market 0.
    static std::vector<STKMS> Range(int market, int from, int count)
    {
        std::vector<STKMS> v;
        for (int i = 0; i < count; ++i)
            v.push_back(STKMS(static_cast<int16_t>(market), static_cast<int16_t>(from + i)));
        return v;
    }
    struct Sent {
        std::vector<STKMS> list;
        int newCount;
    };
    std::vector<Sent> sent;
};

TEST_F(SubscriptionTest, NothingIsSentWithoutBothLinks)
{
    AddPanes(1);
    panes[0]->shows = Range(0, 0, 2);
    frame->SubscribeQuotes(false);
    // One client alone gives state 1 and still sends nothing; the state becomes 3 once the
    // real-time client exists too.
    g_pNormalClnt = new TNormalClnt();
    frame->SubscribeQuotes(false);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(GetQuoteClientState(), 1);
    g_pRealDataClnt = new TRealDataClnt();
    EXPECT_EQ(GetQuoteClientState(), 3);
    frame->SubscribeQuotes(true);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].newCount, 2);  // no current subscription: all new
}

TEST_F(SubscriptionTest, PositionsAndConditionOrdersComeFirstThenPanesLastFirstCutAt256)
{
    AddPanes(2);
    MakeLinks();
    InvestorPosition_Lite position{};
    position.Stock = Stk(fixture::kFutures, "SR409");
    Positions.Add(position);
    // Market 255 marks a position that must take no slot: the condition order, added after it,
    // still lands at index 1.
    InvestorPosition_Lite invalid{};
    invalid.Stock.market = 255;
    Positions.Add(invalid);
    ConditionOrder order{};
    order.Stock = Stk(fixture::kStocks, "600036");
    ConditionOrders.Add(order);
    // The sources offer 1 + 1 + 100 + 200 entries before the status bar, 302 in all. The cap
    // leaves 256 - 102 = 154 places for pane 0, so its codes 0 to 153 fill indexes 102 to 255 and
    // the status-bar instrument falls off the end.
    panes[0]->shows = Range(3, 0, 200);
    panes[1]->shows = Range(4, 0, 100);
    auto* centre = static_cast<SBStockDataCenter*>(DataCenter::Instance()->GetDataCenter(DataCenter::kStatusBar));
    centre->slotInstruments = {Stk(fixture::kStocks, "000001")};

    frame->SubscribeQuotes(true);
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<STKMS>& list = sent[0].list;
    ASSERT_EQ(list.size(), 256u);
    EXPECT_EQ(list[0], STKMS(Stk(fixture::kFutures, "SR409")));
    EXPECT_EQ(list[1], STKMS(Stk(fixture::kStocks, "600036")));
    EXPECT_EQ(list[2], STKMS(4, 0));  // the last pane first
    EXPECT_EQ(list[101], STKMS(4, 99));
    EXPECT_EQ(list[102], STKMS(3, 0));
    EXPECT_EQ(list[255], STKMS(3, 153));
}

TEST_F(SubscriptionTest, StatusBarSlotsAreAppendedEvenWhenRepeatedButCutWithTheRest)
{
    AddPanes(1);
    MakeLinks();
    const STKPTR index = Stk(fixture::kStocks, "000001");
    panes[0]->shows = {STKMS(index)};
    auto* centre = static_cast<SBStockDataCenter*>(DataCenter::Instance()->GetDataCenter(DataCenter::kStatusBar));
    // One entry comes from the pane and two from the slots, which gives three although all name
    // the same instrument.
    centre->slotInstruments = {index, index};
    frame->SubscribeQuotes(true);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].list.size(), 3u);
}

TEST_F(SubscriptionTest, IncrementalSendsPutNewInstrumentsFirstAndSkipAnUnchangedSet)
{
    AddPanes(1);
    MakeLinks();
    panes[0]->shows = Range(0, 0, 3);
    frame->SubscribeQuotes(true);
    frame->SubscribeQuotes(true);
    ASSERT_EQ(sent.size(), 1u) << "an unchanged set is sent once";

    panes[0]->shows = Range(0, 0, 4);  // 0, 1, 2 kept; 3 new
    frame->SubscribeQuotes(true);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].newCount, 1);
    EXPECT_EQ(sent[1].list, (std::vector<STKMS>{STKMS(0, 3), STKMS(0, 0), STKMS(0, 1), STKMS(0, 2)}));

    // Codes 1 and 2 were both in the last set, so nothing is new, but going from four entries to
    // two is still a change and is sent.
    panes[0]->shows = Range(0, 1, 2);  // fewer: sent with nothing new
    frame->SubscribeQuotes(true);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[2].newCount, 0);
    EXPECT_EQ(sent[2].list.size(), 2u);

    // With wParam 1 the same two instruments go out again and both count as new. With wParam 0 the
    // unchanged set is skipped, as in a direct incremental call.
    PostMessage(frame->Handle(), WM_FRAME_RESUBSCRIBE, 1, 0);  // a chart dropped its data
    Pump();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[3].newCount, 2);
    PostMessage(frame->Handle(), WM_FRAME_RESUBSCRIBE, 0, 0);
    Pump();
    EXPECT_EQ(sent.size(), 4u);
}

TEST_F(SubscriptionTest, InstrumentsWithoutRightsAreSkipped)
{
    AddPanes(1);
    MakeLinks();
    InvestorPosition_Lite position{};
    // A position ranks ahead of the panes, so without the rights check this instrument would head
    // the list.
    position.Stock = Stk(fixture::kAbroad, "GCM4");  // market 3000 has no rights
    Positions.Add(position);
    panes[0]->shows = {STKMS(0, 0)};
    frame->SubscribeQuotes(true);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].list, std::vector<STKMS>{STKMS(0, 0)});
}

}  // namespace

// The test tools menu: the averaging switches, a simulated opening, the
// market clock a day back, the provoked error and the K-line switches; and
// the password command without a quote client.
#include "shell/FrameFixture.h"

#include "charts/trend/TickData.h"
#include "marketdata/DataAgent.h"
#include "controls/XPListView.h"
#include "marketdata/MarketData.h"
#include "views/MarketSelectDlg.h"

namespace {

class TestToolsTest : public FrameTest {
protected:
    void TearDown() override
    {
        KLineTestTools = {};
        TrendAverage = {};
        FrameTest::TearDown();
    }
    // The market picker answers with market, or is cancelled for -1; every time it shows.
    void PickMarket(int market)
    {
        WhenShown<TMarketSelectDlg>(
            [market](TMarketSelectDlg& d) {
                if (market < 0)
                    return;
                for (int i = 0; i < d.XPListView1->Items()->Count(); ++i)
                    if (auto* m = static_cast<TMarketData*>(d.XPListView1->Items()->Item(i)->Data);
                        m && m->marketIndex == market)
                        d.XPListView1->SetSelected(d.XPListView1->Items()->Item(i));
                d.OkClick(nullptr);
            },
            true);
    }
};

TEST_F(TestToolsTest, TheAveragingItemsFollowTheServerFirstSwitch)
{
    // What the trend charts compute the average line by.
    auto chartMode = [] { return TrendAverage.serverFirst ? -1 : TrendAverage.mode; };
    EXPECT_TRUE(frame->N84->Checked());
    EXPECT_EQ(frame->AveragePriceMode(), -1);
    EXPECT_EQ(chartMode(), -1);
    frame->OnAvgCalcModeClick(frame->N87);  // refused while the server decides
    EXPECT_TRUE(frame->N86->Checked());
    EXPECT_FALSE(frame->N87->Enabled);
    frame->N84Click(nullptr);
    EXPECT_TRUE(frame->N87->Enabled);
    EXPECT_EQ(chartMode(), 1);  // 采用金额, checked from the start
    frame->OnAvgCalcModeClick(frame->N87);
    EXPECT_TRUE(frame->N87->Checked());
    EXPECT_FALSE(frame->N86->Checked());
    EXPECT_EQ(frame->AveragePriceMode(), 2);
    EXPECT_EQ(chartMode(), 2);
    frame->OnAvgCalcModeClick(frame->N88);
    EXPECT_EQ(chartMode(), 0);
    frame->N84Click(nullptr);
    EXPECT_FALSE(frame->N86->Enabled);
    EXPECT_EQ(frame->AveragePriceMode(), -1);
    EXPECT_EQ(chartMode(), -1);
}

TEST_F(TestToolsTest, ASimulatedOpeningPostsTheStateChangeAndHurriesTheCodeTable)
{
    PickMarket(fixture::kStocks);
    M(fixture::kStocks).state = 0;
    frame->O3Click(nullptr);
    EXPECT_EQ(M(fixture::kStocks).state, MARKET_OPEN);
    EXPECT_TRUE(frame->supervisor.immediateCodeTableUpdate);
    Pump();
    EXPECT_TRUE(frame->supervisor.codeTableChanged[fixture::kStocks]);  // type 0: asked again
    frame->supervisor.ticks = 1;  // not a minute boundary: the flag alone decides
    frame->Timer1Timer(nullptr);
    EXPECT_EQ(frame->supervisor.codeTableCountdown[fixture::kStocks], 3);
    EXPECT_FALSE(frame->supervisor.immediateCodeTableUpdate);

    PickMarket(-1);  // cancelled
    frame->O3Click(nullptr);
    EXPECT_FALSE(frame->supervisor.immediateCodeTableUpdate);
}

TEST_F(TestToolsTest, TheMarketClockStepsBackOverMonthEnds)
{
    PickMarket(fixture::kStocks);
    struct Case {
        int y, m, d, py, pm, pd;
    } cases[] = {{2024, 3, 1, 2024, 2, 29}, {2023, 3, 1, 2023, 2, 28}, {2024, 1, 1, 2023, 12, 31}, {2024, 5, 17, 2024, 5, 16}};
    for (const Case& c : cases) {
        CTimeFields t = M(fixture::kStocks).clock;
        t.year = c.y;
        t.month = c.m;
        t.day = c.d;
        M(fixture::kStocks).SetMarketTime(t);
        frame->N111Click(nullptr);
        const CTimeFields& now = M(fixture::kStocks).clock;
        EXPECT_EQ(now.year, c.py);
        EXPECT_EQ(now.month, c.pm);
        EXPECT_EQ(now.day, c.pd);
    }
}

TEST_F(TestToolsTest, TheProvokedErrorIsShownAndTheProgramGoesOn)
{
    frame->E1Click(nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Access violation"), std::string::npos);
    frame->KH1Click(nullptr);
    frame->T2Click(nullptr);
    EXPECT_TRUE(KLineTestTools.halveCount);
    EXPECT_TRUE(KLineTestTools.historyOnly);
    frame->R4Click(nullptr);  // no real-time link: nothing
    frame->V3Click(nullptr);
}

TEST_F(TestToolsTest, APasswordChangeNeedsALogin)
{
    frame->N73Click(nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "登录成功后才能修改密码。  ");
}

}  // namespace

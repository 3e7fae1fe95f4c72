// The shipped chart page in the real main frame against quote-sim: its
// trend pane fills from the server and moves with the live pushes.
#include "integration/FrameFixture.h"

#include "charts/trend/RendForm.h"
#include "client/ResponseDispatch.h"
#include "foundation/ConfigureMgr.h"
#include "foundation/DisplaySettings.h"
#include "marketdata/DataAgent.h"
#include "marketdata/MarketLookup.h"
#include "pages/MultiViewMain.h"
#include "support/Screenshot.h"
#include "views/AlarmWin.h"
#include "views/Alartfm.h"
#include "views/SmartKB.h"
#include "controls/XPEdit.h"

#include <chrono>


namespace {

class ChartPageTest : public FrameFixture {
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        CopyShipped({"ktindexs.dat", "ktpage0.ppg", "ktpage1.ppg", "clrfont.ini", "defui.ini"});
        // The program loads its theme at start-up, before the frame exists.
        ConfigureMgr::Instance()->ClearCaches();
        LoadDisplaySettings();
    }
    // The shipped chart page in the logged-in frame, ninety minutes into the
    // simulated day so that the trend has points.
    bool OpenChartPage()
    {
        market.Step(90);
        dir.Write("cfg/FridayEx.ini", "[cmx]\r\nFlag=1\r\nValue=230\r\n");
        StartServer();
        WriteServers({{"Sim", server->Port(), 0}});
        CreateFrame();
        if (!frame->Page())
            return false;
        frame->Page()->OpenPage("..\\cfg\\ktpage1.ppg", PAGE_OPEN);
        GuiTest::PumpPosted();
        return true;
    }
    TRendForm* TrendPane()
    {
        TMultiViewMain* page = frame->Page();
        for (int i = 0; page && i < page->Panes.GetSize(); ++i)
            if (auto* trend = dynamic_cast<TRendForm*>(page->Panes.GetAt(i)))
                return trend;
        return nullptr;
    }
};

TEST_F(ChartPageTest, TheShippedChartPageShowsALiveTrend)
{
    ASSERT_TRUE(OpenChartPage());
    TRendForm* trend = TrendPane();
    ASSERT_NE(trend, nullptr);
    auto points = [&] {
        const _TickData* day = trend->trend.Day(0);
        return day ? day->GetPointCount() : 0;
    };
    ASSERT_TRUE(GuiPump([&] { return points() > 10; }, 10000))
        << points() << " agent " << trend->trendAgent << " records "
        << (GetDataAgent(trend->trendAgent) ? GetDataAgent(trend->trendAgent)->count : -1) << " init "
        << trend->Initialized << " days " << trend->trend.DayCount() << " chart " << trend->chartRect.right;
    // The live pushes move the day's last minute.
    const auto volume = [&] {
        const _TickData* day = trend->trend.Day(0);
        return day && day->GetPointCount() > 0 ? day->GetPlotPoints()[day->GetPointCount() - 1].volume : 0.0;
    };
    const int before = points();
    const double volumeBefore = volume();
    const int redraws = trend->refreshCount;
    // The clock lets the next trades out, a few a second.
    auto nextTrade = std::chrono::steady_clock::now();
    EXPECT_TRUE(GuiPump([&] {
        if (std::chrono::steady_clock::now() >= nextTrade) {
            market.StepTrade();
            nextTrade += std::chrono::milliseconds(200);
        }
        return points() != before || volume() != volumeBefore;
    }, 15000));
    EXPECT_GT(trend->refreshCount, redraws);
    GuiTest::DrawPending(frame->Handle());
    SaveScreenshot(frame->Handle(), "main-frame-chart-page");
    // Server replies are delivered to the page's panes only.
    EXPECT_TRUE(GetViewServices().isPageView(trend->Handle()));
    EXPECT_FALSE(GetViewServices().isPageView(frame->Handle()));
}

TEST_F(ChartPageTest, TypingACodeInTheFrameShowsItInTheCharts)
{
    ASSERT_TRUE(OpenChartPage());
    TRendForm* trend = TrendPane();
    ASSERT_NE(trend, nullptr);
    uint8_t marketIndex = 0;
    STKPTR wanted;
    ASSERT_TRUE(FindCodeAsStkptr("cu2603", marketIndex, wanted, true));
    ASSERT_FALSE(trend->Attr.Instrument == wanted);

    TTimer typist(nullptr);
    typist.SetInterval(20);
    bool shown = false;
    typist.OnTimer = [&](TObject*) {
        if (!SmartKB || !SmartKB->Visible() || shown)
            return;
        shown = true;
        SmartKB->Edit1->SetText("cu2603");
        WORD enter = VK_RETURN;
        SmartKB->Edit1->OnKeyDown(SmartKB->Edit1, enter, TShiftState());
    };
    typist.SetEnabled(true);
    MSG msg{};
    msg.hwnd = frame->Handle();
    msg.message = WM_CHAR;
    msg.wParam = 'c';
    bool handled = false;
    frame->RouteChar(msg, handled);
    typist.SetEnabled(false);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(handled);
    EXPECT_TRUE(GuiPump([&] { return TrendPane() && TrendPane()->Attr.Instrument == wanted; }, 3000));
}

// A new K-line pane takes the default charts that name stored indicators
// of the right placement: main-chart types, sub-charts and overlays.
TEST_F(ChartPageTest, ANewKLineTakesItsDefaultChartsFromTheStoredIndicators)
{
    StartServer();
    WriteServers({{"Sim", server->Port(), 0}});
    CreateFrame();
    TMultiViewMain* page = frame->Page();
    ASSERT_NE(page, nullptr);
    struct Case {
        const char* mainGraph;
        const char* subGraph;
        std::vector<std::string> graphs, overlays;
    } cases[] = {
        {"K,MA", "VOL,MACD", {"K", "VOL", "MACD"}, {"MA"}},
        {"bar,boll,kdj,sar", "ma,kdj,nosuch,,vol", {"bar", "kdj", "vol"}, {"boll", "sar"}},
        {"MACD,VOL,EMA", "K,BAR", {"K"}, {"EMA"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mainGraph);
        ConfigureMgr::Instance()->WriteString(6, "UI", "MainGraph", c.mainGraph);
        ConfigureMgr::Instance()->WriteString(6, "UI", "SubGraph", c.subGraph);
        VIEW_ATTR_15 attr;
        MakeDefaultViewAttr(VIEW_KLINE, &attr);
        std::vector<std::string> graphs;
        for (int i = 0; i < attr.GraphCount; ++i)
            graphs.push_back(attr.Graphs[i]);
        EXPECT_EQ(graphs, c.graphs);

        TMultiViewChild* pane = page->SplitPane(page->Panes.GetAt(0)->Node, &attr, 0.5f, 1);
        ASSERT_NE(pane, nullptr);
        std::vector<std::string> overlays;
        for (const auto& name : pane->Data->MainIndicators)
            if (name[0])
                overlays.push_back(name);
        EXPECT_EQ(overlays, c.overlays);
    }
}

TEST_F(ChartPageTest, TheAlarmWindowsButtonsReachThePageAndTheSettings)
{
    ASSERT_TRUE(OpenChartPage());
    uint8_t marketIndex = 0;
    STKPTR wanted;
    ASSERT_TRUE(FindCodeAsStkptr("cu2603", marketIndex, wanted, true));
    // "查看走势" of the alarm window shows its row in the page's trend.
    VIEW_ATTR_15 attr;
    ASSERT_TRUE(MakeDefaultViewAttr(VIEW_TREND, &attr));
    attr.Instrument = wanted;
    ASSERT_NE(ShowAlarmTrend, nullptr);
    ShowAlarmTrend(attr);
    EXPECT_TRUE(GuiPump([&] { return TrendPane() && TrendPane()->Attr.Instrument == wanted; }, 3000));

    // "设置" with the alarms switched off asks first; No leaves them off.
    frame->O1->SetChecked(false);
    boxAnswer = IDNO;
    RunAlarmSettings();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(frame->O1->Checked());
    EXPECT_TRUE(Alartfm == nullptr || !Alartfm->Visible());
    boxAnswer = IDYES;
    RunAlarmSettings();
    EXPECT_TRUE(frame->O1->Checked());
    ASSERT_NE(Alartfm, nullptr);
    EXPECT_TRUE(Alartfm->Visible());
    Alartfm->Hide();
}

}  // namespace

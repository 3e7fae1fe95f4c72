// The shipped chart page in the real main frame against quote-sim: its
// trend pane fills from the server and moves with the live pushes.
#include "integration/LoginFixture.h"

#include "charts/trend/RendForm.h"
#include "foundation/ConfigureMgr.h"
#include "foundation/DisplaySettings.h"
#include "marketdata/DataAgent.h"
#include "pages/MultiViewMain.h"
#include "shell/ClientRight.h"
#include "shell/MFrame.h"
#include "support/Screenshot.h"

#include <filesystem>

namespace {

class ChartPageTest : public LoginFixture {
protected:
    void SetUp() override
    {
        LoginFixture::SetUp();
        const std::filesystem::path build(KT_BUILD_DIR);
        std::filesystem::copy(build / "bin" / "skin", dir.Path("bin/skin"), std::filesystem::copy_options::recursive);
        for (const char* file : {"ktindexs.dat", "ktpage0.ppg", "ktpage1.ppg", "clrfont.ini", "defui.ini"})
            std::filesystem::copy_file(build / "cfg" / file, dir.Path(std::string("cfg/") + file),
                                       std::filesystem::copy_options::overwrite_existing);
        // The program loads its theme at start-up, before the frame exists.
        ConfigureMgr::Instance()->ClearCaches();
        LoadDisplaySettings();
    }
    void TearDown() override
    {
        delete frame;
        frame = nullptr;
        LoginFixture::TearDown();
    }
    void CreateFrame()
    {
        TTimer typist(nullptr);
        typist.SetInterval(10);
        bool typed = false;
        typist.OnTimer = [&](TObject*) {
            for (int i = 0; i < Screen->FormCount() && !typed; ++i)
                if (auto* d = dynamic_cast<TClientRight*>(Screen->Forms(i)); d && d->Visible()) {
                    typed = true;
                    d->Edit1->SetText("alice");
                    d->Edit2->SetText("pw1");
                    d->LoginClick(nullptr);
                }
        };
        frame = new TMFrame(nullptr);
        frame->DoCreate();
        typist.SetEnabled(false);
        frame->Show();
        GuiPump([] { return false; }, 200);
    }
    TRendForm* TrendPane()
    {
        TMultiViewMain* page = frame->Page();
        for (int i = 0; page && i < page->Panes.GetSize(); ++i)
            if (auto* trend = dynamic_cast<TRendForm*>(page->Panes.GetAt(i)))
                return trend;
        return nullptr;
    }

    TMFrame* frame = nullptr;
};

TEST_F(ChartPageTest, TheShippedChartPageShowsALiveTrend)
{
    // Ninety minutes into the simulated day, so the trend has points.
    market.Step(90);
    dir.Write("cfg/FridayEx.ini", "[cmx]\r\nFlag=1\r\nValue=230\r\n");
    StartServer();
    WriteServers({{"Sim", server->Port(), 0}});
    CreateFrame();
    ASSERT_NE(frame->Page(), nullptr);
    frame->Page()->OpenPage("..\\cfg\\ktpage1.ppg", PAGE_OPEN);
    GuiPump([] { return false; }, 100);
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
    EXPECT_TRUE(GuiPump([&] { return points() != before || volume() != volumeBefore; }, 15000));
    EXPECT_GT(trend->refreshCount, redraws);
    GuiPump([] { return false; }, 500);
    SaveScreenshot(frame->Handle(), "main-frame-chart-page");
}

}  // namespace

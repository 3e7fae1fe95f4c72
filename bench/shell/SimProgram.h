// The program as a trader sees it, for the painting benchmarks: a throw-away
// program folder with the built skins and cfg (display files, pages), quote-sim
// serving its market in this process, and the main frame logged in at full
// HD. A page is shown once its panes have their data.
#pragma once

#include "charts/kline/TechForm.h"
#include "charts/trend/RendForm.h"
#include "client/ServerList.h"
#include "foundation/ConfigureMgr.h"
#include "foundation/DisplaySettings.h"
#include "foundation/ESock.h"
#include "foundation/UserFolder.h"
#include "pages/MultiViewMain.h"
#include "platform/App.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Vcl.h"
#include "quote-sim/QuoteSim.h"
#include "quote-sim/RealTimeSim.h"
#include "quote-sim/SimServices.h"
#include "shell/ClientRight.h"
#include "shell/MFrame.h"
#include "shell/Startup.h"
#include "support/TypedLogin.h"
#include "views/Report.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace simprogram {

namespace fs = std::filesystem;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Runs messages until done() holds or timeoutMs passes; done().
inline bool Pump(const std::function<bool()>& done, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done() && std::chrono::steady_clock::now() < end) {
        ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

// What the panes of the shown page hold.
struct PageData {
    int panes = 0, tables = 0, tableRows = 0, trends = 0, trendPoints = 0, klines = 0, bars = 0;
    int filledTables = 0, filledTrends = 0, filledKLines = 0;
    // Every table has rows, every trend points and every K-line bars.
    bool Complete() const
    {
        return panes > 0 && filledTables == tables && filledTrends == trends && filledKLines == klines;
    }
};

inline PageData Survey(TMultiViewMain* page)
{
    PageData d;
    for (int i = 0; page && i < page->Panes.GetSize(); ++i) {
        TMultiViewChild* pane = page->Panes.GetAt(i);
        ++d.panes;
        if (auto* table = dynamic_cast<TReport*>(pane)) {
            ++d.tables;
            d.tableRows += table->RowCount;
            d.filledTables += table->RowCount > 0;
        } else if (auto* trend = dynamic_cast<TRendForm*>(pane)) {
            const _TickData* day = trend->trend.Day(0);
            const int points = day ? day->GetPointCount() : 0;
            ++d.trends;
            d.trendPoints += points;
            d.filledTrends += points >= 10;
        } else if (auto* kline = dynamic_cast<TTechForm*>(pane)) {
            ++d.klines;
            d.bars += static_cast<int>(kline->barCount);
            d.filledKLines += kline->barCount >= 10;
        }
    }
    return d;
}

class Program {
public:
    Program()
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        PlatformInit(0, nullptr);
        CreateSocketWindow();
        SetMessageBoxHook([](const MessageBoxCall&) { return IDOK; });
        root_ = fs::temp_directory_path() / ("kt-paint-bench-" + std::to_string(getpid()));
        for (const char* sub : {"bin", "cfg", "user"})
            fs::create_directories(root_ / sub);
        const fs::path build(KT_BUILD_DIR);
        fs::copy(build / "bin" / "skin", root_ / "bin" / "skin", fs::copy_options::recursive);
        fs::copy(build / "cfg", root_ / "cfg", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        fs::copy_file(KT_SIXTEEN_PANES_PAGE, root_ / "cfg" / "sixteen.ppg");
#ifdef KT_PUSH_BURST_PAGE
        fs::copy_file(KT_PUSH_BURST_PAGE, root_ / "cfg" / "pushburst.ppg");
#endif
        std::ofstream(root_ / "cfg" / "FridayEx.ini") << "[cmx]\r\nFlag=1\r\nValue=230\r\n";
        fs::current_path(root_ / "bin");
        UserFolder = "..\\user\\";
        ConfigureMgr::Instance()->ClearCaches();
        LoadDisplaySettings();
        InstallShellLinkServices(0, nullptr);
        ClearSessionPassword();
        WritePrivateProfileString("SpeedTest", "AskSpeedTest", "0", kSharedServerIni);
        WritePrivateProfileString("SpeedTest", "LastSpeedTestData", "20260101", kSharedServerIni);

        // Ninety minutes into the simulated day, so that trends have points.
        market_.Step(90);
        for (const sim::SimMarketInfo& m : market_.Markets())
            options_.rights.markets.emplace_back(m.id, 0xFFFFFFFFu);
        server_ = std::make_unique<sim::QuoteSim>(options_);
        services_ = std::make_unique<sim::MarketServices>(*server_, market_);
        pushes_ = std::make_unique<sim::RealTimeSim>(market_);
        if (!server_->Start() || !pushes_->Start())
            throw std::runtime_error("quote-sim did not start");
        WritePrivateProfileString("Server", "Port2", std::to_string(pushes_->Port()).c_str(), kSharedServerIni);
        WritePrivateProfileString("RIGHT", "svraddr0", "127.0.0.1", kSharedServerIni);
        WritePrivateProfileString("RIGHT", "company0", "Sim", kSharedServerIni);
        WritePrivateProfileString("RIGHT", "svrport0", std::to_string(server_->Port()).c_str(), kSharedServerIni);

        frame_ = MakeFrameWithTypedLogin();
        frame_->Show();
        frame_->SetBounds(0, 0, kWidth, kHeight);
        Pump([] { return false; }, 200);
        if (!frame_->Page())
            throw std::runtime_error("the frame shows no page");
        shown_ = "default";
        Settle();
    }

    TMFrame* Frame() const { return frame_; }
    sim::RealTimeSim& Pushes() { return *pushes_; }

    // Shows the page at path ("..\cfg\<file>") and waits for its data.
    void ShowPage(const std::string& path)
    {
        if (shown_ == path)
            return;
        frame_->Page()->OpenPage(path.c_str(), PAGE_OPEN);
        shown_ = path;
        Settle();
    }

    PageData Data() const { return Survey(frame_->Page()); }

private:
    // The panes fill from the server; then the messages the data brought.
    void Settle()
    {
        Pump([this] { return Data().Complete(); }, 20000);
        Pump([] { return false; }, 300);
    }

    fs::path root_;
    sim::SimMarket market_;
    sim::SimOptions options_;
    std::unique_ptr<sim::QuoteSim> server_;
    std::unique_ptr<sim::MarketServices> services_;
    std::unique_ptr<sim::RealTimeSim> pushes_;
    TMFrame* frame_ = nullptr;
    std::string shown_;
};

// One program for the whole run; its folder goes at exit.
inline Program& TheProgram()
{
    static Program* program = [] {
        auto* p = new Program();
        static const fs::path root = fs::current_path().parent_path();
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(root, ignored);
        });
        return p;
    }();
    return *program;
}

}  // namespace simprogram

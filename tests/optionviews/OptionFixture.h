// quote-sim logged in with its option market loaded, the shipped display
// settings, a recording main frame and a page for one option-table pane.
#pragma once

#include "client/Downloads.h"
#include "client/NormalClnt.h"
#include "client/RequestRing.h"
#include "client/ResponseDispatch.h"
#include "controls/XPComboBox.h"
#include "foundation/ConfigureMgr.h"
#include "foundation/DisplaySettings.h"
#include "foundation/UserMessages.h"
#include "marketdata/Blocks.h"
#include "marketdata/DataIO.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "optionviews/OptionColumnSet.h"
#include "optionviews/ReportTStl.h"
#include "options/CalcCenter.h"
#include "options/DataCenter.h"
#include "options/OptionsCalculator.h"
#include "pages/FrameServices.h"
#include "pages/MultiViewMain.h"
#include "pages/ViewFactory.h"
#include "platform/File.h"
#include "platform/MessageBox.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "support/GuiTest.h"
#include "support/MessageRecorder.h"
#include "support/Screenshot.h"
#include "support/SimServerTest.h"
#include "support/SimLogin.h"
#include "support/ShippedDisplay.h"
#include "views/ViewServices.h"

#include <gtest/gtest.h>
#include <memory>

#include <algorithm>
#include <cstring>
#include <fstream>


// Builds the surroundings for the option view tests: a logged-in link with loaded markets, then
// the frame and view services, then a host window. The order matters, because the data centre is
// filled from the loaded markets and the views read all of these; TearDown removes the page and
// host before the services and data under them. What the views tell the outside ends up in frame,
// boxes and windows for the tests to inspect. g_table is the table Open made last, and the page
// view callback compares windows with it.
inline TReportTStl* g_table = nullptr;

// Binary mode keeps the record bytes as they are, and the stream state returned also covers a file
// that could not be opened.
inline bool WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f << bytes;
    return static_cast<bool>(f);
}

// Stands in for the main frame and records calls instead of acting on them. The window and link
// are borrowed from the fixture, and a notice keeps just its kind and first number.
class OptionFrame : public FrameServices {
public:
    HWND FrameWindow() override { return window; }
    TNormalClnt* RequestLink() override { return link; }
    void SelectOrderInstrument(STKPTR p, int) override { orders.push_back(p); }
    void NotifyViews(int kind, STKPTR, int a, intptr_t) override { notices.push_back({kind, a}); }
    void UncheckLinkMenu() override { ++linkUnchecks; }
    int linkUnchecks = 0;
    std::vector<std::pair<int, int>> notices;
    HWND window = nullptr;
    TNormalClnt* link = nullptr;
    std::vector<STKPTR> orders;
};

class OptionFixture : public SimServerTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUpTestSuite();
        SimServerTest::SetUp();
        dir.Write("tmp/.keep", "");
        // Points temporary files into the test's own directory, which the placeholder written
        // above brings into being.
        setenv("TMPDIR", dir.Path("tmp").c_str(), 1);
        LoadShippedDisplaySettings(dir);
        LinkServices links{};
        links.mainFrame = []() -> void* { return nullptr; };
        SetLinkServices(links);
        RequestRingClock = GetTickCount;
        market.Step(90);
        // A fatal failure inside a helper leaves only that helper; the wrapper makes SetUp stop as
        // well.
        ASSERT_NO_FATAL_FAILURE(StartServer());
        ASSERT_NO_FATAL_FAILURE(LogInWithDownloads(link));
        ASSERT_NO_FATAL_FAILURE(LoadMarketsAndGoAsync(link));
        DataCenter::Instance()->UpdateAll(nullptr);
        ViewServices views{};
        // g_table is read at each call, so a table opened later is recognised without setting the
        // services again.
        views.isPageView = [](void* w) { return g_table && w == g_table->Handle(); };
        SetViewServices(views);
        frame.window = windows.NewWindow();
        frame.link = &link;
        old_ = SetFrameServices(&frame);
        RegisterOptionTableView();
        blocks = std::make_unique<TBlockGroup>();
        // Answers every message box with OK so that no test blocks, and keeps the text as UTF-8 to
        // compare with the literals.
        boxHook_ = SetMessageBoxHook([this](const MessageBoxCall& call) {
            boxes.push_back(GbkToUtf8(call.text));
            return IDOK;
        });
        host = std::make_unique<TForm>(nullptr);
        host->SetBorderStyle(bsNone);
        host->SetBounds(0, 0, 1100, 420);
        host->Show();
    }
    void TearDown() override
    {
        // Cleared before the page is destroyed, so the callback cannot reach a table that is gone.
        g_table = nullptr;
        SetViewServices(ViewServices{});
        page.reset();
        host.reset();
        FreeOptionTableDefs();
        SetViewFactory(VIEW_TSTYLE, {});
        SetMessageBoxHook(boxHook_);
        blocks.reset();
        // The earlier frame returns only after page and host are gone, so closing views still find
        // the recording one.
        SetFrameServices(old_);
        CurrentRequestLink = nullptr;
        link.OnClose(0);
        DataCenter::DestroyInstance();
        CalcCenter::DestroyInstance();
        DeleteAllMarkets();
        SetLinkServices(LinkServices{});
        unsetenv("TMPDIR");
        SimServerTest::TearDown();
    }
    static STKPTR Stk(const char* code)
    {
        // A code that is not found fails the test but does not stop it; the caller then gets p as
        // the lookup left it.
        uint8_t m = 0;
        STKPTR p;
        EXPECT_TRUE(FindCodeAsStkptr(code, m, p, true)) << code;
        return p;
    }
    TReportTStl* Open(STKPTR instrument, int width = 1100, int height = 420)
    {
        host->SetBounds(0, 0, width, height);
        page = std::make_unique<TMultiViewMain>(host.get(), PAGE_NEW, nullptr);
        page->FormCreate();
        page->FormResize();
        VIEW_ATTR_15 attr;
        MakeDefaultViewAttr(VIEW_TSTYLE, &attr);
        attr.Instrument = instrument;
        // The cast gives null if the pane did not become an option table, which is why callers
        // assert the result.
        auto* v = dynamic_cast<TReportTStl*>(page->SwitchView(page->Panes.GetAt(0)->Node, &attr, false, 0, false));
        g_table = v;
        GuiTest::DrawPending(host->Handle());
        return v;
    }
    // A strike may lack its call or put; the missing side reads as an empty code.
    static std::string Code(const TStlOpt& o) { return o.present ? GetCodeRecord(o.Stk())->code : ""; }
    // Strike keys top to bottom.
    static std::vector<int> Keys(TReportTStl* v) { return v->RowKeys; }

    OptionFrame frame;
    MessageRecorder windows;
    TNormalClnt link;
    std::unique_ptr<TForm> host;
    std::unique_ptr<TMultiViewMain> page;
    std::unique_ptr<TBlockGroup> blocks;
    std::vector<std::string> boxes;

private:
    FrameServices* old_ = nullptr;
    MessageBoxHook boxHook_;
};

// The main frame against quote-sim: live quotes through the frame to a page
// of recording panes and a data series, the subscription the server
// receives, and a dropped link rebuilt by the supervision.
#include "integration/LoginFixture.h"

#include "client/RealDataClnt.h"
#include "foundation/LatencyRecorder.h"
#include "marketdata/DataAgent.h"
#include "pages/FrameServices.h"
#include "pages/MultiViewMain.h"
#include "pages/ViewFactory.h"
#include "platform/File.h"
#include "shell/ChangeDiag.h"
#include "support/GuiTest.h"

#include <filesystem>
#include <regex>

namespace {

struct Log {
    std::vector<std::string> events;
};

class LivePane : public TChildView {
public:
    using TChildView::TChildView;
    int Notify(int kind, STKPTR instrument, int a, intptr_t b) override
    {
        if (kind == NOTIFY_QUOTE) {
            ++quotes;
            if (log)
                log->events.push_back("pane" + std::to_string(id));
        }
        return 0;
    }
    void CollectInstruments(EArray<STKMS>* list) override
    {
        for (STKMS e : shows)
            list->Add(e);
    }
    std::vector<STKMS> shows;
    Log* log = nullptr;
    int id = 0;
    int quotes = 0;
};

class FrameLiveTest : public LoginFixture {
protected:
    void SetUp() override
    {
        LoginFixture::SetUp();
        const std::filesystem::path build(KT_BUILD_DIR);
        std::filesystem::copy(build / "bin" / "skin", dir.Path("bin/skin"), std::filesystem::copy_options::recursive);
        std::filesystem::copy_file(build / "cfg" / "ktindexs.dat", dir.Path("cfg/ktindexs.dat"),
                                   std::filesystem::copy_options::overwrite_existing);
        StartServer();
        WriteServers({{"Sim", server->Port(), 0}});
        LogIn();
    }
    void TearDown() override
    {
        SetViewFactory(0x2001, {});
        delete frame;
        frame = nullptr;
        LoginFixture::TearDown();
    }

    void LogIn()
    {
        frame = OpenLoggedInFrame();
        SetViewFactory(0x2001, [](TMultiViewMain* page, VIEW_ATTR_15* attr, MVCDATA_16* data, ViewHistory* history,
                                  PaneNode* node, int) -> TChildView* {
            return new LivePane(page, attr, data, history, node);
        });
    }

    LivePane* AddPane(std::vector<STKMS> shows, Log* log)
    {
        TMultiViewMain* page = frame->Page();
        VIEW_ATTR_15 attr;
        MakeDefaultViewAttr(0x2001, &attr);
        auto* pane = dynamic_cast<LivePane*>(
            page->SplitPane(page->Panes.GetAt(page->Panes.GetSize() - 1)->Node, &attr, 0.5f, 1));
        if (pane) {
            pane->Initialized = true;
            pane->shows = std::move(shows);
            pane->log = log;
            pane->id = static_cast<int>(livePanes.size());
            livePanes.push_back(pane);
        }
        return pane;
    }

    static std::vector<STKMS> Instruments(int market, int count)
    {
        std::vector<STKMS> v;
        for (int i = 0; i < count; ++i)
            v.push_back(STKMS(static_cast<int16_t>(market), static_cast<int16_t>(i)));
        return v;
    }

    TMFrame* frame = nullptr;
    std::vector<LivePane*> livePanes;
};

TEST_F(FrameLiveTest, EveryPushedQuoteReachesEachPaneOnceLastPaneFirstThenTheDataSeries)
{
    ASSERT_NE(g_pRealDataClnt, nullptr);
    Log log;
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(AddPane(Instruments(0, 4), &log), nullptr);
    // A data series of the first instrument, whose window notes its turn.
    TestWindow seriesWindow;
    seriesWindow.handler = [&](HWND, UINT msg, WPARAM, LPARAM, LRESULT*) {
        if (msg == WM_USER_DATA_AGENT)
            log.events.push_back("series");
        return false;
    };
    ASSERT_TRUE(seriesWindow.Create());
    const STKPTR first(0, 0, 0);
    const int agent = SubscribeDataAgent(first, AGENT_TREND, 0, reinterpret_cast<intptr_t>(seriesWindow.hwnd), 0);

    TimeRecorder::Instance()->Clear();
    TimeRecorder::Instance()->Start();
    frame->SubscribeQuotes(false);
    ASSERT_TRUE(GuiPump([&] { return livePanes[0]->quotes >= 20; }, 10000));
    TimeRecorder::Instance()->Stop();
    UnsubscribeDataAgent(agent, reinterpret_cast<intptr_t>(seriesWindow.hwnd), 0);

    EXPECT_EQ(livePanes[0]->quotes, livePanes[1]->quotes);
    EXPECT_EQ(livePanes[1]->quotes, livePanes[2]->quotes);
    // Each quote: pane2, pane1, pane0, then any series notice.
    std::vector<std::string> panesOnly;
    for (size_t i = 0; i < log.events.size(); ++i) {
        if (log.events[i] == "series") {
            if (i == 0)
                continue;  // the series' own data arriving before any quote
            EXPECT_TRUE(log.events[i - 1] == "pane0" || log.events[i - 1] == "series");
            continue;
        }
        panesOnly.push_back(log.events[i]);
    }
    EXPECT_GT(log.events.size(), panesOnly.size()) << "the data series heard of the quotes";
    for (size_t i = 0; i + 2 < panesOnly.size(); i += 3)
        ASSERT_EQ((std::vector<std::string>(panesOnly.begin() + i, panesOnly.begin() + i + 3)),
                  (std::vector<std::string>{"pane2", "pane1", "pane0"}))
            << i;
    TimeRecorder::Instance()->SaveCsv(dir.Path("latency"));
    std::string csv;
    ASSERT_TRUE(ReadFileWhole(dir.Path("latency/Data_0.csv"), csv));
    EXPECT_TRUE(std::regex_search(csv, std::regex(R"(, \(1\)-?\d+, \(2\)-?\d+, \(3\)-?\d+, \(4\)-?\d+, \(5\)-?\d+, \(6\)-?\d+, \(7\)-?\d+)")))
        << csv.substr(0, 2000);
    TimeRecorder::Instance()->Clear();
}

// The quote tables' server sorts and the ranking go through the frame's link.
TEST_F(FrameLiveTest, TheViewsReachTheRequestLinkOfTheMoment)
{
    ASSERT_NE(g_pNormalClnt, nullptr);
    EXPECT_EQ(Frame()->RequestLink(), g_pNormalClnt);
}

TEST_F(FrameLiveTest, TheServerReceivesThePrioritisedCappedListAndNothingWhenUnchanged)
{
    ASSERT_NE(AddPane(Instruments(0, 200), nullptr), nullptr);
    ASSERT_NE(AddPane(Instruments(1, 100), nullptr), nullptr);
    const int before = pushes->GetStats().subscriptions;
    frame->SubscribeQuotes(true);
    ASSERT_TRUE(GuiPump([&] { return pushes->GetStats().subscriptions > before; }, 5000));
    sim::RealTimeSim::Stats stats = pushes->GetStats();
    ASSERT_EQ(stats.subscribed.size(), 256u);
    EXPECT_EQ(stats.subscribed[0].first, market.Markets()[1].id);  // the last pane first
    EXPECT_EQ(stats.subscribed[100].first, market.Markets()[0].id);
    const int sent = stats.subscriptions;
    frame->SubscribeQuotes(true);  // unchanged
    // Fewer of the last pane: the first pane's entries that the cap cut
    // before come in, first, as the new ones; the status bar's slots last.
    livePanes[1]->shows.resize(50);
    frame->SubscribeQuotes(true);
    const std::pair<uint16_t, uint16_t> firstNew(market.Markets()[0].id, 156);
    ASSERT_TRUE(GuiPump([&] {
        const sim::RealTimeSim::Stats now = pushes->GetStats();
        return now.subscriptions > sent && !now.subscribed.empty() && now.subscribed[0] == firstNew;
    }, 5000));
    stats = pushes->GetStats();
    // The link keeps its order: an unchanged list sent again would have come before.
    EXPECT_EQ(stats.subscriptions, sent + 1);
    // The Shenzhen index of the status bar is the one slot that no pane lists.
    EXPECT_EQ(stats.newCount, 200 - 156 + 1);
    EXPECT_EQ(stats.subscribed[0], (std::pair<uint16_t, uint16_t>(market.Markets()[0].id, 156)));
    EXPECT_GE(stats.subscribed.size(), 250u);
}

TEST_F(FrameLiveTest, DroppedLinksAreRebuiltWithinASecondAndResubscribed)
{
    ASSERT_NE(AddPane(Instruments(0, 3), nullptr), nullptr);
    frame->SubscribeQuotes(false);
    ASSERT_TRUE(GuiPump([&] { return pushes->GetStats().subscriptions >= 1; }, 5000));
    const int logins = pushes->GetStats().logins;
    const int subscriptions = pushes->GetStats().subscriptions;

    pushes->DropSessions();
    ASSERT_TRUE(GuiPump([] { return g_pRealDataClnt == nullptr; }, 5000));
    // One tick of the one-second timer: a re-login left to the five-tick round
    // comes after five. Counted on a reference timer of the same second, which a
    // loaded machine holds back as much as the frame's.
    int seconds = 0;
    TestWindow clock;
    clock.handler = [&](HWND, UINT msg, WPARAM, LPARAM, LRESULT*) {
        seconds += msg == WM_TIMER;
        return false;
    };
    clock.Create(WS_POPUP);
    SetTimer(clock.hwnd, 1, 1000, nullptr);
    ASSERT_TRUE(GuiPump([&] { return frame->ReLogin() != nullptr || seconds >= 4; }, 60000));
    KillTimer(clock.hwnd, 1);
    EXPECT_NE(frame->ReLogin(), nullptr) << "no re-login within " << seconds << " seconds";
    ASSERT_TRUE(GuiPump([&] { return g_pRealDataClnt != nullptr && g_pNormalClnt != nullptr; }, 10000));
    EXPECT_EQ(frame->supervisor.reLoginCountdown, 12);
    // The new link logs in and then subscribes (the old one may have sent a
    // last subscription of its own before the drop).
    ASSERT_TRUE(GuiPump([&] {
        const sim::RealTimeSim::Stats st = pushes->GetStats();
        return st.logins > logins && st.subscriptions > subscriptions && st.lastLoginId != 0;
    }, 5000));
    ASSERT_TRUE(GuiPump([&] { return pushes->GetStats().newCount > 0; }, 2000));
    // A new link: everything is sent as new.
    EXPECT_EQ(pushes->GetStats().newCount, pushes->GetStats().subscribed.size());
    EXPECT_TRUE(boxes.empty());
}

// Charts opened after a re-login still fetch their data: the series' request
// reaches the server by the new link.
TEST_F(FrameLiveTest, DataSeriesAskTheRebuiltLinkForTheirData)
{
    constexpr uint8_t kTrendRequest = 10;
    pushes->DropSessions();
    ASSERT_TRUE(GuiPump([] { return g_pRealDataClnt == nullptr; }, 5000));
    ASSERT_TRUE(GuiPump([&] { return g_pRealDataClnt != nullptr && g_pNormalClnt != nullptr; }, 10000));

    const size_t before = server->GetStats().requests.size();
    TestWindow seriesWindow;
    ASSERT_TRUE(seriesWindow.Create());
    const intptr_t owner = reinterpret_cast<intptr_t>(seriesWindow.hwnd);
    const int agent = SubscribeDataAgent(STKPTR(0, 0, 0), AGENT_TREND, 0, owner, 0);
    ASSERT_GE(agent, 0);
    const bool asked = GuiPump([&] {
        const auto requests = server->GetStats().requests;
        for (size_t i = before; i < requests.size(); ++i)
            if (requests[i].first == kTrendRequest)
                return true;
        return false;
    }, 5000);
    UnsubscribeDataAgent(agent, owner, 0);
    EXPECT_TRUE(asked);
}

TEST_F(FrameLiveTest, WithoutTheAccountLibraryTheNewPasswordGoesByTheQuoteLink)
{
    const size_t before = server->GetStats().requests.size();
    TTimer typist(nullptr);
    typist.SetInterval(10);
    typist.OnTimer = [&](TObject*) {
        for (int i = 0; i < Screen->FormCount(); ++i)
            if (auto* d = dynamic_cast<TChangeDiag*>(Screen->Forms(i)); d && d->Visible()) {
                d->EditCurrent->SetText("pw1");
                d->EditNew->SetText("new222");
                d->EditConfirm->SetText("new222");
                d->ButtonOk->Click();
            }
    };
    frame->N73Click(nullptr);
    typist.SetEnabled(false);
    ASSERT_TRUE(GuiPump([&] { return server->GetStats().requests.size() > before; }, 5000));
    EXPECT_TRUE(boxes.empty()) << boxes[0].text;
}

}  // namespace

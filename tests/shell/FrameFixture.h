// A main frame over the standard market table, shown without a login, with
// a page of recording panes and, when asked, two unconnected links.
#pragma once

#include "client/NormalClnt.h"
#include "client/RealDataClnt.h"
#include "client/ServerLinks.h"
#include "marketdata/MarketFixture.h"
#include "options/DataCenter.h"
#include "pages/MultiViewMain.h"
#include "pages/ViewFactory.h"
#include "platform/App.h"
#include "platform/MessageBox.h"
#include "shell/MFrame.h"
#include "shell/Startup.h"
#include "support/GuiTest.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// What the recording panes and the other steps saw, in order.
struct RoadLog {
    std::vector<std::string> events;
};

constexpr int kRecordingKind = 0x2001;
// The kinds the recording panes stand in for: trend, K-line, quote table.
constexpr int kRecordingKinds[] = {0x1001, 0x1002, 0x2001};

class RecordingPane : public TChildView {
public:
    RecordingPane(TMultiViewMain* page, VIEW_ATTR_15* attr, MVCDATA_16* data, ViewHistory* history, PaneNode* node)
        : TChildView(page, attr, data, history, node)
    {
    }
    int Notify(int kind, STKPTR instrument, int a, intptr_t b) override
    {
        // A record handed with kind 1 lives only for the call.
        const int cycle = kind == NOTIFY_SHOW && b ? reinterpret_cast<const VIEW_ATTR_15*>(b)->Cycle : -1;
        notes.push_back({kind, instrument, a, b, cycle});
        if (log)
            log->events.push_back("pane" + std::to_string(id));
        return 0;
    }
    void CollectInstruments(EArray<STKMS>* list) override
    {
        for (STKMS e : shows)
            list->Add(e);
    }
    void ApplySettings() override
    {
        ++applied;
        TChildView::ApplySettings();
    }
    void InitView() override
    {
        ++inits;
        TChildView::InitView();
    }
    void ToggleTickChart() override
    {
        Attr.Flags ^= TREND_TICK;
        ++tickToggles;
    }
    int applied = 0;
    int tickToggles = 0;
    int inits = 0;
    struct Note {
        int kind;
        STKPTR instrument;
        int a;
        intptr_t b;
        int shownCycle;
    };
    std::vector<Note> notes;
    std::vector<STKMS> shows;
    RoadLog* log = nullptr;
    int id = 0;
};

class FrameTest : public OfflineMarketTest {
protected:
    static void SetUpTestSuite() { GuiTest::SetUpTestSuite(); }

    void SetUp() override
    {
        OfflineMarketTest::SetUp();
        PlatformInit(0, nullptr);
        InstallShellLinkServices(0, nullptr);
        oldHook_ = SetMessageBoxHook([this](const MessageBoxCall& call) {
            boxes.push_back(GbkToUtf8(call.text));
            return answer;
        });
        Load();
        oldRights_ = g_LoginResults;
        g_LoginResults = {};
        const uint16_t ids[] = {2200, 1000, 2300, 2400};
        for (int i = 0; i < 4; ++i)
            g_LoginResults.marketRights[i] = {ids[i], 0xFFFFFFFFu};
        PrepareFolder();
        MakeFrame();
    }
    // Files the first frame should find; a fixture that writes them here
    // saves building a frame only to build it again.
    virtual void PrepareFolder() {}
    void MakeFrame()
    {
        panes.clear();
        frame.reset();
        frame = std::make_unique<TMFrame>(nullptr);
        frame->OnCreate = nullptr;  // no login
        frame->SetBounds(0, 0, 1000, 700);
        frame->Show();
        // After the first show, which registers the real views.
        for (int kind : kRecordingKinds)
            SetViewFactory(kind, &MakeRecordingPane);
        Pump();
    }
    void TearDown() override
    {
        dialogTimer_.reset();
        frame.reset();
        // The frame's close lets the data centres go, with the status bar's
        // slots a test filled; these frames are destroyed without it.
        DataCenter::DestroyInstance();
        for (int kind : kRecordingKinds)
            SetViewFactory(kind, {});
        for (int kind : otherKinds_)
            SetViewFactory(kind, {});
        SetMessageBoxHook(oldHook_);
        g_LoginResults = oldRights_;
        OfflineMarketTest::TearDown();
    }

    static void Pump() { GuiTest::PumpPosted(); }
    // A fixed number of turns, for a loop that ticks a timer by hand each turn.
    static void PumpTurns(int rounds)
    {
        for (int i = 0; i < rounds; ++i)
            ProcessMessages();
    }

    // Adds n recording panes below the first pane; they are ready at once.
    // A kind other than the usual three records too while the test runs.
    void AddPanes(int n, RoadLog* log = nullptr, int kind = kRecordingKind)
    {
        TMultiViewMain* page = frame->Page();
        ASSERT_NE(page, nullptr);
        if (std::find(std::begin(kRecordingKinds), std::end(kRecordingKinds), kind) == std::end(kRecordingKinds)) {
            SetViewFactory(kind, &MakeRecordingPane);
            otherKinds_.push_back(kind);
        }
        for (int i = 0; i < n; ++i) {
            VIEW_ATTR_15 attr;
            MakeDefaultViewAttr(kind, &attr);
            attr.ViewKind = static_cast<uint16_t>(kind);
            auto* pane = static_cast<RecordingPane*>(
                page->SplitPane(page->Panes.GetAt(page->Panes.GetSize() - 1)->Node, &attr, 0.5f, 1));
            ASSERT_NE(pane, nullptr);
            pane->Initialized = true;
            pane->log = log;
            pane->id = static_cast<int>(panes.size());
            panes.push_back(pane);
        }
        Pump();
    }

    // Unconnected links: the subscription is kept by the real-time link.
    void MakeLinks()
    {
        g_pNormalClnt = new TNormalClnt();
        g_pRealDataClnt = new TRealDataClnt();
    }
    TRealDataClnt* RealLink() { return static_cast<TRealDataClnt*>(g_pRealDataClnt); }

    static STKPTR Stk(uint8_t market, const char* code)
    {
        const int index = Markets[market]->FindCodeIndex(code);
        return index >= 0 ? STKPTR(Markets[market]->names[index]) : STKPTR();
    }

    // The next time a modal dialog of type Dialog shows, act runs on it once;
    // a dialog still open afterwards is cancelled.
    // With every set, act runs on each such dialog that shows, until the test ends.
    template <class Dialog>
    void WhenShown(std::function<void(Dialog&)> act, bool every = false)
    {
        dialogTimer_ = std::make_unique<TTimer>(nullptr);
        dialogTimer_->SetInterval(20);
        dialogTimer_->OnTimer = [this, act = std::move(act), every](TObject*) mutable {
            for (int i = 0; i < Screen->FormCount(); ++i)
                if (auto* d = dynamic_cast<Dialog*>(Screen->Forms(i));
                    d && d->Modal() && d->Visible() && d->ModalResult() == mrNone && act) {
                    auto run = every ? act : std::move(act);
                    if (!every) {
                        act = nullptr;
                        dialogTimer_->SetEnabled(false);
                    }
                    ++dialogsShown;
                    run(*d);
                    if (d->ModalResult() == mrNone)
                        d->SetModalResult(mrCancel);
                    return;
                }
        };
        dialogTimer_->SetEnabled(true);
    }
    int dialogsShown = 0;

    std::unique_ptr<TMFrame> frame;
    std::vector<RecordingPane*> panes;
    std::vector<std::string> boxes;
    int answer = IDOK;

private:
    static TChildView* MakeRecordingPane(TMultiViewMain* page, VIEW_ATTR_15* attr, MVCDATA_16* data,
                                         ViewHistory* history, PaneNode* node, int)
    {
        return new RecordingPane(page, attr, data, history, node);
    }
    std::vector<int> otherKinds_;
    std::unique_ptr<TTimer> dialogTimer_;
    MessageBoxHook oldHook_;
    LoginResults oldRights_{};
};

// The numbered commands reached from their default keys, the keyboard
// wizard, the trading panel's keys through a fake panel, and the wheel.
#include "shell/FrameFixture.h"

#include "charts/dialogs/CycleOrder.h"
#include "charts/kline/TechForm.h"
#include "views/Report.h"
#include "views/InteSort.h"
#include "views/SelStockDlg.h"
#include "controls/ModalFlags.h"
#include "foundation/DisplaySettings.h"
#include "foundation/EToolTip.h"
#include "foundation/HotKey.h"
#include "marketdata/MarketLookup.h"
#include "shell/KeyboardWizard.h"
#include "shell/TradePanelKeys.h"
#include "platform/Time.h"
#include "tradingui/FrameTradePanel.h"

#include <algorithm>
#include <map>
#include <set>

namespace {

// Sends keys, wheel turns and hints to the main frame and checks which handler ran, which kind of
// view is active afterwards and which boxes came up. Keys enter in three ways: as keyboard input
// through the system queue, as a MSG handed straight to AppMessage, or as a direct call of
// RouteTradePanelKey with a fake panel. FrameCommandObserver reports the handlers that run, and
// the fixture keeps them in order. The wizard, the trading panel and the message hook are globals
// that tests point at their own locals, so TearDown clears them before the frame goes.
class CommandKeyTest : public FrameTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, because the routing below is installed on the frame it
        // leaves behind.
        FrameTest::SetUp();
        LoadHotKeys();
        FrameCommandObserver = [this](const char* handler, int tag) {
            handlers.push_back(handler);
            tags.push_back(tag);
        };
        frame->InstallKeyRouting();
    }
    void TearDown() override
    {
        // The observer holds this fixture, and the wizard, panel and message hook may still refer
        // to locals of the finished test, so they are cut off before the base class takes the
        // frame down.
        FrameCommandObserver = nullptr;
        SetKeyboardWizard(nullptr);
        g_FrameTradePanel = nullptr;
        Application->OnMessage = nullptr;
        FrameTest::TearDown();
    }
    // Presses the keys in order and releases them in reverse, as a user
    // holding the modifiers does.
    void Press(const std::vector<BYTE>& keys)
    {
        // Keyboard input goes to the window with the focus, so the active pane has to hold it
        // before the first key is sent.
        SetFocus(frame->Page()->ActivePane->Handle());
        for (BYTE k : keys)
            keybd_event(k, 0, 0, 0);
        for (auto it = keys.rbegin(); it != keys.rend(); ++it)
            keybd_event(*it, 0, KEYEVENTF_KEYUP, 0);
        // Until the queue is pumped the keys are only waiting in it, and nothing has been routed
        // yet.
        Pump();
    }
    // A fresh page whose active pane is one recording pane of kind.
    void FreshPage(int kind)
    {
        // A news or F10 view of an earlier case may leave its text-input
        // flag behind when it is destroyed.
        TextInputActive = 0;
        // The page belongs to a new frame, so the key routing has to be installed again before
        // panes are added.
        MakeFrame();
        frame->InstallKeyRouting();
        AddPanes(1, nullptr, kind);
        frame->Page()->SetActivePane(panes[0]);
        // What ran before or during the rebuilding must not count for the next case.
        handlers.clear();
        tags.clear();
    }
    // Gives -1 when the page has no active pane, a value that matches no view kind.
    int ActiveKind() { return frame->Page()->ActivePane ? frame->Page()->ActivePane->Attr.ViewKind : -1; }

    std::vector<std::string> handlers;
    std::vector<int> tags;
};

TEST_F(CommandKeyTest, DefaultKeysReachTheirCommandsTargets)
{
    struct Case {
        std::vector<BYTE> keys;
        int activeKind;  // the pane the command starts in
        const char* handler;  // the handler it must run, or null
        int resultKind;  // the active pane's kind afterwards, or 0 for unchanged
    } cases[] = {
        {{VK_OEM_MINUS}, 0x2001, "N55Click", 0},
        {{VK_CONTROL, 'P'}, 0x2001, nullptr, 0},  // 全屏显示: the frame's own item
        {{VK_CONTROL, 'S'}, 0x2001, "ToolButton23Click", 0},
        {{VK_SHIFT, VK_CONTROL, 'S'}, 0x2001, "ToolButton23Click", 0},
        {{VK_CONTROL, 'M'}, 0x2001, "Report.N1Click", 0},
        {{VK_CONTROL, 'C'}, 0x2001, "Report.N3Click", 0},
        {{VK_CONTROL, 'Z'}, 0x1002, "AddToUserBlock", 0},
        {{VK_CONTROL, 'L'}, 0x1001, "Chart.N5Click", 0},
        {{VK_CONTROL, 'O'}, 0x1002, "Chart.Overlay", 0},
        {{VK_CONTROL, 'A'}, 0x1002, "TechForm.N20Click", 0},
        {{VK_MENU, VK_F12}, 0x1002, "TechForm.NLineClick", 0},
        {{VK_CONTROL, 'V'}, 0x1002, "TechForm.ForwardAdjust", 0},
        {{VK_CONTROL, 'B'}, 0x1002, "TechForm.BackAdjust", 0},
        {{VK_CONTROL, 'F'}, 0x1002, "TechForm.N30Click", 0},
        {{VK_CONTROL, 'R'}, 0x1002, "TechForm.N37Click", 0},

        {{VK_F12}, 0x2001, "N37Click", 0},
        {{VK_F11}, 0x2001, "MenuItem142Click", 0},
        {{VK_F9}, 0x2001, "N8Click", 0x2003},
        {{VK_F10}, 0x2001, nullptr, 0x2004},
        {{VK_F5}, 0x2001, nullptr, 0x1001},
        {{VK_F5}, 0x1001, nullptr, 0x1002},
        {{VK_F3}, 0x2001, nullptr, 0x1001},
    };
    // The cycling time and the user-block chooser are asked and cancelled.
    WhenShown<TForm>([](TForm&) {}, true);
    // Each row gets a new page, because a command may have changed the view or the state that the
    // next row starts from.
    for (const Case& c : cases) {
        FreshPage(c.activeKind);
        Press(c.keys);
        // The last key in the list is the main one; the modifiers stand before it.
        SCOPED_TRACE(testing::Message() << "key " << int(c.keys.back()) << " on " << std::hex << c.activeKind);
        if (c.handler) {
            ASSERT_FALSE(handlers.empty());
            // Only the first handler is compared, so a command whose handler sets off others still
            // passes.
            EXPECT_EQ(handlers.front(), c.handler);
        } else {
            // The streamed text is evaluated only when the check fails, so front() is not called
            // on an empty list.
            EXPECT_TRUE(handlers.empty()) << handlers.front();
        }
        // A resultKind of 0 falls back to the starting kind. The F5 row that starts in 0x1001 must
        // end in 0x1002, while the F12 row must still show 0x2001.
        EXPECT_EQ(ActiveKind(), c.resultKind ? c.resultKind : c.activeKind);
    }
}

// A key held past the repeat delay arrives again and again, marked as a
// repeat: the chart switch happens once, or a slow release would leave the
// pane on whichever view an even or odd count of repeats gave.
TEST_F(CommandKeyTest, AHeldChartSwitchKeySwitchesOnce)
{
    FreshPage(0x1002);
    auto keyDown = [&](bool repeat) {
        // Bit 30 of lParam says that the key was already down before this message, which is how
        // Windows marks a repeat; the low word is the repeat count, 1 here.
        MSG m{frame->Page()->ActivePane->Handle(), WM_KEYDOWN, VK_F5, 1 | (repeat ? 1 << 30 : 0), 0, {}};
        bool handled = false;
        frame->AppMessage(m, handled);
        Pump();
        return handled;
    };
    EXPECT_TRUE(keyDown(false));
    EXPECT_EQ(ActiveKind(), 0x1001);
    // The kind is checked after each repeat and not only at the end, since two unwanted switches
    // would cancel each other out.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(keyDown(true));  // swallowed: the view gets no F5 either
        EXPECT_EQ(ActiveKind(), 0x1001);
    }
    // A press without the repeat mark switches again, so the swallowing depends on the message
    // alone and does not outlast the held key.
    EXPECT_TRUE(keyDown(false));
    EXPECT_EQ(ActiveKind(), 0x1002);
}

TEST_F(CommandKeyTest, ViewCommandsOnTheWrongKindOfPaneDoNothing)
{
    // The four keys belong to chart commands, but the page shows a quote table: the command must
    // end quietly, with no handler, no box and no change of view.
    for (std::vector<BYTE> keys : {std::vector<BYTE>{VK_CONTROL, 'A'}, {VK_CONTROL, 'R'}, {VK_HOME}, {VK_END}}) {
        FreshPage(0x2001);
        Press(keys);
        EXPECT_TRUE(handlers.empty());
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(ActiveKind(), 0x2001);
    }
    FreshPage(0x2001);
    // ExecuteCommand reports through its result whether it took the number, and these three must
    // come back as false.
    for (int command : {0, 84, 255})
        EXPECT_FALSE(frame->ExecuteCommand(command));
}

// F10 on the integrated ranking opens the background page of the line
// selected in its focused list; with no line selected nothing opens.
TEST_F(CommandKeyTest, F10OnARankingOpensTheSelectedLinesInstrument)
{
    // FindMarketIndex returns 255 for a market that is not there, so the index must be checked
    // before Markets is read with it.
    const uint8_t sh = FindMarketIndex(1000);
    ASSERT_NE(sh, 255);
    // The two lines use the names at 1 and 2, so the market needs at least three entries.
    ASSERT_GE(Markets[sh]->count, 3);
    const STKPTR lines[] = {STKPTR(Markets[sh]->names[1]), STKPTR(Markets[sh]->names[2])};
    for (int selected : {1, -1}) {
        FreshPage(0x2001);
        VIEW_ATTR_15 attr;
        MakeDefaultViewAttr(0x2000, &attr);
        // The cast gives null if the switch produced some other view, and the test then stops
        // before using its panes.
        auto* ranking = dynamic_cast<TInteSort*>(
            frame->Page()->SwitchView(frame->Page()->ActivePane->Node, &attr, true, 1, true));
        ASSERT_NE(ranking, nullptr);
        Pump();
        for (const STKPTR& p : lines) {
            ISCI line{};
            line.stock = p;
            ranking->Panes[4]->Rows.Add(line);
        }
        // Only list 4 has the focus and a selection, so the instrument can come from no other
        // list.
        ranking->Panes[0]->selected = -1;
        ranking->FocusedPane = 4;
        ranking->Panes[4]->selected = selected;
        // The command is run by its number, which keeps the delivery of the key itself out of this
        // test.
        frame->ExecuteCommand(46);
        Pump();
        SCOPED_TRACE(selected);
        if (selected < 0) {
            EXPECT_EQ(ActiveKind(), 0x2000);
            continue;
        }
        EXPECT_EQ(ActiveKind(), 0x2004);
        // With selected at 1 the new page must carry lines[1], the entry names[2] of the market.
        EXPECT_EQ(frame->Page()->ActivePane->Attr.Instrument, lines[selected]);
    }
}

// F6 with no user block makes "我的板块" and keeps it; the next press finds
// it instead of making another.
TEST_F(CommandKeyTest, F6MakesTheFirstUserBlockOnce)
{
    FreshPage(0x2001);
    frame->blockGroup = new TBlockGroup();
    // Goes through the block table and keeps the entries that are both user blocks and in use;
    // their names are GBK and are converted so that they can be compared with the literals below.
    auto userBlocks = [] {
        std::vector<std::string> names;
        for (int i = 0; i < BlockCount; ++i)
            if (BlockTable[i].kind == BLOCK_USER && BlockTable[i].inUse)
                names.push_back(GbkToUtf8(BlockTable[i].name));
        return names;
    };
    // A block left from elsewhere would be found instead of made, so the list has to start empty.
    ASSERT_TRUE(userBlocks().empty());
    ASSERT_NE(TBlockGroup::GetUserCategory(), nullptr);
    // The first command finds no block and makes one; the second must leave the list at that
    // single name. Comparing the whole list also catches a duplicate.
    for (int command : {38, 39}) {
        frame->ExecuteCommand(command);
        Pump();
        EXPECT_EQ(userBlocks(), std::vector<std::string>{"我的板块"}) << command;
        EXPECT_EQ(ActiveKind(), 0x2001);
        EXPECT_TRUE(boxes.empty());
    }
    // The name is looked for in the file as GBK bytes, which shows that the block was stored and
    // not only kept in the table.
    EXPECT_NE(dir.Read("user/blocks.ini").find(u8"[我的板块]"_gbk), std::string::npos);
}

// Home and End step a K-line's sub-chart through the indicators; on a trend
// chart or a quote table they are left to the pane, which gives them a meaning.
TEST_F(CommandKeyTest, HomeAndEndStepIndicatorsOnlyOnAKLine)
{
    struct Case {
        int kind;
        bool frameTakesIt;
    } cases[] = {{VIEW_KLINE, true}, {VIEW_TREND, false}, {0x2001, false}};
    for (const Case& c : cases)
        for (WPARAM key : {WPARAM(VK_HOME), WPARAM(VK_END)}) {
            SCOPED_TRACE(testing::Message() << "key " << key << " on " << std::hex << c.kind);
            FreshPage(c.kind);
            MSG m{frame->Page()->ActivePane->Handle(), WM_KEYDOWN, key, 1, 0, {}};
            bool handled = false;
            frame->AppMessage(m, handled);
            EXPECT_EQ(handled, c.frameTakesIt);
            // A key that the frame takes also has its code set to 0 in the message; a key left to
            // the pane must keep it, or the pane could not tell which one was pressed.
            EXPECT_EQ(m.wParam, c.frameTakesIt ? 0 : key);
        }
}

TEST_F(CommandKeyTest, CtrlF4ClosesTheActivePaneAndF12GivesTheOrderEntryTheFocus)
{
    FreshPage(0x2001);
    // A second pane is added and made active, so that closing it still leaves the page with one.
    AddPanes(1);
    frame->Page()->SetActivePane(panes[1]);
    const int before = frame->Page()->Panes.GetSize();
    Press({VK_CONTROL, VK_F4});
    EXPECT_EQ(frame->Page()->Panes.GetSize(), before - 1);

    // Only keyboard order entry (layout 1) on an open panel is focused.
    struct Panel : FrameTradePanel {
        bool Visible() override { return true; }
        int OrderLayout() override { return layout; }
        bool Collapsed() override { return collapsed; }
        void FocusOrderEntry() override { ++focused; }
        int layout = 1;
        bool collapsed = false;
        int focused = 0;
    };
    // Row by row: layout 1 on an open panel gets the focus once, layouts 0 and 2 get none, and
    // layout 1 gets none while collapsed.
    const struct {
        int layout;
        bool collapsed;
        int focused;
    } cases[] = {{1, false, 1}, {0, false, 0}, {2, false, 0}, {1, true, 0}};
    for (const auto& c : cases) {
        Panel panel;
        panel.layout = c.layout;
        panel.collapsed = c.collapsed;
        // The global points at a local of the loop body, so it is set anew in each pass and
        // cleared after the last one.
        g_FrameTradePanel = &panel;
        frame->ExecuteCommand(48);
        EXPECT_EQ(panel.focused, c.focused) << "layout " << c.layout << " collapsed " << c.collapsed;
    }
    g_FrameTradePanel = nullptr;
}

TEST_F(CommandKeyTest, CycleStepsFollowTheOrderAndAnEmptyOrderShowsItsBox)
{
    FreshPage(0x1002);
    // With no period marked as shown the cycle order is empty, and F8 has nothing to step to.
    std::fill(std::begin(CycleShownTable), std::end(CycleShownTable), 0);
    WhenShown<TCycleOrder>([](TCycleOrder&) {});
    Press({VK_F8});
    // The box with the request and the dialog for the order must each come up once, and the key
    // counts as a single run of Y1Click.
    EXPECT_EQ(dialogsShown, 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "请先设定周期循环次序。  ");
    EXPECT_EQ(handlers, std::vector<std::string>{"Y1Click"});

    // Only day and week enabled, on a real K-line.
    for (int i = 0; i < kCycleCount; ++i)
        CycleOrderTable[i] = static_cast<uint8_t>(i);
    CycleShownTable[8] = CycleShownTable[9] = 1;
    // Registered before the split, since the steps below need a real TTechForm and not a recording
    // pane.
    RegisterKLineView();
    TMultiViewMain* page = frame->Page();
    VIEW_ATTR_15 attr;
    MakeDefaultViewAttr(VIEW_KLINE, &attr);
    attr.Instrument = Stk(fixture::kFutures, "SR405");
    attr.Cycle = 8;
    auto* chart = dynamic_cast<TTechForm*>(page->SplitPane(panes[0]->Node, &attr, 0.5f, 1));
    ASSERT_NE(chart, nullptr);
    // F8 works on the active pane, so the new chart has to be made active before the key is
    // pressed.
    page->SetActivePane(chart);
    Pump();
    Press({VK_F8});
    EXPECT_EQ(chart->Attr.Cycle, 9);
    Press({VK_SHIFT, VK_F8});
    EXPECT_EQ(chart->Attr.Cycle, 8);
    // A period missing from the order starts from the end of the list.
    chart->SetCycle(1);
    // With only 8 and 9 shown and the chart on 1, F8 enters the list at its first period, 8, and
    // Shift+F8 at its last, 9.
    Press({VK_F8});
    EXPECT_EQ(chart->Attr.Cycle, 8);
    // The press before has moved the chart to 8, so it is put back on the missing period for the
    // other direction.
    chart->SetCycle(1);
    Press({VK_SHIFT, VK_F8});
    EXPECT_EQ(chart->Attr.Cycle, 9);
    // The cycle tables are global; loading them again keeps the two-period order from reaching
    // later tests.
    LoadCycleOrder();
}

// Stands in for the keyboard wizard without opening a window: Run notes its arguments and hands
// back result at once. The visible flag decides which way a typed character takes: into Type while
// the wizard is up, into Run when it has yet to be opened.
class FakeWizard : public KeyboardWizard {
public:
    int Width() override { return 200; }
    int Height() override { return 150; }
    bool Visible() override { return visible; }
    HWND Handle() override { return nullptr; }
    void Type(WPARAM ch, LPARAM) override { typedLater.push_back(ch); }
    WizardResult Run(int l, int t, WPARAM ch, LPARAM, int kind) override
    {
        left = l;
        top = t;
        typed = ch;
        viewKind = kind;
        // Sampled during the call, because the flag is 0 again once Run has returned and the test
        // could not see it then.
        modalDuringRun = ModalDialogActive;
        ++runs;
        return result;
    }
    int left = 0, top = 0, viewKind = 0, runs = 0;
    bool visible = false;
    WPARAM typed = 0;
    std::vector<WPARAM> typedLater;
    uint8_t modalDuringRun = 0;
    WizardResult result;
};

// A fast typist's next keys reach the frame before the wizard that the
// first key opened has the focus: they go into the wizard, not to the view.
TEST_F(CommandKeyTest, KeysTypedWhileTheWizardOpensGoIntoIt)
{
    FreshPage(0x2001);
    FakeWizard wizard;
    wizard.visible = true;
    SetKeyboardWizard(&wizard);
    std::vector<WPARAM> reachedViews;
    // The earlier hook is copied into the lambda before the new one replaces it and is called
    // first; a character that it leaves unhandled would go on to a view and is noted.
    Application->OnMessage = [&, hook = Application->OnMessage](MSG& m, bool& handled) {
        hook(m, handled);
        if (m.message == WM_CHAR && !handled)
            reachedViews.push_back(m.wParam);
    };
    Press({'U', '2'});
    EXPECT_EQ(wizard.runs, 0);
    // The keys are pressed without Shift, so U arrives as a lower-case character, and the order of
    // typing is kept.
    EXPECT_EQ(wizard.typedLater, (std::vector<WPARAM>{'u', '2'}));
    EXPECT_TRUE(reachedViews.empty());
    // The wizard is a local of this test and must not stay registered after it.
    SetKeyboardWizard(nullptr);
}

TEST_F(CommandKeyTest, ATypedLetterOpensTheWizardAtTheLowerRightAndEnterNeverReachesAView)
{
    FreshPage(0x2001);
    FakeWizard wizard;
    // The result is fixed beforehand, as if the user had picked a command entry in the wizard; the
    // frame then has to run it.
    wizard.result.accepted = true;
    wizard.result.choiceKind = 3;
    wizard.result.command = 10;  // "6+ENTER": day K-line
    SetKeyboardWizard(&wizard);
    Press({'A'});
    ASSERT_EQ(wizard.runs, 1);
    EXPECT_EQ(wizard.typed, WPARAM('a'));
    RECT r{};
    GetWindowRect(frame->Handle(), &r);
    // The wizard's own width and height, 200 and 150 from the fake, are taken off the frame's
    // lower right corner, with 3 pixels left at the side and 19 at the bottom.
    EXPECT_EQ(wizard.left, r.right - 200 - 3);
    EXPECT_EQ(wizard.top, r.bottom - 150 - 19);
    EXPECT_EQ(wizard.viewKind, 0x2001);
    // The flag is up only while the wizard runs; if it stayed at 1 the frame would go on as if a
    // modal dialog were open.
    EXPECT_EQ(wizard.modalDuringRun, 1);
    EXPECT_EQ(ModalDialogActive, 0);
    EXPECT_EQ(ActiveKind(), 0x1002);  // the chosen command ran

    FreshPage(0x2001);
    std::vector<WPARAM> chars;
    Application->OnMessage = [&, hook = Application->OnMessage](MSG& m, bool& handled) {
        hook(m, handled);
        if (m.message == WM_CHAR && !handled)
            chars.push_back(m.wParam);
    };
    Press({VK_RETURN});
    Press({VK_ESCAPE});
    Press({VK_SPACE});
    // Enter and Escape also produce characters, which must be stopped on the way; the space is let
    // through and is the only one left.
    EXPECT_EQ(chars, std::vector<WPARAM>{' '});
    // The single run is the one from the letter A, so none of these three keys opened the wizard.
    EXPECT_EQ(wizard.runs, 1);
}

TEST_F(CommandKeyTest, TheWheelPagesAKLineAndMovesATablesRows)
{
    // A key of 0 means that the frame leaves the wheel alone: RouteWheel must return false and no
    // key may arrive.
    struct Case {
        int kind;
        uint32_t flags;
        bool forward;
        WPARAM key;
    } cases[] = {{0x1002, 0, true, VK_PRIOR}, {0x1002, 0, false, VK_NEXT}, {0x1001, 0, true, VK_PRIOR},
                 {0x1001, 0x4, true, 0}, {0x1002, 0x2, true, 0}};
    for (const Case& c : cases) {
        FreshPage(c.kind);
        // The flags are set on the finished pane, as RouteWheel looks at them at the time of the
        // turn.
        panes[0]->Attr.Flags = c.flags;
        std::vector<WPARAM> keys;
        Application->OnMessage = [&, hook = Application->OnMessage](MSG& m, bool& handled) {
            // A key that reaches the pane is noted and kept from the routing, so it cannot set off
            // a command of its own.
            if (m.message == WM_KEYDOWN && m.hwnd == panes[0]->Handle())
                keys.push_back(m.wParam);
            else
                hook(m, handled);
        };
        SetActiveWindow(frame->Handle());
        const bool used = frame->RouteWheel(c.forward);
        // The key made from the wheel turn comes through the message queue, so the queue is run
        // for a while before the list is checked.
        for (int i = 0; i < 20; ++i)
            Application->ProcessMessages();
        EXPECT_EQ(used, c.key != 0) << std::hex << c.kind;
        EXPECT_EQ(keys, c.key ? std::vector<WPARAM>{c.key} : std::vector<WPARAM>{}) << std::hex << c.kind;
    }
}

// The frame's 30 ms timer rests while it has nothing to wait for; a wheel
// turn over a table wakes it to re-subscribe 350 ms after the turn.
TEST_F(CommandKeyTest, AWheelTurnOverATableWakesTheFrameTimerForTheResubscription)
{
    RegisterQuoteTableViews();
    TMultiViewMain* page = frame->Page();
    VIEW_ATTR_15 attr;
    MakeDefaultViewAttr(0x2001, &attr);
    auto* table = dynamic_cast<TReport*>(page->SplitPane(page->Panes.GetAt(0)->Node, &attr, 0.5f, 1));
    ASSERT_NE(table, nullptr);
    // Swallows the key that the wheel turn sends to the table, so only the timer and the
    // subscription are at work here.
    Application->OnMessage = [](MSG& m, bool& handled) { handled = m.message == WM_KEYDOWN || m.message == WM_KEYUP; };
    // The timer must be seen at rest first, or finding it awake after the turn would prove
    // nothing.
    ASSERT_TRUE(GuiTest::PumpUntil([&] { return frame->Timer2->Resting(); }, 30000));
    page->SetActivePane(table);
    SetActiveWindow(frame->Handle());
    // The time is taken before the turn, so the measured span can only come out longer than the
    // real delay. The unsigned difference also stays right when the tick count wraps round.
    const uint32_t start = GetTickCount();
    ASSERT_TRUE(frame->RouteWheel(true));
    // The turn holds back the subscription by raising this flag, and the frame's timer lowers it
    // once the delay is over.
    EXPECT_EQ(table->SuppressResubscribe, 1);
    EXPECT_FALSE(frame->Timer2->Resting());
    ASSERT_TRUE(GuiTest::PumpUntil([&] { return table->SuppressResubscribe == 0; }, 3000));
    EXPECT_GE(GetTickCount() - start, 350u);
    EXPECT_TRUE(GuiTest::PumpUntil([&] { return frame->Timer2->Resting(); }, 30000)) << "and rests again";
}

TEST_F(CommandKeyTest, TheWheelLeavesAChartWhoseSidePanelGridIsBrowsedAndMovesATablesGrid)
{
    RegisterQuoteTableViews();
    RegisterKLineView();
    TMultiViewMain* page = frame->Page();
    // Splits the page's first pane in half and returns the new pane, whose real class depends on
    // the views registered above.
    auto split = [page](int kind) {
        VIEW_ATTR_15 attr;
        MakeDefaultViewAttr(kind, &attr);
        return page->SplitPane(page->Panes.GetAt(0)->Node, &attr, 0.5f, 1);
    };
    auto* kline = dynamic_cast<TTechForm*>(split(VIEW_KLINE));
    auto* table = dynamic_cast<TReport*>(split(0x2001));
    ASSERT_TRUE(kline && table);
    std::vector<std::pair<HWND, WPARAM>> keys;
    // Notes the target window and the code of each key press and lets none go further, so a turn
    // leaves the views as they were.
    Application->OnMessage = [&](MSG& m, bool& handled) {
        if (m.message == WM_KEYDOWN) {
            keys.emplace_back(m.hwnd, m.wParam);
            handled = true;
        }
    };
    // Clears the list after the pane has been activated, so it holds the keys of this one turn
    // only.
    auto wheel = [&](TMultiViewChild* pane) {
        page->SetActivePane(pane);
        SetActiveWindow(frame->Handle());
        keys.clear();
        const bool used = frame->RouteWheel(true);
        for (int i = 0; i < 20; ++i)
            Application->ProcessMessages();
        return used;
    };
    EXPECT_TRUE(wheel(kline));
    EXPECT_EQ(keys, (std::vector<std::pair<HWND, WPARAM>>{{kline->Handle(), VK_PRIOR}}));
    kline->browseMode = true;  // a double click on the side panel's grid
    // A browsed grid makes the frame refuse the turn, so the result is false and the chart
    // receives no page key either.
    EXPECT_FALSE(wheel(kline));
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(wheel(table));
    // For a table the key goes to the grid inside it and not to the table's own window. A forward
    // turn is one line up, or a page up once flag 0x80 is set.
    EXPECT_EQ(keys, (std::vector<std::pair<HWND, WPARAM>>{{table->DrawGrid1->Handle(), VK_UP}}));
    table->Attr.Flags = 0x80;  // a table that pages
    EXPECT_TRUE(wheel(table));
    EXPECT_EQ(keys, (std::vector<std::pair<HWND, WPARAM>>{{table->DrawGrid1->Handle(), VK_PRIOR}}));
}

TEST_F(CommandKeyTest, TheScreenSaverRequestIsDroppedAndOtherSystemCommandsPass)
{
    for (auto [sc, dropped] : {std::pair{SC_SCREENSAVE, true}, {SC_MINIMIZE, false}, {SC_CLOSE, false}}) {
        MSG m{frame->Handle(), WM_SYSCOMMAND, sc, 0, 0, {}};
        bool handled = false;
        frame->AppMessage(m, handled);
        // Setting handled keeps the message from being dispatched, which is what drops the screen
        // saver; minimise and close must come back untouched.
        EXPECT_EQ(handled, dropped) << std::hex << sc;
    }
}

// ---- the trading panel's keys -----------------------------------------------------

class FakePanel : public FrameTradePanel {
public:
    int OrderLayout() override { return layout; }
    std::string FocusName() override { return focus; }
    bool FocusInside(const char* c) override
    {
        // The containers are listed by hand and do not follow the focus, so a test that moves the
        // focus to another area has to set them as well.
        return focus == c || containers.count(c) > 0;
    }
    // Moves the recorded focus, so the next key in a test starts from the control that the last
    // one reached.
    void FocusControl(const char* name) override { focus = name; }
    // Controls count as enabled unless listed, while check boxes count as unticked unless listed.
    bool Enabled(const char* name) override { return disabled.count(name) == 0; }
    bool Checked(const char* name) override { return checked.count(name) > 0; }
    bool Locked() override { return locked; }
    int PageTag() override { return pageTag; }
    int SelectedNode() override { return node; }
    void SelectNode(int n) override { node = n; }
    void Run(const char* handler, const char* sender, int value) override
    {
        // Each call becomes one text, such as UpdateOffsetChoice(ComboBox1002,0); a null sender
        // leaves its place empty, as in OnOrderCancelAllClick(,0).
        runs.push_back(std::string(handler) + "(" + (sender ? sender : "") + "," + std::to_string(value) + ")");
    }
    // A combo box that has not been set yet reads as item 0, because the map creates the missing
    // entry.
    int SelectedItem(const char* combo) override { return items[combo]; }
    void SelectItem(const char* combo, int i) override { items[combo] = i; }
    void StepSpin(const char* edit, const char*, int direction) override
    {
        // Keeps the value from 1 to 10: a step down from 1 stays at 1, and a spin not set before
        // starts from 0 and ends at 1 after one step up.
        spins[edit] = std::clamp(spins[edit] + direction, 1, 10);
    }

    int layout = 0;
    std::string focus;
    std::set<std::string> containers, disabled, checked;
    bool locked = false;
    int pageTag = 12;
    int node = 0;
    std::vector<std::string> runs;
    std::map<std::string, int> items;
    std::map<std::string, int> spins;
};

TEST_F(CommandKeyTest, FunctionKeysPickTradingPagesInsideThePanel)
{
    FakePanel p;
    p.containers = {"Panel7"};
    struct Case {
        WPARAM key;
        int node;
    } cases[] = {{VK_F1, 0}, {VK_F5, 4}, {VK_F6, 5}, {VK_F8, 6}, {VK_F9, 7}};
    for (const Case& c : cases) {
        // Starts from page 2, which no row expects, so each key has to make a real change to pass.
        p.node = 2;
        EXPECT_TRUE(RouteTradePanelKey(p, c.key));
        EXPECT_EQ(p.node, c.node);
    }
    // A key whose page is already open is still consumed and must not fall through to the frame's
    // hotkeys.
    p.node = 3;
    EXPECT_TRUE(RouteTradePanelKey(p, VK_F7));  // the page already shown
    EXPECT_EQ(p.node, 3);
    EXPECT_FALSE(RouteTradePanelKey(p, VK_F10));  // F10-F12 stay hotkeys
    p.locked = true;
    // While the panel is locked even the page keys are left alone, so nothing can be changed
    // behind the lock.
    EXPECT_FALSE(RouteTradePanelKey(p, VK_F1));
}

TEST_F(CommandKeyTest, OrderEntryKeysMoveTheFocusAndPressButtons)
{
    FakePanel p;
    struct Case {
        int layout;
        const char* focus;
        std::set<std::string> inside;
        WPARAM key;
        bool consumed;
        const char* focusAfter;  // null: unchanged
        const char* run;         // null: nothing run
    } cases[] = {
        {0, "ComboBox1002", {"Panel1012"}, '2', true, nullptr, "UpdateOffsetChoice(ComboBox1002,0)"},
        {0, "ComboBox1005", {"Panel1012"}, '3', true, nullptr, nullptr},
        {0, "XPButton1033", {"Panel1012"}, '1', true, "XPButton1032", nullptr},
        {0, "ComboBox1005", {"Panel1012"}, VK_RETURN, true, "XPEdit1002", nullptr},
        {0, "XPButton1032", {"Panel1012"}, VK_RETURN, false, nullptr, nullptr},
        {0, "XPEdit1002", {"Panel1012"}, VK_RIGHT, true, nullptr, "XPUpDown1003ChangingEx(XPEdit1002,1)"},
        {1, "XPButton33", {"Panel12", "OwnerDrawPanel1"}, '4', true, nullptr, "XPButton32Click(XPButton33,0)"},
        {1, "XPButton33", {"Panel12", "OwnerDrawPanel1"}, '0', true, nullptr, "OnOrderCancelAllClick(,0)"},
        {1, "XPEdit1", {"Panel12"}, '4', false, nullptr, nullptr},
        {1, "XPButton34", {"Panel12", "OwnerDrawPanel1"}, VK_LEFT, true, "XPButton33", nullptr},
        {1, "XPButton32", {"Panel12", "OwnerDrawPanel1"}, VK_DOWN, true, "XPButton38", nullptr},
        {1, "XPEdit1", {"Panel12"}, VK_DOWN, true, "XPEdit2", nullptr},
        {1, "XPEdit1", {"Panel12"}, VK_ADD, true, "XPButton39", nullptr},
        {2, "XPEditF19", {"PanelF22"}, VK_RETURN, true, "XPButtonF53", nullptr},
        {2, "XPButtonF54", {"PanelF22"}, VK_LEFT, true, "XPButtonF55", nullptr},
    };
    for (const Case& c : cases) {
        p.layout = c.layout;
        p.focus = c.focus;
        p.containers = c.inside;
        // The order areas lie within the panel, so Panel7 is added to the containers of each row.
        p.containers.insert("Panel7");
        // Only the recorded calls are emptied between rows; the combo and spin values carry over.
        p.runs.clear();
        SCOPED_TRACE(testing::Message() << c.layout << " " << c.focus << " " << c.key);
        EXPECT_EQ(RouteTradePanelKey(p, c.key), c.consumed);
        // Null in the table means that the focus must stay where the row put it, so an unwanted
        // move fails as well.
        EXPECT_EQ(p.focus, c.focusAfter ? c.focusAfter : c.focus);
        EXPECT_EQ(p.runs, c.run ? std::vector<std::string>{c.run} : std::vector<std::string>{});
    }
    // The volume spin stops at its minimum.
    p.layout = 1;
    p.focus = "XPEdit1";
    p.containers = {"Panel7", "Panel12"};
    p.spins["XPEdit1"] = 1;
    // Left asks for one step down, 1 - 1 = 0, which is held at 1; the key is consumed even though
    // the value does not change.
    EXPECT_TRUE(RouteTradePanelKey(p, VK_LEFT));
    EXPECT_EQ(p.spins["XPEdit1"], 1);
}

TEST_F(CommandKeyTest, TheFastLayoutsShieldSwallowsQuoteKeysOutsideThePanelButNotTheArrowsAndPages)
{
    FakePanel p;
    p.layout = 2;
    p.focus = "chart";
    // No container is listed, so the focus is outside the panel, and it is the ticked box alone
    // that makes these keys count as taken.
    p.containers = {};
    p.checked = {"XPCheckBoxF4"};
    for (WPARAM key : {WPARAM('C'), WPARAM('0'), WPARAM(VK_NUMPAD0), WPARAM('6')})
        EXPECT_TRUE(RouteTradePanelKey(p, key)) << key;
    // The quote views still need these keys for moving about, so they pass although the box is
    // ticked.
    for (WPARAM key : {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, VK_PRIOR, VK_NEXT, VK_RETURN, VK_ESCAPE})
        EXPECT_FALSE(RouteTradePanelKey(p, key)) << key;
    // Unticked, the keys are the quote views' again.
    p.checked.clear();
    EXPECT_FALSE(RouteTradePanelKey(p, 'C'));
}

TEST_F(CommandKeyTest, LoginPageAndQuickDealKeysWalkTheirFields)
{
    FakePanel p;
    p.pageTag = 3;  // the login page
    p.focus = "XPEdit5";
    p.containers = {"Panel7", "Panel11"};
    // The keys here form a chain: each starts from the field that the one before has reached,
    // first forward with Enter and then two fields back with Up.
    EXPECT_TRUE(RouteTradePanelKey(p, VK_RETURN));
    EXPECT_EQ(p.focus, "XPEditSK1");
    EXPECT_TRUE(RouteTradePanelKey(p, VK_UP));
    EXPECT_EQ(p.focus, "XPEdit5");
    EXPECT_TRUE(RouteTradePanelKey(p, VK_UP));
    EXPECT_EQ(p.focus, "XPComboBox1");

    p.pageTag = 0;
    // Quick deal is recognised by its own container, without Panel7 in the list.
    p.containers = {"PanelQuickDeal"};
    p.focus = "XPButton42";
    EXPECT_TRUE(RouteTradePanelKey(p, '4'));
    // The digit only moves the focus to the button; which handler runs is not its business here.
    EXPECT_EQ(p.focus, "XPButton43");
    EXPECT_TRUE(RouteTradePanelKey(p, VK_LEFT));
    EXPECT_EQ(p.focus, "XPButton47");
    p.focus = "XPButton42";
    p.disabled = {"XPPriceEdit2"};
    // The disabled price field is passed over, and the focus lands on the next one further left.
    EXPECT_TRUE(RouteTradePanelKey(p, VK_LEFT));
    EXPECT_EQ(p.focus, "XPEdit12");
    p.focus = "XPEdit12";
    EXPECT_FALSE(RouteTradePanelKey(p, '4'));  // digits move only between the buttons
}

TEST_F(CommandKeyTest, AnIdlePanelLocksOrGivesTheOrderEntryTheFocus)
{
    // The idle time is in milliseconds. Two lock minutes give 2 * 60000 = 120000, so at exactly
    // that time the panel locks, and one millisecond earlier it only offers the focus. A
    // lockMinutes of 0 never locks.
    struct Case {
        uint32_t idle;
        int lockMinutes;
        bool frameActive;
        std::set<std::string> inside;
        int action;
    } cases[] = {
        {2000, 0, true, {}, kIdleNothing},
        {3000, 0, true, {}, kIdleFocusOrderEntry},
        {3000, 0, false, {}, kIdleNothing},
        {3000, 0, true, {"OwnerDrawPanel1"}, kIdleNothing},
        {120000, 2, true, {}, kIdleLock},
        {119999, 2, true, {}, kIdleFocusOrderEntry},
    };
    struct Shown : FakePanel {
        bool Visible() override { return true; }
        bool ControlVisible(const char*) override { return true; }
    } shown;
    shown.layout = 1;
    for (const Case& c : cases) {
        shown.containers = c.inside;
        // The limit of 3 for the focus is in seconds: 2000 is too short and 3000 is enough,
        // provided the frame is active and the focus is not already in the order area.
        EXPECT_EQ(TradingIdleAction(shown, c.idle, c.lockMinutes, 3, c.frameActive), c.action) << c.idle;
    }
    shown.locked = true;
    // The idle time is far beyond one minute, but a panel that is locked already needs neither a
    // second lock nor the focus.
    EXPECT_EQ(TradingIdleAction(shown, 999999, 1, 3, true), kIdleNothing);
}

// The panel saw the order buttons as focused while the price box had the
// keyboard: "3" typed into the price sent a sell-close order.
TEST_F(CommandKeyTest, KeysTypedIntoAnEditBoxAreNeverOrderKeys)
{
    FakePanel p;
    p.layout = 1;
    // The panel reports an order button as focused while the real keyboard focus goes to the edit
    // box below; the two must disagree for this test.
    p.focus = "XPButton35";
    p.containers = {"Panel7", "Panel12", "OwnerDrawPanel1"};
    TEdit box(frame.get());
    box.SetParent(frame.get());
    box.SetBounds(10, 100, 80, 22);
    box.Show();
    box.SetFocus();
    // The window system has to confirm the focus, since without it the refusals below would have
    // another reason.
    ASSERT_EQ(GetFocus(), box.Handle());
    for (WPARAM key : {WPARAM('3'), WPARAM(VK_NUMPAD1), WPARAM('0'), WPARAM(VK_DECIMAL)})
        EXPECT_FALSE(RouteTradePanelKey(p, key)) << key;
    EXPECT_TRUE(p.runs.empty());
    EXPECT_TRUE(RouteTradePanelKey(p, VK_LEFT));  // the arrows still walk the fields
    // Nor does the idle order area take the keyboard from the box.
    struct Shown : FakePanel {
        bool Visible() override { return true; }
        bool ControlVisible(const char*) override { return true; }
    } shown;
    shown.layout = 1;
    // The last argument says that an edit box has the keyboard. Without it, 5000 idle milliseconds
    // in an active frame would give the order entry the focus.
    EXPECT_EQ(TradingIdleAction(shown, 5000, 0, 3, true, true), kIdleNothing);

    // The panel still names the same button; only the real focus has changed, and that alone makes
    // the digit an order key.
    SetFocus(frame->Handle());  // a button or a chart: the digit presses the button
    p.runs.clear();
    EXPECT_TRUE(RouteTradePanelKey(p, '3'));
    EXPECT_EQ(p.runs, std::vector<std::string>{"XPButton32Click(XPButton35,0)"});
}

TEST_F(CommandKeyTest, TheSystemMenuNamesTheConnectionAndTheZoomKey)
{
    // The captions are set when the menu is about to open, so the handler is called again after
    // the links exist to see the other text.
    frame->N1Click(nullptr);
    EXPECT_EQ(frame->C1->Caption(), u8"连接主站(&C)"_gbk);
    EXPECT_EQ(frame->N54->Caption(), u8"窗口放大      F7"_gbk);
    MakeLinks();
    frame->N1Click(nullptr);
    EXPECT_EQ(frame->C1->Caption(), u8"断开连接(&D)"_gbk);
}

TEST_F(CommandKeyTest, KeysOfAModelessWindowAreRoutedButNotThoseOfAModalDialog)
{
    // The configured order program does not exist, so an attempt to run it shows itself as a box
    // that names it.
    dir.Write("cfg/Trading.ini", GbkLiteral(u8"[CONSIGN]\r\nExe0=..\\ext\\order.exe\r\nName0=外部下单\r\n"));
    FreshPage(0x2001);
    TForm window(nullptr);
    window.SetBounds(50, 50, 200, 100);
    window.Show();
    Pump();
    // A modal dialog holds the frame disabled while it runs: its keys are its own.
    EnableWindow(frame->Handle(), FALSE);
    // Windows sends F10 and keys held with Alt as system key messages, so both kinds must be
    // refused.
    for (UINT message : {UINT(WM_KEYDOWN), UINT(WM_SYSKEYDOWN)}) {
        MSG m{window.Handle(), message, VK_F12, 0, 0, {}};
        bool handled = false;
        frame->AppMessage(m, handled);
        EXPECT_FALSE(handled);
    }
    EXPECT_TRUE(handlers.empty());
    // A window beside the frame (the alarm list, the shortcut list) takes the hotkeys.
    EnableWindow(frame->Handle(), TRUE);
    MSG m{window.Handle(), WM_KEYDOWN, VK_F12, 0, 0, {}};
    bool handled = false;
    frame->AppMessage(m, handled);
    EXPECT_TRUE(handled);
    // Without a trading library the trading item runs the first order program.
    EXPECT_EQ(handlers, (std::vector<std::string>{"N37Click"}));
    // The box proves that the command went on as far as starting the program and that the handler
    // was not merely recorded.
    EXPECT_EQ(boxes, (std::vector<std::string>{"无法运行下单程序 外部下单 。  "}));
}

TEST_F(CommandKeyTest, WhileThePickerIsOpenNoHotkeyRunsAndTheWizardsInstrumentIsItsChoice)
{
    dir.Write("cfg/Trading.ini", GbkLiteral(u8"[CONSIGN]\r\nExe0=..\\ext\\order.exe\r\nName0=外部下单\r\n"));
    FreshPage(0x2001);
    // A plain count that hides the fixture's list of panes; it is compared after the choice to
    // show that no pane was opened or closed.
    const int panes = frame->Page()->Panes.GetSize();
    TSelStockDlg picker(nullptr, -1, slPlain);
    picker.Show();
    // The global tells the frame that a picker is open. It points at a local, so it has to be
    // cleared before the test ends.
    ActiveSelStockDlg = &picker;
    EnableWindow(frame->Handle(), FALSE);  // the picker is modal
    for (UINT message : {UINT(WM_KEYDOWN), UINT(WM_SYSKEYDOWN)}) {
        MSG m{picker.Handle(), message, VK_F12, 0, 0, {}};
        bool handled = false;
        frame->AppMessage(m, handled);
        EXPECT_FALSE(handled);
    }
    EXPECT_TRUE(handlers.empty());
    // What is typed into it goes to the keyboard wizard.
    EXPECT_TRUE(frame->RoutesInputOf(picker.Handle(), WM_CHAR));
    const STKPTR chosen = Stk(fixture::kFutures, "SR405");
    ASSERT_TRUE(chosen.IsValid());
    // With a picker open the chosen instrument goes to the picker, which closes with mrOk, instead
    // of being shown on the page.
    frame->ShowWizardInstrument(chosen, 0x2001);
    EXPECT_EQ(picker.chosen, chosen);
    EXPECT_EQ(picker.ModalResult(), mrOk);
    EXPECT_EQ(frame->Page()->Panes.GetSize(), panes) << "the page is left as it was";
    ActiveSelStockDlg = nullptr;
    EnableWindow(frame->Handle(), TRUE);
}

TEST_F(CommandKeyTest, AltF4RunsTheExitItem)
{
    FreshPage(0x2001);
    int exits = 0;
    // The handler is replaced so that the key is only counted and the program does not really
    // exit.
    frame->MenuItem109->OnClick = [&](TObject*) { ++exits; };
    Press({VK_MENU, VK_F4});
    EXPECT_EQ(exits, 1);
}

}  // namespace

// A key held down reaches the order layouts marked as repeated, so that a
// held digit or Enter presses no order button again.
TEST_F(CommandKeyTest, AHeldKeyReachesTheOrderLayoutsAsRepeated)
{
    struct Panel : FakePanel {
        bool OrderEntryKey(WPARAM vk, bool repeated) override
        {
            keys.emplace_back(vk, repeated);
            // True means that the layout has dealt with the key. A repeat therefore ends here,
            // while the first press comes back as false and goes on to the normal routing.
            return repeated;
        }
        std::vector<std::pair<WPARAM, bool>> keys;
    } p;
    p.layout = 1;
    p.containers = {"Panel7", "Panel12", "OwnerDrawPanel1"};
    g_FrameTradePanel = &p;
    // The same key twice, first as a new press and then with bit 30 set, the mark of a key that
    // was already down.
    for (LPARAM repeat : {LPARAM(1), LPARAM(1) | (LPARAM(1) << 30)}) {
        MSG m{frame->Handle(), WM_KEYDOWN, '4', repeat, 0, {}};
        bool handled = false;
        frame->AppMessage(m, handled);
        EXPECT_TRUE(handled); // taken either way: pressed once, then swallowed
    }
    EXPECT_EQ(p.keys, (std::vector<std::pair<WPARAM, bool>>{{'4', false}, {'4', true}}));
    // The first press went on to the layout's own routing: the sell-open button.
    EXPECT_EQ(p.runs, std::vector<std::string>{"XPButton32Click(XPButton33,0)"});
}
namespace {

TEST_F(CommandKeyTest, HintsShowInTheFramesTipBelowTheCursorAndAboveItAtTheBottom)
{
    RECT frameRect{};
    GetWindowRect(frame->Handle(), &frameRect);
    SetCursorPos(frameRect.left + 100, frameRect.top + 100);
    // A hint that begins with ^ is left to the views, so the frame does not even create its tip.
    Application->SetHint("^a hint of the views' own");
    EXPECT_EQ(frame->hintTip, nullptr);
    Application->SetHint(u8"新闻 F9"_gbk);
    ASSERT_NE(frame->hintTip, nullptr);
    RECT tip{};
    GetWindowRect(frame->hintTip->m_hWnd, &tip);
    EXPECT_TRUE(IsWindowVisible(frame->hintTip->m_hWnd));
    // The tip opens 21 pixels below the cursor and level with it at the left.
    EXPECT_EQ(tip.top, frameRect.top + 100 + 21);
    EXPECT_EQ(tip.left, frameRect.left + 100);

    // Five pixels above the lower edge there is no room for a tip 21 pixels further down, so it
    // has to go above the cursor.
    SetCursorPos(frameRect.left + 100, frameRect.bottom - 5);
    Application->SetHint(u8"数据刷新"_gbk);
    GetWindowRect(frame->hintTip->m_hWnd, &tip);
    EXPECT_LE(tip.bottom, frameRect.bottom);
    EXPECT_LT(tip.top, frameRect.bottom - 5);
    // The mouse left the hinted control: the hint empties and the tip goes.
    Application->SetHint("");
    EXPECT_FALSE(IsWindowVisible(frame->hintTip->m_hWnd));
}

TEST_F(CommandKeyTest, ALongHintIsCutBeforeADoubleByteCharacterThatDoesNotFitWhole)
{
    // 62 single bytes and then a double-byte character: the 63-byte cut
    // would end in half of it, which shows as another character.
    const std::string head(62, 'a');
    Application->SetHint(head + u8"新闻"_gbk);
    ASSERT_NE(frame->hintTip, nullptr);
    // 62 bytes and a two-byte character would make 64, one too many, so the text ends after the
    // single bytes.
    EXPECT_EQ(std::string(frame->hintTip->m_text), head);
    // 61 single bytes: the character ends exactly at the 63rd byte and stays.
    Application->SetHint(head.substr(1) + u8"新闻"_gbk);
    // 61 + 2 = 63 fills the text exactly, and the second character is dropped whole.
    EXPECT_EQ(std::string(frame->hintTip->m_text), head.substr(1) + u8"新"_gbk);
    Application->SetHint("");
}

TEST_F(CommandKeyTest, TheTipHidesWhenTheFrameLosesTheActivation)
{
    Application->SetHint(u8"新闻 F9"_gbk);
    ASSERT_NE(frame->hintTip, nullptr);
    ASSERT_TRUE(IsWindowVisible(frame->hintTip->m_hWnd));
    // SendMessage returns only after the frame has processed the message, so the tip can be
    // checked without pumping.
    SendMessage(frame->Handle(), WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_FALSE(IsWindowVisible(frame->hintTip->m_hWnd));
    Application->SetHint("");
}

}  // namespace

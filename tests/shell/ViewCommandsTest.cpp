// The tool-bar and view commands on recording panes: zoom, back, the
// pane's content, page cycling, full screen, the bars and the manual.
#include "shell/SkinnedFrameFixture.h"

#include "pages/PageCatalogue.h"
#include "platform/Crash.h"
#include "platform/File.h"
#include "platform/Ini.h"
#include "platform/Text.h"
#include "shell/FrameBars.h"
#include "shell/HotkeyDialogs.h"
#include "shell/SetNewsUrlForm.h"
#include "marketdata/Blocks.h"
#include "pages/QuoteFunctions.h"
#include "views/EdtBlk.h"
#include "controls/XPListBox.h"
#include "controls/XPButton.h"
#include "controls/XPEdit.h"
#include "optionviews/OptionFilterForm.h"

#include <cstring>

// Runs the frame's menu and tool-bar handlers against one active recording pane and checks where
// each command ends up. Some reach the pane directly and appear in its notes, others are posted to
// the page or pane and are taken off the queue by Take, and the rest change the frame, its
// settings or a dialog. A posted command has to be taken before Pump runs, since pumping would
// dispatch it. Dialogs are answered by callbacks registered with WhenShown before the command that
// opens them.
class ViewCommandsTest : public SkinnedFrameTest {
protected:
    void SetUp() override
    {
        SkinnedFrameTest::SetUp();
        AddPanes(1, nullptr, 0x1002);
        frame->Page()->SetActivePane(panes[0]);
        Pump();
        // Drops whatever the set-up made the pane record, so a test can count notes from zero.
        panes[0]->notes.clear();
    }
    // The posted message of that number to window, taken off the queue.
    static bool Take(HWND window, UINT msg, MSG& m) { return PeekMessage(&m, window, msg, msg, PM_REMOVE); }
};

TEST_F(ViewCommandsTest, ZoomTellsAChartPaneAndContentCommandsPostToThePage)
{
    frame->ToolButton6Click(nullptr);
    frame->ToolButton7Click(nullptr);
    ASSERT_EQ(panes[0]->notes.size(), 2u);
    EXPECT_EQ(panes[0]->notes[0].kind, 15);
    EXPECT_EQ(panes[0]->notes[0].a, 1);
    EXPECT_EQ(panes[0]->notes[1].a, -1);

    using Handler = void (TMFrame::*)(TObject*);
    // Each handler is paired with the message it must post. Two of them share WM_PANE_SHOW_REPORT,
    // which works because every pass removes its message before the next handler runs.
    const struct {
        const char* handler;
        Handler run;
        UINT msg;
    } cases[] = {{"N14Click", &TMFrame::N14Click, WM_PANE_SHOW_REPORT},
                 {"CycleReportClick", &TMFrame::CycleReportClick, WM_PANE_SHOW_REPORT},
                 {"TICK1Click", &TMFrame::TICK1Click, WM_PANE_SHOW_TICK},
                 {"N15Click", &TMFrame::N15Click, WM_PANE_SHOW_TREND},
                 {"N16Click", &TMFrame::N16Click, WM_PANE_SHOW_KLINE},
                 {"T5Click", &TMFrame::T5Click, WM_PANE_SHOW_TSTYLE}};
    for (const auto& c : cases) {
        (frame.get()->*c.run)(nullptr);
        MSG m{};
        ASSERT_TRUE(Take(frame->Page()->Handle(), c.msg, m)) << c.handler;
        // The page receives the pane's pointer in lParam, which tells it which pane to change.
        EXPECT_EQ(m.lParam, reinterpret_cast<LPARAM>(panes[0])) << c.handler;
    }
    // Back goes to the pane's own window as an Escape key press, not to the page like the commands
    // above.
    frame->ToolButton1Click(nullptr);
    MSG m{};
    ASSERT_TRUE(Take(panes[0]->Handle(), WM_KEYDOWN, m));
    EXPECT_EQ(m.wParam, static_cast<WPARAM>(VK_ESCAPE));
}

TEST_F(ViewCommandsTest, BarsAreSwitchedAndStoredAndFullScreenComesBack)
{
    // As the creation sequence leaves them: both bars shown and checked.
    frame->MenuItem100->SetChecked(true);
    frame->MenuItem103->SetChecked(true);
    const bool toolBar = frame->ToolBar1->Visible();
    frame->MenuItem100->Click();
    EXPECT_EQ(frame->ToolBar1->Visible(), !toolBar);
    // The default of -1 differs from both stored values, so a setting that was never written
    // cannot pass as 0 or 1.
    EXPECT_EQ(ConfigureMgr::Instance()->GetInt(4, "Parameter", "ToolBar", -1), toolBar ? 0 : 1);
    frame->MenuItem103->Click();
    EXPECT_FALSE(frame->StatusBar->Visible());
    EXPECT_EQ(ConfigureMgr::Instance()->GetInt(4, "Parameter", "StatusBar", -1), 0);
    frame->MenuItem103->Click();
    EXPECT_TRUE(frame->StatusBar->Visible());
    // The status bar's pop-up menu shows the same checks and runs the same switches.
    EXPECT_EQ(frame->N5->Checked(), frame->MenuItem100->Checked());
    EXPECT_TRUE(frame->N6->Checked());
    frame->N6->Click();
    EXPECT_FALSE(frame->StatusBar->Visible());
    EXPECT_FALSE(frame->MenuItem103->Checked());
    frame->N6->Click();
    EXPECT_TRUE(frame->N6->Checked());

    // Bounds unlike the full screen make the restore visible: 900 wide becomes the screen width,
    // then 900 again at left 40.
    frame->SetBounds(40, 30, 900, 600);
    frame->MenuItem95->Click();
    EXPECT_TRUE(frame->MenuItem95->Checked());
    EXPECT_TRUE(frame->N4->Checked());
    EXPECT_EQ(frame->Width(), GetSystemMetrics(SM_CXSCREEN));
    frame->MenuItem95->Click();
    EXPECT_FALSE(frame->MenuItem95->Checked());
    EXPECT_EQ(frame->Left(), 40);
    EXPECT_EQ(frame->Width(), 900);
    EXPECT_EQ(frame->Height(), 600);
}

TEST_F(ViewCommandsTest, PageCyclingWrapsBothWays)
{
    // Three copies of one page file give the cycle the indexes 0, 1 and 2.
    for (int i = 0; i < 3; ++i) {
        std::string bytes;
        ReadFileWhole(std::string(KT_BUILD_DIR) + "/cfg/ktpage0.ppg", bytes);
        dir.Write("cfg/ktpage" + std::to_string(i) + ".ppg", bytes);
    }
    LoadPageIndex();
    frame->BuildPageMenus(-1);
    answer = IDNO;  // the never-saved page is left without saving
    frame->ToolButton23->Click();
    Pump();
    EXPECT_EQ(frame->Page()->PagePath, SystemPagePath(0));
    frame->ToolButton23->Click();
    Pump();
    EXPECT_EQ(frame->Page()->PagePath, SystemPagePath(1));
    // Shift reverses the direction: from page 1 the two clicks go to 0 and then wrap to 2. The key
    // is released afterwards, or later clicks would still run backwards.
    keybd_event(VK_SHIFT, 0, 0, 0);
    frame->ToolButton23->Click();
    frame->ToolButton23->Click();
    keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
    Pump();
    EXPECT_EQ(frame->Page()->PagePath, SystemPagePath(2));
}

TEST_F(ViewCommandsTest, TheManualOpensOnlyAsAWebAddress)
{
    std::vector<std::string> urls;
    // The hook writes to a local vector, so the old hook must be back before this test returns.
    ShellOpenHook old = SetShellOpenHook([&](const std::string& url) {
        urls.push_back(url);
        return true;
    });
    frame->MenuItem167Click(nullptr);
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_EQ(urls[0].rfind("https://", 0), 0u);
    // An address with another scheme must not reach the hook: the count stays at 1 and the message
    // box appears instead. The cache is cleared so that the new file is read.
    dir.Write("cfg/usersetting.ini", "[Help]\r\nManualURL=file:///etc/passwd\r\n");
    ConfigureMgr::Instance()->ClearCaches();
    frame->MenuItem167Click(nullptr);
    SetShellOpenHook(old);
    EXPECT_EQ(urls.size(), 1u);
    EXPECT_EQ(boxes, (std::vector<std::string>{"无法启动浏览器。  "}));
}

TEST_F(ViewCommandsTest, AWebPageAsksTheFrameForItsAddress)
{
    dir.Write("user/Setting.ini", "[Option]\r\nEnableCreateWebPage=1\r\n");
    ConfigureMgr::Instance()->ClearCaches();
    WhenShown<TTSetNewsUrlForm>([](TTSetNewsUrlForm& d) {
        EXPECT_EQ(d.XPEdit1->Text(), "http://");
        d.XPEdit1->SetText("http://127.0.0.1:9/news.htm");
        d.XPButton1->Click();
    });
    PostMessage(frame->Page()->Handle(), WM_PANE_SHOW_WEB, 0, reinterpret_cast<LPARAM>(panes[0]));
    // The dialog opens from a posted message, so the queue is pumped until it has shown, for at
    // most 5 seconds. The further Pump lets the page finish with the address before the pane is
    // read.
    GuiTest::PumpUntil([&] { return dialogsShown != 0; }, 5000);
    Pump();
    ASSERT_EQ(dialogsShown, 1);
    TMultiViewChild* pane = frame->Page()->ActivePane;
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->Attr.ViewKind, 0x2003);
    EXPECT_STREQ(pane->Attr.WebUrl, "http://127.0.0.1:9/news.htm");
}

TEST_F(ViewCommandsTest, AddingToAChosenBlockAsksTheFrameWhichUserBlock)
{
    frame->blockGroup = new TBlockGroup();
    BlockRecord* mine = TBlockGroup::NewUserBlock(GbkLiteral(u8"自选").c_str());
    ASSERT_NE(mine, nullptr);
    const STKPTR bank = Stk(fixture::kStocks, "600000");
    std::string caption;
    // Both start as true, so the later checks for false pass only if the callback really read
    // hidden buttons.
    bool newShown = true, modifyShown = true;
    WhenShown<TEdtBlk>([&](TEdtBlk& d) {
        caption = GbkToUtf8(d.Caption());
        newShown = d.Button3->Visible();
        modifyShown = d.Button4->Visible();
        // The row is found by block id, so the test does not depend on where the list places the
        // new block.
        for (size_t i = 0; i < d.blockIds.size(); ++i)
            if (d.blockIds[i] == mine->id)
                d.ListBox1->SetItemIndex(static_cast<int>(i));
        d.OkClick(nullptr);
    });
    AddInstrumentToChosenBlock(frame.get(), bank);
    ASSERT_EQ(dialogsShown, 1);
    EXPECT_EQ(caption, "选择板块");
    EXPECT_FALSE(newShown);
    EXPECT_FALSE(modifyShown);
    const BlockRecord* block = TBlockGroup::GetBlock(mine->id);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(block->memberCount, 1);
    EXPECT_TRUE(block->members[0].Matches(bank));
}

TEST_F(ViewCommandsTest, WindowCommandsPostToThePageAndLinkEveryPane)
{
    using Handler = void (TMFrame::*)(TObject*);
    const struct {
        const char* handler;
        Handler run;
        UINT msg;
    } cases[] = {{"N58Click", &TMFrame::N58Click, WM_PANE_SPLIT_BELOW},
                 {"N59Click", &TMFrame::N59Click, WM_PANE_SPLIT_RIGHT},
                 {"N57Click", &TMFrame::N57Click, WM_PANE_CLOSE}};
    for (const auto& c : cases) {
        (frame.get()->*c.run)(nullptr);
        MSG m{};
        ASSERT_TRUE(Take(frame->Page()->Handle(), c.msg, m)) << c.handler;
        EXPECT_EQ(m.lParam, reinterpret_cast<LPARAM>(panes[0])) << c.handler;
    }
    frame->N161Click(nullptr);
    ASSERT_EQ(panes[0]->notes.size(), 1u);
    EXPECT_EQ(panes[0]->notes[0].kind, 19);

    AddPanes(1, nullptr, 0x2001);
    // The first click links both panes and the second unlinks both; the command acts on every
    // pane, not just the active one.
    frame->N11Click(nullptr);
    EXPECT_TRUE(panes[0]->Linked && panes[1]->Linked);
    frame->N11Click(nullptr);
    EXPECT_FALSE(panes[0]->Linked || panes[1]->Linked);

    // No updater beside the program.
    frame->N24Click(nullptr);
    EXPECT_EQ(boxes, (std::vector<std::string>{"无法启动更新程序，升级失败。  "}));
}

namespace {

// Contrasts two ways of handling a window. The shortcut list is dropped by the second click, which
// leaves hotkeyList null, while the option filter is kept when hidden and shown again by the next
// click.
TEST_F(ViewCommandsTest, TheShortcutListTogglesAndTheOptionFilterIsMadeOnce)
{
    frame->N47Click(nullptr);
    ASSERT_NE(frame->hotkeyList, nullptr);
    EXPECT_TRUE(frame->hotkeyList->Visible());
    frame->N47Click(nullptr);
    EXPECT_EQ(frame->hotkeyList, nullptr);

    frame->OptionFiltClick(nullptr);
    TOptionFilterForm* first = nullptr;
    for (int i = 0; i < Screen->FormCount(); ++i)
        if (auto* f = dynamic_cast<TOptionFilterForm*>(Screen->Forms(i)))
            first = f;
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->Visible());
    first->Hide();
    frame->OptionFiltClick(nullptr);
    int filters = 0;
    // The cast gives null for any other form, so each form adds 1 or 0 and the sum counts the
    // filters. A second instance would make it 2.
    for (int i = 0; i < Screen->FormCount(); ++i)
        filters += dynamic_cast<TOptionFilterForm*>(Screen->Forms(i)) != nullptr;
    EXPECT_EQ(filters, 1);
    EXPECT_TRUE(first->Visible());
}

}  // namespace

// The chart-switching buttons, the period and drawing tools, the colour
// schemes, the help menu's options, quote cycling and the market-tree items
// of the block menu.
#include "shell/SkinnedFrameFixture.h"

#include "charts/kline/TechForm.h"
#include "formula/KtIndexManager.h"
#include "platform/Time.h"
#include "charts/lines/LineToolBox.h"
#include "charts/lines/LineToolHost.h"
#include "controls/EMenuBar.h"
#include "controls/InputTextDlg.h"
#include "controls/XPButton.h"
#include "controls/XPEdit.h"
#include "foundation/DisplaySettings.h"
#include "foundation/TimeZoneMgr.h"
#include "marketdata/BlockFixture.h"
#include "marketdata/BlockTree.h"
#include "marketdata/Blocks.h"
#include "marketdata/UserMarket.h"
#include "platform/Crash.h"
#include "platform/Text.h"
#include "shell/FrameBars.h"
#include "support/FullDisk.h"
#include "support/Screenshot.h"
#include "views/EdtBlk.h"
#include "tradingui/FrameTradePanel.h"

namespace {

// Puts the frame's analysis commands to work on recording panes, which note what they are told, or
// on a real K-line where chart state matters. PendingLineTool is a global, so it is set to -1, no
// kind pending, on both sides of a test.
class AnalysisCommandsTest : public SkinnedFrameTest {
protected:
    void SetUp() override
    {
        SkinnedFrameTest::SetUp();
        PendingLineTool = -1;
    }
    void TearDown() override
    {
        PendingLineTool = -1;
        SkinnedFrameTest::TearDown();
    }
    // A recording pane of kind, made the active one.
    RecordingPane* ActivePane(int kind)
    {
        // AddPanes puts the new pane at the end of panes, so back() is the one just made.
        AddPanes(1, nullptr, kind);
        RecordingPane* pane = panes.back();
        frame->Page()->SetActivePane(pane);
        Pump();
        // Cleared after the pump, so that messages caused by making the pane active do not count
        // among those a test looks for.
        pane->notes.clear();
        return pane;
    }
    // A real K-line of SR405 beside the recording panes, made active.
    TTechForm* ActiveKLine()
    {
        // The view must be registered before the split: it is what makes VIEW_KLINE a real
        // TTechForm here, where other tests get a recording pane of that kind.
        RegisterKLineView();
        TMultiViewMain* page = frame->Page();
        VIEW_ATTR_15 attr;
        MakeDefaultViewAttr(VIEW_KLINE, &attr);
        attr.Instrument = Stk(fixture::kFutures, "SR405");
        // Splits the page's last pane, so the page must already hold one: with none, the index
        // would be -1.
        auto* chart = dynamic_cast<TTechForm*>(
            page->SplitPane(page->Panes.GetAt(page->Panes.GetSize() - 1)->Node, &attr, 0.5f, 1));
        // A helper that returns a value cannot use ASSERT, so failure comes back as null and the
        // caller must check it before using the chart.
        if (!chart)
            return nullptr;
        page->SetActivePane(chart);
        Pump();
        return chart;
    }
    int ActiveKind() { return frame->Page()->ActivePane ? frame->Page()->ActivePane->Attr.ViewKind : -1; }
};

TEST_F(AnalysisCommandsTest, KLineAndTrendButtonsOpenTheirChartOnlyFromTheRightPanes)
{
    // From 0x2001 both buttons open their chart, from 0x2003 neither does, and a K-line stays when
    // its own button is pressed.
    struct Case {
        int from;
        bool kline;  // K线图, else 走势图
        int result;  // the active pane's kind afterwards
    } cases[] = {
        {VIEW_TREND, true, VIEW_KLINE}, {0x2001, true, VIEW_KLINE}, {0x2003, true, 0x2003},
        {VIEW_KLINE, true, VIEW_KLINE}, {VIEW_KLINE, false, VIEW_TREND}, {0x2001, false, VIEW_TREND},
        {0x2003, false, 0x2003},
    };
    for (const Case& c : cases) {
        // A new frame for each row, so that a chart opened by an earlier row cannot be the one
        // found here.
        MakeFrame();
        ActivePane(c.from);
        c.kline ? frame->ToolButton3Click(nullptr) : frame->CycleTrendClick(nullptr);
        Pump();
        EXPECT_EQ(ActiveKind(), c.result) << std::hex << c.from << (c.kline ? " K线图" : " 走势图");
    }

    // A linked K-line follows without becoming the active pane.
    MakeFrame();
    RecordingPane* kline = ActivePane(VIEW_KLINE);
    // With a linked K-line on the page the button tells that pane to show, where the 0x2001 row
    // above saw the active pane's kind change instead.
    kline->Linked = true;
    RecordingPane* table = ActivePane(0x2001);
    frame->ToolButton3Click(nullptr);
    Pump();
    EXPECT_EQ(frame->Page()->ActivePane, table);
    // The K-line's notes were last cleared when it was made, so the table's activation must not
    // have reached it either: the one note comes from the button.
    ASSERT_EQ(kline->notes.size(), 1u);
    EXPECT_EQ(kline->notes[0].kind, NOTIFY_SHOW);
}

TEST_F(AnalysisCommandsTest, TheTrendButtonFollowsTheTickFirstChoice)
{
    RecordingPane* trend = ActivePane(VIEW_TREND);
    // The trend starts in tick mode. The first click switches it to minutes, the second finds
    // minutes already shown, so the toggle count stops at 1.
    trend->Attr.Flags |= TREND_TICK;
    frame->CycleTrendClick(nullptr);
    EXPECT_FALSE(trend->Attr.TickMode());
    frame->CycleTrendClick(nullptr);  // a minute trend stays as it is
    EXPECT_EQ(trend->tickToggles, 1);

    // A linked minute trend switches to ticks when ticks come first.
    trend->Linked = true;
    frame->T1->SetChecked(true);
    // A K-line takes the active place, so the next clicks reach the trend through its link. The
    // mode then follows T1: checked gives ticks, unchecked gives minutes.
    ActivePane(VIEW_KLINE);
    frame->CycleTrendClick(nullptr);
    EXPECT_TRUE(trend->Attr.TickMode());
    frame->T1->SetChecked(false);
    frame->CycleTrendClick(nullptr);
    EXPECT_FALSE(trend->Attr.TickMode());
}

TEST_F(AnalysisCommandsTest, PeriodButtonsShowOnlyInTheTopLayoutWithAChart)
{
    // Runs the four pairs of layout and show. Group 2, the period buttons, needs both layout 1 and
    // show, so it is visible in one pair of the four.
    for (int layout : {0, 1})
        for (bool show : {false, true}) {
            CurSkinLayout = layout;
            frame->ShowToolGroup(show, 2);
            for (TFrameToolButton* b : frame->CycleButtons)
                EXPECT_EQ(b->Visible(), layout == 1 && show) << layout << show;
            EXPECT_EQ(frame->CycleReport->Visible(), layout == 1 && show);
            frame->ShowToolGroup(show, 0);
            // The drawing button is hidden in one pair, layout 0 without show. The menu items of
            // groups 0 and 3 follow show in both layouts.
            EXPECT_EQ(frame->LineBtn->Visible(), layout == 1 || show);
            EXPECT_EQ(frame->MenuItem117->Visible, show);
            frame->ShowToolGroup(show, 3);
            EXPECT_EQ(frame->N2->Visible, show);
        }
    // In the top layout the period buttons take their captions' width, in one row.
    UseSkin(1);
    CurSkinLayout = 1;
    // The buttons are arranged after the layout is chosen and before they are shown, since their
    // widths and places are what the next checks read.
    frame->ArrangeToolBar();
    frame->ShowToolGroup(true, 2);
    Pump();
    TFrameToolButton* day = frame->CycleButtons[8];
    TFrameToolButton* week = frame->CycleButtons[9];
    EXPECT_GT(frame->CycleButtons[14]->Width(), frame->ToolButton1->Width());
    // The week button starts exactly where the day button ends, which proves both the single row
    // and the lack of a gap.
    EXPECT_EQ(week->Left(), day->Left() + day->Width());
    EXPECT_FALSE(SaveScreenshot(frame->Handle(), "frame-period-buttons").empty());
    // The layout is a global that this test sets by hand, so it is put back by hand.
    CurSkinLayout = 0;
}

TEST_F(AnalysisCommandsTest, LineKindsStayPendingAndThePaletteFollowsItsButton)
{
    TTechForm* chart = ActiveKLine();
    ASSERT_NE(chart, nullptr);
    // The test frame is never shown: its pane is given the size a shown one has.
    chart->SetBounds(chart->Left(), chart->Top(), 700, 420);
    chart->FormResize(nullptr);  // no resize event of its own
    // One click on a kind does it all: it creates and shows the palette, presses the frame's
    // button and the palette's own, checks the chart's item and leaves kind 5 pending.
    frame->LineClick(frame->Line[5]);
    ASSERT_NE(LineToolBox, nullptr);
    EXPECT_TRUE(LineToolBox->Visible());
    EXPECT_TRUE(frame->LineBtn->Down());
    EXPECT_TRUE(chart->NLine->Checked());
    EXPECT_EQ(PendingLineTool, 5);
    EXPECT_TRUE(LineToolBox->Button(5)->Down());
    // A child of the frame, over the K-line's price chart: clear of its
    // axis and of the quote panel beside the chart, whose bid and ask
    // prices it covered at the frame's top right.
    EXPECT_EQ(GetParent(LineToolBox->Handle()), frame->Handle());
    EXPECT_EQ(LineToolBox->Width(), 83);
    // Compares screen rectangles, as the palette and the chart have different parents. The palette
    // must keep its width of 83 and lie between the chart's left and right axes, not above the
    // pane's top.
    auto insideThePriceChart = [&](const char* when) {
        RECT shown{}, pane{};
        GetWindowRect(LineToolBox->Handle(), &shown);
        GetWindowRect(chart->Handle(), &pane);
        EXPECT_EQ(shown.right - shown.left, 83) << when;
        EXPECT_GE(shown.left, pane.left + chart->AxisLeftWidth()) << when;
        EXPECT_LE(shown.right, pane.right - chart->AxisRightWidth()) << when;
        EXPECT_GE(shown.top, pane.top) << when;
    };
    insideThePriceChart("shown");
    // The chart is narrowed by 100 and laid out before the frame, so that the frame's resize
    // places the palette by the chart's new width and axes.
    chart->SetBounds(chart->Left(), chart->Top(), 600, 420);
    chart->FormResize(nullptr);
    frame->FormResize(nullptr);
    insideThePriceChart("after the frame's resize");
    EXPECT_FALSE(SaveScreenshot(frame->Handle(), "frame-line-palette").empty());

    // Chosen again from the menu: the button hides the palette, the kind stays.
    frame->LineClick(frame->Line[5]);
    // A second click on the same kind hides the palette as the button would, but the kind and its
    // pressed button must survive, so a line can still be drawn.
    EXPECT_FALSE(LineToolBox->Visible());
    EXPECT_EQ(PendingLineTool, 5);
    EXPECT_TRUE(LineToolBox->Button(5)->Down());

    // 全部删除 answered No deletes nothing and leaves the kind pending.
    answer = IDNO;
    frame->LineClick(frame->Line[19]);
    EXPECT_EQ(boxes.back(), "删除所有的自画线吗？  ");
    EXPECT_EQ(PendingLineTool, 5);
    // The pending kind and the pressed button part here: 5 is still pending though its button is
    // up. The click has also brought the hidden palette back.
    EXPECT_FALSE(LineToolBox->Button(5)->Down());
    EXPECT_TRUE(LineToolBox->Visible());

    // The drawing-tool menu shows the palette's state.
    LineToolBox->Button(7)->SetDown(true);
    frame->MenuItem128Click(nullptr);
    EXPECT_TRUE(frame->Line[7]->Checked());
    EXPECT_FALSE(frame->Line[5]->Checked());

    // The palette button on a quote table hides the palette whatever it showed.
    ActivePane(0x2001);
    frame->LineBtnClick(nullptr);
    EXPECT_FALSE(LineToolBox->Visible());
    // A second click would show the palette again on a K-line. On a table it stays hidden, while
    // the frame's own button ends pressed.
    frame->LineBtnClick(nullptr);
    EXPECT_FALSE(LineToolBox->Visible());
    EXPECT_TRUE(frame->LineBtn->Down());
}

TEST_F(AnalysisCommandsTest, LineCommandsNeedAKLine)
{
    ActivePane(0x2001);
    frame->LineClick(frame->Line[5]);
    frame->Line28Click(nullptr);
    EXPECT_EQ(PendingLineTool, -1);
    // Without a K-line the command must stop before it creates the palette. Null also means that
    // no palette from an earlier test is still around.
    EXPECT_EQ(LineToolBox, nullptr);
    EXPECT_FALSE(frame->Line[28]->Checked());
}

TEST_F(AnalysisCommandsTest, TheStyleButtonStepsThroughTheSchemesAndBack)
{
    // Deleting an item takes it out of its menu, so the count falls and the loop ends; the menu
    // then holds just the four items added below.
    while (frame->N33->Count() > 0)
        delete frame->N33->Items(0);
    for (int i = 0; i < 4; ++i) {
        auto* item = new TMenuItem(frame.get());
        // The tag is the scheme's number, which ColorClick is to make current.
        item->SetTag(i);
        item->RadioItem = true;
        item->OnClick = Bind(frame.get(), &TMFrame::ColorClick);
        frame->N33->Add(item);
    }
    LastTheme = 0;
    RecordingPane* pane = ActivePane(0x2001);
    std::vector<int> seen;
    for (int i = 0; i < 5; ++i) {
        // Each click goes to the next of four schemes and wraps: from 0 the steps are 1, 2, 3, 0,
        // 1. The pane is told of a new scheme once a step, so applied reaches 5.
        frame->ToolButton15Click(nullptr);
        seen.push_back(LastTheme);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 0, 1}));
    EXPECT_TRUE(frame->N33->Items(1)->Checked());
    EXPECT_EQ(pane->applied, 5);

    // The current scheme's item only takes the check.
    frame->N33->Items(1)->Click();
    EXPECT_EQ(pane->applied, 5);
    frame->N33->Items(2)->Click();
    EXPECT_EQ(LastTheme, 2);
    EXPECT_EQ(pane->applied, 6);
    // The colours and fonts are shared by the whole program, so scheme 0 is loaded again for the
    // tests that follow.
    LastTheme = 0;
    LoadColorScheme(0);
    LoadFontScheme(0);
}

TEST_F(AnalysisCommandsTest, HelpOptionsHideItemsAndTheirSeparators)
{
    // Lists the captions the menu shows, in order, separators as "-". They are converted from GBK,
    // so they can be compared with the literals of the table.
    auto visible = [this] {
        std::vector<std::string> shown;
        for (int i = 0; i < frame->MenuHelp->Count(); ++i)
            if (TMenuItem* item = frame->MenuHelp->Items(i); item->Visible)
                shown.push_back(GbkToUtf8(item->Caption()));
        return shown;
    };
    // With no settings the FAQ is hidden and the disclaimer and user info are shown. Turning those
    // two off must also drop both separators, or the menu would show a divider with nothing to
    // divide.
    const struct {
        const char* settings;
        std::vector<std::string> shown;
    } cases[] = {
        {"[Help]\r\n", {"使用说明(&H)", "快捷键(&K)", "-", "免责条款(&N)", "用户信息(&U)", "-", "在线服务(&Q)",
                        "意见反馈(&S)", "关于(&A)"}},
        {"[Help]\r\nShowFAQ=1\r\nShowDisclaimer=0\r\nShowUserInfo=0\r\n",
         {"使用说明(&H)", "常见问题(&F)", "快捷键(&K)", "在线服务(&Q)", "意见反馈(&S)", "关于(&A)"}},
        // The one switch hides the seven and leaves the first separator alone.
        {"[Parameter]\r\nOlInfoAndQk=1\r\n[Help]\r\nShowFAQ=1\r\n", {"快捷键(&K)", "-", "用户信息(&U)"}},
    };
    for (const auto& c : cases) {
        dir.Write("cfg/usersetting.ini", Utf8ToGbk(c.settings));
        // Settings are cached, so the caches are emptied after the file is written and before the
        // new frame reads it.
        ConfigureMgr::Instance()->ClearCaches();
        MakeFrame();
        frame->N64->SetCaption(u8"在线服务(&Q)"_gbk);
        frame->ApplyHelpMenuOptions();
        EXPECT_EQ(visible(), c.shown) << c.settings;
    }
}

TEST_F(AnalysisCommandsTest, TheTradingHelpPageShowsTheInstallationsLines)
{
    FrameTradePanel* panel = g_FrameTradePanel;
    ASSERT_NE(panel, nullptr) << "the frame builds its trading panel";
    // The Site under [Help] is a decoy: the page must take its address from WebSite under
    // [UserInfo].
    dir.Write("cfg/usersetting.ini", Utf8ToGbk("[UserInfo]\r\ncompany=示例期货\r\nCopyright=版权所有 2026\r\n"
                                               "telephone=400-123-4567\r\nWebSite=https://www.example.com/\r\n"
                                               "[Help]\r\nSite=https://wrong.example/\r\n"
                                               "[Trade]\r\nHelpURL=https://www.example.com/help.htm\r\n"));
    ConfigureMgr::Instance()->ClearCaches();
    frame->ApplyHelpMenuOptions();
    const std::pair<const char*, const char*> lines[] = {{"Label32", "示例期货"},
                                                         {"Label34", "版权所有 2026"},
                                                         {"Label35", "400-123-4567"},
                                                         {"Label38", "https://www.example.com/"},
                                                         {"Label41", "https://www.example.com/help.htm"}};
    for (const auto& [name, text] : lines)
        EXPECT_EQ(GbkToUtf8(panel->Text(name)), text) << name;
    // Without settings the company is the maker's own.
    dir.Write("cfg/usersetting.ini", "");
    ConfigureMgr::Instance()->ClearCaches();
    frame->ApplyHelpMenuOptions();
    EXPECT_EQ(GbkToUtf8(panel->Text("Label32")), "岚川公司");
}

TEST_F(AnalysisCommandsTest, QuoteCyclingTakesItsSecondsFromTheDialog)
{
    // kFullDisk: 开始循环 on a full disk, which must leave the dialog open, then again with room.
    enum End { kStart, kStop, kEscape, kFullDisk };
    // The rows run in order and build on each other, as each dialog opens with the seconds the one
    // before left. 0 and an empty box both store 0 and do not cycle; stopping stores 0 whatever
    // was typed. Escape after the row with 5 keeps 5 and drops the typed 12, but cycling ends.
    const struct {
        const char* typed;
        End end;
        int pageTime;
        bool cycling;
    } cases[] = {{"5", kStart, 5, true}, {"0", kStart, 0, false}, {"", kStart, 0, false}, {"12", kStop, 0, false},
                 {"5", kStart, 5, true}, {"12", kEscape, 5, false}, {"9", kFullDisk, 9, true}};
    PageTime = 7;
    for (const auto& c : cases) {
        std::string shown, start, stop;
        std::vector<int> results;
        std::vector<std::string> told;
        boxes.clear();
        // The callback must be registered before the command runs, since the command does not
        // return until its dialog closes. It fills the locals above by reference, and the checks
        // after the click read them.
        WhenShown<TInputTextDlg>([&](TInputTextDlg& d) {
            shown = d.Edit1->Text();
            start = GbkToUtf8(d.Button1->Caption());
            stop = GbkToUtf8(d.Button2->Caption());
            EXPECT_EQ(d.Button1->Left() + d.Button1->Width() + 4, d.Button2->Left());
            if (c.pageTime == 5) {
                EXPECT_FALSE(SaveScreenshot(d.Handle(), "quote-cycling-dialog").empty());
            }
            d.Edit1->SetText(c.typed);
            if (c.end == kEscape) {
                SendMessage(d.Edit1->Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
                if (d.ModalResult() == mrNone)
                    d.SetModalResult(mrOk);  // Esc left it open: the typed seconds would start cycling
            } else if (c.end == kFullDisk) {
                // Read before the failing save, so the check can show that the stored seconds did
                // not change.
                const int stored = ConfigureMgr::Instance()->GetInt(4, "Parameter", "PageTime", -1);
                {
                    // The disk is full until this block closes. The first click must fail and
                    // leave the dialog open with its text; the second, outside the block, has room
                    // and closes it.
                    FullDisk full;
                    d.Button1->Click();
                }
                results.push_back(d.ModalResult());
                // Copied before the second click, so the list holds just what the failed save told
                // the user.
                told = boxes;
                EXPECT_EQ(d.Edit1->Text(), c.typed);
                EXPECT_EQ(ConfigureMgr::Instance()->GetInt(4, "Parameter", "PageTime", -1), stored);
                d.Button1->Click();
                results.push_back(d.ModalResult());
            } else if (c.end == kStart) {
                d.Button1->Click();
            } else {
                d.SetModalResult(mrCancel);
            }
        });
        // Taken before the click, because the command changes PageTime. The first row must show 7,
        // the next one 5.
        const int before = PageTime;
        frame->N55Click(nullptr);
        EXPECT_EQ(shown, std::to_string(before));
        EXPECT_EQ(start, "开始循环");
        EXPECT_EQ(stop, "停止循环");
        EXPECT_EQ(ConfigureMgr::Instance()->GetInt(4, "Parameter", "PageTime", -1), c.pageTime) << c.typed;
        EXPECT_EQ(frame->pageCycling, c.cycling) << c.typed;
        EXPECT_EQ(frame->N55->Checked(), c.cycling);
        if (c.end == kFullDisk) {
            EXPECT_EQ(results, (std::vector<int>{mrNone, mrOk}));
            EXPECT_EQ(told, std::vector<std::string>{"写文件失败，循环报价时间无法保存。  "});
        }
    }
}

TEST_F(AnalysisCommandsTest, OnlineServiceAndCompanionProgramsReportWhatCannotStart)
{
    // An OnlineSrvApp that is present but empty differs from one that is absent: the first reports
    // that no program is provided, the second that the start failed. Null means no box at all, as
    // mode 3 expects.
    const struct {
        const char* settings;
        void (TMFrame::*command)(TObject*);
        const char* box;
    } cases[] = {
        {"[Parameter]\r\nOnlineSrvMode=1\r\nOnlineSrvApp=\r\n", &TMFrame::N64Click, "未提供在线支持程序。  "},
        {"[Parameter]\r\nOnlineSrvMode=1\r\n", &TMFrame::N64Click, "启动在线支持程序失败。  "},
        {"[Parameter]\r\nOnlineSrvMode=2\r\n", &TMFrame::N64Click, "BbsForm.exe文件未找到或损坏  "},
        {"[Parameter]\r\nOnlineSrvMode=3\r\n", &TMFrame::N64Click, nullptr},
        {"", &TMFrame::N67Click, "启动配置程序失败。  "},
        {"", &TMFrame::N21Click, "无法启动计算器。   "},
        {"", &TMFrame::MenuItemNetDetectClick, "无法启动网络诊断工具。   "},
    };
    for (const auto& c : cases) {
        dir.Write("cfg/usersetting.ini", c.settings);
        ConfigureMgr::Instance()->ClearCaches();
        // Emptied for each row, so the comparison sees this command's message alone.
        boxes.clear();
        (frame.get()->*c.command)(nullptr);
        EXPECT_EQ(boxes, c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{}) << c.settings;
    }
}

TEST_F(AnalysisCommandsTest, MarketTreeItemsOpenTheirInstrumentOrBlock)
{
    // The tree's items carry the frame's handler.
    TMenuItem* stockItem = nullptr;
    TMenuItem* blockItem = nullptr;
    // Goes through the menu and its submenus in depth. It is a std::function captured by reference
    // so that it can call itself by name.
    std::function<void(TMenuItem*)> walk = [&](TMenuItem* menu) {
        for (int i = 0; i < menu->Count(); ++i) {
            TMenuItem* item = menu->Items(i);
            if (CUserMarketBaseNode* node = CBlockTreeMgr::NodeOfItem(item)) {
                // Keeps the first stock item and the first block item met. A block item must carry
                // a valid block number and a handler, so plain branches are passed over.
                if (node->Type() == USERMKT_STOCK && !stockItem)
                    stockItem = item;
                else if (node->Type() != USERMKT_STOCK && node->blockId >= 0 && !blockItem && item->OnClick)
                    blockItem = item;
            }
            walk(item);
        }
    };
    dir.Write("cfg/usrmkt.dat", fixture::UserMarketFile({fixture::Branch(1, -1, "期货", true),
                                                         fixture::GroupNode(2, 1, "白糖", 2200, "SR"),
                                                         fixture::StockNode(3, -1, "白糖405", 2200, "SR405")}));
    frame->blockGroup = new TBlockGroup();
    // The old items go first, so that the walk finds nothing but what this market file produced.
    frame->N2->Clear();
    CBlockTreeMgr::Instance()->BuildMarketMenu(frame->N2, [&] {
        // Static, so the pointer returned stays valid after the lambda ends. The handler is bound
        // on each run, because the frame is a new one for each test while the prototype stays.
        static TMenuItem prototype(nullptr);
        prototype.OnClick = Bind(frame.get(), &TMFrame::OnBlockTreeClick);
        return &prototype;
    }());
    walk(frame->N2);
    ASSERT_NE(blockItem, nullptr);

    // A 0x2003 pane is neither of the kinds expected below, so the kind found afterwards must come
    // from the click.
    ActivePane(0x2003);
    blockItem->Click();
    Pump();
    EXPECT_EQ(ActiveKind(), 0x2001);

    ASSERT_NE(stockItem, nullptr);
    ActivePane(0x2003);
    stockItem->Click();
    Pump();
    EXPECT_EQ(ActiveKind(), VIEW_TREND);
    EXPECT_EQ(frame->Page()->ActivePane->Attr.Instrument, Stk(fixture::kFutures, "SR405"));
    // An item that is not a tree node does nothing.
    const int before = frame->Page()->Panes.GetSize();
    // N2 is the menu itself and has no tree node behind it. An unchanged pane count shows that
    // nothing was opened.
    frame->OnBlockTreeClick(frame->N2);
    EXPECT_EQ(frame->Page()->Panes.GetSize(), before);
}

TEST_F(AnalysisCommandsTest, BlockSettingsEditsUserBlocksAndRebuildsTheirMenu)
{
    frame->blockGroup = new TBlockGroup();
    int mode = -1;
    // Runs while the block editor is open and adds a block the way a user would, so the command
    // has something new to rebuild its menu from once the dialog is done.
    WhenShown<TEdtBlk>([&](TEdtBlk& d) {
        mode = d.mode;
        TBlockGroup::NewUserBlock(GbkLiteral(u8"新板块").c_str());
    });
    frame->MenuItem144Click(nullptr);
    EXPECT_EQ(mode, TEdtBlk::mdEdit);
    // The user blocks' submenu must be the last entry after the rebuild.
    TMenuItem* last = frame->N2->Items(frame->N2->Count() - 1);
    EXPECT_EQ(GbkToUtf8(last->Caption()), "自选板块");
}

}  // namespace

namespace {

TEST_F(AnalysisCommandsTest, TheAnalysisMenuFollowsAndDrivesTheActiveKLine)
{
    TTechForm* chart = ActiveKLine();
    ASSERT_NE(chart, nullptr);
    frame->N40Click(frame->chartMenus.ExRights[1]);
    EXPECT_TRUE(chart->ForwardAdjusted());
    // Opening the menu must rebuild the indicator list. If it only added to it, the count below
    // would be one more than the number of groups.
    frame->chartMenus.IndicatorMenu->Add(new TMenuItem(frame.get()));  // a stale entry
    frame->MenuItem117Click(nullptr);
    EXPECT_TRUE(frame->chartMenus.ExRights[1]->Checked());
    EXPECT_FALSE(frame->chartMenus.OverlayAxis->Visible);
    EXPECT_TRUE(frame->chartMenus.AxisPercent->Visible);
    // 对数坐标 is offered; choosing it moves the chart's check mark.
    ASSERT_TRUE(frame->chartMenus.AxisItems[2]->Visible);
    frame->V1Click(frame->chartMenus.AxisItems[2]);
    EXPECT_TRUE(chart->L1->Checked());
    frame->V1Click(frame->chartMenus.AxisItems[0]);
    int groups = 0;
    // The groups form a linked list without a stored count, so they are counted here. The menu
    // must offer one entry for each.
    for (CKtIndexGroup* g = GetKtIndexManager().groups; g; g = g->next)
        ++groups;
    EXPECT_EQ(frame->chartMenus.IndicatorMenu->Count(), groups);

    // The state before the click is kept and the check asks for a change, so the test does not
    // depend on which way the chart starts.
    const bool inverted = chart->N37->Checked();
    frame->CtrlR1Click(nullptr);
    EXPECT_NE(chart->N37->Checked(), inverted);
    // The frame's check mark is not read until G1Click has run, which copies the chart's state
    // into the menu.
    frame->G1Click(nullptr);
    EXPECT_EQ(frame->chartMenus.CtrlR1->Checked(), chart->N37->Checked());

    // On a quote table the same items change nothing.
    ActivePane(0x2001);
    // The K-line is still on the page but not active. It must stay forward adjusted, although item
    // 0 asks for another setting.
    frame->N40Click(frame->chartMenus.ExRights[0]);
    EXPECT_TRUE(chart->ForwardAdjusted());
}

TEST_F(AnalysisCommandsTest, AnIndicatorChosenOnATableWaitsForTheKLineFirst)
{
    ActivePane(0x2001);
    auto* item = new TMenuItem(frame.get());
    item->SetCaption("MACD");
    const uint32_t start = GetTickCount();
    frame->RefreshIndex(item);
    // The command waits half a second for the chart to come up. The unsigned difference stays
    // right when the tick counter wraps: from 0xFFFFFF00 to 0x00000200 gives 768.
    EXPECT_GE(GetTickCount() - start, 500u);
    // The recording K-line that took the pane's place chooses nothing.
    EXPECT_EQ(ActiveKind(), VIEW_KLINE);
    delete item;
}

}  // namespace

namespace {

TEST_F(AnalysisCommandsTest, MailFaqAndTheUserFolderOpenOnlyThroughTheDesktopsHandler)
{
    std::vector<std::string> opened;
    // The hook stands in for the desktop: it records the address and reports success, so nothing
    // is really opened. The former hook is kept to be put back.
    ShellOpenHook old = SetShellOpenHook([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    frame->F1Click(nullptr);
    frame->N66Click(nullptr);
    frame->N30Click(nullptr);
    // An ASSERT, since the three entries are read by index next. They come in the order of the
    // commands: mail, FAQ, folder.
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[0].rfind("mailto:", 0), 0u);
    EXPECT_EQ(opened[1].rfind("https://", 0), 0u);
    EXPECT_EQ(opened[2].rfind("file:///", 0), 0u);
    EXPECT_TRUE(boxes.empty());

    // Addresses that would run something are refused with the command's own message.
    dir.Write("cfg/usersetting.ini", "[Help]\r\nMailURL=C:\\evil.exe\r\nFAQURL=file:///etc/passwd\r\n");
    ConfigureMgr::Instance()->ClearCaches();
    frame->F1Click(nullptr);
    frame->N66Click(nullptr);
    // The hook writes to a local vector, so it must be taken out before the test ends.
    SetShellOpenHook(old);
    // Still three: the refused addresses were stopped before they reached the hook.
    EXPECT_EQ(opened.size(), 3u);
    EXPECT_EQ(boxes, (std::vector<std::string>{"无法启动邮件编辑程序。  ", "无法启动浏览器。  "}));
}

}  // namespace

namespace {

TEST_F(AnalysisCommandsTest, AReferenceZoneIsStoredAndTheChartsLayOutAgain)
{
    dir.Write("cfg/TimeZone.ini", GbkLiteral(u8"[Parameter]\r\nTotalNum=2\r\n[Refer1]\r\nName=北京\r\nTimeZone=8\r\n"
                                             "[Refer2]\r\nName=纽约\r\nTimeZone=-5\r\n"));
    CReferMgr::Instance().Load();
    RecordingPane* trend = ActivePane(VIEW_TREND);
    RecordingPane* table = ActivePane(0x2001);
    // Making the panes may already have laid them out, so the counts start again from 0 and show
    // just what the zone change causes.
    trend->inits = table->inits = 0;
    TMenuItem item(nullptr);
    // The tag counts the zones from 1, so 2 is the second zone of the file; 0 stands for the
    // exchange's own time.
    item.SetTag(2);
    frame->ReferZoneClick(&item);
    EXPECT_EQ(CReferMgr::Instance().GetSelected(), 2);
    EXPECT_TRUE(item.Checked());
    EXPECT_EQ(trend->inits, 1);
    // A quote table has no time axis to lay out again, so the change must pass it by.
    EXPECT_EQ(table->inits, 0);
    item.SetTag(7);  // out of range: the exchange's own time
    frame->ReferZoneClick(&item);
    EXPECT_EQ(CReferMgr::Instance().GetSelected(), 0);
    // The zone manager is a single shared object, so it is reloaded from an empty file to leave no
    // zones for later tests.
    dir.Write("cfg/TimeZone.ini", "");
    CReferMgr::Instance().Load();
}

}  // namespace

// The main frame's form, built in code with its components' names: menus,
// the menu-bar panel, the tool bar, the page bar, the status bar, the quote
// board, the trading panel and the three timers.
#include "shell/FrameBars.h"
#include "shell/MFrame.h"
#include "shell/FrameTrading.h"

#include "platform/Text.h"

namespace {

// The form's arrangement before a skin layout rearranges it.
constexpr int kMenuBarHeight = 26;
constexpr int kPageBarHeight = 26;
constexpr int kStatusBarHeight = 22;
// Goes both to the trading panel and to Splitter2's MinSize, so dragging the splitter and building
// the panel keep to the same 218 pixels.
constexpr int kTradePanelMinimum = 218;
// Bounds the loop that fills PageButtons, so it must not exceed that array's length in the class.
constexpr int kPageButtonCount = 14;

}  // namespace

// Appends the new item to its parent, so the order of the calls is the order on screen. The form
// owns the item, and the parent must not be null, unlike in AddCommand.
TMenuItem* TMFrame::AddMenu(TMenuItem* parent, const char8_t* caption)
{
    auto* item = new TMenuItem(this);
    item->SetCaption(GbkLiteral(caption));
    parent->Add(item);
    return item;
}

// With a null parent the item is made but hangs in no menu. The caller then has to place it, as
// BuildInfoMenus does when it inserts N11 at a chosen position.
TMenuItem* TMFrame::AddCommand(TMenuItem* parent, const char8_t* caption, TNotifyEvent click, int tag)
{
    auto* item = new TMenuItem(this);
    item->SetCaption(GbkLiteral(caption));
    item->SetTag(tag);
    item->OnClick = std::move(click);
    if (parent)
        parent->Add(item);
    return item;
}

TFrameToolButton* TMFrame::AddToolButton(TFrameToolBar* bar, const char8_t* caption, int image)
{
    // The second argument is true for page buttons. The test compares with the member PageBar, so
    // BuildToolBars has to assign PageBar before it adds the page buttons.
    auto* b = new TFrameToolButton(this, bar == PageBar);
    b->SetParent(bar);
    b->SetCaption(GbkLiteral(caption));
    // The hint starts as the bare caption. UpdateHotkeyTexts later overwrites it on the buttons
    // whose command has a key.
    b->SetHint(GbkLiteral(caption));
    b->SetShowHint(true);
    b->ImageIndex = image;
    return b;
}

// The order of the build calls matters. BuildInfoMenus fills, empties and rewires menus and tool
// buttons, so BuildMenus and BuildToolBars have to run before it; with null members it would fail
// at once.
void TMFrame::BuildForm()
{
    SetBorderStyle(bsNone);
    SetFormStyle(fsMDIForm);
    SetPosition(poDefault);
    Font()->SetName(u8"宋体"_gbk);
    // A negative height asks for characters 12 pixels high, leaving out the font's internal
    // leading; a positive one would mean the whole cell.
    Font()->SetHeight(-12);
    SetCaption(u8"衡远"_gbk);
    SetBounds(0, 0, 1024, 740);

    Panel9 = new TPanel(this);
    Panel9->SetParent(this);
    Panel9->BevelOuter = bvNone;
    Panel9->SetHeight(kMenuBarHeight);
    Panel9->SetAlign(alTop);

    BuildMenus();
    BuildToolBars();
    BuildStatusBar();
    WireViewCommands();
    BuildAnalysisMenu();
    BuildChartMenus();
    BuildInfoMenus();

    // The quote board at the right edge, its splitter to its left.
    DrawGrid1 = new TDrawGrid(this);
    DrawGrid1->SetParent(this);
    DrawGrid1->SetWidth(200);
    DrawGrid1->SetAlign(alRight);
    // The board and its splitter start hidden, so they take no room at the right edge until
    // something shows them.
    DrawGrid1->SetVisible(false);
    Splitter1 = new TSplitter(this);
    Splitter1->SetParent(this);
    Splitter1->SetWidth(3);
    Splitter1->SetAlign(alRight);
    Splitter1->SetVisible(false);
    WireQuoteBoard();
    PanelQuickDeal = new TPanel(this);
    PanelQuickDeal->SetName("PanelQuickDeal"); // the trading panel builds the bar on it
    PanelQuickDeal->SetParent(this);
    PanelQuickDeal->BevelOuter = bvNone;
    PanelQuickDeal->SetVisible(false);

    Panel7 = CreateFrameTradePanel(this, kTradePanelMinimum);
    Splitter2 = NewTradeSplitter(this);
    Splitter2->SetParent(this);
    // Aligned first: a splitter starts at the left, where its height is the form's.
    Splitter2->SetAlign(alBottom);
    Splitter2->SetHeight(10); // 22 while the trading link is lost (FrameTrading)
    Splitter2->MinSize = kTradePanelMinimum;
    Splitter2->SetVisible(false);

    Timer1 = new TTimer(this);
    // Timer1 and Timer3 are switched off here and tick only once other code enables them. Timer2
    // is left in its default state, with a 30 millisecond interval.
    Timer1->SetEnabled(false);
    Timer1->SetInterval(1000);
    Timer2 = new TTimer(this);
    Timer2->SetInterval(30);
    Timer3 = new TTimer(this);
    Timer3->SetEnabled(false);
    Timer3->SetInterval(4000);
}

// Builds the top-level menus from left to right. Some entries are provisional: BuildInfoMenus
// later deletes the news entry made here and rearranges the help menu.
void TMFrame::BuildMenus()
{
    TMenuItem* root = MainMenu1->Items();
    MenuSystem = AddMenu(root, u8"系统(&S)");
    MenuItem95 = AddMenu(MenuSystem, u8"全屏显示");
    AddMenu(MenuSystem, u8"-");
    MenuItem109 = AddMenu(MenuSystem, u8"退出(&X)");
    MenuItem109->OnClick = [this](TObject*) { Close(); };

    MenuView = AddMenu(root, u8"查看(&V)");
    T1 = AddMenu(MenuView, u8"闪电图优先(&T)");
    MenuItem94 = AddMenu(MenuView, u8"走势图优先(&M)");
    N51 = AddMenu(MenuView, u8"报价网格(&G)");
    AddMenu(MenuView, u8"-");
    MenuItem100 = AddMenu(MenuView, u8"工具栏(&O)");
    MenuItem103 = AddMenu(MenuView, u8"状态栏(&S)");
    Q1 = AddMenu(MenuView, u8"报价排(&Q)");
    N17 = AddMenu(MenuView, u8"自动保存页面(&A)");
    // AutoCheck flips the mark before OnClick runs, so the handlers below can read Checked() as
    // the new state. BuildInfoMenus turns it off again for T1 and N51, whose handlers flip the
    // mark themselves.
    for (TMenuItem* item : {T1, MenuItem94, N51, MenuItem100, MenuItem103, Q1, N17})
        item->AutoCheck = true;
    MenuItem100->OnClick = [this](TObject*) { ToolBar1->SetVisible(MenuItem100->Checked()); };
    MenuItem103->OnClick = [this](TObject*) { StatusBar->SetVisible(MenuItem103->Checked()); };
    AddMenu(MenuView, u8"-");
    N33 = AddMenu(MenuView, u8"显示风格(&S)");
    N49 = AddMenu(MenuView, u8"时区设定(&Z)");

    BuildPageMenu();
    N2 = AddMenu(root, u8"板块(&B)");
    MenuAnalysis = AddMenu(root, u8"分析(&A)");

    MenuItem142 = AddMenu(root, u8"交易(&T)");
    N37 = AddMenu(MenuItem142, u8"网上交易(&W)");
    N61 = AddMenu(MenuItem142, u8"-");

    MenuInfo = AddMenu(root, u8"资讯(&I)");
    AddMenu(MenuInfo, u8"新闻(&N)");

    // The six web menus; their captions and entries come from the settings.
    N92 = AddMenu(root, u8"-");
    // Creation order, not the members' names, fixes the places of these menus: N92, N91, N90, N50,
    // N93, N25 from left to right.
    N91 = AddMenu(root, u8"-");
    N90 = AddMenu(root, u8"-");
    N50 = AddMenu(root, u8"-");
    N93 = AddMenu(root, u8"-");
    N25 = AddMenu(root, u8"-");
    MenuTools = AddMenu(root, u8"工具(&O)");
    AddMenu(MenuTools, u8"选项(&O)")->OnClick = [this](TObject* s) { O2Click(s); };
    TestTool = AddMenu(MenuTools, u8"测试工具");
    MenuHelp = AddMenu(root, u8"帮助(&H)");
    N64 = AddMenu(MenuHelp, u8"在线支持(&Q)");
    MenuSpecial = AddMenu(root, u8"特色功能");
}

void TMFrame::BuildToolBars()
{
    ToolBar1 = new TFrameToolBar(this, false);
    ToolBar1->SetParent(this);
    ToolBar1->SetHeight(28);
    ToolBar1->SetAlign(alTop);
    ToolButton1 = AddToolButton(ToolBar1, u8"后退", 0);
    ToolButton2 = AddToolButton(ToolBar1, u8"走势图", 1);
    ToolButton3 = AddToolButton(ToolBar1, u8"K线图", 2);
    ToolButton4 = AddToolButton(ToolBar1, u8"起始页", 3);
    ToolButton4->OnClick = [this](TObject* s) { ToolButton4Click(s); };
    ToolButton5 = AddToolButton(ToolBar1, u8"新闻", 4);
    ToolButton14 = AddToolButton(ToolBar1, u8"背景资料", 5);
    ToolButton9 = AddToolButton(ToolBar1, u8"数据刷新", 6);
    ToolButton6 = AddToolButton(ToolBar1, u8"放大", 7);
    ToolButton7 = AddToolButton(ToolBar1, u8"缩小", 8);
    ToolButton15 = AddToolButton(ToolBar1, u8"显示风格", 9);
    ToolButton23 = AddToolButton(ToolBar1, u8"页面轮换", 10);
    ToolButton23->SetVisible(false);
    LineBtn = AddToolButton(ToolBar1, u8"画线工具", 11);
    ToolButton19 = AddToolButton(ToolBar1, u8"预警设置", 12);
    // The button shows the alarms that fired, as "预警列表(&L)" does.
    ToolButton19->OnClick = [this](TObject* s) { L1Click(s); };
    ToolButton18 = AddToolButton(ToolBar1, u8"在线服务", 13);
    ToolButton18->SetVisible(false);
    ToolButton17 = AddToolButton(ToolBar1, u8"交易", 14);
    ToolButton17->SetVisible(false);
    ToolButton17->Style = tbsCheck;

    PagePanel = new TPanel(this);
    PagePanel->SetParent(this);
    PagePanel->BevelOuter = bvNone;
    PagePanel->SetHeight(kPageBarHeight);
    PagePanel->SetAlign(alBottom);
    PageLeftPanel = new TPageLeftPanel(this);
    PageLeftPanel->SetParent(PagePanel);
    // A width of 0 leaves the whole row to PageBar, which is aligned to fill what remains.
    // Widening this panel pushes the page buttons to the right.
    PageLeftPanel->SetWidth(0);
    PageLeftPanel->SetAlign(alLeft);
    PageBar = new TFrameToolBar(this, true);
    PageBar->SetParent(PagePanel);
    PageBar->SetAlign(alClient);
    // Button 0 is the visible one for the user's own pages, with tag 0. The others, for example i
    // = 3, start with an empty caption, tag -1 and no image, and stay hidden. They share one
    // handler, which tells them apart by the sender.
    for (int i = 0; i < kPageButtonCount; ++i) {
        const bool other = i == 0;
        PageButtons[i] = AddToolButton(PageBar, other ? u8"我的页面" : u8"", -1);
        // The page commands set the pressed button themselves.
        PageButtons[i]->Grouped = true;
        PageButtons[i]->SetTag(other ? 0 : -1);
        PageButtons[i]->SetVisible(other);  // page names arrive with the page catalogue
        PageButtons[i]->OnClick = [this](TObject* sender) { SysPageClick(sender); };
    }
    // A second name for button 0, not another button: a change made through either pointer shows
    // on both.
    PageOther = PageButtons[0];
}

void TMFrame::BuildStatusBar()
{
    StatusBar = new TPanel(this);
    StatusBar->SetParent(this);
    StatusBar->BevelOuter = bvNone;
    StatusBar->SetHeight(kStatusBarHeight);
    StatusBar->SetAlign(alBottom);
    // Makes one cell of the status bar. The width counts for cells aligned left or right; Panel1
    // is aligned to fill, so its 100 gives way to the space the other cells leave.
    auto panel = [this](int width, TAlign align) {
        auto* p = new TStatusPanel(this);
        p->SetParent(StatusBar);
        p->SetWidth(width);
        p->SetAlign(align);
        return p;
    };
    Panel2 = panel(686, alLeft);
    Panel3 = panel(60, alLeft);
    Panel3->SetVisible(false);  // the page name; nothing shows it
    Panel3->OnDrawText = [this](TStatusPanel*, HDC dc, const RECT& r) { Panel3Draw(dc, r); };
    Panel3->OnClick = [this](TObject* s) { Panel3Click(s); };
    // OnClick answers the left button, so a right-button release is passed to the same handler by
    // hand.
    Panel3->OnMouseUp = [this](TObject* s, TMouseButton button, TShiftState, int, int) {
        if (button == mbRight)
            Panel3Click(s);
    };
    Panel1 = panel(100, alClient);
    Panel6 = panel(150, alRight);
    Panel5 = panel(90, alRight);
    WireStatusBar();
}

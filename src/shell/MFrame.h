// The main frame: the program's one main window. Its parts live in files by
// concern: the form (MFrameForm.cpp), tool bars and skin (MFrameSkin.cpp),
// the creation sequence (MFrameCreate.cpp), close and shutdown
// (MFrameClose.cpp) and the login with its links (MFrameLogin.cpp).
#pragma once

#include "controls/EMenuBar.h"
#include "foundation/UserMessages.h"
#include "shell/MFrameServices.h"
#include "shell/FrameChartMenus.h"
#include "shell/FrameSupervisor.h"
#include "shell/NewsTicker.h"
#include "shell/QuoteBoard.h"
#include "shell/StatusBar.h"
#include "marketdata/MarketTypes.h"
#include "platform/FrameDraw.h"
#include "platform/Vcl.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class LinkSlot;
class ReLoginThread;
class TDataIO;
class TNormalClnt;
class TBlockGroup;
class TMultiViewMain;
class TFrameToolBar;
class TFrameToolButton;
class TStatusPanel;

// The main frame's window while it exists; the links tell it of closes.
extern HWND MainFrameWindow;


// Posts WM_USER+1701 with a copy of text (a char array the receiver frees).
void PostLoginFailure(HWND window, const char* text, LPARAM code);

// The folder of an investor below the user folder, "<user folder><id>\",
// or empty when the id is not letters and digits only (it names a folder).
std::string InvestorFolder(const char* investorId);

class TMFrame : public TForm {
public:
    explicit TMFrame(TComponent* owner);
    ~TMFrame() override;

    // ---- login and links (MFrameLogin.cpp) ----
    // Shows the login dialog; 1 when the program goes on (logged in or
    // offline), else 0.
    int Login(int relogin);
    // On the login thread: a new request link in slot, logged in, with the
    // version check and start-up downloads (re-login: the market dates).
    // 0, or the failure (posted to window as WM_USER+1701).
    static int ConnectNormalClient(HWND window, int relogin, LinkSlot& slot);
    // On the login thread after ConnectNormalClient: the market tables and
    // data centres (not at a re-login), the real-time link object, and the
    // request link made asynchronous. 1 on success, else 0.
    static int CreateRealDataClient(HWND dialog, int relogin, LinkSlot& slot);
    // On the GUI thread: the slot's links replace the process-wide pair.
    static void InstallLinks(LinkSlot& slot);
    // Closes and deletes the process-wide pair.
    static void DeleteLinks();
    // Re-login supervision: a new thread after the previous one is
    // cancelled; its steps are timed by the supervision timer.
    void StartReLogin();
    ReLoginThread* ReLogin() const { return reLogin_.get(); }
    const char* UserName() const { return userName_; }

    // ---- tool bars and skin (MFrameSkin.cpp) ----
    void ArrangeToolBar();
    void LoadSkin();
    void StatusBarResize(TObject* Sender);
    // Shows or hides a group of tool buttons (2: the period and view buttons).
    void ShowToolGroup(bool show, int group);
    HBITMAP StatusBackground() const { return statusBack_; }

    // ---- creation (MFrameCreate.cpp) ----
    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormResize(TObject* Sender);
    void LoadRefreshTimes();

    // ---- close (MFrameClose.cpp) ----
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    void FormClose(TObject* Sender, TCloseAction& Action);

    void WndProc(TMessage& m) override;

    // ==== messages, quote road, subscription, commands (MFrameMessages.cpp,
    // MFrameQuotes.cpp, MFrameSubscribe.cpp, MFrameCommands.cpp) ====
    // The frame's own window messages; true when m was handled.
    bool HandleFrameMessage(TMessage& m);
    // WM_USER+1002: quote updates and market notices.
    void OnQuoteUpdate(TMessage& m);
    // Gives a notification to every ready pane, last to first.
    void NotifyViews(int kind, STKPTR instrument, int a, intptr_t b);
    // Gathers what must stream and sends it when it changed.
    void SubscribeQuotes(bool incremental);
    // The trading button and "交易" item: shows or hides the trading panel;
    // hiding keeps the investor's layout. investorId: the panel's logout names
    // the investor it ends; null asks the library.
    void ToolButton17Click(const char* investorId = nullptr);
    // Clears a market's day data and tells the views that show it.
    void ClearMarketDay(int market);
    // Runs command 1-83 of the command table; false for another number.
    bool ExecuteCommand(int command);
    TMenuItem* O1 = nullptr;  // "预警开关(&O)": alarms are tested on quotes
    int clockMinute = 0;  // the market clock, hour * 60 + minute
    // The order of the quote road; quote false for a name-table change.
    void RunQuoteRoad(STKPTR instrument, int32_t flags, bool quote);
    void OpenViewRecord(struct VIEW_ATTR_15* attr);
    void OnClockMinute(int minute);
    void OnMarketState(int market, int state);
    void ReloadStatusBarIndices(int market);
    void ReloadMarket(int market);
    // Deletes a market's day files and forgets the answers that filled them.
    void DropDayData(int market);
    // The tradable contracts mapped to instruments again (trading engine).
    void RebuildContractTable(int market);
    // Every pane of the page, last to first.
    void ForEachPane(const std::function<void(class TMultiViewChild*)>& fn);
    void OnLinkEvent(WPARAM kind, LPARAM lParam);
    void ShowOffline();
    void FollowLinkedCharts(class TMultiViewChild* sender);
    void OnServerAnswer(WPARAM wParam, LPARAM lParam);
    void OnDataFileInvalid(WPARAM wParam, LPARAM lParam);
    // The period switch (cycle 0 the tick chart, 1-14 K-line periods) and
    // the block switch of the commands; the pane that shows the block.
    void SwitchCycle(int cycle);
    class TMultiViewChild* ShowBlockInQuoteTable(int blockId);
    class TMultiViewChild* ActiveView() const;
    void PostToPage(UINT msg, class TMultiViewChild* pane, WPARAM wParam = 0);
    void MoveZoomTo(class TMultiViewChild* pane);
    void CarryList(class TMultiViewChild* pane, struct VIEW_ATTR_15& attr);
    class TMultiViewChild* OpenInPane(struct VIEW_ATTR_15& attr, bool anyPane, int parameter, bool withRecord,
                                      bool activateFirst);
    void ShowExchangeBlock(int command);
    void ChartBottomPage(int command, bool klineOnly);
    void ShowIndexTrend(const char* code, int16_t marketId);
    // The instrument in the linked panes and a trend pane, by the tick-first choice.
    void ShowTrendOf(STKPTR instrument);
    void SwitchChartKind();
    void ShowUserBlock();
    void ZoomActivePane();
    void StepCycle(int step);
    void ShowNewsList();
    // The news item of a title in the page's news pane (zoomed to when another
    // pane is), or in a new one made of the active pane.
    void ShowNewsItem(const char* title);
    void ShowF10();
    void ToggleTradingPanel();
    void CommandInfoMines();
    void ShowExchangeInfo(int parameter);
    void ShowRanking(int command);
    void CloseActivePane();
    void ViewMenuCommand(int command);
    void ShowMinuteTrend();
    // The key routing (KeyRouting.cpp): the application's message hook.
    void InstallKeyRouting();
    void AppMessage(MSG& msg, bool& handled);
    // Keys and characters of this window are the frame's to route.
    bool RoutesInputOf(HWND window, UINT message);
    void RouteKeyDown(MSG& msg, bool& handled);
    HWND ActivePaneWindow();
    bool LeftToThePane(int command, WPARAM key);
    void RouteChar(MSG& msg, bool& handled);
    void RunKeyboardWizard(class KeyboardWizard& wizard, const MSG& msg);
    void ShowWizardInstrument(STKPTR instrument, int viewKind);
    // A view record into the page: its linked panes, else a pane of its kind
    // (brought forward), else the active pane.
    void ShowRecordInPage(VIEW_ATTR_15& attr);
    // "预警设置(&S)": the alarm list, after turning alarms on when they are off.
    void AlarmSettingsClick(TObject* = nullptr);
    void HideFloatingPanelOnClick(HWND window);
    // True when the wheel turn was used.
    bool RouteWheel(bool forward);
    bool floatUiAutoHide = false;  // Consign.ini [Script] FloatUIAutoHide
    uint32_t viewSwitchTick = 0;  // a key-driven row change, ended by Timer2
    // The keys in the menu captions and tool-button hints (MFrameHotkeys.cpp).
    void UpdateHotkeyTexts();
    // 热键定义(&H): the custom hotkey dialog.
    void N35Click(TObject* Sender);
    // Connection supervision (MFrameSupervise.cpp).
    void WireSupervision();
    void Timer1Timer(TObject* Sender);
    void Timer2Timer(TObject* Sender);
    // The re-login attempt's time is up: it is cancelled and freed.
    void Timer3Timer(TObject* Sender);
    // 连接主站(&C) / 断开连接(&D).
    void C1Click(TObject* Sender);
    void ResetAfterConnect();
    void RunReLoginCountdown();
    void RunCodeTableCountdowns();
    void MarkCodeTablesForUpdate(uint32_t now);
    void NotifyViewIntervals();
    // One step of the connection panel's animation.
    void StepConnectionPanel(bool congested);
    void Panel5Draw(HDC dc, const RECT& r);
    void DrawAntenna(HDC dc, int x, int y, intptr_t tag);
    FrameSupervisor supervisor;
    // The test tools (MFrameTestTools.cpp).
    void BuildTestTools();
    void O3Click(TObject* Sender);
    void N84Click(TObject* Sender);
    void OnAvgCalcModeClick(TObject* Sender);
    void E1Click(TObject* Sender);
    void KH1Click(TObject* Sender);
    void T2Click(TObject* Sender);
    void N111Click(TObject* Sender);
    void S3Click(TObject* Sender);
    void T4Click(TObject* Sender);
    void V2Click(TObject* Sender);
    void R4Click(TObject* Sender);
    void V3Click(TObject* Sender);
    // The trend's averaging: -1 the instrument's own rule, else 0-2.
    int AveragePriceMode() const;
    TMenuItem *O3 = nullptr, *N83 = nullptr, *N84 = nullptr, *N86 = nullptr, *N87 = nullptr, *N88 = nullptr,
              *E1 = nullptr, *KH1 = nullptr, *T2 = nullptr, *N111 = nullptr, *R4 = nullptr;
    // 修改密码(&P) (MFramePassword.cpp).
    void N73Click(TObject* Sender);
    void ChangePasswordThroughLibrary(const std::string& oldPassword, const std::string& newPassword);
    // Sizing and outline of the borderless frame, and the other notices
    // (MFrameMessages.cpp).
    void OnMinMaxInfo(MINMAXINFO& info);
    bool OnNcHitTest(TMessage& m);
    void PaintOutline();
    void OnDisplayChanged(int what);
    void OnTradeState(WPARAM kind, LPARAM lParam);
    void CheckTradeFocus(HWND control);
    // Set by the first SC_RESTORE: the frame may then shrink to 250 x 275.
    static bool RestoredOnce;
    // Set by the first size-limit query, which places the restored frame.
    static bool FirstPlacementDone;
    // After the trading panel's idle time: lock it, or give the keyboard
    // order entry the focus.
    void WatchTradingInactivity(uint32_t now);
    // The 系统 menu opens: captions of 连接 and the zoom item.
    void N1Click(TObject* Sender);
    TMenuItem *C1 = nullptr, *N54 = nullptr;
    // ==== end of the block ====

    // ==== pages, page bar, page menus (PageBar.cpp) ====
    // Rebuilds N8, PopupMenu2 and the page bar; current is a catalogue
    // number (1-based, 0 the default page), -1 the page in LP3.DAT, -2 none.
    void BuildPageMenus(int current);
    // Sender: a page menu item or page button (its Tag), or null for the
    // keyboard wizard's page choice.
    void OpenPageClick(TObject* Sender);
    void SysPageClick(TObject* Sender);
    void N10Click(TObject* Sender);  // 新建页面
    void N12Click(TObject* Sender);  // 保存页面
    void N19Click(TObject* Sender);  // 另存页面
    void N53Click(TObject* Sender);  // 页面管理
    void N17Click(TObject* Sender);  // 自动保存页面
    void ToolButton4Click(TObject* Sender);  // 起始页
    void DrawPageButton(HDC dc, TFrameToolButton* button, bool hot);
    static void DrawVerticalText(HDC dc, const char* text, int length, const RECT& r);
    void Panel3Draw(HDC dc, const RECT& r);
    void Panel3Click(TObject* Sender);
    // The 页面 menu, built by the form.
    void BuildPageMenu();
    // Asks to save a page never saved before it is left; false stops the command.
    bool LeaveUnsavedPage();
    // Tells the user when a pane is empty; true then.
    bool RefuseEmptyPane();
    TMenuItem* MenuPage = nullptr;  // 页面(&P)
    TMenuItem *N10 = nullptr, *N12 = nullptr, *N19 = nullptr, *N53 = nullptr;
    TMenuItem* N8 = nullptr;  // 导入页面(&I): the user pages
    TPopupMenu* PopupMenu2 = nullptr;  // the page pop-up menu
    TFrameToolButton* PageOther = nullptr;  // "我的页面", PageButtons[0]
    // The keyboard wizard's page choice: a 0-based catalogue index.
    int wizardPageChoice = -1;
    // Page items taken out at the last rebuild; the click that rebuilt the
    // menus may still be running in one of them.
    std::vector<TMenuItem*> retiredPageItems;
    // The current user page's name, at most 28 bytes.
    char currentPageName[32] = {};
    // ==== end of the page block ====

    // ==== status bar: index slots, news ticker, clock (StatusBar.cpp) ====
    void Panel2Draw(HDC dc, const RECT& r);
    // Paints index slot 0-2 of the status-bar data centre.
    void DrawStatusIndexSlot(int slot, HDC dc, int height);
    // A quote of p changed what a slot shows since it was painted.
    bool StatusSlotsOutdatedBy(STKPTR p) const;
    StatusSlotFace statusSlotsPainted[3];
    void Panel2DblClick(TObject* Sender);
    void Panel1Draw(HDC dc, const RECT& r);
    void Panel1DblClick(TObject* Sender);
    void Panel6Draw(HDC dc, const RECT& r);
    // WM_USER+1524: a headline joins the ticker's tail.
    void OnNewsHeadline(const struct NewsHeadlineRecord* record);
    // The headline at the top of every news pane whose category it is.
    void CopyHeadlineToNewsPanes(const struct NewsHeadlineRecord* record);
    // One step of the ticker, on the 30 ms timer.
    void StepNewsTicker();
    // Wires the panels' painting and double-clicks and the pop-up menu.
    void WireStatusBar();
    // 自定义: the display options on the status-bar page.
    void C3Click(TObject* Sender);
    // The status-bar data centre reloaded, its instruments subscribed, Panel2 repainted.
    void ReloadStatusBar();
    TPopupMenu* PopupMenu1 = nullptr;  // the status bar's pop-up menu
    TMenuItem *N4 = nullptr, *N5 = nullptr, *N6 = nullptr;  // its 全屏显示, 工具栏, 状态栏
    NewsTicker newsTicker;
    // ==== end of the status-bar block ====

    // ==== display options (QuoteOptionDlgOpeners.cpp) ====
    // 选项: the display options dialog with every page.
    void O2Click(TObject* Sender);
    // Every trend and K-line pane repaints its information page and chart.
    void RefreshChartInfoPages();
    // Every quote table and option T-table applies its settings again.
    void ReapplyTableSettings();
    // WM_USER+1606 for one pane: the charts compare old and new properties.
    static void ReloadPaneProperties(class TMultiViewChild* pane);
    // WM_USER+1104 with 3 or 5: the stored K-line or tick-chart width to every such pane.
    void ApplyChartWidths(int what);
    // ==== end of the display-options block ====

    // ==== quote board (QuoteBoard.cpp) ====
    // Row height and column width of a card from the font scheme.
    void MeasureQuoteBoard();
    // Columns (unless kept), the grid's width and its rows.
    void LayoutQuoteBoard(bool keepColumns);
    void DrawGrid1DrawCell(TObject* Sender, int ACol, int ARow, RECT Rect, TGridDrawState State);
    // Marks the card of instrument, when it is on a shown card, for the next frame.
    void RefreshQuoteBoardCell(STKPTR instrument);
    void PaintMarkedCards();
    // The instruments of the shown cards, in block order.
    void ForEachShownBoardCard(const std::function<void(STKPTR)>& add);
    void DrawGrid1Click(TObject* Sender);
    void DrawGrid1DblClick(TObject* Sender);
    void Splitter1Moved(TObject* Sender);
    void PopupMenu3Popup(TObject* Sender);
    void N34Click(TObject* Sender);  // 选择商品
    void N110Click(TObject* Sender);  // 1列, 2列, 3列 by tag
    void Q1Click(TObject* Sender);  // 报价排
    void N41Click(TObject* Sender);  // 关闭
    void WireQuoteBoard();
    struct BlockRecord* QuoteBoardBlock() const;
    TPopupMenu* PopupMenu3 = nullptr;
    TMenuItem *N34 = nullptr, *N110 = nullptr, *N210 = nullptr, *N310 = nullptr, *N41 = nullptr;
    void PaintBoardCard(HDC dc, int col, int row, const RECT& r);
    QuoteBoardState board;
    std::vector<int> markedCards;  // block positions a quote moved since the last frame
    TFrameDraw boardDraw{[this] { PaintMarkedCards(); }};
    // ==== end of the quote-board block ====

    // ==== tool-bar and view commands (MFrameViewCommands.cpp) ====
    void ToolButton6Click(TObject* Sender);  // 放大
    void ToolButton7Click(TObject* Sender);  // 缩小
    void ToolButton1Click(TObject* Sender);  // 后退
    void ToolButton5Click(TObject* Sender);  // 新闻
    void ToolButton23Click(TObject* Sender);  // 页面循环
    void CycleReportClick(TObject* Sender);  // 报价
    void N14Click(TObject* Sender);  // 窗口内容: 报价画面
    void TICK1Click(TObject* Sender);  // 闪电图
    void N15Click(TObject* Sender);  // 分时图
    void N16Click(TObject* Sender);  // K 线图
    void MenuItem95Click(TObject* Sender);  // 全屏显示
    void MenuItem100Click(TObject* Sender);  // 工具栏
    void MenuItem103Click(TObject* Sender);  // 状态栏
    void MenuItem94Click(TObject* Sender);  // 走势图优先
    void MenuItem90Click(TObject* Sender);  // 打印
    void MenuItem109Click(TObject* Sender);  // 退出系统
    void MenuItem167Click(TObject* Sender);  // 使用说明
    void MenuItem170Click(TObject* Sender);  // 用户信息
    void ToolButton3Click(TObject* Sender);  // K线图
    void CycleTrendClick(TObject* Sender);  // 走势图
    void MenuItem144Click(TObject* Sender);  // 板块设置
    void WireViewCommands();
    // Opens attr's kind in its linked pane or the active pane's place, the
    // active pane's list carried (K线图, 走势图).
    class TMultiViewChild* OpenChartFor(class TMultiViewChild* active, int kind);
    // Posts a pane message (show as, split, close) for the active pane to the page.
    void PostPaneContent(UINT msg);
    // ==== end of the view-command block ====

    // ==== configured menus (ConfiguredMenus.cpp) ====
    // The six web menus from usersetting.ini [Web].
    void BuildWebMenus();
    void BuildWebMenu(const char* prefix, TMenuItem* menu, bool topLevel);
    void WebClick(TObject* Sender);
    // A top-level web menu's own address (Wap1-6).
    void WebMenuClick(TMenuItem* menu);
    // 1-6 for the web menus N92, N91, N90, N50, N93, N25; 0 for another item.
    int WebMenuNumber(const TMenuItem* menu) const;
    void BuildCustomBlockMenu();
    void NClick(TObject* Sender);  // a block of the 板块 menu
    // The external order programs of the 交易 menu, from Trading.ini.
    void BuildTradeMenu();
    void MenuItem142Click(TObject* Sender);  // an order program, by Tag - 1
    void RunOrderProgram(int n);
    // Published for the browser bars of another platform; nothing here.
    void ShowIE(const char* classId, int show);
    // A node of the market tree in the 板块 menu: an instrument or a block.
    void OnBlockTreeClick(TObject* Sender);
    // NClick's work for a block id.
    void OpenBlock(uint16_t id);
    // ==== end of the configured-menu block ====

    // ==== information and window commands (MFrameInfoCommands.cpp) ====
    void N11Click(TObject* Sender);  // 联动: every pane follows the check
    void T1Click(TObject* Sender);  // 闪电图优先
    void N24Click(TObject* Sender);  // 自动升级
    void N58Click(TObject* Sender);  // 横切
    void N59Click(TObject* Sender);  // 竖切
    void N57Click(TObject* Sender);  // 关闭窗口
    void N26Click(TObject* Sender);  // 即时新闻
    void F101Click(TObject* Sender);  // 背景资料
    void N161Click(TObject* Sender);  // 信息地雷
    void N71Click(TObject* Sender);  // 屏幕截图
    void N54Click(TObject* Sender);  // 窗口放大还原
    void T5Click(TObject* Sender);  // 期权报价
    void N44Click(TObject* Sender);  // 上证信息
    void N45Click(TObject* Sender);  // 深证信息
    void N52Click(TObject* Sender);  // 系统消息
    void N63Click(TObject* Sender);  // 免责条款
    void N47Click(TObject* Sender);  // 快捷键
    void N66Click(TObject* Sender);  // 常见问题
    void N64Click(TObject* Sender);  // 在线支持
    void L1Click(TObject* Sender);  // 预警列表
    void O1Click(TObject* Sender);  // 预警开关
    void N67Click(TObject* Sender);  // 颜色字体
    void N30Click(TObject* Sender);  // 我的目录
    void N21Click(TObject* Sender);  // 计算器
    void MenuItemNetDetectClick(TObject* Sender);  // 网络诊断
    void N55Click(TObject* Sender);  // 循环报价
    void MenuItem143Click(TObject* Sender);  // the 工具 menu opens
    void ToolButton9Click(TObject* Sender);  // 数据刷新
    void OptionFiltClick(TObject* Sender);  // 期权筛选
    void N51Click(TObject* Sender);  // 报价网格
    bool IsMarketOpen(int market) const;
    bool IsFuturesMarketOpen() const;
    // The alarms are on, or the user has just turned them on when asked.
    bool AlarmsOnOrAllowed();
    void AddActiveToUserBlock(class TMultiViewChild* active);
    // Command 83: the order program of the third-party key.
    void RunThirdPartyOrderProgram();
    // The keyboard wizard's indicator into the active K-line.
    void SelectIndicatorInKLine(const char* name);
    void AppHint(TObject* Sender);
    TMenuItem* N11 = nullptr;  // 联动(&S)
    TMenuItem *N44 = nullptr, *N45 = nullptr, *N55 = nullptr, *N63 = nullptr, *N47 = nullptr, *N66 = nullptr,
              *L1 = nullptr, *S1 = nullptr, *N67 = nullptr, *N30 = nullptr, *N21 = nullptr, *N22 = nullptr,
              *MenuItemNetDetect = nullptr, *MenuItem143 = nullptr, *MenuItem145 = nullptr, *Y1 = nullptr,
              *F1 = nullptr, *N72 = nullptr, *N62 = nullptr, *N68 = nullptr, *MenuItem167 = nullptr,
              *MenuItem170 = nullptr, *MenuItem144 = nullptr, *OptionFilt = nullptr, *T5 = nullptr, *N57 = nullptr,
              *N26 = nullptr, *F101 = nullptr, *N161 = nullptr, *N65 = nullptr, *A1 = nullptr, *N81 = nullptr;
    class EToolTip* hintTip = nullptr;
    class Thotkeydlg* hotkeyList = nullptr;
    void BuildInfoMenus();
    void N72Click(TObject* Sender);  // 关于
    // The trading login page's disclaimer link.
    void Label27Click(TObject* Sender);
    // ==== end of the information-command block ====

    // ==== analysis, drawing tools, schemes, help options (MFrameAnalysis.cpp) ====
    void BuildAnalysisMenu();
    void N22Click(TObject* Sender);  // 数据刷新
    void MenuItem119Click(TObject* Sender);  // a K-line period, by Tag
    void CycleClick(TObject* Sender);  // a period button, by Tag
    void LineClick(TObject* Sender);  // a line kind, by Tag
    void Line28Click(TObject* Sender);  // 螺历
    void MenuItem128Click(TObject* Sender);  // the drawing-tool menu opens
    void LineBtnClick(TObject* Sender);  // the palette button
    // The palette at the frame's top right, 83 pixels wide.
    void PlaceLineToolBox();
    void MenuItem145Click(TObject* Sender);  // 报价栏目
    void Y1Click(TObject* Sender);  // 周期设置
    void ToolButton14Click(TObject* Sender);  // 背景资料
    void F1Click(TObject* Sender);  // 意见反馈
    void ReferZoneClick(TObject* Sender);
    void ColorClick(TObject* Sender);
    void ToolButton15Click(TObject* Sender);  // 显示风格
    // After a scheme change: colours, fonts, panes, board, subscription.
    void RefreshDisplayScheme(bool incremental);
    void ApplyHelpMenuOptions();
    void FillTradeHelpPage();
    // The analysis and feature menus (MFrameChartMenus.cpp).
    void BuildChartMenus();
    void MenuItem117Click(TObject* Sender);
    void N70Click(TObject* Sender);
    void RebuildIndicatorMenu(TMenuItem* menu);
    void RefreshIndex(TObject* Sender);
    void HistoryRecall(TObject* Sender);
    void N65Click(TObject* Sender);  // 商品叠加
    void R1Click(TObject* Sender);  // 相对/绝对坐标
    void A1Click(TObject* Sender);  // 套利分析
    void Q2Click(TObject* Sender);  // 区间统计
    void V1Click(TObject* Sender);  // 主图坐标
    void G1Click(TObject* Sender);  // 坐标反转 opens
    void CtrlR1Click(TObject* Sender);  // 启用
    void S2Click(TObject* Sender);  // 反转副图
    void MenuItem127Click(TObject* Sender);  // 指标参数
    void R3Click(TObject* Sender);  // 参考线
    void N40Click(TObject* Sender);  // 除权状态, by Tag
    void N81Click(TObject* Sender);  // 指标管理
    void N75Click(TObject* Sender);  // 价量分布
    void N76Click(TObject* Sender);
    void N77Click(TObject* Sender);
    void N78Click(TObject* Sender);
    // The active K-line or trend chart, else null.
    class TTechForm* ActiveKLine() const;
    class TRendForm* ActiveTrend() const;
    // Handles queued messages until the queue is empty and 500 ms have passed.
    void SettleMessages();
    TMenuItem *MenuItem117 = nullptr, *MenuItem128 = nullptr, *Line[30] = {};
    FrameChartMenus chartMenus;
    TMenuItem* CycleItems[15] = {};  // the analysis menu's periods, by cycle code
    TFrameToolButton* CycleButtons[15] = {};  // CycleTick, Cycle1-14, by cycle code
    TFrameToolButton *CycleReport = nullptr, *CycleTrend = nullptr, *ToolButton16 = nullptr;
    class TLineToolBox* lineToolBox = nullptr;
    std::unique_ptr<class LineToolHost> lineToolHost;
    // Lays the tool bar out; the period buttons take their captions' width.
    void ArrangeToolButtons();
    // ==== end of the analysis block ====

    // ---- the form's components (MFrameForm.cpp) ----
    TMainMenu* MainMenu1;
    TMenuItem *MenuSystem, *MenuItem109, *MenuView, *T1, *MenuItem94, *N51, *MenuItem100, *MenuItem103, *N17,
        *MenuItem95, *Q1, *N33, *N49, *N2, *MenuAnalysis, *MenuItem142, *N37, *N61, *MenuInfo, *N91, *N92, *N90,
        *N93, *N50, *N25, *MenuTools, *TestTool, *MenuHelp, *N64, *MenuSpecial;
    TPanel* Panel9;  // holds the menu bar
    TFrameToolBar* ToolBar1;
    TFrameToolButton *ToolButton1, *ToolButton2, *ToolButton3, *ToolButton4, *ToolButton5, *ToolButton14,
        *ToolButton9, *ToolButton6, *ToolButton7, *ToolButton15, *ToolButton23, *LineBtn, *ToolButton19,
        *ToolButton18, *ToolButton17;
    TPanel* PagePanel;
    TPanel* PageLeftPanel;  // owner-drawn filler left of the page buttons
    TFrameToolBar* PageBar;
    TFrameToolButton* PageButtons[14];  // PageOther, then Page1 to Page13
    TPanel* StatusBar;
    TStatusPanel *Panel2, *Panel3, *Panel5, *Panel6, *Panel1;
    TSplitter* Splitter1;  // beside the quote board
    TSplitter* Splitter2;  // above the trading panel
    TPanel* Panel7;  // the trading panel
    TDrawGrid* DrawGrid1;  // the quote board
    TPanel* PanelQuickDeal;
    TTimer* Timer1;  // 1,000 ms: connection supervision
    TTimer* Timer2;  // 30 ms: re-subscription, news ticker
    TTimer* Timer3;  // 4,000 ms one-shot: time limit of a re-login attempt

    // ---- state ----
    EMenuBar& MenuBar() { return menuBar_; }
    TMultiViewMain* Page() const { return page_; }
    bool closeWithoutAsking = false;
    bool restart = false;
    std::string connectionTitle;
    TBlockGroup* blockGroup = nullptr;
    bool pageCycling = false;

    // Skin values kept by the frame.
    COLORREF toolBarTop = 0xFFFFFF, toolBarBottom = 0xFFFFFF, toolBarMask = 0xFFFFFF;
    COLORREF pageBarTop = 0xFFFFFF, pageBarBottom = 0xFFFFFF, pageBarSelectedTop = 0xFFFFFF,
             pageBarSelectedBottom = 0xFFFFFF, pageBarNormalTop = 0xFFFFFF, pageBarText = 0, pageBarHotText = 0;
    COLORREF statusCol = 0, statusText = 0, statusTextRed = 0, statusTextGreen = 0, statusTextYellow = 0;
    COLORREF splitterColor = 0xFFFFFF, hotBackground = 0xC6FDD7, ctrlBorder = 0;
    COLORREF windowBorderOuter = 0, windowBorderMiddle = 0xFFFFFF, windowBorderInner = 0xFFFFFF;
    HBITMAP toolBarImage = nullptr;
    int toolBarImageWidth = 16, toolBarImageHeight = 16;

    // A menu item with its click (null for a sub-menu or separator) and tag.
    TMenuItem* AddCommand(TMenuItem* parent, const char8_t* caption, TNotifyEvent click, int tag = 0);

private:
    void BuildForm();
    void BuildMenus();
    void BuildToolBars();
    void BuildStatusBar();
    void WireEvents();
    TMenuItem* AddMenu(TMenuItem* parent, const char8_t* caption);
    TFrameToolButton* AddToolButton(TFrameToolBar* bar, const char8_t* caption, int image);
    void BuildBlockMenu();
    int ConnectionTitleWidth();
    // The connection title's font: Tahoma, 16 pixels, bold.
    static HFONT MakeTitleFont();
    void ApplyViewSwitches();
    void BuildColourSchemeMenu();
    void BuildReferZoneMenu();
    void ApplyTradingMenu();
    void ApplyQuoteBoard();
    void OpenUserWebPage();
    void RestoreWindowPosition();
    void StartMessenger();
    void LoginRealTime();
    bool IsDefaultPage() const;
    bool SaveChangedDefaultPage();
    void WriteTradePanelLayout(const std::string& investorFolder);
    void WriteFrameSettings();
    void WriteLastPage();
    void StopReLogin();
    LRESULT OnLoginConnected();

    EMenuBar menuBar_;
    TMFrameServices services_{this};
    FrameServices* oldServices_ = nullptr;
    TMultiViewMain* page_ = nullptr;
    bool showMaximized_ = false;
    // The construction is over: size queries from now on are the frame's own
    // (the design size set while building comes before the first placement).
    bool sizeQueriesOurs_ = false;
    HBITMAP statusBack_ = nullptr;
    char userName_[16] = {};
    char password_[16] = {};
    std::unique_ptr<ReLoginThread> reLogin_;
};

// The folder for server reply files: the system's temporary folder, or
// empty when its path is too long.
extern char TempFilesFolder[240];
// The refresh intervals of the views, in seconds.
extern int32_t SortTime, PageTime, RefreshTime;
// Told the name of each stage of the creation sequence as it starts; for tests.
extern std::function<void(const char*)> FrameCreationObserver;

// Told the target of each numbered command that reaches a menu handler or a
// view's command, with its tag; for tests.
extern std::function<void(const char*, int)> FrameCommandObserver;

// Whether the frame asked, as it went, for the program to start again.
extern bool FrameRestartRequested;

// The frame, created first by the entry function.
extern TMFrame* MFrame;
// The alarm window's trend and settings buttons reach this frame; null: none.
void InstallAlarmHooks(TMFrame* frame);

// The market tables' owner from login (or offline browsing) to shutdown.
extern std::unique_ptr<TDataIO> g_DataIO;

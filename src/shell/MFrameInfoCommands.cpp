// Short commands of the frame's menus that act on the page's panes or start
// a companion program.
#include "shell/MFrame.h"

#include "charts/base/DrawView.h"
#include "charts/kline/TechForm.h"
#include "client/NormalClnt.h"
#include "client/ServerLinks.h"
#include "shell/FrameBars.h"
#include "controls/FormLayout.h"
#include "controls/InputTextDlg.h"
#include "controls/XPButton.h"
#include "controls/XPEdit.h"
#include "foundation/ConfigureMgr.h"
#include "foundation/UserFolder.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "optionviews/OptionFilterForm.h"
#include "platform/Crash.h"
#include "shell/FrameTrading.h"
#include "shell/HotkeyDialogs.h"
#include "shell/Righrbox.h"
#include "views/AlarmWin.h"
#include "views/MessageWindows.h"
#include "views/Report.h"
#include "views/SysMsgDlg.h"
#include "pages/MultiViewMain.h"
#include "shell/CaptureDlg.h"
#include "platform/MessageBox.h"
#include "platform/Module.h"
#include "platform/Text.h"
#include "platform/Time.h"

#include <cstdio>
#include <cstdlib>

// Flips the mark first and then copies it to the panes, so they all take the menu's new state, not
// a toggle of their own.
void TMFrame::N11Click(TObject*)
{
    N11->SetChecked(!N11->Checked());
    ForEachPane([this](TMultiViewChild* pane) { pane->Linked = N11->Checked(); });
}

// Flips the mark itself because BuildInfoMenus switches AutoCheck off for this item; with both at
// work a click would flip it twice and change nothing.
void TMFrame::T1Click(TObject*) { T1->SetChecked(!T1->Checked()); }

void TMFrame::N24Click(TObject*)
{
    // The updater sits beside the program and is started by name, never by a shell.
    ProcessHandle* updater = CreateProcess(".\\update.exe", "update.exe -runbykest", nullptr);
    if (!updater) {
        ShowBox(Handle(), u8"无法启动更新程序，升级失败。  "_gbk, u8"提示", MB_ICONERROR);
        return;
    }
    // The handle is given back at once: the frame does not wait for the updater or learn how it
    // ended. The error box above covers only a failed start.
    CloseProcess(updater);
}

// This and the neighbouring pane commands pass a message code to PostPaneContent instead of
// changing the pane here.
void TMFrame::N58Click(TObject*) { PostPaneContent(WM_PANE_SPLIT_BELOW); }

void TMFrame::N59Click(TObject*) { PostPaneContent(WM_PANE_SPLIT_RIGHT); }

void TMFrame::N57Click(TObject*) { PostPaneContent(WM_PANE_CLOSE); }

// Forwards to the tool button's handler, so the menu and the button cannot drift apart.
void TMFrame::N26Click(TObject* Sender) { ToolButton5Click(Sender); }

// 46 is the number under which UpdateHotkeyTexts looks up the key for this item, so the menu and
// the key name the same command.
void TMFrame::F101Click(TObject*) { ExecuteCommand(46); }

void TMFrame::N161Click(TObject*)
{
    // With no active pane the command does nothing.
    if (TMultiViewChild* pane = ActiveView())
        pane->Notify(NOTIFY_NEWS_MARKS, STKPTR(0, 0, 0), 0, 0);
}

void TMFrame::N71Click(TObject*)
{
    // Menus close and the frame repaints before its still image is taken.
    Sleep(500);
    // Repaint draws immediately instead of leaving a paint message in the queue, which this thread
    // did not serve while it slept.
    Repaint();
    TCaptureDlg capture(this);
    RunModal(capture, true);
}

namespace {

constexpr int kSettings = 4;  // Setting.ini
constexpr int kUserSettings = 7;  // usersetting.ini
constexpr int kPageTimeLength = 10;
// WM_USER is 1024, so this is message 2128. N67Click hands the number to the colour tool together
// with the window handle; whatever handles the message must use the same value.
constexpr UINT kColourToolMessage = WM_USER + 1104;
constexpr const char* kFaqUrl = "https://www.kesta.example/helponline5/faq.htm";
constexpr const char* kOnlineServiceApp = ".\\KestaOnline.exe";
// These are market identifiers, not positions in Markets; IsFuturesMarketOpen translates them
// before use.
constexpr uint16_t kFuturesMarkets[] = {2000, 2001, 2100, 2200, 2300};

// Starts a companion program beside ours; false when it cannot be started.
bool StartCompanion(const char* program, const std::string& commandLine, const char* folder = nullptr)
{
    ProcessHandle* process = CreateProcess(program, commandLine.c_str(), folder);
    if (!process)
        return false;
    // Nothing waits for the program, so true means that it started, not that it worked or is still
    // running.
    CloseProcess(process);
    return true;
}

}  // namespace

// Adds the entries whose handlers live here and revises menus that earlier builders made. It is
// meant to run once: a second run would add the page, tool and block entries again.
void TMFrame::BuildInfoMenus()
{
    // Counted from 0. With 全屏显示 at 0, the separator at 1 and 退出 at 2, the new item lands between
    // the separator and 退出.
    MenuSystem->Insert(2, N11 = AddCommand(nullptr, u8"联动(&S)", Bind(this, &TMFrame::N11Click)));
    // T1Click and N51Click flip the mark themselves, so the automatic flip set in BuildMenus has
    // to go.
    T1->AutoCheck = false;
    T1->OnClick = Bind(this, &TMFrame::T1Click);
    N51->AutoCheck = false;
    N51->OnClick = Bind(this, &TMFrame::N51Click);

    // A null handler marks an item that serves only to open its submenu.
    TMenuItem* split = AddCommand(MenuPage, u8"切分窗口", nullptr);
    AddCommand(split, u8"横切(&H)", Bind(this, &TMFrame::N58Click));
    AddCommand(split, u8"竖切(&V)", Bind(this, &TMFrame::N59Click));
    // The key in this caption is a starting text; UpdateHotkeyTexts replaces the whole caption
    // with the key from the table. The same goes for the other captions here that end in a key.
    N57 = AddCommand(MenuPage, u8"关闭窗口      Ctrl+F4", Bind(this, &TMFrame::N57Click));
    TMenuItem* content = AddCommand(MenuPage, u8"窗口内容", nullptr);
    AddCommand(content, u8"报价画面(&P)", Bind(this, &TMFrame::N14Click));
    AddCommand(content, u8"闪电图(&T)", Bind(this, &TMFrame::TICK1Click));
    AddCommand(content, u8"分时图(&M)", Bind(this, &TMFrame::N15Click));
    AddCommand(content, u8"K 线图(&K)", Bind(this, &TMFrame::N16Click));
    T5 = AddCommand(content, u8"期权报价(&O)", Bind(this, &TMFrame::T5Click));
    MenuItem144 = AddCommand(N2, u8"板块设置(&B)", Bind(this, &TMFrame::MenuItem144Click));
    // The menu entry and the tool button call one handler, so either starts trading in the same
    // way.
    N37->OnClick = [this](TObject*) { ToolButton17Click(); };
    ToolButton17->OnClick = [this](TObject*) { ToolButton17Click(); };
    ToolButton18->OnClick = Bind(this, &TMFrame::N64Click);

    // Deleting an item also takes it out of its parent, which lowers Count and ends the loop.
    // Always taking item 0 avoids skipping entries as the rest move up.
    while (MenuInfo->Count() > 0)
        delete MenuInfo->Items(0);
    N26 = AddCommand(MenuInfo, u8"即时新闻      F9", Bind(this, &TMFrame::N26Click));
    F101 = AddCommand(MenuInfo, u8"背景资料      F10", Bind(this, &TMFrame::F101Click));
    AddCommand(MenuInfo, u8"系统消息(&S)", Bind(this, &TMFrame::N52Click));
    // Hidden items: their keys still reach them through the command table.
    N161 = AddCommand(MenuInfo, u8"信息地雷      16", Bind(this, &TMFrame::N161Click));
    N44 = AddCommand(MenuInfo, u8"上证信息      71", Bind(this, &TMFrame::N44Click));
    N45 = AddCommand(MenuInfo, u8"深证信息      72", Bind(this, &TMFrame::N45Click));
    for (TMenuItem* item : {N161, N44, N45})
        item->Visible = false;

    // A menu's own OnClick runs as it opens, which lets MenuItem143Click adjust an entry for the
    // current pane before the user sees it.
    MenuTools->OnClick = Bind(this, &TMFrame::MenuItem143Click);
    OptionFilt = AddCommand(MenuTools, u8"期权筛选(&O)", Bind(this, &TMFrame::OptionFiltClick));
    AddCommand(MenuTools, u8"屏幕截图(&B)", Bind(this, &TMFrame::N71Click));
    N55 = AddCommand(MenuTools, u8"循环报价      -", Bind(this, &TMFrame::N55Click));
    TMenuItem* alarms = AddCommand(MenuTools, u8"行情预警", nullptr);
    S1 = AddCommand(alarms, u8"预警设置(&S)", Bind(this, &TMFrame::AlarmSettingsClick));
    L1 = AddCommand(alarms, u8"预警列表(&L)", Bind(this, &TMFrame::L1Click));
    O1 = AddCommand(alarms, u8"预警开关(&O)", Bind(this, &TMFrame::O1Click));
    // The mark itself is the on/off state that AlarmsOnOrAllowed reads, so alarms start switched
    // on.
    O1->SetChecked(true);
    AddCommand(MenuTools, u8"-", nullptr);
    N67 = AddCommand(MenuTools, u8"颜色字体(&T)", Bind(this, &TMFrame::N67Click));
    N30 = AddCommand(MenuTools, u8"我的目录(&D)", Bind(this, &TMFrame::N30Click));
    N21 = AddCommand(MenuTools, u8"计算器  (&C)", Bind(this, &TMFrame::N21Click));
    MenuItemNetDetect = AddCommand(MenuTools, u8"网络诊断(&N)", Bind(this, &TMFrame::MenuItemNetDetectClick));
    AddCommand(MenuTools, u8"自动升级(&U)", Bind(this, &TMFrame::N24Click));

    // Items are removed here, not deleted as in the information menu, because N64 is still needed:
    // it is added again further down, below the second separator.
    while (MenuHelp->Count() > 0)
        MenuHelp->Remove(MenuHelp->Items(0));
    MenuItem167 = AddCommand(MenuHelp, u8"使用说明(&H)", Bind(this, &TMFrame::MenuItem167Click));
    N66 = AddCommand(MenuHelp, u8"常见问题(&F)", Bind(this, &TMFrame::N66Click));
    N47 = AddCommand(MenuHelp, u8"快捷键(&K)", Bind(this, &TMFrame::N47Click));
    N62 = AddCommand(MenuHelp, u8"-", nullptr);
    N63 = AddCommand(MenuHelp, u8"免责条款(&N)", Bind(this, &TMFrame::N63Click));
    MenuItem170 = AddCommand(MenuHelp, u8"用户信息(&U)", Bind(this, &TMFrame::MenuItem170Click));
    N68 = AddCommand(MenuHelp, u8"-", nullptr);
    MenuHelp->Add(N64);
    N64->OnClick = Bind(this, &TMFrame::N64Click);
    F1 = AddCommand(MenuHelp, u8"意见反馈(&S)", Bind(this, &TMFrame::F1Click));
    N72 = AddCommand(MenuHelp, u8"关于(&A)", Bind(this, &TMFrame::N72Click));
}

void TMFrame::N54Click(TObject*) { ZoomActivePane(); }

void TMFrame::T5Click(TObject*) { PostPaneContent(WM_PANE_SHOW_TSTYLE); }

// The argument picks the exchange: 0 for 上证信息 here, 2 for 深证信息 in N45Click.
void TMFrame::N44Click(TObject*) { ShowExchangeInfo(0); }

void TMFrame::N45Click(TObject*) { ShowExchangeInfo(2); }

void TMFrame::N52Click(TObject*)
{
    // The call can return null, in which case there is no window to raise.
    if (TSysMsgDlg* dialog = ShowSystemMessage(this))
        dialog->BringToFront();
}

void TMFrame::N63Click(TObject*)
{
    if (TSysMsgDlg* dialog = ShowDisclaimer(this))
        dialog->BringToFront();
}

// The setting is read only to decide which notice to show; its text goes no further. Cutting it to
// 31 bytes cannot empty a filled value, so the choice depends on the entry alone. An empty one
// leads to the general disclaimer.
void TMFrame::Label27Click(TObject*)
{
    // The trading login page's disclaimer: the broker's own notice when it names one.
    const std::string caption =
        ConfigureMgr::Instance()->GetString(kUserSettings, "UserInfo", "TradeAD", "").substr(0, 31);
    if (caption.empty()) {
        N63Click(nullptr);
        return;
    }
    if (TSysMsgDlg* dialog = ShowTradeNotice(this))
        dialog->BringToFront();
}

void TMFrame::N72Click(TObject*)
{
    Trighrbox about(this);
    RunModal(about, true);
}

// Works as a switch. A visible list is destroyed and its pointer cleared, so the next click builds
// a new one; a list that exists but is hidden is simply shown again.
void TMFrame::N47Click(TObject*)
{
    if (hotkeyList && hotkeyList->Visible()) {
        delete hotkeyList;
        hotkeyList = nullptr;
        return;
    }
    if (!hotkeyList) {
        hotkeyList = new Thotkeydlg(this);
        // Lets the list open the key editor. N35Click ignores its sender, so a null one will do.
        hotkeyList->OnCustomKeys = [this] { N35Click(nullptr); };
    }
    hotkeyList->Show();
}

void TMFrame::N66Click(TObject*)
{
    // The settings may name another address; kFaqUrl serves when they hold none.
    const std::string address = ConfigureMgr::Instance()->GetString(kUserSettings, "Help", "FAQURL", kFaqUrl);
    if (!ShellOpenUrl(address))
        ShowBox(Handle(), u8"无法启动浏览器。  "_gbk, u8"错误", MB_ICONERROR | MB_TOPMOST);
}

void TMFrame::N64Click(TObject*)
{
    // Modes 0, 1 and 2 each have a program to start. Other values, including the default 3, match
    // no branch, and the click does nothing.
    const int mode = ConfigureMgr::Instance()->GetInt(kUserSettings, "Parameter", "OnlineSrvMode", 3);
    if (mode == 0) {
        // The account goes as one argument of its own; no shell reads it.
        if (g_pNormalClnt)
            StartCompanion("..\\rovedavod\\rovedavod.exe",
                           std::string("rovedavod.exe -HIDE-") + UserName() + " 1", "..\\rovedavod\\");
    } else if (mode == 1) {
        // The path is configurable and may contain spaces, so it is put in quotes on the command
        // line below; unquoted, it would split into several arguments. An empty path gets its own
        // message and nothing is started.
        const std::string program =
            ConfigureMgr::Instance()->GetString(kUserSettings, "Parameter", "OnlineSrvApp", kOnlineServiceApp);
        if (program.empty())
            ShowBox(Handle(), u8"未提供在线支持程序。  "_gbk, u8"错误", MB_ICONERROR);
        else if (!StartCompanion(program.c_str(), "\"" + program + "\""))
            ShowBox(Handle(), u8"启动在线支持程序失败。  "_gbk, u8"错误", MB_ICONERROR);
    } else if (mode == 2) {
        if (!StartCompanion(".\\BbsForm.exe", "BbsForm.exe"))
            ShowBox(Handle(), u8"BbsForm.exe文件未找到或损坏  "_gbk, u8"错误", MB_ICONERROR);
    }
}

// Returns true when alarms are on already or the user agrees to switch them on, and in the second
// case sets the mark first. Any answer but Yes leaves them off and returns false, so L1Click then
// opens no window.
bool TMFrame::AlarmsOnOrAllowed()
{
    if (O1->Checked())
        return true;
    if (ShowBox(Handle(), u8"预警功能已禁用。要启用吗?  "_gbk, u8"确认", MB_ICONQUESTION | MB_YESNO) != IDYES)
        return false;
    O1->SetChecked(true);
    return true;
}

void TMFrame::L1Click(TObject*)
{
    if (AlarmsOnOrAllowed())
        ShowAlarmWindow();
}

void TMFrame::O1Click(TObject*) { O1->SetChecked(!O1->Checked()); }

void TMFrame::N67Click(TObject*)
{
    char line[96];
    // The handle is widened to unsigned long long to match %llu in 32-bit and 64-bit builds alike.
    // With theme 0 the line ends in "MSG:2128 THEME:0". Even with the longest numbers it needs
    // about 71 characters, so 96 are enough.
    std::snprintf(line, sizeof line, "usertool.exe HWND:%llu MSG:%u THEME:%d",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(Handle())), kColourToolMessage,
                  ConfigureMgr::Instance()->GetInt(kSettings, "Parameter", "LastTheme", 0));
    if (!StartCompanion(".\\usertool.exe", line))
        ShowBox(Handle(), u8"启动配置程序失败。  "_gbk, u8"错误", MB_ICONERROR);
}

void TMFrame::N30Click(TObject*)
{
    if (!ShellOpenFolder(UserFolder))
        ShowBox(Handle(), u8"无法打开用户配置文件所在的目录。  "_gbk, u8"错误", MB_ICONERROR);
}

void TMFrame::N21Click(TObject*)
{
    if (!StartCompanion("profcal.exe", "profcal.exe"))
        ShowBox(Handle(), u8"无法启动计算器。   "_gbk, u8"错误", MB_ICONERROR);
}

void TMFrame::MenuItemNetDetectClick(TObject*)
{
    if (!StartCompanion(".\\NetDiagtool.exe", "NetDiagtool.exe"))
        ShowBox(Handle(), u8"无法启动网络诊断工具。   "_gbk, u8"错误", MB_ICONERROR);
}

// Asks for the page interval and starts or stops cycling. The value is saved while the dialog is
// still open, and the running state changes only after it closes.
void TMFrame::N55Click(TObject*)
{
    TInputTextDlg dialog(this);
    dialog.Setup(u8"循环报价时间设定"_gbk, u8"请输入秒数:"_gbk, nullptr, TInputTextDlg::imText, kPageTimeLength);
    // Sets the two buttons 4 pixels apart around the centre. In a client area 300 wide with
    // buttons of 75, the first spans 73 to 148 and the second starts at 152.
    const int middle = dialog.ClientWidth() / 2;
    dialog.Button1->SetCaption(u8"开始循环"_gbk);
    dialog.Button1->SetLeft(middle - 2 - dialog.Button1->Width());
    dialog.Button2->SetCaption(u8"停止循环"_gbk);
    dialog.Button2->SetLeft(middle + 2);
    // Esc ends the dialog as 停止循环 does: every end but 开始循环 stops cycling.
    dialog.Edit1->SetText(std::to_string(PageTime));
    // An empty box keeps the current PageTime. Otherwise atoi reads the leading digits, so "15s"
    // gives 15 and text without a number gives 0. Saving and applying both go through this
    // function and so agree on the value.
    auto typedSeconds = [&] {
        const std::string text = dialog.Edit1->Text();
        return text.empty() ? PageTime : std::atoi(text.c_str());
    };
    // Stored at 开始循环, so that a failed write keeps the dialog open with what was typed.
    dialog.Button1->OnClick = [&](TObject*) {
        // The button has already set its modal result when this handler runs, so putting mrNone
        // back is what keeps the dialog open after a failed write.
        if (!ConfigureMgr::Instance()->WriteInt(kSettings, "Parameter", "PageTime", typedSeconds())) {
            ShowBox(dialog.Handle(), u8"写文件失败，循环报价时间无法保存。  "_gbk, u8"错误", MB_ICONWARNING | MB_TOPMOST);
            dialog.SetModalResult(mrNone);
        }
    };
    if (RunModal(dialog, true) == mrOk) {
        PageTime = typedSeconds();
        // Zero seconds is accepted and stored, but it means no cycling.
        pageCycling = PageTime != 0;
    } else {
        // Stopping leaves PageTime as it was, so the next time the dialog opens it offers the same
        // interval.
        pageCycling = false;
    }
    N55->SetChecked(pageCycling);
}

void TMFrame::MenuItem143Click(TObject*)
{
    TMultiViewChild* pane = ActiveView();
    // The null test comes first, so with no active pane the item is hidden and no attribute is
    // read.
    MenuItem145->Visible = pane && pane->Attr.ViewKind == 0x2001;
}

void TMFrame::ToolButton9Click(TObject* Sender) { N22Click(Sender); }

void TMFrame::OptionFiltClick(TObject*)
{
    if (TOptionFilterForm* filter = ShowOptionFilter(this))
        filter->BringToFront();
}

// Flips the mark, stores it as 1 or 0 and then applies it to the open quote tables.
void TMFrame::N51Click(TObject*)
{
    N51->SetChecked(!N51->Checked());
    ConfigureMgr::Instance()->WriteInt(kSettings, "Parameter", "ReportGridding", N51->Checked() ? 1 : 0);
    ForEachPane([this](TMultiViewChild* pane) {
        // Panes come in several kinds and only TReport has these grid lines; for the others the
        // cast gives null and they are passed over.
        if (auto* table = dynamic_cast<TReport*>(pane)) {
            table->GridLines = N51->Checked() ? 1 : 0;
            table->Invalidate();
        }
    });
}

// Takes a position in Markets, not a market identifier. The range is checked before the array is
// read, and an empty slot counts as closed.
bool TMFrame::IsMarketOpen(int market) const
{
    return market >= 0 && market < MarketCount && Markets[market] && Markets[market]->IsTradingNow();
}

bool TMFrame::IsFuturesMarketOpen() const
{
    // FindMarketIndex answers 255 for an identifier it does not know, and that market is skipped.
    // The first open one ends the search, so the result is false only when none of the five is
    // found open.
    for (uint16_t id : kFuturesMarkets)
        if (const uint8_t market = FindMarketIndex(static_cast<int16_t>(id)); market != 255 && IsMarketOpen(market))
            return true;
    return false;
}

void TMFrame::RunThirdPartyOrderProgram()
{
    // The observer is told tag 1 when the trading library is bound and 2 when not; RunOrderProgram
    // counts from 0 and gets 0 or 1 for the same cases.
    const int tag = TradeLibraryBound() ? 1 : 2;  // the temporary item's tag
    if (FrameCommandObserver)
        FrameCommandObserver("MenuItem142Click", tag);
    RunOrderProgram(tag - 1);
}

void TMFrame::SelectIndicatorInKLine(const char* name)
{
    // The observer is told before the chart is looked up, so it hears of the request even when no
    // K-line chart is active and nothing is selected.
    if (FrameCommandObserver)
        FrameCommandObserver("TechForm.SelectIndicator", 0);
    if (TTechForm* chart = ActiveKLine())
        chart->SelectIndicator(name, true);
}

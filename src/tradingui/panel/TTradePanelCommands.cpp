// Navigation between the pages and the command strip: float, hide, lock,
// logout.
#include "tradingui/panel/TTradePanel.h"

#include "foundation/ConfigureMgr.h"
#include "foundation/UserFolder.h"
#include "controls/XPPushRadioButton.h"
#include "platform/Crash.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Module.h"
#include "platform/Text.h"
#include "trading/library/TradeDll.h"
#include "tradingui/panel/PanelGeometry.h"

#include <algorithm>

namespace {

constexpr const char* kUserSettings = "..\\cfg\\usersetting.ini";
constexpr int kCanonicalPages[] = {12, 13, 14, 15, 22, 16, -1, 19, 17};

} // namespace

bool TTradePanel::AllowNavigation(int canonical)
{
    if (canonical == 4 && !(rights & 0x08)) {
        ShowBox(Panel7->Handle(), u8"您没有使用条件单的权限。  "_gbk, u8"警告", MB_ICONWARNING | MB_TOPMOST);
        Activate();
        return false;
    }
    if (canonical == 8) {
        const std::string web = ConfigureMgr::Instance()->GetString(8, "Option", "BankSecuWeb", "");
        if (web.empty())
            return true;
        OpenLink(web);
        return false;
    }
    if (canonical == 10)
        StartVedUdadoz();
    if (canonical == 6) {
        OpenOptionDialog(); // a dialog, not a page: the navigation stays
        return false;
    }
    if (canonical == 9) {
        OpenReportDialog();
        return false;
    }
    return canonical < 6 || canonical == 7;
}

bool TTradePanel::Navigate(int index)
{
    const int canonical = CanonicalIndex(index, TemplateFlag("ShowTransfer", true), TemplateFlag("ShowStatistics", true));
    if (!AllowNavigation(canonical)) {
        Layout(); // the navigation shows the page that stays
        return false;
    }
    if (canonical < 0 || canonical > 8 || kCanonicalPages[canonical] < 0)
        return false;
    page_ = kCanonicalPages[canonical];
    if (page_ == kPanelConditions)
        ShowConditionOrders();
    // The fast mode lists only cancellable orders on F1, all of them on F2.
    if (uiMode_ == 2 && tradeLists && (canonical == 0 || canonical == 1))
        tradeLists->XPPushRadioButton4->SetVisible(canonical == 1);
    // The query page opens on its tab as set up now: the trading date is known.
    if (page_ == kPanelQuery)
        queryPage_->TabShown();
    Layout();
    return true;
}

void TTradePanel::StartVedUdadoz()
{
    const std::string item = GetPrivateProfileString("treeView", "treeItem1", "", kUserSettings).substr(0, 511);
    const int id = GetPrivateProfileInt("treeView", "treeItem1T_M_ID", -1, kUserSettings);
    std::string args;
    if (shortName_ == "GNNT") {
        const size_t colon = item.find(':');
        const std::string first = item.substr(0, colon);
        const std::string second = colon == std::string::npos ? std::string() : item.substr(colon + 1);
        char server[8];
        std::snprintf(server, sizeof server, "%02u", unsigned(tradeServer_));
        // The password never goes on a command line, where every user can read
        // it: "-P" stays empty and the password comes on the program's input.
        args = "-L" + first + " -A" + second + " -U" + tradeAccount_ + " -P -M" + std::to_string(id) + " -I" + server;
    } else if (shortName_ == "ZHENGDA") {
        args = "-L" + item + "-U" + tradeAccount_ + "-P-M" + std::to_string(id);
    } else if (shortName_ == "SSEFC") {
        args = item;
    } else {
        return;
    }
    ProcessHandle* p =
        CreateProcessWithInput(nullptr, ("VedUdadoz.exe " + args).c_str(), nullptr, tradePassword_ + "\n");
    if (!p) {
        ShowBox(nullptr, u8"VedUdadoz.exe文件未找到或损坏  "_gbk, u8"错误", MB_ICONERROR);
        return;
    }
    CloseProcess(p);
}

void TTradePanel::FloatClick(bool fromButton)
{
    const std::string investor = InvestorConsignFile();
    if (settings_.FloatUI) {
        if (fromButton) {
            settings_.FloatUI = false;
            if (!investor.empty())
                WritePrivateProfileString("Script", "FloatUI", "0", investor.c_str());
        }
        if (Docked())
            return;
        const PanelPlace here{Panel7->Left(), Panel7->Top(), Panel7->Width(), Panel7->Height()};
        if (!investor.empty())
            WritePrivateProfileString("UI", "FloatPos", FormatFloatPos(here).c_str(), investor.c_str());
        const int h = investor.empty() ? splitterMin : GetPrivateProfileInt("UI", "WndHeight", splitterMin, investor);
        Panel7->SetHeight(std::max(h, splitterMin));
        Panel7->SetAlign(alBottom);
        Layout();
        return;
    }
    settings_.FloatUI = true;
    if (!investor.empty())
        WritePrivateProfileString("Script", "FloatUI", "1", investor.c_str());
    if (Docked()) {
        const std::string height = std::to_string(std::max(Panel7->Height(), splitterMin));
        if (!investor.empty())
            WritePrivateProfileString("UI", "WndHeight", height.c_str(), investor.c_str());
        WritePrivateProfileString("UI", "WndHeight", height.c_str(), (UserFolder + "Consign.ini").c_str());
        Panel7->SetAlign(alNone);
        PanelPlace stored;
        if (!investor.empty())
            ParseFloatPos(GetPrivateProfileString("UI", "FloatPos", "0,0,0,0", investor), stored);
        const PanelPlace p = FloatingPlace(stored, frame_->ClientWidth(), frame_->ClientHeight(), splitterMin);
        Panel7->SetBounds(p.x, p.y, p.w, p.h);
        Panel7->BringToFront();
        Panel7->Show();
    }
    Layout();
}

void TTradePanel::HideClick()
{
    if (host.toggleTradePanel) {
        host.toggleTradePanel(nullptr);
        return;
    }
    WriteLayoutKeys(InvestorConsignFile());
    Panel7->Hide();
}

void TTradePanel::WriteLayoutKeys(const std::string& investor) const
{
    if (investor.empty() || !Panel7->Visible())
        return;
    auto write = [&](const char* key, const std::string& value) {
        WritePrivateProfileString("UI", key, value.c_str(), investor.c_str());
    };
    if (Docked()) {
        const std::string height = std::to_string(std::max(Panel7->Height(), splitterMin));
        write("WndHeight", height);
        WritePrivateProfileString("UI", "WndHeight", height.c_str(), (UserFolder + "Consign.ini").c_str());
    } else {
        write("FloatPos", FormatFloatPos({Panel7->Left(), Panel7->Top(), Panel7->Width(), Panel7->Height()}));
    }
    write("HideTradePanel", settings_.HideTradePanel ? "1" : "0");
    write("PPercent", std::to_string(settings_.SplitPercent));
    write("PPercentWidth", std::to_string(settings_.SplitPercentWidth));
    write("OrderTag", std::to_string(settings_.OrderTag));
}

void TTradePanel::LockClick()
{
    LockPanel(true);
}

void TTradePanel::LockPanel(bool announce)
{
    locked_ = true;
    engine_.tasks.panelLocked = true;
    page_ = kPanelLogin;
    Layout();
    if (announce) {
        ShowLoginStatus(u8"交易已锁定，请输入交易密码解锁。"_gbk, 0x0000FF, 11);
        XPButton5->SetCaption(u8"解锁"_gbk);
    } else {
        ShowLoginStatus("", 0x0000FF, 11);
    }
    XPButton5->SetEnabled(true);
    XPEdit5->SetEnabled(true);
    XPEdit5->SetText("");
    LabelSK1->Hide();
    XPComboBoxSecurityType->Hide();
    XPEditSK1->Hide();
    PanelVerify->Hide();
}

bool TTradePanel::LockIfIdle(uint32_t idleMs)
{
    if (settings_.AutoLockSystem <= 0 || locked_ || page_ < kPanelTrading ||
        idleMs < uint32_t(settings_.AutoLockSystem) * 60000u)
        return false;
    LockClick();
    return true;
}

void TTradePanel::CloseClick(bool fromButton)
{
    if (!engine_.reLogin && page_ > 10 &&
        ShowBox(Panel7->Handle(), u8"关闭交易系统？  "_gbk, u8"确认", MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) != IDYES) {
        Activate();
        return;
    }
    // After the library is finalised it names no investor any more.
    const std::string investor = InvestorConsignFile();
    const std::string investorId = TradeGetInvestorId();
    engine_.LogoutByUser(); // finalises the library and calls Logout()
    ForgetInvestor();
    if (fromButton) {
        if (host.toggleTradePanel) {
            if (Panel7->Visible())
                host.toggleTradePanel(investorId.c_str());
        } else {
            WriteLayoutKeys(investor);
            Panel7->Hide();
        }
        SetupLoginPage();
    }
    PostMessage(engine_.Frame(), WM_TRADE_LISTS_CHANGED, 0, 0);
}

void TTradePanel::Logout()
{
    // The name the start-up and the login give the program: [AppTitle] Title.
    appTitle_ = ConfigureMgr::Instance()->GetString(7, "AppTitle", "Title", u8"衡远"_gbk);
    texts_[PanelText::AppTitle] = appTitle_;
    engine_.reLogin = false;
    engine_.CloseTradeLog();
    pickerCodes_.clear();
    WipeSecrets();
    if (!Docked())
        FloatClick(false); // docks it and keeps FloatUI: the next login floats again
    locked_ = false;
    engine_.tasks.panelLocked = false;
    page_ = kPanelLogin;
    Layout();
}

void TTradePanel::ForgetInvestor()
{
    investorFile_.clear();
}

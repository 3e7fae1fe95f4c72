// The two web links of the trading panel's help page.
#include "controls/FormLayout.h"
#include "platform/Crash.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "tradingui/panel/TTradePanel.h"

namespace {

constexpr const char* kUserSettings = "..\\cfg\\usersetting.ini";

bool IsWebAddress(const std::string& address)
{
    return address.rfind("http://", 0) == 0 || address.rfind("https://", 0) == 0;
}

TLabel* LinkLabel(TWinControl* page, int y, const std::string& address)
{
    auto* l = Make<TLabel>(page, 16, y, 400, 14);
    l->SetCaption(address);
    l->SetLinkStyle(true);
    l->SetVisible(!address.empty());
    return l;
}

} // namespace

void TTradePanel::BuildHelpLinks()
{
    const std::string site = GetPrivateProfileString("Help", "Site", "", kUserSettings).substr(0, 255);
    const std::string online = GetPrivateProfileString("Help", "Online", "", kUserSettings).substr(0, 255);
    Label38 = LinkLabel(Panel25, 16, site);
    Label41 = LinkLabel(Panel25, 40, online);
    Label38->OnClick = [this](TObject*) { HelpLinkClick(Label38->Caption()); };
    Label41->OnClick = [this](TObject*) { HelpLinkClick(Label41->Caption()); };
}

void TTradePanel::HelpLinkClick(const std::string& address)
{
    // Only a web address goes to the desktop's handler: the text never names a program.
    if (IsWebAddress(address) && ShellOpenUrl(address))
        return;
    ShowBox(Panel7->Handle(), u8"无法启动浏览器。  "_gbk, u8"错误", MB_ICONSTOP);
    Activate();
}

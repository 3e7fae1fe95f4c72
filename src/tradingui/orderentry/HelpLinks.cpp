// The trading panel's help page: what the keys do, the maker's lines and two web links.
#include "controls/FormLayout.h"
#include "platform/Crash.h"
#include "platform/MessageBox.h"
#include "tradingui/panel/TTradePanel.h"

namespace {

bool IsWebAddress(const std::string& address)
{
    return address.rfind("http://", 0) == 0 || address.rfind("https://", 0) == 0;
}

TLabel* LinkLabel(TWinControl* page, int y)
{
    auto* l = Make<TLabel>(page, 16, y, 400, 14);
    l->SetLinkStyle(true);
    return l;
}

// What the keys of the panel do: the page says it even when no web help is set up.
const char8_t* const kKeyHelp[] = {
    u8"F1 交易   F2 当日委托   F3 当日成交   F4 持仓   F5 条件单   F6 查询   F8 参数设置   F9 帮助及说明",
    u8"下单区: 回车或上下方向键在各栏间移动；在数量栏按左右方向键增减数量，在价格栏按左右方向键按最小变动价位调整价格。",
    u8"键盘下单: 焦点在下单按钮上时，按 1 至 6 立即发出对应的委托，0 全部撤单，. 查可开，8 条件单，+ 回到商品栏。",
    u8"双击委托: 撤单；双击持仓: 填入平仓委托；右键菜单: 刷新、撤单、改单、快捷转让、快捷反手、快捷锁仓、止损止盈。",
};

} // namespace

void TTradePanel::BuildHelpLinks()
{
    int y = 12;
    for (const char8_t* line : kKeyHelp) {
        Make<TLabel>(Panel25, 16, y, 0, 14, line);
        y += 22;
    }
    // The main frame fills the maker's lines and the two links from usersetting.ini.
    y += 8;
    for (TLabel** line : {&Label32, &Label34, &Label35}) {
        *line = Make<TLabel>(Panel25, 16, y, 400, 14);
        y += 22;
    }
    Label38 = LinkLabel(Panel25, y + 8);
    Label41 = LinkLabel(Panel25, y + 32);
    Label38->OnClick = [this](TObject*) { HelpLinkClick(Label38->Caption()); };
    Label41->OnClick = [this](TObject*) { HelpLinkClick(Label41->Caption()); };
}

void TTradePanel::HelpLinkClick(const std::string& address)
{
    if (address.empty())
        return;
    // Only a web address goes to the desktop's handler: the text never names a program.
    if (IsWebAddress(address) && ShellOpenUrl(address))
        return;
    ShowBox(Panel7->Handle(), u8"无法启动浏览器。  "_gbk, u8"错误", MB_ICONSTOP);
    Activate();
}

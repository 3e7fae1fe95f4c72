// The keys of the commands in the frame's captions and hints, and the
// hotkey dialog's command.
#include "shell/MFrame.h"

#include "controls/FormLayout.h"
#include "foundation/HotKey.h"
#include "pages/MultiViewMain.h"
#include "platform/Text.h"
#include "shell/FrameBars.h"
#include "shell/HotkeyDialogs.h"

#include <cstdio>

namespace {

// Commands count from 1 and the table from 0, so command 59 reads HotKeyTable[58]. A command of 0
// would read before the table.
std::string KeyCaption(int command)
{
    // Zero-filled, so the result is an empty string if the formatter writes nothing.
    char text[64] = {};
    FormatHotkeyText(HotKeyTable[command - 1], text, sizeof text);
    return text;
}

// Puts the key in place of the first %s by cutting the string, not through printf, so other
// percent signs stay as they are. With the key "F8", "交易 %s" becomes "交易 F8". A format without %s
// comes back unchanged.
std::string WithKey(const char8_t* format, int command)
{
    const std::string f = GbkLiteral(format);
    const std::string key = KeyCaption(command);
    // A byte search works on GBK text because the second byte of a character is at least 0x40 and
    // so cannot be mistaken for '%', which is 0x25.
    const size_t at = f.find("%s");
    return at == std::string::npos ? f : f.substr(0, at) + key + f.substr(at + 2);
}

}  // namespace

// Builds each text anew from its format, so repeated calls do not pile up keys in a caption.
void TMFrame::UpdateHotkeyTexts()
{
    struct MenuRow {
        int command;
        TMenuItem* item;
        const char8_t* format;
    };
    // The rows copy the item pointers at each call, so a menu rebuilt since the last call is
    // picked up. Command numbers do not follow the CycleItems index: command 10 belongs to entry
    // 8, command 14 to entry 3. Command 59 has two rows because two items show it.
    const MenuRow menus[] = {
        {59, MenuItem95, u8"全屏显示      %s"}, {59, N4, u8"全屏显示      %s"}, {76, MenuItem109, u8"退出系统      %s"}, {60, N57, u8"关闭窗口      %s"},
        {67, N65, u8"商品叠加      %s"},     {68, A1, u8"套利分析      %s"},          {73, chartMenus.CtrlR1, u8"启用          %s"},
        {10, CycleItems[8], u8"日线      %s"},  {11, CycleItems[9], u8"周线      %s"},
        {12, CycleItems[10], u8"月线      %s"}, {13, CycleItems[11], u8"季线      %s"},
        {15, CycleItems[12], u8"任意天    %s"}, {2, CycleItems[1], u8"1分钟     %s"},
        {3, CycleItems[2], u8"3分钟     %s"},  {4, CycleItems[4], u8"5分钟     %s"},
        {5, CycleItems[5], u8"15分钟    %s"},  {6, CycleItems[6], u8"30分钟    %s"},
        {7, CycleItems[7], u8"60分钟    %s"},  {8, CycleItems[13], u8"120分钟   %s"},
        {9, CycleItems[14], u8"240分钟   %s"}, {14, CycleItems[3], u8"任意分    %s"},
        {70, chartMenus.ExRights[1], u8"前复权      %s"}, {71, chartMenus.ExRights[2], u8"后复权      %s"},
        {69, MenuItem128, u8"画线工具      %s"}, {72, N81, u8"指标管理      %s"},     {44, N26, u8"即时新闻      %s"},
        {46, F101, u8"背景资料      %s"},      {49, N161, u8"信息地雷      %s"},      {50, N44, u8"上证信息      %s"},
        {51, N45, u8"深证信息      %s"},       {48, N37, u8"衡远交易  %s"},          {58, N55, u8"循环报价      %s"},
        {62, N22, u8"数据刷新      %s"},       {81, S1, u8"预警设置    %s"},
    };
    // Rows whose item has not been created are skipped.
    for (const MenuRow& r : menus)
        if (r.item)
            r.item->SetCaption(WithKey(r.format, r.command));
    struct HintRow {
        int command;
        TFrameToolButton* button;
        const char8_t* format;
    };
    const HintRow hints[] = {
        {44, ToolButton5, u8"新闻 %s"},      {46, ToolButton14, u8"背景资料 %s"}, {62, ToolButton9, u8"数据刷新 %s"},
        {61, ToolButton23, u8"页面循环 %s"}, {69, LineBtn, u8"画线工具 %s"},     {48, ToolButton17, u8"交易 %s"},
        {81, ToolButton19, u8"预警设置 %s"},
    };
    for (const HintRow& r : hints)
        if (r.button)
            r.button->SetHint(WithKey(r.format, r.command));
    // Panes keep menus of their own, which the tables above do not reach.
    ForEachPane([](TMultiViewChild* pane) { pane->UpdateMenuHotkeys(); });
}

void TMFrame::N35Click(TObject*)
{
    TSetHotkeyDlg dialog(this);
    // A cancelled dialog leaves the captions alone; only OK rewrites them.
    if (RunModal(dialog, true) == mrOk)
        UpdateHotkeyTexts();
}

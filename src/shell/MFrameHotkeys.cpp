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

std::string KeyCaption(int command)
{
    char text[64] = {};
    FormatHotkeyText(HotKeyTable[command - 1], text, sizeof text);
    return text;
}

std::string WithKey(const char* format, int command)
{
    const std::string f = GbkLiteral(format);
    const std::string key = KeyCaption(command);
    const size_t at = f.find("%s");
    return at == std::string::npos ? f : f.substr(0, at) + key + f.substr(at + 2);
}

}  // namespace

void TMFrame::UpdateHotkeyTexts()
{
    struct MenuRow {
        int command;
        TMenuItem* item;
        const char* format;
    };
    const MenuRow menus[] = {
        {59, MenuItem95, "全屏显示      %s"}, {76, MenuItem109, "退出系统      %s"}, {48, N37, "衡远交易  %s"},
    };
    for (const MenuRow& r : menus)
        if (r.item)
            r.item->SetCaption(WithKey(r.format, r.command));
    struct HintRow {
        int command;
        TFrameToolButton* button;
        const char* format;
    };
    const HintRow hints[] = {
        {44, ToolButton5, "新闻 %s"},      {46, ToolButton14, "背景资料 %s"}, {62, ToolButton9, "数据刷新 %s"},
        {61, ToolButton23, "页面循环 %s"}, {69, LineBtn, "画线工具 %s"},     {48, ToolButton17, "交易 %s"},
        {81, ToolButton19, "预警设置 %s"},
    };
    for (const HintRow& r : hints)
        if (r.button)
            r.button->SetHint(WithKey(r.format, r.command));
    ForEachPane([](TMultiViewChild* pane) { pane->UpdateMenuHotkeys(); });
}

void TMFrame::N35Click(TObject*)
{
    TSetHotkeyDlg dialog(this);
    if (RunModal(dialog, true) == mrOk)
        UpdateHotkeyTexts();
}

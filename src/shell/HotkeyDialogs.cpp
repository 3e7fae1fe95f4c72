#include "shell/HotkeyDialogs.h"

#include "controls/FormLayout.h"
#include "controls/XPButton.h"
#include "controls/XPMemo.h"
#include "controls/XPStringGrid.h"
#include "controls/XPTabControl.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"

#include <cstring>

namespace {

constexpr int kDialogWidth = 440, kDialogHeight = 430;
constexpr int kNameColumn = 100, kKeyColumn = 280, kRowHeight = 18;
constexpr int kMaxCellText = 255;

bool SameIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto fold = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; };
        if (fold(a[i]) != fold(b[i]))
            return false;
    }
    return true;
}

const char* const kHelpLines[] = {
    " 设置快捷键时，可以使用以下按键（请输入引号内的字符）:",
    "   \"CTRL\"  \"ALT\"  \"SHIFT\"  \"ENTER\"(回车)  \"TAB\"  \"BACKSPACE\"(退格)",
    "   \"INSERT\"  \"DELETE\"  \"HOME\"  \"END\"  \"PAGEUP\"  \"PAGEDOWN\"",
    "   \"UP\"(上)  \"LEFT\"(左)  \"DOWN\"(下)  \"RIGHT\"(右)  \"SPACE\"(空格)",
    "   \"F1\" 至 \"F12\"，字母 \"A\" 至 \"Z\"，数字 \"0\" 至 \"9\"",
    "   字符 \"`\" \"-\" \"=\" \"\\\" \"[\" \"]\" \";\" \"'\" \",\" \".\" \"/\" \"*\" \"+\"",
    "",
    " CTRL、ALT、SHIFT 和 ENTER 须与其它按键组合使用，中间以加号连接。例如:",
    "   CTRL+A    同时按下 Ctrl 键和 A 键",
    "   81+ENTER  依次按下 8、1 和回车键",
    "   0         单独按下 0 键",
};

struct HelpRow {
    const char* keys;
    const char* text;
};
const HelpRow kDefaultKeys[] = {
    {"ESC", "后退"}, {"F1 或 01", "成交明细列表"}, {"F2 或 02", "价量分布图"}, {"F3 或 03", "上证领先指标"},
    {"F4 或 04", "深证领先指标"}, {"F5 或 05", "切换走势图与技术分析图"}, {"F6 或 06", "自选品种"},
    {"F7 或 07", "窗口放大、还原"}, {"F8 或 08", "技术分析图周期循环"}, {"F9 或 09", "新闻"},
    {"F10 或 10", "背景资料"}, {"F12", "网上交易"}, {"0", "闪电图"}, {"1 至 9、M、D", "技术分析图周期切换"},
    {"16", "信息地雷"}, {".0 至 .64", "切换自定义页面"}, {"← 和 →", "报价窗口切换板块，走势图技术分析图查价"},
    {"Ctrl  + ← 和 →", "闪电图、技术分析图向左、右移动整屏"}, {"Shift + ← 和 →", "闪电图、技术分析图向左、右移动半屏"},
    {"/ 和 *", "技术分析指标循环"}, {"-", "循环报价"}, {"↑ 和 ↓", "闪电图技术分析图放大、缩小，走势图历史回忆"},
    {"Del", "技术分析图删除选中的指标或自画线"}, {"Ctrl+S", "页面循环"}, {"Shift+Ctrl+S", "反向页面循环"},
    {"Ctrl+Z", "设为自选"}, {"Ctrl+L", "走势图、技术分析图显隐信息窗口"}, {"Ctrl+O", "技术分析图商品叠加"},
    {"Ctrl+A", "技术分析图套利"}, {"Ctrl+R", "技术分析图坐标反转"}, {"Ctrl+F", "技术分析图指标管理"},
    {"Alt+F12", "技术分析图画线"}, {"Ctrl+M", "报价窗口添加板块"}, {"Ctrl+C", "报价窗口关闭板块"},
    {"Ctrl+F4", "关闭窗口"}, {"Ctrl+P", "全屏显示"},
};

// The key column padded with blanks to 18 bytes, then the text.
std::string HelpLine(const HelpRow& row)
{
    std::string keys = GbkLiteral(row.keys);
    if (keys.size() < 18)
        keys.append(18 - keys.size(), ' ');
    return keys + GbkLiteral(row.text);
}

}  // namespace

bool ApplyHotkeyTexts(std::vector<std::string>& cells,
                      const std::function<bool(int, const std::string&, const std::string&)>& ask)
{
    HotKeyEntry copy[kHotKeyEntries];
    std::memcpy(copy, HotKeyTable, sizeof copy);
    for (int command = 1; command <= kHotKeyCommands && command <= static_cast<int>(cells.size()); ++command) {
        std::string& cell = cells[command - 1];
        const std::string text = cell.substr(0, kMaxCellText);
        ParseHotkey(copy[command - 1], text);
        const std::string formatted = FormatHotkey(copy[command - 1]);
        if (SameIgnoringCase(formatted, cell))
            continue;
        if (!ask(command, cell, formatted))
            return false;
        cell = formatted;
    }
    std::memcpy(HotKeyTable, copy, sizeof copy);
    return true;
}

TSetHotkeyDlg::TSetHotkeyDlg(TComponent* owner) : TForm(owner)
{
    BuildControls();
    LoadRows();
}

void TSetHotkeyDlg::BuildControls()
{
    SetCaption("设置快捷键"_gbk);
    SetBorderStyle(bsDialog);
    SetPosition(poOwnerFormCenter);
    SetClientWidth(kDialogWidth);
    SetClientHeight(kDialogHeight);
    XPTabControl1 = Make<TXPTabControl>(this, 8, 8, kDialogWidth - 16, kDialogHeight - 56);
    XPTabControl1->Tabs()->Add("快捷键"_gbk);
    XPTabControl1->Tabs()->Add("帮助"_gbk);
    XPTabControl1->OnChange = Bind(this, &TSetHotkeyDlg::XPTabControl1Change);
    const int inner = kDialogWidth - 32;
    XPStringGrid1 = Make<TXPStringGrid>(XPTabControl1, 8, 30, inner, kDialogHeight - 102);
    XPStringGrid1->SetColCount(2);
    XPStringGrid1->SetRowCount(kHotKeyCommands);
    XPStringGrid1->SetFixedCols(0);
    XPStringGrid1->SetFixedRows(0);
    XPStringGrid1->SetDefaultRowHeight(kRowHeight);
    XPStringGrid1->SetColWidths(0, kNameColumn);
    XPStringGrid1->SetColWidths(1, kKeyColumn);
    XPStringGrid1->Options |= goEditing | goAlwaysShowEditor;
    XPStringGrid1->SetLeftCol(0);
    XPStringGrid1->SetTopRow(0);
    XPStringGrid1->SetRow(0);
    XPStringGrid1->SetCol(1);
    XPMemo1 = Make<TXPMemo>(XPTabControl1, 8, 30, inner, kDialogHeight - 102);
    XPMemo1->SetReadOnly(true);
    for (const char* line : kHelpLines)
        XPMemo1->Lines()->Add(GbkLiteral(line));
    XPMemo1->SetVisible(false);
    XPButton1 = Make<TXPButton>(this, kDialogWidth - 188, kDialogHeight - 38, 84, 28, "确定");
    XPButton1->Default = true;
    XPButton1->OnClick = Bind(this, &TSetHotkeyDlg::XPButton1Click);
    XPButton2 = Make<TXPButton>(this, kDialogWidth - 96, kDialogHeight - 38, 84, 28, "取消");
    XPButton2->Cancel = true;
    XPButton2->ModalResult = mrCancel;
}

void TSetHotkeyDlg::LoadRows()
{
    for (int command = 1; command <= kHotKeyCommands; ++command) {
        const HotKeyEntry& e = HotKeyTable[command - 1];
        XPStringGrid1->SetCells(0, e.order, std::string(e.name, strnlen(e.name, sizeof e.name)));
        XPStringGrid1->SetCells(1, e.order, FormatHotkey(e));
    }
}

void TSetHotkeyDlg::XPTabControl1Change(TObject*)
{
    const bool keys = XPTabControl1->TabIndex() == 0;
    XPStringGrid1->SetVisible(keys);
    XPMemo1->SetVisible(!keys);
}

void TSetHotkeyDlg::XPButton1Click(TObject*)
{
    std::vector<std::string> cells(kHotKeyCommands);
    for (int command = 1; command <= kHotKeyCommands; ++command)
        cells[command - 1] = XPStringGrid1->Cells(1, HotKeyTable[command - 1].order);
    const bool passed = ApplyHotkeyTexts(cells, [this](int command, const std::string& cell,
                                                       const std::string& formatted) {
        const HotKeyEntry& e = HotKeyTable[command - 1];
        const std::string name(e.name, strnlen(e.name, sizeof e.name));
        const std::string text = "“"_gbk + name + "”的快捷键“"_gbk + cell +
                                 "”格式不正确。点击“是”将其设置为“"_gbk + formatted + "”，点击“否”手工修改。"_gbk;
        if (ShowBox(Handle(), text, "错误", MB_ICONQUESTION | MB_YESNO | MB_TOPMOST) != IDYES)
            return false;
        XPStringGrid1->SetCells(1, e.order, formatted);
        return true;
    });
    if (!passed)
        return;  // stays open for the user's own correction
    SaveHotKeys();
    SetModalResult(mrOk);
}

Thotkeydlg::Thotkeydlg(TComponent* owner) : TForm(owner)
{
    SetCaption("快捷键说明"_gbk);
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetFormStyle(fsStayOnTop);
    SetClientWidth(460);
    SetClientHeight(440);
    XPMemo1 = Make<TXPMemo>(this, 8, 8, 444, 382);
    XPMemo1->SetReadOnly(true);
    // The keys are padded by bytes: a fixed pitch keeps the texts in a column.
    XPMemo1->Font()->SetName("Courier New");
    XPMemo1->Lines()->Add("系统默认快捷键"_gbk);
    for (const HelpRow& row : kDefaultKeys)
        XPMemo1->Lines()->Add(HelpLine(row));
    XPButton1 = Make<TXPButton>(this, 8, 402, 110, 28, "自定义快捷键");
    XPButton1->OnClick = [this](TObject*) {
        if (OnCustomKeys)
            OnCustomKeys();
    };
    Button1 = Make<TXPButton>(this, 368, 402, 84, 28, "确定");
    Button1->Default = true;
    Button1->Cancel = true;
    Button1->ModalResult = 6;
    // The list is shown without a modal loop, so the result alone closes nothing.
    Button1->OnClick = [this](TObject*) { Close(); };
}

/*
 * Builds two forms: an editor for the commands' keys and a read-only list of the default keys. The
 * editor fills its grid from HotKeyTable, putting each command in the row its order field names,
 * and reads the cells back by the same mapping on OK. ApplyHotkeyTexts checks them against a copy
 * of the table and puts its questions through a callback, so it needs no window itself. Only after
 * a full pass is the table replaced, then saved, and the dialog closed. The list form shows fixed
 * texts and does not follow changes in HotKeyTable.
 */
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

// Folds only a to z, so "ctrl+a" equals "CTRL+A" whatever the locale; other bytes must be
// identical.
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

const char8_t* const kHelpLines[] = {
    u8" 设置快捷键时，可以使用以下按键（请输入引号内的字符）:",
    u8"   \"CTRL\"  \"ALT\"  \"SHIFT\"  \"ENTER\"(回车)  \"TAB\"  \"BACKSPACE\"(退格)",
    u8"   \"INSERT\"  \"DELETE\"  \"HOME\"  \"END\"  \"PAGEUP\"  \"PAGEDOWN\"",
    u8"   \"UP\"(上)  \"LEFT\"(左)  \"DOWN\"(下)  \"RIGHT\"(右)  \"SPACE\"(空格)",
    u8"   \"F1\" 至 \"F12\"，字母 \"A\" 至 \"Z\"，数字 \"0\" 至 \"9\"",
    u8"   字符 \"`\" \"-\" \"=\" \"\\\" \"[\" \"]\" \";\" \"'\" \",\" \".\" \"/\" \"*\" \"+\"",
    u8"",
    u8" CTRL、ALT、SHIFT 和 ENTER 须与其它按键组合使用，中间以加号连接。例如:",
    u8"   CTRL+A    同时按下 Ctrl 键和 A 键",
    u8"   81+ENTER  依次按下 8、1 和回车键",
    u8"   0         单独按下 0 键",
};

struct HelpRow {
    const char8_t* keys;
    const char8_t* text;
};
const HelpRow kDefaultKeys[] = {
    {u8"ESC", u8"后退"}, {u8"F1 或 01", u8"成交明细列表"}, {u8"F2 或 02", u8"价量分布图"}, {u8"F3 或 03", u8"上证领先指标"},
    {u8"F4 或 04", u8"深证领先指标"}, {u8"F5 或 05", u8"切换走势图与技术分析图"}, {u8"F6 或 06", u8"自选品种"},
    {u8"F7 或 07", u8"窗口放大、还原"}, {u8"F8 或 08", u8"技术分析图周期循环"}, {u8"F9 或 09", u8"新闻"},
    {u8"F10 或 10", u8"背景资料"}, {u8"F12", u8"网上交易"}, {u8"0", u8"闪电图"}, {u8"1 至 9、M、D", u8"技术分析图周期切换"},
    {u8"16", u8"信息地雷"}, {u8".0 至 .64", u8"切换自定义页面"}, {u8"← 和 →", u8"报价窗口切换板块，走势图技术分析图查价"},
    {u8"Ctrl  + ← 和 →", u8"闪电图、技术分析图向左、右移动整屏"}, {u8"Shift + ← 和 →", u8"闪电图、技术分析图向左、右移动半屏"},
    {u8"/ 和 *", u8"技术分析指标循环"}, {u8"-", u8"循环报价"}, {u8"↑ 和 ↓", u8"闪电图技术分析图放大、缩小，走势图历史回忆"},
    {u8"Del", u8"技术分析图删除选中的指标或自画线"}, {u8"Ctrl+S", u8"页面循环"}, {u8"Shift+Ctrl+S", u8"反向页面循环"},
    {u8"Ctrl+Z", u8"设为自选"}, {u8"Ctrl+L", u8"走势图、技术分析图显隐信息窗口"}, {u8"Ctrl+O", u8"技术分析图商品叠加"},
    {u8"Ctrl+A", u8"技术分析图套利"}, {u8"Ctrl+R", u8"技术分析图坐标反转"}, {u8"Ctrl+F", u8"技术分析图指标管理"},
    {u8"Alt+F12", u8"技术分析图画线"}, {u8"Ctrl+M", u8"报价窗口添加板块"}, {u8"Ctrl+C", u8"报价窗口关闭板块"},
    {u8"Ctrl+F4", u8"关闭窗口"}, {u8"Ctrl+P", u8"全屏显示"},
};

// The key column padded with blanks to 18 bytes, then the text.
std::string HelpLine(const HelpRow& row)
{
    // The width is counted after conversion to GBK, where a Chinese character takes two bytes: "F1
    // 或 01" is 8 bytes and gets 10 blanks. A key text of 18 bytes or more would run straight into
    // its description.
    std::string keys = GbkLiteral(row.keys);
    if (keys.size() < 18)
        keys.append(18 - keys.size(), ' ');
    return keys + GbkLiteral(row.text);
}

}  // namespace

bool ApplyHotkeyTexts(std::vector<std::string>& cells,
                      const std::function<bool(int, const std::string&, const std::string&)>& ask)
{
    // All parsing goes into this copy, so a refusal at command 40 leaves the live table as it was.
    // Cells already rewritten in the caller's vector stay rewritten, however.
    HotKeyEntry copy[kHotKeyEntries];
    std::memcpy(copy, HotKeyTable, sizeof copy);
    // Commands count from 1 and array slots from 0. With fewer cells than commands, the remaining
    // commands keep their present keys; surplus cells are ignored.
    for (int command = 1; command <= kHotKeyCommands && command <= static_cast<int>(cells.size()); ++command) {
        std::string& cell = cells[command - 1];
        // Only the first 255 bytes are parsed, but the comparison below takes the whole cell, so
        // an overlong text is not accepted on the strength of its beginning.
        const std::string text = cell.substr(0, kMaxCellText);
        // No parse result is looked at: the text formatted back from the entry is the only test. A
        // difference in letter case alone passes without a question.
        ParseHotkey(copy[command - 1], text);
        const std::string formatted = FormatHotkey(copy[command - 1]);
        if (SameIgnoringCase(formatted, cell))
            continue;
        if (!ask(command, cell, formatted))
            return false;
        // The copy already holds the entry this text was formatted from, so accepting it needs no
        // second parse.
        cell = formatted;
    }
    std::memcpy(HotKeyTable, copy, sizeof copy);
    return true;
}

TSetHotkeyDlg::TSetHotkeyDlg(TComponent* owner) : TForm(owner)
{
    // The controls must exist before LoadRows, which writes straight into the grid.
    BuildControls();
    LoadRows();
}

// The grid and the help memo share one rectangle inside the tab control, and only one is visible
// at a time. The tab control is 424 wide, so an inner width of 408 leaves 8 pixels on either side.
void TSetHotkeyDlg::BuildControls()
{
    SetCaption(u8"设置快捷键"_gbk);
    SetBorderStyle(bsDialog);
    SetPosition(poOwnerFormCenter);
    SetClientWidth(kDialogWidth);
    SetClientHeight(kDialogHeight);
    XPTabControl1 = Make<TXPTabControl>(this, 8, 8, kDialogWidth - 16, kDialogHeight - 56);
    XPTabControl1->Tabs()->Add(u8"快捷键"_gbk);
    XPTabControl1->Tabs()->Add(u8"帮助"_gbk);
    // The handler shows and hides the grid and the memo, so the tab must not change before both
    // are made below.
    XPTabControl1->OnChange = Bind(this, &TSetHotkeyDlg::XPTabControl1Change);
    const int inner = kDialogWidth - 32;
    XPStringGrid1 = Make<TXPStringGrid>(XPTabControl1, 8, 30, inner, kDialogHeight - 102);
    XPStringGrid1->SetColCount(2);
    XPStringGrid1->SetRowCount(kHotKeyCommands);
    // With no fixed column or row, an entry's order serves directly as its grid row.
    XPStringGrid1->SetFixedCols(0);
    XPStringGrid1->SetFixedRows(0);
    XPStringGrid1->SetDefaultRowHeight(kRowHeight);
    XPStringGrid1->SetColWidths(0, kNameColumn);
    XPStringGrid1->SetColWidths(1, kKeyColumn);
    XPStringGrid1->Options |= goEditing | goAlwaysShowEditor;
    XPStringGrid1->SetLeftCol(0);
    XPStringGrid1->SetTopRow(0);
    XPStringGrid1->SetRow(0);
    // Starts in the key column, so the always-open editor stands on the first command's key and
    // not on its name.
    XPStringGrid1->SetCol(1);
    XPMemo1 = Make<TXPMemo>(XPTabControl1, 8, 30, inner, kDialogHeight - 102);
    XPMemo1->SetReadOnly(true);
    for (const char8_t* line : kHelpLines)
        XPMemo1->Lines()->Add(GbkLiteral(line));
    XPMemo1->SetVisible(false);
    XPButton1 = Make<TXPButton>(this, kDialogWidth - 188, kDialogHeight - 38, 84, 28, u8"确定");
    XPButton1->Default = true;
    XPButton1->OnClick = Bind(this, &TSetHotkeyDlg::XPButton1Click);
    XPButton2 = Make<TXPButton>(this, kDialogWidth - 96, kDialogHeight - 38, 84, 28, u8"取消");
    XPButton2->Cancel = true;
    // Cancel needs no handler: the modal result closes the dialog, and the edits are lost with the
    // grid.
    XPButton2->ModalResult = mrCancel;
}

void TSetHotkeyDlg::LoadRows()
{
    for (int command = 1; command <= kHotKeyCommands; ++command) {
        const HotKeyEntry& e = HotKeyTable[command - 1];
        // The length is bounded by the array because a name may fill it without a terminating
        // zero.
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

// Gathers the key column into command order, has it checked, and closes only when each row passed.
// The rows may be shown in another order than the commands, hence the lookup through order both
// here and in LoadRows.
void TSetHotkeyDlg::XPButton1Click(TObject*)
{
    std::vector<std::string> cells(kHotKeyCommands);
    for (int command = 1; command <= kHotKeyCommands; ++command)
        cells[command - 1] = XPStringGrid1->Cells(1, HotKeyTable[command - 1].order);
    const bool passed = ApplyHotkeyTexts(cells, [this](int command, const std::string& cell,
                                                       const std::string& formatted) {
        const HotKeyEntry& e = HotKeyTable[command - 1];
        const std::string name(e.name, strnlen(e.name, sizeof e.name));
        const std::string text = u8"“"_gbk + name + u8"”的快捷键“"_gbk + cell +
                                 u8"”格式不正确。点击“是”将其设置为“"_gbk + formatted + u8"”，点击“否”手工修改。"_gbk;
        // Any answer but Yes stops the check at this row, and the rows after it are not examined.
        if (ShowBox(Handle(), text, u8"错误", MB_ICONQUESTION | MB_YESNO | MB_TOPMOST) != IDYES)
            return false;
        // The grid is corrected at once, so an accepted form stays visible even if a later row is
        // refused.
        XPStringGrid1->SetCells(1, e.order, formatted);
        return true;
    });
    if (!passed)
        return;  // stays open for the user's own correction
    // Must follow the successful check, since the table holds the new keys only from then on.
    SaveHotKeys();
    SetModalResult(mrOk);
}

Thotkeydlg::Thotkeydlg(TComponent* owner) : TForm(owner)
{
    SetCaption(u8"快捷键说明"_gbk);
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetFormStyle(fsStayOnTop);
    SetClientWidth(460);
    SetClientHeight(440);
    XPMemo1 = Make<TXPMemo>(this, 8, 8, 444, 382);
    XPMemo1->SetReadOnly(true);
    // The keys are padded by bytes: a fixed pitch keeps the texts in a column.
    XPMemo1->Font()->SetName("Courier New");
    XPMemo1->Lines()->Add(u8"系统默认快捷键"_gbk);
    for (const HelpRow& row : kDefaultKeys)
        XPMemo1->Lines()->Add(HelpLine(row));
    XPButton1 = Make<TXPButton>(this, 8, 402, 110, 28, u8"自定义快捷键");
    XPButton1->OnClick = [this](TObject*) {
        // Tested at the click, so the callback may be set after construction; calling an empty
        // std::function would throw.
        if (OnCustomKeys)
            OnCustomKeys();
    };
    Button1 = Make<TXPButton>(this, 368, 402, 84, 28, u8"确定");
    Button1->Default = true;
    // Being both default and cancel button, it answers Enter as well as Esc.
    Button1->Cancel = true;
    Button1->ModalResult = 6;
    // The list is shown without a modal loop, so the result alone closes nothing.
    Button1->OnClick = [this](TObject*) { Close(); };
}

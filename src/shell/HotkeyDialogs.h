// The two hotkey dialogs: the custom keys of the 83 commands
// ("设置快捷键") and the fixed list of the default keys ("快捷键说明").
#pragma once

#include "foundation/HotKey.h"
#include "platform/Vcl.h"

#include <functional>
#include <string>
#include <vector>

class TXPStringGrid;
class TXPTabControl;
class TXPMemo;
class TXPButton;

// Checks the key texts of the commands (index = command - 1) into a copy of
// the table. A text that does not come back unchanged from parsing and
// formatting is offered as its formatted form: ask(command, cell, formatted)
// true takes it (the cell is rewritten), false stops with false. Only when
// every row passed is the table replaced by the copy.
bool ApplyHotkeyTexts(std::vector<std::string>& cells,
                      const std::function<bool(int command, const std::string& cell, const std::string& formatted)>& ask);

class TSetHotkeyDlg : public TForm {
public:
    explicit TSetHotkeyDlg(TComponent* owner);

    TXPTabControl* XPTabControl1;
    TXPStringGrid* XPStringGrid1;
    TXPMemo* XPMemo1;
    TXPButton* XPButton1;  // 确定
    TXPButton* XPButton2;  // 取消

private:
    void BuildControls();
    void LoadRows();
    void XPTabControl1Change(TObject*);
    void XPButton1Click(TObject*);
};

class Thotkeydlg : public TForm {
public:
    explicit Thotkeydlg(TComponent* owner);

    TXPMemo* XPMemo1;
    TXPButton* Button1;   // 确定
    TXPButton* XPButton1; // 自定义快捷键
    // Run by 自定义快捷键: the frame's hotkey command.
    std::function<void()> OnCustomKeys;
};

// The column-set editor "编辑栏目": which columns a quote table shows, in
// which order and width, how many stay fixed, and each set's name. It works
// on a copy and writes it back only on OK.
#pragma once

#include "platform/Vcl.h"
#include "views/ColumnSets.h"

class TXPButton;
class TXPEdit;
class TXPListBox;
class TXPTabControl;
class TXPUpDown;

struct ColumnSetEdit {
    char name[16];
    int32_t ids[kMaxSetColumns];
    int32_t widths[kMaxSetColumns];
    int32_t count;
    int32_t fixed;
};

class TAdjTitle : public TForm {
public:
    enum Mode { mdQuoteTables = 0, mdOption = 1 };

    explicit TAdjTitle(TComponent* owner);

    // Loads the sets of table (all 15 in mode 0, set 0 as the option set in
    // mode 1) and shows the set of index.
    void SelectColumnSet(int index, int mode, ColumnSetTableType& table);
    void AddClick(TObject*);
    void RemoveClick(TObject*);
    void MoveClick(bool up);
    void RestoreClick(TObject*);
    void OkClick(TObject*);
    // The title of a column in the set of a tab.
    static AnsiString Title(int id, int tab);
    static bool OfferedInOptionMode(int id);

    ColumnSetEdit sets[kColumnSets] = {};
    int mode = mdQuoteTables;
    ColumnSetEdit* current = nullptr;
    ColumnSetTableType* table = nullptr;

    TXPTabControl* XPTabControl1;
    TXPEdit* Edit4;       // 方案名称
    TLabel* Label9;
    TXPListBox* ListBox1; // 已选栏目
    TXPListBox* ListBox2; // 可选栏目
    TXPButton* Button3;   // 添加 <-
    TXPButton* Button4;   // 删除 ->
    TXPButton* Button7;   // 上移
    TXPButton* Button8;   // 下移
    TXPEdit* Edit1;       // width
    TXPUpDown* UpDown1;
    TXPEdit* Edit2;       // fixed
    TXPUpDown* UpDown2;
    TXPButton* XPButton5; // 恢复为初始值
    TXPButton* Button5;   // 确定
    TXPButton* Button2;   // 取消

private:
    void BuildControls();
    int SetCount() const { return mode == mdOption ? 1 : kColumnSets; }
    std::string Section(int set) const;
    void TabChange(TObject* = nullptr);
    void FillLists();
    void ShowWidth(int column);
    void WidthChanged(TObject*);
    void FixedChanged(TObject*);
    void NameChanged(TObject*);
    int tab_ = 0;
    bool filling_ = false;
};

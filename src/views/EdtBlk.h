// The block list dialog "编辑板块" ("选择板块" when it only chooses): the
// blocks of a range of kinds; in its edit modes it makes, changes and
// deletes user blocks through the member editor.
#pragma once

#include "platform/Vcl.h"

#include <cstdint>
#include <vector>

class TXPButton;
class TXPListBox;

class TEdtBlk : public TForm {
public:
    enum Mode { mdChoose = 0, mdEdit = 1, mdEditChoose = 2 };

    TEdtBlk(TComponent* owner, int mode, int lowestKind, int highestKind);

    void OkClick(TObject*);
    void NewClick(TObject*);
    void ModifyClick(TObject*);
    void DeleteClick(TObject*);

    int mode;
    int lowestKind;
    int highestKind;
    std::vector<uint16_t> blockIds; // the listed blocks, in list order
    uint8_t chosen = 0;
    uint16_t chosenId = 0;

    TXPListBox* ListBox1;
    TXPButton* Button3; // 新建
    TXPButton* Button4; // 修改
    TXPButton* Button5; // 删除
    TXPButton* Button1; // 确定
    TXPButton* Button2; // 取消 (hidden)

private:
    void BuildControls();
    void FillList();
    void DblClick(TObject*);
    // The selected block when it may be changed (a kind of 5 or above).
    int EditableSelection() const;
};

// The block name as lists show it: without a leading '^'.
const char* ShownBlockName(const char* name);

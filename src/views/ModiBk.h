// The block member editor "编辑板块股": a block's name and its members,
// picked from the blocks and market groups of a tree by code, name, trade
// code or pinyin initials.
#pragma once

#include "marketdata/Blocks.h"
#include "platform/Vcl.h"
#include "views/PinyinMatch.h"

#include <vector>

class TXPButton;
class TXPEdit;
class TXPListBox;
class TXPTreeView;

class TModiBk : public TForm {
public:
    explicit TModiBk(TComponent* owner);

    // index: the block's place in the table, or -1 for a new block.
    void LoadBlock(int index);
    // The candidates of the selected node for the search text ("" all).
    void SearchCandidates(const char* text);
    bool AddCandidate(int i);
    void AddSelectedClick(TObject*);
    void AddAllClick(TObject*);
    void RemoveSelectedClick(TObject*);
    void RemoveAllClick(TObject*);
    void MoveClick(bool up);
    void OkClick(TObject*);

    uint16_t blockIndex = 0;
    char name[kBlockNameSize] = {};
    uint8_t kind = BLOCK_USER;
    std::vector<BLKSTKPTR> members;
    std::vector<BLKSTKPTR> candidates;
    PinyinLevel2 level2;
    uint8_t accepted = 0;

    TXPEdit* Edit1;        // 板块名称
    TXPListBox* ListBox1;  // 已选商品
    TXPTreeView* XPTreeView1;
    TXPListBox* ListBox2;  // 待选商品
    TXPEdit* Edit2;        // 商品代码
    TXPButton* Button1;    // 全选 <-
    TXPButton* Button2;    // 添加 <-
    TXPButton* Button3;    // 删除 ->
    TXPButton* Button4;    // 全清 ->
    TXPButton* Button5;    // 确定
    TXPButton* Button6;    // 取消
    TXPButton* Button7;    // 上移
    TXPButton* Button8;    // 下移

private:
    void BuildControls();
    void ListMembers();
    void TreeChange(TObject*, TTreeNode* node);
    void TreeDblClick(TObject*);
    void CodeChanged(TObject*);
    void CodeKeyDown(TObject*, WORD& key, TShiftState shift);
};

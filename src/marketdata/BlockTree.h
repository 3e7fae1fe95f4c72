// The cascade of the main frame's block menu: one item per node of the user
// market tree, sub-menus for container branches.
#pragma once

class CUserMarketBaseNode;
class TMenuItem;

class CBlockTreeMgr {
public:
    static CBlockTreeMgr* Instance();
    static void DestroyInstance();
    virtual ~CBlockTreeMgr() = default;

    // Appends the top-level nodes of the tree to parent. New items take the
    // click handler of templateItem, which the caller keeps.
    void BuildMarketMenu(TMenuItem* parent, const TMenuItem* templateItem);
    void AddNodeMenu(CUserMarketBaseNode* node, TMenuItem* parent, const TMenuItem* templateItem);

    // The node an item of the cascade stands for. The tag holds the node's
    // position in the tree, as an int cannot hold a pointer here.
    static CUserMarketBaseNode* NodeOfItem(const TMenuItem* item);
};

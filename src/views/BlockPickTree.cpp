/*
 * Fills a tree with the blocks a user can pick and gives back the block behind a node. Both halves
 * agree on one rule: a node's Data points into BlockTable, or is null for headings and for entries
 * that are no block. The tree does not own the records, so it is of use only while the table
 * stands.
 */
#include "views/BlockPickTree.h"

#include "marketdata/Blocks.h"
#include "marketdata/UserMarket.h"
#include "platform/Vcl.h"

namespace {

// Stock nodes and ids outside the table give null, so the table is never indexed out of range.
BlockRecord* BlockOfUserNode(const CUserMarketBaseNode* node)
{
    if (node->Type() == USERMKT_STOCK || node->blockId < 0 || node->blockId >= BlockCount)
        return nullptr;
    return &BlockTable[node->blockId];
}

// Adds the node, then its children beneath it by recursion.
void AddUserNode(TTreeNodes* items, TTreeNode* parent, CUserMarketBaseNode* node)
{
    TTreeNode* added = items->AddChildObject(parent, node->Name(), BlockOfUserNode(node));
    if (node->GetVisibleChildCount() == 0)
        return;
    for (CUserMarketBaseNode* child : CUserMarketMgr::Instance()->GetChildren(node->Id()))
        AddUserNode(items, added, child);
}

void AddCategories(TTreeNodes* items, int32_t type)
{
    for (int c = 0; c < BlockCategoryCount; ++c) {
        const BlockCategory& cat = BlockCategoryTable[c];
        if (cat.type != type)
            continue;
        TTreeNode* top = items->AddChildObject(nullptr, cat.name, nullptr);
        for (int i = 0; i < cat.blockCount; ++i) {
            const uint16_t id = cat.blockIds[i];
            if (id >= BlockCount)
                continue;
            BlockRecord& b = BlockTable[id];
            // Free records and names starting with '^' are not offered.
            if (!b.inUse || b.name[0] == '^')
                continue;
            items->AddChildObject(top, b.name, &b);
        }
    }
}

} // namespace

void FillBlockPickTree(TCustomTreeView* tree)
{
    TTreeNodes* items = tree->Items();
    items->Clear();
    for (CUserMarketBaseNode* node : CUserMarketMgr::Instance()->GetTopLevelNodes())
        AddUserNode(items, nullptr, node);
    AddCategories(items, BLOCKCAT_SYSTEM);
    AddCategories(items, BLOCKCAT_SHARED);
    AddCategories(items, BLOCKCAT_USER);
}

BlockRecord* BlockOfNode(const TTreeNode* node)
{
    return node ? static_cast<BlockRecord*>(node->Data) : nullptr;
}

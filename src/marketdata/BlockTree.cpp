/*
 * Builds the cascade of menu items by walking the user market tree depth first, and turns an item
 * of that menu back into its node. The link between the two is a number: an item made for a node
 * carries the node's position in the tree as its tag. A menu therefore fits only the tree it was
 * built from and has to be built again once positions change. The manager object holds no data of
 * its own.
 */
#include "marketdata/BlockTree.h"

#include "marketdata/UserMarket.h"
#include "platform/Text.h"
#include "platform/VclMenus.h"

namespace {

CBlockTreeMgr* g_instance = nullptr;

TMenuItem* AddItem(TMenuItem* parent, const std::string& caption, CUserMarketBaseNode* node,
                   const TMenuItem* templateItem)
{
    auto* item = new TMenuItem(nullptr);
    item->SetCaption(caption);
    // An item without a node, such as a separator, gets no tag here; NodeOfItem screens separators
    // out through IsLine.
    if (node)
        item->SetTag(CUserMarketMgr::Instance()->PositionOf(node));
    if (templateItem)
        item->OnClick = templateItem->OnClick;
    parent->Add(item);
    return item;
}

void AddSeparator(TMenuItem* parent) { AddItem(parent, "-", nullptr, nullptr); }

} // namespace

CBlockTreeMgr* CBlockTreeMgr::Instance()
{
    if (!g_instance)
        g_instance = new CBlockTreeMgr;
    return g_instance;
}

void CBlockTreeMgr::DestroyInstance()
{
    delete g_instance;
    g_instance = nullptr;
}

CUserMarketBaseNode* CBlockTreeMgr::NodeOfItem(const TMenuItem* item)
{
    CUserMarketMgr& tree = *CUserMarketMgr::Instance();
    // Null items and separators become -1, and the range test also turns away a position beyond
    // the end of a tree that has since shrunk.
    const intptr_t at = item && !item->IsLine() ? item->Tag() : -1;
    return at >= 0 && at < tree.NodeCount() ? tree.Node(at) : nullptr;
}

void CBlockTreeMgr::BuildMarketMenu(TMenuItem* parent, const TMenuItem* templateItem)
{
    if (!parent)
        return;
    for (CUserMarketBaseNode* node : CUserMarketMgr::Instance()->GetTopLevelNodes())
        AddNodeMenu(node, parent, templateItem);
}

void CBlockTreeMgr::AddNodeMenu(CUserMarketBaseNode* node, TMenuItem* parent, const TMenuItem* templateItem)
{
    if (!node || !parent)
        return;
    CUserMarketMgr& tree = *CUserMarketMgr::Instance();
    const CUserMarketBaseNode* parentNode = tree.FindNode(node->ParentId());
    switch (node->Type()) {
    case USERMKT_BRANCH: {
        auto* branch = static_cast<CUserMarketBranchNode*>(node);
        TMenuItem* item = AddItem(parent, node->Name(), node, templateItem);
        node->menuItem = item;
        // Children go under the item just made, so the recursion ends at nodes that are not
        // containers.
        if (branch->IsContainer())
            for (int i = 0; i < branch->GetChildCount(); ++i)
                AddNodeMenu(tree.FindNode(branch->GetChildId(i)), item, templateItem);
        // A plain first entry of a group of entries stands apart from the rest.
        if (parentNode && parentNode->GetChildCount() > 1 && parentNode->GetChildId(0) == node->Id() &&
            !branch->IsContainer())
            AddSeparator(parent);
        break;
    }
    case USERMKT_GROUP: {
        auto* group = static_cast<CUserMarketGroupNode*>(node);
        const bool whole = group->IsAllGroups();
        node->menuItem = AddItem(parent, whole ? u8"所有品种"_gbk : node->Name(), node, templateItem);
        // The entry for all groups is set apart only when it has siblings; alone, it would leave a
        // separator with nothing below it.
        if (whole && parentNode && parentNode->GetChildCount() >= 2)
            AddSeparator(parent);
        break;
    }
    case USERMKT_STOCK:
        AddItem(parent, node->Name(), node, templateItem);
        break;
    default:
        break;
    }
}

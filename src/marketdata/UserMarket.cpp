/*
 * Turns the fixed-size records of the user market file into nodes and gives the block tables one
 * block per usable branch or group. Load fills one flat list in the manager, and parents and
 * children find each other there by id rather than by pointer. Children are linked once all nodes
 * exist. RefreshTopLevel then walks down from the nodes without a parent, and each branch that is
 * no container gathers the instruments below it through GetStocks. GetStocks runs twice, first to
 * count and then to fill.
 */
#include "marketdata/UserMarket.h"

#include "marketdata/Blocks.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "platform/File.h"
#include "platform/Text.h"

#include <cstring>

namespace {

CUserMarketMgr* g_instance = nullptr;

// A field filled to its last byte has no terminator, so the length is bounded by the field's size.
std::string FieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

bool IsKnownMarket(uint8_t market) { return market < MarketCount && Markets[market] != nullptr; }

// Counts the instruments of a market that pass keep, in name-table order,
// and writes them to out when it is given.
template <class Keep>
int MarketStocks(uint8_t market, Keep keep, STKPTR* out)
{
    // The market is dereferenced unchecked: callers test it with IsKnownMarket first.
    const TMarketData& m = *Markets[market];
    int n = 0;
    for (uint16_t i = 0; i < m.count; ++i)
        if (keep(m.names[i])) {
            if (out)
                out[n] = STKPTR(m.names[i]);
            ++n;
        }
    return n;
}

} // namespace

// ---- nodes ----

std::string CUserMarketBaseNode::BlockName(const char* name)
{
    const std::string s = name ? name : "";
    if (s.size() < 16)
        return s;
    // The last 12 bytes at most, starting on a whole character.
    size_t at = 0;
    // A byte from 0x81 up leads a two-byte character and is skipped with its partner. Eight such
    // characters and one final letter make 17 bytes: 15, 13, then 11 remain, so 11 are kept rather
    // than half a character.
    while (s.size() - at > 12)
        at += static_cast<unsigned char>(s[at]) >= 0x81 && at + 1 < s.size() ? 2 : 1;
    return s.substr(at);
}

std::string CUserMarketBaseNode::Name() const { return FieldText(record.name, sizeof record.name); }

int CUserMarketBranchNode::GetChildId(int index) const
{
    return index >= 0 && index < childCount ? childIds[index] : -1;
}

void CUserMarketBranchNode::BuildChildren()
{
    // Only the node that FindNode reaches for an id may be listed: a later
    // node with a repeated id could otherwise lead back up the tree.
    CUserMarketMgr& mgr = *CUserMarketMgr::Instance();
    childCount = 0;
    // Children keep file order, and those past kMaxBranchChildren are left out. If two records
    // share id 5, FindNode returns the first, so the second is not listed.
    for (CUserMarketBaseNode* child : mgr.GetChildren(Id()))
        if (childCount < kMaxBranchChildren && mgr.FindNode(child->Id()) == child)
            childIds[childCount++] = child->Id();
}

void CUserMarketBranchNode::Refresh()
{
    // Reset first, so that a branch which gets no block below does not keep the id of an earlier
    // one.
    blockId = -1;
    CUserMarketMgr& mgr = *CUserMarketMgr::Instance();
    if (IsContainer()) {
        // A container gets no block of its own; it only passes the refresh on.
        for (int i = 0; i < childCount; ++i)
            if (CUserMarketBaseNode* child = mgr.FindNode(childIds[i]))
                child->Refresh();
        return;
    }
    if (childCount == 0)
        return;
    const int n = GetStocks(nullptr);
    if (n <= 0)
        return;
    // The count sizes the buffer, so the market tables must not change between the two calls.
    std::vector<STKPTR> stocks(static_cast<size_t>(n));
    GetStocks(stocks.data());
    std::string name = Name();
    const CUserMarketBaseNode* parent = mgr.FindNode(ParentId());
    if (name == u8"所有品种"_gbk && parent)
        name = parent->Name();
    blockId = TBlockGroup::AddCustomMarketBlock(BlockName(name.c_str()).c_str(), stocks.data(), n);
    if (BlockRecord* b = TBlockGroup::GetBlock(blockId))
        b->shown = 1;
}

int CUserMarketBranchNode::GetStocks(STKPTR* out) const
{
    CUserMarketMgr& mgr = *CUserMarketMgr::Instance();
    // Each child writes behind the previous ones: after a child with 3 instruments the next starts
    // at out + 3. An instrument listed under two children counts twice.
    int n = 0;
    for (int i = 0; i < childCount; ++i)
        if (const CUserMarketBaseNode* child = mgr.FindNode(childIds[i]))
            n += child->GetStocks(out ? out + n : nullptr);
    return n;
}

CUserMarketGroupNode::CUserMarketGroupNode(const UserMarketRecord& r)
    : CUserMarketBaseNode(r), marketIndex(FindMarketIndex(r.marketId))
{
}

std::string CUserMarketGroupNode::GroupText() const { return FieldText(record.text, sizeof record.text); }

bool CUserMarketGroupNode::IsAllGroups() const { return EqualsNoCase(GroupText(), "ALLGRP"); }

void CUserMarketGroupNode::Refresh()
{
    // An unknown group name leaves -1 here. The group is looked up at each refresh, but the market
    // index stays as the constructor found it.
    blockId = -1;
    if (!IsAllGroups()) {
        const int group = FindGroupByName(marketIndex, GroupText().c_str());
        if (group >= 0)
            blockId = TBlockGroup::AddGroupBlock(BlockName(Name().c_str()).c_str(), marketIndex, group);
        return;
    }
    // The whole market is named after its branch; a top-level node has none.
    const CUserMarketBaseNode* parent = CUserMarketMgr::Instance()->FindNode(ParentId());
    const std::string name = parent ? parent->Name() : Name();
    blockId = TBlockGroup::AddMarketBlock(BlockName(name.c_str()).c_str(), marketIndex);
}

int CUserMarketGroupNode::GetStocks(STKPTR* out) const
{
    // MarketStocks needs a loaded market, so an index out of range or an empty slot ends here with
    // no instruments.
    if (!IsKnownMarket(marketIndex))
        return 0;
    if (IsAllGroups())
        return MarketStocks(marketIndex, [](const NameTableEntry&) { return true; }, out);
    const int group = FindGroupByName(marketIndex, GroupText().c_str());
    if (group < 0)
        return 0;
    return MarketStocks(marketIndex, [group](const NameTableEntry& e) { return e.group == group; }, out);
}

CUserMarketStockNode::CUserMarketStockNode(const UserMarketRecord& r)
    : CUserMarketBaseNode(r), marketIndex(FindMarketIndex(r.marketId))
{
    const std::string code = FieldText(r.text, sizeof r.text);
    // The instrument is resolved once, at construction. A code that is not found leaves blockId at
    // -1, which GetStocks takes as no instrument.
    if (const NameTableEntry* e = FindCodeInMarket(code.c_str(), marketIndex))
        blockId = STKPTR(*e).ToInt();
}

int CUserMarketStockNode::GetStocks(STKPTR* out) const
{
    if (blockId == -1)
        return 0;
    const STKPTR p = GetStkPtr();
    if (!p.IsValid())
        return 0; // the market tables no longer hold it
    if (out)
        *out = p;
    return 1;
}

// ---- the manager ----

CUserMarketMgr* CUserMarketMgr::Instance()
{
    // Built on first use; a call after DestroyInstance starts again with an empty tree.
    if (!g_instance)
        g_instance = new CUserMarketMgr;
    return g_instance;
}

void CUserMarketMgr::DestroyInstance()
{
    delete g_instance;
    g_instance = nullptr;
}

int CUserMarketMgr::LoadDefault() { return Load("..\\cfg\\usrmkt.dat"); }

void CUserMarketMgr::Clear()
{
    // The list owns the nodes, so node pointers obtained before a Load or Clear are dead
    // afterwards.
    std::memset(header_, 0, sizeof header_);
    nodes_.clear();
}

int CUserMarketMgr::Load(const char* path)
{
    Clear();
    std::string bytes;
    // A file that cannot be read still returns 1 with an empty tree; 0 means the file is shorter
    // than its header.
    if (!ReadFileWhole(path, bytes))
        return 1;
    if (bytes.size() < kUserMarketHeaderSize)
        return 0;
    std::memcpy(header_, bytes.data(), kUserMarketHeaderSize);
    // The division drops an incomplete record at the end: 236 bytes less the 40 of the header are
    // 196, which gives 2 records of 93.
    const size_t count = (bytes.size() - kUserMarketHeaderSize) / sizeof(UserMarketRecord);
    for (size_t i = 0; i < count; ++i) {
        UserMarketRecord r;
        std::memcpy(&r, bytes.data() + kUserMarketHeaderSize + i * sizeof r, sizeof r);
        if (std::unique_ptr<CUserMarketBaseNode> node = CreateNode(r))
            nodes_.push_back(std::move(node));
    }
    // A record may come before its parent or its children, so linking waits until the list is
    // complete.
    for (const auto& node : nodes_)
        node->BuildChildren();
    return 1;
}

std::unique_ptr<CUserMarketBaseNode> CUserMarketMgr::CreateNode(const UserMarketRecord& r)
{
    switch (r.type) {
    case USERMKT_BRANCH:
        return std::make_unique<CUserMarketBranchNode>(r);
    case USERMKT_GROUP:
        return std::make_unique<CUserMarketGroupNode>(r);
    case USERMKT_STOCK:
        return std::make_unique<CUserMarketStockNode>(r);
    default:
        return nullptr;
    }
}

void CUserMarketMgr::RefreshTopLevel()
{
    for (CUserMarketBaseNode* node : GetTopLevelNodes())
        node->Refresh();
}

CUserMarketBaseNode* CUserMarketMgr::FindNode(int id) const
{
    const int i = IndexOf(id);
    return i < 0 ? nullptr : nodes_[static_cast<size_t>(i)].get();
}

int CUserMarketMgr::IndexOf(int id) const
{
    // The first node with the id wins, and BuildChildren relies on this to reject repeated ids.
    for (size_t i = 0; i < nodes_.size(); ++i)
        if (nodes_[i]->Id() == id)
            return static_cast<int>(i);
    return -1;
}

int CUserMarketMgr::PositionOf(const CUserMarketBaseNode* node) const
{
    // Compares addresses, not ids, so nodes that share an id keep separate positions.
    for (size_t i = 0; i < nodes_.size(); ++i)
        if (nodes_[i].get() == node)
            return static_cast<int>(i);
    return -1;
}

std::vector<CUserMarketBaseNode*> CUserMarketMgr::GetChildren(int id) const
{
    std::vector<CUserMarketBaseNode*> children;
    // -1 marks a missing parent and is no node's id here; GetTopLevelNodes lists those nodes
    // instead.
    if (id == -1)
        return children;
    // A node that names itself as parent is skipped, or walking the tree would never end.
    for (const auto& node : nodes_)
        if (node->ParentId() == id && node->Id() != id)
            children.push_back(node.get());
    return children;
}

std::vector<CUserMarketBaseNode*> CUserMarketMgr::GetTopLevelNodes() const
{
    std::vector<CUserMarketBaseNode*> top;
    for (const auto& node : nodes_)
        if (node->ParentId() == -1)
            top.push_back(node.get());
    return top;
}

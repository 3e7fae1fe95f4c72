// The user market tree of "..\cfg\usrmkt.dat": markets, their groups and
// single instruments arranged into branches. It gives the block menu its
// entries and the block tables their market, group and custom-market blocks.
#pragma once

#include "marketdata/MarketTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TMenuItem;

#pragma pack(push, 1)
struct UserMarketRecord {
    int16_t id;
    int16_t parentId; // -1: a top-level node
    char name[21];    // menu caption and block name
    uint8_t type;     // USERMKT_BRANCH, USERMKT_GROUP or USERMKT_STOCK
    int16_t marketId; // groups and stocks
    // Groups: the group's name or "ALLGRP"; stocks: the code; branches: the
    // container flag in the first byte.
    char text[65];
};
#pragma pack(pop)
static_assert(sizeof(UserMarketRecord) == 93);
static_assert(offsetof(UserMarketRecord, type) == 25);
static_assert(offsetof(UserMarketRecord, text) == 28);

enum : uint8_t { USERMKT_BRANCH = 0, USERMKT_GROUP = 1, USERMKT_STOCK = 2 };

constexpr size_t kUserMarketHeaderSize = 40;
constexpr int kMaxBranchChildren = 32;

class CUserMarketBaseNode {
public:
    explicit CUserMarketBaseNode(const UserMarketRecord& r) : record(r) {}
    virtual ~CUserMarketBaseNode() = default;
    CUserMarketBaseNode(const CUserMarketBaseNode&) = delete;
    CUserMarketBaseNode& operator=(const CUserMarketBaseNode&) = delete;

    virtual int GetVisibleChildCount() const { return 0; }
    virtual int GetChildCount() const { return 0; }
    virtual int GetChildId(int) const { return -1; }
    // Builds the node's blocks anew after the block tables were cleared.
    virtual void Refresh() {}
    // The number of instruments below the node; written to out when given.
    virtual int GetStocks(STKPTR* out) const = 0;
    virtual void BuildChildren() {}

    // Block names hold 15 bytes: a longer name keeps its last 12.
    static std::string BlockName(const char* name);

    int16_t Id() const { return record.id; }
    int16_t ParentId() const { return record.parentId; }
    uint8_t Type() const { return record.type; }
    std::string Name() const;

    UserMarketRecord record;
    int32_t blockId = -1; // stock nodes: the packed STKPTR of the instrument
    TMenuItem* menuItem = nullptr;
};

class CUserMarketBranchNode : public CUserMarketBaseNode {
public:
    using CUserMarketBaseNode::CUserMarketBaseNode;
    int GetVisibleChildCount() const override { return IsContainer() ? childCount : 0; }
    int GetChildCount() const override { return childCount; }
    int GetChildId(int index) const override;
    void Refresh() override;
    int GetStocks(STKPTR* out) const override;
    void BuildChildren() override;
    bool IsContainer() const { return record.text[0] != 0; }

    int childCount = 0;
    int16_t childIds[kMaxBranchChildren] = {};
};

class CUserMarketGroupNode : public CUserMarketBaseNode {
public:
    explicit CUserMarketGroupNode(const UserMarketRecord& r);
    void Refresh() override;
    int GetStocks(STKPTR* out) const override;
    bool IsAllGroups() const;
    std::string GroupText() const;

    uint8_t marketIndex = 255;
};

class CUserMarketStockNode : public CUserMarketBaseNode {
public:
    explicit CUserMarketStockNode(const UserMarketRecord& r);
    int GetStocks(STKPTR* out) const override;
    STKPTR GetStkPtr() const { return STKPTR(blockId); }

    uint8_t marketIndex = 255;
};

class CUserMarketMgr {
public:
    static CUserMarketMgr* Instance();
    static void DestroyInstance();

    int LoadDefault();
    int Load(const char* path);
    static std::unique_ptr<CUserMarketBaseNode> CreateNode(const UserMarketRecord& r);
    void RefreshTopLevel();

    CUserMarketBaseNode* FindNode(int id) const;
    int IndexOf(int id) const;
    int PositionOf(const CUserMarketBaseNode* node) const; // -1 when not in the tree
    std::vector<CUserMarketBaseNode*> GetChildren(int id) const;
    std::vector<CUserMarketBaseNode*> GetTopLevelNodes() const;
    int NodeCount() const { return static_cast<int>(nodes_.size()); }
    CUserMarketBaseNode* Node(int i) const { return nodes_[static_cast<size_t>(i)].get(); }
    const char* Header() const { return header_; }

private:
    CUserMarketMgr() = default;
    void Clear();

    char header_[kUserMarketHeaderSize] = {};
    std::vector<std::unique_ptr<CUserMarketBaseNode>> nodes_;
};

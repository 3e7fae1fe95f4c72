// Builders of the block sources over the standard market table: the system
// block files, blocks.ini texts and the user market tree file.
#pragma once

#include "marketdata/BlockFiles.h"
#include "marketdata/Blocks.h"
#include "marketdata/MarketFixture.h"
#include "marketdata/UserMarket.h"
#include "platform/MessageBox.h"

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace fixture {

template <class T>
std::string RecordBytes(const T& r)
{
    return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

struct BlockType {
    uint8_t code;
    const char* name; // UTF-8
};

inline std::string BlockTypeFile(std::initializer_list<BlockType> types)
{
    std::string bytes(kBlockTypeHead, '\0');
    for (const BlockType& t : types) {
        BlockTypeRecord r{};
        r.typeCode = t.code;
        std::strncpy(r.name, Utf8ToGbk(t.name).c_str(), sizeof r.name - 1);
        bytes += RecordBytes(r);
    }
    return bytes;
}

struct IndexEntry {
    uint32_t number;
    const char* name; // UTF-8
};

// declaredCount < 0: the number of entries given.
inline std::string BlockIndexFile(std::initializer_list<IndexEntry> entries, int declaredCount = -1)
{
    std::string bytes(5, '\0');
    const uint32_t count = declaredCount < 0 ? static_cast<uint32_t>(entries.size()) : static_cast<uint32_t>(declaredCount);
    bytes += std::string(reinterpret_cast<const char*>(&count), 4);
    for (const IndexEntry& e : entries) {
        BlockIndexEntry r{};
        r.blockNumber = e.number;
        std::strncpy(r.name, Utf8ToGbk(e.name).c_str(), sizeof r.name - 1);
        r.stamp = 7;
        bytes += RecordBytes(r);
    }
    return bytes;
}

struct Member {
    uint16_t marketId;
    const char* code;
};

inline std::string BlockMemberFile(uint32_t number, std::initializer_list<Member> members, int declaredCount = -1)
{
    std::string bytes(1, '\0');
    bytes += std::string(reinterpret_cast<const char*>(&number), 4);
    const uint16_t count = declaredCount < 0 ? static_cast<uint16_t>(members.size()) : static_cast<uint16_t>(declaredCount);
    bytes += std::string(reinterpret_cast<const char*>(&count), 2);
    for (const Member& m : members) {
        BlockMemberEntry r{};
        r.marketId = m.marketId;
        std::strncpy(r.code, m.code, sizeof r.code - 1);
        bytes += RecordBytes(r);
    }
    return bytes;
}

inline UserMarketRecord Node(int16_t id, int16_t parent, const char* name, uint8_t type)
{
    UserMarketRecord r{};
    r.id = id;
    r.parentId = parent;
    std::strncpy(r.name, Utf8ToGbk(name).c_str(), sizeof r.name - 1);
    r.type = type;
    return r;
}

inline UserMarketRecord Branch(int16_t id, int16_t parent, const char* name, bool container)
{
    UserMarketRecord r = Node(id, parent, name, USERMKT_BRANCH);
    r.text[0] = container ? 1 : 0;
    return r;
}

// group: the group's name in the market, or "ALLGRP".
inline UserMarketRecord GroupNode(int16_t id, int16_t parent, const char* name, uint16_t marketId, const char* group)
{
    UserMarketRecord r = Node(id, parent, name, USERMKT_GROUP);
    r.marketId = static_cast<int16_t>(marketId);
    std::strncpy(r.text, group, sizeof r.text - 1);
    return r;
}

inline UserMarketRecord StockNode(int16_t id, int16_t parent, const char* name, uint16_t marketId, const char* code)
{
    UserMarketRecord r = GroupNode(id, parent, name, marketId, code);
    r.type = USERMKT_STOCK;
    return r;
}

inline std::string UserMarketFile(const std::vector<UserMarketRecord>& records)
{
    std::string bytes(kUserMarketHeaderSize, 'H');
    for (const UserMarketRecord& r : records)
        bytes += RecordBytes(r);
    return bytes;
}

// INI text from UTF-8, as GBK with CR LF line ends.
inline std::string IniText(std::initializer_list<const char*> lines)
{
    std::string text;
    for (const char* l : lines)
        text += Utf8ToGbk(l) + "\r\n";
    return text;
}

} // namespace fixture

// The standard market table with the block owner built over files that each
// test writes first. Message boxes are answered and recorded.
class BlockTest : public OfflineMarketTest {
protected:
    void SetUp() override
    {
        OfflineMarketTest::SetUp();
        oldHook_ = SetMessageBoxHook([this](const MessageBoxCall& call) {
            messages.push_back(GbkToUtf8(call.text));
            return IDOK;
        });
    }
    void TearDown() override
    {
        group.reset();
        SetMessageBoxHook(oldHook_);
        OfflineMarketTest::TearDown();
    }
    // Loads the market table, then the tree and the blocks.
    void Build()
    {
        Load();
        group = std::make_unique<TBlockGroup>();
    }
    BlockRecord& B(int id) { return BlockTable[id]; }
    std::vector<STKPTR> Members(const BlockRecord& b)
    {
        std::vector<STKPTR> out;
        for (int i = 0; i < b.memberCount; ++i)
            out.push_back(b.members[i].Stk());
        return out;
    }
    std::string Name(const BlockRecord& b) { return GbkToUtf8(b.name); }
    // An instrument of the loaded table, with its group.
    static STKPTR Stk(uint8_t market, uint16_t index) { return STKPTR(Markets[market]->names[index]); }

    std::unique_ptr<TBlockGroup> group;
    std::vector<std::string> messages; // UTF-8

private:
    MessageBoxHook oldHook_;
};

/*
 * Keeps the global tables of categories and blocks, where a block is known by its slot number and
 * a category lists the numbers of its blocks. A reload empties both tables, then lets the user
 * market tree and after it the files fill them; a builder takes a slot with NewBlock, fills it and
 * enters it in a category. The editing calls check the request, change the tables and then write
 * the category out, so a failed write leaves the change in memory. The texts in g_kept run
 * parallel to the slots and must be cleared or shifted along with the members.
 */
#include "marketdata/Blocks.h"

#include "foundation/EMem.h"
#include "marketdata/BlockStore.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "marketdata/UserMarket.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

BlockCategory BlockCategoryTable[kMaxBlockCategories];
int BlockCategoryCount = 0;
BlockRecord BlockTable[kMaxBlocks];
int BlockCount = 0;

namespace {

std::vector<KeptBlockMember> g_kept[kMaxBlocks];

// The first byte of a double-byte character in the GBK code page, which the texts of the tables
// use.
bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

bool IsKnownMarket(int market) { return market >= 0 && market < MarketCount && Markets[market] != nullptr; }

BlockRecord* Usable(int id)
{
    // A deleted block keeps its slot below BlockCount, so inUse decides whether an id still stands
    // for a block.
    return id >= 0 && id < BlockCount && BlockTable[id].inUse ? &BlockTable[id] : nullptr;
}

// A user block that the block editors may change.
BlockRecord* UserBlock(int id)
{
    BlockRecord* b = Usable(id);
    return b && b->kind >= BLOCK_USER ? b : nullptr;
}

// Fills a block with the instruments of a market that pass keep, in
// name-table order, as many as a block holds.
template <class Keep>
void FillFromMarket(BlockRecord& b, const TMarketData& m, Keep keep)
{
    for (uint16_t i = 0; i < m.count && b.memberCount < kMaxBlockMembers; ++i)
        if (keep(m.names[i]))
            TBlockGroup::AppendMember(b, STKPTR(m.names[i]));
}

} // namespace

std::vector<KeptBlockMember>& KeptMembers(int id) { return g_kept[id]; }

void ShowBlockMessage(const std::string& text)
{
    MessageBox(nullptr, text.c_str(), u8"板块"_gbk.c_str(), MB_OK | MB_ICONWARNING);
}

void CopyBlockText(char* to, size_t size, std::string_view from)
{
    size_t n = 0;
    while (n < from.size() && n + 1 < size) {
        // A lead byte at the very end of the text has no partner and is copied as a single byte.
        const size_t step = IsLeadByte(static_cast<unsigned char>(from[n])) && n + 1 < from.size() ? 2 : 1;
        // With size 16 and n at 14, a double-byte character would need 14 + 2 + 1 = 17 bytes, so
        // the copy ends at 14.
        if (n + step + 1 > size)
            break; // a double-byte character is not cut in half
        n += step;
    }
    std::memcpy(to, from.data(), n);
    // Filling the rest with zeros supplies the NUL and leaves no old text in the field.
    std::memset(to + n, 0, size - n);
}

// ---- tables ----

TBlockGroup::TBlockGroup()
{
    // The tree must be loaded before Reload, which refreshes it and fills the tables.
    CUserMarketMgr::Instance()->LoadDefault();
    Reload();
}

TBlockGroup::~TBlockGroup()
{
    ClearTables(true);
    CUserMarketMgr::DestroyInstance();
}

void TBlockGroup::Reload()
{
    // Ids, records and member pointers obtained earlier are void after this, as the buffers are
    // freed and slots are given out anew from 0.
    ClearTables(true);
    CUserMarketMgr::Instance()->RefreshTopLevel();
    LoadFileBlocks();
}

void TBlockGroup::ClearTables(bool freeMembers)
{
    for (int i = 0; i < kMaxBlocks; ++i) {
        // The pointer is set aside because the memset below would wipe it.
        BLKSTKPTR* members = BlockTable[i].members;
        if (freeMembers) {
            EMemFree(members);
            members = nullptr;
        }
        std::memset(&BlockTable[i], 0, sizeof BlockTable[i]);
        // Kept buffers are reused by NewBlock, not lost.
        BlockTable[i].members = members;
        g_kept[i].clear();
    }
    std::memset(BlockCategoryTable, 0, sizeof BlockCategoryTable);
    BlockCategoryCount = 0;
    BlockCount = 0;
}

BlockRecord* TBlockGroup::NewBlock()
{
    // The first free slot wins, so the number of a deleted block is used again: with BlockCount 5
    // and slot 2 free, the new block gets id 2 and BlockCount stays 5.
    int id = 0;
    while (id < BlockCount && BlockTable[id].inUse)
        ++id;
    if (id == kMaxBlocks)
        return nullptr;
    BlockRecord& b = BlockTable[id];
    if (!b.members)
        b.members = static_cast<BLKSTKPTR*>(EMemAlloc(sizeof(BLKSTKPTR) * kMaxBlockMembers));
    // Checked before BlockCount grows, so that a failed allocation leaves the table as it was.
    if (!b.members)
        return nullptr;
    if (id == BlockCount)
        ++BlockCount;
    b.category = 0;
    b.id = static_cast<uint16_t>(id);
    b.marketIndex = 0;
    b.group = 0;
    b.position = 0;
    b.inUse = 1;
    b.shown = 1;
    b.kind = BLOCK_USER;
    b.memberCount = 0;
    g_kept[id].clear();
    char name[kBlockNameSize];
    std::snprintf(name, sizeof name, "%s%02d", u8"板块"_gbk.c_str(), id);
    SetBlockName(b, name);
    return &b;
}

BlockCategory* TBlockGroup::NewCategory(int32_t type, const char* name)
{
    if (BlockCategoryCount >= kMaxBlockCategories)
        return nullptr;
    BlockCategory& c = BlockCategoryTable[BlockCategoryCount];
    std::memset(&c, 0, sizeof c);
    c.type = type;
    // Blocks refer to their category by this index, and DeleteUserBlock finds the category through
    // it.
    c.index = static_cast<int16_t>(BlockCategoryCount);
    CopyBlockText(c.name, sizeof c.name, name);
    ++BlockCategoryCount;
    return &c;
}

void TBlockGroup::AppendToCategory(BlockCategory& category, BlockRecord& block)
{
    block.category = category.index;
    // The room for ids equals the size of the block table, so a category can list every block
    // once.
    if (category.blockCount < kMaxBlocks)
        category.blockIds[category.blockCount++] = block.id;
}

bool TBlockGroup::AppendMember(BlockRecord& block, const STKPTR& p)
{
    if (block.memberCount >= kMaxBlockMembers)
        return false;
    BLKSTKPTR& m = block.members[block.memberCount];
    std::memset(&m, 0, sizeof m);
    m.market = p.market;
    m.group = p.group;
    m.index = p.index;
    m.order = block.memberCount;
    ++block.memberCount;
    return true;
}

void TBlockGroup::SetBlockName(BlockRecord& block, const char* name)
{
    CopyBlockText(block.name, sizeof block.name, name ? name : "");
}

// ---- builders of the user market tree ----

BlockCategory* TBlockGroup::GetMarketCategory()
{
    // The newest market category is taken, and one is made only when none exists.
    for (int c = BlockCategoryCount - 1; c >= 0; --c)
        if (BlockCategoryTable[c].type == BLOCKCAT_MARKET)
            return &BlockCategoryTable[c];
    return NewCategory(BLOCKCAT_MARKET, u8"系统板块"_gbk.c_str());
}

int TBlockGroup::AddMarketBlock(const char* name, int market)
{
    if (!IsKnownMarket(market))
        return -1;
    BlockCategory* category = GetMarketCategory();
    // The category comes first, so that a full category table costs no block slot.
    BlockRecord* b = category ? NewBlock() : nullptr;
    if (!b)
        return -1;
    b->kind = BLOCK_MARKET;
    b->marketIndex = static_cast<uint16_t>(market);
    SetBlockName(*b, name);
    FillFromMarket(*b, *Markets[market], [](const NameTableEntry&) { return true; });
    AppendToCategory(*category, *b);
    return b->id;
}

int TBlockGroup::AddGroupBlock(const char* name, int market, int group)
{
    if (!IsKnownMarket(market) || group < 0 || group >= Markets[market]->GroupCount())
        return -1;
    BlockCategory* category = GetMarketCategory();
    BlockRecord* b = category ? NewBlock() : nullptr;
    if (!b)
        return -1;
    b->kind = BLOCK_GROUP;
    b->marketIndex = static_cast<uint16_t>(market);
    b->group = static_cast<uint8_t>(group);
    SetBlockName(*b, name);
    FillFromMarket(*b, *Markets[market], [group](const NameTableEntry& e) { return e.group == group; });
    AppendToCategory(*category, *b);
    return b->id;
}

int TBlockGroup::AddCustomMarketBlock(const char* name, const STKPTR* list, int count)
{
    BlockCategory* category = nullptr;
    for (int c = 0; c < BlockCategoryCount && !category; ++c)
        if (BlockCategoryTable[c].type == BLOCKCAT_CUSTOM_MARKET)
            category = &BlockCategoryTable[c];
    if (!category)
        category = NewCategory(BLOCKCAT_CUSTOM_MARKET, u8"系统板块"_gbk.c_str());
    BlockRecord* b = category ? NewBlock() : nullptr;
    if (!b)
        return -1;
    b->kind = BLOCK_CUSTOM_MARKET;
    SetBlockName(*b, name);
    // The block takes its market and group from the first instrument. A null or empty list gives a
    // block without members that keeps the zeros set by NewBlock.
    if (list && count > 0) {
        b->marketIndex = list[0].market;
        b->group = list[0].group;
        for (int i = 0; i < count && i < kMaxBlockMembers; ++i)
            AppendMember(*b, list[i]);
    }
    AppendToCategory(*category, *b);
    return b->id;
}

// ---- queries ----

BlockRecord* TBlockGroup::GetBlock(int id) { return Usable(id); }

// Names are compared byte for byte over all categories, and the lowest id wins when two categories
// hold the same name.
BlockRecord* TBlockGroup::FindBlockByName(const char* name)
{
    if (!name || !name[0])
        return nullptr;
    for (int i = 0; i < BlockCount; ++i)
        if (BlockTable[i].inUse && std::strcmp(BlockTable[i].name, name) == 0)
            return &BlockTable[i];
    return nullptr;
}

BlockRecord* TBlockGroup::FindGroupBlock(int market, int group)
{
    for (int i = 0; i < BlockCount; ++i) {
        const BlockRecord& b = BlockTable[i];
        if (b.inUse && b.kind == BLOCK_GROUP && b.marketIndex == market && b.group == group)
            return &BlockTable[i];
    }
    return nullptr;
}

BlockRecord* TBlockGroup::FindGroupBlockByName(int16_t marketId, const char* groupName)
{
    const uint8_t market = FindMarketIndex(marketId);
    if (!IsKnownMarket(market))
        return nullptr;
    const int group = FindGroupByName(market, groupName);
    return group < 0 ? nullptr : FindGroupBlock(market, group);
}

int TBlockGroup::FindGroupBlockId(int16_t marketId, const char* groupName)
{
    const BlockRecord* b = FindGroupBlockByName(marketId, groupName);
    return b ? b->id : -1;
}

BlockCategory* TBlockGroup::FindSystemCategory(uint8_t typeCode)
{
    for (int c = 0; c < BlockCategoryCount; ++c)
        if (BlockCategoryTable[c].type == BLOCKCAT_SYSTEM && BlockCategoryTable[c].typeCode == typeCode)
            return &BlockCategoryTable[c];
    return nullptr;
}

BlockCategory* TBlockGroup::GetUserCategory()
{
    for (int c = BlockCategoryCount - 1; c >= 0; --c)
        if (BlockCategoryTable[c].type == BLOCKCAT_USER)
            return &BlockCategoryTable[c];
    return nullptr;
}

int TBlockGroup::FindBlockOfInstrument(STKPTR p)
{
    auto holds = [&p](const BlockRecord& b) {
        return std::any_of(b.members, b.members + b.memberCount, [&p](const BLKSTKPTR& m) { return m.Matches(p); });
    };
    // Custom-market blocks first, then whole markets, then any block.
    const auto passes = {
        +[](const BlockRecord& b) { return b.kind == BLOCK_CUSTOM_MARKET; },
        +[](const BlockRecord& b) { return b.kind == BLOCK_MARKET; },
        +[](const BlockRecord& b) { return b.kind != BLOCK_CUSTOM_MARKET && b.kind != BLOCK_MARKET; },
    };
    // An instrument that is in a whole-market block and in a user block yields the market block,
    // even when the user block has the lower id.
    for (auto pass : passes)
        for (int i = 0; i < BlockCount; ++i)
            if (BlockTable[i].inUse && BlockTable[i].shown && pass(BlockTable[i]) && holds(BlockTable[i]))
                return i;
    // Without a holder the first shown block is returned, so a result other than -1 does not prove
    // that the block contains p.
    for (int i = 0; i < BlockCount; ++i)
        if (BlockTable[i].inUse && BlockTable[i].shown)
            return i;
    return -1;
}

// ---- the user's blocks ----

bool TBlockGroup::SaveUserBlocks()
{
    // Without a user category there is nowhere to save, which counts as a failure.
    const BlockCategory* user = GetUserCategory();
    return user && SaveIniBlocks(*user);
}

std::string TBlockGroup::CheckBlockName(const char* name, int category, int exceptId)
{
    const std::string_view n = name ? name : "";
    if (n.empty())
        return u8"板块名称不能为空"_gbk;
    // Fifteen bytes are seven double-byte characters and one single-byte one. A longer name is
    // refused here, whereas SetBlockName would cut it.
    if (n.size() >= kBlockNameSize)
        return u8"板块名称太长，最多15个字节"_gbk;
    // The name is an INI section name: a bracket, a line break or blanks
    // at its ends would change it on the way through the file.
    const bool unsafe = n.front() == ' ' || n.back() == ' ' ||
                        std::any_of(n.begin(), n.end(), [](char c) { return c == ']' || static_cast<unsigned char>(c) < 0x20; });
    if (unsafe)
        return u8"板块名称含有不能使用的字符"_gbk;
    if (EqualsNoCase(n, "FileInfo"))
        return u8"板块名称不能使用FileInfo"_gbk;
    for (int i = 0; i < BlockCount; ++i) {
        const BlockRecord& b = BlockTable[i];
        // A block is not compared with itself, so a rename may change just the case of its name.
        // Blocks of other categories may share the name.
        if (i != exceptId && b.inUse && b.category == category && IniNamesEqual(b.name, n))
            return u8"已有同名板块(名称不分大小写)："_gbk + b.name;
    }
    return {};
}

BlockRecord* TBlockGroup::NewUserBlock(const char* name)
{
    BlockCategory* user = GetUserCategory();
    if (!user)
        return nullptr;
    const std::string refused = CheckBlockName(name, user->index, -1);
    if (!refused.empty()) {
        ShowBlockMessage(refused);
        return nullptr;
    }
    BlockRecord* b = NewBlock();
    if (!b) {
        ShowBlockMessage(u8"板块数量已达上限，不能再新建板块"_gbk);
        return nullptr;
    }
    b->kind = BLOCK_USER;
    // Taken before AppendToCategory raises the count, so it is the index the id is about to get.
    b->position = static_cast<int16_t>(user->blockCount);
    SetBlockName(*b, name);
    AppendToCategory(*user, *b);
    // The result is not passed on: a returned block exists in the tables, whether or not the file
    // was written.
    SaveUserBlocks();
    return b;
}

bool TBlockGroup::RenameUserBlock(int id, const char* name)
{
    BlockRecord* b = UserBlock(id);
    if (!b)
        return false;
    const std::string refused = CheckBlockName(name, b->category, id);
    if (!refused.empty()) {
        ShowBlockMessage(refused);
        return false;
    }
    SetBlockName(*b, name);
    return SaveUserBlocks();
}

bool TBlockGroup::AddUserBlockMember(int id, STKPTR p)
{
    BlockRecord* b = UserBlock(id);
    // False covers an unknown instrument, a full block and a duplicate, but also a failed save, in
    // which case the member is already in the block.
    if (!b || !GetCodeRecord(p) || b->memberCount >= kMaxBlockMembers ||
        std::any_of(b->members, b->members + b->memberCount, [&p](const BLKSTKPTR& m) { return m.Matches(p); }))
        return false;
    AppendMember(*b, p);
    return SaveUserBlocks();
}

bool TBlockGroup::RemoveUserBlockMember(int id, STKPTR p)
{
    BlockRecord* b = UserBlock(id);
    if (!b)
        return false;
    BLKSTKPTR* end = b->members + b->memberCount;
    BLKSTKPTR* hit = std::find_if(b->members, end, [&p](const BLKSTKPTR& m) { return m.Matches(p); });
    if (hit == end)
        return false;
    const auto at = static_cast<uint16_t>(hit - b->members);
    std::copy(hit + 1, end, hit);
    --b->memberCount;
    // Kept lines count the members ahead of them: when member 2 goes, a line with 3 ahead drops to
    // 2, while a line with 2 stood before that member and stays.
    for (KeptBlockMember& k : g_kept[id])
        if (k.before > at)
            --k.before;
    return SaveUserBlocks();
}

bool TBlockGroup::DeleteUserBlock(int id)
{
    BlockRecord* b = Usable(id);
    if (!b || b->kind <= BLOCK_CUSTOM_MARKET || b->category < 0 || b->category >= BlockCategoryCount)
        return false;
    // The slot and its buffer stay for NewBlock to reuse, and BlockCount is not lowered, so the
    // ids of other blocks hold.
    b->inUse = 0;
    BlockCategory& c = BlockCategoryTable[b->category];
    uint16_t* end = c.blockIds + c.blockCount;
    uint16_t* hit = std::find(c.blockIds, end, static_cast<uint16_t>(id));
    if (hit != end) {
        std::copy(hit + 1, end, hit);
        --c.blockCount;
        // Positions repeat the index in the id list, so the entries behind the gap have to be
        // numbered again.
        for (uint16_t i = 0; i < c.blockCount; ++i)
            BlockTable[c.blockIds[i]].position = static_cast<int16_t>(i);
    }
    g_kept[id].clear();
    return SaveIniBlocks(c);
}

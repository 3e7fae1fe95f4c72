// The process-wide block tables: every named instrument list the quote table,
// the charts, the block editors and the menus show. Rebuilt from the user
// market tree, the downloaded system block files and the two blocks.ini
// files at every reload of the market tables.
#pragma once

#include "marketdata/MarketTypes.h"

#include <cstdint>
#include <string>

constexpr int kMaxBlockCategories = 32;
constexpr int kMaxBlocks = 1024;
constexpr int kMaxBlockMembers = 7168;
constexpr size_t kBlockNameSize = 16; // 15 bytes and the NUL

// Category types.
enum : int32_t {
    BLOCKCAT_MARKET = 0,
    BLOCKCAT_SHARED = 1,
    BLOCKCAT_SYSTEM = 2,
    BLOCKCAT_CUSTOM_MARKET = 3,
    BLOCKCAT_USER = 4,
};

// Block kinds. Editors list no system blocks, change kinds from user up and
// delete only kinds above custom-market.
enum : uint8_t {
    BLOCK_MARKET = 0,
    BLOCK_GROUP = 1,
    BLOCK_SYSTEM = 2,
    BLOCK_SHARED = 3, // also the header block of a system type
    BLOCK_CUSTOM_MARKET = 4,
    BLOCK_USER = 5,
};

struct BlockCategory {
    char name[16];
    char path[260]; // the INI file of shared and user categories
    int32_t type;
    uint8_t typeCode; // system categories: the code of BlockType.idx
    int16_t index;
    uint16_t blockCount;
    uint16_t blockIds[kMaxBlocks];
};

struct BlockRecord {
    char name[kBlockNameSize];
    int16_t category;
    uint16_t id; // the record's position; stays while the tables live
    uint16_t marketIndex;
    uint8_t group;
    int16_t position; // in the category's id list
    uint8_t inUse;
    uint8_t shown;
    uint8_t kind;
    uint16_t memberCount;
    BLKSTKPTR* members; // kMaxBlockMembers entries, owned by the record
};

extern BlockCategory BlockCategoryTable[kMaxBlockCategories];
extern int BlockCategoryCount;
extern BlockRecord BlockTable[kMaxBlocks];
extern int BlockCount;

// Owner of the tables and of the user market tree between login and close.
// The tables are global, so the operations are static.
class TBlockGroup {
public:
    TBlockGroup();
    ~TBlockGroup();
    TBlockGroup(const TBlockGroup&) = delete;
    TBlockGroup& operator=(const TBlockGroup&) = delete;

    static void Reload();
    static void ClearTables(bool freeMembers);

    // Builders.
    static BlockRecord* NewBlock();
    static BlockCategory* GetMarketCategory();
    static int AddMarketBlock(const char* name, int market);
    static int AddGroupBlock(const char* name, int market, int group);
    static int AddCustomMarketBlock(const char* name, const STKPTR* list, int count);

    // Queries.
    static BlockRecord* GetBlock(int id);
    static BlockRecord* FindBlockByName(const char* name);
    static BlockRecord* FindGroupBlock(int market, int group);
    static BlockRecord* FindGroupBlockByName(int16_t marketId, const char* groupName);
    static int FindGroupBlockId(int16_t marketId, const char* groupName);
    static BlockCategory* FindSystemCategory(uint8_t typeCode);
    static BlockCategory* GetUserCategory();
    // -1 when no block is shown at all.
    static int FindBlockOfInstrument(STKPTR p);

    // The user's own blocks. Every change is saved at once; a refused name
    // or a failed save is shown in a message box.
    static bool SaveUserBlocks();
    static BlockRecord* NewUserBlock(const char* name);
    static bool RenameUserBlock(int id, const char* name);
    static bool AddUserBlockMember(int id, STKPTR p);
    static bool RemoveUserBlockMember(int id, STKPTR p);
    static bool DeleteUserBlock(int id);
    // Why name cannot name a block of category (excepting block exceptId),
    // or empty when it can.
    static std::string CheckBlockName(const char* name, int category, int exceptId);

    // The file sources.
    static void LoadFileBlocks();
    static void LoadSystemBlocks();
    static void LoadIniBlocks(BlockCategory& category, uint8_t kind);
    static void LoadOldIniBlocks(BlockCategory& category, uint8_t kind);
    // report: a failed write is told to the user.
    static bool SaveIniBlocks(const BlockCategory& category, bool report = true);

    // Internal helpers shared by the loaders.
    static BlockCategory* NewCategory(int32_t type, const char* name);
    static void AppendToCategory(BlockCategory& category, BlockRecord& block);
    static bool AppendMember(BlockRecord& block, const STKPTR& p);
    static void SetBlockName(BlockRecord& block, const char* name);
};

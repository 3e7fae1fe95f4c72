/*
 * Checks the block tables from the source files through lookup and editing to the saved user file.
 * Tests write their files first, then call Build, which loads the markets and fills the global
 * block and category tables. A block's id is its index in the block table, and a category lists
 * its blocks by id. Edits of user blocks are written to disk at once, so many tests compare the
 * file's exact text. The later tests deal with names that collide, the old file form, full tables,
 * damaged input and failed saves.
 */
#include "marketdata/BlockFixture.h"

#include "marketdata/MarketLookup.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

using namespace fixture;

namespace {

// Futures by market and group, and a custom market "金属" made of a
// futures instrument, a code that names nothing and the stock group A.
std::vector<UserMarketRecord> StandardTree()
{
    return {
        Branch(1, -1, "期货", true),
        GroupNode(2, 1, "所有品种", 2200, "ALLGRP"),
        GroupNode(3, 1, "白糖", 2200, "SR"),
        GroupNode(4, 1, "铜", 2200, "cu"),
        Branch(10, -1, "金属", true),
        Branch(11, 10, "所有品种", false),
        StockNode(12, 11, "沪铜", 2200, "CU2405"),
        StockNode(13, 11, "无此", 2200, "XX999"),
        GroupNode(14, 11, "A股", 1000, "A"),
    };
}

// Index files are named by type code and member files by block number: type 1 lists block 101,
// whose members are in 101.dat. Block 201 has no member file on purpose and is expected to stay in
// the table, empty.
void WriteStandardBlocks(const TempFolder& dir)
{
    dir.Write("cfg/usrmkt.dat", UserMarketFile(StandardTree()));
    dir.Write("cfg/Block/BlockType.idx", BlockTypeFile({{1, "行业"}, {2, "概念"}}));
    dir.Write("cfg/Block/Block1.idx", BlockIndexFile({{101, "银行"}, {102, "沪深300"}}));
    dir.Write("cfg/Block/Block2.idx", BlockIndexFile({{201, "新能源"}}));
    // The code 999999 is in no table, so the block is expected to hold two members and not three.
    dir.Write("cfg/Block/101.dat", BlockMemberFile(101, {{1000, "600000"}, {1000, "600036"}, {1000, "999999"}}));
    dir.Write("cfg/Block/102.dat", BlockMemberFile(102, {{1000, "600000"}, {2200, "sr405"}}));
    dir.Write("cfg/hs300w.ini", "[WEIGHT]\r\n600000=5.5\r\n");
    // The line I3 is missing. Reading stops at the gap, so IF1405 does not become a member
    // although the market table has it.
    dir.Write("cfg/blocks.ini", IniText({"[FileInfo]", "Version=1", "[自选1]", "I1=sh 600000", "I2=fut1 sr409",
                                         "I4=cffex IF1405"}));
    dir.Write("user/blocks.ini", IniText({"[FileInfo]", "Version=1", "[Mine]", "I1=nomkt X1", "I2=cme GCM4"}));
}

} // namespace

// Only the files are written here. Build is left to each test, so that a test can still change a
// file before the tables are filled.
class StandardBlocksTest : public BlockTest {
protected:
    void SetUp() override
    {
        BlockTest::SetUp();
        WriteStandardBlocks(dir);
    }
};

// The tables are filled in the order market, custom market, system, shared, user. Ids and category
// numbers follow from that, and the other tests use them as fixed numbers.
TEST_F(StandardBlocksTest, SourcesFillTheTablesInReloadOrder)
{
    Build();
    // The row number is the expected id. A whole-market group gives a block named after its
    // branch, so 所有品种 appears as 期货. Each system type opens with an empty heading block whose name
    // starts with "^".
    const struct {
        const char* name;
        uint8_t kind;
        int category;
        int position;
        std::vector<STKPTR> members;
    } expected[] = {
        {"期货", BLOCK_MARKET, 0, 0, {Stk(kFutures, 0), Stk(kFutures, 1), Stk(kFutures, 2)}},
        {"白糖", BLOCK_GROUP, 0, 0, {Stk(kFutures, 0), Stk(kFutures, 1)}},
        {"铜", BLOCK_GROUP, 0, 0, {Stk(kFutures, 2)}},
        {"金属", BLOCK_CUSTOM_MARKET, 1, 0, {Stk(kFutures, 2), Stk(kStocks, 1), Stk(kStocks, 2)}},
        {"^行业板块", BLOCK_SHARED, 2, 0, {}},
        {"银行", BLOCK_SYSTEM, 2, 1, {Stk(kStocks, 1), Stk(kStocks, 2)}},
        {"沪深300", BLOCK_SYSTEM, 2, 2, {Stk(kStocks, 1), Stk(kFutures, 0)}},
        {"^概念板块", BLOCK_SHARED, 3, 0, {}},
        {"新能源", BLOCK_SYSTEM, 3, 1, {}},
        {"自选1", BLOCK_SHARED, 4, 0, {Stk(kStocks, 1), Stk(kFutures, 1)}},
        {"Mine", BLOCK_USER, 5, 0, {Stk(kAbroad, 0)}},
    };
    // Fatal on failure, because the loop indexes the expected rows by id.
    ASSERT_EQ(BlockCount, static_cast<int>(std::size(expected)));
    for (int id = 0; id < BlockCount; ++id) {
        SCOPED_TRACE(expected[id].name);
        EXPECT_EQ(Name(B(id)), expected[id].name);
        EXPECT_EQ(B(id).id, id);
        EXPECT_EQ(B(id).kind, expected[id].kind);
        EXPECT_EQ(B(id).category, expected[id].category);
        EXPECT_EQ(B(id).position, expected[id].position);
        EXPECT_EQ(Members(B(id)), expected[id].members);
        // The unary plus turns the small integer into an int, so that a failure prints a number
        // and not a character.
        for (int m = 0; m < B(id).memberCount; ++m)
            EXPECT_EQ(+B(id).members[m].order, m);
    }
    EXPECT_EQ(B(2).marketIndex, kFutures);
    EXPECT_EQ(B(2).group, 1);
    EXPECT_EQ(B(3).marketIndex, kFutures); // from the first member

    // The block ids run on without a gap from one category to the next, so together the rows
    // account for every block exactly once.
    const struct {
        const char* name;
        int32_t type;
        uint8_t code;
        std::vector<uint16_t> ids;
    } categories[] = {
        {"系统板块", BLOCKCAT_MARKET, 0, {0, 1, 2}}, {"系统板块", BLOCKCAT_CUSTOM_MARKET, 0, {3}},
        {"行业板块", BLOCKCAT_SYSTEM, 1, {4, 5, 6}}, {"概念板块", BLOCKCAT_SYSTEM, 2, {7, 8}},
        {"系统板块", BLOCKCAT_SHARED, 0, {9}},       {"用户板块", BLOCKCAT_USER, 0, {10}},
    };
    ASSERT_EQ(BlockCategoryCount, static_cast<int>(std::size(categories)));
    for (int c = 0; c < BlockCategoryCount; ++c) {
        const BlockCategory& cat = BlockCategoryTable[c];
        EXPECT_EQ(GbkToUtf8(cat.name), categories[c].name);
        EXPECT_EQ(cat.type, categories[c].type);
        EXPECT_EQ(cat.typeCode, categories[c].code);
        EXPECT_EQ(cat.index, c);
        EXPECT_EQ(std::vector<uint16_t>(cat.blockIds, cat.blockIds + cat.blockCount), categories[c].ids) << c;
    }
    EXPECT_STREQ(BlockCategoryTable[4].path, "..\\cfg\\blocks.ini");
    EXPECT_STREQ(BlockCategoryTable[5].path, "..\\user\\blocks.ini");
    EXPECT_TRUE(messages.empty());
}

TEST_F(StandardBlocksTest, IndexWeightsGoToTheStockMembersOfThatBlockOnly)
{
    Build();
    // The file gives per cent and the table holds a fraction: 5.5 becomes 0.055.
    EXPECT_FLOAT_EQ(M(kStocks).finance[1].indexWeight, 0.055f);
    EXPECT_FLOAT_EQ(M(kStocks).finance[2].indexWeight, 0.0f); // in another block only

    // The block keeps its number and members and only its name gets one more digit. The weights
    // must then stay away, so the name is matched as a whole and not by its beginning.
    dir.Write("cfg/Block/Block1.idx", BlockIndexFile({{101, "沪深3000"}}));
    // Cleared by hand, so that the zero after the reload shows that nothing was written and not
    // what happened to an old value.
    M(kStocks).finance[1].indexWeight = 0;
    TBlockGroup::Reload();
    EXPECT_FLOAT_EQ(M(kStocks).finance[1].indexWeight, 0.0f);
}

TEST_F(StandardBlocksTest, BlocksAreFoundByIdNameGroupAndInstrument)
{
    Build();
    EXPECT_EQ(TBlockGroup::GetBlock(5), &B(5));
    EXPECT_EQ(TBlockGroup::GetBlock(BlockCount), nullptr);
    EXPECT_EQ(TBlockGroup::GetBlock(-1), nullptr);
    EXPECT_EQ(TBlockGroup::FindBlockByName("Mine"), &B(10));
    // Names are compared exactly here, while the group lookups below accept "sr" and "CU" in
    // either case.
    EXPECT_EQ(TBlockGroup::FindBlockByName("mine"), nullptr);
    EXPECT_EQ(TBlockGroup::FindBlockByName(""), nullptr);
    EXPECT_EQ(TBlockGroup::FindGroupBlock(kFutures, 1), &B(2));
    EXPECT_EQ(TBlockGroup::FindGroupBlockByName(2200, "sr"), &B(1));
    EXPECT_EQ(TBlockGroup::FindGroupBlockId(2200, "CU"), 2);
    EXPECT_EQ(TBlockGroup::FindGroupBlockId(2200, "IF"), -1);
    EXPECT_EQ(TBlockGroup::FindGroupBlockId(9999, "SR"), -1);
    // The argument is the type code and not the position: code 2 sits in category 3.
    EXPECT_EQ(TBlockGroup::FindSystemCategory(2), &BlockCategoryTable[3]);
    EXPECT_EQ(TBlockGroup::FindSystemCategory(3), nullptr);
    EXPECT_EQ(TBlockGroup::GetUserCategory(), &BlockCategoryTable[5]);

    // An instrument can be in several blocks, so these rows fix which one wins. Future 2 is in
    // blocks 0, 2 and 3, and the custom market, 3, is chosen.
    const struct {
        STKPTR instrument;
        int block;
    } owners[] = {
        {Stk(kFutures, 2), 3}, // the custom market before the whole market
        {Stk(kFutures, 0), 0}, // the whole market before its group
        {Stk(kAbroad, 0), 10}, // any other block
        {Stk(kFinancial, 1), 0}, // held by none: the first shown block
    };
    for (const auto& o : owners)
        EXPECT_EQ(TBlockGroup::FindBlockOfInstrument(o.instrument), o.block) << o.instrument.ToInt();

    TBlockGroup::ClearTables(true);
    // With the tables empty there is not even a first block to fall back on.
    EXPECT_EQ(TBlockGroup::FindBlockOfInstrument(Stk(kFutures, 0)), -1);
}

TEST_F(StandardBlocksTest, UserBlocksAreMadeFilledRenamedSavedAndReadBack)
{
    Build();
    BlockRecord* b = TBlockGroup::NewUserBlock(u8"自选股"_gbk.c_str());
    ASSERT_NE(b, nullptr);
    // The id is kept because the calls that follow take ids, and the record pointer is not used
    // again after the reload.
    const int id = b->id;
    EXPECT_EQ(b->position, 1);
    // Each successful edit also saves, which is why the file can be compared below without a call
    // to save.
    EXPECT_TRUE(TBlockGroup::AddUserBlockMember(id, Stk(kStocks, 2)));
    EXPECT_TRUE(TBlockGroup::AddUserBlockMember(id, Stk(kFutures, 1)));
    EXPECT_FALSE(TBlockGroup::AddUserBlockMember(id, Stk(kStocks, 2))); // already a member
    EXPECT_FALSE(TBlockGroup::AddUserBlockMember(9, Stk(kStocks, 2)));  // a shared block
    EXPECT_TRUE(TBlockGroup::RenameUserBlock(id, "Watch"));
    EXPECT_TRUE(TBlockGroup::AddUserBlockMember(10, Stk(kFinancial, 0)));

    // The member that names nothing today keeps its place in the file.
    EXPECT_EQ(dir.Read("user/blocks.ini"), IniText({"[FileInfo]", "Version=1", "[Mine]", "I1=nomkt X1", "I2=cme GCM4",
                                                    "I3=cffex IF1405", "[Watch]", "I1=sh 600036", "I2=fut1 SR409"}));
    // The folder is listed after several saves; anything a save leaves behind beside the file
    // would show up as an extra name.
    std::vector<std::string> userFiles;
    for (const auto& entry : std::filesystem::directory_iterator(dir.User()))
        userFiles.push_back(entry.path().filename().string());
    std::sort(userFiles.begin(), userFiles.end());
    EXPECT_EQ(userFiles, (std::vector<std::string>{"blocks.ini", "data"})); // no temporary file left

    TBlockGroup::Reload();
    // Looked up by name again, since the reload has rebuilt the tables.
    const BlockRecord* watch = TBlockGroup::FindBlockByName("Watch");
    ASSERT_NE(watch, nullptr);
    EXPECT_EQ(watch->kind, BLOCK_USER);
    EXPECT_EQ(Members(*watch), (std::vector<STKPTR>{Stk(kStocks, 2), Stk(kFutures, 1)}));

    EXPECT_TRUE(TBlockGroup::RemoveUserBlockMember(watch->id, Stk(kStocks, 2)));
    EXPECT_TRUE(TBlockGroup::RemoveUserBlockMember(10, Stk(kAbroad, 0)));
    // The lines are renumbered after a removal: IF1405 moves from I3 to I2. A gap would make the
    // next load stop early and lose the members behind it.
    EXPECT_EQ(dir.Read("user/blocks.ini"), IniText({"[FileInfo]", "Version=1", "[Mine]", "I1=nomkt X1",
                                                    "I2=cffex IF1405", "[Watch]", "I1=fut1 SR409"}));
    EXPECT_TRUE(messages.empty());
}

TEST_F(StandardBlocksTest, NamesThatTheFileCannotKeepApartAreRefused)
{
    Build();
    // This gives the first row its rival: "other" differs from it only in case.
    ASSERT_NE(TBlockGroup::NewUserBlock("Other"), nullptr);
    const std::string before = dir.Read("user/blocks.ini");
    // The limit counts GBK bytes and not characters. The sixteen letters and the eight Chinese
    // characters both take 16 bytes, one more than the 15 allowed.
    const struct {
        const char* name; // UTF-8
        const char* message;
    } refused[] = {
        {"other", "已有同名板块(名称不分大小写)：Other"},
        {"ABCDEFGHIJKLMNOP", "板块名称太长，最多15个字节"},
        {"六个汉字八个字节", "板块名称太长，最多15个字节"},
        {"", "板块名称不能为空"},
        {"a]b", "板块名称含有不能使用的字符"},
        {"a\nb", "板块名称含有不能使用的字符"},
        {" lead", "板块名称含有不能使用的字符"},
        {"FILEINFO", "板块名称不能使用FileInfo"},
    };
    for (const auto& r : refused) {
        messages.clear();
        EXPECT_EQ(TBlockGroup::NewUserBlock(Utf8ToGbk(r.name).c_str()), nullptr) << r.name;
        EXPECT_EQ(messages, std::vector<std::string>{r.message}) << r.name;
        // Renaming goes through the same rules as creating, so every row is tried both ways.
        EXPECT_FALSE(TBlockGroup::RenameUserBlock(10, Utf8ToGbk(r.name).c_str())) << r.name;
    }
    EXPECT_EQ(Name(B(10)), "Mine");
    // A refused name must leave the file as it was, byte for byte.
    EXPECT_EQ(dir.Read("user/blocks.ini"), before);

    // A block of another category may share the name; the block itself may change its case.
    EXPECT_NE(TBlockGroup::NewUserBlock(u8"自选1"_gbk.c_str()), nullptr);
    EXPECT_TRUE(TBlockGroup::RenameUserBlock(10, "MINE"));
}

TEST_F(BlockTest, BlocksOfTheFileThatCollideAreNotMergedBySaving)
{
    // Two ways for sections to become one: names that differ only in case, and 17-letter names
    // that share their first 15 letters and are equal once cut to the length a block can hold.
    const std::string collisions[] = {
        IniText({"[FileInfo]", "Version=1", "[ab]", "I1=sh 600000", "[AB]", "I1=sh 600036"}),
        IniText({"[FileInfo]", "Version=1", "[ABCDEFGHIJKLMNOPQ]", "I1=sh 600000", "[ABCDEFGHIJKLMNOXY]",
                 "I1=sh 600036"}),
    };
    for (const std::string& file : collisions) {
        dir.Write("user/blocks.ini", file);
        Build();
        messages.clear();
        // Saving is refused as a whole, because writing both blocks under one name would mix their
        // members.
        EXPECT_FALSE(TBlockGroup::SaveUserBlocks());
        EXPECT_EQ(messages.size(), 1u);
        EXPECT_EQ(dir.Read("user/blocks.ini"), file);
        // The owner is released before the next round, so that the second file is loaded into a
        // fresh one.
        group.reset();
    }
}

TEST_F(BlockTest, ChineseNamesThatDifferInALetterLikeSecondByteStayTwoBlocks)
{
    // 0xB0 0x41 and 0xB0 0x61 are two characters; only ASCII letters fold.
    const std::string upper = "\xB0\x41", lower = "\xB0\x61";
    // Put together from raw bytes, because the names are already GBK and IniText would convert
    // them as if they were UTF-8.
    const std::string file = "[FileInfo]\r\nVersion=1\r\n[" + upper + "]\r\nI1=sh 600000\r\n[" + lower +
                             "]\r\nI1=sh 600036\r\n";
    dir.Write("user/blocks.ini", file);
    Build();
    messages.clear();
    EXPECT_TRUE(TBlockGroup::SaveUserBlocks());
    EXPECT_EQ(dir.Read("user/blocks.ini"), file);

    ASSERT_NE(TBlockGroup::NewUserBlock("\xB1\x42"), nullptr);
    EXPECT_NE(TBlockGroup::NewUserBlock("\xB1\x62"), nullptr);
    EXPECT_EQ(TBlockGroup::NewUserBlock("\xB1\x42"), nullptr); // the same name twice is still refused
    // The save and the first two names pass without a message, so the only one comes from the
    // repeated name.
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(BlockTest, OldFormIsReadAndRewrittenInTheCurrentForm)
{
    // The old form has no FileInfo section and no numbered keys. The lines cover a plain entry,
    // one with a numeric prefix, two that name nothing, an empty line and one with leading blanks.
    dir.Write("user/blocks.ini", IniText({"[旧板块]", "sh 600000", "01xx600036", "cffex IF9999", "99xxABC", "", "[Second]",
                                          "  fut1 SR405"}));
    Build();
    const BlockRecord* old = TBlockGroup::FindBlockByName(u8"旧板块"_gbk.c_str());
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->kind, BLOCK_USER);
    // Only the two lines that name a known instrument become members, while the rewritten file
    // below keeps the other two as well.
    EXPECT_EQ(Members(*old), (std::vector<STKPTR>{Stk(kStocks, 1), Stk(kStocks, 2)}));
    const BlockRecord* second = TBlockGroup::FindBlockByName("Second");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->position, 1);
    EXPECT_EQ(Members(*second), (std::vector<STKPTR>{Stk(kFutures, 0)}));
    // Loading alone rewrites the file. The entry 01xx600036 comes back as "sh 600036", the unknown
    // 99xxABC stays as it was, and the empty line is dropped.
    EXPECT_EQ(dir.Read("user/blocks.ini"),
              IniText({"[FileInfo]", "Version=1", "[旧板块]", "I1=sh 600000", "I2=sh 600036", "I3=cffex IF9999",
                       "I4=99xxABC", "[Second]", "I1=fut1 SR405"}));
    EXPECT_EQ(dir.Read("cfg/blocks.ini"), IniText({"[FileInfo]", "Version=1"})) << "a missing shared file is made";
}

TEST_F(BlockTest, DeletedRecordsAreHandedOutAgainEvenWhenTheTableIsFull)
{
    Build();
    BlockRecord* first = TBlockGroup::NewUserBlock("one");
    BlockRecord* second = TBlockGroup::NewUserBlock("two");
    ASSERT_TRUE(first && second);
    // Ids are noted first, since the record of the first block is about to be given up.
    const int firstId = first->id, secondId = second->id;
    EXPECT_TRUE(TBlockGroup::DeleteUserBlock(firstId));
    EXPECT_EQ(TBlockGroup::GetBlock(firstId), nullptr);
    // The blocks behind a deleted one move up within their category, while their ids stay as they
    // are.
    EXPECT_EQ(B(secondId).position, 0);
    EXPECT_EQ(dir.Read("user/blocks.ini"), IniText({"[FileInfo]", "Version=1", "[two]"}));

    BlockRecord* again = TBlockGroup::NewBlock();
    ASSERT_NE(again, nullptr);
    // A freed record is used before the table grows, so an id can come to stand for another block
    // after a delete.
    EXPECT_EQ(again->id, firstId);
    EXPECT_EQ(Name(*again), "板块0" + std::to_string(firstId));

    while (TBlockGroup::NewBlock()) {
    }
    EXPECT_EQ(BlockCount, kMaxBlocks);
    // The record is released directly through its flag; it belongs to no user category, so the
    // normal delete would not fit. With the table full this is the only free place, and the call
    // after the next must fail again.
    BlockTable[700].inUse = 0;
    BlockRecord* reused = TBlockGroup::NewBlock();
    ASSERT_NE(reused, nullptr);
    EXPECT_EQ(reused->id, 700);
    EXPECT_EQ(TBlockGroup::NewBlock(), nullptr);
}

TEST_F(BlockTest, BuildersStayWithinTheTables)
{
    Build();
    // One hundred more than a block can hold. Members beyond the limit are cut off and the block
    // is still made.
    std::vector<STKPTR> many(kMaxBlockMembers + 100, Stk(kStocks, 1));
    const int big = TBlockGroup::AddCustomMarketBlock("big", many.data(), static_cast<int>(many.size()));
    ASSERT_GE(big, 0);
    EXPECT_EQ(B(big).memberCount, kMaxBlockMembers);
    // MarketCount is the first index past the end, and group 2 in the next check does not exist
    // among the stocks; both give -1 and no block.
    EXPECT_EQ(TBlockGroup::AddMarketBlock("none", MarketCount), -1);
    EXPECT_EQ(TBlockGroup::AddGroupBlock("none", kStocks, 2), -1);

    while (TBlockGroup::NewCategory(BLOCKCAT_USER, "x")) {
    }
    EXPECT_EQ(BlockCategoryCount, kMaxBlockCategories);
    // The table is emptied and filled with user categories alone, so there is no market category
    // and no room to make one. The builders must then fail and leave no block behind without a
    // category.
    TBlockGroup::ClearTables(true);
    while (TBlockGroup::NewCategory(BLOCKCAT_USER, "x")) {
    }
    EXPECT_EQ(TBlockGroup::GetMarketCategory(), nullptr);
    EXPECT_EQ(TBlockGroup::AddMarketBlock("sh", kStocks), -1);
    EXPECT_EQ(TBlockGroup::AddCustomMarketBlock("c", many.data(), 1), -1);
    EXPECT_EQ(BlockCount, 0);
}

TEST_F(BlockTest, SystemTypesBeyondTheCategoryTableAddNothing)
{
    std::string types(kBlockTypeHead, '\0');
    // Forty types, more than the table has room for, each with one block of its own.
    for (uint8_t code = 1; code <= 40; ++code) {
        BlockTypeRecord r{};
        r.typeCode = code;
        std::snprintf(r.name, sizeof r.name, "T%u", code);
        types += RecordBytes(r);
        dir.Write("cfg/Block/Block" + std::to_string(code) + ".idx", BlockIndexFile({{code, "b"}}));
    }
    dir.Write("cfg/Block/BlockType.idx", types);
    Build();
    EXPECT_EQ(BlockCategoryCount, kMaxBlockCategories);
    // Every type that fits adds two blocks, its heading and its one entry. The heading of type n
    // therefore has id 2 x (n - 1), which makes 62 for T32.
    EXPECT_EQ(BlockCount, 2 * kMaxBlockCategories);
    // The user category comes last in the loading order and finds no place left.
    EXPECT_EQ(TBlockGroup::GetUserCategory(), nullptr);
    EXPECT_EQ(GbkToUtf8(BlockCategoryTable[31].name), "T32板块");
    EXPECT_EQ(GbkToUtf8(BlockTable[62].name), "^T32板块");
}

TEST_F(BlockTest, ShortAndDamagedSystemFilesKeepWhatWasRead)
{
    // The two bytes at the end are less than one record and must be ignored.
    dir.Write("cfg/Block/BlockType.idx", BlockTypeFile({{5, "很长的类型名称用来截断"}}) + "xx");
    // Three entries announced, two present; the member file breaks off.
    dir.Write("cfg/Block/Block5.idx", BlockIndexFile({{1, "甲"}, {2, "乙"}}, 3));
    // Five members are announced and two are present, followed by a broken piece. The count in the
    // file must not be trusted beyond its length.
    dir.Write("cfg/Block/1.dat", BlockMemberFile(1, {{1000, "600000"}, {2200, "SR409"}}, 5) + "short");
    // Three bytes do not even fill the seven-byte head of a member file, so the block stays
    // without members.
    dir.Write("cfg/Block/2.dat", "abc");
    Build();
    ASSERT_EQ(BlockCount, 3);
    // Seven characters take 14 bytes and an eighth would need 16, so the cut falls after the
    // seventh and the usual ending 板块 finds no room.
    EXPECT_EQ(GbkToUtf8(BlockCategoryTable[0].name), "很长的类型名称"); // 15 bytes, no half character
    EXPECT_EQ(Name(B(0)), "^很长的类型名称");
    EXPECT_EQ(Members(B(1)), (std::vector<STKPTR>{Stk(kStocks, 1), Stk(kFutures, 1)}));
    EXPECT_EQ(B(2).memberCount, 0);
}

TEST_F(BlockTest, AFailedSaveIsReportedNotTakenForDone)
{
    Build();
    BlockRecord* b = TBlockGroup::NewUserBlock("one");
    ASSERT_NE(b, nullptr);
    // The path is turned to a folder that does not exist, so the next save has nowhere to write.
    std::strcpy(TBlockGroup::GetUserCategory()->path, "..\\missing\\blocks.ini");
    messages.clear();
    // The result tells whether the change was saved, not only whether the instrument was accepted.
    EXPECT_FALSE(TBlockGroup::AddUserBlockMember(b->id, Stk(kStocks, 1)));
    EXPECT_EQ(messages, std::vector<std::string>{"板块文件保存失败：..\\missing\\blocks.ini"});
    EXPECT_FALSE(dir.Exists("missing"));
}

TEST_F(BlockTest, LongSectionListsAreReadWhole)
{
    // Five hundred names fill more than 4,096 bytes of list; 2,000 lines of
    // one old-form section more than 16,384.
    std::string file = "[FileInfo]\r\nVersion=1\r\n";
    // Block0 to Block499 with one end byte each take 10 x 7 + 90 x 8 + 400 x 9 = 4390 bytes, just
    // over 4,096.
    for (int i = 0; i < 500; ++i)
        file += "[Block" + std::to_string(i) + "]\r\nI1=sh 600000\r\n";
    dir.Write("user/blocks.ini", file);
    std::string old = "[Big]\r\n";
    // Each line takes ten bytes with its end byte, so the section comes to 20,000 bytes.
    for (int i = 0; i < 2000; ++i)
        old += "sh 600036\r\n";
    dir.Write("cfg/blocks.ini", old);
    Build();
    EXPECT_EQ(TBlockGroup::GetUserCategory()->blockCount, 500);
    // The last name is the one that a list cut short would lose first.
    const BlockRecord* last = TBlockGroup::FindBlockByName("Block499");
    const BlockRecord* big = TBlockGroup::FindBlockByName("Big");
    ASSERT_TRUE(last && big);
    EXPECT_EQ(last->memberCount, 1);
    EXPECT_EQ(big->memberCount, 2000);
}

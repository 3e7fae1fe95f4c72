#include "marketdata/BlockFixture.h"

using namespace fixture;

namespace {

std::vector<UserMarketRecord> ThreeGroupsUnder(bool container)
{
    return {
        Branch(1, -1, "商品", container),
        GroupNode(2, 1, "白糖", 2200, "SR"),
        GroupNode(3, 1, "铜", 2200, "CU"),
        GroupNode(4, 1, "A股", 1000, "a"),
    };
}

CUserMarketMgr& Tree() { return *CUserMarketMgr::Instance(); }

std::vector<int> Ids(const std::vector<CUserMarketBaseNode*>& nodes)
{
    std::vector<int> ids;
    for (const CUserMarketBaseNode* n : nodes)
        ids.push_back(n->Id());
    return ids;
}

} // namespace

TEST_F(BlockTest, ContainerBranchesGiveGroupBlocksOtherBranchesOneBlock)
{
    dir.Write("cfg/usrmkt.dat", UserMarketFile(ThreeGroupsUnder(true)));
    Build();
    ASSERT_EQ(BlockCount, 3);
    EXPECT_EQ(Name(B(0)), "白糖");
    EXPECT_EQ(Name(B(2)), "A股");
    EXPECT_EQ(Members(B(2)), (std::vector<STKPTR>{Stk(kStocks, 1), Stk(kStocks, 2)}));
    EXPECT_EQ(Tree().FindNode(1)->blockId, -1);
    EXPECT_EQ(Tree().FindNode(3)->blockId, 1);
    EXPECT_EQ(Tree().FindNode(1)->GetVisibleChildCount(), 3);
    group.reset();

    dir.Write("cfg/usrmkt.dat", UserMarketFile(ThreeGroupsUnder(false)));
    Build();
    ASSERT_EQ(BlockCount, 1);
    EXPECT_EQ(Name(B(0)), "商品");
    EXPECT_EQ(B(0).kind, BLOCK_CUSTOM_MARKET);
    EXPECT_EQ(Members(B(0)), (std::vector<STKPTR>{Stk(kFutures, 0), Stk(kFutures, 1), Stk(kFutures, 2), Stk(kStocks, 1),
                                                  Stk(kStocks, 2)}));
    EXPECT_EQ(Tree().FindNode(1)->blockId, 0);
    EXPECT_EQ(Tree().FindNode(2)->blockId, -1);
    EXPECT_EQ(Tree().FindNode(1)->GetVisibleChildCount(), 0);
    EXPECT_EQ(Tree().FindNode(1)->GetChildCount(), 3);
}

TEST(UserMarketNames, LongNamesKeepTheirLastTwelveBytesWithoutSplittingACharacter)
{
    const struct {
        std::string name;
        std::string block;
    } cases[] = {
        {"ABCDEFGHIJKLMNOPQRST", "IJKLMNOPQRST"},
        {"ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMNO"},
        {"ABCDEFGHIJKLMNOP", "EFGHIJKLMNOP"},
        {"", ""},
        {u8"上海期货交易所铜铝锌"_gbk, u8"交易所铜铝锌"_gbk},
        // Byte 5 is the second byte of 金: the name starts with the next character.
        {u8"中国金融期货A交易"_gbk, u8"融期货A交易"_gbk},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CUserMarketBaseNode::BlockName(c.name.c_str()), c.block) << c.name;
}

TEST_F(BlockTest, TreeFileIsReadWholeOrNotAtAll)
{
    Load();
    // A missing file is an empty tree, not a failure.
    EXPECT_EQ(Tree().Load("..\\cfg\\usrmkt.dat"), 1);
    EXPECT_EQ(Tree().NodeCount(), 0);

    dir.Write("cfg/usrmkt.dat", std::string(30, 'H'));
    EXPECT_EQ(Tree().Load("..\\cfg\\usrmkt.dat"), 0);
    EXPECT_EQ(Tree().NodeCount(), 0);

    UserMarketRecord odd = Node(5, -1, "odd", 7);
    dir.Write("cfg/usrmkt.dat", UserMarketFile({Branch(1, -1, "a", true), odd, StockNode(2, 1, "s", 3000, "gcm4"),
                                                StockNode(3, 1, "none", 3000, "XX")}) + "partial");
    EXPECT_EQ(Tree().Load("..\\cfg\\usrmkt.dat"), 1);
    EXPECT_EQ(std::string(Tree().Header(), kUserMarketHeaderSize), std::string(kUserMarketHeaderSize, 'H'));
    EXPECT_EQ(Ids(Tree().GetTopLevelNodes()), (std::vector<int>{1}));
    EXPECT_EQ(Tree().FindNode(5), nullptr);
    EXPECT_EQ(Tree().IndexOf(3), 2);
    auto* stock = dynamic_cast<CUserMarketStockNode*>(Tree().FindNode(2));
    ASSERT_NE(stock, nullptr);
    EXPECT_EQ(stock->GetStkPtr(), Stk(kAbroad, 0));
    EXPECT_EQ(Tree().FindNode(3)->blockId, -1);
    EXPECT_EQ(Tree().FindNode(3)->GetStocks(nullptr), 0);
    EXPECT_EQ(Tree().FindNode(1)->GetStocks(nullptr), 1);
    CUserMarketMgr::DestroyInstance();
}

TEST_F(BlockTest, OddParentsAndCrowdedBranchesCannotRunAway)
{
    std::vector<UserMarketRecord> records = {
        Branch(1, -1, "root", true),
        Branch(2, 1, "loop", true),
        Branch(1, 2, "again", false), // a repeated id under its own grandchild
        Branch(3, 3, "self", true),
        Branch(4, -1, "wide", false),
    };
    for (int16_t i = 0; i < 40; ++i)
        records.push_back(StockNode(static_cast<int16_t>(100 + i), 4, "s", 1000, "600000"));
    dir.Write("cfg/usrmkt.dat", UserMarketFile(records));
    Build();

    EXPECT_EQ(Tree().FindNode(2)->GetChildCount(), 0);
    EXPECT_EQ(Ids(Tree().GetChildren(3)), (std::vector<int>{}));
    EXPECT_EQ(Tree().GetChildren(-1).size(), 0u);
    const CUserMarketBaseNode* wide = Tree().FindNode(4);
    EXPECT_EQ(wide->GetChildCount(), kMaxBranchChildren);
    EXPECT_EQ(wide->GetChildId(31), 131);
    EXPECT_EQ(wide->GetChildId(32), -1);
    ASSERT_EQ(BlockCount, 1);
    EXPECT_EQ(B(0).memberCount, kMaxBranchChildren);
}

TEST_F(BlockTest, WholeMarketNodeAtTheTopIsNamedAfterItself)
{
    dir.Write("cfg/usrmkt.dat", UserMarketFile({GroupNode(1, -1, "上海", 1000, "allgrp"),
                                                GroupNode(2, -1, "无此市场", 9999, "ALLGRP")}));
    Build();
    ASSERT_EQ(BlockCount, 1);
    EXPECT_EQ(Name(B(0)), "上海");
    EXPECT_EQ(B(0).memberCount, 3);
    EXPECT_EQ(Tree().FindNode(2)->blockId, -1);
    EXPECT_EQ(Tree().FindNode(2)->GetStocks(nullptr), 0);
}

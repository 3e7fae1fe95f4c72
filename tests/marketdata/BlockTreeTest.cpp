/*
 * Turns a user market tree into a menu and checks the shape of the menu and the links between
 * items and tree nodes. The tree is written as a file, loaded by Build and then handed to the menu
 * builder; the outcome is compared as one line of text. Links are followed in both directions, and
 * the items are clicked and checked again after a reload.
 */
#include "marketdata/BlockFixture.h"

#include "marketdata/BlockTree.h"
#include "platform/VclMenus.h"

using namespace fixture;

namespace {

// Captions of an item's entries, sub-menus in brackets.
std::string Outline(const TMenuItem* item)
{
    std::string s;
    // Separators are items like any other and show up as "-", so their places are checked as well.
    for (int i = 0; i < item->Count(); ++i) {
        const TMenuItem* sub = item->Items(i);
        s += (s.empty() ? "" : " ") + GbkToUtf8(sub->Caption());
        if (sub->Count() > 0)
            s += " [" + Outline(sub) + "]";
    }
    return s;
}

} // namespace

TEST_F(BlockTest, BlockMenuFollowsTheTreeWithSeparatorsCaptionsAndTags)
{
    // The nodes cover the cases the builder tells apart: branches that are containers or not,
    // whole-market and single groups, stocks, an empty container and an unknown type, 9.
    dir.Write("cfg/usrmkt.dat",
              UserMarketFile({Branch(1, -1, "期货", true), GroupNode(2, 1, "全部", 2200, "allgrp"),
                              GroupNode(3, 1, "白糖", 2200, "SR"), GroupNode(4, 1, "铜", 2200, "CU"),
                              Branch(10, -1, "金属", false), StockNode(12, 10, "沪铜", 2200, "cu2405"),
                              Node(15, -1, "其他", 9), Branch(20, -1, "混合", true), Branch(21, 20, "甲", false),
                              StockNode(24, 21, "浦发", 1000, "600000"), StockNode(22, 20, "乙", 1000, "600036"),
                              Branch(30, 20, "丙", true)}));
    Build();
    int clicks = 0;
    TMenuItem n2(nullptr);
    n2.SetCaption(u8"板块"_gbk);
    {
        TMenuItem templateItem(nullptr);
        templateItem.OnClick = [&clicks](TObject*) { ++clicks; };
        // The click handler is taken from the template item, which is destroyed right after this
        // call.
        CBlockTreeMgr::Instance()->BuildMarketMenu(&n2, &templateItem);
    }
    // The whole-market group gets a fixed caption and not its own name. Branches that are no
    // containers, such as 金属, hide their stocks, and the node of type 9 is left out.
    EXPECT_EQ(Outline(&n2), "期货 [所有品种 - 白糖 铜] 金属 混合 [甲 - 乙 丙]");

    CUserMarketMgr& tree = *CUserMarketMgr::Instance();
    TMenuItem* futures = n2.Items(0);
    EXPECT_EQ(CBlockTreeMgr::NodeOfItem(futures), tree.FindNode(1));
    EXPECT_EQ(tree.FindNode(1)->menuItem, futures);
    EXPECT_EQ(CBlockTreeMgr::NodeOfItem(futures->Items(2)), tree.FindNode(3));
    EXPECT_EQ(tree.FindNode(2)->menuItem, futures->Items(0));
    EXPECT_EQ(CBlockTreeMgr::NodeOfItem(futures->Items(1)), nullptr); // the separator
    TMenuItem* stock = n2.Items(2)->Items(2);
    EXPECT_EQ(CBlockTreeMgr::NodeOfItem(stock), tree.FindNode(22));
    // A stock's item leads to its node, but the node does not point back.
    EXPECT_EQ(tree.FindNode(22)->menuItem, nullptr);

    // The items keep the handler after the template is gone, and survive a reload.
    futures->Items(3)->Click();
    stock->Click();
    EXPECT_EQ(clicks, 2);
    TBlockGroup::Reload();
    // The reload makes the node find the same menu item again, by way of the item that was built
    // before it.
    EXPECT_EQ(tree.FindNode(4)->menuItem, futures->Items(3));
    EXPECT_EQ(TBlockGroup::GetBlock(tree.FindNode(4)->blockId)->name, std::string(u8"铜"_gbk));
    CBlockTreeMgr::DestroyInstance();
}

// Block tabs, the user-block commands and the hidden codes of the quote table.
#include "views/ReportFixture.h"

#include "foundation/HotKey.h"
#include "platform/Ini.h"

#include <cstring>

namespace {

std::vector<std::string> Captions(TReport* r)
{
    std::vector<std::string> out;
    for (int i = 0; i < r->Tabs->Tabs()->Count(); ++i)
        out.push_back(GbkToUtf8(r->Tabs->Tabs()->Strings(i)));
    return out;
}

} // namespace

class ReportTabsTest : public ReportTest {
protected:
    BlockRecord* UserBlock(const char* utf8, std::initializer_list<const char*> codes)
    {
        BlockRecord* b = TBlockGroup::NewUserBlock(Utf8ToGbk(utf8).c_str());
        EXPECT_NE(b, nullptr);
        for (const char* c : codes)
            TBlockGroup::AddUserBlockMember(b->id, Stk(c));
        return b;
    }
};

TEST_F(ReportTabsTest, AddingShowsOrSelectsAndClosingMovesToTheNeighbour)
{
    TReport* r = Open(BlockId("上海证券"));
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(r->AddBlockTab(static_cast<uint16_t>(BlockId("中国金融期交所")), false));
    ASSERT_TRUE(r->AddBlockTab(static_cast<uint16_t>(BlockId("郑州商品期交所")), false));
    // A block whose name ends with 市场 would lose it; these do not.
    EXPECT_EQ(Captions(r), (std::vector<std::string>{"上海证券", "中国金融期交所", "郑州商品期交所"}));
    EXPECT_EQ(r->ShownTabIndex, 2);
    EXPECT_EQ(r->ShownBlock->id, BlockId("郑州商品期交所"));
    EXPECT_EQ(r->Attr.BlockCount, 3);
    // The shown block again changes nothing; another tab's block only selects that tab.
    const int serial = r->RequestSerial;
    r->SelectGridRow(3);
    ASSERT_TRUE(r->AddBlockTab(static_cast<uint16_t>(BlockId("郑州商品期交所")), false));
    EXPECT_EQ(r->RequestSerial, serial) << "not reloaded";
    EXPECT_EQ(r->DrawGrid1->Row(), 3);
    ASSERT_TRUE(r->AddBlockTab(static_cast<uint16_t>(BlockId("上海证券")), false));
    EXPECT_EQ(r->TabCount, 3);
    EXPECT_EQ(r->ShownTabIndex, 0);
    // Closing the first of three leaves the former second selected as the first.
    r->N3Click(nullptr);
    EXPECT_EQ(Captions(r), (std::vector<std::string>{"中国金融期交所", "郑州商品期交所"}));
    EXPECT_EQ(r->ShownTabIndex, 0);
    EXPECT_EQ(r->ShownBlock->id, BlockId("中国金融期交所"));
    EXPECT_EQ(r->Attr.CurrentBlock, BlockId("中国金融期交所"));
    GuiTest::DrawPending(r->Handle());
    EXPECT_NE(SaveScreenshot(r->Handle(), "quote-table-tabs"), "");
}

TEST_F(ReportTabsTest, SixtyFourTabsRefuseAnotherWithTheMessage)
{
    TReport* r = Open(BlockId("上海证券"));
    ASSERT_NE(r, nullptr);
    for (int i = 0; r->TabCount < 64; ++i) {
        BlockRecord* b = UserBlock(("自选" + std::to_string(i)).c_str(), {"600000"});
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(r->AddBlockTab(b->id, false));
    }
    BlockRecord* extra = UserBlock("多余", {"600000"});
    ASSERT_NE(extra, nullptr);
    EXPECT_FALSE(r->AddBlockTab(extra->id, false));
    r->Notify(NOTIFY_SHOW, Stk("600000"), extra->id, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "最多只能同时显示 64 个板块。要添加板块，请先移除一些不使用的板块。  ");
    EXPECT_EQ(r->TabCount, 64);
    r->N1Click(nullptr);
    EXPECT_EQ(boxes.size(), 2u) << "添加板块 says the same";
}

TEST_F(ReportTabsTest, DeletedAndRenamedBlocksMoveTheirTabs)
{
    BlockRecord* mine = UserBlock("我的", {"600000", "600519"});
    TReport* r = Open(mine->id);
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(r->AddBlockTab(static_cast<uint16_t>(BlockId("中国金融期交所")), false));
    ASSERT_TRUE(r->AddBlockTab(mine->id, false));
    // A tab follows its block by name: a tab whose id now names another
    // block (ids move when the blocks are loaded again) is put right.
    const int cffex = BlockId("中国金融期交所");
    r->TabBlockIds[1] = static_cast<uint16_t>(BlockId("上海证券"));
    r->Notify(NOTIFY_BLOCK_CHANGED, STKPTR(), mine->id, 0);
    EXPECT_EQ(r->TabBlockIds[1], cffex);
    EXPECT_EQ(r->Attr.Blocks[1], cffex);
    EXPECT_EQ(r->ShownBlock->id, mine->id) << "the shown tab did not change";
    // Renamed: its tab's caption names no block any more; the tab falls back
    // to block 0, which the shown tab then shows.
    ASSERT_TRUE(TBlockGroup::RenameUserBlock(mine->id, GbkLiteral(u8"新名").c_str()));
    r->Notify(NOTIFY_BLOCK_CHANGED, STKPTR(), mine->id, 0);
    ASSERT_NE(TBlockGroup::GetBlock(0), nullptr);
    EXPECT_EQ(r->TabBlockIds[0], 0);
    EXPECT_EQ(r->Attr.Blocks[0], 0);
    EXPECT_EQ(Captions(r)[0], GbkToUtf8(TBlockGroup::GetBlock(0)->name));
    EXPECT_EQ(r->ShownBlock->id, 0);
    // The shown block deleted while two tabs are open: its tab closes.
    r->RemoveBlockTab(0);
    EXPECT_EQ(Captions(r), (std::vector<std::string>{"中国金融期交所"}));
    // The only tab's block deleted: the first block of SysBlocks takes its place.
    r->RemoveBlockTab(BlockId("中国金融期交所"));
    EXPECT_EQ(Captions(r), (std::vector<std::string>{"上海期货交易所"}));
    EXPECT_EQ(r->ShownBlock->id, BlockId("上海期货交易所"));
}

TEST_F(ReportTabsTest, HiddenCodesAreWrittenOnceAndHideOnlyWholeItems)
{
    EXPECT_TRUE(ListHoldsCode("A,AB", "A"));
    EXPECT_TRUE(ListHoldsCode("A,AB", "AB"));
    EXPECT_FALSE(ListHoldsCode("A,AB", "B"));
    EXPECT_FALSE(ListHoldsCode("A,AB", "ABC"));
    EXPECT_FALSE(ListHoldsCode("AB", "A"));

    const int id = BlockId("上海证券");
    TReport* r = Open(id);
    ASSERT_NE(r, nullptr);
    const std::vector<std::string> all = Codes(r);
    r->SelectGridRow(3);
    r->H1Click(nullptr);
    EXPECT_EQ(r->RowCount, 3);
    EXPECT_EQ(GbkToUtf8(HiddenCodes(*r->ShownBlock)), all[2]);
    // Loading the block again keeps it hidden; hiding another appends it.
    bool allow = true;
    r->TabsChange(nullptr, 0, allow);
    EXPECT_EQ(r->RowCount, 3);
    const std::vector<std::string> shown = Codes(r);
    EXPECT_EQ(std::find(shown.begin(), shown.end(), all[2]), shown.end());
    r->SelectGridRow(1);
    r->H1Click(nullptr);
    EXPECT_EQ(GbkToUtf8(HiddenCodes(*r->ShownBlock)), all[2] + "," + all[0]);
    // 取消隐藏 shows them all again.
    r->W1Click(nullptr);
    EXPECT_EQ(Codes(r), all);
    EXPECT_EQ(HiddenCodes(*r->ShownBlock), "");
}

TEST_F(ReportTabsTest, AddToUserBlockAndDeleteChangeTheUserBlockFile)
{
    BlockRecord* mine = UserBlock("自选股", {"600000"});
    TReport* r = Open(BlockId("上海证券"));
    ASSERT_NE(r, nullptr);
    r->SelectGridRow(4);
    const std::string code = GetCodeRecord(r->RowInstrument(3))->code;
    r->PopupMenu1Popup(nullptr);
    ASSERT_GE(r->A1->Count(), 1);
    TMenuItem* item = nullptr;
    for (int i = 0; i < r->A1->Count(); ++i)
        if (r->A1->Items(i)->Tag() == mine->id)
            item = r->A1->Items(i);
    ASSERT_NE(item, nullptr);
    item->Click();
    EXPECT_EQ(mine->memberCount, 2);
    EXPECT_NE(dir.Read("user/blocks.ini").find(code), std::string::npos) << dir.Read("user/blocks.ini");
    ASSERT_FALSE(frame.notices.empty());
    EXPECT_EQ(frame.notices.back(), std::make_pair(int(NOTIFY_BLOCK_CHANGED), int(mine->id)));
    // Again: nothing added, the views are told all the same.
    item->Click();
    EXPECT_EQ(mine->memberCount, 2);
    EXPECT_EQ(frame.notices.size(), 2u);

    // 删除 in the user block's table removes the selected row from the block.
    ASSERT_TRUE(r->AddBlockTab(mine->id, false));
    ASSERT_EQ(r->RowCount, 2);
    r->SelectGridRow(2);
    r->PopupMenu1Popup(nullptr);
    EXPECT_TRUE(r->N9->Visible);
    WORD key = VK_DELETE;
    r->DrawGrid1KeyDown(r->DrawGrid1, key, TShiftState());
    EXPECT_EQ(mine->memberCount, 1);
    EXPECT_EQ(r->RowCount, 1);
    EXPECT_EQ(r->DrawGrid1->Row(), 1) << "the row above is selected";
    EXPECT_EQ(dir.Read("user/blocks.ini").find(code), std::string::npos);
}

TEST_F(ReportTabsTest, MenuCaptionsCarryTheUsersHotkeys)
{
    const HotKeyEntry saved = HotKeyTable[0], saved1 = HotKeyTable[1];
    HotKeyTable[0] = HotKeyEntry{};
    HotKeyTable[0].command = 40;
    HotKeyTable[0].flags = HK_CTRL;
    std::strcpy(HotKeyTable[0].key, "M");
    std::strcpy(HotKeyTable[0].name, GbkLiteral(u8"添加板块").c_str());
    HotKeyTable[1] = HotKeyEntry{};
    HotKeyTable[1].command = 41;
    HotKeyTable[1].flags = HK_ENTER;
    std::strcpy(HotKeyTable[1].key, "61");
    std::strcpy(HotKeyTable[1].name, GbkLiteral(u8"预警设置").c_str());
    TReport* r = Open(BlockId("上海证券"));
    ASSERT_NE(r, nullptr);
    r->UpdateMenuHotkeys();
    EXPECT_EQ(GbkToUtf8(r->N1->Caption()), "添加板块      CTRL+M");
    EXPECT_EQ(GbkToUtf8(r->N8->Caption()), "加入预警      61");
    HotKeyTable[1].flags = 0;
    HotKeyTable[1].key[0] = 0;
    r->UpdateMenuHotkeys();
    EXPECT_EQ(GbkToUtf8(r->N8->Caption()), "加入预警(&A)") << "no key: the plain caption";
    HotKeyTable[0] = saved;
    HotKeyTable[1] = saved1;
}

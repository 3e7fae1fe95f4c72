// The column sets in Setting.ini: reading, the pane's columns for Count 0,
// writing back cut to the count, and the set a block gets.
#include "views/ReportFixture.h"

#include "platform/Ini.h"

class ColumnSetsTest : public ReportTest {
protected:
    void Settings(const std::string& text)
    {
        dir.Write("cfg/Setting.ini", text);
        ConfigureMgr::Instance()->ClearCaches();
        FreeTableDefs();
    }
};

TEST_F(ColumnSetsTest, ListsAndCountsAreReadSoundly)
{
    Settings("[TableDef1]\r\nCount=200\r\nId=1,,2,3\r\nColWidth=5,6\r\n"
             "[TableDef2]\r\nCount=3\r\nFixedCol=9\r\nId=abc,7\r\n"
             "[TableDef3]\r\nCount=0\r\n"
             "[TableDef4]\r\nCount=5\r\nId=\r\n");
    MVCDATA_16 pane;
    pane.ColumnCount = 3;
    pane.Columns[0] = 0, pane.Columns[1] = 9, pane.Columns[2] = 6;
    pane.FixedColumns = 1;
    LoadTableDefs(&pane);
    const ColumnSetTableType& t = *ColumnSetTable;
    // Count 200 is 128 at most and never more than the ids given; the empty field is skipped.
    EXPECT_EQ(t.counts[0], 3);
    EXPECT_EQ(t.ids[0][0], 1);
    EXPECT_EQ(t.ids[0][1], 2);
    EXPECT_EQ(t.ids[0][2], 3);
    EXPECT_EQ(t.widths[0][0], 5);
    EXPECT_EQ(t.widths[0][2], -1) << "a short width list leaves -1";
    // A field without digits reads 0; the fixed count stays inside the set.
    EXPECT_EQ(t.counts[1], 2);
    EXPECT_EQ(t.ids[1][0], 0);
    EXPECT_EQ(t.fixed[1], 2);
    // Count 0 takes the pane's columns.
    EXPECT_EQ(t.counts[2], 3);
    EXPECT_EQ(t.ids[2][2], 6);
    EXPECT_EQ(t.widths[2][1], 8);
    EXPECT_EQ(t.fixed[2], 1);
    // An empty Id list takes the default set.
    EXPECT_EQ(t.counts[3], 5);
    EXPECT_EQ(t.ids[3][1], 9);
    // A missing section is the default set of 16 columns.
    EXPECT_EQ(t.counts[7], 16);
    EXPECT_EQ(t.ids[7][15], 2);
    // Loading again keeps the table.
    ColumnSetTable->counts[0] = 1;
    LoadTableDefs(&pane);
    EXPECT_EQ(ColumnSetTable->counts[0], 1);
}

TEST_F(ColumnSetsTest, SavingWritesExactlyCountValuesUnlessTheyRunPast256Characters)
{
    EXPECT_EQ(CutIntList("1,2,3,4", 2), "1,2");
    EXPECT_EQ(CutIntList("1,2,3,4", 0), "");
    EXPECT_EQ(CutIntList("1,2", 5), "1,2");
    Settings("");
    LoadTableDefs(nullptr);
    for (int k = 0; k < 128; ++k)
        ColumnSetTable->ids[1][k] = 10 + k % 80;
    ColumnSetTable->counts[1] = 128;
    SaveTableDefs();
    ConfigureMgr::Instance()->ClearCaches();
    const std::string ids0 = ConfigureMgr::Instance()->GetString(0, "TableDef1", "Id", "");
    EXPECT_EQ(ids0, "0,9,1,3,6,10,11,7,24,8,4,5,12,13,21,2");
    EXPECT_EQ(ConfigureMgr::Instance()->GetString(0, "TableDef1", "ver", ""), "0401");
    const std::string ids1 = ConfigureMgr::Instance()->GetString(0, "TableDef2", "Id", "");
    EXPECT_EQ(std::count(ids1.begin(), ids1.end(), ','), 127) << "128 two-digit ids are written whole";
}

TEST_F(ColumnSetsTest, ABlockGetsTheSetOfItsMarket)
{
    // The stock market (type 0): 沪深300 alone has set 10.
    BlockRecord* sh = TBlockGroup::FindBlockByName(GbkLiteral(u8"上海证券").c_str());
    ASSERT_NE(sh, nullptr);
    EXPECT_EQ(ColumnSetOfBlock(*sh), 1);
    BlockRecord copy = *sh;
    std::strcpy(copy.name, GbkLiteral(u8"沪深300").c_str());
    EXPECT_EQ(ColumnSetOfBlock(copy), 10);
    std::strcpy(copy.name, GbkLiteral(u8"沪深300 ").c_str());
    EXPECT_EQ(ColumnSetOfBlock(copy), 1);
    // Futures (type 1): market 2300 has set 9, 2100 set 0.
    EXPECT_EQ(ColumnSetOfBlock(*TBlockGroup::FindBlockByName(GbkLiteral(u8"中国金融期交所").c_str())), 9);
    EXPECT_EQ(ColumnSetOfBlock(*TBlockGroup::FindBlockByName(GbkLiteral(u8"上海期货交易所").c_str())), 0);
    copy.kind = BLOCK_USER;
    EXPECT_EQ(ColumnSetOfBlock(copy), 6);
    EXPECT_STREQ(ColumnTitle(88), "---");
    EXPECT_STREQ(ColumnTitle(-1), "---");
}

TEST_F(ColumnSetsTest, AColumnDragChangesTheSharedSetWhichIsSavedAtShutdown)
{
    TReport* r = Open(BlockId("上海证券"));
    ASSERT_NE(r, nullptr);
    const int set = ColumnSetOfBlock(*r->ShownBlock);
    const int moved = ColumnSetTable->ids[set][5];
    r->DrawGrid1ColumnMoved(r->DrawGrid1, 5, 3);
    EXPECT_EQ(ColumnSetTable->ids[set][3], moved);
    EXPECT_EQ(r->Attr.Columns[3], moved);
    SaveTableDefs();
    ConfigureMgr::Instance()->ClearCaches();
    const std::string ids = ConfigureMgr::Instance()->GetString(0, "TableDef" + std::to_string(set + 1), "Id", "");
    int32_t saved[kMaxSetColumns];
    ASSERT_GT(ParseIntList(saved, kMaxSetColumns, ids.c_str()), 3);
    EXPECT_EQ(saved[3], moved);
    // A second table of the same set lays its columns out from the moved set.
    FreeTableDefs();
    ConfigureMgr::Instance()->ClearCaches();
    TReport* again = Open(BlockId("上海证券"));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Attr.Columns[3], moved);
}

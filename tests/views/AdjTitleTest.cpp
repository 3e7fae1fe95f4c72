/*
 * Drives the column set editor through its lists, edits and buttons. A test loads the sets into
 * the dialog, changes them and looks at the dialog's own copy; the table in use and the stored
 * names change on OK and not before. The fixture keeps the two sources apart: the table has six
 * columns a set with ids from 10, while Setting.ini describes one set with the ids 0, 1 and 2.
 */
#include "views/AdjTitle.h"

#include "controls/XPEdit.h"
#include "controls/XPListBox.h"
#include "controls/XPTabControl.h"
#include "foundation/ConfigureMgr.h"
#include "foundation/UserFolder.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "support/FullDisk.h"
#include "support/GuiTest.h"
#include "support/Screenshot.h"
#include "support/TempFolder.h"
#include "views/ViewDialogs.h"

#include <memory>

namespace {

class AdjTitleTest : public ProgramFolderTest {
public:
    static void SetUpTestSuite() { GuiTest::SetUpTestSuite(); }

protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        // The manager is one shared instance, so values cached from an earlier test's folder have
        // to go before this test's Setting.ini is read.
        ConfigureMgr::Instance()->ClearCaches();
        // Sections are numbered one higher than the sets: TableDef3 belongs to index 2 and
        // TableDef4 to index 3. The ids and widths given for TableDef3 are what Restore brings
        // back.
        dir.Write("cfg/Setting.ini", std::string("[TableDef3]\r\nName=") + u8"期货"_gbk +
                                         "\r\nCount=3\r\nId=0,1,2\r\nColWidth=4,5,6\r\n[TableDef4]\r\nName=" +
                                         u8"商品期货主力合约"_gbk + "\r\n");
        table = std::make_unique<ColumnSetTableType>();
        for (int k = 0; k < kColumnSets; ++k) {
            table->counts[k] = 6;
            table->fixed[k] = 1;
            for (int i = 0; i < 6; ++i) {
                table->ids[k][i] = 10 + i;
                table->widths[k][i] = 8;
            }
        }
    }
    void TearDown() override
    {
        ConfigureMgr::Instance()->ClearCaches();
        ProgramFolderTest::TearDown();
    }
    std::vector<int> Ids(const ColumnSetEdit& s) { return std::vector<int>(s.ids, s.ids + s.count); }
    std::vector<AnsiString> Items(TCustomListBox* l)
    {
        std::vector<AnsiString> out;
        for (int i = 0; i < l->Count(); ++i)
            out.push_back(l->Items()->Strings(i));
        return out;
    }
    void Select(TCustomListBox* l, std::initializer_list<int> rows)
    {
        l->ClearSelection();
        for (int r : rows)
            l->SetSelected(r, true);
    }
    // Leaves set 2 with the ids 11 to 15 under a new name, in the dialog's copy alone.
    // SelectColumnSet comes first, since the edit and the list act on the set it makes current.
    void RenameThirdSetAndDropItsFirstColumn(TAdjTitle& d)
    {
        d.SelectColumnSet(2, TAdjTitle::mdQuoteTables, *table);
        d.Edit4->SetText("Renamed");
        Select(d.ListBox1, {0});
        d.RemoveClick(nullptr);
    }
    std::unique_ptr<ColumnSetTableType> table;
};

TEST_F(AdjTitleTest, RemoveMoveAndAddKeepListsAndSetInStep)
{
    TAdjTitle d(nullptr);
    d.SelectColumnSet(0, TAdjTitle::mdQuoteTables, *table);
    EXPECT_EQ(d.XPTabControl1->Tabs()->Count(), kColumnSets);
    EXPECT_EQ(d.XPTabControl1->Tabs()->Strings(2), u8"期货"_gbk);
    EXPECT_EQ(d.XPTabControl1->Tabs()->Strings(0), u8"未命名"_gbk);
    // Sixteen bytes of name: cut to seven whole characters, not fifteen bytes.
    EXPECT_EQ(d.XPTabControl1->Tabs()->Strings(3), u8"商品期货主力合"_gbk);
    const int available = d.ListBox2->Count();

    // Rows 2 and 4 hold the ids 12 and 14. Both are removed in one click, the slot freed behind
    // the last column is set to -1, and their titles go to the end of the available list.
    Select(d.ListBox1, {2, 4});
    d.RemoveClick(nullptr);
    EXPECT_EQ(Ids(*d.current), (std::vector<int>{10, 11, 13, 15}));
    EXPECT_EQ(d.current->ids[4], -1);
    ASSERT_EQ(d.ListBox2->Count(), available + 2);
    EXPECT_EQ(d.ListBox2->Items()->Strings(available), TAdjTitle::Title(12, 0));
    EXPECT_EQ(d.ListBox2->Items()->Strings(available + 1), TAdjTitle::Title(14, 0));

    // Row 0 cannot go up, so the whole selection stays, row 1 included.
    Select(d.ListBox1, {0, 1});
    d.MoveClick(true);
    EXPECT_EQ(Ids(*d.current), (std::vector<int>{10, 11, 13, 15}));
    // 13 and 15 pass 11 together: 10, 11, 13, 15 becomes 10, 13, 15, 11. The selection goes with
    // them, so a second click would move the same columns on.
    Select(d.ListBox1, {2, 3});
    d.MoveClick(true);
    EXPECT_EQ(Ids(*d.current), (std::vector<int>{10, 13, 15, 11}));
    EXPECT_TRUE(d.ListBox1->Selected(1) && d.ListBox1->Selected(2));
    EXPECT_EQ(d.ListBox1->Items()->Strings(3), TAdjTitle::Title(11, 0));

    Select(d.ListBox2, {available + 1});
    d.AddClick(nullptr);
    EXPECT_EQ(Ids(*d.current), (std::vector<int>{10, 13, 15, 11, 14}));
    EXPECT_EQ(d.current->widths[4], 8);
    EXPECT_TRUE(d.ListBox1->Selected(4));
}

TEST_F(AdjTitleTest, WidthFixedAndNameAreCorrectedAndShown)
{
    TAdjTitle d(nullptr);
    d.SelectColumnSet(2, TAdjTitle::mdQuoteTables, *table);
    d.ListBox1->SetItemIndex(1);
    struct Case {
        const char* typed;
        const char* shown;
        int width;
    } cases[] = {{"0", "1", 1}, {"25", "20", 20}, {"ab", "9", 9}, {"-3", "1", 1}, {"12", "12", 12}};
    // Widths are held between 1 and 20, and text that is no number gives 9. The edit is corrected
    // as soon as its text changes, so edit and set agree.
    for (const Case& c : cases) {
        d.Edit1->SetText(c.typed);
        EXPECT_EQ(d.Edit1->Text(), c.shown) << c.typed;
        EXPECT_EQ(d.current->widths[1], c.width) << c.typed;
    }
    d.Edit2->SetText("9");
    // Nine fixed columns are more than the set's six; the value is cut to 5.
    EXPECT_EQ(d.current->fixed, 5);
    d.Edit4->SetText("Mine");
    EXPECT_EQ(d.XPTabControl1->Tabs()->Strings(2), "Mine");
    d.Edit4->SetText("");
    EXPECT_STREQ(d.current->name, "Mine");
}

TEST_F(AdjTitleTest, RestoreResetsEverySetAndCancelKeepsTheTable)
{
    {
        TAdjTitle d(nullptr);
        d.SelectColumnSet(0, TAdjTitle::mdQuoteTables, *table);
        d.RestoreClick(nullptr);
        EXPECT_EQ(Ids(d.sets[2]), (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(d.sets[2].widths[2], 6);
        // Setting.ini has no section for this set, so Restore falls back to a default of 16
        // columns.
        EXPECT_EQ(d.sets[5].count, 16);
        EXPECT_EQ(d.sets[5].ids[3], 3);
        // Cancel: the dialog goes, nothing was written.
    }
    // Restore changed the dialog's copy alone; the table keeps its six columns and id 13 in slot
    // 3.
    EXPECT_EQ(table->counts[2], 6);
    EXPECT_EQ(table->ids[5][3], 13);

    TAdjTitle d(nullptr);
    RenameThirdSetAndDropItsFirstColumn(d);
    d.OkClick(nullptr);
    EXPECT_EQ(table->counts[2], 5);
    EXPECT_EQ(table->ids[2][0], 11);
    EXPECT_EQ(ConfigureMgr::Instance()->GetString(0, "TableDef3", "Name", ""), "Renamed");
    d.Show();
    GuiTest::DrawPending(d.Handle());
    SaveScreenshot(d.Handle(), "views_column_set_editor");
}

// On a full disk OK says the sets were not saved and stays open: the sets in
// use and the stored names are as they were, the edits are kept, and OK once
// there is room takes them.
TEST_F(AdjTitleTest, OkOnAFullDiskTellsTheTraderAndChangesNothing)
{
    const std::string oldUser = UserFolder;
    UserFolder = "..\\user\\";
    dir.Write("user/Setting.ini", "[TableDef3]\r\nName=Mine\r\n");
    std::vector<std::string> boxes;
    MessageBoxHook old = SetMessageBoxHook([&](const MessageBoxCall& c) {
        boxes.push_back(GbkToUtf8(c.text));
        return IDOK;
    });
    TAdjTitle d(nullptr);
    RenameThirdSetAndDropItsFirstColumn(d);
    // Cleared so that mrNone afterwards proves that the failed OK did not close the dialog.
    d.SetModalResult(mrNone);
    {
        // The disk counts as full until this block ends, so the second OK finds room again.
        FullDisk full;
        d.OkClick(nullptr);
    }
    EXPECT_EQ(d.ModalResult(), mrNone);
    EXPECT_EQ(boxes, std::vector<std::string>{"写文件失败，栏目设置无法保存。  "});
    EXPECT_EQ(dir.Read("user/Setting.ini"), "[TableDef3]\r\nName=Mine\r\n");
    EXPECT_EQ(table->counts[2], 6);
    EXPECT_EQ(table->ids[2][0], 10);
    EXPECT_EQ(d.Edit4->Text(), "Renamed");

    boxes.clear();
    d.OkClick(nullptr);
    SetMessageBoxHook(old);
    EXPECT_EQ(d.ModalResult(), mrOk);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(table->counts[2], 5);
    EXPECT_EQ(table->ids[2][0], 11);
    EXPECT_EQ(ConfigureMgr::Instance()->GetString(0, "TableDef3", "Name", ""), "Renamed");
    UserFolder = oldUser;
}

TEST_F(AdjTitleTest, SetSevenTitlesAndOptionModeOffers)
{
    EXPECT_EQ(TAdjTitle::Title(6, 7), u8"现价"_gbk);
    EXPECT_EQ(TAdjTitle::Title(6, 6), ColumnTitle(6));
    TAdjTitle d(nullptr);
    d.SelectColumnSet(0, TAdjTitle::mdOption, *table);
    EXPECT_EQ(d.XPTabControl1->Tabs()->Count(), 1);
    EXPECT_FALSE(d.Edit4->Visible());
    for (int i = 0; i < d.ListBox2->Count(); ++i) {
        // The list keeps the column id in the row's object pointer; the cast gets the number back
        // and no object is behind it.
        const int id = static_cast<int>(reinterpret_cast<intptr_t>(d.ListBox2->Items()->Objects(i)));
        EXPECT_TRUE(TAdjTitle::OfferedInOptionMode(id)) << id;
        EXPECT_NE(id, 21);
    }
}

} // namespace

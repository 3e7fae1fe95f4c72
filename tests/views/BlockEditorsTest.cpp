/*
 * Drives the block list dialog TEdtBlk and the member editor TModiBk through their click handlers,
 * then compares list boxes, BlockTable and user/blocks.ini with what the clicks should have
 * produced. NewClick and ModifyClick do not return until the editor closes, so a test arms
 * OnEditor first and a timer runs its steps inside the open editor. BlockFrame is installed as the
 * frame services for each fixture test and records what the dialogs report. MoveSelectedRows is
 * also tested directly, on a plain list box.
 */
#include "views/EdtBlk.h"
#include "views/ModiBk.h"
#include "views/SelectionMoves.h"

#include "controls/XPButton.h"
#include "controls/XPEdit.h"
#include "controls/XPListBox.h"
#include "controls/XPTreeView.h"
#include "foundation/UserMessages.h"
#include "pages/FrameServices.h"
#include "support/Screenshot.h"
#include "views/ViewsFixture.h"

namespace {

struct BlockFrame : FrameServices {
    HWND window = nullptr;
    std::vector<int> changed;
    int menuRebuilds = 0;
    HWND FrameWindow() override { return window; }
    void BuildCustomBlockMenu() override { ++menuRebuilds; }
    void NotifyViews(int kind, STKPTR, int a, intptr_t) override
    {
        // Other kinds are dropped, so a test can compare the whole vector with the ids it expects.
        if (kind == 10)
            changed.push_back(a);
    }
};

class BlockEditorsTest : public ViewsMarketTest {
protected:
    void SetUp() override
    {
        ViewsMarketTest::SetUp();
        frameWindow.Create();
        frame.window = frameWindow.hwnd;
        // The previous services are kept because frame is a member of the test: left installed
        // after TearDown, the pointer would dangle.
        old_ = SetFrameServices(&frame);
    }
    void TearDown() override
    {
        SetFrameServices(old_);
        ViewsMarketTest::TearDown();
    }
    // While a member editor is open, act runs on it once.
    void OnEditor(std::function<void(TModiBk&)> act)
    {
        editorAct = std::move(act);
        // Replacing the timer drops an earlier one, so a test can arm the editor several times.
        timer = std::make_unique<TTimer>(nullptr);
        timer->SetInterval(30);
        timer->OnTimer = [this](TObject*) {
            for (int i = 0; i < Screen->FormCount(); ++i)
                if (auto* e = dynamic_cast<TModiBk*>(Screen->Forms(i)); e && e->Visible() && editorAct) {
                    // The action is taken out and cleared before it runs, because it may pump
                    // messages and let the timer tick again inside it. A moved-from std::function
                    // has no guaranteed state, hence the explicit nullptr.
                    auto act = std::move(editorAct);
                    editorAct = nullptr;
                    act(*e);
                    // An action that ends without a result, for instance after a failed ASSERT
                    // that leaves only the lambda, would keep the editor open and the test
                    // hanging. Cancel closes it; a result set by OkClick is kept.
                    if (e->ModalResult() == mrNone)
                        e->SetModalResult(mrCancel);
                }
        };
        timer->SetEnabled(true);
    }
    // Takes the first node whose text matches once converted from GBK. A miss fails the test but
    // does not stop the action.
    void SelectNode(TModiBk& e, const char* utf8)
    {
        TTreeNodes* items = e.XPTreeView1->Items();
        for (int i = 0; i < items->Count(); ++i)
            if (GbkToUtf8(items->Item(i)->Text()) == utf8) {
                e.XPTreeView1->SetSelected(items->Item(i));
                return;
            }
        ADD_FAILURE() << utf8;
    }
    std::vector<std::string> ListTexts(TCustomListBox* list)
    {
        std::vector<std::string> out;
        for (int i = 0; i < list->Count(); ++i)
            out.push_back(GbkToUtf8(list->Items()->Strings(i)));
        return out;
    }

    TestWindow frameWindow;
    BlockFrame frame;
    std::function<void(TModiBk&)> editorAct;
    // Declared after editorAct, so it is destroyed first and its callback cannot reach a dead
    // function object.
    std::unique_ptr<TTimer> timer;

private:
    FrameServices* old_ = nullptr;
};

TEST_F(BlockEditorsTest, ChooserListsShownBlocksOfTheKinds)
{
    const int mine = BlockId("Mine");
    // Hidden before the dialogs are built, so neither list may contain it.
    BlockTable[BlockId("Empty")].shown = 0;
    TEdtBlk all(nullptr, TEdtBlk::mdChoose, 0, 5);
    EXPECT_EQ(all.Caption(), u8"选择板块"_gbk);
    EXPECT_FALSE(all.Button3->Visible());
    for (uint16_t id : all.blockIds) {
        EXPECT_NE(BlockTable[id].kind, BLOCK_SYSTEM);
        EXPECT_TRUE(BlockTable[id].shown);
    }
    EXPECT_NE(std::find(all.blockIds.begin(), all.blockIds.end(), mine), all.blockIds.end());
    // Edit modes force the user kind.
    TEdtBlk edit(nullptr, TEdtBlk::mdEdit, 0, 5);
    EXPECT_EQ(edit.Caption(), u8"编辑板块"_gbk);
    EXPECT_EQ(ListTexts(edit.ListBox1), std::vector<std::string>{"Mine"});
    // No row was picked by the test, yet OK yields the only row.
    edit.OkClick(nullptr);
    EXPECT_TRUE(edit.chosen);
    EXPECT_EQ(edit.chosenId, mine);
    GuiTest::PumpPosted();
}

TEST_F(BlockEditorsTest, UserBlockIsMadeRenamedFilledReorderedAndDeleted)
{
    TEdtBlk dlg(nullptr, TEdtBlk::mdEdit, 5, 5);
    // New: the empty editor refuses, then a name, members by code and pinyin.
    OnEditor([&](TModiBk& e) {
        EXPECT_EQ(e.Edit1->Text(), u8"新板块"_gbk);
        e.OkClick(nullptr);
        EXPECT_EQ(messages.back(), "请先选择商品。  ");
        e.Edit1->SetText("Tech");
        SelectNode(e, "上证A股");
        // The letters leave one candidate, which Enter adds as a member while clearing the filter.
        // The digits 6000 then match by code prefix and leave two.
        e.Edit2->SetText("ZGPA");
        ASSERT_EQ(e.candidates.size(), 1u);
        WORD enter = VK_RETURN;
        e.Edit2->OnKeyDown(e.Edit2, enter, TShiftState());
        EXPECT_EQ(e.Edit2->Text(), "");
        e.Edit2->SetText("6000");
        EXPECT_EQ(ListTexts(e.ListBox2), (std::vector<std::string>{"浦发银行", "招商银行"}));
        e.AddAllClick(nullptr);
        e.AddAllClick(nullptr); // members are not doubled
        EXPECT_EQ(ListTexts(e.ListBox1), (std::vector<std::string>{"中国平安", "浦发银行", "招商银行"}));
        GuiTest::DrawPending(e.Handle());
        SaveScreenshot(e.Handle(), "views_block_members");
        e.OkClick(nullptr);
    });
    dlg.NewClick(nullptr);
    const int tech = BlockId("Tech");
    ASSERT_GE(tech, 0);
    EXPECT_EQ(BlockTable[tech].kind, BLOCK_USER);
    EXPECT_EQ(BlockTable[tech].memberCount, 3);
    EXPECT_EQ(ListTexts(dlg.ListBox1), (std::vector<std::string>{"Mine", "Empty", "Tech"}));
    EXPECT_NE(dir.Read("user/blocks.ini").find("[Tech]"), std::string::npos);
    EXPECT_EQ(frame.menuRebuilds, 1);  // the frame's 自选板块 menu shows the new block

    // Modify: a duplicate name (any case) refused, its own accepted, reordered.
    dlg.ListBox1->SetItemIndex(2);
    OnEditor([&](TModiBk& e) {
        e.Edit1->SetText("MINE");
        e.OkClick(nullptr);
        EXPECT_EQ(messages.back(), "板块“MINE”已存在，请使用其它的板块名称。  ");
        e.Edit1->SetText("Tech");
        // Row 2 climbs to row 1, then to row 0; the third move finds it at the top and changes
        // nothing.
        e.ListBox1->SetSelected(2, true);
        e.MoveClick(true);
        e.MoveClick(true);
        e.MoveClick(true); // stays first
        EXPECT_EQ(ListTexts(e.ListBox1), (std::vector<std::string>{"招商银行", "中国平安", "浦发银行"}));
        e.OkClick(nullptr);
        EXPECT_EQ(e.ModalResult(), mrOk);
    });
    dlg.ModifyClick(nullptr);
    EXPECT_EQ(BlockTable[tech].members[0].Stk(), Code(fixture::kStocks, "600036"));
    // One entry only: creating the block earlier recorded nothing here, accepting the modification
    // did.
    EXPECT_EQ(frame.changed, std::vector<int>{tech});

    // It survives a restart.
    group.reset();
    group = std::make_unique<TBlockGroup>();
    // The id is looked up again rather than assumed to survive the reload.
    const int again = BlockId("Tech");
    ASSERT_GE(again, 0);
    ASSERT_EQ(BlockTable[again].memberCount, 3);
    EXPECT_EQ(BlockTable[again].members[0].Stk(), Code(fixture::kStocks, "600036"));

    // Delete: asked, then gone from the table and the file; the frame told.
    TEdtBlk list(nullptr, TEdtBlk::mdEdit, 5, 5);
    list.ListBox1->SetItemIndex(2);
    // Queued reply to the confirmation; No must leave all three rows.
    answers = {IDNO};
    list.DeleteClick(nullptr);
    EXPECT_EQ(list.ListBox1->Count(), 3);
    answers = {IDYES};
    list.DeleteClick(nullptr);
    EXPECT_EQ(messages.back(), "确实要删除选中的板块吗？  ");
    EXPECT_EQ(ListTexts(list.ListBox1), (std::vector<std::string>{"Mine", "Empty"}));
    EXPECT_FALSE(BlockTable[again].inUse);
    EXPECT_EQ(dir.Read("user/blocks.ini").find("[Tech]"), std::string::npos);
    ASSERT_FALSE(frameWindow.log.empty());
    EXPECT_EQ(frameWindow.Count(WM_FRAME_BLOCK_DELETED), 1);
    // It was 1 after the creation, so the modification, the refused delete and the real one
    // together added a single rebuild.
    EXPECT_EQ(frame.menuRebuilds, 2);
    list.Show();
    GuiTest::DrawPending(list.Handle());
    SaveScreenshot(list.Handle(), "views_block_list");
}

TEST_F(BlockEditorsTest, ModifyLeavesBlocksBelowTheUserKindAlone)
{
    TEdtBlk all(nullptr, TEdtBlk::mdChoose, 0, 5);
    // blockIds runs parallel to the rows, so index i serves both.
    for (int i = 0; i < all.ListBox1->Count(); ++i)
        if (BlockTable[all.blockIds[i]].kind < BLOCK_USER) {
            all.ListBox1->SetItemIndex(i);
            // Armed only to fail the test if an editor appears.
            OnEditor([](TModiBk&) { ADD_FAILURE() << "editor opened"; });
            all.ModifyClick(nullptr);
            all.DeleteClick(nullptr);
            EXPECT_TRUE(BlockTable[all.blockIds[i]].inUse);
            return;
        }
}

// The block list shows four columns of names, the member editor its members
// in two columns of low rows and the candidates in three: a long list runs on
// at the top of the next column.
TEST_F(BlockEditorsTest, LongListsRunOnInColumnsSideBySide)
{
    for (int i = 0; i < 40; ++i)
        ASSERT_NE(TBlockGroup::NewUserBlock(("Block" + std::to_string(i)).c_str()), nullptr);
    TEdtBlk dlg(nullptr, TEdtBlk::mdEdit, 5, 5);
    dlg.Show();
    GuiTest::DrawPending(dlg.Handle());
    TXPListBox* list = dlg.ListBox1;
    // Rows in one column, so the row with this index is the first of the second column: with 20
    // visible rows, row 20 would sit at top 0, a quarter of the width in.
    const int rows = list->VisibleRowCount();
    ASSERT_LT(rows, list->Count());
    const RECT next = list->ItemRect(rows);
    EXPECT_EQ(next.top, 0);
    EXPECT_EQ(next.left, list->Width() / 4);
    EXPECT_EQ(list->ItemRect(1).top, 14);
    HDC dc = GetDC(list->Handle());
    // Counts dark pixels in that cell, proving that the text is painted there and not merely that
    // the rectangle is computed.
    int ink = 0;
    for (int x = next.left; x < next.right; ++x)
        for (int y = next.top; y < next.bottom; ++y)
            ink += GetRValue(GetPixel(dc, x, y)) < 100;
    ReleaseDC(list->Handle(), dc);
    EXPECT_GT(ink, 10);
    SaveScreenshot(dlg.Handle(), "views_block_list_columns");

    // Sets no result, so the timer cancels the editor and no block is made.
    OnEditor([&](TModiBk& e) {
        EXPECT_EQ(e.ListBox1->ItemRect(1).top, 12);
        EXPECT_EQ(e.ListBox1->ItemRect(e.ListBox1->VisibleRowCount()).left, e.ListBox1->Width() / 2);
        EXPECT_EQ(e.ListBox2->ItemRect(e.ListBox2->VisibleRowCount()).left, e.ListBox2->Width() / 3);
    });
    dlg.NewClick(nullptr);
}

TEST(SelectionMovesTest, RunsMoveTogetherPastUnselectedNeighbours)
{
    // Rows start as abcde. With 1 and 3 moving down, b passes c and d passes e, giving acbed. With
    // 0, 2 and 3 moving up, a is already at the top and stays, while c and d pass b together,
    // giving acdbe.
    struct Case {
        std::vector<int> selected;
        bool up;
        std::string order;
    } cases[] = {
        {{2}, true, "acbde"}, {{0}, true, "abcde"}, {{1, 2}, true, "bcade"},
        {{1, 3}, false, "acbed"}, {{3, 4}, false, "abcde"}, {{0, 2, 3}, true, "acdbe"},
    };
    for (const Case& c : cases) {
        TForm form(nullptr);
        TListBox list(&form);
        list.SetParent(&form);
        list.SetMultiSelect(true);
        std::vector<BLKSTKPTR> records(5);
        for (int i = 0; i < 5; ++i) {
            // Remembers the starting row, so the records' final order can be spelled in letters:
            // 0, 2, 1, 3, 4 reads acbde.
            records[i].index = static_cast<uint16_t>(i);
            list.Items()->Add(std::string(1, static_cast<char>('a' + i)));
        }
        for (int s : c.selected)
            list.SetSelected(s, true);
        // The callback must mirror each row swap in the records, or the two orders compared below
        // would part.
        MoveSelectedRows(&list, 5, c.up, [&](int a, int b) { std::swap(records[a], records[b]); });
        std::string order, fromRecords;
        for (int i = 0; i < 5; ++i) {
            order += list.Items()->Strings(i);
            fromRecords += static_cast<char>('a' + records[i].index);
        }
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(fromRecords, c.order);
    }
}

} // namespace

// Two characters whose second bytes differ only as letters would are two names.
TEST_F(BlockEditorsTest, NamesOfDifferentCharactersAreNotTakenForOneAnother)
{
    ASSERT_NE(TBlockGroup::NewUserBlock("\x81\x61"), nullptr);
    TEdtBlk dlg(nullptr, TEdtBlk::mdEdit, 5, 5);
    OnEditor([&](TModiBk& e) {
        // The second bytes are 0x61 and 0x41, a and A in ASCII. Folding case byte by byte would
        // make the names equal and refuse this one as a duplicate.
        e.Edit1->SetText("\x81\x41");
        // A block without members is refused, so some are added to let the name alone decide.
        SelectNode(e, "上证A股");
        e.AddAllClick(nullptr);
        e.OkClick(nullptr);
        EXPECT_EQ(e.ModalResult(), mrOk) << (messages.empty() ? "" : messages.back());
    });
    dlg.NewClick(nullptr);
    EXPECT_EQ(ListTexts(dlg.ListBox1).back(), GbkToUtf8("\x81\x41"));
}

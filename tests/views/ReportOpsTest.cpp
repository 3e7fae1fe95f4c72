// Set-up from a stored pane, subscription lists, timers, the vertical scroll
// bar, the sub-block menu and damaged files.
#include "views/ReportFixture.h"

#include "client/NormalClnt.h"
#include "marketdata/BlockFixture.h"
#include "platform/Ini.h"
#include "platform/Path.h"
#include "platform/VclMenus.h"

#include <cstring>

// Opens a quote table on a block, changes its state or the files behind it, runs a handler
// directly or with injected mouse input, and checks the resulting rows, tabs and messages. Grid
// rows count from 1 below the titles while data rows count from 0, so data row n sits on grid row
// n + 1. Subscription requests are read as messages recorded for the frame window. Login rights
// and the menu hook are global, so the tests that change them put them back at the end.
class ReportOpsTest : public ReportTest {
protected:
    // The count runs on from the start of the test, so callers take it before an action and
    // compare the difference.
    int Resubscribes() { return windows.Count(frame.window, WM_FRAME_RESUBSCRIBE, 0); }
};

TEST_F(ReportOpsTest, AStoredPaneLosesTheTabsOfGoneBlocks)
{
    page = std::make_unique<TMultiViewMain>(host.get(), PAGE_NEW, nullptr);
    page->FormCreate();
    page->FormResize();
    MVCDATA_16& data = *page->Panes.GetAt(0)->Data;
    data.BlockCount = 3;
    data.Blocks[0] = static_cast<uint16_t>(BlockId("上海证券"));
    data.Blocks[1] = 900; // gone
    data.Blocks[2] = static_cast<uint16_t>(BlockId("中国金融期交所"));
    // The current block is stored by id, not by position, so dropping an entry ahead of it does
    // not shift the selection.
    data.CurrentBlock = BlockId("中国金融期交所");
    VIEW_ATTR_15 attr;
    MakeDefaultViewAttr(VIEW_REPORT, &attr);
    attr.Instrument = STKPTR();
    auto* r = dynamic_cast<TReport*>(page->SwitchView(page->Panes.GetAt(0)->Node, &attr, false, 0, false));
    GuiTest::DrawPending(page->Handle());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->TabCount, 2);
    EXPECT_EQ(r->Attr.BlockCount, 2);
    // Of the three stored ids 900 is dropped and the rest close up: the id stored at index 2 is
    // now at index 1.
    EXPECT_EQ(r->Attr.Blocks[1], BlockId("中国金融期交所"));
    EXPECT_EQ(r->ShownBlock->id, BlockId("中国金融期交所")) << "the current block's tab is selected";
}

TEST_F(ReportOpsTest, TheFramesQuoteButtonStaysPressed)
{
    TReport* r = Open(BlockId("郑州商品期交所"), 700, 200);
    ASSERT_NE(r, nullptr);
    // Starts from another view's button, so the check can only pass if UpdateFrameTools itself
    // sets the value.
    frame.pressedView = VIEW_TREND;
    r->UpdateFrameTools();
    EXPECT_EQ(frame.pressedView, VIEW_REPORT);
}

TEST_F(ReportOpsTest, SubscriptionListsTheVisibleRowsOnce)
{
    TReport* r = Open(BlockId("郑州商品期交所"), 700, 200);
    ASSERT_NE(r, nullptr);
    const LoginResults saved = g_LoginResults;
    // Sets every rights bit for the market of the first row, so that missing rights do not thin
    // out the list.
    g_LoginResults.marketRights[0] = {GetMarketId(r->RowInstrument(0).market), 0xFFFFFFFFu};
    EArray<STKMS> list(16);
    // The first row is already in the list before collecting; a collector that appended blindly
    // would hold it twice.
    list.Add(STKMS(r->RowInstrument(0)));
    r->CollectInstruments(&list);
    // One row more than VisibleRows is expected, capped by the row count for a block too short to
    // fill the grid.
    const int visible = std::min(r->VisibleRows() + 1, r->RowCount);
    EXPECT_GE(list.GetSize(), visible) << "no duplicate of the first row, the rest once each";
    for (int i = 0; i < list.GetSize(); ++i)
        for (int j = i + 1; j < list.GetSize(); ++j)
            EXPECT_NE(list.GetAt(i), list.GetAt(j));
    // Hidden behind another zoomed pane: nothing.
    TMultiViewChild other(page.get(), nullptr, nullptr, nullptr);
    page->ZoomedPane = &other;
    EArray<STKMS> none(4);
    r->CollectInstruments(&none);
    EXPECT_EQ(none.GetSize(), 0);
    // The pane is a local of this test while the page lives on in the fixture, so the pointer has
    // to be cleared before the pane is destroyed.
    page->ZoomedPane = nullptr;
    g_LoginResults = saved;
}

TEST_F(ReportOpsTest, TheAutomaticPageTurnGoesBackToTheFirstRowAtTheEnd)
{
    TReport* r = Open(BlockId("上海证券"));
    ASSERT_NE(r, nullptr);
    // Grid row RowCount is the last data row, the position from which the next page turn has to
    // wrap.
    r->SelectGridRow(r->RowCount);
    const int before = Resubscribes();
    r->Notify(NOTIFY_TIMER, STKPTR(), 0, 0);
    EXPECT_EQ(r->DrawGrid1->Row(), 1);
    EXPECT_EQ(Resubscribes(), before + 1);
}

TEST_F(ReportOpsTest, TheVerticalBarAsksForTheSubscriptionOnceWhenItsButtonIsLetGo)
{
    TReport* r = Open(BlockId("郑州商品期交所"), 700, 200);
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(r->Panel2->Visible());
    const int h = r->DrawGrid1->DefaultRowHeight();
    // A point 24 pixels above the bar's lower end, in client coordinates; SetCursorPos needs
    // screen coordinates, hence the conversion.
    POINT inTrack{r->ScrollBar2->Width() / 2, r->ScrollBar2->Height() - 24};
    ClientToScreen(r->ScrollBar2->Handle(), &inTrack);
    SetCursorPos(inTrack.x, inTrack.y);
    mouse_event(MOUSEEVENTF_MOVE, 0, 0, 0, 0);
    GuiTest::PumpPosted();
    // Counted after the pointer move has been pumped, so only the press, the drags and the release
    // are measured.
    const int before = Resubscribes();
    // The pointer pressed on the track pages; a drag of the thumb scrolls:
    // neither asks while the button is down.
    mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
    GuiTest::PumpPosted();
    EXPECT_EQ(HoldResubscribe, 1);
    const int paged = r->DrawGrid1->TopRow();
    EXPECT_GT(paged, 1);
    for (int k = 1; k <= 3; ++k) {
        // The scroll position is in pixels from the first data row. With paged = 11 the steps give
        // 12h, 14h and 16h, which are top rows 13, 15 and 17, the last being paged + 6.
        int pos = (paged - 1 + 2 * k) * h;
        r->ScrollBar2Scroll(r->ScrollBar2, scTrack, pos);
    }
    EXPECT_EQ(r->DrawGrid1->TopRow(), paged + 6);
    EXPECT_EQ(Resubscribes(), before);
    mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
    GuiTest::PumpPosted();
    EXPECT_EQ(HoldResubscribe, 0);
    // One page and three drag steps end in a single request, sent on release.
    EXPECT_EQ(Resubscribes(), before + 1);
}

TEST_F(ReportOpsTest, ASystemTypeBlockOffersItsSubBlocksAndCancellingKeepsTheTab)
{
    dir.Write("cfg/Block/BlockType.idx", fixture::BlockTypeFile({{1, "行业"}}));
    dir.Write("cfg/Block/Block1.idx", fixture::BlockIndexFile({{101, "银行"}, {102, "酒类"}}));
    dir.Write("cfg/Block/101.dat", fixture::BlockMemberFile(101, {{1000, "600000"}}));
    dir.Write("cfg/Block/102.dat", fixture::BlockMemberFile(102, {{1000, "600519"}}));
    // The lookups below need the new files loaded, and ids can move on a reload, so they are taken
    // only afterwards.
    TBlockGroup::Reload();
    const int bank = BlockId("银行"), liquor = BlockId("酒类");
    // Checked before the cast to uint16_t, which would turn a negative result into a large id.
    ASSERT_GE(bank, 0);
    ASSERT_GE(liquor, 0);
    TReport* r = Open(BlockId("上海证券"));
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(r->AddBlockTab(static_cast<uint16_t>(bank), false));
    EXPECT_EQ(Codes(r), (std::vector<std::string>{"600000"}));
    // Clicking the shown sub-block tab opens the menu of its category.
    std::vector<std::string> offered;
    // The hook takes the user's place at the menu: it notes each caption and returns the item to
    // pick, or null to cancel. It refers to locals of this test, so it must not stay installed
    // after the end.
    auto old = SetMenuChoiceHook([&](TMenuItem* root) -> TMenuItem* {
        TMenuItem* pick = nullptr;
        for (int i = 0; i < root->Count(); ++i) {
            offered.push_back(GbkToUtf8(root->Items(i)->Caption()));
            if (root->Items(i)->Caption() == GbkLiteral(u8"酒类"))
                pick = root->Items(i);
        }
        return pick;
    });
    r->TabsLButtonDown(r->Tabs, r->ShownTabIndex, 30);
    EXPECT_EQ(offered, (std::vector<std::string>{"银行", "酒类"}));
    EXPECT_EQ(r->ShownBlock->id, liquor);
    EXPECT_EQ(GbkToUtf8(r->Tabs->Tabs()->Strings(r->ShownTabIndex)), "^酒类");
    EXPECT_EQ(Codes(r), (std::vector<std::string>{"600519"}));
    // Cancelled: the tab and its rows stay.
    SetMenuChoiceHook([](TMenuItem*) -> TMenuItem* { return nullptr; });
    r->TabsLButtonDown(r->Tabs, r->ShownTabIndex, 30);
    EXPECT_EQ(r->ShownBlock->id, liquor);
    SetMenuChoiceHook(old);
    GuiTest::DrawPending(r->Handle());
    EXPECT_NE(SaveScreenshot(r->Handle(), "quote-table-subblock"), "");
}

TEST_F(ReportOpsTest, DamagedSettingsHiddenCodesAndRepliesLoseNothing)
{
    const int id = BlockId("上海证券");
    // A [TableDef] of garbage, a HideCode.ini of binary noise and an over-long list.
    std::string noise(3000, '\0');
    // A repeatable pattern with zero bytes in it: 0, 131, 11, 142 and so on, starting over after
    // 251 bytes.
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<char>((i * 131) % 251);
    dir.Write("cfg/Setting.ini", "[TableDef2]\r\nCount=-7\r\nId=\xff\xfe,,,\r\nColWidth=99999999999\r\nFixedCol=500\r\n");
    dir.Write("user/HideCode.ini", "[Hide]\r\n" + GbkLiteral(u8"上海证券") + "=" + std::string(6000, 'x') + "\r\n" + noise);
    // Settings and table definitions read earlier are dropped before Open, or the damaged files
    // would not be read at all.
    ConfigureMgr::Instance()->ClearCaches();
    FreeTableDefs();
    TReport* r = Open(id);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->RowCount, 4);
    EXPECT_GE(r->Attr.ColumnCount, 1);
    EXPECT_LT(r->Attr.FixedColumns, r->Attr.ColumnCount);
    // Hiding appends nothing to a list at its limit, but the row goes for now.
    r->SelectGridRow(2);
    r->H1Click(nullptr);
    EXPECT_EQ(r->RowCount, 3);
    // A reply of noise for a sort column with a layout orders nothing wrongly and keeps every row.
    r->Attr.SortColumn = 6;
    ++r->RequestSerial;
    const std::string path = GetTempFolder() + "report_noise_" + std::to_string(::getpid()) + ".tmp";
    const int h = FileOpen(path, kFileWrite | kFileCreate);
    // At eight bytes a record for this column, 3000 bytes make 375 whole records, so the reply is
    // not turned away as too short.
    FileWrite(h, noise.data(), noise.size());
    FileClose(h);
    EXPECT_EQ(LoadSortDataFile(r, path), 1);
    DeleteFile(path);
    EXPECT_EQ(r->RowCount, 4) << "the rows are the block's again";
    // Hiding and sorting work on the view's rows; the block's own member list keeps its four
    // entries.
    EXPECT_EQ(TBlockGroup::GetBlock(id)->memberCount, 4);
}

TEST_F(ReportOpsTest, TheTopRowComesBackAfterAViewSwitch)
{
    TReport* r = Open(BlockId("郑州商品期交所"), 700, 200);
    ASSERT_NE(r, nullptr);
    const int v = r->VisibleRows();
    // More than two screens of rows leave room to scroll to row 3 without being held back by the
    // end of the table.
    ASSERT_GT(r->RowCount, 2 * v);
    // The selected instrument on data row v keeps every top row from 1 to v + 1 - v / 3.
    const STKPTR chosen = r->RowInstrument(v);
    r->SelectGridRow(v + 1);
    r->Attr.Instrument = chosen;
    // With v = 9 the range above is 1 to 7, so 3 is allowed; it also differs from 1, where a lost
    // position could go unnoticed.
    r->DrawGrid1->SetTopRow(3);
    ASSERT_EQ(r->DrawGrid1->TopRow(), 3);

    page->PrepareViewRecord(r);
    EXPECT_EQ(r->Attr.CycleCount, 3) << "the record holds the first visible grid row";
    // Copied by value, so the record handed to SwitchView does not hang on the old view's own
    // attributes.
    VIEW_ATTR_15 stored = r->Attr;
    auto* back = dynamic_cast<TReport*>(page->SwitchView(page->Panes.GetAt(0)->Node, &stored, false, 0, true));
    GuiTest::DrawPending(page->Handle());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->DrawGrid1->TopRow(), 3);
    EXPECT_EQ(back->SelectedDataRow(), v);
}

// Keys, zoom, dropping instruments, printing and hotkey captions of the
// quote table.
#include "views/ReportFixture.h"
#include "views/ReportDragDrop.h"

#include "platform/Clipboard.h"
#include "platform/Path.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

// Sends the key to the grid and returns when its handlers have run. With up false the key stays
// held, as in auto-repeat, which matters because the table asks for its subscription on the
// release.
void Key(TReport* r, WORD key, bool up = true)
{
    SendMessage(r->DrawGrid1->Handle(), WM_KEYDOWN, key, 0);
    if (up)
        SendMessage(r->DrawGrid1->Handle(), WM_KEYUP, key, 0);
}

} // namespace

// Gives each test its own XDG_DATA_HOME, the folder under which a drop's hand-over files are
// written, so they stay inside the test's folder.
class ReportInputTest : public ReportTest {
protected:
    void SetUp() override
    {
        ReportTest::SetUp();
        setenv("XDG_DATA_HOME", dir.Path("xdg").c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("XDG_DATA_HOME");
        ReportTest::TearDown();
    }
    // Counts from the start of the recording, not since the last call, so a test takes the number
    // before a step and compares afterwards.
    int Resubscribes() { return windows.Count(frame.window, WM_FRAME_RESUBSCRIBE, 0); }
};

TEST_F(ReportInputTest, ArrowsAndPagesWrapAndAskOnceForTheSubscriptionPerReleasedKey)
{
    TReport* r = Open(BlockId("郑州商品期交所"), 700, 200);
    ASSERT_NE(r, nullptr);
    const int rows = r->RowCount;
    // More than two screens of rows are needed, or the two presses of PageDown below would already
    // wrap to the top.
    ASSERT_GT(rows, 2 * r->VisibleRows());
    Key(r, VK_UP);
    // The title is grid row 0, so data rows run from 1 to RowCount and the last row's number
    // equals the count.
    EXPECT_EQ(r->DrawGrid1->Row(), rows) << "Up on the first row selects the last";
    Key(r, VK_DOWN);
    EXPECT_EQ(r->DrawGrid1->Row(), 1) << "Down on the last row selects the first";
    EXPECT_EQ(r->Attr.Instrument, r->RowInstrument(0));

    const int before = Resubscribes();
    // PageDown held: two presses, one release.
    for (int i = 0; i < 2; ++i)
        Key(r, VK_NEXT, false);
    EXPECT_GT(r->DrawGrid1->TopRow(), 1);
    EXPECT_EQ(Resubscribes(), before);
    SendMessage(r->DrawGrid1->Handle(), WM_KEYUP, VK_NEXT, 0);
    EXPECT_EQ(Resubscribes(), before + 1);
    // PageDown on the last screen goes back to the top; PageUp at the top to the last screen.
    for (int i = 0; i < 100 && r->DrawGrid1->TopRow() + r->VisibleRows() < r->DrawGrid1->RowCount(); ++i)
        Key(r, VK_NEXT);
    // The loop above ends once the last row is on the screen; its limit of 100 presses keeps a
    // table that does not move from hanging the test. This further press is the one that wraps.
    Key(r, VK_NEXT);
    EXPECT_EQ(r->DrawGrid1->TopRow(), 1);
    Key(r, VK_PRIOR);
    // The grid's RowCount includes the title. With 101 grid rows and 8 visible ones the last
    // screen starts at 93 and shows rows 93 to 100.
    EXPECT_EQ(r->DrawGrid1->TopRow(), r->DrawGrid1->RowCount() - r->VisibleRows());
    GuiTest::DrawPending(r->Handle());
    EXPECT_NE(SaveScreenshot(r->Handle(), "quote-table-paged"), "");
}

TEST_F(ReportInputTest, PageDownStartsAtTheFirstRowThatWasNotWhollyShown)
{
    // The last row whose cell ends inside the grid, as a trader sees it.
    auto lastWhole = [](TDrawGrid* g) {
        // Starting one above the top row makes the result TopRow - 1 when not even the first row
        // fits.
        int last = g->TopRow() - 1;
        for (int row = g->TopRow(); row < g->RowCount(); ++row) {
            const RECT c = g->CellRect(0, row);
            // An empty rectangle counts as a row that is not shown, and a bottom edge below the
            // client area as a row that is cut off. Either ends the search, since the rows after
            // it lie lower still.
            if (c.bottom <= c.top || c.bottom > g->ClientHeight())
                break;
            last = row;
        }
        return last;
    };
    // Several heights, because the bottom edge can cut a row at a different place in each. Paging
    // by a rounded row count could pass at one height and skip a row at another.
    for (int height : {200, 437, 760}) {
        SCOPED_TRACE(height);
        TReport* r = Open(BlockId("郑州商品期交所"), 700, height);
        ASSERT_NE(r, nullptr);
        TDrawGrid* g = r->DrawGrid1;
        // The table opens at row 1, so lastWhole is also the number of whole rows on the first
        // screen. Twice that has to fit, or the second PageDown would wrap.
        ASSERT_GT(r->RowCount, 2 * (lastWhole(g) + 1));
        const int shown = lastWhole(g);
        Key(r, VK_NEXT);
        EXPECT_EQ(g->TopRow(), shown + 1) << "no row is skipped between two screens";
        const int next = lastWhole(g);
        Key(r, VK_NEXT);
        EXPECT_EQ(g->TopRow(), next + 1);
        Key(r, VK_PRIOR);
        Key(r, VK_PRIOR);
        EXPECT_EQ(g->TopRow(), 1);
    }
}

TEST_F(ReportInputTest, EnterOpensAChartRecordWithTheRowsAndPendingTabsFollowEnterEndAndEsc)
{
    TReport* r = Open(BlockId("上海证券"));
    ASSERT_NE(r, nullptr);
    // Each tab added becomes the shown one, so after the second call the rows belong to the last
    // tab, index 2.
    ASSERT_TRUE(r->AddBlockTab(static_cast<uint16_t>(BlockId("中国金融期交所")), false));
    ASSERT_TRUE(r->AddBlockTab(static_cast<uint16_t>(BlockId("郑州商品期交所")), false));
    Key(r, VK_DOWN);
    Key(r, VK_RETURN);
    const std::vector<ReceivedMessage>& log = windows.Log();
    // The search below has no break, so the newest matching message wins.
    const ReceivedMessage* open = nullptr;
    for (const ReceivedMessage& m : log)
        if (m.message == WM_USER_PUSH && m.wParam == 0)
            open = &m;
    ASSERT_NE(open, nullptr);
    // The record is the frame's to free; here the test stands in for it.
    auto* record = reinterpret_cast<VIEW_ATTR_15*>(open->lParam);
    EXPECT_EQ(record->ViewKind, VIEW_KLINE);
    // The table opens on data row 0 and Down moved one further, so both the instrument and
    // ListIndex name data row 1.
    EXPECT_EQ(record->Instrument, r->RowInstrument(1));
    ASSERT_NE(static_cast<STKLIST*>(record->List), nullptr);
    EXPECT_EQ(record->List->count, r->RowCount);
    // The plus makes a copy of the packed field, because EXPECT_EQ takes its arguments by
    // reference. The cast two lines up serves the same purpose.
    EXPECT_EQ(+record->ListIndex, 1);
    STKLIST* list = record->List; // packed field: never bound to a reference
    ReleaseStkList(list);
    delete record;

    // Left twice: the tab moves, the rows stay; Down still moves in the shown rows.
    const std::vector<std::string> shown = Codes(r);
    Key(r, VK_LEFT);
    Key(r, VK_LEFT);
    EXPECT_EQ(r->Tabs->TabIndex(), 0);
    // TabIndex is the tab the keys have reached, ShownTabIndex the one whose block fills the rows.
    // They differ while a choice is pending: two steps left from 2 give 0, and the rows stay those
    // of tab 2.
    EXPECT_EQ(r->ShownTabIndex, 2);
    EXPECT_EQ(Codes(r), shown);
    EXPECT_EQ(r->PendingTabColor, COLORREF(0x808000)) << "a pending tab is teal";
    // End shows it: the tab gets its plain face and the grid the keys.
    r->SetActiveControlField(nullptr);
    Key(r, VK_END);
    EXPECT_EQ(r->ShownTabIndex, 0);
    EXPECT_EQ(r->ShownBlock->id, BlockId("上海证券"));
    EXPECT_EQ(r->PendingTabColor, COLORREF(0));
    EXPECT_EQ(r->ActiveControl(), r->DrawGrid1);
    // Right, then Esc: back to the shown tab with its plain face, and the pane goes back.
    Key(r, VK_RIGHT);
    EXPECT_EQ(r->Tabs->TabIndex(), 1);
    EXPECT_NE(r->PendingTabColor, COLORREF(0));
    Key(r, VK_ESCAPE);
    EXPECT_EQ(r->Tabs->TabIndex(), 0);
    EXPECT_EQ(r->PendingTabColor, COLORREF(0));
    EXPECT_EQ(r->ShownBlock->id, BlockId("上海证券"));
}

TEST_F(ReportInputTest, ZoomStepsBetweenOneAndTen)
{
    TReport* r = Open(BlockId("上海证券"));
    ASSERT_NE(r, nullptr);
    // One below the upper limit, so that the first step reaches 10 and the second has to be
    // refused.
    r->Attr.TableZoom = 9;
    const int height = r->DrawGrid1->DefaultRowHeight();
    r->Notify(NOTIFY_ZOOM, STKPTR(), 1, 0);
    EXPECT_EQ(r->Attr.TableZoom, 10);
    EXPECT_GT(r->DrawGrid1->DefaultRowHeight(), height);
    HFONT font = r->NumberFont;
    r->Notify(NOTIFY_ZOOM, STKPTR(), 1, 0);
    EXPECT_EQ(r->Attr.TableZoom, 10);
    // The handle is compared, not the size: had the table rebuilt its fonts for the refused step,
    // a new handle would be expected here.
    EXPECT_EQ(r->NumberFont, font) << "at 10 nothing changes";
    GuiTest::DrawPending(r->Handle());
    EXPECT_NE(SaveScreenshot(r->Handle(), "quote-table-zoomed"), "");
    r->Attr.TableZoom = 1;
    r->Notify(NOTIFY_ZOOM, STKPTR(), -1, 0);
    EXPECT_EQ(r->Attr.TableZoom, 1);
}

TEST_F(ReportInputTest, ADroppedRowLandsAtTheDropRowOfAUserBlockAndIsSaved)
{
    BlockRecord* mine = TBlockGroup::NewUserBlock(GbkLiteral(u8"自选").c_str());
    ASSERT_NE(mine, nullptr);
    for (const char* c : {"600000", "600519", "000300"})
        TBlockGroup::AddUserBlockMember(mine->id, Stk(c));
    TReport* r = Open(mine->id);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->DropTarget, nullptr);
    // Sort column 0 leaves the rows in the block's own order. The drop row and the code lists
    // compared below rely on that.
    ASSERT_EQ(r->Attr.SortColumn, 0);
    // The drag text names the market folder and the code.
    EXPECT_EQ(InstrumentDragText(Stk("IF2612")), "cfx,IF2612");
    // Dropped on data row 2 (grid row 2): it lands there.
    const RECT cell = r->DrawGrid1->CellRect(1, 2);
    const POINT at = r->DrawGrid1->ClientToScreen(POINT{cell.left + 3, cell.top + 3});
    // Drop takes the text and a screen point and returns before the block has changed. The change
    // comes with a posted message, so PumpPosted has to run before the rows are checked.
    ASSERT_TRUE(r->DropTarget->Drop("cfx,IF2612", at));
    GuiTest::PumpPosted();
    EXPECT_EQ(Codes(r), (std::vector<std::string>{"600000", "IF2612", "600519", "000300"}));
    EXPECT_EQ(mine->memberCount, 4);
    // The order field follows the position in the array: the new member went in at index 1 and
    // carries order 1.
    EXPECT_EQ(mine->members[1].order, 1);
    EXPECT_NE(dir.Read("user/blocks.ini").find("IF2612"), std::string::npos);
    // The hand-over file is gone and its folder is private.
    struct stat st {};
    ASSERT_EQ(stat(dir.Path("xdg/kesta").c_str(), &st), 0);
    // The mask 077 covers the rights of group and others; all of them must be off.
    EXPECT_EQ(st.st_mode & 077, 0u);
    // An instrument the block holds moves to the drop row.
    const RECT last = r->DrawGrid1->CellRect(1, 4);
    // Grid row 4 is data row 3. Taken from index 0, 600000 lets the other three close up and ends
    // at index 3, so the block still has four members.
    ASSERT_TRUE(r->DropTarget->Drop("sh,600000", r->DrawGrid1->ClientToScreen(POINT{last.left + 3, last.top + 3})));
    GuiTest::PumpPosted();
    EXPECT_EQ(Codes(r), (std::vector<std::string>{"IF2612", "600519", "000300", "600000"}));

    // Bad drops change nothing: no comma, too long, unknown code.
    EXPECT_FALSE(r->DropTarget->Drop("abc", at));
    EXPECT_FALSE(r->DropTarget->Drop("sh," + std::string(80, '6'), at));
    // The text is well formed, so Drop accepts it. The unknown code is found out when the posted
    // message is handled, which is why the rows are checked after the pump.
    EXPECT_TRUE(r->DropTarget->Drop("sh,999999", at));
    GuiTest::PumpPosted();
    EXPECT_EQ(mine->memberCount, 4);
    EXPECT_EQ(Codes(r), (std::vector<std::string>{"IF2612", "600519", "000300", "600000"}));
    // A file left with the next number does not stop a drop.
    const long n = WriteHandOverFile(std::string("sh\0" "000300\0", 10), 500);
    // The number 500 is free for the first write. The second asks for 500 while that file still
    // exists and gets 501, so the earlier file is not overwritten.
    EXPECT_EQ(n, 500);
    EXPECT_EQ(WriteHandOverFile("x", 500), 501);
}

TEST_F(ReportInputTest, ADropMovesTheFirstMemberOfAnInstrumentABlockHoldsTwice)
{
    // A hand-edited block file may name an instrument twice: the drop takes
    // the first, so a drop on its own row changes nothing.
    BlockRecord* mine = TBlockGroup::NewUserBlock(GbkLiteral(u8"自选").c_str());
    ASSERT_NE(mine, nullptr);
    for (const char* c : {"600000", "600519"})
        TBlockGroup::AddUserBlockMember(mine->id, Stk(c));
    // The copy is written into the array directly, behind the last member, and gets its own order,
    // 2, before the count takes it in.
    mine->members[mine->memberCount] = mine->members[0];
    mine->members[mine->memberCount].order = static_cast<uint16_t>(mine->memberCount);
    ++mine->memberCount;
    TReport* r = Open(mine->id);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(Codes(r), (std::vector<std::string>{"600000", "600519", "600000"}));
    const RECT first = r->DrawGrid1->CellRect(1, 1);
    // Grid row 1 is data row 0, where the first 600000 already stands. Had the drop taken the
    // second one, the rows would read 600000, 600000, 600519.
    ASSERT_TRUE(r->DropTarget->Drop("sh,600000", r->DrawGrid1->ClientToScreen(POINT{first.left + 3, first.top + 3})));
    GuiTest::PumpPosted();
    EXPECT_EQ(Codes(r), (std::vector<std::string>{"600000", "600519", "600000"}));
    EXPECT_EQ(mine->memberCount, 3);
}

TEST_F(ReportInputTest, DropsOnMarketBlocksAreIgnored)
{
    TReport* r = Open(BlockId("上海证券"));
    ASSERT_NE(r, nullptr);
    const std::vector<std::string> before = Codes(r);
    // The length is passed because the text contains zero bytes: cfx with its zero takes 4, IF2612
    // with its zero 7, together 11.
    const long n = WriteHandOverFile(std::string("cfx\0IF2612\0", 11), 7);
    ASSERT_GE(n, 0);
    // Sent straight to the view, past the drop target, so that the handler's own answer can be
    // checked. It is -1 because a market's block cannot take members.
    EXPECT_EQ(SendMessage(r->Handle(), WM_VIEW_INSTRUMENT_DROPPED, static_cast<WPARAM>(n), 0), -1);
    EXPECT_EQ(Codes(r), before);
    // Mode 0 asks whether the file exists. It has to be gone although the drop was refused.
    EXPECT_FALSE(FileAccess(HandOverPath(static_cast<unsigned>(n)), 0)) << "read once, deleted";
}

TEST_F(ReportInputTest, PrintingWritesAPdf)
{
    TReport* r = Open(BlockId("上海证券"));
    ASSERT_NE(r, nullptr);
    // With PrintFile set, the output goes to this path, where the test can read it back.
    r->PrintFile = dir.Path("table.pdf");
    r->Print();
    EXPECT_TRUE(boxes.empty());
    const std::string pdf = dir.Read("table.pdf");
    ASSERT_GT(pdf.size(), 100u);
    EXPECT_EQ(pdf.substr(0, 4), "%PDF");
}

TEST_F(ReportInputTest, ARowDraggedFromAnotherTableLandsInTheUserBlockTable)
{
    BlockRecord* mine = TBlockGroup::NewUserBlock(GbkLiteral(u8"自选").c_str());
    ASSERT_NE(mine, nullptr);
    for (const char* c : {"600000", "600519"})
        TBlockGroup::AddUserBlockMember(mine->id, Stk(c));
    TReport* target = Open(mine->id);
    ASSERT_NE(target, nullptr);
    // A second page with the market's table, the drag's source.
    auto host2 = std::make_unique<TForm>(nullptr);
    host2->SetBorderStyle(bsNone);
    host2->SetBounds(0, 0, 900, 300);
    host2->Show();
    // The fixture's page member holds the target, and another Open would delete it, so the source
    // gets a page and a host of its own.
    auto page2 = std::make_unique<TMultiViewMain>(host2.get(), PAGE_NEW, nullptr);
    page2->FormCreate();
    page2->FormResize();
    MVCDATA_16& data = *page2->Panes.GetAt(0)->Data;
    data.BlockCount = 1;
    data.Blocks[0] = static_cast<uint16_t>(BlockId("上海证券"));
    data.CurrentBlock = BlockId("上海证券");
    VIEW_ATTR_15 attr;
    MakeDefaultViewAttr(VIEW_REPORT, &attr);
    attr.Instrument = STKPTR();
    auto* source = dynamic_cast<TReport*>(page2->SwitchView(page2->Panes.GetAt(0)->Node, &attr, false, 0, false));
    GuiTest::DrawPending(page2->Handle());
    ASSERT_NE(source, nullptr);
    // Data row 1 is grid row 2, the cell pressed below. The code is copied now for the comparisons
    // after the drop.
    const std::string dragged = GetCodeRecord(source->RowInstrument(1))->code;

    const RECT onto = target->DrawGrid1->CellRect(1, 2);
    // Takes the place of the real mouse during the drag: it returns the window under the pointer
    // and sets the point within that window, here inside the target's grid row 2.
    auto oldHook = SetTextDragHook([&](POINT& pt) {
        pt = POINT{onto.left + 3, onto.top + 3};
        return target->DrawGrid1->Handle();
    });
    const RECT from = source->DrawGrid1->CellRect(1, 2);
    bool handled = false;
    source->DrawGrid1LButtonDown(source->DrawGrid1, from.left + 3, from.top + 3, &handled);
    TShiftState left;
    left << ssLeft;
    // With the left button held, a move of 6 pixels from the pressed point starts the drag. It
    // runs to its end inside this call, so the hook can be taken off right after it.
    source->DrawGrid1MouseMove(source->DrawGrid1, left, from.left + 9, from.top + 3);
    SetTextDragHook(oldHook);
    EXPECT_EQ(source->DrawGrid1->Tag(), 0) << "the drag ended";
    GuiTest::PumpPosted();
    // Dropped on grid row 2, the new member goes in at index 1 and pushes 600519 down.
    EXPECT_EQ(Codes(target), (std::vector<std::string>{"600000", dragged, "600519"}));
    EXPECT_NE(dir.Read("user/blocks.ini").find(dragged), std::string::npos);
    EXPECT_EQ(page->ActivePane, target) << "the drop makes the pane active";
    EXPECT_NE(SaveScreenshot(target->Handle(), "quote-table-dropped"), "");
    page2.reset();
    host2.reset();
}

TEST_F(ReportInputTest, ProductPagingJumpsToTheHeaviestContractOfTheNextProduct)
{
    BlockRecord* mine = TBlockGroup::NewUserBlock(GbkLiteral(u8"期货").c_str());
    ASSERT_NE(mine, nullptr);
    for (const char* c : {"cu2602", "cu2603", "m2605"})
        TBlockGroup::AddUserBlockMember(mine->id, Stk(c));
    ASSERT_EQ(GetMarket(static_cast<uint8_t>(mine->marketIndex))->info.type, 1) << "a futures market's block";
    // Equal weights in the copper product.
    for (const char* c : {"cu2602", "cu2603", "m2605"}) {
        // Open interest and volume are equal throughout, so the choice between the two copper
        // contracts rests on the direction of paging alone.
        Q(c).openInterest = 100;
        Q(c).volume = 50;
    }
    TReport* r = Open(mine->id);
    ASSERT_NE(r, nullptr);
    // This property bit turns on paging by product; without it the table pages by screens.
    r->Attr.Property |= 0x100;
    ASSERT_EQ(r->Attr.SortColumn, 0);
    Key(r, VK_NEXT);
    EXPECT_EQ(r->DrawGrid1->Row(), 3) << "the next product";
    Key(r, VK_NEXT);
    EXPECT_EQ(r->DrawGrid1->Row(), 1) << "wrapped; of two equal weights the upper";
    Key(r, VK_PRIOR);
    EXPECT_EQ(r->DrawGrid1->Row(), 3);
    Key(r, VK_PRIOR);
    // Coming from below, the first copper row met is the lower one, cu2603 in row 2. Paging down
    // met cu2602 in row 1 first.
    EXPECT_EQ(r->DrawGrid1->Row(), 2) << "backwards; of two equal weights the lower";
    // Sorted by 最新 the table pages by screens instead.
    Q("cu2603").openInterest = 900;
    r->Attr.SortColumn = 6;
    r->SelectGridRow(1);
    // The product bit is still set. Were it followed, the step from row 1 would lead to m2605 in
    // row 3, so row 1 shows that sorting takes precedence.
    Key(r, VK_NEXT);
    EXPECT_EQ(r->DrawGrid1->Row(), 1) << "one screen holds every row: the page wraps to the top";
}

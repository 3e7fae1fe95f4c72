/*
 * Sends pane commands to a page and checks the pane that results, the history behind it and who
 * holds the instrument list. A switch can put a new pane object into the same node, so the tests
 * keep the node and fetch the pane from it each time. Tests that pass lists around compare
 * LiveStkLists before and after, which shows a list released too seldom or too often.
 */
#include "pages/PageFixture.h"

#include "foundation/ConfigureMgr.h"
#include "foundation/UserMessages.h"
#include "pages/MVCmdBox.h"

namespace {

// Gives the kinds in history order, index 0 being the oldest entry. The view on show is not among
// them.
std::vector<int> Kinds(const ViewHistory* h)
{
    std::vector<int> out;
    for (int i = 0; i < h->GetSize(); ++i)
        out.push_back(h->GetAt(i).ViewKind);
    return out;
}

} // namespace

class ViewSwitchTest : public ContainerTest {
protected:
    void SetUp() override
    {
        ContainerTest::SetUp();
        Open(PAGE_NEW, nullptr);
        node = page->Panes.GetAt(0)->Node;
    }
    // Fetched anew at each use, since a pane pointer kept across a command may belong to a pane
    // that is gone.
    TMultiViewChild* P() { return node->Pane; }
    // The pane goes along as LPARAM to say which one is meant. The pump afterwards lets work
    // posted by the switch finish before the caller checks anything.
    void Command(UINT msg, WPARAM w = 0)
    {
        SendMessage(page->Handle(), msg, w, reinterpret_cast<LPARAM>(P()));
        Pump();
    }
    // Number of holders of the list the current pane holds, or 0 when it holds none.
    int Held() const
    {
        int position = 0;
        STKLIST* list = node->Pane->HeldList(position);
        return list ? list->holders : 0;
    }
    PaneNode* node = nullptr;
};

TEST_F(ViewSwitchTest, BackWalksTheHistoryAndKeepsTheOldestTable)
{
    // Taken before the first switch, so that the last check can demand that each list made on the
    // way is gone.
    const int lists = LiveStkLists();
    Command(WM_PANE_SHOW_REPORT);
    ASSERT_EQ(P()->Attr.ViewKind, VIEW_REPORT);
    const STKPTR shown = P()->Attr.Instrument;
    Command(WM_PANE_SHOW_KLINE);
    ASSERT_EQ(P()->Attr.ViewKind, VIEW_KLINE);
    EXPECT_EQ(P()->Attr.Instrument, shown);
    int position = -1;
    STKLIST* rows = P()->HeldList(position);
    ASSERT_NE(rows, nullptr) << "the table's rows go to the chart";
    EXPECT_EQ(rows->count, 3) << "the members of the table's block";
    EXPECT_EQ(rows->holders, 1);
    Command(WM_PANE_SHOW_TREND);
    EXPECT_EQ(P()->Attr.ViewKind, VIEW_TREND);
    // The same pointer as before: the rows are handed on and not copied, and the count of holders
    // stays at 1.
    EXPECT_EQ(P()->HeldList(position), rows);
    EXPECT_EQ(Held(), 1) << "the K-line's hold went with it";
    EXPECT_EQ(Kinds(P()->History), (std::vector<int>{VIEW_EMPTY, VIEW_REPORT, VIEW_KLINE}));

    Command(WM_PANE_BACK);
    EXPECT_EQ(P()->Attr.ViewKind, VIEW_KLINE);
    EXPECT_EQ(P()->HeldList(position), rows);
    EXPECT_EQ(Held(), 1);
    Command(WM_PANE_BACK);
    EXPECT_EQ(P()->Attr.ViewKind, VIEW_REPORT);
    EXPECT_EQ(Kinds(P()->History), (std::vector<int>{VIEW_EMPTY}));
    // The history holds just the empty view here. Going back uses up that entry but leaves the
    // table on show, and one more step back changes nothing.
    Command(WM_PANE_BACK);
    EXPECT_EQ(P()->Attr.ViewKind, VIEW_REPORT) << "an empty entry under a table is dropped";
    EXPECT_TRUE(P()->History->IsEmpty());
    Command(WM_PANE_BACK);
    EXPECT_EQ(P()->Attr.ViewKind, VIEW_REPORT);
    EXPECT_EQ(LiveStkLists(), lists) << "the list went with the last chart";
}

TEST_F(ViewSwitchTest, FromAQuoteTableTheHistoryKeepsTheTableAsTheWayBack)
{
    Command(WM_PANE_SHOW_REPORT);
    // Removes the empty view's entry, so the table becomes the oldest entry once the chart opens.
    // That is what makes this walk end differently from the one above.
    P()->History->RemoveAll();
    Command(WM_PANE_SHOW_KLINE);
    Command(WM_PANE_SHOW_TREND);
    Command(WM_PANE_BACK);
    EXPECT_EQ(P()->Attr.ViewKind, VIEW_KLINE);
    EXPECT_EQ(Kinds(P()->History), std::vector<int>{VIEW_REPORT});
    Command(WM_PANE_BACK);
    EXPECT_EQ(P()->Attr.ViewKind, VIEW_REPORT);
    // Returning to the table does not use up its last entry, so a further step back finds the
    // table again.
    EXPECT_EQ(Kinds(P()->History), std::vector<int>{VIEW_REPORT}) << "the table's entry stays as the only one";
    Command(WM_PANE_BACK);
    EXPECT_EQ(P()->Attr.ViewKind, VIEW_REPORT);
    EXPECT_EQ(Kinds(P()->History), std::vector<int>{VIEW_REPORT});
}

TEST_F(ViewSwitchTest, SwitchingBackAndForthNeverGrowsTheHistory)
{
    const int lists = LiveStkLists();
    Command(WM_PANE_SHOW_REPORT);
    P()->History->RemoveAll();
    // Ninety switches in all, three kinds in thirty rounds, end in four entries because an older
    // entry of a kind gives way to the newer one.
    for (int i = 0; i < 30; ++i)
        for (UINT msg : {WM_PANE_SHOW_KLINE, WM_PANE_SHOW_F10, WM_PANE_SHOW_REPORT})
            SendMessage(page->Handle(), msg, 0, reinterpret_cast<LPARAM>(P()));
    // One entry per kind, and the oldest table entry besides the newer one.
    EXPECT_EQ(Kinds(P()->History), (std::vector<int>{VIEW_REPORT, VIEW_REPORT, VIEW_KLINE, VIEW_F10}));
    // With the page gone, neither its pane nor its history entries may still hold a list.
    page.reset();
    EXPECT_EQ(LiveStkLists(), lists);
}

// Back from any view kind: the view shown again is the active, visible pane
// and the one left is gone with its window, so no hidden pane keeps the keys.
TEST_F(ViewSwitchTest, BackLeavesTheShownViewActiveAndTheLeftOneGone)
{
    for (UINT msg : {WM_PANE_SHOW_TREND, WM_PANE_SHOW_TICK, WM_PANE_SHOW_KLINE, WM_PANE_SHOW_F10, WM_PANE_SHOW_NEWS,
                     WM_PANE_SHOW_TSTYLE}) {
        SCOPED_TRACE(msg);
        Command(WM_PANE_SHOW_REPORT);
        // Starts from an active pane, so the check on ActivePane below shows that activity moves
        // to each new pane.
        P()->ActivatePane();
        Command(msg);
        TMultiViewChild* left = P();
        ASSERT_NE(left->Attr.ViewKind, VIEW_REPORT);
        ASSERT_EQ(page->ActivePane, left);
        // The window handle is read while the pane exists. After going back, left may only be
        // compared as an address, never followed.
        const HWND leftWindow = left->Handle();
        Command(WM_PANE_BACK);
        ASSERT_NE(P(), left);
        EXPECT_EQ(P()->Attr.ViewKind, VIEW_REPORT);
        EXPECT_EQ(page->ActivePane, P());
        EXPECT_TRUE(P()->Active);
        EXPECT_TRUE(P()->Visible());
        EXPECT_EQ(page->Panes.GetSize(), 1);
        EXPECT_FALSE(IsWindow(leftWindow));
    }
}

TEST_F(ViewSwitchTest, TheTickCommandOnAKLineGivesATrendInTickMode)
{
    Command(WM_PANE_SHOW_KLINE);
    // On a K-line this command gives no view kind of its own but a trend with tick mode set, and
    // the pending flag must be cleared by the time the switch is done.
    Command(WM_PANE_SHOW_TICK);
    EXPECT_EQ(P()->Attr.ViewKind, VIEW_TREND);
    EXPECT_TRUE(P()->Attr.TickMode());
    EXPECT_FALSE(P()->Attr.Flags & TREND_TICK_PENDING);
    Command(WM_PANE_SHOW_TREND);
    EXPECT_EQ(P()->Attr.ViewKind, VIEW_TREND);
    EXPECT_FALSE(P()->Attr.TickMode()) << "toggled in place";
}

TEST_F(ViewSwitchTest, AZoomedPaneStaysZoomedAcrossASwitch)
{
    SendMessage(page->Handle(), WM_PANE_ZOOM, 0, reinterpret_cast<LPARAM>(P()));
    Command(WM_PANE_SHOW_KLINE);
    EXPECT_TRUE(P()->Zoomed);
    // The page must point to the new pane, as the one that was zoomed before the switch has been
    // replaced.
    EXPECT_EQ(page->ZoomedPane, P());
    EXPECT_EQ(P()->CmdBox->Code(0), CMD_RESTORE);
    EXPECT_EQ(page->ActivePane, P());
}

TEST_F(ViewSwitchTest, ChartsRememberThatTheUserCameFromAQuoteTable)
{
    Command(WM_PANE_SHOW_REPORT);
    Command(WM_PANE_SHOW_KLINE);
    // The mark is kept both in the record and as bit 0x8000 of the saved Property setting.
    EXPECT_TRUE(P()->Attr.Property & kPropertyFromQuote);
    EXPECT_EQ(ConfigureMgr::Instance()->GetInt(6, "UI", "Property", 0) & 0x8000, 0x8000);
    Command(WM_PANE_SHOW_TSTYLE);
    // This trend is opened from another view than the table, so the mark must not be carried
    // along.
    Command(WM_PANE_SHOW_TREND);
    EXPECT_FALSE(P()->Attr.Property & kPropertyFromQuote);
}

TEST_F(ViewSwitchTest, ATypedWebAddressWinsOverTheHistory)
{
    Command(WM_PANE_SHOW_WEB);
    EXPECT_EQ(P()->Attr.ViewKind, VIEW_EMPTY) << "web pages are off by default";
    dir.Write("user/Setting.ini", "[Option]\r\nEnableCreateWebPage=1\r\n");
    ConfigureMgr::Instance()->ClearCaches();
    // The frame's webUrl is the address it answers with when asked.
    frame.webUrl = "http://127.0.0.1/a";
    Command(WM_PANE_SHOW_WEB);
    EXPECT_EQ(P()->Attr.ViewKind, VIEW_NEWS);
    EXPECT_STREQ(P()->Attr.WebUrl, "http://127.0.0.1/a");
    // Leaves the page with address a behind in the history, so that reopening the web view could
    // wrongly bring it back.
    Command(WM_PANE_SHOW_REPORT);
    frame.webUrl = "http://127.0.0.1/b";
    Command(WM_PANE_SHOW_WEB);
    EXPECT_STREQ(P()->Attr.WebUrl, "http://127.0.0.1/b");
    // Two asks for three commands: the refused first one did not ask.
    EXPECT_EQ(frame.urlAsks, 2);
}

TEST_F(ViewSwitchTest, LinkedPanesFollowTheInstrumentAndHoldItsList)
{
    const int lists = LiveStkLists();
    VIEW_ATTR_15 attr;
    MakeDefaultViewAttr(VIEW_REPORT, &attr);
    EXPECT_FALSE(page->ShowInLinkedPanes(&attr, true)) << "no linked chart";
    EXPECT_TRUE(log->empty());

    Command(WM_PANE_SHOW_KLINE);
    P()->Linked = true;
    const STKPTR items[] = {Stk("sh", "600000"), Stk("sh", "600036")};
    // The test gives up no hold itself. The pane ends as the only holder, and the list goes with
    // the page.
    attr.List = NewStkList(items, 2);
    // Index and instrument must name the same item: position 1 is 600036.
    attr.ListIndex = 1;
    attr.Instrument = items[1];
    EXPECT_TRUE(page->ShowInLinkedPanes(&attr, true));
    EXPECT_EQ(P()->Attr.Instrument, items[1]);
    EXPECT_EQ(Held(), 1);
    Pump();
    EXPECT_TRUE(P()->Zoomed);
    EXPECT_EQ(page->FindPaneByKind(VIEW_KLINE, false), P());
    P()->Linked = false;
    // With false just linked panes are found, with true an unlinked one as well.
    EXPECT_EQ(page->FindPaneByKind(VIEW_KLINE, false), nullptr);
    EXPECT_EQ(page->FindPaneByKind(VIEW_KLINE, true), P());
    page.reset();
    EXPECT_EQ(LiveStkLists(), lists);
}

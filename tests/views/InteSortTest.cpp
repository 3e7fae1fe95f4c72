/*
 * Tests the ranking view offline: handmade reply records go in and the rows of its nine list panes
 * are checked, along with keys, clicks, the link menu and painting. The fixture builds one market
 * with 25 stocks whose prices follow a formula, so each expected rank can be worked out by hand,
 * and opens the view on that block. Most tests pack records with I32s or F64s, store them with
 * Reply and pass the path to BuildRankings together with a step number that selects the panes to
 * fill. Some go through window messages instead, as the running program would. What the view sends
 * to the frame is caught by RankingFrame and the message recorder.
 */
#include "views/InteSort.h"

#include "foundation/ConfigureMgr.h"
#include "foundation/DisplaySettings.h"
#include "foundation/UserMessages.h"
#include "marketdata/BlockFixture.h"
#include "pages/FrameServices.h"
#include "pages/MultiViewMain.h"
#include "pages/ViewFactory.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "pages/MVCmdBox.h"
#include "platform/VclMenus.h"
#include "support/GuiTest.h"
#include "support/MessageRecorder.h"
#include "support/Screenshot.h"
#include "support/ShownImage.h"
#include "support/ShippedDisplay.h"

#include <cmath>
#include <memory>

namespace {

// More than the 20 rows a list keeps, so the tests also see the cut. Inside the fixture it is not
// to be mixed up with fixture::kStocks, which is the index of the market in Markets.
constexpr int kStocks = 25;

// Stands in for the main frame: trendFirst steers which chart Enter asks for, and linkUnchecked
// counts how often the view had the link item unchecked.
class RankingFrame : public FrameServices {
public:
    HWND FrameWindow() override { return window; }
    bool TrendChartFirst() override { return trendFirst; }
    void UncheckLinkMenu() override { ++linkUnchecked; }
    HWND window = nullptr;
    bool trendFirst = false;
    int linkUnchecked = 0;
};

// Holds the view opened on the block of SetUp. The view is owned by the page, so the raw pointer
// is good only until TearDown resets the page.
class InteSortTest : public OfflineMarketTest {
public:
    static void SetUpTestSuite() { GuiTest::SetUpTestSuite(); }

protected:
    void SetUp() override
    {
        OfflineMarketTest::SetUp();
        // Writing a file creates the folder, which TMPDIR needs to exist: the view looks up its
        // reply files there by number.
        dir.Write("tmp/.keep", "");
        setenv("TMPDIR", dir.Path("tmp").c_str(), 1);
        LoadShippedDisplaySettings(dir);
        using fixture::Group;
        auto markets = fixture::StandardMarkets();
        // Replaces the standard market by one whose first group is the SHSE2 block, with two
        // trading sessions, so the group lookup below finds it.
        markets[1] = fixture::Market(1000, 0, "sh", 8, 64, 915, 1500,
                                     {Group(200, "SHSE2", {{930, 1130}, {1300, 1500}}),
                                      Group(10, "INDEX", {{930, 1130}, {1300, 1500}})});
        dir.Write("cfg/mkinfo.cfg", fixture::MarketInfoFileBytes(markets));
        std::vector<NameTableEntry> names;
        for (int i = 0; i < kStocks; ++i) {
            // Six digits and the NUL fit; the two-digit suffix limits the formula to 100 stocks.
            char code[8];
            std::snprintf(code, sizeof code, "6000%02d", i);
            names.push_back(fixture::Instrument(0, code, (std::string(u8"股票"_gbk) + std::to_string(i)).c_str()));
        }
        dir.Write(fixture::CacheFile("sh", "nametbl"), fixture::Bytes(names));
        // The user market tree needs a node that names the group, with the same market id and name
        // that FindGroupBlockId is asked for.
        dir.Write("cfg/usrmkt.dat",
                  fixture::UserMarketFile({fixture::GroupNode(1, -1, "上证A股", 1000, "SHSE2")}));
        Load();
        blocks = std::make_unique<TBlockGroup>();
        blockId = TBlockGroup::FindGroupBlockId(1000, "SHSE2");
        ASSERT_GE(blockId, 0);
        // Stock i: previous settlement 1000 + i, last 1000 + i + (i - 12) * 3;
        // stock 5 has no previous settlement.
        for (int i = 0; i < kStocks; ++i) {
            // Stock 0 gets 964 on 1000, the deepest fall at -3.6 per cent; stock 12 is unchanged;
            // stock 24 gets 1060 on 1024, the biggest rise at about 3.52 per cent. The change
            // grows with the index in between, so ranks follow the stock numbers.
            RealQuoteRecord& q = Markets[fixture::kStocks]->quotes[i];
            q.prevSettlement = q.prevClose = 1000 + i;
            q.last = 1000 + i + (i - 12) * 3;
        }
        // Only the settlement price is cleared; prevClose keeps 1005, so the tests show that the
        // ranking does not fall back on it.
        Markets[fixture::kStocks]->quotes[5].prevSettlement = 0;
        RegisterRankingView();
        frame.window = recorder.NewWindow();
        old_ = SetFrameServices(&frame);
        host = std::make_unique<TForm>(nullptr);
        host->SetBorderStyle(bsNone);
        host->SetBounds(0, 0, 900, 600);
        host->Show();
        page = std::make_unique<TMultiViewMain>(host.get(), PAGE_NEW, nullptr);
        page->FormCreate();
        page->FormResize();
        VIEW_ATTR_15 attr;
        MakeDefaultViewAttr(VIEW_RANKING, &attr);
        attr.BlockCount = 1;
        attr.Blocks[0] = static_cast<uint16_t>(blockId);
        view = dynamic_cast<TInteSort*>(page->SwitchView(page->Panes.GetAt(0)->Node, &attr, false, 0, false));
        ASSERT_NE(view, nullptr);
        GuiTest::DrawPending(page->Handle());
        // Lays the panes out once more after the first paint, so the row count in Layout is
        // settled before a test reads it.
        view->FormResize();
    }
    void TearDown() override
    {
        // The hook of the menu test captures that test's local variables, so it is removed before
        // anything else can call it.
        SetMenuChoiceHook({});
        page.reset();
        host.reset();
        SetViewFactory(VIEW_RANKING, {});
        SetFrameServices(old_);
        blocks.reset();
        unsetenv("TMPDIR");
        OfflineMarketTest::TearDown();
    }
    // A reply file of the records given.
    std::string Reply(const std::string& records)
    {
        // Every call overwrites the same file, so a reply has to be consumed before the next one
        // is made.
        dir.Write("tmp/7.tmp", records);
        return dir.Path("tmp/7.tmp");
    }
    // The record of stock i: its market id and index, then the values.
    static std::string Named(int i)
    {
        const uint16_t name[2] = {1000, static_cast<uint16_t>(i)};
        // The length is given because the bytes may hold zeros, as they do for index 0; a plain C
        // string would end there.
        return std::string(reinterpret_cast<const char*>(name), 4);
    }
    // Packs the values right behind the four name bytes without padding: two values make a record
    // of 12 bytes.
    static std::string I32s(int i, std::initializer_list<int32_t> values)
    {
        std::string s = Named(i);
        for (int32_t v : values)
            s.append(reinterpret_cast<const char*>(&v), 4);
        return s;
    }
    // Like I32s with eight-byte values: two of them make 20 bytes, a size a plain struct would
    // pad.
    static std::string F64s(int i, std::initializer_list<double> values)
    {
        std::string s = Named(i);
        for (double v : values)
            s.append(reinterpret_cast<const char*>(&v), 8);
        return s;
    }
    // Reads the row without a bounds check, so the list must already have been filled that far.
    std::string NameAt(int pane, int row)
    {
        return GbkToUtf8(view->Panes[pane]->Rows.GetData()[row].name);
    }
    double ValueAt(int pane, int row) { return view->Panes[pane]->Rows.GetData()[row].value; }

    MessageRecorder recorder;
    RankingFrame frame;
    std::unique_ptr<TBlockGroup> blocks;
    std::unique_ptr<TForm> host;
    std::unique_ptr<TMultiViewMain> page;
    TInteSort* view = nullptr;
    int blockId = -1;

private:
    FrameServices* old_ = nullptr;
};

TEST_F(InteSortTest, DayRiseAndFallListsTakeTheTopValues)
{
    // Stock 7 has no live last price: it takes the reply's. Stock 5's reply
    // has no previous price either.
    RealQuoteRecord* quotes = Markets[fixture::kStocks]->quotes;
    // Without a live price the reply's 1007 - 15 = 992 has to be taken over into the record, which
    // the check after the call confirms.
    quotes[7].last = 0;
    std::string records;
    for (int i = 0; i < kStocks; ++i)
        records += I32s(i, {1000 + i + (i - 12) * 3, i == 5 ? 0 : 1000 + i});
    view->BuildRankings(1, Reply(records));
    // The unary plus passes a copy of the number, so the macro does not bind a reference to a
    // field inside the record.
    EXPECT_EQ(+quotes[7].last, 1007 - 15);
    EXPECT_EQ(+quotes[5].prevSettlement, 0);
    // 20 of the 25 stocks remain: a list keeps the top of its ranking only.
    ASSERT_EQ(view->Panes[0]->Rows.GetSize(), 20);
    EXPECT_EQ(NameAt(0, 0), "股票24");
    EXPECT_NEAR(ValueAt(0, 0), 36 * 100.0 / 1024, 1e-9);
    // The fall list uses the live records: stock 5 has no previous price,
    // so it ranks last and never reaches the top 20 of the falls.
    EXPECT_EQ(NameAt(3, 0), "股票0");
    EXPECT_LT(ValueAt(3, 0), 0);
    // At 984 on a previous 1005, stock 5 would rank among the six deepest falls if its previous
    // price were known, so its absence shows that the missing price was honoured.
    for (int r = 0; r < 20; ++r)
        EXPECT_NE(NameAt(3, r), "股票5");
    EXPECT_EQ(view->Panes[0]->Rows.GetData()[0].flags & (ISCI_PRICE_UP | ISCI_VALUE_UP), ISCI_PRICE_UP | ISCI_VALUE_UP);

    // The server's listing in another order ranks every stock by its own record.
    std::string reversed;
    for (int i = kStocks - 1; i >= 0; --i)
        reversed += I32s(i, {1000 + i + (i - 12) * 3, i == 5 ? 0 : 1000 + i});
    view->BuildRankings(1, Reply(reversed));
    EXPECT_EQ(NameAt(0, 0), "股票24");
    EXPECT_NEAR(ValueAt(0, 0), 36 * 100.0 / 1024, 1e-9);
}

TEST_F(InteSortTest, OtherStepsFillTheirPanesAndShortRecordsKeepTheMissingValue)
{
    std::string imbalance;
    // The first value grows and the second stays, so the imbalance rises with the index: 0 for
    // stock 0 and 24 * 100 / 224, about 10.7, for stock 24. One reply thus puts stock 24 on top of
    // pane 2 and stock 0 on top of pane 5.
    for (int i = 0; i < kStocks; ++i)
        imbalance += F64s(i, {100.0 + i, 100.0});
    view->BuildRankings(2, Reply(imbalance));
    EXPECT_EQ(NameAt(2, 0), "股票24");
    EXPECT_EQ(NameAt(5, 0), "股票0");
    EXPECT_NEAR(ValueAt(5, 0), 0, 1e-12);

    std::string amounts;
    for (int i = 0; i < 3; ++i) // the rest cut short: value 0
        amounts += F64s(i, {10000.0 * (i + 1)});
    view->BuildRankings(5, Reply(amounts));
    EXPECT_EQ(NameAt(8, 0), "股票2");
    // The third record holds 30000, and the list shows amounts in units of ten thousand.
    EXPECT_NEAR(ValueAt(8, 0), 3, 1e-9);
    EXPECT_EQ(ValueAt(8, 5), 0);

    view->BuildRankings(9, Reply(amounts)); // not a step: nothing changes
    EXPECT_EQ(NameAt(8, 0), "股票2");
    // A reply whose file is gone leaves the lists as they are.
    view->Perform(WM_USER_REPLY_FILE, 4242, 5);
    EXPECT_EQ(NameAt(8, 0), "股票2");
    // A readable reply is applied and its file deleted.
    dir.Write("tmp/4243.tmp", F64s(0, {1e9}));
    // One record is enough: 1e9 becomes 100000 for stock 0, while the stocks without a record
    // count as 0 and fall behind it.
    view->Perform(WM_USER_REPLY_FILE, 4243, 5);
    EXPECT_EQ(NameAt(8, 0), "股票0");
    EXPECT_FALSE(dir.Exists("tmp/4243.tmp"));
}

TEST_F(InteSortTest, ArrowsWrapAcrossTheNinePanes)
{
    const int rows = view->Layout.rows;
    ASSERT_GT(rows, 2);
    // Three panes stand above each other and each gives up one line besides its rows. For example,
    // 600 pixels with 16-pixel lines leave (600 - 48) / 48 = 11 rows.
    EXPECT_EQ(view->Layout.rows, (view->ClientHeight() - 3 * view->Layout.lineHeight) / (3 * view->Layout.lineHeight));
    // The panes form a grid, 0 to 2 in the top row and 6 to 8 in the bottom one. Up from the first
    // line goes to the last line of the column's bottom pane, Down from there comes back, and Left
    // from pane 0 wraps to pane 2. The final steps show that moving sideways keeps the line. Each
    // step starts where the last one ended, so their order matters.
    struct Step {
        WORD key;
        int pane;
        int row;
    } steps[] = {
        {VK_UP, 6, rows - 1}, {VK_DOWN, 0, 0}, {VK_LEFT, 2, 0}, {VK_RIGHT, 0, 0}, {VK_DOWN, 0, 1}, {VK_RIGHT, 1, 1},
    };
    for (const Step& s : steps) {
        view->Perform(WM_KEYDOWN, s.key, 0);
        EXPECT_EQ(view->FocusedPane, s.pane) << s.key;
        EXPECT_EQ(view->Panes[s.pane]->selected, s.row) << s.key;
    }
    // A pane that loses the focus drops its selection; only the focused one has a selected row.
    EXPECT_EQ(view->Panes[0]->selected, -1);
    // A click selects its row and takes the focus.
    view->Panes[4]->Perform(WM_LBUTTONDOWN, 0, MAKELPARAM(10, view->Layout.lineHeight * 3 + 1));
    EXPECT_EQ(view->FocusedPane, 4);
    EXPECT_EQ(view->Panes[4]->selected, 2);
    EXPECT_EQ(view->Panes[1]->selected, -1);
}

TEST_F(InteSortTest, PaintsTheNineLists)
{
    std::string day, five, imbalance, amplitude, ratio, amount;
    // Every value depends on the index, so each list has a real order to paint. The six replies
    // together fill all nine panes.
    for (int i = 0; i < kStocks; ++i) {
        day += I32s(i, {1000 + i + (i - 12) * 3, 1000 + i});
        five += I32s(i, {1000 + i, 1000 + 2 * i});
        imbalance += F64s(i, {50.0 + 3 * i, 80.0});
        amplitude += I32s(i, {1100 + i, 990 - i, 1000});
        ratio += F64s(i, {1000.0 * i, 5000.0});
        amount += F64s(i, {1.5e7 * (i + 1)});
    }
    view->BuildRankings(1, Reply(day));
    view->BuildRankings(6, Reply(five));
    view->BuildRankings(2, Reply(imbalance));
    view->BuildRankings(3, Reply(amplitude));
    view->BuildRankings(4, Reply(ratio));
    view->BuildRankings(5, Reply(amount));
    GuiTest::DrawPending(host->Handle());
    EXPECT_FALSE(SaveScreenshot(host->Handle(), "views_ranking").empty());
}

TEST_F(InteSortTest, EnterHandsTheSelectedInstrumentToTheFrame)
{
    std::string day;
    for (int i = 0; i < kStocks; ++i)
        day += I32s(i, {1000 + i + (i - 12) * 3, 1000 + i});
    view->BuildRankings(1, Reply(day));
    // The frame, not the view, decides the pane: linked, zoomed or this one.
    for (bool trendFirst : {false, true}) {
        frame.trendFirst = trendFirst;
        // No row was selected by the test, so Enter acts on the first line of the first pane,
        // where the focus starts.
        view->Perform(WM_KEYDOWN, VK_RETURN, 0);
        ASSERT_EQ(page->Panes.GetAt(0)->Node->Pane, view) << "the ranking stays in its pane";
        std::vector<std::unique_ptr<VIEW_ATTR_15>> posted;
        // The message carries a heap-allocated attribute in lParam and the receiver has to free
        // it. The test is the receiver here, so it takes ownership.
        for (const ReceivedMessage& m : recorder.Log())
            if (m.window == frame.window && m.message == WM_USER + 1002)
                posted.emplace_back(reinterpret_cast<VIEW_ATTR_15*>(m.lParam));
        // Has to follow the loop above: a message left in the log would be collected again in the
        // second pass and its attribute deleted twice.
        recorder.Clear();
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0]->ViewKind, trendFirst ? VIEW_TREND : VIEW_KLINE);
        // The day's biggest riser: stock 24 (last 1036 against 1024).
        EXPECT_EQ(posted[0]->Instrument.index, 24);
        EXPECT_EQ(posted[0]->CurrentBlock, blockId);
    }
}

// The frame's F10 key opens the instrument of the focused list's selected
// line; a list with nothing selected gives none.
TEST_F(InteSortTest, TheRowListIsTheFocusedListAtItsSelectedLine)
{
    std::string day;
    for (int i = 0; i < kStocks; ++i)
        day += I32s(i, {1000 + i + (i - 12) * 3, 1000 + i});
    view->BuildRankings(1, Reply(day));
    view->Perform(WM_KEYDOWN, VK_DOWN, 0);
    // A value that neither expected outcome has, so the checks prove the method wrote the
    // position.
    int position = -2;
    STKLIST* list = view->BuildRowList(position);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(position, 1);
    ASSERT_EQ(list->count, 20);
    // The day's second riser: stock 23 (33 on 1023, behind 36 on 1024).
    EXPECT_EQ(list->items[position].index, 23);
    // Taking a hold and releasing it is how the test gives back the list it received.
    HoldStkList(list);
    ReleaseStkList(list);

    // The five-minute list has no lines yet: nothing is selected in it.
    view->Perform(WM_KEYDOWN, VK_RIGHT, 0);
    ASSERT_EQ(view->FocusedPane, 1);
    list = view->BuildRowList(position);
    EXPECT_EQ(position, -1);
    // With nothing selected the view may return a list or null; only the position of -1 is
    // required.
    if (list) {
        HoldStkList(list);
        ReleaseStkList(list);
    }
}

TEST_F(InteSortTest, TheLinkItemFollowsThePanesFlag)
{
    std::vector<std::string> offered;
    bool checked = true;
    // Plays the user: notes the captions and whether the first item is checked, then picks that
    // item. The check is read before the choice takes effect, so it shows the state the menu
    // opened with.
    SetMenuChoiceHook([&](TMenuItem* root) -> TMenuItem* {
        offered.clear();
        for (int i = 0; i < root->Count(); ++i)
            offered.push_back(root->Items(i)->Caption());
        checked = root->Count() > 0 && root->Items(0)->Checked();
        return root->Count() > 0 ? root->Items(0) : nullptr;
    });
    view->Linked = false;
    // The first menu is opened from a list pane and the second from the view itself; both toggle
    // the same flag.
    view->Panes[4]->Perform(WM_RBUTTONDOWN, 0, MAKELPARAM(10, 30));
    view->Panes[4]->Perform(WM_RBUTTONUP, 0, MAKELPARAM(10, 30));
    EXPECT_EQ(offered, (std::vector<std::string>{u8"联动(&S)"_gbk}));
    EXPECT_FALSE(checked);
    EXPECT_TRUE(view->Linked);
    // The flag is also kept in the view's attribute data, which has to follow each toggle.
    EXPECT_EQ(view->Data->Linked, 1);
    EXPECT_EQ(frame.linkUnchecked, 0);
    view->Perform(WM_RBUTTONDOWN, 0, MAKELPARAM(5, 5));
    view->Perform(WM_RBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_TRUE(checked);
    EXPECT_FALSE(view->Linked);
    EXPECT_EQ(view->Data->Linked, 0);
    EXPECT_EQ(frame.linkUnchecked, 1) << "turning it off unchecks the frame's item";
}

TEST_F(InteSortTest, TheViewIsFilledWithTheFirstSchemeColour)
{
    view->Invalidate();
    GuiTest::DrawPending(view->Handle());
    HDC dc = GetDC(view->Handle());
    EXPECT_EQ(GetPixel(dc, view->ClientWidth() - 1, view->ClientHeight() - 1), ColorTable[0]);
    ReleaseDC(view->Handle(), dc);
    // The command box stays over the top-right list, in the picture the trader sees.
    ASSERT_NE(view->CmdBox, nullptr);
    // Repaints the list underneath after the box is already there, which is when it could be
    // painted over.
    view->Panes[2]->Invalidate();
    GuiTest::DrawPending(view->Handle());
    RECT box, origin;
    GetWindowRect(view->CmdBox->m_hWnd, &box);
    GetWindowRect(host->Handle(), &origin);
    // Both rectangles are in screen coordinates; subtracting the host's origin gives positions
    // within its picture. The host has no border, so its window and client origins coincide.
    box = RECT{box.left - origin.left, box.top - origin.top, box.right - origin.left, box.bottom - origin.top};
    // Covered by the list, only the box's last column would show.
    EXPECT_GT(CountShownNear(host.get(), box, view->CmdBox->GlyphColor()), 50);
}

} // namespace

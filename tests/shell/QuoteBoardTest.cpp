// The quote board: cards of a block in one to three columns, repainted one
// card per quote, the rows that fit, the columns menu and the price split.
#include "shell/SkinnedFrameFixture.h"

#include "charts/kline/TechForm.h"
#include "foundation/DisplaySettings.h"
#include "pages/MultiViewMain.h"
#include "pages/ViewAttr.h"
#include "marketdata/Blocks.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "platform/File.h"
#include "platform/Text.h"
#include "shell/QuoteBoard.h"
#include "controls/XPButton.h"
#include "views/EdtBlk.h"
#include "controls/XPListBox.h"
#include "support/Screenshot.h"
#include "platform/Ini.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Two plain tests check the price split and the shipped colours; the rest drive the real frame.
// ShowBoard makes a user block, turns the board on, measures a card and sizes the grid. Each test
// then reads the grid's columns and rows, the members the board visits and the colours painted in
// the grid. Everything meets in shared state: frame->board, the block table, the quotes in Markets
// and the colour table. Order matters, as quotes go in before ShowBoard paints them, and a repaint
// asked for by the quote road shows only after RunFrameDraws.
TEST(QuoteBoardPrice, TheTailIsTheLastDigitsAndDecimalsAreClamped)
{
    // The tail holds two digits, and a point between them travels along without counting. So
    // "1234.5" gives "123" and "4.5", while "12.34" leaves its point at the end of the head. A
    // price of two digits or fewer is all tail, with an empty head.
    const struct {
        const char* text;
        int decimals;
        const char *head, *tail;
    } cases[] = {
        {"5", 0, "", "5"},         {"1234.5", 1, "123", "4.5"}, {"12.34", 2, "12.", "34"},
        {"12", 0, "", "12"},       {"123", 0, "1", "23"},       {"0.00", 2, "0.", "00"},
    };
    for (const auto& c : cases) {
        std::string head, tail;
        SplitBoardPrice(c.text, c.decimals, head, tail);
        EXPECT_EQ(head, c.head) << c.text;
        EXPECT_EQ(tail, c.tail) << c.text;
    }
    // Decimals come from the name table, where any byte can stand, so the format clamps them to 0
    // to 8: 200 becomes 8 and -3 becomes 0.
    EXPECT_EQ(BoardPriceFormat(2), "%.2f");
    EXPECT_EQ(BoardPriceFormat(200, "L:"), "L:%.8f");
    EXPECT_EQ(BoardPriceFormat(-3, "H:"), "H:%.0f");
}

TEST(QuoteBoardColours, EveryShippedSchemeWritesItsCardsReadably)
{
    // Name and price head on colour 56, time and range on colour 62.
    const std::string file = std::string(KT_BUILD_DIR) + "/cfg/clrfont.ini";
    // Relative luminance as WCAG defines it: each channel is made linear, then weighted, giving 0
    // for black and 1 for white.
    auto luminance = [](COLORREF c) {
        auto channel = [](int v) {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(GetRValue(c)) + 0.7152 * channel(GetGValue(c)) + 0.0722 * channel(GetBValue(c));
    };
    // The lighter colour always goes on top, so the order of the arguments does not matter. The
    // ratio runs from 1 for equal colours to 21 for black on white; 4.5 is the WCAG AA minimum for
    // normal text.
    auto contrast = [&](COLORREF a, COLORREF b) {
        const double la = luminance(a), lb = luminance(b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    };
    int schemes = 0;
    // The schemes are numbered without a gap from Color0, and the first section without a Name
    // ends the loop.
    for (int i = 0;; ++i) {
        const std::string section = "Color" + std::to_string(i);
        char name[64] = {};
        GetPrivateProfileString(section.c_str(), "Name", "", name, sizeof name, file.c_str());
        if (!name[0])
            break;
        ++schemes;
        // Keys carry at least two digits, as in COLOR24. A missing key reads as 0, which is black.
        auto colour = [&](int n) {
            char key[16];
            std::snprintf(key, sizeof key, "COLOR%02d", n);
            return static_cast<COLORREF>(GetPrivateProfileInt(section.c_str(), key, 0, file.c_str()));
        };
        EXPECT_GE(contrast(colour(24), colour(56)), 4.5) << section << " name";
        EXPECT_GE(contrast(colour(48), colour(56)), 4.5) << section << " price";
        EXPECT_GE(contrast(colour(18), colour(62)), 4.5) << section << " time and range";
    }
    // Without this count a missing or unreadable ini would end the loop at once and the test would
    // pass having checked nothing.
    EXPECT_GE(schemes, 2);
}

class QuoteBoardTest : public SkinnedFrameTest {
protected:
    void PrepareFolder() override
    {
        // The test folder gets the shipped settings, so the board is drawn with real colours and
        // fonts. They are written before the base class does its own preparation.
        for (const char* f : {"clrfont.ini", "defui.ini", "Setting.ini", "usersetting.ini"}) {
            std::string bytes;
            ReadFileWhole(std::string(KT_BUILD_DIR) + "/cfg/" + f, bytes);
            dir.Write(std::string("cfg/") + f, bytes);
        }
        SkinnedFrameTest::PrepareFolder();
    }
    void SetUp() override
    {
        // This names FrameTest's SetUp directly, not that of the immediate base. The display
        // settings load after it and before the frame gets its size.
        FrameTest::SetUp();
        LoadDisplaySettings();
        frame->blockGroup = new TBlockGroup();
        // A fixed size keeps the counts of rows and columns that fit the same from run to run.
        frame->SetBounds(0, 0, 1200, 700);
        Pump();
    }
    // A user block of the codes, shown on the board in the given columns.
    void ShowBoard(std::initializer_list<std::pair<uint8_t, const char*>> codes, int columns)
    {
        BlockRecord* b = TBlockGroup::NewUserBlock(GbkLiteral(u8"报价排").c_str());
        // A failed ASSERT returns from this helper only; the calling test goes on with whatever
        // board there is.
        ASSERT_NE(b, nullptr);
        for (const auto& [market, code] : codes)
            ASSERT_TRUE(TBlockGroup::AddUserBlockMember(b->id, Stk(market, code)));
        frame->board.blockId = b->id;
        // Unticked first, so the click handler starts from the same state on every call.
        frame->Q1->SetChecked(false);
        frame->Q1Click(nullptr);
        frame->MeasureQuoteBoard();
        // The column count comes from the grid's width, so the card width must have been measured
        // before this line. The 10 spare pixels are less than a card and add no column: with cards
        // 250 wide, two columns make 510, and 510 / 250 is still 2.
        frame->DrawGrid1->SetWidth(frame->DrawGrid1->DefaultColWidth() * columns + 10);
        frame->LayoutQuoteBoard(false);
        Pump();
    }
    // The members in the order the board visits them. Rows that do not fit are left out, so this
    // can be shorter than the block.
    std::vector<STKPTR> Shown()
    {
        std::vector<STKPTR> out;
        ForEachQuoteBoardMember([&](STKPTR p) { out.push_back(p); });
        return out;
    }
    // A reference into the market's own quote array, so a write here is what the next paint reads.
    // The code must exist in the name table, since its record is used unchecked.
    RealQuoteRecord& Quote(STKPTR p) { return Markets[p.market]->quotes[GetCodeRecord(p)->index]; }
};

TEST_F(QuoteBoardTest, ABlockShowsAsCardsAndOnlyItsShownCardRepaints)
{
    const STKPTR sr405 = Stk(fixture::kFutures, "SR405"), bank = Stk(fixture::kStocks, "600000");
    // The last price of 6123 is above the previous settlement of 6100, so the card rises. The low
    // of 6050 is below it on purpose: the later check for no fall colour then also proves that the
    // range is not painted as a fall.
    Quote(sr405).last = 6123;
    Quote(sr405).prevSettlement = 6100;
    Quote(sr405).low = 6050;
    Quote(sr405).high = 6150;
    ShowBoard({{fixture::kFutures, "SR405"}, {fixture::kFutures, "SR409"}, {fixture::kStocks, "000001"},
               {fixture::kStocks, "600000"}},
              2);
    ASSERT_TRUE(QuoteBoardVisible());
    EXPECT_EQ(frame->DrawGrid1->ColCount(), 2);
    EXPECT_EQ(frame->DrawGrid1->RowCount(), 2);
    EXPECT_EQ(Shown().size(), 4u);
    EXPECT_GE(frame->DrawGrid1->DefaultColWidth(), frame->DrawGrid1->DefaultRowHeight());

    // The rise colour shows in the first card's price band.
    HWND grid = frame->DrawGrid1->Handle();
    const int w = frame->DrawGrid1->DefaultColWidth(), h = frame->DrawGrid1->DefaultRowHeight();
    EXPECT_GT(CountColour(grid, RECT{0, 0, w, h}, ColorTable[kRiseColor], 60), 5);
    EXPECT_EQ(CountColour(grid, RECT{0, 0, w, h}, ColorTable[kFallColor], 60), 0);
    EXPECT_FALSE(SaveScreenshot(frame->Handle(), "quote-board").empty());

    // A quote of a shown card repaints that card alone at the next frame,
    // once however many quotes came; others paint nothing.
    frame->board.cardPaints = 0;
    // 6000 is below the settlement of 6100, which turns the same card from rise to fall.
    Quote(sr405).last = 6000;
    frame->RunQuoteRoad(sr405, 0, true);
    frame->RunQuoteRoad(sr405, 0, true);
    EXPECT_EQ(frame->board.cardPaints, 0) << "the quote road paints nothing";
    RunFrameDraws();
    EXPECT_EQ(frame->board.cardPaints, 1);
    EXPECT_GT(CountColour(grid, RECT{0, 0, w, h}, ColorTable[kFallColor], 60), 5);
    // This code is not in the block, so its quote must leave the counter at 1.
    frame->RunQuoteRoad(Stk(fixture::kStocks, "600036"), 0, true);
    RunFrameDraws();
    EXPECT_EQ(frame->board.cardPaints, 1);
    // The last of the four cards sits in the second row and second column, so a card away from the
    // origin is found too.
    frame->RunQuoteRoad(bank, 0, true);
    RunFrameDraws();
    EXPECT_EQ(frame->board.cardPaints, 2);
}

TEST_F(QuoteBoardTest, TheBoardLaysItsCardsOutAgainWhenItsBlockChangesOrGoes)
{
    ShowBoard({{fixture::kFutures, "SR405"}, {fixture::kFutures, "SR409"}}, 1);
    ASSERT_EQ(frame->DrawGrid1->RowCount(), 2);
    const int id = frame->board.blockId;
    const STKPTR added = Stk(fixture::kStocks, "600000");
    ASSERT_TRUE(TBlockGroup::AddUserBlockMember(id, added));
    // The new member reaches the layout through this notification. In one column three members
    // make three rows.
    frame->NotifyViews(NOTIFY_BLOCK_CHANGED, added, id, 0);
    EXPECT_EQ(frame->DrawGrid1->RowCount(), 3);
    EXPECT_EQ(Shown().size(), 3u);
    // Only the message is sent and the block itself stays in the table, so the board must let go
    // on the id alone.
    SendMessage(frame->Handle(), WM_FRAME_BLOCK_DELETED, id, 0);
    EXPECT_EQ(frame->board.blockId, -1);
    EXPECT_EQ(frame->DrawGrid1->RowCount(), 1) << "one row for the hint";
    EXPECT_TRUE(Shown().empty());
}

TEST_F(QuoteBoardTest, OnlyTheRowsThatFitAreShownAndSubscribed)
{
    frame->SetBounds(0, 0, 1200, 700);
    ShowBoard({{fixture::kFutures, "SR405"}, {fixture::kFutures, "SR409"}, {fixture::kStocks, "000001"},
               {fixture::kStocks, "600000"}, {fixture::kStocks, "600036"}},
              1);
    const int rowHeight = frame->DrawGrid1->DefaultRowHeight();
    // Whole rows only: the division drops a row that would be cut off at the bottom.
    const int fit = frame->DrawGrid1->Height() / rowHeight;
    ASSERT_GE(fit, 1);
    EXPECT_EQ(Shown().size(), static_cast<size_t>(std::min(fit, 5)));

    // As short as the frame goes: fewer rows fit than the block has members.
    frame->SetHeight(300);
    Pump();
    frame->LayoutQuoteBoard(true);
    const int rows = frame->DrawGrid1->Height() / rowHeight;
    ASSERT_LT(rows, 5);
    // The grid keeps one row even when none fits, yet no member counts as shown then: with rows at
    // 0 the grid has 1 row and Shown is empty.
    EXPECT_EQ(frame->DrawGrid1->RowCount(), std::max(rows, 1));
    EXPECT_EQ(Shown().size(), static_cast<size_t>(rows));
}

TEST_F(QuoteBoardTest, ColumnsFollowTheMenuAndTheWidth)
{
    ShowBoard({{fixture::kFutures, "SR405"}, {fixture::kFutures, "SR409"}}, 1);
    const int colWidth = frame->DrawGrid1->DefaultColWidth();
    EXPECT_EQ(frame->DrawGrid1->ColCount(), 1);

    frame->N310->Click();
    EXPECT_EQ(frame->DrawGrid1->ColCount(), 3);
    // Choosing from the menu sets the grid to an exact multiple of the card width, without the 10
    // spare pixels of ShowBoard.
    EXPECT_EQ(frame->DrawGrid1->Width(), colWidth * 3);
    // The popup handler runs first, as it would when the menu opens, and the tick is read after
    // it.
    frame->PopupMenu3Popup(nullptr);
    EXPECT_TRUE(frame->N310->Checked());

    // More columns than the frame holds: nothing changes.
    frame->N110->Click();
    EXPECT_EQ(frame->DrawGrid1->ColCount(), 1);
    // At a frame width of 1200 this is 1170 / 2 + 1 = 586, so two columns need 1172, just past the
    // 1170 the sum starts from.
    const int wide = (frame->Width() - 30) / 2 + 1;  // two such columns pass the frame
    frame->DrawGrid1->SetDefaultColWidth(wide);
    frame->N210->Click();
    EXPECT_EQ(frame->DrawGrid1->ColCount(), 1);
    // Measuring again replaces the oversized column width, which the next check needs as it
    // compares with colWidth.
    frame->MeasureQuoteBoard();

    // A grid narrower than a column is widened to one.
    frame->DrawGrid1->SetWidth(colWidth / 2);
    frame->LayoutQuoteBoard(false);
    EXPECT_EQ(frame->DrawGrid1->ColCount(), 1);
    EXPECT_EQ(frame->DrawGrid1->Width(), colWidth);

    frame->N41->Click();
    EXPECT_FALSE(frame->Q1->Checked());
    EXPECT_FALSE(frame->DrawGrid1->Visible());
    EXPECT_FALSE(QuoteBoardVisible());
}

TEST_F(QuoteBoardTest, ANarrowedFrameDropsTheColumnsThatLeaveNoRoomForThePage)
{
    ShowBoard({{fixture::kFutures, "SR405"}, {fixture::kFutures, "SR409"}, {fixture::kStocks, "000001"}}, 1);
    // A round card width in place of the measured one makes the sums below independent of the
    // font. Three columns need 750, which the frame of 1200 holds.
    frame->DrawGrid1->SetDefaultColWidth(250);
    frame->N310->Click();
    ASSERT_EQ(frame->DrawGrid1->ColCount(), 3);
    frame->SetBounds(0, 0, 700, 700);
    frame->FormResize(nullptr);  // the test frame is never shown: no resize event of its own
    ASSERT_EQ(frame->Width(), 700);
    EXPECT_EQ(frame->DrawGrid1->ColCount(), 2);  // (700 - 150) / 250
    EXPECT_EQ(frame->DrawGrid1->Width(), 500);
    // This is the exact limit: 650 - 150 = 500, and two columns of 250 take all of it, so equal
    // still counts as fitting.
    frame->SetBounds(0, 0, 650, 700);  // 500 still fits beside 150
    frame->FormResize(nullptr);
    EXPECT_EQ(frame->DrawGrid1->ColCount(), 2);
    frame->MeasureQuoteBoard();
}

TEST_F(QuoteBoardTest, ADoubleClickedCardOpensItsChartPagingThroughTheBoard)
{
    RegisterKLineView();
    ShowBoard({{fixture::kFutures, "SR405"}, {fixture::kFutures, "SR409"}}, 2);
    frame->MenuItem94->SetChecked(false);  // the K-line first
    // Counted before the double click, so that lists already alive do not matter.
    const int lists = LiveStkLists();
    // Cards run along the rows, so row 0 and column 1 is the block's second member, SR409.
    frame->DrawGrid1->SetRow(0);
    frame->DrawGrid1->SetCol(1);
    frame->DrawGrid1DblClick(nullptr);
    Pump();
    TMultiViewChild* active = frame->Page()->ActivePane;
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->Attr.ViewKind, VIEW_KLINE);
    EXPECT_EQ(active->Attr.Instrument, Stk(fixture::kFutures, "SR409"));
    EXPECT_EQ(LiveStkLists(), lists + 1) << "the chart keeps the board's members to page through";
}

TEST_F(QuoteBoardTest, WildDecimalsAndMissingPricesStillDraw)
{
    const STKPTR sr405 = Stk(fixture::kFutures, "SR405");
    NameTableEntry* entry = GetCodeRecord(sr405);
    const uint8_t decimals = entry->decimals;
    // The name table entry is changed in place, so the old value is kept and put back at the end.
    // With 200 decimals the format falls back to 8.
    entry->decimals = 200;
    Quote(sr405).last = kInvalidPrice;
    ShowBoard({{fixture::kFutures, "SR405"}}, 1);
    frame->DrawGrid1->Repaint();
    Pump();
    const int w = frame->DrawGrid1->DefaultColWidth(), h = frame->DrawGrid1->DefaultRowHeight();
    // No price: the unchanged colour.
    EXPECT_GT(CountColour(frame->DrawGrid1->Handle(), RECT{0, 0, w, h}, ColorTable[kFlatColor], 60), 5);
    entry->decimals = decimals;
}

TEST_F(QuoteBoardTest, WithoutABlockTheBoardSaysHowToChooseOne)
{
    frame->board.blockId = -1;
    frame->Q1Click(nullptr);
    frame->DrawGrid1->Repaint();
    Pump();
    EXPECT_TRUE(Shown().empty());
    // The hint is looked for in the top 60 pixels of the grid.
    EXPECT_GT(CountColour(frame->DrawGrid1->Handle(), RECT{0, 0, frame->DrawGrid1->Width(), 60}, ColorTable[23], 60), 5);
    EXPECT_FALSE(SaveScreenshot(frame->Handle(), "quote-board-empty").empty());

    // Choosing a block through the dialog lays it out.
    BlockRecord* b = TBlockGroup::NewUserBlock(GbkLiteral(u8"自选").c_str());
    TBlockGroup::AddUserBlockMember(b->id, Stk(fixture::kFutures, "SR405"));
    std::string caption;
    bool editButtons = false;
    std::vector<int> kinds;
    // This must be set up before the menu click, because the click returns only once the dialog
    // has closed. The locals captured by reference are filled in meanwhile and checked afterwards.
    WhenShown<TEdtBlk>([&](TEdtBlk& d) {
        caption = GbkToUtf8(d.Caption());
        editButtons = d.Button3->Visible() && d.Button4->Visible() && d.Button5->Visible();
        for (uint16_t id : d.blockIds)
            kinds.push_back(BlockTable[id].kind);
        SaveScreenshot(d.Handle(), "quote-board-choose-block");
        // The list's rows and blockIds run in parallel, so the index of the id is also the row to
        // select.
        for (size_t i = 0; i < d.blockIds.size(); ++i)
            if (d.blockIds[i] == b->id)
                d.ListBox1->SetItemIndex(static_cast<int>(i));
        // A double click chooses, as 确定 does.
        const RECT r = d.ListBox1->ItemRect(d.ListBox1->ItemIndex());
        // The point lies three pixels inside the selected row, so the double click lands on that
        // item.
        d.ListBox1->Perform(WM_LBUTTONDBLCLK, 0, MAKELPARAM(r.left + 3, r.top + 3));
    });
    frame->N34->Click();
    EXPECT_EQ(caption, "选择报价排板块");
    // Only the user's blocks, with the buttons that make and change them.
    EXPECT_TRUE(editButtons);
    // The count below would also match for an empty list, so emptiness is ruled out first.
    ASSERT_FALSE(kinds.empty());
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), int(BLOCK_USER)), std::ptrdiff_t(kinds.size()));
    EXPECT_EQ(frame->board.blockId, b->id);
    EXPECT_EQ(Shown().size(), 1u);
}

TEST_F(QuoteBoardTest, AMarketReloadKeepsTheBoardsBlockByItsName)
{
    // A block made before the user block that the board shows: the reload
    // renumbers the blocks, the board still finds its own by name.
    ShowBoard({{fixture::kFutures, "SR405"}, {fixture::kFutures, "SR409"}}, 2);
    // Saved first, so the reload can find the user block again.
    TBlockGroup::SaveUserBlocks();
    frame->ReloadMarket(fixture::kFutures);
    EXPECT_EQ(ConfigureMgr::Instance()->GetString(4, "Parameter", "QuoteBlock", ""), u8"报价排"_gbk);
    // Looked up afresh, since an id remembered from before the reload may belong to another block.
    const BlockRecord* block = TBlockGroup::FindBlockByName(u8"报价排"_gbk.c_str());
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(frame->board.blockId, block->id);
    EXPECT_EQ(Shown().size(), 2u);

    // A block gone by the reload leaves the board empty rather than on a stranger.
    frame->board.blockId = -1;
    frame->ReloadMarket(fixture::kFutures);
    // With no block on the board an empty name is stored over the earlier one, so the next reload
    // does not bring that block back.
    EXPECT_EQ(ConfigureMgr::Instance()->GetString(4, "Parameter", "QuoteBlock", ""), "");
    EXPECT_EQ(frame->board.blockId, -1);
}

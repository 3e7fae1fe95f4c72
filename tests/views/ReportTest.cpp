// The quote table on a page: rows of a block in its column set, painting and
// the flash of changed cells, the tabs, the user-block commands and keys.
#include "views/ReportFixture.h"

#include "platform/Ini.h"
#include "platform/Path.h"
#include "platform/Time.h"
#include "support/ShownImage.h"

#include <algorithm>
#include <set>

namespace {

std::vector<std::string> Column(TReport* r, int id)
{
    std::vector<std::string> out;
    const int c = ColumnOf(r, id);
    for (int row = 1; row <= r->RowCount; ++row)
        out.push_back(GbkToUtf8(r->LookOf(c, row).text));
    return out;
}

COLORREF PixelAt(TReport* r, int col, int row)
{
    const RECT rect = r->DrawGrid1->CellRect(col, row);
    HDC dc = GetDC(r->DrawGrid1->Handle());
    const COLORREF c = GetPixel(dc, rect.left + 2, rect.bottom - 2);
    ReleaseDC(r->DrawGrid1->Handle(), dc);
    return c;
}

} // namespace

TEST_F(ReportTest, ShowsTheBlockInItsColumnSetAndSavesAPicture)
{
    const int id = BlockId("上海证券");
    FillQuotes(*TBlockGroup::GetBlock(id));
    TReport* r = Open(id);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->RowCount, TBlockGroup::GetBlock(id)->memberCount);
    EXPECT_EQ(r->TabCount, 1);
    EXPECT_EQ(r->DrawGrid1->RowCount(), r->RowCount + 1);
    // A stock market uses set 1, whose default starts with 序, 代码, 名称.
    EXPECT_EQ(ColumnSetOfBlock(*r->ShownBlock), 1);
    EXPECT_EQ(r->Attr.Columns[0], 0);
    EXPECT_EQ(r->Attr.Columns[1], 9);
    EXPECT_EQ(Column(r, 0), (std::vector<std::string>{"1", "2", "3", "4"}));
    const std::vector<std::string> codes = Column(r, 9);
    EXPECT_EQ(codes.size(), 4u);
    for (const std::string& c : codes)
        EXPECT_EQ(c.size(), 6u) << c;
    // The title row shows the titles; the sort column carries its arrow.
    r->DrawGrid1->Repaint();
    EXPECT_EQ(PixelAt(r, 1, 0), ColorTable[33]) << "title background is COLOR34";
    EXPECT_NE(SaveScreenshot(r->Handle(), "quote-table"), "");
}

// A market's own column titles come from usersetting.ini: read once for a
// repaint's every title, and again a second later, so a hand edit shows.
TEST_F(ReportTest, CustomColumnTitlesAreReadAgainAfterASecond)
{
    const int id = BlockId("上海证券");
    TReport* r = Open(id);
    ASSERT_NE(r, nullptr);
    const char* file = "..\\cfg\\usersetting.ini";
    WritePrivateProfileString("MARKET", "4242_9", "Code A", file);
    const uint32_t firstRead = GetTickCount();
    EXPECT_EQ(r->CustomTitle(4242, 9), "Code A");
    EXPECT_EQ(r->CustomTitle(4242, 10), "");
    EXPECT_EQ(r->CustomTitle(4243, 9), "");
    WritePrivateProfileString("MARKET", "4242_9", "Code B", file);
    WritePrivateProfileString("MARKET", "4242_10", "Name B", file);
    const std::string cached = r->CustomTitle(4242, 9);
    // A busy machine may have let the second pass already; the cache is only
    // owed within it.
    if (GetTickCount() - firstRead < 1000)
        EXPECT_EQ(cached, "Code A") << "within the second";
    // Each title keeps its own second, so wait for both to be read anew.
    EXPECT_TRUE(GuiTest::PumpUntil(
        [&] { return r->CustomTitle(4242, 9) == "Code B" && r->CustomTitle(4242, 10) == "Name B"; }, 10000));
}

TEST_F(ReportTest, ALongCustomTitleKeepsItsLastCharacterWhole)
{
    TReport* r = Open(BlockId("上海证券"));
    ASSERT_NE(r, nullptr);
    const std::string head(125, 'T');
    // The 126-character cut falls inside the double-byte character.
    WritePrivateProfileString("MARKET", "4242_11", (head + u8"幅度"_gbk).c_str(), "..\\cfg\\usersetting.ini");
    EXPECT_EQ(r->CustomTitle(4242, 11), head);
    WritePrivateProfileString("MARKET", "4242_12", (head.substr(1) + u8"幅度"_gbk).c_str(), "..\\cfg\\usersetting.ini");
    EXPECT_EQ(r->CustomTitle(4242, 12), head.substr(1) + u8"幅"_gbk);
}

TEST_F(ReportTest, AQuoteFlashesTheChangedCellsAndRepaintsOnlyThem)
{
    const int id = BlockId("上海证券");
    FillQuotes(*TBlockGroup::GetBlock(id));
    TReport* r = Open(id);
    ASSERT_NE(r, nullptr);
    r->Timer1->SetEnabled(false);
    r->DrawGrid1->Repaint();
    const int lastCol = ColumnOf(r, 6), volCol = ColumnOf(r, 24);
    ASSERT_GE(lastCol, 0);
    ASSERT_GE(volCol, 0);
    const STKPTR p = r->RowInstrument(1);
    // Nothing changed: no cell is painted again.
    int before = r->CellsPainted;
    r->Notify(NOTIFY_QUOTE, p, 0, 0);
    RunFrameDraws();
    EXPECT_EQ(r->CellsPainted, before);

    RealQuoteRecord& q = Markets[p.market]->quotes[p.index];
    q.last += 7;
    q.lastVolume = 99;
    before = r->CellsPainted;
    r->Notify(NOTIFY_QUOTE, p, 0, 0x03);
    EXPECT_EQ(r->CellsPainted, before) << "the push handler draws nothing";
    RunFrameDraws();
    const int painted = r->CellsPainted - before;
    EXPECT_GT(painted, 1);
    EXPECT_LT(painted, r->Attr.ColumnCount) << "unchanged cells of the row are skipped";
    EXPECT_EQ(+r->Rows[1].ChangeFlags, 0x03u);
    EXPECT_EQ(PixelAt(r, lastCol, 2), ColorTable[24]) << "最新 flashes on COLOR25";
    EXPECT_EQ(PixelAt(r, volCol, 2), ColorTable[24]) << "现手 flashes on COLOR25";
    EXPECT_NE(SaveScreenshot(r->Handle(), "quote-table-flash"), "");
    // The row repainted for the quote shows what a whole repaint shows, the
    // grid's lines between its cells included.
    auto rowPixels = [&] {
        std::vector<COLORREF> pixels;
        HDC dc = GetDC(r->DrawGrid1->Handle());
        const RECT first = r->DrawGrid1->CellRect(0, 2);
        for (int y = first.top; y < first.bottom + r->DrawGrid1->GridLineWidth; ++y)
            for (int x = 0; x < r->DrawGrid1->ClientWidth(); ++x)
                pixels.push_back(GetPixel(dc, x, y));
        ReleaseDC(r->DrawGrid1->Handle(), dc);
        return pixels;
    };
    const std::vector<COLORREF> afterQuote = rowPixels();
    r->DrawGrid1->Repaint();
    EXPECT_TRUE(afterQuote == rowPixels());

    // 16 ticks (1.6 s) later the flash is over and the cells are repainted.
    for (int i = 0; i < 16; ++i)
        r->Timer1Timer(nullptr);
    EXPECT_EQ(+r->Rows[1].ChangeFlags, 0u);
    EXPECT_NE(PixelAt(r, lastCol, 2), ColorTable[24]);
    EXPECT_NE(PixelAt(r, volCol, 2), ColorTable[24]);
}

// Whatever the order a repaint lays backgrounds and texts in, every cell
// shows its own background: beside flashing and limit cells, in the
// selected row, and right of a column too narrow for its text, whose "***"
// reaches over the next cell.
TEST_F(ReportTest, EveryCellShowsItsOwnBackgroundAfterARepaint)
{
    const int id = BlockId("上海证券");
    FillQuotes(*TBlockGroup::GetBlock(id));
    TReport* r = Open(id);
    ASSERT_NE(r, nullptr);
    r->Timer1->SetEnabled(false);
    const int32_t oldParam = SelectedRowParam;
    SelectedRowParam = 1 | 4; // selected row background, limit prices marked
    ASSERT_GE(r->RowCount, 4);
    const STKPTR flashing = r->RowInstrument(1);
    RealQuoteRecord& q = Markets[flashing.market]->quotes[flashing.index];
    q.last += 7;
    q.lastVolume = 99;
    r->Notify(NOTIFY_QUOTE, flashing, 0, 0x03);
    const STKPTR limited = r->RowInstrument(2);
    RealQuoteRecord& l = Markets[limited.market]->quotes[limited.index];
    l.upperLimit = l.high = l.last;
    r->DrawGrid1->SetColWidths(ColumnOf(r, 9), 10);
    r->DrawGrid1->Repaint();

    HDC dc = GetDC(r->DrawGrid1->Handle());
    std::set<COLORREF> backgrounds;
    for (int row = 1; row <= r->RowCount; ++row)
        for (int c = 0; c < r->DrawGrid1->ColCount(); ++c) {
            const RECT rect = r->DrawGrid1->CellRect(c, row);
            if (rect.right - rect.left < 2)
                continue;
            const COLORREF bg = r->LookOf(c, row).bg;
            backgrounds.insert(bg);
            int wrong = 0;
            for (int y = rect.top + 1; y < rect.bottom - 1; ++y)
                wrong += GetPixel(dc, rect.left + 1, y) != bg;
            EXPECT_EQ(wrong, 0) << "column " << c << " row " << row;
        }
    ReleaseDC(r->DrawGrid1->Handle(), dc);
    EXPECT_GE(backgrounds.size(), 5u) << "two row colours, the selected row, a flash, a limit";
    SelectedRowParam = oldParam;
}

// Quotes faster than the frames: each row's last quote is the one drawn,
// and the table then looks as a whole repaint of the same records does.
TEST_F(ReportTest, ABurstOfQuotesBetweenTwoFramesLeavesEveryRowAsTheRecords)
{
    const int id = BlockId("上海证券");
    FillQuotes(*TBlockGroup::GetBlock(id));
    TReport* r = Open(id);
    ASSERT_NE(r, nullptr);
    ASSERT_GE(r->RowCount, 4);
    r->Timer1->SetEnabled(false);
    r->DrawGrid1->Repaint();
    auto gridPixels = [&] {
        std::vector<COLORREF> pixels;
        HDC dc = GetDC(r->DrawGrid1->Handle());
        const RECT last = r->DrawGrid1->CellRect(0, 4);
        for (int y = 0; y < last.bottom; ++y)
            for (int x = 0; x < r->DrawGrid1->ClientWidth(); ++x)
                pixels.push_back(GetPixel(dc, x, y));
        ReleaseDC(r->DrawGrid1->Handle(), dc);
        return pixels;
    };
    const int painted = r->CellsPainted;
    for (int round = 1; round <= 6; ++round)
        for (int row = 0; row < 4; ++row) {
            const STKPTR p = r->RowInstrument(row);
            RealQuoteRecord& q = Markets[p.market]->quotes[p.index];
            q.last += round * (row % 2 ? 3 : -2);
            q.volume += 10 * round;
            r->Notify(NOTIFY_QUOTE, p, 0, 0x03);
        }
    EXPECT_EQ(r->CellsPainted, painted) << "the quotes drew nothing";
    RunFrameDraws();
    const std::vector<COLORREF> afterFrame = gridPixels();
    r->DrawGrid1->Repaint();
    EXPECT_TRUE(afterFrame == gridPixels());
}

// The flash timer runs while a flash lasts and rests between quotes.
TEST_F(ReportTest, TheFlashTimerRunsOnlyWhileAFlashLasts)
{
    const int id = BlockId("上海证券");
    FillQuotes(*TBlockGroup::GetBlock(id));
    TReport* r = Open(id);
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(GuiTest::PumpUntil([&] { return r->Timer1->Resting(); }, 30000)) << "nothing flashes after opening";
    const uint16_t clock = r->FlashClock;
    GuiTest::PumpTimerTurns(100, 2);  // the flash timer's interval
    EXPECT_EQ(r->FlashClock, clock) << "the clock stands while nothing flashes";

    const uint32_t start = GetTickCount();
    r->Notify(NOTIFY_QUOTE, r->RowInstrument(1), 0, 0x01);
    EXPECT_FALSE(r->Timer1->Resting());
    ASSERT_TRUE(GuiTest::PumpUntil([&] { return uint16_t(r->FlashClock - clock) >= 8; }, 5000));
    // A second quote halfway keeps the timer going until its own flash is over.
    r->Notify(NOTIFY_QUOTE, r->RowInstrument(2), 0, 0x02);
    const uint32_t second = GetTickCount();
    ASSERT_TRUE(GuiTest::PumpUntil([&] { return r->Rows[1].ChangeFlags == 0; }, 5000));
    EXPECT_GE(GetTickCount() - start, 1500u) << "16 ticks of 100 ms";
    EXPECT_FALSE(r->Timer1->Resting());
    ASSERT_TRUE(GuiTest::PumpUntil([&] { return r->Timer1->Resting(); }, 5000));
    EXPECT_EQ(+r->Rows[2].ChangeFlags, 0u);
    EXPECT_GE(GetTickCount() - second, 1500u);
    EXPECT_GE(uint16_t(r->FlashClock - clock), 17) << "the second flash ran its 16 ticks after the first's";
}

// A quote finds its row by the instrument, also after the rows have moved
// under it (a sort, a reload) since the last quote.
TEST_F(ReportTest, AQuoteFindsItsRowAfterTheRowsMove)
{
    const int id = BlockId("上海证券");
    FillQuotes(*TBlockGroup::GetBlock(id));
    TReport* r = Open(id);
    ASSERT_NE(r, nullptr);
    ASSERT_GE(r->RowCount, 3);
    r->Timer1->SetEnabled(false);
    const STKPTR first = r->RowInstrument(0), last = r->RowInstrument(r->RowCount - 1);
    r->Notify(NOTIFY_QUOTE, first, 0, 0x02);
    EXPECT_EQ(+r->Rows[0].ChangeFlags, 0x02u);
    // The order column sorted the other way turns the rows round.
    r->SortDescending = 0;
    r->SortRowsLocally(0);
    ASSERT_TRUE(r->RowInstrument(0) == last);
    r->Notify(NOTIFY_QUOTE, last, 0, 0x01);
    EXPECT_EQ(+r->Rows[0].ChangeFlags, 0x01u) << "the last instrument now heads the table";
    r->Notify(NOTIFY_QUOTE, first, 0, 0x04);
    EXPECT_EQ(+r->Rows[size_t(r->RowCount - 1)].ChangeFlags, 0x04u);
    // Rows moved by a hand that says nothing of it: the row found no longer
    // holds the instrument, and the rows are indexed again.
    std::reverse(r->Rows.begin(), r->Rows.begin() + r->RowCount);
    r->Notify(NOTIFY_QUOTE, first, 0, 0x10);
    EXPECT_EQ(+r->Rows[0].ChangeFlags, 0x10u);
    // One row fewer: the instrument that went is no longer found.
    const int count = r->RowCount;
    r->RowCount = count - 1;
    r->Rows[size_t(count - 1)].ChangeFlags = 0;
    r->Notify(NOTIFY_QUOTE, first, 0, 0x08);
    EXPECT_EQ(+r->Rows[size_t(count - 1)].ChangeFlags, 0u);
    r->RowCount = count;
}

// Another block's rows in place of the shown ones, as many of them: quotes
// for the instruments that came in find their rows, whether the rows were
// loaded the table's way or written by a hand that says nothing of it.
TEST_F(ReportTest, AQuoteFindsItsRowAfterAnotherBlockOfTheSameSizeComesIn)
{
    const int id = BlockId("上海证券");
    TReport* r = Open(id);
    ASSERT_NE(r, nullptr);
    r->Timer1->SetEnabled(false);
    const BlockRecord& other = *TBlockGroup::GetBlock(BlockId("中国金融期交所"));
    ASSERT_GE(other.memberCount, r->RowCount);
    const int count = r->RowCount;
    for (bool quietly : {false, true}) {
        SCOPED_TRACE(quietly ? "written quietly" : "loaded");
        r->ShownBlock = const_cast<BlockRecord*>(TBlockGroup::GetBlock(id));
        r->LoadRowsFromBlock();
        // A quote indexes the rows as they are.
        r->Notify(NOTIFY_QUOTE, r->RowInstrument(0), 0, 0x02);
        ASSERT_EQ(+r->Rows[0].ChangeFlags, 0x02u);
        if (quietly) {
            for (int i = 0; i < count; ++i)
                r->Rows[size_t(i)] = ReportRow::From(other.members[i]);
        } else {
            BlockRecord narrowed = other;
            narrowed.memberCount = count;
            r->ShownBlock = &narrowed;
            r->LoadRowsFromBlock();
            r->ShownBlock = const_cast<BlockRecord*>(&other);
        }
        ASSERT_EQ(r->RowCount, count);
        for (int i = 0; i < count; ++i) {
            const STKPTR p = other.members[i].Stk();
            r->Rows[size_t(i)].ChangeFlags = 0;
            r->Notify(NOTIFY_QUOTE, p, 0, 0x04);
            EXPECT_EQ(+r->Rows[size_t(i)].ChangeFlags, 0x04u) << "row " << i;
        }
    }
}

TEST_F(ReportTest, FlashAgeWrapsWithTheClock)
{
    const int id = BlockId("上海证券");
    TReport* r = Open(id);
    ASSERT_NE(r, nullptr);
    r->Rows[0].ChangeFlags = 1;
    r->Rows[0].FlashStamp = 64990;
    r->FlashClock = 3;
    EXPECT_TRUE(r->IsCellFlashing(6, 0)) << "age 13";
    r->FlashClock = 6;
    EXPECT_FALSE(r->IsFlashing(0)) << "age 16";
    EXPECT_EQ(+r->Rows[0].ChangeFlags, 0u);
}

// A user block mixes markets: a futures day's amount, written whole, still
// fits its 成交金额 column.
TEST_F(ReportTest, AUserBlockShowsAFuturesAmountWhole)
{
    BlockRecord* mine = TBlockGroup::NewUserBlock(GbkLiteral(u8"我的板块").c_str());
    ASSERT_NE(mine, nullptr);
    for (const char* code : {"cu2602", "600000"})
        TBlockGroup::AddUserBlockMember(mine->id, Stk(code));
    FillQuotes(*mine);
    Q("cu2602").turnover = 45678901234.0;
    TReport* r = Open(mine->id);
    ASSERT_NE(r, nullptr);
    const int c = ColumnOf(r, 8);
    ASSERT_GE(c, 0);
    HDC dc = GetDC(r->DrawGrid1->Handle());
    for (int row = 1; row <= r->RowCount; ++row) {
        const CellPaint look = r->LookOf(c, row);
        HGDIOBJ old = SelectObject(dc, look.font);
        SIZE size{};
        GetTextExtentPoint32(dc, look.text.c_str(), static_cast<int>(look.text.size()), &size);
        SelectObject(dc, old);
        EXPECT_LE(size.cx + 6, r->DrawGrid1->ColWidths(c)) << GbkToUtf8(look.text);
    }
    ReleaseDC(r->DrawGrid1->Handle(), dc);
}

// A column as wide as its text plus the cell text's two 3-pixel margins shows
// the text whole, ending 3 pixels from the right edge, not as "***"; the
// title likewise.
TEST_F(ReportTest, ATextThatFillsItsColumnShowsWholeAtTheRightMargin)
{
    const int id = BlockId("上海证券");
    FillQuotes(*TBlockGroup::GetBlock(id));
    TReport* r = Open(id);
    ASSERT_NE(r, nullptr);
    r->Timer1->SetEnabled(false);
    r->GridLines = false;
    const int col = ColumnOf(r, 9);
    const int row = r->DrawGrid1->Row() == 1 ? 2 : 1; // not the selected row
    const std::string code = r->LookOf(col, row).text;
    auto widthOf = [&](HFONT font, const std::string& text) {
        HDC dc = GetDC(r->DrawGrid1->Handle());
        HGDIOBJ old = SelectObject(dc, font);
        SIZE s{};
        GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &s);
        SelectObject(dc, old);
        ReleaseDC(r->DrawGrid1->Handle(), dc);
        return static_cast<int>(s.cx);
    };
    r->DrawGrid1->SetColWidths(col, widthOf(r->NumberFont, code) + 6);
    int gap = InkGapRight(r->DrawGrid1, col, row);
    EXPECT_GE(gap, 2) << "a doubled margin or *** leaves more";
    EXPECT_LE(gap, 5);
    const std::string title = u8"代码"_gbk; // not the sort column: no arrow
    r->DrawGrid1->SetColWidths(col, widthOf(r->TitleFont, title) + 6);
    gap = InkGapRight(r->DrawGrid1, col, 0);
    EXPECT_GE(gap, 2);
    EXPECT_LE(gap, 5);
}

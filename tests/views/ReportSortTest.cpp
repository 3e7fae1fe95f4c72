// Sorting the quote table: by column titles in the view, and by sorted-list
// reply files as the request link leaves them.
#include "views/ReportFixture.h"

#include "marketdata/Bonds.h"
#include "marketdata/MarketLookup.h"
#include "marketdata/DataAccess.h"
#include "platform/Time.h"
#include "platform/Path.h"

#include <cstring>

namespace {

void Put32(std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }
void Put16(std::string& s, uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); }

} // namespace

class ReportSortTest : public ReportTest {
protected:
    // A reply of 8-byte price records for the block's members in block order.
    std::string PriceReply(const BlockRecord& b, const std::vector<int32_t>& prices)
    {
        std::string bytes;
        for (size_t i = 0; i < prices.size(); ++i) {
            const STKPTR p = b.members[i].Stk();
            Put16(bytes, GetMarketId(p.market));
            Put16(bytes, p.index);
            Put32(bytes, static_cast<uint32_t>(prices[i]));
        }
        return bytes;
    }
    // Leaves the reply where the link would and tells the view.
    std::string Deliver(TReport* r, const std::string& bytes, int serial, bool write = true)
    {
        const unsigned n = 20000 + static_cast<unsigned>(::getpid() % 10000);
        const std::string path = GetTempFolder() + std::to_string(n) + ".tmp";
        if (write) {
            const int h = FileOpen(path, kFileWrite | kFileCreate);
            FileTruncate(h, 0);
            FileWrite(h, bytes.data(), bytes.size());
            FileClose(h);
        }
        SendMessage(r->Handle(), WM_USER_REPLY_FILE, n, serial);
        return path;
    }
};

TEST_F(ReportSortTest, TitleDoubleClicksSortCodeAndOrderInTheView)
{
    const int id = BlockId("郑州商品期交所");
    TReport* r = Open(id);
    ASSERT_NE(r, nullptr);
    ASSERT_GT(r->RowCount, 5);
    std::vector<std::string> codes = Codes(r);
    // 代码 orders by market, then group, then code: the tab's futures groups, then its options.
    std::vector<const NameTableEntry*> entries;
    for (int i = 0; i < r->RowCount; ++i)
        entries.push_back(GetCodeRecord(r->RowInstrument(i)));
    std::stable_sort(entries.begin(), entries.end(), [](const NameTableEntry* a, const NameTableEntry* b) {
        return std::make_tuple(+a->market, +a->group, std::string(a->code)) <
               std::make_tuple(+b->market, +b->group, std::string(b->code));
    });
    std::vector<std::string> sorted;
    for (const NameTableEntry* e : entries)
        sorted.push_back(e->code);

    r->TitleOrRowDoubleClick(ColumnOf(r, 9), 0);
    EXPECT_EQ(r->Attr.SortColumn, 9);
    EXPECT_EQ(Codes(r), sorted) << "代码 ascending";
    EXPECT_EQ(r->DrawGrid1->Row(), 1) << "a title click selects the first row";
    r->TitleOrRowDoubleClick(ColumnOf(r, 9), 0);
    EXPECT_EQ(r->SortDescending, 0);
    EXPECT_EQ(Codes(r), std::vector<std::string>(sorted.rbegin(), sorted.rend())) << "twice: reversed";

    r->TitleOrRowDoubleClick(ColumnOf(r, 0), 0);
    EXPECT_EQ(r->Attr.SortColumn, 0);
    EXPECT_EQ(Codes(r), std::vector<std::string>(codes.rbegin(), codes.rend())) << "序 keeps the direction: block order reversed";
    r->TitleOrRowDoubleClick(ColumnOf(r, 0), 0);
    EXPECT_EQ(Codes(r), codes);
    EXPECT_GT(windows.Count(frame.window, WM_FRAME_RESUBSCRIBE, 0), 0);
}

TEST_F(ReportSortTest, TitlesWithoutAServerSortDoNothingWithoutALink)
{
    const int id = BlockId("上海证券");
    FillQuotes(*TBlockGroup::GetBlock(id));
    TReport* r = Open(id);
    ASSERT_NE(r, nullptr);
    const std::vector<std::string> before = Codes(r);
    r->TitleOrRowDoubleClick(ColumnOf(r, 6), 0);
    EXPECT_EQ(r->Attr.SortColumn, 6) << "最新 asks the server";
    EXPECT_EQ(Codes(r), before) << "no link: the rows stay";
}

TEST_F(ReportSortTest, AReplyOrdersTheRowsAndStaleShortOrMissingOnesChangeNothing)
{
    const int id = BlockId("上海证券");
    const BlockRecord& b = *TBlockGroup::GetBlock(id);
    TReport* r = Open(id);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(b.memberCount, 4);
    r->Attr.SortColumn = 6;
    r->SortDescending = 1;
    ++r->RequestSerial;
    const std::vector<std::string> block = Codes(r);

    // Stale: another serial. The file is deleted unread.
    std::string path = Deliver(r, PriceReply(b, {100, 400, 300, 200}), r->RequestSerial - 1);
    EXPECT_FALSE(FileAccess(path, 0));
    EXPECT_EQ(Codes(r), block);
    // Short: not one whole record.
    path = Deliver(r, std::string(5, '\x01'), r->RequestSerial);
    EXPECT_FALSE(FileAccess(path, 0));
    EXPECT_EQ(Codes(r), block);
    // Missing.
    Deliver(r, "", r->RequestSerial, false);
    EXPECT_EQ(Codes(r), block);

    // A whole reply: 最新 descending; a record for another instrument and a
    // missing price end up last.
    std::string bytes = PriceReply(b, {100, 400, 300, 0});
    path = Deliver(r, bytes, r->RequestSerial);
    EXPECT_FALSE(FileAccess(path, 0));
    EXPECT_EQ(Codes(r), (std::vector<std::string>{block[1], block[2], block[0], block[3]}));
    EXPECT_EQ(r->SortValues[0], 4.0);
    // Ascending: the missing price is still last.
    r->SortDescending = 0;
    Deliver(r, bytes, r->RequestSerial);
    EXPECT_EQ(Codes(r), (std::vector<std::string>{block[0], block[2], block[1], block[3]}));
    // The server's own listing of the market: another order, and a record of
    // an instrument the block lacks. Each row takes the record naming it.
    r->SortDescending = 1;
    const std::string records = PriceReply(b, {100, 400, 300, 200});
    std::string listing;
    for (int i : {2, 0, 3, 1})
        listing += records.substr(static_cast<size_t>(i) * 8, 8);
    std::string stranger = records.substr(0, 8);
    stranger[2] = '\x77';
    stranger[3] = '\x03';
    Deliver(r, stranger + listing, r->RequestSerial);
    EXPECT_EQ(Codes(r), (std::vector<std::string>{block[1], block[2], block[3], block[0]}));
    // A reply shorter than the block: the rows without a record go last.
    Deliver(r, PriceReply(b, {100, 400}), r->RequestSerial);
    EXPECT_EQ(Codes(r)[0], block[1]);
    EXPECT_EQ(r->RowCount, 4);
}

TEST_F(ReportSortTest, RelativeStrengthSubtractsTheIndexChangeOfItsExchange)
{
    const int id = BlockId("上海证券");
    const BlockRecord& b = *TBlockGroup::GetBlock(id);
    TReport* r = Open(id);
    ASSERT_NE(r, nullptr);
    r->Attr.SortColumn = 14;
    ++r->RequestSerial;
    std::string bytes;
    // Header 0 (market 1000): +10 %; header 1: none.
    Put32(bytes, 0), Put32(bytes, 1100), Put32(bytes, 1000);
    Put32(bytes, 0), Put32(bytes, 0), Put32(bytes, 0);
    const int32_t last[] = {1000, 1300, 1050, 1200};
    for (int i = 0; i < 4; ++i) {
        const STKPTR p = b.members[i].Stk();
        Put16(bytes, GetMarketId(p.market));
        Put16(bytes, p.index);
        Put32(bytes, static_cast<uint32_t>(last[i]));
        Put32(bytes, 1000);
    }
    const std::vector<std::string> block = Codes(r);
    Deliver(r, bytes, r->RequestSerial);
    EXPECT_EQ(Codes(r), (std::vector<std::string>{block[1], block[3], block[2], block[0]}));
    EXPECT_NEAR(r->SortValues[0], 30.0 - 10.0, 1e-9);
    EXPECT_NEAR(r->SortValues[3], 0.0 - 10.0, 1e-9);
}

TEST_F(ReportSortTest, ColumnsWithoutAReplyLayoutSortByTheirShownValues)
{
    const int id = BlockId("上海证券");
    const BlockRecord& b = *TBlockGroup::GetBlock(id);
    TReport* r = Open(id);
    ASSERT_NE(r, nullptr);
    const int32_t limits[] = {1100, 3300, 2200, 0};
    for (int i = 0; i < 4; ++i) {
        const STKPTR p = b.members[i].Stk();
        Markets[p.market]->quotes[p.index].upperLimit = limits[i];
    }
    const std::vector<std::string> block = Codes(r);
    r->Attr.SortColumn = 39; // 涨停: the server has no layout for it
    r->SortDescending = 1;
    ++r->RequestSerial;
    r->SortByColumn(false);
    EXPECT_EQ(Codes(r), (std::vector<std::string>{block[1], block[2], block[0], block[3]}));
    r->SortDescending = 0;
    r->SortByColumn(false);
    EXPECT_EQ(Codes(r), (std::vector<std::string>{block[0], block[2], block[1], block[3]})) << "no value: last either way";
}

// The basis columns price the bond at its reply record against the tracked
// contract's live price, as the column shows it at the same prices.
TEST_F(ReportSortTest, BasisColumnsTakeTheBondsPricesFromTheReply)
{
    uint8_t market = 0;
    STKPTR bond, contract;
    ASSERT_TRUE(FindCodeAsStkptr("019547", market, bond, true));
    ASSERT_TRUE(FindCodeAsStkptr("T2603", market, contract, true));
    BlockRecord* held = TBlockGroup::NewUserBlock(Utf8ToGbk("债券").c_str());
    ASSERT_NE(held, nullptr);
    ASSERT_TRUE(TBlockGroup::AddUserBlockMember(held->id, Stk("600000")));
    ASSERT_TRUE(TBlockGroup::AddUserBlockMember(held->id, bond));
    TReport* r = Open(held->id);
    ASSERT_NE(r, nullptr);
    std::strcpy(BondFuturesCodes[0], "T2603");
    TMarketData& m = *Markets[bond.market];
    ASSERT_NE(m.bondInfo, nullptr);
    std::strcpy(m.bondInfo[bond.index].code, "019547");
    m.bondInfo[bond.index].couponRate = 3.0f;
    m.bondValues[bond.index].conversionFactors[0] = 930000;
    m.bondValues[bond.index].conversionFactors[1] = 0;
    Markets[contract.market]->quotes[contract.index].last = 108500;
    Markets[bond.market]->quotes[bond.index].last = 0; // the reply's prices count, not the live record's
    SYSTEMTIME now;
    GetLocalTime(&now);
    const int days =
        DaysBetween(MakeBarTime(now.wYear, now.wMonth, now.wDay), CalcExpiryFromCode(2300, "T2603", false)) + 1;
    const double basis = 101.25 - 108.5 * 0.93 - days * 3.0 / 365.0;

    std::string bytes;
    Put16(bytes, GetMarketId(bond.market));
    Put16(bytes, bond.index);
    Put32(bytes, 0);      // no trade yet: the reference price stands in
    Put32(bytes, 101250); // divisor 1000
    const struct {
        int column;
        double key;
    } cases[] = {{66, basis}, {70, -basis / days * 365}, {67, -1e15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        r->Attr.SortColumn = c.column;
        r->SortDescending = 1;
        ++r->RequestSerial;
        Deliver(r, bytes, r->RequestSerial);
        if (c.key == -1e15) {
            EXPECT_EQ(r->SortValues[0], -1e15) << "no conversion factor: no key";
            continue;
        }
        EXPECT_TRUE(r->RowInstrument(0).index == bond.index && r->RowInstrument(0).market == bond.market);
        EXPECT_NEAR(r->SortValues[0], c.key, 1e-9);
    }
}

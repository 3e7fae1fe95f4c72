// Sorting the quote table: in the view, or by a sorted-list reply of the
// quote server that the view reads into one key per row.
#include "views/Report.h"
#include "views/SortReply.h"

#include "client/NormalClnt.h"
#include "marketdata/Blocks.h"
#include "marketdata/Bonds.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "pages/FrameServices.h"
#include "options/OptionsCalculator.h"
#include "options/OptionsDataCenter.h"
#include "pages/QuoteFunctions.h"
#include "platform/File.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace {

// Upper bound on the instruments TryServerSort puts in one explicit list. A block of 500 members
// sends its first 320. In LoadSortDataFile, a member without a record in the reply keeps the
// missing-value key and so sorts to the end.
constexpr int kMaxSortListMembers = 320;
// The raw value that marks an invalid number. It differs from 0, which several columns treat as
// "no value" and drop; V turns this mark into 0 for arithmetic, so it does not enter a difference
// as a huge negative number.
constexpr int32_t kInvalidRaw = INT32_MIN;

int32_t V(int32_t p) { return p == kInvalidRaw ? 0 : p; }

// Decides the path in SortByColumn: true sorts at once from data already in the view, false asks
// the server. A column sent to the server also needs a size in RecordSize, or LoadSortDataFile
// rejects its reply.
bool IsLocalColumn(int s)
{
    if (s == 0 || s == 1 || s == 9 || (s >= 46 && s <= 53) || s == 57 || s == 63 || s == 74 || (s >= 76 && s <= 81))
        return true;
    // The server has no reply layout for these: their shown values order them.
    return (s >= 15 && s <= 19) || s == 22 || s == 23 || (s >= 31 && s <= 44) || (s >= 54 && s <= 56) || s == 58;
}

// Bytes of one reply record for a sort column; 0 when it has no layout.
int RecordSize(int s)
{
    // The first four bytes of a record are not a value; values start at offset 4. So 8 bytes hold
    // one int32, 12 hold two int32 or one double, 16 hold three int32, and 20 hold two doubles or,
    // for column 87, two int32 and a double. RecordKey must read the same layout, as these sizes
    // also set the step through the reply.
    switch (s) {
    case 2: case 3: case 4: case 5: case 6: case 25: case 26: case 27: case 45: case 60: case 59: case 61: return 8;
    case 7: case 8: case 24: case 28: case 29: case 84: case 85: case 86: case 10: case 11: case 14: case 21: case 30:
    case 62: case 64: case 65: case 66: case 67: case 68: case 69: case 70: case 71: case 72: case 73: case 75:
    case 82: case 83: return 12;
    case 12: return 16;
    case 13: case 20: case 87: return 20;
    default: return 0;
    }
}

// Copied with memcpy because record fields are not aligned: a double sits at offset 4, and records
// follow one another every 8, 12, 16 or 20 bytes.
int32_t I32(const uint8_t* p) { int32_t v; std::memcpy(&v, p, 4); return v; }
double F64(const uint8_t* p) { double v; std::memcpy(&v, p, 8); return v; }

double HeaderChange(const uint8_t* h)
{
    // Percent change from two raw values: 3300 against 3000 gives 10.0. A zero on either side
    // gives 0.0, which also avoids the division, so column 14 then subtracts nothing.
    const int32_t last = I32(h + 4), ref = I32(h + 8);
    return last && ref ? (last - ref) * 100.0 / ref : 0.0;
}

// Full price (64), yield (62) or its change in basis points (65) at the reply's prices.
bool BondKey(int s, int32_t a, int32_t b, STKPTR p, const TMarketData& m, double divisor, double& key)
{
    // A record with an empty code counts as no bond, even though the array has a slot for the
    // index.
    const BondInfoRecord* bond = m.bondInfo && m.bondInfo[p.index].code[0] ? &m.bondInfo[p.index] : nullptr;
    if ((a == 0 && b == 0) || divisor == 0 || !bond)
        return false;
    const MarketGroup* g = m.Group(p.group);
    auto yield = [&](double price) {
        return g && g->type == 102 ? CalcNominalBondYield(*bond, price) : CalcBondYieldNow(*bond, price);
    };
    // The second value stands in when the first is 0: a = 0, b = 10050 and divisor 100 give a
    // price of 100.5. Price and reference are then equal, so column 65 yields a change of 0.
    const double price = (a ? V(a) : V(b)) / divisor, reference = V(b) / divisor;
    key = s == 64 ? price + bond->accruedInterest : s == 62 ? yield(price) : (yield(price) - yield(reference)) * 10000;
    // A yield may have no finite result. NaN must not reach the sort, whose comparison needs a
    // consistent order, so such a row keeps the missing-value key.
    return std::isfinite(key);
}

// Time value (75), leverage (82), premium (83) or real leverage (87) at the
// reply's prices, which the quote record takes first.
bool OptionKey(int s, int32_t a, int32_t b, const uint8_t* rec, STKPTR p, TMarketData& m, double& key)
{
    const OptionsCalculator* calc = GetOptionsCalculator();
    if ((a == 0 && b == 0) || !calc || !m.quotes)
        return false;
    // The calculator receives just the instrument, not the prices, so the reply's prices go into
    // the shared quote record before the call. They stay there after the sort. A zero is not
    // written, which keeps the price the record already had.
    RealQuoteRecord& q = m.quotes[p.index];
    if (a)
        q.last = a;
    if (b)
        q.prevSettlement = b;
    bool ok = false;
    switch (s) {
    // A time value of zero or below counts as missing, so these rows go last in both directions.
    case 75: ok = calc->GetTimeValue(p, key) && key > 0; break;
    case 82: ok = calc->GetLeverage(p, key); break;
    case 83: ok = calc->GetPremiumRate(p, key); break;
    default: {
        // Column 87 is the one that lands here, and its 20-byte record carries delta after the two
        // prices. Delta is stored before GetRealLeverage runs. Without a data center the leverage
        // is still asked for, with no delta set.
        const double delta = F64(rec + 12);
        if (OptionsDataCenter* center = GetOptionsDataCenter())
            center->SetField(p, OptionsField::Delta, &delta, sizeof delta);
        ok = calc->GetRealLeverage(p, key);
        break;
    }
    }
    return ok && std::isfinite(key);
}

// The key for rows without a value, chosen so they end up last: descending keys 5.2, -3 and
// missing sort as 5.2, -3, -1e15, while ascending uses +1e15. It depends on the current direction,
// so keys must be rebuilt when SortDescending changes.
double MissingKey(const TReport* v) { return v->SortDescending ? -1e15 : 1e15; }

// The net basis N and the day count D at a bond's reply record.
bool ReplyNetBasis(const NameTableEntry* e, const uint8_t* rec, const char* code, int32_t cf, double& basis, int& days)
{
    const TMarketData* m = e ? GetMarket(e->market) : nullptr;
    const BondInfoRecord* bond = m && m->bondInfo && m->bondInfo[e->index].code[0] ? &m->bondInfo[e->index] : nullptr;
    // Here the invalid mark becomes 0 before the fallback is chosen, unlike in BondKey. An invalid
    // first value with a second of 9950 and divisor 100 therefore gives a price of 99.5.
    const int32_t a = V(I32(rec + 4)), b = V(I32(rec + 8));
    if (!bond || e->priceDivisor == 0 || (a == 0 && b == 0))
        return false;
    return BondNetBasisAt(*bond, static_cast<double>(a ? a : b) / e->priceDivisor, code, cf, basis, days);
}

// The key of one record, or false to keep the missing-value key.
bool RecordKey(const TReport* v, int s, const uint8_t* rec, STKPTR p, const double header[2], double& key)
{
    TMarketData* m = GetMarket(p.market);
    const NameTableEntry* e = GetCodeRecord(p);
    if (!m || !e)
        return false;
    const double divisor = e->priceDivisor;
    // A volume unit of 0 is taken as 1, so the volume columns below can divide without a check.
    const double unit = e->volumeUnit ? e->volumeUnit : 1;
    // A price record ends after its first value: only wider ones have a second.
    const int32_t a = I32(rec + 4), b = RecordSize(s) >= 12 ? I32(rec + 8) : 0;
    switch (s) {
    case 2: case 3: case 4: case 5: case 6: case 25: case 26: case 27: case 45: case 60:
        // A raw 0 means no price and the row goes last, but the invalid mark passes this test and
        // becomes a key of 0.
        if (a == 0 || divisor == 0)
            return false;
        key = V(a) / divisor;
        return true;
    // A plain integer without a price divisor; 0 is a valid key here.
    case 59: case 61: key = a; return true;
    case 8: key = F64(rec + 4); return true;
    // The double covers the same eight bytes as a and b, which are meaningless on their own in
    // these columns.
    case 7: case 24: case 28: case 29: key = F64(rec + 4) / unit; return true;
    case 84: case 85: case 86: {
        const OptionsDataCenter* center = GetOptionsDataCenter();
        if (!center || !center->GetOptionsData(p))
            return false;
        key = F64(rec + 4);
        return true;
    }
    case 10:
        if (divisor == 0)
            return false;
        key = (V(a) - V(b)) / divisor;
        return true;
    case 11:
        if (a == 0 || b == 0)
            return false;
        key = (V(a) - V(b)) * 100.0 / b;
        return true;
    // Change relative to the market's own header record. With a = 1050, b = 1000 and header[0] =
    // 2.0, a row of market 1000 gets 5.0 - 2.0 = 3.0. Rows of markets other than 1000 and 1001 get
    // 0.0, not the missing key.
    case 14:
        if (a == 0 || b == 0 || V(b) == 0)
            return false;
        key = m->marketId == 1000 ? (V(a) - V(b)) * 100.0 / V(b) - header[0]
              : m->marketId == 1001 ? (V(a) - V(b)) * 100.0 / V(b) - header[1]
                                    : 0.0;
        return true;
    // A missing price gives 0.0 rather than a missing key. The result is also written to the
    // quote's fastChange, so reading a reply for this column changes the quote data too: 1020
    // against 1000 stores 2.0.
    case 21:
        key = a != 0 && b != 0 && V(b) != 0 ? (V(a) - V(b)) * 100.0 / V(b) : 0.0;
        m->quotes[p.index].fastChange = static_cast<float>(key);
        return true;
    case 30:
        if (m->info.type != 1 && m->info.type != 4 && m->info.type != 5)
            return false;
        // The cast comes before the subtraction, so two large int32 values of opposite sign cannot
        // overflow.
        key = static_cast<double>(a) - b;
        return true;
    // Spread of the first two values as a percentage of the third: 1100, 1000 and 1050 give about
    // 9.52. The third is tested again through V because the invalid mark is nonzero but would
    // divide by 0.
    case 12: {
        const int32_t h = a, l = b, r = I32(rec + 12);
        if (!h || !l || !r || V(r) == 0)
            return false;
        key = (V(h) - V(l)) * 100.0 / V(r);
        return true;
    }
    case 13: {
        const double x = F64(rec + 4), y = F64(rec + 12);
        const MarketGroup* g = m->Group(p.group);
        // Written as a negated range so that a NaN divisor fails as well; values near zero or
        // absurdly large are dropped too.
        if (!(y > 0.01 && y < 100000000) || !g)
            return false;
        // Scales x to a full day before dividing by y. With x = 5000, y = 1000, 240 points per day
        // and currentPoint 59, 60 points have passed and the key is 5000 * 240 / (1000 * 60) = 20.
        // The + 1 makes a currentPoint of 0 count as one point.
        key = x * g->pointsPerDay / (y * (g->currentPoint + 1));
        return true;
    }
    case 20: {
        const double x = F64(rec + 4), y = F64(rec + 12);
        if (x + y == 0)
            return false;
        // Balance of the two amounts: 300 and 100 give 50. For nonnegative amounts the key lies
        // between -100 and 100.
        key = (x - y) * 100 / (x + y);
        return true;
    }
    case 62: case 64: case 65: return BondKey(s, a, b, p, *m, divisor, key);
    case 75: case 82: case 83: case 87: return OptionKey(s, a, b, rec, p, *m, key);
    case 66: case 67: case 68: case 69: case 70: case 71: case 72: case 73: {
        // Columns 66 to 69 are the net basis and 70 to 73 the implied return, each for futures 0
        // to 3. Column 71 gives (71 - 66) % 4 = 1, the same future as column 67.
        const int k = (s - 66) % 4;
        const int32_t cf = m->bondValues ? m->bondValues[p.index].conversionFactors[k] : 0;
        key = s < 70 ? CalcBondNetBasis(v, e, rec, GetBondFutureCode(k), cf)
                     : CalcBondImpliedReturn(v, e, rec, GetBondFutureCode(k), cf);
        // Both functions report failure by returning MissingKey(v), so an exact comparison with
        // that value is enough to detect it.
        return key != MissingKey(v) && std::isfinite(key);
    }
    default: return false;
    }
}

} // namespace

// Returns 1 when the rows are sorted or a request has gone out, and 0 when no request could be
// made. For a server column the rows still have their old order on return; LoadSortDataFile
// reorders them from the reply.
int TReport::SortByColumn(bool sendToOrderEntry)
{
    const int s = Attr.SortColumn;
    if (!IsLocalColumn(s))
        return TryServerSort(s) ? 1 : 0;
    SortRowsLocally(s);
    // The grid's current row gets its default height back before PlaceSortedSelection may move the
    // selection elsewhere. Row 0 and rows outside the grid are left alone.
    const int old = DrawGrid1->Row();
    if (old > 0 && old < DrawGrid1->RowCount())
        DrawGrid1->SetRowHeights(old, DrawGrid1->DefaultRowHeight());
    PlaceSortedSelection();
    AfterSort(sendToOrderEntry, true);
    return 1;
}

// A new sort starts at the first row; a repeated one keeps the instrument in view.
void TReport::PlaceSortedSelection()
{
    // The flag is used up by one sort. Rows must already be in their new order, since FindRow
    // looks up where the instrument has moved.
    if (SortResetPending) {
        SelectGridRow(1);
        DrawGrid1->SetTopRow(1);
        SortResetPending = 0;
    } else {
        PlaceSelection(FindRow(Attr.Instrument));
    }
}

// Shared end of both sort paths. The selected row may now hold another instrument, so
// Attr.Instrument is read back from it. SortLoadedRows passes false twice because LoadSortDataFile
// does its own comparison and notifies order entry itself.
void TReport::AfterSort(bool sendToOrderEntry, bool always)
{
    if (RowCount > 0 && SelectedDataRow() >= 0 && SelectedDataRow() < RowCount)
        Attr.Instrument = RowInstrument(SelectedDataRow());
    if (IsActivePane() && sendToOrderEntry && always)
        SendInvalidToOrderEntry();
    // Rows have changed places, so cached cells no longer match them and must go before the
    // repaint.
    DropCellCache();
    DrawGrid1->Invalidate();
    UpdateVertScrollBar();
    PostResubscribe();
}

// A stable sort of the rows by one key each: the order field, the code or a
// shown value. Rows without a value go last in either direction.
void TReport::SortRowsLocally(int s)
{
    const int n = RowCount;
    const bool up = SortDescending != 0;
    // Row numbers are sorted instead of the rows, so names and keys looked up by the old row
    // number stay valid during the sort.
    std::vector<int> idx(static_cast<size_t>(n));
    std::iota(idx.begin(), idx.end(), 0);
    auto row = [&](int i) -> const ReportRow& { return Rows[static_cast<size_t>(i)]; };
    if (s == 0) {
        std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) {
            // With SortDescending set, the smaller order comes first here, and likewise the
            // smaller code below; for shown values the same flag puts the larger first.
            return up ? row(a).order < row(b).order : row(a).order > row(b).order;
        });
    } else if (s == 1 || s == 9) {
        // Name records are looked up once per row, not in each comparison.
        std::vector<const NameTableEntry*> names(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            names[static_cast<size_t>(i)] = GetCodeRecord(row(i).Stk());
        std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) {
            const NameTableEntry* ea = names[static_cast<size_t>(a)];
            const NameTableEntry* eb = names[static_cast<size_t>(b)];
            // A row without a name record goes after one that has it, whatever the direction. Two
            // such rows compare as equal, which the sort requires, and keep their order.
            if (!ea || !eb)
                return ea && !eb;
            // Market decides first, then group, and the code's bytes break the tie, so codes of
            // different markets do not mix.
            int c = ea->market != eb->market ? (ea->market < eb->market ? -1 : 1)
                    : ea->group != eb->group ? (ea->group < eb->group ? -1 : 1)
                                             : std::memcmp(ea->code, eb->code, sizeof ea->code);
            return up ? c < 0 : c > 0;
        });
    } else {
        const double missing = MissingKey(this);
        for (int i = 0; i < n; ++i) {
            double v = 0;
            SortValues[static_cast<size_t>(i)] = GetQuoteColumnValue(row(i).Stk(), s, v) ? v : missing;
        }
        std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) {
            const double va = SortValues[static_cast<size_t>(a)], vb = SortValues[static_cast<size_t>(b)];
            return up ? va > vb : va < vb;
        });
    }
    // The new order is built aside because writing straight into Rows would overwrite rows still
    // to be read. Copying back leaves the size of Rows as it is, and entries past RowCount
    // untouched.
    std::vector<ReportRow> sorted(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        sorted[static_cast<size_t>(i)] = row(idx[static_cast<size_t>(i)]);
    std::copy(sorted.begin(), sorted.end(), Rows.begin());
    RowsChanged();
}

// True means a request was sent, not that anything is sorted. It needs a link and a shown block
// with members.
bool TReport::TryServerSort(int s)
{
    TNormalClnt* link = Frame()->RequestLink();
    if (!link || !ShownBlock || !ShownBlock->members || ShownBlock->memberCount == 0)
        return false;
    int column = s;
    if (s == 22)
        column = 7;
    else if (s == 23 || s == 54 || s == 55 || s == 56 || s == 58)
        column = 10;
    // Blocks of these kinds are sent as an explicit list of instruments; for the others the block
    // number in Attr.CurrentBlock is enough and no list goes along.
    if (ShownBlock->kind >= BLOCK_SYSTEM) {
        const int count = std::min<int>(ShownBlock->memberCount, kMaxSortListMembers);
        auto* list = new STKPTR[static_cast<size_t>(count)];
        for (int i = 0; i < count; ++i)
            list[i] = ShownBlock->members[i].Stk();
        link->RequestSortedList(static_cast<uint32_t>(RequestSerial), static_cast<uint32_t>(column), count, list,
                                Handle(), 0);
    } else {
        link->RequestSortedList(static_cast<uint32_t>(RequestSerial), static_cast<uint32_t>(column), Attr.CurrentBlock,
                                nullptr, Handle(), 0);
    }
    return true;
}

// Turns a reply into sorted rows. Each return of 0 comes before the first change to the view, so a
// missing, short or unknown reply leaves the old rows standing. The column is taken from the view
// at this moment, so the reply must belong to the current SortColumn.
int LoadSortDataFile(TReport* v, const std::string& path)
{
    BlockRecord* block = v->ShownBlock;
    if (!block || !block->members || block->memberCount == 0)
        return 0;
    const int s = v->Attr.SortColumn;
    const int size = RecordSize(s);
    if (size == 0)
        return 0;
    std::string bytes;
    if (!ReadFileWhole(path, bytes))
        return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    size_t at = 0;
    double header[2] = {0, 0};
    // Column 14 has two 12-byte header records ahead of its rows. For a 20-byte file the first is
    // read, at becomes 20, and the size check below rejects the reply.
    if (s == 14) {
        for (int k = 0; k < 2 && at + 12 <= bytes.size(); ++k, at += 12)
            header[k] = HeaderChange(p + at);
        at = std::min<size_t>(24, bytes.size());
    }
    // A reply without one whole record is no order at all.
    if (bytes.size() < at + static_cast<size_t>(size))
        return 0;
    // Each member takes the record that names it.
    const SortReplyRecords records(bytes, at, static_cast<size_t>(size));
    // Kept because sorting can change Attr.Instrument through AfterSort; order entry is told below
    // if it really differs.
    const STKPTR remembered = v->Attr.Instrument;
    const int count = std::min<int>(block->memberCount, kMaxReportRows);
    const double missing = MissingKey(v);
    v->RowCount = count;
    for (int j = 0; j < count; ++j) {
        // Rows are rebuilt from the block's members, not from the current rows, which may lack
        // those taken out as hidden.
        ReportRow& row = v->Rows[static_cast<size_t>(j)];
        row = ReportRow::From(block->members[j]);
        double& key = v->SortValues[static_cast<size_t>(j)];
        key = missing;
        const STKPTR stk = row.Stk();
        const uint8_t* rec = records.Find(stk);
        // A separate variable, since RecordKey can write a non-finite key and still return false.
        // The missing key must survive that.
        double k = 0;
        if (rec && RecordKey(v, s, rec, stk, header, k))
            key = k;
    }
    v->SortLoadedRows();
    if (v->IsActivePane() && v->Attr.Instrument != remembered)
        v->SendInvalidToOrderEntry();
    return 1;
}

double CalcBondNetBasis(const TReport* v, const NameTableEntry* bond, const uint8_t* record, const char* futuresCode,
                        int32_t conversionFactor)
{
    double basis = 0;
    int days = 0;
    // The failure value depends on the view's sort direction, so callers must compare it with
    // MissingKey of the same view.
    return ReplyNetBasis(bond, record, futuresCode, conversionFactor, basis, days) ? basis : MissingKey(v);
}

double CalcBondImpliedReturn(const TReport* v, const NameTableEntry* bond, const uint8_t* record,
                             const char* futuresCode, int32_t conversionFactor)
{
    double basis = 0;
    int days = 0;
    // A day count of 0 has no yearly rate and would divide by zero.
    if (!ReplyNetBasis(bond, record, futuresCode, conversionFactor, basis, days) || days == 0)
        return MissingKey(v);
    // The negated basis per day, scaled to 365 days: a basis of -0.5 over 73 days gives 2.5.
    return -basis / days * 365;
}

void TReport::SortLoadedRows()
{
    const int n = RowCount;
    const bool up = SortDescending != 0;
    std::vector<int> idx(static_cast<size_t>(n));
    std::iota(idx.begin(), idx.end(), 0);
    std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) {
        const double va = SortValues[static_cast<size_t>(a)], vb = SortValues[static_cast<size_t>(b)];
        return up ? va > vb : va < vb;
    });
    // Rows and SortValues are reordered by the same index list, so entry i of one still belongs to
    // entry i of the other afterwards.
    std::vector<ReportRow> rows(static_cast<size_t>(n));
    std::vector<double> values(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        rows[static_cast<size_t>(i)] = Rows[static_cast<size_t>(idx[static_cast<size_t>(i)])];
        values[static_cast<size_t>(i)] = SortValues[static_cast<size_t>(idx[static_cast<size_t>(i)])];
    }
    std::copy(rows.begin(), rows.end(), Rows.begin());
    std::copy(values.begin(), values.end(), SortValues.begin());
    RowsChanged();
    RemoveHiddenRows();
    // RowCount is read after the hidden rows are removed. One grid row is added for the header,
    // and the minimum of 2 keeps a row to select: 30 rows give 31, none gives 2.
    DrawGrid1->SetRowCount(std::max(RowCount + 1, 2));
    PlaceSortedSelection();
    AfterSort(false, false);
}

void TReport::RedrawSpeedColumn()
{
    // Column 21 is the one fed by fastChange; without it on screen there is nothing to redraw.
    if (std::find(Attr.Columns, Attr.Columns + Attr.ColumnCount, 21) == Attr.Columns + Attr.ColumnCount)
        return;
    // Unchanged cells of the other columns are skipped by the row painter.
    const int top = DrawGrid1->TopRow() - DrawGrid1->FixedRows();
    for (int r = top; r < RowCount && r <= top + VisibleRows(); ++r)
        RedrawRow(r, true);
}

void TReport::RequestSpeedColumn()
{
    TNormalClnt* link = Frame()->RequestLink();
    // When the view is sorted by column 21, the sort reply already fills fastChange in RecordKey,
    // so a second request is not needed.
    if (Tabs->TabIndex() < 0 || Attr.SortColumn == 21 || !link || OtherPaneZoomed())
        return;
    if (std::find(Attr.Columns, Attr.Columns + Attr.ColumnCount, 21) == Attr.Columns + Attr.ColumnCount)
        return;
    std::vector<STKPTR> wanted;
    const int top = DrawGrid1->TopRow() - DrawGrid1->FixedRows();
    // Covers the rows in sight plus one beyond VisibleRows(). The limit of 256 counts instruments
    // accepted, so rows without the group right do not use it up.
    for (int r = std::max(top, 0); r < RowCount && r <= top + VisibleRows() && wanted.size() < 256; ++r) {
        const STKPTR p = RowInstrument(r);
        if (HasGroupRight(p.market, p.group))
            wanted.push_back(p);
    }
    if (wanted.empty())
        return;
    auto* list = new STKPTR[wanted.size()];
    std::copy(wanted.begin(), wanted.end(), list);
    // Unlike a sort request, this one carries 0 in place of RequestSerial and 1 as its last
    // argument.
    link->RequestSortedList(0, 21, static_cast<int>(wanted.size()), list, Handle(), 1);
}

// Sorting of the option table: by strike, by code, by values worked out here
// or by the quote server's values (reply files).
#include "optionviews/OptionColumnSet.h"
#include "optionviews/ReportTStl.h"

#include "client/NormalClnt.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "options/CommonCalculator.h"
#include "options/OptionsCalculator.h"
#include "options/OptionsDataCenter.h"
#include "pages/FrameServices.h"
#include "pages/ValueSort.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Chosen to lie beyond the real values. Its sign follows the direction, +1e15 ascending and -1e15
// descending, so rows without a value end up last either way.
constexpr double kMissing = 1e15;

bool SortableColumn(int c)
{
    return (c >= 0 && c <= 14) || c == 20 || c == 21 || (c >= 24 && c <= 30) || c == 45 || (c >= 59 && c <= 87);
}

// These columns are sorted at once from data held here. Other sortable columns, apart from the
// code columns 1 and 9, need a server request and finish when the reply file is loaded.
bool LocalColumn(int c) { return c == 0 || c == 63 || c == 74 || (c >= 76 && c <= 81); }

// The smallest 32-bit integer marks an absent price in the replies. It becomes 0 here so that it
// cannot enter a difference or a quotient.
int32_t Valid(int32_t p) { return p == static_cast<int32_t>(0x80000000) ? 0 : p; }

// Lets unique_ptr close the reply file on each of the early returns in LoadSortReply.
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

// Reads the value's bytes as they lie in memory, so T must be a plain type whose size and byte
// order match the file. False means that the file ended early.
template <typename T> bool Read(FILE* f, T& v) { return std::fread(&v, sizeof v, 1, f) == 1; }

} // namespace

// Sorts values and moves the keys along with them, so slot i of both arrays still belongs to the
// same row. When the gap passes report success the work is done; otherwise the alternating passes
// below sort the arrays.
void TReportTStl::SortByValue(int* keys, double* values, int n, bool descending)
{
    // Equal values are not out of order, so the passes below do not swap them and rows with the
    // same value keep their relative order.
    auto outOfOrder = [descending](double earlier, double later) {
        return descending ? later > earlier : later < earlier;
    };
    auto swap = [&](int a, int b) {
        std::swap(values[a], values[b]);
        std::swap(keys[a], keys[b]);
    };
    if (GapPassesThenStableSort(keys, values, n, descending))
        return;
    int lo = 0, hi = n - 1;
    while (hi > lo) {
        // b remembers the last forward swap; beyond it the values are in place. Ascending 3, 1, 2
        // becomes 1, 2, 3 with b = 1; the backward pass then swaps nothing, lo and hi meet, and
        // the loop ends. Without any swap b stays at lo, which also ends it.
        int b = lo;
        for (int j = lo; j < hi; ++j)
            if (outOfOrder(values[j], values[j + 1])) {
                swap(j, j + 1);
                b = j;
            }
        int c = b;
        for (int i = b; i > lo; --i)
            if (outOfOrder(values[i - 1], values[i])) {
                swap(i - 1, i);
                c = i;
            }
        lo = c;
        hi = b;
    }
}

void TReportTStl::SortRows()
{
    if ((SortSide == 0 || SortSide == 1) && !SortableColumn(SortColumn))
        return;
    // The number goes up for strike, code and local sorts too, not just for server sorts. A
    // request sent earlier therefore no longer carries the current number.
    ++SortRequestCounter;
    if (RowKeys.empty())
        return;
    if (SortSide == 2) {
        RowKeys.clear();
        for (const auto& [key, row] : StrikeRows) {
            // The slot is the key's position before it is appended, which keeps both arrays in
            // step. SortValues is not grown here, so it must already have room for all strike
            // rows.
            SortValues[RowKeys.size()] = key;
            RowKeys.push_back(key);
        }
        SortByValue(RowKeys.data(), SortValues.data(), static_cast<int>(RowKeys.size()), SortDescending != 0);
        AfterSort();
        return;
    }
    if (SortSide != 0 && SortSide != 1)
        return;
    if (SortColumn == 1 || SortColumn == 9)
        CodeSort();
    else if (LocalColumn(SortColumn))
        LocalSort();
    else
        ServerSort();
}

// Gives one option's sort value. An absent option, an unknown code or a failed calculation gives
// the missing value, which sorts last in the current direction.
double TReportTStl::LocalValue(int column, const TStlOpt& o) const
{
    const double missing = SortDescending ? -kMissing : kMissing;
    const STKPTR s = o.Stk();
    if (!o.present || !GetCodeRecord(s))
        return missing;
    OptionsCalculator* calc = GetOptionsCalculator();
    double v = 0;
    BarTime d = 0;
    int32_t n = 0;
    switch (column) {
    case 0: return o.sequence;
    case 63: {
        TMarketData* m = GetMarket(s.market);
        return m && m->HasFinance() ? 0 : missing;
    }
    // An intrinsic value of zero counts as missing, so options without one go to the end even in
    // ascending order.
    case 74: return calc && calc->GetIntrinsicValue(s, v) && v > 0 ? v : missing;
    case 76:
    case 77:
    case 78: {
        const bool ok = calc && (column == 76   ? calc->GetExpiryDate(s, d)
                                 : column == 77 ? calc->GetExerciseStartDate(s, d)
                                                : calc->GetExerciseEndDate(s, d));
        if (!ok || !MinuteTimeIsValid(d))
            return missing;
        // Packs the date into a number that sorts in calendar order: 5 March 2024 gives 20240000 +
        // 300 + 5 = 20240305.
        return BarTimeYear(d) * 10000.0 + BarTimeMonth(d) * 100 + BarTimeDay(d);
    }
    case 79: return calc && calc->GetExerciseStyle(s, n) ? n : missing;
    case 80: return calc && calc->GetExerciseRatio(s, n) && n > 0 ? n : missing;
    case 81: {
        const int32_t k = calc ? calc->GetStrike(s) : 0;
        return k > 0 ? k : missing;
    }
    default: return missing;
    }
}

void TReportTStl::LocalSort()
{
    RowKeys.clear();
    for (const auto& [key, row] : StrikeRows) {
        SortValues[RowKeys.size()] = LocalValue(SortColumn, row.Side(SortSide));
        RowKeys.push_back(key);
    }
    SortByValue(RowKeys.data(), SortValues.data(), static_cast<int>(RowKeys.size()), SortDescending != 0);
    AfterSort();
}

// Options of one market and group by code; the direction is the opposite of
// the numeric columns' (descending set: codes ascend).
void TReportTStl::CodeSort()
{
    // keys and entries are parallel and must be swapped together. Strikes without an option on the
    // sorted side wait in a separate list and are appended at the end, whatever the direction.
    std::vector<int> keys, without;
    std::vector<const TStlOpt*> entries;
    for (const auto& [key, row] : StrikeRows) {
        if (row.Side(SortSide).present) {
            keys.push_back(key);
            entries.push_back(&row.Side(SortSide));
        } else {
            without.push_back(key);
        }
    }
    // Market, then group, then code: never a mix of them in one number.
    auto outOfOrder = [this](const TStlOpt* x, const TStlOpt* y, bool& known) {
        const NameTableEntry* ex = GetCodeRecord(x->Stk());
        const NameTableEntry* ey = GetCodeRecord(y->Stk());
        // If either name record is gone, no comparison is possible. Clearing known ends both
        // passes and the outer loop, and the order reached so far is used.
        known = ex && ey;
        if (!known)
            return false;
        int cmp = x->market != y->market ? (x->market < y->market ? -1 : 1)
                  : x->group != y->group ? (x->group < y->group ? -1 : 1)
                                         : std::strcmp(ex->code, ey->code);
        return SortDescending ? cmp > 0 : cmp < 0;
    };
    const int n = static_cast<int>(entries.size());
    auto swap = [&](int a, int b) {
        std::swap(entries[a], entries[b]);
        std::swap(keys[a], keys[b]);
    };
    bool known = true;
    int lo = 0, hi = n - 1;
    while (hi > lo && known) {
        int b = lo;
        for (int j = lo; j < hi && known; ++j)
            if (outOfOrder(entries[j], entries[j + 1], known)) {
                swap(j, j + 1);
                b = j;
            }
        int c = b;
        for (int i = b; i > lo && known; --i)
            if (outOfOrder(entries[i - 1], entries[i], known)) {
                swap(i - 1, i);
                c = i;
            }
        lo = c;
        hi = b;
    }
    RowKeys = std::move(keys);
    RowKeys.insert(RowKeys.end(), without.begin(), without.end());
    AfterSort();
}

// Sends the request and returns with the rows unchanged; LoadSortReply does the ordering later.
// Nothing is sent without a link, for a column that is not displayed, or when the sorted side has
// no options.
void TReportTStl::ServerSort()
{
    TNormalClnt* link = Frame()->RequestLink();
    if (!link || std::find(ColumnIds, ColumnIds + ColumnCount, SortColumn) == ColumnIds + ColumnCount)
        return;
    std::vector<STKPTR> list;
    // The options are listed in the order of StrikeRows. The reply is read back in the same walk,
    // so the rows must not change in between.
    for (const auto& [key, row] : StrikeRows)
        if (row.Side(SortSide).present)
            list.push_back(row.Side(SortSide).Stk());
    if (list.empty())
        return;
    // The array is handed over with the request, and this method neither uses nor frees it
    // afterwards.
    auto* buffer = new STKPTR[list.size()];
    std::copy(list.begin(), list.end(), buffer);
    link->RequestSortedList(static_cast<uint32_t>(SortRequestCounter), static_cast<uint32_t>(SortColumn),
                            static_cast<int>(list.size()), buffer, Handle(), 0);
}

// Reads one record for each option present on the sorted side, in the walk order of StrikeRows
// rather than by the key in the record. RowKeys is replaced at the end, so an early return keeps
// the old order on screen.
void TReportTStl::LoadSortReply(const std::string& path)
{
    if (StrikeRows.empty() || (SortSide != 0 && SortSide != 1))
        return;
    std::unique_ptr<FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f)
        return;
    const int col = SortColumn;
    double refChange[2] = {0, 0};
    // Column 14 replies begin with two reference records, read before the options. Prices of 3060
    // and 3000 give a change of 2 percent; a record that is short or has no positive prices leaves
    // 0.
    if (col == 14)
        for (double& change : refChange) {
            uint32_t key = 0;
            int32_t x = 0, y = 0;
            if (Read(f.get(), key) && Read(f.get(), x) && Read(f.get(), y) && x > 0 && y > 0)
                change = (x - y) * 100.0 / y;
        }
    const double missing = SortDescending ? -kMissing : kMissing;
    std::vector<int> keys;
    bool shortRead = false;
    for (const auto& [key, row] : StrikeRows) {
        const size_t at = keys.size();
        keys.push_back(key);
        // The row starts out as missing, so a skipped option, an early end of file or an unusable
        // value needs no handling of its own.
        SortValues[at] = missing;
        const TStlOpt& o = row.Side(SortSide);
        if (!o.present)
            continue;
        const STKPTR s = o.Stk();
        const NameTableEntry* e = GetCodeRecord(s);
        TMarketData* m = GetMarket(s.market);
        if (!e || !m || !m->quotes)
            return; // the option is gone: the rows keep their order
        // After a short read the remaining rows are still added, with missing values. Stopping the
        // loop instead would drop them from the table.
        if (shortRead)
            continue;
        RealQuoteRecord& q = m->quotes[s.index];
        const double div = e->priceDivisor;
        uint16_t keyMarket = 0, keyIndex = 0;
        int32_t a = 0, b = 0, c = 0;
        double x = 0, y = 0;
        if (!Read(f.get(), keyMarket) || !Read(f.get(), keyIndex)) {
            shortRead = true;
            continue;
        }
        double& v = SortValues[at];
        switch (col) {
        case 2: case 3: case 4: case 5: case 6: case 25: case 26: case 27: case 45: case 60:
            if (!Read(f.get(), a)) { shortRead = true; break; }
            if (div != 0 && a != 0)
                v = Valid(a) / div;
            break;
        case 59: case 61:
            if (!Read(f.get(), a)) { shortRead = true; break; }
            v = a;
            break;
        case 7: case 8: case 24: case 28: case 29: case 84: case 85: case 86:
            if (!Read(f.get(), x)) { shortRead = true; break; }
            v = x;
            break;
        case 10: case 11: case 14: case 21: case 30:
            if (!Read(f.get(), a) || !Read(f.get(), b)) { shortRead = true; break; }
            if (col == 10 && a != 0)
                v = (Valid(a) - Valid(b)) / div;
            else if (col == 11 && a != 0 && b != 0)
                v = (Valid(a) - Valid(b)) * 100.0 / b;
            else if ((col == 14 || col == 21) && a != 0 && b != 0 && Valid(b) != 0) {
                v = (Valid(a) - Valid(b)) * 100.0 / Valid(b);
                // The reference change of the option's own market is subtracted, which leaves its
                // performance relative to that reference: +5 percent against +2 gives 3. Other
                // markets subtract nothing.
                if (col == 14)
                    v -= m->marketId == 1000 ? refChange[0] : m->marketId == 1001 ? refChange[1] : 0;
                if (col == 21) {
                    // Only an instrument that exists takes the value.
                    TMarketData* km = FindMarketById(static_cast<int16_t>(keyMarket));
                    if (km && km->quotes && keyIndex < km->count)
                        km->quotes[keyIndex].fastChange = static_cast<float>(v);
                }
            } else if (col == 30 && (m->info.type == 1 || m->info.type == 4 || m->info.type == 5))
                v = static_cast<double>(a) - b;
            break;
        case 13: case 20:
            if (!Read(f.get(), x) || !Read(f.get(), y)) { shortRead = true; break; }
            // The difference as a percentage of the sum: 300 and 100 give 50. A sum of zero is
            // left missing, which avoids the division.
            if (col == 20 && x + y != 0)
                v = (x - y) * 100 / (x + y);
            else if (col == 13 && y > 0.01 && y < 1e8) {
                // Compares x so far with the pace expected from y for a full day. With 240 points
                // per day, x = 500, y = 1000 and currentPoint 119, this is 240 * 500 / 1000 / 120
                // = 1.
                if (const MarketGroup* g = m->Group(s.group))
                    v = g->pointsPerDay * x / y / (g->currentPoint + 1);
            }
            break;
        case 12:
            if (!Read(f.get(), a) || !Read(f.get(), b) || !Read(f.get(), c)) { shortRead = true; break; }
            if (a && b && c && Valid(c))
                v = (Valid(a) - Valid(b)) * 100.0 / Valid(c);
            break;
        case 75: case 82: case 83: case 87: {
            // Column 87 records carry an extra double. It has to be read even when both prices are
            // zero, or the next record would start at the wrong place.
            if (!Read(f.get(), a) || !Read(f.get(), b) || (col == 87 && !Read(f.get(), x))) { shortRead = true; break; }
            if (a == 0 && b == 0)
                break;
            // The calculator is passed the option alone, so the received prices go into the quote
            // record before it is asked. A zero does not overwrite the price already there.
            if (a)
                q.last = a;
            if (b)
                q.prevSettlement = b;
            // The real leverage is worked out from the Delta the server sent.
            if (col == 87)
                if (OptionsDataCenter* centre = GetOptionsDataCenter())
                    centre->SetField(s, OptionsField::Delta, &x, sizeof x);
            OptionsCalculator* calc = GetOptionsCalculator();
            double r = 0;
            if (!calc)
                break;
            if (col == 75 && calc->GetTimeValue(s, r) && r > 0)
                v = r;
            else if (col == 82 && calc->GetLeverage(s, r))
                v = r;
            else if (col == 83 && calc->GetPremiumRate(s, r))
                v = r;
            else if (col == 87 && calc->GetRealLeverage(s, r))
                v = r;
            break;
        }
        default: return; // no record layout: the rows keep their order
        }
    }
    f.reset();
    RowKeys = std::move(keys);
    SortByValue(RowKeys.data(), SortValues.data(), static_cast<int>(RowKeys.size()), SortDescending != 0);
    AfterSort();
}

// Common end of all sorts, called once RowKeys is in its new order. It takes over the requested
// sort as the saved one, which the column titles show, then restores scroll position and selection
// and repaints.
void TReportTStl::AfterSort()
{
    SavedSortSide = SortSide;
    SavedSortDescending = SortDescending;
    SavedSortColumn = SortColumn;
    // The sort is stored with the column set only if the set contains the sorted column.
    if (OptionColumnSet && std::find(OptionColumnSet->ids[0], OptionColumnSet->ids[0] + OptionColumnSet->counts[0],
                                     SavedSortColumn) != OptionColumnSet->ids[0] + OptionColumnSet->counts[0])
        OptionColumnSet->sort[0] =
            PackSortState({SavedSortColumn, SavedSortDescending != 0, SavedSortSide, LeftCol});
    if (SortReason == 0) {
        int candidate = 0, sum = 0;
        // Looks for the leftmost column from which the rest still fit, so that the table is not
        // scrolled past its end. With five columns of 100 and a width of 300, the sum reaches 400
        // at column 1, so the candidate is 2. If all fit, the first scrolling column is used.
        for (int c = DrawGrid1->ColCount() - 1; c >= 0; --c) {
            sum += DrawGrid1->ColWidths(c);
            if (sum > DrawGrid1->Width()) {
                // The cap matters when the last column alone is wider than the grid, as c + 1
                // would then lie past the end.
                candidate = std::min(c + 1, DrawGrid1->ColCount() - 1);
                break;
            }
        }
        candidate = std::max(candidate, DrawGrid1->FixedCols());
        LeftCol = std::max(LeftCol, FixedCols);
        SetLeftCol(std::min(candidate, LeftCol));
    }
    if (!RowKeys.empty()) {
        TStlStk* first = RowAt(1);
        if (SortReason == 1 || SortReason == 2) {
            // The sorted side is selected if the top row has an option there, otherwise the
            // opposite side, so the selection does not land on an empty half.
            const bool put = (SortSide == 1 && first->put.present) || (SortSide != 1 && !first->call.present);
            SelectRow(1, put ? 1 : 0, true);
        } else {
            // The defaults apply when the current instrument is not in the table: first row, call
            // side.
            int row = 1, side = 0;
            for (int r = 1; r <= static_cast<int>(RowKeys.size()); ++r) {
                const TStlStk* k = RowAt(r);
                if (k->call.present && k->call.Matches(Attr.Instrument)) {
                    row = r;
                    side = 0;
                    break;
                }
                if (k->put.present && k->put.Matches(Attr.Instrument)) {
                    row = r;
                    side = 1;
                    break;
                }
            }
            // A build or a periodic re-sort only finds the current option again.
            SelectRow(row, side, SortReason != 3, false);
        }
    }
    RequestResubscribe();
    // Comes last because it derives the scroll bars from the grid's top row and left column, which
    // the steps above may have moved.
    RefreshAll();
}

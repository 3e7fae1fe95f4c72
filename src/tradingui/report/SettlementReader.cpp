/*
 * Reads one settlement statement and adds its contents to the shared report arrays. Parse picks a
 * layout by kind, and the customer layout hands over to the floating one when it meets that title.
 * Each layout walks the file line by line, with flags in s_ telling which section is open and a
 * local date that is stamped on rows, so the date has to be read before them. Cash flows, fees and
 * closing profits are appended statement by statement, while margin, available funds and closing
 * equity are replaced, so parsing in date order leaves the latest values.
 */
#include "tradingui/report/SettlementReader.h"

#include "foundation/FileHelpers.h"
#include "platform/Text.h"
#include "tradingui/report/PipeScan.h"
#include "tradingui/report/ReportArrays.h"
#include "tradingui/report/StatementLines.h"
#include "tradingui/report/StatementText.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kTableLineLimit = 4096;
constexpr int kKeyValueLineLimit = 1024;
constexpr int kSectionedLineLimit = 200;

double ToNumber(std::string_view s)
{
    return StatementNumber(s);
}

// Text without a leading number gives 0, so an absent column reads as 0. Values beyond 32 bits are
// clamped: "3000000000" becomes 2147483647 instead of wrapping to a negative volume.
int32_t ToInt(std::string_view s)
{
    const long long v = std::atoll(std::string(s).c_str());
    return int32_t(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
}

std::string Joined(std::string_view a, std::string_view b)
{
    return std::string(a) + std::string(b);
}

std::string WithoutBlanks(const std::string& line)
{
    // One byte more than the line leaves room for the terminating NUL. The return copies the text
    // into a string before the buffer goes away.
    std::vector<char> buf(line.size() + 1);
    RemoveBlanks(buf.data(), line.c_str());
    return buf.data();
}

std::string Collapsed(const std::string& line)
{
    std::vector<char> buf(line.size() + 1);
    CollapseBlanks('|', buf.data(), line.c_str());
    return buf.data();
}

// The word after key when text starts with it, as "key%s" reads it.
std::string_view WordAfter(std::string_view text, std::string_view key)
{
    if (!StartsWith(text, key))
        return {};
    return PieceAt(text.substr(key.size()), 0);
}

// Reads "k1%lfk2%lfk3%lf": values up to the first label or number that does
// not match; the count read.
int ScanLabelled(std::string_view text, std::initializer_list<std::string_view> labels, double* values)
{
    // With labels "a:", "b:", "c:" the text "a:12.5b:300" stores 12.5 and 300 and returns 2. Each
    // label has to follow directly on the number before it, which is why callers strip the blanks
    // first. The values array needs room for one number per label.
    int n = 0;
    std::string rest(text);
    for (std::string_view label : labels) {
        if (!StartsWith(rest, label))
            return n;
        rest.erase(0, label.size());
        double v = 0;
        const size_t read = ReadStatementNumber(rest, v);
        if (read == 0)
            return n;
        values[n++] = v;
        rest.erase(0, read);
    }
    return n;
}

EquityRecord Equity(const char* date, double value)
{
    EquityRecord e{};
    PutText(e.Date, date);
    e.Equity = value;
    return e;
}

// PriceEnd keeps the latest closing, while PriceBegin grows into a series. An opening of 100
// followed by closings of 110 and 105 leaves 100, 110, 105 in PriceBegin and 105 in PriceEnd.
void AddClosingEquity(const char* date, double value)
{
    ReplaceOnly(PriceEnd, Equity(date, value));
    PriceBegin.Add(Equity(date, value));
}

// The opening counts for the first statement alone. Later ones find PriceBegin filled and are
// dropped, since the previous closing already stands in the series.
void AddOpeningEquity(const char* date, double value)
{
    if (PriceBegin.IsEmpty())
        PriceBegin.Add(Equity(date, value));
}

// Splits a blank-separated line into pieces.
std::vector<std::string_view> Pieces(std::string_view line)
{
    // The pieces are views that own no text, so the line has to outlive the returned vector.
    std::vector<std::string_view> out;
    for (int i = 0;; ++i) {
        const std::string_view p = PieceAt(line, i);
        if (p.empty())
            return out;
        out.push_back(p);
    }
}

// A row with too few pieces yields empty views here instead of an access past the end; its missing
// fields become empty texts or zeros.
std::string_view At(const std::vector<std::string_view>& v, size_t i)
{
    return i < v.size() ? v[i] : std::string_view();
}

// A section row is any line but its dashes and rulers.
bool IsRuler(std::string_view line)
{
    return StartsWith(line, "-") || StartsWith(line, u8"━"_gbk);
}

// Rows of the sectioned layouts; the customer and floating variants differ
// only in the columns named by the flags.
ChengJiaoJiLuRecord SectionedTrade(const std::string& row, const char* date, bool ignoredSixth, bool withAmount)
{
    // Zeroed first, so fields without a column in these layouts, such as HedgeFlag and
    // CloseProfit, stay empty or 0. The scan moves from left to right, so the order of the calls
    // below is the order of the columns.
    ChengJiaoJiLuRecord r{};
    PipeScan scan(row);
    scan.Text(r.TradeDate);
    scan.Text(r.Exchange);
    scan.Text(r.Contract);
    scan.Text(r.TradeNo);
    scan.Text(r.Direction);
    // The floating layout has one more column before the price. Without the skip, the price and
    // everything after it would be read one column too early.
    if (ignoredSixth)
        scan.Skip();
    scan.Number(r.Price);
    scan.Int(r.Volume);
    if (withAmount)
        scan.Number(r.Turnover);
    scan.Text(r.OffsetFlag);
    scan.Number(r.Commission);
    PutText(r.StatementDate, date);
    return r;
}

// The closing price comes before the opening price here, the reverse of the bordered table. The
// customer layout decides withNumber from its header row; the floating one passes true and has no
// open date to read, so OpenDate stays empty there.
PingCangMingXiRecord SectionedClose(const std::string& row, const char* date, bool withNumber, bool withOpenDate)
{
    PingCangMingXiRecord r{};
    PipeScan scan(row);
    scan.Text(r.CloseDate);
    scan.Text(r.Exchange);
    scan.Text(r.Contract);
    if (withNumber)
        scan.Text(r.TradeNo);
    scan.Text(r.Direction);
    scan.Number(r.ClosePrice);
    scan.Number(r.OpenPrice);
    scan.Int(r.Volume);
    scan.Number(r.PreSettlementPrice);
    scan.Number(r.CloseProfit);
    if (withOpenDate) {
        scan.Skip();
        scan.Text(r.OpenDate);
    }
    PutText(r.StatementDate, date);
    return r;
}

ChiCangMingXiJsdRecord SectionedPosition(const std::string& row, const char* date, bool ignoredFirst)
{
    ChiCangMingXiJsdRecord r{};
    // Takes the column between settlement price and position profit, which the record has no field
    // for; reading it keeps the profit and margin aligned.
    double unused = 0;
    PipeScan scan(row);
    if (ignoredFirst)
        scan.Skip();
    scan.Text(r.Contract);
    scan.Int(r.BuyVolume);
    scan.Number(r.BuyAvgPrice);
    scan.Int(r.SellVolume);
    scan.Number(r.SellAvgPrice);
    scan.Number(r.SettlementPrice);
    scan.Number(unused);
    scan.Number(r.PositionProfit);
    scan.Number(r.Margin);
    PutText(r.StatementDate, date);
    return r;
}

} // namespace

void SettlementReader::Parse(int kind, const char* path)
{
    if (kind == 0)
        ParseTableStatement(path);
    else if (kind == 1)
        ParseKeyValueStatement(path);
    else
        ParseCustomerStatement(path);
}

// The number is looked for in the part before the name label and counts only when the line begins
// with its own label. A line without the name label changes nothing, and an empty word leaves the
// value read earlier in place.
void SettlementReader::ReadCustomerNames(std::string_view line, std::string_view colon)
{
    const size_t at = line.find(u8"客户名称"_gbk);
    if (at == std::string_view::npos)
        return;
    const std::string_view name = WordAfter(line.substr(at), u8"客户名称"_gbk + std::string(colon));
    if (!name.empty())
        PutText(CustomerName, name);
    const std::string_view no = WordAfter(line.substr(0, at), u8"客户号"_gbk + std::string(colon));
    if (!no.empty())
        PutText(CustomerNo, no);
}

// ---- bordered table ----

void SettlementReader::ParseTableStatement(const char* path)
{
    StatementLines lines(path, kTableLineLimit, false);
    if (!lines.IsOpen())
        return;
    // Clears flags that a previous statement may have left open, for example when it ended without
    // a total line; otherwise the first lines here would be taken for rows.
    s_ = Sections();
    char date[16] = {};
    std::string line;
    while (lines.Next(line)) {
        if (Contains(line, u8"客户号"_gbk)) {
            ReadCustomerNames(line, u8"："_gbk);
            continue;
        }
        // Comes before the date and amount tests so that lines inside an open section are not
        // searched for amounts.
        if (TableSections(line, date))
            continue;
        if (StartsWith(line, u8"日期"_gbk)) {
            // The label is two GBK characters of 2 bytes, and 2 more bytes are passed over before
            // the date, hence 6. The min keeps substr from throwing on a short line, and 11 bytes
            // fit Date[12] with its NUL.
            const std::string d = line.substr(std::min<size_t>(6, line.size()), 11);
            // A date already recorded ends the reading before the rows and amounts that follow it
            // are added, so parsing the same day twice does not double its trades or cash flows.
            for (int i = 0; i < TongJiRiQi.GetSize(); ++i)
                if (ToNumber(TextOf(TongJiRiQi.GetData()[i].Date, 12)) == ToNumber(d))
                    return; // read before
            PutText(date, d);
            // The report shows the end positions: a new statement's rows
            // replace the previous day's instead of piling up over the range.
            ChiCangMingXi.RemoveAll();
            ChiCangYingKui.RemoveAll();
            TongJiRiQiRecord r{};
            PutText(r.Date, d);
            TongJiRiQi.Add(r);
            continue;
        }
        TableAmounts(line, date);
    }
}

// True when the line belongs to a section (title, header or row).
bool SettlementReader::TableSections(const std::string& line, const char* date)
{
    // A section runs from its title to its "|共" line; rows skip its header and rules.
    auto section = [&line](const char8_t* title, bool& open, const char8_t* header, const auto& readRow) {
        // The assignment's own value is returned, so the title line both opens the section and is
        // reported as handled.
        if (StartsWith(line, GbkLiteral(title)))
            return open = true;
        if (!open)
            return false;
        if (StartsWith(line, u8"|共"_gbk)) {
            open = false;
        } else if (!Contains(line, GbkLiteral(header)) && !StartsWith(line, "-")) {
            PipeScan scan(WithoutBlanks(line));
            // A bordered row starts with its separator; unless it is passed, the first column
            // would come out empty and the rest would shift by one.
            scan.SkipLeadingSeparator();
            readRow(scan);
        }
        return true;
    };
    // Tested in this order, and the first true stops the chain: while trades are open they take
    // every line up to the total line, so the titles of the other two sections are not looked at
    // until then.
    return section(u8"成交", s_.trades, u8"成交日期",
                   [&](PipeScan& scan) {
                       ChengJiaoJiLuRecord r{};
                       scan.Text(r.TradeDate);
                       scan.Text(r.Exchange);
                       scan.JoinedText(r.Contract);
                       scan.Text(r.Direction);
                       scan.Text(r.HedgeFlag);
                       scan.Number(r.Price);
                       scan.Int(r.Volume);
                       scan.Number(r.Turnover);
                       scan.Text(r.OffsetFlag);
                       scan.Number(r.Commission);
                       scan.Number(r.CloseProfit);
                       scan.Text(r.TradeNo);
                       PutText(r.StatementDate, date);
                       ChengJiaoJiLu.Add(r);
                   }) ||
           section(u8"转让明", s_.closes, u8"转让日期",
                   [&](PipeScan& scan) {
                       PingCangMingXiRecord r{};
                       scan.Text(r.CloseDate);
                       scan.Text(r.Exchange);
                       scan.JoinedText(r.Contract);
                       scan.Text(r.OpenDate);
                       scan.Text(r.Direction);
                       scan.Int(r.Volume);
                       scan.Number(r.OpenPrice);
                       scan.Number(r.PreSettlementPrice);
                       scan.Number(r.ClosePrice);
                       scan.Number(r.CloseProfit);
                       PingCangMingXi.Add(r);
                   }) ||
           section(u8"持仓汇总", s_.positions, u8"品种", [&](PipeScan& scan) {
               ChiCangMingXiRecord r{};
               double unused = 0;
               scan.JoinedText(r.Contract);
               scan.Int(r.BuyVolume);
               scan.Number(r.BuyAvgPrice);
               scan.Int(r.SellVolume);
               scan.Number(r.SellAvgPrice);
               // Two columns have no field in the record and are read just to bring the scan to
               // the position profit.
               scan.Number(unused);
               scan.Number(unused);
               scan.Number(r.PositionProfit);
               scan.Number(r.Margin);
               scan.Text(r.HedgeFlag);
               ChiCangMingXi.Add(r);
           });
}

// Amounts are found by size, not by position. Label pieces are expected to read as 0, so the first
// piece that reaches the limit is taken as the value. Amounts smaller than 1 therefore add nothing
// and leave the arrays as they were.
void SettlementReader::TableAmounts(const std::string& line, const char* date)
{
    const std::vector<std::string_view> p = Pieces(line);
    if (StartsWith(line, u8"期初结存"_gbk)) {
        for (std::string_view piece : p)
            if (PriceBegin.IsEmpty() && std::fabs(ToNumber(piece)) > 1) {
                PriceBegin.Add(Equity(date, ToNumber(piece)));
                break;
            }
        return;
    }
    if (StartsWith(line, u8"持仓盯市盈亏"_gbk)) {
        for (std::string_view piece : p)
            if (std::fabs(ToNumber(piece)) >= 1) {
                ReplaceOnly(ChiCangYingKui, ToNumber(piece));
                break;
            }
        return;
    }
    if (StartsWith(line, u8"转让盈亏"_gbk)) {
        for (std::string_view piece : p) {
            // The next label on the line ends the search. With a closing profit of 0.00 in front
            // of it, the number behind that label would otherwise be recorded as the profit.
            if (StartsWith(piece, u8"质"_gbk))
                break;
            if (std::fabs(ToNumber(piece)) >= 1) {
                PingCangYingKui.Add(ToNumber(piece));
                break;
            }
        }
        return;
    }
    if (StartsWith(line, u8"手 续 费"_gbk)) {
        // Set once the fee is found or the margin label is reached, so no later number is taken
        // for the fee. Pieces reading 12.50, margin label, 3000.00 give a fee of 12.5 and a margin
        // of 3000.
        bool done = false;
        for (size_t i = 0; i < p.size(); ++i) {
            if (StartsWith(p[i], u8"保证金占用"_gbk)) {
                // Shares i with the outer loop, which goes on after the piece where this one
                // stopped. The following label ends the search, so its amount is not taken for the
                // margin.
                for (; i < p.size(); ++i) {
                    done = true;
                    if (StartsWith(p[i], u8"基础保证金"_gbk))
                        break;
                    if (std::fabs(ToNumber(p[i])) > 1) {
                        ReplaceOnly(BaoZhengJin, ToNumber(p[i]));
                        break;
                    }
                }
            } else if (!done && std::fabs(ToNumber(p[i])) >= 1) {
                ShouXuFei.Add(ToNumber(p[i]));
                done = true;
            }
        }
        return;
    }
    if (!StartsWith(line, u8"出 入 金"_gbk))
        return;
    bool done = false;
    // Three amounts share this line. For -500, closing label, 1000, funds label, 800 the loop adds
    // a flow of -500, a closing equity of 1000 and available funds of 800. The ++i steps over a
    // label's value so that it is not examined again, and At covers a label that ends the line.
    for (size_t i = 0; i < p.size(); ++i) {
        if (StartsWith(p[i], u8"期末结存"_gbk)) {
            done = true;
            const double v = ToNumber(At(p, ++i));
            if (std::fabs(v) > 1)
                AddClosingEquity(date, v);
        } else if (StartsWith(p[i], u8"可用资金"_gbk)) {
            const double v = ToNumber(At(p, ++i));
            if (std::fabs(v) > 1) {
                ReplaceOnly(KeYongZiJin, v);
                return;
            }
        } else if (!done && std::fabs(ToNumber(p[i])) >= 1) {
            ChuRuJin.Add(ToNumber(p[i]));
            done = true;
        }
    }
}

// ---- key-value ----

void SettlementReader::ParseKeyValueStatement(const char* path)
{
    StatementLines lines(path, kKeyValueLineLimit, false);
    if (!lines.IsOpen())
        return;
    s_ = Sections();
    ChiCangMingXiJsd.RemoveAll();
    // Puts a single 0 in place before the rows are read, because KeyValueSections adds each
    // position's profit to element 0.
    ReplaceOnly(ChiCangYingKui, 0.0);
    char date[16] = {};
    std::string line;
    while (lines.Next(line)) {
        if (Contains(line, u8"客户号:"_gbk)) {
            ReadCustomerNames(line, ":");
            continue;
        }
        if (KeyValueSections(line, date))
            continue;
        if (StartsWith(line, u8"日  期"_gbk)) {
            // The label takes 6 bytes, two GBK characters with two blanks between them, and one
            // more byte is passed before the date. The text is copied because TrimSpaces edits it
            // in place and needs a terminating NUL.
            std::vector<char> d(line.begin() + std::min<size_t>(7, line.size()), line.end());
            d.push_back('\0');
            TrimSpaces(d.data());
            PutText(date, std::string_view(d.data()).substr(0, 11));
            TongJiRiQiRecord r{};
            PutText(r.Date, date);
            TongJiRiQi.Add(r);
            continue;
        }
        KeyValueAmounts(line, date);
    }
}

bool SettlementReader::KeyValueSections(const std::string& line, const char* date)
{
    if (StartsWith(line, u8"成交记录"_gbk))
        s_.trades = true;
    if (s_.trades) {
        if (StartsWith(line, u8"共"_gbk))
            s_.trades = false;
        // Rows start with their trade date, so a leading '2' tells them from titles, headers and
        // rules. The total line returns true; the others return false and go on to the date and
        // amount tests while the section stays open.
        if (!StartsWith(line, "2"))
            return StartsWith(line, u8"共"_gbk);
        const std::vector<std::string_view> p = Pieces(line);
        ChengJiaoJiLuRecord r{};
        PutText(r.TradeDate, At(p, 0));
        PutText(r.Exchange, At(p, 1));
        // The contract is printed as two pieces: "cu" and "2401" become "cu2401".
        PutText(r.Contract, Joined(At(p, 2), At(p, 3)));
        PutText(r.Direction, At(p, 4));
        r.Price = ToNumber(At(p, 5));
        r.Volume = ToInt(At(p, 6));
        PutText(r.OffsetFlag, At(p, 7));
        r.Turnover = ToNumber(At(p, 8));
        r.Commission = ToNumber(At(p, 9));
        PutText(r.HedgeFlag, At(p, 10));
        r.CloseProfit = ToNumber(At(p, 11));
        PutText(r.StatementDate, date);
        ChengJiaoJiLu.Add(r);
        return true;
    }
    if (StartsWith(line, u8"转让明"_gbk))
        s_.closes = true;
    if (s_.closes) {
        if (StartsWith(line, u8"共"_gbk))
            s_.closes = false;
        if (!StartsWith(line, "2"))
            return StartsWith(line, u8"共"_gbk);
        // Piece 4 has no field in the record and is left out, so the direction comes from piece 5.
        const std::vector<std::string_view> p = Pieces(line);
        PingCangMingXiRecord r{};
        PutText(r.CloseDate, At(p, 0));
        PutText(r.Exchange, At(p, 1));
        PutText(r.Contract, Joined(At(p, 2), At(p, 3)));
        PutText(r.Direction, At(p, 5));
        r.ClosePrice = ToNumber(At(p, 6));
        PutText(r.OpenDate, At(p, 7));
        r.OpenPrice = ToNumber(At(p, 8));
        r.Volume = ToInt(At(p, 9));
        r.PreSettlementPrice = ToNumber(At(p, 10));
        r.CloseProfit = ToNumber(At(p, 11));
        PutText(r.StatementDate, date);
        PingCangMingXi.Add(r);
        return true;
    }
    if (StartsWith(line, u8"持仓汇"_gbk)) {
        s_.positions = true;
        return true;
    }
    if (!s_.positions)
        return false;
    if (StartsWith(line, u8"共"_gbk)) {
        s_.positions = false;
        return true;
    }
    if (StartsWith(line, u8"交易所"_gbk) || StartsWith(line, "-"))
        return true;
    // Reached by rows alone, since title, total, header and dashes have returned above. Pieces 7
    // and 10 are not stored.
    const std::vector<std::string_view> p = Pieces(line);
    ChiCangMingXiJsdRecord r{};
    PutText(r.Exchange, At(p, 0));
    PutText(r.Contract, Joined(At(p, 1), At(p, 2)));
    r.BuyVolume = ToInt(At(p, 3));
    r.BuyAvgPrice = ToNumber(At(p, 4));
    r.SellVolume = ToInt(At(p, 5));
    r.SellAvgPrice = ToNumber(At(p, 6));
    r.SettlementPrice = ToNumber(At(p, 8));
    r.PositionProfit = ToNumber(At(p, 9));
    r.Margin = ToNumber(At(p, 11));
    PutText(r.HedgeFlag, At(p, 12));
    PutText(r.StatementDate, date);
    ChiCangMingXiJsd.Add(r);
    // A running sum in element 0: starting from 0, profits of 120 and -50 leave 70.
    ReplaceOnly(ChiCangYingKui, ChiCangYingKui.GetAt(0) + r.PositionProfit);
    return true;
}

void SettlementReader::KeyValueAmounts(const std::string& line, const char* date)
{
    double v[3] = {};
    if (StartsWith(line, u8"出入金"_gbk)) {
        if (ScanLabelled(WithoutBlanks(line), {u8"出入金:"_gbk, u8"客户权益:"_gbk, u8"风险度:"_gbk}, v) >= 1)
            ChuRuJin.Add(v[0]);
        return;
    }
    if (StartsWith(line, u8"手续费"_gbk)) {
        // Labels are matched in sequence, so n tells how far the line could be read: 1 gives the
        // fee, 2 the margin as well. If the fee cannot be read, the margin behind it is not
        // recorded either.
        const int n = ScanLabelled(WithoutBlanks(line), {u8"手续费:"_gbk, u8"保证金占用:"_gbk, u8"追加保证金:"_gbk}, v);
        if (n >= 1)
            ShouXuFei.Add(v[0]);
        if (n >= 2)
            ReplaceOnly(BaoZhengJin, v[1]);
        return;
    }
    if (StartsWith(line, u8"转让盈亏"_gbk)) {
        if (ScanLabelled(WithoutBlanks(line), {u8"转让盈亏:"_gbk, u8"交割保证金:"_gbk, u8"追加保证金:"_gbk}, v) >= 1)
            PingCangYingKui.Add(v[0]);
        return;
    }
    if (!StartsWith(line, u8"上日结存"_gbk))
        return;
    const std::vector<std::string_view> p = Pieces(line);
    // The opening value is the second piece. It has to be added before the closing below, which
    // would fill PriceBegin and shut the opening out.
    AddOpeningEquity("", ToNumber(At(p, 1)));
    for (size_t i = 1; i < p.size(); ++i) {
        if (StartsWith(p[i], u8"当日结存:"_gbk))
            AddClosingEquity(date, ToNumber(At(p, ++i)));
        else if (StartsWith(p[i], u8"可用资金:"_gbk))
            ReplaceOnly(KeYongZiJin, ToNumber(At(p, ++i)));
    }
}

// ---- sectioned: customer and floating ----

// "资产帐号" title, then the account row after the dashes.
bool SettlementReader::AccountRow(const std::string& row, char* date, int dateSize)
{
    // True makes the customer reader skip the rule and keep waiting for the account row. The row
    // itself returns false and clears the flag, so exactly one row after a title is read.
    if (IsRuler(row))
        return true;
    PipeScan scan(row);
    scan.Text(CustomerNo);
    scan.Text(CustomerName);
    // The size is passed along because date is a plain pointer here and its array length is lost.
    scan.Text(date, dateSize);
    s_.account = false;
    return false;
}

void SettlementReader::ParseCustomerStatement(const char* path)
{
    StatementLines lines(path, kSectionedLineLimit, true);
    if (!lines.IsOpen())
        return;
    s_ = Sections();
    // These describe the columns and are set by header rows further down, so a value left from the
    // previous file would shift the columns of this one.
    tradesWithAmount_ = closesWithNumber_ = positionsProductFirst_ = false;
    ChiCangMingXiJsd.RemoveAll();
    ChiCangYingKui.RemoveAll();
    char date[10] = {};
    double closeSum = 0;
    double positionSum = 0;
    std::string line;
    while (lines.Next(line)) {
        if (StartsWith(line, u8"交易结算单（浮动）"_gbk)) {
            // The floating reader opens the same path from its beginning, so this handle is closed
            // first. The return also passes over the two sums at the end, as that reader records
            // its own profits.
            lines.Close();
            ParseFloatingStatement(path);
            return;
        }
        if (StartsWith(line, u8"客户帐单_交易编码"_gbk)) {
            s_.tradeCode = true;
            continue;
        }
        if (StartsWith(line, u8"资产帐号"_gbk)) {
            // An account title under the trading code heading belongs to that table, not to the
            // account. It just clears the heading's flag, and the next such title opens the
            // account row.
            s_.account = !s_.tradeCode;
            s_.tradeCode = false;
            continue;
        }
        const std::string row = Collapsed(line);
        if (s_.account && AccountRow(row, date, sizeof date))
            continue;
        if (StartsWith(line, u8"客户帐单_资金清单"_gbk)) {
            s_.funds = true;
            continue;
        }
        if (s_.funds) {
            if (IsRuler(line) || StartsWith(line, u8"期初权益"_gbk) || StartsWith(line, u8"期初结存"_gbk) ||
                StartsWith(line, u8"上日权益"_gbk))
                continue;
            // Rules and header lines were passed over above, so this is the first data line after
            // the title; the flag is cleared because the list has a single row.
            CustomerFundRow(row, date);
            s_.funds = false;
        }
        CustomerSections(row, date, closeSum, positionSum);
    }
    // The profits are summed in locals and added once at the end, so a statement without rows
    // still contributes a 0 to both arrays.
    ChiCangYingKui.Add(positionSum);
    PingCangYingKui.Add(closeSum);
}

void SettlementReader::CustomerFundRow(std::string row, const char* date)
{
    // Taken by value because the percent sign is cut out here, leaving a plain number in that
    // column for the scan.
    const size_t percent = row.find('%');
    if (percent != std::string::npos)
        row.erase(percent, 1);
    // Eleven slots for ten columns: v[0] stays unused, so the index equals the column's place in
    // the row.
    double v[11] = {};
    PipeScan scan(row);
    for (int i = 1; i <= 10; ++i)
        scan.Number(v[i]);
    // Money in and money out are separate positive columns but share one signed array: 500 in and
    // 200 out add 500 and -200.
    if (v[2] > 0)
        ChuRuJin.Add(v[2]);
    if (v[3] > 0)
        ChuRuJin.Add(-v[3]);
    ShouXuFei.Add(v[4]);
    ReplaceOnly(BaoZhengJin, v[9]);
    ReplaceOnly(KeYongZiJin, v[7]);
    AddOpeningEquity(date, v[1]);
    AddClosingEquity(date, v[6]);
}

// True when the row belongs to a section.
bool SettlementReader::CustomerSections(const std::string& row, const char* date, double& closeSum,
                                        double& positionSum)
{
    if (Contains(row, u8"成交记录"_gbk)) {
        s_.trades = true;
        return true;
    }
    // An open section takes each row up to its total, so the titles below are not tested
    // meanwhile. The header row decides whether an amount column is read, which is why it has to
    // come before the trade rows.
    if (s_.trades) {
        if (StartsWith(row, u8"合计"_gbk))
            s_.trades = false;
        else if (StartsWith(row, u8"成交日期"_gbk))
            tradesWithAmount_ = Contains(row, u8"成交金额"_gbk);
        else if (!IsRuler(row))
            ChengJiaoJiLu.Add(SectionedTrade(row, date, false, tradesWithAmount_));
        return true;
    }
    if (Contains(row, u8"转让盈亏单"_gbk)) {
        s_.closes = true;
        return true;
    }
    if (s_.closes) {
        if (StartsWith(row, u8"合计"_gbk))
            s_.closes = false;
        else if (StartsWith(row, u8"转让日期"_gbk))
            closesWithNumber_ = Contains(row, u8"转让编号"_gbk);
        else if (!IsRuler(row)) {
            // As with the trades, the header has already told whether a trade number column is
            // present. The record is kept in a local because its profit also goes into the
            // statement's sum.
            const PingCangMingXiRecord r = SectionedClose(row, date, closesWithNumber_, true);
            PingCangMingXi.Add(r);
            closeSum += r.CloseProfit;
        }
        return true;
    }
    if (Contains(row, u8"持仓盈亏单"_gbk)) {
        s_.positions = true;
        return true;
    }
    if (!s_.positions)
        return false;
    if (StartsWith(row, u8"合计"_gbk))
        s_.positions = false;
    else if (StartsWith(row, u8"商品"_gbk))
        positionsProductFirst_ = true;
    else if (!IsRuler(row) && !StartsWith(row, u8"成交编号"_gbk)) {
        // When the header starts with the product, the contract is the first column; otherwise a
        // leading column has to be skipped to reach it.
        const ChiCangMingXiJsdRecord r = SectionedPosition(row, date, !positionsProductFirst_);
        ChiCangMingXiJsd.Add(r);
        positionSum += r.PositionProfit;
    }
    return true;
}

void SettlementReader::ParseFloatingStatement(const char* path)
{
    StatementLines lines(path, kSectionedLineLimit, true);
    if (!lines.IsOpen())
        return;
    s_ = Sections();
    ChiCangMingXiJsd.RemoveAll();
    // Element 0 must exist before FloatingSections adds position profits to it.
    ReplaceOnly(ChiCangYingKui, 0.0);
    char date[10] = {};
    std::string line;
    while (lines.Next(line)) {
        if (StartsWith(line, u8"期货客户帐单_交易编码"_gbk)) {
            s_.tradeCode = true;
            continue;
        }
        if (StartsWith(line, u8"资产帐号"_gbk)) {
            s_.account = !s_.tradeCode;
            s_.tradeCode = false;
            continue;
        }
        const std::string row = Collapsed(line);
        if (s_.account) {
            // The result is ignored because neither a rule nor the account row has more to give
            // here; both are skipped by the continue.
            AccountRow(row, date, sizeof date);
            continue;
        }
        if (StartsWith(line, u8"期货客户帐单_资金清单"_gbk)) {
            s_.funds = true;
            continue;
        }
        if (s_.funds) {
            // Dashes close the fund block, while the heavy rules inside it are passed over. That
            // is why IsRuler, which treats both alike, is not used here.
            if (StartsWith(line, "-"))
                s_.funds = false;
            else if (!StartsWith(line, u8"━"_gbk))
                FloatingFundLine(line, date);
            continue;
        }
        FloatingSections(row, date);
    }
}

void SettlementReader::FloatingFundLine(const std::string& line, const char* date)
{
    // Finds the label anywhere in the line, so several amounts can share one line in any order.
    // When the label is absent, v keeps its old value, and the result has to be tested before v is
    // used.
    auto valueOf = [&](std::string_view key, double& v) {
        const size_t at = line.find(key);
        if (at == std::string::npos)
            return false;
        v = StatementNumber(std::string_view(line).substr(at + key.size()));
        return true;
    };
    double v = 0;
    // Opening before closing, since AddOpeningEquity does nothing once PriceBegin has an entry.
    if (valueOf(u8"上日帐面资金:"_gbk, v))
        AddOpeningEquity(date, v);
    if (valueOf(u8"期末权益:"_gbk, v))
        AddClosingEquity(date, v);
    // Zero flows are left out, and withdrawals below get a minus sign to share the array with
    // deposits.
    if (valueOf(u8"期间入金:"_gbk, v) && v != 0)
        ChuRuJin.Add(v);
    if (valueOf(u8"期间出金:"_gbk, v) && v != 0)
        ChuRuJin.Add(-v);
    if (valueOf(u8"期间手续费:"_gbk, v))
        ShouXuFei.Add(v);
    if (valueOf(u8"持仓保证金:"_gbk, v))
        ReplaceOnly(BaoZhengJin, v);
    if (valueOf(u8"浮动转让盈亏:"_gbk, v))
        PingCangYingKui.Add(v);
    if (valueOf(u8"可用资金:"_gbk, v))
        ReplaceOnly(KeYongZiJin, v);
}

bool SettlementReader::FloatingSections(const std::string& row, const char* date)
{
    if (Contains(row, u8"成交记录单"_gbk)) {
        s_.trades = true;
        return true;
    }
    if (s_.trades) {
        // In this layout a row starting with '0' ends the trades. Data rows begin with their trade
        // date, so they do not match as long as the year starts with another digit.
        if (StartsWith(row, "0"))
            s_.trades = false;
        else if (!IsRuler(row) && !StartsWith(row, u8"成交日期"_gbk))
            ChengJiaoJiLu.Add(SectionedTrade(row, date, true, true));
        return true;
    }
    if (Contains(row, u8"转让盈亏单"_gbk)) {
        s_.closes = true;
        return true;
    }
    if (s_.closes) {
        if (StartsWith(row, "0"))
            s_.closes = false;
        else if (!IsRuler(row) && !StartsWith(row, u8"转让日期"_gbk))
            PingCangMingXi.Add(SectionedClose(row, date, true, false));
        return true;
    }
    if (Contains(row, u8"持仓盈亏单"_gbk)) {
        s_.positions = true;
        return true;
    }
    if (!s_.positions)
        return false;
    // Positions end at a total line, unlike the trades and closes above, which end at a row
    // starting with '0'.
    if (StartsWith(row, u8"合计"_gbk))
        s_.positions = false;
    else if (!IsRuler(row) && !StartsWith(row, u8"成交编号"_gbk)) {
        const ChiCangMingXiJsdRecord r = SectionedPosition(row, date, true);
        ChiCangMingXiJsd.Add(r);
        // Kept up to date row by row, so the position profit is complete even if the file stops
        // before the total line.
        ReplaceOnly(ChiCangYingKui, ChiCangYingKui.GetAt(0) + r.PositionProfit);
    }
    return true;
}

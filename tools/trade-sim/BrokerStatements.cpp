// The statements of an account's trading days and its history queries.
#include "trade-sim/BrokerSession.h"
#include "platform/Text.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace tradesim {

std::string ProductOf(const std::string& code)
{
    return code.substr(0, code.find_first_of("0123456789"));
}

std::string MonthOf(const std::string& code)
{
    const size_t at = code.find_first_of("0123456789");
    return at == std::string::npos ? std::string() : code.substr(at);
}

namespace {

// The statements' mark of a record's hedge flag, and its name in the lists.
const char* HedgeMark(char flag)
{
    return flag == '3' ? u8"保"_gbk.c_str() : flag == '2' ? u8"套"_gbk.c_str() : u8"投"_gbk.c_str();
}

const char* HedgeName(char flag)
{
    return flag == '3' ? u8"套保"_gbk.c_str() : flag == '2' ? u8"套利"_gbk.c_str() : u8"投机"_gbk.c_str();
}

// A figure that rounds to nothing prints unsigned: a round trip at one price,
// or sums that cancel, must not read "-0.00" as a loss.
std::string UnsignedZeros(std::string t)
{
    for (size_t at = t.find("-0."); at != std::string::npos; at = t.find("-0.", at + 1)) {
        size_t end = at + 1;
        while (end < t.size() && (t[end] == '0' || t[end] == '.'))
            ++end;
        const bool digitAfter = end < t.size() && t[end] >= '1' && t[end] <= '9';
        const bool digitBefore = at > 0 && t[at - 1] >= '0' && t[at - 1] <= '9';
        if (!digitAfter && !digitBefore)
            t.erase(at, 1);
    }
    return t;
}

} // namespace

// A range holds the records of the trading days it covers.
std::string BrokerSession::History(const std::string& kind, const std::string& from, const std::string& to) const
{
    const Account& a = *account_;
    const std::string day = std::to_string(account_->date);
    auto covers = [&](const std::string& d) { return (from.empty() || from <= d) && (to.empty() || d <= to); };
    const bool covered = covers(day);
    char line[256];
    std::string t;
    int rows = 0;
    if (kind == "positions") {
        t = u8"持仓明细"_gbk + "  " + day + "\r\n";
        t += u8"合约      买卖  投保  昨仓  今仓     开仓均价       保证金"_gbk + "\r\n";
        for (const HeldRow& r : Held()) {
            std::snprintf(line, sizeof line, "%-10s%-6s%-6s%4d  %4d  %11.3f  %11.2f\r\n", r.position->code.c_str(),
                          (r.buy ? u8"买"_gbk : u8"卖"_gbk).c_str(), HedgeName(r.position->hedge), r.yesterday, r.today,
                          r.OpenAverage(), r.margin);
            t += line;
            ++rows;
        }
    } else if (kind == "statistics") {
        t = u8"交易统计"_gbk + "  " + from + "-" + to + "\r\n";
        t += u8"合约      买手数  卖手数       成交额      手续费     平仓盈亏"_gbk + "\r\n";
        std::map<std::string, std::array<double, 5>> byCode; // buy, sell, turnover, fees, profit
        std::vector<const DayBook*> books;
        for (const DayBook& d : a.past)
            books.push_back(&d);
        books.push_back(&a);
        for (const DayBook* book : books) {
            if (!covers(book == &a ? day : std::to_string(book->date)))
                continue;
            for (size_t i = 0; i < book->trades.size(); ++i) {
                const CKestTradeField& tr = book->trades[i];
                const Contract* c = FindContractOf(b_.contracts_, tr.Code);
                auto& v = byCode[tr.Code];
                v[tr.Direction == '0' ? 0 : 1] += tr.Volume;
                v[2] += tr.Price * tr.Volume * (c ? c->multiplier : 1);
                v[3] += book->tradeFees[i];
                v[4] += book->ProfitOf(i);
            }
        }
        for (const auto& [code, v] : byCode) {
            std::snprintf(line, sizeof line, "%-10s%6.0f  %6.0f  %11.2f  %10.2f  %11.2f\r\n", code.c_str(), v[0], v[1],
                          v[2], v[3], v[4]);
            t += line;
            ++rows;
        }
    } else {
        t = u8"出入金"_gbk + "  " + from + "-" + to + "\r\n";
        t += u8"日期      类型        金额"_gbk + "\r\n";
        for (size_t i = 0; covered && i < a.transfers.size(); ++i) {
            std::snprintf(line, sizeof line, "%s  %s  %12.2f\r\n", day.c_str(),
                          (a.transfers[i].first ? u8"入金"_gbk : u8"出金"_gbk).c_str(), a.transfers[i].second);
            t += line;
            ++rows;
        }
    }
    t += rows == 0 ? u8"无记录"_gbk + "\r\n" : u8"共"_gbk + " " + std::to_string(rows) + " " + u8"条"_gbk + "\r\n";
    return UnsignedZeros(t);
}

// The statement of a day (empty: today) in the layout of the system kind.
std::string BrokerSession::Statement(const std::string& wanted)
{
    const std::string date = wanted.empty() ? std::to_string(account_->date) : wanted;
    switch (b_.options_.systemKind) {
    case 0: return UnsignedZeros(TableStatement(date));
    case 1: return UnsignedZeros(KeyValueStatement(date));
    default: return UnsignedZeros(SectionedStatement(date));
    }
}

namespace {

double MarkedOf(const std::vector<HeldRow>& rows)
{
    double sum = 0;
    for (const HeldRow& r : rows)
        sum += r.marked;
    return sum;
}

} // namespace

double BrokerSession::EndBalance(const DayBook& book, bool today) const
{
    double end = (today ? account_->funds : book.opening + book.moved) - book.fees + book.closeMarked;
    return today ? end : end + MarkedOf(HeldOf(b_.market_, b_.contracts_, book, true));
}

DayBook BrokerSession::BookOf(const std::string& date) const
{
    const Account& a = *account_;
    if (date == std::to_string(account_->date))
        return a;
    const DayBook* before = nullptr;
    const DayBook* after = &a;
    for (const DayBook& d : a.past) {
        if (std::to_string(d.date) == date)
            return d;
        if (std::to_string(d.date) < date)
            before = &d;
        else if (after == &a)
            after = &d;
    }
    DayBook quiet;
    quiet.date = uint32_t(std::strtoul(date.c_str(), nullptr, 10));
    // Before a history the account held nothing; with none, yesterday's positions.
    if (before)
        quiet.positions = before->positions;
    else if (a.past.empty())
        quiet.positions = HoldingsOf(b_.options_.yesterdayPositions, b_.market_.TradingDate(-1), a.date);
    // A quiet day ends with what the next day began with.
    quiet.opening = before ? EndBalance(*before, false) : after->opening;
    if (!before)
        quiet.opening -= MarkedOf(HeldOf(b_.market_, b_.contracts_, quiet, true));
    return quiet;
}

std::string BrokerSession::OpenDateOf(const Closing& c, const std::string& date) const
{
    return c.openedToday || c.openDay == 0 ? date : std::to_string(c.openDay);
}

// The sectioned customer statement of the other system kinds.
std::string BrokerSession::SectionedStatement(const std::string& date)
{
    const Account& a = *account_;
    const bool today = date == std::to_string(account_->date);
    const DayBook book = BookOf(date);
    const std::vector<HeldRow> held = HeldOf(b_.market_, b_.contracts_, book, !today);
    const double margin = MarginOf(held);
    char line[256];
    std::string t = u8"客户帐单_基本资料"_gbk + "\r\n" + u8"资产帐号 客户名称 日期 币种"_gbk + "\r\n" + "----------\r\n";
    t += a.id + "|" + a.id + "|" + date + "|CNY\r\n\r\n";
    t += u8"客户帐单_资金清单"_gbk + "\r\n" + u8"期初结存 入金 出金 手续费 平仓盈亏 期末权益 可用资金 持仓盈亏 保证金 风险度"_gbk + "\r\n";
    // Each way apart; a day kept before its transfers were only its net.
    double deposit = 0, withdrawal = 0;
    for (const auto& [in, amount] : book.transfers)
        (in ? deposit : withdrawal) += amount;
    if (book.transfers.empty() && !today)
        (book.moved > 0 ? deposit : withdrawal) = std::fabs(book.moved);
    const double equity = EndBalance(book, today);
    std::snprintf(line, sizeof line, "%.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f%%\r\n", book.opening,
                  deposit, withdrawal, book.fees, book.closeMarked, equity, today ? Available() : equity - margin,
                  MarkedOf(held), margin, equity > 0 ? margin / equity * 100 : 0.0);
    t += line;
    t += "\r\n" + u8"客户帐单_成交记录"_gbk + "\r\n" + u8"成交日期 交易所 合约 成交编号 买卖 成交价 手数 成交金额 开平 手续费"_gbk + "\r\n";
    for (const CKestTradeField& tr : book.trades) {
        const Contract* c = FindContractOf(b_.contracts_, tr.Code);
        std::snprintf(line, sizeof line, "%s %s %s %s %s %.3f %d %.2f %s %.2f\r\n", date.c_str(),
                      c ? c->exchange.c_str() : "-", tr.Code, tr.TradeId,
                      (tr.Direction == '0' ? u8"买"_gbk : u8"卖"_gbk).c_str(), tr.Price, tr.Volume,
                      tr.Price * tr.Volume * (c ? c->multiplier : 1),
                      (tr.OffsetFlag == '0' ? u8"开"_gbk : u8"平"_gbk).c_str(), book.tradeFees[size_t(&tr - book.trades.data())]);
        t += line;
    }
    t += u8"合计"_gbk + "\r\n\r\n" + u8"客户帐单_转让盈亏单"_gbk + "\r\n" +
         u8"转让日期 交易所 合约 买卖 转让价 开仓价 手数 昨结算 转让盈亏 投保 开仓日期"_gbk + "\r\n";
    for (const Closing& k : book.closings) {
        const CKestTradeField& tr = book.trades[k.trade];
        const Contract* c = FindContractOf(b_.contracts_, tr.Code);
        std::snprintf(line, sizeof line, "%s %s %s %s %.3f %.3f %d %.3f %.2f %s %s\r\n", date.c_str(),
                      c ? c->exchange.c_str() : "-", tr.Code, (tr.Direction == '0' ? u8"买"_gbk : u8"卖"_gbk).c_str(),
                      tr.Price, k.openPrice, k.volume, k.prevSettlement, k.profit, HedgeMark(tr.HedgeFlag),
                      OpenDateOf(k, date).c_str());
        t += line;
    }
    t += u8"合计"_gbk + "\r\n\r\n";
    t += u8"客户帐单_持仓盈亏单"_gbk + "\r\n" + u8"商品 买持 买均价 卖持 卖均价 结算价 昨结算 持仓盈亏 保证金"_gbk + "\r\n";
    for (const HeldRow& r : held) {
        std::snprintf(line, sizeof line, "%s %d %.3f %d %.3f %.3f %.3f %.2f %.2f\r\n", r.position->code.c_str(),
                      r.buy ? r.held : 0, r.buy ? r.OpenAverage() : 0.0, r.buy ? 0 : r.held, r.buy ? 0.0 : r.OpenAverage(),
                      r.settlement, r.prevSettlement, r.marked, r.margin);
        t += line;
    }
    t += u8"合计"_gbk + "\r\n";
    return t;
}

// The key-value layout of trading-system kind 1.
std::string BrokerSession::KeyValueStatement(const std::string& date)
{
    const Account& a = *account_;
    const bool today = date == std::to_string(account_->date);
    const DayBook book = BookOf(date);
    const std::vector<HeldRow> held = HeldOf(b_.market_, b_.contracts_, book, !today);
    const double margin = MarginOf(held);
    const double end = EndBalance(book, today);
    char line[512];
    std::string t = u8"客户号:"_gbk + a.id + "  " + u8"客户名称:"_gbk + a.id + "\r\n";
    t += u8"日  期:"_gbk + date + "\r\n";
    std::snprintf(line, sizeof line, "%s %.2f %s %.2f %s %.2f\r\n", u8"上日结存"_gbk.c_str(), book.opening,
                  u8"当日结存:"_gbk.c_str(), end, u8"可用资金:"_gbk.c_str(), today ? Available() : end - margin);
    t += line;
    std::snprintf(line, sizeof line, "%s:%.2f %s:%.2f %s:0.00\r\n", u8"出入金"_gbk.c_str(),
                  today ? a.funds - book.opening : book.moved, u8"客户权益"_gbk.c_str(), end, u8"风险度"_gbk.c_str());
    t += line;
    std::snprintf(line, sizeof line, "%s:%.2f %s:%.2f %s:0.00\r\n", u8"手续费"_gbk.c_str(), book.fees,
                  u8"保证金占用"_gbk.c_str(), margin, u8"追加保证金"_gbk.c_str());
    t += line;
    std::snprintf(line, sizeof line, "%s:%.2f %s:0.00 %s:0.00\r\n", u8"转让盈亏"_gbk.c_str(), book.closeProfit,
                  u8"交割保证金"_gbk.c_str(), u8"追加保证金"_gbk.c_str());
    t += line;
    std::snprintf(line, sizeof line, "%s:%.2f %s:%.2f\r\n", u8"盯市平仓盈亏"_gbk.c_str(), book.closeMarked,
                  u8"持仓盯市盈亏"_gbk.c_str(), MarkedOf(held));
    t += line;
    t += u8"成交记录"_gbk + "\r\n";
    int rows = 0;
    for (const CKestTradeField& tr : book.trades) {
        const Contract* c = FindContractOf(b_.contracts_, tr.Code);
        std::snprintf(line, sizeof line, "%s %s %s %s %s %.3f %d %s %.2f %.2f %s %.2f\r\n", date.c_str(),
                      c ? c->exchange.c_str() : "-", ProductOf(tr.Code).c_str(), MonthOf(tr.Code).c_str(),
                      (tr.Direction == '0' ? u8"买"_gbk : u8"卖"_gbk).c_str(), tr.Price, tr.Volume,
                      (tr.OffsetFlag == '0' ? u8"开"_gbk : u8"平"_gbk).c_str(),
                      tr.Price * tr.Volume * (c ? c->multiplier : 1), book.tradeFees[size_t(&tr - book.trades.data())],
                      HedgeMark(tr.HedgeFlag), book.ProfitOf(size_t(&tr - book.trades.data())));
        t += line;
        ++rows;
    }
    t += u8"共"_gbk + std::to_string(rows) + u8"条"_gbk + "\r\n";
    t += u8"转让明细"_gbk + "\r\n";
    for (const Closing& k : book.closings) {
        const CKestTradeField& tr = book.trades[k.trade];
        const Contract* c = FindContractOf(b_.contracts_, tr.Code);
        std::snprintf(line, sizeof line, "%s %s %s %s %s %s %.3f %s %.3f %d %.3f %.2f\r\n", date.c_str(),
                      c ? c->exchange.c_str() : "-", ProductOf(tr.Code).c_str(), MonthOf(tr.Code).c_str(),
                      HedgeMark(tr.HedgeFlag), (tr.Direction == '0' ? u8"买"_gbk : u8"卖"_gbk).c_str(), tr.Price,
                      OpenDateOf(k, date).c_str(), k.openPrice, k.volume, k.prevSettlement, k.profit);
        t += line;
    }
    t += u8"共"_gbk + std::to_string(book.closings.size()) + u8"条"_gbk + "\r\n";
    t += u8"持仓汇总"_gbk + "\r\n" + u8"交易所 品种 合约 买持 买均价 卖持 卖均价 昨结算 今结算 盯市盈亏 浮动盈亏 保证金 投保"_gbk + "\r\n";
    for (const HeldRow& r : held) {
        std::snprintf(line, sizeof line, "%s %s %s %d %.3f %d %.3f %.3f %.3f %.2f %.2f %.2f %s\r\n",
                      r.contract ? r.contract->exchange.c_str() : "-", ProductOf(r.position->code).c_str(),
                      MonthOf(r.position->code).c_str(), r.buy ? r.held : 0, r.buy ? r.OpenAverage() : 0.0,
                      r.buy ? 0 : r.held, r.buy ? 0.0 : r.OpenAverage(), r.prevSettlement, r.settlement, r.marked,
                      r.contract ? (r.buy ? 1.0 : -1.0) * (r.settlement * r.held - r.openCost) * r.contract->multiplier : 0.0,
                      r.margin, HedgeMark(r.position->hedge));
        t += line;
    }
    t += u8"共"_gbk + std::to_string(held.size()) + u8"条"_gbk + "\r\n";
    return t;
}

// The bordered-table layout of trading-system kind 0.
std::string BrokerSession::TableStatement(const std::string& date)
{
    const Account& a = *account_;
    const bool today = date == std::to_string(account_->date);
    const DayBook book = BookOf(date);
    char line[512];
    std::string t = u8"                    "_gbk + u8"交易结算单"_gbk + "\r\n";
    t += u8"客户号："_gbk + a.id + "    " + u8"客户名称："_gbk + a.id + "\r\n";
    t += u8"日期："_gbk + date + "\r\n\r\n";
    std::snprintf(line, sizeof line, "%s %.2f\r\n", u8"期初结存"_gbk.c_str(), book.opening);
    t += line;
    t += u8"成交记录"_gbk + "\r\n";
    t += "|" + u8"成交日期|交易所|品种|合约|买/卖|投/保|成交价|手数|成交额|开/平|手续费|平仓盈亏|成交序号"_gbk + "|\r\n";
    int rows = 0;
    for (const CKestTradeField& tr : book.trades) {
        const Contract* c = FindContractOf(b_.contracts_, tr.Code);
        std::snprintf(line, sizeof line, "|%s|%s|%s|%s|%s|%s|%.3f|%d|%.2f|%s|%.2f|%.2f|%s|\r\n", date.c_str(),
                      c ? c->exchange.c_str() : "", ProductOf(tr.Code).c_str(), MonthOf(tr.Code).c_str(),
                      (tr.Direction == '0' ? u8"买"_gbk : u8"卖"_gbk).c_str(), HedgeMark(tr.HedgeFlag), tr.Price, tr.Volume,
                      tr.Price * tr.Volume * (c ? c->multiplier : 1),
                      (tr.OffsetFlag == '0' ? u8"开"_gbk : u8"平"_gbk).c_str(), book.tradeFees[size_t(&tr - book.trades.data())],
                      book.ProfitOf(size_t(&tr - book.trades.data())), tr.TradeId);
        t += line;
        ++rows;
    }
    t += "|" + u8"共"_gbk + " " + std::to_string(rows) + " " + u8"条"_gbk + "|\r\n\r\n";
    t += u8"转让明细"_gbk + "\r\n";
    t += "|" + u8"转让日期|交易所|品种|合约|开仓日期|买/卖|手数|开仓价|昨结算|成交价|平仓盈亏"_gbk + "|\r\n";
    for (const Closing& k : book.closings) {
        const CKestTradeField& tr = book.trades[k.trade];
        const Contract* c = FindContractOf(b_.contracts_, tr.Code);
        std::snprintf(line, sizeof line, "|%s|%s|%s|%s|%s|%s|%d|%.3f|%.3f|%.3f|%.2f|\r\n", date.c_str(),
                      c ? c->exchange.c_str() : "", ProductOf(tr.Code).c_str(), MonthOf(tr.Code).c_str(),
                      OpenDateOf(k, date).c_str(), (tr.Direction == '0' ? u8"买"_gbk : u8"卖"_gbk).c_str(), k.volume,
                      k.openPrice, k.prevSettlement, tr.Price, k.profit);
        t += line;
    }
    t += "|" + u8"共"_gbk + " " + std::to_string(book.closings.size()) + " " + u8"条"_gbk + "|\r\n\r\n";
    t += u8"持仓汇总"_gbk + "\r\n";
    t += "|" + u8"品种|合约|买持|买均价|卖持|卖均价|昨结算|今结算|持仓盯市盈亏|保证金占用|投/保"_gbk + "|\r\n";
    double margin = 0;
    const std::vector<HeldRow> held = HeldOf(b_.market_, b_.contracts_, book, !today);
    for (const HeldRow& r : held) {
        margin += r.margin;
        std::snprintf(line, sizeof line, "|%s|%s|%d|%.3f|%d|%.3f|%.3f|%.3f|%.2f|%.2f|%s|\r\n",
                      ProductOf(r.position->code).c_str(), MonthOf(r.position->code).c_str(), r.buy ? r.held : 0,
                      r.buy ? r.OpenAverage() : 0.0, r.buy ? 0 : r.held, r.buy ? 0.0 : r.OpenAverage(),
                      r.prevSettlement, r.settlement, r.marked, r.margin, HedgeMark(r.position->hedge));
        t += line;
    }
    rows = int(held.size());
    t += "|" + u8"共"_gbk + " " + std::to_string(rows) + " " + u8"条"_gbk + "|\r\n\r\n";
    std::snprintf(line, sizeof line, "%s %.2f\r\n", u8"转让盈亏"_gbk.c_str(), book.closeProfit);
    t += line;
    std::snprintf(line, sizeof line, "%s %.2f  %s %.2f\r\n", u8"盯市平仓盈亏"_gbk.c_str(), book.closeMarked,
                  u8"持仓盯市盈亏"_gbk.c_str(), MarkedOf(held));
    t += line;
    std::snprintf(line, sizeof line, "%s %.2f  %s %.2f  %s %.2f\r\n", u8"出 入 金"_gbk.c_str(),
                  today ? a.funds - book.opening : book.moved, u8"期末结存"_gbk.c_str(), EndBalance(book, today),
                  u8"可用资金"_gbk.c_str(), today ? Available() : EndBalance(book, today) - margin);
    t += line;
    std::snprintf(line, sizeof line, "%s %.2f  %s %.2f  %s\r\n", u8"手 续 费"_gbk.c_str(), book.fees,
                  u8"保证金占用"_gbk.c_str(), margin, u8"基础保证金"_gbk.c_str());
    t += line;
    return t;
}

} // namespace tradesim

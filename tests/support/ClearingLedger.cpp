/*
 * Recomputes from a list of fills what an account holds, earns and pays. Each contract keeps its
 * open lots by side, '2' for bought and '3' for sold; Apply adds lots or uses them up and records
 * a fee and a profit for each fill. The queries work from the lots still left. Today's lots are
 * valued from their own price, older ones from the previous settlement. AddContract comes before
 * Apply for a code, since fees, multiplier and closing order come from its terms.
 */
#include "support/ClearingLedger.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>

namespace ledger {

// Lines that don't have nine fields, the FILL tag and one-character direction and offset are
// skipped; a file that can't be opened gives an empty list.
std::vector<Fill> ReadFills(const std::string& path)
{
    // FILL|ref|code|direction|offset|price|volume|fee|trading day
    std::vector<Fill> list;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        size_t at = 0;
        for (size_t bar; (bar = line.find('|', at)) != std::string::npos; at = bar + 1)
            f.push_back(line.substr(at, bar - at));
        // The last field has no bar after it, so eight bars give nine fields.
        f.push_back(line.substr(at));
        if (f.size() != 9 || f[0] != "FILL" || f[3].size() != 1 || f[4].size() != 1)
            continue;
        list.push_back({f[1], f[2], f[3][0], f[4][0], std::atof(f[5].c_str()), std::atoi(f[6].c_str()),
                        std::atof(f[7].c_str()), uint32_t(std::strtoul(f[8].c_str(), nullptr, 10))});
    }
    return list;
}

void ClearingLedger::AddContract(const std::string& code, const Terms& terms, double prevSettlement)
{
    // Adding a known code again replaces its terms and settlement but keeps its lots.
    contracts_[code].terms = terms;
    contracts_[code].prevSettlement = prevSettlement;
}

// Puts in a lot with no fee or profit recorded. Lots are used up in the order they were added, so
// older ones should be held first.
void ClearingLedger::Hold(const std::string& code, char side, double price, int volume, uint32_t day)
{
    contracts_[code].sides[side].push_back({price, volume, day});
}

double ClearingLedger::Fee(const Terms& t, double price, int volume, double rate) const
{
    // Charged in cents.
    const double fee = t.perTurnover ? rate * price * t.multiplier * volume : rate * volume;
    // The small addition lifts halves that binary fractions leave just short: 1.005 * 100 comes
    // out slightly below 100.5 and would round to 1.00 instead of 1.01.
    return std::round(fee * 100 + 1e-7) / 100;
}

// Returns false when the eligible lots don't cover the volume; what could be closed stays closed
// and is still charged. Either way fillFees_ and fillProfits_ grow by one entry, so their indexes
// match.
bool ClearingLedger::Apply(const Fill& fill)
{
    Contract& c = contracts_[fill.code];
    const Terms& t = c.terms;
    feesCharged_ += fill.fee;
    const bool buy = fill.direction == '0';
    if (fill.offset == '0') {
        c.sides[buy ? '2' : '3'].push_back({fill.price, fill.volume, fill.day});
        const double fee = Fee(t, fill.price, fill.volume, t.open);
        fees_ += fee;
        fillFees_.push_back(fee);
        fillProfits_.push_back(0);
        return true;
    }
    // A closing buy uses up sold lots, a closing sell bought ones.
    const char side = buy ? '3' : '2';
    std::vector<Lot>& lots = c.sides[side];
    // The order in which the exchange takes the lots: indexes into lots.
    std::vector<size_t> order;
    auto add = [&](int which) { // 1 today's, 0 older, 2 any
        for (size_t i = 0; i < lots.size(); ++i)
            if (which == 2 || (lots[i].day == fill.day) == (which == 1))
                order.push_back(i);
    };
    // Here the offset picks the lots: '3' takes only today's, any other closing offset only older
    // ones, and neither spills over into the other.
    if (t.exchange == "SHFE" || t.exchange == "INE") {
        add(fill.offset == '3' ? 1 : 0);
    } else if (t.exchange == "CFFEX") {
        // Today's lots go first, then the older ones.
        add(1);
        add(0);
    } else {
        // Age plays no part: lots go in the order they were added.
        add(2);
    }
    const double sign = side == '2' ? 1 : -1;
    int left = fill.volume;
    double profit = 0;
    int closedToday = 0, closedBefore = 0;
    for (size_t i : order) {
        if (left == 0)
            break;
        Lot& lot = lots[i];
        const int n = std::min(lot.volume, left);
        if (n == 0)
            continue;
        lot.volume -= n;
        left -= n;
        const bool today = lot.day == fill.day;
        profit += sign * (fill.price - lot.price) * t.multiplier * n;
        // Profit counts from the lot's price, the marked figure from the settlement for older
        // lots. Two bought at 3500, settled at 3520 and sold at 3530 with multiplier 10 give 600
        // and 200.
        closeMarked_ += sign * (fill.price - (today ? lot.price : c.prevSettlement)) * t.multiplier * n;
        (today ? closedToday : closedBefore) += n;
    }
    // One fee for today's lots closed, one for the older ones.
    const double fee = (closedToday ? Fee(t, fill.price, closedToday, t.closeToday) : 0) +
                       (closedBefore ? Fee(t, fill.price, closedBefore, t.close) : 0);
    // Emptied lots go only now, because order holds indexes into this vector.
    std::erase_if(lots, [](const Lot& lot) { return lot.volume == 0; });
    closeProfit_ += profit;
    fees_ += fee;
    fillProfits_.push_back(profit);
    fillFees_.push_back(fee);
    return left == 0;
}

Holding ClearingLedger::Held(const std::string& code, char side) const
{
    return HeldPart(code, side, 0);
}

// part 1 keeps older lots, 2 today's, and 0 both; this is not the numbering Apply uses. With
// nothing held the averages are left unset, which avoids dividing by zero.
Holding ClearingLedger::HeldPart(const std::string& code, char side, int part) const
{
    Holding h;
    const auto c = contracts_.find(code);
    if (c == contracts_.end() || !c->second.sides.count(side))
        return h;
    double open = 0, position = 0;
    for (const Lot& lot : c->second.sides.at(side)) {
        const bool today = lot.day == today_;
        if ((part == 1 && today) || (part == 2 && !today))
            continue;
        (today ? h.today : h.yesterday) += lot.volume;
        h.volume += lot.volume;
        open += lot.price * lot.volume;
        // The same basis serves the position average and the margin; openAverage uses the lot's
        // price throughout.
        const double basis = today ? lot.price : c->second.prevSettlement;
        position += basis * lot.volume;
        h.margin += basis * c->second.terms.multiplier * c->second.terms.marginRate * lot.volume;
    }
    if (h.volume > 0) {
        h.openAverage = open / h.volume;
        h.positionAverage = position / h.volume;
    }
    return h;
}

std::vector<Lot> ClearingLedger::Lots(const std::string& code, char side) const
{
    const auto c = contracts_.find(code);
    if (c == contracts_.end() || !c->second.sides.count(side))
        return {};
    return c->second.sides.at(side);
}

// Both sides of a contract are added up in full, with no netting.
double ClearingLedger::Margin() const
{
    double sum = 0;
    for (const auto& [code, c] : contracts_)
        for (const auto& [side, lots] : c.sides)
            sum += Held(code, side).margin;
    return sum;
}

// A contract with no price in last adds nothing to the sum.
double ClearingLedger::PositionProfit(const std::map<std::string, double>& last) const
{
    double sum = 0;
    for (const auto& [code, c] : contracts_) {
        const auto price = last.find(code);
        if (price == last.end())
            continue;
        for (const auto& [side, lots] : c.sides)
            for (const Lot& lot : lots) {
                const double basis = lot.day == today_ ? lot.price : c.prevSettlement;
                sum += (side == '2' ? 1 : -1) * (price->second - basis) * c.terms.multiplier * lot.volume;
            }
    }
    return sum;
}

// Includes codes that came in only through Hold or Apply, as both create the entry.
std::vector<std::string> ClearingLedger::Codes() const
{
    std::vector<std::string> codes;
    for (const auto& [code, c] : contracts_)
        codes.push_back(code);
    return codes;
}

} // namespace ledger

// The tests' own clearing ledger: from a broker's fills and contract terms
// typed in the test it keeps each lot at its own price, closes lots by the
// exchange's rule, and works out closing profits (trade by trade and marked
// to the previous settlement), fees, margins and a day's balance. It never
// reads what the broker computed.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ledger {

// A contract's terms as the exchange and the broker publish them.
struct Terms {
    std::string exchange;
    int multiplier = 1;
    double marginRate = 0;
    bool perTurnover = false; // fees as parts of the turnover, else money per lot
    double open = 0, close = 0, closeToday = 0;
};

// One line of a broker's fills file.
struct Fill {
    std::string ref, code;
    char direction = '0', offset = '0';
    double price = 0;
    int volume = 0;
    double fee = 0; // as the broker charged it
    uint32_t day = 0;
};
// The fills of a broker's fills file, in order; lines that are no fill are skipped.
std::vector<Fill> ReadFills(const std::string& path);

struct Lot {
    double price = 0;
    int volume = 0;
    uint32_t day = 0;
};

// What one side of a contract holds on a day.
struct Holding {
    int volume = 0, yesterday = 0, today = 0;
    double openAverage = 0;     // the lots' own prices
    double positionAverage = 0; // yesterday's lots at the previous settlement
    double margin = 0;          // yesterday's lots at the previous settlement, today's at their own price
};

class ClearingLedger {
public:
    // The day being traded, and each contract's terms and previous settlement.
    explicit ClearingLedger(uint32_t today) : today_(today) {}
    void AddContract(const std::string& code, const Terms& terms, double prevSettlement);
    // Lots held before the fills come (what the broker was given).
    void Hold(const std::string& code, char side, double price, int volume, uint32_t day);
    // Books one fill; false when it closes more than is held.
    bool Apply(const Fill& fill);

    Holding Held(const std::string& code, char side) const;
    // One part of what one side holds: 1 the lots from before today, 2 today's, 0 all.
    Holding HeldPart(const std::string& code, char side, int part) const;
    // The lots one side holds, oldest first.
    std::vector<Lot> Lots(const std::string& code, char side) const;
    double CloseProfit() const { return closeProfit_; } // trade by trade, today
    double CloseMarked() const { return closeMarked_; } // marked to the previous settlement, today
    double Fees() const { return fees_; }
    double FeesCharged() const { return feesCharged_; } // the sum of the broker's fees, to compare
    double Margin() const;
    // What the lots held have made against the last prices (code -> price):
    // today's against their own price, the earlier ones' against the
    // previous settlement. A contract without a price is left out.
    double PositionProfit(const std::map<std::string, double>& last) const;
    std::vector<std::string> Codes() const;
    // The closing profit of each fill, trade by trade, in the order applied.
    const std::vector<double>& FillProfits() const { return fillProfits_; }
    // What each fill should have cost, in the order applied.
    const std::vector<double>& FillFees() const { return fillFees_; }

private:
    struct Contract {
        Terms terms;
        double prevSettlement = 0;
        std::map<char, std::vector<Lot>> sides; // '2' long, '3' short: lots oldest first
    };
    double Fee(const Terms& t, double price, int volume, double rate) const;

    uint32_t today_;
    std::map<std::string, Contract> contracts_;
    double closeProfit_ = 0, closeMarked_ = 0, fees_ = 0, feesCharged_ = 0;
    std::vector<double> fillProfits_, fillFees_;
};

} // namespace ledger

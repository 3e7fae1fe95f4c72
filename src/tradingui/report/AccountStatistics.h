// What the report shows beyond the statements themselves: win/loss per
// contract and the mark-to-market result of the range.
#pragma once

class AccountStatistics {
public:
    // Kind 2 counts the close details, the others the closing trades.
    static void ComputeTradeStatistics(int tradeSystemKind);
    static void ComputeMarkToMarketSummary();

private:
    static void AddClose(const char* contract, const char* direction, int lots, double profit);
    static void CompleteCloseProfits();
};

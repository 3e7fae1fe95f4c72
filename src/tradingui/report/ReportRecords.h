// Records read from daily settlement statements. Texts are GBK in fixed,
// NUL-terminated arrays so that the arrays copy them as bytes.
#pragma once

#include <cstdint>

struct TongJiRiQiRecord {
    char Date[12];
};

struct EquityRecord {
    char Date[16];
    double Equity;
};

struct ChengJiaoJiLuRecord {
    char StatementDate[12];
    char TradeDate[12];
    char Exchange[8];
    char Contract[32];
    char Direction[4];
    char HedgeFlag[4];
    char TradeNo[24];
    double Price;
    double CloseProfit;
    int32_t Volume;
    double Turnover;
    char OffsetFlag[8];
    double Commission;
};

struct PingCangMingXiRecord {
    char StatementDate[12];
    char TradeNo[21];
    char CloseDate[12];
    char Exchange[8];
    char Contract[32];
    char OpenDate[12];
    char Direction[7];
    int32_t Volume;
    double OpenPrice;
    double ClosePrice;
    double CloseProfit;
    double PreSettlementPrice;
};

struct ChiCangMingXiRecord {
    char Contract[44];
    char HedgeFlag[8];
    int32_t BuyVolume;
    double BuyAvgPrice;
    int32_t SellVolume;
    double SellAvgPrice;
    double PositionProfit;
    double Margin;
};

struct ChiCangMingXiJsdRecord {
    char StatementDate[12];
    char Exchange[8];
    char Contract[32];
    char HedgeFlag[4];
    int32_t BuyVolume;
    double BuyAvgPrice;
    int32_t SellVolume;
    double SellAvgPrice;
    double SettlementPrice;
    double PositionProfit;
    double Margin;
};

// Sums of closes: 64-bit, so lots of 2147483647 add up without wrapping.
struct ProfitGroup {
    int64_t Count;
    int64_t Volume;
    double Profit;
};

struct PingCangTongJiRecord {
    char Product[32];
    ProfitGroup Total;
    ProfitGroup Long;
    ProfitGroup LongWin;
    ProfitGroup LongLoss;
    ProfitGroup Short;
    ProfitGroup ShortWin;
    ProfitGroup ShortLoss;
};

// Ascending close date, ASCII case folded; for sorting close details.
int ComparePingCangMingXi(const void* a, const void* b);

// What the program knows of one option: its terms from the code, option.xml
// and the calendars, and the figures the real-time feed delivers.
#pragma once

#include "foundation/DateTime.h"

#include <cstdint>
#include <string>

struct OptionsData {
    int16_t marketId = 0;        // whose expiry rule applies
    std::string contractCode;    // underlying trade code, or the contract part of an index option
    std::string productName;     // leading letters of contractCode
    std::string sideKey;         // contractCode "-" call/put part as written
    int32_t callPut = 0;         // -1 call, +1 put, 0 neither
    int32_t groupKind = 0;       // 110 options on futures, 112 index options
    uint8_t expiryKnown = 0;     // 1 once the feed sent the expiry
    BarTime expiryDate = 0;
    BarTime exerciseStart = 0;   // 0: none (American)
    BarTime exerciseEnd = 0;
    int32_t exerciseRatio = 0;
    int32_t strike = 0;          // scaled by the option's price divisor
    int32_t exerciseStyle = 0;   // 0 European, 1 American, 2 Bermudan
    double historicalVolatility = 0;
    double impliedVolatility = 0;
    double delta = 0;
    double gamma = 0;
    double rho = 0;
    double theta = 0;
    double vega = 0;
};

// The fields the feed and the sorted-column replies write.
enum class OptionsField {
    HistoricalVolatility,
    ExerciseStyle,
    ExpiryKnown,
    ImpliedVolatility,
    Delta,
    Gamma,
    Rho,
    Theta,
    Vega,
};

enum : int32_t { kGroupFuturesOption = 110, kGroupStockOption = 111, kGroupIndexOption = 112 };

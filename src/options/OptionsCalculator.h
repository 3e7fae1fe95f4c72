// The option calculator (kind 1 of the registry): how each exchange writes
// its option codes, the option records' values and the figures derived from
// prices. It keeps no data of its own.
#pragma once

#include "foundation/DateTime.h"
#include "marketdata/MarketTypes.h"
#include "options/CommonCalculator.h"

#include <string>
#include <vector>

class OptionsCalculator : public CommonCalculator {
public:
    // Code parsers: empty, or {underlying trade code, call/put, strike text}.
    // Exchanges 2000/2001: "C2800cu1409" (type first, strike, underlying).
    std::vector<std::string> ParseLeadingTypeCode(STKPTR option) const;
    // Exchanges 2100/2101: "m1409-C-2800".
    std::vector<std::string> ParseDashedCode(STKPTR option) const;
    // Exchanges 2200/2201: "SR409C5000" (type letter between digits).
    std::vector<std::string> ParseInfixTypeCode(STKPTR option) const;
    // Index options: every "-" part of "IO1409-C-2200".
    std::vector<std::string> ParseIndexOptionCode(STKPTR option) const;

    NameTableEntry* UnderlyingFromLeadingTypeCode(STKPTR option) const;
    NameTableEntry* UnderlyingFromDashedCode(STKPTR option) const;
    NameTableEntry* UnderlyingFromInfixTypeCode(STKPTR option) const;
    NameTableEntry* UnderlyingFromIndexOptionCode(STKPTR option) const;

    // Values of the option's record; the "none" answer without a record.
    NameTableEntry* GetUnderlying(STKPTR option) const;
    int32_t GetCallPut(STKPTR option) const;
    int32_t GetStrike(STKPTR option) const;
    uint8_t IsExpiryKnown(STKPTR option) const;
    bool GetExpiryDate(STKPTR option, BarTime& date) const;
    bool GetExerciseStartDate(STKPTR option, BarTime& date) const;
    bool GetExerciseEndDate(STKPTR option, BarTime& date) const;
    bool GetExerciseStyle(STKPTR option, int32_t& style) const;
    bool GetExerciseRatio(STKPTR option, int32_t& ratio) const;
    bool GetHistoricalVolatility(STKPTR option, double& value) const;
    bool GetImpliedVolatility(STKPTR option, double& value) const;
    bool GetDelta(STKPTR option, double& value) const;
    bool GetGamma(STKPTR option, double& value) const;
    bool GetRho(STKPTR option, double& value) const;
    bool GetTheta(STKPTR option, double& value) const;
    bool GetVega(STKPTR option, double& value) const;

    // Figures from the underlying's price S, the option's price V, the strike
    // K and the exercise ratio R; false when a value they need is missing.
    bool GetRawIntrinsicValue(STKPTR option, double& value) const;
    bool GetIntrinsicValue(STKPTR option, double& value) const;
    bool GetTimeValue(STKPTR option, double& value) const;
    bool GetLeverage(STKPTR option, double& value) const;
    bool GetPremiumRate(STKPTR option, double& value) const; // percent
    bool GetRealLeverage(STKPTR option, double& value) const;
    bool GetMoneyness(STKPTR option, int& value) const; // +1 in, 0 at, -1 out of the money
    // "C3800" / "P2700"; index options lead with the contract's last two characters.
    std::string GetShortName(STKPTR option) const;

    // Queries handed on to the option data centre.
    std::vector<std::string> GetProductsOfKind(int32_t groupKind) const;
    std::vector<STKPTR> GetOptionsOfUnderlying(STKPTR underlying) const;
    std::vector<std::string> GetOptionProducts() const;
    std::vector<std::string> GetProductUnderlyings(const std::string& product) const;
    std::vector<STKPTR> GetSeriesOptions(const std::string& product, const std::string& underlying) const;
    NameTableEntry* GetSeriesUnderlying(const std::string& product, const std::string& underlying) const;
    std::string GetSeriesKey(STKPTR option) const;
    bool IsOption(STKPTR p) const;
    bool HasOptions(STKPTR p) const;

    // The market exists and holds a group of options on futures or of index options.
    bool MarketHasOptions(uint16_t marketId) const;
    // The expiry of the series' first option whose expiry is known, else of its first option.
    bool GetSeriesExpiry(const std::string& product, const std::string& underlying, BarTime& date) const;

private:
    bool UnderlyingPrice(STKPTR option, double& s) const;
    bool OptionPrice(STKPTR option, double& v) const;
    bool StrikePrice(STKPTR option, double& k) const;
    bool Ratio(STKPTR option, double& r) const;
};

// The option calculator of the registry.
OptionsCalculator* GetOptionsCalculator();

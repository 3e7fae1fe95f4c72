// The vocabulary of the order entry: price keywords, offset kinds and the
// characters an order carries, the keyword prices of a quote and the short
// code of the trading link. Pure functions; texts are GBK.
#pragma once

#include "marketdata/MarketRecords.h"
#include "marketdata/MarketTypes.h"

#include <cstdint>
#include <string>

// The rows of the price-keyword lists.
enum PriceKeyword : int { kKeyCounterparty = 0, kKeyQueue = 1, kKeyLast = 2, kKeyLimitUp = 3, kKeyLimitDown = 4 };
constexpr int kPriceKeywordCount = 5;

// What an offset item means.
enum OffsetKind : int {
    kOffsetNone = -1, kOffsetOpen = 0, kOffsetCloseToday = 1, kOffsetClose = 2, kOffsetCloseTodayFirst = 3,
    kOffsetCloseYesterday = 4,
};

// The order's characters.
constexpr char kBuy = '0', kSell = '1';
constexpr char kPriceMarket = '1', kPriceLimit = '2';
constexpr char kLong = '2', kShort = '3';

// The empty order entry: market 255, group 255, index 0xFFFF.
STKPTR InvalidOrderInstrument();
bool IsOrderInstrumentValid(STKPTR p);
// Market and instrument index compared; the group byte is not.
bool SameOrderInstrument(STKPTR a, STKPTR b);

// The kind of an offset item. A leading "n." is skipped ("3.转让" is 转让);
// any other text is kOffsetNone.
int GetOffsetKind(const std::string& itemText);
// The flag the standard layout sends for a kind; 0 for kOffsetNone.
char OffsetFlagOfKind(int kind);

// "对手价" .. "跌停价"; empty outside 0-4.
const std::string& PriceKeywordText(int keyword);
// The keyword a text names exactly (no trailing blank), or -1.
int PriceKeywordOf(const std::string& text);

// A typed explicit price: true with value when the text reads as a number
// above 0.0001 (leading number, as the C library reads it).
bool ExplicitPrice(const std::string& text, double& value);
// A number on its way in ("0", "0.", "-"): digits, points and minus only.
// It is the trader's, not yet a price and no keyword to put back.
bool PriceBeingTyped(const std::string& text);
// The value with decimals places.
std::string FormatPrice(double value, int decimals);

// The quote prices of a keyword, divided by the divisor. Last, limit up and
// limit down pass the invalid-price marker as 0. useLastClose puts the
// previous close for a zero price (for the counterparty and queue keywords
// only when both best prices are zero). 0 when the keyword is out of range.
double KeywordQuotePrice(int keyword, bool buy, const RealQuoteRecord& quote, uint32_t divisor, bool useLastClose);

// The 8-byte short code the trading link gets: for markets 2200 and 2201 a
// six-character code loses its third character (SR1306 -> SR306); else zeros.
void LinkShortCode(uint16_t marketId, const char* tradeCode, char (&out)[8]);

// Whether the price lies on the tick grid (within 0.0001). A tick of 0 or
// less has no grid: every price passes.
bool OnTickGrid(double price, double tick);

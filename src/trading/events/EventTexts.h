// Small helpers the event handlers share.
#pragma once

#include <string>

// The library's text, or the fixed one (UTF-8 source, GBK result) when the
// library ran out of memory and sent none.
std::string TextOr(const char* text, const char* fallbackUtf8);
// "%.3f" shortened: 3900.500 -> 3900.5.
std::string PriceText(double price);
// A list's price: at least three decimals, more where the instrument shows
// more (0.0001 ticks), shortened as PriceText.
std::string PriceTextOf(double price, const char* code);
// "%.2f" shortened.
std::string MoneyText(double value);
// A library's error text without its "Server message:" tail.
std::string CutServerMessage(const std::string& text);
// Whether a refusal says the exchange is not open.
bool IsMarketClosedError(const std::string& text);
// A refused order's text; a refusal for the closable volume gets the ways
// out after it.
std::string RefusalWithHint(const std::string& text);
// Words that depend on the trading system's short name.
std::string HoldVolumeCaption(const std::string& shortName);
std::string AvailVolumeCaption(const std::string& shortName);
std::string OpenPriceCaption(const std::string& shortName);
// The library's short name of the trading system (empty when unbound).
std::string TradeSystemShortName();
// A trade's close flag as the exchange tells them apart: '4' and '2' are a
// plain close, and '3' too where the exchange does not split today's lots.
char NormaliseTradeOffset(char flag, const char* code);

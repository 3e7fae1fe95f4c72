// Display texts of the trading records' codes, the product key of a contract
// and the contract picker's text. Texts are GBK.
#pragma once

#include "platform/Text.h"
#include "trading/records/TradeRecords.h"

#include <cstddef>
#include <string>
#include <string_view>

// A UTF-8 literal as a template argument: GbkOnce<u8"已成交">().
template <size_t N>
struct Utf8Literal {
    char8_t text[N];
    constexpr Utf8Literal(const char8_t (&s)[N])
    {
        for (size_t i = 0; i < N; ++i)
            text[i] = s[i];
    }
};

// The literal's GBK text, as u8"..."_gbk, looked up once per literal: the
// shared cache behind _gbk takes a lock and a look-up on every call, too
// much for the texts of every order return. Each literal is its own
// instance with its own static.
template <Utf8Literal S>
const std::string& GbkOnce()
{
    static const std::string& gbk = GbkLiteral(std::u8string_view(S.text, sizeof S.text - 1));
    return gbk;
}

const char* HedgeFlagName(char flag);
const char* HedgeFlagMark(char flag);
const char* OffsetFlagName(char flag);

// While one lives, OffsetFlagName reads the user's offset names once, not
// at every call: a list refill names thousands of rows.
class OffsetNamesHeld {
public:
    OffsetNamesHeld();
    ~OffsetNamesHeld();
    OffsetNamesHeld(const OffsetNamesHeld&) = delete;
    OffsetNamesHeld& operator=(const OffsetNamesHeld&) = delete;
};

// Shortens a "%.3f" text in place: 1.000 -> 1, 12.30 -> 12.3.
void TrimPriceText(char* text);

// The product letters of a code (IF of IF1105), or the whole code when it is
// longer than 6 characters. One static buffer that the next call overwrites.
const char* GetProductKey(const CContractInfo& contract);
const char* GetProductKey(const char* code);

// The picker text of a contract, at most 31 characters, into out[32].
// selectTwice: SelectContractTwice(), which the first form reads.
bool SelectContractTwice();
void FormatContractDisplayName(const CContractInfo& contract, char* out);
void FormatContractDisplayName(const CContractInfo& contract, char* out, bool selectTwice);

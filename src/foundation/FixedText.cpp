#include "foundation/FixedText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

std::string FormatFixed(double v, int decimals, bool plus)
{
    // A full-HD quote table formats some 600 figures a repaint, an order
    // return a few: printf's format parsing and multi-precision path cost a
    // tenth of either.
    char buf[384]; // 1e308 written out whole, with 17 decimals
    char* at = buf;
    if (plus && !std::signbit(v))
        *at++ = '+';
    const std::to_chars_result r = std::to_chars(at, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return std::string(buf, r.ptr);
}

void FormatFixed(char* text, size_t size, double v, int decimals)
{
    if (size == 0)
        return;
    const std::string s = FormatFixed(v, decimals);
    const size_t n = std::min(s.size(), size - 1);
    std::memcpy(text, s.data(), n);
    text[n] = '\0';
}

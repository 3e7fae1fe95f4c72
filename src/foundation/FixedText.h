// Decimal figures as printf's "%.kf" writes them, without its format parsing.
#pragma once

#include <string>

// v with k decimals (0-17), as printf's "%.kf" (with plus: "%+.kf") gives it.
std::string FormatFixed(double v, int decimals, bool plus = false);

// FormatFixed into text, cut to the buffer as snprintf(text, N, ...) cuts it.
void FormatFixed(char* text, size_t size, double v, int decimals);
template <size_t N>
void FormatFixed(char (&text)[N], double v, int decimals)
{
    FormatFixed(text, N, v, decimals);
}

/*
 * Builds the small strings and grid headers that dialogs need; captions and formats written as
 * source literals pass through GbkLiteral before they are shown or filled.
 */
#include "formula/IndexDialogSupport.h"

#include <cstdio>

#include "platform/Text.h"
#include "platform/VclGrids.h"

bool NameIn(const char* name, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (EqualsNoCase(name, n))
            return true;
    return false;
}

std::string Formatted(const char8_t* utf8, const char* text)
{
    // Output beyond 511 bytes is cut, and the format must hold exactly one %s to match the
    // argument.
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, GbkLiteral(utf8).c_str(), text);
    return buffer;
}

std::string Formatted(const char8_t* utf8, int number)
{
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, GbkLiteral(utf8).c_str(), number);
    return buffer;
}

std::string FloatToStr(double value)
{
    // %g switches to the exponent where the VCL does; only its spelling of
    // the exponent differs ("1e-05" for "1E-5", "1e+15" for "1E15").
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", value);
    std::string out = text;
    const size_t e = out.find('e');
    if (e == std::string::npos)
        return out;
    std::string exponent = out.substr(e + 1);
    const bool negative = exponent[0] == '-';
    // Strips the sign and leading zeros: "2.5e-07" gives "-07", then "7", so the result is
    // "2.5E-7". A digit is left because %g writes no zero exponent.
    exponent.erase(0, exponent.find_first_not_of("+-0"));
    return out.substr(0, e) + (negative ? "E-" : "E") + exponent;
}

std::string RowNumberText(int row)
{
    char text[16];
    std::snprintf(text, sizeof text, "%4d", row);
    return text;
}

void SetGridHeader(TStringGrid* grid, std::initializer_list<std::pair<int, const char8_t*>> columns)
{
    // Entries apply from column 0 upwards, so their order is the column order.
    int c = 0;
    for (const auto& [width, caption] : columns) {
        grid->SetColWidths(c, width);
        grid->SetCells(c, 0, GbkLiteral(caption));
        ++c;
    }
}

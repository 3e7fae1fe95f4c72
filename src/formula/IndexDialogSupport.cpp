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

std::string Formatted(const char* utf8, const char* text)
{
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, GbkLiteral(utf8).c_str(), text);
    return buffer;
}

std::string Formatted(const char* utf8, int number)
{
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, GbkLiteral(utf8).c_str(), number);
    return buffer;
}

std::string FloatToStr(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

std::string RowNumberText(int row)
{
    char text[16];
    std::snprintf(text, sizeof text, "%4d", row);
    return text;
}

void SetGridHeader(TStringGrid* grid, std::initializer_list<std::pair<int, const char*>> columns)
{
    int c = 0;
    for (const auto& [width, caption] : columns) {
        grid->SetColWidths(c, width);
        grid->SetCells(c, 0, GbkLiteral(caption));
        ++c;
    }
}

// Small pieces the indicator dialogs share.
#pragma once

#include <string>

class TStringGrid;

// A value as the VCL's general float format shows it (15 significant digits).
std::string FloatToStr(double value);
// A grid's row-number cell: the number right-aligned to four characters.
std::string RowNumberText(int row);
// Sets a grid's column widths and its header row (captions in source text).
void SetGridHeader(TStringGrid* grid, std::initializer_list<std::pair<int, const char8_t*>> columns);

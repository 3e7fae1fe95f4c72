// Small pieces the indicator dialogs share.
#pragma once

#include <initializer_list>
#include <string>

class TStringGrid;

// Whether the name is one of the names, compared without regard to case.
bool NameIn(const char* name, std::initializer_list<const char*> names);
// A message from a format in source text, filled with one text or number.
std::string Formatted(const char* utf8, const char* text);
std::string Formatted(const char* utf8, int number);
// A value as the VCL's general float format shows it (15 significant digits).
std::string FloatToStr(double value);
// A grid's row-number cell: the number right-aligned to four characters.
std::string RowNumberText(int row);
// Sets a grid's column widths and its header row (captions in source text).
void SetGridHeader(TStringGrid* grid, std::initializer_list<std::pair<int, const char*>> columns);

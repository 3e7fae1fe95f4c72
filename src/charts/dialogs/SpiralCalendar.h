// The spiral calendar: for a base date, the dates a Fibonacci-root multiple
// of four natural cycles later, drawn as a small table over the K-line chart.
// Dates are numbers year x 10000 + month x 100 + day.
#pragma once

#include "platform/Gdi.h"

// The cell's date: the base plus the whole days of sqrt(F(row)) x P(column).
// A row outside 0-8 counts as 0; a column outside 0-3 as 0.
int SpiralCalendarCell(int baseDate, int row, int column);
// "yy-mm-dd"; a day or month beyond its range is carried on. out holds 16 bytes.
void SpiralDateText(char* out, int date);
// Draws the table with its top-left corner at (left, top); out gets the
// rectangle it covers.
void SpiralCalendarBox(RECT& out, HDC dc, int left, int top, double baseDate);

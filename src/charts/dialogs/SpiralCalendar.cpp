/*
 * Computes dates that lie a scaled number of days after a base date and paints them as a table of
 * nine rows by four columns. SpiralCalendarBox asks SpiralCalendarCell for each date and
 * SpiralDateText for its text; both rely on Normalise to turn an overflowing day into a real date.
 * Dates stay packed decimal numbers between the functions.
 */
#include "charts/dialogs/SpiralCalendar.h"

#include "foundation/DateTime.h"
#include "foundation/DisplaySettings.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kFibonacci[9] = {1, 2, 3, 5, 8, 13, 21, 34, 55};
constexpr double kCycleDays[4] = {25.2, 29.53, 87.97, 58.6};
constexpr const char* kCycleHeaders[4] = {"Sun", "Moon", "Mer2", "Mer1"};

// Carries a month above 12 into years and a day beyond its month into the
// following months.
void Normalise(int& year, int& month, int& day)
{
    // Month 14 becomes month 2 of the next year; the - 1 and + 1 keep month 12 in its own year.
    if (month > 12) {
        year += (month - 1) / 12;
        month = (month - 1) % 12 + 1;
    }
    // DaysInMonth below needs a month from 1 to 12, so a month of 0 is raised to 1 first.
    if (month < 1)
        month = 1;
    while (day > DaysInMonth(year, month)) {
        day -= DaysInMonth(year, month);
        if (++month > 12) {
            month = 1;
            ++year;
        }
    }
}

} // namespace

int SpiralCalendarCell(int baseDate, int row, int column)
{
    if (row < 0 || row > 8)
        row = 0;
    if (column < 0 || column > 3)
        column = 0;
    // The fraction is cut off, not rounded: row 2, column 0 gives sqrt(3) x 25.2 = 43.6, hence 43
    // days.
    const int days = int(std::sqrt(double(kFibonacci[row])) * kCycleDays[column]);
    // The days are simply added to the day part and Normalise sorts them out: 20240120 plus 43
    // gives day 63 of January, then 32 of February, then 3 March, so 20240303.
    int year = baseDate / 10000, month = baseDate % 10000 / 100, day = baseDate % 100 + days;
    Normalise(year, month, day);
    return year * 10000 + month * 100 + day;
}

void SpiralDateText(char* out, int date)
{
    int year = date / 10000, month = date % 10000 / 100, day = date % 100;
    Normalise(year, month, day);
    std::snprintf(out, 16, "%02d-%02d-%02d", year % 100, month, day);
}

void SpiralCalendarBox(RECT& out, HDC dc, int left, int top, double baseDate)
{
    const FontEntry& f = FontTable[9];
    // One byte longer than the field and zeroed, so the name is terminated even when it fills the
    // field.
    char face[sizeof f.face + 1] = {};
    std::memcpy(face, f.face, sizeof f.face);
    // All measures follow from the font height: 12 gives cells of 53 by 13 and a box of 210 by
    // 143. The eleven rows are the base date, the headers and the nine date rows.
    const int s = f.height, w = 4 * s + 5, h = s + 1;
    out = RECT{left, top, left + 4 * w - 2, top + 11 * h};

    // A negative height asks for the character height rather than the cell height. Style bits 1,
    // 2, 4 and 8 select bold, italic, underline and strikeout.
    HFONT font = CreateFont(-s, 0, 0, 0, f.style & 1 ? 700 : 400, (f.style & 2) != 0, (f.style & 4) != 0,
                            (f.style & 8) != 0, 1, 0, 0, 0, 0, face);
    HBRUSH fill = CreateSolidBrush(ColorTable[0]);
    HPEN pen = CreatePen(PS_SOLID, 1, ColorTable[12]);
    HGDIOBJ oldFont = SelectObject(dc, font);
    HGDIOBJ oldBrush = SelectObject(dc, fill);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    const COLORREF oldColor = SetTextColor(dc, ColorTable[29]);
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    Rectangle(dc, out.left, out.top, out.right, out.bottom);

    auto text = [&](int x, int y, const char* s) { TextOut(dc, x, y, s, int(std::strlen(s))); };
    const int base = int(baseDate);
    char buffer[16];
    SpiralDateText(buffer, base);
    text(left + int(1.5 * w), top + 1, buffer);
    for (int c = 0; c < 4; ++c)
        text(left + s + c * w, top + h, kCycleHeaders[c]);
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 4; ++c) {
            SpiralDateText(buffer, SpiralCalendarCell(base, r, c));
            text(left + 2 + c * w, top + (2 + r) * h, buffer);
        }

    // The caller's objects go back into the DC before ours are deleted, since a GDI object must
    // not be deleted while it is selected.
    SetBkMode(dc, oldMode);
    SetTextColor(dc, oldColor);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldFont);
    DeleteObject(pen);
    DeleteObject(fill);
    DeleteObject(font);
}

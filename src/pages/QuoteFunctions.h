// The functions every quote view shares: the value of a quote column for an
// instrument, the row sorts of the quote table,
// paging through a block, the price colour and the cell writers.
#pragma once

#include "foundation/DateTime.h"
#include "foundation/FixedText.h"
#include "marketdata/MarketTypes.h"
#include "platform/Gdi.h"

#include <cstdint>
#include <string>

constexpr int kQuoteColumnCount = 88;
constexpr int kQuoteColumnTitleSize = 16;
// The GBK title of a column id 0-87 (16 bytes, NUL padded); "" for others.
const char* QuoteColumnTitle(int column);

// True with the column's value in out; false when the instrument has none
// (out untouched, except as the column's rules say).
bool GetQuoteColumnValue(STKPTR instrument, int column, double& out);

struct BondInfoRecord;
// The net basis of a bond at bondPrice (shown units) against the bond futures
// contract of futuresCode with conversion factor cf (x 1,000,000), and the
// days to the contract's expiry counted inclusive; false when an input is missing.
bool BondNetBasisAt(const BondInfoRecord& bond, double bondPrice, const char* futuresCode, int32_t cf,
                    double& basis, int& days);

// The day steps of packed dates (MinuteTimeAddDay, MinuteTimeSubDay,
// MinuteTimeIsValid) are those of foundation/DateTime.h.

// In-place sorts of count block rows; flag set: ascending (block order and
// code) or largest first (columns).
void SortRowsByBlockOrder(BLKSTKPTR* rows, int count, bool flag);
void SortRowsByCode(BLKSTKPTR* rows, int count, bool flag);
void SortRowsByColumn(BLKSTKPTR* rows, int count, bool flag, int column);
// Values and the parallel rows together; flag set: largest first.
void CocktailSortValuesAndRows(BLKSTKPTR* rows, double* values, int count, bool flag);
void ShellSortValuesAndRows(BLKSTKPTR* rows, double* values, int count, bool flag);
// The n best values (largest with flag set) with their instruments to the front, in order.
void PartialSortTopValues(STKPTR* instruments, double* values, int count, int n, bool flag);

STKPTR NextInstrumentInBlock(uint16_t blockId, STKPTR current);
STKPTR PrevInstrumentInBlock(uint16_t blockId, STKPTR current);

// A large amount in the quote views' short form: "%.2f万亿", "%.2f亿",
// "%.2f万" by the size of |v|, else "%.2f" (GBK).
std::string FormatScaledAmount(double v);

// The rise, flat or fall colour of a raw price against a raw reference.
COLORREF PriceColor(int32_t value, int32_t reference);
// The text colour of a flashing cell that is not drawn inverted: the rise,
// fall and flat colours and the volume colour turn to their flash twins.
COLORREF FlashTextColor(COLORREF c);

// Alignment 0 centres, 2 puts the text at the right (bottom) edge, others at
// the left (top). A text that does not fit shows "***", which may reach past
// the rectangle. Both give the x just right of what they wrote.
int DrawCellText(HDC dc, const RECT& rect, const char* text, int hAlign, int vAlign);
int DrawCellTextPair(HDC dc, const RECT& rect, COLORREF colorA, COLORREF colorB, const char* textA,
                     const char* textB, int hAlign, int vAlign);

class TComponent;
// Adds the instrument to a user block the user picks, then tells every view.
void AddInstrumentToChosenBlock(TComponent* owner, STKPTR instrument);

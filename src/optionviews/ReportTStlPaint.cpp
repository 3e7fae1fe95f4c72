// Cells, titles and the top strip of the option table.
#include "optionviews/ReportTStl.h"

#include "controls/XPComboBox.h"
#include "foundation/DisplaySettings.h"
#include "foundation/TimeZoneMgr.h"
#include "marketdata/DataAccess.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "options/OptionsCalculator.h"
#include "pages/QuoteFunctions.h"
#include "controls/ModalFlags.h"
#include "platform/MessageBox.h"
#include "platform/Printer.h"
#include "platform/Text.h"
#include "views/InkPicture.h"
#include "views/ViewServices.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>


namespace {

// Colour numbers count from 1 while the table counts from 0, so Tint(1) reads ColorTable[0]. n
// must be at least 1.
COLORREF Tint(int n) { return ColorTable[n - 1]; }

// The format must consume exactly one double. snprintf cuts longer results to 63 characters, so
// the buffer cannot overflow.
std::string Format(const char* fmt, double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

// Display decimals of the name table are clamped before they make a format.
std::string PriceFormat(const NameTableEntry* e)
{
    char fmt[8];
    // With 2 decimals this builds "%.2f". The clamp keeps the precision to one digit, so the
    // format fits the 8-byte buffer; a null entry gets 2 decimals.
    std::snprintf(fmt, sizeof fmt, "%%.%df", std::clamp<int>(e ? e->decimals : 2, 0, 8));
    return fmt;
}

// A strike in the underlying's price format: 72000, 3900.00.
std::string StrikePrice(double strike, const NameTableEntry* underlying)
{
    return Format(PriceFormat(underlying).c_str(), strike);
}

// A failed lookup and a zero date both give dashes. Otherwise the fields are zero-padded to a
// fixed width: 5 March 2024 becomes 20240305.
std::string DateText(bool ok, BarTime d)
{
    if (!ok || d == 0)
        return "---";
    const int day = BarTimeDay(d), month = BarTimeMonth(d), year = BarTimeYear(d);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", year, month, day);
    return buf;
}

// The trading system's code when the market has one for the instrument.
std::string TradingCode(STKPTR s, const NameTableEntry& e)
{
    const TradeCodeEntry* t = GetTradeCode(s);
    // strnlen bounds the copy by the array size, because a code that fills the whole field leaves
    // no room for a terminating zero. An empty trading code falls through to the name table's
    // code.
    if (t && t->code[0])
        return std::string(t->code, strnlen(t->code, sizeof t->code));
    return std::string(e.code, strnlen(e.code, sizeof e.code));
}

std::string QuoteTime(STKPTR s, double value)
{
    TickTime t = 0;
    // The double carries the bytes of a TickTime, not a numeric time, so they are copied out
    // unchanged. A cast would convert the number and give a meaningless time.
    std::memcpy(&t, &value, sizeof t);
    CTimeFields f;
    // The time is shifted from the market's clock to the reference clock before it is split into
    // hours, minutes and seconds.
    f.FromTickTime(CReferMgr::Instance().MarketToReferTickTime(s.market, t));
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", f.hour % 100, f.minute % 100, f.second % 100);
    return buf;
}

// Draws the bottom and right edges, leaving the other two to the neighbouring cells, so adjoining
// lines are not doubled. LineTo leaves out its end point, which is why the last call aims at top -
// 1: the pixel at top is then still drawn.
void Borders(HDC dc, const RECT& r)
{
    HPEN pen = CreatePen(PS_SOLID, 1, Tint(26));
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, r.left, r.bottom - 1, nullptr);
    LineTo(dc, r.right - 1, r.bottom - 1);
    LineTo(dc, r.right - 1, r.top - 1);
    // The old pen has to be back in the DC before the delete, since GDI objects must not be
    // deleted while they are selected.
    SelectObject(dc, old);
    DeleteObject(pen);
}

void Fill(HDC dc, const RECT& r, COLORREF c)
{
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

// The current row's frame edges across one cell.
void FrameEdges(HDC dc, const RECT& r, bool left, bool right)
{
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 0));
    HGDIOBJ old = SelectObject(dc, pen);
    // Both lines start one pixel left of the cell, over the previous cell's right border, so that
    // the frame runs unbroken across adjoining cells. The vertical ends are drawn when the caller
    // asks for them.
    MoveToEx(dc, r.left - 1, r.top, nullptr);
    LineTo(dc, r.right, r.top);
    MoveToEx(dc, r.left - 1, r.bottom - 1, nullptr);
    LineTo(dc, r.right, r.bottom - 1);
    if (left) {
        MoveToEx(dc, r.left + 1, r.top, nullptr);
        LineTo(dc, r.left + 1, r.bottom);
    }
    if (right) {
        MoveToEx(dc, r.right - 2, r.top, nullptr);
        LineTo(dc, r.right - 2, r.bottom);
    }
    SelectObject(dc, old);
    DeleteObject(pen);
}

} // namespace

// The selection colour comes first, when bit 1 of SelectedRowParam is set, and leaves out the
// fixed columns. Otherwise the sign of the moneyness chooses among tints 65, 66 and 67, with 17
// when it cannot be worked out.
COLORREF TReportTStl::RowBackground(int row, const TStlOpt& entry, bool fixedCol) const
{
    if (row == CurrentRow && !fixedCol && (SelectedRowParam & 1)) {
        COLORREF c = Tint(64);
        // A COLORREF holds blue in bits 16 to 23. The current option's side gets 50 more blue,
        // masked to one byte so that nothing spills over: 100 becomes 150, and 230 wraps to 24.
        if (entry.Matches(Attr.Instrument))
            c = (c & 0x00FFFF) | ((((c >> 16) & 0xFF) + 50) & 0xFF) << 16;
        return c;
    }
    int money = 0;
    if (!GetOptionsCalculator() || !GetOptionsCalculator()->GetMoneyness(entry.Stk(), money))
        return Tint(17);
    return money > 0 ? Tint(65) : money == 0 ? Tint(66) : Tint(67);
}

// Returns the text and sets the colour for one column id. The colour gets its default before the
// first return, so callers can use it even when the text is dashes. DrawCell also calls this for
// the two halves of a paired column.
std::string TReportTStl::CellText(int id, int row, const TStlOpt& entry, COLORREF& color) const
{
    const STKPTR s = entry.Stk();
    color = Tint(20);
    const NameTableEntry* e = GetCodeRecord(s);
    TMarketData* m = GetMarket(s.market);
    if (!e || !m || !m->quotes)
        return "---";
    const RealQuoteRecord& q = m->quotes[s.index];
    const std::string fmt = PriceFormat(e);
    const int32_t prev = GetPrevPrice(e);
    // A unit of zero counts as 1, so the volume columns can divide by it without a check of their
    // own.
    const double unit = e->volumeUnit ? e->volumeUnit : 1;
    double v = 0;
    const bool has = GetQuoteColumnValue(s, id, v);
    OptionsCalculator* calc = GetOptionsCalculator();
    // The colour comes from the raw integer price against the previous price, while the text comes
    // from the column value. A raw zero keeps the default colour, and a zero or missing value
    // shows dashes.
    auto priced = [&](int32_t raw) {
        if (raw != 0)
            color = PriceColor(raw, prev);
        return has && v != 0 ? Format(fmt.c_str(), v) : std::string("---");
    };
    switch (id) {
    case 0: color = Tint(18); return std::to_string(row);
    case 1: color = Tint(47); return e->name;
    case 9: color = Tint(47); return TradingCode(s, *e);
    case 2: return q.prevSettlement ? Format(fmt.c_str(), double(q.prevSettlement) / e->priceDivisor) : "---";
    case 45: return q.prevClose ? Format(fmt.c_str(), double(q.prevClose) / e->priceDivisor) : "---";
    case 3: return priced(q.open);
    case 4: return priced(q.high);
    case 5: return priced(q.low);
    case 6: return priced(q.last);
    case 25: return priced(q.bids[0].price);
    case 26: return priced(q.asks[0].price);
    case 60: return priced(q.averagePrice);
    // Change and percentage take the colour of the last price rather than of their own value.
    // Unlike the price columns, a change of zero is printed, not replaced by dashes.
    case 10:
        if (q.last)
            color = PriceColor(q.last, prev);
        return has ? Format(fmt.c_str(), v) : "---";
    case 11:
        if (q.last)
            color = PriceColor(q.last, prev);
        return has ? Format("%.2f", v) : "---";
    case 7: case 24: case 28: case 29: case 59: case 61:
        color = id == 24 ? Tint(50) : (id == 59 || id == 61) ? Tint(49) : Tint(48);
        return has ? Format("%.0f", v / unit) : "---";
    case 8: case 30:
        color = Tint(49);
        if (!has)
            return "---";
        // Market types 0 and 6 show this column as a scaled amount. Other types show a count
        // divided by the volume unit.
        return m->info.type == 0 || m->info.type == 6 ? FormatScaledAmount(v) : Format("%.0f", v / unit);
    case 31:
        color = Tint(18);
        return has ? QuoteTime(s, v) : "---";
    case 15: case 16: case 17: case 18: case 19:
        if (has)
            color = PriceColor(static_cast<int32_t>(v * 1000), prev);
        return has ? Format(fmt.c_str(), v) : "---";
    case 34: case 35: case 36: case 37: case 38:
        // Ids 34 to 38 map to trades[0] to trades[4], so id 36 reads trades[2]. The recent table
        // may be absent, and then the colour stays at its default.
        if (m->recent && m->recent[s.index].trades[id - 34])
            color = PriceColor(m->recent[s.index].trades[id - 34], prev);
        return has ? Format(fmt.c_str(), v) : "---";
    case 39: case 40: {
        const int32_t limit = id == 39 ? q.upperLimit : q.lowerLimit;
        if (limit)
            color = PriceColor(limit, prev);
        return has ? Format(fmt.c_str(), v) : "---";
    }
    case 12: case 13: return has ? Format("%.2f", v) : "---";
    case 14: case 20: case 21:
        // The percentage is turned into a made-up price around 1000000, so that PriceColor can
        // judge its sign: +1.25 gives 1000125 and -0.5 gives 999950, both compared with 1000000.
        if (has)
            color = PriceColor(static_cast<int32_t>(v * 100 + 1000000), 1000000);
        return has ? Format("%+.2f", v) : "---";
    case 27:
        color = PriceColor(q.settlement, q.prevSettlement);
        return has ? Format(fmt.c_str(), v) : "---";
    case 74: case 75: return has && v > 0 ? Format(fmt.c_str(), v) : "---";
    case 81: {
        if (!has || v <= 0)
            return "---";
        const NameTableEntry* u = calc ? calc->GetUnderlying(s) : nullptr;
        // The strike uses the underlying's decimals. Without a calculator or a known underlying,
        // the option's own name entry supplies the format.
        return StrikePrice(v, u ? u : e);
    }
    case 76: case 77: case 78: {
        BarTime d = 0;
        // Without a calculator ok stays false and d stays 0, which DateText turns into dashes.
        const bool ok = calc && (id == 76   ? calc->GetExpiryDate(s, d)
                                 : id == 77 ? calc->GetExerciseStartDate(s, d)
                                            : calc->GetExerciseEndDate(s, d));
        return DateText(ok, d);
    }
    case 79: {
        int32_t style = -1;
        if (!calc || !calc->GetExerciseStyle(s, style))
            return "---";
        return style == 0 ? u8"欧式"_gbk : style == 1 ? u8"美式"_gbk : style == 2 ? u8"百慕大式"_gbk : std::string("---");
    }
    case 80: {
        int32_t ratio = 0;
        return calc && calc->GetExerciseRatio(s, ratio) ? std::to_string(ratio) : "---";
    }
    default:
        // The paired ids 32 and 33 also end here and get dashes. DrawCell does not use that text:
        // it asks again for the two ids that make up the pair.
        if (id >= 82 && id <= 87)
            return has ? Format("%.2f", v) : "---";
        return "---";
    }
}

// Rows count from 1 below the title row, so row 1 reads RowKeys[0]. An empty string tells DrawCell
// to leave the cell without text.
std::string TReportTStl::StrikeText(int row) const
{
    if (row < 1 || row > static_cast<int>(RowKeys.size()))
        return {};
    // Strikes are scaled by the option's divisor, which need not be the underlying's.
    const NameTableEntry* u = GetCodeRecord(UnderlyingEntry.Stk());
    const auto it = StrikeRows.find(RowKeys[static_cast<size_t>(row - 1)]);
    if (!u || it == StrikeRows.end())
        return {};
    // Both sides of a row share its strike, so either one can supply the divisor. The call is
    // taken when present, otherwise the put.
    const TStlOpt& side = it->second.call.present ? it->second.call : it->second.put;
    const NameTableEntry* o = GetCodeRecord(side.Stk());
    if (!o || !o->priceDivisor)
        return {};
    // A key of 39000000 with a divisor of 10000 gives 3900, printed as 3900.00 when the underlying
    // has two decimals.
    return StrikePrice(double(it->first) / o->priceDivisor, u);
}

// Serves all three grids: the strike column in the middle, calls in DrawGrid1 and puts in
// DrawGrid2. The order of painting matters: the background covers what was there, then come text
// and grid lines, and the current row's frame goes last so that nothing hides it.
void TReportTStl::DrawCell(TMsgDrawGrid* grid, int col, int row, RECT rect)
{
    HDC dc = grid->Canvas()->Handle();
    SetBkMode(dc, TRANSPARENT);
    const bool current = row == CurrentRow && row > 0;
    if (grid == DrawMidGrid1) {
        RECT fill = rect;
        ++fill.right;
        Fill(dc, fill, current && (SelectedRowParam & 1) ? Tint(64) : Tint(34));
        HGDIOBJ old = SelectObject(dc, TitleFont);
        if (row == 0) {
            std::string title = GbkLiteral(kStrikeTitle);
            if (SortSide == 2)
                title += SortDescending ? u8"↓"_gbk : u8"↑"_gbk;
            SetTextColor(dc, SortSide == 2 ? Tint(23) : Tint(22));
            DrawCellText(dc, rect, title.c_str(), 0, 0);
        } else if (const std::string strike = StrikeText(row); !strike.empty()) {
            SetTextColor(dc, Tint(22));
            DrawCellText(dc, rect, strike.c_str(), 0, 0);
        }
        SelectObject(dc, old);
        if (GridLines)
            Borders(dc, rect);
        if (current && (SelectedRowParam & 2))
            FrameEdges(dc, rect, false, false);
        return;
    }
    const bool fixedCol = col < grid->FixedCols();
    RECT fill = rect;
    // The last call column paints its background out to the grid's edge, so no strip of another
    // colour is left between it and the strike column.
    if (grid == DrawGrid1 && col == grid->ColCount() - 1 && fill.right < grid->Width())
        fill.right = grid->Width();
    // Scrolling columns outside the view get a plain fill. The upper test lets one column past the
    // visible count through: with LeftCol 2 and 5 visible columns, column 7 is still drawn.
    if (!fixedCol && (col < grid->LeftCol() || col > grid->LeftCol() + grid->VisibleColCount())) {
        Fill(dc, rect, ColorToRGB(grid->Color()));
        return;
    }
    if (row == 0) {
        Fill(dc, fill, Tint(34));
        DrawColumnTitle(dc, rect, col, grid);
        return;
    }
    TStlStk* r = RowAt(row);
    if (!r) {
        Fill(dc, fill, ColorToRGB(grid->Color()));
        return;
    }
    TStlOpt& entry = grid == DrawGrid1 ? r->call : r->put;
    // A strike may have an option on one side alone. The other side's cells are filled and carry
    // no text.
    if (!entry.present) {
        Fill(dc, fill, Tint(17));
        return;
    }
    // Columns beyond the configured ids get -1, which CellText answers with dashes.
    const int id = col < ColumnCount ? ColumnIds[col] : -1;
    COLORREF bg = RowBackground(row, entry, fixedCol);
    COLORREF fg = Tint(20);
    const std::string text = CellText(id, row, entry, fg);
    bool limit = false;
    if (SelectedRowParam & 4) {
        TMarketData* m = GetMarket(entry.Stk().market);
        if (m && m->quotes) {
            const RealQuoteRecord& q = m->quotes[entry.index];
            // Zero stands both for a column that takes no part and for a price that has not
            // traded. The tests below reject it, so an unset limit of zero cannot match.
            const int32_t value = id == 6 ? q.last : id == 4 ? q.high : id == 5 ? q.low : 0;
            // The high is tested against the upper limit alone and the low against the lower limit
            // alone, while the last price can meet either. If it equals both, the upper limit's
            // colour wins.
            const bool up = value != 0 && value == q.upperLimit && id != 5;
            const bool down = value != 0 && value == q.lowerLimit && id != 4;
            if (up || down) {
                limit = true;
                bg = up ? Tint(21) : Tint(19);
                fg = Tint(42);
            }
        }
    }
    // The limit highlight takes precedence over flashing. Otherwise a flash swaps the whole cell's
    // colours for ids 6 and 24 or in inverted display, and elsewhere changes the text colour.
    if (!limit && IsColumnFlashing(id, entry)) {
        if (InvertDisplay || id == 6 || id == 24) {
            bg = Tint(25);
            fg = Tint(42);
        } else {
            fg = FlashTextColor(fg);
        }
    }
    Fill(dc, fill, bg);
    // A cell that runs past the grid's right edge keeps its background alone, so no cut-off number
    // appears that could be misread.
    if (rect.right > grid->Width())
        return;
    // In an enlarged current row, bid and ask prices and volumes use the big font. The name column
    // has its own font, and the rest, the paired columns included, stay with the normal number
    // font.
    const int zoom = SelectedRowHeightFactor > 1.0 ? 1 : 0;
    HFONT font = id == 1 ? TextFont
                 : (zoom && current && !fixedCol && (id == 25 || id == 26 || id == 28 || id == 29)) ? BigNumberFont
                                                                                                  : NumberFont;
    HGDIOBJ old = SelectObject(dc, font);
    SetTextColor(dc, fg);
    if (id == 32 || id == 33) {
        // Each half keeps its own colour and flashes with its own column.
        const int first = id == 32 ? 25 : 28, second = id == 32 ? 26 : 29;
        COLORREF ca = Tint(20), cb = Tint(20);
        const std::string a = CellText(first, row, entry, ca), b = CellText(second, row, entry, cb);
        if (IsColumnFlashing(first, entry))
            ca = FlashTextColor(ca);
        if (IsColumnFlashing(second, entry))
            cb = FlashTextColor(cb);
        DrawCellTextPair(dc, rect, ca, cb, a.c_str(), b.c_str(), 2, 0);
    } else {
        DrawCellText(dc, rect, text.c_str(), 2, 0);
    }
    SelectObject(dc, old);
    if (GridLines)
        Borders(dc, rect);
    // The three grids together show one frame. Its left end is drawn at the first call column and
    // its right end at the last put column; the strike cell draws neither. The widened rectangle
    // carries the lines across the gap beside the strike column.
    if (current && (SelectedRowParam & 2))
        FrameEdges(dc, grid == DrawGrid1 && col == grid->ColCount() - 1 ? fill : rect,
                   grid == DrawGrid1 && col == 0, grid == DrawGrid2 && col == grid->ColCount() - 1);
}

void TReportTStl::DrawColumnTitle(HDC dc, const RECT& rect, int column, TMsgDrawGrid* grid)
{
    if (column >= ColumnCount)
        return;
    std::string title = QuoteColumnTitle(ColumnIds[column]);
    // The arrow follows the saved sort state, which AfterSort sets once the rows are in order.
    // While a server sort is pending, the title therefore still marks the order on screen.
    const bool sorted = ColumnIds[column] == SavedSortColumn &&
                        ((grid == DrawGrid1 && SavedSortSide == 0) || (grid == DrawGrid2 && SavedSortSide == 1));
    if (sorted)
        title += SavedSortDescending ? u8"↓"_gbk : u8"↑"_gbk;
    HGDIOBJ old = SelectObject(dc, TitleFont);
    SetTextColor(dc, sorted ? Tint(23) : Tint(22));
    // The cell text keeps its own 3-pixel margin: the column widths count on no more.
    DrawCellText(dc, rect, title.c_str(), 2, 0);
    SelectObject(dc, old);
    if (GridLines)
        Borders(dc, rect);
}

// Nothing is painted here: the strip is marked for repainting, and there may be no box yet.
void TReportTStl::PaintTopStrip()
{
    if (StripBox)
        StripBox->Invalidate();
}

// Lays the items out from left to right, with x as the running position. Painting has side
// effects: it moves both combo boxes and updates TitleDate, so a change to the layout here also
// moves controls.
void TReportTStl::DrawTopStrip(HDC dc)
{
    if (XPComboBox1->ItemIndex() < 0)
        return;
    const STKPTR us = UnderlyingEntry.Stk();
    const NameTableEntry* u = GetCodeRecord(us);
    TMarketData* m = GetMarket(us.market);
    if (!u || !m || !m->quotes)
        return;
    const RealQuoteRecord& q = m->quotes[us.index];
    HGDIOBJ old = SelectObject(dc, TitleFont);
    SIZE zero{}, wide{};
    GetTextExtentPoint32(dc, "0", 1, &zero);
    const std::string ce = u8"测"_gbk;
    GetTextExtentPoint32(dc, ce.c_str(), static_cast<int>(ce.size()), &wide);
    // Titles are measured by byte count. A GBK Chinese character takes two bytes, so half its
    // width serves as the width of one byte: the 10-byte name label advances 10 * h.
    const int w = zero.cx, h = wide.cx / 2;
    const int y = XPComboBox1->Top() + (XPComboBox1->Height() - wide.cy) / 2;
    SetBkMode(dc, TRANSPARENT);
    RECT all{0, 0, ClientWidth(), TopStripHeight};
    Fill(dc, all, Tint(68));
    std::vector<int> items = {1, 76, 9, 6, 10, 11};
    if (std::strcmp(u->code, "000300") == 0)
        items.push_back(8);
    else
        items.insert(items.end(), {7, 59});
    // Index 3 is the last price in the list above. Without a trade it gives way to the previous
    // settlement or previous close, so this index has to follow any reordering of the list.
    if (q.last == 0)
        items[3] = IsSettlementPriced(u) ? 2 : 45;
    int x = 5 * h;
    auto text = [&](const std::string& s, COLORREF c) {
        SetTextColor(dc, c);
        TextOut(dc, x, y, s.c_str(), static_cast<int>(s.size()));
    };
    const std::string fmt = PriceFormat(u);
    const int32_t prev = GetPrevPrice(u);
    for (int id : items) {
        if (id == 1) {
            const std::string label = u8"标的名称: "_gbk;
            text(label, Tint(22));
            // The boxes follow the label: XPComboBox2 first, then XPComboBox1 after a gap of h.
            // The next item starts 2 * h past the second box.
            XPComboBox2->SetLeft(x + static_cast<int>(label.size()) * h);
            XPComboBox1->SetLeft(XPComboBox2->Left() + XPComboBox2->Width() + h);
            x = XPComboBox1->Left() + XPComboBox1->Width() + 2 * h;
            continue;
        }
        const std::string title = (id == 76 ? u8"到期日"_gbk : std::string(QuoteColumnTitle(id))) + ": ";
        text(title, Tint(22));
        x += static_cast<int>(title.size()) * h;
        double v = 0;
        const bool has = GetQuoteColumnValue(us, id, v);
        std::string value;
        COLORREF c = Tint(49);
        switch (id) {
        case 2: case 6: case 10: case 45: case 11:
            value = has ? Format(id == 11 ? "%.2f" : fmt.c_str(), v) : "---";
            c = q.last ? PriceColor(q.last, prev) : Tint(20);
            break;
        case 7: case 59: value = has ? Format("%.0f", v) : "---"; break;
        case 8: value = has ? FormatScaledAmount(v) : "---"; break;
        case 9: value = TradingCode(us, *u); break;
        case 76: {
            BarTime d = 0;
            const int pi = static_cast<int>(XPComboBox2->Tag()), ui = static_cast<int>(XPComboBox1->Tag());
            // The tags serve as indexes into the item lists, so both are checked against the
            // current counts first. An index out of range leads to dashes, not to a read past the
            // list.
            bool ok = pi >= 0 && pi < XPComboBox2->Items()->Count() && ui >= 0 && ui < XPComboBox1->Items()->Count() &&
                      GetOptionsCalculator() &&
                      GetOptionsCalculator()->GetSeriesExpiry(XPComboBox2->Items()->Strings(pi),
                                                              XPComboBox1->Items()->Strings(ui), d);
            value = DateText(ok, d);
            // A failed lookup leaves the previous TitleDate in place.
            if (ok && d)
                TitleDate = d;
            break;
        }
        default: break;
        }
        text(value, c);
        // The advance is the text length plus two characters of spacing: "3900.00" moves x by 9
        // digit widths. Ids 8 and 9 are measured with h instead.
        x += (static_cast<int>(value.size()) + 2) * ((id == 9 || id == 8) ? h : w);
    }
    SelectObject(dc, old);
}

void TReportTStl::RefreshAll()
{
    int y = 0;
    // The scroll position is in pixels: the heights of the rows scrolled off, without title row 0.
    // With TopRow 4, rows 1 to 3 are added. The columns below work the same way, starting after
    // the fixed ones.
    for (int i = 1; i < DrawGrid1->TopRow() && i < DrawGrid1->RowCount(); ++i)
        y += DrawGrid1->RowHeights(i);
    ScrollBar2->SetPosition(y);
    int x = 0;
    for (int c = DrawGrid1->FixedCols(); c < DrawGrid1->LeftCol() && c < DrawGrid1->ColCount(); ++c)
        x += DrawGrid1->ColWidths(c);
    ScrollBar1->SetPosition(x);
    // Read back from the bar rather than taken from x, so that it matches the position the control
    // actually holds.
    LastHScrollPos = ScrollBar1->Position();
    for (TMsgDrawGrid* g : {DrawGrid1, DrawMidGrid1, DrawGrid2})
        g->Invalidate();
    PaintTopStrip();
}

// Side 2 stands for the underlying, which has no row and is shown in the strip. Side 1 is the put
// grid and other values mean the call grid.
void TReportTStl::RepaintRow(int row, int side)
{
    if (side == 2) {
        PaintTopStrip();
        return;
    }
    TMsgDrawGrid* g = side == 1 ? DrawGrid2 : DrawGrid1;
    if (!g->HandleAllocated())
        return;
    for (int c = 0; c < g->ColCount(); ++c) {
        const RECT r = g->CellRect(c, row);
        // Cells with an empty rectangle are skipped. FALSE leaves the background unerased, which
        // avoids flicker, as DrawCell fills its cells itself.
        if (r.right > r.left)
            InvalidateRect(g->Handle(), &r, FALSE);
    }
}

void TReportTStl::Print()
{
    {
        // The inner block ends the modal scope and destroys the dialog before the view is
        // captured. A preset PrintFile skips the dialog, and cancelling returns without a message.
        ModalScope modal;
        TPrintDialog dialog(this);
        if (PrintFile.empty() && !dialog.Execute())
            return;
    }
    RECT wr{};
    GetWindowRect(Handle(), &wr);
    const int w = wr.right - wr.left, h = wr.bottom - wr.top;
    Invalidate();
    // Update paints at once instead of waiting for the message loop. The copies below read window
    // pixels, so whatever the dialog had covered must be redrawn first.
    Update();
    TBitmap shot;
    shot.SetWidth(w);
    shot.SetHeight(h);
    bool ok = w > 0 && h > 0;
    // The picture as the user sees it: the view, then its parts over it.
    auto copy = [&](TWinControl* c, int x, int y) {
        if (!c->Visible())
            return;
        HDC src = GetDC(c->Handle());
        // After a first failure the && skips further copies, while a DC that was obtained is still
        // released.
        ok = ok && src && BitBlt(shot.Canvas()->Handle(), x, y, c->Width(), c->Height(), src, 0, 0, SRCCOPY);
        if (src)
            ReleaseDC(c->Handle(), src);
    };
    if (ok) {
        copy(this, 0, 0);
        copy(Panel2, Panel2->Left(), Panel2->Top());
        // The combo boxes are positioned relative to Panel2, so its offset is added to get their
        // place in the picture.
        for (TWinControl* c : {static_cast<TWinControl*>(XPComboBox2), static_cast<TWinControl*>(XPComboBox1)})
            copy(c, Panel2->Left() + c->Left(), Panel2->Top() + c->Top());
        for (TMsgDrawGrid* g : {DrawGrid1, DrawMidGrid1, DrawGrid2})
            copy(g, g->Left(), g->Top());
    }
    TPrinter* printer = Printer();
    if (!PrintFile.empty())
        printer->SetOutputFile(PrintFile);
    if (ok && printer->BeginDoc()) {
        const int W = printer->PageWidth(), H = printer->PageHeight();
        const int mx = W / 20, my = H / 20;
        const int pw = W - 2 * mx, ph = H - 2 * my;
        // The picture is turned when page and view have opposite orientations. A 1200 x 800 view
        // on a 3600 x 5400 area is turned to 800 x 1200; the scale is 4.5 and the result 3599 x
        // 5399. A square page area or view is not turned.
        const bool turn = pw != ph && w != h && ((pw > ph) != (w > h));
        const int sw = turn ? h : w, sh = turn ? w : h;
        const double scale = std::min(static_cast<double>(pw) / sw, static_cast<double>(ph) / sh);
        const int iw = static_cast<int>(sw * scale) - 1, ih = static_cast<int>(sh * scale) - 1;
        printer->Canvas()->Pen()->SetColor(clBlack);
        // Backgrounds print as paper, everything else as ink.
        const COLORREF paper[] = {Tint(17), Tint(34), Tint(63), Tint(64)};
        TBitmap mono;
        MakeInkPicture(shot.Canvas()->Handle(), w, h, turn, [&](COLORREF px) {
            // Colours are compared for exact equality, so a changed background tint needs the same
            // change in the list. CLR_INVALID, GDI's answer for a pixel it cannot read, counts as
            // paper.
            return px == CLR_INVALID || std::find(std::begin(paper), std::end(paper), px) != std::end(paper) ||
                   (turn && px == GetSysColor(COLOR_BTNFACE));
        }, mono);
        printer->Canvas()->StretchDraw(RECT{mx, my, mx + iw, my + ih}, &mono);
        ok = printer->EndDoc();
    } else {
        ok = false;
    }
    if (!ok)
        ShowBox(Handle(), u8"资源不足，无法打印。  "_gbk, u8"提示", MB_ICONERROR | MB_TOPMOST);
}

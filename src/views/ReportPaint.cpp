// Columns and cell painting of the quote table.
#include "views/ColumnSets.h"
#include "views/Report.h"
#include "views/ViewServices.h"

#include "foundation/ChartHelpers.h"
#include "foundation/ConfigureMgr.h"
#include "foundation/DisplaySettings.h"
#include "foundation/TimeZoneMgr.h"
#include "marketdata/Blocks.h"
#include "marketdata/DataAccess.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "pages/QuoteFunctions.h"
#include "platform/Ini.h"
#include "platform/Text.h"
#include "platform/Time.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

COLORREF Color(int n) { return ColorTable[n - 1]; }

constexpr int kSelectedRowBackground = 1;
constexpr int kSelectedRowFrame = 2;
constexpr int kLimitHighlight = 4;

struct Measure {
    int width = 0, height = 0;
};

Measure MeasureText(HDC dc, HFONT font, const char* text)
{
    HGDIOBJ old = SelectObject(dc, font);
    SIZE s{};
    GetTextExtentPoint32(dc, text, static_cast<int>(std::strlen(text)), &s);
    SelectObject(dc, old);
    return {s.cx, s.cy};
}

HFONT MakeFont(const FontEntry& f, int height, const char* face)
{
    return CreateFont(-height, 0, 0, 0, (f.style & 1) ? 700 : 400, (f.style & 2) != 0, (f.style & 4) != 0,
                      (f.style & 8) != 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
}

// The title that a column counts for its width in some sets.
const char8_t* WidthTitle(int set, bool setByKind, int id)
{
    if (set == 6 && setByKind) {
        if (id == 2)
            return u8"昨收/昨结";
        if (id == 8)
            return u8"额/仓";
    }
    if ((set == 12 || set == 13) && id == 2)
        return u8"昨收";
    if ((set == 12 || set == 13) && id == 8)
        return u8"成交金额";
    if (set == 7 && id == 27)
        return u8"均价";
    if (set == 7 && id == 30)
        return u8"订货差";
    if ((set == 1 || set == 4 || set == 10) && id == 2)
        return u8"昨收";
    return nullptr;
}

// A price's decimals: the name table's byte, clamped.
int PriceDecimals(int decimals) { return std::clamp(decimals, 0, 8); }

std::string Amount(double v, bool stockMarket, double unit)
{
    if (!stockMarket)
        return FormatFixed(v / unit, 0);
    return FormatScaledAmount(v);
}

COLORREF SignColor(double v)
{
    const long long cents = std::llround(v * 100);
    return cents > 0 ? Color(21) : cents < 0 ? Color(19) : Color(20);
}

// The bottom and right borders of a cell in the grid-line colour.
void CellBorders(HDC dc, const RECT& rect)
{
    HPEN pen = CreatePen(PS_SOLID, 1, Color(26));
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, rect.left, rect.bottom - 1, nullptr);
    LineTo(dc, rect.right - 1, rect.bottom - 1);
    LineTo(dc, rect.right - 1, rect.top - 1);
    SelectObject(dc, old);
    DeleteObject(pen);
}

} // namespace

class ReportPainter {
public:
    static CellPaint Look(TReport& v, int col, int row, bool selected);
    static void Paint(TReport& v, HDC dc, const RECT& rect, const CellPaint& look);
    // A cell's background, as Paint fills it.
    static void Fill(HDC dc, RECT rect, COLORREF bg);
    // A cell's text and frame over its background; the x just right of
    // the text's ink.
    static int Content(TReport& v, HDC dc, const RECT& rect, const CellPaint& look);
    static void Title(TReport& v, HDC dc, const RECT& rect, int col);
};

void TReport::MakeFonts()
{
    for (HFONT* f : {&NameFont, &NumberFont, &TitleFont, &BigNumberFont}) {
        if (*f)
            DeleteObject(*f);
        *f = nullptr;
    }
    const int step = std::clamp(Attr.TableZoom, 1, 10) - 1;
    const FontEntry& name = FontTable[11];
    const FontEntry& number = FontTable[12];
    const FontEntry& title = FontTable[13];
    NameFont = MakeFont(name, name.height + step, name.face);
    NumberFont = MakeFont(number, number.height + step, number.face);
    TitleFont = MakeFont(title, title.height + step, title.face);
    SelectedRowZoom = ConfigureMgr::Instance()->GetInt(6, "UI", "BSZoom2", 0);
    SelectedRowParam = ConfigureMgr::Instance()->GetInt(6, "UI", "SelectedRowParam", 1);
    const bool bitmapFace = strcasecmp(number.face, "System") == 0 || strcasecmp(number.face, "Fixedsys") == 0;
    BigNumberFont = MakeFont(number, number.height + step + std::max(SelectedRowZoom, 0) + (bitmapFace ? 3 : 0),
                             bitmapFace ? "Arial" : number.face);
    SelectedRowFactor = 1.0;
    if (SelectedRowZoom > 0) {
        HDC dc = GetDC(nullptr);
        const int big = MeasureText(dc, BigNumberFont, "8").height;
        const int base = std::max({MeasureText(dc, NameFont, u8"字"_gbk.c_str()).height,
                                   MeasureText(dc, TitleFont, u8"字"_gbk.c_str()).height,
                                   MeasureText(dc, NumberFont, "8").height});
        ReleaseDC(nullptr, dc);
        SelectedRowFactor = static_cast<double>(big + 8) / (base + 6);
    }
    SelectedRowHeightFactor = SelectedRowFactor;
}

void TReport::ApplyColumnSet()
{
    if (!ShownBlock || !ColumnSetTable || ShownBlock->marketIndex >= MarketCount)
        return;
    const int set = ColumnSetOfBlock(*ShownBlock);
    const bool byKind = ShownBlock->kind == BLOCK_SHARED || ShownBlock->kind == BLOCK_USER;
    ColumnSetTableType& t = *ColumnSetTable;
    HDC dc = GetDC(nullptr);
    const Measure tw = MeasureText(dc, TitleFont, u8"字"_gbk.c_str());
    const Measure nw = MeasureText(dc, NameFont, u8"字"_gbk.c_str());
    const Measure dw = MeasureText(dc, NumberFont, "8");
    const Measure bw = MeasureText(dc, BigNumberFont, "8");
    HGDIOBJ old = SelectObject(dc, NameFont);
    const int widestName = WidestMemberName(dc, *ShownBlock);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    const int count = std::clamp(t.counts[set], 1, kMaxSetColumns);
    Attr.ColumnCount = count;
    DrawGrid1->SetColCount(count);
    for (int i = 0; i < count; ++i) {
        const int id = t.ids[set][i];
        Attr.Columns[i] = static_cast<uint8_t>(id < 0 || id > 255 ? 255 : id);
        const int w = std::max(t.widths[set][i], 0);
        int value = w * dw.width;
        if (id == 1)
            value = std::max((w + 1) / 2 * nw.width, widestName + 3); // the cell keeps 3 pixels on the right
        else if (id == 25 || id == 26 || id == 28 || id == 29)
            value = w * bw.width;
        const char8_t* special = WidthTitle(set, byKind, id);
        const std::string title = special ? GbkLiteral(special) : std::string(ColumnTitle(id));
        const int titleWidth = (static_cast<int>(title.size()) + 3) / 2 * tw.width;
        DrawGrid1->SetColWidths(i, std::max(value, titleWidth) + 6);
    }
    Attr.SortColumn = t.sort[set];
    Attr.FixedColumns = std::clamp(t.fixed[set], 0, count - 1);
    DrawGrid1->SetFixedCols(Attr.FixedColumns);
    DrawGrid1->SetDefaultRowHeight(std::max({tw.height, nw.height, dw.height}) + 6);
    DropCellCache();
}

CellPaint ReportPainter::Look(TReport& v, int col, int row, bool selected)
{
    CellPaint p;
    const bool fixedCol = col < v.DrawGrid1->FixedCols();
    const bool selectedRow = row == v.DrawGrid1->Row() && !fixedCol;
    if (selectedRow)
        p.bg = (SelectedRowParam & kSelectedRowBackground) ? Color(64) : Color(17);
    else
        p.bg = row == 0 ? Color(34) : row % 2 == 0 ? Color(63) : Color(17);
    p.fg = Color(20);
    p.font = v.NumberFont;
    if (row == 0 || v.RowCount == 0 || row - 1 >= v.RowCount) {
        p.text = row == 0 ? "" : "   ";
        return p;
    }
    const int id = col < v.Attr.ColumnCount ? v.Attr.Columns[col] : 255;
    const ReportRow& rr = v.Rows[static_cast<size_t>(row - 1)];
    const STKPTR s = rr.Stk();
    TMarketData* m = GetMarket(s.market);
    const NameTableEntry* e = GetCodeRecord(s);
    if (!m || !e || !m->quotes) {
        p.text = "---";
        return p;
    }
    const RealQuoteRecord& q = m->quotes[s.index];
    const int decimals = PriceDecimals(e->decimals);
    const int32_t prev = GetPrevPrice(e);
    const double unit = e->volumeUnit ? e->volumeUnit : 1;
    double value = 0;
    const bool has = GetQuoteColumnValue(s, id, value);
    auto priced = [&](int32_t raw) { p.fg = PriceColor(raw, prev); };
    p.text = has ? FormatFixed(value, decimals) : "---";
    switch (id) {
    case 0:
        p.text = std::to_string(row);
        p.fg = Color(18);
        break;
    case 1:
        p.text = e->name;
        p.fg = Color(47);
        p.font = v.NameFont;
        break;
    case 9: {
        const TradeCodeEntry* tc = GetTradeCode(s);
        p.text = tc && tc->code[0] ? std::string(tc->code, strnlen(tc->code, sizeof tc->code)) : std::string(e->code);
        p.fg = Color(47);
        break;
    }
    case 3: priced(q.open); break;
    case 4: priced(q.high); break;
    case 5: priced(q.low); break;
    case 6:
    case 10: priced(q.last); break;
    case 25: priced(q.bids[0].price); break;
    case 26: priced(q.asks[0].price); break;
    case 60: priced(q.averagePrice); break;
    case 11:
        if (has)
            p.text = FormatFixed(value, 2);
        priced(q.last);
        break;
    case 27: {
        if (has && (m->marketId == 2300 || m->marketId == 2310 || m->marketId == 21004) &&
            std::strncmp(e->code, "0401", 4) == 0 && q.settlement % 100 != 0)
            p.text = FormatFixed(value, 2);
        p.fg = PriceColor(q.settlement, q.prevSettlement);
        break;
    }
    case 7:
    case 24:
    case 28:
    case 29:
    case 59:
    case 61:
        if (has)
            p.text = FormatFixed(value / unit, 0);
        p.fg = id == 24 ? Color(50) : (id == 59 || id == 61) ? Color(49) : Color(48);
        break;
    case 8:
    case 30:
    case 49:
    case 50:
    case 51:
    case 52:
    case 53:
    case 54:
    case 55:
        if (has)
            // A futures day's turnover runs to ten digits: scaled like a stock's, it fits its cell.
            p.text = Amount(value, id == 8 || m->info.type == 0 || m->info.type == 6, unit);
        p.fg = Color(49);
        break;
    case 14:
    case 20:
    case 21:
        if (has)
            p.text = FormatFixed(value, 2, true);
        p.fg = has ? SignColor(value) : Color(20);
        break;
    case 15:
    case 16:
    case 17:
    case 18:
    case 19:
        if (has)
            p.fg = PriceColor(static_cast<int32_t>(value * 1000), 0);
        break;
    case 31: {
        TickTime t = 0;
        std::memcpy(&t, &value, sizeof t);
        if (has) {
            CTimeFields f;
            f.FromTickTime(CReferMgr::Instance().MarketToReferTickTime(s.market, t));
            char buf[16];
            std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", f.hour % 100, f.minute % 100, f.second % 100);
            p.text = buf;
        }
        p.fg = Color(18);
        break;
    }
    case 32:
    case 33: {
        p.pair = true;
        const bool volumes = id == 33;
        const PriceVolume& b = q.bids[0];
        const PriceVolume& a = q.asks[0];
        auto text = [&](const PriceVolume& pv) {
            if (volumes)
                return pv.volume ? FormatFixed(pv.volume / unit, 0) : std::string("-");
            return pv.price && pv.price != kInvalidPrice ? FormatFixed(pv.price / double(e->priceDivisor ? e->priceDivisor : 1), decimals)
                                                         : std::string("-");
        };
        p.text = text(b);
        p.textB = text(a);
        p.fg = volumes ? Color(48) : PriceColor(b.price, prev);
        p.fgB = volumes ? Color(48) : PriceColor(a.price, prev);
        if (volumes && v.IsCellFlashing(28, row - 1))
            p.fg = Color(39);
        if (volumes && v.IsCellFlashing(29, row - 1))
            p.fgB = Color(39);
        if (!volumes && v.IsCellFlashing(25, row - 1))
            p.fg = FlashTextColor(p.fg);
        if (!volumes && v.IsCellFlashing(26, row - 1))
            p.fgB = FlashTextColor(p.fgB);
        break;
    }
    case 34:
    case 35:
    case 36:
    case 37:
    case 38:
        if (m->recent)
            priced(m->recent[s.index].trades[id - 34]);
        break;
    case 39: priced(q.upperLimit); break;
    case 40: priced(q.lowerLimit); break;
    case 41:
    case 42:
    case 43:
    case 44: p.text = "---"; break;
    case 47:
    case 48:
    case 62:
        if (has)
            p.text = FormatFixed(value, 4);
        break;
    case 65:
    case 66:
    case 67:
    case 68:
    case 69:
    case 70:
    case 71:
    case 72:
    case 73:
        if (has && value != 0) {
            p.text = FormatFixed(value, 3, true);
            p.fg = value >= 0 ? Color(21) : Color(19);
        } else if (has) {
            p.text = FormatFixed(value, 3);
        }
        break;
    case 74:
    case 75:
    case 81: p.text = has && value > 0 ? FormatFixed(value, decimals) : "---"; break;
    case 76:
    case 77:
    case 78: p.text = has && value > 0 ? FormatFixed(value, 0) : "---"; break;
    case 79: {
        static const char8_t* const kinds[] = {u8"欧式", u8"美式", u8"百慕大式"};
        const int k = has ? static_cast<int>(value) : -1;
        p.text = k >= 0 && k <= 2 ? GbkLiteral(kinds[k]) : "---";
        break;
    }
    case 80: p.text = has ? std::to_string(static_cast<int>(value)) : "---"; break;
    case 2:
    case 45: break;
    default:
        if (id >= 88) {
            p.text = "---";
        } else if (id >= 82 || id == 12 || id == 13 || id == 22 || id == 23 || id == 46 || id == 56 || id == 57 ||
                   id == 58 || id == 63 || id == 64) {
            if (has)
                p.text = FormatFixed(value, 2);
            if (id == 58 && has)
                p.fg = value >= 0 ? Color(21) : Color(19);
        }
        break;
    }
    bool highlighted = false;
    if ((SelectedRowParam & kLimitHighlight) && (id == 4 || id == 5 || id == 6)) {
        const int32_t price = id == 6 ? q.last : id == 4 ? q.high : q.low;
        const bool up = price != 0 && price == q.upperLimit && id != 5;
        const bool down = price != 0 && price == q.lowerLimit && id != 4;
        if (up || down) {
            p.bg = up ? Color(21) : Color(19);
            p.fg = Color(42);
            highlighted = true;
        }
    }
    if (!highlighted && v.IsCellFlashing(id, row - 1)) {
        p.flash = true;
        if (v.InvertDisplay || id == 6 || id == 24) {
            p.bg = Color(25);
            p.fg = Color(42);
        } else {
            p.fg = FlashTextColor(p.fg);
        }
    }
    if ((id == 25 || id == 26 || id == 28 || id == 29) && selectedRow && SelectedRowZoom >= 1)
        p.font = v.BigNumberFont;
    if (selectedRow && (SelectedRowParam & kSelectedRowFrame)) {
        p.frameTop = true;
        p.frameLeft = col == 0;
        p.frameRight = col == v.DrawGrid1->ColCount() - 1;
    }
    (void)selected;
    return p;
}

void ReportPainter::Paint(TReport& v, HDC dc, const RECT& rect, const CellPaint& look)
{
    Fill(dc, rect, look.bg);
    Content(v, dc, rect, look);
}

void ReportPainter::Fill(HDC dc, RECT rect, COLORREF bg)
{
    rect.right += 1;
    FillSolid(dc, rect, bg);
}

int ReportPainter::Content(TReport& v, HDC dc, const RECT& rect, const CellPaint& look)
{
    HGDIOBJ oldFont = SelectObject(dc, look.font ? look.font : v.NumberFont);
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColor = SetTextColor(dc, look.fg);
    // The cell text keeps its own 3-pixel margin: the column widths count on no more.
    int ink = rect.left;
    if (look.pair)
        ink = DrawCellTextPair(dc, rect, look.fg, look.fgB, look.text.c_str(), look.textB.c_str(), 2, 0);
    else if (look.text == "   ")
        TextOut(dc, rect.left + 1, rect.top + 1, "   ", 3);
    else
        ink = DrawCellText(dc, rect, look.text.c_str(), 2, 0);
    SetTextColor(dc, oldColor);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
    if (v.GridLines)
        CellBorders(dc, rect);
    if (look.frameTop) {
        HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 0));
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, rect.left, rect.top, nullptr);
        LineTo(dc, rect.right, rect.top);
        MoveToEx(dc, rect.left, rect.bottom - 1, nullptr);
        LineTo(dc, rect.right, rect.bottom - 1);
        if (look.frameLeft) {
            MoveToEx(dc, rect.left, rect.top, nullptr);
            LineTo(dc, rect.left, rect.bottom);
        }
        if (look.frameRight) {
            MoveToEx(dc, rect.right - 1, rect.top, nullptr);
            LineTo(dc, rect.right - 1, rect.bottom);
        }
        SelectObject(dc, old);
        DeleteObject(pen);
    }
    return ink;
}

void ReportPainter::Title(TReport& v, HDC dc, const RECT& rect, int col)
{
    Fill(dc, rect, Color(34));
    const int id = col < v.Attr.ColumnCount ? v.Attr.Columns[col] : 255;
    std::string title = ColumnTitle(id);
    TMarketData* m = v.ShownBlock ? GetMarket(static_cast<uint8_t>(v.ShownBlock->marketIndex)) : nullptr;
    if (m && m->info.type == 5) {
        static const std::pair<int, const char8_t*> kFutures[] = {{2, u8"前均"},  {6, u8"现价"},   {24, u8"现量"},
                                                               {27, u8"均价"}, {30, u8"订货差"}, {59, u8"订货量"}};
        for (const auto& [k, text] : kFutures)
            if (k == id)
                title = GbkLiteral(text);
    }
    const bool sorted = id == v.Attr.SortColumn;
    if (sorted)
        title += v.SortDescending ? u8"↓"_gbk : u8"↑"_gbk;
    if (m) {
        if (const std::string& custom = v.CustomTitle(m->marketId, id); !custom.empty())
            title = custom;
    }
    HGDIOBJ oldFont = SelectObject(dc, v.TitleFont);
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColor = SetTextColor(dc, sorted ? Color(23) : Color(22));
    DrawCellText(dc, rect, title.c_str(), 2, 0);
    SetTextColor(dc, oldColor);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
    if (v.GridLines)
        CellBorders(dc, rect);
}

void TReport::DrawGrid1DrawCell(TObject*, int col, int row, RECT rect, TGridDrawState state)
{
    HDC dc = DrawGrid1->Canvas()->Handle();
    if (!dc)
        return;
    ++CellsPainted;
    if (row == 0) {
        ReportPainter::Title(*this, dc, rect, col);
        return;
    }
    // The grid paints a row's cells from its first column on: there the
    // row's looks are made and its background laid, a fill per run of one
    // colour instead of one per cell.
    TDrawGrid* g = DrawGrid1;
    if (col == (g->FixedCols() > 0 ? 0 : g->LeftCol()))
        LayRowBackground(dc, row);
    const bool laid = row == band_.row && col < static_cast<int>(band_.looks.size()) && band_.laid[col];
    CellPaint look = laid ? std::move(band_.looks[col]) : ReportPainter::Look(*this, col, row, state.Contains(gdSelected));
    if (!laid || band_.ink > rect.left)
        ReportPainter::Fill(dc, rect, look.bg); // what a cell before this one wrote over it goes, as it always did
    band_.ink = std::max(band_.ink, ReportPainter::Content(*this, dc, rect, look) + 2);
    RememberCell(col, row, std::move(look));
}

void TReport::LayRowBackground(HDC dc, int row)
{
    TDrawGrid* g = DrawGrid1;
    band_.row = row;
    band_.ink = 0;
    band_.looks.resize(static_cast<size_t>(g->ColCount()));
    band_.laid.assign(static_cast<size_t>(g->ColCount()), false);
    RECT run{};
    COLORREF runColor = 0;
    auto flush = [&] {
        if (run.bottom > run.top)
            ReportPainter::Fill(dc, run, runColor);
        run = RECT{};
    };
    for (int c = 0; c < g->ColCount(); ++c) {
        if (c == g->FixedCols())
            c = g->LeftCol();
        if (c >= g->ColCount())
            break;
        const RECT rect = g->CellRect(c, row);
        if (rect.bottom <= rect.top)
            break; // out of view
        CellPaint& look = band_.looks[static_cast<size_t>(c)];
        look = ReportPainter::Look(*this, c, row, false);
        band_.laid[static_cast<size_t>(c)] = true;
        if (run.bottom > run.top && (look.bg != runColor || rect.left != run.right + g->GridLineWidth))
            flush();
        if (run.bottom <= run.top) {
            run = rect;
            runColor = look.bg;
        }
        run.right = rect.right;
    }
    flush();
}

CellPaint TReport::LookOf(int col, int row)
{
    return ReportPainter::Look(*this, col, row, row == DrawGrid1->Row());
}

void TReport::RememberCell(int col, int row, CellPaint look)
{
    if (col < 0 || row < 0)
        return;
    if (cellCache_.size() <= static_cast<size_t>(row))
        cellCache_.resize(static_cast<size_t>(row) + 1);
    std::vector<std::optional<CellPaint>>& cells = cellCache_[static_cast<size_t>(row)];
    if (cells.size() <= static_cast<size_t>(col))
        cells.resize(static_cast<size_t>(col) + 1);
    cells[static_cast<size_t>(col)] = std::move(look);
}

void TReport::DropCellCache() { cellCache_.clear(); }

const std::string& TReport::CustomTitle(unsigned marketId, int column)
{
    // Read again after a second: the file is edited by hand, and a repaint
    // asks for every title.
    const uint32_t now = GetTickCount();
    auto [it, fresh] = customTitles_.try_emplace({marketId, column});
    if (fresh || now - it->second.second >= 1000) {
        char key[32];
        std::snprintf(key, sizeof key, "%u_%d", marketId, column);
        char custom[256] = {};
        GetPrivateProfileString("MARKET", key, "", custom, sizeof custom, "..\\cfg\\usersetting.ini");
        it->second = {CutGbk(custom, 126), now};
    }
    return it->second.first;
}

void TReport::RedrawRow(int r, bool onlyIfVisible)
{
    TDrawGrid* g = DrawGrid1;
    const int gridRow = r + g->FixedRows();
    if (gridRow >= g->RowCount() || !g->HandleAllocated())
        return;
    if (onlyIfVisible && (gridRow < g->TopRow() || gridRow > g->TopRow() + VisibleRows()))
        return;
    HDC dc = nullptr;
    auto paint = [&](int col) {
        const RECT rect = g->CellRect(col, gridRow);
        if (rect.right <= rect.left || rect.bottom <= rect.top)
            return;
        CellPaint look = ReportPainter::Look(*this, col, gridRow, gridRow == g->Row());
        if (static_cast<size_t>(gridRow) < cellCache_.size()) {
            const std::vector<std::optional<CellPaint>>& cells = cellCache_[static_cast<size_t>(gridRow)];
            if (static_cast<size_t>(col) < cells.size() && cells[static_cast<size_t>(col)] == look)
                return;
        }
        if (!dc)
            dc = GetDC(g->Handle());
        ++CellsPainted;
        // A cell's fill and text reach past it, over the line the grid draws
        // after the cells of a whole paint: here nothing draws it again.
        const int saved = SaveDC(dc);
        IntersectClipRect(dc, rect.left, rect.top, rect.right, rect.bottom);
        ReportPainter::Paint(*this, dc, rect, look);
        RestoreDC(dc, saved);
        RememberCell(col, gridRow, std::move(look));
    };
    for (int c = 0; c < g->FixedCols() && c < g->ColCount(); ++c)
        paint(c);
    for (int c = g->LeftCol(); c < g->ColCount(); ++c) {
        const RECT rect = g->CellRect(c, gridRow);
        if (rect.right <= rect.left)
            break;
        paint(c);
    }
    if (dc)
        ReleaseDC(g->Handle(), dc);
}

bool TReport::IsFlashing(int r)
{
    if (r < 0 || r >= RowCount)
        return false;
    ReportRow& row = Rows[static_cast<size_t>(r)];
    const int age = FlashClock >= row.FlashStamp ? FlashClock - row.FlashStamp : FlashClock + kFlashClockWrap - row.FlashStamp;
    if (age < kFlashTicks)
        return true;
    row.ChangeFlags = 0;
    return false;
}

bool TReport::IsCellFlashing(int id, int r)
{
    uint32_t bit = 0;
    switch (id) {
    case 6: bit = 0x01; break;
    case 24: bit = 0x02; break;
    case 25: bit = 0x08; break;
    case 26: bit = 0x10; break;
    case 28: bit = 0x20; break;
    case 29: bit = 0x40; break;
    case 7: bit = 0x80; break;
    default: return false;
    }
    if (r < 0 || r >= RowCount || !(Rows[static_cast<size_t>(r)].ChangeFlags & bit))
        return false;
    return IsFlashing(r);
}

void TReport::RedrawSelectionChange(int newRow, int oldRow)
{
    // With a taller selected row the rows between move: only then the grid is repainted whole.
    const bool plainHeight = SelectedRowFactor == 1.0;
    if (plainHeight && newRow < VisibleRows() + DrawGrid1->TopRow() - 1) {
        RedrawRow(newRow - 1, true);
        RedrawRow(oldRow - 1, true);
        return;
    }
    DrawGrid1->Invalidate();
}

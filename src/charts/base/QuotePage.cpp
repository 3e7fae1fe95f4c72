// The quote information page at the top of a chart's side panel: the title
// and the configured quote items as label and value pairs, price items as
// links that hand their price to the order entry.
#include "charts/base/DrawView.h"
#include "charts/trend/TickData.h"
#include "charts/trend/TrendPaintSupport.h"

#include "controls/KestTabSet.h"
#include "foundation/ChartHelpers.h"
#include "foundation/FileHelpers.h"
#include "foundation/FixedText.h"
#include "foundation/GrapPriceMode.h"
#include "foundation/UserMessages.h"
#include "marketdata/Bonds.h"
#include "marketdata/DataAccess.h"
#include "marketdata/DataAgent.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "options/CalcCenter.h"
#include "options/CommonCalculator.h"
#include "pages/FrameServices.h"
#include "pages/QuoteFunctions.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace trendpaint;

namespace {

TMarketData* MarketOf(STKPTR p) { return p.IsValid() && p.market < MarketCount ? Markets[p.market] : nullptr; }

// The hover underline shared by every chart.
struct Underline {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool shown = false;
} g_underline;

int ItemClass(int id)
{
    if ((id >= 1 && id <= 16) || id == 37 || id == 38 || (id >= 43 && id <= 52))
        return 3;
    if (id >= 17 && id <= 21)
        return 2;
    if (id >= 27 && id <= 31)
        return 1;
    if (id == 39 || id == 40)
        return 4;
    return 0;
}

// The hot rect of a half-row item, or -1.
int HotIndexOf(int id)
{
    switch (id) {
    case 4: return 10;
    case 10: return 11;
    case 6: return 12;
    case 8: return 13;
    case 37: return 14;
    case 38: return 15;
    case 43: return 16;
    default: return -1;
    }
}

void AmountText(char* text, size_t size, double amount)
{
    if (amount == 0)
        std::snprintf(text, size, "---");
    else if (amount >= 1e12)
        std::snprintf(text, size, u8"%.2f万亿"_gbk.c_str(), amount / 1e12);
    else if (amount >= 1e8)
        std::snprintf(text, size, u8"%.2f亿"_gbk.c_str(), amount / 1e8);
    else if (amount >= 1e4)
        std::snprintf(text, size, u8"%.2f万"_gbk.c_str(), amount / 1e4);
    else
        std::snprintf(text, size, "%.2f", amount);
}


}  // namespace

// --- items ------------------------------------------------------------------------

std::string TDrawView::QuoteItemLabel(int t)
{
    static const char8_t* const kLabels[52] = {
        u8"最新", u8"均价", u8"涨跌", u8"昨结", u8"幅度", u8"开盘", u8"总手", u8"最高", u8"现手", u8"最低", u8"金额", u8"量比", u8"外盘", u8"内盘",
        u8"委比", u8"委差", u8"买一", u8"买二", u8"买三", u8"买四", u8"买五", u8"", u8"", u8"", u8"", u8"", u8"卖一", u8"卖二", u8"卖三", u8"卖四",
        u8"卖五", u8"", u8"", u8"", u8"", u8"", u8"涨停", u8"跌停", u8"买均", u8"卖均", u8"", u8"", u8"昨收", u8"市盈", u8"市净", u8"换手", u8"均价",
        u8"利率", u8"利息", u8"全价", u8"±BP", u8"金额"};
    // Converted once: every layout of a page asks for its labels.
    static const std::vector<std::string> kGbkLabels = [] {
        std::vector<std::string> gbk;
        for (const char8_t* label : kLabels)
            gbk.push_back(GbkLiteral(label));
        return gbk;
    }();
    if (t < 0 || t >= 52)
        return {};
    const TMarketData* m = MarketOf(Attr.Instrument);
    const MarketGroup* g = m ? m->Group(Attr.Instrument.group) : nullptr;
    if (g && g->type == 204) {
        switch (t + 1) {
        case 11: return u8"订货量"_gbk;
        case 4: return u8"前均"_gbk;
        case 12: return u8"订货差"_gbk;
        case 7: return u8"成交量"_gbk;
        case 9: return u8"现量"_gbk;
        case 1: return u8"现价"_gbk;
        default: break;
        }
    }
    if (t + 1 == 2 && m && m->info.type == 1) {
        const NameTableEntry* e = InstrumentEntry(Attr.Instrument);
        const bool delivery = (m->marketId == 2300 || m->marketId == 2310 || m->marketId == 21004) && e &&
                              std::strncmp(e->code, "0401", 4) == 0;
        if (delivery && m->quotes) {
            int32_t settle = m->quotes[Attr.Instrument.index].settlement;
            if (auto* calc = CalcCenter::Instance()->GetCalculator(0))
                settle = calc->ValidPrice(settle);
            if (settle % 100 != 0)
                return u8"交割(估)"_gbk;
        }
        return u8"结算"_gbk;
    }
    if (m && (m->info.type == 1 || m->info.type == 4)) {
        if (t + 1 == 11)
            return u8"持仓"_gbk;
        if (t + 1 == 12)
            return u8"仓差"_gbk;
    }
    return kGbkLabels[static_cast<size_t>(t)];
}

void TDrawView::FormatQuoteItem(char* text, size_t size, int& colour, int t)
{
    // A page's every paint formats each of its items: the fixed texts go
    // without snprintf's parse.
    if (size > 0) {
        const size_t n = std::min<size_t>(3, size - 1);
        std::memcpy(text, "---", n);
        text[n] = '\0';
    }
    const NameTableEntry* e = InstrumentEntry(Attr.Instrument);
    const TMarketData* m = MarketOf(Attr.Instrument);
    if (!e || !m || !m->quotes || t < 0 || t >= 52)
        return;
    const RealQuoteRecord& q = m->quotes[Attr.Instrument.index];
    const double divisor = std::max<uint32_t>(1, uint32_t(e->priceDivisor));
    const double factor = conversionOn ? conversionFactor : 1.0;
    const int decimals = std::clamp<int>(conversionOn ? conversionDecimals : e->decimals, 0, 8);
    const char priceFormat[] = {'%', '.', char('0' + decimals), 'f', '\0'};
    const int32_t reference = GetPrevPrice(e);
    const double unit = e->volumeUnit ? e->volumeUnit : 1;
    const bool indexGroup = m->IsGroupType10_40_120(Attr.Instrument.group);
    auto priceColour = [&](double raw) { return PriceColorIndex(static_cast<int32_t>(raw), reference) + 1; };
    auto price = [&](int32_t raw) {
        if (raw == 0 || raw == kInvalidPrice)
            return;
        FormatFixed(text, size, raw * factor / divisor, decimals);
        colour = priceColour(raw);
    };
    auto volume = [&](double v, int slot) {
        FormatFixed(text, size, v / unit, 0);
        if (v != 0)
            colour = slot;
        else
            std::snprintf(text, size, "0");
    };
    const CDataAgent* trend = GetDataAgent(trendAgent);
    const int id = t + 1;
    switch (id) {
    case 1: price(q.last); break;
    case 2:
    case 47: {
        if (id == 47 && m->info.type == 1 && strncasecmp(m->info.name, "ZJS", 3) == 0) {
            if (!trend)
                break;
            const double avg = trend->GetAveragePrice(1.0) * factor;
            if (avg != 0) {
                std::snprintf(text, size, priceFormat, avg / divisor);
                colour = priceColour(avg);
            }
            break;
        }
        if (q.last == 0)
            break;
        double value = 0;
        const char* format = priceFormat;
        if (m->info.type == 1 || m->info.type == 5) {
            // The invalid-price marker is no settlement: the average stands in for it.
            const int32_t settlement = q.settlement == kInvalidPrice ? 0 : q.settlement;
            value = settlement ? settlement : q.averagePrice;
            const bool delivery = (m->marketId == 2300 || m->marketId == 2310 || m->marketId == 21004) &&
                                  std::strncmp(e->code, "0401", 4) == 0 && settlement % 100 != 0;
            if (delivery)
                format = "%.2f";
            value = value * factor / divisor;
        } else if (m->info.type == 0 || m->info.type == 6) {
            value = q.volume > 0 ? ScaleRatioToPrice(q.volume, q.turnover, q.last / divisor) * factor : 0;
        } else if (trend) {
            value = trend->GetAveragePrice(1.0) * factor / divisor;
        }
        if (value != 0) {
            std::snprintf(text, size, format, value);
            colour = priceColour(value * divisor);
        }
        break;
    }
    case 3:
        if (q.last != 0 && reference != 0) {
            FormatFixed(text, size, (q.last - reference) * factor / divisor, decimals);
            colour = priceColour(q.last);
        }
        break;
    case 4: price(q.prevSettlement); break;
    case 5:
        if (q.last != 0 && reference != 0) {
            std::snprintf(text, size, "%.2f%%", (q.last - reference) * 100.0 / reference);
            colour = priceColour(q.last);
        }
        break;
    case 6: price(q.open); break;
    case 7: volume(q.volume, 33); break;
    case 8: price(q.high); break;
    case 9: volume(q.lastVolume, 33); break;
    case 10: price(q.low); break;
    case 11:
        if (m->info.type == 1 || m->info.type == 4 || m->info.type == 5) {
            if (q.openInterest)
                std::snprintf(text, size, "%u", q.openInterest);
        } else {
            AmountText(text, size, q.turnover);
        }
        colour = 33;
        break;
    case 12: {
        double value = 0;
        const bool futures = m->info.type == 1 || m->info.type == 4 || m->info.type == 5;
        if (GetQuoteColumnValue(Attr.Instrument, futures ? 30 : 13, value)) {
            std::snprintf(text, size, futures ? "%.0f" : "%.2f", value);
            if (futures)
                colour = 33;
        }
        break;
    }
    case 13:
    case 14: {
        const double v = trend ? (id == 13 ? trend->buyVolume : trend->sellVolume) : 0;
        std::snprintf(text, size, "%.0f", v > 0 ? v / unit : 0.0);
        colour = id == 13 ? 21 : 19;
        break;
    }
    case 15:
    case 16: {
        double b = 0, a = 0;
        if (!indexGroup)
            for (int i = 0; i < 5; ++i) {
                b += q.bids[i].volume;
                a += q.asks[i].volume;
            }
        if (id == 15 && b + a == 0)
            break;
        if (id == 15)
            std::snprintf(text, size, "%+.2f%%", (b - a) * 100 / (b + a));
        else
            std::snprintf(text, size, "%.0f", (b - a) / unit);
        colour = PriceColorIndex(static_cast<int32_t>(b), static_cast<int32_t>(a)) + 1;
        break;
    }
    case 17: case 18: case 19: case 20: case 21:
        if (!indexGroup)
            price(q.bids[id - 17].price);
        break;
    case 22: case 23: case 24: case 25: case 26:
        if (!indexGroup) {
            FormatFixed(text, size, q.bids[id - 22].volume / unit, 0);
            colour = 33;
        }
        break;
    case 27: case 28: case 29: case 30: case 31:
        if (!indexGroup)
            price(q.asks[id - 27].price);
        break;
    case 32: case 33: case 34: case 35: case 36:
        if (!indexGroup) {
            FormatFixed(text, size, q.asks[id - 32].volume / unit, 0);
            colour = 33;
        }
        break;
    case 37: price(q.upperLimit); break;
    case 38: price(q.lowerLimit); break;
    case 43: price(q.prevClose); break;
    case 44:
    case 45:
    case 46: {
        colour = 33;
        if (!m->finance)
            break;
        const FinanceRecord& f = m->finance[Attr.Instrument.index];
        if (id == 46) {
            if (f.tradableShares > 0)
                std::snprintf(text, size, "%.2f%%", q.volume / (f.tradableShares * 100.0));
            break;
        }
        const int32_t p = q.last ? q.last : q.prevClose;
        const double figure = id == 44 ? f.forecastEarningsPerShare : f.netAssetsPerShare;
        if (p != 0 && figure > 0)
            std::snprintf(text, size, "%.2f", p / divisor / figure);
        break;
    }
    case 48:
    case 49:
    case 50:
    case 51: {
        const MarketGroup* group = m->Group(Attr.Instrument.group);
        const bool nominal = group && group->type == 102; // priced through the nominal bond
        const BondInfoRecord* bond = m->bondInfo && m->bondInfo[Attr.Instrument.index].code[0]
                                         ? &m->bondInfo[Attr.Instrument.index]
                                         : nullptr;
        static const BondInfoRecord kNominal{};
        auto yieldAt = [&](double at) {
            return nominal ? CalcNominalBondYield(bond ? *bond : kNominal, at) : CalcBondYieldNow(*bond, at);
        };
        if (id == 49) {
            if (bond) {
                std::snprintf(text, size, "%.2f", bond->accruedInterest * factor);
                colour = 33;
            }
            break;
        }
        const int32_t last = q.last == kInvalidPrice ? 0 : q.last;
        const int32_t at = last ? last : reference;
        if ((!bond && !(nominal && id != 50)) || at == 0 || at == kInvalidPrice)
            break;
        if (id == 48) {
            std::snprintf(text, size, "%.4f", yieldAt(at / divisor) * 100);
            colour = 33;
        } else if (id == 50) {
            std::snprintf(text, size, priceFormat, at * factor / divisor + bond->accruedInterest);
            colour = 33;
        } else if (reference != 0 && reference != kInvalidPrice) {
            const double now = yieldAt(at / divisor), before = yieldAt(reference / divisor);
            if (std::fabs(now - before) < 1e-6) {
                std::snprintf(text, size, "0.000");
            } else {
                std::snprintf(text, size, "%+.3f", (now - before) * 10000 * factor);
                colour = now > before ? 21 : 19;
            }
        }
        break;
    }
    case 52:
        AmountText(text, size, q.turnover);
        colour = 33;
        break;
    default: break; // 39-42
    }
}

// --- painting ------------------------------------------------------------------------

QuotePageImage::~QuotePageImage()
{
    if (!dc)
        return;
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

namespace {

// How far antialiased glyphs may reach past a text's extent.
constexpr int kInkX = 3, kInkY = 2;

bool Meets(const RECT& a, const RECT& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Draws the steps in order; with an area, only those that reach into it
// (the caller clips to the area).
void DrawSteps(HDC dc, const std::vector<QuotePageStep>& steps, const RECT* area)
{
    for (const QuotePageStep& s : steps) {
        if (area && !Meets(s.box, *area))
            continue;
        switch (s.kind) {
        case QuotePageStep::Fill: FillSolid(dc, s.box, s.colour); break;
        case QuotePageStep::Line: {
            ScopedPen pen(dc, PS_SOLID, s.penWidth, s.colour);
            MoveToEx(dc, s.x, s.y, nullptr);
            LineTo(dc, s.x2, s.y2);
            break;
        }
        case QuotePageStep::Text:
        case QuotePageStep::SmoothText:
            SelectObject(dc, s.font);
            SetTextColor(dc, s.colour);
            if (s.kind == QuotePageStep::Text)
                TextOut(dc, s.x, s.y, s.text.data(), static_cast<int>(s.text.size()));
            else
                TextOutAntialiased(dc, s.x, s.y, s.text.data(), static_cast<int>(s.text.size()));
            break;
        }
    }
}

}  // namespace

void TDrawView::MsgPagePaint(TObject*)
{
    if (Panel1->Visible())
        PaintQuotePage();
}

void TDrawView::MarkDetailGrid(bool reloaded)
{
    detailMarked = true;
    detailReloaded |= reloaded;
    frameDraw.Ask();
}

void TDrawView::MarkQuotePage()
{
    quotePageMarked = true;
    frameDraw.Ask();
}

void TDrawView::DrawMarked()
{
    if (quotePageMarked) {
        quotePageMarked = false;
        QuotePageChanged();
    }
}

void TDrawView::QuotePageChanged()
{
    TWinControl* parent = MsgPage->Parent();
    if (!quotePage.dc || !Panel1->Visible() || !MsgPage->Visible() || !parent || !parent->HandleAllocated()) {
        MsgPage->Invalidate();
        return;
    }
    const int oldHeight = MsgPage->Height();
    std::vector<RECT> dirty;
    if (!LayOutQuotePage(dirty) || MsgPage->Height() != oldHeight || quotePage.width != MsgPage->Width()) {
        MsgPage->Invalidate();
        return;
    }
    if (dirty.empty())
        return;
    // Straight onto the window: the rest of the page is already there.
    const RECT bounds = MsgPage->BoundsRect();
    HDC dc = GetDC(parent->Handle());
    if (!dc)
        return;
    IntersectClipRect(dc, bounds.left, bounds.top, bounds.right, bounds.bottom);
    for (const RECT& r : dirty)
        BitBlt(dc, bounds.left + r.left, bounds.top + r.top, r.right - r.left, r.bottom - r.top, quotePage.dc, r.left,
               r.top, SRCCOPY);
    ReleaseDC(parent->Handle(), dc);
}

void TDrawView::PaintQuotePage()
{
    std::vector<RECT> dirty;
    HDC target = MsgPage->Canvas()->Handle();
    if (!LayOutQuotePage(dirty) || !target)
        return;
    RECT shown{0, 0, quotePage.width, quotePage.height}, wanted{};
    if (GetClipBox(target, &wanted) != NULLREGION && wanted.right > wanted.left) {
        shown.left = std::max(shown.left, wanted.left), shown.top = std::max(shown.top, wanted.top);
        shown.right = std::min(shown.right, wanted.right), shown.bottom = std::min(shown.bottom, wanted.bottom);
    }
    // The panel leaves the page's area alone when it erases (the page is
    // opaque), so most rows there are this image's already.
    if (shown.right > shown.left && shown.bottom > shown.top)
        BitBltChangedRows(target, shown.left, shown.top, shown.right - shown.left, shown.bottom - shown.top,
                          quotePage.dc, shown.left, shown.top);
}

bool TDrawView::LayOutQuotePage(std::vector<RECT>& dirty)
{
    const int tab = TabChooser->TabIndex();
    const std::string caption = tab >= 0 && tab < TabChooser->Tabs()->Count() ? TabChooser->Tabs()->Strings(tab) : "";
    if (caption == u8"价"_gbk)
        return false;
    if (caption == u8"资"_gbk)
        PaintBox1->Invalidate();
    std::memset(quoteHotRects, 0, sizeof quoteHotRects);
    const int width = MsgPage->Width(), pageHeight = std::max(1, MsgPage->Height());
    QuotePageImage& page = quotePage;
    const bool fresh = !page.dc || page.width != std::max(1, width) || page.height != pageHeight ||
                       page.fontsMade != ViewFontsMade;
    if (fresh) {
        // Rows past the page's current height are not shown until the page has
        // grown to them (and is laid out again): the image needs only the page.
        if (!page.dc) {
            page.dc = CreateCompatibleDC(nullptr);
            SetBkMode(page.dc, TRANSPARENT);
        } else {
            SelectObject(page.dc, page.oldBitmap);
            DeleteObject(page.bitmap);
        }
        page.width = std::max(1, width);
        page.height = pageHeight;
        page.fontsMade = ViewFontsMade;
        page.bitmap = CreateCompatibleBitmap(page.dc, page.width, page.height);
        page.oldBitmap = SelectObject(page.dc, page.bitmap);
        page.steps.clear();
    }
    HDC dc = page.dc;
    std::vector<QuotePageStep>& steps = page.next;
    steps.clear();
    auto fill = [&](RECT r, COLORREF colour) {
        QuotePageStep& s = steps.emplace_back();
        s.kind = QuotePageStep::Fill;
        s.box = r;
        s.colour = colour;
    };
    auto line = [&](int x1, int y1, int x2, int y2, int penWidth, COLORREF colour) {
        QuotePageStep& s = steps.emplace_back();
        s.kind = QuotePageStep::Line;
        s.x = x1, s.y = y1, s.x2 = x2, s.y2 = y2, s.penWidth = penWidth;
        s.colour = colour;
        s.box = RECT{std::min(x1, x2) - penWidth - 1, std::min(y1, y2) - penWidth - 1, std::max(x1, x2) + penWidth + 1,
                     std::max(y1, y2) + penWidth + 1};
    };
    auto textStep = [&](HFONT font, int x, int y, const char* t, size_t length, const SIZE& extent, COLORREF colour,
                    bool smooth = false) {
        QuotePageStep& s = steps.emplace_back();
        s.kind = smooth ? QuotePageStep::SmoothText : QuotePageStep::Text;
        s.font = font;
        s.x = x, s.y = y;
        s.colour = colour;
        s.text.assign(t, length);
        s.box = RECT{x - kInkX, y - kInkY, x + extent.cx + kInkX, y + extent.cy + kInkY};
    };

    const NameTableEntry* e = InstrumentEntry(Attr.Instrument);
    const TMarketData* m = MarketOf(Attr.Instrument);
    if (!e || !m || !m->quotes) {
        fill(RECT{0, 0, width, pageHeight}, TableColor(1));
        return FinishQuotePage(dirty, fresh, 0);
    }
    fill(RECT{0, 0, width, pageHeight}, TableColor(1));
    SIZE label{}, digit{}, big{};
    HGDIOBJ oldFont = SelectObject(dc, ViewFonts[1]);
    const std::string sample = u8"卖一"_gbk;
    GetTextExtentPoint32(dc, sample.c_str(), static_cast<int>(sample.size()), &label);
    SelectObject(dc, ViewFonts[2]);
    GetTextExtentPoint32(dc, "0", 1, &digit);
    SelectObject(dc, ViewFonts[3] ? ViewFonts[3] : ViewFonts[2]);
    GetTextExtentPoint32(dc, "0", 1, &big);
    const int lw = label.cx, lh = label.cy, vw = 10 * digit.cx, vh = digit.cy;
    const int margin = 5;
    const int rh = std::max(vh, lh) + 4, rh1 = std::max<int>(big.cy, lh) + 4;
    const int e2 = margin + lw + vw; // the value column's end

    auto separator = [&](int& y) {
        line(0, y, width, y, 1, TableColor(14));
        y += 1;
    };
    auto rightText = [&](HFONT font, const char* text, int rightEdge, int y, int rowHeight, COLORREF colour) {
        SelectObject(dc, font);
        SIZE s{};
        const size_t length = std::strlen(text);
        GetTextExtentPoint32(dc, text, static_cast<int>(length), &s);
        const int x = rightEdge - s.cx;
        textStep(font, x, y + (rowHeight - s.cy) / 2, text, length, s, colour);
        return RECT{x, y, x + s.cx, y + rowHeight};
    };
    auto leftText = [&](HFONT font, const std::string& text, int x, int y, int rowHeight, COLORREF colour) {
        SelectObject(dc, font);
        SIZE s{};
        GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &s);
        textStep(font, x, y + (rowHeight - s.cy) / 2, text.data(), text.size(), s, colour);
    };

    // The title.
    SelectObject(dc, ViewFonts[0]);
    char title[64];
    const TradeCodeEntry* trade = GetTradeCode(Attr.Instrument);
    const char* code = trade && trade->code[0] ? trade->code : e->code;
    if (m->IsOptionGroup(Attr.Instrument.group) || m->IsGroupType211(Attr.Instrument.group))
        std::snprintf(title, sizeof title, "%s", code);
    else
        std::snprintf(title, sizeof title, "%s(%s)", e->name, code);
    SIZE titleSize{};
    GetTextExtentPoint32(dc, title, static_cast<int>(std::strlen(title)), &titleSize);
    textStep(ViewFonts[0], (width - titleSize.cx) / 2, 2, title, std::strlen(title), titleSize, TableColor(24), true);
    int y = titleSize.cy + 4;
    separator(y);

    const RealQuoteRecord& q = m->quotes[Attr.Instrument.index];
    char value[64];
    int colour = 20;
    const bool indexLayout = m->IsGroupType10_40_120(Attr.Instrument.group) && (m->info.type == 0 || m->info.type == 6);
    if (indexLayout) {
        static const char8_t* const kLabels[] = {u8"最新指数", u8"指数涨跌", u8"涨跌幅度", u8"昨日收盘", u8"今日开盘",
                                              u8"今日最高", u8"今日最低", u8"总成交量", u8"总成交额"};
        static const int kItems[] = {1, 3, 5, 43, 6, 8, 10, 7, 11};
        for (int i = 0; i < 9; ++i) {
            leftText(ViewFonts[1], GbkLiteral(kLabels[i]), margin, y, rh, TableColor(31));
            colour = 20;
            FormatQuoteItem(value, sizeof value, colour, kItems[i] - 1);
            rightText(ViewFonts[2], value, 2 * lw + 2 * margin + vw, y, rh, TableColor(colour));
            y += rh;
        }
    } else {
        bool anyDeep = false;
        for (int i = 1; i < 5; ++i)
            anyDeep = anyDeep || q.bids[i].price || q.bids[i].volume || q.asks[i].price || q.asks[i].volume;
        const bool showDepth = m->info.type == 0 || m->info.type == 6 || ((m->info.type == 1 || m->info.type == 5) && anyDeep);
        const bool threeLevels = (q.bids[3].price == 0 && q.bids[3].volume == 0 && q.bids[4].price == 0 && q.bids[4].volume == 0) ||
                                 (q.asks[3].price == 0 && q.asks[3].volume == 0 && q.asks[4].price == 0 && q.asks[4].volume == 0);
        bool right = false;
        int previousClass = -1;
        int shownItems = 0;
        for (int i = 0; i < 128 && Attr.DetailItems[i]; ++i)
            shownItems = i + 1;
        for (int i = 0; i < shownItems; ++i) {
            const int id = Attr.DetailItems[i];
            const int cls = ItemClass(id);
            if (previousClass != -1 && cls != previousClass) {
                if (right)
                    y += rh;
                separator(y);
                right = false;
            }
            previousClass = cls;
            if (id == 17 || id == 27) {
                const std::string name = showDepth ? QuoteItemLabel(id - 1) : (id == 17 ? u8"买入"_gbk : u8"卖出"_gbk);
                leftText(ViewFonts[1], name, margin, y, rh1, TableColor(31));
                colour = 20;
                FormatQuoteItem(value, sizeof value, colour, id - 1);
                HFONT bigFont = ViewFonts[3] ? ViewFonts[3] : ViewFonts[2];
                SelectObject(dc, bigFont);
                SIZE s{};
                GetTextExtentPoint32(dc, value, static_cast<int>(std::strlen(value)), &s);
                const int priceLeft = std::max(e2 - s.cx, lw + 2 * margin);
                const bool pushed = priceLeft != e2 - s.cx;
                textStep(bigFont, priceLeft, y + (rh1 - s.cy) / 2, value, std::strlen(value), s, TableColor(colour));
                quoteHotRects[id == 17 ? 5 : 4] = RECT{priceLeft, y, priceLeft + s.cx, y + rh1};
                char amount[32];
                colour = 33;
                FormatQuoteItem(amount, sizeof amount, colour, id - 1 + 5);
                const int volumeLeft = pushed ? priceLeft + s.cx + 5 : width - e2;
                SIZE amountSize{};
                GetTextExtentPoint32(dc, amount, static_cast<int>(std::strlen(amount)), &amountSize);
                textStep(bigFont, volumeLeft, y + (rh1 - s.cy) / 2, amount, std::strlen(amount), amountSize,
                         TableColor(colour));
                y += rh1;
                right = false;
                continue;
            }
            if ((id >= 18 && id <= 21) || (id >= 28 && id <= 31)) {
                const int level = id >= 28 ? id - 27 : id - 17;
                if (!showDepth || (threeLevels && level > 2))
                    continue;
                leftText(ViewFonts[1], QuoteItemLabel(id - 1), margin, y, rh, TableColor(31));
                colour = 20;
                FormatQuoteItem(value, sizeof value, colour, id - 1);
                const RECT box = rightText(ViewFonts[2], value, e2, y, rh, TableColor(colour));
                quoteHotRects[id >= 28 ? 4 - level : 5 + level] = box;
                char amount[32];
                colour = 33;
                FormatQuoteItem(amount, sizeof amount, colour, id - 1 + 5);
                leftText(ViewFonts[2], amount, width - e2, y, rh, TableColor(colour));
                y += rh;
                continue;
            }
            if (id == 39 || id == 40) {
                leftText(ViewFonts[1], QuoteItemLabel(id - 1), margin, y, rh, TableColor(31));
                rightText(ViewFonts[2], "---", e2, y, rh, TableColor(20));
                rightText(ViewFonts[2], "---", width - margin, y, rh, TableColor(20));
                y += rh;
                continue;
            }
            if ((id == 37 || id == 38) && m->info.type == 5)
                continue;
            colour = 20;
            FormatQuoteItem(value, sizeof value, colour, id - 1);
            const int labelX = right ? width - margin - lw - vw : margin;
            const int valueRight = right ? width - margin : e2;
            leftText(ViewFonts[1], QuoteItemLabel(id - 1), labelX, y, rh, TableColor(31));
            const RECT box = rightText(ViewFonts[2], value, valueRight, y, rh, TableColor(colour));
            if (const int hot = HotIndexOf(id); hot >= 0)
                quoteHotRects[hot] = box;
            if (right || i == shownItems - 1)
                y += rh;
            right = !right;
        }
        if (g_underline.shown)
            line(g_underline.x1, g_underline.y1, g_underline.x2, g_underline.y2, 1, TableColor(33));
    }
    separator(y);

    // The currency row of a foreign future.
    if (m->info.type == 4 && nativeCurrency[0]) {
        fill(RECT{0, y, width, y + rh}, TableColor(64));
        leftText(ViewFonts[1], u8"单位"_gbk, margin, y, rh, TableColor(31));
        const RECT native = rightText(ViewFonts[1], nativeCurrency, width - margin, y, rh, TableColor(31));
        const RECT converted = rightText(ViewFonts[1], convertedCurrency, e2, y, rh, TableColor(31));
        const int markX = (conversionOn ? converted.left : native.left) - 14;
        const int cy = y + rh / 2;
        line(markX, cy, markX + 3, cy + 3, 3, TableColor(24));
        line(markX + 3, cy + 3, markX + 7, cy - 4, 3, TableColor(24));
        quoteHotRects[17] = RECT{margin, y, width - margin, y + rh};
        y += rh;
        separator(y);
    }
    SelectObject(dc, oldFont);
    return FinishQuotePage(dirty, fresh, y);
}

bool TDrawView::FinishQuotePage(std::vector<RECT>& dirty, bool fresh, int height)
{
    QuotePageImage& page = quotePage;
    const RECT whole{0, 0, page.width, page.height};
    bool redrawAll = fresh || page.steps.size() != page.next.size();
    for (size_t i = 0; i < page.next.size() && !redrawAll; ++i) {
        const QuotePageStep &was = page.steps[i], &now = page.next[i];
        if (was == now)
            continue;
        // Only a text may change in place; anything else moves the layout.
        if (was.kind != now.kind || now.kind == QuotePageStep::Fill || now.kind == QuotePageStep::Line) {
            redrawAll = true;
            break;
        }
        RECT r{std::min(was.box.left, now.box.left), std::min(was.box.top, now.box.top),
               std::max(was.box.right, now.box.right), std::max(was.box.bottom, now.box.bottom)};
        r.left = std::max(r.left, whole.left), r.top = std::max(r.top, whole.top);
        r.right = std::min(r.right, whole.right), r.bottom = std::min(r.bottom, whole.bottom);
        if (r.right > r.left && r.bottom > r.top)
            dirty.push_back(r);
    }
    if (redrawAll) {
        dirty.assign(1, whole);
        const int saved = SaveDC(page.dc); // leaves no view font selected in the kept image
        DrawSteps(page.dc, page.next, nullptr);
        RestoreDC(page.dc, saved);
    } else {
        for (const RECT& r : dirty) {
            const int saved = SaveDC(page.dc);
            IntersectClipRect(page.dc, r.left, r.top, r.right, r.bottom);
            DrawSteps(page.dc, page.next, &r);
            RestoreDC(page.dc, saved);
        }
    }
    quotePageRedraws += static_cast<int>(dirty.size());
    page.steps.swap(page.next);
    if (height <= 0)
        return true;
    quotePageHeight = height;
    if (MsgPage->Height() != height) {
        MsgPage->SetHeight(height);
        Panel1Resize(Panel1);
    }
    return true;
}

// --- links ----------------------------------------------------------------------------

void TDrawView::MsgPageMouseMove(TObject*, TShiftState, int x, int y)
{
    HDC dc = GetDC(Panel1->Handle());
    if (g_underline.x1 != 0) {
        ScopedPen erase(dc, PS_SOLID, 1, TableColor(1));
        MoveToEx(dc, g_underline.x1, g_underline.y1, nullptr);
        LineTo(dc, g_underline.x2, g_underline.y2);
        g_underline = Underline{};
    }
    bool hit = false;
    for (int i = 0; i < 18 && !hit; ++i) {
        const RECT& r = quoteHotRects[i];
        if (r.left <= x && x < r.right && r.top <= y && y < r.bottom) {
            hit = true;
            ::SetCursor(handCursor);
            if (i != 17) {
                ScopedPen pen(dc, PS_SOLID, 1, TableColor(33));
                MoveToEx(dc, r.left, r.bottom - 1, nullptr);
                LineTo(dc, r.right, r.bottom - 1);
                g_underline = Underline{static_cast<int>(r.left), static_cast<int>(r.bottom - 1), static_cast<int>(r.right),
                                        static_cast<int>(r.bottom - 1), true};
            }
        }
    }
    if (!hit)
        g_underline.shown = false;
    ReleaseDC(Panel1->Handle(), dc);
    PostMessage(Handle(), WM_NCMOUSEMOVE, 0, 0);
}

void TDrawView::MsgPageMouseDown(TObject*, TMouseButton button, TShiftState, int x, int y)
{
    ActivatePane();
    if (button == mbRight) {
        const POINT p = Panel1->ClientToScreen(POINT{x, y});
        ShowContextMenu(p.x, p.y);
        return;
    }
    if (button != mbLeft)
        return;
    if (GrapPriceMode == 1)
        PickQuotePrice();
    const RECT& unit = quoteHotRects[17];
    if (unit.left <= x && x < unit.right && unit.top <= y && y < unit.bottom) {
        conversionOn = !conversionOn;
        PostMessage(Frame()->FrameWindow(), WM_USER_REINIT_CHART, 0, 0);
    }
}

void TDrawView::MsgPageDblClick(TObject*)
{
    if (GrapPriceMode == 0)
        PickQuotePrice();
    else
        Frame()->ClickEnabledOrderButton();
}

bool TDrawView::QuoteRowCentre(int row, POINT& screen)
{
    if (row < 0 || row > 9 || !Panel1->Visible())
        return false;
    const RECT& r = quoteHotRects[row];
    if (r.right <= r.left || r.bottom <= r.top)
        return false;
    screen = Panel1->ClientToScreen(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    return true;
}

void TDrawView::PickQuotePrice()
{
    if (!Active)
        return;
    POINT p{};
    GetCursorPos(&p);
    p = Panel1->ScreenToClient(p);
    const NameTableEntry* e = InstrumentEntry(Attr.Instrument);
    const TMarketData* m = MarketOf(Attr.Instrument);
    if (!e || !m || !m->quotes)
        return;
    const RealQuoteRecord& q = m->quotes[Attr.Instrument.index];
    for (int k = 0; k <= 16; ++k) {
        const RECT& r = quoteHotRects[k];
        if (!(r.left <= p.x && p.x < r.right && r.top <= p.y && p.y < r.bottom))
            continue;
        int32_t raw = 0;
        if (k <= 4)
            raw = q.asks[4 - k].price;
        else if (k <= 9)
            raw = q.bids[k - 5].price;
        else {
            const int32_t others[] = {q.prevSettlement, q.low, q.open, q.high, q.upperLimit, q.lowerLimit, q.prevClose};
            raw = others[k - 10];
        }
        Frame()->SelectOrderPrice(Attr.Instrument, raw / double(std::max<uint32_t>(1, uint32_t(e->priceDivisor))), 0);
        return;
    }
}

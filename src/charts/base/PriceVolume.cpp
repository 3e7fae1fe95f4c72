// The side panel's price-volume box: today's volume per traded price beside
// the trend's price scale, buyers left and sellers right in comparison mode,
// with the trade natures and the average prices under it.
#include "charts/base/DrawView.h"
#include "charts/dialogs/PriceVolumeSettingDialog.h"
#include "charts/trend/TickData.h"
#include "charts/trend/TrendPaintSupport.h"

#include "controls/FormLayout.h"
#include "controls/XPButton.h"
#include "controls/XPCheckBox.h"
#include "controls/XPEdit.h"
#include "controls/XPRadioButton.h"
#include "controls/XPUpDown.h"
#include "foundation/ConfigureMgr.h"
#include "marketdata/DataAgent.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace trendpaint;

namespace {

constexpr int kBandTop = 36;
constexpr int kHeaderLine = 18;
constexpr uint8_t kDefUi = 6;
// A wrong setting cannot make the walk back from the last trade endless.
constexpr int kMaxRangeMinutes = 31 * 1440;

TMarketData* MarketOf(STKPTR p) { return p.IsValid() && p.market < MarketCount ? Markets[p.market] : nullptr; }

enum Nature { kLongSwap, kShortSwap, kBothOpen, kBothClose, kLongOpen, kShortOpen, kLongClose, kShortClose,
              kLongOpenRest, kLongCloseRest, kShortOpenRest, kShortCloseRest };

void PutText(HDC dc, HFONT font, COLORREF colour, RECT r, const char* text, UINT align)
{
    HGDIOBJ old = SelectObject(dc, font);
    SetTextColor(dc, colour);
    DrawText(dc, text, static_cast<int>(std::strlen(text)), &r, align | DT_SINGLELINE | DT_VCENTER);
    SelectObject(dc, old);
}

void PutLabel(HDC dc, RECT r, const char8_t* utf8, UINT align)
{
    PutText(dc, ViewFonts[1], TableColor(31), r, GbkLiteral(utf8).c_str(), align);
}

// The height of a line of the view's text font.
int TextLineHeight(HDC dc)
{
    SIZE glyph{};
    HGDIOBJ old = SelectObject(dc, ViewFonts[1]);
    const std::string sample = u8"测"_gbk;
    GetTextExtentPoint32(dc, sample.c_str(), static_cast<int>(sample.size()), &glyph);
    SelectObject(dc, old);
    return glyph.cy;
}

void HLine(HDC dc, int x1, int x2, int y)
{
    MoveToEx(dc, x1, y, nullptr);
    LineTo(dc, x2, y);
}

void Bar(HDC dc, int left, int top, int right, int bottom, COLORREF colour)
{
    if (right > left)
        FillSolid(dc, RECT{left, top, right, bottom}, colour);
}

}  // namespace

// --- figures ---------------------------------------------------------------------------------

int TDrawView::PriceBandBottom() const
{
    return static_cast<int>((Panel1->Height() - 52) * priceAreaShare + 35);
}

int TDrawView::PriceToBandY(int32_t price) const
{
    const float range = static_cast<float>(chartMaxPrice - chartMinPrice);
    const float fraction = range != 0 ? static_cast<float>(price - chartMinPrice) / range : 0.0f;
    return static_cast<int>((PriceBandBottom() - kBandTop) * (1.0f - fraction) + kBandTop);
}

int32_t TDrawView::NearestTradedPrice(double ratio) const
{
    const auto target = static_cast<int64_t>(chartMaxPrice - (chartMaxPrice - chartMinPrice) * ratio);
    int32_t best = 0;
    int64_t bestGap = -1;
    for (const auto& [price, volume] : totalVolumes) {
        const int64_t gap = std::llabs(int64_t(price) - target);
        if (bestGap < 0 || gap < bestGap) {
            best = price;
            bestGap = gap;
        }
    }
    return best;
}

void TDrawView::ComputePriceVolume()
{
    totalVolumes.clear();
    buyVolumes.clear();
    sellVolumes.clear();
    const CDataAgent* series = GetDataAgent(tickAgent);
    TMarketData* m = MarketOf(Attr.Instrument);
    const NameTableEntry* e = InstrumentEntry(Attr.Instrument);
    if (!series || series->count <= 0 || !m || !e)
        return;
    const TickRecord* ticks = series->Ticks();
    const int n = series->count;
    maxSideVolume = maxTotalVolume = 0;
    int64_t natures[12] = {};
    int64_t total = 0;
    double buyAmount = 0, sellAmount = 0, buy = 0, sell = 0;

    CTimeFields now;
    CTimeFields::NightToCalendar(now, m->clock, m->GetFridayNightEnd());
    const int night = m->HasNightSession() ? 1 : 0;
    auto nightTime = [&](TickTime t) {
        CTimeFields f, out;
        f.FromTickTime(t);
        f.year = now.year;
        CTimeFields::CalendarToNight(out, f, m->GetFridayNightEnd(), night, m->info.dayEnd);
        return out;
    };
    CTimeFields start, end;
    if (TimeLimit == 1) {
        start = nightTime(ticks[n - 1].time);
        for (int i = 0; i < std::clamp(TimeParam1, 0, kMaxRangeMinutes); ++i)
            start.PrevMinute();
    } else if (TimeLimit == 2) {
        start = end = m->clock;
        start.hour = TimeParam1 / 60;
        start.minute = TimeParam1 % 60;
        end.hour = TimeParam2 / 60;
        end.minute = TimeParam2 % 60;
    }
    const double limit = double(e->volumeUnit) * VolLimit;
    const int64_t previousInterest = m->quotes ? m->quotes[Attr.Instrument.index].prevOpenInterest : 0;
    for (int i = 0; i < n; ++i) {
        const TickRecord& t = ticks[i];
        if (t.volume < limit)
            continue;
        if (TimeLimit == 1 || TimeLimit == 2) {
            const CTimeFields at = nightTime(t.time);
            if (at < start || (TimeLimit == 2 && at > end))
                continue;
        }
        const auto volume = static_cast<int64_t>(t.volume);
        const auto price = t.price;  // packed field: the map keys take a reference
        auto& side = t.side == 1 ? buyVolumes : sellVolumes;
        maxSideVolume = std::max(maxSideVolume, side[price] += volume);
        (t.side == 1 ? buyAmount : sellAmount) += double(price) * t.volume;
        (t.side == 1 ? buy : sell) += t.volume;
        maxTotalVolume = std::max(maxTotalVolume, totalVolumes[price] += volume);
        total += volume;
        if (m->info.type != 1)
            continue;
        const double Q = double(t.extra) - (i > 0 ? double(ticks[i - 1].extra) : double(previousInterest));
        const double V = t.volume;
        const bool up = t.side == 1;
        int nature;
        if (Q == 0)
            nature = up ? kLongSwap : kShortSwap;
        else if (Q == V)
            nature = kBothOpen;
        else if (Q == -V)
            nature = kBothClose;
        else if (Q > 0)
            nature = up ? kLongOpen : kShortOpen;
        else
            nature = up ? kShortClose : kLongClose;
        natures[nature] += volume;
        const double rest = std::fabs(V) >= std::fabs(Q) ? (Q > 0 ? V - Q : V + Q) : 0;
        static const int kRestOf[] = {-1, -1, -1, -1, kLongOpenRest, kShortOpenRest, kLongCloseRest, kShortCloseRest};
        if (nature >= kLongOpen)
            natures[kRestOf[nature]] += static_cast<int64_t>(rest);
    }
    for (int k = 0; k < 12; ++k)
        natureShares[k] = m->info.type == 1 && total > 0 ? static_cast<float>(double(natures[k]) / total * 100) : 0.0f;
    const double divisor = std::max<uint32_t>(1, uint32_t(e->priceDivisor));
    avgBuyPrice = buy != 0 ? buyAmount / buy / divisor : 0;
    avgSellPrice = sell != 0 ? sellAmount / sell / divisor : 0;
    buyVolume = buy;
    sellVolume = sell;
}

std::string TDrawView::ShownPrice(double units) const
{
    const NameTableEntry* e = InstrumentEntry(Attr.Instrument);
    const double f = conversionOn ? conversionFactor : 1.0;
    const int decimals = std::clamp<int>(conversionOn ? conversionDecimals : (e ? e->decimals : 0), 0, 8);
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, units * f);
    return text;
}

// --- painting --------------------------------------------------------------------------------

void TDrawView::PriceVolumePaint(TObject*)
{
    if (SelectedTabKey() != u8"价"_gbk)
        return;
    if (tickAgent == -1) {
        tickAgent = SubscribeDataAgent(Attr.Instrument, AGENT_TICKS, 0, reinterpret_cast<intptr_t>(Handle()), 0);
        return;
    }
    ComputePriceVolume();
    HDC target = PriceVolume->Canvas()->Handle();
    const int W = PriceVolume->Width(), H = std::max(1, PriceVolume->Height());
    if (W <= 0)
        return;
    HDC dc = CreateCompatibleDC(target);
    HBITMAP bitmap = CreateCompatibleBitmap(target, W, H);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    FillSolid(dc, RECT{0, 0, W, H}, TableColor(1));
    SetBkMode(dc, TRANSPARENT);
    const TMarketData* m = MarketOf(Attr.Instrument);
    const bool index = m && m->IsGroupType10_40_120(Attr.Instrument.group);
    const bool compare = compareMode && !index;
    const int bottomY = PriceBandBottom();
    {
        ScopedPen pen(dc, PS_SOLID, 1, TableColor(31));
        if (!index) {
            PutLabel(dc, RECT{30, 2, 150, 17}, u8"对比模式", DT_LEFT | DT_END_ELLIPSIS);
            HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
            Rectangle(dc, 15, 3, 27, 15);
            SelectObject(dc, oldBrush);
            if (compare) {
                static const int kTick[][4] = {{19, 11, 25, 5}, {19, 12, 25, 6}, {19, 10, 25, 4},
                                               {17, 9, 19, 11}, {17, 10, 19, 12}, {17, 8, 19, 10}};
                for (const auto& s : kTick) {
                    MoveToEx(dc, s[0], s[1], nullptr);
                    LineTo(dc, s[2], s[3]);
                }
            }
        }
    }
    const std::string link = u8"设置统计范围"_gbk;
    PutText(dc, ViewFonts[1], TableColor(31), RECT{W / 2, 2, W / 2 + 100, 17}, link.c_str(), DT_LEFT);
    {
        HGDIOBJ old = SelectObject(dc, ViewFonts[1]);
        SIZE size{};
        GetTextExtentPoint32(dc, link.c_str(), static_cast<int>(link.size()), &size);
        SelectObject(dc, old);
        ScopedPen pen(dc, PS_SOLID, 1, TableColor(31));
        HLine(dc, W / 2, W / 2 + size.cx, 15);
    }
    {
        ScopedPen pen(dc, PS_SOLID, 1, TableColor(14));
        HLine(dc, 0, W, kHeaderLine);
        if (compare) {
            MoveToEx(dc, W / 2, kHeaderLine, nullptr);
            LineTo(dc, W / 2, bottomY);
        }
        HLine(dc, 0, W, bottomY + 1);
        if (priceAreaShare < 1.0)
            HLine(dc, 0, W, bottomY);
    }
    const int64_t top = compare ? maxSideVolume : maxTotalVolume;
    if (chartMaxPrice != chartMinPrice && top != 0) {
        auto length = [&](int64_t volume, int span) { return static_cast<int>(double(volume) / top * span); };
        if (compare) {
            {
                ScopedPen pen(dc, PS_SOLID, 1, TableColor(19));
                for (const auto& [price, volume] : sellVolumes)
                    HLine(dc, W / 2 + 1, W / 2 + 1 + length(volume, W / 2 - 4), PriceToBandY(price));
            }
            ScopedPen pen(dc, PS_SOLID, 1, TableColor(21));
            for (const auto& [price, volume] : buyVolumes)
                HLine(dc, W / 2 - length(volume, W / 2 - 4), W / 2, PriceToBandY(price));
        } else {
            ScopedPen pen(dc, PS_SOLID, 1, TableColor(33));
            for (const auto& [price, volume] : totalVolumes)
                HLine(dc, 0, length(volume, W - 4), PriceToBandY(price));
        }
    }
    cursorPrice = -1;
    DrawPriceVolumeCursor(dc);
    int y = bottomY + 57;
    if (m && m->info.type == 1 && !index)
        DrawTradeNatureStats(dc, y);
    DrawAveragePrices(dc, y);
    BitBlt(target, 0, 0, W, H, dc, 0, 0, SRCCOPY);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

void TDrawView::DrawPriceVolumeCursor(HDC given)
{
    if (chartMaxPrice == chartMinPrice)
        return;
    HDC dc = given ? given : PriceVolume->Canvas()->Handle();
    const int W = PriceVolume->Width();
    const NameTableEntry* e = InstrumentEntry(Attr.Instrument);
    const TMarketData* m = MarketOf(Attr.Instrument);
    const bool index = m && m->IsGroupType10_40_120(Attr.Instrument.group);
    const int32_t p = NearestTradedPrice(cursorRatio);
    {
        const int oldRop = SetROP2(dc, R2_NOT);
        if (cursorPrice >= 0)
            HLine(dc, 0, W, PriceToBandY(cursorPrice));
        if (cursorRatio > -1) {
            HLine(dc, 0, W, PriceToBandY(p));
            cursorPrice = p;
        }
        SetROP2(dc, oldRop);
    }
    const int h = static_cast<int>((Panel1->Height() - 52) * priceAreaShare);
    const int cy = TextLineHeight(dc);
    {
        ScopedPen pen(dc, PS_SOLID, 1, TableColor(14));
        HBRUSH brush = CreateSolidBrush(TableColor(1));
        HGDIOBJ oldBrush = SelectObject(dc, brush);
        Rectangle(dc, -1, h + 36, W + 1, h + 66 + 2 * cy);
        SelectObject(dc, oldBrush);
        DeleteObject(brush);
    }
    SetBkMode(dc, TRANSPARENT);
    const double divisor = e ? std::max<uint32_t>(1, uint32_t(e->priceDivisor)) : 1;
    const int64_t mid = (int64_t(chartMaxPrice) + chartMinPrice) / 2;
    char text[64];
    int row = h + 47;
    PutLabel(dc, RECT{3, row, W / 2 - 3, row + cy}, u8"价格", DT_LEFT);
    PutText(dc, ViewFonts[2], TableColor(p > mid ? 21 : p < mid ? 19 : 33), RECT{3, row, W / 2 - 3, row + cy},
            ShownPrice(p / divisor).c_str(), DT_RIGHT);
    row += cy + 10;
    const double unit = e && e->volumeUnit ? e->volumeUnit : 1;
    auto volumeAt = [&](const std::map<int32_t, int64_t>& map) {
        const auto it = map.find(p);
        return it == map.end() ? int64_t(0) : static_cast<int64_t>(it->second / unit);
    };
    if (index) {
        PutLabel(dc, RECT{3, row, W / 2 - 3, row + cy}, u8"成交", DT_LEFT);
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(volumeAt(sellVolumes)));
        PutText(dc, ViewFonts[2], TableColor(33), RECT{3, row, W / 2 - 3, row + cy}, text, DT_RIGHT);
    } else {
        PutLabel(dc, RECT{3, row, W / 2 - 3, row + cy}, u8"多方成交", DT_LEFT);
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(volumeAt(buyVolumes)));
        PutText(dc, ViewFonts[2], TableColor(21), RECT{3, row, W / 2 - 3, row + cy}, text, DT_RIGHT);
        PutLabel(dc, RECT{W / 2 + 3, row, W - 3, row + cy}, u8"空方成交", DT_LEFT);
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(volumeAt(sellVolumes)));
        PutText(dc, ViewFonts[2], TableColor(19), RECT{W / 2 + 3, row, W - 3, row + cy}, text, DT_RIGHT);
    }
}

void TDrawView::DrawTradeNatureStats(HDC dc, int& y)
{
    const int W = PriceVolume->Width();
    const int cy = TextLineHeight(dc);
    struct Row {
        const char8_t* left;
        int leftShare;
        const char8_t* right;
        int rightShare;
        int leftRest, rightRest; // -1: drawn whole
    } rows[] = {
        {u8"多换", kLongSwap, u8"空换", kShortSwap, -1, -1},
        {u8"双开", kBothOpen, u8"双平", kBothClose, -1, -1},
        {u8"多开", kLongOpen, u8"空开", kShortOpen, kLongOpenRest, kShortOpenRest},
        {u8"空平", kShortClose, u8"多平", kLongClose, kShortCloseRest, kLongCloseRest},
    };
    float largest = 0;
    for (int k = 0; k < 8; ++k)
        largest = std::max(largest, natureShares[k]);
    const double top = largest == 0 ? 1e8 : largest;
    const int u = W / 6 - 1;
    auto length = [&](float share) { return static_cast<int>(u * share / top); };
    char text[32];
    for (int k = 0; k < 4; ++k) {
        const Row& r = rows[k];
        const int rowTop = y + 10 + k * (cy + 10);
        const RECT left{3, rowTop, W / 3, rowTop + cy}, right{2 * (W / 3), rowTop, W - 3, rowTop + cy};
        PutLabel(dc, left, r.left, DT_LEFT);
        std::snprintf(text, sizeof text, "%2.1f%%", natureShares[r.leftShare]);
        PutText(dc, ViewFonts[2], TableColor(33), left, text, DT_RIGHT);
        PutLabel(dc, right, r.right, DT_RIGHT);
        std::snprintf(text, sizeof text, "%2.1f%%", natureShares[r.rightShare]);
        PutText(dc, ViewFonts[2], TableColor(33), right, text, DT_LEFT);
        const int full[2] = {length(natureShares[r.leftShare]), length(natureShares[r.rightShare])};
        const int rests[2] = {r.leftRest, r.rightRest};
        for (int side = 0; side < 2; ++side) {
            const COLORREF own = TableColor(k == 1 ? 48 : side == 0 ? 21 : 19);
            const int inner = rests[side] < 0 ? full[side] : std::min(full[side], length(natureShares[rests[side]]));
            const int outer = full[side] - inner;
            if (side == 0) {
                Bar(dc, W / 2 - 1 - inner, rowTop, W / 2 - 1, rowTop + cy, own);
                if (rests[side] >= 0 && outer >= 0)
                    Bar(dc, W / 2 - 1 - full[side], rowTop, W / 2 - 1 - inner, rowTop + cy, TableColor(48));
            } else {
                Bar(dc, W / 2 + 1, rowTop, W / 2 + 1 + inner, rowTop + cy, own);
                if (rests[side] >= 0 && outer >= 0)
                    Bar(dc, W / 2 + 1 + inner, rowTop, W / 2 + 1 + full[side], rowTop + cy, TableColor(48));
            }
        }
    }
    const int rule = y + 10 + 3 * (cy + 10) + cy + 10;
    ScopedPen pen(dc, PS_SOLID, 1, TableColor(12));
    HLine(dc, 0, W, rule);
    y = rule;
}

void TDrawView::DrawAveragePrices(HDC dc, int y)
{
    const int W = PriceVolume->Width();
    const NameTableEntry* e = InstrumentEntry(Attr.Instrument);
    const TMarketData* m = MarketOf(Attr.Instrument);
    const bool index = m && m->IsGroupType10_40_120(Attr.Instrument.group);
    const int cy = TextLineHeight(dc);
    const double divisor = e ? std::max<uint32_t>(1, uint32_t(e->priceDivisor)) : 1;
    const double mid = (double(chartMaxPrice) + chartMinPrice) / 2;
    char text[64];
    auto average = [&](RECT r, const char8_t* label, double value) {
        PutLabel(dc, r, label, DT_LEFT);
        const double raw = value * divisor;
        PutText(dc, ViewFonts[2], TableColor(raw > mid ? 21 : raw < mid ? 19 : 33), r, ShownPrice(value).c_str(),
                DT_RIGHT);
    };
    int row = y + 10;
    if (index) {
        average(RECT{3, row, W / 2 - 3, row + cy}, u8"均价", avgSellPrice);
        return;
    }
    average(RECT{3, row, W / 2 - 3, row + cy}, u8"多方均价", avgBuyPrice);
    average(RECT{W / 2 + 3, row, W - 3, row + cy}, u8"空方均价", avgSellPrice);
    row += cy + 10;
    const double sum = buyVolume + sellVolume;
    const double buyShare = sum > 0 ? buyVolume / sum * 100 : 0, sellShare = sum > 0 ? sellVolume / sum * 100 : 0;
    const RECT left{3, row, W / 3, row + cy}, right{2 * (W / 3), row, W - 3, row + cy};
    PutLabel(dc, left, u8"多", DT_LEFT);
    std::snprintf(text, sizeof text, "%.1f%%", buyShare);
    PutText(dc, ViewFonts[2], TableColor(33), left, text, DT_RIGHT);
    PutLabel(dc, right, u8"空", DT_RIGHT);
    std::snprintf(text, sizeof text, "%.1f%%", sellShare);
    PutText(dc, ViewFonts[2], TableColor(33), right, text, DT_LEFT);
    double b = buyShare / 100, s = sellShare / 100;
    const double larger = std::max(b, s);
    if (larger > 0) {
        b /= larger;
        s /= larger;
    }
    const int u = W / 6 - 1;
    Bar(dc, static_cast<int>(W / 2 - u * b), row, W / 2 - 1, row + cy, TableColor(21));
    Bar(dc, W / 2 + 1, row, static_cast<int>(W / 2 + u * s), row + cy, TableColor(19));
}

// --- mouse and settings ----------------------------------------------------------------------

void TDrawView::SetPriceAreaShare(float share)
{
    priceAreaShare = share;
    cursorRatio = -1;
    PriceVolume->Invalidate();
}

void TDrawView::PriceVolumeMouseMove(TObject*, TShiftState, int, int y)
{
    const int band = static_cast<int>((Panel1->Height() - 52) * priceAreaShare);
    // A band of no height has no prices to point at.
    if (y < kBandTop || band <= 0)
        return;
    cursorRatio = std::clamp(static_cast<float>(y - kBandTop) / band, 0.0f, 1.0f);
    if (NearestTradedPrice(cursorRatio) != cursorPrice)
        DrawPriceVolumeCursor(nullptr);
}

void TDrawView::PriceVolumeMouseDown(TObject*, TMouseButton button, TShiftState, int x, int y)
{
    if (button != mbLeft || y < 2 || y > 17)
        return;
    const int W = PriceVolume->Width();
    if (x >= 15 && x <= 72) {
        compareMode = !compareMode;
        PriceVolume->Invalidate();
    } else if (x >= W / 2 && x <= W / 2 + 78) {
        ChoosePriceVolumeRange();
        PriceVolume->Invalidate();
    }
}

bool TDrawView::PriceVolumeRangeMinutes(int start, int end, const TMarketData* market, int& first, int& second)
{
    first = start;
    second = end;
    if (market && market->HasNightSession()) {
        if (first < market->info.dayStart)
            first += 1440;
        if (second < market->info.dayStart)
            second += 1440;
    }
    if (second < first && second < 1440)
        second += 1440;
    return true;
}

void TDrawView::ChoosePriceVolumeRange()
{
    TPriceVolumeSettingDialog dialog(Attr.Instrument, this);
    dialog.VolumeUpDown->SetPosition(VolLimit);
    dialog.VolumeLimit->SetText(std::to_string(VolLimit));
    TMarketData* m = MarketOf(Attr.Instrument);
    switch (TimeLimit) {
    case 1:
        dialog.Near->SetChecked(true);
        dialog.TimeUpDown->SetPosition(TimeParam1);
        dialog.TimeLimit->SetText(std::to_string(TimeParam1));
        break;
    case 2: {
        dialog.Range->SetChecked(true);
        CTimeFields now = m ? m->clock : CTimeFields();
        auto at = [&](int minutes) {
            minutes = minutes > 1439 ? minutes - 1440 : minutes;
            return EncodeDate(now.year, now.month, now.day) + EncodeTime(minutes / 60, minutes % 60, 0, 0);
        };
        dialog.StartTime->SetDateTime(at(TimeParam1));
        dialog.EndTime->SetDateTime(at(TimeParam2));
        break;
    }
    default: dialog.All->SetChecked(true); break;
    }
    struct Choice {
        int32_t volume, limit, first = 0, second = 0;
    };
    auto chosen = [&] {
        Choice c{dialog.VolumeValue(), dialog.Mode() == 0 ? 0 : dialog.Mode() == 1 ? 1 : 2};
        if (c.limit == 1)
            c.first = dialog.MinutesValue();
        else if (c.limit == 2)
            PriceVolumeRangeMinutes(dialog.StartMinute(), dialog.EndMinute(), m, c.first, c.second);
        return c;
    };
    // The default is stored at OK, so that a failed write keeps the dialog
    // open with what was chosen.
    const TNotifyEvent check = dialog.OK->OnClick;
    dialog.OK->OnClick = [&](TObject* sender) {
        if (check)
            check(sender);
        if (dialog.ModalResult() != mrOk || !dialog.Default->Checked())
            return;
        const Choice c = chosen();
        ConfigureMgr* settings = ConfigureMgr::Instance();
        const bool saved = settings->WriteInt(kDefUi, "PVStatistic", "VolLimit", c.volume)
                           & settings->WriteInt(kDefUi, "PVStatistic", "TimeLimit", c.limit)
                           & settings->WriteInt(kDefUi, "PVStatistic", "TimeParam1", c.first)
                           & settings->WriteInt(kDefUi, "PVStatistic", "TimeParam2", c.second);
        if (!saved) {
            ShowBox(dialog.Handle(), u8"写文件失败，分价统计设置无法保存。  "_gbk, u8"错误", MB_ICONWARNING | MB_TOPMOST);
            dialog.SetModalResult(mrNone);
        }
    };
    if (RunModal(dialog) != mrOk)
        return;
    const Choice c = chosen();
    VolLimit = c.volume;
    TimeLimit = c.limit;
    TimeParam1 = c.first;
    TimeParam2 = c.second;
}

// The side panel's facts box (资): bond analytics for bond futures and
// deliverable bonds, contract terms and figures for options.
#include "charts/base/DrawView.h"
#include "charts/trend/TickData.h"
#include "charts/trend/TrendPaintSupport.h"

#include "marketdata/Bonds.h"
#include "marketdata/DataAccess.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "options/CalcCenter.h"
#include "options/DataCenter.h"
#include "options/OptionsCalculator.h"
#include "options/OptionsDataCenter.h"
#include "platform/Text.h"
#include "platform/Time.h"

#include <cstdio>
#include <cstring>

using namespace trendpaint;

namespace {

TMarketData* MarketOf(STKPTR p) { return p.IsValid() && p.market < MarketCount ? Markets[p.market] : nullptr; }

void DateText(char* text, size_t size, int32_t yyyymmdd)
{
    if (yyyymmdd == 0)
        *text = 0;
    else
        std::snprintf(text, size, "%04d-%02d-%02d", yyyymmdd / 10000, yyyymmdd / 100 % 100, yyyymmdd % 100);
}

}  // namespace

void TDrawView::PaintBox1Paint(TObject*)
{
    if (!PaintBox1->Visible())
        return;
    HDC target = PaintBox1->Canvas()->Handle();
    const int W = PaintBox1->Width(), H = PaintBox1->Height();
    if (W <= 0 || H <= 0)
        return;
    HDC dc = CreateCompatibleDC(target);
    HBITMAP bitmap = CreateCompatibleBitmap(target, W, H);
    HGDIOBJ old = SelectObject(dc, bitmap);
    SetBkMode(dc, TRANSPARENT);
    FillSolid(dc, RECT{0, 0, W, H}, TableColor(1));
    factRows = 0;
    if (const TMarketData* m = MarketOf(Attr.Instrument)) {
        if (m->IsBondGroup(Attr.Instrument.group))
            DrawBondFacts(dc);
        else if (m->IsOptionGroup(Attr.Instrument.group))
            DrawOptionFacts(dc);
    }
    BitBlt(target, 0, 0, W, H, dc, 0, 0, SRCCOPY);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

int TDrawView::DrawFactRow(HDC dc, int y, const char8_t* label, const char* value, bool numeric)
{
    const int W = PaintBox1->Width();
    SIZE glyph{}, digit{};
    HGDIOBJ old = SelectObject(dc, ViewFonts[1]);
    const std::string sample = u8"测"_gbk;
    GetTextExtentPoint32(dc, sample.c_str(), static_cast<int>(sample.size()), &glyph);
    SelectObject(dc, ViewFonts[2]);
    GetTextExtentPoint32(dc, "0", 1, &digit);
    const int a = glyph.cy, pitch = std::max(glyph.cy, digit.cy) + 4;
    RECT r{3, y + pitch - a, W / 2 - 3, y + pitch};
    SetTextColor(dc, TableColor(31));
    SelectObject(dc, ViewFonts[1]);
    const std::string text = GbkLiteral(label);
    DrawText(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    if (value && *value) {
        RECT v{W / 3 + 3, r.top, W - 3, r.bottom};
        SelectObject(dc, numeric ? ViewFonts[2] : ViewFonts[1]);
        DrawText(dc, value, static_cast<int>(std::strlen(value)), &v, DT_RIGHT | DT_SINGLELINE | DT_VCENTER);
    }
    SelectObject(dc, old);
    ++factRows;
    return r.bottom;
}

void TDrawView::DrawBondFacts(HDC dc)
{
    const TMarketData* m = MarketOf(Attr.Instrument);
    const NameTableEntry* e = InstrumentEntry(Attr.Instrument);
    if (!m || !e || !m->bondInfo || !m->bondInfo[Attr.Instrument.index].code[0])
        return;
    const BondInfoRecord& bond = m->bondInfo[Attr.Instrument.index];
    const MarketGroup* group = m->Group(Attr.Instrument.group);
    const bool future = group && group->type == 102;
    const double f = conversionOn ? conversionFactor : 1.0;
    int32_t raw = m->quotes ? m->quotes[Attr.Instrument.index].last : 0;
    if (raw == 0)
        raw = GetPrevPrice(e);
    double duration = 0, convexity = 0;
    if (raw != 0)
        CalcBondDuration(bond, double(raw) / std::max<uint32_t>(1, uint32_t(e->priceDivisor)), future, duration, convexity);
    char text[64];
    auto number = [&](double v, const char* format = "%.2f") {
        if (v > 0)
            std::snprintf(text, sizeof text, format, v);
        else
            text[0] = 0;
        return text;
    };
    int y = 0;
    y = DrawFactRow(dc, y, u8"修正久期", number(duration), true);
    y = DrawFactRow(dc, y, u8"凸性", number(convexity), true);
    DateText(text, sizeof text, bond.issueDate);
    y = DrawFactRow(dc, y, u8"发行日", text, true);
    DateText(text, sizeof text, bond.valueDate);
    y = DrawFactRow(dc, y, u8"起息日", text, true);
    DateText(text, sizeof text, bond.maturity);
    y = DrawFactRow(dc, y, u8"到期日", text, true);
    y = DrawFactRow(dc, y, u8"期限", bond.term > 0 ? number(bond.term, GbkLiteral(u8"%.0f年").c_str()) : "", false);
    y = DrawFactRow(dc, y, u8"发行价", number(bond.issuePrice * f), true);
    y = DrawFactRow(dc, y, u8"面额", number(bond.face * f), true);
    y = DrawFactRow(dc, y, u8"票面利率", number(bond.couponRate * f), true);
    switch (bond.couponType) {
    case 0: std::snprintf(text, sizeof text, "%s", u8"贴现"_gbk.c_str()); break;
    case 1: std::snprintf(text, sizeof text, "%s", u8"到期还本付息"_gbk.c_str()); break;
    case 2: std::snprintf(text, sizeof text, GbkLiteral(u8"每年付息 %i 次").c_str(), bond.couponsPerYear); break;
    default: text[0] = 0; break;
    }
    y = DrawFactRow(dc, y, u8"付息方式", text, false);
    y = DrawFactRow(dc, y, u8"利息", number(bond.accruedInterest * f), true);
    if (bond.daysToMaturity >= 0)
        std::snprintf(text, sizeof text, "%d", bond.daysToMaturity);
    else
        text[0] = 0;
    y = DrawFactRow(dc, y, u8"到期天数", text, true);
    if (future || !m->bondValues)
        return;
    const BondValueRecord& values = m->bondValues[Attr.Instrument.index];
    static const char8_t* const kFactors[] = {u8"TF03转换因子", u8"TF06转换因子", u8"TF09转换因子", u8"TF12转换因子"};
    for (int k = 0; k < 4; ++k)
        y = DrawFactRow(dc, y, kFactors[k], number(values.conversionFactors[k] / 1000000.0, "%f"), true);
}

void TDrawView::DrawOptionFacts(HDC dc)
{
    auto* centre = dynamic_cast<OptionsDataCenter*>(DataCenter::Instance()->GetDataCenter(1));
    const OptionsData* option = centre ? centre->GetOptionsData(Attr.Instrument) : nullptr;
    const NameTableEntry* e = InstrumentEntry(Attr.Instrument);
    if (!option || !e)
        return;
    auto* calc = dynamic_cast<OptionsCalculator*>(CalcCenter::Instance()->GetCalculator(1));
    const double f = conversionOn ? conversionFactor : 1.0;
    char text[64];
    int y = 0;
    const char8_t* kind = option->groupKind == 110 ? u8"期货期权" : option->groupKind == 111 ? u8"股票期权"
                     : option->groupKind == 112 ? u8"股指期权" : u8"";
    y = DrawFactRow(dc, y, u8"类型", GbkLiteral(kind).c_str(), false);
    const char8_t* style = option->exerciseStyle == 0 ? u8"欧式" : option->exerciseStyle == 1 ? u8"美式"
                      : option->exerciseStyle == 2 ? u8"百慕大式" : u8"";
    y = DrawFactRow(dc, y, u8"行权方式", GbkLiteral(style).c_str(), false);
    const char8_t* side = option->callPut < 0 ? u8"认购" : option->callPut > 0 ? u8"认沽" : u8"";
    y = DrawFactRow(dc, y, u8"期权种类", GbkLiteral(side).c_str(), false);
    if (option->strike >= 1)
        std::snprintf(text, sizeof text, "%.2f", option->strike * f / std::max<uint32_t>(1, uint32_t(e->priceDivisor)));
    else
        text[0] = 0;
    y = DrawFactRow(dc, y, u8"行权价格", text, true);
    const bool expiryValid = MinuteTimeIsValid(option->expiryDate);
    text[0] = 0;
    if (expiryValid) {
        CTimeFields expiry;
        expiry.FromBarTime(option->expiryDate);
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", expiry.year, expiry.month, expiry.day);
    }
    y = DrawFactRow(dc, y, u8"到期日", text, true);
    text[0] = 0;
    if (expiryValid) {
        // Counted from the market's trading day, as the greeks are: the
        // machine's date may be days away from the market's.
        BarTime today = 0;
        if (const TMarketData* m = GetMarket(Attr.Instrument.market)) {
            CTimeFields day = m->GetTradingDay();
            day.ClearTime();
            day.ToBarTime(today);
        } else {
            SYSTEMTIME now{};
            GetLocalTime(&now);
            CTimeFields(now.wYear, now.wMonth, now.wDay).ToBarTime(today);
        }
        const int days = DaysBetween365(today, option->expiryDate);
        if (days >= 0)
            std::snprintf(text, sizeof text, "%d", days);
    }
    y = DrawFactRow(dc, y, u8"剩余天数", text, true);

    struct Figure {
        const char8_t* label;
        bool (OptionsCalculator::*get)(STKPTR, double&) const;
        const char* format;
    } figures[] = {
        {u8"内在价值", &OptionsCalculator::GetIntrinsicValue, "%.2f"},
        {u8"时间价值", &OptionsCalculator::GetTimeValue, "%.2f"},
        {u8"溢价率", &OptionsCalculator::GetPremiumRate, "%.2f"},
        {u8"杠杆比率", &OptionsCalculator::GetLeverage, "%.2f"},
        {u8"行权比例", nullptr, "%d"},
        {u8"历史波动率", &OptionsCalculator::GetHistoricalVolatility, "%.2f"},
        {u8"Delta", &OptionsCalculator::GetDelta, "%.2f"},
        {u8"Gamma", &OptionsCalculator::GetGamma, "%.8f"},
        {u8"Rho", &OptionsCalculator::GetRho, "%.2f"},
        {u8"Theta", &OptionsCalculator::GetTheta, "%.2f"},
        {u8"Vega", &OptionsCalculator::GetVega, "%.2f"},
    };
    for (const Figure& figure : figures) {
        std::snprintf(text, sizeof text, "-");
        if (calc && figure.get) {
            double v = 0;
            if ((calc->*figure.get)(Attr.Instrument, v))
                std::snprintf(text, sizeof text, figure.format, v);
        } else if (calc) {
            int32_t ratio = 0;
            if (calc->GetExerciseRatio(Attr.Instrument, ratio))
                std::snprintf(text, sizeof text, figure.format, ratio);
        }
        y = DrawFactRow(dc, y, figure.label, text, true);
    }
}

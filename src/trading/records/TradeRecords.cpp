/*
 * Checks raw order, trade, position and instrument records and turns trades and positions into the
 * compact forms the lists hold. The checks take their record by reference and run TerminateField
 * on its texts before judging any value, so a refused record may come back altered too. The
 * conversions copy flags and numbers as they come, and a position also looks up its instrument
 * from its code.
 */
#include "trading/records/TradeRecords.h"

#include "marketdata/MarketLookup.h"

#include <cmath>
#include <cstring>

// Stops at a null source, a zero byte, the end of the source or one short of the target's width,
// then zeroes the rest: "ABCDE" into width 4 gives "ABC" and a terminator.
void CopyField(char* to, size_t width, const char* from, size_t fromWidth)
{
    if (width == 0)
        return;
    size_t n = 0;
    if (from)
        while (n < fromWidth && n + 1 < width && from[n] != '\0')
            ++n;
    if (n > 0)
        std::memcpy(to, from, n);
    std::memset(to + n, 0, width - n);
}

void MakeTradeLite(Trade_Lite& out, const CKestTradeField& record)
{
    std::memset(&out, 0, sizeof out);
    CopyField(out.Code, record.Code);
    out.Direction = record.Direction;
    out.OffsetFlag = record.OffsetFlag;
    out.HedgeFlag = record.HedgeFlag;
    CopyField(out.OrderRef, record.OrderRef);
    CopyField(out.OrderNumber, record.OrderNumber);
    CopyField(out.TradeId, record.TradeId);
    CopyField(out.TradeTime, record.TradeTime);
    out.Price = record.Price;
    out.Volume = record.Volume;
}

namespace {

STKPTR MapPositionCode(const char* code)
{
    // Markets are tried in map order, so a code known in two of them gets the first.
    for (int i = 0; i < GetContractMapMarketCount(); ++i)
        if (NameTableEntry* entry = MapTradeCode(code, GetContractMapMarket(i)))
            return STKPTR(*entry);
    STKPTR invalid;
    invalid.market = 255;
    invalid.group = 255;
    invalid.index = 0xFFFF;
    return invalid;
}

} // namespace

InvestorPosition_Lite::InvestorPosition_Lite(const CKestPositionField& record)
{
    // Must come before the assignments, since it wipes the whole object, members already
    // constructed included.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    std::memcpy(Code, record.Code, sizeof Code);
    Code[31] = '\0';
    Direction = record.Direction;
    HedgeFlag = record.HedgeFlag;
    Volume = record.Volume;
    OpenAvgPrice = PriorOpenAvgPrice = record.OpenPrice;
    PositionAvgPrice = PriorPositionAvgPrice = record.PositionPrice;
    Stops = nullptr;
    // Needs Code copied and terminated first, as the look-up reads it.
    Stock = MapPositionCode(Code);
}

bool IsDirection(char c) { return c == '0' || c == '1'; }
// Positions use '2' and '3', so an order's '0' or '1' fails here.
bool IsPositionDirection(char c) { return c == '2' || c == '3'; }
bool IsOffsetFlag(char c) { return c >= '0' && c <= '7'; }
bool IsHedgeFlag(char c) { return c >= '1' && c <= '3'; }
bool IsPriceType(char c) { return c >= '1' && c <= '3'; }

bool IsSaneOrder(CKestOrderField& o)
{
    TerminateField(o.ExchangeId);
    TerminateField(o.Code);
    TerminateField(o.LibraryText8);
    TerminateField(o.LibraryText16);
    TerminateField(o.Remark);
    TerminateField(o.OrderRef);
    TerminateField(o.OrderNumber);
    TerminateField(o.InsertTime);
    TerminateField(o.CancelTime);
    TerminateField(o.TradeNumber);
    // isfinite turns away NaN and infinity; a negative price passes.
    return IsDirection(o.Direction) && IsOffsetFlag(o.OffsetFlag) && IsHedgeFlag(o.HedgeFlag) &&
           std::isfinite(o.Price) && IsLots(o.Volume) && IsLots(o.TradedVolume) && IsLots(o.RemainVolume);
}

bool IsSaneTrade(CKestTradeField& t)
{
    TerminateField(t.Code);
    TerminateField(t.OrderRef);
    TerminateField(t.TradeId);
    TerminateField(t.OrderNumber);
    TerminateField(t.TradeTime);
    return IsDirection(t.Direction) && IsOffsetFlag(t.OffsetFlag) && IsHedgeFlag(t.HedgeFlag) &&
           std::isfinite(t.Price) && IsLots(t.Volume);
}

bool IsSanePosition(CKestPositionField& p)
{
    TerminateField(p.Code);
    return IsPositionDirection(p.Direction) && IsHedgeFlag(p.HedgeFlag) && p.Volume <= kMaxLots &&
           std::isfinite(p.OpenPrice) &&
           std::isfinite(p.PositionPrice) && std::isfinite(p.ReferencePrice);
}

bool IsSaneInstrument(CKestInstrumentField& c)
{
    TerminateField(c.Code);
    TerminateField(c.ExchangeId);
    TerminateField(c.Name);
    // A tick of zero passes, so code dividing by it must test for that.
    return std::isfinite(c.PriceTick) && c.PriceTick >= 0;
}

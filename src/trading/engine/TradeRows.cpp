#include "trading/engine/TradeRows.h"

#include "platform/Text.h"
#include "trading/events/EventTexts.h"
#include "trading/records/OrderStatus.h"
#include "trading/records/RecordTexts.h"

#include <cstring>
#include <string>

namespace {

const std::string& DirectionText(char d)
{
    static const std::string none;
    return d == '0' ? u8"买　"_gbk : d == '1' ? u8"　卖"_gbk : none;
}

std::string OffsetText(char flag)
{
    switch (flag) {
    case '0': return u8"订立"_gbk;
    case '1': return OffsetFlagName('1');
    case '2': return u8"强转"_gbk;
    case '3': return u8"转今"_gbk;
    case '4': return u8"转昨"_gbk;
    case '6': return u8"转今优先"_gbk;
    case '7': return u8"指定转让"_gbk;
    default: return {};
    }
}

bool SameTradeRow(const PanelRow& row, const PanelRow& fresh, const Trade_Lite& t, int mode)
{
    if (row.texts.size() <= kTradeRef)
        return false;
    if (mode == kTradesPerOrder)
        return EqualsNoCase(row.texts[kTradeRef], fresh.texts[kTradeRef]) && EqualsNoCase(row.texts[kTradeCode], t.Code);
    return EqualsNoCase(row.texts[kTradeCode], t.Code) && EqualsNoCase(row.texts[kTradeSide], fresh.texts[kTradeSide]) &&
           EqualsNoCase(row.texts[kTradeOffset], fresh.texts[kTradeOffset]) &&
           EqualsNoCase(row.texts[kTradeHedge], fresh.texts[kTradeHedge]);
}

} // namespace

PanelRow OrderRowTexts(const CKestOrderField& o, int index)
{
    PanelRow row;
    row.data = index;
    std::string price;
    if (o.Price == 0 || o.PriceType == '1')
        price = u8"市价"_gbk;
    else if (o.PriceType == '3')
        price = u8"最优价"_gbk;
    else
        price = PriceTextOf(o.Price, o.Code);
    char status[24] = {};
    GetOrderStatusText(o, status);
    row.texts = {std::string(o.InsertTime, strnlen(o.InsertTime, sizeof o.InsertTime)),
                 std::string(o.Code, strnlen(o.Code, sizeof o.Code)),
                 DirectionText(o.Direction),
                 OffsetText(o.OffsetFlag),
                 price,
                 std::to_string(o.Volume),
                 std::to_string(o.TradedVolume),
                 "",
                 status,
                 std::string(o.CancelTime, strnlen(o.CancelTime, sizeof o.CancelTime)),
                 std::string(o.Remark, strnlen(o.Remark, sizeof o.Remark)),
                 HedgeFlagMark(o.HedgeFlag),
                 o.Status == 'p' ? std::string("-") : std::string(o.OrderRef, strnlen(o.OrderRef, sizeof o.OrderRef))};
    return row;
}

PanelRow TradeRowTexts(const Trade_Lite& t, int index)
{
    PanelRow row;
    row.data = index;
    row.texts = {t.TradeTime, t.Code, DirectionText(t.Direction), OffsetText(t.OffsetFlag),
                 PriceTextOf(t.Price, t.Code), std::to_string(t.Volume), HedgeFlagMark(t.HedgeFlag), t.OrderRef};
    return row;
}

void ListTradeInto(std::vector<TradeRowModel>& rows, const Trade_Lite& t, int index, int mode)
{
    PanelRow fresh = TradeRowTexts(t, index);
    if (mode == kTradesPerOrder || mode == kTradesPerInstrument) {
        for (size_t i = rows.size(); i-- > 0;) {
            TradeRowModel& r = rows[i];
            if (!SameTradeRow(r.row, fresh, t, mode))
                continue;
            r.volume += t.Volume;
            r.amount += t.Price * t.Volume;
            r.row.texts[kTradeVolume] = std::to_string(r.volume);
            r.row.texts[kTradePrice] = PriceTextOf(r.volume > 0 ? r.amount / double(r.volume) : t.Price, t.Code);
            r.row.texts[kTradeTime] = fresh.texts[kTradeTime];
            return;
        }
    }
    rows.insert(rows.begin(), TradeRowModel{std::move(fresh), t.Volume, t.Price * t.Volume});
}

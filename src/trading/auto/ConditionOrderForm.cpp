/*
 * Turns the condition-order form into a stored order, or explains why not. CommitConditionOrder
 * fills a fresh record, checks its prices against each other, asks about prices off the tick grid,
 * and only then changes the shared ConditionOrders list and writes the log. A refusal or a
 * declined question returns early with the field to focus, leaving the list as it was.
 */
#include "trading/auto/ConditionOrderForm.h"

#include "foundation/DateTime.h"
#include "marketdata/SeriesSupport.h"
#include "platform/Ini.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "trading/engine/CTradeEngine.h"
#include "trading/auto/AutoOrderTexts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Prices and distances at or below 0.0001 count as not given, so an empty field passes the checks
// as 0.
bool Set(double v)
{
    return v > 0.0001;
}

// Text that is none of the four names, even empty text, is kind 2: a typed price, which the caller
// reads with atof.
uint8_t PriceKindOf(const std::string& text)
{
    const std::string t = text.substr(0, 15);
    if (t == u8"对手价"_gbk)
        return 1;
    if (t == u8"挂单价"_gbk)
        return 3;
    if (t == u8"涨停价"_gbk)
        return 5;
    if (t == u8"跌停价"_gbk)
        return 6;
    return 2;
}

ConditionOrderCommit Refuse(const char8_t* text, ConditionField focus, bool failure = false)
{
    ConditionOrderCommit r;
    r.refusal = GbkLiteral(text);
    r.focus = focus;
    r.failure = failure;
    return r;
}

} // namespace

ConditionOrderCommit CommitConditionOrder(CTradeEngine& engine, const ConditionOrderForm& f,
                                          const ConditionOrder_Save_14* edited,
                                          const std::function<bool(const std::string&)>& ask)
{
    const CContractInfo* contract = FindContract(f.code.c_str());
    if (!contract)
        return Refuse(u8"指定的商品不可交易。  ", ConditionField::Instrument);
    ConditionOrder c{};
    CopyField(c.Code, contract->Code);
    c.Stock = contract->Stock;
    c.Direction = f.direction;
    c.OffsetFlag = f.offset;
    c.HedgeFlag = f.hedge;
    // Out-of-range counts are corrected silently, unlike prices, which are refused: a volume of 0
    // becomes 1.
    c.Volume = std::clamp(f.volume, 1, 9999);
    c.TriggerKind = f.triggerKind;
    const bool priced = f.triggerKind <= 1;
    if (priced) {
        c.TriggerField = f.triggerField;
        c.ConfirmTicks = uint8_t(std::clamp(f.confirmTicks, 1, 6));
        // TriggerValue holds raw bytes: a double for kinds 0 and 1, a CTime32 value for kind 3.
        // Readers must look at TriggerKind first.
        std::memcpy(c.TriggerValue, &f.triggerPrice, sizeof f.triggerPrice);
    } else if (f.triggerKind == 3) {
        SYSTEMTIME now{};
        GetLocalTime(&now);
        CTime32 t;
        // The time is placed on today's local date, even if that hour has already passed.
        t.Set(now.wYear, now.wMonth, now.wDay, f.hour, f.minute, f.second);
        std::memcpy(c.TriggerValue, &t.value, sizeof t.value);
    }
    c.PriceKind = PriceKindOf(f.priceText);
    if (c.PriceKind == 2)
        c.OrderPrice = std::atof(f.priceText.c_str());
    // -1 stands for no automatic cancel; given seconds are kept within 1 to 32767.
    c.CancelSeconds = -1;
    if ((c.PriceKind == 1 || c.PriceKind == 3) && f.autoCancel) {
        c.CancelSeconds = std::clamp(f.cancelSeconds, 1, 32767);
        c.ReOrder = f.reOrder ? 1 : 0;
    }
    // For other offsets the three values stay 0, so the stop and profit checks below do not apply.
    if (c.OffsetFlag == '0') {
        c.StopPrice = f.stop;
        c.FloatDistance = f.floatDistance;
        c.ProfitPrice = f.profit;
    }
    c.ExpiryDate = f.expiresToday ? std::atoi(TradeGetTradeDate().c_str()) : 0;

    const std::string consign = engine.InvestorFolder() + "Consign.ini";
    // Remembered before the checks, so the choice is kept as the default even when the order is
    // refused.
    if (engine.InvestorFolder().size())
        WritePrivateProfileString("Script", "COExpiredDefault", f.expiresToday ? "1" : "0", consign.c_str());

    const bool buy = c.Direction == '0';
    const double trigger = f.triggerPrice;
    if (priced && !Set(trigger))
        return Refuse(u8"请指定条件价格。  ", ConditionField::TriggerPrice);
    if (Set(c.StopPrice) || Set(c.ProfitPrice)) {
        // For a buy triggered at 100 a stop of 100 is refused and 99.5 passes, while the profit
        // price must lie above 100. A sell mirrors this.
        if (priced && Set(c.StopPrice) && (buy ? c.StopPrice >= trigger : c.StopPrice <= trigger))
            return Refuse(buy ? u8"止损价应小于触发价格。  " : u8"止损价应大于触发价格。  ", ConditionField::Stop);
        if (priced && Set(c.ProfitPrice) && (buy ? c.ProfitPrice <= trigger : c.ProfitPrice >= trigger))
            return Refuse(buy ? u8"止盈价应大于触发价格。  " : u8"止盈价应小于触发价格。  ", ConditionField::Profit);
        // Only a typed price gives a number to compare with; the other kinds have none yet.
        if (c.PriceKind == 2 && Set(c.StopPrice) && (buy ? c.StopPrice >= c.OrderPrice : c.StopPrice <= c.OrderPrice))
            return Refuse(buy ? u8"止损价应小于下单价格。  " : u8"止损价应大于下单价格。  ", ConditionField::Stop);
        if (c.PriceKind == 2 && Set(c.ProfitPrice) &&
            (buy ? c.ProfitPrice <= c.OrderPrice : c.ProfitPrice >= c.OrderPrice))
            return Refuse(buy ? u8"止盈价应大于下单价格。  " : u8"止盈价应小于下单价格。  ", ConditionField::Profit);
    }
    // Needed for orders without a trigger price, where the checks against the trigger were
    // skipped.
    if (Set(c.StopPrice) && Set(c.ProfitPrice) && (buy ? c.StopPrice >= c.ProfitPrice : c.StopPrice <= c.ProfitPrice))
        return Refuse(buy ? u8"止损价应小于止盈价。  " : u8"止损价应大于止盈价。  ", ConditionField::Stop);
    if (Set(c.FloatDistance) && !Set(c.StopPrice))
        return Refuse(u8"浮动止损必须与止损同时指定，单独使用时浮动止损无效。  ", ConditionField::Float);

    // Without a price step there is no grid to check against.
    const double tick = contract->PriceTick;
    if (tick > 0) {
        const int d = DisplayDecimalsOf(c.Stock);
        // The trailing distance warns about the stop price's orders: it moves the stop.
        const struct { double value; const char8_t* what; const char8_t* when; const char8_t* price; ConditionField focus; }
            checks[] = {
                {c.StopPrice, u8"止损价", u8"止损", u8"止损价", ConditionField::Stop},
                {c.FloatDistance, u8"浮动止损", u8"止损", u8"止损价", ConditionField::Float},
                {c.ProfitPrice, u8"止盈价", u8"止盈", u8"止盈价", ConditionField::Profit},
            };
        for (const auto& k : checks) {
            // The small addend keeps division error from dropping a step: 0.3 / 0.1 comes out just
            // under 3 and would floor to 2. With tick 0.2, 10.3 falls back to 10.2, is off by 0.1
            // and raises the question. A value of 0 passes.
            if (std::fabs(k.value - std::floor(k.value / tick + 0.0000001) * tick) <= 0.0001)
                continue;
            char text[400];
            // The temporary strings live until the call ends, so their c_str() pointers are valid
            // here.
            std::snprintf(text, sizeof text, "%s%s %.*f %s%s%s%s%s", GbkLiteral(k.what).c_str(), GbkLiteral(u8"不是").c_str(),
                          d, tick, GbkLiteral(u8"的倍数。如启用了“").c_str(), GbkLiteral(k.when).c_str(),
                          GbkLiteral(u8"时以").c_str(), GbkLiteral(k.price).c_str(),
                          GbkLiteral(u8"下单”功能，下单可能失败。  \r\n如需修改").c_str());
            std::string question = text + GbkLiteral(k.what) + u8"，请点击“取消”。  "_gbk;
            // Declining returns without a refusal text, only the field to focus. Agreeing goes on
            // to the next value, so up to three questions can follow.
            if (!ask(question)) {
                ConditionOrderCommit r;
                r.focus = k.focus;
                return r;
            }
        }
    }

    // Read afresh, because the questions above may have waited for the user.
    SYSTEMTIME now{};
    GetLocalTime(&now);
    const uint16_t when[8] = {now.wYear, now.wMonth, now.wDayOfWeek, now.wDay, now.wHour, now.wMinute, now.wSecond,
                              now.wMilliseconds};
    std::memcpy(c.CreateTime, when, sizeof when);
    int index = -1;
    if (edited) {
        // The edited order is found again: a trigger may have moved the list.
        const int at = engine.FindConditionOrder(*edited);
        if (at < 0)
            return Refuse(u8"该条件单已触发或已被删除。  ", ConditionField::None);
        // Replaces the whole record, so fields the form does not fill go back to zero.
        ConditionOrders.GetData()[at] = c;
        engine.WriteTradeLog(kLogConditions, "1|");
        index = at;
    } else {
        index = ConditionOrders.Add(c);
        // The one refusal marked as a failure, since the input itself was fine.
        if (index < 0)
            return Refuse(u8"内存不足，无法添加条件单。", ConditionField::None, true);
        engine.WriteTradeLog(kLogConditions, "0|");
    }
    ConditionOrderCommit r;
    r.saved = true;
    r.index = index;
    return r;
}

// Stops of positions and price conditions checked on every quote push of an
// instrument; what is hit becomes a task of the order queue.
#include "trading/engine/CTradeEngine.h"

#include "marketdata/MarketData.h"
#include "marketdata/SeriesSupport.h"
#include "platform/File.h"
#include "platform/Ini.h"
#include "platform/Text.h"
#include "trading/events/EventTexts.h"
#include "trading/link/LinkPort.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Counts the current price too, so at most five earlier values are read, history[0] to history[4].
constexpr int kMaxConfirm = 6;

// Both the market and the index must agree, since an index has a meaning only within its market.
bool SameInstrument(STKPTR a, STKPTR b)
{
    return a.market == b.market && a.index == b.index;
}

// Whether the current price and the previous ones up to count all meet the
// comparison; a previous value of 0 fails.
bool Confirmed(double current, const int32_t* history, int count, double divisor, double limit, bool atOrBelow)
{
    const auto meets = [&](double v) { return atOrBelow ? v <= limit : v >= limit; };
    if (!meets(current))
        return false;
    // With a count of 3 the current price, history[0] and history[1] must all meet the limit. A
    // count of 1 or less asks for the current price alone. Missing history reads as 0 and so fails
    // any larger count.
    for (int k = 2; k <= std::min(count, kMaxConfirm); ++k) {
        const int32_t v = history ? history[k - 2] : 0;
        // History holds whole numbers, which the divisor turns into prices: 35002 with divisor 10
        // is compared as 3500.2.
        if (v == 0 || !meets(v / divisor))
            return false;
    }
    return true;
}

// Whole steps of the trailing distance the price has gone beyond the reference.
int TrailingSteps(double reference, double distance, double price, bool up)
{
    const double gone = up ? price - reference : reference - price;
    if (gone < distance)
        return 0;
    // For a reference of 100, a distance of 2 and a price of 105 going up, 5 / 2 gives 2 steps.
    // The distance must be above 0; the caller checks that.
    int n = int(std::floor(gone / distance));
    // The two loops correct a quotient that rounding put one step off. They compare with the same
    // products the caller uses to move the reference, so the moved reference does not pass the
    // price.
    while (n > 0 && (up ? reference + n * distance > price : reference - n * distance < price))
        --n;
    while (up ? reference + (n + 1) * distance <= price : reference - (n + 1) * distance >= price)
        ++n;
    return n;
}

// Prices of one quote, already divided. The type is local to this file, so the two check methods
// take it as a const void pointer and cast it back; nothing else may be passed to them.
struct QuotePrices {
    double last, bid, ask, divisor;
    const RecentPrices* history;
};

} // namespace

// Entry point for a quote: fills the prices, checks stops, refreshes the profit cells, checks
// conditions and then runs the tasks those checks have queued.
void CTradeEngine::CheckAutoOrdersOnQuote(STKPTR instrument, const RealQuoteRecord& quote, const NameTableEntry* entry)
{
    TMarketData* market = SeriesMarket(instrument);
    if (!market || !market->tradeCodes)
        return;
    // The linked client gets every quote, priced or not.
    SendLinkQuote(instrument, quote);
    // Below this point prices are divided, so an instrument without a divisor goes no further than
    // the linked client.
    if (!entry || entry->priceDivisor == 0)
        return;
    // Taken before the checks can add tasks, so that RunAutoOrderTasks can tell a queue that was
    // idle from one already at work.
    const bool wasEmpty = tasks.queue.IsEmpty();
    QuotePrices q{};
    q.divisor = double(entry->priceDivisor);
    q.last = ValidPrice(quote.last) / q.divisor;
    q.bid = quote.bids[0].price / q.divisor;
    q.ask = quote.asks[0].price / q.divisor;
    // Null when the market keeps no recent prices or the index lies outside its table.
    q.history = market->recent && instrument.index < market->capacity ? &market->recent[instrument.index] : nullptr;

    // A last price of 0 means there is nothing to compare with, so neither stops nor conditions
    // are checked on such a quote.
    if (tradingReady && stopOrderRight && quote.last != 0)
        CheckStopsOnQuote(instrument, quote, &q);
    RefreshProfitColumns(instrument, quote, q.divisor);
    if (tradingReady && conditionOrderRight && quote.last != 0)
        CheckConditionsOnQuote(instrument, quote, &q);
    if (tradingReady)
        RunAutoOrderTasks(wasEmpty);
}

// For each matching position it walks the stop list, trails the stop, tests loss and then profit,
// and turns a hit into a close task. Stops live in a holder that two parts of a position may
// share, so the volume of a hit can be split between them.
void CTradeEngine::CheckStopsOnQuote(STKPTR instrument, const RealQuoteRecord& quote, const void* prices)
{
    const QuotePrices& q = *static_cast<const QuotePrices*>(prices);
    const CContractInfo* contract = nullptr;
    bool anyHit = false;
    static const RecentPrices noHistory{};
    const RecentPrices& history = q.history ? *q.history : noHistory;
    // Rows with Part 1 wait for the second pass, so with a shared holder the other part is used
    // first and Part 1 takes what is left.
    for (int pass = 0; pass < 2; ++pass) {
        for (int r = 0; r < Positions.GetSize(); ++r) {
            InvestorPosition_Lite& row = Positions.GetData()[r];
            if ((row.Part == 1) != (pass == 1) || !SameInstrument(row.Stock, instrument) || !row.Stops ||
                !row.Stops->First || row.Volume <= 0 || (row.Direction != '2' && row.Direction != '3'))
                continue;
            // While the dialog edits this position, its own copy will replace the stops on saving,
            // so they are left alone here.
            if (stopDialog && stopDialog->Edits(row))
                continue;
            // Looked up once, at the first row that needs it; without a contract no task can be
            // built.
            if (!contract && !(contract = FindContractByStock(instrument)))
                return;
            const bool isLong = row.Direction == '2';
            StopOrderPointer& holder = *row.Stops;
            // link points at the pointer that leads to the current entry, so an entry can be
            // unlinked without tracking the one before it.
            for (StopOrder** link = &holder.First; *link;) {
                StopOrder& e = **link;
                bool touched = false;
                // Trailing needs both a stop price and a distance; values up to 0.0001 count as
                // not set.
                if (e.StopPrice > 0.0001 && e.FloatDistance > 0.0001) {
                    // Without a reference, trailing starts from this quote's last price.
                    if (e.FloatReference <= 0.0001) {
                        e.FloatReference = q.last;
                        touched = true;
                    }
                    const int n = TrailingSteps(e.FloatReference, e.FloatDistance, q.last, isLong);
                    if (n > 0) {
                        // Reference and stop move together by whole distances. For a long position
                        // with reference 100, stop 98 and distance 2, a price of 105 moves them to
                        // 104 and 102; a short position moves downwards.
                        const double move = (isLong ? 1 : -1) * n * e.FloatDistance;
                        e.FloatReference += move;
                        e.StopPrice += move;
                        touched = true;
                    }
                }
                const bool lossByCounter = settings.StopTriggerMethodL == 1;
                const bool profitByCounter = settings.StopTriggerMethodP == 1;
                // Picks the price to test and the matching history. With the counter method a long
                // position is judged by the bid and a short one by the ask, the sides it would
                // close against; an empty side falls back to the last price.
                const auto side = [&](bool counter, const int32_t*& h) {
                    if (!counter) {
                        h = history.trades;
                        return q.last;
                    }
                    h = isLong ? history.bids : history.asks;
                    const double v = isLong ? q.bid : q.ask;
                    return v != 0 ? v : q.last;
                };
                const int32_t* h = nullptr;
                bool loss = false, profit = false;
                if (e.StopPrice > 0.0001) {
                    const double p = side(lossByCounter, h);
                    loss = Confirmed(p, q.history ? h : nullptr, settings.StopTrigger, q.divisor, e.StopPrice, isLong);
                }
                // Loss goes first: an entry that meets both limits on one quote is closed as a
                // loss.
                if (!loss && e.ProfitPrice > 0.0001) {
                    const double p = side(profitByCounter, h);
                    profit = Confirmed(p, q.history ? h : nullptr, settings.StopTriggerP, q.divisor, e.ProfitPrice,
                                       !isLong);
                }
                if (!loss && !profit) {
                    // Saved only when trailing moved something, so an ordinary quote does not
                    // write the stops again.
                    if (touched) {
                        Ui().RefreshPositionStops(r);
                        SaveStopOrders(&row, true);
                    }
                    link = &e.Next;
                    continue;
                }
                if (!anyHit) {
                    anyHit = true;
                    // PendingCloseVolume counts what this run has already queued. It is cleared
                    // for all positions at the first hit, so that figures of an earlier quote do
                    // not reduce the volume.
                    for (int k = 0; k < Positions.GetSize(); ++k)
                        Positions.GetData()[k].PendingCloseVolume = 0;
                }
                // With 10 held, 3 frozen and 2 queued by an earlier entry, 5 can still be closed.
                const int available = row.Volume - row.FrozenVolume - row.PendingCloseVolume;
                if (available <= 0 && holder.RefCount != 1) {
                    link = &e.Next; // the other part of the position closes it
                    continue;
                }
                char buffer[512];
                LogOrderPriceCalc(*this, row.Code, quote, history, buffer, sizeof buffer);
                const CTimeFields set = e.SetTime.Fields();
                const int logged = holder.RefCount == 2 ? std::min(e.Volume, available) : e.Volume;
                char text[400];
                std::snprintf(text, sizeof text, "%c|%s|%s|%c|%c|%i|%i|%.3f|%.3f|%.3f|%u-%02u-%02u %02u:%02u:%02u",
                              loss ? '7' : '8', u8"自动"_gbk.c_str(), row.Code, row.Direction, row.HedgeFlag,
                              int(row.Part), logged, loss ? e.StopPrice : 0.0, loss ? e.FloatDistance : 0.0,
                              loss ? 0.0 : e.ProfitPrice, unsigned(set.year), unsigned(set.month), unsigned(set.day),
                              unsigned(set.hour), unsigned(set.minute), unsigned(set.second));
                WriteTradeLog(kLogStops, text);
                if (holder.RefCount == 1) {
                    if (available < 1) {
                        WriteTradeLog(kLogMessage, u8"1|可用数量为0，未能转让"_gbk);
                    } else if (available < e.Volume) {
                        std::snprintf(text, sizeof text,
                                      loss ? u8"1|可用数量（%i）小于止损数量，以可用数量下单"_gbk.c_str()
                                           : u8"1|可用数量（%i）小于止盈数量，以可用数量下单"_gbk.c_str(),
                                      available);
                        WriteTradeLog(kLogMessage, text);
                    }
                }
                if (available > 0) {
                    // The task must be built before the entry is deleted or reduced below, as it
                    // takes its prices from it.
                    const OrderScript task = StopTask(row, e, *contract, loss, std::min(available, e.Volume));
                    tasks.queue.Add(task);
                    // Makes the next entry of this row see the smaller available volume.
                    row.PendingCloseVolume += task.Volume;
                }
                // An unshared entry is used up by its hit, even when less than its volume could be
                // closed. A shared one stays with the rest: volume 5 with 3 available queues 3 and
                // leaves 2 for the other part.
                if (holder.RefCount == 1 || available >= e.Volume) {
                    *link = e.Next;
                    delete &e;
                } else {
                    e.Volume -= available;
                    link = &e.Next;
                }
                Ui().RefreshPositionStops(r);
                SaveStopOrders(&row, true);
            }
        }
    }
}

// Builds the closing order for one hit. The method setting selects how the price is found; loss
// and profit have separate methods but share the offset, which depends on the side.
OrderScript CTradeEngine::StopTask(const InvestorPosition_Lite& row, const StopOrder& e, const CContractInfo& contract,
                                   bool loss, int volume) const
{
    const bool isLong = row.Direction == '2';
    const int method = loss ? settings.StopLPrice : settings.StopPPrice;
    const int offset = isLong ? settings.PriceOffsetSSell : settings.PriceOffsetS;
    const double tick = contract.PriceTick > 0 ? contract.PriceTick : 0;
    OrderScript t{};
    CopyField(t.Code, row.Code);
    const char8_t* part = row.Part == 1 ? u8",昨仓" : row.Part == 2 ? u8",今仓" : u8"";
    const std::string side = isLong ? u8"买"_gbk : u8"卖"_gbk;
    if (loss)
        std::snprintf(t.Description, sizeof t.Description, u8"对 %s(%s%s) 执行止损（止损触发: %.3f，浮动: %.3f，方式: %d,%d）"_gbk.c_str(),
                      row.Code, side.c_str(), GbkLiteral(part).c_str(), e.StopPrice, e.FloatDistance, method, offset);
    else
        std::snprintf(t.Description, sizeof t.Description, u8"对 %s(%s%s) 执行止盈（止盈触发: %.3f，方式: %d,%d）"_gbk.c_str(),
                      row.Code, side.c_str(), GbkLiteral(part).c_str(), e.ProfitPrice, method, offset);
    // Closing takes the opposite side: a long position gets '1', a short one '0'.
    t.Direction = isLong ? '1' : '0';
    // Part 2, named as today's holding in the description, has its own close flag '3'.
    t.OffsetFlag = row.Part == 2 ? '3' : '1';
    t.HedgeFlag = row.HedgeFlag;
    t.Source = kTaskFromStop;
    t.Volume = volume;
    switch (method) {
    case 1:
        t.PriceKind = kPriceQueue;
        t.CancelSeconds = -1;
        break;
    case 2:
        t.PriceKind = isLong ? kPriceLowerLimit : kPriceUpperLimit;
        t.CancelSeconds = -1;
        break;
    case 3: {
        const double trigger = loss ? e.StopPrice : e.ProfitPrice;
        t.PriceKind = kPriceFixed;
        t.CancelSeconds = -1;
        // Without a price step the trigger price is used as it is.
        t.PriceOrOffset = tick > 0 ? std::trunc(trigger / tick + 0.000001) * tick : trigger;
        break;
    }
    default:
        t.PriceKind = kPriceCounter;
        t.CancelSeconds = 0;
        // The offset setting counts price steps: 2 with a step of 0.2 gives 0.4. Without a step
        // the offset is 0.
        t.PriceOrOffset = offset * tick;
        break;
    }
    return t;
}

void CTradeEngine::RefreshProfitColumns(STKPTR instrument, const RealQuoteRecord& quote, double divisor)
{
    // In "套利" the rows are a selection: row i is no longer position i.
    if (!Ui().PositionsShown())
        return;
    const int rows = Ui().RowCount(PanelList::Positions);
    // The panel may have fewer rows than there are positions, so both limits are needed.
    for (int i = 0; i < Positions.GetSize() && i < rows; ++i) {
        const InvestorPosition_Lite& row = Positions.GetData()[i];
        if (!SameInstrument(row.Stock, instrument) || row.Volume <= 0 || (row.Direction != '2' && row.Direction != '3'))
            continue;
        const CContractInfo* contract = FindContractByStock(instrument);
        if (!contract)
            continue;
        // Marked as the list marks its rows, so a push never changes the figure of a rebuild.
        const double price = MarkPriceOf(quote, divisor);
        if (price == 0) {
            Ui().SetPositionCell(i, PositionColumn::FloatProfit, "");
            Ui().SetPositionCell(i, PositionColumn::PositionProfit, "");
            continue;
        }
        double floating = 0, held = 0;
        PositionProfits(row, price, contract->VolumeMultiple, ReadTaxRate(), floating, held);
        Ui().SetPositionCell(i, PositionColumn::FloatProfit, MoneyText(floating));
        // Without an average price the held profit has no base, so its cell stays empty while the
        // floating one is filled.
        Ui().SetPositionCell(i, PositionColumn::PositionProfit, row.PositionAvgPrice != 0 ? MoneyText(held) : "");
    }
}

// Tests the price conditions of the instrument against the price each one names: bid, ask or last.
// Kinds other than 0 and 1 are passed over here.
void CTradeEngine::CheckConditionsOnQuote(STKPTR instrument, const RealQuoteRecord& quote, const void* prices)
{
    const QuotePrices& q = *static_cast<const QuotePrices*>(prices);
    static const RecentPrices noHistory{};
    const RecentPrices& history = q.history ? *q.history : noHistory;
    bool fired = false;
    for (int i = 0; i < ConditionOrders.GetSize();) {
        const ConditionOrder& c = ConditionOrders.GetData()[i];
        if ((c.TriggerKind != 0 && c.TriggerKind != 1) || (c.StateBits & 1) || !SameInstrument(c.Stock, instrument)) {
            ++i;
            continue;
        }
        const CContractInfo* contract = FindContract(c.Code);
        if (!contract) {
            ++i;
            continue;
        }
        double price = q.last;
        const int32_t* h = history.trades;
        if (c.TriggerField == 1) {
            // An empty bid falls back to the last price, but the history tested with it is still
            // that of the bids.
            price = q.bid != 0 ? q.bid : q.last;
            h = history.bids;
        } else if (c.TriggerField == 2) {
            price = q.ask != 0 ? q.ask : q.last;
            h = history.asks;
        }
        double trigger;
        // The trigger is stored as raw bytes in the record, so it is copied into a double instead
        // of being read in place.
        std::memcpy(&trigger, c.TriggerValue, sizeof trigger);
        // Kind 1 is met at or below the trigger, kind 0 at or above it.
        if (!Confirmed(price, q.history ? h : nullptr, c.ConfirmTicks, q.divisor, trigger, c.TriggerKind == 1)) {
            ++i;
            continue;
        }
        char buffer[512];
        LogOrderPriceCalc(*this, contract->Code, quote, history, buffer, sizeof buffer);
        // The index is not advanced after this. The call has to remove the entry or leave it in a
        // state the filter above skips, otherwise the same condition would be met again. c must
        // not be used afterwards.
        FireConditionOrder(i, contract);
        fired = true;
    }
    if (fired && conditionListChanged)
        conditionListChanged();
}

/*
 * Derives figures from the report arrays once the statements have filled them. Closes are grouped
 * per contract into PingCangTongJi, each one counted in a total, a side and a win or loss group.
 * The closes come from the detail records or from the trades, whose missing profits are completed
 * first. A second calculation reduces the equity series and the money flows to one mark-to-market
 * value.
 */
#include "tradingui/report/AccountStatistics.h"

#include "platform/Text.h"
#include "tradingui/report/ReportArrays.h"
#include "tradingui/report/StatementText.h"

#include <cmath>
#include <cstring>

namespace {

void AddTo(ProfitGroup& g, int64_t lots, double profit)
{
    g.Count += 1;
    g.Volume += lots;
    g.Profit += profit;
}

bool IsOpening(const ChengJiaoJiLuRecord& t)
{
    return Contains(TextOf(t.OffsetFlag, sizeof t.OffsetFlag), u8"开"_gbk);
}

} // namespace

void AccountStatistics::AddClose(const char* contract, const char* direction, int lots, double profit)
{
    int i = 0;
    // GetAt hands out a copy here, so the changed record has to be written back at the end.
    PingCangTongJiRecord r{};
    for (; i < PingCangTongJi.GetSize(); ++i) {
        r = PingCangTongJi.GetAt(i);
        if (std::strcmp(r.Product, contract) == 0)
            break;
    }
    const bool found = i < PingCangTongJi.GetSize();
    if (!found) {
        // After a failed search r still holds the last contract's figures and must be zeroed.
        r = PingCangTongJiRecord{};
        PutText(r.Product, contract);
    }
    // A closing trade that sells ends a long position, so "卖" selects the long side.
    const bool isLong = Contains(direction, u8"卖"_gbk);
    AddTo(r.Total, lots, profit);
    AddTo(isLong ? r.Long : r.Short, lots, profit);
    // A profit of exactly 0 counts as a win.
    if (profit >= 0)
        AddTo(isLong ? r.LongWin : r.ShortWin, lots, profit);
    else
        AddTo(isLong ? r.LongLoss : r.ShortLoss, lots, profit);
    if (found)
        PingCangTongJi.SetAt(i, r);
    else
        PingCangTongJi.Add(r);
}

// Layouts without a close-profit column leave it 0 on the closing trade; its
// close details carry it under the same trade number. The first closing trade
// that has a profit of its own, or no number to match, shows that the layout
// gives none to complete: the pass ends there.
void AccountStatistics::CompleteCloseProfits()
{
    ChengJiaoJiLuRecord* trades = ChengJiaoJiLu.GetData();
    const PingCangMingXiRecord* closes = PingCangMingXi.GetData();
    for (int i = 0; i < ChengJiaoJiLu.GetSize(); ++i) {
        ChengJiaoJiLuRecord& t = trades[i];
        if (IsOpening(t))
            continue;
        if (t.TradeNo[0] == '\0' || std::fabs(t.CloseProfit) >= 0.01)
            return;
        // One trade can close several positions, so all matching details are added: 200 and -50
        // give 150.
        for (int k = 0; k < PingCangMingXi.GetSize(); ++k)
            if (std::strncmp(closes[k].TradeNo, t.TradeNo, sizeof t.TradeNo) == 0)
                t.CloseProfit += closes[k].CloseProfit;
    }
}

void AccountStatistics::ComputeTradeStatistics(int tradeSystemKind)
{
    // The results are added to what PingCangTongJi already holds, so it must be empty before a run
    // or closes count twice.
    if (tradeSystemKind == 2) {
        for (int i = 0; i < PingCangMingXi.GetSize(); ++i) {
            const PingCangMingXiRecord c = PingCangMingXi.GetAt(i);
            AddClose(c.Contract, c.Direction, c.Volume, c.CloseProfit);
        }
        return;
    }
    CompleteCloseProfits();
    for (int i = 0; i < ChengJiaoJiLu.GetSize(); ++i) {
        const ChengJiaoJiLuRecord t = ChengJiaoJiLu.GetAt(i);
        if (!IsOpening(t))
            AddClose(t.Contract, t.Direction, t.Volume, t.CloseProfit);
    }
}

void AccountStatistics::ComputeMarkToMarketSummary()
{
    auto sum = [](const EArray<double>& a) {
        double s = 0;
        for (int i = 0; i < a.GetSize(); ++i)
            s += a.GetAt(i);
        return s;
    };
    const double end = PriceEnd.IsEmpty() ? 0 : PriceEnd.GetAt(0).Equity;
    const double start = PriceBegin.IsEmpty() ? 0 : PriceBegin.GetAt(0).Equity;
    // Fees are added back because they lowered the equity. With end 105000, fees 200, start
    // 100000, net deposits 3000 and closed profit 1500, the result is 700.
    ReplaceOnly(DingShiYingKuiHuiZong, end + sum(ShouXuFei) - start - sum(ChuRuJin) - sum(PingCangYingKui));
}

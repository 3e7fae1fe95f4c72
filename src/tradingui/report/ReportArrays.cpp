/*
 * Owns the storage behind the report's global arrays. One function-local static holds them all,
 * and the public names are references to its members, so every user shares the same data. A run
 * must clear the arrays before filling them, or its records are appended to those of the run
 * before. The module also supplies the ordering by close date for close details.
 */
#include "tradingui/report/ReportArrays.h"

#include "platform/Text.h"

#include <cstring>

namespace {

// Built in this order on first use and torn down in reverse at exit; the
// grow-by of 128 doubles the block on every later growth.
struct ReportArraySet {
    EArray<TongJiRiQiRecord> tongJiRiQi{128};
    EArray<EquityRecord> priceBegin{128};
    EArray<EquityRecord> priceEnd{128};
    EArray<ChengJiaoJiLuRecord> chengJiaoJiLu{128};
    EArray<PingCangMingXiRecord> pingCangMingXi{128};
    EArray<ChiCangMingXiRecord> chiCangMingXi{128};
    EArray<ChiCangMingXiJsdRecord> chiCangMingXiJsd{128};
    EArray<double> keYongZiJin{128};
    EArray<double> chuRuJin{128};
    EArray<double> shouXuFei{128};
    EArray<double> pingCangYingKui{128};
    EArray<double> baoZhengJin{128};
    EArray<double> chiCangYingKui{128};
    EArray<PingCangTongJiRecord> pingCangTongJi{128};
    // Holds at most the one computed summary, since its writer replaces the contents.
    EArray<double> dingShiYingKuiHuiZong{128};
};

ReportArraySet& Arrays()
{
    // A local static is constructed at the first call, so the set exists before the first
    // reference below is bound.
    static ReportArraySet set;
    return set;
}

} // namespace

// These references are bound during static initialisation, so static initialisers in other source
// files must not rely on them being ready.
EArray<TongJiRiQiRecord>& TongJiRiQi = Arrays().tongJiRiQi;
EArray<EquityRecord>& PriceBegin = Arrays().priceBegin;
EArray<EquityRecord>& PriceEnd = Arrays().priceEnd;
EArray<ChengJiaoJiLuRecord>& ChengJiaoJiLu = Arrays().chengJiaoJiLu;
EArray<PingCangMingXiRecord>& PingCangMingXi = Arrays().pingCangMingXi;
EArray<ChiCangMingXiRecord>& ChiCangMingXi = Arrays().chiCangMingXi;
EArray<ChiCangMingXiJsdRecord>& ChiCangMingXiJsd = Arrays().chiCangMingXiJsd;
EArray<double>& KeYongZiJin = Arrays().keYongZiJin;
EArray<double>& ChuRuJin = Arrays().chuRuJin;
EArray<double>& ShouXuFei = Arrays().shouXuFei;
EArray<double>& PingCangYingKui = Arrays().pingCangYingKui;
EArray<double>& BaoZhengJin = Arrays().baoZhengJin;
EArray<double>& ChiCangYingKui = Arrays().chiCangYingKui;
EArray<PingCangTongJiRecord>& PingCangTongJi = Arrays().pingCangTongJi;
EArray<double>& DingShiYingKuiHuiZong = Arrays().dingShiYingKuiHuiZong;

void ClearReportArrays(bool keepEquity)
{
    TongJiRiQi.RemoveAll();
    // The chart and the first and final equity figures read only these two, so they can survive
    // while the rest is emptied.
    if (!keepEquity) {
        PriceBegin.RemoveAll();
        PriceEnd.RemoveAll();
    }
    ChengJiaoJiLu.RemoveAll();
    PingCangMingXi.RemoveAll();
    ChiCangMingXi.RemoveAll();
    ChiCangMingXiJsd.RemoveAll();
    KeYongZiJin.RemoveAll();
    ChuRuJin.RemoveAll();
    ShouXuFei.RemoveAll();
    PingCangYingKui.RemoveAll();
    BaoZhengJin.RemoveAll();
    ChiCangYingKui.RemoveAll();
    PingCangTongJi.RemoveAll();
    DingShiYingKuiHuiZong.RemoveAll();
}

int ComparePingCangMingXi(const void* a, const void* b)
{
    // Has the signature qsort expects. Only the close date counts, so records of the same date
    // compare equal and their order is not guaranteed. strnlen keeps the read inside the field
    // when it has no terminator.
    const auto* x = static_cast<const PingCangMingXiRecord*>(a);
    const auto* y = static_cast<const PingCangMingXiRecord*>(b);
    return StrICmpAscii(std::string_view(x->CloseDate, strnlen(x->CloseDate, sizeof x->CloseDate)),
                       std::string_view(y->CloseDate, strnlen(y->CloseDate, sizeof y->CloseDate)));
}

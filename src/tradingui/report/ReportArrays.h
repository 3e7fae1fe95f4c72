// The process-wide arrays a report run fills from its statements, one
// statement after another, and the statistics and document read back.
#pragma once

#include "foundation/EArray.h"
#include "tradingui/report/ReportRecords.h"

extern EArray<TongJiRiQiRecord>& TongJiRiQi;
extern EArray<EquityRecord>& PriceBegin;
extern EArray<EquityRecord>& PriceEnd;
extern EArray<ChengJiaoJiLuRecord>& ChengJiaoJiLu;
extern EArray<PingCangMingXiRecord>& PingCangMingXi;
extern EArray<ChiCangMingXiRecord>& ChiCangMingXi;
extern EArray<ChiCangMingXiJsdRecord>& ChiCangMingXiJsd;
extern EArray<double>& KeYongZiJin;
extern EArray<double>& ChuRuJin;
extern EArray<double>& ShouXuFei;
extern EArray<double>& PingCangYingKui;
extern EArray<double>& BaoZhengJin;
extern EArray<double>& ChiCangYingKui;
extern EArray<PingCangTongJiRecord>& PingCangTongJi;
extern EArray<double>& DingShiYingKuiHuiZong;

// Empties all fifteen, or all but the equity series.
void ClearReportArrays(bool keepEquity = false);

// One-entry arrays hold the last statement's value.
template <class T>
void ReplaceOnly(EArray<T>& a, const T& v)
{
    a.RemoveAll();
    a.Add(v);
}

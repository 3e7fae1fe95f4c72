/*
 * Checks the growable global arrays behind the report: their growth, clearing, single-value
 * replacement and sorting. The arrays are shared, so each test starts by clearing them.
 */
#include "tradingui/report/ReportArrays.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

TEST(ReportArrays, GrowthDoublesAndKeepsEarlierRecords)
{
    ClearReportArrays();
    // 257 records are one more than 256, so the loop crosses two doublings, at the 129th and the
    // 257th record.
    for (int i = 0; i < 257; ++i) {
        ChengJiaoJiLuRecord r{};
        r.Volume = i;
        ASSERT_EQ(ChengJiaoJiLu.Add(r), i);
        if (i == 127)
            EXPECT_EQ(ChengJiaoJiLu.GetCapacity(), 128);
        if (i == 128)
            EXPECT_EQ(ChengJiaoJiLu.GetCapacity(), 256);
    }
    EXPECT_EQ(ChengJiaoJiLu.GetCapacity(), 512);
    for (int i = 0; i < 257; ++i)
        ASSERT_EQ(ChengJiaoJiLu.GetAt(i).Volume, i);
    ClearReportArrays();
    EXPECT_EQ(ChengJiaoJiLu.GetSize(), 0);
}

TEST(ReportArrays, OneEntryArraysHoldTheLastValue)
{
    ClearReportArrays();
    for (double v : {1.0, 2.0, 3.0})
        BaoZhengJin.Add(v);
    // Three values are already stored; the replacement leaves just the new one.
    ReplaceOnly(BaoZhengJin, 9.5);
    ASSERT_EQ(BaoZhengJin.GetSize(), 1);
    EXPECT_EQ(BaoZhengJin.GetAt(0), 9.5);

    PriceBegin.Add(EquityRecord{"20260101", 1});
    // With true the clearing spares PriceBegin but still empties BaoZhengJin.
    ClearReportArrays(true);
    EXPECT_EQ(PriceBegin.GetSize(), 1);
    EXPECT_EQ(BaoZhengJin.GetSize(), 0);
}

TEST(ReportArrays, CloseDetailsSortByCloseDate)
{
    ClearReportArrays();
    for (const char* d : {"20260305", "20251231", "20260104"}) {
        PingCangMingXiRecord r{};
        std::strcpy(r.CloseDate, d);
        PingCangMingXi.Add(r);
    }
    // Dates written as yyyymmdd sort by time when compared as text, so the last day of 2025 comes
    // first.
    std::qsort(PingCangMingXi.GetData(), size_t(PingCangMingXi.GetSize()), sizeof(PingCangMingXiRecord),
               ComparePingCangMingXi);
    EXPECT_STREQ(PingCangMingXi.GetAt(0).CloseDate, "20251231");
    EXPECT_STREQ(PingCangMingXi.GetAt(1).CloseDate, "20260104");
    EXPECT_STREQ(PingCangMingXi.GetAt(2).CloseDate, "20260305");
}

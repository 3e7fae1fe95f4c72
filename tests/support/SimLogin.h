// The program's start against a running quote-sim, as tests need it: the
// login with its start-up downloads, then the markets loaded and the link
// left in its asynchronous mode. Both end the test on a failure (call them
// under ASSERT_NO_FATAL_FAILURE).
#pragma once

#include "client/Downloads.h"
#include "client/NormalClnt.h"
#include "foundation/DateTime.h"
#include "foundation/TimeZoneMgr.h"
#include "marketdata/DataIO.h"
#include "marketdata/MarketData.h"
#include "quote-sim/SimMarket.h"

#include <gtest/gtest.h>

inline void LogInWithDownloads(TNormalClnt& link)
{
    ASSERT_EQ(link.ConnectAndLogin(nullptr), 0) << link.ErrorText();
    ASSERT_EQ(RunStartupDownloads(link, nullptr, false), 0);
}

inline void LoadMarketsAndGoAsync(TNormalClnt& link)
{
    InstallQuoteLinkHooks(&link);
    ASSERT_TRUE(ReloadMarkets(1, nullptr));
    InstallQuoteLinkHooks(nullptr);
    ASSERT_TRUE(link.EnterAsyncMode());
}

// The market clock and state of market m as the real-time pushes set them.
inline void FollowSimClock(const sim::SimMarket& market, int m)
{
    CTimeFields t;
    t.FromDateTimeInts(market.ClockDate(m), market.ClockTime(m));
    Markets[m]->state = market.State(m);
    Markets[m]->SetMarketTime(t);
    // The pushes carry the server's time too: cache files are stamped with it.
    CTimeFields calendar;
    CTimeFields::NightToCalendar(calendar, t, Markets[m]->GetFridayNightEnd());
    BarTime local;
    calendar.ToBarTime(local);
    CurrentBarTime = CReferMgr::Instance().MarketToUtcTime(m, local);
}

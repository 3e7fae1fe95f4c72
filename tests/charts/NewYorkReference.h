// The reference zone New York (-5) chosen against a market kept at +8, for
// the life of the object; the zone table and the market's zone come back after.
#pragma once

#include "foundation/TimeZoneMgr.h"
#include "marketdata/MarketData.h"
#include "platform/Text.h"
#include "support/TempFolder.h"

class NewYorkReference {
public:
    NewYorkReference(const TempFolder& dir, uint8_t market)
        : dir_(dir), market_(market), keptZone_(MarketInfoTable[market].timeZone)
    {
        MarketInfoTable[market].timeZone = 8;
        dir.Write("cfg/TimeZone.ini", GbkLiteral(u8"[Parameter]\r\nTotalNum=2\r\n[Refer1]\r\nName=北京\r\nTimeZone=8\r\n"
                                                 "[Refer2]\r\nName=纽约\r\nTimeZone=-5\r\n"));
        CReferMgr::Instance().Load();
        CReferMgr::Instance().Select(2);
    }
    ~NewYorkReference()
    {
        CReferMgr::Instance().Select(0);
        dir_.Write("cfg/TimeZone.ini", "");
        CReferMgr::Instance().Load();
        MarketInfoTable[market_].timeZone = keptZone_;
    }
    NewYorkReference(const NewYorkReference&) = delete;
    NewYorkReference& operator=(const NewYorkReference&) = delete;

private:
    const TempFolder& dir_;
    uint8_t market_;
    int keptZone_;
};

// The investor's trade settings, read from "<investor folder>Consign.ini"
// after a trading login; the trade options dialog changes them.
#pragma once

#include <string>

struct TradeSettings {
    // [Script]
    int StopLPrice = 0, StopPPrice = 0, StopExpiredDefault = 1;
    int StopTriggerMethodL = 0, StopTriggerMethodP = 1, StopTrigger = 2, StopTriggerP = 1;
    int PriceOffset = 0, PriceOffsetS = 0, PriceOffsetSSell = 0;
    int TimeOut = 5, TimeOutS = 5, ReInputOrder = 1, ReInputOrderS = 1;
    int ActionOnLimit = 0, ActionOnLimitS = 0;
    bool DirectCancelOrder = true, ResetToNow = false, ResetToOpen = true;
    int Autopending1 = 0, DefaultPrice = 0;
    int AutoAdjustPrice = 0; // ticks, 0..20; 0 off
    bool SyncContract = true, PlayDealSound = false;
    std::string DealSound;
    // [Config]
    bool ExpressOrder = false;
    int HedgeFlag = 0; // the hedge choice: '1' + this
};

TradeSettings LoadTradeSettings(const std::string& investorFolder);

// The percentage the floating profit is taxed by: "..\cfg\usersetting.ini"
// [Parameter] TaxRate, a text of at most 10 characters taken as a
// single-precision number. A changed file counts at the next call.
double ReadTaxRate();

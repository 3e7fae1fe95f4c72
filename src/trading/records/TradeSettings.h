// The investor's trade settings, read from "<investor folder>Consign.ini"
// after a trading login; the trade options dialog changes them.
#pragma once

#include <string>

struct TradeSettings {
    // [Script]
    int StopLPrice = 0, StopPPrice = 0, StopExpiredDefault = 1;
    int StopTriggerMethodL = 0, StopTriggerMethodP = 1;
    int StopTrigger = 2, StopTriggerP = 1; // confirming prices, 1..6
    int PriceOffset = 0, PriceOffsetS = 0, PriceOffsetSSell = 0;
    int TimeOut = 5, TimeOutS = 5, ReInputOrder = 1, ReInputOrderS = 1;
    int ActionOnLimit = 0, ActionOnLimitS = 0;
    bool DirectCancelOrder = true, ResetToNow = false, ResetToOpen = true;
    int Autopending1 = 0; // 0 ask, 1 keep, 2 never keep
    int DefaultPrice = 0;
    int AutoAdjustPrice = 0; // ticks, 0..20; 0 off
    bool SyncContract = true, PlayDealSound = false;
    std::string DealSound;
    bool FloatUI = false, FloatUIAutoHide = true, QuickDeal = true; // the template's first
    int Alpha = 0;
    bool ClickOrderToClose = true, FastClosePosition = false, ResetUI = true, UseLastClose = false;
    bool AutoCancleOrder = false, RefreshPrice = false;
    int FocusInputOrder = 3, ManualOffset = 0, AutoLockSystem = 0, OrderColor = 0;
    // [UI]
    bool HideTradePanel = false; // the template's first
    int SplitPercent = 500000, SplitPercentWidth = 500000; // PPercent, PPercentWidth
    bool Left = false;
    int LayOut1 = 0, LayOut2 = 1;
    int OrderTag = 10;
    // [Config]
    bool ExpressOrder = false;
    int HedgeFlag = 0; // the hedge choice: '1' + this
};

// A Consign.ini key as a whole number; def when it is missing or damaged
// ("abc", "5x", out of range): a damaged TimeOut must not read as 0, "never
// cancel".
int ReadConsignInt(const char* section, const char* key, int def, const std::string& file);

// The stacked list ratio kept in 293023..706977, the side-by-side one in
// 293023..465000 (parts per million).
int ClampSplitPercent(long value);
int ClampSplitPercentWidth(long value);

// A key that is missing or not a whole number reads as its default; the keys
// with a range are brought into it. templateFile gives the defaults of the
// template-first keys.
TradeSettings LoadTradeSettings(const std::string& investorFolder, const std::string& templateFile);
TradeSettings LoadTradeSettings(const std::string& investorFolder);

// The percentage the floating profit is taxed by: "..\cfg\usersetting.ini"
// [Parameter] TaxRate, a text of at most 10 characters taken as a
// single-precision number. A changed file counts at the next call.
double ReadTaxRate();

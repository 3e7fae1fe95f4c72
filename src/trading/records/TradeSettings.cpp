#include "trading/records/TradeSettings.h"

#include "platform/File.h"
#include "platform/Ini.h"
#include "platform/Text.h"

#include <cstdint>
#include <cstdlib>

double ReadTaxRate()
{
    // Read on every quote of a held instrument: the file is parsed again
    // only when it was written since.
    static const char* file = "..\\cfg\\usersetting.ini";
    static int64_t seen = -1;
    static double rate = 0;
    int64_t written = 0;
    if (!GetFileWriteTime(file, written))
        written = 0;
    if (written != seen) {
        seen = written;
        char tax[11] = {};
        GetPrivateProfileString("Parameter", "TaxRate", "0", tax, sizeof tax, file);
        rate = float(std::atof(tax));
    }
    return rate;
}

TradeSettings LoadTradeSettings(const std::string& investorFolder)
{
    const std::string file = investorFolder + "Consign.ini";
    auto script = [&](const char* key, int def) { return GetPrivateProfileInt("Script", key, def, file.c_str()); };
    TradeSettings s;
    s.StopLPrice = script("StopLPrice", 0);
    s.StopPPrice = script("StopPPrice", 0);
    s.StopExpiredDefault = script("StopExpiredDefault", 1);
    s.StopTriggerMethodL = script("StopTriggerMethodL", 0);
    s.StopTriggerMethodP = script("StopTriggerMethodP", 1);
    s.StopTrigger = script("StopTrigger", 2);
    s.StopTriggerP = script("StopTriggerP", 1);
    s.PriceOffset = script("PriceOffset", 0);
    s.PriceOffsetS = script("PriceOffsetS", s.PriceOffset);
    s.PriceOffsetSSell = script("PriceOffsetSSell", s.PriceOffset);
    s.TimeOut = script("TimeOut", 5);
    s.TimeOutS = script("TimeOutS", s.TimeOut);
    s.ReInputOrder = script("ReInputOrder", 1);
    s.ReInputOrderS = script("ReInputOrderS", 1);
    s.ActionOnLimit = script("ActionOnLimit", 0);
    s.ActionOnLimitS = script("ActionOnLimitS", 0);
    s.DirectCancelOrder = script("DirectCancelOrder", 1) != 0;
    s.ResetToNow = script("ResetToNow", 0) != 0;
    s.ResetToOpen = script("ResetToOpen", 1) != 0;
    s.Autopending1 = script("Autopending1", 0);
    s.DefaultPrice = script("DefaultPrice", 0);
    s.AutoAdjustPrice = script("AutoAdjustPrice", 0);
    s.SyncContract = script("SyncContract", 1) != 0;
    s.PlayDealSound = script("PlayDealSound", 0) != 0;
    s.DealSound = GetPrivateProfileString("Script", "DealSound", ".\\成交.wav"_gbk, file);
    s.ExpressOrder = GetPrivateProfileInt("Config", "ExpressOrder", 0, file.c_str()) != 0;
    s.HedgeFlag = GetPrivateProfileInt("Config", "HedgeFlag", 0, file.c_str());
    return s;
}

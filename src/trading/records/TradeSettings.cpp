/*
 * Reads the trade settings of one investor and the tax rate from ini files. LoadTradeSettings
 * fills a TradeSettings key by key: most numbers go through ReadConsignInt, which falls back to a
 * default, and keys with a range are then clamped. A few keys take their default from a second,
 * template file. ReadTaxRate stands apart and keeps its last result in static variables, so its
 * callers share one cached rate.
 */
#include "trading/records/TradeSettings.h"

#include "platform/File.h"
#include "platform/Ini.h"
#include "platform/Text.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>

double ReadTaxRate()
{
    // Read on every quote of a held instrument: the file is parsed again
    // only when it was written since.
    static const char* file = "..\\cfg\\usersetting.ini";
    // Differs from the 0 that stands for an unreadable file time, so the first call parses even
    // when the file is missing.
    static int64_t seen = -1;
    static double rate = 0;
    int64_t written = 0;
    if (!GetFileWriteTime(file, written))
        written = 0;
    // When the file disappears the time becomes 0, which differs from the stored one, so the rate
    // is read again and falls to the default "0".
    if (written != seen) {
        seen = written;
        char tax[11] = {};
        GetPrivateProfileString("Parameter", "TaxRate", "0", tax, sizeof tax, file);
        // The cast rounds to single precision before the value is widened again: "0.1" is kept as
        // about 0.1000000015.
        rate = float(std::atof(tax));
    }
    return rate;
}

// Takes the text as decimal and accepts it only when nothing but blanks or tabs follows the
// number: "5 " gives 5, "5x" gives def.
int ReadConsignInt(const char* section, const char* key, int def, const std::string& file)
{
    const std::string text = GetPrivateProfileString(section, key, "", file);
    if (text.empty())
        return def;
    // strtol sets errno on overflow but never clears it, so an error left by an earlier call would
    // otherwise turn a good number into def.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    while (end && (*end == ' ' || *end == '\t'))
        ++end;
    // The INT bounds matter where long is wider than int; elsewhere errno already reports the
    // overflow.
    if (errno != 0 || end == text.c_str() || *end != 0 || value < INT_MIN || value > INT_MAX)
        return def;
    return int(value);
}

namespace {

// The first two add up to 1000000, so the stacked limits mirror each other around 500000.
constexpr long kSplitLow = 293023, kSplitHigh = 706977, kSplitWidthHigh = 465000;

// The investor's key with the template's value (or def) as its default.
int TemplateFirst(const char* section, const char* key, int def, const std::string& investor,
                  const std::string& templ)
{
    // The inner read runs first and its result becomes the outer default. With QuickDeal=0 in the
    // template, an investor without the key gets 0, and one with QuickDeal=1 gets 1.
    return ReadConsignInt(section, key, ReadConsignInt(section, key, def, templ), investor);
}

long ReadRatio(const char* key, const std::string& file)
{
    // The same default serves both ratios; for PPercentWidth the clamp then brings 500000 down to
    // 465000.
    const std::string text = GetPrivateProfileString("UI", key, "500000", file);
    return std::atol(text.substr(0, 255).c_str());
}

} // namespace

int ClampSplitPercent(long value)
{
    // Clamped while still a long, so the narrowing to int cannot lose digits.
    return int(std::clamp(value, kSplitLow, kSplitHigh));
}

int ClampSplitPercentWidth(long value)
{
    return int(std::clamp(value, kSplitLow, kSplitWidthHigh));
}

TradeSettings LoadTradeSettings(const std::string& investorFolder, const std::string& templateFile)
{
    // Joined without a separator, so investorFolder must end with one.
    const std::string file = investorFolder + "Consign.ini";
    auto script = [&](const char* key, int def) { return ReadConsignInt("Script", key, def, file); };
    auto ui = [&](const char* key, int def) { return ReadConsignInt("UI", key, def, file); };
    TradeSettings s;
    s.HideTradePanel = TemplateFirst("UI", "HideTradePanel", 0, file, templateFile) != 0;
    s.SplitPercent = ClampSplitPercent(ReadRatio("PPercent", file));
    s.SplitPercentWidth = ClampSplitPercentWidth(ReadRatio("PPercentWidth", file));
    s.Left = ui("Left", 0) != 0;
    s.LayOut1 = ui("LayOut1", 0);
    s.LayOut2 = ui("LayOut2", 1);
    s.FloatUI = TemplateFirst("Script", "FloatUI", 0, file, templateFile) != 0;
    s.FloatUIAutoHide = TemplateFirst("Script", "FloatUIAutoHide", 1, file, templateFile) != 0;
    s.QuickDeal = TemplateFirst("Script", "QuickDeal", 1, file, templateFile) != 0;
    s.Alpha = script("Alpha", 0);
    s.ExpressOrder = ReadConsignInt("Config", "ExpressOrder", 0, file) != 0;
    s.HedgeFlag = ReadConsignInt("Config", "HedgeFlag", 0, file);
    s.DirectCancelOrder = script("DirectCancelOrder", 1) != 0;
    s.ClickOrderToClose = script("ClickOrderToClose", 1) != 0;
    s.FastClosePosition = script("FastClosePosition", 0) != 0;
    s.ResetUI = script("ResetUI", 1) != 0;
    s.ResetToNow = script("ResetToNow", 0) != 0;
    s.ResetToOpen = script("ResetToOpen", 1) != 0;
    s.UseLastClose = script("UseLastClose", 0) != 0;
    s.FocusInputOrder = script("FocusInputOrder", 3);
    s.StopLPrice = script("StopLPrice", 0);
    s.StopPPrice = script("StopPPrice", 0);
    s.StopExpiredDefault = script("StopExpiredDefault", 1);
    s.StopTriggerMethodL = script("StopTriggerMethodL", 0);
    s.StopTriggerMethodP = script("StopTriggerMethodP", 1);
    // Values outside the range move to the nearest end: 0 becomes 1 and 9 becomes 6.
    s.StopTrigger = std::clamp(script("StopTrigger", 2), 1, 6);
    s.StopTriggerP = std::clamp(script("StopTriggerP", 1), 1, 6);
    s.ReInputOrder = script("ReInputOrder", 1);
    s.ReInputOrderS = script("ReInputOrderS", 1);
    s.ActionOnLimit = script("ActionOnLimit", 0);
    s.ActionOnLimitS = script("ActionOnLimitS", 0);
    s.SyncContract = script("SyncContract", 1) != 0;
    s.PlayDealSound = script("PlayDealSound", 0) != 0;
    s.DealSound = GetPrivateProfileString("Script", "DealSound", u8".\\成交.wav"_gbk, file).substr(0, 259);
    s.Autopending1 = std::clamp(script("Autopending1", 0), 0, 2);
    s.ManualOffset = script("ManualOffset", 0);
    s.TimeOut = script("TimeOut", 5);
    // TimeOut must be read before this line, as it is the default here: TimeOut=8 without a
    // TimeOutS key gives 8 for both.
    s.TimeOutS = script("TimeOutS", s.TimeOut);
    s.PriceOffset = script("PriceOffset", 0);
    s.PriceOffsetS = script("PriceOffsetS", s.PriceOffset);
    // Falls back to PriceOffset, not to PriceOffsetS.
    s.PriceOffsetSSell = script("PriceOffsetSSell", s.PriceOffset);
    s.DefaultPrice = script("DefaultPrice", 0);
    s.RefreshPrice = script("RefreshPrice", 0) != 0;
    s.AutoLockSystem = script("AutoLockSystem", 0);
    s.AutoAdjustPrice = std::clamp(script("AutoAdjustPrice", 0), 0, 20);
    s.AutoCancleOrder = script("AutoCancleOrder", 0) != 0;
    s.OrderColor = script("OrderColor", 0);
    s.OrderTag = ui("OrderTag", 10);
    return s;
}

TradeSettings LoadTradeSettings(const std::string& investorFolder)
{
    return LoadTradeSettings(investorFolder, "..\\cfg\\Consign.ini");
}

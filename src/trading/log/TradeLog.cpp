// The trade log: one file per investor and trading day, written through the
// logging library; old days purged.
#include "foundation/DateTime.h"
#include "foundation/UserFolder.h"
#include "platform/File.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "trading/engine/CTradeEngine.h"
#include "trading/records/RecordTexts.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace {

void ShowLogError(const std::string& text)
{
    MessageBox(nullptr, text.c_str(), "错误"_gbk.c_str(), MB_OK | MB_ICONERROR | MB_TOPMOST);
}

// yyyymmdd into a calendar value; false when it is no date.
bool ParseDate(long yyyymmdd, CTime64& out)
{
    const int year = int(yyyymmdd / 10000), month = int(yyyymmdd / 100 % 100), day = int(yyyymmdd % 100);
    if (year < 1900 || month < 1 || month > 12 || day < 1 || day > 31)
        return false;
    out = CTime64(year, month, day);
    return true;
}

bool DayBefore(const CTime64& a, const CTime64& b)
{
    const CTimeFields x = a.Fields(), y = b.Fields();
    if (x.year != y.year)
        return x.year < y.year;
    if (x.month != y.month)
        return x.month < y.month;
    return x.day < y.day;
}

} // namespace

bool CTradeEngine::OpenTradeLog(const std::string& name, const std::string& date)
{
    CloseTradeLog();
    if (!IsSafeFolderName(name)) {
        ShowLogError("账号只能由字母和数字组成，无法登录。  "_gbk);
        return false;
    }
    const std::string folder = UserFolder + name + "\\";
    CreateDirectory(folder);
    CreateDirectory(folder + "tradelog\\");
    const std::string path = folder + "tradelog\\" + std::to_string(std::atoi(date.c_str())) + ".phl";
    const int code = LoggerOpenLog(path.c_str(), &logHandle_);
    if (code == 0)
        return true;
    logHandle_ = 0;
    ShowLogError("无法创建日志，"_gbk + LoggerErrorText(code) + "。\n\n"_gbk + path);
    return false;
}

void CTradeEngine::CloseTradeLog()
{
    if (logHandle_ != 0)
        LoggerCloseLog(&logHandle_);
    logHandle_ = 0;
}

void CTradeEngine::WriteTradeLog(int eventId, const std::string& text)
{
    LoggerWrite(logHandle_, eventId, text.c_str());
}

void CTradeEngine::WriteTradeLogPair(int eventId, const std::string& first, const std::string& second)
{
    LoggerWrite2(logHandle_, eventId, first.c_str(), second.c_str());
}

void CTradeEngine::LogPendingOrders()
{
    for (int i = 0; i < orders.GetSize(); ++i) {
        const CKestOrderField& o = orders.GetData()[i];
        if (o.Status != 'p')
            continue;
        char text[96];
        std::snprintf(text, sizeof text, "%.31s|%.3f|%c|%c|%i", o.Code, o.Price, o.Direction, o.OffsetFlag, o.Volume);
        WriteTradeLog(kLogPendingOrders, text);
    }
    WriteTradeLog(kLogPendingOrders, "");
}

void CTradeEngine::LogAutoStopSetting(const char* productKey, char side, unsigned loss, unsigned profit,
                                      unsigned floatTicks)
{
    char text[96];
    std::snprintf(text, sizeof text, "%s|%c|%u|%u|%u", productKey, side, loss, profit, floatTicks);
    WriteTradeLog(kLogAutoStops, text);
}

void CTradeEngine::LogAutoStopSettings()
{
    std::set<std::string> keys;
    for (int i = 0; i < ContractCount; ++i)
        keys.insert(GetProductKey(ContractTable[i]));
    const std::string id = TradeGetInvestorId();
    if (IsSafeFolderName(id)) {
        const std::string consign = UserFolder + id + "\\Consign.ini";
        const struct {
            const char* section;
            char side;
        } sides[] = {{"AutoBuyStop", '2'}, {"AutoSellStop", '3'}};
        for (const std::string& key : keys) {
            for (const auto& s : sides) {
                char value[65] = {};
                GetPrivateProfileString(s.section, key.c_str(), "0,0,0", value, sizeof value, consign.c_str());
                unsigned loss = 0, profit = 0, floatTicks = 0;
                std::sscanf(value, "%u,%u,%u", &loss, &profit, &floatTicks);
                if (loss == 0)
                    floatTicks = 0;
                if (loss || profit || floatTicks)
                    LogAutoStopSetting(key.c_str(), s.side, loss, profit, floatTicks);
            }
        }
    }
    WriteTradeLog(kLogAutoStops, "");
}

void PurgeTradeLogs(CTradeEngine& engine, const std::string& tradingDate)
{
    const std::string id = TradeGetInvestorId();
    CTime64 today;
    if (!IsSafeFolderName(id) || !ParseDate(std::atol(tradingDate.c_str()), today))
        return;
    const std::string folder = UserFolder + id + "\\tradelog\\";
    for (const FindData& f : ListFiles(folder + "*.phl")) {
        CTime64 day;
        if ((f.attributes & FILE_ATTRIBUTE_DIRECTORY) || !ParseDate(std::atol(f.name.c_str()), day))
            continue;
        for (int i = 0; i < 30; ++i)
            day.NextDay();
        if (DayBefore(day, today))
            DeleteFile(folder + f.name);
    }
}

void LogDiskSpace(CTradeEngine& engine)
{
    uint64_t free = 0, total = 0, totalFree = 0;
    if (!GetDiskFreeSpaceEx(UserFolder, &free, &total, &totalFree))
        return;
    char text[64];
    std::snprintf(text, sizeof text, "1|%c:|%iM", UserFolder.empty() ? '?' : UserFolder[0],
                  static_cast<int>(free / 1048576));
    engine.WriteTradeLog(kLogDiskSpace, text);
}

// The trade log: one file per investor and trading day, written through the
// logging library; old days purged.
#include "foundation/DateTime.h"
#include "foundation/UserFolder.h"
#include "marketdata/SeriesSupport.h"
#include "platform/File.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "trading/engine/CTradeEngine.h"
#include "trading/records/RecordTexts.h"
#include "trading/records/StopOrder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace {

// The text must already be GBK, like the caption. The box has no owner window, so it is made
// topmost to stay in view.
void ShowLogError(const std::string& text)
{
    MessageBox(nullptr, text.c_str(), u8"错误"_gbk.c_str(), MB_OK | MB_ICONERROR | MB_TOPMOST);
}

// yyyymmdd into a calendar value; false when it is no date.
bool ParseDate(long yyyymmdd, CTime64& out)
{
    // 20240315 splits into 2024, 3 and 15. Text without leading digits arrives as 0 and fails the
    // year test, leaving out unchanged.
    const int year = int(yyyymmdd / 10000), month = int(yyyymmdd / 100 % 100), day = int(yyyymmdd % 100);
    if (year < 1900 || month < 1 || month > 12 || day < 1 || day > 31)
        return false;
    out = CTime64(year, month, day);
    return true;
}

// Compares calendar days only; a time of day in either value plays no part, and equal days give
// false.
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

// Closes the current log before anything can fail, so after a false return no log is open.
bool CTradeEngine::OpenTradeLog(const std::string& name, const std::string& date)
{
    CloseTradeLog();
    // The name becomes part of a path, so it is checked before a folder is made from it.
    if (!IsSafeFolderName(name)) {
        ShowLogError(u8"账号只能由字母和数字组成，无法登录。  "_gbk);
        return false;
    }
    const std::string folder = UserFolder + name + "\\";
    CreateDirectory(folder);
    CreateDirectory(folder + "tradelog\\");
    // The file is named by the number of the date, as in 20240315.phl; PurgeTradeLogs reads the
    // day back from that name.
    const std::string path = folder + "tradelog\\" + std::to_string(std::atoi(date.c_str())) + ".phl";
    const int code = LoggerOpenLog(path.c_str(), &logHandle_);
    if (code == 0)
        return true;
    logHandle_ = 0;
    ShowLogError(u8"无法创建日志，"_gbk + LoggerErrorText(code) + u8"。\n\n"_gbk + path);
    return false;
}

// The handle is zeroed afterwards, so a second call closes nothing.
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

// Writes 34 values in a fixed order, each followed by a bar. Fields are told apart by position
// alone, so the zero placeholders must stay where they are.
void CTradeEngine::LogTradeParameters()
{
    const TradeSettings& s = settings;
    const int fields[34] = {
        s.ExpressOrder, s.DirectCancelOrder, s.ResetToNow, s.ResetToOpen, 0, s.Autopending1 != 0, 0,
        s.DefaultPrice, s.AutoAdjustPrice, '1' + s.HedgeFlag, 0, s.PriceOffset, s.TimeOut, s.ReInputOrder, 0,
        s.StopTriggerMethodL, s.StopTrigger, s.StopLPrice, 0, s.TimeOutS, s.ReInputOrderS, 0,
        s.StopTriggerMethodP, s.StopTriggerP, s.StopPPrice, 0, s.TimeOutS, s.ReInputOrderS, 0,
        s.StopExpiredDefault, 0, 0, 0, 0,
    };
    std::string text;
    // Entry 9 holds a character code: a HedgeFlag of 0 gives '1' and is written as 1, not as 49.
    for (int i = 0; i < 34; ++i) {
        // The hedge choice is written as its flag character.
        text += i == 9 ? std::string(1, static_cast<char>(fields[i])) : std::to_string(fields[i]);
        text += '|';
    }
    WriteTradeLog(kLogTradeParameters, text);
}

// Writes one entry per order in status 'p', then an empty one that closes the list. With nothing
// pending, the closing entry is still written.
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

// Walks each position's chain of stops and writes one entry per stop, then an empty closing entry.
void CTradeEngine::LogStopOrders()
{
    for (int i = 0; i < Positions.GetSize(); ++i) {
        const InvestorPosition_Lite& row = Positions.GetData()[i];
        // When two rows share a holder, its RefCount is 2 and the row with Part 2 writes the
        // chain. A holder with one reference is written whatever its row's Part.
        const StopOrderPointer* holder = row.Stops;
        // Today's part and the older part share one list: write it once.
        if (!holder || !holder->First || (holder->RefCount == 2 && row.Part != 2))
            continue;
        for (const StopOrder* s = holder->First; s; s = s->Next) {
            char text[192];
            std::snprintf(text, sizeof text, "%.31s|%c|%c|%i|%.3f|%.3f|%.3f|%.3f|%i", row.Code, row.Direction,
                          row.HedgeFlag, s->Volume, s->StopPrice, s->FloatDistance, s->ProfitPrice, s->FloatReference,
                          s->ExpiryDate);
            WriteTradeLog(kLogStopOrders, text);
        }
    }
    WriteTradeLog(kLogStopOrders, "");
}

// Runs from the last condition order to the first. Values that do not apply to an order's trigger
// or price kind are written as 0, so the number of fields stays the same.
void CTradeEngine::LogConditionOrders()
{
    for (int i = ConditionOrders.GetSize() - 1; i >= 0; --i) {
        const ConditionOrder& c = ConditionOrders.GetData()[i];
        // TriggerValue is raw storage whose meaning depends on TriggerKind: a double for kinds 0
        // and 1, a packed time for kind 3. It is copied out with memcpy because the bytes need not
        // be aligned for either type.
        const bool priceTrigger = c.TriggerKind == 0 || c.TriggerKind == 1;
        double triggerPrice = 0;
        if (priceTrigger)
            std::memcpy(&triggerPrice, c.TriggerValue, sizeof triggerPrice);
        int triggerTime = 0;
        if (c.TriggerKind == 3) {
            uint32_t t;
            std::memcpy(&t, c.TriggerValue, sizeof t);
            // Seconds take bits 0 to 5, minutes 6 to 11 and hours 12 to 16. For 09:30:15 the
            // packed value is 36864 + 1920 + 15 = 38799, which is written as 93015, without a
            // leading zero.
            triggerTime = int((t >> 12 & 0x1F) * 10000 + (t >> 6 & 0x3F) * 100 + (t & 0x3F));
        }
        // The cancel delay and the re-order flag count only for price kinds 1 and 3.
        const bool offsetKind = c.PriceKind == 1 || c.PriceKind == 3;
        char text[512];
        std::snprintf(text, sizeof text,
                      "%.31s|%i|%i|%i|%.3f|%i|%i|%i|%.3f|%c|%c|%i|%i|%i|%.3f|%.3f|%.3f|%i|%i|%i|%u|%u|%u|%u|%u|%u|%i|%u|%u|"
                      "%u|%u|%u|%u|",
                      c.Code, c.TriggerKind, priceTrigger ? c.TriggerField : 0, priceTrigger ? c.ConfirmTicks : 0,
                      triggerPrice, triggerTime, c.PriceKind, c.PriceKind == 1 ? c.OffsetTicks : 0,
                      c.PriceKind == 2 ? c.OrderPrice : 0.0, c.Direction, c.OffsetFlag, c.Volume, c.ExpiryDate,
                      c.StateBits, c.StopPrice, c.FloatDistance, c.ProfitPrice, offsetKind ? c.CancelSeconds : 0,
                      offsetKind && c.ReOrder ? 1 : 0, 0, unsigned(c.CreateTime[0]), unsigned(c.CreateTime[1]),
                      unsigned(c.CreateTime[3]), unsigned(c.CreateTime[4]), unsigned(c.CreateTime[5]),
                      unsigned(c.CreateTime[6]), 0, 0u, 0u, 0u, 0u, 0u, 0u);
        WriteTradeLog(kLogConditionOrders, text);
    }
    WriteTradeLog(kLogConditionOrders, "");
}

void CTradeEngine::LogAutoStopSetting(const char* productKey, char side, unsigned loss, unsigned profit,
                                      unsigned floatTicks)
{
    char text[96];
    std::snprintf(text, sizeof text, "%s|%c|%u|%u|%u", productKey, side, loss, profit, floatTicks);
    WriteTradeLog(kLogAutoStops, text);
}

// Logs the automatic stops configured per product, for both sides, from the investor's
// Consign.ini. Without a usable investor id only the closing entry is written.
void CTradeEngine::LogAutoStopSettings()
{
    // Many contracts share a product key; the set leaves one of each, in sorted order.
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
                // Start at zero because sscanf leaves the values it cannot read untouched.
                unsigned loss = 0, profit = 0, floatTicks = 0;
                std::sscanf(value, "%u,%u,%u", &loss, &profit, &floatTicks);
                // The floating distance counts only together with a loss distance: "0,20,5" is
                // logged as 0, 20, 0, and "0,0,5" is not logged.
                if (loss == 0)
                    floatTicks = 0;
                if (loss || profit || floatTicks)
                    LogAutoStopSetting(key.c_str(), s.side, loss, profit, floatTicks);
            }
        }
    }
    WriteTradeLog(kLogAutoStops, "");
}

// Deletes the investor's old log files, judging age by the date in the name and not by file times.
// An unusable id or trading date ends it before anything is deleted.
void PurgeTradeLogs(CTradeEngine& engine, const std::string& tradingDate)
{
    const std::string id = TradeGetInvestorId();
    CTime64 today;
    if (!IsSafeFolderName(id) || !ParseDate(std::atol(tradingDate.c_str()), today))
        return;
    const std::string folder = UserFolder + id + "\\tradelog\\";
    for (const FindData& f : ListFiles(folder + "*.phl")) {
        CTime64 day;
        // Parsing stops at the extension, so 20240315.phl gives its day; files whose names hold no
        // date are kept.
        if ((f.attributes & FILE_ATTRIBUTE_DIRECTORY) || !ParseDate(std::atol(f.name.c_str()), day))
            continue;
        // The file's day is moved on by thirty NextDay steps and must still lie before the trading
        // day. A log that lands exactly on the trading day is kept.
        for (int i = 0; i < 30; ++i)
            day.NextDay();
        if (DayBefore(day, today))
            DeleteFile(folder + f.name);
    }
}

// Writes the free space of the drive holding the user folder; if the query fails, nothing is
// logged.
void LogDiskSpace(CTradeEngine& engine)
{
    uint64_t free = 0, total = 0, totalFree = 0;
    if (!GetDiskFreeSpaceEx(UserFolder, &free, &total, &totalFree))
        return;
    char text[64];
    // Whole megabytes, rounded down: 5368709120 bytes are written as 5120M.
    std::snprintf(text, sizeof text, "1|%c:|%iM", UserFolder.empty() ? '?' : UserFolder[0],
                  static_cast<int>(free / 1048576));
    engine.WriteTradeLog(kLogDiskSpace, text);
}

// Builds the line in the caller's buffer, which keeps the text after the call: the quote's last,
// bid and ask first, then five trade, bid and ask triples from the history.
void LogOrderPriceCalc(CTradeEngine& engine, const char* code, const RealQuoteRecord& quote,
                       const RecentPrices& history, char* buffer, size_t size)
{
    // Raw integer prices scaled by 0.001, whatever the instrument's divisor.
    auto price = [](int32_t p) { return ValidPrice(p) * 0.001; };
    int n = std::snprintf(buffer, size, "%s|%.3f|%.3f|%d|%.3f|%d", code, price(quote.last), price(quote.bids[0].price),
                          int(quote.bids[0].volume), price(quote.asks[0].price), int(quote.asks[0].volume));
    // snprintf returns the length it wanted, so n can pass size once the text is cut. The test
    // then ends the loop before size - n could wrap round, and the shortened line is logged.
    for (int k = 0; k < 5 && n >= 0 && size_t(n) < size; ++k)
        n += std::snprintf(buffer + n, size - n, "|%.3f|%.3f|%.3f", price(history.trades[k]), price(history.bids[k]),
                           price(history.asks[k]));
    engine.WriteTradeLog(kLogOrderPrice, buffer);
}

// Open-trigger orders: kept in the order list with Status 'p', stored in
// Pending.dat and sent when their exchange opens.
#include "trading/engine/CTradeEngine.h"
#include "trading/auto/RecordFile.h"

#include "platform/File.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "trading/events/EventTexts.h"
#include "trading/records/StopOrder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// Raw CKestOrderField records follow these six bytes in Pending.dat, so a change to that struct's
// layout needs a new magic. Otherwise old files would be read as wrong orders.
constexpr char kPendingMagic[6] = {'K', 'T', 'P', 'O', '0', '3'};
constexpr uint32_t kFirstPendingRef = 10000001;

// The format must take two strings, a price, three characters and an integer, in that order,
// because the arguments are fixed here. Callers put their own log prefix in front. Text beyond 255
// characters is cut.
std::string PendingText(const char* format, const CKestOrderField& o)
{
    char text[256];
    std::snprintf(text, sizeof text, format, o.OrderRef, o.Code, o.Price, o.Direction, o.OffsetFlag, o.HedgeFlag,
                  o.Volume);
    return text;
}

void SortOrders(OrderList& orders)
{
    orders.SortByRef();
}

} // namespace

// The move comes first and leaves the path free, which lets LoadPendingOrders write a fresh file
// there right afterwards.
void CTradeEngine::KeepForeignFileAside(const std::string& path, const char* fileName)
{
    // Another version's file is kept for the user, never thrown away.
    MoveFile(path, path + ".bad");
    WriteTradeLog(kLogMessage, u8"1|文件格式不符，已改名为"_gbk + fileName + ".bad");
    ShowBox(frame_, u8"文件 "_gbk + fileName + u8" 格式不符，已改名为 "_gbk + fileName + u8".bad 保存。  "_gbk, u8"提示",
            MB_ICONINFORMATION | MB_TOPMOST);
}

bool CTradeEngine::HasPendingOrders()
{
    return orders.PendingCount() > 0;
}

// Looks in turn at conditions, kept orders and position stops, and ends at the first one found.
bool CTradeEngine::HasAutoOrders()
{
    for (int i = 0; i < ConditionOrders.GetSize(); ++i) {
        const ConditionOrder& c = ConditionOrders.GetData()[i];
        // A condition counts unless its kind is 255 or bit 0 of StateBits is set: with StateBits 2
        // it counts, with 3 it does not.
        if (c.TriggerKind != 255 && !(c.StateBits & 1))
            return true;
    }
    if (HasPendingOrders())
        return true;
    for (int i = 0; i < Positions.GetSize(); ++i) {
        const StopOrderPointer* holder = Positions.GetData()[i].Stops;
        if (holder && holder->First)
            return true;
    }
    return false;
}

// The counter lives in the investor's Consign.ini and holds the next number to give out. Without a
// file name there is no counter, and each call gives the same first number.
uint32_t CTradeEngine::NextPendingOrderRef()
{
    const std::string file = InvestorFile("Consign.ini");
    if (file.empty())
        return kFirstPendingRef;
    const uint32_t ref = uint32_t(GetPrivateProfileInt("Config", "Pending", int(kFirstPendingRef), file.c_str()));
    char next[16];
    std::snprintf(next, sizeof next, "%u", ref + 1);
    // The following number is stored before this one is used: a first call returns 10000001 and
    // leaves 10000002 for the next, also across restarts.
    WritePrivateProfileString("Config", "Pending", next, file.c_str());
    return ref;
}

// Returns the new order's reference, or an empty string when the list did not take it.
// SavePendingOrders is not called here, so a caller that wants the order on disk must do that
// itself.
std::string CTradeEngine::KeepOrderForOpening(const char* exchangeId, const char* code, char direction, char offset,
                                              char hedge, double price, int volume, const SYSTEMTIME& now, bool byTask)
{
    CKestOrderField o{};
    CopyField(o.ExchangeId, sizeof o.ExchangeId, exchangeId, std::strlen(exchangeId));
    CopyField(o.Code, sizeof o.Code, code, std::strlen(code));
    CopyField(o.Remark, sizeof o.Remark, u8"开盘后自动申报"_gbk.c_str(), sizeof o.Remark);
    // The number is spent before the order is added, so a failed add leaves a gap in the
    // references.
    std::snprintf(o.OrderRef, sizeof o.OrderRef, "%u", NextPendingOrderRef());
    o.Direction = direction;
    o.OffsetFlag = offset;
    o.HedgeFlag = hedge;
    o.SubmitStatus = '0';
    o.Status = 'p';
    // Only a price of exactly 0 gives type '1'; 3500.0 gives '2'.
    o.PriceType = price == 0.0 ? '1' : '2';
    o.Price = price;
    o.Volume = volume;
    // The remainders hold each part to two digits, so the time is always eight characters, such as
    // 09:05:07.
    std::snprintf(o.InsertTime, sizeof o.InsertTime, "%02u:%02u:%02u", unsigned(now.wHour) % 100,
                  unsigned(now.wMinute) % 100, unsigned(now.wSecond) % 100);
    if (orders.AddOrder(o) < 0)
        return {};
    const std::string how = byTask ? u8"0|自动|"_gbk : u8"0|手动|"_gbk;
    // The prefix becomes part of the format string, so it must not contain a percent sign.
    WriteTradeLog(kLogKeptOrders, PendingText((how + "%s|%s|%.3f|%c|%c|%c|%i").c_str(), o));
    return o.OrderRef;
}

// Replaces the kept orders in the list with those of the file; orders of other states stay. A file
// that cannot be read leaves the list without kept orders.
void CTradeEngine::LoadPendingOrders()
{
    // Running backwards keeps the indexes still to be visited valid while entries are removed.
    for (int i = orders.GetSize() - 1; i >= 0; --i)
        if (orders.GetData()[i].Status == 'p')
            orders.RemoveAt(i);
    const std::string path = InvestorFile("Pending.dat");
    std::string bytes;
    if (path.empty() || !ReadFileWhole(path, bytes))
        return;
    if (bytes.size() < sizeof kPendingMagic || std::memcmp(bytes.data(), kPendingMagic, sizeof kPendingMagic) != 0) {
        KeepForeignFileAside(path, "Pending.dat");
        // With the foreign file moved away and no 'p' orders in the list, this writes a file that
        // holds just the magic.
        SavePendingOrders();
        return;
    }
    // The division drops an incomplete record at the end: two and a half records count as two.
    const size_t count = (bytes.size() - sizeof kPendingMagic) / sizeof(CKestOrderField);
    for (size_t k = 0; k < count; ++k) {
        CKestOrderField o;
        // Copied out because a record's place in the byte string need not be aligned for the
        // struct.
        std::memcpy(&o, bytes.data() + sizeof kPendingMagic + k * sizeof o, sizeof o);
        if (!IsSaneOrder(o) || o.Status != 'p')
            continue;
        if (orders.AddOrder(o) < 0) {
            WriteTradeLog(kLogMessage, u8"2|内存不足，部分开盘触发单未能读入"_gbk);
            ShowBox(frame_, u8"内存不足，部分开盘触发单未能读入。  "_gbk, u8"错误", MB_ICONWARNING | MB_TOPMOST);
            break;
        }
    }
    SortOrders(orders);
}

// Rewrites the whole file from the list, so it has to be called after a change to the kept orders.
void CTradeEngine::SavePendingOrders()
{
    const std::string path = InvestorFile("Pending.dat");
    if (!path.empty()) {
        const RecordFileWrite result = WriteRecordFile(path, kPendingMagic, sizeof kPendingMagic, [this](const auto& put) {
            for (int i = 0; i < orders.GetSize(); ++i) {
                // A copy, so that clearing Reserved changes what is written and not the order in
                // the list.
                CKestOrderField o = orders.GetData()[i];
                if (o.Status != 'p')
                    continue;
                std::memset(o.Reserved, 0, sizeof o.Reserved);
                if (!put(&o, sizeof o))
                    return false;
            }
            return true;
        });
        if (result == RecordFileWrite::MagicFailed) {
            WriteTradeLog(kLogMessage, u8"2|写文件失败，开盘触发单无法保存"_gbk);
            ShowBox(frame_, u8"写文件失败，开盘触发单无法保存。  "_gbk, u8"错误", MB_ICONWARNING | MB_TOPMOST);
        } else if (result == RecordFileWrite::RecordFailed) {
            WriteTradeLog(kLogMessage, u8"2|写文件失败，开盘触发单未能全部保存"_gbk);
            ShowBox(frame_, u8"写文件失败，开盘触发单未能全部保存。  "_gbk, u8"错误", MB_ICONWARNING | MB_TOPMOST);
        }
    }
    LogPendingOrders();
    PostListsChanged();
}

// Takes out kept orders whose SubmitStatus has become '1'. List and file are refreshed once at the
// end, and not at all when nothing was removed.
void CTradeEngine::PurgeCancelledPendingOrders()
{
    bool removed = false;
    for (int i = orders.GetSize() - 1; i >= 0; --i) {
        const CKestOrderField& o = orders.GetData()[i];
        if (o.Status != 'p' || o.SubmitStatus != '1')
            continue;
        // Logged before the removal, because o refers into the list and is no longer valid after
        // RemoveAt.
        WriteTradeLog(kLogKeptOrders, PendingText("2||%s|%s|%.3f|%c|%c|%c|%i", o));
        orders.RemoveAt(i);
        removed = true;
    }
    if (!removed)
        return;
    Ui().RefillList(PanelList::Orders);
    SavePendingOrders();
}

// With an exchange, only its kept orders are sent, matched without regard to case. With null or an
// empty string, as after login, the kept orders of every exchange are tried.
void CTradeEngine::SubmitPendingOrders(const char* exchangeId)
{
    if (!tradingReady)
        return;
    const bool atOpening = exchangeId && *exchangeId;
    bool removed = false, failed = false;
    for (int i = 0; i < orders.GetSize();) {
        // A copy, since the order is still needed while the list may change under it.
        const CKestOrderField o = orders.GetData()[i];
        if (o.Status != 'p' || (atOpening && strcasecmp(o.ExchangeId, exchangeId) != 0)) {
            ++i;
            continue;
        }
        char kept[320];
        std::snprintf(kept, sizeof kept, "7|%s|%s|%s|%.3f|%c|%c|%c|%i",
                      atOpening ? u8"自动"_gbk.c_str() : u8"登录后"_gbk.c_str(), o.OrderRef, o.Code, o.Price, o.Direction,
                      o.OffsetFlag, o.HedgeFlag, o.Volume);
        WriteTradeLog(kLogKeptOrders, kept);
        char insert[160];
        std::snprintf(insert, sizeof insert, "%s|%c|%c|%c|%.3f|%i|%s", o.Code, o.Direction, o.OffsetFlag, o.HedgeFlag,
                      o.Price, o.Volume, u8"自动"_gbk.c_str());
        WriteTradeLog(kLogOrderInsert, insert);
        OrderRequest request;
        request.code = o.Code;
        request.exchangeId = o.ExchangeId;
        request.price = o.Price;
        request.volume = o.Volume;
        request.direction = o.Direction;
        request.offset = o.OffsetFlag;
        request.hedge = o.HedgeFlag;
        request.priceType = o.PriceType;
        request.origin = insert;
        std::string ref, error;
        const int result = TradeOrderInsert(request, ref, error);
        if (result == 0) {
            WriteTradeLogPair(kLogOrderResult, "0|", ref);
            // The index stays, because the next order has moved into this place.
            orders.RemoveAt(i);
            removed = true;
            continue;
        }
        // The seat's state may stand after the mark that the logged text is cut at.
        const bool seatClosed = IsMarketClosedError(error);
        error = CutServerMessage(error);
        WriteTradeLogPair(kLogOrderResult, "1||", error);
        if (seatClosed) {
            WriteTradeLog(kLogMessage, u8"0|开盘触发单下单出错，席位仍未开盘"_gbk);
            // An order refused because the market is still closed keeps its place and its status
            // 'p', so a later call tries it again.
            ++i;
            continue;
        }
        // After another error the order is dropped and not repeated; the user is told once, after
        // the loop.
        orders.RemoveAt(i);
        removed = failed = true;
    }
    if (removed) {
        Ui().RefillList(PanelList::Orders);
        SavePendingOrders();
    }
    if (failed)
        ShowBox(frame_, u8"开盘触发执行完毕但有错误发生，请至“事件日志”中查看原因。  "_gbk, u8"错误",
                MB_ICONWARNING | MB_TOPMOST);
}

// Pushed order and trade returns: stored orders never move back, fill
// notices become trades, every fill moves the positions once.
#include "trading/engine/CTradeEngine.h"

#include "foundation/LatencyRecorder.h"
#include "foundation/UserFolder.h"
#include "platform/Ini.h"
#include "platform/Sound.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "trading/events/EventTexts.h"
#include "trading/records/OrderStatus.h"
#include "trading/records/RecordTexts.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr unsigned kStampFills = 3;

bool Finished(const CKestOrderField& o) { return o.Status == '0' || o.Status == '5'; }

// The stored order's fields over the return's, as an append would copy them.
void TakeStored(CKestOrderField& o, const CKestOrderField& s)
{
    MergeOrderFields(o, s);
    o.RemainVolume = 0;
}

void TakeFillState(CKestOrderField& s, const CKestOrderField& o)
{
    s.Status = o.Status;
    s.SubmitStatus = o.SubmitStatus;
    std::memcpy(s.Remark, o.Remark, sizeof s.Remark);
    std::memcpy(s.OrderNumber, o.OrderNumber, sizeof s.OrderNumber);
}

} // namespace

InsertTimes& CTradeEngine::OrderTimes()
{
    // Every return comes here: the path is built again only when the
    // investor or the user folder is not the one it was built for, or the
    // login opened another file.
    std::string id = TradeGetInvestorId();
    if (id != timesInvestor_ || UserFolder != timesFolder_ || insertTimes_.Path() != timesPath_) {
        timesPath_ = IsSafeFolderName(id) ? UserFolder + id + "\\ordrtime.ini" : std::string();
        timesInvestor_ = std::move(id);
        timesFolder_ = UserFolder;
        if (timesPath_ != insertTimes_.Path())
            insertTimes_.Open(timesPath_);
    }
    return insertTimes_;
}

void CTradeEngine::StoreInsertTime(const char* orderRef, const char* time)
{
    InsertTimes& times = OrderTimes();
    if (!frame_) {
        times.Set(orderRef, time);
        return;
    }
    // A new reference's line reaches the file before its return is acted on.
    // The returns queued behind it came in the same read of the library's
    // link: their lines go with it, so that none of them is acted on before
    // it is stored.
    times.BeginBatch();
    times.Set(orderRef, time);
    if (times.HasBatch())
        StoreQueuedInsertTimes(times);
    times.EndBatch();
}

namespace {

struct QueuedTimes {
    HWND frame;
    InsertTimes* times;
    const OrderList* orders;
};

// Stores the time of a return waiting in the queue as its own turn will; false
// stops at the first message whose turn could store or read times otherwise.
bool StoreQueuedTime(const MSG& m, void* context)
{
    const QueuedTimes& q = *static_cast<const QueuedTimes*>(context);
    if (m.hwnd != q.frame)
        return false;
    if (m.message == WM_TRADE_LISTS_CHANGED)
        return m.wParam == 0;
    if (m.message != WM_TRADE_EVENT)
        return false;
    const int kind = TradeEventKind(m.wParam);
    if (kind == int(TradeEvent::TradeReturn))
        return true;
    if (kind != int(TradeEvent::OrderReturn))
        return false;
    if (TradeEventStatus(m.wParam) != 0 || m.lParam == 0)
        return true; // nothing is stored at its turn
    CKestOrderField o;
    std::memcpy(&o, reinterpret_cast<const void*>(m.lParam), sizeof o);
    if (!IsSaneOrder(o))
        return true; // dropped at its turn
    // A return without a time reads the stored ones; a listed order's spelling
    // of the reference may be the one its turn stores.
    if (o.InsertTime[0] == '\0')
        return false;
    const int listed = q.orders->FindByRef(o.OrderRef);
    if (listed >= 0 && std::memcmp(q.orders->GetData()[listed].OrderRef, o.OrderRef, sizeof o.OrderRef) != 0)
        return false;
    char time[9] = {};
    CopyField(time, sizeof time, o.InsertTime, sizeof o.InsertTime);
    return q.times->SetUnlessRewrite(o.OrderRef, time) != InsertTimes::Change::Rewrite;
}

} // namespace

void CTradeEngine::StoreQueuedInsertTimes(InsertTimes& times)
{
    QueuedTimes q{frame_, &times, &orders};
    LookAtPostedMessages(&StoreQueuedTime, &q);
}

void CTradeEngine::StoredInsertTime(const char* orderRef, char (&time)[9])
{
    const std::string stored = OrderTimes().Get(orderRef);
    std::memset(time, 0, sizeof time);
    stored.copy(time, sizeof time - 1);
}

void CTradeEngine::WriteOrderRow(int row, int index)
{
    Ui().SetRow(PanelList::Orders, row, OrderRowTexts(orders.GetData()[index], index));
}

void CTradeEngine::OnOrderReturn(CKestOrderField* o)
{
    if (!o) {
        WriteTradeLog(kLogMessage, u8"2|内存不足，部分委托未能保存"_gbk);
        return;
    }
    int s = orders.FindByRef(o->OrderRef);
    if (o->Volume != 0) {
        if (s >= 0) {
            const CKestOrderField& stored = orders.GetData()[s];
            if (o->TradedVolume < stored.TradedVolume || (Finished(stored) && !Finished(*o)))
                TakeStored(*o, stored);
        }
    } else {
        CKestTradeField d{};
        CopyField(d.Code, 32, o->Code, sizeof o->Code);
        CopyField(d.OrderRef, 13, o->OrderRef, sizeof o->OrderRef);
        CopyField(d.TradeId, 21, o->TradeNumber, sizeof o->TradeNumber);
        CopyField(d.OrderNumber, 21, o->OrderNumber, sizeof o->OrderNumber);
        CopyField(d.TradeTime, 9, o->InsertTime, sizeof o->InsertTime);
        d.Direction = o->Direction;
        d.OffsetFlag = o->OffsetFlag;
        d.HedgeFlag = o->HedgeFlag;
        d.Price = o->Price;
        d.Volume = o->TradedVolume;
        if (s >= 0)
            orders.Change(s, [o](CKestOrderField& stored) {
                const int open = stored.Volume - stored.TradedVolume;
                const int seen = o->RemainVolume + o->TradedVolume;
                if (seen < open) {
                    TakeFillState(stored, *o);
                    stored.TradedVolume = stored.Volume - o->RemainVolume;
                } else if (seen == open) {
                    TakeFillState(stored, *o);
                    stored.TradedVolume += o->TradedVolume;
                }
                stored.RemainVolume = 0;
                TakeStored(*o, stored);
            });
        OnTradeReturn(1, &d);
        s = orders.FindByRef(o->OrderRef);
    }

    if (o->InsertTime[0] != '\0') {
        char time[9] = {};
        CopyField(time, sizeof time, o->InsertTime, sizeof o->InsertTime);
        StoreInsertTime(o->OrderRef, time);
    } else {
        char time[9] = {};
        StoredInsertTime(o->OrderRef, time);
        if (time[0] == '\0') {
            SYSTEMTIME now;
            GetLocalTime(&now);
            std::snprintf(time, sizeof time, "%02u:%02u:%02u", unsigned(now.wHour) % 100, unsigned(now.wMinute) % 100,
                          unsigned(now.wSecond) % 100);
        }
        std::memcpy(o->InsertTime, time, sizeof time);
    }

    if (s >= 0) {
        orders.Change(s, [o](CKestOrderField& stored) {
            MergeOrderFields(stored, *o);
            stored.AcceptTick = 0;
            stored.RemainVolume = 0;
        });
        const CKestOrderField& stored = orders.GetData()[s];
        *o = stored;
        UpdateOrderTasks(stored);
        for (int row = 0; row < Ui().RowCount(PanelList::Orders); ++row) {
            if (Ui().Row(PanelList::Orders, row).data != s)
                continue;
            if (Ui().CancellableOrdersOnly() && !IsOrderCancellable(orders.GetData()[s]))
                Ui().DeleteRow(PanelList::Orders, row);
            else
                WriteOrderRow(row, s);
            break;
        }
    } else if (o->TradedVolume >= 0) {
        CKestOrderField n;
        FreshOrderFields(n, *o);
        if (n.Status == '3' && n.SubmitStatus == '0') {
            const uint32_t tick = GetTickCount();
            n.AcceptTick = int32_t(tick ? tick : 1);
        }
        if (o->Price == 0 && o->PriceType == '2')
            n.PriceType = '1';
        const int added = orders.AddOrder(n);
        if (added < 0) {
            WriteTradeLog(kLogMessage, u8"2|内存不足，部分委托未能保存"_gbk);
        } else {
            if (o->Price == 0 && o->PriceType == '2')
                orders.Change(added, [](CKestOrderField& stored) { stored.PriceType = '1'; });
            const CKestOrderField& stored = orders.GetData()[added];
            UpdateOrderTasks(stored);
            if (HasPendingOrders()) {
                orders.SortByRef();
                Ui().RefillList(PanelList::Orders);
            } else if (!Ui().CancellableOrdersOnly() || IsOrderCancellable(stored)) {
                Ui().InsertRow(PanelList::Orders, 0, OrderRowTexts(stored, added));
            }
        }
    }
    if (s >= 0 || o->TradedVolume >= 0)
        ComputeFrozenVolumesForOrder(*o);
    MarkFundsStale();
    PostListsChanged();
}

void CTradeEngine::OnTradeReturn(int status, CKestTradeField* record)
{
    TimeRecorder& recorder = *TimeRecorder::Instance();
    recorder.Stamp(kStampFills, 1, 0);
    const std::string lost = u8"内存不足，部分成交未能保存，程序可能无法正常运行。"_gbk;
    if (!record) {
        Ui().SetText(PanelText::TradeNotice, lost, kPanelRed);
        Ui().SetVisible(PanelText::TradeNotice, true);
        WriteTradeLog(kLogMessage, u8"2|内存不足，部分成交未能保存"_gbk);
        return;
    }
    Trade_Lite r;
    MakeTradeLite(r, *record);
    // A fill told twice is one fill: it is listed and applied once.
    recorder.Stamp(kStampFills, 0, 1);
    if (r.Volume > 0 && !trades.Contains(r)) {
        MarkFundsStale();
        Ui().SetText(PanelText::MaxVolumeKey, u8"可 开: "_gbk);
        Ui().SetText(PanelText::MaxVolumeFast, "");
        Ui().SetText(PanelText::FundsKey, "");
        Ui().SetText(PanelText::FundsFast, "");
        recorder.Stamp(kStampFills, 0, 2);
        // A cleared path is the user's way to keep the fills quiet.
        if (settings.PlayDealSound && !settings.DealSound.empty())
            PlaySound(settings.DealSound.c_str(), nullptr, SND_ASYNC | SND_FILENAME);
        recorder.Stamp(kStampFills, 0, 3);
        r.OffsetFlag = NormaliseTradeOffset(r.OffsetFlag, r.Code);
        recorder.Stamp(kStampFills, 0, 4);
        const int index = trades.Add(r);
        if (index < 0) {
            Ui().SetText(PanelText::TradeNotice, lost, kPanelRed);
            WriteTradeLog(kLogMessage, u8"2|内存不足，部分成交未能保存"_gbk);
            Ui().SetVisible(PanelText::TradeNotice, true);
        } else {
            Ui().AddTradeRow(index);
        }
        recorder.Stamp(kStampFills, 0, 5);
        ApplyTradeToPositions(r);
        recorder.Stamp(kStampFills, 0, 6);
    }
    PostListsChanged();
    recorder.Stamp(kStampFills, 0, 7);
}

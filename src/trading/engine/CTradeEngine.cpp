#include "trading/engine/CTradeEngine.h"

#include "foundation/UserFolder.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "platform/Time.h"

#include <cstdio>
#include <cstring>

namespace {

std::string CutAtServerMessage(const std::string& text)
{
    const size_t at = text.find("Server message:");
    return at == std::string::npos ? text : text.substr(0, at);
}

} // namespace

bool IsSafeFolderName(const std::string& name)
{
    if (name.empty())
        return false;
    for (char c : name)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
    return true;
}

CTradeEngine::CTradeEngine(HWND frame) : frame_(frame) {}

CTradeEngine::~CTradeEngine()
{
    ReleaseAllPositionStops();
    CloseTradeLog();
}

std::string CTradeEngine::InvestorFolder() const
{
    const std::string id = TradeGetInvestorId();
    if (!IsSafeFolderName(id))
        return {};
    return UserFolder + id + "\\";
}

bool CTradeEngine::InsertOrder(const OrderRequest& r, std::string& orderRef)
{
    char text[160];
    std::snprintf(text, sizeof text, "%s|%c|%c|%c|%.3f|%i|", r.code.c_str(), r.direction, r.offset, r.hedge, r.price,
                  r.volume);
    WriteTradeLog(kLogOrderInsert, text + u8"手动"_gbk);
    std::string error;
    const int result = TradeOrderInsert(r, orderRef, error);
    if (result == kTradeBadRequest || result == kTradeNotBound) {
        WriteTradeLog(kLogMessage, "2|" + error);
        return false;
    }
    if (result != 0) {
        WriteTradeLogPair(kLogOrderResult, "1||", CutAtServerMessage(error));
        return false;
    }
    WriteTradeLogPair(kLogOrderResult, "0|", orderRef);
    return true;
}

bool CTradeEngine::CancelOrder(const CKestOrderField& order)
{
    const std::string ref(order.OrderRef, strnlen(order.OrderRef, sizeof order.OrderRef));
    WriteTradeLog(kLogCancel, ref + "|" + u8"手动"_gbk);
    std::string error;
    const int result = TradeOrderAction(order, error);
    if (result != 0) {
        WriteTradeLog(kLogCancelResult, "1|" + std::to_string(result));
        return false;
    }
    return true;
}

bool CTradeEngine::AcceptEventRecord(int kind, void* buffer)
{
    if (!buffer)
        return false;
    bool sane = true;
    switch (static_cast<TradeEvent>(kind)) {
    case TradeEvent::OrderRecord:
    case TradeEvent::OrderReturn:
        sane = IsSaneOrder(*static_cast<CKestOrderField*>(buffer));
        break;
    case TradeEvent::TradeRecord:
    case TradeEvent::TradeReturn:
        sane = IsSaneTrade(*static_cast<CKestTradeField*>(buffer));
        break;
    case TradeEvent::PositionRecord:
    case TradeEvent::SinglePosition:
        sane = IsSanePosition(*static_cast<CKestPositionField*>(buffer));
        break;
    case TradeEvent::ContractRecord:
        sane = IsSaneInstrument(*static_cast<CKestInstrumentField*>(buffer));
        break;
    default:
        break;
    }
    if (!sane)
        WriteTradeLog(kLogMessage, u8"2|交易接口返回无效记录，已忽略（"_gbk + std::to_string(kind) + u8"）"_gbk);
    return sane;
}

int CTradeEngine::RefreshOrders()
{
    // The rows stay until the answer comes: a refused query keeps them.
    replaceOrders_ = true;
    chainedRefresh = true;
    const int result = TradeDll.QueryOrder ? TradeDll.QueryOrder(0) : kTradeNotBound;
    if (result != 0)
        replaceOrders_ = false;
    return result;
}

int CTradeEngine::RefreshTrades()
{
    replaceTrades_ = true;
    const int result = TradeDll.QueryTrade ? TradeDll.QueryTrade(0, 0, 0) : kTradeNotBound;
    if (result != 0)
        replaceTrades_ = false;
    return result;
}

int CTradeEngine::RefreshPositions()
{
    replacePositions_ = true;
    const int result = TradeDll.QueryInvestorPosition ? TradeDll.QueryInvestorPosition(0) : kTradeNotBound;
    if (result != 0)
        replacePositions_ = false;
    return result;
}

// The first part of an answer replaces what the list held.
void CTradeEngine::TakeAnswer(PanelList list)
{
    if (list == PanelList::Orders && replaceOrders_) {
        replaceOrders_ = false;
        orders.RemoveAll();
        orderStoreFailed = false;
    } else if (list == PanelList::Trades && replaceTrades_) {
        replaceTrades_ = false;
        trades.RemoveAll();
        tradeStoreFailed = false;
    } else if (list == PanelList::Positions && replacePositions_) {
        replacePositions_ = false;
        ReleaseAllPositionStops();
        Positions.RemoveAll();
        positionStoreFailed = false;
    } else {
        return;
    }
    Ui().RefillList(list);
}

void CTradeEngine::TradeTimerTick()
{
    RunOrderTaskTimeouts();
    RunTimedConditionOrders();
    if (++timerSeconds % 3 != 0 || page < kPageTrading || !TradeDll.QuerySinglePosition)
        return;
    // Rows whose older part a close changed are asked for until an answer matches.
    for (int i = 0; i < Positions.GetSize(); ++i) {
        const InvestorPosition_Lite& row = Positions.GetData()[i];
        if (row.Changed)
            TradeDll.QuerySinglePosition(row.Code, row.Direction, row.HedgeFlag, 1);
    }
}

void CTradeEngine::SetSoundPlayer(SoundPlayer player)
{
    DealSoundPlayer() = player;
}

SoundPlayer& CTradeEngine::DealSoundPlayer()
{
    static SoundPlayer player = nullptr;
    return player;
}

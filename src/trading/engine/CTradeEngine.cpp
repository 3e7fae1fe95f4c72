#include "trading/engine/CTradeEngine.h"

#include "foundation/UserFolder.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "trading/events/EventTexts.h"

#include <cstdio>
#include <cstring>
#include <utility>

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
        WriteTradeLogPair(kLogOrderResult, "1||", CutServerMessage(error));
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
    case TradeEvent::MaxVolume:
        TerminateField(static_cast<CKestMaxVolumeField*>(buffer)->Code);
        break;
    default:
        break;
    }
    if (!sane)
        WriteTradeLog(kLogMessage, u8"2|交易接口返回无效记录，已忽略（"_gbk + std::to_string(kind) + u8"）"_gbk);
    return sane;
}

namespace {

// The list queries ask for the login chain's answers while it runs.
int ChainFlag(int page)
{
    return page < 11 ? 1 : 0;
}

} // namespace

int CTradeEngine::RefreshOrders()
{
    // The rows stay until the whole answer is in: a refused query or a failed
    // answer keeps them.
    StartAnswer(PanelList::Orders);
    chainedRefresh = true;
    return TradeDll.QueryOrder ? TradeDll.QueryOrder(ChainFlag(page)) : kTradeNotBound;
}

int CTradeEngine::RefreshTrades()
{
    StartAnswer(PanelList::Trades);
    return TradeDll.QueryTrade ? TradeDll.QueryTrade(0, 0, ChainFlag(page)) : kTradeNotBound;
}

int CTradeEngine::RefreshPositions()
{
    StartAnswer(PanelList::Positions);
    return TradeDll.QueryInvestorPosition ? TradeDll.QueryInvestorPosition(ChainFlag(page)) : kTradeNotBound;
}

void CTradeEngine::StartAnswer(PanelList list)
{
    if (list == PanelList::Orders) {
        answerOrders_.RemoveAll();
        orderStoreFailed = false;
        collectingOrders_ = true;
    } else if (list == PanelList::Trades) {
        answerTrades_.RemoveAll();
        tradeStoreFailed = false;
        collectingTrades_ = true;
    } else if (list == PanelList::Positions) {
        answerPositions_.RemoveAll();
        positionStoreFailed = false;
        collectingPositions_ = true;
    }
}

void CTradeEngine::DropAnswer(PanelList list)
{
    if (list == PanelList::Orders) {
        answerOrders_.RemoveAll();
        collectingOrders_ = false;
    } else if (list == PanelList::Trades) {
        answerTrades_.RemoveAll();
        collectingTrades_ = false;
    } else if (list == PanelList::Positions) {
        answerPositions_.RemoveAll();
        collectingPositions_ = false;
    }
}

void CTradeEngine::ChainStep(PanelList list)
{
    const bool orderList = list == PanelList::Orders, tradeList = list == PanelList::Trades;
    const int result = orderList ? RefreshOrders() : tradeList ? RefreshTrades() : RefreshPositions();
    const int loginPage = orderList ? kPageOrders : tradeList ? kPageTrades : kPagePositions;
    if (result == 0) {
        const char8_t* asking = orderList ? u8"正在查询当日委托..." : tradeList ? u8"正在查询当日成交..." : u8"正在查询持仓...";
        if (page == loginPage) {
            Ui().SetText(PanelText::LoginStatus, GbkLiteral(asking));
        } else if (tradeList) {
            Ui().SetText(PanelText::TradeNotice, GbkLiteral(asking), kPanelBlue);
            Ui().SetVisible(PanelText::TradeNotice, true);
        }
        return;
    }
    DropAnswer(list);
    chainedRefresh = false;
    char text[96];
    std::snprintf(text, sizeof text,
                  GbkLiteral(orderList   ? u8"查询当日委托失败 (%i) "
                             : tradeList ? u8"查询当日成交失败 (%i) "
                                         : u8"查询持仓失败 (%i) ")
                      .c_str(),
                  result);
    if (page == loginPage) {
        FailLogin(text);
        return;
    }
    if (tradeList) {
        Ui().SetText(PanelText::TradeNotice, text, kPanelRed);
        Ui().SetVisible(PanelText::TradeNotice, true);
    }
    const int listPage = orderList ? kPageOrderList : tradeList ? kPageTradeList : kPagePositionList;
    if (page != listPage) {
        ShowBox(frame_, text, tradeList ? u8"错误" : u8"提示", MB_ICONERROR);
        Ui().Activate();
    }
}

void CTradeEngine::TradeTimerTick()
{
    insertTimes_.Flush();
    RunOrderTaskTimeouts();
    RequeryMarkedPositions();
    RefreshStaleFunds();
    RunTimedConditionOrders();
}

void CTradeEngine::MarkFundsStale()
{
    fundsStale = true;
    // Read before a fill empties the keyboard and fast layouts' displays.
    switch (Ui().UIMode()) {
    case 0: {
        const std::string line = Ui().GetText(PanelText::MaxVolumeStd);
        staleFundsShown |= line.starts_with(u8"可买开: "_gbk) || line.starts_with(u8"资金: "_gbk);
        break;
    }
    case 1:
        staleFundsShown |= !Ui().GetText(PanelText::FundsKey).empty() ||
                           Ui().GetText(PanelText::MaxVolumeKey).starts_with(u8"可买开: "_gbk);
        break;
    case 2: staleFundsShown |= !Ui().GetText(PanelText::FundsFast).empty(); break;
    default: break;
    }
}

void CTradeEngine::RefreshStaleFunds()
{
    if (!fundsStale || page < kPageTrading)
        return;
    fundsStale = false;
    if (!std::exchange(staleFundsShown, false))
        return;
    // The opening volumes' answer asks for the funds in turn.
    const int mode = Ui().UIMode();
    if ((mode == 0 && Ui().GetText(PanelText::MaxVolumeStd).starts_with(u8"可买开: "_gbk)) || mode == 1)
        Ui().QueryMaxVolume('0');
    else if (TradeDll.QueryTradingAccount)
        TradeDll.QueryTradingAccount(TradeGetTradeDate().c_str(), 1);
}

void CTradeEngine::RequeryMarkedPositions()
{
    // Seconds count only while logged in, so the first query comes on the
    // third second of a login.
    if (page < kPageTrading)
        return;
    if (++timerSeconds < 3)
        return;
    timerSeconds = 0;
    if (!TradeDll.QuerySinglePosition)
        return;
    // Rows whose older part a close changed are asked for until an answer matches.
    for (int i = 0; i < Positions.GetSize(); ++i) {
        const InvestorPosition_Lite& row = Positions.GetData()[i];
        if (row.Changed)
            TradeDll.QuerySinglePosition(row.Code, row.Direction, row.HedgeFlag, 1);
    }
}


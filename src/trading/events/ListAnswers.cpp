// Answers to the list requests (orders, trades, positions), the single
// position, the maximum volume, the funds and the refusals.
#include "trading/engine/CTradeEngine.h"

#include "platform/File.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "trading/events/EventTexts.h"
#include "trading/records/OrderStatus.h"
#include "trading/records/RecordTexts.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char8_t* DirectionText(char d)
{
    return d == '0' ? u8"买　" : d == '1' ? u8"　卖" : u8"";
}

std::string OffsetText(char flag)
{
    switch (flag) {
    case '0': return u8"订立"_gbk;
    case '1': return OffsetFlagName('1');
    case '2': return u8"强转"_gbk;
    case '3': return u8"转今"_gbk;
    case '4': return u8"转昨"_gbk;
    case '6': return u8"转今优先"_gbk;
    case '7': return u8"指定转让"_gbk;
    default: return {};
    }
}

const char8_t* const kRefusalHints[] = {u8"过转让", u8"超过可转让数量", u8"超过可转今数量", u8"大于可转让数量", u8"超过可平数量"};

} // namespace

PanelRow OrderRowTexts(const CKestOrderField& o, int index)
{
    PanelRow row;
    row.data = index;
    std::string price;
    if (o.Price == 0 || o.PriceType == '1')
        price = u8"市价"_gbk;
    else if (o.PriceType == '3')
        price = u8"最优价"_gbk;
    else
        price = PriceTextOf(o.Price, o.Code);
    char status[24] = {};
    GetOrderStatusText(o, status);
    row.texts = {std::string(o.InsertTime, strnlen(o.InsertTime, sizeof o.InsertTime)),
                 std::string(o.Code, strnlen(o.Code, sizeof o.Code)),
                 GbkLiteral(DirectionText(o.Direction)),
                 OffsetText(o.OffsetFlag),
                 price,
                 std::to_string(o.Volume),
                 std::to_string(o.TradedVolume),
                 "",
                 status,
                 std::string(o.CancelTime, strnlen(o.CancelTime, sizeof o.CancelTime)),
                 std::string(o.Remark, strnlen(o.Remark, sizeof o.Remark)),
                 HedgeFlagMark(o.HedgeFlag),
                 o.Status == 'p' ? std::string("-") : std::string(o.OrderRef, strnlen(o.OrderRef, sizeof o.OrderRef))};
    return row;
}

PanelRow TradeRowTexts(const Trade_Lite& t, int index)
{
    PanelRow row;
    row.data = index;
    row.texts = {t.TradeTime, t.Code, GbkLiteral(DirectionText(t.Direction)), OffsetText(t.OffsetFlag),
                 PriceTextOf(t.Price, t.Code), std::to_string(t.Volume), HedgeFlagMark(t.HedgeFlag), t.OrderRef};
    return row;
}

void CTradeEngine::OnInsertError(int status, char* buffer)
{
    if (status == 0)
        return;
    if (!buffer) {
        ShowBox(frame_, u8"系统内存不足。"_gbk, u8"错误", MB_ICONERROR);
    } else {
        std::string text = buffer;
        if (const size_t at = text.find("Server message:"); at != std::string::npos)
            text.resize(at);
        WriteTradeLogPair(kLogOrderResult, "1||", text);
        bool hint = false;
        for (const char8_t* h : kRefusalHints)
            hint |= text.find(GbkLiteral(h)) != std::string::npos;
        if (hint)
            text += u8"\r\n\r\n\r\n"_gbk + u8"解决方法："_gbk + "\r\n" +
                    u8"1. 如持仓数量显示不正确，请在持仓列表中点击鼠标右键，选择“刷新”；"_gbk + "\r\n" +
                    u8"2. 对于上海期货交易所商品，今仓请使用“转今”，昨仓请使用“转让”；"_gbk + "\r\n" +
                    u8"3. 登录交易时，电信用户请选择电信站点，联通用户请选择联通站点。"_gbk;
        ShowBox(frame_, text, u8"错误", MB_ICONWARNING | MB_TOPMOST);
    }
    if (Ui().Visible())
        Ui().Activate();
}

void CTradeEngine::OnCancelError(int status, char* buffer)
{
    if (status == 0)
        return;
    char ref[14] = {};
    if (buffer)
        std::memcpy(ref, buffer, strnlen(buffer, 13));
    const char* text = buffer ? buffer + 13 : nullptr; // the reference fills the first 13 bytes
    if (buffer && ClaimCancelError(ref, text ? text : ""))
        return;
    WriteTradeLogPair(kLogCancelResult, "1|", TextOr(text, u8"系统内存不足"));
    ShowBox(frame_, TextOr(text, u8"撤单出错，系统内存不足。"), u8"错误", MB_ICONERROR);
    Ui().Activate();
}

void CTradeEngine::OnOrderRecord(int status, CKestOrderField* record)
{
    if (status != 0) {
        const std::string text = TextOr(reinterpret_cast<const char*>(record), u8"查询当日委托失败，系统内存不足。");
        chainedRefresh = false;
        replaceOrders_ = false;
        if (page == kPageOrders) {
            FailLogin(text);
            return;
        }
        if (page != kPageOrderList) {
            ShowBox(frame_, text, u8"提示", MB_ICONERROR);
            Ui().Activate();
        }
        return;
    }
    TakeAnswer(PanelList::Orders);
    if (record) {
        if (record->InsertTime[0] == '\0') {
            const std::string file = InvestorFile("ordrtime.ini");
            char time[9] = {};
            GetPrivateProfileString("Insert", StripBlanks(record->OrderRef), "", time, sizeof time, file.c_str());
            std::memcpy(record->InsertTime, time, sizeof time);
        }
        if (orders.AddOrder(*record) < 0) {
            orderStoreFailed = true;
            if (page == kPageOrders)
                Ui().SetText(PanelText::LoginStatus, u8"内存不足，部分委托未能保存，程序可能无法正常运行。"_gbk);
        } else if (page == kPageOrders) {
            char text[64];
            std::snprintf(text, sizeof text, u8"正在查询当日委托...%i"_gbk.c_str(), orders.GetSize());
            Ui().SetText(PanelText::LoginStatus, text);
        }
        return;
    }
    if (orderStoreFailed)
        WriteTradeLog(kLogMessage, u8"2|内存不足，部分委托未能保存"_gbk);
    std::qsort(orders.GetData(), size_t(orders.GetSize()), sizeof(CKestOrderField), CompareOrderByRef);
    ComputeFrozenVolumes();
    LoadPendingOrders();
    Ui().RefillList(PanelList::Orders);
    if (page == kPageOrders) {
        page = kPageTrades;
        Ui().ShowPage(page);
        if (const int result = RefreshTrades(); result != 0)
            FailLogin(TextOr(nullptr, u8"查询当日成交失败，系统内存不足。"));
    } else if (chainedRefresh) {
        RefreshTrades();
    }
    PostListsChanged();
}

void CTradeEngine::OnTradeRecord(int status, CKestTradeField* record)
{
    const std::string lost = u8"内存不足，部分成交未能保存，程序可能无法正常运行。"_gbk;
    if (status != 0) {
        const std::string text = TextOr(reinterpret_cast<const char*>(record), u8"查询当日成交失败，系统内存不足。");
        chainedRefresh = false;
        replaceTrades_ = false;
        if (page == kPageTrades) {
            FailLogin(text);
            return;
        }
        Ui().SetText(PanelText::TradeNotice, text, kPanelRed);
        Ui().SetVisible(PanelText::TradeNotice, true);
        if (page != kPageTradeList) {
            ShowBox(frame_, text, u8"提示", MB_ICONERROR);
            Ui().Activate();
        }
        return;
    }
    TakeAnswer(PanelList::Trades);
    if (record) {
        Trade_Lite t;
        MakeTradeLite(t, *record);
        if (t.OrderNumber[0] == '\0')
            GetOrderNumberByRef(t.OrderRef, t.OrderNumber, sizeof t.OrderNumber);
        t.OffsetFlag = NormaliseTradeOffset(t.OffsetFlag, t.Code);
        if (trades.Add(t) < 0) {
            tradeStoreFailed = true;
            if (page == kPageTrades)
                Ui().SetText(PanelText::LoginStatus, lost);
            Ui().SetText(PanelText::TradeNotice, lost, kPanelRed);
            Ui().SetVisible(PanelText::TradeNotice, true);
        } else if (page == kPageTrades) {
            char text[64];
            std::snprintf(text, sizeof text, u8"正在查询当日成交...%i"_gbk.c_str(), trades.GetSize());
            Ui().SetText(PanelText::LoginStatus, text);
        }
        return;
    }
    if (tradeStoreFailed) {
        WriteTradeLog(kLogMessage, u8"2|内存不足，部分成交未能保存"_gbk);
    } else {
        Ui().SetText(PanelText::TradeNotice, "");
        Ui().SetVisible(PanelText::TradeNotice, false);
    }
    std::qsort(trades.GetData(), size_t(trades.GetSize()), sizeof(Trade_Lite), CompareTradeByTime);
    Ui().RefillList(PanelList::Trades);
    if (page == kPageTrades) {
        page = kPagePositions;
        Ui().ShowPage(page);
        if (RefreshPositions() != 0)
            FailLogin(u8"查询持仓失败，系统内存不足."_gbk);
    } else if (chainedRefresh) {
        RefreshPositions();
    }
}

void CTradeEngine::OnPositionRecord(int status, CKestPositionField* record)
{
    if (status != 0) {
        const std::string text = TextOr(reinterpret_cast<const char*>(record), u8"查询持仓失败，系统内存不足.");
        chainedRefresh = false;
        replacePositions_ = false;
        if (page == kPagePositions) {
            FailLogin(text);
            return;
        }
        if (page != kPagePositionList) {
            ShowBox(frame_, text, u8"提示", MB_ICONERROR);
            Ui().Activate();
        }
        return;
    }
    TakeAnswer(PanelList::Positions);
    if (record) {
        if (record->Volume < 1)
            return;
        bool split = false;
        if (!AddPositionRows(*record, split)) {
            positionStoreFailed = true;
            if (page == kPagePositions)
                Ui().SetText(PanelText::LoginStatus, split ? u8"内存不足，部分持仓未能保存，程序可能无法正常运行。"_gbk
                                                           : u8"内存不足，部分持仓未能保存，程序可能无法正常运行。"_gbk);
        }
        return;
    }
    if (positionStoreFailed)
        WriteTradeLog(kLogMessage, u8"2|内存不足，部分持仓未能保存"_gbk);
    std::qsort(Positions.GetData(), size_t(Positions.GetSize()), sizeof(InvestorPosition_Lite), ComparePositions);
    ComputeFrozenVolumes();
    LoadStopOrders(std::atoi(TradeGetTradeDate().c_str()));
    PositionsRebuilt();
    if (page == kPagePositions) {
        bankEntries.RemoveAll();
        Ui().ClearBanks();
        if (TradeDll.QueryBank && TradeDll.QueryBank() == 0)
            Ui().SetText(PanelText::LoginStatus, u8"正在查询转帐银行..."_gbk);
        else
            PostSelf(TradeEvent::BankRecord, 4);
    }
    chainedRefresh = false;
    PostListsChanged();
}

void CTradeEngine::OnFundsFile(int status, char* buffer)
{
    if (status != 0 || !buffer) {
        Ui().SetText(PanelText::QueryStatus, TextOr(buffer, u8"查询失败，系统内存不足。"), kPanelRed);
        return;
    }
    const bool inOut = GetPrivateProfileInt("InOut", "InOutPlatform", 0, "..\\cfg\\usersetting.ini") == 2;
    const size_t pathLength = strnlen(buffer, 1024);
    double available = 0, withdrawable = 0;
    std::memcpy(&available, buffer + pathLength + 1, sizeof available);
    std::memcpy(&withdrawable, buffer + pathLength + 1 + sizeof available, sizeof withdrawable);
    Ui().LoadMemoFile(PanelText::QueryMemo, buffer);
    DeleteFile(buffer);
    char money[48];
    std::snprintf(money, sizeof money, "%.2f", available);
    if (available != 0) {
        switch (Ui().UIMode()) {
        case 0: {
            std::string label = Ui().GetText(PanelText::MaxVolumeStd);
            const std::string prefix = u8"可买开: "_gbk;
            if (label.rfind(prefix, 0) == 0) {
                if (const size_t at = label.find(u8" 资金: "_gbk); at != std::string::npos)
                    label.resize(at);
                Ui().SetText(PanelText::MaxVolumeStd, label + u8" 资金: "_gbk + money);
            } else {
                Ui().SetText(PanelText::MaxVolumeStd, u8"资金: "_gbk + money);
            }
            break;
        }
        case 1: Ui().SetText(PanelText::FundsKey, money); break;
        case 2: Ui().SetText(PanelText::FundsFast, money); break;
        default: break;
        }
    }
    char floor[96] = {};
    if (withdrawalFloor != 0)
        std::snprintf(floor, sizeof floor, u8"交易期间，出金下限为%i元。"_gbk.c_str(), withdrawalFloor);
    Ui().SetText(inOut ? PanelText::InOutNotice : PanelText::BankNotice, floor);
    std::snprintf(money, sizeof money, "%.2f", withdrawable);
    Ui().SetText(inOut ? PanelText::InOutWithdrawable : PanelText::BankWithdrawable, money);
}

void CTradeEngine::OnMaxVolume(int status, CKestMaxVolumeField* answer)
{
    const int mode = Ui().UIMode();
    if (status != 0 || !answer) {
        const char* text = reinterpret_cast<const char*>(answer);
        if (mode == 0)
            Ui().SetText(PanelText::MaxVolumeStd, TextOr(text, u8"查询可订转数量失败，系统内存不足。"), kPanelRed);
        else if (mode == 1 || mode == 2) {
            ShowBox(frame_, TextOr(text, u8"查询可开数量失败，系统内存不足。  "), u8"提示", MB_ICONWARNING);
            Ui().Activate();
        }
        return;
    }
    char v[48];
    std::string s;
    const bool shown = (mode == 0 || (mode == 1 && answer->OffsetFlag == '0')) &&
                       Ui().ShowsMaxVolumeOf(answer->Code, answer->OffsetFlag, answer->HedgeFlag);
    if (shown) {
        s = Ui().GetText(mode == 0 ? PanelText::MaxVolumeStd : PanelText::MaxVolumeKey);
        if (answer->Direction == '0' && answer->OffsetFlag == '0') {
            std::snprintf(v, sizeof v, u8"可买开: %i"_gbk.c_str(), answer->Volume);
            s = v;
        } else if (answer->Direction == '1' && answer->OffsetFlag == '0') {
            std::snprintf(v, sizeof v, u8" 可卖开: %i"_gbk.c_str(), answer->Volume);
            s += v;
        } else if (answer->OffsetFlag == '3') {
            std::snprintf(v, sizeof v, u8"可转今: %i"_gbk.c_str(), answer->Volume);
            s = v;
        } else {
            std::snprintf(v, sizeof v, u8"可平: %i"_gbk.c_str(), answer->Volume);
            s = v;
        }
        Ui().SetText(mode == 0 ? PanelText::MaxVolumeStd : PanelText::MaxVolumeKey, s,
                     mode == 0 ? kPanelBlue : kPanelDefaultColor);
    }
    lastMaxDirection = answer->Direction;
    lastMaxOffset = answer->OffsetFlag;
    if (answer->Direction == '0' && answer->OffsetFlag == '0') {
        Ui().QueryMaxVolume('1');
        return;
    }
    const std::string date = TradeGetTradeDate();
    const int result = TradeDll.QueryTradingAccount ? TradeDll.QueryTradingAccount(date.c_str(), 1) : kTradeNotBound;
    if (result != 0 && (mode == 1 || mode == 2)) {
        char text[64];
        std::snprintf(text, sizeof text, u8"查可用资金失败 (%i) "_gbk.c_str(), result);
        ShowBox(frame_, text, u8"提示", MB_ICONWARNING);
        Ui().Activate();
    }
}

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

// Reports a refused order in the log and in a box; status 0 needs no report. A null buffer means
// there is no text to log, so only the box appears.
void CTradeEngine::OnInsertError(int status, char* buffer)
{
    if (status == 0)
        return;
    if (!buffer) {
        ShowBox(frame_, u8"系统内存不足。"_gbk, u8"错误", MB_ICONERROR);
    } else {
        const std::string text = CutServerMessage(buffer);
        WriteTradeLogPair(kLogOrderResult, "1||", text);
        // The hint goes into the box only; the log line above keeps the bare refusal.
        ShowBox(frame_, RefusalWithHint(text), u8"错误", MB_ICONWARNING | MB_TOPMOST);
    }
    if (Ui().Visible())
        Ui().Activate();
}

// The buffer carries the order reference in its first 13 bytes and the error text right after
// them.
void CTradeEngine::OnCancelError(int status, char* buffer)
{
    if (status == 0)
        return;
    // One byte longer than the reference and zeroed, so that a reference of the full 13 characters
    // still ends in a terminator.
    char ref[14] = {};
    if (buffer)
        std::memcpy(ref, buffer, strnlen(buffer, 13));
    const char* text = buffer ? buffer + 13 : nullptr; // the reference fills the first 13 bytes
    // Once ClaimCancelError takes the error for its reference, neither the log line nor the box
    // follows.
    if (buffer && ClaimCancelError(ref, text ? text : ""))
        return;
    WriteTradeLogPair(kLogCancelResult, "1|", TextOr(text, u8"系统内存不足"));
    ShowBox(frame_, TextOr(text, u8"撤单出错，系统内存不足。"), u8"错误", MB_ICONERROR);
    Ui().Activate();
}

// Handles three kinds of call: a failure, where record points to a text; one order; and a null
// record that ends the answer. Orders gather in answerOrders_ and replace the shown list only at
// the end, so a failed query leaves the old list standing.
void CTradeEngine::OnOrderRecord(int status, CKestOrderField* record)
{
    if (status != 0) {
        const std::string text = TextOr(reinterpret_cast<const char*>(record), u8"查询当日委托失败，系统内存不足。");
        // Ends a running refresh, so the trades and positions are not requested after this
        // failure.
        chainedRefresh = false;
        DropAnswer(PanelList::Orders);
        // During the login chain a failure ends the login. Later it brings up a box, except on the
        // order list page.
        if (page == kPageOrders) {
            FailLogin(text);
            return;
        }
        if (page != kPageOrderList) {
            ShowBox(frame_, text, u8"提示", MB_ICONERROR);
            Ui().ActivateOrderEntry();
        }
        return;
    }
    // Also runs when the end mark is the first call, so an answer without orders empties the list.
    if (!collectingOrders_)
        StartAnswer(PanelList::Orders);
    if (record) {
        // An order without an insert time takes the one stored under its reference, before the row
        // is added.
        if (record->InsertTime[0] == '\0') {
            char time[9];
            StoredInsertTime(record->OrderRef, time);
            std::memcpy(record->InsertTime, time, sizeof time);
        }
        // An order that cannot be stored does not stop the answer; the flag is remembered and
        // logged at the end.
        if (answerOrders_.AddOrder(*record) < 0) {
            orderStoreFailed = true;
            if (page == kPageOrders)
                Ui().SetText(PanelText::LoginStatus, u8"内存不足，部分委托未能保存，程序可能无法正常运行。"_gbk);
        } else if (page == kPageOrders) {
            char text[64];
            std::snprintf(text, sizeof text, u8"正在查询当日委托...%i"_gbk.c_str(), answerOrders_.GetSize());
            Ui().SetText(PanelText::LoginStatus, text);
        }
        return;
    }
    orders.TakeSorted(answerOrders_);
    DropAnswer(PanelList::Orders);
    if (orderStoreFailed)
        WriteTradeLog(kLogMessage, u8"2|内存不足，部分委托未能保存"_gbk);
    // Computed here and again after the positions are replaced, so the figures follow whichever
    // list came last.
    ComputeFrozenVolumes();
    LoadPendingOrders();
    Ui().RefillList(PanelList::Orders);
    // At login the page itself moves from orders to trades and on to positions. Later,
    // chainedRefresh drives the same requests while the page stays as it is.
    if (page == kPageOrders) {
        page = kPageTrades;
        Ui().ShowPage(page);
        ChainStep(PanelList::Trades);
    } else if (chainedRefresh) {
        ChainStep(PanelList::Trades);
    }
    PostListsChanged();
}

// Follows the same three kinds of call as OnOrderRecord, with the trades gathering in
// answerTrades_. Failures also appear in the trade notice, which stays until a complete answer
// clears it.
void CTradeEngine::OnTradeRecord(int status, CKestTradeField* record)
{
    const std::string lost = u8"内存不足，部分成交未能保存，程序可能无法正常运行。"_gbk;
    if (status != 0) {
        const std::string text = TextOr(reinterpret_cast<const char*>(record), u8"查询当日成交失败，系统内存不足。");
        chainedRefresh = false;
        DropAnswer(PanelList::Trades);
        if (page == kPageTrades) {
            FailLogin(text);
            return;
        }
        Ui().SetText(PanelText::TradeNotice, text, kPanelRed);
        Ui().SetVisible(PanelText::TradeNotice, true);
        if (page != kPageTradeList) {
            ShowBox(frame_, text, u8"提示", MB_ICONERROR);
            Ui().ActivateOrderEntry();
        }
        return;
    }
    if (!collectingTrades_)
        StartAnswer(PanelList::Trades);
    if (record) {
        Trade_Lite t;
        MakeTradeLite(t, *record);
        // A trade that comes without an order number gets it through its order reference.
        if (t.OrderNumber[0] == '\0')
            GetOrderNumberByRef(t.OrderRef, t.OrderNumber, sizeof t.OrderNumber);
        // The flag is normalised before the trade is stored, so the trade list never holds a '4'
        // or '2'.
        t.OffsetFlag = NormaliseTradeOffset(t.OffsetFlag, t.Code);
        if (answerTrades_.Add(t) < 0) {
            tradeStoreFailed = true;
            if (page == kPageTrades)
                Ui().SetText(PanelText::LoginStatus, lost);
            Ui().SetText(PanelText::TradeNotice, lost, kPanelRed);
            Ui().SetVisible(PanelText::TradeNotice, true);
        } else if (page == kPageTrades) {
            char text[64];
            std::snprintf(text, sizeof text, u8"正在查询当日成交...%i"_gbk.c_str(), answerTrades_.GetSize());
            Ui().SetText(PanelText::LoginStatus, text);
        }
        return;
    }
    // The |= keeps a failure noted during collecting, even when the replacement itself succeeds.
    tradeStoreFailed |= !trades.Replace(answerTrades_);
    DropAnswer(PanelList::Trades);
    // Only an answer that was stored completely removes the notice of an earlier failure.
    if (tradeStoreFailed) {
        WriteTradeLog(kLogMessage, u8"2|内存不足，部分成交未能保存"_gbk);
    } else {
        Ui().SetText(PanelText::TradeNotice, "");
        Ui().SetVisible(PanelText::TradeNotice, false);
    }
    trades.Sort(CompareTradeByTime);
    Ui().RefillList(PanelList::Trades);
    if (page == kPageTrades) {
        page = kPagePositions;
        Ui().ShowPage(page);
        ChainStep(PanelList::Positions);
    } else if (chainedRefresh) {
        ChainStep(PanelList::Positions);
    }
}

// Last list of the chain. Rows gather in answerPositions_, and one record may be split into
// several. The end mark swaps them in, sorts them, works out the frozen volumes and loads the
// stops, in that order.
void CTradeEngine::OnPositionRecord(int status, CKestPositionField* record)
{
    if (status != 0) {
        char fallback[96];
        std::snprintf(fallback, sizeof fallback, u8"查询%s失败，系统内存不足."_gbk.c_str(),
                      HoldVolumeCaption(TradeSystemShortName()).c_str());
        const std::string text = record ? std::string(reinterpret_cast<const char*>(record)) : std::string(fallback);
        chainedRefresh = false;
        DropAnswer(PanelList::Positions);
        if (page == kPagePositions) {
            FailLogin(text);
            return;
        }
        if (page != kPagePositionList) {
            ShowBox(frame_, text, u8"提示", MB_ICONERROR);
            Ui().ActivateOrderEntry();
        }
        return;
    }
    if (!collectingPositions_)
        StartAnswer(PanelList::Positions);
    if (record) {
        // Empty positions are skipped, though the answer already counts as started; if all are
        // empty, the list becomes empty.
        if (record->Volume < 1)
            return;
        bool split = false;
        if (!AddPositionRows(*record, split, answerPositions_)) {
            positionStoreFailed = true;
            if (page == kPagePositions) {
                char text[128];
                std::snprintf(text, sizeof text, u8"内存不足，部分%s未能保存，程序可能无法正常运行。"_gbk.c_str(),
                              split ? HoldVolumeCaption(TradeSystemShortName()).c_str() : u8"持仓"_gbk.c_str());
                Ui().SetText(PanelText::LoginStatus, text);
            }
        }
        return;
    }
    // The old rows' stop holders go only now that the new rows are complete.
    ReleaseAllPositionStops();
    // The new rows are taken over before DropAnswer discards the collecting list.
    positionStoreFailed |= !TakeList(Positions, answerPositions_);
    DropAnswer(PanelList::Positions);
    if (positionStoreFailed)
        WriteTradeLog(kLogMessage, u8"2|内存不足，部分持仓未能保存"_gbk);
    std::qsort(Positions.GetData(), size_t(Positions.GetSize()), sizeof(InvestorPosition_Lite), ComparePositions);
    ComputeFrozenVolumes();
    // The date text becomes a plain number: "20070801" gives 20070801.
    LoadStopOrders(std::atoi(TradeGetTradeDate().c_str()));
    PositionsRebuilt();
    // At login the bank query comes next. If it cannot be started, the posted event takes the
    // place of its answer, so the chain does not wait for one that will not come.
    if (page == kPagePositions) {
        bankEntries.RemoveAll();
        Ui().ClearBanks();
        if (TradeDll.QueryBank && TradeDll.QueryBank() == 0)
            Ui().SetText(PanelText::LoginStatus, u8"正在查询转帐银行..."_gbk);
        else
            PostSelf(TradeEvent::BankRecord, 4);
    }
    // Positions are the end of the chain, so a refresh is finished here.
    chainedRefresh = false;
    PostListsChanged();
}

// On success the buffer holds a file path, its terminator and then two doubles, the available and
// the withdrawable funds. On failure it is an error text or null.
void CTradeEngine::OnFundsFile(int status, char* buffer)
{
    if (status != 0 || !buffer) {
        Ui().SetText(PanelText::QueryStatus, TextOr(buffer, u8"查询失败，系统内存不足。"), kPanelRed);
        return;
    }
    const bool inOut = GetPrivateProfileInt("InOut", "InOutPlatform", 0, "..\\cfg\\usersetting.ini") == 2;
    const size_t pathLength = strnlen(buffer, 1024);
    double available = 0, withdrawable = 0;
    // The doubles follow a path of any length and may lie unaligned, so they are copied out
    // bytewise. A path of 20 characters puts them at offsets 21 and 29.
    std::memcpy(&available, buffer + pathLength + 1, sizeof available);
    std::memcpy(&withdrawable, buffer + pathLength + 1 + sizeof available, sizeof withdrawable);
    Ui().LoadMemoFile(PanelText::QueryMemo, buffer);
    // The memo has its contents by now, so the file is no longer needed.
    DeleteFile(buffer);
    char money[48];
    std::snprintf(money, sizeof money, "%.2f", available);
    // With 0 available, the label of the order entry stays as it is; the withdrawable amount below
    // is shown in any case.
    if (available != 0) {
        switch (Ui().UIMode()) {
        case 0: {
            std::string label = Ui().GetText(PanelText::MaxVolumeStd);
            const std::string prefix = u8"可买开: "_gbk;
            // In this mode one label holds both the volumes and the funds. If it starts with the
            // buy volume, the old funds part is cut off and the new one added, so repeated answers
            // do not pile up; any other text is replaced.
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
    // Stays empty without a floor, and setting the empty text clears a notice shown earlier.
    char floor[96] = {};
    if (withdrawalFloor != 0)
        std::snprintf(floor, sizeof floor, u8"交易期间，出金下限为%i元。"_gbk.c_str(), withdrawalFloor);
    Ui().SetText(inOut ? PanelText::InOutNotice : PanelText::BankNotice, floor);
    std::snprintf(money, sizeof money, "%.2f", withdrawable);
    Ui().SetText(inOut ? PanelText::InOutWithdrawable : PanelText::BankWithdrawable, money);
    Ui().SetText(PanelText::QueryStatus, Ui().QueryDatesShown() ? u8"日期格式为YYYYMMDD，如20070801。"_gbk : std::string(),
                 kPanelBlue);
}

// Opening takes two answers: the one for buying starts the label and asks for the selling side,
// whose answer is added to it. After that, or after a single closing answer, the available funds
// are requested.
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
    // An answer is shown only if the panel still has the same code, offset and hedge flag; the
    // user may have moved on since asking.
    const bool shown = (mode == 0 || (mode == 1 && answer->OffsetFlag == '0')) &&
                       Ui().ShowsMaxVolumeOf(answer->Code, answer->OffsetFlag, answer->HedgeFlag);
    if (shown) {
        s = Ui().GetText(mode == 0 ? PanelText::MaxVolumeStd : PanelText::MaxVolumeKey);
        if (answer->Direction == '0' && answer->OffsetFlag == '0') {
            std::snprintf(v, sizeof v, u8"可买开: %i"_gbk.c_str(), answer->Volume);
            s = v;
        } else if (answer->Direction == '1' && answer->OffsetFlag == '0') {
            std::snprintf(v, sizeof v, u8" 可卖开: %i"_gbk.c_str(), answer->Volume);
            // The selling volume is added to the text already shown, while the other cases replace
            // it.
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
    // Remembered even when the answer is not shown.
    lastMaxDirection = answer->Direction;
    lastMaxOffset = answer->OffsetFlag;
    // Returning here holds the funds query back until the selling side has answered.
    if (answer->Direction == '0' && answer->OffsetFlag == '0') {
        Ui().QueryMaxVolume('1');
        return;
    }
    const std::string date = TradeGetTradeDate();
    const int result = TradeDll.QueryTradingAccount ? TradeDll.QueryTradingAccount(date.c_str(), 1) : kTradeNotBound;
    // In mode 0 a failed funds query passes without a box.
    if (result != 0 && (mode == 1 || mode == 2)) {
        char text[64];
        std::snprintf(text, sizeof text, u8"查可用资金失败 (%i) "_gbk.c_str(), result);
        ShowBox(frame_, text, u8"提示", MB_ICONWARNING);
        Ui().Activate();
    }
}

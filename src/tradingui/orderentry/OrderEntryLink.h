// What the keyboard layout, the quick-deal bar and the fast order panel ask
// of the shared order entry and of the trading panel that holds them. The
// panel fills it once; each call may be left unset (then it does nothing).
#pragma once

#include "marketdata/MarketTypes.h"
#include "tradingui/orderentry/OrderEntryRules.h"
#include "trading/records/TradeSettings.h"

#include <functional>
#include <string>

class TControl;
class TWinControl;
class TPanel;


struct OrderEntryLink {
    // ---- order-entry state ----
    std::function<STKPTR()> instrument;
    std::function<void(STKPTR)> setInstrument;
    std::function<char()> hedgeFlag;
    std::function<void(char)> setHedgeFlag;
    std::function<void(int row)> selectStandardHedge; // ComboBoxHedge2 without its handler
    std::function<int()> kbdPriceKeyword;
    std::function<void(int)> setKbdPriceKeyword;
    std::function<int()> stdPriceKeyword;
    std::function<int()> uiMode;        // 0 standard .. 3 arbitrage
    std::function<int()> page;          // TradePanelPage
    std::function<bool()> collapsed;    // the order pane folded away
    std::function<bool()> docked;
    std::function<TradeSettings()> settings;
    std::function<int()> orderColor;    // [Script] OrderColor
    std::function<bool()> resetUI;      // [Script] ResetUI
    std::function<bool()> panelVisible; // Panel7 shown
    // A control of the panel by its form name (the standard layout's among them).
    std::function<TControl*(const char* name)> named;
    std::function<std::string()> investorFolder;
    // The order entry is writing the layouts' fields: their change handlers wait.
    std::function<bool()> entryWriting;

    // ---- operations of the order entry ----
    std::function<void(STKPTR)> updateQuote;           // UpdateOrderQuote
    std::function<void(int cause)> setDefaultVolume;   // SetDefaultVolume
    std::function<bool(bool isBuy, char offset, int volume)> submit; // SubmitManualOrder
    // No button: run because a contract was taken.
    std::function<void(TWinControl* button, char direction)> queryMaxVolume;
    std::function<void()> comboBox5Change;             // the keyboard price type
    // The fast price follows the quote again (or stops: typed or stepped).
    std::function<void(bool)> setFastPriceFollows;
    // The standard layout's hedge rebuild of a contract exit (both combos),
    // then ComboBoxHedge2Change.
    std::function<void(const char* code)> rebuildHedge;
    // Following the quote views with the instrument ([Script] SyncContract).
    std::function<void(STKPTR)> followViews;
    std::function<void(STKPTR)> ensurePositionVisible;
    // The instrument of the page container's active pane; false when none.
    std::function<bool(STKPTR&)> activePaneInstrument;
    // The focus went to the position, order or trade list.
    std::function<bool()> focusInLists;
    std::function<void(int event, const std::string& text)> writeTradeLog;
    std::function<void(int event, const std::string& first, const std::string& second)> writeTradeLogPair;
    // The standard layout's handlers the bar runs in mode 0.
    std::function<void()> standardContractExit;       // ComboBox1001Exit(null)
    std::function<void()> standardPriceExit;          // XPEdit1002Exit
    std::function<void(int direction)> standardPriceStep; // XPUpDown1003ChangingEx

    // A refused order: the box "下单出错", then the price field focused; false.
    std::function<bool(const std::string& text)> refuse;
    std::function<void()> showExpressWarning; // the standard layout's red warning line

    // ---- the trading panel ----
    std::function<void()> activatePanel;      // ActivateTradePanel
    std::function<void()> activateOrderPanel; // ActivateOrderPanel
    // A click into the pane, or the navigation while no order page shows or
    // the pane is folded.
    std::function<void(TPanel* pane)> refocusPane;
    std::function<void()> layout;             // Panel7Resize
    std::function<void(int page)> setPage;    // TradePanelPage without a layout
    std::function<void()> lockSystem;         // the fast panel's 锁系统
    std::function<void()> cancelAllOrders;    // 全部撤单
    std::function<void()> conditionOrder;     // 条件单
    std::function<void()> showTradePanel;     // the trading menu command when Panel7 is hidden
    // The maximum-volume query's repeat guard: seconds to wait for code, 0 when free.
    std::function<unsigned(const std::string& code)> maxVolumeWait;
    std::function<void(const std::string& code)> noteMaxVolumeQuery;
};

// A call of the link that may be unset.
template <class F, class... A>
auto CallLink(const std::function<F>& f, A&&... args)
{
    using R = typename std::function<F>::result_type;
    if (!f)
        return R();
    return f(std::forward<A>(args)...);
}

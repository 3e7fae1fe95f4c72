// The order, trade and position lists of the trading pages with their
// filters, refresh, context menus and the commands on their rows: cancel and
// modify orders, quick close, reverse and lock. The rows are built from the
// trading engine's arrays and lead back to them by their data (orders,
// trades) or their row index (positions).
#pragma once

#include "platform/Vcl.h"
#include "trading/engine/TradingPanel.h"
#include "tradingui/lists/ListTexts.h"
#include "tradingui/panel/PanelSettings.h"

#include <functional>
#include <string>
#include <vector>

class CTradeEngine;
class TOwnerDrawPanel;
class TXPButton;
class TXPListView;
class TXPPushRadioButton;
class TXPRadioButton;
struct OrderScript;

// What the lists ask of the panel that holds them.
struct TradeListsHost {
    std::function<int()> page;             // TradePanelPage
    std::function<void()> activateTradePanel;
    std::function<void()> activateOrderPanel;
    std::function<std::string()> shortName; // the trading system's short name
    // The investor's settings (FastClosePosition, ClickOrderToClose, OrderTag).
    TradeSettings* settings = nullptr;
};

class TTradeLists {
public:
    TTradeLists(TOwnerDrawPanel* orderPane, TWinControl* tradePane, TOwnerDrawPanel* positionPane,
                CTradeEngine& engine, TradeListsHost host);
    ~TTradeLists();

    // ---- fills ----
    void OnOrderRadioClick();           // orders by the "可撤"/"全部" filter
    void OnTradeRadioClick();           // trades by the chosen mode
    void XPPushRadioButton1Click();     // positions; "套利": those with hedge flag '2'
    // The stop cells of every row of the position (row -1), or of one row.
    void UpdatePositionStopColumns(int position, int row);
    void EnsurePositionVisible(STKPTR instrument);

    // ---- the engine's interface ----
    int RowCount(PanelList list) const;
    PanelRow Row(PanelList list, int row) const;
    void SetRow(PanelList list, int row, const PanelRow& texts);
    void InsertRow(PanelList list, int row, const PanelRow& texts);
    void DeleteRow(PanelList list, int row);
    void SetPositionCell(int position, PositionColumn column, const std::string& text);
    bool AddTradeRow(int index);
    bool CancellableOrdersOnly() const;
    int TradeListMode() const;
    // Label15 above the trade list: a query's failure or progress.
    void ShowTradeNotice(const std::string& text, COLORREF color);
    void ShowTradeNotice(bool visible);

    // ---- refresh ----
    // The "刷新" buttons and menu commands: orders, then trades, then
    // positions, at most once per query interval (the engine's lastOrderQuery).
    void RefreshClick();

    // ---- cancel and modify ----
    void OnOrderCancelClick();
    void OnOrderCancelAllClick();
    void OrderListDblClick(int x, int y);
    void XPButton30Click();

    // ---- quick actions ----
    void OnPositionCloseClick();
    void OnPositionReverseClick();
    void OnPositionLockClick();
    void XPButton60Click();
    enum class OrderAction { Close, Reverse, Lock };
    void FilledOrderAction(OrderAction action); // XPButton40, XPButton26, XPButton41
    void PositionListDblClick(int x, int y);
    // A double-click on a position row or a filled opening order that
    // prepares a closing order in the entry; unset: nothing filled.
    std::function<void(const InvestorPosition_Lite&)> closePositionInEntry;
    std::function<void(const CKestOrderField&)> closeOrderInEntry;
    // "改单": the order put back into the order entry; unset: nothing filled.
    std::function<void(const CKestOrderField&)> reenterOrder;

    // ---- menus and stop cells ----
    void OrderPaneMenu(int x, int y);    // screen point
    void OrderListMenu(int x, int y);
    void PositionListMenu(int x, int y);
    void PositionListMouseDown(int x, int y);

    // A page shown: captions of the trading system, the hedge columns, and
    // on pages F1 and F2 the order filter kept for the page ([UI] OrderTag:
    // tens digit F1, units F2, 1 = cancellable only).
    void PageShown(int page);

    // ---- controls under their form names ----
    TPanel *Panel8 = nullptr, *Panel16 = nullptr;
    TXPListView *XPListView1 = nullptr, *XPListView2 = nullptr, *XPListView3 = nullptr;
    TXPPushRadioButton *XPPushRadioButton3 = nullptr, *XPPushRadioButton4 = nullptr;
    TXPPushRadioButton *XPPushRadioButton1 = nullptr, *XPPushRadioButton2 = nullptr;
    TXPRadioButton *XPRadioButton3 = nullptr, *XPRadioButton4 = nullptr, *XPRadioButton5 = nullptr;
    TLabel* Label15 = nullptr;
    TXPButton *XPButton4 = nullptr, *XPButton20 = nullptr, *XPButton21 = nullptr;
    TXPButton *XPButton1 = nullptr, *XPButton3 = nullptr, *XPButton30 = nullptr;
    TXPButton *XPButton22 = nullptr, *XPButton23 = nullptr, *XPButton24 = nullptr, *XPButton60 = nullptr,
              *XPButton31 = nullptr;

private:
    void BuildOrderPane();
    void BuildTradePane();
    void BuildPositionPane();
    void WireHandlers();
    void LayoutOrderPane();
    void LayoutTradePane();
    void LayoutPositionPane();
    TXPListView* MakeList(TWinControl* parent, const std::vector<ListColumnDef>& columns);
    void ShowRows(TXPListView* view, const std::vector<PanelRow>& rows);
    void ShowTradeRows();
    void ApplySystemCaptions();
    void ApplyOnlySpeculation(bool only);

    void DrawItem(TXPListView* view, TListItem* item, bool& defaultDraw);
    COLORREF CellColor(TXPListView* view, int column, const std::string& text) const;

    const CKestOrderField* OrderOfItem(TListItem* item) const;
    // Position rows lead to the position array by their data.
    int PositionIndexOfRow(int row) const;
    int RowOfPosition(int position) const;
    const InvestorPosition_Lite* PositionOfRow(int row) const;
    const InvestorPosition_Lite* PositionAt(int index) const;
    std::vector<int> SelectedOrders() const;
    std::vector<int> SelectedPositions() const; // position indexes
    int TrackMenu(TWinControl* owner, int x, int y, const std::vector<std::pair<int, const char8_t*>>& items,
                  int radioChecked = 0);

    // Cancelling: false when the library refused (the command stops there).
    bool CancelOne(const CKestOrderField& order, const char8_t* logSuffix, int& result);
    // left: UTF-8, the orders not sent because of it; null: none.
    void ReportRefusedCancel(int result, const char8_t* left);
    int ShowBox(const std::string& text, const char8_t* caption, UINT flags);

    // Quick actions: tasks queued together or not at all.
    OrderScript CloseTask(const InvestorPosition_Lite& p, const char8_t* description) const;
    bool Queue(const std::vector<OrderScript>& tasks);
    // True (and said, when there are rows) when no position is selected.
    bool NeedPositionSelection(const char8_t* text);
    void RunQueued(bool queued, int frozen);
    void QuickClose(const std::vector<int>& positions, const char8_t* description, bool reverse, int& frozen,
                    bool& queued);

    CTradeEngine& engine_;
    TradeListsHost host_;
    TOwnerDrawPanel *orderPane_, *positionPane_;
    TWinControl* tradePane_;
    std::vector<TradeRowModel> tradeRows_;
};

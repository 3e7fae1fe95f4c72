// The refresh chain's start, the lists' context menus and the stop cells.
#include "tradingui/lists/TTradeLists.h"

#include "controls/OwnerDrawPanel.h"
#include "controls/XPButton.h"
#include "controls/XPListView.h"
#include "controls/XPPushRadioButton.h"
#include "foundation/FileHelpers.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "trading/engine/CTradeEngine.h"
#include "trading/records/TradeLists.h"
#include "tradingui/account/QueryThrottle.h"

#include <cstdio>

namespace {

// PositionListMouseDown tests a press against these columns, so adding one here makes its cells
// open the stop editor too.
constexpr int kStopColumns[] = {kPosStop, kPosTake};

} // namespace

// Adds MB_TOPMOST to the caller's flags and takes the engine's frame as owner. The leading ::
// reaches the free function; without it the name would find this member again.
int TTradeLists::ShowBox(const std::string& text, const char8_t* caption, UINT flags)
{
    return ::ShowBox(engine_.Frame(), text, caption, flags | MB_TOPMOST);
}

// ---- refresh -----------------------------------------------------------------------------

void TTradeLists::RefreshClick()
{
    // Sent before the two refusals below, so the notice goes out even when the click starts no
    // query.
    if (engine_.stopDialog && engine_.stopDialogNotice)
        engine_.stopDialogNotice(-1);
    // The timing is tested before the running chain, so a click that comes too early gets the
    // interval text even while a refresh is still unfinished.
    QueryThrottle throttle(engine_.lastOrderQuery, engine_.MaxVolumeQueryInterval);
    if (!throttle.Allow()) {
        char text[512];
        std::snprintf(text, sizeof text,
                      u8"为减轻对交易服务器的压力，两次查询之间应间隔 %u 秒。\r\n\r\n刷新当日委托、当日成交和持仓，查询资金、"
                      u8"结算单、持仓明细、历史成交、交易统计和出入金等均受此时间间隔限制。\r\n当日委托、当日成交和持仓均为"
                      u8"自动刷新，通常您无需手工刷新，更不必频繁刷新。  "_gbk.c_str(),
                      throttle.IntervalSeconds());
        ShowBox(text, u8"提示", MB_ICONWARNING);
        if (host_.activateOrderPanel)
            host_.activateOrderPanel();
        return;
    }
    // The flag marks a refresh whose chain has not ended. A second start is refused here, and the
    // focus goes back to the order panel as after the other refusals.
    if (engine_.chainedRefresh) {
        ShowBox(u8"前次查询尚未完成，请稍后重试。\r\n\r\n建议：当日委托、当日成交和持仓均为自动刷新，通常您无需手工刷新，"
                u8"更不必频繁刷新。  "_gbk,
                u8"提示", MB_ICONWARNING);
        if (host_.activateOrderPanel)
            host_.activateOrderPanel();
        return;
    }
    // Nothing is emptied here: the answers replace the rows when they come,
    // so a refused query leaves the lists as they were.
    const int result = engine_.RefreshOrders();
    if (result == 0)
        return;
    // If the flag stayed set after a failed start, the test above would refuse each later click as
    // an unfinished query.
    engine_.chainedRefresh = false;
    char text[64];
    std::snprintf(text, sizeof text, u8"查询当日委托失败 (%i) "_gbk.c_str(), result);
    // On page 13 the failure ends without a box or a change of focus. Without a page callback the
    // page counts as 0, and the box is shown.
    const int page = host_.page ? host_.page() : 0;
    if (page == 13)
        return;
    ShowBox(text, u8"提示", MB_ICONERROR);
    if (host_.activateOrderPanel)
        host_.activateOrderPanel();
}

// ---- stop cells --------------------------------------------------------------------------

void TTradeLists::PositionListMouseDown(int x, int y)
{
    // The shift below is measured on row 0, so an empty list has to leave first.
    TListItems* items = XPListView3->Items();
    if (items->Count() == 0)
        return;
    // The header's columns moved by the list's horizontal scrolling.
    const int shift = XPListView3->SubItemRect(0, 0).left - XPListView3->HeaderItemRect(0).left;
    bool inside = false;
    // Only x is compared with the header cells. With a shift of -40, a header cell from 200 to 260
    // takes the presses at x 160 to 219, as the right edge is exclusive.
    for (int column : kStopColumns) {
        const RECT h = XPListView3->HeaderItemRect(column);
        inside |= x >= h.left + shift && x < h.right + shift;
    }
    TListItem* item = XPListView3->GetItemAt(x, y);
    if (!inside || !item || !PositionOfRow(item->Index()))
        return;
    // The right is asked only after a stop cell of a real position was hit, so presses elsewhere
    // in the list never bring up the warning.
    if (!engine_.stopOrderRight) {
        ShowBox(u8"您没有使用止损止盈的权限。  "_gbk, u8"警告", MB_ICONWARNING);
        if (host_.activateTradePanel)
            host_.activateTradePanel();
        return;
    }
    // The editor gets the position index, not the row: in a filtered view the two can differ.
    engine_.EditPositionStops(PositionIndexOfRow(item->Index()));
}

// ---- context menus -----------------------------------------------------------------------

int TTradeLists::TrackMenu(TWinControl* owner, int x, int y, const std::vector<std::pair<int, const char8_t*>>& items,
                           int radioChecked)
{
    // Returns the id of the chosen item, or 0 when the menu is closed without a choice.
    // TPM_RETURNCMD hands the id back instead of sending a command message. Separators use id 0,
    // so real items must start at 1.
    HMENU menu = CreatePopupMenu();
    for (const auto& [id, text] : items)
        if (id == 0)
            AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
        else
            AppendMenu(menu, MF_STRING, UINT_PTR(id), GbkLiteral(text).c_str());
    // The radio group is fixed to ids 1 and 2, so radioChecked suits only menus whose choices have
    // these ids; 0 sets no mark.
    if (radioChecked)
        CheckMenuRadioItem(menu, 1, 2, UINT(radioChecked), MF_BYCOMMAND);
    const int chosen = TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RETURNCMD | TPM_NONOTIFY, x, y, 0, owner->Handle(),
                                      nullptr);
    DestroyMenu(menu);
    return chosen;
}

// The menu mirrors the two filter buttons: XPPushRadioButton4 is id 1, XPPushRadioButton3 is id 2.
// A choice only checks the button, and a dismissed menu leaves the filter as it was.
void TTradeLists::OrderPaneMenu(int x, int y)
{
    const int checked = XPPushRadioButton4->Checked() ? 1 : XPPushRadioButton3->Checked() ? 2 : 0;
    const int chosen = TrackMenu(orderPane_, x, y, {{1, u8"当日委托(&O)"}, {2, u8"可撤单(&C)"}}, checked);
    if (chosen == 1)
        XPPushRadioButton4->SetChecked(true);
    else if (chosen == 2)
        XPPushRadioButton3->SetChecked(true);
    orderPane_->Invalidate();
}

void TTradeLists::OrderListMenu(int x, int y)
{
    switch (TrackMenu(XPListView1, x, y,
                      {{1, u8"刷新(&R)"}, {0, nullptr}, {2, u8"撤单(&Q)"}, {3, u8"全部撤单(&A)"}, {4, u8"改单(&M)"},
                       {0, nullptr}, {5, u8"快捷转让(&C)"}, {6, u8"快捷反手(&O)"}, {7, u8"快捷锁仓(&L)"}})) {
    case 1: RefreshClick(); break;
    case 2: OnOrderCancelClick(); break;
    case 3: OnOrderCancelAllClick(); break;
    case 4: XPButton30Click(); break;
    case 5: FilledOrderAction(OrderAction::Close); break;
    case 6: FilledOrderAction(OrderAction::Reverse); break;
    case 7: FilledOrderAction(OrderAction::Lock); break;
    default: break;
    }
}

void TTradeLists::PositionListMenu(int x, int y)
{
    // Ids stay the same whether or not the extra items are present, so the switch below serves
    // both forms of the menu. Reverse, lock and stops are added only while XPPushRadioButton1 is
    // checked.
    std::vector<std::pair<int, const char8_t*>> items = {{1, u8"刷新(&R)"}, {0, nullptr}, {2, u8"快捷转让(&C)"}};
    if (XPPushRadioButton1->Checked())
        items.insert(items.end(), {{3, u8"快捷反手(&O)"}, {4, u8"快捷锁仓(&L)"}, {0, nullptr}, {5, u8"止损止盈(&S)"}});
    switch (TrackMenu(XPListView3, x, y, items)) {
    case 1: RefreshClick(); break;
    case 2: OnPositionCloseClick(); break;
    case 3: OnPositionReverseClick(); break;
    case 4: OnPositionLockClick(); break;
    // Goes through the button, so the menu item runs the same click handler as the button itself.
    case 5: XPButton31->Click(); break;
    default: break;
    }
}

// Cancelling orders from the order list: the selected ones, all, one by a
// double-click, and "改单" (cancel, then back into the order entry).
#include "tradingui/lists/TTradeLists.h"

#include "controls/XPListView.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "trading/engine/CTradeEngine.h"
#include "trading/library/TradeDll.h"
#include "trading/records/OrderStatus.h"

#include <cstdio>
#include <cstring>

namespace {

// The reference may fill its whole array, so the length is bounded by the field size.
std::string RefOf(const CKestOrderField& o) { return std::string(o.OrderRef, strnlen(o.OrderRef, sizeof o.OrderRef)); }

// The library's cancel with the manual remark; 0 when the request went out.
int SendCancel(const CKestOrderField& order)
{
    // Without the library function nothing is sent, and the callers handle this code like a
    // refusal.
    if (!TradeDll.OrderAction)
        return kTradeNotBound;
    // The zeroed buffer supplies the terminator, because the copy below takes only the characters
    // of the remark.
    char remark[1024] = {};
    const std::string manual = u8"手工撤单"_gbk;
    std::memcpy(remark, manual.data(), manual.size());
    return TradeDll.OrderAction(&order, remark);
}

// An open-trigger order is cancelled by the purge that follows.
void MarkForCancel(OrderList& orders, int i)
{
    // Only the status changes here. The record keeps its place until the purge, so a loop over
    // indexes can go on after marking.
    orders.Change(i, [](CKestOrderField& o) { o.SubmitStatus = '1'; });
}

} // namespace

bool TTradeLists::CancelOne(const CKestOrderField& order, const char8_t* logSuffix, int& result)
{
    // The attempt is logged before the request goes out, so it is on record whatever the library
    // answers. The answer itself is logged only when it is a refusal.
    engine_.WriteTradeLog(kLogCancel, RefOf(order) + "|" + GbkLiteral(logSuffix));
    result = SendCancel(order);
    if (result == 0)
        return true;
    engine_.WriteTradeLog(kLogCancelResult, "1|" + std::to_string(result));
    return false;
}

// A refused cancel stops the command; it is said on every page, with the
// orders left unsent, so the trader knows which are still working.
void TTradeLists::ReportRefusedCancel(int result, const char8_t* left)
{
    char text[160];
    std::snprintf(text, sizeof text, u8"撤单出错 (%i) "_gbk.c_str(), result);
    std::string shown = text;
    // A null left means no order was still waiting, and the message then holds the code alone.
    if (left)
        shown += u8"\r\n"_gbk + GbkLiteral(left) + u8"未发送撤单请求。  "_gbk;
    ShowBox(shown, u8"提示", MB_ICONERROR);
    if (host_.activateOrderPanel)
        host_.activateOrderPanel();
}

void TTradeLists::OnOrderCancelClick()
{
    if (XPListView1->SelCount() == 0) {
        ShowBox(u8"请先选择需要撤单的委托。  "_gbk, u8"提示", MB_ICONINFORMATION);
        if (host_.activateTradePanel)
            host_.activateTradePanel();
        return;
    }
    // Indexes taken first: a refused cancel's purge moves the array.
    const std::vector<int> chosen = SelectedOrders();
    int done = 0, failed = 0;
    for (size_t n = 0; n < chosen.size(); ++n) {
        const int i = chosen[n];
        // The indexes were taken before the loop, so one that now lies past the end is passed
        // over.
        if (i >= engine_.orders.GetSize())
            continue;
        const CKestOrderField& o = engine_.orders.GetData()[i];
        // Tested first because a pending order is dropped locally: it needs neither an order
        // number nor a call to the library.
        if (o.Status == 'p') {
            MarkForCancel(engine_.orders, i);
            ++done;
        } else if (OrderHasNumber(o) && IsOrderCancellable(o)) {
            ++done;
            int result = 0;
            if (!CancelOne(o, u8"手动", result)) {
                // The purge is needed on this way out too, or pending orders marked earlier in the
                // loop would remain in the list.
                engine_.PurgeCancelledPendingOrders();
                // With three orders chosen and the second refused, n is 1 and 2 < 3, so the rest
                // are named as unsent. At the third, null is passed.
                ReportRefusedCancel(result, n + 1 < chosen.size() ? u8"其余选中的委托" : nullptr);
                return;
            }
        } else {
            ++failed;
        }
    }
    engine_.PurgeCancelledPendingOrders();
    if (failed == 0)
        return;
    // Two orders cancelled and one not cancellable give done 2 and failed 1, hence the "部分"
    // wording; with done 0 the whole command is said to have failed.
    ShowBox(done > 0 ? u8"部分委托撤单失败，委托号为空或处于不可撤状态。  "_gbk
                     : u8"撤单失败，委托号为空或处于不可撤状态。  "_gbk,
            u8"失败", MB_ICONERROR);
    if (host_.activateTradePanel)
        host_.activateTradePanel();
}

// Works like the cancel of selected orders, except that orders which cannot be cancelled are
// skipped without a message, as the user did not pick them one by one.
void TTradeLists::OnOrderCancelAllClick()
{
    for (int i = 0; i < engine_.orders.GetSize(); ++i) {
        const CKestOrderField& o = engine_.orders.GetData()[i];
        if (o.Status == 'p') {
            MarkForCancel(engine_.orders, i);
            continue;
        }
        if (!OrderHasNumber(o) || !IsOrderCancellable(o))
            continue;
        int result = 0;
        if (!CancelOne(o, u8"手动", result)) {
            // Purging before the message also clears the pending orders marked so far; the loop
            // ends here, so moved indexes do no harm.
            engine_.PurgeCancelledPendingOrders();
            ReportRefusedCancel(result, i + 1 < engine_.orders.GetSize() ? u8"其余委托" : nullptr);
            return;
        }
    }
    engine_.PurgeCancelledPendingOrders();
}

void TTradeLists::OrderListDblClick(int x, int y)
{
    const CKestOrderField* found = OrderOfItem(XPListView1->GetItemAt(x, y));
    if (!found)
        return;
    // The place in the array is kept because the pointer may not outlive the question further
    // down.
    const int index = int(found - engine_.orders.GetData());
    auto backToPanel = [this] {
        if (host_.activateTradePanel)
            host_.activateTradePanel();
    };
    // A pending order passes without a number, since it is removed locally.
    if (found->Status != 'p' && !OrderHasNumber(*found)) {
        ShowBox(u8"由于委托号为空，撤单失败。  "_gbk, u8"失败", MB_ICONERROR);
        return backToPanel();
    }
    // Without settings this counts as switched on. It comes before the cancellable test so that a
    // filled opening order leads to a close and not to the error box.
    if ((!host_.settings || host_.settings->ClickOrderToClose) && IsFilledOpeningOrder(*found)) {
        if (closeOrderInEntry)
            closeOrderInEntry(*found);
        return;
    }
    if (!IsOrderCancellable(*found)) {
        ShowBox(u8"撤单失败，委托处于不可撤状态。  "_gbk, u8"失败", MB_ICONERROR);
        return backToPanel();
    }
    // DirectCancelOrder skips the question; any answer but yes leaves the order alone.
    if (!engine_.settings.DirectCancelOrder &&
        ShowBox(u8"撤销选中的委托吗？  "_gbk, u8"确认", MB_ICONQUESTION | MB_YESNO) != IDYES)
        return backToPanel();
    // The question lets events run: the order is found again by its place.
    if (index >= engine_.orders.GetSize())
        return backToPanel();
    const CKestOrderField o = engine_.orders.GetData()[index];
    if (o.Status == 'p') {
        char text[160];
        std::snprintf(text, sizeof text, "2||%s|%s|%.3f|%c|%c|%c|%i", RefOf(o).c_str(), o.Code, o.Price, o.Direction,
                      o.OffsetFlag, o.HedgeFlag, o.Volume);
        engine_.WriteTradeLog(kLogKeptOrders, text);
        // The one pending order is removed at once instead of being marked and purged. The two
        // calls after it must follow the removal, so that they work with the shorter array.
        engine_.orders.RemoveAt(index);
        OnOrderRadioClick();
        engine_.SavePendingOrders();
    } else if (int result = 0; !CancelOne(o, u8"手动", result)) {
        ReportRefusedCancel(result, nullptr);
    }
    backToPanel();
}

void TTradeLists::XPButton30Click()
{
    if (XPListView1->SelCount() == 0) {
        ShowBox(u8"请先选择需要修改的委托。  "_gbk, u8"提示", MB_ICONINFORMATION);
        if (host_.activateTradePanel)
            host_.activateTradePanel();
        return;
    }
    // Only the first selected order is modified, even when several are selected.
    TListItem* first = XPListView1->Selected();
    const CKestOrderField* found = OrderOfItem(first);
    if (!found)
        return;
    const int index = int(found - engine_.orders.GetData());
    // The questions let events run: the record is taken again after each.
    auto order = [this, index]() -> const CKestOrderField* {
        // Null once the place lies past the end, so each use below tests the result first.
        return index < engine_.orders.GetSize() ? &engine_.orders.GetData()[index] : nullptr;
    };
    // Read before any box appears, because found may be stale afterwards.
    const char status = found->Status;
    if (status == 'p') {
        // The mark takes effect in the purge at the end; until then the record can still be found
        // by its index.
        MarkForCancel(engine_.orders, index);
    } else if (status != '0' && status != '5') {
        // Status '0' and '5' skip the cancel and go straight to re-entry. Every other order passes
        // up to three questions, and a no to one of them abandons the change.
        const UINT ask = MB_ICONWARNING | MB_YESNO;
        if (!OrderHasNumber(*found) &&
            ShowBox(u8"需要修改的委托编号为空，无法撤单。是否继续修改？  "_gbk, u8" 确认", ask) != IDYES)
            return;
        // A vanished record ends the command without a question; the second test is reached only
        // while the record exists.
        if (!order() || (!IsOrderCancellable(*order()) &&
                         ShowBox(u8"需要修改的委托处于不可撤状态。是否继续修改？  "_gbk, u8" 确认", ask) != IDYES))
            return;
        int result = 0;
        // The cancel is tried even after the user chose to go on with an order that is not
        // cancellable. If it is refused, a yes still leads to re-entry, with the old order left as
        // it is.
        if (!order() || (!CancelOne(*order(), u8"手动改单", result) &&
                         ShowBox(u8"需要修改的委托撤单失败。是否继续修改？  "_gbk, u8" 确认", MB_ICONERROR | MB_YESNO) != IDYES))
            return;
    }
    if (!order())
        return;
    // A copy: the purge below may remove the record itself.
    const CKestOrderField copy = engine_.orders.GetData()[index];
    if (reenterOrder)
        reenterOrder(copy);
    engine_.PurgeCancelledPendingOrders();
}

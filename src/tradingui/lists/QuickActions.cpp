// One-click close, reverse and lock of positions and of filled opening
// orders: each fills the engine's task queue and starts it.
#include "tradingui/lists/TTradeLists.h"

#include "controls/XPListView.h"
#include "controls/XPPushRadioButton.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "trading/auto/OrderScript.h"
#include "trading/engine/CTradeEngine.h"
#include "trading/records/OrderStatus.h"
#include "trading/records/TradeLists.h"

#include <cstdio>
#include <cstring>

namespace {

const char8_t* const kFrozen = u8"现有的转让委托还未成交，持仓被冻结，不可转让。";

// The description is a format with two places, for the code and the side word: "对 %s(%s) 快捷转让"
// with side '0' shows "买" in the brackets. The side names what is held, while direction is that of
// the order to send, so a close has the two opposed.
OrderScript Task(const char* code, const char8_t* description, char side, char direction, char offset, char hedge,
                 int volume, bool chained)
{
    OrderScript t{};
    // snprintf cuts a text that is too long and still terminates it.
    std::snprintf(t.Code, sizeof t.Code, "%s", code);
    std::snprintf(t.Description, sizeof t.Description, GbkLiteral(description).c_str(), code,
                  GbkLiteral(side == '0' ? u8"买" : u8"卖").c_str());
    t.Direction = direction;
    t.OffsetFlag = offset;
    t.HedgeFlag = hedge;
    t.Volume = volume;
    // Set on the opening half of a reverse, which follows its close in the queue.
    t.Chained = chained ? 1 : 0;
    t.PriceKind = kPriceCounterTicks;
    t.Source = kTaskFromPanel;
    return t;
}

char Opposite(char direction) { return direction == '0' ? '1' : '0'; }
// The side a position holds, as an order's direction.
char SideOf(const InvestorPosition_Lite& p) { return p.Direction == '2' ? '0' : '1'; }

} // namespace

OrderScript TTradeLists::CloseTask(const InvestorPosition_Lite& p, const char8_t* description) const
{
    // A long position of 5 with 2 frozen becomes a sell of 3: side '0', direction '1'. Part 2
    // closes with flag '3', other parts with '1'. The caller makes sure that the free volume is
    // above zero.
    return Task(p.Code, description, SideOf(p), Opposite(SideOf(p)), p.Part == 2 ? '3' : '1', p.HedgeFlag,
                p.Volume - p.FrozenVolume, false);
}

// The tasks of one action go in together or not at all: a reverse never
// opens without its close.
bool TTradeLists::Queue(const std::vector<OrderScript>& tasks)
{
    EArray<OrderScript>& queue = engine_.tasks.queue;
    // The length to return to when one of the tasks cannot be added.
    const int before = queue.GetSize();
    for (const OrderScript& t : tasks) {
        if (queue.Add(t) >= 0)
            continue;
        // If the queue held 4 tasks and the close went in but the opening did not, before is 4,
        // the size is 5, and the one new task is taken out again. Earlier tasks stay.
        queue.RemoveAt(before, queue.GetSize() - before);
        ShowBox(u8"系统内存不足，"_gbk + t.Description + u8"未能加入任务队列。  "_gbk, u8"提示", MB_ICONERROR);
        return false;
    }
    return true;
}

void TTradeLists::RunQueued(bool queued, int frozen)
{
    // Tasks already waiting are started too, even when this action added none. The note about
    // frozen volume therefore appears only with an empty queue.
    if (queued || engine_.tasks.queue.GetSize() > 0) {
        engine_.tasks.Start();
        return;
    }
    if (frozen > 0)
        ShowBox(GbkLiteral(kFrozen), u8"提示", MB_ICONINFORMATION);
}

void TTradeLists::QuickClose(const std::vector<int>& positions, const char8_t* description, bool reverse, int& frozen,
                             bool& queued)
{
    // frozen and queued are added to, not set, so the caller must start them at 0 and false. With
    // reverse the description is not used and may be null.
    for (int i : positions) {
        const InvestorPosition_Lite* p = PositionAt(i);
        if (!p || !IsPositionSide(p->Direction))
            continue;
        const InvestorPosition_Lite row = *p;
        frozen += row.FrozenVolume;
        // The frozen volume is counted before this test, so that a fully frozen position, which
        // queues nothing, can still be explained by RunQueued.
        if (row.Volume - row.FrozenVolume <= 0)
            continue;
        std::vector<OrderScript> tasks{CloseTask(row, reverse ? u8"对 %s(%s) 快捷反手（转让）" : description)};
        // Both tasks have the same direction. For a long 5 with 2 frozen, the first sells 3 to
        // close and the second sells 3 to open, leaving the frozen 2 alone.
        if (reverse)
            tasks.push_back(Task(row.Code, u8"对 %s(%s) 快捷反手（反向订立）", SideOf(row), Opposite(SideOf(row)), '0',
                                 row.HedgeFlag, row.Volume - row.FrozenVolume, true));
        // Queue runs for every position that gets here, since |= does not stop at an earlier
        // success.
        queued |= Queue(tasks);
    }
}

bool TTradeLists::NeedPositionSelection(const char8_t* text)
{
    // True means the caller must stop. With an empty list it stops silently, as there is nothing
    // to select.
    if (XPListView3->SelCount() > 0)
        return false;
    if (XPListView3->Items()->Count() > 0) {
        ShowBox(GbkLiteral(text), u8"提示", MB_ICONINFORMATION);
        if (host_.activateTradePanel)
            host_.activateTradePanel();
    }
    return true;
}

void TTradeLists::OnPositionCloseClick()
{
    if (NeedPositionSelection(u8"请先选中需要转让的商品。按住 Ctrl 键可进行多选。  "))
        return;
    if (!XPPushRadioButton1->Checked())
        return;
    int frozen = 0;
    bool queued = false;
    QuickClose(SelectedPositions(), u8"对 %s(%s) 快捷转让", false, frozen, queued);
    RunQueued(queued, frozen);
}

void TTradeLists::OnPositionReverseClick()
{
    if (NeedPositionSelection(u8"请先选中需要反手的商品。按住 Ctrl 键可进行多选。  "))
        return;
    int frozen = 0;
    bool queued = false;
    QuickClose(SelectedPositions(), nullptr, true, frozen, queued);
    RunQueued(queued, frozen);
}

void TTradeLists::OnPositionLockClick()
{
    if (NeedPositionSelection(u8"请先选中需要锁仓的商品。按住 Ctrl 键可进行多选。  "))
        return;
    bool queued = false;
    for (int i : SelectedPositions()) {
        const InvestorPosition_Lite* p = PositionAt(i);
        if (!p || !IsPositionSide(p->Direction) || p->Volume <= 0)
            continue;
        // A lock opens the opposite side and closes nothing, so the full volume is used and frozen
        // volume is not taken off.
        queued |= Queue({Task(p->Code, u8"对 %s(%s) 快捷锁仓", SideOf(*p), Opposite(SideOf(*p)), '0', p->HedgeFlag,
                              p->Volume, false)});
    }
    // Frozen volume plays no part in a lock; 0 keeps its message from showing.
    RunQueued(queued, 0);
}

void TTradeLists::XPButton60Click()
{
    if (Positions.GetSize() == 0)
        return;
    if (ShowBox(u8"对所有持仓执行转让操作，是否确认？  "_gbk, u8"提示", MB_ICONQUESTION | MB_YESNO) != IDYES)
        return;
    std::vector<int> all;
    // The list is read after the question, so the tasks are built from the positions held once the
    // user has agreed.
    for (int i = 0; i < Positions.GetSize(); ++i)
        all.push_back(i);
    int frozen = 0;
    bool queued = false;
    QuickClose(all, u8"对 %s(%s) 执行全部转让", false, frozen, queued);
    RunQueued(queued, frozen);
}

void TTradeLists::PositionListDblClick(int x, int y)
{
    TListItem* item = XPListView3->GetItemAt(x, y);
    const InvestorPosition_Lite* p = item ? PositionOfRow(item->Index()) : nullptr;
    if (!p)
        return;
    // Frozen positions are answered here, before either way of closing is chosen.
    if (p->Volume - p->FrozenVolume < 1) {
        ShowBox(GbkLiteral(kFrozen), u8"提示", MB_ICONINFORMATION);
        if (host_.activateTradePanel)
            host_.activateTradePanel();
        return;
    }
    if (!IsPositionSide(p->Direction))
        return;
    // Without settings, or with FastClosePosition off, the position goes to the order entry and no
    // task is queued.
    if (!host_.settings || !host_.settings->FastClosePosition) {
        if (closePositionInEntry)
            closePositionInEntry(*p);
        return;
    }
    if (Queue({CloseTask(*p, u8"对 %s(%s) 快捷转让")}))
        engine_.tasks.Start();
}

void TTradeLists::FilledOrderAction(OrderAction action)
{
    bool queued = false;
    for (int i : SelectedOrders()) {
        // A copy, because Queue may show a box and the array can change while it is open.
        const CKestOrderField o = engine_.orders.GetData()[i];
        if (!IsFilledOpeningOrder(o))
            continue;
        const char back = Opposite(o.Direction);
        // A lock needs no closing flag, so it is finished before the contract is looked up.
        if (action == OrderAction::Lock) {
            queued |= Queue({Task(o.Code, u8"对 %s(%s) 快捷锁仓", o.Direction, back, '0', o.HedgeFlag, o.TradedVolume,
                                  false)});
            continue;
        }
        const CContractInfo* k = FindContract(o.Code);
        // An unknown contract falls back to flag '1'.
        const char offset = k && NeedsCloseToday(k->ExchangeId) ? '3' : '1';
        // The volume is what the order has traded, not what it asked for.
        std::vector<OrderScript> tasks{Task(o.Code,
                                            action == OrderAction::Reverse ? u8"对 %s(%s) 快捷反手（转让）"
                                                                           : u8"对 %s(%s) 快捷转让",
                                            o.Direction, back, offset, o.HedgeFlag, o.TradedVolume, false)};
        // The opening goes second and chained, and Queue takes both tasks or neither.
        if (action == OrderAction::Reverse)
            tasks.push_back(
                Task(o.Code, u8"对 %s(%s) 快捷反手（反向订立）", o.Direction, back, '0', o.HedgeFlag, o.TradedVolume, true));
        queued |= Queue(tasks);
    }
    // The start rule is that of RunQueued, but here an empty queue means that no selected order
    // was a filled opening one, so the message asks for such a selection.
    if (queued || engine_.tasks.queue.GetSize() > 0) {
        engine_.tasks.Start();
        return;
    }
    // The action's value is the index, so the texts must keep the order of OrderAction, and a new
    // action needs a text here.
    static const char8_t* const kNone[] = {u8"请先选中需要转让的“已成交订立委托”。按住 Ctrl 键可进行多选。  ",
                                        u8"请先选中需要反手的“已成交订立委托”。按住 Ctrl 键可进行多选。  ",
                                        u8"请先选中需要锁仓的“已成交订立委托”。按住 Ctrl 键可进行多选。  "};
    ShowBox(GbkLiteral(kNone[int(action)]), u8"提示", MB_ICONINFORMATION);
    if (host_.activateTradePanel)
        host_.activateTradePanel();
}

/*
 * Lets the user watch and handle condition orders in one list view that two tabs share, the active
 * orders on the first and the fired ones on the second. Fill loads the rows of the chosen tab, and
 * on the first tab a row's Data is read as an index into the global ConditionOrders array. The
 * buttons turn the selected rows into copies of their orders, hand the copies to the engine and
 * then renew the rows. The engine can ask for a refill through conditionListChanged, so an index
 * is good only for the moment, while a copied order can be looked up again.
 */
#include "trading/auto/TConditionOrderPage.h"

#include "controls/FormLayout.h"
#include "controls/XPButton.h"
#include "controls/XPListView.h"
#include "controls/XPTabControl.h"
#include "platform/File.h"
#include "platform/MessageBox.h"
#include "trading/auto/TSetConditionOrderDlg.h"
#include "trading/engine/CTradeEngine.h"
#include "trading/engine/PanelRowItems.h"

namespace {

const struct {
    const char8_t* title;
    int width;
} kColumns[] = {{u8"触发时间", 132},  {u8"条件", 206},     {u8"下单价格", 156}, {u8"下单数量", 100},
                {u8"止损 / 浮动 / 止盈", 162}, {u8"自动撤单", 60}, {u8"重新下单", 60}, {u8"有效期", 60}};

// A 16 x 16 state picture: a green dot for an active order, two amber bars for a paused one.
void AddStateImage(TImageList* list, bool paused)
{
    TBitmap picture;
    picture.SetWidth(16);
    picture.SetHeight(16);
    TCanvas* c = picture.Canvas();
    // White is also the mask colour given to AddMasked below, so what stays white turns
    // transparent and the row's background shows through.
    c->Brush()->SetColor(clWhite);
    c->FillRect(RECT{0, 0, 16, 16});
    c->Pen()->SetColor(paused ? TColor(RGB(214, 140, 0)) : TColor(RGB(0, 150, 60)));
    c->Brush()->SetColor(c->Pen()->Color());
    if (paused) {
        c->Rectangle(4, 3, 7, 13);
        c->Rectangle(9, 3, 12, 13);
    } else {
        c->Ellipse(3, 3, 13, 13);
    }
    list->AddMasked(&picture, clWhite);
}

} // namespace

TConditionOrderPage::TConditionOrderPage(TComponent* owner, CTradeEngine& engine) : TPanel(owner), engine_(engine)
{
    XPTabControl4 = Make<TXPTabControl>(this, 0, 0, 100, 100);
    XPTabControl4->Tabs()->Add(u8" 条件单 "_gbk);
    XPTabControl4->Tabs()->Add(u8"已触发的条件单"_gbk);
    // Both tabs use the same panel and list, so a change of tab needs nothing but a refill.
    XPTabControl4->OnChange = [this](TObject*) { Fill(); };
    PanelConditionOrder = Make<TPanel>(XPTabControl4, 5, 26, 90, 70);
    XPButtonCOPause = Make<TXPButton>(PanelConditionOrder, 1, 0, 70, 22, u8"暂停");
    Button6 = Make<TXPButton>(PanelConditionOrder, 73, 0, 70, 22, u8"修改");
    Button5 = Make<TXPButton>(PanelConditionOrder, 145, 0, 70, 22, u8"删除");
    XPButton29 = Make<TXPButton>(PanelConditionOrder, 223, 0, 70, 22, u8"立即下单");
    XPButtonCOPause->OnClick = Bind(this, &TConditionOrderPage::PauseClick);
    Button5->OnClick = Bind(this, &TConditionOrderPage::DeleteClick);
    XPButton29->OnClick = Bind(this, &TConditionOrderPage::FireClick);
    Button6->OnClick = Bind(this, &TConditionOrderPage::ModifyClick);
    XPListViewConditionOrder = Make<TXPListView>(PanelConditionOrder, 2, 26, 80, 40);
    XPListViewConditionOrder->RowSelect = true;
    XPListViewConditionOrder->MultiSelect = true;
    // The selection stays visible while a button has the focus, so the user still sees which rows
    // the button will act on.
    XPListViewConditionOrder->HideSelection = false;
    ImageListCO = new TImageList(this);
    ImageListCO->SetSize(16, 16);
    // The order of these two calls fixes the image numbers ShowState uses: 0 for active, 1 for
    // paused.
    AddStateImage(ImageListCO, false);
    AddStateImage(ImageListCO, true);
    XPListViewConditionOrder->SmallImages = ImageListCO;
    for (const auto& c : kColumns) {
        TListColumn* column = XPListViewConditionOrder->Columns()->Add();
        column->Caption = GbkLiteral(c.title);
        column->Width = c.width;
    }
    XPListViewConditionOrder->OnSelectItem = Bind(this, &TConditionOrderPage::SelectItem);
    OnResize = [this](TObject*) { Layout(); };
    runDialog = [](TForm& dialog) { return RunModal(dialog); };
    // The engine keeps a lambda that holds this page, so the page must be alive whenever the
    // engine calls it. A call while the fired tab is open is skipped, since returning to the first
    // tab runs Fill anyway.
    engine_.conditionListChanged = [this] {
        if (XPTabControl4->TabIndex() == 0)
            Fill();
    };
}

void TConditionOrderPage::Layout()
{
    XPTabControl4->SetBounds(0, 0, Width(), Height());
    PanelConditionOrder->SetBounds(5, 26, XPTabControl4->Width() - 10, XPTabControl4->Height() - 28);
    XPListViewConditionOrder->SetBounds(2, 26, PanelConditionOrder->Width() - 6, PanelConditionOrder->Height() - 30);
}

// Adapts headings, widths and buttons to the tab before the rows are loaded. The fired tab hides
// pause, modify and fire, and the delete button becomes "全部删除" and moves from 145 to 1 to close
// the gap.
void TConditionOrderPage::Fill()
{
    const bool fired = XPTabControl4->TabIndex() == 1;
    TListColumns* columns = XPListViewConditionOrder->Columns();
    columns->Items(0)->Caption = fired ? u8"触发时间"_gbk : u8"状态"_gbk;
    columns->Items(0)->Width = fired ? 132 : 60;
    columns->Items(1)->Width = fired ? 210 : 206;
    if (!fired) // the fired list keeps the width the active one left
        columns->Items(3)->Width = 120;
    columns->Items(4)->Width = fired ? 168 : 162;
    columns->Items(7)->Caption = fired ? u8"触发方式"_gbk : u8"有效期"_gbk;
    XPButtonCOPause->SetVisible(!fired);
    Button6->SetVisible(!fired);
    XPButton29->SetVisible(!fired);
    Button5->SetCaption(fired ? u8"全部删除"_gbk : u8"删除"_gbk);
    Button5->SetLeft(fired ? 1 : 145);
    ShowPanelRows(XPListViewConditionOrder->Items(), engine_.ConditionOrderRows(fired ? 1 : 0));
    // The test of fired is part of the loop condition, so on the second tab no row is touched; its
    // Data must not be looked up among the active orders.
    for (int r = 0; !fired && r < XPListViewConditionOrder->Items()->Count(); ++r)
        ShowState(XPListViewConditionOrder->Items()->Item(r));
    // Back to the "暂停" state until a selection event works it out again through SetPauseButton.
    XPButtonCOPause->SetCaption(u8"暂停"_gbk);
    XPButtonCOPause->SetTag(0);
}

// The orders of the selected rows, by content: the question boxes below let
// triggers run, which may move the list under the rows.
std::vector<ConditionOrder_Save_14> TConditionOrderPage::Selected() const
{
    std::vector<ConditionOrder_Save_14> out;
    TListItems* items = XPListViewConditionOrder->Items();
    for (int r = 0; r < items->Count(); ++r) {
        // The index may be out of date if the array shrank since the last Fill; such a row is left
        // out instead of being read past the end.
        const intptr_t i = reinterpret_cast<intptr_t>(items->Item(r)->Data);
        if (items->Item(r)->Selected() && i >= 0 && i < ConditionOrders.GetSize())
            out.push_back(ConditionOrders.GetData()[i]);
    }
    return out;
}

// Returns true when the caller has to stop. With rows present but none selected it shows the hint
// and focuses the list; with an empty list it stops silently, as there is nothing to select.
bool TConditionOrderPage::NeedSelection(const char8_t* text)
{
    if (!Selected().empty())
        return false;
    if (XPListViewConditionOrder->Items()->Count() > 0) {
        ShowBox(Handle(), GbkLiteral(text), u8"提示", MB_ICONINFORMATION | MB_TOPMOST);
        XPListViewConditionOrder->SetFocus();
    }
    return true;
}

// The button's tag carries the meaning PauseClick acts on: 1 resumes, 0 pauses. Selected state
// bits of 1, 1 and 0 give false and therefore "暂停"; an empty selection also gives false.
bool TConditionOrderPage::SetPauseButton()
{
    const std::vector<ConditionOrder_Save_14> chosen = Selected();
    bool allPaused = !chosen.empty();
    for (const ConditionOrder_Save_14& c : chosen)
        allPaused &= (c.StateBits & 1) != 0;
    XPButtonCOPause->SetCaption(allPaused ? u8"启用"_gbk : u8"暂停"_gbk);
    XPButtonCOPause->SetTag(allPaused ? 1 : 0);
    return allPaused;
}

// Reads the state afresh from ConditionOrders, so it must run after the engine has changed the
// bit. Bit 0 of StateBits is the pause flag; the other bits do not matter here.
void TConditionOrderPage::ShowState(TListItem* item)
{
    const intptr_t i = reinterpret_cast<intptr_t>(item->Data);
    if (i < 0 || i >= ConditionOrders.GetSize())
        return;
    const bool paused = ConditionOrders.GetData()[i].StateBits & 1;
    item->ImageIndex = paused ? 1 : 0;
    item->SetCaption(paused ? u8"暂停"_gbk : u8"正常"_gbk);
}

void TConditionOrderPage::SelectItem(TObject*, TListItem* item, bool selected)
{
    if (XPTabControl4->TabIndex() != 0)
        return;
    // Only a selection of paused orders hands its instrument to the order entry.
    if (!SetPauseButton())
        return;
    // A null item becomes -1 and fails the range test below.
    const intptr_t i = item ? reinterpret_cast<intptr_t>(item->Data) : -1;
    if (selected && instrumentChosen && i >= 0 && i < ConditionOrders.GetSize())
        instrumentChosen(ConditionOrders.GetData()[i].Code);
}

void TConditionOrderPage::PauseClick(TObject*)
{
    // The direction comes from the button's tag, not from each order, so a mixed selection is
    // paused as a whole.
    const bool resume = XPButtonCOPause->Tag() == 1;
    if (NeedSelection(resume ? u8"请先选中要启用的条件单，按住 Ctrl 键可进行多选。  "
                             : u8"请先选中要暂停的条件单，按住 Ctrl 键可进行多选。  "))
        return;
    engine_.PauseConditionOrders(Selected(), !resume);
    // The rows stay, selected, with their state renewed.
    TListItems* items = XPListViewConditionOrder->Items();
    for (int r = 0; r < items->Count(); ++r)
        if (items->Item(r)->Selected())
            ShowState(items->Item(r));
    XPListViewConditionOrder->Invalidate();
    SetPauseButton();
}

void TConditionOrderPage::DeleteClick(TObject*)
{
    if (XPTabControl4->TabIndex() == 1) {
        // On the fired tab this removes the investor's file of fired orders and empties the list
        // at once, whatever is selected and without a question.
        DeleteFile(engine_.InvestorFolder() + "Dealed.dat");
        XPListViewConditionOrder->Items()->Clear();
        return;
    }
    if (NeedSelection(u8"请先选中要删除的条件单，按住 Ctrl 键可进行多选。  "))
        return;
    const std::vector<ConditionOrder_Save_14> chosen = Selected();
    if (ShowBox(Handle(), u8"删除选中的条件单？  "_gbk, u8"提示", MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) != IDYES)
        return;
    engine_.DeleteConditionOrders(chosen);
    Fill();
}

void TConditionOrderPage::FireClick(TObject*)
{
    if (NeedSelection(u8"请先选中要立即发出的条件单。按住 Ctrl 键可进行多选。  "))
        return;
    const std::vector<ConditionOrder_Save_14> chosen = Selected();
    if (ShowBox(Handle(), u8"立即触发选中的条件单，根据其设定的参数（买卖、订转、投保、数量、价格）下单？  "_gbk, u8"提示",
                MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) != IDYES)
        return;
    engine_.FireConditionOrdersByHand(chosen);
    Fill();
}

// Edits one order, the first of the selection, even when several rows are selected. The order is
// located by content, copied for the dialog, and its place worked out again once the dialog has
// closed.
void TConditionOrderPage::ModifyClick(TObject*)
{
    if (!engine_.conditionOrderRight) {
        ShowBox(Handle(), u8"您没有使用条件单的权限。  "_gbk, u8"警告", MB_ICONWARNING | MB_TOPMOST);
        return;
    }
    if (NeedSelection(u8"请先选中要修改的条件单。  "))
        return;
    TListItems* items = XPListViewConditionOrder->Items();
    // Remembered by position, because Fill reloads the rows and the edited order should be
    // selected again afterwards.
    const int row = items->IndexOf(XPListViewConditionOrder->Selected());
    const int at = engine_.FindConditionOrder(Selected().front());
    if (at < 0)
        return;
    const ConditionOrder order = ConditionOrders.GetData()[at];
    const CContractInfo* contract = FindContractByStock(order.Stock);
    if (!contract)
        return;
    TSetConditionOrderDlg dialog(this, engine_);
    dialog.PrefillEdit(*contract, order);
    // Paused while the dialog is open, so that no trigger fires what is being edited.
    const uint8_t paused = order.StateBits & 1;
    ConditionOrders.GetData()[at].StateBits |= 1;
    const bool saved = runDialog(dialog) == mrOk;
    // The dialog may have stored the order at another index, so a save asks the dialog for it;
    // after a cancel the order is searched for again, as the list may have moved meanwhile.
    const int now = saved ? dialog.SavedIndex() : engine_.FindConditionOrder(order);
    if (now >= 0 && now < ConditionOrders.GetSize()) {
        uint8_t& bits = ConditionOrders.GetData()[now].StateBits;
        // Puts back the pause bit from before the dialog and keeps the other bits: bits of 5 with
        // paused 0 become 4. This has to come before SaveConditionOrders, or the temporary pause
        // would be stored with the order.
        bits = uint8_t((bits & ~1) | paused);
    }
    if (!saved)
        return;
    engine_.SaveConditionOrders();
    Fill();
    // The list may have become shorter, so the old position is checked before it is used.
    if (row >= 0 && row < items->Count())
        XPListViewConditionOrder->SetSelected(items->Item(row));
    XPListViewConditionOrder->SetFocus();
}

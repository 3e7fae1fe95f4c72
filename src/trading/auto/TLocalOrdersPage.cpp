#include "trading/auto/TLocalOrdersPage.h"

#include "controls/FormLayout.h"
#include "controls/XPButton.h"
#include "controls/XPListView.h"
#include "trading/engine/CTradeEngine.h"

TLocalOrdersPage::TLocalOrdersPage(TComponent* owner, CTradeEngine& engine) : TPanel(owner), engine_(engine)
{
    XPListView5 = Make<TXPListView>(this, 8, 8, 560, 202);
    XPListView5->RowSelect = true;
    XPListView5->HideSelection = false;
    const struct { const char* title; int width; } columns[] = {
        {"类型", 66}, {"商品", 80}, {"数量", 37}, {"触发条件", 284}, {"操作", 48}};
    for (const auto& c : columns) {
        TListColumn* column = XPListView5->Columns()->Add();
        column->Caption = GbkLiteral(c.title);
        column->Width = c.width;
    }
    XPListView5->Columns()->Items(4)->Alignment = taCenter;
    XPListView5->OnMouseDown = Bind(this, &TLocalOrdersPage::ListMouseDown);
    XPButton51 = Make<TXPButton>(this, 412, 218, 75, 24, "全部删除");
    XPButton51->OnClick = Bind(this, &TLocalOrdersPage::DeleteAllClick);
    XPButton50 = Make<TXPButton>(this, 493, 218, 75, 24, "确认");
    XPButton50->OnClick = Bind(this, &TLocalOrdersPage::ConfirmClick);
}

void TLocalOrdersPage::Fill()
{
    TListItems* items = XPListView5->Items();
    items->BeginUpdate();
    items->Clear();
    for (const PanelRow& row : engine_.localOrderRows) {
        TListItem* item = items->Add();
        item->SetCaption(row.texts[0]);
        for (size_t i = 1; i < row.texts.size(); ++i)
            item->SubItems()->Add(i == 4 && row.texts[i] == "-" ? "删除"_gbk : row.texts[i]);
        item->Data = reinterpret_cast<void*>(row.data);
    }
    items->EndUpdate();
}

void TLocalOrdersPage::ListMouseDown(TObject*, TMouseButton button, TShiftState, int x, int y)
{
    TListItem* item = XPListView5->GetItemAt(x, y);
    const RECT link = XPListView5->HeaderItemRect(4);
    if (button != mbLeft || !item || x < link.left || x >= link.right)
        return;
    engine_.DeleteLocalOrder(reinterpret_cast<intptr_t>(item->Data));
    Fill();
}

void TLocalOrdersPage::DeleteAllClick(TObject*)
{
    engine_.DeleteAllLocalOrders();
    Fill();
}

void TLocalOrdersPage::ConfirmClick(TObject*)
{
    engine_.EnterTrading();
}

/*
 * Lets the user pick one of the loaded markets from a list. The constructor first builds the
 * controls and then fills the list, one line per market, each line carrying a pointer to its
 * record. Confirming reads that pointer back and leaves the market's index in chosenMarket for the
 * caller; cancelling closes the dialog without touching it.
 */
#include "views/MarketSelectDlg.h"

#include "controls/FormLayout.h"
#include "controls/XPButton.h"
#include "controls/XPListView.h"
#include "marketdata/MarketData.h"

namespace {

constexpr int kMargin = 8;
// The type column is wider than 64 so that "现货电子交易" shows whole.
constexpr int kTypeWidth = 84;
// The four column widths, 289 together, plus 6; a width changed in BuildControls has to change
// here too.
constexpr int kListWidth = 39 + 118 + kTypeWidth + 48 + 6;
constexpr int kListHeight = 260;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 24;

void AddColumn(TXPListView* list, const char8_t* caption, int width)
{
    TListColumn* c = list->Columns()->Add();
    c->Caption = GbkLiteral(caption);
    c->Width = width;
}

} // namespace

AnsiString MarketTypeText(int type)
{
    static const char8_t* const kTexts[] = {u8"国内股票", u8"国内期货", u8"外汇", u8"全球指数", u8"国外期货",
                                         u8"现货电子交易", u8"香港股票", u8"板块指数", u8"债券"};
    // A text added to the table needs the limit 8 raised as well, or it shows as unknown.
    return GbkLiteral(type >= 0 && type <= 8 ? kTexts[type] : u8"未知");
}

AnsiString MarketStateText(int state)
{
    static const char8_t* const kTexts[] = {u8"休眠", u8"初始化", u8"转码"};
    return GbkLiteral(state >= 0 && state <= 2 ? kTexts[state] : u8"未知");
}

TMarketSelectDlg::TMarketSelectDlg(TComponent* owner) : TForm(owner)
{
    BuildControls();
    FormCreate(this);
}

void TMarketSelectDlg::BuildControls()
{
    SetCaption(u8"市场选择"_gbk);
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetClientWidth(kListWidth + 2 * kMargin);
    XPListView1 = Make<TXPListView>(this, kMargin, kMargin, kListWidth, kListHeight);
    XPListView1->ViewStyle = vsReport;
    XPListView1->RowSelect = true;
    XPListView1->ReadOnly = true;
    XPListView1->GridLines = true;
    XPListView1->ShowColumnHeaders = false;
    AddColumn(XPListView1, u8"序号", 39);
    AddColumn(XPListView1, u8"名称", 118);
    AddColumn(XPListView1, u8"类型", kTypeWidth);
    AddColumn(XPListView1, u8"状态", 48);
    const int buttonTop = kMargin * 2 + kListHeight;
    XPButton2 = Make<TXPButton>(this, kMargin + kListWidth - kButtonWidth, buttonTop, kButtonWidth, kButtonHeight,
                                u8"取消");
    XPButton2->Cancel = true;
    XPButton2->ModalResult = mrCancel;
    // Placed from XPButton2's left edge, so that button has to exist first.
    XPButton1 = Make<TXPButton>(this, XPButton2->Left() - 8 - kButtonWidth, buttonTop, kButtonWidth, kButtonHeight,
                                u8"确定");
    XPButton1->Default = true;
    SetClientHeight(buttonTop + kButtonHeight + kMargin);

    XPButton1->OnClick = Bind(this, &TMarketSelectDlg::OkClick);
}

void TMarketSelectDlg::FormCreate(TObject*)
{
    TListItems* items = XPListView1->Items();
    // Holds back redrawing until EndUpdate while the lines are added.
    items->BeginUpdate();
    for (int i = 0; i < MarketCount; ++i) {
        TMarketData* m = Markets[i];
        // Empty slots are skipped, so the first column shows the index in Markets, not the line's
        // place in the list.
        if (!m)
            continue;
        TListItem* item = items->Add();
        item->SetCaption(std::to_string(i));
        item->SubItems()->Add(m->info.name);
        item->SubItems()->Add(MarketTypeText(m->info.type));
        item->SubItems()->Add(MarketStateText(m->state));
        item->Data = m;
    }
    items->EndUpdate();
}

void TMarketSelectDlg::OkClick(TObject*)
{
    TListItem* item = XPListView1->Selected();
    // With no line selected the dialog stays open and chosenMarket keeps its value.
    if (!item || !item->Data)
        return;
    chosenMarket = static_cast<TMarketData*>(item->Data)->marketIndex;
    SetModalResult(mrOk);
}

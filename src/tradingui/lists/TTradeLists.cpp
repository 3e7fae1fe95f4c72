#include "tradingui/lists/TTradeLists.h"

#include "foundation/ConfigureMgr.h"
#include "controls/FormLayout.h"
#include "controls/OwnerDrawPanel.h"
#include "controls/XPButton.h"
#include "controls/XPListView.h"
#include "controls/XPPushRadioButton.h"
#include "controls/XPRadioButton.h"
#include "platform/Ini.h"
#include "trading/engine/CTradeEngine.h"
#include "trading/engine/PanelRowItems.h"
#include "trading/records/RecordTexts.h"
#include "trading/records/OrderStatus.h"
#include "trading/records/TradeLists.h"

#include <algorithm>

namespace {

constexpr int kStripWidth = 30;  // the vertical tab buttons of a pane
constexpr int kButtonRow = 24;   // the command row above a list
constexpr int kTradeListTop = 27, kTradeNoticeTop = 27, kTradeListBelowNotice = 46;
constexpr int kMinPositionPane = 460;

TPanel* InnerPanel(TWinControl* parent)
{
    auto* p = Make<TPanel>(parent, kStripWidth, 0, 10, 10);
    p->BevelOuter = bvNone;
    p->SetColor(clWhite);
    return p;
}

// The buttons of a command row, left to right.
void PlaceRow(std::initializer_list<TControl*> controls, int x = 2)
{
    for (TControl* c : controls) {
        if (!c->Visible())
            continue;
        c->SetBounds(x, 1, c->Width(), 22);
        x += c->Width() + 2;
    }
}

// A tab button of the 30-pixel strip: its two characters stacked, dark
// while the button is chosen and grey while not.
void StackedCaption(TObject* sender, HDC dc, RECT* r)
{
    auto* button = static_cast<TXPPushRadioButton*>(sender);
    const std::string& text = button->Caption();
    HFONT font = CreateFont(-12, 0, 0, 0, FW_BOLD, 0, 0, 0, 1, 0, 0, 0, 0, u8"宋体"_gbk.c_str());
    HGDIOBJ oldFont = SelectObject(dc, font);
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColor =
        SetTextColor(dc, button->Checked() ? RGB(64, 64, 64) : RGB(160, 160, 160));
    const int w = r->right - r->left, h = r->bottom - r->top;
    for (int i = 0; i < 2 && size_t(2 * i + 2) <= text.size(); ++i)
        TextOut(dc, r->left + (w - 12) / 2, r->top + (h - 26) / 2 + 5 + 14 * i, text.c_str() + 2 * i, 2);
    SetTextColor(dc, oldColor);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
    DeleteObject(font);
}

TXPPushRadioButton* StripButton(TWinControl* pane, int top, const char8_t* caption)
{
    auto* b = Make<TXPPushRadioButton>(pane, 0, top, kStripWidth, 40, caption);
    b->OnDrawCaption = StackedCaption;
    return b;
}

// Two strip buttons one above the other over a pane's height. They tile it:
// on an odd height a row left between them shows the pane's caption beneath.
void StackStrip(TControl* upper, TControl* lower, int h)
{
    upper->SetBounds(0, 0, kStripWidth, h / 2);
    lower->SetBounds(0, h / 2, kStripWidth, h - h / 2);
}

PanelRow RowOfItem(const TListItem* item)
{
    PanelRow row;
    row.data = reinterpret_cast<intptr_t>(item->Data);
    row.texts.push_back(item->Caption());
    for (int i = 0; i < item->SubItems()->Count(); ++i)
        row.texts.push_back(item->SubItems()->Strings(i));
    return row;
}

} // namespace

TTradeLists::TTradeLists(TOwnerDrawPanel* orderPane, TWinControl* tradePane, TOwnerDrawPanel* positionPane,
                         CTradeEngine& engine, TradeListsHost host)
    : engine_(engine), host_(std::move(host)), orderPane_(orderPane), positionPane_(positionPane),
      tradePane_(tradePane)
{
    BuildOrderPane();
    BuildTradePane();
    BuildPositionPane();
    WireHandlers();
}

TTradeLists::~TTradeLists() = default;

// ---- building ----------------------------------------------------------------------------

TXPListView* TTradeLists::MakeList(TWinControl* parent, const std::vector<ListColumnDef>& columns)
{
    auto* view = Make<TXPListView>(parent, 0, kButtonRow, 100, 100);
    view->ViewStyle = vsReport;
    view->RowSelect = true;
    view->MultiSelect = true;
    view->HideSelection = false;
    view->ReadOnly = true;
    view->FlatHeader = true;
    view->Font()->SetName(u8"宋体"_gbk);
    view->Font()->SetHeight(-12);
    // One-pixel images only set the row height (20 with the list's line).
    auto* images = new TImageList(view);
    images->SetSize(1, 19);
    view->SmallImages = images;
    for (const ListColumnDef& c : columns) {
        TListColumn* column = view->Columns()->Add();
        column->Caption = GbkLiteral(c.caption);
        column->Width = c.width;
    }
    view->OnCustomDrawItem = [this](TCustomListView* v, TListItem* item, TCustomDrawState, bool& defaultDraw) {
        DrawItem(static_cast<TXPListView*>(v), item, defaultDraw);
    };
    return view;
}

void TTradeLists::BuildOrderPane()
{
    XPPushRadioButton4 = StripButton(orderPane_, 0, u8"全部");
    XPPushRadioButton3 = StripButton(orderPane_, 40, u8"可撤");
    Panel8 = InnerPanel(orderPane_);
    XPButton1 = Make<TXPButton>(Panel8, 0, 0, 50, 22, u8"撤单");
    XPButton3 = Make<TXPButton>(Panel8, 0, 0, 70, 22, u8"全部撤单");
    XPButton30 = Make<TXPButton>(Panel8, 0, 0, 50, 22, u8"改单");
    XPButton4 = Make<TXPButton>(Panel8, 0, 0, 50, 22, u8"刷新");
    XPListView1 = MakeList(Panel8, OrderColumns());
}

void TTradeLists::BuildTradePane()
{
    XPRadioButton3 = Make<TXPRadioButton>(tradePane_, 4, 4, 84, 18, u8"成交明细");
    XPRadioButton4 = Make<TXPRadioButton>(tradePane_, 92, 4, 96, 18, u8"按委托汇总");
    XPRadioButton5 = Make<TXPRadioButton>(tradePane_, 192, 4, 96, 18, u8"按商品汇总");
    XPButton20 = Make<TXPButton>(tradePane_, 296, 2, 50, 22, u8"刷新");
    Label15 = Make<TLabel>(tradePane_, 4, kTradeNoticeTop + 2, 400, 16);
    Label15->SetAutoSize(false);
    Label15->Hide();
    XPListView2 = MakeList(tradePane_, TradeColumns());
    XPRadioButton3->SetChecked(true);
}

void TTradeLists::BuildPositionPane()
{
    XPPushRadioButton1 = StripButton(positionPane_, 0, u8"持仓");
    XPPushRadioButton2 = StripButton(positionPane_, 40, u8"套利");
    XPPushRadioButton1->SetChecked(true);
    Panel16 = InnerPanel(positionPane_);
    XPButton21 = Make<TXPButton>(Panel16, 0, 0, 50, 22, u8"刷新");
    XPButton22 = Make<TXPButton>(Panel16, 0, 0, 70, 22, u8"快捷转让");
    XPButton23 = Make<TXPButton>(Panel16, 0, 0, 70, 22, u8"快捷反手");
    XPButton24 = Make<TXPButton>(Panel16, 0, 0, 70, 22, u8"快捷锁仓");
    XPButton60 = Make<TXPButton>(Panel16, 0, 0, 70, 22, u8"全部转让");
    XPButton31 = Make<TXPButton>(Panel16, 0, 0, 70, 22, u8"止损止盈");
    XPListView3 = MakeList(Panel16, PositionColumns());
}

void TTradeLists::WireHandlers()
{
    orderPane_->OnResize = [this](TObject*) { LayoutOrderPane(); };
    tradePane_->OnResize = [this](TObject*) { LayoutTradePane(); };
    positionPane_->OnResize = [this](TObject*) { LayoutPositionPane(); };

    XPPushRadioButton3->OnClick = [this](TObject*) { OnOrderRadioClick(); };
    XPPushRadioButton4->OnClick = [this](TObject*) { OnOrderRadioClick(); };
    for (TXPRadioButton* r : {XPRadioButton3, XPRadioButton4, XPRadioButton5})
        r->OnClick = [this](TObject*) { OnTradeRadioClick(); };
    XPPushRadioButton1->OnClick = [this](TObject*) { XPPushRadioButton1Click(); };
    XPPushRadioButton2->OnClick = [this](TObject*) { XPPushRadioButton1Click(); };

    for (TXPButton* b : {XPButton4, XPButton20, XPButton21})
        b->OnClick = [this](TObject*) { RefreshClick(); };
    XPButton1->OnClick = [this](TObject*) { OnOrderCancelClick(); };
    XPButton3->OnClick = [this](TObject*) { OnOrderCancelAllClick(); };
    XPButton30->OnClick = [this](TObject*) { XPButton30Click(); };
    XPButton22->OnClick = [this](TObject*) { OnPositionCloseClick(); };
    XPButton23->OnClick = [this](TObject*) { OnPositionReverseClick(); };
    XPButton24->OnClick = [this](TObject*) { OnPositionLockClick(); };
    XPButton60->OnClick = [this](TObject*) { XPButton60Click(); };
    XPButton31->OnClick = [this](TObject*) {
        const std::vector<int> chosen = SelectedPositions();
        engine_.OnPositionStopsButton(chosen.empty() ? -1 : chosen.front());
    };

    XPListView1->OnLButtonDblClk = [this](int x, int y) { OrderListDblClick(x, y); };
    XPListView3->OnLButtonDblClk = [this](int x, int y) { PositionListDblClick(x, y); };
    XPListView3->OnMouseDown = [this](TObject*, TMouseButton b, TShiftState, int x, int y) {
        if (b == mbLeft)
            PositionListMouseDown(x, y);
    };
    auto menuOn = [](TControl* c, std::function<void(int, int)> show) {
        c->OnMouseUp = [c, show](TObject*, TMouseButton b, TShiftState, int x, int y) {
            if (b != mbRight)
                return;
            const POINT p = c->ClientToScreen(POINT{x, y});
            show(p.x, p.y);
        };
    };
    menuOn(XPListView1, [this](int x, int y) { OrderListMenu(x, y); });
    menuOn(XPListView3, [this](int x, int y) { PositionListMenu(x, y); });
    menuOn(orderPane_, [this](int x, int y) { OrderPaneMenu(x, y); });
    menuOn(Panel8, [this](int x, int y) { OrderPaneMenu(x, y); });
}

void TTradeLists::LayoutOrderPane()
{
    const int h = orderPane_->Height();
    if (XPPushRadioButton4->Visible()) {
        StackStrip(XPPushRadioButton4, XPPushRadioButton3, h);
    } else {
        XPPushRadioButton3->SetBounds(0, 0, kStripWidth, h);
    }
    if (positionPane_->Visible() && positionPane_->Width() < kMinPositionPane)
        positionPane_->SetWidth(kMinPositionPane);
    Panel8->SetBounds(kStripWidth, 0, std::max(orderPane_->Width() - kStripWidth, 0), h);
    PlaceRow({XPButton1, XPButton3, XPButton30, XPButton4});
    XPListView1->SetBounds(0, kButtonRow, Panel8->Width(), std::max(h - kButtonRow, 0));
}

void TTradeLists::LayoutTradePane()
{
    const int w = tradePane_->Width(), h = tradePane_->Height();
    const int top = Label15->Visible() ? kTradeListBelowNotice : kTradeListTop;
    Label15->SetWidth(std::max(w - 8, 0));
    XPListView2->SetBounds(0, top, w, std::max(h - top, 0));
}

void TTradeLists::ShowTradeNotice(const std::string& text, COLORREF color)
{
    Label15->SetCaption(text);
    Label15->Font()->SetColor(TColor(color == kPanelDefaultColor ? ColorToRGB(clWindowText) : color));
}

void TTradeLists::ShowTradeNotice(bool visible)
{
    Label15->SetVisible(visible);
    LayoutTradePane();
}

void TTradeLists::LayoutPositionPane()
{
    const int h = positionPane_->Height();
    if (XPPushRadioButton2->Visible()) {
        StackStrip(XPPushRadioButton1, XPPushRadioButton2, h);
    } else {
        XPPushRadioButton1->SetBounds(0, 0, kStripWidth, h);
    }
    Panel16->SetBounds(kStripWidth, 0, std::max(positionPane_->Width() - kStripWidth, 0), h);
    const bool held = XPPushRadioButton1->Checked();
    for (TControl* c : {static_cast<TControl*>(XPButton23), static_cast<TControl*>(XPButton24),
                        static_cast<TControl*>(XPButton31)})
        c->SetVisible(held);
    PlaceRow({XPButton21, XPButton22, XPButton23, XPButton24, XPButton60, XPButton31});
    XPListView3->SetBounds(0, kButtonRow, Panel16->Width(), std::max(h - kButtonRow, 0));
}

void TTradeLists::ApplySystemCaptions()
{
    const std::string name = host_.shortName ? host_.shortName() : std::string();
    XPListView3->Columns()->Items(kPosOpenAvg)->Caption = OpenPriceCaption(name);
    XPListView3->Columns()->Items(kPosAvailable)->Caption = AvailVolumeCaption(name);
    XPListView3->Invalidate();
}

void TTradeLists::ApplyOnlySpeculation(bool only)
{
    const int width = only ? 0 : 37;
    XPListView1->Columns()->Items(kOrderHedge)->Width = width;
    XPListView2->Columns()->Items(kTradeHedge)->Width = width;
    XPListView3->Columns()->Items(kPosHedge)->Width = width;
    for (TXPListView* v : {XPListView1, XPListView2, XPListView3})
        v->ItemsChanged();
}

// ---- fills -------------------------------------------------------------------------------

void TTradeLists::ShowRows(TXPListView* view, const std::vector<PanelRow>& rows)
{
    ShowPanelRows(view->Items(), rows);
}

void TTradeLists::PageShown(int page)
{
    ApplySystemCaptions();
    ApplyOnlySpeculation(ConfigureMgr::Instance()->GetInt(7, "Trade", "OnlySpeculation", 0) != 0);
    const int tag = host_.settings ? host_.settings->OrderTag : 10;
    const int digit = page == 12 ? tag / 10 % 10 : page == 13 ? tag % 10 : -1;
    if (digit < 0)
        return;
    // Checking the button refills the list through its click.
    (digit == 1 ? XPPushRadioButton3 : XPPushRadioButton4)->SetChecked(true);
}

void TTradeLists::OnOrderRadioClick()
{
    const bool cancellable = XPPushRadioButton3->Checked();
    const int page = host_.page ? host_.page() : 0;
    if (int* tag = host_.settings ? &host_.settings->OrderTag : nullptr; tag && page == 12)
        *tag = (cancellable ? 10 : 0) + *tag % 10;
    else if (tag && page == 13)
        *tag = *tag / 10 * 10 + (cancellable ? 1 : 0);
    // The newest order stands first.
    const OffsetNamesHeld names;
    std::vector<PanelRow> rows;
    rows.reserve(size_t(engine_.orders.GetSize()));
    for (int i = engine_.orders.GetSize() - 1; i >= 0; --i) {
        const CKestOrderField& o = engine_.orders.GetData()[i];
        if (!cancellable || IsOrderCancellable(o))
            rows.push_back(OrderRowTexts(o, i));
    }
    ShowRows(XPListView1, rows);
}

void TTradeLists::OnTradeRadioClick()
{
    const int mode = TradeListMode();
    const OffsetNamesHeld names;
    tradeRows_.clear();
    for (int i = 0; i < engine_.trades.GetSize(); ++i)
        ListTradeInto(tradeRows_, engine_.trades.GetData()[i], i, mode);
    ShowTradeRows();
}

void TTradeLists::ShowTradeRows()
{
    std::vector<PanelRow> rows;
    rows.reserve(tradeRows_.size());
    for (const TradeRowModel& r : tradeRows_)
        rows.push_back(r.row);
    ShowRows(XPListView2, rows);
}

bool TTradeLists::AddTradeRow(int index)
{
    if (index < 0 || index >= engine_.trades.GetSize())
        return true;
    const size_t before = tradeRows_.size();
    ListTradeInto(tradeRows_, engine_.trades.GetData()[index], index, TradeListMode());
    TListItems* items = XPListView2->Items();
    if (tradeRows_.size() > before) {
        FillPanelRowItem(items->Insert(0), tradeRows_.front().row);
        return true;
    }
    // A merge: the row that changed is found by its first trade.
    for (size_t r = 0; r < tradeRows_.size() && int(r) < items->Count(); ++r)
        if (reinterpret_cast<intptr_t>(items->Item(int(r))->Data) == tradeRows_[r].row.data &&
            RowOfItem(items->Item(int(r))).texts != tradeRows_[r].row.texts)
            FillPanelRowItem(items->Item(int(r)), tradeRows_[r].row);
    return true;
}

void TTradeLists::XPPushRadioButton1Click()
{
    LayoutPositionPane();
    // "持仓" lists every position, "套利" those held as arbitrage; a row
    // leads back to its position by its data.
    const bool all = XPPushRadioButton1->Checked();
    const double tax = ReadTaxRate();
    std::vector<PanelRow> rows;
    rows.reserve(size_t(Positions.GetSize()));
    for (int i = 0; i < Positions.GetSize(); ++i)
        if (all || Positions.GetData()[i].HedgeFlag == '2')
            rows.push_back(PositionRowTexts(Positions.GetData()[i], i, tax));
    ShowRows(XPListView3, rows);
    for (int r = 0; r < int(rows.size()); ++r)
        UpdatePositionStopColumns(int(rows[size_t(r)].data), r);
}

void TTradeLists::UpdatePositionStopColumns(int position, int row)
{
    if (position < 0 || position >= Positions.GetSize())
        return;
    const InvestorPosition_Lite& p = Positions.GetData()[position];
    double stop = 0, profit = 0;
    int stopVolume = 0, profitVolume = 0;
    engine_.SummarizePositionStops(p, stop, stopVolume, profit, profitVolume);
    const std::string stopText = StopCellText(stop, stopVolume, p.Stock);
    const std::string profitText = StopCellText(profit, profitVolume, p.Stock);
    TListItems* items = XPListView3->Items();
    const int first = row >= 0 ? row : 0, last = row >= 0 ? row : items->Count() - 1;
    for (int r = first; r <= last && r < items->Count(); ++r) {
        const InvestorPosition_Lite* other = PositionOfRow(r);
        if (!other || other->Stock.market != p.Stock.market || other->Stock.index != p.Stock.index ||
            other->Direction != p.Direction || other->HedgeFlag != p.HedgeFlag)
            continue;
        TStrings* cells = items->Item(r)->SubItems();
        while (cells->Count() < kPosTake)
            cells->Add("");
        cells->SetStrings(kPosStop - 1, stopText);
        cells->SetStrings(kPosTake - 1, profitText);
    }
    XPListView3->Invalidate();
}

void TTradeLists::EnsurePositionVisible(STKPTR instrument)
{
    for (int r = 0; r < XPListView3->Items()->Count(); ++r)
        if (const InvestorPosition_Lite* p = PositionOfRow(r);
            p && p->Stock.market == instrument.market && p->Stock.index == instrument.index)
            XPListView3->EnsureVisible(r);
}

// ---- the engine's interface --------------------------------------------------------------

namespace {
TXPListView* ViewOf(const TTradeLists& l, PanelList list)
{
    switch (list) {
    case PanelList::Orders: return l.XPListView1;
    case PanelList::Trades: return l.XPListView2;
    case PanelList::Positions: return l.XPListView3;
    default: return nullptr;
    }
}
} // namespace

int TTradeLists::RowCount(PanelList list) const
{
    const TXPListView* view = ViewOf(*this, list);
    return view ? view->Items()->Count() : 0;
}

PanelRow TTradeLists::Row(PanelList list, int row) const
{
    const TXPListView* view = ViewOf(*this, list);
    if (!view || row < 0 || row >= view->Items()->Count())
        return {};
    return RowOfItem(view->Items()->Item(row));
}

void TTradeLists::SetRow(PanelList list, int row, const PanelRow& texts)
{
    TXPListView* view = ViewOf(*this, list);
    if (!view || row < 0 || row >= view->Items()->Count())
        return;
    FillPanelRowItem(view->Items()->Item(row), texts);
    if (list == PanelList::Trades && size_t(row) < tradeRows_.size())
        tradeRows_[size_t(row)].row = texts;
}

void TTradeLists::InsertRow(PanelList list, int row, const PanelRow& texts)
{
    TXPListView* view = ViewOf(*this, list);
    if (!view)
        return;
    row = std::clamp(row, 0, view->Items()->Count());
    FillPanelRowItem(view->Items()->Insert(row), texts);
    if (list == PanelList::Trades && size_t(row) <= tradeRows_.size())
        tradeRows_.insert(tradeRows_.begin() + row, TradeRowModel{texts, 0, 0});
}

void TTradeLists::DeleteRow(PanelList list, int row)
{
    TXPListView* view = ViewOf(*this, list);
    if (!view || row < 0 || row >= view->Items()->Count())
        return;
    view->Items()->Delete(row);
    if (list == PanelList::Trades && size_t(row) < tradeRows_.size())
        tradeRows_.erase(tradeRows_.begin() + row);
}

void TTradeLists::SetPositionCell(int position, PositionColumn column, const std::string& text)
{
    static const int kColumnOf[] = {kPosVolume, kPosAvailable, kPosOpenAvg, kPosAvg, kPosFloat, kPosProfit};
    TListItems* items = XPListView3->Items();
    const int row = RowOfPosition(position);
    if (row < 0)
        return;
    TStrings* cells = items->Item(row)->SubItems();
    const int at = kColumnOf[int(column)] - 1;
    if (at < cells->Count() && cells->Strings(at) != text) {
        cells->SetStrings(at, text);
        XPListView3->Invalidate();
    }
}

bool TTradeLists::CancellableOrdersOnly() const { return XPPushRadioButton3->Checked(); }

int TTradeLists::TradeListMode() const
{
    return XPRadioButton4->Checked() ? kTradesPerOrder : XPRadioButton5->Checked() ? kTradesPerInstrument : kTradesEach;
}

// ---- rows back to records ----------------------------------------------------------------

const CKestOrderField* TTradeLists::OrderOfItem(TListItem* item) const
{
    if (!item)
        return nullptr;
    const intptr_t i = reinterpret_cast<intptr_t>(item->Data);
    return i >= 0 && i < engine_.orders.GetSize() ? &engine_.orders.GetData()[i] : nullptr;
}

int TTradeLists::PositionIndexOfRow(int row) const
{
    TListItems* items = XPListView3->Items();
    if (row < 0 || row >= items->Count())
        return -1;
    const intptr_t i = reinterpret_cast<intptr_t>(items->Item(row)->Data);
    return i >= 0 && i < Positions.GetSize() ? int(i) : -1;
}

int TTradeLists::RowOfPosition(int position) const
{
    if (PositionIndexOfRow(position) == position)
        return position; // the "持仓" view: rows stand in array order
    for (int r = 0; r < XPListView3->Items()->Count(); ++r)
        if (PositionIndexOfRow(r) == position)
            return r;
    return -1;
}

const InvestorPosition_Lite* TTradeLists::PositionOfRow(int row) const
{
    const int i = PositionIndexOfRow(row);
    return i >= 0 ? &Positions.GetData()[i] : nullptr;
}

const InvestorPosition_Lite* TTradeLists::PositionAt(int index) const
{
    return index >= 0 && index < Positions.GetSize() ? &Positions.GetData()[index] : nullptr;
}

std::vector<int> TTradeLists::SelectedOrders() const
{
    std::vector<int> out;
    TListItems* items = XPListView1->Items();
    for (int r = 0; r < items->Count(); ++r)
        if (items->Item(r)->Selected() && OrderOfItem(items->Item(r)))
            out.push_back(int(reinterpret_cast<intptr_t>(items->Item(r)->Data)));
    return out;
}

std::vector<int> TTradeLists::SelectedPositions() const
{
    std::vector<int> out;
    TListItems* items = XPListView3->Items();
    for (int r = 0; r < items->Count(); ++r)
        if (items->Item(r)->Selected() && PositionOfRow(r))
            out.push_back(PositionIndexOfRow(r));
    return out;
}

// Pages 3 to 6: automatic stops, default lots and hedge flags, one value per
// product, changed in the contract table and written at once.
#include "tradingui/options/TOptionDlg.h"

#include "controls/FormLayout.h"
#include "controls/XPButton.h"
#include "controls/XPComboBox.h"
#include "controls/XPEdit.h"
#include "controls/XPListBox.h"
#include "controls/XPUpDown.h"
#include "platform/Gdi.h"
#include "platform/MessageBox.h"
#include "trading/records/RecordTexts.h"
#include "trading/records/TradeLists.h"
#include "tradingui/options/OptionDlgRows.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kStopMax = 32767, kLotsMax = 32767;
constexpr int kListItemHeight = 20;
// Background of a line whose side has a stop loss or a take profit.
constexpr COLORREF kStopSetColor = RGB(185, 218, 255);
constexpr COLORREF kSellColor = RGB(0, 128, 0);
// Two lines for the sides and two blank ones. The number must stay even, because index % 2 is read
// as the side: the second product has its buy line at 4 and its sell line at 5.
constexpr int kLinesPerProduct = 4;

std::string ProductKeyOf(int contract) { return GetProductKey(ContractTable[contract]); }

// The three stop values of one side of a contract: loss, profit, float.
std::array<uint32_t*, 3> SideStops(CContractInfo& c, int side)
{
    // The pointers lead into the contract itself, so writing through them changes the table.
    // Callers rely on the order loss, profit, float. Any side other than 0 is the sell side.
    if (side == 0)
        return {&c.BuyStopLossTicks, &c.BuyTakeProfitTicks, &c.BuyFloatTicks};
    return {&c.SellStopLossTicks, &c.SellTakeProfitTicks, &c.SellFloatTicks};
}

// The first contract of each product, in table order.
std::vector<int> ProductStarts()
{
    // Each key is compared only with the one before it, so the contracts of a product must stand
    // together in the table. Keys a, a, b, a give the starts 0, 2 and 3, with a listed twice.
    std::vector<int> starts;
    std::string previous;
    for (int i = 0; i < ContractCount; ++i) {
        std::string key = ProductKeyOf(i);
        // The test for 0 makes the first contract a start even if its key equals the still empty
        // previous.
        if (i == 0 || key != previous)
            starts.push_back(i);
        previous = std::move(key);
    }
    return starts;
}

// Calls apply on every contract after first that belongs to its product;
// the number of them.
template <class F>
int ForRestOfProduct(int first, F apply)
{
    // Stops at the first other key and leaves first itself to the caller. With a product at 4 to 7
    // and first 4, apply runs on 5, 6 and 7 and the result is 3.
    const std::string key = ProductKeyOf(first);
    int n = 0;
    for (int i = first + 1; i < ContractCount && ProductKeyOf(i) == key; ++i, ++n)
        apply(ContractTable[i]);
    return n;
}

std::string LotsLine(int contract, int value)
{
    char line[64];
    // The key is padded to two characters so that one-letter products line up with the others.
    std::snprintf(line, sizeof line, "%2s : %i", ProductKeyOf(contract).c_str(), value);
    return line;
}

std::string HedgeLine(int contract, int hedge)
{
    // Any value other than 1 and 2 is shown as "投机", which is also what 0 stands for.
    const char8_t* name = hedge == 1 ? u8"保值" : hedge == 2 ? u8"套利" : u8"投机";
    char line[64];
    std::snprintf(line, sizeof line, "%2s : %s", ProductKeyOf(contract).c_str(), GbkLiteral(name).c_str());
    return line;
}

// Decides whether the third flag is offered in the combo; the case of the key does not matter.
bool OffersArbitrage(const std::string& key)
{
    return strcasecmp(key.c_str(), "IF") == 0 || strcasecmp(key.c_str(), "TF") == 0;
}

// Selection look shared by both lists; returns the text colour.
COLORREF FillLine(HDC dc, const RECT& rect, TOwnerDrawState state, bool focused, COLORREF normal)
{
    // The normal colour gives way to the selection's. The returned text colour is black except on
    // a focused selection, where the dark background needs the highlight text colour.
    const bool selected = state.Contains(odSelected);
    COLORREF back = normal;
    if (selected)
        back = GetSysColor(focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE);
    HBRUSH brush = CreateSolidBrush(back);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
    return selected && focused ? GetSysColor(COLOR_HIGHLIGHTTEXT) : RGB(0, 0, 0);
}

// rect is a copy, so the indent of 2 pixels does not reach the caller. It is taken back before the
// focus frame, which has to enclose the whole line.
void DrawLineText(HDC dc, RECT rect, const std::string& text, COLORREF color, TOwnerDrawState state, bool focused)
{
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, color);
    rect.left += 2;
    DrawText(dc, text.c_str(), int(text.size()), &rect, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    if (state.Contains(odSelected) && focused) {
        rect.left -= 2;
        DrawFocusRect(dc, &rect);
    }
}

TXPListBox* ProductList(TWinControl* parent, int x, int y, int w, int h)
{
    auto* list = Make<TXPListBox>(parent, x, y, w, h);
    // An owner-drawn list paints nothing by itself, so the page that creates it must also set
    // OnDrawItem2.
    list->Style = lbOwnerDrawFixed;
    list->Font()->SetName(u8"宋体"_gbk);
    list->Font()->SetHeight(-15);
    list->SetItemHeight(kListItemHeight);
    return list;
}

} // namespace

void TOptionDlg::BuildAutoStopPage()
{
    TPanel* p = Panel20;
    Label52 = Make<TLabel>(p, 8, 8, 0, 14, "------");
    Label53 = Make<TLabel>(p, 64, 8, 0, 14, "--");
    Label53->Font()->SetStyle(fsBold);
    TextAt(p, 8, 30, u8"开仓后，以成交价调整");
    // The three fields take 0 to 32767 ticks in the order loss, profit, float, the order in which
    // ApplyAutoStop reads them back.
    NumberField(p, 132, 30, 44, 0, kStopMax, XPEdit20, XPUpDown10);
    TextAt(p, 196, 30, u8"价位止损，调整");
    NumberField(p, 282, 30, 44, 0, kStopMax, XPEdit22, XPUpDown11);
    TextAt(p, 346, 30, u8"价位止盈。浮动止损为");
    NumberField(p, 470, 30, 44, 0, kStopMax, XPEdit23, XPUpDown12);
    TextAt(p, 534, 30, u8"价位。");
    Make<TLabel>(p, 8, 64, 0, 14, u8"请先选择商品。数值填写完毕请按“修改”按钮。填 0 表示不使用此功能。")
        ->Font()->SetColor(clBlue);
    XPButton37 = Make<TXPButton>(p, 520, 58, 80, 24, u8"修改");
    XPButton37->OnClick = Bind(this, &TOptionDlg::XPButton37Click);
    XPListBox2 = ProductList(p, 8, 90, p->Width() - 16, p->Height() - 98);
    XPListBox2->OnClick = Bind(this, &TOptionDlg::XPListBox2Click);
    XPListBox2->OnDrawItem2 = Bind(this, &TOptionDlg::DrawAutoStopLine);
}

void TOptionDlg::BuildListPage()
{
    // Several pages share this panel, so controls are built on top of each other: the lots field
    // and the hedge combo both stand at 72, 8. Whoever shows a page must hide the controls of the
    // others, as ShowLotsMode does.
    TPanel* p = Panel19;
    Label36 = Make<TLabel>(p, 8, 11, 0, 14, u8"默认手数:");
    NumberField(p, 72, 8, 90, 1, kLotsMax, XPEdit16, XPUpDown8);
    // A click on the arrows puts the input focus into the field, so the number can be typed over
    // at once.
    XPUpDown8->OnClick = [this](TObject*, TUDBtnType) { XPEdit16->SetFocus(); };
    XPComboBox9 = ChoiceCombo(p, 72, 8, 90, {u8"投机", u8"保值"});
    Label44 = Make<TLabel>(p, 8, 11, 0, 14, u8"快捷健:");
    XPEdit17 = Make<TXPEdit>(p, 56, 8, 80, 20);
    XPEdit17->SetMaxLength(6);
    XPEdit17->OnChange = Bind(this, &TOptionDlg::XPEdit17Change);
    Label45 = Make<TLabel>(p, 146, 11, 0, 14, u8"代表:");
    XPEdit18 = Make<TXPEdit>(p, 182, 8, 74, 20);
    XPEdit18->SetMaxLength(6);
    XPButton34 = Make<TXPButton>(p, 192, 6, 64, 24, u8"修改");
    XPButton34->OnClick = Bind(this, &TOptionDlg::XPButton34Click);
    XPButton35 = Make<TXPButton>(p, 332, 6, 64, 24, u8"删除");
    XPButton35->OnClick = Bind(this, &TOptionDlg::XPButton35Click);
    XPListBox1 = ProductList(p, 8, 40, p->Width() - 16, p->Height() - 48);
    XPListBox1->SetColumns(4); // one short line per product
    XPListBox1->OnClick = Bind(this, &TOptionDlg::XPListBox1Click);
    XPListBox1->OnDrawItem2 = Bind(this, &TOptionDlg::DrawProductLine);
}

void TOptionDlg::LoadAutoStopPage()
{
    // Empties the shared product list as well as the stop list. The fields and captions return to
    // their blank state because the refilled list has no chosen product yet.
    XPListBox1->Clear();
    XPListBox2->Clear();
    for (TXPEdit* e : {XPEdit20, XPEdit22, XPEdit23})
        e->SetText("0");
    for (TXPUpDown* u : {XPUpDown10, XPUpDown11, XPUpDown12})
        u->SetPosition(0);
    Label52->SetCaption("------");
    Label53->SetCaption("--");
    FillAutoStopList();
}

void TOptionDlg::FillAutoStopList()
{
    // The list and stopLines_ are filled in step, one entry per line. An entry holds the contract
    // plus 1, so that 0 can mark a blank line: a product starting at contract 12 adds 13, 13, 0,
    // 0.
    XPListBox2->Clear();
    stopLines_.clear();
    for (int first : ProductStarts()) {
        for (int side = 0; side < 2; ++side) {
            XPListBox2->Items()->Add(AutoStopLine(first, side));
            stopLines_.push_back(first + 1);
        }
        for (int blank = 2; blank < kLinesPerProduct; ++blank) {
            XPListBox2->Items()->Add("");
            stopLines_.push_back(0);
        }
    }
}

std::string TOptionDlg::AutoStopLine(int contract, int side) const
{
    // Reads the table each time, so the text follows a change as soon as the contract has been
    // written.
    const auto v = SideStops(ContractTable[contract], side);
    char line[128];
    std::snprintf(line, sizeof line, " %2s    %s: %s%4u     %s%4u     %s%4u", ProductKeyOf(contract).c_str(),
                  (side == 0 ? u8"买  "_gbk : u8"  卖"_gbk).c_str(), u8"损"_gbk.c_str(), *v[0], u8"盈"_gbk.c_str(), *v[1],
                  u8"浮"_gbk.c_str(), *v[2]);
    return line;
}

void TOptionDlg::DrawAutoStopLine(TObject*, HDC dc, int index, const RECT& rect, TOwnerDrawState state)
{
    const bool focused = XPListBox2->Focused();
    // The line's contract comes from stopLines_ and its side from its parity. Blank lines give -1
    // and are only filled, without text.
    const int contract = StopLineContract(index), side = index % 2;
    if (contract < 0) {
        FillLine(dc, rect, state, focused, RGB(255, 255, 255));
        return;
    }
    const auto v = SideStops(ContractTable[contract], side);
    // The float value does not count here, since ApplyAutoStop accepts one only together with a
    // stop loss.
    const COLORREF normal = *v[0] != 0 || *v[1] != 0 ? kStopSetColor : RGB(255, 255, 255);
    const COLORREF text = FillLine(dc, rect, state, focused, normal);
    DrawLineText(dc, rect, AutoStopLine(contract, side), text, state, focused);
}

void TOptionDlg::DrawProductLine(TObject*, HDC dc, int index, const RECT& rect, TOwnerDrawState state)
{
    const bool focused = XPListBox1->Focused();
    const COLORREF text = FillLine(dc, rect, state, focused, RGB(255, 255, 255));
    // Windows can ask an empty owner-drawn list to draw item -1 for its focus, so the index is
    // checked before the text is read.
    if (index >= 0 && index < XPListBox1->Count())
        DrawLineText(dc, rect, XPListBox1->Items()->Strings(index), text, state, focused);
}

int TOptionDlg::StopLineContract(int index) const
{
    if (index < 0 || index >= int(stopLines_.size()))
        return -1;
    // Takes back the offset of FillAutoStopList: 13 gives contract 12 and a blank line's 0 gives
    // -1, the same answer as for no selection. An index beyond the current table also counts as
    // none.
    const int contract = stopLines_[size_t(index)] - 1;
    return contract < ContractCount ? contract : -1;
}

int TOptionDlg::ProductLineContract(int index) const
{
    if (index < 0 || index >= int(productLines_.size()))
        return -1;
    // Unlike stopLines_, these entries are plain contract indexes without an offset, as this list
    // has no blank lines.
    const int contract = productLines_[size_t(index)];
    return contract < ContractCount ? contract : -1;
}

void TOptionDlg::XPListBox2Click(TObject*)
{
    const int index = XPListBox2->ItemIndex();
    // A click on a blank line keeps the captions and fields of the last product, while
    // ApplyAutoStop goes by the selected line and then finds no product.
    if (const int contract = StopLineContract(index); contract >= 0) {
        const int side = index % 2;
        Label52->SetCaption(ProductKeyOf(contract));
        Label53->SetCaption(side == 0 ? u8"买"_gbk : u8"卖"_gbk);
        Label53->Font()->SetColor(side == 0 ? RGB(255, 0, 0) : kSellColor);
        const auto v = SideStops(ContractTable[contract], side);
        ShowNumber(XPEdit20, XPUpDown10, int(*v[0]));
        ShowNumber(XPEdit22, XPUpDown11, int(*v[1]));
        ShowNumber(XPEdit23, XPUpDown12, int(*v[2]));
    }
    XPListBox2->Invalidate();
}

// Checks the fields, then brings table, stored value, list line and log to the same three numbers
// for the selected product and side. With silent set the refusals show no box, but still change
// nothing.
void TOptionDlg::ApplyAutoStop(bool silent)
{
    const int index = XPListBox2->ItemIndex();
    const int contract = StopLineContract(index), side = index % 2;
    if (contract < 0) {
        if (!silent)
            ShowBox(Handle(), u8"请先选择商品。  "_gbk, u8"提示", MB_ICONINFORMATION | MB_TOPMOST);
        return;
    }
    const unsigned loss = unsigned(ReadNumber(XPEdit20, XPUpDown10));
    const unsigned profit = unsigned(ReadNumber(XPEdit22, XPUpDown11));
    const unsigned floatTicks = unsigned(ReadNumber(XPEdit23, XPUpDown12));
    // The fields show the clamped numbers before anything is judged: 40000 typed in turns into
    // 32767, which is also the value stored.
    ShowNumber(XPEdit20, XPUpDown10, int(loss));
    ShowNumber(XPEdit22, XPUpDown11, int(profit));
    ShowNumber(XPEdit23, XPUpDown12, int(floatTicks));
    // A floating stop needs a loss to start from, so 0 loss with a float of 3 is refused before
    // the table is touched.
    if (loss == 0 && floatTicks != 0) {
        if (!silent)
            ShowBox(Handle(), u8"浮动止损必须与止损配合使用，请填写止损数值。  "_gbk, u8"错误",
                    MB_ICONERROR | MB_TOPMOST);
        return;
    }
    const auto v = SideStops(ContractTable[contract], side);
    // Unchanged values end here, without a write or a log entry.
    if (*v[0] == loss && *v[1] == profit && *v[2] == floatTicks)
        return;
    const std::string key = ProductKeyOf(contract);
    // Shared by the first contract and the rest of the product, so that all of them end with the
    // same three values. SideStops is called anew because its pointers belong to one contract.
    auto set = [&](CContractInfo& c) {
        const auto s = SideStops(c, side);
        *s[0] = loss;
        *s[1] = profit;
        *s[2] = floatTicks;
    };
    set(ContractTable[contract]);
    char value[48];
    // The stored text keeps the order loss, profit, float: 10, 20 and 5 become "10,20,5". Three
    // numbers of at most 32767 fit the buffer easily.
    std::snprintf(value, sizeof value, "%u,%u,%u", loss, profit, floatTicks);
    WriteProductValue(side == 0 ? "AutoBuyStop" : "AutoSellStop", key.c_str(), value);
    // The line is rebuilt from the table, so the first contract must have been set before.
    XPListBox2->Items()->SetStrings(index, AutoStopLine(contract, side));
    ForRestOfProduct(contract, set);
    // Every change is logged, a product of one contract as well.
    if (host_.logAutoStop)
        host_.logAutoStop(key.c_str(), side == 0 ? '2' : '3', loss, profit, floatTicks);
    XPListBox2->Invalidate();
}

void TOptionDlg::ShowLotsMode(int page)
{
    // Prepares the shared panel for one of three pages: the hedge page shows the combo, the two
    // lots pages the number field.
    const bool hedge = page == kPageHedge;
    Label36->SetCaption(hedge ? u8"投保标记:"_gbk : u8"默认手数:"_gbk);
    XPEdit16->SetVisible(!hedge);
    XPUpDown8->SetVisible(!hedge);
    XPComboBox9->SetVisible(hedge);
    if (hedge) {
        // The places are chained from left to right: the combo follows the label and the button
        // follows the combo. The caption is therefore set first and the combo moved before the
        // button.
        XPComboBox9->SetLeft(Label36->Left() + Label36->Width() + 6);
        XPButton34->SetLeft(XPComboBox9->Left() + XPComboBox9->Width() + 6);
    } else {
        // Opening lots start at 1, closing lots may be 0. The limit is set before the position
        // because ReadNumber clamps to it.
        XPUpDown8->Min = page == kPageOpenLots ? 1 : 0;
        XPUpDown8->SetPosition(XPUpDown8->Min);
        XPButton34->SetLeft(192);
    }
    XPButton34->SetCaption(u8"修改"_gbk);
    Label36->SetVisible(true);
    // These belong to the shortcut page, which uses the same panel.
    for (TControl* c : std::initializer_list<TControl*>{XPButton35, Label44, XPEdit17, Label45, XPEdit18})
        c->SetVisible(false);
    FillProductList(page);
}

void TOptionDlg::FillProductList(int page)
{
    XPListBox1->Clear();
    // Must be refilled together with the list: ProductLineContract finds a line's contract by the
    // same index. Any page other than the two lots pages gets the hedge lines.
    productLines_ = ProductStarts();
    for (int first : productLines_) {
        const CContractInfo& c = ContractTable[first];
        if (page == kPageOpenLots)
            XPListBox1->Items()->Add(LotsLine(first, c.DefVol));
        else if (page == kPageCloseLots)
            XPListBox1->Items()->Add(LotsLine(first, c.DefCloseVol));
        else
            XPListBox1->Items()->Add(HedgeLine(first, c.DefaultHeage));
    }
}

void TOptionDlg::XPListBox1Click(TObject*)
{
    const int page = CurrentPage();
    const int index = XPListBox1->ItemIndex();
    if (page == kPageShortcuts) {
        // On the shortcut page a line's index leads straight into ShortcutContracts; productLines_
        // is not used there.
        if (index >= 0 && index < ShortcutContracts.GetSize()) {
            const ShortContractName& s = ShortcutContracts.GetData()[index];
            // The fixed-size fields may be full without a terminating zero, so the length is
            // bounded by the array.
            XPEdit17->SetText(std::string(s.Code, strnlen(s.Code, sizeof s.Code)));
            XPEdit18->SetText(std::string(s.Name, strnlen(s.Name, sizeof s.Name)));
            ShortcutCaptionRule();
        }
    } else if (const int first = ProductLineContract(index); first >= 0) {
        const CContractInfo& c = ContractTable[first];
        if (page == kPageHedge) {
            // Rebuilt for each product because the third choice is not offered for all. The items
            // must stay in this order, since ApplyHedge stores the item index itself as the flag:
            // 0, 1 or 2.
            XPComboBox9->Items()->Clear();
            XPComboBox9->Items()->Add(u8"投机"_gbk);
            XPComboBox9->Items()->Add(u8"保值"_gbk);
            if (OffersArbitrage(ProductKeyOf(first)))
                XPComboBox9->Items()->Add(u8"套利"_gbk);
            // A stored 2 for a product without the third item falls back to item 0 in the combo;
            // the table keeps its value until the change button is pressed.
            Choose(XPComboBox9, c.DefaultHeage);
        } else {
            ShowNumber(XPEdit16, XPUpDown8, page == kPageOpenLots ? c.DefVol : c.DefCloseVol);
        }
    }
    XPListBox1->Invalidate();
}

void TOptionDlg::XPButton34Click(TObject*)
{
    const int page = CurrentPage();
    if (page == kPageShortcuts)
        AddOrChangeShortcut();
    else if (page == kPageHedge)
        ApplyHedge();
    else
        ApplyLots(page);
}

void TOptionDlg::ApplyLots(int page)
{
    // The number is clamped before use: 0 typed on the opening page becomes 1, on the closing page
    // it stays 0.
    const int value = ReadNumber(XPEdit16, XPUpDown8);
    XPUpDown8->SetPosition(value);
    const int index = XPListBox1->ItemIndex();
    const int first = ProductLineContract(index);
    if (first < 0)
        return;
    // Returns a reference into the contract, so the same choice of field serves the comparison,
    // the first contract and the rest of the product.
    auto field = [page](CContractInfo& c) -> int32_t& { return page == kPageOpenLots ? c.DefVol : c.DefCloseVol; };
    if (field(ContractTable[first]) == value)
        return;
    const std::string key = ProductKeyOf(first);
    // Written once under the product's key, while the table holds the value per contract and has
    // to be changed in each of them.
    WriteProductValue(page == kPageOpenLots ? "DefVol" : "DefCloseVol", key.c_str(), std::to_string(value));
    field(ContractTable[first]) = value;
    XPListBox1->Items()->SetStrings(index, LotsLine(first, value));
    ForRestOfProduct(first, [&](CContractInfo& c) { field(c) = value; });
    XPListBox1->Invalidate();
}

void TOptionDlg::ApplyHedge()
{
    const int index = XPListBox1->ItemIndex();
    const int hedge = XPComboBox9->ItemIndex();
    const int first = ProductLineContract(index);
    // Nothing is stored unless both a flag and a product are chosen.
    if (hedge < 0 || first < 0)
        return;
    if (ContractTable[first].DefaultHeage == hedge)
        return;
    WriteProductValue("DefaultHeage", ProductKeyOf(first).c_str(), std::to_string(hedge));
    ContractTable[first].DefaultHeage = hedge;
    XPListBox1->Items()->SetStrings(index, HedgeLine(first, hedge));
    // The first contract is already set above; this brings the product's other contracts to the
    // same flag, as lines and clicks read only the first one.
    ForRestOfProduct(first, [&](CContractInfo& c) { c.DefaultHeage = hedge; });
    XPListBox1->Invalidate();
}

void TOptionDlg::XPButton5Click(TObject*)
{
    // Read once before the question, so the page named in the box is the one that is reset. Pages
    // without a case here have nothing to reset and return silently.
    const int page = CurrentPage();
    const char8_t* question = nullptr;
    switch (page) {
    case kPageAutoStops: question = u8"删除所有品种的自动止损止盈设置，是否确认？  "; break;
    case kPageOpenLots: question = u8"将所有品种的默认开仓手数恢复为 1，是否确认？  "; break;
    case kPageCloseLots: question = u8"将所有品种的默认转让手数恢复为 0，是否确认？  "; break;
    case kPageHedge: question = u8"将所有品种的默认投保标记恢复为 投机，是否确认？  "; break;
    default: return;
    }
    if (ShowBox(Handle(), GbkLiteral(question), u8"确认", MB_ICONWARNING | MB_YESNO | MB_TOPMOST) != IDYES)
        return;
    ResetPage(page);
}

void TOptionDlg::ResetPage(int page)
{
    // Goes over contracts rather than products, so every contract in the table is reset, not only
    // the first of each product.
    for (int i = 0; i < ContractCount; ++i) {
        CContractInfo& c = ContractTable[i];
        const std::string key = ProductKeyOf(i);
        switch (page) {
        case kPageAutoStops:
            // Clears both sides, six values per contract, and the two stored texts below match
            // them.
            for (int side = 0; side < 2; ++side)
                for (uint32_t* v : SideStops(c, side))
                    *v = 0;
            WriteProductValue("AutoBuyStop", key.c_str(), "0,0,0");
            WriteProductValue("AutoSellStop", key.c_str(), "0,0,0");
            break;
        case kPageOpenLots:
            c.DefVol = 1;
            WriteProductValue("DefVol", key.c_str(), "1");
            break;
        case kPageCloseLots:
            c.DefCloseVol = 0;
            WriteProductValue("DefCloseVol", key.c_str(), "0");
            break;
        // Takes every page not named above, so a new page needs its own case here or its reset
        // would clear the hedge flags.
        default:
            c.DefaultHeage = 0;
            WriteProductValue("DefaultHeage", key.c_str(), "0");
            break;
        }
    }
    // The stop list is rebuilt directly from the table; the other pages are brought up to date
    // through the tab's change handler.
    if (page == kPageAutoStops)
        FillAutoStopList();
    else
        XPTabControl1Change();
}

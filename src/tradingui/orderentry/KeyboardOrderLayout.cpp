#include "tradingui/orderentry/KeyboardOrderLayout.h"

#include "controls/FormLayout.h"
#include "foundation/ChartHelpers.h"
#include "marketdata/MarketData.h"
#include "platform/Gdi.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "trading/records/TradeLists.h"
#include "tradingui/orderentry/OrderEntryControls.h"
#include "tradingui/orderentry/OrderEntryRules.h"
#include "tradingui/orderentry/OrderPrices.h"
#include "tradingui/orderentry/QuickDealBar.h"

#include <cstring>

namespace {

constexpr int kRowH = 22;
constexpr int kLine1 = 3, kLine2 = 27, kLine3 = 51, kLine4 = 76; // the entry rows of the pane
// The pane is at most the trading panel's least height (218) high: the last
// row of keys ends inside it.
constexpr int kQuoteY = 96, kQuoteH = 26, kButtonsY = 124;
constexpr int kOrderW = 84, kOrderH = 31, kKeyRowH = 20;
constexpr COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 128, 0), kGreyText = RGB(172, 168, 153);
constexpr COLORREF kLitArea = RGB(252, 222, 139);
constexpr int kVolumeMax = 32767;

TLabel* Caption(TWinControl* parent, int x, int y, int w, const char8_t* text)
{
    return Make<TLabel>(parent, x, y + 4, w, 14, text);
}

// An order button: its digit key in the Tag, its caption in its colour.
TXPButton* OrderButton(TWinControl* parent, int col, int row, int key, const char8_t* caption, COLORREF colour)
{
    auto* b = Make<TXPButton>(parent, 4 + col * (kOrderW + 3), 2 + row * (kOrderH + 2), kOrderW, kOrderH, caption);
    b->SetTag(key);
    b->Font()->SetHeight(-19);
    b->Font()->SetStyle(fsBold);
    b->Font()->SetColor(TColor(colour));
    return b;
}

// The keyword of a keyboard keyword index: 2 and any unknown index show the last price.
const char8_t* KeywordOfIndex(int k)
{
    switch (k) {
    case 0: return u8"对手价";
    case 1: return u8"挂单价";
    case 3: return u8"涨停价";
    case 4: return u8"跌停价";
    default: return u8"最新价";
    }
}

char HedgeOfRow(int row)
{
    return row == 0 ? '1' : row == 1 ? '3' : '2';
}

} // namespace

KeyboardOrderLayout::KeyboardOrderLayout(TPanel* host, OrderEntryLink& link) : Panel12(host), link_(link)
{
    BuildEntryRows();
    BuildButtons();
    BuildPopups();
    WireHandlers();
}

// ---- building ----------------------------------------------------------------------------

void KeyboardOrderLayout::BuildEntryRows()
{
    ComboBox1 = Make<TXPComboBox>(Panel12, 4, kLine1, 90, kRowH);
    ComboBox1->DropDownCount = 12;
    ShowContractPlaceholder(ComboBox1);
    ComboBoxHedge = ListCombo(Panel12, 98, kLine1, 72, {u8"投机", u8"保值"});
    Label5 = Caption(Panel12, 172, kLine1, 36, u8"资 金:");
    XPEdit6 = Make<TXPEdit>(Panel12, 208, kLine1, 75, kRowH);
    XPEdit6->SetReadOnly(true);

    Label3 = Caption(Panel12, 4, kLine2, 38, u8"数 量:");
    XPEdit1 = Make<TXPEdit>(Panel12, 42, kLine2, 70, kRowH);
    XPEdit1->SetText("1");
    XPEdit1->SetNumbersOnly(true); // a volume: digits only
    UpDown1 = Make<TXPUpDown>(Panel12, 112, kLine2, 16, kRowH);
    UpDown1->Min = 1;
    UpDown1->Max = kVolumeMax;
    UpDown1->SetPosition(1);
    Label17 = Caption(Panel12, 140, kLine2, 38, u8"报 价:");
    ComboBox5 = ListCombo(Panel12, 178, kLine2, 105, {u8"1.限价", u8"3.市价"});

    Label2 = Caption(Panel12, 4, kLine3, 38, u8"价 格:");
    XPEdit2 = Make<TXPPriceEdit>(Panel12, 42, kLine3, 126, kRowH);
    XPUpDown3 = Make<TXPUpDown>(Panel12, 168, kLine3, 16, kRowH);
    XPUpDown3->Min = -1;
    XPUpDown3->Max = 1;
    for (TXPEdit* e : {XPEdit1, static_cast<TXPEdit*>(XPEdit2)}) {
        e->Font()->SetHeight(-15);
        e->Font()->SetStyle(fsBold);
    }
    Label9 = Caption(Panel12, 4, kLine4, 279, u8"可 开:");
    Label9->SetAutoSize(false);
    Label9->SetWidth(279); // its first caption sized it down: the volumes need the line

    Panel19 = Make<TPanel>(Panel12, 4, kQuoteY, 279, kQuoteH);
    Panel19->BevelOuter = bvNone;
    Panel19->SetColor(clWhite);
    Caption(Panel19, 2, 3, 36, u8"买 价:");
    Label20 = Make<TLabel>(Panel19, 38, 1, 100, kQuoteH - 2);
    Caption(Panel19, 142, 3, 36, u8"卖 价:");
    Label36 = Make<TLabel>(Panel19, 178, 1, 100, kQuoteH - 2);
    for (TLabel* l : {Label20, Label36}) {
        l->SetAutoSize(false);
        l->Font()->SetName("Arial");
        l->Font()->SetHeight(-20);
        l->Font()->SetStyle(fsBold);
    }
    Label20->Font()->SetColor(TColor(kGreen));
    Label36->Font()->SetColor(TColor(kRed));
}

void KeyboardOrderLayout::BuildButtons()
{
    OwnerDrawPanel1 = Make<TOwnerDrawPanel>(Panel12, 4, kButtonsY, 3 * kOrderW + 14, 2 * (kOrderH + 2) + kKeyRowH + 4);
    OwnerDrawPanel1->SetColor(clWhite);
    XPButton33 = OrderButton(OwnerDrawPanel1, 0, 0, 4, u8"卖订立", kGreen);
    XPButton34 = OrderButton(OwnerDrawPanel1, 1, 0, 5, u8"买转今", kRed);
    XPButton37 = OrderButton(OwnerDrawPanel1, 2, 0, 6, u8"买转让", kRed);
    XPButton32 = OrderButton(OwnerDrawPanel1, 0, 1, 1, u8"买订立", kRed);
    XPButton2 = OrderButton(OwnerDrawPanel1, 1, 1, 2, u8"卖转今", kGreen);
    XPButton35 = OrderButton(OwnerDrawPanel1, 2, 1, 3, u8"卖转让", kGreen);
    const int y = 2 + 2 * (kOrderH + 2);
    XPButton38 = Make<TXPButton>(OwnerDrawPanel1, 4, y, kOrderW, kKeyRowH, u8"全部撤单");
    XPButton39 = Make<TXPButton>(OwnerDrawPanel1, 4 + kOrderW + 3, y, kOrderW, kKeyRowH, u8"查可开");
    XPButton58 = Make<TXPButton>(OwnerDrawPanel1, 4 + 2 * (kOrderW + 3), y, kOrderW, kKeyRowH, u8"条件单");
    XPButton38->SetHint("^0");
    XPButton39->SetHint("^.");
    XPButton58->SetHint("^8");
}

void KeyboardOrderLayout::BuildPopups()
{
    static const char* const picks[] = {"1", "2", "3", "5", "10", "20", "50", "100", "200"};
    Panel24 = Make<TPanel>(Panel12, XPEdit1->Left(), XPEdit1->Top() + kRowH, 3 * 32 + 4, 3 * 22 + 4);
    Panel24->Hide();
    for (size_t i = 0; i < quickPicks.size(); ++i)
        quickPicks[i] = Make<TXPButton>(Panel24, 2 + int(i % 3) * 32, 2 + int(i / 3) * 22, 32, 22, picks[i]);
    XPListBox2 = Make<TXPListBox>(Panel12, XPEdit2->Left(), XPEdit2->Top() + kRowH, XPEdit2->Width(), 5 * 16 + 4);
    for (int k = 0; k < kPriceKeywordCount; ++k)
        XPListBox2->Items()->Add(PriceKeywordText(k));
    XPListBox2->Hide();
    XPButton127 = Make<TXPButton>(Panel12, 0, 0, 40, kRowH, u8"价 格");
    XPButton127->Hide();
}

void KeyboardOrderLayout::WireHandlers()
{
    for (TControl* c : std::initializer_list<TControl*>{Panel12, Label3, Label5, Label9, Label17})
        c->OnClick = [this](TObject*) { Panel12Click(); };
    Panel12->OnMouseMove = [this](TObject*, TShiftState, int, int) {
        Panel24->Hide();
        XPListBox2->Hide();
    };
    ComboBox1->OnDropDown = [this](TObject*) {
        if (!Quiet()) // a group's contracts drop down without reloading the groups
            ComboBox1DropDown();
    };
    ComboBox1->OnChange = [this](TObject*) {
        if (!Quiet())
            ComboBox1Change();
    };
    ComboBox1->OnExit = [this](TObject*) { ComboBox1Exit(true); };
    refocus_ = new TTimer(Panel12);
    refocus_->SetEnabled(false);
    refocus_->SetInterval(1);
    refocus_->OnTimer = [this](TObject*) {
        refocus_->SetEnabled(false);
        RefocusAfterError();
    };
    ComboBoxHedge->OnChange = [this](TObject*) {
        if (!Quiet())
            ComboBoxHedgeChange();
    };
    ComboBox5->OnChange = [this](TObject*) {
        if (!Quiet())
            CallLink(link_.comboBox5Change);
    };
    XPEdit1->OnChange = [this](TObject*) {
        Panel24->Hide();
        if (!Quiet() && bar_)
            bar_->SyncFromLayout(false, true, false);
    };
    XPEdit1->OnClick = [this](TObject*) { Panel24->Show(); };
    for (TXPButton* pick : quickPicks)
        pick->OnClick = [this, pick](TObject*) {
            XPEdit1->SetText(pick->Caption());
            Panel24->Hide();
        };
    XPEdit2->OnChange = [this](TObject*) {
        if (Quiet())
            return;
        // A typed price closes the keyword list before it covers an order button.
        if (XPListBox2->Visible())
            XPListBox2->Hide();
        if (bar_)
            bar_->SyncFromLayout(false, false, true);
        CallLink(link_.updateQuote, CallLink(link_.instrument));
    };
    XPEdit2->OnClick = [this](TObject*) { XPListBox2->Show(); };
    XPButton127->OnClick = [this](TObject*) { XPListBox2->Show(); };
    XPEdit2->OnExit = [this](TObject*) { XPEdit2Exit(); };
    CloseWithFocus(XPEdit2, XPListBox2);
    CloseWithFocus(XPEdit1, Panel24);
    TypingReplacesKeyword(XPEdit2);
    XPListBox2->OnClick = [this](TObject*) { XPListBox2Click(); };
    XPUpDown3->OnChangingEx = [this](TObject*, bool& allow, short, TUpDownDirection d) {
        allow = false; // the spin stays at 0: each press is one tick
        XPUpDown3ChangingEx(d == updUp ? 1 : -1);
    };
    for (TXPButton* b : {XPButton33, XPButton34, XPButton37, XPButton32, XPButton2, XPButton35}) {
        b->OnClick = [this, b](TObject*) { XPButton32Click(b); };
        b->OnDrawCaption = [this, b](TObject*, HDC dc, RECT* r) { DrawOrderCaption(b, dc, *r); };
    }
    for (TXPButton* b : {XPButton38, XPButton39, XPButton58})
        b->OnDrawCaption = [this, b](TObject*, HDC dc, RECT* r) { DrawKeyCaption(b, dc, *r); };
    XPButton38->OnClick = [this](TObject*) { CallLink(link_.cancelAllOrders); };
    XPButton39->OnClick = [this](TObject*) { XPButton39Click(true); };
    XPButton58->OnClick = [this](TObject*) { CallLink(link_.conditionOrder); };
    OwnerDrawPanel1->OnDraw = [this](TObject*, HDC dc, RECT* r) { SkinFill(dc, *r, lit_ ? kLitArea : RGB(255, 255, 255)); };
    OwnerDrawPanel1->OnClick = [this](TObject*) { XPButton39->SetFocus(); };
    OwnerDrawPanel1->OnEnter = [this](TObject*) { LightButtonArea(true); };
    for (TXPButton* b : {XPButton33, XPButton34, XPButton37, XPButton32, XPButton2, XPButton35, XPButton38, XPButton39}) {
        b->OnEnter = [this](TObject*) { LightButtonArea(true); };
        b->OnExit = [this](TObject*) { ButtonLeft(); };
    }
}

void KeyboardOrderLayout::NameControls(std::map<std::string, TControl*>& names) const
{
    const std::pair<const char*, TControl*> list[] = {
        {"XPEdit6", XPEdit6}, {"ComboBoxHedge", ComboBoxHedge}, {"ComboBox1", ComboBox1}, {"Label9", Label9},
        {"XPEdit1", XPEdit1}, {"UpDown1", UpDown1}, {"ComboBox5", ComboBox5}, {"XPEdit2", XPEdit2},
        {"XPUpDown3", XPUpDown3}, {"Label20", Label20}, {"Label36", Label36}, {"OwnerDrawPanel1", OwnerDrawPanel1},
        {"XPButton33", XPButton33}, {"XPButton34", XPButton34}, {"XPButton37", XPButton37},
        {"XPButton32", XPButton32}, {"XPButton2", XPButton2}, {"XPButton35", XPButton35},
        {"XPButton38", XPButton38}, {"XPButton39", XPButton39}, {"XPButton58", XPButton58},
        {"Panel24", Panel24}, {"XPListBox2", XPListBox2}, {"XPButton127", XPButton127},
    };
    for (const auto& [name, control] : list)
        names[name] = control;
}

void KeyboardOrderLayout::SetPartners(QuickDealBar* bar, TLabel* fastMaxVolume)
{
    bar_ = bar;
    fastMaxVolume_ = fastMaxVolume;
}

void KeyboardOrderLayout::SetText(TControl* control, const std::string& text)
{
    ++quiet_;
    control->SetText(text);
    --quiet_;
}

void KeyboardOrderLayout::EnableOrderButtons()
{
    for (TXPButton* b : {XPButton33, XPButton34, XPButton37, XPButton32, XPButton2, XPButton35})
        b->SetEnabled(true);
}

// ---- focus ---------------------------------------------------------------------------------

void KeyboardOrderLayout::Panel12Click()
{
    FocusPaneTarget(Panel12, ComboBox1);
    pickerState = 0;
}

void KeyboardOrderLayout::LightButtonArea(bool lit)
{
    if (lit_ == lit)
        return;
    lit_ = lit;
    OwnerDrawPanel1->Invalidate();
}

// The focus left a button: the area goes white once the focus is outside it.
void KeyboardOrderLayout::ButtonLeft()
{
    HWND focus = GetFocus();
    for (HWND w = focus; w; w = GetParent(w))
        if (w == OwnerDrawPanel1->Handle())
            return;
    LightButtonArea(false);
}

void KeyboardOrderLayout::RefocusAfterError()
{
    CallLink(link_.refocusPane, Panel12);
}

// ---- contract --------------------------------------------------------------------------------

void KeyboardOrderLayout::ComboBox1DropDown()
{
    ++quiet_;
    ComboBox1->Items()->Clear();
    for (int i = 0; i < ContractGroups.GetSize(); ++i) {
        const ContractNameList& g = ContractGroups.GetData()[i];
        ComboBox1->Items()->Add(std::string(g.Name, strnlen(g.Name, sizeof g.Name)));
    }
    --quiet_;
    pickerState = 1;
}

void KeyboardOrderLayout::ComboBox1Change()
{
    EnableOrderButtons();
    if (pickerState == 1) {
        const int group = ComboBox1->ItemIndex();
        if (group < 0 || group >= ContractGroups.GetSize()) {
            pickerState = 0;
            return;
        }
        // The group's contracts replace the groups; the list opens again on them.
        const ContractNameList g = ContractGroups.GetData()[group];
        ++quiet_;
        ComboBox1->Items()->Clear();
        for (int i = std::max(g.First, 0); i <= g.Last && i < ContractCount; ++i)
            ComboBox1->Items()->Add(std::string(ContractTable[i].Code, strnlen(ContractTable[i].Code, 32)));
        ComboBox1->SetText("");
        pickerState = 2;
        ComboBox1->SetDroppedDown(true);
        --quiet_;
        return;
    }
    pickerState = 0;
    std::string text = ComboBox1->Text();
    if (!text.empty()) {
        const std::string replaced = ReplaceShortcutName(text, true);
        if (replaced != text) {
            text = replaced;
            SetText(ComboBox1, text);
        }
        if (ContractOfEntry(text)) {
            if (bar_)
                bar_->SyncFromLayout(true, false, false);
            if (KeyboardMode() && XPEdit1->CanFocus())
                XPEdit1->SetFocus();
            return;
        }
    }
    CallLink(link_.setInstrument, InvalidOrderInstrument());
    SetText(XPEdit1, "1");
    UpDown1->SetPosition(1);
    if (bar_)
        bar_->SyncFromLayout(true, true, false);
    CallLink(link_.updateQuote, InvalidOrderInstrument());
}

void KeyboardOrderLayout::ComboBox1Exit(bool realExit)
{
    pickerState = 0;
    if (realExit && CallLink(link_.focusInLists))
        return;
    const std::string text = ComboBox1->Text();
    const CContractInfo* contract = ContractOfEntry(text);
    if (!contract) {
        CallLink(link_.setInstrument, InvalidOrderInstrument());
        Label9->SetCaption(u8"可 开: "_gbk);
        if (fastMaxVolume_)
            fastMaxVolume_->SetCaption("");
        CallLink(link_.updateQuote, InvalidOrderInstrument());
        if (!text.empty() && realExit && !refocus_->Enabled()) {
            ShowBox(Panel12->Handle(), u8"指定的商品不存在或不可交易。  "_gbk, u8"提示", MB_ICONEXCLAMATION | MB_TOPMOST);
            refocus_->SetEnabled(true);
        }
        return;
    }
    if (!SameOrderInstrument(contract->Stock, CallLink(link_.instrument))) {
        CallLink(link_.rebuildHedge, contract->Code);
        EnableOrderButtons();
        CallLink(link_.setInstrument, contract->Stock);
        Label9->SetCaption(u8"可 开: "_gbk);
        if (fastMaxVolume_)
            fastMaxVolume_->SetCaption("");
        SetText(XPEdit2, "");
        CallLink(link_.updateQuote, InvalidOrderInstrument());
        if (realExit)
            XPButton39Click(false);
        if (link_.settings && link_.settings().SyncContract)
            CallLink(link_.followViews, contract->Stock);
        CallLink(link_.setDefaultVolume, 2);
    }
    CallLink(link_.ensurePositionVisible, contract->Stock);
}

void KeyboardOrderLayout::ComboBoxHedgeChange()
{
    const int row = ComboBoxHedge->ItemIndex();
    const char hedge = HedgeOfRow(row);
    if (hedge == CallLink(link_.hedgeFlag))
        return;
    CallLink(link_.setHedgeFlag, hedge);
    CallLink(link_.selectStandardHedge, row);
    CallLink(link_.setDefaultVolume, 2);
}

// ---- price -----------------------------------------------------------------------------------

std::string KeyboardOrderLayout::KeywordText() const
{
    return GbkLiteral(KeywordOfIndex(CallLink(link_.kbdPriceKeyword)));
}

void KeyboardOrderLayout::XPEdit2Exit()
{
    if (PriceFieldValue(XPEdit2->Text()) > 0.0001)
        return;
    const STKPTR instrument = CallLink(link_.instrument);
    XPEdit2->SetText(instrument.market < MarketCount ? KeywordText() : std::string());
}

void KeyboardOrderLayout::XPListBox2Click()
{
    const int row = XPListBox2->ItemIndex();
    if (row < 0 || row > 4)
        return;
    CallLink(link_.setKbdPriceKeyword, row);
    XPEdit2->SetText(PriceKeywordText(row));
    XPListBox2->Hide();
}

void KeyboardOrderLayout::XPUpDown3ChangingEx(int direction)
{
    const STKPTR instrument = CallLink(link_.instrument);
    if (instrument.market == 255 || ComboBox5->ItemIndex() == 1)
        return;
    const CContractInfo* contract = ContractOfEntry(ComboBox1->Text());
    if (!contract)
        return;
    std::string stepped;
    if (!StepPriceOneTick(XPEdit2->Text(), contract->PriceTick, QuoteOf(contract->Stock), direction, stepped))
        return;
    if (XPEdit2->CanFocus())
        XPEdit2->SetFocus();
    XPEdit2->SetText(stepped);
}

// ---- orders ----------------------------------------------------------------------------------

TXPButton* KeyboardOrderLayout::OrderButtonOfKey(int digit) const
{
    for (TXPButton* b : {XPButton33, XPButton34, XPButton37, XPButton32, XPButton2, XPButton35})
        if (b->Tag() == digit)
            return b;
    return nullptr;
}

bool KeyboardOrderLayout::XPButton32Click(TXPButton* button)
{
    const bool isBuy = button == XPButton32 || button == XPButton34 || button == XPButton37;
    const char flag = button == XPButton32 || button == XPButton33 ? '0'
                      : button == XPButton2 || button == XPButton34 ? '3'
                                                                     : '1';
    if (!CallLink(link_.submit, isBuy, flag, 0))
        return false;
    EnableOrderButtons();
    const TradeSettings settings = link_.settings ? link_.settings() : TradeSettings{};
    if (settings.ResetToNow && ComboBox5->ItemIndex() == 0) {
        XPEdit2->SetText(KeywordText());
        CallLink(link_.updateQuote, InvalidOrderInstrument());
    }
    const int page = CallLink(link_.page);
    if (CallLink(link_.resetUI) && page != 12 && page != 13) {
        CallLink(link_.setPage, 12);
        CallLink(link_.layout);
    }
    return true;
}

void KeyboardOrderLayout::XPButton39Click(bool fromButton)
{
    EnableOrderButtons();
    CallLink(link_.queryMaxVolume, fromButton ? static_cast<TWinControl*>(XPButton39) : nullptr, '0');
}

bool KeyboardOrderLayout::RunHandler(const std::string& handler, const char* sender, int value)
{
    const std::string from = sender ? sender : "";
    if (handler == "XPButton32Click") {
        static const std::pair<const char*, int> keys[] = {{"XPButton32", 1}, {"XPButton2", 2}, {"XPButton35", 3},
                                                           {"XPButton33", 4}, {"XPButton34", 5}, {"XPButton37", 6}};
        for (const auto& [name, digit] : keys)
            if (from == name)
                XPButton32Click(OrderButtonOfKey(digit));
        return true;
    }
    if (handler == "XPButton39Click")
        return XPButton39Click(true), true;
    if (handler == "OnOrderCancelAllClick")
        return CallLink(link_.cancelAllOrders), true;
    if (handler == "XPButton128Click" && from == "XPButton58")
        return CallLink(link_.conditionOrder), true;
    if (handler == "XPUpDown3ChangingEx")
        return XPUpDown3ChangingEx(value), true;
    if (handler == "ComboBox5Change")
        return CallLink(link_.comboBox5Change), true;
    return false;
}

// ---- painting --------------------------------------------------------------------------------

void KeyboardOrderLayout::DrawKeyDigit(HDC dc, int x, int y, const std::string& digit, bool enabled)
{
    HFONT font = CreateFont(16, 0, 0, 0, FW_NORMAL, FALSE, TRUE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, "System");
    HGDIOBJ old = SelectObject(dc, font);
    SetTextColor(dc, enabled ? RGB(0, 0, 0) : kGreyText);
    TextOut(dc, x, y, digit.c_str(), int(digit.size()));
    SelectObject(dc, old);
    DeleteObject(font);
}

void KeyboardOrderLayout::DrawOrderCaption(TXPButton* button, HDC dc, const RECT& r)
{
    SetBkMode(dc, TRANSPARENT);
    const bool keyboard = KeyboardMode();
    if (keyboard)
        DrawKeyDigit(dc, r.left + 3, (r.top + r.bottom - 16) / 2, std::to_string(button->Tag()), button->Enabled());
    // Three characters of the caption: direction and offset.
    const std::string caption = button->Caption().substr(0, 6);
    HGDIOBJ old = SelectObject(dc, button->Font()->Handle());
    SetTextColor(dc, button->Enabled() ? ColorToRGB(button->Font()->Color()) : kGreyText);
    SIZE one{};
    GetTextExtentPoint32(dc, caption.c_str(), std::min<int>(2, int(caption.size())), &one);
    TextOutAntialiased(dc, r.left + (keyboard ? 12 : 6), (r.top + r.bottom - one.cy) / 2, caption.c_str(),
                       int(caption.size()));
    SelectObject(dc, old);
}

void KeyboardOrderLayout::DrawKeyCaption(TXPButton* button, HDC dc, const RECT& r)
{
    SetBkMode(dc, TRANSPARENT);
    const bool keyboard = KeyboardMode();
    if (keyboard)
        DrawKeyDigit(dc, r.left + 3, (r.top + r.bottom) / 2 - 8, button->Hint().substr(1), true);
    const std::string caption = button->Caption();
    HGDIOBJ old = SelectObject(dc, button->Font()->Handle());
    SetTextColor(dc, ColorToRGB(button->Font()->Color()));
    SIZE size{};
    GetTextExtentPoint32(dc, caption.c_str(), int(caption.size()), &size);
    const int left = r.left + (keyboard ? 12 : 0), width = r.right - r.left - (keyboard ? 12 : 0);
    TextOut(dc, left + (width - size.cx) / 2, (r.top + r.bottom - size.cy) / 2 + 1, caption.c_str(),
            int(caption.size()));
    SelectObject(dc, old);
}

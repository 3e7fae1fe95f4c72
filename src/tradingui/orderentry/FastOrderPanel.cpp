/*
 * Builds and runs a one-line futures order panel, from picking the contract to handing over the
 * order. Text in the contract combo is resolved to a contract, which is published through the
 * shared link and drives the quote, the default price and the volume. Both ways of ordering, the
 * order button and the quote keys of one-click mode, end in SendDirect, which checks price, tick
 * grid and volume before it calls SendOrder. Fields the panel writes itself are guarded by the
 * quiet_ counter, so the change handlers react to the user's edits. Shortcut keys and over-price
 * ticks live in the option shortcuts, which are read on loading and written back at each edit.
 */
#include "tradingui/orderentry/FastOrderPanel.h"

#include "controls/FormLayout.h"
#include "platform/Gdi.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "trading/library/TradeDll.h"
#include "trading/records/Shortcuts.h"
#include "trading/records/TradeLists.h"
#include "tradingui/orderentry/OrderEntryControls.h"
#include "tradingui/orderentry/OrderEntryRules.h"
#include "tradingui/orderentry/OrderSending.h"
#include "tradingui/panel/PanelSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The offsets follow from the field height: (60 - 22) / 2 = 19 for the single row. For the double
// rows 6 + 22 = 28, a gap of 4 leads to 32, and 32 + 22 = 54 leaves 6 below.
constexpr int kRowY = 19, kRowH = 22;       // the one row of the order line, centred in 60
constexpr int kUpperY = 6, kLowerY = 32;    // the two rows of the hotkey block and the funds line
constexpr int kOrderRowWidth = 681;
// Becomes XPUpDownF13->Max, which SendDirect also reads as the largest volume it accepts.
constexpr int kVolumeMax = 32767;
constexpr COLORREF kSellGreen = RGB(0, 128, 0), kPurple = RGB(210, 0, 210);

// Option shortcut ids of the panel.
enum : uint8_t { kKeyBuy = 0, kKeySell = 1, kKeyOpen = 2, kKeyClose = 3, kKeyCloseToday = 4,
                 // Besides its key, each of these four ids stores the over-price ticks of its row;
                 // the buy and sell id of one row are kept at the same value.
                 kKeyRow1Buy = 5, kKeyRow2Buy = 6, kKeyRow1Sell = 7, kKeyRow2Sell = 8 };

// The height taken here is just a starting value; Arrange sets the bounds again from the host's
// current size.
TPanel* Strip(TWinControl* parent, int x, int w)
{
    auto* p = Make<TPanel>(parent, x, 0, w, parent->Height());
    p->BevelOuter = bvNone;
    p->SetColor(clWhite);
    return p;
}

// The 4 added to y centres the 14 high label beside a field of the same row: 4 + 14 + 4 = 22.
TLabel* Caption(TWinControl* parent, int x, int y, int w, const char8_t* text)
{
    auto* l = Make<TLabel>(parent, x, y + 4, w, 14, text);
    l->Transparent = true;
    return l;
}

// The spin touches the right edge of its edit, so the edit must already have its final bounds. The
// number itself lives in the edit's text; StepSpin changes that text and the spin's own position
// is not used.
TXPUpDown* SpinOf(TWinControl* parent, TXPEdit* edit, int min, int max)
{
    auto* s = Make<TXPUpDown>(parent, edit->Left() + edit->Width(), edit->Top(), 16, edit->Height());
    s->Min = min;
    s->Max = max;
    s->SetPosition(0);
    return s;
}

// Returns 0 when the id has no key, which the text helpers and KeyMatches both treat as "no
// shortcut".
char KeyOf(uint8_t id)
{
    char mode = 0;
    GetOptionShortcut(id, &mode, nullptr);
    return mode;
}

// Gives the number stored beside the key; for the quote keys this is the over-price ticks of the
// row.
int ValueOf(uint8_t id)
{
    char mode = 0;
    int32_t value = 0;
    GetOptionShortcut(id, &mode, &value);
    return value;
}

// The dashes match the placeholder that BuildHotkeyBlock puts into the key labels.
std::string KeyText(uint8_t id)
{
    const char key = KeyOf(id);
    return key ? std::string(1, key) : std::string("---");
}

// "%c.买入" with the id's key, or the bare text while the key is 0.
std::string ItemText(uint8_t id, const char8_t* text)
{
    const char key = KeyOf(id);
    return key ? std::string(1, key) + "." + GbkLiteral(text) : GbkLiteral(text);
}

// A key character of an option shortcut against a pressed key: digits on
// both keyboards, letters in either case.
bool KeyMatches(char key, unsigned vk)
{
    if (key >= '0' && key <= '9')
        return vk == unsigned(key) || vk == unsigned(VK_NUMPAD0 + (key - '0'));
    // Virtual key codes of letters equal their upper-case ASCII codes, so 'q' is raised to 'Q'
    // before the comparison. A key of 0 falls through both ranges and matches nothing.
    if (key >= 'a' && key <= 'z')
        key = char(key - 'a' + 'A');
    return key >= 'A' && key <= 'Z' && vk == unsigned(key);
}

// The caret of the focused edit to the end of its text, as the End key puts it.
void MoveCaretToEnd()
{
    // The synthetic key goes to whichever window has the keyboard focus, not to a given control,
    // so callers make sure the intended edit is focused first.
    keybd_event(VK_END, 0, 0, 0);
    keybd_event(VK_END, 0, KEYEVENTF_KEYUP, 0);
}

// The whole text of the focused edit selected: End, then Shift+Home.
void SelectWholeText()
{
    MoveCaretToEnd();
    // Shift has to be down before Home and released after it, otherwise Home would just move the
    // caret. Without the last release Shift would stay pressed for the whole system.
    keybd_event(VK_SHIFT, 0, 0, 0);
    keybd_event(VK_HOME, 0, 0, 0);
    keybd_event(VK_HOME, 0, KEYEVENTF_KEYUP, 0);
    keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
}

// Reads the leading number and ignores the rest: "12a" gives 12, "-3" gives -3, and empty text or
// a lone "-" gives 0.
int IntOf(const std::string& text)
{
    return int(std::strtol(text.c_str(), nullptr, 10));
}

} // namespace

// The order matters: the three builders create the controls that WireHandlers attaches to and
// Arrange measures. The link is kept by reference, so it must outlive the panel.
FastOrderPanel::FastOrderPanel(TPanel* host, OrderEntryLink& link) : PanelF22(host), link_(link)
{
    BuildOrderRow();
    BuildHotkeyBlock();
    BuildFundsLine();
    WireHandlers();
    Arrange();
}

// ---- building ----------------------------------------------------------------------------

void FastOrderPanel::BuildOrderRow()
{
    PanelF24 = Strip(PanelF22, 0, kOrderRowWidth);
    LabelF48 = Caption(PanelF24, 6, kRowY, 32, u8"商品:");
    XPComboBoxF1 = Make<TXPComboBox>(PanelF24, 40, kRowY, 86, kRowH);
    XPComboBoxF1->DropDownCount = 12;
    XPComboBoxF9 = Make<TXPComboBox>(PanelF24, 130, kRowY, 78, kRowH);
    XPComboBoxF10 = Make<TXPComboBox>(PanelF24, 212, kRowY, 78, kRowH);
    for (TXPComboBox* c : {XPComboBoxF9, XPComboBoxF10})
        c->SetStyle(csOwnerDrawFixed);
    // These texts stand until LoadFastPanelShortcuts replaces them with the user's keys. The item
    // order is fixed, because handlers, OffsetOfItem and DrawCombo work by index.
    XPComboBoxF9->Items()->Add(u8"1.买入"_gbk);
    XPComboBoxF9->Items()->Add(u8"3.卖出"_gbk);
    XPComboBoxF10->Items()->Add(u8"1.订立"_gbk);
    XPComboBoxF10->Items()->Add(u8"2.转今"_gbk);
    XPComboBoxF10->Items()->Add(u8"3.转让"_gbk);
    LabelF51 = Caption(PanelF24, 0, kRowY, 32, u8"价格:");
    XPPriceEditF7 = Make<TXPPriceEdit>(PanelF24, 0, kRowY, 66, kRowH);
    XPUpDownF12 = Make<TXPUpDown>(PanelF24, 0, kRowY, 16, kRowH);
    // The handler refuses every change and uses just the direction, so the position stays put; the
    // range leaves room for a step either way.
    XPUpDownF12->Min = -1;
    XPUpDownF12->Max = 1;
    LabelF52 = Caption(PanelF24, 0, kRowY, 32, u8"数量:");
    XPEditF19 = Make<TXPEdit>(PanelF24, 0, kRowY, 48, kRowH);
    XPEditF19->SetText("1");
    XPEditF19->SetNumbersOnly(true); // a volume: digits only
    XPUpDownF13 = Make<TXPUpDown>(PanelF24, 0, kRowY, 16, kRowH);
    XPUpDownF13->Min = 0;
    XPUpDownF13->Max = kVolumeMax;
    XPButtonF53 = Make<TXPButton>(PanelF24, 0, kRowY, 48, kRowH, u8"下单");
    XPCheckBoxF4 = Make<TXPCheckBox>(PanelF24, 0, kUpperY + 2, 104, 18, u8"屏蔽行情快捷键");
    XPCheckBoxF4->SetChecked(true);
    XPCheckBoxF5 = Make<TXPCheckBox>(PanelF24, 0, kLowerY + 2, 104, 18, u8"一键下单");
    // Controls created at x 0 get their real place here, so this has to come after the last of
    // them exists.
    PackOrderRow(false);
}

// The block stays hidden until one-click mode shows it. The lambda takes the member pointers by
// reference and fills them. Row 1 buys at the ask and sells at the bid, row 2 the other way round,
// so the key labels pair as LabelF57 with LabelF60 and LabelF58 with LabelF59.
void FastOrderPanel::BuildHotkeyBlock()
{
    PanelF25 = Strip(PanelF22, kOrderRowWidth, 330);
    PanelF25->Hide();
    // One row: "<quote> 买进" key, "<quote> 卖出" key, over-price ticks with their spin.
    auto row = [this](int y, const char8_t* buyText, TLabel*& buyKey, const char8_t* sellText, TLabel*& sellKey,
                      TLabel*& ticksCaption, TXPEdit*& ticks, TXPUpDown*& spin) {
        Caption(PanelF25, 4, y, 58, buyText);
        buyKey = Caption(PanelF25, 62, y, 26, u8"---");
        Caption(PanelF25, 92, y, 58, sellText);
        sellKey = Caption(PanelF25, 150, y, 26, u8"---");
        for (TLabel* key : {buyKey, sellKey}) {
            key->Font()->SetStyle(fsBold);
            key->Font()->SetColor(TColor(RGB(0, 0, 255)));
        }
        ticksCaption = Caption(PanelF25, 182, y, 56, u8"超价点数");
        ticks = Make<TXPEdit>(PanelF25, 240, y, 40, kRowH);
        ticks->SetText("0");
        ticks->SetNumbersOnly(true); // typed ticks; the spin reaches below 0
        spin = SpinOf(PanelF25, ticks, -32767, 32767);
    };
    row(kUpperY, u8"卖价 买进:", LabelF57, u8"买价 卖出:", LabelF60, LabelF83, XPEditF20, XPUpDownF14);
    row(kLowerY, u8"买价 买进:", LabelF58, u8"卖价 卖出:", LabelF59, LabelF84, XPEditF21, XPUpDownF15);
}

void FastOrderPanel::BuildFundsLine()
{
    PanelF29 = Strip(PanelF22, kOrderRowWidth, 300);
    LabelF61 = Caption(PanelF29, 4, kUpperY, 58, u8"可用资金:");
    LabelF65 = Caption(PanelF29, 62, kUpperY, 84, u8"");
    LabelF62 = Caption(PanelF29, 4, kLowerY, 58, u8"可    开:");
    LabelF66 = Caption(PanelF29, 62, kLowerY, 84, u8"");
    for (TLabel* value : {LabelF65, LabelF66}) {
        // A fixed width of 84 ends at 62 + 84 = 146, exactly where the query button starts; a
        // growing label would run under it.
        value->SetAutoSize(false);
        value->Font()->SetColor(TColor(RGB(0, 0, 255)));
    }
    XPButtonF54 = Make<TXPButton>(PanelF29, 146, kRowY, 36, kRowH, u8"查询");
    XPButtonF55 = Make<TXPButton>(PanelF29, 186, kRowY, 50, kRowH, u8"锁系统");
    XPButtonF55->Hide();
}

// OnChange handlers test Quiet() first, because the panel writes the same fields in code and those
// writes must not look like typing. Each lambda holds this or a control pointer, so the panel must
// live as long as its controls can raise events.
void FastOrderPanel::WireHandlers()
{
    PanelF22->OnResize = [this](TObject*) { Arrange(); };
    XPComboBoxF1->OnChange = [this](TObject*) {
        if (!Quiet())
            XPComboBoxF1Change();
    };
    // No Quiet() test here: leaving the combo is an act of focus, not a text change.
    XPComboBoxF1->OnExit = [this](TObject*) { XPComboBoxF1Exit(true); };
    XPComboBoxF9->OnChange = [this](TObject*) {
        if (!Quiet())
            XPComboBoxF9Change();
    };
    XPComboBoxF9->OnDrawItem = [this](TWinControl*, int i, RECT r, TOwnerDrawState s) {
        DrawCombo(XPComboBoxF9, i, r, s.Contains(odSelected));
    };
    XPComboBoxF10->OnDrawItem = [this](TWinControl*, int i, RECT r, TOwnerDrawState s) {
        DrawCombo(XPComboBoxF10, i, r, s.Contains(odSelected));
    };
    // A typed price stays until the contract or the direction changes or the order goes.
    XPPriceEditF7->OnChange = [this](TObject*) {
        if (!Quiet())
            CallLink(link_.setFastPriceFollows, false);
    };
    XPUpDownF12->OnChangingEx = [this](TObject*, bool& allow, short, TUpDownDirection d) {
        allow = false;
        XPUpDownF12ChangingEx(d == updUp ? 1 : -1);
    };
    for (TXPUpDown* spin : {XPUpDownF13, XPUpDownF14, XPUpDownF15})
        spin->OnChangingEx = [this, spin](TObject*, bool& allow, short, TUpDownDirection d) {
            // Refusing the change keeps the spin from counting on its own; StepSpin computes the
            // new value from the edit, which may have been typed since the last step.
            allow = false;
            StepSpin(spin, d == updUp ? 1 : -1);
        };
    for (TXPEdit* edit : {XPEditF20, XPEditF21})
        edit->OnChange = [this, edit](TObject*) {
            if (!Quiet())
                TicksEdited(edit);
        };
    LabelF83->OnDblClick = [this](TObject*) { ClearTicks(1); };
    LabelF84->OnDblClick = [this](TObject*) { ClearTicks(2); };
    // Toggling the box hands the focus straight back to the contract combo.
    XPCheckBoxF4->OnClick = [this](TObject*) {
        if (!Quiet())
            XPComboBoxF1->SetFocus();
    };
    XPCheckBoxF5->OnClick = [this](TObject*) {
        if (!Quiet())
            XPCheckBoxF5Click();
    };
    XPButtonF53->OnClick = [this](TObject*) { XPButtonF53Click(); };
    XPButtonF54->OnClick = [this](TObject*) { XPButtonF54Click(true); };
    XPButtonF55->OnClick = [this](TObject*) { CallLink(link_.lockSystem); };
    for (TXPButton* b : {XPButtonF53, XPButtonF54, XPButtonF55}) {
        // Tag carries the pressed state from the mouse events to DrawButtonCaption, which picks
        // the darker fill while it is 1.
        b->OnMouseDown = [b](TObject*, TMouseButton, TShiftState, int, int) { b->SetTag(1); };
        b->OnMouseUp = [b](TObject*, TMouseButton, TShiftState, int, int) { b->SetTag(0); };
        b->OnDrawCaption = [this, b](TObject*, HDC dc, RECT* r) { DrawButtonCaption(b, dc, r); };
    }
}

// Adds to the map without clearing it; an entry already stored under one of these names is
// replaced. The map receives plain pointers and no ownership.
void FastOrderPanel::NameControls(std::map<std::string, TControl*>& names) const
{
    const std::pair<const char*, TControl*> list[] = {
        {"PanelF24", PanelF24}, {"PanelF25", PanelF25}, {"PanelF29", PanelF29},
        {"XPComboBoxF1", XPComboBoxF1}, {"XPComboBoxF9", XPComboBoxF9}, {"XPComboBoxF10", XPComboBoxF10},
        {"XPPriceEditF7", XPPriceEditF7}, {"XPUpDownF12", XPUpDownF12}, {"XPEditF19", XPEditF19},
        {"XPUpDownF13", XPUpDownF13}, {"XPButtonF53", XPButtonF53}, {"XPCheckBoxF4", XPCheckBoxF4},
        {"XPCheckBoxF5", XPCheckBoxF5}, {"XPEditF20", XPEditF20}, {"XPEditF21", XPEditF21},
        {"XPUpDownF14", XPUpDownF14}, {"XPUpDownF15", XPUpDownF15}, {"XPButtonF54", XPButtonF54},
        {"XPButtonF55", XPButtonF55}, {"LabelF65", LabelF65}, {"LabelF66", LabelF66},
    };
    for (const auto& [name, control] : list)
        names[name] = control;
}

// PanelF24 at the left, the hotkey block after it while shown, the funds line in the rest.
void FastOrderPanel::Arrange()
{
    const int h = PanelF22->Height();
    PanelF24->SetBounds(0, 0, PanelF24->Width(), h);
    int x = PanelF24->Width();
    if (PanelF25->Visible()) {
        PanelF25->SetBounds(x, 0, PanelF25->Width(), h);
        x += PanelF25->Width();
    }
    // With a host 900 wide the funds line gets 900 - 681 = 219 in normal mode. A host narrower
    // than the strips before it gives 0 instead of a negative width.
    PanelF29->SetBounds(x, 0, std::max(PanelF22->Width() - x, 0), h);
}

// Each control is placed from the right edge of the one before it, so the calls must run left to
// right. At the widths given on creation the one-click row has the offset at 130, the volume edit
// at 246 and the check boxes at 315, which makes the strip 315 + 104 + 5 = 424 wide.
void FastOrderPanel::PackOrderRow(bool oneClick)
{
    auto after = [](TControl* c, int gap) { return c->Left() + c->Width() + gap; };
    auto place = [](TControl* c, int x) { c->SetLeft(x); };
    if (oneClick) {
        // The offset stays in view: the volume is sent with it.
        place(XPComboBoxF10, XPComboBoxF9->Left());
        place(LabelF52, after(XPComboBoxF10, 4));
    } else {
        place(XPComboBoxF10, after(XPComboBoxF9, 4));
        place(LabelF51, after(XPComboBoxF10, 6));
        place(XPPriceEditF7, after(LabelF51, 2));
        place(XPUpDownF12, after(XPPriceEditF7, 0));
        place(LabelF52, after(XPUpDownF12, 8));
    }
    place(XPEditF19, after(LabelF52, 2));
    place(XPUpDownF13, after(XPEditF19, 0));
    int x = after(XPUpDownF13, 5);
    if (!oneClick) {
        place(XPButtonF53, x);
        x = after(XPButtonF53, 5);
    }
    // Both check boxes share one x; they sit one above the other, in the upper and the lower row.
    place(XPCheckBoxF4, x);
    place(XPCheckBoxF5, x);
    PanelF24->SetWidth(oneClick ? after(XPCheckBoxF4, 5) : kOrderRowWidth);
}

// ---- shortcuts ---------------------------------------------------------------------------

void FastOrderPanel::LoadFastPanelShortcuts()
{
    // Setting the tick edits would otherwise run TicksEdited, which would save the values back in
    // the middle of loading.
    ++quiet_;
    // The buy id stands for the whole row, since SaveTicks writes the same value to the buy and
    // the sell id.
    XPEditF20->SetText(std::to_string(ValueOf(kKeyRow1Buy)));
    XPEditF21->SetText(std::to_string(ValueOf(kKeyRow2Buy)));
    LabelF57->SetCaption(KeyText(kKeyRow1Buy));
    LabelF58->SetCaption(KeyText(kKeyRow2Buy));
    LabelF60->SetCaption(KeyText(kKeyRow1Sell));
    LabelF59->SetCaption(KeyText(kKeyRow2Sell));
    const TColor colour = TColor(OrderPanelColor(CallLink(link_.orderColor)));
    for (TPanel* p : {PanelF24, PanelF25, PanelF29})
        p->SetColor(colour);
    XPComboBoxF9->Items()->Clear();
    XPComboBoxF9->Items()->Add(ItemText(kKeyBuy, u8"买入"));
    XPComboBoxF9->Items()->Add(ItemText(kKeySell, u8"卖出"));
    XPComboBoxF10->Items()->Clear();
    // Open, close today, close: OffsetOfItem turns these positions into the codes '0', '3' and
    // '1', so the order here must change together with it.
    XPComboBoxF10->Items()->Add(ItemText(kKeyOpen, u8"订立"));
    XPComboBoxF10->Items()->Add(ItemText(kKeyCloseToday, u8"转今"));
    XPComboBoxF10->Items()->Add(ItemText(kKeyClose, u8"转让"));
    XPComboBoxF9->SetItemIndex(0);
    XPComboBoxF10->SetItemIndex(0);
    --quiet_;
}

// The stored record holds key and value together, so the current key is read and passed back
// unchanged while the value is replaced.
void FastOrderPanel::SaveTicks(uint8_t buyKey, uint8_t sellKey, int value)
{
    const std::string folder = CallLink(link_.investorFolder);
    for (uint8_t id : {buyKey, sellKey})
        SetOptionShortcut(folder, id, KeyOf(id), value);
}

// Runs on each keystroke, so partial input is saved too; an emptied field is stored as 0.
void FastOrderPanel::TicksEdited(TXPEdit* edit)
{
    const bool row1 = edit == XPEditF20;
    SaveTicks(row1 ? kKeyRow1Buy : kKeyRow2Buy, row1 ? kKeyRow1Sell : kKeyRow2Sell, IntOf(edit->Text()));
}

// SetText keeps TicksEdited from running, which is why the 0 has to be saved explicitly.
void FastOrderPanel::ClearTicks(int row)
{
    SetText(row == 1 ? XPEditF20 : XPEditF21, "0");
    SaveTicks(row == 1 ? kKeyRow1Buy : kKeyRow2Buy, row == 1 ? kKeyRow1Sell : kKeyRow2Sell, 0);
}

void FastOrderPanel::StepSpin(TXPUpDown* spin, int step)
{
    TXPEdit* edit = spin == XPUpDownF13 ? XPEditF19 : spin == XPUpDownF14 ? XPEditF20 : XPEditF21;
    int value = IntOf(edit->Text()) + step;
    // The volume stops at 1: stepping down from "1" computes 0 and is lifted back to 1. Ticks have
    // no such floor and may go negative.
    if (spin == XPUpDownF13 && value <= 0)
        value = 1;
    SetText(edit, std::to_string(value));
    // The write above was silent, so the tick rows are saved here; a volume is not stored.
    if (spin == XPUpDownF14)
        SaveTicks(kKeyRow1Buy, kKeyRow1Sell, value);
    else if (spin == XPUpDownF15)
        SaveTicks(kKeyRow2Buy, kKeyRow2Sell, value);
}

// ---- contract, direction, price ----------------------------------------------------------

void FastOrderPanel::SetText(TControl* control, const std::string& text)
{
    // A counter rather than a flag lets this nest: called inside another quiet section, it does
    // not end that section's silence.
    ++quiet_;
    control->SetText(text);
    --quiet_;
}

// Runs while the user types. A shortcut name is first replaced by its full text, then the text is
// tried as a contract. A match is deliberately left alone here, since XPComboBoxF1Exit takes it
// over; empty or unknown text withdraws the current instrument and puts the volume back to 1.
void FastOrderPanel::XPComboBoxF1Change()
{
    std::string text = XPComboBoxF1->Text();
    if (!text.empty()) {
        const std::string replaced = ReplaceShortcutName(text, true);
        if (replaced != text) {
            text = replaced;
            SetText(XPComboBoxF1, text);
            // The synthetic End key would land in another control if the combo did not have the
            // focus.
            if (XPComboBoxF1->Focused())
                MoveCaretToEnd();
        }
        if (ContractOfEntry(text))
            return;
    }
    CallLink(link_.setInstrument, InvalidOrderInstrument());
    SetText(XPEditF19, "1");
}

void FastOrderPanel::XPComboBoxF1Exit(bool realExit)
{
    // Moving into the contract lists does not finish the entry; the row chosen there calls this
    // method again with realExit false.
    if (realExit && CallLink(link_.focusInLists))
        return;
    const CContractInfo* contract = ContractOfEntry(XPComboBoxF1->Text());
    if (!contract) {
        CallLink(link_.setInstrument, InvalidOrderInstrument());
        CallLink(link_.updateQuote, InvalidOrderInstrument());
        return;
    }
    // Returning to the same contract skips this block, so a typed price and volume survive leaving
    // and re-entering the combo.
    if (!SameOrderInstrument(contract->Stock, CallLink(link_.instrument))) {
        CallLink(link_.setInstrument, contract->Stock);
        // Price following is switched back on before the quote update, the same order
        // XPComboBoxF9Change uses, so a price typed for the old contract no longer holds the
        // field.
        CallLink(link_.setFastPriceFollows, true);
        if (realExit)
            SetText(XPEditF19, std::to_string(contract->DefVol));
        CallLink(link_.updateQuote, InvalidOrderInstrument());
        // Item 0 is the opening offset, the one case XPButtonF54Click queries for. Passing false
        // skips its waiting time and its message boxes.
        if (realExit && XPComboBoxF10->ItemIndex() == 0)
            XPButtonF54Click(false);
        if (link_.settings && link_.settings().SyncContract)
            CallLink(link_.followViews, contract->Stock);
    }
    CallLink(link_.ensurePositionVisible, contract->Stock);
}

// A new direction may need the other side of the quote, so a typed price gives way and the current
// instrument's quote is applied again.
void FastOrderPanel::XPComboBoxF9Change()
{
    CallLink(link_.setFastPriceFollows, true);
    CallLink(link_.updateQuote, CallLink(link_.instrument));
}

// Moves the price by one tick, starting from the typed price or, without one, from the last traded
// price. The result is held as a typed price, so quotes stop overwriting it.
void FastOrderPanel::XPUpDownF12ChangingEx(int direction)
{
    const STKPTR instrument = CallLink(link_.instrument);
    const CContractInfo* contract = instrument.IsValid() ? FindContractByStock(instrument) : nullptr;
    if (!contract || !(contract->PriceTick > 0))
        return; // no grid to step on
    const InstrumentQuote q = QuoteOf(instrument);
    const double tick = contract->PriceTick;
    const double typed = PriceFieldValue(XPPriceEditF7->Text());
    const double base = typed > 0.0001 ? typed : q ? q.Last() : 0;
    double price = base;
    if (base > 0.0001) {
        // Working in whole ticks brings an off-grid price onto the grid: 10.3 with tick 0.5 going
        // up gives 10.8 / 0.5 = 21.6, cut to 21, so 10.5. The 1e-6 keeps a quotient such as
        // 21.9999999 from being cut to 21.
        const double n = std::trunc((base + direction * tick) / tick + 1e-6);
        // Going down stops at one tick, so the field does not reach zero or below.
        price = std::max(n * tick, direction < 0 ? tick : 0.0);
    }
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", q ? q.Decimals() : 2, price + (base > 0.0001 ? 0.00001 : 0));
    SetText(XPPriceEditF7, text);
    CallLink(link_.setFastPriceFollows, false);
}

// Setting 0, or no settings at all, means the counterparty's price: buy at the ask, sell at the
// bid. Any other setting swaps them, so a buy gets the bid and a sell the ask.
double FastOrderPanel::DefaultPriceOf(bool buy, const InstrumentQuote& q) const
{
    const bool counterparty = !link_.settings || link_.settings().DefaultPrice == 0;
    return buy == counterparty ? q.Ask() : q.Bid();
}

// Returns 0 when no item is selected; callers test for that before building an order.
char FastOrderPanel::OffsetOfItem() const
{
    switch (XPComboBoxF10->ItemIndex()) {
    case 0: return '0';
    case 1: return '3';
    case 2: return '1';
    default: return 0;
    }
}

// ---- one-click mode ----------------------------------------------------------------------

void FastOrderPanel::SetOneClickEnabled(bool enabled)
{
    for (TControl* c : std::initializer_list<TControl*>{XPComboBoxF1, XPComboBoxF9, XPComboBoxF10, XPPriceEditF7,
                                                        XPEditF19, XPEditF20, XPEditF21, XPCheckBoxF4})
        c->SetEnabled(enabled);
}

// Switches the whole layout: fields are locked and hidden, the key block appears, and the row is
// repacked. Switching on also loads the contract of the active chart pane, if there is one, with
// its default price and volume.
void FastOrderPanel::XPCheckBoxF5Click()
{
    const bool on = XPCheckBoxF5->Checked();
    // Checking the box silently keeps its click handler from pulling the focus to the contract
    // combo.
    ++quiet_;
    if (on)
        XPCheckBoxF4->SetChecked(true);
    --quiet_;
    SetOneClickEnabled(!on);
    for (TControl* c : std::initializer_list<TControl*>{XPComboBoxF9, LabelF51, XPPriceEditF7, XPUpDownF12,
                                                        XPButtonF53})
        c->SetVisible(!on);
    if (on) {
        LabelF57->SetCaption(KeyText(kKeyRow1Buy));
        LabelF58->SetCaption(KeyText(kKeyRow2Buy));
        LabelF60->SetCaption(KeyText(kKeyRow1Sell));
        LabelF59->SetCaption(KeyText(kKeyRow2Sell));
    }
    PanelF25->SetVisible(on);
    // PackOrderRow sets the strip width that Arrange reads, so it must come first.
    PackOrderRow(on);
    Arrange();
    if (!on) {
        XPComboBoxF1->SetFocus();
        return;
    }
    STKPTR pane;
    if (!link_.activePaneInstrument || !link_.activePaneInstrument(pane))
        return;
    const CContractInfo* contract = FindContractByStock(pane);
    if (!contract) {
        SetText(XPComboBoxF1, "");
        return;
    }
    // Written in one quiet section, so setting the price does not count as typing and does not
    // switch price following off.
    ++quiet_;
    XPComboBoxF9->SetItemIndex(0);
    XPComboBoxF10->SetItemIndex(0);
    // Code is a fixed array that need not end in a zero when full, hence the bounded length.
    XPComboBoxF1->SetText(std::string(contract->Code, strnlen(contract->Code, sizeof contract->Code)));
    const InstrumentQuote q = QuoteOf(contract->Stock);
    if (q)
        XPPriceEditF7->SetText(FormatOrderPrice(DefaultPriceOf(true, q), q.Decimals()));
    XPEditF19->SetText(std::to_string(contract->DefVol));
    --quiet_;
    if (XPCheckBoxF4->Checked()) {
        XPComboBoxF1->SetFocus();
        SelectWholeText();
    }
}

// The result tells whether the key belongs to this mode, not whether an order went out: a refused
// order still returns true. False leaves the key to other handling.
bool FastOrderPanel::OneClickKey(unsigned vk, bool repeat)
{
    if (!XPCheckBoxF5->Checked())
        return false;
    static const uint8_t ids[] = {kKeyRow1Buy, kKeyRow1Sell, kKeyRow2Buy, kKeyRow2Sell};
    int id = -1;
    // The first match wins, so if two ids share a key, row 1 goes before row 2 and buy before
    // sell.
    for (uint8_t k : ids)
        if (id < 0 && KeyMatches(KeyOf(k), vk))
            id = k;
    if (id < 0)
        return false;
    if (repeat)
        return true; // a held key sends one order
    const CContractInfo* contract = ContractOfEntry(XPComboBoxF1->Text());
    if (!contract)
        return true;
    const InstrumentQuote q = QuoteOf(contract->Stock);
    const bool buy = id == kKeyRow1Buy || id == kKeyRow2Buy;
    // Ask for row 1 buy and row 2 sell, bid for the other two, matching the captions in
    // BuildHotkeyBlock.
    const bool atAsk = id == kKeyRow1Buy || id == kKeyRow2Sell;
    // Without a quote the price becomes 0 and takes the same refusal as an empty side of the book.
    const double quote = !q ? 0 : atAsk ? q.Ask() : q.Bid();
    if (!(quote > 0.0001)) {
        Refuse(atAsk ? u8"卖一价为 0 ，请手工设定下单价格。"_gbk : u8"买一价为 0 ，请手工设定下单价格。"_gbk);
        return true;
    }
    // The over-price ticks of the key's row move the price against the trader.
    const int ticks = IntOf((id == kKeyRow1Buy || id == kKeyRow1Sell ? XPEditF20 : XPEditF21)->Text());
    // With an ask of 3500, a tick size of 1 and 2 ticks, the row 1 buy goes out at 3502; a sell at
    // a bid of 3499 goes out at 3497. Negative ticks turn the shift around.
    const double price = quote + (buy ? 1 : -1) * ticks * contract->PriceTick;
    const char offset = OffsetOfItem();
    if (!offset) {
        Refuse(u8"请选择开平方式。  "_gbk);
        return true;
    }
    if (SendDirect(*contract, buy ? '0' : '1', offset, price, IntOf(XPEditF19->Text())))
        AfterOrder(buy ? '0' : '1', *contract);
    return true;
}

// ---- the direct order --------------------------------------------------------------------

bool FastOrderPanel::Refuse(const std::string& text)
{
    if (link_.refuse)
        return link_.refuse(text);
    ShowBox(PanelF22->Handle(), text, u8"下单出错", MB_ICONWARNING | MB_TOPMOST);
    return false;
}

// An unknown contract ends quietly; a missing direction or offset is reported. Price and volume
// are left to SendDirect, so both order paths share those checks.
bool FastOrderPanel::XPButtonF53Click()
{
    const CContractInfo* contract = ContractOfEntry(XPComboBoxF1->Text());
    if (!contract)
        return false;
    const int item = XPComboBoxF9->ItemIndex();
    if (item != 0 && item != 1)
        return Refuse(u8"请选择买卖方向。  "_gbk);
    const char offset = OffsetOfItem();
    if (!offset)
        return Refuse(u8"请选择开平方式。  "_gbk);
    const char direction = item == 0 ? '0' : '1';
    const std::string volume = XPEditF19->Text();
    if (!SendDirect(*contract, direction, offset, PriceFieldValue(XPPriceEditF7->Text()),
                    IsWholeNumber(volume) ? IntOf(volume) : 0))
        return false;
    AfterOrder(direction, *contract);
    return true;
}

// The checks run from price to grid to volume and stop at the first failure, before a request is
// built. True means the order reached SendOrder, even if that reported an error; callers then run
// AfterOrder.
bool FastOrderPanel::SendDirect(const CContractInfo& contract, char direction, char offset, double price, int volume)
{
    const InstrumentQuote q = QuoteOf(contract.Stock);
    // Written as a negated comparison so that a price that is not a number is refused too.
    if (!(price > 0.0001))
        return Refuse(u8"请填入正确的下单价格。  "_gbk);
    if (!OnTickGrid(price, contract.PriceTick))
        return Refuse(TickRefusalText(contract.PriceTick, q ? q.Decimals() : 2));
    if (volume < 1 || volume > XPUpDownF13->Max)
        return Refuse(u8"请填入正确的下单数量。  "_gbk);
    OrderRequest request;
    request.code.assign(contract.Code, strnlen(contract.Code, sizeof contract.Code));
    request.exchangeId.assign(contract.ExchangeId, strnlen(contract.ExchangeId, sizeof contract.ExchangeId));
    request.price = price;
    request.volume = volume;
    request.direction = direction;
    request.offset = offset;
    request.hedge = link_.hedgeFlag ? link_.hedgeFlag() : '1';
    request.priceType = '2';
    std::string error;
    if (SendOrder(request, link_, error) == 0)
        return true;
    ShowBox(PanelF22->Handle(), error, u8"下单出错", MB_ICONERROR | MB_TOPMOST);
    return true; // the library had it: the panel resets as after an order
}

// Price following resumes after each order; the other two resets depend on the user's settings,
// and default settings apply when the link supplies none. Without a quote the price field keeps
// its text.
void FastOrderPanel::AfterOrder(char direction, const CContractInfo& contract)
{
    CallLink(link_.setFastPriceFollows, true);
    const TradeSettings settings = link_.settings ? link_.settings() : TradeSettings{};
    if (settings.ResetToNow) {
        const InstrumentQuote q = QuoteOf(contract.Stock);
        if (q)
            SetText(XPPriceEditF7, FormatOrderPrice(DefaultPriceOf(direction == '0', q), q.Decimals()));
    }
    if (settings.ResetToOpen)
        XPComboBoxF10->SetItemIndex(0);
}

// ---- maximum volume ----------------------------------------------------------------------

void FastOrderPanel::XPButtonF54Click(bool fromButton)
{
    const std::string code = XPComboBoxF1->Text().substr(0, 32);
    if (XPComboBoxF10->ItemIndex() != 0 || code.empty())
        return;
    auto tell = [&](const std::string& text) {
        if (!fromButton)
            return;
        // The box takes the activation away, so the order panel is brought back afterwards.
        ShowBox(PanelF22->Handle(), text, u8"提示", MB_ICONWARNING | MB_TOPMOST);
        CallLink(link_.activateOrderPanel);
    };
    if (fromButton) {
        if (const unsigned wait = CallLink(link_.maxVolumeWait, code)) {
            char text[96];
            std::snprintf(text, sizeof text, u8"两次查询之间应间隔 %u 秒。"_gbk.c_str(), wait);
            return tell(text);
        }
    }
    // Noted before the contract and the price are checked, so an attempt that fails below counts
    // towards the waiting time too.
    CallLink(link_.noteMaxVolumeQuery, code);
    const CContractInfo* contract = ContractOfEntry(code);
    if (!contract)
        return;
    const InstrumentQuote q = QuoteOf(contract->Stock);
    const double typed = PriceFieldValue(XPPriceEditF7->Text());
    // A typed price goes first, then the ask; with neither, the price is 0 and the query is
    // refused.
    const double price = typed > 0.0001 ? typed : q ? q.Ask() : 0;
    if (!(price > 0.0001))
        return tell(u8"请填入正确的价格。"_gbk);
    // The library entry is a function pointer that may be null, in which case there is nothing to
    // ask.
    if (!TradeDll.QueryMaxOrderVolume)
        return;
    const int result = TradeDll.QueryMaxOrderVolume(contract->Code, contract->ExchangeId, price, '1', '0',
                                                    link_.hedgeFlag ? link_.hedgeFlag() : '1');
    if (result != 0) {
        char text[64];
        std::snprintf(text, sizeof text, u8"查询可开数量失败 (%i) "_gbk.c_str(), result);
        return tell(text);
    }
    // Cleared once the request was accepted, so figures for the previous contract or price do not
    // stand beside the new one.
    LabelF65->SetCaption("");
    LabelF66->SetCaption("");
}

// ---- painting ----------------------------------------------------------------------------

void FastOrderPanel::DrawCombo(TXPComboBox* combo, int index, RECT rect, bool selected)
{
    HDC dc = combo->Canvas()->Handle();
    COLORREF text = RGB(0, 0, 0);
    if (combo == XPComboBoxF9)
        text = index == 0 ? RGB(255, 0, 0) : kSellGreen;
    else
        text = index == 1 ? RGB(0, 0, 255) : index == 2 ? kPurple : RGB(0, 0, 0);
    HBRUSH back = CreateSolidBrush(selected ? GetSysColor(COLOR_HIGHLIGHT) : ColorToRGB(combo->Color()));
    FillRect(dc, &rect, back);
    // A brush is a GDI object owned by this call and must be deleted on each paint, or handles
    // pile up.
    DeleteObject(back);
    if (index < 0 || index >= combo->Items()->Count())
        return;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : text);
    HGDIOBJ old = SelectObject(dc, combo->Font()->Handle());
    RECT r = rect;
    r.left += 2;
    const std::string& item = combo->Items()->Strings(index);
    DrawText(dc, item.c_str(), int(item.size()), &r, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    // The previous font is put back because the device context belongs to the canvas and outlives
    // this call.
    SelectObject(dc, old);
}

void FastOrderPanel::DrawButtonCaption(TXPButton* button, HDC dc, RECT* rect)
{
    const int colour = CallLink(link_.orderColor);
    const bool pressed = button->Tag() != 0;
    // Two colour settings have a fill of their own; with others the background stays as the button
    // drew it.
    if (colour == 1 || colour == 2) {
        const COLORREF fill = colour == 1 ? (pressed ? RGB(220, 226, 243) : RGB(236, 239, 249))
                                          : (pressed ? RGB(211, 209, 210) : RGB(216, 214, 215));
        // The fill reaches 2 pixels beyond the caption area on each side, while the text below is
        // still centred in the original rectangle.
        RECT r{rect->left - 2, rect->top - 2, rect->right + 2, rect->bottom + 2};
        SkinFill(dc, r, fill);
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, button->Enabled() ? ColorToRGB(button->Font()->Color()) : kDisabledCaptionColor);
    HGDIOBJ old = SelectObject(dc, button->Font()->Handle());
    const std::string caption = button->Caption();
    RECT r = *rect;
    DrawText(dc, caption.c_str(), int(caption.size()), &r, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    SelectObject(dc, old);
}

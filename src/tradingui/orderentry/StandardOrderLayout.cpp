// The standard order pane Panel1012: contract, hedge, offset, volume, price
// type and price, and the two order buttons that carry their price.
#include "tradingui/orderentry/TOrderEntry.h"

#include "controls/FormLayout.h"
#include "foundation/ChartHelpers.h"
#include "foundation/DisplaySettings.h"
#include "marketdata/MarketData.h"
#include "platform/Text.h"
#include "trading/engine/CTradeEngine.h"
#include "trading/records/TradeLists.h"
#include "tradingui/orderentry/OrderEntryControls.h"
#include "tradingui/orderentry/OrderPrices.h"
#include "tradingui/panel/TTradePanel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

namespace {

// A COLORREF holds its bytes as 0x00BBGGRR, so 0x0000FF is pure red and not blue.
constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kGreyLine = RGB(172, 168, 153);
const char* const kQuickPicks[] = {"1", "2", "3", "5", "10", "20", "50", "100", "200"};
// DrawOffsetItem picks the colour by item number modulo 5, so the order here follows the order of
// the items in ComboBox1002: item 0 black, item 1 blue, and a sixth item would be black again.
const COLORREF kOffsetColours[] = {RGB(0, 0, 0), RGB(0, 0, 255), RGB(210, 0, 210), RGB(255, 0, 0), RGB(0, 128, 0)};

// Geometry of the pane (287 wide at most, 218 high docked).
constexpr int kMargin = 6, kRowH = 22, kLeftW = 130, kRightX = 140, kRightW = 82, kLabelW = 44, kSpinW = 16;
// The edit starts at 6 + 44 + 2 = 52 and ends at 120, its spin ends at 136, and the second column
// begins at 140. The last column ends at 228 + 52 = 280, which the order buttons and the message
// line use as their right edge.
constexpr int kEditX = kMargin + kLabelW + 2, kEditW = 68, kFarX = 228, kFarW = 52;
// Rows are 28 apart and 22 high, which leaves a gap of 6. A change to one row top has to be
// carried into the rows below it, because these are plain numbers and not derived from each other.
constexpr int kRow1 = 6, kRow2 = 34, kRow3 = 62, kRow4 = 90, kButtonsTop = 120, kButtonsH = 62, kMessageTop = 190;

// The 14 high label is put 4 below the row top, which centres it on the 22 high controls of its
// row. Auto-sizing is off so that the label keeps its column width whatever the caption.
TLabel* RowLabel(TWinControl* parent, int y, const char8_t* caption)
{
    auto* label = Make<TLabel>(parent, kMargin, y + 4, kLabelW, 14, caption);
    label->SetAutoSize(false);
    return label;
}

// Both buttons are 134 wide: the left one covers 6 to 140, the right one 146 to 280. The font
// colour set here is read back by DrawOrderButtonCaption for the price and the caption of an
// enabled button.
TXPButton* OrderButton(TWinControl* parent, int x, const char8_t* caption, COLORREF colour)
{
    auto* button = Make<TXPButton>(parent, x, kButtonsTop, 134, kButtonsH, caption);
    button->Font()->SetSize(17); // 23 pixels
    button->Font()->SetStyle(fsBold);
    button->Font()->SetColor(TColor(colour));
    return button;
}

} // namespace

// Creates the controls only; Panel1012 must already be set. The events are attached separately by
// WireStandardHandlers, which needs the controls and the filled quickPicks.
void TOrderEntry::BuildStandardLayout()
{
    TPanel* pane = Panel1012;
    pane->Font()->SetName(u8"宋体"_gbk);
    pane->Font()->SetSize(9);
    ComboBox1001 = Make<TXPComboBox>(pane, kMargin, kRow1, kLeftW, kRowH);
    ComboBox1001->DropDownCount = 12;
    ShowContractPlaceholder(ComboBox1001);
    ComboBoxHedge2 = ListCombo(pane, kRightX, kRow1, kRightW, {u8"投机", u8"保值"});
    XPButton1002 = Make<TXPButton>(pane, kFarX, kRow1, kFarW, kRowH, u8"复  位");

    ComboBox1002 = ListCombo(pane, kMargin, kRow2, kLeftW, {u8"1.订立", u8"2.转今", u8"3.转让"});
    // Owner drawing hands the painting of each item to DrawOffsetItem, which gives the offsets
    // their colours.
    ComboBox1002->SetStyle(csOwnerDrawFixed);
    ComboBox1002->Font()->SetStyle(fsBold);
    ComboBox1002->Font()->SetSize(10); // 13 pixels
    ComboBox1002->SetItemIndex(0);
    XPButton1026 = Make<TXPButton>(pane, kRightX, kRow2, kFarX + kFarW - kRightX, kRowH, u8"查可开数量");

    Label1003 = RowLabel(pane, kRow3, u8"数 量:");
    XPEdit1001 = Make<TXPEdit>(pane, kEditX, kRow3, kEditW, kRowH);
    XPEdit1001->SetText("1");
    XPEdit1001->SetNumbersOnly(true); // a volume: digits only
    UpDown1001 = Make<TXPUpDown>(pane, kEditX + kEditW, kRow3, kSpinW, kRowH);
    UpDown1001->Min = 1;
    UpDown1001->Max = 32767;
    UpDown1001->SetPosition(1);
    ComboBox1005 = ListCombo(pane, kRightX, kRow3, kRightW, {u8"限价", u8"市价"});
    XPButton128 = Make<TXPButton>(pane, kFarX, kRow3, kFarW, kRowH, u8"条件单");

    Label11 = RowLabel(pane, kRow4, u8"价 格:");
    XPEdit1002 = Make<TXPPriceEdit>(pane, kEditX, kRow4, kEditW, kRowH);
    XPUpDown1003 = Make<TXPUpDown>(pane, kEditX + kEditW, kRow4, kSpinW, kRowH);
    // The range leaves one step free on either side of 0, so both arrows can fire. The changing
    // handler refuses the move itself, and the position serves only to tell the direction.
    XPUpDown1003->Min = -1;
    XPUpDown1003->Max = 1;
    XPUpDown1003->SetPosition(0);

    XPButton1032 = OrderButton(pane, kMargin, u8"买入", RGB(255, 0, 0));
    XPButton1033 = OrderButton(pane, kFarX + kFarW - 134, u8"卖出", RGB(0, 128, 0));
    Label1005 = Make<TLabel>(pane, kMargin, kMessageTop, kFarX + kFarW - kMargin, 16);
    Label1005->SetAutoSize(false);

    // The pop-up opens directly under the volume field and lies over the price row. Its buttons
    // fill a 3 by 3 grid: i = 5 ("20") gets column 2 and row 1, that is x = 2 + 2 * 34 = 70 and y
    // = 2 + 24 = 26.
    Panel22 = Make<TPanel>(pane, kEditX, kRow3 + kRowH, 3 * 34 + 4, 3 * 24 + 4);
    Panel22->BevelOuter = bvNone;
    Panel22->SetColor(TColor(RGB(236, 233, 216)));
    for (int i = 0; i < 9; ++i)
        quickPicks.push_back(Make<TXPButton>(Panel22, 2 + i % 3 * 34, 2 + i / 3 * 24, 32, 22, kQuickPicks[i]));
    Panel22->Hide();
    XPListBox1012 = Make<TXPListBox>(pane, kEditX, kRow4 + kRowH, kEditW + kSpinW, 5 * 16 + 4);
    // Row k must stay keyword k: XPListBox1012Click stores the clicked row directly as
    // StdPriceKeyword.
    for (int k = 0; k < kPriceKeywordCount; ++k)
        XPListBox1012->Items()->Add(PriceKeywordText(k));
    XPListBox1012->Hide();
}

// Connects the controls to the methods of this class. The lambdas hold the plain this pointer, so
// the order entry has to stay alive for as long as the controls can raise events.
void TOrderEntry::WireStandardHandlers()
{
    Panel1012->OnClick = [this](TObject*) { Panel1012Click(); };
    Label1003->OnClick = [this](TObject*) { Panel1012Click(); };
    Label1005->OnClick = [this](TObject*) { Panel1012Click(); };
    Panel1012->OnMouseMove = [this](TObject*, TShiftState, int, int) { Panel1012MouseMove(); };
    ComboBox1001->OnDropDown = [this](TObject*) { ComboBox1001DropDown(); };
    ComboBox1001->OnChange = [this](TObject*) { ComboBox1001Change(); };
    ComboBox1001->OnExit = [this](TObject* sender) { ComboBox1001Exit(sender); };
    ComboBoxHedge2->OnChange = [this](TObject*) { ComboBoxHedge2Change(); };
    ComboBox1002->OnChange = [this](TObject*) { ComboBox1002Change(); };
    ComboBox1002->OnDrawItem = [this](TWinControl*, int index, RECT r, TOwnerDrawState s) { DrawOffsetItem(index, r, s); };
    XPButton1026->OnClick = [this](TObject*) { XPButton1026Click(); };
    XPEdit1001->OnChange = [this](TObject*) { XPEdit1001Change(); };
    XPEdit1001->OnClick = [this](TObject*) { XPEdit1001Click(); };
    UpDown1001->SetAssociate(XPEdit1001);
    // The button is captured by value, so each lambda keeps its own one and QuickPickClick can
    // read the volume from its caption.
    for (TXPButton* pick : quickPicks)
        pick->OnClick = [this, pick](TObject*) { QuickPickClick(pick); };
    ComboBox1005->OnChange = [this](TObject*) { ComboBox1005Change(); };
    XPEdit1002->OnChange = [this](TObject*) { XPEdit1002Change(); };
    XPEdit1002->OnClick = [this](TObject*) { XPEdit1002Click(); };
    XPEdit1002->OnExit = [this](TObject*) { XPEdit1002Exit(); };
    CloseWithFocus(XPEdit1002, XPListBox1012);
    CloseWithFocus(XPEdit1001, Panel22);
    TypingReplacesKeyword(XPEdit1002);
    XPListBox1012->OnClick = [this](TObject*) { XPListBox1012Click(); };
    XPUpDown1003->OnChangingEx = [this](TObject*, bool& allow, int, TUpDownDirection d) {
        allow = false; // the spin stays at 0: each press is one step
        XPUpDown1003ChangingEx(d == updUp ? 1 : -1);
    };
    XPButton1002->OnClick = [this](TObject*) { XPButton1002Click(); };
    // Both order buttons run the same handler; the button passed in is what decides between buying
    // and selling.
    XPButton1032->OnClick = [this](TObject*) { XPButton1032Click(XPButton1032); };
    XPButton128->OnClick = [this](TObject*) { XPButton128Click(); };
    XPButton1033->OnClick = [this](TObject*) { XPButton1032Click(XPButton1033); };
    for (TXPButton* b : {XPButton1032, XPButton1033})
        b->OnDrawCaption = [this, b](TObject*, HDC dc, RECT* r) { DrawOrderButtonCaption(b, dc, *r); };
}

// ---- focus -------------------------------------------------------------------------------

void TOrderEntry::FocusPanelControl(TPanel* pane, TWinControl* target)
{
    // Stands for the click one pixel inside the pane: the pane focuses its Tag.
    if (!pane || !panel.Panel7->Visible())
        return;
    // The target travels as an integer in the pane's Tag, where the pane's click looks for the
    // control to focus.
    pane->SetTag(reinterpret_cast<intptr_t>(target));
    // The standard pane goes through its own click handler. On another pane a target is focused
    // directly, and a target that cannot take the focus is passed over; only a null target runs
    // the pane's OnClick.
    if (pane == Panel1012)
        Panel1012Click();
    else if (target && target->CanFocus())
        target->SetFocus();
    else if (!target && pane->OnClick)
        pane->OnClick(pane); // the keyboard layout's button area focuses 查可开
    // The Tag is cleared so that a later real click does not jump to this target again.
    pane->SetTag(0);
}

void TOrderEntry::RefocusOrderPane(TPanel* pane, TWinControl* target)
{
    const int page = panel.Page();
    // The range test relies on the order pages having consecutive numbers from kPanelTrading to
    // kPanelPositions.
    if (page >= kPanelTrading && page <= kPanelPositions && !panel.Settings().HideTradePanel) {
        FocusPanelControl(pane, target);
        return;
    }
    // Here the Tag is left set, unlike in FocusPanelControl, because the click that uses it is
    // still to come.
    if (Panel12 && target)
        Panel12->SetTag(reinterpret_cast<intptr_t>(target));
    panel.FocusNavigation();
}

// Also runs for clicks on the volume label and the message line. Tag 0 on the contract box ends a
// group choice in progress, so the next change of its text is read as a contract and not as a
// group.
void TOrderEntry::Panel1012Click()
{
    FocusPaneTarget(Panel1012, ComboBox1001);
    ComboBox1001->SetTag(0);
}

// Moving the mouse over the pane folds away both pop-ups, the volume picks and the price keywords.
void TOrderEntry::Panel1012MouseMove()
{
    if (Panel22->Visible())
        Panel22->Hide();
    if (XPListBox1012->Visible())
        XPListBox1012->Hide();
}

// ---- contract ----------------------------------------------------------------------------

void TOrderEntry::ComboBox1001DropDown()
{
    // Refilling the list can raise change events; the flag makes ComboBox1001Change ignore them.
    changing_ = true;
    // The text is saved and put back after the refill, so opening the list does not lose the
    // contract already entered.
    const std::string text = ComboBox1001->Text();
    ComboBox1001->Items()->Clear();
    for (int i = 0; i < ContractGroups.GetSize(); ++i) {
        const ContractNameList& g = ContractGroups.GetData()[i];
        // The name is a fixed character array; strnlen stops at its size in case no terminating
        // zero is present.
        ComboBox1001->Items()->Add(std::string(g.Name, strnlen(g.Name, sizeof g.Name)));
    }
    ComboBox1001->SetText(text);
    changing_ = false;
    // Tag 1 means the list shows contract groups. ComboBox1001Change then takes the item index as
    // an index into ContractGroups, so the items must be added in the order of that list.
    ComboBox1001->SetTag(1);
}

// Works in two stages. With Tag 1 the chosen group is replaced by its contracts and the first of
// them is selected; the method then runs on and handles that code like a typed one. A known
// contract moves the focus on, anything else clears the entry.
void TOrderEntry::ComboBox1001Change()
{
    if (changing_)
        return;
    if (ComboBox1001->Tag() == 1) {
        const int group = ComboBox1001->ItemIndex();
        // Without a valid group, for example index -1, the group stage is ended and the rest of
        // the entry stays as it is.
        if (group < 0 || group >= ContractGroups.GetSize()) {
            ComboBox1001->SetTag(0);
            return;
        }
        const ContractNameList g = ContractGroups.GetData()[group];
        changing_ = true;
        ComboBox1001->Items()->Clear();
        // First and Last are both inclusive: 10 and 12 give three codes. A negative First starts
        // at 0, and a Last beyond the table stops at ContractCount.
        for (int i = std::max(0, g.First); i <= g.Last && i < ContractCount; ++i)
            ComboBox1001->Items()->Add(
                std::string(ContractTable[i].Code, strnlen(ContractTable[i].Code, sizeof ContractTable[i].Code)));
        ComboBox1001->SetTag(2);
        ComboBox1001->SetItemIndex(ComboBox1001->Items()->Count() > 0 ? 0 : -1);
        changing_ = false;
    }
    XPButton1032->SetEnabled(true);
    XPButton1033->SetEnabled(true);
    ComboBox1001->SetTag(0);
    std::string text = ComboBox1001->Text().substr(0, 32);
    if (!text.empty()) {
        const std::string replaced = ReplaceShortcutName(text, false);
        if (replaced != text) {
            text = replaced;
            // Writing the replacement would otherwise enter this handler a second time.
            changing_ = true;
            ComboBox1001->SetText(text);
            changing_ = false;
        }
        // The instrument is not taken over here. Moving the focus to the volume field makes the
        // contract box lose it, and ComboBox1001Exit then does that work.
        if (FindContractOf(text)) {
            SyncQuickDealPanel(kSyncContract);
            if (!KeyboardMode() && XPEdit1001->CanFocus())
                XPEdit1001->SetFocus();
            return;
        }
    }
    // No contract matches: the instrument becomes invalid and the volume goes back to 1. The flag
    // holds back the volume field's own sync, so the quick-deal bar gets contract and volume in
    // one call.
    OrderInstrument = InvalidOrderInstrument();
    changing_ = true;
    XPEdit1001->SetText("1");
    UpDown1001->SetPosition(1);
    changing_ = false;
    SyncQuickDealPanel(kSyncContract | kSyncVolume);
    UpdateOrderQuote(InvalidOrderInstrument(), nullptr);
    Label1005->SetCaption("");
}

// Takes the contract in the box as the instrument of the entry. With a sender the trader left the
// field, and price, offset and hedge are reset; a null sender is a call from elsewhere, which only
// empties the price and keeps the chosen offset.
void TOrderEntry::ComboBox1001Exit(TObject* sender)
{
    ComboBox1001->SetTag(0);
    // Into a list: its own selection sets the entry.
    if (sender && FocusInLists())
        return;
    const std::string text = ComboBox1001->Text().substr(0, 32);
    const CContractInfo* c = FindContractOf(text);
    if (!c) {
        OrderInstrument = InvalidOrderInstrument();
        UpdateOrderQuote(InvalidOrderInstrument(), nullptr);
        if (Panel1012->Visible() && !text.empty())
            ShowMessageLine(u8"指定的商品不存在或不可交易。"_gbk, kRed);
        else
            Label1005->SetCaption("");
        return;
    }
    // The set-up runs only when the instrument really changes, so leaving the field with the same
    // contract keeps the price, offset and volume already entered.
    if (!IsOrderInstrumentValid(OrderInstrument) || !SameOrderInstrument(c->Stock, OrderInstrument)) {
        // A non-zero Tag on the hedge box asks to keep its choice for this one change of contract;
        // it is cleared below so that the next change applies the default again.
        if (ComboBoxHedge2->Tag() == 0) {
            // Codes beginning with IF or TF, in upper or lower case, get the arbitrage item. The
            // list is rebuilt before the default is applied, because removing that item selects
            // item 0.
            RebuildHedgeItems(!std::strncmp(c->Code, "IF", 2) || !std::strncmp(c->Code, "if", 2) ||
                              !std::strncmp(c->Code, "TF", 2) || !std::strncmp(c->Code, "tf", 2));
            ApplyDefaultHedge(*c);
            ComboBoxHedge2Change();
        }
        ComboBoxHedge2->SetTag(0);
        XPButton1032->SetEnabled(true);
        XPButton1033->SetEnabled(true);
        // Must be set before the reset and the quote updates below, which work on OrderInstrument.
        OrderInstrument = c->Stock;
        if (sender) {
            XPButton1002Click();
            UpdateOrderQuote(OrderInstrument, nullptr);
            Label1005->SetCaption("");
            const int open = FindOffsetItem(ComboBox1002->Text());
            if (open >= 0 && GetOffsetKind(ComboBox1002->Text()) == kOffsetOpen)
                QueryMaxVolume(XPButton1026, kBuy, true);
            else
                ShowClosableVolume();
        } else {
            changing_ = true;
            XPEdit1002->SetText("");
            changing_ = false;
            UpdateOrderQuote(OrderInstrument, nullptr);
            Label1005->SetCaption("");
            if (GetOffsetKind(ComboBox1002->Text()) != kOffsetOpen)
                ShowClosableVolume();
        }
        // followViews is installed from outside; calling an empty std::function would throw, hence
        // the test.
        if (engine.settings.SyncContract && followViews)
            followViews(OrderInstrument);
        SetDefaultVolume(kVolumeOffset);
    }
    ShowPositionOf(OrderInstrument);
}

// ---- hedge, offset, volume, price type ---------------------------------------------------

void TOrderEntry::ComboBoxHedge2Change()
{
    // With nothing selected the hedge counts as that of item 0, '1'. Item 1 gives '3'.
    const int item = ComboBoxHedge2->ItemIndex();
    const char hedge = HedgeOfItem(item < 0 ? 0 : item);
    if (hedge == OrderHedgeFlag)
        return;
    OrderHedgeFlag = hedge;
    // The keyboard layout's box may be absent or hold fewer items, so the choice is mirrored only
    // where it fits.
    if (ComboBoxHedge && item < ComboBoxHedge->Items()->Count())
        ComboBoxHedge->SetItemIndex(item);
    SetDefaultVolume(kVolumeOffset);
}

void TOrderEntry::ComboBox1002Change()
{
    UpdateOffsetChoice();
    SetDefaultVolume(kVolumeContract);
}

// The background is filled before the index is checked, so a call without a valid item still
// leaves a clean rectangle. The font, background mode and text colour of the canvas are put back
// at the end because the device context is not owned here.
void TOrderEntry::DrawOffsetItem(int index, RECT rect, TOwnerDrawState state)
{
    TCanvas* canvas = ComboBox1002->Canvas();
    const bool selected = state.Contains(odSelected);
    canvas->Brush()->SetColor(selected ? TColor(GetSysColor(COLOR_HIGHLIGHT)) : ComboBox1002->Color());
    canvas->FillRect(rect);
    if (index < 0 || index >= ComboBox1002->Items()->Count())
        return;
    HDC dc = canvas->Handle();
    HGDIOBJ oldFont = SelectObject(dc, ComboBox1002->Font()->Handle());
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColour =
        SetTextColor(dc, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : kOffsetColours[index % 5]);
    const std::string text = ComboBox1002->Items()->Strings(index);
    RECT r = rect;
    DrawText(dc, text.c_str(), int(text.size()), &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
}

void TOrderEntry::XPButton1026Click()
{
    QueryMaxVolume(XPButton1026, kBuy);
}

// Hides the picks as soon as the volume changes. Writes made under changing_ are not passed to the
// quick-deal bar here; the writer does its own sync.
void TOrderEntry::XPEdit1001Change()
{
    if (Panel22->Visible())
        Panel22->Hide();
    if (!changing_)
        SyncQuickDealPanel(kSyncVolume);
}

void TOrderEntry::XPEdit1001Click()
{
    Panel22->BringToFront();
    Panel22->Show();
}

// The caption is the volume itself, so it must stay plain digits. Setting the text without
// changing_ lets XPEdit1001Change pass the volume on.
void TOrderEntry::QuickPickClick(TXPButton* pick)
{
    XPEdit1001->SetText(pick->Caption());
    Panel22->Hide();
}

// Item 1 is the market price, which needs no price, so the field is disabled. The quote update
// then refreshes what the entry shows for the new price type.
void TOrderEntry::ComboBox1005Change()
{
    XPEdit1002->SetEnabled(ComboBox1005->ItemIndex() != 1);
    UpdateOrderQuote(OrderInstrument, nullptr);
}

// ---- price -------------------------------------------------------------------------------

void TOrderEntry::XPEdit1002Change()
{
    // A typed price closes the keyword list: it lies over 买入, where the next click goes.
    if (!changing_ && XPListBox1012->Visible())
        XPListBox1012->Hide();
    // Runs even under changing_, so a price written by a handler reaches the quick-deal bar too.
    // The flag only keeps the keyword list from closing.
    SyncQuickDealPanel(kSyncPrice);
    if (OrderInstrument.market >= MarketCount || ComboBox1005->ItemIndex() == 1)
        return;
    ShowStandardPriceHints(QuoteOf(OrderInstrument));
}

void TOrderEntry::XPEdit1002Click()
{
    XPListBox1012->BringToFront();
    XPListBox1012->Show();
}

// A real price is left alone. Other text is replaced by the current keyword, or emptied when no
// valid instrument is set; v is needed only for the call.
void TOrderEntry::XPEdit1002Exit()
{
    double v = 0;
    if (ExplicitPrice(XPEdit1002->Text(), v))
        return;
    if (OrderInstrument.market < MarketCount) {
        if (StdPriceKeyword >= 0 && StdPriceKeyword < kPriceKeywordCount)
            XPEdit1002->SetText(PriceKeywordText(StdPriceKeyword));
    } else {
        XPEdit1002->SetText("");
    }
}

void TOrderEntry::XPListBox1012Click()
{
    const int row = XPListBox1012->ItemIndex();
    if (row >= 0 && row < kPriceKeywordCount) {
        // Stored before the text is written, so that the change event raised by the text already
        // finds the new keyword.
        StdPriceKeyword = row;
        XPEdit1002->SetText(PriceKeywordText(row));
    }
    XPListBox1012->Hide();
}

// Moves the price by one tick of the contract, up for +1 and down for -1. Nothing happens for a
// market price, an unknown contract or a text that cannot be stepped.
void TOrderEntry::XPUpDown1003ChangingEx(int direction)
{
    if (OrderInstrument.market == 255 || ComboBox1005->ItemIndex() == 1)
        return;
    const CContractInfo* c = FindContractOf(ComboBox1001->Text());
    std::string stepped;
    // The leading :: selects the free function; inside the class the plain name would find the
    // static member QuoteOf.
    if (!c || !StepPriceOneTick(XPEdit1002->Text(), c->PriceTick, ::QuoteOf(OrderInstrument), direction, stepped))
        return;
    // The focus moves before the price is written: leaving the contract box runs ComboBox1001Exit,
    // which can rewrite the price and would wipe out the stepped one.
    if (XPEdit1002->CanFocus())
        XPEdit1002->SetFocus();
    XPEdit1002->SetText(stepped);
}

// ---- reset and the order buttons ---------------------------------------------------------

int TOrderEntry::OpenOffsetItem() const
{
    // Goes by the kind of each item and not by its position, so it does not depend on the order of
    // the list.
    for (int i = 0; i < ComboBox1002->Items()->Count(); ++i)
        if (GetOffsetKind(ComboBox1002->Items()->Strings(i)) == kOffsetOpen)
            return i;
    return -1;
}

// After an order: "订立" again, with its proposed volume (an unchanged item stays chosen).
void TOrderEntry::ResetOffsetToOpen()
{
    if (const int open = OpenOffsetItem(); open >= 0)
        ComboBox1002->SetItemIndex(open);
    UpdateOffsetChoice();
    SetDefaultVolume(kVolumeOffset);
}

// Puts the entry back to its defaults: opening offset, default keyword, limit price and the
// contract's default hedge. Also called by ComboBox1001Exit when the trader takes a new contract.
void TOrderEntry::XPButton1002Click()
{
    XPButton1032->SetEnabled(true);
    XPButton1033->SetEnabled(true);
    // Without an opening item this selects -1, and XPButton1032Click then refuses to order until
    // an offset is chosen. ResetOffsetToOpen keeps the old item in that case.
    ComboBox1002->SetItemIndex(OpenOffsetItem());
    UpdateOffsetChoice();
    const int keyword = engine.settings.DefaultPrice;
    changing_ = true;
    // A default price setting of 0 shows the counterparty keyword, any other value the queue
    // keyword.
    XPEdit1002->SetText(PriceKeywordText(keyword == 0 ? kKeyCounterparty : kKeyQueue));
    changing_ = false;
    StdPriceKeyword = keyword;
    ComboBox1005->SetItemIndex(0);
    ComboBox1005Change();
    if (const CContractInfo* c = FindContractOf(ComboBox1001->Text())) {
        ApplyDefaultHedge(*c);
        ComboBoxHedge2Change();
    }
    if (engine.settings.ExpressOrder)
        ShowExpressWarning();
    SetDefaultVolume(kVolumeOffset);
}

// Checks the offset, submits, and on success tidies the entry as the settings ask. If the
// submission fails it returns at once, so the trader's volume, price and offset stay in place for
// another try.
void TOrderEntry::XPButton1032Click(TXPButton* sender)
{
    if (Mode() == 3)
        ShowHeldPositions();
    const bool buy = sender == XPButton1032;
    const int item = ComboBox1002->ItemIndex();
    const int kind = item >= 0 ? GetOffsetKind(ComboBox1002->Text()) : kOffsetNone;
    // An unknown offset is refused, never sent as an open.
    if (kind == kOffsetNone) {
        Refuse(u8"请选择开平方式。  "_gbk);
        return;
    }
    if (!SubmitManualOrder(buy, OffsetFlagOfKind(kind), 0))
        return;
    XPButton1032->SetEnabled(true);
    XPButton1033->SetEnabled(true);
    if (engine.settings.ResetToOpen)
        ResetOffsetToOpen();
    // Only a limit order gets its keyword back; this replaces a typed price so that it does not
    // carry over to the next order.
    if (engine.settings.ResetToNow && ComboBox1005->ItemIndex() == 0) {
        XPEdit1002->SetText(PriceKeywordText(StdPriceKeyword));
        UpdateOrderQuote(InvalidOrderInstrument(), nullptr);
    }
    if (panel.Settings().ResetUI && panel.Page() != kPanelTrading && panel.Page() != kPanelOrders)
        panel.ShowPage(kPanelTrading);
}

// Paints the price above a grey line and the caption below it. For a height of 62 the band is 62 *
// 5 / 14 = 22 pixels, the line lies at 24 and the caption starts at 29.
void TOrderEntry::DrawOrderButtonCaption(TXPButton* button, HDC dc, const RECT&)
{
    const int w = button->Width(), h = button->Height();
    const COLORREF colour = button->Enabled() ? ColorToRGB(button->Font()->Color()) : kGreyLine;
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColour = SetTextColor(dc, colour);
    const int band = h * 5 / 14;
    const std::string& hint = button->Hint();
    // The price is the hint without its first character, so a hint of one character or none draws
    // no price.
    if (hint.size() > 1) {
        HFONT font = CreateFont(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "System");
        HGDIOBJ old = SelectObject(dc, font);
        RECT r{2, 0, w - 2, band};
        const std::string price = hint.substr(1);
        DrawText(dc, price.c_str(), int(price.size()), &r, DT_CENTER | DT_BOTTOM | DT_SINGLELINE | DT_END_ELLIPSIS);
        // The old font goes back first: a GDI object must not be deleted while it is selected into
        // a device context. The pen below follows the same order.
        SelectObject(dc, old);
        DeleteObject(font);
    }
    HPEN pen = CreatePen(PS_SOLID, 1, kGreyLine);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    MoveToEx(dc, 2, band + 2, nullptr);
    LineTo(dc, w - 2, band + 2);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    HGDIOBJ oldFont = SelectObject(dc, button->Font()->Handle());
    const std::string& caption = button->Caption();
    SIZE size{};
    // Measured after the caption font is selected, since the width depends on it. A caption 46
    // wide on a button of 134 starts at (134 - 46) / 2 = 44.
    GetTextExtentPoint32(dc, caption.c_str(), int(caption.size()), &size);
    TextOutAntialiased(dc, (w - size.cx) / 2, band + 7, caption.c_str(), int(caption.size()));
    SelectObject(dc, oldFont);
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
}

// ---- handlers by name -----------------------------------------------------------

bool TOrderEntry::RunHandler(const std::string& h, const char* sender, int value)
{
    if (h == "XPButton1032Click") {
        // Only the exact name XPButton1033 sells; a null or other sender counts as the buy button.
        const bool sell = sender && !std::strcmp(sender, "XPButton1033");
        XPButton1032Click(sell ? XPButton1033 : XPButton1032);
    } else if (h == "XPButton128Click") {
        XPButton128Click();
    } else if (h == "XPButton1002Click") {
        XPButton1002Click();
    } else if (h == "XPUpDown1003ChangingEx") {
        // Zero counts as a step up; only a negative value steps down.
        XPUpDown1003ChangingEx(value >= 0 ? 1 : -1);
    } else if (h == "XPButton1026Click") {
        XPButton1026Click();
    } else if (h == "ComboBox1001Exit") {
        // The null sender selects the shorter path of ComboBox1001Exit, without the focus check on
        // the lists and without the full reset.
        ComboBox1001Exit(nullptr);
    } else if (h == "Panel1012Click") {
        Panel1012Click();
    } else if (h == "XPButton39Click") {
        XPButton39Click();
    } else if (h == "ComboBox1005Change") {
        ComboBox1005Change();
    } else if (h == "ComboBox5Change") {
        ComboBox5Change();
    } else if (h == "UpdateOffsetChoice") {
        UpdateOffsetChoice();
    } else if (h == "XPButton128Click") {
        XPButton128Click();
    } else {
        // Names not handled above go to the other layouts, and their answer tells the caller
        // whether the handler exists.
        return RunLayoutHandler(h, sender, value);
    }
    return true;
}

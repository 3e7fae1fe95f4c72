/*
 * Carries a clicked order, trade or position into the order pane in use and readies the matching
 * button by focus, enabling and mouse pointer; it places no order itself. The work branches on the
 * entry's mode: the contract is set, its exit handler is run by hand, and for closing or modifying
 * the price is then emptied. Those two end in Finish, which shows a message kept back by
 * ChooseOffset, and then move the pointer to the quick-deal bar if the pane is collapsed. The
 * order of these steps matters, because the exit handlers change other controls.
 */
#include "tradingui/lists/TRowEntry.h"

#include "controls/XPListView.h"
#include "controls/XPPushRadioButton.h"
#include "foundation/GrapPriceMode.h"
#include "platform/Text.h"
#include "trading/records/OrderStatus.h"
#include "trading/records/RecordTexts.h"
#include "trading/records/TradeLists.h"
#include "tradingui/lists/TTradeLists.h"
#include "tradingui/orderentry/OrderEntryLayouts.h"
#include "tradingui/orderentry/TOrderEntry.h"
#include "tradingui/panel/TTradePanel.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The keyboard layout's order keys: buy/sell open, close today, close.
enum KeyboardKey { kBuyOpen, kSellOpen, kBuyCloseToday, kSellCloseToday, kBuyClose, kSellClose };

// '1' selects item 0, '3' item 1 and any other flag item 2.
int HedgeItem(char hedge) { return hedge == '1' ? 0 : hedge == '3' ? 1 : 2; }

std::string CodeOf(const char* code, size_t size) { return std::string(code, strnlen(code, size)); }

} // namespace

TRowEntry::TRowEntry(TTradeLists& lists, TOrderEntry& entry) : lists_(lists), entry_(entry) {}

// Mode 3 is handled as mode 0, so the methods below need no branch for it.
int TRowEntry::Mode() const { return entry_.Mode() == 3 ? 0 : entry_.Mode(); }

bool TRowEntry::Collapsed() const { return entry_.panel.Settings().HideTradePanel; }

void TRowEntry::PointAt(TControl* control)
{
    // Buttons of a layout may be absent; the pointer then stays where it is.
    if (!control)
        return;
    pointedAt = control;
    // The centre of the control: one of 60 by 20 gives (30, 10), which is then turned into screen
    // coordinates. Both the control and the point are noted before the pointer is moved.
    const POINT p = control->ClientToScreen(POINT{control->Width() / 2, control->Height() / 2});
    pointedAtScreen = p;
    SetCursorPos(p.x, p.y); // a desktop that keeps the pointer to the user ignores it
}

void TRowEntry::SetStandardContract(const std::string& code)
{
    // The same code again does nothing, so choosing another row of the same contract does not run
    // the exit handler and disturb the pane.
    if (!entry_.ComboBox1001 || entry_.ComboBox1001->Text() == code)
        return;
    entry_.ComboBox1001->SetText(code);
    entry_.ComboBox1001Exit(nullptr);
}

void TRowEntry::SetKeyboardContract(const std::string& code)
{
    // The keyboard layout may not be loaded, in which case there is no box to fill.
    if (!entry_.ComboBox1 || entry_.ComboBox1->Text() == code)
        return;
    entry_.ComboBox1->SetText(code);
    entry_.RunLayoutHandler("ComboBox1Exit", nullptr, 0);
}

void TRowEntry::SetFastContract(const std::string& code)
{
    if (!entry_.XPComboBoxF1)
        return;
    // The exit handler runs even for an unchanged code here, unlike in the other two panes.
    PutFastContract(code);
    entry_.RunLayoutHandler("XPComboBoxF1Exit", nullptr, 0);
}

const CContractInfo* TRowEntry::PutFastContract(const std::string& code)
{
    const CContractInfo* k = TOrderEntry::FindContractOf(code);
    // The item index is the contract's place in ContractTable, so the box must list the contracts
    // in the table's order. The text is set last and for unknown codes too; the null returned
    // tells the caller that no contract was found.
    if (k)
        entry_.XPComboBoxF1->SetItemIndex(int(k - ContractTable));
    entry_.XPComboBoxF1->SetText(code);
    return k;
}

// A close sent with flag '1' is shown by the name the lists give that flag:
// "转昨" when the offset list holds it, else "转让".
int TRowEntry::FlagOneKind()
{
    return OffsetFlagName('1') == u8"转昨"_gbk ? kOffsetCloseYesterday : kOffsetClose;
}

bool TRowEntry::ChooseOffset(int kind)
{
    // Two passes: the first takes the item of exactly this kind, the second settles for one with
    // the same flag. The item < 0 test stops each at its first match and skips the second pass
    // after a hit.
    TStrings* items = entry_.ComboBox1002->Items();
    int item = -1;
    for (int i = 0; i < items->Count() && item < 0; ++i)
        if (GetOffsetKind(items->Strings(i)) == kind)
            item = i;
    // An item that sends the same flag serves ("转让" for "转昨").
    for (int i = 0; i < items->Count() && item < 0; ++i)
        if (OffsetFlagOfKind(GetOffsetKind(items->Strings(i))) == OffsetFlagOfKind(kind))
            item = i;
    // Without a match this is -1, which clears the choice instead of leaving the offset of an
    // earlier row. The reason is kept for Finish to show.
    entry_.ComboBox1002->SetItemIndex(item);
    if (item < 0) {
        static const char8_t* const kNames[] = {u8"订立", u8"转今", u8"转让", u8"转今优先", u8"转昨"};
        // The kind is the index into the names, and the clamp keeps it within their five entries.
        missingOffset_ = u8"订转中没有“"_gbk + GbkLiteral(kNames[std::clamp(kind, 0, 4)]) + u8"”，请选择订转。"_gbk;
        return false;
    }
    entry_.UpdateOffsetChoice();
    return true;
}

// Said last: the contract's look-up clears the message line.
void TRowEntry::Finish()
{
    entry_.SyncQuickDealPanel(kSyncAll);
    if (missingOffset_.empty())
        return;
    entry_.panel.SetText(PanelText::MaxVolumeStd, missingOffset_, kPanelRed);
    // Cleared so that the next row does not repeat the message.
    missingOffset_.clear();
}

void TRowEntry::EmptyStandardPrice()
{
    entry_.XPEdit1002->SetText("");
    // Item 0 is chosen in code, so the change handler is called directly to bring the pane into
    // line.
    entry_.ComboBox1005->SetItemIndex(0);
    entry_.ComboBox1005Change();
}

void TRowEntry::EmptyKeyboardPrice()
{
    if (!entry_.XPEdit2 || !entry_.ComboBox5)
        return;
    // 限价 first: the pane shows "市价" for an empty price while 市价 is chosen.
    entry_.ComboBox5->SetItemIndex(0);
    entry_.XPEdit2->SetText("");
    entry_.ComboBox5Change();
}

// A record's contract and hedge put into the standard pane with an empty
// price; true when the pane is open and its price has the focus.
bool TRowEntry::LoadStandardRecord(const std::string& code, char hedge)
{
    // The exit handler runs even when the code is unchanged. The price is emptied after it, so
    // that nothing the look-up leaves there remains.
    entry_.ComboBox1001->SetText(code);
    entry_.SelectHedgeOfRecord(hedge, code.c_str());
    entry_.ComboBox1001Exit(nullptr);
    EmptyStandardPrice();
    // A collapsed pane cannot take the focus. False tells the caller to leave the pane's buttons
    // alone; PointAtBar serves that case.
    if (Collapsed())
        return false;
    entry_.XPEdit1002->SetFocus();
    return true;
}

bool TRowEntry::LoadKeyboardRecord(const std::string& code, char hedge)
{
    // The same steps as for the standard pane, with the exit handler reached by name through the
    // layout.
    entry_.ComboBox1->SetText(code);
    entry_.SelectHedgeOfRecord(hedge, code.c_str());
    entry_.RunLayoutHandler("ComboBox1Exit", nullptr, 0);
    EmptyKeyboardPrice();
    if (Collapsed())
        return false;
    if (entry_.XPEdit2)
        entry_.XPEdit2->SetFocus();
    return true;
}

TXPButton* TRowEntry::KeyboardButton(char direction, char offset) const
{
    const bool buy = direction == '0';
    // orderKeys must keep the order of KeyboardKey. A sell with offset '3' gives kSellCloseToday,
    // index 3; any offset other than '0' and '3' counts as a plain close. The key may be null,
    // which the callers allow for.
    const int key = offset == '0' ? (buy ? kBuyOpen : kSellOpen)
                    : offset == '3' ? (buy ? kBuyCloseToday : kSellCloseToday)
                                    : (buy ? kBuyClose : kSellClose);
    return entry_.orderKeys[key];
}

// ---- selection -----------------------------------------------------------------------------

void TRowEntry::OrderOrTradeRowSelected(const std::string& code)
{
    switch (Mode()) {
    case 0: SetStandardContract(code); break;
    case 1: SetKeyboardContract(code); break;
    case 2: SetFastContract(code); break;
    default: break;
    }
}

void TRowEntry::PositionRowSelected(int position)
{
    // Position rows fill the pane only while XPPushRadioButton1 is checked, and an index outside
    // the list is ignored.
    if (!lists_.XPPushRadioButton1->Checked() || position < 0 || position >= Positions.GetSize())
        return;
    const InvestorPosition_Lite& p = Positions.GetData()[position];
    const std::string code = CodeOf(p.Code, sizeof p.Code);
    switch (Mode()) {
    case 0: SetStandardContract(code); break;
    case 1: SetKeyboardContract(code); break;
    case 2: {
        if (!entry_.XPComboBoxF1)
            return;
        // Side and offset first: the contract's exit prices the close.
        const CContractInfo* k = PutFastContract(code);
        // A long position takes item 1 here, the side that closes it, and a short one item 0. Part
        // 2 takes item 1 of the offsets, other parts item 2.
        entry_.XPComboBoxF9->SetItemIndex(p.Direction == '2' ? 1 : 0);
        entry_.XPComboBoxF10->SetItemIndex(p.Part == 2 ? 1 : 2);
        entry_.RunLayoutHandler("XPComboBoxF1Exit", nullptr, 0);
        // The contract's default volume goes in after the exit handler has run; for an unknown
        // contract the volume is left alone.
        if (k)
            entry_.XPEditF19->SetText(std::to_string(k->DefVol));
        break;
    }
    default: break;
    }
}

// ---- closing orders ------------------------------------------------------------------------

void TRowEntry::ClosePosition(const InvestorPosition_Lite& p)
{
    const std::string code = CodeOf(p.Code, sizeof p.Code);
    const bool longSide = p.Direction == '2';
    // The flag and both hedge boxes are set together so that they agree; a box that is not loaded
    // is skipped.
    entry_.OrderHedgeFlag = p.HedgeFlag;
    for (TXPComboBox* hedge : {entry_.ComboBoxHedge, entry_.ComboBoxHedge2})
        if (hedge)
            hedge->SetItemIndex(HedgeItem(p.HedgeFlag));
    if (Mode() == 0) {
        // Part 2 asks for "转今", part 1 for "转昨" and any other for "转让". If the list has no fitting
        // item, the record is still loaded and Finish tells the user to choose.
        ChooseOffset(p.Part == 2 ? kOffsetCloseToday : p.Part == 1 ? kOffsetCloseYesterday : kOffsetClose);
        if (LoadStandardRecord(code, p.HedgeFlag)) {
            // Only the button that closes the position stays enabled: XPButton1033 for a long one,
            // XPButton1032 for a short one.
            entry_.XPButton1032->SetEnabled(!longSide);
            entry_.XPButton1033->SetEnabled(longSide);
        }
    } else if (Mode() == 1 && entry_.ComboBox1) {
        // The contract first: a new one enables every key, which would undo the close's one key.
        if (LoadKeyboardRecord(code, p.HedgeFlag)) {
            // A long position of part 2 is closed by the sell key for offset '3'; all other keys
            // are disabled.
            TXPButton* only = KeyboardButton(longSide ? '1' : '0', p.Part == 2 ? '3' : '1');
            for (TXPButton* b : entry_.orderKeys)
                if (b)
                    b->SetEnabled(b == only);
        }
    }
    entry_.SetDefaultVolume(kVolumePositionRow);
    Finish();
    // The bar is tried first and the chart quote last, so the quote gets the pointer when both
    // apply.
    PointAtBar(longSide ? '1' : '0', p.Part == 2 ? '3' : '1');
    PointAtChartQuote(p);
}

void TRowEntry::CloseFilledOrder(const CKestOrderField& o)
{
    const std::string code = CodeOf(o.Code, sizeof o.Code);
    const CContractInfo* k = TOrderEntry::FindContractOf(code);
    // An unknown contract is closed with flag '1'.
    const bool today = k && NeedsCloseToday(k->ExchangeId);
    const char back = o.Direction == '0' ? '1' : '0';
    if (Mode() == 0) {
        ChooseOffset(today ? kOffsetCloseToday : FlagOneKind());
        // Unlike a position's close, this only points at the closing button and leaves the enabled
        // state of the others as it is.
        if (LoadStandardRecord(code, o.HedgeFlag))
            PointAt(back == '1' ? entry_.XPButton1033 : entry_.XPButton1032);
    } else if (Mode() == 1 && entry_.ComboBox1) {
        if (LoadKeyboardRecord(code, o.HedgeFlag))
            PointAt(KeyboardButton(back, today ? '3' : '1'));
    }
    entry_.SetDefaultVolume(kVolumeOrderRow);
    Finish();
    PointAtBar(back, today ? '3' : '1');
}

void TRowEntry::PrepareModifiedOrder(const CKestOrderField& o)
{
    const std::string code = CodeOf(o.Code, sizeof o.Code);
    if (Mode() == 0) {
        // Flag '1' and all flags not listed go by the name that the lists give flag '1'.
        ChooseOffset(o.OffsetFlag == '0'   ? kOffsetOpen
                     : o.OffsetFlag == '3' ? kOffsetCloseToday
                     : o.OffsetFlag == '6' ? kOffsetCloseTodayFirst
                     : o.OffsetFlag == '4' ? kOffsetCloseYesterday
                                           : FlagOneKind());
        SetStandardContract(code);
        EmptyStandardPrice();
        if (!Collapsed()) {
            entry_.XPEdit1002->SetFocus();
            PointAt(o.Direction == '0' ? entry_.XPButton1032 : entry_.XPButton1033);
        }
    } else if (Mode() == 1 && entry_.ComboBox1) {
        SetKeyboardContract(code);
        // An order for 10 with 4 traded is entered again with the remaining 6. When nothing
        // remains, the contract's default volume is used, or 1 if the contract is unknown, held
        // within the up-down's range where there is one.
        int volume = o.Volume - o.TradedVolume;
        if (volume < 1) {
            const CContractInfo* k = TOrderEntry::FindContractOf(code);
            volume = k ? k->DefVol : 1;
            if (entry_.UpDown1)
                volume = std::clamp(volume, entry_.UpDown1->Min, entry_.UpDown1->Max);
        }
        if (entry_.XPEdit1)
            entry_.XPEdit1->SetText(std::to_string(volume));
        // The edit and the up-down get the same number, so the next step starts from the volume
        // shown.
        if (entry_.UpDown1)
            entry_.UpDown1->SetPosition(volume);
        EmptyKeyboardPrice();
        if (!Collapsed()) {
            FocusKeyboardPrice();
            // The keys know three offsets, so every flag but '0' and '3' is sent to the plain
            // close key.
            PointAt(KeyboardButton(o.Direction, o.OffsetFlag == '0' ? '0' : o.OffsetFlag == '3' ? '3' : '1'));
        }
    }
    Finish();
    PointAtBar(o.Direction, o.OffsetFlag == '0' ? '0' : o.OffsetFlag == '3' ? '3' : '1');
}

// The keyboard pane focuses its price when it is next activated; off the
// F1-F4 pages the navigation takes the focus meanwhile.
void TRowEntry::FocusKeyboardPrice()
{
    if (entry_.Panel12 && entry_.XPEdit2)
        entry_.RefocusOrderPane(entry_.Panel12, entry_.XPEdit2);
}

void TRowEntry::PointAtBar(char direction, char offset)
{
    // The bar stands in for the pane in modes 0 and 1 while the pane is collapsed. The loading
    // methods point into the pane only when it is open, so the two never compete.
    if (Mode() > 1 || !Collapsed() || !entry_.layouts || !entry_.layouts->bar)
        return;
    const QuickDealBar& bar = *entry_.layouts->bar;
    if (!bar.PanelQuickDeal->Visible())
        return;
    // SetFocus on a control that cannot take the focus raises an exception in the VCL, hence the
    // test.
    if (bar.XPPriceEdit2->CanFocus())
        bar.XPPriceEdit2->SetFocus();
    const bool buy = direction == '0';
    // The six buttons follow the same scheme as the keyboard keys: a sell with offset '3' gives
    // XPButton45.
    PointAt(offset == '0'   ? (buy ? bar.XPButton42 : bar.XPButton43)
            : offset == '3' ? (buy ? bar.XPButton44 : bar.XPButton45)
                            : (buy ? bar.XPButton46 : bar.XPButton47));
}

// In the chart-price mode the pointer waits on the quote that closes the
// position: the best bid for a long one, the best ask for a short one.
void TRowEntry::PointAtChartQuote(const InvestorPosition_Lite& p)
{
    if (!chartQuoteRow || GrapPriceMode != 1)
        return;
    POINT at{};
    // When the chart has no such row, the pointer stays where an earlier step put it.
    if (!chartQuoteRow(p.Stock, p.Direction == '2' ? 5 : 4, at))
        return;
    // The target is a place in the chart and not a control, so an earlier control is forgotten.
    pointedAt = nullptr;
    pointedAtScreen = at;
    SetCursorPos(at.x, at.y);
}

void TRowEntry::PriceLabelClick(TLabel* label)
{
    if (!label || !entry_.XPEdit2)
        return;
    std::string text = label->Caption().substr(0, 15);
    // Leading blanks go, so "  3512.5" becomes "3512.5". A caption of blanks alone gives npos,
    // which min turns into the full length, and the text ends up empty.
    text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
    // atof yields 0 for a caption without a number, and the price is then left as it was. The text
    // is copied as shown, which keeps its decimals.
    if (std::atof(text.c_str()) > 0.0001)
        entry_.XPEdit2->SetText(text);
}

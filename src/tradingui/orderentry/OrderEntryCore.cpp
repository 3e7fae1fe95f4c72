// The order entry's state and the ways an instrument or a price gets into it.
#include "tradingui/orderentry/TOrderEntry.h"

#include "foundation/ConfigureMgr.h"
#include "foundation/GrapPriceMode.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "platform/Ini.h"
#include "platform/Text.h"
#include "trading/engine/CTradeEngine.h"
#include "trading/link/LinkPort.h"
#include "trading/records/TradeLists.h"
#include "tradingui/orderentry/OrderPrices.h"
#include "tradingui/panel/TTradePanel.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

// A COLORREF holds its bytes as 0x00BBGGRR, so red is the lowest byte.
constexpr COLORREF kRed = 0x0000FF;

bool StartsWithArbitrageFuture(const char* code)
{
    // The exact two-byte forms of the views' rule.
    return !std::strncmp(code, "IF", 2) || !std::strncmp(code, "if", 2) || !std::strncmp(code, "TF", 2) ||
           !std::strncmp(code, "tf", 2);
}

// Wider than the rule above: it ignores case, so "If" passes too, and it also takes IH.
// SelectHedgeOfRecord uses this one, SelectOrderInstrument the other. The code must not be null.
bool StartsWithListArbitrageFuture(const char* code)
{
    return !strncasecmp(code, "IF", 2) || !strncasecmp(code, "IH", 2) || !strncasecmp(code, "TF", 2);
}

} // namespace

// Both references are kept, so the panel and the engine must outlive the order entry.
TOrderEntry::TOrderEntry(TTradePanel& p, CTradeEngine& e) : panel(p), engine(e) {}

TOrderEntry::~TOrderEntry() = default;

std::vector<std::pair<const char*, TControl*>> TOrderEntry::Build()
{
    Panel1012 = panel.Panel1012;
    Panel12 = panel.Panel12;
    PanelF22 = panel.PanelF22;
    BuildStandardLayout();
    BuildKeyboardLayout();
    BuildFastPanel();
    BuildQuickDealBar();
    WireStandardHandlers();
    std::vector<std::pair<const char*, TControl*>> names = {
        {"ComboBox1001", ComboBox1001}, {"ComboBoxHedge2", ComboBoxHedge2}, {"ComboBox1002", ComboBox1002},
        {"XPButton1026", XPButton1026}, {"XPEdit1001", XPEdit1001}, {"UpDown1001", UpDown1001},
        {"ComboBox1005", ComboBox1005}, {"XPEdit1002", XPEdit1002}, {"XPUpDown1003", XPUpDown1003},
        {"Label1003", Label1003}, {"Label11", Label11}, {"Label1005", Label1005}, {"XPButton1002", XPButton1002},
        {"XPButton1032", XPButton1032}, {"XPButton1033", XPButton1033}, {"XPButton128", XPButton128},
        {"Panel22", Panel22}, {"XPListBox1012", XPListBox1012},
        {"OwnerDrawPanel1", OwnerDrawPanel1}, {"ComboBox1", ComboBox1}, {"ComboBox5", ComboBox5},
        {"XPEdit2", XPEdit2}, {"XPEdit1", XPEdit1}, {"UpDown1", UpDown1}, {"ComboBoxHedge", ComboBoxHedge},
        {"Label9", Label9}, {"Label20", Label20}, {"Label36", Label36}, {"XPEdit6", XPEdit6},
        {"XPButton32", orderKeys[0]}, {"XPButton33", orderKeys[1]}, {"XPButton34", orderKeys[2]},
        {"XPButton2", orderKeys[3]}, {"XPButton37", orderKeys[4]}, {"XPButton35", orderKeys[5]},
        {"XPButton39", XPButton39}, {"PanelF24", PanelF24}, {"XPComboBoxF1", XPComboBoxF1},
        {"XPPriceEditF7", XPPriceEditF7}, {"XPEditF19", XPEditF19}, {"XPUpDownF13", XPUpDownF13},
        {"XPComboBoxF9", XPComboBoxF9}, {"XPComboBoxF10", XPComboBoxF10}, {"LabelF65", LabelF65},
        {"LabelF66", LabelF66},
    };
    AppendLayoutNames(names);
    // Controls that were not created are still null here. The filter runs after AppendLayoutNames,
    // so its entries are covered too and the caller gets no null control.
    names.erase(std::remove_if(names.begin(), names.end(), [](const auto& n) { return !n.second; }), names.end());
    return names;
}

int TOrderEntry::Mode() const
{
    return panel.Mode();
}

// ---- look-ups ----------------------------------------------------------------------------

CContractInfo* TOrderEntry::FindContractOf(const std::string& code)
{
    if (code.empty() || !ContractTable)
        return nullptr;
    return FindContract(code.substr(0, 32).c_str());
}

CContractInfo* TOrderEntry::EntryContract() const
{
    // The keyboard and fast panes may not have been built, so their fields are checked first.
    // Modes 0 and 3 share the standard pane's field.
    switch (Mode()) {
    case 1:
        return ComboBox1 ? FindContractOf(ComboBox1->Text()) : nullptr;
    case 2:
        return XPComboBoxF1 ? FindContractOf(XPComboBoxF1->Text()) : nullptr;
    default:
        return FindContractOf(ComboBox1001->Text());
    }
}

// Gives a pointer into the market's own quote array, not a copy. It is null when the market number
// is out of range, the market or its quotes are absent, or the index is past the capacity, so
// callers must check it.
RealQuoteRecord* TOrderEntry::QuoteOf(STKPTR p)
{
    TMarketData* m = p.market < MarketCount ? Markets[p.market] : nullptr;
    return m && m->quotes && p.index < m->capacity ? &m->quotes[p.index] : nullptr;
}

const NameTableEntry* TOrderEntry::EntryOf(STKPTR p)
{
    if (p.market >= MarketCount || p.group == 255)
        return nullptr;
    return GetCodeRecord(p);
}

// The rows stand as 投机, 保值, 套利, but their flags are '1', '3', '2': row 1 gives '3'.
// SelectHedgeOfRecord holds the reverse mapping, and the two must change together.
char TOrderEntry::HedgeOfItem(int item)
{
    return item == 0 ? '1' : item == 1 ? '3' : '2';
}

int TOrderEntry::FindOffsetItem(const std::string& text) const
{
    TStrings* items = ComboBox1002->Items();
    for (int i = 0; i < items->Count(); ++i)
        if (items->Strings(i) == text)
            return i;
    return -1;
}

// ---- the link record ---------------------------------------------------------------------

void TOrderEntry::SendLinkRecord(STKPTR instrument, uint8_t flag, double price)
{
    if (instrument.market >= MarketCount || !Markets[instrument.market])
        return;
    TMarketData* market = Markets[instrument.market];
    if (!market->IsTradeCodeGroup(instrument.group))
        return;
    const TradeCodeEntry* trade = GetTradeCode(instrument);
    if (!trade || !trade->code[0])
        return;
    // One byte longer than the field and zero-filled, so a code that uses the full width still
    // ends in a zero.
    char code[sizeof trade->code + 1] = {};
    std::memcpy(code, trade->code, sizeof trade->code);
    char shortCode[8];
    LinkShortCode(market->marketId, code, shortCode);
    TradingLink().SendCode(code, shortCode, flag, 0, price);
}

// ---- hedge choices -----------------------------------------------------------------------

void TOrderEntry::RebuildHedgeItems(bool arbitrage)
{
    for (TXPComboBox* combo : {ComboBoxHedge2, ComboBoxHedge}) {
        if (!combo)
            continue;
        TStrings* items = combo->Items();
        // The count checks make repeated calls harmless: 套利 is the third row, added only while
        // there are fewer than three and deleted only while a third exists.
        if (arbitrage && items->Count() < 3)
            items->Add(u8"套利"_gbk);
        if (!arbitrage && items->Count() > 2) {
            // Only a trader who had 套利 falls back to 投机; 保值 stays.
            if (combo->ItemIndex() == 2)
                combo->SetItemIndex(0);
            items->Delete(2);
        }
    }
}

// DefaultHeage is a row index, not a flag character, and is checked against the rows present now.
// RebuildHedgeItems therefore has to run first: with only two rows, a default of 2 is ignored and
// the current choice stays.
void TOrderEntry::ApplyDefaultHedge(const CContractInfo& contract)
{
    if (OnlySpeculation ||
        contract.DefaultHeage < 0 || contract.DefaultHeage >= ComboBoxHedge2->Items()->Count())
        return;
    ComboBoxHedge2->SetItemIndex(contract.DefaultHeage);
    if (ComboBoxHedge && contract.DefaultHeage < ComboBoxHedge->Items()->Count())
        ComboBoxHedge->SetItemIndex(contract.DefaultHeage);
}

void TOrderEntry::SetupInvestor()
{
    // '1' is the flag of row 0, which the loop below selects, so the flag and the lists start out
    // in agreement.
    OrderHedgeFlag = '1';
    ApplyOffsetFlagList();
    ApplySiteSwitches();
    for (TXPComboBox* combo : {ComboBoxHedge2, ComboBoxHedge})
        if (combo && combo->Items()->Count() > 0)
            combo->SetItemIndex(0);
    LastMaxVolumeQueryTick = 0;
    LastMaxVolumeQueryCode.clear();
}

// What the site allows: market orders in the standard pane's price types and
// the maximum-volume query of the standard and keyboard panes.
void TOrderEntry::ApplySiteSwitches()
{
    // A speculation-only account has no hedge to choose: every order goes as 投机.
    OnlySpeculation = ConfigureMgr::Instance()->GetInt(7, "Trade", "OnlySpeculation", 0) != 0;
    for (TXPComboBox* combo : {ComboBoxHedge2, ComboBoxHedge})
        if (combo)
            combo->SetVisible(!OnlySpeculation);
    // Rebuilt from empty, so a second call adds no duplicates and 限价 is row 0 even where market
    // orders are not allowed. A missing AllowMarketPrice counts as allowed.
    TStrings* types = ComboBox1005->Items();
    types->Clear();
    types->Add(u8"限价"_gbk);
    if (GetPrivateProfileInt("UI", "AllowMarketPrice", 1, kConsignTemplate) != 0)
        types->Add(u8"市价"_gbk);
    ComboBox1005->SetItemIndex(0);
    const bool maxVolume = ConfigureMgr::Instance()->GetInt(8, "Option", "AllowQuaryMaxVol", 1) != 0;
    XPButton1026->SetEnabled(maxVolume);
    if (XPButton39)
        XPButton39->SetEnabled(maxVolume);
}

// The standard pane's offsets as the template lists them; a chart-price
// mode keeps the pane's own three rows. The list starts on "订立".
void TOrderEntry::ApplyOffsetFlagList()
{
    if (GrapPriceMode == 0) {
        const std::string list =
            GetPrivateProfileString("UI", "OffsetFlagList", u8"订立,转让"_gbk, kConsignTemplate).substr(0, 49);
        TStrings* items = ComboBox1002->Items();
        items->Clear();
        // Empty pieces are skipped. For "A,,B" (size 4), start 0 adds A, start 2 finds a comma at
        // once and adds nothing, start 3 finds none, so end becomes 4 and B is added; start 5 then
        // ends the loop. Without the min, a search that finds no comma would leave end at npos.
        for (size_t start = 0; start <= list.size();) {
            const size_t end = std::min(list.find(',', start), list.size());
            if (end > start)
                items->Add(list.substr(start, end - start));
            start = end + 1;
        }
        // A list that yields no rows still gets a drop-down height of one.
        ComboBox1002->DropDownCount = std::max(items->Count(), 1);
    }
    ComboBox1002->SetItemIndex(OpenOffsetItem());
}

void TOrderEntry::SelectHedgeOfRecord(char hedge, const char* code)
{
    const int index = hedge == '2' ? 2 : hedge == '3' ? 1 : 0;
    // Rows come before the selection, since 套利 can only be chosen once its row exists. A null code
    // counts as no arbitrage. If the flag is '2' but the row is absent, the index check below
    // leaves the selection alone.
    RebuildHedgeItems(code && StartsWithListArbitrageFuture(code));
    if (index < ComboBoxHedge2->Items()->Count()) {
        ComboBoxHedge2->SetItemIndex(index);
        if (ComboBoxHedge && index < ComboBoxHedge->Items()->Count())
            ComboBoxHedge->SetItemIndex(index);
    }
    // Called directly, so the change handling runs even when the row stayed the same.
    ComboBoxHedge2Change();
    ComboBoxHedge2->SetTag(1);
}

// ---- an instrument from a view -----------------------------------------------------------

bool TOrderEntry::SelectOrderInstrument(STKPTR instrument, bool linkRecord)
{
    // Sent before any look-up, so the link gets the instrument even when no contract matches.
    // SelectOrderPrice passes false because it has already sent its own record with the price.
    if (linkRecord)
        SendLinkRecord(instrument, 0, 0);
    // Without a contract list the entry is left untouched.
    if (!ContractTable || ContractCount <= 0)
        return false;
    const int mode = Mode();
    if (mode == 3)
        ShowHeldPositions();
    // The index is kept, not just the pointer, because the fast pane selects its row by it.
    int found = -1;
    for (int i = 0; i < ContractCount; ++i)
        if (SameOrderInstrument(ContractTable[i].Stock, instrument)) {
            found = i;
            break;
        }
    const CContractInfo* contract = found >= 0 ? &ContractTable[found] : nullptr;

    // The order matters: first the rows, then the contract's default among them, then the change
    // handling for the result.
    RebuildHedgeItems(contract && StartsWithArbitrageFuture(contract->Code));
    if (contract)
        ApplyDefaultHedge(*contract);
    ComboBoxHedge2Change();

    // The hedge steps above have already run, so choosing the same instrument again still puts
    // back the contract's default hedge.
    if (IsOrderInstrumentValid(OrderInstrument) && SameOrderInstrument(OrderInstrument, instrument)) {
        // Already in the entry: nothing the trader typed is reset.
        ShowPositionOf(instrument);
        return contract != nullptr;
    }
    // changing_ marks the time in which the code itself writes to the fields. Each stretch that
    // raises it must lower it again before leaving.
    changing_ = true;
    if (XPEdit6)
        XPEdit6->SetText("");
    Label1005->SetCaption("");
    if (LabelF65)
        LabelF65->SetCaption("");
    if (LabelF66)
        LabelF66->SetCaption("");
    if (Label9)
        Label9->SetCaption(u8"可 开: "_gbk);
    changing_ = false;

    if (!contract) {
        // Only the current pane is emptied. The volume goes back to 1 in both the edit and its
        // spinner, so the two stay equal, and the instrument is invalidated so the old one cannot
        // remain behind an empty field.
        changing_ = true;
        if (mode == 1 && ComboBox1) {
            ComboBox1->SetText("");
            XPEdit1->SetText("1");
            UpDown1->SetPosition(1);
        } else if (mode == 2 && XPComboBoxF1) {
            XPComboBoxF1->SetItemIndex(-1);
            XPComboBoxF1->SetText("");
            XPEditF19->SetText("1");
            XPComboBoxF9->SetItemIndex(0);
            XPComboBoxF10->SetItemIndex(0);
            XPPriceEditF7->SetText("");
        } else if (mode == 0 || mode == 3) {
            ComboBox1001->SetText("");
            XPEdit1001->SetText("1");
            UpDown1001->SetPosition(1);
        }
        changing_ = false;
        OrderInstrument = InvalidOrderInstrument();
        UpdateOrderQuote(InvalidOrderInstrument(), nullptr);
    } else {
        const std::string code(contract->Code, strnlen(contract->Code, sizeof contract->Code));
        if (mode == 1 && ComboBox1) {
            changing_ = true;
            ComboBox1->SetText(code);
            // Clamped once and written to both controls, so the edit and the spinner agree. With a
            // Min of 1, a DefVol of 0 gives 1.
            const int v = std::clamp(contract->DefVol, UpDown1->Min, UpDown1->Max);
            XPEdit1->SetText(std::to_string(v));
            UpDown1->SetPosition(v);
            changing_ = false;
            OrderInstrument = contract->Stock;
            UpdateOrderQuote(OrderInstrument, nullptr);
        } else if (mode == 2 && XPComboBoxF1) {
            changing_ = true;
            // The fast pane's list can be shorter than the contract table. A row past its end
            // becomes -1, and the code is still written as text on the next line.
            XPComboBoxF1->SetItemIndex(found < XPComboBoxF1->Items()->Count() ? found : -1);
            XPComboBoxF1->SetText(code);
            XPEditF19->SetText(std::to_string(contract->DefVol));
            XPComboBoxF9->SetItemIndex(0);
            XPComboBoxF10->SetItemIndex(0);
            XPPriceEditF7->SetText("");
            changing_ = false;
            fastPriceFollows = true;
            OrderInstrument = contract->Stock;
            UpdateOrderQuote(OrderInstrument, nullptr);
        } else {
            changing_ = true;
            ComboBox1001->SetText(code);
            changing_ = false;
            // Set before the click and before the volume and position calls below, which work on
            // the instrument now in the entry.
            OrderInstrument = contract->Stock;
            XPButton1002Click();
            // Comes after the click because Label1005 was emptied further up; shown earlier, the
            // warning would be wiped.
            if (engine.settings.ExpressOrder)
                ShowExpressWarning();
        }
        SetDefaultVolume(kVolumeOffset);
        ShowClosableVolume();
        ShowPositionOf(OrderInstrument);
    }
    // Runs with or without a contract, so a price typed in the keyboard pane gives way to the
    // default word: counterparty for a DefaultPrice of 0, queue for any other value.
    KbdPriceKeyword = engine.settings.DefaultPrice;
    if (XPEdit2) {
        changing_ = true;
        XPEdit2->SetText(PriceKeywordText(engine.settings.DefaultPrice == 0 ? kKeyCounterparty : kKeyQueue));
        changing_ = false;
    }
    SyncQuickDealPanel(kSyncAll);
    return contract != nullptr;
}

bool TOrderEntry::SelectOrderPrice(STKPTR instrument, double price, uint8_t linkFlag)
{
    // The record goes out first, so the link gets the price even if the selection below fails.
    SendLinkRecord(instrument, linkFlag, price);
    const int mode = Mode();
    if (mode == 0 || mode == 3) {
        const int item = ComboBox1002->ItemIndex();
        // In mode 0 the click always comes first. In mode 1 it comes only with no offset chosen,
        // or with one of the first three rows while both order buttons are enabled; row 1 with the
        // sell button disabled keeps the pane as it is. Other modes skip it.
        if (GrapPriceMode == 0 ||
            (GrapPriceMode == 1 && (item < 0 || (item < 3 && XPButton1032->Enabled() && XPButton1033->Enabled()))))
            XPButton1002Click();
    }
    // Must come before the price is written, because the selection puts the default word back into
    // XPEdit2. Without a contract no price is written.
    if (!SelectOrderInstrument(instrument, false))
        return false;
    const NameTableEntry* entry = EntryOf(instrument);
    // Two decimals stand in when the instrument has no name table entry.
    const std::string text = FormatOrderPrice(price, entry ? entry->decimals : 2);
    // The fast pane (mode 2) gets no price here, only the instrument.
    if (mode == 0 || mode == 3)
        XPEdit1002->SetText(text);
    else if (mode == 1 && XPEdit2)
        XPEdit2->SetText(text);
    // Synchronised again, since the call inside SelectOrderInstrument ran before the price was in
    // its field.
    SyncQuickDealPanel(kSyncAll);
    return true;
}

void TOrderEntry::ClickEnabledOrderButton()
{
    const int item = ComboBox1002->ItemIndex();
    const int kind = item >= 0 ? GetOffsetKind(ComboBox1002->Items()->Strings(item)) : kOffsetNone;
    // Relies on the order of the kOffset constants: kinds below kOffsetCloseToday are not pressed
    // automatically. A list with nothing selected counts as kOffsetNone.
    if (kind < kOffsetCloseToday)
        return;
    const bool buy = XPButton1032->Enabled(), sell = XPButton1033->Enabled();
    // Only one side can close: press it. Both or neither: no guess.
    if (buy == sell)
        return;
    // One handler serves both sides, and the button passed as the sender tells it which was
    // pressed.
    XPButton1032Click(buy ? XPButton1032 : XPButton1033);
}

void TOrderEntry::ShowExpressWarning()
{
    ShowMessageLine(u8"警告: 按下买入或卖出将直接下单"_gbk, kRed);
}

void TOrderEntry::ShowMessageLine(const std::string& text, COLORREF color)
{
    Label1005->Font()->SetColor(TColor(color));
    Label1005->SetCaption(text);
    // The label may be hidden, so setting the caption alone would not be enough.
    Label1005->Show();
}

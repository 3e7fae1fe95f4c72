// The status-bar page: the three instruments the status bar shows, stored in
// Setting.ini [StatusBar] as "name,market id,code,quantity".
#include "shell/QuoteOptionDlg.h"

#include "controls/FormLayout.h"
#include "controls/XPButton.h"
#include "controls/XPComboBox.h"
#include "controls/XPEdit.h"
#include "foundation/ConfigureMgr.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "options/CommonCalculator.h"
#include "views/SelStockDlg.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kSettings = 4;
constexpr int kRowTop = 40;
constexpr int kRowHeight = 32;
constexpr int kNameLeft = 88;
constexpr int kInstrumentLeft = 150;
constexpr int kQuantityLeft = 336;
// The status bar's name column holds four bytes: two Chinese characters.
constexpr int kNameBytes = 4;

// Used for a row with no stored value, in the same four-field form. The first row reads as name 沪,
// market id 1000, code 000001 and quantity index 2, the third entry of the quantity list.
constexpr const char8_t* kDefaultRows[3] = {u8"沪,1000,000001,2", u8"深,1001,399001,2", u8"300,1000,000300,2"};

// The instrument edit's Tag carries the entry's address as an integer. A tag of 0 comes back as
// null, which SaveStatusBarRow takes as a row without an instrument.
NameTableEntry* EntryOf(const StatusBarRow& row)
{
    return reinterpret_cast<NameTableEntry*>(row.instrument->Tag());
}

}  // namespace

void TQuoteOptionDlg::BuildStatusBarPanel()
{
    TPanel* p = StatusBarPanel;
    Make<TLabel>(p, kNameLeft, 16, 40, 16, u8"名称");
    Make<TLabel>(p, kInstrumentLeft, 16, 40, 16, u8"品种");
    Make<TLabel>(p, kQuantityLeft, 16, 40, 16, u8"量/额");
    // These arrays hold the addresses of the named fields, so one loop can create the controls and
    // still fill the separate members. The four arrays must list the rows in the same order.
    TXPEdit** names[] = {&StatusBarStock1Name, &StatusBarStock2Name, &StatusBarStock3Name};
    TXPEdit** instruments[] = {&StatusBarStock1, &StatusBarStock2, &StatusBarStock3};
    TXPComboBox** quantities[] = {&StatusBarStock1Vol, &StatusBarStock2Vol, &StatusBarStock3Vol};
    TXPButton** selects[] = {&StatusBarStock1Select, &StatusBarStock2Select, &StatusBarStock3Select};
    for (int i = 0; i < 3; ++i) {
        // The three rows start at y = 40, 72 and 104.
        const int y = kRowTop + i * kRowHeight;
        char caption[32];
        std::snprintf(caption, sizeof caption, u8"显示品种%d："_gbk.c_str(), i + 1);
        Make<TLabel>(p, 8, y + 4, 80, 16, caption);
        TXPEdit* name = *names[i] = Make<TXPEdit>(p, kNameLeft, y, 56, 22);
        name->SetMaxLength(kNameBytes);
        TXPEdit* instrument = *instruments[i] = Make<TXPEdit>(p, kInstrumentLeft, y, 180, 22);
        // Typing is blocked because the text is just a display of the entry kept in Tag;
        // SetStatusBarInstrument changes both together.
        instrument->SetReadOnly(true);
        TXPComboBox* quantity = *quantities[i] = Make<TXPComboBox>(p, kQuantityLeft, y, 110, 22);
        quantity->SetStyle(csDropDownList);
        // The position in this list is what gets stored as the fourth field, so reordering the
        // items would change the meaning of rows already saved.
        for (const char8_t* item : {u8"成交量", u8"持仓量", u8"成交金额"})
            quantity->Items()->Add(GbkLiteral(item));
        // The box stays off until the row has an instrument, either loaded or picked.
        quantity->SetEnabled(false);
        *selects[i] = Make<TXPButton>(p, kQuantityLeft + 116, y - 1, 46, 24, u8"选择");
    }
}

void TQuoteOptionDlg::LoadStatusBarPage(bool defaultsOnly)
{
    for (int row = 0; row < 3; ++row)
        LoadStatusBarRow(row, defaultsOnly);
}

void TQuoteOptionDlg::LoadStatusBarRow(int row, bool defaultsOnly)
{
    char key[32];
    std::snprintf(key, sizeof key, "Stock%d", row + 1);
    const std::string value =
        ConfigureMgr::Instance()->GetString(kSettings, "StatusBar", key, GbkLiteral(kDefaultRows[row]), defaultsOnly);
    std::vector<std::string> parts;
    CommonCalculator::Split(value, ",", parts);
    // A value without exactly four fields is ignored and the row's controls stay as they are.
    if (parts.size() != 4)
        return;
    const StatusBarRow& r = rows[row];
    r.name->SetText(parts[0]);
    // Switched off before the lookup, so a market or code that cannot be found leaves the row with
    // its name but no selectable quantity.
    r.quantity->SetEnabled(false);
    // The stored field is the market's id, not its position in the market table, so it has to be
    // looked up before the code can be searched in that market.
    TMarketData* market = FindMarketById(static_cast<int16_t>(std::atoi(parts[1].c_str())));
    NameTableEntry* entry = market ? FindCodeInMarketData(parts[2].c_str(), market) : nullptr;
    if (!entry)
        return;
    SetStatusBarInstrument(row, entry);
    r.quantity->SetEnabled(true);
    r.quantity->SetItemIndex(std::atoi(parts[3].c_str()));
}

void TQuoteOptionDlg::SetStatusBarInstrument(int row, NameTableEntry* entry)
{
    // The text shows market and name, cut at 63 bytes if longer. Saving does not read it back; the
    // entry in Tag is what identifies the instrument.
    const StatusBarRow& r = rows[row];
    char text[64];
    std::snprintf(text, sizeof text, "%s/%s", MarketInfoTable[entry->market].name, entry->name);
    r.instrument->SetText(text);
    r.instrument->SetTag(reinterpret_cast<intptr_t>(entry));
}

// One handler serves the three select buttons and finds the row by comparing Sender with each
// button. Cancelling the picker, or picking something without a code record, leaves the row
// untouched.
void TQuoteOptionDlg::SelectInstrumentClick(TObject* Sender)
{
    for (int row = 0; row < 3; ++row) {
        if (rows[row].select != Sender)
            continue;
        STKPTR chosen;
        if (!PickInstrument(Handle(), chosen))
            return;
        NameTableEntry* entry = GetCodeRecord(chosen);
        if (!entry)
            return;
        SetStatusBarInstrument(row, entry);
        // A row that had no instrument gets a quantity to store with it.
        if (!rows[row].quantity->Enabled()) {
            rows[row].quantity->SetEnabled(true);
            // A quantity that was already selected before the box was switched off is kept;
            // without one the first item is taken, so that -1 is not stored.
            if (rows[row].quantity->ItemIndex() < 0)
                rows[row].quantity->SetItemIndex(0);
        }
        return;
    }
}

void TQuoteOptionDlg::SaveStatusBarRow(int row)
{
    const StatusBarRow& r = rows[row];
    const NameTableEntry* entry = EntryOf(r);
    // Without an instrument in a loaded market nothing is written, so the value stored earlier for
    // this row stays. The index is checked against MarketCount before it is used on Markets.
    if (!entry || entry->market >= MarketCount || !Markets[entry->market])
        return;
    char key[32];
    std::snprintf(key, sizeof key, "Stock%d", row + 1);
    // A comma in the name would split the stored value into five parts.
    std::string name = r.name->Text();
    name.erase(std::remove(name.begin(), name.end(), ','), name.end());
    char value[128];
    // The field order must match what LoadStatusBarRow splits. The market goes out as its id,
    // which the loader resolves with FindMarketById.
    std::snprintf(value, sizeof value, "%s,%d,%s,%d", name.c_str(),
                  static_cast<int>(MarketInfoTable[entry->market].id), entry->code, r.quantity->ItemIndex());
    ConfigureMgr::Instance()->WriteString(kSettings, "StatusBar", key, value);
}

/*
 * Fills the status-bar slots from settings and built-in texts, and resolves each to an instrument.
 * Update sizes the slot arrays, then passes each text through SplitSlot and SetSlot; GetCodeRecord
 * looks the stored instrument up again at each call. SetSlot indexes the arrays unchecked, so
 * Update has to run first.
 */
#include "options/SBStockDataCenter.h"

#include "foundation/ConfigureMgr.h"
#include "marketdata/MarketLookup.h"
#include "options/CommonCalculator.h"
#include "platform/Text.h"

#include <cstdio>

namespace {
constexpr int kSlots = 4;
constexpr uint8_t kSettingIni = 4;

// Slots 1 to 3 can be configured; slot 4 is always the reference index.
const std::string& DefaultSlotText(int index)
{
    static const std::string texts[kSlots] = {
        u8"沪,1000,000001,2"_gbk,
        u8"深,1001,399001,2"_gbk,
        "300,1000,000300,2",
        "300,1000,000300,2",
    };
    return texts[index];
}

bool SplitSlot(std::string_view text, std::vector<std::string>& fields)
{
    fields.clear();
    CommonCalculator::Split(text, ",", fields);
    return fields.size() == 4;
}
} // namespace

void SBStockDataCenter::Update(HWND window)
{
    PostDataCenterProgress(window, kProgressStatusBar);
    slotCount = kSlots;
    slotNames.resize(kSlots);
    slotInstruments.resize(kSlots);
    slotStyles.resize(kSlots);
    for (int i = 0; i < kSlots - 1; ++i)
        LoadSlot(i, DefaultSlotText(i));
    // The last slot skips LoadSlot, so no setting can change it.
    SetSlot(kSlots - 1, DefaultSlotText(kSlots - 1));
}

void SBStockDataCenter::LoadSlot(int index, std::string_view defaultText)
{
    char key[24];
    // Keys count from 1: index 0 reads "Stock1".
    std::snprintf(key, sizeof key, "Stock%d", index + 1);
    const std::string text = ConfigureMgr::Instance()->GetString(kSettingIni, "StatusBar", key, defaultText);
    std::vector<std::string> fields;
    SetSlot(index, SplitSlot(text, fields) ? std::string_view(text) : defaultText);
}

void SBStockDataCenter::SetSlot(int index, std::string_view text)
{
    std::vector<std::string> fields;
    // The shape is tested before anything is written, so a refused text leaves name, instrument
    // and style as they were.
    if (!SplitSlot(text, fields))
        return;
    slotNames[index] = fields[0];
    // A slot naming nothing is left out: the old instrument's figures under
    // the new name would show the trader another market's prices.
    slotInstruments[index] = STKPTR();
    // 255 means that no market has this id; the slot then keeps its name but has no instrument.
    const uint8_t market = FindMarketIndex(static_cast<int16_t>(ParseLeadingInt(fields[1])));
    if (market != 255)
        if (NameTableEntry* e = FindCodeInMarket(fields[2].c_str(), market))
            slotInstruments[index] = STKPTR(*e);
    // "300,1000,000300,2" gives the name 300, code 000300 in market 1000, and style 8, because
    // type 2 falls to the default.
    switch (ParseLeadingInt(fields[3])) {
    case 0: slotStyles[index] = 7; break;
    case 1: slotStyles[index] = 59; break;
    default: slotStyles[index] = 8; break;
    }
}

NameTableEntry* SBStockDataCenter::GetCodeRecord(int index) const
{
    const STKPTR p = slotInstruments[index];
    return p.IsValid() ? ::GetCodeRecord(p) : nullptr;
}

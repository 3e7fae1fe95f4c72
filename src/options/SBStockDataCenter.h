// The status-bar index list: four instruments the main frame's status bar
// shows permanently, from Setting.ini [StatusBar] "Stock1".."Stock3".
#pragma once

#include "marketdata/MarketTypes.h"
#include "options/DataCenter.h"

#include <string>
#include <string_view>
#include <vector>

class SBStockDataCenter : public CommonDataCenter {
public:
    void Update(HWND window) override;

    // The setting "Stock<index + 1>", or the default when it does not hold
    // exactly four fields.
    void LoadSlot(int index, std::string_view defaultText);
    // "name,market id,code,type"; a text of another shape changes nothing.
    void SetSlot(int index, std::string_view text);

    // Callers loop over 0 .. slotCount - 1; the index is not checked.
    const std::string& GetName(int index) const { return slotNames[index]; }
    // Null when the slot has no instrument or it no longer exists.
    NameTableEntry* GetCodeRecord(int index) const;
    int32_t GetStyle(int index) const { return slotStyles[index]; }

    int32_t slotCount = 0;
    std::vector<std::string> slotNames;
    std::vector<STKPTR> slotInstruments;
    std::vector<int32_t> slotStyles; // quote column: 7 volume, 59 open interest, 8 turnover
};

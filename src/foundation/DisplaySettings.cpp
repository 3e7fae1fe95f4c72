#include "foundation/DisplaySettings.h"

#include "foundation/ConfigureMgr.h"
#include "foundation/EMem.h"
#include "foundation/FileHelpers.h"
#include "foundation/HotKey.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

int32_t LastTheme = 0;
uint32_t ColorTable[kColorCount];
FontEntry FontTable[kFontCount];
// Before any load: codes 0 to 14 in order, the tick chart hidden.
uint8_t CycleOrderTable[kCycleCount] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
uint8_t CycleShownTable[kCycleCount] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
int32_t MaxDataRecords = 15000;

const char* const kDefaultDetailItems = "31,30,29,28,27,17,18,19,20,21,1,2,3,4,5,6,7,8,9,10,37,38,11,12,13,14";

namespace {

constexpr uint8_t kSettingKind = 4;
constexpr uint8_t kColorFontKind = 2;
constexpr uint8_t kUiKind = 3;
constexpr const char* kDefaultCycleOrder = "0T,11,13,15,115,130,160,1120,1240,0Y,1D,1W,1M,1S,0X";
constexpr size_t kBarRecordSize = 48;

// The token of each period code in the CycleOrder text; a text is matched
// against them in this order.
constexpr const char* kCycleTokens[kCycleCount] = {"T", "1",  "3", "Y", "5", "15",  "30", "60",
                                                   "D", "W", "M", "S", "X", "120", "240"};

void* gBarScratch = nullptr;
InstrumentTypesReader gInstrumentTypes = nullptr;

std::string DetailItemKey(int kind) { return "DetailItem3" + std::to_string(kind); }

} // namespace

void LoadDisplaySettings() {
    LastTheme = ConfigureMgr::Instance()->GetInt(kSettingKind, "Parameter", "LastTheme", 0);
    LoadMaxDataRecords();
    LoadColorScheme(LastTheme);
    LoadFontScheme(LastTheme);
    LoadCycleOrder();
    LoadHotKeys();
}

void LoadMaxDataRecords() {
    MaxDataRecords = ConfigureMgr::Instance()->GetInt(kSettingKind, "Parameter", "MaxDataRecords", 15000);
}

void LoadColorScheme(int theme) {
    const std::string section = "Color" + std::to_string(theme);
    char key[16];
    for (int i = 1; i <= kColorCount; ++i) {
        std::snprintf(key, sizeof key, "COLOR%02d", i);
        ColorTable[i - 1] = static_cast<uint32_t>(ConfigureMgr::Instance()->GetInt(kColorFontKind, section, key, 0));
    }
}

void LoadFontScheme(int theme) {
    const std::string section = "Font" + std::to_string(theme);
    char key[16];
    for (int i = 1; i <= kFontCount; ++i) {
        std::snprintf(key, sizeof key, "FONT%02d", i);
        std::string text =
            ConfigureMgr::Instance()->GetString(kColorFontKind, section, key, u8"0,12,宋体"_gbk).substr(0, 39);
        int style = 0, height = 0;
        char face[40] = {};
        // The face runs to the end of the value: names such as "Courier New" hold spaces.
        int fields = std::sscanf(text.c_str(), "%d,%d, %39[^\r\n]", &style, &height, face);
        if (fields >= 3) TrimRightSpaces(face);
        FontEntry& entry = FontTable[i - 1];
        if (fields >= 1) entry.style = static_cast<uint8_t>(style);
        if (fields >= 2) entry.height = height;
        if (fields >= 3) {
            // A longer face is cut to what the entry holds, never inside a character.
            size_t n = CutGbk(face, sizeof entry.face - 1).size();
            std::memset(entry.face, 0, sizeof entry.face);
            std::memcpy(entry.face, face, n);
        }
    }
}

void LoadCycleOrder() {
    const std::string text =
        ConfigureMgr::Instance()->GetString(kSettingKind, "Parameter", "CycleOrder", kDefaultCycleOrder).substr(0, 63);
    int count = 0;
    for (size_t i = 0; i < text.size() && count < kCycleCount;) {
        const char flag = text[i];
        bool matched = false;
        for (int code = 0; code < kCycleCount && !matched; ++code) {
            std::string_view token = kCycleTokens[code];
            size_t end = i + 1 + token.size();
            if (text.compare(i + 1, token.size(), token) != 0 || (end < text.size() && text[end] != ','))
                continue;
            CycleOrderTable[count] = static_cast<uint8_t>(code);
            CycleShownTable[count] = flag != '0';
            ++count;
            i = std::min(end + 1, text.size());
            matched = true;
        }
        if (!matched) ++i;
        // The first occurrence of a code wins.
        if (count >= 2 && std::count(CycleOrderTable, CycleOrderTable + count - 1, CycleOrderTable[count - 1]) > 0)
            --count;
    }
    for (uint8_t code = 0; code < kCycleCount; ++code) {
        if (std::count(CycleOrderTable, CycleOrderTable + count, code) > 0) continue;
        CycleOrderTable[count] = code;
        CycleShownTable[count] = 0;
        ++count;
    }
}

void SaveCycleOrder() {
    std::string text;
    for (int i = 0; i < kCycleCount; ++i) {
        if (CycleOrderTable[i] >= kCycleCount) continue;
        text += CycleShownTable[i] ? '1' : '0';
        text += kCycleTokens[CycleOrderTable[i]];
        text += ',';
    }
    if (!text.empty()) text.pop_back();
    ConfigureMgr::Instance()->WriteString(kSettingKind, "Parameter", "CycleOrder", text);
}

void* GetBarScratchBuffer() {
    if (!gBarScratch) {
        // A negative limit from the settings must not turn into a huge request.
        size_t records = static_cast<size_t>(std::max<int32_t>(MaxDataRecords, 0));
        gBarScratch = EMemAlloc(records * kBarRecordSize + 100);
    }
    return gBarScratch;
}

void FreeBarScratchBuffer() {
    if (gBarScratch) EMemFree(gBarScratch);
    gBarScratch = nullptr;
}

int PriceColorIndex(int32_t price, int32_t reference) {
    if (price == kInvalidPrice) price = 0;
    if (reference == kInvalidPrice) reference = 0;
    if (price == 0 || price == reference) return kFlatColor;
    return price > reference ? kRiseColor : kFallColor;
}

int DetailItemKindOf(int marketType, int groupType) {
    if (groupType == 202) return 7;
    if (groupType == 102) return 8;
    if (groupType == 204) return 6;
    if (marketType == 6) return 4;
    if (marketType == 0 && groupType != 100 && groupType != 201) return 1;
    if (groupType == 201 || marketType == 2) return 2;
    if (marketType == 3) return 3;
    if (marketType == 4) return 5;
    return 0;
}

void SetInstrumentTypesReader(InstrumentTypesReader reader) { gInstrumentTypes = reader; }

int GetDetailItemKind(int32_t instrument) {
    int marketType = 0, groupType = 0;
    if (!gInstrumentTypes || !gInstrumentTypes(instrument, marketType, groupType)) return 0;
    return DetailItemKindOf(marketType, groupType);
}

void LoadDetailItems(int kind, uint8_t items[kDetailItemCount], bool defaultsOnly) {
    const std::string text = ConfigureMgr::Instance()
                                 ->GetString(kUiKind, "UI", DetailItemKey(kind), kDefaultDetailItems, defaultsOnly)
                                 .substr(0, 1023);
    std::memset(items, 0, kDetailItemCount);
    int count = 0;
    for (size_t start = 0; start < text.size() && count < kDetailItemCount;) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        if (comma > start)
            items[count++] = static_cast<uint8_t>(ParseLeadingInt(std::string_view(text).substr(start, comma - start)));
        start = comma + 1;
    }
}

void LoadDetailItemsOf(int32_t instrument, uint8_t items[kDetailItemCount], bool defaultsOnly) {
    LoadDetailItems(GetDetailItemKind(instrument), items, defaultsOnly);
}

void SaveDetailItems(int kind, const uint8_t items[kDetailItemCount]) {
    std::string text;
    for (int i = 0; i < kDetailItemCount && items[i] != 0; ++i) text += std::to_string(items[i]) + ",";
    if (!text.empty()) text.pop_back();
    ConfigureMgr::Instance()->WriteString(kUiKind, "UI", DetailItemKey(kind), text);
}

void SaveDetailItemsOf(int32_t instrument, const uint8_t items[kDetailItemCount]) {
    SaveDetailItems(GetDetailItemKind(instrument), items);
}

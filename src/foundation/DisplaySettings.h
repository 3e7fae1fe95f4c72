// The process-wide display settings every view reads: the theme's colours and
// fonts, the period order of the period keys, the detail-grid rows per kind of
// instrument and the record limit of the data series.
#pragma once

#include <cstdint>
#include <string>

// A price field without a price holds this value.
constexpr int32_t kInvalidPrice = INT32_MIN;

struct FontEntry {
    uint8_t style;  // bit 0 bold, 1 italic, 2 underline, 3 strike-out
    char face[15];  // NUL-terminated, at most 14 bytes
    int32_t height; // character height in pixels
};
static_assert(sizeof(FontEntry) == 20);

constexpr int kColorCount = 68;
constexpr int kFontCount = 17;
constexpr int kCycleCount = 15;
constexpr int kDetailItemCount = 128;
constexpr int kDetailItemKinds = 9;

extern int32_t LastTheme;
extern uint32_t ColorTable[kColorCount]; // 0x00BBGGRR
extern FontEntry FontTable[kFontCount];
extern uint8_t CycleOrderTable[kCycleCount]; // period codes 0 to 14
extern uint8_t CycleShownTable[kCycleCount]; // 1 shown, 0 hidden
extern int32_t MaxDataRecords;

// The colour slots of prices against their reference.
constexpr int kFallColor = 18;
constexpr int kFlatColor = 19;
constexpr int kRiseColor = 20;

// Loads the theme, record limit, colours, fonts, period order and hot keys.
void LoadDisplaySettings();
void LoadMaxDataRecords();
void LoadColorScheme(int theme);
void LoadFontScheme(int theme);
void LoadCycleOrder();
void SaveCycleOrder();

// Room for MaxDataRecords K-line records of 48 bytes plus 100 bytes, made on
// the first call and kept at that size; FreeBarScratchBuffer releases it at exit.
void* GetBarScratchBuffer();
void FreeBarScratchBuffer();

// kRiseColor when price is above reference, kFallColor below, kFlatColor when
// equal or missing (0 or the invalid-price marker).
int PriceColorIndex(int32_t price, int32_t reference);

// The detail-item kind (0 to 8) of a market type and a group type code.
int DetailItemKindOf(int marketType, int groupType);

// The market model installs this: the market type and the group type code of
// an instrument given as its packed 32-bit handle; false for an unknown one.
using InstrumentTypesReader = bool (*)(int32_t instrument, int& marketType, int& groupType);
void SetInstrumentTypesReader(InstrumentTypesReader reader);
// The kind of an instrument (packed handle); 0 while no reader is installed.
int GetDetailItemKind(int32_t instrument);

// A list of 128 row codes ended by the first 0.
void LoadDetailItems(int kind, uint8_t items[kDetailItemCount], bool defaultsOnly);
void LoadDetailItemsOf(int32_t instrument, uint8_t items[kDetailItemCount], bool defaultsOnly);
void SaveDetailItems(int kind, const uint8_t items[kDetailItemCount]);
void SaveDetailItemsOf(int32_t instrument, const uint8_t items[kDetailItemCount]);

// The shipped default of every detail-item list.
extern const char* const kDefaultDetailItems;

// The pane data record: what a pane keeps while its views come and go, stored
// in page files after the view record.
#pragma once

#include "marketdata/MarketTypes.h"

#include <cstddef>
#include <cstdint>

constexpr int kMaxMainIndicators = 8;
constexpr int kMaxOverlays = 8;
constexpr int kRefLinesPerArea = 16;
constexpr int kParamsPerIndicator = 16;
constexpr int kOverlayNameSize = 32;

// An overlay entry of market 255, group 255, index 0xFFFF ends the list.
STKPTR OverlayEnd();
bool IsOverlayEnd(const STKPTR& p);

#pragma pack(push, 1)
// A reference line of an indicator, as the formula engine lays it out; bytes
// 8 to 15 all 0xFF end an area's list.
struct RefLineBytes {
    uint8_t bytes[16];
};

struct MVCDATA_16 {
    // Zero with the end markers, Property from the settings.
    MVCDATA_16();
    struct Blank {};
    explicit MVCDATA_16(Blank);
    // The end markers of a fresh record (parameter blocks, reference lines, overlays).
    void SetEndMarkers();

    // BlockNames from Blocks; a gone block leaves its name empty.
    void StoreBlockNames();
    // Blocks from BlockNames (the first BlockCount); none found: one id 0.
    void ResolveBlockNames();
    // store: OverlayNames from Overlays; else Overlays from OverlayNames up
    // to the first text naming no instrument.
    void SyncOverlayNames(bool store);

    int32_t BlockCount;
    int32_t CurrentBlock;
    uint16_t Blocks[64];
    int32_t ColumnCount;
    int32_t FixedColumns;
    int32_t SortColumn;
    uint8_t Columns[128];
    int32_t TrendGraphCount;
    int32_t GraphCount;
    char Graphs[6][16];
    char MainIndicators[kMaxMainIndicators][16];
    STKPTR Overlays[kMaxOverlays];
    int32_t ArbitrageKind;
    RefLineBytes RefLines[6][kRefLinesPerArea];
    double Params[6][kParamsPerIndicator];
    double MainParams[kMaxMainIndicators][kParamsPerIndicator];
    uint8_t IsArbitrage;
    uint8_t OverlayMode;
    uint8_t Linked;
    uint8_t ShowInfo;
    float AreaRatios[5];
    char OverlayNames[kMaxOverlays][kOverlayNameSize];
    uint32_t Property;
    uint8_t reserved4156[4];
    char BlockNames[64][16];
};
#pragma pack(pop)

constexpr size_t kPaneDataSize = 5184;
constexpr size_t kPaneData15Size = 4160; // the record without BlockNames
static_assert(sizeof(MVCDATA_16) == kPaneDataSize);
static_assert(offsetof(MVCDATA_16, ColumnCount) == 136);
static_assert(offsetof(MVCDATA_16, TrendGraphCount) == 276);
static_assert(offsetof(MVCDATA_16, Graphs) == 284);
static_assert(offsetof(MVCDATA_16, MainIndicators) == 380);
static_assert(offsetof(MVCDATA_16, Overlays) == 508);
static_assert(offsetof(MVCDATA_16, ArbitrageKind) == 540);
static_assert(offsetof(MVCDATA_16, RefLines) == 544);
static_assert(offsetof(MVCDATA_16, Params) == 2080);
static_assert(offsetof(MVCDATA_16, MainParams) == 2848);
static_assert(offsetof(MVCDATA_16, IsArbitrage) == 3872);
static_assert(offsetof(MVCDATA_16, AreaRatios) == 3876);
static_assert(offsetof(MVCDATA_16, OverlayNames) == 3896);
static_assert(offsetof(MVCDATA_16, Property) == 4152);
static_assert(offsetof(MVCDATA_16, BlockNames) == 4160);

// "%s %s": the market's folder name and the instrument's code; empty when p
// names no instrument.
void InstrumentText(const STKPTR& p, char* out, size_t size);
// The instrument that such a text names; false when the market or the code is gone.
bool FindInstrumentText(const char* text, STKPTR& out);
// The name of block id (empty when gone) into 16 bytes.
void BlockNameOf(int id, char out[16]);
// Ids of the blocks named in names (count entries of 16 bytes), in order;
// none found: one id 0. Returns the number of ids.
int ResolveBlockIds(const char* names, int count, uint16_t* ids, int max);

// What a pane shows: the view kind codes and the view attribute record that
// page files store byte for byte, and the instrument list handed from a
// quote table to the charts.
#pragma once

#include "marketdata/MarketTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum ViewKind : uint16_t {
    VIEW_EMPTY = 0x0000,
    VIEW_TREND = 0x1001,    // trend, or the tick chart with Flags bit 3
    VIEW_KLINE = 0x1002,
    VIEW_RANKING = 0x2000,
    VIEW_REPORT = 0x2001,   // quote table
    VIEW_NEWS = 0x2003,     // news list; a web page when WebUrl is set
    VIEW_F10 = 0x2004,
    VIEW_EXCHANGE = 0x2005, // shown as a quote table
    VIEW_TSTYLE = 0x2006,   // T-shaped option table
};

// Trend Flags: the detail page, the price-volume page, the tick chart, and
// "switch to the tick chart once initialised".
enum : uint32_t { TREND_DETAIL = 1u << 1, TREND_PRICE_VOLUME = 1u << 2, TREND_TICK = 1u << 3, TREND_TICK_PENDING = 1u << 4 };
// K-line Flags: the data window is shown.
enum : uint32_t { KLINE_DATA_WINDOW = 1u << 1 };
// Property bit 15: the user came from a quote table.
constexpr uint32_t kPropertyFromQuote = 0x8000;

constexpr int kMaxViewColumns = 128;
constexpr int kMaxViewBlocks = 64;
constexpr int kMaxViewGraphs = 6;
constexpr int kGraphNameSize = 16;
constexpr int kWebUrlSize = 128;

bool IsChartKind(int kind);        // trend or K-line
bool TakesInstrumentList(int kind); // trend, K-line or F10
bool IsTableKind(int kind);         // quote table or option T-table

// A reference-counted instrument list in one block of the program's
// allocator: the header, then count STKPTR.
struct STKLIST {
    STKPTR* items;   // just behind the header
    int32_t count;
    int32_t holders; // views and records keeping the pointer
};
// A list of copies of count items, held by nobody yet; null when the heap refuses.
STKLIST* NewStkList(const STKPTR* items, int count);
void HoldStkList(STKLIST* list);
// Drops one hold; the list is freed when fewer than one remain. list becomes null.
void ReleaseStkList(STKLIST*& list);
// Lists alive in the process, for leak checks in tests.
int LiveStkLists();

#pragma pack(push, 1)
struct VIEW_ATTR_15 {
    // Zero, then Property from the settings and WebUrl from [News] WebURL1.
    VIEW_ATTR_15();
    // The stored record image: nothing read from settings.
    struct Blank {};
    explicit VIEW_ATTR_15(Blank);

    void LoadProperty();
    void SaveProperty() const;
    bool TickMode() const { return (Flags & TREND_TICK) != 0; }

    uint16_t ViewKind;
    STKPTR Instrument;
    uint8_t reserved6[2];
    int32_t ColumnCount;
    int32_t FixedColumns;
    int32_t SortColumn;
    uint8_t Columns[kMaxViewColumns];
    int32_t BlockCount;
    int32_t CurrentBlock;
    // Entries 60-63 share their bytes with ListIndex and the list slot: a
    // record handed to a chart carries a position there, a quote table blocks.
    union {
        uint16_t Blocks[kMaxViewBlocks];
        struct {
            uint16_t blocksHead[60];
            int32_t ListIndex;
            uint32_t ListSlot; // the 32-bit pointer's bytes; always 0 here
        };
    };
    int32_t GraphCount;
    char Graphs[kMaxViewGraphs][kGraphNameSize];
    uint8_t Cycle;
    uint8_t reserved385[3];
    uint32_t Flags;
    int32_t TableZoom;
    int32_t CycleCount;
    uint8_t DetailItems[128];
    uint32_t Property;
    char WebUrl[kWebUrlSize];
    // Beside the stored image: the list handed to a chart or F10 view.
    STKLIST* List;
};
#pragma pack(pop)

constexpr size_t kViewAttrImage = 660; // bytes stored in page files
static_assert(offsetof(VIEW_ATTR_15, Instrument) == 2);
static_assert(offsetof(VIEW_ATTR_15, ColumnCount) == 8);
static_assert(offsetof(VIEW_ATTR_15, Columns) == 20);
static_assert(offsetof(VIEW_ATTR_15, BlockCount) == 148);
static_assert(offsetof(VIEW_ATTR_15, Blocks) == 156);
static_assert(offsetof(VIEW_ATTR_15, ListIndex) == 276);
static_assert(offsetof(VIEW_ATTR_15, ListSlot) == 280);
static_assert(offsetof(VIEW_ATTR_15, GraphCount) == 284);
static_assert(offsetof(VIEW_ATTR_15, Graphs) == 288);
static_assert(offsetof(VIEW_ATTR_15, Cycle) == 384);
static_assert(offsetof(VIEW_ATTR_15, Flags) == 388);
static_assert(offsetof(VIEW_ATTR_15, TableZoom) == 392);
static_assert(offsetof(VIEW_ATTR_15, CycleCount) == 396);
static_assert(offsetof(VIEW_ATTR_15, DetailItems) == 400);
static_assert(offsetof(VIEW_ATTR_15, Property) == 528);
static_assert(offsetof(VIEW_ATTR_15, WebUrl) == 532);
static_assert(offsetof(VIEW_ATTR_15, List) == kViewAttrImage);

// Fills attr with the defaults of a view kind; 0 for a kind without defaults
// (the record is then zero but for ViewKind, Instrument, CurrentBlock and Property).
int MakeDefaultViewAttr(int kind, VIEW_ATTR_15* attr);

// Indicator names of a comma-separated setting (MainGraph, SubGraph): each
// cut to 15 bytes and trimmed of blanks; empty names stay in their place.
std::vector<std::string> SplitIndicatorNames(const std::string& text);

// The block ids named by Setting.ini [Parameter] SysBlocks, in order, at most
// max; withMembersOnly stops at the first block that has members.
int FindSysBlocks(uint16_t* ids, int max, bool withMembersOnly);

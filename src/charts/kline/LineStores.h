// The two files every K-line pane shares: the lines a user drew
// ("linerec.dat", per instrument and period) and the reference lines of the
// main chart's indicator ("RefLine.dat", per instrument). Each change reads,
// filters and rewrites the whole file at once.
#pragma once

#include "foundation/DateTime.h"

#include <cstddef>
#include <cstdint>
#include <string>

class TTechForm;

constexpr int kMaxDrawnLines = 128;

#pragma pack(push, 1)
struct LKEEPER {
    char IndexName[16];
    int32_t Cycle;
    char Market[9];
    char Code[21];
    uint16_t Kind;
    BarTime Times[2];
    float Prices[2];
    char Text[256];
    int32_t FontSize;
    uint32_t Color;
    int32_t Style;
    char FontFace[32];
};
struct RefLineRecord {
    char Market[9];
    char Code[21];
    uint8_t Flags[16];
    uint8_t Padding[2];
    double Values[16];
};
#pragma pack(pop)
static_assert(sizeof(LKEEPER) == 368);
static_assert(offsetof(LKEEPER, Cycle) == 16 && offsetof(LKEEPER, Market) == 20 && offsetof(LKEEPER, Code) == 29);
static_assert(offsetof(LKEEPER, Kind) == 50 && offsetof(LKEEPER, Times) == 52 && offsetof(LKEEPER, Prices) == 60);
static_assert(offsetof(LKEEPER, Text) == 68 && offsetof(LKEEPER, FontSize) == 324 && offsetof(LKEEPER, Color) == 328);
static_assert(offsetof(LKEEPER, Style) == 332 && offsetof(LKEEPER, FontFace) == 336);
static_assert(sizeof(RefLineRecord) == 176);
static_assert(offsetof(RefLineRecord, Code) == 9 && offsetof(RefLineRecord, Flags) == 30);
static_assert(offsetof(RefLineRecord, Values) == 48);

// "<user folder>linerec.dat" and "<user folder>RefLine.dat".
std::string DrawnLineStorePath();
std::string RefLineStorePath();

void SaveDrawnLines(TTechForm& view);
void RemoveDrawnLineEntries(TTechForm& view);
void LoadDrawnLines(TTechForm& view);
void LoadRefLines(TTechForm& view);
void SaveRefLines(TTechForm& view);
void RemoveRefLineEntry(TTechForm& view);

// Fixed geometry and names of the K-line chart: strips, zoom levels, the
// default height shares and the period names.
#pragma once

#include <cstdint>

constexpr int KLINE_TOP_STRIP = 18;
constexpr int KLINE_TIME_STRIP = 16;
constexpr int KLINE_AREA_TITLE = 17;
constexpr int kMaxAreas = 6;
constexpr int kZoomLevels = 29;
constexpr int kDefaultZoomLevel = 16;
constexpr int kCycleCodes = 15;
constexpr int kDefaultCycle = 8;

struct ZoomStep {
    double width;
    double spacing;
};
// Stored with the precision shown: 1.142857 is not 8/7 to full precision.
constexpr ZoomStep ZoomTable[kZoomLevels] = {
    {0.5, 0},         {0.533333333, 0}, {0.571428571, 0}, {0.61538461, 0}, {0.666666667, 0}, {0.727272727, 0},
    {0.8, 0},         {0.888888889, 0}, {1, 0},           {1.142857, 0},   {1.333333333, 0}, {1.5, 0.1},
    {1.5, 0.5},       {2.166666667, 0.5}, {2.4, 0.8},     {3, 1},          {5, 1},           {5.5, 1.5},
    {6, 2},           {7, 2},           {9, 2},           {11, 2},         {13, 2},          {15, 2},
    {17, 3},          {19, 3},          {21, 3},          {23, 3},         {25, 3},
};

inline double SlotWidth(int zoomLevel)
{
    const ZoomStep& z = ZoomTable[zoomLevel >= 0 && zoomLevel < kZoomLevels ? zoomLevel : kDefaultZoomLevel];
    return z.width + z.spacing;
}

// Cycles 8 to 12 count in days: only the date of their bar times matters.
inline bool IsDayCycle(int cycle) { return cycle >= 8 && cycle <= 12; }

// The period's name as the time strip and the title show it ("7分", "2天").
// GBK, into a buffer of at least 16 bytes.
void CycleName(int cycle, int cycleCount, char* out, int size);

// Index of key in the ascending values or of the first greater one; 0 for an
// empty array or a key not above the first value; n when all are smaller.
uint32_t FindTimeSlot(const uint32_t* values, uint32_t n, uint32_t key);

// The equity curve of a report drawn over the chart background and saved as
// the bitmap the report page shows.
#pragma once

#include <string>

struct EquityScale {
    double min;
    double max;
};

class EquityChart {
public:
    // Plot area on the background picture.
    static constexpr int kLeft = 60, kRight = 365, kTop = 25, kBottom = 182;

    // The value axis for the PriceBegin series: max lifted and min cut to two
    // significant digits; a negative min is cut away from zero; a flat series
    // has max = min + 1 and lies on the bottom edge.
    static EquityScale Scale();
    // The label of level j (0 lowest labelled, 4 the top), in ten thousands.
    static std::string ValueLabel(const EquityScale& s, int j);
    static int YOf(double v, const EquityScale& s);
    // A missing background gives a white one (and a line on stderr); false
    // only when the chart cannot be saved.
    static bool Draw(const std::string& backgroundPath, const std::string& outputPath);
};

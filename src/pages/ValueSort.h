// The value sort of the quote tables: one pass of neighbour exchanges at each
// halving gap, then an exchange sort that only swaps neighbours strictly out
// of order. That last sort is stable, so its result is the stable sort of what
// the gap passes leave, which a merge sort reaches without its quadratic cost.
#pragma once

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

// Sorts values with the parallel rows; largestFirst: descending. Returns
// false, having done only the gap passes, when a value is not a number (no
// strict order exists then; the caller finishes with its exchange sort).
template <class Row>
bool GapPassesThenStableSort(Row* rows, double* values, int count, bool largestFirst)
{
    auto before = [largestFirst](double a, double b) { return largestFirst ? a > b : a < b; };
    // The chains of one gap do not meet, so one sweep in index order is the
    // same as walking them one after another.
    for (int gap = count / 2; gap >= 1; gap /= 2)
        for (int i = gap; i < count; ++i)
            if (before(values[i], values[i - gap])) {
                std::swap(values[i - gap], values[i]);
                std::swap(rows[i - gap], rows[i]);
            }
    if (std::any_of(values, values + count, [](double v) { return std::isnan(v); }))
        return false;
    std::vector<std::pair<double, Row>> pairs(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        pairs[size_t(i)] = {values[i], rows[i]};
    std::stable_sort(pairs.begin(), pairs.end(),
                     [&before](const auto& a, const auto& b) { return before(a.first, b.first); });
    for (int i = 0; i < count; ++i) {
        values[i] = pairs[size_t(i)].first;
        rows[i] = pairs[size_t(i)].second;
    }
    return true;
}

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
    // Values with the row each came from, kept together in one array; the
    // arrays stay for the next sort, so a re-sort on every quote allocates nothing.
    thread_local std::vector<std::pair<double, int>> order;
    thread_local std::vector<Row> from;
    order.resize(static_cast<size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        order[size_t(i)] = {values[i], i};
    // The chains of one gap do not meet, so one sweep in index order is the
    // same as walking them one after another.
    for (int gap = count / 2; gap >= 1; gap /= 2)
        for (int i = gap; i < count; ++i)
            if (before(order[size_t(i)].first, order[size_t(i - gap)].first))
                std::swap(order[size_t(i - gap)], order[size_t(i)]);
    const bool ordered = std::none_of(values, values + count, [](double v) { return std::isnan(v); });
    if (ordered)
        std::stable_sort(order.begin(), order.end(),
                         [&before](const auto& a, const auto& b) { return before(a.first, b.first); });
    from.assign(rows, rows + count);
    for (int i = 0; i < count; ++i) {
        values[i] = order[size_t(i)].first;
        rows[i] = from[size_t(order[size_t(i)].second)];
    }
    return ordered;
}

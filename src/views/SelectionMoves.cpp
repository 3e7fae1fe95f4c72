/*
 * Shifts the selected rows of a list by one place, keeping texts, outside records and selection
 * flags in step, and collects selected row numbers.
 */
#include "views/SelectionMoves.h"

#include "platform/Vcl.h"

#include <algorithm>

void MoveSelectedRows(TCustomListBox* list, int count, bool up, const std::function<void(int, int)>& swapRecords)
{
    count = std::min(count, list->Count());
    std::vector<bool> selected(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        selected[i] = list->Selected(i);
    TStrings* items = list->Items();
    // The flags move with the rows, so the loops below test the current order.
    auto swap = [&](int a, int b) {
        swapRecords(a, b);
        const AnsiString t = items->Strings(a);
        items->SetStrings(a, items->Strings(b));
        items->SetStrings(b, t);
        const bool s = selected[a];
        selected[a] = selected[b];
        selected[b] = s;
    };
    if (up) {
        // Ascending, so a run follows its first row: flags 0,1,1 become 1,0,1 and then 1,1,0.
        for (int i = 1; i < count; ++i)
            if (selected[i] && !selected[i - 1])
                swap(i, i - 1);
    } else {
        for (int i = count - 2; i >= 0; --i)
            if (selected[i] && !selected[i + 1])
                swap(i, i + 1);
    }
    // Reapplied last, as the swaps update only the copied flags.
    for (int i = 0; i < count; ++i)
        list->SetSelected(i, selected[i]);
}

std::vector<int> SelectedRows(TCustomListBox* list)
{
    std::vector<int> rows;
    for (int i = 0; i < list->Count(); ++i)
        if (list->Selected(i))
            rows.push_back(i);
    return rows;
}

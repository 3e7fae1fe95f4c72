// Moving and reading the selection of multi-select lists whose items stand
// for records kept beside the list (block members, columns of a set).
#pragma once

#include <functional>
#include <vector>

class TCustomListBox;

// Moves the selected items one place up or down: a selected item passes an
// unselected neighbour, runs of selected items move together, a run at the
// end does not move. swapRecords exchanges the records of two rows.
void MoveSelectedRows(TCustomListBox* list, int count, bool up, const std::function<void(int, int)>& swapRecords);
// The selected rows in ascending order, read before any item moves.
std::vector<int> SelectedRows(TCustomListBox* list);

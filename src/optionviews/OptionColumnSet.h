// The option tables' column set: one set shared by every option table of the
// process, read from Setting.ini [OpCTableDef] once and written back at exit.
#pragma once

#include "views/ColumnSets.h"

// Null until the first option table is made; never freed.
extern ColumnSetTableType* OptionColumnSet;

// Makes and reads the set when it does not exist yet.
void LoadOptionTableDefs();
// Writes set 0 back; nothing when no option table was ever made.
void SaveOptionTableDefs();
// Drops the set, so that the next table reads Setting.ini again.
void FreeOptionTableDefs();

// The packed sort and scroll state of set 0.
struct PackedSortState {
    int column = 0;
    bool descending = false;
    int side = 0;
    int leftCol = 0;
};
PackedSortState UnpackSortState(int32_t packed);
int32_t PackSortState(const PackedSortState& s);

// The quote tables' 15 column sets, shared by every quote table of the
// process, and the rule that gives a block its set.
#pragma once

#include "pages/PaneData.h"
#include "platform/Gdi.h"

#include <cstdint>
#include <string>

struct BlockRecord;

constexpr int kColumnSets = 15;
constexpr int kMaxSetColumns = 128;

struct ColumnSetTableType {
    int32_t counts[kColumnSets];
    int32_t ids[kColumnSets][kMaxSetColumns];
    int32_t widths[kColumnSets][kMaxSetColumns]; // in digits
    int32_t sort[kColumnSets];
    int32_t fixed[kColumnSets];
};

// The option T-table's set when Setting.ini has none (section OpCTableDef).
// 买价 is as wide as 卖价: a copper option's bid of five figures and a
// decimal must not turn into stars beside an offer that fits.
constexpr const char* kOptionSetIds = "6,10,11,7,59,30,24,25,28,26,29";
constexpr const char* kOptionSetWidths = "8,8,8,8,8,6,6,7,6,7,8";

// Made by the first quote table, written back at shutdown (SaveTableDefs in
// views/ViewServices.h); null before.
extern ColumnSetTableType* ColumnSetTable;

// Fills the table from Setting.ini [TableDef1..15] once; a set whose Count is
// below 1 takes the columns of the pane data record.
void LoadTableDefs(const MVCDATA_16* paneData);

// Comma list into at most count entries; empty fields are skipped and
// entries without a field keep their value. Returns the entries read.
int ParseIntList(int32_t* values, int count, const char* text);
std::string JoinIntList(const int32_t* values, int count);
// The list text cut after its count-th value, as Setting.ini stores it.
std::string CutIntList(const std::string& text, int count);

// 0 to 14.
int ColumnSetOfBlock(const BlockRecord& block);

// The width of the block's widest name in the font selected into dc. Names
// are counted in characters, but one of Latin letters and digits (an index
// option's code) is wider than its count of Chinese halves.
int WidestMemberName(HDC dc, const BlockRecord& block);

// The title a column id shows: "---" for ids outside 0..87.
const char* ColumnTitle(int id);

/*
 * Keeps the column layouts of the quote tables and picks the layout that suits a block.
 * LoadTableDefs must run first: it makes the global table and fills each set from the settings or,
 * where the stored count is below 1, from a pane's columns. SaveTableDefs writes the sets back in
 * the same form, and FreeTableDefs drops them.
 */
#include "views/ColumnSets.h"
#include "views/ViewServices.h"

#include "foundation/ConfigureMgr.h"
#include "marketdata/Blocks.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "pages/QuoteFunctions.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

ColumnSetTableType* ColumnSetTable = nullptr;

namespace {

constexpr const char* kDefaultIds = "0,9,1,3,6,10,11,7,24,8,4,5,12,13,21,2";
constexpr const char* kDefaultWidths = "8,8,8,8,8,8,8,8,8,8,8,8,8,8,8,8";
constexpr int kSettingKind = 0;

std::string Section(int set) { return "TableDef" + std::to_string(set + 1); }

// Without pane data the set gets no columns and a count of 0.
void LoadFromPane(int set, const MVCDATA_16* data)
{
    ColumnSetTableType& t = *ColumnSetTable;
    int count = data ? std::clamp(data->ColumnCount, 0, kMaxSetColumns) : 0;
    for (int k = 0; k < count; ++k) {
        t.ids[set][k] = data->Columns[k];
        t.widths[set][k] = 8;
    }
    t.counts[set] = count;
    t.fixed[set] = data ? data->FixedColumns : 0;
    t.sort[set] = 0;
}

void LoadFromSettings(int set, int count)
{
    ColumnSetTableType& t = *ColumnSetTable;
    ConfigureMgr* cfg = ConfigureMgr::Instance();
    const std::string section = Section(set);
    t.fixed[set] = cfg->GetInt(kSettingKind, section, "FixedCol", 0);
    t.sort[set] = 0;
    int ids = ParseIntList(t.ids[set], kMaxSetColumns, cfg->GetString(kSettingKind, section, "Id", kDefaultIds).c_str());
    // A text without a single id falls back to the default list, so the set is not left empty.
    if (ids == 0)
        ids = ParseIntList(t.ids[set], kMaxSetColumns, kDefaultIds);
    ParseIntList(t.widths[set], kMaxSetColumns, cfg->GetString(kSettingKind, section, "ColWidth", kDefaultWidths).c_str());
    // A count beyond the ids the list gave would show columns of id -1.
    t.counts[set] = std::min(count, ids);
    t.fixed[set] = std::clamp(t.fixed[set], 0, t.counts[set]);
}

} // namespace

// Empty fields are skipped, not stored as 0: "8,,9" gives 8 and 9 and returns 2. Entries past the
// returned number are left as they were, and a null text counts as empty.
int ParseIntList(int32_t* values, int count, const char* text)
{
    int n = 0;
    const char* p = text ? text : "";
    while (*p && n < count) {
        const char* end = std::strchr(p, ',');
        const size_t len = end ? static_cast<size_t>(end - p) : std::strlen(p);
        if (len > 0)
            values[n++] = ParseLeadingInt(std::string_view(p, len));
        if (!end)
            break;
        p = end + 1;
    }
    return n;
}

std::string JoinIntList(const int32_t* values, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i) {
        if (i)
            out += ',';
        out += std::to_string(values[i]);
    }
    return out;
}

// Cuts the text before the comma that follows the wanted number: "0,9,1,3" with 2 ends at the
// second comma and gives "0,9". A list with fewer commas comes back whole.
std::string CutIntList(const std::string& text, int count)
{
    if (count <= 0)
        return {};
    int commas = 0;
    for (size_t i = 0; i < text.size() && i < 256; ++i)
        if (text[i] == ',' && ++commas == count)
            return text.substr(0, i);
    return text;
}

void LoadTableDefs(const MVCDATA_16* paneData)
{
    // Only the first call loads; pane data passed later has no effect until FreeTableDefs has run.
    if (ColumnSetTable)
        return;
    ColumnSetTable = new ColumnSetTableType;
    // Filling with 0xFF makes each 32-bit entry -1, which ColumnTitle shows as "---".
    std::memset(ColumnSetTable, 0xFF, sizeof *ColumnSetTable);
    for (int set = 0; set < kColumnSets; ++set) {
        const int count = ConfigureMgr::Instance()->GetInt(kSettingKind, Section(set), "Count", 16);
        if (count < 1)
            LoadFromPane(set, paneData);
        else
            LoadFromSettings(set, std::min(count, kMaxSetColumns));
    }
}

// A set saved with a count of 0 is taken from the pane at the next load.
void SaveTableDefs()
{
    if (!ColumnSetTable)
        return;
    ConfigureMgr* cfg = ConfigureMgr::Instance();
    const ColumnSetTableType& t = *ColumnSetTable;
    for (int set = 0; set < kColumnSets; ++set) {
        const std::string section = Section(set);
        cfg->WriteString(kSettingKind, section, "ver", "0401");
        cfg->WriteInt(kSettingKind, section, "Count", t.counts[set]);
        cfg->WriteInt(kSettingKind, section, "FixedCol", t.fixed[set]);
        cfg->WriteString(kSettingKind, section, "Id", CutIntList(JoinIntList(t.ids[set], kMaxSetColumns), t.counts[set]));
        cfg->WriteString(kSettingKind, section, "ColWidth",
                         CutIntList(JoinIntList(t.widths[set], kMaxSetColumns), t.counts[set]));
    }
}

// With the pointer null again, LoadTableDefs can read the settings anew.
void FreeTableDefs()
{
    delete ColumnSetTable;
    ColumnSetTable = nullptr;
}

// The first match wins, so the order of the tests is part of the rule. Group types mostly go
// before the market type: group type 102 gives 12 whatever the market, while a market of type 3
// gives 3 only if no test above has matched. Shared and user blocks and unknown markets get 6, as
// does a block that matches nothing.
int ColumnSetOfBlock(const BlockRecord& block)
{
    if (block.kind == BLOCK_SHARED || block.kind == BLOCK_USER)
        return 6;
    TMarketData* m = GetMarket(static_cast<uint8_t>(block.marketIndex));
    if (!m)
        return 6;
    const int y = m->info.type;
    const int id = m->marketId;
    const MarketGroup* g = block.group < m->info.groupCount ? m->Group(block.group) : nullptr;
    // A block without a valid group gets -1, which equals no type tested below, so the market type
    // decides unless the category matches.
    const int t = g ? g->type : -1;
    if (g && m->IsOptionGroup(block.group))
        return 14;
    if (t == 102)
        return 12;
    const BlockCategory* typed = TBlockGroup::FindSystemCategory(4);
    if (t == 202 || (typed && typed->index == block.category))
        return 13;
    if (t == 204)
        return 7;
    if (t == 203 || t == 205)
        return 8;
    if (y == 6)
        return 4;
    // Group types 100 and 201 are let through here, so that in a market of type 0 they reach their
    // own tests below.
    if (y == 0 && t != 100 && t != 201)
        return std::strcmp(block.name, u8"沪深300"_gbk.c_str()) == 0 ? 10 : 1;
    if (y == 1 || t == 100)
        return id == 2300 || id == 2310 || id == 21004 ? 9 : 0;
    if (t == 201 || y == 2)
        return 2;
    if (y == 3)
        return 3;
    if (y == 4)
        return t == 130 ? 5 : 11;
    return 6;
}

const char* ColumnTitle(int id)
{
    if (id < 0 || id >= kQuoteColumnCount)
        return "---";
    return QuoteColumnTitle(id);
}

// Measures with the font selected in dc, so the caller must select the table's font first. Members
// without a name table entry are passed over; a block with none left gives 0.
int WidestMemberName(HDC dc, const BlockRecord& block)
{
    int widest = 0;
    for (int i = 0; i < block.memberCount; ++i)
        if (const NameTableEntry* e = GetCodeRecord(block.members[i].Stk())) {
            SIZE size{};
            GetTextExtentPoint32(dc, e->name, static_cast<int>(std::strlen(e->name)), &size);
            widest = std::max<int>(widest, size.cx);
        }
    return widest;
}

/*
 * Keeps the option tables' shared column set in memory between its load from the settings and its
 * save, and packs a table's sort and scroll state into one integer. Loading is done once, until
 * FreeOptionTableDefs clears the pointer; saving without a loaded set does nothing.
 */
#include "optionviews/OptionColumnSet.h"

#include "foundation/ConfigureMgr.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

ColumnSetTableType* OptionColumnSet = nullptr;

namespace {

constexpr const char* kSection = "OpCTableDef";
constexpr int kDefaultCount = 16;
constexpr const char* kDefaultIds = kOptionSetIds;
constexpr const char* kDefaultWidths = kOptionSetWidths;

} // namespace

PackedSortState UnpackSortState(int32_t packed)
{
    const auto u = static_cast<uint32_t>(packed);
    PackedSortState s;
    s.column = static_cast<int>(u & 0xFF);
    // Only a byte of exactly 1 means descending; other values read as ascending.
    s.descending = static_cast<int8_t>((u >> 8) & 0xFF) == 1;
    s.side = static_cast<int>((u >> 16) & 0xFF);
    s.leftCol = static_cast<int>((u >> 24) & 0xFF);
    return s;
}

int32_t PackSortState(const PackedSortState& s)
{
    // Each number keeps its low 8 bits, so 300 would come back as 44. Column 3, descending, side 2
    // and leftCol 5 pack to 0x05020103.
    const uint32_t u = (static_cast<uint32_t>(s.column) & 0xFF) | (s.descending ? 0x100u : 0u) |
                       ((static_cast<uint32_t>(s.side) & 0xFF) << 16) |
                       ((static_cast<uint32_t>(s.leftCol) & 0xFF) << 24);
    return static_cast<int32_t>(u);
}

void LoadOptionTableDefs()
{
    if (OptionColumnSet)
        return;
    OptionColumnSet = new (std::nothrow) ColumnSetTableType;
    if (!OptionColumnSet)
        return;
    std::memset(OptionColumnSet, 0, sizeof *OptionColumnSet);
    ConfigureMgr& cfg = *ConfigureMgr::Instance();
    ColumnSetTableType& t = *OptionColumnSet;
    // Without a count the 11 default ids are followed by five columns of id 0
    // (序), whose width 0 leaves them as wide as their title.
    const int count = cfg.GetInt(0, kSection, "Count", kDefaultCount);
    // The zeroed set stays in place with no columns, and later calls return early without reading
    // the settings again.
    if (count < 1)
        return;
    // The id and width arrays are read with the same bound, so a larger configured count must not
    // get past it.
    t.counts[0] = std::min(count, kMaxSetColumns);
    t.fixed[0] = cfg.GetInt(0, kSection, "FixedCol", 0);
    t.sort[0] = cfg.GetInt(0, kSection, "ver", 0);
    ParseIntList(t.ids[0], kMaxSetColumns, cfg.GetString(0, kSection, "Id", kDefaultIds).c_str());
    ParseIntList(t.widths[0], kMaxSetColumns, cfg.GetString(0, kSection, "ColWidth", kDefaultWidths).c_str());
}

void SaveOptionTableDefs()
{
    if (!OptionColumnSet)
        return;
    ConfigureMgr& cfg = *ConfigureMgr::Instance();
    const ColumnSetTableType& t = *OptionColumnSet;
    cfg.WriteInt(0, kSection, "Count", t.counts[0]);
    cfg.WriteInt(0, kSection, "FixedCol", t.fixed[0]);
    cfg.WriteInt(0, kSection, "Ver", t.sort[0]);
    // The arrays are joined at full size, then cut to the count so that unused entries are not
    // written.
    cfg.WriteString(0, kSection, "Id", CutIntList(JoinIntList(t.ids[0], kMaxSetColumns), t.counts[0]));
    cfg.WriteString(0, kSection, "ColWidth", CutIntList(JoinIntList(t.widths[0], kMaxSetColumns), t.counts[0]));
}

void FreeOptionTableDefs()
{
    delete OptionColumnSet;
    OptionColumnSet = nullptr;
}

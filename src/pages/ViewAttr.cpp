/*
 * Builds the records that say what a pane shows, with defaults per view kind taken from the
 * settings, and manages the counted instrument lists handed to charts. MakeDefaultViewAttr clears
 * a record, takes the first instrument of the first block that has members, then branches to the
 * helper of the kind. FindSysBlocks turns the block names of one settings text into ids, both for
 * that choice and for the quote table's block list. The holder count of a list is a plain integer
 * and only the process-wide count is atomic, so holds on one list must not change on two threads
 * at once.
 */
#include "pages/ViewAttr.h"

#include "foundation/ConfigureMgr.h"
#include "foundation/EMem.h"
#include "marketdata/Blocks.h"
#include "pages/FrameServices.h"
#include "platform/Text.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint8_t kSettingIni = 4, kDefUi = 6;
std::atomic<int> liveLists{0};

std::string DefaultSysBlocks() { return u8"上海期货交易所 大连商品期交所 郑州商品期交所 中国金融期交所"_gbk; }

std::string Trimmed(std::string s)
{
    const size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

bool HasIndicatorKind(const std::string& name, int kind)
{
    if (name.empty())
        return false;
    // A negative answer has to be refused before the mask, since -1 & 3 is 3 and would pass for a
    // kind. Only the low two bits count: 6 matches kind 2.
    const int bits = Frame()->IndicatorKind(name.c_str());
    return bits >= 0 && (bits & 3) == kind;
}

void DefaultKLine(VIEW_ATTR_15* attr)
{
    ConfigureMgr* cfg = ConfigureMgr::Instance();
    std::string main = cfg->GetString(kDefUi, "UI", "MainGraph", "K").substr(0, 255);
    // The split yields at least one entry, even for an empty text, so front() is valid.
    const std::string first = SplitIndicatorNames(main).front();
    // At most 15 bytes are copied; the closing zero is the one left by the memset in
    // MakeDefaultViewAttr, so the record must arrive cleared.
    std::strncpy(attr->Graphs[0], HasIndicatorKind(first, 2) ? first.c_str() : "K", kGraphNameSize - 1);
    // Slot 0 belongs to the main graph, so the sub graphs fill slots 1 to 5; names of another kind
    // are passed over without using a slot.
    int filled = 1;
    for (const std::string& name : SplitIndicatorNames(cfg->GetString(kDefUi, "UI", "SubGraph", "VOL,MACD").substr(0, 255))) {
        if (filled >= kMaxViewGraphs)
            break;
        if (HasIndicatorKind(name, 0))
            std::strncpy(attr->Graphs[filled++], name.c_str(), kGraphNameSize - 1);
    }
    attr->GraphCount = filled;
    attr->Cycle = static_cast<uint8_t>(cfg->GetInt(kDefUi, "UI", "DefCycle", 8));
    attr->CycleCount = 1;
}

void DefaultReport(VIEW_ATTR_15* attr)
{
    static const uint8_t kColumns[] = {0, 1, 6, 24, 25, 26, 28, 29, 7, 10, 59, 30, 3, 4, 5, 11};
    attr->TableZoom = 1;
    attr->CycleCount = -1;
    attr->Blocks[0] = 0;
    // With no block found the count is still 1, and the entry is the 0 stored just before.
    attr->BlockCount = std::max(1, FindSysBlocks(attr->Blocks, kMaxViewBlocks, false));
    attr->ColumnCount = sizeof kColumns;
    attr->FixedColumns = 0;
    attr->SortColumn = 0;
    std::memcpy(attr->Columns, kColumns, sizeof kColumns);
}

} // namespace

std::vector<std::string> SplitIndicatorNames(const std::string& text)
{
    std::vector<std::string> names;
    size_t at = 0;
    // The comparison includes the end, so a trailing comma gives a last empty name: in "VOL," the
    // second pass starts at 4, the size, adds an empty name and leaves at 5.
    while (at <= text.size()) {
        size_t comma = text.find(',', at);
        if (comma == std::string::npos)
            comma = text.size();
        // The cut comes before the trim, so leading blanks use up some of the 15 bytes.
        names.push_back(Trimmed(text.substr(at, std::min<size_t>(comma - at, kGraphNameSize - 1))));
        at = comma + 1;
    }
    return names;
}

bool IsChartKind(int kind) { return kind == VIEW_TREND || kind == VIEW_KLINE; }
bool TakesInstrumentList(int kind) { return IsChartKind(kind) || kind == VIEW_F10; }
bool IsTableKind(int kind) { return kind == VIEW_REPORT || kind == VIEW_TSTYLE; }

STKLIST* NewStkList(const STKPTR* items, int count)
{
    count = std::max(count, 0);
    // Header and items share one allocation, so a single EMemFree releases both and items must
    // never be freed by itself.
    auto* list = static_cast<STKLIST*>(EMemAlloc(sizeof(STKLIST) + sizeof(STKPTR) * size_t(count)));
    if (!list)
        return nullptr;
    list->items = reinterpret_cast<STKPTR*>(list + 1);
    list->count = count;
    list->holders = 0;
    if (count > 0)
        std::memcpy(static_cast<void*>(list->items), items, sizeof(STKPTR) * size_t(count));
    ++liveLists;
    return list;
}

void HoldStkList(STKLIST* list)
{
    if (list)
        ++list->holders;
}

void ReleaseStkList(STKLIST*& list)
{
    if (!list)
        return;
    // A list that nobody held goes from 0 to -1 here and is freed too, so a fresh list can be
    // dropped without holding it first.
    if (--list->holders < 1) {
        EMemFree(list);
        --liveLists;
    }
    // The caller's pointer is cleared even when other holders keep the list alive.
    list = nullptr;
}

int LiveStkLists() { return liveLists; }

VIEW_ATTR_15::VIEW_ATTR_15()
{
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    LoadProperty();
    ConfigureMgr::CopyToBuffer(WebUrl, kWebUrlSize, ConfigureMgr::Instance()->GetString(kDefUi, "News", "WebURL1", ""));
}

VIEW_ATTR_15::VIEW_ATTR_15(Blank) { std::memset(static_cast<void*>(this), 0, sizeof *this); }

void VIEW_ATTR_15::LoadProperty() { Property = static_cast<uint32_t>(ConfigureMgr::Instance()->GetInt(kDefUi, "UI", "Property", 0)); }

void VIEW_ATTR_15::SaveProperty() const
{
    ConfigureMgr::Instance()->WriteInt(kDefUi, "UI", "Property", static_cast<int32_t>(Property));
}

int FindSysBlocks(uint16_t* ids, int max, bool withMembersOnly)
{
    std::string text = ConfigureMgr::Instance()->GetString(kSettingIni, "Parameter", "SysBlocks", DefaultSysBlocks());
    text = text.substr(0, 511);
    int found = 0;
    std::string pending;
    size_t at = 0;
    while (at <= text.size() && found < max) {
        size_t blank = text.find(' ', at);
        if (blank == std::string::npos)
            blank = text.size();
        const std::string word = text.substr(at, blank - at);
        at = blank + 1;
        // A block name may hold a blank: a word naming nothing joins the next.
        std::string name = word;
        // The join must fit in 15 bytes, blank included: a pending "ABC" and the word "DE" make
        // "ABC DE", 6 bytes. When it would be longer, the word is tried alone.
        if (!pending.empty() && pending.size() + 1 + word.size() <= 15)
            name = pending.append(1, ' ').append(word);
        // A piece outside 3 to 15 bytes also drops what was pending, so a name holding a blank is
        // found only when its first word has at least 3 bytes.
        if (name.size() < 3 || name.size() > 15) {
            pending.clear();
            continue;
        }
        const BlockRecord* block = TBlockGroup::FindBlockByName(name.c_str());
        if (!block) {
            pending = name;
            continue;
        }
        pending.clear();
        if (withMembersOnly && block->memberCount == 0)
            continue;
        ids[found++] = block->id;
        if (withMembersOnly)
            break;
    }
    return found;
}

int MakeDefaultViewAttr(int kind, VIEW_ATTR_15* attr)
{
    char url[kWebUrlSize];
    // The address is saved across the memset and put back only for the news and exchange kinds.
    std::memcpy(url, attr->WebUrl, sizeof url);
    // This also zeroes List without releasing it, so a caller whose record holds a list drops that
    // hold first.
    std::memset(static_cast<void*>(attr), 0, sizeof *attr);
    attr->ViewKind = static_cast<uint16_t>(kind);
    uint16_t first = 0;
    if (FindSysBlocks(&first, 1, true) == 1) {
        const BlockRecord* block = TBlockGroup::GetBlock(first);
        // members[0] exists because the search above only accepts blocks with a nonzero member
        // count.
        attr->Instrument = block->members[0].Stk();
        attr->CurrentBlock = first;
    }
    attr->LoadProperty();
    switch (kind) {
    case VIEW_KLINE: DefaultKLine(attr); break;
    case VIEW_TREND:
    case VIEW_F10: break;
    case VIEW_RANKING:
        attr->BlockCount = 1;
        attr->Blocks[0] = 11;
        break;
    case VIEW_REPORT: DefaultReport(attr); break;
    case VIEW_NEWS:
    case VIEW_EXCHANGE: std::memcpy(attr->WebUrl, url, sizeof url); break;
    default: return 0;
    }
    return 1;
}

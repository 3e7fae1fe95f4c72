// News types, their keyword branches and the user's type filter, from
// "..\CFG\NewsType.INI"; shared by every news pane and the pop-up window.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

constexpr char kNewsTypeIni[] = "..\\CFG\\NewsType.INI";
constexpr int kMaxNewsType = 128;
constexpr int kBranchSlots = 16;
constexpr int kBranchKeywords = 16;

// Four words: type t is chosen when bit (t-1)%32 of word (t-1)/32 is set.
struct NewsTypeFilter {
    int32_t words[4] = {};
    bool Has(int type) const
    {
        return type >= 1 && type <= kMaxNewsType &&
               (static_cast<uint32_t>(words[(type - 1) / 32]) >> ((type - 1) % 32) & 1u) != 0;
    }
    void Set(int type)
    {
        if (type >= 1 && type <= kMaxNewsType)
            words[(type - 1) / 32] = static_cast<int32_t>(static_cast<uint32_t>(words[(type - 1) / 32]) |
                                                          1u << ((type - 1) % 32));
    }
};

struct NewsBranch {
    char title[12];                        // " name " (name at most 9 bytes)
    char keywords[kBranchKeywords][16];    // empty after the last
};

struct cls_msg_search {
    uint8_t type;
    char name[12];
    // Up to the first slot with an empty title; at most 15 branches, so that
    // the slot after the last is always there to end the list.
    NewsBranch branches[kBranchSlots];
};

// The process-wide filter and list. The list is held through shared
// pointers: a news pane keeps the copy it built its branch tabs from, so a
// reload by another pane never pulls its branches away.
extern NewsTypeFilter g_NewsTypeFilter;
using NewsTypeList = std::vector<cls_msg_search>;
std::shared_ptr<const NewsTypeList> NewsTypes();

NewsTypeFilter ReadNewsTypeFilter();
void WriteNewsTypeFilter(const NewsTypeFilter& filter);
// Reloads the filter and the list (types 1-127 of the filter that have a name).
void LoadNewsTypes();
bool ReadNewsType(cls_msg_search& record, int type);
bool ReadNewsBranch(NewsBranch& slot, int type, int branch);
// The record of a type in a list, or null.
const cls_msg_search* FindNewsType(const NewsTypeList& list, int type);

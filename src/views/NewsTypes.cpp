/*
 * Reads the news types, their keyword branches and the user's filter from the INI file and keeps
 * the result for the whole process. LoadNewsTypes reads the filter first, then each chosen type
 * through ReadNewsType, which calls ReadNewsBranch for its branches; the finished list replaces
 * the shared one. Callers take the list with NewsTypes and look a type up with FindNewsType, whose
 * pointer is valid only while the list is held.
 */
#include "views/NewsTypes.h"

#include "foundation/FileHelpers.h"
#include "platform/Ini.h"
#include "platform/Text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

NewsTypeFilter g_NewsTypeFilter;

namespace {

std::shared_ptr<const NewsTypeList>& TypeList()
{
    static std::shared_ptr<const NewsTypeList> list = std::make_shared<NewsTypeList>();
    return list;
}

constexpr int kMaxBranchName = 9;
constexpr int kMaxKeyword = 15;

} // namespace

std::shared_ptr<const NewsTypeList> NewsTypes() { return TypeList(); }

NewsTypeFilter ReadNewsTypeFilter()
{
    char text[256];
    GetPrivateProfileString("NEWSTYPE", "Filter", "0,0,0,0", text, sizeof text, kNewsTypeIni);
    NewsTypeFilter f;
    const char* p = text;
    for (int i = 0; i < 4 && *p; ++i) {
        char* end = nullptr;
        // Words missing from the text stay 0 and choose no types. "5,0,0,0" sets bits 0 and 2 of
        // the first word, which are types 1 and 3.
        f.words[i] = static_cast<int32_t>(std::strtoll(p, &end, 10));
        p = end && *end == ',' ? end + 1 : (end ? end : p);
        if (!end || (*end != ',' && i < 3))
            break;
    }
    return f;
}

void WriteNewsTypeFilter(const NewsTypeFilter& f)
{
    char text[64];
    std::snprintf(text, sizeof text, "%d,%d,%d,%d", f.words[0], f.words[1], f.words[2], f.words[3]);
    WritePrivateProfileString("NEWSTYPE", "Filter", text, kNewsTypeIni);
}

bool ReadNewsBranch(NewsBranch& slot, int type, int branch)
{
    char key[32], text[256];
    std::snprintf(key, sizeof key, "ID%d_BRANCH%d", type, branch + 1);
    GetPrivateProfileString("NEWSTYPE", key, "", text, sizeof text, kNewsTypeIni);
    std::memset(slot.keywords, 0, sizeof slot.keywords);
    const std::string value = text;
    const size_t comma = value.find(',');
    const std::string name = CutGbk(value.substr(0, comma), kMaxBranchName);
    std::snprintf(slot.title, sizeof slot.title, " %s ", name.c_str());
    int n = 0;
    // "A,x,y,,z" gives the keywords x and y, because an empty one ends the list. With no comma
    // there are no keywords, and the branch counts as absent.
    for (size_t at = comma; at != std::string::npos && n < kBranchKeywords;) {
        const size_t next = value.find(',', at + 1);
        const std::string keyword = value.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        if (keyword.empty())
            break;
        CopyAnsiToBuffer(keyword, slot.keywords[n++], kMaxKeyword + 1);
        at = next;
    }
    return n > 0;
}

bool ReadNewsType(cls_msg_search& record, int type)
{
    std::memset(&record, 0, sizeof record);
    record.type = static_cast<uint8_t>(type);
    char key[16];
    std::snprintf(key, sizeof key, "ID%d", type);
    GetPrivateProfileString("NEWSTYPE", key, "", record.name, sizeof record.name, kNewsTypeIni);
    if (!record.name[0])
        return false;
    // The last slot stays empty: it ends the branch list.
    for (int k = 0; k < kBranchSlots - 1; ++k)
        if (!ReadNewsBranch(record.branches[k], type, k)) {
            // The failed read has already written a title, and a slot with a title would not end
            // the list. Branches numbered after the first gap are not read.
            std::memset(&record.branches[k], 0, sizeof record.branches[k]);
            break;
        }
    return true;
}

void LoadNewsTypes()
{
    g_NewsTypeFilter = ReadNewsTypeFilter();
    // The new list is filled apart and swapped in at the end, so holders of the old one see no
    // change.
    auto list = std::make_shared<NewsTypeList>();
    for (int t = 1; t < kMaxNewsType; ++t) {
        cls_msg_search record;
        if (g_NewsTypeFilter.Has(t) && ReadNewsType(record, t))
            list->push_back(record);
    }
    TypeList() = std::move(list);
}

const cls_msg_search* FindNewsType(const NewsTypeList& list, int type)
{
    for (const cls_msg_search& r : list)
        if (r.type == type)
            return &r;
    return nullptr;
}

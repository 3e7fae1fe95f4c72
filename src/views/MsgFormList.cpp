// The news pane's list mode: type tabs, branches, the list of the news
// index, the search and its history, the type filter.
#include "views/MsgForm.h"

#include "client/NormalClnt.h"
#include "client/ServerLinks.h"
#include "controls/KTPageTab.h"
#include "controls/ModalFlags.h"
#include "controls/XPComboBox.h"
#include "foundation/ConfigureMgr.h"
#include "foundation/TimeZoneMgr.h"
#include "platform/Ini.h"
#include "platform/Text.h"
#include "views/SelNewsTypes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Section number handed to ConfigureMgr when the search history is read and written.
constexpr uint8_t kSettings = 4; // Setting.ini
constexpr size_t kMaxSearch = 127;
constexpr size_t kMaxHistoryText = 63;

bool LoggedIn() { return g_pNormalClnt != nullptr; }

// The record's time as shown: the stamp's month, day, hour and minute in the
// reference time zone.
BarTime ShownTime(const NewsIndexRecord& r)
{
    // The low 20 bits hold the date and the bits above them the time, both as decimal digits: a
    // date of 240315 gives month 3 and day 15, a time of 1430 gives 14:30.
    const uint32_t date = r.stamp & 0xFFFFF, hhmm = r.stamp >> 20;
    const BarTime t = MakeBarTime(0, static_cast<int>(date / 100 % 100), static_cast<int>(date % 100),
                                  static_cast<int>(hhmm / 100), static_cast<int>(hhmm % 100));
    return CReferMgr::Instance().UtcToReferTime(t);
}

} // namespace

// Rebuilds the tabs and typeTabs in step, so that a tab's index finds its type. The filter is read
// from the file again, not taken from g_NewsTypeFilter.
void TMsgForm::BuildTypeTabs()
{
    const NewsTypeFilter filter = ReadNewsTypeFilter();
    SearchPageTab->ClearTitle();
    typeTabs.clear();
    auto add = [&](const std::string& title, int type) {
        if (static_cast<int>(typeTabs.size()) >= kMaxTypeTabs)
            return; // the rest have no tab
        SearchPageTab->AddTitle(title.c_str());
        typeTabs.push_back(static_cast<uint8_t>(type));
    };
    add(u8"所有类型"_gbk, 0);
    // OEMNEWS names come first. A chosen type named in both sections gets two tabs, and one
    // without a name gets none.
    for (const char* section : {"OEMNEWS", "NEWSTYPE"})
        for (int t = 1; t <= kMaxNewsType; ++t) {
            if (!filter.Has(t))
                continue;
            char key[16], name[256];
            std::snprintf(key, sizeof key, "ID%d", t);
            GetPrivateProfileString(section, key, "", name, sizeof name, kNewsTypeIni);
            if (name[0])
                add(name, t);
        }
    SearchPageTab->Invalidate();
}

void TMsgForm::InitView()
{
    RichEdit1->SetAutoURLDetect(true);
    if (webMode)
        return;
    if (NewsList->CanFocus())
        NewsList->SetFocus();
    SearchPageTabChange(SearchPageTab, 0);
}

void TMsgForm::SearchPageTabChange(TObject*, int tab)
{
    ActivatePane();
    ClearList();
    HideReader();
    if (NewsList->CanFocus())
        NewsList->SetFocus();
    currentType = tab >= 0 && tab < static_cast<int>(typeTabs.size()) ? typeTabs[static_cast<size_t>(tab)] : 0;
    // currentBranch points into the old list, so it is cleared before typesInUse lets that list
    // go. A type not found in the new list, such as 0, gets just the first branch tab.
    currentBranch = nullptr;
    typesInUse = NewsTypes();
    SetBranchTitles(FindNewsType(*typesInUse, currentType));
    BranchPageTabTitleChange(BranchPageTab, 0);
}

void TMsgForm::SetBranchTitles(const cls_msg_search* record)
{
    BranchPageTab->ClearTitle();
    branchTabs.clear();
    BranchPageTab->AddTitle(u8" 全部 "_gbk.c_str());
    branchTabs.push_back(nullptr);
    // Ends at the first empty title or after the last slot. branchTabs keeps pointers into the
    // record, not copies, so the record's list must outlive the tabs.
    for (int k = 0; record && k < kBranchSlots && record->branches[k].title[0]; ++k) {
        if (static_cast<int>(branchTabs.size()) >= kMaxBranchTabs)
            break;
        BranchPageTab->AddTitle(record->branches[k].title);
        branchTabs.push_back(&record->branches[k]);
    }
    BranchPageTab->Invalidate();
}

void TMsgForm::BranchPageTabTitleChange(TObject*, int tab)
{
    currentBranch = tab >= 0 && tab < static_cast<int>(branchTabs.size()) ? branchTabs[static_cast<size_t>(tab)]
                                                                          : nullptr;
    FillNewsList();
}

std::string TMsgForm::NewsRowText(const NewsIndexRecord& r, BarTime t)
{
    char row[160];
    // The title may fill its field with no NUL, hence the measured length. March 15, 14:30 becomes
    // "   3/15 14:30 "; these 14 bytes leave room in row for at most 145 bytes of title.
    std::snprintf(row, sizeof row, "  %2d/%02d %2d:%02d %.*s", BarTimeMonth(t), BarTimeDay(t), BarTimeHour(t),
                  BarTimeMinute(t), static_cast<int>(strnlen(r.title, sizeof r.title)), r.title);
    std::string text = row;
    // The star takes two bytes in GBK and replaces the two leading spaces, so the row keeps its
    // length.
    if (r.Highlighted())
        text.replace(0, 2, u8"★"_gbk);
    return text;
}

void TMsgForm::AddRow(const std::string& text, int id)
{
    // Both must grow together: a row's index in NewsList is also its index in rowIds.
    NewsList->Items()->Add(text);
    rowIds.push_back(id);
}

void TMsgForm::ListRecords(const std::vector<std::string>& words)
{
    // GetLatest fills the raw buffer, so records must already have room for kMaxRecords entries.
    const int n = NewsIndex.GetLatest(currentType, records.data(), kMaxRecords);
    bool first = true;
    BarTime previous = 0;
    for (int i = n - 1; i >= 0; --i) {
        const NewsIndexRecord& r = records[static_cast<size_t>(i)];
        if (LoggedIn() && !HasNewsRight(r.Kind()))
            continue;
        const std::string title(r.title, strnlen(r.title, sizeof r.title));
        // One matching word is enough. Bytes are compared as they are, so letter case counts.
        if (!words.empty() && std::none_of(words.begin(), words.end(), [&](const std::string& w) {
                return title.find(w) != std::string::npos;
            }))
            continue;
        const BarTime shown = ShownTime(r);
        // previous is the last record listed, not the last one read, so days whose records were
        // all filtered out leave no separator. The first row gets none either.
        if (!first && BarTimeDay(shown) != BarTimeDay(previous)) {
            char separator[64];
            std::snprintf(separator, sizeof separator, "               --- %d/%d ---", BarTimeMonth(shown),
                          BarTimeDay(shown));
            AddRow(separator, kDaySeparator);
        }
        AddRow(NewsRowText(r, shown), r.number);
        previous = shown;
        first = false;
    }
}

void TMsgForm::FillNewsList()
{
    ActivatePane();
    ClearList();
    HideReader();
    if (NewsIndex.IsBusy()) {
        AddRow(u8"◇ 正在补全新闻，请稍候..."_gbk, kStatusRow);
    } else {
        std::vector<std::string> words;
        for (int k = 0; currentBranch && k < kBranchKeywords && currentBranch->keywords[k][0]; ++k)
            words.emplace_back(currentBranch->keywords[k]);
        ListRecords(words);
        AddRow(u8"◇ 查看更多新闻..."_gbk, kStatusRow);
    }
    if (NewsList->CanFocus())
        NewsList->SetFocus();
}

void TMsgForm::SearchNews(const std::string& text)
{
    ActivatePane();
    ClearList();
    HideReader();
    if (NewsIndex.IsBusy())
        AddRow(u8"◇ 正在补全新闻，请稍候..."_gbk, kStatusRow);
    else
        ListRecords({text.substr(0, kMaxSearch)});
    if (NewsList->CanFocus())
        NewsList->SetFocus();
}

void TMsgForm::XPButton1Click(TObject*)
{
    ActivatePane();
    HideReader();
    const std::string text = ComboBox1->Text();
    if (text.empty())
        return;
    auto found = std::find(history.begin(), history.end(), text);
    auto last = found == history.end() ? history.end() - 1 : found;
    // Shifts the entries before the found one, or before the oldest if the text is new, down by
    // one place to free the front. From A, B, C, D, E, searching C gives C, A, B, D, E, and
    // searching F gives F, A, B, C, D.
    std::move_backward(history.begin(), last, last + 1);
    history[0] = text;
    SaveSearchHistory();
    ComboBox1->Items()->Clear();
    for (const std::string& h : history)
        if (!h.empty())
            ComboBox1->Items()->Add(h);
    ComboBox1->SetText(history[0]);
    currentBranch = nullptr;
    SearchNews(text);
    TextInputActive = 0;
}

void TMsgForm::LoadSearchHistory()
{
    ComboBox1->Items()->Clear();
    for (int i = 0; i < kHistory; ++i) {
        // Keys count from 1: history[0] is NewsSearch1. Texts are cut to 63 bytes here, on
        // reading; SaveSearchHistory writes them as they stand.
        history[static_cast<size_t>(i)] = ConfigureMgr::Instance()
                                              ->GetString(kSettings, "MRU", "NewsSearch" + std::to_string(i + 1), "")
                                              .substr(0, kMaxHistoryText);
        if (!history[static_cast<size_t>(i)].empty())
            ComboBox1->Items()->Add(history[static_cast<size_t>(i)]);
    }
    if (ComboBox1->Items()->Count())
        ComboBox1->SetItemIndex(0);
}

void TMsgForm::SaveSearchHistory()
{
    for (int i = 0; i < kHistory; ++i)
        ConfigureMgr::Instance()->WriteString(kSettings, "MRU", "NewsSearch" + std::to_string(i + 1),
                                              history[static_cast<size_t>(i)]);
}

void TMsgForm::SelectNews(int type, int id)
{
    if (webMode || NewsIndex.IsBusy())
        return;
    int tab = 0;
    for (size_t i = 1; i < typeTabs.size(); ++i)
        if (typeTabs[i] == type) {
            tab = static_cast<int>(i);
            break;
        }
    // Either way the list is refilled, which drops an earlier search or branch and renews rowIds
    // before the id is looked up. A type without a tab uses tab 0, the list of all types.
    if (tab != SearchPageTab->ActiveTitle())
        SearchPageTab->SetActiveTabItem(tab); // runs SearchPageTabChange
    else
        SearchPageTabChange(SearchPageTab, tab);
    auto row = std::find(rowIds.begin(), rowIds.end(), id);
    if (row == rowIds.end())
        return;
    NewsList->SetItemIndex(static_cast<int>(row - rowIds.begin()));
}

void TMsgForm::NSelTypesClick(TObject*)
{
    TSelNewsTypes dialog(this);
    // The flag is raised while the dialog runs and then put back to its earlier value, whatever
    // the result.
    const uint8_t text = TextInputActive;
    TextInputActive = 1;
    int result = 0;
    {
        ModalScope modal(true);
        result = dialog.ShowModal();
    }
    TextInputActive = text;
    if (result != mrOk || !dialog.Changed())
        return;
    // The file must be written first: LoadNewsTypes and BuildTypeTabs both read the filter back
    // from it. The branch tabs still point into the old list, which typesInUse keeps alive until
    // the next type tab change.
    WriteNewsTypeFilter(dialog.ChosenFilter());
    LoadNewsTypes();
    BuildTypeTabs();
}

void TMsgForm::N8Click(TObject*)
{
    HideReader();
    if (NewsList->CanFocus())
        NewsList->SetFocus();
}

// The news pane (view kind 0x2003): either a web page in the embedded
// browser (the web-news site, or the address of a web-page pane), or the
// list of the local news index by type tab, keyword branch and search.
#pragma once

#include "marketdata/NewsIndex.h"
#include "pages/MultiViewChild.h"
#include "views/NewsTypes.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class TKTPageTab;
class TPageFetcher;
class TWebBrowser;
class TXPButton;
class TXPComboBox;

class TMsgForm : public TChildView {
public:
    static constexpr int kMaxRecords = 5000;
    static constexpr int kMaxTypeTabs = 128;
    static constexpr int kMaxBranchTabs = 130;
    static constexpr int kHistory = 5;
    // Row data of the list beside news ids.
    enum : int { kStatusRow = -2, kDaySeparator = -3 };

    // webPage: 1 a news pane, 0 the record's web address.
    TMsgForm(TMultiViewMain* page, int webPage, VIEW_ATTR_15* attr, MVCDATA_16* data, ViewHistory* history,
             PaneNode* node);
    ~TMsgForm() override;

    // ---- View operations --------------------------------------------------------
    int Notify(int kind, STKPTR instrument, int a, intptr_t b) override;
    void Print() override;
    void InitView() override;
    void ApplySettings() override;
    void WndProc(TMessage& m) override;

    // ---- The list -------------------------------------------------------------------
    void BuildTypeTabs();
    void SearchPageTabChange(TObject* sender, int tab);
    void SetBranchTitles(const cls_msg_search* record);
    void BranchPageTabTitleChange(TObject* sender, int tab);
    void FillNewsList();
    void SearchNews(const std::string& text);
    void XPButton1Click(TObject* sender);
    void LoadSearchHistory();
    void SaveSearchHistory();
    // WM_USER+1: selects the item of that kind and id.
    void SelectNews(int type, int id);
    void NSelTypesClick(TObject* sender);
    // Hides the reader box and gives the list the focus.
    void N8Click(TObject* sender);
    // The row text of a record, as the list shows it.
    static std::string NewsRowText(const NewsIndexRecord& r, BarTime shown);

    // ---- Components ---------------------------------------------------------------
    TPanel* Panel1 = nullptr;
    TPanel* Panel2 = nullptr;
    TPanel* Panel3 = nullptr;
    TPanel* Panel4 = nullptr;
    TKTPageTab* SearchPageTab = nullptr;
    TKTPageTab* BranchPageTab = nullptr;
    TXPComboBox* ComboBox1 = nullptr;
    TXPButton* XPButton1 = nullptr;
    TListBox* NewsList = nullptr;
    TPanel* NewsBrowserPanel = nullptr;
    TWebBrowser* WebNewsBrowser = nullptr;
    TLabel* HINT = nullptr;
    TRichEdit* RichEdit1 = nullptr;
    TPopupMenu* PopupMenu1 = nullptr;
    TPopupMenu* PopupMenu2 = nullptr;
    TPopupMenu* PopupMenu3 = nullptr;
    TMenuItem* NMSGS2 = nullptr;
    TMenuItem* NSelTypes = nullptr;

    // ---- State ---------------------------------------------------------------------
    bool webMode = false;
    std::string webAddress;
    std::unique_ptr<TPageFetcher> fetcher;
    std::vector<NewsIndexRecord> records;
    std::vector<uint8_t> typeTabs;              // the type of each type tab
    std::vector<const NewsBranch*> branchTabs;  // null: " 全部 "
    // The list the branch tabs point into, kept while they do.
    std::shared_ptr<const NewsTypeList> typesInUse;
    int currentType = 0;
    const NewsBranch* currentBranch = nullptr;
    std::array<std::string, kHistory> history;
    std::vector<int> rowIds;
    int zoomSteps = 0;

protected:
    void BoundsChanged() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;

private:
    void BuildControls();
    void BuildMenus();
    void WireHandlers();
    void OpenWebMode(const std::string& address);
    std::string WebNewsAddress() const;
    void AddRow(const std::string& text, int id);
    // Lists the newest records of the current type that pass filter (a
    // title must hold one of the words; none: all).
    void ListRecords(const std::vector<std::string>& words);
    void NewsListKeyDown(TObject* sender, WORD& key, TShiftState shift);
    void NewsListDrawItem(TWinControl* control, int index, RECT rect, TOwnerDrawState state);
    void ComboBox1KeyDown(TObject* sender, WORD& key, TShiftState shift);
    void PaneBack();
    void HideReader();
    void ClearList();
    bool AppMessage(MSG& msg, bool& handled);
    void ReaderLinkClicked(TObject* sender, const AnsiString& url);
    void NMSGS2Click(TObject* sender);

    friend class NewsMessageHooks;
};

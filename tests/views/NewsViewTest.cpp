// The news pane: type tabs from the filter, keyword branches, day
// separators and marks over the news index, the search and its history,
// selection by WM_USER+1, the type dialog, and web mode on info-sim's site.
#include "InfoFixture.h"

#include "controls/KTPageTab.h"
#include "controls/ModalFlags.h"
#include "controls/XPComboBox.h"
#include "controls/XPListBox.h"
#include "foundation/ConfigureMgr.h"
#include "foundation/UserMessages.h"
#include "platform/Browser.h"
#include "platform/Ini.h"
#include "views/MsgForm.h"
#include "views/PageFetcher.h"
#include "views/NewsTypes.h"
#include "views/SelNewsTypes.h"

#include <cstdlib>
#include <cstring>

namespace {

// Builds one index record in its packed form. News(2, true, 1211, 1015, 503, ...) gets kindAndMark
// 2 << 1 | 1 = 5 and a stamp with 1015 above bit 20 and 1211 below it. The title is stored as GBK
// and cut at the field's size, its closing zero included.
NewsIndexRecord News(int kind, bool mark, int mmdd, int hhmm, int id, const char* utf8Title)
{
    NewsIndexRecord r{};
    r.kindAndMark = static_cast<uint32_t>(kind) << 1 | (mark ? 1u : 0u);
    // The date needs at most 1231, well under 20 bits, and the time at most 2359, which fits the
    // 12 bits above, so neither half runs into the other.
    r.stamp = static_cast<uint32_t>(hhmm) << 20 | static_cast<uint32_t>(mmdd);
    r.number = id;
    std::snprintf(r.title, sizeof r.title, "%s", Utf8ToGbk(utf8Title).c_str());
    return r;
}

// Gives each test the same five news types and six news over three days. A test first settles list
// or web mode, then opens the pane with OpenNews and checks the result for null. The expected ids,
// tabs and row counts below all follow from these records, so a change here moves them.
class NewsViewTest : public InfoTest {
protected:
    // The base SetUp comes first because dir is used right after it. Both files have to be in
    // place before the index loads and before a test opens a pane.
    void SetUp() override
    {
        InfoTest::SetUp();
        std::string types;
        // A fatal failure here leaves SetUp and keeps the test body from running, so no test goes
        // on with an empty type list.
        ASSERT_TRUE(ReadFileWhole(std::string(KT_BUILD_DIR) + "/cfg/NewsType.INI", types));
        dir.Write("cfg/NewsType.INI", types);
        // Oldest first, as the feed adds them.
        const NewsIndexRecord items[] = {
            News(2, false, 1210, 1000, 501, "铜价震荡走高，库存继续下降"),
            News(1, false, 1211, 930, 502, "央行公开市场操作维持流动性合理充裕"),
            News(2, true, 1211, 1015, 503, "豆粕期货主力合约收涨"),
            News(3, false, 1211, 1100, 504, "上市公司发布业绩预告"),
            News(1, true, 1212, 900, 505, "财政部发布最新政策解读"),
            News(2, false, 1212, 1030, 506, "股指期货主力合约小幅收涨"),
        };
        // The index file is these six characters followed by the records byte for byte as they lie
        // in memory. The layout of NewsIndexRecord is therefore the file format.
        std::string file = "ktni01";
        for (const NewsIndexRecord& r : items)
            file.append(reinterpret_cast<const char*>(&r), sizeof r);
        dir.Write("data/info/news.ntl", file);
        ASSERT_TRUE(NewsIndex.Load());
    }
    // Has to run before OpenNews: without it a pane opened with mode 1 comes up in web mode.
    void ListMode() { WritePrivateProfileString("News", "WebNews", "0", "..\\cfg\\Setting.ini"); }
    TMsgForm* OpenNews(int mode = 1)
    {
        VIEW_ATTR_15 attr;
        MakeDefaultViewAttr(VIEW_NEWS, &attr);
        // Puts the news view into the page's first pane. The cast yields null when another kind of
        // view comes back, which is why callers assert on the result.
        auto* view = dynamic_cast<TMsgForm*>(page->SwitchView(page->Panes.GetAt(0)->Node, &attr, false, mode, false));
        GuiTest::DrawPending(page->Handle());
        return view;
    }
    // Turns the GBK rows into UTF-8, so that they compare directly with the literals in this
    // source.
    static std::vector<std::string> Rows(const TMsgForm& v)
    {
        std::vector<std::string> out;
        for (int i = 0; i < v.NewsList->Count(); ++i)
            out.push_back(GbkToUtf8(v.NewsList->Items()->Strings(i)));
        return out;
    }
    static std::vector<std::string> Titles(TKTPageTab* tab)
    {
        std::vector<std::string> out;
        for (int i = 0; i < tab->Titles()->Count(); ++i)
            out.push_back(GbkToUtf8(tab->Titles()->Strings(i)));
        return out;
    }
};

// Type n sits in word (n - 1) / 32 at bit (n - 1) % 32. The value 5 is binary 101, so types 1 and
// 3 are in and 2 is out; type 33 is the lowest bit of word 1.
TEST(NewsTypesFile, FilterWordsAndBranches)
{
    NewsTypeFilter f;
    f.words[0] = 5;
    EXPECT_TRUE(f.Has(1));
    EXPECT_FALSE(f.Has(2));
    EXPECT_TRUE(f.Has(3));
    NewsTypeFilter high;
    // Type 128 is bit 31 of the last word, the sign bit of a signed int. The filter therefore has
    // to handle a negative word, and INT32_MIN must not spill over to type 127.
    high.words[3] = INT32_MIN;
    EXPECT_TRUE(high.Has(128));
    EXPECT_FALSE(high.Has(127));
    NewsTypeFilter set;
    set.Set(128);
    set.Set(33);
    EXPECT_EQ(set.words[3], INT32_MIN);
    EXPECT_EQ(set.words[1], 1);
}

class NewsTypesTest : public ProgramFolderTest {};

TEST_F(NewsTypesTest, BranchesEndAtTheFirstWithoutKeywords)
{
    // In a branch line the first item is the title and the rest are keywords. ID1_BRANCH1 has an
    // empty item after 央行, which leaves the second keyword slot empty, and ID1_BRANCH2 has a title
    // without keywords, which ends the branches before ID1_BRANCH3.
    std::string ini = "[NEWSTYPE]\r\nID1=要闻\r\nID1_BRANCH1=政策,央行,,汇率\r\nID1_BRANCH2=只有名字\r\n"
                      "ID1_BRANCH3=不读,甲\r\nID2=很长很长的类型名称超过\r\nFilter=0,0,0,-2147483648\r\n"
                      "ID128=最后\r\nID128_BRANCH1=末,乙\r\n";
    // Twenty branches are more than the record takes. They also stand before the ID3 line itself,
    // so the reader has to find entries by key and not by their order.
    for (int k = 1; k <= 20; ++k)
        ini += "ID3_BRANCH" + std::to_string(k) + "=分支" + std::to_string(k) + ",词\r\n";
    ini += "ID3=多分支\r\n";
    dir.Write("cfg/NewsType.INI", Utf8ToGbk(ini));
    cls_msg_search r;
    ASSERT_TRUE(ReadNewsType(r, 1));
    EXPECT_EQ(GbkToUtf8(r.branches[0].title), " 政策 ");
    EXPECT_STREQ(r.branches[0].keywords[0], u8"央行"_gbk.c_str());
    EXPECT_STREQ(r.branches[0].keywords[1], "");
    EXPECT_STREQ(r.branches[1].title, "");
    ASSERT_TRUE(ReadNewsType(r, 3));
    int branches = 0;
    // The slot bound comes first in the condition, so the count stays inside the array even if no
    // empty title ended it.
    while (branches < kBranchSlots && r.branches[branches].title[0])
        ++branches;
    EXPECT_EQ(branches, 15); // the last slot ends the list
    // There is no ID9 entry, and a type without one is reported as not read.
    EXPECT_FALSE(ReadNewsType(r, 9));

    // Type 128 is chosen but never listed.
    LoadNewsTypes();
    // The fourth number of the Filter line is -2147483648, bit 31 of word 3, thus type 3 * 32 + 31
    // + 1 = 128. The other words are 0, which keeps the named types 1 to 3 out of the list as
    // well.
    EXPECT_TRUE(g_NewsTypeFilter.Has(128));
    EXPECT_TRUE(NewsTypes()->empty());
}

// Names and keywords longer than their fields end before a double-byte
// character that would not fit whole.
TEST_F(NewsTypesTest, LongNamesAndKeywordsKeepTheirCharactersWhole)
{
    dir.Write("cfg/NewsType.INI", Utf8ToGbk("[NEWSTYPE]\r\nID1=很长很长的类型名称超过\r\n"
                                           "ID1_BRANCH1=人民币汇率走势,人民币中间价大幅调整,A人民币中间价大幅\r\n"));
    cls_msg_search r;
    ASSERT_TRUE(ReadNewsType(r, 1));
    EXPECT_EQ(GbkToUtf8(r.name), "很长很长的");
    EXPECT_EQ(GbkToUtf8(r.branches[0].title), " 人民币汇 ");
    // Seven characters take 14 bytes and the eighth would need bytes 15 and 16. The next keyword,
    // with its one-byte A in front, keeps 1 + 14 = 15 bytes, so the field has room for 15 and the
    // odd byte here is left unused rather than filled with half a character.
    EXPECT_EQ(GbkToUtf8(r.branches[0].keywords[0]), "人民币中间价大");
    EXPECT_EQ(GbkToUtf8(r.branches[0].keywords[1]), "A人民币中间价大");
}

// Follows the news from the index into the rows and then narrows them by type tab and branch tab.
// The rows run newest first, the reverse of the file.
TEST_F(NewsViewTest, TypeTabsBranchesSeparatorsAndMarks)
{
    ListMode();
    TMsgForm* view = OpenNews();
    ASSERT_NE(view, nullptr);
    ASSERT_FALSE(view->webMode);
    EXPECT_EQ(Titles(view->SearchPageTab),
              (std::vector<std::string>{"所有类型", "财经要闻", "期货资讯", "股票资讯", "交易所公告", "研究报告"}));
    const std::vector<std::string> rows = Rows(*view);
    ASSERT_EQ(rows.size(), 9u); // 6 news, 2 separators, the status row
    EXPECT_NE(rows[0].find("股指期货主力合约小幅收涨"), std::string::npos);
    // Row 1 is news 505, the newer of the two marked records; the star stands at the very start of
    // the row.
    EXPECT_EQ(rows[1].rfind("★", 0), 0u);
    // A separator stands above the first row of an older day and names that day. Row 2 thus parts
    // 505 of 12/12 from 504 of 12/11, and no separator stands above the newest day.
    EXPECT_NE(rows[2].find("--- 12/11 ---"), std::string::npos);
    // rowIds runs parallel to the list rows. It holds the news number for a news row and one of
    // these constants for the others, so code that goes from a row to a news item has to tell them
    // apart.
    EXPECT_EQ(view->rowIds[2], TMsgForm::kDaySeparator);
    EXPECT_EQ(rows.back(), "◇ 查看更多新闻...");
    EXPECT_EQ(view->rowIds.back(), TMsgForm::kStatusRow);
    SaveScreenshot(page->Handle(), "news-list");

    // 期货资讯 and its branch 农产品 (豆粕, 白糖, ...).
    view->SearchPageTab->SetActiveTabItem(2);
    // The tab for all comes ahead of the branches read from the file, so branch n of the file is
    // tab n.
    EXPECT_EQ(Titles(view->BranchPageTab), (std::vector<std::string>{" 全部 ", " 金属 ", " 农产品 ", " 股指 "}));
    view->BranchPageTab->SetActiveTabItem(2);
    // Of the type 2 news 501, 503 and 506 just 503 has a keyword of this branch in its title. With
    // one day left there is no separator either.
    EXPECT_EQ(view->rowIds, (std::vector<int>{503, TMsgForm::kStatusRow}));
    GuiTest::DrawPending(page->Handle());
    SaveScreenshot(page->Handle(), "news-list-branch");
}

// The list draws its rows as a standard list does: the selected row in the
// system's highlight, the others in the pane's colour, each text at its top.
TEST_F(NewsViewTest, RowsAreDrawnAsAStandardListDrawsThem)
{
    ListMode();
    TMsgForm* view = OpenNews();
    ASSERT_NE(view, nullptr);
    view->NewsList->SetItemIndex(0);
    // Draws at once, so that the pixels read below show the new selection.
    view->NewsList->Repaint();
    HDC dc = GetDC(view->NewsList->Handle());
    // Takes the background from the lower right corner, away from the text, then scans the left 60
    // pixels line by line from the top. firstInk is the offset of the first line with another
    // colour, or -1 when the row has none.
    auto rowPixels = [&](int row, COLORREF& background, int& firstInk) {
        const RECT r = view->NewsList->ItemRect(row);
        background = GetPixel(dc, r.right - 2, r.bottom - 2);
        firstInk = -1;
        for (int y = r.top; y < r.bottom && firstInk < 0; ++y)
            for (int x = r.left; x < r.left + 60; ++x)
                if (GetPixel(dc, x, y) != background) {
                    firstInk = y - r.top;
                    break;
                }
    };
    COLORREF selected = 0, other = 0;
    int selectedInk = 0, otherInk = 0;
    rowPixels(0, selected, selectedInk);
    // Row 3 is news 504, an ordinary row that is not selected; row 2 would be a separator.
    rowPixels(3, other, otherInk);
    ReleaseDC(view->NewsList->Handle(), dc);
    EXPECT_EQ(selected, GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(other, ColorTable[26]);
    const int height = view->NewsList->ItemRect(3).bottom - view->NewsList->ItemRect(3).top;
    // A row without ink gives -1, which would pass the comparison below, so it is ruled out first.
    EXPECT_GE(otherInk, 0);
    EXPECT_LT(otherInk, height / 4) << "the text sits at the row's top, not in its middle";
}

TEST_F(NewsViewTest, TabFontsTakeTheSchemeColoursAsTheyStand)
{
    ListMode();
    TMsgForm* view = OpenNews();
    ASSERT_NE(view, nullptr);
    // ColorTable is shared by the whole program. It is copied here and put back at the end, and
    // the second ApplySettings makes the pane take the old colours again.
    const std::vector<uint32_t> saved(std::begin(ColorTable), std::end(ColorTable));
    // A scheme whose tab text and fill are alike keeps its colours all the same.
    ColorTable[56] = ColorTable[57] = ColorTable[58] = ColorTable[26] = RGB(200, 200, 200);
    ColorTable[59] = RGB(10, 20, 30);
    view->ApplySettings();
    EXPECT_EQ(view->SearchPageTab->ActiveFontColor(), RGB(200, 200, 200));
    EXPECT_EQ(view->BranchPageTab->ActiveFontColor(), RGB(200, 200, 200));
    EXPECT_EQ(view->BranchPageTab->ArrowColor(), RGB(10, 20, 30));
    std::copy(saved.begin(), saved.end(), ColorTable);
    view->ApplySettings();
}

// The type tabs pair COLOR57 and COLOR58: each is the other's text on the
// active and the other tabs, so every shipped scheme keeps them far apart.
TEST(NewsTabColours, EveryShippedSchemeKeepsTheTypeTabsReadable)
{
    const std::string file = std::string(KT_BUILD_DIR) + "/cfg/clrfont.ini";
    // Weighs red, green and blue by 299, 587 and 114 thousandths, with red in the low byte.
    // RGB(200, 200, 200) gives 200 and pure red gives 76245 / 1000 = 76.
    auto luminance = [](uint32_t c) {
        return static_cast<int>(((c & 0xFF) * 299 + ((c >> 8) & 0xFF) * 587 + ((c >> 16) & 0xFF) * 114) / 1000);
    };
    int schemes = 0;
    for (int n = 0; n < 10; ++n) {
        const std::string section = "Color" + std::to_string(n);
        // The default of -1 marks a missing key, since a colour is not negative. Numbers without a
        // scheme are skipped that way, and the schemes need not be numbered without gaps.
        const int tab = GetPrivateProfileInt(section.c_str(), "COLOR57", -1, file.c_str());
        const int text = GetPrivateProfileInt(section.c_str(), "COLOR58", -1, file.c_str());
        if (tab < 0 || text < 0)
            continue;
        ++schemes;
        EXPECT_GE(std::abs(luminance(static_cast<uint32_t>(tab)) - luminance(static_cast<uint32_t>(text))), 90)
            << section;
    }
    // If the file were missing every section would be skipped and the loop would check nothing;
    // this count makes that a failure.
    EXPECT_GE(schemes, 3);
}

TEST_F(NewsViewTest, SearchKeepsFiveEntriesOfHistory)
{
    ListMode();
    TMsgForm* view = OpenNews();
    ASSERT_NE(view, nullptr);
    // Calls the button's handler directly, with the text set first because the search takes it
    // from the combo box.
    auto search = [&](const char* utf8) {
        view->ComboBox1->SetText(Utf8ToGbk(utf8));
        view->XPButton1Click(nullptr);
    };
    search("");
    EXPECT_EQ(view->history[0], "");
    // Each new text goes to the front, so the history now reads 主力, d, c, b, a, and b is at
    // position 3.
    for (const char* s : {"a", "b", "c", "d", "主力"})
        search(s);
    EXPECT_EQ(view->rowIds, (std::vector<int>{506, TMsgForm::kDaySeparator, 503})); // no status row after a search
    search("b"); // position 3 goes to the front, 4 stays
    EXPECT_EQ(view->history, (std::array<std::string, 5>{"b", u8"主力"_gbk, "d", "c", "a"}));
    search("f"); // the oldest goes
    EXPECT_EQ(view->history, (std::array<std::string, 5>{"f", "b", u8"主力"_gbk, "d", "c"}));
    // The stored names count from 1: NewsSearch2 is history[1], which is b after the search for f.
    EXPECT_EQ(ConfigureMgr::Instance()->GetString(4, "MRU", "NewsSearch2", ""), "b");
    EXPECT_EQ(view->ComboBox1->Items()->Count(), 5);
}

TEST_F(NewsViewTest, SelectMessageChoosesTheTypeTabAndTheRow)
{
    ListMode();
    TMsgForm* view = OpenNews();
    ASSERT_NE(view, nullptr);
    // The message carries the type in wParam and the news number in lParam. It is sent, not
    // posted, so the tab and the row are already set when the call returns.
    SendMessage(view->Handle(), WM_USER_NEWS_SELECT, 2, 503);
    EXPECT_EQ(view->SearchPageTab->ActiveTitle(), 2);
    ASSERT_GE(view->NewsList->ItemIndex(), 0);
    EXPECT_EQ(view->rowIds[static_cast<size_t>(view->NewsList->ItemIndex())], 503);
    // A type without a tab lists all types; an unknown id selects nothing.
    SendMessage(view->Handle(), WM_USER_NEWS_SELECT, 77, 999);
    EXPECT_EQ(view->SearchPageTab->ActiveTitle(), 0);
    // The row chosen by the first message must not stay selected when the second one finds
    // nothing.
    EXPECT_EQ(view->NewsList->ItemIndex(), -1);
}

TEST_F(NewsViewTest, TheTypeDialogStoresTheFilter)
{
    ListMode();
    TMsgForm* view = OpenNews();
    ASSERT_NE(view, nullptr);
    TSelNewsTypes* shown = nullptr;
    // The timer keeps firing while the dialog closes; the counter lets the steps below run once.
    int step = 0;
    // The dialog runs modally: a timer acts once it is up.
    std::function<void()> act = [&] {
        // NSelTypesClick does not return before the dialog closes and hands out no pointer, so the
        // dialog is looked up among the open forms.
        for (int i = 0; i < Screen->FormCount(); ++i)
            if (auto* d = dynamic_cast<TSelNewsTypes*>(Screen->Forms(i)); d && d->Visible())
                shown = d;
        if (!shown || step++ > 0)
            return;
        EXPECT_EQ(shown->ListBox1->Count(), 5);
        shown->ListBox1->SetItemIndex(1); // 期货资讯 out
        shown->Button2Click(nullptr);
        EXPECT_EQ(shown->ListBox2->Count(), 1);
        shown->ListBox1->Repaint();
        shown->ListBox2->Repaint();
        SaveScreenshot(shown->Handle(), "news-type-dialog");
        // Ends the modal loop, which lets the NSelTypesClick call below return.
        shown->SetModalResult(mrOk);
    };
    TTimer poll(nullptr);
    poll.SetInterval(20);
    poll.OnTimer = [&](TObject*) { act(); };
    // Has to be on before the click: that call blocks, and nothing else in the test would close
    // the dialog.
    poll.SetEnabled(true);
    view->NSelTypesClick(nullptr);
    poll.SetEnabled(false);
    ASSERT_NE(shown, nullptr);
    char filter[64];
    GetPrivateProfileString("NEWSTYPE", "Filter", "", filter, sizeof filter, "..\\CFG\\NewsType.INI");
    // All five types make 1 + 2 + 4 + 8 + 16 = 31; without type 2, whose bit is worth 2, that
    // leaves 29.
    EXPECT_STREQ(filter, "29,0,0,0");
    // The open pane rebuilds its tabs as soon as the dialog is accepted; it is not opened anew.
    EXPECT_EQ(Titles(view->SearchPageTab),
              (std::vector<std::string>{"所有类型", "财经要闻", "股票资讯", "交易所公告", "研究报告"}));
}

TEST_F(NewsViewTest, WebModeShowsTheNewsSite)
{
    TMsgForm* view = OpenNews();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->webMode);
    EXPECT_FALSE(view->Panel1->Visible());
    // The page is fetched while messages are pumped, so the test waits for the fetcher, at most
    // five seconds, before it looks at the browser.
    ASSERT_TRUE(GuiTest::PumpUntil([&] { return !view->fetcher->Busy(); }, 5000));
    GuiTest::PumpPosted();
    EXPECT_EQ(view->fetcher->Shown(), "http://" + address);
    EXPECT_NE(GbkToUtf8(view->WebNewsBrowser->DocumentText()).find("资讯中心"), std::string::npos);
    SaveScreenshot(page->Handle(), "news-web");

    // A link of the site is fetched into the browser; one elsewhere goes to the URL handler.
    bool cancel = false;
    view->WebNewsBrowser->OnBeforeNavigate2(view->WebNewsBrowser, "http://" + address + "/news/2.html", cancel);
    // Even a link of the site cancels the browser's own navigation, because the fetcher loads the
    // page and hands it over.
    EXPECT_TRUE(cancel);
    ASSERT_TRUE(GuiTest::PumpUntil([&] { return !view->fetcher->Busy(); }, 5000));
    EXPECT_NE(GbkToUtf8(view->WebNewsBrowser->DocumentText()).find("模拟新闻 2"), std::string::npos);
    view->WebNewsBrowser->OnBeforeNavigate2(view->WebNewsBrowser, "https://www.example.org/", cancel);
    EXPECT_EQ(opened, std::vector<std::string>{"https://www.example.org/"});
    view->WebNewsBrowser->OnBeforeNavigate2(view->WebNewsBrowser, "file:///etc/passwd", cancel);
    // An address that is neither of the site nor a web link is not passed on: the list of opened
    // links stays at one and a message box appears instead.
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"无法启动浏览器。  "});
}

// The address in the view's attributes decides what is shown: the fetcher ends on that page and
// not on the site's start page.
TEST_F(NewsViewTest, AWebPagePaneShowsItsOwnAddress)
{
    VIEW_ATTR_15 attr;
    MakeDefaultViewAttr(VIEW_NEWS, &attr);
    const std::string url = "http://" + address + "/news/4.html";
    std::snprintf(attr.WebUrl, sizeof attr.WebUrl, "%s", url.c_str());
    auto* view = dynamic_cast<TMsgForm*>(page->SwitchView(page->Panes.GetAt(0)->Node, &attr, false, 0, false));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(GuiTest::PumpUntil([&] { return !view->fetcher->Busy(); }, 5000));
    EXPECT_EQ(view->fetcher->Shown(), url);
}

// The frame's 后退 sends Esc to the news pane's focused field, or to the
// pane itself when none has it (a click into the browser focuses it behind
// the form's back). Either way the table comes back as the active pane and
// the news pane is gone with its keys and its text-input mark.
TEST_F(NewsViewTest, BackFromTheNewsGivesTheTableTheKeys)
{
    struct Case {
        const char* name;
        bool web;
    };
    for (const Case& c : {Case{"web mode, clicked into the browser", true}, Case{"list mode", false}}) {
        SCOPED_TRACE(c.name);
        // Written in both passes, since the setting from the pass before would otherwise still
        // hold.
        WritePrivateProfileString("News", "WebNews", c.web ? "1" : "0", "..\\cfg\\Setting.ini");
        PaneNode* node = page->Panes.GetAt(0)->Node;
        VIEW_ATTR_15 table;
        MakeDefaultViewAttr(VIEW_REPORT, &table);
        // The table goes in first, so that the way back from the news has a view to return to.
        page->SwitchView(node, &table, false, 1, true);
        node->Pane->ActivatePane();
        VIEW_ATTR_15 attr;
        MakeDefaultViewAttr(VIEW_NEWS, &attr);
        auto* news = dynamic_cast<TMsgForm*>(page->SwitchView(node, &attr, false, 1, true));
        ASSERT_NE(news, nullptr);
        GuiTest::DrawPending(page->Handle());
        ASSERT_EQ(news->webMode, c.web);
        ASSERT_EQ(page->ActivePane, news);
        if (c.web) {
            // The press is handed to the application's message hook directly. It sets the
            // text-input mark, without which the check for 0 at the end would prove nothing in web
            // mode.
            MSG m{};
            m.hwnd = news->WebNewsBrowser->Handle();
            m.message = WM_LBUTTONDOWN;
            bool handled = false;
            Application->OnMessage(m, handled);
            ASSERT_EQ(TextInputActive, 1);
        }
        // The handle is kept because the news pane is destroyed by the Esc; after that its pointer
        // is merely compared, not followed.
        const HWND newsWindow = news->Handle();
        TWinControl* target = news->ActiveControl() ? news->ActiveControl() : news;
        PostMessage(target->Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
        GuiTest::PumpPosted();

        TMultiViewChild* shown = node->Pane;
        ASSERT_NE(shown, news);
        EXPECT_EQ(shown->Attr.ViewKind, VIEW_REPORT);
        EXPECT_EQ(page->ActivePane, shown);
        EXPECT_TRUE(shown->Visible());
        EXPECT_EQ(page->Panes.GetSize(), 1);
        EXPECT_FALSE(IsWindow(newsWindow)) << "the news pane is gone";
        EXPECT_EQ(TextInputActive, 0) << "typed keys go to the wizard again";
    }
}

} // namespace

namespace {

class NewsHookTest : public NewsViewTest {};

// Application->OnMessage is a single slot that the panes share with whatever handler was there
// before. The test installs a counting handler, opens two web panes over it and closes the first
// one first.
TEST_F(NewsHookTest, EachPaneTakesOutItsOwnHookWhateverTheOrder)
{
    int older = 0;
    Application->OnMessage = [&](MSG&, bool&) { ++older; };
    TMsgForm* a = OpenNews();
    ASSERT_NE(a, nullptr);
    VIEW_ATTR_15 attr;
    MakeDefaultViewAttr(VIEW_NEWS, &attr);
    auto* b = dynamic_cast<TMsgForm*>(page->SplitPane(a->Node, &attr, 0.5f, 1));
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->webMode);
    // Passes a made-up message for the pane's browser through the hook and returns whether it was
    // taken.
    auto send = [&](TMsgForm* v, UINT message, WPARAM w) {
        MSG m{};
        m.hwnd = v->WebNewsBrowser->Handle();
        m.message = message;
        m.wParam = w;
        bool handled = false;
        Application->OnMessage(m, handled);
        return handled;
    };
    // A right press in the browser is taken (no browser menu); a left one goes on.
    TextInputActive = 0;
    EXPECT_TRUE(send(b, WM_RBUTTONDOWN, 0));
    EXPECT_EQ(TextInputActive, 1);
    EXPECT_EQ(older, 0);
    EXPECT_FALSE(send(b, WM_LBUTTONDOWN, 0));
    EXPECT_EQ(older, 1);
    // ESC goes back and on to the browser, past the older handler.
    EXPECT_FALSE(send(b, WM_KEYDOWN, VK_ESCAPE));
    EXPECT_EQ(older, 1);

    // The first pane closes first: the second still hooks.
    page->ClosePane(a);
    // Had the first pane simply put back the handler it once found, the second pane's hook would
    // be lost and this ESC would raise the count to 2.
    EXPECT_FALSE(send(b, WM_KEYDOWN, VK_ESCAPE));
    EXPECT_EQ(older, 1);
    // The last one gone, the older handler is back alone.
    VIEW_ATTR_15 f10;
    MakeDefaultViewAttr(VIEW_F10, &f10);
    // Another view takes the second pane's place, which closes the last news pane and with it the
    // last hook.
    page->SwitchView(b->Node, &f10, false, 0, false);
    MSG m{};
    bool handled = false;
    ASSERT_TRUE(Application->OnMessage);
    Application->OnMessage(m, handled);
    EXPECT_EQ(older, 2);
    // The handler refers to the local counter, so it has to be out of the application before the
    // test returns.
    Application->OnMessage = nullptr;
    TextInputActive = 0;
}

} // namespace

// The F10 pane against quote-sim and info-sim: titles and pages from the
// server and the day cache, the bad answers the server may give, the title
// strip, paging through instruments, copy, save, print, zoom and links.
#include "InfoFixture.h"

#include "platform/Clipboard.h"
#include "platform/File.h"
#include "platform/Printer.h"
#include "platform/VclDialogs.h"
#include "pages/FrameServices.h"
#include "views/InfoLinks.h"
#include "views/InfoText.h"

#include <ctime>

namespace {

class F10ViewTest : public InfoTest {
protected:
    STKPTR Future() { return Find("IF2612", 2300); }
    std::string CachePath(const char* file) { return "..\\user\\Data\\cffex\\base\\IF2612\\" + std::string(file); }
    std::string Folder() { return F10CacheFolder(Future()); }
    // Moves the write time back 86400 seconds, counted in microseconds, so that IsF10CacheStale
    // sees an earlier day while the contents stay as they were. A failed ASSERT only leaves this
    // helper; the calling test goes on.
    static void MakeYesterday(const std::string& path)
    {
        int64_t micros = 0;
        ASSERT_TRUE(GetFileWriteTime(path, micros));
        ASSERT_TRUE(SetFileWriteTime(path, micros - 86400LL * 1000000));
    }
    // Counts entries up to the first empty title, so a gap would hide whatever follows it. The
    // bound is checked before the entry is read, which keeps a full table from being read past its
    // end.
    static int TitleCount(const TTextForm& v)
    {
        int n = 0;
        while (n < kF10TitleCount && v.titles[n].title[0])
            ++n;
        return n;
    }
};

TEST_F(F10ViewTest, ShowsTitlesAndTheFirstPageAndKeepsThemForTheDay)
{
    TTextForm* view = OpenF10(Future());
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(TitleCount(*view), 8);
    EXPECT_EQ(GbkToUtf8(view->titles[0].title), "公司概况");
    EXPECT_EQ(view->titles[2].pageId, 3);
    EXPECT_NE(GbkToUtf8(view->RichEdit1->Text()).find("【公司概况】 IF2612"), std::string::npos);
    const std::string folder = Folder();
    EXPECT_TRUE(FileAccess(folder + "F10_tit.ids", 0));
    EXPECT_TRUE(FileAccess(folder + "F10_1.ids", 0));
    // The text keeps a column of about 782 pixels on a wide pane.
    EXPECT_NEAR(view->RichEdit1->Width() - view->RichEdit1->Paragraph()->RightIndent(), 782, 40);
    GuiTest::DrawPending(page->Handle());
    SaveScreenshot(page->Handle(), "f10-view");

    // Closed server: the day's cache still shows titles and pages.
    site.Stop();
    view->Notify(NOTIFY_SHOW, Future(), 0, 0);
    EXPECT_EQ(TitleCount(*view), 8);
    EXPECT_NE(GbkToUtf8(view->RichEdit1->Text()).find("公司概况"), std::string::npos);

    // Yesterday's titles with the server away show nothing; with it back they are fetched anew.
    MakeYesterday(folder + "F10_tit.ids");
    const std::string before = dir.Read("user/Data/cffex/base/IF2612/F10_tit.ids");
    view->Notify(NOTIFY_SHOW, Future(), 0, 0);
    EXPECT_EQ(TitleCount(*view), 0);
    EXPECT_EQ(dir.Read("user/Data/cffex/base/IF2612/F10_tit.ids"), before);
    ASSERT_TRUE(site.Start());
    // The restarted site may listen on another port, so the options are rebuilt with its address.
    // Resetting them also empties the market map, and a market without an entry is not asked for,
    // so 2300 has to be mapped again.
    GetF10Option() = F10Option{};
    std::snprintf(GetF10Option().server, sizeof GetF10Option().server, "127.0.0.1:%u", site.Port());
    GetF10Option().marketMap[2300] = 3;
    view->Notify(NOTIFY_SHOW, Future(), 0, 0);
    EXPECT_EQ(TitleCount(*view), 8);
    EXPECT_FALSE(IsF10CacheStale(folder + "F10_tit.ids"));
}

TEST_F(F10ViewTest, TitleClicksPagingAndTheBrowseBox)
{
    const STKPTR a = Find("IF2612", 2300), b = Find("IH2612", 2300), c = Find("T2603", 2300);
    ASSERT_TRUE(a.IsValid() && b.IsValid() && c.IsValid());
    STKPTR items[] = {a, b, c};
    VIEW_ATTR_15 attr;
    MakeDefaultViewAttr(VIEW_F10, &attr);
    attr.Instrument = a;
    attr.List = NewStkList(items, 3);  // the switch holds it for the view
    attr.ListIndex = 0;
    auto* view = dynamic_cast<TTextForm*>(page->SwitchView(page->Panes.GetAt(0)->Node, &attr, false, 0, false));
    ASSERT_NE(view, nullptr);
    GuiTest::DrawPending(page->Handle());
    ASSERT_EQ(TitleCount(*view), 8);
    const int n = TTextForm::TitleColumns(view->ClientWidth());
    ASSERT_EQ(n, 8);

    // Second row, third column: title 10 is empty and does nothing; first row, third column is title 2.
    SendMessage(view->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(95 + 75 * 2 + 10, 30));
    // The click is at x = 255, and (255 - 95) / 75 gives column 2; in the second row of eight that
    // is 8 + 2 = 10. Only titles 0 to 7 are filled, so the selection stays at 0.
    EXPECT_EQ(view->currentTitle, 0);
    SendMessage(view->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(95 + 75 * 2 + 10, 10));
    EXPECT_EQ(view->currentTitle, 2);
    EXPECT_NE(GbkToUtf8(view->RichEdit1->Text()).find("【股东研究】"), std::string::npos);
    GuiTest::DrawPending(page->Handle());
    SaveScreenshot(page->Handle(), "f10-view-third-title");

    // PageUp on the first of three goes to the last; PageDown wraps back.
    WORD key = VK_PRIOR;
    view->OnKeyDown(view, key, TShiftState());
    EXPECT_EQ(view->Attr.Instrument, c);
    // Changing the instrument also returns to the first title; title 2 was selected before the
    // key.
    EXPECT_EQ(view->currentTitle, 0);
    key = VK_NEXT;
    view->OnKeyDown(view, key, TShiftState());
    EXPECT_EQ(view->Attr.Instrument, a);

    // The browse box centres "name▲" and "name▼" as one text.
    const int browse = 105 + 75 * n;
    GuiTest::DrawPending(view->Handle());
    HDC dc = GetDC(view->Handle());
    for (int y0 : {2, 26}) {
        // The start values average to browse + 42.5, exactly the middle expected below, so a half
        // without text pixels would pass by accident. Since left starts beyond right, the ASSERT
        // catches that case first. Text from browse + 10 to browse + 75 has the right middle.
        int left = browse + 85, right = browse;
        for (int x = browse + 1; x < browse + 84; ++x)
            for (int y = y0 + 2; y < y0 + 22; ++y)
                if (GetPixel(dc, x, y) != ColorTable[26]) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        ASSERT_LT(left, right) << y0;
        EXPECT_NEAR((left + right) / 2.0, browse + 42.5, 2.0) << y0;
    }
    ReleaseDC(view->Handle(), dc);

    // The browse box's lower half posts PageDown and clears the page at once.
    SendMessage(view->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(browse + 10, 40));
    // SendMessage returns after the handler has run but before the posted PageDown is handled, so
    // this sees the page cleared while the old instrument is still set. Either an empty text or a
    // single line break is accepted.
    EXPECT_TRUE(view->RichEdit1->Text().empty() || view->RichEdit1->Text() == "\r\n");
    GuiTest::PumpUntil([&] { return view->Attr.Instrument == b; });
    EXPECT_EQ(view->Attr.Instrument, b);
}

TEST_F(F10ViewTest, UnlinkingThePaneUnticksTheFramesLinkItem)
{
    struct LinkFrame : FrameServices {
        void UncheckLinkMenu() override { ++unticked; }
        int unticked = 0;
    } links;
    FrameServices* old = SetFrameServices(&links);
    TTextForm* view = OpenF10(Future());
    ASSERT_NE(view, nullptr);
    // Starting unlinked fixes the direction of each click: the first links and must not touch the
    // frame's item, the second unlinks, clears the flag in the pane's Data too and unticks once.
    view->Linked = false;
    view->NTXTS1Click(nullptr);
    EXPECT_TRUE(view->Linked);
    EXPECT_EQ(links.unticked, 0);
    view->NTXTS1Click(nullptr);
    EXPECT_FALSE(view->Linked);
    EXPECT_EQ(view->Data->Linked, 0);
    EXPECT_EQ(links.unticked, 1);
    SetFrameServices(old);
}

TEST_F(F10ViewTest, NarrowPaneShowsFewerColumnsAndTheHint)
{
    EXPECT_EQ(TTextForm::TitleColumns(284), 0);
    EXPECT_EQ(TTextForm::TitleColumns(510), 4);
    EXPECT_EQ(TTextForm::TitleColumns(2000), 8);
    TTextForm* view = OpenF10(Future());
    ASSERT_NE(view, nullptr);
    host->SetBounds(0, 0, 520, 400);
    page->FormResize();
    GuiTest::DrawPending(page->Handle());
    EXPECT_EQ(view->RichEdit1->Top(), 88);
    EXPECT_EQ(view->RichEdit1->Paragraph()->RightIndent(), 0);
    SaveScreenshot(page->Handle(), "f10-view-narrow");
}

// Below 135 pixels the column count turns negative and the browse box moves
// left with it, where a narrow pane still shows it.
TEST_F(F10ViewTest, AVeryNarrowPaneMovesTheBrowseBoxLeft)
{
    TTextForm* view = OpenF10(Future());
    ASSERT_NE(view, nullptr);
    host->SetBounds(0, 0, 120, 400);
    page->FormResize();
    GuiTest::DrawPending(page->Handle());
    const int n = TTextForm::TitleColumns(view->ClientWidth());
    ASSERT_EQ(n, -1) << view->ClientWidth();
    const STKPTR before = view->Attr.Instrument;
    // With n = -1 the box begins at 105 - 75 = 30, so x = 40 is inside it, and y = 10 is in its
    // upper half. The new instrument isn't expected as soon as SendMessage returns, so messages
    // are pumped until it changes.
    SendMessage(view->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(105 - 75 + 10, 10));
    GuiTest::PumpUntil([&] { return !(view->Attr.Instrument == before); });
    EXPECT_FALSE(view->Attr.Instrument == before) << "the upper half of the box at x = 30 pages up";
}

TEST_F(F10ViewTest, BadAnswersShowWhatTheyCan)
{
    struct Case {
        peers::InfoSite::Fault fault;
        int titles;
    };
    // Forty titles come out as 16, which is two rows of eight. InvalidUtf8 has to stay last,
    // because the checks after the loop read the view as that case left it.
    const Case cases[] = {{peers::InfoSite::Fault::NotXml, 0},
                          {peers::InfoSite::Fault::FortyTitles, 16},
                          {peers::InfoSite::Fault::LongTitles, 8},
                          {peers::InfoSite::Fault::InvalidUtf8, 8}};
    TTextForm* view = OpenF10(Future());
    ASSERT_NE(view, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        site.SetFault(c.fault);
        // Each round has to reach the server again: today's files from the round before would
        // otherwise be shown from the cache and the fault would go unnoticed.
        DeleteFile(Folder() + "F10_tit.ids");
        DeleteFile(Folder() + "F10_1.ids");
        view->Notify(NOTIFY_SHOW, Future(), 0, 0);
        EXPECT_EQ(TitleCount(*view), c.titles);
        for (int i = 0; i < TitleCount(*view); ++i) {
            const std::string title = view->titles[i].title;
            EXPECT_LE(title.size(), 143u);
            // A cut through a two-byte GBK character would leave half of it, which doesn't survive
            // the way to UTF-8 and back unchanged.
            EXPECT_EQ(Utf8ToGbk(GbkToUtf8(title)), title); // whole characters only
        }
    }
    // Invalid bytes are dropped, the text around them kept.
    EXPECT_EQ(GbkToUtf8(view->titles[0].title), "公司概况");
    EXPECT_NE(GbkToUtf8(view->RichEdit1->Text()).find("【公司概况】"), std::string::npos);
}

TEST_F(F10ViewTest, ACutBodyOrARefusedConnectionLeavesTheCacheAsItWas)
{
    TTextForm* view = OpenF10(Future());
    ASSERT_NE(view, nullptr);
    const std::string path = Folder() + "F10_tit.ids";
    MakeYesterday(path);
    const std::string before = dir.Read("user/Data/cffex/base/IF2612/F10_tit.ids");
    site.SetFault(peers::InfoSite::Fault::CutBody);
    view->Notify(NOTIFY_SHOW, Future(), 0, 0);
    EXPECT_EQ(TitleCount(*view), 0);
    EXPECT_EQ(dir.Read("user/Data/cffex/base/IF2612/F10_tit.ids"), before);
    // Equal contents don't tell an untouched file from a rewritten one; still being stale shows
    // that the write time wasn't renewed either, so the next show asks the server again.
    EXPECT_TRUE(IsF10CacheStale(path));
    site.Stop();
    view->Notify(NOTIFY_SHOW, Future(), 0, 0);
    EXPECT_EQ(dir.Read("user/Data/cffex/base/IF2612/F10_tit.ids"), before);
}

TEST_F(F10ViewTest, CopySaveAsPrintAndZoom)
{
    TTextForm* view = OpenF10(Future());
    ASSERT_NE(view, nullptr);
    view->N1Click(nullptr);
    EXPECT_NE(GbkToUtf8(Clipboard()->AsText()).find("【公司概况】"), std::string::npos);

    std::vector<std::string> files;
    // The hook accepts each dialog that reaches it, so nothing waits for a user. The save dialog
    // gets a name without an extension, and the file read back below is report.txt, so N2Click
    // adds the extension itself.
    auto oldDialog = SetCommonDialogHook([&](TCommonDialog* d) {
        if (auto* save = dynamic_cast<TSaveDialog*>(d)) {
            save->FileName = dir.Path("user/report");
            files.push_back(save->FileName);
        }
        return true;
    });
    view->N2Click(nullptr);
    const std::string saved = dir.Read("user/report.txt");
    EXPECT_NE(GbkToUtf8(saved).find("【公司概况】 IF2612\r\n"), std::string::npos);

    const std::string pdf = dir.Path("user/f10.pdf");
    Printer()->SetOutputFile(pdf);
    view->N5Click(nullptr);
    Printer()->SetOutputFile("");
    SetCommonDialogHook(oldDialog);
    std::string printed;
    ASSERT_TRUE(ReadFileWhole(pdf, printed));
    EXPECT_EQ(printed.rfind("%PDF", 0), 0u);

    const int height = view->RichEdit1->Font()->Height();
    view->Notify(NOTIFY_ZOOM, STKPTR(), 1, 0);
    EXPECT_EQ(view->RichEdit1->Font()->Height(), height - 1);
    for (int i = 0; i < 12; ++i)
        view->Notify(NOTIFY_ZOOM, STKPTR(), 1, 0);
    // One step and twelve more would be 13, but the count stops at 10. Twelve steps back then end
    // at 0, not at -2.
    EXPECT_EQ(view->zoomSteps, 10);
    for (int i = 0; i < 12; ++i)
        view->Notify(NOTIFY_ZOOM, STKPTR(), -1, 0);
    EXPECT_EQ(view->zoomSteps, 0);
}

TEST(F10SaveName, TxtIsAddedOnlyWithoutAnExtension)
{
    // Only the part after the last separator, of either kind, counts for the extension: the dot in
    // a.b belongs to a folder, so report still gets .txt.
    const std::pair<const char*, const char*> cases[] = {{"report", "report.txt"},
                                                         {"a.b\\report", "a.b\\report.txt"},
                                                         {"a.b/report", "a.b/report.txt"},
                                                         {"x.doc", "x.doc"}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(SaveNameWithExtension(in), out) << in;
}

TEST(F10Codes, OnlyPlainFolderNamesAreFetchedAndCodesAreEscaped)
{
    // The code becomes a folder name in the cache, so names that are empty, point to the same or
    // the parent folder, or hold a separator or control character are refused. Dots are refused
    // only as the whole name: ..a is an ordinary folder.
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "ab\x01", "\x7f"})
        EXPECT_FALSE(IsPlainFolderName(bad)) << bad;
    for (const char* good : {"IF2612", "600000", "cu.2602", "..a"})
        EXPECT_TRUE(IsPlainFolderName(good)) << good;
    EXPECT_EQ(QueryEscape("IF2612"), "IF2612");
    EXPECT_EQ(QueryEscape("a&b=c d"), "a%26b%3Dc%20d");
}

TEST(F10Utf8, InvalidSequencesAreDroppedValidTextKept)
{
    // The literal is in two pieces because \xFF would otherwise take the following c as another
    // hex digit.
    EXPECT_EQ(DropInvalidUtf8("ab\xFF" "c"), "abc");
    EXPECT_EQ(DropInvalidUtf8("\xE5\x85\xAC\xC3"), "\xE5\x85\xAC");   // a cut sequence at the end
    EXPECT_EQ(DropInvalidUtf8("\xC0\xAFx"), "x");                     // overlong
    EXPECT_EQ(DropInvalidUtf8("\xED\xA0\x80y"), "y");                 // surrogate
    EXPECT_EQ(DropInvalidUtf8("\xF0\x9F\x98\x80"), "\xF0\x9F\x98\x80");
}

class F10CacheDayTest : public ProgramFolderTest {};

TEST_F(F10CacheDayTest, AFileOfAnotherLocalDateIsStale)
{
    dir.Write("bin/f.ids", "x");
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Builds a local time relative to today, in microseconds. mktime normalises the fields, so on
    // the first of a month an offset of -1 gives the last day of the month before, and tm_isdst =
    // -1 lets it work out daylight saving for that day.
    auto stamp = [&](int dayOffset, int h, int m) {
        std::tm t = local;
        t.tm_mday += dayOffset;
        t.tm_hour = h;
        t.tm_min = m;
        t.tm_sec = 0;
        t.tm_isdst = -1;
        return static_cast<int64_t>(std::mktime(&t)) * 1000000;
    };
    // The calendar date decides, not the age: a file from 23:59 yesterday is stale even one minute
    // after midnight, while one from 0:00 today stays fresh until the day ends.
    ASSERT_TRUE(SetFileWriteTime("f.ids", stamp(-1, 23, 59)));
    EXPECT_TRUE(IsF10CacheStale("f.ids"));
    ASSERT_TRUE(SetFileWriteTime("f.ids", stamp(0, 0, 0)));
    EXPECT_FALSE(IsF10CacheStale("f.ids"));
    EXPECT_TRUE(IsF10CacheStale("missing.ids"));
}

TEST_F(F10ViewTest, LinksOpenOnlyWebAddresses)
{
    // The prefix has 17 characters, so the two links are 512 and 511 long, one on each side of the
    // limit.
    const std::string tooLong = "http://a.example/" + std::string(512 - 17, 'x');
    const std::string longest = "http://a.example/" + std::string(511 - 17, 'x');
    struct Case {
        std::string link;
        bool opens;
        const char* box;
    };
    const Case cases[] = {{"http://a.example/x", true, nullptr},
                          {"HTTPS://a.example/y", true, nullptr},
                          {longest, true, nullptr},
                          {"file:///etc/passwd", false, "无法启动浏览器。  "},
                          {"rm -rf /tmp/x", false, "无法启动浏览器。  "},
                          {"mailto:a@b.example", false, "无法启动浏览器。  "},
                          {tooLong, false, "链接地址太长。  "}};
    for (const Case& c : cases) {
        opened.clear();
        boxes.clear();
        EXPECT_EQ(OpenInfoLink(nullptr, c.link), c.opens) << c.link;
        EXPECT_EQ(opened.size(), c.opens ? 1u : 0u) << c.link;
        if (c.box)
            EXPECT_EQ(Boxes(), std::vector<std::string>{c.box}) << c.link;
        else
            EXPECT_TRUE(boxes.empty()) << c.link;
    }
    // A click on a link in the F10 text goes the same way.
    TTextForm* view = OpenF10(Future());
    ASSERT_NE(view, nullptr);
    opened.clear();
    view->RichEdit1->OnURLClick(view->RichEdit1, "http://127.0.0.1/f10/IF2612/1.html");
    EXPECT_EQ(opened, std::vector<std::string>{"http://127.0.0.1/f10/IF2612/1.html"});
}

} // namespace

namespace {

std::string g_stubBody;
std::vector<std::string> g_stubPaths;

// Takes the place of the download: it notes the path asked for and writes the prepared body to the
// target file. Its parameters have no room for test data, so both are kept in globals.
int StubFetch(const char*, const char* path, const char* target, uint32_t)
{
    g_stubPaths.push_back(path);
    return WriteFileAtomic(target, g_stubBody) ? 1 : 0;
}

class F10AnswerTest : public F10ViewTest {
protected:
    // The base goes first and TearDown runs in the reverse order, so the stub is in place only
    // while the base's fixture is up. The paths are cleared because the globals outlive a test.
    void SetUp() override
    {
        F10ViewTest::SetUp();
        g_stubPaths.clear();
        old_ = SetF10Fetcher(&StubFetch);
    }
    void TearDown() override
    {
        SetF10Fetcher(old_);
        F10ViewTest::TearDown();
    }

private:
    F10Fetcher old_ = nullptr;
};

TEST_F(F10AnswerTest, MissingIdsTitlesAndContent)
{
    // The first Index lacks its ID, the second its Title, and the third is complete. Dropping the
    // second moves ID 9 up to slot 1 and leaves slot 2 empty.
    g_stubBody = "<Indexes><Index><Title>无编号</Title></Index><Index ID=\"7\"/><Index ID=\"9\"><Title>九</Title>"
                 "</Index></Indexes>";
    F10TitleEntry titles[kF10TitleCount];
    ASSERT_TRUE(LoadF10Titles(Future(), titles));
    EXPECT_EQ(GbkToUtf8(titles[0].title), "无编号");
    EXPECT_EQ(titles[0].pageId, 0);
    EXPECT_EQ(titles[1].pageId, 9); // an Index without a Title takes no entry
    EXPECT_STREQ(titles[2].title, "");
    ASSERT_EQ(g_stubPaths.size(), 1u);
    EXPECT_EQ(g_stubPaths[0], "MsgClient//MsgWebClient.aspx?user=xxx&license=80706&type=idx&subtype=0&market=3"
                              "&code=IF2612");

    g_stubBody = "<News><Title>x</Title></News>";
    ASSERT_TRUE(LoadF10Page(Future(), 0));
    EXPECT_EQ(F10Converter().Output(), "");
    EXPECT_EQ(g_stubPaths.back(), "MsgClient//MsgWebClient.aspx?user=xxx&license=80706&type=txt&subtype=0&market=3"
                                  "&code=IF2612&no=0");

    // A market without F10 pages asks nothing.
    GetF10Option().marketMap.erase(2300);
    g_stubPaths.clear();
    // The first load left today's titles of this instrument in the cache, so a false result shows
    // that the market map is asked before the cache.
    EXPECT_FALSE(LoadF10Titles(Future(), titles));
    EXPECT_TRUE(g_stubPaths.empty());
}

} // namespace

namespace {

class InfoPrintTest : public ProgramFolderTest {
protected:
    // The base is only the program folder fixture, so the GUI set-up is borrowed from GuiTest;
    // googletest calls this once before the first test of the suite.
    static void SetUpTestSuite() { GuiTest::SetUpTestSuite(); }
};

TEST_F(InfoPrintTest, ALineTallerThanAPageStandsAloneOnItsPage)
{
    TStringList lines;
    lines.Add("first");
    // Wrapped, this line needs more than one page's height. Page 1 holds the first line, the long
    // one gets page 2 to itself, and the last goes to page 3, hence the page number checked below.
    lines.Add(std::string(200000, 'x'));
    lines.Add("after");
    Printer()->SetOutputFile(dir.Path("user/long.pdf"));
    PrintInfoText(lines);
    Printer()->SetOutputFile("");
    EXPECT_EQ(Printer()->PageNumber(), 3);
    EXPECT_TRUE(dir.Exists("user/long.pdf"));
}

} // namespace

namespace {

// The frame's 后退 sends ESC to the pane's active control, or to the form
// itself when no field holds the focus: either leaves the page.
TEST_F(F10ViewTest, EscapeToThePanesActiveControlOrTheFormLeavesThePage)
{
    for (const bool toForm : {false, true}) {
        SCOPED_TRACE(toForm ? "to the form" : "to the text box");
        TTextForm* view = OpenF10(Future());
        ASSERT_NE(view, nullptr);
        ASSERT_NE(view->ActiveControl(), nullptr);
        PostMessage(toForm ? view->Handle() : view->ActiveControl()->Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
        // Asks the pane and not view, which may be gone once the page has been left.
        auto shownKind = [&] { return page->Panes.GetAt(0)->Attr.ViewKind; };
        Pump([&] { return shownKind() != VIEW_F10; }, 3000);
        EXPECT_NE(shownKind(), VIEW_F10) << "the F10 page stays";
    }
}

}  // namespace

// The system message dialog and the pop-up message window with info-sim's
// message pages: the kinds and their texts, the update notice followed by
// the system message, paging, the slow-network box, damaged files.
#include "controls/XPButton.h"
#include "controls/XPRichEdit.h"
#include "foundation/ConfigureMgr.h"
#include "foundation/UserFolder.h"
#include "pages/FrameServices.h"
#include "platform/Browser.h"
#include "platform/Crash.h"
#include "platform/File.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "support/GuiTest.h"
#include "support/Screenshot.h"
#include "support/TempFolder.h"
#include "testpeers/InfoSite.h"
#include "views/MessageWindows.h"
#include "views/MsgRecords.h"
#include "views/PageFetcher.h"
#include "views/QQMsgDlg.h"
#include "views/SysMsgDlg.h"

#include <cstring>

namespace {

// Builds one record of the message file as raw bytes. The struct starts zeroed, so a path shorter
// than its field ends in a NUL, while one that fills the field has none. Several records are
// joined by adding the strings.
std::string Record(uint32_t id, const std::string& path)
{
    MsgTmpRecord r{};
    r.id = id;
    std::snprintf(r.text, sizeof r.text, "message %u", id);
    std::memcpy(r.pagePath, path.data(), std::min(path.size(), sizeof r.pagePath));
    return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

// Runs the message windows in a program folder whose news server is the local site. Message boxes
// and opened links are recorded, so nothing waits for a user and no browser starts.
class MessageWindowsTest : public ProgramFolderTest {
protected:
    static void SetUpTestSuite() { GuiTest::SetUpTestSuite(); }
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        UserFolder = "..\\user\\";
        // The settings reader keeps what it has read; without this, values from an earlier test's
        // folder would be found.
        ConfigureMgr::Instance()->ClearCaches();
        ASSERT_TRUE(site.Start());
        address = "127.0.0.1:" + std::to_string(site.Port());
        WritePrivateProfileString("News", "URL", address.c_str(), "..\\cfg\\Setting.ini");
        frame = std::make_unique<TForm>(nullptr);
        // The size and place matter: the pop-up window aligns itself to the frame's lower right
        // corner.
        frame->SetBounds(0, 0, 1024, 700);
        // Answers OK at once, since a real modal box would stop the test.
        oldBox_ = SetMessageBoxHook([this](const MessageBoxCall& c) {
            boxes.push_back(GbkToUtf8(c.text));
            return IDOK;
        });
        oldOpen_ = SetShellOpenHook([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }
    // The windows go before the frame they were opened on, and the hooks are put back while the
    // fixture they capture still exists.
    void TearDown() override
    {
        DeleteMessageWindows();
        frame.reset();
        SetShellOpenHook(oldOpen_);
        SetMessageBoxHook(oldBox_);
        site.Stop();
        ProgramFolderTest::TearDown();
    }
    // Pumps messages until the fetcher is idle, because the page arrives through them. It returns
    // false after five seconds, so callers assert on it before they read the page.
    static bool Loaded(TPageFetcher& f) { return GuiTest::PumpUntil([&] { return !f.Busy(); }, 5000); }
    static std::string Page(TWebBrowser* b) { return GbkToUtf8(b->DocumentText()); }
    static std::string Shown(TXPRichEdit* e) { return GbkToUtf8(e->Text()); }

    peers::InfoSite site;
    std::string address;
    std::unique_ptr<TForm> frame;
    std::vector<std::string> boxes;
    std::vector<std::string> opened;

private:
    MessageBoxHook oldBox_;
    ShellOpenHook oldOpen_;
};

TEST(MsgRecordsTest, PageAddressAndPathLimits)
{
    EXPECT_EQ(MsgPageAddress("news.example:81", "msg/a.html"), "http://news.example:81/msg/a.html");
    // A leading http in any letter case suppresses the added scheme. The next line shows that the
    // slashes after it are not required, and in each case one slash joins address and path.
    EXPECT_EQ(MsgPageAddress("HTTP://news.example", "a"), "HTTP://news.example/a");
    EXPECT_EQ(MsgPageAddress("Http:x", "a"), "Http:x/a");
    MsgTmpRecord r{};
    std::memset(r.pagePath, 'p', sizeof r.pagePath); // no NUL: the path ends at the field's end
    // 128 is the size of the path field: a full field is read to its end and no further.
    EXPECT_EQ(MsgPagePath(r), std::string(128, 'p'));
}

TEST_F(MessageWindowsTest, SystemMessagePageAndItsFailures)
{
    dir.Write("bin/SYSMSG.TMP", Record(101, "msg/sys101.html"));
    TSysMsgDlg* dialog = ShowSystemMessage(frame.get());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->Kind(), 'a');
    EXPECT_EQ(GbkToUtf8(dialog->Caption()), "系统消息");
    ASSERT_TRUE(Loaded(*dialog->fetcher));
    // A match at position 0 means the address starts with this text; what follows temp= is left
    // unchecked.
    EXPECT_EQ(dialog->fetcher->Shown().rfind("http://" + address + "/msg/sys101.html?temp=", 0), 0u);
    EXPECT_NE(Page(dialog->CppWebBrowser1).find("系统消息 101"), std::string::npos);
    // Which of the two controls is on view is decided by position: the browser stands at 8 and the
    // text box is moved aside to 800.
    EXPECT_EQ(dialog->CppWebBrowser1->Left(), 8);
    EXPECT_EQ(dialog->XPRichEdit1->Left(), 800);
    GuiTest::DrawPending(dialog->Handle());
    SaveScreenshot(dialog->Handle(), "sysmsg-page");

    // Nothing to show: kind '0', and the frame shows no dialog.
    const std::pair<const char*, std::string> failures[] = {{"no file", ""}, {"empty path", Record(102, "")}};
    for (const auto& [what, bytes] : failures) {
        // Removes the file of the previous case, so that the case without bytes really finds none.
        // The path is relative to the bin folder, where the test writes the same file.
        DeleteFile("SYSMSG.TMP");
        if (!bytes.empty())
            dir.Write("bin/SYSMSG.TMP", bytes);
        // Built directly, because ShowSystemMessage returns null on failure and would leave no
        // dialog to ask for its kind.
        TSysMsgDlg d(nullptr, 'a');
        EXPECT_EQ(d.Kind(), '0') << what;
        EXPECT_EQ(ShowSystemMessage(frame.get()), nullptr) << what;
    }
    // The record is a good one again, so the kind '0' below comes from the server setting alone.
    dir.Write("bin/SYSMSG.TMP", Record(101, "msg/sys101.html"));
    WritePrivateProfileString("News", "URL", "", "..\\cfg\\Setting.ini");
    TSysMsgDlg noServer(nullptr, 'a');
    EXPECT_EQ(noServer.Kind(), '0');
}

TEST_F(MessageWindowsTest, UpdateNoticeThenTheSystemMessage)
{
    dir.Write("bin/SYSMSG.TMP", Record(101, "msg/sys101.html"));
    // The first line becomes the link and is taken out of the shown text, which then starts with
    // the second line.
    dir.Write("bin/update.txt", Utf8ToGbk("URL:http://update.example/notes.html\r\n欢迎使用新版本。\r\n第二行\r\n"));
    TSysMsgDlg* dialog = ShowUpdateNotice(frame.get(), false);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(GbkToUtf8(dialog->Caption()), "软件更新提示");
    EXPECT_EQ(dialog->Link(), "http://update.example/notes.html");
    EXPECT_TRUE(dialog->XPButton2->Visible());
    EXPECT_EQ(Shown(dialog->XPRichEdit1).rfind("欢迎使用新版本。", 0), 0u);
    GuiTest::DrawPending(dialog->Handle());
    SaveScreenshot(dialog->Handle(), "sysmsg-update");
    // The link goes through the shell hook, so it ends up in opened.
    dialog->XPButton2->Click();
    EXPECT_EQ(opened, std::vector<std::string>{"http://update.example/notes.html"});

    // The first close shows the system message, the second closes.
    dialog->Close();
    EXPECT_TRUE(dialog->Visible());
    EXPECT_EQ(GbkToUtf8(dialog->Caption()), "系统消息");
    EXPECT_FALSE(dialog->XPButton2->Visible());
    // The system message's page is fetched only after the notice gives way to it, so there is a
    // new load to wait for.
    ASSERT_TRUE(Loaded(*dialog->fetcher));
    EXPECT_NE(Page(dialog->CppWebBrowser1).find("系统消息 101"), std::string::npos);
    dialog->Close();
    EXPECT_FALSE(dialog->Visible());
}

// Without a system message page the first close still only turns the notice
// into the system message; the second closes.
TEST_F(MessageWindowsTest, UpdateNoticeWithoutASystemMessageClosesOnTheSecondClose)
{
    // Neither a link line nor a SYSMSG.TMP is written here.
    dir.Write("bin/update.txt", Utf8ToGbk("欢迎使用新版本。\r\n"));
    TSysMsgDlg* dialog = ShowUpdateNotice(frame.get(), false);
    ASSERT_NE(dialog, nullptr);
    dialog->Close();
    EXPECT_TRUE(dialog->Visible());
    EXPECT_EQ(GbkToUtf8(dialog->Caption()), "系统消息");
    // Unlike a dialog built for the system message with no file, which reports '0', the converted
    // notice keeps 'a'.
    EXPECT_EQ(dialog->Kind(), 'a');
    dialog->Close();
    EXPECT_FALSE(dialog->Visible());
}

TEST_F(MessageWindowsTest, LinkLinesOfTheNoticeTexts)
{
    struct Case {
        const char* text;
        const char* link;
        bool button;
        const char* firstLine;
    };
    // The link itself is 17 + 600 = 617 characters, beyond the 511 that are kept.
    const std::string longLink = "URL:http://a.example/" + std::string(600, 'x');
    // A bare URL: line is removed but gives neither link nor button. The prefix is case-sensitive,
    // so the lower-case line stays as text. In the long case, the null pointers mean the link is
    // compared with the cut text and the first line is not checked.
    const Case cases[] = {{"URL:\r\nrest\r\n", "", false, "rest"},
                          {"url:http://a.example/\r\nrest\r\n", "", false, "url:http://a.example/"},
                          {longLink.c_str(), nullptr, true, nullptr}};
    for (const Case& c : cases) {
        dir.Write("bin/tradead.txt", c.text);
        TSysMsgDlg d(nullptr, 'd');
        if (c.link)
            EXPECT_EQ(d.Link(), c.link);
        else
            EXPECT_EQ(d.Link(), longLink.substr(4, 511));
        EXPECT_EQ(d.XPButton2->Visible(), c.button);
        if (c.firstLine)
            EXPECT_EQ(d.XPRichEdit1->Lines()->Strings(0), c.firstLine);
    }
}

TEST_F(MessageWindowsTest, TradeNoticeAndDisclaimer)
{
    dir.Write("bin/tradead.txt", Utf8ToGbk("交易提示\r\n请核对委托。\r\n"));
    // The caption of the trade notice comes from this setting, while its text comes from
    // tradead.txt.
    WritePrivateProfileString("UserInfo", "TradeAD", u8"交易须知"_gbk.c_str(), "..\\cfg\\usersetting.ini");
    TSysMsgDlg* trade = ShowTradeNotice(frame.get());
    ASSERT_NE(trade, nullptr);
    EXPECT_EQ(GbkToUtf8(trade->Caption()), "交易须知");
    EXPECT_EQ(Shown(trade->XPRichEdit1).rfind("交易提示", 0), 0u);

    std::string notice;
    // Uses the notice file of the build rather than a made-up text, so the check covers what users
    // are shown.
    ASSERT_TRUE(ReadFileWhole(std::string(KT_BUILD_DIR) + "/bin/notice.txt", notice));
    dir.Write("bin/notice.txt", notice);
    TSysMsgDlg* disclaimer = ShowDisclaimer(frame.get());
    ASSERT_NE(disclaimer, nullptr);
    EXPECT_EQ(GbkToUtf8(disclaimer->Button1->Caption()), "确定");
    // With no Cancel button Escape does not dismiss the dialog, and without border icons there is
    // no close box: the reader has to use the button.
    EXPECT_FALSE(disclaimer->Button1->Cancel);
    EXPECT_EQ(disclaimer->BorderIcons(), 0u);
    EXPECT_NE(Shown(disclaimer->XPRichEdit1).find("免责公告"), std::string::npos);
    GuiTest::DrawPending(disclaimer->Handle());
    SaveScreenshot(disclaimer->Handle(), "sysmsg-disclaimer");
}

TEST_F(MessageWindowsTest, PopupPagesThroughThreeMessages)
{
    // The file is just records end to end, and their number becomes the total in the label.
    dir.Write("bin/RTMSG.TMP", Record(201, "msg/rt201.html") + Record(202, "msg/rt202.html") +
                                   Record(203, "msg/rt203.html"));
    HandleServerMessagesNotice(frame.get(), 2);
    TQQMsgDlg* popup = CurrentPopupDlg();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->Kind(), 2);
    // For a frame at 0, 0 of 1024 by 700 the right edge falls on 1023 and the bottom on 684.
    EXPECT_EQ(popup->Left() + popup->Width(), frame->Left() + frame->Width() - 1);
    EXPECT_EQ(popup->Top() + popup->Height(), frame->Top() + frame->Height() - 16);
    ASSERT_TRUE(Loaded(*popup->fetcher));
    EXPECT_EQ(GbkToUtf8(popup->Label1->Caption()), "1/3");
    EXPECT_EQ(popup->CppWebBrowser1->Left(), 6);
    // XPButton2 goes back and XPButton1 forward; each is disabled at its end of the messages.
    EXPECT_FALSE(popup->XPButton2->Enabled());
    EXPECT_TRUE(popup->XPButton1->Enabled());
    EXPECT_NE(Page(popup->CppWebBrowser1).find("实时消息 201"), std::string::npos);
    GuiTest::DrawPending(popup->Handle());
    SaveScreenshot(popup->Handle(), "popup-messages");
    // Two clicks without waiting between them: the page of the second message may still be
    // loading, yet the third has to be the one that stays.
    popup->XPButton1->Click();
    popup->XPButton1->Click();
    ASSERT_TRUE(Loaded(*popup->fetcher));
    EXPECT_EQ(GbkToUtf8(popup->Label1->Caption()), "3/3");
    EXPECT_FALSE(popup->XPButton1->Enabled());
    EXPECT_TRUE(popup->XPButton2->Enabled());
    EXPECT_NE(Page(popup->CppWebBrowser1).find("实时消息 203"), std::string::npos);

    // Kind 2 takes no clicks on the box; the close box closes.
    popup->ClickPicture(12, 266);
    EXPECT_FALSE(popup->Checked());
    // The spot of the close box in the window's picture; the one above is the check box that kind
    // 3 uses.
    popup->ClickPicture(380, 10);
    EXPECT_FALSE(popup->Visible());
}

TEST_F(MessageWindowsTest, SlowNetworkNoticeStoresTheDayItWasSilenced)
{
    dir.Write("bin/RTMSG.TMP", Record(301, "msg/rt301.html"));
    TQQMsgDlg* popup = ShowPopupMessages(frame.get(), 3);
    ASSERT_FALSE(popup->Checked());
    // The same spot that kind 2 ignored now sets the check.
    popup->ClickPicture(12, 266);
    EXPECT_TRUE(popup->Checked());
    ASSERT_TRUE(Loaded(*popup->fetcher));
    GuiTest::DrawPending(popup->Handle());
    SaveScreenshot(popup->Handle(), "popup-network");
    // The tick is drawn into the picture of Image1, so the pixel is read from that canvas and not
    // from the screen.
    HDC dc = popup->Image1->Picture()->Canvas()->Handle();
    EXPECT_EQ(GetPixel(dc, 12, 270), RGB(33, 161, 33));
    // Closing with the box checked stores the day as a number. The next window opened that day
    // finds it and starts out checked.
    popup->Close();
    EXPECT_EQ(ConfigureMgr::Instance()->GetInt(4, "Parameter", "Networkblocked", 0), TodayYmd());
    // A new window of the day starts checked.
    TQQMsgDlg* again = ShowPopupMessages(frame.get(), 3);
    EXPECT_TRUE(again->Checked());
}

// Kind -2 with PopOem on: a left press in the text box opens the news item
// its text names (at most 255 characters) and closes the window.
TEST_F(MessageWindowsTest, TheTextBoxOfKindMinus2OpensTheNewsItemItNames)
{
    // Records the titles the window asks for. It lives on the stack, so the old services have to
    // be put back before the test returns.
    struct NewsFrame : FrameServices {
        std::vector<std::string> titles;
        void ShowNewsItem(const char* title) override { titles.push_back(title); }
    } news;
    FrameServices* old = SetFrameServices(&news);
    const std::string longTitle = std::string(300, 'n');
    // The first case is the one that works, the second tests the length limit, and the others each
    // change one condition: the setting, the kind and the mouse button.
    const struct {
        int kind;
        const char* popOem;
        DWORD press;
        std::string text, opened; // nothing opened: empty
    } cases[] = {
        {-2, "1", MOUSEEVENTF_LEFTDOWN, u8"央行公告"_gbk, u8"央行公告"_gbk},
        {-2, "1", MOUSEEVENTF_LEFTDOWN, longTitle, longTitle.substr(0, 255)},
        {-2, "0", MOUSEEVENTF_LEFTDOWN, u8"央行公告"_gbk, ""},
        {2, "1", MOUSEEVENTF_LEFTDOWN, u8"央行公告"_gbk, ""},
        {-2, "1", MOUSEEVENTF_RIGHTDOWN, u8"央行公告"_gbk, ""},
    };
    for (const auto& c : cases) {
        // Written before the window is opened, so the setting is there whenever the window reads
        // it.
        WritePrivateProfileString("OEMNEWS", "PopOem", c.popOem, "..\\cfg\\NewsType.INI");
        news.titles.clear();
        TQQMsgDlg* popup = ShowPopupMessages(frame.get(), 2);
        // The window is opened as kind 2 and then switched, so the text box under test is given
        // its kind directly.
        popup->SetKind(c.kind);
        ASSERT_NE(popup->XPRichEdit1, nullptr);
        popup->XPRichEdit1->SetText(c.text);
        // The box stands out of view: brought in to be pressed with the mouse.
        popup->XPRichEdit1->SetLeft(8);
        GuiTest::DrawPending(popup->Handle());
        // As c refers into the array, the difference of the addresses is its index, which gives x
        // = 20, 60, 100, 140 and 180.
        POINT at{20 + 40 * int(&c - cases), 20}; // each press its own, never a double click
        ClientToScreen(popup->XPRichEdit1->Handle(), &at);
        SetCursorPos(at.x, at.y);
        mouse_event(MOUSEEVENTF_MOVE, 0, 0, 0, 0);
        mouse_event(c.press, 0, 0, 0, 0);
        mouse_event(c.press == MOUSEEVENTF_LEFTDOWN ? MOUSEEVENTF_LEFTUP : MOUSEEVENTF_RIGHTUP, 0, 0, 0, 0);
        const std::vector<std::string> expected = c.opened.empty() ? std::vector<std::string>{}
                                                                   : std::vector<std::string>{c.opened};
        EXPECT_EQ(news.titles, expected) << c.kind << c.popOem;
        // The window may close some time after the press, so the test waits for it. In the other
        // cases it has to be still visible.
        if (!c.opened.empty())
            EXPECT_TRUE(GuiTest::PumpUntil([&] { return !popup->Visible(); }, 5000)) << c.kind << c.popOem;
        else
            EXPECT_TRUE(popup->Visible()) << c.kind << c.popOem;
    }
    SetFrameServices(old);
}

TEST_F(MessageWindowsTest, DamagedMessageFilesShowNoMessages)
{
    // A whole record with one stray byte, an empty file, and 100 bytes, which is less than the
    // path field alone. The first shows that a file of the wrong length is refused as a whole,
    // good record included.
    for (const std::string& bytes : {Record(1, "msg/rt1.html") + "x", std::string(), std::string(100, 'z')}) {
        dir.Write("bin/RTMSG.TMP", bytes);
        TQQMsgDlg* popup = ShowPopupMessages(frame.get(), 2);
        EXPECT_EQ(GbkToUtf8(popup->Label1->Caption()), "0/0");
        EXPECT_FALSE(popup->XPButton1->Enabled());
        EXPECT_FALSE(popup->XPButton2->Enabled());
        // No page may be requested for a refused file, not even that of its intact first record.
        EXPECT_EQ(popup->fetcher->Fetches(), 0);
    }
}

} // namespace

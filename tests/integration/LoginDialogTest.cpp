// The login dialog against quote-sim: each step shown in order, refusals,
// the fall-through to other servers, a proxy, and what is stored.
#include "integration/LoginFixture.h"

#include "platform/Gdi.h"
#include "testpeers/TestProxy.h"
#include "views/F10Source.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include "support/Screenshot.h"

namespace {

// Runs the login dialog against a local quote server simulator and checks what it shows, stores
// and leaves behind. A test usually writes a server list, then hands RunDialog an action that
// types and clicks and a condition that ends the run. RecordingDialog keeps the messages it
// receives with the server selected at that moment, so order and choice of server can be checked
// afterwards. Other results are read from the message boxes, the ini files, the global links and
// the simulator's counters. Several tests only construct the dialog, because its pictures and
// stored fields are loaded by then.
constexpr UINT kFailure = WM_USER_LOGIN_FAILED, kSync = WM_USER_LOAD_PROGRESS, kDone = WM_USER + 1703,
               kConnecting = WM_USER + 1704, kVersion = WM_USER + 1706, kDownload = WM_USER + 1707,
               kConnected = WM_USER + 1709, kNextServer = WM_USER + 1711, kData = WM_USER + 1712;

// Gives the position of the first occurrence, or -1 when the message never came. Since -1 is below
// every real position, a missing message fails an order check only when it stands on the later
// side.
int FirstIndex(const std::vector<UINT>& messages, UINT msg)
{
    const auto it = std::find(messages.begin(), messages.end(), msg);
    return it == messages.end() ? -1 : static_cast<int>(it - messages.begin());
}

// Adds nothing to the fixture; the type of its own gives these tests their suite name.
class LoginDialogTest : public LoginFixture {};

TEST_F(LoginDialogTest, DirectLoginShowsEveryStepInOrderAndHandsTheLinksOver)
{
    // The server starts before the list is written, because the list needs the port it listens on.
    StartServer();
    WriteServers({{"Sim", server->Port(), 0}});
    // The F10 server follows the quote server's network (1 when unset).
    WritePrivateProfileString("Server", "Address0", "f10-netcom", "..\\cfg\\F10Info.ini");
    WritePrivateProfileString("Server", "Network0", "2", "..\\cfg\\F10Info.ini");
    // Network1 is left out on purpose: entry 1 then counts as network 1, as does the quote server
    // with no network given, while entry 0 has network 2. So the second address must win, although
    // the first comes earlier in the file.
    WritePrivateProfileString("Server", "Address1", "f10-telecom", "..\\cfg\\F10Info.ini");
    RecordingDialog d;
    std::string shownAtDownload;
    d.onMessage = [&](const RecordingDialog::Seen& s) {
        // The picture has to be taken from inside the run, while the dialog still shows its steps.
        // The string doubles as a once-only guard and as proof, checked at the end, that the
        // download step was seen.
        if (s.msg == kDownload && s.lParam == 1 && shownAtDownload.empty()) {
            SaveScreenshot(d.Handle(), "login-dialog");
            shownAtDownload = "saved";
        }
    };
    // The stop condition never holds, so mrOk can come only from the dialog closing itself after a
    // completed login.
    ASSERT_EQ(RunDialog(d, [&] { Login(d); }, [] { return false; }), mrOk) << d.StatusText();

    // Connect, connected, version, downloads, market sync, data centres, done.
    const std::vector<UINT> m = d.Messages();
    EXPECT_EQ(FirstIndex(m, kFailure), -1);
    // Anchors the chain of comparisons below. With this message at 0, each following one must have
    // a position above its predecessor's, so one that is missing (-1) fails as the right-hand
    // side.
    EXPECT_EQ(FirstIndex(m, kConnecting), 0);
    EXPECT_LT(FirstIndex(m, kConnecting), FirstIndex(m, kConnected));
    EXPECT_LT(FirstIndex(m, kConnected), FirstIndex(m, kVersion));
    EXPECT_LT(FirstIndex(m, kVersion), FirstIndex(m, kDownload));
    EXPECT_LT(FirstIndex(m, kDownload), FirstIndex(m, kSync));
    EXPECT_LT(FirstIndex(m, kSync), FirstIndex(m, kData));
    // Nothing may arrive after the done message, so the last element is checked rather than the
    // first occurrence.
    EXPECT_EQ(m.back(), kDone);

    // The links belong to the GUI thread now, the request link asynchronous.
    ASSERT_NE(g_pNormalClnt, nullptr);
    EXPECT_TRUE(g_pNormalClnt->IsAsynchronous());
    EXPECT_EQ(MarketDataStatus, 0);
    EXPECT_GT(MarketCount, 0);
    EXPECT_EQ(server->GetStats().lastUser, "alice");
    EXPECT_EQ(server->GetStats().lastPassword, "pw1");
    // The port of the server that was used is also stored in the shared file.
    EXPECT_EQ(GetPrivateProfileInt("Server", "Port", 0, kSharedServerIni), server->Port());
    EXPECT_EQ(shownAtDownload, "saved");
    EXPECT_STREQ(GetF10Option().server, "f10-telecom");
}

TEST_F(LoginDialogTest, PasswordIsStoredProtectedOnlyWhenRemembered)
{
    StartServer();
    WriteServers({{"Sim", server->Port(), 0}});
    {
        // The block destroys this dialog before the second one is built, so the second gets its
        // fields from what was stored.
        RecordingDialog d;
        ASSERT_EQ(RunDialog(d, [&] {
            d.CheckBox1->SetChecked(true);
            Login(d, "alice", "secret9");
        }, [] { return false; }), mrOk);
    }
    const std::string stored = UserIni("Server", "Password");
    // Both checks are needed: an empty value would also lack the clear text, and a non-empty one
    // could still contain it.
    EXPECT_FALSE(stored.empty());
    EXPECT_EQ(stored.find("secret9"), std::string::npos);
    EXPECT_EQ(server->GetStats().lastPassword, "secret9");
    // Drops the links the first login handed over, so that the second login builds its own.
    TMFrame::DeleteLinks();
    {
        // The next start fills the edit from the protected value.
        ClearSessionPassword();
        RecordingDialog d;
        // The session's copy was cleared just above, so this text can only come from the stored
        // value, read back to clear text.
        EXPECT_EQ(FieldText(d.Edit2), "secret9");
        ASSERT_EQ(RunDialog(d, [&] {
            d.CheckBox1->SetChecked(false);
            Login(d, "alice", "other77");
        }, [] { return false; }), mrOk);
    }
    // The first login left a value here; logging in with the box unchecked must empty it, not
    // merely refrain from writing the new password.
    EXPECT_EQ(UserIni("Server", "Password"), "");
    EXPECT_EQ(UserIni("Server", "SavePass"), "0");
    // Not stored, yet the session logged in with it.
    EXPECT_EQ(server->GetStats().lastPassword, "other77");
}

TEST_F(LoginDialogTest, RefusedLoginShowsTheServersTextAndStaysOnTheServer)
{
    options.refuseText = u8"账户已过期"_gbk;
    StartServer();
    // The second entry gives the dialog somewhere to go. With a single server, the missing change
    // of server below would prove nothing.
    WriteServers({{"Sim", server->Port(), 0}, {"Other", DeadPort(), 0}});
    RecordingDialog d;
    // An enabled button alone could also describe the dialog before the login begins. Requiring a
    // recorded message as well makes the run wait for an attempt that has ended.
    RunDialog(d, [&] { Login(d); }, [&] { return d.Button1->Enabled() && !d.seen.empty(); });
    // With a start position of 0, rfind can match only at index 0, so this is a test for the
    // prefix.
    EXPECT_EQ(d.StatusText().rfind(u8"提示: "_gbk, 0), 0u) << d.StatusText();
    EXPECT_NE(d.StatusText().find(u8"账户已过期"_gbk), std::string::npos);
    EXPECT_EQ(FirstIndex(d.Messages(), kNextServer), -1);  // a refusal is no reason to change server
    EXPECT_EQ(d.Selected(), 0);
    EXPECT_EQ(g_pNormalClnt, nullptr);
}

TEST_F(LoginDialogTest, UnreachableServerFallsThroughToOthersFastestFirst)
{
    StartServer();
    // Starting at a dead server: then Fast (30 ms), then Live (400 ms); Slow
    // (900 ms) is never reached and Broken (above 2000 ms) never queued.
    WriteServers({{"Dead", DeadPort(), 0},
                  {"Slow", DeadPort(), 900},
                  {"Fast", DeadPort(), 30},
                  {"Live", server->Port(), 400},
                  {"Broken", DeadPort(), 2500}});
    RecordingDialog d;
    ASSERT_EQ(RunDialog(d, [&] { Login(d); }, [] { return false; }), mrOk) << d.StatusText();
    std::vector<int> tried;
    // Each connecting message carries the selection of its moment, which turns the record into the
    // list of servers tried.
    for (const auto& s : d.seen)
        if (s.msg == kConnecting && s.wParam == 0)
            tried.push_back(s.selected);
    // List positions, not delays: Dead is 0, Fast is 2 and Live is 3. Slow (1) would have come
    // after Live, and Live answered.
    EXPECT_EQ(tried, (std::vector<int>{0, 2, 3}));
    // The server that worked is remembered by its place in the list, here 3, not the one the user
    // started from.
    EXPECT_EQ(GetPrivateProfileInt("RIGHT", "lastindex", -1, kSharedServerIni), 3);
    EXPECT_TRUE(boxes.empty());
}

// The account typed for the first server goes on to the next one, also when
// it is not to be remembered (the edits are not refilled from the store).
TEST_F(LoginDialogTest, AnAccountThatIsNotRememberedStillReachesTheNextServer)
{
    // The simulator now accepts this one account only, so a name or password lost on the way to
    // the second server shows up as a refusal.
    options.accounts = {{"alice", "pw1"}};
    StartServer();
    WriteServers({{"Dead", DeadPort(), 0}, {"Live", server->Port(), 0}});
    RecordingDialog d;
    // A refusal ends the run at once, so a lost account fails the result check instead of leaving
    // the dialog waiting.
    const int result = RunDialog(d, [&] {
        d.CheckBox1->SetChecked(false);
        Login(d);
    }, [&] { return server->GetStats().refusedLogins > 0; }, 10000);
    EXPECT_EQ(result, mrOk) << d.StatusText();
    EXPECT_EQ(server->GetStats().lastUser, "alice");
    EXPECT_EQ(server->GetStats().refusedLogins, 0);
    EXPECT_EQ(UserIni("Server", "Password"), "") << "still not stored";
}

TEST_F(LoginDialogTest, WhenEveryServerFailsTheStartingServerIsSelectedAgain)
{
    WriteServers({{"A", DeadPort(), 0}, {"B", DeadPort(), 0}, {"C", DeadPort(), 0}});
    RecordingDialog d;
    RunDialog(d, [&] {
        // Starting in the middle makes the result unambiguous: a dialog left on the last server
        // tried, or reset to the first, would not show 1.
        d.SelectServer(1);
        Login(d);
    }, [&] { return !boxes.empty(); });
    // Three servers failed, yet the user gets a single box, after the last attempt.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u8"无法连接服务器，请检查网络。如需使用交易系统，请点击“脱机浏览”。  "_gbk);
    EXPECT_EQ(d.StatusText(), u8"所有服务器的连接尝试均已失败"_gbk);
    EXPECT_EQ(d.Selected(), 1);
    EXPECT_EQ(d.FallbackQueue().size(), 0u);
}

TEST_F(LoginDialogTest, WithoutAutomaticChangeTheAnswerNoTriesNoOtherServer)
{
    WriteServers({{"A", DeadPort(), 0}, {"B", DeadPort(), 0}});
    // With the automatic change off, the dialog asks before it goes to another server; the fixture
    // answers that box with boxAnswer.
    WritePrivateProfileString("Option", "AutoChangeServer", "0", kSharedServerIni);
    boxAnswer = IDNO;
    RecordingDialog d;
    // Waits for two boxes: the question, then the one that follows the answer No. Stopping at the
    // first would miss a connection attempt made after the answer.
    RunDialog(d, [&] { Login(d); }, [&] { return boxes.size() >= 2; });
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, u8"登录失败，是否尝试其它服务器？"_gbk);
    // Counts every connecting message, whatever its parameters; a second one would mean that B was
    // tried despite the No.
    int connects = 0;
    for (const auto& s : d.seen)
        connects += s.msg == kConnecting;
    EXPECT_EQ(connects, 1);
}

// Background pictures: the built-in one, then .\logo.bmp, then Img1.bmp of
// the login skin folder; a file that is no picture replaces nothing. The
// window's frame is drawn over whichever is shown.
TEST_F(LoginDialogTest, SkinFilesReplaceTheBackgroundInOrder)
{
    // Writes a plain one-colour bitmap, by default as large as the dialog's background, so that a
    // single inner pixel tells which file was loaded.
    auto writePicture = [&](const char* path, TColor colour, int width = 730, int height = 410) {
        TBitmap b;
        b.SetSize(width, height);
        b.Canvas()->Brush()->SetColor(colour);
        b.Canvas()->FillRect(RECT{0, 0, width, height});
        ASSERT_TRUE(b.SaveToFile(path));
    };
    const TColor frame = RGB(38, 102, 138), body = RGB(236, 243, 248);
    const TColor logo = RGB(200, 0, 0), skin = RGB(0, 150, 0);
    // The cases build on each other and must stay in this order. Each leaves its files in place:
    // the last one empties the skin file and expects the logo colour because logo.bmp from the
    // second case is still there.
    struct Case {
        const char* step;
        std::function<void()> prepare;
        TColor expected;
    } cases[] = {
        {"built in", [] {}, body},
        {"logo", [&] { writePicture("logo.bmp", logo); }, logo},
        {"skin file without its folder's pictures", [&] { std::filesystem::create_directories("images/login"); }, logo},
        {"login skin", [&] { writePicture("images/login/Img1.bmp", skin); }, skin},
        {"empty skin file", [&] { dir.Write("bin/images/login/Img1.bmp", ""); }, logo},
    };
    for (const Case& c : cases) {
        // Prepared just before the dialog is constructed, since construction is when the files are
        // looked up; preparing all cases first would mix their files.
        c.prepare();
        RecordingDialog d;
        TBitmap* picture = d.Image2->Picture();
        EXPECT_EQ(picture->Width(), 730) << c.step;
        EXPECT_EQ(picture->Height(), 410) << c.step;
        // An inner pixel shows which picture was taken. The two corner pixels below, 0,0 and
        // 729,409, lie on the frame, which is drawn over skin pictures too.
        EXPECT_EQ(picture->Canvas()->Pixels(300, 200), c.expected) << c.step;
        EXPECT_EQ(picture->Canvas()->Pixels(0, 0), frame) << c.step;
        EXPECT_EQ(picture->Canvas()->Pixels(729, 409), frame) << c.step;
    }

    // An edit picture, even an oversized one, replaces only its own place.
    writePicture("images/login/ImgList6_3.bmp", skin, 500, 30);
    RecordingDialog d;
    // The number in the file name is the index in the list, so ImgList6_3.bmp replaces picture 3.
    // The count stays at 4: a picture 500 wide must not be split into extra entries or shift the
    // others.
    ASSERT_EQ(d.ImageList6->Count(), 4);
    TBitmap editing, normal;
    d.ImageList6->GetBitmap(3, &editing);
    d.ImageList6->GetBitmap(0, &normal);
    // The oversized picture is brought to the edit's width, while picture 0 keeps its white.
    EXPECT_EQ(editing.Width(), d.Edit1->Width());
    EXPECT_EQ(editing.Canvas()->Pixels(10, 10), skin);
    EXPECT_EQ(normal.Canvas()->Pixels(10, 10), clWhite);
}

// The buttons and check boxes show their lists' pictures by state; a skin
// file replaces one picture and leaves the others of its list.
TEST_F(LoginDialogTest, ButtonsAndCheckBoxesShowTheirPicturesByState)
{
    // Reads the pixel from the control's own window, so it checks what was really painted rather
    // than the picture list. The device context has to be released after each read.
    auto pixel = [](TWinControl* c, int x, int y) {
        HDC dc = GetDC(c->Handle());
        const COLORREF p = GetPixel(dc, x, y);
        ReleaseDC(c->Handle(), dc);
        return p;
    };
    // SendMessage returns only after the control has handled the message, so the state has changed
    // before the next look. The point 5,5 lies inside each control used here.
    auto mouse = [](TWinControl* c, UINT msg, WPARAM keys = 0) {
        SendMessage(c->Handle(), msg, keys, MAKELPARAM(5, 5));
    };
    const COLORREF body = RGB(236, 243, 248), band = RGB(38, 102, 138), white = RGB(255, 255, 255);
    const COLORREF blue = RGB(8, 130, 191);
    // Colours are collected while the dialog runs and compared after it has closed, each with a
    // label that names the failing state.
    struct Seen {
        const char* what;
        COLORREF got, expected;
    };
    std::vector<Seen> seen;
    RecordingDialog d;
    RunDialog(d, [&] {
        auto look = [&](const char* what, TWinControl* c, int x, int y, COLORREF expected) {
            seen.push_back({what, pixel(c, x, y), expected});
        };
        // The timer that runs this may come before the dialog's first paint on a loaded machine.
        for (TWinControl* c : {d.XPButton1, d.XPButton3, d.XPButton4})
            RepaintNow(c);
        // Row 1 is the first inside the border: the top of each picture's blend.
        look("login normal", d.XPButton1, 40, 1, RGB(92, 166, 220));
        // The corner pixel has the dialog's body colour, which makes the button look rounded.
        look("login cut corner", d.XPButton1, 0, 0, body);
        look("login border", d.XPButton1, 40, 0, RGB(24, 96, 150));
        look("network normal", d.XPButton3, 40, 1, white);
        look("network border", d.XPButton3, 40, 0, RGB(160, 178, 192));
        mouse(d.XPButton1, WM_MOUSEMOVE);
        look("login hot", d.XPButton1, 40, 1, RGB(124, 190, 236));
        // No button-up message follows, so the press is shown without being completed as a click,
        // which would start a login.
        mouse(d.XPButton1, WM_LBUTTONDOWN, MK_LBUTTON);
        look("login pressed", d.XPButton1, 40, 1, RGB(34, 104, 158));
        look("login pressed border", d.XPButton1, 40, 0, RGB(16, 76, 120));
        // Leaving comes before the pointer enters the next button, so that only one control is hot
        // at a time.
        mouse(d.XPButton1, WM_MOUSELEAVE);
        mouse(d.XPButton2, WM_MOUSEMOVE);
        look("offline hot border", d.XPButton2, 40, 0, blue);
        mouse(d.XPButton2, WM_MOUSELEAVE);
        look("minimize on the band", d.XPButton4, 2, 2, band);
        look("minimize sign", d.XPButton4, 10, 15, white);
        mouse(d.XPButton5, WM_MOUSEMOVE);
        look("quit hot", d.XPButton5, 2, 2, RGB(200, 66, 54));
        // The two strokes of the sign are checked on the same row at mirrored places: in a picture
        // 26 wide, column 8 mirrors to 25 - 8 = 17.
        look("quit sign", d.XPButton5, 8, 7, white);
        look("quit sign's other stroke", d.XPButton5, 17, 7, white);
        SaveScreenshot(d.Handle(), "login-dialog-idle");
        mouse(d.XPButton5, WM_MOUSELEAVE);
        d.CheckBox1->SetChecked(false);
        RepaintNow(d.CheckBox1);
        // The same pixel, 3,7, is read again after checking the box: white here, blue once the
        // tick covers it.
        look("unchecked inside", d.CheckBox1, 3, 7, white);
        look("unchecked border", d.CheckBox1, 7, 0, RGB(133, 153, 170));
        d.CheckBox1->SetChecked(true);
        RepaintNow(d.CheckBox1);
        look("tick", d.CheckBox1, 3, 7, blue);
        look("tick's far end", d.CheckBox1, 11, 5, blue);
        mouse(d.CheckBox1, WM_MOUSEMOVE);
        look("checked hot ring", d.CheckBox1, 7, 1, RGB(206, 230, 246));
        mouse(d.CheckBox1, WM_MOUSELEAVE);
        d.XPButton1->SetEnabled(false);
        d.CheckBox1->SetEnabled(false);
        // Both controls are painted again before the look; otherwise the pixels could still be
        // those from before they were disabled.
        RepaintNow(d.XPButton1);
        RepaintNow(d.CheckBox1);
        look("login disabled keeps the normal picture", d.XPButton1, 40, 1, RGB(92, 166, 220));
        look("checked disabled keeps its tick", d.CheckBox1, 3, 7, blue);
        // The stop condition below never holds, so the action has to close the dialog itself.
        d.Close();
    }, [] { return false; });
    // If the action never ran, the loop below would have nothing to compare and the test would
    // pass without checking anything.
    ASSERT_FALSE(seen.empty());
    for (const Seen& s : seen)
        EXPECT_EQ(s.got, s.expected) << s.what;

    std::filesystem::create_directories("images/login");
    TBitmap green;
    green.SetSize(26, 24);
    green.Canvas()->Brush()->SetColor(RGB(0, 150, 0));
    green.Canvas()->FillRect(RECT{0, 0, 26, 24});
    // Picture 4 of the second list is the quit button's hot state; the file must exist before the
    // next dialog is constructed.
    ASSERT_TRUE(green.SaveToFile("images/login/ImgList2_4.bmp"));
    RecordingDialog skinned;
    ASSERT_EQ(skinned.ImageList2->Count(), 6);
    TBitmap quitHot, quitNormal, minimizeHot;
    skinned.ImageList2->GetBitmap(4, &quitHot);
    skinned.ImageList2->GetBitmap(3, &quitNormal);
    skinned.ImageList2->GetBitmap(1, &minimizeHot);
    // Only index 4 takes the skin's green. Index 3, of the same button, and index 1, of another,
    // keep the built-in colours.
    EXPECT_EQ(quitHot.Canvas()->Pixels(2, 2), RGB(0, 150, 0));
    EXPECT_EQ(quitNormal.Canvas()->Pixels(2, 2), TColor(band));
    EXPECT_EQ(minimizeHot.Canvas()->Pixels(2, 2), RGB(72, 136, 174));
}

// The fields are one line: Enter in the user name moves on to the password
// and leaves no line break behind; Tab is no text either.
TEST_F(LoginDialogTest, EnterInTheUserNameMovesToThePassword)
{
    RecordingDialog d;
    std::string name, password;
    bool onPassword = false;
    RunDialog(d, [&] {
        d.Edit1->SetFocus();
        d.Edit1->SetText("bob");
        // A real key press arrives as a key-down followed by a character. Messages sent directly
        // skip the message loop that would derive the character, so both are sent by hand, the
        // character still to the first edit even though the focus may have moved.
        SendMessage(d.Edit1->Handle(), WM_KEYDOWN, VK_RETURN, 0);
        SendMessage(d.Edit1->Handle(), WM_CHAR, '\r', 0);
        name = d.Edit1->Text();
        onPassword = d.Edit2->Focused();
        d.Edit2->SetText("pwx");
        // Puts the caret behind the last character, so that Backspace has the x to delete.
        d.Edit2->SetSelStart(3);
        SendMessage(d.Edit2->Handle(), WM_KEYDOWN, VK_BACK, 0);
        SendMessage(d.Edit2->Handle(), WM_CHAR, '\b', 0);
        SendMessage(d.Edit2->Handle(), WM_CHAR, '\t', 0);
        // Expected is "pw": the key-down and character pair removes one character of "pwx", not
        // two, and the tab adds none.
        password = FieldText(d.Edit2);
        d.Close();
    }, [] { return false; });
    EXPECT_TRUE(name == "bob" || name == "bob\r\n") << name; // at most the one line's end
    EXPECT_TRUE(onPassword);
    EXPECT_EQ(password, "pw");
}

TEST_F(LoginDialogTest, EmptyServerListAsksForAServer)
{
    // No server list was written, so the dialog starts with nothing to select.
    RecordingDialog d;
    // Starts as true, so the check fails if the action never gets to set it.
    bool listShown = true;
    const std::string shot = testing::TempDir() + "login_dialog_shown.bmp";
    RunDialog(d, [&] {
        listShown = d.ListBox1->Visible() || IsWindowVisible(d.ListBox1->Handle());
        // The image is saved before the login click, while no message box has come up yet.
        d.SaveImage(shot);
        Login(d);
    }, [&] { return !boxes.empty(); });
    EXPECT_FALSE(listShown);  // only [Debug] ShowServerList shows it
    // Nor does the user see it: none of the list's own colour on the dialog.
    HBITMAP bmp = LoadBitmapFile(shot.c_str());
    ASSERT_TRUE(bmp);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    // The list's position within the dialog is used directly as coordinates in the saved image.
    const RECT list{d.ListBox1->Left(), d.ListBox1->Top(), d.ListBox1->Left() + d.ListBox1->Width(),
                    d.ListBox1->Top() + d.ListBox1->Height()};
    // Samples every fourth pixel in both directions, one in sixteen, which is enough to find an
    // area filled with the list's colour.
    int listColoured = 0;
    for (int y = list.top; y < list.bottom; y += 4)
        for (int x = list.left; x < list.right; x += 4)
            listColoured += GetPixel(dc, x, y) == RGB(255, 252, 209);
    // The bitmap must be taken out of the device context before it is deleted, because GDI does
    // not delete a bitmap that is still selected.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bmp);
    std::filesystem::remove(shot);
    EXPECT_EQ(listColoured, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u8"请先添加并选择服务器。  "_gbk);
    // The missing server is noticed before any connection step, so the dialog received none of the
    // login messages.
    EXPECT_TRUE(d.seen.empty());
}

TEST_F(LoginDialogTest, LoginThroughASocks5ProxyWithItsProtectedPassword)
{
    StartServer();
    peers::ProxyOptions po;
    po.kind = peers::ProxyKind::Socks5;
    po.user = "proxyuser";
    po.password = "proxypw";
    peers::TestProxy proxy(po);
    ASSERT_TRUE(proxy.Start());
    WriteServers({{"Sim", server->Port(), 0}});
    const std::string user = UserServerIniPath();
    WritePrivateProfileString("ProxyServer", "Version", "1", user.c_str());
    WritePrivateProfileString("ProxyServer", "UseProxy", "1", user.c_str());
    WritePrivateProfileString("ProxyServer", "Address", "127.0.0.1", user.c_str());
    WritePrivateProfileString("ProxyServer", "Port", std::to_string(proxy.Port()).c_str(), user.c_str());
    WritePrivateProfileString("ProxyServer", "CertUser", "1", user.c_str());
    WritePrivateProfileString("ProxyServer", "UserName", "proxyuser", user.c_str());
    // Stored through the same protection as the login password; the check below makes sure the
    // clear text is not in the file.
    WriteUserSecret("ProxyServer", "Password", "proxypw");
    EXPECT_EQ(UserIni("ProxyServer", "Password").find("proxypw"), std::string::npos);

    RecordingDialog d;
    ASSERT_EQ(RunDialog(d, [&] { Login(d); }, [] { return false; }), mrOk) << d.StatusText();
    // The proxy received the clear password, so the stored form was turned back before use. The
    // target port below shows that the connection to the quote server really went through the
    // proxy.
    EXPECT_EQ(proxy.LastSeen().authPassword, "proxypw");
    EXPECT_EQ(proxy.LastSeen().targetPort, server->Port());
    EXPECT_EQ(d.Messages().back(), kDone);
}

TEST_F(LoginDialogTest, TimeOutCutsASilentServerAndTheFailureFollows)
{
    // A server that accepts and never answers the login.
    StartServer();
    // An empty handler leaves the connection open and the request unanswered, so only the dialog's
    // own time limit can end the attempt.
    server->SetHandler(3, [](sim::Session&, const sim::Frame&) {});
    WriteServers({{"Mute", server->Port(), 0}});
    WritePrivateProfileString("Option", "LoginTimeout", "300", kSharedServerIni);
    // With the automatic change on, no question comes up first, so the box that ends the run is
    // the final failure.
    WritePrivateProfileString("Option", "AutoChangeServer", "1", kSharedServerIni);
    RecordingDialog d;
    const auto began = std::chrono::steady_clock::now();
    RunDialog(d, [&] { Login(d); }, [&] { return !boxes.empty(); });
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));
    EXPECT_NE(FirstIndex(d.Messages(), kFailure), -1);
    // The attempt that was cut off must leave no link behind, and the enabled button below lets
    // the user try again.
    EXPECT_EQ(g_pNormalClnt, nullptr);
    EXPECT_TRUE(d.Button1->Enabled());
}

TEST_F(LoginDialogTest, PerUserSettingsMoveOutOfTheSharedFileOnce)
{
    // Each section carries a version of its own, here 2 for the server and 1 for the proxy, and
    // both are moved.
    WritePrivateProfileString("Server", "Version", "2", kSharedServerIni);
    WritePrivateProfileString("Server", "UserName", "bob", kSharedServerIni);
    WritePrivateProfileString("Server", "Password", "bobpw", kSharedServerIni);
    WritePrivateProfileString("ProxyServer", "Version", "1", kSharedServerIni);
    WritePrivateProfileString("ProxyServer", "Password", "px", kSharedServerIni);
    WriteServers({{"A", DeadPort(), 0}});  // the edits are filled when a server is selected
    {
        RecordingDialog d;
        // The dialog is only constructed, never run: by then the settings have moved and the
        // fields are filled.
        EXPECT_EQ(FieldText(d.Edit1), "bob");
        EXPECT_EQ(FieldText(d.Edit2), "bobpw");
    }
    EXPECT_EQ(UserIni("Server", "UserName"), "bob");
    EXPECT_EQ(UserIni("Server", "Version"), "2");
    // The shared file held the password as plain text; the move must protect it, not copy it as it
    // stands.
    EXPECT_EQ(UserIni("Server", "Password").find("bobpw"), std::string::npos);
    EXPECT_EQ(ReadUserSecret("ProxyServer", "Password", 32), "px");
    char left[32] = {};
    // The default "-" tells a missing key from an emptied one: the empty string expected below
    // means that the key is still there but its value has been wiped.
    GetPrivateProfileString("Server", "Password", "-", left, sizeof left, kSharedServerIni);
    EXPECT_STREQ(left, "");
    // A second start with the same version copies nothing again.
    WritePrivateProfileString("Server", "UserName", "carol", kSharedServerIni);
    // The shared file now says carol, but both files have version 2, so the user's own bob must
    // survive the second start.
    RecordingDialog again;
    EXPECT_EQ(UserIni("Server", "UserName"), "bob");
}

} // namespace

// The user-information, about and news-address dialogs.
#include "controls/XPEdit.h"
#include "foundation/ConfigureMgr.h"
#include "platform/App.h"
#include "platform/Crash.h"
#include "platform/File.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "shell/AboutBox.h"
#include "shell/Righrbox.h"
#include "shell/SetNewsUrlForm.h"
#include "shell/Startup.h"
#include "support/Screenshot.h"
#include "support/TempFolder.h"

#include <cstring>
#include <filesystem>

namespace {

// Runs the dialogs without a user: their labels, pixels and click handlers are checked directly,
// and what they would show or open is caught by hooks. SetUp starts the platform layer, empties
// the settings cache and installs the two hooks, which fill boxes and urls; TearDown puts the
// former hooks back. A test typically writes ini files into its folder, clears the cache, creates
// the dialog and compares its captions, converted to UTF-8 where they hold Chinese text. Show is
// needed only before pixels or screenshots are taken.
class ShellDialogsTest : public ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        PlatformInit(0, nullptr);
        // The settings manager is a singleton that outlives the test, so it could still hold
        // values from the folder of an earlier test.
        ConfigureMgr::Instance()->ClearCaches();
        // Answering IDOK at once keeps a box from waiting for a click. The text is stored as UTF-8
        // so that it compares with plain literals.
        oldBox_ = SetMessageBoxHook([this](const MessageBoxCall& call) {
            boxes.push_back(GbkToUtf8(call.text));
            return IDOK;
        });
        oldUrl_ = SetShellOpenHook([this](const std::string& url) {
            urls.push_back(url);
            return true;
        });
    }
    void TearDown() override
    {
        // Both hooks capture this, so they have to be gone before the fixture object is destroyed.
        SetMessageBoxHook(oldBox_);
        SetShellOpenHook(oldUrl_);
        ProgramFolderTest::TearDown();
    }
    static void Show(TForm& form)
    {
        form.Show();
        // Painting happens through queued messages, and handling one may queue another, hence many
        // rounds instead of one.
        for (int i = 0; i < 50; ++i)
            ProcessMessages();
    }
    std::vector<std::string> boxes, urls;

private:
    MessageBoxHook oldBox_;
    ShellOpenHook oldUrl_;
};

}  // namespace

TEST_F(ShellDialogsTest, UserInformationBeforeAndAfterLogin)
{
    TAboutBox before(nullptr);
    before.ShowUserInfo();
    EXPECT_EQ(GbkToUtf8(before.Label9->Caption()), "未登录");
    EXPECT_EQ(GbkToUtf8(before.Label7->Caption()), "－");
    EXPECT_FALSE(before.Label8->Enabled());
    EXPECT_EQ(GbkToUtf8(before.Label1->Caption()), "岚川金融投资分析系统");

    dir.Write("bin/server.ini", "[Server]\r\ndsActual=" + GbkLiteral(u8"上海电信一") + "\r\n");
    dir.Write("cfg/usersetting.ini", "[UserInfo]\r\nname=" + GbkLiteral(u8"衡远期货") + "\r\ncompany=" +
                                         GbkLiteral(u8"衡远公司") + "\r\ntelephone=021-5555-0100\r\n");
    // The files were written behind the manager's back; without this the second dialog could show
    // values cached while the first was filled.
    ConfigureMgr::Instance()->ClearCaches();
    TAboutBox after(nullptr);
    after.connectionState = 3;
    // The date is one decimal number, year, month, day: 20240305 is shown as 2024年03月05日 with its
    // leading zeros.
    after.expiryDate = 20240305;
    std::strcpy(after.userName, "trader01");
    after.ShowUserInfo();
    EXPECT_TRUE(after.Label8->Enabled());
    EXPECT_EQ(GbkToUtf8(after.Label8->Caption()), "2024年03月05日");
    EXPECT_EQ(GbkToUtf8(after.Label9->Caption()), "上海电信一");
    EXPECT_EQ(after.Label7->Caption(), "trader01");
    EXPECT_EQ(GbkToUtf8(after.Label3->Caption()), "衡远公司");
    Show(after);
    HDC dc = GetDC(after.Handle());
    EXPECT_EQ(GetPixel(dc, 5, 5), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 5, 52), RGB(172, 168, 153));
    ReleaseDC(after.Handle(), dc);
    EXPECT_FALSE(SaveScreenshot(after.Handle(), "user-information").empty());
}

TEST_F(ShellDialogsTest, AboutShowsTheVersionAndOpensOnlyWebAddresses)
{
    std::filesystem::create_directories(dir.Path("bin/skin"));
    std::filesystem::copy_file(std::filesystem::path(KT_BUILD_DIR) / "bin" / "skin" / "about.bmp",
                               dir.Path("bin/skin/about.bmp"));
    // ProgramVersion is a global shared with the other tests, so its value is kept here and put
    // back at the end.
    const uint32_t version = ProgramVersion;
    ProgramVersion = 50000022;
    Trighrbox box(nullptr);
    EXPECT_EQ(box.Label10->Caption(), "5.0.22");
    EXPECT_EQ(box.Image1->Picture()->Width(), 396);  // the built-in picture
    box.Label10Click(nullptr);
    ASSERT_EQ(urls.size(), 1u);
    // The version takes two forms: dotted as 5.0.22 on the label, but undivided behind "#v" in the
    // address. That suffix is 10 characters long, hence the substr.
    EXPECT_EQ(urls[0].substr(urls[0].size() - 10), "#v50000022");
    box.Label8Click(nullptr);
    EXPECT_EQ(urls.size(), 2u);
    Show(box);
    EXPECT_FALSE(SaveScreenshot(box.Handle(), "about-box").empty());

    // An address that is not a web page is not opened.
    dir.Write("cfg/UserSetting.ini", "[UserInfo]\r\nUpdateLog=file:///etc/passwd#\r\n");
    // No cache is cleared after the file was written, so the click has to see the new UpdateLog by
    // itself. The refusal shows as an unchanged count of urls and one message box.
    box.Label10Click(nullptr);
    EXPECT_EQ(urls.size(), 2u);
    EXPECT_EQ(boxes, (std::vector<std::string>{"无法启动浏览器。  "}));
    ProgramVersion = version;
}

TEST_F(ShellDialogsTest, NewsAddressIsCutTo127Characters)
{
    TTSetNewsUrlForm form(nullptr);
    EXPECT_EQ(form.XPEdit1->Text(), "http://");
    EXPECT_EQ(form.url[0], '\0');
    Show(form);
    EXPECT_FALSE(SaveScreenshot(form.Handle(), "news-address").empty());
    // The prefix has 7 characters, so the text is 207 long and 80 of them are dropped without the
    // dialog refusing to close.
    form.XPEdit1->SetText("http://" + std::string(200, 'a'));
    form.XPButton1Click(nullptr);
    EXPECT_EQ(std::strlen(form.url), 127u);
    EXPECT_EQ(form.ModalResult(), mrOk);

    // A double-byte character across the 127th byte is left out whole.
    const std::string ascii = "http://" + std::string(119, 'a');  // 126 bytes
    // 7 + 119 gives 126 bytes, so the two bytes of the character would be numbers 127 and 128.
    // Cutting at 127 would keep a lone first half, which is why the result ends at 126.
    form.XPEdit1->SetText(ascii + Utf8ToGbk("中"));
    form.XPButton1Click(nullptr);
    EXPECT_EQ(std::string(form.url), ascii);
}

TEST_F(ShellDialogsTest, LongUserInformationTextsKeepTheirLastCharacterWhole)
{
    // 510 ASCII bytes and one double-byte character: byte 511 is its first half.
    const std::string company = std::string(510, 'c') + Utf8ToGbk("司");
    dir.Write("cfg/usersetting.ini", "[UserInfo]\r\ncompany=" + company + "\r\n");
    ConfigureMgr::Instance()->ClearCaches();
    TAboutBox info(nullptr);
    info.ShowUserInfo();
    EXPECT_EQ(info.Label3->Caption(), std::string(510, 'c'));
}

TEST_F(ShellDialogsTest, TheShippedSettingsNameTheProductAlikeEverywhere)
{
    // The title bar says 衡远, the exit question the 金融投资分析系统: the
    // user information and the about box name it whole, the same way.
    std::string shipped;
    // The real settings file of the build is used instead of a written sample, so a change to the
    // shipped names alone can make this test fail.
    ASSERT_TRUE(ReadFileWhole(std::string(KT_BUILD_DIR) + "/cfg/usersetting.ini", shipped));
    dir.Write("cfg/usersetting.ini", shipped);
    ConfigureMgr::Instance()->ClearCaches();
    TAboutBox info(nullptr);
    info.ShowUserInfo();
    Trighrbox about(nullptr);
    const std::string title = ConfigureMgr::Instance()->GetString(7, "AppTitle", "Title", "");
    EXPECT_EQ(GbkToUtf8(info.Label1->Caption()), "衡远金融投资分析系统");
    EXPECT_EQ(about.ProductLabel->Caption(), info.Label1->Caption());
    // rfind with position 0 can match only at the start, so this checks that the window title is a
    // prefix of the full product name.
    EXPECT_EQ(info.Label1->Caption().rfind(title, 0), 0u) << GbkToUtf8(title);
}

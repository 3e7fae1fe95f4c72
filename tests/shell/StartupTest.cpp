// The start-up checks of the entry function in a fresh program folder.
#include "foundation/ConfigureMgr.h"
#include "foundation/UserFolder.h"
#include "platform/App.h"
#include "platform/Crash.h"
#include "platform/File.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "platform/Vcl.h"
#include "shell/MFrame.h"
#include "shell/Startup.h"
#include "support/TempFolder.h"

#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

// Calls the start-up checks one by one in a temporary program folder and observes them through
// message boxes, files and return values. The fixture records every box in boxes with its caption,
// text and type, and answers it with OK. Free disk space and the opening of addresses go through
// replaceable functions, so tests can supply their own; TearDown puts back the real disk query and
// removes the box hook. Tests that loop over cases empty boxes themselves, since it collects for
// the whole test.
class StartupTest : public ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        PlatformInit(0, nullptr);
        UserFolder = "..\\user\\";
        ConfigureMgr::Instance()->ClearCaches();
        SetMessageBoxHook([this](const MessageBoxCall& c) {
            boxes.push_back(c);
            return IDOK;
        });
    }
    void TearDown() override
    {
        SetMessageBoxHook(nullptr);
        // The disk test leaves its own function in this global, and the next test should meet the
        // real query again.
        QueryFreeSpace = [](const std::string& path, uint64_t* bytes) {
            return GetDiskFreeSpaceEx(path, bytes, nullptr, nullptr);
        };
        ProgramFolderTest::TearDown();
    }
    std::vector<MessageBoxCall> boxes;
};

TEST_F(StartupTest, FreeSpaceBelowFiftyMegabytesWarnsOncePerFolderWithItsMountPoint)
{
    // The limit itself is still enough and one byte less is not. The two folders are judged
    // separately, so both being short gives two boxes, and plenty of room in one does not make up
    // for the other.
    const struct {
        uint64_t work, user;
        size_t warnings;
    } cases[] = {
        {kLowDiskSpace, kLowDiskSpace, 0},
        {kLowDiskSpace - 1, kLowDiskSpace, 1},
        {kLowDiskSpace - 1, 0, 2},
        {0, kLowDiskSpace * 4, 1},
    };
    for (const auto& c : cases) {
        boxes.clear();
        // The query is told apart by its path: the user folder gets one figure and whatever else
        // is asked for gets the other. The lambda refers to the loop's current case, so it is set
        // anew in each round.
        QueryFreeSpace = [&c](const std::string& path, uint64_t* bytes) {
            *bytes = path == UserFolder ? c.user : c.work;
            return true;
        };
        WarnLowDiskSpace();
        ASSERT_EQ(boxes.size(), c.warnings) << c.work << " " << c.user;
        for (const MessageBoxCall& b : boxes) {
            EXPECT_EQ(b.caption, u8"警告"_gbk);
            EXPECT_EQ(b.type & MB_ICONMASK, static_cast<UINT>(MB_ICONEXCLAMATION));
            // The text begins with the mount point, which on this platform starts with a slash,
            // where a drive letter would otherwise stand.
            EXPECT_EQ(b.text.substr(0, 1), "/");
            EXPECT_NE(b.text.find(u8"盘剩余空间小于50M，可能无法正常运行。  "_gbk), std::string::npos);
        }
    }
    // A failed query shows nothing.
    boxes.clear();
    QueryFreeSpace = [](const std::string&, uint64_t*) { return false; };
    WarnLowDiskSpace();
    EXPECT_TRUE(boxes.empty());
}

TEST_F(StartupTest, TradeLogsAreDeletedThirtyDaysAfterTheirDateAndOthersStay)
{
    // The names cover both letter cases, a date in the future of the days used below, no date at
    // all, and a month 13 with day 41.
    for (const char* name : {"DADavarU2V20240101.klg", "dadavaru2v20240102.KLG", "DADavarU2V20240301.klg",
                             "DADavarU2Vxx.klg", "DADavarU2V20241341.klg", "other.klg"})
        dir.Write(std::string("bin/") + name, "log");
    std::filesystem::create_directories(dir.Path("bin/DADavarU2V20230101.klg"));

    // The day passed in stands for today, so the test does not depend on the clock. 20240101 plus
    // 30 days is 20240131, and the file goes only when today is later than that, on 20240201. The
    // file of 20240102 follows one day after.
    DeleteOldTradeLogs(20240131);  // 20240101 + 30 days is not before today
    EXPECT_TRUE(dir.Exists("bin/DADavarU2V20240101.klg"));
    DeleteOldTradeLogs(20240201);
    EXPECT_FALSE(dir.Exists("bin/DADavarU2V20240101.klg"));
    EXPECT_TRUE(dir.Exists("bin/dadavaru2v20240102.KLG"));
    DeleteOldTradeLogs(20240202);
    EXPECT_FALSE(dir.Exists("bin/dadavaru2v20240102.KLG"));
    EXPECT_TRUE(dir.Exists("bin/DADavarU2V20240301.klg"));
    // No date, an impossible date, another name, a folder: left alone.
    for (const char* kept : {"DADavarU2Vxx.klg", "DADavarU2V20241341.klg", "other.klg", "DADavarU2V20230101.klg"})
        EXPECT_TRUE(dir.Exists(std::string("bin/") + kept)) << kept;
}

TEST_F(StartupTest, AProgramFolderWithoutWriteAccessStopsWithTheSevenLineBox)
{
    ASSERT_TRUE(CheckWritePermission());
    // The check works by creating a probe file, which must not stay behind when it succeeds.
    EXPECT_FALSE(dir.Exists("bin/___wt___.dat"));
    EXPECT_TRUE(boxes.empty());
    // The probe cannot be created (a folder holds its name), as in a folder
    // the user may not write to.
    std::filesystem::create_directories(dir.Path("bin/___wt___.dat"));
    EXPECT_FALSE(CheckWritePermission());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, u8"错误"_gbk);
    EXPECT_EQ(boxes[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
    // The two adjacent literals are joined before the conversion, so the u8 prefix and the _gbk
    // suffix of the second apply to the first one too.
    EXPECT_EQ(boxes[0].text, "由于以下原因，无法正常运行:\n\n    * 您没有写入安装目录的权限。\n\n解决问题的方法:\n\n"
                             u8"    * 重新安装，并将安装路径设置为“C:\\”、“D:\\”等根目录。\n"_gbk);
}

TEST_F(StartupTest, APendingUpdateStartsTheUpdaterWithTheProgramNameAndNothingElse)
{
    // The updater stands in as a script that records its arguments, by rename,
    // so that the test never reads a half-written line.
    const std::string script = dir.Bin() + "/filecopy";
    dir.Write("bin/filecopy", "#!/bin/sh\nd=$(dirname \"$0\")\necho \"$@\" > \"$d/args.tmp\" && mv \"$d/args.tmp\" \"$d/updater-args\"\n");
    // The written file is not executable by itself, and the updater is started as a program.
    chmod(script.c_str(), 0755);
    const struct {
        const char* ini;
        bool handsOver;
    } cases[] = {{"[Update]\r\nResult=1\r\n", true}, {"[Update]\r\nResult=2\r\n", false}, {"", false}};
    for (const auto& c : cases) {
        dir.Write("bin/update/update.ini", c.ini);
        // The arguments recorded in an earlier round would otherwise satisfy the wait below before
        // the script has run again.
        std::filesystem::remove(dir.Path("bin/updater-args"));
        EXPECT_EQ(HandOverToUpdater("/opt/kesta/bin/kesta"), c.handsOver) << c.ini;
        if (!c.handsOver)
            continue;
        // The updater runs as a separate process that may finish after the call returns, so its
        // file is awaited for up to 200 times 10 ms, two seconds in all.
        for (int i = 0; i < 200 && !dir.Exists("bin/updater-args"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Of the full path only the file name is handed over. The line feed comes from the
        // script's echo.
        EXPECT_EQ(dir.Read("bin/updater-args"), "-start:kesta\n");
    }
    // Without the updater start-up goes on.
    dir.Write("bin/update/update.ini", "[Update]\r\nResult=1\r\n");
    std::filesystem::remove(script);
    EXPECT_FALSE(HandOverToUpdater("/opt/kesta/bin/kesta"));
}

TEST_F(StartupTest, AProgramWithoutAVersionKeepsTheBuiltInNumber)
{
    // This test program carries no version stamp; the program file does.
    ProgramVersion = 50000022;
    EXPECT_EQ(ReadExeVersion(), 0);
    EXPECT_EQ(ProgramVersion, 50000022u);
}

TEST_F(StartupTest, AnInvestorIdNamesAFolderOnlyWhenItIsLettersAndDigits)
{
    EXPECT_EQ(InvestorFolder("880012"), UserFolder + "880012\\");
    EXPECT_EQ(InvestorFolder("Ab12"), UserFolder + "Ab12\\");
    // The id becomes part of a path, so dots, separators and blanks are refused as a whole instead
    // of being stripped. The empty result tells the caller that there is no such folder.
    for (const char* bad : {"", "..", "12/34", "12\\34", "a b", "x.y"})
        EXPECT_EQ(InvestorFolder(bad), "") << bad;
    EXPECT_EQ(InvestorFolder(nullptr), "");
}

TEST_F(StartupTest, OnlyWebAndMailAddressesAreOpened)
{
    std::vector<std::string> opened;
    // The hook writes to a local vector, so it is taken out again below before the test returns.
    SetShellOpenHook([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    EXPECT_TRUE(ShellOpenUrl("http://127.0.0.1/news"));
    EXPECT_TRUE(ShellOpenUrl("HTTPS://example.invalid/a?b=c"));
    EXPECT_TRUE(ShellOpenUrl("mailto:service@example.invalid"));
    for (const char* refused : {"file:///etc/passwd", "/usr/bin/xterm", "javascript:alert(1)", "http://",
                                "calc.exe", "ftp://example.invalid/", ""})
        EXPECT_FALSE(ShellOpenUrl(refused)) << refused;
    SetShellOpenHook(nullptr);
    EXPECT_EQ(opened.size(), 3u);
}

TEST_F(StartupTest, TheProgramIconIsTheDrawnIconFile)
{
    std::filesystem::copy_file(std::filesystem::path(KT_BUILD_DIR) / "bin" / "kestico.ico", dir.Path("bin/kestico.ico"));
    EXPECT_TRUE(SetApplicationIcon(".\\kestico.ico"));
    // The file exists but its content is no icon; that has to fail in the same way as the missing
    // file does.
    dir.Write("bin/broken.ico", "not an icon");
    EXPECT_FALSE(SetApplicationIcon(".\\broken.ico"));
    EXPECT_FALSE(SetApplicationIcon(".\\missing.ico"));
}

TEST_F(StartupTest, AnEscapedExceptionIsShownWithItsOwnMessageUnderTheApplicationsTitle)
{
    Application->Title = u8"衡远"_gbk;
    // The exception is passed in directly, not thrown, as the handler needs nothing but its
    // message.
    ShowException(std::runtime_error("Access violation at address 0"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Access violation at address 0");
    EXPECT_EQ(boxes[0].caption, u8"衡远"_gbk);
    EXPECT_EQ(boxes[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
}

}  // namespace

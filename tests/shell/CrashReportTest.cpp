// Crash reports: a fatal signal in a child process writes the report, runs
// the dialog's process with its path and ends with 128 + the signal; the
// dialog itself shows the path and closes the program.
#include "controls/XPButton.h"
#include "platform/App.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "shell/CrashReport.h"
#include "shell/GlobalErrRptDlg.h"
#include "support/Screenshot.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace {

std::string ReadAll(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class CrashReportTest : public ::testing::Test {
protected:
    TempFolder dir;
};

TEST_F(CrashReportTest, AFatalSignalWritesTheReportRunsTheDialogAndEndsWithTheSignalsCode)
{
    // The dialog's process stands in as a script that records its arguments.
    const std::string dialog = dir.Path("dialog.sh");
    dir.Write("dialog.sh", "#!/bin/sh\necho \"$@\" > \"" + dir.Path("dialog-args") + "\"\n");
    chmod(dialog.c_str(), 0755);
    // fork: the child shares this test's folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            InstallCrashFilter(dir.Bin(), dialog);
            std::raise(SIGSEGV);
        },
        ::testing::ExitedWithCode(128 + SIGSEGV), "dump");

    const std::string args = ReadAll(dir.Path("dialog-args"));
    ASSERT_EQ(args.rfind("--crash-report ", 0), 0u) << args;
    const std::string report = args.substr(15, args.size() - 16);
    const std::filesystem::path file(report);
    EXPECT_EQ(file.parent_path(), std::filesystem::path(dir.Bin()) / "dump");
    EXPECT_EQ(file.extension(), ".dmp");
    // name_yyyymmddHHMMSS
    const std::string stem = file.stem().string();
    ASSERT_GT(stem.size(), 15u);
    EXPECT_EQ(stem[stem.size() - 15], '_');
    const std::string text = ReadAll(file);
    EXPECT_EQ(text.rfind("signal 11 (segmentation fault)", 0), 0u) << text.substr(0, 80);
    EXPECT_NE(text.find("stack:"), std::string::npos);
    EXPECT_NE(text.find("modules:"), std::string::npos);
}

TEST_F(CrashReportTest, AReportThatCannotBeWrittenLeavesAnEmptyPath)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    // The report's folder would have to be made inside a file.
    dir.Write("bin/blocked", "not a folder");
    EXPECT_EXIT(
        {
            InstallCrashFilter(dir.Bin(), "/bin/true");
            std::fprintf(stderr, "[%s]\n", WriteCrashDump(SIGSEGV, "blocked").c_str());
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "\\[\\]");
}

TEST_F(CrashReportTest, TheDialogShowsThePathAndItsCloseButtonEndsIt)
{
    PlatformInit(0, nullptr);
    TGlobalErrRptDlg d(nullptr);
    d.SetReportPath("/opt/kesta/bin/dump/kesta_20240101093000.dmp");
    EXPECT_EQ(d.ClientWidth(), 511);
    EXPECT_EQ(d.ClientHeight(), 183);
    EXPECT_FALSE(d.XPButton1->Enabled());
    EXPECT_EQ(d.Memo1->Text().rfind("/opt/kesta/bin/dump/kesta_20240101093000.dmp", 0), 0u);
    d.Show();
    ProcessMessages();
    EXPECT_FALSE(SaveScreenshot(d.Handle(), "crash-report-dialog").empty());
    d.XPButton2->Click();
    EXPECT_EQ(d.ModalResult(), mrOk);
}

}  // namespace

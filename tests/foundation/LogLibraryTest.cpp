#include "foundation/LogLibrary.h"
#include "platform/Text.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

namespace {

// The stand-in library lies beside the test program.
class LoggerBinding : public ProgramFolderTest {
protected:
    void TearDown() override
    {
        unsetenv("VUREVODI_VERSION");
        ProgramFolderTest::TearDown();
    }
};

TEST_F(LoggerBinding, BindsAgainAndWritesRecordsOnlyWhileALogIsOpen)
{
    ASSERT_EQ(BindLoggerDll(), 1);
    ASSERT_EQ(BindLoggerDll(), 1);
    ASSERT_NE(LoggerDll.Logs, nullptr);

    dir.Write("user/8001/tradelog/.keep", "");
    const std::string path = dir.User() + "\\8001\\tradelog\\20240603.phl";
    LogHandle log = 0;
    ASSERT_EQ(LoggerOpenLog(path.c_str(), &log), 0);
    ASSERT_NE(log, 0);
    LoggerWrite(log, 0, ("委托成交"_gbk + "\r\nnext").c_str());
    LoggerWrite2(log, 7, "IF2406", "3");
    LoggerCloseLog(&log);
    EXPECT_EQ(log, 0);
    LoggerWrite(log, 0, "after close");

    const std::string stamp = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\t)";
    const std::string text = dir.Read("user/8001/tradelog/20240603.phl");
    EXPECT_TRUE(std::regex_match(text, std::regex(stamp + "0\t" + "委托成交"_gbk + "  next\n" + stamp + "7\tIF2406\t3\n")))
        << text;

    // Mode 1 appends: a reopened log keeps its records.
    ASSERT_EQ(LoggerOpenLog(path.c_str(), &log), 0);
    LoggerWrite(log, 1, "again");
    LoggerCloseLog(&log);
    EXPECT_EQ(dir.Read("user/8001/tradelog/20240603.phl").rfind(text, 0), 0u);
}

TEST_F(LoggerBinding, FailedOpenGivesAReadableReasonAndNoHandle)
{
    ASSERT_EQ(BindLoggerDll(), 1);
    LogHandle log = 5;
    const std::string path = dir.User() + "\\missing\\tradelog\\1.phl";
    const int error = LoggerOpenLog(path.c_str(), &log);
    EXPECT_NE(error, 0);
    EXPECT_EQ(log, 0);
    EXPECT_EQ(LoggerErrorText(error), "无法打开日志文件"_gbk);
}

TEST_F(LoggerBinding, WrongVersionIsRefusedAndCheckedAgainAtTheNextCall)
{
    setenv("VUREVODI_VERSION", "2", 1);
    EXPECT_EQ(BindLoggerDll(), 0);
    EXPECT_EQ(LoggerDll.GetDllVersion, nullptr);
    unsetenv("VUREVODI_VERSION");
    EXPECT_EQ(BindLoggerDll(), 1);
    EXPECT_NE(LoggerDll.GetDllVersion, nullptr);
}

TEST_F(LoggerBinding, MissingFunctionsFailTheOpenAndWriteNothing)
{
    const LoggerDllSlots saved = LoggerDll;
    LoggerDll = {};
    LogHandle log = 3;
    EXPECT_EQ(LoggerOpenLog("x.phl", &log), -1);
    EXPECT_EQ(log, 0);
    EXPECT_EQ(LoggerErrorText(2), "");
    LogHandle stale = 9;
    LoggerWrite(stale, 0, "x");
    LoggerWrite2(stale, 0, "x", "y");
    LoggerCloseLog(&stale);
    EXPECT_EQ(stale, 0);
    EXPECT_FALSE(dir.Exists("bin/x.phl"));
    LoggerDll = saved;
}

} // namespace

#include "foundation/LogLibrary.h"
#include "platform/Text.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cctype>
#include <sstream>
#include <vector>
#include <string>

namespace {

// The log's lines with their time stamps checked and cut off.
std::vector<std::string> Records(const std::string& text)
{
    std::vector<std::string> records;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const std::string stamp = line.substr(0, 24);
        bool ok = stamp.size() == 24 && stamp[23] == '\t';
        for (size_t i = 0; ok && i < 23; ++i) {
            const char sep = i == 4 || i == 7 ? '-' : i == 10 ? ' ' : i == 13 || i == 16 ? ':' : i == 19 ? '.' : 0;
            ok = sep ? stamp[i] == sep : std::isdigit(uint8_t(stamp[i])) != 0;
        }
        records.push_back(ok ? line.substr(24) : "bad stamp: " + line);
    }
    return records;
}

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
    LoggerWrite(log, 0, (u8"委托成交"_gbk + "\r\nnext").c_str());
    LoggerWrite2(log, 7, "IF2406", "3");
    LoggerCloseLog(&log);
    EXPECT_EQ(log, 0);
    LoggerWrite(log, 0, "after close");

    const std::string text = dir.Read("user/8001/tradelog/20240603.phl");
    EXPECT_EQ(Records(text), (std::vector<std::string>{"0\t" + u8"委托成交"_gbk + "  next", "7\tIF2406\t3"}));
    EXPECT_EQ(text.back(), '\n');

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
    EXPECT_EQ(LoggerErrorText(error), u8"无法打开日志文件"_gbk);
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

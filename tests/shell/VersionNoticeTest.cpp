// The notice after an update: due once per new version, its file's text.
#include "shell/VersionNotice.h"

#include "platform/File.h"
#include "platform/Ini.h"
#include "platform/Text.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

// Checks that PrepareVersionNotice answers true once per newer version, stores the number in
// Version.ini and writes the text to update.txt, and that BuildVersionNotice arranges that text.
// Calls within the first test build on each other, because the version stored by one decides the
// answer of the next.
class VersionNoticeTest : public ProgramFolderTest {};

TEST_F(VersionNoticeTest, TheNoticeIsDueOnceForEachNewerVersion)
{
    bool firstRun = false;
    const uint32_t v = 50000022;  // 5.0.22
    ASSERT_TRUE(PrepareVersionNotice(v, firstRun));
    EXPECT_TRUE(firstRun);
    EXPECT_EQ(GetPrivateProfileInt("General", "AppVersion", 0, "..\\cfg\\Version.ini"), int(v));
    std::string text;
    ASSERT_TRUE(ReadFileWhole(".\\update.txt", text));
    EXPECT_EQ(text.find("URL:"), 0u);
    EXPECT_NE(text.find("5.0.22"), std::string::npos);
    EXPECT_NE(text.find(u8"欢迎使用衡远，您的衡远版本号为 "_gbk), std::string::npos);

    EXPECT_FALSE(PrepareVersionNotice(v, firstRun));  // the same version again: the messages instead
    // A version is already stored by now, so firstRun turns false and the text is the update
    // notice, not the welcome.
    ASSERT_TRUE(PrepareVersionNotice(v + 1, firstRun));
    EXPECT_FALSE(firstRun);
    ASSERT_TRUE(ReadFileWhole(".\\update.txt", text));
    EXPECT_NE(text.find(u8"软件更新提示"_gbk), std::string::npos);
}

TEST_F(VersionNoticeTest, TheUpdateTextLaysOutItsPiecesInOrder)
{
    const std::string t = BuildVersionNotice(50000022, 50000021, 2026, 3, 7);
    const std::string link = std::string(kUpdateLogAddress) + "#v50000022";
    EXPECT_EQ(t.substr(0, 4 + link.size()), "URL:" + link);
    // Skips "URL:" and the link, then expects three line breaks (6 characters) and 34 spaces.
    EXPECT_EQ(t.substr(4 + link.size(), 6 + 34), "\r\n\r\n\r\n" + std::string(34, ' '));
    EXPECT_NE(t.find("\r\n\r\n  " + link + "\r\n\r\n  "), std::string::npos);
    const std::string tail = std::string(44, ' ') + u8"岚川公司"_gbk + "\r\n\r\n" + std::string(66, ' ') + "2026-03-07\r\n";
    EXPECT_EQ(t.substr(t.size() - tail.size()), tail);
}

}  // namespace

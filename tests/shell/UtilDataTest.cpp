// The data side of start-up in a fresh program folder.
#include "foundation/ConfigureMgr.h"
#include "foundation/UserFolder.h"
#include "platform/App.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "shell/UtilData.h"
#include "support/StartupOptions.h"
#include "support/TempFolder.h"

#include <cstring>
#include <vector>

namespace {

class UtilDataTest : public ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        PlatformInit(0, nullptr);
        dir.Write("cfg/UserPath.ini", "[Path]\r\nUserPath=..\\user\\\r\n");
        ConfigureMgr::Instance()->ClearCaches();
        SetMessageBoxHook([this](const MessageBoxCall& c) {
            boxes.push_back(c.text);
            return IDOK;
        });
    }
    void TearDown() override
    {
        SetMessageBoxHook(nullptr);
        ProgramFolderTest::TearDown();
    }

    // The start as TUtilData runs it, in the test's program folder.
    void Start()
    {
        StartClockCheck = [] { ++clockChecks; };
        RunDataStartup();
    }
    static inline int clockChecks = 0;

    std::vector<std::string> boxes;
};

std::string Page(const std::string& path)
{
    std::string bytes(260, '\0');
    std::memcpy(bytes.data(), path.data(), path.size());
    return bytes;
}

TEST_F(UtilDataTest, BlockListIsCreatedOnceAndLastPageRepaired)
{
    Start();
    const std::string user = UserFolder;
    ASSERT_FALSE(user.empty());
    EXPECT_EQ(dir.Read("user/blocks.ini"), u8"[FileInfo]\r\nVersion=1\r\n\r\n[我的板块]\r\n"_gbk);
    EXPECT_EQ(dir.Read("user/blocks.ini").size(), 37u);
    EXPECT_EQ(dir.Read("user/LP3.DAT"), Page("..\\cfg\\ktpage0.ppg"));
    EXPECT_EQ(clockChecks, 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], u8"文件 Ktpage0.ppg 不存在，页面无法正常显示。  "_gbk);

    // An existing block list stays; a last page that exists stays; the
    // missing first page is reported on every start.
    dir.Write("user/blocks.ini", "mine");
    dir.Write("cfg/other.ppg", "p");
    dir.Write("user/LP3.DAT", Page("..\\cfg\\other.ppg"));
    Start();
    EXPECT_EQ(dir.Read("user/blocks.ini"), "mine");
    EXPECT_EQ(dir.Read("user/LP3.DAT"), Page("..\\cfg\\other.ppg"));
    EXPECT_EQ(boxes.size(), 2u);

    dir.Write("cfg/ktpage0.ppg", "p");
    dir.Write("user/LP3.DAT", "");
    Start();
    EXPECT_EQ(dir.Read("user/LP3.DAT"), Page("..\\cfg\\ktpage0.ppg"));
    EXPECT_EQ(boxes.size(), 2u);
}

// The chart-price mode is taken from the shipped Trading.ini at each start.
TEST_F(UtilDataTest, TheStartReadsTheChartPriceMode)
{
    const ScopedGrapPriceMode restore;
    for (int mode : {1, 0, 2}) {
        dir.Write("cfg/Trading.ini", "[Option]\r\nGrapPriceMode=" + std::to_string(mode) + "\r\n");
        Start();
        EXPECT_EQ(GrapPriceMode, mode);
    }
    dir.Write("cfg/Trading.ini", "");
    Start();
    EXPECT_EQ(GrapPriceMode, 0);
}

} // namespace

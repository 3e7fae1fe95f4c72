#include "foundation/UserFolder.h"
#include "platform/Ini.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The default and fallback folders lie two levels above the program's folder,
// so the installation sits one level deeper than usual: <root>/inst/bin and
// <root>/inst/cfg, leaving <root> for what "..\..\" names.
class UserFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        oldCwd_ = std::filesystem::current_path();
        std::filesystem::create_directories(dir.Path("inst/bin"));
        std::filesystem::create_directories(dir.Path("inst/cfg"));
        std::filesystem::current_path(dir.Path("inst/bin"));
    }
    void TearDown() override { std::filesystem::current_path(oldCwd_); }

    void Configure(const std::string& folder) { dir.Write("inst/cfg/UserPath.ini", "[Path]\nUserPath=" + folder + "\n"); }
    std::string Recorded() { return GetPrivateProfileString("Path", "UserPath", "<none>", "..\\cfg\\UserPath.ini"); }

    TempFolder dir;

private:
    std::filesystem::path oldCwd_;
};

TEST_F(UserFolderTest, NothingConfiguredChoosesAndRecordsTheDefaultFolder) {
    for (const char* file : {"", "[Path]\nUserPath=\n"}) {
        if (*file) dir.Write("inst/cfg/UserPath.ini", file);
        UserFolderChoice choice = ChooseUserFolder();
        EXPECT_EQ(choice.source, UserFolderSource::Default);
        EXPECT_EQ(UserFolder, "..\\..\\KestUser\\");
        EXPECT_TRUE(dir.Exists("KestUser"));
        EXPECT_EQ(Recorded(), "..\\..\\KestUser\\");
    }
}

TEST_F(UserFolderTest, ConfiguredFolderGetsItsBackslashAndIsCreatedAndProbed) {
    dir.Write("inst/cfg/USERPATH.INI", "[PATH]\nuserpath=..\\data\\trader\n"); // names in any case
    UserFolderChoice choice = ChooseUserFolder();
    EXPECT_EQ(choice.source, UserFolderSource::Configured);
    EXPECT_EQ(UserFolder, "..\\data\\trader\\");
    EXPECT_TRUE(dir.Exists("inst/data/trader"));
    EXPECT_FALSE(dir.Exists("inst/data/trader/___wt___.dat"));
    EXPECT_EQ(dir.Read("inst/cfg/USERPATH.INI"), "[PATH]\nuserpath=..\\data\\trader\n"); // left as it was
}

TEST_F(UserFolderTest, UnwritableFolderFallsBackAndRecordsTheFallback) {
    // A regular file where a folder should be: no folder can be made below it,
    // whoever runs the test.
    dir.Write("inst/blocker", "x");
    struct Case {
        const char* configured;
        const char* fallback;
        const char* madeBelowRoot; // the fallback as seen from <root>
    } cases[] = {
        {"..\\blocker\\traders\\", "..\\..\\\\traders\\", "traders"},
        {"..\\blocker\\desk", "..\\..\\\\desk\\", "desk"},
        {"..\\blocker\\floor\\\\", "..\\..\\\\floor\\", "floor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.configured);
        Configure(c.configured);
        UserFolderChoice choice = ChooseUserFolder();
        EXPECT_EQ(choice.source, UserFolderSource::Fallback);
        EXPECT_EQ(UserFolder, c.fallback);
        EXPECT_TRUE(dir.Exists(c.madeBelowRoot));
        EXPECT_FALSE(dir.Exists(std::string(c.madeBelowRoot) + "/___wt___.dat"));
        EXPECT_EQ(Recorded(), c.fallback);
    }
}

TEST_F(UserFolderTest, UnwritableFolderWithoutBackslashFallsBackToTheFolderAboveTheInstallation) {
    dir.Write("inst/bin/blockfile", "x");
    Configure("blockfile");
    EXPECT_EQ(ChooseUserFolder().source, UserFolderSource::Fallback);
    EXPECT_EQ(UserFolder, "..\\..\\");
    EXPECT_EQ(Recorded(), "..\\..\\");
    EXPECT_FALSE(dir.Exists("___wt___.dat"));
}

} // namespace

// The user's private data folder: made with mode 0700, and made private again
// when it was left open to others.
#include "platform/Path.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

TEST(PrivateDataFolderTest, IsMadePrivateUnderTheDataHome)
{
    TempFolder dir;
    setenv("XDG_DATA_HOME", dir.Path("data").c_str(), 1);
    const std::string folder = GetPrivateDataFolder();
    EXPECT_EQ(folder, dir.Path("data/kesta/"));
    struct stat st {};
    ASSERT_EQ(stat(dir.Path("data/kesta").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    chmod(dir.Path("data/kesta").c_str(), 0755);
    EXPECT_EQ(GetPrivateDataFolder(), folder);
    ASSERT_EQ(stat(dir.Path("data/kesta").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);
    unsetenv("XDG_DATA_HOME");
}

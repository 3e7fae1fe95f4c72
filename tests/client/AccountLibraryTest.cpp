#include "client/AccountLibrary.h"
#include "platform/Text.h"
#include "testpeers/AccountServer.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// The program folder of a test, with or without the stand-in library in it.
class AccountLibraryTest : public ProgramFolderTest {
protected:
    void InstallStandIn()
    {
        std::ifstream in(std::string(KT_BUILD_DIR) + "/bin/VEVovoverUza.so", std::ios::binary);
        ASSERT_TRUE(in) << "the stand-in library is built with the tests";
        dir.Write("bin/VEVovoverUza.so", std::string(std::istreambuf_iterator<char>(in), {}));
    }

    // The library stays loaded for the process once loaded, whichever test
    // loaded it: checks of a first load run in a fresh copy of this program.
    template <class Body>
    void InFreshProcess(Body body)
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        EXPECT_EXIT(RunAndExit(body), ::testing::ExitedWithCode(0), "");
    }

private:
    // The copy leaves by exit: its program folder goes first.
    template <class Body>
    [[noreturn]] void RunAndExit(Body body)
    {
        body();
        const int code = HasFailure() ? 1 : 0;
        ProgramFolderTest::TearDown();
        std::filesystem::remove_all(dir.Root());
        std::exit(code);
    }
};

} // namespace

TEST_F(AccountLibraryTest, AbsentWithoutTheFile)
{
    InFreshProcess([] {
        EXPECT_FALSE(LoadAccountLibrary());
        EXPECT_FALSE(IsAccountLibraryLoaded());
        EXPECT_FALSE(HasVerifyAccount());
        std::string text;
        EXPECT_LT(VerifyAccount(text, "u", "p", "127.0.0.1", 1), 0);
        EXPECT_EQ(text, u8"文件 VEVovoverUza.dll 不正确。  "_gbk);
    });
}

TEST_F(AccountLibraryTest, StandInVerifiesAndChangesPasswordsAtTheAccountServer)
{
    InstallStandIn();
    InFreshProcess([] {
        EXPECT_FALSE(IsAccountLibraryLoaded());
        EXPECT_TRUE(LoadAccountLibrary());
        EXPECT_TRUE(IsAccountLibraryLoaded());
    });
    ASSERT_TRUE(LoadAccountLibrary());
    EXPECT_TRUE(IsAccountLibraryLoaded());
    EXPECT_TRUE(HasVerifyAccount());
    EXPECT_TRUE(HasModifyAccountPW());

    peers::AccountServer server({{"alice", "pw1"}}, u8"账户将于下月到期。"_gbk);
    ASSERT_TRUE(server.Start());
    struct Case {
        const char* user;
        const char* password;
        int result;  // sign only
        std::string text;
    };
    const Case cases[] = {
        {"alice", "pw1", 1, u8"账户将于下月到期。"_gbk},
        {"alice", "bad", -1, u8"用户名或密码错误。"_gbk},
        {"bob", "pw1", -1, u8"用户名或密码错误。"_gbk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        std::string text;
        const int r = VerifyAccount(text, c.user, c.password, "127.0.0.1", server.Port());
        EXPECT_EQ((r > 0) - (r < 0), c.result);
        EXPECT_EQ(text, c.text);
    }

    std::string text;
    EXPECT_EQ(ModifyAccountPW(text, "alice", "pw1", "pw2", "127.0.0.1", server.Port()), 0);
    EXPECT_EQ(server.PasswordOf("alice"), "pw2");
    EXPECT_GT(VerifyAccount(text, "alice", "pw2", "127.0.0.1", server.Port()), 0);
    EXPECT_EQ(server.Lines().front(), "V|alice|pw1");

    // No account server: refused with a reason; a field with the separator never leaves.
    const uint16_t port = server.Port();
    server.Stop();
    EXPECT_LT(VerifyAccount(text, "alice", "pw2", "127.0.0.1", port), 0);
    EXPECT_EQ(text, u8"无法连接帐户服务器。"_gbk);
    EXPECT_LT(VerifyAccount(text, "alice|x", "pw2", "127.0.0.1", port), 0);
    EXPECT_EQ(text, u8"帐户或密码太长。"_gbk);
}

#include "client/AccountLibrary.h"
#include "platform/Text.h"
#include "testpeers/AccountServer.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Stands in for LoadLibrary: ".\X.dll" is "X.so" in the build's program folder.
void* LoadBeside(const char* name)
{
    std::string file = name;
    if (file.rfind(".\\", 0) == 0)
        file = file.substr(2);
    file = file.substr(0, file.rfind('.')) + ".so";
    // Tests run from <build>/tests; the program folder is <build>/bin.
    char self[4096] = {};
    if (::readlink("/proc/self/exe", self, sizeof(self) - 1) <= 0)
        return nullptr;
    std::string build = self;
    build = build.substr(0, build.rfind('/'));
    build = build.substr(0, build.rfind('/'));
    const std::string path = build + "/bin/" + file;
    return ::dlopen(path.c_str(), RTLD_NOW);
}

void* Symbol(void* module, const char* name) { return ::dlsym(module, name); }

class AccountLibraryTest : public ::testing::Test {
protected:
    void SetUp() override { ResetAccountLibraryForTests(); }
    void TearDown() override
    {
        ResetAccountLibraryForTests();
        SetAccountModuleLoader({});
    }
};

} // namespace

TEST_F(AccountLibraryTest, AbsentWithoutALoaderOrFile)
{
    EXPECT_FALSE(LoadAccountLibrary());
    EXPECT_FALSE(IsAccountLibraryLoaded());
    std::string text;
    EXPECT_LT(VerifyAccount(text, "u", "p", "127.0.0.1", 1), 0);
    EXPECT_EQ(text, "文件 VEVovoverUza.dll 不正确。  "_gbk);

    SetAccountModuleLoader({[](const char*) -> void* { return nullptr; }, Symbol});
    EXPECT_FALSE(LoadAccountLibrary());
    EXPECT_FALSE(IsAccountLibraryLoaded());
}

TEST_F(AccountLibraryTest, StandInVerifiesAndChangesPasswordsAtTheAccountServer)
{
    SetAccountModuleLoader({LoadBeside, Symbol});
    ASSERT_TRUE(LoadAccountLibrary()) << ::dlerror();
    EXPECT_TRUE(IsAccountLibraryLoaded());
    EXPECT_TRUE(HasVerifyAccount());
    EXPECT_TRUE(HasModifyAccountPW());

    peers::AccountServer server({{"alice", "pw1"}}, "账户将于下月到期。"_gbk);
    ASSERT_TRUE(server.Start());
    struct Case {
        const char* user;
        const char* password;
        int result;  // sign only
        std::string text;
    };
    const Case cases[] = {
        {"alice", "pw1", 1, "账户将于下月到期。"_gbk},
        {"alice", "bad", -1, "用户名或密码错误。"_gbk},
        {"bob", "pw1", -1, "用户名或密码错误。"_gbk},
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
    EXPECT_EQ(text, "无法连接帐户服务器。"_gbk);
    EXPECT_LT(VerifyAccount(text, "alice|x", "pw2", "127.0.0.1", port), 0);
    EXPECT_EQ(text, "帐户或密码太长。"_gbk);
}

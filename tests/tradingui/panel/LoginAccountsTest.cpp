// The login page's saved accounts, pad and checks.
#include "platform/Ini.h"
#include "platform/Text.h"
#include "support/TempFolder.h"
#include "tradingui/panel/LoginAccounts.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Exercises the helpers behind the login page without building a panel: the saved accounts in an
// ini file, the shuffled digit pad and the checks on what was typed. The account tests write the
// file through the temporary folder as user/Consign.ini and read it back as ../user/Consign.ini,
// two names for one file. State passes from call to call through that file, so the order of the
// calls within a test matters. The pad and check tests need no folder and work on plain values.
class LoginAccountsTest : public ProgramFolderTest {
protected:
    std::string user = "../user/Consign.ini";
    // Returns "-" for an absent key, so a test can tell a deleted key from one holding a value.
    std::string Key(const char* key) { return GetPrivateProfileString("SIM", key, "-", user); }
};

TEST_F(LoginAccountsTest, ANewAccountGoesFirstAndTheOthersKeepTheirOrder)
{
    dir.Write("user/Consign.ini", "[SIM]\r\nAccountCount=2\r\nAccount0=a1\r\nAccount1=a2\r\n");
    const std::vector<std::string> items = LoadSavedAccounts(user, "SIM");
    ASSERT_EQ(items, (std::vector<std::string>{"a1", "a2"}));
    // The list loaded before is passed in and rewritten behind the new account: a1, a2 becomes b9,
    // a1, a2.
    RememberAccount(user, "SIM", items, "b9", true);
    EXPECT_EQ(LoadSavedAccounts(user, "SIM"), (std::vector<std::string>{"b9", "a1", "a2"}));
    EXPECT_EQ(Key("SaveAccount"), "1");
    // The second one moves to the front; the first account rewrites nothing.
    RememberAccount(user, "SIM", LoadSavedAccounts(user, "SIM"), "a1", true);
    // a1 stood at index 1 of b9, a1, a2. It moves to index 0, b9 shifts to 1, and a2 stays at 2
    // with no second copy of a1.
    EXPECT_EQ(LoadSavedAccounts(user, "SIM"), (std::vector<std::string>{"a1", "b9", "a2"}));
    // With a1 already in front, the flag alone changes, from 1 to 0.
    RememberAccount(user, "SIM", LoadSavedAccounts(user, "SIM"), "a1", false);
    EXPECT_EQ(Key("SaveAccount"), "0");
    EXPECT_EQ(LoadSavedAccounts(user, "SIM").front(), "a1");
}

TEST_F(LoginAccountsTest, ClearingTheOldSingleAccountWritesCountZero)
{
    // The single-account format has an Account key and no AccountCount, and loading falls back to
    // it.
    dir.Write("user/Consign.ini", "[SIM]\r\nAccount=old\r\n");
    EXPECT_EQ(LoadSavedAccounts(user, "SIM"), std::vector<std::string>{"old"});
    ClearSavedAccounts(user, "SIM");
    EXPECT_EQ(Key("Account"), "-");
    // The zero is stored rather than the key being dropped, so the file itself says the list is
    // empty.
    EXPECT_EQ(Key("AccountCount"), "0");
    EXPECT_TRUE(LoadSavedAccounts(user, "SIM").empty());
}

TEST(LoginPad, EveryShuffleIsAPermutationAndSeedsDiffer)
{
    bool differs = false;
    const auto first = ShufflePad(1);
    for (unsigned seed = 1; seed < 20; ++seed) {
        auto pad = ShufflePad(seed);
        // The comparison has to come before the sort, which destroys the order being compared.
        differs |= pad != first;
        std::sort(pad.begin(), pad.end());
        EXPECT_EQ(pad, (std::array<int, 10>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    }
    EXPECT_TRUE(differs);
}

TEST(LoginPad, TypingStopsAtTheEditsRoomAndBackspaceOnEmptyIsHarmless)
{
    std::string text(30, '1');
    text = TypeOnPad(text, '2', 31);
    // 30 characters leave room for one more under the limit of 31, and the next digit is dropped.
    EXPECT_EQ(text.size(), 31u);
    EXPECT_EQ(TypeOnPad(text, '3', 31), text);
    EXPECT_EQ(TypeOnPad("12", '<', 31), "1");
    EXPECT_EQ(TypeOnPad("", '<', 31), "");
}

TEST(LoginChecks, EachRefusalHasItsText)
{
    LoginInput ok;
    ok.serverChosen = true;
    ok.account = "8001";
    ok.password = "pw";
    ok.security = ok.verifyCode = "1234";
    EXPECT_EQ(CheckLoginInput(ok), "");
    // One change per case on a copy of the valid input, so the text can come from that field
    // alone. The right 0x10 opens mode 2 but not mode 3.
    const struct {
        void (*change)(LoginInput&);
        const char* text;
    } cases[] = {
        {[](LoginInput& i) { i.serverChosen = false; }, "请先选择交易服务器。"},
        {[](LoginInput& i) { i.password.clear(); }, "登录失败。请填写用户号及交易密码。"},
        {[](LoginInput& i) { i.security = "9999"; }, "请填入正确的验证码。"},
        {[](LoginInput& i) { i.securityType = 1; i.security.clear(); }, "请填入正确的动态密码。"},
        {[](LoginInput& i) { i.uiMode = 2; }, "登录失败，您没有使用“快单手”的权限。"},
        {[](LoginInput& i) { i.uiMode = 3; i.rights = 0x10; }, "登录失败，您没有使用“套利”的权限。"},
    };
    for (const auto& c : cases) {
        LoginInput in = ok;
        c.change(in);
        EXPECT_EQ(GbkToUtf8(CheckLoginInput(in)), c.text);
    }
    LoginInput fast = ok;
    fast.uiMode = 2;
    fast.rights = 0x10;
    EXPECT_EQ(CheckLoginInput(fast), "");
}

TEST(LoginChecks, InitializeFailuresByCode)
{
    EXPECT_EQ(GbkToUtf8(InitializeFailureText(0x7FFFFFFA)), "登录失败，文件 DADavarU2V.dll 丢失或不正确。");
    EXPECT_EQ(GbkToUtf8(InitializeFailureText(0x7FFFFFFE)), "登录失败。内存不足，交易无法初始化。");
    // A code without a text of its own falls back to the unknown-error message.
    EXPECT_EQ(GbkToUtf8(InitializeFailureText(-1)), "登录失败，未知错误。");
}

} // namespace

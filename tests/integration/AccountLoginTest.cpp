// The login with the account library present: the account is verified by
// the account server, directly or through the local relay, before the
// quote server's login; the password is never kept.
#include "integration/LoginFixture.h"

#include "client/AccountLibrary.h"
#include "testpeers/AccountServer.h"
#include "testpeers/TestProxy.h"

#include <fstream>
#include <iterator>

namespace {

class AccountLoginTest : public LoginFixture {
protected:
    void SetUp() override
    {
        LoginFixture::SetUp();
        std::ifstream in(std::string(KT_BUILD_DIR) + "/bin/VEVovoverUza.so", std::ios::binary);
        ASSERT_TRUE(in.good());
        dir.Write("bin/VEVovoverUza.so", std::string(std::istreambuf_iterator<char>(in), {}));
        ASSERT_TRUE(accounts.Start());
        StartServer();
        WriteServers({{"Sim", server->Port(), 0}});
        WritePrivateProfileString("RIGHT", "login0", "127.0.0.1", kSharedServerIni);
        WritePrivateProfileString("RIGHT", "loginport0", std::to_string(accounts.Port()).c_str(), kSharedServerIni);
        // The installation names the quote-server account the library logs in with.
        WritePrivateProfileString("AccountLibrary", "LoginUser", "gateway", kSharedServerIni);
        WritePrivateProfileString("AccountLibrary", "LoginPassword", "gwpass", kSharedServerIni);
    }

    peers::AccountServer accounts{std::map<std::string, std::string>{{"alice", "right1"}}};
};

TEST_F(AccountLoginTest, AccountServerDecidesAndThePasswordIsNeverKept)
{
    {
        RecordingDialog d;
        EXPECT_TRUE(IsAccountLibraryLoaded());
        EXPECT_EQ(d.Label1->Caption(), u8"保存用户名"_gbk);
        RunDialog(d, [&] {
            d.CheckBox1->SetChecked(true);
            Login(d, "alice", "wrong1");
        }, [&] { return !boxes.empty(); });
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, u8"登录失败"_gbk);
        EXPECT_TRUE(d.seen.empty());  // the quote server was never asked
        EXPECT_TRUE(d.Button1->Enabled());
    }
    boxes.clear();
    {
        RecordingDialog d;
        EXPECT_EQ(FieldText(d.Edit2), "");
        ASSERT_EQ(RunDialog(d, [&] {
            d.CheckBox1->SetChecked(true);
            Login(d, "alice", "right1");
        }, [] { return false; }), mrOk) << d.StatusText();
    }
    EXPECT_EQ(UserIni("Server", "Password"), "");
    EXPECT_EQ(accounts.Lines().back(), "V|alice|right1");
    EXPECT_EQ(server->GetStats().lastUser, "gateway");
    RecordingDialog again;
    EXPECT_EQ(FieldText(again.Edit1), "alice");
    EXPECT_EQ(FieldText(again.Edit2), "");
}

TEST_F(AccountLoginTest, VerificationGoesThroughTheRelayWhenTheRelayIsUsed)
{
    peers::ProxyOptions po;
    po.kind = peers::ProxyKind::Relay;
    po.relayTargetPort = accounts.Port();
    peers::TestProxy relay(po);
    ASSERT_TRUE(relay.Start());
    // Only the relay reaches the account server.
    WritePrivateProfileString("RIGHT", "loginport0", std::to_string(DeadPort()).c_str(), kSharedServerIni);
    WritePrivateProfileString("RIGHT", "GC0", "127.0.0.1", kSharedServerIni);
    WritePrivateProfileString("RIGHT", "GCPort0", std::to_string(relay.Port()).c_str(), kSharedServerIni);
    WritePrivateProfileString("ProxyServer", "Version", "1", UserServerIniPath().c_str());
    WritePrivateProfileString("ProxyServer", "VorezUze", "1", UserServerIniPath().c_str());
    RecordingDialog d;
    RunDialog(d, [&] { Login(d, "alice", "wrong1"); }, [&] { return !boxes.empty(); });
    ASSERT_GE(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, u8"登录失败"_gbk);
    ASSERT_FALSE(accounts.Lines().empty());
    EXPECT_EQ(accounts.Lines().back(), "V|alice|wrong1");
}

// The boxes after a password change: the server's answer under a caption that
// reads as Chinese, not as the GBK bytes converted a second time.
TEST_F(AccountLoginTest, PasswordChangeAnswersShowUnderReadableCaptions)
{
    std::unique_ptr<TMFrame> frame(OpenLoggedInFrame("alice", "right1"));
    WritePrivateProfileString("Server", "LoginServer", "127.0.0.1", kSharedServerIni);
    WritePrivateProfileString("Server", "LoginPort", std::to_string(accounts.Port()).c_str(), kSharedServerIni);
    boxes.clear();
    frame->ChangePasswordThroughLibrary("wrong1", "fresh22");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(GbkToUtf8(boxes[0].caption), "修改密码失败");
    EXPECT_EQ(GbkToUtf8(boxes[0].text), "用户名或密码错误。");
    boxes.clear();
    frame->ChangePasswordThroughLibrary("right1", "fresh22");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(GbkToUtf8(boxes[0].caption), "提示");
    EXPECT_EQ(accounts.PasswordOf("alice"), "fresh22");
}

} // namespace

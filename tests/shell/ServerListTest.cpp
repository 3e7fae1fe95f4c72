// The server list's texts and order, and the protection of stored secrets.
#include "client/ServerList.h"
#include "foundation/UserFolder.h"
#include "platform/Ini.h"
#include "platform/Text.h"
#include "support/TempFolder.h"

#include <cstring>

namespace {

// Exercises the server list from four sides: the padded speed texts, the order of the fallback
// queue, the round trip through the shared ini file, and the storage and precedence of the
// password. The fixture gives a test its own program folder, then points the global UserFolder at
// the user directory beside bin and drops the session password, so that neither carries over from
// an earlier test. The text and queue tests build their entries in memory, while the ini and
// secret tests write files through dir and read them back through the code under test.
class ServerListTest : public ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        UserFolder = "..\\user\\";
        // The session password is process-wide and takes precedence over the stored one, so a
        // value left behind would hide what a test has just written.
        ClearSessionPassword();
    }
};

ServerEntry Entry(const char* name, int speed)
{
    // Value initialisation zeroes the fields that are not set below, such as tried, which the
    // queue test expects to be 0 for an entry that was not queued.
    ServerEntry e{};
    std::strcpy(e.name, name);
    std::strcpy(e.address, "127.0.0.1");
    e.speed = speed;
    return e;
}

TEST_F(ServerListTest, SpeedTextsPadTheNameToTheDialogsColumn)
{
    struct Case {
        int speed;
        SpeedTextStyle style;
        int count;
        std::string expected;
    };
    // The limits are tested from both sides: 49 and 50, 1999 and 2000. For one server in the login
    // list the padding shrinks as the figure grows: "Main" with 22 spaces and "1ms", or with 21
    // spaces and "50ms", both end at column 29. With six servers "1999ms" ends at column 27.
    const Case cases[] = {
        {0, SpeedTextStyle::LoginList, 1, ""},
        {1, SpeedTextStyle::LoginList, 1, std::string(22, ' ') + "1ms  " + u8"很快"_gbk},
        {49, SpeedTextStyle::NetworkList, 1, std::string(20, ' ') + "49ms  " + u8"很快"_gbk},
        {50, SpeedTextStyle::LoginList, 1, std::string(21, ' ') + "50ms  " + u8"一般"_gbk},
        {1999, SpeedTextStyle::LoginList, 6, std::string(17, ' ') + "1999ms  " + u8"较慢"_gbk},
        {2000, SpeedTextStyle::LoginList, 1, std::string(23, ' ') + u8"测试失败"_gbk},
        {-1, SpeedTextStyle::NetworkList, 1, std::string(22, ' ') + u8"正在测试"_gbk},
        {-1, SpeedTextStyle::LoginList, 1, ""},
        {-1, SpeedTextStyle::SpeedTestList, 6, std::string(29, ' ') + u8"  正在测试"_gbk},
        {80, SpeedTextStyle::SpeedTestList, 1, std::string(29, ' ') + "80ms    " + u8"一般"_gbk},
    };
    for (const Case& c : cases) {
        const std::string text = SpeedText(Entry("Main", c.speed), c.style, c.count);
        EXPECT_EQ(text, "Main" + c.expected) << c.speed;
    }
}

TEST_F(ServerListTest, FallbackQueueGoesFastestFirstAndSkipsTheSlowest)
{
    ServerEntry table[kMaxServers] = {};
    table[0] = Entry("a", 300);
    table[1] = Entry("b", 0);     // never measured counts as fastest
    table[2] = Entry("c", 300);   // same time: list order
    table[3] = Entry("d", 2001);  // never queued
    table[4] = Entry("e", 2000);
    table[5] = Entry("f", 10);    // excluded: the starting server
    // Index 5 is left out by the second argument. The others sort by speed as 0, 300, 300, 2000,
    // which gives 1, 0, 2, 4; 2000 is still accepted and 2001 is not.
    const std::deque<int> queue = BuildFallbackQueue(table, 5);
    EXPECT_EQ(queue, (std::deque<int>{1, 0, 2, 4}));
    EXPECT_EQ(table[3].tried, 0);
}

TEST_F(ServerListTest, ListEndsAtTheFirstGapAndWritesBackWithoutSpeeds)
{
    dir.Write("bin/SERVER.INI",
              "[RIGHT]\nlastindex=1\nsvraddr0=h0\ncompany0=A\nsvrport0=1234\nNetwork0=2\nSpeed0=40\n"
              "svraddr1=h1\ncompany1=\nsvraddr2=h2\ncompany2=C\n");
    ServerEntry table[kMaxServers];
    // Server 1 has an address but an empty company, which ends the list there, so the complete
    // server 2 behind it is not counted.
    ASSERT_EQ(ReadServerList(table), 1);
    EXPECT_EQ(table[0].port, 1234);
    EXPECT_EQ(table[0].network, 2);
    ReadServerSpeeds(table, 1);
    EXPECT_EQ(table[0].speed, 40);
    table[0].speed = -1;  // being measured: not written
    WriteServerList(table);
    WriteServerSpeeds(table);
    // The default of -1 shows that the key is gone: writing back drops lastindex and the old
    // Speed0 as well as the servers behind the gap, instead of overwriting single keys.
    EXPECT_EQ(GetPrivateProfileInt("RIGHT", "lastindex", -1, kSharedServerIni), -1);
    EXPECT_EQ(GetPrivateProfileInt("RIGHT", "Speed0", -1, kSharedServerIni), -1);
    EXPECT_EQ(GetPrivateProfileInt("RIGHT", "svrport0", 0, kSharedServerIni), 1234);
    char gone[8] = {};
    GetPrivateProfileString("RIGHT", "svraddr2", "", gone, sizeof gone, kSharedServerIni);
    EXPECT_STREQ(gone, "");
}

TEST_F(ServerListTest, SecretsRoundTripWithTheInstallKeyAndNeverInTheClear)
{
    WriteUserSecret("Server", "Password", u8"pa55wörd"_gbk);
    const std::string stored = dir.Read("user/SERVER.INI");
    EXPECT_EQ(stored.find("pa55"), std::string::npos);
    EXPECT_EQ(ReadUserSecret("Server", "Password", 31), u8"pa55wörd"_gbk);
    // Two protections of one text differ; both read back.
    EXPECT_NE(ProtectSecret("abc"), ProtectSecret("abc"));
    EXPECT_EQ(UnprotectSecret(ProtectSecret("abc")), "abc");
    // Values from before the protection read as they stand; damage reads as empty.
    EXPECT_EQ(UnprotectSecret("plain"), "plain");
    EXPECT_EQ(UnprotectSecret("@zz"), "");
    // Another install's key cannot read it.
    dir.Write("user/ktkey.dat", std::string(32, 'k'));
    // The key has to come from the file as it is now; a key remembered from the reads above would
    // still give the password.
    EXPECT_NE(ReadUserSecret("Server", "Password", 31), u8"pa55wörd"_gbk);
}

TEST_F(ServerListTest, SessionPasswordWinsOverTheStoredOne)
{
    WriteUserSecret("Server", "Password", "stored1");
    EXPECT_EQ(SessionPassword(11), "stored1");
    SetSessionPassword("typed-in-now");
    // The argument is a length limit: the 12 characters typed in are cut to 11, while "stored1"
    // with its 7 fits.
    EXPECT_EQ(SessionPassword(11), "typed-in-no");
    ClearSessionPassword();
    EXPECT_EQ(SessionPassword(11), "stored1");
}

} // namespace

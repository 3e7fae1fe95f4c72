// What the program installs at start for the server links.
#include "integration/LoginFixture.h"

#include "client/WireServices.h"

namespace {

class WireVersionTest : public LoginFixture {
protected:
    void TearDown() override
    {
        // Puts default-constructed services back before the fixture's own teardown, so what one
        // test had installed doesn't stay for the next.
        SetWireServices(WireServices{});
        LoginFixture::TearDown();
    }
};

TEST_F(WireVersionTest, TheLoginCarriesTheVersionTheBuildStamps)
{
    StartServer();
    WritePrivateProfileString("Server", "Address", "127.0.0.1", kSharedServerIni);
    // The port comes from the running server, so StartServer goes first, and both settings are
    // written before the link logs in.
    WritePrivateProfileString("Server", "Port", std::to_string(server->Port()).c_str(), kSharedServerIni);
    TNormalClnt link;
    ASSERT_EQ(link.ConnectAndLogin(nullptr), 0) << link.ErrorText();
    // 5.0.22: major * 10,000,000 + minor * 10,000 + build.
    EXPECT_EQ(server->GetStats().lastVersion, 50000022u);
}

} // namespace

// The login answer of the request link (redirects are reported, not followed).
#include "FuzzSupport.h"
#include "ScriptedClient.h"

#include "quote-sim/QuoteSim.h"
#include "quote-sim/SimFrame.h"

namespace {

// Each input is what the server sends to a new ScriptedClient, and LoginNormalServer reads it as
// the answer to its login. Once the script runs out, a receive reports that it would block, so a
// short answer cannot wait on a network. The seeds are complete frames: a granted login, a
// redirect and an error.
std::string LoginFrame(const std::string& payload, uint8_t command = CMD_LOGIN)
{
    sim::Frame f;
    f.command = command;
    f.payload = payload;
    return sim::EncodeFrame(f);
}

} // namespace

std::vector<std::string> FuzzSeeds()
{
    sim::LoginRights rights;
    rights.markets = {{1000, 0xFFFFFFFFu}, {2200, 0x80000000u}};
    rights.news = {1, 2, 3};
    rights.block4 = {7, 8};
    rights.block2 = {9};
    return {
        LoginFrame(sim::BuildLoginAnswer(rights, 0x5001)),
        LoginFrame(sim::BuildRedirectAnswer(0x0100007F)),
        LoginFrame(SeedBytes().u8(0).u16(0).text("账号或密码错误", 40), CMD_ERROR),
    };
}

void FuzzSetUp() {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ScriptedClient link;
    link.Script(data, size);
    LoginReply reply{};
    link.LoginNormalServer(reply);
    return 0;
}

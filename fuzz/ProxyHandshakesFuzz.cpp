// The proxy's and the relay's replies: SOCKS5 (with the user name and
// password exchange), SOCKS4, HTTP CONNECT and the relay's HTTP head. The
// first byte chooses the exchange and the target's form; the rest is what
// the peer sends. A tunnel that opens carries the login answer next.
#include "FuzzSupport.h"
#include "ScriptedClient.h"

#include "foundation/UserFolder.h"
#include "platform/Ini.h"
#include "quote-sim/QuoteSim.h"
#include "quote-sim/SimFrame.h"

#include <cstdlib>
#include <cstring>

namespace {

enum Exchange { kSocks5, kSocks4, kHttp, kRelay };

class ProxyClient : public ScriptedClient {
public:
    using TNormalClnt::ProxyHandshake;
    using TNormalClnt::RelayHandshake;
};

std::string LoginAnswer()
{
    sim::LoginRights rights;
    rights.markets = {{1000, 0xFFFFFFFFu}};
    sim::Frame f;
    f.command = CMD_LOGIN;
    f.payload = sim::BuildLoginAnswer(rights, 0x5001);
    return sim::EncodeFrame(f);
}

std::string Seed(uint8_t selector, const std::string& reply) { return std::string(1, char(selector)) + reply + LoginAnswer(); }

} // namespace

std::vector<std::string> FuzzSeeds()
{
    const std::string socks5Ipv4("\x05\x00\x05\x00\x00\x01\x7f\x00\x00\x01\x35\xd0", 12);
    const std::string socks5Auth("\x05\x02\x01\x00\x05\x00\x00\x03\x04host\x35\xd0", 15);
    const std::string socks5Ipv6 = std::string("\x05\x00\x05\x00\x00\x04", 6) + std::string(16, '\x01') + "\x35\xd0";
    return {
        Seed(kSocks5, socks5Ipv4),
        Seed(kSocks5 | 4, socks5Auth),
        Seed(kSocks5, socks5Ipv6),
        Seed(kSocks5, std::string("\x05\x00\x05\x01", 4)),
        Seed(kSocks4, std::string("\x00\x5a\x35\xd0\x7f\x00\x00\x01", 8)),
        Seed(kSocks4, std::string("\x00\x5b\x00\x00\x00\x00\x00\x00", 8)),
        Seed(kHttp, "HTTP/1.1 200 Connection established\r\nProxy-Agent: test\r\n\r\n"),
        Seed(kHttp | 4, "HTTP/1.0 407 Proxy Authentication Required\r\n\r\n"),
        Seed(kHttp, "HTTP/1.1 502 Bad Gateway\r\n\r\n"),
        Seed(kRelay, "HTTP/1.0 200 OK\r\n\r\n"),
        Seed(kRelay, "HTTP/1.0 403 Forbidden\r\n\r\n"),
    };
}

void FuzzSetUp()
{
    // Credentials configured, so every branch of SOCKS5 and HTTP is reachable.
    UserFolder = "..\\user\\";
    FuzzWrite("user/Server.ini", "[ProxyServer]\r\nCertUser=1\r\nUserName=trader\r\nPassword=secret\r\n");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int exchange = data[0] & 3;
    const std::string target = data[0] & 4 ? "quotes.example" : "127.0.0.1";
    ProxyClient link;
    link.Script(data + 1, size - 1);
    const int result = exchange == kRelay ? link.RelayHandshake() : link.ProxyHandshake(target, 13792, exchange + 1);
    if (result != 0 && result != 2 && result != 3 && result != 4)
        std::abort();
    if (::strnlen(link.ErrorText(), 256) == 256)
        std::abort();
    if (result == 0) {
        LoginReply reply{};
        link.LoginNormalServer(reply);
    }
    return 0;
}

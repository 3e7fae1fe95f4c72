// Loopback proxies for the connection tests: SOCKS5 (RFC 1928, with the user
// and password method of RFC 1929), SOCKS4, HTTP CONNECT and the relay. They
// tunnel only to 127.0.0.1.
#pragma once

#include "testpeers/PeerServer.h"

namespace peers {

enum class ProxyKind { Socks5, Socks4, HttpConnect, Relay };

struct ProxyOptions {
    ProxyKind kind = ProxyKind::Socks5;
    // When set, SOCKS5 answers with the user and password method (whatever
    // the client offered) and HTTP wants a matching Basic authorization.
    std::string user, password;
    bool always407 = false;      // HTTP: refuse every request with 407
    bool refuseTarget = false;   // answer "connection refused" to the tunnel request
    std::string relayReply = "HTTP/1.0 200 Connection established\r\n\r\n";
    uint16_t relayTargetPort = 0;  // Relay: where every tunnel goes
};

class TestProxy : public PeerServer {
public:
    explicit TestProxy(ProxyOptions options) : options_(std::move(options)) {}
    ~TestProxy() override { Stop(); }

    struct Seen {
        int connections = 0;
        std::string targetHost;
        uint16_t targetPort = 0;
        std::string request;        // HTTP and relay: the request head as received
        std::string authUser, authPassword;
        std::string offeredMethods; // SOCKS5
    };
    Seen LastSeen() const;

protected:
    void Serve(int fd) override;

private:
    bool Socks5(int fd, std::string& host, uint16_t& port);
    bool Socks4(int fd, std::string& host, uint16_t& port);
    bool Http(int fd, std::string& host, uint16_t& port);
    bool Relay(int fd, std::string& host, uint16_t& port);
    void Note(const std::function<void(Seen&)>& change);

    ProxyOptions options_;
    mutable std::mutex seenMutex_;
    Seen seen_;
};

} // namespace peers

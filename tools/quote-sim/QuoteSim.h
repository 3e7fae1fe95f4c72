// A quote server for tests and the demo, on 127.0.0.1. The request link
// answers by a table of handlers keyed by command, so more services can join
// without touching the connection code.
#pragma once

#include "quote-sim/SimFrame.h"
#include "testpeers/PeerServer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sim {

// The rights blocks of a login answer; an empty vector leaves its flag clear.
struct LoginRights {
    uint32_t accountValue = 7;
    uint32_t loginIdBase = 0x5000;  // each login gets the next id
    uint16_t kept = 3;
    uint32_t expiry = 20301231;
    std::vector<std::pair<uint16_t, uint32_t>> markets;  // market id, group mask (bit 31 = group 0)
    std::vector<uint8_t> news;
    std::vector<uint32_t> block4;
    std::vector<uint16_t> block2;
    std::vector<uint8_t> functions;
};

struct SimOptions {
    uint16_t port = 0;             // 0: the system chooses (see QuoteSim::Port)
    bool compress = true;          // LZW-code answers when that makes them shorter
    size_t maxPart = kMaxPayload;  // plain bytes per frame of an answer
    // user -> password; empty accepts every account.
    std::map<std::string, std::string> accounts;
    // When set, every login is refused with this text (GBK) and code 1.
    std::string refuseText;
    // The first n logins are sent on to redirectIp (network order), one each.
    int redirects = 0;
    uint32_t redirectIp = 0x0100007F;
    LoginRights rights;
    // A link that brings no whole frame for this long is closed; the client
    // sends a heartbeat at least every 57 seconds.
    int idleTimeoutMs = 180000;
    // Requests other than the login, heartbeats and the time request are
    // refused until a login succeeded; tests of the framing alone clear it.
    bool loginFirst = true;
    // A slow network: after the login every answer goes this long after its request came.
    int answerDelayMs = 0;
};

class Session;
using Handler = std::function<void(Session&, const Frame& request)>;

class QuoteSim : public peers::PeerServer {
public:
    explicit QuoteSim(SimOptions options = {});
    ~QuoteSim();
    QuoteSim(const QuoteSim&) = delete;
    QuoteSim& operator=(const QuoteSim&) = delete;

    // Binds 127.0.0.1 at the port of the options; false when it is taken.
    bool Start() { return PeerServer::Start(options_.port); }

    // Installs or replaces the handler of a request command. A request
    // shorter than the client makes it (RequestPayloadSize) never reaches it.
    void SetHandler(uint8_t command, Handler handler);
    // The handler installed for a command (empty when none), for one that wraps it.
    Handler HandlerOf(uint8_t command) const;

    const SimOptions& Options() const { return options_; }
    SimOptions& MutableOptions() { return options_; }
    // The network turns slow (or fast again) while the server runs: every
    // answer after a login goes this long after its request came.
    void SetAnswerDelay(int ms) { answerDelayMs_ = ms; }

    // What the server saw, for tests.
    struct Stats {
        int connections = 0;
        int logins = 0;
        int refusedLogins = 0;
        int redirectsSent = 0;
        int heartbeats = 0;
        int badFrames = 0;
        int badRequests = 0;     // short or malformed, answered with an error
        int beforeLogin = 0;     // refused: no login on the link yet
        int idleClosed = 0;
        std::string lastUser, lastPassword, lastClientTag;
        uint32_t lastVersion = 0;
        std::vector<std::pair<uint8_t, uint16_t>> requests;  // command, sequence
    };
    Stats GetStats() const;
    void Record(const std::function<void(Stats&)>& change);

private:
    void Serve(int fd) override;
    void InstallRequestLink();
    void Dispatch(Session& session, const Frame& frame);

    SimOptions options_;
    std::atomic<int> answerDelayMs_;
    std::map<uint8_t, Handler> handlers_;
    mutable std::mutex mutex_;
    Stats stats_;
};

// One client connection, as seen by a handler.
class Session {
public:
    Session(QuoteSim& server, int fd) : server_(server), fd_(fd) {}
    QuoteSim& Server() { return server_; }

    // Sends an answer in as many parts as it needs.
    bool Answer(uint8_t command, const std::string& answer);
    // Sends an answer whose parts each carry their own head.
    bool AnswerParts(uint8_t command, const std::vector<std::string>& parts);
    // Command 2: bytes 0-1 unused, byte 2 the code, then the text and a NUL.
    bool Error(uint8_t code, const std::string& text);
    bool SendRaw(const std::string& bytes);
    // Ends the connection after the current request.
    void Close() { closing_ = true; }
    bool Closing() const { return closing_; }
    // Set by a successful login.
    void SetLoggedIn() { loggedIn_ = true; }
    bool LoggedIn() const { return loggedIn_; }

private:
    QuoteSim& server_;
    int fd_;
    bool closing_ = false;
    bool loggedIn_ = false;
};

// The login answer of the request link, built from the rights.
std::string BuildLoginAnswer(const LoginRights& rights, uint32_t loginId);
std::string BuildRedirectAnswer(uint32_t ip);

} // namespace sim

// A loopback HTTP/1.0 server for tests: serves chosen bodies by path (a
// plain "GET /path" or a proxy's "GET http://host/path"), 404 for the rest,
// and can lie about the length, leave it out, or answer slowly.
#pragma once

#include "testpeers/PeerServer.h"

#include <map>
#include <string>
#include <vector>

namespace peers {

class HttpServer : public PeerServer {
public:
    struct Reply {
        std::string body;
        int status = 200;
        bool withLength = true; // send "Content-Length: "
        size_t cutAfter = std::string::npos; // close after this many body bytes
        int delayMs = 0; // before the answer
        size_t pieceSize = 0; // send the body in pieces of this size ...
        int pieceDelayMs = 0; // ... with this pause between them
    };

    void Set(const std::string& path, const Reply& reply);
    // The request heads received, in order.
    std::vector<std::string> Requests() const;

protected:
    void Serve(int fd) override;

private:
    bool Pause(int ms) const; // false when the server stops meanwhile

    mutable std::mutex mutex_;
    std::map<std::string, Reply> replies_;
    std::vector<std::string> requests_;
};

} // namespace peers

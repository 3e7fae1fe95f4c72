// A loopback HTTP/1.0 server for tests: serves chosen bodies by path (a
// plain "GET /path" or a proxy's "GET http://host/path"), or by handlers
// for a path prefix that see the query, 404 for the rest, and can lie about
// the length, leave it out, or answer slowly.
#pragma once

#include "testpeers/PeerServer.h"

#include <functional>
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

    struct Request {
        std::string head;
        std::string path;                         // without the query
        std::map<std::string, std::string> query; // names and values decoded
    };
    using Handler = std::function<Reply(const Request&)>;

    // An exact path (the query included) that Set names wins over handlers.
    ~HttpServer() override { Stop(); }

    void Set(const std::string& path, const Reply& reply);
    // Answers every path that begins with prefix; the longest prefix wins.
    void Handle(const std::string& prefix, Handler handler);
    // The request heads received, in order.
    std::vector<std::string> Requests() const;
    // The bodies of the requests that had one (by Content-Length), in order.
    std::vector<std::string> Bodies() const;

protected:
    void Serve(int fd) override;

private:
    bool Pause(int ms) const; // false when the server stops meanwhile

    mutable std::mutex mutex_;
    std::map<std::string, Reply> replies_;
    std::map<std::string, Handler> handlers_;
    std::vector<std::string> requests_;
    std::vector<std::string> bodies_;
};

} // namespace peers

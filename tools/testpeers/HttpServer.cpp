#include "testpeers/HttpServer.h"

#include <algorithm>
#include <chrono>

namespace peers {

namespace {

// "/path" of "GET /path HTTP/1.0" or of "GET http://host/path HTTP/1.0".
std::string PathOf(const std::string& head)
{
    const size_t begin = head.find(' ');
    const size_t end = head.find(' ', begin + 1);
    if (begin == std::string::npos || end == std::string::npos)
        return {};
    std::string target = head.substr(begin + 1, end - begin - 1);
    if (target.rfind("http://", 0) == 0) {
        const size_t slash = target.find('/', 7);
        target = slash == std::string::npos ? "/" : target.substr(slash);
    }
    return target;
}

std::string StatusText(int status)
{
    switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    default: return "Error";
    }
}

} // namespace

void HttpServer::Set(const std::string& path, const Reply& reply)
{
    std::lock_guard<std::mutex> lock(mutex_);
    replies_[path] = reply;
}

std::vector<std::string> HttpServer::Requests() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

bool HttpServer::Pause(int ms) const
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (Stopping())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return !Stopping();
}

void HttpServer::Serve(int fd)
{
    std::string head;
    if (!ReadUntil(fd, head, "\r\n\r\n"))
        return;
    Reply reply;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(head);
        auto it = replies_.find(PathOf(head));
        if (it != replies_.end())
            reply = it->second;
        else
            reply = Reply{"<html>not here</html>", 404};
    }
    if (!Pause(reply.delayMs))
        return;
    std::string out = "HTTP/1.0 " + std::to_string(reply.status) + " " + StatusText(reply.status) + "\r\n";
    out += "Server: testpeer\r\nContent-Type: text/html\r\n";
    if (reply.withLength)
        out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    out += "\r\n";
    if (!WriteAll(fd, out))
        return;
    const std::string body = reply.body.substr(0, std::min(reply.cutAfter, reply.body.size()));
    const size_t piece = reply.pieceSize ? reply.pieceSize : std::max<size_t>(body.size(), 1);
    for (size_t at = 0; at < body.size(); at += piece) {
        if (at > 0 && !Pause(reply.pieceDelayMs))
            return;
        if (!WriteAll(fd, body.substr(at, piece)))
            return;
    }
}

} // namespace peers

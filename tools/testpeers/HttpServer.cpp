/*
 * Answers one HTTP request per connection and then lets the connection end. Serve reads the head
 * and any body, records both, and picks a reply: first by exact target, then by the longest
 * handler prefix, otherwise 404. It then sends the reply with the delays, cuts and piece sizes
 * that the reply asks for. Sessions run in parallel, so the replies, handlers and records are
 * touched under the mutex, while handlers and socket writes run without it.
 */
#include "testpeers/HttpServer.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>

namespace peers {

namespace {

// "/path" of "GET /path HTTP/1.0" or of "GET http://host/path HTTP/1.0".
std::string PathOf(const std::string& head)
{
    const size_t begin = head.find(' ');
    // With no first space, begin + 1 wraps to 0; the test below still rejects that case because
    // begin itself is checked.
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

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string PercentDecode(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A '%' without two hex digits after it is kept as it stands: "%41" becomes "A", but "%4"
        // and "%zz" stay unchanged.
        if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

HttpServer::Request ParseRequest(const std::string& head, const std::string& target)
{
    HttpServer::Request r;
    r.head = head;
    const size_t mark = target.find('?');
    // With no '?', mark is npos and substr takes the whole target.
    r.path = target.substr(0, mark);
    if (mark == std::string::npos)
        return r;
    const std::string query = target.substr(mark + 1);
    // Splits at '&': for "a=1&b", at goes 0, 4, 6 and the loop ends once it is past the size of 5.
    for (size_t at = 0; at <= query.size();) {
        size_t amp = query.find('&', at);
        if (amp == std::string::npos)
            amp = query.size();
        const std::string pair = query.substr(at, amp - at);
        const size_t eq = pair.find('=');
        // Empty pairs are skipped, a name without '=' gets an empty value, and a repeated name
        // keeps its last value. Decoding comes after splitting, so an encoded '&' or '=' stays
        // part of its value.
        if (!pair.empty())
            r.query[PercentDecode(pair.substr(0, eq))] = eq == std::string::npos ? "" : PercentDecode(pair.substr(eq + 1));
        at = amp + 1;
    }
    return r;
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

void HttpServer::Handle(const std::string& prefix, Handler handler)
{
    std::lock_guard<std::mutex> lock(mutex_);
    handlers_[prefix] = std::move(handler);
}

std::vector<std::string> HttpServer::Requests() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

// Sleeps in steps of 5 ms, so that Stop, which joins the session threads, need not wait out a long
// reply delay.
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

namespace {
// The Content-Length of a request head, 0 when it has none.
size_t ContentLength(const std::string& head)
{
    std::string lower = head;
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    // The leading line break ties the match to the start of a header line. Lowering the case keeps
    // every offset, so the position is valid in head too; 17 is the length of the searched text,
    // and strtoul skips the blank after it.
    const size_t at = lower.find("\r\ncontent-length:");
    return at == std::string::npos ? 0 : size_t(std::strtoul(head.c_str() + at + 17, nullptr, 10));
}
} // namespace

std::vector<std::string> HttpServer::Bodies() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return bodies_;
}

void HttpServer::Serve(int fd)
{
    std::string head;
    if (!ReadUntil(fd, head, "\r\n\r\n"))
        return;
    if (const size_t body = ContentLength(head); body > 0) {
        // The announced length comes from the peer, so at most 1 MiB is allocated and read.
        std::string bytes(std::min<size_t>(body, 1 << 20), '\0');
        if (!ReadExact(fd, bytes.data(), bytes.size()))
            return;
        std::lock_guard<std::mutex> lock(mutex_);
        bodies_.push_back(bytes);
    }
    Reply reply{"<html>not here</html>", 404};
    Handler handler;
    const std::string target = PathOf(head);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Recorded before anything is sent, so a client that has its answer will find its request
        // in Requests.
        requests_.push_back(head);
        // The lookup uses the target with its query, so "/a?x=1" does not match a reply set for
        // "/a".
        auto it = replies_.find(target);
        if (it != replies_.end()) {
            reply = it->second;
        } else {
            const std::string path = target.substr(0, target.find('?'));
            size_t best = 0;
            for (const auto& [prefix, h] : handlers_)
                if (path.rfind(prefix, 0) == 0 && prefix.size() >= best) {
                    best = prefix.size();
                    handler = h;
                }
        }
    }
    // Outside the lock: a handler may take its time or look at the server.
    if (handler)
        reply = handler(ParseRequest(head, target));
    if (!Pause(reply.delayMs))
        return;
    std::string out = "HTTP/1.0 " + std::to_string(reply.status) + " " + StatusText(reply.status) + "\r\n";
    out += "Server: testpeer\r\nContent-Type: text/html\r\n";
    // Gives the full body size even if cutAfter shortens what is sent; that is how a reply
    // announces more than it delivers.
    if (reply.withLength)
        out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    out += "\r\n";
    if (!WriteAll(fd, out))
        return;
    const std::string body = reply.body.substr(0, std::min(reply.cutAfter, reply.body.size()));
    // At least 1, since a step of 0 for an empty body would be no valid step.
    const size_t piece = reply.pieceSize ? reply.pieceSize : std::max<size_t>(body.size(), 1);
    for (size_t at = 0; at < body.size(); at += piece) {
        // No pause before the first piece; delayMs has already covered the wait before the answer.
        if (at > 0 && !Pause(reply.pieceDelayMs))
            return;
        if (!WriteAll(fd, body.substr(at, piece)))
            return;
    }
}

} // namespace peers

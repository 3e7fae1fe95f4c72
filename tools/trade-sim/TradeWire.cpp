#include "trade-sim/TradeWire.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tradesim {

namespace {

void PutU32(std::string& s, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>(v >> (8 * i)));
}

uint32_t GetU32(const char* p)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(static_cast<uint8_t>(p[i])) << (8 * i);
    return v;
}

bool ReadAll(int fd, char* out, size_t n)
{
    while (n > 0) {
        const ssize_t got = ::recv(fd, out, n, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        out += got;
        n -= size_t(got);
    }
    return true;
}

} // namespace

std::string EncodeFrame(uint32_t word, const std::string* body)
{
    std::string s;
    PutU32(s, body ? uint32_t(body->size()) : 0);
    PutU32(s, word);
    PutU32(s, body ? 1 : 0);
    if (body)
        s += *body;
    return s;
}

bool ReadFrame(int fd, Frame& frame)
{
    char head[12];
    if (!ReadAll(fd, head, sizeof head))
        return false;
    const uint32_t length = GetU32(head);
    if (length > kMaxBody)
        return false;
    frame.word = GetU32(head + 4);
    frame.hasBody = GetU32(head + 8) != 0;
    frame.body.assign(length, '\0');
    return length == 0 || ReadAll(fd, frame.body.data(), length);
}

bool WriteFrame(int fd, uint32_t word, const std::string* body)
{
    const std::string bytes = EncodeFrame(word, body);
    size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t put = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        at += size_t(put);
    }
    return true;
}

std::vector<std::string> SplitFields(const std::string& body)
{
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
        const size_t end = body.find(kFieldSeparator, start);
        fields.push_back(body.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return fields;
        start = end + 1;
    }
}

std::string JoinFields(const std::vector<std::string>& fields)
{
    std::string body;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i)
            body += kFieldSeparator;
        body += fields[i];
    }
    return body;
}

} // namespace tradesim

/*
 * Turns requests and events into length-prefixed frames, moves them over a socket and splits
 * bodies into fields. EncodeFrame lays out the head that ReadFrame and FrameReader::Read take
 * apart, so the three must agree on its layout. Both readers wait for a first byte, then hold the
 * rest of the frame to a single deadline. Outgoing frames go straight to SendAll unless the thread
 * has a FrameBatch, found through a thread-local pointer, which gathers bytes per descriptor until
 * its destructor sends them.
 */
#include "trade-sim/TradeWire.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tradesim {

namespace {

// Lowest byte first whatever the host's byte order: 300 goes out as 2C 01 00 00.
void PutU32(std::string& s, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>(v >> (8 * i)));
}

uint32_t GetU32(const char* p)
{
    uint32_t v = 0;
    // The cast to uint8_t stops sign extension: where char is signed, a byte 0x80 would otherwise
    // set every higher bit too.
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(static_cast<uint8_t>(p[i])) << (8 * i);
    return v;
}

using Clock = std::chrono::steady_clock;

constexpr size_t kHead = 12;
// What one receive asks for at most.
constexpr size_t kChunk = 64 * 1024;

// One receive into out: the bytes read, 0 when the peer closed, -1 on an
// error or, with a deadline, when it passes before any byte is in.
ssize_t ReceiveSome(int fd, char* out, size_t n, const Clock::time_point* deadline)
{
    for (;;) {
        if (deadline) {
            // Worked out afresh on each pass, so a wait interrupted by a signal does not extend
            // the deadline. Less than a whole millisecond left counts as passed.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            pollfd p{fd, POLLIN, 0};
            const int ready = left > 0 ? ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1 << 30))) : 0;
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return -1;
        }
        const ssize_t got = ::recv(fd, out, n, 0);
        if (got < 0 && errno == EINTR)
            continue;
        return got;
    }
}

// Reads n bytes; with a deadline, false once it passes before they are in.
bool ReadAll(int fd, char* out, size_t n, const Clock::time_point* deadline)
{
    while (n > 0) {
        const ssize_t got = ReceiveSome(fd, out, n, deadline);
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
    // The flag keeps an absent body apart from an empty one; both have length 0.
    PutU32(s, body ? 1 : 0);
    if (body)
        s += *body;
    return s;
}

bool ReadFrame(int fd, Frame& frame, int partTimeoutMs)
{
    char head[12];
    // The first byte may take as long as the peer likes; the rest of the frame may not.
    if (!ReadAll(fd, head, 1, nullptr))
        return false;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(1, partTimeoutMs));
    if (!ReadAll(fd, head + 1, sizeof head - 1, &deadline))
        return false;
    const uint32_t length = GetU32(head);
    // Checked before the body is allocated, so a peer's length cannot ask for more than kMaxBody.
    if (length > kMaxBody)
        return false;
    frame.word = GetU32(head + 4);
    frame.hasBody = GetU32(head + 8) != 0;
    frame.body.assign(length, '\0');
    return length == 0 || ReadAll(fd, frame.body.data(), length, &deadline);
}

struct FrameReader::Deadline {
    Clock::time_point at;
};

bool FrameReader::Fill(const Deadline* deadline)
{
    // Held bytes move to the front only when the tail has less than kChunk free; an emptied buffer
    // just restarts at 0. Moving or resizing invalidates pointers into buffer_.
    if (begin_ == end_) {
        begin_ = end_ = 0;
    } else if (begin_ > 0 && buffer_.size() - end_ < kChunk) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    if (buffer_.size() - end_ < kChunk)
        buffer_.resize(end_ + kChunk);
    const ssize_t got = ReceiveSome(fd_, buffer_.data() + end_, buffer_.size() - end_, deadline ? &deadline->at : nullptr);
    if (got <= 0)
        return false;
    end_ += size_t(got);
    return true;
}

bool FrameReader::Read(Frame& frame, int quietMs)
{
    // The first byte may take as long as the peer likes, unless bounded; the
    // rest of the frame may not.
    if (Held() == 0) {
        // Applies only when nothing is held. With quietMs 0 the time has already passed, so Fill
        // fails without polling.
        const Deadline quiet{Clock::now() + std::chrono::milliseconds(std::max(0, quietMs))};
        if (!Fill(quietMs >= 0 ? &quiet : nullptr))
            return false;
    }
    if (partial_)
        *partial_ = true;
    // Counted from this call, even for bytes an earlier receive left in the buffer.
    const Deadline deadline{Clock::now() + std::chrono::milliseconds(std::max(1, partTimeoutMs_))};
    while (Held() < kHead)
        if (!Fill(&deadline))
            return false;
    const uint32_t length = GetU32(buffer_.data() + begin_);
    if (length > kMaxBody)
        return false;
    while (Held() < kHead + length)
        if (!Fill(&deadline))
            return false;
    // Taken only now, because each Fill above may have moved the bytes.
    const char* head = buffer_.data() + begin_;
    frame.word = GetU32(head + 4);
    frame.hasBody = GetU32(head + 8) != 0;
    frame.body.assign(head + kHead, length);
    // A 3-byte body advances begin_ by 15; bytes of later frames stay held for the next Read.
    begin_ += kHead + length;
    if (partial_)
        *partial_ = false;
    return true;
}

namespace {

thread_local FrameBatch* t_batch = nullptr;

bool SendAll(int fd, const std::string& bytes)
{
    // A reply often comes as several small frames: the second must not wait
    // for the acknowledgement of the first (Nagle), which the peer delays.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    size_t at = 0;
    while (at < bytes.size()) {
        // MSG_NOSIGNAL makes a closed peer an error return here instead of a SIGPIPE that could
        // end the process.
        const ssize_t put = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        at += size_t(put);
    }
    return true;
}

} // namespace

bool WriteFrame(int fd, uint32_t word, const std::string* body)
{
    if (t_batch && fd >= 0) {
        auto& links = t_batch->links_;
        auto it = std::find_if(links.begin(), links.end(), [fd](const auto& l) { return l.first == fd; });
        if (it == links.end())
            it = links.emplace(links.end(), fd, std::string());
        it->second += EncodeFrame(word, body);
        // True means held, not sent: the outcome of the later send does not reach this caller.
        return true;
    }
    return SendAll(fd, EncodeFrame(word, body));
}

FrameBatch::FrameBatch() : outermost_(t_batch == nullptr)
{
    if (outermost_)
        t_batch = this;
}

FrameBatch::~FrameBatch()
{
    if (!outermost_)
        return;
    t_batch = nullptr;
    for (const auto& [fd, bytes] : links_)
        SendAll(fd, bytes);
}

// Always gives at least one field: an empty body yields one empty string, and a trailing separator
// adds an empty last field.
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

// Nothing is escaped, so a field containing kFieldSeparator would come back from SplitFields as
// two.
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

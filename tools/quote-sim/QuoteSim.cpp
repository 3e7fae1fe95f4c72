#include "quote-sim/QuoteSim.h"

#include "quote-sim/SimLzw.h"
#include "platform/Text.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <exception>

namespace sim {

namespace {

constexpr uint8_t kHeartbeat = 1, kError = 2, kLogin = 3, kServerTime = 122;

// What a link may ask before its login: the speed test measures servers
// without logging in.
bool OpenBeforeLogin(uint8_t command) { return command == kHeartbeat || command == kLogin || command == kServerTime; }

void PutBlock(std::string& s, uint32_t count, const std::string& entries)
{
    PutU32(s, count);
    s += entries;
}

} // namespace

std::string BuildRedirectAnswer(uint32_t ip)
{
    std::string s(1, '\1');
    s.append(reinterpret_cast<const char*>(&ip), 4);
    s.resize(31, '\0');
    return s;
}

std::string BuildLoginAnswer(const LoginRights& r, uint32_t loginId)
{
    std::string s(5, '\0');  // no redirect, no address
    PutU32(s, r.accountValue);
    PutU32(s, loginId);
    PutU16(s, r.kept);
    PutU32(s, r.expiry);
    uint8_t flags = 0;
    std::string blocks;
    if (!r.markets.empty()) {
        flags |= 1;
        std::string e;
        for (auto [id, mask] : r.markets) {
            PutU16(e, id);
            PutU32(e, mask);
        }
        PutBlock(blocks, static_cast<uint32_t>(r.markets.size()), e);
    }
    if (!r.news.empty()) {
        flags |= 2;
        PutBlock(blocks, static_cast<uint32_t>(r.news.size()), std::string(r.news.begin(), r.news.end()));
    }
    if (!r.block4.empty()) {
        flags |= 4;
        std::string e;
        for (uint32_t v : r.block4)
            PutU32(e, v);
        PutBlock(blocks, static_cast<uint32_t>(r.block4.size()), e);
    }
    if (!r.block2.empty()) {
        flags |= 8;
        std::string e;
        for (uint16_t v : r.block2)
            PutU16(e, v);
        PutBlock(blocks, static_cast<uint32_t>(r.block2.size()), e);
    }
    if (!r.functions.empty()) {
        flags |= 16;
        PutBlock(blocks, static_cast<uint32_t>(r.functions.size()), std::string(r.functions.begin(), r.functions.end()));
    }
    s.push_back(static_cast<char>(flags));
    s.append(11, '\0');
    return s + blocks;
}

bool Session::SendRaw(const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool Session::Answer(uint8_t command, const std::string& answer)
{
    const SimOptions& o = server_.Options();
    std::string bytes;
    for (const std::string& frame : EncodeAnswer(command, answer, o.compress, std::min(o.maxPart, kMaxPayload)))
        bytes += frame;
    return SendRaw(bytes);
}

bool Session::AnswerParts(uint8_t command, const std::vector<std::string>& parts)
{
    std::string bytes;
    for (const std::string& frame : EncodeParts(command, parts, server_.Options().compress))
        bytes += frame;
    return SendRaw(bytes);
}

bool Session::Error(uint8_t code, const std::string& text)
{
    std::string payload(2, '\0');
    payload.push_back(static_cast<char>(code));
    payload += text;
    payload.push_back('\0');
    Frame f;
    f.command = kError;
    f.payload = payload;
    return SendRaw(EncodeFrame(f));
}

QuoteSim::QuoteSim(SimOptions options) : options_(std::move(options)), answerDelayMs_(options_.answerDelayMs)
{
    InstallRequestLink();
}

QuoteSim::~QuoteSim() { Stop(); }

void QuoteSim::SetHandler(uint8_t command, Handler handler)
{
    std::lock_guard<std::mutex> lock(mutex_);
    handlers_[command] = std::move(handler);
}

Handler QuoteSim::HandlerOf(uint8_t command) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = handlers_.find(command);
    return it != handlers_.end() ? it->second : Handler{};
}

QuoteSim::Stats QuoteSim::GetStats() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return stats_;
}

void QuoteSim::Record(const std::function<void(Stats&)>& change)
{
    std::lock_guard<std::mutex> lock(mutex_);
    change(stats_);
}

void QuoteSim::InstallRequestLink()
{
    handlers_[kHeartbeat] = [](Session& s, const Frame&) {
        s.Server().Record([](Stats& st) { ++st.heartbeats; });
    };
    // The speed test's time request: the payload comes back unchanged, so
    // the client reads its own send time and measures the round trip.
    handlers_[kServerTime] = [](Session& s, const Frame& f) { s.Answer(kServerTime, f.payload); };
    handlers_[kLogin] = [](Session& s, const Frame& f) {
        QuoteSim& server = s.Server();
        const SimOptions& o = server.Options();
        if (f.payload.size() != RequestPayloadSize(kLogin)) {
            s.Error(1, u8"登录请求长度错误。"_gbk);
            s.Close();
            return;
        }
        const std::string user = GetText(f.payload, 0, 16), password = GetText(f.payload, 16, 12);
        bool redirect = false, refused = false;
        uint32_t loginId = 0;
        server.Record([&](Stats& st) {
            st.lastUser = user;
            st.lastPassword = password;
            st.lastVersion = GetU32(f.payload, 30);
            st.lastClientTag = GetText(f.payload, 34, 11);
            auto account = o.accounts.find(user);
            if (st.redirectsSent < o.redirects) {
                redirect = true;
                ++st.redirectsSent;
            } else if (!o.refuseText.empty() ||
                       (!o.accounts.empty() && (account == o.accounts.end() || account->second != password))) {
                refused = true;
                ++st.refusedLogins;
            } else {
                loginId = o.rights.loginIdBase + static_cast<uint32_t>(st.logins++);
            }
        });
        if (redirect)
            s.Answer(kLogin, BuildRedirectAnswer(o.redirectIp));
        else if (refused)
            s.Error(1, o.refuseText.empty() ? u8"用户名或密码错误。"_gbk : o.refuseText);
        else if (s.Answer(kLogin, BuildLoginAnswer(o.rights, loginId)))
            s.SetLoggedIn();
    };
}

void QuoteSim::Dispatch(Session& session, const Frame& frame)
{
    Handler handler;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = handlers_.find(frame.command);
        if (it != handlers_.end())
            handler = it->second;
    }
    if (options_.loginFirst && !session.LoggedIn() && !OpenBeforeLogin(frame.command)) {
        Record([](Stats& st) { ++st.beforeLogin; });
        session.Error(1, u8"请先登录。"_gbk);
        return;
    }
    if (!handler) {
        session.Error(1, u8"不支持的请求。"_gbk);
        return;
    }
    // The client never compresses or splits a request.
    bool malformed = frame.payload.size() < RequestPayloadSize(frame.command) || (frame.flags & kCompressedFlag) ||
                     frame.partCount != 1;
    if (const int delay = answerDelayMs_; !malformed && delay > 0 && session.LoggedIn())
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    if (!malformed) {
        try {
            handler(session, frame);
        } catch (const std::exception&) {
            // A reader ran past the payload: a length no table caught.
            malformed = true;
        }
    }
    if (malformed) {
        Record([](Stats& st) { ++st.badRequests; });
        session.Error(1, u8"请求格式错误。"_gbk);
    }
}

void QuoteSim::Serve(int fd)
{
    using Clock = std::chrono::steady_clock;
    Record([](Stats& st) { ++st.connections; });
    Session session(*this, fd);
    FrameReader reader;
    char buf[4096];
    const auto idle = std::chrono::milliseconds(std::max(1, options_.idleTimeoutMs));
    auto deadline = Clock::now() + idle;
    while (!Stopping() && !session.Closing()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || !peers::WaitReadable(fd, static_cast<int>(left))) {
            // Nothing whole arrived in time: a silent link or a frame sent in half.
            Record([](Stats& st) { ++st.idleClosed; });
            break;
        }
        const ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
        if (n <= 0)
            break;
        reader.Append(buf, static_cast<size_t>(n));
        while (auto frame = reader.Next()) {
            deadline = Clock::now() + idle;
            Record([&](Stats& st) { st.requests.emplace_back(frame->command, frame->sequence); });
            Dispatch(session, *frame);
            if (session.Closing())
                break;
        }
        if (reader.Failed()) {
            Record([](Stats& st) { ++st.badFrames; });
            break;
        }
    }
}

} // namespace sim

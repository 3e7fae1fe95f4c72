// Shared helpers of the client tests: a byte builder for expected payloads and
// a link whose socket is a script of receives and a record of sends.
#pragma once

#include "client/FrameLink.h"
#include "platform/Socket.h"

#include <climits>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

class Bytes {
public:
    Bytes& u8(uint32_t v)
    {
        s_.push_back(static_cast<char>(v));
        return *this;
    }
    Bytes& u16(uint32_t v) { return u8(v).u8(v >> 8); }
    Bytes& u32(uint32_t v) { return u16(v).u16(v >> 16); }
    Bytes& text(const std::string& t, size_t width)
    {
        std::string f = t;
        f.resize(width, '\0');
        s_ += f;
        return *this;
    }
    Bytes& zeros(size_t n) { return text("", n); }
    Bytes& raw(const std::string& t)
    {
        s_ += t;
        return *this;
    }
    operator std::string() const { return s_; }
    const std::string& str() const { return s_; }

private:
    std::string s_;
};

class ScriptedLink : public FrameLink {
public:
    struct Received {
        FrameHeader header;
        std::string payload;
    };

    // Receives hand out these chunks in order; then the socket would block
    // (or reports the end of the stream when endAfterScript is set).
    std::deque<std::string> chunks;
    bool endAfterScript = false;
    std::string sent;
    int sendLimit = INT_MAX;  // bytes the socket takes per send
    int sendError = 0;        // when set, every send fails with it
    int closes = 0;
    int rearms = 0;
    int dispatchResult = 0;
    std::vector<Received> dispatched;

    using FrameLink::SetAsynchronous;

    void Feed(const std::string& bytes)
    {
        chunks.push_back(bytes);
        HandleReadable();
    }

protected:
    int LinkSend(const void* data, int length) override
    {
        if (sendError) {
            error_ = sendError;
            return -1;
        }
        const int n = std::min(length, sendLimit);
        sent.append(static_cast<const char*>(data), n);
        return n;
    }
    int LinkReceive(void* buffer, int size) override
    {
        if (chunks.empty()) {
            if (endAfterScript)
                return 0;
            error_ = WSAEWOULDBLOCK;
            return -1;
        }
        std::string& c = chunks.front();
        const int n = std::min<int>(size, static_cast<int>(c.size()));
        std::memcpy(buffer, c.data(), n);
        c.erase(0, n);
        if (c.empty())
            chunks.pop_front();
        return n;
    }
    int LinkLastError() override { return error_; }
    void LinkReArm() override { ++rearms; }
    void LinkClose() override
    {
        ++closes;
        ResetFraming();
    }
    int DispatchPayload(const FrameHeader& header, const uint8_t* payload, int length) override
    {
        dispatched.push_back({header, std::string(reinterpret_cast<const char*>(payload), length)});
        return dispatchResult;
    }

private:
    int error_ = 0;
};

// The framing over a real blocking socket, for talking to the simulator.
class SocketLink : public FrameLink {
public:
    SocketLink() = default;
    ~SocketLink() override { Close(); }

    bool Connect(uint16_t port)
    {
        s_ = ws::socket(ws::SockType::Stream);
        ws::setsockopt(s_, ws::SockOpt::RecvTimeout, 5000);
        return ws::connect(s_, {ws::Loopback(), port}, 5000) == 0;
    }
    SOCKET Handle() const { return s_; }
    void Close()
    {
        if (s_ != INVALID_SOCKET)
            ws::closesocket(s_);
        s_ = INVALID_SOCKET;
    }
    // Reads every part of one answer with the blocking reads.
    bool ReadAnswer(std::string& joined, std::vector<FrameHeader>& headers)
    {
        joined.clear();
        headers.clear();
        do {
            ClearHeader();
            if (!ReadHeaderBlocking())
                return false;
            const int n = ReadBodyBlocking();
            if (n < 0)
                return false;
            headers.push_back(CurrentHeader());
            joined.append(reinterpret_cast<const char*>(CurrentPayload()), n);
        } while (CurrentHeader().partIndex < CurrentHeader().partCount - 1);
        return true;
    }

protected:
    int LinkSend(const void* data, int length) override { return ws::send(s_, data, length); }
    int LinkReceive(void* buffer, int size) override { return ws::recv(s_, buffer, size); }
    int LinkLastError() override { return WSAGetLastError(); }
    void LinkReArm() override {}
    void LinkClose() override
    {
        Close();
        ResetFraming();
    }
    int DispatchPayload(const FrameHeader&, const uint8_t*, int) override { return 0; }

private:
    SOCKET s_ = INVALID_SOCKET;
};

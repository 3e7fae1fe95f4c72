// Shared helpers of the real-time link tests: a link whose socket is a
// script of receives, the main frame's messages as a record, and push
// payloads built with the simulator's own encoders.
#pragma once

#include "client/NormalClnt.h"
#include "client/PushDispatch.h"
#include "client/RealDataClnt.h"
#include "marketdata/MarketFixture.h"
#include "platform/Socket.h"
#include "quote-sim/RealTimeSim.h"
#include "quote-sim/SimFrame.h"
#include "support/MessageRecorder.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

// The simulator's own market table, as the start-up downloads leave it.
inline void WriteSimTable(const TempFolder& dir, const sim::SimMarket& market)
{
    dir.Write("cfg/mkinfo.cfg", market.DescriptorFile());
    for (size_t m = 0; m < market.Markets().size(); ++m) {
        const std::string wire = market.CodeTableEntries(static_cast<int>(m));
        std::string table;
        for (size_t at = 0; at + 52 <= wire.size(); at += 52)
            table += wire.substr(at, 52) + std::string(3, '\0');
        dir.Write(fixture::CacheFile(market.Markets()[m].folder, "nametbl"), table);
    }
    fixture::WriteStandardZones(dir);
}

// A real-time link fed from strings; its sends are recorded or refused.
class FedLink : public TRealDataClnt {
public:
    std::deque<std::string> chunks;
    std::string sent;
    int sendError = 0;  // when set, every send fails with it
    int sendLimit = INT_MAX; // bytes a send takes

    // Fed without a loop that would bring the next FD_READ: each feed is read whole.
    explicit FedLink(int expandThreads = kExpandThreads) : TRealDataClnt(expandThreads) { SetReadTurn(0); }
    ~FedLink() override { ClosePeer(); }

    // Gives the link a socket of its own so that a close is seen. It is
    // connected, to a peer that stays silent: an unconnected one would report
    // a close at once wherever an earlier test made the socket window.
    bool Open()
    {
        ClosePeer();
        const SOCKET listener = ws::socket(ws::SockType::Stream);
        ws::SockAddr at{ws::Loopback(), 0};
        const SOCKET s = ws::socket(ws::SockType::Stream);
        if (ws::bind(listener, at) == 0 && ws::listen(listener, 1) == 0 && ws::getsockname(listener, &at) == 0 &&
            ws::connect(s, at, 2000) == 0)
            peer_ = ws::accept(listener, nullptr);
        ws::closesocket(listener);
        if (peer_ == INVALID_SOCKET) {
            ws::closesocket(s);
            return false;
        }
        return Attach(s);
    }
    void Feed(const std::string& bytes)
    {
        chunks.push_back(bytes);
        OnReceive(0);
    }
    int Receive(void* buffer, int size, int) override
    {
        if (chunks.empty()) {
            WSASetLastError(WSAEWOULDBLOCK);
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
    int Send(const void* data, int length, int) override
    {
        if (sendError) {
            WSASetLastError(sendError);
            return -1;
        }
        length = std::min(length, sendLimit);
        sent.append(static_cast<const char*>(data), length);
        return length;
    }

private:
    void ClosePeer()
    {
        if (peer_ != INVALID_SOCKET)
            ws::closesocket(peer_);
        peer_ = INVALID_SOCKET;
    }

    SOCKET peer_ = INVALID_SOCKET;
};

// What reached the main frame, in order.
struct FrameMessage {
    bool sent;  // a quote package (SendMessage); the rest are posted
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    KTMSGPKG package;   // the ring entry of a quote package, as it stood
    std::string notice; // the log-out notice's block
};

// A real window stands in for the main frame; the links' messages are
// recorded as its procedure gets them.
class MainFrameRecorder {
public:
    MainFrameRecorder()
    {
        recorder_.onMessage = [this](const ReceivedMessage& m) {
            FrameMessage f{false, m.message, m.wParam, m.lParam, {}, {}};
            if (m.message == WM_USER_PUSH && (m.wParam == PUSH_QUOTE || m.wParam == PUSH_INSTRUMENT)) {
                f.sent = true;
                f.package = *reinterpret_cast<const KTMSGPKG*>(m.lParam);
            }
            if (m.message == WM_USER_LINK_EVENT && m.wParam == LINK_EVENT_LOGOUT && m.lParam) {
                char* block = reinterpret_cast<char*>(m.lParam);
                f.notice.assign(block, kLogoutNoticeSize);
                delete[] block;
            }
            log_.push_back(f);
        };
        window_ = recorder_.NewWindow();
        Window() = window_;
        LinkServices links{};
        links.mainFrame = []() -> void* { return Window(); };
        links.programArguments = [] { return Arguments(); };
        SetLinkServices(links);
    }
    ~MainFrameRecorder()
    {
        SetLinkServices(LinkServices{});
        Window() = nullptr;
    }
    // Everything so far, after the queued messages have been handled.
    std::vector<FrameMessage>& Log()
    {
        recorder_.Log();
        return log_;
    }
    void Clear()
    {
        recorder_.Clear();
        log_.clear();
    }
    std::vector<FrameMessage> Posted(uint32_t message)
    {
        std::vector<FrameMessage> out;
        for (const FrameMessage& m : Log())
            if (!m.sent && m.message == message)
                out.push_back(m);
        return out;
    }
    std::vector<KTMSGPKG> Packages()
    {
        std::vector<KTMSGPKG> out;
        for (const FrameMessage& m : Log())
            if (m.sent)
                out.push_back(m.package);
        return out;
    }
    static std::vector<std::string>& Arguments()
    {
        static std::vector<std::string> args;
        return args;
    }

private:
    static HWND& Window()
    {
        static HWND window = nullptr;
        return window;
    }
    MessageRecorder recorder_;
    HWND window_ = nullptr;
    std::vector<FrameMessage> log_;
};

// A frame of any command around a plain payload.
inline std::string RawFrame(uint8_t command, const std::string& payload, char marker = '&')
{
    sim::Frame f;
    f.marker = static_cast<uint8_t>(marker);
    f.command = command;
    f.payload = payload;
    return sim::EncodeFrame(f);
}

inline sim::PushQuoteFields Quote(uint16_t marketId, const std::string& code, int32_t last, double volume)
{
    sim::PushQuoteFields q;
    q.marketId = marketId;
    q.code = code;
    q.time = 100500;
    q.high = last + 10;
    q.low = last - 10;
    q.last = last;
    q.volume = volume;
    q.turnover = volume * last;
    q.lastVolume = 3;
    q.average = last;
    q.openInterest = 1234;
    return q;
}

// Shared helpers of the real-time link tests: a link whose socket is a
// script of receives, the main frame's messages as a record, and push
// payloads built with the simulator's own encoders.
#pragma once

#include "client/NormalClnt.h"
#include "client/PushDispatch.h"
#include "client/RealDataClnt.h"
#include "platform/Socket.h"
#include "quote-sim/RealTimeSim.h"
#include "quote-sim/SimFrame.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

// A real-time link fed from strings; its sends are recorded or refused.
class FedLink : public TRealDataClnt {
public:
    std::deque<std::string> chunks;
    std::string sent;
    int sendError = 0;  // when set, every send fails with it

    // Gives the link a socket of its own so that a close is seen.
    bool Open() { return Attach(ws::socket(ws::SockType::Stream)); }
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
        sent.append(static_cast<const char*>(data), length);
        return length;
    }
};

// What reached the main frame, in order.
struct FrameMessage {
    bool sent;  // SendMessage (else PostMessage)
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    KTMSGPKG package;  // the ring entry of a sent quote package, as it stood
    std::string notice; // the log-out notice's block
};

inline std::vector<FrameMessage>& MainFrameLog()
{
    static std::vector<FrameMessage> log;
    return log;
}

inline int g_mainFrame;
inline std::vector<std::string>* g_arguments = nullptr;

// Routes the links' messages into MainFrameLog.
inline void RecordMainFrame()
{
    MainFrameLog().clear();
    LinkServices links{};
    links.mainFrame = []() -> void* { return &g_mainFrame; };
    links.postMessage = [](void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
        if (window != &g_mainFrame)
            return;
        FrameMessage m{false, message, wParam, lParam, {}, {}};
        if (message == WM_USER_LINK_EVENT && wParam == LINK_EVENT_LOGOUT && lParam) {
            char* block = reinterpret_cast<char*>(lParam);
            m.notice.assign(block, kLogoutNoticeSize);
            delete[] block;
        }
        MainFrameLog().push_back(m);
    };
    links.programArguments = [] { return g_arguments ? *g_arguments : std::vector<std::string>(); };
    SetLinkServices(links);
    PushServices pushes{};
    pushes.sendMessage = [](void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) -> intptr_t {
        if (window == &g_mainFrame)
            MainFrameLog().push_back({true, message, wParam, lParam, *reinterpret_cast<KTMSGPKG*>(lParam), {}});
        return 0;
    };
    SetPushServices(pushes);
}

inline std::vector<FrameMessage> Posted(uint32_t message)
{
    std::vector<FrameMessage> out;
    for (const FrameMessage& m : MainFrameLog())
        if (!m.sent && m.message == message)
            out.push_back(m);
    return out;
}

inline std::vector<KTMSGPKG> Packages()
{
    std::vector<KTMSGPKG> out;
    for (const FrameMessage& m : MainFrameLog())
        if (m.sent)
            out.push_back(m.package);
    return out;
}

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

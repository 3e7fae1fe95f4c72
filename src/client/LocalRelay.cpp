/*
 * Catches one line from the account library on a loopback port, sends it on to the account server
 * and parses the one-line reply. RelayAccountRequest runs LocalRelayListener on a detached thread
 * and shares a RelayBlock with it: the listener publishes the port, then either done or error, and
 * the request polls these. The library is called only once the port is known, and forwarding
 * starts only after a whole line came in. A failed step shows one message box and ends the
 * exchange.
 */
#include "client/LocalRelay.h"

#include "client/NormalClnt.h"
#include "client/ServerList.h"
#include "foundation/PipeField.h"
#include "platform/Ini.h"
#include "platform/WinTypes.h"
#include "platform/MessageBox.h"
#include "platform/Socket.h"
#include "platform/Text.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// Closes the sockets before raising done or error, so a waiter that sees done finds the line
// complete and the connection gone. An error leaves done at 0.
void Finish(RelayBlock& block, SOCKET listener, SOCKET peer, int error)
{
    if (peer != INVALID_SOCKET)
        ws::closesocket(peer);
    if (listener != INVALID_SOCKET)
        ws::closesocket(listener);
    if (error)
        block.error = error;
    else
        block.done = 1;
}

// Reads the line byte by byte, so that nothing past the newline is taken.
bool ReceiveLine(SOCKET s, char* line, int capacity, int timeoutMs)
{
    // One deadline covers the whole line: each byte gets only the time that is left, not a fresh
    // time-out.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int got = 0;
    while (got < capacity) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || ws::WaitReadable(s, static_cast<int>(left.count())) != 1)
            return false;
        if (ws::recv(s, line + got, 1) != 1)
            return false;
        // The buffer must hold capacity + 1 bytes: with the caller's 127, a newline as the 127th
        // byte puts the NUL at index 127, the last of the 128.
        if (line[got++] == '\n') {
            line[got] = '\0';
            return true;
        }
    }
    return false;
}

std::string ServerSetting(const char* key, size_t size)
{
    std::string buf(size + 1, '\0');
    GetPrivateProfileString("Server", key, "", buf.data(), static_cast<DWORD>(buf.size()), ".\\SERVER.INI");
    return buf.c_str();
}

bool Fail(RelayPurpose purpose, HWND owner, int failure)
{
    ShowBox(owner, RelayFailureText(purpose, failure), u8"错误", MB_ICONERROR);
    return false;
}

} // namespace

unsigned LocalRelayListener(void* arg)
{
    // This reference, freed when the thread ends, keeps the block alive even if
    // RelayAccountRequest has timed out and returned.
    std::unique_ptr<std::shared_ptr<RelayBlock>> held(static_cast<std::shared_ptr<RelayBlock>*>(arg));
    RelayBlock& block = **held;
    if (WSAStartup(0x0202) != 0) {
        Finish(block, INVALID_SOCKET, INVALID_SOCKET, 1);
        return 0;
    }
    const SOCKET listener = ws::socket(ws::SockType::Stream);
    if (listener == INVALID_SOCKET) {
        Finish(block, INVALID_SOCKET, INVALID_SOCKET, 2);
        return 0;
    }
    int port = block.firstPort;
    for (; port <= 65535; ++port)
        if (ws::bind(listener, ws::SockAddr{ws::Loopback(), static_cast<uint16_t>(port)}) == 0)
            break;
    if (port > 65535) {
        Finish(block, listener, INVALID_SOCKET, 3);
        return 0;
    }
    // One connection is all the library makes: no queue for others.
    if (ws::listen(listener, 1) != 0) {
        Finish(block, listener, INVALID_SOCKET, 4);
        return 0;
    }
    // Stored only once the socket listens, because the request takes a nonzero port as leave to
    // call the library.
    block.port = port;
    ws::SockAddr from;
    if (ws::WaitReadable(listener, block.timeoutMs) != 1) {
        Finish(block, listener, INVALID_SOCKET, 5);
        return 0;
    }
    const SOCKET peer = ws::accept(listener, &from);
    if (peer == INVALID_SOCKET || from.ip != ws::Loopback()) {
        Finish(block, listener, peer, 5);
        return 0;
    }
    // Closed before the line is read, so a second connection finds nobody listening.
    ws::closesocket(listener);
    const bool ok = ReceiveLine(peer, block.line, static_cast<int>(sizeof block.line) - 1, block.timeoutMs);
    Finish(block, INVALID_SOCKET, peer, ok ? 0 : 6);
    return 0;
}

// Listener failure 2 shows as 2, 4 as 3 and 6 as 5, while forward failure 106 shows as 6. Failure
// 3 leaves earlier with its own text.
std::string RelayFailureText(RelayPurpose purpose, int failure)
{
    const std::string tail = purpose == RelayPurpose::Login ? u8"无法登录服务器。  "_gbk : u8"无法修改密码。  "_gbk;
    if (failure == 3)
        return u8"网络错误，没有可用的端口。"_gbk + tail;
    // Listener failures 4-6 are numbered 3-5 in the texts; the forward's 6-9 as they are.
    const int shown = failure >= 106 ? failure - 100 : failure >= 4 ? failure - 1 : failure;
    return u8"网络初始化失败("_gbk + std::to_string(shown) + u8")，"_gbk + tail;
}

// A reply "0|1|OK|" gives code 1 and text "OK"; the first field is read only to step over it.
RelayAnswer ParseRelayAnswer(const std::string& line)
{
    char field[512];
    const char* p = ReadPipeField(line.c_str(), field, sizeof field);
    p = ReadPipeField(p, field, sizeof field);
    RelayAnswer answer;
    answer.code = std::atoi(field);
    ReadPipeField(p, field, sizeof field);
    answer.text = field;
    return answer;
}

bool RelayAccountRequest(const std::function<void(const char* host, int port)>& callLibrary, RelayPurpose purpose,
                         HWND owner, RelayAnswer& answer)
{
    const int timeoutMs = GetPrivateProfileInt("Option", "RelayTimeout", 10000, kSharedServerIni);
    auto block = std::make_shared<RelayBlock>();
    block->timeoutMs = timeoutMs;
    std::thread(LocalRelayListener, new std::shared_ptr<RelayBlock>(block)).detach();

    // The listener bounds its own waits; these only add a margin.
    const auto waitFor = [&](const std::function<bool()>& ready) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs + 2000);
        while (!ready() && block->error == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    waitFor([&] { return block->port != 0; });
    // A wait that ran out without a listener error counts as failure 5 here, and as 6 when the
    // line did not come.
    if (block->port == 0)
        return Fail(purpose, owner, block->error ? block->error.load() : 5);
    callLibrary("127.0.0.1", block->port);
    waitFor([&] { return block->done != 0; });
    if (block->done == 0)
        return Fail(purpose, owner, block->error ? block->error.load() : 6);

    TNormalClnt link;
    if (!link.Create())
        return Fail(purpose, owner, 106);
    // The relay is in use only when the server has one, as for the links.
    const bool relay = GetPrivateProfileInt("ProxyServer", "VorezUze", 0, UserServerIniPath().c_str()) != 0 &&
                       !ServerSetting("GC", 254).empty() &&
                       GetPrivateProfileInt("Server", "GCPort", 443, kSharedServerIni) != 0;
    const std::string host = ServerSetting(relay ? "GC" : "LoginServer", relay ? 254 : 15);
    const int port = relay ? GetPrivateProfileInt("Server", "GCPort", 443, kSharedServerIni)
                           : GetPrivateProfileInt("Server", "LoginPort", 0, kSharedServerIni);
    if (link.ConnectGreenChannel(host, static_cast<uint16_t>(port), nullptr) != 0) {
        // Closed before returning so that the link's destructor stays quiet: OnClose notifies the
        // main frame only for a link that is still open.
        link.Close();
        return Fail(purpose, owner, 107);
    }
    const int length = static_cast<int>(std::strlen(block->line));
    if (link.Send(block->line, length) != length) {
        link.Close();
        return Fail(purpose, owner, 108);
    }
    // Bounds each one-byte receive below, not the reply as a whole.
    ws::setsockopt(link.Handle(), ws::SockOpt::RecvTimeout, timeoutMs);
    std::string reply;
    char c = 0;
    while (c != '\n') {
        // A full buffer without the line's end is no answer: the server is not the account server.
        if (reply.size() >= 511 || link.Receive(&c, 1) != 1) {
            link.Close();
            return Fail(purpose, owner, 109);
        }
        reply.push_back(c);
    }
    link.Close();
    // Drops the line ending first, or it would stay on the text when no bar follows that field.
    while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r'))
        reply.pop_back();
    answer = ParseRelayAnswer(reply);
    return true;
}

// The request/response link to the quote server: connection (directly,
// through the relay or a SOCKS5, SOCKS4 or HTTP CONNECT proxy), login with
// redirects, the account's rights, and the close handling. Blocking use from
// the login and re-login threads.
#pragma once

#include "client/FrameLink.h"
#include "foundation/ESock.h"

#include <cstddef>
#include <string>
#include <vector>

#pragma pack(push, 1)
struct MarketRight {
    uint16_t marketId;
    uint32_t groupMask;  // bit 31 is group 0
};

// The login answer as kept in "..\cfg\dsinfo.dat".
struct LoginReply {
    uint32_t accountValue;
    MarketRight marketRights[96];
    uint8_t newsRights[16];
    uint32_t block4[50];
    uint16_t block2[50];
    uint8_t functionRights[100];
    uint32_t address;  // IPv4 in address order: connected to, or the redirect target
    uint32_t loginId;
    uint16_t kept;
    uint32_t expiry;   // yyyymmdd
};
#pragma pack(pop)
static_assert(sizeof(MarketRight) == 6);
static_assert(sizeof(LoginReply) == 1010);
static_assert(offsetof(LoginReply, marketRights) == 4);
static_assert(offsetof(LoginReply, newsRights) == 580);
static_assert(offsetof(LoginReply, block4) == 596);
static_assert(offsetof(LoginReply, block2) == 796);
static_assert(offsetof(LoginReply, functionRights) == 896);
static_assert(offsetof(LoginReply, address) == 996);
static_assert(offsetof(LoginReply, loginId) == 1000);
static_assert(offsetof(LoginReply, kept) == 1004);
static_assert(offsetof(LoginReply, expiry) == 1006);

// What the process keeps of the last successful login.
struct LoginResults {
    MarketRight marketRights[96];
    uint8_t newsRights[16];
    uint8_t functionRights[100];
    uint32_t loginId;
    uint32_t expiry;
};
extern LoginResults g_LoginResults;

// Window messages of the link.
constexpr uint32_t WM_USER_LINK_CLOSED = 0x400 + 1503;   // to the main frame: wParam 0, lParam 0
constexpr uint32_t WM_USER_CONNECTING = 0x400 + 1704;    // to the dialog: wParam 0 connecting, 1 cached address
constexpr uint32_t WM_USER_REDIRECTED = 0x400 + 1705;    // to the dialog

// What the link needs from the layers above it; installed at start-up.
struct LinkServices {
    // Posts a window message (PostMessage); a null window is skipped.
    void (*postMessage)(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
    // The main frame's window, or null.
    void* (*mainFrame)();
    // The program's arguments after its name.
    std::vector<std::string> (*programArguments)();
    // Empties the request ring before every login.
    void (*resetRequestQueue)();
    // Handles one answer payload in asynchronous mode; negative ends the link.
    int (*dispatchResponse)(class TNormalClnt* link, const FrameHeader& header, const uint8_t* payload, int length);
};
LinkServices& GetLinkServices();
// A null entry keeps the default (which does nothing or answers "none").
void SetLinkServices(const LinkServices& services);

// The user name (16) and password (12) of the login request: with the account
// library present, the library's login account from ".\server.ini"
// [AccountLibrary]; otherwise the user's own (usersetting.ini [UserInfo] fix
// followed by the user's Server.ini [Server] UserName, and Password).
void LoginCredentialsFromSettings(char user[16], char password[12]);
// The user's own account, for the password change.
void AccountCredentialsFromSettings(char user[16], char password[12]);

// Consumes one counted block of a login answer: a uint32 count and count
// entries, of which at most kept are copied. Returns the bytes consumed, or
// -1 when the block runs past the available bytes (nothing is copied then).
int CopyCountedArray(void* destination, const uint8_t* source, int available, int entrySize, int kept);

// Standard Base64 (RFC 4648 alphabet, '=' pads), one line.
std::string Base64Encode(const std::string& text);
// One group of 1-3 bytes as 4 characters.
void Base64EncodeGroup(const uint8_t* bytes, int count, char out[4]);

// Whether the account may see a group of a market (by the last login).
bool HasGroupRight(int marketIndex, int groupIndex);
// Whether the account may read news of a kind (1-128).
bool HasNewsRight(int kind);

class TNormalClnt : public ESock, public FrameLink {
public:
    TNormalClnt();
    // Tells the main frame when the link was still open, and switches the
    // socket layer's lock on again.
    ~TNormalClnt() override;

    // 0 logged in; 1 no socket; 2 connection or login failed; 3 refused by
    // the server or the proxy unreachable; 4 proxy or relay authentication
    // failed. On failure the socket is closed and ErrorText says why.
    int ConnectAndLogin(void* dialog);
    int ConnectGreenChannel(const std::string& address, uint16_t port, uint32_t* connected);
    int ConnectThroughProxy(const std::string& target, uint16_t port, int proxyType);
    int LoginWithRedirect(void* dialog, LoginReply& reply);
    int LoginNormalServer(LoginReply& reply);

    // From blocking to asynchronous: the answers then arrive through the
    // socket window. False (and the link closed) when that cannot be set up.
    bool EnterAsyncMode();

    // Socket events on the GUI thread.
    void OnReceive(int error) override;
    void OnSend(int error) override;
    void OnOOB(int) override {}
    void OnAccept(int) override {}
    void OnConnect(int) override {}
    // Closes the socket when open, forgets partial frames and queued
    // requests and tells the main frame.
    void OnClose(int error = 0) override;

    const char* ErrorText() const { return errorText_; }

protected:
    // A link that only opens a connection for another socket object: the
    // last login's results stay as they are.
    struct KeepLoginResults {};
    explicit TNormalClnt(KeepLoginResults) {}

    int LinkSend(const void* data, int length) override;
    int LinkReceive(void* buffer, int size) override;
    int LinkLastError() override;
    void LinkReArm() override;
    void LinkClose() override { OnClose(0); }
    int DispatchPayload(const FrameHeader& header, const uint8_t* payload, int length) override;

private:
    bool CreateSocket();
    void SetError(const std::string& text);
    int Fail(int result, const std::string& text);
    bool SendAll(const std::string& bytes);
    // Receives exactly n bytes; false when the peer ends or fails first.
    bool ReceiveExact(uint8_t* out, int n);
    // Receives an HTTP reply head up to its blank line into the receive buffer.
    int ReceiveHead();
    int Socks5(const std::string& target, uint16_t port);
    int Socks4(const std::string& target, uint16_t port);
    int HttpConnect(const std::string& target, uint16_t port);

    char errorText_[256] = {};
};

// The request/response link to the quote server: connection (directly,
// through the relay or a SOCKS5, SOCKS4 or HTTP CONNECT proxy), login with
// redirects, the account's rights, and the close handling. Blocking use from
// the login and re-login threads.
#pragma once

#include "client/FrameLink.h"
#include "foundation/UserMessages.h"
#include "foundation/ESock.h"
#include "marketdata/MarketTypes.h"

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

// Posts a window message from any thread; a null window is skipped (the
// platform would make it a thread message). False when nobody took it: a
// block meant for the receiver to free is then the sender's to free.
bool PostWindowMessage(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Posts an array the receiver deletes; freed here when nobody takes it.
template <class T>
void PostOwnedBlock(void* window, uint32_t message, uintptr_t wParam, T* block)
{
    if (!PostWindowMessage(window, message, wParam, reinterpret_cast<intptr_t>(block)))
        delete[] block;
}
// Sends one and waits until the GUI thread has handled it; null is skipped.
void SendWindowMessage(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// What the link needs from the layers above it; installed at start-up.
struct LinkServices {
    // The main frame's window, or null.
    void* (*mainFrame)();
    // The program's arguments after its name.
    std::vector<std::string> (*programArguments)();
    // Empties the request ring before every login (default: ResetRequestQueue).
    void (*resetRequestQueue)();
    // Handles one answer payload in asynchronous mode; negative ends the link
    // (default: DispatchResponse).
    int (*dispatchResponse)(class TNormalClnt* link, const FrameHeader& header, const uint8_t* payload, int length);
};
LinkServices& GetLinkServices();
// A null entry keeps the default (no main frame, no arguments, the ring and dispatch of this library).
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
    void SetErrorText(const std::string& text) { SetError(text); }

    // Blocking downloads after login, before the link goes asynchronous.
    // 0 up to date, 1 update started, 2 starting it failed, -1 link failure.
    int CheckVersion(void* dialog);
    // Records handled, or -1. With setClocks the stale flags of the name
    // tables are set from the code-table stamps as well.
    int DownloadMarketDates(int flag);
    bool DownloadConfigStep(void* dialog, const char* name, int step);
    // False when a request, a read or a write failed, or the name is not a
    // bare file name; the old file then stays.
    bool DownloadFile(const char* name, const char* folder);
    int DownloadBlockTypes(bool& changed);
    int DownloadBlockIndex(int type, bool& changed);
    int FetchBlockFiles(int type, uint32_t number, uint8_t* batch, int n, bool last, bool flush);
    bool DownloadBondsInfo();
    bool DownloadBondValues(uint16_t marketId);
    int DownloadNameTable(int market);
    int DownloadFinance(int market);
    // Data requests through the request ring; window is the requester or null.
    void RequestKLines(int market, int instrument, bool force, int period, int minutes, bool extend, void* window);
    void RequestTicks(int market, int instrument, void* window);
    void RequestTrend(int market, int instrument, void* window);
    void RequestSecondTicks(int market, int instrument, int wanted, void* window);
    void RequestHistoryTrend(int market, int instrument, uint32_t date, void* window);
    void RequestWeights(int market, int instrument, void* window);
    // list: new[] STKPTR array owned by the request from now on, or null for a block.
    void RequestSortedList(uint32_t tag, uint32_t column, int countOrBlock, STKPTR* list, void* window, int replyMode);
    void RequestSystemMessages();
    void RequestRealtimeMessages(bool fromStart);
    void RequestNetworkNotice();
    void RequestMessages(int subtype, int variant);
    void RequestChangePassword(const char* newPassword);
    void RequestCodeTableUpdate(int market, const uint8_t* head);
    void RequestExtNameTable(int market);
    void RequestBondValues(int market);
    // Whether the cache file of a K-line (kind 8) or weight (kind 12) request
    // asks for data: for K-lines, start and end come back as the bar times wanted.
    bool CheckLocalDataFile(int kind, int market, int instrument, const std::string& path, uint32_t& start,
                            uint32_t& end, bool extend);

    // Sends one request and waits for the first part of its answer.
    bool SendBlocking(const ServerRequest& request);
    bool ReadPartBlocking();
    // Reads the parts of an answer that a download stopped using, so that the
    // next answer starts on a frame of its own.
    bool SkipRestOfAnswer();

protected:
    // A link that only opens a connection for another socket object: the
    // last login's results stay as they are.
    struct KeepLoginResults {};
    explicit TNormalClnt(KeepLoginResults) {}

    // The exchanges with the proxy (type as UseProxy) and with the relay on
    // a connected socket: 0, or the result of ConnectGreenChannel's failures.
    int ProxyHandshake(const std::string& target, uint16_t port, int proxyType);
    int RelayHandshake();

    int LinkSend(const void* data, int length) override;
    int LinkReceive(void* buffer, int size) override;
    int LinkLastError() override;
    void LinkReArm() override;
    void LinkClose() override { OnClose(0); }
    int DispatchPayload(const FrameHeader& header, const uint8_t* payload, int length) override;

private:
    bool DownloadBondRecords(ServerRequest& request, const char* path, uint8_t command, int head, int record,
                             bool replaceFile);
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
    // K-line files asked for from where they end short of the server's bars,
    // each with that end: an instrument without newer bars is asked once a login.
    std::vector<std::pair<std::string, uint32_t>> shortFilesAsked_;
};

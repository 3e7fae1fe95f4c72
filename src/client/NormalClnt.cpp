/*
 * Connects the request link to the quote server, logs in and keeps the rights the server grants.
 * ConnectAndLogin drives it: ConnectGreenChannel opens the path directly, through a proxy, through
 * the relay or through both, then LoginWithRedirect sends the login and follows redirects. All of
 * this uses blocking reads; EnterAsyncMode comes afterwards and hands the socket to the frame
 * reader and the request ring. Steps report 0 for success, 1 for no socket, 2 for a failed
 * connection or exchange, 3 for an unreachable proxy or a refused login, 4 for failed
 * authentication and 5 for a redirect.
 */
#include "client/NormalClnt.h"
#include "foundation/UserMessages.h"

#include "client/AccountLibrary.h"
#include "client/RequestRing.h"
#include "client/ResponseDispatch.h"
#include "client/ServerList.h"
#include "client/WireServices.h"
#include "foundation/UserFolder.h"
#include "platform/File.h"
#include "platform/Ini.h"
#include "platform/Text.h"
#include "platform/Win.h"

#include <algorithm>
#include <cstring>

// ConnectAndLogin fills this only after the whole login succeeded, so a failed attempt leaves the
// earlier rights in force.
LoginResults g_LoginResults;

namespace {

constexpr const char kServerIni[] = ".\\server.ini";
constexpr uint16_t kDefaultPort = 13792;
constexpr int kMaxRedirects = 3;
// Proxy user names and passwords are cut to this many characters.
constexpr size_t kProxyCredentialChars = 31;

LinkServices Defaults()
{
    LinkServices s;
    s.mainFrame = []() -> void* { return nullptr; };
    s.programArguments = [] { return std::vector<std::string>(); };
    s.resetRequestQueue = ResetRequestQueue;
    s.dispatchResponse = DispatchResponse;
    return s;
}

LinkServices g_services = Defaults();

std::string UserServerIni() { return UserFolder + "Server.ini"; }

// The size counts the closing NUL: 16 yields at most 15 characters, which is what a 16-byte login
// field can hold.
std::string Setting(const char* file, const char* section, const char* key, const char* def, uint32_t size)
{
    std::vector<char> buf(size, '\0');
    GetPrivateProfileString(section, key, def, buf.data(), size, file);
    return buf.data();
}

std::string UserSetting(const char* section, const char* key, uint32_t size)
{
    return Setting(UserServerIni().c_str(), section, key, "", size);
}

bool IsDotted(const std::string& address) { return ws::inet_addr(address.c_str()) != ws::kAddrNone; }

// Clears the whole field first, so no old bytes stay behind a shorter text, and cuts at width - 1
// to keep a closing NUL. The width must be at least 1.
void CopyField(char* field, size_t width, const std::string& text)
{
    std::memset(field, 0, width);
    std::memcpy(field, text.data(), std::min(text.size(), width - 1));
}

// The prefix has up to 4 characters and the name up to 15; AccountCredentialsFromSettings cuts the
// joined 19 back to 15.
std::string UserAccountName()
{
    const std::string fix = Setting("..\\cfg\\usersetting.ini", "UserInfo", "fix", "", 5);
    return fix + UserSetting("Server", "UserName", 16);
}

} // namespace

LinkServices& GetLinkServices() { return g_services; }

bool PostWindowMessage(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    return window && PostMessage(static_cast<HWND>(window), message, wParam, lParam);
}

void SendWindowMessage(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (window)
        SendMessage(static_cast<HWND>(window), message, wParam, lParam);
}

// A callback left empty goes back to its default, not to the one set before. The link calls these
// without testing them, so none may stay empty.
void SetLinkServices(const LinkServices& services)
{
    const LinkServices d = Defaults();
    LinkServices s = services;
    if (!s.mainFrame) s.mainFrame = d.mainFrame;
    if (!s.programArguments) s.programArguments = d.programArguments;
    if (!s.resetRequestQueue) s.resetRequestQueue = d.resetRequestQueue;
    if (!s.dispatchResponse) s.dispatchResponse = d.dispatchResponse;
    g_services = s;
}

namespace {

// The library has verified the user; the quote server sees the library's login
// account, which the installation names: none is built into the program.
std::string LibraryLoginUser() { return Setting(kServerIni, "AccountLibrary", "LoginUser", "", 16); }
std::string LibraryLoginPassword() { return Setting(kServerIni, "AccountLibrary", "LoginPassword", "", 12); }

} // namespace

// With the account library loaded, the link logs in under the library's account;
// AccountCredentialsFromSettings still gives the user's own.
void LoginCredentialsFromSettings(char user[16], char password[12])
{
    if (IsAccountLibraryLoaded()) {
        CopyField(user, 16, LibraryLoginUser());
        CopyField(password, 12, LibraryLoginPassword());
        return;
    }
    AccountCredentialsFromSettings(user, password);
}

void AccountCredentialsFromSettings(char user[16], char password[12])
{
    CopyField(user, 16, UserAccountName());
    CopyField(password, 12, SessionPassword(11));
}

// Returns the bytes the array takes in the source, including its 4-byte little-endian count, or -1
// when it does not fit. Entries beyond kept are skipped but still counted: 100 entries of 6 bytes
// with 96 kept copy 576 bytes and return 604.
int CopyCountedArray(void* destination, const uint8_t* source, int available, int entrySize, int kept)
{
    if (available < 4)
        return -1;
    const uint32_t count = source[0] | source[1] << 8 | source[2] << 16 | static_cast<uint32_t>(source[3]) << 24;
    // Computed in 64 bits, since a large count from the server times the entry size could wrap in
    // 32 bits and pass the check.
    const uint64_t size = 4 + static_cast<uint64_t>(count) * entrySize;
    if (size > static_cast<uint64_t>(available))
        return -1;
    std::memcpy(destination, source + 4, static_cast<size_t>(std::min<uint64_t>(count, kept)) * entrySize);
    return static_cast<int>(size);
}

// Takes 1 to 3 bytes and pads the rest with "=". The two bytes of "Ma" make 0x4D6100, whose 6-bit
// groups 19, 22 and 4 give "TWE=".
void Base64EncodeGroup(const uint8_t* bytes, int count, char out[4])
{
    static const char abc[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const uint32_t v = bytes[0] << 16 | (count > 1 ? bytes[1] << 8 : 0) | (count > 2 ? bytes[2] : 0);
    out[0] = abc[v >> 18];
    out[1] = abc[(v >> 12) & 63];
    out[2] = count > 1 ? abc[(v >> 6) & 63] : '=';
    out[3] = count > 2 ? abc[v & 63] : '=';
}

std::string Base64Encode(const std::string& text)
{
    std::string out;
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    for (size_t i = 0; i < text.size(); i += 3) {
        char group[4];
        Base64EncodeGroup(p + i, static_cast<int>(std::min<size_t>(3, text.size() - i)), group);
        out.append(group, 4);
    }
    return out;
}

// Group 0 is the highest bit of the mask: group 3 is tested by shifting right 28. The first entry
// with the market's id decides, and a market without an entry has no right.
bool HasGroupRight(int marketIndex, int groupIndex)
{
    if (marketIndex < 0 || marketIndex >= 128 || groupIndex < 0 || groupIndex >= 32)
        return false;
    const uint16_t id = GetWireServices().marketId(marketIndex);
    for (const MarketRight& r : g_LoginResults.marketRights)
        if (r.marketId == id)
            return (r.groupMask >> (31 - groupIndex)) & 1u;
    return false;
}

// Kinds count from 1 and fill each byte from bit 7 down: kind 10 is byte 1, bit 6. The range check
// keeps the index within 16 bytes.
bool HasNewsRight(int kind)
{
    if (kind <= 0 || kind > 128)
        return false;
    return (g_LoginResults.newsRights[(kind - 1) / 8] >> (7 - (kind - 1) % 8)) & 1u;
}

// Rights change only with a successful login: a speed-test or re-login link
// that is merely created leaves the session's rights alone.
TNormalClnt::TNormalClnt() = default;

TNormalClnt::~TNormalClnt()
{
    // The request ring must not keep a pointer to a destroyed link; another link that has since
    // become current is left alone.
    if (CurrentRequestLink == this)
        CurrentRequestLink = nullptr;
    OnClose(0);
    EnableSocketLock();
}

void TNormalClnt::OnClose(int)
{
    // Makes repeated closes harmless: only the call that finds the socket open posts the message.
    // A plain Close posts nothing, which the login steps rely on when they drop a socket and try
    // again.
    if (!IsOpen())
        return;
    Close();
    ResetFraming();
    PostWindowMessage(g_services.mainFrame(), WM_USER_LINK_EVENT, 0, 0);
}

// Call it after a successful login, as the blocking reads no longer fit afterwards. The link
// becomes the current request link only when the notifications were accepted; otherwise it is
// closed and the main frame is told.
bool TNormalClnt::EnterAsyncMode()
{
    DisableSocketLock();
    if (!AsyncSelect(FD_READ | FD_WRITE | FD_CLOSE)) {
        OnClose(0);
        return false;
    }
    SetAsynchronous(true);
    // From now on the request ring sends through this link.
    CurrentRequestLink = this;
    return true;
}

void TNormalClnt::OnReceive(int) { HandleReadable(); }

void TNormalClnt::OnSend(int) { FlushSendQueue(); }

// Closes any earlier socket first, so a retry or a redirect can reuse the same link object.
bool TNormalClnt::CreateSocket()
{
    Close();
    return Create();
}

void TNormalClnt::SetError(const std::string& text)
{
    CopyField(errorText_, sizeof(errorText_), text);
}

// Closes the link, stores the text and passes the code through, so that a failing step can end in
// one return statement.
int TNormalClnt::Fail(int result, const std::string& text)
{
    Close();
    SetError(text);
    return result;
}

int TNormalClnt::LinkSend(const void* data, int length) { return Send(data, length); }

int TNormalClnt::LinkReceive(void* buffer, int size) { return Receive(buffer, size); }

int TNormalClnt::LinkLastError() { return GetLastError(); }

void TNormalClnt::LinkReArm()
{
    // Does nothing during login, where the socket has to stay blocking.
    if (IsAsynchronous())
        AsyncSelect(FD_READ | FD_WRITE | FD_CLOSE);
}

int TNormalClnt::DispatchPayload(const FrameHeader& header, const uint8_t* payload, int length)
{
    return g_services.dispatchResponse(this, header, payload, length);
}

// Makes a single send: a part taken counts as failure, and the rest is not sent later.
bool TNormalClnt::SendAll(const std::string& bytes)
{
    return LinkSend(bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
}

// Loops because a receive may return fewer bytes than asked. An error or the peer's close ends it
// with false; bytes beyond n stay in the socket.
bool TNormalClnt::ReceiveExact(uint8_t* out, int n)
{
    for (int got = 0; got < n;) {
        const int r = LinkReceive(out + got, n - got);
        if (r <= 0)
            return false;
        got += r;
    }
    return true;
}

int TNormalClnt::ReceiveHead()
{
    // One byte at a time, so that nothing of the tunnelled stream is taken.
    int& count = Received();
    // Stops at the blank line, at a receive failure or when only the NUL's place is left, so
    // callers must check the length and the ending themselves.
    uint8_t* buf = ReceiveBuffer();
    count = 0;
    while (count < kReceiveBufferSize - 1) {
        if (LinkReceive(buf + count, 1) <= 0)
            break;
        ++count;
        if (count >= 4 && std::memcmp(buf + count - 4, "\r\n\r\n", 4) == 0)
            break;
    }
    buf[count] = '\0';
    const int got = count;
    // The count belongs to the frame reader too: left nonzero, the head's bytes would pass for the
    // start of a frame. The text itself stays in the buffer for the caller.
    count = 0;
    return got;
}

int TNormalClnt::ConnectAndLogin(void* dialog)
{
    if (!CreateSocket())
        return Fail(1, u8"网络初始化失败。"_gbk);
    std::string address = Setting(kServerIni, "Server", "Address", "", 254);
    const uint16_t port = static_cast<uint16_t>(GetPrivateProfileInt("Server", "Port", kDefaultPort, kServerIni));
    PostWindowMessage(dialog, WM_USER_CONNECTING, 0, 0);

    const std::vector<std::string> args = g_services.programArguments();
    // A first argument beginning with "/d" makes the second one the server address, unless that is
    // "0". The port still comes from the settings.
    if (args.size() >= 2 && args[0].rfind("/d", 0) == 0 && args[1] != "0")
        address = args[1];

    LoginReply reply{};
    uint32_t connected = 0;
    int result = ConnectGreenChannel(address, port, &connected);
    if (result == 0) {
        reply.address = connected;
        result = LoginWithRedirect(dialog, reply);
    } else if (result == 2) {
        // A host name that failed: try the address it last resolved to.
        const std::string directIp = Setting(kServerIni, "Server", "DirectIP", "", 64);
        if (!directIp.empty() && directIp != address && !IsDotted(address)) {
            PostWindowMessage(dialog, WM_USER_CONNECTING, 1, 0);
            if (!CreateSocket())
                return Fail(1, u8"网络初始化失败。"_gbk);
            connected = 0;
            result = ConnectGreenChannel(directIp, port, &connected);
            if (result != 0) {
                Close();
                return result;
            }
            reply.address = connected;
            // The code after the login then finds a dotted address equal to DirectIP and leaves
            // that setting as it is.
            address = directIp;
            result = LoginWithRedirect(dialog, reply);
        }
    }
    // A 5 that is left here means the redirect limit was used up; callers get it as an ordinary
    // connection failure.
    if (result == 5)
        result = 2;
    if (result != 0) {
        Close();
        return result;
    }

    std::memcpy(g_LoginResults.marketRights, reply.marketRights, sizeof(reply.marketRights));
    std::memcpy(g_LoginResults.newsRights, reply.newsRights, sizeof(reply.newsRights));
    std::memcpy(g_LoginResults.functionRights, reply.functionRights, sizeof(reply.functionRights));
    g_LoginResults.loginId = reply.loginId;
    g_LoginResults.expiry = reply.expiry;
    WriteFileAtomic("..\\cfg\\dsinfo.dat", std::string_view(reinterpret_cast<const char*>(&reply), sizeof(reply)));

    const std::string directIp = Setting(kServerIni, "Server", "DirectIP", "", 64);
    uint32_t resolved = 0;
    // A host name that resolves is remembered as DirectIP for the next failed connection.
    // Otherwise a DirectIP that differs from the address used is cleared, so it cannot stand in
    // for another server.
    if (!IsDotted(address) && ws::ResolveIPv4(address.c_str(), &resolved)) {
        address = ws::inet_ntoa(resolved);
        WritePrivateProfileString("Server", "DirectIP", address.c_str(), kServerIni);
    } else if (directIp != address) {
        WritePrivateProfileString("Server", "DirectIP", "", kServerIni);
    }
    WritePrivateProfileString("Server", "dsAddr", address.c_str(), kServerIni);
    return 0;
}

// The relay, when enabled and configured, replaces the target, so a proxy tunnels to the relay and
// the relay's handshake runs inside that tunnel. The connected address is requested only on the
// direct path; through a proxy the caller's value stays unchanged.
int TNormalClnt::ConnectGreenChannel(const std::string& address, uint16_t port, uint32_t* connected)
{
    const std::string userIni = UserServerIni();
    std::string host = address;
    uint16_t hostPort = port;
    const std::string relay = Setting(kServerIni, "Server", "GC", "", 254);
    const int relayPort = GetPrivateProfileInt("Server", "GCPort", 443, kServerIni);
    const bool useRelay = GetPrivateProfileInt("ProxyServer", "VorezUze", 0, userIni.c_str()) != 0 && !relay.empty() &&
                          relayPort != 0;
    if (useRelay) {
        host = relay;
        hostPort = static_cast<uint16_t>(relayPort);
    }

    Received() = 0;
    const int proxyType = GetPrivateProfileInt("ProxyServer", "UseProxy", 0, userIni.c_str());
    if (proxyType == 0) {
        if (!Connect(host.c_str(), hostPort, connected))
            return 2;
    } else if (const int r = ConnectThroughProxy(host, hostPort, proxyType); r != 0) {
        return r;
    }
    return useRelay ? RelayHandshake() : 0;
}

int TNormalClnt::RelayHandshake()
{
    static const char kRelayRequest[] = "CONNECT 127.0.0.1:80 HTTP/1.0\r\nUser-Agent: Kest/1.0\r\n\r\n";
    if (!SendAll(std::string(kRelayRequest, sizeof(kRelayRequest) - 1)))
        return Fail(2, u8"发送数据失败，无法通过绿色通道中转。"_gbk);
    const int got = ReceiveHead();
    // The status comparison needs 13 bytes, and this check also keeps got - 4 inside the buffer
    // further down.
    if (got < 13)
        return Fail(2, u8"接收数据失败，无法通过绿色通道中转。"_gbk);
    if (std::memcmp(ReceiveBuffer(), "HTTP/1.0 200 ", 13) != 0)
        return Fail(4, u8"认证失败，无法通过绿色通道中转。"_gbk);
    // A head that broke off before its blank line may still begin with a good status, so its
    // ending is tested too.
    if (std::memcmp(ReceiveBuffer() + got - 4, "\r\n\r\n", 4) != 0)
        return Fail(2, u8"接收数据失败，无法通过绿色通道中转。"_gbk);
    return 0;
}

int TNormalClnt::ConnectThroughProxy(const std::string& target, uint16_t port, int proxyType)
{
    const std::string userIni = UserServerIni();
    const std::string proxy = UserSetting("ProxyServer", "Address", 254);
    const int proxyPort = GetPrivateProfileInt("ProxyServer", "Port", 0, userIni.c_str());
    // A missing port setting reads as 0 and fails here, before any connection is tried.
    if (proxyPort <= 0 || proxyPort > 65535 || !Connect(proxy.c_str(), static_cast<uint16_t>(proxyPort)))
        return Fail(3, u8"无法连接代理服务器。"_gbk);
    return ProxyHandshake(target, port, proxyType);
}

// Type 1 is SOCKS5 and 2 is SOCKS4; every other nonzero type is taken as an HTTP proxy.
int TNormalClnt::ProxyHandshake(const std::string& target, uint16_t port, int proxyType)
{
    if (proxyType == 1)
        return Socks5(target, port);
    if (proxyType == 2)
        return Socks4(target, port);
    return HttpConnect(target, port);
}

int TNormalClnt::Socks5(const std::string& target, uint16_t port)
{
    const std::string userIni = UserServerIni();
    const bool certUser = GetPrivateProfileInt("ProxyServer", "CertUser", 0, userIni.c_str()) != 0;
    // Offers exactly one method: 2 (user name and password) when credentials are enabled,
    // otherwise 0 (none).
    if (!SendAll(std::string{5, 1, static_cast<char>(certUser ? 2 : 0)}))
        return Fail(3, u8"无法连接代理服务器。"_gbk);
    uint8_t answer[2];
    if (!ReceiveExact(answer, 2) || answer[0] != 5 || (answer[1] != 0 && answer[1] != 2))
        return Fail(4, u8"代理服务器认证失败。"_gbk);
    if (answer[1] == 2) {
        if (!certUser)
            return Fail(4, u8"代理服务器需要身份验证。"_gbk);
        const std::string user = UserSetting("ProxyServer", "UserName", kProxyCredentialChars + 1);
        const std::string password = ReadUserSecret("ProxyServer", "Password", kProxyCredentialChars);
        // Each length must fit in one byte, which the cut to 31 characters ensures.
        std::string auth{1, static_cast<char>(user.size())};
        auth += user;
        auth.push_back(static_cast<char>(password.size()));
        auth += password;
        if (!SendAll(auth))
            return Fail(3, u8"无法连接代理服务器。"_gbk);
        if (!ReceiveExact(answer, 2) || answer[0] != 1 || answer[1] != 0)
            return Fail(4, u8"代理服务器认证失败。"_gbk);
    }

    std::string request{5, 1, 0};
    const uint32_t ip = ws::inet_addr(target.c_str());
    // A dotted address goes out as its 4 bytes, already in network order; a host name goes as a
    // length byte and text, for the proxy to resolve.
    if (ip != ws::kAddrNone) {
        request.push_back(1);
        request.append(reinterpret_cast<const char*>(&ip), 4);
    } else {
        request.push_back(3);
        request.push_back(static_cast<char>(std::min<size_t>(target.size(), 255)));
        request += target.substr(0, 255);
    }
    // High byte first: port 13792 is 0x35E0 and goes out as 0x35, 0xE0.
    request.push_back(static_cast<char>(port >> 8));
    request.push_back(static_cast<char>(port & 0xFF));
    if (!SendAll(request))
        return Fail(3, u8"无法连接代理服务器。"_gbk);

    // The reply's length follows its address type; all of it is read so that
    // the server's first frame starts clean.
    uint8_t head[5];
    if (!ReceiveExact(head, 2) || head[1] != 0 || !ReceiveExact(head + 2, 3))
        return Fail(2, u8"通过代理连接服务器失败。"_gbk);
    // The fifth head byte is already the first of the address, or a name's length. IPv4 thus
    // leaves 4 + 2 - 1 = 5 bytes, IPv6 17, and a name its length plus the port's 2, at most 257,
    // which fits in tail.
    const int rest = head[3] == 1 ? 4 + 2 - 1 : head[3] == 4 ? 16 + 2 - 1 : head[3] == 3 ? head[4] + 2 : -1;
    uint8_t tail[260];
    if (rest < 0 || !ReceiveExact(tail, rest))
        return Fail(2, u8"通过代理连接服务器失败。"_gbk);
    return 0;
}

int TNormalClnt::Socks4(const std::string& target, uint16_t port)
{
    const uint32_t ip = ws::inet_addr(target.c_str());
    // Code 2 lets ConnectAndLogin go on to the stored DirectIP, which can be sent as a dotted
    // address.
    if (ip == ws::kAddrNone)
        return Fail(2, u8"SOCKS4 代理不支持域名。"_gbk);
    std::string request{4, 1, static_cast<char>(port >> 8), static_cast<char>(port & 0xFF)};
    request.append(reinterpret_cast<const char*>(&ip), 4);
    // An empty user id, ended by its NUL, closes the request.
    request.push_back(0);
    if (!SendAll(request))
        return Fail(3, u8"无法连接代理服务器。"_gbk);
    uint8_t answer[8];
    if (!ReceiveExact(answer, 8) || answer[1] != 0x5A)
        return Fail(2, u8"通过代理连接服务器失败。"_gbk);
    return 0;
}

int TNormalClnt::HttpConnect(const std::string& target, uint16_t port)
{
    const std::string userIni = UserServerIni();
    const bool certUser = GetPrivateProfileInt("ProxyServer", "CertUser", 0, userIni.c_str()) != 0;
    std::string request = "CONNECT " + target + ":" + std::to_string(port) + " HTTP/1.0\r\n";
    if (certUser) {
        const std::string credentials =
            UserSetting("ProxyServer", "UserName", kProxyCredentialChars + 1) + ":" +
            ReadUserSecret("ProxyServer", "Password", kProxyCredentialChars);
        request += "Proxy-Authorization:Basic " + Base64Encode(credentials) + "\r\n";
    }
    request += "\r\n";
    if (!SendAll(request))
        return Fail(3, u8"无法连接代理服务器。"_gbk);
    const int got = ReceiveHead();
    if (got < 12)
        return Fail(3, u8"无法连接代理服务器。"_gbk);
    std::string reply(reinterpret_cast<const char*>(ReceiveBuffer()), got);
    // Upper case makes the status search independent of the proxy's spelling. Refused credentials
    // (407) are looked for before success.
    std::transform(reply.begin(), reply.end(), reply.begin(), ToUpperAscii);
    if (reply.find("HTTP/1.0 407") != std::string::npos || reply.find("HTTP/1.1 407") != std::string::npos)
        return Fail(4, certUser ? u8"代理服务器认证失败。"_gbk : u8"代理服务器需要身份验证。"_gbk);
    if (reply.find("HTTP/1.0 200") != std::string::npos || reply.find("HTTP/1.1 200") != std::string::npos)
        return 0;
    return Fail(2, u8"通过代理连接服务器失败。"_gbk);
}

// Allows three redirects, so at most four logins; a further redirect comes back as 5. Each target
// is reached through the same proxy and relay settings, and the request queue is reset before each
// login.
int TNormalClnt::LoginWithRedirect(void* dialog, LoginReply& reply)
{
    g_services.resetRequestQueue();
    int result = LoginNormalServer(reply);
    const uint16_t port = static_cast<uint16_t>(GetPrivateProfileInt("Server", "Port", kDefaultPort, kServerIni));
    for (int redirects = 0; result == 5 && redirects < kMaxRedirects; ++redirects) {
        const std::string target = ws::inet_ntoa(reply.address);
        if (!CreateSocket())
            return Fail(1, u8"网络初始化失败。"_gbk);
        PostWindowMessage(dialog, WM_USER_REDIRECTED, 0, 0);
        // No connected address is asked for, because the redirect answer has already put the
        // target in reply.address.
        if (const int r = ConnectGreenChannel(target, port, nullptr); r != 0) {
            Close();
            return r;
        }
        g_services.resetRequestQueue();
        result = LoginNormalServer(reply);
    }
    return result;
}

int TNormalClnt::LoginNormalServer(LoginReply& reply)
{
    if (IsAccountLibraryLoaded() && (LibraryLoginUser().empty() || LibraryLoginPassword().empty())) {
        SetError(u8"未设置账户库的行情登录账号（server.ini [AccountLibrary] LoginUser、LoginPassword）。"_gbk);
        return 3;
    }
    SetError(u8"网络连接发生错误。"_gbk);
    ServerRequest login{};
    login.kind = REQ_LOGIN;
    // Even 0, a frame still queued, is a failure here: the blocking read that follows would wait
    // for an answer to a request not yet sent.
    if (BuildRequestFrame(login) <= 0) {
        SetError(u8"发送登录请求失败。"_gbk);
        return 2;
    }
    ClearHeader();
    const int length = ReadHeaderBlocking() ? ReadBodyBlocking() : -1;
    if (length < 0) {
        SetError(u8"接收登录请求回应失败。"_gbk);
        return 2;
    }
    const uint8_t* p = CurrentPayload();
    const uint8_t command = CurrentHeader().command;
    if (command == CMD_ERROR) {
        // The server's text, cut at the payload's end and the field's size.
        const char* text = reinterpret_cast<const char*>(p) + 3;
        // The text need not end in a NUL, so its length is limited by the payload; an answer of 3
        // bytes or fewer gives an empty text.
        SetError(length > 3 ? std::string(text, ::strnlen(text, length - 3)) : std::string());
        return 3;
    }
    if (command != CMD_LOGIN) {
        SetError(u8"未知错误。"_gbk);
        return 2;
    }
    SetError("");
    auto u32 = [p](int at) { return p[at] | p[at + 1] << 8 | p[at + 2] << 16 | static_cast<uint32_t>(p[at + 3]) << 24; };
    // A nonzero first byte is a redirect, and the next 4 bytes are the server to try. This comes
    // before the check for 31 bytes because such an answer may be shorter.
    if (length >= 5 && p[0] != 0) {
        std::memcpy(&reply.address, p + 1, 4);
        return 5;
    }
    if (length < 31) {
        SetError(u8"接收登录请求回应失败。"_gbk);
        return 2;
    }
    // Works on a copy, so a damaged block further on leaves the caller's reply untouched. The copy
    // also carries over the address set by the connection or a redirect.
    LoginReply parsed = reply;
    parsed.accountValue = u32(5);
    parsed.loginId = u32(9);
    parsed.kept = static_cast<uint16_t>(p[13] | p[14] << 8);
    parsed.expiry = u32(15);
    // The flagged blocks in bit order; every count is checked against the
    // answer before anything is copied.
    struct Block {
        size_t offset;
        int entrySize, kept;
    };
    static const Block blocks[5] = {
        {offsetof(LoginReply, marketRights), 6, 96}, {offsetof(LoginReply, newsRights), 1, 16},
        {offsetof(LoginReply, block4), 4, 50},       {offsetof(LoginReply, block2), 2, 50},
        {offsetof(LoginReply, functionRights), 1, 100},
    };
    // The blocks follow the 31 fixed bytes without gaps. With bits 0 and 1 set, 2 markets and 16
    // news bytes, the position goes from 31 to 47 (4 + 12) and then to 67 (4 + 16).
    int at = 31;
    for (int bit = 0; bit < 5; ++bit) {
        // A block whose bit is clear takes no bytes in the answer, so the position must not move.
        if (!(p[19] & (1 << bit)))
            continue;
        const Block& b = blocks[bit];
        const int used = CopyCountedArray(reinterpret_cast<uint8_t*>(&parsed) + b.offset, p + at, length - at,
                                          b.entrySize, b.kept);
        if (used < 0) {
            SetError(u8"接收登录请求回应失败。"_gbk);
            return 2;
        }
        at += used;
    }
    reply = parsed;
    WritePrivateProfileString("Server", "dsActual", ws::inet_ntoa(reply.address).c_str(), kServerIni);
    return 0;
}

// Stand-in of the broker's trading library: one login at a time, whose own
// thread reads the broker simulator over loopback and posts every event to
// the window given at login through the program's PostMessageA. Servers come
// from tradesim.ini beside this library (or the file TRADESIM_INI names), read
// again at every use. Every buffer handed out is counted,
// and so are the ones given back and those given back wrongly.
//
// Built in variants from this one source:
//   TRADESIM_VERSION          the version reported (27 unless set)
//   TRADESIM_FALLBACK_NAMES   exports Initialize, Finalize, GetTradeServerName
//   TRADESIM_NO_OPTIONAL      leaves out the optional exports
//   TRADESIM_MISSING_REQUIRED leaves out QueryTradeStatistics
#include "trade-sim/TradeWire.h"
#include "trading/records/TradeRecords.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#ifndef TRADESIM_VERSION
#define TRADESIM_VERSION 27
#endif

#define EXPORT extern "C" __attribute__((visibility("default")))

using namespace tradesim;

namespace {

using PostMessageProc = int (*)(void* window, unsigned message, uintptr_t wParam, intptr_t lParam);

struct Server {
    std::string name, address;
    int port = 0;
};

// What a lost link needs to log in again by itself.
struct Credentials {
    Server server;
    std::string account, password, verifyCode;
};

struct LoginInfo {
    std::string investor, name, date, system, shortName;
    int kind = 0;
};

std::mutex g_mutex; // guards everything below
std::vector<Server> g_servers;
int g_fd = -1;
std::thread g_reader;
Credentials g_login;
bool g_stopping = false;  // TradeFinalize is ending the login
bool g_relogging = false; // the login answer of a reconnect is ours, not the program's
bool g_dropped = false;   // the server ended this login: no reconnect
void* g_window = nullptr;
unsigned g_message = 0;
std::string g_folder; // where event files go: the folder of the Consign.ini given at login
LoginInfo g_info;
int g_nextRef = 1;
std::set<void*> g_buffers;
// Exchanges the broker last told closed, by the index of GetExchangeID. An
// order for one is refused by the call itself, as the library knows the
// exchange's state from the front; tradesim.ini's ClosedAtOnce=0 leaves the
// refusal to the broker, which sends it after the call returned.
std::set<int> g_closedExchanges;
bool g_closedAtOnce = true;
const char* const kExchangeIds[] = {"SHFE", "CFFEX", "OPT", "DCE", "CZCE", "INE", "GFEX"};
constexpr int kExchangeCount = sizeof kExchangeIds / sizeof *kExchangeIds;
std::atomic<int> g_handedOut{0}, g_freed{0}, g_freedWrongly{0};
// For tests: links tried since the last login began, and whether its thread is over.
std::atomic<int> g_connectTries{0};
std::atomic<bool> g_linkEnded{true};
// For tests: max-volume queries under a code no contract has, whose answers
// the library keeps to itself, sent and read back (the last one's number).
constexpr char kSyncCode[] = "#sync";
constexpr uint32_t kMaxVolumeEvent = 15;
std::atomic<int> g_syncSent{0}, g_syncRead{0};

// "交易服务器未连接" in GBK, the program's code page.
const char kNotConnected[] = "\xbd\xbb\xd2\xd7\xb7\xfe\xce\xf1\xc6\xf7\xce\xb4\xc1\xac\xbd\xd3";
// "与交易服务器的连接已断开，报单未得到确认，请在重新连接后查询委托。" in GBK.
const char kUnconfirmed[] = "\xd3\xeb\xbd\xbb\xd2\xd7\xb7\xfe\xce\xf1\xc6\xf7\xb5\xc4\xc1\xac\xbd\xd3\xd2\xd1\xb6\xcf"
                            "\xbf\xaa\xa3\xac\xb1\xa8\xb5\xa5\xce\xb4\xb5\xc3\xb5\xbd\xc8\xb7\xc8\xcf\xa3\xac\xc7\xeb"
                            "\xd4\xda\xd6\xd8\xd0\xc2\xc1\xac\xbd\xd3\xba\xf3\xb2\xe9\xd1\xaf\xce\xaf\xcd\xd0\xa1\xa3";
constexpr uint32_t kInsertErrorEvent = 6, kCancelErrorEvent = 7, kOrderReturnEvent = 21;
// A broker that takes longer to accept a link, or to take a frame, is
// treated as away: the caller never waits on it longer than this.
constexpr int kConnectWaitMs = 3000;
constexpr int kSendWaitMs = 500;
// Waits between reconnect attempts: doubled from the first up to the last,
// and kept there for as long as the broker stays away.
constexpr int kFirstRetryMs = 100, kLongestRetryMs = 1000;
// References of the orders sent on the current link whose order return has
// not come yet (under g_mutex).
std::set<std::string> g_unanswered;

// Kinds whose lParam is a number, sent by the broker as decimal text.
bool IsNumberEvent(uint32_t word)
{
    const uint32_t kind = word & 0xFFFF;
    // A password change reports success with a marker number.
    return kind == 2 || kind == 3 || kind == 30 || (kind == 14 && (word >> 16) == 0);
}

std::string LibraryFolder()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&LibraryFolder), &info) || !info.dli_fname)
        return "./";
    std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

std::string OsPath(std::string path)
{
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

// tradesim.ini: [Server] Count, NameN, AddressN, PortN (N from 1).
void ReadServers()
{
    g_servers.clear();
    const char* file = std::getenv("TRADESIM_INI");
    std::ifstream in(file && *file ? std::string(file) : LibraryFolder() + "tradesim.ini");
    std::string line;
    std::vector<std::pair<std::string, std::string>> keys;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            keys.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
    auto value = [&](const std::string& key) {
        for (auto& [k, v] : keys)
            if (strcasecmp(k.c_str(), key.c_str()) == 0)
                return v;
        return std::string();
    };
    const int count = std::atoi(value("Count").c_str());
    for (int i = 1; i <= count && i <= 16; ++i) {
        Server s;
        s.name = value("Name" + std::to_string(i));
        s.address = value("Address" + std::to_string(i));
        s.port = std::atoi(value("Port" + std::to_string(i)).c_str());
        if (s.port > 0 && s.port < 65536)
            g_servers.push_back(s);
    }
    // A real library knows its system from its own set-up while no login is
    // live; the broker's answer names it again at the login.
    if (g_info.shortName.empty() || g_fd < 0)
        g_info.shortName = value("ShortName");
    g_closedAtOnce = value("ClosedAtOnce") != "0";
}

PostMessageProc PostProc()
{
    static PostMessageProc proc = reinterpret_cast<PostMessageProc>(dlsym(RTLD_DEFAULT, "PostMessageA"));
    return proc;
}

char* NewBuffer(const std::string& bytes)
{
    char* buffer = static_cast<char*>(std::malloc(bytes.size() + 1));
    if (!buffer)
        return nullptr;
    std::memcpy(buffer, bytes.data(), bytes.size());
    buffer[bytes.size()] = '\0';
    std::lock_guard<std::mutex> lock(g_mutex);
    g_buffers.insert(buffer);
    ++g_handedOut;
    return buffer;
}

void Post(uint32_t word, char* buffer, bool owned = true)
{
    void* window;
    unsigned message;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        window = g_window;
        message = g_message;
    }
    PostMessageProc post = PostProc();
    if (post && post(window, message, word, reinterpret_cast<intptr_t>(buffer)))
        return;
    // Nobody will give it back: take it back here so the counts stay true.
    if (buffer && owned) {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_buffers.erase(buffer);
        --g_handedOut;
        std::free(buffer);
    }
}

uint32_t GetU32(const std::string& s, size_t at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4 && at + i < s.size(); ++i)
        v |= uint32_t(static_cast<uint8_t>(s[at + i])) << (8 * i);
    return v;
}

// A file event: word, file name, text, then the bytes that follow the path.
void PostFileEvent(const std::string& body)
{
    if (body.size() < 12)
        return;
    const uint32_t word = GetU32(body, 0);
    const uint32_t nameLength = GetU32(body, 4);
    if (8 + size_t(nameLength) + 4 > body.size())
        return;
    std::string name = body.substr(8, nameLength);
    const uint32_t textLength = GetU32(body, 8 + nameLength);
    const size_t textAt = 12 + size_t(nameLength);
    if (textAt + textLength > body.size() || name.find_first_of("/\\") != std::string::npos ||
        name.find("..") != std::string::npos)
        return;
    std::string folder;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        folder = g_folder;
    }
    // The broker's notice goes where the program reads it, the working folder.
    const bool notice = (word & 0xFFFF) == 28;
    const std::string path = notice ? "./" + name : folder + name;
    {
        std::ofstream out(OsPath(path), std::ios::binary | std::ios::trunc);
        out.write(body.data() + textAt, textLength);
    }
    if (notice) {
        Post(word, nullptr);
        return;
    }
    std::string buffer = path;
    buffer.push_back('\0');
    buffer += body.substr(textAt + textLength);
    Post(word, NewBuffer(buffer));
}

void Post(uint32_t word, intptr_t number)
{
    Post(word, reinterpret_cast<char*>(number), false);
}

// An order reference without the blanks it is padded with.
std::string TrimmedRef(const char* ref, size_t width)
{
    std::string text(ref, strnlen(ref, width));
    const size_t from = text.find_first_not_of(' ');
    const size_t to = text.find_last_not_of(' ');
    return from == std::string::npos ? std::string() : text.substr(from, to - from + 1);
}

// Reads one link until it ends.
void ReadLoop(int fd)
{
    Frame frame;
    FrameReader reader(fd);
    while (reader.Read(frame)) {
        if (frame.word == kLoginInfo) {
            const std::vector<std::string> f = SplitFields(frame.body);
            std::lock_guard<std::mutex> lock(g_mutex);
            if (f.size() >= 7) {
                g_info = LoginInfo{f[0], f[1], f[2], f[3], f[4], std::atoi(f[5].c_str())};
                g_nextRef = std::max(g_nextRef, std::atoi(f[6].c_str()));
            }
            continue;
        }
        if (frame.word == kEventFile) {
            PostFileEvent(frame.body);
            continue;
        }
        bool relogin;
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            relogin = g_relogging && (frame.word & 0xFFFF) == 9;
            if (relogin)
                g_relogging = false;
            if (frame.word == 2 && std::atol(frame.body.c_str()) == -2)
                g_dropped = true;
        }
        if (relogin) {
            Post(2, (frame.word >> 16) == 0 ? 1 : -3);
            continue;
        }
        if (IsNumberEvent(frame.word)) {
            if ((frame.word & 0xFFFF) == 30) {
                const long state = std::atol(frame.body.c_str());
                std::lock_guard<std::mutex> lock(g_mutex);
                if ((state & 0xFFFF) == 2)
                    g_closedExchanges.insert(int(state >> 16));
                else
                    g_closedExchanges.erase(int(state >> 16));
            }
            Post(frame.word, static_cast<intptr_t>(std::atol(frame.body.c_str())));
            continue;
        }
        if ((frame.word & 0xFFFF) == kOrderReturnEvent && frame.body.size() >= sizeof(CKestOrderField)) {
            CKestOrderField order;
            std::memcpy(&order, frame.body.data(), sizeof order);
            std::lock_guard<std::mutex> lock(g_mutex);
            g_unanswered.erase(TrimmedRef(order.OrderRef, sizeof order.OrderRef));
        }
        if ((frame.word & 0xFFFF) == kMaxVolumeEvent && frame.body.size() >= sizeof(CKestMaxVolumeField)) {
            CKestMaxVolumeField answer;
            std::memcpy(&answer, frame.body.data(), sizeof answer);
            const std::string code(answer.Code, strnlen(answer.Code, sizeof answer.Code));
            if (code.rfind(kSyncCode, 0) == 0) {
                g_syncRead = std::atoi(code.c_str() + sizeof kSyncCode - 1);
                continue;
            }
        }
        Post(frame.word, frame.hasBody ? NewBuffer(frame.body) : nullptr);
    }
}

bool Stopping();

// A link to the server, made without blocking: the wait for the broker ends
// when TradeFinalize is stopping the login or after kConnectWaitMs. Sends
// that the broker does not take within kSendWaitMs fail, so that a stopped
// broker fails the link instead of holding the caller. Its descriptor, or -1.
int Connect(const Server& s)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(s.port));
    // Only this machine: the simulator never listens anywhere else.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool linked = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    const bool pending = !linked && errno == EINPROGRESS;
    for (int waited = 0; pending && !linked && waited < kConnectWaitMs && !Stopping(); waited += 10) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, 10) <= 0)
            continue;
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
            break;
        linked = true;
    }
    const timeval sendWait{kSendWaitMs / 1000, (kSendWaitMs % 1000) * 1000};
    if (!linked || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendWait, sizeof sendWait) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool Send(uint32_t request, const std::vector<std::string>& fields, const std::string& insertRef = {})
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_fd < 0)
        return false;
    const std::string body = JoinFields(fields);
    if (!WriteFrame(g_fd, request, &body)) {
        // Said on the program's output: a lost link in a test names its cause.
        const int error = errno;
        std::fprintf(stderr, "SfitTrader: the broker did not take request %u within %d ms (%s); the link ends\n",
                     request, kSendWaitMs, std::strerror(error));
        // A frame that went out in part leaves the link unusable: the
        // reader sees it end and reconnects.
        ::shutdown(g_fd, SHUT_RDWR);
        return false;
    }
    if (!insertRef.empty())
        g_unanswered.insert(insertRef);
    return true;
}

void CopyOut(char* buffer, size_t size, const std::string& text)
{
    if (!buffer || size == 0)
        return;
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

std::string Number(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

std::string Text(const char* s, size_t width = 1024)
{
    return s ? std::string(s, strnlen(s, width)) : std::string();
}

int Query(uint32_t request, const std::vector<std::string>& fields = {})
{
    return Send(request, fields) ? 0 : 1;
}

bool Stopping()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_stopping;
}

// Connects and logs in on a new link, as the first login did or again after
// a lost link; its descriptor, or -1 when TradeFinalize stopped the login.
// A real library keeps trying for as long as the broker stays away.
int Reconnect(bool first)
{
    Credentials login;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        login = g_login;
    }
    for (int wait = first ? 0 : kFirstRetryMs;; wait = std::min(2 * wait, kLongestRetryMs)) {
        for (int waited = 0; waited < wait; waited += 10) {
            if (Stopping())
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (Stopping())
            return -1;
        ++g_connectTries;
        const int fd = Connect(login.server);
        if (fd < 0) {
            if (first)
                return -1;
            continue;
        }
        const std::string body = JoinFields({login.account, login.password, login.verifyCode});
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_stopping || !WriteFrame(fd, kLogin, &body)) {
            ::close(fd);
            if (g_stopping || first)
                return -1;
            continue;
        }
        g_relogging = !first;
        g_fd = fd;
        return fd;
    }
}

// Orders sent on a link that ended before their order return came: the
// program hears of each, as the broker may never have had them.
void ReportUnanswered()
{
    std::set<std::string> refs;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        refs.swap(g_unanswered);
    }
    for (const std::string& ref : refs)
        Post(kInsertErrorEvent | 1u << 16, NewBuffer(std::string(kUnconfirmed) + " (" + ref + ")"));
}

// The login's own thread: connects and logs in, reads the broker, and when
// the link is lost (not ended by us or by the server) connects and logs in
// again until it is back or the login is stopped.
void LinkThread()
{
    struct Ended {
        ~Ended() { g_linkEnded = true; }
    } ended;
    int fd = Reconnect(true);
    if (fd < 0) {
        if (!Stopping())
            Post(9 | 1u << 16, NewBuffer(kNotConnected));
        return;
    }
    for (;;) {
        ReadLoop(fd);
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            if (g_stopping || g_fd != fd)
                return;
            ::close(fd);
            g_fd = -1;
            if (g_dropped) {
                g_dropped = false;
                return;
            }
        }
        std::fprintf(stderr, "SfitTrader: the link to the broker ended; connecting again\n");
        Post(2, -1);
        ReportUnanswered();
        fd = Reconnect(false);
        if (fd < 0)
            return;
    }
}

void StopLogin()
{
    std::thread reader;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_stopping = true;
        if (g_fd >= 0) {
            const std::string empty;
            WriteFrame(g_fd, kLogout, &empty);
            ::shutdown(g_fd, SHUT_RDWR);
        }
        reader = std::move(g_reader);
    }
    if (reader.joinable())
        reader.join();
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_fd >= 0)
        ::close(g_fd);
    g_fd = -1;
    g_stopping = false;
    g_relogging = false;
    g_dropped = false;
    g_unanswered.clear();
}

int DoInitialize(void* window, unsigned message, int serverIndex, const char* account, const char* password,
                 const char* verifyCode, const char* consignIni)
{
    StopLogin();
    std::lock_guard<std::mutex> lock(g_mutex);
    ReadServers();
    if (!account || !*account)
        return 0x7FFFFFFB;
    if (!password)
        return 0x7FFFFFFC;
    if (serverIndex < 0 || serverIndex >= int(g_servers.size()))
        return 0x7FFFFFFA;
    std::string folder = consignIni ? consignIni : "";
    const size_t slash = folder.find_last_of("\\/");
    g_folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
    g_window = window;
    g_message = message;
    g_info = LoginInfo{};
    g_closedExchanges.clear();
    g_nextRef = 1;
    g_login = Credentials{g_servers[serverIndex], account, password, verifyCode ? verifyCode : ""};
    // The link is made on the login's own thread: the caller (the GUI
    // thread) never waits for the broker. A broker that cannot be reached
    // answers the login with an error.
    g_connectTries = 0;
    g_linkEnded = false;
    g_reader = std::thread(LinkThread);
    return 0;
}

} // namespace

EXPORT int GetTraderDllVersion() { return TRADESIM_VERSION; }

#ifdef TRADESIM_FALLBACK_NAMES
EXPORT int Initialize(void* w, unsigned m, int i, const char* a, const char* p, const char* v, const char* c)
{
    return DoInitialize(w, m, i, a, p, v, c);
}
EXPORT void Finalize() { StopLogin(); }
EXPORT int GetTradeServerName(int index, char* buffer, int size)
#else
EXPORT int TradeInitialize(void* w, unsigned m, int i, const char* a, const char* p, const char* v, const char* c)
{
    return DoInitialize(w, m, i, a, p, v, c);
}
EXPORT void TradeFinalize() { StopLogin(); }
EXPORT int GetServerName(int index, char* buffer, int size)
#endif
{
    std::lock_guard<std::mutex> lock(g_mutex);
    ReadServers();
    CopyOut(buffer, size_t(std::max(size, 0)), index >= 0 && index < int(g_servers.size()) ? g_servers[index].name : "");
    return 0;
}

EXPORT int GetServerCount()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    ReadServers();
    return int(g_servers.size());
}

EXPORT int GetInvestor(char* name, char* id, char* password)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    CopyOut(name, 32, g_info.name);
    CopyOut(id, 32, g_info.investor);
    // The program logs in again with it after the library dropped a login.
    CopyOut(password, 32, g_info.investor.empty() ? "" : g_login.password);
    return g_info.investor.empty() ? 1 : 0;
}

EXPORT int GetTradeDate(char* buffer)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    CopyOut(buffer, 9, g_info.date);
    return 0;
}

EXPORT int GetNameOfTradeSystem(char* buffer)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    CopyOut(buffer, 64, g_info.system);
    return 0;
}

EXPORT int GetShortNameOfTradeSystem(char* buffer)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    CopyOut(buffer, 8, g_info.shortName);
    return g_info.kind;
}

EXPORT int QueryBrokerNotice() { return Query(kQueryNotice); }
EXPORT int QuerySettlementInfo(const char* date, int kind, int atLogin)
{
    return Query(kQuerySettlement, {Text(date, 8), std::to_string(kind), std::to_string(atLogin)});
}
EXPORT int SettlementInfoConfirm() { return Query(kConfirmSettlement); }
EXPORT int QueryContract() { return Query(kQueryContracts); }
EXPORT int QueryOrder(int flag) { return Query(kQueryOrders, {std::to_string(flag)}); }
EXPORT int QueryTrade(int, int, int flag) { return Query(kQueryTrades, {std::to_string(flag)}); }
EXPORT int QueryInvestorPosition(int flag) { return Query(kQueryPositions, {std::to_string(flag)}); }
EXPORT int QueryTradingAccount(const char* date, int flag) { return Query(kQueryAccount, {Text(date, 8)}); }
EXPORT int QuerySinglePosition(const char* position, char direction, char hedge, int)
{
    return Query(kQuerySinglePosition, {Text(position, 31), std::string(1, direction), std::string(1, hedge)});
}
EXPORT int QueryMaxOrderVolume(const char* code, const char* exchangeId, double price, char direction, char offset,
                               char hedge)
{
    return Query(kQueryMaxVolume, {Text(code, 31), Text(exchangeId, 7), Number(price), std::string(1, direction),
                                   std::string(1, offset), std::string(1, hedge)});
}

namespace {

// A request made while no link is up: refused at once, and told as an event
// too, as every refusal of the broker is.
int NotConnected(char* remark)
{
    CopyOut(remark, 1024, kNotConnected);
    Post(kInsertErrorEvent | 1u << 16, NewBuffer(kNotConnected));
    return 1;
}

} // namespace

EXPORT int OrderInsert(const char* code, const char* exchangeId, double price, int volume, char direction,
                       char offset, char hedge, char priceType, char* orderRef, char* remark)
{
    int ref = 0;
    bool away;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        away = g_fd < 0;
        for (int x : away ? std::set<int>{} : g_closedExchanges)
            if (g_closedAtOnce && x >= 0 && x < kExchangeCount && exchangeId && std::strcmp(exchangeId, kExchangeIds[x]) == 0) {
                // "未处于开盘状态" in GBK.
                CopyOut(remark, 1024, "\xce\xb4\xb4\xa6\xd3\xda\xbf\xaa\xc5\xcc\xd7\xb4\xcc\xac");
                return kExchangeClosed;
            }
        if (!away)
            ref = g_nextRef++;
    }
    if (away)
        return NotConnected(remark);
    char refText[16];
    std::snprintf(refText, sizeof refText, "%12d", ref);
    if (!Send(kInsert, {refText, Text(code, 31), Text(exchangeId, 7), Number(price), std::to_string(volume),
                        std::string(1, direction), std::string(1, offset), std::string(1, hedge),
                        std::string(1, priceType), Text(remark, 63)},
              TrimmedRef(refText, sizeof refText)))
        return NotConnected(remark);
    CopyOut(orderRef, 13, refText);
    return 0;
}

EXPORT int OrderAction(const CKestOrderField* order, char* remark)
{
    if (!order)
        return 1;
    if (!Send(kCancel, {Text(order->OrderRef, 13), Text(order->OrderNumber, 21)})) {
        // The refusal as the broker sends one: the reference in 13 characters, then the text.
        std::string ref(order->OrderRef, strnlen(order->OrderRef, 13));
        ref.resize(13, ' ');
        Post(kCancelErrorEvent | 1u << 16, NewBuffer(ref + kNotConnected));
        CopyOut(remark, 1024, kNotConnected);
        return 1;
    }
    return 0;
}

EXPORT int QuerySingleOrder(const CKestOrderField* order)
{
    return order ? Query(kQuerySingleOrder, {Text(order->OrderRef, 13)}) : 1;
}

EXPORT int ProcessCloseToday(const char* exchangeId)
{
    // The Shanghai exchange and its energy centre close today's positions apart.
    return exchangeId && (std::strcmp(exchangeId, "SHFE") == 0 || std::strcmp(exchangeId, "INE") == 0) ? 1 : 0;
}

EXPORT int ChangePassword(int kind, const char* oldPassword, const char* newPassword)
{
    return Query(kChangePassword, {std::to_string(kind), Text(oldPassword, 64), Text(newPassword, 64)});
}
EXPORT int QueryMoneyHistory(const char* from, const char* to)
{
    return Query(kQueryHistory, {"money", Text(from, 8), Text(to, 8)});
}
#ifndef TRADESIM_MISSING_REQUIRED
EXPORT int QueryTradeStatistics(const char* from, const char* to)
{
    return Query(kQueryHistory, {"statistics", Text(from, 8), Text(to, 8)});
}
#endif
EXPORT int QueryInvestorPositionDetail() { return Query(kQueryHistory, {"positions", "", ""}); }

EXPORT void TraderDllFree(void* buffer)
{
    if (!buffer)
        return;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_buffers.erase(buffer) == 0) {
        ++g_freedWrongly; // not ours, or given back twice: leave it alone
        return;
    }
    ++g_freed;
    std::free(buffer);
}

#ifndef TRADESIM_NO_OPTIONAL
namespace {
std::string BankId(const CKestTransferBankField* bank)
{
    return bank ? std::string(bank->Bytes, strnlen(bank->Bytes, 9)) : std::string();
}
} // namespace

EXPORT int GetExchangeID(int index, char* buffer)
{
    if (index < 0 || index >= kExchangeCount)
        return 1;
    CopyOut(buffer, 8, kExchangeIds[index]);
    return 0;
}
EXPORT int QueryCFMMC() { return Query(kQueryCfmmc); }
EXPORT int QueryBank() { return Query(kQueryBanks); }
EXPORT int QueryBankAccount(const CKestTransferBankField* bank) { return Query(kQueryBankAccount, {BankId(bank)}); }
EXPORT int QueryBankBalance(const CKestTransferBankField* bank, const char* account, const char* fundPassword,
                            const char* bankPassword)
{
    return Query(kQueryBankBalance, {BankId(bank), Text(account, 64), Text(fundPassword, 64), Text(bankPassword, 64)});
}
EXPORT int QueryBankTransferDetail(const CKestTransferBankField* bank, const char* account)
{
    return Query(kQueryTransfers, {BankId(bank), Text(account, 64)});
}
EXPORT int QueryFutureToBankLimit(const CKestTransferBankField* bank, const char*)
{
    return Query(kQueryTransferLimit, {BankId(bank)});
}
EXPORT int TransferBankToFuture(const CKestTransferBankField* bank, const char* account, const char* fundPassword,
                                const char* bankPassword, double amount)
{
    return Query(kTransferIn, {BankId(bank), Text(account, 64), Text(fundPassword, 64), Text(bankPassword, 64),
                               Number(amount)});
}
EXPORT int TransferFutureToBank(const CKestTransferBankField* bank, const char* account, const char* fundPassword,
                                const char* bankPassword, double amount)
{
    return Query(kTransferOut, {BankId(bank), Text(account, 64), Text(fundPassword, 64), Text(bankPassword, 64),
                                Number(amount)});
}
#endif

// For tests: buffers handed out, given back, and given back wrongly.
EXPORT void TradeSimBufferCounts(int* handedOut, int* freed, int* freedWrongly)
{
    *handedOut = g_handedOut;
    *freed = g_freed;
    *freedWrongly = g_freedWrongly;
}

// For tests: asks the broker a question it answers after everything asked
// before; once TradeSimSynced() reaches the number returned, every event the
// broker sent before that answer has been posted. 0 without a link.
EXPORT int TradeSimSync()
{
    const int n = ++g_syncSent;
    return Send(kQueryMaxVolume, {kSyncCode + std::to_string(n), "", "0", "0", "0", "1"}) ? n : 0;
}
EXPORT int TradeSimSynced() { return g_syncRead; }

// For tests: the links the current login has tried to make, and 1 once its
// thread is over (a dropped login, a stopped one, or a broker never reached).
EXPORT void TradeSimLinkState(int* connectTries, int* ended)
{
    *connectTries = g_connectTries;
    *ended = g_linkEnded ? 1 : 0;
}

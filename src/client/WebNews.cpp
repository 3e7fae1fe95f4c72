/*
 * Finds a news server that answers and remembers its host, using a small HTTP download that other
 * code can call too. The probe reads the numbered servers of one group, tries them from a random
 * start and falls back to a second group. Each try is a complete download that connects directly
 * or through the proxy, checks the header and collects the body in a temporary file. That file
 * replaces the target as the last step, so an earlier failure leaves the target as it was.
 */
#include "client/WebNews.h"

#include "platform/File.h"
#include "platform/Ini.h"
#include "platform/Socket.h"
#include "platform/Text.h"
#include "platform/Time.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr const char kWebNewsIni[] = "..\\CFG\\webnews.ini";
constexpr const char kSettingIni[] = "..\\cfg\\Setting.ini";
constexpr const char kServerIni[] = ".\\server.ini";
constexpr uint32_t kProbeTimeoutMs = 10000;
constexpr size_t kHeaderBuffer = 4096;
constexpr const char kUserAgent[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

// Splits "host[:port]"; false when the port is not a number from 1 to 65535.
bool SplitHostPort(const std::string& text, std::string& host, uint16_t& port, uint16_t defaultPort)
{
    const size_t colon = text.find(':');
    host = text.substr(0, colon);
    if (colon == std::string::npos) {
        port = defaultPort;
        return !host.empty();
    }
    char* end = nullptr;
    const long n = std::strtol(text.c_str() + colon + 1, &end, 10);
    if (end == text.c_str() + colon + 1 || n < 1 || n > 65535)
        return false;
    port = uint16_t(n);
    return !host.empty();
}

// A dotted address directly, a name looked up to three times.
bool Resolve(const std::string& host, uint32_t& ip)
{
    ip = ws::inet_addr(host.c_str());
    if (ip != ws::kAddrNone)
        return true;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0)
            Sleep(500);
        if (ws::ResolveIPv4(host.c_str(), &ip))
            return true;
    }
    return false;
}

// A temporary name beside target that no other download uses: downloads
// run on several threads at once and must not write into each other's files.
std::string UniqueTempName(const std::string& target)
{
    // One generator per thread, so no lock is needed.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    for (;;) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(random()));
        std::string name = target + suffix;
        if (!FileAccess(name, 0))
            return name;
    }
}

// The socket and the temporary file of one download, released on every path.
class Download {
public:
    // Covers the early returns of HttpGetToFile. The file is closed before it is deleted, and
    // temp_ is empty once Commit has moved it.
    ~Download()
    {
        if (socket_ != INVALID_SOCKET)
            ws::closesocket(socket_);
        CloseFile();
        if (!temp_.empty())
            DeleteFile(temp_);
    }

    bool Connect(const std::string& host, uint16_t port, uint32_t timeoutMs)
    {
        uint32_t ip = 0;
        if (!Resolve(host, ip))
            return false;
        socket_ = ws::socket(ws::SockType::Stream);
        if (socket_ == INVALID_SOCKET)
            return false;
        ws::setsockopt(socket_, ws::SockOpt::SendTimeout, int(timeoutMs));
        ws::setsockopt(socket_, ws::SockOpt::RecvTimeout, int(timeoutMs));
        return ws::connect(socket_, ws::SockAddr{ip, port}, int(timeoutMs)) != SOCKET_ERROR;
    }

    bool Send(const std::string& request)
    {
        return ws::send(socket_, request.data(), int(request.size())) == int(request.size());
    }

    // Bytes received; 0 when the peer closed or the receive failed.
    int Receive(char* buffer, int size)
    {
        const int n = ws::recv(socket_, buffer, size);
        return n > 0 ? n : 0;
    }

    bool OpenTemp(const std::string& target)
    {
        temp_ = UniqueTempName(target);
        file_ = FileOpen(temp_, kFileWrite | kFileCreate);
        return file_ >= 0;
    }

    // Writes at most the bytes still expected.
    bool Write(const char* data, size_t n, uint64_t& remaining)
    {
        // Surplus bytes are dropped: with 100 remaining and 4096 received, 100 are written and the
        // caller's count reaches 0.
        const size_t take = n < remaining ? n : size_t(remaining);
        if (take > 0 && FileWrite(file_, data, take) != int64_t(take))
            return false;
        remaining -= take;
        return true;
    }

    // Puts the finished file in place of target.
    bool Commit(const std::string& target)
    {
        // Flush and close come before the move, so target is not replaced by a file with unwritten
        // data. Clearing temp_ afterwards tells the destructor that nothing is left to delete.
        if (!FileFlush(file_))
            return false;
        CloseFile();
        if (!MoveFile(temp_, target))
            return false;
        temp_.clear();
        return true;
    }

private:
    void CloseFile()
    {
        if (file_ >= 0)
            FileClose(file_);
        file_ = -1;
    }

    SOCKET socket_ = INVALID_SOCKET;
    int file_ = -1;
    std::string temp_;
};

std::string RequestText(const std::string& host, const std::string& path, bool viaProxy)
{
    // A proxy needs the full address in the request line; a server reached directly gets the path
    // alone.
    if (viaProxy)
        return "GET http://" + host + "/" + path + " HTTP/1.0\r\nHost: " + host + "\r\nUser-Agent: " + kUserAgent +
               "\r\nAccept: */*\r\nAccept-Language: zh-cn\r\nProxy-Connection: Keep-Alive\r\n\r\n";
    return "GET /" + path + " HTTP/1.0\r\nAccept: */*\r\nAccept-Language: zh-cn\r\nUser-Agent: " + kUserAgent +
           "\r\nHost: " + host + "\r\nConnection: Keep-Alive\r\n\r\n";
}

// The length the header announces; 0 when it announces none.
uint64_t ContentLength(const std::string& header)
{
    static const char key[] = "Content-Length: ";
    const size_t at = header.find(key);
    // sizeof counts the terminator, so 17 - 1 = 16 characters are skipped to reach the digits.
    return at == std::string::npos ? 0 : std::strtoull(header.c_str() + at + sizeof key - 1, nullptr, 10);
}

bool IsOk(const std::string& header) { return header.substr(0, header.find("\r\n")).find(" 200 OK") != std::string::npos; }

std::vector<std::string> GroupServers(int group)
{
    std::vector<std::string> servers;
    char section[32];
    std::snprintf(section, sizeof section, "Group%i", group);
    // Keys run from s1 without gaps; the first missing or empty one ends the list.
    for (int i = 1;; ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "s%i", i);
        char value[257];
        if (GetPrivateProfileString(section, key, "", value, sizeof value, kWebNewsIni) == 0)
            break;
        servers.emplace_back(value);
    }
    return servers;
}

// Tries a group's servers from a random one on, wrapping round; true when
// one answered (its host is then the news URL).
bool TryGroup(const std::vector<std::string>& servers, std::mt19937& random)
{
    const size_t count = servers.size();
    // The list must not be empty, or the remainder divides by zero; both calls check this first.
    // Three servers with start 2 are tried in the order 2, 0, 1.
    const size_t start = random() % count;
    for (size_t k = 0; k < count; ++k) {
        const std::string host = WebNewsHost(servers[(start + k) % count]);
        // The page is stored over the server list itself, so a success also replaces the list that
        // the next probe reads.
        if (HttpGetToFile(host.c_str(), "webnews.html", kWebNewsIni, kProbeTimeoutMs)) {
            WritePrivateProfileString("News", "URL", host.c_str(), kSettingIni);
            return true;
        }
    }
    return false;
}

} // namespace

bool GetBrowserProxy(std::string& host, uint16_t& port)
{
    const char* value = std::getenv("http_proxy");
    if (!value || !*value)
        value = std::getenv("HTTP_PROXY");
    if (!value || !*value)
        return false;
    std::string text = value;
    if (text.size() >= 7 && EqualsNoCase(text.substr(0, 7), "http://"))
        text.erase(0, 7);
    // Path and user part go before the split, because the colon in a password would otherwise be
    // taken for the one before the port: "u:p@proxy:8080/" becomes "proxy:8080".
    text = text.substr(0, text.find('/'));
    const size_t at = text.rfind('@');
    if (at != std::string::npos)
        text.erase(0, at + 1);
    return text.find(':') != std::string::npos && SplitHostPort(text, host, port, 0);
}

std::string WebNewsHost(const std::string& entry)
{
    std::string host = entry;
    // Lowered first, so that an upper-case prefix matches the comparison below.
    for (char& c : host)
        c = ToLowerAscii(c);
    if (host.rfind("http://", 0) == 0)
        host.erase(0, 7);
    return host.substr(0, host.find('/'));
}

int HttpGetToFile(const char* host, const char* path, const char* target, uint32_t timeoutMs)
{
    if (!host || !path || !target)
        return 0;
    std::string proxyHost, serverHost;
    uint16_t proxyPort = 0, serverPort = 0;
    // Through a proxy, host goes into the request unsplit, its port included, and is not checked
    // here.
    const bool viaProxy = GetBrowserProxy(proxyHost, proxyPort);
    if (!viaProxy && !SplitHostPort(host, serverHost, serverPort, 80))
        return 0;

    Download d;
    if (!(viaProxy ? d.Connect(proxyHost, proxyPort, timeoutMs) : d.Connect(serverHost, serverPort, timeoutMs)))
        return 0;
    if (!d.Send(RequestText(host, path, viaProxy)) || !d.OpenTemp(target))
        return 0;

    // The header, up to its end; it must fit the buffer.
    char buffer[kHeaderBuffer];
    std::string received;
    size_t headerEnd;
    // The blank line may arrive split over two receives, so the search runs over all that has been
    // collected. Each receive asks for no more than the room left: with 4000 bytes held, 95. A
    // header not ended within 4095 bytes fails the download.
    while ((headerEnd = received.find("\r\n\r\n")) == std::string::npos) {
        if (received.size() >= kHeaderBuffer - 1)
            return 0;
        const int n = d.Receive(buffer, int(kHeaderBuffer - 1 - received.size()));
        if (n == 0)
            return 0;
        received.append(buffer, size_t(n));
    }
    const std::string header = received.substr(0, headerEnd + 4);
    uint64_t remaining = ContentLength(header);
    if (!IsOk(header) || remaining == 0)
        return 0;

    // The last receive may already hold the start of the body. With 1000 bytes received, a
    // 300-byte header and a length of 5000, 700 bytes are written and 4300 remain.
    if (!d.Write(received.data() + header.size(), received.size() - header.size(), remaining))
        return 0;
    while (remaining > 0) {
        const int n = d.Receive(buffer, sizeof buffer);
        // A close before the announced length is a failed download.
        if (n == 0 || !d.Write(buffer, size_t(n), remaining))
            return 0;
    }
    return d.Commit(target) ? 1 : 0;
}

int PickWebNewsServer(void*)
{
    // Cleared first, so a probe that finds nothing leaves no host from an earlier run.
    WritePrivateProfileString("News", "URL", "", kSettingIni);
    const int last = GetPrivateProfileInt("RIGHT", "lastindex", 0, kServerIni);
    char key[32];
    std::snprintf(key, sizeof key, "Network%d", last);
    // The group is the Network value of the server that lastindex points to, or 1 when there is
    // none.
    const int group = GetPrivateProfileInt("RIGHT", key, 1, kServerIni);

    std::mt19937 random(GetTickCount());
    const std::vector<std::string> servers = GroupServers(group);
    if (servers.empty() || TryGroup(servers, random))
        return 0;
    // Group 1 falls back to 2, and any other number to 1. The result is left in the setting file;
    // the return value is 0 either way.
    const std::vector<std::string> others = GroupServers(group == 1 ? 2 : 1);
    if (!others.empty())
        TryGroup(others, random);
    return 0;
}

/*
 * Turns numbered INI keys into the in-memory server table and back, and keeps login and proxy
 * secrets protected in the user's own file. The table is read first, then given its speeds, and
 * later feeds the list text and the fallback order. On writing, the list goes before the speeds,
 * since it clears their section. Secrets pass through one salted, keyed byte stream in both
 * directions. The session password sits behind a mutex and takes precedence over the stored one.
 */
#include "client/ServerList.h"

#include "client/Downloads.h"
#include "foundation/UserFolder.h"
#include "platform/Ini.h"
#include "platform/WinTypes.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <random>
#include <vector>

namespace {

std::string ReadString(const char* file, const char* section, const char* key, const char* def, size_t size)
{
    std::vector<char> buf(size + 1, '\0');
    GetPrivateProfileString(section, key, def, buf.data(), static_cast<DWORD>(buf.size()), file);
    return buf.data();
}

// At most width - 1 bytes are copied, so a terminator remains: a 32-byte name field holds 31 bytes
// of text.
void CopyText(char* field, size_t width, const std::string& text)
{
    std::memset(field, 0, width);
    std::memcpy(field, text.data(), std::min(text.size(), width - 1));
}

std::string Key(const char* stem, int n) { return stem + std::to_string(n); }

void WriteInt(const char* section, const char* key, long value, const char* file)
{
    WritePrivateProfileString(section, key, std::to_string(value).c_str(), file);
}

// --- secret protection -------------------------------------------------

constexpr char kSecretMark = '@';
constexpr size_t kKeySize = 32;
constexpr size_t kSaltSize = 4;

// Reads the key from the user folder, or makes and stores a new one when the file is absent or not
// exactly 32 bytes long. The file belongs with SERVER.INI: text protected under one key does not
// come back under another.
std::string InstallKey()
{
    const std::string path = UserFolder + "ktkey.dat";
    std::string key;
    if (ReadWholeFile(path.c_str(), key) && key.size() == kKeySize)
        return key;
    std::random_device random;
    key.resize(kKeySize);
    for (char& c : key)
        c = static_cast<char>(random() & 0xFF);
    WriteWholeFile(path.c_str(), key.data(), key.size());
    return key;
}

uint64_t SplitMix(uint64_t& state)
{
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The key and the value's salt make the stream that the text is mixed with.
std::string Mix(const std::string& key, const std::string& salt, const std::string& text)
{
    // Folds each key and salt byte in by xor and multiply, in the manner of FNV-1a. Both constants
    // and the order, key then salt, are part of the stored format: a change makes saved passwords
    // unreadable.
    uint64_t state = 1469598103934665603ull;
    for (char c : key + salt)
        state = (state ^ static_cast<uint8_t>(c)) * 1099511628211ull;
    std::string out = text;
    uint64_t block = 0;
    // Each block serves eight bytes, lowest first: byte 10 uses the second block shifted right by
    // 16 bits. Because the bytes are xored, the same call with the same key and salt restores the
    // text, so protecting and unprotecting share it.
    for (size_t i = 0; i < out.size(); ++i) {
        if (i % 8 == 0)
            block = SplitMix(state);
        out[i] = static_cast<char>(out[i] ^ static_cast<char>(block >> (8 * (i % 8))));
    }
    return out;
}

std::string ToHex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (char c : bytes) {
        hex.push_back(digits[static_cast<uint8_t>(c) >> 4]);
        hex.push_back(digits[static_cast<uint8_t>(c) & 15]);
    }
    return hex;
}

// Takes the lower-case digits that ToHex writes; an odd length or any other character gives false,
// and bytes may then hold a partial result.
bool FromHex(const std::string& hex, std::string& bytes)
{
    if (hex.size() % 2)
        return false;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    bytes.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        bytes.push_back(static_cast<char>(hi << 4 | lo));
    }
    return true;
}

std::mutex g_sessionMutex;
std::string g_sessionPassword;
// Tells an empty password that was set from none set at all.
bool g_hasSessionPassword = false;

} // namespace

std::string UserServerIniPath() { return UserFolder + "SERVER.INI"; }

int ListedCount(const ServerEntry table[kMaxServers])
{
    int n = 0;
    while (n < kMaxServers && table[n].address[0] && table[n].name[0])
        ++n;
    return n;
}

int ReadServerList(ServerEntry table[kMaxServers])
{
    // Clears speed and tried too, so the speeds have to be read after the list, not before.
    std::memset(table, 0, sizeof(ServerEntry) * kMaxServers);
    const char* f = kSharedServerIni;
    int n = 0;
    for (; n < kMaxServers; ++n) {
        const std::string address = ReadString(f, "RIGHT", Key("svraddr", n).c_str(), "", 254);
        const std::string name = ReadString(f, "RIGHT", Key("company", n).c_str(), "", 254);
        // Keys count from 0 without gaps: if company2 is missing, entries 0 and 1 are kept and 3
        // is not looked at.
        if (address.empty() || name.empty())
            break;
        ServerEntry& e = table[n];
        e.network = static_cast<uint8_t>(GetPrivateProfileInt("RIGHT", Key("Network", n).c_str(), 1, f));
        e.port = static_cast<uint16_t>(GetPrivateProfileInt("RIGHT", Key("svrport", n).c_str(), 13792, f));
        CopyText(e.address, sizeof e.address, address);
        CopyText(e.name, sizeof e.name, name);
        CopyText(e.loginServer, sizeof e.loginServer, ReadString(f, "RIGHT", Key("login", n).c_str(), "", 254));
        e.loginPort = static_cast<uint16_t>(GetPrivateProfileInt("RIGHT", Key("loginport", n).c_str(), 0, f));
        CopyText(e.relayHost, sizeof e.relayHost, ReadString(f, "RIGHT", Key("GC", n).c_str(), "", 254));
        e.relayPort = static_cast<uint16_t>(GetPrivateProfileInt("RIGHT", Key("GCPort", n).c_str(), 0, f));
    }
    return n;
}

void ReadServerSpeeds(ServerEntry table[kMaxServers], int count)
{
    for (int n = 0; n < count && n < kMaxServers; ++n)
        table[n].speed = GetPrivateProfileInt("RIGHT", Key("Speed", n).c_str(), 0, kSharedServerIni);
}

void WriteServerList(const ServerEntry table[kMaxServers])
{
    const char* f = kSharedServerIni;
    // A null key removes the whole section. Otherwise a list cut from five servers to three would
    // leave svraddr3 and company3 behind, and the next read would run on into them. Stored speeds
    // go with it, so WriteServerSpeeds has to follow.
    WritePrivateProfileString("RIGHT", nullptr, nullptr, f);
    const int count = ListedCount(table);
    for (int n = 0; n < count; ++n) {
        const ServerEntry& e = table[n];
        WritePrivateProfileString("RIGHT", Key("svraddr", n).c_str(), e.address, f);
        WritePrivateProfileString("RIGHT", Key("company", n).c_str(), e.name, f);
        WriteInt("RIGHT", Key("Network", n).c_str(), e.network, f);
        WriteInt("RIGHT", Key("svrport", n).c_str(), e.port, f);
        WritePrivateProfileString("RIGHT", Key("login", n).c_str(), e.loginServer, f);
        WriteInt("RIGHT", Key("loginport", n).c_str(), e.loginPort, f);
        WritePrivateProfileString("RIGHT", Key("GC", n).c_str(), e.relayHost, f);
        WriteInt("RIGHT", Key("GCPort", n).c_str(), e.relayPort, f);
    }
}

void WriteServerSpeeds(const ServerEntry table[kMaxServers])
{
    const int count = ListedCount(table);
    for (int n = 0; n < count; ++n)
        if (table[n].speed >= 0)
            WriteInt("RIGHT", Key("Speed", n).c_str(), table[n].speed, kSharedServerIni);
}

void MoveUserSettings()
{
    struct Moved {
        const char* key;
        const char* def;
        bool secret;
    };
    struct Section {
        const char* name;
        std::vector<Moved> keys;
    };
    const Section sections[] = {
        {"Server", {{"UserName", "", false}, {"Password", "", true}, {"SavePass", "1", false}}},
        {"ProxyServer",
         {{"UseProxy", "0", false}, {"Address", "", false}, {"Port", "0", false}, {"CertUser", "0", false},
          // No stored proxy password is an empty one, not a password of "0".
          {"UserName", "", false}, {"Password", "", true}, {"VorezUze", "0", false}}},
    };
    const std::string user = UserServerIniPath();
    for (const Section& s : sections) {
        const int shared = GetPrivateProfileInt(s.name, "Version", 0, kSharedServerIni);
        const int own = GetPrivateProfileInt(s.name, "Version", 0, user.c_str());
        // A user's file at the shared Version or above is left alone; 0 means nothing was moved
        // yet. With shared 3 and own 2 the section is copied and marked 3, so the next call skips
        // it.
        if (own != 0 && own >= shared)
            continue;
        // At least 1, because a stored 0 would read as never moved and repeat the copy.
        WriteInt(s.name, "Version", std::max(shared, 1), user.c_str());
        for (const Moved& k : s.keys) {
            const std::string value = ReadString(kSharedServerIni, s.name, k.key, k.def, 254);
            if (k.secret)
                WriteUserSecret(s.name, k.key, value);
            else
                WritePrivateProfileString(s.name, k.key, value.c_str(), user.c_str());
        }
        for (const Moved& k : s.keys)
            WritePrivateProfileString(s.name, k.key, "", kSharedServerIni);
    }
}

std::string SpeedText(const ServerEntry& entry, SpeedTextStyle style, int listCount)
{
    const bool wide = style == SpeedTextStyle::SpeedTestList;
    // Widths count bytes, and a list of more than five lines gets two fewer. For LoginList with
    // six servers, a 10-byte name and 42 ms, width is 25 and w is 15, so the number is padded to
    // 15 characters and ends at byte 25.
    int width = style == SpeedTextStyle::LoginList ? 27 : style == SpeedTextStyle::NetworkList ? 26 : 35;
    if (listCount > 5)
        width -= 2;
    const std::string name = entry.name;
    if (entry.speed == 0)
        return name;
    const int w = std::max(0, width - static_cast<int>(name.size()));
    if (entry.speed == -1 && style == SpeedTextStyle::LoginList)
        return name;
    if (entry.speed == -1)
        return name + std::string(w, ' ') + (wide ? u8"  正在测试"_gbk : u8"正在测试"_gbk);
    if (entry.speed < 0 || entry.speed >= 2000)
        return name + std::string(w, ' ') + (wide ? u8"  测试失败"_gbk : u8"测试失败"_gbk);
    const char8_t* grade = entry.speed >= 100 ? u8"较慢" : entry.speed >= 50 ? u8"一般" : u8"很快";
    std::string number = std::to_string(entry.speed);
    if (static_cast<int>(number.size()) < w)
        number.insert(0, w - number.size(), ' ');
    return name + number + (wide ? "ms    " : "ms  ") + GbkLiteral(grade);
}

std::deque<int> BuildFallbackQueue(ServerEntry table[kMaxServers], int exclude)
{
    std::deque<int> queue;
    const int count = ListedCount(table);
    for (int n = 0; n < count; ++n)
        table[n].tried = 0;
    // Repeated search for the lowest speed; equal speeds keep list order because the comparison is
    // strict. Speeds 80, 0, 2500, 40 with exclude 1 give the queue 3, 0. An exclude outside the
    // list, such as -1, leaves no server out.
    for (;;) {
        int best = -1;
        for (int n = 0; n < count; ++n) {
            if (n == exclude || table[n].tried || table[n].speed > 2000)
                continue;
            if (best < 0 || table[n].speed < table[best].speed)
                best = n;
        }
        if (best < 0)
            return queue;
        table[best].tried = 1;
        queue.push_back(best);
    }
}

std::string ProtectSecret(const std::string& plain)
{
    if (plain.empty())
        return plain;
    std::random_device random;
    std::string salt(kSaltSize, '\0');
    for (char& c : salt)
        c = static_cast<char>(random() & 0xFF);
    // Stored as the mark, then salt and mixed text in hex: a 3-byte secret becomes 1 + 2 * (4 + 3)
    // = 15 characters. The salt has to be stored, since the stream cannot be rebuilt without it.
    return kSecretMark + ToHex(salt + Mix(InstallKey(), salt, plain));
}

std::string UnprotectSecret(const std::string& stored)
{
    if (stored.empty() || stored[0] != kSecretMark)
        return stored;
    std::string bytes;
    // Damaged hex or fewer bytes than the salt yields an empty secret, not the raw stored text.
    if (!FromHex(stored.substr(1), bytes) || bytes.size() < kSaltSize)
        return std::string();
    return Mix(InstallKey(), bytes.substr(0, kSaltSize), bytes.substr(kSaltSize));
}

std::string ReadUserSecret(const char* section, const char* key, size_t maxLength)
{
    // A 254-byte secret takes 1 + 2 * (4 + 254) = 517 characters, within the 600 read here. The
    // length limit applies to the plain text, after decoding.
    const std::string value = UnprotectSecret(ReadString(UserServerIniPath().c_str(), section, key, "", 600));
    return value.substr(0, maxLength);
}

void WriteUserSecret(const char* section, const char* key, const std::string& plain)
{
    WritePrivateProfileString(section, key, ProtectSecret(plain).c_str(), UserServerIniPath().c_str());
}

void SetSessionPassword(const std::string& password)
{
    std::lock_guard<std::mutex> lock(g_sessionMutex);
    g_sessionPassword = password;
    // Set even for an empty password, which then still overrides the stored one.
    g_hasSessionPassword = true;
}

void ClearSessionPassword()
{
    std::lock_guard<std::mutex> lock(g_sessionMutex);
    g_sessionPassword.clear();
    g_hasSessionPassword = false;
}

std::string SessionPassword(size_t maxLength)
{
    {
        std::lock_guard<std::mutex> lock(g_sessionMutex);
        if (g_hasSessionPassword)
            return g_sessionPassword.substr(0, maxLength);
    }
    return ReadUserSecret("Server", "Password", maxLength);
}

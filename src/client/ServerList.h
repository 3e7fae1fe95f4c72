// The quote-server list and the user's proxy settings: the shared
// ".\SERVER.INI" in the program folder and "SERVER.INI" in the user folder;
// the speed grades shown beside the names and the login's fallback order.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

constexpr int kMaxServers = 32;
constexpr const char kSharedServerIni[] = ".\\SERVER.INI";

struct ServerEntry {
    uint8_t network;       // 1 telecom, 2 netcom
    uint16_t port;
    char address[64];
    char name[32];
    char loginServer[64];  // account-verification server
    uint16_t loginPort;
    char relayHost[64];
    uint16_t relayPort;
    int32_t speed;         // ms; 0 never measured, -1 being measured
    int32_t tried;         // fallback-queue mark, not stored
};

// "%sSERVER.INI" with the user folder in front.
std::string UserServerIniPath();

// Fills table (zeroed first) from [RIGHT] up to the first entry without an
// address or a name; returns the count.
int ReadServerList(ServerEntry table[kMaxServers]);
// Sets the listed entries' speeds from [RIGHT] Speed%d.
void ReadServerSpeeds(ServerEntry table[kMaxServers], int count);
// Entries up to the first one with an empty address or name.
int ListedCount(const ServerEntry table[kMaxServers]);
// Replaces the whole [RIGHT] section with the listed servers (no speeds,
// no lastindex).
void WriteServerList(const ServerEntry table[kMaxServers]);
// Writes Speed%d of every listed entry whose speed is not negative.
void WriteServerSpeeds(const ServerEntry table[kMaxServers]);

// Moves per-user [Server] and [ProxyServer] values from the shared file into
// the user's file once per raised Version; secrets arrive protected.
void MoveUserSettings();

enum class SpeedTextStyle { LoginList, NetworkList, SpeedTestList };
// The list line of a server: its name and the speed column.
std::string SpeedText(const ServerEntry& entry, SpeedTextStyle style, int listCount);

// Every listed server but exclude once, fastest stored speed first (0 counts
// as fastest, above 2000 never); marks the queued ones tried.
std::deque<int> BuildFallbackQueue(ServerEntry table[kMaxServers], int exclude);

// Secrets in the user's file (login and proxy passwords) are kept protected
// with a per-install key in the user folder, never in the clear.
std::string ProtectSecret(const std::string& plain);
// The plain text of a protected value; a value without the protection mark
// is read as it stands (files from before the protection).
std::string UnprotectSecret(const std::string& stored);
// Reads or writes one protected value of the user's SERVER.INI.
std::string ReadUserSecret(const char* section, const char* key, size_t maxLength);
void WriteUserSecret(const char* section, const char* key, const std::string& plain);

// The login password of this session: what the user typed at the login
// (kept in memory when it is not to be remembered), else the stored one.
void SetSessionPassword(const std::string& password);
void ClearSessionPassword();
std::string SessionPassword(size_t maxLength);

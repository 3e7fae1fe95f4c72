// The one access path to the five settings files. Every setting has up to
// three copies: the shipped default in "..\cfg\", the previous default in
// "..\cfg\backup\" and the user's override in the user folder. Reads prefer a
// non-empty user value; writes keep only values that differ from the default.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The leading decimal integer of a text, with its sign, as the C runtime's
// atoi reads it (text that is no number gives 0; out-of-range values clamp).
int32_t ParseLeadingInt(std::string_view text);

class ConfigureMgr {
public:
    // Created on the first call and never destroyed, so its caches last as
    // long as the process.
    static ConfigureMgr* Instance();

    // The file a kind names: several kinds share a file, kinds 9 and above
    // name none (empty text, and every path of such a kind is empty).
    static std::string FileName(uint8_t kind);
    static std::string DefaultPath(uint8_t kind);
    static std::string BackupPath(uint8_t kind);
    static std::string UserPath(uint8_t kind);
    static std::string JoinUserFolder(std::string_view file);

    int32_t GetInt(uint8_t kind, std::string_view section, std::string_view key, int32_t def,
                   bool defaultsOnly = false);
    std::string GetString(uint8_t kind, std::string_view section, std::string_view key, std::string_view def,
                          bool defaultsOnly = false);
    // False when the user file could not be written (a full disk): the file
    // stays as it was, whole, and WriteFailures counts one more.
    bool WriteInt(uint8_t kind, std::string_view section, std::string_view key, int32_t value);
    bool WriteString(uint8_t kind, std::string_view section, std::string_view key, std::string_view value);
    // The writes that failed since the start. A dialog whose OK saves through
    // several helpers compares it before and after.
    static uint32_t WriteFailures();

    static bool DeleteKey(std::string_view section, std::string_view key, std::string_view path);
    // The whole value of one key, however long.
    static std::string ReadProfileString(std::string_view section, std::string_view key, std::string_view def,
                                         std::string_view path);
    // Empty the list, then append the names in file order.
    static void GetSectionNames(std::string_view path, std::vector<std::string>& list);
    static void GetKeyNames(std::string_view path, std::string_view section, std::vector<std::string>& list);

    // GetString split at any delimiter character: empty items are dropped,
    // quoted text is not split.
    std::vector<std::string> GetStringList(uint8_t kind, std::string_view section, std::string_view key,
                                           std::string_view def, std::string_view delimiters,
                                           bool defaultsOnly = false);
    // GetStringList with every item read as a leading decimal integer.
    std::vector<int32_t> GetIntList(uint8_t kind, std::string_view section, std::string_view key,
                                    std::string_view def, std::string_view delimiters, bool defaultsOnly = false);

    // Cached reads: the first read of a (file, section, key) is kept for the
    // life of the process, whatever is written later. Kinds naming the same
    // file share entries.
    bool ListContains(uint8_t kind, std::string_view section, std::string_view key, std::string_view def,
                      int32_t value, std::string_view delimiters);
    std::string GetStringCached(uint8_t kind, std::string_view section, std::string_view key, std::string_view def);
    // Forgets the cached reads, for a program folder that is not the one they
    // were read from (each test has its own).
    void ClearCaches();

    // At most size - 1 characters and a NUL.
    static void CopyToBuffer(char* buffer, int size, std::string_view text);

    // Creates "..\cfg", "..\cfg\backup" and the user folder; returns 1.
    static int CreateFolders();
    // The start-up reconciliation: drops user values whose default changed
    // since the last start (or that equal their default) and refreshes the
    // backup copies.
    static void SyncDefaults();
    void Shutdown() {}

private:
    ConfigureMgr() = default;
    static std::string CacheKey(uint8_t kind, std::string_view section, std::string_view key);

    std::map<std::string, std::string> stringCache_;
    std::map<std::string, std::vector<int32_t>> intListCache_;
};

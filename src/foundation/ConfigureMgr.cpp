/*
 * Serves settings from two layers of ini files: a value in the user's file wins, and the defaults
 * file answers when the user has none. Writes go to the user file alone and keep only what differs
 * from the default, so a setting put back to its default loses its user entry. A numeric kind
 * picks the file name shared by the default, backup and user copies, and an empty name marks an
 * unknown kind throughout. SyncDefaults compares the defaults with their backup to find changed
 * ones and drops the user entries they replace. Cached reads keep their first answer until
 * ClearCaches.
 */
#include "foundation/ConfigureMgr.h"

#include "foundation/FileHelpers.h"
#include "foundation/TextSplitter.h"
#include "foundation/UserFolder.h"
#include "platform/File.h"
#include "platform/Ini.h"
#include "platform/Text.h"

#include <atomic>
#include <climits>

namespace {

// Relative to the process's current directory; the trailing backslash is needed because file names
// are appended directly.
constexpr const char* kCfgFolder = "..\\cfg\\";
constexpr const char* kBackupFolder = "..\\cfg\\backup\\";

// Grows with each failed write or key deletion that goes through Counted, and is not reset here.
std::atomic<uint32_t> g_writeFailures{0};

bool Counted(bool written) {
    if (!written) ++g_writeFailures;
    return written;
}

// The platform's profile functions take NUL-terminated names.
struct CStr {
    // Copies the view, which need not end in a NUL. A temporary CStr lives until the end of the
    // full expression, so its pointer is good for the call it is passed to but must not be kept.
    explicit CStr(std::string_view s) : text(s) {}
    operator const char*() const { return text.c_str(); }
    std::string text;
};

// A list of NUL-terminated names ending with an empty one, read with a buffer
// that grows while the platform reports the list as cut.
template <typename ReadFn>
void ReadNameList(ReadFn read, std::vector<std::string>& list) {
    // Callers may reuse one vector for several reads, since old names are dropped first.
    list.clear();
    std::vector<char> buf(1024);
    uint32_t n = read(buf.data(), static_cast<uint32_t>(buf.size()));
    // A cut list is reported as the buffer size minus two, because two NULs end it: 1022 for the
    // first 1024 bytes.
    while (buf.size() >= 2 && n == buf.size() - 2) {
        buf.resize(buf.size() + 1024);
        n = read(buf.data(), static_cast<uint32_t>(buf.size()));
    }
    // Steps from name to name over the NULs: for "a", "bc" the index goes 0, 2, 5 and stops at n.
    for (size_t i = 0; i < n && buf[i] != '\0';) {
        std::string name(&buf[i]);
        i += name.size() + 1;
        list.push_back(std::move(name));
    }
}

// Ignores case as the profile functions do; an exact comparison would miss a user key spelled with
// other capitals.
bool HasKey(const std::vector<std::string>& keys, std::string_view key) {
    for (const auto& k : keys)
        if (EqualsNoCase(k, key)) return true;
    return false;
}

} // namespace

// Skips blanks, takes one optional sign and reads digits up to the first other character, so
// "12px" gives 12 and text without leading digits gives 0. Values out of range are clamped to the
// int32_t limits.
int32_t ParseLeadingInt(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + (text[i] - '0');
        // Stops before the 64-bit value can overflow. The bound is one above INT_MAX so that
        // "-2147483648" is still read in full; "3000000000" leaves the loop here and is clamped
        // below.
        if (v > int64_t(INT_MAX) + 1) break;
    }
    if (negative) v = -v;
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int32_t>(v);
}

ConfigureMgr* ConfigureMgr::Instance() {
    // Allocated once and not deleted, so the object is still usable while other statics are
    // destroyed at exit.
    static ConfigureMgr* instance = new ConfigureMgr();
    return instance;
}

// Several kinds share a file, such as 0 and 4. Known kinds must stay contiguous from 0, since
// SyncDefaults stops at the first one with an empty name.
std::string ConfigureMgr::FileName(uint8_t kind) {
    switch (kind) {
    case 0:
    case 4: return "Setting.ini";
    case 1:
    case 2:
    case 5: return "clrfont.ini";
    case 3:
    case 6: return "defui.ini";
    case 7: return "usersetting.ini";
    case 8: return "Trading.ini";
    default: return "";
    }
}

std::string ConfigureMgr::DefaultPath(uint8_t kind) {
    std::string file = FileName(kind);
    return file.empty() ? file : kCfgFolder + file;
}

std::string ConfigureMgr::BackupPath(uint8_t kind) {
    std::string file = FileName(kind);
    return file.empty() ? file : kBackupFolder + file;
}

std::string ConfigureMgr::UserPath(uint8_t kind) {
    std::string file = FileName(kind);
    return file.empty() ? file : JoinUserFolder(file);
}

// Adds no separator, so UserFolder must already end with one.
std::string ConfigureMgr::JoinUserFolder(std::string_view file) { return UserFolder + std::string(file); }

int32_t ConfigureMgr::GetInt(uint8_t kind, std::string_view section, std::string_view key, int32_t def,
                             bool defaultsOnly) {
    if (FileName(kind).empty()) return def;
    if (!defaultsOnly) {
        char buf[20];
        // An absent or empty user entry falls through to the defaults file, but a non-numeric one
        // counts as present and yields 0, not def.
        if (GetPrivateProfileString(CStr(section), CStr(key), "", buf, sizeof buf, CStr(UserPath(kind))) > 0)
            return ParseLeadingInt(buf);
    }
    return GetPrivateProfileInt(section, key, def, DefaultPath(kind));
}

std::string ConfigureMgr::GetString(uint8_t kind, std::string_view section, std::string_view key,
                                    std::string_view def, bool defaultsOnly) {
    if (FileName(kind).empty()) return std::string(def);
    if (!defaultsOnly) {
        std::string user = ReadProfileString(section, key, "", UserPath(kind));
        if (!user.empty()) return user;
    }
    return ReadProfileString(section, key, def, DefaultPath(kind));
}

// An unknown kind writes nothing yet returns true, so it is not counted as a failure.
bool ConfigureMgr::WriteInt(uint8_t kind, std::string_view section, std::string_view key, int32_t value) {
    if (FileName(kind).empty()) return true;
    char probe[20];
    GetPrivateProfileString(CStr(section), CStr(key), "", probe, sizeof probe, CStr(DefaultPath(kind)));
    // Compares as numbers, so a default of "08" matches 8. The test for an empty probe keeps a
    // missing default from passing as 0: writing 0 then really stores it.
    if (probe[0] != '\0' && ParseLeadingInt(probe) == value) return DeleteKey(section, key, UserPath(kind));
    return Counted(WritePrivateProfileString(section, key, std::to_string(value), UserPath(kind)));
}

bool ConfigureMgr::WriteString(uint8_t kind, std::string_view section, std::string_view key,
                               std::string_view value) {
    if (FileName(kind).empty()) return true;
    // A missing default reads as empty, so writing an empty value there removes the user entry.
    if (value == ReadProfileString(section, key, "", DefaultPath(kind)))
        return DeleteKey(section, key, UserPath(kind));
    return Counted(WritePrivateProfileString(section, key, value, UserPath(kind)));
}

uint32_t ConfigureMgr::WriteFailures() { return g_writeFailures.load(); }

bool ConfigureMgr::DeleteKey(std::string_view section, std::string_view key, std::string_view path) {
    // A null value makes the profile function remove the key; an empty string would leave the key
    // in place with no value.
    return Counted(WritePrivateProfileString(CStr(section), CStr(key), nullptr, CStr(path)));
}

std::string ConfigureMgr::ReadProfileString(std::string_view section, std::string_view key, std::string_view def,
                                            std::string_view path) {
    CStr s(section), k(key), d(def), p(path);
    std::vector<char> buf(1024);
    uint32_t n = GetPrivateProfileString(s, k, d, buf.data(), static_cast<uint32_t>(buf.size()), p);
    // A return of size minus one means cut, or an exact fit, which merely costs one more read:
    // 1023 characters in 1024 bytes leads to a second read with 2048.
    while (n == buf.size() - 1) { // the value was cut
        buf.resize(buf.size() * 2);
        n = GetPrivateProfileString(s, k, d, buf.data(), static_cast<uint32_t>(buf.size()), p);
    }
    return std::string(buf.data(), n);
}

void ConfigureMgr::GetSectionNames(std::string_view path, std::vector<std::string>& list) {
    CStr p(path);
    ReadNameList([&](char* buf, uint32_t size) { return GetPrivateProfileSectionNames(buf, size, p); }, list);
}

void ConfigureMgr::GetKeyNames(std::string_view path, std::string_view section, std::vector<std::string>& list) {
    CStr p(path), s(section);
    // A null key asks for the names of the section's keys instead of a value.
    ReadNameList([&](char* buf, uint32_t size) { return GetPrivateProfileString(s, nullptr, "", buf, size, p); },
                 list);
}

std::vector<std::string> ConfigureMgr::GetStringList(uint8_t kind, std::string_view section, std::string_view key,
                                                     std::string_view def, std::string_view delimiters,
                                                     bool defaultsOnly) {
    std::vector<std::string> items;
    SplitText(GetString(kind, section, key, def, defaultsOnly), delimiters, items);
    return items;
}

std::vector<int32_t> ConfigureMgr::GetIntList(uint8_t kind, std::string_view section, std::string_view key,
                                              std::string_view def, std::string_view delimiters,
                                              bool defaultsOnly) {
    std::vector<int32_t> values;
    // Items that are not numbers stay in the list as 0, so positions match those of the string
    // list.
    for (const auto& item : GetStringList(kind, section, key, def, delimiters, defaultsOnly))
        values.push_back(ParseLeadingInt(item));
    return values;
}

// Built from the path, not the kind, so kinds 1, 2 and 5 share entries. The default and the
// delimiters are not part of it: the first call for a key settles them for later calls.
std::string ConfigureMgr::CacheKey(uint8_t kind, std::string_view section, std::string_view key) {
    return DefaultPath(kind) + "\\" + std::string(section) + "\\" + std::string(key);
}

bool ConfigureMgr::ListContains(uint8_t kind, std::string_view section, std::string_view key, std::string_view def,
                                int32_t value, std::string_view delimiters) {
    std::string cacheKey = CacheKey(kind, section, key);
    auto it = intListCache_.find(cacheKey);
    if (it == intListCache_.end())
        it = intListCache_.emplace(cacheKey, GetIntList(kind, section, key, def, delimiters)).first;
    for (int32_t item : it->second)
        if (item == value) return true;
    return false;
}

std::string ConfigureMgr::GetStringCached(uint8_t kind, std::string_view section, std::string_view key,
                                          std::string_view def) {
    std::string cacheKey = CacheKey(kind, section, key);
    auto it = stringCache_.find(cacheKey);
    if (it == stringCache_.end()) it = stringCache_.emplace(cacheKey, GetString(kind, section, key, def)).first;
    return it->second;
}

// Neither the write methods nor SyncDefaults touch the caches, so a setting already cached shows
// its new value only after this call.
void ConfigureMgr::ClearCaches() {
    stringCache_.clear();
    intListCache_.clear();
}

void ConfigureMgr::CopyToBuffer(char* buffer, int size, std::string_view text) {
    CopyAnsiToBuffer(text, buffer, size);
}

// The result is 1 whatever the folder calls return.
int ConfigureMgr::CreateFolders() {
    MakeDirPath("..\\cfg");
    MakeDirPath("..\\cfg\\backup");
    MakeDirPath(UserFolder.c_str());
    return 1;
}

// With a backup of 5, a new default of 7 and a user value of 9, the user entry is deleted and
// reads give 7. Had the default stayed 5, the 9 would be kept.
void ConfigureMgr::SyncDefaults() {
    for (uint8_t kind = 0; !DefaultPath(kind).empty(); ++kind) {
        const std::string def = DefaultPath(kind), backup = BackupPath(kind), user = UserPath(kind);
        // Without a backup there is nothing to compare with, so the user file is left alone and
        // only the backup is made.
        bool refresh = !FileAccess(backup, 0);
        if (!refresh) {
            std::vector<std::string> sections, keys, userKeys;
            GetSectionNames(def, sections);
            for (const auto& section : sections) {
                GetKeyNames(def, section, keys);
                // Only keys the user file holds can change; skipping the
                // others spares a rewrite of the user file per default key.
                GetKeyNames(user, section, userKeys);
                for (const auto& key : keys) {
                    std::string shipped = ReadProfileString(section, key, "", def);
                    bool changed = shipped != ReadProfileString(section, key, "", backup);
                    refresh = refresh || changed;
                    // Drops the user entry when the default has changed, or when it merely repeats
                    // the default.
                    if (HasKey(userKeys, key) && (changed || shipped == ReadProfileString(section, key, "", user)))
                        DeleteKey(section, key, user);
                }
            }
        }
        // Must follow the comparison, as copying first would make each default look unchanged.
        // Passing false lets the copy replace an existing backup.
        if (refresh) CopyFile(def, backup, false);
    }
}

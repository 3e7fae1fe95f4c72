#include "platform/Ini.h"

#include "platform/File.h"
#include "platform/FileTimeNs.h"
#include "platform/Path.h"
#include "platform/Text.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace {

bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// ASCII case folded, but the second byte of a GBK character is compared as
// it is: it may fall in the ASCII letter range.
bool NamesEqual(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (IsLeadByte(static_cast<unsigned char>(a[i])) && i + 1 < a.size()) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1])
                return false;
            ++i;
        } else if (ToLowerAscii(a[i]) != ToLowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

// The first unescaped occurrence of c, skipping GBK characters whose second
// byte might equal it.
size_t FindByte(std::string_view s, char c)
{
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == c)
            return i;
        if (IsLeadByte(static_cast<unsigned char>(s[i])))
            ++i;
    }
    return std::string_view::npos;
}

struct Entry {
    std::string key;
    std::string value;
    size_t line;
};

struct Section {
    std::string name;
    size_t header;   // line of "[name]"
    size_t lastLine; // last line holding the header, a key or a comment
    size_t end;      // one past the section's last line
    std::vector<Entry> entries;
};

struct Doc {
    std::vector<std::string> lines;
    std::string eol = "\r\n";
    std::vector<Section> sections;

    const Section* Find(std::string_view name) const
    {
        for (const Section& s : sections)
            if (NamesEqual(s.name, name))
                return &s;
        return nullptr;
    }
};

void Index(Doc& d)
{
    d.sections.clear();
    for (size_t i = 0; i < d.lines.size(); ++i) {
        std::string_view t = IniTrim(d.lines[i]);
        if (t.empty())
            continue;
        if (t[0] != '[' && !d.sections.empty())
            d.sections.back().lastLine = i;
        if (t[0] == ';')
            continue;
        if (t[0] == '[') {
            t.remove_prefix(1);
            size_t close = FindByte(t, ']');
            if (!d.sections.empty())
                d.sections.back().end = i;
            d.sections.push_back({std::string(IniTrim(t.substr(0, close))), i, i, d.lines.size(), {}});
            continue;
        }
        if (d.sections.empty())
            continue; // keys above the first section belong to none
        size_t eq = FindByte(t, '=');
        Entry e{std::string(IniTrim(t.substr(0, eq))), {}, i};
        if (eq != std::string_view::npos) {
            std::string_view v = IniTrim(t.substr(eq + 1));
            if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
                v = v.substr(1, v.size() - 2);
            e.value = v;
        }
        d.sections.back().entries.push_back(std::move(e));
    }
}

std::shared_ptr<Doc> Parse(std::string_view text)
{
    auto d = std::make_shared<Doc>();
    size_t crlf = text.find("\r\n"), lf = text.find('\n');
    if (lf != std::string_view::npos && crlf != lf - 1)
        d->eol = "\n";
    size_t i = 0;
    while (i < text.size()) {
        size_t nl = text.find('\n', i);
        if (nl == std::string_view::npos)
            nl = text.size();
        std::string_view line = text.substr(i, nl - i);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        d->lines.emplace_back(line);
        i = nl + 1;
    }
    Index(*d);
    return d;
}

std::string Serialize(const Doc& d)
{
    std::string out;
    for (const std::string& l : d.lines) {
        out += l;
        out += d.eol;
    }
    return out;
}

// Parsed files by OS path. An entry is trusted while the file keeps its
// identity, size and times, and once its last change lies clearly before
// the parse: a write within the file system's clock tick could otherwise
// leave all of them unchanged. The change time also catches writers that
// set the modification time back.
struct CacheEntry {
    dev_t dev;
    ino_t ino;
    off_t size;
    int64_t mtimeNs;
    int64_t ctimeNs;
    bool settled;
    std::shared_ptr<const Doc> doc;
};

constexpr int64_t kClockSlackNs = 100'000'000;

std::mutex g_lock;
std::map<std::string, CacheEntry> g_cache;
std::multiset<std::string> g_unkept; // files whose parse is not kept

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch()).count();
}

// The file's name as it is stored, which keys the cache; there says whether
// st describes it.
std::string StoredName(std::string_view file, struct stat& st, bool& there)
{
    // One look at the disk for a file spelled as it is stored.
    std::string os = OsSpelling(file);
    there = !os.empty() && stat(os.c_str(), &st) == 0;
    if (!there && !os.empty()) {
        os = OsPath(file); // spelled in another case on disk, or missing
        there = stat(os.c_str(), &st) == 0;
    }
    return os;
}

// The parsed file, or null when it cannot be read. Called with g_lock held.
std::shared_ptr<const Doc> Load(std::string_view file)
{
    struct stat st;
    bool there = false;
    const std::string os = StoredName(file, st, there);
    if (!there || !S_ISREG(st.st_mode)) {
        g_cache.erase(os);
        return nullptr;
    }
    auto it = g_cache.find(os);
    if (it != g_cache.end() && !g_unkept.empty() && g_unkept.count(os))
        it = g_cache.end();
    if (it != g_cache.end()) {
        const CacheEntry& c = it->second;
        if (c.settled && c.dev == st.st_dev && c.ino == st.st_ino && c.size == st.st_size &&
            c.mtimeNs == FileTimeNs(st.st_mtim) && c.ctimeNs == FileTimeNs(st.st_ctim))
            return c.doc;
    }
    std::string text;
    if (!ReadFileWhole(file, text))
        return nullptr;
    std::shared_ptr<const Doc> doc = Parse(text);
    g_cache[os] = {st.st_dev, st.st_ino, st.st_size, FileTimeNs(st.st_mtim), FileTimeNs(st.st_ctim),
                   FileTimeNs(st.st_ctim) + kClockSlackNs < NowNs(), doc};
    return doc;
}

// Copies a NUL-separated list ending with a second NUL; a list cut to size
// still ends with two NULs.
uint32_t CopyList(const std::vector<std::string_view>& items, char* buf, uint32_t size)
{
    if (!buf || size == 0)
        return 0;
    std::string all;
    for (std::string_view s : items) {
        all += s;
        all += '\0';
    }
    all += '\0';
    if (all.size() <= size) {
        all.copy(buf, all.size());
        return static_cast<uint32_t>(all.size() - 1);
    }
    if (size == 1) {
        buf[0] = 0;
        return 0;
    }
    all.copy(buf, size - 2);
    buf[size - 2] = 0;
    buf[size - 1] = 0;
    return size - 2;
}

uint32_t CopyValue(std::string_view v, char* buf, uint32_t size)
{
    if (!buf || size == 0)
        return 0;
    uint32_t n = static_cast<uint32_t>(std::min<size_t>(v.size(), size - 1));
    v.copy(buf, n);
    buf[n] = 0;
    return n;
}

// A line break would let a value or name add lines of its own to the file.
bool SafeText(const char* s)
{
    return !s || (FindByte(s, '\n') == std::string_view::npos && FindByte(s, '\r') == std::string_view::npos);
}

enum class Edit { SetKey, DeleteKey, DeleteSection, ReplaceSection };

// Applies one change to the file and writes it back when anything changed.
bool Modify(const char* section, const char* key, const char* value, Edit edit, const std::vector<std::string>& body,
            const char* file)
{
    if (!section || !file || !*file)
        return false;
    std::lock_guard<std::mutex> guard(g_lock);
    std::shared_ptr<const Doc> old = Load(file);
    if (!old && (edit == Edit::DeleteKey || edit == Edit::DeleteSection))
        return true; // nothing to delete; the file is not created
    Doc d = old ? *old : Doc{};
    const Section* s = d.Find(section);
    std::vector<std::string>& lines = d.lines;

    switch (edit) {
    case Edit::DeleteSection:
        if (!s)
            return true;
        lines.erase(lines.begin() + s->header, lines.begin() + s->end);
        break;
    case Edit::DeleteKey: {
        if (!s)
            return true;
        size_t before = lines.size();
        for (auto e = s->entries.rbegin(); e != s->entries.rend(); ++e)
            if (NamesEqual(e->key, key))
                lines.erase(lines.begin() + e->line);
        if (lines.size() == before)
            return true;
        break;
    }
    case Edit::SetKey:
    case Edit::ReplaceSection: {
        std::vector<std::string> add = body;
        if (edit == Edit::SetKey)
            add = {std::string(key) + "=" + value};
        if (!s) {
            if (!lines.empty() && !IniTrim(lines.back()).empty())
                lines.emplace_back();
            lines.push_back("[" + std::string(section) + "]");
            lines.insert(lines.end(), add.begin(), add.end());
            break;
        }
        if (edit == Edit::ReplaceSection) {
            lines.erase(lines.begin() + s->header + 1, lines.begin() + s->lastLine + 1);
            lines.insert(lines.begin() + s->header + 1, add.begin(), add.end());
            break;
        }
        const Entry* found = nullptr;
        for (const Entry& e : s->entries)
            if (NamesEqual(e.key, key)) {
                found = &e;
                break;
            }
        if (found) {
            if (found->value == value && IniTrim(value) == value)
                return true;
            lines[found->line] = found->key + "=" + value;
        } else {
            lines.insert(lines.begin() + s->lastLine + 1, add[0]);
        }
        break;
    }
    }
    std::string text = Serialize(d);
    if (!WriteFileAtomic(file, text))
        return false;
    g_cache.erase(OsPath(file)); // the next read parses the new file
    return true;
}

} // namespace

std::string_view IniTrim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

uint32_t GetPrivateProfileString(const char* section, const char* key, const char* def, char* buf, uint32_t size,
                                 const char* file)
{
    if (!buf || size == 0)
        return 0;
    std::shared_ptr<const Doc> doc;
    if (file && *file) {
        std::lock_guard<std::mutex> guard(g_lock);
        doc = Load(file);
    }
    std::vector<std::string_view> items;
    if (!section) {
        if (doc)
            for (const Section& s : doc->sections)
                items.push_back(s.name);
        return CopyList(items, buf, size);
    }
    const Section* s = doc ? doc->Find(section) : nullptr;
    if (!key) {
        if (s)
            for (const Entry& e : s->entries)
                items.push_back(e.key);
        return CopyList(items, buf, size);
    }
    if (s)
        for (const Entry& e : s->entries)
            if (NamesEqual(e.key, key))
                return CopyValue(e.value, buf, size);
    return CopyValue(def ? def : "", buf, size);
}

int GetPrivateProfileInt(const char* section, const char* key, int def, const char* file)
{
    char buf[64];
    if (!section || !key || GetPrivateProfileString(section, key, "", buf, sizeof buf, file) == 0)
        return def;
    const char* p = buf;
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    uint32_t v = 0; // wraps as the 32-bit original does
    for (; *p >= '0' && *p <= '9'; ++p)
        v = v * 10 + static_cast<uint32_t>(*p - '0');
    return static_cast<int>(negative ? 0u - v : v);
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file)
{
    if (!SafeText(section) || !SafeText(key) || !SafeText(value))
        return false;
    if (section && FindByte(section, ']') != std::string_view::npos)
        return false;
    if (section && key && (!*key || FindByte(key, '=') != std::string_view::npos))
        return false;
    Edit edit = !key ? Edit::DeleteSection : !value ? Edit::DeleteKey : Edit::SetKey;
    return Modify(section, key, value, edit, {}, file);
}

uint32_t GetPrivateProfileSectionNames(char* buf, uint32_t size, const char* file)
{
    return GetPrivateProfileString(nullptr, nullptr, nullptr, buf, size, file);
}

uint32_t GetPrivateProfileSection(const char* section, char* buf, uint32_t size, const char* file)
{
    if (!section)
        return CopyList({}, buf, size);
    std::shared_ptr<const Doc> doc;
    if (file && *file) {
        std::lock_guard<std::mutex> guard(g_lock);
        doc = Load(file);
    }
    std::vector<std::string> lines;
    if (const Section* s = doc ? doc->Find(section) : nullptr)
        for (const Entry& e : s->entries)
            lines.push_back(e.key + "=" + e.value);
    return CopyList(std::vector<std::string_view>(lines.begin(), lines.end()), buf, size);
}

void KeepIniParse(const char* file, bool keep)
{
    if (!file || !*file)
        return;
    struct stat st;
    bool there = false;
    const std::string os = StoredName(file, st, there);
    std::lock_guard<std::mutex> guard(g_lock);
    if (keep) {
        if (auto it = g_unkept.find(os); it != g_unkept.end())
            g_unkept.erase(it);
    } else {
        g_unkept.insert(os);
    }
}

bool WritePrivateProfileSection(const char* section, const char* data, const char* file)
{
    if (!SafeText(section) || (section && FindByte(section, ']') != std::string_view::npos))
        return false;
    if (!data)
        return Modify(section, nullptr, nullptr, Edit::DeleteSection, {}, file);
    std::vector<std::string> body;
    for (const char* p = data; *p; p += std::strlen(p) + 1) {
        if (!SafeText(p))
            return false;
        body.emplace_back(p);
    }
    return Modify(section, nullptr, nullptr, Edit::ReplaceSection, body, file);
}

std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view def,
                                    std::string_view file)
{
    std::string s(section), k(key), f(file);
    std::shared_ptr<const Doc> doc;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        doc = f.empty() ? nullptr : Load(f);
    }
    if (const Section* sec = doc ? doc->Find(s) : nullptr)
        for (const Entry& e : sec->entries)
            if (NamesEqual(e.key, k))
                return e.value;
    return std::string(def);
}

int GetPrivateProfileInt(std::string_view section, std::string_view key, int def, std::string_view file)
{
    return GetPrivateProfileInt(std::string(section).c_str(), std::string(key).c_str(), def,
                                std::string(file).c_str());
}

bool WritePrivateProfileString(std::string_view section, std::string_view key, std::string_view value,
                               std::string_view file)
{
    return WritePrivateProfileString(std::string(section).c_str(), std::string(key).c_str(),
                                     std::string(value).c_str(), std::string(file).c_str());
}

bool IniNamesEqual(std::string_view a, std::string_view b) { return NamesEqual(a, b); }

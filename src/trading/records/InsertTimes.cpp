#include "trading/records/InsertTimes.h"

#include "platform/File.h"
#include "platform/Ini.h"
#include "platform/Text.h"
#include "trading/records/OrderStatus.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kSection = "Insert";

bool IsLead(char c) { return static_cast<unsigned char>(c) >= 0x81 && static_cast<unsigned char>(c) <= 0xFE; }

} // namespace

std::string ProfileKey(std::string_view name)
{
    std::string key;
    key.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        if (IsLead(name[i]) && i + 1 < name.size()) {
            key += name[i];
            key += name[++i];
        } else {
            key += ToLowerAscii(name[i]);
        }
    }
    return key;
}

size_t ProfileKeyEnd(std::string_view line)
{
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '=')
            return i;
        if (IsLead(line[i]))
            ++i;
    }
    return std::string_view::npos;
}

std::vector<char> ProfileSectionLines(const char* section, const std::string& file)
{
    std::vector<char> lines(64 * 1024);
    while (GetPrivateProfileSection(section, lines.data(), uint32_t(lines.size()), file.c_str()) ==
               lines.size() - 2 &&
           lines.size() < (1u << 30))
        lines.resize(lines.size() * 4);
    return lines;
}

namespace {

// The name of the file's last section header, or empty.
std::string LastSection(const std::string& bytes)
{
    std::string name;
    size_t at = 0;
    while (at < bytes.size()) {
        size_t end = bytes.find('\n', at);
        if (end == std::string::npos)
            end = bytes.size();
        std::string_view line = IniTrim(std::string_view(bytes).substr(at, end - at));
        if (!line.empty() && line.back() == '\r')
            line = IniTrim(line.substr(0, line.size() - 1));
        if (!line.empty() && line.front() == '[') {
            line.remove_prefix(1);
            size_t close = 0;
            while (close < line.size() && line[close] != ']')
                close += IsLead(line[close]) ? 2 : 1;
            name = std::string(IniTrim(line.substr(0, std::min(close, line.size()))));
        }
        at = end + 1;
    }
    return name;
}

} // namespace

InsertTimes::~InsertTimes() { Close(); }

void InsertTimes::Open(const std::string& path)
{
    Close();
    path_ = path;
    if (path_.empty())
        return;
    const std::vector<char> lines = ProfileSectionLines(kSection, path_);
    std::string kept; // the section's first entry of every key, in order
    size_t entries = 0;
    for (const char* p = lines.data(); *p; p += std::strlen(p) + 1, ++entries) {
        const std::string_view line(p);
        const size_t eq = ProfileKeyEnd(line);
        const std::string_view key = line.substr(0, eq);
        const std::string_view value = eq == std::string_view::npos ? std::string_view() : line.substr(eq + 1);
        if (const TimeTable::Place place = times_.TryEmplace(ProfileKey(key)); place.added) {
            place.value->assign(value);
            kept += line;
            kept += '\0';
        }
    }
    std::string bytes;
    ReadFileWhole(path_, bytes);
    const size_t crlf = bytes.find("\r\n"), lf = bytes.find('\n');
    eol_ = lf != std::string::npos && crlf != lf - 1 ? "\n" : "\r\n";
    const bool appendable = IniNamesEqual(LastSection(bytes), kSection) && entries == times_.Size() &&
                            (bytes.empty() || bytes.back() == '\n');
    if (!appendable) {
        // Written once more with the section last, each reference once.
        kept += '\0';
        WritePrivateProfileSection(kSection, nullptr, path_.c_str());
        WritePrivateProfileSection(kSection, kept.c_str(), path_.c_str());
    }
    KeepIniParse(path_.c_str(), false); // the file is there now, spelled as readers find it
    OpenForAppend();
}

void InsertTimes::OpenForAppend() { tail_.Open(path_, eol_); }

void InsertTimes::Close()
{
    EndBatch();
    Flush();
    tail_.Close();
    if (!path_.empty())
        KeepIniParse(path_.c_str(), true);
    times_.Clear();
    path_.clear();
}

std::string InsertTimes::Get(const char* orderRef) const
{
    const std::string* time = times_.Find(ProfileKey(StripBlanks(orderRef)));
    return time ? *time : std::string();
}

bool InsertTimes::IsPlainLine(const char* ref, const std::string& key, std::string_view value, const char* time) const
{
    return !key.empty() && value == time && std::strpbrk(ref, "=\r\n;[\"'") == nullptr &&
           std::strpbrk(time, "\r\n\"'") == nullptr && ref[0] != ' ' && ref[0] != '\t';
}

InsertTimes::Change InsertTimes::SetUnlessRewrite(const char* orderRef, const char* time)
{
    if (path_.empty())
        return Change::Rewrite;
    const char* ref = StripBlanks(orderRef);
    const std::string_view value = IniTrim(time);
    // One look-up for a new reference: its entry is made at once and taken
    // out again on the rare ways that store nothing.
    const TimeTable::Place it = times_.TryEmplace(ProfileKey(ref));
    if (!it.added)
        return *it.value == value ? Change::None : Change::Rewrite;
    // Only a reference the file cannot hold on one plain line, or a time
    // that changes, rewrites the file.
    if (!IsPlainLine(ref, *it.key, value, time)) {
        times_.Erase(*it.key);
        return Change::Rewrite;
    }
    if (batching_) {
        batch_.append(ref).append(1, '=').append(value).append(eol_);
        batchKeys_.push_back(*it.key);
    } else {
        std::string line;
        line.reserve(std::strlen(ref) + value.size() + 3);
        line.append(ref).append(1, '=').append(value).append(eol_);
        if (!tail_.Append(line)) {
            times_.Erase(*it.key);
            return Change::Rewrite;
        }
        dirty_ = true;
    }
    it.value->assign(value);
    return Change::Append;
}

bool InsertTimes::Set(const char* orderRef, const char* time)
{
    if (path_.empty())
        return false;
    if (SetUnlessRewrite(orderRef, time) != Change::Rewrite)
        return true;
    const char* ref = StripBlanks(orderRef);
    WriteBatch(); // the batch's lines go before the rewrite, as one at a time would have put them
    Flush();
    tail_.Close(); // its room is not the rewritten file's
    const bool written = WritePrivateProfileString(kSection, ref, time, path_.c_str());
    if (written)
        *times_.TryEmplace(ProfileKey(ref)).value = GetPrivateProfileString(kSection, ref, "", path_);
    OpenForAppend(); // the rewrite replaced the file
    return written;
}

void InsertTimes::BeginBatch() { batching_ = true; }

bool InsertTimes::EndBatch()
{
    batching_ = false;
    return WriteBatch();
}

bool InsertTimes::WriteBatch()
{
    bool written = true;
    if (!batch_.empty()) {
        written = tail_.Append(batch_);
        if (written)
            dirty_ = true;
        else
            for (const std::string& key : batchKeys_)
                times_.Erase(key);
    }
    batch_.clear();
    batchKeys_.clear();
    return written;
}

void InsertTimes::Flush()
{
    if (dirty_)
        tail_.Flush();
    dirty_ = false;
}

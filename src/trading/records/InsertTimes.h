// The insert times of the day's orders (ordrtime.ini, section "Insert",
// "<order reference>=hh:mm:ss"), kept in memory from login on. A reference
// seen for the first time is appended to the file at once (so a killed
// program loses none) and reaches the disk at the next Flush; the file stays
// an ordinary profile file throughout.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A key of a profile file's section as the file compares it: ASCII case
// folded, GBK characters as they are.
std::string ProfileKey(std::string_view name);
// Where the key of a "key=value" line of a section list ends: its first '='
// that is not the second byte of a GBK character (npos when none).
size_t ProfileKeyEnd(std::string_view line);
// A whole section as GetPrivateProfileSection lists it ("key=value" strings
// each ending with a NUL, the list with another), however long.
std::vector<char> ProfileSectionLines(const char* section, const std::string& file);

class InsertTimes {
public:
    InsertTimes() = default;
    ~InsertTimes();
    InsertTimes(const InsertTimes&) = delete;
    InsertTimes& operator=(const InsertTimes&) = delete;

    // Reads the file and makes "Insert" its last section, so that new
    // references can be appended; an empty path keeps nothing.
    void Open(const std::string& path);
    // Flushes and forgets the file.
    void Close();
    const std::string& Path() const { return path_; }
    // The time stored for the reference (blanks around it ignored, ASCII
    // case folded); empty when none.
    std::string Get(const char* orderRef) const;
    // Stores the time; false when the file could not be written.
    bool Set(const char* orderRef, const char* time);
    // Brings what was appended to the disk.
    void Flush();

private:
    bool Append(const std::string& line);
    void OpenForAppend();

    std::string path_;
    std::string eol_ = "\r\n";
    std::unordered_map<std::string, std::string> times_;
    int file_ = -1;
    bool dirty_ = false;
};

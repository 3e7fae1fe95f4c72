// The insert times of the day's orders (ordrtime.ini, section "Insert",
// "<order reference>=hh:mm:ss"), kept in memory from login on. A reference
// seen for the first time is appended to the file at once, through a
// mapping of room at its end (so a killed program loses none, and the
// return makes no system call), or with the others of a batch when the
// batch ends, and reaches the disk at the next Flush; the file stays an
// ordinary profile file throughout.
#pragma once

#include "platform/File.h"
#include "trading/records/FlatTable.h"

#include <string>
#include <string_view>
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

// Folded reference -> time.
using TimeTable = FlatTable<std::string>;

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
    enum class Change { None, Append, Rewrite };
    // Stores the time when Set would append it (to the batch when one is
    // open); says what Set would do, and does nothing for a rewrite.
    Change SetUnlessRewrite(const char* orderRef, const char* time);
    // Stores the time; false when the file could not be written.
    bool Set(const char* orderRef, const char* time);
    // Until EndBatch, the lines Set appends are kept and then written
    // together; a rewrite writes them first.
    void BeginBatch();
    // Appends the batch's lines together; when that fails, their
    // references are forgotten as if never Set (false).
    bool EndBatch();
    bool HasBatch() const { return !batch_.empty(); }
    // Brings what was appended to the disk.
    void Flush();

private:
    void OpenForAppend();
    bool IsPlainLine(const char* ref, const std::string& key, std::string_view value, const char* time) const;
    bool WriteBatch();

    std::string path_;
    std::string eol_ = "\r\n";
    TimeTable times_;
    LineAppender tail_;
    bool dirty_ = false;
    bool batching_ = false;
    std::string batch_;                  // the lines a batch appends
    std::vector<std::string> batchKeys_; // and their keys
};

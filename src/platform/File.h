// Files and folders by program path (see Path.h). Handles are small
// non-negative integers; -1 means no file. Nothing here throws.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// FileOpen flags. Other handles and processes may read and write the file
// meanwhile; opening never truncates.
enum : unsigned {
    kFileRead = 1,
    kFileWrite = 2,
    kFileCreate = 4, // create the file when missing
    kFileCreateNew = 8, // create a new file only the user may read (mode 0600); fails when it exists
    kFileAppend = 16, // every write goes to the end of the file as it stands then
};

int FileOpen(std::string_view path, unsigned flags);
bool FileClose(int h);
// origin 0 start, 1 current, 2 end; the new position, or -1.
int64_t FileSeek(int h, int64_t offset, int origin);
// The bytes moved (fewer only at the end of the file), or -1.
int64_t FileRead(int h, void* buf, size_t n);
int64_t FileWrite(int h, const void* buf, size_t n);
int64_t FileSize(int h); // -1 on failure
bool FileTruncate(int h, int64_t length);
bool FileFlush(int h);

// The C runtime's access test: mode 0 exists, 2 writable, 4 readable, 6 both.
bool FileAccess(std::string_view path, int mode);
// After a failed FileOpen: whether it failed because the file already exists.
bool LastOpenFoundFile();

// Copies a file with its last-write time; failIfExists refuses to replace.
bool CopyFile(std::string_view from, std::string_view to, bool failIfExists);
// Renames or moves a file or folder, replacing an existing file at to.
bool MoveFile(std::string_view from, std::string_view to);
bool DeleteFile(std::string_view path);
bool CreateDirectory(std::string_view path);
bool RemoveDirectory(std::string_view path); // the folder must be empty

constexpr uint32_t FILE_ATTRIBUTE_READONLY = 0x01;
constexpr uint32_t FILE_ATTRIBUTE_HIDDEN = 0x02;
constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr uint32_t FILE_ATTRIBUTE_REPARSE_POINT = 0x400; // a symbolic link
constexpr uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

// Read-only is a file without write permission; hidden is a name starting with '.'.
uint32_t GetFileAttributes(std::string_view path);
// Only FILE_ATTRIBUTE_READONLY can be changed.
bool SetFileAttributes(std::string_view path, uint32_t attributes);

// Last-write times are microseconds since 1970-01-01 UTC (see Time.h for
// SYSTEMTIME conversions).
bool GetFileWriteTime(std::string_view path, int64_t& micros);
bool SetFileWriteTime(std::string_view path, int64_t micros);

struct FindData {
    std::string name; // program text, without the folder
    uint64_t size = 0;
    uint32_t attributes = 0;
    int64_t lastWrite = 0; // microseconds since 1970 UTC
};

// Entries of a folder matching a pattern such as "..\data\*.day": '*' and '?'
// in the last component, compared without regard to ASCII case; "*.*"
// matches every name. "." and ".." are listed when the pattern matches them.
// A link is described by its target and marked FILE_ATTRIBUTE_REPARSE_POINT,
// so that tree walks can leave what it points to alone. Sorted by name.
std::vector<FindData> ListFiles(std::string_view pattern);

// FindFirstFile-like enumeration over ListFiles: null when nothing matches.
struct FindHandle;
FindHandle* FindFirstFile(std::string_view pattern, FindData& first);
bool FindNextFile(FindHandle* h, FindData& next);
void FindClose(FindHandle* h);

// Free bytes for the caller and total bytes of the file system holding path.
bool GetDiskFreeSpaceEx(std::string_view path, uint64_t* freeToCaller, uint64_t* total, uint64_t* totalFree);
// The folder where the file system that holds path is mounted ("/", "/home"),
// program text; empty when path does not exist.
std::string GetMountPoint(std::string_view path);

// A new temporary file beside path for a writer that replaces path by
// MoveFile when done: a name no other writer uses, locked while open, stale
// ones of path removed first. A handle for writing, its name in temp; -1 on failure.
int FileCreateTempBeside(std::string_view path, std::string& temp);

bool ReadFileWhole(std::string_view path, std::string& bytes);
// Replaces a file whole: writes a temporary file beside it, flushes it to
// disk and renames it over the old one, so readers see the old or the new
// content, never a mix. The old file's permissions are kept. Temporaries of
// the same file that a killed program left behind are removed first.
bool WriteFileAtomic(std::string_view path, std::string_view bytes);

// A lock that programs writing the same folder's files take around a read
// and rewrite of one of them (an advisory lock on the folder). It waits at
// most timeoutMs for another holder, then goes on without the lock rather
// than lose the save. Not to be nested in one thread.
class FolderLock {
public:
    explicit FolderLock(std::string_view fileInFolder, int timeoutMs = 2000);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool Held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

// A file mapped into memory. A read-write mapping writes through to the file;
// with size above the file's size, the file is extended first (zero-filled).
class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool Open(std::string_view path, bool writable, size_t size = 0);
    void Close();
    bool Flush(); // writes changes of a read-write mapping to the file
    bool IsOpen() const { return open_; }
    unsigned char* Data() const { return static_cast<unsigned char*>(data_); }
    size_t Size() const { return size_; }

private:
    void* data_ = nullptr; // null for an empty file
    size_t size_ = 0;
    bool open_ = false;
};

// Lines appended to the end of a text file through a shared mapping of blank
// room there: an append is a copy into memory with no system call, and a
// killed program still loses no line, as the file's own pages hold it. The
// room is spaces ending with a line break, so the file reads as text with a
// blank last line throughout, and Close cuts what is left of it. Processes
// appending to one file take rooms of their own; Open cuts the room a killed
// one left at the end. The file changes without its size or always its
// modification time moving, so its readers must not keep what they parsed.
class LineAppender {
public:
    LineAppender() = default;
    ~LineAppender();
    LineAppender(const LineAppender&) = delete;
    LineAppender& operator=(const LineAppender&) = delete;

    // The file must exist and end with a line break; eol is the file's.
    bool Open(std::string_view path, std::string_view eol);
    void Close();
    // Whole lines, each ending with eol; false when the file cannot take them.
    bool Append(std::string_view lines)
    {
        if (next_ + lines.size() > roomEnd_ && !TakeRoom(lines.size()))
            return mapless_ && WriteAtEnd(lines);
        std::copy(lines.begin(), lines.end(), map_ + (next_ - mapAt_));
        next_ += lines.size();
        return true;
    }
    bool Flush(); // to the disk

private:
    bool TakeRoom(size_t need);
    bool WriteAtEnd(std::string_view lines);
    void Unmap();

    int fd_ = -1;
    std::string eol_;
    char* map_ = nullptr;
    size_t mapSize_ = 0;
    uint64_t mapAt_ = 0;   // the file offset of map_[0]
    uint64_t next_ = 0;    // where the next line goes
    uint64_t roomEnd_ = 0; // where the room's line break starts
    bool mapless_ = false; // the file could not be mapped
};

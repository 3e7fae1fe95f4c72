/*
 * Carries out the program's file operations with POSIX calls, turning paths into OS paths with
 * OsPath on the way in and names back with ProgramText on the way out. Open files are plain
 * descriptors, and failures come back as -1, false or an empty result. Replacing a file goes
 * through a locked temporary beside the target and a rename, so that the old content stays until
 * the new is complete. LineAppender keeps a blank, mapped room at the end of a file that several
 * writers may share: flock guards changes to the file's end, and byte-range locks mark the rooms
 * in use.
 */
#include "platform/File.h"

#include "platform/Path.h"
#include "platform/Text.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>

namespace {

// The nanosecond part is cut to whole microseconds: 1999 ns counts as 1. It counts upwards from
// tv_sec even before 1970, so the result rounds down there too.
int64_t StatTimeMicros(const struct stat& st)
{
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000 + st.st_mtim.tv_nsec / 1000;
}

// Read-only means that no one has a write bit, not that this user lacks one. FILE_ATTRIBUTE_NORMAL
// stands alone, when no other attribute applies.
uint32_t AttributesOf(const struct stat& st, std::string_view name)
{
    uint32_t a = 0;
    if (S_ISDIR(st.st_mode))
        a |= FILE_ATTRIBUTE_DIRECTORY;
    if (!(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)))
        a |= FILE_ATTRIBUTE_READONLY;
    if (!name.empty() && name[0] == '.' && name != "." && name != "..")
        a |= FILE_ATTRIBUTE_HIDDEN;
    return a ? a : FILE_ATTRIBUTE_NORMAL;
}

// Windows-style wildcard match: '*' any run, '?' one byte, ASCII case folded.
bool WildMatch(std::string_view pat, std::string_view name)
{
    // On a mismatch the match goes back to the last star and lets it take one byte more. With
    // "a*c" and "abcc" the star first takes "b" and the pattern ends with a "c" left over; it then
    // takes "bc" and the last "c" matches.
    size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pat.size() && (pat[p] == '?' || ToLowerAscii(pat[p]) == ToLowerAscii(name[n]))) {
            ++p;
            ++n;
        } else if (p < pat.size() && pat[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Stars left at the end match an empty run, so "abc*" accepts "abc".
    while (p < pat.size() && pat[p] == '*')
        ++p;
    return p == pat.size();
}

bool WriteAll(int fd, const char* p, size_t n)
{
    // write may take fewer bytes than asked, so the loop goes on from where it stopped. After a
    // failure some of the bytes may already be in the file.
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Fills a new file with the bytes, permissions and times of an open one.
bool CopyContents(int in, int out, const struct stat& st)
{
    char buf[65536];
    for (;;) {
        ssize_t r = read(in, buf, sizeof buf);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return false;
        if (r == 0)
            break;
        if (!WriteAll(out, buf, static_cast<size_t>(r)))
            return false;
    }
    // The times come last, since each write would set the modification time anew. The permissions
    // also wait until the content is in place; until then the file keeps the narrow mode it was
    // created with.
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    return fchmod(out, st.st_mode & 07777) == 0 && futimens(out, times) == 0;
}

// A temporary is named "<target>.~kt-" + six random letters or digits + ".tmp", so
// that a user's own "<target>.~something" is never taken for one of ours.
constexpr std::string_view kTempMark = ".~kt-";
constexpr std::string_view kTempSuffix = ".tmp";
constexpr size_t kTempRandom = 6;   // the X's of mkostemps
constexpr time_t kTempStaleSeconds = 10;

// The length test comes first, so that the substr offsets below lie inside the name. For target
// "a.txt" the prefix "a.txt.~kt-" has 10 bytes, and a match must have 10 + 6 + 4 = 20.
bool IsOurTempName(std::string_view name, std::string_view prefix)
{
    if (name.size() != prefix.size() + kTempRandom + kTempSuffix.size() || name.substr(0, prefix.size()) != prefix ||
        name.substr(prefix.size() + kTempRandom) != kTempSuffix)
        return false;
    const std::string_view random = name.substr(prefix.size(), kTempRandom);
    return std::all_of(random.begin(), random.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// Temporaries of target left by a program killed before their rename. One
// that its writer still holds is locked; an unlocked one younger than a few
// seconds may be between its creation and its lock.
void RemoveStaleTemps(const std::string& target)
{
    // dir keeps its trailing slash so that a name can be joined to it directly. A target without a
    // slash is looked up in "." but its temporaries are opened by bare name.
    const size_t slash = target.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string prefix = (slash == std::string::npos ? target : target.substr(slash + 1)) + std::string(kTempMark);
    DIR* d = opendir(dir.c_str());
    if (!d)
        return;
    const uid_t me = geteuid();
    while (const dirent* e = readdir(d)) {
        const std::string_view name = e->d_name;
        if (!IsOurTempName(name, prefix))
            continue;
        const std::string path = (slash == std::string::npos ? std::string() : dir) + std::string(name);
        // O_NOFOLLOW refuses a symbolic link under this name, and O_NONBLOCK keeps a named pipe
        // from holding up the open.
        const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st;
        // The lock is tried last and without waiting: it fails while a writer still holds the
        // file, which then stays. Closing the descriptor lets go of a lock gained here.
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == me &&
            std::time(nullptr) - st.st_mtime > kTempStaleSeconds && flock(fd, LOCK_EX | LOCK_NB) == 0)
            unlink(path.c_str());
        close(fd);
    }
    closedir(d);
}

// A temporary file beside target, opened for writing and locked until it is
// closed; its OS path in tmp. Stale ones of the same target go first.
int CreateTempBeside(const std::string& target, std::string& tmp)
{
    RemoveStaleTemps(target);
    // For "a.txt" the template is "a.txt.~kt-XXXXXX.tmp". mkostemps replaces the X's in place, so
    // tmp ends up with the real name; the suffix length tells it where they stand. The file is
    // created with mode 0600, and callers set the final mode.
    tmp = target + std::string(kTempMark) + std::string(kTempRandom, 'X') + std::string(kTempSuffix);
    const int fd = mkostemps(tmp.data(), static_cast<int>(kTempSuffix.size()), O_CLOEXEC);
    if (fd >= 0)
        flock(fd, LOCK_EX | LOCK_NB);
    return fd;
}

} // namespace

namespace {
// Kept per thread, so that an open on another thread cannot change the answer between FileOpen and
// LastOpenFoundFile.
thread_local bool lastOpenFoundFile = false;
}  // namespace

bool LastOpenFoundFile() { return lastOpenFoundFile; }

int FileOpen(std::string_view path, unsigned flags)
{
    // Cleared before the early return, so that an empty path does not report the result of an
    // earlier call.
    lastOpenFoundFile = false;
    if (path.empty())
        return -1;
    int oflags = O_CLOEXEC;
    bool rd = flags & kFileRead, wr = flags & kFileWrite;
    oflags |= (rd && wr) ? O_RDWR : wr ? O_WRONLY : O_RDONLY;
    if (flags & kFileCreate)
        oflags |= O_CREAT;
    if (flags & kFileCreateNew)
        oflags |= O_CREAT | O_EXCL;
    if (flags & kFileAppend)
        oflags |= O_APPEND;
    // A file made with kFileCreateNew is open to its owner alone; otherwise the umask narrows
    // 0666. With neither read nor write asked for, the file is opened for reading.
    int fd = open(OsPath(path).c_str(), oflags, (flags & kFileCreateNew) ? 0600 : 0666);
    // errno must be read here, before another call can change it.
    lastOpenFoundFile = fd < 0 && errno == EEXIST;
    // A folder opens for reading on POSIX; as a file it is of no use.
    struct stat st;
    if (fd >= 0 && (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))) {
        close(fd);
        return -1;
    }
    // Callers treat 0 as "no file" (as the runtime's handles never are 0), so
    // keep the standard descriptors out of the way even when they are closed.
    if (fd >= 0 && fd < 3) {
        // Takes the lowest free descriptor from 3 up. If that fails, high is -1 and becomes the
        // result; the low descriptor is closed either way.
        int high = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        close(fd);
        fd = high;
    }
    return fd;
}

bool FileClose(int h) { return h >= 0 && close(h) == 0; }

// origin is an index into whence: 0 start, 1 current position, 2 end. The range check must come
// before the lookup.
int64_t FileSeek(int h, int64_t offset, int origin)
{
    static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (h < 0 || origin < 0 || origin > 2)
        return -1;
    off_t r = lseek(h, static_cast<off_t>(offset), whence[origin]);
    return r < 0 ? -1 : static_cast<int64_t>(r);
}

// Reads on until n bytes are in, so a count below n means the end of the file. An error gives -1
// even when some bytes had already arrived.
int64_t FileRead(int h, void* buf, size_t n)
{
    char* p = static_cast<char*>(buf);
    size_t done = 0;
    while (done < n) {
        ssize_t r = read(h, p + done, n - done);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return -1;
        if (r == 0)
            break;
        done += static_cast<size_t>(r);
    }
    return static_cast<int64_t>(done);
}

int64_t FileWrite(int h, const void* buf, size_t n)
{
    return WriteAll(h, static_cast<const char*>(buf), n) ? static_cast<int64_t>(n) : -1;
}

int64_t FileSize(int h)
{
    struct stat st;
    return fstat(h, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

bool FileTruncate(int h, int64_t length) { return length >= 0 && ftruncate(h, static_cast<off_t>(length)) == 0; }

bool FileFlush(int h) { return fsync(h) == 0; }

// Takes the access bits 4 (read) and 2 (write); any other bit is refused. Mode 0 asks just whether
// the path exists.
bool FileAccess(std::string_view path, int mode)
{
    if (path.empty() || (mode & ~6))
        return false;
    return access(OsPath(path).c_str(), mode) == 0;
}

bool CopyFile(std::string_view from, std::string_view to, bool failIfExists)
{
    int in = open(OsPath(from).c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat st;
    std::string target = OsPath(to);
    bool ok = fstat(in, &st) == 0 && S_ISREG(st.st_mode);
    if (ok && failIfExists) {
        // Exclusive creation: refuses atomically when the target exists.
        int out = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ok = out >= 0;
        if (ok) {
            ok = CopyContents(in, out, st);
            // A write error may show only at close, so its result counts. close stands first in
            // the condition so that it runs after a failed copy too.
            ok = close(out) == 0 && ok;
            if (!ok)
                unlink(target.c_str());
        }
    } else if (ok) {
        std::string tmp;
        int out = CreateTempBeside(target, tmp);
        ok = out >= 0;
        if (ok) {
            ok = CopyContents(in, out, st);
            ok = close(out) == 0 && ok && rename(tmp.c_str(), target.c_str()) == 0;
            if (!ok)
                unlink(tmp.c_str());
        }
    }
    close(in);
    return ok;
}

bool MoveFile(std::string_view from, std::string_view to)
{
    std::string src = OsPath(from), dst = OsPath(to);
    if (rename(src.c_str(), dst.c_str()) == 0)
        return true;
    // Across file systems a file is copied and the original removed.
    if (errno != EXDEV)
        return false;
    // The original goes only after a complete copy. When the unlink fails, the result is false and
    // both files exist.
    return CopyFile(from, to, false) && unlink(src.c_str()) == 0;
}

// lstat looks at the entry itself, so a symbolic link is removed and its target stays, even when
// that is a folder.
bool DeleteFile(std::string_view path)
{
    std::string p = OsPath(path);
    struct stat st;
    return lstat(p.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && unlink(p.c_str()) == 0;
}

bool CreateDirectory(std::string_view path) { return mkdir(OsPath(path).c_str(), 0777) == 0; }

bool RemoveDirectory(std::string_view path) { return rmdir(OsPath(path).c_str()) == 0; }

uint32_t GetFileAttributes(std::string_view path)
{
    std::string p = OsPath(path);
    struct stat st;
    if (stat(p.c_str(), &st) != 0)
        return INVALID_FILE_ATTRIBUTES;
    // Without a slash, find_last_of gives npos, and npos + 1 wraps to 0: the whole string is the
    // name.
    return AttributesOf(st, p.substr(p.find_last_of('/') + 1));
}

// Of the attributes, just the read-only one has an effect. Setting it turns 0664 into 0444;
// clearing it gives 0644, since only the owner's write bit comes back. A file that someone can
// already write keeps its mode.
bool SetFileAttributes(std::string_view path, uint32_t attributes)
{
    std::string p = OsPath(path);
    struct stat st;
    if (stat(p.c_str(), &st) != 0)
        return false;
    mode_t mode = st.st_mode & 07777;
    if (attributes & FILE_ATTRIBUTE_READONLY)
        mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    else if (!(mode & (S_IWUSR | S_IWGRP | S_IWOTH)))
        mode |= S_IWUSR;
    return chmod(p.c_str(), mode) == 0;
}

bool GetFileWriteTime(std::string_view path, int64_t& micros)
{
    struct stat st;
    if (stat(OsPath(path).c_str(), &st) != 0)
        return false;
    micros = StatTimeMicros(st);
    return true;
}

bool SetFileWriteTime(std::string_view path, int64_t micros)
{
    // Division rounds towards zero, but tv_nsec must not be negative. For -1 this gives 0 s and -1
    // us, corrected to -1 s and 999999 us.
    int64_t sec = micros / 1000000, us = micros % 1000000;
    if (us < 0) {
        us += 1000000;
        --sec;
    }
    struct timespec times[2];
    // Leaves the access time as it is.
    times[0].tv_nsec = UTIME_OMIT;
    times[0].tv_sec = 0;
    times[1].tv_sec = static_cast<time_t>(sec);
    times[1].tv_nsec = static_cast<long>(us * 1000);
    return utimensat(AT_FDCWD, OsPath(path).c_str(), times, 0) == 0;
}

std::vector<FindData> ListFiles(std::string_view pattern)
{
    std::vector<FindData> out;
    std::string pat(pattern);
    // Either separator splits folder from mask. The folder keeps its separator, so that "/x"
    // searches "/"; a pattern ending in one has an empty mask and finds nothing.
    size_t cut = pat.find_last_of("\\/");
    std::string folder = cut == std::string::npos ? "." : pat.substr(0, cut + 1);
    std::string mask = cut == std::string::npos ? pat : pat.substr(cut + 1);
    if (mask.empty())
        return out;
    // As on Windows, "*.*" also finds names without a dot.
    if (mask == "*.*")
        mask = "*";
    std::string dir = OsPath(folder);
    DIR* d = opendir(dir.c_str());
    if (!d)
        return out;
    if (dir.back() != '/')
        dir += '/';
    // The mask is matched against the program's form of the name, while the path is built from the
    // raw OS name. "." and ".." are listed too when the mask fits them.
    while (dirent* e = readdir(d)) {
        std::string name = ProgramText(e->d_name);
        if (!WildMatch(mask, name))
            continue;
        std::string full = dir + e->d_name;
        struct stat st;
        if (lstat(full.c_str(), &st) != 0)
            continue; // removed meanwhile
        bool link = S_ISLNK(st.st_mode);
        if (link)
            stat(full.c_str(), &st); // a dangling link keeps its own description
        FindData f;
        f.name = std::move(name);
        f.size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
        f.attributes = AttributesOf(st, e->d_name);
        // NORMAL may not stand beside another attribute, so it goes when the link flag is added.
        // The other attributes describe the link's target, if it has one.
        if (link)
            f.attributes = (f.attributes & ~FILE_ATTRIBUTE_NORMAL) | FILE_ATTRIBUTE_REPARSE_POINT;
        f.lastWrite = StatTimeMicros(st);
        out.push_back(std::move(f));
    }
    closedir(d);
    std::sort(out.begin(), out.end(), [](const FindData& a, const FindData& b) { return a.name < b.name; });
    return out;
}

// A listing taken once, in full, by FindFirstFile; files that come or go later do not change it.
// next is the index of the entry that FindNextFile hands out.
struct FindHandle {
    std::vector<FindData> entries;
    size_t next = 0;
};

FindHandle* FindFirstFile(std::string_view pattern, FindData& first)
{
    std::vector<FindData> all = ListFiles(pattern);
    if (all.empty())
        return nullptr;
    // Starts at 1 because entry 0 goes out through first. The handle belongs to the caller until
    // FindClose; when nothing matches there is none, and first is left alone.
    auto* h = new FindHandle{std::move(all), 1};
    first = h->entries[0];
    return h;
}

bool FindNextFile(FindHandle* h, FindData& next)
{
    if (!h || h->next >= h->entries.size())
        return false;
    next = h->entries[h->next++];
    return true;
}

void FindClose(FindHandle* h) { delete h; }

bool GetDiskFreeSpaceEx(std::string_view path, uint64_t* freeToCaller, uint64_t* total, uint64_t* totalFree)
{
    struct statvfs v;
    if (statvfs(OsPath(path.empty() ? std::string_view(".") : path).c_str(), &v) != 0)
        return false;
    // Block counts are in units of f_frsize, with f_bsize standing in when that is 0: 1000 blocks
    // of 4096 bytes make 4096000. f_bavail leaves out blocks reserved for privileged users, which
    // f_bfree includes.
    uint64_t unit = v.f_frsize ? v.f_frsize : v.f_bsize;
    if (freeToCaller)
        *freeToCaller = static_cast<uint64_t>(v.f_bavail) * unit;
    if (total)
        *total = static_cast<uint64_t>(v.f_blocks) * unit;
    if (totalFree)
        *totalFree = static_cast<uint64_t>(v.f_bfree) * unit;
    return true;
}

std::string GetMountPoint(std::string_view path)
{
    // Links must be resolved first, since the climb cuts names off the text and would otherwise
    // follow the wrong parents.
    char* real = realpath(OsPath(path.empty() ? std::string_view(".") : path).c_str(), nullptr);
    if (!real)
        return {};
    std::string at = real;
    free(real);
    struct stat st;
    if (stat(at.c_str(), &st) != 0)
        return {};
    const dev_t device = st.st_dev;
    // Climb while the parent lies on the same file system.
    while (at != "/") {
        const size_t slash = at.find_last_of('/');
        // The parent of "/home" is "/", not an empty string. With a file system mounted at
        // /mnt/usb, "/mnt/usb/a" climbs to "/mnt/usb" and stops, as /mnt lies on another device.
        const std::string parent = slash == 0 ? "/" : at.substr(0, slash);
        if (stat(parent.c_str(), &st) != 0 || st.st_dev != device)
            break;
        at = parent;
    }
    return ProgramText(at);
}

// On success the caller owns both the open, locked descriptor and the file, and must rename or
// remove it. On failure temp is empty.
int FileCreateTempBeside(std::string_view path, std::string& temp)
{
    std::string tmp;
    const int fd = CreateTempBeside(OsPath(path), tmp);
    temp = fd >= 0 ? ProgramText(tmp) : std::string();
    return fd;
}

bool ReadFileWhole(std::string_view path, std::string& bytes)
{
    int fd = open(OsPath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Cleared only once the file is open, so a failed open leaves bytes as it was; a failed read
    // leaves the part read so far.
    bytes.clear();
    char buf[65536];
    bool ok = true;
    for (;;) {
        ssize_t r = read(fd, buf, sizeof buf);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0) {
            ok = r == 0;
            break;
        }
        bytes.append(buf, static_cast<size_t>(r));
    }
    close(fd);
    return ok;
}

bool WriteFileAtomic(std::string_view path, std::string_view bytes)
{
    std::string target = OsPath(path);
    // Replace what a link points to, not the link.
    struct stat st;
    if (lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = realpath(target.c_str(), nullptr)) {
            target = real;
            free(real);
        }
    }
    // An existing file keeps its permissions through the replacement. A new one gets 0644 exactly,
    // because fchmod does not apply the umask.
    mode_t mode = stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    std::string tmp;
    int fd = CreateTempBeside(target, tmp);
    if (fd < 0)
        return false;
    // fsync comes before the rename, so that after a power cut the name does not lead to content
    // that had not reached the disk.
    bool ok = WriteAll(fd, bytes.data(), bytes.size()) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
    ok = close(fd) == 0 && ok && rename(tmp.c_str(), target.c_str()) == 0;
    if (!ok)
        unlink(tmp.c_str());
    return ok;
}

FolderLock::FolderLock(std::string_view fileInFolder, int timeoutMs)
{
    const std::string path = OsPath(fileInFolder);
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    fd_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0)
        return;
    // waited counts the sleeps, not real time. A timeout of 0 makes one try; 12 makes four, at 0,
    // 5, 10 and 15 ms. Running out of time leaves held_ unset.
    for (int waited = 0;; waited += 5) {
        if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            held_ = true;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            return;
        if (waited >= timeoutMs)
            return;
        usleep(5000);
    }
}

FolderLock::~FolderLock()
{
    if (fd_ >= 0)
        close(fd_);   // lets go of the lock
}

MappedFile::~MappedFile() { Close(); }

bool MappedFile::Open(std::string_view path, bool writable, size_t size)
{
    Close();
    int fd = open(OsPath(path).c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0;
    size_t length = ok ? static_cast<size_t>(st.st_size) : 0;
    // size can only enlarge the file, and only when writable; the added part reads as zeros.
    if (ok && writable && size > length) {
        ok = ftruncate(fd, static_cast<off_t>(size)) == 0;
        length = size;
    }
    // mmap refuses a length of 0, so an empty file counts as open with a null data_ and size 0.
    if (ok && length > 0) {
        void* p = mmap(nullptr, length, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
        ok = p != MAP_FAILED;
        if (ok) {
            data_ = p;
            size_ = length;
        }
    }
    close(fd); // the mapping keeps the file
    open_ = ok;
    return ok;
}

void MappedFile::Close()
{
    if (data_)
        munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
    open_ = false;
}

bool MappedFile::Flush() { return !data_ || msync(data_, size_, MS_SYNC) == 0; }

namespace {

// A room's blank bytes; a batch larger than this takes a room of its size.
constexpr size_t kRoom = 16 * 1024;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A byte-range lock of this open file: a read lock marks a room in use, and
// whoever cuts blank room asks for a write lock over it first.
bool RangeLock(int fd, short type, uint64_t from, uint64_t length)
{
    // This kind of lock belongs to the open file, not the process: two opens in one program
    // exclude each other, and closing another descriptor does not drop it. The call does not wait.
    // A length of 0 reaches to the end of the file, so (0, 0) covers it whole.
    struct flock lock{};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(from);
    lock.l_len = static_cast<off_t>(length);
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool WriteAllAt(int fd, const char* p, size_t n, uint64_t at)
{
    while (n > 0) {
        ssize_t w = pwrite(fd, p, n, static_cast<off_t>(at));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= static_cast<size_t>(w);
        at += static_cast<uint64_t>(w);
    }
    return true;
}

// Where the blank lines at the end of the file begin: just after the line
// break that ends its last line of text (0 when it holds none).
uint64_t BlankTailStart(int fd, uint64_t size)
{
    // Scans backwards block by block, keeping the earliest line break seen. For "ab\n  \n" the
    // breaks at 5 and then 2 are noted before "b" is met, so the result is 3. "ab  " has no break
    // after its text and gives its full size: nothing to cut.
    char block[4096];
    uint64_t breakAfter = size; // the first line break after the text seen so far
    for (uint64_t end = size; end > 0;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(end, sizeof block));
        end -= n;
        // A failed or short read reports no blank tail, so nothing is cut on doubt.
        if (pread(fd, block, n, static_cast<off_t>(end)) != static_cast<ssize_t>(n))
            return size;
        for (size_t i = n; i-- > 0;) {
            if (!IsBlank(block[i]))
                return breakAfter == size ? size : breakAfter + 1; // blanks before a break stay with the text's line
            if (block[i] == '\n')
                breakAfter = end + i;
        }
    }
    return 0;
}

} // namespace

LineAppender::~LineAppender() { Close(); }

bool LineAppender::Open(std::string_view path, std::string_view eol)
{
    Close();
    fd_ = open(OsPath(path).c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0)
        return false;
    eol_ = eol;
    // A room left by a program that was killed: no one holds it any more.
    flock(fd_, LOCK_EX);
    struct stat st;
    if (fstat(fd_, &st) == 0) {
        const uint64_t size = static_cast<uint64_t>(st.st_size), tail = BlankTailStart(fd_, size);
        // The write lock is refused while another open file holds a read lock on its room, so a
        // room in use is left alone. A failure here does not fail Open.
        if (tail < size && RangeLock(fd_, F_WRLCK, tail, size - tail)) {
            FileTruncate(fd_, static_cast<int64_t>(tail)); // uncut, it reads as blank lines
            RangeLock(fd_, F_UNLCK, 0, 0);
        }
    }
    flock(fd_, LOCK_UN);
    return true;
}

bool LineAppender::TakeRoom(size_t need)
{
    if (fd_ < 0 || mapless_)
        return false;
    // The line end after the blanks makes an unused rest read as one blank line. With "\n" a
    // standard room takes 16385 bytes.
    std::string blank(std::max(kRoom, need), ' ');
    blank += eol_;
    flock(fd_, LOCK_EX);
    struct stat st;
    bool ok = fstat(fd_, &st) == 0;
    // While this room is still the file's end, the next one goes on from its last line.
    const uint64_t size = ok ? static_cast<uint64_t>(st.st_size) : 0;
    // A room begun at 1000 with "\n" has roomEnd_ 17384 and file size 17385. If the size is still
    // that and next_ is 17000, the new room starts at 17000 over the unused blanks; if another
    // writer has added to the file, it starts at the new end.
    const uint64_t at = map_ && size == roomEnd_ + eol_.size() ? next_ : size;
    ok = ok && WriteAllAt(fd_, blank.data(), blank.size(), at);
    // Must come after at is worked out, because it resets next_ and roomEnd_.
    Unmap();
    if (ok) {
        const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
        // mmap needs an offset on a page boundary. With 4096-byte pages, at 17000 maps from 16384,
        // and the mapping is longer by the 616 bytes before the room.
        const uint64_t from = at / page * page;
        const size_t length = static_cast<size_t>(at + blank.size() - from);
        void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, static_cast<off_t>(from));
        if (p == MAP_FAILED) {
            // A file that cannot be mapped takes its lines by plain writes.
            mapless_ = true;
            FileTruncate(fd_, static_cast<int64_t>(at));
            ok = false;
        } else {
            map_ = static_cast<char*>(p);
            mapAt_ = from;
            mapSize_ = length;
            next_ = at;
            roomEnd_ = at + blank.size() - eol_.size();
            // The old room's lock goes before the new one is taken. flock is held throughout, so
            // an Open elsewhere cannot cut the blanks in between.
            RangeLock(fd_, F_UNLCK, 0, 0);
            RangeLock(fd_, F_RDLCK, at, blank.size());
        }
    }
    flock(fd_, LOCK_UN);
    return ok;
}

// The size is read under the same lock as the write, so that two writers do not pick the same
// place.
bool LineAppender::WriteAtEnd(std::string_view lines)
{
    if (fd_ < 0)
        return false;
    flock(fd_, LOCK_EX);
    const int64_t size = FileSize(fd_);
    const bool ok = size >= 0 && WriteAllAt(fd_, lines.data(), lines.size(), static_cast<uint64_t>(size));
    flock(fd_, LOCK_UN);
    return ok;
}

void LineAppender::Unmap()
{
    if (map_)
        munmap(map_, mapSize_);
    map_ = nullptr;
    mapSize_ = 0;
    mapAt_ = next_ = roomEnd_ = 0;
}

bool LineAppender::Flush() { return fd_ < 0 || fsync(fd_) == 0; }

void LineAppender::Close()
{
    // Whether a file can be mapped is found out anew for the next one opened.
    mapless_ = false;
    if (fd_ < 0)
        return;
    if (map_) {
        flock(fd_, LOCK_EX);
        // What is left of the room goes, unless another room was taken after it.
        if (FileSize(fd_) == static_cast<int64_t>(roomEnd_ + eol_.size()))
            FileTruncate(fd_, static_cast<int64_t>(next_));
        flock(fd_, LOCK_UN);
    }
    Unmap();
    close(fd_); // and with it the room's lock
    fd_ = -1;
}

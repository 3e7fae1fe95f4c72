#include "platform/Path.h"

#include "platform/FileTimeNs.h"
#include "platform/Text.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

bool Exists(const std::string& p)
{
    struct stat st;
    return lstat(p.empty() ? "." : p.c_str(), &st) == 0;
}

std::string Folded(std::string_view name)
{
    std::string key(name);
    for (char& c : key)
        c = ToLowerAscii(c);
    return key;
}

// The names of one folder by their folded spelling, kept while the folder is
// unchanged: a file that does not exist is looked up again at every use (an
// optional settings file on every fill) and would read its folder each time.
struct Listing {
    dev_t dev;
    ino_t ino;
    int64_t mtimeNs;
    int64_t ctimeNs;
    std::unordered_map<std::string, std::string> smallest; // folded name -> its smallest spelling
};

// A folder changed within this much of its listing may change again without
// a new time stamp; such a listing is not kept.
constexpr int64_t kClockSlackNs = 100'000'000;
constexpr size_t kMaxListings = 256;

std::mutex g_lock;
std::unordered_map<std::string, Listing> g_listings;

bool ReadListing(const std::string& folder, Listing& l)
{
    DIR* d = opendir(folder.empty() ? "." : folder.c_str());
    if (!d)
        return false;
    while (dirent* e = readdir(d)) {
        const std::string_view n = e->d_name;
        auto [it, added] = l.smallest.try_emplace(Folded(n), n);
        if (!added && n < it->second)
            it->second = n;
    }
    closedir(d);
    return true;
}

// The entry of folder whose name equals name without regard to ASCII case;
// the smallest such name when several differ only in case, so the choice
// does not depend on the order of the listing.
bool FindNoCase(const std::string& folder, const std::string& name, std::string& found)
{
    struct stat st;
    if (stat(folder.empty() ? "." : folder.c_str(), &st) != 0)
        return false;
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = g_listings.find(folder);
    Listing fresh;
    const Listing* l = it == g_listings.end() ? nullptr : &it->second;
    if (!l || l->dev != st.st_dev || l->ino != st.st_ino || l->mtimeNs != FileTimeNs(st.st_mtim) ||
        l->ctimeNs != FileTimeNs(st.st_ctim)) {
        fresh = {st.st_dev, st.st_ino, FileTimeNs(st.st_mtim), FileTimeNs(st.st_ctim), {}};
        if (!ReadListing(folder, fresh))
            return false;
        l = &fresh;
        const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
        if (std::max(fresh.mtimeNs, fresh.ctimeNs) + kClockSlackNs < now) {
            if (g_listings.size() >= kMaxListings)
                g_listings.clear();
            l = &g_listings.insert_or_assign(folder, std::move(fresh)).first->second;
        }
    }
    const auto hit = l->smallest.find(Folded(name));
    if (hit == l->smallest.end())
        return false;
    found = hit->second;
    return true;
}

} // namespace

std::string OsSpelling(std::string_view path)
{
    // Convert first: a GBK trail byte may be 0x5C, which is not a backslash.
    std::string p = GbkToUtf8(path);
    for (char& c : p)
        if (c == '\\')
            c = '/';
    return p;
}

std::string OsPath(std::string_view path)
{
    std::string p = OsSpelling(path);
    if (p.empty() || Exists(p))
        return p;
    // Mostly only the file itself is missing or spelled in another case.
    const size_t last = p.find_last_of('/');
    if (last != std::string::npos && last + 1 < p.size() && last > 0) {
        const std::string parent = p.substr(0, last);
        const std::string name = p.substr(last + 1);
        if (name != "." && name != ".." && Exists(parent)) {
            std::string found;
            return FindNoCase(parent, name, found) ? parent + '/' + found : p;
        }
    }

    std::string out = p[0] == '/' ? "/" : "";
    bool lookUp = true; // below a missing folder nothing can be found
    size_t i = 0;
    while (i < p.size()) {
        size_t slash = p.find('/', i);
        if (slash == std::string::npos)
            slash = p.size();
        std::string comp = p.substr(i, slash - i);
        i = slash + 1;
        if (comp.empty())
            continue;
        if (!out.empty() && out.back() != '/')
            out += '/';
        if (comp == "." || comp == ".." || !lookUp) {
            out += comp;
            continue;
        }
        std::string candidate = out + comp;
        if (Exists(candidate)) {
            out = std::move(candidate);
            continue;
        }
        std::string found;
        if (FindNoCase(out, comp, found)) {
            out += found;
        } else {
            out += comp;
            lookUp = false;
        }
    }
    if (p.back() == '/' && (out.empty() || out.back() != '/'))
        out += '/';
    return out;
}

std::string ProgramText(std::string_view osText) { return Utf8ToGbk(osText); }

std::string GetProgramFolder()
{
    std::vector<char> buf(4096);
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0)
        return GetWorkingFolder() + "/";
    std::string exe(buf.data(), static_cast<size_t>(n));
    return ProgramText(exe.substr(0, exe.rfind('/') + 1));
}

std::string GetWorkingFolder()
{
    std::vector<char> buf(4096);
    while (!getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE)
            return ".";
        buf.resize(buf.size() * 2);
    }
    return ProgramText(buf.data());
}

bool SetWorkingFolder(std::string_view path) { return chdir(OsPath(path).c_str()) == 0; }

namespace {

constexpr char kPrivatePrefix[] = "kesta-";
constexpr char kLockName[] = "/.lock";

std::string SharedTempFolder()
{
    const char* t = std::getenv("TMPDIR");
    std::string dir = (t && *t) ? t : "/tmp";
    if (dir.back() != '/')
        dir += '/';
    return dir;
}

std::mutex privateTempMutex;
std::string privateTemp;  // OS path with '/', empty until made
int privateTempLock = -1;
pid_t privateTempOwner = 0;

// A process forked from the one that made the folder has a folder of its own
// to make: it forgets the maker's, and leaves it and its lock alone.
void ForgetInheritedTempFolder()
{
    if (privateTemp.empty() || privateTempOwner == getpid())
        return;
    close(privateTempLock);
    privateTempLock = -1;
    privateTemp.clear();
}

// A folder whose lock no process holds was left by a terminal that ended
// without removing it. A lock younger than a few seconds may belong to a
// terminal between making its folder and locking it.
void RemoveAbandonedFolders(const std::string& base)
{
    DIR* d = opendir(base.c_str());
    if (!d)
        return;
    const uid_t me = geteuid();
    while (const dirent* e = readdir(d)) {
        if (std::string_view(e->d_name).substr(0, sizeof kPrivatePrefix - 1) != kPrivatePrefix)
            continue;
        const std::string dir = base + e->d_name;
        struct stat st;
        if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != me)
            continue;
        // Not blocking: a FIFO put in place of the lock would hold start-up until a writer came.
        const int fd = open((dir + kLockName).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat lk;
        const bool old = fstat(fd, &lk) == 0 && S_ISREG(lk.st_mode) && std::time(nullptr) - lk.st_mtime > 10;
        if (old && flock(fd, LOCK_EX | LOCK_NB) == 0) {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
        close(fd);
    }
    closedir(d);
}

}  // namespace

bool UsePrivateTempFolder()
{
    std::lock_guard lock(privateTempMutex);
    ForgetInheritedTempFolder();
    if (!privateTemp.empty())
        return true;
    const std::string base = SharedTempFolder();
    RemoveAbandonedFolders(base);
    std::string dir = base + kPrivatePrefix + "XXXXXX";
    if (!mkdtemp(dir.data()))
        return false;
    const int fd = open((dir + kLockName).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (fd >= 0)
            close(fd);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
        return false;
    }
    privateTempLock = fd;
    privateTemp = dir + '/';
    privateTempOwner = getpid();
    return true;
}

void RemovePrivateTempFolder()
{
    std::lock_guard lock(privateTempMutex);
    ForgetInheritedTempFolder();
    if (privateTemp.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(privateTemp, ignored);
    close(privateTempLock);
    privateTempLock = -1;
    privateTemp.clear();
}

std::string GetTempFolder()
{
    {
        std::lock_guard lock(privateTempMutex);
        ForgetInheritedTempFolder();
        if (!privateTemp.empty())
            return ProgramText(privateTemp);
    }
    return ProgramText(SharedTempFolder());
}

std::string GetPrivateDataFolder()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    std::string base;
    if (xdg && *xdg)
        base = xdg;
    else if (home && *home)
        base = std::string(home) + "/.local/share";
    else
        return {};
    mkdir(base.c_str(), 0700);
    const std::string dir = base + "/kesta";
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat st{};
    // Another user's folder, or one others can reach, is not private.
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
        return {};
    if ((st.st_mode & 077) != 0 && chmod(dir.c_str(), 0700) != 0)
        return {};
    return ProgramText(dir + "/");
}

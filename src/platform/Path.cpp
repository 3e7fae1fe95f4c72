#include "platform/Path.h"

#include "platform/Text.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace {

bool Exists(const std::string& p)
{
    struct stat st;
    return lstat(p.empty() ? "." : p.c_str(), &st) == 0;
}

// The entry of folder whose name equals name without regard to ASCII case;
// the smallest such name when several differ only in case, so the choice
// does not depend on the order of the listing.
bool FindNoCase(const std::string& folder, const std::string& name, std::string& found)
{
    DIR* d = opendir(folder.empty() ? "." : folder.c_str());
    if (!d)
        return false;
    bool any = false;
    while (dirent* e = readdir(d)) {
        std::string_view n = e->d_name;
        if (EqualsNoCase(n, name) && (!any || n < found)) {
            found = n;
            any = true;
        }
    }
    closedir(d);
    return any;
}

} // namespace

std::string OsPath(std::string_view path)
{
    // Convert first: a GBK trail byte may be 0x5C, which is not a backslash.
    std::string p = GbkToUtf8(path);
    for (char& c : p)
        if (c == '\\')
            c = '/';
    if (p.empty() || Exists(p))
        return p;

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

std::string GetTempFolder()
{
    const char* t = std::getenv("TMPDIR");
    std::string dir = (t && *t) ? t : "/tmp";
    if (dir.back() != '/')
        dir += '/';
    return ProgramText(dir);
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

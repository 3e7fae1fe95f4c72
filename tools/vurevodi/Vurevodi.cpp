// Stand-in of the trade-log library: each log is a text file with one line
// per record, "<local date and time>\t<event id>\t<text>[\t<text>...]".
// Texts are written as the program passes them (GBK bytes).
// VUREVODI_VERSION, when set, replaces the version it reports (tests use it
// to present a library of the wrong version).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

enum Error { kBadPath = 1, kCannotOpen = 2, kBadHandle = 3, kTooMany = 4 };
constexpr int kMaxLogs = 64;

std::mutex g_mutex;
FILE* g_logs[kMaxLogs] = {};

FILE* LogOf(int handle)
{
    return handle >= 1 && handle <= kMaxLogs ? g_logs[handle - 1] : nullptr;
}

// The program passes its own paths: backslashes separate folders.
std::string OsPath(const char* path)
{
    std::string os = path;
    for (char& c : os)
        if (c == '\\')
            c = '/';
    return os;
}

// One record per line: line breaks inside a text become blanks.
std::string OneLine(const char* text)
{
    std::string s = text ? text : "";
    for (char& c : s)
        if (c == '\r' || c == '\n')
            c = ' ';
    return s;
}

void WriteRecord(int handle, int eventId, const char* const* texts, int count)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    FILE* f = LogOf(handle);
    if (!f)
        return;
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local;
    localtime_r(&ts.tv_sec, &local);
    char stamp[40];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::string line = std::string(stamp) + "." + std::to_string(1000 + ts.tv_nsec / 1000000).substr(1) + "\t" +
                       std::to_string(eventId);
    for (int i = 0; i < count; ++i)
        line += "\t" + OneLine(texts[i]);
    line += "\n";
    std::fwrite(line.data(), 1, line.size(), f);
    std::fflush(f);
}

} // namespace

EXPORT int GetDllVersion()
{
    const char* forced = std::getenv("VUREVODI_VERSION");
    return forced && *forced ? std::atoi(forced) : 1;
}

// mode 1 appends to an existing log.
EXPORT int Open(const char* path, int mode, int* handle)
{
    if (!handle)
        return kBadHandle;
    *handle = 0;
    if (!path || !*path)
        return kBadPath;
    std::lock_guard<std::mutex> lock(g_mutex);
    int slot = 0;
    while (slot < kMaxLogs && g_logs[slot])
        ++slot;
    if (slot == kMaxLogs)
        return kTooMany;
    FILE* f = std::fopen(OsPath(path).c_str(), mode == 1 ? "ab" : "wb");
    if (!f)
        return kCannotOpen;
    g_logs[slot] = f;
    *handle = slot + 1;
    return 0;
}

EXPORT void Close(int handle)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (FILE* f = LogOf(handle)) {
        std::fclose(f);
        g_logs[handle - 1] = nullptr;
    }
}

// GBK texts, as the program shows them.
EXPORT const char* GetErrorMsg(int code)
{
    switch (code) {
    case kBadPath: return "\xC8\xD5\xD6\xBE\xC2\xB7\xBE\xB6\xCE\xAA\xBF\xD5"; // 日志路径为空
    case kCannotOpen: return "\xCE\xDE\xB7\xA8\xB4\xF2\xBF\xAA\xC8\xD5\xD6\xBE\xCE\xC4\xBC\xFE"; // 无法打开日志文件
    case kBadHandle: return "\xC8\xD5\xD6\xBE\xBE\xE4\xB1\xFA\xCE\xDE\xD0\xA7"; // 日志句柄无效
    case kTooMany: return "\xB4\xF2\xBF\xAA\xB5\xC4\xC8\xD5\xD6\xBE\xCC\xAB\xB6\xE0"; // 打开的日志太多
    default: return "\xCE\xB4\xD6\xAA\xB4\xED\xCE\xF3"; // 未知错误
    }
}

EXPORT void Log(int handle, int eventId, const char* text, int, int)
{
    WriteRecord(handle, eventId, &text, 1);
}

EXPORT void Logs(int handle, int eventId, const char** texts, int count, int, int)
{
    if (texts && count > 0)
        WriteRecord(handle, eventId, texts, count);
}

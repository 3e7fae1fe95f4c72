// Fatal signals, the program file, exception boxes and web links.
#include "platform/Crash.h"

#include "platform/MessageBox.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "platform/VclForms.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// Set by the build through the linker when the program has a version.
extern "C" __attribute__((weak)) const char kt_program_version[];

namespace {

// Handles matters of the whole process: fatal signals and their report, the program's path and
// version, child processes, exception boxes and the opening of links and folders.
// InstallCrashHandler has to run early, because it fills g_programPath, which the report prints
// and RunProgramAndWait starts by default. On a fatal signal OnFatalSignal calls the installed
// handler once and then ends the process. The report text goes out through fixed buffers and plain
// write calls, since the heap may be unusable at that point.
CrashHandler g_crashHandler = nullptr;
volatile sig_atomic_t g_crashing = 0;
char g_programPath[1024];  // resolved before any crash: the handler cannot allocate
ShellOpenHook g_openHook;

const int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

void OnFatalSignal(int sig)
{
    if (g_crashing)
        ExitProcessNow(128 + sig);  // a fault inside the handler
    g_crashing = 1;
    if (g_crashHandler)
        g_crashHandler(sig);
    // This follows the shell's convention for death by a signal: SIGSEGV, 11 on Linux, gives 139.
    ExitProcessNow(128 + sig);
}

void PutText(int fd, const char* s)
{
    size_t n = std::strlen(s);
    while (n > 0) {
        // write may take only part of the text, so the loop goes on with the rest; an error or
        // zero gives up.
        const ssize_t w = write(fd, s, n);
        if (w <= 0)
            return;
        s += w;
        n -= static_cast<size_t>(w);
    }
}

void PutNumber(int fd, long long v)
{
    char buf[24];
    int i = sizeof buf - 1;
    buf[i] = 0;
    const bool negative = v < 0;
    // Negated as an unsigned value, because the smallest long long has no positive counterpart.
    unsigned long long u = negative ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    // Digits are filled in from the end backwards, at least one, so 0 prints as "0". For -42 the
    // '2' goes to index 22, the '4' to 21 and the sign to 20.
    do {
        buf[--i] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u && i > 1);
    if (negative)
        buf[--i] = '-';
    PutText(fd, buf + i);
}

}  // namespace

std::string GetProgramFilePath()
{
    char buf[4096];
    // readlink adds no closing zero, so one byte is kept free for it.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    buf[n] = 0;
    return ProgramText(buf);
}

bool GetProgramFileVersion(uint16_t version[4])
{
    // The symbol is weak: its address is null when the build did not supply it.
    if (kt_program_version == nullptr || !kt_program_version[0])
        return false;
    unsigned v[4] = {};
    // Three parts are enough: "1.2.3" gives 1, 2, 3 and 0.
    if (std::sscanf(kt_program_version, "%u.%u.%u.%u", &v[0], &v[1], &v[2], &v[3]) < 3)
        return false;
    for (int i = 0; i < 4; ++i)
        version[i] = static_cast<uint16_t>(v[i]);
    return true;
}

void InstallCrashHandler(CrashHandler handler)
{
    g_crashHandler = handler;
    const ssize_t n = readlink("/proc/self/exe", g_programPath, sizeof g_programPath - 1);
    g_programPath[n > 0 ? n : 0] = 0;
    // After a stack overflow the normal stack has no room for a handler, so SA_ONSTACK moves it to
    // this one. The setting belongs to the calling thread only.
    static char altStack[64 * 1024];
    stack_t ss{};
    ss.ss_sp = altStack;
    ss.ss_size = sizeof altStack;
    sigaltstack(&ss, nullptr);
    struct sigaction sa{};
    sa.sa_handler = OnFatalSignal;
    sa.sa_flags = SA_ONSTACK;
    // The handler blocks no further signals, so a different fatal signal raised inside it still
    // arrives and meets the g_crashing check.
    sigemptyset(&sa.sa_mask);
    for (int sig : kFatalSignals)
        sigaction(sig, &sa, nullptr);
}

namespace {

void WriteCrashReport(int fd, int sig)
{
    PutText(fd, "signal ");
    PutNumber(fd, sig);
    PutText(fd, " (");
    PutText(fd, sig == SIGSEGV ? "segmentation fault"
                : sig == SIGBUS ? "bus error"
                : sig == SIGILL ? "illegal instruction"
                : sig == SIGFPE ? "floating-point error"
                : sig == SIGABRT ? "abort"
                                 : "signal");
    PutText(fd, ")\nprocess ");
    PutNumber(fd, getpid());
    PutText(fd, ", thread ");
    PutNumber(fd, static_cast<long long>(syscall(SYS_gettid)));
    PutText(fd, "\nprogram ");
    PutText(fd, g_programPath);
    PutText(fd, "\n\nstack:\n");
    void* frames[64];
    const int count = backtrace(frames, 64);
    // Unlike backtrace_symbols, this form writes straight to the file and does not allocate the
    // names.
    backtrace_symbols_fd(frames, count, fd);
    // The mapped modules: names and address ranges only.
    PutText(fd, "\nmodules:\n");
    const int maps = open("/proc/self/maps", O_RDONLY);
    if (maps < 0)
        return;
    char line[512];
    size_t used = 0;
    char c;
    while (read(maps, &c, 1) == 1) {
        if (c != '\n') {
            // Longer lines are cut at 511 bytes and the rest is dropped up to the newline.
            if (used < sizeof line - 1)
                line[used++] = c;
            continue;
        }
        line[used] = 0;
        used = 0;
        // address perms offset dev inode path: keep executable mappings of files
        const char* slash = std::strchr(line, '/');
        const char* perms = std::strchr(line, ' ');
        // perms points at the blank before the permissions, so in " r-xp" index 3 is the x.
        // Mappings without a slash have no file path and are left out.
        if (slash && perms && perms[3] == 'x') {
            write(fd, line, static_cast<size_t>(perms - line));
            PutText(fd, " ");
            PutText(fd, slash);
            PutText(fd, "\n");
        }
    }
    close(maps);
}

}  // namespace

bool WriteCrashReportFile(const char* osPath, int sig)
{
    char folder[1024];
    const size_t n = std::strlen(osPath);
    if (n >= sizeof folder)
        return false;
    std::memcpy(folder, osPath, n + 1);
    // Only the last folder is created, so its parent must exist. The result is not checked: an
    // existing folder makes mkdir fail, and open decides anyway.
    if (char* slash = std::strrchr(folder, '/'); slash && slash != folder) {
        *slash = 0;
        mkdir(folder, 0755);
    }
    const int fd = open(osPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    WriteCrashReport(fd, sig);
    close(fd);
    return true;
}

void DieWithCoreDump(int sig)
{
    struct rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
    setrlimit(RLIMIT_CORE, &unlimited);
    // Inside its own handler the signal is blocked and raise would only leave it pending, so the
    // default action is restored and the signal unblocked first.
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    ExitProcessNow(128 + sig);
}

// arguments is the whole argv, program name first and a null pointer last. The result is the
// child's exit code, 128 plus the signal number when a signal ended it, or -1 when fork or the
// wait failed.
int RunProgramAndWait(const char* osProgram, const char* const* arguments)
{
    const char* program = osProgram ? osProgram : g_programPath;
    if (!program[0])
        return -1;
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        // argv of execv is not const-qualified; it is not written to.
        execv(program, const_cast<char* const*>(arguments));
        // Reached only when execv fails. _exit keeps the child from running the parent's exit
        // handlers or flushing its copied buffers; 127 is the shell's code for a command that
        // cannot be found.
        _exit(127);
    }
    int status = 0;
    // A signal may interrupt the wait, which is then simply repeated.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void ExitProcessNow(int code) { _exit(code); }

void OutputDebugString(const char* text)
{
    PutText(2, text ? text : "");
    PutText(2, "\n");
}

void ShowException(const std::exception& e) { ShowException(e.what()); }

void ShowException(const char* message)
{
    // The application's title is the box's caption, as the application object shows it.
    const std::string caption = Application && !Application->Title.empty() ? Application->Title : "kesta";
    MessageBox(nullptr, message ? message : "", caption.c_str(), MB_OK | MB_ICONERROR | MB_TOPMOST);
}

ShellOpenHook SetShellOpenHook(ShellOpenHook hook)
{
    // The previous hook is returned, so a caller can restore it.
    std::swap(g_openHook, hook);
    return hook;
}

bool ShellOpenUrl(const std::string& url)
{
    const QUrl u = QUrl(QString::fromStdString(GbkToUtf8(url)).trimmed(),
                        QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    // Other schemes, file: among them, are refused; folders have their own function below.
    if (!u.isValid() || (scheme != "http" && scheme != "https" && scheme != "mailto"))
        return false;
    // A mailto address has no host, so only the web schemes need one.
    if ((scheme == "http" || scheme == "https") && u.host().isEmpty())
        return false;
    if (g_openHook)
        return g_openHook(u.toString(QUrl::FullyEncoded).toStdString());
    return QDesktopServices::openUrl(u);
}

bool ShellOpenFolder(const std::string& path)
{
    const QString folder = QString::fromStdString(OsPath(path));
    // A path to a plain file is refused, so no document or program is opened this way.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    // A relative path is made absolute first, because the file URL has to stand without the
    // current folder.
    const QUrl u = QUrl::fromLocalFile(QFileInfo(folder).absoluteFilePath());
    if (g_openHook)
        return g_openHook(u.toString(QUrl::FullyEncoded).toStdString());
    return QDesktopServices::openUrl(u);
}

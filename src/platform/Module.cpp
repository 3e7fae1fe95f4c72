/*
 * Loads shared libraries and runs child processes behind Win32-style functions. Both turn a
 * Windows name into OS paths through Candidates; libraries then go to dlopen, and programs go
 * through Spawn to posix_spawn. Spawn returns a heap-allocated ProcessHandle, in which Reap stores
 * the exit status, because the system hands that out only once. The handle has no lock of its own,
 * and CloseProcess frees it, so that must be the last call made with it.
 */
#include "platform/Module.h"

#include "platform/Path.h"
#include "platform/Text.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace {

// Follows symbolic links, so a link to a file counts and a folder does not.
bool IsRegularFile(const std::string& os)
{
    struct stat st;
    return stat(os.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool EndsWithNoCase(const std::string& s, std::string_view suffix)
{
    return s.size() >= suffix.size() && EqualsNoCase(std::string_view(s).substr(s.size() - suffix.size()), suffix);
}

// OS paths to try for a program name: without a folder in the program's
// folder, else from the working folder; each as the candidates name them.
std::vector<std::string> Candidates(const std::string& name, std::string_view windowsSuffix,
                                    std::initializer_list<std::string_view> forms)
{
    size_t cut = name.find_last_of("\\/");
    std::string folder = cut == std::string::npos ? GetProgramFolder() : name.substr(0, cut + 1);
    std::string base = cut == std::string::npos ? name : name.substr(cut + 1);
    // Removed whatever its case, so "X.DLL" and "X" lead to the same candidates.
    if (EndsWithNoCase(base, windowsSuffix))
        base.resize(base.size() - windowsSuffix.size());
    std::vector<std::string> out;
    for (std::string_view form : forms) {
        // The '%' in a form stands for the base name: "lib%.so" with "X" gives "libX.so". OsPath
        // then settles separators and the case of names on disk.
        std::string os = OsPath(folder + std::string(form.substr(0, form.find('%'))) + base +
                                std::string(form.substr(form.find('%') + 1)));
        // dlopen and exec search the system's paths for a name without a '/'.
        if (os.find('/') == std::string::npos)
            os = "./" + os;
        out.push_back(os);
    }
    return out;
}

// The first existing file wins, so "X.so" is preferred to "libX.so", and that to a file called
// plain "X".
std::string FindLibrary(const char* name)
{
    if (!name || !*name)
        return {};
    for (const std::string& os : Candidates(name, ".dll", {"%.so", "lib%.so", "%"}))
        if (IsRegularFile(os))
            return os;
    return {};
}

} // namespace

void* LoadLibrary(const char* name)
{
    std::string os = FindLibrary(name);
    // RTLD_NOW makes a library with unresolved functions fail here, with null, rather than at a
    // later call. RTLD_LOCAL keeps its symbols from satisfying other libraries.
    return os.empty() ? nullptr : dlopen(os.c_str(), RTLD_NOW | RTLD_LOCAL);
}

// The result stays valid only as long as somebody else's reference keeps the library loaded.
void* GetModuleHandle(const char* name)
{
    std::string os = FindLibrary(name);
    if (os.empty())
        return nullptr;
    void* h = dlopen(os.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    // Without taking a reference of our own, as GetModuleHandle takes none.
    if (h)
        dlclose(h);
    return h;
}

void* GetProcAddress(void* module, const char* name)
{
    return module && name ? dlsym(module, name) : nullptr;
}

bool FreeLibrary(void* module) { return module && dlclose(module) == 0; }

std::vector<std::string> SplitCommandLine(const char* commandLine)
{
    std::vector<std::string> args;
    if (!commandLine)
        return args;
    const char* p = commandLine;
    for (;;) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (!*p)
            break;
        std::string arg;
        bool quoted = false;
        while (*p && (quoted || (*p != ' ' && *p != '\t'))) {
            if (*p == '\\') {
                // Counts the whole run, since its meaning depends on what follows. Before a quote
                // each pair gives one backslash and an odd one makes the quote literal: a\\"b c"
                // becomes the single argument a\b c, and \" becomes a plain quote. Elsewhere, as
                // in C:\dir, all are kept.
                size_t n = 0;
                while (*p == '\\') {
                    ++n;
                    ++p;
                }
                if (*p == '"') {
                    arg.append(n / 2, '\\');
                    if (n % 2) {
                        arg += '"';
                        ++p;
                    }
                } else {
                    arg.append(n, '\\');
                }
            } else if (*p == '"') {
                // The group stays open after a doubled quote: "a""b" gives a"b.
                if (quoted && p[1] == '"') {
                    arg += '"';
                    p += 2;
                } else {
                    quoted = !quoted;
                    ++p;
                }
            } else {
                arg += *p++;
            }
        }
        // Also reached with an empty arg, so "" on the command line passes an empty argument. An
        // unclosed quote runs to the end of the text.
        args.push_back(std::move(arg));
    }
    return args;
}

// Once ended is set, pid must not be waited for again: the system may give the number to another
// process.
struct ProcessHandle {
    pid_t pid;
    bool ended = false;
    // STILL_ACTIVE is 259 and cannot be mistaken for a real result, as exit statuses are at most
    // 255 and signal codes start from 128 and stay well below it.
    uint32_t code = STILL_ACTIVE;
};

namespace {

// Collects the exit status without blocking unless asked to.
bool Reap(ProcessHandle* h, bool block)
{
    if (h->ended)
        return true;
    int status = 0;
    pid_t r;
    do
        r = waitpid(h->pid, &status, block ? 0 : WNOHANG);
    while (r < 0 && errno == EINTR);
    // Zero means still running and -1 an error; both leave the handle as it was.
    if (r != h->pid)
        return false;
    h->ended = true;
    // An exit with 3 gives 3; an end by signal 9 gives 137.
    h->code = WIFEXITED(status) ? static_cast<uint32_t>(WEXITSTATUS(status))
                                : 128u + static_cast<uint32_t>(WTERMSIG(status));
    return true;
}

} // namespace

namespace {

ProcessHandle* Spawn(const char* program, const char* commandLine, const char* workingFolder,
                     const std::string* input)
{
    std::vector<std::string> args = SplitCommandLine(commandLine);
    std::string name;
    // With a program given, every word of commandLine is an argument. Without one the first word
    // names the program and is taken out, because the resolved path becomes argv[0] below.
    if (program && *program) {
        name = program;
    } else {
        if (args.empty())
            return nullptr;
        name = args.front();
        args.erase(args.begin());
    }
    std::string exe;
    // "Y.exe" tries "Y" first and then "Y.exe"; a file without execute permission is passed over.
    for (const std::string& os : Candidates(name, ".exe", {"%", "%.exe"}))
        if (IsRegularFile(os) && access(os.c_str(), X_OK) == 0) {
            exe = os;
            break;
        }
    if (exe.empty())
        return nullptr;

    // The child enters its working folder before it starts the program.
    if (char* real = realpath(exe.c_str(), nullptr)) {
        exe = real;
        free(real);
    }
    std::vector<std::string> argv{exe};
    for (const std::string& a : args)
        argv.push_back(GbkToUtf8(a));
    // Pointers are taken only once argv is complete, since adding a string may move the others'
    // text.
    std::vector<char*> cargv;
    for (std::string& a : argv)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipeFds[2] = {-1, -1};
    if (input) {
        // Close-on-exec leaves the child with just the copy made as its standard input. If it kept
        // the write end as well, it would never see the end of the input.
        if (pipe2(pipeFds, O_CLOEXEC) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            return nullptr;
        }
        posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
    }
    std::string dir = workingFolder && *workingFolder ? OsPath(workingFolder) : std::string();
    if (!dir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    // The child starts with default signal handling and nothing blocked,
    // whatever this process set up for its sockets and threads.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    // Takes exe as a path without searching PATH, and returns the error number itself instead of
    // setting errno.
    int rc = posix_spawn(&pid, exe.c_str(), &actions, &attr, cargv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (input) {
        // Written while this end still holds the read side: no SIGPIPE, and a
        // short text fits the pipe's buffer for the child to read at leisure.
        if (rc == 0)
            for (size_t done = 0; done < input->size();) {
                const ssize_t n = write(pipeFds[1], input->data() + done, input->size() - done);
                if (n <= 0)
                    break;
                done += size_t(n);
            }
        close(pipeFds[0]);
        // With the last write end closed, the child reads end of file after the text.
        close(pipeFds[1]);
    }
    if (rc != 0)
        return nullptr;
    return new ProcessHandle{pid};
}

} // namespace

ProcessHandle* CreateProcess(const char* program, const char* commandLine, const char* workingFolder)
{
    return Spawn(program, commandLine, workingFolder, nullptr);
}

ProcessHandle* CreateProcessWithInput(const char* program, const char* commandLine, const char* workingFolder,
                                      const std::string& input)
{
    return Spawn(program, commandLine, workingFolder, &input);
}

bool WaitForProcess(ProcessHandle* h, uint32_t timeoutMs)
{
    if (!h)
        return false;
    if (timeoutMs == INFINITE)
        return Reap(h, true);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Asked before the deadline is checked, so a timeout of 0 still makes one test.
        if (Reap(h, false))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool GetExitCodeProcess(ProcessHandle* h, uint32_t* code)
{
    if (!h || !code)
        return false;
    // The result is not needed: for a running process code still holds STILL_ACTIVE. True from
    // this function means only that both pointers were given, not that the process ended.
    Reap(h, false);
    *code = h->code;
    return true;
}

void CloseProcess(ProcessHandle* h)
{
    if (!h)
        return;
    if (!Reap(h, false)) {
        // Reap it when it ends, so that it leaves no zombie behind.
        pid_t pid = h->pid;
        // Copies the pid, because h is deleted below while the thread may still be waiting.
        std::thread([pid] {
            int status;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }
    delete h;
}

uint32_t GetCurrentProcessId() { return static_cast<uint32_t>(getpid()); }

unsigned GetProcessorCount()
{
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf returns -1 when it cannot tell; callers still get at least 1.
    return n > 0 ? static_cast<unsigned>(n) : 1u;
}

unsigned GetProcessProcessorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // Fails, for example, when the kernel's mask is larger than cpu_set_t; the count of online
    // processors then stands in.
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return GetProcessorCount();
    const int n = CPU_COUNT(&set);
    return n > 0 ? static_cast<unsigned>(n) : 1u;
}

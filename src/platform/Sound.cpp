/*
 * Plays wave files and beeps by spawning an external command-line player and keeping its process
 * id until it is reaped. PlaySound and Beep first offer the call to the hook; if none is set,
 * PlaySound checks the file, while Beep synthesises a tone into a temporary wave file, and both
 * hand the path to Play. Play starts the process and, unless asked to be asynchronous, waits for
 * it. The hook and the set of running players are shared between threads under one mutex, which
 * StopSounds takes too.
 */
#include "platform/Sound.h"

#include "platform/Path.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <set>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::mutex g_lock;
SoundHook g_hook;
std::set<pid_t> g_players; // started and not yet reaped

// The first of the known players on the PATH, or "".
std::string FindPlayer()
{
    // Searched once per process and kept, even when empty, so a later change of PATH goes
    // unnoticed. The name loop is the outer one: aplay in the last directory wins over paplay in
    // the first.
    static const std::string found = [] {
        const char* path = std::getenv("PATH");
        if (!path)
            return std::string();
        std::vector<std::string> dirs;
        std::string p = path;
        for (size_t start = 0;;) {
            size_t end = p.find(':', start);
            dirs.push_back(p.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        for (const char* name : {"aplay", "paplay", "pw-play"})
            for (const std::string& d : dirs) {
                if (d.empty())
                    continue;
                std::string candidate = d + "/" + name;
                if (access(candidate.c_str(), X_OK) == 0)
                    return candidate;
            }
        return std::string();
    }();
    return found;
}

void ReapFinished()
{
    // waitpid gives 0 only while the child still runs; its id (ended) or -1 (no longer ours to
    // wait for) both drop the entry. The caller holds g_lock.
    for (auto it = g_players.begin(); it != g_players.end();) {
        int status = 0;
        if (waitpid(*it, &status, WNOHANG) != 0)
            it = g_players.erase(it);
        else
            ++it;
    }
}

// Starts the player on an OS path; -1 when it could not start.
pid_t StartPlayer(const std::string& osFile)
{
    const std::string player = FindPlayer();
    if (player.empty())
        return -1;
    std::string quiet = player.find("aplay") != std::string::npos ? "-q" : "";
    // argv only borrows the characters of player, quiet and osFile, so these strings must outlive
    // the spawn call.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(player.c_str()));
    if (!quiet.empty())
        argv.push_back(quiet.data());
    argv.push_back(const_cast<char*>(osFile.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, player.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

bool Play(const std::string& osFile, bool async)
{
    pid_t pid;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        ReapFinished();
        pid = StartPlayer(osFile);
        if (pid < 0)
            return false;
        g_players.insert(pid);
    }
    // An asynchronous player stays in g_players until a later Play or StopSounds reaps it.
    if (async)
        return true;
    int status = 0;
    pid_t done = waitpid(pid, &status, 0);
    std::lock_guard<std::mutex> hold(g_lock);
    if (done == pid)
        g_players.erase(pid);
    return done == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Put16(std::string& s, uint16_t v)
{
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
}

void Put32(std::string& s, uint32_t v)
{
    Put16(s, static_cast<uint16_t>(v & 0xFFFF));
    Put16(s, static_cast<uint16_t>(v >> 16));
}

} // namespace

std::string MakeToneWave(unsigned frequencyHz, unsigned durationMs, unsigned sampleRate)
{
    // The product is 64-bit because at 22050 Hz it would pass 32 bits after about 194 seconds. 100
    // ms gives 2205 samples, so 4410 data bytes and a RIFF size of 4446, which leaves out the
    // first 8 bytes of the file.
    const uint32_t samples = static_cast<uint32_t>(uint64_t(sampleRate) * durationMs / 1000);
    std::string w = "RIFF";
    Put32(w, 36 + samples * 2);
    w += "WAVEfmt ";
    Put32(w, 16);
    Put16(w, 1); // PCM
    Put16(w, 1); // mono
    Put32(w, sampleRate);
    Put32(w, sampleRate * 2);
    Put16(w, 2);
    Put16(w, 16);
    w += "data";
    Put32(w, samples * 2);
    const double step = 2 * M_PI * frequencyHz / sampleRate;
    // At 22050 Hz this is 110 samples; the limit of half the tone keeps the two ramps of a short
    // one from overlapping.
    const uint32_t fade = std::min<uint32_t>(samples / 2, sampleRate / 200); // 5 ms against clicks
    for (uint32_t i = 0; i < samples; ++i) {
        double gain = 0.5;
        if (i < fade)
            gain *= double(i) / fade;
        else if (samples - i < fade)
            gain *= double(samples - i) / fade;
        Put16(w, static_cast<uint16_t>(static_cast<int16_t>(std::lround(gain * 32767 * std::sin(step * i)))));
    }
    return w;
}

namespace {

// True when the seam took the call.
bool Hooked(const SoundCall& call)
{
    // The hook runs with this non-recursive lock held, so it must not call back into PlaySound,
    // Beep, StopSounds or SetSoundHook.
    std::lock_guard<std::mutex> hold(g_lock);
    if (!g_hook)
        return false;
    g_hook(call);
    return true;
}

} // namespace

bool PlaySound(const char* fileName, void*, unsigned flags)
{
    if (!fileName || !*fileName)
        return false;
    const bool async = (flags & SND_ASYNC) != 0;
    SoundCall call;
    call.file = fileName;
    call.async = async;
    if (Hooked(call))
        return true;
    const std::string os = OsPath(fileName);
    struct stat st;
    if (stat(os.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return Play(os, async);
}

bool Beep(unsigned frequencyHz, unsigned durationMs)
{
    SoundCall call;
    call.frequency = frequencyHz;
    call.duration = durationMs;
    if (Hooked(call))
        return true;
    if (FindPlayer().empty())
        return false;
    // One file per tone and process, written once.
    const std::string os = OsPath(GetTempFolder() + "kt-beep-" + std::to_string(getpid()) + "-" +
                                  std::to_string(frequencyHz) + "-" + std::to_string(durationMs) + ".wav");
    struct stat st;
    // The tone is written under a temporary name and renamed when complete, so a file found under
    // the final name can be reused as it is.
    if (stat(os.c_str(), &st) != 0) {
        const std::string bytes = MakeToneWave(frequencyHz, durationMs);
        const std::string tmp = os + ".tmp";
        int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0)
            return false;
        bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        close(fd);
        if (!ok || rename(tmp.c_str(), os.c_str()) != 0) {
            unlink(tmp.c_str());
            return false;
        }
    }
    return Play(os, false);
}

void StopSounds()
{
    std::lock_guard<std::mutex> hold(g_lock);
    // All are signalled before the first wait, so they shut down side by side.
    for (pid_t pid : g_players)
        kill(pid, SIGTERM);
    for (pid_t pid : g_players) {
        int status = 0;
        waitpid(pid, &status, 0);
    }
    g_players.clear();
}

// Returns the previous hook so that a caller can put it back; an empty one restores real playback.
SoundHook SetSoundHook(SoundHook hook)
{
    std::lock_guard<std::mutex> hold(g_lock);
    SoundHook old = std::move(g_hook);
    g_hook = std::move(hook);
    return old;
}

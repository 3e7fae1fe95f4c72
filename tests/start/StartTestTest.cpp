/*
 * Runs the fork client and a probe program as real child processes and checks that a served test
 * can't be told from one started directly. Spawn starts a program on pipes; RunToEnd builds on it
 * to feed input, collect both output streams and take the wait status. The test that kills its
 * client uses Spawn alone, because it has to act while the program still runs. Process ids printed
 * by the probe show who started it: a server, or the client itself after falling back.
 */
#include "start/TestForks.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "support/TempFolder.h"

namespace {

const std::string kClient = std::string(KT_BUILD_DIR) + "/tests/kt_test_start";
const std::string kProbe = std::string(KT_BUILD_DIR) + "/tests/kt_fork_probe";

// The caller's ends of the pipes: in is written, out and err are read. The caller closes them and
// waits for pid, which stays -1 when no process was started.
struct Started {
    pid_t pid = -1;
    int in = -1, out = -1, err = -1;
};

// Starts argv[0] with argv in folder, its streams on pipes, with extra "NAME=value" settings.
Started Spawn(const std::vector<std::string>& argv, const std::string& folder = ".",
              const std::vector<std::string>& settings = {})
{
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0)
        return {};
    Started s;
    s.pid = fork();
    if (s.pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // The child must not keep in[1]: holding the write end of its own input, it would never
        // see that input end.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            close(fd);
        if (chdir(folder.c_str()) != 0)
            _exit(126);
        // putenv keeps the pointer rather than a copy; the strings live in the parent's vector,
        // copied by fork, and last until execv.
        for (const std::string& s : settings)
            putenv(const_cast<char*>(s.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    // With the child's ends closed here, reading out and err ends once the child and its heirs
    // have closed theirs.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    s.in = in[1];
    s.out = out[0];
    s.err = err[0];
    return s;
}

// Takes over fd: reads until no process holds the write end any more, then closes it.
std::string ReadAll(int fd)
{
    std::string all;
    char buffer[4096];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0)
        all.append(buffer, got);
    close(fd);
    return all;
}

// status is the raw value from waitpid, still to be taken apart with WIFEXITED and the like; -1 if
// nothing was started.
struct Ended {
    int status = -1;
    std::string out, err;
    pid_t pid = -1;
};

// Writes all input first and reads err only after out has ended, so it suits programs whose input
// and error text fit in a pipe's buffer.
Ended RunToEnd(const std::vector<std::string>& argv, const std::string& input = "", const std::string& folder = ".",
          const std::vector<std::string>& settings = {})
{
    Started s = Spawn(argv, folder, settings);
    Ended e;
    e.pid = s.pid;
    if (s.pid < 0)
        return e;
    if (!input.empty() && write(s.in, input.data(), input.size()) != static_cast<ssize_t>(input.size()))
        ADD_FAILURE() << "input not written";
    close(s.in);
    e.out = ReadAll(s.out);
    e.err = ReadAll(s.err);
    waitpid(s.pid, &e.status, 0);
    return e;
}

// Only text ended by a newline counts: "a\n\nb" gives "a" and "", and drops "b".
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string::size_type at = 0, end;
    while ((end = text.find('\n', at)) != std::string::npos) {
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// Ended, or ended and not yet collected by whatever adopted it.
bool Gone(pid_t pid)
{
    // Signal 0 is not delivered; it only asks whether the process exists. A zombie still does,
    // hence the look at its state below.
    if (kill(pid, 0) != 0)
        return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string id, name, state;
    // No longer there to read: collected since.
    if (!(stat >> id >> name >> state))
        return true;
    return state == "Z";
}

}  // namespace

// Compares raw wait statuses, so exit codes and signals both count: "exit 3" is 3 * 256 = 768
// either way, and "unknown" makes the probe return 2.
TEST(StartTestTest, ATestEndsThroughItsServerAsItEndsStartedDirectly)
{
    const std::vector<std::vector<std::string>> cases = {
        {"exit", "0"}, {"exit", "3"}, {"signal", std::to_string(SIGABRT)}, {"signal", std::to_string(SIGTERM)},
        {"unknown"}};
    for (const auto& c : cases) {
        std::vector<std::string> direct{kProbe};
        direct.insert(direct.end(), c.begin(), c.end());
        std::vector<std::string> served{kClient};
        served.insert(served.end(), direct.begin(), direct.end());
        EXPECT_EQ(RunToEnd(served).status, RunToEnd(direct).status) << c[0];
    }
}

TEST(StartTestTest, ACopyHasTheTestsFolderArgumentsAndStreamsAndOneServerServesTheRun)
{
    TempFolder dir;
    // The space and the empty argument show that arguments travel whole, and the folder differs
    // from the one this test runs in.
    const Ended first = RunToEnd({kClient, kProbe, "report", "two words", "", "--gtest_filter=A.B"}, "typed line\nmore\n",
                            dir.Root());
    ASSERT_TRUE(WIFEXITED(first.status) && WEXITSTATUS(first.status) == 0) << first.err;
    const std::vector<std::string> lines = Lines(first.out);
    // Folder, parent id, three arguments and one input line make six.
    ASSERT_EQ(lines.size(), 6u) << first.out;
    // getcwd reports a path without symbolic links, so the expected folder is resolved too.
    char real[PATH_MAX];
    ASSERT_NE(realpath(dir.Root().c_str(), real), nullptr);
    EXPECT_EQ(lines[0], real);
    EXPECT_EQ(lines[2], "[two words]");
    EXPECT_EQ(lines[3], "[]");
    EXPECT_EQ(lines[4], "[--gtest_filter=A.B]");
    EXPECT_EQ(lines[5], "<typed line>");
    EXPECT_EQ(first.err, "on the error stream\n");
    // The copy's parent is the server, neither the client nor this test.
    const pid_t server = std::stoi(lines[1]);
    EXPECT_NE(server, first.pid);
    // A client that fell back to execv would have become the probe itself, with this test as its
    // parent.
    EXPECT_NE(server, getpid());

    const Ended again = RunToEnd({kClient, kProbe, "report"});
    ASSERT_EQ(Lines(again.out).size(), 3u) << again.out;
    EXPECT_EQ(std::stoi(Lines(again.out)[1]), server);
    // Another setting, another server: a copy inherits its server's environment.
    const Ended other = RunToEnd({kClient, kProbe, "report"}, "", ".", {"KT_START_TEST_OTHER=1"});
    ASSERT_EQ(Lines(other.out).size(), 3u) << other.out;
    EXPECT_NE(std::stoi(Lines(other.out)[1]), server);
}

TEST(StartTestTest, ATestWhoseClientIsKilledEndsWithTheProcessesItStarted)
{
    Started s = Spawn({kClient, kProbe, "wait"});
    ASSERT_GT(s.pid, 0);
    close(s.in);
    std::string line;
    char c;
    // Read byte by byte up to the newline: the probe then pauses with its output open, so ReadAll
    // would not return.
    while (read(s.out, &c, 1) == 1 && c != '\n')
        line += c;
    int copy = 0, child = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%d %d", &copy, &child), 2) << line;
    // execv keeps the process id, so equal ids mean the fallback ran. Nothing else would end these
    // two processes then.
    if (copy == s.pid) {
        kill(child, SIGKILL);
        kill(s.pid, SIGKILL);
        waitpid(s.pid, nullptr, 0);
        FAIL() << "the client ran the test itself: no server took it";
    }
    // Alive before the kill, or the checks at the end would prove nothing.
    EXPECT_FALSE(Gone(copy));
    kill(s.pid, SIGKILL);
    waitpid(s.pid, nullptr, 0);
    close(s.out);
    close(s.err);
    // The server needs time to notice the closed connection and kill the copy's group: up to 3000
    // * 10 ms, 30 seconds.
    for (int i = 0; i < 3000 && !(Gone(copy) && Gone(child)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(Gone(copy));
    EXPECT_TRUE(Gone(child));
}

TEST(StartTestTest, AProgramThatServesNoCopiesStartsAsUsual)
{
    // Started as a server, the shell finds its input empty and ends without reporting ready, so
    // the client runs it directly. With -c, "named" becomes $0.
    const Ended e = RunToEnd({kClient, "/bin/sh", "-c", "echo \"$0\"; exit 7", "named"});
    EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 7);
    EXPECT_EQ(e.out, "named\n");
}

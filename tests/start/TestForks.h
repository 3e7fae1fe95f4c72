#pragma once

// Every test runs in a process of its own, and a short test spent most of its processor time
// starting one: loading and relocating the toolkit's sixty libraries (and the sanitizers'
// runtime). ctest starts each test through kt_test_start (StartTest.cpp), which asks a server
// for the test's program for a copy of itself; the server is that program, started once per
// build of it, user and environment, and waiting at the top of main. A copy begins just as a
// freshly started program stands at main, with the test's own arguments, standard streams and
// folder.
//
// The request, one packet on the server's socket: the folder, then each argument, each ended
// by a NUL, with the three standard streams attached. The answers, four bytes each: the
// copy's process id once it runs, then its wait status once it ends. A client that goes away
// takes its test with it.

#include <cstddef>

// Names the server's socket, in the abstract namespace, to the program started as a server.
inline constexpr const char* kTestForkServerVariable = "KT_TEST_FORK_SERVER";
// The server writes a byte on it once it listens, and closes it (or ends) either way.
inline constexpr int kTestForkReadyFd = 3;
inline constexpr std::size_t kTestForkRequestMax = 64 * 1024;

// Returns at once in a program started as usual. Started as a server, it serves until it has
// had nothing to do for a while and then ends; it returns only in a copy made for a test, with
// argc and argv the test's own.
void ServeTestsFromForks(int& argc, char**& argv);

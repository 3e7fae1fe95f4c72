// Shared libraries and other programs, found beside the program the way the
// program names them ("X.dll", "Y.exe").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// "X.dll" is "X.so" or "libX.so" in the program's folder; a name with a
// folder ("..\plugins\X.dll") is taken from the working folder the same way.
// Never searched along the system's library path. Null when missing.
void* LoadLibrary(const char* name);
// The library when it is already loaded, else null; loads nothing.
void* GetModuleHandle(const char* name);
void* GetProcAddress(void* module, const char* name);
bool FreeLibrary(void* module);

// Splits a command line as Windows programs do: blanks separate, double
// quotes group, backslashes escape only before a quote, "" in quotes is a quote.
std::vector<std::string> SplitCommandLine(const char* commandLine);

struct ProcessHandle;

// Starts program ("Y.exe" is "Y" in the program's folder; a name with a folder
// is taken from the working folder) with the arguments of commandLine (split
// by SplitCommandLine, never passed to a shell) in workingFolder (null: the
// current one). A null program takes the first argument as the program.
// Null when it cannot be started.
ProcessHandle* CreateProcess(const char* program, const char* commandLine, const char* workingFolder);
// The same with input written to the program's standard input, which is
// then closed: for what must not stand on a command line.
ProcessHandle* CreateProcessWithInput(const char* program, const char* commandLine, const char* workingFolder,
                                      const std::string& input);

constexpr uint32_t INFINITE = 0xFFFFFFFF;
constexpr uint32_t STILL_ACTIVE = 259;

// Whether the process ended within timeout milliseconds.
bool WaitForProcess(ProcessHandle* h, uint32_t timeoutMs);
// The exit code, STILL_ACTIVE while running; 128 + the signal's number when
// a signal ended it.
bool GetExitCodeProcess(ProcessHandle* h, uint32_t* code);
// Forgets the process; it runs on and is reaped when it ends.
void CloseProcess(ProcessHandle* h);

unsigned GetProcessorCount();
// The processors this process may run on (taskset, cgroups' cpusets), at least 1.
unsigned GetProcessProcessorCount();
// This process's id.
uint32_t GetCurrentProcessId();

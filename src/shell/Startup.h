// The program's start: whether the process may run at all, the two
// application forms, the message loop and the optional restart.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// major * 10,000,000 + minor * 10,000 + build; 5.0.22 until the program
// file's version is read.
extern uint32_t ProgramVersion;
// Reads the version stamped into the program file into ProgramVersion; 1,
// or 0 when the program file has none (ProgramVersion keeps its value).
int ReadExeVersion();

// Free bytes available to the program on the file system of path; false
// when they cannot be had. Tests install their own.
extern std::function<bool(const std::string& path, uint64_t* bytes)> QueryFreeSpace;
// Below this the start warns.
constexpr uint64_t kLowDiskSpace = 52428800;

// The start-up checks, each true when start-up goes on; they tell the user
// themselves.
bool CheckProgramPath(std::string& path);
bool CheckWritePermission();
// True when the updater took over (start-up ends without a window).
bool HandOverToUpdater(const std::string& programPath);
void WarnLowDiskSpace();
// Deletes "DADavarU2V<yyyymmdd>.klg" files older than 30 days before today
// (yyyymmdd of the local clock).
void DeleteOldTradeLogs(int todayYyyymmdd);

// Points the server links at the platform's window messages and the
// program's arguments.
void InstallShellLinkServices(int argc, char** argv);

// The entry function's work after the data side's start: checks, forms,
// message loop, restart. Returns 0 on every path.
int KestaMain();

// The whole start of kesta; the process exit code.
int RunKesta(int argc, char** argv);

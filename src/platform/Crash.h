// Fatal errors and the desktop: a handler for the signals that end a process
// abnormally, the standard box for an exception that escapes a handler, the
// program file's own path and version, and web links.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The program file's full path (program text), empty when it cannot be had.
std::string GetProgramFilePath();

// The version stamped into the program file at build time: the four
// components of its file version. False when the program has none.
bool GetProgramFileVersion(uint16_t version[4]);

// Calls handler(signal) on the faulting thread, on a stack of its own, the
// first time a fatal signal (segmentation fault, bus error, illegal
// instruction, floating-point error, abort) arrives. The handler should not
// return; if it does, the process ends with 128 + signal.
using CrashHandler = void (*)(int signal);
void InstallCrashHandler(CrashHandler handler);
// Writes a crash report into the file at osPath (an OS path; its folder is
// made when missing; an existing file is replaced), with signal-safe calls
// only: the signal, the thread, a stack trace and the loaded modules, never
// memory contents. False when the file cannot be created.
bool WriteCrashReportFile(const char* osPath, int signal);
// Lets the next abnormal end leave a core file and ends the process with the
// signal's default action (the full-memory report).
[[noreturn]] void DieWithCoreDump(int signal);
// Runs a program (an OS path; null: the program file itself) with arguments
// (argv, ending in null) and waits for it; its exit code, or -1.
// Signal-safe: for use inside a crash handler.
int RunProgramAndWait(const char* osProgram, const char* const* arguments);
// Ends the process at once: no clean-up, no finalizers.
[[noreturn]] void ExitProcessNow(int code);
// Sends text to whatever collects the program's debug output (stderr).
void OutputDebugString(const char* text);

// The application's standard exception box: the exception's own message
// with the error icon, through the message box (and its test seam).
void ShowException(const std::exception& e);
void ShowException(const char* message);

// Opens a web address with the desktop's handler. Only http, https and
// mailto addresses are opened; anything else is refused. Never runs a
// program named by the text.
bool ShellOpenUrl(const std::string& url);
// Opens an existing folder in the desktop's file manager; through the same
// seam as a file: address.
bool ShellOpenFolder(const std::string& path);
// The seam: while set, no handler is started; the hook sees each address
// that passed the check and says whether it was opened.
using ShellOpenHook = std::function<bool(const std::string& url)>;
ShellOpenHook SetShellOpenHook(ShellOpenHook hook);

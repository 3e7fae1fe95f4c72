// Crash reports: when [Debug] SaveCrashDump is set, a fatal signal writes a
// report into dump\ beside the program, shows the fatal-error dialog in a
// fresh process of the program and ends with 128 + the signal.
#pragma once

#include <string>

// The argument that makes the program show only the fatal-error dialog for
// the report named by the next argument.
constexpr char kCrashReportSwitch[] = "--crash-report";

// Makes CrashExceptionFilter the handler of fatal signals. The report's
// folder (below programFolder) and name are worked out now: the handler
// cannot allocate. dialogProgram (an OS path) shows the dialog; empty: the
// program file itself.
void InstallCrashFilter(const std::string& programFolder, const std::string& dialogProgram = "");
// Writes the report; its path (program text), or "" when it could not be
// written. folderName is the folder beside the program.
std::string WriteCrashDump(int signal, const char* folderName);
// The handler: report, dialog, end. Never returns.
[[noreturn]] void CrashExceptionFilter(int signal);
// In the dialog's process: shows the dialog for the report; the exit code.
int ShowCrashReportDialog(const std::string& reportPath);

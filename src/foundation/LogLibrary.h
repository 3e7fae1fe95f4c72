// Binding of the trade-log library "vurevodi.dll", loaded at run time and
// bound by the names of its functions. Bound and called on the GUI thread.
#pragma once

#include <cstdint>
#include <string>

// A log handle; 0 means that no log is open.
using LogHandle = int32_t;

using LoggerGetDllVersionProc = int (*)();
// (path, mode, out handle) -> 0 on success, else an error code.
using LoggerOpenProc = int (*)(const char* path, int mode, LogHandle* handle);
using LoggerCloseProc = void (*)(LogHandle handle);
using LoggerGetErrorMsgProc = const char* (*)(int code);
using LoggerLogProc = void (*)(LogHandle handle, int eventId, const char* text, int, int);
using LoggerLogsProc = void (*)(LogHandle handle, int eventId, const char** texts, int count, int, int);

// The process-wide slots, empty until bound.
struct LoggerDllSlots {
    LoggerGetDllVersionProc GetDllVersion = nullptr;
    LoggerOpenProc Open = nullptr;
    LoggerCloseProc Close = nullptr;
    LoggerGetErrorMsgProc GetErrorMsg = nullptr;
    LoggerLogProc Log = nullptr;
    LoggerLogsProc Logs = nullptr;
};
extern LoggerDllSlots LoggerDll;

constexpr const char kLoggerDllName[] = "vurevodi.dll";
constexpr int kLoggerOpenMode = 1;

// 1 when the library is bound (its version is 1), else 0. A refused version
// empties the version slot; the library stays loaded and is checked again at
// the next call.
int BindLoggerDll();

// The calls as the trade log makes them. A missing function fails the open
// (error -1) and makes the other calls do nothing, so no log is written
// without a successful Open.
int LoggerOpenLog(const char* path, LogHandle* handle);
// The library's text for an Open error; empty when it has none.
std::string LoggerErrorText(int code);
// Closes an open log and sets the handle to 0.
void LoggerCloseLog(LogHandle* handle);
void LoggerWrite(LogHandle handle, int eventId, const char* text);
void LoggerWrite2(LogHandle handle, int eventId, const char* first, const char* second);

/*
 * Fills a table of function slots from a library loaded at run time and wraps the calls so that an
 * empty slot is skipped. BindLoggerDll comes first; until Open is bound, LoggerOpenLog returns -1
 * with handle 0, which the write and close calls ignore.
 */
#include "foundation/LogLibrary.h"

#include "platform/Module.h"

LoggerDllSlots LoggerDll;

namespace {

template <typename Proc>
void Bind(void* module, const char* name, Proc& slot)
{
    slot = reinterpret_cast<Proc>(GetProcAddress(module, name));
}

} // namespace

int BindLoggerDll()
{
    // A library that is already loaded is reused, so repeated calls do not load it again.
    void* module = GetModuleHandle(kLoggerDllName);
    if (!module)
        module = LoadLibrary(kLoggerDllName);
    if (!module)
        return 0;
    Bind(module, "GetDllVersion", LoggerDll.GetDllVersion);
    // The version is checked before the other slots are bound, so a refused library leaves them as
    // they were.
    if (!LoggerDll.GetDllVersion || LoggerDll.GetDllVersion() != 1) {
        LoggerDll.GetDllVersion = nullptr;
        return 0;
    }
    Bind(module, "Open", LoggerDll.Open);
    Bind(module, "Close", LoggerDll.Close);
    Bind(module, "GetErrorMsg", LoggerDll.GetErrorMsg);
    Bind(module, "Log", LoggerDll.Log);
    Bind(module, "Logs", LoggerDll.Logs);
    return 1;
}

int LoggerOpenLog(const char* path, LogHandle* handle)
{
    *handle = 0;
    if (!LoggerDll.Open)
        return -1;
    const int error = LoggerDll.Open(path, kLoggerOpenMode, handle);
    // Clears whatever a failed Open may have stored, which keeps 0 as the sign of no open log.
    if (error != 0)
        *handle = 0;
    return error;
}

std::string LoggerErrorText(int code)
{
    const char* text = LoggerDll.GetErrorMsg ? LoggerDll.GetErrorMsg(code) : nullptr;
    // A std::string must not be built from a null pointer.
    return text ? text : "";
}

void LoggerCloseLog(LogHandle* handle)
{
    if (*handle != 0 && LoggerDll.Close)
        LoggerDll.Close(*handle);
    *handle = 0;
}

void LoggerWrite(LogHandle handle, int eventId, const char* text)
{
    if (handle != 0 && LoggerDll.Log)
        LoggerDll.Log(handle, eventId, text, 0, 0);
}

void LoggerWrite2(LogHandle handle, int eventId, const char* first, const char* second)
{
    const char* texts[2] = {first, second};
    if (handle != 0 && LoggerDll.Logs)
        LoggerDll.Logs(handle, eventId, texts, 2, 0, 0);
}

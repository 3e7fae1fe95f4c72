/*
 * Collects what a crash handler needs while the program is still healthy, then writes and shows
 * the report from fixed buffers. InstallCrashFilter fills the static folder, name and dialog path;
 * on a fatal signal CrashExceptionFilter builds the report path from them, runs the dialog in a
 * second process and ends this one. WriteCrashDump uses the same buffers, so InstallCrashFilter
 * has to run before it too.
 */
#include "shell/CrashReport.h"

#include "foundation/ConfigureMgr.h"
#include "platform/Crash.h"
#include "platform/Path.h"
#include "platform/Time.h"
#include "shell/GlobalErrRptDlg.h"

#include <cstdio>
#include <cstring>

namespace {

// Filled before any crash.
char g_programFolder[1024];  // OS path, ending in '/'
char g_programName[256];  // the program file's name without extension
bool g_fullMemory = false;
char g_reportPath[1400];
char g_dialogProgram[1024];  // empty: the program file

// The report's OS path, or "" when it could not be written; no allocation.
const char* WriteReport(int signal, const char* folderName)
{
    SYSTEMTIME t{};
    GetLocalTime(&t);
    // Two crashes in the same second replace the same report.
    std::snprintf(g_reportPath, sizeof g_reportPath, "%s%s/%s_%04u%02u%02u%02u%02u%02u.dmp", g_programFolder,
                  folderName, g_programName, t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
    return WriteCrashReportFile(g_reportPath, signal) ? g_reportPath : "";
}

}  // namespace

void InstallCrashFilter(const std::string& programFolder, const std::string& dialogProgram)
{
    std::string folder = OsPath(programFolder);
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    std::snprintf(g_programFolder, sizeof g_programFolder, "%s", folder.c_str());
    std::snprintf(g_dialogProgram, sizeof g_dialogProgram, "%s", dialogProgram.c_str());
    std::string name = GetProgramFilePath();
    if (const size_t slash = name.find_last_of("/\\"); slash != std::string::npos)
        name.erase(0, slash + 1);
    // The last dot starts the extension, so app.v2.exe becomes app.v2. A dot at position 0 stays,
    // or the name would end up empty.
    if (const size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0)
        name.erase(dot);
    std::snprintf(g_programName, sizeof g_programName, "%s", name.c_str());
    g_fullMemory = ConfigureMgr::Instance()->GetInt(4, "Debug", "DumpFullMemory", 0) != 0;
    // Registered last, so that the handler finds every buffer filled.
    InstallCrashHandler(&CrashExceptionFilter);
}

std::string WriteCrashDump(int signal, const char* folderName)
{
    return ProgramText(WriteReport(signal, folderName));
}

void CrashExceptionFilter(int signal)
{
    const char* path = WriteReport(signal, "dump");
    OutputDebugString(path);
    const char* arguments[] = {g_programName, kCrashReportSwitch, path, nullptr};
    // The dialog is started even when the write failed; its report argument is then an empty
    // string.
    RunProgramAndWait(g_dialogProgram[0] ? g_dialogProgram : nullptr, arguments);
    if (g_fullMemory)
        DieWithCoreDump(signal);
    // Signal 11, for example, ends the process with code 139.
    ExitProcessNow(128 + signal);
}

int ShowCrashReportDialog(const std::string& reportPath)
{
    GlobalErrRptDlg = new TGlobalErrRptDlg(nullptr);
    GlobalErrRptDlg->SetReportPath(reportPath);
    GlobalErrRptDlg->ShowModal();
    delete GlobalErrRptDlg;
    GlobalErrRptDlg = nullptr;
    return 0;
}

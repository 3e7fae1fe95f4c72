/*
 * Carries the process from its first call to its exit code. RunKesta sets up the platform, temp
 * folder, globals and link services, runs KestaMain and then tears down again. KestaMain goes
 * through the start-up checks, creates the forms, runs the message loop and starts the program
 * anew if the frame asked for it. The order matters: CheckProgramPath sets the working folder that
 * the relative paths of the later steps build on.
 */
#include "shell/Startup.h"

#include "client/NormalClnt.h"
#include "client/RealDataClnt.h"
#include "client/ServerLinks.h"
#include "client/WireServices.h"
#include "foundation/ESock.h"
#include "controls/SkinMenu.h"
#include "foundation/ConfigureMgr.h"
#include "foundation/DateTime.h"
#include "foundation/UserFolder.h"
#include "platform/App.h"
#include "platform/Crash.h"
#include "platform/File.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Module.h"
#include "platform/Path.h"
#include "platform/Socket.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "platform/Vcl.h"
#include "shell/CrashReport.h"
#include "shell/GlobalErrRptDlg.h"
#include "shell/MFrame.h"
#include "shell/UtilData.h"
#include "views/ViewServices.h"

#include <cctype>
#include <cstring>
#include <exception>
#include <vector>

uint32_t ProgramVersion = 50000022;

std::function<bool(const std::string&, uint64_t*)> QueryFreeSpace = [](const std::string& path, uint64_t* bytes) {
    return GetDiskFreeSpaceEx(path, bytes, nullptr, nullptr);
};

namespace {

std::vector<std::string> g_arguments;
constexpr size_t kProgramPathSize = 1024;

void ErrorBox(const char8_t* text) { ShowBox(nullptr, GbkLiteral(text), u8"错误", MB_ICONERROR); }

// Off unless the setting is present and not zero. KestaMain asks twice: for installing the crash
// filter and for running the message loop unguarded.
bool SaveCrashDumpOn() { return ConfigureMgr::Instance()->GetInt(4, "Debug", "SaveCrashDump", 0) != 0; }

}  // namespace

int ReadExeVersion()
{
    uint16_t v[4] = {};
    if (!GetProgramFileVersion(v))
        return 0;
    // The fourth version part is dropped. Parts 5, 0 and 22 give 50000022; the minor part must
    // stay below 1000 and the build below 10000, or the decimal fields run into each other.
    ProgramVersion = v[0] * 10000000u + v[1] * 10000u + v[2];
    return 1;
}

bool CheckProgramPath(std::string& path)
{
    path = GetProgramFilePath();
    // An empty path, meaning that it could not be obtained, is reported with the same message as
    // one of 1024 bytes or more.
    if (path.empty() || path.size() >= kProgramPathSize) {
        ErrorBox(u8"安装路径太深，无法正常运行。  ");
        return false;
    }
    // The program's folder becomes the working folder, so names such as the write probe and
    // update.ini are found beside the program wherever it was started from.
    const size_t slash = path.find_last_of("/\\");
    if (slash != std::string::npos)
        SetWorkingFolder(path.substr(0, slash));
    return true;
}

bool CheckWritePermission()
{
    const char probe[] = ".\\___wt___.dat";
    // The permission is tested by really creating a file in the working folder; the probe is
    // deleted again once it has opened.
    const int h = FileOpen(probe, kFileWrite | kFileCreate);
    if (h < 0) {
        ErrorBox(u8"由于以下原因，无法正常运行:\n\n    * 您没有写入安装目录的权限。\n\n解决问题的方法:\n\n"
                 u8"    * 重新安装，并将安装路径设置为“C:\\”、“D:\\”等根目录。\n");
        return false;
    }
    FileClose(h);
    DeleteFile(probe);
    return true;
}

bool HandOverToUpdater(const std::string& programPath)
{
    // Only a Result of 1 hands over; a missing file or key reads as 0 and start-up goes on.
    if (GetPrivateProfileInt("Update", "Result", 0, ".\\update\\update.ini") != 1)
        return false;
    // The updater gets just the file name: a path ending in /app gives the argument -start:app. A
    // path without a slash gives no argument at all.
    std::string name = programPath;
    if (const size_t slash = name.find_last_of("/\\"); slash != std::string::npos)
        name.erase(0, slash + 1);
    else
        name.clear();
    // Started by its path, never through a shell; the name is one argument.
    ProcessHandle* p = CreateProcess(".\\filecopy", name.empty() ? "" : ("\"-start:" + name + "\"").c_str(), nullptr);
    if (!p)
        return false;
    CloseProcess(p);
    return true;
}

void WarnLowDiskSpace()
{
    // Both folders are tested separately, so the user can see two warnings, even for one file
    // system. A failed query counts as enough space.
    for (const std::string& path : {GetWorkingFolder(), UserFolder}) {
        uint64_t bytes = 0;
        if (!QueryFreeSpace(path, &bytes) || bytes >= kLowDiskSpace)
            continue;
        // The mount point stands where a drive letter would.
        std::string where = GetMountPoint(path);
        if (where.empty())
            where = path;
        ShowBox(nullptr, where + u8"盘剩余空间小于50M，可能无法正常运行。  "_gbk, u8"警告", MB_ICONEXCLAMATION);
    }
}

void DeleteOldTradeLogs(int today)
{
    const int ty = today / 10000, tm = today / 100 % 100, td = today % 100;
    const CTime64 now(ty, tm, td);
    for (const FindData& f : ListFiles("DADavarU2V*.klg")) {
        if (f.attributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        // The upper-case copy makes the match independent of case, while f.name keeps its spelling
        // for DeleteFile.
        std::string upper = f.name;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const size_t start = upper.find("DADAVARU2V");
        // The prefix is 10 characters long, so the search for the extension starts right behind
        // it. A missing prefix passes npos on, and the file is skipped below.
        const size_t end = start == std::string::npos ? start : upper.find(".KLG", start + 10);
        if (end == std::string::npos)
            continue;
        int date = 0;
        // Reading stops at the first character that is not a digit; 20240131 then splits into
        // 2024, 1 and 31.
        for (size_t i = start + 10; i < end && std::isdigit(static_cast<unsigned char>(upper[i])); ++i)
            date = date * 10 + (upper[i] - '0');
        const int y = date / 10000, m = date / 100 % 100, d = date % 100;
        // A name without a real date is not ours to judge: it stays.
        if (y < 1900 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m))
            continue;
        CTime64 kept(y, m, d);
        // Stepping day by day lets CTime64 carry over month ends. January 31, 2024 becomes March
        // 1, 2024, and as the comparison is strict, the file is deleted from March 2 on.
        for (int i = 0; i < 30; ++i)
            kept.NextDay();
        if (kept < now)
            DeleteFile(f.name);
    }
}

void InstallShellLinkServices(int argc, char** argv)
{
    // The program's own name in argv[0] is left out; with argc 0 the list is simply empty.
    g_arguments.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
    LinkServices s{};
    s.mainFrame = []() -> void* { return MainFrameWindow; };
    s.programArguments = [] { return g_arguments; };
    SetLinkServices(s);

    // The current table is fetched and one entry replaced, so the others survive. The lambda reads
    // ProgramVersion when called, so it also sees the value ReadExeVersion sets later.
    WireServices wire = GetWireServices();
    wire.programVersion = []() -> uint32_t { return ProgramVersion; };
    SetWireServices(wire);

    // The link travels as a void pointer. The other three operations cast it back to
    // TRealDataClnt, so they may be given nothing but what create returned.
    RealLinkOps ops;
    ops.create = []() -> void* { return new TRealDataClnt(); };
    ops.connectAndLogin = [](void* link, const char userName[16]) {
        // The 16 bytes need not end in a null; the zeroed 17th byte supplies it.
        char name[17] = {};
        std::memcpy(name, userName, 16);
        return static_cast<TRealDataClnt*>(link)->ConnectAndLogin(name) != 0;
    };
    ops.close = [](void* link) { static_cast<TRealDataClnt*>(link)->Close(); };
    ops.destroy = [](void* link) { delete static_cast<TRealDataClnt*>(link); };
    SetRealLinkOps(ops);
}

int KestaMain()
{
    if (SaveCrashDumpOn())
        InstallCrashFilter(GetProgramFolder());
    std::string programPath;
    // The checks run from left to right and stop at the first that fails. CheckProgramPath has to
    // be first, since the other two use relative paths.
    if (!CheckProgramPath(programPath) || !CheckWritePermission() || HandOverToUpdater(programPath))
        return 0;
    if (WSAStartup(0x0202) != 0) {
        ErrorBox(u8"网络初始化失败，无法运行。  ");
        return 0;
    }
    WarnLowDiskSpace();
    SYSTEMTIME now{};
    GetLocalTime(&now);
    DeleteOldTradeLogs(now.wYear * 10000 + now.wMonth * 100 + now.wDay);
    if (!ReadExeVersion()) {
        ErrorBox(u8"文件版本信息获取失败，无法运行 ");
        return 0;
    }
    // Paired with ReleaseViewDropSource after the message loop. The early returns all lie above
    // this line, so none of them skips the release.
    CreateViewDropSource();

    try {
        Application->Initialize();
        Application->Title = ConfigureMgr::Instance()->GetString(7, "AppTitle", "Title", u8"衡远"_gbk);
        if (FileAccess(".\\kestico.ico", 0))
            SetApplicationIcon(".\\kestico.ico");
        InstallSkinMenuHook();
        Application->CreateForm(MFrame);
        Application->CreateForm(GlobalErrRptDlg);
    } catch (const std::exception& e) {
        ShowException(e);
    }

    // With crash dumps on, no handler may catch the exception first, or the filter would not see
    // it. With them off, it is shown to the user and the program goes on to its normal end.
    if (SaveCrashDumpOn()) {
        Application->Run();  // unguarded: what escapes reaches the crash filter
    } else {
        try {
            Application->Run();
        } catch (const std::exception& e) {
            ShowException(e);
        }
    }

    ReleaseViewDropSource();
    // The new process starts after the message loop has ended, from the path CheckProgramPath
    // stored.
    if (FrameRestartRequested) {
        if (ProcessHandle* p = CreateProcess(programPath.c_str(), "", nullptr))
            CloseProcess(p);
    }
    return 0;
}

int RunKesta(int argc, char** argv)
{
    PlatformInit(argc, argv);
    // A process started to show a crash report leaves here, before the temp folder, globals and
    // services are set up, so it has nothing to undo.
    if (argc >= 3 && std::strcmp(argv[1], kCrashReportSwitch) == 0)
        return ShowCrashReportDialog(ProgramText(argv[2]));
    UsePrivateTempFolder();
    InitUtilDataGlobals();
    InstallShellLinkServices(argc, argv);
    const int code = KestaMain();
    // Teardown mirrors the setup: globals first, then the temp folder. The leak check comes after
    // both.
    ShutdownUtilDataGlobals();
    RemovePrivateTempFolder();
    CheckLeaksBeforeExit();
    return code;
}

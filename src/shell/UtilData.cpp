/*
 * Brings up the data side of the program and takes it down again. InitUtilDataGlobals builds two
 * managers and then a TUtilData, whose constructor sets the working folder and calls
 * RunDataStartup. That order counts: the cfg paths are relative to the working folder, and the
 * block list and last page are looked up under UserFolder, which has to be chosen first. The
 * options read at the end replace the defaults of the globals below.
 */
#include "shell/UtilData.h"

#include "client/ClockCheck.h"
#include "foundation/ConfigureMgr.h"
#include "foundation/DateTime.h"
#include "foundation/DisplaySettings.h"
#include "foundation/TimeZoneMgr.h"
#include "foundation/UserFolder.h"
#include "foundation/WorkDayMgr.h"
#include "foundation/FileHelpers.h"
#include "foundation/GrapPriceMode.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Path.h"
#include "platform/Socket.h"
#include "platform/Text.h"

#include <cstring>
#include <memory>
#include <thread>

int32_t OnlineSrvMode = 3;
uint8_t ResortTrade = 1;
int32_t BeginMinute = 1200;

namespace {

constexpr char8_t kBlocksIni[] = u8"[FileInfo]\r\nVersion=1\r\n\r\n[我的板块]\r\n";
constexpr char kFirstPage[] = "..\\cfg\\ktpage0.ppg";
constexpr size_t kPathSize = 260;

std::unique_ptr<TUtilData> g_utilData;
bool g_timeZonesMade = false;
bool g_calendarMade = false;

bool FileExists(const std::string& path)
{
    return EFileAccess(path.c_str(), 0) == 0;
}

// An existing list is left untouched, whatever it holds. If the file cannot be created, start-up
// goes on without it.
void EnsureBlockList()
{
    const std::string path = UserFolder + "blocks.ini";
    if (FileExists(path))
        return;
    const std::string bytes = GbkLiteral(kBlocksIni);
    const int h = EFileOpen(path.c_str(), "wb");
    if (h < 0)
        return;
    EFileWrite(h, bytes.data(), 1, bytes.size());
    EFileClose(h);
}

// LP3.DAT holds one page path in a block of 260 bytes.
void CheckLastPage()
{
    const std::string path = UserFolder + "LP3.DAT";
    char page[kPathSize] = {};
    if (const int h = EFileOpen(path.c_str(), "rb"); h >= 0) {
        EFileRead(h, page, 1, kPathSize);
        EFileClose(h);
    }
    // Ends the path even when the file fills the whole block without a NUL.
    page[kPathSize - 1] = '\0';
    // An empty, unreadable or vanished page falls back to the first page.
    if (page[0] == '\0' || !FileExists(page)) {
        if (const int h = EFileOpen(path.c_str(), "wb"); h >= 0) {
            char fresh[kPathSize] = {};
            std::memcpy(fresh, kFirstPage, sizeof kFirstPage);
            EFileWrite(h, fresh, 1, kPathSize);
            // Keeps the file at exactly one block.
            EFileTruncate(h, static_cast<int>(kPathSize));
            EFileClose(h);
        }
    }
    if (!FileExists(kFirstPage))
        ShowBox(nullptr, u8"文件 Ktpage0.ppg 不存在，页面无法正常显示。  "_gbk, u8"错误", MB_ICONERROR);
}

std::string CfgFile(const char* name) { return std::string("..\\cfg\\") + name; }

} // namespace

// The thread is detached, so nothing waits for it or learns its result. A replacement has to be
// installed before RunDataStartup runs.
void (*StartClockCheck)() = [] { std::thread([] { CheckClockAtStartup(); }).detach(); };

TUtilData::TUtilData()
{
    const std::string folder = GetProgramFolder();
    if (!folder.empty())
        SetWorkingFolder(folder);
    RunDataStartup();
}

void RunDataStartup()
{
    WSAStartup(0x0202);
    StartClockCheck();
    ChooseUserFolder();
    ConfigureMgr::CreateFolders();
    ConfigureMgr::SyncDefaults();
    EnsureBlockList();
    CheckLastPage();
    InitCurrentTimeFromClock();
    LoadDisplaySettings();
    OnlineSrvMode = ConfigureMgr::Instance()->GetInt(7, "Parameter", "OnlineSrvMode", 3);
    LoadGrapPriceMode();
    // Any nonzero setting is stored as 1.
    ResortTrade = GetPrivateProfileInt("Option", "ResortTrade", 1, CfgFile("NightTrade.ini").c_str()) != 0;
    BeginMinute = GetPrivateProfileInt("Option", "BeginMinute", 1200, CfgFile("NightTrade.ini").c_str());
}

TUtilData::~TUtilData()
{
    ConfigureMgr::Instance()->Shutdown();
    FreeBarScratchBuffer();
}

// The two flags outlive ShutdownUtilDataGlobals, so a later call rebuilds only TUtilData and
// thereby runs the start-up again. CurrentBarTime is cleared on each call.
void InitUtilDataGlobals()
{
    CurrentBarTime = 0;
    if (!g_timeZonesMade) {
        CReferMgr::Instance();
        g_timeZonesMade = true;
    }
    if (!g_calendarMade) {
        CWorkdayMgr::Instance();
        g_calendarMade = true;
    }
    if (!g_utilData)
        g_utilData = std::make_unique<TUtilData>();
}

void ShutdownUtilDataGlobals() { g_utilData.reset(); }

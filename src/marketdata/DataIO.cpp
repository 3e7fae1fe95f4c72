/*
 * Rebuilds the global market table in one pass. An outdated cache folder is moved aside, then
 * reference data, calendars and market descriptions load, every market object is created, and only
 * then are the tables of each filled. Progress and most failures are posted to a window, while the
 * outcome is returned and kept in MarketDataStatus. The version stamp is written last, so it marks
 * a folder that a complete load has used.
 */
#include "marketdata/DataIO.h"
#include "foundation/UserMessages.h"

#include "foundation/ConfigureMgr.h"
#include "foundation/FileHelpers.h"
#include "foundation/TimeZoneMgr.h"
#include "foundation/WorkDayMgr.h"
#include "marketdata/Bonds.h"
#include "marketdata/MarketData.h"
#include "platform/File.h"
#include "platform/Text.h"
#include "platform/Win.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

std::string MarketLoadError;

namespace {

const char kDataFolder[] = "..\\data";
const char kVersionFile[] = "..\\data\\ver.id";

void Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (window)
        PostMessage(window, message, wParam, lParam);
}

// The receiver frees the text; when it cannot be posted, nobody will.
void PostFailureText(HWND window, const std::string& text)
{
    if (!window)
        return;
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.c_str(), text.size() + 1);
    if (!PostMessage(window, WM_USER_LOGIN_FAILED, reinterpret_cast<WPARAM>(copy), 0))
        delete[] copy;
}

} // namespace

// A missing or short file counts as outdated, and so does a lower number: with version 7, a stored
// 6 is outdated, while 7 or 8 is accepted.
bool IsDataFolderOutdated(const std::string& versionFile, int version)
{
    const int h = EFileOpen(versionFile.c_str(), "rb");
    if (h == -1)
        return true;
    int32_t stored = 0;
    const int got = EFileRead(h, &stored, sizeof stored, 1);
    EFileClose(h);
    return got < static_cast<int>(sizeof stored) || stored < version;
}

void WriteDataVersion(const std::string& versionFile, int version)
{
    MakeDirPath(versionFile.substr(0, versionFile.find_last_of('\\')).c_str());
    const int32_t value = version;
    WriteFileAtomic(versionFile, std::string_view(reinterpret_cast<const char*>(&value), sizeof value));
}

bool RenameAside(const std::string& path)
{
    // Tries suffixes 0 to 254: if "data_0" exists and "data_1" does not, the folder becomes
    // "data_1". With all taken, nothing is renamed.
    for (unsigned n = 0; n < 255; ++n) {
        const std::string aside = path + "_" + std::to_string(n);
        if (EFileAccess(aside.c_str(), 0) != 0)
            return MoveFile(path, aside);
    }
    return false;
}

void DeleteAllMarkets()
{
    // The reference makes the null land in the table itself, so a second call finds nothing to
    // delete.
    for (TMarketData*& market : Markets) {
        delete market;
        market = nullptr;
    }
}

bool ReloadMarkets(int deleteFirst, HWND progress)
{
    MarketReloading = 1;
    MarketLoadError.clear();
    // The folder is checked too, because a missing version file also reads as outdated when there
    // is no folder yet.
    if (IsDataFolderOutdated(kVersionFile, DataFormatVersion) && EFileAccess(kDataFolder, 0) == 0)
        RenameAside(kDataFolder);
    if (deleteFirst)
        DeleteAllMarkets();

    CReferMgr::Instance().Load();
    CWorkdayMgr::Instance().LoadAll("..\\cfg\\holiday.ini", "..\\cfg\\exwkday.ini", "..\\cfg\\FridayEx.ini");
    // This failure is not posted; its reason is left in MarketLoadError.
    if (!LoadMarketInfo(&MarketLoadError))
        return false;

    ClearContractMapList();
    LoadContractMapPriority();
    for (int m = 0; m < MarketCount; ++m) {
        try {
            delete Markets[m]; // a reload without delete first must not leak the old market
            // Cleared before the constructor runs: if that throws, the slot must not keep the
            // deleted pointer.
            Markets[m] = nullptr;
            Markets[m] = new TMarketData(static_cast<uint8_t>(m), &MarketInfoTable[m]);
        } catch (const std::exception&) {
            Post(progress, WM_USER_LOGIN_FAILED, 0, 0);
            return false;
        }
        Markets[m]->InitMarketTime();
        Markets[m]->InitOpeningDate();
    }

    if (QuoteLink && QuoteLink->downloadMarketDates)
        QuoteLink->downloadMarketDates(true);

    for (int m = 0; m < MarketCount; ++m) {
        TMarketData* market = Markets[m];
        // Stock exchanges follow the DownEach setting, which defaults to on; other markets always
        // download.
        bool download = true;
        if (market->IsStockExchange())
            download = ConfigureMgr::Instance()->GetInt(4, "Parameter", "DownEach", 1) == 1;
        if (download)
            Post(progress, WM_USER_LOAD_PROGRESS, MarketCount, m);
        if (!market->LoadMarketTables(true, download)) {
            PostFailureText(progress, u8"下载市场信息失败"_gbk);
            return false;
        }
    }

    LoadFlexibilityCodes();
    LoadBondsInfo();
    LoadBondValues();
    WriteDataVersion(kVersionFile, DataFormatVersion);
    MarketReloading = 0;
    return true;
}

TDataIO::TDataIO(HWND progress)
{
    // Markets hold the address of their MarketInfoTable entry, so they are deleted before the
    // table is zeroed.
    DeleteAllMarkets();
    MarketCount = 0;
    std::memset(MarketInfoTable, 0, sizeof MarketInfoTable);
    ClearContractMapList();
    MarketDataStatus = ReloadMarkets(1, progress) ? 0 : -1;
}

TDataIO::~TDataIO() { DeleteAllMarkets(); }

// Building the whole market table: from the cache files offline, or with the
// quote-server link's downloads after login.
#pragma once

#include <cstdint>
#include <string>

using HWND = struct HWND__*;

// Builds every market; progress and failures go to the window as posted
// WM_USER+1702 and WM_USER+1701.
bool ReloadMarkets(int deleteFirst, HWND progress);
// Why the last reload failed, when it did (a refused descriptor file).
extern std::string MarketLoadError;

// "..\data\ver.id": the data-format version of the cache folder.
bool IsDataFolderOutdated(const std::string& versionFile, int version);
void WriteDataVersion(const std::string& versionFile, int version);
// Renames a folder to "<path>_<n>" with the first free n below 255.
bool RenameAside(const std::string& path);

// Owns the market table from login (or offline browsing) to shutdown.
class TDataIO {
public:
    explicit TDataIO(HWND progress);
    ~TDataIO();
    TDataIO(const TDataIO&) = delete;
    TDataIO& operator=(const TDataIO&) = delete;
};

// Deletes every market; each writes its snapshot and finance files.
void DeleteAllMarkets();

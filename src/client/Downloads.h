// The start-up downloads of the request link, run on the login thread while
// the link still blocks: version check, market descriptors, configuration
// and calendar files, blocks, bonds; and the market tables' downloads that
// the market model calls through its link hooks.
#pragma once

#include <cstdint>
#include "foundation/UserMessages.h"
#include <string>

class TNormalClnt;


// 0, or 2 when the market descriptors failed (the link's error text says so).
int DownloadConfigFiles(TNormalClnt& link, void* dialog);
// Markets in a new descriptor file, 0 when none came, -1 on failure.
int DownloadMarketInfo(TNormalClnt& link);
bool DownloadListedFiles(TNormalClnt& link, void* dialog, const char* listFile, int stepBase);
bool DownloadBlocks(TNormalClnt& link);

// The connect routine's part after login: version check (unless this is a
// re-login), then the market dates (re-login) or the configuration files.
// 0, or the result of DownloadConfigFiles.
int RunStartupDownloads(TNormalClnt& link, void* dialog, bool relogin);

// A name from the server that may become a file in a folder of ours: no
// folder separators, no drive colon, not "." or "..", not empty.
bool IsBareFileName(const std::string& name);

// A bond record replaces the first one of the same market id (bytes 0-1)
// and code (bytes 2-22) in file, or is appended.
void MergeKeyedRecord(std::string& file, const char* record, int size);

bool ReadWholeFile(const char* path, std::string& bytes);
bool WriteWholeFile(const char* path, const void* bytes, size_t length);

// Points the market model's link hooks at this link (null: offline).
void InstallQuoteLinkHooks(TNormalClnt* link);
// Points the data access's request hooks at this link (null: none); a tag
// names the requesting window.
void InstallDataRequestHooks(TNormalClnt* link);

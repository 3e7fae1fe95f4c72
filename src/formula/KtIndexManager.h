// All indicator definitions of the program: named groups of compiled
// indicators under one process-wide manager, kept in two enciphered stores
// (the system store in the shared configuration folder, the user store in
// the user folder) and written back by a worker thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "formula/KtIndex.h"
#include "foundation/MyThread.h"
#include "platform/WinTypes.h"

class CKtIndexGroup {
public:
    explicit CKtIndexGroup(const char* groupName);
    // Deletes the following groups, then the group's indicators.
    ~CKtIndexGroup();
    CKtIndexGroup(const CKtIndexGroup&) = delete;
    CKtIndexGroup& operator=(const CKtIndexGroup&) = delete;

    void AddIndex(CKtIndex* index);
    // Makes the chain the group's list and counts it.
    void SetIndexList(CKtIndex* firstIndex);

    char name[32];
    CKtIndex* first = nullptr;
    uint32_t count = 0;
    CKtIndexGroup* next = nullptr;
};

// Files of the stores and of their work file, as the program names them.
struct KtIndexStorePaths {
    std::string system = "..\\cfg\\ktindexs.dat";
    std::string user;   // empty: "ktindexu.dat" in the user folder
    std::string work;   // empty: "kit.dat" in the process's own temporary folder
    std::string key;    // empty: the key of the settings
};

class CKtIndexManager {
public:
    static constexpr char kMagic[7] = {'K', 't', 'I', 'n', 'd', 'e', 'x'};
    static constexpr uint32_t kVersion = 1;

    CKtIndexManager();
    ~CKtIndexManager();
    CKtIndexManager(const CKtIndexManager&) = delete;
    CKtIndexManager& operator=(const CKtIndexManager&) = delete;

    void Load() { ReadStore(); }
    bool ReadStore();
    bool WriteStore();
    // Writes the system (or the user) store alone.
    bool WriteStoreFile(bool system);
    // Starts the save thread; false when it could not be started.
    bool SaveAsync();
    // Waits for the save threads started so far (at exit and in tests).
    void WaitForSaves();

    CKtIndex* FindIndex(const char* indexName) const;
    // The placement bits of the stored indicator of that name (0 sub-chart,
    // 1 overlay, 2 main chart), -1 when there is none.
    int PlacementOf(const char* indexName) const;
    bool CopyIndex(const char* indexName, CKtIndex* target) const;
    CKtIndex* GetIndexAt(uint32_t n) const;
    CKtIndexGroup* FindGroup(const char* groupName) const;
    void AddGroup(CKtIndexGroup* group);
    void DeleteAll();

    // The plain work file: private to the process, so that terminals
    // started from one program folder do not read or delete each other's.
    std::string WorkPath() const;

    // The save thread reports its failures through the GUI thread: it posts
    // msg to the window, whose handler calls ShowPendingMessages.
    void SetNotifyWindow(HWND window, UINT msg);
    void ShowPendingMessages();

    KtIndexStorePaths paths;
    CKtIndexGroup* groups = nullptr;
    MyMutex lock;

private:
    // A store that exists but was not read in full is never written over.
    enum class StoreState { Missing, Loaded, Unreadable };

    bool ReadOne(bool system, bool* skipped);
    std::string StorePath(bool system) const;
    std::string StoreKey() const;
    // Shown at once on the GUI thread, queued from the save thread.
    void Report(const std::string& text, UINT type);

    StoreState systemState_ = StoreState::Missing;
    StoreState userState_ = StoreState::Missing;
    std::mutex pendingLock_;
    std::vector<std::pair<std::string, UINT>> pending_;
    HWND notifyWindow_ = nullptr;
    UINT notifyMessage_ = 0;
    std::condition_variable savesDone_;
    int activeSaves_ = 0;   // under pendingLock_
};

// One indicator record of the stores and export files, after its 0x01
// marker. Reading checks every length and count against the bytes left
// before it reads; data and left move past what was read.
enum class KtIndexRecordResult { Read, NotCompiled, Damaged };
KtIndexRecordResult ReadKtIndexRecord(const uint8_t*& data, size_t& left, CKtIndex* out);
// Appends the marker and the record.
void AppendKtIndexRecord(std::string& out, const CKtIndex& index);

// The one manager of the process, made before the program starts.
CKtIndexManager& GetKtIndexManager();

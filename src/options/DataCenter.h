// The registry of data centres: sets of data derived from the market tables
// that are rebuilt whenever the tables are loaded, handed out by kind.
#pragma once

#include "platform/Win.h"
#include "foundation/UserMessages.h"

#include <cstddef>
#include <cstdint>
#include <map>

// Progress of a rebuild, posted to the window given to an update.
enum : WPARAM { kProgressBegin = 0, kProgressOptions = 1, kProgressStatusBar = 2 };

class CommonDataCenter {
public:
    virtual ~CommonDataCenter() = default;
    // Rebuilds the centre's data; with a window, first posts its progress.
    virtual void Update(HWND window) = 0;
};

class DataCenter {
public:
    enum : uint32_t { kOptions = 1, kStatusBar = 2 };

    static DataCenter* Instance();
    // Deletes the registry with its centres; the next Instance is empty.
    static void DestroyInstance();

    // The registered centre, else a new one without data (null for a kind
    // other than 1 or 2). A pointer is valid until the next UpdateAll or Clear.
    CommonDataCenter* GetDataCenter(uint32_t kind);
    CommonDataCenter* CreateDataCenter(uint32_t kind);
    // Deletes every centre, makes new ones and updates them in kind order.
    int32_t UpdateAll(HWND window);
    void Clear();
    size_t Count() const { return centres_.size(); }

private:
    DataCenter() = default;
    ~DataCenter() { Clear(); }

    std::map<uint32_t, CommonDataCenter*> centres_; // owned
};

// Posts a progress message when there is a window to tell.
void PostDataCenterProgress(HWND window, WPARAM stage);

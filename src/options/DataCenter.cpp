/*
 * Owns one data centre per kind and rebuilds them together. A lookup makes a missing centre on
 * demand but leaves it without data, which arrives through the Update that UpdateAll calls on each
 * centre.
 */
#include "options/DataCenter.h"
#include "foundation/UserMessages.h"

#include "options/OptionsDataCenter.h"
#include "options/SBStockDataCenter.h"

namespace {
DataCenter* gRegistry = nullptr;
} // namespace

void PostDataCenterProgress(HWND window, WPARAM stage)
{
    if (window)
        PostMessage(window, WM_USER_DATACENTER_PROGRESS, stage, 0);
}

DataCenter* DataCenter::Instance()
{
    if (!gRegistry)
        gRegistry = new DataCenter();
    return gRegistry;
}

void DataCenter::DestroyInstance()
{
    delete gRegistry;
    gRegistry = nullptr;
}

CommonDataCenter* DataCenter::GetDataCenter(uint32_t kind)
{
    auto it = centres_.find(kind);
    if (it != centres_.end() && it->second)
        return it->second;
    return CreateDataCenter(kind);
}

CommonDataCenter* DataCenter::CreateDataCenter(uint32_t kind)
{
    CommonDataCenter* centre = nullptr;
    switch (kind) {
    case kOptions: centre = new OptionsDataCenter(); break;
    case kStatusBar: centre = new SBStockDataCenter(); break;
    default: return nullptr;
    }
    CommonDataCenter*& slot = centres_[kind];
    delete slot; // a centre still registered under the kind is replaced, not leaked
    slot = centre;
    return centre;
}

int32_t DataCenter::UpdateAll(HWND window)
{
    PostDataCenterProgress(window, kProgressBegin);
    // The old centres must go before new ones are made: the options centre's destructor removes
    // the push sink that its constructor installs, and the reverse order would leave the new
    // centre without one.
    Clear();
    CreateDataCenter(kOptions);
    CreateDataCenter(kStatusBar);
    // The map iterates by key, so kind 1 is updated before kind 2.
    for (auto& [kind, centre] : centres_)
        if (centre)
            centre->Update(window);
    return 1;
}

void DataCenter::Clear()
{
    for (auto& [kind, centre] : centres_) {
        delete centre;
        centre = nullptr;
    }
    centres_.clear();
}

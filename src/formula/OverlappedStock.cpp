#include "formula/OverlappedStock.h"

#include "marketdata/DataAgent.h"

COverlappedStock::COverlappedStock() = default;

COverlappedStock::~COverlappedStock()
{
    delete indicator;
    delete next;
}

// The charts subscribe these series in the shared table themselves, with
// their window as the owner; they go back there, not through the formula
// host.
void COverlappedStock::ReleaseData(HWND owner)
{
    if (next)
        next->ReleaseData(owner);
    for (int32_t* handle : {&klineHandle, &trendHandle}) {
        if (*handle != -1) {
            UnsubscribeDataAgent(*handle, reinterpret_cast<intptr_t>(owner), 0);
            *handle = -1;
        }
    }
}

#include "formula/OverlappedStock.h"

#include "formula/FormulaHost.h"

COverlappedStock::COverlappedStock() = default;

COverlappedStock::~COverlappedStock()
{
    delete indicator;
    delete next;
}

void COverlappedStock::ReleaseData(HWND owner)
{
    if (next)
        next->ReleaseData(owner);
    for (int32_t* handle : {&klineHandle, &trendHandle}) {
        if (*handle != -1) {
            GetFormulaHost().UnsubscribeDataAgent(*handle, owner);
            *handle = -1;
        }
    }
}

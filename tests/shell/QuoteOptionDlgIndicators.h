// Stored indicators for the dialog's checks of the default indicator lists.
#pragma once

#include "formula/KtIndexManager.h"

#include <algorithm>
#include <cstring>

// placement: 0 sub-chart, 1 main-chart overlay, 2 main chart.
inline void AddTestIndicator(const char* name, uint32_t placement)
{
    CKtIndexManager& m = GetKtIndexManager();
    CKtIndexGroup* g = m.FindGroup("TEST");
    if (!g) {
        g = new CKtIndexGroup("TEST");
        m.AddGroup(g);
    }
    auto* k = new CKtIndex();
    const size_t n = std::min(std::strlen(name), sizeof k->name - 1);
    std::memcpy(k->name, name, n);
    k->name[n] = 0;
    k->flags = placement;
    g->AddIndex(k);
}

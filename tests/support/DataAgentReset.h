// Frees what tests left in the process-wide data series: buffers, windows
// and dependents, so the next test starts with free slots.
#pragma once

#include "marketdata/DataAgent.h"

inline void ReleaseDataAgents()
{
    for (int i = 0; i < DataAgents().GetSize(); ++i) {
        CDataAgent* a = GetDataAgent(i);
        a->FreeBuffers();
        a->windowCount = a->dependentCount = 0;
    }
}

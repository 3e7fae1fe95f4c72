// The stop entries of a position and the shared, reference-counted holder
// that all rows of one code, direction and hedge flag point to.
#pragma once

#include "foundation/DateTime.h"

#include <cstdint>

struct StopOrder {
    int32_t Reserved1;
    CTime32 SetTime;
    int32_t Volume;          // lots covered; 0 or less is dropped
    StopOrder* Next;
    double StopPrice;        // 0.0001 or less: none
    double FloatDistance;    // trailing distance; 0 without a stop price
    double ProfitPrice;      // 0.0001 or less: none
    double FloatReference;   // where the trailing distance is measured from
    int32_t ExpiryDate;      // YYYYMMDD after which it is dropped; 0 permanent
    int32_t Reserved2;
};

struct StopOrderPointer {
    StopOrder* First = nullptr;
    int32_t RefCount = 1;
};

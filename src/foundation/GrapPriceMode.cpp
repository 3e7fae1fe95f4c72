/*
 * Holds the chart price-picking mode and fills it from Trading.ini.
 */
#include "foundation/GrapPriceMode.h"

#include "platform/Ini.h"

int32_t GrapPriceMode = 0;

void LoadGrapPriceMode()
{
    GrapPriceMode = GetPrivateProfileInt("Option", "GrapPriceMode", 0, "..\\cfg\\Trading.ini");
}

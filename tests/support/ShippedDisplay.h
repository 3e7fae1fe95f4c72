// The built display files (colours, fonts, settings) in the test's cfg/,
// loaded as the program loads them at start-up.
#pragma once

#include "foundation/ConfigureMgr.h"
#include "foundation/DisplaySettings.h"
#include "platform/File.h"
#include "support/TempFolder.h"

#include <string>

inline void LoadShippedDisplaySettings(TempFolder& dir)
{
    for (const char* f : {"clrfont.ini", "defui.ini", "Setting.ini"}) {
        std::string bytes;
        ReadFileWhole(std::string(KT_BUILD_DIR) + "/cfg/" + f, bytes);
        dir.Write(std::string("cfg/") + f, bytes);
    }
    ConfigureMgr::Instance()->ClearCaches();
    LoadDisplaySettings();
}

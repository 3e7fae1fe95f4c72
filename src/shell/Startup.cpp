#include "shell/Startup.h"

#include "client/NormalClnt.h"
#include "client/RealDataClnt.h"
#include "client/ServerLinks.h"
#include "client/WireServices.h"
#include "foundation/ESock.h"
#include "platform/App.h"
#include "platform/Vcl.h"
#include "platform/Win.h"
#include "shell/MFrame.h"
#include "shell/UtilData.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
std::vector<std::string> g_arguments;
}

void InstallShellLinkServices(int argc, char** argv)
{
    g_arguments.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
    LinkServices s{};
    s.mainFrame = []() -> void* { return MainFrameWindow; };
    s.programArguments = [] { return g_arguments; };
    SetLinkServices(s);

    RealLinkOps ops;
    ops.create = []() -> void* { return new TRealDataClnt(); };
    ops.connectAndLogin = [](void* link, const char userName[16]) {
        char name[17] = {};
        std::memcpy(name, userName, 16);
        return static_cast<TRealDataClnt*>(link)->ConnectAndLogin(name) != 0;
    };
    ops.close = [](void* link) { static_cast<TRealDataClnt*>(link)->Close(); };
    ops.destroy = [](void* link) { delete static_cast<TRealDataClnt*>(link); };
    SetRealLinkOps(ops);

    WireServices wire{};
    wire.programVersion = []() -> uint32_t { return KT_PROGRAM_VERSION; };
    SetWireServices(wire);
}

int RunKesta(int argc, char** argv)
{
    PlatformInit(argc, argv);
    InitUtilDataGlobals();
    CreateSocketWindow();
    InstallShellLinkServices(argc, argv);
    int code = 1;
    {
        TMFrame frame(nullptr);
        if (frame.Login(0) == 1) {
            // The main window is not built yet: log the real-time link in as
            // it will, say so and end.
            const bool live = g_pRealDataClnt && GetRealLinkOps().connectAndLogin(g_pRealDataClnt, frame.UserName());
            std::fprintf(stderr, "kesta: logged in as %s%s\n", frame.UserName(),
                         live ? ", real-time link up" : ", no real-time data");
            code = 0;
        }
    }
    ShutdownUtilDataGlobals();
    return code;
}

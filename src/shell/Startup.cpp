#include "shell/Startup.h"

#include "client/NormalClnt.h"
#include "foundation/ESock.h"
#include "platform/App.h"
#include "platform/Vcl.h"
#include "platform/Win.h"
#include "shell/MFrame.h"
#include "shell/UtilData.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {
std::vector<std::string> g_arguments;
}

void InstallShellLinkServices(int argc, char** argv)
{
    g_arguments.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
    LinkServices s{};
    s.postMessage = [](void* w, uint32_t m, uintptr_t wp, intptr_t lp) { PostMessage(static_cast<HWND>(w), m, wp, lp); };
    s.sendMessage = [](void* w, uint32_t m, uintptr_t wp, intptr_t lp) { SendMessage(static_cast<HWND>(w), m, wp, lp); };
    s.isWindow = [](void* w) { return IsWindow(static_cast<HWND>(w)) != 0; };
    s.programArguments = [] { return g_arguments; };
    SetLinkServices(s);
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
            std::fprintf(stderr, "kesta: logged in as %s\n", frame.UserName());
            code = 0;
        }
    }
    ShutdownUtilDataGlobals();
    return code;
}

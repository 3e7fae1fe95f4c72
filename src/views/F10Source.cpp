#include "views/F10Source.h"

#include "foundation/FileHelpers.h"
#include "foundation/TextSplitter.h"
#include "platform/Ini.h"

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr char kF10Info[] = "..\\cfg\\F10Info.ini";

} // namespace

F10Option& GetF10Option()
{
    static F10Option option;
    return option;
}

bool LoadF10Options(F10Option& option, int network)
{
    char section[1024];
    const uint32_t n = GetPrivateProfileSection("MktMap", section, sizeof section, kF10Info);
    for (const char* line = section; line < section + n && *line; line += std::strlen(line) + 1) {
        std::vector<std::string> parts;
        SplitText(line, "=", parts);
        if (parts.size() < 2)
            continue;
        const long code = std::strtol(parts[1].c_str(), nullptr, 10);
        if (code <= 0 || code > 0xFFFF)
            continue;
        option.marketMap[static_cast<uint16_t>(std::strtol(parts[0].c_str(), nullptr, 10))] =
            static_cast<uint16_t>(code);
    }

    std::vector<std::string> candidates;
    for (int i = 0;; ++i) {
        const std::string index = std::to_string(i);
        char address[20];
        GetPrivateProfileString("Server", ("Address" + index).c_str(), "", address, sizeof address, kF10Info);
        if (!address[0])
            break;
        if (GetPrivateProfileInt("Server", ("Network" + index).c_str(), 1, kF10Info) == network)
            candidates.push_back(address);
    }
    if (!candidates.empty()) {
        static std::minstd_rand pick(std::random_device{}());
        CopyAnsiToBuffer(candidates[pick() % candidates.size()], option.server, sizeof option.server);
    }
    return true;
}

void ChooseF10Server(int network) { LoadF10Options(GetF10Option(), network); }

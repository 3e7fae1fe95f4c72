// INI files: every section and key of a file of any bytes is read, and a
// write rewrites it.
#include "FuzzSupport.h"

#include "platform/Ini.h"

#include <cstring>

namespace {

// Each input becomes the INI file, whose list of section names then drives one read of each kind
// per listed section before a key is written back. The reads fill static buffers of fixed size, so
// long names and values meet the size limits too.
constexpr const char* kFile = "..\\cfg\\fuzz.ini";

} // namespace

std::vector<std::string> FuzzSeeds()
{
    return {
        "[Server]\r\nAddress=127.0.0.1\r\nPort=13792\r\n\r\n[RIGHT]\r\nSpeed0=12\r\n",
        "; comment\n[a]\nk = v \n[A]\nK=w\n=empty key\nno equals\n[unterminated\n",
        "[\xB5\xC7\xC2\xBC]\n\xD3\xC3\xBB\xA7=\xD5\xC5\xC8\xFD\n",
    };
}

void FuzzSetUp() {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzWrite("cfg/fuzz.ini", data, size);
    static char names[4096], section[4096], value[256];
    const uint32_t n = GetPrivateProfileSectionNames(names, sizeof names, kFile);
    // The names lie end to end, each closed by a null, so a step is the length plus one.
    for (const char* s = names; s < names + n && *s; s += std::strlen(s) + 1) {
        GetPrivateProfileSection(s, section, sizeof section, kFile);
        GetPrivateProfileString(s, nullptr, "", value, sizeof value, kFile);
        GetPrivateProfileInt(s, section, 0, kFile);
    }
    // The key goes into the first listed section, or into "fuzz" when none was listed.
    WritePrivateProfileString(n ? names : "fuzz", "added", "1", kFile);
    return 0;
}

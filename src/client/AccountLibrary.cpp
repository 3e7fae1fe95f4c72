#include "client/AccountLibrary.h"

#include "platform/Module.h"
#include "platform/Text.h"

#include <cstring>

namespace {

std::string BadLibraryText() { return u8"文件 VEVovoverUza.dll 不正确。  "_gbk; }

void* Export(const char* name)
{
    void* module = GetModuleHandle(kAccountLibraryName);
    return module ? GetProcAddress(module, name) : nullptr;
}

// Runs one call with a zeroed 512-byte buffer; the text is cut at the buffer
// end even when the library forgets its terminator.
template <typename Call>
int CallWithText(std::string& text, Call call)
{
    char buffer[kAccountTextSize] = {};
    const int result = call(buffer);
    buffer[kAccountTextSize - 1] = '\0';
    text.assign(buffer, ::strnlen(buffer, kAccountTextSize));
    return result;
}

} // namespace

bool LoadAccountLibrary()
{
    // Loaded once and kept for the life of the process.
    return GetModuleHandle(kAccountLibraryName) || LoadLibrary(kAccountLibraryName);
}

bool IsAccountLibraryLoaded() { return GetModuleHandle(kAccountLibraryName) != nullptr; }

bool HasVerifyAccount() { return Export("BIVerifyAccount") != nullptr; }

bool HasModifyAccountPW() { return Export("BIModifyAccountPW") != nullptr; }

int VerifyAccount(std::string& text, const char* user, const char* password, const char* host, int port)
{
    auto verify = reinterpret_cast<BIVerifyAccountProc>(Export("BIVerifyAccount"));
    if (!verify) {
        text = BadLibraryText();
        return -1;
    }
    return CallWithText(text, [&](char* buffer) {
        return verify(buffer, user, password, host, port, kAccountCallFlags);
    });
}

int ModifyAccountPW(std::string& text, const char* user, const char* password, const char* newPassword,
                    const char* host, int port)
{
    auto modify = reinterpret_cast<BIModifyAccountPWProc>(Export("BIModifyAccountPW"));
    if (!modify) {
        text = BadLibraryText();
        return -1;
    }
    return CallWithText(text, [&](char* buffer) {
        return modify(buffer, user, password, newPassword, host, port, kAccountCallFlags);
    });
}

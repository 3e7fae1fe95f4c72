#include "client/AccountLibrary.h"

#include "platform/Text.h"

#include <cstring>
#include <mutex>

namespace {

std::mutex g_mutex;
ModuleLoader g_loader{};
void* g_module = nullptr;
BIVerifyAccountProc g_verify = nullptr;
BIModifyAccountPWProc g_modify = nullptr;

std::string BadLibraryText() { return "文件 VEVovoverUza.dll 不正确。  "_gbk; }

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

void SetAccountModuleLoader(const ModuleLoader& loader)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_loader = loader;
}

bool LoadAccountLibrary()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_module)
        return true;
    if (!g_loader.load || !g_loader.symbol)
        return false;
    g_module = g_loader.load(kAccountLibraryName);
    if (!g_module)
        return false;
    g_verify = reinterpret_cast<BIVerifyAccountProc>(g_loader.symbol(g_module, "BIVerifyAccount"));
    g_modify = reinterpret_cast<BIModifyAccountPWProc>(g_loader.symbol(g_module, "BIModifyAccountPW"));
    return true;
}

bool IsAccountLibraryLoaded()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_module != nullptr;
}

bool HasVerifyAccount()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_verify != nullptr;
}

bool HasModifyAccountPW()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_modify != nullptr;
}

int VerifyAccount(std::string& text, const char* user, const char* password, const char* host, int port)
{
    BIVerifyAccountProc verify;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        verify = g_verify;
    }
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
    BIModifyAccountPWProc modify;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        modify = g_modify;
    }
    if (!modify) {
        text = BadLibraryText();
        return -1;
    }
    return CallWithText(text, [&](char* buffer) {
        return modify(buffer, user, password, newPassword, host, port, kAccountCallFlags);
    });
}

void ResetAccountLibraryForTests()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_module = nullptr;
    g_verify = nullptr;
    g_modify = nullptr;
}

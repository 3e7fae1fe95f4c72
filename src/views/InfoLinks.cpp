#include "views/InfoLinks.h"

#include "platform/Crash.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"

#include <cctype>

namespace {

bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    for (size_t i = 0; prefix[i]; ++i)
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

} // namespace

bool IsWebAddress(const std::string& link)
{
    return StartsWithNoCase(link, "http://") || StartsWithNoCase(link, "https://");
}

bool OpenInfoLink(HWND owner, const std::string& link)
{
    if (link.size() >= kMaxLinkLength) {
        ShowBox(owner, u8"链接地址太长。  "_gbk, u8"错误", MB_ICONWARNING | MB_TOPMOST);
        return false;
    }
    // Only web addresses reach the handler: a link's text is never run.
    if (IsWebAddress(link) && ShellOpenUrl(link))
        return true;
    ShowBox(owner, u8"无法启动浏览器。  "_gbk, u8"错误", MB_ICONERROR | MB_TOPMOST);
    return false;
}

// Links clicked in the information windows (F10 pages, news, system and
// pop-up messages): web addresses open in the desktop's browser, anything
// else is refused with the program's own message.
#pragma once

#include "platform/WinTypes.h"

#include <string>

// The limit of a link's length in characters.
constexpr size_t kMaxLinkLength = 512;

// Opens an http or https address (GBK text) through the URL handler.
// "链接地址太长。  " for links of 512 characters or more, "无法启动浏览器。  "
// for any other text or when the handler fails. True when opened.
bool OpenInfoLink(HWND owner, const std::string& link);

// True for "http://..." and "https://..." (letter case ignored).
bool IsWebAddress(const std::string& link);

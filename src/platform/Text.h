// GBK is the program's text inside; UTF-8 exists only at the platform boundary.
#pragma once

#include <string>
#include <string_view>

// Converts GBK bytes to UTF-8. Bytes that are not valid GBK become U+FFFD.
std::string GbkToUtf8(std::string_view gbk);

// Converts UTF-8 to GBK. Characters GBK cannot hold become '?'.
std::string Utf8ToGbk(std::string_view utf8);

// Chinese literals are written as UTF-8 in the source and used as GBK:
//   MessageBox(h, "错误"_gbk.c_str(), ...)
// The conversion runs once per literal text and is cached.
const std::string& GbkLiteral(std::string_view utf8);

inline std::string operator""_gbk(const char* s, std::size_t n) { return GbkLiteral(std::string_view(s, n)); }

// GBK text cut to at most max bytes without splitting a double-byte character.
std::string CutGbk(std::string_view text, size_t max);

// ASCII-only case folding, as the program compares names.
int StrICmpAscii(std::string_view a, std::string_view b);
inline bool EqualsNoCase(std::string_view a, std::string_view b) { return StrICmpAscii(a, b) == 0; }
char ToLowerAscii(char c);
char ToUpperAscii(char c);

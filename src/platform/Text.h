// GBK is the program's text inside; UTF-8 exists only at the platform boundary.
#pragma once

#include <string>
#include <string_view>

// Converts GBK bytes to UTF-8. Bytes that are not valid GBK become U+FFFD.
std::string GbkToUtf8(std::string_view gbk);

// Converts GBK bytes to UTF-16 as GbkToUtf8 turns them, into out, which has
// room for a unit a byte; returns the units written. Each distinct character
// is asked of the converter once, so that a new text costs no conversion
// call. Returns std::string_view::npos for a text it cannot tell so: then
// GbkToUtf8 must be asked.
size_t GbkToUtf16(std::string_view gbk, char16_t* out);

// Converts UTF-8 to GBK. Characters GBK cannot hold become '?'.
std::string Utf8ToGbk(std::string_view utf8);

// Chinese literals are UTF-8 source text, u8"...", a type of their own that
// does not pass as GBK; _gbk turns one into the program's GBK text:
//   MessageBox(h, u8"错误"_gbk.c_str(), ...)
// The conversion runs once per literal text and is cached.
const std::string& GbkLiteral(std::u8string_view utf8);

// A UTF-8 literal as a template argument, so that each literal text is an
// instance of its own.
template <std::size_t N>
struct Utf8Literal {
    char8_t text[N];
    constexpr Utf8Literal(const char8_t (&s)[N])
    {
        for (std::size_t i = 0; i < N; ++i)
            text[i] = s[i];
    }
};

// Each literal keeps its own converted text: the shared cache takes a lock
// and a look-up, too much for texts written on every quote or order return.
template <Utf8Literal S>
const std::string& operator""_gbk()
{
    static const std::string& gbk = GbkLiteral(std::u8string_view(S.text, sizeof S.text - 1));
    return gbk;
}

// GBK text cut to at most max bytes without splitting a double-byte character.
std::string CutGbk(std::string_view text, size_t max);
// The length of that cut, for copies into fixed buffers.
size_t CutGbkLength(std::string_view text, size_t max);

// ASCII-only case folding, as the program compares names.
int StrICmpAscii(std::string_view a, std::string_view b);
inline bool EqualsNoCase(std::string_view a, std::string_view b) { return StrICmpAscii(a, b) == 0; }
char ToLowerAscii(char c);
char ToUpperAscii(char c);

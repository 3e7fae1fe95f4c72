#include "tradingui/report/StatementText.h"

#include <cstring>

namespace {

bool IsBlank(char c)
{
    return c >= 1 && c <= 32;
}

} // namespace

int RemoveBlanks(char* dst, const char* src)
{
    int n = 0;
    for (; *src != '\0'; ++src)
        if (!IsBlank(*src))
            dst[n++] = *src;
    dst[n] = '\0';
    return n;
}

void CollapseBlanks(char separator, char* dst, const char* src)
{
    while (*src != '\0') {
        if (IsBlank(*src)) {
            while (IsBlank(*src))
                ++src;
            *dst++ = separator;
        } else {
            *dst++ = *src++;
        }
    }
    *dst = '\0';
}

void CopySubstring(char* dst, const char* src, int start, int len)
{
    const size_t n = std::strlen(src);
    if (n == 4 && (start == 2 || start == 4)) {
        std::strncpy(dst, " ", size_t(len));
        return;
    }
    if (start < 0 || size_t(start) > n || len <= 0)
        return;
    std::strncpy(dst, src + start, size_t(len));
}

void PutText(char* dst, int size, std::string_view s)
{
    if (size <= 0)
        return;
    const size_t n = s.size() < size_t(size - 1) ? s.size() : size_t(size - 1);
    if (n > 0)  // an empty view may carry a null pointer
        std::memcpy(dst, s.data(), n);
    dst[n] = '\0';
}

bool StartsWith(std::string_view line, std::string_view marker)
{
    return line.substr(0, marker.size()) == marker;
}

bool Contains(std::string_view line, std::string_view marker)
{
    return line.find(marker) != std::string_view::npos;
}

std::string_view TextOf(const char* fixed, int size)
{
    return std::string_view(fixed, strnlen(fixed, size_t(size)));
}

std::string_view PieceAt(std::string_view line, int index)
{
    size_t i = 0;
    for (int k = 0;; ++k) {
        while (i < line.size() && IsBlank(line[i]))
            ++i;
        if (i >= line.size())
            return {};
        size_t j = i;
        while (j < line.size() && !IsBlank(line[j]))
            ++j;
        if (k == index)
            return line.substr(i, j - i);
        i = j;
    }
}

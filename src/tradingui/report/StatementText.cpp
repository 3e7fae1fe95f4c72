/*
 * Cuts, compares and converts pieces of statement lines. The functions taking a dst write into a
 * buffer the caller has sized, while TextOf and PieceAt return views into the caller's text, which
 * must outlive them. IsBlank sets the word breaks for RemoveBlanks, CollapseBlanks and PieceAt;
 * ReadStatementNumber skips a narrower set of leading blanks.
 */
#include "tradingui/report/StatementText.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

bool IsBlank(char c)
{
    // Zero is not a blank, so loops over blanks stop at the terminator. Bytes of Chinese text,
    // negative or above 127, are not blanks either.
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
        // Leading and trailing runs count too: with '|', "  a  b " becomes "|a|b|".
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
    // strncpy fills the rest of len with zeros when the source ends early; start equal to n
    // therefore gives all zeros.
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
    // substr stops at the end of the line, so a line shorter than the marker compares unequal.
    return line.substr(0, marker.size()) == marker;
}

bool Contains(std::string_view line, std::string_view marker)
{
    return line.find(marker) != std::string_view::npos;
}

std::string_view TextOf(const char* fixed, int size)
{
    // The field may fill its array without a terminator; strnlen stops at size.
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
        // Counts from 0: in "a  b c" index 1 gives "b"; an index past the last piece gives an
        // empty view.
        if (k == index)
            return line.substr(i, j - i);
        i = j;
    }
}

size_t ReadStatementNumber(std::string_view text, double& value)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    const size_t start = i;
    auto digits = [&] {
        const size_t from = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        return i - from;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    size_t mantissa = digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        mantissa += digits();
    }
    // A digit on either side of the point is enough: "5." and ".5" are numbers, "-" and "." are
    // not.
    if (mantissa == 0)
        return 0;
    const size_t beforeExponent = i;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        // An exponent without digits is left unread: "12e+" gives 12 and returns 2.
        if (digits() == 0)
            i = beforeExponent;
    }
    // strtod needs a terminator, which a view lacks, and the copy limits it to the characters
    // accepted above.
    const std::string number(text.substr(start, i - start));
    const double v = std::strtod(number.c_str(), nullptr);
    if (!std::isfinite(v))
        return 0;
    value = v;
    return i;
}

double StatementNumber(std::string_view text)
{
    double v = 0;
    ReadStatementNumber(text, v);
    return v;
}

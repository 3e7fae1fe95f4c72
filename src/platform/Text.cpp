#include "platform/Text.h"

#include <iconv.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <map>

namespace {

// A converter opened once per thread and direction: opening one costs more
// than turning a table cell's text, and a repaint turns hundreds.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter()
    {
        if (Ok())
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool Ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    // Back in the initial shift state, as a freshly opened one.
    iconv_t Fresh()
    {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        return cd_;
    }

private:
    iconv_t cd_;
};

enum class Direction { GbkToUtf8, Utf8ToGbk };

// GB18030 is a superset of GBK that iconv always has; restricting output to
// the GBK range is done by asking for "GBK" on the way out.
std::string Convert(Direction direction, std::string_view in, std::string_view replacement)
{
    thread_local Converter toUtf8("UTF-8", "GBK"), toGbk("GBK", "UTF-8");
    const bool fromUtf8 = direction == Direction::Utf8ToGbk;
    Converter& converter = fromUtf8 ? toGbk : toUtf8;
    if (!converter.Ok())
        return std::string(in);
    iconv_t cd = converter.Fresh();
    std::string out;
    out.reserve(in.size() * 3 / 2 + 4);
    char buf[4096];
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    while (srcLeft > 0) {
        char* dst = buf;
        size_t dstLeft = sizeof buf;
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buf, dst - buf);
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG)
                continue;
            // Invalid or incomplete sequence: replace one byte (or one UTF-8
            // character when converting from UTF-8) and go on.
            size_t skip = 1;
            if (fromUtf8) {
                unsigned char c = static_cast<unsigned char>(*src);
                skip = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
                if (skip > srcLeft)
                    skip = srcLeft;
            }
            out.append(replacement);
            src += skip;
            srcLeft -= skip;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

// What the converter makes of the bytes at a place: one UTF-16 unit and the
// bytes it took (1 or 2), kept as taken << 16 | unit; 0 while not asked yet.
// A byte it refuses is U+FFFD taking one byte, as Convert replaces it.
// kOdd: anything else, which only the whole conversion tells.
constexpr uint32_t kOdd = 3u << 16;
std::atomic<uint32_t> g_gbkPairs[0x10000];  // by the byte at the place and the next
std::atomic<uint32_t> g_gbkLast[0x100];     // by a last byte

uint32_t AskConverter(const char* bytes, size_t size)
{
    thread_local Converter toUtf16("UTF-16LE", "GBK");
    if (!toUtf16.Ok())
        return kOdd;
    iconv_t cd = toUtf16.Fresh();
    char16_t unit[2] = {};
    char* src = const_cast<char*>(bytes);
    size_t srcLeft = size;
    char* dst = reinterpret_cast<char*>(unit);
    size_t dstLeft = sizeof unit[0];  // room for one unit: a second would be odd
    const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    const size_t taken = size - srcLeft;
    const bool made = dstLeft == 0;
    if (made && taken >= 1)
        return uint32_t(taken) << 16 | unit[0];
    if (r == static_cast<size_t>(-1) && !made && taken == 0 && (errno == EILSEQ || (errno == EINVAL && size == 1)))
        return 1u << 16 | 0xFFFD;
    return kOdd;
}

uint32_t Known(std::atomic<uint32_t>& slot, const char* bytes, size_t size)
{
    uint32_t v = slot.load(std::memory_order_relaxed);
    if (v == 0) {
        v = AskConverter(bytes, size);
        slot.store(v, std::memory_order_relaxed);
    }
    return v;
}

} // namespace

size_t GbkToUtf16(std::string_view gbk, char16_t* out)
{
    size_t n = 0;
    for (size_t i = 0; i < gbk.size();) {
        const auto b = static_cast<unsigned char>(gbk[i]);
        if (b < 0x80) {
            out[n++] = b;
            ++i;
            continue;
        }
        const uint32_t v = i + 1 < gbk.size()
                               ? Known(g_gbkPairs[b << 8 | static_cast<unsigned char>(gbk[i + 1])], gbk.data() + i, 2)
                               : Known(g_gbkLast[b], gbk.data() + i, 1);
        if (v == kOdd)
            return std::string_view::npos;
        out[n++] = char16_t(v & 0xFFFF);
        i += v >> 16;
    }
    return n;
}

std::string GbkToUtf8(std::string_view gbk)
{
    bool ascii = true;
    for (char c : gbk)
        if (static_cast<unsigned char>(c) >= 0x80) { ascii = false; break; }
    if (ascii)
        return std::string(gbk);
    return Convert(Direction::GbkToUtf8, gbk, "\xEF\xBF\xBD");
}

std::string Utf8ToGbk(std::string_view utf8)
{
    bool ascii = true;
    for (char c : utf8)
        if (static_cast<unsigned char>(c) >= 0x80) { ascii = false; break; }
    if (ascii)
        return std::string(utf8);
    return Convert(Direction::Utf8ToGbk, utf8, "?");
}

const std::string& GbkLiteral(std::u8string_view utf8)
{
    static std::mutex lock;
    static std::map<std::u8string, std::string, std::less<>> cache; // values never move
    std::lock_guard<std::mutex> guard(lock);
    auto it = cache.find(utf8);
    if (it == cache.end())
        it = cache.emplace(std::u8string(utf8), Utf8ToGbk({reinterpret_cast<const char*>(utf8.data()), utf8.size()})).first;
    return it->second;
}

char ToLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char ToUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

int StrICmpAscii(std::string_view a, std::string_view b)
{
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(ToLowerAscii(a[i]));
        unsigned char y = static_cast<unsigned char>(ToLowerAscii(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

size_t CutGbkLength(std::string_view text, size_t max)
{
    if (text.size() <= max)
        return text.size();
    size_t at = 0;
    while (at < text.size()) {
        const size_t step = static_cast<unsigned char>(text[at]) >= 0x81 && at + 1 < text.size() ? 2 : 1;
        if (at + step > max)
            break;
        at += step;
    }
    return at;
}

std::string CutGbk(std::string_view text, size_t max) { return std::string(text.substr(0, CutGbkLength(text, max))); }

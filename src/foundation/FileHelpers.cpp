/*
 * Wraps the platform's file calls in functions with int results and adds folder, text-buffer,
 * price and tick helpers. EFileOpen gets its access from ParseFileMode, reads and writes pass
 * through ByteCount, and EFileTruncate seeks through EFileSeek. DeleteDirTree calls itself for
 * subfolders and judges success by the removal of the folder itself. Only AnsiToStaticChars keeps
 * state between calls, in its static buffer.
 */
#include "foundation/FileHelpers.h"

#include "platform/File.h"
#include "platform/Text.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// NUL is not blank, which is what stops the scan in TrimLeftSpaces at the end of the text.
bool IsBlank(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 1 && u <= 32) || u == 127;
}

// A GBK character's second byte may be 0x5C, which is then no separator.
bool IsLeadByte(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    return u >= 0x81 && u <= 0xFE;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool Exists(const std::string& path) { return GetFileAttributes(path) != INVALID_FILE_ATTRIBUTES; }

// size * count as a byte count the int results can carry, or -1.
long long ByteCount(size_t size, size_t count)
{
    // Dividing first avoids overflow in the product; a size of 0 passes and gives 0 bytes.
    if (size != 0 && count > static_cast<size_t>(INT_MAX) / size)
        return -1;
    return static_cast<long long>(size * count);
}

} // namespace

void ParseFileMode(const char* mode, int* flags)
{
    // Starts as text reading, so a null or empty mode means "r"; "a+b" ends as read, write and
    // append without the text flag.
    int f = kModeRead | kModeText;
    if (mode && mode[0]) {
        switch (mode[0]) {
        case 'w': case 'W': f = (f & ~kModeAccess) | kModeWrite; break;
        case 'a': case 'A': f = (f & ~kModeAccess) | kModeWrite | kModeAppend; break;
        default: break; // "r" and anything else read
        }
        if (mode[1] == 'b' || mode[1] == 'B')
            f &= ~kModeText;
        else if (mode[1] == '+')
            f |= kModeRead | kModeWrite;
        if (mode[1] && (mode[2] == 'b' || mode[2] == 'B'))
            f &= ~kModeText;
    }
    if (flags)
        *flags = f;
}

int EFileOpen(const char* path, const char* mode)
{
    if (!path || !*path || !mode)
        return -1;
    int f = 0;
    ParseFileMode(mode, &f);
    unsigned open = kFileRead;
    if ((f & kModeAccess) == kModeWrite)
        open = kFileWrite | kFileCreate;
    else if ((f & kModeAccess) == kModeAccess)
        open = kFileRead | kFileWrite | kFileCreate;
    int h = FileOpen(path, open);
    // Append moves to the end once, at opening; a later EFileSeek moves the writes too.
    if (h >= 0 && (f & kModeAppend))
        FileSeek(h, 0, 2);
    return h;
}

void EFileClose(int h)
{
    if (h > 0)
        FileClose(h);
}

int EFileSeek(int h, int offset, int origin)
{
    int64_t pos = FileSeek(h, offset, origin);
    return pos < 0 ? -1 : static_cast<int>(static_cast<uint32_t>(pos));
}

int EFileRead(int h, void* buf, size_t size, size_t count)
{
    long long n = ByteCount(size, count);
    if (h < 0 || !buf || n <= 0)
        return 0;
    int64_t r = FileRead(h, buf, static_cast<size_t>(n));
    return r < 0 ? 0 : static_cast<int>(r);
}

int EFileWrite(int h, const void* buf, size_t size, size_t count)
{
    long long n = ByteCount(size, count);
    if (h < 0 || !buf || n <= 0)
        return 0;
    int64_t w = FileWrite(h, buf, static_cast<size_t>(n));
    return w < 0 ? 0 : static_cast<int>(w);
}

int EFileSize(int h)
{
    int64_t n = h < 0 ? -1 : FileSize(h);
    return n < 0 ? 0 : static_cast<int>(static_cast<uint32_t>(n));
}

int EFileTruncate(int h, int length)
{
    // The seek also moves the file position to the cut, which is the value returned; a failed seek
    // leaves the file uncut.
    int pos = EFileSeek(h, length, 0);
    // A cut that fails is a failure: the caller would keep a stale tail.
    if (pos == -1 || !FileTruncate(h, length))
        return -1;
    return pos;
}

int EFileAccess(const char* path, int mode)
{
    return path && FileAccess(path, mode) ? 0 : -1;
}

bool MakeDirPath(const char* path)
{
    if (!path || !*path)
        return false;
    std::string p = path;
    if (Exists(p))
        return true;
    if (p.size() > 1019)
        return false;
    // The closing separator makes the loop treat the last folder like its parents: C:\a\b checks
    // C:, C:\a and C:\a\b in turn.
    if (!IsSeparator(p.back()))
        p += '\\';
    for (size_t i = 0; i < p.size(); ++i) {
        if (IsLeadByte(p[i])) {
            ++i; // a GBK character: its second byte is no separator
            continue;
        }
        if (i > 0 && IsSeparator(p[i])) {
            std::string prefix = p.substr(0, i);
            if (!Exists(prefix))
                CreateDirectory(prefix);
        }
    }
    // A folder that could not be made fails here rather than at the first
    // file the caller puts in it.
    return IsDirectory(path);
}

bool IsDirectory(const char* path)
{
    if (!path || !*path)
        return false;
    uint32_t a = GetFileAttributes(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

int DeleteDirTree(const char* path)
{
    if (!path || !*path)
        return 0;
    std::string folder = path;
    if (!IsSeparator(folder.back()))
        folder += '\\';
    for (const FindData& f : ListFiles(folder + "*")) {
        // The folder's own entry and its parent's must be skipped, or the recursion would leave
        // the tree.
        if (f.name == "." || f.name == "..")
            continue;
        std::string entry = folder + f.name;
        // A folder that is a reparse point is not entered, so what the link points to keeps its
        // content.
        bool isFolder = (f.attributes & FILE_ATTRIBUTE_DIRECTORY) && !(f.attributes & FILE_ATTRIBUTE_REPARSE_POINT);
        if (isFolder)
            DeleteDirTree(entry.c_str());
        else
            DeleteFile(entry);
    }
    if (!IsDirectory(path))
        return 0;
    // Failed deletions inside are not reported on the way; they show here, when a folder that is
    // still not empty cannot be removed.
    return RemoveDirectory(path) ? 1 : 0;
}

int CopyAnsiToBuffer(std::string_view s, char* buf, int size)
{
    if (!buf || size <= 0)
        return 0;
    // Half a character left before the NUL would show as a stray symbol in every reader of the field.
    size_t n = CutGbkLength(s, static_cast<size_t>(size - 1));
    std::memcpy(buf, s.data(), n);
    buf[n] = 0;
    return static_cast<int>(n);
}

char* AnsiToStaticChars(std::string_view s)
{
    static char buffer[512];
    CopyAnsiToBuffer(s, buffer, sizeof buffer);
    return buffer;
}

void TrimLeftSpaces(char* buf)
{
    if (!buf)
        return;
    size_t skip = 0;
    while (IsBlank(buf[skip]))
        ++skip;
    // The + 1 moves the NUL along; memmove because the two ranges may overlap.
    if (skip)
        std::memmove(buf, buf + skip, std::strlen(buf + skip) + 1);
}

void TrimRightSpaces(char* buf)
{
    if (!buf)
        return;
    size_t n = std::strlen(buf);
    while (n > 0 && IsBlank(buf[n - 1]))
        --n;
    buf[n] = 0;
}

void TrimSpaces(char* buf)
{
    // The right end goes first, so the left trim has fewer bytes to move.
    TrimRightSpaces(buf);
    TrimLeftSpaces(buf);
}

void DoubleAmpersands(std::string& s)
{
    // i + 2 steps over the old and the new ampersand, or the loop would double the same one for
    // ever: "A&B" gives "A&&B".
    for (size_t i = s.find('&'); i != std::string::npos; i = s.find('&', i + 2))
        s.insert(i, 1, '&');
}

double ScaleRatioToPrice(double a, double b, double price)
{
    // Non-finite input would never settle in the window.
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(price))
        return price;
    if (a < 0.1 || b < 0.1 || price < 0.0001 || b > 1e15)
        return price;
    double r = b / a;
    // The window spans one factor of ten; the bound only guards against
    // rounding bouncing across its edges.
    for (int i = 0; i < 1000; ++i) {
        // With a = 100, b = 123400 and price = 12, r starts at 1234 and q is about 103, then 10.3,
        // so r falls to 123.4 and 12.34, where q is about 1.03.
        double q = r / price;
        if (q >= 0.5 && q <= 5)
            break;
        r = q > 5 ? r * 0.1 : r * 10;
    }
    return r;
}

// Unsigned subtraction wraps with the counter: start 0xFFFFFFF0 and now 0x10 give 32 ticks.
bool IsTickElapsed(uint32_t start, uint32_t now, uint32_t interval) { return now - start >= interval; }

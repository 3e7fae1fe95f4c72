/*
 * Keeps fetched statement texts as compressed files and turns them back into text. Store reads a
 * statement, compresses it and writes length plus stream. Load checks and unpacks such a file, and
 * Expand writes Load's text to a working file. The functions share no state beyond the file
 * format.
 */
#include "tradingui/report/SettleCache.h"

#include "platform/File.h"

#include <zlib.h>

std::string SettleCache::PathOf(const std::string& userFolder, const std::string& investor, const std::string& date)
{
    return userFolder + investor + "/settle/" + date;
}

bool SettleCache::Load(const std::string& cachePath, std::string& text)
{
    std::string file;
    // The size test guards both the four length bytes read below and the subtraction of 4, which
    // would wrap on a shorter file.
    if (!ReadFileWhole(cachePath, file) || file.size() < 4)
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(file.data());
    // Lowest byte first: 2C 01 00 00 gives 0x2C + 0x01 * 256 = 300.
    const uLong length = uLong(p[0]) | uLong(p[1]) << 8 | uLong(p[2]) << 16 | uLong(p[3]) << 24;
    if (length == 0 || length > kMaxStatementBytes)
        return false;
    std::string out(length, '\0');
    // Goes in as the room available and comes back as the bytes produced, so a stream that ends
    // short fails the comparison with length.
    uLongf got = length;
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &got, p + 4, uLong(file.size() - 4)) != Z_OK ||
        got != length)
        return false;
    text = std::move(out);
    return true;
}

bool SettleCache::Expand(const std::string& cachePath, const std::string& target)
{
    std::string text;
    if (!Load(cachePath, text))
        return false;
    // A scratch file read at once and deleted: no rename, no flush to disk.
    const int h = FileOpen(target, kFileWrite | kFileCreate);
    if (h < 0)
        return false;
    const bool ok = FileTruncate(h, 0) && FileWrite(h, text.data(), text.size()) == int64_t(text.size());
    FileClose(h);
    return ok;
}

bool SettleCache::Store(const std::string& statementPath, const std::string& cachePath)
{
    std::string text;
    if (!ReadFileWhole(statementPath, text) || text.empty() || text.size() > kMaxStatementBytes)
        return false;
    uLongf size = compressBound(uLong(text.size()));
    // Sized for the worst case; compress2 sets size to the real length, and the resize below cuts
    // off the rest.
    std::string file(4 + size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(file.data() + 4), &size, reinterpret_cast<const Bytef*>(text.data()),
                  uLong(text.size()), 1) != Z_OK)
        return false;
    const uint32_t n = uint32_t(text.size());
    for (int i = 0; i < 4; ++i)
        file[size_t(i)] = char((n >> (8 * i)) & 0xff);
    file.resize(4 + size);
    return WriteFileAtomic(cachePath, file);
}

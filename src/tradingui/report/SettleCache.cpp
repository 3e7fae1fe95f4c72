#include "tradingui/report/SettleCache.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <zlib.h>

namespace {

bool ReadFile(const std::string& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Under a unique name beside path, then renamed over it.
bool WriteReplacing(const std::string& path, const std::string& bytes)
{
    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0)
        return false;
    bool ok = true;
    for (size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        ok = n > 0;
        done += ok ? size_t(n) : 0;
    }
    ok = close(fd) == 0 && ok;
    if (ok && std::rename(temp.c_str(), path.c_str()) == 0)
        return true;
    std::remove(temp.c_str());
    return false;
}

} // namespace

std::string SettleCache::PathOf(const std::string& userFolder, const std::string& investor, const std::string& date)
{
    return userFolder + investor + "/settle/" + date;
}

bool SettleCache::Load(const std::string& cachePath, std::string& text)
{
    std::string file;
    if (!ReadFile(cachePath, file) || file.size() < 4)
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(file.data());
    const uLong length = uLong(p[0]) | uLong(p[1]) << 8 | uLong(p[2]) << 16 | uLong(p[3]) << 24;
    if (length == 0 || length > kMaxStatementBytes)
        return false;
    std::string out(length, '\0');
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
    return Load(cachePath, text) && WriteReplacing(target, text);
}

bool SettleCache::Store(const std::string& statementPath, const std::string& cachePath)
{
    std::string text;
    if (!ReadFile(statementPath, text) || text.empty() || text.size() > kMaxStatementBytes)
        return false;
    uLongf size = compressBound(uLong(text.size()));
    std::string file(4 + size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(file.data() + 4), &size, reinterpret_cast<const Bytef*>(text.data()),
                  uLong(text.size()), 1) != Z_OK)
        return false;
    const uint32_t n = uint32_t(text.size());
    for (int i = 0; i < 4; ++i)
        file[size_t(i)] = char((n >> (8 * i)) & 0xff);
    file.resize(4 + size);
    return WriteReplacing(cachePath, file);
}

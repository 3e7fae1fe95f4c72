#include "pages/PageFile.h"

#include "marketdata/MarketLookup.h"
#include "pages/RecordVersions.h"
#include "platform/File.h"
#include "platform/Text.h"

#include <cmath>
#include <cstring>
#include <new>
#include <set>

namespace {

constexpr int64_t kMaxPageFileSize = 64 << 20;

uint32_t U32(const std::string& s, size_t at)
{
    uint32_t v;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}

void PutU32(std::string& s, size_t at, uint32_t v) { std::memcpy(s.data() + at, &v, 4); }

bool ReadHeader(const std::string& path, std::string& bytes, int& version)
{
    if (bytes.size() <= kPageHeaderSize)
        return false;
    version = PageFileVersion(bytes.data());
    return version != 0 && U32(bytes, 72) == bytes.size() - kPageHeaderSize;
}

bool GoodRatio(float r) { return std::isfinite(r) && r > 0.0f && r <= 1.0f; }

class BodyReader {
public:
    BodyReader(const std::string& file, int version) : body_(file.data() + kPageHeaderSize, file.size() - kPageHeaderSize), version_(version) {}

    std::unique_ptr<PageFileNode> Read(uint32_t offset, int depth, bool& ok)
    {
        if (depth > kMaxPageDepth || !seen_.insert(offset).second || !Fits(offset, kPageNodeSize)) {
            ok = false;
            return nullptr;
        }
        auto node = std::make_unique<PageFileNode>();
        const uint32_t first = U32(offset), second = U32(offset + 4);
        node->leaf = U32(offset + 8) != 0;
        node->splitKind = static_cast<int>(U32(offset + 12));
        std::memcpy(&node->ratio, body_.data() + offset + 16, 4);
        if (node->splitKind < 1 || node->splitKind > 4 || !GoodRatio(node->ratio)) {
            ok = false;
            return nullptr;
        }
        if (node->leaf) {
            ok = ReadLeaf(*node, offset + kPageNodeSize);
            return node;
        }
        if (first != 0)
            node->first = Read(first, depth + 1, ok);
        if (ok && second != 0)
            node->second = Read(second, depth + 1, ok);
        return node;
    }

    int Leaves() const { return leaves_; }

private:
    uint32_t U32(size_t at) const
    {
        uint32_t v;
        std::memcpy(&v, body_.data() + at, 4);
        return v;
    }
    bool Fits(uint64_t offset, uint64_t size) const { return offset + size <= body_.size(); }

    bool ReadLeaf(PageFileNode& node, uint32_t at)
    {
        const size_t viewSize = ViewRecordSize(version_), dataSize = PaneDataRecordSize(version_);
        if (!Fits(at, uint64_t(viewSize) + dataSize))
            return false;
        const auto* p = reinterpret_cast<const uint8_t*>(body_.data()) + at;
        node.attr.reset(new (std::nothrow) VIEW_ATTR_15(VIEW_ATTR_15::Blank{}));
        node.data.reset(new (std::nothrow) MVCDATA_16(MVCDATA_16::Blank{}));
        if (!node.attr || !node.data)
            return false;
        VIEW_ATTR_15& attr = *node.attr;
        if (!ReadViewRecord(version_, p, attr) || !ReadPaneDataRecord(version_, p + viewSize, *node.data))
            return false;
        if (!GetCodeRecord(attr.Instrument))
            attr.Instrument = STKPTR(0);
        if (TakesInstrumentList(attr.ViewKind))
            std::memset(reinterpret_cast<uint8_t*>(&attr) + 156, 0, 128);
        if (attr.ViewKind == VIEW_REPORT) {
            node.data->BlockCount = attr.BlockCount;
            std::memcpy(node.data->Blocks, attr.Blocks, sizeof attr.Blocks);
        }
        ++leaves_;
        return true;
    }

    std::string_view body_;
    int version_;
    std::set<uint32_t> seen_;
    int leaves_ = 0;
};

bool LoadWhole(const std::string& path, std::string& bytes, PageReadResult& failure)
{
    const int h = FileOpen(path, kFileRead);
    if (h < 0) {
        failure = PageReadResult::CannotOpen;
        return false;
    }
    const int64_t size = FileSize(h);
    bool ok = size >= 0 && size <= kMaxPageFileSize;
    failure = ok ? PageReadResult::CannotOpen : PageReadResult::Invalid;
    if (ok) {
        try {
            bytes.resize(size_t(size));
        } catch (const std::bad_alloc&) {
            failure = PageReadResult::NoMemory;
            ok = false;
        }
    }
    ok = ok && FileRead(h, bytes.data(), bytes.size()) == size;
    FileClose(h);
    return ok;
}

} // namespace

int PageFileVersion(const char* magic8)
{
    if (std::memcmp(magic8, "ktpage", 6) != 0 || magic8[6] < '0' || magic8[6] > '9' || magic8[7] < '0' || magic8[7] > '9')
        return 0;
    const int v = (magic8[6] - '0') * 10 + (magic8[7] - '0');
    return v == 5 || (v >= 7 && v <= kPageFileVersion) ? v : 0;
}

PageReadResult ReadPageFile(const std::string& path, PageFileContents& out)
{
    std::string bytes;
    PageReadResult failure;
    if (!LoadWhole(path, bytes, failure))
        return failure;
    int version = 0;
    if (!ReadHeader(path, bytes, version))
        return PageReadResult::Invalid;
    BodyReader reader(bytes, version);
    bool ok = true;
    std::unique_ptr<PageFileNode> top = reader.Read(0, 1, ok);
    if (!ok || reader.Leaves() == 0)
        return PageReadResult::Invalid;
    out.name.assign(bytes.data() + 8, strnlen(bytes.data() + 8, kPageNameSize));
    out.version = version;
    out.top = std::move(top);
    return PageReadResult::Ok;
}

bool IsValidPageFile(const std::string& path, std::string* name)
{
    const int h = FileOpen(path, kFileRead);
    if (h < 0)
        return false;
    char header[kPageHeaderSize] = {};
    const int64_t size = FileSize(h);
    const bool read = FileRead(h, header, sizeof header) == int64_t(sizeof header);
    FileClose(h);
    uint32_t length;
    std::memcpy(&length, header + 72, 4);
    if (!read || size <= int64_t(kPageHeaderSize) || PageFileVersion(header) == 0 || uint64_t(length) + kPageHeaderSize != uint64_t(size))
        return false;
    if (name)
        name->assign(header + 8, strnlen(header + 8, kPageNameSize));
    return true;
}

uint32_t PageFileWriter::AddNode(bool leaf, int splitKind, float ratio)
{
    const uint32_t at = static_cast<uint32_t>(body_.size());
    body_.append(kPageNodeSize, '\0');
    PutU32(body_, at + 8, leaf ? 1 : 0);
    PutU32(body_, at + 12, static_cast<uint32_t>(splitKind));
    std::memcpy(body_.data() + at + 16, &ratio, 4);
    return at;
}

void PageFileWriter::AddLeafRecords(const VIEW_ATTR_15& attr, MVCDATA_16 data)
{
    uint8_t view[kViewFileRecord15];
    PackViewRecord(attr, view);
    body_.append(reinterpret_cast<const char*>(view), sizeof view);
    data.StoreBlockNames();
    data.SyncOverlayNames(true);
    std::memset(data.reserved4156, 0, sizeof data.reserved4156);
    body_.append(reinterpret_cast<const char*>(&data), sizeof data);
}

void PageFileWriter::SetChild(uint32_t parent, int which, uint32_t child) { PutU32(body_, parent + (which == 1 ? 0 : 4), child); }

std::string PageFileWriter::Bytes(const std::string& name) const
{
    std::string file(kPageHeaderSize, '\0');
    std::memcpy(file.data(), "ktpage16", 8);
    std::memcpy(file.data() + 8, name.data(), std::min(name.size(), kPageNameSize - 1));
    PutU32(file, 72, static_cast<uint32_t>(body_.size()));
    return file + body_;
}

bool IsSystemPagePath(const std::string& path)
{
    std::string lower = path;
    for (char& c : lower)
        c = c == '/' ? '\\' : ToLowerAscii(c);
    return lower.find("..\\cfg\\ktpage") != std::string::npos;
}

bool IsWriteProtectedPage(const std::string& path)
{
    return path == "Default" || EqualsNoCase(path, "..\\Cfg\\Default.ppg") || IsSystemPagePath(path);
}

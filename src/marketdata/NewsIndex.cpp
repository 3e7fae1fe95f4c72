/*
 * Holds news records in one growing array in arrival order and stores them on disk as raw bytes
 * behind a short magic. Records enter through Add, which Load also uses for those it reads from
 * the file. Add sets dirty_ and a successful Load or Save clears it, so Save skips an unchanged
 * list. Find and GetLatest scan from the newest end.
 */
#include "marketdata/NewsIndex.h"

#include "foundation/EMem.h"
#include "foundation/FileHelpers.h"
#include "platform/File.h"
#include "platform/Text.h"

#include <climits>
#include <cstring>
#include <string>

namespace {
constexpr char kMagic[6] = {'k', 't', 'n', 'i', '0', '1'};
constexpr const char* kFolder = "..\\data\\info";
} // namespace

TNewsIndex NewsIndex;

TNewsIndex::~TNewsIndex()
{
    // Has to run before the free, because Save reads records_.
    Save();
    EMemFree(records_);
}

bool TNewsIndex::Add(const NewsIndexRecord& record)
{
    if (count_ == capacity_) {
        int grown = capacity_ ? capacity_ * 2 : 256;
        if (capacity_ > INT_MAX / 2)
            return false;
        auto* bigger = static_cast<NewsIndexRecord*>(EMemAlloc(size_t(grown) * sizeof(NewsIndexRecord)));
        if (!bigger)
            return false;
        // On the first growth records_ is still null, and memcpy must not be given a null pointer.
        if (count_)
            std::memcpy(bigger, records_, size_t(count_) * sizeof(NewsIndexRecord));
        EMemFree(records_);
        records_ = bigger;
        capacity_ = grown;
    }
    records_[count_] = record;
    records_[count_].title[sizeof record.title - 1] = '\0';
    ++count_;
    dirty_ = 1;
    return true;
}

bool TNewsIndex::Load()
{
    std::string bytes;
    if (!ReadFileWhole(kPath, bytes) || bytes.size() < sizeof kMagic ||
        std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return false;
    // Reached after the magic is checked, so a missing or foreign file leaves the present records
    // in place.
    count_ = 0;
    size_t n = (bytes.size() - sizeof kMagic) / sizeof(NewsIndexRecord);
    for (size_t i = 0; i < n; ++i) {
        NewsIndexRecord r;
        std::memcpy(&r, bytes.data() + sizeof kMagic + i * sizeof r, sizeof r);
        if (!Add(r))
            return false;
    }
    // Add marked the list dirty for records the file already holds.
    dirty_ = 0;
    return true;
}

bool TNewsIndex::Save()
{
    if (!dirty_ || count_ == 0)
        return false;
    int n = count_ < kMaxSaved ? count_ : kMaxSaved;
    std::string bytes(kMagic, sizeof kMagic);
    // With 5200 records the copy starts at index 200; the array in memory keeps them all.
    bytes.append(reinterpret_cast<const char*>(records_ + (count_ - n)), size_t(n) * sizeof(NewsIndexRecord));
    // The whole file is replaced, so a shorter save leaves no older records behind.
    if (!MakeDirPath(kFolder) || !WriteFileAtomic(kPath, bytes))
        return false;
    // Cleared after the write succeeds, so a failed save can be tried again.
    dirty_ = 0;
    return true;
}

bool TNewsIndex::Find(int kind, const char* title, NewsIndexRecord* out) const
{
    if (!title || !out)
        return false;
    for (int i = count_ - 1; i >= 0; --i) {
        const NewsIndexRecord& r = records_[i];
        if (Matches(r, kind) && EqualsNoCase(std::string_view(r.title, strnlen(r.title, sizeof r.title)), title)) {
            *out = r;
            return true;
        }
    }
    return false;
}

int TNewsIndex::GetLatest(int kind, NewsIndexRecord* out, int n) const
{
    if (!out || n <= 0 || count_ == 0)
        return 0;
    int start = count_;
    // Step back to the n-th newest match, then copy forwards. For kinds 1, 2, 1, 1 with kind 1 and
    // n 2, start stops at index 2 and records 2 and 3 are copied.
    for (int counted = 0; start > 0 && counted < n;) {
        --start;
        if (Matches(records_[start], kind))
            ++counted;
    }
    int copied = 0;
    for (int i = start; i < count_ && copied < n; ++i)
        if (Matches(records_[i], kind))
            out[copied++] = records_[i];
    return copied;
}

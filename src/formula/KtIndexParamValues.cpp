// Parameter values of indicators per chart period, one record per indicator
// name in "iparam.dat" of the user folder.
#include <cmath>
#include <cstring>
#include <string>

#include "formula/KtIndex.h"
#include "formula/KtIndexManager.h"
#include "foundation/UserFolder.h"
#include "platform/File.h"
#include "platform/Text.h"

namespace {

constexpr uint32_t kParamFileVersion = 1;
constexpr uint32_t kSlots = 16;

#pragma pack(push, 1)
struct IndexParamSlots {
    char name[16];
    double value[CKtIndex::kMaxParams][kSlots];
};
#pragma pack(pop)
static_assert(sizeof(IndexParamSlots) == 2064);
static_assert(offsetof(IndexParamSlots, value) == 16);

std::string ParamFile() { return UserFolder + "iparam.dat"; }

bool ReadRecord(int h, IndexParamSlots* r)
{
    if (FileRead(h, r, sizeof *r) != int64_t(sizeof *r))
        return false;
    r->name[sizeof r->name - 1] = 0;
    return true;
}

// Opened at the first record when the file is ours (version 1).
bool ReadVersion(int h)
{
    uint32_t version = 0;
    return FileRead(h, &version, 4) == 4 && version == kParamFileVersion;
}

double Clamped(double v, const CKtIndexParam& p)
{
    if (!std::isfinite(v))
        return p.defaultValue;
    if (v > p.max)
        return p.max;
    if (v < p.min)
        return p.min;
    return v;
}

} // namespace

void CKtIndex::LoadParamValues(uint32_t slot)
{
    if (next)
        next->LoadParamValues(slot);
    if (!name[0] || paramCount == 0 || slot >= kSlots)
        return;
    int h = FileOpen(ParamFile(), kFileRead);
    if (h < 0) {
        if (const CKtIndex* stored = GetKtIndexManager().FindIndex(name))
            for (uint32_t i = 0; i < paramCount && i < stored->paramCount; ++i)
                params[i].value = stored->params[i].value;
        return;
    }
    // A file of another version is left as it is, and so are the values.
    IndexParamSlots r;
    if (ReadVersion(h)) {
        while (ReadRecord(h, &r)) {
            if (!EqualsNoCase(r.name, name))
                continue;
            for (uint32_t i = 0; i < paramCount; ++i)
                params[i].value = Clamped(r.value[i][slot], params[i]);
            break;
        }
    }
    FileClose(h);
}

void CKtIndex::SaveParamValues(uint32_t slot)
{
    if (!name[0] || paramCount == 0 || slot >= kSlots)
        return;
    // Other periods keep the stored definition's values (this indicator's
    // own when the manager has none of its name).
    const CKtIndex* stored = GetKtIndexManager().FindIndex(name);
    IndexParamSlots fresh{};
    std::memcpy(fresh.name, name, strnlen(name, sizeof fresh.name - 1));
    for (uint32_t i = 0; i < paramCount; ++i) {
        // Copied out first: the parameter records are packed.
        const double current = params[i].value;
        const double other = stored && i < stored->paramCount ? double(stored->params[i].value) : current;
        for (uint32_t j = 0; j < kSlots; ++j)
            fresh.value[i][j] = slot == 0 || j == slot ? current : other;
    }

    const std::string path = ParamFile();
    int h = FileOpen(path, kFileRead | kFileWrite | kFileCreate);
    if (h < 0)
        return;
    // A file too short for its version holds no record (a first save cut
    // short): it is written anew, or no value could ever be saved again.
    if (FileSize(h) < 4) {
        FileSeek(h, 0, 0);
        const uint32_t version = kParamFileVersion;
        bool written = FileWrite(h, &version, 4) == 4 && FileWrite(h, &fresh, sizeof fresh) == int64_t(sizeof fresh);
        FileClose(h);
        if (!written)
            DeleteFile(path);
        return;
    }
    if (!ReadVersion(h)) {
        FileClose(h);   // another version's file: not ours to change
        return;
    }
    IndexParamSlots r;
    for (;;) {
        const int64_t at = FileSeek(h, 0, 1);
        if (!ReadRecord(h, &r)) {
            // A short record at the end is replaced by the new one.
            FileSeek(h, at, 0);
            FileWrite(h, &fresh, sizeof fresh);
            break;
        }
        if (!EqualsNoCase(r.name, name))
            continue;
        FileSeek(h, at, 0);
        // One period: the record as read, name and all, with that period changed.
        if (slot != 0) {
            for (uint32_t i = 0; i < paramCount; ++i)
                r.value[i][slot] = params[i].value;
            fresh = r;
        }
        FileWrite(h, &fresh, sizeof fresh);
        break;
    }
    FileClose(h);
}

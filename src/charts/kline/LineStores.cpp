#include "charts/kline/LineStores.h"

#include "charts/kline/TechForm.h"
#include "charts/lines/Line.h"
#include "foundation/UserFolder.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "platform/File.h"
#include "platform/Gdi.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

struct Store {
    const char* file;
    char magic[4];
    const char8_t* failed;   // told when a write fails
};
constexpr Store kLineStore{"linerec.dat", {'K', 'S', 'L', '6'}, u8"写文件失败，画线无法保存。  "};
constexpr Store kRefStore{"RefLine.dat", {'K', 'S', 'R', '1'}, u8"写文件失败，参考线无法保存。  "};
constexpr int64_t kMaxTextFontSize = 400;

std::string PathOf(const Store& s) { return UserFolder + s.file; }

enum class ReadResult { Missing, SetAside, Read, NoMemory };

// The whole records of a store. The header's count is trusted only as far as
// the file's size reaches; a store without its magic is moved aside to
// "<name>.bad" so that nothing a user drew is destroyed by a stray write.
template <class Record>
ReadResult ReadRecords(const Store& s, std::vector<Record>& out)
{
    out.clear();
    const std::string path = PathOf(s);
    std::string bytes;
    if (!ReadFileWhole(path, bytes))
        return ReadResult::Missing;
    if (bytes.size() < 8 || std::memcmp(bytes.data(), s.magic, 4) != 0) {
        const std::string aside = path + ".bad";
        DeleteFile(aside);
        if (!MoveFile(path, aside))
            DeleteFile(path);
        return ReadResult::SetAside;
    }
    uint32_t count = 0;
    std::memcpy(&count, bytes.data() + 4, 4);
    const uint64_t whole = (uint64_t(bytes.size()) - 8) / sizeof(Record);
    const uint64_t n = std::min<uint64_t>(count, whole);
    try {
        out.resize(size_t(n));
    } catch (const std::bad_alloc&) {
        return ReadResult::NoMemory;
    }
    if (n)
        std::memcpy(static_cast<void*>(out.data()), bytes.data() + 8, size_t(n) * sizeof(Record));
    return ReadResult::Read;
}

// Rewrites the store through a temporary file, so a crash or a full disk
// leaves the old one; a write that fails is told.
template <class Record>
bool WriteRecords(const Store& s, const std::vector<Record>& records)
{
    std::string bytes;
    try {
        bytes.reserve(8 + records.size() * sizeof(Record));
    } catch (const std::bad_alloc&) {
        return false;
    }
    bytes.append(s.magic, 4);
    const uint32_t count = uint32_t(records.size());
    bytes.append(reinterpret_cast<const char*>(&count), 4);
    if (!records.empty())
        bytes.append(reinterpret_cast<const char*>(records.data()), records.size() * sizeof(Record));
    if (WriteFileAtomic(PathOf(s), bytes))
        return true;
    ShowBox(nullptr, GbkLiteral(s.failed), u8"错误", MB_ICONWARNING | MB_TOPMOST);
    return false;
}

// A stored string field against a value, ASCII case folded; the field need
// not be terminated.
bool FieldIs(const char* field, size_t size, const char* value)
{
    const size_t n = strnlen(field, size);
    if (n != std::strlen(value))
        return false;
    for (size_t i = 0; i < n; ++i) {
        char a = field[i], b = value[i];
        if (a >= 'a' && a <= 'z')
            a = char(a - 32);
        if (b >= 'a' && b <= 'z')
            b = char(b - 32);
        if (a != b)
            return false;
    }
    return true;
}

template <size_t N>
void PutField(char (&field)[N], const char* value)
{
    std::memset(field, 0, N);
    std::memcpy(field, value, strnlen(value, N - 1));
}

// The market folder and code that key the view's entries; false without an
// instrument.
bool ViewKey(const TTechForm& view, const char*& folder, const char*& code)
{
    const STKPTR p = view.Attr.Instrument;
    if (!p.IsValid() || p.market >= MarketCount || !Markets[p.market])
        return false;
    const NameTableEntry* e = GetCodeRecord(p);
    if (!e)
        return false;
    folder = Markets[p.market]->info.folder;
    code = e->code;
    return true;
}

int32_t ViewCycle(const TTechForm& view) { return int32_t(int8_t(view.cycle)); }

bool LineMatches(const LKEEPER& r, const char* folder, const char* code, int32_t cycle)
{
    return r.Cycle == cycle && FieldIs(r.Market, sizeof r.Market, folder) && FieldIs(r.Code, sizeof r.Code, code);
}

bool RefMatches(const RefLineRecord& r, const char* folder, const char* code)
{
    return FieldIs(r.Market, sizeof r.Market, folder) && FieldIs(r.Code, sizeof r.Code, code);
}

// The stored records less the view's; false when the store could not be read
// into memory (then nothing may be written).
bool OtherLines(const TTechForm& view, std::vector<LKEEPER>& kept, bool& existed)
{
    const char *folder, *code;
    const ReadResult r = ReadRecords(kLineStore, kept);
    existed = r == ReadResult::Read;
    if (r == ReadResult::NoMemory || !ViewKey(view, folder, code))
        return false;
    const int32_t cycle = ViewCycle(view);
    kept.erase(std::remove_if(kept.begin(), kept.end(),
                              [&](const LKEEPER& k) { return LineMatches(k, folder, code, cycle); }),
               kept.end());
    return true;
}

LKEEPER RecordOf(const TTechForm& view, const TLine& line, const char* folder, const char* code)
{
    LKEEPER r{};
    const int area = line.Context.AreaIndex;
    const CKtIndex* index = area >= 0 && area < view.areaCount ? view.areaIndex[area] : nullptr;
    PutField(r.IndexName, index ? index->name : "");
    r.Cycle = ViewCycle(view);
    PutField(r.Market, folder);
    PutField(r.Code, code);
    r.Kind = line.Kind;
    for (int i = 0; i < 2 && i < line.AnchorCount; ++i) {
        r.Times[i] = line.Anchors[i].Time;
        r.Prices[i] = line.Anchors[i].Price;
    }
    std::memcpy(r.Text, line.Text, sizeof r.Text);
    r.Text[sizeof r.Text - 1] = 0;
    r.FontSize = line.FontSize;
    r.Color = line.Color;
    r.Style = int32_t(line.FontStyle);
    PutField(r.FontFace, line.FontFace);
    return r;
}

void MeasureTextBox(TLine& line)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFont(line.FontSize, 0, 0, 0, 400, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 32, line.FontFace);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32(dc, line.Text, int(std::strlen(line.Text)), &size);
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    line.TextSize[0] = size.cx;
    line.TextSize[1] = size.cy;
}

// The view's area whose indicator carries the name; -1 for none.
int AreaNamed(const TTechForm& view, const char* name, size_t size)
{
    for (int k = 0; k < view.areaCount; ++k)
        if (view.areaIndex[k] && FieldIs(name, size, view.areaIndex[k]->name))
            return k;
    return -1;
}

TLine* LineFromRecord(TTechForm& view, const LKEEPER& r, int area)
{
    TLine* line = CreateLineObject(r.Kind);
    if (!line)
        return nullptr;
    // A damaged record cannot be placed on any chart.
    for (int i = 0; i < line->AnchorCount && i < 2; ++i)
        if (!std::isfinite(r.Prices[i])) {
            delete line;
            return nullptr;
        }
    line->SetContext(view.LineContextFor(area));
    line->Color = r.Color;
    line->State = 1;
    if (line->Kind == LK_TEXT) {
        std::memcpy(line->Text, r.Text, sizeof line->Text);
        line->Text[sizeof line->Text - 1] = 0;
        // A size no chart text comes near is damage: the text keeps its default size.
        if (std::abs(int64_t(r.FontSize)) <= kMaxTextFontSize)
            line->FontSize = r.FontSize;
        line->FontStyle = uint32_t(r.Style);
        std::memcpy(line->FontFace, r.FontFace, sizeof line->FontFace);
        line->FontFace[sizeof line->FontFace - 1] = 0;
        MeasureTextBox(*line);
    }
    if (line->Kind == LK_LINE || line->Kind == LK_SEGMENT)
        line->PartnerIndex[0] = line->PartnerIndex[1] = -1;
    for (int i = 0; i < line->AnchorCount && i < 2; ++i) {
        line->Anchors[i].Time = r.Times[i];
        line->Anchors[i].Price = r.Prices[i];
        line->Anchors[i].Set = 1;
    }
    return line;
}

}  // namespace

std::string DrawnLineStorePath() { return PathOf(kLineStore); }
std::string RefLineStorePath() { return PathOf(kRefStore); }

void RemoveDrawnLineEntries(TTechForm& view)
{
    std::vector<LKEEPER> kept;
    bool existed = false;
    if (OtherLines(view, kept, existed) && existed)
        WriteRecords(kLineStore, kept);
}

void SaveDrawnLines(TTechForm& view)
{
    std::vector<LKEEPER> kept;
    bool existed = false;
    const char *folder, *code;
    if (!OtherLines(view, kept, existed) || !ViewKey(view, folder, code))
        return;
    if (!existed && view.lineCount == 0)
        return;
    try {
        for (int i = 0; i < view.lineCount && i < kMaxDrawnLines; ++i)
            if (view.lines[i])
                kept.push_back(RecordOf(view, *view.lines[i], folder, code));
    } catch (const std::bad_alloc&) {
        return;
    }
    WriteRecords(kLineStore, kept);
}

void LoadDrawnLines(TTechForm& view)
{
    view.DestroyLines();
    std::vector<LKEEPER> stored;
    const char *folder, *code;
    if (ReadRecords(kLineStore, stored) != ReadResult::Read || !ViewKey(view, folder, code))
        return;
    const int32_t cycle = ViewCycle(view);
    for (const LKEEPER& r : stored) {
        if (view.lineCount >= kMaxDrawnLines)
            break;
        if (!LineMatches(r, folder, code, cycle))
            continue;
        const int area = AreaNamed(view, r.IndexName, sizeof r.IndexName);
        if (area < 0)
            continue;
        if (TLine* line = LineFromRecord(view, r, area))
            view.lines[view.lineCount++] = line;
    }
    view.selectedLine = view.lineCount;
}

void LoadRefLines(TTechForm& view)
{
    CKtIndex* main = view.areaIndex[0];
    if (!main)
        return;
    main->refLineCount = 0;
    std::vector<RefLineRecord> stored;
    const char *folder, *code;
    if (ReadRecords(kRefStore, stored) != ReadResult::Read || !ViewKey(view, folder, code))
        return;
    for (const RefLineRecord& r : stored) {
        if (!RefMatches(r, folder, code))
            continue;
        for (int i = 0; i < 16 && std::isfinite(r.Values[i]); ++i)
            main->AddRefLine(r.Values[i], r.Flags[i]);
        return;
    }
}

namespace {

// The stored reference records less the view's first one.
bool OtherRefLines(const TTechForm& view, std::vector<RefLineRecord>& kept, bool& existed)
{
    const char *folder, *code;
    const ReadResult r = ReadRecords(kRefStore, kept);
    existed = r == ReadResult::Read;
    if (r == ReadResult::NoMemory || !ViewKey(view, folder, code))
        return false;
    const auto at = std::find_if(kept.begin(), kept.end(),
                                 [&](const RefLineRecord& k) { return RefMatches(k, folder, code); });
    if (at != kept.end())
        kept.erase(at);
    return true;
}

}  // namespace

void RemoveRefLineEntry(TTechForm& view)
{
    std::vector<RefLineRecord> kept;
    bool existed = false;
    if (OtherRefLines(view, kept, existed) && existed)
        WriteRecords(kRefStore, kept);
}

void SaveRefLines(TTechForm& view)
{
    const CKtIndex* main = view.areaIndex[0];
    std::vector<RefLineRecord> kept;
    bool existed = false;
    const char *folder, *code;
    if (!main || !OtherRefLines(view, kept, existed) || !ViewKey(view, folder, code))
        return;
    if (main->refLineCount == 0) {
        if (existed)
            WriteRecords(kRefStore, kept);
        return;
    }
    RefLineRecord r{};
    PutField(r.Market, folder);
    PutField(r.Code, code);
    uint32_t i = 0;
    for (; i < 16; ++i) {
        const CKtIndexRefLine* line = main->GetRefLine(i);
        if (!line)
            break;
        r.Flags[i] = uint8_t(line->decimals);
        r.Values[i] = line->value;
    }
    if (i < 16)
        std::memset(&r.Values[i], 0xFF, sizeof(double));
    try {
        kept.push_back(r);
    } catch (const std::bad_alloc&) {
        return;
    }
    WriteRecords(kRefStore, kept);
}

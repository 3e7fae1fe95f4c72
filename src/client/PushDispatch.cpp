#include "client/PushDispatch.h"

#include "client/NormalClnt.h"
#include "client/RealDataClnt.h"
#include "client/RequestRing.h"
#include "foundation/LatencyRecorder.h"
#include "foundation/TimeZoneMgr.h"
#include "marketdata/MarketLookup.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "platform/Time.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

KTMSGPKG g_QuotePackages[kQuotePackageRing];
int g_QuotePackageIndex = 0;

namespace {

OptionFigureSink g_optionSink;
std::vector<DataLogUnit> g_latencyLog;

template <class T>
T Read(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// A volume as the integer the flags compare; values no integer can hold count as 0.
int64_t WholeOf(double v)
{
    // Not a number and the infinities fail the comparison too.
    return std::fabs(v) < 9.0e18 ? static_cast<int64_t>(v) : 0;
}

void Post(uintptr_t wParam, intptr_t lParam)
{
    PostWindowMessage(GetLinkServices().mainFrame(), WM_USER_PUSH, wParam, lParam);
}

uint8_t MarketIndexOfId(uint16_t id)
{
    const uint8_t m = FindMarketIndex(static_cast<int16_t>(id));
    return m < MarketCount ? m : 255;
}

// What the sub-records of one payload share, looked up once: the main
// frame's window and the market of the last market id.
class Payload {
public:
    void* Frame() const { return frame_; }

    // As MarketIndexOfId. The market table is only ever replaced whole, by a
    // reload, never while a payload is dispatched: a market found for an id
    // that still carries it is the one a new search would find.
    uint8_t MarketOfId(uint16_t id)
    {
        if (id != lastId_ || lastIndex_ >= MarketCount || MarketInfoTable[lastIndex_].id != id) {
            lastId_ = id;
            lastIndex_ = MarketIndexOfId(id);
        }
        return lastIndex_;
    }

private:
    void* frame_ = GetLinkServices().mainFrame();
    uint16_t lastId_ = 0;
    uint8_t lastIndex_ = 255;
};

// The handle STKPTR(entry.market, 0, entry.index) gives, without its
// out-of-line look-up when the entry sits at its own place in its own
// market: the group is then the entry's own.
STKPTR HandleOf(const NameTableEntry& entry)
{
    const TMarketData* m = entry.market < MarketCount ? Markets[entry.market] : nullptr;
    if (!m || entry.index >= m->count || &m->names[entry.index] != &entry)
        return STKPTR(entry.market, 0, entry.index);
    STKPTR handle;
    handle.market = entry.market;
    handle.group = entry.group;
    handle.index = entry.index;
    return handle;
}

__attribute__((always_inline)) inline void Announce(void* frame, const NameTableEntry& entry, int32_t flags,
                                                  uintptr_t wParam)
{
    KTMSGPKG& package = g_QuotePackages[g_QuotePackageIndex];
    package.stock = HandleOf(entry);
    package.flags = flags;
    g_QuotePackageIndex = (g_QuotePackageIndex + 1) % kQuotePackageRing;
    SendWindowMessage(frame, WM_USER_PUSH, wParam, reinterpret_cast<intptr_t>(&package));
}

// Eight bytes at a time: the bytes of a word up to its first zero byte, with
// ASCII capitals folded to lower case, as ToLowerAscii folds them one by one.
constexpr uint64_t kEveryByte = 0x0101010101010101ULL;
static_assert(std::endian::native == std::endian::little, "the first character is the lowest byte");

uint64_t FoldWord(uint64_t w)
{
    // In each byte's high bit: below 0x80, at least 'A', not above 'Z'. The
    // seven low bits plus a constant never carry into the next byte.
    const uint64_t low = w & 0x7F * kEveryByte;
    const uint64_t atLeastA = low + (0x80 - 'A') * kEveryByte;
    const uint64_t aboveZ = low + (0x80 - 'Z' - 1) * kEveryByte;
    const uint64_t capital = atLeastA & ~aboveZ & ~w & 0x80 * kEveryByte;
    return w | capital >> 2; // 0x80 >> 2: the 0x20 of the same byte
}

// Three words of code bytes: 0-7, 8-15 and from 16 on.
struct CodeWords {
    uint64_t w[3];
    bool operator==(const CodeWords&) const = default;
};

// A code field's first 20 bytes cut at the code's end: the bytes up to and
// with its first zero byte (byte 20, the end of a code without one, is the
// zero above the last word's four bytes), zeros after; keep has ones over
// the bytes cut holds.
__attribute__((always_inline)) inline void CutAtEnd(const void* field, CodeWords& cut, CodeWords& keep)
{
    uint64_t raw[3] = {};
    std::memcpy(&raw[0], field, 8);
    std::memcpy(&raw[1], static_cast<const char*>(field) + 8, 8);
    uint32_t last = 0;
    std::memcpy(&last, static_cast<const char*>(field) + 16, 4);
    raw[2] = last;
    // The lowest high bit set here is that of a word's first zero byte
    // (borrows only run upwards from it); the ones up to its byte's end
    // keep that byte and those before it, or the whole word when it has none.
    // The words are worked out side by side, without a branch.
    uint64_t zero[3], upTo[3];
    for (int k = 0; k < 3; ++k) {
        zero[k] = (raw[k] - kEveryByte) & ~raw[k] & 0x80 * kEveryByte;
        upTo[k] = ((zero[k] & -zero[k]) << 1) - 1;
    }
    keep.w[0] = upTo[0];
    keep.w[1] = upTo[1] & -uint64_t(zero[0] == 0);
    keep.w[2] = upTo[2] & -uint64_t((zero[0] | zero[1]) == 0);
    for (int k = 0; k < 3; ++k)
        cut.w[k] = raw[k] & keep.w[k];
}

// A name table code field as it stands: bytes 0-7, 8-15 and 16-20.
CodeWords WordsOf(const char (&code)[21])
{
    CodeWords c;
    std::memcpy(&c.w[0], code, 8);
    std::memcpy(&c.w[1], code + 8, 8);
    uint32_t last = 0;
    std::memcpy(&last, code + 16, 4);
    c.w[2] = last | uint64_t(uint8_t(code[20])) << 32;
    return c;
}

// A code cut at its end with ASCII letters folded to lower case: the form
// the code index hashes and compares.
struct FoldedCode {
    uint64_t words[3];
    explicit FoldedCode(const CodeWords& cut)
    {
        for (int k = 0; k < 3; ++k)
            words[k] = FoldWord(cut.w[k]);
    }
    // From a code field's first 20 bytes.
    explicit FoldedCode(const char* field) : FoldedCode(Cut(field)) {}
    bool operator==(const FoldedCode&) const = default;
    // Whether all 20 bytes are characters: the field had no end of its own.
    bool Full() const { return words[2] >> 24 != 0; }

private:
    static CodeWords Cut(const char* field)
    {
        CodeWords cut, keep;
        CutAtEnd(field, cut, keep);
        return cut;
    }
};

// The pushed code: at most 20 characters, cut at the field's end when the
// server did not terminate it. Its cut words sit beside masks that cut a
// name table code at the same place, so that a code spelled alike is
// recognised without folding either.
struct PushedCode {
    char text[21];
    CodeWords cut;
    CodeWords keep;
    __attribute__((always_inline)) explicit PushedCode(const uint8_t* field)
    {
        std::memcpy(text, field, 20);
        text[20] = '\0';
        // Cut from the field, not from text: words loaded over bytes just
        // stored one by one would wait for the stores.
        CutAtEnd(field, cut, keep);
    }
    // Whether a name table code is this one byte for byte, its end included.
    bool SpelledAs(const char (&code)[21]) const
    {
        const CodeWords c = WordsOf(code);
        return (((c.w[0] & keep.w[0]) ^ cut.w[0]) | ((c.w[1] & keep.w[1]) ^ cut.w[1]) |
                ((c.w[2] & keep.w[2]) ^ cut.w[2])) == 0;
    }
    FoldedCode Folded() const { return FoldedCode(cut); }
};

// Codes of one market in an open-addressed table, so that a push finds its
// instrument without walking the name table. Rebuilt when the table changes.
// Matches are those of StrICmpAscii on the name table's code as it stands.
class CodeIndex {
public:
    int Find(const TMarketData& market, const PushedCode& code)
    {
        if (market.names != names_ || market.count != count_)
            Build(market);
        // A server sends a market's quotes in the order of its table: the row
        // after the last one found is tried first, and then that row again,
        // where the index holds it under the code spelled as pushed and its
        // entry still spells it so. Neither folds nor hashes.
        for (const int row : {last_ + 1, last_})
            if (row >= 0 && row < count_ && rowCodes_[size_t(row)] == code.cut
                && code.SpelledAs(market.names[row].code))
                return last_ = row;
        const FoldedCode folded = code.Folded();
        const size_t h = Hash(folded);
        const uint32_t tag = TagOf(h);
        if (!slots_.empty()) {
            for (size_t at = h & mask_;; at = (at + 1) & mask_) {
                const Slot slot = slots_[at];
                if (slot.index < 0)
                    break;
                if (slot.tag == tag && SameCode(market.names[slot.index].code, folded))
                    return last_ = slot.index;
            }
        }
        // Not indexed: the table may have been rewritten in place.
        const int i = market.FindCodeIndex(code.text);
        if (i >= 0)
            Build(market);
        return i;
    }
    void Reset() { names_ = nullptr; count_ = 0; slots_.clear(); rowCodes_.clear(); last_ = -1; }

private:
    // A slot keeps its code's hash bits above the index's beside the row, so
    // that a probe reads the name entry, a second wait on memory, only where
    // the code very likely matches.
    struct Slot {
        uint32_t tag;
        int32_t index;
    };
    static uint32_t TagOf(size_t hash) { return static_cast<uint32_t>(uint64_t(hash) >> 32); }
    // A row's code as the index holds it; no pushed code has a byte above its
    // fifth in the last word, so this marks a row not indexed.
    static constexpr CodeWords kNotIndexed{{0, 0, ~0ULL}};

    // Over the folded code's three words; the multiplications run side by side.
    static size_t Hash(const FoldedCode& code)
    {
        const uint64_t* w = code.words;
        uint64_t h = w[0] * 0x9E3779B97F4A7C15ULL ^ w[1] * 0xC2B2AE3D27D4EB4FULL ^ w[2] * 0x165667B19E3779F9ULL;
        h = (h ^ h >> 32) * 0xD6E8FEB86659FD93ULL;
        return static_cast<size_t>(h ^ h >> 32);
    }
    // Whether a name table code equals a pushed code, ASCII case aside: word
    // by word. A code filling its 21 bytes runs on into the next field, as
    // StrICmpAscii reads it: it is longer than any pushed code.
    static bool SameCode(const char (&code)[21], const FoldedCode& pushed)
    {
        return FoldedCode(code) == pushed && (!pushed.Full() || code[20] == '\0');
    }
    void Build(const TMarketData& market)
    {
        names_ = market.names;
        count_ = market.count;
        slots_.clear();
        rowCodes_.assign(count_, kNotIndexed);
        last_ = -1;
        if (!names_ || count_ == 0)
            return;
        size_t size = 16;
        while (size < 2u * count_)
            size *= 2;
        mask_ = size - 1;
        slots_.assign(size, Slot{0, -1});
        for (int i = 0; i < count_; ++i) {
            // Longer than a pushed code: never found through the index.
            if (strnlen(names_[i].code, sizeof names_[i].code) > 20)
                continue;
            const PushedCode code(reinterpret_cast<const uint8_t*>(names_[i].code));
            const FoldedCode folded = code.Folded();
            const size_t h = Hash(folded);
            size_t at = h & mask_;
            bool seen = false;
            for (; slots_[at].index >= 0; at = (at + 1) & mask_)
                seen = seen || SameCode(names_[slots_[at].index].code, folded);
            if (!seen) { // the first of equal codes wins, as in the name table's own search
                slots_[at] = Slot{TagOf(h), i};
                rowCodes_[size_t(i)] = code.cut;
            }
        }
    }

    const NameTableEntry* names_ = nullptr;
    uint16_t count_ = 0;
    size_t mask_ = 0;
    std::vector<Slot> slots_;
    std::vector<CodeWords> rowCodes_; // by row, as spelled when indexed
    int last_ = -1;                   // the row last found
};

CodeIndex g_codeIndex[kMaxMarkets];

struct Found {
    TMarketData* market = nullptr;
    NameTableEntry* entry = nullptr;
    RealQuoteRecord* quote = nullptr;
};

// Inlined, as the push's own code and the row it found stay in registers.
__attribute__((always_inline)) inline Found FindInstrument(uint8_t marketIndex, const PushedCode& code)
{
    Found f;
    if (marketIndex >= MarketCount || !Markets[marketIndex] || !code.text[0])
        return f;
    TMarketData* m = Markets[marketIndex];
    const int i = g_codeIndex[marketIndex].Find(*m, code);
    if (i < 0 || !m->quotes)
        return f;
    f.market = m;
    f.entry = &m->names[i];
    f.quote = &m->quotes[i];
    return f;
}

// kinds 11 and 12 look the market up by FindMarketById.
uint8_t MarketIndexById(uint16_t id)
{
    const TMarketData* m = FindMarketById(static_cast<int16_t>(id));
    return m ? m->marketIndex : 255;
}

bool LatencySwitch()
{
    static const bool on = [] {
        for (const std::string& a : GetLinkServices().programArguments())
            if (a.find("/latency") != std::string::npos)
                return true;
        return false;
    }();
    return on;
}

std::string DatedName(const char* format, const char* code)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    char name[96];
    if (code)
        std::snprintf(name, sizeof name, format, code, now.wYear, now.wMonth, now.wDay);
    else
        std::snprintf(name, sizeof name, format, now.wYear, now.wMonth, now.wDay);
    return name;
}

void AppendLine(const std::string& path, const char* line)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(OsPath(path).c_str(), "ab"), &std::fclose);
    if (f)
        std::fputs(line, f.get());
}

void TraceQuote(const char* code, int32_t last, double volume)
{
    SYSTEMTIME t;
    GetLocalTime(&t);
    char line[128];
    std::snprintf(line, sizeof line, "<%02u:%02u:%02u:%03u> %i %.0f %u\r\n", t.wHour, t.wMinute, t.wSecond,
                  t.wMilliseconds, last, volume, GetTickCount());
    AppendLine(DatedName(".\\%s-%04u%02u%02u.txt", code), line);
}

void SplitTimeOfDay(int32_t v, unsigned out[4])
{
    out[0] = static_cast<unsigned>(v / 10000000);
    out[1] = static_cast<unsigned>(v % 10000000 / 100000);
    out[2] = static_cast<unsigned>(v % 100000 / 1000);
    out[3] = static_cast<unsigned>(v % 1000);
}

void WriteLatencyLine(std::FILE* f, const unsigned arrival[4], int32_t bidPrice, uint32_t bidVolume,
                      const unsigned sent[4])
{
    std::fprintf(f, "%02u, %02u, %02u, %03u, %04u, %04d, %02u, %02u, %02u, %03u\r\n", arrival[0], arrival[1],
                 arrival[2], arrival[3], static_cast<unsigned>(bidPrice), static_cast<int>(bidVolume), sent[0], sent[1],
                 sent[2], sent[3]);
}

// The test instrument carries its sending time in the best ask (price
// hhmmss, volume milliseconds): the line puts it beside the arrival time.
void LogLatency(int kind, const uint8_t* body, int length, int bidsAt, int levels)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    if (kind == PUSH_SETTLE1 || kind == PUSH_SETTLE5) {
        g_latencyLog.push_back(DataLogUnit(body, static_cast<size_t>(length), kind, now));
        return;
    }
    const int asksAt = bidsAt + 8 * levels;
    const int32_t ask = Read<int32_t>(body + asksAt);
    const uint32_t askVolume = Read<uint32_t>(body + asksAt + 4);
    const unsigned arrival[4] = {now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
    const unsigned sent[4] = {static_cast<unsigned>(ask / 10000), static_cast<unsigned>(ask % 10000 / 100),
                              static_cast<unsigned>(ask % 100), askVolume};
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(
        std::fopen(OsPath(DatedName(".\\Lt%04u%02u%02u.csv", nullptr)).c_str(), "ab"), &std::fclose);
    if (f)
        WriteLatencyLine(f.get(), arrival, Read<int32_t>(body + bidsAt), Read<uint32_t>(body + bidsAt + 4), sent);
}

void SetUpdateTime(TMarketData& market, RealQuoteRecord& q, uint32_t hhmmss)
{
    market.AdvanceMarketClock(hhmmss);
    // The quote's own time: its trade is stamped with it.
    const CTimeFields t = market.QuoteTime(hhmmss);
    q.time = (q.time & ~0x3FFFFu) | static_cast<uint32_t>(t.second & 0x3F) | static_cast<uint32_t>(t.minute & 0x3F) << 6 |
             static_cast<uint32_t>(t.hour & 0x3F) << 12;
}

// High, low and last: two loads a side, where a 12-byte memcmp is a call.
bool PriceFieldsDiffer(const RealQuoteRecord& q, const uint8_t* pushed)
{
    const auto* stored = reinterpret_cast<const uint8_t*>(&q.high);
    return Read<uint64_t>(stored) != Read<uint64_t>(pushed) ||
           Read<uint32_t>(stored + 8) != Read<uint32_t>(pushed + 8);
}

// Two bits a level, from the best: its price differs, its volume differs
// from a stored one that is not 0. Gathered without a branch on the figures,
// whose changes no predictor foresees; two levels at a time where it can.
template <int Levels>
uint32_t LevelBits(const PriceVolume* stored, const uint8_t* pushed)
{
    uint32_t bits = 0;
#if defined(__x86_64__)
    const __m128i volumeLanes = _mm_set_epi32(-1, 0, -1, 0);
    for (int level = 0; level < Levels; level += 2) {
        // A last odd level is loaded alone; the upper lanes are then 0 on both sides.
        const bool pair = level + 1 < Levels;
        const auto* p = reinterpret_cast<const __m128i*>(pushed + 8 * level);
        const auto* s = reinterpret_cast<const __m128i*>(stored + level);
        const __m128i pv = pair ? _mm_loadu_si128(p) : _mm_loadl_epi64(p);
        const __m128i sv = pair ? _mm_loadu_si128(s) : _mm_loadl_epi64(s);
        const __m128i same = _mm_cmpeq_epi32(pv, sv);
        const __m128i unset = _mm_and_si128(_mm_cmpeq_epi32(sv, _mm_setzero_si128()), volumeLanes);
        const __m128i moved = _mm_andnot_si128(_mm_or_si128(same, unset), _mm_set1_epi32(-1));
        bits |= uint32_t(_mm_movemask_ps(_mm_castsi128_ps(moved))) << (2 * level);
    }
#else
    for (int level = 0; level < Levels; ++level) {
        const PriceVolume p = Read<PriceVolume>(pushed + 8 * level);
        const PriceVolume& s = stored[level];
        bits |= uint32_t(p.price != s.price) << (2 * level);
        bits |= uint32_t((s.volume != 0) & (p.volume != s.volume)) << (2 * level + 1);
    }
#endif
    return bits;
}

// The level flags of pushed levels against the stored ones: the best level
// has flags of its own, the deeper ones share theirs.
template <int Levels>
int32_t LevelChanges(const RealQuoteRecord& q, const uint8_t* bids, const uint8_t* asks)
{
    constexpr uint32_t kBestPrice = 1, kBestVolume = 2, kDeepPrices = 0x55555554, kDeepVolumes = 0xAAAAAAA8;
    const auto flag = [](uint32_t bits, uint32_t which, int32_t f) { return -int32_t((bits & which) != 0) & f; };
    const uint32_t b = LevelBits<Levels>(q.bids, bids);
    const uint32_t a = LevelBits<Levels>(q.asks, asks);
    return flag(b, kBestPrice, CHG_BID1) | flag(b, kBestVolume, CHG_BID1_VOLUME) | flag(b, kDeepPrices, CHG_DEEP_BID) |
           flag(b, kDeepVolumes, CHG_DEEP_BID_VOLUME) | flag(a, kBestPrice, CHG_ASK1) |
           flag(a, kBestVolume, CHG_ASK1_VOLUME) | flag(a, kDeepPrices, CHG_DEEP_ASK) |
           flag(a, kDeepVolumes, CHG_DEEP_ASK_VOLUME);
}

// A new trade moves the recent prices on by one, newest first.
void ShiftRecentPrices(TMarketData& market, uint16_t index, const RealQuoteRecord& q)
{
    if (!market.recent)
        return;
    RecentPrices& r = market.recent[index];
    std::memmove(r.trades + 1, r.trades, 4 * sizeof(int32_t));
    std::memmove(r.bids + 1, r.bids, 4 * sizeof(int32_t));
    std::memmove(r.asks + 1, r.asks, 4 * sizeof(int32_t));
    r.trades[0] = q.last;
    r.bids[0] = q.bids[0].price != 0 ? q.bids[0].price : q.last;
    r.asks[0] = q.asks[0].price != 0 ? q.asks[0].price : q.last;
}

int32_t TradeSide(int64_t ask, int64_t bid, int64_t last)
{
    if (ask != 0 && ask <= last)
        return CHG_BUY;
    if (bid != 0 && bid >= last)
        return CHG_SELL;
    if (ask == 0 && last != 0)
        return CHG_SELL;
    if (bid == 0 && last != 0)
        return CHG_BUY;
    if (ask != 0 && bid != 0)
        return (ask + bid) / 2 < last ? CHG_BUY : CHG_SELL;
    return 0;
}

// Layout of a full quote body by kind: price levels and where the fields sit.
struct QuoteLayout {
    int levels;
    int settlementAt; // 0: none
    int volumeAt;
    int codeAt;
    int averageAt;
    int bidsAt;
    constexpr int Size() const { return bidsAt + 16 * levels; }
};

// By kind - 1.
constexpr QuoteLayout kQuoteLayouts[] = {
    {1, 0, 18, 42, 63, 67}, {5, 0, 18, 42, 63, 67}, {10, 0, 18, 42, 63, 67},
    {3, 0, 18, 42, 63, 67}, {1, 18, 22, 46, 67, 71}, {5, 18, 22, 46, 67, 71},
};

// The recorder stamps only while it records: asked inline, so that a push
// pays no call while it does not.
__attribute__((always_inline)) inline TimeRecorder& Recorder()
{
    static TimeRecorder* const recorder = TimeRecorder::Instance();
    return *recorder;
}

void StampArrival()
{
    if (Recorder().IsRecording())
        Recorder().Stamp(0, 1, 0);
}

void StampInstrument(const NameTableEntry* entry)
{
    if (Recorder().IsRecording())
        Recorder().SetStampInstrument(0, entry);
}

// Kinds 1-6; other kinds are dropped.
void DispatchQuote(Payload& payload, TRealDataClnt* link, int kind, const uint8_t* body, int length);
// One body per kind: the offsets, the level count and the copies are constants.
template <int Kind> void DispatchQuoteOf(Payload& payload, TRealDataClnt* link, const uint8_t* body, int length);
void DispatchShortQuote(Payload& payload, TRealDataClnt* link, const uint8_t* body, int length);
void DispatchInstrument(Payload& payload, TRealDataClnt* link, const uint8_t* body, int length);
void DispatchOptionValues(Payload& payload, TRealDataClnt* link, const uint8_t* body, int length);

} // namespace

OptionFigureSink& GetOptionFigureSink() { return g_optionSink; }

void SetOptionFigureSink(const OptionFigureSink& sink) { g_optionSink = sink; }

void ResetPushCodeIndex()
{
    for (CodeIndex& c : g_codeIndex)
        c.Reset();
}

int DispatchPush(TRealDataClnt* link, const uint8_t* payload, int length)
{
    const uint8_t command = link->CurrentHeader().command;
    if (command == CMD_LOGIN_NOTICE) {
        if (length < 4 || Read<uint32_t>(payload) != g_LoginResults.loginId)
            return 0;
        // The copy never reads past the payload, and its text always ends.
        char* block = new (std::nothrow) char[kLogoutNoticeSize];
        if (block) {
            std::memset(block, 0, kLogoutNoticeSize);
            std::memcpy(block, payload, std::min(length, kLogoutNoticeSize - 1));
        }
        PostOwnedBlock(GetLinkServices().mainFrame(), WM_USER_LINK_EVENT, LINK_EVENT_LOGOUT, block);
        return -1;
    }
    if (command != CMD_PUSH && command != CMD_SUBSCRIBE)
        return length;
    if (length <= 0)
        return 0;
    Payload shared;
    // A lone prefix byte or a body running past the payload ends the loop.
    for (int at = 0; length - at >= 2;) {
        const uint16_t prefix = Read<uint16_t>(payload + at);
        const int kind = prefix & 0x3F;
        const int size = prefix >> 6;
        const uint8_t* body = payload + at + 2;
        if (size > length - at - 2)
            break;
        switch (kind) {
        case PUSH_QUOTE1:
        case PUSH_QUOTE5:
        case PUSH_QUOTE10:
        case PUSH_QUOTE3:
        case PUSH_SETTLE1:
        case PUSH_SETTLE5: DispatchQuote(shared, link, kind, body, size); break;
        case PUSH_SHORT: DispatchShortQuote(shared, link, body, size); break;
        case PUSH_REFERENCE: DispatchInstrument(shared, link, body, size); break;
        case PUSH_OPTION: DispatchOptionValues(shared, link, body, size); break;
        case PUSH_MESSAGES: PushMessagesWaiting(link); break;
        case PUSH_TRADING_DATE: PushTradingDate(link, body, size); break;
        case PUSH_STATE: PushMarketState(link, body, size); break;
        case PUSH_SERVER_CODE: PushServerCode(link, body, size); break;
        default: break;
        }
        at += 2 + size;
    }
    return length;
}

void PushQuote(TRealDataClnt* link, int kind, const uint8_t* body, int length)
{
    Payload payload;
    DispatchQuote(payload, link, kind, body, length);
}

void PushShortQuote(TRealDataClnt* link, const uint8_t* body, int length)
{
    Payload payload;
    DispatchShortQuote(payload, link, body, length);
}

void PushInstrument(TRealDataClnt* link, const uint8_t* body, int length)
{
    Payload payload;
    DispatchInstrument(payload, link, body, length);
}

void PushOptionValues(TRealDataClnt* link, const uint8_t* body, int length)
{
    Payload payload;
    DispatchOptionValues(payload, link, body, length);
}

namespace {

template <int Kind>
void DispatchQuoteOf(Payload& payload, TRealDataClnt* link, const uint8_t* body, int length)
{
    static constexpr const QuoteLayout* layout = &kQuoteLayouts[Kind - 1];
    if (length < layout->Size())
        return;
    StampArrival();
    const PushedCode code(body + layout->codeAt);
    const uint16_t marketId = Read<uint16_t>(body);
    const Found f = FindInstrument(payload.MarketOfId(marketId), code);
    if (!f.entry)
        return;
    StampInstrument(f.entry);

    const int32_t last = Read<int32_t>(body + 14);
    const double volume = Read<double>(body + layout->volumeAt);
    if (link->TraceCode()[0] && std::strcmp(link->TraceCode(), code.text) == 0)
        TraceQuote(code.text, last, volume);
    if (marketId == link->TestMarketId() && std::strcmp(code.text, link->TestCode()) == 0 && LatencySwitch())
        LogLatency(Kind, body, length, layout->bidsAt, layout->levels);

    TMarketData& market = *f.market;
    RealQuoteRecord& q = *f.quote;
    const int group = f.entry->group;
    const float lastVolume = Read<float>(body + layout->volumeAt + 20);
    int32_t flags = 0;
    if (q.lastVolume != 0 && WholeOf(lastVolume) != WholeOf(q.lastVolume))
        flags |= CHG_LAST_VOLUME;
    if (last != q.last)
        flags |= CHG_LAST;
    if (q.volume != 0 && WholeOf(volume) != WholeOf(q.volume))
        flags |= CHG_VOLUME;
    if (layout->settlementAt && Read<int32_t>(body + layout->settlementAt) != q.settlement)
        flags |= CHG_REFERENCE;

    const uint8_t* bids = body + layout->bidsAt;
    const uint8_t* asks = bids + 8 * layout->levels;
    if (!market.IsGroupType10_40_120(group))
        flags |= LevelChanges<layout->levels>(q, bids, asks);

    if (volume > q.volume || ((flags & CHG_LAST) && market.IsPriceTickGroup(group))) {
        ShiftRecentPrices(market, f.entry->index, q);
        flags |= CHG_TRADE;
        const bool stored = q.asks[0].price != 0 || q.bids[0].price != 0;
        flags |= TradeSide(stored ? q.asks[0].price : Read<int32_t>(asks), stored ? q.bids[0].price : Read<int32_t>(bids),
                           last);
    }

    std::memcpy(q.bids, bids, 8 * layout->levels);
    std::memcpy(q.asks, asks, 8 * layout->levels);
    if (PriceFieldsDiffer(q, body + 6) || flags)
        SetUpdateTime(market, q, Read<uint32_t>(body + 2));
    if (layout->settlementAt) {
        std::memcpy(&q.high, body + 6, 12);
        q.settlement = Read<int32_t>(body + layout->settlementAt);
        std::memcpy(&q.volume, body + layout->volumeAt, 24);
    } else {
        std::memcpy(&q.high, body + 6, 36);
    }
    q.averagePrice = Read<int32_t>(body + layout->averageAt);
    Announce(payload.Frame(), *f.entry, flags, PUSH_QUOTE);
}

void DispatchQuote(Payload& payload, TRealDataClnt* link, int kind, const uint8_t* body, int length)
{
    switch (kind) {
    case PUSH_QUOTE1: DispatchQuoteOf<PUSH_QUOTE1>(payload, link, body, length); break;
    case PUSH_QUOTE5: DispatchQuoteOf<PUSH_QUOTE5>(payload, link, body, length); break;
    case PUSH_QUOTE10: DispatchQuoteOf<PUSH_QUOTE10>(payload, link, body, length); break;
    case PUSH_QUOTE3: DispatchQuoteOf<PUSH_QUOTE3>(payload, link, body, length); break;
    case PUSH_SETTLE1: DispatchQuoteOf<PUSH_SETTLE1>(payload, link, body, length); break;
    case PUSH_SETTLE5: DispatchQuoteOf<PUSH_SETTLE5>(payload, link, body, length); break;
    default: break;
    }
}

void DispatchShortQuote(Payload& payload, TRealDataClnt*, const uint8_t* body, int length)
{
    if (length < 71)
        return;
    StampArrival();
    const Found f = FindInstrument(payload.MarketOfId(Read<uint16_t>(body)), PushedCode(body + 50));
    if (!f.entry)
        return;
    StampInstrument(f.entry);
    TMarketData& market = *f.market;
    RealQuoteRecord& q = *f.quote;
    const bool pricesMoved = PriceFieldsDiffer(q, body + 6);

    const int32_t last = Read<int32_t>(body + 14);
    const double volume = Read<double>(body + 18);
    int32_t flags = 0;
    if (last != q.last)
        flags |= CHG_LAST;
    if (q.volume != 0 && WholeOf(volume) != WholeOf(q.volume))
        flags |= CHG_VOLUME;
    const bool trade = volume > q.volume || ((flags & CHG_LAST) && market.IsPriceTickGroup(f.entry->group));
    if (trade) {
        ShiftRecentPrices(market, f.entry->index, q);
        flags |= CHG_TRADE;
    }
    // A trade at unchanged prices is an update too: its tick takes this time.
    if (pricesMoved || trade)
        SetUpdateTime(market, q, Read<uint32_t>(body + 2));
    double d = volume - q.volume;
    if (d < -0.000001 || q.volume == 0)
        d = 0;
    // A new price without new volume tells nothing of the trade's volume:
    // 现手 keeps the last one the volume told.
    const bool traded = trade && d > 0;
    if (traded && q.lastVolume != 0 && WholeOf(d) != WholeOf(q.lastVolume))
        flags |= CHG_LAST_VOLUME;

    std::memcpy(&q.high, body + 6, 12);
    q.volume = volume;
    if (traded)
        q.lastVolume = static_cast<float>(d);
    q.turnover = Read<double>(body + 26);
    std::memcpy(q.counts, body + 40, sizeof q.counts);
    Announce(payload.Frame(), *f.entry, flags, PUSH_QUOTE);
}

void DispatchInstrument(Payload& payload, TRealDataClnt*, const uint8_t* body, int length)
{
    if (length < 63)
        return;
    StampArrival();
    const Found f = FindInstrument(MarketIndexById(Read<uint16_t>(body)), PushedCode(body + 34));
    if (!f.entry)
        return;
    StampInstrument(f.entry);
    RealQuoteRecord& q = *f.quote;
    std::memcpy(&q, body + 2, 32);
    if (q.prevSettlement == 0)
        q.prevSettlement = q.prevClose;
    q.referenceVolume = Read<double>(body + 55);
    Announce(payload.Frame(), *f.entry, CHG_REFERENCE, PUSH_INSTRUMENT);
}

void DispatchOptionValues(Payload& payload, TRealDataClnt*, const uint8_t* body, int length)
{
    if (length < 23)
        return;
    const Found f = FindInstrument(MarketIndexById(Read<uint16_t>(body)), PushedCode(body + 2));
    if (!f.entry)
        return;
    if (g_optionSink.apply)
        g_optionSink.apply(STKPTR(f.entry->market, 0, f.entry->index), body + 23, static_cast<size_t>(length - 23));
    Announce(payload.Frame(), *f.entry, CHG_OPTION, PUSH_QUOTE);
}

} // namespace

BarTime ProgramTimeOf(const TMarketData& market, const CTimeFields& clock)
{
    CTimeFields calendar;
    CTimeFields::NightToCalendar(calendar, clock, market.GetFridayNightEnd());
    BarTime local;
    calendar.ToBarTime(local);
    CTimeFields utc;
    utc.FromBarTime(CReferMgr::Instance().MarketToUtcTime(market.marketIndex, local));
    BarTime out = 0;
    utc.ToBarTime(out);
    return out;
}

void PushMessagesWaiting(TRealDataClnt*)
{
    if (CurrentRequestLink)
        CurrentRequestLink->RequestRealtimeMessages(false);
}

namespace {

void SetTradingDate(uint8_t marketIndex, uint32_t date, uint32_t time)
{
    if (marketIndex >= MarketCount || !Markets[marketIndex])
        return;
    TMarketData& market = *Markets[marketIndex];
    CTimeFields t;
    t.FromDateTimeInts(date, time);
    if (t.day != market.clock.day) {
        market.dayChanged = 1;
        const uint8_t old = market.state;
        market.state = MARKET_OPEN;
        Post(PUSH_MARKET_STATE, marketIndex * 256 + MARKET_OPEN + old * 65536);
    }
    const CTimeFields& c = market.clock;
    if (t.day == c.day && t.hour == c.hour && t.minute == c.minute && t.second == c.second)
        return;
    market.SetMarketTime(t);
    market.InitOpeningDate();
    CurrentBarTime = ProgramTimeOf(market, t);
    Post(PUSH_MINUTE, BarTimeHour(CurrentBarTime) * 60 + BarTimeMinute(CurrentBarTime));
}

} // namespace

void PushTradingDate(TRealDataClnt*, const uint8_t* body, int length)
{
    if (length < 10)
        return;
    SetTradingDate(MarketIndexOfId(Read<uint16_t>(body)), Read<uint32_t>(body + 2), Read<uint32_t>(body + 6));
}

void PushMarketState(TRealDataClnt*, const uint8_t* body, int length)
{
    if (length < 11)
        return;
    const uint8_t m = MarketIndexOfId(Read<uint16_t>(body));
    if (m >= MarketCount || !Markets[m])
        return;
    const uint8_t state = body[2];
    TMarketData& market = *Markets[m];
    if (state != market.state) {
        const uint8_t old = market.state;
        market.state = state;
        Post(PUSH_MARKET_STATE, m * 256 + state + old * 65536);
    }
    if (state == MARKET_OPEN)
        SetTradingDate(m, Read<uint32_t>(body + 3), Read<uint32_t>(body + 7));
}

void PushServerCode(TRealDataClnt*, const uint8_t* body, int length)
{
    if (length >= 2 && Read<uint16_t>(body) == 12230)
        Post(PUSH_SERVER_RESTART, 0);
}

void ClearLatencyLog() { g_latencyLog.clear(); }

size_t LatencyLogSize() { return g_latencyLog.size(); }

void SaveLatencyLog()
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(
        std::fopen(OsPath(DatedName(".\\Lt%04u%02u%02u.csv", nullptr)).c_str(), "wb"), &std::fclose);
    if (!f)
        return;
    for (const DataLogUnit& u : g_latencyLog) {
        unsigned arrival[4], sent[4];
        SplitTimeOfDay(u.timeOfDay, arrival);
        SplitTimeOfDay(u.id, sent);
        WriteLatencyLine(f.get(), arrival, u.counter1, static_cast<uint32_t>(u.counter2), sent);
    }
}

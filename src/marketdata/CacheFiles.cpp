/*
 * Reads and maintains the per-instrument cache files on disk: ticks and minute trends of the
 * current day, a store of past trend days, and K-line bars. Files of the current day are checked
 * against the market clock before they are counted or read, and deleted when stale. The history
 * store is a 4-byte point count followed by day blocks of equal size in ascending date order;
 * merging keeps that order and reading relies on it for a binary search. K-line files are bare
 * arrays of bars, cut at the first implausible bar before they are loaded. A name that is refused
 * gives an empty path, which then behaves like a file that cannot be opened.
 */
#include "marketdata/CacheFiles.h"

#include "foundation/DisplaySettings.h"
#include "foundation/EMem.h"
#include "foundation/FileHelpers.h"
#include "marketdata/DataAccess.h"
#include "platform/Crash.h"
#include "platform/File.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// A day block of the history store starts with the same header as a trend file, so both are read
// as TrendFileHeader.
constexpr int kDayHeaderSize = kTrendHeaderSize;
constexpr int kHistPointSize = sizeof(HistTrendPoint);

// Null for an index out of range or when no names are loaded; the path helpers turn that into an
// empty path.
const char* InstrumentCode(const TMarketData& m, int instrument)
{
    if (instrument < 0 || instrument >= m.count || !m.names)
        return nullptr;
    return m.names[instrument].code;
}

// An open file closed at the end of the scope.
class File {
public:
    // An empty path gives handle -1 without an open call, so callers need only IsOpen to cover
    // refused names and missing files alike.
    File(const std::string& path, unsigned flags) : h_(path.empty() ? -1 : FileOpen(path, flags)) {}
    ~File()
    {
        if (h_ >= 0)
            FileClose(h_);
    }
    // The destructor closes the handle, so a copy would close it a second time.
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    bool IsOpen() const { return h_ >= 0; }
    int64_t Size() const { return FileSize(h_); }
    // All or nothing: a short read counts as failure, and buf may then be partly overwritten.
    bool ReadAt(int64_t offset, void* buf, size_t n) const
    {
        return FileSeek(h_, offset, 0) == offset && FileRead(h_, buf, n) == int64_t(n);
    }
    bool Truncate(int64_t length) const { return FileTruncate(h_, length); }

private:
    int h_;
};

bool SameDate(const CTimeFields& a, const CTimeFields& b)
{
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

// Negative when a is the earlier day, positive when it is the later, 0 for the same day; the time
// of day plays no part.
int CompareDates(const CTimeFields& a, const CTimeFields& b)
{
    if (a.year != b.year)
        return a.year < b.year ? -1 : 1;
    if (a.month != b.month)
        return a.month < b.month ? -1 : 1;
    if (a.day != b.day)
        return a.day < b.day ? -1 : 1;
    return 0;
}

CTimeFields DateOf(BarTime t)
{
    CTimeFields f;
    f.FromBarTime(t);
    f.ClearTime();
    return f;
}

// -1 for a damaged header: an hour outside 0-47, a minute or a second outside 0-59.
int DayFileMinute(const CTimeFields& begun)
{
    // Outside values come from a file: test them before any arithmetic.
    if (begun.hour < 0 || begun.hour > 47 || begun.minute < 0 || begun.minute > 59 || begun.second < 0 ||
        begun.second > 59)
        return -1;
    // Minutes since midnight, with seconds dropped: 9:31:45 gives 571. Hours past 23 continue the
    // count, so 25:30 gives 1530.
    return static_cast<int>(int64_t{begun.hour} * 60 + begun.minute);
}

} // namespace

// True when the file must not be used for the current session: a damaged header, another date, a
// start before the day start once the market is open or closed, or a start later than the clock.
// If the clock itself holds an invalid time its minute is -1, and every file counts as stale.
bool DayFileStale(const TMarketData& m, const CTimeFields& begun)
{
    const int minute = DayFileMinute(begun);
    if (minute < 0 || !SameDate(begun, m.clock))
        return true;
    // In other market states an early file is kept. With a dayStart of 540, a file begun at 8:50
    // (530) becomes stale only when the state turns to open or closed.
    if (m.IsStateOpenOrClosed() && minute < m.info.dayStart)
        return true;
    // The clock never runs back within a run: a file begun later than it was
    // written by another run, whose prices this session never traded.
    return minute > DayFileMinute(m.clock);
}

namespace {

void ValidateDayFile(TMarketData& m, const std::string& path)
{
    CTimeFields begun;
    {
        // The inner block closes the file before DeleteFile runs, since an open handle can block
        // deletion on Windows.
        File f(path, kFileRead);
        if (!f.IsOpen())
            return;
        // A header that cannot be read marks a damaged file, as stale as an old one.
        if (!f.ReadAt(0, &begun, sizeof begun))
            begun = CTimeFields();
    }
    if (DayFileStale(m, begun))
        DeleteFile(path);
}

// Counts whole records only: with a 100-byte header and 40-byte records, 1,050 bytes give 23, and
// the 30 bytes left over are ignored. A missing file or one with no more than a header gives 0.
int RecordCount(const std::string& path, int headerSize, int recordSize)
{
    File f(path, kFileRead);
    if (!f.IsOpen())
        return 0;
    int64_t size = f.Size();
    return size > headerSize ? int((size - headerSize) / recordSize) : 0;
}

// On entry count is the room in buffer, on return the records read. False means only that the file
// could not be opened; a failed read returns true with count 0. A null buffer just yields the
// count.
bool ReadRecordsAfterHeader(const std::string& path, int headerSize, int recordSize, void* buffer, int& count)
{
    File f(path, kFileRead);
    if (!f.IsOpen()) {
        count = 0;
        return false;
    }
    int64_t size = f.Size();
    int inFile = size > headerSize ? int((size - headerSize) / recordSize) : 0;
    // The outer max turns a negative count from the caller into 0, which would otherwise become a
    // huge size_t in the read below.
    count = std::max(0, std::min(count, inFile));
    if (count > 0 && buffer && !f.ReadAt(headerSize, buffer, size_t(count) * size_t(recordSize)))
        count = 0;
    return true;
}

std::string TickPath(const TMarketData& m, int instrument, const char* suffix)
{
    const char* code = InstrumentCode(m, instrument);
    return code ? CacheFilePath(m, "tick", code, suffix) : std::string();
}

std::string TrendPath(const TMarketData& m, int instrument)
{
    const char* code = InstrumentCode(m, instrument);
    return code ? CacheFilePath(m, "trend", code, ".tr4") : std::string();
}

// Indexes m.names unchecked, so callers must first have obtained a code from InstrumentCode for
// the same instrument.
uint32_t PointsPerDayPlusOne(const TMarketData& m, int instrument)
{
    return uint32_t(m.PointsPerDay(m.names[instrument].group)) + 1;
}

// Volume fields of a history point: volume, turnover and the two sides.
void ClearVolumes(HistTrendPoint& p)
{
    // Price and open interest are left alone, so a copied point carries these levels on without
    // repeating the trades of its source.
    p.volume = 0;
    p.amount = 0;
    p.sideVolume = 0;
    p.otherVolume = 0;
}

// Minutes without a trade take the price of the nearest traded minute.
void FillEmptyMinutes(HistTrendPoint* points, int count)
{
    // A price of 0 marks a minute without a trade. Prices 0, 0, 10, 0, 12 become 10, 10, 10, 10,
    // 12: the leading gap takes the first traded minute, later gaps the one before them.
    int first = 0;
    while (first < count && points[first].price == 0)
        ++first;
    // A day without any trade has nothing to copy from and stays as it is.
    if (first == count)
        return;
    for (int i = 0; i < first; ++i) {
        points[i] = points[first];
        ClearVolumes(points[i]);
    }
    // Must run forwards: each gap copies its predecessor, which has already been filled, so a
    // price crosses gaps of any length.
    for (int i = first + 1; i < count; ++i)
        if (points[i].price == 0) {
            points[i] = points[i - 1];
            ClearVolumes(points[i]);
        }
}

} // namespace

// Accepts a single path component: null, empty, separators, a colon, ".." and control characters
// are refused, while a single dot passes.
bool IsSafePathName(const char* name)
{
    if (!name || !name[0])
        return false;
    if (std::strpbrk(name, "\\/:") != nullptr || std::strstr(name, "..") != nullptr)
        return false;
    // Without the cast, bytes above 127 would be negative where char is signed and be refused as
    // control characters.
    for (const char* p = name; *p; ++p)
        if (static_cast<unsigned char>(*p) < 32)
            return false;
    return true;
}

// Only the code and the market folder are checked; sub and suffix are taken as given, so callers
// must pass their own constants or numbers there.
std::string CacheFilePath(const TMarketData& m, const char* sub, const char* code, const char* suffix)
{
    if (!IsSafePathName(code) || !IsSafePathName(m.info.folder))
        return std::string();
    return m.DataFolder() + "\\" + sub + "\\" + code + suffix;
}

// Only periods 1, 4, 7 and 8 have files of their own; any other gives an empty path, on which
// ReadKLineFile returns false.
std::string KLineFilePath(const TMarketData& m, int period, const char* code)
{
    switch (period) {
    case 1: return CacheFilePath(m, "min1", code, ".m12");
    case 4: return CacheFilePath(m, "min5", code, ".mi2");
    case 7: return CacheFilePath(m, "min60", code, ".hr2");
    case 8: return CacheFilePath(m, "day", code, ".da2");
    default: return std::string();
    }
}

std::string HistoryStorePath(const TMarketData& m, const char* code)
{
    return CacheFilePath(m, "htrend", code, ".ot4");
}

// The date's number goes between code and extension, so the received day lies beside the store:
// code X and number 123 give X123.ot4.
std::string HistoryDayPath(const TMarketData& m, const char* code, BarTime date)
{
    return CacheFilePath(m, "htrend", code, (std::to_string(date) + ".ot4").c_str());
}

void ValidateTickFile(TMarketData& m, int instrument)
{
    std::string path = TickPath(m, instrument, ".tk1");
    if (!path.empty())
        ValidateDayFile(m, path);
}

void ValidateLastTickFile(TMarketData& m, int instrument)
{
    std::string path = TickPath(m, instrument, ".nt2");
    if (!path.empty())
        ValidateDayFile(m, path);
}

void ValidateTrendFile(TMarketData& m, int instrument)
{
    std::string path = TrendPath(m, instrument);
    if (!path.empty())
        ValidateDayFile(m, path);
}

// Validation may delete the file, so it has to come before the count; otherwise ticks of an
// earlier session would be counted.
int GetTickFileCount(TMarketData& m, int instrument)
{
    ValidateTickFile(m, instrument);
    return RecordCount(TickPath(m, instrument, ".tk1"), kTickHeaderSize, sizeof(TickRecord));
}

int GetLastTickFileCount(TMarketData& m, int instrument)
{
    ValidateLastTickFile(m, instrument);
    return RecordCount(TickPath(m, instrument, ".nt2"), kTickHeaderSize, sizeof(TickRecord));
}

int GetTrendFileCount(TMarketData& m, int instrument)
{
    ValidateTrendFile(m, instrument);
    return RecordCount(TrendPath(m, instrument), kTrendHeaderSize, sizeof(TrendPoint));
}

bool ReadTickFile(TMarketData& m, int instrument, TickRecord* buffer, int& count)
{
    ValidateTickFile(m, instrument);
    return ReadRecordsAfterHeader(TickPath(m, instrument, ".tk1"), kTickHeaderSize, sizeof(TickRecord), buffer,
                                  count);
}

bool ReadLastTickFile(TMarketData& m, int instrument, TickRecord* buffer, int& count)
{
    ValidateLastTickFile(m, instrument);
    return ReadRecordsAfterHeader(TickPath(m, instrument, ".nt2"), kTickHeaderSize, sizeof(TickRecord), buffer,
                                  count);
}

// False only when there is no file to open. A file too short for its header, or a failed read,
// returns true with count 0. On entry count is the room in points.
bool ReadTrendFile(TMarketData& m, int instrument, TrendPoint* points, int& count, TrendFileHeader* header)
{
    ValidateTrendFile(m, instrument);
    File f(TrendPath(m, instrument), kFileRead);
    if (!f.IsOpen()) {
        count = 0;
        return false;
    }
    int64_t size = f.Size();
    if (size < kTrendHeaderSize) {
        count = 0;
        return true;
    }
    TrendFileHeader h;
    int inFile = int((size - kTrendHeaderSize) / int64_t(sizeof(TrendPoint)));
    count = std::max(0, std::min(count, inFile));
    if (!f.ReadAt(0, &h, sizeof h)) {
        count = 0;
        return true;
    }
    // Handed out before the points are read, so the caller can hold a valid header although count
    // ends up 0.
    if (header)
        *header = h;
    if (points && count > 0 && !f.ReadAt(kTrendHeaderSize, points, size_t(count) * sizeof(TrendPoint)))
        count = 0;
    return true;
}

// For market types 1 and 5, points before the first traded volume take the open interest of that
// point: volumes 0, 0, 5 with open interest 0, 0, 900 give 900 three times.
void FillLeadingOpenInterest(const TMarketData& m, HistTrendPoint* points, int count)
{
    if (m.info.type != 1 && m.info.type != 5)
        return;
    int first = 0;
    while (first < count && !(points[first].volume > 0.00001))
        ++first;
    // The test of first against count matters when nothing was traded: points[first] would then
    // lie past the end.
    for (int i = 0; i < first && first < count; ++i)
        points[i].openInterest = points[first].openInterest;
}

// Looks up one day in the history store. The count passed in is ignored: points, unless null, must
// have room for PointsPerDay + 1 entries, because the whole day is read.
bool ReadHistoryTrendDay(TMarketData& m, int instrument, BarTime date, HistTrendPoint* points, int& count,
                         int32_t& referencePrice, TrendFileHeader* header)
{
    count = 0;
    const char* code = InstrumentCode(m, instrument);
    if (!code)
        return false;
    const std::string path = HistoryStorePath(m, code);
    // Opened for writing too, because a store with another day length is truncated below.
    File f(path, kFileRead | kFileWrite);
    if (!f.IsOpen())
        return false;
    const uint32_t P = PointsPerDayPlusOne(m, instrument);
    uint32_t stored = 0;
    if (!f.ReadAt(0, &stored, sizeof stored) || stored != P) {
        // A store of another day length (the trading periods changed) is
        // emptied; the next merge begins it anew.
        f.Truncate(0);
        return false;
    }
    const int64_t daySize = kDayHeaderSize + int64_t(kHistPointSize) * P;
    // Blocks follow the 4-byte count, so day i starts at 4 + i * daySize; an incomplete block at
    // the end is not counted.
    const int64_t days = (f.Size() - 4) / daySize;
    if (days <= 0)
        return false;

    const CTimeFields target = DateOf(date);
    // Shared with the lambda: the search stops right after reading the matching header, so h still
    // holds that day when it is used below.
    TrendFileHeader h;
    auto readHeader = [&](int64_t day) {
        if (!f.ReadAt(4 + day * daySize, &h, sizeof h))
            return false;
        // The header handed to the caller therefore carries the date without a time of day.
        h.time.ClearTime();
        return true;
    };
    // Binary search on the header dates.
    int64_t lo = 0, hi = days - 1, found = -1;
    while (lo <= hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (!readHeader(mid))
            return false;
        const int c = CompareDates(h.time, target);
        if (c == 0) {
            found = mid;
            break;
        }
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    if (found < 0)
        return false;

    referencePrice = IsSettlementPriced(&m.names[instrument]) ? h.prevSettlement : h.prevClose;
    if (header)
        *header = h;
    if (points) {
        // If this read fails, referencePrice and header are already set; only the return value and
        // count 0 tell the caller.
        if (!f.ReadAt(4 + found * daySize + kDayHeaderSize, points, size_t(P) * kHistPointSize))
            return false;
        FillLeadingOpenInterest(m, points, int(P));
    }
    count = int(P);
    return true;
}

// Index of the first day not before date, or dayCount when all are earlier. For days 3, 5, 9: date
// 5 gives 1, 6 gives 2, 10 gives 3. The dates must ascend; the caller checks whether the slot
// already holds the same day.
int FindHistoryDaySlot(const CTimeFields* dates, int dayCount, const CTimeFields& date)
{
    if (dayCount <= 0 || CompareDates(dates[0], date) >= 0)
        return 0;
    if (CompareDates(dates[dayCount - 1], date) < 0)
        return dayCount;
    // The checks above ensure the last day is not before date, so the answer lies within 0 to
    // dayCount - 1 and the loop ends on it.
    int lo = 0, hi = dayCount - 1;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (CompareDates(dates[mid], date) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Puts a received day file into the history store, replacing a block of the same date or inserting
// in date order. The day is brought to exactly P points first, since all blocks must have equal
// size for offsets to be computed.
bool MergeHistoryTrendDay(TMarketData& m, int instrument, BarTime date)
{
    const char* code = InstrumentCode(m, instrument);
    if (!code)
        return false;
    const uint32_t P = PointsPerDayPlusOne(m, instrument);
    const size_t daySize = kDayHeaderSize + size_t(kHistPointSize) * P;

    std::string dayFile;
    if (!ReadFileWhole(HistoryDayPath(m, code, date), dayFile) || dayFile.size() <= 100)
        return false;
    const size_t received = std::min<size_t>((dayFile.size() - kDayHeaderSize) / kHistPointSize, P);
    // A day without one whole point leaves the store as it is.
    if (received < 1)
        return false;

    std::string day(daySize, '\0');
    std::memcpy(day.data(), dayFile.data(), kDayHeaderSize);
    auto* points = reinterpret_cast<HistTrendPoint*>(day.data() + kDayHeaderSize);
    std::memcpy(points, dayFile.data() + kDayHeaderSize, received * kHistPointSize);
    // A short day is padded with its last point, without volumes: with P 241 and 200 received,
    // points 200 to 240 repeat point 199. If that point has price 0, the fill afterwards also
    // mends the padding, so the padding must come first.
    for (size_t i = received; i < P; ++i) {
        points[i] = points[received - 1];
        ClearVolumes(points[i]);
    }
    FillEmptyMinutes(points, int(P));

    const std::string storePath = HistoryStorePath(m, code);
    std::string store;
    // The result is not checked: a store that cannot be read leaves the string empty and a new one
    // is begun.
    ReadFileWhole(storePath, store);
    uint32_t storedP = 0;
    if (store.size() >= 4)
        std::memcpy(&storedP, store.data(), 4);
    const size_t days = store.size() >= 4 ? (store.size() - 4) / daySize : 0;

    std::string out(reinterpret_cast<const char*>(&P), 4);
    if (days > 0 && storedP == P) {
        std::vector<CTimeFields> dates(days);
        for (size_t i = 0; i < days; ++i) {
            std::memcpy(&dates[i], store.data() + 4 + i * daySize, sizeof(CTimeFields));
            dates[i].ClearTime();
        }
        const CTimeFields target = DateOf(date);
        const size_t slot = size_t(FindHistoryDaySlot(dates.data(), int(days), target));
        const bool replace = slot < days && SameDate(dates[slot], target);
        out.append(store, 4, slot * daySize);
        out += day;
        // The old block is skipped only on replacement. With 3 days and slot 1, replacing copies
        // block 0, the new day and block 2; inserting copies block 0, the new day and blocks 1 and
        // 2.
        const size_t rest = slot + (replace ? 1 : 0);
        out.append(store, 4 + rest * daySize, (days - rest) * daySize);
    } else {
        out += day; // an empty store, or one of another day length, begins anew
    }
    MakeDirPath((m.DataFolder() + "\\htrend").c_str());
    return WriteFileAtomic(storePath, out);
}

namespace {

// The largest price magnitude a bar of the instrument may show: a thousand
// times its price, or ten million units of its divisor when no price is known.
int64_t KLinePriceBound(const TMarketData& m, int instrument)
{
    // 64 bits are needed: a price of 3,000,000 times 1,000 already exceeds int32. The first
    // positive one of previous close, last and previous settlement serves as reference; without
    // one, a divisor of 100 gives a bound of 1,000,000,000.
    int64_t reference = 0;
    uint32_t divisor = 100;
    if (instrument >= 0 && instrument < m.count) {
        if (m.quotes) {
            const RealQuoteRecord& q = m.quotes[instrument];
            for (int32_t p : {q.prevClose, q.last, q.prevSettlement})
                if (reference == 0 && p > 0)
                    reference = p;
        }
        if (m.names && m.names[instrument].priceDivisor)
            divisor = m.names[instrument].priceDivisor;
    }
    return reference > 0 ? reference * 1000 : int64_t(divisor) * 10000000;
}

bool BarIsSane(const KLineBar& b, const KLineBar* before, int64_t bound)
{
    // A repeated time and the marker of no price are the data series' to
    // clean; a time that goes back is not.
    const int year = BarTimeYear(b.time);
    // An equal time passes, only an earlier one fails; before is null for the first bar, which has
    // nothing to compare with.
    if (year < 1970 || year > 2200 || (before && b.time < before->time))
        return false;
    for (int32_t p : {b.open, b.high, b.low, b.close})
        if (p != kInvalidPrice && (p > bound || p < -bound))
            return false;
    // Bars that carry a range hold their open and close inside it.
    if (b.high != 0 && b.low != 0 && b.high != kInvalidPrice && b.low != kInvalidPrice && b.open != kInvalidPrice &&
        b.close != kInvalidPrice &&
        (b.low > b.high || b.open < b.low || b.open > b.high || b.close < b.low || b.close > b.high))
        return false;
    return b.volume >= 0 && b.volume < 1e18;
}

} // namespace

// True only when the file was changed, by cutting it before the first bad bar or deleting it if no
// good bar precedes. An undamaged file, an unreadable one and a failed cut all return false. Bars
// after the first bad one are dropped even if they look sound.
bool DropDamagedKLineBars(const TMarketData& m, const std::string& path, int instrument)
{
    std::string bytes;
    if (path.empty() || !ReadFileWhole(path, bytes))
        return false;
    const size_t n = bytes.size() / sizeof(KLineBar);
    const int64_t bound = KLinePriceBound(m, instrument);
    size_t good = 0;
    KLineBar before{};
    for (; good < n; ++good) {
        KLineBar b;
        std::memcpy(&b, bytes.data() + good * sizeof b, sizeof b);
        if (!BarIsSane(b, good ? &before : nullptr, bound))
            break;
        before = b;
    }
    // Leftover bytes that make no whole bar count as damage too, so a file of good bars with a
    // torn end is rewritten without it.
    if (good == n && bytes.size() % sizeof(KLineBar) == 0)
        return false;
    const bool kept = good > 0 ? WriteFileAtomic(path, std::string_view(bytes.data(), good * sizeof(KLineBar)))
                               : DeleteFile(path);
    // Stamped as written long ago: whoever asks next fetches the rest, not
    // only a request that found the damage itself.
    if (kept && good > 0)
        SetFileWriteTime(path, 0);
    const std::string line = "K-line cache " + path + " is damaged from bar " + std::to_string(good) + " of " +
                             std::to_string(n) + (kept ? ": cut there, fetched again" : ": could not be cut");
    OutputDebugString(line.c_str());
    return kept;
}

// Loads the newest bars of a K-line file. A null buffer is allocated here with EMemAlloc and is
// then the caller's, also when the read fails afterwards. A missing file is no error: it returns
// true with count 0 and an empty buffer.
bool ReadKLineFile(TMarketData& m, int period, KLineBar*& buffer, int bufferBars, const char* code, int& count,
                   int want)
{
    count = 0;
    const std::string path = KLineFilePath(m, period, code);
    if (path.empty())
        return false;
    // Damaged bars are never shown; the next request fetches them again.
    DropDamagedKLineBars(m, path, m.FindCodeIndex(code));
    // Free bars kept behind the loaded ones in a buffer allocated here; want includes them, so
    // fewer bars than want are loaded.
    const int spare = m.maxPoints + 16;
    File f(path, kFileRead);
    if (!f.IsOpen()) {
        if (!buffer)
            buffer = static_cast<KLineBar*>(EMemAlloc(size_t(spare) * sizeof(KLineBar)));
        return buffer != nullptr;
    }
    const int64_t n = f.Size() / int64_t(sizeof(KLineBar));
    int64_t k;
    // A want of 0 loads everything. With spare 1,016 and 5,000 bars in the file, want 3,000 loads
    // 1,984 and want 1,000 loads none.
    if (want == 0 || want - spare >= n)
        k = n;
    else
        k = want - spare > 0 ? want - spare : 0;
    if (!buffer) {
        buffer = static_cast<KLineBar*>(EMemAlloc(size_t(spare + k) * sizeof(KLineBar)));
        if (!buffer)
            return false;
    } else {
        // A buffer brought by the caller is never enlarged; the load shrinks to its size, still
        // taking the newest bars.
        k = std::min<int64_t>(k, std::max(bufferBars, 0));
    }
    if (k > 0 && !f.ReadAt((n - k) * int64_t(sizeof(KLineBar)), buffer, size_t(k) * sizeof(KLineBar)))
        return false;
    count = int(k);
    return true;
}

// For the market's current day the trend file is tried first, and the history store serves when it
// is missing or unreadable. Any other date goes straight to the store, where the null points
// argument limits the read to the header.
bool ReadTrendHeaderOfDateFromFiles(TMarketData& m, const char* code, BarTime date, TrendFileHeader* header)
{
    const int instrument = m.FindCodeIndex(code);
    if (instrument < 0 || !header)
        return false;
    if (SameDate(DateOf(date), m.clock)) {
        ValidateTrendFile(m, instrument);
        File f(TrendPath(m, instrument), kFileRead);
        if (f.IsOpen() && f.ReadAt(0, header, sizeof *header))
            return true;
    }
    int count = 0;
    int32_t reference = 0;
    return ReadHistoryTrendDay(m, instrument, date, nullptr, count, reference, header);
}

// Fills pair[1] with the bar found for date and pair[0] with the one before it; pair is untouched
// when false is returned.
bool ReadDayBarPair(TMarketData& m, const char* code, BarTime date, KLineBar* pair)
{
    const std::string path = KLineFilePath(m, 8, code);
    MappedFile map;
    if (!pair || path.empty() || !map.Open(path, false))
        return false;
    const int n = int(map.Size() / sizeof(KLineBar));
    if (n == 0)
        return false;
    const auto* bars = reinterpret_cast<const KLineBar*>(map.Data());
    const int i = FindBarByTime(bars, n, date);
    if (i < 0)
        return false;
    pair[1] = bars[i];
    if (i > 0) {
        pair[0] = bars[i - 1];
    } else {
        // The first bar has no predecessor, so its own open stands in as previous close and
        // settlement; the other fields stay zero.
        pair[0] = KLineBar{};
        pair[0].close = pair[1].open;
        pair[0].settle = pair[1].open;
    }
    return true;
}

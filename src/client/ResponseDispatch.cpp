/*
 * Turns the parts of the request link's answers into cache files, market records and window
 * messages. DispatchResponse picks a handler by command; the handler reads its market or
 * instrument from the payload, writes or merges the bytes and usually tells the main frame.
 * Answers come in parts, and what joins them lies on disk: later parts append to what earlier ones
 * wrote, so parts must arrive in order. Work that needs the whole answer waits for the last part.
 * The request ring is told only after the handler has run, because SortedList still looks up its
 * own request there.
 */
#include "client/ResponseDispatch.h"
#include "foundation/UserMessages.h"

#include "client/Downloads.h"
#include "client/NormalClnt.h"
#include "client/RequestRing.h"
#include "foundation/ConfigureMgr.h"
#include "foundation/FileHelpers.h"
#include "marketdata/CacheFiles.h"
#include "marketdata/KLineReply.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "platform/Win.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// Byte sizes of wire records and payload heads. The record loops step by these and leave a tail
// shorter than one record unread.
constexpr int kTrendWire = 44, kTickSize = 21, kKLineHead = 28, kCodeHead = 14, kCodeEntry = 52,
              kMessageRecord = 234, kLoginNotice = 148, kFastChangeRecord = 12;

// Keeps both callbacks callable before any views are installed; until then no window passes as a
// page view.
ViewServices DefaultViews() { return {[](void*) { return false; }, [](void*) {}}; }
ViewServices g_views = DefaultViews();

// Little-endian, byte by byte, so any alignment will do: 2C 01 00 00 gives 300. The top byte is
// made unsigned before the shift, which could otherwise run into the sign bit of an int.
uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// Copied rather than cast, because the fields lie at odd offsets, such as the volume at byte 9 of
// a tick.
double F64(const uint8_t* p)
{
    double v;
    std::memcpy(&v, p, 8);
    return v;
}
float F32(const uint8_t* p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

void PostMain(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    PostWindowMessage(GetLinkServices().mainFrame(), message, wParam, lParam);
}

// The command goes into the high word of wParam and low into the low word; the mask keeps a larger
// low from spilling into the command.
void Notice(uint8_t command, uint32_t low, intptr_t lParam)
{
    PostMain(WM_USER_ANSWER_NOTICE, static_cast<uintptr_t>(command) << 16 | (low & 0xFFFF), lParam);
}

// Percent done once this part is in: with three parts, index 0 gives 33 and index 2 gives 100.
// partCount is the divisor and must not be zero.
int Progress(const FrameHeader& h) { return (h.partIndex * 100 + 100) / h.partCount; }
bool IsLast(const FrameHeader& h) { return h.partIndex + 1 >= h.partCount; }

// The instrument an answer is about: its market by id, its entry by code.
struct Target {
    TMarketData* market = nullptr;
    int index = -1;
    // Must hold before Code or Stock is called, since both go through market and index unchecked.
    bool Found() const { return market && index >= 0; }
    const char* Code() const { return market->names[index].code; }
    intptr_t Stock() const
    {
        return STKPTR(market->marketIndex, market->names[index].group, static_cast<uint16_t>(index)).ToInt();
    }
};

// The offsets differ by command, but the id lies before the code in each call, so one length test
// covers both. An unknown market or one without a name table gives a Target that is not Found.
Target FindTarget(const uint8_t* p, int length, int idAt, int codeAt)
{
    Target t;
    if (length < codeAt + 1)
        return t;
    const uint8_t m = FindMarketIndex(static_cast<int16_t>(U16(p + idAt)));
    t.market = m == 255 ? nullptr : GetMarket(m);
    if (t.market && t.market->names) {
        // One byte more than is copied, so the code is terminated even when it fills all 20 bytes
        // or the payload ends early.
        char code[21] = {};
        std::memcpy(code, p + codeAt, std::min(20, length - codeAt));
        t.index = t.market->FindCodeIndex(code);
    }
    return t;
}

// A file opened for writing: created when missing, never truncated.
class CacheFile {
public:
    // Opening creates the file but not its folders, so those are made first. An empty path or a
    // failed open leaves the object closed: writes and truncation then return false and Size gives
    // -1.
    explicit CacheFile(const std::string& path) : path_(path)
    {
        if (!path.empty()) {
            const size_t slash = path.find_last_of("\\/");
            if (slash != std::string::npos)
                MakeDirPath(path.substr(0, slash).c_str());
            h_ = FileOpen(path, kFileRead | kFileWrite | kFileCreate);
        }
    }
    ~CacheFile() { Close(); }
    bool Ok() const { return h_ >= 0; }
    int64_t Size() const { return Ok() ? FileSize(h_) : -1; }
    // A short write counts as a failure, so callers can drop a file that may end in half a record.
    bool WriteAt(int64_t at, const void* bytes, size_t n)
    {
        return Ok() && FileSeek(h_, at, 0) == at && FileWrite(h_, bytes, n) == static_cast<int64_t>(n);
    }
    // The end is looked up at each call, so an append lands correctly after a Truncate too.
    bool Append(const void* bytes, size_t n) { return WriteAt(Size(), bytes, n); }
    bool Truncate(int64_t length) { return Ok() && FileTruncate(h_, length); }
    void Close()
    {
        if (h_ >= 0)
            FileClose(h_);
        h_ = -1;
    }
    // The handle is closed first, because Windows may refuse to delete a file that is still open.
    void Delete()
    {
        Close();
        DeleteFile(path_);
    }

private:
    std::string path_;
    int h_ = -1;
};

void ClockHeader(const TMarketData& m, uint8_t out[24]) { std::memcpy(out, &m.clock, 24); }

void UpdateQuoteFromTick(const Target& t, const uint8_t* tick)
{
    RealQuoteRecord& q = t.market->quotes[t.index];
    const double volume = F64(tick + 9);
    // Volume only grows here: with 500 in the quote, a tick carrying 480 is older news and changes
    // neither volume nor price.
    if (q.volume < volume) {
        q.volume = volume;
        q.last = static_cast<int32_t>(U32(tick + 5));
    }
}

void Copy(uint8_t* to, int at, const uint8_t* from, int fromAt, int n) { std::memcpy(to + at, from + fromAt, n); }

// 44-byte trend point of the wire as a 56-byte file point.
void TrendPointFromWire(const uint8_t* w, bool formB, uint8_t* f)
{
    // Each form fills only part of the point. Clearing it first makes the rest read as zero: bytes
    // 44 to 51 in one form, 12 to 15, 36 to 43 and 52 to 55 in form B.
    std::memset(f, 0, 56);
    Copy(f, 0, w, 0, 4);
    Copy(f, 4, w, 8, 8);
    Copy(f, 16, w, 16, 8);
    if (!formB) {
        Copy(f, 12, w, 4, 4);
        Copy(f, 24, w, 24, 12);
        // The wire brings a whole and one share of it; the file keeps both shares. A whole of 1000
        // with 400 at offset 36 is stored as 600 and 400.
        const float side = static_cast<float>(F64(w + 8) - F32(w + 36));
        std::memcpy(f + 36, &side, 4);
        Copy(f, 40, w, 36, 4);
        Copy(f, 52, w, 40, 4);
    } else {
        Copy(f, 24, w, 28, 12);
        Copy(f, 44, w, 24, 4);
        Copy(f, 48, w, 4, 4);
    }
}

// A history point of the wire (36 or 28 bytes) as a 52-byte record.
void HistPointFromWire(const uint8_t* w, bool formB, uint8_t* r)
{
    // The double at wire offset 12, or 8 in form B, ends at offset 12 of the record either way.
    // Fields that a form lacks stay zero.
    std::memset(r, 0, 52);
    Copy(r, 0, w, 0, 4);
    if (!formB) {
        Copy(r, 4, w, 4, 24);
        const double side = F64(w + 12) - F64(w + 28);
        std::memcpy(r + 36, &side, 8);
        Copy(r, 44, w, 28, 8);
    } else {
        Copy(r, 12, w, 8, 16);
        Copy(r, 28, w, 4, 4);
        Copy(r, 32, w, 24, 4);
    }
}

void Trend(const FrameHeader& h, const uint8_t* p, int length)
{
    if (length <= 26)
        return;
    const Target t = FindTarget(p, length, 0, 2);
    if (!t.Found())
        return;
    const bool formB = p[25] == 2;
    // The first part carries 24 more head bytes, which go into the file's header, so its points
    // begin later.
    const int start = h.partIndex == 0 ? 50 : 26;
    if (length <= start) // a first part without points changes nothing
        return;
    CacheFile file(CacheFilePath(*t.market, "trend", t.Code(), ".tr4"));
    // A later part goes on at the end of the file; the first part moves this back below.
    int64_t at = file.Size();
    const int count = (length - start) / kTrendWire;
    if (h.partIndex == 0) {
        uint8_t head[kTrendHeaderSize];
        ClockHeader(*t.market, head);
        head[24] = p[25];
        std::memcpy(head + 25, p + 26, 24);
        // Whole points already in the file. With 3 held, writing resumes at the header plus 2 * 56
        // bytes, over the third point; with none held, right after the header.
        const int64_t held = file.Size() >= kTrendHeaderSize ? (file.Size() - kTrendHeaderSize) / 56 : 0;
        file.WriteAt(0, head, sizeof head);
        // The last whole point is replaced; bytes of a cut-short write after it go.
        at = kTrendHeaderSize + std::max<int64_t>(held - 1, 0) * 56;
        // Without a whole new point to put in its place, the last held point is kept.
        if (count > 0)
            file.Truncate(at);
    }
    // A middle part that stored nothing sends no notice, while the last part sends one even if its
    // writes failed.
    bool written = false;
    for (int i = 0; i < count && file.Ok(); ++i, at += 56) {
        uint8_t point[56];
        TrendPointFromWire(p + start + i * kTrendWire, formB, point);
        written = file.WriteAt(at, point, sizeof point) || written;
    }
    file.Close();
    if (written || IsLast(h))
        Notice(CMD_TREND, Progress(h), t.Stock());
}

// Ticks (command 20) and second ticks (command 11) share the file handling.
void Ticks(TNormalClnt* link, const FrameHeader& h, const uint8_t* p, int length, bool seconds)
{
    // Tick answers have six more head bytes than second ticks; their last four, at offset 29, hold
    // the total used below.
    const int start = seconds ? 27 : 33;
    const Target t = FindTarget(p, length, 0, 2);
    if (!t.Found())
        return;
    const std::string path = CacheFilePath(*t.market, "tick", t.Code(), seconds ? ".nt2" : ".tk1");
    // A second-tick answer replaces the file, whereas a tick answer continues the one already
    // held.
    if (seconds && h.partIndex == 0)
        DeleteFile(path);
    const int count = length > start ? (length - start) / kTickSize : 0;
    const uint32_t total = !seconds && length >= 33 ? U32(p + 29) : 0;
    int64_t size = 0;
    if (count > 0) {
        CacheFile file(path);
        bool ok = file.Ok();
        // Only a new file gets a header, so the total stored in it is that of the answer that
        // created the file.
        if (ok && file.Size() == 0) {
            uint8_t head[kTickHeaderSize] = {};
            ClockHeader(*t.market, head);
            std::memcpy(head + 24, &total, 4);
            ok = file.Append(head, sizeof head);
        }
        ok = ok && file.Append(p + start, static_cast<size_t>(count) * kTickSize);
        size = file.Size();
        // After a failed append the file may end in a partial tick, which would shift every tick
        // added later, so the whole file goes.
        if (!ok) {
            file.Delete();
            size = 0;
        }
    }
    if (count == 0 && !IsLast(h))
        return;
    // The newest tick is the last one of the last part; earlier parts leave the quote alone.
    if (count > 0 && IsLast(h))
        UpdateQuoteFromTick(t, p + start + (count - 1) * kTickSize);
    int low = Progress(h);
    if (!seconds && count > 0) {
        // Progress is measured by what the file holds, not by parts: 1500 ticks of 2000 give 75.
        // The product is taken in 64 bits so that a large count cannot overflow.
        const uint32_t held = size >= kTickHeaderSize ? static_cast<uint32_t>((size - kTickHeaderSize) / kTickSize) : 0;
        // Without a total there is no base for progress and nothing more to ask.
        low = total > 0 ? static_cast<int>(std::min<uint64_t>(100, uint64_t(held) * 100 / total)) : 100;
        // A file still short of the total leads to a further request. This is reached only when
        // the part brought ticks, so an empty answer ends the chain.
        if (IsLast(h) && held < total && link)
            link->RequestTicks(t.market->marketIndex, t.index, nullptr);
    }
    Notice(seconds ? CMD_SECOND_TICKS : CMD_TICKS, static_cast<uint32_t>(std::min(low, 100)), t.Stock());
}

// Several periods share a file: 0 to 3 use file 1, while 4 and up use file 4, except 7 and 8,
// which have their own. The signed cast sends bytes from 128 up to file 1 as well, as 200 becomes
// -56.
int KLineFilePeriod(uint8_t period) { return period == 8 ? 8 : period == 7 ? 7 : static_cast<int8_t>(period) < 4 ? 1 : 4; }

void KLines(const FrameHeader& h, const uint8_t* p, int length)
{
    // Byte 0 is the period, so the market id and code sit one byte later than in the trend and
    // tick answers.
    const Target t = FindTarget(p, length, 1, 3);
    if (!t.Found() || length < kKLineHead)
        return;
    const uint8_t period = p[0];
    const int count = (length - kKLineHead) / kWireBarSize;
    if (count >= 1) {
        const int filePeriod = KLineFilePeriod(period);
        const std::string path = KLineFilePath(*t.market, filePeriod, t.Code());
        if (!path.empty()) {
            MakeDirPath(path.substr(0, path.find_last_of('\\')).c_str());
            MergeKLineReply(path.c_str(), p + kKLineHead, period, count, t.market->marketIndex);
        }
    }
    // The low word carries progress in its high byte and the period in its low byte: 50 percent of
    // period 4 gives 0x3204. Progress ends at 100, which leaves 0xFF free as the mark for more
    // bars.
    Notice(CMD_KLINES, (Progress(h) % 256) * 256 + period, t.Stock());
    // An answer that ended without bars has nothing more to give: saying so
    // would force the same request again, and its answer again, for ever.
    if (IsLast(h) && U32(p + 24) == 500 && count >= 1)
        Notice(CMD_KLINES, 0xFF * 256 + period, t.Stock());
}

// Once the file's answer is complete, a forced request it held back goes out.
void AskDeferredKLines(TNormalClnt* link, const uint8_t* p, int length)
{
    // Runs after CompleteRequest, so the request just answered no longer counts as being in flight
    // when the held one is sent.
    const Target t = FindTarget(p, length, 1, 3);
    if (!link || !t.Found() || length < kKLineHead)
        return;
    // The held request is looked up by file period, so an answer for period 3 also releases one
    // waiting on file 1.
    const int filePeriod = KLineFilePeriod(p[0]);
    void* window = nullptr;
    if (TakeDeferredKLines(t.Code(), t.market->marketIndex, filePeriod, window))
        link->RequestKLines(t.market->marketIndex, t.index, true, filePeriod, 0, false, window);
}

void Weights(const FrameHeader& h, const uint8_t* p, int length)
{
    const Target t = FindTarget(p, length, 0, 6);
    if (!t.Found())
        return;
    const std::string path = CacheFilePath(*t.market, "weight", t.Code(), ".wgt");
    // A payload with nothing after its 27 head bytes leaves the held file as it is.
    if (length > 27) {
        CacheFile file(path);
        // An answer begins the file anew; until its last part is in, the file
        // counts as written long ago, so that an answer cut short is asked for
        // again rather than taken as the day's weights.
        if (h.partIndex == 0)
            file.Truncate(0);
        if (!file.Append(p + 27, length - 27)) {
            file.Delete();
        } else if (!IsLast(h)) {
            // Closed before the time is set, so that no write through this handle can renew it
            // afterwards.
            file.Close();
            SetFileWriteTime(path, 0);
        } else {
            file.Close();
            SYSTEMTIME st{};
            // The finished file is dated by CurrentBarTime, not by the PC's clock. If those fields
            // do not form a valid time, the file keeps the time of writing.
            st.wYear = static_cast<uint16_t>(BarTimeYear(CurrentBarTime));
            st.wMonth = static_cast<uint16_t>(BarTimeMonth(CurrentBarTime));
            st.wDay = static_cast<uint16_t>(BarTimeDay(CurrentBarTime));
            st.wHour = static_cast<uint16_t>(BarTimeHour(CurrentBarTime));
            st.wMinute = static_cast<uint16_t>(BarTimeMinute(CurrentBarTime));
            int64_t micros = 0;
            if (SystemTimeToFileTime(st, &micros))
                SetFileWriteTime(path, micros);
        }
    }
    if (IsLast(h))
        Notice(CMD_WEIGHTS, 0, t.Stock());
}

void HistoryTrend(const FrameHeader& h, const uint8_t* p, int length)
{
    const Target t = FindTarget(p, length, 0, 2);
    if (!t.Found() || length < 28)
        return;
    const uint32_t date = U32(p + 23);
    const bool formB = p[27] == 2;
    const int record = formB ? 28 : 36;
    const std::string path = HistoryDayPath(*t.market, t.Code(), date);
    // The first part has 20 more head bytes, copied into the file's header below.
    const int start = h.partIndex == 0 ? 48 : 28;
    if (length < start)
        return;
    CacheFile file(path);
    // The first part starts the day's file anew, dropping whatever an unfinished answer left
    // behind. Its header takes the requested day with the time cleared, not the market's clock.
    if (h.partIndex == 0) {
        uint8_t head[kTrendHeaderSize] = {};
        CTimeFields day;
        day.FromBarTime(date);
        day.ClearTime();
        std::memcpy(head, &day, 24);
        head[24] = p[27];
        std::memcpy(head + 25, p + 28, 20);
        file.WriteAt(0, head, sizeof head);
        file.Truncate(sizeof head);
    }
    const int count = (length - start) / record;
    for (int i = 0; i < count; ++i) {
        // The step back below needs i > 0, or it would read the payload's head as a point; the
        // first point of each part is therefore stored as received.
        const uint8_t* w = p + start + i * record;
        // A point without price or volume takes the one before it.
        if (i > 0 && (U32(w) == 0 || F64(w + (formB ? 8 : 12)) < 1.0))
            w -= record;
        uint8_t point[52];
        HistPointFromWire(w, formB, point);
        file.Append(point, sizeof point);
    }
    // The merge works from the finished file, so the handle is closed first.
    file.Close();
    if (!IsLast(h))
        return;
    // What the merge could take is in the store; a next request fetches the rest.
    MergeHistoryTrendDay(*t.market, t.index, date);
    // The day's file is only a stage on the way to the store and goes once it has been merged.
    DeleteFile(path);
    struct {
        int32_t stock;
        uint32_t date;
    } notice{static_cast<int32_t>(t.Stock()), date};
    // Sent, not posted: lParam points to a local struct, which must live until the main frame has
    // handled the message.
    SendWindowMessage(GetLinkServices().mainFrame(), WM_USER_ANSWER_NOTICE,
                      static_cast<uintptr_t>(CMD_HISTORY_TREND) << 16, reinterpret_cast<intptr_t>(&notice));
}

void TradeCodes(const FrameHeader& h, const uint8_t* p, int length)
{
    if (length < 6)
        return;
    // 255 is the index for an unknown market id and must not reach GetMarket.
    const uint8_t index = FindMarketIndex(static_cast<int16_t>(U16(p)));
    TMarketData* m = index == 255 ? nullptr : GetMarket(index);
    if (!m)
        return;
    // A market without trade codes takes none, but the code table still ends here.
    for (int at = 6; m->tradeCodes && at + 42 <= length; at += 42) {
        // Each 42-byte record holds the code at 0 and the trade code at 21. The trade code goes to
        // the slot with the same index as the name entry, so the code table must be in place
        // first.
        char code[21] = {};
        std::memcpy(code, p + at, 20);
        for (int e = 0; e < m->count; ++e)
            if (std::strcmp(m->names[e].code, code) == 0) {
                std::memcpy(m->tradeCodes[e].code, p + at + 21, 20);
                m->tradeCodes[e].code[20] = 0;
                break;
            }
    }
    if (!IsLast(h))
        return;
    // Written once, after the last part, when every record has been entered in memory.
    if (m->tradeCodes)
        WriteWholeFile(m->CachePath("nametble").c_str(), m->tradeCodes, sizeof(TradeCodeEntry) * m->count);
    // Ends the chain that CodeTable began, so it is sent even when the market has no trade codes.
    Notice(CMD_CODE_TABLE, 0, index);
}

void CodeTable(const FrameHeader& h, const uint8_t* p, int length)
{
    if (length < kCodeHead)
        return;
    const uint8_t index = FindMarketIndex(static_cast<int16_t>(U16(p + 6)));
    TMarketData* m = index == 255 ? nullptr : GetMarket(index);
    if (!m || !m->names)
        return;
    // Entries gather in this file over parts and whole answers, so the table in memory stays
    // usable until the new one is complete.
    const std::string temp = m->CachePath("codetemp");
    {
        CacheFile file(temp);
        // Drops the tail of a write cut short, which would shift all later entries: 120 bytes
        // become 110, two whole entries.
        file.Truncate(file.Size() / 55 * 55);
        for (int at = kCodeHead; at + kCodeEntry <= length; at += kCodeEntry) {
            // A stored entry is 55 bytes, three more than on the wire; byte 52 takes the market
            // index and the last two stay zero.
            uint8_t entry[55] = {};
            std::memcpy(entry, p + at, kCodeEntry);
            entry[52] = index;
            file.Append(entry, sizeof entry);
        }
    }
    // Entries covered so far against the whole table: a start of 800 plus 200 in this answer
    // reaches 1000, so a total of 2500 needs more answers.
    const uint32_t reached = U16(p + 8) + U16(p + 10), total = U16(p + 12);
    const LinkServices& s = GetLinkServices();
    if (!IsLast(h) || reached < total) {
        if (IsLast(h)) {
            // The payload does not outlive this call, so the message gets its own copy of the head
            // and PostOwnedBlock takes it over. Step 1 tells the main frame that the table has
            // more to come.
            auto* head = new uint8_t[kCodeHead];
            std::memcpy(head, p, kCodeHead);
            PostOwnedBlock(s.mainFrame(), WM_USER_CODE_TABLE_NEXT, static_cast<uintptr_t>(index) << 16 | 1, head);
        }
        return;
    }
    std::string bytes;
    ReadFileWhole(temp, bytes);
    // Capped at the capacity, or the copy into names would run past its end.
    const int count = std::min<int>(static_cast<int>(bytes.size() / 55), m->capacity);
    // Trade codes are matched to names by index, so the old ones would belong to the wrong
    // instruments in the new table.
    if (m->tradeCodes)
        std::memset(m->tradeCodes, 0, sizeof(TradeCodeEntry) * m->capacity);
    std::memcpy(m->names, bytes.data(), static_cast<size_t>(count) * 55);
    m->count = static_cast<uint16_t>(count);
    // Copied before the loop below, so the saved file holds the entries untrimmed and without
    // their index.
    CopyFile(temp, m->CachePath("nametbl"), false);
    DeleteFile(temp);
    for (int i = 0; i < count; ++i) {
        NameTableEntry& e = m->names[i];
        // Market and index are set from the position in the table rather than taken from the file.
        e.market = index;
        e.index = static_cast<uint16_t>(i);
        // Terminated before trimming, because a field filled to its last byte has no ending zero.
        e.code[sizeof e.code - 1] = 0;
        e.name[sizeof e.name - 1] = 0;
        TrimRightSpaces(e.code);
        TrimRightSpaces(e.name);
    }
    // Bonds come first where they apply, as step 3, and trade codes follow as step 2. With
    // neither, the table is finished and the notice goes out at once.
    if (m->HasBondGroups() && ConfigureMgr::Instance()->GetInt(4, "Parameter", "EnableBonds", 1) > 0)
        PostWindowMessage(s.mainFrame(), WM_USER_CODE_TABLE_NEXT, static_cast<uintptr_t>(index) << 16 | 3, 0);
    else if (!m->tradeCodes)
        Notice(CMD_CODE_TABLE, 0, index);
    else
        PostWindowMessage(s.mainFrame(), WM_USER_CODE_TABLE_NEXT, static_cast<uintptr_t>(index) << 16 | 2, 0);
}

// One fixed file for all sorted lists, so only one such answer can be gathered at a time.
std::string SortDataPath() { return GetTempFolder() + "sortdata.tmp"; }

// Moves sortdata.tmp to a free "<n>.tmp" of the temporary folder; -1 on failure.
int PublishReplyFile()
{
    static bool seeded = false;
    if (!seeded) {
        std::srand(static_cast<unsigned>(std::time(nullptr)));
        seeded = true;
    }
    for (int tries = 0; tries < 1000; ++tries) {
        // The receiver is told only this number and must rebuild the file name from it.
        const int n = std::rand() % 32768;
        const std::string path = GetTempFolder() + std::to_string(n) + ".tmp";
        // A name already present may be a reply not yet collected, so another number is drawn.
        if (FileAccess(path, 0))
            continue;
        // The gathered file is removed even if the copy fails, and the caller then sees -1 and
        // posts nothing.
        const bool ok = CopyFile(SortDataPath(), path, true);
        DeleteFile(SortDataPath());
        return ok ? n : -1;
    }
    return -1;
}

void FastChanges()
{
    std::string bytes;
    ReadFileWhole(SortDataPath(), bytes);
    DeleteFile(SortDataPath());
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    for (size_t at = 0; at + kFastChangeRecord <= bytes.size(); at += kFastChangeRecord) {
        const uint8_t index = FindMarketIndex(static_cast<int16_t>(U16(p + at)));
        TMarketData* m = index == 255 ? nullptr : GetMarket(index);
        const uint16_t instrument = U16(p + at + 2);
        // Records for an unknown market, one without quotes or an index past its table are
        // skipped, and the rest still apply.
        if (!m || !m->quotes || instrument >= m->count)
            continue;
        const int32_t x = static_cast<int32_t>(U32(p + at + 4)), y = static_cast<int32_t>(U32(p + at + 8));
        // In double: the difference of two server values may not fit an int32.
        m->quotes[instrument].fastChange = y == 0 ? 0.0f : static_cast<float>((double(x) - y) * 100.0 / y);
    }
}

void SortedList(const FrameHeader& h, const uint8_t* p, int length)
{
    {
        // The inner scope closes the file before it is read, copied or deleted further down.
        CacheFile file(SortDataPath());
        if (h.partIndex == 0)
            file.Truncate(0);
        if (length > 1)
            file.Append(p + 1, length - 1);
    }
    if (!IsLast(h))
        return;
    void* window = nullptr;
    uint32_t tag = 0;
    // The answer itself does not say what it is for; the mode, window and tag come from the
    // request. That request must still be in flight, which is why CompleteRequest comes after this
    // handler.
    const int mode = FindSortedListRequest(&window, &tag);
    if (mode == 1) {
        FastChanges();
        if (window)
            g_views.redrawSpeedColumn(window);
        return;
    }
    // This includes -1, when no request is found: nobody waits for the data, so it is dropped.
    if (mode != 0 && mode != 2) {
        DeleteFile(SortDataPath());
        return;
    }
    const int n = PublishReplyFile();
    // The window may have closed while the answer was on its way. Mode 2 accepts any live window,
    // mode 0 only a page view.
    const bool reachable = mode == 2 ? IsWindow(static_cast<HWND>(window)) : g_views.isPageView(window);
    if (n >= 0 && window && reachable)
        PostWindowMessage(window, WM_USER_REPLY_FILE, static_cast<uintptr_t>(n), static_cast<intptr_t>(tag));
}

void Messages(const FrameHeader& h, const uint8_t* p, int length)
{
    if (length < 12)
        return;
    const uint32_t subtype = U16(p), count = U32(p + 8);
    // The length must match the count exactly: two records need 12 + 2 * 234 = 480 bytes. The
    // product is taken in 64 bits so that a huge count cannot wrap round to a fitting length.
    if (count == 0 || static_cast<uint64_t>(length) != 12 + uint64_t(kMessageRecord) * count)
        return;
    const uint8_t* records = p + 12;
    int keep = static_cast<int>(count);
    const char* path = nullptr;
    if (subtype == 1) {
        path = ".\\SYSMSG.TMP";
    } else if (subtype == 2 || subtype == 3) {
        path = ".\\RTMSG.TMP";
        std::string old;
        // The old file counts only if it is a whole number of records, otherwise its last id could
        // not be found at a fixed distance from the end.
        if (ReadFileWhole(path, old) && old.size() >= kMessageRecord && old.size() % kMessageRecord == 0) {
            const uint32_t lastId = U32(reinterpret_cast<const uint8_t*>(old.data()) + old.size() - kMessageRecord);
            // Skips leading records already seen: with 40 as the last id, an answer of 39, 40, 41
            // keeps one. This relies on ids rising within an answer.
            while (keep > 0 && U32(records) <= lastId) {
                records += kMessageRecord;
                --keep;
            }
        }
    }
    // An unknown subtype or an answer without news leaves the old file untouched and sends no
    // notice.
    if (!path || keep == 0)
        return;
    // The file is replaced, not extended, so it holds only the newest batch, whose last id the
    // next answer is compared with.
    if (WriteWholeFile(path, records, static_cast<size_t>(keep) * kMessageRecord) && IsLast(h))
        Notice(CMD_MESSAGES, subtype, 0);
}

void Bonds(const FrameHeader& h, const uint8_t* p, int length, bool values)
{
    const int head = values ? 24 : 28, record = values ? 59 : 117;
    const char* path = values ? "..\\cfg\\BondValue.dat" : "..\\cfg\\BondsInfo.dat";
    if (length > head) {
        std::string file;
        ReadFileWhole(path, file);
        // Cut to whole records, so that the merge finds each one on a record boundary.
        file.resize(file.size() / record * record);
        for (int at = head; at + record <= length; at += record)
            MergeKeyedRecord(file, reinterpret_cast<const char*>(p + at), record);
        WriteWholeFile(path, file.data(), file.size());
    }
    if (!IsLast(h))
        return;
    // Bond information ends here with its own notice; bond values instead carry on the market's
    // code-table chain below.
    if (!values) {
        Notice(CMD_BONDS, 0, 0);
        return;
    }
    const uint8_t index = length >= 3 ? FindMarketIndex(static_cast<int16_t>(U16(p + 1))) : 255;
    TMarketData* m = index == 255 ? nullptr : GetMarket(index);
    if (!m)
        return;
    const LinkServices& s = GetLinkServices();
    // Type 1 goes on to the trade codes as step 2, whose answer then ends the chain; for other
    // types the code table is finished now.
    if (m->info.type == 1)
        PostWindowMessage(s.mainFrame(), WM_USER_CODE_TABLE_NEXT, static_cast<uintptr_t>(index) << 16 | 2, 0);
    else
        Notice(CMD_CODE_TABLE, 0, index);
}

// The text may lack a terminating zero, so the search for one stops at the end of the payload.
std::string TextAt(const uint8_t* p, int length, int at)
{
    if (length <= at)
        return {};
    const char* s = reinterpret_cast<const char*>(p + at);
    return std::string(s, strnlen(s, static_cast<size_t>(length - at)));
}

} // namespace

ViewServices& GetViewServices() { return g_views; }

// A callback left null gets its default back, so SortedList can call both without a test.
void SetViewServices(const ViewServices& services)
{
    const ViewServices d = DefaultViews();
    g_views = services;
    if (!g_views.isPageView)
        g_views.isPageView = d.isPageView;
    if (!g_views.redrawSpeedColumn)
        g_views.redrawSpeedColumn = d.redrawSpeedColumn;
}

// Returning 0 keeps the link and -1 closes it. A handler that refuses its payload still ends in
// the step after the switch, so a useless last part also completes its request in the ring.
int DispatchResponse(TNormalClnt* link, const FrameHeader& h, const uint8_t* p, int length)
{
    if (length < 1)
        return 0;
    switch (h.command) {
    case CMD_ERROR:
        // Lower codes show nothing to the user but still complete the request.
        if (length >= 3 && p[2] >= 20 && link) {
            link->SetErrorText(TextAt(p, length, 3));
            PostMain(WM_USER_SHOW_LINK_ERROR, 0, 0);
        }
        break;
    case CMD_PASSWORD:
        if (link)
            link->SetErrorText(u8"用户密码修改成功，下次登录时请使用新密码。  "_gbk);
        PostMain(WM_USER_SHOW_LINK_ERROR, 0, 0);
        break;
    case CMD_LOGIN_NOTICE: {
        // A notice for a different login id is ignored and the link stays open.
        if (length < 4 || U32(p) != g_LoginResults.loginId)
            return 0;
        // Zeroed and of fixed size, so a short notice is padded and a long one cut to 148 bytes.
        // The message takes over the block, as the payload does not outlive the call.
        auto* copy = new uint8_t[kLoginNotice]();
        std::memcpy(copy, p, std::min(length, kLoginNotice));
        PostOwnedBlock(GetLinkServices().mainFrame(), WM_USER_LINK_EVENT, 2, copy);
        return -1;
    }
    case CMD_TREND: Trend(h, p, length); break;
    case CMD_SECOND_TICKS: Ticks(link, h, p, length, true); break;
    case CMD_TICKS: Ticks(link, h, p, length, false); break;
    case CMD_KLINES: KLines(h, p, length); break;
    case CMD_WEIGHTS: Weights(h, p, length); break;
    case CMD_HISTORY_TREND: HistoryTrend(h, p, length); break;
    case CMD_TRADE_CODES: TradeCodes(h, p, length); break;
    case CMD_CODE_TABLE: CodeTable(h, p, length); break;
    case CMD_SORTED_LIST: SortedList(h, p, length); break;
    case CMD_MESSAGES: Messages(h, p, length); break;
    case CMD_BONDS: Bonds(h, p, length, false); break;
    case CMD_BOND_VALUES: Bonds(h, p, length, true); break;
    // An unknown command closes the link without completing a request.
    default: return -1;
    }
    // Completing comes before the deferred K-lines are asked for; the other way round, the new
    // request would meet the old one still in flight.
    if (IsLast(h)) {
        CompleteRequest(h);
        if (h.command == CMD_KLINES)
            AskDeferredKLines(link, p, length);
    }
    return 0;
}

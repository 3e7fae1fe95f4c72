// Request payloads of the request link, laid out byte for byte.
#include "client/WireProtocol.h"
#include "client/WireServices.h"
#include "marketdata/MarketTypes.h"
#include "platform/File.h"
#include "platform/Time.h"

#include <cstdio>
#include <cstring>
#include <string>

// The slow marker passes only where the caller allows it. The index must lie below the count, so
// part 0 of 0 is refused too.
bool IsValidFrameHeader(const FrameHeader& header, bool acceptSlowMarker)
{
    const bool markerOk = header.marker == kFrameMarker || (acceptSlowMarker && header.marker == kSlowFrameMarker);
    return markerOk && header.length <= kMaxFramePayload && header.partIndex < header.partCount;
}

// Several columns share one code: 10, 62, 75, 82, 83 and 64 to 73 all give 14. An unlisted column
// gives -1, which makes SortedList refuse the request.
int ServerSortCode(uint32_t column)
{
    switch (column) {
    case 45: return 0;
    case 3: return 1;
    case 4: return 2;
    case 5: return 3;
    case 6: return 4;
    case 7: return 5;
    case 8: return 6;
    case 24: return 7;
    case 25: return 8;
    case 26: return 9;
    case 28: return 10;
    case 29: return 11;
    case 60: return 12;
    case 12: return 13;
    case 10: case 62: case 75: case 82: case 83: return 14;
    case 11: return 15;
    case 13: return 16;
    case 14: return 17;
    case 20: return 18;
    case 27: return 21;
    case 59: return 22;
    case 2: return 23;
    case 61: return 24;
    case 21: return 25;
    case 30: return 26;
    case 84: return 30;
    case 85: return 31;
    case 86: return 32;
    case 87: return 37;
    default: return column >= 64 && column <= 73 ? 14 : -1;
    }
}

namespace {

constexpr int kRtMsgRecord = 234;

// Writes little-endian fields into a zero-filled payload.
class PayloadWriter {
public:
    // Clears the whole payload at once, so gaps between fields go out as zeros and builders write
    // only what differs. No method checks bounds: the capacity must be tested before a writer is
    // made.
    PayloadWriter(uint8_t* p, int n) : p_(p), n_(n) { std::memset(p, 0, n); }
    void U8(int at, uint32_t v) { p_[at] = static_cast<uint8_t>(v); }
    void U16(int at, uint32_t v)
    {
        U8(at, v);
        U8(at + 1, v >> 8);
    }
    // The low half goes first: 0x12345678 is stored as 78 56 34 12.
    void U32(int at, uint32_t v)
    {
        U16(at, v);
        U16(at + 2, v >> 16);
    }
    // A NUL-terminated text in a field of width bytes.
    void Text(int at, const char* s, int width)
    {
        // A field of 12 takes at most 11 characters; its last byte keeps the zero set by the
        // constructor.
        for (int i = 0; i < width - 1 && s[i]; ++i)
            p_[at + i] = static_cast<uint8_t>(s[i]);
    }
    void Bytes(int at, const void* s, int count) { std::memcpy(p_ + at, s, count); }
    int Size() const { return n_; }

private:
    uint8_t* p_;
    int n_;
};

// Only the low byte of the market is looked up; the high byte is ignored.
uint16_t MarketIdOf(uint16_t market) { return GetWireServices().marketId(market & 0xFF); }

// The fixed-width code field: char[21] with its terminator.
void Code(PayloadWriter& w, int at, const ServerRequest& r)
{
    // Copying stops at a zero, at 20 characters or at the end of the request's own field,
    // whichever comes first. All 21 bytes are then written, so the terminator goes along.
    char code[21] = {};
    for (int i = 0; i < 20 && i < static_cast<int>(sizeof(r.code)) && r.code[i]; ++i)
        code[i] = r.code[i];
    w.Bytes(at, code, sizeof(code));
}

// Up to count bytes of a file from offset; -1 when it cannot be read.
int ReadFilePart(const std::string& path, int64_t offset, void* out, int count)
{
    const int h = FileOpen(path, kFileRead);
    if (h < 0)
        return -1;
    // A file shorter than asked yields a smaller count, not -1, so callers compare the result with
    // what they need.
    const int64_t got = FileSeek(h, offset, 0) == offset ? FileRead(h, out, count) : -1;
    FileClose(h);
    return static_cast<int>(got);
}

// Size and last-write time (UTC, as the number yyyymmddhh) of a local file.
bool LocalFileFacts(const std::string& path, uint32_t& size, uint32_t& stamp)
{
    const int h = FileOpen(path, kFileRead);
    if (h < 0)
        return false;
    const int64_t bytes = FileSize(h);
    FileClose(h);
    int64_t micros = 0;
    SYSTEMTIME t{};
    // Both results are assigned only after every query has worked. File relies on this: on failure
    // its own values stay in place.
    if (bytes < 0 || !GetFileWriteTime(path, micros) || !FileTimeToSystemTime(micros, &t))
        return false;
    size = static_cast<uint32_t>(bytes);
    // 14:30 on 5 March 2024 gives 2024030514; the minutes are dropped.
    stamp = t.wYear * 1000000u + t.wMonth * 10000u + t.wDay * 100u + t.wHour;
    return true;
}

// The last message id of ".\RTMSG.TMP", 0 unless the file holds whole records.
uint32_t LastMessageId()
{
    uint32_t size = 0, stamp = 0;
    // The minimum size is tested separately because an empty file would pass the remainder test. A
    // file of 702 bytes holds three records of 234, and the last id is read at offset 468.
    if (!LocalFileFacts(".\\RTMSG.TMP", size, stamp) || size < kRtMsgRecord || size % kRtMsgRecord != 0)
        return 0;
    uint8_t id[4];
    if (ReadFilePart(".\\RTMSG.TMP", size - kRtMsgRecord, id, 4) != 4)
        return 0;
    return id[0] | id[1] << 8 | id[2] << 16 | static_cast<uint32_t>(id[3]) << 24;
}

// The request's fields change meaning here: r.to carries a pointer to the instrument list or null,
// and r.table[2] is the number of entries with a list but the block to look up without one.
int SortedList(const ServerRequest& r, uint8_t* work, int capacity)
{
    const int sortCode = ServerSortCode(static_cast<uint32_t>(r.select));
    if (sortCode < 0)
        return -1;
    const auto* list = reinterpret_cast<const STKPTR*>(r.to);
    const int count = list ? r.table[2] : 0;
    // Nine leading bytes and four for each entry: three instruments need 21 bytes. The test
    // against the capacity has to come before the writer clears that many.
    const int size = 9 + 4 * count;
    if (size > capacity)
        return -1;
    PayloadWriter w(work, size);
    w.U8(0, sortCode);
    w.U32(1, list ? 0 : 1);
    if (!list) {
        SortedListBlock block;
        // An unknown block or a kind other than 0 and 1 refuses the request. Kind 0 has no group
        // to send and puts 0xFFFF in its place.
        if (!GetWireServices().findBlock(r.table[2], &block) || (block.kind != 0 && block.kind != 1))
            return -1;
        w.U16(5, GetWireServices().marketId(block.marketIndex));
        w.U16(7, block.kind == 0 ? 0xFFFF : block.group);
        return size;
    }
    w.U16(5, count);
    for (int i = 0; i < count; ++i) {
        w.U16(9 + 4 * i, GetWireServices().marketId(list[i].market));
        w.U16(11 + 4 * i, list[i].index);
    }
    return size;
}

int File(const ServerRequest& r, PayloadWriter& w)
{
    w.Text(0, r.fileName, 32);
    // The request's own values are the fallback: they are sent when select is not 0 or the local
    // file's facts cannot be read.
    uint32_t size = r.from, stamp = r.stamp;
    if (r.select == 0) {
        // The server answers "current" when the local copy matches.
        char name[33] = {};
        // The name may fill all 32 bytes without a terminator; the 33rd byte supplies it.
        std::memcpy(name, r.fileName, 32);
        LocalFileFacts(std::string("..\\cfg\\") + name, size, stamp);
    }
    w.U32(32, size);
    w.U32(36, stamp);
    w.U32(40, static_cast<uint32_t>(r.select));
    w.U32(44, 32768);
    return w.Size();
}

// Reads directly into work, which must be the buffer the writer was made on. After a short read
// the tail is cleared; with an empty or unreadable file the caller gets 0 or -1.
int LocalPrefix(PayloadWriter& w, const std::string& path, uint8_t* work)
{
    const int got = ReadFilePart(path, 0, work, w.Size());
    if (got < w.Size() && got > 0)
        std::memset(work + got, 0, w.Size() - got);
    return got;
}

} // namespace

// Returns the payload's length, where 0 is a valid request without payload, or -1 when it cannot
// be built. The command may already be set when -1 comes back, so it counts only with a result of
// 0 or more.
int BuildRequestPayload(const ServerRequest& r, uint8_t* work, int capacity, uint8_t& command)
{
    // Every fixed payload below is at most 48 bytes; the work area is far larger.
    constexpr int kLargestFixedPayload = 48;
    if (capacity < kLargestFixedPayload)
        return -1;
    // Relies on the capacity test above; the sorted list and the block files vary in size and test
    // the capacity themselves.
    auto fixed = [&](uint8_t cmd, int size) {
        command = cmd;
        return PayloadWriter(work, size);
    };
    const WireServices& s = GetWireServices();
    switch (r.kind) {
    case REQ_MARKET_INFO: {
        PayloadWriter w = fixed(CMD_MARKET_INFO, 8);
        w.U32(0, r.from);
        w.U32(4, static_cast<uint32_t>(r.to));
        return w.Size();
    }
    case REQ_MARKET_LIST:
        command = CMD_MARKET_LIST;
        return 0;
    case REQ_CODE_TABLE: {
        PayloadWriter w = fixed(CMD_CODE_TABLE, 14);
        w.U32(0, r.stamp);
        w.U16(4, r.table[0]);
        w.U16(6, MarketIdOf(r.market));
        w.U16(8, r.table[1]);
        w.U16(10, r.table[2]);
        w.U16(12, r.table[3]);
        return w.Size();
    }
    case REQ_KLINES: {
        PayloadWriter w = fixed(CMD_KLINES, 40);
        const uint32_t end = static_cast<uint32_t>(r.to);
        w.U8(0, static_cast<uint32_t>(r.select));
        w.U16(1, MarketIdOf(r.market));
        Code(w, 3, r);
        // A start without an end asks with 500; any other combination, including neither, uses
        // 200. Bytes 28, 29, 34 and 35 between the fields stay zero.
        w.U32(24, r.from != 0 && end == 0 ? 500 : 200);
        w.U32(30, r.from);
        w.U32(36, end);
        return w.Size();
    }
    case REQ_TREND: {
        PayloadWriter w = fixed(CMD_TREND, 26);
        w.U16(0, MarketIdOf(r.market));
        Code(w, 2, r);
        w.U16(23, r.table[1]);
        return w.Size();
    }
    case REQ_SECOND_TICKS: {
        PayloadWriter w = fixed(CMD_SECOND_TICKS, 27);
        w.U16(0, MarketIdOf(r.market));
        Code(w, 2, r);
        w.U32(23, r.from);
        return w.Size();
    }
    case REQ_WEIGHTS: {
        PayloadWriter w = fixed(CMD_WEIGHTS, 27);
        w.U16(0, MarketIdOf(r.market));
        w.U32(2, r.from);
        Code(w, 6, r);
        return w.Size();
    }
    case REQ_TICKS: {
        PayloadWriter w = fixed(CMD_TICKS, 33);
        w.U16(0, MarketIdOf(r.market));
        Code(w, 2, r);
        w.U32(23, r.from);
        w.U16(27, 2000);
        return w.Size();
    }
    case REQ_LOGIN: {
        PayloadWriter w = fixed(CMD_LOGIN, 46);
        char user[16], password[12];
        s.loginCredentials(user, password);
        // Forces an end on both texts, whatever the service filled in.
        user[15] = 0;
        password[11] = 0;
        w.Text(0, user, 16);
        w.Text(16, password, 12);
        w.U16(28, 1);
        w.U32(30, s.programVersion());
        // Ten letters and their terminator fill bytes 34 to 44; byte 45 stays zero.
        w.Bytes(34, "KestClient", 11);
        return w.Size();
    }
    case REQ_VERSION:
        return fixed(CMD_VERSION, 4).Size();
    case REQ_MESSAGES: {
        PayloadWriter w = fixed(CMD_MESSAGES, 12);
        uint32_t mode = 0, id = 0;
        // Only sub 2 looks at the local message file: a last id found there goes out with mode 2,
        // none gives mode 1 and id 0. Market 1 skips the file and so gets mode 1.
        if (r.sub == 2) {
            id = r.market == 1 ? 0 : LastMessageId();
            mode = id != 0 ? 2 : 1;
        }
        w.U16(0, r.sub);
        w.U16(2, mode);
        w.U32(4, id);
        return w.Size();
    }
    case REQ_SORTED_LIST:
        command = CMD_SORTED_LIST;
        return SortedList(r, work, capacity);
    case REQ_PASSWORD: {
        PayloadWriter w = fixed(CMD_PASSWORD, 40);
        char user[16], password[12];
        s.accountCredentials(user, password);
        user[15] = 0;
        password[11] = 0;
        w.Text(0, user, 16);
        w.Text(16, password, 12);
        // For this request the code field carries a text of at most 11 characters instead of an
        // instrument.
        w.Text(28, r.code, 12);
        return w.Size();
    }
    case REQ_FILE: {
        PayloadWriter w = fixed(CMD_FILE, 48);
        return File(r, w);
    }
    case REQ_BLOCK_TYPES: {
        PayloadWriter w = fixed(CMD_BLOCK_TYPES, 4);
        LocalPrefix(w, "..\\cfg\\Block\\BlockType.idx", work);
        return w.Size();
    }
    case REQ_BLOCK_INDEX: {
        PayloadWriter w = fixed(CMD_BLOCK_INDEX, 9);
        const uint32_t type = static_cast<uint32_t>(r.select);
        // With a readable file its first nine bytes are the payload, for type 3 those of
        // Block3.idx. If it is absent or empty, the type alone is sent.
        if (LocalPrefix(w, "..\\cfg\\Block\\Block" + std::to_string(type) + ".idx", work) <= 0)
            w.U8(0, type);
        return w.Size();
    }
    case REQ_BLOCK_FILES: {
        command = CMD_BLOCK_FILES;
        const int size = r.table[2];
        // Here select carries the address of bytes the caller has prepared, and table[2] their
        // number. They must stay valid until this copy is made. A size of 0 is accepted even with
        // a null address.
        const auto* prepared = reinterpret_cast<const uint8_t*>(r.select);
        if (size > capacity || (size > 0 && !prepared))
            return -1;
        if (size > 0)
            std::memcpy(work, prepared, size);
        return size;
    }
    case REQ_HISTORY_TREND: {
        PayloadWriter w = fixed(CMD_HISTORY_TREND, 28);
        w.U16(0, MarketIdOf(r.market));
        Code(w, 2, r);
        w.U32(23, r.from);
        return w.Size();
    }
    case REQ_TRADE_CODES: {
        PayloadWriter w = fixed(CMD_TRADE_CODES, 6);
        w.U16(0, MarketIdOf(r.market));
        return w.Size();
    }
    case REQ_FINANCE: {
        PayloadWriter w = fixed(CMD_FINANCE, 9);
        w.U8(0, 1);
        w.U16(1, MarketIdOf(r.market));
        w.U32(3, s.marketTradingDate(r.market & 0xFF));
        return w.Size();
    }
    case REQ_SERVER_TIME: {
        PayloadWriter w = fixed(CMD_SERVER_TIME, 32);
        SYSTEMTIME now;
        GetSystemTime(&now);
        // The weekday stands before the day, as in SYSTEMTIME itself. The eight values take 16
        // bytes, and the other 16 stay zero.
        const uint16_t fields[8] = {now.wYear, now.wMonth, now.wDayOfWeek, now.wDay,
                                    now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
        for (int i = 0; i < 8; ++i)
            w.U16(2 * i, fields[i]);
        return w.Size();
    }
    case REQ_BONDS: {
        PayloadWriter w = fixed(CMD_BONDS, 28);
        w.U8(0, r.sub & 0xFF);
        w.U32(1, r.from);
        return w.Size();
    }
    case REQ_BOND_VALUES: {
        PayloadWriter w = fixed(CMD_BOND_VALUES, 24);
        const uint32_t mode = r.sub & 0xFF;
        // Modes 1 and 2 both go out as 1 and differ in the market: mode 1 sends it as given, mode
        // 2 translates it to the server's id.
        w.U8(0, mode == 2 ? 1 : mode);
        w.U16(1, mode == 1 ? r.market : MarketIdOf(r.market));
        return w.Size();
    }
    default:
        return -1;
    }
}

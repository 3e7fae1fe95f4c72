/*
 * Checks the client's LZW decoder on hand-packed codes, on round trips with the simulator's
 * encoder, and against WalkTheTable, a slow decoder written here as the reference. Payloads start
 * with the magic WMC15, followed by codes that begin 9 bits wide: 256 ends the stream, 257 widens
 * the codes, 258 resets the table and 259 is the first free entry. Decode passes each payload to
 * one shared decoder and watches the bytes behind the output. The comparisons expect the same
 * result code and bytes for damaged input too.
 */
#include "client/LCompressLite.h"
#include "quote-sim/SimLzw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Codes = std::vector<std::pair<uint32_t, uint32_t>>;

// `bytes` is empty whenever `result` is not 0, so output written before a failure is not compared.
struct Decoded {
    int result;
    std::string bytes;
};

Decoded Decode(const std::vector<uint8_t>& payload, int capacity = 16384)
{
    // One decoder lives through all the tests here, so each payload meets the table that the
    // payloads before it left behind.
    static auto decoder = std::make_unique<LCompressLite>();
    std::vector<uint8_t> out(capacity + 16, 0xEE);
    // A successful call must set the count; if it is left at -1, the check below fails.
    int count = -1;
    int result = decoder->Decompress(payload.data(), static_cast<int>(payload.size()), out.data(), capacity, &count);
    // Nothing may land past the capacity the caller gave.
    for (int i = capacity; i < capacity + 16; ++i)
        EXPECT_EQ(out[i], 0xEE) << "written past the output at " << i;
    if (result != 0)
        return {result, {}};
    EXPECT_GE(count, 0);
    return {result, std::string(out.begin(), out.begin() + count)};
}

std::vector<uint8_t> Raw(const std::string& s) { return {s.begin(), s.end()}; }

} // namespace

TEST(LCompressLite, HandMadeStreams)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> payload;
        // 0 is success, 201 means too little output room, 203 a wrong or short magic, and 206 a
        // code or width that cannot be decoded.
        int result;
        std::string bytes;
    };
    const Case cases[] = {
        {"just the magic", Raw("WMC15"), 0, ""},
        {"end code first", sim::PackCodes({{256, 9}}), 0, ""},
        {"literals", sim::PackCodes({{'A', 9}, {'B', 9}, {'C', 9}, {256, 9}}), 0, "ABC"},
        // 259 is read before it is defined: the previous string plus its first byte.
        {"code equal to the next free", sim::PackCodes({{'A', 9}, {259, 9}, {256, 9}}), 0, "AAA"},
        {"defined string", sim::PackCodes({{'A', 9}, {'B', 9}, {259, 9}, {256, 9}}), 0, "ABAB"},
        {"widen makes the next codes 10 bits",
         sim::PackCodes({{'A', 9}, {257, 9}, {'B', 10}, {259, 10}, {256, 10}}), 0, "ABAB"},
        // After the reset 259 is unknown again, the width is back to 9 and no
        // byte alignment happens in between.
        {"reset clears the table and the width",
         sim::PackCodes({{'A', 9}, {'B', 9}, {257, 9}, {258, 10}, {'C', 9}, {259, 9}, {256, 9}}), 0, "ABCCC"},
        {"no end code", sim::PackCodes({{'A', 9}, {'B', 9}}), 0, "AB"},
        {"a code cut off by the end of the input", [] {
             auto p = sim::PackCodes({{'A', 9}, {'B', 9}});
             p.pop_back(); // 'B' loses its last bits
             return p;
         }(), 0, "A"},
        {"wrong magic", Raw("WMC16\x20\x80"), 203, ""},
        {"short magic", Raw("WMC"), 203, ""},
        // Beyond the next free code is read like the next free code.
        {"code far beyond the next free", sim::PackCodes({{'A', 9}, {257, 9}, {1000, 10}, {256, 10}}), 0, "AAA"},
        {"width beyond 32 bits", [] {
             Codes c{{'A', 9}};
             // The widths run from 9 to 32, each widen code being written in the width it is about
             // to end. The 24th would raise the width to 33 and is refused, so the code after it
             // is never reached.
             for (uint32_t w = 9; w <= 32; ++w)
                 c.push_back({257, w});
             c.push_back({0, 32});
             return sim::PackCodes(c);
         }(), 206, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Decoded d = Decode(c.payload);
        EXPECT_EQ(d.result, c.result);
        EXPECT_EQ(d.bytes, c.bytes);
    }
}

TEST(LCompressLite, RoundTripsWithTheSimulatorsEncoder)
{
    std::mt19937 rng(7);
    // Random bytes seldom repeat, so nearly every byte costs a code and defines an entry. About
    // 12,000 entries on top of 259 lie between 8,192 and 16,384, hence 14 bits.
    std::string random(12000, '\0');
    for (char& ch : random)
        ch = static_cast<char>(rng());
    std::string quotes;
    for (int i = 0; quotes.size() < 16000; ++i)
        quotes += "IF2412\x01" + std::to_string(350000 + (i * 37) % 900) + "," + std::to_string(i % 17) + ";";
    quotes.resize(16000);
    const std::string same(16000, 'x');

    struct Case {
        const char* what;
        const std::string* data;
        uint32_t maxCode;
    };
    const Case cases[] = {
        {"random bytes, widening to 14 bits", &random, 32767},
        {"random bytes, many resets", &random, 300},
        {"quote text", &quotes, 32767},
        {"quote text, resets at 10 bits", &quotes, 1000},
        {"one byte repeated, long strings", &same, 32767},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::LzwOptions options;
        options.maxCode = c.maxCode;
        Decoded d = Decode(sim::LzwEncode(*c.data, options));
        EXPECT_EQ(d.result, 0);
        EXPECT_TRUE(d.bytes == *c.data);
    }
    sim::LzwOptions noEnd;
    // Without the end code, running out of input is what ends the decoding, and it still counts as
    // success.
    noEnd.omitEnd = true;
    EXPECT_EQ(Decode(sim::LzwEncode(quotes, noEnd)).bytes, quotes);
}

TEST(LCompressLite, OutputRoomIsCheckedBeforeEveryCode)
{
    // 16,380 literals fill the buffer past capacity − 5: the next code fails.
    Codes fill;
    for (int i = 0; i < 16380; ++i)
        fill.push_back({'a', 9});
    Codes exact = fill;
    exact.push_back({256, 9});
    EXPECT_EQ(Decode(sim::PackCodes(exact)).result, 201); // the end code is not even read

    // After 16,379 literals the output stands exactly at 16,384 − 5, which is still allowed, so
    // the end code is read.
    Codes fits(fill.begin(), fill.begin() + 16379);
    fits.push_back({256, 9});
    EXPECT_EQ(Decode(sim::PackCodes(fits)).bytes, std::string(16379, 'a'));

    // A string longer than the room left is refused, not written past the end.
    std::string data(64, 'z');
    EXPECT_EQ(Decode(sim::LzwEncode(data), 40).result, 201);
}

TEST(LCompressLite, StreamDefiningMoreCodesThanTheTableFails)
{
    // Literals only, never a reset: every code defines one more entry.
    Codes c;
    // The first literal only becomes the previous code, so n codes define n − 1 entries. The ten
    // extra codes carry the stream past the table's end, and the room of 1 << 20 keeps the output
    // limit from ending it first.
    for (uint32_t i = 0; i < LCompressLite::kTableSize - 259 + 10; ++i)
        c.push_back({i & 0xFF, 9});
    EXPECT_EQ(Decode(sim::PackCodes(c), 1 << 20).result, 206);
}

namespace {

// The format decoded the plain way: every code walks the table into a stack.
Decoded WalkTheTable(const std::vector<uint8_t>& in, int capacity = 16384)
{
    using L = LCompressLite;
    const int length = int(in.size());
    if (length < 5 || std::memcmp(in.data(), "WMC15", 5) != 0)
        return {L::kBadMagic, {}};
    std::vector<uint32_t> prefix(L::kTableSize), suffix(L::kTableSize);
    // One past the highest entry written. Clearing up to here makes entries left undefined read as
    // zeros, which fixes what a damaged stream decodes to.
    uint32_t used = L::kFirstFreeCode; // entries written since the last clearing
    std::string out;
    int pos = 5;
    L::BitCursor cursor;
    // Follows the prefixes from the last byte back to the first, so the stack holds the string in
    // reverse and its back is the first byte.
    auto expand = [&](std::string& stack, uint32_t code) {
        if (code > L::kMaxExpandableCode)
            return false;
        while (code > 255) {
            stack += char(suffix[code]);
            // Damaged codes can make a loop: entry 260 may have prefix 300 before 300 is defined,
            // and entry 300 may later get prefix 260. The stack limit is what ends such a walk.
            if (stack.size() >= L::kStackSize - 1)
                return false;
            code = prefix[code];
            if (code > L::kMaxPrefixCode)
                return false;
        }
        stack += char(code);
        return true;
    };
    while (pos < length) {
        uint32_t width = 9, nextFree = L::kFirstFreeCode, code;
        std::fill(prefix.begin() + L::kFirstFreeCode, prefix.begin() + used, 0);
        std::fill(suffix.begin() + L::kFirstFreeCode, suffix.begin() + used, 0);
        used = L::kFirstFreeCode;
        if (!L::ReadCode(cursor, width, in.data(), pos, length, code) || code == L::kEndCode)
            return {0, out};
        if (int(out.size()) >= capacity)
            return {L::kOutputFull, {}};
        uint32_t previous = code;
        // The first code after the start or a reset is not looked up: its low byte is written as
        // it is, so 300 gives byte 44.
        char first = char(code);
        out += first;
        while (pos < length) {
            if (int(out.size()) > capacity - 5)
                return {L::kOutputFull, {}};
            if (!L::ReadCode(cursor, width, in.data(), pos, length, code) || code == L::kEndCode)
                return {0, out};
            if (code == L::kResetCode)
                break;
            if (code == L::kWidenCode) {
                if (++width > 32)
                    return {L::kBadCode, {}};
                continue;
            }
            std::string stack;
            // The code has no entry yet, so the string is the previous one plus its own first
            // byte. That byte goes on the stack first because it comes out last.
            if (code >= nextFree)
                stack += first;
            if (!expand(stack, code >= nextFree ? previous : code))
                return {L::kBadCode, {}};
            if (capacity - int(out.size()) < int(stack.size()))
                return {L::kOutputFull, {}};
            out.append(stack.rbegin(), stack.rend());
            first = stack.back();
            if (nextFree >= L::kTableSize)
                return {L::kBadCode, {}};
            prefix[nextFree] = previous;
            suffix[nextFree] = uint8_t(first);
            used = std::max(used, ++nextFree);
            // The code is kept as read, even beyond the next free one. After 'A' and 300, a code
            // 301 expands entry 300, which is all zeros, and gives two zero bytes followed by 'A'.
            previous = code;
        }
    }
    return {0, out};
}

} // namespace

TEST(LCompressLite, DecodesWhatTheTableWalkDecodesSoundOrDamaged)
{
    std::mt19937 rng(11);
    std::string quotes, same(9000, 'q'), random(6000, '\0');
    for (int i = 0; quotes.size() < 15000; ++i)
        quotes += "rb2605\x02" + std::to_string(3100 + (i * 13) % 90) + "," + std::to_string(i % 23) + ";";
    for (char& ch : random)
        ch = char(rng());
    std::vector<std::vector<uint8_t>> payloads;
    for (const std::string* text : {&quotes, &same, &random})
        for (uint32_t maxCode : {300u, 1000u, 32767u}) {
            sim::LzwOptions options;
            options.maxCode = maxCode;
            payloads.push_back(sim::LzwEncode(*text, options));
        }
    // Damage: bits flipped, the end cut off, codes past the next free one.
    const size_t sound = payloads.size();
    for (int n = 0; n < 1200; ++n) {
        std::vector<uint8_t> p = payloads[rng() % sound];
        switch (n % 3) {
        case 0:
            // Positions start at 5 to keep the magic whole; otherwise the payload would fail
            // before any code was read.
            for (int k = 0, flips = 1 + int(rng() % 4); k < flips; ++k)
                p[5 + rng() % (p.size() - 5)] ^= uint8_t(1u << (rng() % 8));
            break;
        case 1:
            p.resize(5 + rng() % (p.size() - 5));
            break;
        default:
            p[5 + rng() % (p.size() - 5)] = uint8_t(rng());
            p[5 + rng() % (p.size() - 5)] = 0xFF;
        }
        payloads.push_back(std::move(p));
    }
    // 300 comes first and becomes the prefix of entry 259, so 259 expands through an entry that
    // was never written.
    payloads.push_back(sim::PackCodes({{300, 9}, {'A', 9}, {259, 9}, {261, 9}, {262, 9}, {256, 9}}));
    payloads.push_back(sim::PackCodes({{'A', 9}, {'B', 9}, {270, 9}, {260, 9}, {263, 9}, {256, 9}}));
    for (size_t i = 0; i < payloads.size(); ++i) {
        for (int capacity : {16384, 700}) {
            const Decoded want = WalkTheTable(payloads[i], capacity), got = Decode(payloads[i], capacity);
            ASSERT_EQ(got.result, want.result) << "payload " << i << ", room " << capacity;
            ASSERT_TRUE(got.bytes == want.bytes) << "payload " << i << ", room " << capacity;
        }
    }
}

TEST(LCompressLite, DecodesEdgeCasesAsTheTableWalkAtEveryRoomNearTheirEnd)
{
    std::mt19937 rng(5);
    std::string random(100000, '\0');
    for (char& ch : random)
        ch = char(rng());
    std::string records;
    for (int i = 0; records.size() < 9000; ++i)
        records += "ag2606" + std::string(15, '\0') + std::to_string(5600 + (i * 7) % 40) + "\x01\x02";
    sim::LzwOptions reset300;
    reset300.maxCode = 300;
    const auto packed = [](const std::string& text, sim::LzwOptions options = {}) {
        return sim::LzwEncode(text, options);
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> payload;
    };
    const Case cases[] = {
        {"nothing after the magic", Raw("WMC15")},
        {"one byte", packed("A")},
        {"two bytes", packed("AB")},
        // Every code but the first is the one being defined.
        {"one byte repeated", packed(std::string(5000, 'x'))},
        {"two bytes alternating", packed([] {
             std::string s;
             while (s.size() < 3000)
                 s += "AB";
             return s;
         }())},
        // Strings of up to a hundred bytes and more, copied in many chunks.
        {"long runs between records", packed(std::string(700, '\0') + records + std::string(900, '\0'))},
        {"records", packed(records)},
        {"records, a reset every 41 codes", packed(records, reset300)},
        // 100,000 random bytes fill the table to its last code and reset it.
        {"a full table and its reset", packed(random)},
        // A code beyond the next free one after long strings: the walk's bytes.
        {"damaged after long strings", [] {
             auto p = sim::LzwEncode(std::string(400, 'y') + "z");
             p.insert(p.end() - 3, 0xFF);
             return p;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded whole = WalkTheTable(c.payload, 1 << 20);
        ASSERT_EQ(Decode(c.payload, 1 << 20).result, whole.result);
        ASSERT_TRUE(Decode(c.payload, 1 << 20).bytes == whole.bytes);
        // The room around the decoded size: strings copied near the end of the
        // output, refused when they do not fit, nothing written past it.
        const int size = int(whole.bytes.size());
        // A further code is read only with five bytes to spare, so success should begin near size
        // + 5. The range covers both sides of that point, and starts at 0 for short outputs.
        for (int room = std::max(0, size - 40); room <= size + 40; ++room) {
            const Decoded want = WalkTheTable(c.payload, room), got = Decode(c.payload, room);
            ASSERT_EQ(got.result, want.result) << "room " << room;
            ASSERT_TRUE(got.bytes == want.bytes) << "room " << room;
        }
    }
}

#include "client/LCompressLite.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

// Codes are stored most significant bit first at any bit offset; one 8-byte
// load gives a whole code of up to 32 bits, wherever it starts in its byte.
class LCompressLite::BitReader {
public:
    BitReader(const uint8_t* input, int length, int startByte)
        : input_(input), length_(uint64_t(length)), bit_(uint64_t(startByte) * 8),
          wordEnd_(length >= 8 ? (uint64_t(length) - 7) * 8 : 0)
    {
    }

    // Whether a whole byte of the input is still unread.
    bool BytesLeft() const { return (bit_ + 7) / 8 < length_; }
    // Whether the 8 bytes from the next code's first byte are all input (then
    // a byte is left too).
    bool WordLeft() const { return bit_ < wordEnd_; }

    [[gnu::always_inline]] uint32_t ReadFromWord(uint32_t width)
    {
        uint64_t word;
        std::memcpy(&word, input_ + bit_ / 8, 8);
        if constexpr (std::endian::native == std::endian::little)
            word = __builtin_bswap64(word);
        const uint32_t code = uint32_t((word << (bit_ % 8)) >> (64 - width));
        bit_ += width;
        return code;
    }

    // False when the code would need bits past the input: nothing beyond it is read.
    bool Read(uint32_t width, uint32_t& code)
    {
        if (WordLeft()) {
            code = ReadFromWord(width);
            return true;
        }
        if (bit_ + width > length_ * 8)
            return false;
        const uint64_t byte = bit_ / 8;
        uint64_t word = 0;
        for (uint64_t i = byte; i < byte + 8; ++i)
            word = word << 8 | (i < length_ ? input_[i] : 0);
        code = uint32_t((word << (bit_ % 8)) >> (64 - width));
        bit_ += width;
        return true;
    }

private:
    const uint8_t* input_;
    uint64_t length_;
    uint64_t bit_;
    uint64_t wordEnd_;  // the first bit in a byte with fewer than 8 bytes of input from it
};

namespace {

// Every byte once, and 16 more so that a byte's string can be copied like
// any other: 16 bytes at once.
constexpr auto kAllBytes = [] {
    std::array<uint8_t, 256 + 16> bytes{};
    for (int i = 0; i < 256; ++i)
        bytes[i] = uint8_t(i);
    return bytes;
}();

// Copies a string to the output's end. With room after the string (chunks:
// 16 bytes past it), 16 bytes are moved at a time and the bytes past the string are
// overwritten by what follows. A string in the output always ends at or
// before to, so a chunk never reads a byte of it that an earlier chunk
// overwrote.
[[gnu::always_inline]] inline void CopyString(uint8_t* to, const uint8_t* from, uint32_t length, bool chunks)
{
    if (chunks) {
        uint8_t* const end = to + length;
        do {
            uint8_t chunk[16];
            std::memcpy(chunk, from, 16);
            std::memcpy(to, chunk, 16);
            to += 16;
            from += 16;
        } while (to < end);
    } else {
        std::memcpy(to, from, length);
    }
}

// How a run of codes ended, besides the decoder's failure codes.
enum : int { kRunFinished = -1, kRunReset = -2 };

} // namespace

LCompressLite::LCompressLite()
{
    for (uint32_t c = 0; c < 256; ++c)
        entries_[c] = {kAllBytes.data() + c, 1, 0, 0};
}

bool LCompressLite::ReadCode(BitCursor& cursor, uint32_t width, const uint8_t* input, int& pos, int end, uint32_t& code)
{
    code = 0;
    while (width > 0) {
        if (cursor.mask == 128) {
            if (pos >= end)
                return false;
            cursor.byte = input[pos++];
        }
        const uint32_t available = static_cast<uint32_t>(std::bit_width(cursor.mask));
        const uint32_t take = width < available ? width : available;
        code = (code << take) | ((cursor.byte & ((cursor.mask << 1) - 1)) >> (available - take));
        cursor.mask >>= take;
        if (cursor.mask == 0)
            cursor.mask = 128;
        width -= take;
    }
    return true;
}

uint32_t LCompressLite::ExpandCode(uint32_t start, uint32_t code)
{
    if (code > kMaxExpandableCode)
        return kStackSize;
    uint32_t count = start;
    while (code > 255) {
        stack_[count++] = entries_[code].suffix;
        if (count >= kStackSize - 1)
            return kStackSize;
        code = entries_[code].prefix;
        if (code > kMaxPrefixCode)
            return kStackSize;
    }
    stack_[count++] = static_cast<uint8_t>(code);
    return count;
}

int LCompressLite::Decompress(const uint8_t* input, int inputLength, uint8_t* output, int outputCapacity, int* outCount)
{
    if (inputLength < 5 || std::memcmp(input, "WMC15", 5) != 0)
        return kBadMagic;
    BitReader bits(input, inputLength, 5);
    int written = 0;
    // A code whose bits run past the input ends the data like the input's end.
    while (bits.BytesLeft()) {
        std::memset(static_cast<void*>(entries_ + kFirstFreeCode), 0, (dirtyEnd_ - kFirstFreeCode) * sizeof(Entry));
        uint32_t nextFree;
        const int end = DecodeRun(bits, output, outputCapacity, written, nextFree);
        dirtyEnd_ = nextFree;
        if (end == kRunFinished)
            break;
        if (end != kRunReset)
            return end;
    }
    *outCount = written;
    return kOk;
}

int LCompressLite::DecodeRun(BitReader& bitsRef, uint8_t* output, int outputCapacity, int& writtenRef,
                             uint32_t& nextFreeRef)
{
    // The loop's state lives in locals, where the compiler keeps it in registers.
    BitReader bits = bitsRef;
    int written = writtenRef;
    uint32_t nextFree = kFirstFreeCode;
    auto leave = [&](int end) {
        bitsRef = bits;
        writtenRef = written;
        nextFreeRef = nextFree;
        return end;
    };

    uint32_t width = 9;
    uint32_t code;
    if (!bits.Read(width, code) || code == kEndCode)
        return leave(kRunFinished);
    if (written >= outputCapacity)
        return leave(kOutputFull);
    // The first code is taken as a byte whatever it is.
    uint32_t previous = code;
    // The previous code's string in the output; length 0 when the table walk
    // and the output disagree on it (a code above 255 starting the run).
    uint32_t previousStart = uint32_t(written);
    uint32_t previousLength = code < 256 ? 1 : 0;
    output[written++] = static_cast<uint8_t>(code);

    const uint32_t capacity = uint32_t(outputCapacity);
    for (;;) {
        if (bits.WordLeft() && written <= outputCapacity - 5) {
            code = bits.ReadFromWord(width);
        } else {
            if (!bits.BytesLeft())
                return leave(kRunFinished);
            if (written > outputCapacity - 5)
                return leave(kOutputFull);
            if (!bits.Read(width, code))
                return leave(kRunFinished);
        }

        const uint32_t at = uint32_t(written);
        const uint32_t room = capacity - at;
        uint32_t length = 0;  // of the string of code, when the output holds what the walk gives
        uint8_t first;        // the string's first byte
        // A byte or a string the output already holds, copied when the walk
        // would give the same bytes: nearly every code, and with room for
        // chunks after it.
        const bool copyable = code < std::min(nextFree, kMaxPrefixCode + 1) &&
                              uint32_t(entries_[code].length) - 1 < kStackSize - 1;
        if (copyable && uint64_t(at) + entries_[code].length + 16 <= capacity) {
            const Entry& e = entries_[code];
            length = e.length;
            first = e.source[0];
            CopyString(output + at, e.source, length, true);
            written += int(length);
        } else if (copyable && entries_[code].length <= room) {
            const Entry& e = entries_[code];
            length = e.length;
            first = e.source[0];
            CopyString(output + at, e.source, length, false);
            written += int(length);
        } else if (code == kEndCode) {
            return leave(kRunFinished);
        } else if (code == kResetCode) {
            return leave(kRunReset);
        } else if (code == kWidenCode) {
            // Codes are held in 32 bits: a wider code cannot be valid.
            if (++width > 32)
                return leave(kBadCode);
            continue;
        } else if (code >= nextFree && previousLength != 0 && previous <= kMaxPrefixCode &&
                   previousLength + 1 < kStackSize && previousLength + 1 <= room) {
            // The string being defined right now: it directly follows the previous one.
            first = output[previousStart];
            CopyString(output + at, output + previousStart, previousLength,
                       uint64_t(at) + previousLength + 16 <= capacity);
            output[at + previousLength] = first;
            // Only the code being defined names these bytes in the table.
            length = code == nextFree ? previousLength + 1 : 0;
            written += int(previousLength + 1);
        } else {
            // Every case the copies do not cover walks the table, with the walk's own failures.
            uint32_t count;
            if (code >= nextFree) {
                stack_[0] = output[previousStart];
                count = ExpandCode(1, previous);
            } else {
                count = ExpandCode(0, code);
            }
            if (count >= kStackSize)
                return leave(kBadCode);
            if (room < count)
                return leave(kOutputFull);
            for (uint32_t i = 0; i < count; ++i)
                output[at + i] = stack_[count - 1 - i];
            first = stack_[count - 1];
            written += int(count);
        }

        // A stream that defines more codes than the table holds is damaged.
        if (nextFree >= kTableSize)
            return leave(kBadCode);
        entries_[nextFree] = {output + previousStart,
                              static_cast<uint16_t>(previousLength != 0 ? previousLength + 1 : 0),
                              previous > kMaxPrefixCode ? kPrefixTooBig : static_cast<uint16_t>(previous), first};
        ++nextFree;
        previous = code;
        previousStart = at;
        previousLength = length;
    }
}

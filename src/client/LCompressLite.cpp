#include "client/LCompressLite.h"

#include <bit>
#include <cstring>

namespace {

// Inlined into the decoding loop, where the cursor then lives in registers.
[[gnu::always_inline]] inline bool ReadCodeAt(LCompressLite::BitCursor& cursor, uint32_t width, const uint8_t* input,
                                              int& pos, int end, uint32_t& code)
{
    // Fast path: the rest of the current byte and whole bytes after it, when
    // the input holds them all.
    const uint32_t held = cursor.mask == 128 ? 0 : static_cast<uint32_t>(std::bit_width(cursor.mask));
    if (width <= 24 && width > held) {
        const uint32_t bytes = (width - held + 7) / 8;
        if (pos + static_cast<int>(bytes) <= end) {
            uint32_t acc = held ? (cursor.byte & ((cursor.mask << 1) - 1)) : 0;
            for (uint32_t i = 0; i < bytes; ++i)
                acc = acc << 8 | input[pos++];
            const uint32_t spare = held + 8 * bytes - width;
            code = acc >> spare;
            cursor.byte = input[pos - 1];
            cursor.mask = spare == 0 ? 128 : 1u << (spare - 1);
            return true;
        }
    }
    // Takes as many bits of the current byte at once as the code still needs.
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

// Most strings are a few bytes long: with room after them in the output, 16
// bytes are moved at once (the bytes past the string are overwritten by what
// follows) instead of calling the library for each one.
inline void CopyString(uint8_t* output, int capacity, uint32_t to, uint32_t from, uint32_t length)
{
    if (length <= 16 && to + 16 <= uint32_t(capacity))
        std::memmove(output + to, output + from, 16);
    else
        std::memcpy(output + to, output + from, length);
}

} // namespace

bool LCompressLite::ReadCode(BitCursor& cursor, uint32_t width, const uint8_t* input, int& pos, int end, uint32_t& code)
{
    return ReadCodeAt(cursor, width, input, pos, end, code);
}

uint32_t LCompressLite::ExpandCode(uint32_t start, uint32_t code)
{
    if (code > kMaxExpandableCode)
        return kStackSize;
    uint32_t count = start;
    while (code > 255) {
        stack_[count++] = static_cast<uint8_t>(table_[code].suffix);
        if (count >= kStackSize - 1)
            return kStackSize;
        code = table_[code].prefix;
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

    int pos = 5;
    BitCursor cursor;
    int written = 0;
    // A code whose bits run past the input ends the data like the input's end.
    auto finish = [&] {
        *outCount = written;
        return kOk;
    };

    while (pos < inputLength) {
        // Start of a run: also after every reset code.
        uint32_t width = 9;
        uint32_t nextFree = kFirstFreeCode;
        std::memset(static_cast<void*>(table_ + kFirstFreeCode), 0, (dirtyEnd_ - kFirstFreeCode) * sizeof(Entry));
        dirtyEnd_ = kFirstFreeCode;

        uint32_t code;
        if (!ReadCodeAt(cursor, width, input, pos, inputLength, code) || code == kEndCode)
            return finish();
        if (written >= outputCapacity)
            return kOutputFull;
        uint32_t previous = code;
        uint8_t firstByte = static_cast<uint8_t>(code);
        // The previous code's string in the output; length 0 when the table
        // and the output disagree on it (a code above 255 starting the run).
        uint32_t previousStart = uint32_t(written);
        uint32_t previousLength = code < 256 ? 1 : 0;
        output[written++] = firstByte;

        bool reset = false;
        while (!reset && pos < inputLength) {
            if (written > outputCapacity - 5)
                return kOutputFull;
            if (!ReadCodeAt(cursor, width, input, pos, inputLength, code))
                return finish();
            if (code == kEndCode)
                return finish();
            if (code == kResetCode) {
                reset = true;
                continue;
            }
            if (code == kWidenCode) {
                // Codes are held in 32 bits: a wider code cannot be valid.
                if (++width > 32)
                    return kBadCode;
                continue;
            }

            // The copy below gives what the table walk gives; the walk stays
            // for every case it does not cover, with the walk's own failures.
            const uint32_t at = uint32_t(written);
            uint32_t length = 0;
            if (code < 256) {
                output[written++] = static_cast<uint8_t>(code);
                length = 1;
            } else if (code < nextFree && code <= kMaxPrefixCode && length_[code] != 0 &&
                       length_[code] < kStackSize && length_[code] <= uint32_t(outputCapacity - written)) {
                length = length_[code];
                CopyString(output, outputCapacity, uint32_t(written), start_[code], length);
                written += int(length);
            } else if (code >= nextFree && previousLength != 0 && previous <= kMaxPrefixCode &&
                       previousLength + 1 < kStackSize && previousLength + 1 <= uint32_t(outputCapacity - written)) {
                // The string being defined right now: it directly follows the previous one.
                CopyString(output, outputCapacity, uint32_t(written), previousStart, previousLength);
                output[written + int(previousLength)] = output[previousStart];
                written += int(previousLength + 1);
                // Only the code being defined names these bytes in the table.
                length = code == nextFree ? previousLength + 1 : 0;
            } else {
                uint32_t count;
                if (code >= nextFree) {
                    stack_[0] = firstByte;
                    count = ExpandCode(1, previous);
                } else {
                    count = ExpandCode(0, code);
                }
                if (count >= kStackSize)
                    return kBadCode;
                if (static_cast<uint32_t>(outputCapacity - written) < count)
                    return kOutputFull;
                for (uint32_t i = count; i > 0; --i)
                    output[written++] = stack_[i - 1];
            }
            firstByte = output[at];

            // A stream that defines more codes than the table holds is damaged.
            if (nextFree >= kTableSize)
                return kBadCode;
            table_[nextFree].prefix = previous;
            table_[nextFree].suffix = firstByte;
            start_[nextFree] = previousStart;
            length_[nextFree] = previousLength != 0 ? previousLength + 1 : 0;
            ++nextFree;
            if (nextFree > dirtyEnd_)
                dirtyEnd_ = nextFree;
            previous = code;
            previousStart = at;
            previousLength = length;
        }
    }
    return finish();
}

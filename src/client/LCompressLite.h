// Decoder of the "WMC15" variable-width LZW payloads of both server links.
#pragma once

#include <cstdint>

class LCompressLite {
public:
    LCompressLite();

    enum : int {
        kOk = 0,
        kOutputFull = 201,   // the output ran out of room
        kBadMagic = 203,     // the payload does not begin with "WMC15"
        kBadCode = 206,      // a code that cannot be expanded
    };
    enum : uint32_t {
        kEndCode = 256,
        kWidenCode = 257,
        kResetCode = 258,
        kFirstFreeCode = 259,
        kStackSize = 35024,
        kTableSize = 35072,
        kMaxExpandableCode = 35022,
        kMaxPrefixCode = 32767,
    };

    // Bits are taken from each byte from bit 7 down; the cursor starts as (128, 0).
    struct BitCursor {
        uint32_t mask = 128;
        uint32_t byte = 0;
    };

    // Decodes a whole payload (including the "WMC15" text) into output. On
    // success stores the bytes written in outCount and returns 0; on failure
    // returns one of the codes above and leaves outCount alone. Bytes after
    // the decoded ones, up to outputCapacity, may be overwritten.
    int Decompress(const uint8_t* input, int inputLength, uint8_t* output, int outputCapacity, int* outCount);

    // Reads one code of the given width at pos. Returns false when the code
    // would need bytes past end: nothing beyond the input is read.
    static bool ReadCode(BitCursor& cursor, uint32_t width, const uint8_t* input, int& pos, int end, uint32_t& code);

    // Writes the string of code into the stack from start upwards, last byte
    // first; returns the new stack count or kStackSize on failure.
    uint32_t ExpandCode(uint32_t start, uint32_t code);

private:
    class BitReader;
    // Decodes the codes of one run (up to a reset code) after the output's
    // first written bytes; leaves in nextFree the first code it left undefined.
    int DecodeRun(BitReader& bits, uint8_t* output, int outputCapacity, int& written, uint32_t& nextFree);

    // One code of the current run. A code's string is kept twice: as where it
    // was first written (source, length), which the decoder copies from, and
    // as the classic prefix code and last byte, which only the table walk of
    // damaged streams reads. Codes below 256 point into a table of all bytes;
    // length 0 marks a code only the walk can expand (the codes 256-258, one
    // made from a damaged start of run); only codes below the next free code
    // are copied from.
    struct Entry {
        const uint8_t* source;
        uint16_t length;
        // Prefix codes above kMaxPrefixCode all end the walk alike: they are
        // kept as kPrefixTooBig.
        uint16_t prefix;
        uint8_t suffix;
    };
    static constexpr uint16_t kPrefixTooBig = 0xFFFF;

    uint8_t stack_[kStackSize];
    Entry entries_[kTableSize] = {};
    // Entries from kFirstFreeCode up to here were written since the last
    // clearing; only they need zeroing when a run starts.
    uint32_t dirtyEnd_ = kFirstFreeCode;
};

// Whole-file cipher under a text key: single DES (keys of up to 8 characters)
// or two-key triple DES (9 to 16 characters), ECB over 8-byte blocks.
//
// The block cipher is DES with the standard tables, with three differences
// that files already stored depend on: bits are numbered from the least
// significant bit of each byte, each S-box result enters the round function
// least significant bit first, and the halves are not exchanged before the
// final permutation.
//
// File layout: uint32 1, uint32 plain size, the 16 key bytes enciphered (so
// that a reader can tell a wrong key), then the plain bytes enciphered and
// padded to whole blocks.
#pragma once

#include <cstddef>
#include <cstdint>

// One byte per bit, value 0 or 1; position 1 of the tables is index 0.
void DesBytesToBits(uint8_t* bits, const uint8_t* bytes, int bitCount);
void DesBitsToBytes(uint8_t* bytes, const uint8_t* bits, int bitCount);
// out[i] := in[table[i] - 1] for i < count (count at most 128); out and in may overlap.
void DesPermute(uint8_t* out, const uint8_t* in, const uint8_t* table, int count);
void DesRotateLeft(uint8_t* bits, int count, int by);
void DesXor(uint8_t* out, const uint8_t* a, const uint8_t* b, int count);

class CDesEnc {
public:
    static constexpr int kKeySize = 16;
    static constexpr int kHeaderSize = 24;
    static constexpr int kChunkSize = 10240;

    explicit CDesEnc(const char* key);
    virtual ~CDesEnc() = default;

    // 1 when the key was taken; 0 for null, empty or longer than 16
    // characters, which leaves the object unusable.
    int SetKey(const char* key);

    // 1 on success, 0 on failure. A failure leaves the target as it was.
    int EncryptFile(const char* source, const char* target);
    // Also 0 for a wrong key, a foreign file or one cut short.
    int DecryptFile(const char* source, const char* target);

    // ECB over the whole blocks of the buffer; a trailing partial block is
    // left alone. out and in may be the same buffer.
    void Encrypt(void* out, const void* in, size_t length);
    void Decrypt(void* out, const void* in, size_t length);

private:
    // Lets the tests hold the round keys and S-box results against the
    // standard's published figures.
    friend struct DesEncInternals;
    using Schedule = uint8_t[16][48];

    static void MakeKeySchedule(Schedule& schedule, const uint8_t* key8);
    static void CryptBlock(uint8_t* out, const uint8_t* in, const Schedule& schedule, bool decipher);
    static void RoundFunction(uint8_t* out32, const uint8_t* r32, const uint8_t* roundKey);
    static void SubstituteSBoxes(uint8_t* out32, const uint8_t* in48);
    void CryptBlocks(void* out, const void* in, size_t length, bool decipher);

    int32_t triple_ = 0;
    uint8_t key_[kKeySize] = {};
    Schedule first_ = {};
    Schedule second_ = {};
    bool valid_ = false;
};

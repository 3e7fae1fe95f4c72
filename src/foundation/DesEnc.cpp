#include "foundation/DesEnc.h"

#include "platform/File.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The standard's tables, as 1-based bit positions.
const uint8_t kInitialPerm[64] = {
    58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
    62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
    57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
    61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};

const uint8_t kFinalPerm[64] = {
    40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
    38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
    36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
    34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};

const uint8_t kExpansion[48] = {
    32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
    12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
    22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};

const uint8_t kPermP[32] = {
    16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
    2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

const uint8_t kPC1[56] = {
    57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
    10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
    63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
    14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

const uint8_t kPC2[48] = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10,
    23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
    41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48,
    44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

const uint8_t kRotations[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

const uint8_t kSBoxes[8][4][16] = {
    {{14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7},
     {0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8},
     {4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0},
     {15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13}},
    {{15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10},
     {3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5},
     {0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15},
     {13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9}},
    {{10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8},
     {13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1},
     {13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7},
     {1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12}},
    {{7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15},
     {13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9},
     {10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4},
     {3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14}},
    {{2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9},
     {14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6},
     {4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14},
     {11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3}},
    {{12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11},
     {10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8},
     {9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6},
     {4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13}},
    {{4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1},
     {13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6},
     {1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2},
     {6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12}},
    {{13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7},
     {1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2},
     {7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8},
     {2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11}}};

constexpr uint32_t kFormatMarker = 1;

void PutU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

uint32_t GetU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

size_t RoundUpToBlock(size_t n) { return (n + 7) & ~size_t(7); }

bool WriteAll(int h, const void* data, size_t n) { return FileWrite(h, data, n) == int64_t(n); }

void EmptyFile(const char* path)
{
    int h = FileOpen(path, kFileWrite | kFileCreate);
    if (h >= 0) {
        FileTruncate(h, 0);
        FileClose(h);
    }
}

// The output goes to a temporary file beside the target that replaces the
// target only when complete, so a failed run never destroys what was there;
// the temporary is the writer's own, so two programs writing one target at
// once each leave a whole file.
class ReplacingFile {
public:
    explicit ReplacingFile(const char* target) : target_(target)
    {
        handle_ = FileCreateTempBeside(target_, temp_);
    }
    ~ReplacingFile()
    {
        if (handle_ >= 0) {
            FileClose(handle_);
            DeleteFile(temp_);
        }
    }
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    int Handle() const { return handle_; }
    void Abandon()
    {
        if (handle_ >= 0) {
            FileClose(handle_);
            DeleteFile(temp_);
        }
        handle_ = -1;
    }
    bool Commit()
    {
        bool ok = FileFlush(handle_);
        ok = FileClose(handle_) && ok;
        handle_ = -1;
        ok = ok && MoveFile(temp_, target_);
        if (!ok)
            DeleteFile(temp_);
        return ok;
    }

private:
    std::string target_;
    std::string temp_;
    int handle_ = -1;
};

class SourceFile {
public:
    explicit SourceFile(const char* path) : handle_(FileOpen(path, kFileRead)) {}
    ~SourceFile()
    {
        if (handle_ >= 0)
            FileClose(handle_);
    }
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;
    int Handle() const { return handle_; }

private:
    int handle_;
};

} // namespace

void DesBytesToBits(uint8_t* bits, const uint8_t* bytes, int bitCount)
{
    for (int i = 0; i < bitCount; ++i)
        bits[i] = (bytes[i >> 3] >> (i & 7)) & 1;
}

void DesBitsToBytes(uint8_t* bytes, const uint8_t* bits, int bitCount)
{
    std::memset(bytes, 0, size_t(bitCount + 7) / 8);
    for (int i = 0; i < bitCount; ++i)
        bytes[i >> 3] |= uint8_t(bits[i] << (i & 7));
}

void DesPermute(uint8_t* out, const uint8_t* in, const uint8_t* table, int count)
{
    uint8_t tmp[128];
    for (int i = 0; i < count; ++i)
        tmp[i] = in[table[i] - 1];
    std::memcpy(out, tmp, size_t(count));
}

void DesRotateLeft(uint8_t* bits, int count, int by)
{
    uint8_t tmp[128];
    for (int i = 0; i < count; ++i)
        tmp[i] = bits[(i + by) % count];
    std::memcpy(bits, tmp, size_t(count));
}

void DesXor(uint8_t* out, const uint8_t* a, const uint8_t* b, int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = a[i] ^ b[i];
}

CDesEnc::CDesEnc(const char* key) { SetKey(key); }

int CDesEnc::SetKey(const char* key)
{
    valid_ = false;
    if (!key || !key[0])
        return 0;
    size_t len = std::strlen(key);
    if (len > size_t(kKeySize))
        return 0;
    std::memset(key_, 0, sizeof key_);
    std::memcpy(key_, key, len);
    MakeKeySchedule(first_, key_);
    triple_ = len > 8 ? 1 : 0;
    if (triple_)
        MakeKeySchedule(second_, key_ + 8);
    valid_ = true;
    return 1;
}

void CDesEnc::MakeKeySchedule(Schedule& schedule, const uint8_t* key8)
{
    uint8_t bits[64];
    uint8_t cd[56];
    DesBytesToBits(bits, key8, 64);
    DesPermute(cd, bits, kPC1, 56);
    for (int round = 0; round < 16; ++round) {
        DesRotateLeft(cd, 28, kRotations[round]);
        DesRotateLeft(cd + 28, 28, kRotations[round]);
        DesPermute(schedule[round], cd, kPC2, 48);
    }
}

void CDesEnc::SubstituteSBoxes(uint8_t* out32, const uint8_t* in48)
{
    for (int j = 0; j < 8; ++j) {
        const uint8_t* six = in48 + 6 * j;
        int row = six[0] << 1 | six[5];
        int column = six[1] << 3 | six[2] << 2 | six[3] << 1 | six[4];
        int v = kSBoxes[j][row][column];
        for (int b = 0; b < 4; ++b)
            out32[4 * j + b] = (v >> b) & 1; // least significant bit first
    }
}

void CDesEnc::RoundFunction(uint8_t* out32, const uint8_t* r32, const uint8_t* roundKey)
{
    uint8_t expanded[48];
    uint8_t substituted[32];
    DesPermute(expanded, r32, kExpansion, 48);
    DesXor(expanded, expanded, roundKey, 48);
    SubstituteSBoxes(substituted, expanded);
    DesPermute(out32, substituted, kPermP, 32);
}

void CDesEnc::CryptBlock(uint8_t* out, const uint8_t* in, const Schedule& schedule, bool decipher)
{
    uint8_t bits[64];
    uint8_t f[32];
    uint8_t next[32];
    DesBytesToBits(bits, in, 64);
    DesPermute(bits, bits, kInitialPerm, 64);
    uint8_t* left = bits;
    uint8_t* right = bits + 32;
    for (int i = 0; i < 16; ++i) {
        if (!decipher) {
            RoundFunction(f, right, schedule[i]);
            DesXor(next, left, f, 32);
            std::memcpy(left, right, 32);
            std::memcpy(right, next, 32);
        } else {
            RoundFunction(f, left, schedule[15 - i]);
            DesXor(next, right, f, 32);
            std::memcpy(right, left, 32);
            std::memcpy(left, next, 32);
        }
    }
    DesPermute(bits, bits, kFinalPerm, 64); // no exchange of the halves first
    DesBitsToBytes(out, bits, 64);
}

void CDesEnc::CryptBlocks(void* out, const void* in, size_t length, bool decipher)
{
    if (!valid_)
        return;
    auto* dst = static_cast<uint8_t*>(out);
    const auto* src = static_cast<const uint8_t*>(in);
    for (size_t off = 0; off + 8 <= length; off += 8) {
        uint8_t block[8];
        std::memcpy(block, src + off, 8);
        if (triple_) {
            CryptBlock(block, block, first_, decipher);
            CryptBlock(block, block, second_, !decipher);
            CryptBlock(block, block, first_, decipher);
        } else {
            CryptBlock(block, block, first_, decipher);
        }
        std::memcpy(dst + off, block, 8);
    }
}

void CDesEnc::Encrypt(void* out, const void* in, size_t length) { CryptBlocks(out, in, length, false); }

void CDesEnc::Decrypt(void* out, const void* in, size_t length) { CryptBlocks(out, in, length, true); }

int CDesEnc::EncryptFile(const char* source, const char* target)
{
    if (!valid_ || !source || !target)
        return 0;
    SourceFile in(source);
    if (in.Handle() < 0)
        return 0;
    int64_t size = FileSize(in.Handle());
    if (size < 0 || size > int64_t(UINT32_MAX))
        return 0;
    ReplacingFile out(target);
    if (out.Handle() < 0)
        return 0;

    uint8_t header[kHeaderSize];
    PutU32(header, kFormatMarker);
    PutU32(header + 4, uint32_t(size));
    Encrypt(header + 8, key_, kKeySize);
    if (!WriteAll(out.Handle(), header, sizeof header))
        return 0;

    std::vector<uint8_t> buffer(kChunkSize);
    for (;;) {
        int64_t n = FileRead(in.Handle(), buffer.data(), buffer.size());
        if (n < 0)
            return 0;
        size_t rounded = RoundUpToBlock(size_t(n));
        if (n > 0) {
            std::memset(buffer.data() + n, 0, rounded - size_t(n));
            Encrypt(buffer.data(), buffer.data(), rounded);
            if (!WriteAll(out.Handle(), buffer.data(), rounded))
                return 0;
        }
        if (rounded != size_t(kChunkSize))
            break;
    }
    return out.Commit() ? 1 : 0;
}

int CDesEnc::DecryptFile(const char* source, const char* target)
{
    if (!valid_ || !source || !target)
        return 0;
    SourceFile in(source);
    if (in.Handle() < 0)
        return 0;
    ReplacingFile out(target);
    if (out.Handle() < 0)
        return 0;
    // From here on a failure leaves the target empty: the caller must never
    // read an older file, or a part of this one, as the deciphered contents.
    auto fail = [&] {
        out.Abandon();
        EmptyFile(target);
        return 0;
    };
    uint8_t header[kHeaderSize];
    if (FileRead(in.Handle(), header, sizeof header) != int64_t(sizeof header))
        return fail();
    Decrypt(header + 8, header + 8, kKeySize);
    if (GetU32(header) != kFormatMarker || std::memcmp(header + 8, key_, kKeySize) != 0)
        return fail();
    uint32_t plainSize = GetU32(header + 4);

    std::vector<uint8_t> buffer(kChunkSize);
    uint64_t total = 0;
    for (;;) {
        int64_t n = FileRead(in.Handle(), buffer.data(), buffer.size());
        if (n < 0)
            return fail();
        size_t rounded = RoundUpToBlock(size_t(n));
        if (n > 0) {
            std::memset(buffer.data() + n, 0, rounded - size_t(n));
            Decrypt(buffer.data(), buffer.data(), rounded);
            if (!WriteAll(out.Handle(), buffer.data(), rounded))
                return fail();
            total += rounded;
        }
        if (rounded != size_t(kChunkSize))
            break;
    }
    if (total < plainSize)
        return fail(); // cut short
    if (!FileTruncate(out.Handle(), plainSize))
        return fail();
    return out.Commit() ? 1 : fail();
}

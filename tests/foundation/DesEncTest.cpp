/*
 * Checks the cipher class CDesEnc, first on single blocks and then on whole files, against a
 * second DES that is itself held to published vectors. ReferenceDes does its arithmetic on 64-bit
 * integers; Reversed and FromReversed carry bytes into and out of its bit order, and
 * VariantEncipher and VariantDecipher join these steps into the variant that CDesEnc must match.
 * Random cases come from generators with fixed seeds, so a reported case number means the same
 * data on the next run. The file tests write a source into the program folder, run the cipher by
 * file name and read the stored bytes back.
 */
#include "foundation/DesEnc.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#ifdef KT_HAVE_OPENSSL_DES
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>
#endif

// The cipher's round keys and S-boxes, for the published figures.
struct DesEncInternals {
    using Schedule = CDesEnc::Schedule;
    // The schedule holds 16 rounds of 48 entries, one byte for each bit, and key8 must point to
    // eight readable bytes.
    static void MakeKeySchedule(Schedule& schedule, const uint8_t* key8) { CDesEnc::MakeKeySchedule(schedule, key8); }
    // Both arrays hold one bit a byte: 48 bytes go in, six for each box, and 32 come out, four for
    // each box.
    static void SubstituteSBoxes(uint8_t* out32, const uint8_t* in48) { CDesEnc::SubstituteSBoxes(out32, in48); }
};

namespace {

// A second DES written independently of the cipher under test: 64-bit
// integers, bits numbered from the most significant one as the standard
// does. `mirrorSBoxes` and `exchangeHalves` select the file cipher's variant.
class ReferenceDes {
public:
    // Everything that depends on the key or the variant is settled here, so Encipher and Decipher
    // only read the object and one instance serves for many blocks under the same key.
    ReferenceDes(uint64_t key, bool mirrorSBoxes, bool exchangeHalves) : exchange_(exchangeHalves)
    {
        for (int box = 0; box < 8; ++box)
            for (int entry = 0; entry < 64; ++entry) {
                // Mirroring changes only the four output bits of an entry, never its place in the
                // table: 14 (1110) becomes 7 (0111), still found by the same six input bits.
                int v = kS[box][entry];
                sbox_[box][entry] = mirrorSBoxes ? Mirror4(v) : v;
            }
        // kPC1 picks 56 of the 64 key bits. Positions 8, 16 and so on up to 64, the lowest bit of
        // each byte here, are not in the table and so have no effect on any round key.
        uint64_t cd = Permute(key, kPC1, 56, 64);
        uint32_t c = uint32_t(cd >> 28) & 0xFFFFFFF;
        uint32_t d = uint32_t(cd) & 0xFFFFFFF;
        for (int round = 0; round < 16; ++round) {
            // The rotations add up from round to round and must not start again from the original
            // halves. The shifts total 28, so after round 16 both halves are back where they
            // began.
            c = Rotate28(c, kShifts[round]);
            d = Rotate28(d, kShifts[round]);
            // kPC2 counts its positions over the two halves joined, with c in the upper 28 of 56
            // bits, hence the input width of 56.
            keys_[round] = Permute(uint64_t(c) << 28 | d, kPC2, 48, 56);
        }
    }

    uint64_t Encipher(uint64_t block) const
    {
        uint64_t bits = Permute(block, kIP, 64, 64);
        uint32_t l = uint32_t(bits >> 32), r = uint32_t(bits);
        for (int round = 0; round < 16; ++round) {
            // The new right half needs the old left one, so it is worked out before l is
            // overwritten. Decipher can undo the step because the old right half survives
            // unchanged as the new left one.
            uint32_t next = l ^ F(r, keys_[round]);
            l = r;
            r = next;
        }
        return Finish(l, r);
    }

    // The inverse of Encipher for either arrangement of the halves.
    uint64_t Decipher(uint64_t block) const
    {
        // kIP cancels the kFP that Finish applied last, which gives back the two halves as Finish
        // joined them.
        uint64_t bits = Permute(block, kIP, 64, 64);
        uint32_t l = uint32_t(bits >> 32), r = uint32_t(bits);
        // With the exchange, Finish put the right half on top, so the halves arrive crossed here.
        // Without it they are already in the order the loop expects, and a swap would spoil every
        // round.
        if (exchange_)
            std::swap(l, r);
        // Round keys are taken from last to first. After a forward round l holds the earlier right
        // half, so F(l, key) gives the same mask again and a second exclusive-or removes it from
        // r.
        for (int round = 15; round >= 0; --round) {
            uint32_t prev = r ^ F(l, keys_[round]);
            r = l;
            l = prev;
        }
        // The halves are now those that followed kIP in Encipher, left on top, so they are joined
        // without regard to exchange_ and kFP undoes kIP.
        return Permute(uint64_t(l) << 32 | r, kFP, 64, 64);
    }

    // The standard's entry of S-box `box` (0 to 7) for six input bits, the
    // first of them the most significant.
    static int StandardSBox(int box, int six) { return kS[box][((six >> 4 & 2) | (six & 1)) * 16 + (six >> 1 & 0xF)]; }

private:
    // The standard puts the last right half on top before the final permutation; the file cipher's
    // variant keeps left on top. This choice and the mirrored S-boxes are the only differences
    // between the two.
    uint64_t Finish(uint32_t l, uint32_t r) const
    {
        uint64_t joined = exchange_ ? (uint64_t(r) << 32 | l) : (uint64_t(l) << 32 | r);
        return Permute(joined, kFP, 64, 64);
    }

    uint32_t F(uint32_t r, uint64_t key) const
    {
        // kE widens the 32 bits to 48 so that they match the round key. The exclusive-or comes
        // before the S-boxes, since it is the key bits that decide which entries are read.
        uint64_t x = Permute(r, kE, 48, 32) ^ key;
        uint32_t out = 0;
        for (int box = 0; box < 8; ++box) {
            // The first box takes the top six bits, at shift 42, and the last one the bottom six,
            // at shift 0.
            int six = int(x >> (42 - 6 * box)) & 0x3F;
            int row = (six >> 4 & 2) | (six & 1);
            int column = six >> 1 & 0xF;
            // Each result pushes the earlier ones up by four bits, so the first box ends in the
            // top four of the 32 and kP finds its bits numbered from the top.
            out = out << 4 | uint32_t(sbox_[box][row * 16 + column]);
        }
        return uint32_t(Permute(out, kP, 32, 32));
    }

    static int Mirror4(int v) { return (v & 1) << 3 | (v & 2) << 1 | (v & 4) >> 1 | (v & 8) >> 3; }
    // The value must fit in 28 bits. The mask drops what the left shift pushes above them, and the
    // right shift brings those same bits in at the bottom.
    static uint32_t Rotate28(uint32_t v, int by) { return ((v << by) | (v >> (28 - by))) & 0xFFFFFFF; }
    // Table entries count from 1 at the most significant of inBits bits, so entry 1 of a 64-bit
    // input is read with a shift of 63 and entry 64 with a shift of 0. A table may repeat
    // positions, as kE does, or leave some out, as kPC1 and kPC2 do.
    static uint64_t Permute(uint64_t in, const int* table, int outBits, int inBits)
    {
        uint64_t out = 0;
        for (int i = 0; i < outBits; ++i)
            out = out << 1 | ((in >> (inBits - table[i])) & 1);
        return out;
    }

    static constexpr int kIP[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                                    62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                                    57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                                    61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};
    // The inverse of kIP. As an example, kIP moves bit 58 to place 1, and entry 58 here is 1,
    // which moves it back. Decipher rests on this pairing, so a change to one table needs the
    // matching change in the other.
    static constexpr int kFP[64] = {40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
                                    38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
                                    36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
                                    34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};
    // Each row of six in the standard's layout overlaps its neighbours by two bits, and the ends
    // wrap round: the list starts with bit 32 and closes with bit 1.
    static constexpr int kE[48] = {32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
                                   12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
                                   22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};
    static constexpr int kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                                   2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
    static constexpr int kPC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                                     10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                                     63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                                     14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
    // The first 24 entries lie between 1 and 28 and so come from c; the last 24 lie above 28 and
    // come from d. Eight of the 56 positions are left out in each round.
    static constexpr int kPC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10,
                                     23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
                                     41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48,
                                     44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
    static constexpr int kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
    // Row by row, 16 entries a row.
    static constexpr int kS[8][64] = {
        {14, 4,  13, 1, 2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0, 7,  0, 15, 7,  4,  14, 2,
         13, 1,  10, 6, 12, 11, 9,  5,  3,  8,  4,  1,  14, 8,  13, 6, 2, 11, 15, 12, 9,  7,
         3,  10, 5,  0, 15, 12, 8,  2,  4,  9,  1,  7,  5,  11, 3,  14, 10, 0, 6, 13},
        {15, 1,  8,  14, 6,  11, 3,  4, 9, 7, 2,  13, 12, 0,  5,  10, 3,  13, 4,  7,  15, 2,
         8,  14, 12, 0,  1,  10, 6,  9, 11, 5, 0, 14, 7,  11, 10, 4,  13, 1,  5,  8,  12, 6,
         9,  3,  2,  15, 13, 8,  10, 1, 3, 15, 4, 2,  11, 6,  7,  12, 0,  5,  14, 9},
        {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7,  11, 4,  2,  8,  13, 7, 0,  9,  3,  4,
         6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6,  4,  9,  8,  15, 3,  0, 11, 1,  2,  12,
         5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7,  4,  15, 14, 3,  11, 5, 2,  12},
        {7,  13, 14, 3, 0,  6,  9,  10, 1,  2, 8, 5,  11, 12, 4,  15, 13, 8,  11, 5,  6,  15,
         0,  3,  4,  7, 2,  12, 1,  10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1,  3,  14,
         5,  2,  8,  4, 3,  15, 0,  6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
        {2,  12, 4,  1,  7,  10, 11, 6,  8,  5,  3,  15, 13, 0, 14, 9,  14, 11, 2,  12, 4,  7,
         13, 1,  5,  0,  15, 10, 3,  9,  8,  6,  4,  2,  1,  11, 10, 13, 7, 8,  15, 9,  12, 5,
         6,  3,  0,  14, 11, 8,  12, 7,  1,  14, 2,  13, 6,  15, 0,  9,  10, 4, 5,  3},
        {12, 1,  10, 15, 9, 2,  6,  8, 0,  13, 3,  4,  14, 7,  5,  11, 10, 15, 4,  2, 7, 12,
         9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2,  8,  12, 3, 7,  0, 4, 10,
         1,  13, 11, 6,  4,  3, 2,  12, 9, 5,  15, 10, 11, 14, 1,  7,  6,  0,  8,  13},
        {4,  11, 2,  14, 15, 0,  8,  13, 3,  12, 9,  7,  5,  10, 6,  1,  13, 0,  11, 7, 4, 9,
         1,  10, 14, 3,  5,  12, 2,  15, 8,  6,  1,  4,  11, 13, 12, 3,  7,  14, 10, 15, 6, 8,
         0,  5,  9,  2,  6,  11, 13, 8,  1,  4,  10, 7,  9,  5,  0,  15, 14, 2,  3,  12},
        {13, 2,  8,  4,  6,  15, 11, 1,  10, 9,  3,  14, 5,  0,  12, 7,  1,  15, 13, 8, 10, 3,
         7,  4,  12, 5,  6,  11, 0,  14, 9,  2,  7,  11, 4,  1,  9,  12, 14, 2,  0,  6, 10, 13,
         15, 3,  5,  8,  2,  1,  14, 7,  4,  10, 8,  13, 15, 12, 9,  0,  3,  5,  6,  11}};

    bool exchange_;
    int sbox_[8][64];
    // One round key in the low 48 bits of each element, in enciphering order.
    uint64_t keys_[16];
};

// The first byte lands in the top eight bits, so bit 1 of the standard is the high bit of p[0].
// The pointer must have eight readable bytes.
uint64_t BigEndian(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = v << 8 | p[i];
    return v;
}

// Works from the last byte back, taking the low eight bits each time, and so undoes BigEndian.
void PutBigEndian(uint8_t* p, uint64_t v)
{
    for (int i = 7; i >= 0; --i, v >>= 8)
        p[i] = uint8_t(v);
}

// Takes the bits from the lowest up and pushes each in from the right, so the first one read ends
// on top: 0x13 (00010011) gives 0xC8 (11001000).
uint8_t ReverseBits(uint8_t b)
{
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i)
        r = uint8_t(r << 1 | (b >> i & 1));
    return r;
}

// The file cipher's variant told the other way round: reverse the bits of
// every byte of key and block, run DES with mirrored S-boxes and no final
// exchange, reverse the bits of every byte of the result.
uint64_t Reversed(const uint8_t* bytes)
{
    uint8_t r[8];
    for (int i = 0; i < 8; ++i)
        r[i] = ReverseBits(bytes[i]);
    return BigEndian(r);
}

// The bytes are laid out first and then reversed one by one. Only the bits within a byte change
// places; the order of the bytes stays.
std::array<uint8_t, 8> FromReversed(uint64_t v)
{
    std::array<uint8_t, 8> out;
    PutBigEndian(out.data(), v);
    for (auto& b : out)
        b = ReverseBits(b);
    return out;
}

// The flags ask for mirrored S-boxes and no exchange of the halves. The key must have eight bytes,
// so callers pad a shorter text with zeros beforehand.
std::array<uint8_t, 8> VariantEncipher(const uint8_t* key8, const uint8_t* block)
{
    return FromReversed(ReferenceDes(Reversed(key8), true, false).Encipher(Reversed(block)));
}

std::array<uint8_t, 8> VariantDecipher(const uint8_t* key8, const uint8_t* block)
{
    return FromReversed(ReferenceDes(Reversed(key8), true, false).Decipher(Reversed(block)));
}

// Takes the low eight bits of one draw for each byte, so zero bytes occur too, unlike in
// RandomKeyText.
std::array<uint8_t, 8> RandomBlock(std::mt19937& rng)
{
    std::array<uint8_t, 8> b;
    for (auto& x : b)
        x = uint8_t(rng());
    return b;
}

// The text is later handed over as a C string, where a NUL would end the key early. The remainder
// runs from 0 to 254, so adding 1 gives 1 to 255.
std::string RandomKeyText(std::mt19937& rng, int length)
{
    std::string s;
    for (int i = 0; i < length; ++i)
        s += char(1 + rng() % 255); // any byte but NUL
    return s;
}

// Published known-answer vectors of the standard: the classic worked example,
// the validation set's substitution-table vectors (together they meet every
// S-box entry) and a few of its variable-text and variable-key ones.
TEST(DesReference, ReproducesPublishedStandardVectors)
{
    struct Vector {
        uint64_t key, plain, cipher;
    };
    const Vector vectors[] = {
        {0x133457799BBCDFF1ull, 0x0123456789ABCDEFull, 0x85E813540F0AB405ull},
        {0x7CA110454A1A6E57ull, 0x01A1D6D039776742ull, 0x690F5B0D9A26939Bull},
        {0x0131D9619DC1376Eull, 0x5CD54CA83DEF57DAull, 0x7A389D10354BD271ull},
        {0x07A1133E4A0B2686ull, 0x0248D43806F67172ull, 0x868EBB51CAB4599Aull},
        {0x3849674C2602319Eull, 0x51454B582DDF440Aull, 0x7178876E01F19B2Aull},
        {0x04B915BA43FEB5B6ull, 0x42FD443059577FA2ull, 0xAF37FB421F8C4095ull},
        {0x0113B970FD34F2CEull, 0x059B5E0851CF143Aull, 0x86A560F10EC6D85Bull},
        {0x0170F175468FB5E6ull, 0x0756D8E0774761D2ull, 0x0CD3DA020021DC09ull},
        {0x43297FAD38E373FEull, 0x762514B829BF486Aull, 0xEA676B2CB7DB2B7Aull},
        {0x07A7137045DA2A16ull, 0x3BDD119049372802ull, 0xDFD64A815CAF1A0Full},
        {0x04689104C2FD3B2Full, 0x26955F6835AF609Aull, 0x5C513C9C4886C088ull},
        {0x37D06BB516CB7546ull, 0x164D5E404F275232ull, 0x0A2AEEAE3FF4AB77ull},
        {0x1F08260D1AC2465Eull, 0x6B056E18759F5CCAull, 0xEF1BF03E5DFA575Aull},
        {0x584023641ABA6176ull, 0x004BD6EF09176062ull, 0x88BF0DB6D70DEE56ull},
        {0x025816164629B007ull, 0x480D39006EE762F2ull, 0xA1F9915541020B56ull},
        {0x49793EBC79B3258Full, 0x437540C8698F3CFAull, 0x6FBF1CAFCFFD0556ull},
        {0x4FB05E1515AB73A7ull, 0x072D43A077075292ull, 0x2F22E49BAB7CA1ACull},
        {0x49E95D6D4CA229BFull, 0x02FE55778117F12Aull, 0x5A6B612CC26CCE4Aull},
        {0x018310DC409B26D6ull, 0x1D9D5C5018F728C2ull, 0x5F4C038ED12B2E41ull},
        {0x1C587F1C13924FEFull, 0x305532286D6F295Aull, 0x63FAC0D034D9F793ull},
        {0x0101010101010101ull, 0x95F8A5E5DD31D900ull, 0x8000000000000000ull},
        {0x0101010101010101ull, 0x0000000000000000ull, 0x8CA64DE9C1B123A7ull},
        {0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull, 0x7359B2163E4EDC58ull},
    };
    for (const Vector& v : vectors) {
        // Plain S-boxes with the exchange make the standard cipher, the only form for which
        // published figures can be used. The variant tests run the same code with both flags
        // turned round, so this test is what gives their expected values weight.
        const ReferenceDes des(v.key, false, true);
        EXPECT_EQ(des.Encipher(v.plain), v.cipher) << std::hex << v.key;
        EXPECT_EQ(des.Decipher(v.cipher), v.plain) << std::hex << v.key;
    }
}

#ifdef KT_HAVE_OPENSSL_DES
TEST(DesReference, AgreesWithSystemDes)
{
    std::mt19937 rng(7);
    for (int i = 0; i < 200; ++i) {
        auto key = RandomBlock(rng);
        auto block = RandomBlock(rng);
        DES_cblock k;
        std::memcpy(k, key.data(), 8);
        DES_key_schedule schedule;
        // Random keys seldom have the odd parity that the checking call of the library asks for,
        // so the unchecked one is used. Parity does not alter the result, as those bits are
        // dropped from the key.
        DES_set_key_unchecked(&k, &schedule);
        DES_cblock in, out;
        std::memcpy(in, block.data(), 8);
        DES_ecb_encrypt(&in, &out, &schedule, DES_ENCRYPT);
        ASSERT_EQ(ReferenceDes(BigEndian(key.data()), false, true).Encipher(BigEndian(block.data())),
                  BigEndian(out))
            << "case " << i;
    }
}
#endif

TEST(DesEnc, SingleKeyBlocksMatchTheReferenceVariant)
{
    std::mt19937 rng(11);
    for (int i = 0; i < 200; ++i) {
        std::string text = RandomKeyText(rng, 1 + int(rng() % 8));
        // The text has 1 to 8 characters and the rest of the array stays zero, so the comparison
        // also fixes how a short key is filled up.
        uint8_t key8[8] = {};
        std::memcpy(key8, text.data(), text.size());
        auto block = RandomBlock(rng);

        CDesEnc des(text.c_str());
        uint8_t out[8];
        des.Encrypt(out, block.data(), 8);
        auto expected = VariantEncipher(key8, block.data());
        ASSERT_EQ(0, std::memcmp(out, expected.data(), 8)) << "case " << i;

        // The way back is tested from the cipher's own output, which the line above has already
        // found equal to the reference.
        uint8_t back[8];
        des.Decrypt(back, out, 8);
        ASSERT_EQ(0, std::memcmp(back, block.data(), 8)) << "case " << i;
    }
}

TEST(DesEnc, TwoKeyTripleBlocksMatchTheReferenceVariant)
{
    std::mt19937 rng(13);
    for (int i = 0; i < 50; ++i) {
        // Lengths from 9 to 16 choose the two-key mode. The second key is what follows the eighth
        // character, filled up with zeros: a text of 9 gives it one character and seven zero
        // bytes.
        std::string text = RandomKeyText(rng, 9 + int(rng() % 8));
        uint8_t key[16] = {};
        std::memcpy(key, text.data(), text.size());
        auto block = RandomBlock(rng);

        // Encipher with the first key, decipher with the second, encipher with the first again. If
        // both halves were equal, the first two steps would cancel and leave a single
        // encipherment.
        auto step1 = VariantEncipher(key, block.data());
        auto step2 = VariantDecipher(key + 8, step1.data());
        auto expected = VariantEncipher(key, step2.data());

        CDesEnc des(text.c_str());
        uint8_t out[8];
        des.Encrypt(out, block.data(), 8);
        ASSERT_EQ(0, std::memcmp(out, expected.data(), 8)) << "case " << i;
        // Source and target are the same buffer here, so this also requires that a block can be
        // deciphered in place.
        des.Decrypt(out, out, 8);
        ASSERT_EQ(0, std::memcmp(out, block.data(), 8)) << "case " << i;
    }
}

// One byte a bit from a text of 0 and 1; blanks are skipped.
std::vector<uint8_t> Bits(const char* text)
{
    std::vector<uint8_t> bits;
    for (; *text; ++text)
        if (*text != ' ')
            bits.push_back(uint8_t(*text - '0'));
    return bits;
}

// Compares all 16 round keys with the published ones, so a wrong schedule shows by its round
// number and not just as a wrong block.
TEST(DesEnc, RoundKeysAreThePublishedOnesWhenKeyBytesAreReadFromTheLowBit)
{
    // The worked example's key 13 34 57 79 9B BC DF F1, its bits numbered from
    // the high end as the standard does; with each byte's bits reversed this
    // cipher numbers them alike.
    const uint8_t key[8] = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};
    uint8_t reversed[8];
    for (int i = 0; i < 8; ++i)
        reversed[i] = ReverseBits(key[i]);
    const char* const published[16] = {
        "000110 110000 001011 101111 111111 000111 000001 110010",
        "011110 011010 111011 011001 110110 111100 100111 100101",
        "010101 011111 110010 001010 010000 101100 111110 011001",
        "011100 101010 110111 010110 110110 110011 010100 011101",
        "011111 001110 110000 000111 111010 110101 001110 101000",
        "011000 111010 010100 111110 010100 000111 101100 101111",
        "111011 001000 010010 110111 111101 100001 100010 111100",
        "111101 111000 101000 111010 110000 010011 101111 111011",
        "111000 001101 101111 101011 111011 011110 011110 000001",
        "101100 011111 001101 000111 101110 100100 011001 001111",
        "001000 010101 111111 010011 110111 101101 001110 000110",
        "011101 010111 000111 110101 100101 000110 011111 101001",
        "100101 111100 010111 010001 111110 101011 101001 000001",
        "010111 110100 001110 110111 111100 101110 011100 111010",
        "101111 111001 000110 001101 001111 010011 111100 001010",
        "110010 110011 110110 001011 000011 100001 011111 110101",
    };
    DesEncInternals::Schedule schedule;
    DesEncInternals::MakeKeySchedule(schedule, reversed);
    for (int round = 0; round < 16; ++round)
        EXPECT_EQ(std::vector<uint8_t>(schedule[round], schedule[round] + 48), Bits(published[round]))
            << "K" << round + 1;
}

TEST(DesEnc, SBoxResultsEnterLeastSignificantBitFirst)
{
    // Round 1 of the worked example: K1 + E(R0), and the S-boxes' published
    // result 0101 1100 1000 0010 1011 0101 1001 0111 with each group of four
    // written from its low bit.
    uint8_t out[32];
    // The vector made by Bits lives until the end of this statement, long enough for the call to
    // read its 48 bytes.
    DesEncInternals::SubstituteSBoxes(out, Bits("011000 010001 011110 111010 100001 100110 010100 100111").data());
    // The groups are turned round one by one: the first box's 5, published as 0101, must come out
    // as 1010, and the second box's 12, published as 1100, as 0011.
    EXPECT_EQ(std::vector<uint8_t>(out, out + 32), Bits("1010 0011 0001 0100 1101 1010 1001 1110"));

    // Every entry of every box against the standard's tables, which the
    // published vectors above meet in full.
    for (int box = 0; box < 8; ++box)
        for (int six = 0; six < 64; ++six) {
            // All boxes but the one under test get six zero bits, and only that box's four outputs
            // are looked at. Its input goes in with the highest of the six bits first.
            uint8_t in[48] = {};
            for (int b = 0; b < 6; ++b)
                in[6 * box + b] = uint8_t(six >> (5 - b) & 1);
            DesEncInternals::SubstituteSBoxes(out, in);
            const int v = ReferenceDes::StandardSBox(box, six);
            // Output b must be bit b of the table value, lowest first, which is the mirroring that
            // ReferenceDes does with Mirror4.
            for (int b = 0; b < 4; ++b)
                ASSERT_EQ(out[4 * box + b], v >> b & 1) << "S" << box + 1 << " input " << six;
        }
}

// One to 16 characters are accepted with 1; a null pointer, an empty text and a text of 17
// characters are refused with 0.
TEST(DesEnc, KeyTextLimits)
{
    CDesEnc des("12345678");
    EXPECT_EQ(0, des.SetKey(nullptr));
    EXPECT_EQ(0, des.SetKey(""));
    EXPECT_EQ(0, des.SetKey("12345678901234567"));
    EXPECT_EQ(1, des.SetKey("1234567890123456"));
    EXPECT_EQ(1, des.SetKey("k"));
}

TEST(DesEnc, PartialTrailingBlockIsLeftAlone)
{
    CDesEnc des("abcdefgh");
    uint8_t buf[12];
    for (int i = 0; i < 12; ++i)
        buf[i] = uint8_t(i);
    uint8_t orig[12];
    std::memcpy(orig, buf, 12);
    // Of the 12 bytes only the first eight form a block. The call works in place, so the last four
    // can be compared with the copy made before it.
    des.Encrypt(buf, buf, 12);
    EXPECT_NE(0, std::memcmp(buf, orig, 8));
    EXPECT_EQ(0, std::memcmp(buf + 8, orig + 8, 4));
}

TEST(DesEnc, HighBitOfKeyCharactersDoesNotReachTheRoundKeys)
{
    CDesEnc a("abcdefgh");
    // The characters are 0x68 and 0xE8. As the cipher reads key bytes from the low bit, the top
    // bit is the eighth of its byte, one of the positions that the key selection leaves out.
    CDesEnc b("abcdefg\xE8"); // 'h' with its top bit set
    uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8}, x[8], y[8];
    a.Encrypt(x, block, 8);
    b.Encrypt(y, block, 8);
    EXPECT_EQ(0, std::memcmp(x, y, 8));
}

class DesFileTest : public ProgramFolderTest {
protected:
    // The pattern runs through all 256 byte values before it repeats, since 131 is odd, so longer
    // sources hold NUL and high bytes as well. It starts with 7 and then 138.
    std::string Plain(size_t n)
    {
        std::string s(n, '\0');
        for (size_t i = 0; i < n; ++i)
            s[i] = char(i * 131 + 7);
        return s;
    }
};

TEST_F(DesFileTest, FilesRoundTripWithExactSizes)
{
    struct Case {
        size_t plain;
        size_t cipher;
    };
    // A stored file is 24 bytes of header and then the source filled up to whole blocks of eight:
    // 5 bytes take 24 + 8 = 32, and 10241 take 24 + 10248. An empty source still gets its header.
    const Case cases[] = {{0, 24}, {5, 32}, {8, 32}, {10240, 24 + 10240}, {10241, 24 + 10248}, {30000, 24 + 30000}};
    for (const char* key : {"short", "sixteen-chars-ok"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(key) + " " + std::to_string(c.plain));
            std::string plain = Plain(c.plain);
            dir.Write("bin/plain.bin", plain);
            CDesEnc des(key);
            ASSERT_EQ(1, des.EncryptFile("plain.bin", "cipher.bin"));
            std::string cipher = dir.Read("bin/cipher.bin");
            ASSERT_EQ(c.cipher, cipher.size());
            uint32_t marker, size;
            // The header opens with two 32-bit values, the marker 1 and the plain size. The size
            // is the exact one, before padding, since the padded length alone could not tell 5
            // bytes from 8.
            std::memcpy(&marker, cipher.data(), 4);
            std::memcpy(&size, cipher.data() + 4, 4);
            EXPECT_EQ(1u, marker);
            EXPECT_EQ(c.plain, size);

            // A new object with the same key does the deciphering, so nothing remembered from the
            // encryption can help.
            ASSERT_EQ(1, CDesEnc(key).DecryptFile("cipher.bin", "back.bin"));
            EXPECT_EQ(plain, dir.Read("bin/back.bin"));
        }
    }
}

// What is stored: the 16 key bytes and then the source's blocks, each
// enciphered as the reference variant does it, in the key's mode.
TEST_F(DesFileTest, StoredBlocksAreTheVariantOfTheKeyBytesAndTheSource)
{
    for (const char* key : {"short", "0123456789abcdef"}) {
        SCOPED_TRACE(key);
        uint8_t keyBytes[16] = {};
        std::memcpy(keyBytes, key, std::strlen(key));
        // More than eight characters switch to the two-key mode. A short key still has its second,
        // all-zero half stored as an enciphered block.
        const bool triple = std::strlen(key) > 8;
        auto encipher = [&](const uint8_t* block) {
            if (!triple)
                return VariantEncipher(keyBytes, block);
            auto step1 = VariantEncipher(keyBytes, block);
            auto step2 = VariantDecipher(keyBytes + 8, step1.data());
            return VariantEncipher(keyBytes, step2.data());
        };
        // 21 bytes make two whole blocks and one of five bytes with three of padding, hence the 24
        // bytes expected after the header.
        const std::string plain = Plain(21);
        dir.Write("bin/plain.bin", plain);
        ASSERT_EQ(1, CDesEnc(key).EncryptFile("plain.bin", "cipher.bin"));
        const std::string cipher = dir.Read("bin/cipher.bin");
        ASSERT_EQ(24u + 24u, cipher.size());
        auto stored = [&](size_t offset) { return std::string(cipher, offset, 8); };
        auto expected = [&](const uint8_t* block) {
            auto e = encipher(block);
            return std::string(e.begin(), e.end());
        };
        EXPECT_EQ(stored(8), expected(keyBytes));
        EXPECT_EQ(stored(16), expected(keyBytes + 8));
        // Each block is expected to depend on its own eight bytes and the key alone, with nothing
        // carried over from the block before.
        for (size_t b = 0; b < 2; ++b)   // the whole blocks; the pad of the third is free
            EXPECT_EQ(stored(24 + 8 * b), expected(reinterpret_cast<const uint8_t*>(plain.data()) + 8 * b));
    }
}

// A refused source leaves the target empty, so that no older file is taken
// for what was deciphered; only a source that cannot be opened leaves it alone.
TEST_F(DesFileTest, RefusedInputsLeaveAnEmptyTarget)
{
    dir.Write("bin/plain.bin", Plain(100));
    ASSERT_EQ(1, CDesEnc("0123456789abcdef").EncryptFile("plain.bin", "cipher.bin"));
    std::string cipher = dir.Read("bin/cipher.bin");

    dir.Write("bin/foreign.bin", std::string(64, 'x'));
    std::string badMarker = cipher;
    // This changes one byte of the marker and leaves the rest of a valid file, so only the marker
    // can be the ground for refusal.
    badMarker[0] = 2;
    dir.Write("bin/marker.bin", badMarker);
    // 100 bytes are stored as 104 after the header. Without the last eight the file is still made
    // of whole blocks, but holds fewer than its recorded size needs.
    dir.Write("bin/short.bin", cipher.substr(0, cipher.size() - 8));
    // 20 bytes end inside the second key block, before the 24-byte header is complete.
    dir.Write("bin/header.bin", cipher.substr(0, 20));

    struct Case {
        const char* key;
        const char* source;
    };
    const Case cases[] = {
        {"another key", "cipher.bin"},
        {"01234567-other--", "cipher.bin"}, // same first 8 characters
        {"0123456789abcdef", "foreign.bin"},
        {"0123456789abcdef", "marker.bin"},
        {"0123456789abcdef", "short.bin"},
        {"0123456789abcdef", "header.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.source);
        // Each case runs twice: once over an existing file, which must be emptied, and once with
        // no target, which must then be created empty.
        dir.Write("bin/old.txt", "old plain text");
        EXPECT_EQ(0, CDesEnc(c.key).DecryptFile(c.source, "old.txt"));
        EXPECT_EQ("", dir.Read("bin/old.txt"));
        std::remove(dir.Path("bin/new.txt").c_str());
        EXPECT_EQ(0, CDesEnc(c.key).DecryptFile(c.source, "new.txt"));
        EXPECT_TRUE(dir.Exists("bin/new.txt"));
        EXPECT_EQ("", dir.Read("bin/new.txt"));
    }
    // With no source to open, neither direction may touch the target, so the older text has to
    // survive both calls.
    dir.Write("bin/old.txt", "kept");
    EXPECT_EQ(0, CDesEnc("0123456789abcdef").DecryptFile("missing.bin", "old.txt"));
    EXPECT_EQ("kept", dir.Read("bin/old.txt"));
    EXPECT_EQ(0, CDesEnc("0123456789abcdef").EncryptFile("missing.bin", "old.txt"));
    EXPECT_EQ("kept", dir.Read("bin/old.txt"));
}

TEST_F(DesFileTest, KeysDifferingInTheHighBitAreToldApartByTheKeyCheck)
{
    dir.Write("bin/plain.bin", Plain(40));
    ASSERT_EQ(1, CDesEnc("abcdefgh").EncryptFile("plain.bin", "cipher.bin"));
    // Both keys give the same round keys, so the blocks themselves would decipher correctly. The
    // stored key bytes still differ in the top bit of the last character, and that makes the call
    // refuse.
    EXPECT_EQ(0, CDesEnc("abcdefg\xE8").DecryptFile("cipher.bin", "back.bin"));
}

TEST_F(DesFileTest, LongerSourceIsCutToThePlainSize)
{
    dir.Write("bin/plain.bin", Plain(13));
    CDesEnc des("key");
    ASSERT_EQ(1, des.EncryptFile("plain.bin", "cipher.bin"));
    std::string cipher = dir.Read("bin/cipher.bin");
    // 13 bytes are stored as 24 + 16 = 40, and 16 more are added here. Surplus bytes are no reason
    // to refuse, unlike missing ones; the recorded size of 13 decides where the output ends.
    dir.Write("bin/long.bin", cipher + std::string(16, 'z'));
    ASSERT_EQ(1, des.DecryptFile("long.bin", "back.bin"));
    EXPECT_EQ(Plain(13), dir.Read("bin/back.bin"));
}

} // namespace

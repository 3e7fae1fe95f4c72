// The block files read at a reload: the first byte picks the file that the
// rest of the input replaces; the others stay valid.
#include "FuzzSupport.h"

#include "marketdata/Blocks.h"

namespace {

// The order matters: a seed's first byte is an index into this list, so a new entry belongs at the
// end.
const char* const kFiles[] = {
    "cfg/Block/BlockType.idx",
    "cfg/Block/Block7.idx",
    "cfg/Block/700.dat",
    "cfg/blocks.ini",
    "user/blocks.ini",
    "cfg/hs300w.ini",
};
constexpr size_t kFileCount = sizeof kFiles / sizeof kFiles[0];

std::string TypeFile() { return SeedBytes().u32(1).u8(7).text("\xB5\xD8\xC7\xF8", 36); }
// Shares the 7 with TypeFile and the 700 with MemberFile; the same numbers appear in the file
// names.
std::string IndexFile() { return SeedBytes().u8(7).u32(1).u32(2).u32(700).text("B0", 17).u32(1).u32(701).text("B1", 17).u32(1); }
std::string MemberFile()
{
    return SeedBytes().u8(0).u32(700).u16(2).u16(1000).text("600000", 21).u16(1000).text("600036", 21);
}
std::string UserBlocks() { return "[FileInfo]\r\nVersion=1\r\n\r\n[Mine]\r\nList=1000,600000;1000,600036\r\n"; }

} // namespace

std::vector<std::string> FuzzSeeds()
{
    // Built by count and character, because a literal holding just a zero byte would convert to an
    // empty string and lose the selector.
    return {
        std::string(1, '\0') + TypeFile(),
        std::string(1, '\1') + IndexFile(),
        std::string(1, '\2') + MemberFile(),
        std::string(1, '\3') + UserBlocks(),
        std::string(1, '\4') + "[Mine]\r\n0=1000,600000\r\n1=1000,600036\r\n",
        std::string(1, '\5') + "[000300]\r\n600000=0.85\r\n600036=1.2\r\n",
    };
}

void FuzzSetUp() { LoadStandardMarkets(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The previous input may have left its bytes in one of these five, so they are rewritten each
    // time.
    FuzzWrite("cfg/Block/BlockType.idx", TypeFile());
    FuzzWrite("cfg/Block/Block7.idx", IndexFile());
    FuzzWrite("cfg/Block/700.dat", MemberFile());
    FuzzWrite("cfg/blocks.ini", UserBlocks());
    FuzzWrite("user/blocks.ini", UserBlocks());
    // Comes after the valid files so that it wins. A first byte of 8 gives 8 % 6 = 2, the member
    // file; a one-byte input supplies no content at all.
    FuzzWrite(kFiles[data[0] % kFileCount], data + 1, size - 1);
    TBlockGroup::Reload();
    return 0;
}

// The whole-file cipher: a file of any bytes deciphered under a short and a
// long key.
#include "FuzzSupport.h"

#include "foundation/DesEnc.h"
#include "platform/File.h"

namespace {

const char* const kKeys[] = {"fuzz", "fuzzkey-of-16chr"};

} // namespace

std::vector<std::string> FuzzSeeds()
{
    std::vector<std::string> seeds;
    int n = 0;
    for (const char* key : kKeys) {
        const std::string plain = "plain text of seed " + std::to_string(n);
        FuzzWrite("bin/plain", plain);
        CDesEnc(key).EncryptFile("plain", "sealed");
        std::string sealed;
        ReadFileWhole("sealed", sealed);
        seeds.push_back(std::string(1, char(n++)) + sealed);
    }
    return seeds;
}

void FuzzSetUp() {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    FuzzWrite("bin/sealed", data + 1, size - 1);
    CDesEnc(kKeys[data[0] % 2]).DecryptFile("sealed", "opened");
    return 0;
}

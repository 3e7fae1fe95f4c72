// Indicator stores: the input, enciphered as the program stores it, is read
// as the system store.
#include "FuzzSupport.h"

#include "foundation/DesEnc.h"
#include "formula/KtIndex.h"
#include "formula/KtIndexManager.h"
#include "platform/File.h"

namespace {

// Each input is enciphered into the system store's path and read back by a fresh CKtIndexManager,
// so its bytes meet the store reader as deciphered text. The same key must serve CDesEnc and the
// manager's paths, or ReadStore would see noise in place of the input.
constexpr const char* kKey = "fuzzkey";

void UsePaths(CKtIndexManager& m)
{
    m.paths.system = "..\\cfg\\fzindexs.dat";
    m.paths.user = "..\\user\\fzindexu.dat";
    m.paths.work = ".\\fzkit.dat";
    m.paths.key = kKey;
}

} // namespace

std::vector<std::string> FuzzSeeds()
{
    CKtIndexManager m;
    UsePaths(m);
    auto* group = new CKtIndexGroup("Trend");
    for (const char* formula : {"MA1:MA(C,N);", "X:EMA(C,N);STICKLINE(C>O,O,C,2,0);"}) {
        auto* k = new CKtIndex();
        std::snprintf(k->name, sizeof k->name, "K%zu", std::strlen(formula));
        CKtIndexParam p{};
        std::strcpy(p.name, "N");
        p.min = 1, p.max = 100, p.defaultValue = 9, p.step = 1, p.value = 12;
        k->AddParam(p);
        k->Compile(formula, true);
        k->SetNotes("notes");
        group->AddIndex(k);
    }
    m.AddGroup(group);
    m.WriteStoreFile(true);
    // The store on disk is enciphered, so the seed is its deciphered text, which the target
    // enciphers again. The second seed is the first 11 bytes of it, a store cut short.
    CDesEnc(kKey).DecryptFile(m.paths.system.c_str(), "plain");
    std::string plain;
    ReadFileWhole("plain", plain);
    return {plain, plain.substr(0, 11)};
}

void FuzzSetUp() {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzWrite("bin/plain", data, size);
    CDesEnc(kKey).EncryptFile("plain", "..\\cfg\\fzindexs.dat");
    CKtIndexManager m;
    UsePaths(m);
    m.ReadStore();
    return 0;
}

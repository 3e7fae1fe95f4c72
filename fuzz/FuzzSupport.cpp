#include "FuzzSupport.h"

#include "marketdata/DataIO.h"
#include "marketdata/MarketFixture.h"
#include "platform/App.h"
#include "platform/MessageBox.h"
#include "platform/Win.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace {

std::unique_ptr<TempFolder> g_folder;
std::unique_ptr<TDataIO> g_io;

// Corpus folders named on the command line become absolute before the
// working folder moves; the first one is where the seeds go.
std::string AbsoluteCorpus(int argc, char** argv)
{
    std::string first;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-')
            continue;
        const fs::path corpus = fs::absolute(argv[i]);
        argv[i] = strdup(corpus.c_str());
        if (first.empty())
            first = corpus.string();
    }
    return first;
}

// Seeds are written only into an empty (or new) corpus folder.
void PlantSeeds(const std::string& corpus)
{
    if (corpus.empty())
        return;
    std::error_code ec;
    fs::create_directories(corpus, ec);
    if (!fs::is_directory(corpus) || !fs::is_empty(corpus))
        return;
    int n = 0;
    for (const std::string& seed : FuzzSeeds()) {
        std::ofstream out(fs::path(corpus) / ("seed-" + std::to_string(n++)), std::ios::binary);
        out.write(seed.data(), std::streamsize(seed.size()));
    }
}

} // namespace

const std::string& FuzzRoot() { return g_folder->Root(); }

void FuzzWrite(const std::string& rel, const void* data, size_t size)
{
    g_folder->Write(rel, std::string(static_cast<const char*>(data), size));
}

void LoadStandardMarkets(const std::function<void()>& change)
{
    g_io.reset();
    fixture::ResetMarketState();
    UserFolder = "..\\user\\";
    fixture::WriteStandardTable(*g_folder);
    if (change)
        change();
    CurrentBarTime = MakeBarTime(2024, 3, 6, 2, 0);
    g_io = std::make_unique<TDataIO>(nullptr);
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    const std::string corpus = AbsoluteCorpus(*argc, *argv);
    g_folder = std::make_unique<TempFolder>();
    if (chdir(g_folder->Bin().c_str()) != 0)
        std::abort();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    PlatformInit(0, nullptr);
    // A message box would wait for a person: answer it at once.
    SetMessageBoxHook([](const MessageBoxCall&) { return IDOK; });
    std::atexit([] {
        g_io.reset();
        g_folder.reset();
    });
    FuzzSetUp();
    PlantSeeds(corpus);
    return 0;
}

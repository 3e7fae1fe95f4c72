// The F10 pages' settings: which markets have F10 pages, under which market
// code the F10 server knows them, and which F10 server to ask; the day cache
// of the server's answers and the reading of those answers.
#pragma once

#include "marketdata/MarketTypes.h"

#include <cstdint>
#include <map>
#include <string>

struct F10Option {
    std::map<uint16_t, uint16_t> marketMap; // market id -> F10 market code
    char server[20] = {};                   // empty until a server is chosen
};

// The one instance, from start-up to exit.
F10Option& GetF10Option();

// Reads "..\cfg\F10Info.ini": the market map, and a server of the network
// type (1 telecom, 2 netcom) picked at random; without one the address stays.
bool LoadF10Options(F10Option& option, int network);

// The login button chooses the F10 server of the selected server's network.
void ChooseF10Server(int network);

// One title of an instrument's F10 pages.
struct F10TitleEntry {
    static constexpr int kTitleSize = 144; // 143 bytes and the NUL
    char title[kTitleSize];
    int32_t pageId;
};
constexpr int kF10TitleCount = 16;

// UTF-8 text (XML answers) into GBK. Bytes that are not valid UTF-8 are
// dropped and the valid text around them kept.
class ConVertUtf8ToChar {
public:
    bool Convert(const std::string& utf8);
    void Release();
    const std::string& Output() const { return output_; }

private:
    std::string output_;
};
ConVertUtf8ToChar& F10Converter();

// Keeps the valid UTF-8 sequences of text, drops the rest.
std::string DropInvalidUtf8(const std::string& text);

// A code may name a cache folder: not empty, ".", "..", and without
// slashes, backslashes or control characters.
bool IsPlainFolderName(const std::string& code);
// Percent-escapes all but letters, digits and "-_.~", for a query.
std::string QueryEscape(const std::string& text);

// True when the file is missing or was last written on another local date.
bool IsF10CacheStale(const std::string& path);

// The code under which an instrument's F10 answers are cached: four
// characters in markets of type 1, the whole code elsewhere. Empty when the
// instrument or its market is unknown, or when the code is not a plain
// folder name (nothing may be fetched or cached for it then).
std::string F10CodeOf(STKPTR stock);
// "<user folder>Data\<market folder>\base\<F10 code>\", made on demand; empty
// as above.
std::string F10CacheFolder(STKPTR stock);

// Fills titles (cleared first) for the instrument from the cache or the F10
// server. False when the market has no F10 pages, no server or link is
// there for a stale cache, the fetch fails or the answer is no XML.
bool LoadF10Titles(STKPTR stock, F10TitleEntry (&titles)[kF10TitleCount]);
// Leaves the GBK text of the page in F10Converter().Output().
bool LoadF10Page(STKPTR stock, int32_t pageId);

// The fetch itself, replaceable by tests and the program alike:
// HttpGetToFile by default.
using F10Fetcher = int (*)(const char* host, const char* path, const char* target, uint32_t timeoutMs);
F10Fetcher SetF10Fetcher(F10Fetcher fetcher);
// Whether the request/response link is up; by default the quote link exists.
using F10LinkCheck = bool (*)();
F10LinkCheck SetF10LinkCheck(F10LinkCheck check);

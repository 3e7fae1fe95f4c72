#include "views/F10Source.h"

#include "client/ServerLinks.h"
#include "client/WebNews.h"
#include "foundation/FileHelpers.h"
#include "foundation/TextSplitter.h"
#include "foundation/UserFolder.h"
#include "marketdata/MarketLookup.h"
#include "platform/File.h"
#include "platform/Ini.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "views/InfoText.h"
#include "views/XmlTree.h"

#include <ctime>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr char kF10Info[] = "..\\cfg\\F10Info.ini";
constexpr uint32_t kTitleTimeoutMs = 3000;
constexpr uint32_t kPageTimeoutMs = 1500;
constexpr char kRequestHead[] = "MsgClient//MsgWebClient.aspx?user=xxx&license=80706";

F10Fetcher g_fetcher = &HttpGetToFile;
bool QuoteLinkUp() { return g_pNormalClnt != nullptr; }
F10LinkCheck g_linkCheck = &QuoteLinkUp;

// The length of the valid UTF-8 sequence at p (n bytes left), 0 when none.
size_t Utf8SequenceAt(const unsigned char* p, size_t n)
{
    const unsigned char c = p[0];
    size_t len = 0;
    uint32_t cp = 0;
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (n < len)
        return 0;
    for (size_t i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = cp << 6 | (p[i] & 0x3F);
    }
    const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    return overlong || surrogate || cp > 0x10FFFF ? 0 : len;
}

} // namespace

std::string QueryEscape(const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// A code names a cache folder: it must not climb out or name another one.
bool IsPlainFolderName(const std::string& code)
{
    if (code.empty() || code == "." || code == "..")
        return false;
    for (unsigned char c : code)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F)
            return false;
    return true;
}

namespace {

// The instrument's market and name entry, and its F10 market code; false
// when any is missing.
bool F10Target(STKPTR stock, TMarketData*& market, NameTableEntry*& entry, uint16_t& f10Market)
{
    market = stock.IsValid() ? GetMarket(stock.market) : nullptr;
    entry = market ? GetCodeRecord(stock) : nullptr;
    if (!entry)
        return false;
    const auto& map = GetF10Option().marketMap;
    auto it = map.find(market->info.id);
    if (it == map.end())
        return false;
    f10Market = it->second;
    return true;
}

std::string WholeCode(const NameTableEntry& e) { return std::string(e.code, strnlen(e.code, sizeof e.code)); }

std::unique_ptr<XmlElement> ReadAnswer(const std::string& path)
{
    std::string bytes;
    if (!ReadFileWhole(path, bytes))
        return nullptr;
    return ParseXmlTree(DropInvalidUtf8(bytes));
}

} // namespace

F10Option& GetF10Option()
{
    static F10Option option;
    return option;
}

bool LoadF10Options(F10Option& option, int network)
{
    char section[1024];
    const uint32_t n = GetPrivateProfileSection("MktMap", section, sizeof section, kF10Info);
    for (const char* line = section; line < section + n && *line; line += std::strlen(line) + 1) {
        std::vector<std::string> parts;
        SplitText(line, "=", parts);
        if (parts.size() < 2)
            continue;
        const long code = std::strtol(parts[1].c_str(), nullptr, 10);
        if (code <= 0 || code > 0xFFFF)
            continue;
        option.marketMap[static_cast<uint16_t>(std::strtol(parts[0].c_str(), nullptr, 10))] =
            static_cast<uint16_t>(code);
    }

    std::vector<std::string> candidates;
    for (int i = 0;; ++i) {
        const std::string index = std::to_string(i);
        char address[20];
        GetPrivateProfileString("Server", ("Address" + index).c_str(), "", address, sizeof address, kF10Info);
        if (!address[0])
            break;
        if (GetPrivateProfileInt("Server", ("Network" + index).c_str(), 1, kF10Info) == network)
            candidates.push_back(address);
    }
    if (!candidates.empty()) {
        static std::minstd_rand pick(std::random_device{}());
        CopyAnsiToBuffer(candidates[pick() % candidates.size()], option.server, sizeof option.server);
    }
    return true;
}

void ChooseF10Server(int network) { LoadF10Options(GetF10Option(), network); }

F10Fetcher SetF10Fetcher(F10Fetcher fetcher)
{
    F10Fetcher old = g_fetcher;
    g_fetcher = fetcher ? fetcher : &HttpGetToFile;
    return old;
}

F10LinkCheck SetF10LinkCheck(F10LinkCheck check)
{
    F10LinkCheck old = g_linkCheck;
    g_linkCheck = check ? check : &QuoteLinkUp;
    return old;
}

std::string DropInvalidUtf8(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t at = 0; at < text.size();) {
        const size_t len = Utf8SequenceAt(p + at, text.size() - at);
        if (len == 0) {
            ++at;
            continue;
        }
        out.append(text, at, len);
        at += len;
    }
    return out;
}

bool ConVertUtf8ToChar::Convert(const std::string& utf8)
{
    output_ = Utf8ToGbk(DropInvalidUtf8(utf8));
    return true;
}

void ConVertUtf8ToChar::Release() { std::string().swap(output_); }

ConVertUtf8ToChar& F10Converter()
{
    static ConVertUtf8ToChar converter;
    return converter;
}

bool IsF10CacheStale(const std::string& path)
{
    int64_t micros = 0;
    if (!GetFileWriteTime(path, micros))
        return true;
    const std::time_t written = static_cast<std::time_t>(micros / 1000000);
    std::tm file{};
    if (!localtime_r(&written, &file))
        return true;
    SYSTEMTIME now;
    GetLocalTime(&now);
    return file.tm_year + 1900 != now.wYear || file.tm_mon + 1 != now.wMonth || file.tm_mday != now.wDay;
}

std::string F10CodeOf(STKPTR stock)
{
    TMarketData* market = stock.IsValid() ? GetMarket(stock.market) : nullptr;
    NameTableEntry* entry = market ? GetCodeRecord(stock) : nullptr;
    if (!entry)
        return {};
    std::string code = WholeCode(*entry);
    if (market->info.type == 1)
        code = code.substr(0, 4);
    return IsPlainFolderName(code) ? code : std::string();
}

std::string F10CacheFolder(STKPTR stock)
{
    const std::string code = F10CodeOf(stock);
    if (code.empty())
        return {};
    TMarketData* market = GetMarket(stock.market);
    const std::string base = UserFolder + "Data\\" + market->info.folder + "\\base";
    CreateDirectory(base);
    CreateDirectory(base + "\\" + code);
    return base + "\\" + code + "\\";
}

namespace {

struct F10Request {
    const NameTableEntry* entry = nullptr;
    uint16_t f10Market = 0;
    std::string path; // the cache file
};

// The instrument's F10 market code and cache file; false when it has none.
bool PrepareF10Request(STKPTR stock, const std::string& file, F10Request& r)
{
    TMarketData* market = nullptr;
    NameTableEntry* entry = nullptr;
    if (!F10Target(stock, market, entry, r.f10Market))
        return false;
    const std::string folder = F10CacheFolder(stock);
    if (folder.empty())
        return false;
    r.entry = entry;
    r.path = folder + file;
    return true;
}

} // namespace

bool LoadF10Titles(STKPTR stock, F10TitleEntry (&titles)[kF10TitleCount])
{
    std::memset(titles, 0, sizeof titles);
    F10Request r;
    if (!PrepareF10Request(stock, "F10_tit.ids", r))
        return false;
    const std::string& path = r.path;
    const NameTableEntry* entry = r.entry;
    const uint16_t f10Market = r.f10Market;
    if (IsF10CacheStale(path)) {
        const F10Option& option = GetF10Option();
        if (!option.server[0] || !g_linkCheck())
            return false;
        const std::string request = std::string(kRequestHead) + "&type=idx&subtype=0&market=" +
                                    std::to_string(f10Market) + "&code=" + QueryEscape(WholeCode(*entry));
        if (!g_fetcher(option.server, request.c_str(), path.c_str(), kTitleTimeoutMs))
            return false;
    }
    const std::unique_ptr<XmlElement> root = ReadAnswer(path);
    if (!root)
        return false;
    // The server sends more than the table holds at times: the rest is dropped.
    int n = 0;
    for (const auto& index : root->children) {
        if (n == kF10TitleCount)
            break;
        const XmlElement* title = index->name == "Index" ? index->Child("Title") : nullptr;
        if (!title)
            continue;
        ConVertUtf8ToChar& converter = F10Converter();
        if (!converter.Convert(title->text))
            return false;
        const std::string text = CutGbk(converter.Output(), F10TitleEntry::kTitleSize - 1);
        std::memcpy(titles[n].title, text.data(), text.size());
        auto id = index->attributes.find("ID");
        titles[n].pageId = id == index->attributes.end() ? 0 : std::atoi(id->second.c_str());
        ++n;
    }
    return true;
}

bool LoadF10Page(STKPTR stock, int32_t pageId)
{
    F10Request r;
    if (!PrepareF10Request(stock, "F10_" + std::to_string(pageId) + ".ids", r))
        return false;
    const std::string& path = r.path;
    const NameTableEntry* entry = r.entry;
    const uint16_t f10Market = r.f10Market;
    if (IsF10CacheStale(path)) {
        const std::string request = std::string(kRequestHead) + "&type=txt&subtype=0&market=" +
                                    std::to_string(f10Market) + "&code=" + QueryEscape(WholeCode(*entry)) +
                                    "&no=" + std::to_string(pageId);
        if (!g_fetcher(GetF10Option().server, request.c_str(), path.c_str(), kPageTimeoutMs))
            return false;
    }
    const std::unique_ptr<XmlElement> root = ReadAnswer(path);
    if (!root)
        return false;
    const XmlElement* news = root->name == "News" ? root.get() : nullptr;
    const XmlElement* content = news ? news->Child("Content") : nullptr;
    if (!content) {
        F10Converter().Release();
        return true;
    }
    return F10Converter().Convert(content->text);
}

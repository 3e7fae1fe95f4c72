/*
 * Loads the table of markets and keeps the instrument tables of each one in memory. LoadMarketInfo
 * must succeed first, as the descriptors it prepares size and describe every TMarketData. A market
 * then allocates arrays of its capacity, all indexed by an instrument's position in the name
 * table, and LoadMarketTables fills them from cache files or asks QuoteLink for a download. STKPTR
 * handles find their group through the global Markets array, and the destructor writes quotes and
 * finance records back for the next offline start.
 */
#include "marketdata/MarketData.h"

#include "foundation/ConfigureMgr.h"
#include "foundation/DisplaySettings.h"
#include "foundation/EMem.h"
#include "foundation/FileHelpers.h"
#include "foundation/LatencyRecorder.h"
#include "foundation/MarketTableInfo.h"
#include "foundation/UserFolder.h"
#include "foundation/WorkDayMgr.h"
#include "marketdata/Bonds.h"
#include "marketdata/TradingPeriods.h"
#include "platform/Crash.h"
#include "platform/File.h"
#include "platform/Ini.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

uint8_t MarketCount = 0;
// A slot may be null even below MarketCount, so readers test the pointer as well as the index.
TMarketData* Markets[kMaxMarkets] = {};
MarketInfoRecord MarketInfoTable[kMaxMarkets] = {};
int32_t MarketReloading = 0;
int32_t MarketDataStatus = 0;
char BondFuturesCodes[4][21] = {};
ContractMapListType ContractMapList = {};
// Null means offline. RequestNameTable also resets it when a request fails, which takes every
// market offline, not just the one that asked.
QuoteLinkHooks* QuoteLink = nullptr;

namespace {

template <size_t N>
void Terminate(char (&text)[N])
{
    text[N - 1] = 0;
}

// Cache paths are built from these names, so they must stay inside the
// market's own folder.
bool IsPlainName(const char* name)
{
    // An empty name or dots would make DataFolder point at the shared data folder or its parent,
    // where DeleteDayFolders would then delete.
    if (!name[0] || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return false;
    return std::strpbrk(name, "\\/:") == nullptr;
}

std::string Describe(int market, const char* what)
{
    return u8"市场信息文件 mkinfo.cfg 第 "_gbk + std::to_string(market + 1) + u8" 个市场："_gbk + what;
}

// Times to minutes, counts clamped to the tables, texts terminated; the
// error names the first thing that makes the descriptor unusable.
bool PrepareDescriptor(int m, MarketInfoRecord& r, std::string& error)
{
    Terminate(r.name);
    Terminate(r.folder);
    Terminate(r.extension);
    if (!IsPlainName(r.folder) || !IsPlainName(r.extension)) {
        error = Describe(m, u8"目录名或扩展名无效"_gbk.c_str());
        return false;
    }
    // Converted in place, so a record may pass through here only once: 1530 becomes 930 minutes,
    // and a second pass would read that as 9:30 and make it 570.
    r.dayStart = static_cast<uint16_t>(HhmmToMinutes(r.dayStart));
    r.dayEnd = static_cast<uint16_t>(HhmmToMinutes(r.dayEnd));
    if (r.dayStart > kMaxDayMinutes || r.dayEnd > kMaxDayMinutes) {
        error = Describe(m, u8"交易日时段超出范围"_gbk.c_str());
        return false;
    }
    r.groupCount = r.groupCount < kMaxGroups ? r.groupCount : kMaxGroups; // packed: no references
    for (int g = 0; g < r.groupCount; ++g) {
        MarketGroup& grp = r.groups[g];
        Terminate(grp.name);
        grp.periodCount = static_cast<uint8_t>(GroupPeriodCount(grp));
        int minutes = 0;
        for (int p = 0; p < grp.periodCount; ++p) {
            grp.periodBegin[p] = static_cast<uint16_t>(HhmmToMinutes(grp.periodBegin[p]));
            grp.periodEnd[p] = static_cast<uint16_t>(HhmmToMinutes(grp.periodEnd[p]));
            // A period must have a length, and periods must rise without overlap. One may begin in
            // the minute the previous one ends.
            const bool ordered = grp.periodBegin[p] < grp.periodEnd[p] &&
                                 (p == 0 || grp.periodEnd[p - 1] <= grp.periodBegin[p]);
            if (!ordered || grp.periodEnd[p] > kMaxDayMinutes) {
                error = Describe(m, u8"交易时段顺序错误，分组 "_gbk.c_str()) + grp.name;
                return false;
            }
            minutes += grp.periodEnd[p] - grp.periodBegin[p];
        }
        // The day's trend holds one point per minute of a day at most.
        if (minutes > kMinutesPerDay) {
            error = Describe(m, u8"交易分钟数超过一天，分组 "_gbk.c_str()) + grp.name;
            return false;
        }
    }
    return true;
}

// What the calendar and the zone conversions read of the table.
class StoreTableInfo : public MarketTableInfo {
public:
    // The qualifier is needed because the method's own name hides the global.
    int MarketCount() const override { return ::MarketCount; }
    const char* FolderName(int m) const override { return MarketInfoTable[m].folder; }
    // Relies on the converted table: a day end of 2630 is stored as 1590 minutes, past the 1440 of
    // one day, so the session runs over midnight.
    bool HasNightSession(int m) const override { return MarketInfoTable[m].dayEnd >= kMinutesPerDay; }
    int TimeZone(int m) const override { return MarketInfoTable[m].timeZone; }
    CTimeFields TradingDay(int m) const override
    {
        // The calendar may ask before the market's store exists; it then gets default time fields.
        if (Markets[m])
            return Markets[m]->GetTradingDay();
        return CTimeFields();
    }
};

// The settings' answer to "what kind of instrument is this handle".
bool InstrumentTypesOf(int32_t instrument, int& marketType, int& groupType)
{
    const STKPTR p(instrument); // valid only for an instrument of a loaded name table
    const MarketGroup* group = p.IsValid() ? Markets[p.market]->Group(p.group) : nullptr;
    if (!group)
        return false;
    marketType = Markets[p.market]->info.type;
    groupType = group->type;
    return true;
}

std::string CodeOfEntry(const NameTableEntry* entry)
{
    // The length is bounded by the array, so a code that fills it without a terminator is still
    // read correctly.
    return std::string(entry->code, strnlen(entry->code, sizeof entry->code));
}

// Returns raw memory or null: no constructors run, and the block has to be released with EMemFree.
template <class T>
T* AllocArray(size_t n)
{
    return static_cast<T*>(EMemAlloc(n * sizeof(T)));
}

// FindCodeIndex compares whole strings, so a code padded with blanks would not match without this.
// Blanks at the front or in the middle stay.
void TrimTrailingBlanks(char* text, size_t size)
{
    size_t n = strnlen(text, size);
    while (n > 0 && text[n - 1] == ' ')
        text[--n] = 0;
}

} // namespace

// Reads and checks the file in a buffer of its own, so that on failure the old table, the count
// and the installed readers stay as they were. error may be null.
bool LoadMarketInfo(std::string* error)
{
    // Static because its address is handed to InstallMarketTableInfo and must outlive this call.
    static StoreTableInfo tableInfo;
    auto fail = [&](std::string text) {
        if (error)
            *error = std::move(text);
        return false;
    };
    const int h = EFileOpen("..\\cfg\\mkinfo.cfg", "rb");
    if (h == -1)
        return fail(u8"无法打开市场信息文件 mkinfo.cfg。"_gbk);
    auto file = std::make_unique<MarketInfoFile>();
    const int got = EFileRead(h, file.get(), sizeof(MarketInfoFile), 1);
    EFileClose(h);
    // The read reports bytes, not items. A file of another length has another record layout or is
    // cut short, and is refused.
    if (got != static_cast<int>(sizeof(MarketInfoFile)))
        return fail(u8"市场信息文件 mkinfo.cfg 长度错误："_gbk + std::to_string(got) + u8" 字节，应为 "_gbk +
                    std::to_string(sizeof(MarketInfoFile)) + u8" 字节。"_gbk);
    // Only the low byte of the stored count is used, capped at the size of the table.
    const int count = std::min<int>(file->count & 0xFF, kMaxMarkets);
    std::string why;
    for (int m = 0; m < count; ++m)
        if (!PrepareDescriptor(m, file->records[m], why))
            return fail(why);
    // Only a whole, sound file replaces the table.
    std::memcpy(MarketInfoTable, file->records, sizeof MarketInfoTable);
    // Records past the count were copied without being prepared, so only indices below MarketCount
    // hold terminated names and times in minutes.
    MarketCount = static_cast<uint8_t>(count);
    InstallMarketTableInfo(&tableInfo);
    SetInstrumentTypesReader(InstrumentTypesOf);
    TimeRecorder::SetCodeOf(CodeOfEntry);
    return true;
}

// Resetting the count is enough, as entries past it are not read.
void ClearContractMapList() { ContractMapList.count = 0; }

bool IsContractMapMarket(uint8_t market)
{
    const uint32_t* begin = ContractMapList.markets;
    const uint32_t* end = begin + ContractMapList.count;
    return std::find(begin, end, uint32_t{market}) != end;
}

// Adds a market at most once and keeps the order of the calls; when the list is full the market is
// dropped silently.
void AddContractMapMarket(uint8_t market)
{
    if (ContractMapList.count < kMaxMarkets && !IsContractMapMarket(market))
        ContractMapList.markets[ContractMapList.count++] = market;
}

// Lists the configured markets in the order of the setting. Needs the loaded market table, because
// the setting holds market ids and the list holds indices. It has to run before the markets are
// constructed: those of type 1 append themselves and would take the earlier places.
void LoadContractMapPriority()
{
    char text[1025];
    GetPrivateProfileString("Option", "ContractMapPriority", "", text, sizeof text, "..\\cfg\\Trading.ini");
    std::vector<std::string> ids;
    SplitQuoted(text, ",", ids);
    for (const std::string& id : ids) {
        const int value = std::atoi(id.c_str());
        for (int m = 0; value >= 0 && m < MarketCount; ++m)
            if (MarketInfoTable[m].id == value) {
                AddContractMapMarket(static_cast<uint8_t>(m));
                break;
            }
    }
}

// ---- STKPTR ----

namespace {
// 255 stands for no group: the market is not loaded or the instrument lies outside its name table.
uint8_t DeriveGroup(uint8_t market, uint16_t instrument)
{
    if (market >= MarketCount || !Markets[market] || instrument >= Markets[market]->count)
        return 255;
    return Markets[market]->GroupOfInstrument(instrument);
}
} // namespace

// The market is in the low byte and the index in the upper 16 bits; bits 8 to 15 are ignored and
// the group is looked up instead. 0x00050102 gives market 2, index 5.
STKPTR::STKPTR(int32_t packed)
    : market(static_cast<uint8_t>(packed)), index(static_cast<uint16_t>(static_cast<uint32_t>(packed) >> 16))
{
    group = DeriveGroup(market, index);
}

// The group argument is ignored; the name table decides, so callers may pass 0.
STKPTR::STKPTR(uint8_t marketIndex, uint8_t, uint16_t instrument) : market(marketIndex), index(instrument)
{
    group = DeriveGroup(market, index);
}

// Takes the group from the entry itself, so it works without the market being in Markets.
STKPTR::STKPTR(const NameTableEntry& e) : market(e.market), group(e.group), index(e.index) {}

// ---- TMarketData ----

TMarketData::TMarketData(uint8_t index, const MarketInfoRecord* descriptor)
    : marketIndex(index < kMaxMarkets ? index : 0), marketId(descriptor->id), capacity(descriptor->capacity),
      info(*descriptor)
{
    // Must come before the allocations, since membership in the list decides whether the market
    // gets a trade code array.
    if (info.type == 1)
        AddContractMapMarket(marketIndex);
    MakeDirPath((UserFolder + "data").c_str());

    names = AllocArray<NameTableEntry>(capacity);
    if (IsContractMapMarket(marketIndex))
        tradeCodes = AllocArray<TradeCodeEntry>(capacity);
    quotes = AllocArray<RealQuoteRecord>(capacity);
    if (IsStockExchange())
        finance = AllocArray<FinanceRecord>(capacity);
    bondInfo = AllocArray<BondInfoRecord>(capacity);
    bondValues = AllocArray<BondValueRecord>(capacity);
    recent = AllocArray<RecentPrices>(capacity);
    // Only these arrays are required. Finance and trade codes are null for markets that do not use
    // them and are tested at each use. A market with this status stays constructed, but loading
    // and clearing refuse to work on it.
    if (!names || !quotes || !bondInfo || !recent) {
        status = MARKET_STATUS_NO_MEMORY;
        return;
    }
    // info is the market's own copy of the descriptor, so the points are stored here and not in
    // the shared table.
    for (int g = 0; g < GroupCount(); ++g) {
        const auto points = GroupPointsPerDay(info.groups[g]);
        info.groups[g].pointsPerDay = points;
        if (points > maxPoints)
            maxPoints = points;
    }
    avgSet = GetPrivateProfileInt("AVGSET", info.folder, 0, "..\\cfg\\mktcfgEx.ini");
    // Tick files never outlive a run.
    DeleteDayFolders(false);
}

// Quotes and finance records are saved before their memory goes; the other arrays are only freed.
// After a failed allocation some pointers are null, hence the tests.
TMarketData::~TMarketData()
{
    if (quotes)
        WriteRecords("real", quotes, sizeof(RealQuoteRecord));
    if (finance)
        WriteRecords("Finance", finance, sizeof(FinanceRecord));
    for (void* p : {static_cast<void*>(names), static_cast<void*>(tradeCodes), static_cast<void*>(quotes),
                    static_cast<void*>(finance), static_cast<void*>(bondInfo), static_cast<void*>(bondValues),
                    static_cast<void*>(recent)})
        if (p)
            EMemFree(p);
}

std::string TMarketData::DataFolder() const { return UserFolder + "data\\" + info.folder; }

std::string TMarketData::CachePath(const char* name) const
{
    return DataFolder() + "\\" + name + "." + info.extension;
}

uint16_t TMarketData::MinuteToPoint(uint16_t minute, int group) const
{
    const MarketGroup* g = Group(group);
    return g ? GroupMinuteToPoint(*g, minute) : 0;
}

uint16_t TMarketData::PointToMinute(uint16_t point, int group) const
{
    const MarketGroup* g = Group(group);
    return g ? GroupPointToMinute(*g, point) : 0;
}

uint16_t TMarketData::PointsPerDay(int group) const
{
    const MarketGroup* g = Group(group);
    return g ? GroupPointsPerDay(*g) : 0;
}

// An instrument outside the table is given the last group; in a market without groups the value
// wraps to 255. DeriveGroup checks the range first and so does not get this fallback.
uint8_t TMarketData::GroupOfInstrument(uint16_t instrument) const
{
    if (!names || instrument >= count)
        return static_cast<uint8_t>(GroupCount() - 1);
    return names[instrument].group;
}

const MarketGroup* TMarketData::GetGroupOf(const NameTableEntry* entry) const
{
    return entry ? Group(entry->group) : nullptr;
}

// Linear search that ignores ASCII case. The first of several equal codes wins, and -1 means not
// found.
int TMarketData::FindCodeIndex(const char* code) const
{
    if (!names || !code)
        return -1;
    for (int i = 0; i < count; ++i)
        if (StrICmpAscii(names[i].code, code) == 0)
            return i;
    return -1;
}

STKPTR TMarketData::NextInstrument(STKPTR p) const
{
    if (p.market != marketIndex || count == 0)
        return p;
    // Wraps at the end: with 3 instruments, index 2 goes to 0. The sum is an int, so the largest
    // 16-bit index does not overflow before the comparison.
    return STKPTR(marketIndex, 0, static_cast<uint16_t>(p.index + 1 < count ? p.index + 1 : 0));
}

STKPTR TMarketData::PrevInstrument(STKPTR p) const
{
    if (p.market != marketIndex || count == 0)
        return p;
    // Index 0 wraps to the last instrument, and so does an index beyond the table: with 3
    // instruments, 7 goes to 2.
    return STKPTR(marketIndex, 0, static_cast<uint16_t>(p.index > 0 && p.index <= count ? p.index - 1 : count - 1));
}

bool TMarketData::IsBondGroup(int group) const
{
    const int t = GroupType(group);
    return t == 102 || t == 202;
}

bool TMarketData::IsOptionGroup(int group) const
{
    const int t = GroupType(group);
    return t >= 110 && t <= 112;
}

bool TMarketData::IsGroupType211(int group) const { return GroupType(group) == 211; }

// The group type alone is not enough: each range counts only together with its market type.
bool TMarketData::IsTradeCodeGroup(int group) const
{
    const int t = GroupType(group);
    return (info.type == 1 && t >= 100 && t <= 102) || (info.type == 5 && t == 204);
}

// Wider than IsBondGroup, as it also takes types 203 and 205. It decides whether LoadMarketTables
// asks for bond values.
bool TMarketData::HasBondGroups() const
{
    for (int g = 0; g < GroupCount(); ++g) {
        const int t = info.groups[g].type;
        if (t == 102 || t == 202 || t == 203 || t == 205)
            return true;
    }
    return false;
}

// ---- cache files ----

void TMarketData::WriteRecords(const char* name, const void* records, size_t size) const
{
    // Without a name table there are no records of this session: the last
    // session's file stays for the next offline start.
    if (count == 0)
        return;
    MakeDirPath(DataFolder().c_str());
    const int h = EFileOpen(CachePath(name).c_str(), "wb");
    if (h == -1)
        return;
    EFileWrite(h, records, static_cast<uint32_t>(size), count);
    // The file ends after exactly count records, the whole multiple that ReadRecords insists on.
    EFileTruncate(h, static_cast<uint32_t>(size * count));
    EFileClose(h);
}

// A file that is not a whole number of records is ignored.
void TMarketData::ReadRecords(const char* name, void* records, size_t size) const
{
    const int h = EFileOpen(CachePath(name).c_str(), "rb");
    if (h == -1)
        return;
    const uint32_t bytes = EFileSize(h);
    if (bytes % size == 0) {
        // Records belong to instruments by position, so no more are read than the name table has:
        // of 50 in the file, a table of 40 takes the first 40. The name table must be loaded
        // before, as a count of 0 reads nothing.
        const uint32_t n = std::min<uint32_t>(bytes / size, count);
        EFileRead(h, records, static_cast<uint32_t>(size), n);
    }
    EFileClose(h);
}

bool TMarketData::LoadNameTable()
{
    if (!names)
        return false;
    const int h = EFileOpen(CachePath("nametbl").c_str(), "rb");
    if (h == -1)
        return false;
    // The division drops a record cut short at the end, and the capacity limit keeps the read
    // inside the array.
    const uint32_t entries = EFileSize(h) / sizeof(NameTableEntry);
    count = static_cast<uint16_t>(std::min<uint32_t>(entries, capacity));
    EFileRead(h, names, sizeof(NameTableEntry), count);
    EFileClose(h);
    for (uint16_t i = 0; i < count; ++i) {
        NameTableEntry& e = names[i];
        // Market and index are set from the position, whatever the file says, because an STKPTR
        // made from an entry copies them unchecked.
        e.market = marketIndex;
        e.index = i;
        e.code[sizeof e.code - 1] = 0;
        e.name[sizeof e.name - 1] = 0;
        TrimTrailingBlanks(e.code, sizeof e.code);
        TrimTrailingBlanks(e.name, sizeof e.name);
    }
    if (tradeCodes) {
        // A second file, one letter longer in name, that holds the trade codes in the order of the
        // name table. If it is missing, the name table still counts as loaded.
        const int t = EFileOpen(CachePath("nametble").c_str(), "rb");
        if (t != -1) {
            EFileRead(t, tradeCodes, sizeof(TradeCodeEntry), count);
            EFileClose(t);
            for (uint16_t i = 0; i < count; ++i)
                tradeCodes[i].code[sizeof tradeCodes[i].code - 1] = 0;
        }
    }
    return true;
}

namespace {

// Little-endian: the bytes 34 12 give 0x1234. The casts keep a byte of 0x80 or more from extending
// its sign into the upper bits.
uint16_t HeadU16(const std::string& head, size_t at)
{
    return uint16_t(uint8_t(head[at]) | uint8_t(head[at + 1]) << 8);
}

} // namespace

// Returns true only when a damaged cache was removed; a file that cannot be read is not damage.
// The checks run from the file's size to its single records, and the first finding ends them.
bool TMarketData::DropDamagedNameTable()
{
    const std::string path = CachePath("nametbl");
    std::string bytes, head;
    if (!ReadFileWhole(path, bytes))
        return false;
    const char* damage = nullptr;
    const size_t n = bytes.size() / sizeof(NameTableEntry);
    // The header of the last reply counts the server's whole table (bytes 12-13).
    const bool counted = ReadFileWhole(CachePath("ntblhead"), head) && head.size() >= 14;
    if (bytes.size() % sizeof(NameTableEntry) != 0)
        damage = "a record cut short";
    else if (n == 0 || n > capacity)
        damage = "a count out of range";
    else if (counted && n != std::min<size_t>(HeadU16(head, 12), capacity))
        damage = "fewer or more records than its header counts";
    // The loop relies on the count check above, so n is in range here, and it stops at the first
    // bad record.
    for (size_t i = 0; !damage && i < n; ++i) {
        NameTableEntry e;
        // Copied out because a byte string promises no alignment for a record.
        std::memcpy(&e, bytes.data() + i * sizeof e, sizeof e);
        const size_t codeLength = strnlen(e.code, sizeof e.code);
        // The code must have at least one character and a terminator inside its array, and consist
        // of the bytes 0x20 to 0x7E. Trailing blanks pass here and are trimmed on loading.
        bool printable = codeLength > 0 && codeLength < sizeof e.code;
        for (size_t k = 0; printable && k < codeLength; ++k)
            printable = e.code[k] >= ' ' && e.code[k] < 0x7F;
        if (!printable)
            damage = "a code that is no code";
        else if (GroupCount() > 0 && e.group >= GroupCount())
            damage = "a group the market does not have";
        else if (e.priceDivisor == 0)
            damage = "a price divisor of 0";
    }
    if (!damage)
        return false;
    // The header and the trade codes describe the table just removed, so they go with it.
    // LoadMarketTables then finds the table missing and requests it.
    DeleteFile(path);
    DeleteFile(CachePath("ntblhead"));
    DeleteFile(CachePath("nametble"));
    const std::string line = "name table cache " + path + " is damaged (" + damage + "): removed, downloaded again";
    OutputDebugString(line.c_str());
    return true;
}

bool TMarketData::RequestNameTable()
{
    if (!QuoteLink)
        return false;
    // A hook that is not set counts as a failure, just like a negative result. Finance records are
    // requested only for stock exchanges and only once the name table request has succeeded.
    bool ok = QuoteLink->downloadNameTable && QuoteLink->downloadNameTable(marketIndex) >= 0;
    if (ok && IsStockExchange())
        ok = QuoteLink->downloadFinance && QuoteLink->downloadFinance(marketIndex) >= 0;
    if (!ok) {
        // The link is closed before the pointer to its hooks is cleared, since the call goes
        // through that pointer.
        if (QuoteLink->deleteLink)
            QuoteLink->deleteLink();
        QuoteLink = nullptr;
    }
    return ok;
}

bool TMarketData::LoadMarketTables(bool loadNames, bool download)
{
    // The loaders below write into the arrays a failed construction lacks.
    if (status != 0)
        return false;
    if (loadNames) {
        // Only a table that can be fetched again is dropped; offline the
        // loader takes what whole records there are.
        if (QuoteLink)
            DropDamagedNameTable();
        // Tested after the damage check, so that a cache just removed counts as missing.
        const bool missing = EFileAccess(CachePath("nametbl").c_str(), 0) != 0;
        // With a link, the table is requested when there is no cache, or when a download is wanted
        // and the table is stale. Otherwise the cache is loaded, and its result is ignored: an
        // offline start without a cache is no failure.
        if (QuoteLink && (missing || (download && nameTableStale))) {
            // Returning here leaves nameTableStale set, so the need for a fresh table is not
            // forgotten.
            if (!RequestNameTable())
                return false;
        } else {
            LoadNameTable();
        }
    }
    nameTableStale = 0;
    // Offline, the last session's records stand in for live ones. They are read after the name
    // table, whose count limits them.
    if (!QuoteLink) {
        ReadRecords("real", quotes, sizeof(RealQuoteRecord));
        if (finance)
            ReadRecords("Finance", finance, sizeof(FinanceRecord));
        return true;
    }
    // Bond values are an extra: the result of the request is not checked and does not affect the
    // return value.
    if (ConfigureMgr::Instance()->GetInt(4, "Parameter", "EnableBonds", 1) > 0 && HasBondGroups() &&
        QuoteLink->downloadBondValues)
        QuoteLink->downloadBondValues(marketId);
    return true;
}

// The trend folder goes only on request, while the tick folder goes on every call, including the
// one from the constructor.
void TMarketData::DeleteDayFolders(bool withTrend)
{
    DeleteDirTree((DataFolder() + "\\tick").c_str());
    if (withTrend)
        DeleteDirTree((DataFolder() + "\\trend").c_str());
}

// Starts a new day in memory and in the cache. Without the status test the loop could run into
// arrays that were never allocated.
void TMarketData::ClearDayData(bool withTrend)
{
    if (status != 0)
        return;
    const bool keepOpenInterest = info.type == 1 || info.type == 5;
    for (uint16_t i = 0; i < count; ++i) {
        // Read before the record is zeroed as a whole, so that markets of type 1 and 5 can get
        // their open interest back.
        const uint32_t openInterest = quotes[i].openInterest;
        std::memset(&quotes[i], 0, sizeof(RealQuoteRecord));
        if (keepOpenInterest)
            quotes[i].openInterest = openInterest;
        std::memset(&recent[i], 0, sizeof(RecentPrices));
    }
    // Saved at once, so that a later offline start reads the cleared quotes and not those of the
    // day before.
    WriteRecords("real", quotes, sizeof(RealQuoteRecord));
    DeleteDayFolders(withTrend);
}

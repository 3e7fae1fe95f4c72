#include "client/Downloads.h"

#include "client/NormalClnt.h"
#include "client/PushDispatch.h"
#include "foundation/ConfigureMgr.h"
#include "foundation/FileHelpers.h"
#include "foundation/TextSplitter.h"
#include "foundation/UserFolder.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "platform/File.h"
#include "platform/Ini.h"
#include "platform/Module.h"
#include "platform/Text.h"
#include "platform/Time.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr const char kScratch[] = ".\\updt.tmp";
constexpr const char kMarketInfoFile[] = "..\\cfg\\mkinfo.cfg";
constexpr const char kBlockFolder[] = "..\\cfg\\Block";
constexpr int kFileHead = 48, kCodeHead = 14, kCodeEntry = 52, kDateRecord = 19, kFinanceHead = 9,
              kFinanceRecord = 34, kTradeCodeHead = 6, kTradeCodeRecord = 42, kMarketWire = 54,
              kGroupKept = 53, kMarketRecordSize = 1743, kMaxListedName = 31;
constexpr int kBlockTypeRecord = 37, kBlockIndexHead = 9, kBlockIndexEntry = 25, kBlockFileHead = 7,
              kBlockMember = 23, kBlockBatch = 10;

uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void PutU16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

int Setting(const char* key, int def) { return ConfigureMgr::Instance()->GetInt(4, "Parameter", key, def); }

// Answers and file names that are refused leave a line in the trace.
void Refuse(const std::string& what) { ProtocolTrace(what.c_str()); }

// The stamp yyyymmddhh as a UTC file time; false when it is no date.
bool StampToFileTime(uint32_t stamp, int64_t& micros)
{
    SYSTEMTIME t{};
    t.wYear = static_cast<uint16_t>(stamp / 1000000);
    t.wMonth = static_cast<uint16_t>(stamp / 10000 % 100);
    t.wDay = static_cast<uint16_t>(stamp / 100 % 100);
    t.wHour = static_cast<uint16_t>(stamp % 100);
    return SystemTimeToFileTime(t, &micros);
}

std::string BlockPath(const std::string& name) { return std::string(kBlockFolder) + "\\" + name; }

} // namespace

// The trade codes of a market's instruments (command 34), matched by code.
static bool DownloadTradeCodes(TNormalClnt& link, TMarketData& m)
{
    ServerRequest r{};
    r.kind = REQ_TRADE_CODES;
    r.market = m.marketIndex;
    if (!link.SendBlocking(r))
        return false;
    std::memset(m.tradeCodes, 0, sizeof(TradeCodeEntry) * m.capacity);
    do {
        if (!link.ReadPartBlocking())
            return false;
        if (link.CurrentHeader().command != CMD_TRADE_CODES || link.CurrentLength() < kTradeCodeHead)
            continue;
        const uint8_t* p = link.CurrentPayload() + kTradeCodeHead;
        for (int i = 0; i < (link.CurrentLength() - kTradeCodeHead) / kTradeCodeRecord; ++i, p += kTradeCodeRecord) {
            char code[21] = {};
            std::memcpy(code, p, 20);
            for (int e = 0; e < m.count; ++e)
                if (std::strcmp(m.names[e].code, code) == 0) {
                    std::memcpy(m.tradeCodes[e].code, p + 21, 20);
                    m.tradeCodes[e].code[20] = 0;
                    break;
                }
        }
    } while (link.CurrentHeader().partIndex + 1 < link.CurrentHeader().partCount);
    return WriteWholeFile(m.CachePath("nametble").c_str(), m.tradeCodes, sizeof(TradeCodeEntry) * m.count);
}

bool IsBareFileName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    return name.find_first_of("\\/:") == std::string::npos && name.find('\0') == std::string::npos;
}

void MergeKeyedRecord(std::string& file, const char* rec, int size)
{
    size_t slot = 0;
    while (slot < file.size() &&
           !(std::memcmp(file.data() + slot, rec, 2) == 0 && strncmp(file.data() + slot + 2, rec + 2, 21) == 0))
        slot += size;
    if (slot < file.size())
        file.replace(slot, size, rec, size);
    else
        file.append(rec, size);
}

bool ReadWholeFile(const char* path, std::string& bytes)
{
    return ReadFileWhole(path, bytes) && !bytes.empty();
}

bool WriteWholeFile(const char* path, const void* bytes, size_t length)
{
    return WriteFileAtomic(path, std::string_view(static_cast<const char*>(bytes), length));
}

bool TNormalClnt::SendBlocking(const ServerRequest& request) { return BuildRequestFrame(request) > 0; }

bool TNormalClnt::ReadPartBlocking()
{
    ClearHeader();
    return ReadHeaderBlocking() && ReadBodyBlocking() >= 0;
}

bool TNormalClnt::SkipRestOfAnswer()
{
    while (CurrentHeader().partIndex + 1 < CurrentHeader().partCount)
        if (!ReadPartBlocking())
            return false;
    return true;
}

int TNormalClnt::CheckVersion(void*)
{
    ServerRequest r{};
    r.kind = REQ_VERSION;
    if (!SendBlocking(r) || !ReadPartBlocking())
        return -1;
    if (CurrentHeader().command != CMD_VERSION || CurrentLength() < 4)
        return SkipRestOfAnswer() ? 0 : -1;
    const uint32_t server = U32(CurrentPayload());
    if (!SkipRestOfAnswer())
        return -1;
    char text[12] = {};
    const int h = EFileOpen(".\\version.txt", "rb");
    if (h != -1) {
        EFileRead(h, text, 1, 11);
        EFileClose(h);
    }
    if (std::strtoul(text, nullptr, 10) >= server)
        return 0;
    // Only the updater installed beside the program is ever started.
    ProcessHandle* updater = CreateProcess(".\\update.exe", "-Silently -runbykest", nullptr);
    if (!updater)
        return 2;
    CloseProcess(updater);
    return 1;
}

bool TNormalClnt::DownloadFile(const char* name, const char* folder)
{
    if (!IsBareFileName(name) || std::strlen(name) > sizeof(ServerRequest::fileName) - 1) {
        Refuse("refused file name from the server: " + std::string(name));
        return false;
    }
    int h = EFileOpen(kScratch, "wb");
    if (h == -1)
        return false;
    EFileTruncate(h, 0);
    auto drop = [&](bool result) {
        EFileClose(h);
        DeleteFile(kScratch);
        return result;
    };
    ServerRequest r{};
    r.kind = REQ_FILE;
    std::strncpy(r.fileName, name, sizeof r.fileName - 1);
    if (!SendBlocking(r))
        return drop(false);
    uint32_t received = 0;
    for (;;) {
        if (!ReadPartBlocking())
            return drop(false);
        const FrameHeader& head = CurrentHeader();
        const int length = CurrentLength();
        if (head.command != CMD_FILE || length < kFileHead)
            return drop(false);
        const uint8_t* p = CurrentPayload();
        const uint32_t total = U32(p + 32), stamp = U32(p + 36);
        const int bytes = length - kFileHead;
        if (bytes <= 0 || total == 0) // current, or not on the server
            return drop(SkipRestOfAnswer());
        if (EFileWrite(h, p + kFileHead, 1, bytes) != bytes)
            return drop(false);
        received += static_cast<uint32_t>(bytes);
        if (received < total) {
            r.from = total;
            r.stamp = stamp;
            if (head.partIndex + 1 < head.partCount)
                continue;
            r.select = received; // the answer stopped short: ask for the rest
            if (!SendBlocking(r))
                return drop(false);
            continue;
        }
        if (!SkipRestOfAnswer())
            return drop(false);
        EFileClose(h);
        int64_t micros = 0;
        if (StampToFileTime(stamp, micros))
            SetFileWriteTime(kScratch, micros);
        const bool copied = CopyFile(kScratch, std::string(folder) + "\\" + name, false);
        DeleteFile(kScratch);
        return copied;
    }
}

bool TNormalClnt::DownloadConfigStep(void* dialog, const char* name, int step)
{
    PostWindowMessage(dialog, WM_USER_DOWNLOAD_STEP, 0, step);
    return DownloadFile(name, "..\\cfg");
}

int DownloadMarketInfo(TNormalClnt& link)
{
    ServerRequest r{};
    r.kind = REQ_MARKET_INFO;
    std::string old;
    if (Setting("DownEach", 0) == 0 && ReadFileWhole(kMarketInfoFile, old) && old.size() >= 8) {
        r.from = U32(reinterpret_cast<const uint8_t*>(old.data()));
        r.to = U32(reinterpret_cast<const uint8_t*>(old.data()) + 4);
    }
    if (!link.SendBlocking(r) || !link.ReadPartBlocking())
        return -1;
    uint8_t stamps[8] = {};
    int count = 0;
    std::string collected;
    while (link.CurrentHeader().command == CMD_MARKET_INFO) {
        const FrameHeader& head = link.CurrentHeader();
        const uint8_t* p = link.CurrentPayload();
        const int length = link.CurrentLength();
        if (head.partIndex == 0) {
            if (length < 10) // no market count in it
                break;
            std::memcpy(stamps, p, 8);
            count = std::min<int>(U16(p + 8), kMaxMarkets);
            if (count == 0) {
                link.SkipRestOfAnswer();
                return -1;
            }
            collected.append(reinterpret_cast<const char*>(p) + 10, length - 10);
        } else if (count > 0) {
            collected.append(reinterpret_cast<const char*>(p), length);
        }
        collected.resize(std::min<size_t>(collected.size(), static_cast<size_t>(count) * 1782));
        if (head.partIndex + 1 >= head.partCount)
            break;
        if (!link.ReadPartBlocking())
            return -1;
    }
    if (!link.SkipRestOfAnswer())
        return -1;
    if (collected.empty())
        return 0;

    std::vector<uint8_t> file(sizeof(MarketInfoFile), 0);
    std::memcpy(file.data(), stamps, 8);
    PutU16(file.data() + 8, count);
    const auto* in = reinterpret_cast<const uint8_t*>(collected.data());
    size_t at = 0;
    for (int m = 0; m < count && at + kMarketWire <= collected.size(); ++m) {
        uint8_t* record = file.data() + 10 + m * kMarketRecordSize;
        std::memcpy(record, in + at, kMarketWire);
        const int groups = U16(in + at + 37);
        at += kMarketWire;
        // Groups past the record's room are read over, so the next market's head is found.
        for (int g = 0; g < groups && at + kMarketWire <= collected.size(); ++g, at += kMarketWire) {
            if (g >= kMaxGroups)
                continue;
            uint8_t* group = record + offsetof(MarketInfoRecord, groups) + kGroupKept * g;
            std::memcpy(group, in + at, kGroupKept);
            PutU16(group + offsetof(MarketGroup, currentPoint), 0);
            PutU16(group + offsetof(MarketGroup, pointsPerDay), 0);
        }
        PutU16(record + offsetof(MarketInfoRecord, groupCount), std::min(groups, kMaxGroups));
        std::memcpy(record + offsetof(MarketInfoRecord, extension), "kt", 3);
    }
    if (!WriteWholeFile(kMarketInfoFile, file.data(), file.size()))
        return -1;
    return count;
}

int TNormalClnt::DownloadMarketDates(int flag)
{
    ServerRequest r{};
    r.kind = REQ_MARKET_LIST;
    if (!SendBlocking(r) || !ReadPartBlocking())
        return -1;
    std::string records;
    while (CurrentHeader().command == CMD_MARKET_LIST) {
        const int whole = CurrentLength() / kDateRecord * kDateRecord;
        if (whole == 0 && records.empty()) {
            SkipRestOfAnswer();
            return -1;
        }
        records.append(reinterpret_cast<const char*>(CurrentPayload()), whole);
        if (CurrentHeader().partIndex + 1 >= CurrentHeader().partCount)
            break;
        if (!ReadPartBlocking())
            return -1;
    }
    if (!SkipRestOfAnswer())
        return -1;
    const int count = static_cast<int>(records.size()) / kDateRecord;
    // The server's time, not the machine's, dates what the program stamps and
    // compares: the newest market clock of the list is the nearest to it.
    BarTime serverTime = 0;
    for (int i = 0; i < count; ++i) {
        const auto* rec = reinterpret_cast<const uint8_t*>(records.data()) + i * kDateRecord;
        TMarketData* market = FindMarketById(static_cast<int16_t>(U16(rec)));
        if (!market)
            continue;
        market->state = rec[2];
        CTimeFields t;
        t.FromDateTimeInts(U32(rec + 3), U32(rec + 7));
        market->SetMarketTime(t);
        market->InitOpeningDate();
        serverTime = std::max(serverTime, ProgramTimeOf(*market, t));
        if (flag) {
            uint8_t head[kCodeHead] = {};
            const int h = EFileOpen(market->CachePath("ntblhead").c_str(), "rb");
            if (h != -1) {
                EFileRead(h, head, 1, kCodeHead);
                EFileClose(h);
            }
            const bool same = std::memcmp(head, rec + 11, 4) == 0 && std::memcmp(head + 4, rec + 15, 2) == 0 &&
                              std::memcmp(head + 12, rec + 17, 2) == 0;
            market->nameTableStale = same ? 0 : 1;
        }
    }
    if (serverTime != 0)
        CurrentBarTime = serverTime;
    return count;
}

int TNormalClnt::DownloadNameTable(int marketIndex)
{
    TMarketData* m = GetMarket(static_cast<uint8_t>(marketIndex));
    if (!m || !m->names)
        return -1;
    uint8_t head[kCodeHead] = {};
    if (Setting("DownEach", 0) == 0) {
        const int h = EFileOpen(m->CachePath("ntblhead").c_str(), "rb");
        if (h != -1) {
            EFileRead(h, head, 1, kCodeHead);
            EFileClose(h);
        }
    }
    ServerRequest r{};
    r.kind = REQ_CODE_TABLE;
    r.market = static_cast<uint16_t>(marketIndex);
    r.stamp = U32(head);
    r.table[0] = U16(head + 4);
    r.table[2] = m->capacity;
    int count = 0;
    uint8_t last[kCodeHead] = {};
    for (;;) {
        if (!SendBlocking(r))
            return -1;
        for (bool more = true; more;) {
            if (!ReadPartBlocking())
                return -1;
            const uint8_t* p = CurrentPayload();
            const int length = CurrentLength();
            if (CurrentHeader().command == CMD_ERROR) {
                SetError(length > 3 ? std::string(reinterpret_cast<const char*>(p) + 3,
                                                  strnlen(reinterpret_cast<const char*>(p) + 3, length - 3))
                                    : std::string());
                return SkipRestOfAnswer() ? 0 : -1;
            }
            if (CurrentHeader().command != CMD_CODE_TABLE || length < kCodeHead)
                return -1;
            std::memcpy(last, p, kCodeHead);
            if (U16(p + 10) == 0) { // the stored table is current
                if (!SkipRestOfAnswer())
                    return -1;
                m->LoadNameTable();
                return m->count;
            }
            const int inPart = (length - kCodeHead) / kCodeEntry;
            const int take = std::min(inPart, m->capacity - count);
            for (int i = 0; i < take; ++i) {
                NameTableEntry& e = m->names[count + i];
                std::memset(&e, 0, sizeof e);
                std::memcpy(&e, p + kCodeHead + i * kCodeEntry, kCodeEntry);
                e.market = static_cast<uint8_t>(marketIndex);
            }
            const int before = count;
            count += take;
            more = take == inPart && inPart > 0 && before + inPart < U16(p + 12) &&
                   CurrentHeader().partIndex + 1 < CurrentHeader().partCount;
        }
        if (!SkipRestOfAnswer())
            return -1;
        const int next = U16(last + 8) + U16(last + 10);
        if (next >= U16(last + 12) || count >= m->capacity || next <= r.table[1])
            break;
        r.stamp = U32(last);
        r.table[0] = U16(last + 4);
        r.table[1] = static_cast<uint16_t>(next);
        r.table[3] = U16(last + 12);
    }
    m->count = static_cast<uint16_t>(count);
    for (int i = 0; i < count; ++i) {
        NameTableEntry& e = m->names[i];
        e.market = static_cast<uint8_t>(marketIndex);
        e.index = static_cast<uint16_t>(i);
        e.code[sizeof e.code - 1] = 0;
        e.name[sizeof e.name - 1] = 0;
        TrimRightSpaces(e.code);
        TrimRightSpaces(e.name);
    }
    MakeDirPath(m->DataFolder().c_str());
    WriteWholeFile(m->CachePath("nametbl").c_str(), m->names, count * sizeof(NameTableEntry));
    // The head of the last batch tells the next login whether the table changed.
    WriteWholeFile(m->CachePath("ntblhead").c_str(), last, kCodeHead);
    // The name table is stored: a failed trade-code download costs only the trade codes.
    if (m->tradeCodes && !DownloadTradeCodes(*this, *m))
        Refuse(u8"交易代码下载失败 (DownloadNameTable)"_gbk);
    return count;
}

int TNormalClnt::DownloadFinance(int marketIndex)
{
    TMarketData* m = GetMarket(static_cast<uint8_t>(marketIndex));
    if (!m)
        return -1;
    ServerRequest r{};
    r.kind = REQ_FINANCE;
    r.market = static_cast<uint16_t>(marketIndex);
    if (!SendBlocking(r))
        return -1;
    for (;;) {
        if (!ReadPartBlocking())
            return -1;
        const FrameHeader& head = CurrentHeader();
        const int length = CurrentLength();
        if (head.command != CMD_FINANCE || length < kFinanceHead)
            return SkipRestOfAnswer() ? 0 : -1;
        const int skip = head.partIndex == 0 ? kFinanceHead : 0;
        const uint8_t* p = CurrentPayload() + skip;
        for (int i = 0; i < (length - skip) / kFinanceRecord; ++i, p += kFinanceRecord) {
            const uint16_t index = U16(p);
            if (m->finance && index < m->count)
                std::memcpy(&m->finance[index], p + 2, 32);
        }
        if (head.partIndex + 1 >= head.partCount)
            return 0;
    }
}

bool TNormalClnt::DownloadBondRecords(ServerRequest& r, const char* path, uint8_t command, int head, int record,
                                      bool replaceFile)
{
    std::string file;
    if (!replaceFile)
        ReadFileWhole(path, file);
    file.resize(file.size() / record * record);
    bool ok = SendBlocking(r);
    while (ok) {
        if (!ReadPartBlocking()) {
            ok = false;
            break;
        }
        if (CurrentHeader().command != command) {
            ok = SkipRestOfAnswer();
            break;
        }
        const int length = CurrentLength();
        for (int at = head; length > head && at + record <= length; at += record)
            MergeKeyedRecord(file, reinterpret_cast<const char*>(CurrentPayload()) + at, record);
        if (CurrentHeader().partIndex + 1 >= CurrentHeader().partCount)
            break;
    }
    // What arrived before a failure is kept, as the file was written record by record.
    WriteWholeFile(path, file.data(), file.size());
    return ok;
}

bool TNormalClnt::DownloadBondsInfo()
{
    if (Setting("EnableBonds", 1) <= 0)
        return true;
    ServerRequest r{};
    r.kind = REQ_BONDS;
    return DownloadBondRecords(r, "..\\cfg\\BondsInfo.dat", CMD_BONDS, 28, 117, true);
}

bool TNormalClnt::DownloadBondValues(uint16_t marketId)
{
    ServerRequest r{};
    r.kind = REQ_BOND_VALUES;
    r.sub = 1;
    r.market = marketId;
    return DownloadBondRecords(r, "..\\cfg\\BondValue.dat", CMD_BOND_VALUES, 24, 59, false);
}

int TNormalClnt::DownloadBlockTypes(bool& changed)
{
    changed = false;
    ServerRequest r{};
    r.kind = REQ_BLOCK_TYPES;
    if (!SendBlocking(r) || !ReadPartBlocking())
        return -1;
    const int length = CurrentLength();
    if (CurrentHeader().command == CMD_BLOCK_TYPES && length >= kBlockTypeRecord &&
        CurrentHeader().partCount == 1) {
        if (!WriteWholeFile(BlockPath("BlockType.idx").c_str(), CurrentPayload(), length))
            return -1;
        changed = true;
    }
    return SkipRestOfAnswer() ? length : -1;
}

int TNormalClnt::DownloadBlockIndex(int type, bool& changed)
{
    changed = false;
    ServerRequest r{};
    r.kind = REQ_BLOCK_INDEX;
    r.select = static_cast<uintptr_t>(type);
    if (!SendBlocking(r) || !ReadPartBlocking())
        return -1;
    const int length = CurrentLength();
    if (CurrentHeader().command == CMD_BLOCK_INDEX && length >= kBlockIndexHead && CurrentHeader().partCount == 1) {
        const std::string tmp = BlockPath("Block" + std::to_string(type) + ".idx.tmp");
        if (!WriteWholeFile(tmp.c_str(), CurrentPayload(), length))
            return -1;
        changed = true;
    }
    return SkipRestOfAnswer() ? length : -1;
}

int TNormalClnt::FetchBlockFiles(int type, uint32_t number, uint8_t* batch, int n, bool last, bool flush)
{
    if (!flush) {
        uint8_t* entry = batch + n * kBlockFileHead;
        std::memset(entry, 0, kBlockFileHead);
        entry[0] = static_cast<uint8_t>(type);
        std::memcpy(entry + 1, &number, 4);
        ++n;
    }
    if (!(n >= kBlockBatch || last || (flush && n > 0)))
        return n;
    ServerRequest r{};
    r.kind = REQ_BLOCK_FILES;
    r.select = reinterpret_cast<uintptr_t>(batch);
    r.table[2] = static_cast<uint16_t>(n * kBlockFileHead);
    if (!SendBlocking(r))
        return -1;
    std::string joined;
    do {
        if (!ReadPartBlocking())
            return -1;
        if (CurrentHeader().command != CMD_BLOCK_FILES || CurrentLength() < kBlockFileHead) {
            SkipRestOfAnswer();
            return -1;
        }
        joined.append(reinterpret_cast<const char*>(CurrentPayload()), CurrentLength());
    } while (CurrentHeader().partIndex + 1 < CurrentHeader().partCount);
    const auto* p = reinterpret_cast<const uint8_t*>(joined.data());
    for (size_t at = 0; joined.size() - at > 6;) {
        const size_t size = kBlockFileHead + static_cast<size_t>(U16(p + at + 5)) * kBlockMember;
        if (at + size > joined.size())
            break;
        const std::string path = BlockPath(std::to_string(U32(p + at + 1)) + ".dat");
        if (!WriteWholeFile(path.c_str(), p + at, size))
            return -1;
        at += size;
    }
    return 0;
}

namespace {

struct BlockEntry {
    uint32_t number;
    uint32_t stamp;
};

// The entries of a block index file; false when it cannot be read.
bool ReadBlockIndex(const std::string& path, std::vector<BlockEntry>& entries)
{
    std::string bytes;
    if (!ReadFileWhole(path, bytes) || bytes.size() < kBlockIndexHead)
        return false;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    for (size_t at = kBlockIndexHead; at + kBlockIndexEntry <= bytes.size(); at += kBlockIndexEntry)
        entries.push_back({U32(p + at), U32(p + at + 21)});
    return true;
}

bool HasMemberFile(uint32_t number)
{
    std::string bytes;
    return ReadFileWhole(BlockPath(std::to_string(number) + ".dat"), bytes) && bytes.size() >= kBlockFileHead;
}

} // namespace

bool DownloadBlocks(TNormalClnt& link)
{
    MakeDirPath(kBlockFolder);
    bool changed = false;
    if (link.DownloadBlockTypes(changed) < 0)
        return false;
    std::string types;
    if (!ReadWholeFile(BlockPath("BlockType.idx").c_str(), types))
        return false;
    uint8_t batch[kBlockBatch * kBlockFileHead];
    for (size_t at = 4; at + kBlockTypeRecord <= types.size(); at += kBlockTypeRecord) {
        const int type = static_cast<uint8_t>(types[at]);
        const std::string index = BlockPath("Block" + std::to_string(type) + ".idx");
        if (link.DownloadBlockIndex(type, changed) < 0)
            return false;
        std::vector<BlockEntry> old, fresh;
        std::string oldBytes;
        if (ReadFileWhole(index, oldBytes) && oldBytes.size() > 33)
            ReadBlockIndex(index, old);
        if (!ReadBlockIndex(index + ".tmp", fresh))
            return false;
        int n = 0;
        for (size_t i = 0; i < fresh.size(); ++i) {
            const BlockEntry& e = fresh[i];
            const bool same = std::any_of(old.begin(), old.end(), [&](const BlockEntry& o) {
                return o.number == e.number && o.stamp == e.stamp;
            });
            if (same && HasMemberFile(e.number))
                continue;
            n = link.FetchBlockFiles(type, e.number, batch, n, i + 1 == fresh.size(), false);
            if (n < 0)
                return false;
        }
        if (link.FetchBlockFiles(type, 0, batch, n, false, true) < 0)
            return false;
        if (!CopyFile(index + ".tmp", index, false))
            return false;
        DeleteFile(index + ".tmp");
    }
    return true;
}

bool DownloadListedFiles(TNormalClnt& link, void* dialog, const char* listFile, int stepBase)
{
    std::vector<char> keys(1024);
    while (GetPrivateProfileString("SYSCFG", nullptr, "", keys.data(), static_cast<uint32_t>(keys.size()), listFile) >=
           keys.size() - 2)
        keys.resize(keys.size() + 1024);
    for (const char* key = keys.data(); *key; key += std::strlen(key) + 1) {
        char value[260] = {};
        const uint32_t got = GetPrivateProfileString("SYSCFG", key, "", value, sizeof value, listFile);
        if (got >= sizeof value - 1 || EqualsNoCase(value, "sysdnlst.ini") || got > kMaxListedName)
            continue;
        if (!IsBareFileName(value)) {
            Refuse("refused file name in the download list: " + std::string(value));
            continue;
        }
        link.DownloadConfigStep(dialog, value, stepBase + std::atoi(key));
        std::vector<std::string> pieces;
        SplitText(value, "_", pieces);
        if (pieces.size() < 2 || !EqualsNoCase(pieces.back(), "option.xml"))
            continue;
        const std::string downloaded = std::string("..\\cfg\\") + value;
        if (!IsBareFileName(pieces[0]) || !IsBareFileName(pieces[1])) {
            Refuse("refused option file name: " + std::string(value));
            DeleteFile(downloaded);
            continue;
        }
        const std::string folder = UserFolder + "data\\" + pieces[0];
        MakeDirPath(folder.c_str());
        if (FileAccess(downloaded, 0) && CopyFile(downloaded, folder + "\\" + pieces[1], false))
            DeleteFile(downloaded);
    }
    return true;
}

int DownloadConfigFiles(TNormalClnt& link, void* dialog)
{
    static const char* const kFixedList[] = {"daylight.ini", "holiday.ini", "exwkday.ini", "forfur.ini",  "forex.ini",
                                             "hs300w.ini",   "usrmkt.dat",  "mktcfgEx.ini", "FridayEx.ini"};
    PostWindowMessage(dialog, WM_USER_DOWNLOAD_STEP, 0, 1);
    if (DownloadMarketInfo(link) < 0) {
        link.SetErrorText(u8"市场信息下载失败"_gbk);
        return 2;
    }
    const bool listed = link.DownloadConfigStep(dialog, "sysdnlst.ini", 2) && FileAccess("..\\cfg\\sysdnlst.ini", 0);
    if (!listed)
        for (int i = 0; i < 9; ++i)
            link.DownloadConfigStep(dialog, kFixedList[i], 3 + i);
    else
        DownloadListedFiles(link, dialog, "..\\cfg\\sysdnlst.ini", 14);
    PostWindowMessage(dialog, WM_USER_DOWNLOAD_STEP, 0, 12);
    DownloadBlocks(link);
    PostWindowMessage(dialog, WM_USER_DOWNLOAD_STEP, 0, 13);
    if (Setting("EnableBonds", 1) > 0)
        link.DownloadBondsInfo();
    return 0;
}

int RunStartupDownloads(TNormalClnt& link, void* dialog, bool relogin)
{
    if (!relogin && Setting("EnableUpdate", 1) > 0) {
        PostWindowMessage(dialog, WM_USER_VERSION_CHECK, 0, 0);
        const int result = link.CheckVersion(dialog);
        if (result == 1 || result == 2)
            PostWindowMessage(dialog, WM_USER_VERSION_CHECK, result, 0);
    }
    if (relogin) {
        link.DownloadMarketDates(0);
        return 0;
    }
    PostWindowMessage(dialog, WM_USER_DOWNLOAD_STEP, 0, 0);
    return DownloadConfigFiles(link, dialog);
}

namespace {

TNormalClnt* g_hookedLink = nullptr;
QuoteLinkHooks g_hooks;

} // namespace

void InstallQuoteLinkHooks(TNormalClnt* link)
{
    g_hookedLink = link;
    if (!link) {
        QuoteLink = nullptr;
        return;
    }
    g_hooks.downloadNameTable = [](uint8_t market) { return g_hookedLink->DownloadNameTable(market); };
    g_hooks.downloadFinance = [](uint8_t market) { return g_hookedLink->DownloadFinance(market); };
    g_hooks.downloadBondValues = [](uint16_t id) { return g_hookedLink->DownloadBondValues(id) ? 0 : -1; };
    g_hooks.downloadMarketDates = [](bool setClocks) { return g_hookedLink->DownloadMarketDates(setClocks) >= 0; };
    g_hooks.deleteLink = [] { g_hookedLink->OnClose(0); };
    QuoteLink = &g_hooks;
}

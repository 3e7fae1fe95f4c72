#include "quote-sim/SimServices.h"

#include "platform/Text.h"

#include <algorithm>
#include <cstring>

namespace sim {

namespace {

constexpr uint8_t kFinance = 14, kTradeCodes = 34, kCodeTable = 51, kMarketInfo = 60, kMarketDates = 61,
                  kVersion = 70, kBlockFiles = 111, kBlockTypes = 113, kBlockIndex = 114, kBonds = 121,
                  kBondValues = 123, kFile = 206;
constexpr size_t kEntry = 52, kBlockEntry = 7;

void PutF32(std::string& s, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    PutU32(s, bits);
}

std::string DefaultDownloadList()
{
    return "[SYSCFG]\r\n1=daylight.ini\r\n2=usrmkt.dat\r\n3=holiday.ini\r\n4=exwkday.ini\r\n5=forfur.ini\r\n"
           "6=hs300w.ini\r\n7=mktcfgEx.ini\r\n8=cmx_option.xml\r\n9=forex.ini\r\n10=FridayEx.ini\r\n";
}

// One node of the user market tree (93 bytes): id, parent, name, type, market
// id and the text (a group's name or "ALLGRP"; a branch's container flag).
void PutUserMarketNode(std::string& s, int16_t id, int16_t parent, const std::string& name, uint8_t type,
                       uint16_t marketId, const std::string& text)
{
    std::string r(93, '\0');
    std::memcpy(r.data(), &id, 2);
    std::memcpy(r.data() + 2, &parent, 2);
    std::memcpy(r.data() + 4, name.data(), std::min<size_t>(name.size(), 20));
    r[25] = static_cast<char>(type);
    std::memcpy(r.data() + 26, &marketId, 2);
    std::memcpy(r.data() + 28, text.data(), std::min<size_t>(text.size(), 64));
    s += r;
}

// The tabs of the quote table: a branch per exchange, one block of its
// futures groups and its options group, named as the default SysBlocks name
// them; the Shanghai indices and leading shares; and the boards the ranking
// and the exchange commands find by their codes, each a block of its own.
std::string UserMarketTree()
{
    enum : uint8_t { kBranch = 0, kGroup = 1 };
    struct Node {
        const char* name; // UTF-8
        uint16_t market;
        const char* group;
    };
    const struct {
        const char* branch;
        std::vector<Node> groups;
    } exchanges[] = {
        {"上海期货交易所",
         {{"有色金属", 2100, "上期有色"}, {"贵金属", 2100, "上期贵金"}, {"黑色化工", 2100, "上期夜盘"},
          {"日盘品种", 2100, "上期日盘"}, {"上期期权", 2400, "上期期权"}}},
        {"大连商品期交所", {{"夜盘品种", 2100, "大商夜盘"}, {"日盘品种", 2100, "大商日盘"}, {"大商期权", 2400, "大商期权"}}},
        {"郑州商品期交所", {{"夜盘品种", 2100, "郑商夜盘"}, {"日盘品种", 2100, "郑商日盘"}, {"郑商期权", 2400, "郑商期权"}}},
        {"中国金融期交所", {{"股指期货", 2300, "股指期货"}, {"国债期货", 2300, "国债期货"}, {"股指期权", 2400, "股指期权"}}},
        {"广州期货交易所", {{"期货", 2100, "广期日盘"}, {"广期期权", 2400, "广期期权"}}},
        {"上海证券", {{"指数", 1000, "指数"}, {"A股", 1000, "A股"}}},
    };
    const Node boards[] = {{"上证A股", 1000, "SHSE2"}, {"上证B股", 1000, "SHSE3"}, {"上证国债", 1000, "SHSE8"},
                           {"深证A股", 1001, "SZSE2"}, {"深证B股", 1001, "SZSE3"}, {"深证国债", 1001, "SZSE10"},
                           {"创业板", 1001, "创业板"}};
    std::string s(40, '\0');
    int16_t id = 1;
    for (const auto& e : exchanges) {
        const int16_t branch = id++;
        PutUserMarketNode(s, branch, -1, Utf8ToGbk(e.branch), kBranch, 0, "");
        for (const Node& g : e.groups)
            PutUserMarketNode(s, id++, branch, Utf8ToGbk(g.name), kGroup, g.market, Utf8ToGbk(g.group));
    }
    for (const Node& g : boards)
        PutUserMarketNode(s, id++, -1, Utf8ToGbk(g.name), kGroup, g.market, Utf8ToGbk(g.group));
    return s;
}

bool IsBondGroup(uint8_t type) { return type == 102 || type == 202; }

} // namespace

std::vector<std::string> PartsWithHead(const std::string& head, const std::string& records, size_t recordSize,
                                       const std::string& firstExtra)
{
    std::vector<std::string> parts;
    size_t at = 0;
    do {
        std::string part = head + (parts.empty() ? firstExtra : std::string());
        const size_t room = (kMaxPayload - part.size()) / recordSize * recordSize;
        part += records.substr(at, room);
        at += room;
        parts.push_back(part);
    } while (at < records.size());
    return parts;
}

MarketServices::MarketServices(QuoteSim& server, SimMarket& market, ServiceOptions options)
    : server_(server), market_(market), options_(options)
{
    files_["sysdnlst.ini"] = {DefaultDownloadList(), 2026121108};
    files_["daylight.ini"] = {"[cmx]\r\nZone=8\r\n", 2026121108};
    // New Year's Day: sections "<market folder>-<year>", keys the month, values its days.
    files_["holiday.ini"] = {"[sh-2027]\r\n01=1\r\n[sz-2027]\r\n01=1\r\n[cmx-2027]\r\n01=1\r\n"
                             "[cfx-2027]\r\n01=1\r\n[opt-2027]\r\n01=1\r\n",
                             2026121108};
    files_["exwkday.ini"] = {"[sh]\r\n", 2026121108};
    // Friday night trading belongs to Monday, up to the latest night close (02:30).
    files_["FridayEx.ini"] = {"[cmx]\r\nFlag=1\r\nValue=230\r\n", 2026121108};
    // Multiplier | native | converted currency | decimals | rate key.
    files_["forfur.ini"] = {u8"[PARAM]\r\nGC2702=1|美元|人民币|2|USD\r\n"_gbk, 2026121108};
    files_["forex.ini"] = {"[FOREX]\r\nUSD=7.1\r\n", 2026121108};
    files_["hs300w.ini"] = {"[600000]\r\nWeight=0.8\r\n", 2026121108};
    files_["usrmkt.dat"] = {UserMarketTree(), 2026121108};
    // Every market's averages are its trades' turnover over their volume (what
    // the exchange settles at), and say so: the terminal then takes a forming
    // minute's average from the day's turnover, not from a count of quotes.
    std::string cfg = "[AVGSET]\r\n";
    for (const SimMarketInfo& m : market.Markets())
        cfg += m.folder + "=1\r\n";
    // Larger than one frame, so that it arrives in several parts.
    cfg += "[Market]\r\n";
    for (int i = 0; cfg.size() < 20000; ++i)
        cfg += "Key" + std::to_string(i) + "=" + std::to_string(i * 7919 % 10007) + "\r\n";
    files_["mktcfgEx.ini"] = {cfg, 2026121109};
    // The terms of the options on the commodity futures; index options need none.
    files_["cmx_option.xml"] = {market.OptionFile(2100), 2026121108};
    blocks_ = {{1, u8"行业"_gbk,
                {{101, u8"银行"_gbk, 7, {{1000, "600000"}}}, {102, u8"白酒"_gbk, 3, {{1000, "600519"}}}}},
               {2, u8"概念"_gbk, {{201, u8"指数成份"_gbk, 5, {{1000, "600000"}, {1000, "600519"}, {2300, "IF2612"}}}}}};
    Install();
}

void MarketServices::SetFile(const std::string& name, const std::string& bytes, uint32_t stamp)
{
    std::lock_guard<std::mutex> lock(mutex_);
    files_[name] = {bytes, stamp};
}

void MarketServices::RemoveFile(const std::string& name)
{
    std::lock_guard<std::mutex> lock(mutex_);
    files_.erase(name);
}

std::map<std::string, SimFile> MarketServices::Files() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return files_;
}

std::vector<SimBlockType> MarketServices::Blocks() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return blocks_;
}

void MarketServices::SetBlocks(std::vector<SimBlockType> blocks)
{
    std::lock_guard<std::mutex> lock(mutex_);
    blocks_ = std::move(blocks);
    ++blockStamp_;
}

void MarketServices::AddFault(const SimFault& fault)
{
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.push_back(fault);
}

void MarketServices::Step(int minutes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    market_.Step(minutes);
}

void MarketServices::Serve(Session& s, uint8_t command, const std::function<Parts()>& make)
{
    std::optional<FaultKind> fault;
    Parts parts;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const int seen = served_[command]++;
        for (const SimFault& f : faults_)
            if (f.command == command && seen >= f.after && seen < f.after + f.times)
                fault = f.kind;
        if (!fault || *fault == FaultKind::Cut)
            parts = make();
    }
    if (!fault) {
        s.AnswerParts(command, parts);
        return;
    }
    switch (*fault) {
    case FaultKind::Refuse:
        s.Error(20, u8"服务暂不可用。"_gbk);
        break;
    case FaultKind::Stall:
        break;
    case FaultKind::Drop:
        s.Close();
        break;
    case FaultKind::Cut: {
        // The head claims every part; only the first goes out.
        const std::vector<std::string> frames = EncodeParts(command, parts, false);
        s.SendRaw(frames.front());
        s.Close();
        break;
    }
    }
}

std::string MarketServices::BlockTypeFile() const
{
    std::string s;
    PutU32(s, blockStamp_);
    for (const SimBlockType& t : blocks_) {
        s.push_back(static_cast<char>(t.code));
        PutText(s, t.name, 36);
    }
    return s;
}

std::string MarketServices::BlockIndexFile(const SimBlockType& type) const
{
    std::string s(1, static_cast<char>(type.code));
    PutU32(s, blockStamp_);
    PutU32(s, static_cast<uint32_t>(type.blocks.size()));
    for (const SimBlock& b : type.blocks) {
        PutU32(s, b.number);
        PutText(s, b.name, 17);
        PutU32(s, b.stamp);
    }
    return s;
}

std::string MarketServices::BlockMemberFile(const SimBlock& block)
{
    std::string s(1, '\0');
    PutU32(s, block.number);
    PutU16(s, static_cast<uint32_t>(block.members.size()));
    for (const auto& [id, code] : block.members) {
        PutU16(s, id);
        PutText(s, code, 21);
    }
    return s;
}

std::string MarketServices::BondInfoRecords() const
{
    std::string s;
    const auto& markets = market_.Markets();
    for (const SimMarketInfo& m : markets)
        for (const SimInstrument& in : m.instruments) {
            if (m.type != 0 || !IsBondGroup(m.groups[in.group].type))
                continue;
            PutU16(s, m.id);
            PutText(s, in.code, 21);
            s.append(64, '\0');
            PutU32(s, 20160115);
            PutU32(s, 20160115);
            PutU32(s, 20360115);
            PutF32(s, 20.0f);
            PutF32(s, 100.0f);
            PutF32(s, 100.0f);
            PutF32(s, 2.5f + static_cast<float>(in.reference % 7) / 10.0f);
            s.push_back(2);
            s.push_back(1);
        }
    return s;
}

std::string MarketServices::BondValueRecords(uint16_t marketId) const
{
    std::string s;
    const int m = market_.FindMarket(marketId);
    if (m < 0)
        return s;
    const SimMarketInfo& info = market_.Markets()[m];
    for (const SimInstrument& in : info.instruments) {
        if (!IsBondGroup(info.groups[in.group].type))
            continue;
        PutU16(s, info.id);
        PutText(s, in.code, 21);
        s.append(8, '\0');
        PutF32(s, static_cast<float>(in.reference) / static_cast<float>(in.divisor));
        PutF32(s, 1.5f);
        PutF32(s, 3.25f);
        for (uint32_t q = 0; q < 4; ++q)
            PutU32(s, 985000 + q * 1000);
    }
    return s;
}

std::string MarketServices::TradeCodeRecords(int market) const
{
    std::string s;
    for (const SimInstrument& in : market_.Markets()[market].instruments) {
        // The exchanges' trading systems name the contracts as the feed does.
        PutText(s, in.code, 21);
        PutText(s, in.code, 21);
    }
    return s;
}

MarketServices::Parts MarketServices::FileAnswer(const std::string& r)
{
    const std::string name = GetText(r, 0, 32);
    const uint32_t size = GetU32(r, 32), stamp = GetU32(r, 36), offset = GetU32(r, 40);
    std::string head = r.substr(0, 32);
    head.resize(32, '\0');
    auto file = files_.find(name);
    if (file == files_.end()) {
        head.append(16, '\0'); // total 0: not available
        return {head};
    }
    const std::string& bytes = file->second.bytes;
    PutU32(head, static_cast<uint32_t>(bytes.size()));
    PutU32(head, file->second.stamp);
    head.append(8, '\0');
    if ((offset == 0 && size == bytes.size() && stamp == file->second.stamp) || offset >= bytes.size())
        return {head}; // current
    std::string rest = bytes.substr(offset);
    if (options_.fileChunk > 0)
        rest.resize(std::min(rest.size(), options_.fileChunk));
    return PartsWithHead(head, rest, 1);
}

MarketServices::Parts MarketServices::CodeTableAnswer(const std::string& r)
{
    const int m = market_.FindMarket(static_cast<uint16_t>(GetU16(r, 6)));
    if (m < 0) {
        // No such market: a head without entries, as the other answers have.
        std::string head(6, '\0');
        PutU16(head, GetU16(r, 6));
        head.append(6, '\0');
        return {head};
    }
    const uint32_t stamp = market_.CodeTableStamp(m), second = static_cast<uint32_t>(m + 1);
    const std::string entries = market_.CodeTableEntries(m);
    const size_t total = entries.size() / kEntry;
    const size_t first = std::min<size_t>(GetU16(r, 8), total);
    // Later batches carry the stamps of the first one: only a fresh start can be current.
    const bool current = first == 0 && GetU32(r, 0) == stamp && GetU16(r, 4) == second;
    const size_t count = current ? 0 : std::min(options_.codeTableBatch, total - first);
    std::string head;
    PutU32(head, stamp);
    PutU16(head, second);
    PutU16(head, market_.Markets()[m].id);
    PutU16(head, static_cast<uint32_t>(first));
    PutU16(head, static_cast<uint32_t>(count));
    PutU16(head, static_cast<uint32_t>(total));
    return PartsWithHead(head, entries.substr(first * kEntry, count * kEntry), kEntry);
}

MarketServices::Parts MarketServices::BlockFilesAnswer(const std::string& r)
{
    std::string joined;
    for (size_t at = 0; at + kBlockEntry <= r.size(); at += kBlockEntry) {
        const uint32_t number = GetU32(r, at + 1);
        for (const SimBlockType& t : blocks_)
            for (const SimBlock& b : t.blocks)
                if (b.number == number)
                    joined += BlockMemberFile(b);
    }
    // Member files may straddle parts: the client joins the payloads.
    std::vector<std::string> parts;
    for (size_t at = 0; at < joined.size() || parts.empty(); at += kMaxPayload)
        parts.push_back(joined.substr(at, kMaxPayload));
    if (parts.front().size() < kBlockEntry)
        parts.front().resize(kBlockEntry, '\0');
    return parts;
}

MarketServices::Parts MarketServices::FinanceAnswer(const std::string& r)
{
    const int m = market_.FindMarket(static_cast<uint16_t>(GetU16(r, 1)));
    std::string head = r.substr(0, 9);
    head.resize(9, '\0');
    std::string records;
    if (m >= 0 && (market_.Markets()[m].id == 1000 || market_.Markets()[m].id == 1001)) {
        const auto& list = market_.Markets()[m].instruments;
        for (size_t i = 0; i < list.size(); ++i) {
            PutU16(records, static_cast<uint32_t>(i));
            for (int f = 0; f < 8; ++f)
                PutF32(records, static_cast<float>(list[i].reference % 97 + f) / 10.0f);
        }
    }
    return PartsWithHead(head, records, 34);
}

void MarketServices::Install()
{
    auto on = [this](uint8_t command, std::function<Parts(const std::string&)> make) {
        server_.SetHandler(command, [this, command, make](Session& s, const Frame& f) {
            Serve(s, command, [&] { return make(f.payload); });
        });
    };
    on(kVersion, [this](const std::string&) {
        std::string s;
        PutU32(s, options_.version);
        s.append(28, '\0');
        return Parts{s};
    });
    on(kMarketInfo, [this](const std::string& r) {
        const std::string answer = market_.DescriptorAnswer();
        if (r.size() >= 8 && r.compare(0, 8, answer, 0, 8) == 0)
            return Parts{answer.substr(0, 10)}; // the stored descriptors are current
        std::vector<std::string> parts;
        for (size_t at = 0; at < answer.size(); at += kMaxPayload)
            parts.push_back(answer.substr(at, kMaxPayload));
        return parts;
    });
    on(kMarketDates, [this](const std::string&) { return PartsWithHead({}, market_.MarketDateRecords(), 19); });
    on(kCodeTable, [this](const std::string& r) { return CodeTableAnswer(r); });
    on(kTradeCodes, [this](const std::string& r) {
        std::string head = r.substr(0, 2);
        head.resize(6, '\0');
        const int m = market_.FindMarket(static_cast<uint16_t>(GetU16(r, 0)));
        return PartsWithHead(head, m < 0 ? std::string() : TradeCodeRecords(m), 42);
    });
    on(kFinance, [this](const std::string& r) { return FinanceAnswer(r); });
    on(kFile, [this](const std::string& r) { return FileAnswer(r); });
    on(kBlockTypes, [this](const std::string& r) {
        const std::string file = BlockTypeFile();
        return r.size() >= 4 && r.compare(0, 4, file, 0, 4) == 0 ? Parts{file.substr(0, 4)} : Parts{file};
    });
    on(kBlockIndex, [this](const std::string& r) {
        const uint8_t type = r.empty() ? 0 : static_cast<uint8_t>(r[0]);
        for (const SimBlockType& t : blocks_)
            if (t.code == type)
                return Parts{BlockIndexFile(t)};
        return Parts{std::string(9, '\0')};
    });
    on(kBlockFiles, [this](const std::string& r) { return BlockFilesAnswer(r); });
    on(kBonds, [this](const std::string&) { return PartsWithHead(std::string(28, '\0'), BondInfoRecords(), 117); });
    on(kBondValues, [this](const std::string& r) {
        std::string head = r.substr(0, 3);
        head.resize(24, '\0');
        return PartsWithHead(head, BondValueRecords(static_cast<uint16_t>(GetU16(r, 1))), 59);
    });
    InstallDataReplies();
}

} // namespace sim

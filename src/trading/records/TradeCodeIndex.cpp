#include "trading/records/TradeCodeIndex.h"

#include "foundation/ConfigureMgr.h"
#include "marketdata/MarketLookup.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstring>

namespace {

std::string Folded(std::string_view code)
{
    std::string key(code);
    for (char& c : key)
        c = ToLowerAscii(c);
    return key;
}

// The code without `drop` of the characters that begin its last four.
std::string Reduced(std::string_view code, size_t drop)
{
    const size_t cut = code.size() - 4;
    return Folded(std::string(code.substr(0, cut)) + std::string(code.substr(cut + drop)));
}

void Insert(std::unordered_map<std::string, int>& map, std::string key, int i)
{
    map.emplace(std::move(key), i); // the first instrument keeps the key
}

} // namespace

void TradeCodeIndex::Build()
{
    markets_.clear();
    ConfigureMgr& cfg = *ConfigureMgr::Instance();
    for (int position = 0; position < GetContractMapMarketCount(); ++position) {
        const uint8_t index = GetContractMapMarket(position);
        const TMarketData* data = index < MarketCount ? Markets[index] : nullptr;
        if (!data || !data->tradeCodes)
            continue;
        Market m;
        m.market = index;
        const std::string id = std::to_string(data->marketId);
        const char* defaultRules = data->marketId == 2200 || data->marketId == 2201 ? "0,1" : "0";
        m.rules = cfg.GetIntList(8, "MarketCodeMapRule", id, defaultRules, ",");
        const bool byOwnCode = cfg.ListContains(8, "Option", "ContractMapByKTCode", "", data->marketId, ",");
        for (int i = 0; i < data->count; ++i) {
            const std::string_view own(data->names[i].code, strnlen(data->names[i].code, sizeof data->names[i].code));
            const std::string_view trade(data->tradeCodes[i].code,
                                         strnlen(data->tradeCodes[i].code, sizeof data->tradeCodes[i].code));
            for (std::string_view code : {trade, own}) {
                if (code.data() == own.data() && !byOwnCode)
                    continue;
                if (code.empty())
                    continue;
                Insert(m.exact, Folded(code), i);
                for (size_t drop = 1; drop <= 2; ++drop)
                    if (code.size() >= 4)
                        Insert(m.reduced[drop], Reduced(code, drop), i);
            }
        }
        markets_.push_back(std::move(m));
    }
}

int TradeCodeIndex::Lookup(const Market& m, const std::string& wanted)
{
    int best = -1;
    auto take = [&best](const std::unordered_map<std::string, int>& map, const std::string& key) {
        const auto it = map.find(key);
        if (it != map.end() && (best < 0 || it->second < best))
            best = it->second;
    };
    const std::string folded = Folded(wanted);
    for (int rule : m.rules) {
        if (rule == 0) {
            take(m.exact, folded);
        } else if (rule == 1 || rule == 2) {
            const size_t drop = size_t(rule);
            take(m.reduced[drop], folded); // the listed code is the longer one
            if (wanted.size() >= 4)
                take(m.exact, Reduced(wanted, drop)); // the wanted code is the longer one
        }
    }
    return best;
}

NameTableEntry* TradeCodeIndex::Find(const char* code) const
{
    if (!code || !code[0])
        return nullptr;
    std::string wanted = ConfigureMgr::Instance()->GetStringCached(8, "CodeMapping", code, "");
    if (wanted.empty())
        wanted = code;
    wanted.resize(std::min<size_t>(wanted.size(), 31));
    for (const Market& m : markets_) {
        const TMarketData* data = m.market < MarketCount ? Markets[m.market] : nullptr;
        if (!data)
            continue;
        const int i = Lookup(m, wanted);
        if (i >= 0 && i < data->count)
            return &data->names[i];
    }
    return nullptr;
}

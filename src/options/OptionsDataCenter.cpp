/*
 * Builds the option records and the maps that link options to underlyings, products and series.
 * Update runs its steps in a fixed order: Build finds the options and their underlyings,
 * LoadOptionXml reads the files for the markets of those underlyings, and FillOptionsData
 * completes the records from both. After that, pushed figures change the records through SetField
 * and SetExpiry. List queries return copies, while record and parser pointers lead into the
 * centre's own maps and end with the next Clear.
 */
#include "options/OptionsDataCenter.h"

#include "client/PushDispatch.h"
#include "foundation/UserFolder.h"
#include "marketdata/DataAccess.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "options/OptionFigures.h"
#include "options/OptionsCalculator.h"
#include "options/OptionsXMLParser.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string FixedText(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

// An entry outside the market tables or without a group gives -1, which Build takes for no option.
int GroupTypeOf(const NameTableEntry& e)
{
    const TMarketData* m = e.market < MarketCount ? Markets[e.market] : nullptr;
    const MarketGroup* g = m ? m->GetGroupOf(&e) : nullptr;
    return g ? g->type : -1;
}

// IO and IO1409 give IO|IO1409. The ByKey queries expect a key in exactly this form.
std::string SeriesKey(const std::string& product, const std::string& underlying) { return product + "|" + underlying; }

// Copies a set into a vector. A null set, as Find gives for an unknown key, becomes an empty list,
// so the queries need no test of their own.
template <class Set>
std::vector<typename Set::value_type> Members(const Set* set)
{
    return set ? std::vector<typename Set::value_type>(set->begin(), set->end())
               : std::vector<typename Set::value_type>();
}

// Unlike the map's index operator this does not insert a missing key, so it works on const maps.
// The pointer leads into the map and ends when the entry is erased.
template <class Map, class Key>
const typename Map::mapped_type* Find(const Map& map, const Key& key)
{
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

template <class Map>
std::vector<typename Map::key_type> Keys(const Map& map)
{
    std::vector<typename Map::key_type> keys;
    for (const auto& entry : map)
        keys.push_back(entry.first);
    return keys;
}

// -1 call, +1 put, 0 neither, from the type part as written.
int32_t CallPutOf(const std::string& type)
{
    if (type == "C" || type == "c")
        return -1;
    if (type == "P" || type == "p")
        return 1;
    return 0;
}

// The item attribute's leading number, 1 when the attribute is empty.
int32_t NumberOr1(const std::string& text) { return text.empty() ? 1 : static_cast<int32_t>(std::atol(text.c_str())); }

} // namespace

// A centre is made when none is registered, so the result is not null, but it holds no records
// until an Update has run.
OptionsDataCenter* GetOptionsDataCenter()
{
    return static_cast<OptionsDataCenter*>(DataCenter::Instance()->GetDataCenter(DataCenter::kOptions));
}

// While the option data centre exists, the figures the server pushes go into
// its records.
OptionsDataCenter::OptionsDataCenter()
{
    OptionFigureSink sink;
    sink.apply = &ApplyOptionValues;
    SetOptionFigureSink(sink);
}

OptionsDataCenter::~OptionsDataCenter()
{
    // The sink goes first: ApplyOptionValue looks the centre up in the registry, so a push
    // arriving after the centre is gone would make a new, empty one.
    SetOptionFigureSink({});
    Clear();
}

void OptionsDataCenter::Update(HWND window)
{
    PostDataCenterProgress(window, kProgressOptions);
    Clear();
    Build();
    LoadOptionXml();
    FillOptionsData();
}

void OptionsDataCenter::Clear()
{
    kindProducts.clear();
    optionUnderlying.clear();
    underlyingOptions.clear();
    productUnderlyings.clear();
    seriesOptions.clear();
    optionData.clear();
    xmlParsers.clear();
    xmlErrors_.clear();
}

void OptionsDataCenter::Build()
{
    const OptionsCalculator& calc = *GetOptionsCalculator();
    std::set<STKPTR> underlyings;
    for (int m = 0; m < MarketCount; ++m) {
        const TMarketData* market = GetMarket(static_cast<uint8_t>(m));
        if (!market || !market->names || !calc.MarketHasOptions(GetMarketId(static_cast<uint8_t>(m))))
            continue;
        for (uint16_t i = 0; i < market->count; ++i) {
            const NameTableEntry& entry = market->names[i];
            const STKPTR option(entry);
            const int type = GroupTypeOf(entry);
            NameTableEntry* u = nullptr;
            OptionsData record;
            if (type == kGroupIndexOption) {
                u = calc.UnderlyingFromIndexOptionCode(option);
                // If the index is not in the tables, parts stays empty and the next test skips the
                // option, so u is not null beyond this branch.
                const std::vector<std::string> parts = u ? calc.ParseIndexOptionCode(option) : std::vector<std::string>();
                std::string product;
                if (parts.size() < 3 || !calc.LeadingLetters(parts[0], product) || product.empty())
                    continue;
                kindProducts[kGroupIndexOption].insert(product);
                record.marketId = 2300; // the exchange whose rule dates index options
            } else if (type == kGroupFuturesOption) {
                // The spellings are tried until one names a listed underlying: m1409-C-2800 passes
                // here, SR409C5000 as the infix form and C2800cu1409 as the leading form. Each
                // parser maps only within its own pair of exchanges.
                u = calc.UnderlyingFromDashedCode(option);
                if (!u)
                    u = calc.UnderlyingFromInfixTypeCode(option);
                if (!u)
                    u = calc.UnderlyingFromLeadingTypeCode(option);
                if (!u)
                    continue;
                // The underlying's market is stored and not the option's, because
                // FillFuturesOption picks the code parser by it.
                record.marketId = static_cast<int16_t>(GetMarketId(u->market));
            } else {
                continue;
            }
            record.groupKind = type;
            // Records and links are keyed by instrument and not by table pointer; GetCodeRecord
            // finds the entry again when it is needed.
            const STKPTR underlying(*u);
            optionUnderlying[option] = underlying;
            underlyingOptions[underlying].insert(option);
            optionData[option] = record;
            underlyings.insert(underlying);
        }
    }

    // Series of futures options are keyed by the underlying's display name, so they are made here,
    // once all links exist. Index options enter their series in FillIndexOption, keyed by the
    // contract.
    for (STKPTR u : underlyings) {
        const NameTableEntry* e = GetCodeRecord(u);
        if (!e || GroupTypeOf(*e) != 100)
            continue;
        const std::string name = FixedText(e->name, sizeof e->name);
        // The text before the first digit serves as the product: a name abc1409 gives abc. A name
        // without a digit, or with one in front, leaves the prefix empty and gets no series.
        const size_t digit = std::find_if(name.begin(), name.end(), IsDigit) - name.begin();
        const std::string prefix = digit < name.size() ? name.substr(0, digit) : std::string();
        if (!prefix.empty()) {
            productUnderlyings[prefix].insert(name);
            const std::vector<STKPTR> options = GetOptionsOfUnderlying(u);
            // The key holds only the name, so underlyings with the same name share one series and
            // their options are merged.
            seriesOptions[SeriesKey(prefix, name)].insert(options.begin(), options.end());
        }
        kindProducts[kGroupFuturesOption].insert(prefix);
    }
}

void OptionsDataCenter::LoadOptionXml()
{
    // Many underlyings share a folder; the set makes sure each file is read once.
    std::set<std::string> folders;
    for (STKPTR u : GetAllUnderlyings())
        if (u.market < MarketCount)
            folders.insert(FixedText(MarketInfoTable[u.market].folder, sizeof MarketInfoTable[u.market].folder));
    xmlParsers.clear();
    xmlErrors_.clear();
    for (const std::string& folder : folders) {
        auto reader = std::make_unique<UtilitySpace::OptionsXMLParser>();
        // A parser is kept only if its file was read. A failure that reports no error leaves
        // neither a parser nor a text, and the options of that folder then get the default terms.
        if (reader->ParseFile(UserFolder + "data\\" + folder + "\\option.xml"))
            xmlParsers[folder] = std::move(reader);
        else if (reader->Error())
            xmlErrors_[folder] = reader->ErrorText();
    }
}

void OptionsDataCenter::FillOptionsData()
{
    // The fill methods write to the records in place and may add series, but they must not erase
    // from optionData while this loop runs.
    for (auto& [option, record] : optionData) {
        if (record.groupKind == kGroupFuturesOption)
            FillFuturesOption(option, record);
        else if (record.groupKind == kGroupIndexOption)
            FillIndexOption(option, record);
    }
}

void OptionsDataCenter::FillFuturesOption(STKPTR option, OptionsData& record)
{
    const NameTableEntry* u = GetUnderlying(option);
    const TradeCodeEntry* t = u ? GetTradeCode(STKPTR(*u)) : nullptr;
    const NameTableEntry* e = GetCodeRecord(option);
    // The record then keeps its initial values, and its call/put of 0 makes the figures that need
    // a side fail.
    if (!t || !e)
        return;
    const std::string tradeCode = FixedText(t->code, sizeof t->code);
    const UtilitySpace::OptionsXMLParser* xml = GetXmlParser(STKPTR(*u));
    const OptionsCalculator& calc = *GetOptionsCalculator();

    std::vector<std::string> parts;
    bool parsed = true;
    switch (record.marketId) {
    case 2000: case 2001: parts = calc.ParseLeadingTypeCode(option); break;
    case 2100: case 2101: parts = calc.ParseDashedCode(option); break;
    case 2200: case 2201: parts = calc.ParseInfixTypeCode(option); break;
    default: parsed = false; break; // no parser: only the dates follow, by the European rule
    }
    if (parsed) {
        if (parts.size() < 3)
            return;
        record.contractCode = parts[0];
        record.callPut = CallPutOf(parts[1]);
        // atol stops at the first character that is no digit, so the 2800c of a leading-type code
        // reads as 2800; with a divisor of 10 the stored strike is 28000.
        record.strike = static_cast<int32_t>(std::atol(parts[2].c_str()) * static_cast<long>(e->priceDivisor));
        // Both attributes are looked up by the underlying's trade code, so all options on one
        // contract share them. Without a file or a value the option is American with a ratio of 1.
        record.exerciseStyle = xml ? NumberOr1(xml->GetAttribute(tradeCode, "T3003")) : 1;
        record.exerciseRatio = xml ? NumberOr1(xml->GetAttribute(tradeCode, "T3006")) : 1;
        if (parts.size() == 3) {
            calc.LeadingLetters(parts[0], record.productName);
            record.sideKey = parts[0] + "-" + parts[1];
        }
    }
    // A Bermudan option gets no dates here; they stay 0 until SetExpiry supplies the expiry and
    // the end.
    if (record.exerciseStyle == 0 || record.exerciseStyle == 1) {
        const BarTime expiry = CalcExpiryFromCode(GetMarketId(u->market), tradeCode.c_str(), true);
        record.expiryDate = record.exerciseEnd = expiry;
        // A European option can be exercised on the expiry day alone, so its start is the expiry
        // too.
        record.exerciseStart = record.exerciseStyle == 0 ? expiry : 0;
    }
}

void OptionsDataCenter::FillIndexOption(STKPTR option, OptionsData& record)
{
    const OptionsCalculator& calc = *GetOptionsCalculator();
    const std::vector<std::string> parts = calc.ParseIndexOptionCode(option);
    const NameTableEntry* e = GetCodeRecord(option);
    if (parts.size() < 3 || !e)
        return;
    // With a divisor of 10, IO1409-C-2200 gives the contract IO1409, product IO, side key
    // IO1409-C, call/put -1 and strike 22000.
    record.contractCode = parts[0];
    std::string product;
    calc.LeadingLetters(parts[0], product);
    if (product.empty())
        return;
    record.productName = product;
    record.sideKey = parts[0] + "-" + parts[1];
    productUnderlyings[product].insert(parts[0]);
    seriesOptions[SeriesKey(product, parts[0])].insert(option);
    record.callPut = CallPutOf(parts[1]);
    record.strike = static_cast<int32_t>(std::atol(parts[2].c_str()) * static_cast<long>(e->priceDivisor));
    // Index options take fixed terms and read no option.xml. Being European, they have start, end
    // and expiry on one day.
    record.exerciseStyle = 0;
    record.exerciseRatio = 1;
    // The rule comes from the 2300 that Build stored, and the contract part supplies the month,
    // since the underlying is an index and not a dated contract.
    const BarTime expiry = CalcExpiryFromCode(static_cast<uint16_t>(record.marketId), record.contractCode.c_str(), true);
    record.expiryDate = record.exerciseStart = record.exerciseEnd = expiry;
}

// ---- Feed writes ----

void OptionsDataCenter::SetField(STKPTR option, OptionsField field, const void* source, size_t length)
{
    OptionsData* r = GetOptionsData(option);
    if (!r || !source)
        return;
    void* target = nullptr;
    size_t size = 0;
    // Notes the address and size of the chosen member, so that one copy below serves members of
    // different types.
    auto bind = [&](auto& member) {
        target = &member;
        size = sizeof member;
    };
    switch (field) {
    case OptionsField::HistoricalVolatility: bind(r->historicalVolatility); break;
    case OptionsField::ExerciseStyle: bind(r->exerciseStyle); break;
    case OptionsField::ExpiryKnown: bind(r->expiryKnown); break;
    case OptionsField::ImpliedVolatility: bind(r->impliedVolatility); break;
    case OptionsField::Delta: bind(r->delta); break;
    case OptionsField::Gamma: bind(r->gamma); break;
    case OptionsField::Rho: bind(r->rho); break;
    case OptionsField::Theta: bind(r->theta); break;
    case OptionsField::Vega: bind(r->vega); break;
    }
    if (target)
        std::memcpy(target, source, std::min(length, size));
}

void OptionsDataCenter::SetExpiry(STKPTR option, BarTime date)
{
    OptionsData* r = GetOptionsData(option);
    // A style outside 0 to 2 leaves all dates as they are.
    if (!r || r->exerciseStyle < 0 || r->exerciseStyle > 2)
        return;
    r->expiryDate = r->exerciseEnd = date;
    // The start follows the expiry for a European option and is cleared for an American one; a
    // Bermudan option keeps the start it has.
    if (r->exerciseStyle == 0)
        r->exerciseStart = date;
    else if (r->exerciseStyle == 1)
        r->exerciseStart = 0;
}

// ---- Queries ----

std::vector<std::string> OptionsDataCenter::GetProductsOfKind(int32_t groupKind) const
{
    return Members(Find(kindProducts, groupKind));
}

std::vector<std::string> OptionsDataCenter::GetOptionProducts() const { return Keys(productUnderlyings); }

std::vector<std::string> OptionsDataCenter::GetProductUnderlyings(const std::string& product) const
{
    return Members(Find(productUnderlyings, product));
}

std::vector<STKPTR> OptionsDataCenter::GetSeriesOptionsByKey(const std::string& key) const
{
    return Members(Find(seriesOptions, key));
}

std::vector<STKPTR> OptionsDataCenter::GetSeriesOptions(const std::string& product, const std::string& name) const
{
    return GetSeriesOptionsByKey(SeriesKey(product, name));
}

std::vector<STKPTR> OptionsDataCenter::GetAllUnderlyings() const { return Keys(underlyingOptions); }

std::vector<STKPTR> OptionsDataCenter::GetOptionsOfUnderlying(STKPTR underlying) const
{
    return Members(Find(underlyingOptions, underlying));
}

NameTableEntry* OptionsDataCenter::GetUnderlying(STKPTR option) const
{
    const STKPTR* u = Find(optionUnderlying, option);
    // Null means either that the option has no link or that its underlying is not in the market
    // tables.
    return u ? GetCodeRecord(*u) : nullptr;
}

NameTableEntry* OptionsDataCenter::GetSeriesUnderlyingByKey(const std::string& key) const
{
    const std::set<STKPTR>* options = Find(seriesOptions, key);
    // The first option answers for the whole series, which relies on all its options having the
    // same underlying.
    return options && !options->empty() ? GetUnderlying(*options->begin()) : nullptr;
}

NameTableEntry* OptionsDataCenter::GetSeriesUnderlying(const std::string& product, const std::string& name) const
{
    return GetSeriesUnderlyingByKey(SeriesKey(product, name));
}

std::string OptionsDataCenter::GetSeriesKey(STKPTR option) const
{
    // No map leads from an option back to its series, so each series is searched in turn and the
    // first match in key order is returned. This costs more than the other queries as the number
    // of series grows.
    for (const auto& [key, options] : seriesOptions)
        if (options.count(option))
            return key;
    return {};
}

// The pointer allows writing to the record in place. Adding other records does not move it, but
// Clear ends it, so it must not be held across an Update.
OptionsData* OptionsDataCenter::GetOptionsData(STKPTR option)
{
    auto it = optionData.find(option);
    return it == optionData.end() ? nullptr : &it->second;
}

const OptionsData* OptionsDataCenter::GetOptionsData(STKPTR option) const
{
    return Find(optionData, option);
}

UtilitySpace::OptionsXMLParser* OptionsDataCenter::GetXmlParser(STKPTR instrument) const
{
    if (instrument.market >= MarketCount)
        return nullptr;
    const MarketInfoRecord& info = MarketInfoTable[instrument.market];
    // Parsers are stored by folder, so markets with the same folder share one. The centre keeps
    // ownership, and null means that no file was read for the folder.
    auto it = xmlParsers.find(FixedText(info.folder, sizeof info.folder));
    return it == xmlParsers.end() ? nullptr : it->second.get();
}

std::string OptionsDataCenter::GetXmlError(const std::string& folder) const
{
    const std::string* text = Find(xmlErrors_, folder);
    // An empty text means that no error was recorded, not that the file was read.
    return text ? *text : std::string();
}

// quote-sim's answers at a real market's size, through the simulator's own
// test client: the code table of an unknown market, the six ranking groups,
// the exchange tabs of the user market tree, and the option figures of the
// sorted lists.
#include "quote-sim/QuoteSim.h"
#include "quote-sim/SimServices.h"
#include "platform/Text.h"
#include "RawLink.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

namespace {

class SimMarketAnswersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim::SimOptions o;
        o.compress = false; // the test reads the records as they are
        server = std::make_unique<sim::QuoteSim>(o);
        services = std::make_unique<sim::MarketServices>(*server, market);
        ASSERT_TRUE(server->Start());
        link = std::make_unique<RawLink>(server->Port());
        ASSERT_TRUE(link->Send(3, LoginPayload()));
        ASSERT_EQ(link->Answer(), 3);
    }
    void TearDown() override
    {
        // The server's sessions answer through the services: stop them first.
        if (server)
            server->Stop();
    }

    // The payloads of the parts of the next answer.
    bool Ask(uint8_t command, const std::string& payload, std::vector<std::string>& parts, uint8_t& answered)
    {
        if (!link->Send(command, payload))
            return false;
        parts.clear();
        sim::Frame f;
        do {
            if (!link->Read(f))
                return false;
            parts.push_back(f.payload);
        } while (f.partIndex + 1 < f.partCount);
        answered = f.command;
        return true;
    }
    bool Ask(uint8_t command, const std::string& payload, std::string& answer, uint8_t& answered)
    {
        std::vector<std::string> parts;
        if (!Ask(command, payload, parts, answered))
            return false;
        answer.clear();
        for (const std::string& p : parts)
            answer += p;
        return true;
    }

    // Records of a sorted list over a whole group (code, market id, group index).
    std::string SortedGroup(uint8_t code, uint16_t marketId, uint16_t group, size_t recordSize)
    {
        std::string r(1, static_cast<char>(code));
        sim::PutU32(r, 1);
        sim::PutU16(r, marketId);
        sim::PutU16(r, group);
        std::vector<std::string> parts;
        uint8_t command = 0;
        EXPECT_TRUE(Ask(101, r, parts, command));
        EXPECT_EQ(command, 101);
        // Each part repeats the one-byte head.
        std::string records;
        for (const std::string& p : parts) {
            EXPECT_EQ((p.size() - 1) % recordSize, 0u);
            records += p.substr(1);
        }
        return records;
    }

    sim::SimMarket market;
    std::unique_ptr<sim::QuoteSim> server;
    std::unique_ptr<sim::MarketServices> services;
    std::unique_ptr<RawLink> link;
};

double F64(const std::string& s, size_t at)
{
    double v;
    std::memcpy(&v, s.data() + at, 8);
    return v;
}

int32_t I32(const std::string& s, size_t at) { return static_cast<int32_t>(sim::GetU32(s, at)); }

TEST_F(SimMarketAnswersTest, TheCodeTableOfAnUnknownMarketIsAnEmptyHead)
{
    std::string request;
    sim::PutU32(request, 0);
    sim::PutU16(request, 0);
    sim::PutU16(request, 4321); // no such market
    sim::PutU16(request, 0);
    sim::PutU16(request, 512);
    sim::PutU16(request, 0);
    std::string answer;
    uint8_t command = 0;
    ASSERT_TRUE(Ask(51, request, answer, command));
    EXPECT_EQ(command, 51);
    ASSERT_EQ(answer.size(), 14u) << "the head alone";
    EXPECT_EQ(sim::GetU16(answer, 6), 4321u);
    EXPECT_EQ(sim::GetU16(answer, 10), 0u) << "no entries";
    EXPECT_EQ(sim::GetU16(answer, 12), 0u) << "none in all";

    // The link goes on: a known market's table follows.
    request.replace(6, 2, std::string("\x48\x08", 2)); // 2120 is none either
    ASSERT_TRUE(Ask(51, request, answer, command));
    EXPECT_EQ(sim::GetU16(answer, 12), 0u);
    request.replace(6, 2, std::string("\x34\x08", 2)); // 2100
    ASSERT_TRUE(Ask(51, request, answer, command));
    EXPECT_EQ(sim::GetU16(answer, 12), market.Markets()[market.FindMarket(2100)].instruments.size());
}

// The ranking asks each of its six groups by the exchange's code; every one
// answers with a page of instruments that trade.
TEST_F(SimMarketAnswersTest, EveryRankingGroupAnswersWithRowsOfTradingInstruments)
{
    market.Step(20);
    const std::pair<uint16_t, const char*> groups[] = {{1000, "SHSE2"}, {1000, "SHSE3"}, {1000, "SHSE8"},
                                                       {1001, "SZSE2"}, {1001, "SZSE3"}, {1001, "SZSE10"}};
    for (const auto& [id, name] : groups) {
        SCOPED_TRACE(name);
        const int m = market.FindMarket(id);
        ASSERT_GE(m, 0);
        int group = -1;
        for (size_t g = 0; g < market.Markets()[m].groups.size(); ++g)
            if (market.Markets()[m].groups[g].name == name)
                group = static_cast<int>(g);
        ASSERT_GE(group, 0) << "the descriptor names the group";
        // The ranking's first step: the change of each member (last, reference).
        const std::string records = SortedGroup(15, id, static_cast<uint16_t>(group), 12);
        const size_t rows = records.size() / 12;
        EXPECT_GE(rows, 20u);
        std::set<uint32_t> changes;
        for (size_t r = 0; r < rows; ++r) {
            EXPECT_EQ(sim::GetU16(records, 12 * r), id);
            const int32_t last = I32(records, 12 * r + 4), prev = I32(records, 12 * r + 8);
            EXPECT_GT(last, 0);
            EXPECT_GT(prev, 0);
            changes.insert(static_cast<uint32_t>(last - prev));
        }
        EXPECT_GT(changes.size(), 3u) << "prices that move apart rank apart";
    }
    // The tree makes each group a block of its own, found by its code.
    const std::string tree = services->Files().at("usrmkt.dat").bytes;
    std::set<std::string> topGroups;
    for (size_t at = 40; at + 93 <= tree.size(); at += 93)
        if (static_cast<int16_t>(sim::GetU16(tree, at + 2)) == -1 && tree[at + 25] == 1)
            topGroups.insert(sim::GetText(tree, at + 28, 65));
    for (const auto& [id, name] : groups)
        EXPECT_TRUE(topGroups.count(name)) << name;
}

// A sort answers the prices the pushes show, the forming minute's among
// them: at the open, before any minute is done, the changes already differ.
TEST_F(SimMarketAnswersTest, ASortedListAnswersTheQuoteTheTerminalIsShown)
{
    const int m = market.FindMarket(2300);
    ASSERT_GE(m, 0);
    const std::string records = SortedGroup(14, 2300, 0xFFFF, 12);
    const size_t rows = records.size() / 12;
    ASSERT_GE(rows, 2u);
    std::set<int32_t> changes;
    for (size_t r = 0; r < rows; ++r) {
        const int i = sim::GetU16(records, 12 * r + 2);
        SCOPED_TRACE(market.Markets()[m].instruments[static_cast<size_t>(i)].code);
        const sim::SimQuote shown = market.CurrentQuote(m, i);
        EXPECT_EQ(I32(records, 12 * r + 4), shown.last);
        changes.insert(I32(records, 12 * r + 4) - I32(records, 12 * r + 8));
    }
    EXPECT_GT(changes.size(), 1u) << "the rows have an order to take";
}

// Each exchange's tab (a branch of the tree) fills a page with its own
// futures first, then its own options, and no other exchange's.
TEST_F(SimMarketAnswersTest, EachExchangeTabHoldsAPageOfItsOwnInstruments)
{
    const std::string tree = services->Files().at("usrmkt.dat").bytes;
    std::map<int16_t, std::string> branches;
    std::map<std::string, std::vector<std::pair<uint16_t, std::string>>> children;
    for (size_t at = 40; at + 93 <= tree.size(); at += 93) {
        const int16_t id = static_cast<int16_t>(sim::GetU16(tree, at));
        const int16_t parent = static_cast<int16_t>(sim::GetU16(tree, at + 2));
        if (tree[at + 25] == 0)
            branches[id] = sim::GetText(tree, at + 4, 21);
        else if (tree[at + 25] == 1 && branches.count(parent))
            children[branches[parent]].emplace_back(sim::GetU16(tree, at + 26), sim::GetText(tree, at + 28, 65));
    }
    const struct {
        const char* tab;
        std::set<std::string> exchanges;
    } tabs[] = {{"上海期货交易所", {"SHFE", "INE"}}, {"大连商品期交所", {"DCE"}}, {"郑州商品期交所", {"CZCE"}},
                {"中国金融期交所", {"CFFEX"}}, {"广州期货交易所", {"GFEX"}}};
    constexpr size_t kPageRows = 40;
    for (const auto& t : tabs) {
        SCOPED_TRACE(t.tab);
        const auto it = children.find(Utf8ToGbk(t.tab));
        ASSERT_NE(it, children.end());
        size_t rows = 0, futures = 0;
        bool optionsStarted = false;
        for (const auto& [id, groupName] : it->second) {
            const int m = market.FindMarket(id);
            ASSERT_GE(m, 0);
            int group = -1;
            for (size_t g = 0; g < market.Markets()[m].groups.size(); ++g)
                if (market.Markets()[m].groups[g].name == groupName)
                    group = static_cast<int>(g);
            ASSERT_GE(group, 0) << GbkToUtf8(groupName);
            const bool options = id == 2400;
            EXPECT_TRUE(options || !optionsStarted) << "futures before options";
            optionsStarted |= options;
            for (const sim::SimInstrument& in : market.Markets()[m].instruments)
                if (in.group == group) {
                    ++rows;
                    futures += options ? 0 : 1;
                    EXPECT_TRUE(t.exchanges.count(in.exchange)) << in.code << " of " << in.exchange;
                }
        }
        EXPECT_GE(rows, kPageRows);
        EXPECT_GE(futures, std::string(t.tab) == "广州期货交易所" ? 9u : 28u);
    }
}

// The volatility and delta columns (sort codes 30, 31, 32 and 37) answer the
// figures of the model that prices the options.
TEST_F(SimMarketAnswersTest, TheOptionFigureColumnsAnswerTheModelsFigures)
{
    market.Step(25);
    const int m = market.FindMarket(2400);
    const uint16_t group = 0; // index options
    const std::string ivs = SortedGroup(31, 2400, group, 12), deltas = SortedGroup(32, 2400, group, 12),
                      leverage = SortedGroup(37, 2400, group, 20), history = SortedGroup(30, 2400, group, 12);
    const auto& list = market.Markets()[m].instruments;
    size_t seen = 0;
    for (size_t r = 0; r < deltas.size() / 12; ++r) {
        const uint16_t index = static_cast<uint16_t>(sim::GetU16(deltas, 12 * r + 2));
        ASSERT_LT(index, list.size());
        const sim::SimInstrument& in = list[index];
        if (in.code.rfind("IO2612-", 0) != 0)
            continue;
        SCOPED_TRACE(in.code);
        const sim::SimOptionFigures f = market.LiveOptionFigures(m, index);
        EXPECT_DOUBLE_EQ(F64(deltas, 12 * r + 4), f.delta);
        EXPECT_DOUBLE_EQ(F64(ivs, 12 * r + 4), f.impliedVolatility);
        EXPECT_DOUBLE_EQ(F64(history, 12 * r + 4), f.historicalVolatility);
        EXPECT_EQ(I32(leverage, 20 * r + 4), market.Quote(m, index).last);
        EXPECT_EQ(I32(leverage, 20 * r + 8), market.Reference(m, index).prevSettlement);
        EXPECT_DOUBLE_EQ(F64(leverage, 20 * r + 12), f.delta);
        EXPECT_EQ(F64(deltas, 12 * r + 4) > 0, in.call);
        ++seen;
    }
    EXPECT_EQ(seen, 42u);
    // A future has no such figures.
    const std::string futures = SortedGroup(32, 2300, 0, 12);
    ASSERT_GE(futures.size(), 12u);
    EXPECT_EQ(F64(futures, 4), 0.0);
}

} // namespace

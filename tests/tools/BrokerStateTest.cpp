// The broker's state file: every image it takes back is checked, a damaged
// file is set aside beside the ones before it, one broker keeps a file at a
// time, and a write that fails leaves what the file held.
#include "support/TempFolder.h"
#include "tools/BrokerClient.h"
#include "trade-sim/BrokerBooks.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>

namespace {

using namespace brokertest;
using namespace tradesim;

namespace statefile {

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string Join(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + '\n';
    return text;
}

std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string f; in >> f;)
        fields.push_back(f);
    return fields;
}

std::string JoinFields(const std::vector<std::string>& fields)
{
    std::string line;
    for (const std::string& f : fields)
        line += (line.empty() ? "" : " ") + f;
    return line;
}

std::string ToHex(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (unsigned char c : bytes)
        s += {digits[c >> 4], digits[c & 15]};
    return s;
}

std::string FromHex(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

using Edit = std::function<void(std::vector<std::string>&)>;

// Changes the record image of the first line of a kind that `pick` takes.
template <class T>
Edit Image(const std::string& kind, std::function<void(T&)> change, std::function<bool(const T&)> pick = {})
{
    return [=](std::vector<std::string>& lines) {
        for (std::string& line : lines) {
            std::vector<std::string> f = Fields(line);
            if (f.empty() || f[0] != kind)
                continue;
            T record;
            const std::string bytes = FromHex(f[1]);
            ASSERT_EQ(bytes.size(), sizeof record);
            std::memcpy(&record, bytes.data(), sizeof record);
            if (pick && !pick(record))
                continue;
            change(record);
            f[1] = ToHex(std::string(reinterpret_cast<const char*>(&record), sizeof record));
            line = JoinFields(f);
            return;
        }
        FAIL() << "no " << kind << " line to change";
    };
}

// Puts a text in place of one field of the first line of a kind.
Edit Field(const std::string& kind, size_t index, const std::string& text)
{
    return [=](std::vector<std::string>& lines) {
        for (std::string& line : lines) {
            std::vector<std::string> f = Fields(line);
            if (f.empty() || f[0] != kind)
                continue;
            ASSERT_LT(index, f.size()) << line;
            f[index] = text;
            line = JoinFields(f);
            return;
        }
        FAIL() << "no " << kind << " line to change";
    };
}

// Repeats the first line of a kind after itself.
Edit Twice(const std::string& kind)
{
    return [=](std::vector<std::string>& lines) {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].rfind(kind + " ", 0) == 0) {
                lines.insert(lines.begin() + long(i) + 1, lines[i]);
                return;
            }
        FAIL() << "no " << kind << " line to repeat";
    };
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace statefile

class BrokerStateTest : public BrokerRulesTest {
protected:
    void SetUp() override
    {
        BrokerRulesTest::SetUp();
        options.statePath = dir.Path("broker.state");
    }

    // A state file the broker wrote: a fill, a resting order, orders refused
    // for a price that is no number and a volume that is none, a transfer.
    std::string Written()
    {
        Start(options);
        {
            BrokerClient c(broker->Port(), market);
            EXPECT_TRUE(c.LogIn());
            EXPECT_EQ(c.Insert("cu2602", "2"), "");
            c.Fill();
            EXPECT_EQ(c.Insert("cu2602", "1", '0', '0', Text(Limit("cu2602", false))), ""); // rests
            EXPECT_NE(c.Insert("cu2602", "1", '0', '0', "nan"), "");
            EXPECT_NE(c.Insert("cu2602", "lots", '0', '0', "70000"), "");
            Frame f;
            EXPECT_TRUE(c.Ask(kTransferIn, {"1", "acct", "pw", "pw", "5000"}, kBankToFuture, f));
        }
        broker.reset();
        return statefile::ReadAll(options.statePath);
    }

    TempFolder dir;
    BrokerOptions options;
};

// What the broker writes, refused orders with their bad fields too, it takes
// back whole; an image or a figure the books cannot work with, a line the
// writer would not write, or a file cut short is refused, and the accounts
// already held are left as they were.
TEST_F(BrokerStateTest, TheLoaderTakesWhatTheBrokerWritesAndNothingDamaged)
{
    const std::string good = Written();
    AccountMap loaded;
    ASSERT_TRUE(LoadAccounts(good, loaded)) << good;
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(SaveAccounts(loaded), good) << "read back as written";
    ASSERT_EQ(loaded.begin()->second->orders.size(), 4u);
    EXPECT_TRUE(std::isnan(loaded.begin()->second->orders[2].Price)) << "a refused order keeps the price it came with";

    using namespace statefile;
    auto fill = [](auto& field) { std::memset(field, 'x', sizeof field); };
    auto working = [](const CKestOrderField& o) { return o.Status == '3'; };
    const struct {
        const char* what;
        Edit edit;
    } kDamage[] = {
        {"a trade's code without its end", Image<CKestTradeField>("TRADE", [&](auto& t) { fill(t.Code); })},
        {"a trade's time without its end", Image<CKestTradeField>("TRADE", [&](auto& t) { fill(t.TradeTime); })},
        {"an order's reference without its end", Image<CKestOrderField>("ORDER", [&](auto& o) { fill(o.OrderRef); })},
        {"an order's remark without its end", Image<CKestOrderField>("ORDER", [&](auto& o) { fill(o.Remark); })},
        {"an order's exchange without its end", Image<CKestOrderField>("ORDER", [&](auto& o) { fill(o.ExchangeId); })},
        {"an order of 2147483647 lots with -5 traded", Image<CKestOrderField>("ORDER", [](auto& o) {
             o.Volume = INT_MAX;
             o.TradedVolume = -5;
         }, working)},
        {"an order traded beyond its lots", Image<CKestOrderField>("ORDER", [](auto& o) { o.TradedVolume = o.Volume + 1; })},
        {"a working order at no price", Image<CKestOrderField>("ORDER", [](auto& o) { o.Price = NAN; }, working)},
        {"a trade of no lots", Image<CKestTradeField>("TRADE", [](auto& t) { t.Volume = 0; })},
        {"funds that are no number", Field("ACCOUNT", 6, "nan")},
        {"funds beyond a double", Field("ACCOUNT", 6, "1e400")},
        {"funds beyond any account", Field("ACCOUNT", 6, "1e300")},
        {"a bank balance beyond any account", Field("ACCOUNT", 10, "-1e300")},
        {"order numbers at their end", Field("ACCOUNT", 12, "2147483647")},
        {"trade numbers at their end", Field("ACCOUNT", 13, "2147483647")},
        {"a fee beyond any account", Field("TRADE", 2, "1e200")},
        {"a working order frozen at a price beyond any", Field("WORKING", 3, "1e300")},
        {"a lot's price beyond any", Field("LOT", 1, "1e300")},
        {"lots beyond what a position can count", [](std::vector<std::string>& lines) {
             Field("LOT", 2, "2147483647")(lines);
             Twice("LOT")(lines);
         }},
        {"a line with a field too many", [](std::vector<std::string>& lines) {
             for (std::string& line : lines)
                 if (line.rfind("LOT ", 0) == 0)
                     line += " 1";
         }},
        {"more after the end", [](std::vector<std::string>& lines) { lines.push_back("END"); }},
    };
    for (const auto& d : kDamage) {
        SCOPED_TRACE(d.what);
        std::vector<std::string> lines = Lines(good);
        d.edit(lines);
        const std::string damaged = Join(lines);
        ASSERT_NE(damaged, good);
        EXPECT_FALSE(LoadAccounts(damaged, loaded));
        EXPECT_TRUE(SaveAccounts(loaded) == good) << "the accounts held are left as they were";
    }
    // Cut short anywhere: at every line's end, and within the closing line.
    const std::vector<std::string> lines = Lines(good);
    for (size_t n = 1; n < lines.size(); ++n) {
        const std::string cut = Join(std::vector<std::string>(lines.begin(), lines.begin() + long(n)));
        EXPECT_FALSE(LoadAccounts(cut, loaded)) << "cut after line " << n << ": " << lines[n - 1];
    }
    EXPECT_FALSE(LoadAccounts(good.substr(0, good.size() - 3), loaded)) << "cut within END";
}

// A damaged file is set aside under a name of its own, never over one set
// aside at an earlier start, and the broker starts afresh, saying so.
TEST_F(BrokerStateTest, EachDamagedFileIsKeptBesideTheOnesBefore)
{
    using namespace statefile;
    const std::string good = Written();
    std::vector<std::string> lines = Lines(good);
    Image<CKestTradeField>("TRADE", [](auto& t) { std::memset(t.Code, 'x', sizeof t.Code); })(lines);
    const std::string first = Join(lines);
    const std::string second = good.substr(0, good.size() / 2);
    const std::string third = "KTBROKER-STATE 1\nEND\nEND\n";
    const std::string damaged[] = {first, second, third};
    const char* const kAside[] = {"broker.state.damaged", "broker.state.damaged.2", "broker.state.damaged.3"};
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(kAside[n]);
        dir.Write("broker.state", damaged[n]);
        Start(options);
        EXPECT_EQ(broker->Refusal(), "");
        {
            BrokerClient c(broker->Port(), market);
            ASSERT_TRUE(c.LogIn());
            EXPECT_EQ(c.List<CKestOrderField>(kQueryOrders, kOrderRecord).size(), 0u) << "afresh";
        }
        broker.reset();
        for (int k = 0; k <= n; ++k)
            EXPECT_TRUE(dir.Read(kAside[k]) == damaged[k]) << kAside[k] << " holds what was set aside there";
    }
}

// One broker to a state file: a second one started on it refuses in words
// and leaves the file to the first, which goes on keeping it.
TEST_F(BrokerStateTest, ASecondBrokerOnTheFileRefusesInWords)
{
    Start(options);
    BrokerClient c(broker->Port(), market);
    ASSERT_TRUE(c.LogIn());
    ASSERT_EQ(c.Insert("cu2602", "1"), "");
    const std::string before = statefile::ReadAll(options.statePath);
    {
        TradeBroker second(market, options);
        EXPECT_FALSE(second.Start());
        EXPECT_NE(second.Refusal().find("another broker keeps the state file " + options.statePath), std::string::npos)
            << second.Refusal();
    }
    EXPECT_EQ(statefile::ReadAll(options.statePath), before) << "the second broker wrote nothing";
    ASSERT_EQ(c.Insert("cu2602", "1"), "");
    AccountMap kept;
    ASSERT_TRUE(LoadAccounts(statefile::ReadAll(options.statePath), kept));
    EXPECT_EQ(kept.at("trader")->orders.size(), 2u) << "the first broker still writes the file";

    // Once the first has gone, the file is free again.
    broker.reset();
    TradeBroker third(market, options);
    ASSERT_TRUE(third.Start()) << third.Refusal();
    BrokerClient again(third.Port(), market);
    ASSERT_TRUE(again.LogIn());
    EXPECT_EQ(again.List<CKestOrderField>(kQueryOrders, kOrderRecord).size(), 2u);
}

// A write that fails (a full disk) leaves the file as it was, and the next
// save writes everything since.
TEST_F(BrokerStateTest, AFailedWriteLeavesTheFileAndTheNextSaveWritesAll)
{
    struct stat st;
    if (::stat("/dev/full", &st) != 0)
        GTEST_SKIP() << "no /dev/full here";
    Start(options);
    BrokerClient c(broker->Port(), market);
    ASSERT_TRUE(c.LogIn());
    const std::string before = statefile::ReadAll(options.statePath);
    ASSERT_NE(before, "");
    // The next write of the file meets a full disk.
    std::filesystem::create_symlink("/dev/full", options.statePath + ".new");
    ASSERT_EQ(c.Insert("cu2602", "1"), "");
    EXPECT_EQ(statefile::ReadAll(options.statePath), before);
    ASSERT_EQ(c.Insert("cu2602", "1"), "");
    AccountMap kept;
    ASSERT_TRUE(LoadAccounts(statefile::ReadAll(options.statePath), kept));
    EXPECT_EQ(kept.at("trader")->orders.size(), 2u) << "both orders, the one whose write failed too";
}

// Opening funds must be an amount the books can keep: anything else is
// refused in words before the broker starts, and its state file is left alone.
TEST_F(BrokerStateTest, FundsThatAreNoAmountAreRefused)
{
    const struct {
        const char* text;
        bool taken;
        double funds;
    } kCases[] = {
        {"2500000.5", true, 2500000.5}, {"0", true, 0}, {"nan", false, 0},  {"1e400", false, 0},
        {"-1", false, 0},               {"inf", false, 0}, {"1e300", false, 0}, {"12x", false, 0}, {"", false, 0},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.text);
        std::string name = "--trade-funds", value = k.text;
        char* argv[] = {name.data(), value.data()};
        int i = 0;
        BrokerOptions o;
        EXPECT_EQ(ParseBrokerArgument(i, 2, argv, o), k.taken);
        if (k.taken)
            EXPECT_EQ(o.funds, k.funds);
    }
    options.funds = NAN;
    TradeBroker refused(market, options);
    EXPECT_FALSE(refused.Start());
    EXPECT_NE(refused.Refusal().find("opening funds"), std::string::npos) << refused.Refusal();
    EXPECT_FALSE(dir.Exists("broker.state"));
}

} // namespace

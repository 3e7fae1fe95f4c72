// The option market that quote-sim serves, as the terminal sees it after a
// login: downloaded, loaded and taken apart by the option data centre, with
// the login dialog told of every step.
#include "client/Downloads.h"
#include "client/NormalClnt.h"
#include "client/WireServices.h"
#include "foundation/UserFolder.h"
#include "marketdata/DataIO.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "options/CalcCenter.h"
#include "options/DataCenter.h"
#include "options/OptionsDataCenter.h"
#include "platform/App.h"
#include "platform/Ini.h"
#include "quote-sim/QuoteSim.h"
#include "quote-sim/SimServices.h"
#include "support/MessageRecorder.h"
#include "support/SimServerTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace {

// Each test starts with a fresh simulated server, a full login and download, and the option data
// built from it. The tests then compare the simulator's own tables with what the terminal made of
// them.
class SimulatedOptionsTest : public SimServerTest {
protected:
    void SetUp() override
    {
        SimServerTest::SetUp();
        // A fatal failure inside StartServer only leaves that function, so without this wrapper
        // the set-up would carry on without a server.
        ASSERT_NO_FATAL_FAILURE(StartServer());

        // What the login thread does before the main frame opens.
        dialog = messages.NewWindow();
        TNormalClnt link;
        ASSERT_EQ(link.ConnectAndLogin(dialog), 0) << link.ErrorText();
        ASSERT_EQ(RunStartupDownloads(link, dialog, false), 0) << link.ErrorText();
        // The hooks point at the local link, so they are taken out again before it goes out of
        // scope.
        InstallQuoteLinkHooks(&link);
        ASSERT_TRUE(ReloadMarkets(1, dialog)) << MarketLoadError;
        InstallQuoteLinkHooks(nullptr);
        // The option data is derived from the market tables, so this comes after they are loaded.
        DataCenter::Instance()->UpdateAll(dialog);
        link.OnClose(0);
    }

    // Taken down in the reverse of the build order: the centres that work on the markets go before
    // the markets themselves.
    void TearDown() override
    {
        DataCenter::DestroyInstance();
        CalcCenter::DestroyInstance();
        DeleteAllMarkets();
        SimServerTest::TearDown();
    }

    // The terminal's handle of a simulated instrument.
    static STKPTR Loaded(uint16_t marketId, const std::string& code)
    {
        // The checks here are EXPECT and not ASSERT, because a fatal assertion cannot be used in a
        // function that returns a value.
        const int m = FindMarketIndex(marketId);
        EXPECT_GE(m, 0) << marketId;
        const int i = m < 0 ? -1 : Markets[m]->FindCodeIndex(code.c_str());
        EXPECT_GE(i, 0) << code;
        // An index of -1 becomes 0 here; cast as it is, it would wrap to 65535.
        return STKPTR(static_cast<uint8_t>(m), 0, static_cast<uint16_t>(std::max(i, 0)));
    }

    MessageRecorder messages;
    HWND dialog = nullptr;
};

// The name of a future up to its first digit, as the data centre names products.
std::string NamePrefix(const std::string& name)
{
    // A name such as "abc2602" gives "abc". A name without any digit gives an empty string and not
    // the whole name.
    const size_t digit = name.find_first_of("0123456789");
    return digit == std::string::npos ? std::string() : name.substr(0, digit);
}

TEST_F(SimulatedOptionsTest, EveryListedOptionIsTiedToItsUnderlyingAndSeries)
{
    OptionsDataCenter& centre = *GetOptionsDataCenter();
    const sim::SimMarketInfo& opt = market.Markets()[market.FindMarket(2400)];
    // Keyed by contract, the part of an option's code before its first dash.
    std::map<std::string, const sim::SimOptionSeries*> seriesOf;
    for (const sim::SimOptionSeries& s : market.OptionSeries())
        seriesOf[s.contract] = &s;

    std::map<std::string, size_t> perSeries;
    for (const sim::SimInstrument& in : opt.instruments) {
        SCOPED_TRACE(in.code);
        const std::string contract = in.code.substr(0, in.code.find('-'));
        // This must come before the lookup below, since operator[] would add a null pointer for an
        // unknown contract and the next line would follow it.
        ASSERT_TRUE(seriesOf.count(contract)) << "every simulated option belongs to a listed series";
        const sim::SimOptionSeries& s = *seriesOf[contract];
        // Market 1000 as underlying marks an index option, which is named and grouped differently
        // from an option on a future.
        const bool index = s.underlyingMarket == 1000;
        const STKPTR option = Loaded(2400, in.code), underlying = Loaded(s.underlyingMarket, s.underlying);

        ASSERT_TRUE(centre.IsOption(option));
        const NameTableEntry* u = centre.GetUnderlying(option);
        ASSERT_NE(u, nullptr);
        // The addresses are compared, so the option must lead to the very record in the name table
        // and not to a copy.
        EXPECT_EQ(u, GetCodeRecord(underlying));

        const std::string underlyingName = Markets[underlying.market]->names[underlying.index].name;
        // Index options take product and series from the contract: IO2602 gives the key
        // "IO|IO2602". The others take both from the underlying's name, so a future named
        // "abc2602" gives "abc|abc2602".
        const std::string product = index ? contract.substr(0, 2) : NamePrefix(underlyingName);
        const std::string key = product + "|" + (index ? contract : underlyingName);
        EXPECT_EQ(centre.GetSeriesKey(option), key);
        ++perSeries[key];

        const OptionsData& r = *centre.GetOptionsData(option);
        EXPECT_EQ(r.groupKind, index ? 112 : 110);
        EXPECT_EQ(r.contractCode, contract);
        // A call is stored as -1 and a put as 1.
        EXPECT_EQ(r.callPut, in.code.find("-C-") != std::string::npos ? -1 : 1);
        // Strikes are held in tenths: a code that ends in -4000 must give 40000.
        EXPECT_EQ(r.strike, std::atol(in.code.substr(in.code.rfind('-') + 1).c_str()) * 10);
        EXPECT_EQ(r.exerciseStyle, s.exerciseStyle) << "option.xml's style, or European for index options";
        EXPECT_EQ(r.exerciseRatio, static_cast<int32_t>(s.exerciseRatio));
        EXPECT_NE(r.expiryDate, 0u);
        EXPECT_EQ(r.exerciseEnd, r.expiryDate);
        // Style 1 may be exercised from the start, written as 0. Otherwise the first and last
        // exercise days are both the expiry day.
        EXPECT_EQ(r.exerciseStart, s.exerciseStyle == 1 ? BarTime(0) : r.expiryDate);
    }
    // Calls and puts at 21 strikes in every index series, 17 in the others, and nothing else there.
    for (const auto& [key, count] : perSeries) {
        const size_t bar = key.find('|');
        // The counts come from the simulator's list, so this also catches options that the centre
        // put into a series wrongly.
        EXPECT_EQ(centre.GetSeriesOptions(key.substr(0, bar), key.substr(bar + 1)).size(), count) << key;
        const bool index = key.rfind("IO|", 0) == 0 || key.rfind("HO|", 0) == 0;
        // A call and a put at each strike: 2 x 21 = 42 for an index series and 2 x 17 = 34 for the
        // rest.
        EXPECT_EQ(count, index ? 42u : 34u) << key;
    }
    EXPECT_EQ(perSeries.size(), market.OptionSeries().size());
}

TEST_F(SimulatedOptionsTest, StrikesStraddleTheUnderlyingsPriceAndExpiriesFollowTheContracts)
{
    OptionsDataCenter& centre = *GetOptionsDataCenter();
    std::map<std::string, BarTime> lastIndexExpiry; // by product
    for (const sim::SimOptionSeries& s : market.OptionSeries()) {
        SCOPED_TRACE(s.contract);
        const STKPTR underlying = Loaded(s.underlyingMarket, s.underlying);
        const int um = market.FindMarket(s.underlyingMarket);
        const sim::SimInstrument& u = market.Markets()[um].instruments[market.FindInstrument(um, s.underlying)];
        // The simulator keeps prices as whole numbers with a divisor, while strikes come in
        // tenths; both are turned into plain prices before they are compared.
        const double price = static_cast<double>(u.reference) / u.divisor;
        // With these start values a series without options fails the checks below, since 1e18 is
        // not under any real price.
        double lowest = 1e18, highest = 0;
        BarTime expiry = 0;
        for (STKPTR o : centre.GetOptionsOfUnderlying(underlying)) {
            const OptionsData& r = *centre.GetOptionsData(o);
            // One underlying can carry several series, as the index months do, so options of the
            // other contracts are passed over.
            if (r.contractCode != s.contract)
                continue;
            lowest = std::min(lowest, r.strike / 10.0);
            highest = std::max(highest, r.strike / 10.0);
            EXPECT_TRUE(expiry == 0 || expiry == r.expiryDate) << "one expiry per series";
            expiry = r.expiryDate;
        }
        EXPECT_LT(lowest, price);
        EXPECT_GT(highest, price);
        if (s.underlyingMarket == 1000) {
            // The map starts a product at 0, so its first month only needs an expiry at all. After
            // that the check relies on the series being listed by month.
            BarTime& last = lastIndexExpiry[s.contract.substr(0, 2)];
            EXPECT_GT(expiry, last) << "each index product's months come in order";
            last = expiry;
        }
    }
}

TEST_F(SimulatedOptionsTest, TheLoginDialogHearsEveryStepOnTheGuiThread)
{
    std::vector<UINT> kinds;
    int marketsLoaded = 0;
    std::vector<WPARAM> centreStages;
    for (const ReceivedMessage& m : messages.Log()) {
        EXPECT_EQ(m.window, dialog);
        EXPECT_TRUE(m.onGuiThread);
        // Runs of the same message are folded into one entry, so A A B becomes A B. A kind that
        // returns after another appears twice and breaks the expected order.
        if (kinds.empty() || kinds.back() != m.message)
            kinds.push_back(m.message);
        marketsLoaded += m.message == WM_USER_LOAD_PROGRESS;
        if (m.message == WM_USER_DATACENTER_PROGRESS)
            centreStages.push_back(m.wParam);
    }
    // Connecting, the version check, the downloads, the markets' tables, the data centres; no failure.
    EXPECT_EQ(kinds, (std::vector<UINT>{WM_USER_CONNECTING, WM_USER_VERSION_CHECK, WM_USER_DOWNLOAD_STEP,
                                        WM_USER_LOAD_PROGRESS, WM_USER_DATACENTER_PROGRESS}));
    // One progress message per market is expected, counted from the simulator's own market list.
    EXPECT_EQ(marketsLoaded, static_cast<int>(market.Markets().size()));
    EXPECT_EQ(centreStages, (std::vector<WPARAM>{0, 1, 2}));
}

} // namespace

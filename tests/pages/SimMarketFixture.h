// quote-sim's markets, its user market tree and its block tables, loaded
// offline into a program folder, with quotes each test sets by hand.
#pragma once

#include "marketdata/Blocks.h"
#include "marketdata/MarketFixture.h"
#include "marketdata/MarketLookup.h"
#include "quote-sim/QuoteSim.h"
#include "quote-sim/SimMarket.h"
#include "quote-sim/SimServices.h"
#include "support/GuiTest.h"

#include <memory>

// Works in a fixed order: clear the global market state, write all files, and only then create io
// and blocks, which go again in reverse order.
class SimMarketTest : public ProgramFolderTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUpTestSuite();
        ProgramFolderTest::SetUp();
        // Markets are global, so they are cleared before the test as well as after it; an earlier
        // test of another fixture cannot leave anything behind.
        fixture::ResetMarketState();
        UserFolder = "..\\user\\";
        sim::SimMarket market;
        dir.Write("cfg/mkinfo.cfg", market.DescriptorFile());
        for (const sim::SimMarketInfo& m : market.Markets()) {
            std::vector<NameTableEntry> names;
            for (const sim::SimInstrument& in : m.instruments)
                names.push_back(fixture::Instrument(in.group, in.code.c_str(), in.name.c_str(), in.divisor));
            dir.Write(fixture::CacheFile(m.folder, "nametbl"), fixture::Bytes(names));
        }
        // The server is made just to hand out its user market file from memory; nothing here
        // starts it or connects to it.
        sim::QuoteSim server{sim::SimOptions{}};
        sim::MarketServices services(server, market);
        dir.Write("cfg/usrmkt.dat", services.Files().at("usrmkt.dat").bytes);
        // A fixed moment, so code that reads CurrentBarTime does not depend on the day the tests
        // run.
        CurrentBarTime = MakeBarTime(2026, 12, 11, 2, 0);
        io = std::make_unique<TDataIO>(nullptr);
        blocks = std::make_unique<TBlockGroup>();
    }
    void TearDown() override
    {
        blocks.reset();
        io.reset();
        fixture::ResetMarketState();
        ProgramFolderTest::TearDown();
    }
    static STKPTR Stk(const char* code)
    {
        uint8_t market = 0;
        STKPTR p;
        // An ASSERT cannot be used in a function that returns a value. An unknown code is reported
        // and the test goes on with p as the lookup left it.
        EXPECT_TRUE(FindCodeAsStkptr(code, market, p, true)) << code;
        return p;
    }
    // Gives the live table entry, not a copy, so assigning to it sets the quote that the tested
    // code reads. The reference must not be kept past TearDown.
    static RealQuoteRecord& Q(const char* code)
    {
        const STKPTR p = Stk(code);
        return Markets[p.market]->quotes[p.index];
    }
    static TMarketData& M(const char* code) { return *Markets[Stk(code).market]; }

    std::unique_ptr<TDataIO> io;
    std::unique_ptr<TBlockGroup> blocks;
};

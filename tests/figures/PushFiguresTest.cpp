// What the pushes leave in the records a trader reads: 现手 of an index,
// whose short quote carries no volume of the last trade.
#include "client/RealTimeTestSupport.h"

#include "foundation/UserFolder.h"
#include "marketdata/DataIO.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "support/GuiTest.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class PushFiguresTest : public ProgramFolderTest {
protected:
    static void SetUpTestSuite() { GuiTest::SetUpTestSuite(); }
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        UserFolder = "..\\user\\";
        WriteSimTable(dir, market);
        CurrentBarTime = MakeBarTime(2026, 12, 11, 1, 0);
        frame = std::make_unique<MainFrameRecorder>();
        io = std::make_unique<TDataIO>(nullptr);
        for (int m = 0; m < MarketCount; ++m)
            Markets[m]->state = MARKET_OPEN;
        ResetPushCodeIndex();
        ASSERT_TRUE(link.Open());
    }
    void TearDown() override
    {
        io.reset();
        frame.reset();
        ProgramFolderTest::TearDown();
    }
    // One short quote of the index with its volume and last price.
    void Push(double volume, int32_t last)
    {
        sim::PushQuoteFields q;
        q.marketId = 1000;
        q.code = "000001";
        q.time = 100000;
        q.high = 331650;
        q.low = 325380;
        q.last = last;
        q.volume = volume;
        q.turnover = volume * 100;
        const uint16_t counts[3] = {0, 0, 0};
        link.Feed(sim::PushFrame(sim::SubRecord(10, sim::ShortQuoteBody(q, counts)), sim::PushCompression::Plain, false));
        frame->Log();
    }
    const RealQuoteRecord& Index()
    {
        uint8_t m = FindMarketIndex(1000);
        const NameTableEntry* e = FindCodeInMarket("000001", m);
        return Markets[m]->quotes[e->index];
    }

    sim::SimMarket market;
    std::unique_ptr<MainFrameRecorder> frame;
    std::unique_ptr<TDataIO> io;
    FedLink link;
};

// The index is a price-tick group: a new price is a trade even when the
// volume stands. Such a push says nothing of the trade's volume, so 现手
// keeps the last one the volume told.
TEST_F(PushFiguresTest, AnIndexPriceThatMovesWithoutVolumeKeepsTheLastTradesVolume)
{
    Push(12150, 327300);
    Push(12190, 327360); // a trade of 40
    EXPECT_FLOAT_EQ(Index().lastVolume, 40);
    Push(12190, 327340); // the price moves, the volume stands
    EXPECT_FLOAT_EQ(Index().lastVolume, 40);
    EXPECT_EQ(int32_t{Index().last}, 327340); // a copy: the field is packed
    Push(12211, 327350); // the next trade of 21
    EXPECT_FLOAT_EQ(Index().lastVolume, 21);
}

} // namespace

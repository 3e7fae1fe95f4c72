// Frames of the real-time link: framing, both decompressors and the push
// dispatch into the quotes of the standard market table.
#include "FuzzSupport.h"

#include "client/RealDataClnt.h"
#include "quote-sim/RealTimeSim.h"

#include <memory>

std::vector<std::string> FuzzSeeds()
{
    sim::PushQuoteFields q;
    q.marketId = 1000;
    q.code = "600000";
    q.time = 93500;
    q.high = 1050, q.low = 990, q.last = 1000, q.volume = 5000, q.turnover = 5e6;
    q.bids = {{999, 10}, {998, 20}};
    q.asks = {{1001, 5}, {1002, 7}};
    const uint16_t counts[3] = {1, 2, 3};
    sim::PushReference ref;
    ref.prevClose = 995;
    const std::string records = sim::SubRecord(1, sim::QuoteBody(1, q)) + sim::SubRecord(3, sim::QuoteBody(3, q)) +
                                sim::SubRecord(7, sim::ShortQuoteBody(q, counts)) +
                                sim::SubRecord(8, sim::ReferenceBody(1000, "600000", ref)) +
                                sim::SubRecord(12, sim::TradingDateBody(1000, 20240306, 93000)) +
                                sim::SubRecord(13, sim::MarketStateBody(1000, 1, 20240306, 93000)) +
                                sim::SubRecord(14, sim::ServerCodeBody(3)) +
                                sim::SubRecord(10, sim::OptionBody(2400, "10000001", {{1, 0.25}, {2, 1.5}}));
    return {
        sim::PushFrame(records, sim::PushCompression::Plain, false),
        sim::PushFrame(records, sim::PushCompression::Lzw, false),
        sim::PushFrame(records, sim::PushCompression::Zlib, true),
    };
}

void FuzzSetUp() { LoadStandardMarkets(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A fresh link has an empty header: the input is read as whole frames,
    // each expanded where it is dispatched, so that a run is repeatable.
    auto link = std::make_unique<TRealDataClnt>(0);
    link->MakeData(data, int(size));
    return 0;
}

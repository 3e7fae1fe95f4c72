// The broker's wire after a loaded state: the requests of a logged-in link,
// whatever their fields, against accounts that hold positions, fills and
// working orders over two trading days, the books some minutes behind the
// market's clock; the state file the broker writes then loads again.
//
// Input: one byte of options (statement layout, fill faults), then the bytes
// the link sends after its login.
#include "BrokerFuzz.h"

namespace {

using namespace tradesim;

std::string g_state;

} // namespace

std::vector<std::string> FuzzSeeds()
{
    using brokerfuzz::Frame;
    int ref = 100;
    const sim::SimMarket& market = brokerfuzz::Market();
    std::string queries;
    for (uint32_t query : {kQueryContracts, kQueryOrders, kQueryTrades, kQueryPositions, kQueryAccount, kQueryNotice,
                           kQueryBanks, kQueryBankAccount, kQueryBankBalance, kQueryTransfers, kQueryTransferLimit,
                           kQueryCfmmc})
        queries += Frame(query, {});
    queries += Frame(kQuerySettlement, {"20261211"}) + Frame(kQuerySettlement, {"", "", "1"}) +
               Frame(kQueryHistory, {"statistics", "20261201", "20261231"}) +
               Frame(kQueryHistory, {"positions", "", ""}) + Frame(kQueryHistory, {"money", "20261214", "20261214"}) +
               Frame(kQuerySingleOrder, {"1"}) + Frame(kQuerySinglePosition, {"cu2602", "2", "1"}) +
               Frame(kQueryMaxVolume, {"cu2602", "", "0", "0", "0", "1"}) +
               Frame(kChangePassword, {"pw", "new"}) + Frame(kLogout, {});
    return {
        std::string(1, '\0') + queries,
        std::string(1, '\x05') + brokerfuzz::DayOfTrading(market, ref) + Frame(kCancel, {"3"}) + Frame(kCancel, {"999"}),
        std::string(1, '\x1a') + Frame(kInsert, {"7", "cu2602", "", "0", "2", "1", "1", "1", "1", ""}) +
            Frame(kTransferOut, {"1", "acct", "pw", "pw", "1e300"}) + Frame(kTransferIn, {"1", "acct", "", "", "-5"}),
    };
}

void FuzzSetUp()
{
    g_state = brokerfuzz::TradedState();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    brokerfuzz::ClearFolder();
    FuzzWrite("broker/broker.state", g_state);
    BrokerOptions options;
    options.statePath = brokerfuzz::StatePath();
    options.systemKind = data[0] % 3;
    options.partialFills = data[0] & 4;
    options.duplicateFills = data[0] & 8;
    options.fillNotices = data[0] & 16;
    options.inOutRecords = data[0] & 32;
    options.hostileRecords = data[0] & 64;
    options.cfmmcKey = data[0] & 128 ? "key" : "";
    const auto broker = brokerfuzz::LoadedBroker(options);
    if (!broker->Refusal().empty())
        std::abort(); // the state the broker itself wrote
    brokerfuzz::Serve(*broker, brokerfuzz::Login("8001") +
                                   std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    BrokerProbe::Advance(*broker, brokerfuzz::Market().Clock());
    brokerfuzz::ExpectLoadable("after the link");
    return 0;
}

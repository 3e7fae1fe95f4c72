// The broker's state file. What loads is written again as it was read; a
// broker started on it settles, matches the orders still working over some
// minutes, serves every account through every query that reads its records,
// and writes a file that loads again.
// What does not load is set aside and the broker starts afresh.
//
// Input: the state file.
#include "BrokerFuzz.h"

#include <cstring>

namespace {

using namespace tradesim;

std::string Text(const char* field, size_t width)
{
    return std::string(field, strnlen(field, width));
}

// The requests that read every record an account holds.
std::string Requests(const TradeBroker::Account& a)
{
    using brokerfuzz::Frame;
    std::string s = brokerfuzz::Login(a.id);
    for (uint32_t query : {kQueryOrders, kQueryTrades, kQueryPositions, kQueryAccount, kQueryTransfers})
        s += Frame(query, {});
    s += Frame(kQuerySettlement, {""});
    s += Frame(kQuerySettlement, {"", "", "1"});
    for (const DayBook& d : a.past)
        s += Frame(kQuerySettlement, {std::to_string(d.date)});
    for (const char* kind : {"positions", "statistics", "money"})
        s += Frame(kQueryHistory, {kind, "19000101", "29991231"});
    for (const CKestOrderField& o : a.orders) {
        const std::string ref = Text(o.OrderRef, sizeof o.OrderRef);
        s += Frame(kQuerySingleOrder, {ref});
        if (o.Status == '1' || o.Status == '3')
            s += Frame(kCancel, {ref});
    }
    for (const Holding& h : a.positions) {
        s += Frame(kQuerySinglePosition, {h.code, std::string(1, h.direction), std::string(1, h.hedge)});
        s += Frame(kQueryMaxVolume, {h.code, "", "0", h.direction == '2' ? "1" : "0", "1", "1"});
        s += Frame(kInsert, {"900", h.code, "", "0", "1", h.direction == '2' ? "1" : "0", "1", std::string(1, h.hedge), "1", ""});
    }
    s += Frame(kConfirmSettlement, {});
    s += Frame(kLogout, {});
    return s;
}

} // namespace

std::vector<std::string> FuzzSeeds()
{
    const std::string traded = brokerfuzz::TradedState();
    return {traded, "KTBROKER-STATE 1\nEND\n"};
}

void FuzzSetUp()
{
    brokerfuzz::Market();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    AccountMap read;
    if (LoadAccounts(text, read)) {
        // Written again as it was read, and that loads the same.
        const std::string written = SaveAccounts(read);
        AccountMap again;
        if (!LoadAccounts(written, again) || SaveAccounts(again) != written)
            std::abort();
    }

    brokerfuzz::ClearFolder();
    FuzzWrite("broker/broker.state", text);
    BrokerOptions options;
    options.statePath = brokerfuzz::StatePath();
    const auto broker = brokerfuzz::LoadedBroker(options);
    if (!broker->Refusal().empty())
        return 0;
    brokerfuzz::ExpectLoadable("after loading");
    for (const auto& [id, account] : read)
        brokerfuzz::Serve(*broker, Requests(*account));
    BrokerProbe::Advance(*broker, brokerfuzz::Market().Clock());
    brokerfuzz::ExpectLoadable("after the links");
    return 0;
}

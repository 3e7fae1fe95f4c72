// The broker as its fuzz targets drive it: a broker of its own over a state
// file in a folder of its own, links served over a socket pair whose peer
// writes the requests and reads every answer, the clock stepped by hand, and
// a state file made by trading through the broker as a terminal would.
#pragma once

#include "FuzzSupport.h"

#include "trade-sim/BrokerBooks.h"
#include "trade-sim/BrokerSession.h"
#include "trade-sim/TradeWire.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tradesim {

// The targets' hand on the books' clock, which a started broker's watcher
// and every request move: brings the books to a clock of the market's.
struct BrokerProbe {
    static void Advance(TradeBroker& b, int clock)
    {
        std::lock_guard<std::mutex> lock(b.mutex_);
        FrameBatch batch;
        const sim::SimMarket::ClockPin pin(b.market_, clock);
        b.Advance(clock);
    }
};

} // namespace tradesim

namespace brokerfuzz {

using tradesim::JoinFields;

inline std::string Folder() { return FuzzRoot() + "/broker"; }
inline std::string StatePath() { return Folder() + "/broker.state"; }

// An empty folder for the next broker: no state file, none set aside, no lock.
inline void ClearFolder()
{
    std::error_code ec;
    std::filesystem::remove_all(Folder(), ec);
    std::filesystem::create_directories(Folder(), ec);
}

inline std::string ReadState()
{
    std::ifstream in(StatePath(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::string Frame(uint32_t request, const std::vector<std::string>& fields)
{
    const std::string body = JoinFields(fields);
    return tradesim::EncodeFrame(request, &body);
}

inline std::string Login(const std::string& account) { return Frame(tradesim::kLogin, {account, "pw"}); }

// Serves one link whose peer sends the bytes and then closes its side.
inline void Serve(tradesim::TradeBroker& broker, const std::string& requests)
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        std::abort();
    std::thread peer([&requests, fd = pair[1]] {
        size_t at = 0;
        bool writing = true;
        char answers[65536];
        for (;;) {
            if (writing && at == requests.size()) {
                writing = false;
                ::shutdown(fd, SHUT_WR);
            }
            pollfd p{fd, short(POLLIN | (writing ? POLLOUT : 0)), 0};
            if (::poll(&p, 1, -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (writing && (p.revents & POLLOUT)) {
                const ssize_t n = ::send(fd, requests.data() + at, requests.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0)
                    at += size_t(n);
                else if (errno != EAGAIN && errno != EINTR)
                    writing = false; // the broker ended the link
            }
            if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(fd, answers, sizeof answers, MSG_DONTWAIT);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                    break;
            }
        }
        ::close(fd);
    });
    tradesim::BrokerSession(broker, pair[0]).Run();
    ::shutdown(pair[0], SHUT_RDWR);
    peer.join();
    ::close(pair[0]);
}

// What a state file the broker wrote must do: load again.
inline void ExpectLoadable(const char* after)
{
    std::error_code ec;
    if (!std::filesystem::exists(StatePath(), ec))
        return;
    tradesim::AccountMap again;
    if (!tradesim::LoadAccounts(ReadState(), again)) {
        std::fprintf(stderr, "the broker wrote a state file it cannot read back, %s\n", after);
        std::abort();
    }
}

// Instruments to trade: two of each market the broker keeps.
inline std::vector<std::string> Codes(const sim::SimMarket& market)
{
    std::vector<std::string> codes;
    for (uint16_t id : {2100, 2300, 2400}) {
        const int m = market.FindMarket(id);
        if (m < 0)
            continue;
        const auto& list = market.Markets()[m].instruments;
        for (size_t i = 0; i < list.size() && i < 2; ++i)
            codes.push_back(list[i].code);
    }
    return codes;
}

// The day's limit of an instrument as a price: up to buy at once, down to rest.
inline std::string LimitPrice(const sim::SimMarket& market, const std::string& code, bool up)
{
    for (uint16_t id : {2100, 2300, 2400}) {
        const int m = market.FindMarket(id);
        const int i = m < 0 ? -1 : market.FindInstrument(m, code);
        if (i < 0)
            continue;
        const sim::SimReference r = market.Reference(m, i);
        char text[32];
        std::snprintf(text, sizeof text, "%.6f",
                      (up ? r.upperLimit : r.lowerLimit) / double(market.Markets()[m].instruments[i].divisor));
        return text;
    }
    return "1";
}

// A day of trading: opens on both sides, closes of each kind, an order that
// rests, refused ones, transfers both ways and the statement confirmed.
inline std::string DayOfTrading(const sim::SimMarket& market, int& ref)
{
    using namespace tradesim;
    std::string s;
    auto insert = [&](const std::string& code, const std::string& volume, char direction, char offset,
                      const std::string& price) {
        s += Frame(kInsert, {std::to_string(++ref), code, "", price, volume, std::string(1, direction),
                             std::string(1, offset), "1", "2", ""});
    };
    for (const std::string& code : Codes(market)) {
        insert(code, "3", '0', '0', LimitPrice(market, code, true));
        insert(code, "2", '1', '0', LimitPrice(market, code, false));
        insert(code, "1", '1', '1', LimitPrice(market, code, false));
        insert(code, "1", '1', '3', LimitPrice(market, code, false));
        insert(code, "1", '0', '4', LimitPrice(market, code, true));
        insert(code, "1", '0', '0', LimitPrice(market, code, false)); // rests
    }
    insert("cu2602", "1", '0', '0', "nan");
    insert("cu2602", "lots", '0', '0', "1");
    s += Frame(kCancel, {std::to_string(ref - 2)});
    s += Frame(kTransferIn, {"1", "acct", "pw", "pw", "50000"});
    s += Frame(kTransferOut, {"1", "acct", "pw", "pw", "20000"});
    s += Frame(kConfirmSettlement, {});
    return s;
}

// A state file with two accounts over two trading days: one day settled
// into the past and traded on again, earlier days made up as history.
inline std::string TradedState()
{
    ClearFolder();
    tradesim::BrokerOptions options;
    options.statePath = StatePath();
    options.historyDays = 1;
    int ref = 0;
    {
        sim::SimMarket friday(1, 20261211);
        friday.Step(30);
        tradesim::TradeBroker broker(friday, options);
        Serve(broker, Login("8001") + DayOfTrading(friday, ref));
        Serve(broker, Login("8002") + DayOfTrading(friday, ref));
    }
    {
        sim::SimMarket monday(1, 20261214);
        monday.Step(30);
        tradesim::TradeBroker broker(monday, options);
        Serve(broker, Login("8001") + DayOfTrading(monday, ref));
    }
    return ReadState();
}

// The market the targets' brokers trade in: the later of the two days.
inline sim::SimMarket& Market()
{
    static sim::SimMarket market(1, 20261214);
    static const bool stepped = (market.Step(30), true);
    (void)stepped;
    return market;
}

// Loads the state file into a broker whose books begin some minutes before
// the market's clock, so that the first request matches the orders still
// working against the minutes between.
inline std::unique_ptr<tradesim::TradeBroker> LoadedBroker(const tradesim::BrokerOptions& options)
{
    sim::SimMarket& market = Market();
    auto broker = std::make_unique<tradesim::TradeBroker>(market, options);
    if (broker->Refusal().empty())
        tradesim::BrokerProbe::Advance(*broker, market.Clock() - 10 * sim::SimMarket::kClockSlots);
    return broker;
}

} // namespace brokerfuzz

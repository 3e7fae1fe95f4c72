// A logged-in link to the broker as the trading library speaks it, and a
// fixture that runs the broker beside a simulated market.
#pragma once

#include "platform/Text.h"
#include "testpeers/PeerServer.h"
#include "trade-sim/TradeBroker.h"
#include "trade-sim/TradeWire.h"
#include "trading/records/TradeRecords.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <thread>
#include <utility>
#include <vector>

namespace brokertest {

using Clock = std::chrono::steady_clock;
using namespace tradesim;

constexpr uint32_t kInsertError = 6, kCancelError = 7, kPositionRecord = 11, kOrderReturn = 21, kTradeReturn = 22;

// One logged-in link to the broker, as the trading library speaks it.
class BrokerClient {
public:
    BrokerClient(uint16_t port, const sim::SimMarket& market) : fd_(peers::ConnectLoopback(port)), market_(market) {}
    ~BrokerClient()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool LogIn()
    {
        const std::string body = JoinFields({"trader", "pw"});
        if (fd_ < 0 || !WriteFrame(fd_, kLogin, &body))
            return false;
        Frame f;
        while (Read(f)) {
            if (f.word == kLoginInfo) {
                const std::vector<std::string> fields = SplitFields(f.body);
                loginDate = fields.size() > 2 ? fields[2] : "";
            } else if ((f.word & 0xFFFF) == 9) {
                asksConfirmation = !f.body.empty() && f.body[0] == '1';
                return true;
            }
        }
        return false;
    }
    std::string loginDate;         // the trading day the login was told
    bool asksConfirmation = false; // whether it must confirm the last statement
    // An order at a limit, "market", or at the best price of the other
    // side when no limit is given; the refusal text (and its number in
    // refusal), or "" once the exchange accepted it.
    std::string Insert(const std::string& code, const std::string& volume, char direction = '0', char offset = '0',
                       const std::string& limit = "", char hedge = '1')
    {
        const bool market = limit == "market";
        const std::string price = market ? "0" : limit.empty() ? Best(code, direction) : limit;
        const std::string body = JoinFields({std::to_string(++ref_), code, "", price, volume, std::string(1, direction),
                                             std::string(1, offset), std::string(1, hedge), market ? "1" : "2", ""});
        refusal = 0;
        if (!WriteFrame(fd_, kInsert, &body))
            return "no link";
        Frame f;
        while (Read(f)) {
            if ((f.word & 0xFFFF) == kInsertError) {
                refusal = int(f.word >> 16);
                // The library shows the text before its server's mark.
                return f.body.substr(0, f.body.find("Server message:"));
            }
            if ((f.word & 0xFFFF) == kTradeReturn && f.body.size() == sizeof(CKestTradeField)) {
                CKestTradeField t;
                std::memcpy(&t, f.body.data(), sizeof t);
                lastFill = t.Price;
            }
            if ((f.word & 0xFFFF) == kOrderReturn && f.body.size() == sizeof(CKestOrderField)) {
                CKestOrderField o;
                std::memcpy(&o, f.body.data(), sizeof o);
                if (std::atoi(o.OrderRef) == ref_ && o.Status != 'a' && o.Status != '4')
                    return "";
            }
        }
        return "no answer";
    }
    // Lots held on a side ('2' long, '3' short) of a contract.
    int64_t Held(const std::string& code, char side)
    {
        const std::string none;
        if (!WriteFrame(fd_, kQueryPositions, &none))
            return -1;
        int64_t held = 0;
        Frame f;
        while (Next(f, kPositionRecord) && f.hasBody) {
            CKestPositionField p;
            std::memcpy(&p, f.body.data(), sizeof p);
            if (code == p.Code && p.Direction == side)
                held += p.Volume;
        }
        return held;
    }
    // Reads until an event of the kind comes; false when none did in time.
    bool Next(Frame& f, uint32_t kind)
    {
        while (Read(f))
            if ((f.word & 0xFFFF) == kind)
                return true;
        return false;
    }
    // Sends a request and reads until an event of the kind comes.
    bool Ask(uint32_t request, const std::vector<std::string>& fields, uint32_t kind, Frame& f)
    {
        const std::string body = JoinFields(fields);
        return WriteFrame(fd_, request, &body) && Next(f, kind);
    }
    // The records of a list answer, up to its end.
    template <class T>
    std::vector<T> List(uint32_t request, uint32_t kind, const std::vector<std::string>& fields = {})
    {
        std::vector<T> list;
        Frame f;
        for (bool more = Ask(request, fields, kind, f); more && f.hasBody; more = Next(f, kind)) {
            if (f.body.size() != sizeof(T))
                continue;
            T r;
            std::memcpy(&r, f.body.data(), sizeof r);
            list.push_back(r);
        }
        return list;
    }
    // The doubles after the text of a file answer.
    std::vector<double> FileFigures(uint32_t request, const std::vector<std::string>& fields)
    {
        std::string trailer;
        FileAnswer(request, fields, &trailer);
        std::vector<double> figures(trailer.size() / 8);
        std::memcpy(figures.data(), trailer.data(), figures.size() * 8);
        return figures;
    }
    // The day's statement as the broker writes it.
    std::string Statement() { return FileAnswer(kQuerySettlement, {""}); }
    // The text of the file a query is answered with.
    std::string FileAnswer(uint32_t request, const std::vector<std::string>& fields, std::string* trailer = nullptr)
    {
        const std::string body = JoinFields(fields);
        Frame f;
        if (!WriteFrame(fd_, request, &body))
            return "";
        while (Read(f) && f.word != kEventFile) {
        }
        if (f.word != kEventFile || f.body.size() < 12)
            return "";
        auto u32 = [&](size_t at) {
            uint32_t v = 0;
            std::memcpy(&v, f.body.data() + at, 4);
            return size_t(v);
        };
        const size_t textAt = 8 + u32(4) + 4;
        if (textAt > f.body.size())
            return "";
        if (trailer && textAt + u32(textAt - 4) <= f.body.size())
            *trailer = f.body.substr(textAt + u32(textAt - 4));
        return f.body.substr(textAt, u32(textAt - 4));
    }
    // The price of the last order's fill (it may follow the order's acceptance).
    double Fill()
    {
        for (Frame f; lastFill == 0 && Next(f, kTradeReturn);)
            if (f.body.size() == sizeof(CKestTradeField)) {
                CKestTradeField t;
                std::memcpy(&t, f.body.data(), sizeof t);
                lastFill = t.Price;
            }
        return std::exchange(lastFill, 0.0);
    }
    // The price that meets the book now: the offer for a buy, the bid for a sell.
    std::string Best(const std::string& code, char direction) const
    {
        for (uint16_t id : {2100, 2300, 2400}) {
            const int m = market_.FindMarket(id);
            const int i = m < 0 ? -1 : market_.FindInstrument(m, code);
            if (i < 0)
                continue;
            const sim::SimQuote q = market_.CurrentQuote(m, i);
            char text[32];
            std::snprintf(text, sizeof text, "%.6f",
                          (direction == '0' ? q.asks[0] : q.bids[0]) / double(market_.Markets()[m].instruments[i].divisor));
            return text;
        }
        return "1";
    }
    int Fd() const { return fd_; }
    int refusal = 0; // the number of the last order's refusal
    int LastRef() const { return ref_; }
    // Cancels an order; the refusal text, or "" once it is cancelled.
    std::string Cancel(int ref)
    {
        const std::string body = JoinFields({std::to_string(ref)});
        if (!WriteFrame(fd_, kCancel, &body))
            return "no link";
        Frame f;
        while (Read(f)) {
            if ((f.word & 0xFFFF) == kCancelError)
                return f.body;
            CKestOrderField o;
            if ((f.word & 0xFFFF) == kOrderReturn && f.body.size() == sizeof o) {
                std::memcpy(&o, f.body.data(), sizeof o);
                if (std::atoi(o.OrderRef) == ref && o.Status == '5')
                    return "";
            }
        }
        return "no answer";
    }

private:
    bool Read(Frame& f) { return peers::WaitReadable(fd_, 3000) && ReadFrame(fd_, f); }

    int fd_;
    const sim::SimMarket& market_;
    int ref_ = 0;
    double lastFill = 0;
};

class BrokerRulesTest : public ::testing::Test {
protected:
    void SetUp() override { market.Step(5); }
    // The positions of yesterday are left out unless asked for.
    void Start(BrokerOptions o = {}, bool yesterday = false)
    {
        if (!yesterday)
            o.yesterdayPositions.clear();
        broker = std::make_unique<TradeBroker>(market, o);
        ASSERT_TRUE(broker->Start());
    }
    bool AllSessionsEnd(int timeoutMs)
    {
        const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (broker->SessionThreads() > 0)
            if (Clock::now() > until)
                return false;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return true;
    }
    // The simulator's own record of an instrument.
    const sim::SimInstrument& Instrument(const std::string& code, int* m = nullptr, int* i = nullptr) const
    {
        for (uint16_t id : {2100, 2300, 2400}) {
            const int mm = market.FindMarket(id), ii = mm < 0 ? -1 : market.FindInstrument(mm, code);
            if (ii >= 0) {
                if (m)
                    *m = mm;
                if (i)
                    *i = ii;
                return market.Markets()[mm].instruments[ii];
            }
        }
        ADD_FAILURE() << code;
        return market.Markets()[0].instruments[0];
    }
    // The day's limit up or down, as a price, and the text of a price.
    double Limit(const std::string& code, bool up) const
    {
        int m = 0, i = 0;
        const sim::SimInstrument& in = Instrument(code, &m, &i);
        const sim::SimReference r = market.Reference(m, i);
        return (up ? r.upperLimit : r.lowerLimit) / double(in.divisor);
    }
    static std::string Text(double price)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.6f", price);
        return text;
    }
    // Lets the market trade until the lots are held (resting orders that
    // meet its quotes fill); false when they are not within a few seconds.
    bool WaitHeld(BrokerClient& c, const std::string& code, char side, int64_t lots)
    {
        for (int k = 0; k < 100; ++k) {
            if (c.Held(code, side) == lots)
                return true;
            market.StepTrade();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    sim::SimMarket market;
    std::unique_ptr<TradeBroker> broker;
};

} // namespace brokertest

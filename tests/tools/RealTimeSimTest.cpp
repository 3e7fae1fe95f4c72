// quote-sim's real-time port seen from a bare socket: the push rate, the
// three payload forms, refused logins, the program's switch, and live quotes
// that continue the day the request link serves.
#include "client/LCompressLite.h"
#include "quote-sim/RealTimeSim.h"
#include "quote-sim/SimFrame.h"
#include "SimProgram.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <optional>

namespace {

int Connect(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    at.sin_port = htons(port);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    return fd;
}

void SendLogin(int fd, uint32_t loginId, const std::string& user)
{
    sim::Frame login;
    login.command = 103;
    login.payload.assign(86, '\0');
    login.payload[0] = 1;
    std::memcpy(&login.payload[2], &loginId, 4);
    login.payload.replace(6, user.size(), user);
    const std::string bytes = sim::EncodeFrame(login);
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), 96);
}

void Subscribe(int fd, std::initializer_list<std::pair<uint16_t, uint16_t>> list)
{
    sim::Frame f;
    f.command = 100;
    f.payload.assign(1030, '\0');
    size_t k = 0;
    for (auto [id, index] : list) {
        std::memcpy(&f.payload[4 * k], &id, 2);
        std::memcpy(&f.payload[4 * k + 2], &index, 2);
        ++k;
    }
    const uint16_t count = static_cast<uint16_t>(k);
    std::memcpy(&f.payload[1024], &count, 2);
    const std::string bytes = sim::EncodeFrame(f);
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

// Splits frames of either marker ('&' or '#') off a stream.
struct PushReader {
    std::string buffer;
    void Append(const char* data, size_t n) { buffer.append(data, n); }
    std::optional<sim::Frame> Next()
    {
        if (buffer.size() < sim::kHeaderSize)
            return std::nullopt;
        const size_t length = sim::GetU16(buffer, 4);
        if (buffer.size() < sim::kHeaderSize + length)
            return std::nullopt;
        sim::Frame f;
        f.marker = static_cast<uint8_t>(buffer[0]);
        f.command = static_cast<uint8_t>(buffer[1]);
        f.flags = static_cast<uint8_t>(buffer[8]);
        f.payload = buffer.substr(sim::kHeaderSize, length);
        buffer.erase(0, sim::kHeaderSize + length);
        return f;
    }
};

// Reads for a while; the sub-record kinds of every push payload, decoded by
// the terminal's LZW decoder or zlib as the frame says, and the sub-records
// themselves when asked. False when the server closed the connection.
bool Read(int fd, int ms, std::map<int, int>& kinds, std::string* markers = nullptr, std::string* records = nullptr)
{
    PushReader reader;
    static LCompressLite lzw;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    char buf[65536];
    bool open = true;
    while (open && std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0)
            continue;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            open = false;
        else
            reader.Append(buf, static_cast<size_t>(n));
        while (auto f = reader.Next()) {
            if (markers)
                markers->push_back(static_cast<char>(f->marker));
            std::string plain = f->payload;
            if (f->flags & sim::kCompressedFlag) {
                std::vector<uint8_t> out(16384);
                int size = 0;
                const auto* in = reinterpret_cast<const uint8_t*>(f->payload.data());
                if (lzw.Decompress(in, static_cast<int>(f->payload.size()), out.data(), 16384, &size) != 0) {
                    uLongf z = out.size();
                    EXPECT_EQ(uncompress(out.data(), &z, in, f->payload.size()), Z_OK);
                    size = static_cast<int>(z);
                }
                plain.assign(reinterpret_cast<char*>(out.data()), static_cast<size_t>(size));
            }
            if (f->command != 8)
                continue;
            for (size_t at = 0; at + 2 <= plain.size();) {
                const uint32_t prefix = sim::GetU16(plain, at);
                ++kinds[static_cast<int>(prefix & 63)];
                if (records)
                    records->append(plain, at, 2 + (prefix >> 6));
                at += 2 + (prefix >> 6);
            }
        }
    }
    return open;
}

// The trade fields of a quote sub-record (kinds 1-6 and the short quote 10).
struct Pushed {
    std::string code;
    uint32_t time = 0;
    int32_t high = 0, low = 0, last = 0;
    double volume = 0, turnover = 0;
    uint32_t openInterest = 0;
    float lastVolume = 0;
    int32_t bid = 0, ask = 0; // best levels; none in short quotes
};

template <class T>
T Field(const std::string& body, size_t at)
{
    T v;
    std::memcpy(&v, body.data() + at, sizeof v);
    return v;
}

// The quotes among sub-records, in order.
std::vector<Pushed> QuotesOf(const std::string& records)
{
    std::vector<Pushed> out;
    for (size_t at = 0; at + 2 <= records.size();) {
        const uint32_t prefix = sim::GetU16(records, at);
        const int kind = static_cast<int>(prefix & 63);
        const std::string body = records.substr(at + 2, prefix >> 6);
        at += 2 + (prefix >> 6);
        if (kind < 1 || (kind > 6 && kind != 10))
            continue;
        Pushed q;
        q.time = Field<uint32_t>(body, 2);
        q.high = Field<int32_t>(body, 6);
        q.low = Field<int32_t>(body, 10);
        q.last = Field<int32_t>(body, 14);
        if (kind == 10) {
            q.volume = Field<double>(body, 18);
            q.turnover = Field<double>(body, 26);
            q.code = body.substr(50, 21).c_str();
        } else {
            const size_t v = kind == 5 || kind == 6 ? 22 : 18;
            q.volume = Field<double>(body, v);
            q.openInterest = Field<uint32_t>(body, v + 8);
            q.turnover = Field<double>(body, v + 12);
            q.lastVolume = Field<float>(body, v + 20);
            q.code = body.substr(v + 24, 21).c_str();
            const size_t levels = kind == 1 || kind == 5 ? 1 : kind == 4 ? 3 : kind == 3 ? 10 : 5;
            q.bid = Field<int32_t>(body, v + 49);
            q.ask = Field<int32_t>(body, v + 49 + 8 * levels);
        }
        out.push_back(q);
    }
    return out;
}

int Quotes(const std::map<int, int>& kinds)
{
    int n = 0;
    for (auto [kind, count] : kinds)
        n += kind <= 10 ? count : 0;
    return n;
}

TEST(RealTimeSim, StreamsEveryLayoutAtTheChosenRateInEachForm)
{
    const sim::SimMarket market;
    for (sim::PushCompression form : {sim::PushCompression::Lzw, sim::PushCompression::Zlib, sim::PushCompression::Plain}) {
        sim::RealTimeOptions options;
        options.compression = form;
        options.pushRate = 100;
        sim::RealTimeSim server(market, options);
        ASSERT_TRUE(server.Start());
        const int fd = Connect(server.Port());
        SendLogin(fd, 0x5001, "bob");
        Subscribe(fd, {{1000, 0}, {1000, 2}, {2100, 0}, {2300, 0}, {2300, 1}, {2300, 2}, {2400, 0}, {9999, 0}});
        std::map<int, int> kinds;
        ASSERT_TRUE(Read(fd, 500, kinds));
        for (int kind : {1, 2, 3, 4, 5, 6, 10, 11, 12, 31, 32})
            EXPECT_GT(kinds[kind], 0) << kind;
        EXPECT_EQ(kinds[11], 7); // reference data once per known instrument
        // 100 a second: some 50 quotes after the first full set, not thousands.
        EXPECT_GE(Quotes(kinds), 20);
        EXPECT_LE(Quotes(kinds), 120);
        EXPECT_EQ(server.GetStats().subscribed.size(), 8u);

        // A burst fills frame after frame.
        server.SetPushRate(0);
        kinds.clear();
        ASSERT_TRUE(Read(fd, 300, kinds));
        EXPECT_GT(Quotes(kinds), 500);
        ::close(fd);
        server.Stop();
    }
}

TEST(RealTimeSim, RefusedLoginsAndSlowFrames)
{
    const sim::SimMarket market;
    sim::RealTimeOptions options;
    options.checkLogin = [](uint32_t id) { return id == 0x5001; };
    sim::RealTimeSim server(market, options);
    ASSERT_TRUE(server.Start());
    std::map<int, int> kinds;
    const int stranger = Connect(server.Port());
    SendLogin(stranger, 0x6000, "eve");
    EXPECT_FALSE(Read(stranger, 1000, kinds));
    EXPECT_TRUE(kinds.empty());
    ::close(stranger);

    const int fd = Connect(server.Port());
    SendLogin(fd, 0x5001, "bob");
    Subscribe(fd, {{1000, 2}});
    server.SetSlowNetwork(true);
    std::string markers;
    ASSERT_TRUE(Read(fd, 200, kinds, &markers));
    EXPECT_NE(markers.find('#'), std::string::npos);
    EXPECT_EQ(server.GetStats().logins, 1);
    ::close(fd);
}

TEST(RealTimeSim, TheProgramServesPushesBesideTheRequestPort)
{
    SimProgram program;
    ASSERT_TRUE(program.Start({"--port", "0", "--push-rate", "burst", "--push-compress", "zlib"}));
    std::string line;
    unsigned port = 0, pushPort = 0;
    ASSERT_TRUE(program.ReadLine(line));
    ASSERT_EQ(std::sscanf(line.c_str(), "quote-sim: listening on 127.0.0.1:%u, pushes on %u", &port, &pushPort), 2)
        << line;

    const int fd = Connect(static_cast<uint16_t>(pushPort));
    SendLogin(fd, 1, "carol");
    Subscribe(fd, {{2100, 0}});
    std::map<int, int> kinds;
    EXPECT_TRUE(Read(fd, 300, kinds));
    EXPECT_GT(kinds[6], 200);
    EXPECT_EQ(kinds[31], static_cast<int>(sim::SimMarket().Markets().size())) << "a trading date per market";
    ::close(fd);

    int status = 0;
    ASSERT_TRUE(program.Stop(&status));
    EXPECT_TRUE(WIFEXITED(status));
}

} // namespace

namespace {

// Once a minute's trades are out, the pushes show the quote orders meet.
void ExpectTheCurrentQuote(const Pushed& p, const sim::SimQuote& current, bool shortQuote)
{
    EXPECT_EQ(p.last, current.last);
    EXPECT_EQ(p.high, current.high);
    EXPECT_EQ(p.low, current.low);
    EXPECT_DOUBLE_EQ(p.volume, current.volume);
    if (shortQuote)
        return;
    EXPECT_EQ(p.bid, current.bids[0]);
    EXPECT_EQ(p.ask, current.asks[0]);
}

// Every layout, across clock minutes: a push starts from the snapshot the
// request link serves and trades towards the next minute's totals without
// reaching them, so a terminal that loaded the day never sees it go back.
TEST(RealTimeSim, PushesContinueTheServedDayMinuteByMinute)
{
    const std::pair<uint16_t, uint16_t> instruments[] = {{2100, 0}, {2100, 1}, {1000, 0}, {1000, 2},
                                                         {2300, 0}, {2300, 3}, {2400, 0}};
    for (const auto& [id, index] : instruments) {
        SCOPED_TRACE(testing::Message() << id << "/" << index);
        sim::SimMarket market, ahead;
        const int m = market.FindMarket(id), i = index;
        ASSERT_GE(m, 0);
        ASSERT_LT(index, market.Markets()[m].instruments.size());
        const bool shortQuote = id == 1000 && index == 0;
        sim::RealTimeSim source(market);
        market.Step(40);
        ahead.Step(41);
        double before = 0;
        const double start = market.Quote(m, i).volume;
        for (int minute = 0; minute < 4; ++minute) {
            const sim::SimQuote served = market.Quote(m, i), next = ahead.Quote(m, i);
            double trend = 0;
            for (const sim::SimBar& b : market.Day(m, i, 0))
                trend += b.volume;
            ASSERT_DOUBLE_EQ(served.volume, trend);
            ASSERT_LT(served.volume, next.volume);
            for (int step = 0; step <= sim::RealTimeSim::kTradesPerMinute + 3; ++step) {
                SCOPED_TRACE(testing::Message() << "minute " << minute << " push " << step);
                const std::vector<Pushed> q = QuotesOf(source.InstrumentPushes(m, i, step));
                ASSERT_EQ(q.size(), 1u);
                const Pushed& p = q[0];
                if (step == 0) {
                    EXPECT_DOUBLE_EQ(p.volume, served.volume) << "a new subscription starts at the served snapshot";
                    EXPECT_EQ(p.last, served.last);
                    EXPECT_EQ(p.lastVolume, 0);
                }
                EXPECT_GE(p.volume, before);
                EXPECT_GE(p.volume, served.volume);
                EXPECT_LT(p.volume, next.volume);
                EXPECT_GE(p.turnover, served.turnover);
                EXPECT_LT(p.turnover, next.turnover);
                EXPECT_GE(p.high, served.high);
                EXPECT_LE(p.low, served.low);
                EXPECT_LE(p.high, next.high);
                EXPECT_GE(p.low, next.low);
                EXPECT_LE(p.last, p.high);
                EXPECT_GE(p.last, p.low);
                if (!shortQuote && step > 0 && p.volume > before) {
                    EXPECT_GT(p.lastVolume, 0) << "a trade where the volume grows";
                }
                if (step >= sim::RealTimeSim::kTradesPerMinute) {
                    EXPECT_EQ(p.last, ahead.Day(m, i, 0).back().close) << "the minute ends on its close";
                    ExpectTheCurrentQuote(p, market.CurrentQuote(m, i), shortQuote);
                }
                before = p.volume;
            }
            market.Step(1);
            ahead.Step(1);
        }
        EXPECT_GT(before, start) << "the volume moved on";

        // At the opening the pushes start at the served snapshot (the opening
        // auction's price for an instrument that has not traded yet) and
        // trade inside the first forming minute's range.
        sim::SimMarket opening;
        sim::RealTimeSim openingSource(opening);
        sim::SimBar bar;
        ASSERT_TRUE(opening.FormingMinute(m, i, bar));
        const sim::SimQuote served = opening.Quote(m, i);
        const Pushed untraded = QuotesOf(openingSource.InstrumentPushes(m, i, 0)).at(0);
        EXPECT_EQ(untraded.last, served.last);
        EXPECT_DOUBLE_EQ(untraded.volume, served.volume);
        if (served.volume == 0) {
            EXPECT_EQ(untraded.last, opening.Reference(m, i).open);
            EXPECT_EQ(untraded.last, bar.open);
        }
        for (int step = 1; step <= sim::RealTimeSim::kTradesPerMinute; ++step) {
            const Pushed p = QuotesOf(openingSource.InstrumentPushes(m, i, step)).at(0);
            EXPECT_GE(p.low, std::min(bar.low, served.low));
            EXPECT_LE(p.high, std::max(bar.high, served.high));
            EXPECT_GT(p.volume, served.volume);
            EXPECT_LT(p.volume, served.volume + bar.volume);
        }
        // Before any minute is served, orders meet the opening minute's trades.
        ExpectTheCurrentQuote(QuotesOf(openingSource.InstrumentPushes(m, i, sim::RealTimeSim::kTradesPerMinute)).at(0),
                              opening.CurrentQuote(m, i), shortQuote);

        // After the close every push is the served day, with no trade.
        market.Step(10000);
        const sim::SimQuote closed = market.Quote(m, i);
        for (int step : {0, 1, 20}) {
            const Pushed p = QuotesOf(source.InstrumentPushes(m, i, step)).at(0);
            ExpectTheCurrentQuote(p, market.CurrentQuote(m, i), shortQuote);
            EXPECT_DOUBLE_EQ(p.volume, closed.volume);
            EXPECT_EQ(p.last, closed.last);
            EXPECT_EQ(p.high, closed.high);
            EXPECT_EQ(p.low, closed.low);
            EXPECT_EQ(p.lastVolume, 0);
        }
    }
}

// Over the socket, while the clock moves: a session's pushed day volume never
// drops below the served trend and never goes back.
TEST(RealTimeSim, SessionVolumesNeverGoBackWhileTheClockMoves)
{
    sim::SimMarket market;
    market.Step(30);
    sim::RealTimeOptions options;
    options.pushRate = 2000;
    sim::RealTimeSim server(market, options);
    ASSERT_TRUE(server.Start());
    const int fd = Connect(server.Port());
    SendLogin(fd, 0x5002, "carol");
    const int m = market.FindMarket(2100);
    Subscribe(fd, {{2100, 0}, {2100, 1}});
    std::map<int, int> kinds;
    std::string records;
    const double served = market.Quote(m, 0).volume;
    for (int minute = 0; minute < 4; ++minute) {
        ASSERT_TRUE(Read(fd, 120, kinds, nullptr, &records));
        market.Step(1);
    }
    ::close(fd);
    server.Stop();

    std::vector<Pushed> cu;
    for (const Pushed& q : QuotesOf(records))
        if (q.code == market.Markets()[m].instruments[0].code)
            cu.push_back(q);
    ASSERT_GT(cu.size(), 20u);
    EXPECT_DOUBLE_EQ(cu.front().volume, served);
    int grew = 0;
    for (size_t k = 1; k < cu.size(); ++k) {
        ASSERT_GE(cu[k].volume, cu[k - 1].volume) << k;
        grew += cu[k].volume > cu[k - 1].volume;
    }
    EXPECT_GT(grew, 4 * 3) << "trades within every minute";
    EXPECT_LT(cu.back().volume, market.Quote(m, 0).volume + 1) << "never past what the clock serves next";
}

} // namespace

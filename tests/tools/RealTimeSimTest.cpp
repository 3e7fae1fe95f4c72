// quote-sim's real-time port seen from a bare socket: the push rate, the
// three payload forms, refused logins, the program's switch, and live quotes
// that continue the day the request link serves.
#include "client/LCompressLite.h"
#include "quote-sim/QuoteSim.h"
#include "quote-sim/RealTimeSim.h"
#include "quote-sim/SimFrame.h"
#include "quote-sim/SimServices.h"
#include "RawLink.h"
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
#include <set>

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
bool Read(int fd, PushReader& reader, int ms, std::map<int, int>& kinds, std::string* markers, std::string* records)
{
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

// One read of a connection read no further: a frame cut at the end is dropped.
bool Read(int fd, int ms, std::map<int, int>& kinds, std::string* markers = nullptr, std::string* records = nullptr)
{
    PushReader reader;
    return Read(fd, reader, ms, kinds, markers, records);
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
    uint32_t bidVolume = 0, askVolume = 0;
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
            q.bidVolume = Field<uint32_t>(body, v + 53);
            q.askVolume = Field<uint32_t>(body, v + 53 + 8 * levels);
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
        PushReader reader;
        ASSERT_TRUE(Read(fd, reader, 500, kinds, nullptr, nullptr));
        for (int kind : {1, 2, 3, 4, 5, 6, 10, 11, 12, 31, 32})
            EXPECT_GT(kinds[kind], 0) << kind;
        EXPECT_EQ(kinds[11], 7); // reference data once per known instrument
        // 100 a second: some 50 quotes after the first full set, not thousands.
        EXPECT_GE(Quotes(kinds), 20);
        EXPECT_LE(Quotes(kinds), 120);
        EXPECT_EQ(server.GetStats().subscribed.size(), 8u);

        // A burst fills frame after frame, as fast as the reader takes them.
        server.SetPushRate(0);
        kinds.clear();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (Quotes(kinds) <= 500 && std::chrono::steady_clock::now() < end)
            ASSERT_TRUE(Read(fd, reader, 100, kinds, nullptr, nullptr));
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
    // A burst: hundreds of quotes as fast as the reader takes them.
    std::map<int, int> kinds;
    PushReader reader;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (kinds[6] <= 200 && std::chrono::steady_clock::now() < end)
        ASSERT_TRUE(Read(fd, reader, 100, kinds, nullptr, nullptr));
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

// The side the terminal gives a trade: from the book pushed before it.
uint8_t SideSeen(const Pushed& before, int32_t last)
{
    const int64_t a = before.ask, b = before.bid;
    if (a != 0 && a <= last)
        return 0;
    if (b != 0 && b >= last)
        return 1;
    if (a == 0 && last != 0)
        return 1;
    if (b == 0 && last != 0)
        return 0;
    return (a + b) / 2 < last ? 0 : 1;
}

uint32_t HhmmssOf(const sim::SimTick& t)
{
    return static_cast<uint32_t>(t.minute / 60 * 10000 + t.minute % 60 * 100 + t.second);
}

// Every layout, trade by trade across a minute's end: the push shows each
// trade as the clock lets it out, and that trade is the one today's tick
// list ends with, its side the one the terminal reads off the book pushed
// before it.
TEST(RealTimeSim, PushesShowEachTradeAsTheTickListHoldsIt)
{
    const std::pair<uint16_t, uint16_t> instruments[] = {{2100, 0}, {2100, 1}, {1000, 0}, {1000, 2},
                                                         {2300, 0}, {2300, 3}, {2400, 0}};
    for (const auto& [id, index] : instruments) {
        SCOPED_TRACE(testing::Message() << id << "/" << index);
        sim::SimMarket market;
        const int m = market.FindMarket(id), i = index;
        ASSERT_GE(m, 0);
        ASSERT_LT(index, market.Markets()[m].instruments.size());
        const bool shortQuote = id == 1000 && index == 0;
        const sim::SimInstrument& in = market.Markets()[m].instruments[i];
        sim::RealTimeSim source(market);
        market.Step(40);
        market.StepTrade(); // minute 41, before its first trade
        ASSERT_EQ(market.TradesOut(), 0);
        Pushed before = QuotesOf(source.InstrumentPushes(m, i, 0)).at(0);
        size_t ticks = market.Ticks(m, i).size();
        ASSERT_DOUBLE_EQ(before.volume, market.Ticks(m, i).back().volume);
        for (int step = 1; step <= 2 * sim::SimMarket::kClockSlots; ++step) {
            market.StepTrade();
            SCOPED_TRACE(testing::Message() << "minute " << market.Elapsed() << " trade " << market.TradesOut());
            const std::vector<Pushed> q = QuotesOf(source.InstrumentPushes(m, i, 0));
            ASSERT_EQ(q.size(), 1u);
            const Pushed& p = q[0];
            ExpectTheCurrentQuote(p, market.CurrentQuote(m, i), shortQuote);
            const std::vector<sim::SimTick> list = market.Ticks(m, i);
            if (market.TradesOut() == 0) {
                EXPECT_EQ(list.size(), ticks) << "a minute opens without a trade";
                EXPECT_DOUBLE_EQ(p.volume, before.volume);
                EXPECT_DOUBLE_EQ(p.turnover, before.turnover);
                EXPECT_EQ(p.last, before.last);
            } else {
                ASSERT_EQ(list.size(), ticks + 1) << "one trade out";
                const sim::SimTick& t = list.back();
                EXPECT_EQ(p.last, t.price);
                EXPECT_DOUBLE_EQ(p.volume, t.volume);
                EXPECT_DOUBLE_EQ(p.volume - before.volume, t.lastVolume);
                // The day's turnover grows by what the trade is worth, at its own price.
                const double worth = in.sharePrice > 0 ? t.lastVolume * in.sharePrice * t.price / in.reference
                                                       : t.lastVolume * t.price * in.multiplier / in.divisor;
                EXPECT_NEAR(p.turnover - before.turnover, worth, p.turnover * 1e-12);
                EXPECT_EQ(p.time, HhmmssOf(t));
                if (!shortQuote) {
                    EXPECT_EQ(p.lastVolume, t.lastVolume);
                    EXPECT_EQ(p.openInterest, t.openInterest);
                    EXPECT_LE(std::abs(double(p.openInterest) - double(before.openInterest)), t.lastVolume)
                        << "no more contracts opened or closed than traded";
                    EXPECT_EQ(SideSeen(before, p.last), t.side);
                }
                // An earlier push count of the minute shows its earlier trade.
                const Pushed first = QuotesOf(source.InstrumentPushes(m, i, 1)).at(0);
                EXPECT_DOUBLE_EQ(first.volume, list[list.size() - market.TradesOut()].volume);
            }
            ticks = list.size();
            before = p;
        }

        // After the close every push is the finished day, with no trade.
        market.Step(10000);
        const sim::SimQuote closed = market.CurrentQuote(m, i);
        EXPECT_DOUBLE_EQ(closed.volume, market.Ticks(m, i).back().volume);
        for (int step : {0, 1, 20}) {
            const Pushed p = QuotesOf(source.InstrumentPushes(m, i, step)).at(0);
            ExpectTheCurrentQuote(p, closed, shortQuote);
        }
    }
}

// A clock that runs in real time beats between trades, twice a second at a
// minute a minute: each contract's trade comes out on a beat of its own, its
// book moves on as many beats in 50 as its minute trades steps of activity,
// and what a session holds after each beat is the record of that beat.
TEST(RealTimeSim, TheLiveClockStaggersTradesAndMovesBooksAsBusyAsTheMinute)
{
    sim::SimMarket market;
    market.Step(40);
    sim::RealTimeOptions options;
    options.pushRate = 2000;
    options.pushPeriodMs = 5;
    sim::RealTimeSim server(market, options);
    ASSERT_TRUE(server.Start());
    const int fd = Connect(server.Port());
    SendLogin(fd, 0x5002, "eve");
    const std::pair<uint16_t, uint16_t> list[] = {{2100, 0}, {2100, 1}, {2100, 2}, {2300, 0}, {2300, 2}, {1000, 2}};
    Subscribe(fd, {list[0], list[1], list[2], list[3], list[4], list[5]});
    struct Seen {
        int m = 0, i = 0;
        Pushed last;
        int moves = 0;              // beats whose push showed another book or trade
        std::vector<int> tradeBeats; // beats whose push brought a trade
        double steps = 0;           // of activity in the minute, from the records
    };
    std::vector<Seen> seen;
    std::map<std::string, size_t> byCode;
    for (auto [id, index] : list) {
        Seen x;
        x.m = market.FindMarket(id);
        x.i = index;
        const sim::SimInstrument& in = market.Markets()[size_t(x.m)].instruments[index];
        byCode[in.code] = seen.size();
        seen.push_back(x);
    }
    auto matches = [&](const Seen& x, const sim::SimQuote& q) {
        return x.last.volume == q.volume && x.last.last == q.last && x.last.bid == q.bids[0] &&
               x.last.bidVolume == q.bidVolumes[0] && x.last.askVolume == q.askVolumes[0];
    };
    // Reads until every contract's newest push is its record now; a frame cut
    // at the end of one short read is finished by the next.
    PushReader reader;
    auto catchUp = [&](int beat) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        for (;;) {
            std::map<int, int> kinds;
            std::string records;
            ASSERT_TRUE(Read(fd, reader, 15, kinds, nullptr, &records));
            for (const Pushed& p : QuotesOf(records)) {
                auto at = byCode.find(p.code);
                if (at == byCode.end())
                    continue;
                Seen& x = seen[at->second];
                if (beat >= 0 && p.volume != x.last.volume)
                    x.tradeBeats.push_back(beat);
                x.last = p;
            }
            bool all = true;
            for (const Seen& x : seen)
                all = all && matches(x, market.CurrentQuote(x.m, x.i));
            if (all)
                return;
            ASSERT_LT(std::chrono::steady_clock::now(), end) << "beat " << beat << ": a push differs from the record";
        }
    };
    ASSERT_NO_FATAL_FAILURE(catchUp(-1));
    market.StepTrade(); // minute 41, before its first trade: the slots to come trade it
    ASSERT_NO_FATAL_FAILURE(catchUp(-1));
    for (Seen& x : seen) {
        const sim::SimInstrument& in = market.Markets()[size_t(x.m)].instruments[size_t(x.i)];
        sim::SimBar minute;
        ASSERT_TRUE(market.FormingMinute(x.m, x.i, minute));
        x.steps = minute.volume / (double(in.activity) * std::max<uint16_t>(1, in.volumeUnit));
    }
    constexpr int kSlots = 4;
    const int beats = kSlots * sim::SimMarket::kBeats;
    for (int beat = 0; beat < beats; ++beat) {
        std::vector<Pushed> before;
        for (const Seen& x : seen)
            before.push_back(x.last);
        market.StepBeat();
        ASSERT_NO_FATAL_FAILURE(catchUp(beat % sim::SimMarket::kBeats));
        for (size_t k = 0; k < seen.size(); ++k)
            if (!(before[k].volume == seen[k].last.volume && before[k].bidVolume == seen[k].last.bidVolume &&
                  before[k].askVolume == seen[k].last.askVolume && before[k].bid == seen[k].last.bid))
                ++seen[k].moves;
    }
    ::close(fd);
    server.Stop();

    std::set<int> tradeBeats;
    for (const Seen& x : seen) {
        SCOPED_TRACE(testing::Message() << x.m << "/" << x.i << " steps " << x.steps);
        ASSERT_EQ(x.tradeBeats.size(), size_t(kSlots)) << "one trade a slot";
        // A slot's trade always on the same beat of the slot: the contract's own.
        for (int b : x.tradeBeats)
            EXPECT_EQ(b, x.tradeBeats[0]);
        tradeBeats.insert(x.tradeBeats[0]);
        // The book moves on about steps in 50 of the beats, the trades besides.
        const double expected = std::min(1.0, x.steps / 50 + 1.0 / sim::SimMarket::kBeats) * beats;
        EXPECT_NEAR(x.moves, expected, 0.2 * beats);
    }
    EXPECT_GE(tradeBeats.size(), 3u) << "the contracts trade on beats of their own";
}

// What the pushes showed, trade by trade, as the terminal takes it in.
struct SeenTrade {
    uint32_t time = 0;
    int32_t price = 0;
    double volume = 0, total = 0;
    uint32_t openInterest = 0;
    uint8_t side = 0;
};

std::vector<SeenTrade> TradesSeen(const std::vector<Pushed>& quotes)
{
    std::vector<SeenTrade> trades;
    for (size_t k = 1; k < quotes.size(); ++k) {
        const Pushed &before = quotes[k - 1], &p = quotes[k];
        if (p.volume <= before.volume)
            continue;
        trades.push_back({p.time, p.last, p.volume - before.volume, p.volume, p.openInterest, SideSeen(before, p.last)});
    }
    return trades;
}

// The live road and the request road tell one day: a session that watched
// the clock let out trade after trade asks for the day's ticks and trend,
// and gets what it was pushed, with no trade missing or twice, and outer
// and inner volumes that add up to the day's volume.
class PushesAndAnswersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim::SimOptions o;
        o.compress = false;
        requests = std::make_unique<sim::QuoteSim>(o);
        services = std::make_unique<sim::MarketServices>(*requests, market);
        ASSERT_TRUE(requests->Start());
        link = std::make_unique<RawLink>(requests->Port());
        ASSERT_TRUE(link->Send(3, LoginPayload()));
        ASSERT_EQ(link->Answer(), 3);
        sim::RealTimeOptions rt;
        rt.pushRate = 5000;
        rt.compression = sim::PushCompression::Plain;
        pushes = std::make_unique<sim::RealTimeSim>(market, rt);
        ASSERT_TRUE(pushes->Start());
    }
    void TearDown() override
    {
        if (pushes)
            pushes->Stop();
        if (requests)
            requests->Stop();
    }

    // The answer's records, each part's head taken off.
    std::string Ask(uint8_t command, const std::string& payload, size_t head, size_t firstExtra, std::string* extra)
    {
        EXPECT_TRUE(link->Send(command, payload));
        std::string records;
        sim::Frame f;
        bool first = true;
        do {
            if (!link->Read(f))
                return records;
            const size_t skip = head + (first ? firstExtra : 0);
            if (first && extra)
                *extra = f.payload.substr(head, firstExtra);
            records += f.payload.substr(std::min(skip, f.payload.size()));
            first = false;
        } while (f.partIndex + 1 < f.partCount);
        return records;
    }
    std::string Request(uint16_t id, const std::string& code, size_t size)
    {
        std::string r;
        sim::PutU16(r, id);
        sim::PutText(r, code, 21);
        r.resize(size, '\0');
        return r;
    }
    std::vector<sim::SimTick> TickAnswer(uint16_t id, const std::string& code)
    {
        std::string r = Request(id, code, 33);
        r[27] = static_cast<char>(0xFF); // as many as it has
        r[28] = static_cast<char>(0xFF);
        const std::string records = Ask(20, r, 33, 0, nullptr);
        std::vector<sim::SimTick> ticks;
        for (size_t at = 0; at + 21 <= records.size(); at += 21) {
            sim::SimTick t;
            const uint32_t time = sim::GetU32(records, at);
            t.second = static_cast<int>(time & 0x3F);
            t.minute = static_cast<int>((time >> 12 & 0x3F) * 60 + (time >> 6 & 0x3F));
            t.side = static_cast<uint8_t>(records[at + 4]);
            t.price = static_cast<int32_t>(sim::GetU32(records, at + 5));
            t.volume = Field<double>(records, at + 9);
            t.openInterest = sim::GetU32(records, at + 17);
            ticks.push_back(t);
        }
        return ticks;
    }

    // Pushes anew at `rate` sub-records a second (0: as fast as the link
    // reads), writing down what the instrument `code` is sent into `path`.
    void RecordPushes(const std::string& code, const std::string& path, int rate, size_t framePayload = 8000)
    {
        pushes->Stop();
        sim::RealTimeOptions rt;
        rt.pushRate = rate;
        rt.framePayload = framePayload;
        rt.compression = sim::PushCompression::Plain;
        rt.recordCode = code;
        rt.recordPath = path;
        pushes = std::make_unique<sim::RealTimeSim>(market, rt);
        ASSERT_TRUE(pushes->Start());
    }

    // A session's quotes of one instrument as they come; one reader across
    // the reads keeps frames whole when the stream never pauses.
    struct Session {
        int fd = -1;
        PushReader reader;
        std::vector<Pushed> seen;
    };
    // Reads until the session has pushed the quote the clock stands at.
    bool Follow(Session& s, int m, int i, const std::string& code)
    {
        const double volume = market.CurrentQuote(m, i).volume;
        char buf[65536];
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end && (s.seen.empty() || s.seen.back().volume != volume)) {
            pollfd p{s.fd, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0)
                continue;
            const ssize_t n = ::recv(s.fd, buf, sizeof buf, 0);
            if (n <= 0)
                return false;
            s.reader.Append(buf, static_cast<size_t>(n));
            while (auto f = s.reader.Next()) {
                if (f->command != 8)
                    continue;
                for (const Pushed& q : QuotesOf(f->payload))
                    if (q.code == code)
                        s.seen.push_back(q);
            }
        }
        return !s.seen.empty() && s.seen.back().volume == volume;
    }

    sim::SimMarket market;
    std::unique_ptr<sim::QuoteSim> requests;
    std::unique_ptr<sim::MarketServices> services;
    std::unique_ptr<RawLink> link;
    std::unique_ptr<sim::RealTimeSim> pushes;
};

TEST_F(PushesAndAnswersTest, TheDaysTicksAndTrendAreWhatWasPushed)
{
    const int m = market.FindMarket(2100);
    const int i = market.FindInstrument(m, "cu2702");
    ASSERT_GE(i, 0);
    const std::string code = market.Markets()[m].instruments[i].code;
    market.Step(30);
    market.StepTrade(); // 21:31, before its first trade

    Session session;
    const int fd = session.fd = Connect(pushes->Port());
    SendLogin(fd, 0x5003, "dave");
    Subscribe(fd, {{2100, static_cast<uint16_t>(i)}});
    const std::vector<Pushed>& seen = session.seen;
    auto follow = [&] { return Follow(session, m, i, code); };
    ASSERT_TRUE(follow());
    const std::vector<sim::SimTick> atStart = TickAnswer(2100, code);
    ASSERT_FALSE(atStart.empty());
    EXPECT_DOUBLE_EQ(atStart.back().volume, seen.front().volume) << "the answer holds what the first push shows";

    // Two and a half minutes, trade by trade.
    for (int step = 0; step < 5 * sim::SimMarket::kClockSlots / 2; ++step) {
        market.StepTrade();
        ASSERT_TRUE(follow()) << step;
    }
    ::close(fd);
    const std::vector<SeenTrade> trades = TradesSeen(seen);
    ASSERT_EQ(trades.size(), 20u) << "every trade pushed once";

    const std::vector<sim::SimTick> ticks = TickAnswer(2100, code);
    ASSERT_EQ(ticks.size(), atStart.size() + trades.size()) << "no trade missing, none twice";
    for (size_t k = 0; k < atStart.size(); ++k) {
        EXPECT_EQ(ticks[k].price, atStart[k].price) << k;
        EXPECT_DOUBLE_EQ(ticks[k].volume, atStart[k].volume) << k;
    }
    double bought = 0, sold = 0;
    for (size_t k = 0; k < trades.size(); ++k) {
        SCOPED_TRACE(k);
        const sim::SimTick& t = ticks[atStart.size() + k];
        const SeenTrade& s = trades[k];
        EXPECT_EQ(HhmmssOf(t), s.time);
        EXPECT_EQ(t.price, s.price);
        EXPECT_DOUBLE_EQ(t.volume, s.total);
        EXPECT_EQ(t.openInterest, s.openInterest);
        EXPECT_EQ(t.side, s.side == 0 ? 1 : 2) << "buy at the offer 1, sell at the bid 2";
        (s.side == 0 ? bought : sold) += s.volume;
    }
    EXPECT_GT(bought, 0);
    EXPECT_GT(sold, 0);

    // The trend: a point a minute to the one in progress, each ending where
    // its last pushed trade stood; outer and inner volumes of the whole day.
    std::string header;
    const std::string points = Ask(10, Request(2100, code, 26), 26, 24, &header);
    ASSERT_EQ(points.size() % 44, 0u);
    const size_t count = points.size() / 44;
    ASSERT_EQ(count, market.Day(m, i, 0).size() + 2) << "the pre-opening point, the finished minutes, the one in progress";
    const Pushed& last = seen.back();
    const size_t at = (count - 1) * 44;
    EXPECT_EQ(static_cast<int32_t>(sim::GetU32(points, at)), last.last);
    EXPECT_EQ(sim::GetU32(points, at + 4), last.openInterest);
    EXPECT_DOUBLE_EQ(Field<double>(points, at + 8), last.volume);
    EXPECT_DOUBLE_EQ(Field<double>(points, at + 16), last.turnover);
    int32_t high = 0, low = 0;
    for (const SeenTrade& s : trades)
        if (s.time / 100 == last.time / 100) {
            high = high == 0 ? s.price : std::max(high, s.price);
            low = low == 0 ? s.price : std::min(low, s.price);
        }
    EXPECT_EQ(static_cast<int32_t>(sim::GetU32(points, at + 28)), high);
    EXPECT_EQ(static_cast<int32_t>(sim::GetU32(points, at + 32)), low);
    // The minute before ended on its last pushed trade.
    const SeenTrade& ended = trades[trades.size() - 1 - market.TradesOut()];
    EXPECT_EQ(static_cast<int32_t>(sim::GetU32(points, at - 44)), ended.price);
    EXPECT_DOUBLE_EQ(Field<double>(points, at - 44 + 8), ended.total);

    const float sell = Field<float>(header, 12), buy = Field<float>(header, 16);
    EXPECT_FLOAT_EQ(buy + sell, static_cast<float>(last.volume)) << "outer and inner make the day's volume";
    double answeredBuy = 0;
    for (size_t k = 1; k < ticks.size(); ++k)
        answeredBuy += ticks[k].side == 1 ? ticks[k].volume - ticks[k - 1].volume : 0;
    answeredBuy += ticks[0].side == 1 ? ticks[0].volume : 0;
    EXPECT_FLOAT_EQ(buy, static_cast<float>(answeredBuy)) << "the outer volume is the buyers' trades of the tick list";
    EXPECT_NE(buy, sell);
    EXPECT_EQ(sim::GetU32(header, 20), ticks.size()) << "the average runs over every trade";
}

} // namespace

// One line of quote-sim's record of an instrument's pushes.
struct RecordLine {
    unsigned login = 0;
    std::string kind;
    uint32_t time = 0;
    int32_t price = 0;
    double volume = 0;
};

std::vector<RecordLine> ReadRecord(const std::string& path)
{
    std::vector<RecordLine> lines;
    std::FILE* f = std::fopen(path.c_str(), "r");
    EXPECT_NE(f, nullptr) << path;
    if (!f)
        return lines;
    char kind[16];
    RecordLine l;
    while (std::fscanf(f, "%u %15s %u %d %lf", &l.login, kind, &l.time, &l.price, &l.volume) == 5) {
        l.kind = kind;
        lines.push_back(l);
    }
    std::fclose(f);
    std::remove(path.c_str());
    return lines;
}

// The record a test asks for of one instrument is what its session was
// sent: the quote it starts from, then each trade once, in order, with the
// time, price and day volume of the push; another instrument is left out.
TEST_F(PushesAndAnswersTest, TheRecordOfAnInstrumentIsItsPushedTrades)
{
    const int m = market.FindMarket(2100);
    const int i = market.FindInstrument(m, "cu2702");
    ASSERT_GE(i, 0);
    const std::string code = market.Markets()[m].instruments[i].code;
    const std::string path = ::testing::TempDir() + "pushes-" + code + ".txt";
    RecordPushes(code, path, 5000);
    market.Step(30);
    market.StepTrade();

    Session session;
    const int fd = session.fd = Connect(pushes->Port());
    SendLogin(fd, 0x5004, "erin");
    Subscribe(fd, {{2100, static_cast<uint16_t>(i)}, {2100, static_cast<uint16_t>(i == 0 ? 1 : 0)}});
    const std::vector<Pushed>& seen = session.seen;
    auto follow = [&] { return Follow(session, m, i, code); };
    ASSERT_TRUE(follow());
    for (int step = 0; step < 3 * sim::SimMarket::kClockSlots / 2; ++step) {
        market.StepTrade();
        ASSERT_TRUE(follow()) << step;
    }
    ::close(fd);
    pushes->Stop();
    pushes.reset(); // the file is closed

    const std::vector<RecordLine> lines = ReadRecord(path);

    const std::vector<SeenTrade> trades = TradesSeen(seen);
    ASSERT_GT(trades.size(), 10u);
    ASSERT_EQ(lines.size(), trades.size() + 1) << "the quote it starts from and every trade, once";
    EXPECT_EQ(lines[0].kind, "snapshot");
    EXPECT_DOUBLE_EQ(lines[0].volume, seen.front().volume);
    for (size_t k = 0; k < lines.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(lines[k].login, 0x5004u);
        if (k == 0)
            continue;
        EXPECT_EQ(lines[k].kind, "trade");
        EXPECT_EQ(lines[k].time, trades[k - 1].time);
        EXPECT_EQ(lines[k].price, trades[k - 1].price);
        EXPECT_DOUBLE_EQ(lines[k].volume, trades[k - 1].total);
    }
    EXPECT_DOUBLE_EQ(lines.back().volume, seen.back().volume) << "the record ends on the day's volume";
}

// At the fastest push a frame fills up on the way: the trade that did not
// fit goes out first in the next frame, none is passed over, and the record
// holds each one as it went out.
TEST_F(PushesAndAnswersTest, AtTheFastestPushEveryTradeGoesOutOnceThoughFramesFill)
{
    const int m = market.FindMarket(2100);
    const int i = market.FindInstrument(m, "cu2702");
    ASSERT_GE(i, 0);
    const std::string code = market.Markets()[m].instruments[i].code;
    const std::string path = ::testing::TempDir() + "burst-" + code + ".txt";
    RecordPushes(code, path, 0, 256); // a quote or two a frame
    market.Step(30);
    market.StepTrade();
    const size_t ticksBefore = market.Ticks(m, i).size();

    Session session;
    const int fd = session.fd = Connect(pushes->Port());
    SendLogin(fd, 0x5005, "frank");
    const auto other = [&](int k) { return static_cast<uint16_t>((i + k) % market.Markets()[m].instruments.size()); };
    Subscribe(fd, {{2100, other(1)}, {2100, static_cast<uint16_t>(i)}, {2100, other(2)}, {2100, other(3)}});
    const std::vector<Pushed>& seen = session.seen;
    auto follow = [&] { return Follow(session, m, i, code); };
    ASSERT_TRUE(follow());
    for (int step = 0; step < 3 * sim::SimMarket::kClockSlots / 2; ++step) {
        market.StepTrade();
        ASSERT_TRUE(follow()) << step;
    }
    ::close(fd);
    pushes->Stop();
    pushes.reset();

    const std::vector<sim::SimTick> ticks = market.Ticks(m, i);
    const std::vector<SeenTrade> trades = TradesSeen(seen);
    ASSERT_EQ(trades.size(), ticks.size() - ticksBefore) << "every trade pushed, none passed over";
    for (size_t k = 0; k < trades.size(); ++k) {
        EXPECT_DOUBLE_EQ(trades[k].total, ticks[ticksBefore + k].volume) << k;
        EXPECT_EQ(trades[k].price, ticks[ticksBefore + k].price) << k;
    }
    const std::vector<RecordLine> lines = ReadRecord(path);
    ASSERT_EQ(lines.size(), trades.size() + 1);
    for (size_t k = 1; k < lines.size(); ++k) {
        EXPECT_EQ(lines[k].kind, "trade") << k;
        EXPECT_DOUBLE_EQ(lines[k].volume, trades[k - 1].total) << k;
    }
}

// A slow link holds a session back while the clock runs on into the next
// minute: the trades of the minute it was in still go out first, in order,
// each once, then the new minute's, and the record holds them so.
TEST_F(PushesAndAnswersTest, AMinuteTheClockLeftDuringAStallSendsItsTradesFirst)
{
    const int m = market.FindMarket(2100);
    const int i = market.FindInstrument(m, "cu2702");
    ASSERT_GE(i, 0);
    const std::string code = market.Markets()[m].instruments[i].code;
    const std::string path = ::testing::TempDir() + "stall-" + code + ".txt";
    RecordPushes(code, path, 5000);
    market.Step(30);
    market.StepTrade();
    const size_t ticksBefore = market.Ticks(m, i).size();

    Session session;
    const int fd = session.fd = Connect(pushes->Port());
    SendLogin(fd, 0x5006, "gina");
    Subscribe(fd, {{2100, static_cast<uint16_t>(i)}});
    ASSERT_TRUE(Follow(session, m, i, code));
    // Two sub-records a second: the session is still at the minute's first
    // trade when the clock has let out the rest and two of the next minute.
    pushes->SetPushRate(2);
    for (int step = 0; step < sim::SimMarket::kClockSlots + 2; ++step)
        market.StepTrade();
    pushes->SetPushRate(5000);
    ASSERT_TRUE(Follow(session, m, i, code));
    ::close(fd);
    pushes->Stop();
    pushes.reset();

    const std::vector<sim::SimTick> ticks = market.Ticks(m, i);
    const std::vector<SeenTrade> trades = TradesSeen(session.seen);
    ASSERT_EQ(ticks.size() - ticksBefore, static_cast<size_t>(sim::SimMarket::kTradesPerMinute + 2));
    ASSERT_EQ(trades.size(), ticks.size() - ticksBefore) << "every trade pushed, none passed over";
    for (size_t k = 0; k < trades.size(); ++k) {
        SCOPED_TRACE(k);
        const sim::SimTick& t = ticks[ticksBefore + k];
        EXPECT_EQ(trades[k].time, HhmmssOf(t));
        EXPECT_EQ(trades[k].price, t.price);
        EXPECT_DOUBLE_EQ(trades[k].total, t.volume);
    }
    const std::vector<RecordLine> lines = ReadRecord(path);
    ASSERT_EQ(lines.size(), trades.size() + 1);
    for (size_t k = 1; k < lines.size(); ++k) {
        EXPECT_EQ(lines[k].kind, "trade") << k;
        EXPECT_EQ(lines[k].time, trades[k - 1].time) << k;
        EXPECT_DOUBLE_EQ(lines[k].volume, trades[k - 1].total) << k;
    }
}

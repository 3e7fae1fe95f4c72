/*
 * Sets up the market's fixed data, tells where its clock stands, and encodes the descriptor, code
 * table and date answers. The constructor settles the date, fills the catalogue, then derives the
 * day length and code hashes from it. Clock questions go through Now(), which gives a thread its
 * pinned clock or the shared live one; Elapsed() makes that an index into the first group's
 * minutes, and the other groups' points follow from the minute found there.
 */
#include "quote-sim/SimMarket.h"

#include "quote-sim/SimCalendar.h"
#include "quote-sim/SimFrame.h"
#include "quote-sim/SimHash.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace sim {

namespace {

// A group takes 54 bytes in the answer but 53 in the file, where 32 of them after the 43-byte head
// end at 43 + 32 x 53 = 1,739, the extension's place.
constexpr size_t kHeadSize = 54, kGroupWire = 54, kGroupKept = 53, kRecordSize = 1743, kMaxMarkets = 128;
constexpr size_t kFirstGroupAt = 43, kExtensionAt = 1739, kMaxGroups = 32;

// Hours may pass 24: 2630 gives 26 x 60 + 30 = 1,590.
int HhmmToMinutes(int v) { return v / 100 * 60 + v % 100; }

// Unlike PutText, this may fill the whole width and promises no closing NUL, as it pads binary
// records.
void PutBytes(std::string& s, const std::string& bytes, size_t width)
{
    std::string field = bytes.substr(0, width);
    field.resize(width, '\0');
    s += field;
}

std::string GroupRecord(const SimGroup& g)
{
    std::string s(1, static_cast<char>(g.type));
    s.append(21, '\0');
    PutText(s, g.name, 9);
    s.push_back(static_cast<char>(g.periods.size()));
    // The four begins come before the four ends, and unused slots are 0, so the record keeps its
    // 53 bytes with fewer periods.
    for (size_t i = 0; i < 4; ++i)
        PutU16(s, i < g.periods.size() ? g.periods[i].begin : 0);
    for (size_t i = 0; i < 4; ++i)
        PutU16(s, i < g.periods.size() ? g.periods[i].end : 0);
    s.append(5, '\0'); // carried byte, current point, points per day
    return s;         // 53 bytes: the record's part
}

std::string MarketHead(const SimMarketInfo& m)
{
    std::string s;
    PutU16(s, m.id);
    s.push_back(static_cast<char>(m.type));
    PutText(s, m.name, 21);
    PutText(s, m.folder, 9);
    PutU16(s, static_cast<uint16_t>(m.timeZone));
    PutU16(s, m.capacity);
    PutU16(s, static_cast<uint32_t>(m.groups.size()));
    PutU16(s, m.dayStart);
    PutU16(s, m.dayEnd);
    return s; // 43 bytes
}

} // namespace

SimMarket::SimMarket(uint32_t seed, uint32_t date) : seed_(seed), date_(TradingDayOnOrAfter(date))
{
    // At most one of these two loops runs. This one counts the trading days after kFirstDay up to
    // and including date_; the next takes off those after date_ up to and including kFirstDay.
    // Equal days give 0.
    for (int64_t z = DaysFromYyyymmdd(kFirstDay), end = DaysFromYyyymmdd(date_); z < end; ++z)
        sinceFirst_ += IsTradingDay(z + 1);
    for (int64_t z = DaysFromYyyymmdd(kFirstDay), end = DaysFromYyyymmdd(date_); z > end; --z)
        sinceFirst_ -= IsTradingDay(z);
    BuildMarkets();
    for (const SimMarketInfo& m : markets_)
        if (!m.groups.empty())
            dayMinutes_ = std::max(dayMinutes_, static_cast<int>(m.groups[0].minutes.size()));
    // Every figure hashes its instrument's code: once, not at every draw.
    for (const SimMarketInfo& m : markets_) {
        std::vector<uint64_t>& codes = codeHashes_.emplace_back();
        for (const SimInstrument& in : m.instruments) {
            // Only the seed and the code go in, so the same code in two markets has the same hash.
            uint64_t h = seed_;
            for (unsigned char c : in.code)
                h = Mix(h * 131 + c);
            codes.push_back(h);
        }
    }
}

namespace {

// The clock a thread has pinned, and whose.
thread_local const SimMarket* pinnedMarket = nullptr;
thread_local int pinnedClock = 0;

} // namespace

// The outer pin is saved before the body overwrites it and the destructor puts it back, so pins
// nest as long as they end in reverse order on the thread that made them.
SimMarket::ClockPin::ClockPin(const SimMarket& market, int clock) : outerMarket_(pinnedMarket), outerClock_(pinnedClock)
{
    pinnedMarket = &market;
    pinnedClock = clock;
}

SimMarket::ClockPin::~ClockPin()
{
    pinnedMarket = outerMarket_;
    pinnedClock = outerClock_;
}

int SimMarket::Now() const
{
    return pinnedMarket == this ? pinnedClock : Clock();
}

int SimMarket::NowLive() const
{
    // Read once, so that the test and the result agree while the clock moves. With 14 beats to a
    // span, live 117 is clock 8, beat 5: a thread pinned at 8 gets 117, one pinned at 7 gets 7 x
    // 14 + 13 = 111.
    const int live = clock_;
    if (pinnedMarket != this || pinnedClock == live / kBeatSpan)
        return live;
    return pinnedClock * kBeatSpan + kSettled;
}

int SimMarket::FindMarket(uint16_t id) const
{
    for (size_t i = 0; i < markets_.size(); ++i)
        if (markets_[i].id == id)
            return static_cast<int>(i);
    return -1;
}

int SimMarket::FindInstrument(int market, const std::string& code) const
{
    // Accepts the -1 of FindMarket, so the two lookups can be chained.
    if (market < 0 || market >= static_cast<int>(markets_.size()))
        return -1;
    const auto& list = markets_[market].instruments;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].code == code)
            return static_cast<int>(i);
    return -1;
}

const std::vector<int>& SimMarket::TradingMinutes(int market, int group) const
{
    return markets_[market].groups[group].minutes;
}

int SimMarket::WallMinute(int market) const
{
    const std::vector<int>& clock = markets_[market].groups[0].minutes;
    const int now = Elapsed();
    return now >= 0 && now < static_cast<int>(clock.size()) ? clock[now] : -1;
}

// Points of a group done when the clock has run `elapsed` minutes: all of the
// first group's before it; of another group, those before the clock's
// minute. Once the clock has run out, every group's day is done.
int SimMarket::PointsAt(int market, int group, int elapsed) const
{
    const std::vector<int>& clock = markets_[market].groups[0].minutes;
    const std::vector<int>& minutes = markets_[market].groups[group].minutes;
    if (elapsed < 0)
        return 0;
    if (elapsed >= static_cast<int>(clock.size()))
        return static_cast<int>(minutes.size());
    const int wall = clock[elapsed];
    // The search needs rising minutes. With 570, 571 and 580, a wall minute of 571 gives 1 point
    // done, and 575, in the gap, gives 2.
    return static_cast<int>(std::lower_bound(minutes.begin(), minutes.end(), wall) - minutes.begin());
}

bool SimMarket::TradesAt(int market, int group, int elapsed) const
{
    const std::vector<int>& clock = markets_[market].groups[0].minutes;
    const std::vector<int>& minutes = markets_[market].groups[group].minutes;
    if (elapsed < 0 || elapsed >= static_cast<int>(clock.size()))
        return false;
    const int points = PointsAt(market, group, elapsed);
    // In a gap PointsAt gives the index of the next minute to trade, so only equality means
    // trading: at 575 that minute is 580, and the answer is false.
    return points < static_cast<int>(minutes.size()) && minutes[points] == clock[elapsed];
}

int SimMarket::PointsToday(int market, int instrument) const
{
    return PointsAt(market, markets_[market].instruments[instrument].group, Elapsed());
}

bool SimMarket::TradingNow(int market, int instrument) const
{
    return TradesAt(market, markets_[market].instruments[instrument].group, Elapsed());
}

uint8_t SimMarket::State(int market) const
{
    return Elapsed() < static_cast<int>(TradingMinutes(market, 0).size()) ? 2 : 0;
}

uint32_t SimMarket::ClockTime(int market) const
{
    const int wall = WallMinute(market);
    // Once the day is over the clock rests at dayEnd. Minute 1,590 comes out as 263000.
    const int m = wall >= 0 ? wall : HhmmToMinutes(markets_[market].dayEnd);
    return static_cast<uint32_t>(m / 60 * 10000 + m % 60 * 100);
}

uint32_t SimMarket::TradingDate(int day) const
{
    return TradingDayFrom(date_, day + DaysRolled());
}

uint32_t SimMarket::CodeTableStamp(int market) const { return TradingDate(0) + static_cast<uint32_t>(market); }

std::string SimMarket::DescriptorAnswer() const
{
    std::string s;
    PutU32(s, TradingDate(0));
    PutU32(s, seed_);
    PutU16(s, static_cast<uint32_t>(markets_.size()));
    for (const SimMarketInfo& m : markets_) {
        PutBytes(s, MarketHead(m), kHeadSize);
        for (const SimGroup& g : m.groups)
            PutBytes(s, GroupRecord(g), kGroupWire);
    }
    return s;
}

std::string SimMarket::DescriptorFile() const
{
    std::string file;
    PutU32(file, TradingDate(0));
    PutU32(file, seed_);
    PutU16(file, static_cast<uint32_t>(markets_.size()));
    // Slots without a market are written as zeros, so the file has 10 + 128 x 1,743 = 223,114
    // bytes however many markets there are.
    for (size_t i = 0; i < kMaxMarkets; ++i) {
        std::string record(kRecordSize, '\0');
        if (i < markets_.size()) {
            const SimMarketInfo& m = markets_[i];
            record.replace(0, 43, MarketHead(m));
            for (size_t g = 0; g < m.groups.size() && g < kMaxGroups; ++g)
                record.replace(kFirstGroupAt + kGroupKept * g, kGroupKept, GroupRecord(m.groups[g]));
            // The explicit length keeps the NUL: a two-byte text would shorten the record by one
            // and shift all that follows it.
            record.replace(kExtensionAt, 3, std::string("kt\0", 3));
        }
        file += record;
    }
    return file;
}

std::string SimMarket::CodeTableEntries(int market) const
{
    // Entries follow the instrument list's order with no count in front; MarketDateRecords carries
    // the count.
    std::string s;
    for (const SimInstrument& in : markets_[market].instruments) {
        s.push_back(static_cast<char>(in.group));
        s.push_back(static_cast<char>(in.decimals));
        PutText(s, in.code, 21);
        PutText(s, in.name, 21);
        PutU32(s, in.divisor);
        PutU16(s, in.multiplier);
        PutU16(s, in.volumeUnit);
    }
    return s;
}

std::string SimMarket::MarketDateRecords() const
{
    // State, date, time and stamp each read the clock anew; a ClockPin held by the caller keeps
    // them at one moment while the clock runs.
    std::string s;
    for (size_t i = 0; i < markets_.size(); ++i) {
        const int m = static_cast<int>(i);
        PutU16(s, markets_[i].id);
        s.push_back(static_cast<char>(State(m)));
        PutU32(s, ClockDate(m));
        PutU32(s, ClockTime(m));
        PutU32(s, CodeTableStamp(m));
        PutU16(s, m + 1);
        PutU16(s, static_cast<uint32_t>(markets_[i].instruments.size()));
    }
    return s;
}

} // namespace sim

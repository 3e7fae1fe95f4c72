// One server's measured delay: the mean over the configured count of time
// requests, with a server clock ahead or a wrapped difference counted as failed.
#include "client/NormalClnt.h"
#include "client/SpeedTest.h"
#include "platform/Time.h"
#include "support/SimServerTest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

class SpeedTestTest : public SimServerTest {
protected:
    // The server answers the n-th time request with the current UTC time less
    // behindMs[n] milliseconds: the delay it makes the client see.
    int Measure(const std::vector<int64_t>& behindMs)
    {
        served = 0;
        server->SetHandler(122, [this, behindMs](sim::Session& s, const sim::Frame&) {
            const int64_t behind = behindMs[size_t(served++) % behindMs.size()];
            SYSTEMTIME now;
            GetSystemTime(&now);
            int64_t micros = 0;
            SystemTimeToFileTime(now, &micros);
            SYSTEMTIME then;
            FileTimeToSystemTime(micros - behind * 1000, &then);
            std::string payload(32, '\0');
            std::memcpy(&payload[0], &then, 16);
            s.Answer(122, payload);
        });
        ServerEntry entry{};
        std::strcpy(entry.address, "127.0.0.1");
        entry.port = server->Port();
        TNormalClnt link;
        link.Create();
        return MeasureServerDelay(link, entry, int(behindMs.size()), 0);
    }

    std::atomic<int> served{0};
};

TEST_F(SpeedTestTest, TheMeanOfEveryExchangeIsTheDelay)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    static_assert(sizeof(SYSTEMTIME) == 16);
    // Loopback adds well under the tolerance to each exchange.
    const int mean = Measure({600, 300, 0});
    EXPECT_EQ(served, 3);
    EXPECT_GE(mean, 300) << "the sum divided by the count of exchanges";
    EXPECT_LT(mean, 340);
    EXPECT_GE(Measure({0}), 1) << "a quick server is never 0, which means not measured";
}

TEST_F(SpeedTestTest, AServerClockAheadOrAWrappedDifferenceCountsAsFailed)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    struct Case {
        const char* what;
        std::vector<int64_t> behindMs;
    };
    const Case cases[] = {
        {"clock ahead by 5 s", {-5000, -5000}},
        // 300 s in 100-ns units is beyond the low 32 bits: the difference wraps below 0.
        {"300 s behind", {300000}},
    };
    for (const Case& c : cases)
        EXPECT_LT(Measure(c.behindMs), 0) << c.what;
}

} // namespace

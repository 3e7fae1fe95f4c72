#include "platform/Sound.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

uint32_t U32(const std::string& s, size_t at)
{
    uint32_t v;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}

TEST(SoundTest, ToneWaveHasTheFrequencyAndLength)
{
    const std::string w = MakeToneWave(597, 500, 22050);
    ASSERT_EQ(w.substr(0, 4), "RIFF");
    EXPECT_EQ(w.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(U32(w, 24), 22050u);
    const uint32_t samples = U32(w, 40) / 2;
    EXPECT_EQ(samples, 22050u / 2);
    EXPECT_EQ(U32(w, 4), w.size() - 8);
    // Rising zero crossings count the periods: 597 Hz for half a second.
    int crossings = 0;
    int16_t prev = 0;
    for (uint32_t i = 0; i < samples; ++i) {
        int16_t s;
        std::memcpy(&s, w.data() + 44 + 2 * i, 2);
        if (prev < 0 && s >= 0)
            ++crossings;
        prev = s;
    }
    EXPECT_NEAR(crossings, 597 / 2, 2);
}

TEST(SoundTest, SeamRecordsAndMissingFilesFail)
{
    std::vector<SoundCall> calls;
    SoundHook old = SetSoundHook([&](const SoundCall& c) { calls.push_back(c); });
    EXPECT_TRUE(PlaySound(".\\alarm.wav", nullptr, SND_FILENAME | SND_ASYNC));
    EXPECT_TRUE(Beep(597, 500));
    EXPECT_FALSE(PlaySound("", nullptr, SND_FILENAME));
    SetSoundHook(old);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].file, ".\\alarm.wav");
    EXPECT_TRUE(calls[0].async);
    EXPECT_EQ(calls[1].frequency, 597u);
    EXPECT_EQ(calls[1].duration, 500u);

    // Without the seam a missing file plays nothing.
    EXPECT_FALSE(PlaySound("no/such/file.wav", nullptr, SND_FILENAME));
}

} // namespace

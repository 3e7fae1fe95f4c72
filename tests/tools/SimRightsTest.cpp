// The simulator's ex-rights stock: its day bars fall by the shares given and
// the dividend paid on each ex-date of the weights answer, while adjusted
// back they run on without a gap.
#include "quote-sim/SimMarket.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(SimRightsTest, TheExRightsStockJumpsOnItsExDatesAndNoOtherDoes)
{
    sim::SimMarket m(7);
    m.Step(100);
    const int sh = m.FindMarket(1000);
    const int stock = m.FindInstrument(sh, "600036"), plain = m.FindInstrument(sh, "600000");
    ASSERT_GE(stock, 0);
    EXPECT_EQ(m.Markets()[sh].groups[m.Markets()[sh].instruments[stock].group].type, sim::kExRightsGroupType);
    const auto days = m.Bars(sh, stock, 0, 200);
    const auto plainDays = m.Bars(sh, plain, 0, 200);
    ASSERT_EQ(days.size(), 200u);
    // The day's first open against the previous day's close, in parts of the price.
    auto gap = [](const std::vector<sim::SimBar>& bars, size_t i) {
        return double(bars[i].open) / bars[i - 1].close - 1;
    };
    auto indexOf = [&](int day) {
        for (size_t i = 1; i < days.size(); ++i)
            if (days[i].day == day)
                return i;
        return size_t(0);
    };
    const size_t bonus = indexOf(-120), dividend = indexOf(-60), transfer = indexOf(-180);
    ASSERT_GT(bonus, 0u);
    EXPECT_NEAR(gap(days, bonus), -0.5, 0.06) << "ten shares per ten halve the price";
    EXPECT_NEAR(gap(days, transfer), 1 / 1.2 - 1, 0.06);
    EXPECT_LT(days[dividend].open, days[dividend - 1].close) << "the dividend comes off";
    double widest = 0;
    for (size_t i = 1; i < plainDays.size(); ++i)
        widest = std::max(widest, std::fabs(gap(plainDays, i)));
    EXPECT_LT(widest, 0.1);
}

}  // namespace

// The status bar's index slots: each one's price, change and the day's
// turnover, or its volume in lots where the slot is set to show volume, as
// the simulator's records give them.
#include "FiguresFixture.h"

#include "options/DataCenter.h"
#include "options/SBStockDataCenter.h"
#include "shell/FrameBars.h"

namespace {

class StatusBarTest : public FiguresTest {
protected:
    static SBStockDataCenter* Centre()
    {
        return static_cast<SBStockDataCenter*>(DataCenter::Instance()->GetDataCenter(DataCenter::kStatusBar));
    }
    // 1.64亿, 3520.17万, 835: an amount as a slot shows it.
    static std::string SlotAmount(double v) { return std::fabs(v) >= 1e4 ? Amount(v) : Fixed(v, 0); }
};

TEST_F(StatusBarTest, EachSlotShowsItsRecordsAndAVolumeSlotCountsLots)
{
    ASSERT_NO_FATAL_FAILURE(Open(figures::kNight));
    SBStockDataCenter* centre = Centre();
    ASSERT_NE(centre, nullptr);
    ASSERT_GE(centre->slotCount, 3);
    // The third slot shows a share's volume (type 0): lots of 100 shares.
    constexpr uint8_t kSettingIni = 4;
    ConfigureMgr::Instance()->WriteString(kSettingIni, "StatusBar", "Stock3", Utf8ToGbk("浦发,1000,600000,0"));
    frame->ReloadStatusBar();
    ASSERT_EQ(centre->GetStyle(2), 7);
    std::vector<Instrument> slots;
    for (int slot = 0; slot < 3; ++slot) {
        const NameTableEntry* e = centre->GetCodeRecord(slot);
        ASSERT_NE(e, nullptr) << slot;
        slots.push_back(Find(static_cast<uint16_t>(Markets[e->market]->marketId), e->code));
        ASSERT_TRUE(slots.back()) << slot;
        ASSERT_TRUE(Settled(slots.back())) << e->code;
    }
    Capture();
    std::string wrong;
    auto compare = [&](const figures::Painted& p) {
        wrong.clear();
        for (int slot = 0; slot < 3; ++slot) {
            const Instrument& x = slots[static_cast<size_t>(slot)];
            const sim::SimQuote q = market.Quote(x.m, x.i);
            const int32_t ref = Reference(x);
            const bool volume = centre->GetStyle(slot) == 7;
            const std::string name = GbkToUtf8(centre->GetName(slot));
            const std::string price = Fixed(double(q.last) / x.in->divisor, 2);
            const std::string change = (q.last >= ref ? "+" : "") + Fixed(double(q.last - ref) / x.in->divisor, 2);
            const std::string amount = SlotAmount(volume ? q.volume / x.in->volumeUnit : q.turnover);
            const std::string shown = p.After(name) + " " + p.After(price) + " " + p.After(change);
            const std::string records = price + " " + change + " " + amount;
            if (shown != records)
                wrong += name + ": " + shown + ", records give " + records + "\n";
        }
        return wrong.empty();
    };
    const figures::Painted p = ScreenWhen(frame->Panel2->Handle(), compare);
    EXPECT_EQ(wrong, "");
    EXPECT_EQ(p.Cut(), "");
    SaveScreenshot(frame->StatusBar->Handle(), "figures-status-bar");
}

} // namespace

// The investor's Consign.ini keys: ratios clamped, template-first defaults,
// damaged keys, the stored order-entry mode and the floating panel's place.
#include "platform/Ini.h"
#include "support/TempFolder.h"
#include "tradingui/panel/PanelSettings.h"

#include <gtest/gtest.h>

namespace {

// Checks how the investor's ini file and the shared template become one settings structure, and
// how the order-entry mode and floating place are converted to and from their stored form. A test
// writes one or both files and loads them afresh, so results depend on the files' current text
// alone. The mode and place tests call their functions directly and touch no file.
class PanelSettingsTest : public ProgramFolderTest {
protected:
    std::string investor = "../user/8001/";
    TradeSettings Load() { return LoadTradeSettings(investor); }
    // Replaces the whole file, so keys from an earlier call in the same test are gone.
    void Investor(const std::string& text) { dir.Write("user/8001/Consign.ini", text); }
    void Template(const std::string& text) { dir.Write("cfg/Consign.ini", text); }
};

TEST_F(PanelSettingsTest, RatiosAreClampedAsTheyAreRead)
{
    // Both ratios start at 293023. The height ratio ends at 1000000 - 293023 = 706977, the width
    // ratio at 465000, so 500000 passes as a height but is cut as a width. Text that is no number
    // gives the default, which equals the lower bound.
    const struct {
        const char* stored;
        int percent, width;
    } cases[] = {
        {"100", 293023, 293023}, {"abc", 293023, 293023}, {"500000", 500000, 465000},
        {"800000", 706977, 465000}, {"466999", 466999, 465000},
    };
    for (const auto& c : cases) {
        Investor(std::string("[UI]\r\nPPercent=") + c.stored + "\r\nPPercentWidth=" + c.stored + "\r\n");
        const TradeSettings s = Load();
        EXPECT_EQ(s.SplitPercent, c.percent) << c.stored;
        EXPECT_EQ(s.SplitPercentWidth, c.width) << c.stored;
    }
}

TEST_F(PanelSettingsTest, TemplateValuesAreTheInvestorsDefaults)
{
    // QuickDeal stands in both files and the investor's 1 wins over the template's 0. The other
    // two keys come from the template alone.
    Template("[Script]\r\nFloatUI=1\r\nQuickDeal=0\r\n[UI]\r\nHideTradePanel=1\r\n");
    Investor("[Script]\r\nQuickDeal=1\r\n");
    TradeSettings s = Load();
    EXPECT_TRUE(s.FloatUI);
    EXPECT_TRUE(s.QuickDeal);
    EXPECT_TRUE(s.HideTradePanel);
    // With the template emptied, keys the investor lacks fall to the built-in defaults.
    Template("");
    s = Load();
    EXPECT_FALSE(s.FloatUI);
    EXPECT_TRUE(s.FloatUIAutoHide);
}

TEST_F(PanelSettingsTest, DamagedKeysReadAsTheirDefaultsAndRangesAreKept)
{
    Template("[Script]\r\nFloatUI=x\r\n");
    // "5x" counts as damaged and gives the default 3, not 5, while blanks around " 2 " are
    // accepted. Whole numbers out of range are moved to the nearest bound: 9 to 6, 0 to 1, 25 to
    // 20, -1 to 0.
    Investor("[Script]\r\nTimeOut=abc\r\nPriceOffset=-3\r\nFocusInputOrder=5x\r\nManualOffset= 2 \r\n"
             "StopTrigger=9\r\nStopTriggerP=0\r\nAutoAdjustPrice=25\r\nAutopending1=-1\r\n"
             "ResetUI=99999999999\r\nQuickDeal=\r\n[UI]\r\nLayOut2=two\r\n[Config]\r\nExpressOrder=yes\r\n");
    TradeSettings s = Load();
    EXPECT_EQ(s.TimeOut, 5);
    EXPECT_EQ(s.TimeOutS, 5);
    EXPECT_EQ(s.PriceOffsetS, -3);
    // No key for the sell side is written, so it follows PriceOffset, whose negative value is
    // allowed.
    EXPECT_EQ(s.PriceOffsetSSell, -3);
    EXPECT_EQ(s.FocusInputOrder, 3);
    EXPECT_EQ(s.ManualOffset, 2);
    EXPECT_EQ(s.StopTrigger, 6);
    EXPECT_EQ(s.StopTriggerP, 1);
    EXPECT_EQ(s.AutoAdjustPrice, 20);
    EXPECT_EQ(s.Autopending1, 0);
    EXPECT_TRUE(s.ResetUI);
    EXPECT_TRUE(s.QuickDeal);
    EXPECT_FALSE(s.FloatUI);
    EXPECT_EQ(s.LayOut2, 1);
    EXPECT_FALSE(s.ExpressOrder);
    Investor("[Script]\r\nTimeOut=7\r\nAutopending1=3\r\n[UI]\r\nOrderTag=20\r\n");
    s = Load();
    EXPECT_EQ(s.TimeOutS, 7);
    EXPECT_EQ(s.Autopending1, 2);
    EXPECT_EQ(s.OrderTag, 20);
}

TEST(PanelModes, StoredModeMapsBackWithArbitrageAsStandard)
{
    // Pairs of stored value and mode. 0 and 1 swap places, and 3 or an unknown value reads as mode
    // 0.
    const int cases[][2] = {{1, 0}, {0, 1}, {2, 2}, {3, 0}, {7, 0}, {-1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(TradeUIModeFromSimpleUI(c[0]), c[1]) << c[0];
    EXPECT_STREQ(SimpleUIOfMode(0), "1");
    EXPECT_STREQ(SimpleUIOfMode(1), "0");
    // Mode 3 is written as 3 although reading 3 gives 0, so this pair does not round-trip.
    EXPECT_STREQ(SimpleUIOfMode(3), "3");
}

TEST(PanelPlaces, AFloatingPlaceOutsideTheWindowIsCentred)
{
    PanelPlace p;
    EXPECT_FALSE(ParseFloatPos("10,10,abc", p));
    EXPECT_FALSE(ParseFloatPos("1,2,3,4,5", p));
    ASSERT_TRUE(ParseFloatPos("10,10,200,200", p));
    const PanelPlace kept = FloatingPlace(p, 1000, 700, 218);
    EXPECT_EQ(FormatFloatPos(kept), "10,10,200,200");
    // An empty place gets 800 x 269, centred in 1000 x 700: (1000 - 800) / 2 = 100 and (700 - 269)
    // / 2 = 215.
    const PanelPlace centred = FloatingPlace(PanelPlace{}, 1000, 700, 218);
    EXPECT_EQ(FormatFloatPos(centred), "100,215,800,269");
    // From x = 990 just 10 of the 300 pixels would lie inside the window, so the default size is
    // used.
    const PanelPlace offScreen = FloatingPlace(PanelPlace{990, 10, 300, 300}, 1000, 700, 218);
    EXPECT_EQ(offScreen.w, 800);
}

} // namespace

// The panel's Consign.ini keys: ratios clamped, template-first defaults, the
// stored order-entry mode and the floating panel's place.
#include "platform/Ini.h"
#include "support/TempFolder.h"
#include "tradingui/panel/PanelSettings.h"

#include <gtest/gtest.h>

namespace {

class PanelSettingsTest : public ProgramFolderTest {
protected:
    std::string investor = "../user/8001/Consign.ini";
    void Investor(const std::string& text) { dir.Write("user/8001/Consign.ini", text); }
    void Template(const std::string& text) { dir.Write("cfg/Consign.ini", text); }
};

TEST_F(PanelSettingsTest, RatiosAreClampedAsTheyAreRead)
{
    const struct {
        const char* stored;
        int percent, width;
    } cases[] = {
        {"100", 293023, 293023}, {"abc", 293023, 293023}, {"500000", 500000, 465000},
        {"800000", 706977, 465000}, {"466999", 466999, 465000},
    };
    for (const auto& c : cases) {
        Investor(std::string("[UI]\r\nPPercent=") + c.stored + "\r\nPPercentWidth=" + c.stored + "\r\n");
        const PanelSettings s = LoadPanelSettings(investor, 0);
        EXPECT_EQ(s.SplitPercent, c.percent) << c.stored;
        EXPECT_EQ(s.SplitPercentWidth, c.width) << c.stored;
    }
}

TEST_F(PanelSettingsTest, TemplateValuesAreTheInvestorsDefaults)
{
    Template("[Script]\r\nFloatUI=1\r\nQuickDeal=0\r\n[UI]\r\nHideTradePanel=1\r\n");
    Investor("[Script]\r\nQuickDeal=1\r\n");
    PanelSettings s = LoadPanelSettings(investor, 0);
    EXPECT_TRUE(s.FloatUI);
    EXPECT_TRUE(s.QuickDeal);
    EXPECT_TRUE(s.HideTradePanel);
    Template("");
    s = LoadPanelSettings(investor, 0);
    EXPECT_FALSE(s.FloatUI);
    EXPECT_TRUE(s.FloatUIAutoHide);
}

TEST_F(PanelSettingsTest, OrderTagIsKeptAtTenInTheFastMode)
{
    Investor("[UI]\r\nOrderTag=20\r\n");
    EXPECT_EQ(LoadPanelSettings(investor, 0).OrderTag, 20);
    EXPECT_EQ(LoadPanelSettings(investor, 2).OrderTag, 10);
}

TEST(PanelModes, StoredModeMapsBackWithArbitrageAsStandard)
{
    const int cases[][2] = {{1, 0}, {0, 1}, {2, 2}, {3, 0}, {7, 0}, {-1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(TradeUIModeFromSimpleUI(c[0]), c[1]) << c[0];
    EXPECT_STREQ(SimpleUIOfMode(0), "1");
    EXPECT_STREQ(SimpleUIOfMode(1), "0");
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
    const PanelPlace centred = FloatingPlace(PanelPlace{}, 1000, 700, 218);
    EXPECT_EQ(FormatFloatPos(centred), "100,215,800,269");
    const PanelPlace offScreen = FloatingPlace(PanelPlace{990, 10, 300, 300}, 1000, 700, 218);
    EXPECT_EQ(offScreen.w, 800);
}

} // namespace

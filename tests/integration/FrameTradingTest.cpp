// The trading panel in the real main frame: bound to the trading library's
// stand-in, shown and hidden by the trading button.
#include "integration/FrameFixture.h"

#include "pages/MultiViewMain.h"
#include "shell/FrameTrading.h"
#include "support/Screenshot.h"
#include "trading/library/TradeDll.h"
#include "tradingui/panel/TTradePanel.h"

namespace {

class FrameTradingTest : public FrameFixture {
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        CopyShipped({"ktindexs.dat"});
        const std::filesystem::path bin = std::filesystem::path(KT_BUILD_DIR) / "bin";
        for (const char* library : {"SfitTrader.so", "vurevodi.so"})
            std::filesystem::copy_file(bin / library, dir.Path(std::string("bin/") + library),
                                       std::filesystem::copy_options::overwrite_existing);
    }
    void TearDown() override
    {
        FrameFixture::TearDown();
        TradeDll = {};
    }
};

TEST_F(FrameTradingTest, TheTradingButtonShowsTheLoginPageAndHidesItAgain)
{
    StartServer();
    WriteServers({{"Sim", server->Port(), 0}});
    CreateFrame();
    ASSERT_TRUE(TradeLibraryBound());
    EXPECT_TRUE(frame->N37->Visible);
    TTradePanel* panel = FrameTradePanelOf();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(frame->Panel7, panel->Panel7);

    if (frame->N37->Checked())
        frame->ToolButton17Click();
    EXPECT_FALSE(panel->Panel7->Visible());
    frame->ToolButton17Click();
    EXPECT_TRUE(frame->N37->Checked());
    ASSERT_TRUE(panel->Panel7->Visible());
    EXPECT_TRUE(frame->Splitter2->Visible());
    EXPECT_EQ(panel->Page(), kPanelLogin);
    // Docked under the page, above the status bar.
    GuiPump([] { return false; }, 200);
    EXPECT_GT(panel->Panel7->Height(), 200);
    EXPECT_LT(frame->Splitter2->Top(), panel->Panel7->Top());
    // The page keeps the room above them.
    EXPECT_EQ(frame->Splitter2->Height(), 3);
    ASSERT_NE(frame->Page(), nullptr);
    EXPECT_GT(frame->Page()->Height(), 200);
    SaveScreenshot(frame->Handle(), "main-frame-trading-login");

    frame->ToolButton17Click();
    EXPECT_FALSE(frame->N37->Checked());
    EXPECT_FALSE(panel->Panel7->Visible());
    EXPECT_FALSE(frame->Splitter2->Visible());
}

}  // namespace

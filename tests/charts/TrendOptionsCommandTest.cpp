// The trend's 属性 command: the display options for the trend's own kind,
// and the frame told only when they were confirmed.
#include "TrendPaneFixture.h"

#include "foundation/UserMessages.h"
#include "platform/Text.h"

namespace {

// Stands in for the options dialog: it records each request and answers at once with confirm, so a
// test plays OK or Cancel without a window. It starts out as Cancel.
class OptionsFrame : public livechart::RecordingFrame {
public:
    bool ShowDisplayOptions(HWND, STKPTR instrument, int viewKind) override
    {
        asked.push_back({instrument, viewKind});
        return confirm;
    }
    std::vector<std::pair<STKPTR, int>> asked;
    bool confirm = false;
};

class TrendOptionsCommandTest : public TrendPaneTest {
protected:
    void SetUp() override
    {
        TrendPaneTest::SetUp();
        // Installed after the base set-up and before a test opens its pane; the previous services
        // are kept for TearDown.
        oldFrame_ = SetFrameServices(&options);
    }
    void TearDown() override
    {
        // Put back first, because options dies with the fixture and must not stay installed.
        SetFrameServices(oldFrame_);
        TrendPaneTest::TearDown();
    }
    OptionsFrame options;

private:
    FrameServices* oldFrame_ = nullptr;
};

}  // namespace

TEST_F(TrendOptionsCommandTest, PropertiesAskForTheTrendPageAndTellTheFrameOnlyOnOk)
{
    const STKPTR p = Find("cu2602", 2100);
    TRendForm* view = Open(p);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->NProperty, nullptr);
    EXPECT_EQ(GbkToUtf8(view->NProperty->Caption()), "属性(&O)");

    // Drops what opening the pane recorded, so the counts below come from the clicks alone.
    frame.Clear();
    view->NProperty->Click();
    ASSERT_EQ(options.asked.size(), 1u);
    EXPECT_EQ(options.asked[0].first, p);
    EXPECT_EQ(options.asked[0].second, VIEW_TREND);
    EXPECT_EQ(frame.Count(livechart::MainFrame(), WM_FRAME_SETTINGS_CHANGED, 0), 0);

    options.confirm = true;
    view->NProperty->Click();
    // The record was not cleared between the clicks: 0 from the cancelled one plus 1 from this.
    EXPECT_EQ(frame.Count(livechart::MainFrame(), WM_FRAME_SETTINGS_CHANGED, 0), 1);
}

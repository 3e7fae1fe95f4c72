// The option table's 属性 command: the display options for the table, the
// frame told only when they were confirmed.
#include "optionviews/OptionFixture.h"

#include "foundation/UserMessages.h"
#include "platform/Text.h"

namespace {

// Clicks the table's 属性 entry twice, first with the options dialog declined and then confirmed,
// and counts the settings messages reaching the frame window. This frame replaces the fixture's,
// notes the instrument it is asked about and answers with confirm.
class PropertiesFrame : public OptionFrame {
public:
    bool QuoteOptions(HWND, STKPTR instrument) override
    {
        asked.push_back(instrument);
        return confirm;
    }
    std::vector<STKPTR> asked;
    bool confirm = false;
};

class OptionTablePropertiesTest : public OptionFixture {};

}  // namespace

TEST_F(OptionTablePropertiesTest, PropertiesOpenTheTablesOptionsAndTellTheFrameOnOk)
{
    const STKPTR option = Stk("IO2612-C-3900");
    TReportTStl* v = Open(option);
    ASSERT_NE(v, nullptr);
    PropertiesFrame properties;
    // The recorder counts messages by window, so the replacement uses the same one.
    properties.window = frame.window;
    FrameServices* old = SetFrameServices(&properties);
    TMenuItem* item = nullptr;
    TMenuItem* root = v->PopupMenu1->Items();
    for (int i = 0; i < root->Count(); ++i)
        if (GbkToUtf8(root->Items(i)->Caption()) == "属性(&O)")
            item = root->Items(i);
    ASSERT_NE(item, nullptr);

    // Drops whatever opening the table has logged.
    windows.Clear();
    item->Click();
    EXPECT_EQ(windows.Count(frame.window, WM_FRAME_SETTINGS_CHANGED, 0), 0);
    properties.confirm = true;
    item->Click();
    EXPECT_EQ(windows.Count(frame.window, WM_FRAME_SETTINGS_CHANGED, 0), 1);
    ASSERT_EQ(properties.asked.size(), 2u);
    EXPECT_EQ(properties.asked[0], v->Attr.Instrument);
    // The local frame is about to go out of scope, so the fixture's is put back.
    SetFrameServices(old);
}

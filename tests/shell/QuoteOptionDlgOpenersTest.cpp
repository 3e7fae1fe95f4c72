// The places that open the display options dialog in the main frame, and
// the settings it changes reaching the open panes.
#include "shell/FrameFixture.h"

#include "charts/trend/RendForm.h"
#include "controls/XPButton.h"
#include "controls/XPCheckBox.h"
#include "controls/XPEdit.h"
#include "controls/XPListBox.h"
#include "foundation/ConfigureMgr.h"
#include "foundation/UserMessages.h"
#include "options/DataCenter.h"
#include "options/SBStockDataCenter.h"
#include "pages/FrameServices.h"
#include "platform/Text.h"
#include "shell/FrameBars.h"
#include "shell/QuoteOptionDlg.h"
#include "shell/QuoteOptionDlgIndicators.h"

#include <functional>

namespace {

// Opens the display options dialog from the menus and from the views' services, works its
// controls, and checks what reaches the settings, the status bar and the open panes. A modal
// dialog blocks its caller, so a test first hands WhenShown its actions and then runs the command;
// a timer finds the dialog and plays them. The tests share the frame through the global MFrame,
// the ConfigureMgr settings and the indicator manager. TearDown clears the first and last of
// these.
class QuoteOptionOpenersTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // The program's frame, which the dialog's immediate settings reach.
        MFrame = frame.get();
        // The default indicator lists name these.
        for (auto [name, placement] : {std::pair{"K", 2u}, {"MA", 1u}, {"VOL", 0u}, {"MACD", 0u}})
            AddTestIndicator(name, placement);
    }
    void TearDown() override
    {
        // Cleared before the base tears the frame down, so the global does not point at a dead
        // frame.
        MFrame = nullptr;
        // The manager outlives the test. Left alone, the next SetUp would find the TEST group and
        // add the same four names again.
        GetKtIndexManager().DeleteAll();
        FrameTest::TearDown();
    }
    // Runs act on the dialog once it is shown modally; act closes it.
    void WhenShown(std::function<void(TQuoteOptionDlg&)> act)
    {
        // Each call starts the count anew, so shown tells whether the dialog opened for this
        // action alone.
        shown = 0;
        // A timer is used because its ticks are still dispatched inside the dialog's own message
        // loop, while the test waits in the call that opened it.
        answer_ = std::make_unique<TTimer>(nullptr);
        answer_->SetInterval(20);
        answer_->OnTimer = [this, act](TObject*) {
            for (int i = 0; i < Screen->FormCount(); ++i) {
                auto* d = dynamic_cast<TQuoteOptionDlg*>(Screen->Forms(i));
                // Forms that exist but are not yet on show as modal are passed over, and a later
                // tick tries again.
                if (!d || !d->Visible() || !d->Modal())
                    continue;
                // Stopped before act runs, so a tick during its message handling cannot play the
                // actions twice.
                answer_->SetEnabled(false);
                ++shown;
                act(*d);
                // If act left the dialog open, its modal loop would hang the whole run. The test
                // fails with the last message box, if there was one, and the dialog is cancelled.
                if (d->ModalResult() == mrNone) {
                    ADD_FAILURE() << "the dialog stayed open: " << (boxes.empty() ? "" : boxes.back());
                    d->SetModalResult(mrCancel);
                }
                return;
            }
        };
        answer_->SetEnabled(true);
    }
    // Captions are compared whole, including the (&C) access key, after conversion to UTF-8. Only
    // direct children are searched, and no match gives null.
    static TMenuItem* ItemOf(TMenuItem* menu, const char* caption)
    {
        for (int i = 0; i < menu->Count(); ++i)
            if (GbkToUtf8(menu->Items(i)->Caption()) == caption)
                return menu->Items(i);
        return nullptr;
    }
    // The cast is unchecked and relies on the kStatusBar slot holding this type.
    static SBStockDataCenter* Centre()
    {
        return static_cast<SBStockDataCenter*>(DataCenter::Instance()->GetDataCenter(DataCenter::kStatusBar));
    }
    int shown = 0;

private:
    std::unique_ptr<TTimer> answer_;
};

}  // namespace

TEST_F(QuoteOptionOpenersTest, StatusBarMenuCustomisesTheIndexSlotsOnlyOnOk)
{
    TPopupMenu* menu = frame->PopupMenu1;
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(frame->Panel2->PopupMenu(), menu);
    std::vector<std::string> captions;
    for (int i = 0; i < menu->Items()->Count(); ++i)
        captions.push_back(GbkToUtf8(menu->Items()->Items(i)->Caption()));
    // The full-screen item names its key as the 视图 menu's does.
    EXPECT_EQ(captions, (std::vector<std::string>{GbkToUtf8(frame->MenuItem95->Caption()), "工具栏(&T)", "状态栏(&S)",
                                                  "自定义(&C)"}));

    WhenShown([](TQuoteOptionDlg& d) {
        EXPECT_FALSE(d.XPListBox1->Visible());
        EXPECT_TRUE(d.StatusBarPanel->Visible());
        EXPECT_FALSE(d.QuotePanel->Visible());
        // The text is changed before the dialog is dismissed, so the check below shows that the
        // change was dropped.
        d.StatusBarStock1Name->SetText("XX");
        d.XPButton2->Click();
    });
    ItemOf(menu->Items(), "自定义(&C)")->Click();
    EXPECT_EQ(shown, 1);
    // The default "-" comes back only if the key was never written, which an empty default could
    // not tell from a stored empty name.
    EXPECT_EQ(ConfigureMgr::Instance()->GetString(4, "StatusBar", "Stock1", "-"), "-");

    WhenShown([](TQuoteOptionDlg& d) {
        d.StatusBarStock1Name->SetText(u8"上证"_gbk);
        d.XPButton1->Click();
    });
    frame->C3Click(nullptr);
    EXPECT_EQ(shown, 1);
    // Only the name was typed; market, code and the last field are filled in when it is saved.
    EXPECT_EQ(GbkToUtf8(ConfigureMgr::Instance()->GetString(4, "StatusBar", "Stock1", "-")), "上证,1000,000001,2");
    ASSERT_NE(Centre(), nullptr);
    // The running status bar data must already hold the new name, not just the settings file.
    EXPECT_EQ(GbkToUtf8(Centre()->GetName(0)), "上证");
}

TEST_F(QuoteOptionOpenersTest, OptionsCommandShowsEveryPageAndOkReachesTheOpenPanes)
{
    AddPanes(1, nullptr, 0x2001);
    AddPanes(1, nullptr, 0x1001);
    // Opening the panes may itself apply settings, so the counters are cleared to leave only what
    // OK causes.
    for (RecordingPane* pane : panes)
        pane->applied = 0;
    WhenShown([](TQuoteOptionDlg& d) {
        EXPECT_TRUE(d.XPListBox1->Visible());
        EXPECT_TRUE(d.InterfacePanel->Visible());
        EXPECT_TRUE(d.XPButton2->Visible());
        d.XPCheckBox3->SetChecked(true);  // 将信息窗口置于左侧
        d.XPButton1->Click();
    });
    TMenuItem* options = ItemOf(frame->MenuTools, "选项(&O)");
    ASSERT_NE(options, nullptr);
    options->Click();
    EXPECT_EQ(shown, 1);
    for (RecordingPane* pane : panes) {
        // The mask tests the one bit the check box governs and leaves the other property bits out
        // of it.
        EXPECT_EQ(pane->Attr.Property & 0x4, 0x4u) << pane->Attr.ViewKind;
        EXPECT_GE(pane->applied, 1) << pane->Attr.ViewKind;
    }
}

TEST_F(QuoteOptionOpenersTest, SelectedRowChangesReachOnlyTheQuoteTablesAtOnce)
{
    AddPanes(1, nullptr, 0x2001);
    AddPanes(1, nullptr, 0x1001);
    // This dialog is used without being shown, so no timer is needed and each change acts within
    // the call.
    TQuoteOptionDlg d(nullptr);
    d.SelectPage(qopQuote);
    d.SetLayout(false, VIEW_REPORT);
    d.LoadSettings(false);
    // The counts are taken after LoadSettings, so filling in the controls does not count as a
    // change.
    const int table = panes[0]->applied, chart = panes[1]->applied;
    // The box is flipped rather than set, since setting it to the value it already has might
    // change nothing.
    d.XPCheckBoxF14->SetChecked(!d.XPCheckBoxF14->Checked());
    EXPECT_EQ(panes[0]->applied, table + 1);
    d.XPEditF3->SetText("5");
    EXPECT_EQ(panes[0]->applied, table + 2);
    // Neither change may touch the chart pane, so its count must be the one taken before both.
    EXPECT_EQ(panes[1]->applied, chart);
}

TEST_F(QuoteOptionOpenersTest, ViewsOpenTheirOwnCompactPage)
{
    const STKPTR stock = Stk(1, "600000");
    WhenShown([](TQuoteOptionDlg& d) {
        EXPECT_FALSE(d.XPListBox1->Visible());
        EXPECT_TRUE(d.QuotePanel->Visible());
        EXPECT_FALSE(d.XPButton2->Visible());
        d.XPButton1->Click();
    });
    // The result is true after OK; the second half of the test gets false from the cancelled
    // dialog.
    EXPECT_TRUE(Frame()->QuoteOptions(nullptr, stock));
    EXPECT_EQ(shown, 1);

    WhenShown([stock](TQuoteOptionDlg& d) {
        EXPECT_TRUE(d.ChartPanel->Visible());
        // The chart page serves both kinds of chart, and the view kind passed in decides which
        // group shows: VIEW_TREND hides the K-line group.
        EXPECT_FALSE(d.KLineGroup->Visible());
        EXPECT_TRUE(d.TrendGroup->Visible());
        EXPECT_EQ(d.instrument, stock);
        d.XPButton2->Click();
    });
    EXPECT_FALSE(Frame()->ShowDisplayOptions(nullptr, stock, VIEW_TREND));
    EXPECT_EQ(shown, 1);
}

TEST_F(QuoteOptionOpenersTest, PropertiesAndTickWidthReachARealTrendPane)
{
    // With the view registered, SwitchView builds a real trend form instead of a recording pane,
    // and the cast below confirms it.
    RegisterTrendView();
    VIEW_ATTR_15 attr;
    MakeDefaultViewAttr(VIEW_TREND, &attr);
    attr.Instrument = Stk(0, "SR405");
    TMultiViewMain* page = frame->Page();
    auto* trend = dynamic_cast<TRendForm*>(page->SwitchView(page->Panes.GetAt(0)->Node, &attr, false, 0, false));
    ASSERT_NE(trend, nullptr);
    Pump();
    EXPECT_EQ(trend->Panel1->Align(), alRight);

    // The setting is written before the message goes out, since the pane takes up the stored value
    // when the message arrives. Bit 0x4 moves the panel from the right to the left.
    ConfigureMgr::Instance()->WriteInt(6, "UI", "Property", 0x4);
    SendMessage(frame->Handle(), WM_FRAME_SETTINGS_CHANGED, 0, 0);
    EXPECT_EQ(trend->Panel1->Align(), alLeft);

    ConfigureMgr::Instance()->WriteInt(5, "Parameter", "TickZoomLevel", 6);
    SendMessage(frame->Handle(), WM_USER_DISPLAY_CHANGED, 0, 5);
    EXPECT_FLOAT_EQ(trend->tick.zoom, TickZoomOfLevel(6));
    // The empty factory takes the trend view out again, so tests that follow do not get real trend
    // panes.
    SetViewFactory(VIEW_TREND, {});
}

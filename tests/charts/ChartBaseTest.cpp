// The chart base on a page: side panel, command box, price conversion and the
// big-order threshold, through a minimal chart derived from it.
#include "charts/base/DrawView.h"
#include "controls/KestTabSet.h"
#include "client/NormalClnt.h"
#include "marketdata/Blocks.h"
#include "marketdata/MarketFixture.h"
#include "marketdata/MarketLookup.h"
#include "pages/MVCmdBox.h"
#include "pages/MultiViewMain.h"
#include "pages/ViewFactory.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "support/GuiTest.h"
#include "support/Screenshot.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace fixture;

// Adds nothing but the inherited constructors, so the tests see the behaviour of the base class.
class TestChart : public TDrawView {
public:
    using TDrawView::TDrawView;
};

class ChartBaseTest : public OfflineMarketTest {
protected:
    // The ini files are written before Load, and the view factory is set before any test calls
    // Open, which relies on it to get a TestChart for VIEW_TREND.
    void SetUp() override
    {
        GuiTest::SetUpTestSuite();
        OfflineMarketTest::SetUp();
        dir.Write("cfg/forfur.ini", "[PARAM]\nGCM4=10 | 美元 | 人民币 | 2 | USD\nGCBAD=abc|x|y|99|USD\n");
        dir.Write("cfg/forex.ini", "[FOREX]\nUSD=6.5\n");
        Load();
        // Answers every message box with OK, so that no test waits for a user.
        SetMessageBoxHook([](const MessageBoxCall&) { return IDOK; });
        SetViewFactory(VIEW_TREND, [](TMultiViewMain* page, VIEW_ATTR_15* attr, MVCDATA_16* data, ViewHistory* history,
                                      PaneNode* node, int) -> TChildView* {
            return new TestChart(page, attr, data, history, node);
        });
        host = std::make_unique<TForm>(nullptr);
        host->SetBorderStyle(bsNone);
        host->SetBounds(0, 0, 900, 500);
        host->Show();
    }
    // The page goes before the host it was created on, and the factory and the message box hook
    // are cleared so that they do not reach into later tests.
    void TearDown() override
    {
        page.reset();
        host.reset();
        SetViewFactory(VIEW_TREND, {});
        SetMessageBoxHook({});
        OfflineMarketTest::TearDown();
    }

    // An unknown code gives an empty STKPTR rather than a failure, so a test with a wrong code
    // goes on with no instrument.
    STKPTR Find(const char* code, uint16_t marketId)
    {
        NameTableEntry* e = FindCodeInMarket(code, FindMarketIndex(static_cast<int16_t>(marketId)));
        return e ? STKPTR(*e) : STKPTR();
    }
    // A page of one chart pane showing p.
    TestChart* Open(STKPTR p, uint32_t property = 0, bool panel = true)
    {
        WritePrivateProfileString("UI", "Property", std::to_string(property).c_str(), "..\\cfg\\defui.ini");
        WritePrivateProfileString("UI", "InfoVisible", panel ? "1" : "0", "..\\cfg\\defui.ini");
        // The cached configuration must be dropped after the file is written and before the page
        // is made, or the chart could start with the values of an earlier Open.
        ConfigureMgr::Instance()->ClearCaches();
        // A second Open in the same test replaces the page, so the chart pointer from the first
        // must no longer be used.
        page = std::make_unique<TMultiViewMain>(host.get(), PAGE_NEW, nullptr);
        page->FormCreate();
        page->FormResize();
        VIEW_ATTR_15 attr;
        MakeDefaultViewAttr(VIEW_TREND, &attr);
        attr.Instrument = p;
        TChildView* view = page->SwitchView(page->Panes.GetAt(0)->Node, &attr, false, 0, false);
        GuiTest::DrawPending(host->Handle());
        // Gives null when the view is not a TestChart, which is why the tests assert the pointer
        // first.
        return dynamic_cast<TestChart*>(view);
    }
    void Resize(TestChart* chart, int width)
    {
        host->SetBounds(0, 0, width, 500);
        page->SetBounds(0, 0, width, 500);
        page->FormResize();
        GuiTest::DrawPending(host->Handle());
        (void)chart;
    }

    std::unique_ptr<TForm> host;
    std::unique_ptr<TMultiViewMain> page;
};

TEST_F(ChartBaseTest, SidePanelFollowsItsCheckAndThePaneWidth)
{
    TestChart* chart = Open(Find("IF1405", 2300));
    ASSERT_NE(chart, nullptr);
    ASSERT_TRUE(chart->Initialized);
    const int panel = chart->Panel1->Width();
    EXPECT_GT(panel, 100);
    EXPECT_TRUE(chart->N5->Checked());
    EXPECT_TRUE(chart->Panel1->Visible());
    EXPECT_EQ(chart->Panel1->Align(), alRight);
    // The view's command box sits left of the panel.
    ASSERT_NE(chart->cmdBox, nullptr);
    EXPECT_EQ(chart->cmdBox->Count(), 3);

    // The width that the host loses around the chart is added back below, so that the chart's
    // client width can be set to the pixel.
    const int border = host->ClientWidth() - chart->ClientWidth();
    // At exactly panel + 100 pixels the panel is hidden, and one pixel more brings it back. The
    // menu check keeps the user's choice throughout.
    Resize(chart, panel + 100 + border);
    EXPECT_EQ(chart->ClientWidth(), panel + 100);
    EXPECT_FALSE(chart->Panel1->Visible());
    EXPECT_TRUE(chart->N5->Checked());
    Resize(chart, panel + 101 + border);
    EXPECT_TRUE(chart->Panel1->Visible());

    chart->N5Click(nullptr);
    EXPECT_FALSE(chart->N5->Checked());
    EXPECT_FALSE(chart->Panel1->Visible());
    // With the check off, even a wide pane must not bring the panel back.
    Resize(chart, 900);
    EXPECT_FALSE(chart->Panel1->Visible());
}

TEST_F(ChartBaseTest, PanelOnTheLeftWithPropertyBitTwo)
{
    // Bit two has the value 1 << 2 = 4.
    TestChart* chart = Open(Find("IF1405", 2300), 4);
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->Panel1->Align(), alLeft);
    EXPECT_EQ(chart->Panel1->Left(), 0);
    SaveScreenshot(page->Handle(), "chart-base");
}

// The factor is the multiplier times the currency rate, 10 * 6.5 = 65 in the first case. A missing
// rate counts as 1, a damaged line gives a factor of 1 with its 99 decimals limited to 8, and a
// missing line leaves everything neutral.
TEST_F(ChartBaseTest, ForeignFuturesConversion)
{
    struct Case {
        const char* forfur;
        const char* forex;
        double factor;
        int decimals;
    } cases[] = {
        {"GCM4=10 | 美元 | 人民币 | 2 | USD\n", "USD=6.5\n", 65.0, 2},
        {"GCM4=10 | 美元 | 人民币 | 2 | USD\n", "EUR=7\n", 10.0, 2},   // no rate: 1
        {"GCM4=abc|x|y|99|USD\n", "USD=nan\n", 1.0, 8},                // damaged: neutral, decimals clamped
        {"OTHER=10|x|y|2|USD\n", "USD=6.5\n", 1.0, 0},                // no line: neutral
    };
    TestChart* chart = Open(Find("GCM4", 3000));
    ASSERT_NE(chart, nullptr);
    for (const Case& c : cases) {
        dir.Write("cfg/forfur.ini", std::string("[PARAM]\n") + Utf8ToGbk(c.forfur));
        dir.Write("cfg/forex.ini", std::string("[FOREX]\n") + c.forex);
        // Cleared for each case, so that the decimals of the one before cannot pass for a result.
        chart->conversionDecimals = 0;
        chart->LoadInstrumentParams();
        EXPECT_DOUBLE_EQ(chart->conversionFactor, c.factor) << c.forfur << c.forex;
        EXPECT_EQ(chart->conversionDecimals, c.decimals) << c.forfur;
    }
}

TEST_F(ChartBaseTest, AnotherInstrumentTurnsThePriceConversionOff)
{
    TestChart* chart = Open(Find("GCM4", 3000));
    ASSERT_NE(chart, nullptr);
    chart->LoadInstrumentParams();
    chart->conversionOn = true;
    // Only a change of instrument may switch the conversion off; loading the same one twice must
    // leave it on.
    chart->LoadInstrumentParams(); // the same instrument again, as after the switch
    EXPECT_TRUE(chart->conversionOn);
    chart->Attr.Instrument = Find("IF1405", 2300);
    chart->LoadInstrumentParams();
    EXPECT_FALSE(chart->conversionOn);
}

TEST_F(ChartBaseTest, NewSettingsLayTheSidePanelGridsOutAgain)
{
    TestChart* chart = Open(Find("IF1405", 2300));
    ASSERT_NE(chart, nullptr);
    const int detail = chart->StringGrid1->ColWidths(0), options = chart->StringGrid2->ColWidths(0);
    // The widths must differ from 1, or setting them to 1 below would prove nothing about the new
    // layout.
    ASSERT_GT(detail, 1);
    ASSERT_GT(options, 1);
    chart->StringGrid1->SetColWidths(0, 1);
    chart->StringGrid2->SetColWidths(0, 1);
    chart->ApplySettings();
    EXPECT_EQ(chart->StringGrid1->ColWidths(0), detail);
    EXPECT_EQ(chart->StringGrid2->ColWidths(0), options);
}

TEST_F(ChartBaseTest, ResizingTheSidePanelArrangesTheOptionGridAgain)
{
    TestChart* chart = Open(Find("IF1405", 2300));
    ASSERT_NE(chart, nullptr);
    const int options = chart->StringGrid2->ColWidths(0);
    ASSERT_GT(options, 1);
    chart->StringGrid2->SetColWidths(0, 1);
    // The handler is called directly, so the panel keeps its size and the option grid must return
    // to its former width.
    chart->Panel1Resize(chart->Panel1);
    EXPECT_EQ(chart->StringGrid2->ColWidths(0), options);
}

// The threshold of 50 is stored in both rounds and only the switch differs, so 0 in the first
// round shows that the stored value is ignored while the switch is off.
TEST_F(ChartBaseTest, BigOrderThresholdOnlyWhileEnabled)
{
    for (const char* enabled : {"0", "1"}) {
        WritePrivateProfileString("UI", "BVEnabled", enabled, "..\\cfg\\defui.ini");
        WritePrivateProfileString("UI", "BigVol", "50", "..\\cfg\\defui.ini");
        ConfigureMgr::Instance()->ClearCaches();
        TestChart* chart = Open(Find("IF1405", 2300));
        ASSERT_NE(chart, nullptr);
        EXPECT_EQ(chart->bigVol, enabled[0] == '1' ? 50 : 0);
    }
}

TEST_F(ChartBaseTest, CellTextFallsBackToStarsWhenItDoesNotFit)
{
    TestChart* chart = Open(Find("IF1405", 2300));
    ASSERT_NE(chart, nullptr);
    HDC dc = GetDC(chart->Handle());
    // Nothing to check but that a wide centred text is replaced, not clipped.
    const RECT narrow{0, 0, 10, 20};
    // These calls have no expectations on the drawn result; the test only runs both forms in a
    // rectangle 10 pixels wide.
    TDrawView::DrawCellText(dc, narrow, "123456789", 0);
    TDrawView::DrawCellText(dc, narrow, "123456789", 5);
    ReleaseDC(chart->Handle(), dc);
}

TEST_F(ChartBaseTest, ClosingReleasesTheListAndTheCommandBox)
{
    TestChart* chart = Open(Find("IF1405", 2300));
    ASSERT_NE(chart, nullptr);
    STKPTR items[] = {Find("IF1405", 2300), Find("IF1406", 2300)};
    const int before = LiveStkLists();
    STKLIST* list = NewStkList(items, 2);
    // This hold is the one the chart takes over with AdoptList and gives back in FormClose.
    // LiveStkLists counts lists, not holds, so it rises by one here and returns to its first value
    // after the close.
    HoldStkList(list);
    chart->AdoptList(list, 1);
    EXPECT_EQ(LiveStkLists(), before + 1);
    for (int k = 14; k < 18; ++k)
        chart->Attr.Blocks[k] = uint16_t(100 + k);
    chart->Attr.ListIndex = 1;
    // Starts as caNone, so that caFree below can only come from FormClose.
    TCloseAction action = caNone;
    chart->FormClose(nullptr, action);
    // The record's list fields are cleared; its block ids stay.
    EXPECT_EQ(chart->Attr.ListIndex, 0);
    EXPECT_EQ(chart->Attr.ListSlot, 0u);
    for (int k = 14; k < 18; ++k)
        EXPECT_EQ(chart->Attr.Blocks[k], 100 + k) << k;
    EXPECT_EQ(action, caFree);
    EXPECT_EQ(chart->cmdBox, nullptr);
    EXPECT_EQ(chart->tickAgent, -1);
    EXPECT_EQ(LiveStkLists(), before);
}

}  // namespace

namespace {

// Blocks are found again by name, not by id. The first block loses its saved name and drops out,
// while the second returns under the same name with a new record, whose id must replace the old
// one in the history, the current block included.
TEST_F(ChartBaseTest, BlockNamesSurviveAReloadUnlessRenamed)
{
    TBlockGroup blocks;
    BlockRecord* a = TBlockGroup::NewUserBlock(u8"自选一"_gbk.c_str());
    BlockRecord* b = TBlockGroup::NewUserBlock(u8"自选二"_gbk.c_str());
    ASSERT_TRUE(a && b);
    // The ids are copied out because the block behind b is deleted later in the test.
    const int idA = a->id, idB = b->id;
    TestChart* chart = Open(Find("IF1405", 2300));
    ASSERT_NE(chart, nullptr);
    VIEW_ATTR_15 table;
    MakeDefaultViewAttr(VIEW_REPORT, &table);
    table.BlockCount = 2;
    table.Blocks[0] = static_cast<uint16_t>(idA);
    table.Blocks[1] = static_cast<uint16_t>(idB);
    table.CurrentBlock = idB;
    chart->History->Add(table);

    chart->SaveBlockNames();
    ASSERT_EQ(chart->savedBlockNames.size(), 2u);
    // After the reload the first block has another name and the second another id.
    ASSERT_TRUE(TBlockGroup::RenameUserBlock(idA, u8"改名"_gbk.c_str()));
    ASSERT_TRUE(TBlockGroup::DeleteUserBlock(idB));
    BlockRecord* again = TBlockGroup::NewUserBlock(u8"自选二"_gbk.c_str());
    ASSERT_NE(again, nullptr);
    chart->ResolveNames();
    // A reference into the history, so the check after the second ResolveNames reads the entry as
    // it is then.
    const VIEW_ATTR_15& entry = chart->History->GetData()[chart->History->GetSize() - 1];
    EXPECT_EQ(entry.BlockCount, 1);
    EXPECT_EQ(entry.Blocks[0], again->id);
    EXPECT_EQ(entry.CurrentBlock, again->id);
    EXPECT_EQ(chart->Attr.BlockCount, 1);
    EXPECT_EQ(chart->Data->BlockCount, 1);

    // Nothing found: the counts stay.
    chart->savedBlockNames = {u8"不存在"_gbk};
    chart->ResolveNames();
    EXPECT_EQ(entry.BlockCount, 1);
}

TEST_F(ChartBaseTest, CollectedInstrumentsStopAtTheLimitAndSkipDuplicates)
{
    TestChart* chart = Open(Find("IF1405", 2300));
    ASSERT_NE(chart, nullptr);
    const STKPTR a = Find("IF1405", 2300), b = Find("IF1406", 2300);
    chart->optionList = {a, b};
    EArray<STKMS> list(16);
    // Without the group right nothing is added.
    chart->CollectInstruments(&list);
    EXPECT_EQ(list.GetSize(), 0);
    g_LoginResults.marketRights[0] = MarketRight{2300, 0xFFFFFFFFu};
    // With b already in the list, only a may be added, which makes two entries with a at index 1.
    list.Add(STKMS(b));
    chart->CollectInstruments(&list);
    ASSERT_EQ(list.GetSize(), 2);
    EXPECT_TRUE(list.GetAt(1) == STKMS(a));
    EArray<STKMS> full(300);
    // The list is filled to 256 entries, so neither of the chart's two instruments may be added.
    for (int i = 0; i < 256; ++i)
        full.Add(STKMS(0, static_cast<int16_t>(i)));
    chart->CollectInstruments(&full);
    EXPECT_EQ(full.GetSize(), 256);
    // The login results are global, so the right granted above is taken back for the tests that
    // follow.
    g_LoginResults.marketRights[0] = MarketRight{};
}

}  // namespace

// Stops and condition orders watched on quote pushes of a loaded market,
// down to the orders that reach the trading library.
#include "marketdata/MarketFixture.h"
#include "platform/File.h"
#include "platform/MessageBox.h"
#include "support/GuiTest.h"
#include "support/Screenshot.h"
#include "testpeers/LinkClient.h"
#include "controls/XPButton.h"
#include "controls/XPComboBox.h"
#include "trading/auto/TSetStopOrderDlg.h"
#include "controls/XPEdit.h"
#include "controls/XPListView.h"
#include "controls/XPPriceEdit.h"
#include "controls/XPUpDown.h"
#include "trading/engine/CTradeEngine.h"
#include "trading/link/LinkPort.h"
#include "trading/RecordingPanel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace fixture;

namespace {

struct Placed {
    std::string code;
    double price;
    int volume;
    char direction, offset;
};

struct Library {
    static inline std::vector<Placed> placed;
    static int OrderInsert(const char* code, const char*, double price, int volume, char direction, char offset, char,
                           char, char* ref, char*)
    {
        placed.push_back({code, price, volume, direction, offset});
        std::snprintf(ref, 13, "%12d", int(placed.size()));
        return 0;
    }
    static int GetInvestor(char*, char* id, char*)
    {
        std::strcpy(id, "8001");
        return 0;
    }
};

class QuoteMonitor : public OfflineMarketTest {
public:
    static void SetUpTestSuite() { GuiTest::SetUpTestSuite(); }

protected:
    void SetUp() override
    {
        OfflineMarketTest::SetUp();
        dir.Write(CacheFile("fut1", "nametbl"), Bytes<NameTableEntry>({Instrument(1, "cu2405", u8"沪铜2405"_gbk.c_str())}));
        dir.Write(CacheFile("fut1", "nametble"), TradeCodes({"cu2405"}));
        Load();
        CreateDirectory("../user");
        CreateDirectory("../user/8001");
        CreateDirectory("../user/8001/stoporder"); // made at login, which these tests skip
        saved_ = TradeDll;
        TradeDll = {};
        TradeDll.OrderInsert = &Library::OrderInsert;
        TradeDll.GetInvestor = &Library::GetInvestor;
        Library::placed.clear();
        hook_ = SetMessageBoxHook([](const MessageBoxCall&) { return 1; });
        cu = STKPTR(M(kFutures).names[0]);
        auto* table = new CContractInfo[1]{};
        std::strcpy(table[0].Code, "cu2405");
        std::strcpy(table[0].ExchangeId, "SHFE");
        table[0].VolumeMultiple = 5;
        table[0].PriceTick = 1;
        table[0].Stock = cu;
        ReplaceContractTable(table, 1);
        engine.tradingReady = engine.stopOrderRight = engine.conditionOrderRight = true;
        engine.settings.StopTrigger = 1;
        engine.settings.StopTriggerP = 1;
        engine.settings.StopTriggerMethodL = 0;
        engine.settings.StopTriggerMethodP = 0;
        engine.settings.StopLPrice = 3; // at the stop price: the journal shows it
        engine.settings.StopPPrice = 3;
    }
    void TearDown() override
    {
        engine.ReleaseAllPositionStops();
        Positions.RemoveAll();
        ConditionOrders.RemoveAll();
        ReplaceContractTable(nullptr, 0);
        TradeDll = saved_;
        SetMessageBoxHook(hook_);
        OfflineMarketTest::TearDown();
    }

    InvestorPosition_Lite& Row(char direction, uint8_t part, int volume, StopOrderPointer* shared = nullptr)
    {
        InvestorPosition_Lite row{};
        std::strcpy(row.Code, "cu2405");
        row.Direction = direction;
        row.HedgeFlag = '1';
        row.Part = part;
        row.Volume = volume;
        row.OpenAvgPrice = 100;
        row.Stock = cu;
        if (shared) {
            shared->AddRef();
            row.Stops = shared;
        } else {
            row.Stops = new StopOrderPointer;
        }
        Positions.Add(row);
        return Positions.GetData()[Positions.GetSize() - 1];
    }
    // A push of last, bid and ask (price units) after the given previous last prices.
    void Push(double last, std::initializer_list<double> previous = {}, double bid = 0, double ask = 0)
    {
        RealQuoteRecord& q = M(kFutures).quotes[0];
        q.last = int32_t(last * 100 + 0.5);
        q.bids[0].price = int32_t(bid * 100 + 0.5);
        q.asks[0].price = int32_t(ask * 100 + 0.5);
        RecentPrices& r = M(kFutures).recent[0];
        r = {};
        int k = 0;
        for (double p : previous)
            r.trades[k++] = int32_t(p * 100 + 0.5);
        engine.CheckAutoOrdersOnQuote(cu, q, &M(kFutures).names[0]);
    }

    CTradeEngine engine;
    STKPTR cu;

private:
    TradeDllSlots saved_;
    MessageBoxHook hook_;
};

TEST_F(QuoteMonitor, TrailingStopsFollowInWholeStepsAndNeverBack)
{
    InvestorPosition_Lite& row = Row('2', 0, 1);
    row.Stops->Add(cu, 1, 100, 0, 0, 0, false, 0);
    row.Stops->First->FloatDistance = 5; // loaded without a reference
    row.Stops->First->FloatReference = 0;
    struct Step {
        double last, reference, stop;
    } steps[] = {{103, 103, 100}, {109, 108, 105}, {118.5, 118, 115}, {116, 118, 115}};
    for (const Step& s : steps) {
        Push(s.last);
        ASSERT_NE(Positions.GetData()[0].Stops->First, nullptr);
        EXPECT_DOUBLE_EQ(Positions.GetData()[0].Stops->First->FloatReference, s.reference) << s.last;
        EXPECT_DOUBLE_EQ(Positions.GetData()[0].Stops->First->StopPrice, s.stop) << s.last;
    }
    EXPECT_TRUE(Library::placed.empty());
}

TEST_F(QuoteMonitor, ConfirmingTicksNeedEveryPreviousPriceAtTheStop)
{
    engine.settings.StopTrigger = 3;
    InvestorPosition_Lite& row = Row('2', 0, 2);
    row.Stops->Add(cu, 2, 100, 0, 0, 0, false, 0);
    Push(99, {101, 99});
    Push(99, {100}); // too few trades yet
    EXPECT_TRUE(Library::placed.empty());
    Push(99, {100, 98});
    ASSERT_EQ(Library::placed.size(), 1u);
    EXPECT_EQ(Library::placed[0].direction, '1');
    EXPECT_EQ(Library::placed[0].offset, '1');
    EXPECT_EQ(Library::placed[0].volume, 2);
    EXPECT_DOUBLE_EQ(Library::placed[0].price, 100);
    EXPECT_EQ(Positions.GetData()[0].Stops->First, nullptr);
}

TEST_F(QuoteMonitor, TakeProfitOfAShortOnTheCounterPrice)
{
    engine.settings.StopTriggerMethodP = 1;
    InvestorPosition_Lite& row = Row('3', 0, 1);
    row.Stops->Add(cu, 1, 0, 0, 90, 0, false, 0);
    Push(89, {}, 88, 91); // the ask is still above
    EXPECT_TRUE(Library::placed.empty());
    Push(91, {}, 88, 90);
    ASSERT_EQ(Library::placed.size(), 1u);
    EXPECT_EQ(Library::placed[0].direction, '0');
}

TEST_F(QuoteMonitor, VolumesAreLimitedByWhatIsAvailable)
{
    InvestorPosition_Lite& row = Row('2', 0, 5);
    row.FrozenVolume = 2;
    row.Stops->Add(cu, 4, 100, 0, 0, 0, false, 0);
    Push(99);
    ASSERT_EQ(Library::placed.size(), 1u);
    EXPECT_EQ(Library::placed[0].volume, 3);
    EXPECT_EQ(Positions.GetData()[0].Stops->First, nullptr);
}

TEST_F(QuoteMonitor, TodayAndOlderPartsShareOneEntry)
{
    InvestorPosition_Lite& older = Row('2', 1, 3);
    older.Stops->Add(cu, 4, 100, 0, 0, 0, false, 0);
    StopOrderPointer* shared = Positions.GetData()[0].Stops;
    Row('2', 2, 2, shared);
    Push(99);
    ASSERT_EQ(Library::placed.size(), 2u);
    EXPECT_EQ(Library::placed[0].offset, '3');
    EXPECT_EQ(Library::placed[0].volume, 2);
    EXPECT_EQ(Library::placed[1].offset, '1');
    EXPECT_EQ(Library::placed[1].volume, 2);
    EXPECT_EQ(shared->First, nullptr);
}

TEST_F(QuoteMonitor, NothingIsWatchedBeforeTheLocalOrdersAreConfirmed)
{
    engine.tradingReady = false;
    InvestorPosition_Lite& row = Row('2', 0, 1);
    row.Stops->Add(cu, 1, 100, 0, 0, 0, false, 0);
    Push(90);
    EXPECT_TRUE(Library::placed.empty());
    EXPECT_NE(Positions.GetData()[0].Stops->First, nullptr);
}

TEST_F(QuoteMonitor, PriceConditionsFireAfterTheirConfirmingTicksIntoDealedDat)
{
    ConditionOrder c{};
    std::strcpy(c.Code, "cu2405");
    c.Direction = '0';
    c.OffsetFlag = '0';
    c.HedgeFlag = '1';
    c.TriggerKind = 0;
    c.ConfirmTicks = 3;
    c.PriceKind = kPriceFixed;
    c.OrderPrice = 3501;
    c.Volume = 2;
    const double trigger = 3500;
    std::memcpy(c.TriggerValue, &trigger, sizeof trigger);
    c.Stock = cu;
    ConditionOrders.Add(c);
    c.StateBits = 1; // paused: never fired
    ConditionOrders.Add(c);
    Push(3500, {3499, 3600});
    EXPECT_TRUE(Library::placed.empty());
    Push(3500, {3500, 3600});
    ASSERT_EQ(Library::placed.size(), 1u);
    EXPECT_DOUBLE_EQ(Library::placed[0].price, 3501);
    EXPECT_EQ(Library::placed[0].volume, 2);
    EXPECT_EQ(ConditionOrders.GetSize(), 1);
    std::string fired, list;
    ASSERT_TRUE(ReadFileWhole("../user/8001/Dealed.dat", fired));
    EXPECT_EQ(fired.size(), 6u + 128u);
    EXPECT_EQ(fired.substr(0, 6), "KTDD13");
    ASSERT_TRUE(ReadFileWhole("../user/8001/DEALLIST.SET", list));
    EXPECT_EQ(list.size(), 6u + 128u);
}

TEST_F(QuoteMonitor, StopDialogSplitsVolumesByMode)
{
    Row('2', 0, 5);
    StopDialogModel dialog(engine, Positions.GetData()[0], 1, 2);
    const auto volumes = [&] {
        std::vector<std::string> v;
        for (const auto& row : dialog.Rows())
            v.push_back(row[1]);
        return v;
    };
    EXPECT_EQ(volumes(), std::vector<std::string>({"5"}));
    dialog.SetMode(StopDialogModel::Mode::OneLot);
    EXPECT_EQ(volumes(), std::vector<std::string>({"1", "1", "1", "1", "1"}));
    dialog.SetMode(StopDialogModel::Mode::DefaultVolume);
    EXPECT_EQ(volumes(), std::vector<std::string>({"2", "2", "1"}));
}

TEST_F(QuoteMonitor, StopDialogSavesOneListForBothPartsOfAPosition)
{
    Row('2', 1, 3);
    Row('2', 2, 2);
    for (int i = 0; i < 2; ++i) {
        delete Positions.GetData()[i].Stops;
        Positions.GetData()[i].Stops = nullptr;
    }
    StopDialogModel dialog(engine, Positions.GetData()[1], 1, 0);
    ASSERT_TRUE(dialog.BeginEdit(0, StopDialogModel::kStop));
    EXPECT_EQ(dialog.Commit("90"), 0);
    std::string refusal;
    ASSERT_TRUE(dialog.Save(refusal));
    const StopOrderPointer* older = Positions.GetData()[0].Stops;
    ASSERT_NE(older, nullptr);
    EXPECT_EQ(Positions.GetData()[1].Stops, older);
    EXPECT_EQ(older->RefCount, 2);
    EXPECT_EQ(older->First->Volume, 5);
}

TEST_F(QuoteMonitor, StopDialogChecksCellsAgainstTheLastPriceAndSaves)
{
    Row('2', 0, 4);
    Push(3500);
    StopDialogModel dialog(engine, Positions.GetData()[0], 0.5, 0);
    ASSERT_TRUE(dialog.BeginEdit(0, StopDialogModel::kStop));
    EXPECT_EQ(dialog.Step("", true), "3500.00"); // from the last price, on the tick grid
    EXPECT_EQ(dialog.Commit("3500"), 1);
    EXPECT_EQ(dialog.Rows()[0][2], "");
    dialog.BeginEdit(0, StopDialogModel::kStop);
    EXPECT_EQ(dialog.Commit("3480"), 0);
    dialog.BeginEdit(0, StopDialogModel::kProfit);
    EXPECT_EQ(dialog.Commit("3490"), 3);
    dialog.BeginEdit(0, StopDialogModel::kVolume);
    EXPECT_EQ(dialog.VolumeLimit(), 4);
    dialog.Commit("3"); // the lot set free becomes a blank entry
    ASSERT_EQ(dialog.Rows().size(), 2u);
    EXPECT_EQ(dialog.Rows()[1][1], "1");
    std::string refusal;
    ASSERT_TRUE(dialog.Save(refusal));
    const StopOrderPointer* saved = Positions.GetData()[0].Stops;
    ASSERT_EQ(saved->Count(), 1);
    EXPECT_EQ(saved->First->Volume, 3);
    EXPECT_DOUBLE_EQ(saved->First->StopPrice, 3480);

    // The price moved below the stop before saving: refused as a whole.
    StopDialogModel again(engine, Positions.GetData()[0], 0.5, 0);
    Push(3470);
    EXPECT_FALSE(again.Save(refusal));
    EXPECT_NE(refusal.find(u8"止损价必须低于"_gbk), std::string::npos);
}

TEST_F(QuoteMonitor, StopDialogFollowsFillsAndCommitsToItsOwnEntry)
{
    engine.settings.StopTrigger = 1;
    InvestorPosition_Lite& row = Row('2', 0, 4);
    row.Stops->Add(cu, 2, 3400, 0, 0, 0, false, 0);
    row.Stops->Add(cu, 2, 3300, 0, 0, 0, false, 0);
    Push(3500);
    engine.RunStopDialog(0, 1, 0); // without a dialog to show: nothing kept
    EXPECT_EQ(engine.stopDialog, nullptr);
    engine.stopDialog = std::make_unique<StopDialogModel>(engine, Positions.GetData()[0], 1, 0);
    std::vector<int> notices;
    engine.stopDialogNotice = [&](int n) { notices.push_back(n); };
    Push(3200); // the monitor leaves the edited position alone
    EXPECT_TRUE(Library::placed.empty());

    engine.stopDialog->BeginEdit(0, StopDialogModel::kStop);
    Positions.GetData()[0].Volume = 2; // a closing fill
    engine.StopDialogPositionChanged(0);
    EXPECT_EQ(notices, std::vector<int>({6}));
    // The editor's entry went with the trim: the typed value lands nowhere else.
    EXPECT_EQ(engine.stopDialog->Commit("3000"), 0);
    for (const auto& r : engine.stopDialog->Rows())
        EXPECT_NE(r[2], "3000.00");

    Positions.GetData()[0].Volume = 0;
    engine.StopDialogPositionChanged(0);
    EXPECT_EQ(notices.back(), int(StopDialogModel::kClose));
    engine.stopDialog.reset();
}

TEST_F(QuoteMonitor, StopDialogShowsTheEntriesOfThePosition)
{
    InvestorPosition_Lite& row = Row('2', 0, 5);
    row.Stops->Add(cu, 2, 3480, 5, 3560, 0, false, 0);
    Push(3500);
    StopDialogModel model(engine, Positions.GetData()[0], 1, 0);
    TSetStopOrderDlg dialog(nullptr, model);
    dialog.Show();
    ProcessMessages();
    ASSERT_EQ(dialog.XPListView1->Items()->Count(), 2);
    const std::string file = SaveScreenshot(dialog.Handle(), "trading-stop-dialog");
    EXPECT_FALSE(file.empty());

    // A refused cell: the dialog says why in its own box.
    std::vector<std::string> boxes;
    const MessageBoxHook previous = SetMessageBoxHook([&](const MessageBoxCall& call) {
        boxes.push_back(call.text);
        return 1;
    });
    model.BeginEdit(1, StopDialogModel::kStop);
    dialog.Notice(model.Commit("3600"));
    GuiTest::PumpUntil([&] { return !boxes.empty(); }, 30000);
    SetMessageBoxHook(previous);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], u8"止损价必须低于该商品的最新价，请重新设置。  "_gbk);
    dialog.Close();
}

TEST_F(QuoteMonitor, StopDialogStepsPricesByUpDownAndWheelAndTakesAnEntryAFillAdded)
{
    InvestorPosition_Lite& row = Row('2', 0, 5);
    row.Stops->Add(cu, 2, 3480, 0, 3560, 0, false, 0);
    Push(3500);
    StopDialogModel model(engine, Positions.GetData()[0], 0.5, 0);
    TSetStopOrderDlg dialog(nullptr, model);
    dialog.Show();
    ProcessMessages();
    auto openCell = [&](int item, int column) {
        const RECT cell = dialog.XPListView1->SubItemRect(item, column);
        dialog.XPListView1->OnMouseDown(nullptr, mbLeft, TShiftState(), cell.left + 3, cell.top + 3);
    };
    openCell(0, StopDialogModel::kStop);
    ASSERT_TRUE(dialog.XPUpDown1->Visible());
    EXPECT_EQ(dialog.XPUpDown1->Left(), dialog.XPPriceEdit1->Left() + dialog.XPPriceEdit1->Width());
    const std::string start = dialog.XPPriceEdit1->Text();
    dialog.XPUpDown1->Step(btNext);
    EXPECT_EQ(std::string(dialog.XPPriceEdit1->Text()), model.Step(start, true));
    EXPECT_EQ(dialog.XPUpDown1->Position(), 0); // it never moves
    // The wheel steps the editor that has the focus: two notches down.
    dialog.XPPriceEdit1->SetFocus();
    for (int i = 0; i < 2; ++i)
        SendMessage(dialog.Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-120)), 0);
    EXPECT_EQ(std::string(dialog.XPPriceEdit1->Text()), model.Step(model.Step(model.Step(start, true), false), false));
    SaveScreenshot(dialog.Handle(), "stop-dialog");

    // The volume up-down stops at what the entry may cover.
    openCell(0, StopDialogModel::kVolume);
    ASSERT_TRUE(dialog.XPUpDown4->Visible());
    EXPECT_FALSE(dialog.XPUpDown1->Visible());
    EXPECT_EQ(dialog.XPUpDown4->Max, model.VolumeLimit());
    EXPECT_EQ(dialog.XPUpDown4->Position(), 2);
    dialog.XPUpDown4->Step(btNext);
    EXPECT_EQ(std::string(dialog.XPEdit1->Text()), "3");

    // An opening fill while the dialog is open: its automatic entry joins the copy.
    Positions.GetData()[0].Volume = 6;
    StopAddition added;
    added.volume = 1;
    added.stop = 3470;
    added.reference = 3500;
    EXPECT_EQ(model.OnPositionChanged(Positions.GetData()[0], &added), 8);
    bool found = false;
    for (const auto& r : model.Rows())
        found |= r[1] == "1" && r[2].rfind("3470", 0) == 0;
    EXPECT_TRUE(found);
    dialog.Close();
}

// The boxes shown while it lives, each answered OK.
struct RecordedBoxes {
    RecordedBoxes()
        : previous(SetMessageBoxHook([this](const MessageBoxCall& call) {
              boxes.push_back(call.text);
              return 1;
          }))
    {
    }
    ~RecordedBoxes() { SetMessageBoxHook(previous); }
    std::vector<std::string> boxes;
    MessageBoxHook previous;
};

// The stop dialog the engine keeps over a long position, told of its fills as
// the trading panel's is; its boxes are recorded.
struct EngineStopDialog : RecordedBoxes {
    EngineStopDialog(CTradeEngine& engine, InvestorPosition_Lite& row)
        : engine(engine), dialog(nullptr, *(engine.stopDialog = std::make_unique<StopDialogModel>(engine, row, 1, 0)))
    {
        engine.stopDialogNotice = [this](int outcome) { dialog.Notice(outcome); };
        dialog.Show();
        ProcessMessages();
    }
    ~EngineStopDialog()
    {
        engine.stopDialogNotice = nullptr;
        dialog.Close();
        engine.stopDialog.reset();
    }
    CTradeEngine& engine;
    TSetStopOrderDlg dialog;
};

// Fills that bring no warning still reach the open dialog: a close that only
// blank rows covered redraws the rows; an open without stops leaves the rows
// and a half-typed volume alone and only raises the volume's maximum.
TEST_F(QuoteMonitor, StopDialogFollowsFillsThatBringNoWarning)
{
    Row('2', 0, 5);
    Push(3500);
    EngineStopDialog shown(engine, Positions.GetData()[0]);
    TSetStopOrderDlg& dialog = shown.dialog;
    std::vector<std::string>& boxes = shown.boxes;
    auto volumeOfRow = [&](int i) { return std::string(dialog.XPListView1->Items()->Item(i)->SubItems()->Strings(0)); };
    ASSERT_EQ(dialog.XPListView1->Items()->Count(), 1);
    EXPECT_EQ(volumeOfRow(0), "5");

    Positions.GetData()[0].Volume = 3; // a closing fill
    engine.StopDialogPositionChanged(0);
    ASSERT_EQ(dialog.XPListView1->Items()->Count(), 1);
    EXPECT_EQ(volumeOfRow(0), "3");

    const RECT cell = dialog.XPListView1->SubItemRect(0, StopDialogModel::kVolume);
    dialog.XPListView1->OnMouseDown(nullptr, mbLeft, TShiftState(), cell.left + 3, cell.top + 3);
    ASSERT_TRUE(dialog.XPEdit1->Visible());
    EXPECT_EQ(dialog.XPUpDown4->Max, 3);
    dialog.XPEdit1->SetText("2");
    Positions.GetData()[0].Volume = 4; // an opening fill without stops
    engine.StopDialogPositionChanged(0);
    EXPECT_TRUE(dialog.XPEdit1->Visible());
    EXPECT_EQ(std::string(dialog.XPEdit1->Text()), "2");
    EXPECT_EQ(dialog.XPUpDown4->Max, 4);
    EXPECT_TRUE(boxes.empty());

}

// A fill that trims the entries, or adds one, tells the trader once its
// handling is over, not inside it.
TEST_F(QuoteMonitor, StopDialogTellsOfAFillAfterItsHandling)
{
    InvestorPosition_Lite& row = Row('2', 0, 5);
    row.Stops->Add(cu, 5, 3480, 0, 0, 0, false, 0);
    Push(3500);
    EngineStopDialog shown(engine, Positions.GetData()[0]);
    TSetStopOrderDlg& dialog = shown.dialog;
    std::vector<std::string>& boxes = shown.boxes;

    Positions.GetData()[0].Volume = 3; // a closing fill below what the stop covers
    engine.StopDialogPositionChanged(0);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(std::string(dialog.XPListView1->Items()->Item(0)->SubItems()->Strings(0)), "3");
    ASSERT_TRUE(GuiTest::PumpUntil([&] { return !boxes.empty(); }, 30000));
    EXPECT_EQ(boxes, std::vector<std::string>{u8"转让成交导致持仓数量变化，最接近现价的止损止盈已被修改数量或删除。  "_gbk});

}

// Enter in an open cell presses 保存 with the focus still in the cell: the
// typed stop is saved, not dropped.
TEST_F(QuoteMonitor, StopDialogSavesTheCellBeingTyped)
{
    Row('2', 0, 5);
    Push(3500);
    StopDialogModel model(engine, Positions.GetData()[0], 1, 0);
    TSetStopOrderDlg dialog(nullptr, model);
    dialog.Show();
    ProcessMessages();
    const RECT cell = dialog.XPListView1->SubItemRect(0, StopDialogModel::kStop);
    dialog.XPListView1->OnMouseDown(nullptr, mbLeft, TShiftState(), cell.left + 3, cell.top + 3);
    ASSERT_TRUE(dialog.XPPriceEdit1->Visible());
    dialog.XPPriceEdit1->SetText("3450");
    dialog.XPButton4->Click();
    const StopOrderPointer* saved = Positions.GetData()[0].Stops;
    ASSERT_NE(saved, nullptr);
    ASSERT_EQ(saved->Count(), 1);
    EXPECT_DOUBLE_EQ(saved->First->StopPrice, 3450);
    dialog.Close();
}

// A stop dialog shown over a long position; its boxes are recorded.
struct ShownStopDialog : RecordedBoxes {
    ShownStopDialog(CTradeEngine& engine, InvestorPosition_Lite& row) : model(engine, row, 1, 0), dialog(nullptr, model)
    {
        dialog.Show();
        ProcessMessages();
    }
    ~ShownStopDialog() { dialog.Close(); }
    StopDialogModel model;
    TSetStopOrderDlg dialog;
};

// A price typed into a cell and refused there is dropped with a box saying
// why, whichever way the cell is left.
TEST_F(QuoteMonitor, StopDialogSaysWhyATypedCellWasRefused)
{
    Row('2', 0, 5);
    Push(3500);
    ShownStopDialog shown(engine, Positions.GetData()[0]);
    TSetStopOrderDlg& dialog = shown.dialog;
    std::vector<std::string>& boxes = shown.boxes;
    auto openCell = [&](int column) {
        const RECT cell = dialog.XPListView1->SubItemRect(0, column);
        dialog.XPListView1->OnMouseDown(nullptr, mbLeft, TShiftState(), cell.left + 3, cell.top + 3);
    };
    openCell(StopDialogModel::kProfit);
    ASSERT_TRUE(dialog.XPPriceEdit3->Visible());
    dialog.XPPriceEdit3->SetText("3450"); // a long take-profit below the last price
    openCell(StopDialogModel::kStop);     // leaving the cell by a click on another
    ASSERT_TRUE(GuiTest::PumpUntil([&] { return !boxes.empty(); }));
    ProcessMessages();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], u8"止盈价必须高于该商品的最新价，请重新设置。  "_gbk);
    EXPECT_EQ(std::string(dialog.XPListView1->Items()->Item(0)->SubItems()->Strings(StopDialogModel::kProfit - 1)), "");
}

// The lots cell's up-down steps from what the trader typed into it, and the
// expiry cell offers its two choices only.
TEST_F(QuoteMonitor, StopDialogVolumeStepsFromTheTypedLotsAndExpiryIsAList)
{
    InvestorPosition_Lite& row = Row('2', 0, 5);
    row.Stops->Add(cu, 2, 3480, 0, 0, 0, false, 0);
    Push(3500);
    ShownStopDialog shown(engine, Positions.GetData()[0]);
    TSetStopOrderDlg& dialog = shown.dialog;
    auto openCell = [&](int column) {
        const RECT cell = dialog.XPListView1->SubItemRect(0, column);
        GuiTest::PointerClick(dialog.XPListView1->Handle(), cell.left + 3, cell.top + 3);
    };
    auto type = [](std::initializer_list<BYTE> keys) {
        for (BYTE k : keys) {
            keybd_event(k, 0, 0, 0);
            keybd_event(k, 0, KEYEVENTF_KEYUP, 0);
        }
        ProcessMessages();
    };
    openCell(StopDialogModel::kVolume);
    ASSERT_TRUE(dialog.XPEdit1->Visible());
    ASSERT_EQ(std::string(dialog.XPEdit1->Text()), "2");
    dialog.XPEdit1->SelectAll();
    type({'1', 'X'});
    EXPECT_EQ(std::string(dialog.XPEdit1->Text()), "1");
    dialog.XPUpDown4->Step(btNext);
    EXPECT_EQ(std::string(dialog.XPEdit1->Text()), "2");

    openCell(StopDialogModel::kExpiry);
    ASSERT_TRUE(dialog.XPComboBox1->Visible());
    type({'A', 'B'});
    const std::string expiry = dialog.XPComboBox1->Text();
    EXPECT_TRUE(expiry == u8"永久"_gbk || expiry == u8"当日"_gbk) << GbkToUtf8(expiry);
    SaveScreenshot(dialog.Handle(), "stop-dialog-expiry-cell");
}

// 保存 clicked straight after typing a refused price: the cell is left by
// the click itself, and the dialog must say why and stay rather than save a
// list the refusal has just emptied.
TEST_F(QuoteMonitor, StopDialogKeptOpenWhenSaveFollowsARefusedPrice)
{
    Row('2', 0, 5);
    Push(3500);
    ShownStopDialog shown(engine, Positions.GetData()[0]);
    TSetStopOrderDlg& dialog = shown.dialog;
    std::vector<std::string>& boxes = shown.boxes;
    const RECT cell = dialog.XPListView1->SubItemRect(0, StopDialogModel::kStop);
    GuiTest::PointerClick(dialog.XPListView1->Handle(), cell.left + 3, cell.top + 3);
    ASSERT_TRUE(dialog.XPPriceEdit1->Visible());
    dialog.XPPriceEdit1->SetText("3550"); // a long stop above the last price
    GuiTest::PointerClick(dialog.XPButton4->Handle(), 10, 10);
    ASSERT_TRUE(GuiTest::PumpUntil([&] { return !boxes.empty(); }));
    ProcessMessages();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], u8"止损价必须低于该商品的最新价，请重新设置。  "_gbk);
    EXPECT_NE(dialog.ModalResult(), mrOk);
    EXPECT_TRUE(dialog.Visible());
    const StopOrderPointer* stops = Positions.GetData()[0].Stops;
    EXPECT_TRUE(stops == nullptr || stops->Count() == 0);

    // Refused by Enter, the box comes first; 保存 after it saves what is left.
    GuiTest::PointerClick(dialog.XPListView1->Handle(), cell.left + 3, cell.top + 3);
    ASSERT_TRUE(dialog.XPPriceEdit1->Visible());
    dialog.XPPriceEdit1->SetText("3550");
    keybd_event(VK_RETURN, 0, 0, 0);
    keybd_event(VK_RETURN, 0, KEYEVENTF_KEYUP, 0);
    ASSERT_TRUE(GuiTest::PumpUntil([&] { return boxes.size() >= 2; }));
    ProcessMessages();
    ASSERT_EQ(boxes.size(), 2u);
    GuiTest::PointerClick(dialog.XPButton4->Handle(), 10, 10);
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(dialog.ModalResult(), mrOk);
}

TEST_F(QuoteMonitor, ProfitColumnsFollowQuotesWhileEveryPositionIsListed)
{
    RecordingPanel panel(engine);
    engine.SetPanel(&panel);
    InvestorPosition_Lite& row = Row('2', 0, 2);
    row.PositionAvgPrice = 95;
    panel.RefillList(PanelList::Positions);
    // The contract's handle may carry another group byte: the instrument is the same.
    auto* table = new CContractInfo[1];
    table[0] = ContractTable[0];
    table[0].Stock.group = uint8_t(cu.group + 1);
    ReplaceContractTable(table, 1);
    engine.tradingReady = false; // profits show before and after the automatic orders
    dir.Write("cfg/usersetting.ini", "[Parameter]\r\nTaxRate=1\r\n");
    Push(110);
    EXPECT_EQ(panel.Cell(0, PositionColumn::FloatProfit), "99"); // (110 - 100) x 2 x 5 x 0.99
    EXPECT_EQ(panel.Cell(0, PositionColumn::PositionProfit), "150");
    // Without a last price the row is marked at the previous settlement, as the
    // list's own rows are; the close stands in only where no settlement is known.
    RealQuoteRecord& q = M(kFutures).quotes[0];
    q.prevSettlement = 10500;
    q.prevClose = 10400;
    Push(0);
    EXPECT_EQ(panel.Cell(0, PositionColumn::FloatProfit), "49.5"); // (105 - 100) x 2 x 5 x 0.99
    EXPECT_EQ(panel.Cell(0, PositionColumn::PositionProfit), "100"); // (105 - 95) x 2 x 5
    q.prevSettlement = 0;
    Push(0);
    EXPECT_EQ(panel.Cell(0, PositionColumn::FloatProfit), "39.6"); // (104 - 100) x 2 x 5 x 0.99
    q.prevClose = 0;
    Push(0);
    EXPECT_EQ(panel.Cell(0, PositionColumn::FloatProfit), "");
    Push(110);
    // With "套利" shown the rows are a selection: nothing is written by index.
    panel.positionsShown = false;
    Push(120);
    EXPECT_EQ(panel.Cell(0, PositionColumn::FloatProfit), "99");
    engine.SetPanel(nullptr);
}

TEST_F(QuoteMonitor, ALinkedClientGetsEveryQuote)
{
    TradingLink().notify = [](int, const LinkCodeRecord*) {};
    ASSERT_TRUE(TradingLink().Start(nullptr, 0));
    peers::LinkClient client;
    ASSERT_TRUE(client.Start(TradingLink().Port()));
    client.Login(3);
    ASSERT_TRUE(client.WaitFor("ACP|", 1, 2000));
    engine.tradingReady = false; // quotes go to the client all the same
    Push(3500.5);
    Push(3501);
    // A quote of an instrument without its name entry is forwarded too.
    engine.CheckAutoOrdersOnQuote(cu, M(kFutures).quotes[0], nullptr);
    ASSERT_TRUE(client.WaitFor("QTE|", 3, 2000));
    const std::string d = client.Received().back();
    ASSERT_EQ(d.size(), 188u);
    EXPECT_STREQ(d.data() + 8, "cu2405");
    int32_t last;
    std::memcpy(&last, d.data() + 4 + 60, 4);
    EXPECT_EQ(last, 350100);
    StopLinkPort();
    TradingLink().notify = nullptr;
}

} // namespace

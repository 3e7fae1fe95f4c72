// The chart pane's commands against quote-sim: the drop hand-over through
// the platform's text drop target, user blocks, the big-order dialog and
// printing to PDF.
#include "charts/trend/RendForm.h"
#include "TrendPaneFixture.h"
#include "ModalDriver.h"
#include "support/FullDisk.h"
#include "charts/dialogs/BigAmount.h"
#include "charts/dialogs/PriceVolumeSettingDialog.h"
#include "controls/XPButton.h"
#include "controls/XPCheckBox.h"
#include "controls/XPEdit.h"
#include "controls/XPRadioButton.h"
#include "foundation/ConfigureMgr.h"
#include "formula/OverlappedStock.h"
#include "foundation/UserMessages.h"
#include "marketdata/Blocks.h"
#include "pages/ViewFactory.h"
#include "platform/Clipboard.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/Printer.h"
#include "platform/Text.h"
#include "platform/VclDialogs.h"

#include <cstdlib>
#include <filesystem>

namespace {

// Records what the views are told through the main frame.
class NotifyingFrame : public livechart::RecordingFrame {
public:
    // Keeps what a view announces, in order of arrival, and drops the fourth argument. The list is
    // not cleared, so a test that counts entries counts from the start of the fixture.
    void NotifyViews(int kind, STKPTR instrument, int a, intptr_t) override { told.push_back({kind, instrument, a}); }
    // Stands in for the picker dialog: an invalid pick plays Cancel and leaves chosen as the
    // caller passed it.
    bool PickInstrument(HWND, STKPTR& chosen, int) override
    {
        // Counted before the callback and before the Cancel exit, so cancelled and nested pickers
        // show up in the total too.
        ++picks;
        // Runs inside the view's own call, while its picker counts as open, which lets a test try
        // a second command at that moment.
        if (whilePicking)
            whilePicking();
        if (!pick.IsValid())
            return false;
        chosen = pick;
        return true;
    }
    STKPTR pick;
    int picks = 0;
    std::function<void()> whilePicking;
    struct Told {
        int kind;
        STKPTR instrument;
        int a;
    };
    std::vector<Told> told;
};

// Runs a trend pane with its frame services replaced by a recorder and its data folder moved under
// the test's working folder. Both are process-wide settings, as are the drag and dialog hooks, so
// TearDown puts them back or clears them before the base fixture goes.
class ChartCommandsTest : public TrendPaneTest {
protected:
    void SetUp() override
    {
        TrendPaneTest::SetUp();
        // The private data folder lives in the test's own folder.
        dataHome_ = std::filesystem::current_path() / "xdg";
        setenv("XDG_DATA_HOME", dataHome_.c_str(), 1);
        // The setter hands back the frame that was installed; TearDown needs it, because notifying
        // dies with the fixture and must not stay registered.
        oldFrame_ = SetFrameServices(&notifying);
    }
    void TearDown() override
    {
        SetFrameServices(oldFrame_);
        // The hook left by Drop holds a raw view pointer, so it has to go before the pane does.
        SetTextDragHook({});
        SetCommonDialogHook({});
        unsetenv("XDG_DATA_HOME");
        TrendPaneTest::TearDown();
    }
    // Drags text from a source window onto the view through the platform.
    bool Drop(TRendForm* view, const std::string& text)
    {
        // Answers for the mouse: the drag ends at this point over the view's window. The hook
        // stays installed after Drop returns, until the next Drop or TearDown.
        SetTextDragHook([view](POINT& at) {
            at = POINT{100, 100};
            return view->Handle();
        });
        const bool taken = BeginTextDrag(source_.Handle(), text);
        // Lets messages posted during the drop run before the caller looks at the view. The result
        // was taken earlier and tells only whether the target accepted the text, not whether an
        // instrument was found.
        ProcessMessages();
        return taken;
    }
    // Counts the hand-over files still lying in the drop folder. A folder not made yet counts as
    // empty, since iterating over a missing one would throw.
    size_t DropFiles()
    {
        const auto folder = dataHome_ / "kesta" / "drops";
        if (!std::filesystem::exists(folder))
            return 0;
        return std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator());
    }
    NotifyingFrame notifying;
    std::filesystem::path dataHome_;

private:
    TForm source_{nullptr};
    FrameServices* oldFrame_ = nullptr;
};

TEST_F(ChartCommandsTest, ADroppedInstrumentIsShownAndItsFileIsGone)
{
    const STKPTR from = Find("cu2602", 2100), p = Find("IF2612", 2300);
    TRendForm* view = Open(from);
    ASSERT_NE(view, nullptr);
    // The dragged text is the market's folder name, a comma and the code; the bad texts further
    // down each break one part of that.
    const std::string market = Markets[p.market]->info.folder;
    EXPECT_TRUE(Drop(view, market + ",IF2612"));
    EXPECT_TRUE(view->Attr.Instrument == p);
    EXPECT_EQ(DropFiles(), 0u);
    const auto mode = std::filesystem::status(dataHome_ / "kesta").permissions();
    // Exactly rwx for the owner and nothing for group or others; the mask leaves out the set-id
    // and sticky bits.
    EXPECT_EQ(mode & std::filesystem::perms::all, std::filesystem::perms::owner_all);
    // Two drops in a row: each shows its instrument.
    EXPECT_TRUE(Drop(view, std::string(Markets[from.market]->info.folder) + ",CU2602"));
    // The drop spelled the code CU2602 while Find was given cu2602, so the lookup must not depend
    // on case.
    EXPECT_TRUE(view->Attr.Instrument == from);

    // Bad drops show nothing and leave nothing behind.
    const std::string bad[] = {"IF2612", market + ",NOPE1", "nomarket,IF2612", market + "," + std::string(90, 'A'),
                               market + ","};
    for (const std::string& text : bad) {
        const bool taken = Drop(view, text);
        // Acceptance goes by form alone: a comma and fewer than 84 characters. An unknown code, an
        // unknown market and an empty code are therefore taken and fail later, while the text
        // without a comma and the one with 90 letters are refused at once.
        EXPECT_EQ(taken, text.find(',') != std::string::npos && text.size() < 84) << text;
        EXPECT_TRUE(view->Attr.Instrument == from) << text;
        EXPECT_EQ(DropFiles(), 0u) << text;
    }
    // A hand-over file whose strings run past what it holds shows nothing.
    const std::string folder = TDrawView::DropFolder();
    ASSERT_FALSE(folder.empty());
    // The file should hold two NUL-ended strings, market and code. The NUL is added as a
    // one-character string because appending the literal "\0" would add nothing.
    dir.Write("xdg/kesta/drops/7.txt", market + std::string(1, '\0') + "IF2612"); // no final NUL
    // The number names the file, 7.txt. Calling the method directly skips the drag, which would
    // have written a well-formed file.
    view->TakeDroppedInstrument(7);
    EXPECT_TRUE(view->Attr.Instrument == from);
    // A file that is refused is deleted all the same.
    EXPECT_EQ(DropFiles(), 0u);
}

TEST_F(ChartCommandsTest, UserBlocksTakeTheInstrumentOnceAndTheViewsAreTold)
{
    const STKPTR p = Find("IF2612", 2300);
    TRendForm* view = Open(p);
    ASSERT_NE(view, nullptr);
    TBlockGroup::Reload();
    BlockRecord* mine = TBlockGroup::NewUserBlock(GbkLiteral(u8"自选一").c_str());
    ASSERT_NE(mine, nullptr);
    // The menu lists the user blocks in use.
    view->PopupMenu1Popup();
    bool listed = false;
    // The items are matched by Tag, which carries the block's id, so the position in the menu does
    // not matter.
    for (int i = 0; i < view->AddBk->Count(); ++i)
        listed |= view->AddBk->Items(i)->Tag() == mine->id;
    EXPECT_TRUE(listed);
    view->AddInstrumentToBlock(mine->id);
    // The second call must not add a duplicate, hence one member after two calls.
    view->AddInstrumentToBlock(mine->id);
    EXPECT_EQ(mine->memberCount, 1);
    // Two notices are on record by now; the checks below look into the first, whose a field
    // carries the block's id.
    ASSERT_EQ(notifying.told.size(), 2u);
    EXPECT_EQ(notifying.told[0].kind, NOTIFY_BLOCK_CHANGED);
    EXPECT_EQ(notifying.told[0].a, mine->id);
    // Ids outside the table and blocks that are not the user's take nothing.
    for (int id : {-1, kMaxBlocks, kMaxBlocks + 5})
        view->AddInstrumentToBlock(id);
    // Takes the first block in use whose kind lies below BLOCK_USER and stops there. Its count is
    // compared with the one read just before, as such a block may already have members.
    for (int i = 0; i < BlockCount; ++i)
        if (BlockTable[i].inUse && BlockTable[i].kind < BLOCK_USER) {
            const uint16_t before = BlockTable[i].memberCount;
            view->AddInstrumentToBlock(BlockTable[i].id);
            EXPECT_EQ(BlockTable[i].memberCount, before);
            break;
        }
    EXPECT_EQ(mine->memberCount, 1);
}

TEST_F(ChartCommandsTest, TheBigOrderDialogFiltersTheDetailGrid)
{
    const STKPTR p = Find("cu2602", 2100);
    TRendForm* view = Open(p);
    ASSERT_NE(view, nullptr);
    view->Panel1->SetVisible(true);
    // The driver has to exist before the click, because the click does not return until the dialog
    // has closed. Setting the modal result here bypasses Button1; the full-disk test covers that
    // button.
    ModalDriver<TBigAmount> driver([](TBigAmount* d) {
        d->Edit1->SetText("5");
        d->SetModalResult(mrOk);
    });
    view->dadantiquClick(nullptr);
    EXPECT_EQ(driver.Seen(), 1);
    EXPECT_EQ(view->bigVol, 5);
    ASSERT_NE(view->tickAgent, -1);
    // Waits for two ticks, since the records at 0 and 1 are overwritten below.
    Pump([&] { return GetDataAgent(view->tickAgent)->count >= 2; }, 3000);
    CDataAgent* series = GetDataAgent(view->tickAgent);
    const NameTableEntry* e = InstrumentEntry(p);
    // The typed figure is multiplied by the instrument's volume unit, with a unit of 0 counting as
    // 1. With a unit of 5, for example, the limit is 25 and the two ticks become 24 and 25.
    const double limit = 5.0 * std::max<uint32_t>(1, e->volumeUnit);
    TickRecord* t = series->Ticks();
    t[0].volume = limit - 1;
    t[1].volume = limit;
    // Cuts the series to the two prepared ticks, so that no other large one can add a row.
    series->count = 2;
    view->FillDetailGrid(true);
    EXPECT_EQ(view->bigRowCount, 1);
    // bigRows holds tick indices. Index 1 is the tick exactly at the limit, so the limit itself
    // counts as big.
    EXPECT_EQ(view->bigRows[0], 1);
}

// OK on a full disk says the setting was not saved and leaves the dialog open
// with the number typed and the file as it was; OK once there is room takes it.
TEST_F(ChartCommandsTest, TheBigOrderDialogOnAFullDiskSaysSoAndStaysOpen)
{
    const STKPTR p = Find("cu2602", 2100);
    TRendForm* view = Open(p);
    ASSERT_NE(view, nullptr);
    view->Panel1->SetVisible(true);
    const std::string file = ConfigureMgr::UserPath(6);
    std::string before, during, typed;
    ReadFileWhole(file, before);
    std::vector<int> results;
    std::vector<std::string> told;
    // Everything is recorded inside the modal loop and compared after it, when the dialog itself
    // is gone.
    ModalDriver<TBigAmount> driver([&](TBigAmount* d) {
        d->Edit1->SetText("7");
        d->XPCheckBox1->SetChecked(true);
        {
            // The disk is full only within these braces; the second click below finds room again.
            FullDisk full;
            d->Button1->Click();
        }
        results.push_back(d->ModalResult());
        typed = d->Edit1->Text();
        ReadFileWhole(file, during);
        // Copied before the second click, so the list shows what the failed save alone reported.
        for (const std::string& b : boxes)
            told.push_back(GbkToUtf8(b));
        d->Button1->Click();
        results.push_back(d->ModalResult());
    });
    view->dadantiquClick(nullptr);
    EXPECT_EQ(results, (std::vector<int>{mrNone, mrOk}));
    EXPECT_EQ(told, std::vector<std::string>{"写文件失败，大单设置无法保存。  "});
    EXPECT_EQ(typed, "7");
    EXPECT_EQ(during, before);
    EXPECT_EQ(view->bigVol, 7);
    // The fallback of -1 tells a missing key from a stored value.
    EXPECT_EQ(ConfigureMgr::Instance()->GetInt(6, "UI", "BigVol", -1), 7);
    EXPECT_EQ(ConfigureMgr::Instance()->GetInt(6, "UI", "BVEnabled", -1), 1);
}

// The price-volume range kept as the default: on a full disk OK says so and
// the dialog stays open with the choice; once there is room OK stores it.
TEST_F(ChartCommandsTest, ThePriceVolumeDefaultOnAFullDiskSaysSoAndStaysOpen)
{
    const STKPTR p = Find("cu2602", 2100);
    TRendForm* view = Open(p);
    ASSERT_NE(view, nullptr);
    std::vector<int> results;
    std::vector<std::string> told;
    int storedMeanwhile = 0;
    ModalDriver<TPriceVolumeSettingDialog> driver([&](TPriceVolumeSettingDialog* d) {
        d->VolumeLimit->SetText("12");
        d->Near->SetChecked(true);
        d->TimeLimit->SetText("30");
        d->Default->SetChecked(true);
        {
            FullDisk full;
            d->OK->Click();
        }
        results.push_back(d->ModalResult());
        for (const std::string& b : boxes)
            told.push_back(GbkToUtf8(b));
        // Read between the two clicks, through the same manager the view uses: a failed save must
        // not leave the 12 behind in its memory either.
        storedMeanwhile = ConfigureMgr::Instance()->GetInt(6, "PVStatistic", "VolLimit", -1);
        d->OK->Click();
        results.push_back(d->ModalResult());
    });
    view->ChoosePriceVolumeRange();
    EXPECT_EQ(results, (std::vector<int>{mrNone, mrOk}));
    EXPECT_EQ(told, std::vector<std::string>{"写文件失败，分价统计设置无法保存。  "});
    EXPECT_NE(storedMeanwhile, 12);
    EXPECT_EQ(view->VolLimit, 12);
    // The names cross over here: the view's TimeLimit holds which choice was ticked, 1 for Near,
    // while the number typed in the dialog's TimeLimit box ends up in TimeParam1.
    EXPECT_EQ(view->TimeLimit, 1);
    EXPECT_EQ(view->TimeParam1, 30);
    ConfigureMgr& config = *ConfigureMgr::Instance();
    EXPECT_EQ(config.GetInt(6, "PVStatistic", "VolLimit", -1), 12);
    EXPECT_EQ(config.GetInt(6, "PVStatistic", "TimeLimit", -1), 1);
    EXPECT_EQ(config.GetInt(6, "PVStatistic", "TimeParam1", -1), 30);
}

TEST_F(ChartCommandsTest, PrintsATallPaneTurnedOnALandscapePage)
{
    const STKPTR p = Find("IF2612", 2300);
    TRendForm* view = Open(p);
    ASSERT_NE(view, nullptr);
    // A pane taller than wide on a landscape page is the combination that makes the print turn.
    host->SetBounds(0, 0, 500, 760);
    page->FormResize();
    Pump([&] { return view->ClientHeight() > view->ClientWidth(); }, 5000);
    ASSERT_GT(view->ClientHeight(), view->ClientWidth());
    const std::string pdf = (std::filesystem::current_path() / "chart.pdf").string();
    Printer()->SetOutputFile(pdf);
    Printer()->Orientation = poLandscape;
    int asked = 0;
    SetCommonDialogHook([&](TCommonDialog* d) {
        // Adds one only for a print dialog; returning true plays OK.
        asked += d->Kind() == TDialogKind::Print;
        return true;
    });
    view->Print();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(boxes.empty());
    // Asks for more than a bare file: file_size throws if there is none, and the size bound rules
    // out a nearly empty one.
    EXPECT_GT(std::filesystem::file_size(pdf), 1000u);
    // A cancelled dialog prints nothing.
    std::filesystem::remove(pdf);
    // The first PDF has just been removed, so a file found afterwards could only come from this
    // second Print.
    SetCommonDialogHook([](TCommonDialog*) { return false; });
    view->Print();
    EXPECT_FALSE(std::filesystem::exists(pdf));
    // The printer object is shared, so later tests would inherit the output file and orientation.
    Printer()->SetOutputFile("");
    Printer()->Orientation = poPortrait;

    // The print turns when page and pane lie in opposite directions: 1600x1100 is wide and 500x760
    // tall, so it turns, while 1100x1600 with the same pane does not. A square page or a square
    // pane never turns.
    struct Case {
        int pw, ph, w, h;
        bool turned;
    } cases[] = {{1600, 1100, 500, 760, true}, {1100, 1600, 500, 760, false}, {1600, 1100, 800, 500, false},
                 {1100, 1600, 800, 500, true},  {1100, 1100, 500, 760, false}, {1600, 1100, 600, 600, false}};
    for (const Case& c : cases)
        EXPECT_EQ(TDrawView::PrintTurned(c.pw, c.ph, c.w, c.h), c.turned) << c.pw << "x" << c.ph << " " << c.w << "x" << c.h;
}

TEST_F(ChartCommandsTest, PickedInstrumentsAreShownOrLaidOverOnePickerAtATime)
{
    const STKPTR p = Find("IF2612", 2300), other = Find("TF2603", 2300), third = Find("T2603", 2300);
    TRendForm* view = Open(p);
    ASSERT_NE(view, nullptr);
    // 商品叠加 lays the chosen instrument over the trend.
    notifying.pick = other;
    view->N13Click(nullptr);
    ASSERT_NE(view->overlays, nullptr);
    EXPECT_TRUE(view->overlays->stock == other);
    // A second picker while one is open does nothing.
    notifying.pick = third;
    // Issues the command again from inside the open picker.
    notifying.whilePicking = [&] { view->N2Click(nullptr); };
    view->N2Click(nullptr);
    // One for the overlay and one for the outer N2Click; a nested picker that got through would
    // make it three.
    EXPECT_EQ(notifying.picks, 2);
    EXPECT_TRUE(view->Attr.Instrument == third);
    // Cancelled: nothing changes.
    notifying.whilePicking = nullptr;
    // An invalid instrument makes the recorder answer as if the picker had been cancelled.
    notifying.pick = STKPTR();
    view->N2Click(nullptr);
    EXPECT_TRUE(view->Attr.Instrument == third);
    // The overlay command's hot key is in the caption.
    EXPECT_NE(GbkToUtf8(view->N13->Caption()).find("商品叠加"), std::string::npos);
}

}  // namespace

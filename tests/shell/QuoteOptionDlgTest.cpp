// The display options dialog: every control against its stored value, the
// checks of OK, the compact layouts and the settings that apply at once.
#include "shell/QuoteOptionDlg.h"
#include "shell/QuoteOptionDlgIndicators.h"

#include "controls/XPButton.h"
#include "controls/XPCheckBox.h"
#include "controls/XPCheckListBox.h"
#include "controls/XPComboBox.h"
#include "controls/XPEdit.h"
#include "controls/XPListBox.h"
#include "controls/XPTabControl.h"
#include "formula/KtIndexManager.h"
#include "foundation/ConfigureMgr.h"
#include "foundation/DisplaySettings.h"
#include "foundation/UserMessages.h"
#include "marketdata/MarketFixture.h"
#include "pages/FrameServices.h"
#include "pages/MultiViewChild.h"
#include "platform/App.h"
#include "platform/File.h"
#include "platform/Gdi.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "support/FullDisk.h"
#include "support/GuiTest.h"
#include "support/Screenshot.h"
#include "views/SelStockDlg.h"
#include "views/ViewServices.h"

#include <cstring>
#include <filesystem>

namespace {

constexpr int kDefUi = 6, kClrFont = 5, kSettings = 4;

// Records what the dialog posts to the main frame.
class RecordingFrame : public FrameServices {
public:
    HWND FrameWindow() override { return window.hwnd; }
    TestWindow window;
};

// A fixture that stands in for the program around the dialog: market data on file, a frame window
// that logs its messages, a message box hook and six known indicators. The frame and the hook are
// process-wide, so the previous ones are kept here and put back in TearDown.
class QuoteOptionDlgTest : public OfflineMarketTest {
protected:
    void SetUp() override
    {
        OfflineMarketTest::SetUp();
        PlatformInit(0, nullptr);
        // The manager is shared by all tests in the process, so values cached by an earlier one
        // have to go before the first read.
        ConfigureMgr::Instance()->ClearCaches();
        Load();
        frame.window.Create(WS_POPUP);
        oldServices_ = SetFrameServices(&frame);
        // The hook answers OK in place of a real box, which would wait for a click. The texts are
        // kept in UTF-8 so that they compare equal to the literals in this source.
        oldHook_ = SetMessageBoxHook([this](const MessageBoxCall& call) {
            boxes.push_back(GbkToUtf8(call.text));
            return IDOK;
        });
        // The number is the role the checks of OK go by: 2 may open the main chart's list, 1 may
        // follow there as an overlay, 0 belongs in the sub-chart list.
        AddTestIndicator("K", 2);
        AddTestIndicator("MA", 1);
        AddTestIndicator("BOLL", 1);
        AddTestIndicator("VOL", 0);
        AddTestIndicator("MACD", 0);
        // Exactly 15 characters long, the length at which a typed name is cut for the lookup.
        AddTestIndicator("ABCDEFGHIJKLMNO", 2);
    }
    void TearDown() override
    {
        GetKtIndexManager().DeleteAll();
        // The installed hook captures this fixture, so it must be gone before the fixture is
        // destroyed.
        SetMessageBoxHook(oldHook_);
        SetFrameServices(oldServices_);
        OfflineMarketTest::TearDown();
    }
    // The dialog as every opener prepares it.
    static std::unique_ptr<TQuoteOptionDlg> Open(int page, bool pageList, int viewKind = 0, STKPTR p = STKPTR())
    {
        // The settings are loaded last, once instrument, page and layout are known. A compact
        // layout (pageList false) with an instrument shows that instrument's class alone, while an
        // empty STKPTR leaves the dialog without one.
        auto d = std::make_unique<TQuoteOptionDlg>(nullptr);
        d->instrument = p;
        d->SelectPage(page);
        d->SetLayout(pageList, viewKind);
        d->LoadSettings(false);
        return d;
    }
    static STKPTR Stk(uint8_t market, const char* code)
    {
        const int index = Markets[market]->FindCodeIndex(code);
        // A negative index means the code is not in the table. It becomes an empty STKPTR here and
        // is never used as a subscript.
        return index >= 0 ? STKPTR(Markets[market]->names[index]) : STKPTR();
    }
    static ConfigureMgr& Config() { return *ConfigureMgr::Instance(); }
    // The tests pass -1 here, and UiText falls back to "-", so a key that was never written cannot
    // pass for a stored 0 or an empty text.
    static int Ui(const char* key, int def) { return Config().GetInt(kDefUi, "UI", key, def); }
    static std::string UiText(const char* key) { return Config().GetString(kDefUi, "UI", key, "-"); }
    static int Parameter(const char* key, int def) { return Config().GetInt(kClrFont, "Parameter", key, def); }
    // What the dialog posted to the frame with WM_USER+1104, in order.
    std::vector<LPARAM> DisplayPosts()
    {
        // The dialog posts its messages, so they reach the window's log only when the queue is
        // pumped. The log is not cleared here: the result covers everything since the window was
        // created.
        for (int i = 0; i < 20; ++i)
            ProcessMessages();
        std::vector<LPARAM> out;
        for (const auto& e : frame.window.log)
            if (e.msg == WM_USER_DISPLAY_CHANGED)
                out.push_back(e.lParam);
        return out;
    }
    static std::vector<std::string> DetailRows(TQuoteOptionDlg& d)
    {
        // A ticked row gets a trailing "+", so one comparison of strings covers both the order and
        // the ticks.
        std::vector<std::string> rows;
        for (int i = 0; i < d.XPCheckListBox1->Count(); ++i)
            rows.push_back(GbkToUtf8(d.XPCheckListBox1->Items()->Strings(i)) +
                           (d.XPCheckListBox1->Checked(i) ? "+" : ""));
        return rows;
    }

    RecordingFrame frame;
    std::vector<std::string> boxes;

private:
    FrameServices* oldServices_ = nullptr;
    MessageBoxHook oldHook_;
};

}  // namespace

// Half of the boxes are inverted: bit 0x200 set leaves XPCheckBox10 unticked, and ticking it
// clears the bit. As every case starts with its bit set, one toggle must clear it in both kinds.
TEST_F(QuoteOptionDlgTest, EachPropertyBoxShowsItsBitAndOkStoresTheToggle)
{
    struct Case {
        TXPCheckBox* TQuoteOptionDlg::*box;
        uint32_t bit;
        bool tickedMeansSet;
    } cases[] = {
        {&TQuoteOptionDlg::XPCheckBox3, 0x4, true},     {&TQuoteOptionDlg::XPCheckBox7, 0x1, true},
        {&TQuoteOptionDlg::XPCheckBox10, 0x200, false}, {&TQuoteOptionDlg::XPCheckBox14, 0x4000, false},
        {&TQuoteOptionDlg::XPCheckBox6, 0x20, true},    {&TQuoteOptionDlg::XPCheckBox4, 0x40, true},
        {&TQuoteOptionDlg::XPCheckBox5, 0x8, false},    {&TQuoteOptionDlg::XPCheckBox11, 0x400, false},
        {&TQuoteOptionDlg::XPCheckBox12, 0x1000, true}, {&TQuoteOptionDlg::XPCheckBox13, 0x2000, false},
    };
    constexpr uint32_t kForeign = 0x80000;  // a bit the dialog does not own
    for (const Case& c : cases) {
        // For bit 0x4 this stores 0x80004. After the toggle and OK exactly 0x80000 must remain.
        Config().WriteInt(kDefUi, "UI", "Property", static_cast<int>(c.bit | kForeign));
        auto d = Open(qopInterface, true);
        TXPCheckBox* box = (*d).*c.box;
        EXPECT_EQ(box->Checked(), c.tickedMeansSet) << c.bit;
        box->SetChecked(!box->Checked());
        d->XPButton1->Click();
        EXPECT_EQ(d->ModalResult(), mrOk);
        // Comparing the whole value also proves that the nine boxes left alone did not set bits of
        // their own, and that the foreign bit was carried through.
        EXPECT_EQ(static_cast<uint32_t>(Ui("Property", -1)), kForeign) << c.bit;
    }
}

// Each setting starts at a value that differs from the one chosen later, so a control that fails
// to load or a key that is not written shows up.
TEST_F(QuoteOptionDlgTest, ChartSettingsLoadAndOkStoresThemAndTellsTheFrame)
{
    Config().WriteInt(kDefUi, "UI", "TodayMinOnly", 1);
    Config().WriteInt(kDefUi, "UI", "Property", 0x10);
    Config().WriteInt(kClrFont, "Parameter", "KLineMode", 0);
    Config().WriteInt(kClrFont, "Parameter", "AntiAlias", 0);
    Config().WriteInt(kClrFont, "Parameter", "ZoomLevel", 20);
    Config().WriteInt(kClrFont, "Parameter", "TickZoomLevel", 6);
    Config().WriteInt(kDefUi, "UI", "DefCycle", 5);
    Config().WriteString(kDefUi, "UI", "MainGraph", "K,BOLL");
    Config().WriteString(kDefUi, "UI", "SubGraph", "VOL");
    Config().WriteInt(kDefUi, "UI", "BSZoom1", 3);

    auto d = Open(qopChart, true);
    EXPECT_TRUE(d->XPCheckBox1->Checked());
    EXPECT_FALSE(d->XPCheckBox8->Checked());
    EXPECT_FALSE(d->XPCheckBox9->Checked());
    // Zoom levels are stored from 0 and shown from 1: a stored 20 reads "21" and a stored 6 reads
    // " 7(最宽)". The item index is the stored level, as items 0 and 1 chosen below are stored as 0
    // and 1.
    EXPECT_EQ(GbkToUtf8(d->XPComboBox3->Text()), "21");
    EXPECT_EQ(GbkToUtf8(d->XPComboBox6->Text()), " 7(最宽)");
    EXPECT_EQ(GbkToUtf8(d->XPComboBox1->Text()), "15分钟");
    EXPECT_EQ(d->XPEdit1->Text(), "K,BOLL");
    EXPECT_EQ(d->XPEdit2->Text(), "VOL");
    EXPECT_EQ(d->XPEditF4->Text(), "3");
    // With the page list every instrument class has its tab. The compact dialog of one instrument
    // has a single tab.
    EXPECT_EQ(d->XPTabControl1->Tabs()->Count(), 9);

    d->XPCheckBox1->SetChecked(false);
    d->XPCheckBox8->SetChecked(true);
    d->XPCheckBox9->SetChecked(true);
    d->XPComboBox3->SetItemIndex(0);
    d->XPComboBox6->SetItemIndex(1);
    // The item index is not the period code: item 10 stands for code 13, which is what DefCycle
    // must hold after OK.
    d->XPComboBox1->SetItemIndex(10);
    d->XPEdit1->SetText("K");
    d->XPEdit2->SetText("MACD,VOL");
    d->XPButton1->Click();
    EXPECT_EQ(d->ModalResult(), mrOk);
    EXPECT_EQ(Ui("TodayMinOnly", -1), 0);
    EXPECT_EQ(Ui("Property", -1) & 0x10, 0);
    EXPECT_EQ(Parameter("KLineMode", -1), 1);
    EXPECT_EQ(Parameter("AntiAlias", -1), 1);
    EXPECT_EQ(Parameter("ZoomLevel", -1), 0);
    EXPECT_EQ(Parameter("TickZoomLevel", -1), 1);
    EXPECT_EQ(Ui("DefCycle", -1), 13);
    EXPECT_EQ(UiText("MainGraph"), "K");
    EXPECT_EQ(UiText("SubGraph"), "MACD,VOL");
    // The order of the posts is checked as well as their values. The K-line's compact dialog posts
    // the same ones without the 5.
    EXPECT_EQ(DisplayPosts(), (std::vector<LPARAM>{3, 5, 2, 4}));
}

// On a full disk OK says the settings were not saved and stays open with what
// was typed; the files keep every byte they had, and OK once there is room
// stores it all. A change stored at once says so too.
TEST_F(QuoteOptionDlgTest, ASaveOnAFullDiskTellsTheTraderAndKeepsTheDialogOpen)
{
    Config().WriteString(kDefUi, "UI", "MainGraph", "K,MA");
    Config().WriteInt(kDefUi, "UI", "DefCycle", 5);
    Config().WriteInt(kDefUi, "UI", "BSZoom2", 4);
    Config().WriteInt(kClrFont, "Parameter", "KLineMode", 0);
    // Reads both user files from disk and not through the manager, whose cached values could hide
    // a file that was cut short or half written.
    auto stored = [] {
        std::string ui, font;
        ReadFileWhole(ConfigureMgr::UserPath(kDefUi), ui);
        ReadFileWhole(ConfigureMgr::UserPath(kClrFont), font);
        return ui + "|" + font;
    };
    // The two spaces at the end belong to the message, and the comparison is exact.
    const std::vector<std::string> notSaved{"写文件失败，参数设置无法保存。  "};

    auto d = Open(qopChart, true);
    d->XPEdit1->SetText("K,BOLL");
    d->XPComboBox1->SetItemIndex(10);
    d->XPCheckBox8->SetChecked(true);
    // Taken after the edits but before OK, so any difference found later comes from the failed
    // saves alone.
    const std::string before = stored();
    {
        // Writes fail for as long as this object lives. The end of the block gives the room back
        // for the second OK.
        FullDisk full;
        d->XPButton1->Click();
        EXPECT_EQ(d->ModalResult(), mrNone);
        EXPECT_EQ(boxes, notSaved);
        // Emptied so that the next box can only come from the edit below, which stores its value
        // on change without waiting for OK.
        boxes.clear();
        d->XPEditF3->SetText("9");
        EXPECT_EQ(boxes, notSaved);
    }
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(d->XPEdit1->Text(), "K,BOLL");
    EXPECT_EQ(d->XPComboBox1->ItemIndex(), 10);
    EXPECT_TRUE(d->XPCheckBox8->Checked());

    boxes.clear();
    // The result is set back by hand, so the mrOk expected next can only come from the second
    // click.
    d->SetModalResult(mrNone);
    d->XPButton1->Click();
    EXPECT_EQ(d->ModalResult(), mrOk);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(UiText("MainGraph"), "K,BOLL");
    EXPECT_EQ(Ui("DefCycle", -1), 13);
    EXPECT_EQ(Parameter("KLineMode", -1), 1);
}

// Runs each code through load and OK without touching the control. Codes 3 and 99 have no item of
// their own: they show item 0, and OK then replaces them with its code, 8.
TEST_F(QuoteOptionDlgTest, PeriodCodesMapToTheirItemsAndBack)
{
    const struct {
        int code, item;
    } cases[] = {{8, 0}, {9, 1}, {10, 2}, {11, 3}, {1, 4}, {2, 5}, {4, 6}, {5, 7}, {6, 8}, {7, 9}, {13, 10}, {14, 11},
                 {3, 0}, {99, 0}};
    for (const auto& c : cases) {
        Config().WriteInt(kDefUi, "UI", "DefCycle", c.code);
        auto d = Open(qopChart, true);
        EXPECT_EQ(d->XPComboBox1->ItemIndex(), c.item) << c.code;
        d->XPButton1->Click();
        // A nonzero item must give back the code it was loaded from. Item 0 gives 8 whatever was
        // stored, so 99 comes back as 8.
        EXPECT_EQ(Ui("DefCycle", -1), c.item ? c.code : 8) << c.code;
    }
}

TEST_F(QuoteOptionDlgTest, WheelChoiceReadsBitEightFirstAndStoresOneOfTheTwo)
{
    // Both wheel bits are set, 0x100 and 0x80, and the item for 0x100 must win. Bit 0x4 belongs to
    // another control and has to survive each OK.
    Config().WriteInt(kDefUi, "UI", "Property", 0x180 | 0x4);
    auto d = Open(qopQuote, true);
    EXPECT_EQ(GbkToUtf8(d->XPComboBox2->Text()), "滚动至下一品种");
    d->XPComboBox2->SetItemIndex(1);
    d->XPButton1->Click();
    // Choosing the page item must clear 0x100 as well as set 0x80. If 0x100 were left, the next
    // load would show the old choice again.
    EXPECT_EQ(Ui("Property", -1), 0x80 | 0x4);

    d = Open(qopQuote, true);
    EXPECT_EQ(GbkToUtf8(d->XPComboBox2->Text()), "滚动一页");
    d->XPComboBox2->SetItemIndex(0);
    d->XPButton1->Click();
    // Item 0 is stored as neither bit: 0x84 becomes 0x4.
    EXPECT_EQ(Ui("Property", -1), 0x4);
}

// The first name of the main list must have role 2 and the later ones role 1, while sub-chart
// names need role 0. The main list is checked first, so with both lists wrong, as in "K,VOL" with
// "K", only the main list's message appears.
TEST_F(QuoteOptionDlgTest, BadIndicatorListsKeepTheDialogOpenWithTheirMessage)
{
    const struct {
        const char* main;
        const char* sub;
        const char* box;  // nullptr: accepted
    } cases[] = {
        {"MA,K", "VOL", "MA 不是主图指标。  "},
        {",MA", "VOL", "主图指标不能为空。  "},
        {"  ", "VOL", "主图指标不能为空。  "},
        {"XYZ", "VOL", "主图指标 XYZ 不存在。  "},
        {"K,VOL", "VOL", "VOL 不是主图叠加指标。  "},
        {"K,NONE", "VOL", "主图叠加指标 NONE 不存在。  "},
        {"K,VOL", "K", "VOL 不是主图叠加指标。  "},
        {"K", "VOL,K", "K 不是副图指标。  "},
        {"K", "NOPE", "副图指标 NOPE 不存在。  "},
        {"K , ,MA,BOLL", ",MACD,,VOL", nullptr},
        {"K", "MACD", nullptr},
        // Looked up by the first 15 characters.
        {"ABCDEFGHIJKLMNOPQ", "VOL", nullptr},
    };
    // The stored lists are written anew for each case, because an accepted case leaves its own
    // texts behind and a refused one is judged by what is still stored.
    for (const auto& c : cases) {
        Config().WriteString(kDefUi, "UI", "MainGraph", "K,MA");
        Config().WriteString(kDefUi, "UI", "SubGraph", "VOL,MACD");
        Config().WriteInt(kDefUi, "UI", "Skin", 7);
        auto d = Open(qopChart, true);
        d->XPEdit1->SetText(c.main);
        d->XPEdit2->SetText(c.sub);
        boxes.clear();
        d->XPButton1->Click();
        if (!c.box) {
            EXPECT_TRUE(boxes.empty()) << c.main;
            EXPECT_EQ(d->ModalResult(), mrOk);
            // The text is stored as typed. Blank entries and spaces, as in "K , ,MA,BOLL", are
            // passed over by the check but not removed. Only a blank first entry of the main list
            // is an error; the sub-chart list may begin with a comma.
            EXPECT_EQ(UiText("MainGraph"), c.main);
            EXPECT_EQ(UiText("SubGraph"), c.sub);
            continue;
        }
        // Compares the whole list, so a second box after the first refusal would fail too.
        EXPECT_EQ(boxes, std::vector<std::string>{c.box}) << c.main << " / " << c.sub;
        EXPECT_EQ(d->ModalResult(), mrNone);
        // Nothing after the failed check was stored.
        EXPECT_EQ(UiText("SubGraph"), "VOL,MACD");
        EXPECT_EQ(Ui("Skin", -1), 7);
        // A sub-chart refusal comes after the main list was stored.
        const bool mainAccepted = std::string(c.box).find("副图") != std::string::npos;
        // The word 副图 in the message tells the two kinds apart. "K" with "VOL,K" has already
        // stored "K" as its main list, whereas "K,VOL" still finds "K,MA".
        EXPECT_EQ(UiText("MainGraph"), mainAccepted ? c.main : "K,MA") << c.main;
    }
}

// Rows start with the stored codes, ticked and in stored order, and the remaining items follow
// unticked. From "31,99,17" the codes 31 and 17 make the first two rows and 99 makes none, so 最新
// (code 1) and 结算 (code 2) come next.
TEST_F(QuoteOptionDlgTest, DetailItemsListStoredCodesFirstAndDropUnknownOnes)
{
    Config().WriteString(kDefUi, "UI", "DetailItem30", "31,99,17");
    Config().WriteString(kDefUi, "UI", "DetailItem31", "1,2");
    const STKPTR sugar = Stk(fixture::kFutures, "SR405");
    auto d = Open(qopChart, false, VIEW_KLINE, sugar);

    ASSERT_EQ(d->XPTabControl1->Tabs()->Count(), 1);
    EXPECT_EQ(GbkToUtf8(d->XPTabControl1->Tabs()->Strings(0)), "期货");
    std::vector<std::string> rows = DetailRows(*d);
    // All 40 items of the class are listed, the ticked ones counted once.
    ASSERT_EQ(rows.size(), 40u);
    EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 4),
              (std::vector<std::string>{"卖五+", "买一+", "最新", "结算"}));
    EXPECT_EQ(rows[12], "持仓");
    EXPECT_EQ(rows[13], "仓差");
    // Four columns side by side: the items past the first column show at once.
    const int rowsShown = d->XPCheckListBox1->VisibleRowCount();
    ASSERT_GT(rowsShown, 0);
    EXPECT_GT(d->XPCheckListBox1->ItemRect(rowsShown).left, 0);
    // Row 3 * rowsShown is the top of the fourth column, so its right edge inside the client width
    // means that no sideways scrolling is needed.
    EXPECT_LE(d->XPCheckListBox1->ItemRect(3 * rowsShown).right, d->XPCheckListBox1->ClientWidth());

    // The K-line's own dialog: no trend group, no defaults of new charts.
    EXPECT_FALSE(d->TrendGroup->Visible());
    EXPECT_TRUE(d->KLineGroup->Visible());
    for (TControl* c : std::initializer_list<TControl*>{d->XPEdit1, d->XPEdit2, d->XPComboBox1, d->MainGraphLabel})
        EXPECT_FALSE(c->Visible());

    // Row 0 is code 31 and row 3 is code 2. Dropping the one and adding the other leaves 17 and 2,
    // stored in the order of the rows as "17,2".
    d->XPCheckListBox1->SetChecked(0, false);
    d->XPCheckListBox1->SetChecked(3, true);
    d->XPEdit1->SetText("nonsense");  // hidden: not checked
    d->XPButton1->Click();
    EXPECT_EQ(d->ModalResult(), mrOk);
    EXPECT_EQ(UiText("DetailItem30"), "17,2");
    // The compact dialog shows one class only and must leave the list of any other as it was.
    EXPECT_EQ(UiText("DetailItem31"), "1,2");
    // The trend group's width is not touched by the K-line's dialog.
    EXPECT_EQ(DisplayPosts(), (std::vector<LPARAM>{3, 2, 4}));
}

// Tab n keeps its list under DetailItem30 + n, so tab 0 is DetailItem30 and tab 6 DetailItem36.
// The same code can carry another name in another class: code 1 is 最新 in the first and 现价 in the
// other.
TEST_F(QuoteOptionDlgTest, ClassesKeepTheirListsWhileTabsChangeAndAllAreStored)
{
    Config().WriteString(kDefUi, "UI", "DetailItem30", "1,2");
    Config().WriteString(kDefUi, "UI", "DetailItem36", "1,11");
    auto d = Open(qopChart, true);
    EXPECT_EQ(DetailRows(*d)[1], "结算+");
    d->XPCheckListBox1->SetChecked(0, false);

    // Leaving a tab must take its ticks along, since the one list control is filled again for each
    // class.
    d->ChooseDetailTab(6);
    EXPECT_EQ(DetailRows(*d)[0], "现价+");
    EXPECT_EQ(DetailRows(*d)[1], "订货量+");
    d->XPCheckListBox1->SetChecked(2, true);  // the first unticked: 均价

    // Back on 期货, the change made there is still shown.
    d->ChooseDetailTab(0);
    // Filling the list again puts ticked rows first, so 最新, unticked while it was on top, now
    // stands below 结算.
    EXPECT_EQ(DetailRows(*d)[0], "结算+");
    EXPECT_EQ(DetailRows(*d)[1], "最新");

    d->XPButton1->Click();
    EXPECT_EQ(UiText("DetailItem30"), "2");
    EXPECT_EQ(UiText("DetailItem36"), "1,11,2");
    // A class whose tab was not opened, and which had nothing stored, is written with the default
    // list.
    EXPECT_EQ(UiText("DetailItem31"), kDefaultDetailItems);
}

TEST_F(QuoteOptionDlgTest, MovingRowsSkipsOverSelectedNeighbours)
{
    Config().WriteString(kDefUi, "UI", "DetailItem30", "1,3,5,6");
    auto d = Open(qopChart, true);
    auto first = [&](int n) {
        std::vector<std::string> rows = DetailRows(*d);
        return std::vector<std::string>(rows.begin(), rows.begin() + n);
    };
    d->XPCheckListBox1->SetSelected(1, true);
    d->XPCheckListBox1->SetSelected(2, true);
    // Rows 1 and 2 are selected. They move as a block over row 0, which turns codes 1,3,5,6 into
    // 3,5,1,6, and they stay selected for the next call.
    d->MoveUpClick(nullptr);
    EXPECT_EQ(first(4), (std::vector<std::string>{"涨跌+", "幅度+", "最新+", "开盘+"}));
    d->MoveUpClick(nullptr);  // the top row is selected: the one below it stays too
    EXPECT_EQ(first(4), (std::vector<std::string>{"涨跌+", "幅度+", "最新+", "开盘+"}));
    d->XPCheckListBox1->ClearSelection();
    // Only the top row, code 3, is selected now. Moving it down swaps it with code 5 and gives the
    // 5,3,1,6 stored at the end.
    d->XPCheckListBox1->SetSelected(0, true);
    d->MoveDownClick(nullptr);
    EXPECT_EQ(first(4), (std::vector<std::string>{"幅度+", "涨跌+", "最新+", "开盘+"}));
    d->XPButton1->Click();
    EXPECT_EQ(UiText("DetailItem30"), "5,3,1,6");
}

// In this fixture 000001 of the stock market is an index: its list is shown but can be neither
// ticked nor reordered. The ordinary stock 600000 is the counter-check that the lock comes from
// the instrument and not from the class or the view.
TEST_F(QuoteOptionDlgTest, IndexInstrumentsKeepTheirFixedDetailList)
{
    auto index = Open(qopChart, false, VIEW_TREND, Stk(fixture::kStocks, "000001"));
    EXPECT_FALSE(index->XPCheckListBox1->Enabled());
    EXPECT_FALSE(index->XPButton3->Enabled());
    EXPECT_FALSE(index->XPButton4->Enabled());
    EXPECT_FALSE(index->KLineGroup->Visible());
    EXPECT_TRUE(index->TrendGroup->Visible());
    EXPECT_EQ(GbkToUtf8(index->XPTabControl1->Tabs()->Strings(0)), "股票");

    auto stock = Open(qopChart, false, VIEW_TREND, Stk(fixture::kStocks, "600000"));
    EXPECT_TRUE(stock->XPCheckListBox1->Enabled());
}

TEST_F(QuoteOptionDlgTest, LayoutsPlaceThePagesAndButtons)
{
    auto full = Open(qopInterface, true);
    EXPECT_TRUE(full->XPListBox1->Visible());
    EXPECT_TRUE(full->InterfacePanel->Visible());
    EXPECT_FALSE(full->ChartPanel->Visible());
    EXPECT_TRUE(full->XPButton2->Visible());
    // Kept as a number because only the distance between the two buttons matters, not where the
    // page list puts them.
    const int fullOk = full->XPButton1->Left();
    EXPECT_EQ(full->XPButton2->Left() - fullOk, 79);

    // The quote table's dialog: its settings apply at once, OK alone stays.
    auto table = Open(qopQuote, false, VIEW_REPORT, Stk(fixture::kStocks, "600000"));
    EXPECT_FALSE(table->XPListBox1->Visible());
    EXPECT_TRUE(table->QuotePanel->Visible());
    // Without the page list the panel moves to the left edge the list had, and the button
    // positions and the window width are then measured from the panel.
    EXPECT_EQ(table->QuotePanel->Left(), table->XPListBox1->Left());
    EXPECT_FALSE(table->XPButton2->Visible());
    EXPECT_EQ(table->XPButton1->Left(), table->QuotePanel->Left() + 365);
    EXPECT_EQ(table->ClientWidth(), table->QuotePanel->Left() + table->QuotePanel->Width() + 10);

    auto status = Open(qopStatusBar, false);
    EXPECT_TRUE(status->StatusBarPanel->Visible());
    // The status bar's compact dialog keeps its Cancel button, unlike the quote table's.
    EXPECT_TRUE(status->XPButton2->Visible());
    EXPECT_EQ(status->XPButton1->Left(), status->StatusBarPanel->Left() + 286);

    // No item selected changes nothing.
    full->XPListBox1->SetItemIndex(-1);
    full->XPListBox1Click(nullptr);
    EXPECT_TRUE(full->InterfacePanel->Visible());
}

TEST_F(QuoteOptionDlgTest, SelectedRowSettingsApplyAtOnceAndCancelKeepsThem)
{
    Config().WriteInt(kDefUi, "UI", "SelectedRowParam", 1 | 0x10);
    // The running value and the stored one are separate, and writing the configuration directly
    // does not go through the dialog. Both start at 0x11 so that the edits begin from one state.
    SelectedRowParam = 1 | 0x10;
    auto d = Open(qopQuote, false, VIEW_REPORT);
    EXPECT_TRUE(d->XPCheckBoxF13->Checked());
    EXPECT_FALSE(d->XPCheckBoxF14->Checked());

    d->XPCheckBoxF13->SetChecked(false);
    d->XPCheckBoxHighLightLimit->SetChecked(true);
    // Unticking F13 clears bit 1 and the limit box sets bit 4, so 0x11 becomes 0x14. Bit 0x10 has
    // no part in either change and must be kept.
    EXPECT_EQ(SelectedRowParam, 4 | 0x10);
    EXPECT_EQ(Ui("SelectedRowParam", -1), 4 | 0x10);
    // This layout hides Cancel, but Click still runs it. It closes with mrCancel and does not take
    // back what was applied.
    d->XPButton2->Click();
    EXPECT_EQ(d->ModalResult(), mrCancel);
    EXPECT_EQ(Ui("SelectedRowParam", -1), 4 | 0x10);

    // The typed text is read up to its first non-digit and held to 0..100, so "150" gives 100,
    // "-3" gives 0 and "7x" gives 7. A zoom of 0 leaves the row height factor at 1.0, while 7 and
    // 100 both give 2.0.
    const struct {
        const char* typed;
        const char* shown;
        int stored;
        double factor;
    } zooms[] = {{"150", "100", 100, 2.0}, {"0", "0", 0, 1.0}, {"-3", "0", 0, 1.0}, {"7x", "7", 7, 2.0}};
    for (const auto& z : zooms) {
        d->XPEditF3->SetText(z.typed);
        // The edit itself is rewritten, so the user sees the value that was stored and not the one
        // typed.
        EXPECT_EQ(d->XPEditF3->Text(), z.shown) << z.typed;
        EXPECT_EQ(Ui("BSZoom2", -1), z.stored) << z.typed;
        EXPECT_EQ(SelectedRowZoom, z.stored);
        EXPECT_DOUBLE_EQ(SelectedRowHeightFactor, z.factor);
    }
}

TEST_F(QuoteOptionDlgTest, ChartZoomRebuildsTheEnlargedFontAtOnce)
{
    auto d = Open(qopChart, true);
    d->XPEditF4->SetText("0");
    EXPECT_EQ(Ui("BSZoom1", -1), 0);
    // Without enlargement entry 3 is the very same font handle as entry 2. Code that frees these
    // fonts must not delete that handle twice.
    EXPECT_EQ(ViewFonts[3], ViewFonts[2]);
    d->XPEditF4->SetText("250");
    EXPECT_EQ(d->XPEditF4->Text(), "100");
    EXPECT_EQ(Ui("BSZoom1", -1), 100);
    EXPECT_NE(ViewFonts[3], ViewFonts[2]);
    // A bitmap face, however it is spelt, grows as Arial, 3 pixels more.
    const FontEntry saved = FontTable[4];
    // The lower-case spelling checks that the face is compared without regard to case. The table
    // is global, hence the copy taken above.
    std::strcpy(FontTable[4].face, "fixedsys");
    FontTable[4].height = 12;
    d->XPEditF4->SetText("6");
    LOGFONT lf{};
    ASSERT_NE(GetObject(ViewFonts[3], sizeof lf, &lf), 0);
    EXPECT_STREQ(lf.lfFaceName, "Arial");
    // The height is 12 from the table, 3 for the change of face and 6 for the zoom, 21 in all. A
    // negative lfHeight asks for that character height rather than a cell height.
    EXPECT_EQ(lf.lfHeight, -21);
    FontTable[4] = saved;
    // The fonts were built from the altered entry, so restoring the table is not enough: they are
    // built again for the tests that follow.
    CreateViewFonts();
}

// The same button is pressed in a compact and in a full dialog. The compact one leaves the chart's
// enlargement at 9, while the full one brings it back to the default 6.
TEST_F(QuoteOptionDlgTest, RestoringDefaultsShowsTheDefaultFilesButNotTheChartsOwnEnlargement)
{
    Config().WriteInt(kDefUi, "UI", "BSZoom1", 9);
    Config().WriteInt(kDefUi, "UI", "DefCycle", 1);
    Config().WriteInt(kClrFont, "Parameter", "ZoomLevel", 2);

    auto compact = Open(qopChart, false, VIEW_KLINE, Stk(fixture::kFutures, "SR405"));
    compact->XPButton5->Click();
    EXPECT_EQ(compact->XPEditF4->Text(), "9");
    // The stored level was 2, so item 16 can only have come from the default file.
    EXPECT_EQ(compact->XPComboBox3->ItemIndex(), 16);
    EXPECT_EQ(Ui("BSZoom1", -1), 9);

    Config().WriteString(kDefUi, "UI", "DetailItem36", "1");
    auto full = Open(qopChart, true);
    EXPECT_EQ(full->XPComboBox1->ItemIndex(), 4);
    full->ChooseDetailTab(6);
    // The user's list for this class is code 1 alone, which puts 现价 on top. In the shipped list it
    // stands in the eleventh row, and that is how the restored list is recognised below.
    EXPECT_EQ(DetailRows(*full)[0], "现价+");
    full->XPButton5->Click();
    // The class on show stays, now with the shipped list.
    EXPECT_EQ(full->XPTabControl1->TabIndex(), 6);
    EXPECT_EQ(DetailRows(*full)[0], "卖五+");
    EXPECT_EQ(DetailRows(*full)[10], "现价+");
    EXPECT_EQ(full->XPEditF4->Text(), "6");
    EXPECT_EQ(full->XPComboBox1->ItemIndex(), 0);
    // Only the settings that apply at once are stored before OK.
    EXPECT_EQ(Ui("BSZoom1", -1), 6);
    // The period box already shows item 0, but the stored code is still 1 because OK was not
    // pressed.
    EXPECT_EQ(Ui("DefCycle", -1), 1);
}

TEST_F(QuoteOptionDlgTest, SkinListEndsAtTheFirstSkinWithoutAName)
{
    // Skins lie under the layout's number and are counted from 0. Layout 1 has 0, 1 and 3: the gap
    // at 2 ends its list, so "Gone" is not offered. Layout 0 ends at folder 3, whose name is
    // empty.
    dir.Write("bin/skin/1/0/skin.ini", "[GENERAL]\r\nNAME=" + GbkLiteral(u8"经典") + "\r\n");
    dir.Write("bin/skin/1/1/skin.ini", "[GENERAL]\r\nNAME=Blue\r\n");
    dir.Write("bin/skin/1/3/skin.ini", "[GENERAL]\r\nNAME=Gone\r\n");
    for (int n = 0; n < 3; ++n)
        dir.Write("bin/skin/0/" + std::to_string(n) + "/skin.ini", "[GENERAL]\r\nNAME=Left" + std::to_string(n) + "\r\n");
    dir.Write("bin/skin/0/3/skin.ini", "[GENERAL]\r\nNAME=\r\n");
    Config().WriteInt(kDefUi, "UI", "Layout", 0);
    Config().WriteInt(kDefUi, "UI", "Skin", 2);

    auto d = Open(qopInterface, true);
    EXPECT_EQ(GbkToUtf8(d->XPComboBox4->Text()), "工具栏靠左");
    EXPECT_EQ(d->XPComboBox5->Items()->Count(), 3);
    EXPECT_EQ(d->XPComboBox5->Text(), "Left2");

    // The other layout has two skins: the remembered third falls back to the first.
    d->XPComboBox4->SetItemIndex(1);
    // The change handler is called directly and fills the skin list for the layout just chosen.
    d->XPComboBox4Change(nullptr);
    ASSERT_EQ(d->XPComboBox5->Items()->Count(), 2);
    EXPECT_EQ(GbkToUtf8(d->XPComboBox5->Items()->Strings(0)), "经典");
    EXPECT_EQ(d->XPComboBox5->ItemIndex(), 0);
    d->XPComboBox5->SetItemIndex(1);
    d->XPButton1->Click();
    EXPECT_EQ(Ui("Layout", -1), 1);
    EXPECT_EQ(Ui("Skin", -1), 1);

    // A stored skin beyond the list shows the first one, so OK stores a real skin.
    Config().WriteInt(kDefUi, "UI", "Skin", 5);
    d = Open(qopInterface, true);
    EXPECT_EQ(d->XPComboBox5->ItemIndex(), 0);

    // Without any skin folder there is no skin to store.
    std::filesystem::remove_all(dir.Path("bin/skin"));
    d = Open(qopInterface, true);
    EXPECT_EQ(d->XPComboBox5->Items()->Count(), 0);
    d->XPButton1->Click();
    // With an empty skin list there is no index to store, so OK leaves the old 5 in place rather
    // than writing -1 over it. The layout is still stored.
    EXPECT_EQ(Ui("Skin", -1), 5);
    EXPECT_EQ(Ui("Layout", -1), 1);
}

TEST_F(QuoteOptionDlgTest, StatusBarRowsLoadFindTheirInstrumentsAndStoreOnlyWhatWasFound)
{
    // A row is stored as name, market number, code and the index of the volume choice. Row 2 names
    // a code that is not in the table, and row 3 has two parts instead of four.
    Config().WriteString(kSettings, "StatusBar", "Stock1", GbkLiteral(u8"上证,1000,000001,1"));
    Config().WriteString(kSettings, "StatusBar", "Stock2", "xx,1000,999999,2");
    Config().WriteString(kSettings, "StatusBar", "Stock3", "bad,1000");
    auto d = Open(qopStatusBar, false);

    EXPECT_EQ(GbkToUtf8(d->StatusBarStock1Name->Text()), "上证");
    EXPECT_EQ(GbkToUtf8(d->StatusBarStock1->Text()), "sh/上证指数");
    EXPECT_TRUE(d->StatusBarStock1Vol->Enabled());
    // The last part, 1, is the item index of the volume box. The box is enabled only for a row
    // whose instrument was found.
    EXPECT_EQ(GbkToUtf8(d->StatusBarStock1Vol->Text()), "持仓量");
    EXPECT_EQ(d->StatusBarStock2Name->Text(), "xx");
    // The name is still shown when the instrument is not found, but the instrument stays blank.
    EXPECT_EQ(d->StatusBarStock2->Text(), "");
    EXPECT_FALSE(d->StatusBarStock2Vol->Enabled());
    // With too few parts the whole entry is passed over, its name included.
    EXPECT_EQ(d->StatusBarStock3Name->Text(), "");

    // Four bytes at most, and never half a Chinese character.
    d->StatusBarStock1Name->SetText("a" + GbkLiteral(u8"上证"));
    // "a上证" is five bytes in GBK. A cut at four would split 证, so it is dropped whole and three
    // bytes remain.
    EXPECT_EQ(GbkToUtf8(d->StatusBarStock1Name->Text()), "a上");
    d->StatusBarStock1Vol->SetItemIndex(2);

    // The picker gives row 3 an instrument.
    TTimer answer(nullptr);
    // Click below does not return until the picker is closed, so the answer has to come from a
    // timer that runs in the picker's own message loop.
    answer.SetInterval(20);
    answer.OnTimer = [&](TObject*) {
        if (!ActiveSelStockDlg || !ActiveSelStockDlg->Visible())
            return;
        // Stopped before answering, so that a later tick cannot answer a second time.
        answer.SetEnabled(false);
        ActiveSelStockDlg->chosen = Stk(fixture::kFutures, "SR409");
        ActiveSelStockDlg->SetModalResult(mrOk);
    };
    answer.SetEnabled(true);
    d->StatusBarStock3Select->Click();
    EXPECT_EQ(GbkToUtf8(d->StatusBarStock3->Text()), "fut1/白糖409");
    EXPECT_TRUE(d->StatusBarStock3Vol->Enabled());
    d->StatusBarStock3Name->SetText("S,R");  // a comma would make five parts

    d->XPButton1->Click();
    auto stored = [](const char* key) { return GbkToUtf8(Config().GetString(kSettings, "StatusBar", key, "-")); };
    EXPECT_EQ(stored("Stock1"), "a上,1000,000001,2");
    // Row 2 had no instrument to write, so its entry stays exactly as it was and is not emptied.
    EXPECT_EQ(stored("Stock2"), "xx,1000,999999,2");
    // The malformed entry is replaced as a whole. The comma is gone from the typed name, which
    // keeps the entry at four parts, and the untouched volume choice is stored as 0.
    EXPECT_EQ(stored("Stock3"), "SR,2200,SR409,0");
}

// At first there is no bin/usertool, so the start fails and the box says so. Then a small script
// takes its place and writes down the arguments it was given.
TEST_F(QuoteOptionDlgTest, ColourToolStartsWithTheFrameAndThemeOrTellsItFailed)
{
    auto d = Open(qopInterface, true);
    d->XPButton6->Click();
    EXPECT_EQ(boxes, std::vector<std::string>{"启动配置程序失败。  "});

    const std::string out = dir.Path("bin/tool-args.txt");
    dir.Write("bin/usertool", "#!/bin/sh\necho \"$@\" > '" + out + "'\n");
    // Without the right to execute, the script could not be started and the test would see the
    // failure box again.
    std::filesystem::permissions(dir.Path("bin/usertool"), std::filesystem::perms::owner_all);
    LastTheme = 3;
    boxes.clear();
    d->XPButton6->Click();
    EXPECT_TRUE(boxes.empty());
    // The shell creates the file before echo writes to it, so existence alone is not enough: the
    // wait goes on until it has content.
    ASSERT_TRUE(GuiTest::PumpUntil([&] { return std::filesystem::exists(out) && dir.Read("bin/tool-args.txt").size(); }));
    // The window handle is passed as a signed decimal int. Message 2128 is WM_USER (1024) + 1104,
    // the display change the frame listens for, and the newline comes from echo.
    const std::string expected = "HWND:" + std::to_string(static_cast<int>(reinterpret_cast<intptr_t>(frame.window.hwnd))) +
                                 " MSG:2128 THEME:3\n";
    EXPECT_EQ(dir.Read("bin/tool-args.txt"), expected);
}

// Nothing about the look is asserted, only that each picture could be saved. The skins are there
// so that the interface page has names to show.
TEST_F(QuoteOptionDlgTest, PagesAsATraderSeesThem)
{
    for (int n = 0; n < 3; ++n)
        dir.Write("bin/skin/1/" + std::to_string(n) + "/skin.ini",
                  "[GENERAL]\r\nNAME=" + Utf8ToGbk(n == 0 ? "经典黑" : n == 1 ? "深蓝" : "银灰") + "\r\n");
    const struct {
        int page;
        const char* name;
    } pages[] = {{qopInterface, "interface"}, {qopQuote, "quote"}, {qopChart, "chart"}, {qopStatusBar, "statusbar"}};
    for (const auto& p : pages) {
        auto d = Open(p.page, true);
        d->Show();
        // Several rounds of messages let the page and its controls finish painting before the
        // picture is taken.
        for (int i = 0; i < 30; ++i)
            ProcessMessages();
        EXPECT_FALSE(SaveScreenshot(d->Handle(), std::string("quote-options-") + p.name).empty());
    }
    auto kline = Open(qopChart, false, VIEW_KLINE, Stk(fixture::kFutures, "SR405"));
    kline->Show();
    for (int i = 0; i < 30; ++i)
        ProcessMessages();
    EXPECT_FALSE(SaveScreenshot(kline->Handle(), "quote-options-kline").empty());
}

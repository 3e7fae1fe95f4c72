// The chart side panel against quote-sim: the tabs an instrument gets, the
// pages they show, and the related-options grid with its shared order.
#include "charts/trend/RendForm.h"
#include "support/CoveredPaint.h"
#include "TrendPaneFixture.h"
#include "controls/KestTabSet.h"
#include "foundation/UserMessages.h"
#include "marketdata/Bonds.h"
#include "options/CalcCenter.h"
#include "options/DataCenter.h"
#include "pages/ViewFactory.h"
#include "platform/Text.h"
#include "foundation/DisplaySettings.h"
#include "support/GdiCanvas.h"
#include "support/StartupOptions.h"
#include "platform/Ini.h"

namespace {

class SidePanelTest : public TrendPaneTest {
protected:
    void SetUp() override
    {
        TrendPaneTest::SetUp();
        SharedOptionOrder = OptionListOrder{};
        // The option tables, as the program builds them after the start-up downloads.
        DataCenter::Instance()->UpdateAll(nullptr);
    }
    void TearDown() override
    {
        SharedOptionOrder = OptionListOrder{};
        DataCenter::DestroyInstance();
        CalcCenter::DestroyInstance();
        TrendPaneTest::TearDown();
    }
    TRendForm* OpenPanel(STKPTR p)
    {
        TRendForm* view = Open(p);
        if (view)
            view->Panel1->SetVisible(true);
        return view;
    }
    static std::string Tabs(TDrawView* view)
    {
        std::string all;
        for (int i = 0; i < view->TabChooser->Tabs()->Count(); ++i)
            all += GbkToUtf8(view->TabChooser->Tabs()->Strings(i));
        return all;
    }
    void Choose(TDrawView* view, const char* caption)
    {
        for (int i = 0; i < view->TabChooser->Tabs()->Count(); ++i)
            if (GbkToUtf8(view->TabChooser->Tabs()->Strings(i)) == caption)
                view->TabChooserLButtonDown(view->TabChooser, i, 0);
    }
    void SetLast(STKPTR p, int32_t last, int32_t previous)
    {
        RealQuoteRecord& q = Markets[p.market]->quotes[p.index];
        q.last = last;
        q.prevClose = q.prevSettlement = previous;
    }
};

TEST_F(SidePanelTest, EachInstrumentGetsTheTabsThatMakeSense)
{
    const STKPTR index = Find("000300", 1000), bond = Find("T2603", 2300), future = Find("IF2612", 2300);
    ASSERT_TRUE(index.IsValid());
    TRendForm* view = OpenPanel(index);
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->optionList.empty());
    EXPECT_EQ(Tabs(view), "笔价权");
    view->Notify(NOTIFY_SHOW, bond, 0, 0);
    EXPECT_EQ(Tabs(view), "笔价资");
    view->Notify(NOTIFY_SHOW, future, 0, 0);
    EXPECT_EQ(Tabs(view), "笔价");
    // 价 survives an instrument change that keeps it; the tick chart has no 价 and falls back to 笔.
    Choose(view, "价");
    EXPECT_TRUE(view->PriceVolume->Visible());
    view->Notify(NOTIFY_SHOW, bond, 0, 0);
    EXPECT_EQ(GbkToUtf8(view->SelectedTabKey()), "价");
    EXPECT_TRUE(view->PriceVolume->Visible());
    view->N16Click(view->Tickfm);
    EXPECT_EQ(Tabs(view), "笔资");
    EXPECT_EQ(view->TabChooser->TabIndex(), 0);
    EXPECT_TRUE(view->StringGrid1->Visible());
    EXPECT_FALSE(view->PriceVolume->Visible());
}

TEST_F(SidePanelTest, EveryTabShowsItsPage)
{
    const STKPTR index = Find("000300", 1000);
    TRendForm* view = OpenPanel(index);
    ASSERT_NE(view, nullptr);
    for (size_t i = 0; i < view->optionList.size(); ++i)
        SetLast(view->optionList[i], i == 2 ? 0 : static_cast<int32_t>(900 + 53 * i), 1000);
    struct Case {
        const char* tab;
        const char* file;
        TControl* page;
    } cases[] = {
        {"价", "side-panel-price", view->PriceVolume},
        {"权", "side-panel-options", view->StringGrid2},
    };
    for (const Case& c : cases) {
        Choose(view, c.tab);
        EXPECT_EQ(GbkToUtf8(view->SelectedTabKey()), c.tab);
        EXPECT_TRUE(c.page->Visible()) << c.tab;
        EXPECT_FALSE(view->browseMode);
        GuiTest::DrawPending(page->Handle());
        SaveScreenshot(page->Handle(), c.file);
    }
    // The trades of a future under 笔.
    const STKPTR future = Find("cu2602", 2100);
    view->Notify(NOTIFY_SHOW, future, 0, 0);
    Choose(view, "笔");
    EXPECT_TRUE(view->StringGrid1->Visible());
    for (int i = 0; i < 12; ++i) {
        market.Step(1);
        PushQuote(future);
        ProcessMessages();
    }
    Pump([&] {
        view->FillDetailGrid(true);
        return view->StringGrid1->RowCount() > 5;
    }, 5000);
    EXPECT_GT(view->StringGrid1->RowCount(), 5);
    GuiTest::DrawPending(page->Handle());
    SaveScreenshot(page->Handle(), "side-panel-ticks");
    const STKPTR bond = Find("T2603", 2300);
    view->Notify(NOTIFY_SHOW, bond, 0, 0);
    Choose(view, "资");
    EXPECT_TRUE(view->PaintBox1->Visible());
    EXPECT_TRUE(view->MsgPage->Visible());
    GuiTest::DrawPending(page->Handle());
    SaveScreenshot(page->Handle(), "side-panel-facts");
}

TEST_F(SidePanelTest, OptionsWithoutAPriceStayLastInBothDirections)
{
    const STKPTR index = Find("000300", 1000);
    TRendForm* view = OpenPanel(index);
    ASSERT_NE(view, nullptr);
    ASSERT_GE(view->optionList.size(), 3u);
    std::vector<STKPTR> options = view->optionList;
    for (size_t i = 0; i < options.size(); ++i)
        SetLast(options[i], i % 3 == 0 ? 0 : static_cast<int32_t>(1000 + 37 * ((i * 7) % 11)), 1000);
    auto lastOf = [](STKPTR p) { return Markets[p.market]->quotes[p.index].last; };
    auto check = [&](bool ascending) {
        bool priced = true;
        for (size_t i = 0; i < view->optionList.size(); ++i) {
            const int32_t l = lastOf(view->optionList[i]);
            if (l == 0) {
                priced = false;
                continue;
            }
            EXPECT_TRUE(priced) << "a priced option after one without a price";
            if (i > 0 && lastOf(view->optionList[i - 1]) != 0)
                EXPECT_TRUE(ascending ? lastOf(view->optionList[i - 1]) <= l : lastOf(view->optionList[i - 1]) >= l);
        }
    };
    // A double click on 价格 sorts ascending; another flips it.
    view->OptionRowChosen(1, 0);
    EXPECT_EQ(SharedOptionOrder.column, 1);
    EXPECT_TRUE(SharedOptionOrder.ascending);
    check(true);
    view->OptionRowChosen(1, 0);
    EXPECT_FALSE(SharedOptionOrder.ascending);
    check(false);
    // A strict weak ordering: no option goes before itself, ties go by handle.
    for (int column = 0; column < 4; ++column) {
        SharedOptionOrder.column = column;
        for (STKPTR a : options) {
            EXPECT_FALSE(OptionListLess(a, a));
            for (STKPTR b : options)
                EXPECT_FALSE(OptionListLess(a, b) && OptionListLess(b, a));
        }
    }
    EXPECT_FALSE(OptionListLess(STKPTR(), STKPTR()));
    EXPECT_TRUE(OptionListLess(options[1], STKPTR()));
    EXPECT_FALSE(OptionListLess(STKPTR(), options[1]));

    // The first double click on a row frames it, the second opens the option.
    SharedOptionOrder = OptionListOrder{};
    view->BuildOptionList();
    view->OptionRowChosen(0, 2);
    EXPECT_TRUE(view->browseMode);
    EXPECT_EQ(Sent(WM_USER_PUSH), 0);
    view->OptionRowChosen(0, 2);
    Pump([&] { return Sent(WM_USER_PUSH) >= 1; }, 5000);
    ASSERT_EQ(Sent(WM_USER_PUSH), 1);
    for (const ReceivedMessage& m : frame.Log())
        if (m.message == WM_USER_PUSH) {
            auto* record = reinterpret_cast<VIEW_ATTR_15*>(m.lParam);
            EXPECT_EQ(m.wParam, 0u);
            EXPECT_EQ(record->ViewKind, VIEW_KLINE);
            EXPECT_TRUE(record->Instrument == view->optionList[1]);
            STKLIST* list = record->List;
            ReleaseStkList(list);
            delete record;  // the frame's part
        }
}

// A browsed row is framed two pixels wide on all four sides, its cells
// drawn one by one: the first and the last cell close the sides.
TEST(SideGridBrowseFrame, FramesTheRowOnAllFourSides)
{
    const COLORREF kept = ColorTable[32];
    const COLORREF frame = RGB(10, 200, 30);
    ColorTable[32] = frame; // COLOR33
    GdiCanvas canvas(120, 20);
    for (int col = 0; col < 3; ++col)
        TDrawView::DrawBrowseFrame(canvas.dc, RECT{40 * col, 0, 40 * col + 40, 20}, col, 3);
    ColorTable[32] = kept;
    for (int y = 0; y < 20; ++y)
        for (int x : {1, 2, 118, 119})
            EXPECT_EQ(canvas.At(x, y), frame) << x << "," << y;
    for (int x = 1; x < 120; ++x)
        for (int y : {0, 1, 18, 19})
            EXPECT_EQ(canvas.At(x, y), frame) << x << "," << y;
    for (int y = 2; y < 18; ++y) {
        EXPECT_NE(canvas.At(0, y), frame);
        for (int x = 3; x < 118; ++x)
            ASSERT_NE(canvas.At(x, y), frame) << x << "," << y; // no sides between the cells
    }
}

TEST_F(SidePanelTest, PriceVolumeCountsSidesNaturesAndLimits)
{
    const STKPTR p = Find("cu2602", 2100);
    TRendForm* view = OpenPanel(p);
    ASSERT_NE(view, nullptr);
    Choose(view, "价");
    ASSERT_NE(view->tickAgent, -1);
    Pump([&] { return GetDataAgent(view->tickAgent)->count > 4; }, 3000);
    view->PriceVolume->Invalidate();
    Pump([&] { return !view->totalVolumes.empty(); }, 5000);
    EXPECT_FALSE(view->totalVolumes.empty());
    SaveScreenshot(page->Handle(), "side-panel-price-volume");

    // Four trades of a futures market (previous open interest 1000).
    CDataAgent* series = GetDataAgent(view->tickAgent);
    ASSERT_GE(series->capacity, 4);
    Markets[p.market]->quotes[p.index].prevOpenInterest = 1000;
    TickRecord* t = series->Ticks();
    const TickRecord trades[] = {
        {t[0].time, 1, 100, 10, 1010}, // open interest +10 = volume: 双开
        {t[0].time, 1, 101, 10, 1014}, // +4 bought: 多开, rest 6
        {t[0].time, 1, 101, 10, 1002}, // -12 bought: 空平, no rest
        {t[0].time, 0, 102, 4, 1002},  // no direction, unchanged: 空换, on the sell side
    };
    std::copy(std::begin(trades), std::end(trades), t);
    series->count = 4;
    view->VolLimit = 0;
    view->TimeLimit = 0;
    view->ComputePriceVolume();
    EXPECT_EQ(view->buyVolumes[100], 10);
    EXPECT_EQ(view->buyVolumes[101], 20);
    EXPECT_EQ(view->sellVolumes[102], 4);
    EXPECT_EQ(view->maxSideVolume, 20);
    EXPECT_EQ(view->maxTotalVolume, 20);
    const float T = 34;
    EXPECT_FLOAT_EQ(view->natureShares[2], 10 / T * 100);  // 双开
    EXPECT_FLOAT_EQ(view->natureShares[4], 10 / T * 100);  // 多开
    EXPECT_FLOAT_EQ(view->natureShares[8], 6 / T * 100);   // its rest
    EXPECT_FLOAT_EQ(view->natureShares[7], 10 / T * 100);  // 空平
    EXPECT_FLOAT_EQ(view->natureShares[11], 0);            // |V| < |Q|: no rest
    EXPECT_FLOAT_EQ(view->natureShares[1], 4 / T * 100);   // 空换
    // A size limit of 5 lots drops the trade of 4.
    const NameTableEntry* e = InstrumentEntry(p);
    view->VolLimit = 5;
    view->ComputePriceVolume();
    if (e->volumeUnit <= 1)
        EXPECT_TRUE(view->sellVolumes.empty());

    // The traded price nearest the mouse; the lower one on a tie.
    view->chartMinPrice = 100;
    view->chartMaxPrice = 104;
    view->totalVolumes = {{100, 1}, {102, 1}};
    EXPECT_EQ(view->NearestTradedPrice(0.75), 100); // target 101
    EXPECT_EQ(view->NearestTradedPrice(0.0), 102);
    // A band of no height: mouse moves change nothing.
    view->cursorRatio = -1;
    view->SetPriceAreaShare(0);
    view->PriceVolumeMouseMove(view->PriceVolume, TShiftState(), 10, 200);
    EXPECT_FLOAT_EQ(view->cursorRatio, -1);
}

TEST_F(SidePanelTest, PriceVolumeRangesOfANightMarketLiePastMidnight)
{
    const STKPTR p = Find("cu2602", 2100);
    const TMarketData* m = Markets[p.market];
    ASSERT_TRUE(m->HasNightSession());
    ASSERT_EQ(unsigned(m->info.dayStart), 1260);
    struct Case {
        int start, end, first, second;
    } cases[] = {{21 * 60, 60, 1260, 1500}, {9 * 60, 10 * 60, 1980, 2040}, {22 * 60, 23 * 60, 1320, 1380}};
    for (const Case& c : cases) {
        int first = 0, second = 0;
        TDrawView::PriceVolumeRangeMinutes(c.start, c.end, m, first, second);
        EXPECT_EQ(first, c.first) << c.start;
        EXPECT_EQ(second, c.second) << c.start;
    }
    // A day market keeps the clock minutes; an end before the start is after midnight.
    int first = 0, second = 0;
    TDrawView::PriceVolumeRangeMinutes(600, 540, nullptr, first, second);
    EXPECT_EQ(first, 600);
    EXPECT_EQ(second, 1980);
}

TEST_F(SidePanelTest, FactsOfBondFuturesBondsAndOptions)
{
    struct Case {
        const char* code;
        uint16_t market;
        int rows;
        const char* file;
    } cases[] = {{"T2603", 2300, 12, "side-panel-facts-bond-future"},
                 {"019547", 1000, 16, "side-panel-facts-bond"},
                 {"IO2612", 0, 17, "side-panel-facts-option"}};
    // The bond future valued through the nominal bond, as the settings name it.
    ConfigureMgr::Instance()->WriteString(4, "Flexibility", "TF03", "T2603");
    LoadFlexibilityCodes();
    LoadBondsInfo();
    LoadBondValues();
    const STKPTR first = Find("T2603", 2300);
    TRendForm* view = OpenPanel(first);
    ASSERT_NE(view, nullptr);
    for (const Case& c : cases) {
        STKPTR p = c.market ? Find(c.code, c.market) : STKPTR();
        if (!c.market) // the first option of the index
            p = view->optionList.empty() ? p : view->optionList.front();
        if (!c.market && !p.IsValid()) {
            view->Notify(NOTIFY_SHOW, Find("000300", 1000), 0, 0);
            ASSERT_FALSE(view->optionList.empty());
            p = view->optionList.front();
        }
        ASSERT_TRUE(p.IsValid()) << c.code;
        view->Notify(NOTIFY_SHOW, p, 0, 0);
        Choose(view, "资");
        ASSERT_TRUE(view->PaintBox1->Visible()) << c.code;
        view->PaintBox1Paint(view->PaintBox1);
        EXPECT_EQ(view->factRows, c.rows) << c.code;
        GuiTest::DrawPending(page->Handle());
        SaveScreenshot(page->Handle(), c.file);
    }
}

// The shipped settings name the five-year bond futures of the bundled
// market by delivery month, so that their 资 page shows the nominal bond; the
// market lists no December contract.
TEST_F(SidePanelTest, TheShippedBondFuturesCodesNameListedContractsThatShowTheirFacts)
{
    const std::string shipped = std::string(KT_SOURCE_DIR) + "/cfg/Setting.ini";
    const char* const keys[] = {"TF03", "TF06", "TF09", "TF12"};
    for (const char* key : keys) {
        char code[32] = {};
        GetPrivateProfileString("Flexibility", key, "", code, sizeof code, shipped.c_str());
        ASSERT_NE(code[0], 0) << key;
        ConfigureMgr::Instance()->WriteString(4, "Flexibility", key, code);
    }
    LoadFlexibilityCodes();
    LoadBondsInfo();
    LoadBondValues();
    TRendForm* view = OpenPanel(Find("TF2603", 2300));
    ASSERT_NE(view, nullptr);
    int shown = 0;
    for (int i = 0; i < 4; ++i) {
        const std::string code = GetBondFutureCode(i);
        EXPECT_EQ(code.substr(0, 2), "TF") << keys[i];
        EXPECT_EQ(code.substr(code.size() - 2), std::string(keys[i] + 2)) << keys[i];
        const STKPTR p = Find(code.c_str(), 2300);
        if (!p.IsValid()) {
            EXPECT_EQ(i, 3) << code;
            continue;
        }
        view->Notify(NOTIFY_SHOW, p, 0, 0);
        Choose(view, "资");
        ASSERT_TRUE(view->PaintBox1->Visible()) << code;
        view->PaintBox1Paint(view->PaintBox1);
        EXPECT_EQ(view->factRows, 12) << code;
        ++shown;
    }
    EXPECT_EQ(shown, 3);
    GuiTest::DrawPending(page->Handle());
    SaveScreenshot(page->Handle(), "side-panel-facts-shipped-bond-future");
}

std::vector<COLORREF> PixelsOf(HDC dc, RECT r, POINT at = {0, 0})
{
    std::vector<COLORREF> pixels;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            pixels.push_back(GetPixel(dc, at.x + x, at.y + y));
    return pixels;
}

// A quote redraws only the items whose text or colour it changed, and the page
// the quotes leave behind is the page a whole repaint draws.
TEST_F(SidePanelTest, AQuoteRedrawsOnlyTheItemsItChanged)
{
    const STKPTR p = Find("cu2602", 2100);
    ASSERT_TRUE(p.IsValid());
    TRendForm* view = OpenPanel(p);
    ASSERT_NE(view, nullptr);
    RealQuoteRecord& q = Markets[p.market]->quotes[p.index];
    SetLast(p, 70000, 69500);
    for (int i = 1; i < 5; ++i)
        q.bids[i] = q.asks[i] = {};
    view->PaintQuotePage();
    const RECT page{0, 0, view->quotePage.width, view->quotePage.height};
    ASSERT_GT(page.bottom, 100);
    auto layOut = [&] {
        std::vector<RECT> dirty;
        EXPECT_TRUE(view->LayOutQuotePage(dirty));
        return dirty;
    };
    EXPECT_TRUE(layOut().empty()) << "nothing changed, nothing redrawn";

    q.bids[0].volume += 7;
    std::vector<RECT> dirty = layOut();
    ASSERT_EQ(dirty.size(), 1u) << "the bid's volume alone";
    EXPECT_LT(dirty[0].bottom - dirty[0].top, 40);
    EXPECT_LT(dirty[0].right - dirty[0].left, page.right);

    q.last = 70010; // the last price and what follows it: change and range, not their labels
    dirty = layOut();
    EXPECT_GE(dirty.size(), 1u);
    EXPECT_LE(dirty.size(), 4u);
    for (const RECT& r : dirty)
        EXPECT_LT(r.bottom - r.top, 40);

    // A run of quotes: prices up and down (colours flip), volumes, a second
    // level that changes the layout and goes again.
    for (int i = 0; i < 40; ++i) {
        q.last = 70000 + ((i * 37) % 21 - 10) * 10;
        q.bids[0].price = q.last - 10, q.asks[0].price = q.last + 10;
        q.bids[0].volume = 1 + (i * 13) % 97, q.asks[0].volume = 1 + (i * 29) % 89;
        q.bids[1] = i >= 10 && i < 20 ? PriceVolume{q.last - 20, 5} : PriceVolume{};
        q.volume += i * 3.0;
        q.high = std::max(int32_t{q.high}, int32_t{q.last});
        layOut();
    }
    const std::vector<COLORREF> afterQuotes = PixelsOf(view->quotePage.dc, page);
    view->quotePage.steps.clear(); // the next layout draws the page whole
    dirty = layOut();
    ASSERT_EQ(dirty.size(), 1u);
    EXPECT_EQ(dirty[0].bottom, page.bottom);
    EXPECT_TRUE(PixelsOf(view->quotePage.dc, page) == afterQuotes);

    // In the running program a quote puts the redrawn items straight onto the window.
    view->MsgPage->Invalidate();
    Pump([&] { return !GetUpdateRect(view->MsgPage->Parent()->Handle(), nullptr, FALSE); }, 5000);
    q.last = 70990;
    q.bids[0].volume = 123;
    view->QuotePageChanged();
    const RECT bounds = view->MsgPage->BoundsRect();
    HDC window = GetDC(view->MsgPage->Parent()->Handle());
    EXPECT_TRUE(PixelsOf(window, page, POINT{bounds.left, bounds.top}) == PixelsOf(view->quotePage.dc, page));
    ReleaseDC(view->MsgPage->Parent()->Handle(), window);
}

TEST_F(SidePanelTest, CurrencyRowOfAForeignFutureSwitchesThePrices)
{
    const STKPTR domestic = Find("cu2602", 2100), foreign = Find("GC2702", 2600);
    ASSERT_TRUE(foreign.IsValid());
    TRendForm* view = OpenPanel(foreign);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(GbkToUtf8(view->nativeCurrency), "美元");
    EXPECT_EQ(GbkToUtf8(view->convertedCurrency), "人民币");
    EXPECT_DOUBLE_EQ(view->conversionFactor, 7.1);
    SetLast(foreign, 26600, 26500);
    view->PaintQuotePage();
    const RECT unit = view->quoteHotRects[17];
    ASSERT_GT(unit.right, unit.left);
    EXPECT_LE(unit.bottom, view->quotePageHeight);
    view->MsgPage->Invalidate();
    GuiTest::DrawPending(page->Handle());
    SaveScreenshot(page->Handle(), "side-panel-currency");

    // A click on the row (even where a click picks prices) switches the unit and picks nothing.
    view->ActivatePane();
    const ScopedGrapPriceMode singleClick(1);
    const POINT mid{(unit.left + unit.right) / 2, (unit.top + unit.bottom) / 2};
    const POINT screen = view->Panel1->ClientToScreen(mid);
    SetCursorPos(screen.x, screen.y);
    frameServices.prices.clear();
    struct Step {
        bool on;
        const char* last;
    } steps[] = {{true, "18886.00"}, {false, "2660.0"}};
    int posted = 0;
    for (const Step& s : steps) {
        view->MsgPageMouseDown(view->MsgPage, mbLeft, TShiftState(), mid.x, mid.y);
        ++posted;
        EXPECT_EQ(view->conversionOn, s.on);
        Pump([&] { return Sent(WM_USER_REINIT_CHART) == posted; }, 30000);
        EXPECT_EQ(Sent(WM_USER_REINIT_CHART), posted);
        SetLast(foreign, 26600, 26500); // the live quote may have arrived meanwhile
        char text[64];
        int colour = 0;
        view->FormatQuoteItem(text, sizeof text, colour, 0);
        EXPECT_STREQ(text, s.last);
        EXPECT_EQ(colour, 21);
        if (s.on) {
            view->MsgPage->Invalidate();
            GuiTest::DrawPending(page->Handle());
            SaveScreenshot(page->Handle(), "side-panel-currency-converted");
        }
    }
    EXPECT_TRUE(frameServices.prices.empty());

    view->Notify(NOTIFY_SHOW, domestic, 0, 0);
    view->PaintQuotePage();
    EXPECT_EQ(view->quoteHotRects[17].right, 0) << "a domestic future has no currency row";
}

TEST_F(SidePanelTest, BondItemsGiveYieldInterestFullPriceAndBasisPoints)
{
    LoadFlexibilityCodes();
    LoadBondsInfo();
    const STKPTR bond = Find("019547", 1000), future = Find("T2603", 2300), copper = Find("cu2602", 2100);
    ASSERT_TRUE(bond.IsValid());
    TRendForm* view = OpenPanel(bond);
    ASSERT_NE(view, nullptr);
    const BondInfoRecord& info = Markets[bond.market]->bondInfo[bond.index];
    ASSERT_TRUE(info.code[0]);
    auto item = [&](int id, int& colour) {
        char text[64];
        colour = 20;
        view->FormatQuoteItem(text, sizeof text, colour, id - 1);
        return std::string(text);
    };
    const double divisor = InstrumentEntry(bond)->priceDivisor;
    int colour = 0;
    // A price above the previous one: the yield falls.
    SetLast(bond, 101500, 101250);
    char expected[64];
    std::snprintf(expected, sizeof expected, "%.4f", CalcBondYieldNow(info, 101500 / divisor) * 100);
    EXPECT_EQ(item(48, colour), expected);
    EXPECT_EQ(colour, 33);
    std::snprintf(expected, sizeof expected, "%.2f", info.accruedInterest);
    EXPECT_EQ(item(49, colour), expected);
    std::snprintf(expected, sizeof expected, "%.*f", InstrumentEntry(bond)->decimals, 101500 / divisor + info.accruedInterest);
    EXPECT_EQ(item(50, colour), expected);
    const std::string bp = item(51, colour);
    EXPECT_EQ(bp[0], '-') << bp;
    EXPECT_EQ(colour, 19);
    // Unchanged: no basis points, the unchanged colour.
    SetLast(bond, 101250, 101250);
    EXPECT_EQ(item(51, colour), "0.000");
    EXPECT_EQ(colour, 20);
    // Without a last price the reference price counts.
    SetLast(bond, 0, 101250);
    std::snprintf(expected, sizeof expected, "%.4f", CalcBondYieldNow(info, 101250 / divisor) * 100);
    EXPECT_EQ(item(48, colour), expected);

    // The bond future's yield is the nominal bond's; an instrument without bond data shows none.
    view->Notify(NOTIFY_SHOW, future, 0, 0);
    SetLast(future, 108000, 108500);
    std::snprintf(expected, sizeof expected, "%.4f",
                  CalcNominalBondYield(BondInfoRecord{}, 108000 / double(InstrumentEntry(future)->priceDivisor)) * 100);
    EXPECT_EQ(item(48, colour), expected);
    EXPECT_EQ(item(51, colour)[0], '+');
    EXPECT_EQ(colour, 21);
    view->Notify(NOTIFY_SHOW, copper, 0, 0);
    for (int id : {48, 49, 50, 51})
        EXPECT_EQ(item(id, colour), "---") << id;
}

// The panel paints no background under the quote page, which copies its
// whole image there: whatever the panel held, a repaint shows what a full
// erase and repaint would, on every tab and at any size.
TEST_F(SidePanelTest, ARepaintShowsTheSamePixelsWhateverThePanelHeldBefore)
{
    TRendForm* view = OpenPanel(Find("cu2602", 2100));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->MsgPage->Opaque);
    ASSERT_GT(view->TabChooser->Tabs()->Count(), 1);
    for (int i = 0; i < view->TabChooser->Tabs()->Count(); ++i) {
        const std::string tab = GbkToUtf8(view->TabChooser->Tabs()->Strings(i));
        Choose(view, tab.c_str());
        GuiTest::DrawPending(view->Handle());
        EXPECT_TRUE(PaintsTheSameOverAnyBackground(view->Panel1)) << tab;
    }
    Choose(view, GbkToUtf8(view->TabChooser->Tabs()->Strings(0)).c_str());
    // The page cut short by the panel, with room to spare below it, and a
    // pane hardly wider than the panel.
    for (const SIZE size : {SIZE{500, 150}, SIZE{500, 700}, SIZE{400, 40}}) {
        view->SetBounds(0, 0, size.cx, size.cy);
        GuiTest::DrawPending(view->Handle());
        ASSERT_TRUE(view->Panel1->Visible()) << size.cx << "x" << size.cy;
        EXPECT_TRUE(PaintsTheSameOverAnyBackground(view->Panel1)) << size.cx << "x" << size.cy;
    }
}

}  // namespace

// A quote for an option or its underlying repaints the facts box of a shown
// option; one for a listed option repaints the option grid of its underlying.
TEST_F(SidePanelTest, AQuoteRepaintsTheFactsAndTheOptionGridItConcerns)
{
    const STKPTR index = Find("000300", 1000);
    TRendForm* view = OpenPanel(index);
    ASSERT_NE(view, nullptr);
    ASSERT_GE(view->optionList.size(), 2u);
    const STKPTR option = view->optionList.front(), other = view->optionList.back();

    Choose(view, "权");
    ASSERT_TRUE(view->StringGrid2->Visible());
    struct GridCase {
        STKPTR instrument;
        uint32_t flags;
        bool repainted;
    } grid[] = {{option, 0x800, true}, {option, 1, true}, {option, 0x10000, false}, {index, 1, false}};
    for (const GridCase& c : grid) {
        ValidateRect(view->StringGrid2->Handle(), nullptr);
        view->Notify(NOTIFY_QUOTE, c.instrument, 0, c.flags);
        EXPECT_EQ(GetUpdateRect(view->StringGrid2->Handle(), nullptr, FALSE) != FALSE, c.repainted)
            << "flags " << std::hex << c.flags;
    }

    view->Notify(NOTIFY_SHOW, option, 0, 0);
    Choose(view, "资");
    ASSERT_TRUE(view->PaintBox1->Visible());
    // The facts box is drawn on the side panel's window: a repaint is its pending update.
    const HWND panel = view->Panel1->Handle();
    struct FactsCase {
        STKPTR instrument;
        uint32_t flags;
        bool repainted;
    } facts[] = {{option, 0x10000, true}, {index, 1, true},  {index, 0x800, false},
                 {other, 0x10000, false}, {option, 0x800, false}};
    for (const FactsCase& c : facts) {
        // Live quotes repaint the panel too: start clean, and run no events until the check.
        ValidateRect(panel, nullptr);
        view->Notify(NOTIFY_QUOTE, c.instrument, 0, c.flags);
        EXPECT_EQ(GetUpdateRect(panel, nullptr, FALSE) != FALSE, c.repainted) << "flags " << std::hex << c.flags;
    }
}

// The status bar: index slots in their colours, the news ticker fed by
// WM_USER+1524 and its double-click, the clock.
#include "marketdata/QuotePackage.h"
#include "shell/SkinnedFrameFixture.h"

#include "foundation/DisplaySettings.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "marketdata/NewsIndex.h"
#include "options/DataCenter.h"
#include "options/SBStockDataCenter.h"
#include "platform/Ini.h"
#include "platform/Text.h"
#include "shell/FrameBars.h"
#include "shell/StatusBar.h"
#include "support/Screenshot.h"
#include "foundation/TimeZoneMgr.h"
#include "pages/MultiViewMain.h"
#include "views/MsgForm.h"

#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <vector>

namespace {

// Checks the status bar from its pure helper functions up to painted pixels. The first tests need
// no window: they cover amount texts, slot hits and headline hits, the last with an item that has
// nothing but a width. The others build a skinned frame with three index slots, write quotes
// straight into the market tables, announce them through RunQuoteRoad or a repaint, and then count
// coloured pixels or paints. Headlines arrive as window messages and are moved by explicit ticker
// steps. Painting is deferred, so Pump has to run before its results are read.
struct Item {
    int width;
};

}  // namespace

TEST(StatusBarFormat, AmountsTakeTheirUnitFromTheAbsoluteValue)
{
    // The unit is chosen before rounding: 99999999 is below 1e8 and stays in 万, where 9999.9999
    // rounds up to 10000.00. From 1e8 it is 亿 and from 1e12 万亿. Amounts below 10000 have no
    // decimals, and a negative amount takes the unit of its positive twin.
    const struct {
        double amount;
        const char* text;
    } cases[] = {
        {2.5e11, "2500.00亿"}, {1.5e12, "1.50万亿"}, {9999, "9999"},      {10000, "1.00万"},
        {-25000, "-2.50万"},   {-3e12, "-3.00万亿"}, {0, "0"},            {99999999, "10000.00万"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GbkToUtf8(FormatStatusAmount(c.amount)), c.text) << c.amount;
}

TEST(StatusBarFormat, ClicksFindTheirSlotAndHeadline)
{
    // Slots are painted 228 pixels apart, but the click areas change 8 pixels before the next slot
    // begins: at 220 = 228 - 8 and at 448 = 456 - 8.
    EXPECT_EQ(StatusSlotAt(0), 0);
    EXPECT_EQ(StatusSlotAt(219), 0);
    EXPECT_EQ(StatusSlotAt(220), 1);
    EXPECT_EQ(StatusSlotAt(447), 1);
    EXPECT_EQ(StatusSlotAt(448), 2);

    // Two headlines of 100 and 50 pixels on a 400-pixel panel scrolled by 400:
    // the first starts at x 0, the second at 130; the gap is split between them.
    const std::deque<Item> items{{100}, {50}};
    // The gap runs from 100 to 130, so its middle, 115, is the first x that belongs to the second
    // headline. That one ends at 180 and keeps the same 15 pixels behind it, so 194 still hits and
    // 195 does not.
    const struct {
        int x, hit;
    } cases[] = {{0, 0}, {114, 0}, {115, 1}, {116, 1}, {180, 1}, {194, 1}, {195, -1}, {399, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(TickerItemAt(items, 400, c.x, 400), c.hit) << c.x;
    // Not scrolled in yet.
    EXPECT_EQ(TickerItemAt(items, 0, 100, 400), -1);
}

class StatusBarTest : public SkinnedFrameTest {
protected:
    void SetUp() override
    {
        // The base set-up creates the frame that the lines below resize and whose timer they stop.
        SkinnedFrameTest::SetUp();
        centre = static_cast<SBStockDataCenter*>(DataCenter::Instance()->GetDataCenter(DataCenter::kStatusBar));
        centre->slotCount = 3;
        centre->slotNames = {u8"上证"_gbk, u8"白糖"_gbk, u8"浦发"_gbk};
        centre->slotInstruments = {Stk(fixture::kStocks, "000001"), Stk(fixture::kFutures, "SR405"),
                                   Stk(fixture::kStocks, "600000")};
        // The styles pick the amount beside the price: in the tests below the first slot shows
        // turnover, the second volume and the third open interest.
        centre->slotStyles = {8, 7, 59};
        // Wide enough for the ticker to have room beside the index slots.
        frame->SetBounds(0, 0, 1400, 700);
        frame->Timer2->SetEnabled(false);  // the test steps the ticker itself
        Pump();
    }
    // Returns a reference into the live market table, so assigning to it changes the quote without
    // telling the frame; a test has to announce the change itself.
    RealQuoteRecord& Quote(STKPTR p) { return Markets[p.market]->quotes[GetCodeRecord(p)->index]; }
    // Counts a status panel's paints while it lives.
    struct PaintCount {
        TStatusPanel* panel;
        // The original handler is kept and still called, so the bar paints as usual while being
        // counted, and the destructor can put it back.
        decltype(panel->OnDrawText) kept;
        int count = 0;
        explicit PaintCount(TStatusPanel* p) : panel(p), kept(p->OnDrawText)
        {
            panel->OnDrawText = [this](TStatusPanel* drawn, HDC dc, const RECT& r) {
                ++count;
                kept(drawn, dc, r);
            };
        }
        ~PaintCount() { panel->OnDrawText = kept; }
        // The installed handler captures this and the destructor restores the original, so a copy
        // would leave the count in the wrong object and unhook the panel too early.
        PaintCount(const PaintCount&) = delete;
        PaintCount& operator=(const PaintCount&) = delete;
    };
    void Headline(const char* utf8)
    {
        const std::string text = Utf8ToGbk(utf8);
        // The headline text follows the fixed part of the record, so the buffer is made larger by
        // the length of the text.
        std::vector<char> bytes(sizeof(NewsHeadlineRecord) + text.size(), '\0');
        auto* record = reinterpret_cast<NewsHeadlineRecord*>(bytes.data());
        record->category = 2;
        std::memcpy(record->text, text.c_str(), text.size() + 1);
        // SendMessage returns after the frame has handled the record, so a local buffer lives long
        // enough.
        SendMessage(frame->Handle(), WM_USER_NEWS_HEADLINE, 0, reinterpret_cast<LPARAM>(record));
    }
    void DoubleClickAt(TControl* panel, int x, bool pump = true)
    {
        const POINT at = panel->ClientToScreen(POINT{x, panel->Height() / 2});
        // The double-click event carries no coordinates, so the place is conveyed through the
        // cursor position. It is set in screen coordinates, at half the panel's height.
        SetCursorPos(at.x, at.y);
        panel->OnDblClick(panel);
        // A caller that wants to look at a message the double-click has queued passes false, as
        // pumping would deliver it.
        if (pump)
            Pump();
    }
    static int CountLight(HWND window, const RECT& r)
    {
        HDC dc = GetDC(window);
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                const COLORREF c = GetPixel(dc, x, y);
                // Light means that the three channels add up to more than 450, an average above
                // 150. This catches the smoothed edges of text, which have no single exact colour.
                n += GetRValue(c) + GetGValue(c) + GetBValue(c) > 450;
            }
        ReleaseDC(window, dc);
        return n;
    }
    SBStockDataCenter* centre = nullptr;
};

TEST_F(StatusBarTest, IndexSlotsPaintRisingFallingAndAmountsInTheirColours)
{
    RealQuoteRecord& index = Quote(centre->slotInstruments[0]);
    index.prevClose = 300000;
    index.last = 301234;
    index.turnover = 2.5e11;
    RealQuoteRecord& sugar = Quote(centre->slotInstruments[1]);
    // The future gets both a settlement and a closing price, so its missing last price is not
    // mixed up with a missing reference price.
    sugar.prevSettlement = 6000;
    sugar.prevClose = 6000;
    sugar.last = kInvalidPrice;  // missing: 0.00 and green
    sugar.volume = 123456;
    NameTableEntry* bank = GetCodeRecord(centre->slotInstruments[2]);
    // The name table entry belongs to the market data and is changed in place, so the divisor is
    // saved here and restored further down.
    const uint32_t divisor = bank->priceDivisor;
    bank->priceDivisor = 0;  // drawn with 1000
    Quote(centre->slotInstruments[2]).last = 10500;
    Quote(centre->slotInstruments[2]).prevClose = 10500;
    Quote(centre->slotInstruments[2]).openInterest = 42;

    frame->StatusBar->SetVisible(true);
    frame->Panel2->Repaint();
    Pump();
    HWND panel = frame->Panel2->Handle();
    const int h = frame->Panel2->Height();
    // Within a slot the price is looked for from x 40 to 149 and the amount from 150 to 220; the
    // other slots add 228 or 456. Only exact colour matches count, so the limit of 20 pixels is
    // far below the size of the text.
    EXPECT_GT(CountColour(panel, RECT{40, 0, 149, h}, frame->statusTextRed), 20);
    EXPECT_EQ(CountColour(panel, RECT{40, 0, 149, h}, frame->statusTextGreen), 0);
    EXPECT_GT(CountColour(panel, RECT{150, 0, 220, h}, frame->statusTextYellow), 20);
    EXPECT_GT(CountColour(panel, RECT{228 + 40, 0, 228 + 149, h}, frame->statusTextGreen), 20);
    EXPECT_EQ(CountColour(panel, RECT{228 + 40, 0, 228 + 149, h}, frame->statusTextRed), 0);
    // Unchanged: the plain text colour, neither red nor green.
    EXPECT_EQ(CountColour(panel, RECT{456 + 40, 0, 456 + 149, h}, frame->statusTextRed), 0);
    EXPECT_EQ(CountColour(panel, RECT{456 + 40, 0, 456 + 149, h}, frame->statusTextGreen), 0);
    EXPECT_GT(CountColour(panel, RECT{456 + 40, 0, 456 + 149, h}, frame->statusText), 20);
    // The separator is the last pixel column of the first slot, 227, just before the second slot
    // starts at 228.
    EXPECT_GT(CountColour(panel, RECT{227, 0, 228, h}, frame->statusCol), 5);  // the separator
    EXPECT_FALSE(SaveScreenshot(frame->Handle(), "status-bar-slots").empty());
    bank->priceDivisor = divisor;

    // A double-click on the middle slot shows its instrument in a trend pane.
    AddPanes(1, nullptr, kRecordingKind);
    frame->Page()->SetActivePane(panes[0]);
    // x 300 lies between 220 and 447 and therefore belongs to the middle slot.
    DoubleClickAt(frame->Panel2, 300);
    ASSERT_NE(frame->Page()->ActivePane, nullptr);
    EXPECT_EQ(frame->Page()->ActivePane->Attr.ViewKind, 0x1001);
    EXPECT_EQ(frame->Page()->ActivePane->Attr.Instrument, centre->slotInstruments[1]);
}

TEST_F(StatusBarTest, ABurstOfSlotQuotesPaintsTheSlotsOnceWithTheNextPaint)
{
    frame->StatusBar->SetVisible(true);
    Pump();
    PaintCount counted(frame->Panel2);
    int& paints = counted.count;
    RealQuoteRecord& index = Quote(centre->slotInstruments[0]);
    index.prevClose = 300000;
    // The quotes come without a pump between them, so they may only mark the slots as outdated. An
    // immediate paint would already show in the count of 0 below, and one paint per quote in the
    // count of 1 after the pump.
    for (int i = 0; i < 20; ++i) {
        index.last = 300000 + i;
        frame->RunQuoteRoad(centre->slotInstruments[0], CHG_LAST, true);
    }
    EXPECT_EQ(paints, 0);
    Pump();
    EXPECT_EQ(paints, 1);
    // The last of the burst is what the slot shows: rising, red.
    const int h = frame->Panel2->Height();
    // The last price of the burst is 300019 against a close of 300000. The first quote equals the
    // close, so red also proves that the slot does not show the start of the burst.
    EXPECT_GT(CountColour(frame->Panel2->Handle(), RECT{40, 0, 149, h}, frame->statusTextRed), 20);

    // A quote of an instrument that no slot shows paints nothing.
    frame->RunQuoteRoad(Stk(fixture::kFutures, "SR409"), CHG_LAST, true);
    Pump();
    EXPECT_EQ(paints, 1);
}

// A slot paints again only for a quote that changes what it shows, and what
// it then shows is what a whole repaint shows.
TEST_F(StatusBarTest, ASlotQuotePaintsOnlyWhenItChangesTheSlotsFigures)
{
    frame->StatusBar->SetVisible(true);
    RealQuoteRecord& index = Quote(centre->slotInstruments[0]);  // turnover slot
    RealQuoteRecord& sugar = Quote(centre->slotInstruments[1]);  // volume slot
    RealQuoteRecord& bank = Quote(centre->slotInstruments[2]);   // open-interest slot
    index.prevClose = 300000;
    index.last = 300000;
    index.turnover = 2.5e11;
    sugar.volume = 1000;
    bank.openInterest = 42;
    // The starting figures are painted before the counter exists, so that the first case, an
    // unchanged quote, has something to be compared with and counts nothing of its own.
    frame->Panel2->Repaint();
    Pump();
    PaintCount counted(frame->Panel2);
    int& paints = counted.count;
    HWND panel = frame->Panel2->Handle();
    const int w = frame->Panel2->Width(), h = frame->Panel2->Height();
    // Takes a copy of the whole panel, so that a partial paint can be compared with a full one
    // pixel by pixel.
    auto pixels = [&] {
        std::vector<COLORREF> all;
        HDC dc = GetDC(panel);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                all.push_back(GetPixel(dc, x, y));
        ReleaseDC(panel, dc);
        return all;
    };
    struct Case {
        const char* what;
        int slot;
        std::function<void()> change;
        bool paints;
    };
    // The cases run in this order and build on one another. Turnover goes from 2500.00亿 to
    // 2600.00亿, which shows, and then grows by 1000, far less than a hundredth of 亿. In the last
    // case the price returns to 300000, but it must paint, because the slot was showing 300100.
    const Case cases[] = {
        {"the same quote again", 0, [] {}, false},
        {"a new last price", 0, [&] { index.last = 300100; }, true},
        {"a new reference price", 0, [&] { index.prevClose = 299000; }, true},
        {"the turnover in the shown hundredths", 0, [&] { index.turnover = 2.6e11; }, true},
        {"the turnover below them", 0, [&] { index.turnover += 1000; }, false},
        {"a bid, which no slot shows", 0, [&] { index.bids[0].price = 299900; }, false},
        {"the volume of a turnover slot", 0, [&] { index.volume += 50; }, false},
        {"the volume of a volume slot", 1, [&] { sugar.volume = 2000; }, true},
        {"the open interest of a volume slot", 1, [&] { sugar.openInterest = 9; }, false},
        {"the open interest of its slot", 2, [&] { bank.openInterest = 43; }, true},
        {"a price back to an earlier one", 0, [&] { index.last = 300000; }, true},
    };
    for (const Case& c : cases) {
        // The full repaint at the end of a round is counted too, so the count restarts here.
        paints = 0;
        c.change();
        // The same 0 is passed as change flags in all cases, so the decision to paint has to come
        // from comparing the figures.
        frame->RunQuoteRoad(centre->slotInstruments[c.slot], 0, true);
        Pump();
        EXPECT_EQ(paints, c.paints ? 1 : 0) << c.what;
        // The picture after the partial paint is taken before the full repaint replaces it; a slot
        // that was wrongly skipped or half painted would differ.
        const std::vector<COLORREF> shown = pixels();
        frame->Panel2->Repaint();
        Pump();
        EXPECT_TRUE(shown == pixels()) << c.what << ": the slots differ from a whole repaint";
    }
}

// A digit name ("300") in the installed font is wider than the skin's
// spacing assumes: the price moves right and never runs into the name.
TEST_F(StatusBarTest, APriceNeverRunsIntoALongSlotName)
{
    centre->slotNames[0] = "300";
    RealQuoteRecord& index = Quote(centre->slotInstruments[0]);
    index.prevClose = 38000000;
    index.last = 38571000; // rising: red
    frame->StatusBar->SetVisible(true);
    frame->Panel2->Repaint();
    Pump();
    HWND panel = frame->Panel2->Handle();
    const int h = frame->Panel2->Height();
    int nameEnd = -1, priceStart = -1;
    // Goes through the name and price area one column at a time. nameEnd keeps the last column in
    // the name's colour, priceStart the first red one; this works because the rising price has a
    // colour of its own.
    for (int x = 0; x < 149; ++x) {
        if (CountColour(panel, RECT{x, 0, x + 1, h}, frame->statusText) > 0)
            nameEnd = x;
        if (CountColour(panel, RECT{x, 0, x + 1, h}, frame->statusTextRed) > 0 && priceStart < 0)
            priceStart = x;
    }
    ASSERT_GE(nameEnd, 0);
    ASSERT_GE(priceStart, 0);
    // The + 1 demands at least one free column between name and price, not merely that they do not
    // overlap.
    EXPECT_GT(priceStart, nameEnd + 1);
}

TEST_F(StatusBarTest, HeadlinesScrollInAndTheFirstMakesWayForTheNext)
{
    Headline("央行下调存款准备金率");
    Headline("白糖期货夜盘收涨");
    ASSERT_EQ(frame->newsTicker.Size(), 2u);
    EXPECT_EQ(GbkToUtf8(frame->newsTicker[0].text), "央行下调存款准备金率");
    EXPECT_GT(frame->newsTicker[0].width, 100);

    const int width = frame->Panel1->Width();
    const int first = frame->newsTicker[0].width;
    // A step moves the text by one pixel, so after 200 steps the first headline begins 200 pixels
    // from the right edge.
    for (int i = 0; i < 200; ++i)
        frame->StepNewsTicker();
    EXPECT_EQ(frame->newsTicker.Scroll(), 200);
    frame->Panel1->Repaint();
    Pump();
    // The text is smoothed: count the light pixels it leaves on the dark bar.
    EXPECT_GT(CountLight(frame->Panel1->Handle(), RECT{width - 200, 0, width, frame->Panel1->Height()}), 40);
    // Everything left of the text must still be dark; the 10 pixels in between leave room for
    // smoothed edges.
    EXPECT_EQ(CountLight(frame->Panel1->Handle(), RECT{0, 0, width - 210, frame->Panel1->Height()}), 0);
    EXPECT_FALSE(SaveScreenshot(frame->Handle(), "status-bar-ticker").empty());

    // The first headline has left the panel when the scroll reaches its width plus the panel's.
    for (int i = 200; i < first + width; ++i)
        frame->StepNewsTicker();
    ASSERT_EQ(frame->newsTicker.Size(), 1u);
    EXPECT_EQ(GbkToUtf8(frame->newsTicker[0].text), "白糖期货夜盘收涨");
    // The next headline starts 30 pixels behind the end of the first. Removing the first takes its
    // width and that gap off the scroll, (first + width) - (first + 30) = width - 30, so the
    // second does not jump.
    EXPECT_EQ(frame->newsTicker.Scroll(), width - 30);

    // The last headline keeps running through from the right edge.
    for (int i = width - 30; i < frame->newsTicker[0].width + width; ++i)
        frame->StepNewsTicker();
    EXPECT_EQ(frame->newsTicker.Size(), 1u);
    // A lone headline is not removed when it has run out; the scroll returns to 0 and it enters
    // again from the right.
    EXPECT_EQ(frame->newsTicker.Scroll(), 0);
}

TEST_F(StatusBarTest, TheTickerTimerRestsWithoutHeadlinesAndAHeadlineWakesIt)
{
    frame->Timer2->SetEnabled(true);
    // With nothing to scroll the timer goes to rest by itself although it stays enabled, so the
    // test waits for that state first.
    ASSERT_TRUE(GuiTest::PumpUntil([&] { return frame->Timer2->Resting(); }, 30000));
    Headline("央行下调存款准备金率");
    EXPECT_FALSE(frame->Timer2->Resting());
    EXPECT_TRUE(GuiTest::PumpUntil([&] { return frame->newsTicker.Scroll() >= 3; }, 30000)) << "the headline scrolls in";
    EXPECT_FALSE(frame->Timer2->Resting()) << "a headline keeps running through";

    // A closed frame's timer stays off whatever comes.
    frame->Timer2->SetEnabled(false);
    const int scroll = frame->newsTicker.Scroll();
    Headline("白糖期货夜盘收涨");
    GuiTest::PumpTimerTurns(30, 3);  // the ticker timer's interval
    EXPECT_EQ(frame->newsTicker.Scroll(), scroll);
}

TEST_F(StatusBarTest, TickerDoubleClickNeedsAnAddressAndPicksTheHeadline)
{
    AddPanes(1, nullptr, kRecordingKind);
    frame->Page()->SetActivePane(panes[0]);
    Headline("央行下调存款准备金率");
    // After 40 steps the headline covers the last 40 pixels of the panel, so a click 20 pixels
    // from the right edge hits it.
    for (int i = 0; i < 40; ++i)
        frame->StepNewsTicker();
    const int width = frame->Panel1->Width();

    // Web news on and no address: nothing at all.
    DoubleClickAt(frame->Panel1, width - 20);
    EXPECT_EQ(frame->Page()->ActivePane->Attr.ViewKind, kRecordingKind);

    WritePrivateProfileString("News", "WebNews", "0", "../cfg/Setting.ini");
    // The setting was written to the file directly, and the value used by the double-click above
    // may still be cached.
    ConfigureMgr::Instance()->ClearCaches();
    NewsIndexRecord record{};
    // The lowest bit is the mark and the kind sits above it, so 5 << 1 is kind 5 without a mark.
    // The kind comes back below as wParam and the number 77 as lParam.
    record.kindAndMark = 5u << 1;
    record.number = 77;
    // The title equals the ticker text, which is what links a headline without an address of its
    // own to its entry in the index.
    std::strcpy(record.title, GbkLiteral(u8"央行下调存款准备金率").c_str());
    NewsIndex.Add(record);
    DoubleClickAt(frame->Panel1, width - 20, false);
    TMultiViewChild* news = frame->Page()->ActivePane;
    ASSERT_NE(news, nullptr);
    EXPECT_EQ(news->Attr.ViewKind, 0x2003);
    MSG m{};
    // The message is taken from the queue before the news pane can handle it, which is why the
    // double-click above did not pump.
    ASSERT_TRUE(PeekMessage(&m, news->Handle(), WM_USER_NEWS_SELECT, WM_USER_NEWS_SELECT, PM_REMOVE));
    EXPECT_EQ(m.wParam, 5u);
    EXPECT_EQ(m.lParam, 77);
    // Stored here, so that nothing is left to write once the test folder is gone.
    std::filesystem::create_directories(dir.Path("data/info"));
    EXPECT_TRUE(NewsIndex.Save());
}

TEST_F(StatusBarTest, HeadlinesJoinTheTopOfTheNewsListsOfTheirCategory)
{
    auto addNews = [this](int type) {
        TMultiViewMain* page = frame->Page();
        VIEW_ATTR_15 attr;
        MakeDefaultViewAttr(0x2003, &attr);
        // The new pane is split off the last one on the page. If it is not a news pane the cast
        // gives null, which the assertion after the three calls reports.
        auto* news = dynamic_cast<TMsgForm*>(
            page->SplitPane(page->Panes.GetAt(page->Panes.GetSize() - 1)->Node, &attr, 0.5f, 1));
        if (news) {
            news->currentType = type;
            news->NewsList->Items()->Add("older");
            // rowIds runs parallel to the rows of the list, so the older row gets an id as well;
            // otherwise the two would be out of step from the start.
            news->rowIds.push_back(1);
        }
        return news;
    };
    TMsgForm* all = addNews(0);
    TMsgForm* sugar = addNews(3);
    TMsgForm* other = addNews(4);
    ASSERT_TRUE(all && sugar && other);

    const std::string text = u8"白糖期货收涨"_gbk;
    std::vector<char> bytes(sizeof(NewsHeadlineRecord) + text.size(), '\0');
    auto* record = reinterpret_cast<NewsHeadlineRecord*>(bytes.data());
    record->category = 7;  // type 3 with its mark bit
    // The time stands above bit 20 and the date below it: 930 is 09:30 and 260315 is the 15th of
    // March. The date fits, as 20 bits hold values up to 1048575.
    record->stamp = (930u << 20) | 260315u;
    record->id = 4711;
    std::memcpy(record->text, text.c_str(), text.size() + 1);
    SendMessage(frame->Handle(), WM_USER_NEWS_HEADLINE, 0, reinterpret_cast<LPARAM>(record));

    // The expected time goes through the same conversion as the displayed one, so the test does
    // not depend on the time zone that is set.
    const BarTime shown = CReferMgr::Instance().UtcToReferTime(MakeBarTime(0, 3, 15, 9, 30));
    char line[128];
    std::snprintf(line, sizeof line, "  %2d/%02d %2d:%02d %s", BarTimeMonth(shown), BarTimeDay(shown),
                  BarTimeHour(shown), BarTimeMinute(shown), text.c_str());
    for (TMsgForm* news : {all, sugar}) {
        ASSERT_EQ(news->NewsList->Items()->Count(), 2);
        EXPECT_EQ(news->NewsList->Items()->Strings(0), line);
        // The new id has to go to the front together with its row, ahead of the older 1. Type 0
        // takes headlines of any category and type 3 its own, while the pane of type 4 below keeps
        // its single row.
        EXPECT_EQ(news->rowIds, (std::vector<int>{4711, 1}));
    }
    EXPECT_EQ(other->NewsList->Items()->Count(), 1);
    // Although two lists took the headline, the ticker receives it once.
    EXPECT_EQ(frame->newsTicker.Size(), 1u);
}

// Drawn lines and zone statistics on K-lines that quote-sim served and a data
// series loaded: a chart frame of candles with every line kind placed by
// mouse clicks, and the statistics of a stretch of those bars.
#include "LineFrame.h"
#include "ModalDriver.h"
#include "SimKLineFixture.h"
#include "charts/dialogs/ZoneStatDlg.h"
#include "charts/lines/TextLineDlg.h"
#include "controls/XPButton.h"
#include "controls/XPEdit.h"
#include "controls/XPUpDown.h"
#include "foundation/TimeZoneMgr.h"
#include "marketdata/MarketLookup.h"
#include "platform/Text.h"
#include "support/Screenshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// Draws a grid of small candle charts and places one line of each listed kind in its own cell by
// the clicks a user would make, then checks zone statistics over the same bars. The fixture loads
// the bars and keeps a list of their times in step with them. CandleFrame works out one price
// scale for the last bars, hands each cell's context to a line and paints the candles under it.
// Candles have to be painted before the line, since they are filled in solid and would cover it.
constexpr int kColumns = 6, kRows = 5, kCellWidth = 230, kCellHeight = 170;
// The chart shows this many bars from the end of the series, so the series must hold at least as
// many.
constexpr int kShown = 31;

// Where each kind is clicked, as fractions of its cell's area.
struct Clicks {
    int kind;
    double x0, y0, x1, y1;
};
// Fractions run from the area's left and top, so a larger y is a lower price. In the first cell
// the area is 220 by 146 pixels from (4, 20), and (0.5, 0.4) becomes the point (114, 78). Kinds
// with one anchor have 0, 0 as their second point, which is not used.
constexpr Clicks kClicks[] = {
    {1, 0.2, 0.7, 0.5, 0.4},    {2, 0.2, 0.8, 0.7, 0.3},    {3, 0.15, 0.6, 0.45, 0.45}, {4, 0.4, 0.5, 0.55, 0.2},
    {5, 0.3, 0.6, 0.6, 0.02},  {6, 0.3, 0.15, 0.6, 0.8},   {7, 0.2, 0.8, 0.5, 0.4},    {8, 0.25, 0.3, 0.7, 0.75},
    {9, 0.1, 0.9, 0.3, 0.6},    {10, 0.05, 0.5, 0, 0},      {11, 0.1, 0.5, 0.25, 0.5},  {12, 0.1, 0.9, 0.35, 0.6},
    {13, 0.1, 0.5, 0.8, 0.5},   {14, 0.1, 0.5, 0.6, 0.5},   {15, 0.15, 0.35, 0, 0},     {16, 0.5, 0.6, 0, 0},
    {17, 0.5, 0.4, 0, 0},       {20, 0.5, 0.5, 0, 0},       {21, 0.5, 0.5, 0, 0},       {22, 0.5, 0.5, 0, 0},
    {23, 0.5, 0.5, 0, 0},       {24, 0.3, 0.45, 0, 0},      {25, 0.45, 0.5, 0, 0},      {26, 0.2, 0.8, 0, 0},
    {27, 0.2, 0.2, 0, 0},       {29, 0.3, 0.1, 0.6, 0.9},
};

// A chart frame of our own: candles of the last bars in each cell.
class CandleFrame {
public:
    CandleFrame(HDC dc, STKPTR p, const std::vector<KLineBar>& bars, std::vector<BarTime>& times)
        : dc_(dc), p_(p), bars_(bars), times_(times)
    {
        const NameTableEntry* e = GetCodeRecord(p);
        // Raw bar prices are whole numbers that have to be divided to give real prices. Without a
        // record, or with a divisor of zero, they are taken as they are.
        divisor_ = e && e->priceDivisor ? e->priceDivisor : 1;
        const int first = int(bars.size()) - kShown;
        double low = 1e300, high = -1e300;
        for (int i = first; i < int(bars.size()); ++i) {
            low = std::min(low, bars[size_t(i)].low / divisor_);
            high = std::max(high, bars[size_t(i)].high / divisor_);
        }
        // 8 percent of the range is left free above and below, so the highest and lowest wick do
        // not touch the border. Row divides by this range, so the shown bars must not all have one
        // single price.
        const double margin = (high - low) * 0.08;
        min_ = low - margin;
        max_ = high + margin;
    }

    CLineContext Cell(int column, int row) const
    {
        const int x = column * kCellWidth, y = row * kCellHeight;
        // The 20 pixels at the top leave room for the title, which PaintCell writes 17 pixels
        // above the area.
        const RECT area{x + 4, y + 20, x + kCellWidth - 6, y + kCellHeight - 4};
        const int n = int(bars_.size());
        return CLineContext(0, p_, times_.data(), n, bars_.data(), n, n - kShown, kShown, area, min_, max_, 5, 2);
    }

    void PaintCell(const CLineContext& c, const char8_t* title) const
    {
        const RECT& r = c.Area;
        HPEN frame = CreatePen(PS_SOLID, 1, 0x404040);
        HGDIOBJ old = SelectObject(dc_, frame);
        // The border runs one pixel outside the area, so it does not mix with lines that reach the
        // area's edge.
        MoveToEx(dc_, r.left - 1, r.top - 1, nullptr);
        LineTo(dc_, r.right, r.top - 1);
        LineTo(dc_, r.right, r.bottom);
        LineTo(dc_, r.left - 1, r.bottom);
        LineTo(dc_, r.left - 1, r.top - 1);
        SelectObject(dc_, old);
        DeleteObject(frame);
        for (int k = 0; k < kShown; ++k) {
            const KLineBar& b = bars_[size_t(c.FirstBar + k)];
            // A bar that closes where it opened counts as rising.
            const bool rise = b.close >= b.open;
            const COLORREF color = rise ? ColorTable[2] : ColorTable[1];
            HPEN pen = CreatePen(PS_SOLID, 1, color);
            old = SelectObject(dc_, pen);
            const int x = c.BarCentre(k);
            MoveToEx(dc_, x, Row(c, b.high), nullptr);
            // LineTo leaves out its end point. One row more makes the wick include its low, and a
            // bar with equal high and low still gets a pixel.
            LineTo(dc_, x, Row(c, b.low) + 1);
            HBRUSH brush = CreateSolidBrush(color);
            // The higher price is the smaller row, so the larger of open and close gives the top.
            // FillRect leaves out the right and bottom edge: x - 2 to x + 3 paints five columns,
            // and the extra row keeps a body with equal open and close visible.
            RECT body{x - 2, Row(c, std::max(b.open, b.close)), x + 3, Row(c, std::min(b.open, b.close)) + 1};
            FillRect(dc_, &body, brush);
            DeleteObject(brush);
            SelectObject(dc_, old);
            DeleteObject(pen);
        }
        HFONT font = CreateFont(-12, 0, 0, 0, 400, 0, 0, 0, 1, 0, 0, 0, 0, u8"宋体"_gbk.c_str());
        old = SelectObject(dc_, font);
        SetBkMode(dc_, TRANSPARENT);
        SetTextColor(dc_, 0xC0C0C0);
        const std::string text = GbkLiteral(title);
        TextOut(dc_, r.left, r.top - 17, text.c_str(), int(text.size()));
        SelectObject(dc_, old);
        DeleteObject(font);
    }

private:
    int Row(const CLineContext& c, int32_t raw) const
    {
        // The lowest price of the scale falls on the area's bottom and the highest on its top. The
        // 0.5 rounds the distance to the nearest pixel.
        return c.Area.bottom - int((raw / divisor_ - min_) * (c.Area.bottom - c.Area.top) / (max_ - min_) + 0.5);
    }
    HDC dc_;
    STKPTR p_;
    // References, not copies: the fixture's vectors must outlive the frame and keep their size
    // while it is in use.
    const std::vector<KLineBar>& bars_;
    std::vector<BarTime>& times_;
    double divisor_ = 1, min_ = 0, max_ = 1;
};

class LinesOnSimChartTest : public SimKLineTest {
protected:
    void SetUp() override
    {
        SimKLineTest::SetUp();
        // A failed ASSERT in the base class only leaves that function. Without this check the
        // set-up would go on without the data it needs.
        if (HasFatalFailure())
            return;
        cmx = market.FindMarket(2100);
        instrument = STKPTR(cmx, 0, 0);
        ASSERT_TRUE(LoadBars(instrument, AGENT_DAY_BARS, 1, bars));
        ASSERT_GT(bars.size(), size_t(kShown));
        for (const KLineBar& b : bars)
            times.push_back(b.time);
        ColorTable[0] = 0x000000;
        ColorTable[34] = 0x00FFFF;
        ColorTable[2] = 0x3030FF;
        ColorTable[1] = 0x30C030;
    }
    int cmx = 0;
    STKPTR instrument;
    std::vector<KLineBar> bars;
    std::vector<BarTime> times;
};

TEST_F(LinesOnSimChartTest, EveryKindIsPlacedByClicksAndPaintedOverTheCandles)
{
    TestWindow chart;
    chart.Create(WS_POPUP | WS_VISIBLE, 0, 0, kColumns * kCellWidth, kRows * kCellHeight);
    // The window's own painting is finished first. A later paint message could otherwise wipe out
    // what is drawn straight onto its device context.
    GuiTest::DrawPending(chart.hwnd);
    HDC dc = GetDC(chart.hwnd);
    RECT all{0, 0, kColumns * kCellWidth, kRows * kCellHeight};
    HBRUSH back = CreateSolidBrush(ColorTable[0]);
    FillRect(dc, &all, back);
    DeleteObject(back);
    CandleFrame frame(dc, instrument, bars, times);

    std::vector<std::unique_ptr<TLine>> lines;
    int cell = 0;
    for (const Clicks& c : kClicks) {
        SCOPED_TRACE(c.kind);
        const CLineContext context = frame.Cell(cell % kColumns, cell / kColumns);
        ++cell;
        frame.PaintCell(context, c.kind == 29 ? LineToolHint(29) : LineDisplayName(c.kind));
        std::unique_ptr<TLine> line(CreateLineObject(c.kind));
        ASSERT_TRUE(line);
        line->SetContext(context);
        const RECT& r = context.Area;
        auto at = [&](double fx, double fy) {
            return POINT{r.left + int(fx * (r.right - r.left)), r.top + int(fy * (r.bottom - r.top))};
        };
        const POINT a = at(c.x0, c.y0), b = at(c.x1, c.y1);
        if (c.kind == LK_TEXT) {
            // Clicking a text line opens a modal dialog, and Click does not return until it is
            // closed. The driver that types and confirms must therefore exist before the click.
            ModalDriver<TTextLineDlg> typing([](TTextLineDlg* d) {
                d->Edit1->SetText(u8"压力位 Resistance"_gbk);
                d->Button1->Click();
            });
            ASSERT_TRUE(line->Click(a.x, a.y, dc));
        } else {
            ASSERT_TRUE(line->Click(a.x, a.y, dc));
        }
        if (line->AnchorCount == 2) {
            // The first click fixes one anchor only, so the line is still being placed. State
            // becomes 1 once the second click has set the other anchor.
            EXPECT_EQ(line->State, 0);
            // Two moves, by way of the middle, make the line replace a picture of itself at least
            // once before it is fixed.
            line->Drag((a.x + b.x) / 2, (a.y + b.y) / 2, dc);
            line->Drag(b.x, b.y, dc);
            ASSERT_TRUE(line->Click(b.x, b.y, dc));
        }
        EXPECT_EQ(line->State, 1);
        for (int i = 0; i < line->AnchorCount; ++i) {
            EXPECT_EQ(line->Anchors[i].Set, 1);
            // Anchors carry the time of a bar, and the clicks are inside the cell, so none may lie
            // before the first shown bar.
            EXPECT_GE(line->Anchors[i].Time, times[size_t(context.FirstBar)]);
        }
        EXPECT_EQ(line->HitTest(POINT{line->Anchors[0].x, line->Anchors[0].y}), 0);
        lines.push_back(std::move(line));
    }
    // The first line hovered: shown with its handles.
    lines[0]->Redraw(dc, false);
    lines[0]->Draw(dc, true);
    ReleaseDC(chart.hwnd, dc);
    EXPECT_FALSE(SaveScreenshot(chart.hwnd, "charts-line-kinds").empty());
}

TEST_F(LinesOnSimChartTest, ZoneStatisticsOverServedBarsSendTheRangeAndStep)
{
    TestWindow chart;
    chart.Create();
    int count = int(bars.size());
    const CReferMgr& zones = CReferMgr::Instance();
    const BarTime start = zones.MarketToReferTime(cmx, bars[150].time);
    const BarTime end = zones.MarketToReferTime(cmx, bars[170].time);
    // The end is passed before the start. Both are in reference time, converted from the bars'
    // market time, and the dialog has to find its way back to the indices 150 and 170.
    TZoneStatDlg d(nullptr, chart.hwnd, &count, end, start, bars.data(), times.data(), AGENT_DAY_BARS, instrument);
    EXPECT_EQ(d.FirstIndex, 150);
    EXPECT_EQ(d.LastIndex, 170);
    EXPECT_EQ(GbkToUtf8(d.CountLabel->Caption()), "共21个");
    EXPECT_EQ(GbkToUtf8(d.AmountLabel->Caption()), "仓差") << "a futures market";
    EXPECT_EQ(d.Values[5]->Text(),
              std::to_string(int64_t(bars[170].openInterest) - int64_t(bars[150].openInterest)));
    // One step back moves the end from bar 170 to 169. Both ends count, so 21 bars become 20.
    d.XPUpDown2->Step(btPrev);
    EXPECT_EQ(GbkToUtf8(d.CountLabel->Caption()), "共20个");
    std::vector<std::pair<WPARAM, LPARAM>> posted;
    GuiTest::PumpUntil([&] {
        // The condition is run again and again while messages are pumped, and each time it reads
        // the whole log. Without emptying the list, earlier finds would be counted twice.
        posted.clear();
        for (const auto& e : chart.log)
            if (e.msg == WM_USER_ZONE_STATISTICS)
                posted.emplace_back(e.wParam, e.lParam);
        return posted.size() >= 2;
    }, 5000);
    ASSERT_EQ(posted.size(), 2u);
    // The first message comes from building the dialog, the second from the step. They carry the
    // bars' own market times and not the reference times passed in.
    EXPECT_EQ(posted[0], std::make_pair(WPARAM(bars[150].time), LPARAM(bars[170].time)));
    EXPECT_EQ(posted[1], std::make_pair(WPARAM(bars[150].time), LPARAM(bars[169].time)));
    d.Show();
    GuiTest::DrawPending(d.Handle());
    EXPECT_FALSE(SaveScreenshot(d.Handle(), "charts-zone-statistics-quote-sim").empty());
    d.Hide();
}

} // namespace

// The logged-in main frame over quote-sim with the shipped pages and theme,
// its clock stopped at a chosen time of the simulated day, and the texts a
// view paints read back through the platform's text capture.
#pragma once

#include "integration/FrameFixture.h"

#include "foundation/ConfigureMgr.h"
#include "foundation/DisplaySettings.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "pages/MultiViewMain.h"
#include "pages/ViewAttr.h"
#include "pages/ViewFactory.h"
#include "platform/Text.h"
#include "platform/TextCapture.h"
#include "platform/Time.h"
#include "platform/Win.h"
#include "support/Screenshot.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

namespace figures {

// A run of a view's figures at one clock time on one screen; named by its
// screenshot, so that a test's name stays the same from build to build.
struct ScreenRun {
    int minutes, width, height;
    const char* shot;
};
inline void PrintTo(const ScreenRun& r, std::ostream* os) { *os << r.shot; }

// The times the suite reads the market at, in minutes of the simulated clock:
// the stock markets' morning with the futures in their night session, and
// the futures' day session with the stock markets closed after their day.
constexpr int kNight = 45;
constexpr int kDay = 300;

// A price of the simulator's records as a trader reads it: in the
// instrument's decimals.
inline std::string Price(int32_t raw, const sim::SimInstrument& in)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", in.decimals, static_cast<double>(raw) / in.divisor);
    return text;
}

inline std::string Fixed(double v, int decimals)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

// The calendar date `days` after a yyyymmdd, as "mm-dd".
inline std::string MonthDay(uint32_t yyyymmdd, int days)
{
    using namespace std::chrono;
    const year_month_day d{sys_days{year_month_day{year(int(yyyymmdd / 10000)), month(yyyymmdd / 100 % 100),
                                                   day(yyyymmdd % 100)}} +
                           std::chrono::days{days}};
    char t[8];
    std::snprintf(t, sizeof t, "%02u-%02u", unsigned(d.month()), unsigned(d.day()));
    return t;
}

// 1.64亿, 3520.17万: an amount as every amount cell shows it.
inline std::string Amount(double v)
{
    const double a = std::fabs(v);
    if (a >= 1e12)
        return Fixed(v / 1e12, 2) + "万亿";
    if (a >= 1e8)
        return Fixed(v / 1e8, 2) + "亿";
    if (a >= 1e4)
        return Fixed(v / 1e4, 2) + "万";
    return Fixed(v, 2);
}

// A cell's text without the blanks a fixed-width format pads it with.
inline std::string Trim(const std::string& s)
{
    const size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// One line of a failure: what a row shows and what the records give, if any.
inline std::string Mismatch(const std::string& row, const std::vector<std::string>& shown,
                            const std::vector<std::string>* records)
{
    std::string out = row + ":";
    for (const std::string& s : shown)
        out += " " + s;
    if (records)
        for (out += ", records give"; const std::string& s : *records)
            out += " " + s;
    return out + "\n";
}

// The texts of one paint, in reading order: by surface, then line, then left to right.
struct Painted {
    std::vector<DrawnText> texts;

    const DrawnText* Find(const std::string& text) const
    {
        for (const DrawnText& t : texts)
            if (t.text == text)
                return &t;
        return nullptr;
    }
    // The next text to the right of `of` on its line, or null.
    const DrawnText* RightOf(const DrawnText& of) const
    {
        const DrawnText* best = nullptr;
        const int middle = (of.run.top + of.run.bottom) / 2;
        for (const DrawnText& t : texts) {
            if (t.surface != of.surface || t.run.left < of.run.right - 1 || middle < t.run.top || middle >= t.run.bottom)
                continue;
            if (!best || t.run.left < best->run.left)
                best = &t;
        }
        return best;
    }
    // The text that follows a label on its line, or "(none)".
    std::string After(const std::string& label) const
    {
        const DrawnText* l = Find(label);
        const DrawnText* v = l ? RightOf(*l) : nullptr;
        return v ? v->text : l ? "(none)" : "(no " + label + ")";
    }
    // Only the texts on the surface that holds `text`.
    Painted SurfaceWith(const std::string& text) const
    {
        const DrawnText* t = Find(text);
        return t ? SurfaceOf(t->surface) : Painted{};
    }
    // The fullest surface that holds both texts: a page that was replaced may
    // still wait to be deleted, on a slow machine, with some of the same texts.
    Painted SurfaceWithBoth(const std::string& text, const std::string& other) const
    {
        Painted best;
        for (const DrawnText& t : texts)
            if (t.text == text) {
                Painted p = SurfaceOf(t.surface);
                if (p.Find(other) && p.texts.size() > best.texts.size())
                    best = std::move(p);
            }
        return best;
    }
    // The lines of a list below `top`, each its cells left to right.
    std::vector<std::vector<std::string>> LinesBelow(int top) const
    {
        std::map<int, std::vector<const DrawnText*>> lines;
        for (const DrawnText& t : texts)
            if (t.run.top > top)
                lines[t.run.top].push_back(&t);
        std::vector<std::vector<std::string>> out;
        for (auto& [at, line] : lines) {
            std::sort(line.begin(), line.end(), [](auto* a, auto* b) { return a->run.left < b->run.left; });
            out.emplace_back();
            for (const DrawnText* t : line)
                out.back().push_back(Trim(t->text));
        }
        return out;
    }
    Painted SurfaceOf(const void* surface) const
    {
        Painted p;
        for (const DrawnText& o : texts)
            if (o.surface == surface)
                p.texts.push_back(o);
        return p;
    }
    // Whether another text of t's surface stands before it on its line: t is
    // a later column of a row.
    bool AfterOnLine(const DrawnText& t) const
    {
        const int middle = (t.run.top + t.run.bottom) / 2;
        return std::any_of(texts.begin(), texts.end(), [&](const DrawnText& o) {
            return o.surface == t.surface && o.run.right <= t.run.left && o.run.top <= middle && middle < o.run.bottom;
        });
    }
    // Whether another text of t's surface stands above it in its column: t is
    // a later line of a list.
    bool BelowInColumn(const DrawnText& t) const
    {
        return std::any_of(texts.begin(), texts.end(), [&](const DrawnText& o) {
            return o.surface == t.surface && o.run.bottom <= t.run.top && o.run.left < t.run.right &&
                   t.run.left < o.run.right;
        });
    }
    // Texts that are cut or hidden, or read as stars or dots, one line each.
    std::string Cut() const
    {
        // The edges of each surface's list: only there may a text stand half out.
        std::map<const void*, RECT> edges;
        for (const DrawnText& t : texts) {
            RECT& e = edges.try_emplace(t.surface, t.visible).first->second;
            e.right = std::max(e.right, t.visible.right);
            e.bottom = std::max(e.bottom, t.visible.bottom);
        }
        std::string out;
        for (const DrawnText& t : texts) {
            const RECT& edge = edges[t.surface];
            const bool stars = t.text.find("***") != std::string::npos || t.text == "*";
            const bool dots = t.text.size() > 3 && t.text.compare(t.text.size() - 3, 3, "...") == 0;
            // What a window stacked above hides is hidden wherever it stands.
            const bool covered = t.covered.left < t.covered.right;
            // The last column and the last line of a list that scrolls may
            // stand half beyond its right and bottom edges. A label alone on
            // its line at a panel's edge is no column of a list: it is cut.
            const bool scrolled = !covered && t.run.left >= t.visible.left && t.run.left < t.visible.right &&
                                  t.run.top >= t.visible.top && t.run.top < t.visible.bottom &&
                                  (t.run.right <= t.visible.right || (t.visible.right == edge.right && AfterOnLine(t))) &&
                                  (t.run.bottom <= t.visible.bottom ||
                                   (t.visible.bottom == edge.bottom && BelowInColumn(t)));
            // What lies wholly beyond the list shows nowhere: it is not cut.
            const bool beyond = t.run.left >= t.visible.right || t.run.top >= t.visible.bottom;
            // A run's cell ends with the face's descent: its last row may be clipped.
            const bool whole = !covered && t.run.left >= t.visible.left && t.run.right <= t.visible.right &&
                               t.run.top >= t.visible.top && t.run.bottom <= t.visible.bottom + 1;
            if ((!whole && !scrolled && !beyond) || stars || dots)
                out += "\"" + t.text + "\" at " + std::to_string(t.run.left) + "," + std::to_string(t.run.top) + "-" +
                       std::to_string(t.run.right) + "," + std::to_string(t.run.bottom) + " in " +
                       std::to_string(t.visible.left) + "," + std::to_string(t.visible.top) + "-" +
                       std::to_string(t.visible.right) + "," + std::to_string(t.visible.bottom) +
                       (covered ? " under a window" : "") + "\n";
        }
        return out;
    }
};

} // namespace figures

using figures::Amount;
using figures::Fixed;
using figures::Price;

class FiguresTest : public FrameFixture {
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        CopyShipped({"ktindexs.dat", "ktpage0.ppg", "ktpage1.ppg", "ktpage2.ppg", "Default.ppg", "clrfont.ini", "defui.ini",
                     "Setting.ini", "usersetting.ini", "NightTrade.ini", "Trading.ini", "consign.ini", "NewsType.INI"});
        ConfigureMgr::Instance()->ClearCaches();
        LoadDisplaySettings();
        dir.Write("cfg/FridayEx.ini", "[cmx]\r\nFlag=1\r\nValue=230\r\n");
    }

    void TearDown() override
    {
        SetProcessClockOffset(0);
        FrameFixture::TearDown();
    }

    // The machine's calendar from now on, at a Beijing time (UTC+8): the
    // simulated market keeps its own date whatever the machine says.
    static void MachineClockAt(int year, int month, int day, int hour, int minute)
    {
        using namespace std::chrono;
        const sys_seconds wanted = sys_days{year_month_day{std::chrono::year(year), std::chrono::month(unsigned(month)),
                                                           std::chrono::day(unsigned(day))}} +
                                   hours(hour - 8) + minutes(minute);
        SetProcessClockOffset(0);
        SYSTEMTIME now{};
        GetSystemTime(&now);
        int64_t real = 0;
        SystemTimeToFileTime(now, &real);
        SetProcessClockOffset(duration_cast<microseconds>(wanted.time_since_epoch()).count() - real);
    }

    // The frame logged in with the clock `minutes` into the simulated day, at
    // a screen's size, once every market's records show the simulator's quotes.
    void Open(int minutes, int width = 1920, int height = 1080)
    {
        market.Step(minutes);
        StartServer();
        WriteServers({{"Sim", server->Port(), 0}});
        CreateFrame();
        ASSERT_NE(frame, nullptr);
        ASSERT_NE(frame->Page(), nullptr);
        frame->SetBounds(0, 0, width, height);
        GuiTest::PumpPosted();
    }

    // The terminal quit as a trader quits it and started again on the same
    // market: what it keeps (caches, alarms, pages) it reads back.
    // whileDown runs between the two, as the market goes on.
    void Restart(const std::function<void()>& whileDown = {}, int width = 1920, int height = 1080)
    {
        capture.reset();
        frame->closeWithoutAsking = true;
        frame->Close();
        delete frame;
        frame = nullptr;
        GuiTest::PumpPosted();
        if (whileDown)
            whileDown();
        CreateFrame();
        ASSERT_NE(frame, nullptr);
        ASSERT_NE(frame->Page(), nullptr);
        frame->SetBounds(0, 0, width, height);
        GuiTest::PumpPosted();
    }
    // Moves the simulated clock to `minutes` into the day, back as well as on.
    void ClockAt(int minutes) { market.Step(minutes - market.Elapsed()); }

    // The instrument of the simulator's market `marketId` and its place in the terminal.
    struct Instrument {
        int m = -1, i = -1;
        STKPTR stk;
        const sim::SimInstrument* in = nullptr;
        explicit operator bool() const { return in && stk.IsValid(); }
    };
    Instrument Find(uint16_t marketId, const char* code) const
    {
        Instrument r;
        r.m = market.FindMarket(marketId);
        r.i = r.m < 0 ? -1 : market.FindInstrument(r.m, code);
        if (r.i < 0)
            return r;
        r.in = &market.Markets()[r.m].instruments[r.i];
        const uint8_t index = FindMarketIndex(static_cast<int16_t>(marketId));
        if (NameTableEntry* e = index == 255 ? nullptr : FindCodeInMarket(code, index))
            r.stk = STKPTR(*e);
        return r;
    }

    // The first instrument of the simulator's market whose group is of `groupType`.
    Instrument FirstOfGroupType(uint16_t marketId, uint8_t groupType) const
    {
        const int m = market.FindMarket(marketId);
        for (const sim::SimInstrument& in : market.Markets()[m].instruments)
            if (market.Markets()[m].groups[in.group].type == groupType)
                return Find(marketId, in.code.c_str());
        return Instrument{};
    }
    // The price a change is measured from: the previous settlement where the
    // exchange settles, else the previous close.
    int32_t Reference(const Instrument& x) const
    {
        const sim::SimQuote q = market.Quote(x.m, x.i);
        return market.SettlementPriced(x.m, x.i) ? q.prevSettlement : q.prevClose;
    }

    // The text of a column for an instrument by the simulator's records; no
    // entry for the columns that carry the server's or the clock's figures.
    std::map<std::string, std::string> Cells(const Instrument& x) const
    {
        const sim::SimInstrument& in = *x.in;
        const sim::SimQuote q = market.Quote(x.m, x.i);
        const int32_t ref = Reference(x);
        const uint8_t type = market.Markets()[x.m].type;
        const bool futures = type == 1 || type == 4;
        const bool index = market.Markets()[x.m].groups[in.group].type == 10;
        const std::vector<sim::SimTick> ticks = market.Ticks(x.m, x.i);
        const double unit = std::max<uint16_t>(1, in.volumeUnit);
        std::map<std::string, std::string> c = {
            {"代码", in.code},
            {"名称", GbkToUtf8(in.name)},
            {"最新", Price(q.last, in)},
            {"开盘", Price(q.open, in)},
            {"最高", Price(q.high, in)},
            {"最低", Price(q.low, in)},
            {"涨跌", Fixed(double(q.last - ref) / in.divisor, in.decimals)},
            {"幅度%", Fixed((q.last - ref) * 100.0 / ref, 2)},
            {"振幅%", Fixed((q.high - q.low) * 100.0 / ref, 2)},
            {"成交量", Fixed(q.volume / unit, 0)},
            {"成交金额", Amount(q.turnover)},
            {"昨收", Price(q.prevClose, in)},
            {"昨结", Price(q.prevSettlement, in)},
        };
        // The short push of an index carries no volume of the last trade: the
        // terminal learns it from the next trade.
        if (!index) {
            c["现手"] = ticks.empty() ? "0" : Fixed(ticks.back().lastVolume / unit, 0);
            // No bid below the lowest price an option can trade at.
            c["买价"] = q.bids[0] ? Price(q.bids[0], in) : "---";
            c["卖价"] = q.asks[0] ? Price(q.asks[0], in) : "---";
            c["买量"] = Fixed(q.bidVolumes[0] / unit, 0);
            c["卖量"] = Fixed(q.askVolumes[0] / unit, 0);
        }
        if (q.upperLimit) {
            c["涨停"] = Price(q.upperLimit, in);
            c["跌停"] = Price(q.lowerLimit, in);
        }
        if (futures) {
            c["持仓量"] = std::to_string(q.openInterest);
            c["仓差"] = std::to_string(int64_t(q.openInterest) - int64_t(q.prevOpenInterest));
            c["结算价"] = Price(q.average, in);
        }
        return c;
    }

    // Waits until the pushes have brought each instrument's record to the simulator's quote,
    // then handles what waits in the queue: the link writes the record before it sends the
    // views the message they take the change from. A second of that at most: pushes that come
    // faster than a loaded machine handles them never leave the queue empty.
    bool Settled(const std::vector<Instrument>& xs, int timeoutMs = 5000)
    {
        const bool settled = GuiPump([&] {
            return std::all_of(xs.begin(), xs.end(), [&](const Instrument& x) { return AtQuote(x); });
        }, timeoutMs);
        GuiTest::PumpPosted(1000);
        return settled;
    }
    bool Settled(const Instrument& x, int timeoutMs = 5000) { return Settled(std::vector<Instrument>{x}, timeoutMs); }
    // Whether the instrument's record shows the simulator's quote.
    bool AtQuote(const Instrument& x) const
    {
        const RealQuoteRecord* q = QuoteOf(x);
        const sim::SimQuote s = market.Quote(x.m, x.i);
        return q && q->last == s.last && q->volume == s.volume;
    }
    static const RealQuoteRecord* QuoteOf(const Instrument& x)
    {
        TMarketData* m = x ? GetMarket(x.stk.market) : nullptr;
        return m && m->quotes ? &m->quotes[x.stk.index] : nullptr;
    }

    // Opens a view of a kind in the page's first pane.
    TChildView* Show(VIEW_ATTR_15& attr)
    {
        capture.reset();
        Capture();
        TMultiViewMain* page = frame->Page();
        TChildView* v = page->SwitchView(page->Panes.GetAt(0)->Node, &attr, false, 0, false);
        GuiTest::PumpPosted();
        return v;
    }

    // What shows after the window and its children are redrawn: of the texts
    // drawn since the capture opened, the last one at each place. Views keep
    // images of what did not change, so earlier paints count too.
    figures::Painted Screen(HWND window)
    {
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        ProcessMessages();
        // Every redraw adds a whole picture to the capture: the texts are
        // found by the cells of a grid they cover, so that each one meets
        // only its neighbours, not every text shown.
        const std::vector<DrawnText>& drawn = capture->Texts();
        constexpr int kCell = 64;
        auto floorCell = [](int v) { return v >= 0 ? v / kCell : -((-v + kCell - 1) / kCell); };
        struct CellKey {
            const void* surface;
            int x, y;
            bool operator==(const CellKey&) const = default;
        };
        struct CellHash {
            size_t operator()(const CellKey& k) const
            {
                return std::hash<const void*>()(k.surface) ^ (size_t(uint32_t(k.x)) * 0x9E3779B1u) ^
                       (size_t(uint32_t(k.y)) << 20);
            }
        };
        std::unordered_map<CellKey, std::vector<size_t>, CellHash> cells;
        std::vector<char> shown(drawn.size(), 0);
        // The cells a run covers; an empty run the cell of its corner.
        auto forCells = [&](const DrawnText& t, auto&& f) {
            const int right = std::max(t.run.right, t.run.left + 1), bottom = std::max(t.run.bottom, t.run.top + 1);
            for (int y = floorCell(t.run.top); y <= floorCell(bottom - 1); ++y)
                for (int x = floorCell(t.run.left); x <= floorCell(right - 1); ++x)
                    f(cells[CellKey{t.surface, x, y}]);
        };
        std::vector<size_t> near;
        for (size_t k = 0; k < drawn.size(); ++k) {
            const DrawnText& t = drawn[k];
            // A repaint of a part draws nothing outside it: what stood there stays.
            const bool outside = t.run.right <= t.visible.left || t.run.left >= t.visible.right ||
                                 t.run.bottom <= t.visible.top || t.run.top >= t.visible.bottom;
            if (outside)
                continue;
            near.clear();
            forCells(t, [&](const std::vector<size_t>& in) { near.insert(near.end(), in.begin(), in.end()); });
            const bool same = std::any_of(near.begin(), near.end(), [&](size_t j) {
                const DrawnText& o = drawn[j];
                return o.text == t.text && o.run.left == t.run.left && o.run.top == t.run.top && o.Whole();
            });
            if (same && !t.Whole())
                continue;
            for (size_t j : near) {
                const DrawnText& o = drawn[j];
                if (!shown[j] || o.run.left >= t.run.right || t.run.left >= o.run.right || o.run.top >= t.run.bottom ||
                    t.run.top >= o.run.bottom)
                    continue;
                shown[j] = 0;
                forCells(o, [&](std::vector<size_t>& in) { std::erase(in, j); });
            }
            shown[k] = 1;
            forCells(t, [&](std::vector<size_t>& in) { in.push_back(k); });
        }
        figures::Painted p;
        for (size_t k = 0; k < drawn.size(); ++k)
            if (shown[k])
                p.texts.push_back(drawn[k]);
        return p;
    }
    // What the window shows once `ready` holds of it, redrawn as the program
    // goes on; after timeoutMs the last picture, for the test to report.
    figures::Painted ScreenWhen(HWND window, const std::function<bool(const figures::Painted&)>& ready,
                                int timeoutMs = 10000)
    {
        figures::Painted p;
        GuiPump([&] {
            p = Screen(window);
            return ready(p);
        }, timeoutMs);
        return p;
    }

    // Opens the capture afresh: what a view paints from now on.
    void Capture() { capture = std::make_unique<TextCapture>(); }

    std::unique_ptr<TextCapture> capture;
};

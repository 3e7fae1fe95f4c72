// The main frame logged in to the bundled broker through the trading panel,
// and the broker's records read back: its fills file and its journal.
#pragma once

#include "FiguresFixture.h"

#include "controls/XPListView.h"
#include "controls/XPPushRadioButton.h"
#include "controls/XPRadioButton.h"
#include "shell/FrameTrading.h"
#include "support/PanelLoginChain.h"
#include "trade-sim/TradeBroker.h"
#include "trading/engine/CTradeEngine.h"
#include "trading/library/TradeDll.h"
#include "tradingui/lists/ListTexts.h"
#include "tradingui/lists/TTradeLists.h"
#include "tradingui/orderentry/TOrderEntry.h"
#include "tradingui/panel/TTradePanel.h"
#include "controls/XPMemo.h"
#include "controls/XPTabControl.h"
#include "tradingui/account/TAccountQueryPage.h"

#include <fstream>
#include <sstream>

namespace figures {

inline std::vector<std::string> Split(const std::string& line)
{
    std::vector<std::string> f;
    std::stringstream s(line);
    for (std::string part; std::getline(s, part, '|');)
        f.push_back(part);
    return f;
}

inline std::vector<std::vector<std::string>> Lines(const std::string& path, const char* kind)
{
    std::vector<std::vector<std::string>> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(kind, 0) == 0)
            out.push_back(Split(line));
    return out;
}

// A price or an average as the lists write it: to three decimals, without
// the zeros that end it.
inline std::string Trimmed(double v, int decimals = 3)
{
    std::string t = Fixed(v, decimals);
    while (t.find('.') != std::string::npos && (t.back() == '0' || t.back() == '.')) {
        const bool dot = t.back() == '.';
        t.pop_back();
        if (dot)
            break;
    }
    return t;
}

struct Fill {
    std::string ref, code;
    char direction, offset;
    double price;
    int volume;
    double fee;
    std::string day; // the trading day it counts in
};

class TradingFigures : public FiguresTest {
protected:
    void SetUp() override
    {
        FiguresTest::SetUp();
        CopyTradingLibraries();
        dir.Write("user/8001/.keep", "");
        brokerOptions.funds = 10000000;
        brokerOptions.fillsPath = dir.Path("fills.txt");
        brokerOptions.journalPath = dir.Path("journal.txt");
        brokerOptions.yesterdayPositions = {{"cu2701", '2', '1', 3, 0, 3 * 72000.0}};
    }
    void TearDown() override
    {
        if (TradeDll.TradeFinalize)
            TradeDll.TradeFinalize();
        GuiTest::PumpPosted();
        FiguresTest::TearDown();
        TradeDll = {};
        unsetenv("TRADESIM_INI");
    }

    // The broker of brokerOptions (yesterday's copper unless a test says
    // otherwise), the frame at a size and the panel on its trading page.
    void LogIn(int minutes, int width, int height)
    {
        broker = std::make_unique<tradesim::TradeBroker>(market, brokerOptions);
        ASSERT_NO_FATAL_FAILURE(StartTradeSimBroker(dir, *broker));
        ASSERT_NO_FATAL_FAILURE(Open(minutes, width, height));
        ASSERT_NO_FATAL_FAILURE(ShowTradePanel(panel));
        ASSERT_NO_FATAL_FAILURE(LogInTradePanel(*panel));
        engine = FrameTradeEngine();
        ASSERT_NE(engine, nullptr);
        lists = panel->tradeLists.get();
    }

    // An order as the order entry sends it, followed until the broker told it.
    std::string Send(const char* code, double price, int volume, char direction, char offset)
    {
        std::string ref;
        EXPECT_TRUE(engine->InsertOrder({code, "SHFE", price, volume, direction, offset, '1', '2', ""}, ref));
        EXPECT_TRUE(GuiPump([&] {
            const int k = engine->orders.FindByRef(ref.c_str());
            return k >= 0 && engine->orders.GetData()[k].Status != 'a';
        }, 5000));
        return ref;
    }

    std::vector<Fill> Fills() const
    {
        std::vector<Fill> out;
        for (const auto& f : Lines(dir.Path("fills.txt"), "FILL|"))
            out.push_back({f[1], f[2], f[3][0], f[4][0], std::atof(f[5].c_str()), std::atoi(f[6].c_str()),
                           std::atof(f[7].c_str()), f[8]});
        return out;
    }

    // What a list paints, row by row and column by column (the caption is column 0).
    std::vector<std::vector<std::string>> Rows(TXPListView* view, const figures::Painted& p, size_t columns)
    {
        std::vector<std::vector<std::string>> rows;
        for (int r = 0; r < view->Items()->Count(); ++r) {
            std::vector<std::string> cells(columns);
            for (size_t c = 0; c < columns; ++c) {
                const RECT cell = view->SubItemRect(r, int(c));
                for (const DrawnText& t : p.texts) {
                    const int middle = (t.run.top + t.run.bottom) / 2;
                    if (t.window == view->Handle() && t.run.left >= cell.left && t.run.left < cell.right &&
                        middle >= cell.top && middle < cell.bottom)
                        cells[c] = t.text;
                }
            }
            rows.push_back(cells);
        }
        return rows;
    }

    static std::string Join(const std::vector<std::string>& cells, std::initializer_list<int> columns)
    {
        std::string out;
        for (int c : columns)
            out += (c == *columns.begin() ? "" : "|") + cells[size_t(c)];
        return out;
    }

    Instrument Of(const char* code) const { return Find(2100, code); }
    double Divisor(const Instrument& x) const { return x.in->divisor; }

    // The figure of a line of a memo that starts with the label.
    static std::string MemoFigure(const std::string& memo, const std::string& label)
    {
        std::stringstream lines(memo);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind(label + " ", 0) == 0)
                return line.substr(label.size() + 1, line.find_last_not_of("\r") - label.size());
        return "(no " + label + ")";
    }

    tradesim::BrokerOptions brokerOptions;
    std::unique_ptr<tradesim::TradeBroker> broker;
    TTradePanel* panel = nullptr;
    CTradeEngine* engine = nullptr;
    TTradeLists* lists = nullptr;
};

} // namespace figures

// The account report over the broker's earlier trading days: every figure of
// its summary, its statistics, its end positions and its closes worked out
// from the broker's fills file, its terms and quote-sim's instrument table,
// and compared with what the report's browser shows.
#include "TradingFixture.h"

#include "controls/XPButton.h"
#include "platform/Browser.h"
#include "platform/VclComCtrls.h"
#include "trade-sim/ProductTerms.h"
#include "tradingui/report/ReportArrays.h"
#include "tradingui/report/TTongJiDlg.h"

namespace {

using namespace figures;
using Texts = std::vector<std::string>;

// A price as the report writes it: six significant digits (the prices here
// stay far below the million where "%g" would turn to an exponent).
std::string General(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// Profit per close or per lot: "0.0" where nothing was closed.
std::string Average(double profit, int count)
{
    return count ? Fixed(profit / count, 2) : "0.0";
}

// One closing trade of the broker's history and what it made.
struct Close {
    std::string day, code, exchange;
    bool sell; // closes a bought position
    int volume;
    double openPrice, closePrice, profit;
};

// A position of the broker's history.
struct Held {
    std::string code;
    bool buy; // the long side
    int lots = 0;
    double cost = 0; // price x lots
};

// The cells of the browser's page from the first one that reads `from` up
// to the one before the next that reads any of `to`.
Texts Section(const Texts& page, const std::string& from, std::initializer_list<const char*> to)
{
    auto begin = std::find(page.begin(), page.end(), from);
    if (begin == page.end())
        return {"(no " + from + ")"};
    auto end = std::find_if(begin + 1, page.end(), [&](const std::string& c) {
        return std::any_of(to.begin(), to.end(), [&](const char* t) { return c == t; });
    });
    while (begin + 1 < end && begin[1].empty())
        ++begin;
    while (end > begin + 1 && end[-1].empty())
        --end;
    return Texts(begin + 1, end);
}

std::string Joined(const Texts& cells)
{
    std::string out;
    for (const std::string& c : cells)
        out += c + "|";
    return out;
}

class ReportTest : public TradingFigures {
protected:
    void TearDown() override
    {
        ::ReportDialog = nullptr;
        dialog.reset();
        ClearReportArrays();
        TradingFigures::TearDown();
    }

    std::string Exchange(const Instrument& x) const
    {
        return !x.in->exchange.empty() ? x.in->exchange : market.Markets()[x.m].id == 2300 ? "CFFEX" : "SHFE";
    }

    // The page the report shows, a cell or a paragraph a line, trimmed.
    Texts Page() const
    {
        Texts cells;
        std::stringstream text(GbkToUtf8(dialog->CppWebBrowser1->DocumentText()));
        for (std::string line; std::getline(text, line);) {
            // An empty cell holds a no-break blank.
            for (size_t at; (at = line.find("\xc2\xa0")) != std::string::npos;)
                line.replace(at, 2, " ");
            const size_t a = line.find_first_not_of(" \r\t");
            cells.push_back(a == std::string::npos ? "" : line.substr(a, line.find_last_not_of(" \r\t") - a + 1));
        }
        return cells;
    }

    // kind: the layout of the broker's statements.
    void ReportAndCompare(int minutes, int width, int height, int kind);

    std::unique_ptr<TTongJiDlg> dialog;
};

void ReportTest::ReportAndCompare(int minutes, int width, int height, int kind)
{
    // Five earlier days, each a round trip on copper (long, fees on the
    // turnover) or on the index future (short, fees on the turnover), some
    // won and some lost; the last day opens what the account holds today.
    brokerOptions.historyDays = 5;
    brokerOptions.systemKind = kind;
    brokerOptions.yesterdayPositions = {{"cu2701", '2', '1', 3, 0, 3 * 72000.0}, {"IF2701", '3', '1', 1, 0, 3900.0}};
    ASSERT_NO_FATAL_FAILURE(LogIn(minutes, width, height));
    const Instrument cu = Find(2100, "cu2701"), index = Find(2300, "IF2701");
    ASSERT_TRUE(cu && index);

    // The range runs from the first earlier day to today: today's statement is not out yet.
    const std::string first = std::to_string(market.TradingDate(-5)), today = std::to_string(market.TradingDate(0));
    dialog = std::make_unique<TTongJiDlg>(nullptr);
    dialog->Show();
    ::ReportDialog = dialog.get();
    auto date = [](const std::string& d) {
        return EncodeDate(std::stoi(d.substr(0, 4)), std::stoi(d.substr(4, 2)), std::stoi(d.substr(6, 2)));
    };
    dialog->XPRadioButton4->SetChecked(true);
    dialog->XPRadioButton4Click(nullptr);
    dialog->DateTimePicker1->SetDate(date(first));
    dialog->DateTimePicker2->SetDate(date(today));
    dialog->XPButton1->Click();
    ASSERT_TRUE(GuiPump([&] { return dialog->XPButton1->Enabled() && !dialog->ReportPage().empty(); }, 10000));

    // The broker's earlier days by its fills: fees, closes at the average of
    // what was held, and what is held at the end.
    const std::map<std::string, const Instrument*> instruments = {{"cu2701", &cu}, {"IF2701", &index}};
    std::vector<Held> held; // in the order the statements list them: first opened first
    std::vector<Close> closes;
    double fees = 0, closeProfit = 0;
    for (const Fill& f : Fills()) {
        if (f.day >= today)
            continue;
        const Instrument& x = *instruments.at(f.code);
        const bool open = f.offset == '0';
        const bool longSide = open == (f.direction == '0');
        auto at = std::find_if(held.begin(), held.end(), [&](const Held& h) { return h.code == f.code && h.buy == longSide; });
        Held& h = at != held.end() ? *at : held.emplace_back(Held{f.code, longSide});
        fees += f.fee;
        if (open) {
            h.lots += f.volume;
            h.cost += f.price * f.volume;
            continue;
        }
        const double average = h.cost / h.lots;
        const double profit = (longSide ? f.price - average : average - f.price) * f.volume * x.in->multiplier;
        closes.push_back({f.day, f.code, Exchange(x), longSide, f.volume, average, f.price, profit});
        closeProfit += profit;
        h.cost -= average * f.volume;
        h.lots -= f.volume;
    }
    ASSERT_EQ(closes.size(), 5u);
    // The last day settles what it holds at its settlement price (the
    // simulator's previous settlement): margins at it, and the lots marked to it.
    auto settlementOf = [&](const Held& h) {
        const Instrument& x = *instruments.at(h.code);
        return market.Reference(x.m, x.i).prevSettlement / double(x.in->divisor);
    };
    auto marginOf = [&](const Held& h) {
        const Instrument& x = *instruments.at(h.code);
        return settlementOf(h) * h.lots * x.in->multiplier * tradesim::TermsOf(x.in->code, Exchange(x)).marginRate;
    };
    auto markedOf = [&](const Held& h) {
        const Instrument& x = *instruments.at(h.code);
        return (h.buy ? 1 : -1) * (settlementOf(h) * h.lots - h.cost) * x.in->multiplier;
    };
    double margin = 0, marked = 0;
    for (const Held& h : held)
        if (h.lots > 0)
            margin += marginOf(h), marked += markedOf(h);
    // Today begins with the funds; each earlier day ended with what the next began with.
    const double end = brokerOptions.funds, start = end + fees - closeProfit - marked;

    const Texts page = Page();
    // The broker names its customer by the account.
    for (const char* line : {"账号: 8001", "姓名: 8001"})
        EXPECT_NE(std::find(page.begin(), page.end(), line), page.end()) << line << " in " << Joined(page);
    EXPECT_NE(std::find(page.begin(), page.end(), "统计区间: " + first + "-" + today), page.end()) << Joined(page);

    // The summary: no transfers; the last day's lots marked to its
    // settlement. The table layout keeps no transfer of 0 and reads no
    // position profit; the key-value layout keeps a 0 of each day, and it and
    // the sectioned one sum their rows' position profits (the lots were
    // opened that day: marked and floating are one).
    const Texts summary = {"最初账户净值", Fixed(start, 2), "期末账户净值", Fixed(end, 2), "可用资金", Fixed(end - margin, 2),
                           "持仓占用保证金", Fixed(margin, 2), "盯市盈亏汇总", Fixed(marked, 2), "转让盈亏", Fixed(closeProfit, 2),
                           "手续费", Fixed(fees, 2), "出入金", kind == 1 ? "0.00" : "0", "持仓浮动盈亏", kind == 0 ? "0" : Fixed(marked, 2)};
    Texts shown = Section(page, "账户概要", {"交易统计"});
    // Less the blanks and the chart (a picture, no text).
    shown.erase(std::remove_if(shown.begin(), shown.end(), [](const std::string& c) { return c.empty() || c == "?"; }),
                shown.end());
    EXPECT_EQ(Joined(shown), Joined(summary));

    // 交易统计: per contract in the order of its first close, its closes in
    // all, long and short, won and lost.
    struct Group {
        int count = 0, volume = 0;
        double profit = 0;
        void Add(const Close& c) { ++count, volume += c.volume, profit += c.profit; }
        Texts Figures() const { return {std::to_string(count), std::to_string(volume), Fixed(profit, 2),
                                        Average(profit, count), Average(profit, volume)}; }
    };
    std::vector<std::string> order;
    std::map<std::string, std::array<Group, 7>> groups; // total, long, won, lost, short, won, lost
    Group all;
    for (const Close& c : closes) {
        if (!groups.count(c.code))
            order.push_back(c.code);
        auto& g = groups[c.code];
        const size_t side = c.sell ? 1 : 4;
        for (size_t k : {size_t(0), side, side + (c.profit >= 0 ? 1 : 2)})
            g[k].Add(c);
        all.Add(c);
    }
    Texts statistics = {"品种", "多空", "盈亏", "交易次数", "手数", "净利润", "平均每次利润", "平均每手利润"};
    static const std::array<Texts, 7> kHeads = {Texts{"", ""}, Texts{"多头", ""}, Texts{"", "盈利"}, Texts{"", "亏损"},
                                                Texts{"空头", ""}, Texts{"", "盈利"}, Texts{"", "亏损"}};
    for (const std::string& code : order)
        for (size_t k = 0; k < 7; ++k) {
            statistics.push_back(k == 0 ? code : "");
            statistics.insert(statistics.end(), kHeads[k].begin(), kHeads[k].end());
            const Texts f = groups[code][k].Figures();
            statistics.insert(statistics.end(), f.begin(), f.end());
        }
    const Texts total = {"总计", "", "", std::to_string(all.count), std::to_string(all.volume), Fixed(all.profit, 2),
                         Fixed(all.profit / all.count, 2), Fixed(all.profit / all.volume, 2)};
    statistics.insert(statistics.end(), total.begin(), total.end());
    EXPECT_EQ(Joined(Section(page, "交易统计", {"期末持仓"})), Joined(statistics));

    // 期末持仓: what the last day left, at its average. The other layouts
    // give each position its statement's date and a second row with the
    // settlement price, which the broker takes at the average; the sectioned
    // layout names no exchange and no hedge.
    const bool table = kind == 0;
    const std::string lastDay = std::to_string(market.TradingDate(-1));
    Texts positions = table ? Texts{"商品", "买持", "买均价", "卖持", "卖均价", "持仓盈亏", "占用保证金", "投保"}
                            : Texts{"交易所", "商品", "买持", "卖持", "日期", "买均价", "卖均价", "持仓盈亏", "占用保证金", "投保"};
    for (const Held& h : held) {
        if (h.lots <= 0)
            continue;
        const std::string lots = std::to_string(h.lots), average = General(h.cost / h.lots),
                          settled = General(settlementOf(h)), profit = Fixed(markedOf(h), 2);
        const std::string hedge = kind == 2 ? "" : "投";
        const Texts rows =
            table ? Texts{h.code, h.buy ? lots : "", h.buy ? average : "", h.buy ? "" : lots, h.buy ? "" : average, profit,
                          Fixed(marginOf(h), 2), hedge}
                  : Texts{kind == 2 ? "" : Exchange(*instruments.at(h.code)), h.code, h.buy ? lots : "", h.buy ? "" : lots,
                          lastDay, h.buy ? average : "", h.buy ? "" : average, "", Fixed(marginOf(h), 2), hedge,
                          "", "", "", "", "期末结算价", h.buy ? settled : "", h.buy ? "" : settled, profit, "", ""};
        positions.insert(positions.end(), rows.begin(), rows.end());
    }
    // The empty cell that ends the row reads as nothing.
    const Texts sum = table ? Texts{"合计", "", "", "", "", Fixed(marked, 2), Fixed(margin, 2)}
                            : Texts{"合计", "", "", "", "", "", "", Fixed(marked, 2), Fixed(margin, 2)};
    positions.insert(positions.end(), sum.begin(), sum.end());
    EXPECT_EQ(Joined(Section(page, "期末持仓", {"转让记录"})), Joined(positions));

    // 转让记录: by date, each close's opening and its closing; a lot opened
    // and closed on one day has no previous settlement.
    Texts records = {"交易所", "商品", "手数", "日期", "买入", "昨结", "卖出", "转让盈亏"};
    double closed = 0;
    for (const Close& c : closes) {
        const Texts opening = {c.exchange, c.code, std::to_string(c.volume), c.day, c.sell ? General(c.openPrice) : "", "",
                               c.sell ? "" : General(c.openPrice), ""};
        const Texts closing = {"", "", "", c.day, c.sell ? "" : General(c.closePrice), "", c.sell ? General(c.closePrice) : "",
                               Fixed(c.profit, 2)};
        records.insert(records.end(), opening.begin(), opening.end());
        records.insert(records.end(), closing.begin(), closing.end());
        closed += c.profit;
    }
    const Texts closedSum = {"合计", "", "", "", "", "", "", Fixed(closed, 2)};
    records.insert(records.end(), closedSum.begin(), closedSum.end());
    EXPECT_EQ(Joined(Section(page, "转让记录", {"报告说明:"})), Joined(records));

    // The dialog's own captions whole.
    Capture();
    EXPECT_EQ(Screen(dialog->Handle()).Cut(), "");
    SaveScreenshot(dialog->Handle(), "figures-account-report-" + std::string(minutes == figures::kDay ? "day" : "night"));
}

TEST_F(ReportTest, TheReportOfTheEarlierDaysInTheDaySession)
{
    ReportAndCompare(figures::kDay, 1920, 1080, 0);
}

TEST_F(ReportTest, TheReportOfTheEarlierDaysInTheNightSession)
{
    ReportAndCompare(figures::kNight, 1280, 800, 0);
}

TEST_F(ReportTest, TheReportOfKeyValueStatements)
{
    ReportAndCompare(figures::kDay, 1920, 1080, 1);
}

TEST_F(ReportTest, TheReportOfSectionedStatements)
{
    ReportAndCompare(figures::kNight, 1280, 800, 2);
}

} // namespace

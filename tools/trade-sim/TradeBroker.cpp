#include "trade-sim/TradeBroker.h"

#include "platform/Text.h"
#include "trade-sim/ProductTerms.h"
#include "trade-sim/TradeWire.h"
#include "trading/records/TradeRecords.h"

#include <algorithm>
#include <array>
#include <map>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>

namespace tradesim {

namespace {

enum Kind : int {
    kLinkState = 2, kSettlementFile = 4, kSettlementConfirmed = 5, kInsertError = 6, kCancelError = 7,
    kContractRecord = 8, kLoginDone = 9, kFundsFile = 10, kPositionRecord = 11, kTradeRecord = 12,
    kOrderRecord = 13, kPasswordChanged = 14, kMaxVolume = 15, kSinglePosition = 16, kOrderReturn = 21,
    kTradeReturn = 22, kBankRecord = 23, kBankBalance = 24, kBankTransferRecord = 25, kBankToFuture = 26,
    kFutureToBank = 27, kBrokerNotice = 28, kExchangeState = 30, kCfmmcLogin = 35, kTransferLimit = 36, kBankAccount = 37,
};


uint32_t Word(int kind, int status = 0)
{
    return (uint32_t(status) << 16) | uint32_t(kind);
}

template <class T>
std::string Image(const T& record)
{
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

// The broker fills records by its own hand: it shares layouts with the
// terminal, never code.
template <size_t N>
void Put(char (&field)[N], const std::string& text)
{
    const size_t n = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, N - n);
}

bool InSet(char c, const char* set)
{
    return c != '\0' && std::strchr(set, c) != nullptr;
}

std::string Trim(const std::string& s)
{
    const size_t a = s.find_first_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a, s.find_last_not_of(' ') - a + 1);
}

void PutU32(std::string& s, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>(v >> (8 * i)));
}

} // namespace

struct TradeBroker::Contract {
    std::string code, exchange;
    int market = 0, instrument = 0;
    double divisor = 1;
    int multiplier = 1;
    int32_t tick = 1;       // in raw price units
    uint32_t maxVolume = 0; // the exchange's largest limit order; 0 none
    const ProductTerms* terms = nullptr;
    double Tick() const { return tick / divisor; }
    double Margin(double price, int64_t volume) const { return price * multiplier * terms->marginRate * double(volume); }
    double Fee(FeeKind kind, double price, int64_t volume) const { return FeeOf(*terms, kind, price, multiplier, volume); }
};

// What closed at a closing trade: lots opened that day or before, at the
// position's average price, and what they made.
struct Closing {
    size_t trade; // index into the day's trades
    bool openedToday;
    int volume;
    double openPrice, profit;
};

// One trading day of an account: its trades with their fees, what they
// closed, the balance it began with and the positions it holds.
struct DayBook {
    uint32_t date = 0;
    double opening = 0, fees = 0, closeProfit = 0;
    std::vector<CKestTradeField> trades;
    std::vector<double> tradeFees; // the fee of each trade
    std::vector<Closing> closings;
    std::vector<BrokerPosition> positions;
    // The closing profit of a trade (0 for an opening one).
    double ProfitOf(size_t trade) const
    {
        double sum = 0;
        for (const Closing& c : closings)
            if (c.trade == trade)
                sum += c.profit;
        return sum;
    }
};

// Today's book is the account's own; the earlier days' are kept apart.
struct TradeBroker::Account : DayBook {
    std::string id, password, fundPassword;
    double funds = 0, deposits = 0; // funds: the opening balance and the transfers since
    std::vector<DayBook> past;      // earlier trading days, oldest first
    std::vector<CKestOrderField> orders;
    uint32_t confirmedDate = 0; // the trading day whose settlement was last confirmed
    int fd = -1;         // the link of the login that holds the account
    int nextOrderNumber = 1;
    int nextTradeId = 1;
    std::vector<int> partial; // order indexes with lots still to fill at the next step
    // The orders that may still work, in order: every accepted order, left
    // out once it is seen to have stopped (none works again).
    struct Working {
        int index; // into orders
        int since; // the minute it was accepted in: no earlier bar fills it
        double frozenPrice; // the price its margin and fee are frozen at
    };
    std::vector<Working> working;
    bool linkLost = false;    // the lose-link fault hits each account once
    std::vector<std::pair<bool, double>> transfers; // into futures?, amount; oldest first
};

namespace {

// What an account's working orders hold of its funds.
struct Frozen {
    double margin = 0, fee = 0;
};
Frozen FrozenOf(const TradeBroker::Account& a, const std::vector<std::unique_ptr<TradeBroker::Contract>>& contracts);

} // namespace

// One connection: reads requests and answers them under the broker's lock.
class BrokerSession {
public:
    BrokerSession(TradeBroker& broker, int fd) : b_(broker), fd_(fd) {}
    void Run();

private:
    using Account = TradeBroker::Account;
    using Contract = TradeBroker::Contract;

    void Send(uint32_t word, const std::string* body) { WriteFrame(fd_, word, body); }
    void Send(uint32_t word, const std::string& body) { WriteFrame(fd_, word, &body); }
    // A refusal: its number in the event's status, and for an order in the
    // text after the library's "Server message:" mark.
    void SendError(int kind, const std::string& text, int number = 0);
    void SendFile(int kind, const std::string& name, const std::string& text, const std::string& trailer = {});
    template <class T>
    void SendList(int kind, const std::vector<T>& records);

    bool Login(const std::vector<std::string>& f);
    // The positions held now, with what they are worth and bind.
    struct HeldRow {
        const BrokerPosition* position;
        const Contract* contract;
        int held;
        double average, margin;
        bool buy;
    };
    std::vector<HeldRow> Held(const std::vector<BrokerPosition>& positions) const;
    std::vector<HeldRow> Held() const { return Held(account_->positions); }
    static double MarginOf(const std::vector<HeldRow>& rows)
    {
        double margin = 0;
        for (const HeldRow& r : rows)
            margin += r.margin;
        return margin;
    }
    // The book of a trading day: today's, an earlier one's, or, for a day the
    // account did not trade, a quiet one that holds what the day before left.
    DayBook BookOf(const std::string& date) const;
    // What a day's book ends with after its transfers, fees and closing profits.
    double EndBalance(const DayBook& book, bool today) const
    {
        return (today ? account_->funds : book.opening) - book.fees + book.closeProfit;
    }
    std::string Statement(const std::string& date);
    std::string TableStatement(const std::string& date);
    std::string KeyValueStatement(const std::string& date);
    std::string SectionedStatement(const std::string& date);
    // The answer to a position-detail, trade-statistics or money-history query.
    std::string History(const std::string& kind, const std::string& from, const std::string& to) const;
    // The date a closing's lots were opened.
    std::string OpenDateOf(const Closing& c, const std::string& date) const;
    // What the account holds after fees and closing profits.
    double Balance() const { return account_->funds - account_->fees + account_->closeProfit; }
    // What new orders may bind: the balance less the margin of the positions
    // and what the working orders hold frozen.
    double Available() const;
    void Insert(const std::vector<std::string>& f);
    void Cancel(const std::vector<std::string>& f);
    void Answer(uint32_t request, const std::vector<std::string>& f);

    TradeBroker& b_;
    int fd_;
    Account* account_ = nullptr;
};

namespace {

const TradeBroker::Contract* FindContractOf(const std::vector<std::unique_ptr<TradeBroker::Contract>>& list,
                                            const std::string& code)
{
    for (const auto& c : list)
        if (c->code == code)
            return c.get();
    return nullptr;
}

} // namespace

TradeBroker::TradeBroker(sim::SimMarket& market, BrokerOptions options) : market_(market), options_(std::move(options))
{
    // In the order of the library's exchange indexes; each exchange's state
    // is its market's.
    static const struct {
        uint16_t id;
        const char* exchange;
    } kExchanges[] = {{2100, "SHFE"}, {2300, "CFFEX"}, {2400, "OPT"}, {2100, "DCE"},
                      {2100, "CZCE"}, {2100, "INE"},   {2100, "GFEX"}};
    for (const auto& e : kExchanges)
        exchanges_.push_back(market_.FindMarket(e.id));
    for (uint16_t id : {2100, 2300, 2400}) {
        const int m = market_.FindMarket(id);
        if (m < 0)
            continue;
        const auto& list = market_.Markets()[m].instruments;
        for (size_t i = 0; i < list.size(); ++i) {
            auto c = std::make_unique<Contract>();
            c->code = list[i].code;
            c->exchange = list[i].exchange.empty() ? kExchanges[id == 2100 ? 0 : id == 2300 ? 1 : 2].exchange
                                                   : list[i].exchange;
            c->market = m;
            c->instrument = int(i);
            c->divisor = list[i].divisor ? list[i].divisor : 1;
            c->multiplier = list[i].multiplier ? list[i].multiplier : 1;
            c->maxVolume = list[i].maxOrderVolume;
            c->tick = std::max<int32_t>(1, list[i].tick);
            c->terms = &TermsOf(c->code, c->exchange);
            contracts_.push_back(std::move(c));
        }
    }
    SetMaxSessions(options_.maxLinks);
}

TradeBroker::~TradeBroker()
{
    watching_ = false;
    market_.WakeClockWaiters();
    if (watcher_.joinable())
        watcher_.join();
    Stop();
}

std::vector<std::string> TradeBroker::Journal() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return journal_;
}

std::vector<std::string> TradeBroker::BankRequests() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return bankRequests_;
}

std::vector<std::string> TradeBroker::StatementQueries() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return statementQueries_;
}

bool TradeBroker::StartWatch()
{
    watching_ = true;
    // The clock as it stands now: a step taken before the thread first runs is still seen.
    watcher_ = std::thread(&TradeBroker::Watch, this, market_.Clock());
    return true;
}

// The exchange's index in the high word, 1 open or 2 closed in the low word.
int32_t TradeBroker::ExchangeState(int index) const
{
    const int m = exchanges_[index];
    const bool open = m >= 0 && !options_.closedExchange && market_.State(m) == 2;
    return int32_t(uint32_t(index) << 16 | (open ? 1u : 2u));
}

// Resting orders fill on the first quote that meets them, or when the clock
// has moved past a bar that crossed them; exchanges that open or close are
// told to every login.
void TradeBroker::Watch(int clock)
{
    std::vector<int32_t> states;
    for (size_t x = 0; x < exchanges_.size(); ++x)
        states.push_back(ExchangeState(int(x)));
    int seen = clock / sim::SimMarket::kClockSlots;
    while (watching_) {
        // Asleep until the clock moves; a fault a test switches (a closed
        // exchange) is seen within the wait's bound.
        if (const int stands = market_.WaitClock(clock, watching_, std::chrono::milliseconds(250)); stands != clock) {
            clock = stands;
            const int now = clock / sim::SimMarket::kClockSlots;
            if (now != seen) {
                OnClockStep(seen, now);
                seen = now;
            }
            OnQuoteStep();
        }
        for (size_t x = 0; x < exchanges_.size(); ++x) {
            const int32_t state = ExchangeState(int(x));
            if (state == states[x])
                continue;
            states[x] = state;
            const std::string body = std::to_string(state);
            std::lock_guard<std::mutex> lock(mutex_);
            for (auto& [id, account] : accounts_)
                if (account->fd >= 0)
                    WriteFrame(account->fd, Word(kExchangeState), &body);
        }
    }
}

// ---- Session ----------------------------------------------------------------

void BrokerSession::SendError(int kind, const std::string& text, int number)
{
    const uint32_t word = Word(kind, number > 0 ? number : 1);
    if (b_.options_.nullTexts)
        Send(word, nullptr);
    else if (kind == kInsertError && number > 0)
        Send(word, text + "Server message: " + std::to_string(number));
    else
        Send(word, text);
}

void BrokerSession::SendFile(int kind, const std::string& name, const std::string& text, const std::string& trailer)
{
    std::string body;
    PutU32(body, Word(kind));
    PutU32(body, uint32_t(name.size()));
    body += name;
    PutU32(body, uint32_t(text.size()));
    body += text;
    body += trailer;
    Send(kEventFile, body);
}

template <class T>
void BrokerSession::SendList(int kind, const std::vector<T>& records)
{
    for (const T& r : records)
        Send(Word(kind), Image(r));
    if (b_.options_.hostileRecords) {
        T bad;
        std::memset(&bad, 'x', sizeof bad); // no terminator, codes outside their sets
        if constexpr (requires { bad.Price; })
            bad.Price = std::numeric_limits<double>::quiet_NaN();
        if constexpr (requires { bad.PriceTick; })
            bad.PriceTick = std::numeric_limits<double>::infinity();
        Send(Word(kind), Image(bad));
    }
    Send(Word(kind), nullptr);
}

void BrokerSession::Run()
{
    Frame frame;
    FrameReader reader(fd_, b_.options_.frameTimeoutMs);
    while (reader.Read(frame)) {
        const std::vector<std::string> f = SplitFields(frame.body);
        std::lock_guard<std::mutex> lock(b_.mutex_);
        // The answer's frames leave together, before the lock is let go.
        FrameBatch batch;
        if (frame.word == kLogin) {
            if (!Login(f))
                break;
            if (b_.options_.loseLink && !account_->linkLost) {
                account_->linkLost = true;
                break;
            }
            if (b_.options_.dropLogin) {
                Send(Word(kLinkState), std::string("-2"));
                break;
            }
            continue;
        }
        if (frame.word == kLogout || !account_)
            break;
        Answer(frame.word, f);
    }
    std::lock_guard<std::mutex> lock(b_.mutex_);
    if (account_ && account_->fd == fd_)
        account_->fd = -1;
}

bool BrokerSession::Login(const std::vector<std::string>& f)
{
    const std::string user = f.size() > 0 ? f[0] : "", password = f.size() > 1 ? f[1] : "";
    const auto known = b_.options_.accounts.find(user);
    if (user.empty() || (!b_.options_.accounts.empty() && (known == b_.options_.accounts.end() || known->second != password))) {
        SendError(kLoginDone, u8"用户名或密码错误"_gbk);
        return false;
    }
    auto& slot = b_.accounts_[user];
    if (!slot) {
        slot = std::make_unique<Account>();
        slot->id = user;
        slot->password = password;
        slot->funds = slot->opening = b_.options_.funds;
        b_.MakeHistory(*slot);
        slot->positions = b_.options_.yesterdayPositions;
    }
    account_ = slot.get();
    account_->fd = fd_;
    ++b_.logins_;
    char date[16];
    std::snprintf(date, sizeof date, "%u", b_.market_.TradingDate(0));
    Send(kLoginInfo, JoinFields({user, user, date, u8"模拟期货交易系统"_gbk, b_.options_.shortName, std::to_string(b_.options_.systemKind),
                                 std::to_string(account_->orders.size() + 1)}));
    std::string answer(64, '\0');
    answer[0] = account_->confirmedDate == b_.market_.TradingDate(0) ? '0' : '1'; // once a trading day
    answer[1] = '0';
    Send(Word(kLoginDone), answer);
    for (size_t x = 0; x < b_.exchanges_.size(); ++x)
        Send(Word(kExchangeState), std::to_string(b_.ExchangeState(int(x))));
    return true;
}

namespace {

std::string ProductOf(const std::string& code)
{
    return code.substr(0, code.find_first_of("0123456789"));
}

std::string MonthOf(const std::string& code)
{
    const size_t at = code.find_first_of("0123456789");
    return at == std::string::npos ? std::string() : code.substr(at);
}

} // namespace

std::vector<BrokerSession::HeldRow> BrokerSession::Held(const std::vector<BrokerPosition>& positions) const
{
    std::vector<HeldRow> rows;
    for (const BrokerPosition& p : positions) {
        const int held = p.yesterday + p.today;
        if (held <= 0)
            continue;
        const Contract* c = FindContractOf(b_.contracts_, p.code);
        rows.push_back({&p, c, held, p.openCost / held, c ? c->Margin(p.openCost, 1) : 0.0, p.direction == '2'});
    }
    return rows;
}

// A range holds the records of the trading days it covers.
std::string BrokerSession::History(const std::string& kind, const std::string& from, const std::string& to) const
{
    const Account& a = *account_;
    const std::string day = std::to_string(b_.market_.TradingDate(0));
    auto covers = [&](const std::string& d) { return (from.empty() || from <= d) && (to.empty() || d <= to); };
    const bool covered = covers(day);
    char line[256];
    std::string t;
    int rows = 0;
    if (kind == "positions") {
        t = u8"持仓明细"_gbk + "  " + day + "\r\n";
        t += u8"合约      买卖  投保  昨仓  今仓     开仓均价       保证金"_gbk + "\r\n";
        for (const HeldRow& r : Held()) {
            std::snprintf(line, sizeof line, "%-10s%-6s%-6s%4d  %4d  %11.3f  %11.2f\r\n", r.position->code.c_str(),
                          (r.buy ? u8"买"_gbk : u8"卖"_gbk).c_str(), u8"投机"_gbk.c_str(), r.position->yesterday,
                          r.position->today, r.average, r.margin);
            t += line;
            ++rows;
        }
    } else if (kind == "statistics") {
        t = u8"交易统计"_gbk + "  " + from + "-" + to + "\r\n";
        t += u8"合约      买手数  卖手数       成交额      手续费     平仓盈亏"_gbk + "\r\n";
        std::map<std::string, std::array<double, 5>> byCode; // buy, sell, turnover, fees, profit
        std::vector<const DayBook*> books;
        for (const DayBook& d : a.past)
            books.push_back(&d);
        books.push_back(&a);
        for (const DayBook* book : books) {
            if (!covers(book == &a ? day : std::to_string(book->date)))
                continue;
            for (size_t i = 0; i < book->trades.size(); ++i) {
                const CKestTradeField& tr = book->trades[i];
                const Contract* c = FindContractOf(b_.contracts_, tr.Code);
                auto& v = byCode[tr.Code];
                v[tr.Direction == '0' ? 0 : 1] += tr.Volume;
                v[2] += tr.Price * tr.Volume * (c ? c->multiplier : 1);
                v[3] += book->tradeFees[i];
                v[4] += book->ProfitOf(i);
            }
        }
        for (const auto& [code, v] : byCode) {
            std::snprintf(line, sizeof line, "%-10s%6.0f  %6.0f  %11.2f  %10.2f  %11.2f\r\n", code.c_str(), v[0], v[1],
                          v[2], v[3], v[4]);
            t += line;
            ++rows;
        }
    } else {
        t = u8"出入金"_gbk + "  " + from + "-" + to + "\r\n";
        t += u8"日期      类型        金额"_gbk + "\r\n";
        for (size_t i = 0; covered && i < a.transfers.size(); ++i) {
            std::snprintf(line, sizeof line, "%s  %s  %12.2f\r\n", day.c_str(),
                          (a.transfers[i].first ? u8"入金"_gbk : u8"出金"_gbk).c_str(), a.transfers[i].second);
            t += line;
            ++rows;
        }
    }
    t += rows == 0 ? u8"无记录"_gbk + "\r\n" : u8"共"_gbk + " " + std::to_string(rows) + " " + u8"条"_gbk + "\r\n";
    return t;
}

// The statement of a day (empty: today) in the layout of the system kind.
std::string BrokerSession::Statement(const std::string& wanted)
{
    const std::string date = wanted.empty() ? std::to_string(b_.market_.TradingDate(0)) : wanted;
    switch (b_.options_.systemKind) {
    case 0: return TableStatement(date);
    case 1: return KeyValueStatement(date);
    default: return SectionedStatement(date);
    }
}

DayBook BrokerSession::BookOf(const std::string& date) const
{
    const Account& a = *account_;
    if (date == std::to_string(b_.market_.TradingDate(0)))
        return a;
    const DayBook* before = nullptr;
    const DayBook* after = &a;
    for (const DayBook& d : a.past) {
        if (std::to_string(d.date) == date)
            return d;
        if (std::to_string(d.date) < date)
            before = &d;
        else if (after == &a)
            after = &d;
    }
    DayBook quiet;
    quiet.date = uint32_t(std::strtoul(date.c_str(), nullptr, 10));
    quiet.opening = before ? EndBalance(*before, false) : after->opening;
    // Before a history the account held nothing; with none, yesterday's positions.
    if (before)
        quiet.positions = before->positions;
    else if (a.past.empty())
        quiet.positions = b_.options_.yesterdayPositions;
    return quiet;
}

std::string BrokerSession::OpenDateOf(const Closing& c, const std::string& date) const
{
    return c.openedToday ? date : std::to_string(b_.market_.TradingDate(-1));
}

// The sectioned customer statement of the other system kinds.
std::string BrokerSession::SectionedStatement(const std::string& date)
{
    const Account& a = *account_;
    const bool today = date == std::to_string(b_.market_.TradingDate(0));
    const DayBook book = BookOf(date);
    const std::vector<HeldRow> held = Held(book.positions);
    const double margin = MarginOf(held);
    char line[256];
    std::string t = u8"客户帐单_基本资料"_gbk + "\r\n" + u8"资产帐号 客户名称 日期 币种"_gbk + "\r\n" + "----------\r\n";
    t += a.id + "|" + a.id + "|" + date + "|CNY\r\n\r\n";
    t += u8"客户帐单_资金清单"_gbk + "\r\n" + u8"期初结存 入金 出金 手续费 平仓盈亏 期末权益 可用资金 持仓盈亏 保证金 风险度"_gbk + "\r\n";
    const double moved = today ? a.funds - book.opening : 0.0;
    const double deposit = std::max(0.0, moved), withdrawal = std::max(0.0, -moved);
    const double equity = EndBalance(book, today);
    std::snprintf(line, sizeof line, "%.2f %.2f %.2f %.2f %.2f %.2f %.2f 0.00 %.2f %.2f%%\r\n", book.opening,
                  deposit, withdrawal, book.fees, book.closeProfit, equity, today ? Available() : equity - margin, margin,
                  equity > 0 ? margin / equity * 100 : 0.0);
    t += line;
    t += "\r\n" + u8"客户帐单_成交记录"_gbk + "\r\n" + u8"成交日期 交易所 合约 成交编号 买卖 成交价 手数 成交金额 开平 手续费"_gbk + "\r\n";
    for (const CKestTradeField& tr : book.trades) {
        const Contract* c = FindContractOf(b_.contracts_, tr.Code);
        std::snprintf(line, sizeof line, "%s %s %s %s %s %.3f %d %.2f %s %.2f\r\n", date.c_str(),
                      c ? c->exchange.c_str() : "-", tr.Code, tr.TradeId,
                      (tr.Direction == '0' ? u8"买"_gbk : u8"卖"_gbk).c_str(), tr.Price, tr.Volume,
                      tr.Price * tr.Volume * (c ? c->multiplier : 1),
                      (tr.OffsetFlag == '0' ? u8"开"_gbk : u8"平"_gbk).c_str(), book.tradeFees[size_t(&tr - book.trades.data())]);
        t += line;
    }
    t += u8"合计"_gbk + "\r\n\r\n" + u8"客户帐单_转让盈亏单"_gbk + "\r\n" +
         u8"转让日期 交易所 合约 买卖 转让价 开仓价 手数 昨结算 转让盈亏 投保 开仓日期"_gbk + "\r\n";
    for (const Closing& k : book.closings) {
        const CKestTradeField& tr = book.trades[k.trade];
        const Contract* c = FindContractOf(b_.contracts_, tr.Code);
        std::snprintf(line, sizeof line, "%s %s %s %s %.3f %.3f %d %.3f %.2f %s %s\r\n", date.c_str(),
                      c ? c->exchange.c_str() : "-", tr.Code, (tr.Direction == '0' ? u8"买"_gbk : u8"卖"_gbk).c_str(),
                      tr.Price, k.openPrice, k.volume, k.openPrice, k.profit, u8"投"_gbk.c_str(),
                      OpenDateOf(k, date).c_str());
        t += line;
    }
    t += u8"合计"_gbk + "\r\n\r\n";
    t += u8"客户帐单_持仓盈亏单"_gbk + "\r\n" + u8"商品 买持 买均价 卖持 卖均价 结算价 昨结算 持仓盈亏 保证金"_gbk + "\r\n";
    for (const HeldRow& r : held) {
        std::snprintf(line, sizeof line, "%s %d %.3f %d %.3f %.3f %.3f 0.00 %.2f\r\n", r.position->code.c_str(),
                      r.buy ? r.held : 0, r.buy ? r.average : 0.0, r.buy ? 0 : r.held, r.buy ? 0.0 : r.average,
                      r.average, r.average, r.margin);
        t += line;
    }
    t += u8"合计"_gbk + "\r\n";
    return t;
}

// The key-value layout of trading-system kind 1.
std::string BrokerSession::KeyValueStatement(const std::string& date)
{
    const Account& a = *account_;
    const bool today = date == std::to_string(b_.market_.TradingDate(0));
    const DayBook book = BookOf(date);
    const std::vector<HeldRow> held = Held(book.positions);
    const double margin = MarginOf(held);
    const double end = EndBalance(book, today);
    char line[512];
    std::string t = u8"客户号:"_gbk + a.id + "  " + u8"客户名称:"_gbk + a.id + "\r\n";
    t += u8"日  期:"_gbk + date + "\r\n";
    std::snprintf(line, sizeof line, "%s %.2f %s %.2f %s %.2f\r\n", u8"上日结存"_gbk.c_str(), book.opening,
                  u8"当日结存:"_gbk.c_str(), end, u8"可用资金:"_gbk.c_str(), today ? Available() : end - margin);
    t += line;
    std::snprintf(line, sizeof line, "%s:%.2f %s:%.2f %s:0.00\r\n", u8"出入金"_gbk.c_str(),
                  today ? a.funds - book.opening : 0.0, u8"客户权益"_gbk.c_str(), end, u8"风险度"_gbk.c_str());
    t += line;
    std::snprintf(line, sizeof line, "%s:%.2f %s:%.2f %s:0.00\r\n", u8"手续费"_gbk.c_str(), book.fees,
                  u8"保证金占用"_gbk.c_str(), margin, u8"追加保证金"_gbk.c_str());
    t += line;
    std::snprintf(line, sizeof line, "%s:%.2f %s:0.00 %s:0.00\r\n", u8"转让盈亏"_gbk.c_str(), book.closeProfit,
                  u8"交割保证金"_gbk.c_str(), u8"追加保证金"_gbk.c_str());
    t += line;
    t += u8"成交记录"_gbk + "\r\n";
    int rows = 0;
    for (const CKestTradeField& tr : book.trades) {
        const Contract* c = FindContractOf(b_.contracts_, tr.Code);
        std::snprintf(line, sizeof line, "%s %s %s %s %s %.3f %d %s %.2f %.2f %s %.2f\r\n", date.c_str(),
                      c ? c->exchange.c_str() : "-", ProductOf(tr.Code).c_str(), MonthOf(tr.Code).c_str(),
                      (tr.Direction == '0' ? u8"买"_gbk : u8"卖"_gbk).c_str(), tr.Price, tr.Volume,
                      (tr.OffsetFlag == '0' ? u8"开"_gbk : u8"平"_gbk).c_str(),
                      tr.Price * tr.Volume * (c ? c->multiplier : 1), book.tradeFees[size_t(&tr - book.trades.data())],
                      u8"投"_gbk.c_str(), book.ProfitOf(size_t(&tr - book.trades.data())));
        t += line;
        ++rows;
    }
    t += u8"共"_gbk + std::to_string(rows) + u8"条"_gbk + "\r\n";
    t += u8"转让明细"_gbk + "\r\n";
    for (const Closing& k : book.closings) {
        const CKestTradeField& tr = book.trades[k.trade];
        const Contract* c = FindContractOf(b_.contracts_, tr.Code);
        std::snprintf(line, sizeof line, "%s %s %s %s %s %s %.3f %s %.3f %d %.3f %.2f\r\n", date.c_str(),
                      c ? c->exchange.c_str() : "-", ProductOf(tr.Code).c_str(), MonthOf(tr.Code).c_str(),
                      u8"投"_gbk.c_str(), (tr.Direction == '0' ? u8"买"_gbk : u8"卖"_gbk).c_str(), tr.Price,
                      OpenDateOf(k, date).c_str(), k.openPrice, k.volume, k.openPrice, k.profit);
        t += line;
    }
    t += u8"共"_gbk + std::to_string(book.closings.size()) + u8"条"_gbk + "\r\n";
    t += u8"持仓汇总"_gbk + "\r\n" + u8"交易所 品种 合约 买持 买均价 卖持 卖均价 昨结算 今结算 盯市盈亏 浮动盈亏 保证金 投保"_gbk + "\r\n";
    for (const HeldRow& r : held) {
        std::snprintf(line, sizeof line, "%s %s %s %d %.3f %d %.3f %.3f %.3f 0.00 0.00 %.2f %s\r\n",
                      r.contract ? r.contract->exchange.c_str() : "-", ProductOf(r.position->code).c_str(),
                      MonthOf(r.position->code).c_str(), r.buy ? r.held : 0, r.buy ? r.average : 0.0,
                      r.buy ? 0 : r.held, r.buy ? 0.0 : r.average, r.average, r.average, r.margin, u8"投"_gbk.c_str());
        t += line;
    }
    t += u8"共"_gbk + std::to_string(held.size()) + u8"条"_gbk + "\r\n";
    return t;
}

// The bordered-table layout of trading-system kind 0.
std::string BrokerSession::TableStatement(const std::string& date)
{
    const Account& a = *account_;
    const bool today = date == std::to_string(b_.market_.TradingDate(0));
    const DayBook book = BookOf(date);
    char line[512];
    std::string t = u8"                    "_gbk + u8"交易结算单"_gbk + "\r\n";
    t += u8"客户号："_gbk + a.id + "    " + u8"客户名称："_gbk + a.id + "\r\n";
    t += u8"日期："_gbk + date + "\r\n\r\n";
    std::snprintf(line, sizeof line, "%s %.2f\r\n", u8"期初结存"_gbk.c_str(), book.opening);
    t += line;
    t += u8"成交记录"_gbk + "\r\n";
    t += "|" + u8"成交日期|交易所|品种|合约|买/卖|投/保|成交价|手数|成交额|开/平|手续费|平仓盈亏|成交序号"_gbk + "|\r\n";
    int rows = 0;
    for (const CKestTradeField& tr : book.trades) {
        const Contract* c = FindContractOf(b_.contracts_, tr.Code);
        std::snprintf(line, sizeof line, "|%s|%s|%s|%s|%s|%s|%.3f|%d|%.2f|%s|%.2f|%.2f|%s|\r\n", date.c_str(),
                      c ? c->exchange.c_str() : "", ProductOf(tr.Code).c_str(), MonthOf(tr.Code).c_str(),
                      (tr.Direction == '0' ? u8"买"_gbk : u8"卖"_gbk).c_str(), u8"投"_gbk.c_str(), tr.Price, tr.Volume,
                      tr.Price * tr.Volume * (c ? c->multiplier : 1),
                      (tr.OffsetFlag == '0' ? u8"开"_gbk : u8"平"_gbk).c_str(), book.tradeFees[size_t(&tr - book.trades.data())],
                      book.ProfitOf(size_t(&tr - book.trades.data())), tr.TradeId);
        t += line;
        ++rows;
    }
    t += "|" + u8"共"_gbk + " " + std::to_string(rows) + " " + u8"条"_gbk + "|\r\n\r\n";
    t += u8"转让明细"_gbk + "\r\n";
    t += "|" + u8"转让日期|交易所|品种|合约|开仓日期|买/卖|手数|开仓价|昨结算|成交价|平仓盈亏"_gbk + "|\r\n";
    for (const Closing& k : book.closings) {
        const CKestTradeField& tr = book.trades[k.trade];
        const Contract* c = FindContractOf(b_.contracts_, tr.Code);
        std::snprintf(line, sizeof line, "|%s|%s|%s|%s|%s|%s|%d|%.3f|%.3f|%.3f|%.2f|\r\n", date.c_str(),
                      c ? c->exchange.c_str() : "", ProductOf(tr.Code).c_str(), MonthOf(tr.Code).c_str(),
                      OpenDateOf(k, date).c_str(), (tr.Direction == '0' ? u8"买"_gbk : u8"卖"_gbk).c_str(), k.volume,
                      k.openPrice, k.openPrice, tr.Price, k.profit);
        t += line;
    }
    t += "|" + u8"共"_gbk + " " + std::to_string(book.closings.size()) + " " + u8"条"_gbk + "|\r\n\r\n";
    t += u8"持仓汇总"_gbk + "\r\n";
    t += "|" + u8"品种|合约|买持|买均价|卖持|卖均价|昨结算|今结算|持仓盯市盈亏|保证金占用|投/保"_gbk + "|\r\n";
    double margin = 0;
    const std::vector<HeldRow> held = Held(book.positions);
    for (const HeldRow& r : held) {
        margin += r.margin;
        std::snprintf(line, sizeof line, "|%s|%s|%d|%.3f|%d|%.3f|%.3f|%.3f|0.00|%.2f|%s|\r\n",
                      ProductOf(r.position->code).c_str(), MonthOf(r.position->code).c_str(), r.buy ? r.held : 0,
                      r.buy ? r.average : 0.0, r.buy ? 0 : r.held, r.buy ? 0.0 : r.average, r.average, r.average,
                      r.margin, u8"投"_gbk.c_str());
        t += line;
    }
    rows = int(held.size());
    t += "|" + u8"共"_gbk + " " + std::to_string(rows) + " " + u8"条"_gbk + "|\r\n\r\n";
    std::snprintf(line, sizeof line, "%s %.2f\r\n", u8"转让盈亏"_gbk.c_str(), book.closeProfit);
    t += line;
    std::snprintf(line, sizeof line, "%s %.2f  %s %.2f  %s %.2f\r\n", u8"出 入 金"_gbk.c_str(),
                  today ? a.funds - book.opening : 0.0, u8"期末结存"_gbk.c_str(), EndBalance(book, today),
                  u8"可用资金"_gbk.c_str(), today ? Available() : EndBalance(book, today) - margin);
    t += line;
    std::snprintf(line, sizeof line, "%s %.2f  %s %.2f  %s\r\n", u8"手 续 费"_gbk.c_str(), book.fees,
                  u8"保证金占用"_gbk.c_str(), margin, u8"基础保证金"_gbk.c_str());
    t += line;
    return t;
}

void BrokerSession::Answer(uint32_t request, const std::vector<std::string>& f)
{
    auto field = [&](size_t i) { return i < f.size() ? f[i] : std::string(); };
    switch (request) {
    case kInsert:
        Insert(f);
        break;
    case kCancel:
        Cancel(f);
        break;
    case kQueryContracts: {
        std::vector<CKestInstrumentField> list;
        for (const auto& c : b_.contracts_) {
            CKestInstrumentField r{};
            Put(r.Code, c->code);
            Put(r.ExchangeId, c->exchange);
            Put(r.Name, b_.market_.Markets()[c->market].instruments[c->instrument].name);
            r.VolumeMultiple = c->multiplier;
            r.PriceTick = c->Tick();
            r.Tradable = 1;
            list.push_back(r);
        }
        SendList(kContractRecord, list);
        break;
    }
    case kQueryOrders:
        SendList(kOrderRecord, account_->orders);
        break;
    case kQueryTrades:
        SendList(kTradeRecord, account_->trades);
        break;
    case kQueryPositions:
    case kQuerySinglePosition: {
        std::vector<CKestPositionField> list;
        for (const BrokerPosition& p : account_->positions) {
            if (request == kQuerySinglePosition && (p.code != field(0) || p.direction != field(1)[0]))
                continue;
            CKestPositionField r{};
            Put(r.Code, p.code);
            r.Direction = p.direction;
            r.HedgeFlag = p.hedge;
            r.Volume = p.yesterday + p.today;
            r.OpenPrice = r.PositionPrice = r.Volume > 0 ? p.openCost / r.Volume : 0;
            list.push_back(r);
        }
        if (request == kQuerySinglePosition) {
            for (const auto& r : list)
                Send(Word(kSinglePosition), Image(r));
        } else {
            SendList(kPositionRecord, list);
        }
        break;
    }
    case kQueryAccount: {
        const double margin = MarginOf(Held());
        const double available = Available();
        const Frozen frozen = FrozenOf(*account_, b_.contracts_);
        char text[512];
        std::snprintf(text, sizeof text,
                      "%s %s\r\n%s %.2f\r\n%s %.2f\r\n%s %.2f\r\n%s %.2f\r\n%s %.2f\r\n%s %.2f\r\n%s %.2f\r\n",
                      u8"资金账号"_gbk.c_str(), account_->id.c_str(), u8"静态权益"_gbk.c_str(), account_->funds,
                      u8"手续费"_gbk.c_str(), account_->fees, u8"平仓盈亏"_gbk.c_str(), account_->closeProfit,
                      u8"占用保证金"_gbk.c_str(), margin, u8"冻结保证金"_gbk.c_str(), frozen.margin,
                      u8"冻结手续费"_gbk.c_str(), frozen.fee, u8"可用资金"_gbk.c_str(), available);
        const double withdrawable = std::max(0.0, available);
        std::string trailer(16, '\0');
        std::memcpy(trailer.data(), &available, 8);
        std::memcpy(trailer.data() + 8, &withdrawable, 8);
        SendFile(kFundsFile, "TradeSimFunds.txt", text, trailer);
        break;
    }
    case kQueryHistory:
        SendFile(kFundsFile, "TradeSimHistory.txt", History(field(0), field(1), field(2)), std::string(16, '\0'));
        break;
    case kQuerySettlement: {
        const std::string date = field(0);
        b_.statementQueries_.push_back(date);
        const auto& o = b_.options_;
        if (std::find(o.unpublishedStatements.begin(), o.unpublishedStatements.end(), date) != o.unpublishedStatements.end())
            SendError(kSettlementFile, u8"结算单未发布"_gbk);
        else if (std::find(o.failedStatements.begin(), o.failedStatements.end(), date) != o.failedStatements.end())
            SendError(kSettlementFile, u8"查询结算单失败：柜台繁忙"_gbk);
        else
            SendFile(kSettlementFile, "TradeSimSettlement.txt", Statement(date));
        break;
    }
    case kConfirmSettlement:
        account_->confirmedDate = b_.market_.TradingDate(0);
        Send(Word(kSettlementConfirmed), nullptr);
        break;
    case kQueryNotice:
        SendFile(kBrokerNotice, "BrokerNote.txt", u8"欢迎使用模拟交易柜台。"_gbk + "\r\n");
        break;
    case kQueryMaxVolume: {
        CKestMaxVolumeField r{};
        Put(r.Code, field(0));
        r.Direction = field(3)[0];
        r.OffsetFlag = field(4)[0];
        r.HedgeFlag = field(5)[0];
        const Contract* c = FindContractOf(b_.contracts_, field(0));
        const double price = std::atof(field(2).c_str());
        // Lots the available funds can margin and pay the opening fees of.
        const double perLot = c && price > 0 ? c->Margin(price, 1) + c->Fee(FeeKind::kOpen, price, 1) : 0;
        const double affordable = perLot > 0 ? std::max(0.0, Available()) / perLot : 0;
        const double cap = c && c->maxVolume > 0 ? double(c->maxVolume) : double(b_.options_.positionLimit);
        r.Volume = int(std::clamp(std::floor(affordable), 0.0, cap));
        Send(Word(kMaxVolume), Image(r));
        break;
    }
    case kChangePassword:
        if (field(0) == "0" && field(1) != account_->password && !b_.options_.accounts.empty()) {
            SendError(kPasswordChanged, u8"原密码错误"_gbk);
        } else {
            if (field(0) == "0")
                account_->password = field(2);
            Send(Word(kPasswordChanged), field(0) == "0" ? std::string("0") : std::string("1"));
        }
        break;
    case kQueryBanks:
    case kQueryBankAccount: {
        CKestTransferBankField bank{};
        std::memcpy(bank.Bytes, "1", 1);
        const std::string name = u8"模拟银行"_gbk, number = "6222000011112222";
        std::memcpy(bank.Bytes + 9, name.data(), name.size());
        std::memcpy(bank.Bytes + 57, number.data(), number.size());
        const int kind = request == kQueryBanks ? kBankRecord : kBankAccount;
        Send(Word(kind), Image(bank));
        Send(Word(kind), nullptr);
        break;
    }
    case kQueryTransferLimit: {
        std::string limit(4, '\0');
        Send(Word(kTransferLimit), limit);
        break;
    }
    case kQueryBankBalance: {
        b_.bankRequests_.push_back("balance " + field(1) + " 0 " + (field(2).empty() ? "0" : "1"));
        // The bank's record: its balance as a double after 16 bytes.
        std::string record(24, '\0');
        const double balance = 100000.0;
        std::memcpy(record.data() + 16, &balance, sizeof balance);
        Send(Word(kBankBalance), record);
        break;
    }
    case kQueryTransfers: {
        b_.bankRequests_.push_back("records " + field(1) + " 0 0");
        const auto& list = account_->transfers;
        if (!b_.options_.inOutRecords) {
            std::string text = u8"转帐记录"_gbk + "\r\n";
            char line[128];
            for (size_t i = 0; i < list.size(); ++i) {
                std::snprintf(line, sizeof line, "%zu %s %.2f\r\n", i + 1,
                              (list[i].first ? u8"银行转期货"_gbk : u8"期货转银行"_gbk).c_str(), list[i].second);
                text += line;
            }
            SendFile(kBankTransferRecord, "TradeSimTransfers.txt", text);
            break;
        }
        for (size_t i = 0; i < list.size(); ++i) {
            std::string record(164, '\0');
            auto put = [&](size_t at, size_t width, const std::string& v) {
                std::memcpy(record.data() + at, v.data(), std::min(v.size(), width - 1));
            };
            char amount[32], time[32];
            std::snprintf(amount, sizeof amount, "%.2f", list[i].second);
            std::snprintf(time, sizeof time, "2024-03-05 10:%02zu:00", i % 60);
            put(0, 16, std::to_string(i + 1));
            put(16, 8, list[i].first ? u8"入金"_gbk : u8"出金"_gbk);
            put(24, 8, u8"银行"_gbk);
            put(32, 32, amount);
            put(72, 8, u8"已完成"_gbk);
            put(80, 32, account_->id);
            put(112, 20, time);
            Send(Word(kBankTransferRecord), record);
        }
        Send(Word(kBankTransferRecord), nullptr);
        break;
    }
    case kTransferIn:
    case kTransferOut: {
        const double amount = std::atof(field(4).c_str());
        b_.bankRequests_.push_back(std::string(request == kTransferIn ? "in " : "out ") + field(1) + " " + field(4) +
                                   " " + (field(2).empty() ? "0" : "1"));
        if (!(amount > 0) || (request == kTransferOut && amount > Available())) {
            SendError(request == kTransferIn ? kBankToFuture : kFutureToBank, u8"转账金额无效"_gbk);
            break;
        }
        account_->funds += request == kTransferIn ? amount : -amount;
        account_->transfers.emplace_back(request == kTransferIn, amount);
        Send(Word(request == kTransferIn ? kBankToFuture : kFutureToBank), u8"转账成功"_gbk);
        break;
    }
    case kQueryCfmmc: {
        if (b_.options_.cfmmcKey.empty()) {
            SendError(kCfmmcLogin, u8"未开通保证金监控中心查询"_gbk);
            break;
        }
        // companyID[11], userid[13], keyid, passwd[24]
        std::string record(52, '\0');
        std::memcpy(record.data(), "0001", 4);
        std::memcpy(record.data() + 11, account_->id.data(), std::min<size_t>(account_->id.size(), 12));
        const int32_t keyId = 1;
        std::memcpy(record.data() + 24, &keyId, 4);
        std::memcpy(record.data() + 28, b_.options_.cfmmcKey.data(), std::min<size_t>(b_.options_.cfmmcKey.size(), 23));
        Send(Word(kCfmmcLogin), record);
        break;
    }
    case kQuerySingleOrder:
        for (const CKestOrderField& o : account_->orders)
            if (Trim(o.OrderRef) == Trim(field(0)))
                Send(Word(kOrderReturn), Image(o));
        break;
    default:
        break;
    }
}

// ---- Orders and fills ---------------------------------------------------------

namespace {

std::string ClockText(const sim::SimMarket& market, int m)
{
    const uint32_t t = market.ClockTime(m);
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", t / 10000 % 24, t / 100 % 100, t % 100);
    return text;
}

bool IsClose(char offset)
{
    return offset != '0';
}

bool IsMarketOrder(const CKestOrderField& o)
{
    return o.PriceType != '2';
}

// The position an order opens or closes: buy opens long and closes short.
char PositionSide(const CKestOrderField& o)
{
    const bool buy = o.Direction == '0';
    return IsClose(o.OffsetFlag) ? (buy ? '3' : '2') : (buy ? '2' : '3');
}

BrokerPosition* FindPosition(std::vector<BrokerPosition>& list, const std::string& code, char side, char hedge)
{
    for (BrokerPosition& p : list)
        if (p.code == code && p.direction == side && p.hedge == hedge)
            return &p;
    return nullptr;
}

void WriteTo(int fd, uint32_t word, const std::string* body)
{
    if (fd >= 0)
        WriteFrame(fd, word, body);
}

// The price a working order binds funds at: its limit; a market order the
// day's limit up, as the exchange may fill it anywhere up to there.
double FreezePrice(const CKestOrderField& o, const TradeBroker::Contract& c, const sim::SimMarket& market)
{
    if (!IsMarketOrder(o))
        return o.Price;
    const sim::SimReference r = market.Reference(c.market, c.instrument);
    const int32_t raw = r.upperLimit > 0 ? r.upperLimit : market.CurrentQuote(c.market, c.instrument).asks[0];
    return raw / c.divisor;
}

FeeKind CloseFeeKind(const CKestOrderField& o)
{
    return o.OffsetFlag == '3' ? FeeKind::kCloseToday : FeeKind::kClose;
}

Frozen FrozenOf(const TradeBroker::Account& a, const std::vector<std::unique_ptr<TradeBroker::Contract>>& contracts)
{
    Frozen frozen;
    for (const TradeBroker::Account::Working& w : a.working) {
        const CKestOrderField& o = a.orders[size_t(w.index)];
        const TradeBroker::Contract* c = FindContractOf(contracts, o.Code);
        if (!c || (o.Status != '3' && o.Status != '1'))
            continue;
        const int64_t left = int64_t(o.Volume) - o.TradedVolume;
        if (!IsClose(o.OffsetFlag))
            frozen.margin += c->Margin(w.frozenPrice, left);
        frozen.fee += c->Fee(IsClose(o.OffsetFlag) ? CloseFeeKind(o) : FeeKind::kOpen, w.frozenPrice, left);
    }
    return frozen;
}

} // namespace

double BrokerSession::Available() const
{
    const double margin = MarginOf(Held());
    const Frozen frozen = FrozenOf(*account_, b_.contracts_);
    return Balance() - margin - frozen.margin - frozen.fee;
}

// Fills an account's orders and tells its login.
struct Filler {
    TradeBroker::Account& account;
    const BrokerOptions& options;

    void SendOrder(const CKestOrderField& o)
    {
        const std::string body = Image(o);
        WriteTo(account.fd, Word(kOrderReturn), &body);
    }

    void Fill(CKestOrderField& o, const TradeBroker::Contract& c, int volume, double price,
              const sim::SimMarket& market)
    {
        o.TradedVolume += volume;
        o.Status = o.TradedVolume >= o.Volume ? '0' : '1';
        o.SubmitStatus = '3';
        const CKestTradeField t = Record(o, c, volume, price, ClockText(market, c.market), market.TradingDate(0));
        std::memcpy(o.TradeNumber, t.TradeId, sizeof o.TradeNumber);

        const int tellings = options.duplicateFills ? 2 : 1;
        for (int i = 0; i < tellings; ++i) {
            if (options.fillNotices) {
                CKestOrderField notice = o;
                notice.Volume = 0;
                notice.TradedVolume = volume;
                notice.RemainVolume = o.Volume - o.TradedVolume;
                notice.Price = price;
                std::memcpy(notice.InsertTime, t.TradeTime, sizeof notice.InsertTime);
                SendOrder(notice);
            } else {
                const std::string body = Image(t);
                WriteTo(account.fd, Word(kTradeReturn), &body);
            }
        }
        for (int i = 0; i < tellings; ++i)
            SendOrder(o);
    }

    // Keeps a trade of the order in the account's day and the fills log; the trade.
    CKestTradeField Record(const CKestOrderField& o, const TradeBroker::Contract& c, int volume, double price,
                           const std::string& time, uint32_t day)
    {
        CKestTradeField t{};
        std::memcpy(t.Code, o.Code, sizeof t.Code);
        std::memcpy(t.OrderRef, o.OrderRef, sizeof t.OrderRef);
        Put(t.TradeId, std::to_string(account.nextTradeId++));
        t.Direction = o.Direction;
        std::memcpy(t.OrderNumber, o.OrderNumber, sizeof t.OrderNumber);
        t.OffsetFlag = o.OffsetFlag;
        t.HedgeFlag = o.HedgeFlag;
        t.Price = price;
        t.Volume = volume;
        Put(t.TradeTime, time);
        account.trades.push_back(t);
        const double fee = ApplyToPosition(o, c, volume, price);
        account.tradeFees.push_back(fee);
        account.fees += fee;
        if (!options.fillsPath.empty()) {
            char line[200];
            std::snprintf(line, sizeof line, "FILL|%s|%s|%c|%c|%.3f|%d|%.2f|%u",
                          o.OrderRef[0] ? Trim(o.OrderRef).c_str() : "-", o.Code, o.Direction, o.OffsetFlag, price,
                          volume, fee, day);
            std::ofstream(options.fillsPath, std::ios::app) << line << "\n";
        }
        return t;
    }

    // The rest of an order stops working: cancelled at the exchange's clock.
    void CancelRest(CKestOrderField& o, const TradeBroker::Contract& c, const sim::SimMarket& market)
    {
        o.Status = '5';
        o.SubmitStatus = '3';
        Put(o.CancelTime, ClockText(market, c.market));
        SendOrder(o);
    }

    // Moves the lots into the position; the trade's fee.
    double ApplyToPosition(const CKestOrderField& o, const TradeBroker::Contract& c, int volume, double price)
    {
        const char side = PositionSide(o);
        BrokerPosition* p = FindPosition(account.positions, c.code, side, o.HedgeFlag);
        if (!IsClose(o.OffsetFlag)) {
            if (!p) {
                account.positions.push_back(BrokerPosition{c.code, side, o.HedgeFlag, 0, 0, 0});
                p = &account.positions.back();
            }
            // Opening orders meet the position limit first; the sum cannot wrap all the same.
            p->today = int(std::min<int64_t>(int64_t(p->today) + volume, std::numeric_limits<int>::max() - int64_t(p->yesterday)));
            p->openCost += price * volume;
            return c.Fee(FeeKind::kOpen, price, volume);
        }
        if (!p)
            return c.Fee(FeeKind::kClose, price, volume);
        const int64_t held = int64_t(p->yesterday) + p->today;
        const double average = held > 0 ? p->openCost / double(held) : 0;
        int left = volume;
        // Where today's lots close apart the flag chooses them; elsewhere the
        // exchange's rule does.
        const bool todayFirst = ClosesTodayApart(c.exchange) ? o.OffsetFlag == '3' : ClosesTodayFirst(c.exchange);
        int& first = todayFirst ? p->today : p->yesterday;
        int& second = todayFirst ? p->yesterday : p->today;
        const int fromFirst = std::min(first, left);
        first -= fromFirst;
        left -= fromFirst;
        const int fromSecond = std::min(second, left);
        second -= fromSecond;
        p->openCost = average * (int64_t(p->yesterday) + p->today);
        const double perLot = (p->direction == '2' ? price - average : average - price) * c.multiplier;
        double fee = 0;
        for (auto [lots, today] : {std::pair{fromFirst, todayFirst}, std::pair{fromSecond, !todayFirst}})
            if (lots > 0) {
                account.closings.push_back({account.trades.size() - 1, today, lots, average, perLot * lots});
                account.closeProfit += perLot * lots;
                fee += c.Fee(today ? FeeKind::kCloseToday : FeeKind::kClose, price, lots);
            }
        return fee;
    }
};

// The account's earlier trading days, oldest first, traded by the broker's
// own rules: on each a round trip on one of yesterday's positions' contracts,
// closed some ticks away; on the last also the openings of yesterday's
// positions, so that the history ends holding them.
void TradeBroker::MakeHistory(Account& account) const
{
    const auto& held = options_.yesterdayPositions;
    Account scratch; // trades each day into its own book
    scratch.nextTradeId = account.nextTradeId;
    Filler filler{scratch, options_};
    auto trade = [&](const Contract& c, char direction, char offset, int volume, double price, const char* time, uint32_t day) {
        CKestOrderField o{};
        Put(o.Code, c.code);
        o.Direction = direction;
        o.OffsetFlag = offset;
        o.HedgeFlag = '1';
        filler.Record(o, c, volume, price, time, day);
    };
    for (int k = options_.historyDays; k >= 1; --k) {
        const uint32_t day = market_.TradingDate(-k);
        DayBook next; // begins with what the day before left, all of it yesterday's
        next.positions = std::move(scratch.positions);
        static_cast<DayBook&>(scratch) = std::move(next);
        for (BrokerPosition& p : scratch.positions)
            p = {p.code, p.direction, p.hedge, p.yesterday + p.today, 0, p.openCost};
        if (!held.empty()) {
            const BrokerPosition& p = held[size_t(k) % held.size()];
            const Contract* c = FindContractOf(contracts_, p.code);
            const int lots = p.yesterday + p.today;
            if (c && lots > 0) {
                const double open = std::round(p.openCost / lots / c->Tick()) * c->Tick();
                static const int kMoves[] = {12, -7, 4}; // ticks between the opening and the closing price
                const bool buy = p.direction == '2';
                trade(*c, buy ? '0' : '1', '0', 1 + k % 2, open, "10:05:00", day);
                trade(*c, buy ? '1' : '0', ClosesTodayApart(c->exchange) ? '3' : '1', 1 + k % 2,
                      open + kMoves[k % 3] * c->Tick(), "14:20:00", day);
            }
        }
        if (k == 1)
            for (const BrokerPosition& p : held)
                if (const Contract* c = FindContractOf(contracts_, p.code); c && p.yesterday + p.today > 0)
                    trade(*c, p.direction == '2' ? '0' : '1', '0', p.yesterday + p.today,
                          p.openCost / (p.yesterday + p.today), "14:50:00", day);
        scratch.date = day;
        account.past.push_back(scratch);
    }
    // Each day ends with the balance the next begins with.
    double next = account.opening;
    for (auto d = account.past.rbegin(); d != account.past.rend(); ++d) {
        d->opening = next + d->fees - d->closeProfit;
        next = d->opening;
    }
    account.nextTradeId = scratch.nextTradeId;
}

namespace {

// Fills what the quote's opposite side offers at or inside the order's
// limit, level by level: at each level's price for an order that meets the
// book, at the order's own price for one resting in it (the book came to
// it). At most `most` lots; the lots filled.
int MatchQuote(Filler& filler, CKestOrderField& o, const TradeBroker::Contract& c, const sim::SimMarket& market,
               bool resting, int most)
{
    const sim::SimQuote q = market.CurrentQuote(c.market, c.instrument);
    const bool buy = o.Direction == '0';
    const int32_t limit = int32_t(std::lround(o.Price * c.divisor));
    int filled = 0;
    for (int k = 0; k < sim::SimQuote::kLevels && o.TradedVolume < o.Volume && filled < most; ++k) {
        const int32_t level = buy ? q.asks[k] : q.bids[k];
        const int offered = int(buy ? q.askVolumes[k] : q.bidVolumes[k]);
        if (level <= 0 || offered <= 0 || (!IsMarketOrder(o) && (buy ? level > limit : level < limit)))
            break;
        const int lots = std::min({o.Volume - o.TradedVolume, offered, most - filled});
        filler.Fill(o, c, lots, resting ? o.Price : level / c.divisor, market);
        filled += lots;
    }
    return filled;
}

// Calls visit(order, minute it was accepted in) for the account's working
// orders, oldest first; visit may fill an order but adds none.
template <class F>
void ForEachWorking(TradeBroker::Account& a, F&& visit)
{
    size_t kept = 0;
    for (const TradeBroker::Account::Working w : a.working) {
        CKestOrderField& o = a.orders[size_t(w.index)];
        if (o.Status != '3' && o.Status != '1')
            continue;
        a.working[kept++] = w;
        visit(o, w.since);
    }
    a.working.resize(kept);
}

// Volume of an account's position that working close orders do not bind
// yet: on the exchanges that keep today's lots apart, of the part the flag
// closes.
int Closable(TradeBroker::Account& a, const CKestOrderField& o, const std::string& exchange)
{
    const BrokerPosition* p = FindPosition(a.positions, o.Code, PositionSide(o), o.HedgeFlag);
    if (!p)
        return 0;
    const bool apart = ClosesTodayApart(exchange);
    const bool today = o.OffsetFlag == '3';
    int64_t held = apart ? (today ? p->today : p->yesterday) : int64_t(p->yesterday) + p->today;
    ForEachWorking(a, [&](const CKestOrderField& w, int) {
        if (IsClose(w.OffsetFlag) && std::strcmp(w.Code, o.Code) == 0 && PositionSide(w) == PositionSide(o) &&
            (!apart || (w.OffsetFlag == '3') == today))
            held -= w.Volume - w.TradedVolume;
    });
    return int(std::clamp<int64_t>(held, 0, std::numeric_limits<int>::max()));
}

// What a new opening order would bring the side's position to, with the
// opening orders still working.
int64_t PositionAfter(TradeBroker::Account& a, const CKestOrderField& o)
{
    const BrokerPosition* p = FindPosition(a.positions, o.Code, PositionSide(o), o.HedgeFlag);
    int64_t held = p ? int64_t(p->yesterday) + p->today : 0;
    ForEachWorking(a, [&](const CKestOrderField& w, int) {
        if (!IsClose(w.OffsetFlag) && std::strcmp(w.Code, o.Code) == 0 && PositionSide(w) == PositionSide(o))
            held += w.Volume - w.TradedVolume;
    });
    return held + o.Volume;
}

bool OnTick(double price, const TradeBroker::Contract& c)
{
    const double raw = price * c.divisor;
    return std::fabs(raw - double(std::llround(raw / c.tick)) * c.tick) < 1e-6 * std::max(1.0, std::fabs(raw));
}

bool WithinLimits(double price, const TradeBroker::Contract& c, const sim::SimMarket& market)
{
    const sim::SimReference r = market.Reference(c.market, c.instrument);
    const double raw = price * c.divisor, slack = 1e-6 * std::max(1.0, std::fabs(raw));
    return raw > 0 && (r.upperLimit <= 0 || raw <= r.upperLimit + slack) && (r.lowerLimit <= 0 || raw >= r.lowerLimit - slack);
}

} // namespace

void BrokerSession::Insert(const std::vector<std::string>& f)
{
    auto field = [&](size_t i) { return i < f.size() ? f[i] : std::string(); };
    CKestOrderField o{};
    Put(o.OrderRef, field(0));
    Put(o.Code, field(1));
    Put(o.ExchangeId, field(2));
    o.Price = std::atof(field(3).c_str());
    // A volume that is no number or does not fit is refused as a bad field.
    const std::string volumeText = field(4);
    char* end = nullptr;
    const long long asked = std::strtoll(volumeText.c_str(), &end, 10);
    const bool volumeRead = !volumeText.empty() && end && *end == '\0' && asked >= 1 && asked <= std::numeric_limits<int>::max();
    o.Volume = volumeRead ? int(asked) : 0;
    o.Direction = field(5).empty() ? 0 : field(5)[0];
    o.OffsetFlag = field(6).empty() ? 0 : field(6)[0];
    o.HedgeFlag = field(7).empty() ? 0 : field(7)[0];
    o.PriceType = field(8).empty() ? 0 : field(8)[0];
    Put(o.Remark, field(9));
    o.Status = 'a';
    o.SubmitStatus = '0';

    char line[200];
    std::snprintf(line, sizeof line, "INSERT|%s|%s|%c|%c|%c|%.3f|%d", Trim(o.OrderRef).c_str(), o.Code, o.Direction,
                  o.OffsetFlag, o.HedgeFlag, o.Price, o.Volume);
    b_.journal_.push_back(line);
    if (!b_.options_.journalPath.empty())
        std::ofstream(b_.options_.journalPath, std::ios::app) << line << "\n";

    const Contract* c = FindContractOf(b_.contracts_, o.Code);
    const bool market = IsMarketOrder(o);
    const bool close = IsClose(o.OffsetFlag);
    std::string refusal;
    int number = 0;
    auto refuse = [&](int n, std::string text) {
        number = n;
        refusal = std::move(text);
    };
    double frozenPrice = 0;
    const uint32_t most = !c ? 0 : market ? c->terms->maxMarketVolume : c->maxVolume;
    if (!c) {
        refuse(kNoContract, u8"合约代码错误"_gbk);
    } else if (!volumeRead || !InSet(o.Direction, "01") || !InSet(o.OffsetFlag, "01234567") || !InSet(o.HedgeFlag, "123") ||
               !InSet(o.PriceType, "123") || !std::isfinite(o.Price) || o.Price < 0) {
        refuse(kBadField, u8"报单字段有误"_gbk);
    } else if (b_.options_.closedExchange || b_.market_.State(c->market) != 2) {
        refuse(kExchangeClosed, u8"未处于开盘状态"_gbk);
    } else if (market && c->terms->maxMarketVolume == 0) {
        refuse(kNoMarketOrders, u8"交易所不接受市价报单"_gbk);
    } else if (most > 0 && uint32_t(o.Volume) > most) {
        refuse(kTooManyLots, u8"报单数量超过交易所单笔最大下单量"_gbk);
    } else if (!market && !OnTick(o.Price, *c)) {
        refuse(kOffTick, u8"报单价格不是最小变动价位的整数倍"_gbk);
    } else if (!market && !WithinLimits(o.Price, *c, b_.market_)) {
        refuse(kBeyondLimits, u8"报单价格超出涨跌停板范围"_gbk);
    } else if (b_.options_.refuseOrders) {
        refuse(kNoMoney, u8"资金不足"_gbk);
    } else if (close && Closable(*account_, o, c->exchange) < o.Volume) {
        if (!ClosesTodayApart(c->exchange))
            refuse(kOverClose, u8"超过可平数量"_gbk);
        else if (o.OffsetFlag == '3')
            refuse(kOverCloseToday, u8"平今仓位不足，超过可转今数量"_gbk);
        else
            refuse(kOverCloseYesterday, u8"平昨仓位不足，超过可转让数量"_gbk);
    } else if (!close && PositionAfter(*account_, o) > b_.options_.positionLimit) {
        refuse(kPositionLimit, u8"超过交易所持仓限额"_gbk);
    } else {
        // The margin of an opening and the fee of either are frozen while the order works.
        frozenPrice = FreezePrice(o, *c, b_.market_);
        const double needed = (close ? 0.0 : c->Margin(frozenPrice, o.Volume)) +
                              c->Fee(close ? CloseFeeKind(o) : FeeKind::kOpen, frozenPrice, o.Volume);
        if (needed > Available() + 1e-6)
            refuse(kNoMoney, u8"资金不足"_gbk);
    }
    // Every order carries the exchange's clock, a refused one too.
    Put(o.InsertTime, ClockText(b_.market_, c ? c->market : b_.exchanges_[0] >= 0 ? b_.exchanges_[0] : 0));
    Put(o.OrderNumber, std::to_string(account_->nextOrderNumber++));
    Filler filler{*account_, b_.options_};
    if (!refusal.empty()) {
        o.Status = '4';
        o.SubmitStatus = '4';
        Put(o.Remark, refusal);
        account_->orders.push_back(o);
        SendError(kInsertError, refusal, number);
        filler.SendOrder(o);
        return;
    }
    o.Status = '3';
    o.SubmitStatus = '3';
    account_->orders.push_back(o);
    account_->working.push_back({int(account_->orders.size() - 1), b_.market_.Elapsed(), frozenPrice});
    filler.SendOrder(o);
    CKestOrderField& stored = account_->orders.back();
    if (b_.options_.refuseAfterAccept) {
        stored.Status = '4';
        stored.SubmitStatus = '4';
        Put(stored.Remark, u8"交易所拒绝报单"_gbk);
        SendError(kInsertError, u8"交易所拒绝报单"_gbk, kExchangeRefused);
        filler.SendOrder(stored);
        return;
    }
    if (b_.options_.partialFills && stored.Volume > 1) {
        if (MatchQuote(filler, stored, *c, b_.market_, false, 1) > 0)
            account_->partial.push_back(int(account_->orders.size() - 1));
        return;
    }
    MatchQuote(filler, stored, *c, b_.market_, false, std::numeric_limits<int>::max());
    // What the book did not take of a market order is cancelled; a limit order rests.
    if (market && stored.TradedVolume < stored.Volume)
        filler.CancelRest(stored, *c, b_.market_);
}

void BrokerSession::Cancel(const std::vector<std::string>& f)
{
    const std::string ref = Trim(f.empty() ? std::string() : f[0]);
    b_.journal_.push_back("CANCEL|" + ref);
    if (!b_.options_.journalPath.empty())
        std::ofstream(b_.options_.journalPath, std::ios::app) << "CANCEL|" << ref << "\n";
    for (CKestOrderField& o : account_->orders) {
        if (Trim(o.OrderRef) != ref)
            continue;
        if (o.Status != '3' && o.Status != '1') {
            std::string text(13, ' ');
            std::memcpy(text.data(), o.OrderRef, strnlen(o.OrderRef, 13));
            SendError(kCancelError, text + u8"订单已全部成交或已撤销，不能撤单"_gbk, kFinishedOrder);
            return;
        }
        if (const Contract* c = FindContractOf(b_.contracts_, o.Code)) {
            Filler{*account_, b_.options_}.CancelRest(o, *c, b_.market_);
        } else {
            o.Status = '5';
            o.SubmitStatus = '3';
            Filler{*account_, b_.options_}.SendOrder(o);
        }
        return;
    }
    SendError(kCancelError, std::string(13, ' ') + u8"找不到要撤销的报单"_gbk, kNoSuchOrder);
}

void TradeBroker::OnClockStep(int from, int to)
{
    std::lock_guard<std::mutex> lock(mutex_);
    FrameBatch batch;
    for (auto& [id, account] : accounts_) {
        Filler filler{*account, options_};
        // The rest of partly filled orders first, at the new quote; what no
        // longer meets it rests like any other order.
        for (int index : account->partial) {
            CKestOrderField& o = account->orders[index];
            const Contract* c = FindContractOf(contracts_, o.Code);
            if (c && (o.Status == '1' || o.Status == '3') && o.Volume > o.TradedVolume)
                MatchQuote(filler, o, *c, market_, false, std::numeric_limits<int>::max());
        }
        account->partial.clear();
        ForEachWorking(*account, [&](CKestOrderField& o, int since) {
            const Contract* c = FindContractOf(contracts_, o.Code);
            if (!c)
                return;
            const auto& instrument = market_.Markets()[c->market].instruments[c->instrument];
            const int minutes = int(market_.TradingMinutes(c->market, instrument.group).size());
            const int32_t limit = int32_t(std::lround(o.Price * c->divisor));
            for (int k = std::max({0, from, since}); k < std::min(to, minutes) && o.TradedVolume < o.Volume; ++k) {
                const sim::SimBar bar = market_.MinuteBar(c->market, c->instrument, 0, k);
                const bool buy = o.Direction == '0';
                // A bar that traded through the limit took the whole order; one
                // that only touched it a part, as the queue at the price allowed.
                const bool through = buy ? bar.low < limit : bar.high > limit;
                const bool touched = buy ? bar.low == limit : bar.high == limit;
                const int left = o.Volume - o.TradedVolume;
                if (through)
                    filler.Fill(o, *c, left, o.Price, market_);
                else if (touched)
                    filler.Fill(o, *c, std::min(left, std::max(1, int(bar.volume / 20))), o.Price, market_);
            }
        });
    }
}

// A resting order that the quote now meets fills at its own price, as far as
// the book offers, as the exchange matches an order waiting in its book; the
// rest of an order filled in part by the partial-fill fault waits for the
// clock's step.
void TradeBroker::OnQuoteStep()
{
    std::lock_guard<std::mutex> lock(mutex_);
    FrameBatch batch;
    for (auto& entry : accounts_) {
        // A name, not a binding: clang before 16 lets no lambda capture a structured binding.
        auto& account = entry.second;
        Filler filler{*account, options_};
        const std::vector<int>& partial = account->partial;
        ForEachWorking(*account, [&](CKestOrderField& o, int) {
            const int index = int(&o - account->orders.data());
            if (IsMarketOrder(o) || std::find(partial.begin(), partial.end(), index) != partial.end())
                return;
            const Contract* c = FindContractOf(contracts_, o.Code);
            if (c && !options_.closedExchange && market_.State(c->market) == 2 && market_.TradingNow(c->market, c->instrument))
                MatchQuote(filler, o, *c, market_, true, std::numeric_limits<int>::max());
        });
    }
}

bool ParseBrokerArgument(int& i, int argc, char** argv, BrokerOptions& o)
{
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    static const struct {
        const char* name;
        bool BrokerOptions::*flag;
    } kFaults[] = {
        {"refuse", &BrokerOptions::refuseOrders},         {"refuse-after-accept", &BrokerOptions::refuseAfterAccept},
        {"closed", &BrokerOptions::closedExchange},       {"lose-link", &BrokerOptions::loseLink},
        {"drop-login", &BrokerOptions::dropLogin},        {"fill-notices", &BrokerOptions::fillNotices},
        {"duplicate-fills", &BrokerOptions::duplicateFills}, {"partial-fills", &BrokerOptions::partialFills},
        {"null-texts", &BrokerOptions::nullTexts},        {"hostile-records", &BrokerOptions::hostileRecords},
    };
    if (arg == "--trade-port" && hasValue) {
        o.port = static_cast<uint16_t>(std::atoi(argv[++i]));
    } else if (arg == "--trade-account" && hasValue && std::strchr(argv[i + 1], ':')) {
        const std::string pair = argv[++i];
        o.accounts[pair.substr(0, pair.find(':'))] = pair.substr(pair.find(':') + 1);
    } else if (arg == "--trade-journal" && hasValue) {
        o.journalPath = argv[++i];
    } else if (arg == "--trade-fills" && hasValue) {
        o.fillsPath = argv[++i];
    } else if (arg == "--trade-system-kind" && hasValue) {
        o.systemKind = std::clamp(std::atoi(argv[++i]), 0, 2);
    } else if (arg == "--trade-history" && hasValue) {
        o.historyDays = std::clamp(std::atoi(argv[++i]), 0, 20);
    } else if (arg == "--trade-funds" && hasValue) {
        o.funds = std::atof(argv[++i]);
    } else if (arg == "--trade-fault" && hasValue) {
        const std::string name = argv[++i];
        for (const auto& f : kFaults)
            if (name == f.name) {
                o.*(f.flag) = true;
                return true;
            }
        return false;
    } else {
        return false;
    }
    return true;
}

const char* BrokerUsage()
{
    return "                 [--trade-port N] [--trade-account USER:PASSWORD]... [--trade-journal FILE] [--trade-fills FILE]\n"
           "                 [--trade-funds N] [--trade-history DAYS] [--trade-system-kind 0|1|2] [--trade-fault refuse|refuse-after-accept|closed|lose-link|\n"
           "                  drop-login|fill-notices|duplicate-fills|partial-fills|null-texts|hostile-records]...\n"
           "                 [--clock-step SECONDS]\n";
}

void TradeBroker::Serve(int fd)
{
    BrokerSession(*this, fd).Run();
}

} // namespace tradesim

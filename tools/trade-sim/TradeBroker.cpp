#include "trade-sim/TradeBroker.h"

#include "trade-sim/BrokerBooks.h"
#include "trade-sim/TradeWire.h"
#include "quote-sim/SimCalendar.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

namespace tradesim {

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
    LoadState();
}

void TradeBroker::LoadState()
{
    if (options_.statePath.empty())
        return;
    std::ifstream in(options_.statePath, std::ios::binary);
    if (!in)
        return; // none yet: the accounts start afresh
    std::ostringstream text;
    text << in.rdbuf();
    in.close();
    if (!LoadAccounts(text.str(), accounts_)) {
        const std::string aside = options_.statePath + ".damaged";
        std::rename(options_.statePath.c_str(), aside.c_str());
        std::fprintf(stderr, "trade-sim: the state file %s is damaged; set aside as %s, the accounts start afresh\n",
                     options_.statePath.c_str(), aside.c_str());
        return;
    }
    if (!AcceptStateDays())
        return;
    for (auto& [id, account] : accounts_)
        RollDay(*account);
    SaveState();
}

bool TradeBroker::AcceptStateDays()
{
    const uint32_t today = market_.TradingDate(0);
    for (const auto& [id, account] : accounts_) {
        if (account->date != 0 && account->date <= today && sim::IsCivilDate(account->date))
            continue;
        char text[512];
        std::snprintf(text, sizeof text,
                      "trade-sim: the state file %s stands on trading day %u, which the market (on %u) cannot trade; "
                      "it is left as it is and the broker does not start",
                      options_.statePath.c_str(), account->date, today);
        refusal_ = text;
        std::fprintf(stderr, "%s\n", text);
        accounts_.clear();
        return false;
    }
    return true;
}

uint32_t StateTradingDay(const std::string& statePath)
{
    std::ifstream in(statePath, std::ios::binary);
    if (statePath.empty() || !in)
        return 0;
    std::ostringstream text;
    text << in.rdbuf();
    AccountMap accounts;
    if (!LoadAccounts(text.str(), accounts))
        return 0;
    uint32_t day = 0;
    for (const auto& [id, account] : accounts)
        if (sim::IsCivilDate(account->date))
            day = std::max(day, account->date);
    return day;
}

uint32_t StartingDay(const std::string& statePath, uint32_t fallback)
{
    const uint32_t day = StateTradingDay(statePath);
    return day ? sim::TradingDayOnOrAfter(day) : fallback;
}

uint32_t TradeBroker::LastSettledDay(const Account& account) const
{
    return sim::TradingDayFrom(account.date ? account.date : market_.TradingDate(0), -1);
}

void TradeBroker::SettleIfBehind(Account& account)
{
    if (account.date == 0 || account.date >= market_.TradingDate(0))
        return;
    // Day orders still working end with the day, told as cancelled.
    Filler filler{account, options_, market_};
    ForEachWorking(account, [&](CKestOrderField& o, int) {
        if (const Contract* c = FindContractOf(contracts_, o.Code))
            filler.CancelRest(o, *c, market_);
    });
    RollDay(account);
}

void TradeBroker::SaveState()
{
    bool changed = false;
    for (auto& [id, account] : accounts_)
        changed = std::exchange(account->dirty, false) || changed;
    if (options_.statePath.empty() || !changed)
        return;
    const std::string temporary = options_.statePath + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << SaveAccounts(accounts_);
        if (!out.flush()) {
            std::fprintf(stderr, "trade-sim: cannot write the state file %s\n", temporary.c_str());
            return;
        }
    }
    std::rename(temporary.c_str(), options_.statePath.c_str());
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
    // The clock as it stands now: a step taken before the thread first runs is still seen.
    const int clock = market_.Clock();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        FrameBatch batch;
        const sim::SimMarket::ClockPin pin(market_, clock);
        Advance(clock);
    }
    watching_ = true;
    watcher_ = std::thread(&TradeBroker::Watch, this, clock);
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
    // The exchanges as they stood at that clock.
    std::vector<int32_t> states;
    {
        const sim::SimMarket::ClockPin pin(market_, clock);
        for (size_t x = 0; x < exchanges_.size(); ++x)
            states.push_back(ExchangeState(int(x)));
    }
    while (watching_) {
        // Asleep until the clock moves; a fault a test switches (a closed
        // exchange) is seen within the wait's bound.
        if (const int stands = market_.WaitClock(clock, watching_, std::chrono::milliseconds(250)); stands != clock) {
            clock = stands;
            // The whole step reads the market at this clock, in one trading day.
            std::lock_guard<std::mutex> lock(mutex_);
            FrameBatch batch;
            const sim::SimMarket::ClockPin pin(market_, clock);
            Advance(clock);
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

// One owner of the books' day: a request that finds the clock moved brings
// the books there itself, so an account's day, its settlement and the
// prices its orders meet are always those of one clock, and the clock thread
// coming later to a clock already passed leaves it alone.
void TradeBroker::Advance(int clock)
{
    if (booksDay_ == 0) {
        booksClock_ = clock;
        booksDay_ = market_.TradingDate(0);
        booksMinute_ = market_.ElapsedAt(clock);
        // Accounts kept from a day the market left before the books began settle now.
        OnNewDay();
        return;
    }
    if (clock <= booksClock_)
        return;
    if (const uint32_t date = market_.TradingDate(0); date != booksDay_) {
        // The day left ends whole: what its last minutes crossed fills on it
        // before it settles, however far the clock jumped.
        const int span = market_.DayLength() * sim::SimMarket::kClockSlots;
        const int dayEnd = (booksClock_ / span + 1) * span - 1;
        if (dayEnd < clock) {
            const sim::SimMarket::ClockPin end(market_, dayEnd);
            if (market_.TradingDate(0) == booksDay_ && market_.ElapsedAt(dayEnd) > booksMinute_)
                OnClockStep(booksMinute_, market_.ElapsedAt(dayEnd));
        }
        booksDay_ = date;
        OnNewDay();
        // The minutes of the day: a new day's begin again from its start.
        booksMinute_ = 0;
    }
    const int now = market_.ElapsedAt(clock);
    if (now > booksMinute_)
        OnClockStep(booksMinute_, now);
    booksMinute_ = now;
    booksClock_ = clock;
    OnQuoteStep();
}

// The market's clock passed the day's end: every account's day settles, as
// a restart on a later day would settle it.
void TradeBroker::OnNewDay()
{
    FrameBatch batch;
    for (auto& [id, account] : accounts_)
        SettleIfBehind(*account);
    SaveState();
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
    } else if (arg == "--trade-state" && hasValue) {
        o.statePath = argv[++i];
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
           "                 [--trade-state FILE (the accounts kept across restarts)]\n"
           "                 [--trade-funds N] [--trade-history DAYS] [--trade-system-kind 0|1|2] [--trade-fault refuse|refuse-after-accept|closed|lose-link|\n"
           "                  drop-login|fill-notices|duplicate-fills|partial-fills|null-texts|hostile-records]...\n"
           "                 [--clock-step SECONDS]\n";
}

} // namespace tradesim

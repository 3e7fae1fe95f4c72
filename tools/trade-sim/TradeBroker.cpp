#include "trade-sim/TradeBroker.h"

#include "trade-sim/BrokerBooks.h"
#include "trade-sim/TradeWire.h"
#include "quote-sim/SimCalendar.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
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
    // What the state file keeps must load again: no amount beyond the books' range.
    auto amount = [](double v) { return std::isfinite(v) && v >= 0 && v <= kMaxMoney; };
    if (!amount(options_.funds) || !amount(options_.bankBalance)) {
        char text[160];
        std::snprintf(text, sizeof text, "the opening funds and the bank balance must be amounts from 0 to %.0f", kMaxMoney);
        Refuse(text);
    } else if (LockState()) {
        LoadState();
    }
}

namespace {

std::string SystemError(const std::string& what, const std::string& path)
{
    return what + " " + path + ": " + std::strerror(errno);
}

// The whole file; false with errno set when it cannot be read.
bool ReadWhole(const std::string& path, std::string& text)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    text.clear();
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return got == 0;
        }
        text.append(chunk, size_t(got));
    }
}

// Writes the bytes to a new file and makes sure they are on the disk: a
// full disk shows here, not after the file took the old one's place.
bool WriteWhole(const std::string& path, const std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    for (size_t at = 0; at < bytes.size();) {
        const ssize_t put = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            const int error = put < 0 ? errno : ENOSPC;
            ::close(fd);
            errno = error;
            return false;
        }
        at += size_t(put);
    }
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return false;
    }
    return ::close(fd) == 0;
}

} // namespace

void TradeBroker::Refuse(const std::string& why)
{
    refusal_ = "trade-sim: " + why;
    std::fprintf(stderr, "%s\n", refusal_.c_str());
}

bool TradeBroker::LockState()
{
    if (options_.statePath.empty())
        return true;
    // The lock sits on a file of its own: the state file itself is replaced
    // by every write, and a lock on it would go with the old one.
    const std::string path = options_.statePath + ".lock";
    stateLock_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (stateLock_ < 0) {
        Refuse(SystemError("cannot open the lock file", path));
        return false;
    }
    if (::flock(stateLock_, LOCK_EX | LOCK_NB) == 0)
        return true;
    Refuse(errno == EWOULDBLOCK ? "another broker keeps the state file " + options_.statePath + "; this one does not start"
                                : SystemError("cannot lock", path));
    ::close(stateLock_);
    stateLock_ = -1;
    return false;
}

void TradeBroker::LoadState()
{
    if (options_.statePath.empty())
        return;
    std::string text;
    if (!ReadWhole(options_.statePath, text)) {
        // None yet: the accounts start afresh. One that is there but cannot
        // be read is left as it is, and the broker does not start.
        if (errno != ENOENT)
            Refuse(SystemError("cannot read the state file", options_.statePath));
        return;
    }
    if (!LoadAccounts(text, accounts_)) {
        SetAside();
        return;
    }
    if (!AcceptStateDays())
        return;
    for (auto& [id, account] : accounts_)
        RollDay(*account);
    SaveState();
}

// Moves a damaged state file out of the way under a name of its own, never
// over one set aside before.
bool TradeBroker::SetAside()
{
    const std::string& path = options_.statePath;
    for (int n = 1; n <= 999; ++n) {
        const std::string aside = path + ".damaged" + (n > 1 ? "." + std::to_string(n) : "");
        struct stat st;
        if (::lstat(aside.c_str(), &st) == 0 || errno != ENOENT)
            continue;
        if (std::rename(path.c_str(), aside.c_str()) != 0) {
            Refuse(SystemError("the state file is damaged and cannot be set aside:", path));
            return false;
        }
        std::fprintf(stderr, "trade-sim: the state file %s is damaged; set aside as %s, the accounts start afresh\n",
                     path.c_str(), aside.c_str());
        return true;
    }
    Refuse("the state file " + path + " is damaged, and 999 damaged ones are already set aside beside it");
    return false;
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
    // Only the broker that holds the lock writes the file.
    if (options_.statePath.empty() || stateLock_ < 0 || (!changed && !saveFailing_))
        return;
    // Under the lock, the temporary name is this broker's alone.
    const std::string temporary = options_.statePath + ".new";
    const bool written = WriteWhole(temporary, SaveAccounts(accounts_));
    if (written && std::rename(temporary.c_str(), options_.statePath.c_str()) == 0) {
        saveFailing_ = false;
        return;
    }
    // The file as last written stays; the next save tries again.
    if (!saveFailing_)
        std::fprintf(stderr, "trade-sim: %s; the file keeps what it held before\n",
                     SystemError(written ? "cannot replace the state file" : "cannot write the state file",
                                 written ? options_.statePath : temporary).c_str());
    ::unlink(temporary.c_str());
    saveFailing_ = true;
}

void TradeBroker::Taken(int fd)
{
    std::lock_guard<std::mutex> lock(linksMutex_);
    auto link = std::make_unique<Link>();
    link->fd = fd;
    links_.push_back(std::move(link));
}

void TradeBroker::Released(int fd)
{
    std::lock_guard<std::mutex> lock(linksMutex_);
    std::erase_if(links_, [fd](const auto& link) { return link->fd == fd; });
}

TradeBroker::Link& TradeBroker::EnterLink(int fd, bool& own)
{
    std::lock_guard<std::mutex> lock(linksMutex_);
    own = false;
    for (const auto& link : links_)
        if (link->fd == fd)
            return *link;
    own = true;
    auto link = std::make_unique<Link>();
    link->fd = fd;
    links_.push_back(std::move(link));
    return *links_.back();
}

void TradeBroker::LinkFramed(Link& link)
{
    std::lock_guard<std::mutex> lock(linksMutex_);
    link.framed = true;
}

namespace {

// What sits unread in a link's socket: nothing, the rest of a frame already
// begun, a whole frame, or only part of one.
enum class Unread { None, Whole, Part };

Unread UnreadOf(int fd)
{
    int unread = 0;
    if (::ioctl(fd, FIONREAD, &unread) != 0 || unread <= 0)
        return Unread::None;
    unsigned char head[12];
    if (::recv(fd, head, sizeof head, MSG_PEEK | MSG_DONTWAIT) != ssize_t(sizeof head))
        return Unread::Part;
    const uint64_t length = uint64_t(head[0]) | uint64_t(head[1]) << 8 | uint64_t(head[2]) << 16 | uint64_t(head[3]) << 24;
    return uint64_t(unread) >= sizeof head + length ? Unread::Whole : Unread::Part;
}

} // namespace

// Every link is taken: the oldest one still without a whole frame ends, one
// that stopped within a frame first; one still waiting for its place counts
// too. A link whose frame waits whole in its socket, or whose session is
// reading on, keeps its place.
bool TradeBroker::MakeRoom()
{
    std::lock_guard<std::mutex> lock(linksMutex_);
    Link* silent = nullptr;
    Link* partial = nullptr;
    for (const auto& link : links_) {
        if (link->framed || link->displaced)
            continue;
        const Unread unread = UnreadOf(link->fd);
        if (unread == Unread::Whole || (unread != Unread::None && link->partial))
            continue;
        Link*& oldest = link->partial || unread == Unread::Part ? partial : silent;
        if (!oldest)
            oldest = link.get();
    }
    Link* chosen = partial ? partial : silent;
    if (!chosen)
        return false;
    chosen->displaced = true;
    ::shutdown(chosen->fd, SHUT_RDWR);
    return true;
}

TradeBroker::~TradeBroker()
{
    watching_ = false;
    market_.WakeClockWaiters();
    if (watcher_.joinable())
        watcher_.join();
    Stop();
    if (stateLock_ >= 0)
        ::close(stateLock_);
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
        const char* text = argv[++i];
        char* end = nullptr;
        errno = 0;
        const double funds = std::strtod(text, &end);
        if (end == text || *end || errno == ERANGE || !std::isfinite(funds) || funds < 0 || funds > kMaxMoney) {
            std::fprintf(stderr, "trade-sim: --trade-funds takes an amount from 0 to %.0f, not \"%s\"\n", kMaxMoney, text);
            return false;
        }
        o.funds = funds;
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

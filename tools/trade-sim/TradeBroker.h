// The broker behind the stand-in trading library: accounts with funds, banks,
// yesterday's positions and, when asked, the trading days before; the
// contracts of the futures and option markets of quote-sim's simulated
// market, orders filled at the prices the terminal sees. Runs inside
// quote-sim's process on its own loopback port and shares its market and
// clock. Every order and cancel is kept in a journal.
#pragma once

#include "quote-sim/SimMarket.h"
#include "testpeers/PeerServer.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tradesim {

struct BrokerPosition {
    std::string code;
    char direction = '2'; // '2' long, '3' short
    char hedge = '1';
    int yesterday = 0;
    int today = 0;
    double openCost = 0; // price x volume of what is held
};

// The largest amount of money the broker keeps in one figure: far beyond any
// account, and far enough from the largest double that its sums stay finite.
constexpr double kMaxMoney = 1e15;

struct BrokerOptions {
    uint16_t port = 0;
    // account -> password; empty accepts every account.
    std::map<std::string, std::string> accounts;
    double funds = 1000000;
    double bankBalance = 100000; // each account's bank account
    // Every account starts the day with these; entries of the same side of a
    // contract are lots of one position at their own prices, oldest first.
    std::vector<BrokerPosition> yesterdayPositions = {{"cu2602", '2', '1', 3, 0, 3 * 72000.0},
                                                      {"IF2612", '3', '1', 1, 0, 3900.0}};
    std::string journalPath;                        // also written to a file when set
    // When set, the accounts are kept in this file across restarts.
    std::string statePath;
    // When set, one line a fill: "FILL|ref|code|direction|offset|price|volume|fee|trading day"
    // ("-" for the ref of an earlier day's trade).
    std::string fillsPath;
    // Earlier trading days the account traded on, each with its statement.
    int historyDays = 0;
    int systemKind = 0; // the statements' layout: 0 bordered table, 1 key-value, 2 sectioned
    // Faults.
    bool refuseOrders = false;       // every order refused at once
    bool refuseAfterAccept = false;  // accepted, then refused by the exchange
    bool closedExchange = false;     // "未处于开盘状态"
    bool loseLink = false;           // the link drops after the login
    bool dropLogin = false;          // the server drops the login after it completed
    bool fillNotices = false;        // fills come as order returns with volume 0
    bool duplicateFills = false;     // every fill is told twice
    bool partialFills = false;       // marketable orders fill one lot first
    bool nullTexts = false;          // error events without their text
    bool hostileRecords = false;     // lists carry records with bad codes and numbers
    // Statement dates answered "结算单未发布" and dates whose query fails.
    std::vector<std::string> unpublishedStatements;
    std::vector<std::string> failedStatements;
    // The margin-monitoring centre's one-time key; empty: the account has no
    // access there and the key query is refused.
    std::string cfmmcKey;
    // Transfer records as in/out requests, one record per event, instead of
    // one text file.
    bool inOutRecords = false;
    std::string shortName = "SIM"; // the trading system's short name the login names
    // A frame begun must come whole within this time, or its link is closed.
    int frameTimeoutMs = 10000;
    // A link must log in within this time, or it is closed: links that send
    // nothing cannot hold every place for ever.
    int loginTimeoutMs = 30000;
    // Links served at once. While they are all taken, a new link takes the
    // place of the oldest one that has not sent a whole frame yet (one with
    // half a frame first); when every link has, the new one is closed.
    size_t maxLinks = 64;
    // Lots one account may hold on one side of one contract, as an exchange limits them.
    int positionLimit = 1000000;
};

// Reads one "--trade-..." switch at argv[i] (advancing i past its value);
// false when argv[i] is none of them.
bool ParseBrokerArgument(int& i, int argc, char** argv, BrokerOptions& options);
const char* BrokerUsage();

// The trading day the accounts of a state file stand on (the latest of
// theirs); 0 when there is no file or it holds no account it can give.
uint32_t StateTradingDay(const std::string& statePath);
// The trading day a market shares with the broker whose accounts are kept in
// `statePath`: the day they stand on (the next trading day when that is a day
// off); `fallback` without a state.
uint32_t StartingDay(const std::string& statePath, uint32_t fallback);

class TradeBroker : public peers::PeerServer {
public:
    TradeBroker(sim::SimMarket& market, BrokerOptions options = {});
    ~TradeBroker() override;

    // False, before anything listens, when the broker cannot serve: Refusal() then says why.
    bool Start() { return refusal_.empty() && PeerServer::Start(options_.port) && StartWatch(); }
    // Why the broker does not start, in words, told on stderr as well: its
    // options are out of range, another broker keeps its state file, or that
    // file was refused, could not be read or could not be set aside. Empty
    // when it may start.
    const std::string& Refusal() const { return refusal_; }
    BrokerOptions& MutableOptions() { return options_; }
    // One line per order and cancel, in the order they came.
    std::vector<std::string> Journal() const;
    int Logins() const { return logins_; }
    // The dates of the statement queries, in the order they came.
    std::vector<std::string> StatementQueries() const;
    // "in|out|balance|records <account argument> <amount> <fund password given: 0/1>", in order.
    std::vector<std::string> BankRequests() const;

    struct Account;
    struct Contract;

private:
    void Serve(int fd) override;
    bool MakeRoom() override;
    void Taken(int fd) override;
    void Released(int fd) override;
    bool StartWatch();
    void Watch(int clock);
    // Brings the books to the market's clock `clock`, once and in order,
    // whichever comes first, the clock thread or a request: the rest of the
    // day left is matched and the day settled before the new one's minutes
    // and quotes. A clock the books have passed changes nothing. Under
    // mutex_, with `clock` pinned.
    void Advance(int clock);
    // The steps of Advance, under mutex_.
    void OnClockStep(int from, int to);
    void OnQuoteStep();
    void OnNewDay();
    int32_t ExchangeState(int index) const;
    // The last trading day whose statement is final for an account: the
    // trading day before its own, by the market's calendar.
    uint32_t LastSettledDay(const Account& account) const;
    // An account still on a day the market has left settles it now: its day
    // orders end cancelled and its books move to the market's day.
    void SettleIfBehind(Account& account);
    void MakeHistory(Account& account) const;
    // The state file: read at the start (a damaged one is set aside), and
    // written whole after every change that matters. One broker to a file:
    // the first holds a lock beside it for as long as it lives.
    bool LockState();
    void LoadState();
    // Keeps the broker from starting, and says why.
    void Refuse(const std::string& why);
    bool SetAside();
    void SaveState();
    // Accounts from a later trading day than the market's cannot be traded
    // now: false, and nothing of them kept, with the reason in refusal_.
    bool AcceptStateDays();
    // Settles the trading days an account's book ended before today's.
    void RollDay(Account& account) const;

    sim::SimMarket& market_;
    BrokerOptions options_;
    std::vector<std::unique_ptr<Contract>> contracts_;
    std::vector<int> exchanges_; // market of each exchange index, -1 when missing
    mutable std::mutex mutex_; // guards the accounts, the journal and every write to a link
    std::map<std::string, std::unique_ptr<Account>> accounts_;
    std::vector<std::string> journal_;
    std::vector<std::string> statementQueries_;
    std::vector<std::string> bankRequests_;
    std::string refusal_;
    // Where Advance has brought the books (under mutex_): the clock, its
    // trading day (0 before the first) and the minutes of that day matched.
    int booksClock_ = 0;
    uint32_t booksDay_ = 0;
    int booksMinute_ = 0;
    std::atomic<int> logins_{0};
    std::atomic<bool> watching_{false};
    std::thread watcher_;
    int stateLock_ = -1;       // the lock file's descriptor while the state file is ours
    bool saveFailing_ = false; // the last write of the state file failed (told once)

    // The links being served, oldest first, known from their admission on,
    // for the room a new one may need.
    struct Link {
        int fd;
        std::atomic<bool> partial{false}; // part of a frame is in, the rest awaited
        bool framed = false;              // a whole frame came: a login, or the link ends
        bool displaced = false;           // told to end for a newer link
    };
    // The link's entry, made when the listener took it, or else one of its own.
    Link& EnterLink(int fd, bool& own);
    void LinkFramed(Link& link);
    std::mutex linksMutex_;
    std::vector<std::unique_ptr<Link>> links_;

    friend class BrokerSession;
    friend struct BrokerProbe; // the fuzz targets' hand on the clock
};

} // namespace tradesim

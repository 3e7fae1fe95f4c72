// What the broker's parts share: the exchange's contracts as the broker
// trades them, an account's books, and the helpers that fill records by the
// broker's own hand (it shares layouts with the terminal, never code).
#pragma once

#include "trade-sim/ProductTerms.h"
#include "trade-sim/TradeBroker.h"
#include "trading/records/TradeRecords.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tradesim {

enum Kind : int {
    kLinkState = 2, kSettlementFile = 4, kSettlementConfirmed = 5, kInsertError = 6, kCancelError = 7,
    kContractRecord = 8, kLoginDone = 9, kFundsFile = 10, kPositionRecord = 11, kTradeRecord = 12,
    kOrderRecord = 13, kPasswordChanged = 14, kMaxVolume = 15, kSinglePosition = 16, kOrderReturn = 21,
    kTradeReturn = 22, kBankRecord = 23, kBankBalance = 24, kBankTransferRecord = 25, kBankToFuture = 26,
    kFutureToBank = 27, kBrokerNotice = 28, kExchangeState = 30, kCfmmcLogin = 35, kTransferLimit = 36, kBankAccount = 37,
};


inline uint32_t Word(int kind, int status = 0)
{
    return (uint32_t(status) << 16) | uint32_t(kind);
}

template <class T>
std::string Image(const T& record)
{
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

template <size_t N>
void Put(char (&field)[N], const std::string& text)
{
    const size_t n = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, N - n);
}

bool InSet(char c, const char* set);
std::string Trim(const std::string& s);
void PutU32(std::string& s, uint32_t v);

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

// Lots opened by one fill (or held from before), at their own price.
struct Lot {
    double price = 0;
    int volume = 0;
    uint32_t day = 0; // the trading day they were opened
};

// The one rule of what is today's, for clearing, closable lots, held lots,
// margins and statements alike: lots opened on the trading day `day`.
inline bool IsTodays(const Lot& lot, uint32_t day)
{
    return lot.day >= day;
}

// One side of one contract, lot by lot, oldest first.
struct Holding {
    std::string code;
    char direction = '2'; // '2' long, '3' short
    char hedge = '1';
    std::vector<Lot> lots;
    int64_t Volume() const;
    // Lots opened on `day` (today's) and before it (yesterday's).
    int64_t VolumeOf(uint32_t day, bool today) const;
};

// What closed at a closing trade: lots opened that day or before at their
// own price, and what they made trade by trade and marked to the market
// (yesterday's lots against the previous settlement).
struct Closing {
    size_t trade; // index into the day's trades
    bool openedToday;
    int volume;
    double openPrice, profit;
    uint32_t openDay = 0;
    double prevSettlement = 0, marked = 0;
};

// One trading day of an account: its trades with their fees, what they
// closed, the balance it began with and the positions it holds.
struct DayBook {
    uint32_t date = 0;
    double opening = 0, fees = 0;
    double moved = 0;       // transfers in less transfers out
    std::vector<std::pair<bool, double>> transfers; // into futures?, amount; oldest first
    double closeProfit = 0; // trade by trade
    double closeMarked = 0; // marked to the market: what the balance moves by
    std::vector<CKestTradeField> trades;
    std::vector<double> tradeFees; // the fee of each trade
    std::vector<Closing> closings;
    std::vector<Holding> positions;
    // The previous settlement each held contract was marked against that day,
    // kept so that a day settled after a restart uses what it traded with.
    std::map<std::string, double> prevSettlements;
    // The closing profit of a trade (0 for an opening one), trade by trade or marked.
    double ProfitOf(size_t trade, bool marked = false) const
    {
        double sum = 0;
        for (const Closing& c : closings)
            if (c.trade == trade)
                sum += marked ? c.marked : c.profit;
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
    double bank = 0; // the bank account's balance
    bool dirty = false; // changed since the state file was written
};

using ContractList = std::vector<std::unique_ptr<TradeBroker::Contract>>;
const TradeBroker::Contract* FindContractOf(const ContractList& list, const std::string& code);

// ---- Rules of the exchange and the broker --------------------------------------

std::string ClockText(const sim::SimMarket& market, int m);
bool IsClose(char offset);
bool IsMarketOrder(const CKestOrderField& o);
// The position an order opens or closes: buy opens long and closes short.
char PositionSide(const CKestOrderField& o);
Holding* FindPosition(std::vector<Holding>& list, const std::string& code, char side, char hedge);
// The lots of the positions an account starts with, as one lot of
// yesterday's and one of today's at the position's average price.
std::vector<Holding> HoldingsOf(const std::vector<BrokerPosition>& positions, uint32_t yesterday, uint32_t today);

// The settlement price of a contract's trading day (today's: so far), and of
// the day before it.
double SettlementOf(const sim::SimMarket& market, const TradeBroker::Contract& c, uint32_t date);
double PrevSettlementOf(const sim::SimMarket& market, const TradeBroker::Contract& c, uint32_t date);
// The previous settlement of a day's book: the one it kept, else the market's.
double PrevSettlementOf(const sim::SimMarket& market, const TradeBroker::Contract& c, const DayBook& book);
// Keeps the previous settlement of every contract the book holds.
void KeepPrevSettlements(const sim::SimMarket& market, const std::vector<std::unique_ptr<TradeBroker::Contract>>& contracts,
                         DayBook& book);

// A position of a day's book with what it is worth and binds: yesterday's
// lots at the previous settlement, today's at their own price; once the day
// is settled, all of them at its settlement.
struct HeldRow {
    const Holding* position;
    const TradeBroker::Contract* contract;
    int held, yesterday, today;
    double openCost;     // the lots' own prices x volume
    double positionCost; // yesterday's at the previous settlement, today's at their own price, x volume
    double prevSettlement, settlement;
    double margin;
    double marked; // the day's marked-to-market profit at the settlement (so far)
    bool buy;
    double OpenAverage() const { return held > 0 ? openCost / held : 0; }
    double PositionAverage() const { return held > 0 ? positionCost / held : 0; }
};
std::vector<HeldRow> HeldOf(const sim::SimMarket& market, const ContractList& contracts, const DayBook& book,
                            bool settled);
double MarginOf(const std::vector<HeldRow>& rows);
// The price a working order binds funds at: its limit; a market buy the
// day's limit up and a market sell its limit down, as the exchange may fill
// either anywhere up to there.
double FreezePrice(const CKestOrderField& o, const TradeBroker::Contract& c, const sim::SimMarket& market);
FeeKind CloseFeeKind(const CKestOrderField& o);
// What an account's working orders hold of its funds.
struct Frozen {
    double margin = 0, fee = 0;
};
Frozen FrozenOf(const TradeBroker::Account& a, const ContractList& contracts);
// Volume of an account's position that working close orders do not bind
// yet: on the exchanges that keep today's lots apart, of the part the flag
// closes.
int Closable(TradeBroker::Account& a, const CKestOrderField& o, const std::string& exchange);
// What a new opening order would bring the side's position to, with the
// opening orders still working.
int64_t PositionAfter(TradeBroker::Account& a, const CKestOrderField& o);
// The most lots the exchange takes in one order of the kind: its largest
// limit order, or its largest market order (0 where it takes none); -1
// where it sets no limit.
int64_t MostLots(const TradeBroker::Contract& c, bool marketOrder);
bool OnTick(double price, const TradeBroker::Contract& c);
bool WithinLimits(double price, const TradeBroker::Contract& c, const sim::SimMarket& market);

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

// ---- Clearing ------------------------------------------------------------------

void WriteTo(int fd, uint32_t word, const std::string* body);

// Fills an account's orders and tells its login.
struct Filler {
    TradeBroker::Account& account;
    const BrokerOptions& options;
    const sim::SimMarket& market;

    void SendOrder(const CKestOrderField& o);

    void Fill(CKestOrderField& o, const TradeBroker::Contract& c, int volume, double price,
              const sim::SimMarket& market);

    // Keeps a trade of the order in the account's day and the fills log; the trade.
    CKestTradeField Record(const CKestOrderField& o, const TradeBroker::Contract& c, int volume, double price,
                           const std::string& time, uint32_t day);

    // The rest of an order stops working: cancelled at the exchange's clock.
    void CancelRest(CKestOrderField& o, const TradeBroker::Contract& c, const sim::SimMarket& market);

    // Moves the lots into the position; the trade's fee.
    double ApplyToPosition(const CKestOrderField& o, const TradeBroker::Contract& c, int volume, double price,
                           uint32_t day);
};

// Fills what the quote's opposite side offers at or inside the order's
// limit, level by level: at each level's price for an order that meets the
// book, at the order's own price for one resting in it (the book came to
// it). At most `most` lots; the lots filled.
int MatchQuote(Filler& filler, CKestOrderField& o, const TradeBroker::Contract& c, const sim::SimMarket& market,
               bool resting, int most);

// ---- The state file ----------------------------------------------------------

using AccountMap = std::map<std::string, std::unique_ptr<TradeBroker::Account>>;
std::string SaveAccounts(const AccountMap& accounts);
// False, and the accounts untouched, when the text is not a whole state file.
bool LoadAccounts(const std::string& text, AccountMap& accounts);

// ---- Statements ----------------------------------------------------------------

std::string ProductOf(const std::string& code);
std::string MonthOf(const std::string& code);

} // namespace tradesim

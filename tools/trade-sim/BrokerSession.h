// One connection of the broker: reads the library's requests and answers
// them under the broker's lock.
#pragma once

#include "trade-sim/BrokerBooks.h"
#include "trade-sim/TradeWire.h"

namespace tradesim {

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
    std::vector<HeldRow> Held() const { return HeldOf(b_.market_, b_.contracts_, *account_, false); }
    // The book of a trading day: today's, an earlier one's, or, for a day the
    // account did not trade, a quiet one that holds what the day before left.
    DayBook BookOf(const std::string& date) const;
    // What a day's book ends with after its transfers, fees and closing
    // profits, and once settled the positions marked to its settlement.
    double EndBalance(const DayBook& book, bool today) const;
    std::string Statement(const std::string& date);
    std::string TableStatement(const std::string& date);
    std::string KeyValueStatement(const std::string& date);
    std::string SectionedStatement(const std::string& date);
    // The answer to a position-detail, trade-statistics or money-history query.
    std::string History(const std::string& kind, const std::string& from, const std::string& to) const;
    // The date a closing's lots were opened.
    std::string OpenDateOf(const Closing& c, const std::string& date) const;
    // What the account holds after fees and closing profits.
    double Balance() const { return account_->funds - account_->fees + account_->closeMarked; }
    // What new orders may bind: the balance less the margin of the positions
    // and what the working orders hold frozen.
    double Available() const;
    // The account's funds now, as its funds page shows them.
    struct Funds {
        double deposit = 0, withdrawal = 0;
        double positionProfit = 0; // the lots held against the last price, yesterday's against the previous settlement
        double equity = 0;         // the balance with that profit
        double margin = 0, available = 0, withdrawable = 0;
        double risk = 0; // margin / equity
        Frozen frozen;
    };
    Funds FundsNow() const;
    void Insert(const std::vector<std::string>& f);
    void Cancel(const std::vector<std::string>& f);
    void Answer(uint32_t request, const std::vector<std::string>& f);

    TradeBroker& b_;
    int fd_;
    Account* account_ = nullptr;
};

} // namespace tradesim

// The wire side of the broker: a login's requests, its orders and cancels, and
// the answers to its queries.
#include "trade-sim/BrokerSession.h"
#include "platform/Text.h"
#include "trade-sim/TradeWire.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>

namespace tradesim {

// ---- Session ----------------------------------------------------------------

void BrokerSession::SendError(int kind, const std::string& text, int number)
{
    // The error number travels in the frame's word; without one, 1 is sent, so that the word still
    // marks a failure.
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
    // Both lengths come before their bytes, but the trailer has none: it is whatever follows the
    // text, so it must stay last. The kind sits inside the body because the frame itself goes out
    // as kEventFile.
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
    // One frame a record, then a frame without a body as the end mark. An empty list still sends
    // that mark, so the reader is not left waiting.
    for (const T& r : records)
        Send(Word(kind), Image(r));
    if (b_.options_.hostileRecords) {
        // The extra record comes before the end mark, so that a reader takes it as part of the
        // list. The number fields are set after the fill, which would otherwise leave them finite.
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
    // Known to the broker while it is served, so that a newer link may take
    // its place until its first frame is whole.
    bool own = false;
    // EnterLink may set own, so listed must be built after this call to copy the final value.
    TradeBroker::Link& link = b_.EnterLink(fd_, own);
    struct Listed {
        TradeBroker& b;
        int fd;
        bool own;
        // Runs on each way out of Run. Being declared before the closing lock, listed is destroyed
        // after it, so Released is called with the mutex free and the account's fd already
        // cleared.
        ~Listed()
        {
            if (own)
                b.Released(fd);
        }
    } listed{b_, fd_, own};
    Frame frame;
    FrameReader reader(fd_, b_.options_.frameTimeoutMs);
    reader.WatchPart(&link.partial);
    // Before the login the wait is bounded by loginTimeoutMs; once account_ is set, an idle link
    // may stay open without limit. The mutex is not held during the wait, so other sessions go on.
    while (reader.Read(frame, account_ ? -1 : b_.options_.loginTimeoutMs)) {
        b_.LinkFramed(link);
        const std::vector<std::string> f = SplitFields(frame.body);
        std::lock_guard<std::mutex> lock(b_.mutex_);
        // The answer's frames leave together, before the lock is let go.
        FrameBatch batch;
        // The request is answered at one clock, with the books brought there
        // first: never on one day with another's prices.
        const int clock = b_.market_.Clock();
        const sim::SimMarket::ClockPin pin(b_.market_, clock);
        b_.Advance(clock);
        if (frame.word == kLogin) {
            if (!Login(f))
                break;
            // Saved before the options below may cut the link, so an account created by this login
            // is not lost with it.
            b_.SaveState();
            // linkLost is kept in the account, not in the session, so the link drops once and the
            // next login of the same account gets through.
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
        // A request before a successful login ends the link without an answer. Answer and the
        // methods it calls rely on this and use account_ without a test.
        if (frame.word == kLogout || !account_)
            break;
        // A request the market's new day overtook is answered on that day.
        b_.SettleIfBehind(*account_);
        Answer(frame.word, f);
        // Requests that can alter the account mark it dirty, even when they were refused; queries
        // leave the mark as it is. A new request that changes the books must be added here.
        static const uint32_t kChanges[] = {kInsert, kCancel, kConfirmSettlement, kChangePassword, kTransferIn, kTransferOut};
        if (std::find(std::begin(kChanges), std::end(kChanges), frame.word) != std::end(kChanges))
            account_->dirty = true;
        b_.SaveState();
    }
    if (account_ && link.partial)
        std::fprintf(stderr, "trade-sim: a request of account %s did not come whole within %d ms; its link ends\n",
                     account_->id.c_str(), b_.options_.frameTimeoutMs);
    std::lock_guard<std::mutex> lock(b_.mutex_);
    // A newer login to the same account may have put its own descriptor here; clearing it then
    // would cut that session off from its pushes.
    if (account_ && account_->fd == fd_)
        account_->fd = -1;
}

bool BrokerSession::Login(const std::vector<std::string>& f)
{
    const std::string user = f.size() > 0 ? f[0] : "", password = f.size() > 1 ? f[1] : "";
    const auto known = b_.options_.accounts.find(user);
    // With no accounts configured, whatever name is not empty may log in with any password.
    // Otherwise both must match the configured pair.
    if (user.empty() || (!b_.options_.accounts.empty() && (known == b_.options_.accounts.end() || known->second != password))) {
        SendError(kLoginDone, u8"用户名或密码错误"_gbk);
        return false;
    }
    auto& slot = b_.accounts_[user];
    // The first login under a name creates the account; later ones find it with its orders and
    // positions. The date is set first because HoldingsOf uses it to tell yesterday's lots from
    // today's, and the positions are filled before the previous settlements are kept.
    if (!slot) {
        slot = std::make_unique<Account>();
        slot->id = user;
        slot->password = password;
        slot->funds = slot->opening = b_.options_.funds;
        slot->bank = b_.options_.bankBalance;
        slot->date = b_.market_.TradingDate(0);
        b_.MakeHistory(*slot);
        slot->positions = HoldingsOf(b_.options_.yesterdayPositions, b_.market_.TradingDate(-1), slot->date);
        KeepPrevSettlements(b_.market_, b_.contracts_, *slot);
        slot->dirty = true;
    }
    // The slot owns the account, which therefore outlives this session; account_ merely points to
    // it.
    account_ = slot.get();
    account_->fd = fd_;
    // An account left from an earlier day is settled before its date, order count and confirmation
    // are reported below.
    b_.SettleIfBehind(*account_);
    ++b_.logins_;
    char date[16];
    std::snprintf(date, sizeof date, "%u", account_->date);
    Send(kLoginInfo, JoinFields({user, user, date, u8"模拟期货交易系统"_gbk, b_.options_.shortName, std::to_string(b_.options_.systemKind),
                                 std::to_string(account_->orders.size() + 1)}));
    // A fixed answer of 64 bytes, zero but for the first two. The first is '1' while the last
    // settled day's statement is unconfirmed, and '0' after kConfirmSettlement has stored that
    // day.
    std::string answer(64, '\0');
    // Once a day, the statement of the last day settled.
    answer[0] = account_->confirmedDate == b_.LastSettledDay(*account_) ? '0' : '1';
    answer[1] = '0';
    Send(Word(kLoginDone), answer);
    for (size_t x = 0; x < b_.exchanges_.size(); ++x)
        Send(Word(kExchangeState), std::to_string(b_.ExchangeState(int(x))));
    return true;
}

void BrokerSession::Answer(uint32_t request, const std::vector<std::string>& f)
{
    // A missing field reads as an empty string, and [0] of an empty string is '\0', so short
    // requests can be indexed below without a length check.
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
        // Averages of the lots held: the opening average at each lot's own
        // price, the position average with yesterday's lots at the previous
        // settlement; the terminal splits off today's lots from its trades.
        std::vector<CKestPositionField> list;
        for (const HeldRow& h : Held()) {
            const Holding& p = *h.position;
            // The single query names a code in field 0 and a side in field 1; the full query lets
            // all rows through.
            if (request == kQuerySinglePosition && (p.code != field(0) || p.direction != field(1)[0]))
                continue;
            CKestPositionField r{};
            Put(r.Code, p.code);
            r.Direction = p.direction;
            r.HedgeFlag = p.hedge;
            r.Volume = h.held;
            r.OpenPrice = h.OpenAverage();
            r.PositionPrice = h.PositionAverage();
            list.push_back(r);
        }
        // The single query sends its matches without an end mark, so no match means no frame at
        // all. The full list always ends with one.
        if (request == kQuerySinglePosition) {
            for (const auto& r : list)
                Send(Word(kSinglePosition), Image(r));
        } else {
            SendList(kPositionRecord, list);
        }
        break;
    }
    case kQueryAccount: {
        // The figures are taken once, so that the text and the binary trailer agree. The text
        // gives the risk in percent, 0.25 as 25.00%, while the trailer carries the plain 0.25.
        const Funds m = FundsNow();
        char text[1024];
        std::snprintf(text, sizeof text,
                      "%s %s\r\n%s %.2f\r\n%s %.2f\r\n%s %.2f\r\n%s %.2f\r\n%s %.2f\r\n%s %.2f\r\n%s %.2f\r\n"
                      "%s %.2f\r\n%s %.2f\r\n%s %.2f\r\n%s %.2f\r\n%s %.2f\r\n%s %.2f\r\n%s %.2f%%\r\n",
                      u8"资金账号"_gbk.c_str(), account_->id.c_str(), u8"上日结存"_gbk.c_str(), account_->opening,
                      u8"入金"_gbk.c_str(), m.deposit, u8"出金"_gbk.c_str(), m.withdrawal, u8"静态权益"_gbk.c_str(),
                      account_->funds, u8"平仓盈亏"_gbk.c_str(), account_->closeMarked, u8"持仓盈亏"_gbk.c_str(),
                      m.positionProfit, u8"手续费"_gbk.c_str(), account_->fees, u8"动态权益"_gbk.c_str(), m.equity,
                      u8"占用保证金"_gbk.c_str(), m.margin, u8"冻结保证金"_gbk.c_str(), m.frozen.margin,
                      u8"冻结手续费"_gbk.c_str(), m.frozen.fee, u8"可用资金"_gbk.c_str(), m.available,
                      u8"可取资金"_gbk.c_str(), m.withdrawable, u8"风险度"_gbk.c_str(), m.risk * 100);
        // After the two figures the library's record has, the rest of the
        // funds page in a fixed order (TradeWire.h).
        const double figures[] = {m.available, m.withdrawable, m.equity, m.positionProfit, m.risk, m.margin,
                                  m.frozen.margin, m.frozen.fee, account_->closeMarked, account_->fees,
                                  account_->funds, account_->opening};
        // Raw doubles in the host's byte order, 12 of 8 bytes, so 96 bytes in all. Readers go by
        // position: new figures belong at the end.
        std::string trailer(sizeof figures, '\0');
        std::memcpy(trailer.data(), figures, sizeof figures);
        SendFile(kFundsFile, "TradeSimFunds.txt", text, trailer);
        break;
    }
    case kQueryHistory:
        // The history shares its kind with the funds page, whose trailer starts with two doubles;
        // 16 zero bytes fill their place.
        SendFile(kFundsFile, "TradeSimHistory.txt", History(field(0), field(1), field(2)), std::string(16, '\0'));
        break;
    case kQuerySettlement: {
        // The login's confirmation asks for the last day settled, not today's.
        const std::string date =
            field(0).empty() && field(2) == "1" ? std::to_string(b_.LastSettledDay(*account_)) : field(0);
        // The resolved date is logged, before the options are consulted, so refused queries show
        // up too. A date in both lists is answered as unpublished.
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
        // The next login compares this date with the last settled day and stops asking for
        // confirmation until a new day is settled.
        account_->confirmedDate = b_.LastSettledDay(*account_);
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
        // A market order (price 0) is sized where it would be frozen.
        CKestOrderField probe{};
        probe.Direction = r.Direction;
        probe.Price = std::atof(field(2).c_str());
        probe.PriceType = probe.Price > 0 ? '2' : '1';
        const double price = c ? FreezePrice(probe, *c, b_.market_) : 0;
        // Lots the available funds can margin and pay the opening fees of.
        const double perLot = c && price > 0 ? c->Margin(price, 1) + c->Fee(FeeKind::kOpen, price, 1) : 0;
        // A negative balance is raised to 0 and an unknown contract has a lot cost of 0; both give
        // 0 lots. With 10000 available and 3010 a lot, 3.32 is rounded down to 3.
        const double affordable = perLot > 0 ? std::max(0.0, Available()) / perLot : 0;
        // Within what one order may ask for, from the exchange's table the order check reads.
        const int64_t most = c ? MostLots(*c, IsMarketOrder(probe)) : 0;
        // -1 means one order has no bound of its own, so the position limit caps the answer. A
        // bound of 0, for a contract without market orders, is kept and gives 0.
        const double cap = most >= 0 ? double(most) : double(b_.options_.positionLimit);
        r.Volume = int(std::clamp(std::floor(affordable), 0.0, cap));
        Send(Word(kMaxVolume), Image(r));
        break;
    }
    case kChangePassword:
        // Field 0 selects the password: "0" is the one kept here, checked against field 1 and
        // replaced by field 2. Other values are acknowledged with "1" and change nothing. The old
        // password is not checked when no accounts are configured.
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
        // Fixed offsets: the code at 0, the name at 9, the number at 57. The record starts zeroed,
        // so the bytes after each text end it.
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
        // The last figure tells whether field 2 was filled in, never its content.
        b_.bankRequests_.push_back("balance " + field(1) + " 0 " + (field(2).empty() ? "0" : "1"));
        // The bank's record: its balance as a double after 16 bytes.
        std::string record(24, '\0');
        std::memcpy(record.data() + 16, &account_->bank, sizeof account_->bank);
        Send(Word(kBankBalance), record);
        break;
    }
    case kQueryTransfers: {
        b_.bankRequests_.push_back("records " + field(1) + " 0 0");
        const auto& list = account_->transfers;
        // The same transfers go out in one of two forms: one numbered text file, or a fixed-width
        // record for each with an end mark.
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
            // Copies at most width - 1 bytes into the zeroed record, so each text keeps a
            // terminator and cannot run into the next column.
            auto put = [&](size_t at, size_t width, const std::string& v) {
                std::memcpy(record.data() + at, v.data(), std::min(v.size(), width - 1));
            };
            char amount[32], time[32];
            std::snprintf(amount, sizeof amount, "%.2f", list[i].second);
            // The time is made up from the index: the third record gets minute 02, and after 60
            // records the minutes start again.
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
        // Logged before the checks, so refused transfers appear as well.
        b_.bankRequests_.push_back(std::string(request == kTransferIn ? "in " : "out ") + field(1) + " " + field(4) +
                                   " " + (field(2).empty() ? "0" : "1"));
        const int kind = request == kTransferIn ? kBankToFuture : kFutureToBank;
        // Text that is no number reads as 0. Written as !(amount > 0), the test also catches NaN,
        // which amount <= 0 would let through; isfinite stops infinity.
        if (!(amount > 0) || !std::isfinite(amount)) {
            SendError(kind, u8"转账金额无效"_gbk);
            break;
        }
        // Money in is bounded by the bank's balance, money out by the withdrawable funds. The
        // small slack forgives rounding in the last digits when the whole sum is moved.
        if (request == kTransferIn && amount > account_->bank + 1e-9) {
            SendError(kind, u8"银行可用余额不足"_gbk);
            break;
        }
        if (request == kTransferOut && amount > FundsNow().withdrawable + 1e-9) {
            SendError(kind, u8"转账金额超过可取资金"_gbk);
            break;
        }
        // Reached after all checks, so a refusal leaves the books untouched. The three sums move
        // together: 500 in adds 500 to funds and moved and takes 500 from bank.
        account_->funds += request == kTransferIn ? amount : -amount;
        account_->moved += request == kTransferIn ? amount : -amount;
        account_->bank += request == kTransferIn ? -amount : amount;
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
        // Sends each order whose reference matches and no end mark. References are compared
        // trimmed because either side may be padded with spaces.
        for (const CKestOrderField& o : account_->orders)
            if (Trim(o.OrderRef) == Trim(field(0)))
                Send(Word(kOrderReturn), Image(o));
        break;
    default:
        break;
    }
}

// Turns the request into an order, runs it through the rules until one refuses, then stores and
// answers it. A refused order is kept as well; an accepted one is listed as working and matched at
// once against the current quote.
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
    // The whole text must be a number from 1 to the largest int: "12x" stops before the end and
    // "3000000000" is too large. Both are stored as 0 lots and refused below.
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
    // The journal takes the order as it came, before any check, so refused orders are in it.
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
    const int64_t most = c ? MostLots(*c, market) : -1;
    // The first rule that fails decides the number and text the client sees, so the order of these
    // branches matters. The contract comes first because the later rules dereference it, and the
    // fields come before the rules that calculate with them.
    if (!c) {
        refuse(kNoContract, u8"合约代码错误"_gbk);
    } else if (!volumeRead || !InSet(o.Direction, "01") || !InSet(o.OffsetFlag, "01234567") || !InSet(o.HedgeFlag, "123") ||
               !InSet(o.PriceType, "123") || !std::isfinite(o.Price) || o.Price < 0) {
        refuse(kBadField, u8"报单字段有误"_gbk);
    } else if (b_.options_.closedExchange || b_.market_.State(c->market) != 2) {
        // Only MostLots' 0 for a market order means none are accepted; its -1 passes both this
        // test and the next.
        refuse(kExchangeClosed, u8"未处于开盘状态"_gbk);
    } else if (market && most == 0) {
        refuse(kNoMarketOrders, u8"交易所不接受市价报单"_gbk);
    } else if (most > 0 && o.Volume > most) {
        refuse(kTooManyLots, u8"报单数量超过交易所单笔最大下单量"_gbk);
    } else if (!market && !OnTick(o.Price, *c)) {
        refuse(kOffTick, u8"报单价格不是最小变动价位的整数倍"_gbk);
    } else if (!market && !WithinLimits(o.Price, *c, b_.market_)) {
        // The option stands after the form checks, so a malformed order still gets its own error
        // number.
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
        // Opening 2 lots at a margin of 3000 and a fee of 5 each needs 6010; closing them needs
        // the fee alone.
        const double needed = (close ? 0.0 : c->Margin(frozenPrice, o.Volume)) +
                              c->Fee(close ? CloseFeeKind(o) : FeeKind::kOpen, frozenPrice, o.Volume);
        if (needed > Available() + 1e-6)
            refuse(kNoMoney, u8"资金不足"_gbk);
    }
    // Every order carries the exchange's clock, a refused one too.
    Put(o.InsertTime, ClockText(b_.market_, c ? c->market : b_.exchanges_[0] >= 0 ? b_.exchanges_[0] : 0));
    // Refused orders use up a number too, so numbers stay distinct across all stored orders.
    Put(o.OrderNumber, std::to_string(account_->nextOrderNumber++));
    Filler filler{*account_, b_.options_, b_.market_};
    if (!refusal.empty()) {
        o.Status = '4';
        o.SubmitStatus = '4';
        Put(o.Remark, refusal);
        // Stored so that order queries show it, but not added to working, so it binds no funds.
        // The client gets the error first, then the order with status '4'.
        account_->orders.push_back(o);
        SendError(kInsertError, refusal, number);
        filler.SendOrder(o);
        return;
    }
    o.Status = '3';
    o.SubmitStatus = '3';
    account_->orders.push_back(o);
    // The entry refers to the order by its place in orders, so that list may grow but must not be
    // reordered. The frozen price is stored here for FrozenOf.
    account_->working.push_back({int(account_->orders.size() - 1), b_.market_.Elapsed(), frozenPrice});
    filler.SendOrder(o);
    // Taken after push_back, which may move the whole list; a reference from before it could
    // dangle. From here on the stored order is changed, not the local copy.
    CKestOrderField& stored = account_->orders.back();
    // The client has already seen the order accepted and now gets a refusal for it. Status '4'
    // makes FrozenOf pass over its working entry, which frees the funds.
    if (b_.options_.refuseAfterAccept) {
        stored.Status = '4';
        stored.SubmitStatus = '4';
        Put(stored.Remark, u8"交易所拒绝报单"_gbk);
        SendError(kInsertError, u8"交易所拒绝报单"_gbk, kExchangeRefused);
        filler.SendOrder(stored);
        return;
    }
    // Lets one lot trade and notes the order in partial if it did. The early return also skips the
    // cancelling below, so the rest of a market order stays open here. Orders for a single lot
    // take the normal path.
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

// Looks the order up by its trimmed reference; the first match settles the request, whether it is
// cancelled or refused.
void BrokerSession::Cancel(const std::vector<std::string>& f)
{
    const std::string ref = Trim(f.empty() ? std::string() : f[0]);
    b_.journal_.push_back("CANCEL|" + ref);
    if (!b_.options_.journalPath.empty())
        std::ofstream(b_.options_.journalPath, std::ios::app) << "CANCEL|" << ref << "\n";
    for (CKestOrderField& o : account_->orders) {
        if (Trim(o.OrderRef) != ref)
            continue;
        // Only '3' and '1' can still be cancelled, the same two states in which FrozenOf counts an
        // order.
        if (o.Status != '3' && o.Status != '1') {
            // The error text starts with the reference in a column of 13, padded with spaces.
            // strnlen keeps the copy inside the field even if it has no terminator.
            std::string text(13, ' ');
            std::memcpy(text.data(), o.OrderRef, strnlen(o.OrderRef, 13));
            SendError(kCancelError, text + u8"订单已全部成交或已撤销，不能撤单"_gbk, kFinishedOrder);
            return;
        }
        if (const Contract* c = FindContractOf(b_.contracts_, o.Code)) {
            Filler{*account_, b_.options_, b_.market_}.CancelRest(o, *c, b_.market_);
        } else {
            // CancelRest needs the contract. An order whose contract is no longer listed is closed
            // by hand and reported, so the client still sees it end.
            o.Status = '5';
            o.SubmitStatus = '3';
            Filler{*account_, b_.options_, b_.market_}.SendOrder(o);
        }
        return;
    }
    // Thirteen spaces stand in for the reference, so the message begins at the same place as in
    // the refusal above.
    SendError(kCancelError, std::string(13, ' ') + u8"找不到要撤销的报单"_gbk, kNoSuchOrder);
}

void TradeBroker::Serve(int fd)
{
    // Returns when the link ends, so the caller's thread is taken up for the whole session.
    BrokerSession(*this, fd).Run();
}

} // namespace tradesim

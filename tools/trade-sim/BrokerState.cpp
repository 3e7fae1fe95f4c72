// The broker's accounts kept across restarts: one text file, a line a
// record, replaced whole by writing a new one and renaming it over the old.
// A day that ended while the broker was down is settled at the next start.
#include "trade-sim/BrokerBooks.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

namespace tradesim {

namespace {

constexpr const char* kMagic = "KTBROKER-STATE 1";

bool IsMoney(double v)
{
    return std::isfinite(v) && std::fabs(v) <= kMaxMoney;
}

std::string Hex(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (unsigned char c : bytes) {
        s.push_back(digits[c >> 4]);
        s.push_back(digits[c & 15]);
    }
    return s.empty() ? "-" : s;
}

bool Unhex(const std::string& s, std::string& out)
{
    out.clear();
    if (s == "-")
        return true;
    if (s.size() % 2)
        return false;
    for (size_t i = 0; i < s.size(); i += 2) {
        const int hi = std::isxdigit(static_cast<unsigned char>(s[i])) ? std::stoi(s.substr(i, 1), nullptr, 16) : -1;
        const int lo = std::isxdigit(static_cast<unsigned char>(s[i + 1])) ? std::stoi(s.substr(i + 1, 1), nullptr, 16) : -1;
        if (hi < 0 || lo < 0)
            return false;
        out.push_back(char(hi << 4 | lo));
    }
    return true;
}

template <class T>
bool FromHex(const std::string& s, T& record)
{
    std::string bytes;
    if (!Unhex(s, bytes) || bytes.size() != sizeof record)
        return false;
    std::memcpy(&record, bytes.data(), sizeof record);
    return true;
}

template <size_t N>
bool Terminated(const char (&field)[N])
{
    return std::memchr(field, '\0', N) != nullptr;
}

// The books read every text of a kept record as a C string, and work out
// what is left of an order as Volume - TradedVolume.
bool IsSane(const CKestTradeField& t)
{
    return Terminated(t.Code) && Terminated(t.OrderRef) && Terminated(t.TradeId) && Terminated(t.OrderNumber) &&
           Terminated(t.TradeTime) && t.Volume > 0 && IsMoney(t.Price);
}

bool IsSane(const CKestOrderField& o)
{
    const bool texts = Terminated(o.ExchangeId) && Terminated(o.Code) && Terminated(o.LibraryText8) &&
                       Terminated(o.LibraryText16) && Terminated(o.Remark) && Terminated(o.OrderRef) &&
                       Terminated(o.OrderNumber) && Terminated(o.InsertTime) && Terminated(o.CancelTime) &&
                       Terminated(o.TradeNumber);
    // A refused order is kept with whatever price it came with; one that may
    // still work is matched at its price.
    const bool working = o.Status == '1' || o.Status == '3';
    return texts && o.TradedVolume >= 0 && o.TradedVolume <= o.Volume && (!working || (IsMoney(o.Price) && o.Price >= 0));
}

// Counters the broker adds one to.
bool IsCounter(int n)
{
    return n >= 1 && n < std::numeric_limits<int>::max();
}

std::string Num(double v)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

void WriteBook(std::ostream& out, const DayBook& b)
{
    for (size_t i = 0; i < b.trades.size(); ++i)
        out << "TRADE " << Hex(Image(b.trades[i])) << ' ' << Num(b.tradeFees[i]) << '\n';
    for (const Closing& k : b.closings)
        out << "CLOSING " << k.trade << ' ' << int(k.openedToday) << ' ' << k.volume << ' ' << Num(k.openPrice) << ' '
            << Num(k.profit) << ' ' << k.openDay << ' ' << Num(k.prevSettlement) << ' ' << Num(k.marked) << '\n';
    for (const auto& [code, price] : b.prevSettlements)
        out << "PREV " << Hex(code) << ' ' << Num(price) << '\n';
    for (const Holding& h : b.positions) {
        out << "HOLDING " << Hex(h.code) << ' ' << h.direction << ' ' << h.hedge << '\n';
        for (const Lot& lot : h.lots)
            out << "LOT " << Num(lot.price) << ' ' << lot.volume << ' ' << lot.day << '\n';
    }
}

} // namespace

std::string SaveAccounts(const AccountMap& accounts)
{
    std::ostringstream out;
    out << kMagic << '\n';
    for (const auto& [id, a] : accounts) {
        out << "ACCOUNT " << Hex(a->id) << ' ' << Hex(a->password) << ' ' << Hex(a->fundPassword) << ' ' << a->date
            << ' ' << Num(a->opening) << ' ' << Num(a->funds) << ' ' << Num(a->fees) << ' ' << Num(a->closeProfit)
            << ' ' << Num(a->closeMarked) << ' ' << Num(a->bank) << ' ' << a->confirmedDate << ' '
            << a->nextOrderNumber << ' ' << a->nextTradeId << '\n';
        WriteBook(out, *a);
        for (const CKestOrderField& o : a->orders)
            out << "ORDER " << Hex(Image(o)) << '\n';
        for (const auto& w : a->working)
            out << "WORKING " << w.index << ' ' << w.since << ' ' << Num(w.frozenPrice) << '\n';
        for (const auto& [in, amount] : a->transfers)
            out << "TRANSFER " << int(in) << ' ' << Num(amount) << '\n';
        for (const DayBook& d : a->past) {
            out << "DAY " << d.date << ' ' << Num(d.opening) << ' ' << Num(d.fees) << ' ' << Num(d.closeProfit) << ' '
                << Num(d.closeMarked) << ' ' << Num(d.moved) << '\n';
            WriteBook(out, d);
            for (const auto& [in, amount] : d.transfers)
                out << "TRANSFER " << int(in) << ' ' << Num(amount) << '\n';
        }
    }
    out << "END\n";
    return out.str();
}

bool LoadAccounts(const std::string& text, AccountMap& accounts)
{
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kMagic)
        return false;
    AccountMap read;
    TradeBroker::Account* a = nullptr;
    DayBook* book = nullptr;
    bool ended = false;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string kind;
        f >> kind;
        bool ok = true;
        if (kind == "END") {
            ended = (f >> std::ws).eof();
            break;
        } else if (kind == "ACCOUNT") {
            auto made = std::make_unique<TradeBroker::Account>();
            std::string id, password, fund;
            f >> id >> password >> fund >> made->date >> made->opening >> made->funds >> made->fees >> made->closeProfit >>
                made->closeMarked >> made->bank >> made->confirmedDate >> made->nextOrderNumber >> made->nextTradeId;
            ok = Unhex(id, made->id) && Unhex(password, made->password) && Unhex(fund, made->fundPassword) &&
                 !made->id.empty() && !read.count(made->id) && IsMoney(made->opening) && IsMoney(made->funds) &&
                 IsMoney(made->fees) && IsMoney(made->closeProfit) && IsMoney(made->closeMarked) &&
                 IsMoney(made->bank) && IsCounter(made->nextOrderNumber) && IsCounter(made->nextTradeId);
            a = made.get();
            book = a;
            if (ok)
                read[a->id] = std::move(made);
        } else if (!a) {
            ok = false;
        } else if (kind == "TRADE") {
            std::string image;
            double fee = 0;
            CKestTradeField t{};
            f >> image >> fee;
            ok = FromHex(image, t) && IsSane(t) && IsMoney(fee);
            book->trades.push_back(t);
            book->tradeFees.push_back(fee);
        } else if (kind == "CLOSING") {
            Closing k{};
            int today = 0;
            f >> k.trade >> today >> k.volume >> k.openPrice >> k.profit >> k.openDay >> k.prevSettlement >> k.marked;
            k.openedToday = today != 0;
            ok = k.trade < book->trades.size() && k.volume > 0 && IsMoney(k.openPrice) && IsMoney(k.profit) &&
                 IsMoney(k.prevSettlement) && IsMoney(k.marked);
            book->closings.push_back(k);
        } else if (kind == "HOLDING") {
            Holding h;
            std::string code;
            f >> code >> h.direction >> h.hedge;
            ok = Unhex(code, h.code) && (h.direction == '2' || h.direction == '3');
            book->positions.push_back(h);
        } else if (kind == "PREV") {
            std::string code, text;
            double price = 0;
            f >> text >> price;
            ok = Unhex(text, code) && IsMoney(price);
            book->prevSettlements[code] = price;
        } else if (kind == "LOT") {
            Lot lot;
            f >> lot.price >> lot.volume >> lot.day;
            // The lots of a position are summed in an int where it is closed.
            ok = !book->positions.empty() && lot.volume > 0 && IsMoney(lot.price) &&
                 book->positions.back().Volume() + lot.volume <= std::numeric_limits<int>::max();
            if (ok)
                book->positions.back().lots.push_back(lot);
        } else if (kind == "ORDER") {
            std::string image;
            CKestOrderField o{};
            f >> image;
            ok = book == a && FromHex(image, o) && IsSane(o);
            a->orders.push_back(o);
        } else if (kind == "WORKING") {
            TradeBroker::Account::Working w{};
            f >> w.index >> w.since >> w.frozenPrice;
            ok = w.index >= 0 && size_t(w.index) < a->orders.size() && IsMoney(w.frozenPrice);
            a->working.push_back(w);
        } else if (kind == "TRANSFER") {
            int into = 0;
            double amount = 0;
            f >> into >> amount;
            ok = IsMoney(amount);
            book->transfers.emplace_back(into != 0, amount);
        } else if (kind == "DAY") {
            DayBook d;
            f >> d.date >> d.opening >> d.fees >> d.closeProfit >> d.closeMarked >> d.moved;
            ok = IsMoney(d.opening) && IsMoney(d.fees) && IsMoney(d.closeProfit) && IsMoney(d.closeMarked) &&
                 IsMoney(d.moved);
            a->past.push_back(std::move(d));
            book = &a->past.back();
        } else {
            ok = false;
        }
        // A line with more than its fields is not one this file's writer wrote.
        if (!ok || f.fail() || !(f >> std::ws).eof())
            return false;
    }
    // Cut short, or with more after its end: two writers, or a write that broke off.
    if (!ended || in.peek() != std::char_traits<char>::eof())
        return false;
    accounts = std::move(read);
    return true;
}

} // namespace tradesim

// The lists of one trading login and the process-wide lists, with the
// operations the engine and the panel use on them.
#pragma once

#include "foundation/EArray.h"
#include "trading/records/ConditionOrder.h"
#include "trading/records/FlatTable.h"
#include "trading/records/TradeRecords.h"

#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class OrderAnswer;
struct RefSortBuffers;

// The orders of a login. Every change goes through here: of its length or
// order, so that a return finds its order through an index of references; of
// an order in place (Change), so that the open-trigger orders are counted and
// the working orders of a code found without a scan of the day's orders. The
// reference of an order may be changed only to one that compares equal.
class OrderList : private EArray<CKestOrderField> {
public:
    OrderList();
    ~OrderList() override;
    using EArray::GetAt;
    using EArray::GetCapacity;
    using EArray::GetLast;
    using EArray::GetSize;
    using EArray::IsEmpty;
    const CKestOrderField* GetData() const { return EArray::GetData(); }
    // Appends a copy made by the selective copy below; index or -1.
    int AddOrder(const CKestOrderField& order);
    // Lets change(order) alter the order at i in place.
    template <class F>
    void Change(int i, F&& change)
    {
        CKestOrderField& o = EArray::GetData()[i];
        const Standing was = StandingOf(o);
        change(o);
        Changed(i, was);
    }
    void RemoveAt(int i, int n = 1);
    void RemoveLast();
    void RemoveAll();
    // Takes a copy of the answer's orders; false (list unchanged) when memory runs out.
    bool Replace(const OrderList& from);
    // Becomes the answer's orders in reference order, as SortByRef would
    // order them, and empties the answer, which keeps the list's old storage.
    void TakeSorted(OrderAnswer& answer);
    // Orders by reference (CompareOrderByRef).
    void SortByRef();
    // Index of the first library order with that reference (case ignored),
    // or -1; open-trigger orders ('p') never match.
    int FindByRef(const char* orderRef) const;
    // How many open-trigger orders ('p') are listed.
    int PendingCount() const { return pending_; }
    // Whether the order waits at the exchange (queued, partly filled or not).
    static bool IsWorking(const CKestOrderField& o) { return o.Status == '1' || o.Status == '3'; }
    // The indexes of the working orders of the code (case ignored), in no
    // particular order; valid until the next change of the list.
    const std::vector<int>& WorkingOrdersOf(const char* code) const;

private:
    struct Standing {
        char status;
        char code[sizeof CKestOrderField::Code];
    };
    static Standing StandingOf(const CKestOrderField& o);
    void Changed(int i, const Standing& was);
    // Takes index i out of the code's working orders.
    void Unlist(const char (&code)[sizeof CKestOrderField::Code], int i);
    void Counted(const CKestOrderField& o, int sign);
    int ScanForRef(const char* orderRef) const;
    void IndexFrom(int first) const;
    void WorkingFrom(int first) const;
    void Moved();
    RefSortBuffers& SortBuffers();
    // Folded reference -> first index of a library order; built at the first
    // look-up after a change that moved orders.
    mutable FlatTable<int> byRef_;
    mutable bool indexed_ = false;
    // Folded code -> indexes of its working orders; built at the first
    // look-up after a change that moved orders.
    mutable std::unordered_map<std::string, std::vector<int>> working_;
    mutable bool workingIndexed_ = false;
    int pending_ = 0;
    // Made at the first sort and kept, so that later answers sort in
    // memory they have used before.
    std::unique_ptr<RefSortBuffers> sortBuffers_;
};

// A list answer's orders as they arrive, until the order list takes them.
// They are collected in one block that the order list takes whole, so that
// a login's answer touches its memory once. A large block grows where its
// pages are: growing by copying touched fresh memory at every step.
class OrderAnswer {
public:
    OrderAnswer() = default;
    ~OrderAnswer();
    OrderAnswer(const OrderAnswer&) = delete;
    OrderAnswer& operator=(const OrderAnswer&) = delete;
    // Appends a copy made as OrderList::AddOrder makes it; index or -1.
    int AddOrder(const CKestOrderField& order);
    int GetSize() const { return count_; }
    const CKestOrderField& At(int i) const { return items_[i]; }
    // Empties the answer; its block is kept.
    void RemoveAll() { count_ = 0; }

private:
    friend class OrderList;
    static constexpr int kFirstBlock = 256;
    // From this many orders on the block grows in huge pages: the fresh
    // memory of a large answer is most of its time, and a 2 MiB page comes
    // at about the cost of thirty small ones. The first one costs as much
    // again, so a smaller answer is quicker on small pages.
    static constexpr int kHugeFrom = 2048;
    CKestOrderField* items_ = nullptr; // a block of EMemAlloc
    int capacity_ = 0;
    int count_ = 0;
};

// Copies what an order record knows into target: the codes and counts always,
// the price only when it is one, the texts only when they are not empty, so
// that an update never blanks what is known.
void MergeOrderFields(CKestOrderField& target, const CKestOrderField& from);
// Makes target what MergeOrderFields makes of a zeroed record, but copies
// the record whole: a list answer starts every order of the day this way.
void FreshOrderFields(CKestOrderField& target, const CKestOrderField& from);

// The trades of a login. Every change goes through here so that a trade
// told twice (same trade number and order reference) is found without a
// scan of the day's trades.
class TradeList : private EArray<Trade_Lite> {
public:
    TradeList() : EArray(256) {}
    using EArray::GetAt;
    using EArray::GetLast;
    using EArray::GetSize;
    using EArray::IsEmpty;
    const Trade_Lite* GetData() const { return EArray::GetData(); }
    // Index or -1 (list unchanged) when memory runs out.
    int Add(const Trade_Lite& trade);
    void RemoveLast();
    void RemoveAll();
    // Takes a copy of the answer's trades; false (list unchanged) when memory runs out.
    bool Replace(const EArray<Trade_Lite>& from);
    // Reorders the trades; qsort's comparator.
    void Sort(int (*compare)(const void*, const void*));
    // Whether a trade with this trade number (exactly) and order reference
    // (case ignored) is listed; never for an empty trade number.
    bool Contains(const Trade_Lite& trade) const;

private:
    static std::string Key(const Trade_Lite& trade);
    void Index(const Trade_Lite& trade);
    std::unordered_map<std::string, int> listed_; // key -> how many trades carry it
};

class PositionList : public EArray<InvestorPosition_Lite> {
public:
    PositionList() : EArray(16) {}
};

class BankEntryList : public EArray<CKestTransferBankField> {
public:
    BankEntryList() : EArray(4) {}
};

class TransferDetailList : public EArray<CKestTransferDetailField> {
public:
    TransferDetailList() : EArray(128) {}
};

// Makes to a copy of from; false (to unchanged) when memory runs out.
template <class T>
bool TakeList(EArray<T>& to, const EArray<T>& from)
{
    const int was = to.GetSize(), n = from.GetSize();
    if (to.SetSize(n) < n) {
        to.SetSize(was);
        return false;
    }
    if (n > 0)
        std::memcpy(static_cast<void*>(to.GetData()), from.GetData(), size_t(n) * sizeof(T));
    return true;
}

// The process-wide lists, made before main and destroyed after it.
extern EArray<ContractNameList> ContractGroups;
extern EArray<ShortContractName> ShortcutContracts;
extern EArray<ConditionOrder> ConditionOrders;
extern EArray<OptionShortcut> OptionShortcuts;
extern PositionList Positions;

// The contract table: one block replaced whole by every contract answer.
extern CContractInfo* ContractTable;
extern int ContractCount;
// Takes ownership of a block made with new[]; the old one is freed.
void ReplaceContractTable(CContractInfo* table, int count);
// The first contract with the code (case ignored), or with the instrument's
// market and index (its group byte is not compared).
CContractInfo* FindContract(const char* code);
CContractInfo* FindContractByStock(STKPTR instrument);

// Comparators for qsort.
int CompareContractByInstrument(const void* a, const void* b);
int CompareOrderByRef(const void* a, const void* b);
int ComparePositions(const void* a, const void* b);
int CompareTransferDetails(const void* a, const void* b);

// Numeric texts (order references, trade numbers) by value at any length:
// blanks and leading zeros skipped, then the longer run of digits is larger.
int CompareNumericText(const char* a, const char* b);

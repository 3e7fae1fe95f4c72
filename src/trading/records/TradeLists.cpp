#include "trading/records/TradeLists.h"

#include "foundation/EMem.h"
#include "platform/Text.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// Made in this order before main, destroyed in the reverse order after it.
EArray<ContractNameList> ContractGroups(64);
EArray<ShortContractName> ShortcutContracts(32);
EArray<ConditionOrder> ConditionOrders(16);
EArray<OptionShortcut> OptionShortcuts(16);
PositionList Positions;

CContractInfo* ContractTable = nullptr;
int ContractCount = 0;

namespace {

template <size_t N>
void CopyIfSet(char (&to)[N], const char (&from)[N])
{
    if (from[0] != '\0')
        std::memcpy(to, from, N);
}

template <size_t N>
void ClearIfUnset(char (&text)[N])
{
    if (text[0] == '\0')
        std::memset(text, 0, N);
}

bool IsPrice(const CKestOrderField& f) { return f.Price > 0 || (f.Price == 0 && f.PriceType == '1'); }

} // namespace

void MergeOrderFields(CKestOrderField& t, const CKestOrderField& f)
{
    std::memcpy(t.OrderRef, f.OrderRef, sizeof t.OrderRef);
    std::memcpy(t.OrderNumber, f.OrderNumber, sizeof t.OrderNumber);
    std::memcpy(t.Code, f.Code, sizeof t.Code);
    t.Direction = f.Direction;
    t.OffsetFlag = f.OffsetFlag;
    t.HedgeFlag = f.HedgeFlag;
    t.Volume = f.Volume;
    t.SubmitStatus = f.SubmitStatus;
    t.Status = f.Status;
    t.AcceptTick = f.AcceptTick;
    t.TradedVolume = f.TradedVolume;
    t.LibraryInt = f.LibraryInt;
    std::memcpy(t.LibraryText8, f.LibraryText8, sizeof t.LibraryText8);
    std::memcpy(t.LibraryText16, f.LibraryText16, sizeof t.LibraryText16);
    if (IsPrice(f)) {
        t.Price = f.Price;
        t.PriceType = f.PriceType;
    }
    CopyIfSet(t.ExchangeId, f.ExchangeId);
    CopyIfSet(t.TradeNumber, f.TradeNumber);
    CopyIfSet(t.InsertTime, f.InsertTime);
    CopyIfSet(t.CancelTime, f.CancelTime);
    CopyIfSet(t.Remark, f.Remark);
    t.RemainVolume = 0;
}

void FreshOrderFields(CKestOrderField& t, const CKestOrderField& f)
{
    // Copied whole, then what the merge would not have copied is cleared.
    std::memcpy(&t, &f, sizeof t);
    if (!IsPrice(f)) {
        t.Price = 0;
        t.PriceType = '\0';
    }
    ClearIfUnset(t.ExchangeId);
    ClearIfUnset(t.TradeNumber);
    ClearIfUnset(t.InsertTime);
    ClearIfUnset(t.CancelTime);
    ClearIfUnset(t.Remark);
    t.RemainVolume = 0;
    std::memset(t.Reserved, 0, sizeof t.Reserved);
}

namespace {

std::string FoldedRef(const char* ref, size_t length)
{
    std::string key(ref, length);
    for (char& c : key)
        c = ToLowerAscii(c);
    return key;
}

} // namespace

int OrderList::AddOrder(const CKestOrderField& order)
{
    CKestOrderField fresh;
    FreshOrderFields(fresh, order);
    const int at = Add(fresh);
    if (at < 0)
        return at;
    Counted(fresh, 1);
    if (indexed_)
        IndexFrom(at);
    if (workingIndexed_)
        WorkingFrom(at);
    return at;
}

OrderList::Standing OrderList::StandingOf(const CKestOrderField& o)
{
    Standing s;
    s.status = o.Status;
    std::memcpy(s.code, o.Code, sizeof s.code);
    return s;
}

void OrderList::Counted(const CKestOrderField& o, int sign)
{
    if (o.Status == 'p')
        pending_ += sign;
}

void OrderList::Changed(int i, const Standing& was)
{
    const CKestOrderField& o = GetData()[i];
    if ((was.status == 'p') != (o.Status == 'p')) {
        pending_ += o.Status == 'p' ? 1 : -1;
        indexed_ = false; // the reference index leaves open-trigger orders out
    }
    if (!workingIndexed_)
        return;
    const bool wasWorking = was.status == '1' || was.status == '3', working = IsWorking(o);
    if (wasWorking == working && (!working || std::memcmp(was.code, o.Code, sizeof was.code) == 0))
        return;
    if (wasWorking)
        Unlist(was.code, i);
    if (working)
        working_[FoldedRef(o.Code, strnlen(o.Code, sizeof o.Code))].push_back(i);
}

void OrderList::Unlist(const char (&code)[sizeof CKestOrderField::Code], int i)
{
    std::vector<int>& of = working_[FoldedRef(code, strnlen(code, sizeof code))];
    for (size_t k = 0; k < of.size(); ++k)
        if (of[k] == i) {
            of[k] = of.back();
            of.pop_back();
            return;
        }
}

void OrderList::Moved()
{
    indexed_ = false;
    workingIndexed_ = false;
}

void OrderList::RemoveAt(int i, int n)
{
    if (n <= 0 || i < 0 || i >= GetSize())
        return; // as the array does, and then no kept order is uncounted
    for (int k = i; k < GetSize() && k - i < n; ++k)
        Counted(GetData()[k], -1);
    EArray::RemoveAt(i, n);
    Moved();
}

void OrderList::RemoveLast()
{
    const int last = GetSize() - 1;
    if (last < 0)
        return;
    const CKestOrderField& o = GetData()[last];
    Counted(o, -1);
    if (indexed_) {
        const std::string key = FoldedRef(o.OrderRef, strnlen(o.OrderRef, sizeof o.OrderRef));
        if (const int* at = byRef_.Find(key); at && *at == last)
            byRef_.Erase(key);
    }
    if (workingIndexed_ && IsWorking(o))
        Unlist(o.Code, last);
    EArray::RemoveLast();
}

void OrderList::RemoveAll()
{
    EArray::RemoveAll();
    pending_ = 0;
    Moved();
}

bool OrderList::Replace(const OrderList& from)
{
    Moved();
    if (!TakeList<CKestOrderField>(*this, from))
        return false;
    pending_ = from.pending_;
    return true;
}


namespace {

// An order's reference read once for the sort: its run of digits as
// CompareNumericText finds it, as a number while one fits.
struct RefKey {
    uint64_t value;     // the digits' value when digits <= kMaxValueDigits
    uint32_t digits;    // how many, leading zeros left out
    int32_t index;      // where the order stood: equal references keep their order
    const char* text;   // the digits, compared as text beyond kMaxValueDigits
};

constexpr uint32_t kMaxValueDigits = 19; // below 2^64

RefKey KeyOf(const CKestOrderField& o, int index)
{
    // The same walk as CompareNumericText, which may run on past the field
    // when all thirteen bytes are digits.
    const char* p = o.OrderRef;
    while (*p == ' ')
        ++p;
    while (*p == '0')
        ++p;
    RefKey k{0, 0, index, p};
    while (p[k.digits] >= '0' && p[k.digits] <= '9') {
        if (k.digits < kMaxValueDigits)
            k.value = k.value * 10 + uint64_t(p[k.digits] - '0');
        ++k.digits;
    }
    return k;
}

// A reference of at most kMaxValueDigits digits. Without leading zeros, a
// run of d digits is worth at least 10^(d-1): ordering by value alone orders
// by length first, as CompareNumericText does.
struct ShortRef {
    uint64_t value;
    int32_t index;
};

// Stands for a longer reference among the values of the short ones, which
// stay below 10^19.
constexpr uint64_t kLongRef = UINT64_MAX;
// A position that Permute has filled.
constexpr uint64_t kPlaced = UINT64_MAX;

} // namespace

// The buffers of a sort by reference, kept between sorts: a day's answer
// took fresh pages for them at every sort.
struct RefSortBuffers {
    // Each order's value (kLongRef for a longer reference), then, packed
    // with its position when the values of the day lie close enough
    // together, the sort's keys; last the positions in their new order.
    std::vector<uint64_t> keys, spare;
    std::vector<ShortRef> wide, wideSpare; // values spread too far to pack
    std::vector<RefKey> longs;
};

namespace {

// Sorts by digit(item, shift), the byte at shift of a number, equal ones in
// their order: a least-significant-byte radix sort, which is stable and
// linear. Bytes that no two numbers differ in (differ has the bits that do)
// take no pass.
template <class T, class Digit>
void RadixSort(std::vector<T>& items, std::vector<T>& spare, uint64_t differ, Digit digit)
{
    spare.resize(items.size());
    for (int shift = 0; shift < 64; shift += 8) {
        if (((differ >> shift) & 0xff) == 0)
            continue;
        size_t start[256] = {};
        for (const T& item : items)
            ++start[digit(item, shift)];
        size_t at = 0;
        for (size_t& s : start) {
            const size_t count = s;
            s = at;
            at += count;
        }
        for (const T& item : items)
            spare[start[digit(item, shift)]++] = item;
        items.swap(spare);
    }
}

// Sets buffers.keys to the positions of n orders (at(i) gives one) in the
// order of a stable sort with CompareOrderByRef. Each reference is read once;
// the usual ones, up to kMaxValueDigits digits, are sorted by value without
// comparisons, and any longer ones, all greater, by text after them. Empty
// when already in order.
template <class At>
void RefOrder(int n, At at, RefSortBuffers& buffers)
{
    std::vector<uint64_t>& keys = buffers.keys;
    std::vector<RefKey>& longs = buffers.longs;
    keys.resize(size_t(n));
    longs.clear();
    bool sorted = true;
    uint64_t least = kLongRef, most = 0, last = 0;
    for (int i = 0; i < n; ++i) {
        const RefKey k = KeyOf(at(i), i);
        if (k.digits > kMaxValueDigits) {
            longs.push_back(k);
            keys[size_t(i)] = kLongRef;
            continue;
        }
        if (!longs.empty() || k.value < last)
            sorted = false;
        last = k.value;
        least = std::min(least, k.value);
        most = std::max(most, k.value);
        keys[size_t(i)] = k.value;
    }
    if (sorted && longs.size() < 2) {
        keys.clear();
        return;
    }
    // Where the values lie close enough together, as a day's references do,
    // a key is the value's distance from the least over the position: half
    // the memory of value and position side by side, so that the buffers of
    // ten thousand orders stay in the heap instead of taking fresh pages.
    const int bits = std::bit_width(uint32_t(n - 1));
    size_t shorts = 0;
    if (least == kLongRef) {
        keys.clear(); // longer references only
    } else if (bits == 0 || (most - least) >> (64 - bits) == 0) {
        uint64_t differ = 0;
        for (size_t i = 0; i < size_t(n); ++i)
            if (keys[i] != kLongRef) {
                differ |= keys[i] - least;
                keys[shorts++] = (keys[i] - least) << bits | i;
            }
        keys.resize(shorts);
        RadixSort(keys, buffers.spare, differ, [bits](uint64_t key, int shift) { return (key >> bits >> shift) & 0xff; });
        const uint64_t position = (uint64_t(1) << bits) - 1;
        for (uint64_t& key : keys)
            key &= position;
    } else {
        std::vector<ShortRef>& wide = buffers.wide;
        wide.clear();
        uint64_t differ = 0;
        for (size_t i = 0; i < size_t(n); ++i)
            if (keys[i] != kLongRef) {
                differ |= keys[i] - least;
                wide.push_back({keys[i] - least, int32_t(i)});
            }
        RadixSort(wide, buffers.wideSpare, differ, [](const ShortRef& r, int shift) { return (r.value >> shift) & 0xff; });
        for (const ShortRef& r : wide)
            keys[shorts++] = uint64_t(r.index);
        keys.resize(shorts);
    }
    std::stable_sort(longs.begin(), longs.end(), [](const RefKey& a, const RefKey& b) {
        return a.digits != b.digits ? a.digits < b.digits : std::strncmp(a.text, b.text, a.digits) < 0;
    });
    for (const RefKey& k : longs)
        keys.push_back(uint64_t(k.index));
}

constexpr int kPermuteAhead = 8;

// Puts the order that stood at order[i] at position i, moving each record
// once: each cycle of the permutation is walked with one record set aside.
// Leaves order all kPlaced.
void Permute(CKestOrderField* items, std::vector<uint64_t>& order)
{
    for (size_t start = 0; start < order.size(); ++start) {
        if (order[start] == kPlaced || order[start] == start)
            continue;
        const CKestOrderField first = items[start];
        size_t at = start;
        // The records of a cycle lie anywhere in a block of megabytes: each
        // is fetched a few steps before its move, by a second walk ahead.
        uint64_t ahead = start;
        for (int k = 0; k < kPermuteAhead && ahead != kPlaced; ++k)
            ahead = order[ahead];
        for (;;) {
            if (ahead != kPlaced) {
                const char* record = reinterpret_cast<const char*>(items + ahead);
                for (size_t line = 0; line < sizeof(CKestOrderField); line += 64)
                    __builtin_prefetch(record + line);
                ahead = order[ahead];
            }
            const size_t from = order[at];
            order[at] = kPlaced;
            if (from == start) {
                items[at] = first;
                break;
            }
            items[at] = items[from];
            at = from;
        }
    }
}

} // namespace

void OrderList::SortByRef()
{
    // As a stable sort with CompareOrderByRef (qsort's merge sort), but the
    // references are read once into small keys and each record moves once:
    // comparing 240-byte records spread over megabytes made the sort of a
    // day's answer grow much faster than its orders.
    CKestOrderField* items = EArray::GetData();
    RefOrder(GetSize(), [items](int i) -> const CKestOrderField& { return items[i]; }, SortBuffers());
    Permute(items, sortBuffers_->keys);
    Moved();
}

void OrderList::TakeSorted(OrderAnswer& answer)
{
    // Sorted where the answer collected them, then taken with the answer's
    // block: a second block of the same size would be fresh memory too.
    const int n = answer.count_;
    CKestOrderField* items = answer.items_;
    RefOrder(n, [items](int i) -> const CKestOrderField& { return items[i]; }, SortBuffers());
    Permute(items, sortBuffers_->keys);
    pending_ = 0;
    for (int i = 0; i < n; ++i)
        Counted(items[i], 1);
    if (items != nullptr)
        ExchangeStorage(answer.items_, n, answer.capacity_);
    else
        EArray::RemoveAll();
    answer.count_ = 0;
    Moved();
}

OrderList::OrderList() : EArray(128)
{
    // A day's orders grow one return at a time to an answer's size.
    GrowInHugePagesFrom(size_t(OrderAnswer::kHugeFrom) * sizeof(CKestOrderField));
}

OrderList::~OrderList() = default;

RefSortBuffers& OrderList::SortBuffers()
{
    if (!sortBuffers_)
        sortBuffers_ = std::make_unique<RefSortBuffers>();
    return *sortBuffers_;
}

OrderAnswer::~OrderAnswer() { EMemFree(items_); }

int OrderAnswer::AddOrder(const CKestOrderField& order)
{
    if (count_ == capacity_) {
        const int capacity = capacity_ < kFirstBlock ? kFirstBlock : capacity_ > INT_MAX / 2 ? INT_MAX : capacity_ * 2;
        if (capacity == capacity_)
            return -1;
        size_t bytes = size_t(capacity) * sizeof(CKestOrderField);
        void* grown = capacity < kHugeFrom
            ? EMemResize(items_, bytes)
            : EMemResizeInHugePages(items_, bytes);
        if (grown == nullptr)
            return -1;
        items_ = static_cast<CKestOrderField*>(grown);
        capacity_ = int(std::min<size_t>(bytes / sizeof(CKestOrderField), INT_MAX));
    }
    FreshOrderFields(items_[count_], order);
    return count_++;
}

void OrderList::IndexFrom(int first) const
{
    for (int i = first; i < GetSize(); ++i) {
        const CKestOrderField& o = GetData()[i];
        if (o.Status == 'p')
            continue;
        const auto place = byRef_.TryEmplace(FoldedRef(o.OrderRef, strnlen(o.OrderRef, sizeof o.OrderRef)));
        if (place.added) // the first one stays
            *place.value = i;
    }
}

void OrderList::WorkingFrom(int first) const
{
    for (int i = first; i < GetSize(); ++i) {
        const CKestOrderField& o = GetData()[i];
        if (IsWorking(o))
            working_[FoldedRef(o.Code, strnlen(o.Code, sizeof o.Code))].push_back(i);
    }
}

const std::vector<int>& OrderList::WorkingOrdersOf(const char* code) const
{
    static const std::vector<int> none;
    if (!workingIndexed_) {
        working_.clear();
        WorkingFrom(0);
        workingIndexed_ = true;
    }
    const auto it = working_.find(FoldedRef(code, strnlen(code, sizeof CKestOrderField::Code)));
    return it == working_.end() ? none : it->second;
}

int OrderList::ScanForRef(const char* orderRef) const
{
    // Kept orders carry local references that a library order may share.
    for (int i = 0; i < GetSize(); ++i)
        if (GetData()[i].Status != 'p' && EqualsNoCase(GetData()[i].OrderRef, orderRef))
            return i;
    return -1;
}

int OrderList::FindByRef(const char* orderRef) const
{
    if (!indexed_) {
        byRef_.Clear();
        IndexFrom(0);
        indexed_ = true;
    }
    const int* at = byRef_.Find(FoldedRef(orderRef, std::strlen(orderRef)));
    if (!at)
        return -1;
    const int i = *at;
    if (i < GetSize() && GetData()[i].Status != 'p' && EqualsNoCase(GetData()[i].OrderRef, orderRef))
        return i;
    // Changed in place since (a return may set any status): found the slow way and indexed afresh.
    indexed_ = false;
    return ScanForRef(orderRef);
}

std::string TradeList::Key(const Trade_Lite& t)
{
    std::string key(t.TradeId, strnlen(t.TradeId, sizeof t.TradeId));
    key += '\0';
    for (size_t i = 0, n = strnlen(t.OrderRef, sizeof t.OrderRef); i < n; ++i)
        key += ToLowerAscii(t.OrderRef[i]);
    return key;
}

void TradeList::Index(const Trade_Lite& t)
{
    if (t.TradeId[0] != '\0')
        ++listed_[Key(t)];
}

int TradeList::Add(const Trade_Lite& trade)
{
    const Trade_Lite copy = trade; // trade may be one of ours, moved by growing
    const int at = EArray::Add(copy);
    if (at >= 0)
        Index(copy);
    return at;
}

void TradeList::RemoveLast()
{
    if (GetSize() == 0)
        return;
    const Trade_Lite& last = EArray::GetData()[GetSize() - 1];
    if (last.TradeId[0] != '\0') {
        const auto it = listed_.find(Key(last));
        if (it != listed_.end() && --it->second == 0)
            listed_.erase(it);
    }
    EArray::RemoveLast();
}

void TradeList::RemoveAll()
{
    EArray::RemoveAll();
    listed_.clear();
}

bool TradeList::Replace(const EArray<Trade_Lite>& from)
{
    if (!TakeList<Trade_Lite>(*this, from))
        return false;
    listed_.clear();
    for (int i = 0; i < GetSize(); ++i)
        Index(GetData()[i]);
    return true;
}

void TradeList::Sort(int (*compare)(const void*, const void*))
{
    std::qsort(EArray::GetData(), size_t(GetSize()), sizeof(Trade_Lite), compare);
}

bool TradeList::Contains(const Trade_Lite& t) const
{
    return t.TradeId[0] != '\0' && listed_.count(Key(t)) != 0;
}

namespace {

// First index of each code (ASCII case folded) and of each instrument. An
// instrument is its market and index: the group byte of a handle may differ.
FlatTable<int> ContractsByCode;
std::unordered_map<uint32_t, int> ContractsByStock;

uint32_t InstrumentKey(STKPTR s)
{
    return uint32_t(s.market) << 16 | s.index;
}

std::string FoldedCode(const char* code, size_t width)
{
    std::string key(code, strnlen(code, width));
    for (char& c : key)
        c = ToLowerAscii(c);
    return key;
}

} // namespace

void ReplaceContractTable(CContractInfo* table, int count)
{
    delete[] ContractTable;
    ContractTable = table;
    ContractCount = table ? count : 0;
    ContractsByCode.Clear();
    ContractsByStock.clear();
    for (int i = 0; i < ContractCount; ++i) {
        const auto place = ContractsByCode.TryEmplace(FoldedCode(ContractTable[i].Code, sizeof ContractTable[i].Code));
        if (place.added) // the first one stays
            *place.value = i;
        ContractsByStock.emplace(InstrumentKey(ContractTable[i].Stock), i);
    }
}

CContractInfo* FindContract(const char* code)
{
    if (!code || !ContractTable)
        return nullptr;
    const int* at = ContractsByCode.Find(FoldedCode(code, 32));
    return at ? &ContractTable[*at] : nullptr;
}

CContractInfo* FindContractByStock(STKPTR instrument)
{
    if (!ContractTable || instrument.market == 255)
        return nullptr;
    const auto it = ContractsByStock.find(InstrumentKey(instrument));
    return it == ContractsByStock.end() ? nullptr : &ContractTable[it->second];
}

int CompareNumericText(const char* a, const char* b)
{
    auto digits = [](const char*& p) {
        while (*p == ' ')
            ++p;
        while (*p == '0')
            ++p;
        size_t n = 0;
        while (p[n] >= '0' && p[n] <= '9')
            ++n;
        return n;
    };
    const size_t na = digits(a), nb = digits(b);
    if (na != nb)
        return na < nb ? -1 : 1;
    const int c = std::strncmp(a, b, na);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int CompareContractByInstrument(const void* a, const void* b)
{
    const STKPTR& x = static_cast<const CContractInfo*>(a)->Stock;
    const STKPTR& y = static_cast<const CContractInfo*>(b)->Stock;
    if (x.market != y.market)
        return x.market < y.market ? -1 : 1;
    if (x.group != y.group)
        return x.group < y.group ? -1 : 1;
    if (x.index != y.index)
        return x.index < y.index ? -1 : 1;
    return 0;
}

int CompareOrderByRef(const void* a, const void* b)
{
    return CompareNumericText(static_cast<const CKestOrderField*>(a)->OrderRef,
                              static_cast<const CKestOrderField*>(b)->OrderRef);
}

int ComparePositions(const void* a, const void* b)
{
    const auto* x = static_cast<const InvestorPosition_Lite*>(a);
    const auto* y = static_cast<const InvestorPosition_Lite*>(b);
    if (const int c = StrICmpAscii(x->Code, y->Code))
        return c;
    if (x->Direction != y->Direction)
        return x->Direction < y->Direction ? -1 : 1;
    return int(x->Part) - int(y->Part);
}

int CompareTransferDetails(const void* a, const void* b)
{
    const auto* x = static_cast<const CKestTransferDetailField*>(a);
    const auto* y = static_cast<const CKestTransferDetailField*>(b);
    return StrICmpAscii(std::string_view(x->SortKey(), strnlen(x->SortKey(), 52)),
                        std::string_view(y->SortKey(), strnlen(y->SortKey(), 52)));
}

#include "trading/records/StopOrder.h"

#include "marketdata/SeriesSupport.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "trading/records/TradeLists.h"

#include <cstring>
#include <new>

namespace {

int64_t PriceKey(double price)
{
    // No price at all gets a key of its own, apart from every real one.
    if (!(price > -kPriceCeiling && price < kPriceCeiling))
        return INT64_MIN;
    return static_cast<int64_t>(price * 1000 + 0.01);
}

bool Plain(double v)
{
    return v >= 0 && v < kPriceCeiling;
}

CTime32 Now()
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    return CTime32(st);
}

// Takes up to excess lots off the entries that pass, nearest first.
bool TrimEntries(StopOrder*& first, int excess, bool (*takes)(const StopOrder&))
{
    bool changed = false;
    StopOrder** link = &first;
    while (*link && excess > 0) {
        StopOrder* e = *link;
        if (!takes(*e)) {
            link = &e->Next;
            continue;
        }
        const int cut = e->Volume < excess ? e->Volume : excess;
        e->Volume -= cut;
        excess -= cut;
        changed = true;
        if (e->Volume <= 0) {
            *link = e->Next;
            delete e;
        } else {
            link = &e->Next;
        }
    }
    return changed;
}

} // namespace

StopOrderPointer::StopOrderPointer(const StopOrderPointer& other) : First(nullptr), RefCount(1)
{
    Assign(&other);
}

StopOrderPointer::~StopOrderPointer()
{
    Clear();
}

void StopOrderPointer::Clear()
{
    while (First) {
        StopOrder* next = First->Next;
        delete First;
        First = next;
    }
}

bool StopOrderPointer::Append(const StopOrder& entry)
{
    StopOrder* copy = new (std::nothrow) StopOrder(entry);
    if (!copy)
        return false;
    copy->Next = nullptr;
    StopOrder** link = &First;
    while (*link)
        link = &(*link)->Next;
    *link = copy;
    return true;
}

void StopOrderPointer::Assign(const StopOrderPointer* other)
{
    if (other == this)
        return;
    Clear();
    if (!other)
        return;
    for (const StopOrder* e = other->First; e; e = e->Next)
        if (e->IsValid())
            Append(*e);
}

bool StopOrderPointer::Release()
{
    if (RefCount > 0)
        --RefCount;
    if (RefCount > 0)
        return false;
    Clear();
    return true;
}

bool StopOrderPointer::Add(STKPTR instrument, int volume, double stop, double floatDistance, double profit,
                           double reference, bool expiryToday, int tradeDate)
{
    const int64_t stopKey = PriceKey(stop), profitKey = PriceKey(profit);
    int64_t floatKey = PriceKey(floatDistance);
    if (stopKey == 0) {
        floatDistance = 0;
        floatKey = 0;
    }
    if (stopKey != 0 || profitKey != 0) {
        for (StopOrder* e = First; e; e = e->Next) {
            if (PriceKey(e->StopPrice) != stopKey || PriceKey(e->FloatDistance) != floatKey ||
                PriceKey(e->ProfitPrice) != profitKey || (e->ExpiryDate == 0) != !expiryToday ||
                e->Volume + volume > kStopMergeLimit)
                continue;
            e->Volume += volume;
            e->SetTime = Now();
            return true;
        }
    }
    StopOrder entry{};
    entry.StopPrice = stop;
    entry.FloatDistance = floatDistance;
    entry.ProfitPrice = profit;
    entry.FloatReference = reference;
    if (floatDistance > 0.0001 && reference <= 0.0001) {
        entry.FloatReference = InstrumentLastPrice(instrument);
        if (entry.FloatReference <= 0)
            entry.FloatDistance = 0;
    }
    entry.SetTime = Now();
    entry.Volume = volume;
    entry.ExpiryDate = expiryToday ? tradeDate : 0;
    return Append(entry);
}

void StopOrderPointer::RemoveInvalid(int spare)
{
    StopOrder** link = &First;
    for (int i = 0; *link; ++i) {
        StopOrder* e = *link;
        if (!e->IsValid() && i != spare) {
            *link = e->Next;
            delete e;
        } else {
            link = &e->Next;
        }
    }
}

bool StopOrder::HasPlainPrices() const
{
    return Plain(StopPrice) && Plain(FloatDistance) && Plain(ProfitPrice) && Plain(FloatReference);
}

int CompareStopOrders(char rowDirection, const StopOrder& a, const StopOrder& b)
{
    const bool longRow = rowDirection == '2';
    const bool aStop = a.StopPrice > 0.0001, bStop = b.StopPrice > 0.0001;
    if (aStop && bStop) {
        if (a.StopPrice == b.StopPrice)
            return 0;
        return (a.StopPrice > b.StopPrice) == longRow ? -1 : 1;
    }
    if (aStop != bStop)
        return aStop ? -1 : 1;
    if (a.ProfitPrice == b.ProfitPrice)
        return 0;
    return (a.ProfitPrice < b.ProfitPrice) == longRow ? -1 : 1;
}

void StopOrderPointer::Sort(char rowDirection)
{
    // Swap the first unordered pair and walk again: equal entries keep their order.
    for (bool swapped = true; swapped;) {
        swapped = false;
        StopOrder** link = &First;
        while (*link && (*link)->Next) {
            StopOrder* a = *link;
            StopOrder* b = a->Next;
            if (CompareStopOrders(rowDirection, *a, *b) > 0) {
                a->Next = b->Next;
                b->Next = a;
                *link = b;
                swapped = true;
                break;
            }
            link = &a->Next;
        }
    }
}

bool StopOrderPointer::FitToVolume(STKPTR instrument, const char* code, char direction, char hedge)
{
    int held = 0;
    for (int i = 0; i < Positions.GetSize(); ++i) {
        const InvestorPosition_Lite& r = Positions.GetData()[i];
        const bool same = instrument.IsValid()
                              ? r.Stock.market == instrument.market && r.Stock.index == instrument.index
                              : !r.Stock.IsValid() && code && EqualsNoCase(r.Code, code);
        if (same && r.Direction == direction && r.HedgeFlag == hedge)
            held += r.Volume;
    }
    bool changed = false;
    if (StopVolume() > held)
        changed |= TrimEntries(First, StopVolume() - held, [](const StopOrder& e) { return e.StopPrice > 0.0001; });
    if (ProfitVolume() > held)
        changed |= TrimEntries(First, ProfitVolume() - held,
                               [](const StopOrder& e) { return e.ProfitPrice > 0.0001 && e.StopPrice <= 0.0001; });
    return changed;
}

int StopOrderPointer::StopVolume() const
{
    int n = 0;
    for (const StopOrder* e = First; e; e = e->Next)
        n += e->StopPrice > 0.0001 ? e->Volume : 0;
    return n;
}

int StopOrderPointer::ProfitVolume() const
{
    int n = 0;
    for (const StopOrder* e = First; e; e = e->Next)
        n += e->ProfitPrice > 0.0001 ? e->Volume : 0;
    return n;
}

int StopOrderPointer::PricedVolume() const
{
    int n = 0;
    for (const StopOrder* e = First; e; e = e->Next)
        n += (e->StopPrice > 0.0001 || e->ProfitPrice > 0.0001) ? e->Volume : 0;
    return n;
}

int StopOrderPointer::TotalVolume() const
{
    int n = 0;
    for (const StopOrder* e = First; e; e = e->Next)
        n += e->Volume;
    return n;
}

int StopOrderPointer::Count() const
{
    int n = 0;
    for (const StopOrder* e = First; e; e = e->Next)
        ++n;
    return n;
}

double InstrumentLastPrice(STKPTR instrument)
{
    if (!instrument.IsValid())
        return 0;
    const RealQuoteRecord* quote = SeriesQuote(instrument);
    const NameTableEntry* entry = GetCodeRecord(instrument);
    if (!quote || !entry || entry->priceDivisor == 0)
        return 0;
    return ValidPrice(quote->last) / double(entry->priceDivisor);
}

double MarkPriceOf(const RealQuoteRecord& quote, double divisor)
{
    if (!(divisor > 0))
        return 0;
    const int32_t last = ValidPrice(quote.last);
    if (last > 0)
        return last / divisor;
    // Futures are marked at the settlement; the close stands in where none is known.
    const int32_t settled = ValidPrice(quote.prevSettlement);
    return (settled > 0 ? settled : ValidPrice(quote.prevClose)) / divisor;
}

double InstrumentMarkPrice(STKPTR instrument)
{
    if (!instrument.IsValid())
        return 0;
    const RealQuoteRecord* quote = SeriesQuote(instrument);
    const NameTableEntry* entry = GetCodeRecord(instrument);
    if (!quote || !entry || entry->priceDivisor == 0)
        return 0;
    return MarkPriceOf(*quote, double(entry->priceDivisor));
}

bool IsStopFileCode(const char* code)
{
    if (!code || !*code)
        return false;
    for (const char* p = code; *p; ++p)
        if (!((*p >= '0' && *p <= '9') || (*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || *p == '-'))
            return false;
    return true;
}

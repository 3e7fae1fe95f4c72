// The stop entries of a position and the shared, reference-counted holder
// that all rows of one code, direction and hedge flag point to.
#pragma once

#include "foundation/DateTime.h"
#include "marketdata/MarketRecords.h"

#include <cstdint>
#include <string>

struct StopOrder {
    int32_t Reserved1;
    CTime32 SetTime;
    int32_t Volume;          // lots covered; 0 or less is dropped
    StopOrder* Next;
    double StopPrice;        // 0.0001 or less: none
    double FloatDistance;    // trailing distance; 0 without a stop price
    double ProfitPrice;      // 0.0001 or less: none
    double FloatReference;   // where the trailing distance is measured from
    int32_t ExpiryDate;      // YYYYMMDD after which it is dropped; 0 permanent
    int32_t Reserved2;

    bool IsValid() const { return Volume > 0 && (StopPrice > 0.0001 || ProfitPrice > 0.0001); }
    // Prices and distances that some instrument could have (a stored entry
    // may hold anything).
    bool HasPlainPrices() const;
};

// Merged entries never grow past this many lots.
constexpr int kStopMergeLimit = 100;

struct StopOrderPointer {
    StopOrder* First = nullptr;
    int32_t RefCount = 1;

    StopOrderPointer() = default;
    StopOrderPointer(const StopOrderPointer& other);
    StopOrderPointer& operator=(const StopOrderPointer&) = delete;
    ~StopOrderPointer();

    void Assign(const StopOrderPointer* other);
    void AddRef() { ++RefCount; }
    // True when the last reference went: the entries are freed and the
    // caller deletes the holder.
    bool Release();
    // expiryToday: the entry lasts for the trading day in tradeDate (YYYYMMDD).
    bool Add(STKPTR instrument, int volume, double stop, double floatDistance, double profit, double reference,
             bool expiryToday, int tradeDate);
    void RemoveInvalid(int spare = -1);
    void Sort(char rowDirection);
    // Rows without an instrument are matched by code.
    bool FitToVolume(STKPTR instrument, const char* code, char direction, char hedge);
    int StopVolume() const;
    int ProfitVolume() const;
    int PricedVolume() const;
    int TotalVolume() const;
    int Count() const;
    // Appends an entry as it stands (file loads); false when out of memory.
    bool Append(const StopOrder& entry);
    void Clear();
};

// Prices beyond this are no instrument's.
constexpr double kPriceCeiling = 1e12;

int CompareStopOrders(char rowDirection, const StopOrder& a, const StopOrder& b);
// The instrument's last price in price units, or 0 without a valid handle or price.
double InstrumentLastPrice(STKPTR instrument);
// The instrument's last price, else its previous settlement, else its previous close; 0 when none.
double InstrumentMarkPrice(STKPTR instrument);
// The same from a quote record and the instrument's price divisor.
double MarkPriceOf(const RealQuoteRecord& quote, double divisor);
// Whether a code may name a stop file: letters, digits and '-' only.
bool IsStopFileCode(const char* code);

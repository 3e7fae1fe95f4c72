// Implementations of the built-in functions, by family.
#pragma once

#include "formula/KtIndexFunctions.h"

#define KT_FUNCTION(name) double name(const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* args)

// Bar data, time and instrument.
KT_FUNCTION(FnClose); KT_FUNCTION(FnOpen); KT_FUNCTION(FnHigh); KT_FUNCTION(FnLow);
KT_FUNCTION(FnSettle); KT_FUNCTION(FnVol); KT_FUNCTION(FnAmount);
KT_FUNCTION(FnIsUp); KT_FUNCTION(FnIsDown); KT_FUNCTION(FnIsEqual); KT_FUNCTION(FnIsLastBar);
KT_FUNCTION(FnBarPos); KT_FUNCTION(FnBarStatus); KT_FUNCTION(FnBarsCount); KT_FUNCTION(FnDataCount);
KT_FUNCTION(FnDate); KT_FUNCTION(FnTime); KT_FUNCTION(FnTime0); KT_FUNCTION(FnYear); KT_FUNCTION(FnMonth);
KT_FUNCTION(FnDay); KT_FUNCTION(FnHour); KT_FUNCTION(FnMinute); KT_FUNCTION(FnWeekday);
KT_FUNCTION(FnCurrentDate); KT_FUNCTION(FnCurrentTime); KT_FUNCTION(FnT0ToTime); KT_FUNCTION(FnTimeToT0);
KT_FUNCTION(FnDataPeriod); KT_FUNCTION(FnStkType); KT_FUNCTION(FnIsContract);

// Bonds and contract calendars.
KT_FUNCTION(FnBondsInfo); KT_FUNCTION(FnBondsInfo2); KT_FUNCTION(FnBondYield); KT_FUNCTION(FnDaysToExpired);
KT_FUNCTION(FnExpireDate); KT_FUNCTION(FnHisExpDate); KT_FUNCTION(FnHisExpDays);

// Scalar, logic and reference.
KT_FUNCTION(FnAbs); KT_FUNCTION(FnSin); KT_FUNCTION(FnCos); KT_FUNCTION(FnTan);
KT_FUNCTION(FnAsin); KT_FUNCTION(FnAcos); KT_FUNCTION(FnAtan); KT_FUNCTION(FnExp);
KT_FUNCTION(FnSqrt); KT_FUNCTION(FnLn); KT_FUNCTION(FnLog); KT_FUNCTION(FnCeiling);
KT_FUNCTION(FnFloor); KT_FUNCTION(FnIntPart); KT_FUNCTION(FnFracPart); KT_FUNCTION(FnReverse);
KT_FUNCTION(FnSgn); KT_FUNCTION(FnNot); KT_FUNCTION(FnMod); KT_FUNCTION(FnPow);
KT_FUNCTION(FnMax); KT_FUNCTION(FnMin); KT_FUNCTION(FnRange); KT_FUNCTION(FnBetween);
KT_FUNCTION(FnIf); KT_FUNCTION(FnColorRgb); KT_FUNCTION(FnRef); KT_FUNCTION(FnRefX);

// Moving-window functions and crossings.
KT_FUNCTION(FnMa); KT_FUNCTION(FnSum); KT_FUNCTION(FnCount); KT_FUNCTION(FnHhv); KT_FUNCTION(FnLlv);
KT_FUNCTION(FnWma); KT_FUNCTION(FnAveDev); KT_FUNCTION(FnDevSq); KT_FUNCTION(FnVar); KT_FUNCTION(FnVarP);
KT_FUNCTION(FnStd); KT_FUNCTION(FnStdP); KT_FUNCTION(FnCross); KT_FUNCTION(FnLongCross);
// The most bars before its own that a crossing reads A and B at.
inline constexpr uint32_t kCrossLookBack = 511;

// Recursive and state functions, parabolic stops.
KT_FUNCTION(FnEma); KT_FUNCTION(FnSma); KT_FUNCTION(FnDma); KT_FUNCTION(FnValueWhen);
KT_FUNCTION(FnBarsLast); KT_FUNCTION(FnBarsSince); KT_FUNCTION(FnSar); KT_FUNCTION(FnSarKest);

// Whole-series functions.
KT_FUNCTION(FnZig); KT_FUNCTION(FnBackSet); KT_FUNCTION(FnFilter);

// Forms over consecutive bars of the functions that leaves of common
// indicators call.
#define KT_SERIES(name) \
    bool name(const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* args, uint32_t from, uint32_t to, double* out)
// The close, open, high and low columns that out[0..3] ask for (a null
// entry is not wanted), in one pass over the bars.
// The columns of the bar prices (0 close, 1 open, 2 high, 3 low) whose slot
// of columns is set, over the context's bars 0..to-1, kept until those bars
// change; each slot is then its column, or none without a divisor.
void KeptPriceColumns(const CKtIndexCalcContext* ctx, uint32_t to, const double** columns);
// Before bar 0 a kept price column holds this many copies of bar 0's value,
// so that REF(price, n) up to it is the column itself, shifted.
constexpr uint32_t kKeptPad = 64;
// The raw prices of bars 0..to-1 behind the kept columns of the prices in
// `wanted` (bit k for price k: close, open, high, low); none without a divisor.
void KeptRawPrices(const CKtIndexCalcContext* ctx, uint32_t to, unsigned wanted, const int32_t** raw);
// Whether a bar price's kept column was made from the bars as their store
// last stamped them, over all bars of the calculation: reading it then costs
// no pass over the bar records.
bool KeptPriceCurrent(const CKtIndexCalcContext* ctx, int price);
// The same over bars 0..to-1.
bool KeptPriceMade(const CKtIndexCalcContext* ctx, int price, uint32_t to);
// The volumes of bars 0..to-1, kept between calculations as the prices are;
// none without bars.
const double* KeptVolumeColumn(const CKtIndexCalcContext* ctx, uint32_t to);
// Whether the kept volumes of bars 0..to-1 were made or compared since the
// bars' store last stamped them.
bool KeptVolumeMade(const CKtIndexCalcContext* ctx, uint32_t to);
// Whether the calculation under way reads the volume of the context's bars:
// their kept volumes are then compared in the pass that compares the prices.
bool PassReadsVolume(const CKtIndexCalcContext* ctx);
KT_SERIES(SeriesClose); KT_SERIES(SeriesOpen); KT_SERIES(SeriesHigh); KT_SERIES(SeriesLow); KT_SERIES(SeriesVol);
KT_SERIES(SeriesMa);
KT_SERIES(SeriesEma);
KT_SERIES(SeriesSma);
KT_SERIES(SeriesAbs); KT_SERIES(SeriesMax); KT_SERIES(SeriesMin); KT_SERIES(SeriesRef);
KT_SERIES(SeriesSum); KT_SERIES(SeriesCount); KT_SERIES(SeriesHhv); KT_SERIES(SeriesLlv); KT_SERIES(SeriesWma);
KT_SERIES(SeriesAveDev); KT_SERIES(SeriesDevSq); KT_SERIES(SeriesVar); KT_SERIES(SeriesVarP); KT_SERIES(SeriesStd);
KT_SERIES(SeriesStdP);
KT_SERIES(SeriesSar); KT_SERIES(SeriesIf); KT_SERIES(SeriesZig);
bool SeriesMaBatch(const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* const* args, int count, uint32_t from,
                   uint32_t to, double* const* outs);
bool SeriesSumBatch(const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* const* args, int count, uint32_t from,
                   uint32_t to, double* const* outs);

// STD, STDP, VAR, VARP, HHV and LLV with a constant N within their ring: true
// and *n.
bool FreshWindow(KtIndexFunctionImpl impl, const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* args, uint32_t* n);
// Their values at bars from..to-1 over the column x of their argument (bars
// 0 on), each window summed afresh as their column form sums it: any split of
// the bars gives the same bits.
void FreshWindowValues(KtIndexFunctionImpl impl, const double* x, uint32_t n, uint32_t from, uint32_t to, double* out);

// The factors of the recursion Y(j) = p X(j) + q Y(j-1) of a call with
// constant arguments; false when they are not constant, and *zeros when the
// call gives 0 at every bar.
struct RecursionFactors;
using RecursionWeightsImpl = bool (*)(const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* args,
                                      RecursionFactors* f, bool* zeros);
bool EmaWeights(const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* args, RecursionFactors* f, bool* zeros);
bool SmaRecursionWeights(const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* args, RecursionFactors* f,
                         bool* zeros);
bool RecursionSeries(RecursionWeightsImpl weights, const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* args,
                     uint32_t from, uint32_t to, double* out);

// The built-in function table, the calculation context and the calling
// protocol shared by every built-in function.
#pragma once

#include <cstdint>

#include "marketdata/DataRecords.h"
#include "marketdata/MarketTypes.h"

class CKtIndex;
class CKtIndexFunctionParam;

struct CKtIndexCalcContext {
    uint8_t periodKind;
    uint32_t periodLength;
    char code[32];
    const NameTableEntry* instrument;
    const KLineBar* bars;
    uint32_t barCount;
    uint32_t barIndex;
    uint32_t priceDivisor;
    CKtIndex* indicator;
    int32_t passSerial;
};

// An implementation reads its arguments through CKtIndexExpression::Evaluate
// and must not change the context it is given.
using KtIndexFunctionImpl = double (*)(const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* args);

// Optional form of a function over consecutive bars: fills out[bar - from]
// for the bars from..to-1 with exactly the values that calls of the per-bar
// implementation at those bars, in order, would give. False when it does not
// apply to these arguments; the caller then calls the per-bar implementation.
using KtIndexSeriesImpl = bool (*)(const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* args, uint32_t from,
                                   uint32_t to, double* out);

enum : int32_t {
    FUNC_LOOKAHEAD = 1,
    FUNC_FUTURE_DATA = 2,
};

struct CKtIndexFuncEntry {
    char name[16];
    int32_t flags;
    int32_t minArgs;
    int32_t maxArgs;
    KtIndexFunctionImpl impl;
    uint8_t category;
    char help[1027];
};

int GetFunctionCount();
bool GetFunctionEntry(unsigned index, CKtIndexFuncEntry* out);
bool FindFunctionEntry(const char* name, CKtIndexFuncEntry* out);
bool FindFunctionEntry(const char* text, int length, CKtIndexFuncEntry* out);
KtIndexFunctionImpl FindFunctionImpl(const char* name);
KtIndexFunctionImpl FindFunctionImpl(const char* text, int length);
KtIndexSeriesImpl FindSeriesImpl(KtIndexFunctionImpl impl);

// The picker's 43 help entries of the drawing commands, options and
// operators, in the same record (no implementation).
int GetHelpEntryCount();
bool GetHelpEntry(unsigned index, CKtIndexFuncEntry* out);
bool FindHelpEntry(const char* name, CKtIndexFuncEntry* out);

// Optional form that works out several calls of one function in one pass
// over the bars (independent recursions then overlap): the series form of
// each call args[k] into outs[k]. False when it does not apply.
using KtIndexSeriesBatchImpl = bool (*)(const CKtIndexCalcContext* ctx, CKtIndexFunctionParam* const* args, int count,
                                        uint32_t from, uint32_t to, double* const* outs);
KtIndexSeriesBatchImpl FindSeriesBatchImpl(KtIndexFunctionImpl impl);

// Process-wide pass counter; every line, argument series and reference
// evaluation takes the current value and increments it.
extern int32_t calcPassCounter;
inline int32_t TakePassSerial() { return calcPassCounter++; }

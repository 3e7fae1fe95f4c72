// Compiled expressions in postfix form, output lines, drawing commands and
// cross-instrument references, with their evaluation over a bar series.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "formula/FormulaBuffer.h"
#include "formula/FormulaHost.h"
#include "formula/KtIndexFunctions.h"

// Deletes the rest of a singly linked list one node at a time, so that long
// lists never recurse through their destructors.
template <class Node> void DeleteList(Node*& head)
{
    Node* node = head;
    head = nullptr;
    while (node) {
        Node* following = node->next;
        node->next = nullptr;
        delete node;
        node = following;
    }
}

class CKtIndex;
class CKtIndexExpressionFunction;
class EDibBitmap;
struct KtIndexPane;
class CKtIndexRefother;

enum : uint8_t {
    ITEM_OPERATOR = 0,
    ITEM_NUMBER = 1,
    ITEM_PARAM = 2,
    ITEM_FUNCTION = 3,
    ITEM_LINE = 4,
    ITEM_REFERENCE = 5,
    ITEM_STRING = 6,
};

enum : uint8_t {
    OP_MUL = 4, OP_DIV = 5, OP_ADD = 6, OP_SUB = 7,
    OP_LT = 8, OP_GT = 9, OP_LE = 10, OP_GE = 11,
    OP_EQ = 12, OP_NE = 13, OP_AND = 14, OP_OR = 15,
};

struct CKtIndexPostfixItem {
    uint8_t kind;
    union {
        uint8_t op;
        double value;
        int32_t index;
        char text[8];   // up to 7 bytes, zero-filled
    };
};

// Values over a range of bars: a constant, or data[bar - base].
struct KtSeries {
    const double* data = nullptr;
    uint32_t base = 0;
    double constant = 0;
    double At(uint32_t bar) const { return data ? data[bar - base] : constant; }
};

// Scratch columns for series evaluation, shared and reused; every column
// taken after a mark is given back when the mark ends.
double* TakeSeriesScratch(size_t count);
class SeriesScratchMark {
public:
    SeriesScratchMark();
    ~SeriesScratchMark();
    SeriesScratchMark(const SeriesScratchMark&) = delete;
    SeriesScratchMark& operator=(const SeriesScratchMark&) = delete;

private:
    size_t mark_;
};

// While one lives, the columns worked out are a block of a longer run of
// bars: none is shared with the calls that follow.
class SeriesBlockScope {
public:
    SeriesBlockScope();
    ~SeriesBlockScope();
    SeriesBlockScope(const SeriesBlockScope&) = delete;
    SeriesBlockScope& operator=(const SeriesBlockScope&) = delete;
};

// While one lives, the columns of calls worked out for a line of the
// indicator are kept for its later lines, so that a call that several lines
// make (or one line makes twice) is worked out once per calculation. Only
// calls that read no line still to be calculated are kept.
class SharedSeriesPass {
public:
    // The prices the lines read are those the indicator's calculation has
    // found in them (CKtIndex::priceCalls).
    SharedSeriesPass(const CKtIndex* indicator, const KLineBar* bars, uint32_t priceDivisor);
    ~SharedSeriesPass();
    SharedSeriesPass(const SharedSeriesPass&) = delete;
    SharedSeriesPass& operator=(const SharedSeriesPass&) = delete;
    // The line being calculated, by its index in the indicator, and its bars.
    static void BeginLine(const CKtIndex* indicator, int lineIndex, uint32_t from, uint32_t to);
    // A line an earlier line has already worked out in this calculation.
    static bool LineDone(const CKtIndex* indicator, int lineIndex);

private:
    bool active_;
};

// What a line's running blocks work out from the formula, the parameter
// values and the bar count alone (RunningWindows.cpp).
struct RunningBlocksPlan;
struct RunningBlocksPlanDeleter {
    void operator()(RunningBlocksPlan* plan) const;
};
// The same of a line's recursions (RecursionColumns.cpp).
struct RecursionPlan;
struct RecursionPlanDeleter {
    void operator()(RecursionPlan* plan) const;
};

class CKtIndexExpression {
public:
    CKtIndexExpression() = default;
    virtual ~CKtIndexExpression();
    CKtIndexExpression(const CKtIndexExpression&) = delete;
    CKtIndexExpression& operator=(const CKtIndexExpression&) = delete;

    double Evaluate(const CKtIndexCalcContext* ctx);
    double EvaluateOperand(const CKtIndexPostfixItem& item, const CKtIndexCalcContext* ctx);
    // The values Evaluate gives at the bars from..to-1 taken in order, worked
    // out column by column where that gives the same values. A column made
    // for the result goes to target (bar - from) when one is given.
    KtSeries EvaluateSeries(const CKtIndexCalcContext* ctx, uint32_t from, uint32_t to, double* target = nullptr);
    // True when the expression, or an argument of a call in it, names the
    // line being calculated.
    bool ReadsCurrentLine() const;
    // Works out what the walks above find, for this expression and those of
    // its calls' arguments, and keeps it until the expression changes: for
    // an indicator whose formula is compiled.
    void SettleReadsCurrentLine();
    // A single number or parameter item: its value.
    bool IsConstant(const CKtIndexCalcContext* ctx, double* value) const;
    // AND or OR, which leave their right operand alone at some bars.
    bool HasLogicalOperator() const;
    // Numbers, parameters, lines already there and calls with a column form
    // whose value at a bar does not depend on the bar a run of calls began at
    // (SAR's does), at any depth: an operand of these that is worked out at a
    // bar where AND, OR or IF would leave it alone changes nothing but its value.
    bool PureColumns() const;
    // Each bar's value follows from that bar's prices and lines alone, or
    // from bars a constant number before: any run of bars gives the values
    // the whole series gives, and more than a column is worked out for it.
    bool BlockwiseColumns(const CKtIndexCalcContext* ctx) const;
    void Clear();
    void AddFunction(CKtIndexExpressionFunction* node);
    void AddReference(CKtIndexRefother* ref);
    CKtIndexExpressionFunction* GetFunction(int i) const
    {
        return i >= 0 && size_t(i) < callIndex.size() ? callIndex[size_t(i)] : nullptr;
    }
    CKtIndexRefother* GetReference(int i) const
    {
        return i >= 0 && size_t(i) < refIndex.size() ? refIndex[size_t(i)] : nullptr;
    }
    void BindReferences(HWND owner, uint8_t periodKind, uint32_t periodLength);
    bool UsesInstrument(STKPTR stock) const;

    // Room for itemCount postfix items and a scratch area of scratchCount
    // items (the operator stack while compiling, the operand stack while
    // evaluating); an existing buffer is reused when large enough.
    bool Reserve(uint32_t itemCount, uint32_t scratchCount);
    CKtIndexPostfixItem* Scratch() const { return items + itemCapacity; }

    CKtIndexPostfixItem* items = nullptr;
    uint32_t count = 0;
    CKtIndexExpressionFunction* calls = nullptr;
    CKtIndexRefother* refs = nullptr;

private:
    double Apply(uint8_t op, const CKtIndexPostfixItem& a, const CKtIndexPostfixItem& b,
                 const CKtIndexCalcContext* ctx);
    KtSeries OperandSeries(const CKtIndexPostfixItem& item, const CKtIndexCalcContext* ctx, uint32_t from,
                           uint32_t to, double* target);
    bool EvaluateRecursions(const CKtIndexCalcContext* ctx, uint32_t from, uint32_t to, double* target,
                            std::vector<KtSeries>& ready);
    void EvaluateBatches(const CKtIndexCalcContext* ctx, uint32_t from, uint32_t to, double* target,
                         std::vector<KtSeries>& ready);
    bool EvaluatePipelined(const CKtIndexCalcContext* ctx, uint32_t from, uint32_t to, double* target);
    bool EvaluateWindowBlocks(const CKtIndexCalcContext* ctx, uint32_t from, uint32_t to, double* target);
    bool EvaluateRunningBlocks(const CKtIndexCalcContext* ctx, uint32_t from, uint32_t to, double* target);
    KtSeries CombineColumns(const CKtIndexCalcContext* ctx, uint32_t from, uint32_t to, double* target,
                            const std::vector<KtSeries>& ready);
    // Bars b0..b1-1 of the expression into out[b0..b1-1], from block columns.
    void CombineBlock(const CKtIndexCalcContext* ctx, uint32_t b0, uint32_t b1, double* out,
                      const std::vector<KtSeries>& ready);

    uint32_t itemCapacity = 0;
    uint32_t scratchCapacity = 0;
    int8_t readsCurrentLine_ = -1;   // -1 until settled
    // The indicator's plan serial (its low bits) under which the running
    // blocks turned the line away for its formula; 0 for none.
    uint32_t runningTurnedAway_ = 0;
    // The same for the pipelined form.
    uint32_t pipelinedTurnedAway_ = 0;
    // Kept from one calculation to the next while the indicator's plan holds.
    std::unique_ptr<RunningBlocksPlan, RunningBlocksPlanDeleter> runningPlan_;
    std::unique_ptr<RecursionPlan, RecursionPlanDeleter> recursionPlan_;
    std::vector<CKtIndexExpressionFunction*> callIndex;
    std::vector<CKtIndexRefother*> refIndex;
};

class CKtIndexFunctionParam : public CKtIndexExpression {
public:
    ~CKtIndexFunctionParam() override;
    CKtIndexFunctionParam* next = nullptr;
};

class CKtIndexFunction {
public:
    CKtIndexFunction();
    virtual ~CKtIndexFunction();
    CKtIndexFunction(const CKtIndexFunction&) = delete;
    CKtIndexFunction& operator=(const CKtIndexFunction&) = delete;

    void SetName(const char* text, int length);
    void Reset();
    void AddArgument(CKtIndexFunctionParam* arg);
    double Call(const CKtIndexCalcContext* ctx) { return impl ? impl(ctx, args) : 0.0; }
    void BindReferences(HWND owner, uint8_t periodKind, uint32_t periodLength);
    bool UsesInstrument(STKPTR stock) const;

    KtIndexFunctionImpl impl = nullptr;
    KtIndexSeriesImpl series = nullptr;
    KtIndexSeriesBatchImpl batch = nullptr;
    char name[32];
    CKtIndexFunctionParam* args = nullptr;
};

class CKtIndexExpressionFunction : public CKtIndexFunction {
public:
    ~CKtIndexExpressionFunction() override;
    CKtIndexExpressionFunction* next = nullptr;
};

class CKtIndexRefother {
public:
    CKtIndexRefother();
    ~CKtIndexRefother();
    CKtIndexRefother(const CKtIndexRefother&) = delete;
    CKtIndexRefother& operator=(const CKtIndexRefother&) = delete;

    bool Bind(HWND owner, uint8_t periodKind, uint32_t periodLength);
    double GetValue(const CKtIndexCalcContext* ctx);

    uint8_t market = 255;
    // The market id an "SH"/"SZ" code names (0 for other codes): its market
    // is looked up again at every binding, never searched for among others.
    uint16_t exchange = 0;
    char code[32];
    STKPTR stock = STKPTR(255, 255, 65535);
    uint32_t priceDivisor = 0;
    int32_t dataHandle = -1;
    HWND owner = nullptr;
    KtIndexFunctionImpl field = nullptr;
    CKtIndexRefother* next = nullptr;
};

// Line flags.
enum : uint32_t {
    LINE_DRAWN = 0x1,
    LINE_COLOR = 0x2,
    LINE_SYSCOLOR = 0x4,
    LINE_FUTURE = 0x400,
};

// Line styles.
enum : uint8_t {
    STYLE_LINE = 0, STYLE_COLORSTICK = 1, STYLE_VOLSTICK = 2, STYLE_CIRCLEDOT = 3,
    STYLE_KSTICK = 4, STYLE_BARSTICK = 5, STYLE_TOWERSTICK = 6, STYLE_POINTFIGURE = 7,
    STYLE_STICK = 8, STYLE_POINTDOT = 9, STYLE_CROSSDOT = 10, STYLE_SSL = 11,
};

#pragma pack(push, 1)
struct KtTowerRecord {
    uint32_t kind;
    int32_t a, b, c, d;
};
// A point-and-figure column as it stands at a bar: kind 1 a column of X
// (rising), 2 of O (falling), 0 none yet; its top and bottom box edges and the
// box size, in stored price units.
struct KtPointFigureRecord {
    int32_t top, bottom, box;
    uint32_t kind;
};
#pragma pack(pop)
static_assert(sizeof(KtTowerRecord) == 20);
static_assert(sizeof(KtPointFigureRecord) == 16);

// Bytes of one series element of a line of the given style.
uint32_t LineElementSize(uint8_t style);

// Styles whose series holds one double a bar.
inline bool IsDoubleStyle(uint8_t style) { return style < STYLE_KSTICK || (style > STYLE_POINTFIGURE && style <= STYLE_SSL); }

class CKtIndexVariable {
public:
    CKtIndexVariable();
    ~CKtIndexVariable();
    CKtIndexVariable(const CKtIndexVariable&) = delete;
    CKtIndexVariable& operator=(const CKtIndexVariable&) = delete;

    double GetValue(uint32_t i) const
    {
        if (!IsDoubleStyle(style) || (size_t(i) + 1) * sizeof(double) > values.Size())
            return 0;
        return values.As<double>()[i];
    }
    void SetValue(uint32_t i, double value);
    bool IsSysColor0() const { return (flags & LINE_SYSCOLOR) && color == 0; }
    void SetName(const char* text, int length);
    void Calculate(CKtIndex* indicator, const char* code, uint8_t periodKind, uint32_t periodLength,
                   const NameTableEntry* instrument, const KLineBar* bars, uint32_t first, uint32_t n,
                   uint32_t priceDivisor);
    void BindReferences(HWND owner, uint8_t periodKind, uint32_t periodLength);
    bool UsesInstrument(STKPTR stock) const;

    char name[16];
    CKtIndexVariable* next = nullptr;
    uint32_t flags = 0;
    uint32_t precision = 4;
    uint8_t style = 0;
    uint32_t color = 0;
    uint32_t thickness = 1;
    CKtIndexExpression* expression = nullptr;
    FormulaBuffer values;

private:
    void CalculateTower(const KLineBar* bars, uint32_t first, uint32_t n);
    void CalculatePointFigure(const KLineBar* bars, uint32_t count);
};

enum : int32_t {
    DRAW_TEXT = 1, DRAW_ICON = 2, DRAW_BMP = 3, DRAW_BKBMP = 4, DRAW_GBK = 5,
    DRAW_NUMBER = 7, DRAW_FILLRGN = 8, DRAW_STICKLINE = 9, DRAW_KLINE = 10,
    DRAW_PARTLINE = 12, DRAW_POLYLINE = 13, DRAW_BARLINE = 14, DRAW_LINE = 15,
    DRAW_SL = 16, DRAW_VERTLINE = 17,
};

class CKtIndexDraw {
public:
    CKtIndexDraw();
    ~CKtIndexDraw();
    CKtIndexDraw(const CKtIndexDraw&) = delete;
    CKtIndexDraw& operator=(const CKtIndexDraw&) = delete;

    void Calculate(CKtIndex* indicator, const char* code, uint8_t periodKind, uint32_t periodLength,
                   const NameTableEntry* instrument, const KLineBar* bars, uint32_t first, uint32_t n,
                   uint32_t priceDivisor);
    void BindReferences(HWND owner, uint8_t periodKind, uint32_t periodLength);
    bool UsesInstrument(STKPTR stock) const;

    // Which buffers a kind keeps: the condition mask and series s0-s3.
    static bool UsesMask(int32_t kind);
    static bool UsesSeries(int32_t kind, int s);

    // One bar of the command in a pane (previous bar -1 when none); the two
    // background kinds are painted once per pane by PaintBitmap instead.
    void Paint(EDibBitmap& surface, const KtIndexPane& pane, uint32_t bar, int64_t previousBar,
               uint32_t seriesIndex, int64_t previousSeriesIndex);
    void PaintBitmap(HDC dc, const KtIndexPane& pane, CKtIndex* indicator, const char* code, uint8_t periodKind,
                     uint32_t periodLength, const NameTableEntry* instrument, uint32_t priceDivisor);
    bool HasMaskFor(uint32_t count) const { return mask.Size() * 8 >= count; }
    bool HasSeriesFor(int s, uint32_t count) const { return series[s].Size() >= size_t(count) * sizeof(double); }

    bool MaskBit(uint32_t i) const { return mask.Data() && (mask.Data()[i / 8] >> (i % 8)) & 1; }
    double Series(int s, uint32_t i) const { return series[s].As<double>()[i]; }

    CKtIndexDraw* next = nullptr;
    int32_t kind = 0;
    uint32_t flags = 0;
    CKtIndexExpression* args[5] = {};
    FormulaBuffer mask;
    FormulaBuffer series[4];
    uint16_t align = 1;
    uint16_t valign = 1;
    uint32_t color = 0xFFFFFFFFu;
    uint8_t dotStyle = 0;
    uint8_t thickness = 1;
    uint8_t fontSize = 0;
    void* picture = nullptr;   // the painter's cached bitmap
    char text[260];
    int32_t pendingX = 2147483647;
    int32_t pendingY = 2147483647;

private:
    void SetMaskBit(uint32_t i, bool on);
};

// Index of the bar with exactly the time, else the last bar before it; -1
// when the series is empty or starts after the time.
int FindBarAtOrBefore(const KLineBar* bars, uint32_t count, uint32_t time);

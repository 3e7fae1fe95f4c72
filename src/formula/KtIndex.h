// An indicator: formula text in the formula language, its parameters and
// reference lines, the compiled lines and drawing commands, and their
// calculation over a bar series.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "formula/FormulaBuffer.h"
#include "formula/FormulaHost.h"
#include "formula/KtIndexExpression.h"

class EDibBitmap;
struct KtIndexPane;
struct LinkOrderRecord;
struct LinkPositionRecord;

// A window's running sum at one bar, with the oldest value in that window:
// the one that leaves it at the next bar.
struct KtRunningSum {
    const void* call;
    uint32_t n, bar;
    double sum, oldest;
};

#pragma pack(push, 1)
struct CKtIndexParam {
    char name[32];
    double min;
    double max;
    double defaultValue;
    double step;
    double value;
};
#pragma pack(pop)
static_assert(sizeof(CKtIndexParam) == 72);

struct CKtIndexRefLine {
    int32_t decimals;
    double value;
};

// Indicator flags.
enum : uint32_t {
    INDEX_PLACEMENT_MASK = 0x3,   // 0 sub-chart, 1 overlay on the main chart, 2 main chart
    INDEX_PASSWORD = 0x4,
    INDEX_SYSTEM = 0x8,
    INDEX_RELATIVE_OVERLAY = 0x10,
    INDEX_FUTURE = 0x400,
};

class CKtIndex {
public:
    static constexpr int kMaxParams = 16;
    static constexpr int kMaxRefLines = 16;
    static constexpr int kMinTextBuffer = 4096;
    // Longest formula or notes text accepted from any source.
    static constexpr size_t kMaxText = 1 << 20;

    CKtIndex();
    ~CKtIndex();
    CKtIndex(const CKtIndex&) = delete;
    CKtIndex& operator=(const CKtIndex&) = delete;

    void Clear();
    void AssignSource(const CKtIndex& source);
    void Copy(const CKtIndex& source);
    void SetNotes(const char* text);
    void SetNotesFromWindow(HWND edit);
    const char* Formula() const { return formula.Data() ? reinterpret_cast<const char*>(formula.Data()) : ""; }
    const char* Notes() const { return notes.Data() ? reinterpret_cast<const char*>(notes.Data()) : ""; }

    void SetError(const char* message, int position, int length);
    void GetError(char* message, int* position, int* length) const;

    bool AddParam(const CKtIndexParam& param);
    CKtIndexParam* GetParam(uint32_t i);
    void SetParam(uint32_t i, const CKtIndexParam& param);
    int FindParam(const char* name) const;
    int FindParam(const char* text, int length) const;
    bool AddRefLine(double value, int decimals);
    const CKtIndexRefLine* GetRefLine(uint32_t i) const;
    int ApplyRefLine() { return 0; }

    // Parameter values per chart period, kept in the user folder: slot is the
    // period code (0 to 14); saving with slot 0 sets every period.
    void LoadParamValues(uint32_t slot);
    void SaveParamValues(uint32_t slot);

    int FindLine(const char* name) const;
    int FindLine(const char* text, int length) const;
    CKtIndexVariable* GetLine(int i) const
    {
        if (i == -1)
            return current;
        return i >= 0 && size_t(i) < lineIndex_.size() ? lineIndex_[size_t(i)] : nullptr;
    }
    void AddLine(CKtIndexVariable* line);
    void AddDraw(CKtIndexDraw* draw);
    bool UsesInstrument(STKPTR stock, bool followChain) const;

    bool Compile(const char* text, bool skipInstrumentCheck);
    bool CompileFromWindow(HWND edit, bool skipInstrumentCheck);
    int AssignDefaultColors(int entry);
    void Calculate(HWND owner, const char* code, uint8_t periodKind, uint32_t periodLength,
                   const NameTableEntry* instrument, const KLineBar* bars, uint32_t count,
                   bool followChain, bool incremental);

    // Painting into a pane of the K-line chart, called per repaint in this
    // order: the range, the backgrounds, the value axis, the lines.
    bool IsRelativeOverlay() const { return (flags & INDEX_PLACEMENT_MASK) == 1 && (flags & INDEX_RELATIVE_OVERLAY); }
    bool GetValueRange(const KtIndexPane& pane, double& outMinimum, double& outMaximum, bool followChain) const;
    void DrawBackgrounds(HDC dc, const char* code, uint8_t periodKind, uint32_t periodLength,
                         const NameTableEntry* instrument, const KtIndexPane& pane, bool followChain);
    // mode 1: percent of percentBase; otherwise values.
    void DrawValueAxis(EDibBitmap& surface, const RECT& pane, const RECT& axisStrip, double minimum, double maximum,
                       double percentBase, int mode, bool rightAligned, bool inverted, double factor) const;
    void Draw(EDibBitmap& surface, const KtIndexPane& pane, double priceFactor, bool followChain,
              bool antialiasAllowed, const LinkPositionRecord* positions = nullptr, uint32_t positionCount = 0,
              const LinkOrderRecord* orders = nullptr, uint32_t orderCount = 0, double lastPrice = 0);
    bool HitTest(POINT point, const KtIndexPane& pane) const;

    // Parsing: each returns the bytes consumed from text, or -1 with the
    // error record set (positions count from the start of the formula).
    int ParseStatement(const char* text, bool skipInstrumentCheck);
    int ParseDrawStatement(const char* text, bool skipInstrumentCheck);
    int ParseRefLine(const char* text);
    int ParseRefLineValue(const char* text);
    int ParseExpression(const char* text, CKtIndexExpression* expression, bool skipInstrumentCheck,
                        uint8_t* futureFlag);
    int ParseFunctionCall(const char* text, CKtIndexFunction* node, bool skipInstrumentCheck,
                          uint8_t* futureFlag);
    int ParseReference(const char* text, CKtIndexRefother* ref, bool skipInstrumentCheck);

    char name[16];
    char password[32];
    char description[512];
    FormulaBuffer formula;
    FormulaBuffer notes;
    uint32_t flags = 0;
    CKtIndexParam params[kMaxParams];
    uint32_t paramCount = 0;
    CKtIndexRefLine refLines[kMaxRefLines];
    uint32_t refLineCount = 0;
    CKtIndexVariable* lines = nullptr;
    CKtIndexVariable* current = nullptr;
    CKtIndexDraw* draws = nullptr;
    char errorText[64];
    int32_t errorPos = 0;
    int32_t errorLen = 0;
    const NameTableEntry* instrument = nullptr;
    uint32_t calcCount = 0;
    uint8_t selected = 0;
    int32_t titleRect[4] = {};
    CKtIndex* next = nullptr;
    // The running sums of windows (SUM, MA) the last calculation left for
    // the next one over the last bars, and those this calculation leaves.
    std::vector<KtRunningSum> keptSums, keepingSums;
    // Of each window inside another window's argument (or a REF's), keyed by
    // its arguments as the running sums are: how many bars before the first
    // bar worked out again its own run of bars starts.
    std::vector<std::pair<const void*, uint32_t>> windowLeads;
    uint32_t WindowLead(const void* call) const;
    // Of each call that is another's twin (the same function of the same
    // arguments, as far back), the arguments of the first: the key its
    // running sum is kept under, so that twins go on from one sum.
    std::vector<std::pair<const void*, const void*>> sumKeys;
    const void* SumKey(const void* call) const;
    // The first call of each bar price (close, open, high, low) the lines
    // make, and whether they read the volume.
    const CKtIndexFunction* priceCalls[4] = {};
    bool readsVolume = false;
    // Changes whenever the plan above is worked out again (never 0 after the
    // first): what a line keeps from its last calculation holds while it stays.
    uint64_t planSerial = 0;

private:
    friend class ExpressionScanner;

    void DeleteCompiled();
    void ResetCompiled();
    void PlanCalculation();
    bool FailCompile(const char* message);
    bool CompileFormulaBuffer(bool skipInstrumentCheck);
    bool SizeSeries(uint32_t count, uint32_t first, bool incremental);
    int Fail(const char* at, int length, const char* message);
    int Fail1(const char* at, const char* message);
    template <class ParseOne> int ParseOptionList(const char* text, ParseOne parseOne);
    int ParseLineOptions(const char* text, CKtIndexVariable* line);
    int ParseDrawOptions(const char* text, CKtIndexDraw* draw);
    int ParseDrawString(const char* text, CKtIndexDraw* draw);
    int ParseDrawIcon(const char* text, CKtIndexDraw* draw);
    int ParseDigits(const char* text, int low, int high, const char* noDigit, const char* badValue,
                    const char* tooLong, int* value, bool endsAtParenthesis = false);
    int ParseColor(const char* text, uint32_t* color, bool* sysColor);
    bool NameIsOperand(const char* text, int length) const;

    const char* parseBase_ = nullptr;   // start of the formula text being parsed
    std::vector<CKtIndexVariable*> lineIndex_;   // the line list by index, for evaluation
    // What a calculation works out from the compiled lines and the parameter
    // values alone (windowLeads, sumKeys, whether anything names another
    // instrument), kept while neither changes: a chart calculates the same
    // indicator again at every quote.
    uint64_t compiled_ = 0;   // changes whenever lines or drawings are added or deleted
    uint64_t plannedFor_ = ~uint64_t(0);
    uint32_t plannedParamCount_ = 0;
    double plannedParams_[kMaxParams] = {};
    bool namesReferences_ = false;
};

// Lexical helpers of the formula language.
bool IsFormulaBlank(uint8_t c);
const char* SkipBlanksAndComments(const char* text);
const char* SkipBlanksAndCommentsBack(const char* text, const char* start);
const char* MatchNextChar(const char* text, char c);
bool IsPlainNumber(const char* text, int length);
double PlainNumberValue(const char* text, int length);
int ScanOperandBack(const char* end, const char* start, char* buffer);
bool IsDrawKeyword(const char* text, int length);

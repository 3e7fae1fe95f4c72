/*
 * Holds an indicator's source and turns its formula into lists of lines and draws, which it then
 * calculates over a series of bars. Compiling resets the former result, puts the text into the
 * formula buffer and parses it statement by statement. Calculating sizes the output buffers,
 * renews the plan of shared and windowed calls if needed, then runs the lines in list order and
 * the draws after them. The compiled_ counter ties the two halves together: a change to the
 * compiled lists raises it, which makes the stored plan stale.
 */
#include "formula/KtIndex.h"

#include <algorithm>
#include <cstring>

#include "formula/BuiltinFunctions.h"
#include "formula/FunctionSupport.h"
#include "formula/SeriesColumns.h"
#include "foundation/DisplaySettings.h"
#include "platform/MessageBox.h"
#include "platform/Win.h"
#include "platform/Text.h"

namespace {

// Copies a fixed field that may come unterminated from a store or a file.
template <size_t N> void CopyField(char (&to)[N], const char* from, size_t fromSize)
{
    // The target is zeroed first and at most N - 1 bytes are copied, so the result is terminated
    // even when the source is not.
    std::memset(to, 0, N);
    std::memcpy(to, from, strnlen(from, std::min(fromSize, N - 1)));
}

// Returns false with the old text in place of the new when the buffer cannot be had. The length
// excludes the terminator, which is added here.
bool SetText(FormulaBuffer& buffer, const char* text, size_t length)
{
    if (!buffer.Ensure(std::max<size_t>(length + 1, CKtIndex::kMinTextBuffer), false))
        return false;
    // memmove keeps the copy defined when the text overlaps the buffer itself.
    std::memmove(buffer.Data(), text, length);
    buffer.Data()[length] = 0;
    return true;
}

template <class Node> void Append(Node*& head, Node* node)
{
    // Walking the link slots instead of the nodes makes an empty list no special case. Nodes keep
    // the order of the formula, in which lines are later calculated and numbered.
    Node** slot = &head;
    while (*slot)
        slot = &(*slot)->next;
    *slot = node;
}

uint32_t RoundCapacity(uint32_t count)
{
    // Rounds up to a multiple of 2048: 0 and 1 give 2048, 2049 gives 4096. The sum is made in 64
    // bits so that it cannot wrap, and the result divides evenly by 8 for the bit masks.
    uint64_t cap = (uint64_t(count) + 2047) / 2048 * 2048;
    return uint32_t(std::max<uint64_t>(cap, 2048));
}

} // namespace

CKtIndex::CKtIndex()
{
    std::memset(name, 0, sizeof name);
    std::memset(password, 0, sizeof password);
    std::memset(description, 0, sizeof description);
    std::memset(params, 0, sizeof params);
    std::memset(refLines, 0, sizeof refLines);
    std::memset(errorText, 0, sizeof errorText);
}

CKtIndex::~CKtIndex()
{
    // An indicator owns those chained behind it, so one that is to be deleted alone must have its
    // next cleared first.
    DeleteList(next);
    Clear();
}

// Drops what was made from the formula. lineIndex_ and current point into the deleted lists and
// must go with them; the raised counter makes PlanCalculation rebuild the plan, whose keys are
// addresses inside those lists too.
void CKtIndex::DeleteCompiled()
{
    DeleteList(lines);
    DeleteList(draws);
    lineIndex_.clear();
    current = nullptr;
    std::fill(std::begin(priceCalls), std::end(priceCalls), nullptr);
    readsVolume = false;
    ++compiled_;
}

// Empties the indicator but keeps the text buffers for reuse and leaves next alone. The error
// fields stay as well, which lets a failed compile clear everything and still report why.
void CKtIndex::Clear()
{
    name[0] = 0;
    password[0] = 0;
    description[0] = 0;
    if (formula.Data())
        formula.Data()[0] = 0;
    if (notes.Data())
        notes.Data()[0] = 0;
    flags = 0;
    paramCount = 0;
    refLineCount = 0;
    DeleteCompiled();
    instrument = nullptr;
    calcCount = 0;
    selected = 0;
    std::memset(titleRect, 0, sizeof titleRect);
}

void CKtIndex::AssignSource(const CKtIndex& source)
{
    // Without this test Clear would wipe the source before it is copied.
    if (&source == this)
        return;
    Clear();
    SetError("", 0, 0);
    CopyField(name, source.name, sizeof source.name);
    CopyField(password, source.password, sizeof source.password);
    CopyField(description, source.description, sizeof source.description);
    flags = source.flags;
    std::memcpy(params, source.params, sizeof params);
    // Parameter names were copied as raw bytes and may lack a terminator, so one is forced.
    for (CKtIndexParam& p : params)
        p.name[sizeof p.name - 1] = 0;
    paramCount = std::min<uint32_t>(source.paramCount, kMaxParams);
    SetNotes(source.Notes());
    // The scan is bounded by the source buffer's size as well as by kMaxText, so an unallocated
    // buffer gives length 0 and nothing is copied.
    size_t length = strnlen(source.Formula(), std::min(source.formula.Size(), kMaxText));
    if (length > 0)
        SetText(formula, source.Formula(), length);
}

// Copies the source and compiles it anew instead of duplicating compiled lists. Reference lines
// are not copied by AssignSource either.
void CKtIndex::Copy(const CKtIndex& source)
{
    AssignSource(source);
    // An indicator without a formula is left uncompiled, which keeps the empty-formula error from
    // being set.
    if (Formula()[0])
        Compile(source.Formula(), true);
}

void CKtIndex::SetNotes(const char* text)
{
    // Null or empty text leaves the present notes as they are; SetNotesFromWindow, in contrast,
    // does empty them for an empty window.
    if (!text || !text[0])
        return;
    SetText(notes, text, strnlen(text, kMaxText));
}

void CKtIndex::SetError(const char* message, int position, int length)
{
    std::memset(errorText, 0, sizeof errorText);
    if (message)
        std::memcpy(errorText, message, strnlen(message, sizeof errorText - 1));
    errorPos = position;
    errorLen = length;
}

void CKtIndex::GetError(char* message, int* position, int* length) const
{
    // The whole field is copied, so the caller's buffer must be at least sizeof errorText.
    if (message)
        std::memcpy(message, errorText, sizeof errorText);
    if (position)
        *position = errorPos;
    if (length)
        *length = errorLen;
}

bool CKtIndex::AddParam(const CKtIndexParam& param)
{
    // The name is terminated in a copy before the search, since the one passed in may not be. A
    // full list and a name already present, ignoring case, both give false.
    char key[sizeof param.name];
    CopyField(key, param.name, sizeof param.name);
    if (paramCount >= uint32_t(kMaxParams) || FindParam(key) >= 0)
        return false;
    params[paramCount] = param;
    CopyField(params[paramCount].name, param.name, sizeof param.name);
    ++paramCount;
    return true;
}

CKtIndexParam* CKtIndex::GetParam(uint32_t i) { return i < paramCount ? &params[i] : nullptr; }

void CKtIndex::SetParam(uint32_t i, const CKtIndexParam& param)
{
    if (i < paramCount) {
        params[i] = param;
        params[i].name[sizeof param.name - 1] = 0;
    }
}

int CKtIndex::FindParam(const char* text) const
{
    return FindParam(text, int(strnlen(text, sizeof params[0].name)));
}

int CKtIndex::FindParam(const char* text, int length) const
{
    if (length < 0 || length > 31)
        return -1;
    std::string_view key(text, length);
    for (uint32_t i = 0; i < paramCount; ++i) {
        if (EqualsNoCase(std::string_view(params[i].name, strnlen(params[i].name, 31)), key))
            return int(i);
    }
    return -1;
}

bool CKtIndex::AddRefLine(double value, int decimals)
{
    for (uint32_t i = 0; i < refLineCount; ++i) {
        if (refLines[i].value == value)
            return true;
    }
    if (refLineCount >= uint32_t(kMaxRefLines))
        return false;
    refLines[refLineCount++] = {decimals, value};
    return true;
}

const CKtIndexRefLine* CKtIndex::GetRefLine(uint32_t i) const { return i < refLineCount ? &refLines[i] : nullptr; }

// The scan stops at 16, one more than the longest name allowed, so a longer text is refused by the
// length check instead of matching on its first 15 characters.
int CKtIndex::FindLine(const char* text) const { return FindLine(text, int(strnlen(text, 16))); }

int CKtIndex::FindLine(const char* text, int length) const
{
    if (length < 0 || length > 15)
        return -1;
    std::string_view key(text, length);
    // The result is the position in the list, which is also the index into lineIndex_, because
    // AddLine appends to both.
    int i = 0;
    for (const CKtIndexVariable* line = lines; line; line = line->next, ++i) {
        if (EqualsNoCase(std::string_view(line->name, strnlen(line->name, 15)), key))
            return i;
    }
    return -1;
}

void CKtIndex::AddLine(CKtIndexVariable* line)
{
    Append(lines, line);
    lineIndex_.push_back(line);
    ++compiled_;
}

void CKtIndex::AddDraw(CKtIndexDraw* draw)
{
    Append(draws, draw);
    ++compiled_;
}

// True when a line or draw of this indicator uses the stock; with followChain the question passes
// on down the chain.
bool CKtIndex::UsesInstrument(STKPTR stock, bool followChain) const
{
    if ((lines && lines->UsesInstrument(stock)) || (draws && draws->UsesInstrument(stock)))
        return true;
    return followChain && next && next->UsesInstrument(stock, true);
}

void CKtIndex::ResetCompiled()
{
    refLineCount = 0;
    DeleteCompiled();
    SetError("", 0, 0);
}

bool CKtIndex::FailCompile(const char* message)
{
    SetError(message, 0, 0);
    return false;
}

bool CKtIndex::Compile(const char* text, bool skipInstrumentCheck)
{
    ResetCompiled();
    if (!text)
        text = "";
    // Looking one byte past the limit tells a text of exactly kMaxText from a longer one.
    size_t length = strnlen(text, kMaxText + 1);
    // The blank test runs only for a text within the limit. A longer one is refused below, before
    // it is copied.
    if (length <= kMaxText && *SkipBlanksAndComments(text) == 0)
        return FailCompile(u8"指标公式不能为空。"_gbk.c_str());
    if (length > kMaxText || !SetText(formula, text, length))
        return FailCompile(u8"内存不足。"_gbk.c_str());
    return CompileFormulaBuffer(skipInstrumentCheck);
}

bool CKtIndex::CompileFromWindow(HWND edit, bool skipInstrumentCheck)
{
    ResetCompiled();
    int length = GetWindowTextLength(edit);
    if (length <= 0)
        return FailCompile(u8"指标公式不能为空。"_gbk.c_str());
    // The extra byte is for the terminator, which GetWindowText counts in the size it is given.
    // The window's text is read straight into the formula buffer, without a copy in between.
    if (size_t(length) > kMaxText
        || !formula.Ensure(std::max<size_t>(size_t(length) + 1, kMinTextBuffer), false))
        return FailCompile(u8"内存不足。"_gbk.c_str());
    char* text = reinterpret_cast<char*>(formula.Data());
    GetWindowText(edit, text, length + 1);
    text[length] = 0;
    // Whether the text holds more than blanks and comments can be told only once it has been
    // fetched; by then it has replaced the former formula.
    if (*SkipBlanksAndComments(text) == 0)
        return FailCompile(u8"指标公式不能为空。"_gbk.c_str());
    return CompileFormulaBuffer(skipInstrumentCheck);
}

// Text over the limit, or a buffer that cannot be had, leaves the notes without the window's text
// and reports nothing.
void CKtIndex::SetNotesFromWindow(HWND edit)
{
    size_t length = size_t(std::max(GetWindowTextLength(edit), 0));
    if (length > kMaxText || !notes.Ensure(std::max<size_t>(length + 1, kMinTextBuffer), false))
        return;
    char* text = reinterpret_cast<char*>(notes.Data());
    GetWindowText(edit, text, int(length) + 1);
    text[length] = 0;
}

// Upper-cases the formula buffer and parses it statement by statement.
bool CKtIndex::CompileFormulaBuffer(bool skipInstrumentCheck)
{
    // Letters only: both bytes of a double-byte character stay as they are.
    char* s = reinterpret_cast<char*>(formula.Data());
    // A trail byte may have the value of a small letter: changing 0x61 to 0x41 there would make
    // another character. A lead byte followed by a valid trail byte is therefore skipped as a
    // pair.
    for (char* p = s; *p; ++p) {
        auto c = uint8_t(*p);
        if (c >= 0x81 && uint8_t(p[1]) >= 0x40 && uint8_t(p[1]) != 0x7F && uint8_t(p[1]) != 0xFF)
            ++p;
        else if (c >= 'a' && c <= 'z')
            *p = char(c - 'a' + 'A');
    }
    parseBase_ = s;
    for (const char* p = s; *p;) {
        // A negative result is an error, 0 means that nothing more is to be parsed, and a positive
        // one is the number of bytes consumed.
        int used = ParseStatement(p, skipInstrumentCheck);
        if (used < 0) {
            current = nullptr;
            parseBase_ = nullptr;
            // Removes the half-built lists together with the name, password and notes. The error
            // text and position survive, so GetError can still be asked afterwards.
            Clear();
            return false;
        }
        if (used == 0)
            break;
        p += used;
    }
    parseBase_ = nullptr;
    // One line or draw that reads future bars marks the whole indicator, and Calculate then
    // refuses to update it incrementally.
    for (const CKtIndexVariable* line = lines; line; line = line->next)
        if (line->flags & LINE_FUTURE)
            flags |= INDEX_FUTURE;
    for (const CKtIndexDraw* draw = draws; draw; draw = draw->next)
        if (draw->flags & LINE_FUTURE)
            flags |= INDEX_FUTURE;
    return true;
}

// Colours drawn lines of a plain style that have no colour of their own, and returns the next
// entry so that a caller can go on with it. After entry 10 the count returns to 3: starting at 9,
// the lines get 9, 10, 3, 4.
int CKtIndex::AssignDefaultColors(int entry)
{
    for (CKtIndexVariable* line = lines; line; line = line->next) {
        bool plain = line->style == STYLE_LINE || line->style == STYLE_CIRCLEDOT || line->style == STYLE_STICK
                     || line->style == STYLE_POINTDOT || line->style == STYLE_CROSSDOT || line->style == STYLE_SSL;
        if (!(line->flags & LINE_DRAWN) || (line->flags & LINE_COLOR) || !plain)
            continue;
        line->color = entry >= 0 && entry < kColorCount ? ColorTable[entry] : 0;
        if (++entry >= 11)
            entry = 3;
    }
    return entry;
}

// Makes room for count bars, and clears the draws' cells from first on in an incremental run or
// from 0 in a whole one. Line values are not cleared here. False means that memory ran out, with
// some buffers possibly already grown.
bool CKtIndex::SizeSeries(uint32_t count, uint32_t first, bool incremental)
{
    const uint32_t capacity = RoundCapacity(count);
    for (CKtIndexVariable* line = lines; line; line = line->next) {
        size_t element = LineElementSize(line->style);
        // The test uses count but the allocation uses the rounded capacity, so a series that grows
        // by one bar seldom needs a new buffer.
        if (line->values.Size() < count * element && !line->values.Ensure(capacity * element, incremental))
            return false;
    }
    const uint32_t from = incremental ? std::min(first, count) : 0;
    for (CKtIndexDraw* draw = draws; draw; draw = draw->next) {
        if (draw->kind == DRAW_BKBMP || draw->kind == DRAW_GBK)
            continue;
        if (CKtIndexDraw::UsesMask(draw->kind)) {
            // The mask holds one bit for each bar, hence the factor of 8. Bar 10 is bit 2 of byte
            // 1.
            if (draw->mask.Size() * 8 < count && !draw->mask.Ensure(capacity / 8, incremental))
                return false;
            for (uint32_t i = from; i < count; ++i)
                draw->mask.Data()[i / 8] &= uint8_t(~(1u << (i % 8)));
        }
        for (int s = 0; s < 4; ++s) {
            if (!CKtIndexDraw::UsesSeries(draw->kind, s))
                continue;
            FormulaBuffer& series = draw->series[s];
            if (series.Size() < count * sizeof(double) && !series.Ensure(capacity * sizeof(double), incremental))
                return false;
            std::fill(series.As<double>() + from, series.As<double>() + count, 0.0);
        }
    }
    return true;
}

namespace {

// The bars before its own that a call reads of an argument: N - 1 for a
// window of a constant N, n for REF(X, n), the whole look-back of a crossing
// (its record is first filled that far back); 0 for the rest.
uint32_t ReachBack(const CKtIndexFunction* call, const CKtIndexFunctionParam* arg, const CKtIndexCalcContext* ctx)
{
    constexpr KtIndexFunctionImpl kWindows[] = {FnMa,     FnSum,    FnCount, FnHhv, FnLlv, FnWma, FnAveDev,
                                                FnDevSq,  FnVar,    FnVarP,  FnStd, FnStdP};
    // A crossing compares its first two arguments, so both reach back; for the other functions
    // only the first argument can.
    if (call->impl == FnCross || call->impl == FnLongCross)
        return arg == call->args || (call->args && arg == call->args->next) ? kCrossLookBack : 0;
    if (arg != call->args)
        return 0;
    double n;
    // The window must be a constant of at least 1. Writing the test as !(n >= 1) also turns away a
    // NaN.
    if (!call->args || !call->args->next || !call->args->next->IsConstant(ctx, &n) || !(n >= 1))
        return 0;
    const uint32_t count = uint32_t(TruncateCount(n));
    if (call->impl == FnRef)
        return count;
    return std::find(std::begin(kWindows), std::end(kWindows), call->impl) != std::end(kWindows) && count > 0
               ? count - 1
               : 0;
}

void AddWindowLeads(const CKtIndexExpression* e, uint32_t lead, const CKtIndexCalcContext* ctx,
                    std::vector<std::pair<const void*, uint32_t>>& leads)
{
    // Leads add up through nesting. In SUM(MA(C,5),3) the outer call has lead 0 and is not
    // recorded, and MA is recorded with 2, because SUM reads two bars before its own. The key is
    // the address of the call's first argument.
    for (int i = 0; const CKtIndexFunction* call = e->GetFunction(i); ++i) {
        if (lead > 0 && call->args)
            leads.push_back({call->args, lead});
        for (const CKtIndexFunctionParam* arg = call->args; arg; arg = arg->next)
            AddWindowLeads(arg, lead + ReachBack(call, arg, ctx), ctx, leads);
    }
}

// The calls of e at any depth, each with the line it is in.
void AddCalls(const CKtIndexExpression* e, int line, std::vector<std::pair<const CKtIndexFunction*, int>>& calls)
{
    for (int i = 0; const CKtIndexFunction* call = e->GetFunction(i); ++i) {
        calls.push_back({call, line});
        for (const CKtIndexFunctionParam* arg = call->args; arg; arg = arg->next)
            AddCalls(arg, line, calls);
    }
}

// Looks for a reference in the expression itself and then in the arguments of its calls at any
// depth.
bool NamesReference(const CKtIndexExpression* e)
{
    if (e->GetReference(0))
        return true;
    for (int i = 0; const CKtIndexFunction* call = e->GetFunction(i); ++i)
        for (const CKtIndexFunctionParam* arg = call->args; arg; arg = arg->next)
            if (NamesReference(arg))
                return true;
    return false;
}

} // namespace

void CKtIndex::PlanCalculation()
{
    // The plan holds while the compiled lists and the parameter values are unchanged. Parameters
    // matter because a window length such as the N of MA(C,N) may come from one.
    if (plannedFor_ == compiled_ && plannedParamCount_ == paramCount) {
        bool same = true;
        // Values are compared as bytes, so an unchanged NaN counts as the same and does not force
        // a new plan each time.
        for (uint32_t i = 0; i < paramCount && same; ++i)
            same = std::memcmp(&plannedParams_[i], &params[i].value, sizeof(double)) == 0;
        if (same)
            return;
    }
    // This has to come first, as the search for twins below asks ReadsCurrentLine.
    for (CKtIndexVariable* line = lines; line; line = line->next)
        if (line->expression)
            line->expression->SettleReadsCurrentLine();
    for (CKtIndexDraw* draw = draws; draw; draw = draw->next)
        for (CKtIndexExpression* arg : draw->args)
            if (arg)
                arg->SettleReadsCurrentLine();
    windowLeads.clear();
    // Just the indicator is set, with no bars or stock, so the window lengths found here must not
    // depend on them.
    CKtIndexCalcContext ctx{};
    ctx.indicator = this;
    for (const CKtIndexVariable* line = lines; line; line = line->next)
        if (line->expression)
            AddWindowLeads(line->expression, 0, &ctx, windowLeads);
    for (const CKtIndexDraw* draw = draws; draw; draw = draw->next)
        for (const CKtIndexExpression* arg : draw->args)
            if (arg)
                AddWindowLeads(arg, 0, &ctx, windowLeads);
    // A twin's column is the first one's in a whole calculation; stepped
    // on from another sum, its last bits could differ from it. A line
    // read as the line itself is another series in each line.
    std::vector<std::pair<const CKtIndexFunction*, int>> calls;
    int index = 0;
    for (const CKtIndexVariable* line = lines; line; line = line->next, ++index)
        if (line->expression)
            AddCalls(line->expression, index, calls);
    sumKeys.clear();
    for (size_t i = 0; i < calls.size(); ++i) {
        const auto [call, line] = calls[i];
        // The search stops at the first match, so a call is mapped to its earliest twin. Calls
        // without arguments are left out, since the argument's address is the key.
        for (size_t j = 0; j < i && call->args; ++j) {
            const auto [first, firstLine] = calls[j];
            // Twins must also have the same lead, because a different lead means that their
            // columns start at different bars.
            if (kt_columns::SameCall(first, call) && WindowLead(first->args) == WindowLead(call->args)
                && (firstLine == line || !call->args->ReadsCurrentLine())) {
                sumKeys.push_back({call->args, first->args});
                break;
            }
        }
    }
    std::fill(std::begin(priceCalls), std::end(priceCalls), nullptr);
    readsVolume = false;
    for (const CKtIndexVariable* line = lines; line; line = line->next)
        if (line->expression)
            kt_columns::FindPriceCalls(line->expression, priceCalls, readsVolume);
    namesReferences_ = false;
    for (const CKtIndexVariable* line = lines; line && !namesReferences_; line = line->next)
        namesReferences_ = line->expression && NamesReference(line->expression);
    for (const CKtIndexDraw* draw = draws; draw && !namesReferences_; draw = draw->next)
        for (const CKtIndexExpression* arg : draw->args)
            namesReferences_ = namesReferences_ || (arg && NamesReference(arg));
    static uint64_t serials = 0;
    // The counter is shared by all indicators, so a new plan gets a serial that no earlier plan
    // had, whichever indicator it belongs to.
    planSerial = ++serials;
    plannedFor_ = compiled_;
    plannedParamCount_ = paramCount;
    for (uint32_t i = 0; i < paramCount; ++i)
        plannedParams_[i] = params[i].value;
}

const void* CKtIndex::SumKey(const void* call) const
{
    // Takes the address of a call's first argument, as stored by PlanCalculation. A call without
    // an earlier twin is its own key.
    for (const auto& [twin, first] : sumKeys)
        if (twin == call)
            return first;
    return call;
}

uint32_t CKtIndex::WindowLead(const void* call) const
{
    // Calls that no window reaches back over were not recorded and get 0.
    for (const auto& [args, lead] : windowLeads)
        if (args == call)
            return lead;
    return 0;
}

void CKtIndex::Calculate(HWND owner, const char* code, uint8_t periodKind, uint32_t periodLength,
                         const NameTableEntry* stock, const KLineBar* bars, uint32_t count, bool followChain,
                         bool incremental)
{
    // An indicator that reads future bars keeps its earlier results in an incremental call, since
    // a new bar may change values far back. The chain behind it is still followed.
    if (!(incremental && (flags & INDEX_FUTURE))) {
        // This test must precede PlanCalculation, which sets plannedFor_ and would hide that the
        // formula was compiled anew. Indicators naming references are bound again in each whole
        // calculation.
        if (!incremental && (plannedFor_ != compiled_ || namesReferences_)) {
            if (lines)
                lines->BindReferences(owner, periodKind, periodLength);
            if (draws)
                draws->BindReferences(owner, periodKind, periodLength);
        }
        instrument = stock;
        // An incremental run redoes the last two calculated bars. With 100 bars done and 101 now,
        // first is 98 and bars 98 to 100 are calculated; with two or fewer done it starts at 0.
        const uint32_t first = incremental && calcCount > 2 ? calcCount - 2 : 0;
        // Stays 0 until the buffers are ready, so both early returns leave no bars marked as
        // calculated. They also leave the rest of the chain uncalculated.
        calcCount = 0;
        if (!stock)
            return;
        if (!SizeSeries(count, first, incremental)) {
            ShowBox(nullptr, u8"内存不足，无法计算指标。  "_gbk, u8"错误", MB_OK | MB_ICONERROR);
            return;
        }
        calcCount = count;
        // Only over the same bars as the calculation before may a window go
        // on from the running sum it left.
        keptSums.swap(keepingSums);
        keepingSums.clear();
        if (!incremental)
            keptSums.clear();
        PlanCalculation();
        if (count > first) {
            // One pass object spans the lines and the draws, so it must stay in scope until the
            // draws are done.
            SharedSeriesPass shared(this, bars, stock->priceDivisor);
            for (CKtIndexVariable* line = lines; line; line = line->next) {
                // Tells the code called below which line is being filled. It is reset after each
                // line, so the draws run with no current line.
                current = line;
                line->Calculate(this, code, periodKind, periodLength, stock, bars, first, count - first,
                                stock->priceDivisor);
                current = nullptr;
            }
            // Draws come after the lines, so that the lines' values are complete when a draw's
            // arguments read them.
            for (CKtIndexDraw* draw = draws; draw; draw = draw->next)
                draw->Calculate(this, code, periodKind, periodLength, stock, bars, first, count - first,
                                stock->priceDivisor);
        }
    }
    // The next indicator gets the same bars and mode but works out its own first bar from its own
    // calcCount.
    if (followChain && next)
        next->Calculate(owner, code, periodKind, periodLength, stock, bars, count, true, incremental);
}

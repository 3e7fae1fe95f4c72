// The formula language: statements, options, expressions, function calls and
// cross-instrument references, compiled into the structures of an indicator.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "formula/KtIndex.h"
#include "foundation/DisplaySettings.h"
#include "platform/Text.h"

namespace {

// Callers hold on to the returned pointer, as ParseRefLineValue does for its bad-number message,
// so the string behind GbkLiteral must outlive this call.
const char* Msg(const char8_t* utf8) { return GbkLiteral(utf8).c_str(); }

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
// Only capitals count as letters. A lower-case letter starting a token in an expression reaches
// the scanner's final branch and is reported as a wrong character.
bool IsUpper(uint8_t c) { return c >= 'A' && c <= 'Z'; }
bool IsLead(uint8_t c) { return c >= 0x81; }
// The second byte of a pair may have the value of an ASCII letter or brace, 0x41 or 0x7B for
// instance. Names must therefore be walked pair by pair, never by testing each byte alone.
bool IsTrail(uint8_t c) { return c >= 0x40 && c != 0x7F && c != 0xFF; }
bool IsDoubleByte(const char* p) { return IsLead(uint8_t(p[0])) && IsTrail(uint8_t(p[1])); }
bool IsNameStart(uint8_t c) { return IsUpper(c) || c == '_' || IsLead(c); }
bool IsNameChar(uint8_t c) { return IsNameStart(c) || IsDigit(c); }
bool IsHex(uint8_t c) { return IsDigit(c) || (c >= 'A' && c <= 'F'); }
// A '{' does not end an option value, so a comment after one needs a blank before it.
bool EndsOption(uint8_t c) { return c == 0 || c == ',' || c == ';' || IsFormulaBlank(c); }
// Lengths are compared first, so a longer name that merely begins with the word does not match,
// and memcmp stays within the length bytes at s.
bool IsWord(const char* s, int length, const char* word)
{
    return int(std::strlen(word)) == length && std::memcmp(s, word, length) == 0;
}
bool StartsWith(const char* s, const char* word) { return std::strncmp(s, word, std::strlen(word)) == 0; }

// A name as statements read it: letters, digits, "_" and whole double-byte characters.
const char* NameEnd(const char* p)
{
    // The end of the text is not a trail byte, so a lead byte standing last stops the walk in
    // front of it and the terminator is not stepped over.
    while (IsNameChar(uint8_t(*p))) {
        if (IsLead(uint8_t(*p))) {
            if (!IsTrail(uint8_t(p[1])))
                break;
            ++p;
        }
        ++p;
    }
    return p;
}

// Describes the arguments of one drawing function: first a fixed number of expressions, then at
// most one closing argument of the tail kind. ParseDrawStatement works from this table, so a new
// function with the same shape of arguments needs only a row here.
struct DrawKeyword {
    const char* word;
    int32_t kind;
    int expressions;   // expression arguments
    // With 1 here, as for DRAWKLINE, the four expressions go into slots 1 to 4 and slot 0 stays
    // without one.
    int firstSlot;     // argument slot of the first expression
    enum { NONE, TEXT, FILE, ICON } tail;
};

const DrawKeyword kDrawKeywords[] = {
    {"DRAWTEXT", DRAW_TEXT, 2, 0, DrawKeyword::TEXT},
    {"DRAWICON", DRAW_ICON, 2, 0, DrawKeyword::ICON},
    {"DRAWBMP", DRAW_BMP, 2, 0, DrawKeyword::FILE},
    {"DRAWBKBMP", DRAW_BKBMP, 1, 0, DrawKeyword::FILE},
    {"DRAWGBK", DRAW_GBK, 4, 0, DrawKeyword::NONE},
    {"DRAWNUMBER", DRAW_NUMBER, 4, 0, DrawKeyword::NONE},
    {"FILLRGN", DRAW_FILLRGN, 3, 0, DrawKeyword::NONE},
    {"STICKLINE", DRAW_STICKLINE, 5, 0, DrawKeyword::NONE},
    {"DRAWKLINE", DRAW_KLINE, 4, 1, DrawKeyword::NONE},
    {"PARTLINE", DRAW_PARTLINE, 2, 0, DrawKeyword::NONE},
    {"POLYLINE", DRAW_POLYLINE, 2, 0, DrawKeyword::NONE},
    {"DRAWBARLINE", DRAW_BARLINE, 4, 1, DrawKeyword::NONE},
    {"DRAWLINE", DRAW_LINE, 5, 0, DrawKeyword::NONE},
    {"DRAWSL", DRAW_SL, 5, 0, DrawKeyword::NONE},
    {"VERTLINE", DRAW_VERTLINE, 1, 0, DrawKeyword::NONE},
};

const DrawKeyword* FindDrawKeyword(const char* text, int length)
{
    for (const DrawKeyword& k : kDrawKeywords)
        if (IsWord(text, length, k.word))
            return &k;
    return nullptr;
}

// Pairs a style option with the value stored for it. ParseDrawOptions reuses the struct for the
// dot styles of PARTLINE, with its own numbers.
struct StyleWord {
    const char* word;
    uint8_t style;
};
// Tested in this order, each as a prefix.
const StyleWord kStyleWords[] = {
    {"KSTICK", STYLE_KSTICK},       {"BARSTICK", STYLE_BARSTICK}, {"TOWERSTICK", STYLE_TOWERSTICK},
    {"VOLSTICK", STYLE_VOLSTICK},   {"COLORSTICK", STYLE_COLORSTICK}, {"CIRCLEDOT", STYLE_CIRCLEDOT},
    {"CROSSDOT", STYLE_CROSSDOT},   {"POINTDOT", STYLE_POINTDOT}, {"STICK", STYLE_STICK},
    {"POINTFIGURE", STYLE_POINTFIGURE}, {"SSL_KESTINTERNAL", STYLE_SSL},
};

// Colours hold red in the lowest byte and blue in the third: RED is 0x0000FF and BLUE is 0xFF0000.
// Six hexadecimal digits in a formula are read into the same layout, so COLOR0000FF gives the same
// value as COLORRED.
struct ColorWord {
    const char* word;
    uint32_t value;
};
// Compared as whole words, so LIRED cannot be taken for RED and the order of rows does not matter.
const ColorWord kColorWords[] = {
    {"RED", 0x0000FF},    {"BLUE", 0xFF0000},   {"GRAY", 0x808080},    {"LIME", 0x00FF00},
    {"NAVY", 0x800000},   {"TEAL", 0x808000},   {"CYAN", 0xFFFF00},    {"GREEN", 0x00FF00},
    {"WHITE", 0xFFFFFF},  {"OLIVE", 0x008080},  {"BROWN", 0x000084},   {"YELLOW", 0x00FFFF},
    {"SILVER", 0xC0C0C0}, {"MAROON", 0x000080}, {"PURPLE", 0x800080},  {"MAGENTA", 0xFF00FF},
    {"FUCHSIA", 0xFF00FF}, {"LIRED", 0x8484FF}, {"LIGREEN", 0x00FF84}, {"LIBLUE", 0xFFFF00},
    {"AQUA", 0xFFFF00},
};

// Gives the highest operator code that must leave the stack before op goes on it. This relies on
// codes rising as operators bind more loosely. Operators of one level share a threshold, so A-B-C
// groups as (A-B)-C. In A+B*C the threshold 5 of '*' leaves the '+' stacked, and the product is
// emitted first.
uint8_t Threshold(uint8_t op)
{
    switch (op) {
    case OP_MUL: case OP_DIV: return 5;
    case OP_ADD: case OP_SUB: return 7;
    case OP_LT: case OP_GT: case OP_LE: case OP_GE: return 11;
    case OP_EQ: case OP_NE: return 13;
    default: return op;   // AND 14, OR 15
    }
}

// Turns the tokens of an expression into postfix order. Without an
// expression it only counts the items and the deepest operator stack, so
// that the buffer can be sized exactly before the second pass fills it.
class PostfixBuilder {
public:
    // In the filling pass the output array and the operator stack both belong to the expression,
    // so Reserve must have run before the builder is made.
    explicit PostfixBuilder(CKtIndexExpression* expression) : expr_(expression)
    {
        if (expr_) {
            out_ = expr_->items;
            stack_ = expr_->Scratch();
        }
    }
    // Operators go through here too once they leave the stack, so items is the full length of the
    // postfix form in both passes.
    void Operand(const CKtIndexPostfixItem& item)
    {
        if (expr_)
            out_[items] = item;
        ++items;
    }
    // Emits the stacked operators that bind at least as tightly as op, down to the nearest open
    // parenthesis, then stacks op. A*B+C emits A B *, then C and +.
    void Operator(uint8_t op)
    {
        const uint8_t threshold = Threshold(op);
        while (depth_ > 0 && Top() != 0 && Top() <= threshold)
            EmitTop();
        Push(op);
    }
    // Code 0 marks an open parenthesis on the stack, so no real operator may have the code 0.
    void Open() { Push(0); }
    // Emits what the parentheses enclose and then removes the mark. In (A+B)*C the '+' is emitted
    // at the ')', before the '*' is stacked, giving A B + C *.
    void Close()
    {
        while (depth_ > 0 && Top() != 0)
            EmitTop();
        if (depth_ > 0)
            Pop();
    }
    // Empties the stack at the end of the expression, the last operator stacked coming out first.
    // Run calls it only after it has found the parentheses balanced.
    void Finish()
    {
        while (depth_ > 0) {
            if (Top() != 0)
                EmitTop();
            else
                Pop();
        }
    }

    uint32_t items = 0;
    // Includes the parenthesis marks, so it can exceed the number of items: ((((A)))) yields one
    // item but needs a stack of four.
    uint32_t deepest = 0;

private:
    // Needs depth_ above 0. Both passes see the same codes here and so emit in the same order,
    // which is what makes the counted size fit the second pass.
    uint8_t Top() const { return expr_ ? stack_[depth_ - 1].op : counting_[depth_ - 1]; }
    void Push(uint8_t op)
    {
        if (expr_) {
            stack_[depth_].kind = ITEM_OPERATOR;
            stack_[depth_].op = op;
        } else {
            counting_.push_back(op);
        }
        deepest = std::max(deepest, ++depth_);
    }
    void Pop()
    {
        --depth_;
        if (!expr_)
            counting_.pop_back();
    }
    // The code is read before Pop, because in the counting pass Pop removes the element that holds
    // it.
    void EmitTop()
    {
        CKtIndexPostfixItem item{};
        item.kind = ITEM_OPERATOR;
        item.op = Top();
        Pop();
        Operand(item);
    }

    CKtIndexExpression* expr_;
    CKtIndexPostfixItem* out_ = nullptr;
    CKtIndexPostfixItem* stack_ = nullptr;
    std::vector<uint8_t> counting_;
    uint32_t depth_ = 0;
};

CKtIndexPostfixItem NumberItem(double value)
{
    CKtIndexPostfixItem item{};
    item.kind = ITEM_NUMBER;
    item.value = value;
    return item;
}

CKtIndexPostfixItem IndexItem(uint8_t kind, int32_t index)
{
    CKtIndexPostfixItem item{};
    item.kind = kind;
    item.index = index;
    return item;
}

// Called right after a node was added: the count less one is that node's index, which holds only
// while AddFunction appends at the end of the list. CountRefs depends on AddReference in the same
// way.
int CountCalls(const CKtIndexExpression* expr)
{
    int n = 0;
    for (const CKtIndexExpressionFunction* f = expr->calls; f; f = f->next)
        ++n;
    return n;
}

int CountRefs(const CKtIndexExpression* expr)
{
    int n = 0;
    for (const CKtIndexRefother* r = expr->refs; r; r = r->next)
        ++n;
    return n;
}

// Trims blanks and comments from both ends of [*begin, *end).
void TrimSpan(const char** begin, const char** end)
{
    const char* b = *begin;
    const char* e = *end;
    while (b < e) {
        if (IsFormulaBlank(uint8_t(*b))) {
            ++b;
        } else if (*b == '{') {
            const char* close = static_cast<const char*>(std::memchr(b, '}', e - b));
            b = close ? close + 1 : e;
        } else {
            break;
        }
    }
    while (e > b) {
        if (IsFormulaBlank(uint8_t(e[-1]))) {
            --e;
        } else if (e[-1] == '}') {
            // Searches back for the brace that opens the comment, no further than the trimmed
            // front. A '}' without one stays in the span as ordinary text.
            const char* open = e - 1;
            while (open > b && *open != '{')
                --open;
            if (*open != '{')
                break;
            e = open;
        } else {
            break;
        }
    }
    *begin = b;
    *end = e;
}

} // namespace

// ------------------------------------------------------------ lexical helpers

bool IsFormulaBlank(uint8_t c) { return (c >= 1 && c <= 32) || c == 127 || c == 255; }

// Gives the first significant byte, or the terminator, but never null. Comments do not nest: the
// first '}' closes one.
const char* SkipBlanksAndComments(const char* text)
{
    for (;;) {
        while (IsFormulaBlank(uint8_t(*text)))
            ++text;
        if (*text != '{')
            return text;
        while (*text && *text != '}')
            ++text;
        // In an unclosed comment the scan stands on the terminator here and must not step past it.
        if (*text)
            ++text;
    }
}

// Here text is the last byte to examine, not one past it. The result is the nearest significant
// byte at or before it, or null when only blanks and comments lie back to start.
const char* SkipBlanksAndCommentsBack(const char* text, const char* start)
{
    const char* p = text;
    while (p && p >= start) {
        if (IsFormulaBlank(uint8_t(*p))) {
            // Null replaces a pointer in front of start, and it also ends the loop.
            p = p > start ? p - 1 : nullptr;
        } else if (*p == '}') {
            const char* open = p;
            while (open > start && *open != '{')
                --open;
            if (*open != '{')
                break;
            p = open > start ? open - 1 : nullptr;
        } else {
            break;
        }
    }
    return p;
}

const char* MatchNextChar(const char* text, char c)
{
    const char* p = SkipBlanksAndComments(text);
    return *p == c ? p : nullptr;
}

// Accepts 1 to 31 bytes of digits with at most one point, so "5." and ".5" both pass. Signs and
// exponents do not.
bool IsPlainNumber(const char* text, int length)
{
    if (length <= 0 || length >= 32)
        return false;
    int points = 0;
    for (int i = 0; i < length; ++i) {
        if (text[i] == '.')
            ++points;
        else if (!IsDigit(uint8_t(text[i])))
            return false;
    }
    return points <= 1;
}

// The digits are copied behind a leading 0, so ".5" is converted as "0.5". The copy also keeps
// strtod from reading on into whatever follows the number, an E for example. The longest case
// takes 1 + 31 + 1 = 33 of the 34 bytes.
double PlainNumberValue(const char* text, int length)
{
    if (!IsPlainNumber(text, length))
        return 0;
    char buffer[34] = "0";
    std::memcpy(buffer + 1, text, length);
    buffer[length + 1] = 0;
    return std::strtod(buffer, nullptr);
}

// Copies the token whose last byte is at end: a whole name or number, or else a single byte such
// as '('. The result is at most 62 bytes and a terminator, so the buffer needs 63; IsSign passes
// 64.
int ScanOperandBack(const char* end, const char* start, char* buffer)
{
    auto part = [](uint8_t c) { return c == '.' || c == '_' || IsUpper(c) || IsDigit(c) || c >= 0x80; };
    if (!end || end < start) {
        buffer[0] = 0;
        return 0;
    }
    if (!part(uint8_t(*end))) {
        buffer[0] = *end;
        buffer[1] = 0;
        return 1;
    }
    const char* b = end;
    while (b > start && end - b < 61 && part(uint8_t(b[-1])))
        --b;
    int length = int(end - b + 1);
    std::memcpy(buffer, b, length);
    buffer[length] = 0;
    return length;
}

bool IsDrawKeyword(const char* text, int length) { return FindDrawKeyword(text, length) != nullptr; }

// ------------------------------------------------------------------ errors

int CKtIndex::Fail(const char* at, int length, const char* message)
{
    SetError(message, parseBase_ ? int(at - parseBase_) : 0, std::max(length, 0));
    return -1;
}

// Length 1, or 0 at the end of the text.
int CKtIndex::Fail1(const char* at, const char* message) { return Fail(at, *at ? 1 : 0, message); }

// --------------------------------------------------------------- statements

int CKtIndex::ParseStatement(const char* text, bool skipInstrumentCheck)
{
    const char* p = SkipBlanksAndComments(text);
    if (*p == 0)
        return int(p - text);
    if (*p == ';')
        return int(p + 1 - text);
    if (*p == ',')
        return Fail1(p, Msg(u8"语法错误。"));

    // Declared before the guard, so on every return the guard clears current first and only then
    // can the line be destroyed. In the other order current would briefly point at freed memory.
    auto line = std::make_unique<CKtIndexVariable>();
    struct CurrentGuard {
        CKtIndex* owner;
        ~CurrentGuard() { owner->current = nullptr; }
    } guard{this};
    current = line.get();

    const char* exprStart = p;
    bool named = false;
    if (IsNameStart(uint8_t(*p))) {
        const char* nameEnd = NameEnd(p);
        const int length = int(nameEnd - p);
        const char* colon = SkipBlanksAndComments(nameEnd);
        // The colon is tested before the drawing keywords, so a keyword followed by ':' is taken
        // as the name of a line.
        if (length > 0 && *colon == ':') {
            // The limit counts bytes, so a name of double-byte characters can have seven of them.
            if (length > 15)
                return Fail(p, length, Msg(u8"变量名太长，名称最长为 15 个字符。"));
            if (IsWord(p, length, "REFLINE")) {
                if (refLineCount > 0)
                    return Fail(p, 7, Msg(u8"参考线重复定义。"));
                if (colon[1] == 0)
                    return int(colon + 1 - text);
                // Reference lines are added while they are parsed, so values read before a bad one
                // have already been passed to AddRefLine when the error is returned.
                int used = ParseRefLine(colon + 1);
                return used < 0 ? -1 : int(colon + 1 + used - text);
            }
            // Parameters and lines are found by name alone, and NameOperand tries parameters
            // first. A shared name would hide the line.
            if (FindParam(p, length) >= 0)
                return Fail(p, length, Msg(u8"变量名称与参数名称重复，请使用其它名称。"));
            if (FindLine(p, length) >= 0)
                return Fail(p, length, Msg(u8"变量名称与已有变量相同，请使用其它名称。"));
            // The name has to be set before the expression is parsed, since NameIsOperand compares
            // against it to let a line refer to itself.
            line->SetName(p, length);
            const char* r = colon + 1;
            // "X:=..." gives a line that is only calculated, "X:..." one that is also drawn. The
            // '=' must follow the colon directly.
            if (*r == '=')
                ++r;
            else
                line->flags |= LINE_DRAWN;
            r = SkipBlanksAndComments(r);
            if (*r == 0 || *r == ',' || *r == ';')
                return Fail(p, length, Msg(u8"变量的表达式不能为空。"));
            exprStart = r;
            named = true;
        } else if (IsDrawKeyword(p, length)) {
            int used = ParseDrawStatement(p, skipInstrumentCheck);
            return used < 0 ? -1 : int(p + used - text);
        }
    }
    if (!named)
        line->flags |= LINE_DRAWN;

    line->expression = new CKtIndexExpression;
    // Raised by any function in the expression, however deeply nested, whose table entry carries
    // FUNC_FUTURE_DATA.
    uint8_t future = 0;
    int used = ParseExpression(exprStart, line->expression, skipInstrumentCheck, &future);
    if (used < 0)
        return -1;
    p = exprStart + used;
    int options = ParseLineOptions(p, line.get());
    if (options < 0)
        return -1;
    p += options;
    if (future)
        line->flags |= LINE_FUTURE;
    else
        line->flags &= ~LINE_FUTURE;
    // The line joins the indicator only after its expression and options have parsed, so a failed
    // statement adds none. Until then its own expression reaches it through current.
    AddLine(line.release());
    return int(p - text);
}

// Reads a decimal option value, checks it against low and high, and returns its length. The value
// is stored only on success. Leading zeros are accepted: 007 is 7.
int CKtIndex::ParseDigits(const char* text, int low, int high, const char* noDigit, const char* badValue,
                          const char* tooLong, int* value, bool endsAtParenthesis)
{
    if (!IsDigit(uint8_t(*text)))
        return Fail1(text, noDigit);
    const char* e = text;
    while (!EndsOption(uint8_t(*e)) && !(endsAtParenthesis && *e == ')')) {
        if (!IsDigit(uint8_t(*e)))
            return Fail1(e, badValue);
        ++e;
    }
    const int length = int(e - text);
    // Ten digits are at most 9999999999, which fits a long long, so the range check below works on
    // the true number and the later cast to int cannot overflow it.
    if (length > 10)
        return Fail(text, length, tooLong);
    long long v = std::atoll(std::string(text, length).c_str());
    if (v < low || v > high)
        return Fail(text, length, badValue);
    *value = int(v);
    return length;
}

// Accepts a colour word, SYSCOLOR with a number from 0 to 63, or exactly six hexadecimal digits in
// capitals. For SYSCOLOR the result is an index into the colour table rather than a colour, and
// sysColor tells the caller which of the two it got.
int CKtIndex::ParseColor(const char* text, uint32_t* color, bool* sysColor)
{
    const char* e = text;
    while (!EndsOption(uint8_t(*e)))
        ++e;
    const int length = int(e - text);
    const char* bad = Msg(u8"颜色值格式不正确。");
    for (const ColorWord& w : kColorWords) {
        if (IsWord(text, length, w.word)) {
            *color = w.value;
            *sysColor = false;
            return length;
        }
    }
    if (StartsWith(text, "SYSCOLOR") && (length == 9 || length == 10)) {
        bool digits = IsDigit(uint8_t(text[8])) && (length == 9 || IsDigit(uint8_t(text[9])));
        // 64 stands for a malformed number, so the range check below rejects it together with
        // values that are too large.
        int n = digits ? std::atoi(std::string(text + 8, length - 8).c_str()) : 64;
        if (n > 63)
            return Fail(text, length, bad);
        *color = uint32_t(n);
        *sysColor = true;
        return length;
    }
    if (length != 6)
        return Fail(text, length, bad);
    for (int i = 0; i < 6; ++i) {
        if (!IsHex(uint8_t(text[i])))
            return Fail1(text + i, bad);
    }
    *color = uint32_t(std::strtoul(std::string(text, 6).c_str(), nullptr, 16));
    *sysColor = false;
    return length;
}

// Walks the ", option" list after a statement up to its ';' or end. parseOne
// gets p at an option's name and may move it; it returns how many more bytes
// the option used, -1 on a reported error, or -2 for an unknown option.
template <class ParseOne> int CKtIndex::ParseOptionList(const char* text, ParseOne parseOne)
{
    const char* p = text;
    // Each round begins right after a statement or an option. The text may end, a ';' is consumed
    // with it, and otherwise a comma must introduce the next option.
    for (;;) {
        p = SkipBlanksAndComments(p);
        if (*p == 0)
            return int(p - text);
        if (*p == ';')
            return int(p + 1 - text);
        if (*p != ',')
            return Fail1(p, Msg(u8"语法错误。"));
        p = SkipBlanksAndComments(p + 1);
        const int used = parseOne(p);
        if (used == -1)
            return -1;
        if (used == -2) {
            // The position is still at the option's name, because the callbacks move it only once
            // they have recognised the word. The error therefore marks the whole unknown word.
            const char* e = p;
            while (!EndsOption(uint8_t(*e)))
                ++e;
            return Fail(p, std::max(int(e - p), 1), Msg(u8"控制符不可识别或不可在此使用。"));
        }
        p += used;
    }
}

int CKtIndex::ParseLineOptions(const char* text, CKtIndexVariable* line)
{
    return ParseOptionList(text, [&](const char*& p) {
        // Styles are tried before the COLOR option. Otherwise COLORSTICK would be read as COLOR
        // with the unknown colour STICK.
        const StyleWord* style = nullptr;
        for (const StyleWord& w : kStyleWords) {
            if (StartsWith(p, w.word)) {
                style = &w;
                break;
            }
        }
        if (style) {
            line->style = style->style;
            p += std::strlen(style->word);
            // The table matched only a prefix, so this check is what rejects a longer word such as
            // STICKX. A separator or the end must follow at once.
            if (*p != ',' && *p != ';' && *p != 0)
                return Fail1(p, Msg(u8"语法错误。"));
            return 0;
        }
        int value = 0;
        int used = -2;
        if (StartsWith(p, "PRECIS")) {
            p += 6;
            used = ParseDigits(p, 0, 6, Msg(u8"语法错误。"), Msg(u8"此处需要十进制整数，取值范围 0 - 6 。"),
                               Msg(u8"数值太长。此处取值范围为 0 - 6 。"), &value);
            if (used < 0)
                return -1;
            line->precision = uint32_t(value);
        } else if (StartsWith(p, "COLOR")) {
            p += 5;
            bool sys = false;
            used = ParseColor(p, &line->color, &sys);
            if (used < 0)
                return -1;
            // A line keeps the SYSCOLOR index and marks it with LINE_SYSCOLOR. The mark is cleared
            // for a plain colour, so when several COLOR options are given the last one decides.
            line->flags |= LINE_COLOR;
            if (sys)
                line->flags |= LINE_SYSCOLOR;
            else
                line->flags &= ~LINE_SYSCOLOR;
        } else if (StartsWith(p, "LINETHICK")) {
            p += 9;
            used = ParseDigits(p, 0, 7, Msg(u8"语法错误。此处需要十进制整数，取值范围 0 - 7 。"),
                               Msg(u8"此处需要十进制整数，取值范围 0 - 7 。"), Msg(u8"数值太长。此处取值范围为 0 - 7 。"),
                               &value);
            if (used < 0)
                return -1;
            line->thickness = uint32_t(value);
        }
        return used;
    });
}

// -------------------------------------------------------------- reference lines

int CKtIndex::ParseRefLine(const char* text)
{
    const char* p = text;
    for (;;) {
        int used = ParseRefLineValue(p);
        if (used < 0)
            return -1;
        p += used;
        if (*p == ';')
            return int(p + 1 - text);
        if (*p == 0)
            return int(p - text);
    }
}

// Reads one signed number and the comma after it, but leaves a ';' for ParseRefLine, which ends on
// it.
int CKtIndex::ParseRefLineValue(const char* text)
{
    const char* p = SkipBlanksAndComments(text);
    if (*p == ';' || *p == 0)
        return int(p - text);
    if (!(*p == '+' || *p == '-' || *p == '.' || IsDigit(uint8_t(*p))))
        return Fail1(p, Msg(u8"设置参考线时必须使用数值。"));
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
        while (IsFormulaBlank(uint8_t(*p)))
            ++p;
    }
    const char* bad = Msg(u8"语法错误，数值格式不正确。");
    const char* number = p;
    while (IsDigit(uint8_t(*p)) || *p == '.')
        ++p;
    const int length = int(p - number);
    if (IsFormulaBlank(uint8_t(*p)))
        p = SkipBlanksAndComments(p);
    if (*p != ',' && *p != ';' && *p != 0)
        return Fail1(p, bad);
    if (!IsPlainNumber(number, length))
        return length > 0 ? Fail(number, length, bad) : Fail1(number, bad);
    double value = PlainNumberValue(number, length);
    const char* point = static_cast<const char*>(std::memchr(number, '.', length));
    // The number of decimals is taken from the text as written and passed along with the value:
    // -3.50 is added as -3.5 with 2 decimals, and 3 with none.
    AddRefLine(negative ? -value : value, point ? int(number + length - point - 1) : 0);
    if (*p == ',')
        ++p;
    return int(p - text);
}

// ---------------------------------------------------------- drawing statements

int CKtIndex::ParseDrawStatement(const char* text, bool skipInstrumentCheck)
{
    const char* end = NameEnd(text);
    const DrawKeyword* keyword = FindDrawKeyword(text, int(end - text));
    if (!keyword)
        return Fail(text, int(end - text), Msg(u8"内部错误。"));
    auto draw = std::make_unique<CKtIndexDraw>();
    draw->kind = keyword->kind;
    const char* syntax = Msg(u8"语法错误。");
    auto forbidden = [](char c) { return c == ',' || c == ';' || c == ')' || c == 0; };

    const char* p = SkipBlanksAndComments(end);
    if (*p != '(')
        return Fail1(p, syntax);
    p = SkipBlanksAndComments(p + 1);
    if (forbidden(*p))
        return Fail1(p, syntax);

    uint8_t future = 0;
    for (int i = 0; i < keyword->expressions; ++i) {
        auto* arg = new CKtIndexExpression;
        draw->args[keyword->firstSlot + i] = arg;
        int used = ParseExpression(p, arg, skipInstrumentCheck, &future);
        if (used < 0)
            return -1;
        p += used;
        // When no tail argument follows, the last expression has to end at the ')' checked below.
        // In the other cases a comma must separate it from what comes next.
        if (i + 1 == keyword->expressions && keyword->tail == DrawKeyword::NONE)
            break;
        if (*p == ')')
            return Fail1(p, Msg(u8"函数缺少参数。"));
        if (*p != ',')
            return Fail1(p, syntax);
        p = SkipBlanksAndComments(p + 1);
        if (forbidden(*p))
            return Fail1(p, syntax);
    }
    if (keyword->tail == DrawKeyword::TEXT || keyword->tail == DrawKeyword::FILE) {
        int used = ParseDrawString(p, draw.get());
        if (used < 0)
            return -1;
        p += used;
    } else if (keyword->tail == DrawKeyword::ICON) {
        int used = ParseDrawIcon(p, draw.get());
        if (used < 0)
            return -1;
        p += used;
    }
    p = SkipBlanksAndComments(p);
    if (*p != ')')
        return Fail1(p, syntax);
    ++p;
    int options = ParseDrawOptions(p, draw.get());
    if (options < 0)
        return -1;
    p += options;
    // These two kinds carry the flag whatever functions their arguments use; the others take it
    // only from their expressions.
    if (future || draw->kind == DRAW_POLYLINE || draw->kind == DRAW_LINE)
        draw->flags |= LINE_FUTURE;
    AddDraw(draw.release());
    return int(p - text);
}

// Copies a quoted text or picture path byte for byte; no character can escape a quote.
int CKtIndex::ParseDrawString(const char* text, CKtIndexDraw* draw)
{
    const bool isText = draw->kind == DRAW_TEXT;
    if (*text != '\'')
        return Fail1(text, Msg(u8"此处应使用字符串。"));
    // A quote is 0x27, below the range of trail bytes, so it cannot be the second half of a
    // double-byte character and a plain search is enough.
    const char* close = std::strchr(text + 1, '\'');
    if (!close)
        return Fail(text, int(std::strlen(text)), Msg(u8"表达式意外结束。"));
    const int length = int(close - text - 1);
    if (length == 0)
        return Fail(text, 2, isText ? Msg(u8"文字不能为空。") : Msg(u8"图片路径不能为空。"));
    // 259 bytes and the terminator need a buffer of 260.
    if (length > 259)
        return Fail(text + 1, length,
                    isText ? Msg(u8"文字长度不能超过256（128个汉字）。") : Msg(u8"图片路径长度不能超过 256。"));
    std::memcpy(draw->text, text + 1, length);
    draw->text[length] = 0;
    return int(close + 1 - text);
}

int CKtIndex::ParseDrawIcon(const char* text, CKtIndexDraw* draw)
{
    int value = 0;
    const char* range = Msg(u8"此处需要十进制整数，取值范围 1 - 14 。");
    int used = ParseDigits(text, 1, 14, range, range, Msg(u8"数值太长。此处取值范围为 1 - 14 。"), &value, true);
    if (used < 0)
        return -1;
    uint32_t icon = uint32_t(value);
    // The icon number is stored as four raw bytes in the text field, not as digits. Whoever reads
    // a DRAW_ICON must copy it out the same way and not treat the field as a string.
    std::memcpy(draw->text, &icon, sizeof icon);
    return used;
}

// Options that do not suit the kind of drawing fall through to -2, so FONTSIZE on a DRAWLINE is
// reported as an unknown option.
int CKtIndex::ParseDrawOptions(const char* text, CKtIndexDraw* draw)
{
    const int kind = draw->kind;
    const bool lineKind = kind == DRAW_PARTLINE || kind == DRAW_POLYLINE || kind == DRAW_LINE || kind == DRAW_SL
                          || kind == DRAW_VERTLINE;
    return ParseOptionList(text, [&](const char*& p) {
        int value = 0;
        int used = -2;
        if (StartsWith(p, "ALIGN")) {
            p += 5;
            used = ParseDigits(p, 0, 2, Msg(u8"语法错误。"), Msg(u8"此处需要十进制整数，取值范围 0 - 2 。"),
                               Msg(u8"数值太长。此处取值范围为 0 - 2 。"), &value);
            // After a failed parse this stores the initial 0, which has no effect: the error
            // travels up and ParseDrawStatement discards the draw.
            draw->align = uint16_t(value);
        } else if (StartsWith(p, "VALIGN")) {
            p += 6;
            used = ParseDigits(p, 0, 3, Msg(u8"语法错误。"), Msg(u8"此处需要十进制整数，取值范围 0 - 3 。"),
                               Msg(u8"数值太长。此处取值范围为 0 - 3 。"), &value);
            draw->valign = uint16_t(value);
        } else if (StartsWith(p, "COLOR")) {
            p += 5;
            uint32_t color = 0;
            bool sys = false;
            used = ParseColor(p, &color, &sys);
            // Unlike a line, a drawing gets the actual colour at parse time, so a later change of
            // ColorTable does not reach it.
            draw->color = sys ? ColorTable[color] : color;   // SYSCOLOR is 0-63
        } else if (StartsWith(p, "LINETHICK") && lineKind) {
            p += 9;
            used = ParseDigits(p, 0, 7, Msg(u8"语法错误。此处需要十进制整数，取值范围 0 - 7 。"),
                               Msg(u8"此处需要十进制整数，取值范围 0 - 7 。"), Msg(u8"数值太长。此处取值范围为 0 - 7 。"),
                               &value);
            draw->thickness = uint8_t(value);
        } else if (StartsWith(p, "FONTSIZE") && (kind == DRAW_TEXT || kind == DRAW_NUMBER)) {
            p += 8;
            used = ParseDigits(p, 8, 72, Msg(u8"语法错误。此处需要十进制整数，取值范围 8 - 72 。"),
                               Msg(u8"此处需要十进制整数，取值范围 8 - 72 。"), Msg(u8"数值太长。此处取值范围为 8 - 72 。"),
                               &value);
            draw->fontSize = uint8_t(value);
        } else if (kind == DRAW_PARTLINE) {
            static const StyleWord dots[] = {{"CIRCLEDOT", 3}, {"CROSSDOT", 10}, {"POINTDOT", 9}};
            for (const StyleWord& w : dots) {
                if (StartsWith(p, w.word)) {
                    draw->dotStyle = w.style;
                    p += std::strlen(w.word);
                    if (*p != ',' && *p != ';' && *p != 0)
                        return Fail1(p, Msg(u8"语法错误。"));
                    used = 0;
                    break;
                }
            }
        }
        return used;
    });
}

// ---------------------------------------------------------------- expressions

bool CKtIndex::NameIsOperand(const char* text, int length) const
{
    CKtIndexFuncEntry entry;
    if (FindParam(text, length) >= 0 || FindLine(text, length) >= 0)
        return true;
    if (FindFunctionEntry(text, length, &entry) && entry.minArgs == 0)
        return true;
    return current && length > 0 && int(strnlen(current->name, 15)) == length
           && EqualsNoCase(std::string_view(current->name, length), std::string_view(text, length));
}

// One scan of an expression. The first, without an expression, checks the
// syntax and counts the items; the second fills the expression.
class ExpressionScanner {
public:
    ExpressionScanner(CKtIndex& index, const char* text, CKtIndexExpression* expr, PostfixBuilder& out,
                      bool skipInstrumentCheck, uint8_t* futureFlag)
        : k_(index), text_(text), p_(text), expr_(expr), out_(out), skip_(skipInstrumentCheck), future_(futureFlag)
    {
    }

    // The offset of the byte at which the expression ends, or -1.
    int Run()
    {
        for (;;) {
            if (IsFormulaBlank(uint8_t(*p_)))
                p_ = SkipBlanksAndComments(p_);
            const uint8_t c = uint8_t(*p_);
            // A ')' with nothing open belongs to the surrounding call or drawing statement. The
            // scan stops on it unread, and the caller decides whether that byte may stand there.
            if (c == 0 || c == ',' || c == ';' || (c == ')' && depth_ == 0))
                break;
            int result;
            // Each of these handlers either moves p_ forward or fails. A new one must do the same,
            // or the loop would not end.
            if (c == '(' || c == ')')
                result = Parenthesis(c);
            else if (IsNameStart(c))
                result = Name();
            else if (c == '\'')
                result = String();
            else if (IsDigit(c))
                result = Number();
            else if (c == '.')
                result = Point();
            else if (c == '<' || c == '>' || c == '=' || c == '*' || c == '/')
                result = Comparison(c);
            else if (c == '+' || c == '-')
                result = PlusMinus(c);
            else if (c == '"')
                result = Reference();
            else
                result = k_.Fail1(p_, Msg(u8"错误字符。"));
            if (result < 0)
                return -1;
        }
        // Catches an expression that breaks off after an operator, such as "A+" or "A AND".
        if (pending_)
            return k_.Fail1(p_, Msg(u8"表达式意外结束。"));
        if (depth_ > 0)
            return k_.Fail1(p_, Msg(u8"括号不匹配。"));
        out_.Finish();
        return int(p_ - text_);
    }

private:
    static const char* Syntax() { return Msg(u8"语法错误。"); }

    void PushOperand(const CKtIndexPostfixItem& item)
    {
        out_.Operand(item);
        operand_ = true;
        pending_ = false;
        any_ = true;
    }
    void PushOperator(uint8_t op)
    {
        out_.Operator(op);
        operand_ = false;
        pending_ = true;
        any_ = true;
    }

    // Leaves operand_ and pending_ as they were. After "(A)" an operator may therefore follow, and
    // after "A*(" an operand is still required.
    int Parenthesis(uint8_t c)
    {
        if (c == '(') {
            ++depth_;
            out_.Open();
            any_ = true;
        } else {
            --depth_;
            out_.Close();
        }
        ++p_;
        return 0;
    }

    int Name()
    {
        const char* s = p_;
        while (IsNameChar(uint8_t(*p_))) {
            if (IsLead(uint8_t(*p_))) {
                if (!IsTrail(uint8_t(p_[1])))
                    return k_.Fail1(p_, Msg(u8"错误字符。"));
                ++p_;
            }
            ++p_;
        }
        const int length = int(p_ - s);
        // Blanks and comments between the name and '(' do not matter, so "MA (C,5)" is a call as
        // well.
        const bool call = *SkipBlanksAndComments(p_) == '(';
        if (length > 15)
            return k_.Fail(s, length, call ? Msg(u8"不支持此函数。") : Msg(u8"变量未定义。"));
        // Must come before the choice between call and operand: in "A AND (B)" the word is
        // followed by '(' and would otherwise be looked up as a function.
        if (IsWord(s, length, "AND") || IsWord(s, length, "OR")) {
            if (!operand_)
                return k_.Fail(s, length, Syntax());
            PushOperator(length == 3 ? OP_AND : OP_OR);
            return 0;
        }
        return call ? Call(s, length) : NameOperand(s, length);
    }

    // A parameter, an earlier line, a function without required arguments or
    // the line being defined, in that order.
    int NameOperand(const char* s, int length)
    {
        if (!k_.NameIsOperand(s, length))
            return k_.Fail(s, length, Msg(u8"变量未定义。"));
        if (operand_)
            return k_.Fail(s, 1, Syntax());
        CKtIndexPostfixItem item{};
        // The counting pass has no lists to add to, so it pushes an empty item. Only the second
        // pass resolves the name to an index.
        if (expr_) {
            CKtIndexFuncEntry entry;
            int at;
            if ((at = k_.FindParam(s, length)) >= 0) {
                item = IndexItem(ITEM_PARAM, at);
            } else if ((at = k_.FindLine(s, length)) >= 0) {
                item = IndexItem(ITEM_LINE, at);
            } else if (FindFunctionEntry(s, length, &entry) && entry.minArgs == 0) {
                auto* node = new CKtIndexExpressionFunction;
                node->SetName(s, length);
                expr_->AddFunction(node);
                item = IndexItem(ITEM_FUNCTION, CountCalls(expr_) - 1);
            } else if (k_.current) {
                // Index -1 denotes the line being defined, which has no position of its own before
                // AddLine.
                item = IndexItem(ITEM_LINE, -1);
            } else {
                return k_.Fail(s, length, Msg(u8"内部错误。"));
            }
        }
        PushOperand(item);
        return 0;
    }

    // Parses a call and pushes one item for it, whatever the number of arguments: the arguments
    // live in the node and not in this expression's postfix form. A line or parameter with the
    // function's name makes the function unavailable.
    int Call(const char* s, int length)
    {
        CKtIndexFuncEntry entry;
        if (!FindFunctionEntry(s, length, &entry))
            return k_.Fail(s, length,
                           IsDrawKeyword(s, length) ? Msg(u8"绘图函数应单独使用，且不能有名称。") : Msg(u8"不支持此函数。"));
        if (k_.FindLine(s, length) >= 0)
            return k_.Fail(s, length, Msg(u8"由于已定义了同名的变量，此函数不再可用。请更改同名变量的名称。"));
        if (k_.FindParam(s, length) >= 0)
            return k_.Fail(s, length, Msg(u8"由于已定义了同名的参数，此函数不再可用。请更改同名参数的名称。"));
        if (operand_)
            return k_.Fail(s, 1, Syntax());
        // Owned here until AddFunction takes it, so the error return frees it.
        std::unique_ptr<CKtIndexExpressionFunction> node(expr_ ? new CKtIndexExpressionFunction : nullptr);
        int used = k_.ParseFunctionCall(s, node.get(), skip_, future_);
        if (used < 0)
            return -1;
        CKtIndexPostfixItem item{};
        if (expr_) {
            expr_->AddFunction(node.release());
            item = IndexItem(ITEM_FUNCTION, CountCalls(expr_) - 1);
        }
        p_ = s + used;
        PushOperand(item);
        return 0;
    }

    // Only as the first operand of the expression, in parentheses or not.
    int String()
    {
        const char* close = std::strchr(p_ + 1, '\'');
        if (!close)
            return k_.Fail1(p_, Msg(u8"缺少对应的 ' 。"));
        if (operand_ || pending_)
            return k_.Fail1(p_, Syntax());
        CKtIndexPostfixItem item{};
        item.kind = ITEM_STRING;
        // At most 7 bytes are kept and the rest is dropped without an error; 'ABCDEFGHI' is stored
        // as ABCDEFG.
        std::memcpy(item.text, p_ + 1, std::min<size_t>(close - p_ - 1, 7));
        PushOperand(item);
        p_ = close + 1;
        return 0;
    }

    int Number()
    {
        const char* s = p_;
        bool point = false;
        for (; IsDigit(uint8_t(*p_)) || *p_ == '.'; ++p_) {
            if (*p_ == '.') {
                if (point)
                    return k_.Fail1(p_, Msg(u8"语法错误，数值格式不正确。"));
                point = true;
            }
        }
        const int length = int(p_ - s);
        // PlainNumberValue gives 0 for 32 bytes or more, so without this check an overlong number
        // would silently become zero.
        if (length >= 32)
            return k_.Fail(s, length, Msg(u8"数值太长。"));
        if (operand_)
            return k_.Fail(s, 1, Syntax());
        PushOperand(NumberItem(PlainNumberValue(s, length)));
        return 0;
    }

    // A number written from its point stands only where no operator precedes it.
    int Point()
    {
        const char* s = p_;
        if (!IsDigit(uint8_t(p_[1])))
            return k_.Fail1(IsFormulaBlank(uint8_t(p_[1])) ? p_ : p_ + 1, Syntax());
        ++p_;
        while (IsDigit(uint8_t(*p_)))
            ++p_;
        const int length = int(p_ - s);
        if (length >= 32)
            return k_.Fail(s, length, Msg(u8"数值太长。"));
        if (operand_)
            return k_.Fail(s, 1, Syntax());
        if (pending_)
            return k_.Fail(s, 1, Msg(u8"运算符使用有误。"));
        PushOperand(NumberItem(PlainNumberValue(s, length)));
        return 0;
    }

    // Handles '*' and '/' as well as the comparisons. The two-byte forms "<>", "<=" and ">=" are
    // tested first, since otherwise their first byte alone would be taken as the operator.
    int Comparison(uint8_t c)
    {
        uint8_t op = OP_EQ;
        int length = 1;
        if (c == '<' && (p_[1] == '>' || p_[1] == '=')) {
            op = p_[1] == '>' ? OP_NE : OP_LE;
            length = 2;
        } else if (c == '>' && p_[1] == '=') {
            op = OP_GE;
            length = 2;
        } else {
            op = c == '<' ? OP_LT : c == '>' ? OP_GT : c == '*' ? OP_MUL : c == '/' ? OP_DIV : OP_EQ;
        }
        if (!operand_)
            return k_.Fail(p_, length, Syntax());
        PushOperator(op);
        p_ += length;
        return 0;
    }

    // A sign stands before an operand, at the start of the expression or after
    // "(", "=", ">", "<", AND or OR.
    bool IsSign() const
    {
        const char* next = SkipBlanksAndComments(p_ + 1);
        const uint8_t n = uint8_t(*next);
        // What follows must be able to begin a name, a number or a parenthesis. A quoted string or
        // reference is not in this list, so a '+' or '-' in front of one does not count as a sign.
        if (!(n == '(' || n == '_' || IsUpper(n) || IsDigit(n) || IsDoubleByte(next)
              || (n == '.' && IsDigit(uint8_t(next[1])))))
            return false;
        if (!any_)
            return true;
        const char* base = k_.parseBase_ ? k_.parseBase_ : text_;
        const char* before = p_ > base ? SkipBlanksAndCommentsBack(p_ - 1, base) : nullptr;
        if (!before)
            return true;
        // Whole tokens are compared, so a name ending in AND, such as BAND, is not mistaken for
        // the operator. "<=", ">=" and "<>" need no entries, because looking back from their last
        // byte gives just "=" or ">".
        char token[64];
        ScanOperandBack(before, base, token);
        for (const char* word : {"(", "=", ">", "<", "AND", "OR"})
            if (!std::strcmp(token, word))
                return true;
        return false;
    }

    // A "+" sign is dropped; a "-" sign becomes 0 and a binary minus.
    int PlusMinus(uint8_t c)
    {
        const bool sign = IsSign();
        // A sign must not have an operand on its left and a binary operator must have one, so
        // equal flags are an error in either case. "A*-B" fails here: after '*' the minus is no
        // sign, and there is no operand before it.
        if (operand_ == sign)
            return k_.Fail1(p_, Syntax());
        if (!sign) {
            PushOperator(c == '+' ? OP_ADD : OP_SUB);
        } else {
            // "A=-B" becomes A 0 B - =, because the minus binds more tightly than the '=' and
            // leaves it on the stack. "-A*B" becomes 0 A B * -, which negates the product.
            if (c == '-') {
                out_.Operand(NumberItem(0));
                out_.Operator(OP_SUB);
            }
            operand_ = false;
            pending_ = true;
            any_ = true;
        }
        ++p_;
        return 0;
    }

    int Reference()
    {
        std::unique_ptr<CKtIndexRefother> ref(expr_ ? new CKtIndexRefother : nullptr);
        int used = k_.ParseReference(p_, ref.get(), skip_);
        if (used < 0)
            return -1;
        if (operand_)
            return k_.Fail1(p_, Syntax());
        CKtIndexPostfixItem item{};
        if (expr_) {
            expr_->AddReference(ref.release());
            item = IndexItem(ITEM_REFERENCE, CountRefs(expr_) - 1);
        }
        PushOperand(item);
        p_ += used;
        return 0;
    }

    CKtIndex& k_;
    const char* text_;
    const char* p_;
    CKtIndexExpression* expr_;
    PostfixBuilder& out_;
    bool skip_;
    uint8_t* future_;
    bool operand_ = false;   // the last token was an operand
    bool pending_ = false;   // an operator waits for its right operand
    bool any_ = false;       // a token was read
    int depth_ = 0;
};

// Returns the offset at which the expression stops, 0 for an empty one, or -1. A null expression
// asks for the syntax check only. The flag behind futureFlag is raised but never cleared, so a
// caller can gather it over several expressions.
int CKtIndex::ParseExpression(const char* text, CKtIndexExpression* expression, bool skipInstrumentCheck,
                              uint8_t* futureFlag)
{
    uint8_t unused = 0;
    if (!futureFlag)
        futureFlag = &unused;
    PostfixBuilder counter(nullptr);
    int end = ExpressionScanner(*this, text, nullptr, counter, skipInstrumentCheck, futureFlag).Run();
    if (end < 0 || !expression)
        return end;
    expression->Clear();
    // The second size covers the operator stack, which nested parentheses can make deeper than the
    // list of items is long.
    if (!expression->Reserve(counter.items, std::max(counter.items, counter.deepest)))
        return Fail(text, 0, Msg(u8"内存不足。"));
    PostfixBuilder filler(expression);
    // Arguments of calls go through both passes again inside this one. In MA(MA(C,5),10) the
    // innermost C is scanned four times, so scanning must have no effects beyond the expression,
    // the future flag and the error.
    end = ExpressionScanner(*this, text, expression, filler, skipInstrumentCheck, futureFlag).Run();
    if (end < 0)
        return -1;
    expression->count = filler.items;
    return end;
}

// Parses a name with its parenthesised arguments and returns the bytes used including the ')'.
// With a null node it only checks. The name is set before the arguments, so failures from there on
// go through failed, which resets a partly filled node.
int CKtIndex::ParseFunctionCall(const char* text, CKtIndexFunction* node, bool skipInstrumentCheck,
                                uint8_t* futureFlag)
{
    const char* syntax = Msg(u8"语法错误。");
    auto failed = [&](int result) {
        if (node)
            node->Reset();
        return result;
    };
    const char* s = SkipBlanksAndComments(text);
    if (!IsUpper(uint8_t(*s)) && *s != '_')
        return Fail1(s, syntax);
    const char* e = s;
    while (IsUpper(uint8_t(*e)) || IsDigit(uint8_t(*e)) || *e == '_')
        ++e;
    const int length = int(e - s);
    const char* open = SkipBlanksAndComments(e);
    if (*open != '(')
        return Fail1(open, syntax);
    CKtIndexFuncEntry entry;
    if (length >= 16 || !FindFunctionEntry(s, length, &entry))
        return Fail(s, length, Msg(u8"不支持此函数。"));
    // The same flag is passed on to the arguments, so a nested function of this kind marks the
    // whole statement.
    if (entry.flags & FUNC_FUTURE_DATA)
        *futureFlag = 1;
    if (node)
        node->SetName(s, length);

    const char* p = SkipBlanksAndComments(open + 1);
    int count = 0;
    if (*p != ')') {
        for (;;) {
            std::unique_ptr<CKtIndexFunctionParam> arg(node ? new CKtIndexFunctionParam : nullptr);
            int used = ParseExpression(p, arg.get(), skipInstrumentCheck, futureFlag);
            if (used < 0)
                return failed(-1);
            // An empty argument parses as an expression of length 0, as in "MA(,5)", so it has to
            // be refused here.
            if (used == 0)
                return failed(Fail1(p, syntax));
            // Tested only after the surplus argument has been read, so that the error can mark all
            // of it without its trailing blanks.
            if (count == entry.maxArgs) {
                const char* argEnd = p + used;
                while (argEnd > p && IsFormulaBlank(uint8_t(argEnd[-1])))
                    --argEnd;
                return failed(Fail(p, int(argEnd - p), Msg(u8"函数参数过多。")));
            }
            if (node)
                node->AddArgument(arg.release());
            ++count;
            p += used;
            if (*p == ')')
                break;
            if (*p != ',')
                return failed(Fail1(p, syntax));
            p = SkipBlanksAndComments(p + 1);
            const uint8_t c = uint8_t(*p);
            // Arguments after a comma must open with one of these bytes. A quoted string or
            // reference can therefore open only the first argument.
            if (!(IsUpper(c) || IsDigit(c) || c == '_' || c == '+' || c == '-' || c == '(' || c == '.' || IsDoubleByte(p)))
                return failed(Fail1(p, syntax));
        }
    }
    if (count < entry.minArgs)
        return failed(Fail(s, length, Msg(u8"函数缺少参数。")));
    return int(p + 1 - text);
}

// Parses "code$field" with text at the opening quote and returns the bytes through the closing
// one. Blanks and comments around either part are ignored. A null ref runs the same checks and
// stores nothing.
int CKtIndex::ParseReference(const char* text, CKtIndexRefother* ref, bool skipInstrumentCheck)
{
    const char* close = std::strchr(text + 1, '"');
    if (!close)
        return Fail1(text, Msg(u8"语法错误，无与之匹配的 \" 。"));
    const char* dollar = static_cast<const char*>(std::memchr(text + 1, '$', close - text - 1));
    if (!dollar)
        return Fail1(text, Msg(u8"语法错误，目前仅支持跨品种数据调用。"));

    const char* cs = text + 1;
    const char* ce = dollar;
    TrimSpan(&cs, &ce);
    const int codeLength = int(ce - cs);
    if (codeLength == 0)
        return Fail1(dollar, Msg(u8"语法错误，请指定需要引用数据的品种代码。"));
    auto upper = [](char c) { return ToUpperAscii(c); };
    // SH or SZ in either case followed by six digits, such as SH123456, names the exchange
    // explicitly. Other codes may have at most 6 bytes.
    bool exchangeForm = codeLength == 8 && upper(cs[0]) == 'S' && (upper(cs[1]) == 'H' || upper(cs[1]) == 'Z');
    for (int i = 2; exchangeForm && i < 8; ++i)
        exchangeForm = IsDigit(uint8_t(cs[i]));
    if (codeLength > 6 && !exchangeForm)
        return Fail(cs, codeLength, Msg(u8"语法错误，品种代码太长。"));

    FormulaHost& host = GetFormulaHost();
    uint8_t market = 255;
    char code[32] = {};
    bool found;
    const uint16_t exchange = !exchangeForm ? 0 : upper(cs[1]) == 'H' ? 1000 : 1001;
    if (exchangeForm) {
        // The two stock exchanges are named by their market ids, wherever
        // their markets stand in the table.
        market = host.FindMarketIndex(exchange);
        std::memcpy(code, cs + 2, 6);
        found = market != 255 && host.FindCodeInMarket(code, market) != nullptr;
    } else {
        for (int i = 0; i < codeLength; ++i)
            code[i] = upper(cs[i]);
        uint8_t where = 255;
        // The market found is used for the check alone. For a plain code the reference keeps
        // market 255 and exchange 0, so its user has to look the code up again.
        found = host.FindCodeFromMarket(code, &where) != nullptr;
    }
    // The lookup runs in either case, and skipInstrumentCheck only suppresses the error. A formula
    // can then be compiled while its instrument is absent; for the exchange form, exchange still
    // records which one was meant even if market is 255.
    if (!skipInstrumentCheck && !found)
        return Fail(cs, codeLength, Msg(u8"错误，指定的品种不存在。"));

    const char* fs = dollar + 1;
    const char* fe = close;
    TrimSpan(&fs, &fe);
    const int fieldLength = int(fe - fs);
    if (fieldLength == 0)
        return Fail1(dollar, Msg(u8"语法错误，请指定需要引用的数据类型。"));
    CKtIndexFuncEntry entry;
    if (!FindFunctionEntry(fs, fieldLength, &entry))
        return Fail(fs, fieldLength, Msg(u8"语法错误，指定的数据类型不存在。"));
    // Only functions that take no arguments at all can be read from another instrument, because
    // the quoted form has no place to write any.
    if (entry.maxArgs != 0)
        return Fail(fs, fieldLength, Msg(u8"语法错误，数据类型不可引用。"));
    if (ref) {
        ref->market = market;
        ref->exchange = exchange;
        // Copies the full size of the field, zero padding included, which must not exceed the 32
        // bytes of the local code.
        std::memcpy(ref->code, code, sizeof ref->code);
        ref->field = entry.impl;
    }
    return int(close + 1 - text);
}

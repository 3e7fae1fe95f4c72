// Inside the program every char string is GBK, and Chinese text in the source is
// UTF-8. The compiler keeps the two apart once Chinese literals are u8"..."
// (const char8_t[], which does not pass as const char*); this test keeps the
// part it cannot see: no plain "..." literal under src/ holds a non-ASCII byte,
// and no UTF-8 literal is handed to a printf-style call as an argument.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const kPlainRule =
    "inside the program every char string is GBK, so Chinese text in the source is written u8\"...\" "
    "(UTF-8 source text, a type that does not pass as GBK) and made GBK with u8\"...\"_gbk; "
    "a plain \"...\" holding it reaches the screen as mojibake";
const char* const kFormatRule =
    "printf-style formats and their arguments are GBK: pass u8\"...\"_gbk.c_str(), not UTF-8 source text";

struct Break {
    int line;
    std::string rule;
};

bool IdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IdentChar(char c) { return IdentStart(c) || (c >= '0' && c <= '9'); }
bool Digit(char c) { return c >= '0' && c <= '9'; }

// Finds the breaks of the rule in one C++ source text. Comments are skipped; raw
// strings, prefixes, user-defined suffixes and digit separators are lexed as C++ does.
std::vector<Break> BreaksIn(const std::string& s)
{
    static const std::set<std::string> kPrefixes = {"", "u8", "u", "U", "L"};
    // The C functions whose arguments after the format no type checks; the
    // program's own Format-style helpers take typed text and need no rule.
    static const std::set<std::string> kPrintf = {"printf", "fprintf", "sprintf", "snprintf", "vsnprintf", "vsprintf"};
    std::vector<Break> out;
    std::vector<int> printfDepths; // paren depths just inside printf-style calls
    int depth = 0, line = 1;
    std::string lastIdent;
    size_t i = 0;
    const size_t n = s.size();
    auto nonAscii = [&](size_t a, size_t b) {
        return std::any_of(s.begin() + a, s.begin() + b, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    };
    auto suffixEnd = [&](size_t j) {
        while (j < n && IdentChar(s[j]))
            ++j;
        return j;
    };
    bool chainUtf8 = false; // an earlier literal joined to this one was u8
    // A literal's body spans [a, b) and the literal, suffix included, ends at end.
    auto literal = [&](const std::string& prefix, size_t a, size_t b, size_t end, int at) {
        if (prefix.empty() && nonAscii(a, b))
            out.push_back({at, kPlainRule});
        // u8"..."_gbk is GBK text; a bare u8"..." right inside a printf-style call is not.
        // Of literals that are joined, the last one's suffix counts.
        size_t next = end;
        while (next < n && std::strchr(" \t\r\n", s[next]))
            ++next;
        const bool joined = next < n && (s[next] == '"' || s.compare(next, 3, "u8\"") == 0);
        chainUtf8 = chainUtf8 || prefix == "u8";
        if (joined)
            return;
        if (chainUtf8 && !printfDepths.empty() && printfDepths.back() == depth &&
            !(end >= 4 && s.compare(end - 4, 4, "_gbk") == 0))
            out.push_back({at, kFormatRule});
        chainUtf8 = false;
    };
    while (i < n) {
        const char c = s[i];
        if (c == '\n') {
            ++line;
            ++i;
        } else if (s.compare(i, 2, "//") == 0) {
            i = s.find('\n', i);
            if (i == std::string::npos)
                i = n;
        } else if (s.compare(i, 2, "/*") == 0) {
            size_t j = s.find("*/", i + 2);
            j = j == std::string::npos ? n : j + 2;
            line += static_cast<int>(std::count(s.begin() + i, s.begin() + j, '\n'));
            i = j;
        } else if (Digit(c) || (c == '.' && i + 1 < n && Digit(s[i + 1]))) {
            // A pp-number, digit separators included.
            ++i;
            while (i < n) {
                if ((s[i] == '+' || s[i] == '-') && std::strchr("eEpP", s[i - 1]))
                    ++i;
                else if (s[i] == '\'' && i + 1 < n && IdentChar(s[i + 1]))
                    i += 2;
                else if (IdentChar(s[i]) || s[i] == '.')
                    ++i;
                else
                    break;
            }
        } else if (IdentStart(c) || c == '"' || c == '\'') {
            size_t j = i;
            while (j < n && IdentChar(s[j]))
                ++j;
            std::string word = s.substr(i, j - i);
            const bool raw = !word.empty() && word.back() == 'R' && kPrefixes.count(word.substr(0, word.size() - 1));
            const int at = line;
            if (j < n && s[j] == '"' && raw) {
                const size_t open = s.find('(', j + 1);
                const std::string close = ")" + s.substr(j + 1, open - j - 1) + "\"";
                size_t b = s.find(close, open + 1);
                b = b == std::string::npos ? n : b;
                const size_t end = suffixEnd(std::min(n, b + close.size()));
                line += static_cast<int>(std::count(s.begin() + i, s.begin() + end, '\n'));
                literal(word.substr(0, word.size() - 1), open + 1, b, end, at);
                i = end;
            } else if (j < n && (s[j] == '"' || s[j] == '\'') && kPrefixes.count(word)) {
                const char quote = s[j];
                size_t b = j + 1;
                while (b < n && s[b] != quote && s[b] != '\n')
                    b += s[b] == '\\' ? 2 : 1;
                b = std::min(b, n);
                const size_t end = suffixEnd(std::min(n, b + 1));
                literal(word, j + 1, b, end, at);
                i = end;
            } else {
                lastIdent = word;
                i = j;
                continue;
            }
        } else if (c == '(') {
            ++depth;
            if (kPrintf.count(lastIdent))
                printfDepths.push_back(depth);
            ++i;
        } else if (c == ')') {
            if (!printfDepths.empty() && printfDepths.back() == depth)
                printfDepths.pop_back();
            --depth;
            ++i;
        } else {
            ++i;
        }
        if (!IdentChar(c) && c != ' ' && c != '\t' && c != '\n')
            lastIdent.clear();
    }
    return out;
}

std::vector<int> Lines(const std::string& source)
{
    std::vector<int> lines;
    for (const Break& b : BreaksIn(source))
        lines.push_back(b.line);
    return lines;
}

TEST(SourceTextRuleTest, FindsPlainChineseLiteralsOnly)
{
    struct Case {
        const char* name;
        std::string source;
        std::vector<int> lines;
    };
    const Case cases[] = {
        {"plain literal", "f(\"取消\");", {1}},
        {"plain raw literal", "f(R\"x(取)x\");", {1}},
        {"plain char literal", "char c = '\xB0';", {1}},
        {"second of two lines", "a = \"ok\";\nb = \"确定\"_x;", {2}},
        {"UTF-8 source text", "f(u8\"取消\"); g(u8\"取消\"_gbk); h(u8R\"(取)\");", {}},
        {"wide and UTF-16", "f(L\"取\", u\"取\", U\"取\");", {}},
        {"escaped bytes", "f(\"\\xC8\\xA1\");", {}},
        {"line comment", "f(); // \"取消\"\n", {}},
        {"block comment", "/* \"取消\"\n \"确定\" */ f(\"\xE5\");", {2}},
        {"quote inside a string", "f(\"a\\\"b\", \"中\");", {1}},
        {"digit separator", "int x = 1'000; f(\"中\");", {1}},
        {"raw string over lines", "f(R\"(a\nb)\", \"中\");", {2}},
        {"identifier ending in R", "FOOR(\"中\");", {1}},
        {"format argument", "std::snprintf(b, n, \"%s\", u8\"买\");", {1}},
        {"format text", "std::snprintf(b, n, u8\"%s手\"_gbk.c_str(), c ? u8\"买\"_gbk.c_str() : s);", {}},
        {"converted inside the call", "snprintf(b, n, \"%s\", GbkLiteral(u8\"买\").c_str());", {}},
        {"after the call", "snprintf(b, n, \"%s\", x); f(u8\"买\");", {}},
        {"joined format", "snprintf(b, n, u8\"买\"\n u8\"%d\"_gbk.c_str(), 1);", {}},
        {"joined argument", "snprintf(b, n, \"%s%s\", u8\"买\" \"s\", u8\"x\");", {1, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Lines(c.source), c.lines) << c.name;
}

TEST(SourceTextRuleTest, NoPlainChineseLiteralUnderSrc)
{
    // Tests compare the program's text through GbkToUtf8 and may write expectations
    // as plain UTF-8; the peers under tools/ speak their outside world's encodings.
    // Only src/ is the program.
    const std::filesystem::path top = std::filesystem::path(KT_SOURCE_DIR) / "src";
    ASSERT_TRUE(std::filesystem::is_directory(top)) << top;
    std::ostringstream report;
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(top)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h"))
            continue;
        ++files;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        for (const Break& b : BreaksIn(text.str()))
            report << std::filesystem::relative(entry.path(), KT_SOURCE_DIR).string() << ":" << b.line << ": " << b.rule
                   << "\n";
    }
    EXPECT_GT(files, 100);
    EXPECT_TRUE(report.str().empty()) << report.str();
}

} // namespace

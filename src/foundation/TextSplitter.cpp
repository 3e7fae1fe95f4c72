/*
 * Splits a text in one pass over its bytes, carrying the piece being built and the open quote
 * character. The order of the tests matters: double-byte characters come first, then escaped
 * quotes, then quoted text, and delimiters last.
 */
#include "foundation/TextSplitter.h"

namespace {

bool IsQuote(char c)
{
    return c == '"' || c == '\'';
}

// A GBK double-byte character. Its trail byte may be '\\', '|', '@' and other
// ASCII bytes from 0x40 on, which must not act on their own.
bool IsGbkPair(char lead, char trail)
{
    const auto a = static_cast<unsigned char>(lead), b = static_cast<unsigned char>(trail);
    return a >= 0x81 && a <= 0xFE && b >= 0x40 && b <= 0xFE && b != 0x7F;
}

}  // namespace

bool SplitText(std::string_view text, std::string_view delimiters, std::vector<std::string>& pieces)
{
    std::string piece;
    char quote = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool hasNext = i + 1 < text.size();
        if (hasNext && IsGbkPair(c, text[i + 1])) {
            piece += c;
            piece += text[++i];
        } else if (c == '\\' && hasNext && (quote != 0 ? text[i + 1] == quote : IsQuote(text[i + 1]))) {
            // Drops the backslash and keeps the quote. Inside quotes this works just for the quote
            // character that is open; before anything else a backslash is ordinary text.
            piece += text[++i];
        } else if (quote != 0) {
            if (c == quote)
                quote = 0;
            else
                piece += c;
        } else if (IsQuote(c)) {
            // The piece goes on through the quotes: with a comma as delimiter, a"b,c"d gives the
            // one piece ab,cd.
            quote = c;
        } else if (delimiters.find(c) != std::string_view::npos) {
            if (!piece.empty())
                pieces.push_back(std::move(piece));
            // A moved-from string has no specified content, so it is emptied before reuse.
            piece.clear();
        } else {
            piece += c;
        }
    }
    // The last piece is kept even when its quote was not closed and the result is false.
    if (!piece.empty())
        pieces.push_back(std::move(piece));
    return quote == 0;
}

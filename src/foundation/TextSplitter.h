// The program's one text splitter: settings lists, download lists, option
// codes, date-times and status-bar slots all go through it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Appends the non-empty pieces of text, separated by any byte of delimiters,
// to pieces (which is not emptied first). A piece may be quoted in part or in
// whole with '"' or '\''; inside quotes delimiters are ordinary characters,
// and a backslash before a quote character keeps that quote in the piece.
// A GBK double-byte character is never split or taken for a delimiter or a
// backslash. False when the text ended inside a quote.
bool SplitText(std::string_view text, std::string_view delimiters, std::vector<std::string>& pieces);

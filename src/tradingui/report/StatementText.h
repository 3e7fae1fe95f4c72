// Text helpers the statement readers share. Blanks are the bytes 1 to 32.
#pragma once

#include <string>
#include <string_view>

// The source without any blank; the length written. dst holds strlen(src)+1.
int RemoveBlanks(char* dst, const char* src);
// Each run of blanks becomes one separator. dst holds strlen(src)+1.
void CollapseBlanks(char separator, char* dst, const char* src);
// len characters of src from start, without terminator when src is longer;
// a four-character source copies " " for start 2 or 4.
void CopySubstring(char* dst, const char* src, int start, int len);

// Copies as much of s as fits and terminates: longer columns are cut.
void PutText(char* dst, int size, std::string_view s);
template <int N>
void PutText(char (&dst)[N], std::string_view s)
{
    PutText(dst, N, s);
}

bool StartsWith(std::string_view line, std::string_view marker);
bool Contains(std::string_view line, std::string_view marker);
std::string_view TextOf(const char* fixed, int size);

// The line split at blanks; empty pieces are dropped.
std::string_view PieceAt(std::string_view line, int index);

// A statement's number at the start of text, after blanks: an optional sign,
// decimal digits with an optional point and exponent. "nan", "inf", hex and
// values beyond a double's range are no number: 0 is returned and value is
// untouched; else the characters read.
size_t ReadStatementNumber(std::string_view text, double& value);
// The number text starts with, or 0.
double StatementNumber(std::string_view text);

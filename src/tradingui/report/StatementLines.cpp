/*
 * Hands out a file's trimmed, non-empty lines one at a time. ReadRaw collects the bytes up to a
 * newline; Next blanks a leading dot if asked, trims, and goes on to the next line when nothing is
 * left. The file opens in the constructor and is closed as soon as Next returns false.
 */
#include "tradingui/report/StatementLines.h"

#include "foundation/FileHelpers.h"
#include "platform/Path.h"

#include <vector>

namespace {
constexpr int kEmptyLinesToEnd = 50;
}

// Paths are program paths ("..\\user\\x.txt"), as the trading library gives them.
StatementLines::StatementLines(const char* path, int limit, bool dotIsBlank)
    : file_(std::fopen(OsPath(path).c_str(), "rb")), limit_(limit), dotIsBlank_(dotIsBlank)
{
}

StatementLines::~StatementLines()
{
    Close();
}

void StatementLines::Close()
{
    // Closing twice does no harm, as the destructor also runs after Next has closed the file.
    if (file_ != nullptr)
        std::fclose(file_);
    file_ = nullptr;
}

// False at the end of the file or once a line overflowed the buffer.
bool StatementLines::ReadRaw(std::string& line)
{
    line.clear();
    if (file_ == nullptr || failed_)
        return false;
    int c = std::fgetc(file_);
    if (c == EOF)
        return false;
    // A last line without a newline is still returned, since EOF ends it like '\n'.
    while (c != EOF && c != '\n') {
        line.push_back(char(c));
        // With limit 4, three characters pass and a fourth ends the reading for good.
        if (int(line.size()) >= limit_) {
            failed_ = true;
            line.clear();
            return false;
        }
        c = std::fgetc(file_);
    }
    return true;
}

bool StatementLines::Next(std::string& line)
{
    std::vector<char> buf;
    for (int empty = 0; empty < kEmptyLinesToEnd;) {
        if (!ReadRaw(line)) {
            Close();
            return false;
        }
        if (dotIsBlank_ && !line.empty() && line[0] == '.')
            line[0] = ' ';
        buf.assign(line.begin(), line.end());
        buf.push_back('\0');
        TrimSpaces(buf.data());
        line.assign(buf.data());
        if (!line.empty())
            return true;
        // The count starts again with each call, so a non-empty line resets it.
        ++empty;
    }
    Close();
    return false;
}

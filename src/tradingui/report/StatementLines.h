// Reads a statement file line by line as the readers expect: trimmed lines,
// empty lines skipped, and the end after 50 empty lines in a row, at the end
// of the file, or at a line too long for the reader's buffer.
#pragma once

#include <cstdio>
#include <string>

class StatementLines {
public:
    // limit counts the line and its terminator, as the reader's buffer does.
    StatementLines(const char* path, int limit, bool dotIsBlank);
    ~StatementLines();
    StatementLines(const StatementLines&) = delete;
    StatementLines& operator=(const StatementLines&) = delete;

    bool IsOpen() const { return file_ != nullptr; }
    // The next non-empty line; false when the reading ends.
    bool Next(std::string& line);
    void Close();

private:
    bool ReadRaw(std::string& line);

    FILE* file_ = nullptr;
    int limit_;
    bool dotIsBlank_;
    bool failed_ = false;
};

// The per-investor cache of fetched settlement statements: one file per
// date, a little-endian 32-bit text length followed by one zlib stream.
// Only a file that expands to exactly its stated length counts; anything
// else is a miss, fetched again and replaced.
#pragma once

#include <string>

class SettleCache {
public:
    // Larger claims are taken for damage, not statements.
    static constexpr unsigned kMaxStatementBytes = 16u << 20;

    // "<userFolder><investor>/settle/<date>"; userFolder ends with '/'.
    static std::string PathOf(const std::string& userFolder, const std::string& investor, const std::string& date);
    // The statement text; false on a miss.
    static bool Load(const std::string& cachePath, std::string& text);
    // Writes the working statement file from the cache; false (target
    // untouched) on a miss.
    static bool Expand(const std::string& cachePath, const std::string& target);
    // Stores a statement file, replacing the cache file by rename. An empty
    // or unreadable statement is never cached.
    static bool Store(const std::string& statementPath, const std::string& cachePath);
};

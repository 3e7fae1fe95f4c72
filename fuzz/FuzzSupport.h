// What every fuzz target shares: a throw-away program installation as the
// working folder, seeds written by code into an empty corpus folder, and the
// standard market table of the tests for decoders that need markets.
//
// A target defines LLVMFuzzerTestOneInput, FuzzSeeds and FuzzSetUp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The target's seeds: small, valid inputs that reach deep into the decoder.
std::vector<std::string> FuzzSeeds();
// Runs once, in bin/ of the installation, before the first input.
void FuzzSetUp();

// The installation's root (bin/, cfg/, user/ below it).
const std::string& FuzzRoot();
// Writes bytes to a file below the root, replacing it; folders are made.
void FuzzWrite(const std::string& rel, const void* data, size_t size);
inline void FuzzWrite(const std::string& rel, const std::string& bytes) { FuzzWrite(rel, bytes.data(), bytes.size()); }

// The tests' standard market table, loaded offline (user folder "..\user\");
// change runs after the table is written and before it is read.
void LoadStandardMarkets(const std::function<void()>& change = {});

// Little-endian builders for seeds.
class SeedBytes {
public:
    SeedBytes& u8(uint32_t v)
    {
        s_.push_back(static_cast<char>(v));
        return *this;
    }
    SeedBytes& u16(uint32_t v) { return u8(v).u8(v >> 8); }
    SeedBytes& u32(uint32_t v) { return u16(v).u16(v >> 16); }
    SeedBytes& text(const std::string& t, size_t width)
    {
        std::string f = t;
        f.resize(width, '\0');
        s_ += f;
        return *this;
    }
    SeedBytes& raw(const std::string& t)
    {
        s_ += t;
        return *this;
    }
    operator std::string() const { return s_; }

private:
    std::string s_;
};

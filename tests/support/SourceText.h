// Tests write expected texts as plain UTF-8 literals; the program's own UTF-8
// source text is u8"...", a type of its own. This reads one as the other.
#pragma once

#include <string>

inline std::string Utf8(const char8_t* text) { return text ? reinterpret_cast<const char*>(text) : ""; }

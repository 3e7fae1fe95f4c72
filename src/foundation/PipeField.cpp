/*
 * Cuts one field off a text per call; passing the returned pointer back in reads the next field.
 */
#include "foundation/PipeField.h"

#include <algorithm>
#include <cstring>

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
} // namespace

const char* ReadPipeField(const char* source, char* buffer, int size) {
    const char* end = std::strchr(source, '|');
    if (!end) end = source + std::strlen(source);
    if (size > 0) {
        // The length limit applies before trimming, so leading blanks use it up: "  abc|" with
        // size 4 gives "a".
        size_t n = std::min<size_t>(end - source, size_t(size) - 1);
        while (n > 0 && IsBlank(*source)) ++source, --n;
        while (n > 0 && IsBlank(source[n - 1])) --n;
        std::memcpy(buffer, source, n);
        buffer[n] = '\0';
    }
    return *end == '|' ? end + 1 : end;
}

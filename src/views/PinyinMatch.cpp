/*
 * Matches typed ASCII letters against GBK names by pinyin initial, and tests prefixes without
 * regard to case. MatchPinyin cuts the name into one-byte and two-byte units and slides the text
 * along them. For a Chinese character it asks PinyinInitial for the level-1 range and PinyinLevel2
 * for the extra characters that the settings list per letter. Until a PinyinLevel2 is loaded, only
 * the ranges and full-width capitals count.
 */
#include "views/PinyinMatch.h"

#include "foundation/ConfigureMgr.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Level-1 GB2312 characters are ordered by pinyin: each initial covers the
// codes from its start up to the next letter's start. I, U and V share the
// next letter's start and so cover nothing.
constexpr uint16_t kStarts[27] = {
    0xB0A1, 0xB0C5, 0xB2C1, 0xB4EE, 0xB6EA, 0xB7A2, 0xB8C1, 0xB9FE, 0xBBF7, 0xBBF7, 0xBFA6, 0xC0AC, 0xC2E8, 0xC4C3,
    0xC5B6, 0xC5BE, 0xC6DA, 0xC8BB, 0xC8F6, 0xCBFA, 0xCDDA, 0xCDDA, 0xCDDA, 0xCEF4, 0xD1B9, 0xD4D1, 0xD7F9,
};
constexpr int kSettingsKind = 4;
// An odd limit: 511 bytes give 255 whole pairs, and the last byte stays unpaired.
constexpr size_t kValueLimit = 511;

char UpperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// One position of a name: both bytes of a two-byte character, or an upper-cased letter or a digit
// in first.
struct Unit {
    uint8_t first;
    uint8_t second; // 0 for a one-byte unit
};

} // namespace

void PinyinLevel2::Clear()
{
    std::memset(chars, 0, sizeof chars);
    std::memset(counts, 0, sizeof counts);
    loaded = 0;
}

// Replaces the letter's list, so a second call does not add to the first. loaded only rises here;
// Clear alone takes it back to 0.
void PinyinLevel2::SetLetter(int letter, const char* value)
{
    if (letter < 0 || letter >= 26 || !value)
        return;
    counts[letter] = 0;
    const size_t n = std::min(std::strlen(value), kValueLimit);
    for (size_t i = 0; i + 1 < n; i += 2) {
        const uint8_t hi = static_cast<uint8_t>(value[i]);
        const uint8_t lo = static_cast<uint8_t>(value[i + 1]);
        if (hi < 0xA0 || lo < 0xA0)
            continue;
        if (counts[letter] >= kPerLetter)
            break;
        chars[letter][counts[letter]][0] = hi;
        chars[letter][counts[letter]][1] = lo;
        ++counts[letter];
        loaded = 1;
    }
}

void PinyinLevel2::Load()
{
    Clear();
    ConfigureMgr* cfg = ConfigureMgr::Instance();
    for (int letter = 0; letter < 26; ++letter) {
        const std::string key(1, static_cast<char>('A' + letter));
        SetLetter(letter, cfg->GetString(kSettingsKind, "PYLEVEL2", key, "").c_str());
    }
}

bool PinyinLevel2::Holds(int letter, uint8_t hi, uint8_t lo) const
{
    for (int i = 0; i < counts[letter]; ++i)
        if (chars[letter][i][0] == hi && chars[letter][i][1] == lo)
            return true;
    return false;
}

// Where two starts are equal the earlier letter's range is empty: 0xBBF7 fails for I (8), whose
// range ends where it begins, and gives J (9).
int PinyinInitial(uint8_t hi, uint8_t lo)
{
    const uint16_t code = static_cast<uint16_t>(hi << 8 | lo);
    for (int letter = 0; letter < 26; ++letter)
        if (code >= kStarts[letter] && code < kStarts[letter + 1])
            return letter;
    return -1;
}

bool MatchPinyin(const char* name, const char* text, const PinyinLevel2& level2)
{
    if (!name || !text || !*name || !*text)
        return false;
    bool anyLetter = false;
    for (const char* t = text; *t; ++t) {
        if (static_cast<uint8_t>(*t) >= 0x80)
            return false;
        anyLetter |= IsLetter(*t);
    }
    if (!anyLetter)
        return false;

    Unit units[64];
    int count = 0;
    for (const char* p = name; *p && count < 64;) {
        const uint8_t c = static_cast<uint8_t>(*p);
        if (c >= 0xA0) {
            // A lead byte at the very end has no partner; stopping here keeps p from stepping over
            // the terminator.
            if (!p[1])
                break;
            units[count++] = {c, static_cast<uint8_t>(p[1])};
            p += 2;
            continue;
        }
        if (IsLetter(*p))
            units[count++] = {static_cast<uint8_t>(UpperAscii(*p)), 0};
        else if (*p >= '0' && *p <= '9')
            units[count++] = {c, 0};
        ++p;
    }

    const int len = static_cast<int>(std::strlen(text));
    for (int s = 0; s + len <= count; ++s) {
        bool all = true;
        for (int k = 0; k < len && all; ++k) {
            const char t = text[k];
            const Unit& u = units[s + k];
            // A dot takes any one unit, but text without a single letter was turned away above, so
            // "." alone matches nothing.
            if (t == '.')
                continue;
            if (IsLetter(t) && u.first >= 0xA0) {
                const int letter = UpperAscii(t) - 'A';
                // 0xA3 leads the full-width capitals: a typed b is letter 1 and so also takes 0xA3
                // 0xC2.
                all = PinyinInitial(u.first, u.second) == letter ||
                      (u.first == 0xA3 && u.second == 0xC1 + letter) ||
                      (level2.loaded && level2.Holds(letter, u.first, u.second));
                continue;
            }
            all = static_cast<uint8_t>(UpperAscii(t)) == u.first;
        }
        if (all)
            return true;
    }
    return false;
}

// Empty text is a prefix of everything; a candidate that ends before text does not match.
bool IsPrefixNoCase(const char* candidate, const char* text)
{
    for (; *text; ++candidate, ++text) {
        if (!*candidate || UpperAscii(*candidate) != UpperAscii(*text))
            return false;
    }
    return true;
}

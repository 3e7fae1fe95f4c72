// Matching typed letters against Chinese names by the pinyin initials of
// their characters, and the case-blind prefix test of the wizard and the
// block member editor.
#pragma once

#include <cstdint>

// Setting.ini [PYLEVEL2]: level-2 characters (not ordered by pinyin) that a
// letter also matches, at most 16 per letter.
struct PinyinLevel2 {
    static constexpr int kPerLetter = 16;
    uint8_t chars[26][kPerLetter][2] = {};
    uint8_t counts[26] = {};
    uint8_t loaded = 0; // 1 once any character was stored

    void Clear();
    // Reads the section of the settings file.
    void Load();
    // Takes one letter's value as the settings hold it (GBK).
    void SetLetter(int letter, const char* value);
    bool Holds(int letter, uint8_t hi, uint8_t lo) const;
};

// True when text (ASCII, letters, digits and '.') matches a run of name's
// characters by their initials.
bool MatchPinyin(const char* name, const char* text, const PinyinLevel2& level2);
// The letter (0 for A) whose range of level-1 characters holds the
// character, or -1.
int PinyinInitial(uint8_t hi, uint8_t lo);
// candidate starts with text, ASCII letters compared without case.
bool IsPrefixNoCase(const char* candidate, const char* text);

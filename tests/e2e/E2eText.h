// The numbers of the program's screen, read by their glyphs: each glyph is
// drawn here through the same platform layer, font and colour as the program
// draws it, and a text is read only where every pixel agrees.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace e2etext {

struct Pixels {
    int w = 0, h = 0;
    std::vector<uint32_t> px; // 0xRRGGBB
    uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};

struct Font {
    std::string face;
    int pixels = 12;
    int weight = 400;
};

// The words of one line of text inside the rectangle (inked columns closer
// than a few pixels make a word), each read as digits, '.', ':', '+', '-'
// and '%', joined by one space. False, with the place and the reason in
// `error`, when a glyph matches none of them or more than one.
bool ReadLine(const Pixels& img, int x, int y, int w, int h, const Font& font, std::string& text,
              std::string& error);

// Draws known texts (signs, decimal points, colours) and reads them back,
// and one glyph outside the set, which must not be read; 0 when all hold.
int SelfCheck(const Font& font);

} // namespace e2etext

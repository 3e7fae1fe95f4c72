#include "E2eText.h"

#include "platform/App.h"
#include "platform/Gdi.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <tuple>

namespace e2etext {

namespace {

constexpr char kGlyphs[] = "0123456789.:+-%";
// Inked columns at least this far apart belong to two words: within a number
// no two glyphs stand that far apart in a font of a usual size.
constexpr int kWordGap = 7;
// Channels may differ by this much: the same drawing on the screen and here.
constexpr int kTolerance = 2;

void EnsurePlatform()
{
    static const bool ready = [] {
        static char name[] = "e2e-x";
        static char* argv[] = {name, nullptr};
        PlatformInit(1, argv);
        return true;
    }();
    (void)ready;
}

COLORREF Ref(uint32_t rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

int Channel(uint32_t c, int i) { return static_cast<int>((c >> (16 - 8 * i)) & 0xFF); }

int Distance(uint32_t a, uint32_t b)
{
    int most = 0;
    for (int i = 0; i < 3; ++i)
        most = std::max(most, std::abs(Channel(a, i) - Channel(b, i)));
    return most;
}

// A text as the program draws it on a background: TextOut at (margin, 0).
struct Drawn {
    Pixels img;
    int inkLeft = -1, inkRight = -1;
};

Drawn Draw(const std::string& s, const Font& f, uint32_t ink, uint32_t bg)
{
    using Key = std::tuple<std::string, uint32_t, uint32_t>;
    static std::map<Key, Drawn> drawn;
    const Key key{s, ink, bg};
    if (auto it = drawn.find(key); it != drawn.end())
        return it->second;
    EnsurePlatform();
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFont(-f.pixels, 0, 0, 0, f.weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, FF_SWISS, f.face.c_str());
    HGDIOBJ oldFont = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32(dc, s.c_str(), static_cast<int>(s.size()), &size);
    const int margin = f.pixels;
    Drawn d;
    d.img.w = static_cast<int>(size.cx) + 2 * margin;
    d.img.h = std::max<int>(static_cast<int>(size.cy), f.pixels) + 2;
    HBITMAP bitmap = CreateCompatibleBitmap(dc, d.img.w, d.img.h);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HBRUSH brush = CreateSolidBrush(Ref(bg));
    const RECT all{0, 0, d.img.w, d.img.h};
    FillRect(dc, &all, brush);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, Ref(ink));
    TextOut(dc, margin, 0, s.c_str(), static_cast<int>(s.size()));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = d.img.w;
    info.bmiHeader.biHeight = -d.img.h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    d.img.px.resize(static_cast<size_t>(d.img.w) * d.img.h);
    GetDIBits(dc, bitmap, 0, static_cast<UINT>(d.img.h), d.img.px.data(), &info, DIB_RGB_COLORS);
    SelectObject(dc, oldBitmap);
    SelectObject(dc, oldFont);
    DeleteObject(brush);
    DeleteObject(bitmap);
    DeleteObject(font);
    DeleteDC(dc);
    for (uint32_t& p : d.img.px)
        p &= 0xFFFFFF;
    for (int x = 0; x < d.img.w; ++x)
        for (int y = 0; y < d.img.h; ++y)
            if (Distance(d.img.at(x, y), bg) > kTolerance) {
                if (d.inkLeft < 0)
                    d.inkLeft = x;
                d.inkRight = x;
                break;
            }
    return drawn[key] = d;
}

struct Box {
    int x0, y0, x1, y1; // inclusive
};

// Whether the drawing, its rightmost ink on column `right` and its top on row
// `top`, shows in the box of the screen as it is there: every pixel of the
// box's columns from the drawing's first ink on agrees.
bool Agrees(const Pixels& img, const Box& box, const Drawn& d, int right, int top, uint32_t bg)
{
    if (d.inkRight < 0)
        return false;
    const int dx = right - d.inkRight;
    const int left = d.inkLeft + dx;
    if (left < box.x0)
        return false;
    for (int x = left; x <= right; ++x)
        for (int y = box.y0; y <= box.y1; ++y) {
            const int sx = x - dx, sy = y - top;
            const uint32_t want = sx >= 0 && sx < d.img.w && sy >= 0 && sy < d.img.h ? d.img.at(sx, sy) : bg;
            if (Distance(want, img.at(x, y)) > kTolerance)
                return false;
        }
    return true;
}

// Reads one word in one ink: from its right end, the one glyph that, put
// before what is read so far, draws what the screen shows, until the word's
// ink is read.
bool ReadWordIn(const Pixels& img, const Box& box, const Font& font, uint32_t bg, uint32_t ink, int& top,
                std::string& word, std::string& error)
{
    const std::string where = "at x " + std::to_string(box.x0) + ".." + std::to_string(box.x1) + ", y " +
                              std::to_string(box.y0) + ".." + std::to_string(box.y1);
    word.clear();
    // Every glyph puts ink left of the ink read so far: a word ends within its width.
    for (int glyphs = 0; glyphs <= box.x1 - box.x0; ++glyphs) {
        std::string found;
        int foundTop = top;
        for (const char* g = kGlyphs; *g; ++g) {
            const std::string candidate = *g + word;
            const Drawn d = Draw(candidate, font, ink, bg);
            // The line's baseline comes from its first glyph read; later ones keep it.
            const int from = top == INT_MIN ? box.y0 - d.img.h : top, to = top == INT_MIN ? box.y1 : top;
            for (int t = from; t <= to; ++t)
                if (Agrees(img, box, d, box.x1, t, bg)) {
                    if (!found.empty()) {
                        error = "both '" + found.substr(0, 1) + "' and '" + std::string(1, *g) + "' fit before \"" +
                                word + "\" " + where;
                        return false;
                    }
                    found = candidate;
                    foundTop = t;
                    break;
                }
        }
        if (found.empty()) {
            error = "a glyph " + where + " is none of \"" + kGlyphs + "\"" +
                    (word.empty() ? std::string() : " (read \"" + word + "\" right of it)");
            return false;
        }
        word = found;
        top = foundTop;
        const Drawn d = Draw(word, font, ink, bg);
        if (d.inkLeft + (box.x1 - d.inkRight) <= box.x0)
            return true;
    }
    error = "no end to the word " + where;
    return false;
}

// Reads one word. Its ink is the pixel farthest from the background, which a
// glyph's stem covers whole; a word of curves alone ("6") may never reach it,
// so that pixel carried on away from the background to the end of a channel's
// range is tried too, and, for an ink short of that end (green 0x00E600), the
// pixel carried as far as each lone glyph's own densest pixel falls short of
// its ink.
bool ReadWord(const Pixels& img, const Box& box, const Font& font, uint32_t bg, int& top, std::string& word,
              std::string& error)
{
    uint32_t ink = bg;
    for (int x = box.x0; x <= box.x1; ++x)
        for (int y = box.y0; y <= box.y1; ++y)
            if (Distance(img.at(x, y), bg) > Distance(ink, bg))
                ink = img.at(x, y);
    double reach = 1e9;
    for (int i = 0; i < 3; ++i) {
        const int from = Channel(bg, i), step = Channel(ink, i) - from;
        if (step != 0)
            reach = std::min(reach, double(step > 0 ? 255 - from : -from) / step);
    }
    uint32_t full = 0;
    for (int i = 0; i < 3; ++i) {
        const double c = Channel(bg, i) + (Channel(ink, i) - Channel(bg, i)) * reach;
        full |= static_cast<uint32_t>(std::clamp(static_cast<int>(c + 0.5), 0, 255)) << (16 - 8 * i);
    }
    const int before = top;
    if (ReadWordIn(img, box, font, bg, ink, top, word, error))
        return true;
    if (full == ink)
        return false;
    const std::string first = error;
    top = before;
    error.clear();
    if (ReadWordIn(img, box, font, bg, full, top, word, error))
        return true;
    std::set<uint32_t> tried{ink, full};
    for (const char* g = kGlyphs; *g; ++g) {
        const Drawn white = Draw(std::string(1, *g), font, 0xFFFFFF, 0);
        int peak = 0;
        for (uint32_t p : white.img.px)
            peak = std::max(peak, Channel(p, 1));
        if (peak == 0 || peak == 255)
            continue;
        uint32_t carried = 0;
        for (int i = 0; i < 3; ++i) {
            const double c = Channel(bg, i) + (Channel(ink, i) - Channel(bg, i)) * 255.0 / peak;
            carried |= static_cast<uint32_t>(std::clamp(static_cast<int>(c + 0.5), 0, 255)) << (16 - 8 * i);
        }
        if (!tried.insert(carried).second)
            continue;
        top = before;
        error.clear();
        if (ReadWordIn(img, box, font, bg, carried, top, word, error))
            return true;
    }
    top = before;
    error = first;
    return false;
}

} // namespace

bool ReadLine(const Pixels& img, int x, int y, int w, int h, const Font& font, std::string& text, std::string& error)
{
    text.clear();
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(img.w, x + w) - 1, y1 = std::min(img.h, y + h) - 1;
    if (x1 < x0 || y1 < y0) {
        error = "the rectangle lies outside the screen";
        return false;
    }
    // The background: the rectangle's commonest colour.
    std::map<uint32_t, int> colours;
    for (int cx = x0; cx <= x1; ++cx)
        for (int cy = y0; cy <= y1; ++cy)
            ++colours[img.at(cx, cy)];
    const uint32_t bg =
        std::max_element(colours.begin(), colours.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    std::vector<bool> inked(static_cast<size_t>(x1 - x0 + 1), false);
    for (int cx = x0; cx <= x1; ++cx)
        for (int cy = y0; cy <= y1 && !inked[cx - x0]; ++cy)
            inked[cx - x0] = Distance(img.at(cx, cy), bg) > kTolerance;
    int top = INT_MIN;
    for (int cx = x0; cx <= x1;) {
        if (!inked[cx - x0]) {
            ++cx;
            continue;
        }
        int end = cx, gap = 0;
        for (int c = cx; c <= x1 && gap < kWordGap; ++c) {
            if (inked[c - x0]) {
                end = c;
                gap = 0;
            } else {
                ++gap;
            }
        }
        std::string word;
        if (!ReadWord(img, Box{cx, y0, end, y1}, font, bg, top, word, error))
            return false;
        text += (text.empty() ? "" : " ") + word;
        cx = end + 1;
    }
    return true;
}

int SelfCheck(const Font& font)
{
    // Texts of the tick list, the quote page and the tickers, in their colours.
    const std::vector<std::pair<std::string, uint32_t>> texts = {
        {"21:07   71950   17   +2", 0xE0E0E0}, {"-55.97   3306.60", 0x00E600}, {"+171.05   7.15%", 0xFF3C3C},
        {"0.5   -1   11   +0", 0xFFFFFF},       {"1010.01   4", 0xFFFF00}, {"21:05   72160   6   +2", 0xFF3C3C},
        {"6   30   8", 0x00E600},
    };
    int failed = 0;
    for (const auto& [drawn, colour] : texts) {
        // Spaces keep the words apart; the reader gives one.
        std::string want = drawn;
        for (size_t at; (at = want.find("  ")) != std::string::npos;)
            want.erase(at, 1);
        const Drawn d = Draw(drawn, font, colour, 0);
        std::string got, error;
        // Placed off the drawing's origin, as a line of a larger screen.
        Pixels screen;
        screen.w = d.img.w + 13;
        screen.h = d.img.h + 7;
        screen.px.assign(static_cast<size_t>(screen.w) * screen.h, 0);
        for (int y = 0; y < d.img.h; ++y)
            for (int x = 0; x < d.img.w; ++x)
                screen.px[static_cast<size_t>(y + 5) * screen.w + x + 9] = d.img.at(x, y);
        if (!ReadLine(screen, 0, 0, screen.w, screen.h, font, got, error) || got != want) {
            std::fprintf(stderr, "e2e-x textcheck: \"%s\" read as \"%s\" %s\n", want.c_str(), got.c_str(), error.c_str());
            ++failed;
        }
    }
    // A letter is no glyph of a number: the reader says so instead of guessing.
    const Drawn d = Draw("7a5", font, 0xFFFFFF, 0);
    std::string got, error;
    if (ReadLine(d.img, 0, 0, d.img.w, d.img.h, font, got, error) || error.find("none of") == std::string::npos) {
        std::fprintf(stderr, "e2e-x textcheck: \"7a5\" read as \"%s\" (%s)\n", got.c_str(), error.c_str());
        ++failed;
    }
    return failed ? 1 : 0;
}

} // namespace e2etext

// Draws the program's skins: skin/<layout>/<skin>/ with skin.ini and every
// bitmap the frame reads, for layouts 0 and 1 with two colour themes each,
// the program icon kestico.ico and the account report's chart background
// images/Sample.bmp. Usage: kt_skingen <program folder>.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Eight bits a channel, with no alpha. WriteIcon works out transparency on its own, and the
// tool-bar strip uses kMask for it.
struct Rgb {
    uint8_t r, g, b;
};

// Blends each channel on its own and rounds: t = 0 gives a, t = 1 gives b. Halfway between {28,
// 58, 98} and {12, 30, 56} is {20, 44, 77}. t must stay within 0 to 1, or a channel can leave the
// byte range and wrap in the cast.
Rgb Mix(Rgb a, Rgb b, double t)
{
    auto m = [t](uint8_t x, uint8_t y) { return static_cast<uint8_t>(std::lround(x + (y - x) * t)); };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

// A COLORREF as skin.ini stores it: red in the low byte.
unsigned Ref(Rgb c) { return c.r | (c.g << 8) | (c.b << 16); }

// An image in memory, stored row by row from the top. Every drawing method ends in Set, which
// drops pixels outside the image, so a shape may run over an edge. Rectangles and straight strokes
// exclude their far edge x1 or y1, while Line includes both end points.
class Canvas {
public:
    Canvas(int w, int h, Rgb fill) : w_(w), h_(h), px_(static_cast<size_t>(w * h), fill) {}
    int W() const { return w_; }
    int H() const { return h_; }
    void Set(int x, int y, Rgb c)
    {
        if (x >= 0 && y >= 0 && x < w_ && y < h_)
            px_[static_cast<size_t>(y * w_ + x)] = c;
    }
    // Unlike Set this does not check the range; x and y must lie inside the image.
    Rgb Get(int x, int y) const { return px_[static_cast<size_t>(y * w_ + x)]; }
    // Covers x0 to x1 - 1 and y0 to y1 - 1, so areas that share an edge value neither overlap nor
    // leave a gap. An empty or reversed range draws nothing.
    void Fill(int x0, int y0, int x1, int y1, Rgb c)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                Set(x, y, c);
    }
    void VGradient(int x0, int y0, int x1, int y1, Rgb top, Rgb bottom)
    {
        // Dividing by the row count less one makes the last row exactly the bottom colour: of 26
        // rows, row 25 gets 25 / 25 = 1. A single row takes the top colour, which also avoids a
        // division by zero.
        for (int y = y0; y < y1; ++y)
            Fill(x0, y, x1, y + 1, Mix(top, bottom, y1 - y0 > 1 ? double(y - y0) / (y1 - y0 - 1) : 0));
    }
    void HLine(int x0, int x1, int y, Rgb c) { Fill(x0, y, x1, y + 1, c); }
    void VLine(int x, int y0, int y1, Rgb c) { Fill(x, y0, x + 1, y1, c); }
    // The frame lies inside the half-open rectangle, so Box and Fill with the same arguments cover
    // the same outline. That is why the far sides are drawn at y1 - 1 and x1 - 1.
    void Box(int x0, int y0, int x1, int y1, Rgb c)
    {
        HLine(x0, x1, y0, c);
        HLine(x0, x1, y1 - 1, c);
        VLine(x0, y0, y1, c);
        VLine(x1 - 1, y0, y1, c);
    }
    void Line(int x0, int y0, int x1, int y1, Rgb c)
    {
        // One step per pixel of the longer axis leaves no gaps in the stroke. From (2, 11) to (6,
        // 6) n is 5, and step 2 sets (3, 9). When both ends coincide n is 0, and the checks below
        // set the one point instead of dividing by zero.
        const int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        for (int i = 0; i <= n; ++i)
            Set(x0 + (n ? (x1 - x0) * i / n : 0), y0 + (n ? (y1 - y0) * i / n : 0), c);
    }
    // Spans 2r + 1 pixels each way, as the centre has a pixel of its own. Radius 1 gives a plus of
    // five pixels.
    void Disc(int cx, int cy, int r, Rgb c)
    {
        for (int y = -r; y <= r; ++y)
            for (int x = -r; x <= r; ++x)
                if (x * x + y * y <= r * r)
                    Set(cx + x, cy + y, c);
    }
    void Ring(int cx, int cy, int r, Rgb c)
    {
        for (int y = -r; y <= r; ++y)
            for (int x = -r; x <= r; ++x) {
                const int d = x * x + y * y;
                // Keeps the band between radius r - 1, excluded, and r, included. Rings of radius
                // 6 and 5 round one centre therefore meet without a gap: they take squared
                // distances 26 to 36 and 17 to 25.
                if (d <= r * r && d > (r - 1) * (r - 1))
                    Set(cx + x, cy + y, c);
            }
    }
    void Blit(const Canvas& src, int dx, int dy)
    {
        for (int y = 0; y < src.h_; ++y)
            for (int x = 0; x < src.w_; ++x)
                Set(dx + x, dy + y, src.Get(x, y));
    }

    // A 24-bit bottom-up Windows bitmap.
    bool SaveBmp(const fs::path& file) const
    {
        // Bitmap rows are padded to a multiple of four bytes: a caption button 22 pixels wide has
        // 66 bytes of colour and a stride of 68.
        const int stride = (w_ * 3 + 3) & ~3;
        const uint32_t size = 54 + static_cast<uint32_t>(stride * h_);
        // Starts as zeros, so the row padding and the header fields not set below, such as
        // compression and palette size, are already right.
        std::vector<uint8_t> out(size, 0);
        // Writes the low byte first whatever the byte order of the machine, as the format demands.
        auto put32 = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i)
                out[at + i] = static_cast<uint8_t>(v >> (8 * i));
        };
        out[0] = 'B';
        out[1] = 'M';
        put32(2, size);
        // The pixels start after the 14-byte file header and the 40-byte info header. The offset
        // here, the size above and the pixel index below must agree on 54.
        put32(10, 54);
        put32(14, 40);
        put32(18, static_cast<uint32_t>(w_));
        // A positive height means that the bottom row comes first, which is why the loop below
        // reads row h_ - 1 - y.
        put32(22, static_cast<uint32_t>(h_));
        out[26] = 1;
        out[28] = 24;
        put32(34, static_cast<uint32_t>(stride * h_));
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                const Rgb c = Get(x, h_ - 1 - y);
                const size_t at = 54 + static_cast<size_t>(y * stride + x * 3);
                out[at] = c.b;
                out[at + 1] = c.g;
                out[at + 2] = c.r;
            }
        std::ofstream f(file, std::ios::binary);
        f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
        // A stream that could not be opened stays in its failed state through the write, so a
        // missing folder also ends in false here.
        return static_cast<bool>(f);
    }

private:
    int w_, h_;
    std::vector<Rgb> px_;
};

// The colours of one skin, which the bitmaps and skin.ini share. kThemes fills it by position and
// nearly all fields are Rgb, so a field added or moved here must move in both table rows too; the
// compiler would not notice two swapped colours.
struct Theme {
    const char* name;  // UTF-8; written to skin.ini as GBK bytes below
    const char* nameGbk;
    Rgb barTop, barBottom;  // menu bar and tool bar blend
    Rgb accent, accentLight;
    Rgb glyph;  // caption button and tool icon strokes
    Rgb menuText, hotBack, ctrlBorder, caption;
    Rgb menuDark, menuLight;
    Rgb statusTop, statusBottom, statusText, statusCol;
    Rgb pageTop, pageBottom, pageSelTop, pageSelBottom, pageText, pageHot;
    // Outer, middle and inner, in the order WriteIni writes them; the outer one also serves as
    // SubWndBorderInner.
    Rgb border[3];
    Rgb splitter;
    Rgb paneBorder, paneActive;
};

// The ground of the tool-bar strip, also written to skin.ini as ToolBarMask, so that image and key
// agree. No icon should be drawn in this colour.
const Rgb kMask{255, 0, 255};

// "深海蓝" and "银灰": a dark blue theme and a light grey one.
const Theme kThemes[2] = {
    {"深海蓝", "\xC9\xEE\xBA\xA3\xC0\xB6", {28, 58, 98}, {12, 30, 56}, {255, 196, 60}, {120, 180, 240},
     {230, 236, 245}, {232, 238, 248}, {60, 96, 150}, {255, 214, 90}, {255, 214, 90}, {13, 96, 136},
     {159, 192, 208}, {30, 52, 84}, {14, 26, 44}, {220, 226, 236}, {70, 96, 130}, {30, 52, 84},
     {16, 30, 52}, {70, 110, 170}, {36, 64, 110}, {210, 220, 235}, {255, 214, 90},
     {{8, 16, 30}, {60, 96, 150}, {20, 36, 60}}, {40, 70, 110}, {60, 80, 110}, {255, 196, 60}},
    {"银灰", "\xD2\xF8\xBB\xD2", {246, 247, 250}, {208, 212, 220}, {200, 40, 40}, {90, 120, 170},
     {60, 66, 80}, {20, 24, 32}, {255, 236, 180}, {180, 120, 20}, {160, 20, 20}, {90, 100, 120},
     {200, 206, 216}, {240, 242, 246}, {204, 208, 216}, {20, 24, 32}, {150, 156, 168}, {238, 240, 244},
     {206, 210, 218}, {255, 246, 214}, {248, 220, 150}, {30, 34, 44}, {160, 20, 20},
     {{90, 96, 110}, {250, 250, 252}, {180, 186, 198}}, {180, 186, 198}, {150, 156, 168}, {200, 40, 40}},
};

// Shared by LeftTop and RightTop, so that both ends of the bar have the same height and their
// gradients and accent lines end on the same row.
constexpr int kBarHeight = 26;
constexpr int kCell = 16;
constexpr int kCaptionButton = 22;

// The emblem: three candles on a disc.
void DrawEmblem(Canvas& c, int x, int y, int size, const Theme& t)
{
    // The outer disc shows as a rim two pixels wide round the inner one. An even size gives a disc
    // one pixel wider than size: in the 32-pixel icon column and row 32 fall outside and are
    // clipped.
    const int r = size / 2;
    c.Disc(x + r, y + r, r, t.accentLight);
    c.Disc(x + r, y + r, r - 2, t.barBottom);
    const Rgb up{230, 60, 50}, down{60, 190, 90};
    const int step = size / 4;
    for (int i = 0; i < 3; ++i) {
        const int cx = x + step * (i + 1);
        // The middle candle is taller by fixed pixel amounts that do not grow with size. At size
        // 22 its body runs from y + 3 to y + 16, the others from y + 7 to y + 14.
        const int top = y + size / 4 + (i == 1 ? -2 : 2), bottom = y + size * 3 / 4 + (i == 1 ? 0 : -2);
        // The wick goes first and the body covers its middle, leaving two pixels showing above and
        // below.
        c.VLine(cx, top - 2, bottom + 2, t.glyph);
        c.Fill(cx - 1, top, cx + 2, bottom, i == 2 ? down : up);
    }
}

Canvas LeftTop(const Theme& t)
{
    Canvas c(220, kBarHeight, t.barTop);
    c.VGradient(0, 0, c.W(), c.H(), t.barTop, t.barBottom);
    DrawEmblem(c, 4, 2, kBarHeight - 4, t);
    c.HLine(0, c.W(), c.H() - 1, t.accent);
    return c;
}

// Zones (from the image's left edge): 6-78 opens the trading panel,
// 83-155 the online service; the caption buttons sit right of them.
Canvas RightTop(const Theme& t)
{
    // Room for the two zones, three caption buttons of 22 and a margin of 8: 234 pixels.
    Canvas c(160 + 3 * kCaptionButton + 8, kBarHeight, t.barBottom);
    c.VGradient(0, 0, c.W(), c.H(), Mix(t.barTop, t.barBottom, 0.5), t.barBottom);
    auto zone = [&](int x0, int x1) {
        c.VGradient(x0, 4, x1, c.H() - 4, Mix(t.barTop, t.accentLight, 0.25), t.barBottom);
        c.Box(x0, 4, x1, c.H() - 4, t.accentLight);
    };
    // The right edge is exclusive, so 79 makes 78 the last column of the zone, and 156 below makes
    // it 155. Keep these in step with the zones named above.
    zone(6, 79);
    zone(83, 156);
    // trading: rising candles; service: a speech bubble
    for (int i = 0; i < 4; ++i) {
        // The tops go 17, 14, 11, 8 while the feet stay on one row, so each candle is taller than
        // the one before.
        const int x = 20 + i * 12, top = 17 - i * 3;
        c.VLine(x + 1, top - 2, 20, t.glyph);
        c.Fill(x, top, x + 3, 19, i % 2 ? Rgb{60, 190, 90} : Rgb{230, 60, 50});
    }
    c.Fill(106, 8, 134, 17, t.glyph);
    c.Line(110, 17, 106, 21, t.glyph);
    c.Line(111, 17, 107, 21, t.glyph);
    for (int i = 0; i < 3; ++i)
        c.Fill(111 + i * 7, 11, 115 + i * 7, 14, t.barBottom);
    c.HLine(0, c.W(), c.H() - 1, t.accent);
    return c;
}

// kind is 0 to 3 in the order of the file names in WriteSkin; anything else would draw the close
// cross.
Canvas CaptionButton(const Theme& t, int kind)
{
    Canvas c(kCaptionButton, 16, t.barBottom);
    c.VGradient(0, 0, c.W(), c.H(), Mix(t.barTop, t.barBottom, 0.3), t.barBottom);
    const Rgb frame = kind == 3 ? Rgb{200, 50, 40} : t.accentLight;
    c.Box(1, 0, c.W() - 1, c.H(), frame);
    const Rgb g = t.glyph;
    switch (kind) {
    case 0:  // minimize
        c.Fill(7, 10, 15, 12, g);
        break;
    case 1:  // maximize
        c.Box(6, 3, 16, 13, g);
        c.HLine(6, 16, 4, g);
        break;
    case 2:  // restore
        c.Box(8, 3, 16, 10, g);
        c.Box(6, 6, 14, 13, g);
        // Clears the inside of the front window after both frames are drawn, so the lines of the
        // rear one do not show through it.
        c.Fill(7, 7, 13, 12, Mix(t.barTop, t.barBottom, 0.6));
        break;
    default:  // close
        for (int d = 0; d < 2; ++d) {
            c.Line(7 + d, 4, 14 + d, 11, g);
            c.Line(14 + d, 4, 7 + d, 11, g);
        }
    }
    return c;
}

// One 16x16 cell per tool-bar image index, in the order of the buttons.
void DrawToolIcon(Canvas& c, int index, const Theme& t)
{
    // Only x is moved to the cell. Set clips at the edge of the whole strip, not of the cell, so a
    // stroke outside columns 0 to 15 would land in the neighbouring icon.
    const int x = index * kCell;
    const Rgb g = t.glyph, red{220, 50, 40}, green{40, 170, 80}, blue{50, 110, 210}, gold{230, 170, 30};
    switch (index) {
    case 0:  // back
        c.Line(x + 3, 8, x + 8, 3, blue);
        c.Line(x + 3, 8, x + 8, 13, blue);
        c.Fill(x + 4, 7, x + 13, 10, blue);
        break;
    case 1:  // trend
        c.Box(x + 1, 2, x + 15, 14, g);
        c.Line(x + 2, 11, x + 6, 6, red);
        c.Line(x + 6, 6, x + 9, 9, red);
        c.Line(x + 9, 9, x + 13, 4, red);
        break;
    case 2:  // K-line
        c.VLine(x + 4, 2, 13, g);
        c.Fill(x + 3, 5, x + 6, 11, red);
        c.VLine(x + 11, 4, 15, g);
        c.Fill(x + 10, 7, x + 13, 13, green);
        break;
    case 3:  // start page
        c.Line(x + 2, 8, x + 8, 2, gold);
        c.Line(x + 8, 2, x + 14, 8, gold);
        c.Fill(x + 4, 8, x + 13, 14, gold);
        c.Fill(x + 7, 10, x + 10, 14, g);
        break;
    case 4:  // news: dark lines on the white page, whatever the theme's stroke colour
        c.Fill(x + 2, 2, x + 14, 14, Rgb{250, 250, 250});
        c.Box(x + 2, 2, x + 14, 14, g);
        for (int y = 5; y < 13; y += 3)
            c.HLine(x + 4, x + 12, y, Rgb{60, 66, 80});
        break;
    case 5:  // background information
        c.Disc(x + 8, 8, 6, blue);
        c.Fill(x + 7, 7, x + 10, 12, Rgb{255, 255, 255});
        c.Fill(x + 7, 4, x + 10, 6, Rgb{255, 255, 255});
        break;
    case 6:  // refresh
        c.Ring(x + 8, 8, 6, green);
        c.Ring(x + 8, 8, 5, green);
        c.Fill(x + 10, 1, x + 15, 5, green);
        break;
    case 7:  // zoom in
    case 8:  // zoom out
        // Both zoom icons share the lens, handle and minus bar; index 7 adds the upright that
        // turns the minus into a plus.
        c.Ring(x + 6, 6, 5, g);
        c.Line(x + 9, 9, x + 14, 14, g);
        c.Line(x + 10, 9, x + 15, 14, g);
        c.HLine(x + 4, x + 9, 6, g);
        if (index == 7)
            c.VLine(x + 6, 4, 9, g);
        break;
    case 9:  // display style
        c.Disc(x + 8, 8, 6, gold);
        c.Disc(x + 5, 6, 1, red);
        c.Disc(x + 9, 5, 1, blue);
        c.Disc(x + 11, 9, 1, green);
        break;
    case 10:  // page cycling
        c.Box(x + 2, 3, x + 10, 11, g);
        c.Box(x + 6, 6, x + 14, 14, blue);
        break;
    case 11:  // line tools
        c.Line(x + 3, 13, x + 12, 4, gold);
        c.Line(x + 4, 13, x + 13, 4, gold);
        c.Line(x + 2, 14, x + 4, 12, g);
        break;
    case 12:  // alarm
        c.Disc(x + 8, 7, 5, gold);
        c.Fill(x + 3, 9, x + 14, 12, gold);
        c.Disc(x + 8, 13, 1, g);
        break;
    case 13:  // online service
        c.Ring(x + 8, 8, 6, blue);
        c.Fill(x + 2, 8, x + 5, 13, blue);
        c.Fill(x + 11, 8, x + 14, 13, blue);
        break;
    // Also takes every index above 14, so cells 14 to 23 of the strip show the same coin.
    default:  // trading
        c.Disc(x + 8, 8, 6, gold);
        c.VLine(x + 8, 3, 14, g);
        c.HLine(x + 6, x + 11, 6, g);
        c.HLine(x + 5, x + 10, 10, g);
        break;
    }
}

Canvas ToolBarImage(const Theme& t)
{
    const int count = 24;
    Canvas c(count * kCell, kCell, kMask);
    for (int i = 0; i < count; ++i)
        DrawToolIcon(c, i, t);
    return c;
}

Canvas StatusEnd(const Theme& t, bool left)
{
    // The height equals the StatusBarHeight of 22 in WriteIni; change both together.
    Canvas c(48, 22, t.statusTop);
    c.VGradient(0, 0, c.W(), c.H(), left ? t.statusTop : Mix(t.statusTop, t.accentLight, 0.2), t.statusBottom);
    c.HLine(0, c.W(), 0, t.statusCol);
    // No emblem: the first index slot's name starts 9 pixels in.
    return c;
}

void WriteIni(const fs::path& file, const Theme& t, int layout)
{
    // Binary mode keeps the written \r\n as it is; text mode on Windows would add a second \r.
    std::ofstream f(file, std::ios::binary);
    // Colours come out as plain decimal numbers: a MenuText of {232, 238, 248} is written as
    // 16314088.
    auto key = [&](const char* k, unsigned v) { f << k << '=' << v << "\r\n"; };
    f << "[GENERAL]\r\nNAME=" << t.nameGbk << "\r\n\r\n[Color]\r\n";
    key("MenuText", Ref(t.menuText));
    key("HighLightText", Ref(t.accent));
    key("CtrlBorder", Ref(t.ctrlBorder));
    key("HotBackground", Ref(t.hotBack));
    key("CaptionText", Ref(t.caption));
    // Several keys draw on one theme field, so changing barTop, barBottom, menuText or hotBack
    // recolours the tab set as well as the bars and menus.
    key("TabSet", Ref(t.barBottom));
    key("TabSetLight", Ref(t.barTop));
    key("TabSetCaption", Ref(t.menuText));
    key("TabSetCol", Ref(t.statusCol));
    key("TabSetHot", Ref(t.hotBack));
    key("TabSetHotLight", Ref(t.pageSelTop));
    key("TabSetHotCaption", Ref(t.ctrlBorder));
    key("MenuDark", Ref(t.menuDark));
    key("MenuLight", Ref(t.menuLight));
    key("ActiveSubWndBorder", Ref(t.paneActive));
    key("SubWndBorder", Ref(t.paneBorder));
    key("SubWndBorderInner", Ref(t.border[0]));
    key("ToolBarTop", Ref(t.barTop));
    key("ToolBarBottom", Ref(t.barBottom));
    key("ToolBarMask", Ref(kMask));
    key("PageBarTop", Ref(t.pageTop));
    key("PageBarBottom", Ref(t.pageBottom));
    key("PageBarSelectedTop", Ref(t.pageSelTop));
    key("PageBarSelectedBottom", Ref(t.pageSelBottom));
    key("PageBarNormalTop", Ref(t.pageTop));
    key("PageBarText", Ref(t.pageText));
    key("PageBarHotText", Ref(t.pageHot));
    key("StatusCol", Ref(t.statusCol));
    key("StatusText", Ref(t.statusText));
    // These three are the same in both themes, unlike the other status colours.
    key("StatusTextRed", Ref(Rgb{230, 50, 40}));
    key("StatusTextGreen", Ref(Rgb{30, 170, 70}));
    key("StatusTextYellow", Ref(Rgb{220, 170, 20}));
    key("Splitter", Ref(t.splitter));
    key("WindowBorderOuter", Ref(t.border[0]));
    key("WindowBorderMiddle", Ref(t.border[1]));
    key("WindowBorderInner", Ref(t.border[2]));
    // 宋体 and 隶书 in GBK
    f << "\r\n[Font]\r\nName=\xCB\xCE\xCC\xE5\r\nSize=12\r\n";
    // The \r also ends the last hex escape. A digit or a letter from a to f put directly after
    // \xE9 would be read as part of it.
    f << "\r\n[CaptionFont]\r\nName=\xC1\xA5\xCA\xE9\r\nSize=16\r\nStyle=1\r\n";
    f << "\r\n[UI]\r\n";
    // One of the two sizes is zero in each layout: layout 0 sets a width of 32, layout 1 a height
    // of 28. This is the only difference between the layouts' folders.
    key("ToolBarWidth", layout == 0 ? 32 : 0);
    key("ToolBarHeight", layout == 1 ? 28 : 0);
    key("ToolBarButtonWidth", 28);
    key("ToolBarButtonHeight", 24);
    key("ToolBarImageWidth", kCell);
    key("ToolBarImageHeight", kCell);
    key("PageBarWidth", 0);
    key("PageBarHeight", 0);
    key("StatusBarHeight", 22);
    key("MenuBarMargin", 30);
}

bool WriteSkin(const fs::path& folder, const Theme& t, int layout)
{
    // Comes first because opening a file for writing does not create its folder.
    fs::create_directories(folder);
    WriteIni(folder / "skin.ini", t, layout);
    bool ok = LeftTop(t).SaveBmp(folder / "lefttop.bmp") && RightTop(t).SaveBmp(folder / "righttop.bmp");
    const char* names[] = {"minnormal.bmp", "maxnormal.bmp", "restorenormal.bmp", "closenormal.bmp"};
    for (int k = 0; k < 4; ++k)
        ok = ok && CaptionButton(t, k).SaveBmp(folder / names[k]);
    return ok && ToolBarImage(t).SaveBmp(folder / "toolbar.bmp")
           && StatusEnd(t, true).SaveBmp(folder / "leftbottom.bmp")
           && StatusEnd(t, false).SaveBmp(folder / "rightbottom.bmp");
}

// A 32x32 icon with a 32-bit image and its AND mask.
bool WriteIcon(const fs::path& file)
{
    const int n = 32;
    Canvas c(n, n, Rgb{0, 0, 0});
    DrawEmblem(c, 0, 0, n, kThemes[0]);
    std::vector<uint8_t> out;
    auto u16 = [&](unsigned v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto u32 = [&](unsigned v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    // Info header, 32 x 32 pixels of four bytes, and the mask with one bit a pixel, four bytes a
    // row: 40 + 4096 + 128 = 4264.
    const unsigned image = 40 + n * n * 4 + n * 4;
    u16(0), u16(1), u16(1);
    out.push_back(n), out.push_back(n), out.push_back(0), out.push_back(0);
    // The image starts at byte 22, after the 6-byte icon header and this one 16-byte directory
    // entry.
    u16(1), u16(32), u32(image), u32(22);
    // The height is given twice over because the icon format counts the colour rows and the mask
    // rows together.
    u32(40), u32(n), u32(n * 2), u16(1), u16(32), u32(0), u32(n * n * 4), u32(0), u32(0), u32(0), u32(0);
    for (int y = n - 1; y >= 0; --y)
        for (int x = 0; x < n; ++x) {
            const int dx = x - n / 2, dy = y - n / 2;
            // The same circle as the emblem's outer disc, centre 16 and radius 16, so the black
            // corners of the canvas get alpha 0.
            const bool inside = dx * dx + dy * dy <= (n / 2) * (n / 2);
            const Rgb p = c.Get(x, y);
            out.push_back(p.b), out.push_back(p.g), out.push_back(p.r), out.push_back(inside ? 255 : 0);
        }
    // An all-zero mask hides nothing and leaves the transparency to the alpha bytes. A row of 32
    // bits fills four bytes exactly and needs no padding.
    for (int y = 0; y < n; ++y)
        u32(0);
    std::ofstream f(file, std::ios::binary);
    f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(f);
}

// The about box's picture: a blend of the first theme with the emblem and a
// rising line of candles, 396 x 120: the about box's width.
Canvas AboutPicture(const Theme& t)
{
    constexpr int w = 396, h = 120;
    Canvas c(w, h, t.barBottom);
    for (int y = 0; y < h; ++y) {
        // Runs from 0 on the first row to 255 on the last. The channels are blended as int, so a
        // falling one works too: at y = 60 k is 128 and red goes from 28 to 20 on its way to 12.
        const int k = y * 255 / (h - 1);
        const Rgb row{static_cast<uint8_t>(t.barTop.r + (t.barBottom.r - t.barTop.r) * k / 255),
                      static_cast<uint8_t>(t.barTop.g + (t.barBottom.g - t.barTop.g) * k / 255),
                      static_cast<uint8_t>(t.barTop.b + (t.barBottom.b - t.barTop.b) * k / 255)};
        c.HLine(0, w, y, row);
    }
    DrawEmblem(c, 24, 28, 64, t);
    const Rgb up{230, 60, 50}, down{60, 190, 90};
    for (int i = 0; i < 18; ++i) {
        // Each step climbs three pixels, but every third candle sits six lower: the centres start
        // 92, 95, 86. Those are the ones drawn as falling. The last body ends at column 347,
        // inside the picture.
        const int x = 120 + i * 13, mid = 92 - i * 3 + (i % 3 == 1 ? 6 : 0);
        const bool rising = i % 3 != 1;
        c.VLine(x + 3, mid - 14, mid + 14, t.glyph);
        c.Fill(x, mid - 9, x + 7, mid + 9, rising ? up : down);
    }
    c.HLine(0, w, h - 2, t.accent);
    return c;
}

// The account report's equity chart is drawn on this: white, the plot area
// (x 60 to 365, y 25 to 182) framed, room for the value labels on its left
// and the dates below it.
Canvas ReportChartBackground()
{
    Canvas c(400, 220, Rgb{255, 255, 255});
    c.Fill(60, 25, 366, 183, Rgb{250, 251, 253});
    // Lies one pixel outside the filled area, on columns 59 and 366 and rows 24 and 183, so the
    // frame takes nothing from the plot.
    c.Box(59, 24, 367, 184, Rgb{190, 198, 210});
    return c;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: kt_skingen <program folder>\n");
        return 2;
    }
    const fs::path bin = argv[1];
    bool ok = true;
    for (int layout = 0; layout < 2; ++layout)
        for (int skin = 0; skin < 2; ++skin)
            ok = ok && WriteSkin(bin / "skin" / std::to_string(layout) / std::to_string(skin), kThemes[skin], layout);
    // Needs no folder of its own: WriteSkin has already created the program folder, and the skin
    // folder for about.bmp below.
    ok = ok && WriteIcon(bin / "kestico.ico");
    ok = ok && AboutPicture(kThemes[0]).SaveBmp(bin / "skin" / "about.bmp");
    std::error_code made;
    // The error code keeps this call from throwing. It is not read, as a folder that could not be
    // made shows when SaveBmp fails to open its file.
    fs::create_directories(bin / "images", made);
    ok = ok && ReportChartBackground().SaveBmp(bin / "images" / "Sample.bmp");
    if (!ok) {
        std::fprintf(stderr, "kt_skingen: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}

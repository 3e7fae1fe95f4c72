#include "support/GdiCanvas.h"
#include "support/GuiTest.h"

#include "platform/Gdi.h"
#include "platform/Text.h"
#include "platform/TextRuns.h"
#include "support/ProcessorTime.h"

#include <climits>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <string>
#include <thread>

namespace {

using GdiText = GuiTest;

const COLORREF kWhite = RGB(255, 255, 255);

// A canvas's pixels as Pixels() gives them, read with one blit rather than a
// GetPixel each, through plain pointers: these tests compare whole pictures
// of large fonts, and this code runs unoptimised under the sanitizers.
std::vector<COLORREF> PixelsOf(const GdiCanvas& cv)
{
    BITMAPINFO bmi{};
    bmi.bmiHeader = BITMAPINFOHEADER{40, cv.width, -cv.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP copy = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, copy);
    BitBlt(dc, 0, 0, cv.width, cv.height, cv.dc, 0, 0, SRCCOPY);
    const size_t n = size_t(cv.width) * size_t(cv.height);
    std::vector<COLORREF> out(n);
    const uint32_t* from = static_cast<const uint32_t*>(bits);
    COLORREF* to = out.data();
    for (size_t i = 0; i < n; ++i)
        to[i] = RGB((from[i] >> 16) & 0xFF, (from[i] >> 8) & 0xFF, from[i] & 0xFF);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(copy);
    return out;
}

struct FontScope {
    HDC dc;
    HFONT font;
    HGDIOBJ old;
    FontScope(HDC d, int height, const char* face, int weight = FW_NORMAL)
        : dc(d), font(CreateFont(height, 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, NONANTIALIASED_QUALITY, 0, face)),
          old(SelectObject(d, font))
    {
    }
    ~FontScope()
    {
        SelectObject(dc, old);
        DeleteObject(font);
    }
};

TEST_F(GdiText, FontHeightsFollowTheLogFontRules)
{
    GdiCanvas cv(10, 10);
    {
        // Negative: the character height; the cell adds the internal leading.
        FontScope f(cv.dc, -12, "Tahoma");
        TEXTMETRIC tm;
        ASSERT_TRUE(GetTextMetrics(cv.dc, &tm));
        EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 12);
        EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    }
    {
        // Positive: the cell height.
        FontScope f(cv.dc, 20, "Arial");
        TEXTMETRIC tm;
        ASSERT_TRUE(GetTextMetrics(cv.dc, &tm));
        EXPECT_NEAR(tm.tmHeight, 20, 1);
        SIZE sz;
        GetTextExtentPoint32(cv.dc, "Hello", 5, &sz);
        EXPECT_EQ(sz.cy, tm.tmHeight);
        EXPECT_GT(sz.cx, 20);
    }
}

TEST_F(GdiText, HugeAndExtremeHeightsAreBoundedAndQuick)
{
    GdiCanvas cv(10, 10);
    const double start = ThreadProcessorSeconds();
    for (int height : {INT_MIN, -100000, 100000, 10000, INT_MAX}) {
        FontScope f(cv.dc, height, "Arial");
        TEXTMETRIC tm;
        ASSERT_TRUE(GetTextMetrics(cv.dc, &tm)) << height;
        EXPECT_GT(tm.tmHeight, 100) << height;
        EXPECT_LE(tm.tmHeight, 4096) << height;
    }
    EXPECT_LT(ThreadProcessorSeconds() - start, 5.0);
    // A positive height is the largest cell that fits, found without walking to it.
    for (int cell : {9, 20, 57, 300}) {
        FontScope f(cv.dc, cell, "Arial");
        TEXTMETRIC tm;
        ASSERT_TRUE(GetTextMetrics(cv.dc, &tm));
        EXPECT_LE(tm.tmHeight, cell) << cell;
        EXPECT_GE(tm.tmHeight, cell - 2) << cell;
    }
}

TEST_F(GdiText, WeightItalicUnderlineAndStrikeOutShow)
{
    auto ink = [](int weight, DWORD italic, DWORD underline, DWORD strike) {
        GdiCanvas cv(80, 24);
        HFONT f = CreateFont(-14, 0, 0, 0, weight, italic, underline, strike, 0, 0, 0, NONANTIALIASED_QUALITY, 0, "Arial");
        HGDIOBJ old = SelectObject(cv.dc, f);
        SetBkMode(cv.dc, TRANSPARENT);
        TextOut(cv.dc, 2, 2, "Hillo", 5);
        SelectObject(cv.dc, old);
        DeleteObject(f);
        return PixelsOf(cv);
    };
    auto count = [](const std::vector<COLORREF>& px) {
        return std::count_if(px.begin(), px.end(), [](COLORREF c) { return c != RGB(255, 255, 255); });
    };
    auto plain = ink(FW_NORMAL, 0, 0, 0);
    EXPECT_GT(count(ink(FW_BOLD, 0, 0, 0)), count(plain));
    EXPECT_GT(count(ink(FW_NORMAL, 0, 1, 0)), count(plain));
    EXPECT_GT(count(ink(FW_NORMAL, 0, 0, 1)), count(plain));
    EXPECT_NE(ink(FW_NORMAL, 1, 0, 0), plain);
}

TEST_F(GdiText, FaceNamesMapToInstalledFonts)
{
    EXPECT_STREQ(MappedFontFamily(u8"宋体"_gbk.c_str()), "WenQuanYi Micro Hei");
    EXPECT_STREQ(MappedFontFamily(u8"黑体"_gbk.c_str()), "WenQuanYi Micro Hei");
    EXPECT_STREQ(MappedFontFamily("Tahoma"), "DejaVu Sans");
    EXPECT_STREQ(MappedFontFamily("arial"), "DejaVu Sans");
    EXPECT_STREQ(MappedFontFamily("System"), "DejaVu Sans");
    EXPECT_STREQ(MappedFontFamily("Fixedsys"), "DejaVu Sans Mono");
}

TEST_F(GdiText, ChineseTextRendersWithRealGlyphs)
{
    // Missing glyphs would all draw as the same box; real ones differ.
    auto render = [](const std::string& utf8) {
        GdiCanvas cv(40, 20);
        FontScope f(cv.dc, -16, u8"宋体"_gbk.c_str());
        SetBkMode(cv.dc, TRANSPARENT);
        std::string gbk = Utf8ToGbk(utf8);
        TextOut(cv.dc, 2, 2, gbk.c_str(), static_cast<int>(gbk.size()));
        return PixelsOf(cv);
    };
    auto one = render("期");
    auto two = render("货");
    EXPECT_NE(one, two);
    int ink = 0;
    for (COLORREF p : one)
        ink += p != kWhite;
    EXPECT_GT(ink, 20);

    GdiCanvas cv(10, 10);
    FontScope f(cv.dc, -16, u8"宋体"_gbk.c_str());
    SIZE two16;
    GetTextExtentPoint32(cv.dc, u8"期货"_gbk.c_str(), 4, &two16);
    EXPECT_NEAR(two16.cx, 32, 2);  // square ideographs
}

TEST_F(GdiText, EscapementTurnsTheText)
{
    GdiCanvas cv(80, 80);
    HFONT up = CreateFont(-12, 0, 900, 900, FW_NORMAL, 0, 0, 0, 0, 0, 0, NONANTIALIASED_QUALITY, 0, "Arial");
    HGDIOBJ old = SelectObject(cv.dc, up);
    SetBkMode(cv.dc, TRANSPARENT);
    TextOut(cv.dc, 30, 70, "ABCDEFG", 7);
    RECT ink = cv.Ink();
    SIZE ext;
    GetTextExtentPoint32(cv.dc, "ABCDEFG", 7, &ext);
    // Turned a quarter counterclockwise: it runs upwards from the reference point.
    EXPECT_GT(ink.bottom - ink.top, 2 * (ink.right - ink.left));
    EXPECT_LE(ink.bottom, 71);
    EXPECT_NEAR(ink.top, 70 - ext.cx, 3);
    EXPECT_GE(ink.left, 29);
    SelectObject(cv.dc, old);
    DeleteObject(up);
}

struct PlaceCase {
    UINT format;
    bool right;  // ink in the right half
    bool left;   // ink in the left half
    bool lower;  // ink below the middle
};

TEST_F(GdiText, DrawTextPlacesTextAsAsked)
{
    const RECT box{0, 0, 200, 60};
    const PlaceCase cases[] = {
        {DT_SINGLELINE, false, true, false},
        {DT_SINGLELINE | DT_RIGHT, true, false, false},
        {DT_SINGLELINE | DT_CENTER | DT_VCENTER, true, true, true},
        {DT_SINGLELINE | DT_BOTTOM, false, true, true},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.format);
        GdiCanvas cv(200, 60);
        FontScope f(cv.dc, -12, "Tahoma");
        RECT rc = box;
        int h = DrawText(cv.dc, "IIIIIII", -1, &rc, c.format);
        EXPECT_GT(h, 0);
        RECT ink = cv.Ink();
        ASSERT_LT(ink.left, ink.right);
        EXPECT_EQ(ink.right > 100, c.right);
        EXPECT_EQ(ink.left < 100, c.left);
        EXPECT_EQ(ink.bottom > 30, c.lower);
        if (c.format & DT_CENTER) {
            EXPECT_NEAR((ink.left + ink.right) / 2, 100, 3);
        }
        if (c.format & DT_RIGHT) {
            EXPECT_GE(ink.right, 195);
        }
    }
}

TEST_F(GdiText, DrawTextCalcRectWordBreakAndEllipsis)
{
    GdiCanvas cv(120, 80);
    FontScope f(cv.dc, -12, "Tahoma");
    TEXTMETRIC tm;
    GetTextMetrics(cv.dc, &tm);

    SIZE ext;
    GetTextExtentPoint32(cv.dc, "Quote board", 11, &ext);
    RECT calc{10, 10, 11, 11};
    EXPECT_EQ(DrawText(cv.dc, "Quote board", -1, &calc, DT_SINGLELINE | DT_CALCRECT), tm.tmHeight);
    EXPECT_EQ(calc.right - calc.left, ext.cx);
    EXPECT_EQ(calc.bottom - calc.top, tm.tmHeight);
    EXPECT_EQ(cv.Count(kWhite), 120 * 80);  // measuring draws nothing

    // Word breaks make lines no wider than the rectangle.
    RECT wrap{0, 0, 60, 80};
    int h = DrawText(cv.dc, "one two three four five", -1, &wrap, DT_WORDBREAK | DT_CALCRECT);
    EXPECT_GE(h, 3 * tm.tmHeight);
    EXPECT_LE(wrap.right, 60);
    RECT shortText{0, 0, 60, 80};
    DrawText(cv.dc, "one", -1, &shortText, DT_WORDBREAK | DT_CALCRECT);
    SIZE one;
    GetTextExtentPoint32(cv.dc, "one", 3, &one);
    EXPECT_EQ(shortText.right, one.cx);  // a single line bounds its last character
    RECT paint{0, 0, 60, 80};
    DrawText(cv.dc, "one two three four five", -1, &paint, DT_WORDBREAK);
    EXPECT_LE(cv.Ink().right, 60);
    EXPECT_GE(cv.Ink().bottom, 2 * tm.tmHeight);

    // Line breaks count as lines; '&' disappears unless DT_NOPREFIX.
    RECT lines{0, 0, 100, 80};
    EXPECT_EQ(DrawText(cv.dc, "a\r\nb\nc", -1, &lines, DT_CALCRECT), 3 * tm.tmHeight);
    RECT amp{0, 0, 100, 80}, noPrefix{0, 0, 100, 80};
    DrawText(cv.dc, "&File", -1, &amp, DT_SINGLELINE | DT_CALCRECT);
    DrawText(cv.dc, "&File", -1, &noPrefix, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
    EXPECT_LT(amp.right, noPrefix.right);

    // An ellipsis keeps a long text inside its rectangle; without it, the clip does.
    GdiCanvas narrow(120, 20);
    FontScope f2(narrow.dc, -12, "Tahoma");
    RECT small{0, 0, 50, 20};
    DrawText(narrow.dc, "A long instrument name", -1, &small, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP);
    EXPECT_LE(narrow.Ink().right, 50);
    narrow.Fill(kWhite);
    DrawText(narrow.dc, "A long instrument name", -1, &small, DT_SINGLELINE);
    EXPECT_LE(narrow.Ink().right, 50);
    narrow.Fill(kWhite);
    DrawText(narrow.dc, "A long instrument name", -1, &small, DT_SINGLELINE | DT_NOCLIP);
    EXPECT_GT(narrow.Ink().right, 50);
}

TEST_F(GdiText, TextOutAlignmentBackgroundAndExtTextOut)
{
    GdiCanvas cv(200, 40);
    FontScope f(cv.dc, -12, "Tahoma");
    TEXTMETRIC tm;
    GetTextMetrics(cv.dc, &tm);
    SIZE ext;
    GetTextExtentPoint32(cv.dc, "0123", 4, &ext);

    // Opaque: the whole cell takes the background colour.
    SetBkMode(cv.dc, OPAQUE);
    SetBkColor(cv.dc, RGB(0, 0, 255));
    SetTextColor(cv.dc, RGB(255, 0, 0));
    SetTextAlign(cv.dc, TA_RIGHT | TA_BASELINE);
    TextOut(cv.dc, 150, 20, "0123", 4);
    RECT ink = cv.Ink();
    EXPECT_EQ(ink.right, 150);
    EXPECT_EQ(ink.left, 150 - ext.cx);
    EXPECT_EQ(ink.top, 20 - tm.tmAscent);
    EXPECT_EQ(ink.bottom, 20 - tm.tmAscent + tm.tmHeight);

    // ETO_OPAQUE fills the rectangle; ETO_CLIPPED keeps the text inside it.
    cv.Fill(kWhite);
    SetTextAlign(cv.dc, TA_LEFT | TA_TOP);
    SetBkMode(cv.dc, TRANSPARENT);
    RECT r{10, 5, 30, 25};
    ExtTextOut(cv.dc, 12, 6, ETO_OPAQUE | ETO_CLIPPED, &r, "WWWWWWWW", 8, nullptr);
    EXPECT_EQ(cv.At(10, 5), RGB(0, 0, 255));
    EXPECT_EQ(cv.At(29, 24), RGB(0, 0, 255));
    EXPECT_EQ(cv.Ink(), (RECT{10, 5, 30, 25}));

    // TA_UPDATECP moves the current position by the text's width.
    SetTextAlign(cv.dc, TA_UPDATECP);
    MoveToEx(cv.dc, 40, 10, nullptr);
    TextOut(cv.dc, 0, 0, "0123", 4);
    POINT cur;
    GetCurrentPositionEx(cv.dc, &cur);
    EXPECT_EQ(cur.x, 40 + ext.cx);
}

// Runs kept from an earlier paint land with the pixels of runs drawn afresh:
// antialiased and plain fonts, Latin and Chinese, opaque and transparent, on
// 32-bit bitmaps and bottom-up sections, cut by a clip, drawn twice so that
// the second paint reuses what the first kept.
TEST_F(GdiText, KeptRunsPaintTheSamePixelsAsFreshOnes)
{
    struct FontCase {
        std::string face;
        int height, weight, quality;
        bool italic;
    };
    const FontCase fonts[] = {
        {"Tahoma", -12, FW_NORMAL, NONANTIALIASED_QUALITY, false},
        {"Arial", -13, FW_BOLD, DEFAULT_QUALITY, false},
        {u8"宋体"_gbk, -12, FW_NORMAL, DEFAULT_QUALITY, true},
        {u8"黑体"_gbk, 16, FW_NORMAL, DEFAULT_QUALITY, false},
    };
    const std::string texts[] = {"3912.40", "-0.25%", u8"沪深300 买一"_gbk, "Ag|Wy"};
    auto paint = [&](GdiCanvas& cv) {
        int y = 0;
        for (const FontCase& f : fonts) {
            HFONT font = CreateFont(f.height, 0, 0, 0, f.weight, f.italic, 0, 0, DEFAULT_CHARSET, 0, 0, f.quality, 0,
                                    f.face.c_str());
            HGDIOBJ old = SelectObject(cv.dc, font);
            int x = 1;
            for (const std::string& t : texts) {
                SetBkMode(cv.dc, x % 2 ? OPAQUE : TRANSPARENT);
                SetBkColor(cv.dc, RGB(20, 40, 60));
                SetTextColor(cv.dc, RGB(250, 200, 30));
                TextOut(cv.dc, x, y, t.c_str(), int(t.size()));
                RECT cell{x, y + 18, x + 40, y + 30};  // narrower than the text: cut
                DrawText(cv.dc, t.c_str(), int(t.size()), &cell, DT_RIGHT | DT_SINGLELINE | DT_VCENTER);
                x += 75;
            }
            SelectObject(cv.dc, old);
            DeleteObject(font);
            y += 34;
        }
    };
    for (bool dib : {false, true}) {
        GdiCanvas fresh(310, 140, dib), kept(310, 140, dib);
        fresh.Fill(RGB(90, 90, 90));
        kept.Fill(RGB(90, 90, 90));
        SetKeepTextRuns(false);
        paint(fresh);
        SetKeepTextRuns(true);
        paint(kept);  // keeps
        kept.Fill(RGB(90, 90, 90));
        paint(kept);  // reuses
        SetKeepTextRuns(false);
        EXPECT_EQ(PixelsOf(kept), PixelsOf(fresh)) << (dib ? "section" : "bitmap");
        EXPECT_GT(kept.Count(RGB(250, 200, 30)), 100);
    }
}

// New texts of digits, Latin and Chinese are laid out from kept glyphs
// without shaping: each lands with the pixels and the width of the same text
// shaped and drawn afresh, in plain and antialiased, light and bold fonts,
// neighbours that kern or join included; italic and large ones (shaped) too.
// Texts that shaping changes fall back to it; the simple ones must not.
TEST_F(GdiText, TextsLaidFromGlyphsMatchShapedOnes)
{
    struct FontCase {
        const char* face;
        int height, weight, quality;
        bool italic;
    };
    const FontCase fonts[] = {
        {"Tahoma", -12, FW_NORMAL, NONANTIALIASED_QUALITY, false},
        {"Tahoma", -12, FW_NORMAL, DEFAULT_QUALITY, false},
        {"Arial", -13, FW_BOLD, DEFAULT_QUALITY, false},
        {"Arial", -16, FW_NORMAL, DEFAULT_QUALITY, true},
        {"宋体", -12, FW_NORMAL, DEFAULT_QUALITY, false},
        {"黑体", 16, FW_BOLD, DEFAULT_QUALITY, false},
        {"Fixedsys", -14, FW_NORMAL, DEFAULT_QUALITY, false},
        {"Tahoma", -13, FW_BOLD, DEFAULT_QUALITY, true},
        {"宋体", -16, FW_NORMAL, DEFAULT_QUALITY, true},
        {"Arial", -60, FW_NORMAL, DEFAULT_QUALITY, false},
        {"黑体", -96, FW_BOLD, DEFAULT_QUALITY, false},
    };
    const char* const texts[] = {
        "3912.40", "-0.25%", "+1,234,567", "09:31:05", "AVATAR To Wa Ty", "office fifty flight",
        "rj fj ff", "Quote (IF2612)", "a/b\\c|d_e~", "  spaced  ", "沪深300 买一", "上海期货交易所",
        "螺纹钢 rb2605 涨停", "（全角）：，。", "公告：央行降准。「期货」、期权", "ＡＢＣ１２３", "W", "",
        "f.j fi.f T.f", "-f-f- 1f.7f;.", "Wj'f'lj/j", "V.A.W.", "f期j货f",
    };
    int laid = 0, tableTexts = 0;
    for (const FontCase& f : fonts) {
        for (const char* utf8 : texts) {
            const std::string text = Utf8ToGbk(utf8);
            SCOPED_TRACE(testing::Message() << f.face << " " << f.height << ": " << utf8);
            HFONT font = CreateFont(f.height, 0, 0, 0, f.weight, f.italic, 0, 0, DEFAULT_CHARSET, 0, 0, f.quality, 0,
                                    Utf8ToGbk(f.face).c_str());
            auto draw = [&](bool keep, int& width) {
                SetKeepTextRuns(keep);
                GdiCanvas cv(260 + 16 * std::abs(f.height), 8 + 2 * std::abs(f.height));
                cv.Fill(RGB(30, 30, 60));
                HGDIOBJ old = SelectObject(cv.dc, font);
                SetBkMode(cv.dc, TRANSPARENT);
                SetTextColor(cv.dc, RGB(250, 200, 30));
                SIZE size{};
                GetTextExtentPoint32(cv.dc, text.c_str(), int(text.size()), &size);
                width = size.cx;
                TextOut(cv.dc, 3, 2, text.c_str(), int(text.size()));
                SelectObject(cv.dc, old);
                return PixelsOf(cv);
            };
            int shapedWidth = 0, laidWidth = 0;
            const std::vector<COLORREF> shaped = draw(false, shapedWidth);
            const long before = RunsLaidFromGlyphs();
            const std::vector<COLORREF> fromGlyphs = draw(true, laidWidth);
            SetKeepTextRuns(true);
            const bool wasLaid = RunsLaidFromGlyphs() > before;
            const bool tableFont = !f.italic && std::abs(f.height) <= 16;
            laid += wasLaid && tableFont;
            tableTexts += tableFont;
            EXPECT_EQ(laidWidth, shapedWidth);
            EXPECT_TRUE(fromGlyphs == shaped) << (wasLaid ? "laid from glyphs" : "shaped");
            DeleteObject(font);
        }
    }
    // Most texts here are simple: in upright fonts of a table's sizes they must
    // not all have been shaped.
    EXPECT_GT(laid, tableTexts / 2);
}

// A NUL ahead of Chinese characters: the first measuring in the process, of a
// font no test used, gives the width that later ones give, and no other is kept.
TEST_F(GdiText, ATextWithANulHasOneWidthFromTheFirstMeasuringOn)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFont(-27, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
    HGDIOBJ old = SelectObject(dc, font);
    const std::string text = std::string(1, '\0') + u8"上海期货"_gbk;
    auto measured = [&] {
        SIZE size{};
        GetTextExtentPoint32(dc, text.data(), int(text.size()), &size);
        return int(size.cx);
    };
    const int first = measured();
    SetKeepTextRuns(false);  // forgets the kept run
    const int fresh = measured();
    SetKeepTextRuns(true);
    EXPECT_EQ(first, fresh);
    EXPECT_EQ(measured(), fresh);
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
}

// A screenful of tables keeps thousands of runs: each text, asked for among
// thousands of others in two fonts, is measured and drawn as its own.
TEST_F(GdiText, AmongThousandsOfKeptRunsEachTextFindsItsOwn)
{
    HFONT small = CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, DEFAULT_QUALITY, 0, "Arial");
    HFONT big = CreateFont(-17, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, DEFAULT_QUALITY, 0, "Arial");
    std::vector<std::string> texts;
    for (int i = 0; i < 6000; ++i)
        texts.push_back(std::to_string(i * 7919 % 100003) + (i % 3 ? "" : ".5") + (i % 5 ? "" : "%"));
    GdiCanvas cv(120, 24);
    auto widths = [&](HFONT font, bool backwards) {
        HGDIOBJ old = SelectObject(cv.dc, font);
        std::vector<int> out(texts.size());
        for (size_t k = 0; k < texts.size(); ++k) {
            const size_t i = backwards ? texts.size() - 1 - k : k;
            SIZE size{};
            GetTextExtentPoint32(cv.dc, texts[i].c_str(), int(texts[i].size()), &size);
            out[i] = size.cx;
        }
        SelectObject(cv.dc, old);
        return out;
    };
    const std::vector<int> smallWidths = widths(small, false), bigWidths = widths(big, false);
    EXPECT_EQ(widths(small, true), smallWidths);
    EXPECT_EQ(widths(big, true), bigWidths);
    EXPECT_NE(smallWidths, bigWidths);
    auto draw = [&](HFONT font, const std::string& text) {
        cv.Fill(kWhite);
        cv.Put(font, text, RGB(200, 30, 30));
        return PixelsOf(cv);
    };
    for (size_t i = 0; i < texts.size(); i += 397) {
        SCOPED_TRACE(texts[i]);
        for (HFONT font : {small, big}) {
            const std::vector<COLORREF> kept = draw(font, texts[i]);
            SetKeepTextRuns(false);
            const std::vector<COLORREF> fresh = draw(font, texts[i]);
            SetKeepTextRuns(true);
            EXPECT_TRUE(kept == fresh);
            EXPECT_LT(std::count(kept.begin(), kept.end(), kWhite), long(kept.size()));
        }
    }
    DeleteObject(small);
    DeleteObject(big);
}

// A full run cache starts again and reuses the memory of the runs it drops:
// texts kept before that, and texts laid into the reused memory after it,
// draw as they do afresh.
TEST_F(GdiText, TextsKeptAcrossAFullRunCacheStartingAgainDrawAsFreshOnes)
{
    HFONT font = CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, DEFAULT_QUALITY, 0, "Tahoma");
    GdiCanvas cv(160, 20);
    auto put = [&](const std::string& text) { cv.Put(font, text, RGB(200, 30, 30)); };
    auto draw = [&](const std::string& text) {
        cv.Fill(kWhite);
        put(text);
        return PixelsOf(cv);
    };
    // More than the cache keeps in runs, and in bytes.
    constexpr int kTexts = 30000;
    auto nth = [](int i) { return Utf8ToGbk("螺纹钢 rb" + std::to_string(i) + " 涨停"); };
    const std::string probes[] = {Utf8ToGbk("沪深300 买一"), nth(5), nth(kTexts - 100), nth(kTexts - 1)};
    std::vector<std::vector<COLORREF>> fresh;
    SetKeepTextRuns(false);
    for (const std::string& p : probes)
        fresh.push_back(draw(p));
    SetKeepTextRuns(true);
    draw(probes[0]);
    const long laidBefore = RunsLaidFromGlyphs();
    for (int i = 0; i < kTexts; ++i)
        put(nth(i));
    EXPECT_GT(RunsLaidFromGlyphs() - laidBefore, kTexts / 2);
    for (size_t k = 0; k < std::size(probes); ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(draw(probes[k]) == fresh[k]);
    }
    DeleteObject(font);
}

// A new text is laid where the one before it of the same size was, and is
// kept from its second drawing on: each lands as it does afresh, new, drawn
// again after others were laid there, and drawn from what was kept.
TEST_F(GdiText, NewTextsOfOneSizeAndTheirSecondDrawingsLandAsFreshOnes)
{
    HFONT font = CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, DEFAULT_QUALITY, 0, "Tahoma");
    GdiCanvas cv(100, 20);
    auto draw = [&](const std::string& text) {
        cv.Fill(kWhite);
        cv.Put(font, text, RGB(200, 30, 30));
        return PixelsOf(cv);
    };
    // Digits share their height and nearly their widths: the same size of ink.
    const std::string texts[] = {"3912.40", "8812.46", "3912.41", "7.0", Utf8ToGbk("沪深300")};
    std::vector<std::vector<COLORREF>> fresh;
    SetKeepTextRuns(false);
    for (const std::string& t : texts)
        fresh.push_back(draw(t));
    SetKeepTextRuns(true);
    const long laidBefore = RunsLaidFromGlyphs();
    for (int round = 0; round < 3; ++round)
        for (size_t k = 0; k < std::size(texts); ++k) {
            SCOPED_TRACE(testing::Message() << texts[k] << " drawing " << round + 1);
            EXPECT_TRUE(draw(texts[k]) == fresh[k]);
        }
    // Laid when new and when drawn again; the third drawing is the kept one.
    EXPECT_EQ(RunsLaidFromGlyphs() - laidBefore, 2 * long(std::size(texts)));
    DeleteObject(font);
}

// A board of texts of every kind (prices, Chinese and Latin words, mixed),
// in several fonts and colours, over transparent and opaque backgrounds,
// some cut by the bitmap's edges: drawn new, again, from what was kept, and
// new once more after thousands of others filled the run cache, each frame
// is the one the same board gives drawn afresh, byte for byte.
TEST_F(GdiText, ABoardOfTextsDrawsTheSameNewAgainKeptAndAfterAFullCache)
{
    struct FontCase {
        const char* face;
        int height, weight, quality;
    };
    const FontCase fontCases[] = {
        {"Tahoma", -12, FW_NORMAL, NONANTIALIASED_QUALITY}, {"Tahoma", -12, FW_NORMAL, DEFAULT_QUALITY},
        {"Arial", -13, FW_BOLD, DEFAULT_QUALITY},           {"宋体", -12, FW_NORMAL, DEFAULT_QUALITY},
        {"黑体", 16, FW_NORMAL, DEFAULT_QUALITY},           {"Fixedsys", -14, FW_NORMAL, DEFAULT_QUALITY},
    };
    const char* const utf8Texts[] = {
        "3912.40", "-0.25%", "+1,234,567", "1234567.89", "螺纹钢", "上海期货交易所", "Copper Brent",
        "沪深300 买一", "螺纹钢rb2605涨停", "（全角）：，", "Fed央行降准CPI", "IF2612上涨",
    };
    std::vector<HFONT> fonts;
    for (const FontCase& f : fontCases)
        fonts.push_back(CreateFont(f.height, 0, 0, 0, f.weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, f.quality, 0,
                                   Utf8ToGbk(f.face).c_str()));
    std::vector<std::string> texts;
    for (const char* t : utf8Texts)
        texts.push_back(Utf8ToGbk(t));
    const COLORREF colours[] = {RGB(250, 200, 30), RGB(0, 0, 0), RGB(17, 140, 233)};
    constexpr int kWidth = 500, kHeight = 230;
    auto board = [&](GdiCanvas& cv) {
        cv.Fill(RGB(40, 50, 60));
        SetBkColor(cv.dc, RGB(200, 210, 220));
        for (size_t k = 0; k < fonts.size(); ++k) {
            HGDIOBJ old = SelectObject(cv.dc, fonts[k]);
            for (size_t i = 0; i < texts.size(); ++i) {
                const int n = int(k * texts.size() + i);
                SetBkMode(cv.dc, n % 3 == 0 ? OPAQUE : TRANSPARENT);
                SetTextColor(cv.dc, colours[n % 3]);
                // Three columns, the first and last cut by the left and right edges.
                const int x = int(i % 3) * 190 - 30;
                const int y = int(k) * 38 + int(i / 3) * 9;
                TextOut(cv.dc, x, y, texts[i].c_str(), int(texts[i].size()));
            }
            // Cut by the bottom edge, and by a cell narrower than the text.
            TextOut(cv.dc, 60 * int(k), kHeight - 7, texts[k].c_str(), int(texts[k].size()));
            RECT cell{300, int(k) * 38, 340, int(k) * 38 + 14};
            DrawText(cv.dc, texts[k + 4].c_str(), int(texts[k + 4].size()), &cell, DT_RIGHT | DT_SINGLELINE);
            SelectObject(cv.dc, old);
        }
    };
    for (bool dib : {false, true}) {
        SCOPED_TRACE(dib ? "section" : "bitmap");
        GdiCanvas cv(kWidth, kHeight, dib);
        SetKeepTextRuns(false);
        board(cv);
        const std::vector<COLORREF> fresh = PixelsOf(cv);
        SetKeepTextRuns(true);
        const long laidBefore = RunsLaidFromGlyphs();
        for (const char* frame : {"new", "again", "kept"}) {
            board(cv);
            EXPECT_TRUE(PixelsOf(cv) == fresh) << frame;
        }
        EXPECT_GT(RunsLaidFromGlyphs() - laidBefore, long(texts.size()));
        // Each twice: a text drawn once need not be kept.
        for (int i = 0; i < 30000; ++i) {
            const std::string other = std::to_string(1000000 + i) + Utf8ToGbk("涨停");
            for (int twice = 0; twice < 2; ++twice)
                TextOut(cv.dc, 0, 0, other.c_str(), int(other.size()));
        }
        for (const char* frame : {"new after a full cache", "again after a full cache"}) {
            board(cv);
            EXPECT_TRUE(PixelsOf(cv) == fresh) << frame;
        }
        EXPECT_GT(std::count(fresh.begin(), fresh.end(), RGB(250, 200, 30)), 200);
    }
    for (HFONT f : fonts)
        DeleteObject(f);
}

// A table of thousands of prices drawn again at every repaint: each text is
// laid from glyphs at its first two drawings and kept from the second, so
// that from the third repaint on none is laid again, whichever texts share
// their marks of having been seen.
TEST_F(GdiText, ThousandsOfTextsDrawnAtEveryRepaintAreKeptFromTheirSecond)
{
    HFONT font = CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, DEFAULT_QUALITY, 0, "Tahoma");
    GdiCanvas cv(120, 20);
    HGDIOBJ old = SelectObject(cv.dc, font);
    SetBkMode(cv.dc, TRANSPARENT);
    constexpr int kTexts = 3000;
    std::vector<long> laid;
    for (int repaint = 0; repaint < 5; ++repaint) {
        const long before = RunsLaidFromGlyphs();
        for (int i = 0; i < kTexts; ++i) {
            const std::string text = std::to_string(3000000 + i * 37) + "." + std::to_string(i % 90 + 10);
            TextOut(cv.dc, 2, 2, text.c_str(), int(text.size()));
        }
        laid.push_back(RunsLaidFromGlyphs() - before);
    }
    EXPECT_EQ(laid, (std::vector<long>{kTexts, kTexts, 0, 0, 0}));
    SelectObject(cv.dc, old);
    DeleteObject(font);
}

// Text is blended eight or sixteen pixels a step where the processor can, in
// 512-, 256- or 128-bit registers: over every background channel value, lighter and darker
// than the text, in any colour, the pixels are those of the one-at-a-time
// blend. The heavy row's stems are
// wider than eight pixels, at every offset from the steps, so that runs of
// fully inked, blank and partly inked steps all meet.
TEST_F(GdiText, TextBlendsTheSameEightPixelsAStepAsOneAtATime)
{
    HFONT font = CreateFont(-30, 0, 0, 0, FW_NORMAL, 1, 0, 0, DEFAULT_CHARSET, 0, 0, DEFAULT_QUALITY, 0, "Arial");
    HFONT heavy = CreateFont(-72, 0, 0, 0, FW_HEAVY, 0, 0, 0, DEFAULT_CHARSET, 0, 0, DEFAULT_QUALITY, 0, "Arial");
    const COLORREF colours[] = {RGB(250, 200, 30), RGB(0, 0, 0), RGB(255, 255, 255), RGB(17, 140, 233)};
    auto paint = [&](GdiCanvas& cv, COLORREF colour) {
        for (int y = 0; y < cv.height; ++y)
            for (int x = 0; x < cv.width; ++x)
                SetPixel(cv.dc, x, y, RGB(x * 255 / (cv.width - 1), (y * 5) % 256, (x + 7 * y) % 256));
        HGDIOBJ old = SelectObject(cv.dc, font);
        SetBkMode(cv.dc, TRANSPARENT);
        SetTextColor(cv.dc, colour);
        for (int row = 0; row < 3; ++row) {
            const char* text = row == 1 ? "Wg|3912.40 %@" : "Ag 8,765.25 -0.5";
            TextOut(cv.dc, 1 + row * 3, row * 34, text, int(std::strlen(text)));
        }
        SelectObject(cv.dc, heavy);
        for (int shift = 0; shift < 8; ++shift)
            TextOut(cv.dc, shift * 41, 104, "I", 1);
        TextOut(cv.dc, 3, 180, "HM", 2);
        SelectObject(cv.dc, old);
    };
    for (COLORREF colour : colours) {
        GdiCanvas single(330, 260), plain(330, 260);
        SetBlendVectors(0);
        paint(single, colour);
        const std::vector<COLORREF> one = PixelsOf(single);
        for (int bits : {512, 256, 128}) {
            GdiCanvas vectors(330, 260);
            SetBlendVectors(bits);
            paint(vectors, colour);
            EXPECT_TRUE(PixelsOf(vectors) == one) << bits << "-bit, " << std::hex << colour;
        }
        SetBlendVectors(512);
        for (int y = 0; y < plain.height; ++y)
            for (int x = 0; x < plain.width; ++x)
                SetPixel(plain.dc, x, y, RGB(x * 255 / (plain.width - 1), (y * 5) % 256, (x + 7 * y) % 256));
        const std::vector<COLORREF> background = PixelsOf(plain);
        size_t inked = 0;
        for (size_t i = 0; i < one.size(); ++i)
            inked += one[i] != background[i];
        EXPECT_GT(inked, 2000u);
    }
    DeleteObject(font);
    DeleteObject(heavy);
}

// Runs are found by the bytes the caller passes (TextOut, measuring) or by the
// characters of an edited text (DrawText): both give one text one width.
TEST_F(GdiText, ATextHasOneWidthWhicheverWayItIsAskedFor)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFont(-14, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    HGDIOBJ old = SelectObject(dc, font);
    auto measured = [&](const std::string& t) {
        SIZE size{};
        GetTextExtentPoint32(dc, t.data(), int(t.size()), &size);
        return int(size.cx);
    };
    auto calculated = [&](const std::string& t) {
        RECT r{0, 0, 1000, 100};
        DrawText(dc, t.data(), int(t.size()), &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
        return int(r.right);
    };
    const std::string texts[] = {"3912.40", u8"沪深300"_gbk, "WW", "i"};
    for (const std::string& t : texts) {
        const int first = measured(t);
        EXPECT_EQ(calculated(t), first);
        EXPECT_EQ(measured(t), first);
    }
    EXPECT_GT(measured("WW"), 3 * measured("i"));
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
}

// A font measured first on one thread and then on another, where a different
// font was measured first, keeps its own widths: the kept runs know fonts by
// a number that must mean the same font on every thread.
TEST_F(GdiText, AFontMeasuresTheSameOnEveryThread)
{
    HFONT small = CreateFont(-9, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
    HFONT big = CreateFont(-40, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    const char* text = "WWWW 3912";
    auto width = [&](HFONT font) {
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, font);
        SIZE size{};
        GetTextExtentPoint32(dc, text, int(std::strlen(text)), &size);
        SelectObject(dc, old);
        DeleteDC(dc);
        return size.cx;
    };
    int smallAlone = 0, bigThere = 0, smallThere = 0;
    std::thread([&] { smallAlone = width(small); }).join();
    std::thread([&] {
        bigThere = width(big);
        smallThere = width(small);
    }).join();
    EXPECT_GT(bigThere, 2 * smallAlone);
    EXPECT_EQ(smallThere, smallAlone);
    EXPECT_EQ(width(small), smallAlone);
    EXPECT_EQ(width(big), bigThere);
    DeleteObject(small);
    DeleteObject(big);
}


}  // namespace

#include "support/GuiTest.h"
#include "support/ShownImage.h"

#include "platform/Gdi.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace {

using WindowStore = GuiTest;

const COLORREF kBlue = RGB(0, 0, 255);
const COLORREF kRed = RGB(255, 0, 0);
const COLORREF kGreen = RGB(0, 160, 0);
const COLORREF kYellow = RGB(255, 255, 0);

COLORREF OwnPixel(HWND h, int x, int y)
{
    HDC dc = GetDC(h);
    const COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(h, dc);
    return c;
}

void Fill(HWND h, RECT r, COLORREF c)
{
    HDC dc = GetDC(h);
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
    ReleaseDC(h, dc);
}

// A pixel of the window as the screen shows it now, without a paint.
COLORREF ShownPixel(HWND h, int x, int y)
{
    const std::string file = OwnFileName("store-shown.bmp");
    if (!SaveShownImage(h, file.c_str()))
        return CLR_INVALID;
    HBITMAP shown = LoadBitmapFile(file.c_str());
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, shown);
    const COLORREF c = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(shown);
    std::remove(file.c_str());
    return c;
}

// What the window draws is on the screen before Qt paints it: its image is
// its area of the top-level window's store.
bool DrawsInStore(HWND h)
{
    HDC dc = GetDC(h);
    const COLORREF was = GetPixel(dc, 0, 0);
    const COLORREF probe = was ^ 0x00FFFFFF;
    SetPixel(dc, 0, 0, probe);
    const bool atOnce = ShownPixel(h, 0, 0) == probe;
    SetPixel(dc, 0, 0, was);
    ReleaseDC(h, dc);
    return atOnce;
}

// A blue top-level window with a red pane in it that draws into the store,
// a green mark drawn on the pane outside any paint.
void ShowMarkedPaneInStore(TestWindow& top, TestWindow& pane)
{
    top.handler = TestWindow::FillsEachPaint(kBlue);
    pane.handler = TestWindow::FillsEachPaint(kRed);
    ASSERT_TRUE(top.Create(WS_POPUP | WS_VISIBLE, 0, 0, 400, 300));
    ASSERT_TRUE(pane.Create(WS_CHILD | WS_VISIBLE, 20, 20, 200, 150, top.hwnd));
    std::string first;
    ASSERT_TRUE(GuiTest::PumpUntil([&] { return ShownDifferences(top.hwnd, &first) == 0; })) << "first at " << first;
    ASSERT_TRUE(GuiTest::PumpUntil([&] { return DrawsInStore(pane.hwnd); }));
    Fill(pane.hwnd, RECT{5, 5, 45, 25}, kGreen);
}

// A big window that nothing covers draws into its top-level window's store.
// Through every change that moves or covers its pixels there, or makes the
// store anew, it keeps what it drew (a mark drawn outside any paint, which
// no repaint brings back) and the screen shows what its image holds.
TEST_F(WindowStore, AWindowDrawingIntoTheStoreKeepsItsPixelsThroughEveryChange)
{
    TestWindow top, pane, sibling, inner;
    sibling.handler = TestWindow::FillsEachPaint(kYellow);
    inner.handler = TestWindow::FillsEachPaint(kYellow);
    ASSERT_NO_FATAL_FAILURE(ShowMarkedPaneInStore(top, pane));
    std::string first;

    const struct {
        const char* name;
        std::function<void()> change;
        bool inStore;  // after the change, once Qt has painted
        POINT red;     // a point of the pane's own image that shows its paint
        COLORREF mark = kGreen;  // what the pane holds where the mark was
    } steps[] = {
        {"a sibling over part of it",
         [&] { ASSERT_TRUE(sibling.Create(WS_CHILD | WS_VISIBLE, 10, 10, 60, 60, top.hwnd)); },
         false, {40, 40}},
        {"the sibling hidden", [&] { ShowWindow(sibling.hwnd, SW_HIDE); }, true, {40, 40}},
        {"the sibling shown below it",
         [&] { SetWindowPos(sibling.hwnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW); }, false,
         {40, 40}},
        {"the sibling moved off it", [&] { MoveWindow(sibling.hwnd, 300, 200, 60, 60, TRUE); }, true, {40, 40}},
        {"moved by a little", [&] { MoveWindow(pane.hwnd, 30, 26, 200, 150, TRUE); }, true, {100, 100}},
        {"the parent resized", [&] { MoveWindow(top.hwnd, 0, 0, 450, 320, TRUE); }, true, {100, 100}},
        {"a window of its own in it",
         [&] { ASSERT_TRUE(inner.Create(WS_CHILD | WS_VISIBLE, 100, 100, 40, 30, pane.hwnd)); }, false, {110, 110}},
        {"that window gone", [&] { DestroyWindow(inner.hwnd); }, true, {110, 110}},
        {"hidden", [&] { ShowWindow(pane.hwnd, SW_HIDE); }, false, {100, 100}},
        {"shown again", [&] { ShowWindow(pane.hwnd, SW_SHOW); }, true, {100, 100}},
        {"the mark drawn again over itself, XOR",
         [&] {
             HDC dc = GetDC(pane.hwnd);
             PatBlt(dc, 5, 5, 40, 20, DSTINVERT);
             PatBlt(dc, 5, 5, 40, 20, DSTINVERT);
             ReleaseDC(pane.hwnd, dc);
         },
         true, {100, 100}},
        {"the top level hidden and shown",
         [&] {
             ShowWindow(top.hwnd, SW_HIDE);
             PumpPosted();
             ShowWindow(top.hwnd, SW_SHOW);
         },
         false, {100, 100}},  // the store kept its pixels: nothing paints
        // A new size paints it all again.
        {"made bigger", [&] { MoveWindow(pane.hwnd, 30, 26, 260, 170, TRUE); }, true, {250, 160}, kRed},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        s.change();
        // Qt paints in its own time: wait for all to hold, then say what does not.
        PumpUntil([&] {
            return ShownDifferences(top.hwnd, &first) == 0 && OwnPixel(pane.hwnd, 10, 10) == s.mark
                   && OwnPixel(pane.hwnd, s.red.x, s.red.y) == kRed
                   && (!IsWindowVisible(pane.hwnd) || DrawsInStore(pane.hwnd) == s.inStore);
        }, 10000);
        EXPECT_EQ(ShownDifferences(top.hwnd, &first), 0) << "first at " << first;
        EXPECT_EQ(OwnPixel(pane.hwnd, 10, 10), s.mark);
        EXPECT_EQ(OwnPixel(pane.hwnd, s.red.x, s.red.y), kRed);
        if (IsWindowVisible(pane.hwnd)) {
            EXPECT_EQ(DrawsInStore(pane.hwnd), s.inStore);
        }
    }
}

// A window that shows a section made for it looks at the section's bits,
// which saves more than drawing into the store: it leaves the store for good.
TEST_F(WindowStore, AWindowShowingASectionLeavesTheStore)
{
    TestWindow top, pane;
    ASSERT_NO_FATAL_FAILURE(ShowMarkedPaneInStore(top, pane));
    std::string first;

    void* bits = nullptr;
    int rowBytes = 0;
    HBITMAP section = CreateWindowDIBSection(pane.hwnd, 150, 150, &bits, &rowBytes);
    ASSERT_TRUE(section);
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem, section);
    RECT all{0, 0, 150, 150};
    HBRUSH yellow = CreateSolidBrush(kYellow);
    FillRect(mem, &all, yellow);
    DeleteObject(yellow);
    HDC dc = GetDC(pane.hwnd);
    ShowWindowDIBSection(dc, 0, 0, 150, 150, mem);
    ReleaseDC(pane.hwnd, dc);
    EXPECT_TRUE(PumpUntil([&] { return ShownDifferences(top.hwnd, &first) == 0; })) << "first at " << first;
    EXPECT_EQ(OwnPixel(pane.hwnd, 10, 10), kYellow);
    EXPECT_EQ(OwnPixel(pane.hwnd, 180, 100), kRed);  // its own columns beyond the section
    EXPECT_FALSE(DrawsInStore(pane.hwnd));

    // Drawn on, it takes its own copy; painted again, it stays out.
    Fill(pane.hwnd, RECT{160, 5, 190, 25}, kGreen);
    RedrawWindow(pane.hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_TRUE(PumpUntil([&] { return ShownDifferences(top.hwnd, &first) == 0; })) << "first at " << first;
    EXPECT_EQ(OwnPixel(pane.hwnd, 10, 10), kRed);
    EXPECT_FALSE(DrawsInStore(pane.hwnd));
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(section);
}

// A pane too small to draw into the store, whose paints leave its image as
// it is: it shows a section made for it (looking at its bits) or what was
// drawn on it outside any paint. A repaint then brings nothing new into its
// image, and Qt's copy to the screen may skip the pixels the screen holds
// already; each change here leaves the screen's pixels or the pane's new,
// and the screen must show them.
struct QuietPane {
    TestWindow top, window, sibling;
    HBITMAP section = nullptr;
    HDC mem = nullptr;
    HGDIOBJ old = nullptr;
    void* bits = nullptr;
    int rowBytes = 0;

    void Show(bool withSection, bool bitsPointer, bool declaresWrites)
    {
        top.handler = TestWindow::FillsEachPaint(kBlue);
        window.handler = [this](HWND h, UINT msg, WPARAM, LPARAM, LRESULT* r) {
            if (msg != WM_PAINT)
                return false;
            PAINTSTRUCT ps;
            BeginPaint(h, &ps);
            if (mem) {
                HDC dc = GetDC(h);
                ShowWindowDIBSection(dc, 0, 0, 100, 100, mem);
                ReleaseDC(h, dc);
            }
            EndPaint(h, &ps);
            *r = 0;
            return true;
        };
        sibling.handler = TestWindow::FillsEachPaint(kYellow);
        ASSERT_TRUE(top.Create(WS_POPUP | WS_VISIBLE, 0, 0, 300, 200));
        ASSERT_TRUE(window.Create(WS_CHILD | WS_VISIBLE, 20, 20, 120, 100, top.hwnd));
        Fill(window.hwnd, RECT{0, 0, 120, 100}, kRed);
        if (withSection) {
            section = CreateWindowDIBSection(window.hwnd, 100, 100, bitsPointer ? &bits : nullptr, &rowBytes,
                                             declaresWrites);
            ASSERT_TRUE(section);
            mem = CreateCompatibleDC(nullptr);
            old = SelectObject(mem, section);
            RECT all{0, 0, 100, 100};
            HBRUSH red = CreateSolidBrush(kRed);
            FillRect(mem, &all, red);
            DeleteObject(red);
        }
        // Twice over, so that the second copy knows the first.
        for (int i = 0; i < 2; ++i) {
            RedrawWindow(window.hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
            std::string first;
            ASSERT_TRUE(GuiTest::PumpUntil([&] { return ShownDifferences(top.hwnd, &first) == 0; }))
                << "first at " << first;
        }
    }

    ~QuietPane()
    {
        if (mem) {
            SelectObject(mem, old);
            DeleteDC(mem);
        }
        if (section)
            DeleteObject(section);
    }

    void WriteGreenThroughBits()
    {
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x)
                reinterpret_cast<uint32_t*>(static_cast<unsigned char*>(bits) + y * rowBytes)[x] = 0xFF00A000u;
    }
};

TEST_F(WindowStore, WhatARepaintLeavesAsItWasStillShowsEachChange)
{
    const struct {
        const char* name;
        bool section;
        bool bitsPointer;
        std::function<void(QuietPane&)> change;
        COLORREF shown;  // at (10, 10) of the pane
        bool declaresWrites = false;
    } cases[] = {
        {"its section drawn on", true, false,
         [](QuietPane& p) {
             RECT r{0, 0, 60, 40};
             HBRUSH green = CreateSolidBrush(kGreen);
             FillRect(p.mem, &r, green);
             DeleteObject(green);
         },
         kGreen},
        {"its section written through the bits pointer", true, true, [](QuietPane& p) { p.WriteGreenThroughBits(); },
         kGreen},
        {"its section written through the bits pointer, the write declared", true, true,
         [](QuietPane& p) {
             p.WriteGreenThroughBits();
             MarkSectionWritten(p.section);
         },
         kGreen, true},
        {"its own image drawn on outside a paint", false, false,
         [](QuietPane& p) { Fill(p.window.hwnd, RECT{0, 0, 60, 40}, kGreen); }, kGreen},
        {"a sibling shown over it, then hidden", true, false,
         [](QuietPane& p) {
             ASSERT_TRUE(p.sibling.Create(WS_CHILD | WS_VISIBLE, 25, 25, 60, 60, p.top.hwnd));
             ASSERT_TRUE(GuiTest::PumpUntil([&] { return ShownPixel(p.top.hwnd, 30, 30) == kYellow; }));
             ShowWindow(p.sibling.hwnd, SW_HIDE);
         },
         kRed},
        {"moved", true, false, [](QuietPane& p) { MoveWindow(p.window.hwnd, 24, 22, 120, 100, TRUE); }, kRed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QuietPane pane;
        ASSERT_NO_FATAL_FAILURE(pane.Show(c.section, c.bitsPointer, c.declaresWrites));
        ASSERT_NO_FATAL_FAILURE(c.change(pane));
        RedrawWindow(pane.window.hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        std::string first;
        PumpUntil([&] { return ShownDifferences(pane.top.hwnd, &first) == 0; });
        EXPECT_EQ(ShownDifferences(pane.top.hwnd, &first), 0) << "first at " << first;
        POINT p{10, 10};
        MapWindowPoints(pane.window.hwnd, pane.top.hwnd, &p, 1);
        EXPECT_EQ(ShownPixel(pane.top.hwnd, p.x, p.y), c.shown);
    }
}

// Two small windows overlap: each repaint of the lower one brings the same
// pixels, and its copy to the screen skips where it believes the screen
// still holds them. Whatever the overlapping one writes there, or uncovers,
// the screen must show what the two windows' images hold.
TEST_F(WindowStore, AWindowWrittenOverByAnOverlappingOneIsNotTrustedThere)
{
    TestWindow top, lower, upper;
    COLORREF upperColour = kYellow;
    top.handler = TestWindow::FillsEachPaint(kBlue);
    lower.handler = TestWindow::FillsEachPaint(kRed);
    upper.handler = [&upperColour](HWND h, UINT msg, WPARAM w, LPARAM l, LRESULT* r) {
        return TestWindow::FillsEachPaint(upperColour)(h, msg, w, l, r);
    };
    ASSERT_TRUE(top.Create(WS_POPUP | WS_VISIBLE, 0, 0, 300, 200));
    ASSERT_TRUE(lower.Create(WS_CHILD | WS_VISIBLE, 20, 20, 120, 90, top.hwnd));
    ASSERT_TRUE(upper.Create(WS_CHILD | WS_VISIBLE, 100, 60, 70, 60, top.hwnd));
    auto repaintBoth = [&] {
        // Twice over, so that the second copy knows the first.
        for (int i = 0; i < 2; ++i)
            for (HWND h : {lower.hwnd, upper.hwnd})
                RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    };
    const struct {
        const char* name;
        std::function<void()> change;
        COLORREF overlap;  // what the screen shows at (110, 70) of the top level
    } steps[] = {
        {"shown over it", [] {}, kYellow},
        {"painted anew", [&] { upperColour = kGreen; }, kGreen},
        {"moved a little over it", [&] { MoveWindow(upper.hwnd, 96, 64, 70, 60, TRUE); }, kGreen},
        {"put below it", [&] { SetWindowPos(upper.hwnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }, kRed},
        {"painted anew below it", [&] { upperColour = kYellow; }, kRed},
        {"raised over it", [&] { SetWindowPos(upper.hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); },
         kYellow},
        {"hidden", [&] { ShowWindow(upper.hwnd, SW_HIDE); }, kRed},
        {"shown again", [&] { ShowWindow(upper.hwnd, SW_SHOW); }, kYellow},
        {"destroyed", [&] { DestroyWindow(upper.hwnd); }, kRed},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        s.change();
        repaintBoth();
        std::string first;
        PumpUntil([&] { return ShownDifferences(top.hwnd, &first) == 0 && ShownPixel(top.hwnd, 110, 70) == s.overlap; });
        EXPECT_EQ(ShownDifferences(top.hwnd, &first), 0) << "first at " << first;
        EXPECT_EQ(ShownPixel(top.hwnd, 110, 70), s.overlap);
    }
}

// A pane painted each time with the same fills writes only where its pixels
// are not those colours: a repaint leaves it as the screen shows it, a pixel
// changed outside a paint, wherever it lies along a row, is filled over, and
// a new colour reaches the screen.
TEST_F(WindowStore, APaneFilledAgainWithItsOwnColoursMendsEveryOtherPixel)
{
    TestWindow top, pane;
    COLORREF back = kRed;
    top.handler = TestWindow::FillsEachPaint(kBlue);
    pane.handler = [&back](HWND h, UINT msg, WPARAM, LPARAM, LRESULT* r) {
        if (msg != WM_PAINT)
            return false;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT all{0, 0, 123, 61}, inner{10, 10, 47, 30};
        HBRUSH red = CreateSolidBrush(back), green = CreateSolidBrush(kGreen);
        const int saved = SaveDC(dc);
        ExcludeClipRect(dc, inner.left, inner.top, inner.right, inner.bottom);
        FillRect(dc, &all, red);  // in pieces around the green
        RestoreDC(dc, saved);
        FillRect(dc, &inner, green);
        DeleteObject(red);
        DeleteObject(green);
        EndPaint(h, &ps);
        *r = 0;
        return true;
    };
    ASSERT_TRUE(top.Create(WS_POPUP | WS_VISIBLE, 0, 0, 300, 200));
    ASSERT_TRUE(pane.Create(WS_CHILD | WS_VISIBLE, 20, 20, 123, 61, top.hwnd));
    const struct {
        POINT at;
        COLORREF painted;
    } cases[] = {
        {{0, 0}, kRed}, {{122, 0}, kRed}, {{121, 33}, kRed}, {{122, 60}, kRed}, {{60, 20}, kRed},
        {{9, 20}, kRed}, {{10, 10}, kGreen}, {{46, 29}, kGreen}, {{20, 20}, kGreen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x << "," << c.at.y);
        // Twice over, so that the second copy knows the first.
        for (int i = 0; i < 2; ++i) {
            RedrawWindow(pane.hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
            ProcessMessages();
        }
        HDC dc = GetDC(pane.hwnd);
        SetPixel(dc, c.at.x, c.at.y, kYellow);
        ReleaseDC(pane.hwnd, dc);
        RedrawWindow(pane.hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        std::string first;
        PumpUntil([&] { return ShownDifferences(top.hwnd, &first) == 0; });
        EXPECT_EQ(ShownDifferences(top.hwnd, &first), 0) << "first at " << first;
        EXPECT_EQ(OwnPixel(pane.hwnd, c.at.x, c.at.y), c.painted);
    }
    for (int i = 0; i < 2; ++i) {
        RedrawWindow(pane.hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        ProcessMessages();
    }
    back = kYellow;
    RedrawWindow(pane.hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    std::string first;
    PumpUntil([&] { return ShownDifferences(top.hwnd, &first) == 0; });
    EXPECT_EQ(ShownDifferences(top.hwnd, &first), 0) << "first at " << first;
    EXPECT_EQ(OwnPixel(pane.hwnd, 0, 0), kYellow);
}

}  // namespace

// A window moved over another and away again: Qt moves its pixels in the
// store without a paint, and the lower window's repaint of what the move
// uncovers must not take the store there for its own pixels.
TEST_F(WindowStore, AWindowMovedOverAnotherAndAwayLeavesNothingBehind)
{
    TestWindow top, lower, upper;
    top.handler = TestWindow::FillsEachPaint(kBlue);
    lower.handler = TestWindow::FillsEachPaint(kRed);
    upper.handler = TestWindow::FillsEachPaint(kYellow);
    ASSERT_TRUE(top.Create(WS_POPUP | WS_VISIBLE, 0, 0, 300, 200));
    ASSERT_TRUE(lower.Create(WS_CHILD | WS_VISIBLE, 20, 20, 200, 150, top.hwnd));
    ASSERT_TRUE(upper.Create(WS_CHILD | WS_VISIBLE, 40, 40, 50, 40, top.hwnd));
    // Twice over, so that the second copy knows the first.
    for (int i = 0; i < 2; ++i)
        for (HWND h : {lower.hwnd, upper.hwnd})
            RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    std::string first;
    ASSERT_TRUE(PumpUntil([&] { return ShownDifferences(top.hwnd, &first) == 0; })) << "first at " << first;
    const struct {
        POINT to;       // the upper window's new top-left
        POINT vacated;  // a point of the top level it left, which shows the lower window
    } moves[] = {{{100, 90}, {45, 45}}, {{40, 40}, {140, 120}}, {{100, 40}, {45, 75}}, {{40, 40}, {140, 45}}};
    for (const auto& m : moves) {
        SCOPED_TRACE(std::to_string(m.to.x) + "," + std::to_string(m.to.y));
        MoveWindow(upper.hwnd, m.to.x, m.to.y, 50, 40, TRUE);
        PumpUntil([&] { return ShownDifferences(top.hwnd, &first) == 0; }, 30000);
        EXPECT_EQ(ShownDifferences(top.hwnd, &first), 0) << "first at " << first;
        EXPECT_EQ(ShownPixel(top.hwnd, m.vacated.x, m.vacated.y), kRed);
        EXPECT_EQ(ShownPixel(top.hwnd, m.to.x + 5, m.to.y + 5), kYellow);
    }
}

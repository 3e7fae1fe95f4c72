/*
 * Draws a row of small glyph buttons into an off-screen bitmap and turns clicks into messages
 * posted to the pane or its page. RenderButtons fills the bitmap from the codes, the cached
 * colours and the hot index, and WM_PAINT only copies it. A new code or colour therefore shows
 * only after Redraw. Drawing, hit testing and the click corner all add up ButtonWidth over the
 * codes, so they agree on where a button starts.
 */
#include "pages/MVCmdBox.h"

#include "foundation/ChartHelpers.h"
#include "foundation/DisplaySettings.h"
#include "pages/MultiViewChild.h"
#include "pages/MultiViewMain.h"
#include "foundation/UserMessages.h"

#include <algorithm>
#include <initializer_list>

namespace {

struct Stroke {
    int x0, y0, x1, y1;
};

// LineTo leaves out the end point: a stroke from x 4 to x 14 paints pixels 4 to 13. Only x is
// shifted, as the buttons share one row.
void Line(HDC dc, int x, int x0, int y0, int x1, int y1)
{
    MoveToEx(dc, x + x0, y0, nullptr);
    LineTo(dc, x + x1, y1);
}

void Strokes(HDC dc, int x, std::initializer_list<Stroke> strokes)
{
    for (const Stroke& s : strokes)
        Line(dc, x, s.x0, s.y0, s.x1, s.y1);
}

// A closed outline through the points.
void Outline(HDC dc, int x, std::initializer_list<POINT> points)
{
    // Polyline does not join the last point to the first, so a closed shape has to repeat its
    // start, as the arrows do. The zoom and restore boxes stay open at the top, where separate
    // strokes cover the gap.
    std::vector<POINT> p;
    for (POINT q : points)
        p.push_back({x + q.x, q.y});
    Polyline(dc, p.data(), static_cast<int>(p.size()));
}

// 周期 in single strokes, then the underline.
void PeriodGlyph(HDC dc, int x)
{
    Strokes(dc, x, {{4, 2, 4, 12}, {4, 2, 12, 2}, {12, 2, 12, 12}, {12, 12, 10, 12}, // 冂
                    {6, 4, 11, 4}, {8, 3, 8, 7}, {6, 6, 11, 6},                     // 土
                    {6, 8, 10, 8}, {6, 8, 6, 11}, {10, 8, 10, 11}, {6, 10, 10, 10}}); // 口
    Strokes(dc, x, {{15, 2, 15, 10}, {18, 2, 18, 10}, {14, 3, 20, 3}, {15, 5, 18, 5}, {15, 7, 18, 7},
                    {14, 9, 20, 9}, {15, 11, 13, 13}, {18, 11, 20, 13},                // 其
                    {21, 2, 21, 12}, {21, 2, 25, 2}, {25, 2, 25, 12}, {25, 12, 23, 12},
                    {21, 5, 25, 5}, {21, 8, 25, 8}});                                  // 月
    Line(dc, x, 3, 13, 27, 13);
}

} // namespace

TMVCmdBox::TMVCmdBox(TMultiViewChild* pane, const int* codes, int count) : pane_(pane)
{
    // Codes past kMaxButtons are dropped, since codes_ has no room for them.
    count_ = std::clamp(count, 0, kMaxButtons);
    int width = 0;
    for (int i = 0; i < count_; ++i) {
        codes_[i] = codes[i];
        width += ButtonWidth(codes[i]);
    }
    // A plain button takes 17 pixels, 16 for its frame and 1 as a gap. The strip width counts the
    // last gap, the bitmap and window do not: zoom plus period gives 17 + 31 = 48, shown 47 wide.
    strip_ = {0, 0, width, kHeight};
    UpdateColors();
    // A bitmap made to match a fresh memory DC would be monochrome, so the screen DC is the model.
    // The width stays at least 1 when there are no buttons.
    HDC screen = ::GetDC(nullptr);
    bitmap_ = CreateCompatibleBitmap(screen, std::max(width - 1, 1), kHeight);
    ::ReleaseDC(nullptr, screen);
    RenderButtons();
    Create(0, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, pane->Handle());
    RECT client;
    GetClientRect(pane->Handle(), &client);
    MoveTo(client.right - 3 - width, client.top + 3);
}

TMVCmdBox::~TMVCmdBox()
{
    if (bitmap_)
        DeleteObject(bitmap_);
}

void TMVCmdBox::MoveTo(int x, int y)
{
    SetWindowPos(m_hWnd, nullptr, x, y, strip_.right - 1, kHeight, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void TMVCmdBox::UpdateColors()
{
    background_ = ColorTable[0];
    // COLORREF holds blue in its high colour byte: this is a light blue on a dark background and a
    // dark blue on a light one.
    glyph_ = IsDarkColor(background_) ? 0xFFBF7F : 0x875F0B;
}

void TMVCmdBox::RenderButtons()
{
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap_);
    HBRUSH back = CreateSolidBrush(background_);
    RECT all{0, 0, strip_.right - 1, kHeight};
    FillRect(dc, &all, back);
    DeleteObject(back);
    int x = 0;
    for (int i = 0; i < count_; ++i) {
        const COLORREF color = i == hot_ ? hotColor_ : glyph_;
        HPEN pen = CreatePen(PS_SOLID, 1, color);
        HGDIOBJ oldPen = SelectObject(dc, pen);
        DrawGlyph(dc, x, codes_[i]);
        // A gap gets neither glyph nor frame but still moves x on; the period button has its
        // underline in place of a frame.
        if (codes_[i] != CMD_GAP && codes_[i] != CMD_PERIOD) {
            HBRUSH frame = CreateSolidBrush(color);
            RECT r{x, 0, x + 16, kHeight};
            FrameRect(dc, &r, frame);
            DeleteObject(frame);
        }
        SelectObject(dc, oldPen);
        DeleteObject(pen);
        x += ButtonWidth(codes_[i]);
    }
    // GDI lets a bitmap be selected into only one DC at a time, so it has to be released here
    // before WM_PAINT can select it.
    SelectObject(dc, oldBitmap);
    DeleteDC(dc);
}

void TMVCmdBox::DrawGlyph(HDC dc, int x, int code)
{
    switch (code) {
    case CMD_CLOSE: Strokes(dc, x, {{4, 3, 11, 10}, {5, 3, 12, 10}, {4, 9, 11, 2}, {5, 9, 12, 2}}); break;
    case CMD_ZOOM:
        Strokes(dc, x, {{3, 2, 13, 2}, {3, 3, 13, 3}});
        Outline(dc, x, {{3, 4}, {3, 10}, {12, 10}, {12, 3}});
        break;
    case CMD_RESTORE:
        Strokes(dc, x, {{6, 2, 13, 2}, {6, 3, 13, 3}, {6, 4, 6, 6}, {12, 4, 12, 8}, {12, 7, 8, 7}, {3, 6, 10, 6}, {3, 7, 10, 7}});
        Outline(dc, x, {{3, 8}, {3, 11}, {9, 11}, {9, 7}});
        break;
    case CMD_SPLIT_BELOW: Strokes(dc, x, {{4, 6, 14, 6}, {4, 7, 14, 7}}); break;
    case CMD_SPLIT_RIGHT: Strokes(dc, x, {{8, 2, 8, 12}, {9, 2, 9, 12}}); break;
    case CMD_LEFT: Outline(dc, x, {{2, 6}, {6, 2}, {6, 4}, {13, 4}, {13, 8}, {6, 8}, {6, 10}, {2, 6}}); break;
    case CMD_RIGHT: Outline(dc, x, {{13, 6}, {9, 2}, {9, 4}, {2, 4}, {2, 8}, {9, 8}, {9, 10}, {13, 6}}); break;
    case CMD_INFO:
        Strokes(dc, x, {{1, 8, 10, 8}, {10, 1, 10, 13}, {12, 3, 14, 3}, {12, 5, 14, 5}, {12, 7, 14, 7}, {12, 9, 14, 9}});
        break;
    case CMD_PERIOD: PeriodGlyph(dc, x); break;
    default: break;
    }
}

void TMVCmdBox::Redraw()
{
    RenderButtons();
    EWnd::Redraw();
}

int TMVCmdBox::ButtonAt(int x) const
{
    int right = 0;
    for (int i = 0; i < count_; ++i) {
        // With two plain buttons the right edges are 17 and 34: x 16 gives 0, x 17 gives 1 and x
        // 34 gives -1.
        right += ButtonWidth(codes_[i]);
        if (right > x)
            return i;
    }
    return -1;
}

void TMVCmdBox::RunButton(int index, LPARAM screenPoint)
{
    if (index < 0 || index >= count_)
        return;
    // Indexed by command code, so the order must follow CMD_CLOSE = 0 to CMD_RIGHT = 6. A gap, at
    // -1, matches no branch below and posts nothing.
    static const UINT kPageMessages[] = {WM_PANE_CLOSE, WM_PANE_ZOOM, WM_PANE_RESTORE, WM_PANE_SPLIT_BELOW,
                                         WM_PANE_SPLIT_RIGHT, WM_PANE_ARROW_BACK, WM_PANE_ARROW_FORWARD};
    const int code = codes_[index];
    const LPARAM pane = reinterpret_cast<LPARAM>(pane_);
    if (code >= CMD_CLOSE && code <= CMD_RIGHT)
        PostMessage(pane_->Page->Handle(), kPageMessages[code], 0, pane);
    else if (code == CMD_INFO)
        PostMessage(pane_->Handle(), WM_PANE_INFO_PANEL, 0, 0);
    else if (code == CMD_PERIOD)
        PostMessage(pane_->Handle(), WM_PANE_PERIOD_MENU, 0, screenPoint);
}

LRESULT TMVCmdBox::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(m_hWnd, &ps);
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, bitmap_);
        BitBlt(dc, 0, 0, strip_.right - 1, kHeight, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
        DeleteDC(mem);
        EndPaint(m_hWnd, &ps);
        return 0;
    }
    case WM_MOUSEMOVE: {
        // A TME_LEAVE request is used up by one WM_MOUSELEAVE, which clears tracking_ so that the
        // next move asks again.
        if (!tracking_) {
            TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, m_hWnd, HOVER_DEFAULT};
            tracking_ = TrackMouseEvent(&tme) != FALSE;
        }
        const int hot = ButtonAt(GET_X_LPARAM(lParam));
        if (hot != hot_) {
            hot_ = hot;
            Redraw();
        }
        break;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        pane_->ActivatePane();
        // Off the buttons the index is -1: the loop does not run and RunButton ignores the click,
        // though the pane has been activated.
        const int index = ButtonAt(GET_X_LPARAM(lParam));
        int left = 0;
        for (int i = 0; i < index; ++i)
            left += ButtonWidth(codes_[i]);
        POINT corner{left, kHeight};
        ClientToScreen(m_hWnd, &corner);
        RunButton(index, MAKELPARAM(corner.x, corner.y));
        break;
    }
    case WM_MOUSELEAVE:
        tracking_ = false;
        hot_ = -1;
        Redraw();
        break;
    default: break;
    }
    return DefWindowProc(msg, wParam, lParam);
}

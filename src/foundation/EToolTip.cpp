/*
 * Shows a small text box as a child window and takes it away when the mouse or the activation
 * moves on. Show measures and stores the text, places the window and starts a timer; each tick
 * checks whether the tip still belongs on screen, and Hide stops the timer. Paint relies on the
 * text, line mode and line height that MeasureText left behind, so measuring has to come first.
 */
#include "foundation/EToolTip.h"

#include "platform/Text.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// A COLORREF holds blue, green, red from the high byte down: E7, FF, FF is a pale yellow.
const COLORREF kTipBackground = 0xE7FFFF;
constexpr UINT_PTR kWatchTimer = 1;
constexpr UINT kWatchInterval = 100;  // ms; quick enough that a tip never lingers

// Calls fn for each line of text, split at CR LF; a rest after the last
// CR LF counts only when it is not empty.
template <class Fn>
void ForEachLine(const char* text, Fn fn)
{
    const char* start = text;
    // "a\r\n\r\nb" gives "a", an empty line and "b"; "a\r\n" gives only "a".
    while (const char* crlf = std::strstr(start, "\r\n")) {
        fn(std::string(start, crlf));
        start = crlf + 2;
    }
    if (*start)
        fn(std::string(start));
}

}  // namespace

EToolTip::EToolTip(HWND parent) : m_font(nullptr), m_multiLine(0), m_lineHeight(0), m_text{}
{
    m_font = CreateFont(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                        DEFAULT_QUALITY, 32, u8"宋体"_gbk.c_str());
    // Made without WS_VISIBLE and with no size, so nothing appears until Show.
    Create(0, WS_CHILD, 0, 0, 0, 0, parent);
}

EToolTip::~EToolTip()
{
    DeleteObject(m_font);
}

void EToolTip::Show(POINT pt, const char* text, HWND parent)
{
    if (!text || !*text) {
        Hide();
        return;
    }
    if (parent && parent != GetParent(m_hWnd))
        SetParent(m_hWnd, parent);
    SIZE size = MeasureText(text);
    POINT cursor{};
    GetCursorPos(&cursor);
    HWND under = WindowFromPoint(cursor);
    // A tip that is itself under the mouse keeps the window it was shown for.
    if (under != m_hWnd)
        m_mouseWindow = under;
    // Remembered so that a tip shown while its top-level window is inactive is not hidden at the
    // first tick; only losing the activation hides it.
    m_shownActive = GetActiveWindow() == TopLevel();
    // Without this, a new text of the same size at the same place would not be repainted.
    InvalidateRect(m_hWnd, nullptr, TRUE);
    // For a child window, pt counts from the parent's client area, not from the screen.
    SetWindowPos(m_hWnd, HWND_TOP, pt.x, pt.y, size.cx, size.cy, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    // Setting the same timer id again restarts that timer, so repeated calls do not pile up
    // timers.
    SetTimer(m_hWnd, kWatchTimer, kWatchInterval, nullptr);
}

void EToolTip::Hide()
{
    KillTimer(m_hWnd, kWatchTimer);
    ShowWindow(m_hWnd, SW_HIDE);
}

HWND EToolTip::TopLevel() const
{
    HWND top = m_hWnd;
    // Climbs past child windows because GetActiveWindow reports a top-level window, which a child
    // handle would never equal.
    while (top && (GetWindowLongPtr(top, GWL_STYLE) & WS_CHILD) && GetParent(top))
        top = GetParent(top);
    return top;
}

bool EToolTip::MouseLeft() const
{
    if (!m_mouseWindow)
        return false;
    POINT cursor{};
    GetCursorPos(&cursor);
    HWND under = WindowFromPoint(cursor);
    // The tip itself and children of the remembered window still count as being there.
    return under != m_hWnd && under != m_mouseWindow && !IsChild(m_mouseWindow, under);
}

LRESULT EToolTip::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(m_hWnd, &ps);
        Paint(hdc);
        EndPaint(m_hWnd, &ps);
        return 0;
    }
    case WM_SETFOCUS:
        // A tooltip never keeps the focus.
        SetFocus(reinterpret_cast<HWND>(wParam));
        return 0;
    case WM_MOUSEMOVE:
        Hide();
        return DefWindowProc(msg, wParam, lParam);
    case WM_TIMER:
        if (wParam != kWatchTimer)
            return DefWindowProc(msg, wParam, lParam);
        // Polled, since a mouse that leaves for another window sends no message to the tip.
        if (!IsWindowVisible(m_hWnd) || MouseLeft() || (m_shownActive && GetActiveWindow() != TopLevel()))
            Hide();
        return 0;
    default:
        return DefWindowProc(msg, wParam, lParam);
    }
}

SIZE EToolTip::MeasureText(const char* text)
{
    SIZE size{0, 0};
    if (!text || !*text)
        return size;
    m_multiLine = std::strstr(text, "\r\n") != nullptr;
    // At most 1023 bytes, never ending in half a double-byte character.
    const std::string kept = CutGbk(text, sizeof m_text - 1);
    std::memcpy(m_text, kept.c_str(), kept.size() + 1);
    if (m_multiLine) {
        ForEachLine(m_text, [&](const std::string& line) {
            // An empty line is measured as a space so that it still adds its height.
            SIZE s = GetTextExtent(line.empty() ? " " : line.c_str(), nullptr, m_font);
            m_lineHeight = s.cy;
            size.cx = std::max(size.cx, s.cx);
            size.cy += s.cy;
        });
    } else {
        size = GetTextExtent(text, nullptr, m_font);
        m_lineHeight = size.cy;
    }
    size.cx += 5;
    size.cy += 5;
    return size;
}

void EToolTip::Paint(HDC hdc)
{
    SetBkMode(hdc, TRANSPARENT);
    RECT rc{0, 0, m_clientWidth, m_clientHeight};
    HBRUSH back = CreateSolidBrush(kTipBackground);
    FillRect(hdc, &rc, back);
    DeleteObject(back);
    FrameRect(hdc, &rc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    HGDIOBJ old = SelectObject(hdc, m_font);
    if (m_multiLine) {
        int y = 3;
        ForEachLine(m_text, [&](const std::string& line) {
            TextOut(hdc, 3, y, line.c_str(), static_cast<int>(line.size()));
            y += m_lineHeight;
        });
    } else {
        TextOut(hdc, 3, 3, m_text, static_cast<int>(std::strlen(m_text)));
    }
    // The font must not stay selected in the context, as the destructor deletes it.
    SelectObject(hdc, old);
}

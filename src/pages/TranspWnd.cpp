/*
 * Lays a window over a page, fills it with a pixel copy of the page and its visible panes, and
 * draws a bar on that copy by inversion. ShowOver has to come before XorBar, since the copy exists
 * only as pixels in the window and the paint handler cannot rebuild it.
 */
#include "pages/TranspWnd.h"

#include "pages/MVCmdBox.h"
#include "pages/MultiViewMain.h"

LRESULT TTranspWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        // What lies beneath was copied in; painting keeps it.
        PAINTSTRUCT ps;
        // The pair marks the area as painted; without it Windows would keep sending WM_PAINT.
        BeginPaint(m_hWnd, &ps);
        EndPaint(m_hWnd, &ps);
        return 0;
    }
    default: return DefWindowProc(msg, wParam, lParam);
    }
}

void TTranspWnd::ShowOver(TMultiViewMain* page, const RECT& rect)
{
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    // The window is shown before the copying, because drawing into a hidden window is lost.
    SetWindowPos(m_hWnd, HWND_TOP, rect.left, rect.top, w, h, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOREDRAW);
    HDC dc = GetDC();
    HDC from = ::GetDC(page->Handle());
    BitBlt(dc, 0, 0, w, h, from, 0, 0, SRCCOPY);
    ::ReleaseDC(page->Handle(), from);
    for (int i = 0; i < page->Panes.GetSize(); ++i) {
        TMultiViewChild* pane = page->Panes.GetAt(i);
        if (!pane->Visible())
            continue;
        HDC p = ::GetDC(pane->Handle());
        BitBlt(dc, pane->Left(), pane->Top(), pane->Width(), pane->Height(), p, 0, 0, SRCCOPY);
        ::ReleaseDC(pane->Handle(), p);
        // Copied after its pane, so that the box lands on top.
        if (pane->CmdBox && pane->CmdBox->m_hWnd) {
            RECT box;
            GetWindowRect(pane->CmdBox->m_hWnd, &box);
            POINT at{box.left, box.top};
            ScreenToClient(page->Handle(), &at);
            HDC c = ::GetDC(pane->CmdBox->m_hWnd);
            BitBlt(dc, at.x, at.y, box.right - box.left, box.bottom - box.top, c, 0, 0, SRCCOPY);
            ::ReleaseDC(pane->CmdBox->m_hWnd, c);
        }
    }
    ReleaseDC(dc);
}

void TTranspWnd::Hide() { ShowWindow(m_hWnd, SW_HIDE); }

// Inverts a bar three pixels wide, pos - 1 to pos + 1; a second call with the same arguments
// restores the picture. LineTo leaves out its end point, so 0 to 100 covers pixels 0 to 99.
void TTranspWnd::XorBar(bool vertical, int pos, int from, int to)
{
    HDC dc = GetDC();
    const int old = SetROP2(dc, R2_XORPEN);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    for (int d = -1; d <= 1; ++d) {
        if (vertical) {
            MoveToEx(dc, pos + d, from, nullptr);
            LineTo(dc, pos + d, to);
        } else {
            MoveToEx(dc, from, pos + d, nullptr);
            LineTo(dc, to, pos + d);
        }
    }
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    SetROP2(dc, old);
    ReleaseDC(dc);
    InvalidateRect(m_hWnd, nullptr, FALSE);
}

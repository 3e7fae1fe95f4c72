/*
 * Ties window handles to C++ objects: windows of the one shared class run StaticWndProc, which
 * finds the object in the map and passes the message to its virtual WindowProc. CreateWindowEx
 * calls that procedure before it returns, so Create leaves the object in g_creating and WM_CREATE
 * attaches it from there. WM_NCDESTROY, a window's last message, undoes the attachment. g_creating
 * is a single plain global, so creations on different threads must not overlap.
 */
#include "foundation/EWnd.h"

#include "foundation/EMap.h"

#include <cstring>

namespace {

ATOM g_classAtom = 0;
EWnd* g_creating = nullptr;  // the object whose window CreateWindowEx is making

// Built on first use, 10 associations per block, and freed at exit.
EMap<void*, EWnd*>& WindowMap()
{
    static EMap<void*, EWnd*> map(10);
    return map;
}

}  // namespace

EWnd::EWnd() : m_hWnd(nullptr), m_deleteOnDestroy(0), m_clientWidth(0), m_clientHeight(0)
{
    // A failed registration leaves the atom at 0, so the next object tries again.
    if (g_classAtom == 0) {
        WNDCLASSEX wc{};
        wc.cbSize = sizeof wc;
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = &EWnd::StaticWndProc;
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.lpszClassName = "EWnd";
        g_classAtom = RegisterClassEx(&wc);
        WindowMap().InitHashTable(131, true);
    }
}

EWnd::~EWnd() { Destroy(); }

LRESULT EWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) { return DefWindowProc(msg, wParam, lParam); }

LRESULT EWnd::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    return ::DefWindowProc(m_hWnd, msg, wParam, lParam);
}

int EWnd::Create(DWORD exStyle, DWORD style, int x, int y, int width, int height, HWND parent)
{
    g_creating = this;
    CreateWindowEx(exStyle, MAKEINTATOM(g_classAtom), nullptr, style, x, y, width, height, parent, nullptr, nullptr,
                   nullptr);
    // m_hWnd, set during WM_CREATE, tells success; on failure the pointer is dropped so that a
    // later window cannot attach to this object.
    if (m_hWnd)
        return 1;
    g_creating = nullptr;
    return 0;
}

void EWnd::Destroy()
{
    if (m_hWnd)
        DestroyWindow(m_hWnd);
}

EWnd* EWnd::FromHandle(HWND hwnd)
{
    EWnd* wnd = nullptr;
    WindowMap().Lookup(hwnd, wnd);
    return wnd;
}

LRESULT EWnd::StaticWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_CREATE && g_creating) {
        g_creating->m_hWnd = hwnd;
        WindowMap()[hwnd] = g_creating;
        // Cleared before the object's WindowProc runs, so a WM_CREATE handler can create child
        // EWnds of its own.
        g_creating = nullptr;
    }
    EWnd* wnd = FromHandle(hwnd);
    if (!wnd)
        return ::DefWindowProc(hwnd, msg, wParam, lParam);
    if (msg == WM_SIZE) {
        wnd->m_clientWidth = LOWORD(static_cast<uintptr_t>(lParam));
        wnd->m_clientHeight = HIWORD(static_cast<uintptr_t>(lParam));
    }
    LRESULT result = wnd->WindowProc(msg, wParam, lParam);
    if (msg == WM_NCDESTROY) {
        WindowMap().RemoveKey(hwnd);
        // With the handle null, the destructor's Destroy does nothing; result was taken beforehand
        // because wnd may be gone after the delete.
        wnd->m_hWnd = nullptr;
        if (wnd->m_deleteOnDestroy)
            delete wnd;
    }
    return result;
}

HDC EWnd::GetDC() { return ::GetDC(m_hWnd); }

void EWnd::ReleaseDC(HDC hdc) { ::ReleaseDC(m_hWnd, hdc); }

SIZE EWnd::GetTextExtent(const char* text, HDC hdc, HFONT font)
{
    SIZE size{0, 0};
    bool own = hdc == nullptr;
    if (own)
        hdc = GetDC();
    HGDIOBJ old = font ? SelectObject(hdc, font) : nullptr;
    GetTextExtentPoint32(hdc, text ? text : "", text ? static_cast<int>(std::strlen(text)) : 0, &size);
    if (old)
        SelectObject(hdc, old);
    if (own)
        ReleaseDC(hdc);
    return size;
}

void EWnd::Redraw() { RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW); }

void RedrawEWnd(EWnd* wnd)
{
    if (wnd)
        wnd->Redraw();
}

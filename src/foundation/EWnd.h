// The base of the program's own plain windows: one window class, a map from
// window handles to objects, and a virtual WindowProc for every message.
#pragma once

#include "platform/Gdi.h"
#include "platform/Win.h"

class EWnd {
public:
    EWnd();
    // Destroys a window that still exists.
    virtual ~EWnd();
    EWnd(const EWnd&) = delete;
    EWnd& operator=(const EWnd&) = delete;

    virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);

    // Creates the window of the EWnd class and attaches it; 1 when attached.
    int Create(DWORD exStyle, DWORD style, int x, int y, int width, int height, HWND parent);
    void Destroy();
    static EWnd* FromHandle(HWND hwnd);
    static LRESULT StaticWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    HDC GetDC();
    void ReleaseDC(HDC hdc);
    // Width and height of the whole text in pixels, measured on hdc or, when
    // it is null, on the window's own context; with the font when given.
    SIZE GetTextExtent(const char* text, HDC hdc, HFONT font);
    // Invalidates and erases the whole window and repaints it at once.
    void Redraw();

    HWND m_hWnd;
    int m_deleteOnDestroy;  // the object dies with its window
    int m_clientWidth;  // from the latest WM_SIZE
    int m_clientHeight;
};

void RedrawEWnd(EWnd* wnd);

// The program's own tooltip: a pale yellow child window with one or more lines.
#pragma once

#include "foundation/EWnd.h"

class EToolTip : public EWnd {
public:
    explicit EToolTip(HWND parent);
    ~EToolTip() override;

    // Shows text at pt (the parent's client coordinates), moving the tooltip
    // to parent first when one is given; an empty text hides it. A shown tip
    // hides itself, as the desktop's do, once the mouse leaves the window it
    // was over or the tip's window stops being the active one.
    void Show(POINT pt, const char* text, HWND parent);
    void Hide();
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // The window size the text needs; keeps the text for painting.
    SIZE MeasureText(const char* text);
    void Paint(HDC hdc);

    HFONT m_font;
    int m_multiLine;
    int m_lineHeight;
    char m_text[1024];

private:
    bool MouseLeft() const;
    HWND TopLevel() const;

    HWND m_mouseWindow = nullptr;  // under the mouse when shown; null when none of ours was
    bool m_shownActive = false;    // the tip's window was the active one when shown
};

// The program's own tooltip: a pale yellow child window with one or more lines.
#pragma once

#include "foundation/EWnd.h"

class EToolTip : public EWnd {
public:
    explicit EToolTip(HWND parent);
    ~EToolTip() override;

    // Shows text at pt (the parent's client coordinates), moving the tooltip
    // to parent first when one is given; an empty text hides it.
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
};

// The frame's skinned bars: tool bars with a vertical colour blend, tool
// buttons that draw a cell of the skin's toolbar.bmp (or their caption, on
// the page bar), and status-bar panels that paint from the frame's cached
// status-bar background.
#pragma once

#include "platform/Vcl.h"

class TMFrame;

class TFrameToolBar : public TToolBar {
public:
    TFrameToolBar(TMFrame* frame, bool pageBar);
    void Paint() override;

private:
    TMFrame* frame_;
    bool pageBar_;
};

// The main tool bar's background: one line per row from top at the first
// row to bottom at the last.
void ToolBarBlend(HDC dc, const RECT& r, COLORREF top, COLORREF bottom);

// Where a tool button of rectangle r draws its w x h image: centred, the odd
// pixel below, one pixel right and down while pressed.
POINT ToolImageOrigin(const RECT& r, int w, int h, bool down);

class TFrameToolButton : public TToolButton {
public:
    TFrameToolButton(TMFrame* frame, bool pageButton);
    void Paint() override;
    bool Hot() const { return hot_; }

private:
    bool ShownPressed() const;
    void PaintToolButton(HDC dc, const RECT& r);
    void PaintPageButton(HDC dc, const RECT& r);
    TMFrame* frame_;
    bool pageButton_;
    bool hot_ = false;
};

// One panel of the status bar; OnDrawText paints its content over the
// background slice.
class TStatusPanel : public TPanel {
public:
    explicit TStatusPanel(TMFrame* frame);
    void Paint() override;
    std::function<void(TStatusPanel*, HDC, const RECT&)> OnDrawText;

private:
    TMFrame* frame_;
};

// The filler left of the page buttons, in the tool bar's top colour.
class TPageLeftPanel : public TPanel {
public:
    explicit TPageLeftPanel(TMFrame* frame);
    void Paint() override;

private:
    TMFrame* frame_;
};

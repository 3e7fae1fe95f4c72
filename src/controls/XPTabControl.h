// Tab and page controls painted whole in the XP tab look, in colours drawn
// from the parent's background.
#pragma once

#include "controls/SkinPaint.h"

// min(c, t) + n * |c - t| / d for each channel of c against t.
COLORREF MixColor(COLORREF c, COLORREF t, int n, int d);
// A tab's rectangle as the skinned look places it.
RECT XPTabRect(TTabControl* control, int index);
// Repaints the control whenever its tab list changes.
void RepaintOnTabChanges(TTabControl* control);
// Paints a tab control (its tabs at TabRect) in the XP look.
void PaintXPTabs(TTabControl* control, HDC dc);
// WM_PAINT through PaintXPTabs and WM_ERASEBKGND never erasing; true when m was one.
bool XPTabsMessage(TTabControl* control, TMessage& m);

class TXPTabControl : public TTabControl {
public:
    explicit TXPTabControl(TComponent* AOwner);
    // The tab under the last left-button press, -1 before any.
    int TabClicking() const { return clicked_ - 1; }
    void WndProc(TMessage& m) override;

protected:
    // The tabs are drawn here, not by a native bar: a new choice repaints them.
    void TabChanged() override { Invalidate(); }

private:
    int clicked_ = 0;  // index + 1
};

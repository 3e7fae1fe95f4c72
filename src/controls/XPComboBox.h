// A combo box with the flat border and its own drop-down button, drawn in a
// normal, hot and pressed colour.
#pragma once

#include "controls/SkinPaint.h"

class TXPComboBox : public TComboBox {
public:
    enum : int { cbsNormal = 0, cbsPressed = 1, cbsHot = 2 };
    static constexpr int kButtonWidth = 17;

    using TComboBox::TComboBox;
    int ButtonState() const { return state_; }
    // The drop-down button in client coordinates.
    RECT ButtonRect() const { return RECT{Width() - 1 - kButtonWidth, 1, Width() - 1, Height() - 1}; }
    void WndProc(TMessage& m) override;

protected:
    void CreateWnd() override;
    void PaintWindow(HDC dc) override;

private:
    void OnMouseMove(WPARAM keys);
    bool tracking_ = false;
    int state_ = cbsNormal;
};

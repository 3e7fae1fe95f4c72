// The skinned radio buttons: a round XP marker with anti-aliased outline,
// and a radio button drawn like the skinned push button (checked = pressed).
#pragma once

#include "controls/SkinPaint.h"

// Hover and press tracking shared by the two radio buttons.
class TXPRadioBase : public TRadioButton {
public:
    using TRadioButton::TRadioButton;
    bool Hover() const { return mouse_.hover; }
    bool Pressed() const { return mouse_.pressed; }
    void WndProc(TMessage& m) override;

protected:
    void CreateWnd() override {}  // owner-drawn
    void EnabledChanged() override;
    void TextChanged() override;
    virtual void OnPaint(HDC dc) = 0;
    HoverPress mouse_;
};

class TXPRadioButton : public TXPRadioBase {
public:
    using TXPRadioBase::TXPRadioBase;

protected:
    void OnPaint(HDC dc) override;

private:
    void DrawCheckMarker(HDC dc);
    void DrawCaption(HDC dc);
};

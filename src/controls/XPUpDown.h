// An up-down painted in light blue, with hover and pressed looks per button.
#pragma once

#include "controls/SkinPaint.h"

enum TUDOrientation { udVertical, udHorizontal };

class TXPUpDown : public TUpDown {
public:
    // Button states: none, upper (left) pressed, lower (right) pressed,
    // upper hovered, lower hovered.
    enum : int { udsNone = 0, udsUpPressed = 1, udsDownPressed = 2, udsUpHot = 3, udsDownHot = 4 };
    // Which button a coordinate lies on: 1 upper, 2 lower, 0 the middle line.
    static int ButtonAt(int pos, int size);

    explicit TXPUpDown(TComponent* AOwner);
    TUDOrientation Orientation = udVertical;
    int ButtonState() const { return state_; }
    void WndProc(TMessage& m) override;

private:
    int Half(int x, int y) const;
    void SetState(int s);
    void OnPaint(HDC dc);
    bool tracking_ = false;
    int state_ = udsNone;
};

// A panel that never erases its background and paints through OnDraw, with
// optional handlers for the cursor, hit testing, size limits and the left button.
#pragma once

#include "controls/SkinPaint.h"

class TOwnerDrawPanel : public TPanel {
public:
    using TPanel::TPanel;
    TDrawCaptionEvent OnDraw;
    std::function<void(TObject* Sender, int x, int y)> OnLButtonDown, OnLButtonUp;
    std::function<void(TObject* Sender, int iHitTest, bool& handled)> OnSetCursor;
    std::function<void(TObject* Sender, int x, int y, LRESULT* piResult)> OnNcHittest;
    std::function<void(TObject* Sender, MINMAXINFO* pmmi)> OnGetMinMaxInfo;

    void WndProc(TMessage& m) override;
    void OnPaint(HDC dc);
};

// A tab set painted by its form through events, with tabs 6 pixels per
// caption byte plus 24 wide and "<" ">" buttons when they do not fit.
#pragma once

#include "controls/SkinPaint.h"

typedef std::function<void(TObject* Sender, HDC hDC, RECT* pRect, const AnsiString& strCaption, bool bSelected,
                           bool bHot)>
    TKestDrawItemEvent;
typedef std::function<void(TObject* Sender, int iItem, int ixOffset)> TKestItemDownEvent;

class TKestTabSet : public TTabSet {
public:
    // Hot item values besides tab indices.
    enum : int { kNone = -1, kScrollLeft = -2, kScrollRight = -3 };

    explicit TKestTabSet(TComponent* AOwner);
    ~TKestTabSet() override;

    int StartMargin = 0;
    TDrawCaptionEvent OnDrawBackGround;
    TKestDrawItemEvent OnDrawItem;
    TKestItemDownEvent OnLButtonDown;

    bool GetItemRect(int index, RECT* rect) const;
    int ItemAtPosI(int x, int y, int* offset = nullptr) const;
    static int TabWidth(const AnsiString& caption) { return 6 * static_cast<int>(caption.size()) + 24; }

    int HotItem() const { return hot_; }
    bool Overflow() const { return overflow_; }
    int FirstVisibleTab() const { return first_; }
    void WndProc(TMessage& m) override;

protected:
    void MouseDown(TMouseButton b, TShiftState s, int x, int y) override;

private:
    int UsableWidth() const { return Width() - (overflow_ ? 28 : 0); }
    void OnPaint(HDC dc);
    void OnMouseMove(int x, int y);
    void OnMouseLeave();
    void OnLButtonDownI(int x, int y);
    bool Scroll(int item);
    void InvalidateItem(int item);
    HFONT CaptionFont();

    HFONT font_ = nullptr; // made on first paint, kept for the control's life
    bool tracking_ = false;
    int hot_ = kNone;
    bool overflow_ = false;
    int first_ = 0;
};

// A scroll bar whose painting is handed to OnDraw.
class TKestScrollBar : public TScrollBar {
public:
    using TScrollBar::TScrollBar;
    TDrawCaptionEvent OnDraw;
    void WndProc(TMessage& m) override;
};

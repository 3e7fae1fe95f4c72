// A strip of slanted title tabs with a spin button at each end, scrolling
// one title at a time when the titles do not fit.
#pragma once

#include "controls/SkinPaint.h"

#include <memory>

typedef std::function<void(TObject* Sender, int TabIndex)> TTitleChangeEvent;

// The control owns its font and title list and keeps each title's width and rectangle in arrays
// beside that list, so the three must stay in step by index.
class TKTPageTab : public TCustomControl {
public:
    // Sizes both per-title arrays, so an index into them must lie from 0 to 127.
    static constexpr int kMaxTitles = 128;

    explicit TKTPageTab(TComponent* AOwner);
    ~TKTPageTab() override;

    TColor Color() const { return color_; }
    void SetColor(TColor c);
    TFont* Font() const { return font_.get(); }
    void SetFont(TFont* f);
    void SetFontColor(TColor c);
    TColor ActiveFontColor() const { return activeFontColor_; }
    void SetActiveFontColor(TColor c);
    TColor BorderColor() const { return borderColor_; }
    void SetBorderColor(TColor c);
    TColor ArrowColor() const { return arrowColor_; }
    void SetArrowColor(TColor c);
    TColor ButtonColor() const { return buttonColor_; }
    void SetButtonColor(TColor c);
    TColor ActiveButtonColor() const { return activeButtonColor_; }
    void SetActiveButtonColor(TColor c);
    int Slope() const { return slope_; }
    void SetSlope(int s);
    // The control keeps ownership: callers may use the list but must not delete it.
    TStrings* Titles() const { return titles_.get(); }
    // Empty until a form assigns it. Calling an empty std::function throws, so test it before the
    // call.
    TTitleChangeEvent OnTitleChange;

    void SetTitles(TStrings* titles);
    void ClearTitle();
    void AddTitle(const char* title);
    void SetActiveTabItem(int index);

    int FirstTitle() const { return first_; }
    int EndTitle() const { return end_; }
    int ActiveTitle() const { return active_; }
    // The index is not checked here, so the caller must pass 0 to 127. It returns a copy, which
    // does not follow later layout changes.
    RECT TitleRect(int i) const { return titleRects_[i]; }
    RECT LeftSpinRect() const { return leftSpin_; }
    RECT RightSpinRect() const { return rightSpin_; }

    // Static, so it reads no control state and can be called without a tab strip.
    static TColor ShadeColor(TColor color, int percent, bool lighten);

    void Paint() override;
    void WndProc(TMessage& m) override;

protected:
    void MouseDown(TMouseButton b, TShiftState s, int x, int y) override;
    void MouseUp(TMouseButton b, TShiftState s, int x, int y) override;
    void BoundsChanged() override;

private:
    void PaintSpinButtons();
    void CalculateTitlesWidth();
    void CalculateTabRects();
    void PaintTitles();
    void PaintActiveTitle();
    void CalculateSpinRects();
    void ScrollActiveIntoView();
    void Trapezoid(const RECT& r);
    // Draws through a window DC when called outside a paint.
    template <class F>
    void WithCanvas(F draw);

    // Both start as zero rectangles, which are empty, so PtInRect finds no point in them before
    // they are calculated.
    RECT leftSpin_{}, rightSpin_{};
    POINT leftArrow_[3]{}, rightArrow_[3]{}, leftArrowDown_[3]{}, rightArrowDown_[3]{};
    RECT titleRects_[kMaxTitles]{};
    int titleWidths_[kMaxTitles]{};
    int first_ = 0, end_ = 0, active_ = 0;
    // 255 lies outside the title indices 0 to 127, so this start value cannot match one.
    BYTE pressed_ = 255;
    TColor color_ = clBackground;
    std::unique_ptr<TFont> font_;
    TColor activeFontColor_ = clBlue;
    TColor borderColor_ = clGray;
    TColor arrowColor_ = clBlack;
    TColor buttonColor_ = clSilver;
    TColor activeButtonColor_ = clBlack;
    int slope_ = 4;
    std::unique_ptr<TStringList> titles_;
};

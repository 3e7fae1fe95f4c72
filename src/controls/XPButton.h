// The skinned push button: an XP-style face drawn in five states, or one
// image of an image list per state.
#pragma once

#include "controls/SkinPaint.h"

// The lit looks of the drawn face.
enum XPButtonLook { xpNormal, xpDefault, xpHot, xpPressed };

// The drawn face of a w x h button over the background already in dc;
// caption() runs between the face and the corner pixels.
void DrawXPButtonFace(HDC dc, int w, int h, XPButtonLook look, const std::function<void()>& caption);
void DrawXPButtonDisabled(HDC dc, int w, int h, const std::function<void()>& caption);
// The caption of a skinned button: centred, one line, grey when disabled,
// or handed to onDraw when assigned.
void DrawXPButtonCaption(TWinControl* button, HDC dc, const TDrawCaptionEvent& onDraw);

class TXPButton : public TButton {
public:
    explicit TXPButton(TComponent* AOwner);

    TImageList* Images() const { return images_; }
    void SetImages(TImageList* list);
    int ImageNormal() const { return imageNormal_; }
    int ImageHover() const { return imageHover_; }
    int ImageDown() const { return imageDown_; }
    int ImageDisable() const { return imageDisable_; }
    void SetImageNormal(int i) { SetIndex(imageNormal_, i); }
    void SetImageHover(int i) { SetIndex(imageHover_, i); }
    void SetImageDown(int i) { SetIndex(imageDown_, i); }
    void SetImageDisable(int i) { SetIndex(imageDisable_, i); }
    TDrawCaptionEvent OnDrawCaption;

    bool Hover() const { return mouse_.hover; }
    bool Pressed() const { return mouse_.pressed; }
    bool FocusReported() const { return focused_; }

    void WndProc(TMessage& m) override;
    virtual void DrawCaption(HDC dc);

protected:
    void CreateWnd() override {}  // owner-drawn: no widget over the face
    void EnabledChanged() override;
    void TextChanged() override;
    bool ReportsFocusItself() const override { return true; }

private:
    void OnPaint(HDC dc);
    void Draw(HDC dc, bool memory);
    void DrawImage(HDC dc, int index);
    void OnFocusChange(bool entered);
    void FocusEnter(bool invalidate);
    void FocusExit(bool invalidate);
    void SetIndex(int& field, int value);
    void ImageListChange(TObject*) {}
    LRESULT ButtonState() const;

    HoverPress mouse_;
    int focused_ = 0;
    bool keyDown_ = false;  // Space held on the focused button
    int imageNormal_ = 0, imageHover_ = 0, imageDown_ = 0, imageDisable_ = 0;
    SkinImages images_{this, [this](TObject* s) { ImageListChange(s); }};
};

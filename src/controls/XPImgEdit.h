// A text input painted entirely on a picture: one image per state (Normal,
// Hover, Disable, Editting), the text (or password characters) drawn over it.
#pragma once

#include "controls/SkinPaint.h"

class TXPImgEdit : public TMemo {
public:
    explicit TXPImgEdit(TComponent* AOwner);

    TImageList* Images() const { return images_; }
    void SetImages(TImageList* list);
    int ImageNormal() const { return imageNormal_; }
    int ImageHover() const { return imageHover_; }
    int ImageDisable() const { return imageDisable_; }
    int ImageEditting() const { return imageEditting_; }
    void SetImageNormal(int i) { Set(imageNormal_, i); }
    void SetImageHover(int i) { Set(imageHover_, i); }
    void SetImageDisable(int i) { Set(imageDisable_, i); }
    void SetImageEditting(int i) { Set(imageEditting_, i); }
    int ClientRectLeft() const { return clientRectLeft_; }
    int ClientRectTop() const { return clientRectTop_; }
    void SetClientRectLeft(int v) { Set(clientRectLeft_, v); }
    void SetClientRectTop(int v) { Set(clientRectTop_, v); }
    char PasswordChar() const { return passwordChar_; }
    void SetPasswordChar(char c);
    TColor HighlightTextColor() const { return highlightText_; }
    TColor HighlightBKColor() const { return highlightBk_; }
    void SetHighlightTextColor(TColor c);
    void SetHighlightBKColor(TColor c);

    bool Hover() const { return hover_; }
    bool Editing() const { return editing_; }
    void WndProc(TMessage& m) override;

protected:
    void CreateWnd() override;
    void TextChanged() override;
    void EnabledChanged() override;
    bool ReportsFocusItself() const override { return true; }

private:
    void Set(int& field, int value);
    void OnPaint(HDC dc);
    void DrawCaption(HDC dc);
    AnsiString ShownText() const;
    int CaretAt(int x);  // the character boundary nearest a client x
    void OnFocusChange(bool entered, bool invalidate);

    int hover_ = 0;
    int editing_ = 0;
    int imageNormal_ = 0, imageHover_ = 0, imageDisable_ = 0, imageEditting_ = 0;
    int clientRectLeft_ = 0, clientRectTop_ = 0;
    char passwordChar_ = 0;
    TColor highlightText_ = clHighlightText;
    TColor highlightBk_ = clHighlight;
    SkinImages images_{this};
};

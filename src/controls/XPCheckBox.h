// The skinned check box: a 13x13 XP box with a green tick, or one of eight
// images (four states, checked or not).
#pragma once

#include "controls/SkinPaint.h"

// The colour of a box pixel on diagonal d (0..20) in the Normal (0), Hot (1)
// or Pressed (2) look; the radio button's face shares it.
COLORREF CheckBoxDiagonalColor(int look, int d);

class TXPCheckBox : public TCheckBox {
public:
    explicit TXPCheckBox(TComponent* AOwner);

    TImageList* Images() const { return images_; }
    void SetImages(TImageList* list);
    // Indices in the order Normal, Hover, Down, Disable, then the checked four.
    enum ImageSlot { ciNormal, ciHover, ciDown, ciDisable, ciChecked, ciCheckedHover, ciCheckedDown, ciCheckedDisable };
    int Image(ImageSlot slot) const { return index_[slot]; }
    void SetImage(ImageSlot slot, int index);

    bool Hover() const { return mouse_.hover; }
    bool Pressed() const { return mouse_.pressed; }
    bool FocusReported() const { return focused_; }
    void WndProc(TMessage& m) override;
    void Click() override;

protected:
    void CreateWnd() override {}  // owner-drawn
    void EnabledChanged() override;
    void TextChanged() override;
    bool ReportsFocusItself() const override { return true; }

private:
    void OnPaint(HDC dc);
    void DrawCheckMarker(HDC dc, int top);
    void DrawCaption(HDC dc);
    void OnFocusChange(bool entered, bool invalidate);
    HoverPress mouse_;
    int focused_ = 0;
    int index_[8] = {};
    SkinImages images_{this};
};

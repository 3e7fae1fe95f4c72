// Panels, paint boxes, images and bevels.
#pragma once

#include "platform/VclControls.h"

// A raised or lowered box that holds controls and can show a caption.
class TPanel : public TCustomControl {
public:
    explicit TPanel(TComponent* AOwner);
    void Paint() override;
    TBevelCut BevelInner = bvNone;
    TBevelCut BevelOuter = bvRaised;
    int BevelWidth = 1;
    int BorderWidth = 0;
    TAlignment Alignment = taCenter;
};

// A blank area drawn by its OnPaint handler through Canvas.
class TPaintBox : public TGraphicControl {
public:
    explicit TPaintBox(TComponent* AOwner);
    void Paint() override;
    TNotifyEvent OnPaint;
};

// Shows a bitmap, at its size, centred or stretched.
class TImage : public TGraphicControl {
public:
    explicit TImage(TComponent* AOwner);
    ~TImage() override;
    TBitmap* Picture() const { return picture_.get(); }
    bool Stretch = false;
    bool Center = false;
    bool Transparent = false;
    void Paint() override;

private:
    std::unique_ptr<TBitmap> picture_;
};

enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine };

class TBevel : public TGraphicControl {
public:
    explicit TBevel(TComponent* AOwner);
    void Paint() override;
    TBevelShape Shape = bsBox;
    TBevelCut Style = bvLowered;
};

// Draws the 3-D edge the VCL draws around panels and bevels.
void Frame3D(TCanvas* canvas, RECT& r, TColor topLeft, TColor bottomRight, int width);

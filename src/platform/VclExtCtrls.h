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

// A splitter between aligned controls: dragging it resizes the control it
// is aligned against.
class TSplitter : public TGraphicControl {
public:
    explicit TSplitter(TComponent* AOwner);
    int MinSize = 30;
    TNotifyEvent OnMoved;
    void Paint() override;

protected:
    void MouseDown(TMouseButton b, TShiftState s, int x, int y) override;
    void MouseMove(TShiftState s, int x, int y) override;
    void MouseUp(TMouseButton b, TShiftState s, int x, int y) override;

private:
    TControl* Neighbour() const;
    bool dragging_ = false;
    POINT start_{};
    int startSize_ = 0;
};

enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

// A flat or raised button without a window. Buttons of one GroupIndex
// (above 0) beside each other stay down one at a time.
class TSpeedButton : public TGraphicControl {
public:
    explicit TSpeedButton(TComponent* AOwner);
    ~TSpeedButton() override;
    bool Flat = false;
    int GroupIndex = 0;
    bool AllowAllUp = false;
    bool Down() const { return down_; }
    void SetDown(bool d);
    TBitmap* Glyph() const { return glyph_.get(); }
    int NumGlyphs = 1;
    TButtonLayout Layout = blGlyphLeft;
    int Spacing = 4;
    void Click() override;
    void Paint() override;

protected:
    void MouseDown(TMouseButton b, TShiftState s, int x, int y) override;
    void MouseUp(TMouseButton b, TShiftState s, int x, int y) override;

private:
    std::unique_ptr<TBitmap> glyph_;
    bool down_ = false;
    bool pressed_ = false;
};

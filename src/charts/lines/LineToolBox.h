// The drawing-tool palette: one flat button per line kind, the two delete
// tools and the spiral calendar, and the snap switch. It never takes the
// focus from the chart.
#pragma once

#include "platform/Vcl.h"

class TXPCheckBox;

class TLineToolBox : public TForm {
public:
    explicit TLineToolBox(TComponent* owner);
    ~TLineToolBox() override;

    // Puts the pending tool's button up; the pending tool itself stays.
    void ReleaseToolButton();
    bool SnapChecked() const;
    TSpeedButton* Button(int tag) const { return tag >= 1 && tag <= 29 ? buttons_[tag] : nullptr; }

    void BClick(TObject* sender);
    void B28Click(TObject* sender);
    void XPCheckBox1Click(TObject* sender);
    void FormClose(TObject* sender, TCloseAction& action);
    void WndProc(TMessage& m) override;

    TXPCheckBox* XPCheckBox1 = nullptr;

private:
    void BuildControls();
    void DrawGlyph(TSpeedButton* button, int tag);
    TSpeedButton* buttons_[30] = {};
};

// The palette, once the line button has made it; null before.
extern TLineToolBox* LineToolBox;
// Snapping is on while there is no palette or its snap box is ticked.
bool LineSnapEnabled();

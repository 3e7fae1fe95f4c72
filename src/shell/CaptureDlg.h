// Screen capture: a still image of the program's windows over the whole
// screen; the user drags a frame, adjusts its edges and double-clicks to save
// the inside as a picture.
#pragma once

#include "platform/Vcl.h"

class TCaptureDlg : public TForm {
public:
    explicit TCaptureDlg(TComponent* owner);
    ~TCaptureDlg() override;

    void FormCreate();
    void FormPaint(TObject* Sender);
    void FormMouseDown(TObject* Sender, TMouseButton button, TShiftState shift, int x, int y);
    void FormMouseMove(TObject* Sender, TShiftState shift, int x, int y);
    void FormMouseUp(TObject* Sender, TMouseButton button, TShiftState shift, int x, int y);
    void FormKeyDown(TObject* Sender, WORD& key, TShiftState shift);
    void FormDblClick(TObject* Sender);

    RECT Selection() const { return {left_, top_, right_, bottom_}; }
    bool HasSelection() const { return selected_; }
    int HelpPosition() const { return helpAt_; }
    HBITMAP ScreenImage() const { return screen_; }

    TPanel* statPanel;
    TLabel *pX, *pY;

protected:
    // The inside of the frame as a new bitmap; null when it cannot be made.
    virtual HBITMAP CopyArea(int w, int h);

private:
    void BuildControls();
    void Normalise();
    // Writes area to path as the format its extension names, through a
    // temporary file renamed over path.
    bool SavePicture(const TBitmap& area, const std::string& path);
    bool ChooseFile(std::string& path);

    HBITMAP screen_ = nullptr;
    int helpAt_ = 0;  // 0 top-left, 1 bottom-right
    int left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
    int dragX_ = 0, dragY_ = 0;
    bool selected_ = false;
    int edge_ = 0;  // 0 top, 1 bottom, 2 left, 3 right
    bool pressed_ = false;
};

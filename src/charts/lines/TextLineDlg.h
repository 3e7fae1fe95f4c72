// Asks for the text and font of a new text line and writes them straight
// into the line's fields.
#pragma once

#include "platform/Vcl.h"

#include <cstdint>

class TXPButton;
class TXPEdit;

class TTextLineDlg : public TForm {
public:
    // The six addresses are the line's Text (256 bytes), FontFace (32),
    // Color, FontStyle, FontSize and TextSize (cx, cy).
    TTextLineDlg(TComponent* owner, char* text, char* face, uint32_t* color, uint32_t* style, int32_t* fontSize,
                 int32_t* textSize);

    void Button1Click(TObject* sender);
    void Button3Click(TObject* sender);

    TXPEdit* Edit1 = nullptr;
    TXPButton* Button1 = nullptr; // 确定
    TXPButton* Button2 = nullptr; // 取消
    TXPButton* Button3 = nullptr; // 字体(&F)
    TFontDialog* FontDialog = nullptr;

private:
    void BuildControls();
    void MeasureText();
    char* text_;
    char* face_;
    uint32_t* color_;
    uint32_t* style_;
    int32_t* fontSize_;
    int32_t* textSize_;
};

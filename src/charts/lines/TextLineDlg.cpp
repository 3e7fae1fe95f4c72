/*
 * Collects a text, its font and its colour, writing through pointers into fields that the caller
 * owns and must keep alive as long as the form uses them. The constructor puts default font values
 * there at once, Button3Click replaces them when a font is accepted, and Button1Click stores the
 * text and has it measured. Defaults and accepted fonts therefore remain in the fields even if the
 * form is cancelled afterwards.
 */
#include "charts/lines/TextLineDlg.h"

#include "charts/lines/Line.h"
#include "controls/FormLayout.h"
#include "controls/XPButton.h"
#include "controls/XPEdit.h"
#include "foundation/DisplaySettings.h"
#include "foundation/FileHelpers.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 24;
constexpr int kButtonTop = 48;
constexpr int kTextBytes = 256;
constexpr int kFaceBytes = 32;

} // namespace

TTextLineDlg::TTextLineDlg(TComponent* owner, char* text, char* face, uint32_t* color, uint32_t* style,
                           int32_t* fontSize, int32_t* textSize)
    : TForm(owner), text_(text), face_(face), color_(color), style_(style), fontSize_(fontSize),
      textSize_(textSize)
{
    BuildControls();
    Button1->OnClick = Bind(this, &TTextLineDlg::Button1Click);
    Button3->OnClick = Bind(this, &TTextLineDlg::Button3Click);
    *fontSize_ = 15;
    *style_ = 0;
    std::memset(face_, 0, kFaceBytes);
    std::strcpy(face_, "Tahoma");
    // Readable on the chart: white on a dark background, black on a light one.
    *color_ = ColorLuminance(ColorTable[0]) < 128000 ? 0xFFFFFF : 0;
}

void TTextLineDlg::BuildControls()
{
    SetCaption(u8"请输入文字"_gbk);
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    Font()->SetName(u8"宋体"_gbk);
    Font()->SetHeight(-12);
    SetClientWidth(293);
    SetClientHeight(82);
    Edit1 = Make<TXPEdit>(this, 10, 14, 274, 20);
    Button3 = Make<TXPButton>(this, 10, kButtonTop, kButtonWidth, kButtonHeight, u8"字体(&F)");
    Button1 = Make<TXPButton>(this, 129, kButtonTop, kButtonWidth, kButtonHeight, u8"确定");
    Button1->Default = true;
    Button1->ModalResult = mrOk;
    Button2 = Make<TXPButton>(this, 209, kButtonTop, kButtonWidth, kButtonHeight, u8"取消");
    Button2->Cancel = true;
    Button2->ModalResult = mrCancel;
    // The text is typed at once, without a click into the box first.
    SetActiveControl(Edit1);
    FontDialog = new TFontDialog(this);
    FontDialog->Font()->SetName("Tahoma");
    FontDialog->Font()->SetHeight(-12);
}

void TTextLineDlg::Button1Click(TObject*)
{
    const int length = CopyAnsiToBuffer(Edit1->Text(), text_, kTextBytes);
    // An empty text counts as a cancel, and the size is left unmeasured.
    if (length <= 0) {
        SetModalResult(mrCancel);
        return;
    }
    // Measuring waits until now because it reads the stored text and the last font chosen.
    MeasureText();
}

void TTextLineDlg::MeasureText()
{
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    // The style bits are 1 bold, 2 italic, 4 underline and 8 strikeout, as Button3Click packs
    // them. A style of 5 gives weight 700 and an underline.
    HFONT font = CreateFont(*fontSize_, 0, 0, 0, *style_ & 1 ? 700 : 400, *style_ >> 1 & 1, *style_ >> 2 & 1,
                            *style_ >> 3 & 1, 1, 0, 0, 0, 32, face_);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32(dc, text_, int(std::strlen(text_)), &size);
    // The font has to leave the DC before it can be deleted.
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    // Italic letters lean past the measured extent, so half the font height is added: 8 pixels for
    // a size of -16. The size may be negative, hence the abs.
    textSize_[0] = size.cx + (*style_ & 2 ? std::abs(*fontSize_) / 2 : 0);
    textSize_[1] = size.cy;
}

void TTextLineDlg::Button3Click(TObject*)
{
    FontDialog->Font()->SetColor(TColor(*color_));
    if (!FontDialog->Execute())
        return;
    const TFont* f = FontDialog->Font();
    *fontSize_ = f->Height();
    const TFontStyles s = f->Style();
    *style_ = (s.Contains(fsBold) ? 1 : 0) | (s.Contains(fsItalic) ? 2 : 0) | (s.Contains(fsUnderline) ? 4 : 0) |
              (s.Contains(fsStrikeOut) ? 8 : 0);
    *color_ = uint32_t(f->Color()) & 0xFFFFFF;
    std::memset(face_, 0, kFaceBytes);
    // At most 31 bytes are copied over the cleared buffer, so the last byte stays a terminator.
    std::strncpy(face_, f->Name().c_str(), kFaceBytes - 1);
}

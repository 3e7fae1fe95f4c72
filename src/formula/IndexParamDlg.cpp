/*
 * Shows an indicator's parameters in a two-column form and checks the typed values. BuildControls
 * creates the controls for the largest number of parameters, and LayOut then fills and shifts
 * those in use, hides the rest and fits the form's height; an indicator without parameters gets a
 * single line and an OK button. OK corrects or refuses values outside their range, and the third
 * button puts the defaults back into the edits. The indicator is only read here, so the accepted
 * values are found in the edits and the indicator must outlive the dialog.
 */
#include "formula/IndexParamDlg.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "controls/FormLayout.h"
#include "controls/XPButton.h"
#include "controls/XPCheckBox.h"
#include "controls/XPEdit.h"
#include "controls/XPMemo.h"
#include "formula/IndexDialogSupport.h"
#include "platform/MessageBox.h"

namespace {

constexpr int kFormWidth = 400;
constexpr int kColumnLeft[2] = {12, 206};
constexpr int kEditOffset = 92;   // from its label's left edge, before fitting
constexpr int kEditRight = 182;   // from the column's left edge
constexpr int kRowTop = 14;
constexpr int kRowStep = 28;
constexpr int kEditHeight = 22;
constexpr int kButtonWidth = 88;
constexpr int kButtonHeight = 26;
constexpr int kButtonGap = 10;

const char8_t* const kPeriodNames[TIndexParamDlg::kMaxPeriodCode + 1] = {
    u8"即时", u8"1分", u8"3分", u8"任意分", u8"5分", u8"15分", u8"30分", u8"60分", u8"日线", u8"周线", u8"月线", u8"季线", u8"任意天", u8"120分", u8"240分",
};

} // namespace

TIndexParamDlg::TIndexParamDlg(CKtIndex* index, TComponent* owner, int periodCode)
    : TForm(owner), index_(index), periodCode_(periodCode)
{
    BuildControls();
    LayOut();
}

void TIndexParamDlg::BuildControls()
{
    SetCaption(u8"指标参数"_gbk);
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetBounds(0, 0, kFormWidth, 300);
    for (int i = 0; i < CKtIndex::kMaxParams; ++i) {
        // Two parameters share a row, left then right. Index 5 is column 1 of row 2, at left 206
        // and top 14 + 2 * 28 = 70, and is captioned "P6:".
        const int left = kColumnLeft[i % 2], top = kRowTop + (i / 2) * kRowStep;
        char caption[16];
        std::snprintf(caption, sizeof caption, "P%d:", i + 1);
        Labels[i] = Make<TLabel>(this, left, top + 3, 60, 16, caption);
        Edits[i] = Make<TXPEdit>(this, left + kEditOffset, top, kEditRight - kEditOffset, kEditHeight);
        Edits[i]->SetMaxLength(63);
    }
    CheckBox1 = Make<TXPCheckBox>(this, kColumnLeft[0], 0, 200, 18, u8"应用到所有周期");
    Memo1 = Make<TXPMemo>(this, kColumnLeft[0], 0, kFormWidth - 2 * kColumnLeft[0], 96);
    Memo1->SetReadOnly(true);
    Memo1->ScrollBars = ssVertical;
    Button1 = Make<TXPButton>(this, 0, 0, kButtonWidth, kButtonHeight, u8"确定");
    Button1->Default = true;
    Button1->OnClick = Bind(this, &TIndexParamDlg::Button1Click);
    Button2 = Make<TXPButton>(this, 0, 0, kButtonWidth, kButtonHeight, u8"取消");
    Button2->Cancel = true;
    // Cancel closes through its ModalResult, whereas OK has a handler because it must check the
    // edits first.
    Button2->ModalResult = mrCancel;
    Button3 = Make<TXPButton>(this, 0, 0, kButtonWidth, kButtonHeight, u8"恢复默认值");
    Button3->OnClick = Bind(this, &TIndexParamDlg::Button3Click);
}

void TIndexParamDlg::LayOut()
{
    std::string caption = index_->name + u8" 指标参数"_gbk;
    // A code outside the name table leaves the period out of the caption.
    if (periodCode_ >= 0 && periodCode_ <= kMaxPeriodCode)
        caption += u8"（"_gbk + GbkLiteral(kPeriodNames[periodCode_]) + u8"）"_gbk;
    SetCaption(caption);

    // paramCount is held to the size of the arrays, here and in both handlers, so that a larger
    // count cannot index past them.
    const int count = int(std::min<uint32_t>(index_->paramCount, CKtIndex::kMaxParams));
    if (count == 0) {
        LayOutWithoutParams();
        return;
    }
    int widest = 0;
    for (int i = 0; i < count; ++i) {
        Labels[i]->SetCaption(std::string(index_->params[i].name) + ":");
        Edits[i]->SetText(FloatToStr(index_->params[i].value));
        widest = std::max(widest, Labels[i]->Width());
    }
    // Each edit starts widest + 3 pixels right of its label's left edge.
    const int d = Edits[0]->Left() - Labels[0]->Left() - widest - 3;
    // Moving left by d and widening by d keeps the right edge in place. With a widest label of 40,
    // d is 92 - 40 - 3 = 49: the first edit goes from left 104 and width 90 to left 55 and width
    // 139, still ending at 194. For labels wider than 89, d is negative and the edits narrow.
    for (int i = 0; i < count; ++i)
        Edits[i]->SetBounds(Edits[i]->Left() - d, Edits[i]->Top(), Edits[i]->Width() + d, Edits[i]->Height());
    for (int i = count; i < CKtIndex::kMaxParams; ++i) {
        Labels[i]->Hide();
        Edits[i]->Hide();
    }
    Memo1->SetText(index_->Notes());
    // Clearing the lowest bit gives the left edit of the last row: a count of 5 or 6 gives index
    // 4.
    const TXPEdit* lastRow = Edits[(count - 1) & ~1];
    CheckBox1->SetTop(lastRow->Top() + lastRow->Height() + 11);
    Memo1->SetTop(CheckBox1->Top() + 27);
    PlaceButtons(Memo1->Top() + Memo1->Height() + 8);
}

void TIndexParamDlg::PlaceButtons(int top)
{
    TXPButton* row[] = {Button1, Button2, Button3};
    // The buttons are aligned to the right margin: 400 - 12 - 264 - 20 = 104, and the third one
    // ends at 388.
    int left = kFormWidth - kColumnLeft[0] - 3 * kButtonWidth - 2 * kButtonGap;
    for (TXPButton* b : row) {
        b->SetBounds(left, top, kButtonWidth, kButtonHeight);
        left += kButtonWidth + kButtonGap;
    }
    SetClientHeight(top + kButtonHeight + 12);
}

void TIndexParamDlg::LayOutWithoutParams()
{
    // The first label is reused for the message, so the loop hides the other labels but leaves
    // this one visible.
    Labels[0]->SetCaption(u8"此指标无需设置参数。"_gbk);
    for (int i = 0; i < CKtIndex::kMaxParams; ++i) {
        Edits[i]->Hide();
        if (i > 0)
            Labels[i]->Hide();
    }
    CheckBox1->Hide();
    Memo1->Hide();
    Button2->Hide();
    Button3->Hide();
    const int top = Labels[0]->Top() + Labels[0]->Height() + 8;
    Button1->SetBounds((kFormWidth - kButtonWidth) / 2, top, kButtonWidth, kButtonHeight);
    Button1->SetTabOrder(0);
    SetClientHeight(top + kButtonHeight + 12);
}

void TIndexParamDlg::Button1Click(TObject*)
{
    const int count = int(std::min<uint32_t>(index_->paramCount, CKtIndex::kMaxParams));
    for (int i = 0; i < count; ++i) {
        TXPEdit* edit = Edits[i];
        const CKtIndexParam& p = index_->params[i];
        if (edit->Text().empty()) {
            ShowBox(Handle(), u8"参数值不能留空。  "_gbk, u8"错误", MB_ICONERROR);
            if (edit->CanFocus())
                edit->SetFocus();
            return;
        }
        // Text that does not start with a number is read as 0 and judged against the range like a
        // typed 0.
        const double v = std::atof(edit->Text().c_str());
        // Written as a test for being inside the range, so that a NaN, for which both comparisons
        // fail, counts as outside.
        if (v <= p.max && v >= p.min)
            continue;
        char question[256];
        std::snprintf(question, sizeof question,
                      u8"参数 %d 超出了允许的取值范围，是否进行修改？如果点击“否”程序将自动修正。"_gbk.c_str(), i + 1);
        if (ShowBox(Handle(), question, u8"警告", MB_ICONWARNING | MB_YESNO) == IDYES) {
            if (edit->CanFocus())
                edit->SetFocus();
            return;
        }
        // After a No the value becomes the nearer bound and the check goes on with the next
        // parameter: 300 in a range of 1 to 250 becomes 250.
        edit->SetText(FloatToStr(v < p.min ? p.min : p.max));
    }
    SetModalResult(mrOk);
}

void TIndexParamDlg::Button3Click(TObject*)
{
    // Changes the edits only, so Cancel still discards the defaults.
    const int count = int(std::min<uint32_t>(index_->paramCount, CKtIndex::kMaxParams));
    for (int i = 0; i < count; ++i)
        Edits[i]->SetText(FloatToStr(index_->params[i].defaultValue));
}

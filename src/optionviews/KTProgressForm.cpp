/*
 * Shows a run's progress and records whether it reached the end, which lets the caller tell a
 * finished run from a cancelled one.
 */
#include "optionviews/KTProgressForm.h"

#include "controls/FormLayout.h"
#include "controls/XPButton.h"

TKTProgressForm::TKTProgressForm(TComponent* owner) : TForm(owner)
{
    SetCaption(u8"当前进度"_gbk);
    SetBorderStyle(bsDialog);
    SetClientWidth(340);
    SetClientHeight(90);
    ProgressBar1 = Make<TProgressBar>(this, 16, 16, 308, 20);
    ProgressBar1->SetMin(0);
    ProgressBar1->SetMax(1000);
    XPButton1 = Make<TXPButton>(this, 130, 50, 80, 26, u8"取消");
    XPButton1->ModalResult = mrCancel;
}

void TKTProgressForm::SetProgress(int position)
{
    ProgressBar1->SetPosition(position);
    // Worked out anew at each call, so a later position below the maximum clears it again.
    Completed = position == ProgressBar1->Max();
    ProgressBar1->Repaint();
}

void TKTProgressForm::Reset()
{
    ProgressBar1->SetPosition(0);
    Completed = false;
    ProgressBar1->Repaint();
}

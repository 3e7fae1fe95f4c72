// The parameter values of one indicator of a chart, checked against their
// ranges; the chart reads the edits back after OK.
#pragma once

#include "formula/KtIndex.h"
#include "platform/Vcl.h"

class TXPButton;
class TXPCheckBox;
class TXPEdit;
class TXPMemo;

class TIndexParamDlg : public TForm {
public:
    static constexpr int kMaxPeriodCode = 14;

    TIndexParamDlg(CKtIndex* index, TComponent* owner, int periodCode);

    TLabel* Labels[CKtIndex::kMaxParams];   // Label1 ... Label16
    TXPEdit* Edits[CKtIndex::kMaxParams];   // Edit1 ... Edit16
    TXPCheckBox* CheckBox1;                 // 应用到所有周期
    TXPMemo* Memo1;                         // the notes
    TXPButton* Button1;                     // 确定
    TXPButton* Button2;                     // 取消
    TXPButton* Button3;                     // 恢复默认值

    void Button1Click(TObject*);
    void Button3Click(TObject*);

private:
    void BuildControls();
    void LayOut();
    void LayOutWithoutParams();
    void PlaceButtons(int top);

    CKtIndex* index_;
    int periodCode_;
};

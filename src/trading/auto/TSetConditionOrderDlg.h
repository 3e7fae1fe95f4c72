// "条件单设置": makes a condition order or edits one; "确定" goes through
// CommitConditionOrder, whose refusals keep the dialog open.
#pragma once

#include "platform/Vcl.h"
#include "trading/auto/ConditionOrderForm.h"

class CTradeEngine;
class TXPButton;
class TXPCheckBox;
class TXPComboBox;
class TXPEdit;
class TXPPriceEdit;
class TXPRadioButton;
struct CContractInfo;

class TSetConditionOrderDlg : public TForm {
public:
    TSetConditionOrderDlg(TComponent* owner, CTradeEngine& engine);

    // From the order panel: direction > 0 sells; offset <= 0 opens, 2 closes, else closes today.
    void PrefillNew(const CContractInfo& contract, int direction, int offset, const std::string& priceText,
                    int volume);
    void PrefillEdit(const CContractInfo& contract, const ConditionOrder& order);
    ConditionOrderForm Form() const;
    // Where "确定" left the order in the list; -1 before.
    int SavedIndex() const { return savedIndex_; }

    TXPComboBox* XPComboBox4;
    TXPRadioButton *XPRadioButton6, *XPRadioButton7, *XPRadioButton8, *XPRadioButton9;
    TXPComboBox* XPComboBox1; // price field
    TXPEdit* XPEdit2;         // consecutive ticks
    TXPComboBox* XPComboBox2; // >= / <=
    TXPPriceEdit* XPPriceEdit2;
    TXPEdit* TimeEdit;
    TXPRadioButton *XPRadioButton1, *XPRadioButton2;
    TXPRadioButton *XPRadioButton3, *XPRadioButton4, *XPRadioButton5, *XPRadioButton10;
    TXPPriceEdit* XPPriceEdit1; // price
    TXPEdit* XPEdit3;           // volume
    TXPComboBox* XPComboBox3;   // expiry
    TXPCheckBox* XPCheckBox8;
    TXPEdit* XPEdit14;
    TLabel* Label40;
    TXPCheckBox* XPCheckBox3;
    TXPPriceEdit *XPPriceEdit3, *XPPriceEdit4, *XPPriceEdit5;
    TLabel *StopLabel, *FloatLabel, *ProfitLabel;
    TXPButton *XPButton1, *XPButton2, *XPButton3;

private:
    void BuildControls();
    void OffsetClick(TObject*);
    void TriggerClick(TObject*);
    void PriceChange(TObject*);
    void OkClick(TObject*);
    void HelpClick(TObject*);

    CTradeEngine& engine_;
    bool editing_ = false;
    int savedIndex_ = -1;
    ConditionOrder_Save_14 edited_{};
};

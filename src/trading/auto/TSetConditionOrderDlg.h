// "条件单设置": makes a condition order or edits one; "确定" goes through
// CommitConditionOrder, whose refusals keep the dialog open. The simple mode
// shows the trigger and the side over a one-line summary; the advanced mode
// adds the instrument, price, volume, automatic cancel, expiry and stops.
#pragma once

#include "platform/Vcl.h"
#include "trading/auto/ConditionOrderForm.h"

class CTradeEngine;
class TXPButton;
class TXPCheckBox;
class TXPComboBox;
class TXPEdit;
class TXPListBox;
class TXPPriceEdit;
class TXPRadioButton;
class TXPUpDown;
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
    bool Advanced() const;
    // Label2: instrument, price and volume in one line.
    void UpdateSummary();
    // The price edit one tick up or down (the up-downs and the wheel).
    void StepPrice(TXPPriceEdit* edit, bool up);
    void WndProc(TMessage& m) override;

    TLabel *Label4, *Label2;
    TXPComboBox* XPComboBox4;
    TPanel *Bevel1, *Panel4, *Panel1, *Panel2, *Panel3;
    TXPRadioButton *XPRadioButton6, *XPRadioButton7, *XPRadioButton8, *XPRadioButton9;
    TXPComboBox* XPComboBox1; // price field
    TXPEdit* XPEdit2;         // consecutive ticks
    TXPUpDown* XPUpDown2;
    TXPComboBox* XPComboBox2; // >= / <=
    TXPPriceEdit* XPPriceEdit2;
    TDateTimePicker* DateTimePicker1;
    TLabel* Label5;
    TXPRadioButton *XPRadioButton1, *XPRadioButton2;
    TXPRadioButton *XPRadioButton3, *XPRadioButton4, *XPRadioButton5, *XPRadioButton10;
    TXPPriceEdit* XPPriceEdit1; // price
    TXPListBox* XPListBox1;     // its choices
    TXPEdit* XPEdit3;           // volume
    TXPUpDown* XPUpDown3;
    TPanel* PanelVolumePicker1;
    TXPComboBox* XPComboBox3;   // expiry
    TXPCheckBox* XPCheckBox8;
    TXPEdit* XPEdit14;
    TXPUpDown* XPUpDown14;
    TLabel* Label40;
    TXPCheckBox* XPCheckBox3;
    TXPPriceEdit *XPPriceEdit3, *XPPriceEdit4, *XPPriceEdit5;
    TLabel *StopLabel, *FloatLabel, *ProfitLabel;
    TXPUpDown *XPUpDownP1, *XPUpDownP2, *XPUpDownP3, *XPUpDownP4, *XPUpDownP5;
    TLabel *Label15, *Label16, *Label46;
    TXPButton *XPButton1, *XPButton2, *XPButton3;

private:
    void BuildControls();
    void BuildTriggers();
    void BuildAdvanced();
    void BuildPickers();
    void WireHandlers();
    void ApplyOffsetList();
    void Relayout();
    void ModeClick(TObject*);
    void OffsetClick(TObject*);
    void TriggerClick(TObject*);
    void ChooseTrigger(TXPRadioButton* chosen);
    void CancelClick(TObject*);
    void PriceChange(TObject*);
    void PriceExit(TObject*);
    void VolumeExit(TObject*);
    void InstrumentDropDown(TObject*);
    void InstrumentChange(TObject*);
    void HidePickers();
    void ShowUnder(TControl* picker, TControl* edit);
    void OkClick(TObject*);
    void HelpClick(TObject*);
    void SetMode(bool advanced);
    TXPPriceEdit* PriceEditOf(TObject* upDown) const;
    std::string InvestorConsign() const;

    CTradeEngine& engine_;
    const CContractInfo* contract_ = nullptr;
    bool editing_ = false;
    bool reopening_ = false;
    int savedIndex_ = -1;
    ConditionOrder_Save_14 edited_{};
};

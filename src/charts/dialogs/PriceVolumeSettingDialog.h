// "价量分布图设置": which ticks the price-volume panel counts: a volume limit
// and the whole day, the last minutes or a time range.
#pragma once

#include "marketdata/MarketTypes.h"
#include "platform/Vcl.h"

class TXPButton;
class TXPCheckBox;
class TXPEdit;
class TXPRadioButton;
class TXPUpDown;

class TPriceVolumeSettingDialog : public TForm {
public:
    TPriceVolumeSettingDialog(STKPTR instrument, TComponent* owner);

    void FormCreate(TObject* sender);
    void FormShow(TObject* sender);
    void TimeChange(TObject* sender);
    void OKClick(TObject* sender);

    // What the caller reads after OK: 0 All, 1 Near, 2 Range; the numbers in
    // the edits; the pickers' minutes of the day.
    int Mode() const;
    int VolumeValue() const;
    int MinutesValue() const;
    int StartMinute() const;
    int EndMinute() const;

    TGroupBox* GroupBox1 = nullptr;
    TXPEdit* VolumeLimit = nullptr;
    TXPUpDown* VolumeUpDown = nullptr;
    TXPRadioButton* All = nullptr;
    TXPRadioButton* Near = nullptr;
    TXPEdit* TimeLimit = nullptr;
    TXPUpDown* TimeUpDown = nullptr;
    TXPRadioButton* Range = nullptr;
    TDateTimePicker* StartTime = nullptr;
    TDateTimePicker* EndTime = nullptr;
    TXPCheckBox* Default = nullptr;
    TXPButton* OK = nullptr;
    TXPButton* CANCEL = nullptr;

private:
    void BuildControls();
    bool CheckRangeOrder();
    void Refuse(const std::string& text);
    STKPTR instrument_;
};

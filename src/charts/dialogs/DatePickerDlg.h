// "选择日期": the day the intraday chart recalls.
#pragma once

#include "platform/Vcl.h"

class TXPButton;

class TDatePickerDlg : public TForm {
public:
    explicit TDatePickerDlg(TComponent* owner);

    void FormShow(TObject* sender);

    TMonthCalendar* MonthCalendar1 = nullptr;
    TXPButton* Button1 = nullptr; // 确定
    TXPButton* Button2 = nullptr; // 取消

private:
    void BuildControls();
};

// The period cycle order dialog ("周期循环次序"): the user reorders the 15
// chart periods and ticks the ones F8 steps through.
#pragma once

#include "platform/Vcl.h"

class TXPButton;
class TXPCheckListBox;

class TCycleOrder : public TForm {
public:
    explicit TCycleOrder(TComponent* owner);

    void XPButton1Click(TObject* sender); // 上移
    void XPButton2Click(TObject* sender); // 下移
    void XPButton3Click(TObject* sender); // 确定

    TLabel* Label1 = nullptr;
    TXPCheckListBox* XPCheckListBox1 = nullptr;
    TXPButton* XPButton1 = nullptr;
    TXPButton* XPButton2 = nullptr;
    TXPButton* XPButton3 = nullptr;
    TXPButton* XPButton4 = nullptr;

private:
    void BuildControls();
    void FillList();
    void SwapItems(int a, int b);
    int CodeAt(int item) const;
};

// The dialog's text of a period code (0-14), or "" for another code.
const char8_t* CyclePeriodText(int code);
// The period F8 goes to from current (15 or any unlisted code: from the end
// of the order), one position forward or back, skipping unticked ones; -1
// when no period is ticked.
int NextCyclePeriod(int current, bool backward);

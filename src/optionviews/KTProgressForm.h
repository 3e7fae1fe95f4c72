// The progress box of long runs: a bar of 0..1000 and "取消".
#pragma once

#include "platform/Vcl.h"

class TXPButton;

class TKTProgressForm : public TForm {
public:
    explicit TKTProgressForm(TComponent* owner);
    // Sets the bar; at the bar's maximum the run counts as completed.
    void SetProgress(int position);
    void Reset();
    bool Completed = false;
    TProgressBar* ProgressBar1 = nullptr;
    TXPButton* XPButton1 = nullptr;
};

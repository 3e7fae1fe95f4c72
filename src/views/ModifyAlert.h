// The alarm condition dialog: the five limits and the sound of one alarm.
// Also the dialog behind the views' "加入预警(&A)" items (AddAlarmFor).
#pragma once

#include "platform/Vcl.h"
#include "views/Alarm.h"

class TXPButton;
class TXPCheckBox;
class TXPEdit;
class TXPPriceEdit;

class TModifyAlert : public TForm {
public:
    static constexpr int kLimits = 5;

    TModifyAlert(TComponent* owner, const AlarmData& alarm);

    AlarmData alarm;
    TLabel* Label5; // the instrument
    TXPCheckBox* CheckBoxes[kLimits];
    TXPPriceEdit* Edits[kLimits]; // Edit_Up, Edit_Low, Edit_CurVol, Edit_Vol, Edit_Amount
    TLabel* Label1;
    TXPEdit* XPEdit1;   // the sound file
    TXPButton* XPButton2; // plays the sound
    TXPButton* XPButton1; // 浏览...
    TXPButton* Button1;
    TXPButton* Button2;

    void OkClick(TObject*);
    void PlayClick(TObject*);

private:
    void BuildControls();
    void FormCreate();
    void CheckClick(int n);
    void BrowseClick(TObject*);
};

// The instrument's caption in the dialog: the code alone for option groups
// and group type 211, else "name(code)"; '&' doubled. Empty when the
// instrument does not resolve.
AnsiString AlarmInstrumentCaption(STKPTR p);
// The add-alarm procedure for an instrument: the condition dialog, then
// the engine. True when an alarm was added.
bool AddAlarmFor(TComponent* owner, STKPTR p);
// The play button's triangle, drawn in black on the button's canvas.
void DrawPlayMark(HDC dc);

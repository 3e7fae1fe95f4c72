// "区间统计": a summary of a stretch of K-line bars of the chart that opened
// it. The range's ends step bar by bar with the up-downs; every range found
// is sent to the chart to highlight.
#pragma once

#include "foundation/DateTime.h"
#include "marketdata/DataRecords.h"
#include "marketdata/MarketTypes.h"
#include "platform/Vcl.h"

class TXPButton;
class TXPEdit;
class TXPUpDown;

class TZoneStatDlg : public TForm {
public:
    // The arrays and the count belong to the chart and must not change while
    // the dialog is shown. Times are in the reference zone.
    TZoneStatDlg(TComponent* owner, HWND chart, const int* barCount, BarTime endTime, BarTime startTime,
                 const KLineBar* bars, const BarTime* barTimes, int agentKind, STKPTR stock);
    ~TZoneStatDlg() override;

    void Compute();
    void XPUpDown1ChangingEx(TObject* sender, bool& allowChange, short newValue, TUpDownDirection direction);
    void XPUpDown2ChangingEx(TObject* sender, bool& allowChange, short newValue, TUpDownDirection direction);

    const BarTime* BarTimes;
    HWND Chart;
    STKPTR Stock;
    int AgentKind;
    BarTime StartTime, EndTime;
    int FirstIndex = -1, LastIndex = -1;
    BarTime FoundStart, FoundEnd;
    const KLineBar* Bars;
    const int* BarCount;

    TXPEdit *StartEdit, *EndEdit;
    TXPUpDown *XPUpDown1, *XPUpDown2;
    TLabel *CycleLabel, *CountLabel, *AmountLabel, *TurnoverLabel;
    // 期初价, 最高价, 最低价, 期末价, 成交量, 成交额, 加权均价, 区间涨幅, 区间振幅, 区间换手
    TXPEdit* Values[10];
    TXPButton* CloseButton;

private:
    enum { kOpen, kHigh, kLow, kClose, kVolume, kAmount, kAverage, kChange, kAmplitude, kTurnover };
    void BuildControls();
    bool MinuteBars() const { return AgentKind < 7; }
    void FindRange();
    void FillValues();
    void Restart(BarTime start, BarTime end);
};

// The open dialog, so that the chart opens no second one; null when none.
extern TZoneStatDlg* OpenZoneStatDlg;

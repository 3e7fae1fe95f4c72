// The alarm window "预警系统": the alarms that have triggered, newest in the
// list first, with their trigger time, the present price and the reason.
#pragma once

#include "foundation/EArray.h"
#include "marketdata/MarketTypes.h"
#include "platform/Vcl.h"

class TXPButton;
class TXPStringGrid;
struct VIEW_ATTR_15;

class TAlarmWin : public TForm {
public:
    TAlarmWin();
    ~TAlarmWin() override;

    void FillGrid();
    // The reason text of the first flag set, or null.
    static const char8_t* ReasonText(uint32_t flags);

    TXPStringGrid* AlarmGrid;
    TPanel* HintPanel;
    TPanel* ButtonPanel;
    TXPButton* XPButton4; // 中止声音
    TXPButton* XPButton1; // 查看走势
    TXPButton* XPButton2; // 设置
    TXPButton* XPButton3; // 关闭
    EArray<STKPTR> instruments{100};

    void ShowTrendClick(TObject*);

private:
    void BuildControls();
};

extern TAlarmWin* AlarmWin;
// Makes the window when it does not exist, refills and shows it: the main
// frame's WM_USER+1506, its alarm list menu item and tool button.
void ShowAlarmWindow();
// The page's part of "查看走势": show the trend record in the linked panes
// and activate a trend pane. Installed by the shell; null does nothing.
extern void (*ShowAlarmTrend)(VIEW_ATTR_15& attr);
// The main frame's "预警设置(&S)", run by the window's "设置". Installed by the shell.
extern void (*RunAlarmSettings)();

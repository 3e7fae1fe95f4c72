// The alarm list dialog "预警设置": the engine's alarms, added, changed and
// deleted here, and the sound switch.
#pragma once

#include "platform/Vcl.h"

class TXPButton;
class TXPCheckBox;
class TMainMenu;
class TMenuItem;

class TAlartfm : public TForm {
public:
    explicit TAlartfm(TComponent* owner);
    ~TAlartfm() override;

    void FillGrid();
    void AddClick(TObject*);
    void ModifyClick(TObject*);
    void DeleteClick(TObject*);
    void RemoveAllClick(TObject*);

    TStringGrid* BaseGrid;
    TPanel* ToolPanel; // the tool bar
    TXPButton* BAdd;
    TXPButton* BModify;
    TXPButton* BEraise;
    TXPButton* BRemoveAll;
    TXPButton* tbToolBar1; // 报警记录
    TXPCheckBox* CBSound;
    TXPCheckBox* CBPopWin;
    TMainMenu* MainMenu1;
    TMenuItem* ToolBarItem;

private:
    void BuildControls();
    void BuildMenu();
    void FormCreate();
    void DrawCell(TObject*, int col, int row, RECT rect, TGridDrawState state);
    void HideOnEscape(TObject*, WORD& key, TShiftState shift);
};

extern TAlartfm* Alartfm;
// The main frame's "预警设置(&S)" after its question: makes the dialog when
// it does not exist, shows it and fills it.
void ShowAlarmSettings();
// The marks of the status column: 0 triggered, 1 armed.
void DrawAlarmMark(HDC dc, int x, int y, int image);

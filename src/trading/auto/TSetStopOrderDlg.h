// "止损止盈设置": the modal dialog over a StopDialogModel. The list's cells
// open their editors on a click; an editor commits when it loses the focus.
#pragma once

#include "platform/Vcl.h"

#include <string>

class StopDialogModel;
class TXPButton;
class TXPComboBox;
class TXPEdit;
class TXPListView;
class TXPPriceEdit;
class TXPRadioButton;
class TXPUpDown;

// Where the help pages of the trading dialogs live.
constexpr const char kTradeHelpHost[] = "https://help.kesta.net/helponline5/vnr/";

class CTradeEngine;
// Shows the dialog modally for the engine's open stop dialog; the frame
// installs it as CTradeEngine::showStopDialog.
void ShowStopOrderDialog(CTradeEngine& engine, StopDialogModel& model);

class TSetStopOrderDlg : public TForm {
public:
    TSetStopOrderDlg(TComponent* owner, StopDialogModel& model);

    // A warning of the model (1-8) shown in the dialog's own box; -1 closes.
    void Notice(int outcome);
    void FillList();
    void WndProc(TMessage& m) override;

    TLabel* Label1;
    TLabel* Label12;
    TXPListView* XPListView1;
    TXPEdit* XPEdit1;
    TXPPriceEdit* XPPriceEdit1;
    TXPPriceEdit* XPPriceEdit2;
    TXPPriceEdit* XPPriceEdit3;
    TXPComboBox* XPComboBox1;
    TXPUpDown* XPUpDown4; // volume
    TXPUpDown* XPUpDown1; // stop
    TXPUpDown* XPUpDown2; // float
    TXPUpDown* XPUpDown3; // take-profit
    TXPRadioButton* XPRadioButton1;
    TXPRadioButton* XPRadioButton2;
    TXPRadioButton* XPRadioButton3;
    TXPButton* XPButton1; // 全部删除
    TXPButton* XPButton4; // 保存
    TXPButton* XPButton2; // 取消
    TLabel* Label9;       // 查看帮助

private:
    void BuildControls();
    void ModeClick(TObject* sender);
    void CommitOpenEditor();
    void ListMouseDown(TObject*, TMouseButton button, TShiftState, int x, int y);
    void EditorExit(TObject* sender);
    void SaveClick(TObject*);
    void DeleteAllClick(TObject*);
    void HelpClick(TObject*);
    void HideEditors();
    void ShowRefusal();
    TControl* EditorOf(int column) const;
    TXPUpDown* UpDownOf(int column) const;
    void StepPrice(int column, bool up);
    void PriceUpDownChanging(TObject* sender, bool& allow, short value, TUpDownDirection);

    StopDialogModel& model_;
    bool committing_ = false;
    struct {
        int warning = 0;
        bool shown = false;      // its box has been up
        bool blocksSave = false; // until its box is closed or 保存 has stopped once
    } refusal_;
};

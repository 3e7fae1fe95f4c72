// The instrument picker: a tree of blocks and market groups beside the
// instruments of the chosen one, with the option panels of an overlay or an
// arbitrage chart.
#pragma once

#include "marketdata/MarketTypes.h"
#include "platform/Vcl.h"

class TXPButton;
class TXPListBox;
class TXPRadioButton;
class TXPTreeView;

enum SelStockLayout { slPlain = 0, slKLineOverlay = 1, slArbitrage = 2, slTrendOverlay = 3 };

class TSelStockDlg : public TForm {
public:
    // blockId: the block to preselect, or -1.
    TSelStockDlg(TComponent* owner, int blockId, int layout);

    void FillMarketTree(int blockId);
    void SelectInstrument(STKPTR p);
    // Makes p the choice (the keyboard wizard's instrument, for one).
    void Choose(STKPTR p);
    void Button1Click(TObject*);

    // Invalid until an instrument is chosen; OK is disabled meanwhile.
    STKPTR chosen;

    TXPTreeView* XPTreeView1;
    TXPListBox* ListBox1;
    TPanel* Panel1; // kind of an arbitrage
    TPanel* Panel2; // price item of an arbitrage
    TPanel* Panel3; // axis of an overlay
    TXPRadioButton* RadioButton1; // 绝对坐标
    TXPRadioButton* RadioButton2; // 相对坐标
    TXPRadioButton* RadioButton8; // 开盘价
    TXPRadioButton* RadioButton9; // 最高价
    TXPRadioButton* RadioButton10; // 最低价
    TXPRadioButton* RadioButton7; // 收盘价
    TXPRadioButton* RadioButton3; // 差价
    TXPRadioButton* RadioButton4; // 比价
    TXPRadioButton* XPRadioButton1; // 差价及比价
    TLabel* Label1;
    TXPButton* Button1;
    TXPButton* Button2;

private:
    void BuildControls();
    void Arrange(int layout);
    void TreeChange(TObject*, TTreeNode* node);
    void ListClick(TObject*);
    void ListDblClick(TObject*);
};

// The picker that is open, for the keyboard wizard; null otherwise.
extern TSelStockDlg* ActiveSelStockDlg;

// The plain picker, modal over owner: true with chosen set on OK.
bool PickInstrument(HWND owner, STKPTR& chosen, int blockId = -1);
// The overlay picker of the K-line chart (or, with slTrendOverlay, of the
// trend chart) on the block of current: the chosen instrument, invalid when
// none; relative gets the axis choice.
STKPTR PickOverlayInstrument(HWND owner, STKPTR current, bool* relative, int layout = slKLineOverlay);
// The arbitrage picker: the second instrument, the pair type (0 ratio,
// 1 difference, 2 both) and the price item (0 open to 3 close).
bool PickArbitragePair(HWND owner, STKPTR current, STKPTR& second, int& pairType, int& priceItem);
// Every picker here refuses to open while another is open.

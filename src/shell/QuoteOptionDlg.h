// "参数设置": the display settings of the whole terminal on four pages (界面,
// 报价窗口, 走势图和K线图, 状态栏和工具栏), opened in full or, for one view,
// in a compact layout without the page list.
#pragma once

#include "foundation/DisplaySettings.h"
#include "marketdata/MarketTypes.h"
#include "platform/Vcl.h"

class TXPButton;
class TXPCheckBox;
class TXPCheckListBox;
class TXPComboBox;
class TXPEdit;
class TXPListBox;
class TXPTabControl;
class TXPUpDown;

// One instrument of the status bar: its name, market and instrument, and
// which quantity it shows.
struct StatusBarRow {
    TXPEdit* name;
    TXPEdit* instrument;  // Tag: the chosen NameTableEntry, 0 for none
    TXPComboBox* quantity;
    TXPButton* select;
};

// The pages, in the order of the page list.
enum QuoteOptionPage { qopInterface = 0, qopQuote = 1, qopChart = 2, qopStatusBar = 3 };

class TQuoteOptionDlg : public TForm {
public:
    explicit TQuoteOptionDlg(TComponent* owner);

    // The instrument the compact layout serves; invalid in full mode.
    STKPTR instrument;

    void SelectPage(int page);
    // viewKind: 0x1001 hides the K-line group, 0x1002 the trend group.
    void SetLayout(bool pageList, int viewKind);
    // defaultsOnly: show the values of the default files ("恢复为初始值").
    void LoadSettings(bool defaultsOnly);
    void LoadInterfacePage(bool defaultsOnly);
    void LoadQuotePage(bool defaultsOnly);
    void LoadChartPage(bool pageList, bool defaultsOnly);
    void LoadStatusBarPage(bool defaultsOnly);
    void LoadStatusBarRow(int row, bool defaultsOnly);
    void SetStatusBarInstrument(int row, NameTableEntry* entry);
    void SaveStatusBarRow(int row);

    // The user's actions.
    void XPListBox1Click(TObject* Sender);
    // Rebuilds the skin list of the chosen layout.
    void XPComboBox4Change(TObject* Sender);
    void XPTabControl1Change(TObject* Sender);
    void XPTabControl1Changing(TObject* Sender, bool& allowChange);
    // A user's choice of detail-item tab: leave the old class, show the new.
    void ChooseDetailTab(int tab);
    void MoveUpClick(TObject* Sender);
    void MoveDownClick(TObject* Sender);
    // OK: checks the indicator lists, then stores every page.
    void XPButton1Click(TObject* Sender);
    void XPButton5Click(TObject* Sender);
    // Starts the separate colour and font tool.
    void XPButton6Click(TObject* Sender);
    void SelectInstrumentClick(TObject* Sender);
    // These store at once, also while loading.
    void RowZoomChange(TObject* Sender);
    void SelectedRowClick(TObject* Sender);
    void ChartZoomChange(TObject* Sender);

    // The detail items per instrument class, each ended by the first 0.
    uint8_t detailItems[kDetailItemKinds][kDetailItemCount] = {};
    StatusBarRow rows[3] = {};

    TXPListBox* XPListBox1;  // the page list
    TPanel* InterfacePanel;
    TPanel* QuotePanel;
    TPanel* ChartPanel;
    TPanel* StatusBarPanel;
    TXPButton* XPButton1;  // 确定
    TXPButton* XPButton2;  // 取消
    TXPButton* XPButton5;  // 恢复为初始值

    // 界面
    TXPComboBox* XPComboBox4;  // layout
    TXPComboBox* XPComboBox5;  // skin
    TXPButton* XPButton6;      // 颜色和字体

    // 报价窗口
    TXPComboBox* XPComboBox2;  // wheel
    TXPEdit* XPEditF3;         // selected row's bid/ask enlargement
    TXPUpDown* XPUpDownF2;
    TXPCheckBox* XPCheckBoxF13;  // 选中行带底色
    TXPCheckBox* XPCheckBoxF14;  // 选中行带边框
    TXPCheckBox* XPCheckBoxHighLightLimit;

    // 走势图和K线图
    TXPTabControl* XPTabControl1;
    TXPCheckListBox* XPCheckListBox1;
    TXPButton* XPButton3;  // 上移
    TXPButton* XPButton4;  // 下移
    TXPCheckBox* XPCheckBox3;   // 将信息窗口置于左侧
    TXPCheckBox* XPCheckBox7;   // 成交明细由下至上显示
    TXPCheckBox* XPCheckBox10;  // 按下回车键时在报价、走势、K线间循环
    TXPCheckBox* XPCheckBox14;  // 显示持仓线和委托线
    TXPEdit* XPEditF4;          // the charts' bid/ask enlargement
    TXPUpDown* XPUpDownF1;
    TGroupBox* KLineGroup;
    TXPCheckBox* XPCheckBox1;  // 分钟线只显示当日数据
    TXPCheckBox* XPCheckBox6;  // 不显示坐标
    TXPCheckBox* XPCheckBox4;  // 坐标置于右侧
    TXPCheckBox* XPCheckBox8;  // 空心 K 线
    TXPCheckBox* XPCheckBox9;  // 曲线平滑
    TLabel* MainGraphLabel;
    TXPEdit* XPEdit1;  // default main-chart indicators
    TLabel* SubGraphLabel;
    TXPEdit* XPEdit2;  // default sub-chart indicators
    TLabel* CycleLabel;
    TXPComboBox* XPComboBox1;  // default period
    TXPComboBox* XPComboBox3;  // K-line width
    TGroupBox* TrendGroup;
    TXPCheckBox* XPCheckBox5;   // 分时图以昨收为中线
    TXPCheckBox* XPCheckBox11;  // 闪电图中显示均线
    TXPCheckBox* XPCheckBox12;  // 成交量线分红绿显示
    TXPCheckBox* XPCheckBox13;  // 持仓量线抬高显示
    TXPComboBox* XPComboBox6;   // tick-chart width

    // 状态栏和工具栏
    TXPEdit *StatusBarStock1Name, *StatusBarStock2Name, *StatusBarStock3Name;
    TXPEdit *StatusBarStock1, *StatusBarStock2, *StatusBarStock3;
    TXPComboBox *StatusBarStock1Vol, *StatusBarStock2Vol, *StatusBarStock3Vol;
    TXPButton *StatusBarStock1Select, *StatusBarStock2Select, *StatusBarStock3Select;

private:
    void BuildControls();
    void BuildInterfacePanel();
    void BuildQuotePanel();
    void BuildChartPanel();
    void BuildChartGroups();
    void BuildStatusBarPanel();
    void WireEvents();
    // The up-down of an enlargement edit: 0 to 100 points.
    static TXPUpDown* MakeZoomUpDown(TWinControl* parent, TXPEdit* edit);
    void FillDetailList(int detailClass);
    void TakeDetailList(uint8_t items[kDetailItemCount]) const;
    void ExchangeDetailRows(int a, int b);
    bool CheckIndicators();
    void SaveChartPage();
    void SaveProperty();
    void SaveDetailItemsPage();
    // A settings write failed (a full disk): the stored file is as it was.
    void TellNotSaved();

    int detailClass_ = 0;  // the class the check list shows
};

// What every opener does: the dialog for instrument on page, in the layout
// asked for, loaded and shown modally with the modal-dialog flag set. The
// modal result: 1 for OK.
int RunQuoteOptionDlg(STKPTR instrument, int page, bool pageList, int viewKind);

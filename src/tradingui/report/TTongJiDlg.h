// "交易及账户报告": the trader picks a range of past trade days, the dialog
// fetches each day's settlement statement (from the investor's cache, else
// from the trading library, one request at a time), reads it into the report
// arrays and, when the last day is in, writes and shows the report.
#pragma once

#include "foundation/DateTime.h"
#include "platform/Vcl.h"
#include "tradingui/report/SettlementReader.h"

#include <string>

class TXPButton;
class TXPRadioButton;
class TWebBrowser;

constexpr UINT WM_REPORT_READY = WM_USER + 2500;  // the last statement is in
constexpr UINT WM_REPORT_FAILED = WM_USER + 2501; // a statement query failed

// The run's position, shared with the readers: the statement date being
// fetched ("" when none is pending) and the calendar days stepped over.
extern char ReportCurrentDate[16];
extern int ReportDayIndex;

class TTongJiDlg;
// Set while the dialog is shown; statement answers are routed to it.
extern TTongJiDlg* ReportDialog;

class TTongJiDlg : public TForm {
public:
    enum Range { kLastWeek = 2, kLastMonth = 3, kFromTo = 4 };

    explicit TTongJiDlg(TComponent* owner);
    ~TTongJiDlg() override;

    // The last week and month show their days on the date pickers.
    void XPRadioButton2Click(TObject*);
    void XPRadioButton3Click(TObject*);
    void XPRadioButton4Click(TObject*) { RangeKind = kFromTo; }
    // Starts a run.
    void XPButton1Click(TObject* sender);

    // What the trading engine got for a statement query.
    void OnStatementAnswer(const std::string& text, bool failed);
    // A statement arrived: the path of its file, or the library's answer for
    // a day whose statement is not out ("未发布", "未生成").
    void OnSettlementFile(const std::string& text);
    // A statement query failed with the library's text (GBK; empty when it
    // gave none). The run ends with message WM_REPORT_FAILED.
    void OnSettlementFailed(const std::string& text);

    // Steps date (always ReportCurrentDate) to the next trade day of the
    // range before TradingDay, or empties it.
    void NextTradeDay(char* date);
    // TradingDay from the first loaded market of type 1, time cleared.
    void LoadReportTradingDay();

    void WndProc(TMessage& m) override;

    // "<user folder><investor>/settle" and ".../report".
    std::string SettleFolder() const;
    std::string ReportFolder() const;
    // The page of the last report shown, "" before one.
    const std::string& ReportPage() const { return reportPage_; }
    bool Running() const { return running_; }

    char CustomerName[32] = {};
    char CustomerNo[16] = {};
    char EndDate[16] = {};
    char StartDate[16] = {};
    int RangeKind = kLastWeek;
    int DayCount = 0;
    CTimeFields TradingDay;

    TPanel* Panel1 = nullptr;
    TLabel* Label1 = nullptr;
    TXPRadioButton* XPRadioButton2 = nullptr;
    TXPRadioButton* XPRadioButton3 = nullptr;
    TXPRadioButton* XPRadioButton4 = nullptr;
    TDateTimePicker* DateTimePicker1 = nullptr;
    TLabel* Label3 = nullptr;
    TDateTimePicker* DateTimePicker2 = nullptr;
    TXPButton* XPButton1 = nullptr;
    TWebBrowser* CppWebBrowser1 = nullptr;

private:
    // The pickers from today - days to yesterday.
    void ShowRecentRange(int days);
    void BuildControls();
    bool WorkOutRange();
    // Reads one statement file, caches it when it came from the library,
    // then reads the following cached days and asks for the first other one.
    void Arrive(std::string file, bool fromLibrary, bool skipped);
    bool RequestStatement();
    void ShowReport();
    void ShowQueryError();
    void BeginRun();
    void EndRun();

    std::string investor_;
    std::string workFile_; // where cached statements are expanded for reading
    std::string error_;    // the text WM_REPORT_FAILED shows
    std::string reportPage_;
    SettlementReader reader_;
    bool running_ = false;
};

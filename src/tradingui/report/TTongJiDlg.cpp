/*
 * Runs the trading and account report as a chain of single-day steps. XPButton1Click resets the
 * shared arrays and position, works out the range and starts with the first trade day; Arrive then
 * reads each statement, moves on with NextTradeDay, and either reads the next day from the cache
 * or asks the library and returns until the answer comes. The end of the range or a failed query
 * is posted as a window message, whose handler shows the result and calls EndRun. running_ marks a
 * run in progress, and answers or messages that come without one are dropped.
 */
#include "tradingui/report/TTongJiDlg.h"

#include "controls/FormLayout.h"
#include "controls/XPButton.h"
#include "controls/XPRadioButton.h"
#include "foundation/FileHelpers.h"
#include "foundation/UserFolder.h"
#include "foundation/WorkDayMgr.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "platform/Browser.h"
#include "platform/File.h"
#include "platform/MessageBox.h"
#include "platform/Module.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "trading/library/TradeDll.h"
#include "tradingui/report/AccountStatistics.h"
#include "tradingui/report/ReportArrays.h"
#include "tradingui/report/ReportDocument.h"
#include "tradingui/report/SettleCache.h"
#include "tradingui/report/StatementText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

char ReportCurrentDate[16] = {};
int ReportDayIndex = 0;
TTongJiDlg* ReportDialog = nullptr;

namespace {

constexpr int kWidth = 840, kHeight = 660;
constexpr int kPickerWidth = 112, kPickerHeight = 20;
// The market whose index NextTradeDay hands to the trading-day test.
constexpr int kCalendarMarket = 2000;
const char8_t* const kIdleCaption = u8"生成报告";

std::string DateText(const CTimeFields& d)
{
    // Fixed width with leading zeros, as DateOf reads it back by column: "20240305" gives 2024, 3,
    // 5.
    char s[16];
    std::snprintf(s, sizeof s, "%04d%02d%02d", d.year, d.month, d.day);
    return s;
}

CTimeFields DateOf(const char* yyyymmdd)
{
    int y = 0, m = 0, d = 0;
    std::sscanf(yyyymmdd, "%4d%2d%2d", &y, &m, &d);
    return CTimeFields(y, m, d);
}

// The program keeps Beijing's day whatever zone the machine runs in.
CTimeFields Today()
{
    SYSTEMTIME utc;
    GetSystemTime(&utc);
    CTimeFields day(utc.wYear, utc.wMonth, utc.wDay);
    // Beijing is eight hours ahead of UTC, so from 16:00 UTC its next day has begun: 15:59 UTC is
    // still 23:59 there.
    if (utc.wHour >= 16)
        day.NextDay();
    return day;
}

CTimeFields DaysBefore(CTimeFields d, int days)
{
    for (int i = 0; i < days; ++i)
        d.PrevDay();
    return d;
}

CTimeFields DateOfPicker(TDateTime t)
{
    int y, m, d;
    DecodeDate(t, y, m, d);
    return CTimeFields(y, m, d);
}

bool NotOut(const std::string& text)
{
    // The literals are converted to GBK because the library's text is GBK and find compares bytes.
    return text.find(u8"未发布"_gbk) != std::string::npos || text.find(u8"未生成"_gbk) != std::string::npos;
}

int TradeSystemKind()
{
    char shortName[12] = {};
    // Without the library function the kind is 0, which the reader takes as the bordered table.
    // The short name is fetched but not used.
    return TradeDll.GetShortNameOfTradeSystem ? TradeDll.GetShortNameOfTradeSystem(shortName) : 0;
}

void Tell(HWND owner, const char8_t* text, const char8_t* caption = u8"提示", UINT type = MB_OK)
{
    ShowBox(owner, GbkLiteral(text), caption, type);
}

} // namespace

TTongJiDlg::TTongJiDlg(TComponent* owner) : TForm(owner)
{
    // The controls must exist before the handlers below are attached to them.
    BuildControls();
    XPRadioButton2->OnClick = Bind(this, &TTongJiDlg::XPRadioButton2Click);
    XPRadioButton3->OnClick = Bind(this, &TTongJiDlg::XPRadioButton3Click);
    XPRadioButton4->OnClick = Bind(this, &TTongJiDlg::XPRadioButton4Click);
    XPButton1->OnClick = Bind(this, &TTongJiDlg::XPButton1Click);
    // No cancel button: Esc still closes, as it does every other dialog.
    KeyPreview = true;
    OnKeyDown = [this](TObject*, WORD& key, TShiftState) {
        if (key == VK_ESCAPE) {
            key = 0;
            SetModalResult(mrCancel);
        }
    };
    // The week chosen at start is what the pickers show, so a report never
    // covers other days than the ones on screen.
    XPRadioButton2Click(nullptr);
}

void TTongJiDlg::XPRadioButton2Click(TObject*)
{
    RangeKind = kLastWeek;
    ShowRecentRange(7);
}

void TTongJiDlg::XPRadioButton3Click(TObject*)
{
    RangeKind = kLastMonth;
    ShowRecentRange(30);
}

void TTongJiDlg::ShowRecentRange(int days)
{
    // Today is left out: 7 days before the 10th gives the 3rd to the 9th, the same days
    // WorkOutRange computes.
    const CTimeFields today = Today(), from = DaysBefore(today, days), to = DaysBefore(today, 1);
    DateTimePicker1->SetDate(EncodeDate(from.year, from.month, from.day));
    DateTimePicker2->SetDate(EncodeDate(to.year, to.month, to.day));
}

TTongJiDlg::~TTongJiDlg()
{
    // Clears the pointer only if it still names this dialog, so answers are not routed to a
    // destroyed object and another dialog's pointer stays.
    if (ReportDialog == this)
        ReportDialog = nullptr;
    // The name is empty until a run has got as far as choosing its working file.
    if (!workFile_.empty())
        DeleteFile(workFile_);
}

void TTongJiDlg::BuildControls()
{
    SetCaption(u8"交易及账户报告"_gbk);
    SetBorderIcons(biSystemMenu | biMaximize);
    SetPosition(poScreenCenter);
    SetColor(clWhite);
    Font()->SetName(u8"宋体"_gbk);
    Font()->SetHeight(-12);
    SetBounds(0, 0, kWidth, kHeight);

    Panel1 = Make<TPanel>(this, 0, 0, kWidth, 77);
    Panel1->SetAlign(alTop);
    Panel1->BevelInner = bvRaised;
    Panel1->BevelOuter = bvLowered;
    Panel1->SetParentColor(true);
    Label1 = Make<TLabel>(Panel1, 10, 18, 57, 13, u8"时间范围:");
    XPRadioButton2 = Make<TXPRadioButton>(Panel1, 74, 17, 69, 14, u8"最近一周");
    // Matches the initial RangeKind, kLastWeek.
    XPRadioButton2->SetChecked(true);
    XPRadioButton3 = Make<TXPRadioButton>(Panel1, 148, 16, 68, 17, u8"最近一月");
    XPRadioButton4 = Make<TXPRadioButton>(Panel1, 218, 16, 35, 18, u8"从");
    DateTimePicker1 = Make<TDateTimePicker>(Panel1, 255, 14, kPickerWidth, kPickerHeight);
    Label3 = Make<TLabel>(Panel1, 372, 18, 16, 13, u8"到");
    DateTimePicker2 = Make<TDateTimePicker>(Panel1, 392, 14, kPickerWidth, kPickerHeight);
    XPButton1 = Make<TXPButton>(Panel1, 9, 44, 121, 25, kIdleCaption);
    XPButton1->Default = true;

    CppWebBrowser1 = new TWebBrowser(this);
    CppWebBrowser1->SetParent(this);
    // Takes the space the top-aligned panel leaves, and so follows the window when it is
    // maximized.
    CppWebBrowser1->SetAlign(alClient);
}

std::string TTongJiDlg::SettleFolder() const
{
    return UserFolder + investor_ + "/settle";
}

std::string TTongJiDlg::ReportFolder() const
{
    return UserFolder + investor_ + "/report";
}

void TTongJiDlg::XPButton1Click(TObject*)
{
    ClearReportArrays();
    ReportDayIndex = 0;
    ReportCurrentDate[0] = '\0';
    CustomerName[0] = CustomerNo[0] = '\0';
    // A fresh reader drops the customer names and header marks left by the previous run.
    reader_ = SettlementReader();

    investor_ = TradeGetInvestorId();
    if (investor_.empty() || investor_.find_first_of("/\\.") != std::string::npos) {
        // No investor (or one that would name another folder): nowhere to cache.
        Tell(nullptr, u8"查询交易日失败，请稍后重试");
        return;
    }
    MakeDirPath(SettleFolder().c_str());
    MakeDirPath(ReportFolder().c_str());
    // One working file per process, so two terminals of one investor do not
    // read each other's statements.
    workFile_ = ReportFolder() + "/statement." + std::to_string(GetCurrentProcessId()) + ".tmp";

    // WorkOutRange sets EndDate and DayCount and LoadReportTradingDay sets the upper bound;
    // NextTradeDay needs all three. The date is still empty here, so it steps to the first trade
    // day.
    if (!WorkOutRange())
        return;
    LoadReportTradingDay();
    NextTradeDay(ReportCurrentDate);
    if (!ReportCurrentDate[0]) {
        Tell(nullptr, u8"当前日期区间内没有结算信息");
        return;
    }
    if (SettleCache::Expand(SettleCache::PathOf(UserFolder, investor_, ReportCurrentDate), workFile_)) {
        // The run must be marked before Arrive, which may post the final message itself when the
        // whole range is cached; ShowReport ignores that message if running_ is false.
        BeginRun();
        Arrive(workFile_, false, false);
        return;
    }
    if (!RequestStatement()) {
        Tell(nullptr, u8"查询交易日失败，请稍后重试");
        ReportCurrentDate[0] = '\0';
        return;
    }
    BeginRun();
}

void TTongJiDlg::BeginRun()
{
    running_ = true;
    XPButton1->SetCaption(u8"查询中，请稍候..."_gbk);
    // Disabled until EndRun, so a second click cannot clear the arrays while statements are still
    // being read into them.
    XPButton1->SetEnabled(false);
}

bool TTongJiDlg::WorkOutRange()
{
    const CTimeFields today = Today();
    switch (RangeKind) {
    case kLastMonth:
        DayCount = 30;
        break;
    case kFromTo: {
        // A picker date may carry a time of day as its fraction; floor leaves whole days to
        // subtract.
        const double from = std::floor(DateTimePicker1->Date()), to = std::floor(DateTimePicker2->Date());
        if (to - from < 0) {
            Tell(nullptr, u8"开始日期必须早于结束日期。  ");
            return false;
        }
        // Both ends count: the 3rd to the 5th is 5 - 3 + 1 = 3 days, and equal dates give 1.
        DayCount = int(to - from) + 1;
        PutText(StartDate, DateText(DateOfPicker(from)));
        PutText(EndDate, DateText(DateOfPicker(to)));
        return true;
    }
    default:
        DayCount = 7;
        break;
    }
    // The days are worked out again from the current day, not taken from the pickers, which
    // ShowRecentRange filled earlier.
    PutText(StartDate, DateText(DaysBefore(today, DayCount)));
    PutText(EndDate, DateText(DaysBefore(today, 1)));
    return true;
}

void TTongJiDlg::LoadReportTradingDay()
{
    for (int i = 0; i < MarketCount; ++i)
        if (Markets[i] && Markets[i]->info.type == 1) {
            TradingDay = Markets[i]->GetTradingDay();
            break;
        }
    // NextTradeDay compares this with dates that have no time, so a leftover time would let the
    // trading day itself count as past.
    TradingDay.ClearTime();
}

void TTongJiDlg::NextTradeDay(char* date)
{
    const int calendar = FindMarketIndex(kCalendarMarket);
    // Bounded by the range: each pass steps one calendar day.
    for (;;) {
        // The range is used up once its last day was handed out or every calendar day was stepped
        // over. The index goes back to 0 and the empty date tells the caller to finish.
        if (std::strcmp(date, EndDate) == 0 || ReportDayIndex >= DayCount) {
            ReportDayIndex = 0;
            date[0] = '\0';
            return;
        }
        ++ReportDayIndex;
        // Counts back from the end: with DayCount 7, index 1 gives EndDate minus 6 days, which is
        // StartDate, and index 7 gives EndDate.
        const CTimeFields day = DaysBefore(DateOf(EndDate), DayCount - ReportDayIndex);
        std::snprintf(date, sizeof ReportCurrentDate, "%s", DateText(day).c_str());
        // Days run upwards, so the first one at or after the trading day ends the search for the
        // whole range.
        if (day >= TradingDay) {
            ReportDayIndex = 0;
            date[0] = '\0';
            return;
        }
        // Other days are stepped over but still counted in ReportDayIndex. The calendar index 255
        // is passed on as -1.
        if (CWorkdayMgr::Instance().IsTradingDay(calendar == 255 ? -1 : calendar, day))
            return;
    }
}

void TTongJiDlg::OnStatementAnswer(const std::string& text, bool failed)
{
    // A statement that is not out may be reported as a failure; it goes on as a skipped day
    // instead of ending the run.
    if (failed && !NotOut(text))
        OnSettlementFailed(text);
    else
        OnSettlementFile(text);
}

void TTongJiDlg::OnSettlementFile(const std::string& text)
{
    if (!running_)
        return; // an answer to a run that ended
    Arrive(text, true, NotOut(text));
}

void TTongJiDlg::Arrive(std::string file, bool fromLibrary, bool skipped)
{
    for (;;) {
        // A skipped day has no file, so nothing is parsed or cached and the loop just moves to the
        // next day.
        if (!skipped) {
            if (!ReportCurrentDate[0])
                PutText(ReportCurrentDate, StartDate);
            reader_.Parse(TradeSystemKind(), file.c_str());
            PutText(CustomerName, TextOf(reader_.CustomerName, sizeof reader_.CustomerName));
            PutText(CustomerNo, TextOf(reader_.CustomerNo, sizeof reader_.CustomerNo));
            std::string cached;
            const std::string cachePath = SettleCache::PathOf(UserFolder, investor_, ReportCurrentDate);
            // Statements expanded from the cache are not written back, and a cache entry that
            // already loads is kept.
            if (fromLibrary && !SettleCache::Load(cachePath, cached))
                SettleCache::Store(file, cachePath);
        }
        NextTradeDay(ReportCurrentDate);
        if (!ReportCurrentDate[0]) {
            // Posted rather than called, so the report is built after this call has returned to
            // the message loop.
            PostMessage(Handle(), WM_REPORT_READY, 0, 0);
            return;
        }
        // For three days with only the second cached: day 1 arrives from the library and is parsed
        // and stored, day 2 is expanded here and goes round the loop, day 3 leaves it and is
        // requested below.
        if (!SettleCache::Expand(SettleCache::PathOf(UserFolder, investor_, ReportCurrentDate), workFile_))
            break;
        file = workFile_;
        fromLibrary = skipped = false;
    }
    if (!RequestStatement()) {
        // Left waiting, the run would never end: say so and free the button.
        Tell(nullptr, u8"查询交易日失败，请稍后重试");
        EndRun();
    }
}

bool TTongJiDlg::RequestStatement()
{
    // A missing library function counts as a refused request; 0 means the query was taken, and its
    // answer comes later through OnStatementAnswer.
    return TradeDll.QuerySettlementInfo && TradeDll.QuerySettlementInfo(ReportCurrentDate, 1, 0) == 0;
}

void TTongJiDlg::OnSettlementFailed(const std::string& text)
{
    if (!running_)
        return;
    // Kept here, not in the message, so nothing leaks when the dialog closes first.
    error_ = text.empty() ? u8"查询结算单失败，系统内存不足。"_gbk : text;
    PostMessage(Handle(), WM_REPORT_FAILED, 0, 0);
}

void TTongJiDlg::WndProc(TMessage& m)
{
    if (m.Msg == WM_REPORT_READY)
        ShowReport();
    else if (m.Msg == WM_REPORT_FAILED)
        ShowQueryError();
    // The base class gets the message too, including the two handled above.
    TForm::WndProc(m);
}

void TTongJiDlg::ShowReport()
{
    if (!running_)
        return;
    const int kind = TradeSystemKind();
    // Sorted before the statistics are computed and the document is written, so both see the
    // records in the comparator's order.
    std::qsort(PingCangMingXi.GetData(), size_t(PingCangMingXi.GetSize()), sizeof(PingCangMingXiRecord),
               ComparePingCangMingXi);
    AccountStatistics::ComputeTradeStatistics(kind);
    AccountStatistics::ComputeMarkToMarketSummary();
    const ReportHeader header{CustomerNo, CustomerName, StartDate, EndDate};
    const std::string page = ReportDocument(kind, header).Save(ReportFolder(), GetProgramFolder());
    // An empty path means the page could not be written. The user is told, the browser keeps its
    // present page, and the run still ends below.
    if (page.empty()) {
        Tell(nullptr, u8"创建交易成交报告出错，请检查磁盘空间是否足够");
    } else {
        reportPage_ = page;
        CppWebBrowser1->Navigate(OsPath(page));
    }
    // Comes after Save, which needs the arrays filled.
    ClearReportArrays(true);
    EndRun();
}

void TTongJiDlg::ShowQueryError()
{
    if (!running_)
        return;
    ShowBox(Handle(), error_, u8"错误", MB_ICONERROR);
    error_.clear();
    EndRun();
}

void TTongJiDlg::EndRun()
{
    running_ = false;
    // An empty date means nothing is pending. The working file is deleted as well; the next run
    // chooses its name again.
    ReportCurrentDate[0] = '\0';
    ReportDayIndex = 0;
    DeleteFile(workFile_);
    XPButton1->SetCaption(GbkLiteral(kIdleCaption));
    XPButton1->SetEnabled(true);
}

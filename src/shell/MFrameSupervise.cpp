// Connection supervision: the one-second timer keeps the links alive,
// re-logs in after a loss (twelve attempts, then the user is asked), drives
// the views' periodic work; the 30 ms timer debounces re-subscription; the
// connection panel shows the state as an animated title and an antenna.
#include "shell/MFrame.h"

#include "client/NormalClnt.h"
#include "client/ReLoginThread.h"
#include "client/RealDataClnt.h"
#include "client/ServerLinks.h"
#include "foundation/DateTime.h"
#include "foundation/TimeZoneMgr.h"
#include "marketdata/DataAgent.h"
#include "marketdata/MarketData.h"
#include "pages/MultiViewMain.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "shell/FrameBars.h"
#include "shell/FrameTrading.h"
#include "foundation/HotKey.h"
#include "platform/Ini.h"
#include "shell/TradePanelKeys.h"
#include "tradingui/FrameTradePanel.h"
#include "trading/engine/CTradeEngine.h"
#include "views/Alarm.h"
#include "views/Report.h"
#include "charts/base/DrawView.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

constexpr uint32_t kQuietHeartbeatMs = 10000;
constexpr uint32_t kHeartbeatTicks = 57;
constexpr uint32_t kResubscribeDelayMs = 350;

TRealDataClnt* RealLink() { return static_cast<TRealDataClnt*>(g_pRealDataClnt); }

// A property sheet left disabled when its child dialog closed is enabled
// again; another disabled active window hands the activation on.
void ReviveDisabledActiveWindow()
{
    HWND active = GetActiveWindow();
    if (!active || IsWindowEnabled(active))
        return;
    char caption[8] = {}, className[16] = {};
    GetWindowText(active, caption, sizeof caption);
    GetClassName(active, className, sizeof className);
    if (caption == u8"属性"_gbk && std::strcmp(className, "#32770") == 0)
        EnableWindow(active, TRUE);
    else if (HWND next = GetWindow(active, GW_HWNDNEXT))
        SetActiveWindow(next);
}

}  // namespace

void TMFrame::WireSupervision()
{
    Timer1->OnTimer = Bind(this, &TMFrame::Timer1Timer);
    Timer2->OnTimer = Bind(this, &TMFrame::Timer2Timer);
    Timer3->OnTimer = Bind(this, &TMFrame::Timer3Timer);
    Panel5->OnDrawText = [this](TStatusPanel*, HDC dc, const RECT& r) { Panel5Draw(dc, r); };
}

void TMFrame::Timer1Timer(TObject*)
{
    const uint32_t now = GetTickCount();
    Panel6->Invalidate();
    ReviveDisabledActiveWindow();
    supervisor.Tick();
    bool realHeartbeat = false;
    if (TRealDataClnt* link = RealLink(); link && now - link->LastActivity() >= kQuietHeartbeatMs) {
        link->SendHeartbeat();
        realHeartbeat = true;
    }
    if (supervisor.ticks % kHeartbeatTicks == 0) {
        if (g_pNormalClnt)
            g_pNormalClnt->SendHeartbeat();
        if (TRealDataClnt* link = RealLink(); link && !realHeartbeat)
            link->SendHeartbeat();
    }
    RunCodeTableCountdowns();
    if (g_pNormalClnt && g_pRealDataClnt) {
        StepConnectionPanel(RealLink()->SlowNetwork() != 0);
    } else {
        SYSTEMTIME utc{};
        GetSystemTime(&utc);
        clockMinute = utc.wHour * 60 + utc.wMinute;
        Panel6->Invalidate();
        RunReLoginCountdown();
    }
    NotifyViewIntervals();
    MarkCodeTablesForUpdate(now);
    if (Alarm)
        Alarm->OnTimer();
    if (CTradeEngine* engine = FrameTradeEngine())
        engine->TradeTimerTick();
    WatchTradingInactivity(now);
}

int TradingIdleAction(FrameTradePanel& panel, uint32_t idleMs, int lockMinutes, int focusSeconds, bool frameActive,
                      bool typing)
{
    if (panel.Locked() || panel.PageTag() < 12)
        return kIdleNothing;
    if (lockMinutes > 0 && idleMs >= static_cast<uint32_t>(lockMinutes) * 60000u)
        return kIdleLock;
    if (panel.OrderLayout() == 1 && !panel.Collapsed() && panel.Visible() && panel.ControlVisible("Panel12") &&
        frameActive && !typing && !panel.FocusInside("OwnerDrawPanel1") &&
        idleMs >= static_cast<uint32_t>(focusSeconds) * 1000u)
        return kIdleFocusOrderEntry;
    return kIdleNothing;
}

void TMFrame::WatchTradingInactivity(uint32_t now)
{
    FrameTradePanel* panel = g_FrameTradePanel;
    const std::string folder = InvestorFolder(GetInvestorId().c_str());
    if (!panel || folder.empty())
        return;  // no investor, or an id that cannot name a folder
    const std::string consign = folder + "Consign.ini";
    LASTINPUTINFO input{};
    input.cbSize = sizeof input;
    if (!GetLastInputInfo(&input))
        return;
    const int action = TradingIdleAction(*panel, now - input.dwTime,
                                         GetPrivateProfileInt("Script", "AutoLockSystem", 0, consign.c_str()),
                                         GetPrivateProfileInt("Script", "FocusInputOrder", 3, consign.c_str()),
                                         GetActiveWindow() == Handle(), FocusIsEditBox(GetFocus()));
    if (action == kIdleLock)
        panel->Run("OnTradeLockClick", "XPButtonCmdLock");
    else if (action == kIdleFocusOrderEntry)
        panel->FocusOrderEntry();  // directly: no mouse move, no synthesized click
}

void TMFrame::N1Click(TObject*)
{
    if (C1)
        C1->SetCaption(g_pNormalClnt && g_pRealDataClnt ? u8"断开连接(&D)"_gbk : u8"连接主站(&C)"_gbk);
    if (N54) {
        char key[64] = {};
        FormatHotkeyText(HotKeyTable[39], key, sizeof key);
        const bool zoomed = page_ && page_->ZoomedPane;
        N54->SetCaption((zoomed ? u8"窗口还原      "_gbk : u8"窗口放大      "_gbk) + key);
    }
}

void TMFrame::RunCodeTableCountdowns()
{
    for (int market : supervisor.ExpiredCodeTables())
        if (g_pNormalClnt)
            g_pNormalClnt->RequestCodeTableUpdate(market, nullptr);
}

void TMFrame::MarkCodeTablesForUpdate(uint32_t now) { supervisor.ScheduleCodeTables(now); }

void TMFrame::NotifyViewIntervals()
{
    const STKPTR key(0, 0, 0);
    const int due = supervisor.DueIntervals(SortTime, PageTime, RefreshTime, pageCycling);
    if (due & FrameSupervisor::kSortDue)
        NotifyViews(NOTIFY_TIMER, key, 1, 0);
    if (due & FrameSupervisor::kPageDue)
        NotifyViews(NOTIFY_TIMER, key, 0, 0);
    if (due & FrameSupervisor::kRefreshDue)
        NotifyViews(NOTIFY_TIMER, key, 2, 0);
    ForEachPane([&](TMultiViewChild* pane) {
        if (pane->IsChart())
            pane->Notify(NOTIFY_TIMER, key, 3, 0);
    });
}

void TMFrame::StepConnectionPanel(bool congested)
{
    static const std::string normal = u8"已联机，网络正常"_gbk, jammed = u8"已联机，行情堵塞"_gbk;
    intptr_t tag = Panel5->Tag();
    if (tag == 0) {
        Panel5->SetHint(congested ? jammed : normal);
        tag = congested ? -1 : 1;
    } else if (tag > 0) {
        if (congested)
            Panel5->SetHint(jammed);
        tag = congested ? -(tag + 1) : tag + 1;
    } else {
        if (!congested)
            Panel5->SetHint(normal);
        tag = congested ? tag - 1 : 1 - tag;
    }
    const intptr_t steps = static_cast<intptr_t>(connectionTitle.size());
    if (tag == steps + 1)
        tag = 1;
    else if (tag == -(steps + 1))
        tag = -1;
    Panel5->SetTag(tag);
    Panel5->Invalidate();
}

void TMFrame::RunReLoginCountdown()
{
    switch (supervisor.NextReLoginStep()) {
    case FrameSupervisor::kReLoginAttempt: StartReLogin(); break;
    case FrameSupervisor::kReLoginGiveUp:
        StopReLogin();
        PostMessage(Handle(), WM_USER_LINK_EVENT, 1, 0);
        break;
    case FrameSupervisor::kReLoginWait: break;
    }
}

void TMFrame::ResetAfterConnect()
{
    if (TradeLogOpen())
        WriteTradeLog(3072, "1|1|");
    supervisor.ArmReLogin();
    for (int m = 0; m < MarketCount; ++m)
        if (Markets[m])
            Markets[m]->ClearDayData(false);
    ReloadAgents(255, 255);
    // A table sorted by the server asks again (its answer re-subscribes);
    // the charts find their blocks by name again.
    bool resorted = false;
    ForEachPane([&](TMultiViewChild* pane) {
        if (auto* table = dynamic_cast<TReport*>(pane)) {
            const int s = table->Attr.SortColumn;
            if (s != 0 && s != 1 && s != 9 && s != 30 && s != 31) {
                ++table->RequestSerial;  // an answer to the lost link's request is stale
                table->SortByColumn(true);
                resorted = true;
            }
        } else if (auto* chart = dynamic_cast<TDrawView*>(pane)) {
            chart->ResolveNames();
            chart->Invalidate();
        }
    });
    if (!resorted)
        SubscribeQuotes(false);
}

void TMFrame::C1Click(TObject*)
{
    if (g_pNormalClnt && g_pRealDataClnt) {
        if (ShowBox(Handle(), u8"断开与服务器的连接？  "_gbk, u8"确认", MB_ICONQUESTION | MB_YESNO | MB_TOPMOST) != IDYES)
            return;
        supervisor.DisarmReLogin();
        const bool log = TradeLogOpen();
        DeleteLinks();
        if (log)
            WriteTradeLog(3072, "1|0|");
        ShowOffline();
        return;
    }
    if (g_pRealDataClnt && TradeLogOpen())
        WriteTradeLog(3072, "1|0|");
    DeleteLinks();
    InitCurrentTimeFromClock();  // the clock may have run on while offline
    if (!Login(1) || !g_pNormalClnt || !g_pRealDataClnt)
        return;
    LoginRealTime();  // on failure it tells the user and drops the link
    if (g_pRealDataClnt)
        ResetAfterConnect();
}

void TMFrame::Timer2Timer(TObject*)
{
    if (viewSwitchTick && GetTickCount() - viewSwitchTick >= kResubscribeDelayMs) {
        viewSwitchTick = 0;
        ForEachPane([](TMultiViewChild* pane) {
            if (auto* table = dynamic_cast<TReport*>(pane))
                table->SuppressResubscribe = 0;
        });
        SendMessage(Handle(), WM_FRAME_RESUBSCRIBE, 0, 0);
    }
    StepNewsTicker();
    // Nothing to wait for or scroll: no wake-ups until a key or a headline.
    if (!viewSwitchTick && newsTicker.Empty())
        Timer2->Rest();
}

void TMFrame::Panel5Draw(HDC dc, const RECT& r)
{
    const intptr_t tag = Panel5->Tag();
    HFONT font = MakeTitleFont();
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    int x = r.left + 11, y = 0;
    for (size_t i = 0; i < connectionTitle.size(); ++i) {
        SIZE size{};
        GetTextExtentPoint32(dc, &connectionTitle[i], 1, &size);
        y = ((r.bottom - r.top) - size.cy) >> 1;
        const bool lit = tag != 0 && static_cast<intptr_t>(i) == (tag < 0 ? -tag : tag) - 1;
        SetTextColor(dc, lit ? statusTextRed : statusText);
        TextOut(dc, x, r.top + y, &connectionTitle[i], 1);
        x += size.cx;
    }
    SelectObject(dc, oldFont);
    DeleteObject(font);
    DrawAntenna(dc, x + 10, r.top + y, tag);
}

void TMFrame::DrawAntenna(HDC dc, int ox, int oy, intptr_t tag)
{
    HPEN pen = CreatePen(PS_SOLID, 1, tag < 0 ? statusTextRed : statusText);
    HGDIOBJ old = SelectObject(dc, pen);
    // Both ends included, as the glyph is given in pixels.
    auto run = [&](int x0, int y0, int x1, int y1) {
        MoveToEx(dc, ox + x0, oy + y0, nullptr);
        LineTo(dc, ox + x1, oy + y1);
        SetPixel(dc, ox + x1, oy + y1, tag < 0 ? statusTextRed : statusText);
    };
    auto box = [&](int x0, int x1, int y0, int y1) {
        for (int yy = y0; yy <= y1; ++yy)
            run(x0, yy, x1, yy);
    };
    box(0, 9, 1, 2);
    box(1, 2, 3, 3);
    box(7, 8, 3, 3);
    box(2, 3, 4, 4);
    box(6, 7, 4, 4);
    box(3, 6, 5, 5);
    box(4, 5, 5, 11);
    if (tag == 0) {
        run(11, 6, 17, 12);
        run(12, 6, 17, 11);
        run(11, 7, 16, 12);
        run(11, 12, 17, 6);
        run(11, 11, 16, 6);
        run(12, 12, 17, 7);
    } else {
        for (int i = 0; i < (tag > 0 ? 4 : 2); ++i)
            box(10 + 3 * i, 11 + 3 * i, 11 - 3 * i, 12);
    }
    SelectObject(dc, old);
    DeleteObject(pen);
}

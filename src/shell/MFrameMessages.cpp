// The main frame's window messages: what the links, threads, views and
// dialogs report to the one window of the program.
#include "shell/MFrame.h"
#include "shell/StatusBar.h"

#include "client/NormalClnt.h"
#include "client/PushDispatch.h"
#include "client/RealDataClnt.h"
#include "client/RequestRing.h"
#include "client/ServerLinks.h"
#include "charts/base/DrawView.h"
#include "foundation/EToolTip.h"
#include "trading/engine/CTradeEngine.h"
#include "trading/link/LinkPort.h"
#include "marketdata/Blocks.h"
#include "marketdata/DataAgent.h"
#include "marketdata/MarketData.h"
#include "options/DataCenter.h"
#include "options/SBStockDataCenter.h"
#include "pages/MultiViewMain.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "shell/FrameBars.h"
#include "shell/FrameTrading.h"
#include "trading/engine/CTradeEngine.h"
#include "shell/QuoteBoard.h"
#include "charts/kline/TechForm.h"
#include "charts/trend/RendForm.h"
#include "foundation/ConfigureMgr.h"
#include "marketdata/SeriesSupport.h"
#include "views/Alarm.h"
#include "views/AlarmWin.h"
#include "views/Alartfm.h"
#include "views/MsgForm.h"
#include "foundation/TimeZoneMgr.h"
#include "views/SelStockDlg.h"
#include "marketdata/Bonds.h"
#include "options/OptionsCalculator.h"
#include "views/MessageWindows.h"
#include "views/Report.h"
#include "shell/MFrameSubscribe.h"
#include "shell/Startup.h"
#include "shell/VersionNotice.h"
#include "foundation/DisplaySettings.h"
#include "platform/Gdi.h"
#include "tradingui/FrameTradePanel.h"

#include <cstring>

namespace {

// Receives what links, threads and dialogs report to the frame and passes it on to the views, the
// data agents and the trading engine. HandleFrameMessage sorts the messages, and its handlers
// reach the open views through ForEachPane, which visits the panes of the current page. Server
// answers arrive in OnServerAnswer, where a market's reload runs through ReloadMarket: it saves
// names, drops the day's data, reloads the blocks and then resolves the names again. Some messages
// carry a heap record in lParam that becomes the frame's, and those handlers put it into a
// unique_ptr before anything can return.
constexpr uint8_t kSettings = 4;  // Setting.ini
constexpr uint16_t kAlarmMarketId = 2000;  // the alarms' own market

bool IsKind(const TMultiViewChild* pane, int kind) { return pane && pane->Attr.ViewKind == kind; }

// The text of a kick-out record: at most the 128 bytes after its head, even
// when the server left it unterminated.
std::string KickOutText(const char* record)
{
    const char* text = record + kLogoutTextOffset;
    const size_t room = kLogoutNoticeSize - kLogoutTextOffset;
    return std::string(text, strnlen(text, room));
}

// Period codes of a K-line answer to the data series' kind and period.
void KLineSeriesOf(int periodCode, int& kind, int& period)
{
    // Codes 1, 4 and 7 share kind 6 and differ in period: 1, 5 and 60. Any other code falls to
    // kind 7 with period 1.
    kind = 6;
    switch (periodCode) {
    case 1: period = 1; break;
    case 4: period = 5; break;
    case 7: period = 60; break;
    default: kind = 7; period = 1; break;
    }
}

}  // namespace

// Returns true when the message is finished, with m.Result as its answer where a case sets one.
// False leaves the message to the caller.
bool TMFrame::HandleFrameMessage(TMessage& m)
{
    switch (m.Msg) {
    case WM_USER_PUSH:
        OnQuoteUpdate(m);
        return true;
    case WM_FRAME_RESUBSCRIBE:
        SubscribeQuotes(m.WParam == 0);
        return true;
    case WM_USER_LINK_EVENT:
        OnLinkEvent(m.WParam, m.LParam);
        return true;
    case WM_TRADE_EVENT:
        if (CTradeEngine* engine = FrameTradeEngine())
            m.Result = engine->OnTradeEvent(m.WParam, m.LParam);
        return true;
    case WM_USER_INDEX_CHANGED:
    case WM_USER_INDEX_PARAMS_CHANGED:
        ForEachPane([&](TMultiViewChild* pane) {
            // Sent rather than posted, so the K-line panes have dealt with the change before the
            // frame returns to the sender.
            if (IsKind(pane, VIEW_KLINE))
                SendMessage(pane->Handle(), m.Msg, m.WParam, m.LParam);
        });
        return true;
    case WM_USER_FRAME_SHOWN:
        if (g_pNormalClnt) {
            g_pNormalClnt->RequestSystemMessages();
            g_pNormalClnt->RequestRealtimeMessages(true);
        }
        return true;
    case WM_USER_SHOW_LINK_ERROR:
        if (g_pNormalClnt)
            ShowBox(Handle(), g_pNormalClnt->ErrorText(), u8"提示", MB_ICONINFORMATION | MB_TOPMOST);
        return true;
    case WM_USER_SHOW_IN_LINKED:
        FollowLinkedCharts(reinterpret_cast<TMultiViewChild*>(m.LParam));
        return true;
    case WM_USER_NEWS_HEADLINE:
        OnNewsHeadline(reinterpret_cast<const NewsHeadlineRecord*>(m.LParam));
        CopyHeadlineToNewsPanes(reinterpret_cast<const NewsHeadlineRecord*>(m.LParam));
        return true;
    case WM_USER_OVERLAY_DROPPED:
        ShowBox(Handle(), u8"叠加品种后时间轴大于1天，无法完成叠加。"_gbk, u8"错误", MB_ICONERROR | MB_TOPMOST);
        return true;
    case WM_USER_ANSWER_NOTICE:
        OnServerAnswer(m.WParam, m.LParam);
        return true;
    case WM_USER_CODE_TABLE_NEXT:
        OnDataFileInvalid(m.WParam, m.LParam);
        return true;
    case WM_USER_REINIT_CHART:
        if (page_ && page_->ActivePane && page_->ActivePane->IsChart())
            page_->ActivePane->InitView();
        return true;
    case WM_FRAME_BLOCK_DELETED: {
        const int id = LOWORD(m.WParam);
        // A block id of -1 leaves the board without a block. Layout and subscription follow at
        // once, so the board does not go on showing a block that no longer exists.
        if (QuoteBoardVisible() && board.blockId == id) {
            board.blockId = -1;
            LayoutQuoteBoard(true);
            SubscribeQuotes(true);
            DrawGrid1->Invalidate();
        }
        ForEachPane([&](TMultiViewChild* pane) {
            if (auto* table = dynamic_cast<TReport*>(pane))
                table->RemoveBlockTab(id);
        });
        return true;
    }
    case WM_GETMINMAXINFO:
        OnMinMaxInfo(*reinterpret_cast<MINMAXINFO*>(m.LParam));
        m.Result = 0;
        return true;
    case WM_NCHITTEST:
        // A false result lets the form answer the hit test itself.
        return OnNcHitTest(m);
    case WM_NCPAINT:
        PaintOutline();
        m.Result = 0;
        return true;
    case WM_SYSCOMMAND:
        // The form carries out the command first. Size queries raised by the first restore
        // therefore still see RestoredOnce as false and get the 640 x 460 minimum; later ones get
        // 250 x 275.
        TForm::WndProc(m);
        // Windows uses the low four bits of wParam internally, so they are masked off: 0xF122
        // still counts as SC_RESTORE, 0xF120.
        if ((m.WParam & 0xFFF0) == SC_RESTORE)
            RestoredOnce = true;
        return true;
    case WM_ACTIVATE:
        if (m.WParam == WA_INACTIVE) {
            // A tip never outlives the frame's activation.
            if (hintTip)
                hintTip->Hide();
            if (OnDeactivate)
                OnDeactivate(this);
        } else if (OnActivate) {
            OnActivate(this);
        }
        m.Result = 1;
        return true;
    case WM_NCMOUSEMOVE:
        if (page_ && page_->ActivePane)
            PostMessage(page_->ActivePane->Handle(), WM_NCMOUSEMOVE, 0, 0);
        return true;
    case WM_USER_TRADE_BUTTON:
        if (TradeLibraryBound())
            ToolButton17Click();
        return true;
    case WM_USER_FRAME_SERVICE:
        if (m.WParam == 0)
            N64Click(nullptr);
        else if (m.WParam == 1)
            ToolButton17Click();
        return true;
    case WM_USER_SHOW_ALARMS:
        if (Alartfm)
            Alartfm->FillGrid();
        ShowAlarmWindow();
        return true;
    case WM_USER_DISPLAY_CHANGED:
        OnDisplayChanged(static_cast<int>(m.LParam));
        return true;
    case WM_FRAME_SETTINGS_CHANGED:
        ForEachPane([](TMultiViewChild* pane) { ReloadPaneProperties(pane); });
        return true;
    case WM_TRADE_LISTS_CHANGED:
        // wParam 0 the trading state changed; 1 the local trading client chose
        // a contract (lParam a new copy of its code record, freed here); 2 it sent
        // its instrument list.
        OnTradeState(m.WParam, m.LParam);
        return true;
    case WM_USER_FOCUS_CHECK:
        CheckTradeFocus(reinterpret_cast<HWND>(m.LParam));
        return true;
    case WM_USER_LOGGED_IN:
        // OnLoginConnected fills the two globals, so they are tested only afterwards. With either
        // link absent there is nothing to reset for.
        m.Result = OnLoginConnected();
        if (g_pNormalClnt && g_pRealDataClnt)
            ResetAfterConnect();
        return true;
    default:
        return false;
    }
}

// Runs from the last pane to the first, so a callback that removes the current pane does not shift
// the ones still to come. Null entries are skipped, and without a page fn is not called.
void TMFrame::ForEachPane(const std::function<void(TMultiViewChild*)>& fn)
{
    if (!page_)
        return;
    for (int i = page_->Panes.GetSize() - 1; i >= 0; --i)
        if (TMultiViewChild* pane = page_->Panes.GetAt(i))
            fn(pane);
}

// The meaning of lParam depends on kind: for a logout it is a heap record or null, for kind 1 it
// is unused, and for other kinds zero names the request link and any other value the real-time
// link.
void TMFrame::OnLinkEvent(WPARAM kind, LPARAM lParam)
{
    if (kind == LINK_EVENT_LOGOUT) {
        // Owned from here on, so the record is freed when this branch returns. A null record
        // selects the built-in text below.
        std::unique_ptr<char[]> record(reinterpret_cast<char*>(lParam));
        if (g_pNormalClnt)
            g_pNormalClnt->Close();
        if (g_pRealDataClnt) {
            static_cast<TRealDataClnt*>(g_pRealDataClnt)->Close();
            if (TradeLogOpen())
                WriteTradeLog(3072, "1|0|");
        }
        // The links are gone and the automatic re-login is disarmed before the box opens, because
        // a modal box keeps dispatching messages and timers while it waits for the user.
        DeleteLinks();
        supervisor.DisarmReLogin();
        ShowOffline();
        const std::string text =
            record ? KickOutText(record.get()) : u8"由于其他同名用户登录，您已被行情服务器断开。  "_gbk;
        ShowBox(Handle(), text, u8"提示", MB_ICONWARNING | MB_TOPMOST);
        return;
    }
    if (kind == 1) {
        // The status changes before the question, so the frame already shows offline while the box
        // is open. Answering no leaves it that way.
        ShowOffline();
        if (ShowBox(Handle(), u8"网络故障，与服务器的连接已断开。是否重新连接？  "_gbk, u8"错误",
                    MB_ICONERROR | MB_YESNO | MB_TOPMOST) == IDYES)
            C1Click(nullptr);
        return;
    }
    // A notice from a link that a re-login already replaced finds the named
    // link open: the new pair stays.
    const bool stillOpen = lParam == 0 ? g_pNormalClnt && g_pNormalClnt->IsOpen()
                                       : g_pRealDataClnt && static_cast<TRealDataClnt*>(g_pRealDataClnt)->IsOpen();
    if (stillOpen)
        return;
    // One closed link costs both: the frame keeps the two as a pair, and DeleteLinks removes
    // whichever of them still exists.
    DeleteLinks();
}

void TMFrame::ShowOffline()
{
    Panel5->SetTag(0);
    Panel5->SetHint(u8"未联机"_gbk);
    Panel5->Repaint();
}

void TMFrame::FollowLinkedCharts(TMultiViewChild* sender)
{
    if (!page_ || !sender || !sender->Linked)
        return;
    bool known = false;
    ForEachPane([&](TMultiViewChild* pane) { known = known || pane == sender; });
    if (!known)
        return;  // a pane that closed since it posted
    // The sender is left out because it already shows the instrument. Other panes follow only if
    // they are linked and are charts.
    ForEachPane([&](TMultiViewChild* pane) {
        if (pane != sender && pane->Linked && pane->IsChart())
            pane->Notify(NOTIFY_SHOW, sender->Attr.Instrument, sender->Attr.CurrentBlock, 0);
    });
}

// The high word of wParam is the answer code and the low word its detail. lParam is a packed
// instrument for most codes that use it, but an address for code 31 and a market number for code
// 51.
void TMFrame::OnServerAnswer(WPARAM wParam, LPARAM lParam)
{
    const int code = HIWORD(wParam), detail = LOWORD(wParam);
    const STKPTR instrument(static_cast<int32_t>(lParam));
    switch (code) {
    case 10:
        DispatchDataToAgents(instrument, 3, 0, detail, false);
        break;
    case 11:
        DispatchDataToAgents(instrument, 2, 0, detail, false);
        break;
    case 12: {
        int kind = 0, period = 0;
        // The low byte of detail is the period code and the high byte is passed on to the agents.
        // With wParam 0x000C0304 the code is 12 and detail 0x0304: period code 4 gives kind 6 and
        // period 5, and 3 goes on as the fourth argument.
        KLineSeriesOf(detail & 0xFF, kind, period);
        DispatchDataToAgents(instrument, kind, period, detail >> 8, false);
        break;
    }
    case 18:
        ForEachPane([&](TMultiViewChild* pane) {
            if (IsKind(pane, VIEW_KLINE))
                pane->Notify(NOTIFY_KLINE_NOTICE, instrument, 0, 0);
        });
        break;
    case 20:
        // Detail holds a number in its low byte and a flag above it: 0x0105 passes 5 and true.
        DispatchDataToAgents(instrument, 1, 0, detail & 0xFF, (detail >> 8) != 0);
        break;
    case 31: {
        struct Answer {
            STKPTR instrument;
            BarTime time;
        };
        // For this code lParam is the address of an Answer, since an instrument and a time do not
        // fit into the packed form. Zero is ignored.
        const auto* answer = reinterpret_cast<const Answer*>(lParam);
        if (!answer)
            break;
        ForEachPane([&](TMultiViewChild* pane) {
            if (IsKind(pane, VIEW_TREND))
                pane->Notify(NOTIFY_TREND_NOTICE, answer->instrument, static_cast<int>(answer->time), 0);
        });
        break;
    }
    case 51:
        // The market index is the low byte of lParam, so it lies between 0 and 255. Each of the
        // three calls compares it with MarketCount itself before using it.
        ReloadStatusBarIndices(static_cast<int>(lParam & 0xFF));
        ReloadMarket(static_cast<int>(lParam & 0xFF));
        RebuildContractTable(static_cast<int>(lParam & 0xFF));
        break;
    case 120:
        if (detail == 2 || detail == 3) {
            ShowPopupMessages(this, detail);
        } else if (detail == 1) {
            bool firstRun = false;
            if (!PrepareVersionNotice(ProgramVersion, firstRun))
                N52Click(nullptr);
            else  // the notice dialog on ".\update.txt", captioned for the first run or an update
                ShowUpdateNotice(this, firstRun);
        }
        break;
    default:
        break;
    }
}

// The low word of wParam says which table is wanted and the high word names the market. Only for 1
// is lParam taken as a pointer; for other values it is left alone.
void TMFrame::OnDataFileInvalid(WPARAM wParam, LPARAM lParam)
{
    const int market = HIWORD(wParam);
    // The continuation record is the frame's from the post on.
    std::unique_ptr<uint8_t[]> record(LOWORD(wParam) == 1 ? reinterpret_cast<uint8_t*>(lParam) : nullptr);
    // Tested after record has taken ownership, so a continuation that arrives when the link is
    // gone is still freed.
    if (!g_pNormalClnt)
        return;
    switch (LOWORD(wParam)) {
    case 1:
        // The request only borrows the record, which is freed when this method returns.
        if (record)
            g_pNormalClnt->RequestCodeTableUpdate(market, record.get());
        break;
    case 2:
        g_pNormalClnt->RequestExtNameTable(market);
        break;
    case 3:
        g_pNormalClnt->RequestBondValues(market);
        break;
    default:
        break;
    }
}

void TMFrame::CopyHeadlineToNewsPanes(const NewsHeadlineRecord* record)
{
    if (!record)
        return;
    // The low 20 bits hold the date and the upper 12 the clock, both as decimal digits. Date
    // 240315 with clock 930 gives month 3, day 15, hour 9 and minute 30. The year is dropped,
    // since the line shows only month and day.
    const uint32_t date = record->stamp & 0xFFFFF, clock = record->stamp >> 20;
    const BarTime utc = MakeBarTime(0, date / 100 % 100, date % 100, clock / 100, clock % 100);
    const BarTime shown = CReferMgr::Instance().UtcToReferTime(utc);
    char line[512];
    // snprintf cuts a long headline to the 511 characters that fit and still terminates the line.
    std::snprintf(line, sizeof line, "  %2d/%02d %2d:%02d %s", BarTimeMonth(shown), BarTimeDay(shown),
                  BarTimeHour(shown), BarTimeMinute(shown), record->text);
    ForEachPane([&](TMultiViewChild* pane) {
        auto* news = pane->Attr.ViewKind == 0x2003 ? dynamic_cast<TMsgForm*>(pane) : nullptr;
        // Type 0 accepts every headline. Otherwise the type must equal category >> 1, so a
        // headline of category 7 appears in panes of type 0 and of type 3.
        if (!news || !news->NewsList || (news->currentType != 0 && news->currentType != record->category >> 1))
            return;
        // Text and id both go in at the front, which keeps row n of the list matched to rowIds[n].
        news->NewsList->Items()->Insert(0, line);
        news->rowIds.insert(news->rowIds.begin(), record->id);
    });
}

void TMFrame::ClearMarketDay(int market)
{
    if (market >= MarketCount || !Markets[market])
        return;
    // The old day has to be dropped before the agents reload, or they could fill themselves from
    // it again.
    DropDayData(market);
    ReloadAgents(market, 255, true);
    ForEachPane([&](TMultiViewChild* pane) {
        if (pane->Attr.ViewKind == 0x2001)
            pane->Invalidate();
        else if (auto* chart = dynamic_cast<TDrawView*>(pane); chart && pane->Attr.Instrument.market == market)
            chart->ResolveNames();
    });
}

// Does not test the market itself: both callers have already checked it against MarketCount and
// for a null entry.
void TMFrame::DropDayData(int market)
{
    Markets[market]->ClearAllDayData();
    // A trend answered a moment ago filled the files just deleted: it must not
    // make the request that fills them again a repeat.
    ForgetDayAnswers(market);
}

void TMFrame::ReloadStatusBarIndices(int market)
{
    auto* centre = dynamic_cast<SBStockDataCenter*>(DataCenter::Instance()->GetDataCenter(DataCenter::kStatusBar));
    if (!centre || market >= MarketCount)
        return;
    for (STKPTR p : centre->slotInstruments)
        if (p.IsValid() && p.market == market) {
            // Update works on the centre, not on a slot, so the first slot of this market is
            // enough and the return avoids a repeat for each further one.
            centre->Update(nullptr);
            return;
        }
}

// The order matters: whatever refers to a block by id is saved by name first, then the data and
// blocks are reloaded, and only then are names turned back into ids and the views told.
void TMFrame::ReloadMarket(int market)
{
    if (market >= MarketCount || !Markets[market])
        return;
    // Block ids change with the reload: the board keeps its block by name.
    const bool boardShown = QuoteBoardVisible();
    if (boardShown) {
        const BlockRecord* block = QuoteBoardBlock();
        // The name may fill its whole field without a terminator, so strnlen limits the read to
        // the field's size.
        ConfigureMgr::Instance()->WriteString(kSettings, "Parameter", "QuoteBlock",
                                              block ? std::string(block->name, strnlen(block->name, sizeof block->name))
                                                    : std::string());
    }
    // The alarms are written out before their market is reloaded and read back near the end. The
    // result is kept in a variable so that both steps take the same decision.
    const bool alarmMarket = Alarm && MarketInfoTable[market].id == kAlarmMarketId;
    if (alarmMarket)
        Alarm->WriteAlarmFile();
    DropDayData(market);
    LoadBondsInfo();
    LoadBondValues();
    if (OptionsCalculator* options = GetOptionsCalculator();
        options && options->MarketHasOptions(MarketInfoTable[market].id))
        if (CommonDataCenter* centre = DataCenter::Instance()->GetDataCenter(DataCenter::kOptions))
            centre->Update(nullptr);
    // The charts must save their block names before TBlockGroup::Reload, while their ids still
    // match the old blocks. ResolveNames further down works on the new ones.
    ForEachPane([](TMultiViewChild* pane) {
        if (auto* chart = dynamic_cast<TDrawView*>(pane))
            chart->SaveBlockNames();
    });
    TBlockGroup::Reload();
    if (ActiveSelStockDlg)
        ActiveSelStockDlg->FillMarketTree(-1);
    ReloadAgents(market, 255);
    // An all-zero instrument goes with the notice because it concerns blocks, not one instrument.
    const STKPTR key(0, 0, 0);
    ForEachPane([&](TMultiViewChild* pane) {
        if (pane->Attr.ViewKind == 0x2001) {
            // The third argument differs by view: kind 0x2001 gets its own current block back,
            // while kind 0x2006 gets the market number.
            pane->Notify(NOTIFY_BLOCK_CHANGED, key, pane->Attr.CurrentBlock, 0);
            pane->Invalidate();
        } else if (pane->Attr.ViewKind == 0x2006) {
            pane->Notify(NOTIFY_BLOCK_CHANGED, key, market, 0);
        } else if (auto* chart = dynamic_cast<TDrawView*>(pane)) {
            chart->ResolveNames();
        }
    });
    if (boardShown) {
        const std::string name = ConfigureMgr::Instance()->GetString(kSettings, "Parameter", "QuoteBlock", "");
        // The saved name is looked up among the reloaded blocks. If no block has it any more, the
        // board gets -1 and stays without a block.
        const BlockRecord* block = name.empty() ? nullptr : TBlockGroup::FindBlockByName(name.c_str());
        board.blockId = block ? block->id : -1;
        LayoutQuoteBoard(true);
        DrawGrid1->Invalidate();
    }
    if (alarmMarket)
        Alarm->ReadAlarmFile();
    // Comes last, when the board's block is settled, so that the subscription matches what is now
    // shown.
    SubscribeQuotes(false);
}

namespace {

// Minimum tracking size until the first restore, and after it.
constexpr int kFirstWidth = 640, kFirstHeight = 460;
constexpr int kMinWidth = 250, kMinHeight = 275;

}  // namespace

// Goes from false to true at the first restore command and is not set back; OnMinMaxInfo chooses
// the minimum size by it.
bool TMFrame::RestoredOnce = false;
bool TMFrame::FirstPlacementDone = false;

void TMFrame::OnMinMaxInfo(MINMAXINFO& info)
{
    RECT r{};
    GetWindowRect(Handle(), &r);
    const int cx = (r.left + r.right) >> 1, cy = (r.top + r.bottom) >> 1;
    // The centre of the window decides which monitor counts. If it lies on none, the handle is
    // null and the work area of the primary monitor is used below.
    if (HMONITOR monitor = MonitorFromPoint(POINT{cx, cy}, MONITOR_DEFAULTTONULL)) {
        MONITORINFO mi{};
        mi.cbSize = sizeof mi;
        if (GetMonitorInfo(monitor, &mi) && !(mi.dwFlags & MONITORINFOF_PRIMARY)) {
            // The maximized frame extends two pixels beyond the work area on each side: a work
            // area of 1920 x 1040 gives a size of 1924 x 1044 at -2, -2. The return leaves the
            // minimum size as the system supplied it.
            info.ptMaxPosition = {-2, -2};
            info.ptMaxSize = {mi.rcWork.right - mi.rcWork.left + 4, mi.rcWork.bottom - mi.rcWork.top + 4};
            return;
        }
    }
    RECT work{};
    if (!SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0))
        return;
    const int w = work.right - work.left, h = work.bottom - work.top;
    if (!FirstPlacementDone && sizeQueriesOurs_) {
        // The restored frame starts 640 x 460 in the middle of the work area;
        // the frame shows itself later, maximized or at its saved position.
        FirstPlacementDone = true;
        // The flag is set before this point because SetWindowPlacement can send WM_GETMINMAXINFO
        // again before it returns, and that nested call must not place the window a second time.
        WINDOWPLACEMENT wp{};
        wp.length = sizeof wp;
        if (GetWindowPlacement(Handle(), &wp)) {
            wp.showCmd = SW_HIDE;
            // In a work area of 1920 x 1040 at 0, 0 this gives left 640 and top 290, so the normal
            // rectangle runs from there to 1280, 750.
            const int left = work.left + ((w - kFirstWidth) >> 1), top = work.top + ((h - kFirstHeight) >> 1);
            wp.rcNormalPosition = RECT{left, top, left + kFirstWidth, top + kFirstHeight};
            SetWindowPlacement(Handle(), &wp);
        }
    }
    info.ptMaxPosition = {-2, -2};
    info.ptMaxSize = {w + 4, h + 4};
    info.ptMinTrackSize = RestoredOnce ? POINT{kMinWidth, kMinHeight} : POINT{kFirstWidth, kFirstHeight};
}

bool TMFrame::OnNcHitTest(TMessage& m)
{
    // A maximized frame has no edges to drag, so the form answers.
    if (IsZoomed(Handle()))
        return false;
    // The casts keep the sign: on a monitor left of the primary one x can be 0xFFF6, which must
    // become -10 and not 65526.
    POINT p{static_cast<int16_t>(LOWORD(m.LParam)), static_cast<int16_t>(HIWORD(m.LParam))};
    ::ScreenToClient(Handle(), &p);
    const int w = Width(), h = Height();
    // Left of the client area is column 0, and the last four pixels of the width are column 2.
    // With a width of 800, x = 795 is still column 1 and 796 is column 2. Rows work the same way.
    const int col = p.x < 0 ? 0 : p.x < w - 4 ? 1 : 2;
    const int row = p.y < 0 ? 0 : p.y < h - 4 ? 1 : 2;
    // Indexed by column first, then row: hits[2][0] is the top right corner. The 0 in the middle
    // is not returned, because the test below leaves first.
    static const LRESULT hits[3][3] = {{HTTOPLEFT, HTLEFT, HTBOTTOMLEFT},
                                       {HTTOP, 0, HTBOTTOM},
                                       {HTTOPRIGHT, HTRIGHT, HTBOTTOMRIGHT}};
    if (col == 1 && row == 1)
        return false;  // the form's own answer
    m.Result = hits[col][row];
    return true;
}

void TMFrame::PaintOutline()
{
    HDC dc = GetWindowDC(Handle());
    RECT r{};
    GetWindowRect(Handle(), &r);
    // A window DC has its origin at the window's own corner, so the screen rectangle is moved to
    // 0, 0.
    r = RECT{0, 0, r.right - r.left, r.bottom - r.top};
    // Draws three nested one-pixel frames from the outside in. For an 800 x 600 window the second
    // runs from 1, 1 to 799, 599.
    for (COLORREF c : {windowBorderOuter, windowBorderMiddle, windowBorderInner}) {
        HBRUSH b = CreateSolidBrush(c);
        FrameRect(dc, &r, b);
        DeleteObject(b);
        r = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    }
    ReleaseDC(Handle(), dc);
}

void TMFrame::OnDisplayChanged(int what)
{
    if (what == 0 || what == 1) {
        RefreshDisplayScheme(true);
        return;
    }
    if (what == 3 || what == 5) {
        ApplyChartWidths(what);
        return;
    }
    // Values other than 0, 1, 3 and 5 end here, and only K-line panes apply their settings again.
    ForEachPane([](TMultiViewChild* pane) {
        if (pane->Attr.ViewKind == VIEW_KLINE)
            pane->ApplySettings();
    });
}

void TMFrame::OnTradeState(WPARAM kind, LPARAM lParam)
{
    if (kind == 0) {
        // The marks are part of the charts' rendered pictures.
        ForEachPane([](TMultiViewChild* pane) {
            if (auto* kline = dynamic_cast<TTechForm*>(pane)) {
                // The marks are loaded before RenderChart, which would otherwise draw the picture
                // with the old ones.
                kline->LoadTradeMarks();
                kline->RenderChart();
                kline->RefreshChart(true);
            } else if (auto* trend = dynamic_cast<TRendForm*>(pane)) {
                trend->LoadTradeMarks();
                trend->RefreshChart(true);
            } else if (auto* chart = dynamic_cast<TDrawView*>(pane)) {
                chart->LoadTradeMarks();
                chart->Invalidate();
            }
        });
        return;
    }
    if (kind == 1) {
        // The link hands over a copy of its code record: ours to free.
        std::unique_ptr<LinkCodeRecord> record(reinterpret_cast<LinkCodeRecord*>(lParam));
        TMultiViewChild* active = ActiveView();
        STKPTR p;
        // Without a record, an active view or a known instrument nothing is shown. The unique_ptr
        // frees the record on this return too.
        if (!record || !active ||
            !MapLinkCode(std::string(record->code, strnlen(record->code, sizeof record->code)), p))
            return;
        if (active->IsChart())
            active->Notify(NOTIFY_SHOW, p, TBlockGroup::FindBlockOfInstrument(p), 0);
        else if (auto* table = dynamic_cast<TReport*>(active))
            table->LocateInstrument(p);
        return;
    }
    if (kind == 2) {
        // Quotes already at hand are sent straight away, so the client need not wait for the next
        // change. Codes that map to no instrument and instruments without a quote are skipped.
        for (const std::string& c : GetLinkInstrumentList()) {
            STKPTR p;
            if (MapLinkCode(c, p))
                if (const RealQuoteRecord* quote = SeriesQuote(p))
                    SendLinkQuote(p, *quote);
        }
        SubscribeQuotes(true);
    }
}

void TMFrame::CheckTradeFocus(HWND control)
{
    FrameTradePanel* panel = g_FrameTradePanel;
    if (!panel || !control)
        return;
    HWND focus = GetFocus();
    if (control == panel->Control("XPEdit5")) {
        if (focus == control)
            return;
        // The soft keyboard stays while the focus is in the edit or on one of XPButton7 to
        // XPButton17, since pressing a key moves the focus there. The test for a null focus keeps
        // a button that is not found from matching it.
        for (int i = 7; i <= 17; ++i)
            if (focus && focus == panel->Control(("XPButton" + std::to_string(i)).c_str()))
                return;
        panel->Run("HideSoftKeyboard", "PanelSoftKey");
        return;
    }
    if (control == panel->Control("XPButton39") && !panel->FocusInside("OwnerDrawPanel1"))
        panel->Run("OwnerDrawPanel1Exit", "XPButton39");
}

void TMFrame::RebuildContractTable(int market)
{
    if (market >= MarketCount || !TradeLibraryBound())
        return;
    // The investor's settings are read only from a folder its id can name.
    if (InvestorFolder(GetInvestorId().c_str()).empty())
        return;
    bool mapped = false;
    // The loop stops at kMaxMarkets even if count is larger, so it does not read past that many
    // entries.
    for (uint32_t i = 0; i < ContractMapList.count && i < kMaxMarkets; ++i)
        mapped = mapped || ContractMapList.markets[i] == static_cast<uint32_t>(market);
    if (CTradeEngine* engine = FrameTradeEngine(); mapped && engine)
        engine->RebuildContractTable();
}

// WM_FRAME_SETTINGS_CHANGED: a property command stored new settings; each view reads its own again.
void TMFrame::ReloadPaneProperties(TMultiViewChild* pane)
{
    // The two chart forms reload through their own method and return. Among the rest, only the
    // listed kinds load their properties, and they do so before ApplySettings puts them to use.
    if (auto* kline = dynamic_cast<TTechForm*>(pane)) {
        kline->ReloadProperties();
        return;
    }
    if (auto* trend = dynamic_cast<TRendForm*>(pane)) {
        trend->ReloadProperties();
        return;
    }
    const int kind = pane->Attr.ViewKind;
    if (kind == VIEW_KLINE || kind == VIEW_TREND || kind == VIEW_REPORT || kind == 0x2006) {
        pane->Attr.LoadProperty();
        pane->ApplySettings();
    }
}

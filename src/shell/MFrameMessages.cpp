// The main frame's window messages: what the links, threads, views and
// dialogs report to the one window of the program.
#include "shell/MFrame.h"
#include "shell/StatusBar.h"

#include "client/NormalClnt.h"
#include "client/PushDispatch.h"
#include "client/RealDataClnt.h"
#include "client/ServerLinks.h"
#include "marketdata/Blocks.h"
#include "marketdata/DataAgent.h"
#include "marketdata/MarketData.h"
#include "options/DataCenter.h"
#include "options/SBStockDataCenter.h"
#include "pages/MultiViewMain.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "shell/FrameBars.h"
#include "shell/PendingServices.h"

#include <cstring>

namespace {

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
    kind = 6;
    switch (periodCode) {
    case 1: period = 1; break;
    case 4: period = 5; break;
    case 7: period = 60; break;
    default: kind = 7; period = 1; break;
    }
}

}  // namespace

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
    case WM_USER_INDEX_CHANGED:
    case WM_USER_INDEX_PARAMS_CHANGED:
        ForEachPane([&](TMultiViewChild* pane) {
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
            ShowBox(Handle(), g_pNormalClnt->ErrorText(), "提示", MB_ICONINFORMATION | MB_TOPMOST);
        return true;
    case WM_USER_SHOW_IN_LINKED:
        FollowLinkedCharts(reinterpret_cast<TMultiViewChild*>(m.LParam));
        return true;
    case WM_USER_NEWS_HEADLINE:
        OnNewsHeadline(reinterpret_cast<const NewsHeadlineRecord*>(m.LParam));
        return true;
    case WM_USER_OVERLAY_DROPPED:
        ShowBox(Handle(), "叠加品种后时间轴大于1天，无法完成叠加。"_gbk, "错误", MB_ICONERROR | MB_TOPMOST);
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
    case WM_FRAME_BLOCK_DELETED:
        if (quoteBlockId == static_cast<int>(LOWORD(m.WParam)))
            quoteBlockId = -1;
        return true;
    case WM_USER_LOGGED_IN:
        m.Result = OnLoginConnected();
        if (g_pNormalClnt && g_pRealDataClnt)
            ResetAfterConnect();
        return true;
    case WM_USER_LOGIN_FAILED:
        return false;  // the frame's own supervision frees the text
    default:
        return false;
    }
}

void TMFrame::ForEachPane(const std::function<void(TMultiViewChild*)>& fn)
{
    if (!page_)
        return;
    for (int i = page_->Panes.GetSize() - 1; i >= 0; --i)
        if (TMultiViewChild* pane = page_->Panes.GetAt(i))
            fn(pane);
}

void TMFrame::OnLinkEvent(WPARAM kind, LPARAM lParam)
{
    if (kind == LINK_EVENT_LOGOUT) {
        std::unique_ptr<char[]> record(reinterpret_cast<char*>(lParam));
        if (g_pNormalClnt)
            g_pNormalClnt->Close();
        if (g_pRealDataClnt) {
            static_cast<TRealDataClnt*>(g_pRealDataClnt)->Close();
            if (TradeLogOpen())
                WriteTradeLog(3072, "1|0|");
        }
        DeleteLinks();
        reLoginCountdown = -1;
        ShowOffline();
        const std::string text =
            record ? KickOutText(record.get()) : "由于其他同名用户登录，您已被行情服务器断开。  "_gbk;
        ShowBox(Handle(), text, "提示", MB_ICONWARNING | MB_TOPMOST);
        return;
    }
    if (kind == 1) {
        ShowOffline();
        if (ShowBox(Handle(), "网络故障，与服务器的连接已断开。是否重新连接？  "_gbk, "错误",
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
    DeleteLinks();
}

void TMFrame::ShowOffline()
{
    Panel5->SetTag(0);
    Panel5->SetHint("未联机"_gbk);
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
    ForEachPane([&](TMultiViewChild* pane) {
        if (pane != sender && pane->Linked && pane->IsChart())
            pane->Notify(NOTIFY_SHOW, sender->Attr.Instrument, sender->Attr.CurrentBlock, 0);
    });
}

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
        DispatchDataToAgents(instrument, 1, 0, detail & 0xFF, (detail >> 8) != 0);
        break;
    case 31: {
        struct Answer {
            STKPTR instrument;
            BarTime time;
        };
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
        ReloadStatusBarIndices(static_cast<int>(lParam & 0xFF));
        ReloadMarket(static_cast<int>(lParam & 0xFF));
        break;
    default:
        break;
    }
}

void TMFrame::OnDataFileInvalid(WPARAM wParam, LPARAM lParam)
{
    const int market = HIWORD(wParam);
    // The continuation record is the frame's from the post on.
    std::unique_ptr<uint8_t[]> record(LOWORD(wParam) == 1 ? reinterpret_cast<uint8_t*>(lParam) : nullptr);
    if (!g_pNormalClnt)
        return;
    switch (LOWORD(wParam)) {
    case 1:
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

void TMFrame::ClearMarketDay(int market)
{
    if (market >= MarketCount || !Markets[market])
        return;
    Markets[market]->ClearAllDayData();
    ReloadAgents(market, 255);
    ForEachPane([&](TMultiViewChild* pane) {
        if (pane->Attr.ViewKind == 0x2001 || (pane->IsChart() && pane->Attr.Instrument.market == market))
            pane->Invalidate();
    });
}

void TMFrame::ReloadStatusBarIndices(int market)
{
    auto* centre = dynamic_cast<SBStockDataCenter*>(DataCenter::Instance()->GetDataCenter(DataCenter::kStatusBar));
    if (!centre || market >= MarketCount)
        return;
    for (STKPTR p : centre->slotInstruments)
        if (p.IsValid() && p.market == market) {
            centre->Update(nullptr);
            return;
        }
}

void TMFrame::ReloadMarket(int market)
{
    if (market >= MarketCount || !Markets[market])
        return;
    Markets[market]->ClearAllDayData();
    TBlockGroup::Reload();
    ReloadAgents(market, 255);
    const STKPTR key(0, 0, 0);
    ForEachPane([&](TMultiViewChild* pane) {
        if (pane->Attr.ViewKind == 0x2001) {
            pane->Notify(NOTIFY_BLOCK_CHANGED, key, pane->Attr.CurrentBlock, 0);
            pane->Invalidate();
        } else if (pane->Attr.ViewKind == 0x2006) {
            pane->Notify(NOTIFY_BLOCK_CHANGED, key, market, 0);
        }
    });
    SubscribeQuotes(false);
}

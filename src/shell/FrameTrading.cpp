/*
 * Owns the trading engine, the panel built on it and the idle-lock timer, and ties them to the
 * main frame. CreateFrameTradePanel makes all three and installs callbacks through which the panel
 * reaches the frame's panes, splitter and menu. The functions that use the engine or panel test
 * the static pointer first, so they can be called before creation and after DeleteFrameTradePanel.
 * ToolButton17Click shows and hides the finished panel.
 */
#include "shell/FrameTrading.h"
#include "views/Report.h"

#include "foundation/LogLibrary.h"
#include "shell/FrameBars.h"
#include "shell/MFrame.h"
#include "shell/MFrameServices.h"
#include "pages/MultiViewMain.h"
#include "client/NormalClnt.h"
#include "marketdata/Blocks.h"
#include "pages/MultiViewChild.h"
#include "trading/engine/CTradeEngine.h"
#include "trading/library/TradeDll.h"
#include "trading/link/LinkPort.h"
#include "trading/records/TradeLists.h"
#include "tradingui/panel/TTradePanel.h"
#include "tradingui/orderentry/TOrderEntry.h"
#include "marketdata/Blocks.h"

#include <cstring>

namespace {
// Made with the frame and freed by its destructor, never at static destruction:
// a frame left standing at exit would otherwise outlive the platform's shutdown.
CTradeEngine* g_engine = nullptr;
TTradePanel* g_panel = nullptr;
constexpr int kSplitterHeight = 10, kLinkBannerHeight = 22;
TTimer* g_tradeTimer = nullptr;
}  // namespace

namespace {

// The active chart shows a contract switched to in the order entry; a quote
// table finds its row. Other panes stay as they are.
void FollowOrderContract(TMFrame* frame, STKPTR p)
{
    TMultiViewChild* pane = frame->Page() ? frame->Page()->ActivePane : nullptr;
    if (!pane)
        return;
    if (pane->Attr.ViewKind == 0x1001 || pane->Attr.ViewKind == 0x1002) {
        const int block = TBlockGroup::FindBlockOfInstrument(p);
        // The block is stored in the pane as well as passed along, so the pane's current block
        // agrees with the contract being shown.
        pane->Attr.CurrentBlock = block;
        pane->Notify(NOTIFY_SHOW, p, block, 0);
    } else if (pane->Attr.ViewKind == VIEW_REPORT) {
        // An exchange information page is a table too, but keeps its page.
        if (auto* table = dynamic_cast<TReport*>(pane))
            table->LocateInstrument(p);
    }
}

} // namespace

namespace {

// Draws the link banner over the ordinary splitter. The base paints first, or it would cover the
// banner; g_panel is null while no trade panel exists.
class TTradeSplitter : public TSplitter {
public:
    using TSplitter::TSplitter;
    void Paint() override
    {
        TSplitter::Paint();
        if (g_panel)
            g_panel->DrawLinkBanner(Canvas()->Handle(), ClientRect());
    }
};

} // namespace

TSplitter* NewTradeSplitter(TMFrame* frame)
{
    return new TTradeSplitter(frame);
}

// Deletes an earlier panel first, so a second call replaces it. The engine is made before the
// panel, which receives a reference to it. The callbacks keep the raw frame pointer, so the panel
// has to be deleted before the frame is gone. The returned Panel7 starts hidden.
TPanel* CreateFrameTradePanel(TMFrame* frame, int minimumHeight)
{
    DeleteFrameTradePanel();
    g_engine = new CTradeEngine(frame->Handle());
    g_panel = CreateTradePanel(frame, *g_engine);
    g_panel->splitterMin = minimumHeight;
    g_panel->Panel7->SetHeight(minimumHeight);
    g_panel->Panel7->SetVisible(false);
    g_panel->host.toggleTradePanel = [frame](const char* investorId) { frame->ToolButton17Click(investorId); };
    // ToolButton17Click toggles, so without this test a request to show the panel would hide one
    // that is already open.
    g_panel->host.showTradePanel = [frame] {
        if (!frame->N37->Checked())
            frame->ToolButton17Click();
    };
    // Posted, not called: the engine continues at once and the frame resubscribes later from its
    // message loop.
    g_engine->subscribeQuotes = [frame](int) { PostMessage(frame->Handle(), WM_FRAME_RESUBSCRIBE, 0, 0); };
    g_panel->host.showInstrument = [frame](STKPTR instrument) {
        TMultiViewChild* active = frame->ActiveView();
        if (!active)
            return;
        if (active->Attr.ViewKind == VIEW_TREND || active->Attr.ViewKind == VIEW_KLINE)
            active->Notify(NOTIFY_SHOW, instrument, TBlockGroup::FindBlockOfInstrument(instrument), 0);
        else if (auto* table = dynamic_cast<TReport*>(active))
            table->LocateInstrument(instrument);
    };
    g_panel->host.showDisclaimer = [frame] { frame->Label27Click(nullptr); };
    // A negative state makes the splitter 22 high to hold the banner; zero or above brings it back
    // to 10.
    g_panel->host.linkStateShown = [frame](int state) {
        // Room for the banner while the link is lost; the form's thin bar otherwise.
        frame->Splitter2->SetHeight(state < 0 ? kLinkBannerHeight : kSplitterHeight);
        frame->Splitter2->Invalidate();
    };
    g_panel->orderEntry->followViews = [frame](STKPTR p) { FollowOrderContract(frame, p); };
    // Without an active pane p keeps its value and the result is false.
    g_panel->orderEntry->activePaneInstrument = [frame](STKPTR& p) {
        TMultiViewChild* pane = frame->Page() ? frame->Page()->ActivePane : nullptr;
        if (pane)
            p = pane->Attr.Instrument;
        return pane != nullptr;
    };
    // A closing order from the lists: the pointer to the chart's quote that closes it.
    if (g_panel->rowEntry)
        g_panel->rowEntry->chartQuoteRow = [frame](STKPTR p, int row, POINT& at) {
            // The chart must show the very contract being closed, matched by market and index;
            // otherwise the pointer would land on another contract's quote. The row's position is
            // asked for only after these tests pass.
            TMultiViewChild* pane = frame->Page() ? frame->Page()->ActivePane : nullptr;
            return pane && (pane->Attr.ViewKind == VIEW_TREND || pane->Attr.ViewKind == VIEW_KLINE) &&
                   pane->Attr.Instrument.market == p.market && pane->Attr.Instrument.index == p.index &&
                   pane->QuoteRowCentre(row, at);
        };
    // The idle lock. The trading second itself comes from the frame's
    // one-second timer: a second source would run it twice a second.
    g_tradeTimer = new TTimer(nullptr);
    g_tradeTimer->SetInterval(1000);
    // Both times are milliseconds since system start, and their unsigned difference survives the
    // wrap of GetTickCount after about 49.7 days.
    g_tradeTimer->OnTimer = [](TObject*) {
        LASTINPUTINFO input{sizeof(LASTINPUTINFO), 0};
        if (g_panel && GetLastInputInfo(&input))
            g_panel->LockIfIdle(GetTickCount() - input.dwTime);
    };
    return g_panel->Panel7;
}

void DeleteFrameTradePanel()
{
    // Goes against the order of creation: the timer's callback uses the panel, and the panel was
    // given a reference to the engine. Clearing each pointer lets the function run again without
    // effect.
    delete g_tradeTimer;
    g_tradeTimer = nullptr;
    delete g_panel;
    g_panel = nullptr;
    delete g_engine;
    g_engine = nullptr;
}

CTradeEngine* FrameTradeEngine() { return g_engine; }
TTradePanel* FrameTradePanelOf() { return g_panel; }

// The library counts as bound once its TradeInitialize entry point has been filled in.
bool TradeLibraryBound() { return TradeDll.TradeInitialize != nullptr; }

void ClearConditionOrders() { ConditionOrders.RemoveAll(); }

void DisarmAutoOrders()
{
    // Only the ready flag is cleared; the engine itself stays in place.
    if (g_engine)
        g_engine->tradingReady = false;
}

std::string GetInvestorId() { return TradeGetInvestorId(); }

void TradeFinalize()
{
    if (TradeDll.TradeFinalize)
        TradeDll.TradeFinalize();
}

void FreeTradableContracts() { ReplaceContractTable(nullptr, 0); }

bool TradeLogOpen() { return g_engine && g_engine->TradeLogOpen(); }

void WriteTradeLog(int eventId, const char* text)
{
    if (g_engine)
        g_engine->WriteTradeLog(eventId, text);
}

void CheckAutoOrdersOnQuote(STKPTR instrument, const RealQuoteRecord& quote, const NameTableEntry* entry)
{
    if (g_engine)
        g_engine->CheckAutoOrdersOnQuote(instrument, quote, entry);
}

std::vector<std::string> GetLinkInstrumentList()
{
    std::vector<std::string> codes;
    // strnlen stops at the field's size, so a code that fills the whole array without a terminator
    // is still read correctly.
    for (const LinkListRecord& r : TradingLink().InstrumentList())
        codes.emplace_back(r.code, strnlen(r.code, sizeof r.code));
    return codes;
}

void TMFrameServices::GetTradeMarks(const char* code, const char* second, LinkPositionRecord* positions,
                                    int positionRoom, LinkOrderRecord* orders, int orderRoom, STKPTR instrument)
{
    int positionCount = 0, orderCount = 0;
    // An engine whose page is above 0 supplies the marks; otherwise they come from the trading
    // link, which is not given the instrument. The counts the engine reports are dropped here, so
    // the caller does not receive them.
    if (g_engine && g_engine->page > 0) {
        g_engine->GetInstrumentTradeMarks(code, second, positions, positionRoom, positionCount, orders, orderRoom,
                                          orderCount, instrument);
        return;
    }
    TradingLink().PositionsAndOrders(code, second, positions, positionRoom, orders, orderRoom);
}

void SetupTradePanel(TMFrame*, int mode)
{
    if (mode != 0 || !g_panel)
        return;
    // The logger is bound first, and if either library fails to bind the panel is left as it was,
    // without a reset.
    if (!BindLoggerDll() || !BindTradeDll())
        return;
    g_panel->Reset(0);
}

// Toggles the trade panel, with N37's check mark as the state that the button and the panel
// follow. Without a bound library or a panel it runs order program 0 instead and leaves the check
// mark alone.
void TMFrame::ToolButton17Click(const char* investorId)
{
    if (!TradeLibraryBound() || !g_panel) {
        RunOrderProgram(0);
        ToolBar1->Invalidate();
        return;
    }
    N37->SetChecked(!N37->Checked());
    ToolButton17->SetDown(N37->Checked());
    TPanel* panel = Panel7;
    if (N37->Checked()) {
        panel->SetVisible(true);
        // An undocked panel has no edge to drag inside the frame, so the splitter stays hidden.
        if (g_panel->Docked())
            Splitter2->SetVisible(true);
        return;
    }
    // A passed id is read up to 16 bytes, so it needs no terminator at that length; null means the
    // current investor.
    const std::string investor = investorId ? std::string(investorId, strnlen(investorId, 16)) : GetInvestorId();
    // The layout is written before the panel is hidden, and only when there is an investor whose
    // folder can take it.
    if (!investor.empty() && panel->Visible())
        WriteTradePanelLayout(InvestorFolder(investor.c_str()));
    Splitter2->SetVisible(false);
    panel->SetVisible(false);
    if (page_)
        page_->SetFocus();
    // Reached only on closing, because the opening branch has already returned.
    SubscribeQuotes(true);
}

// Hands over the rights before the link port starts. The port is started even when no panel
// exists.
void StartTradingAfterQuoteLogin(TMFrame* frame)
{
    // The trading rights are the first byte of the login's function rights.
    if (g_panel)
        g_panel->SetRights(g_LoginResults.functionRights[0]);
    StartLinkPort(frame->Handle());
}

// Without a panel the answer is the login page, so callers need no null test.
int TradePanelPage() { return g_panel ? g_panel->Page() : kPanelLogin; }

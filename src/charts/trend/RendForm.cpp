/*
 * Runs one trend pane from setup to teardown: it subscribes to an instrument's minute and tick
 * series, turns their notices into redraws, and switches between trend, tick chart and full-pane
 * pages. SubscribeData obtains the agent handles; the agents answer with WM_USER_DATA_AGENT, which
 * WndProc passes to OnSeriesNotice. That marks work for the next frame or for Timer1, or redraws
 * at once after a reload. RefreshChart brings chartBitmap up to date and Paint copies it to the
 * window. The constructor builds the controls, but nothing is painted until InitView has run.
 * Attr.Flags holds the current mode and is shared by the commands, the menus and the drawing.
 */
#include "charts/trend/RendForm.h"

#include "client/NormalClnt.h"
#include "client/ServerLinks.h"
#include "controls/KestTabSet.h"
#include "controls/OwnerDrawPanel.h"
#include "foundation/DisplaySettings.h"
#include "foundation/FileHelpers.h"
#include "foundation/UserFolder.h"
#include "foundation/UserMessages.h"
#include "formula/OverlappedStock.h"
#include "marketdata/DataAgent.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "pages/FrameServices.h"
#include "pages/MVCmdBox.h"
#include "pages/MultiViewMain.h"
#include "pages/Paging.h"
#include "pages/PaneData.h"
#include "pages/ViewFactory.h"
#include "platform/File.h"
#include "platform/Text.h"
#include "platform/Time.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Period of Timer1 in milliseconds. Series notices that arrive between two ticks only set
// dataPending, so a burst of pushes costs one redraw.
constexpr UINT kRedrawMs = 250;

// Null for an invalid key or a market number outside the table, so callers test the result before
// using it.
TMarketData* MarketOf(STKPTR p) { return p.IsValid() && p.market < MarketCount ? Markets[p.market] : nullptr; }

// Compares market and index only; two keys that differ just in their group count as the same
// instrument.
bool SameInstrument(STKPTR a, STKPTR b) { return a.market == b.market && a.index == b.index; }

// The click handler may be left out, as for separators and for entries that only open a submenu.
TMenuItem* AddItem(TComponent* owner, TMenuItem* parent, const char8_t* caption, TNotifyEvent click = nullptr)
{
    auto* item = new TMenuItem(owner);
    item->SetCaption(GbkLiteral(caption));
    item->OnClick = std::move(click);
    parent->Add(item);
    return item;
}

// The last instrument reloaded and when: one per process, shared by all trend panes.
STKPTR g_lastReload(255, 255, 65535);
uint32_t g_lastReloadTick = 0;

// A plain folder or file name from the name table or the market table.
bool SafeName(const char* s)
{
    // Null, empty, "." and ".." are refused first, since the loop below finds nothing wrong with
    // any of them.
    if (!s || !*s || std::strcmp(s, ".") == 0 || std::strcmp(s, "..") == 0)
        return false;
    // Separators, a drive colon and control characters are refused. The cast matters where char is
    // signed: bytes above 127, as in Chinese names, would turn negative and be taken for control
    // characters.
    for (const char* p = s; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':' || static_cast<unsigned char>(*p) < 32)
            return false;
    // Also refuses two dots inside a longer name, so "a..b" fails although it holds no separator.
    return std::strstr(s, "..") == nullptr;
}

}  // namespace

// Order matters here: the controls must exist before Panel2 is shown and before ApplySettings
// colours them, and Attr.Flags must be settled before InitView reads it.
TRendForm::TRendForm(TMultiViewMain* page, VIEW_ATTR_15* attr, MVCDATA_16* data, ViewHistory* history, PaneNode* node)
    : TDrawView(page, attr, data, history, node)
{
    addingOverlay = false;
    trend.SetOwner(this);
    BuildTrendControls();
    WatchPage->SetWidth(60);
    WatchPage->Font()->SetColor(static_cast<TColor>(ColorTable[30]));
    // A stored count of 0 means none was saved and gives the two-area layout.
    ApplyAreaCount(Data->TrendGraphCount == 0 ? 2 : Data->TrendGraphCount);
    if (IsIndexGroup())
        Attr.Flags = 0;
    // The tick chart is not entered during construction. The request is parked in a second flag,
    // and InitView turns it into a posted message once the pane is set up.
    if (Attr.Flags & TREND_TICK)
        Attr.Flags = (Attr.Flags & ~TREND_TICK) | TREND_TICK_PENDING;
    if (Attr.Flags & TREND_DETAIL)
        Panel2->SetVisible(true);
    // The property bit is inverted: 0x400 set means the average is off. ReloadProperties applies
    // the same rule when the bit changes.
    tick.averageOn = (Attr.Property & 0x400) ? 0 : 1;
    // Has to follow BuildTrendControls, because ApplySettings stops after its base part while
    // Panel2 is null.
    ApplySettings();
    UpdateMenuHotkeys();
}

TRendForm::~TRendForm()
{
    // Cancelled first, so that no pending frame draws from overlays or bitmaps released below.
    frameDraw.Cancel();
    if (overlays) {
        overlays->ReleaseData(Handle());
        delete overlays;
        overlays = nullptr;
    }
    // A closed pane gives its series back: nothing is sent to its handle afterwards.
    for (int* agent : {&trendAgent, &recentTickAgent, &tickAgent}) {
        // -1 stands for "no subscription" in all three handles, and only real ones are given back.
        if (*agent != -1)
            UnsubscribeDataAgent(*agent, reinterpret_cast<intptr_t>(Handle()), 0);
        *agent = -1;
    }
    // FormClose may have deleted chartBitmap already; it sets the handle to null, so the bitmap is
    // not deleted twice here.
    for (HBITMAP b : {chartBitmap, valueTagBitmap, timeTagBitmap, detailBitmap})
        if (b)
            DeleteObject(b);
}

// Creates the two full-pane pages, both hidden at first: Panel2 with the owner-drawn detail list
// and Panel3 with two grids. Then come the redraw timer and the trend's own menu entries. Called
// once, from the constructor.
void TRendForm::BuildTrendControls()
{
    Panel2 = new TPanel(this);
    Panel2->SetParent(this);
    Panel2->SetAlign(alClient);
    Panel2->BevelOuter = bvNone;
    Panel2->SetVisible(false);
    Panel5 = new TPanel(this);
    Panel5->SetParent(Panel2);
    Panel5->SetAlign(alTop);
    Panel5->SetHeight(18);
    Panel5->BevelOuter = bvNone;
    Panel5->Alignment = taLeftJustify;
    OwnerDrawPanel1 = new TOwnerDrawPanel(this);
    OwnerDrawPanel1->SetParent(Panel2);
    OwnerDrawPanel1->SetAlign(alClient);
    OwnerDrawPanel1->BevelOuter = bvNone;
    OwnerDrawPanel1->SetTag(-1);
    OwnerDrawPanel1->OnDraw = Bind(this, &TRendForm::OwnerDrawPanel1Draw);
    OwnerDrawPanel1->OnMouseDown = Bind(this, &TRendForm::OwnerDrawPanel1MouseDown);

    Panel3 = new TPanel(this);
    Panel3->SetParent(this);
    Panel3->SetAlign(alClient);
    Panel3->BevelOuter = bvNone;
    Panel3->SetVisible(false);
    Panel4 = new TPanel(this);
    Panel4->SetParent(Panel3);
    Panel4->SetAlign(alTop);
    Panel4->SetHeight(18);
    Panel4->BevelOuter = bvNone;
    Panel4->Alignment = taLeftJustify;
    Panel4->Font()->SetName("Tahoma");
    Panel4->Font()->SetHeight(-11);
    Panel4->Font()->SetStyle(fsBold);
    DrawGrid3 = new TDrawGrid(this);
    DrawGrid3->SetParent(Panel3);
    DrawGrid3->SetAlign(alBottom);
    DrawGrid3->SetHeight(127);
    DrawGrid3->ScrollBars = ssNone;
    DrawGrid2 = new TDrawGrid(this);
    DrawGrid2->SetParent(Panel3);
    DrawGrid2->SetAlign(alClient);
    for (TDrawGrid* g : {DrawGrid2, DrawGrid3}) {
        // The cells are painted by the OnDrawCell handlers bound below, so the grid's own drawing
        // is switched off.
        g->DefaultDrawing = false;
        g->Options = goRowSelect | goThumbTracking;
        g->SetDefaultRowHeight(16);
        g->SetFixedCols(0);
    }
    DrawGrid2->OnMouseDown = Bind(this, &TRendForm::OwnerDrawPanel1MouseDown);
    DrawGrid3->OnMouseDown = Bind(this, &TRendForm::OwnerDrawPanel1MouseDown);
    DrawGrid2->OnDrawCell = [this](TObject* s, int c, int r, RECT rc, TGridDrawState st) { DrawGrid2DrawCell(s, c, r, rc, st); };
    DrawGrid3->OnDrawCell = [this](TObject* s, int c, int r, RECT rc, TGridDrawState st) { DrawGrid3DrawCell(s, c, r, rc, st); };

    Timer1 = new TTimer(this);
    Timer1->SetInterval(kRedrawMs);
    Timer1->OnTimer = Bind(this, &TRendForm::Timer1Timer);
    // Running from the start does no harm: a tick without pending data only puts the timer to
    // rest, and OnSeriesNotice wakes it.
    Timer1->SetEnabled(true);

    BuildReadout();
    TMenuItem* root = PopupMenu1->Items();
    // N16Click reads the Tag: 0 asks for the tick chart, any other value for the trend.
    Tickfm->SetTag(0);
    Tickfm->OnClick = [this](TObject*) { N16Click(Tickfm); };
    Minfm->OnClick = [this](TObject*) { N16Click(Minfm); };
    N7->OnClick = [this](TObject*) { N7Click(N7); };
    N8->OnClick = [this](TObject*) { N7Click(N8); };
    N9->Visible = false;
    N10->Visible = false;
    NProperty->OnClick = Bind(this, &TRendForm::NPropertyClick);
    N13 = AddItem(this, root, u8"商品叠加      Ctrl+O", Bind(this, &TRendForm::N13Click));
    N14 = AddItem(this, root, u8"-");
    N15 = AddItem(this, root, u8"删除叠加商品(&D)", Bind(this, &TRendForm::N15Click));
    H1 = AddItem(this, root, u8"历史回忆(&H)");
    // The position in this table becomes the entry's Tag, so the order is fixed. Index 3, for
    // instance, is the entry for the last 4 days, and index 10 the one for choosing a date.
    static const char8_t* const kRecall[] = {u8"当日走势(&1)", u8"最近2日(&2)", u8"最近3日(&3)", u8"最近4日(&4)",
                                          u8"最近5日(&5)", u8"最近6日(&6)", u8"最近7日(&7)", u8"最近8日(&8)",
                                          u8"最近9日(&9)", u8"最近10日(&0)", u8"选择日期(&D)"};
    for (int tag = 0; tag <= 10; ++tag)
        AddItem(this, H1, kRecall[tag], Bind(this, &TRendForm::HistoryRecall))->SetTag(tag);
    // Replaces the plain N5Click handler, since the chart rectangle and bitmap must follow when
    // the side panel changes the room left.
    N5->OnClick = Bind(this, &TRendForm::TrendN5Click);
}

// Such groups are kept to the plain trend: their flags are cleared, and SwitchBottomPage and
// N16Click ignore them. False when the market is unknown.
bool TRendForm::IsIndexGroup() const
{
    const TMarketData* m = MarketOf(Attr.Instrument);
    return m && m->IsGroupType10_40_120(Attr.Instrument.group);
}

// Brings the area ratios, the menu checks and the share held by the trend, the price area and the
// tick chart into step. Change the count through here, or the parts disagree about where the price
// area ends.
void TRendForm::ApplyAreaCount(int count)
{
    // Anything but 2 falls back to a single area, so areaCount stays within the two-element
    // arrays.
    if (count != 2)
        count = 1;
    areaCount = count;
    // With two areas the price part takes 70 percent of the height and the lower one 30.
    areaRatio[0] = count == 1 ? 1.0 : 0.7;
    areaRatio[1] = count == 1 ? 0.0 : 0.3;
    N7->SetChecked(count == 1);
    N8->SetChecked(count == 2);
    const float share = count == 1 ? 1.0f : 0.7f;
    trend.SetShare(share);
    SetPriceAreaShare(share);
    tick.share = share;
}

// --- life --------------------------------------------------------------------------

void TRendForm::InitView()
{
    TDrawView::InitView();
    // Set before the first resize and redraw, because Paint and PaintCovers do nothing until this
    // is true.
    initViewDone_ = true;
    SubscribeData(0);
    OnResize = Bind(this, &TRendForm::TrendResize);
    // Called by hand with no sender, as this is where the chart rectangle and its bitmap are first
    // made; the layout below needs them.
    TrendResize(nullptr);
    // A plain trend that cannot be laid out stops here, before the input handlers are bound. A
    // pane with any mode flag set goes on regardless.
    if (!LayoutTrendChart() && !(Attr.Flags & TREND_FLAGS_MODE))
        return;
    RefreshChart(true);
    MsgPage->Invalidate();
    PriceVolume->Invalidate();
    OnKeyDown = Bind(this, &TRendForm::FormKeyDown);
    OnKeyUp = Bind(this, &TRendForm::FormKeyUp);
    OnMouseDown = Bind(this, &TRendForm::FormMouseDown);
    OnMouseMove = Bind(this, &TRendForm::FormMouseMove);
    OnMouseUp = Bind(this, &TRendForm::FormMouseUp);
    OnDblClick = Bind(this, &TRendForm::FormDblClick);
    if (Attr.Flags & TREND_TICK_PENDING) {
        Attr.Flags &= ~TREND_TICK_PENDING;
        // Posted, not sent, so the page switches to the tick chart only after this setup has
        // returned to the message loop.
        PostMessage(Page->Handle(), WM_PANE_SHOW_TICK, 0, reinterpret_cast<LPARAM>(this));
    }
}

void TRendForm::StoreState(MVCDATA_16& data)
{
    TDrawView::StoreState(data);
    data.TrendGraphCount = areaCount;
}

void TRendForm::SubscribeData(int mode)
{
    const HWND self = Handle();
    const intptr_t owner = reinterpret_cast<intptr_t>(self);
    if (mode == 1) {
        for (int agent : {trendAgent, recentTickAgent, tickAgent})
            if (CDataAgent* a = GetDataAgent(agent))
                a->Reload();
        for (COverlappedStock* o = overlays; o; o = o->next)
            if (CDataAgent* a = GetDataAgent(o->trendHandle))
                a->Reload();
        return;
    }
    LoadInstrumentParams();
    // An instrument without a name table entry ends the call with the present subscriptions
    // untouched.
    const NameTableEntry* e = InstrumentEntry(Attr.Instrument);
    if (!e)
        return;
    // Kept so that ResolveNames can find the instrument again by its code when the tables are
    // reloaded and its key may have changed.
    std::memcpy(instrumentCode, e->code, sizeof instrumentCode);
    auto resubscribe = [&](int& handle, STKPTR p, int kind) {
        if (handle != -1)
            UnsubscribeDataAgent(handle, owner, 0);
        handle = SubscribeDataAgent(p, kind, 0, owner, 0);
    };
    resubscribe(trendAgent, Attr.Instrument, AGENT_TREND);
    for (COverlappedStock* o = overlays; o; o = o->next) {
        int handle = o->trendHandle;
        resubscribe(handle, o->stock, AGENT_TREND);
        // The lambda changes only the local copy, so the new handle must be written back or the
        // overlay would keep one that was just given up.
        o->trendHandle = handle;
    }
    resubscribe(recentTickAgent, Attr.Instrument, AGENT_SECOND_TICKS);
    if (tickAgent != -1) {
        UnsubscribeDataAgent(tickAgent, owner, 0);
        tickAgent = -1;
    }
    // The full tick series is fetched only when something uses it: a big-volume limit above 1, one
    // of the pages, or the tick chart. Otherwise the handle stays -1, and SwitchBottomPage and
    // N16Click subscribe on demand.
    if (bigVol > 1 || (Attr.Flags & (TREND_DETAIL | TREND_PRICE_VOLUME | TREND_TICK)))
        tickAgent = SubscribeDataAgent(Attr.Instrument, AGENT_TICKS, 0, owner, 0);
    // The first shown trade was an index into the previous series and means nothing in the new
    // one.
    tick.firstShown = -1;
    const CDataAgent* ticks = GetDataAgent(tickAgent);
    // Without an agent the tick chart is given null and 0, so it does not keep pointing at the
    // ticks of a series that was given back.
    tick.LoadTicks(ticks ? ticks->Ticks() : nullptr, ticks ? ticks->count : 0, Attr);
    RefreshSidePanel(true);
    OwnerDrawPanel1->SetTag(-1);
}

void TRendForm::RefreshSidePanel(bool force)
{
    // The grid's rows follow the tick series: new trades become new rows.
    StringGrid1->Invalidate();
    FillDetailGrid(force);
    PriceVolume->Invalidate();
}

// --- messages ------------------------------------------------------------------------

void TRendForm::OnSeriesNotice(WPARAM code, LPARAM series)
{
    // Every code other than the two named here is taken as a loading percentage and ends the
    // handling.
    if (code != AGENT_LIVE_MERGE && code != AGENT_RELOADED) {
        SetLoadProgress(static_cast<unsigned>(code));
        return;
    }
    loadProgress = 100;
    // A merge comes with every push: it marks, and the frame draws the marks once.
    const bool merged = code == AGENT_LIVE_MERGE;
    // The recent ticks speak for the side panel only while the full tick series is not subscribed;
    // otherwise one trade would refresh it twice.
    if (series == tickAgent || (tickAgent == -1 && series == recentTickAgent)) {
        if (merged)
            MarkDetailGrid(false);
        else
            RefreshSidePanel(true);
    }
    if (code == AGENT_RELOADED)
        tick.firstShown = -1;
    if (series == trendAgent) {
        if (merged)
            MarkQuotePage();
        else
            MsgPage->Invalidate();
        PriceVolume->Invalidate();
    }
    // The detail page redraws with the next frame after a merge and at once after a reload. All
    // other views wait for Timer1, which turns several notices into one redraw.
    if (Attr.Flags & TREND_DETAIL) {
        if (merged) {
            chartMarked = true;
            frameDraw.Ask();
        } else {
            RefreshChart(true);
        }
    } else {
        dataPending = true;
        Timer1->Wake();
    }
}

void TRendForm::DrawMarked()
{
    if (detailMarked) {
        const bool force = detailReloaded;
        // The marks are read and cleared before the work starts, so one set while drawing is kept
        // for the next frame.
        detailMarked = detailReloaded = false;
        RefreshSidePanel(force);
    }
    TDrawView::DrawMarked();
    if (chartMarked) {
        chartMarked = false;
        RefreshChart(true);
    }
}

void TRendForm::Timer1Timer(TObject*)
{
    // While an overlay is being added, dataPending stays set, so the redraw is put off and not
    // lost.
    if (!dataPending || addingOverlay) {
        // A quiet instrument: no wake-ups until its series moves.
        if (!dataPending)
            Timer1->Rest();
        return;
    }
    dataPending = false;
    // The trade under the cross-hair is noted before the redraw and looked up after it, since new
    // trades can move it to another place.
    const CursorTrade kept = KeepCursorTrade();
    RefreshChart(true);
    FollowCursorTrade(kept);
}

void TRendForm::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case WM_SETCURSOR:
        // Only for the pane itself; over a child window the message goes on to the base and the
        // child keeps its own cursor.
        if (reinterpret_cast<HWND>(m.WParam) == Handle()) {
            static const LPCSTR shapes[] = {IDC_ARROW, IDC_SIZENS, IDC_SIZEWE, IDC_HAND};
            ::SetCursor(LoadCursor(nullptr, shapes[std::clamp(cursorShape, 0, 3)]));
            // A result of 1 tells Windows the cursor has been set, which stops it from putting the
            // class cursor back.
            m.Result = 1;
            return;
        }
        break;
    case WM_MOUSELEAVE:
        if (mouseTracking) {
            // Windows ends its mouse tracking once it has sent this message, so the flag has to go
            // with it.
            mouseTracking = false;
            // The cross-hair and its readout go with the mouse.
            if (cursorVisible) {
                EraseCrossHair();
                WatchPage->SetVisible(false);
                cursorVisible = false;
            }
        }
        m.Result = 0;
        return;
    case WM_PANE_INFO_PANEL:
        TrendN5Click(N5);
        return;
    case WM_USER_DATA_AGENT:
        OnSeriesNotice(m.WParam, m.LParam);
        m.Result = 0;
        return;
    default:
        break;
    }
    TDrawView::WndProc(m);
}

int TRendForm::Notify(int kind, STKPTR instrument, int a, intptr_t b)
{
    switch (kind) {
    case NOTIFY_QUOTE:
        TDrawView::Notify(kind, instrument, a, b);
        break;
    case NOTIFY_SHOW:
        if (!SameInstrument(instrument, Attr.Instrument))
            ShowInstrument(instrument, a, reinterpret_cast<const VIEW_ATTR_15*>(b));
        break;
    case NOTIFY_TIMER:
        if (a == 0) {
            // Automatic paging is played as a Page Down key press, so it takes the same path as
            // the user's key.
            PostMessage(Handle(), WM_KEYDOWN, VK_NEXT, 0);
            PostMessage(Handle(), WM_KEYUP, VK_NEXT, 0);
        }
        break;
    case NOTIFY_TREND_NOTICE:
        HistoryDayArrived(static_cast<BarTime>(a));
        break;
    case NOTIFY_ZOOM:
        // Zooming is passed on as the Up and Down keys; values other than 1 and -1 do nothing.
        if (a == 1)
            PostMessage(Handle(), WM_KEYDOWN, VK_UP, 0);
        else if (a == -1)
            PostMessage(Handle(), WM_KEYDOWN, VK_DOWN, 0);
        break;
    default:
        break;
    }
    return 0;
}

// Changes the pane to another instrument. Attr must hold the new key before the detail items, the
// subscriptions and the history are loaded, as they read it from there. The redraw and the notice
// to linked panes come last.
void TRendForm::ShowInstrument(STKPTR instrument, int block, const VIEW_ATTR_15* from)
{
    const TMarketData* m = MarketOf(instrument);
    if (m && m->IsGroupType10_40_120(instrument.group))
        Attr.Flags = 0;
    // While paging through a list, the list stays in use and must not be released; the flag covers
    // one change only and is cleared right after.
    if (list_ && !listPaging)
        ReleaseStkList(list_);
    listPaging = false;
    // The sender held the list once for this view already.
    if (from && from->List)
        AdoptList(from->List, from->ListIndex);
    Attr.Instrument = instrument;
    Attr.CurrentBlock = block;
    if (Active)
        Frame()->SelectOrderInstrument(instrument, 1);
    LoadDetailItemsOf(instrument.ToInt(), Attr.DetailItems, false);
    SubscribeData(0);
    ReloadShownHistory();
    tick.firstShown = -1;
    RefreshChart(true);
    ResetSidePanel();
    MsgPage->Invalidate();
    PriceVolume->Invalidate();
    SendMessage(Frame()->FrameWindow(), WM_USER_SHOW_IN_LINKED, 0, reinterpret_cast<LPARAM>(this));
    if (!pagingFlag)
        PostMessage(Frame()->FrameWindow(), WM_FRAME_RESUBSCRIBE, 0, 0);
}

// Deletes the instrument's stored tick, trend and history files, then has the agents load
// everything again.
void TRendForm::ReloadData()
{
    const uint32_t now = GetTickCount();
    // A repeat for the same instrument within two seconds is dropped, whichever trend pane asks. A
    // reload at tick 10000 blocks one at 11500, while another instrument passes at once.
    if (SameInstrument(Attr.Instrument, g_lastReload) && !IsTickElapsed(g_lastReloadTick, now, 2000))
        return;
    g_lastReload = Attr.Instrument;
    g_lastReloadTick = now;
    const NameTableEntry* e = InstrumentEntry(Attr.Instrument);
    const TMarketData* m = MarketOf(Attr.Instrument);
    if (!e || !m || !g_pNormalClnt)
        return;
    // A name that could leave the market's folder deletes nothing.
    if (!SafeName(m->info.folder) || !SafeName(e->code))
        return;
    static const char* const kFiles[] = {"%sdata\\%s\\tick\\%s.tk1", "%sdata\\%s\\htrend\\%s.ot4",
                                         "%sdata\\%s\\trend\\%s.tr4", "%sdata\\%s\\tick\\%s.nt2"};
    for (const char* pattern : kFiles) {
        char path[512];
        // The pattern puts no separator after the first part, so UserFolder must end with one.
        std::snprintf(path, sizeof path, pattern, UserFolder.c_str(), m->info.folder, e->code);
        DeleteFile(path);
    }
    tick.firstShown = -1;
    // The files are deleted first, so that the agents' reload does not find the old ones.
    SubscribeData(1);
    ReloadShownHistory();
    PostMessage(Frame()->FrameWindow(), WM_FRAME_RESUBSCRIBE, 1, 0);
    RefreshChart(true);
}

// Codes 28 and 29 open the detail page, 30 and 31 the price-volume page; all others are ignored.
// The two flags exclude each other, so setting one clears the other and hides its panel.
void TRendForm::SwitchBottomPage(int code)
{
    const bool detail = code == 28 || code == 29;
    const bool volume = code == 30 || code == 31;
    if ((!detail && !volume) || IsIndexGroup())
        return;
    if (tickAgent == -1) {
        tickAgent = SubscribeDataAgent(Attr.Instrument, AGENT_TICKS, 0, reinterpret_cast<intptr_t>(Handle()), 0);
        RefreshSidePanel(true);
    }
    if (detail) {
        Attr.Flags = (Attr.Flags & ~TREND_PRICE_VOLUME) | TREND_DETAIL;
        OwnerDrawPanel1->SetTag(-1);
        Panel3->SetVisible(false);
    } else {
        Attr.Flags = (Attr.Flags & ~TREND_DETAIL) | TREND_PRICE_VOLUME;
        Panel2->SetVisible(false);
    }
    WatchPage->SetVisible(false);
    cursorVisible = false;
    EraseCrossHair();
    RefreshChart(false);
    if (cmdBox)
        ShowWindow(cmdBox->m_hWnd, SW_HIDE);
}

// Goes to the trend or the tick chart, and comes back to a single live day without overlays either
// way.
void TRendForm::N16Click(TMenuItem* item)
{
    if (IsIndexGroup())
        return;
    trend.KeepLastDay();
    const bool inTick = (Attr.Flags & TREND_TICK) != 0;
    // With an item its Tag decides. Without one the call toggles: from the tick chart to the
    // trend, and from anything else to the tick chart.
    const bool toTrend = item ? item->Tag() != 0 : inTick;
    if (toTrend) {
        BuildSidePanelTabs(true);
        Attr.Flags &= ~TREND_FLAGS_MODE;
        if (_TickData* day = trend.Day(trend.DayCount() - 1)) {
            // The remaining day may be a recalled one; today's trading date and a zero historyDay
            // make it the live day again.
            if (TMarketData* m = MarketOf(Attr.Instrument))
                day->date = m->GetTradingDay();
            day->historyDay = 0;
        }
    } else {
        BuildSidePanelTabs(false);
        if (tickAgent == -1) {
            tickAgent = SubscribeDataAgent(Attr.Instrument, AGENT_TICKS, 0, reinterpret_cast<intptr_t>(Handle()), 0);
            RefreshSidePanel(true);
        }
        Attr.Flags = (Attr.Flags & ~TREND_FLAGS_MODE) | TREND_TICK;
        tick.firstShown = -1;
    }
    DropOverlays();
    cursorVisible = false;
    RefreshChart(true);
    UpdateFrameTools();
    const bool trendMode = !(Attr.Flags & TREND_TICK);
    // Overlays belong to the trend only, so their entries vanish with the tick chart.
    N13->Visible = trendMode;
    N14->Visible = trendMode;
    N15->Visible = trendMode;
}

void TRendForm::PopupMenu1Popup()
{
    TDrawView::PopupMenu1Popup();
    H1->Visible = (Attr.Flags & TREND_FLAGS_MODE) == 0;
    // From a full-pane page both charts can be reached. Otherwise the entry for the chart already
    // shown is hidden.
    if (PageShown()) {
        Minfm->Visible = Tickfm->Visible = true;
    } else if (Attr.Flags & TREND_TICK) {
        Tickfm->Visible = false;
    } else {
        Minfm->Visible = false;
    }
}

void TRendForm::N7Click(TMenuItem* item)
{
    ApplyAreaCount(item && item->Tag() == 1 ? 1 : 2);
    RefreshChart(false);
}

// The list is asked to release its data before it is deleted, and the trend's own overlay slots
// are cleared too, so that nothing refers to the deleted entries.
void TRendForm::DropOverlays()
{
    if (overlays) {
        overlays->ReleaseData(Handle());
        delete overlays;
        overlays = nullptr;
    }
    overlaysActive = false;
    trend.ClearOverlays();
}

void TRendForm::N15Click(TObject*)
{
    DropOverlays();
    // Before InitView there is nothing subscribed or drawn that would have to be renewed.
    if (!initViewDone_)
        return;
    SubscribeData(0);
    RefreshChart(true);
    // The quote subscription lets go of the instruments that were overlaid.
    PostMessage(Frame()->FrameWindow(), WM_FRAME_RESUBSCRIBE, 0, 0);
}

void TRendForm::UpdateMenuHotkeys()
{
    constexpr int kOverlayCommand = 67;
    if (N13) {
        char caption[64];
        // The text is cut to fit the 64 bytes and is always terminated. The temporary strings live
        // until the call returns, so their c_str pointers hold.
        std::snprintf(caption, sizeof caption, GbkLiteral(u8"商品叠加      %s").c_str(), CommandKeyText(kOverlayCommand).c_str());
        N13->SetCaption(caption);
    }
    TDrawView::UpdateMenuHotkeys();
}

void TRendForm::ResolveNames()
{
    TDrawView::ResolveNames();
    // If the code is no longer found in its market, the old key stays.
    if (const NameTableEntry* e = FindCodeInMarket(instrumentCode, Attr.Instrument.market))
        Attr.Instrument = STKPTR(*e);
    tick.firstShown = -1;
    SubscribeData(0);
    trend.KeepLastDay();
    if (_TickData* day = trend.Day(0))
        MakeLiveDay(*day);
    RefreshChart(true);
    MsgPage->Invalidate();
    PriceVolume->Invalidate();
}

void TRendForm::UpdateFrameTools()
{
    TDrawView::UpdateFrameTools();
    if (Attr.Flags & TREND_TICK)
        Frame()->PressPeriodTool(0); // cycle 0 is the tick chart's button
    else
        Frame()->PressViewTool(VIEW_TREND);
}

// Old values are saved before LoadProperty overwrites them, and the exclusive-or leaves just the
// bits that changed. From 0x404 to 0x004 the difference is 0x400: the average comes back on and
// the chart is redrawn from the data at hand, while the panel and bitmap stay.
void TRendForm::ReloadProperties()
{
    const uint32_t before = Attr.Property;
    uint8_t items[sizeof Attr.DetailItems];
    std::memcpy(items, Attr.DetailItems, sizeof items);
    Attr.LoadProperty();
    LoadDetailItemsOf(Attr.Instrument.ToInt(), Attr.DetailItems, false);
    const uint32_t changed = before ^ Attr.Property;
    Panel1->SetAlign((Attr.Property & 4) ? alLeft : alRight);
    if (changed & 4) {
        RecomputeChartRect();
        ResetBitmap();
        TrendResize(this);
    }
    if (changed & 0x400)
        tick.averageOn = (Attr.Property & 0x400) ? 0 : 1;
    if (changed & (0x08 | 0x400 | 0x1000 | 0x2000)) {
        RefreshChart(false);
        if (changed & 0x08)
            PriceVolume->Invalidate();
    }
    if (std::memcmp(items, Attr.DetailItems, sizeof items) != 0) {
        MsgPage->Invalidate();
        PriceVolume->Invalidate();
    }
    if (changed & 1) {
        FillDetailGrid(true);
        StringGrid1->Update();
        PriceVolume->Invalidate();
    }
    // The one property bit here that redraws with a reload of the data.
    if (changed & 0x4000)
        RefreshChart(true);
}

void TRendForm::NPropertyClick(TObject*)
{
    if (!Frame()->ShowDisplayOptions(Handle(), Attr.Instrument, VIEW_TREND))
        return;
    if (HWND frame = Frame()->FrameWindow())
        SendMessage(frame, WM_FRAME_SETTINGS_CHANGED, 0, 0);
}

void TRendForm::SetTickZoomLevel(int level)
{
    tick.zoom = TickZoomOfLevel(level);
    RefreshChart(true);
}

void TRendForm::N13Click(TObject*)
{
    STKPTR chosen;
    if (PickInstrument(chosen))
        AddOverlay(chosen, 0, true);
}

int TRendForm::OverlayCount() const
{
    int n = 0;
    for (const COverlappedStock* o = overlays; o; o = o->next)
        ++n;
    return n;
}

// Appends an instrument to the overlay list, which keeps the order of adding. The pane's own
// instrument, a duplicate, one past the limit and one without a name table entry are ignored. With
// apply false it is only listed and subscribed, and the drawing is left to the caller, except when
// a recalled day is shown.
void TRendForm::AddOverlay(STKPTR instrument, int, bool apply)
{
    if (SameInstrument(instrument, Attr.Instrument))
        return;
    COverlappedStock* last = nullptr;
    for (COverlappedStock* o = overlays; o; o = o->next) {
        if (SameInstrument(o->stock, instrument))
            return;
        last = o;
    }
    if (OverlayCount() >= kTrendMaxOverlays)
        return;
    const NameTableEntry* e = InstrumentEntry(instrument);
    if (!e)
        return;
    auto* o = new COverlappedStock;
    o->instrument = e;
    const TradeCodeEntry* trade = GetTradeCode(instrument);
    // The trade code is preferred when there is one that is not empty.
    const char* code = trade && trade->code[0] ? trade->code : e->code;
    // Stops one short of the field's size, so the last byte is left for the terminator.
    for (size_t i = 0; i + 1 < sizeof o->code && code[i]; ++i)
        o->code[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(code[i])));
    o->stock = instrument;
    o->trendHandle = SubscribeDataAgent(instrument, AGENT_TREND, 0, reinterpret_cast<intptr_t>(Handle()), 0);
    o->mode = 0;
    (last ? last->next : overlays) = o;
    overlaysActive = true;
    // A recalled day has no live series to take the overlay from: its history is read for it.
    if (trend.DayCount() == 1 && trend.Day(0)->historyDay) {
        _TickData& day = *trend.Day(0);
        // The day is emptied before its history is read again, now with a slot for the new
        // overlay.
        day.SetPoints(nullptr, 0, Attr);
        CopyOverlaySlots(day);
        LoadHistoryInto(day);
        RefreshChart(false);
        return;
    }
    if (!apply)
        return;
    SubscribeData(0);
    // The flag and the stopped timer keep Timer1 from redrawing halfway through the change.
    addingOverlay = true;
    Timer1->SetEnabled(false);
    if (RefreshChart(true)) {
        addingOverlay = false;
        PostMessage(Frame()->FrameWindow(), WM_FRAME_RESUBSCRIBE, 0, 0);
    } else {
        // When the redraw fails, all overlays are taken off and the pane reloads without them;
        // N15Click posts the resubscription itself.
        N15Click(nullptr);
        addingOverlay = false;
    }
    Timer1->SetEnabled(true);
}

// Adds this pane's instrument to those gathered for the whole page. Nothing is added once the list
// holds 256 entries, without rights to the group, or when the instrument is already in it.
void TRendForm::CollectInstruments(EArray<STKMS>* list)
{
    TDrawView::CollectInstruments(list);
    if (!list || list->GetSize() >= 256 || !HasGroupRight(Attr.Instrument.market, Attr.Instrument.group))
        return;
    const STKMS self(Attr.Instrument);
    for (int i = list->GetSize() - 1; i >= 0; --i)
        if (list->GetData()[i] == self)
            return;
    list->Add(self);
}

void TRendForm::FormClose(TObject* sender, TCloseAction& action)
{
    TDrawView::FormClose(sender, action);
    // Set after the base call, so that caFree is what the caller gets.
    action = caFree;
    DropOverlays();
    if (chartBitmap) {
        DeleteObject(chartBitmap);
        chartBitmap = nullptr;
    }
}

// --- geometry ---------------------------------------------------------------------

void TRendForm::RecomputeChartRect()
{
    const RECT client = ClientRect();
    const bool panel = Panel1->Visible();
    const bool left = panel && Panel1->Align() == alLeft;
    chartRect.left = left ? Panel1->Width() : 0;
    chartRect.top = 0;
    chartRect.right = left || !panel ? client.right : client.right - Panel1->Width();
    chartRect.bottom = client.bottom;
    const int inner = chartRect.bottom - chartRect.top - TREND_TITLE_STRIP - TREND_TIME_STRIP;
    int top = chartRect.top + TREND_TITLE_STRIP;
    for (int k = 0; k < areaCount; ++k) {
        // The last area runs to the time strip and takes up the rounding. Of 445 pixels the first
        // gets 311.5, cut to 311, and the second the remaining 134.
        const int bottom = k == areaCount - 1 ? chartRect.bottom - TREND_TIME_STRIP
                                              : static_cast<int>(inner * areaRatio[k] + top);
        areaRect[k] = RECT{chartRect.left, top, chartRect.right, bottom};
        top = bottom;
    }
    WatchPage->SetLeft(chartRect.left + 1);
}

void TRendForm::ResetBitmap()
{
    if (chartBitmap)
        DeleteObject(chartBitmap);
    // Of the window's own layout: the window shows it without a copy.
    const int width = std::max<int>(1, chartRect.right), height = std::max<int>(1, chartRect.bottom);
    chartBitmap = CreateWindowDIBSection(Handle(), width, height, nullptr, nullptr);
    // Falls back to an ordinary compatible bitmap; if that fails too, the size is left at zero and
    // Paint draws nothing.
    if (!chartBitmap) {
        HDC dc = GetDC(Handle());
        chartBitmap = CreateCompatibleBitmap(dc, width, height);
        ReleaseDC(Handle(), dc);
    }
    chartBitmapSize = chartBitmap ? SIZE{width, height} : SIZE{};
}

void TRendForm::TrendResize(TObject* sender)
{
    FormResize(sender);
    if ((Attr.Flags & (TREND_DETAIL | TREND_PRICE_VOLUME)) && cmdBox)
        ShowWindow(cmdBox->m_hWnd, SW_HIDE);
    const RECT client = ClientRect();
    const int width = client.right - (Panel1->Visible() ? Panel1->Width() : 0);
    // The bitmap is rebuilt only when the size really changed or there is none yet; the redraw at
    // the end happens in any case.
    if (chartRect.right - chartRect.left != width || chartRect.bottom - chartRect.top != client.bottom || !chartBitmap) {
        RecomputeChartRect();
        ResetBitmap();
    }
    // A tick chart that follows the newest trade works out its start again for the new width; one
    // the user has moved back keeps its place.
    if (tick.following)
        tick.firstShown = -1;
    RefreshChart(false);
}

void TRendForm::TrendN5Click(TObject* sender)
{
    N5Click(sender);
    const RECT client = ClientRect();
    const int width = client.right - (Panel1->Visible() ? Panel1->Width() : 0);
    if (chartRect.right - chartRect.left != width) {
        RecomputeChartRect();
        ResetBitmap();
        RefreshChart(false);
    }
}

void TRendForm::Paint()
{
    if (!initViewDone_ || !chartBitmap)
        return;
    HDC dc = GetDC(Handle());
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, chartBitmap);
    // The cross-hair is drawn in the bitmap, so the window may look at it;
    // the cursor labels drawn on the window later give it a copy of its own.
    ShowWindowDIBSection(dc, chartRect.left, chartRect.top, chartRect.right - chartRect.left,
                         chartRect.bottom - chartRect.top, mem);
    // GDI wants the bitmap out of the memory DC before that is deleted; ResetBitmap could not
    // delete it while it was still selected.
    SelectObject(mem, old);
    DeleteDC(mem);
    ReleaseDC(Handle(), dc);
}

RECT TRendForm::PaintCovers() const
{
    if (!initViewDone_ || !chartBitmap)
        return RECT{};
    // Limited to the bitmap's size, so an area the bitmap cannot fill is not reported as covered.
    return RECT{chartRect.left, chartRect.top, std::min<LONG>(chartRect.right, chartBitmapSize.cx),
                std::min<LONG>(chartRect.bottom, chartBitmapSize.cy)};
}

void TRendForm::ApplySettings()
{
    TDrawView::ApplySettings();
    if (!Panel2)
        return; // the base calls this before the trend's controls exist
    WatchPage->SetColor(static_cast<TColor>(ColorTable[0]));
    WatchPage->Font()->SetColor(static_cast<TColor>(ColorTable[30]));
    OwnerDrawPanel1->SetColor(static_cast<TColor>(ColorTable[0]));
    // Font heights can be negative in GDI, hence the absolute value. A height of -12 gives 16.8
    // and so rows of 16 pixels; the maximum below keeps a zero height from giving empty rows.
    const int rowHeight = static_cast<int>(std::abs(FontTable[15].height) * 1.4);
    for (TDrawGrid* g : {DrawGrid2, DrawGrid3}) {
        g->SetColor(static_cast<TColor>(ColorTable[0]));
        g->FixedColor = static_cast<TColor>(ColorTable[33]);
        g->SetDefaultRowHeight(std::max(1, rowHeight));
    }
    Panel2->SetColor(static_cast<TColor>(ColorTable[0]));
    Panel5->SetColor(static_cast<TColor>(ColorTable[33]));
    Panel5->Font()->SetColor(static_cast<TColor>(ColorTable[21]));
    // InitView binds TrendResize here, so from then on a settings change also redraws the chart in
    // the new colours.
    if (OnResize)
        OnResize(this);
}

// --- progress ----------------------------------------------------------------------

void TRendForm::SetLoadProgress(unsigned p)
{
    // Repeated percentages are dropped, so the progress and the page titles are redrawn only when
    // the value moves.
    if (p == loadProgress)
        return;
    loadProgress = p;
    if (p != 100)
        DrawLoadProgress(nullptr);
    if (Panel2->Visible())
        SetDetailPageTitle(p);
    if (Panel3->Visible())
        SetPriceVolumePageTitle(p);
}

// Must run before a pane of this kind is asked for. The factory ignores its last argument and
// hands the new pane to the caller.
void RegisterTrendView()
{
    SetViewFactory(VIEW_TREND, [](TMultiViewMain* page, VIEW_ATTR_15* attr, MVCDATA_16* data, ViewHistory* history,
                                  PaneNode* node, int) -> TChildView* {
        return new TRendForm(page, attr, data, history, node);
    });
}

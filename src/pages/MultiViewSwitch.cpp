// View switching, the view history of a pane and the linked panes.
#include "pages/MultiViewMain.h"

#include "controls/ModalFlags.h"
#include "foundation/ConfigureMgr.h"
#include "foundation/UserMessages.h"
#include "marketdata/Blocks.h"
#include "marketdata/MarketLookup.h"
#include "pages/FrameServices.h"
#include "pages/MVCmdBox.h"
#include "pages/ViewFactory.h"

#include <algorithm>
#include <cstring>

namespace {

int KindOfCommand(UINT msg)
{
    switch (msg) {
    case WM_PANE_SHOW_REPORT: return VIEW_REPORT;
    case WM_PANE_SHOW_TICK:
    case WM_PANE_SHOW_TREND: return VIEW_TREND;
    case WM_PANE_SHOW_KLINE: return VIEW_KLINE;
    case WM_PANE_SHOW_F10: return VIEW_F10;
    case WM_PANE_SHOW_NEWS:
    case WM_PANE_SHOW_WEB: return VIEW_NEWS;
    default: return VIEW_TSTYLE;
    }
}

// Entries of one kind count as the same view; trend entries only in the same mode.
bool SameView(const VIEW_ATTR_15& entry, int kind, bool tick)
{
    return entry.ViewKind == kind && (kind != VIEW_TREND || entry.TickMode() == tick);
}

} // namespace

void TMultiViewMain::OnShowKind(UINT msg, WPARAM wParam, TMultiViewChild* pane)
{
    VIEW_ATTR_15 attr;
    const int kind = KindOfCommand(msg);
    const int current = pane->Attr.ViewKind;
    const bool wantTick = msg == WM_PANE_SHOW_TICK;
    if (current == kind) {
        // The trend view keeps its place and changes its mode.
        if (kind == VIEW_TREND && wantTick != pane->Attr.TickMode())
            pane->ToggleTickChart();
        if (kind == VIEW_TREND && msg == WM_PANE_SHOW_TREND && wParam != 0)
            pane->RecallDay(static_cast<BarTime>(wParam));
        return;
    }
    std::string enteredUrl;
    if (msg == WM_PANE_SHOW_WEB && !AskWebAddress(pane, enteredUrl))
        return;
    const int newsMode = enteredUrl.empty() ? 1 : 0;
    bool found = false;
    for (int i = pane->History->GetSize() - 1; i >= 0 && !found; --i) {
        const VIEW_ATTR_15 entry = pane->History->GetAt(i);
        if (entry.ViewKind == kind) {
            attr = entry;
            found = true;
        }
    }
    if (!found)
        MakeDefaultViewAttr(kind, &attr);
    // An address just typed wins over the one the history remembers.
    if (!enteredUrl.empty())
        ConfigureMgr::CopyToBuffer(attr.WebUrl, kWebUrlSize, enteredUrl);
    attr.List = nullptr;
    if (current != VIEW_EMPTY) {
        attr.Instrument = pane->Attr.Instrument;
        attr.CurrentBlock = pane->Attr.CurrentBlock;
    }
    if (TakesInstrumentList(kind))
        HandOverList(pane, attr);
    PaneNode* node = pane->Node;
    TChildView* view = SwitchView(node, &attr, true, newsMode, true);
    if (attr.List && attr.List->holders == 0) {
        STKLIST* orphan = attr.List;
        HoldStkList(orphan);
        ReleaseStkList(orphan);
    }
    if (!view || kind != VIEW_TREND)
        return;
    view->Attr.Flags &= ~TREND_TICK_PENDING;
    if (view->Attr.TickMode() != wantTick)
        PostMessage(Handle(), msg, wParam, reinterpret_cast<LPARAM>(view));
    else if (msg == WM_PANE_SHOW_TREND && wParam != 0)
        view->RecallDay(static_cast<BarTime>(wParam));
}

bool TMultiViewMain::AskWebAddress(TMultiViewChild* pane, std::string& url)
{
    if (ConfigureMgr::Instance()->GetInt(4, "Option", "EnableCreateWebPage", 0) != 1 || webDialogOpen_)
        return false;
    webDialogOpen_ = true;
    const uint8_t keys = KeyRoutingSuspended;
    KeyRoutingSuspended = 1;
    const bool entered = Frame()->AskWebUrl(url);
    KeyRoutingSuspended = keys;
    webDialogOpen_ = false;
    // The pane may have gone while the dialog was open.
    if (!ContainsPane(pane))
        return false;
    if (!entered)
        url.clear();
    else
        ConfigureMgr::CopyToBuffer(pane->Attr.WebUrl, kWebUrlSize, url);
    return true;
}

// Only the views that take a list get one: a list nobody holds would leak.
void TMultiViewMain::HandOverList(TMultiViewChild* pane, VIEW_ATTR_15& attr)
{
    const int current = pane->Attr.ViewKind;
    int position = 0;
    STKLIST* list = nullptr;
    if (TakesInstrumentList(current))
        list = pane->HeldList(position);
    else if (IsTableKind(current))
        list = pane->BuildRowList(position);
    if (!list)
        return;
    std::memset(attr.Blocks, 0, sizeof attr.Blocks);
    attr.List = list;
    attr.ListIndex = position;
}

TChildView* TMultiViewMain::SwitchView(PaneNode* node, VIEW_ATTR_15* attr, bool activateFrame, int newsMode, bool saveState)
{
    TMultiViewChild* old = node->Pane;
    if (!old)
        return nullptr;
    if (saveState)
        PrepareViewRecord(old);
    if (TakesInstrumentList(attr->ViewKind) && attr->List)
        HoldStkList(attr->List);
    if (ActivePane && !IsTableKind(attr->ViewKind)) {
        attr->LoadProperty();
        const int active = ActivePane->Attr.ViewKind;
        const bool fromQuote = active == VIEW_REPORT || (active != VIEW_TSTYLE && (ActivePane->Attr.Property & kPropertyFromQuote));
        attr->Property = fromQuote ? (attr->Property | kPropertyFromQuote) : (attr->Property & ~kPropertyFromQuote);
        attr->SaveProperty();
    }
    const VIEW_ATTR_15 oldAttr = old->Attr;
    old->HandOver();
    TChildView* view = CreateView(this, attr, old->Data, old->History, node, newsMode);
    view->Linked = old->Linked;
    view->Serial = old->Serial;
    node->Pane = view;
    const bool wasActive = old == ActivePane;
    if (wasActive) {
        old->Active = false;
        ActivePane = nullptr;
    }
    if (old == ZoomedPane) {
        ZoomedPane = view;
        view->Zoomed = true;
        if (view->CmdBox)
            for (int i = 0; i < view->CmdBox->Count(); ++i)
                if (view->CmdBox->Code(i) == CMD_ZOOM) {
                    view->CmdBox->SetCode(i, CMD_RESTORE);
                    view->CmdBox->Redraw();
                }
        LayoutPage();
    } else {
        LayoutNode(node, true, true);
    }
    // History: drop the newest entry of the old view (an oldest table entry
    // stays), keep at most 20, then remember the old view.
    ViewHistory* history = view->History;
    const bool oldTable = IsTableKind(oldAttr.ViewKind);
    for (int i = history->GetSize() - 1; i >= 0; --i) {
        if (i == 0 && oldTable)
            break;
        if (SameView(history->GetAt(i), oldAttr.ViewKind, oldAttr.TickMode())) {
            history->RemoveAt(i);
            break;
        }
    }
    if (history->GetSize() >= TMultiViewChild::kHistoryCapacity)
        history->RemoveAt(0, 5);
    VIEW_ATTR_15 remembered = oldAttr;
    remembered.List = nullptr;
    history->Add(remembered);
    delete old;
    if (activateFrame && Frame()->FrameWindow())
        SetActiveWindow(Frame()->FrameWindow());
    std::memcpy(view->Attr.WebUrl, attr->WebUrl, kWebUrlSize);
    // The frame's tools follow the new view of the active pane.
    if (wasActive)
        view->ActivatePane();
    Repaint();
    return view;
}

void TMultiViewMain::GoBack(TMultiViewChild* pane)
{
    ViewHistory* history = pane->History;
    const int kind = pane->Attr.ViewKind;
    if (history->IsEmpty()) {
        if (IsTableKind(kind))
            return;
        VIEW_ATTR_15 report;
        MakeDefaultViewAttr(VIEW_REPORT, &report);
        report.Instrument = pane->Attr.Instrument;
        report.CurrentBlock = pane->Attr.CurrentBlock;
        TChildView* view = SwitchView(pane->Node, &report, true, 1, true);
        if (view)
            view->History->RemoveLast(1);
        return;
    }
    VIEW_ATTR_15 e = history->GetLast();
    if (history->GetSize() == 1 && e.ViewKind == kind)
        return;
    if (e.ViewKind == VIEW_EMPTY && IsTableKind(kind)) {
        history->RemoveLast(1);
        return;
    }
    e.List = nullptr;
    if (e.ViewKind == VIEW_REPORT && e.Instrument.market == pane->Attr.Instrument.market) {
        e.Instrument = pane->Attr.Instrument;
        const int block = TBlockGroup::FindBlockOfInstrument(pane->Attr.Instrument);
        if (block >= 0)
            e.CurrentBlock = block;
    } else if (e.ViewKind == VIEW_TSTYLE) {
        e.Instrument = pane->Attr.Instrument;
    } else if (TakesInstrumentList(e.ViewKind) && TakesInstrumentList(kind)) {
        int position = 0;
        if (STKLIST* list = pane->HeldList(position)) {
            std::memset(e.Blocks, 0, sizeof e.Blocks);
            e.List = list;
            e.ListIndex = position;
        }
    }
    TChildView* view = SwitchView(pane->Node, &e, true, 1, true);
    if (!view)
        return;
    ViewHistory* h = view->History;
    // The oldest table entry stays as the way back.
    int d = 2;
    const int count = h->GetSize();
    if ((count == 1 || count == 2) && IsTableKind(h->GetAt(0).ViewKind))
        d = count - 1;
    h->RemoveLast(d);
}

TMultiViewChild* TMultiViewMain::FindPaneByKind(short kind, bool any)
{
    auto fits = [&](TMultiViewChild* p) { return p && p->Attr.ViewKind == static_cast<uint16_t>(kind) && (any || p->Linked); };
    if (fits(ActivePane))
        return ActivePane;
    for (int i = 0; i < Panes.GetSize(); ++i)
        if (fits(Panes.GetAt(i)))
            return Panes.GetAt(i);
    return nullptr;
}

bool TMultiViewMain::ShowInLinkedPanes(VIEW_ATTR_15* attr, bool zoom)
{
    bool chart = false;
    bool zoomPosted = false;
    for (int i = 0; i < Panes.GetSize(); ++i) {
        TMultiViewChild* p = Panes.GetAt(i);
        if (!TakesInstrumentList(p->Attr.ViewKind) || !p->Linked)
            continue;
        if (attr->List)
            HoldStkList(attr->List);
        p->Notify(NOTIFY_SHOW, attr->Instrument, attr->CurrentBlock, reinterpret_cast<intptr_t>(attr));
        chart = p->IsChart();
        if (zoom && !zoomPosted && !p->Zoomed) {
            PostMessage(Handle(), WM_PANE_ZOOM, 0, reinterpret_cast<LPARAM>(p));
            zoomPosted = true;
        }
    }
    return chart;
}

void TMultiViewMain::PrepareViewRecord(TMultiViewChild* pane)
{
    MVCDATA_16& d = *pane->Data;
    const VIEW_ATTR_15& a = pane->Attr;
    switch (a.ViewKind) {
    case VIEW_TREND:
        d.TrendGraphCount = a.GraphCount;
        d.Property = a.Property;
        break;
    case VIEW_KLINE:
        d.CurrentBlock = a.CurrentBlock;
        d.GraphCount = a.GraphCount;
        d.Property = a.Property;
        break;
    case VIEW_REPORT:
        d.BlockCount = a.BlockCount;
        std::memcpy(d.Blocks, a.Blocks, sizeof(uint16_t) * size_t(std::clamp(a.BlockCount, 0, kMaxViewBlocks)));
        d.CurrentBlock = a.CurrentBlock;
        d.ColumnCount = a.ColumnCount;
        std::memcpy(d.Columns, a.Columns, size_t(std::clamp(a.ColumnCount, 0, kMaxViewColumns)));
        d.SortColumn = a.SortColumn;
        d.FixedColumns = a.FixedColumns;
        break;
    default: break;
    }
    // The view's own state: side panel, chart areas and indicators, a table's top row.
    pane->StoreState(d);
    d.Linked = pane->Linked ? 1 : 0;
}

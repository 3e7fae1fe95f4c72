/*
 * Gives a pane its window, right-click menu and button strip, and keeps the main frame's tools in
 * step with it. The constructor sets up the records first, then registers the pane with the page
 * and makes the window and strip; the destructor takes the pane off the page again. Menu commands
 * are not carried out here but posted to the page with the pane as lParam. Loading waits for
 * WM_PANE_INIT, which runs InitView once, and a left click goes through ActivatePane.
 */
#include "pages/MultiViewChild.h"

#include "foundation/ConfigureMgr.h"
#include "foundation/DisplaySettings.h"
#include "pages/FrameServices.h"
#include "pages/MVCmdBox.h"
#include "pages/MultiViewMain.h"
#include "foundation/UserMessages.h"
#include "controls/ModalFlags.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstring>

namespace {

// Advances by 16 for every pane: the views tag their server requests with it.
int nextSerial = 0;

TMenuItem* AddItem(TComponent* owner, TMenuItem* parent, const char8_t* caption, std::function<void()> click = nullptr)
{
    auto* item = new TMenuItem(owner);
    item->SetCaption(GbkLiteral(caption));
    // Separators and submenu parents pass no click; calling an empty std::function would throw.
    if (click)
        item->OnClick = [click](TObject*) { click(); };
    parent->Add(item);
    return item;
}

} // namespace

TMultiViewChild::TMultiViewChild(TMultiViewMain* page, MVCDATA_16* data, ViewHistory* history, PaneNode* node)
    : TForm(page), Node(node), Page(page)
{
    SetBorderStyle(bsNone);
    SetBounds(0, 0, 0, 0);
    History = history ? history : new ViewHistory(kHistoryCapacity);
    Serial = nextSerial;
    nextSerial += 16;
    Data = data;
    if (!Data) {
        Data = new MVCDATA_16;
        FillDefaults();
    }
    Linked = Data->Linked != 0;
    // The loaded property replaces the one in Data, whether that came from FillDefaults or with a
    // record passed in.
    Attr.LoadProperty();
    Data->Property = Attr.Property;
    Attr.ViewKind = VIEW_EMPTY;
    BuildMenu();
    page->Panes.Add(this);
    SetParent(page);
    SetVisible(true);
    const int codes[] = {CMD_ZOOM};
    // The strip's constructor asks for this pane's window handle and client area, so it comes
    // after the parent is set.
    CmdBox = new TMVCmdBox(this, codes, 1);
    CmdBox->Redraw();
}

TMultiViewChild::~TMultiViewChild()
{
    if (Page)
        Page->RemovePane(this);
    delete CmdBox;
    CmdBox = nullptr;
    // One flag covers both records: the pane frees History and Data together or leaves both alone.
    if (ownsRecords_) {
        delete History;
        delete Data;
    }
}

void TMultiViewChild::FillDefaults()
{
    VIEW_ATTR_15 report;
    MakeDefaultViewAttr(VIEW_REPORT, &report);
    Data->BlockCount = report.BlockCount;
    std::memcpy(Data->Blocks, report.Blocks, sizeof Data->Blocks);
    Data->CurrentBlock = 0;
    Data->ColumnCount = report.ColumnCount;
    std::memcpy(Data->Columns, report.Columns, sizeof Data->Columns);
    Data->SortColumn = 0;
    Data->FixedColumns = report.FixedColumns;
    Data->TrendGraphCount = 2;
    VIEW_ATTR_15 kline;
    MakeDefaultViewAttr(VIEW_KLINE, &kline);
    Data->GraphCount = kline.GraphCount;
    std::memcpy(Data->Graphs, kline.Graphs, sizeof Data->Graphs);
    Data->Property = kline.Property;
    Data->Linked = 0;
    ConfigureMgr* cfg = ConfigureMgr::Instance();
    Data->ShowInfo = cfg->GetInt(6, "UI", "InfoVisible", 1) != 0;
    std::vector<std::string> names = SplitIndicatorNames(cfg->GetString(6, "UI", "MainGraph", "K,MA").substr(0, 255));
    int filled = 0;
    // The first name is skipped and only overlays are kept: "K,MA" stores MA if IndicatorKind
    // reports 1 in its low two bits. The default services answer -1, so without a frame nothing is
    // stored.
    for (size_t i = 1; i < names.size() && filled < kMaxMainIndicators; ++i) {
        const int bits = names[i].empty() ? -1 : Frame()->IndicatorKind(names[i].c_str());
        if (bits >= 0 && (bits & 3) == 1)
            std::strncpy(Data->MainIndicators[filled++], names[i].c_str(), 15);
    }
}

void TMultiViewChild::CreateParams(TCreateParams& p)
{
    TForm::CreateParams(p);
    // Replaces the style set by the base call. WS_CLIPCHILDREN keeps the pane's own painting off
    // the button strip, which is a child window.
    p.Style = WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    p.ExStyle = 0;
    p.WndParent = Page ? Page->Handle() : nullptr;
}

void TMultiViewChild::BuildMenu()
{
    MVCPM1 = new TPopupMenu(this);
    TMenuItem* root = MVCPM1->Items();
    TMenuItem* shift = AddItem(this, root, u8"变换画面(&P)");
    AddItem(this, shift, u8"报价画面(&P)", [this] { PostToPage(WM_PANE_SHOW_REPORT); });
    AddItem(this, shift, u8"期权报价(&O)", [this] { PostToPage(WM_PANE_SHOW_TSTYLE); });
    AddItem(this, shift, u8"-");
    AddItem(this, shift, u8"闪电图(&T)", [this] { PostToPage(WM_PANE_SHOW_TICK); });
    AddItem(this, shift, u8"分时图(&M)", [this] { PostToPage(WM_PANE_SHOW_TREND); });
    AddItem(this, shift, u8"K线图(&K)", [this] { PostToPage(WM_PANE_SHOW_KLINE); });
    AddItem(this, shift, u8"-");
    AddItem(this, shift, u8"背景资料(&B)", [this] { PostToPage(WM_PANE_SHOW_F10); });
    AddItem(this, shift, u8"新闻画面(&N)", [this] { PostToPage(WM_PANE_SHOW_NEWS); });
    NMVCWeb = AddItem(this, shift, u8"Web页面(&W)", [this] { PostToPage(WM_PANE_SHOW_WEB); });
    AddItem(this, root, u8"-");
    // Zoomed is read when the item is clicked, so this one item serves both zoom and restore.
    NMVCZoom = AddItem(this, root, u8"放大          F7", [this] { PostToPage(Zoomed ? WM_PANE_RESTORE : WM_PANE_ZOOM); });
    NMVCZoom->Visible = false;
    TMenuItem* split = AddItem(this, root, u8"切分窗口(&D)");
    AddItem(this, split, u8"横切(&H)", [this] { PostToPage(WM_PANE_SPLIT_BELOW); });
    AddItem(this, split, u8"竖切(&V)", [this] { PostToPage(WM_PANE_SPLIT_RIGHT); });
    AddItem(this, root, u8"关闭窗口      Ctrl+F4", [this] { PostToPage(WM_PANE_CLOSE); });
    MVCPM1->OnPopup = [this](TObject*) { MenuPopup(); };
    SetPopupMenu(MVCPM1);
}

void TMultiViewChild::MenuPopup()
{
    NMVCZoom->SetCaption(Zoomed ? u8"还原"_gbk : u8"放大"_gbk);
    // Read at each popup, not once in BuildMenu; the web item shows only when the option is
    // exactly 1, and it defaults to 0.
    const bool web = ConfigureMgr::Instance()->GetInt(4, "Option", "EnableCreateWebPage", 0) == 1;
    NMVCWeb->Enabled = web;
    NMVCWeb->Visible = web;
}

// PostMessage returns at once, so a menu click is finished before the page handles a command that
// may close this pane.
void TMultiViewChild::PostToPage(UINT msg) { PostMessage(Page->Handle(), msg, 0, reinterpret_cast<LPARAM>(this)); }

void TMultiViewChild::ApplySettings()
{
    if (CmdBox) {
        // Redraw renders from the cached colours, so they have to be refreshed first.
        CmdBox->UpdateColors();
        CmdBox->Redraw();
    }
    Repaint();
}

void TMultiViewChild::SendInstrumentToTrade() { Frame()->SelectOrderInstrument(Attr.Instrument, 1); }

void TMultiViewChild::UpdateFrameTools() { Frame()->ReleasePeriodTools(); }

void TMultiViewChild::ToggleLinked()
{
    Linked = !Linked;
    if (Data)
        Data->Linked = Linked ? 1 : 0;
    if (!Linked)
        Frame()->UncheckLinkMenu();
}

void TMultiViewChild::ActivatePane()
{
    const int kind = Attr.ViewKind;
    // A click on the pane that is already active leaves the frame's tools alone: charts send their
    // instrument again, and charts and the ranking take the focus. A newly activated pane sets the
    // tools, and tables send their instrument as well as charts.
    if (Active) {
        if (IsChartKind(kind))
            SendInstrumentToTrade();
        if (IsChartKind(kind) || kind == VIEW_RANKING)
            SetFocus();
    } else {
        Page->SetActivePane(this);
        FrameServices* frame = Frame();
        frame->ShowToolGroup(0, kind == VIEW_KLINE);
        frame->ShowToolGroup(3, kind == VIEW_REPORT);
        frame->ShowToolGroup(2, IsTableKind(kind) || IsChartKind(kind));
        frame->ShowDrawingTools(kind == VIEW_KLINE);
        UpdateFrameTools();
        if (IsChartKind(kind) || IsTableKind(kind))
            SendInstrumentToTrade();
    }
    // A pane the user can click takes keys again, whatever left the flag set.
    KeyRoutingSuspended = 0;
}

void TMultiViewChild::OnFirstLayout()
{
    if (Initialized)
        return;
    // Set before the work below, so that another WM_PANE_INIT arriving during it does nothing.
    Initialized = true;
    Page->Update();
    for (int i = Page->Panes.GetSize() - 1; i >= 0; --i)
        if (Page->Panes.GetAt(i) != this)
            Page->Panes.GetAt(i)->Update();
    InitView();
    // Posted after InitView, so the frame handles it only once the view has been set up.
    if (HWND frame = Frame()->FrameWindow())
        PostMessage(frame, WM_FRAME_RESUBSCRIBE, 0, 0);
}

void TMultiViewChild::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case WM_MOUSEMOVE:
        if (!MouseTracking) {
            TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, Handle(), HOVER_DEFAULT};
            MouseTracking = TrackMouseEvent(&tme) != FALSE;
        }
        break;
    case WM_MOUSELEAVE: MouseTracking = false; break;
    case WM_LBUTTONDOWN: ActivatePane(); break;
    case WM_MOVE:
    case WM_SIZE:
        if (CmdBox) {
            // With the single zoom button StripWidth is 17: a client area 300 wide puts the strip
            // at x 283, and its 16 visible pixels leave one free at the right edge.
            RECT client;
            GetClientRect(Handle(), &client);
            CmdBox->MoveTo(client.right - CmdBox->StripWidth(), client.top + 1);
        }
        break;
    case WM_PANE_INIT:
        OnFirstLayout();
        return;
    default: break;
    }
    TForm::WndProc(m);
}

void TMultiViewChild::Paint()
{
    if (Attr.ViewKind != VIEW_EMPTY)
        return;
    HDC dc = Canvas()->Handle();
    const COLORREF back = ColorTable[kPageBackground];
    // The mask clears the high byte that the complement sets, as an explicit RGB COLORREF needs it
    // to be zero.
    const COLORREF text = (~back) & 0xFFFFFF;
    RECT client = ClientRect();
    HBRUSH brush = CreateSolidBrush(back);
    FillRect(dc, &client, brush);
    DeleteObject(brush);
    const std::string& hint = u8"点击鼠标右键，在弹出的菜单中指定窗口内容。"_gbk;
    // The text runs from x 15 to x 150 at most; a client area 120 wide gives a right edge of 90.
    // The first DrawText only measures and extends the bottom, which the second call and the
    // frame, 5 pixels further out, both depend on.
    RECT r{15, 15, client.right < 181 ? client.right - 30 : 150, 15};
    DrawText(dc, hint.c_str(), -1, &r, DT_WORDBREAK | DT_CALCRECT);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, text);
    DrawText(dc, hint.c_str(), -1, &r, DT_WORDBREAK);
    RECT frame{r.left - 5, r.top - 5, r.right + 5, r.bottom + 5};
    HBRUSH pen = CreateSolidBrush(text);
    FrameRect(dc, &frame, pen);
    DeleteObject(pen);
}

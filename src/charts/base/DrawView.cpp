/*
 * Runs the frame around a chart: the side panel with its quote page, grids and tabs, the context
 * menu, the command box and the cross-hair. The constructor creates controls and menu, loads the
 * instrument's settings and finishes with ApplySettings; InitView later needs the window handle,
 * attaches the resize and quote paint handlers and opens the gate that Paint tests. After that,
 * WndProc and Notify drive the view, turning window messages and quote changes into redraws. The
 * menu check N5 holds the wish for a side panel, while Panel1's visibility also depends on the
 * width. FormClose releases what was acquired, and the destructor copes with either state.
 */
#include "charts/base/DrawView.h"

#include "charts/trend/TickData.h"
#include "client/NormalClnt.h"
#include "controls/KestTabSet.h"
#include "foundation/ConfigureMgr.h"
#include "foundation/DisplaySettings.h"
#include "foundation/EMem.h"
#include "foundation/HotKey.h"
#include "foundation/UserMessages.h"
#include "marketdata/Blocks.h"
#include "marketdata/DataAgent.h"
#include "marketdata/DataAccess.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "options/DataCenter.h"
#include "options/OptionsCalculator.h"
#include "options/OptionsDataCenter.h"
#include "options/CalcCenter.h"
#include "pages/FrameServices.h"
#include "pages/MVCmdBox.h"
#include "pages/PaneData.h"
#include "platform/Clipboard.h"
#include "platform/Ini.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

// Sort column and direction for OptionListLess, kept global because the comparator is a plain
// function with no view to ask. A change shows up at the next sort, not at once.
OptionListOrder SharedOptionOrder;

namespace {

constexpr uint8_t kDefUi = 6;
constexpr int kBigRowCapacity = 1024;
constexpr int kMaxCollected = 256;

int ReadDefUi(const char* section, const char* key)
{
    return ConfigureMgr::Instance()->GetInt(kDefUi, section, key, 0);
}

TMenuItem* AddItem(TComponent* owner, TMenuItem* parent, const char8_t* caption, TNotifyEvent click = nullptr)
{
    auto* item = new TMenuItem(owner);
    item->SetCaption(GbkLiteral(caption));
    item->OnClick = std::move(click);
    parent->Add(item);
    return item;
}

// Gives null for an invalid handle or a market index outside the table, and passes on a null table
// slot, so callers must test the result before reading quotes.
TMarketData* MarketOf(STKPTR p) { return p.IsValid() && p.market < MarketCount ? Markets[p.market] : nullptr; }

// Blanks and tabs are stripped first and the byte limit is applied afterwards, so leading spaces
// don't use up the limit. Text made of blanks alone gives an empty string.
std::string Trimmed(const std::string& s, size_t limit)
{
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    std::string t = s.substr(b, s.find_last_not_of(" \t") - b + 1);
    return t.substr(0, limit);
}

// A positive, finite number; else the fallback (a damaged setting stays neutral).
double PositiveNumber(const std::string& text, double fallback)
{
    // strtod stops at the first character it can't use, so "0.5x" still counts as 0.5. When
    // nothing was read, end stays at the start of the text and the fallback is returned, as it is
    // for zero, negative, infinite and NaN values.
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    return end != text.c_str() && std::isfinite(v) && v > 0 ? v : fallback;
}

// The cast yields null when calculator 1 is absent or of another type; the callers here check for
// that and carry on without option data.
OptionsCalculator* Calculator()
{
    return dynamic_cast<OptionsCalculator*>(CalcCenter::Instance()->GetCalculator(1));
}


}  // namespace

// The first table entry with the command wins. An empty result means that no key is assigned,
// which UpdateMenuHotkeys relies on.
std::string TDrawView::CommandKeyText(int command)
{
    for (const HotKeyEntry& e : HotKeyTable)
        if (e.command == command)
            return FormatHotkey(e);
    return {};
}

// Strict ordering for std::sort over option handles. It reads live quotes, so a sorted list can go
// out of order with the next price, and Notify therefore sorts again.
bool OptionListLess(const STKPTR& a, const STKPTR& b)
{
    const NameTableEntry* ea = InstrumentEntry(a);
    const NameTableEntry* eb = InstrumentEntry(b);
    TMarketData* ma = MarketOf(a);
    TMarketData* mb = MarketOf(b);
    const bool okA = ea && ma && ma->quotes, okB = eb && mb && mb->quotes;
    // Options without a record go last; ties keep the handle order.
    if (!okA || !okB)
        return okA != okB ? okA : a < b;
    const bool up = SharedOptionOrder.ascending;
    const int32_t la = ma->quotes[a.index].last, lb = mb->quotes[b.index].last;
    const int32_t pa = GetPrevPrice(ea), pb = GetPrevPrice(eb);
    // Only the compared value follows the sort direction. Equal values fall back to ascending
    // handle order both ways, so rows with the same price don't swap places between two sorts.
    auto ordered = [&](auto x, auto y) {
        if (x != y)
            return up ? x < y : x > y;
        return a < b;
    };
    switch (SharedOptionOrder.column) {
    case 1:
        // A last price of 0 can't be ranked, so such options go below the priced ones whether the
        // sort is ascending or descending; two of them compare by handle.
        if (la == 0 || lb == 0)
            return la != 0 && lb == 0 ? true : (la == 0 && lb == 0 ? a < b : false);
        return ordered(la, lb);
    case 2:
    case 3: {
        // Change and relative change need both a last and a previous price. Testing for zero here
        // also keeps the division below from dividing by zero.
        const bool za = la == 0 || pa == 0, zb = lb == 0 || pb == 0;
        if (za || zb)
            return !za && zb ? true : (za && zb ? a < b : false);
        // Column 2 ranks by absolute change, column 3 by change relative to the previous price.
        // With last 110 and previous 100 the keys are 10 and 0.1. The widening to 64 bits keeps
        // the first difference from overflowing.
        if (SharedOptionOrder.column == 2)
            return ordered(int64_t(la) - pa, int64_t(lb) - pb);
        return ordered(double(la - pa) / pa, double(lb - pb) / pb);
    }
    // Any other column sorts by name: the calculator's short name, or the plain code when there is
    // no calculator.
    default: {
        OptionsCalculator* calc = Calculator();
        const std::string na = calc ? calc->GetShortName(a) : std::string(ea->code);
        const std::string nb = calc ? calc->GetShortName(b) : std::string(eb->code);
        return ordered(na, nb);
    }
    }
}

// --- construction ---------------------------------------------------------------

TDrawView::TDrawView(TMultiViewMain* page, VIEW_ATTR_15* attr, MVCDATA_16* data, ViewHistory* history, PaneNode* node)
    : TChildView(page, attr, data, history, node)
{
    // Controls and menu must exist before anything else here, since the lines below write to
    // Panel1, N5 and the grids.
    BuildControls();
    BuildMenu();
    ReadBigVolume();
    VolLimit = ReadDefUi("PVStatistic", "VolLimit");
    TimeLimit = ReadDefUi("PVStatistic", "TimeLimit");
    TimeParam1 = ReadDefUi("PVStatistic", "TimeParam1");
    TimeParam2 = ReadDefUi("PVStatistic", "TimeParam2");
    bigRows = static_cast<int*>(EMemAlloc(sizeof(int) * kBigRowCapacity));
    // The capacity follows the allocation: if that fails it is 0, so the pair never promises room
    // that isn't there.
    bigRowCapacity = bigRows ? kBigRowCapacity : 0;

    // The saved flag sets the panel's visibility, and the menu check is copied from it. StoreState
    // writes the check back to the same field.
    Panel1->SetVisible(Data->ShowInfo != 0);
    N5->SetChecked(Panel1->Visible());
    StringGrid1->SetRowCount(2);
    StringGrid1->SetRow(1);
    StringGrid2->SetRowCount(2);
    StringGrid2->SetFixedRows(1);
    StringGrid2->SetRow(1);
    handCursor = LoadCursor(nullptr, IDC_HAND);
    crossRect = ClientRect();

    // The handlers are attached after the grids got their first rows and selection, so that setup
    // doesn't run them. OnResize and the quote page's OnPaint are left for InitView.
    MsgPage->OnMouseMove = Bind(this, &TDrawView::MsgPageMouseMove);
    MsgPage->OnMouseDown = Bind(this, &TDrawView::MsgPageMouseDown);
    MsgPage->OnDblClick = Bind(this, &TDrawView::MsgPageDblClick);
    StringGrid1->OnDrawCell = Bind(this, &TDrawView::StringGrid1DrawCell);
    StringGrid1->OnDblClick = Bind(this, &TDrawView::StringGrid1DblClick);
    StringGrid1->OnSelectCell = Bind(this, &TDrawView::StringGrid1SelectCell);
    StringGrid1->OnTopLeftChanged = Bind(this, &TDrawView::StringGrid1TopLeftChanged);
    StringGrid1->OnMouseDown = Bind(this, &TDrawView::StringGrid1MouseDown);
    Panel1->OnResize = Bind(this, &TDrawView::Panel1Resize);
    TabChooser->OnChange = Bind(this, &TDrawView::TabChooserChange);
    PriceVolume->OnPaint = Bind(this, &TDrawView::PriceVolumePaint);
    PaintBox1->OnPaint = Bind(this, &TDrawView::PaintBox1Paint);
    PriceVolume->OnMouseMove = Bind(this, &TDrawView::PriceVolumeMouseMove);
    PriceVolume->OnMouseDown = Bind(this, &TDrawView::PriceVolumeMouseDown);
    TabChooser->OnDrawBackGround = Bind(this, &TDrawView::TabChooserDrawBackGround);
    TabChooser->OnDrawItem = Bind(this, &TDrawView::TabChooserDrawItem);
    TabChooser->OnLButtonDown = Bind(this, &TDrawView::TabChooserLButtonDown);
    StringGrid2->OnDrawCell = Bind(this, &TDrawView::StringGrid2DrawCell);
    StringGrid2->OnDblClick = Bind(this, &TDrawView::StringGrid2DblClick);
    StringGrid2->OnMouseDown = Bind(this, &TDrawView::StringGrid2MouseDown);
    StringGrid2->OnSelectCell = Bind(this, &TDrawView::StringGrid2SelectCell);
    StringGrid2->OnTopLeftChanged = Bind(this, &TDrawView::StringGrid2TopLeftChanged);
    // The properties have to be loaded before the detail items and the panel side are taken from
    // Attr. Bit 4 of Property puts the panel on the left, otherwise it sits on the right.
    Attr.LoadProperty();
    LoadDetailItemsOf(Attr.Instrument.ToInt(), Attr.DetailItems, false);
    LoadTradeMarks();
    Panel1->SetAlign((Attr.Property & 4) ? alLeft : alRight);
    BuildOptionList();
    BuildSidePanelTabs(true);
    ApplySettings();
}

TDrawView::~TDrawView()
{
    // Cancelled first, so that no pending frame draw can reach the members freed below. FormClose
    // sets the pointers to null after freeing them, so a closed view isn't freed twice here.
    frameDraw.Cancel();
    if (bigRows) {
        EMemFree(bigRows);
        bigRows = nullptr;
    }
    delete cmdBox;
    cmdBox = nullptr;
}

void TDrawView::BuildControls()
{
    SetColor(clBlack);
    WatchPage = new TPanel(this);
    WatchPage->SetParent(this);
    WatchPage->SetBounds(2, 4, 49, 189);
    WatchPage->SetVisible(false);

    Panel1 = new TPanel(this);
    Panel1->SetParent(this);
    // Only a starting width; ApplySettings replaces it with one computed from the fonts before the
    // constructor ends.
    Panel1->SetWidth(162);
    Panel1->SetAlign(alRight);
    Panel1->BevelOuter = bvNone;
    Panel1->SetVisible(false);
    Panel1->OnClick = [this](TObject*) { ActivatePane(); };

    TabChooser = new TKestTabSet(this);
    TabChooser->SetParent(Panel1);
    TabChooser->SetAlign(alBottom);
    TabChooser->SetHeight(16);
    MsgPage = new TPaintBox(this);
    MsgPage->SetParent(Panel1);
    MsgPage->SetAlign(alTop);
    MsgPage->SetHeight(45);
    MsgPage->Opaque = true; // PaintQuotePage copies the whole page image
    PriceVolume = new TPaintBox(this);
    PriceVolume->SetParent(Panel1);
    PriceVolume->SetAlign(alTop);
    PriceVolume->SetVisible(false);
    PaintBox1 = new TPaintBox(this);
    PaintBox1->SetParent(Panel1);
    PaintBox1->SetVisible(false);
    StringGrid1 = new TStringGrid(this);
    StringGrid1->SetParent(Panel1);
    StringGrid1->SetColCount(2);
    StringGrid1->SetFixedCols(0);
    StringGrid1->SetFixedRows(0);
    StringGrid1->ScrollBars = ssNone;
    StringGrid1->Options = goRowSelect;
    StringGrid1->DefaultDrawing = false; // the charts draw their own cells
    StringGrid1->GridLineWidth = 0;
    StringGrid2 = new TStringGrid(this);
    StringGrid2->SetParent(Panel1);
    StringGrid2->SetColCount(4);
    StringGrid2->SetFixedCols(0);
    StringGrid2->ScrollBars = ssVertical;
    StringGrid2->Options = goRowSelect | goThumbTracking;
    StringGrid2->DefaultDrawing = false;
    StringGrid2->GridLineWidth = 0;
    StringGrid2->SetVisible(false);
}

void TDrawView::BuildMenu()
{
    PopupMenu1 = new TPopupMenu(this);
    // The menu doesn't open by itself, because WndProc opens it through FormContextPopup after the
    // mouse-up handlers have run.
    PopupMenu1->AutoPopup = false;
    PopupMenu1->OnPopup = [this](TObject*) { PopupMenu1Popup(); };
    TMenuItem* root = PopupMenu1->Items();
    // Key names in these captions are defaults. UpdateMenuHotkeys rewrites eight of the items from
    // the hot key table; the others, such as Back, keep the text given here.
    Back = AddItem(this, root, u8"后退          ESC", Bind(this, &TDrawView::BackClick));
    Changeform = AddItem(this, root, u8"变换画面(&G)");
    Repfm = AddItem(this, Changeform, u8"报价画面(&P)", Bind(this, &TDrawView::RepfmClick));
    TstlReptfm1 = AddItem(this, Changeform, u8"期权报价(&O)", [this](TObject*) { PaneCommand(WM_PANE_SHOW_TSTYLE); });
    Tickfm = AddItem(this, root, u8"闪电图        0", [this](TObject*) { PaneCommand(WM_PANE_SHOW_TICK); });
    Minfm = AddItem(this, root, u8"分时图(&M)", [this](TObject*) { PaneCommand(WM_PANE_SHOW_TREND); });
    Minfm->SetTag(1);
    Keckfm = AddItem(this, root, u8"K线图         F5", [this](TObject*) { PaneCommand(WM_PANE_SHOW_KLINE); });
    Newsfm = AddItem(this, root, u8"新闻资讯      F9", [this](TObject*) { PaneCommand(WM_PANE_SHOW_NEWS); });
    AddItem(this, root, u8"-");
    Detailfm = AddItem(this, root, u8"成交报表      F1", [this](TObject*) { SwitchBottomPage(28); });
    Barfm = AddItem(this, root, u8"价量分布      F2", [this](TObject*) { SwitchBottomPage(30); });
    N2 = AddItem(this, root, u8"变更商品(&T)", Bind(this, &TDrawView::N2Click));
    AddBk = AddItem(this, root, u8"加入自选      Ctrl+Z");
    A2 = AddItem(this, root, u8"加入预警(&A)", Bind(this, &TDrawView::A2Click));
    AddItem(this, root, u8"-");
    Nanaly = AddItem(this, root, u8"技术分析(&R)");
    N3 = AddItem(this, Nanaly, u8"变更参数(&P)");
    N3->Enabled = false;
    N6 = AddItem(this, root, u8"视图组合(&N)");
    TMenuItem** combos[] = {&N7, &N8, &N9, &N10};
    static const char8_t* const kCombos[] = {u8"一图组合(&1)", u8"二图组合(&2)", u8"三图组合(&3)", u8"四图组合(&4)"};
    // The four items form one radio group, and each carries its number of charts as tag: the first
    // gets 1, the last 4. N9, the one checked at the start, has tag 3.
    for (int i = 0; i < 4; ++i) {
        TMenuItem* item = *combos[i] = AddItem(this, N6, kCombos[i]);
        item->RadioItem = true;
        item->GroupIndex = 1;
        item->SetTag(i + 1);
    }
    N9->SetChecked(true);
    AddItem(this, root, u8"-");
    N5 = AddItem(this, root, u8"信息窗口      Ctrl+L", Bind(this, &TDrawView::N5Click));
    dadantiqu = AddItem(this, root, u8"大单提取(&F)", Bind(this, &TDrawView::dadantiquClick));
    AddItem(this, root, u8"-");
    NSync = AddItem(this, root, u8"联动(&S)", Bind(this, &TDrawView::NSyncClick));
    prt = AddItem(this, root, u8"打印(&P)", [this](TObject*) { Print(); });
    prt->Visible = false;
    NProperty = AddItem(this, root, u8"属性(&O)");
}

void TDrawView::ReadBigVolume()
{
    // The threshold stands only while the filter is switched on.
    bigVol = ReadDefUi("UI", "BVEnabled");
    // bigVol first holds the switch and is then overwritten by the threshold, so 0 means that the
    // filter is off. LoadInstrumentParams calls this again, which picks up a changed setting.
    if (bigVol != 0)
        bigVol = ReadDefUi("UI", "BigVol");
}

// --- view operations ---------------------------------------------------------------

void TDrawView::InitView()
{
    // InitView may run more than once: the drop target and the command box are made only when
    // missing, while colours, position and handlers are renewed each time. FormClose revokes the
    // registration.
    if (!dropTarget) {
        TextDropTarget target;
        target.CanDrop = [](const AnsiString& text, POINT) { return DropTextAcceptable(text); };
        target.Drop = [this](const AnsiString& text, POINT at) { HandOverDrop(text, at); };
        RegisterTextDropTarget(Handle(), target);
        dropTarget = true;
    }
    if (!cmdBox) {
        // The K-line view gets two more commands than the other kinds, period and gap. The count
        // passed along must match the length of the array.
        static const int kKLine[] = {CMD_PERIOD, CMD_GAP, CMD_LEFT, CMD_RIGHT, CMD_INFO};
        static const int kTrend[] = {CMD_LEFT, CMD_RIGHT, CMD_INFO};
        cmdBox = Attr.ViewKind == VIEW_KLINE ? new TMVCmdBox(this, kKLine, 5) : new TMVCmdBox(this, kTrend, 3);
    }
    cmdBox->UpdateColors();
    PlaceCommandBox();
    cmdBox->Redraw();
    // Set after the command box exists and has its place; until then Paint returns at once.
    initialized_ = true;
    OnResize = Bind(this, &TDrawView::FormResize);
    MsgPage->OnPaint = Bind(this, &TDrawView::MsgPagePaint);
    FillDetailGrid(true);
    StringGrid1->Invalidate();
    StringGrid2->Invalidate();
}

// Measures the digit 0 in one view font and a Chinese character in another, in pixels.
// ApplySettings builds the panel width from these two sizes.
void TDrawView::MeasureViewFonts(SIZE& digit, SIZE& wide)
{
    HDC dc = GetDC(Handle());
    HGDIOBJ old = SelectObject(dc, ViewFonts[2]);
    GetTextExtentPoint32(dc, "0", 1, &digit);
    SelectObject(dc, ViewFonts[1]);
    const std::string glyph = u8"芝"_gbk;
    GetTextExtentPoint32(dc, glyph.c_str(), static_cast<int>(glyph.size()), &wide);
    // The former font goes back in before the release, so the shared view font isn't left selected
    // in a context that is given away.
    SelectObject(dc, old);
    ReleaseDC(Handle(), dc);
}

void TDrawView::ApplySettings()
{
    SIZE zero{}, wide{};
    MeasureViewFonts(zero, wide);
    const int d = zero.cx, c = wide.cx;

    SetColor(static_cast<TColor>(ColorTable[0]));
    Panel1->SetColor(static_cast<TColor>(ColorTable[0]));
    StringGrid1->SetColor(static_cast<TColor>(ColorTable[0]));
    StringGrid1->FixedColor = static_cast<TColor>(ColorTable[0]);
    StringGrid2->SetColor(static_cast<TColor>(ColorTable[0]));
    StringGrid2->FixedColor = static_cast<TColor>(ColorTable[0]);
    // The width is a sum of text columns, each as wide as the larger of its digits or its Chinese
    // characters, plus margins. With a digit of 8 and a character of 16 pixels: 48 + 48 + 80 + 32
    // + 40 + 2 = 250.
    Panel1->SetWidth(std::max(5 * d, 3 * c) + std::max(6 * d, 2 * c) + 2 * std::max(5 * d, 2 * c) + 2 * c + 5 * d + 2);
    // The grids' rows and columns follow the new fonts and panel width.
    FillDetailGrid(true);
    StringGrid1->Invalidate();
    StringGrid2->Invalidate();
    ArrangeOptionGrid();
    MsgPage->Invalidate();
    PriceVolume->Invalidate();
    TabChooser->Invalidate();
    // The constructor calls this before InitView has made the command box, hence the test.
    if (cmdBox) {
        cmdBox->UpdateColors();
        cmdBox->Redraw();
    }
    TChildView::ApplySettings();
}

int TDrawView::Notify(int kind, STKPTR instrument, int a, intptr_t b)
{
    if (kind != NOTIFY_QUOTE)
        return 1;
    const uint32_t flags = static_cast<uint32_t>(b);
    OptionsCalculator* calc = Calculator();
    bool factsDone = false;
    // The facts box is repainted in two cases: the shown instrument is itself an option and flag
    // 0x10000 is set, or, further down, its underlying changed with flag 1. factsDone keeps one
    // notification from asking twice.
    if (calc && calc->IsOption(instrument) && instrument == Attr.Instrument && (flags & 0x10000)) {
        PaintBox1->Invalidate();
        factsDone = true;
    }
    if (!factsDone && calc && (flags & 1) && calc->HasOptions(instrument)) {
        const NameTableEntry* under = calc->GetUnderlying(Attr.Instrument);
        if (under && STKPTR(*under) == instrument)
            PaintBox1->Invalidate();
    }
    if (StringGrid2->Visible()) {
        // While the option grid is visible, the list is sorted on every quote notification,
        // whichever instrument it names, because the sort keys are live prices. The repaint is
        // narrower: the instrument must be in the list and flag 1 or 0x800 set.
        std::sort(optionList.begin(), optionList.end(), OptionListLess);
        if ((flags & (1u | 0x800u)) && std::find(optionList.begin(), optionList.end(), instrument) != optionList.end())
            StringGrid2->Invalidate();
    }
    return 1;
}

void TDrawView::CollectInstruments(EArray<STKMS>* list)
{
    // A list that already holds 256 or more entries is left as it is.
    if (!list || list->GetSize() >= kMaxCollected)
        return;
    // The caller's list may already have entries from elsewhere, so each handle is compared with
    // all of them and added only when new.
    auto addUnique = [list](STKPTR p) {
        const STKMS m(p);
        for (int i = list->GetSize() - 1; i >= 0; --i)
            if (list->GetData()[i] == m)
                return;
        list->Add(m);
    };
    // Instruments in groups the user has no right to are left out, and the same test applies to
    // the underlying below.
    for (STKPTR p : optionList)
        if (HasGroupRight(p.market, p.group))
            addUnique(p);
    if (OptionsCalculator* calc = Calculator())
        if (const NameTableEntry* under = calc->GetUnderlying(Attr.Instrument)) {
            const STKPTR u(*under);
            if (HasGroupRight(u.market, u.group))
                addUnique(u);
        }
}

void TDrawView::UpdateMenuHotkeys()
{
    struct Row {
        TMenuItem* item;
        int command;
        const char8_t* format;
    } rows[] = {
        {Tickfm, 1, u8"闪电图        %s"}, {Keckfm, 36, u8"K线图         %s"}, {Newsfm, 44, u8"新闻资讯      %s"},
        {Detailfm, 28, u8"成交报表      %s"}, {Barfm, 30, u8"价量分布      %s"}, {AddBk, 65, u8"加入自选      %s"},
        {A2, 81, u8"加入预警      %s"}, {N5, 66, u8"信息窗口      %s"},
    };
    for (const Row& r : rows) {
        const std::string key = CommandKeyText(r.command);
        // Without an assigned key, this item falls back to a caption with its own menu letter. The
        // other items just end in blanks.
        if (r.item == A2 && key.empty()) {
            A2->SetCaption(u8"加入预警(&A)"_gbk);
            continue;
        }
        char caption[64];
        // The caption serves as the format, so it must contain exactly one %s. Longer results are
        // cut to fit the 64-byte buffer.
        std::snprintf(caption, sizeof caption, GbkLiteral(r.format).c_str(), key.c_str());
        r.item->SetCaption(caption);
    }
    TChildView::UpdateMenuHotkeys();
}

// Saves the check rather than the panel's visibility: FormResize hides the panel in a narrow pane,
// and that must not be stored as the user's choice.
void TDrawView::StoreState(MVCDATA_16& data) { data.ShowInfo = N5->Checked() ? 1 : 0; }

void TDrawView::ShowContextMenu(int x, int y) { PopupMenu1->Popup(x, y); }

void TDrawView::FormContextPopup(TObject*, POINT mousePos, bool& handled)
{
    handled = true;
    // The position arrives in client coordinates, while the menu opens at a screen position.
    const POINT at = ClientToScreen(mousePos);
    ShowContextMenu(at.x, at.y);
}

void TDrawView::SaveBlockNames()
{
    // Searches from the newest history entry back to the last report view and remembers its blocks
    // by name, so ResolveNames can find them again whatever ids they have by then. Without a
    // report entry, the names saved before stay.
    for (int i = History->GetSize() - 1; i >= 0; --i) {
        const VIEW_ATTR_15& entry = History->GetData()[i];
        if (entry.ViewKind != VIEW_REPORT)
            continue;
        savedBlockNames.clear();
        savedCurrentBlock.clear();
        for (int k = 0; k < entry.BlockCount && k < kMaxViewBlocks; ++k)
            if (const BlockRecord* block = TBlockGroup::GetBlock(entry.Blocks[k])) {
                savedBlockNames.emplace_back(block->name);
                if (entry.Blocks[k] == entry.CurrentBlock)
                    savedCurrentBlock = block->name;
            }
        return;
    }
}

void TDrawView::ResolveNames()
{
    for (int i = History->GetSize() - 1; i >= 0; --i) {
        VIEW_ATTR_15& entry = History->GetData()[i];
        if (entry.ViewKind != VIEW_REPORT)
            continue;
        int found = 0;
        // Names that can't be found are skipped and the rest move up. If A, B and C were saved and
        // B is gone, slots 0 and 1 hold A and C and the count becomes 2.
        for (const std::string& name : savedBlockNames) {
            const BlockRecord* block = TBlockGroup::FindBlockByName(name.c_str());
            if (!block || name != block->name || found >= kMaxViewBlocks)
                continue;
            const uint16_t id = static_cast<uint16_t>(block->id);
            // The history entry, the view's attributes and the pane data each hold a copy of the
            // block list, so all three are written together.
            entry.Blocks[found] = Attr.Blocks[found] = Data->Blocks[found] = id;
            if (name == savedCurrentBlock)
                entry.CurrentBlock = Attr.CurrentBlock = Data->CurrentBlock = id;
            ++found;
        }
        // If not one name was found, the old count stays along with the old ids.
        if (found > 0)
            entry.BlockCount = Attr.BlockCount = Data->BlockCount = found;
        return;
    }
}

// --- per instrument ------------------------------------------------------------------

void TDrawView::LoadInstrumentParams()
{
    LoadTradeMarks();
    // Conversion is switched off only when the instrument really changed, so reloading the same
    // one keeps the user's setting.
    if (!(Attr.Instrument == paramsInstrument))
        conversionOn = false;
    paramsInstrument = Attr.Instrument;
    // Neutral values come first: without a usable configuration line, prices are multiplied by 1
    // and both currency names are empty.
    conversionFactor = 1.0;
    nativeCurrency[0] = convertedCurrency[0] = 0;
    const TMarketData* m = MarketOf(Attr.Instrument);
    const NameTableEntry* e = InstrumentEntry(Attr.Instrument);
    if (m && e && m->info.type == 4) {
        char line[129] = {};
        GetPrivateProfileString("PARAM", e->code, "", line, sizeof line, "..\\cfg\\forfur.ini");
        if (line[0]) {
            std::vector<std::string> fields;
            std::string text = line;
            size_t at = 0;
            // Five fields are always produced. After the last bar the position stays at the end of
            // the text, so missing fields come out empty: "100|USD" gives "100", "USD" and three
            // empty strings.
            for (int i = 0; i < 5; ++i) {
                const size_t bar = text.find('|', at);
                fields.push_back(Trimmed(text.substr(at, bar == std::string::npos ? std::string::npos : bar - at), 31));
                at = bar == std::string::npos ? text.size() : bar + 1;
            }
            // The fields are multiplier, native currency, converted currency, decimals and the key
            // of the exchange rate. For "100|USD|CNY|2|USDCNY" and a stored rate of 7.2, the
            // factor is 7.2 * 100 = 720, shown with 2 decimals.
            const double multiplier = PositiveNumber(fields[0], 1.0);
            std::snprintf(nativeCurrency, sizeof nativeCurrency, "%s", fields[1].c_str());
            std::snprintf(convertedCurrency, sizeof convertedCurrency, "%s", fields[2].c_str());
            // Text that isn't a number gives 0 decimals, and 12 becomes 8.
            conversionDecimals = std::clamp(std::atoi(fields[3].c_str()), 0, 8);
            char rate[64] = {};
            GetPrivateProfileString("FOREX", fields[4].c_str(), "1", rate, sizeof rate, "..\\cfg\\forex.ini");
            conversionFactor = PositiveNumber(rate, 1.0) * multiplier;
        }
    }
    ReadBigVolume();
}

void TDrawView::LoadTradeMarks()
{
    // Cleared before any early return, so marks of the previous instrument can't remain on the
    // chart.
    std::memset(positionMarks, 0, sizeof positionMarks);
    std::memset(orderMarks, 0, sizeof orderMarks);
    const TMarketData* m = MarketOf(Attr.Instrument);
    if (!m || !m->IsTradeCodeGroup(Attr.Instrument.group))
        return;
    const TradeCodeEntry* trade = GetTradeCode(Attr.Instrument);
    if (!trade || !trade->code[0])
        return;
    // The length is bounded by the field size, because a code that fills the whole field has no
    // terminating zero.
    const std::string code(trade->code, strnlen(trade->code, sizeof trade->code));
    // Two exchanges also trade a six-character code without its third character.
    std::string second;
    if ((m->info.id == 2200 || m->info.id == 2201) && code.size() == 6)
        second = code.substr(0, 2) + code.substr(3);
    Frame()->GetTradeMarks(code.c_str(), second.c_str(), positionMarks, 4, orderMarks, 4, Attr.Instrument);
}

// --- layout ------------------------------------------------------------------------

bool TDrawView::SidePanelShown() const { return Panel1->Visible(); }

// CmdBox and cmdBox are two different members. This is the width of CmdBox, which PlaceCommandBox
// keeps free at the right edge, or 0 when there is none.
int TDrawView::PaneStripWidth() const { return CmdBox ? CmdBox->StripWidth() : 0; }

void TDrawView::PlaceCommandBox()
{
    if (!cmdBox)
        return;
    const RECT client = ClientRect();
    int x;
    // With a panel on the right, the box stands just left of it with one pixel between: panel at
    // 550 and a strip of 60 give 489. Otherwise it goes to the right edge: 800 - 40 - 60 - 3 = 697
    // for a CmdBox strip of 40.
    if (Panel1->Visible() && Panel1->Align() != alLeft)
        x = Panel1->Left() - cmdBox->StripWidth() - 1;
    else
        x = client.right - PaneStripWidth() - cmdBox->StripWidth() - 3;
    cmdBox->MoveTo(x, client.top + 1);
}

void TDrawView::FormResize(TObject*)
{
    crossRect = ClientRect();
    const int width = crossRect.right - crossRect.left;
    // The panel needs more than 100 pixels beside it. With a panel of 250 pixels, a pane of 351
    // shows it and one of 350 hides it.
    if (N5->Checked() && !Panel1->Visible() && width > Panel1->Width() + 100)
        Panel1->SetVisible(true);
    else if (width <= Panel1->Width() + 100 && Panel1->Visible())
        Panel1->SetVisible(false); // the check stays: the panel returns when the pane widens
    PriceVolume->SetHeight(Panel1->Height() - TabChooser->Height());
    PlaceCommandBox();
    if (Panel1->Height() < quotePageHeight)
        MsgPage->Invalidate();
}

void TDrawView::N5Click(TObject*)
{
    N5->SetChecked(!N5->Checked());
    Panel1->SetVisible(N5->Checked());
    // Has to follow the visibility change, since the box is placed according to whether the panel
    // is shown.
    PlaceCommandBox();
    InfoPanelToggled();
    Invalidate();
}

void TDrawView::NSyncClick(TObject*)
{
    ToggleLinked();
    // The check is taken from Linked after the toggle, so it shows the state that actually
    // resulted.
    NSync->SetChecked(Linked);
}

BOOL TDrawView::ConfineCursorXY(TControl* control, int left, int top, int right, int bottom)
{
    // ClipCursor works in screen coordinates. The limit holds for the whole desktop until it is
    // lifted, which ConfineCursor does when given a null rectangle, so each confinement needs that
    // second call.
    const POINT a = control->ClientToScreen(POINT{left, top});
    const POINT b = control->ClientToScreen(POINT{right, bottom});
    const RECT r{a.x, a.y, b.x, b.y};
    return ClipCursor(&r);
}

BOOL TDrawView::ConfineCursor(TControl* control, const RECT* rect)
{
    if (!rect)
        return ClipCursor(nullptr);
    return ConfineCursorXY(control, rect->left, rect->top, rect->right, rect->bottom);
}

// --- cross-hair --------------------------------------------------------------------

namespace {
// Counts all four edges as inside, unlike PtInRect, which leaves out the right and bottom ones.
bool Inside(const RECT& r, POINT p) { return r.left <= p.x && p.x <= r.right && r.top <= p.y && p.y <= r.bottom; }
}  // namespace

void TDrawView::DrawCrossCursor(int, int x, int y, bool noErase)
{
    HDC dc = GetDC(Handle());
    HPEN pen = CreatePen(PS_SOLID, 1, ColorTable[15]);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // In XOR mode, drawing the same line twice restores the pixels, so the old cross is removed by
    // drawing it again. noErase skips that step when no cross is on the screen, where it would
    // leave one behind.
    const int oldRop = SetROP2(dc, R2_XORPEN);
    auto cross = [&](POINT p) {
        MoveToEx(dc, crossRect.left, p.y, nullptr);
        LineTo(dc, crossRect.right, p.y);
        MoveToEx(dc, p.x, crossRect.top, nullptr);
        LineTo(dc, p.x, crossRect.bottom);
    };
    if (!noErase && Inside(crossRect, lastCross))
        cross(lastCross);
    const POINT now{x, y};
    if (Inside(crossRect, now))
        cross(now);
    // Remembered even when it lies outside the rectangle; the test above then skips erasing a
    // cross that was never drawn.
    lastCross = now;
    SetROP2(dc, oldRop);
    // The pen must be out of the context before it is deleted, as a selected GDI object can't be
    // deleted properly.
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    ReleaseDC(Handle(), dc);
}

void TDrawView::EraseCrossCursor(int)
{
    if (!crossDrawn)
        return;
    // Draws over the cross at the last mouse position, with noErase set so that it is drawn once
    // and not twice. Clearing crossDrawn tells the next MouseMove that there is nothing to undo.
    DrawCrossCursor(0, lastMouse.x, lastMouse.y, true);
    crossDrawn = false;
}

void TDrawView::MouseMove(TShiftState shift, int x, int y)
{
    lastMouse = POINT{x, y};
    // A move message without a change of position is ignored, which saves a needless erase and
    // redraw.
    if (crossTracking && mouseInside && (x != lastCross.x || y != lastCross.y)) {
        DrawCrossCursor(0, x, y, !crossDrawn);
        crossDrawn = true;
    }
    TChildView::MouseMove(shift, x, y);
}

void TDrawView::Paint()
{
    if (!initialized_)
        return;
    EraseCrossCursor(0);
}


// --- text in a cell ------------------------------------------------------------------

void TDrawView::DrawCellText(HDC dc, const RECT& rect, const char* text, int alignment)
{
    const int n = static_cast<int>(std::strlen(text));
    SIZE size{};
    GetTextExtentPoint32(dc, text, n, &size);
    const int y = rect.top + ((rect.bottom - rect.top) - size.cy) / 2;
    int offset;
    // Alignment 0 centres, 2 aligns right with a margin of 2 pixels, and any other value aligns
    // left at 5. In a cell 60 wide, text of 50 starts at 5 when centred and at 8 when
    // right-aligned.
    if (alignment == 0)
        offset = ((rect.right - rect.left) - size.cx) / 2;
    else if (alignment == 2)
        offset = (rect.right - rect.left) - size.cx - 2;
    else
        offset = 5;
    // Centred or right-aligned text that is too wide becomes "***", since a number with digits cut
    // off would read as another value. Left-aligned text isn't checked.
    if (offset < 0 && (alignment == 0 || alignment == 2)) {
        TextOut(dc, rect.left, y, "***", 3);
        return;
    }
    TextOut(dc, rect.left + offset, y, text, n);
}

// --- side panel -----------------------------------------------------------------------

void TDrawView::ScrollSideGrids()
{
    if (!Panel1->Visible() || StringGrid1->Height() < 1)
        return;
    const int rows = StringGrid1->RowCount();
    // At a height of 200 and rows of 18, 11 rows fit. With 40 rows, none fixed, the top row
    // becomes 29 and row 39 is selected, so the newest end of the grid is in view.
    int visible = std::clamp(StringGrid1->Height() / std::max(1, StringGrid1->DefaultRowHeight()), 1, rows);
    visible -= StringGrid1->FixedRows();
    // Takes the scroll handler off while the code itself scrolls and puts it back afterwards, so
    // that moving the grid here isn't handled like scrolling by the user.
    auto detached = [](TStringGrid* grid, auto&& body) {
        TNotifyEvent saved = grid->OnTopLeftChanged;
        grid->OnTopLeftChanged = nullptr;
        body();
        grid->OnTopLeftChanged = saved;
    };
    // In browse mode the first grid keeps its position. Otherwise bit 1 of Property decides
    // whether it goes to the first row or to the last.
    if (!browseMode)
        detached(StringGrid1, [&] {
            if (Attr.Property & 1) {
                StringGrid1->SetTopRow(StringGrid1->FixedRows());
                StringGrid1->SetRow(StringGrid1->FixedRows());
            } else {
                StringGrid1->SetTopRow(std::max(StringGrid1->FixedRows(), rows - visible));
                StringGrid1->SetRow(rows - 1);
            }
        });
    detached(StringGrid2, [&] {
        if (StringGrid2->RowCount() > StringGrid2->FixedRows()) {
            StringGrid2->SetTopRow(StringGrid2->FixedRows());
            StringGrid2->SetRow(StringGrid2->FixedRows());
        }
    });
}

// --- closing and messages ---------------------------------------------------------------

void TDrawView::FormClose(TObject*, TCloseAction& action)
{
    if (dropTarget) {
        RevokeTextDropTarget(Handle());
        dropTarget = false;
    }
    ReleaseStkList(list_);
    Attr.ListIndex = 0;
    Attr.ListSlot = 0;
    // -1 marks an agent without a subscription. It is set again after unsubscribing, so a repeated
    // close doesn't release the same agent twice.
    for (int* agent : {&trendAgent, &recentTickAgent, &tickAgent})
        if (*agent != -1) {
            UnsubscribeDataAgent(*agent, reinterpret_cast<intptr_t>(Handle()), 0);
            *agent = -1;
        }
    // The capacity drops to 0 before the buffer goes, which keeps the two consistent.
    bigRowCapacity = 0;
    if (bigRows) {
        EMemFree(bigRows);
        bigRows = nullptr;
    }
    delete cmdBox;
    cmdBox = nullptr;
    action = caFree;
    conversionOn = false;
}

void TDrawView::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case WM_SIZE:
        // Stops MouseMove from drawing the cross until mouseInside is set again, as the old
        // position may no longer fit the new size.
        mouseInside = false;
        PostMessage(Handle(), WM_PAINT, 0, 0);
        break;
    case WM_PAINT:
        // The update region may cover just part of the cross. Invalidating the whole client area
        // before the base class paints avoids leaving pieces of its lines behind.
        if (crossDrawn)
            InvalidateRect(Handle(), nullptr, TRUE);
        break;
    case WM_NCPAINT:
    case WM_NCMOUSEMOVE:
        // Once the mouse is over the frame, or the frame is redrawn, no client mouse move would
        // clear the cross, so it is removed here.
        EraseCrossCursor(0);
        break;
    // The view's own messages are finished here and return without reaching the base class; the
    // cases that break are still passed on to it.
    case WM_USER_SIDE_PANEL_SCROLL:
        ScrollSideGrids();
        return;
    case WM_PANE_INFO_PANEL:
        N5Click(nullptr);
        return;
    case WM_VIEW_INSTRUMENT_DROPPED:
        TakeDroppedInstrument(static_cast<unsigned>(m.WParam));
        return;
    case WM_RBUTTONUP: {
        // The mouse-up handlers first, then the menu, as a form's own pop-up menu would.
        TChildView::WndProc(m);
        bool handled = false;
        FormContextPopup(this, POINT{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)}, handled);
        return;
    }
    default:
        break;
    }
    TChildView::WndProc(m);
}

/*
 * Builds a K-line pane, lays out its stacked areas, maps bar slots to pixels and writes the pane's
 * state back to its record. The constructor fills menus, areas and overlays from the stored
 * attributes without any bars. InitView then loads the series, builds the bars and evaluates the
 * indicators, in that order, before the first layout and before input handlers are attached.
 * FormResize derives the area rectangles from the shares in areaRatio, and the slot functions work
 * from chartRect, the zoom level and the scroll position. StoreState is the counterpart of the
 * constructor and must stay in step with what that reads.
 */
#include "charts/kline/TechForm.h"
#include "pages/MVCmdBox.h"

#include "client/NormalClnt.h"
#include "formula/KtIndexManager.h"
#include "formula/KtIndexPaintTools.h"
#include "foundation/ConfigureMgr.h"
#include "foundation/DisplaySettings.h"
#include "foundation/EToolTip.h"
#include "foundation/UserMessages.h"
#include "marketdata/DataAgent.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "pages/FrameServices.h"
#include "pages/PaneData.h"
#include "pages/ViewFactory.h"
#include "platform/Text.h"
#include "platform/VclStdCtrls.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Shared by the K-line panes and read from the settings only while KLineMode is still -1, so a
// later settings reload leaves the current value alone.
bool TTechForm::ReverseSub = true;
int32_t TTechForm::MaOnK = 1;

namespace {

constexpr uint8_t kClrFont = 5;
constexpr int kPanel2Width = 60;
// Byte and bit of functionRights that CheckAreaName tests before it lets certain indicators stay
// in an area.
constexpr int kRightsByte = 2;
constexpr uint8_t kRightsMask = 0x08;

int ReadParameter(const char* key, int def) { return ConfigureMgr::Instance()->GetInt(kClrFont, "Parameter", key, def); }

TMenuItem* AddItem(TComponent* owner, TMenuItem* parent, const char8_t* caption, int tag = 0)
{
    auto* item = new TMenuItem(owner);
    item->SetCaption(GbkLiteral(caption));
    item->SetTag(tag);
    parent->Add(item);
    return item;
}

// Checking one radio item unchecks the others of its group in the same menu; the ex-rights state
// relies on this, as it is kept nowhere but in the checks.
TMenuItem* AddRadio(TComponent* owner, TMenuItem* parent, const char8_t* caption, BYTE group, int tag = 0)
{
    TMenuItem* item = AddItem(owner, parent, caption, tag);
    item->RadioItem = true;
    item->GroupIndex = group;
    return item;
}

// A name of a stored record: at most 15 bytes, always terminated.
void CopyName(char* to, const char* from)
{
    // Clearing the whole field first terminates the name and leaves no old bytes behind it in the
    // stored record. The source may be unterminated, since at most 15 bytes are read, but it must
    // not be the target itself.
    std::memset(to, 0, kGraphNameSize);
    std::memcpy(to, from, strnlen(from, kGraphNameSize - 1));
}

bool NameIs(const char* name, const char* other) { return EqualsNoCase(name, other); }

// An indicator's reference lines (when asked) and current parameter values
// into its entries of the pane record; fewer than 16 lines end with a marker.
void StoreIndicatorValues(const CKtIndex& index, RefLineBytes* refLines, double* params)
{
    // Each entry takes the decimals in bytes 0 to 3 and the value in bytes 8 to 15, with zeros
    // between. With three lines, entries 0 to 2 are filled and the value of entry 3 becomes all
    // 0xFF bytes, which is NaN as a double; entries after the marker keep their old content.
    if (refLines) {
        const uint32_t lines = std::min<uint32_t>(index.refLineCount, kRefLinesPerArea);
        for (uint32_t j = 0; j < lines; ++j) {
            RefLineBytes& out = refLines[j];
            std::memset(out.bytes, 0, sizeof out.bytes);
            std::memcpy(out.bytes, &index.refLines[j].decimals, 4);
            std::memcpy(out.bytes + 8, &index.refLines[j].value, 8);
        }
        if (lines < uint32_t(kRefLinesPerArea))
            std::memset(refLines[lines].bytes + 8, 0xFF, 8);
    }
    // Parameters beyond the record's room are dropped; with fewer, the remaining slots of the
    // record are left as they were.
    const uint32_t count = std::min<uint32_t>(index.paramCount, kParamsPerIndicator);
    for (uint32_t k = 0; k < count; ++k)
        params[k] = index.params[k].value;
}

// Stored shares are used only when every one is a usable fraction.
bool SharesUsable(const float* shares, int count)
{
    double sum = 0;
    // The last share is not tested because SetDefaultShares computes it as the rest. Three areas
    // with 0.6 and 0.3 pass and leave 0.1; 0.6 and 0.4 fail, as nothing would remain. The finite
    // test is needed because NaN would slip through the comparison with 0.
    for (int i = 0; i < count - 1; ++i) {
        if (!std::isfinite(shares[i]) || shares[i] <= 0)
            return false;
        sum += shares[i];
    }
    return sum < 1;
}

} // namespace

TTechForm::TTechForm(TMultiViewMain* page, VIEW_ATTR_15* attr, MVCDATA_16* data, ViewHistory* history, PaneNode* node)
    : TDrawView(page, attr, data, history, node)
{
    // The menus and the data window come first: SetDefaultShares checks an item of AreaItems, and
    // DrawGrid1 is used by the data window test and ApplySettings further down.
    BuildPanel2();
    BuildKLineMenu();
    BuildLineMenu();
    BuildDataWindow();
    zoomLevel = ReadParameter("ZoomLevel", kDefaultZoomLevel);
    if (zoomLevel < 0 || zoomLevel >= kZoomLevels)
        zoomLevel = kDefaultZoomLevel;
    // The argument is evaluated before the call overwrites KLineMode, so the first pane reads
    // ReverseSub and later ones do not.
    ReadDisplaySwitches(KLineMode == -1);
    BuildAreas();
    if (MaOnK && areaIndex[0] && NameIs(Attr.Graphs[0], "K"))
        SelectIndicator("MA", false);

    // The overlays are set up with the last argument false because the bars do not exist yet;
    // InitView loads the series together with the overlays. Codes that cannot be found are
    // skipped, and the first end entry closes the list.
    const STKPTR first = Data->Overlays[0];
    if (!IsOverlayEnd(first)) {
        if (Data->IsArbitrage && GetCodeRecord(first))
            StartArbitrage(first, Data->ArbitrageKind, std::min<int>(Data->OverlayMode, 2), false);
        else
            for (const STKPTR& o : Data->Overlays) {
                if (IsOverlayEnd(o))
                    break;
                if (GetCodeRecord(o))
                    AddOverlay(o, Data->OverlayMode != 0, false);
            }
    }
    // One pixel more than the read-out panel: 60 + 1 = 61.
    axisWidth = Panel2->Width() + 1;
    SetDefaultShares();
    // Gives GetAreaRatio sound values to return for a maximised layout, which reads the saved
    // shares in place of the current ones.
    std::copy(std::begin(areaRatio), std::end(areaRatio), savedAreaRatio);
    // The pane remembers an open data window.
    if ((Attr.Flags & 2) && !DataWindowShown()) {
        DrawGrid1->SetVisible(true);
        DrawGrid1->BringToFront();
        DrawGrid1->SetFocus();
    }
    ApplySettings();
    UpdateMenuHotkeys();
}

TTechForm::~TTechForm()
{
    // Comes ahead of freeing the lines, series and indicators that a drawing would use.
    frameDraw.Cancel();
    // A pane closed in the middle of a drag must not keep the mouse confined.
    if (dragging || rubberBand)
        ClipCursor(nullptr);
    DestroyLines();
    ReleaseSeries();
    // FormClose may have freed these already; it leaves null pointers, which DeleteChain accepts,
    // so the second pass does nothing.
    for (CKtIndex*& index : areaIndex) {
        DeleteChain(index);
        index = nullptr;
    }
    DropAreaFrame();
}

void TTechForm::DeleteChain(CKtIndex* head)
{
    while (head) {
        // The successor is read before the delete and the link is cut, so each delete takes
        // exactly one indicator whatever the destructor does with its chain.
        CKtIndex* next = head->next;
        head->next = nullptr;
        delete head;
        head = next;
    }
}

void TTechForm::ReadDisplaySwitches(bool withReverseSub)
{
    if (withReverseSub)
        ReverseSub = ReadParameter("ReverseSub", 1) != 0;
    // Any value but 0 asks for outlines; -1 itself stands for "not read yet".
    KLineMode = ReadParameter("KLineMode", 0) != 0;
    MaOnK = ReadParameter("MaOnK", 1);
    AntiAlias = ReadParameter("AntiAlias", 1);
}

void TTechForm::BuildPanel2()
{
    Panel2 = new TPanel(this);
    Panel2->SetParent(this);
    Panel2->BevelOuter = bvNone;
    Panel2->SetBounds(1, KLINE_TOP_STRIP + KLINE_AREA_TITLE, kPanel2Width, 268);
    Panel2->SetVisible(false);
    struct Row {
        int caption, value, top;
        const char8_t* text;
    };
    // Caption and value numbers are indexes into InfoLabels, and caption 0 means a row without
    // one. Rows are 28 pixels apart; the last value starts at 239 + 13 = 252 and ends at 265,
    // inside the panel's height of 268. A new row needs a taller panel.
    static const Row kRows[] = {{0, 11, 1, u8""},         {5, 15, 15, u8"开    盘"},  {6, 16, 43, u8"最    高"},
                                {7, 17, 71, u8"最    低"},  {4, 14, 99, u8"收    盘"},  {8, 18, 127, u8"成 交 量"},
                                {9, 19, 155, u8"成交金额"}, {2, 12, 183, u8"涨    跌"}, {3, 13, 211, u8"幅    度"},
                                {10, 20, 239, u8"结    算"}};
    auto make = [this](int number, int top, const char8_t* text, TAlignment alignment) {
        auto* label = new TLabel(this);
        label->SetParent(Panel2);
        label->SetAutoSize(false);
        label->SetBounds(1, top, kPanel2Width - 2, 13);
        label->Alignment = alignment;
        label->SetCaption(GbkLiteral(text));
        label->Font()->SetName("Arial");
        label->Font()->SetHeight(-12);
        InfoLabels[number] = label;
    };
    for (const Row& r : kRows) {
        if (r.caption)
            make(r.caption, r.top, r.text, taCenter);
        // The date stands alone at the top; placed 13 pixels lower like the other values, it would
        // run into the caption at 15.
        make(r.value, r.value == 11 ? 1 : r.top + 13, u8"------", taRightJustify);
    }
    // The panel holds a date of eight digits and amounts up to "0000.00万"
    // in Arial; a wider face that stands in for it gets a smaller height for
    // them, not a wider axis.
    const std::pair<int, std::string> widest[] = {{11, "00000000"}, {19, u8"0000.00万"_gbk}};
    for (const auto& [number, text] : widest)
        for (int height = 12; height > 8; --height) {
            HDC dc = GetDC(nullptr);
            HFONT font = CreateFont(-height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
            HGDIOBJ old = SelectObject(dc, font);
            SIZE size{};
            GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &size);
            // The font must be out of the device context before it is deleted, since GDI does not
            // delete a selected object.
            SelectObject(dc, old);
            DeleteObject(font);
            ReleaseDC(nullptr, dc);
            if (size.cx <= InfoLabels[number]->Width())
                break;
            InfoLabels[number]->Font()->SetHeight(-(height - 1));
        }
}

void TTechForm::BuildKLineMenu()
{
    PopupMenu1->OnPopup = Bind(this, &TTechForm::PopupMenu1Popup);
    auto click = [this](TMenuItem* item, void (TTechForm::*handler)(TObject*)) {
        item->OnClick = Bind(this, handler);
        return item;
    };
    // The base's 技术分析 and 视图组合 take the chart's commands.
    N1 = new TMenuItem(this);
    N1->SetCaption(GbkLiteral(u8"变换周期(&C)"));
    Nanaly->Insert(0, N1);
    static const char8_t* const kCycles[kCycleCodes] = {u8"闪电图", u8"1分钟", u8"3分钟", u8"任意分", u8"5分钟",
                                                     u8"15分钟", u8"30分钟", u8"60分钟", u8"日线", u8"周线",
                                                     u8"月线", u8"季线", u8"任意天", u8"120分钟", u8"240分钟"};
    // The tag is the cycle code, so the captions must keep the order of the codes.
    for (int c = 0; c < kCycleCodes; ++c) {
        CycleItems[c] = AddRadio(this, N1, kCycles[c], 3, c);
        if (c > 0)
            click(CycleItems[c], &TTechForm::N12Click);
    }
    CycleItems[0]->Visible = false; // the tick chart is a view of its own
    N3->SetCaption(GbkLiteral(u8"指标参数(&P)"));
    N3->Enabled = true;
    click(N3, &TTechForm::N3Click);
    R3 = click(AddItem(this, Nanaly, u8"参考线(&L)"), &TTechForm::R3Click);
    EraseIdx = click(AddItem(this, Nanaly, u8"删除指标(&D)"), &TTechForm::EraseIdxClick);
    N30 = click(AddItem(this, Nanaly, u8"指标管理      Ctrl+F"), &TTechForm::N30Click);
    TMenuItem* rights = AddItem(this, Nanaly, u8"除权(&R)");
    N25 = click(AddRadio(this, rights, u8"不除权", 5, 0), &TTechForm::N25Click);
    N27 = click(AddRadio(this, rights, u8"前复权      Ctrl+V", 5, 1), &TTechForm::N25Click);
    N28 = click(AddRadio(this, rights, u8"后复权      Ctrl+B", 5, 2), &TTechForm::N25Click);
    N25->SetChecked(true);
    N29 = click(AddItem(this, Nanaly, u8"商品叠加      Ctrl+O"), &TTechForm::N29Click);
    N20 = click(AddItem(this, Nanaly, u8"套利分析      Ctrl+A"), &TTechForm::N20Click);
    D1 = AddItem(this, Nanaly, u8"叠加坐标(&O)");
    R1 = click(AddRadio(this, D1, u8"相对坐标", 7, 0), &TTechForm::R1Click);
    R2 = click(AddRadio(this, D1, u8"绝对坐标", 7, 1), &TTechForm::R1Click);
    TMenuItem* axis = AddItem(this, Nanaly, u8"坐标(&X)");
    V1 = click(AddRadio(this, axis, u8"数值坐标", 6, 0), &TTechForm::V1Click);
    P1 = click(AddRadio(this, axis, u8"百分比坐标", 6, 1), &TTechForm::V1Click);
    L1 = click(AddRadio(this, axis, u8"对数坐标", 6, 2), &TTechForm::V1Click);
    L1->Visible = false;
    V1->SetChecked(true);
    N36 = click(AddItem(this, Nanaly, u8"坐标反转(&E)"), &TTechForm::N36Click);
    N37 = click(AddItem(this, N36, u8"启用          Ctrl+R"), &TTechForm::N37Click);
    N39 = click(AddItem(this, N36, u8"反转副图(&S)"), &TTechForm::N39Click);
    NLine = click(AddItem(this, Nanaly, u8"画线工具      Alt+F12"), &TTechForm::NLineClick);
    NZoneStat = click(AddItem(this, Nanaly, u8"区间统计(&Q)"), &TTechForm::NZoneStatClick);
    click(NProperty, &TTechForm::NPropertyClick);
    IndexListSeparator = AddItem(this, Nanaly, u8"-");
    // AreaItems[i] stands for i + 1 areas: the base menu supplies the first four, and the other
    // two join the same submenu.
    TMenuItem* const baseAreas[] = {N7, N8, N9, N10};
    for (int i = 0; i < 4; ++i)
        AreaItems[i] = click(baseAreas[i], &TTechForm::N7Click);
    AreaItems[4] = click(AddRadio(this, N6, u8"五图组合(&5)", 1, 5), &TTechForm::N7Click);
    AreaItems[5] = click(AddRadio(this, N6, u8"六图组合(&6)", 1, 6), &TTechForm::N7Click);

    PopupMenu2 = new TPopupMenu(this);
    // The menu does not open by itself on a right click; code has to pop it up.
    PopupMenu2->AutoPopup = false;
    TMenuItem* second = PopupMenu2->Items();
    // These commands share their handlers with the main menu, so a handler must cope with either
    // item as sender.
    D2 = click(AddItem(this, second, u8"删除指标(&D)"), &TTechForm::EraseIdxClick);
    P2 = click(AddItem(this, second, u8"指标参数(&P)"), &TTechForm::N3Click);
    F1 = click(AddItem(this, second, u8"修改公式(&F)"), &TTechForm::F1Click);
}

// Replaces the name in Attr itself, so the substitute is what BuildAreas loads and what StoreState
// later writes to the record.
void TTechForm::CheckAreaName(int area)
{
    char* name = Attr.Graphs[area];
    const bool restricted = NameIs(name, "JZBD") || NameIs(name, "JZGZ") || NameIs(name, "JZSP");
    if (restricted && !(g_LoginResults.functionRights[kRightsByte] & kRightsMask))
        CopyName(name, area == 0 ? "K" : "VOL");
}

bool TTechForm::CopyNamed(const char* indexName, CKtIndex* target) const
{
    // An empty name fails without asking the manager, which lets callers treat unused entries and
    // unknown names alike.
    return indexName[0] && GetKtIndexManager().CopyIndex(indexName, target);
}

void TTechForm::BuildAreas()
{
    // Stored counts and cycles are brought into range and written back to Attr, so that both
    // copies agree from here on.
    areaCount = std::clamp(Data->GraphCount, 1, kMaxAreas);
    Attr.GraphCount = areaCount;
    cycle = Attr.Cycle < kCycleCodes ? Attr.Cycle : kDefaultCycle;
    Attr.Cycle = cycle;
    cycleCount = std::max(Attr.CycleCount, 1);
    Attr.CycleCount = cycleCount;
    for (int i = 0; i < kMaxViewGraphs; ++i)
        CopyName(Attr.Graphs[i], Data->Graphs[i]);
    // The lowest area starts active; with one area that is the main chart.
    activeArea = areaCount > 1 ? areaCount - 1 : 0;
    // Additional main indicators are restored only when no overlay is stored; a first overlay with
    // a market number out of range counts as none.
    const bool noOverlays = IsOverlayEnd(Data->Overlays[0]) || Data->Overlays[0].market >= MarketCount;
    for (int i = 0; i < areaCount; ++i) {
        areaIndex[i] = new CKtIndex;
        CheckAreaName(i);
        bool copied = CopyNamed(Attr.Graphs[i], areaIndex[i]);
        // An unknown name falls back to the default of the area. If that cannot be copied either,
        // the area keeps an empty indicator rather than a null pointer.
        if (!copied) {
            CopyName(Attr.Graphs[i], i == 0 ? "K" : "VOL");
            copied = CopyNamed(Attr.Graphs[i], areaIndex[i]);
        }
        if (copied) {
            areaIndex[i]->LoadParamValues(cycle);
            if (i == 0) {
                // The main area starts without reference lines of its own, as those are kept per
                // instrument in the RefLine.dat store.
                areaIndex[0]->refLineCount = 0;
                if (noOverlays) {
                    CKtIndex* tail = areaIndex[0];
                    // An empty name ends the stored list, while a name that is no longer known is
                    // freed and skipped without breaking the chain.
                    for (const auto& stored : Data->MainIndicators) {
                        char name[kGraphNameSize];
                        CopyName(name, stored);
                        if (!name[0])
                            break;
                        auto* extra = new CKtIndex;
                        if (!CopyNamed(name, extra)) {
                            delete extra;
                            continue;
                        }
                        extra->LoadParamValues(cycle);
                        tail->next = extra;
                        tail = extra;
                    }
                }
            }
        }
        AssignChainColors(i);
    }
}

void TTechForm::AssignChainColors(int area)
{
    // Each indicator returns the colour entry from which the next one goes on, so the order of the
    // chain decides the colours; every area begins again at 3.
    int entry = 3;
    for (CKtIndex* k = areaIndex[area]; k; k = k->next)
        entry = k->AssignDefaultColors(entry);
}

void TTechForm::SetDefaultShares()
{
    static const double kMain[kMaxAreas] = {1.0, 0.7, 0.6, 0.52, 0.44, 0.4};
    static const double kSub[kMaxAreas] = {0, 0, 0.16, 0.16, 0.14, 0.12};
    std::fill(std::begin(areaRatio), std::end(areaRatio), 0.0);
    // Stored shares are taken as a whole or not at all. The defaults for three areas are 0.6 and
    // 0.16, and the last area gets 1 - 0.76 = 0.24. Shares of unused areas stay 0 from the fill
    // above.
    const bool stored = Data->AreaRatios[0] != 0 && SharesUsable(Data->AreaRatios, areaCount);
    double sum = 0;
    for (int i = 0; i < areaCount - 1; ++i) {
        areaRatio[i] = stored ? Data->AreaRatios[i] : (i == 0 ? kMain[areaCount - 1] : kSub[areaCount - 1]);
        sum += areaRatio[i];
    }
    areaRatio[areaCount - 1] = areaCount == 1 ? 1.0 : 1 - sum;
    AreaItems[areaCount - 1]->SetChecked(true);
}

// --- view operations -------------------------------------------------------------

void TTechForm::InitView()
{
    TDrawView::InitView();
    OnResize = nullptr; // the chart's own layout runs once the data are in
    OnPaint = Bind(this, &TTechForm::FormPaint);
    UpdateWindow(Handle());
    LoadWeightFile(Attr.Instrument, weights, Handle());
    LoadData(0, true);
    PrepareBars(true, true, 0);
    EvaluateIndicators(nullptr, false);
    OnResize = Bind(this, &TTechForm::FormResize);
    // From here on ApplySettings lays the chart out anew; before this, during construction, it
    // must not, as there are no bars.
    handlersAttached_ = true;
    FormResize(nullptr);
    MsgPage->Invalidate();
    // Input waits for the bars: a message box of the load must not let a key
    // or a click reach a chart that has none yet.
    OnKeyDown = Bind(this, &TTechForm::FormKeyDown);
    OnKeyUp = Bind(this, &TTechForm::FormKeyUp);
    OnMouseDown = Bind(this, &TTechForm::FormMouseDown);
    OnMouseMove = Bind(this, &TTechForm::FormMouseMove);
    OnMouseUp = Bind(this, &TTechForm::FormMouseUp);
}

void TTechForm::ApplySettings()
{
    ReadDisplaySwitches(false);
    TDrawView::ApplySettings();
    Panel2->SetColor(static_cast<TColor>(SchemeColor(1)));
    DrawGrid1->SetColor(static_cast<TColor>(SchemeColor(1)));
    DrawGrid1->FixedColor = static_cast<TColor>(SchemeColor(34));
    // Values, numbers 11 to 20, get the inverse of the background so that they stand out on it:
    // 0x000000 gives 0xFFFFFF. Captions take a scheme colour, and unused numbers are null.
    for (int n = 2; n <= 20; ++n)
        if (InfoLabels[n])
            InfoLabels[n]->Font()->SetColor(static_cast<TColor>(n >= 11 ? SchemeColor(1) ^ 0xFFFFFF : SchemeColor(31)));
    for (int i = 0; i < areaCount; ++i)
        AssignChainColors(i);
    // In a spread or ratio chart the overlay has no indicator, so there are no lines to colour.
    if (!InArbitrage())
        ColorOverlays();
    if (handlersAttached_)
        FormResize(nullptr);
    RefreshChart(true);
}

void TTechForm::ColorOverlays()
{
    int k = 0;
    for (COverlappedStock* o = overlays; o; o = o->next, ++k) {
        if (!o->indicator)
            continue;
        // Seven entries, 4 to 10, are used in turn, so the eighth overlay gets entry 4 again. All
        // lines of one overlay share its colour.
        const uint32_t entry = 4 + uint32_t(k % 7); // COLOR05 .. COLOR11, then again
        for (CKtIndexVariable* line = o->indicator->lines; line; line = line->next) {
            line->color = ColorTable[entry] & 0xFFFFFF;
            // Swaps the system colour flag for the explicit one, so that the colour just set is
            // the one that counts.
            line->flags = (line->flags & ~LINE_SYSCOLOR) | LINE_COLOR;
        }
    }
}

void TTechForm::ResolveNames()
{
    TDrawView::ResolveNames();
    // Looks the kept code up again and takes over the entry found; without a market or a match the
    // instrument stays as it is. The series is then loaded anew in either case, in the same order
    // as in InitView.
    if (TMarketData* m = GetMarket(Attr.Instrument.market))
        if (NameTableEntry* e = FindCodeInMarket(keptCode, Attr.Instrument.market)) {
            Attr.Instrument = STKPTR(*e);
            (void)m;
        }
    LoadData(0, true);
    PrepareBars(true, true, 0);
    EvaluateIndicators(nullptr, false);
    RenderChart();
    RefreshChart(true);
    MsgPage->Invalidate();
    UpdateBarInfoPanel();
}

void TTechForm::StoreState(MVCDATA_16& data)
{
    TDrawView::StoreState(data);
    data.GraphCount = areaCount;
    // Names past the last area are blanked, so a record reused from a pane with more areas keeps
    // none of them.
    for (int i = 0; i < kMaxViewGraphs; ++i)
        CopyName(data.Graphs[i], i < areaCount ? Attr.Graphs[i] : "");
    std::memset(data.MainIndicators, 0, sizeof data.MainIndicators);
    int n = 0;
    // Starts after the head of the chain, whose name is already in Graphs[0]. A spread or ratio
    // chart stores no additional indicators.
    if (!InArbitrage() && areaIndex[0])
        for (CKtIndex* k = areaIndex[0]->next; k && n < kMaxMainIndicators; k = k->next)
            CopyName(data.MainIndicators[n++], k->name);
    // With every entry first set to the end mark, a list that is not full is terminated however
    // many overlays follow.
    for (STKPTR& o : data.Overlays)
        o = OverlayEnd();
    n = 0;
    for (COverlappedStock* o = overlays; o && n < kMaxOverlays; o = o->next)
        data.Overlays[n++] = o->stock;
    data.IsArbitrage = InArbitrage() ? 1 : 0;
    // For a spread or ratio chart the constructor hands these two back to StartArbitrage as price
    // item and type; for overlays the mode tells relative from absolute. Without overlays the mode
    // is stored as 1.
    data.ArbitrageKind = overlays ? overlays->priceField : 0;
    data.OverlayMode = overlays ? overlays->mode : 1;
    for (int i = 0; i < areaCount && i < kMaxViewGraphs; ++i)
        if (areaIndex[i])
            StoreIndicatorValues(*areaIndex[i], data.RefLines[i], data.Params[i]);
    n = 0;
    // Must walk the chain exactly as the loop over the names does, so that MainParams[i] belongs
    // to MainIndicators[i].
    if (!InArbitrage() && areaIndex[0])
        for (CKtIndex* k = areaIndex[0]->next; k && n < kMaxMainIndicators; k = k->next)
            StoreIndicatorValues(*k, nullptr, data.MainParams[n++]);
    // Five shares are enough for six areas because the last one is computed as the rest.
    // GetAreaRatio supplies the shares from before a maximise, so the enlarged layout is not what
    // gets stored.
    for (int i = 0; i < 5; ++i)
        data.AreaRatios[i] = static_cast<float>(GetAreaRatio(i));
    data.Property = Attr.Property;
    data.SyncOverlayNames(true);
}

double TTechForm::GetAreaRatio(int area) const
{
    if (area < 0 || area >= kMaxAreas)
        return 0;
    return areaMaximised ? savedAreaRatio[area] : areaRatio[area];
}

// --- layout ----------------------------------------------------------------------

void TTechForm::FormResize(TObject*)
{
    TDrawView::FormResize(nullptr);
    if (DataWindowShown() && cmdBox && cmdBox->m_hWnd)
        ShowWindow(cmdBox->m_hWnd, SW_HIDE);
    const int width = ClientWidth();
    const int panel = Panel1->Visible() ? Panel1->Width() : 0;
    // With the size unchanged and a bitmap at hand, the rectangles still hold and drawing again is
    // enough.
    if (chartRect.right - chartRect.left == width - panel && chartRect.bottom - chartRect.top == ClientHeight() &&
        chartBitmap.m_bitmap) {
        RenderChart();
        RefreshChart(true);
        return;
    }
    chartRect.left = Panel1->Visible() && Panel1->Align() == alLeft ? panel : 0;
    chartRect.top = 0;
    chartRect.right = chartRect.left + width - panel;
    chartRect.bottom = ClientHeight();
    int y = chartRect.top + KLINE_TOP_STRIP;
    const int height = chartRect.bottom - chartRect.top - KLINE_TOP_STRIP - KLINE_TIME_STRIP;
    for (int i = 0; i < areaCount - 1; ++i) {
        // Each boundary is cut to a whole pixel and the next area starts there, so no gaps arise;
        // the last area takes what rounding leaves. A height of 503 with shares 0.6, 0.16 and 0.24
        // gives 301, 80 and 122.
        const int next = int(height * areaRatio[i] + y);
        areaRect[i] = RECT{chartRect.left, y, chartRect.right, next};
        y = next;
    }
    areaRect[areaCount - 1] = RECT{chartRect.left, y, chartRect.right, chartRect.bottom - KLINE_TIME_STRIP};
    // Of the window's own layout: the window shows it without a copy.
    chartBitmap.CreateForWindow(Handle(), std::max<int>(chartRect.right, 1), std::max<int>(chartRect.bottom, 1));
    // Bit 0x40 of Property puts the price axis on the right. The panel sits over the axis and
    // leaves one pixel column free on the side of the left edge.
    const int left = (Attr.Property & 0x40) ? chartRect.right - axisWidth + 1 : chartRect.left + 1;
    Panel2->SetBounds(left, chartRect.top + KLINE_TOP_STRIP + KLINE_AREA_TITLE, Panel2->Width(), Panel2->Height());
    // A wider plot may hold more bars than the series has.
    FillPlotWithHistory();
    RenderChart();
    RefreshChart(true);
}

void TTechForm::SharesFromRects()
{
    int total = 0;
    for (int i = 0; i < areaCount; ++i)
        total += areaRect[i].bottom - areaRect[i].top;
    // Rectangles without height, as before the first layout, leave the shares untouched and avoid
    // a division by zero.
    if (total <= 0)
        return;
    for (int i = 0; i < areaCount; ++i)
        areaRatio[i] = double(areaRect[i].bottom - areaRect[i].top) / total;
}

// At most one of the two widths is nonzero, and both are 0 when the axis is hidden, so callers can
// apply both without asking for the side.
int TTechForm::AxisLeftWidth() const { return AxisShown() && !(Attr.Property & 0x40) ? axisWidth : 0; }
int TTechForm::AxisRightWidth() const { return AxisShown() && (Attr.Property & 0x40) ? axisWidth : 0; }

uint32_t TTechForm::FirstVisibleIndex() const
{
    // A scrollStart of -1 means the chart follows the newest bar. The newest bars then fill 93
    // percent of the plot and the rest stays free on the right. A plot of 1000 pixels with slots
    // of 8 takes 116 bars, so 500 slots start at 384; a series too short for that starts at 0.
    if (scrollStart != -1)
        return uint32_t(scrollStart);
    const double plot = chartRect.right - chartRect.left - (AxisShown() ? axisWidth : 0);
    const double n = std::trunc(plot * 0.93 / SlotWidth(zoomLevel));
    return n >= 0 && n < slotCount ? uint32_t(slotCount - uint32_t(n)) : 0;
}

uint32_t TTechForm::VisibleCount() const
{
    const uint32_t first = FirstVisibleIndex();
    const double plot = chartRect.right - chartRect.left - (AxisShown() ? axisWidth : 0);
    const double m = std::max(0.0, std::trunc(plot / SlotWidth(zoomLevel)));
    if (first >= slotCount)
        return 0;
    // Capped at the end of the series: in the example of 500 slots from 384, 125 would fit but 116
    // are left.
    return slotCount < first + uint32_t(m) ? slotCount - first : uint32_t(m);
}

int TTechForm::SlotCentre(uint32_t slot) const
{
    const ZoomStep& z = ZoomTable[zoomLevel];
    // A slot is its spacing followed by the bar. With width 6 and spacing 2, the third slot after
    // the first visible one has its centre at 3 * 8 + 2 + 3 = 29 from the plot's left edge. The
    // subtraction is done in double, so a slot left of the view gives a negative offset and no
    // unsigned wrap.
    return chartRect.left + AxisLeftWidth() +
           int((double(slot) - FirstVisibleIndex()) * (z.width + z.spacing) + z.spacing + z.width / 2);
}

int TTechForm::SlotAt(int x) const
{
    // The reverse of SlotCentre: 29 pixels at a pitch of 8 cut down to 3 slots past the first
    // visible one.
    const int slot = int(FirstVisibleIndex()) + int((x - chartRect.left - AxisLeftWidth()) / SlotWidth(zoomLevel));
    return slot >= int(slotCount) ? -1 : slot;
}

bool TTechForm::InsidePlot(int x, int y) const
{
    // Left and top edges belong to the plot, right and bottom do not; the title strip and the time
    // strip are outside.
    return chartRect.left + AxisLeftWidth() <= x && x < chartRect.right - AxisRightWidth() &&
           chartRect.top + KLINE_TOP_STRIP <= y && y < chartRect.bottom - KLINE_TIME_STRIP;
}

RECT TTechForm::PlotRect(int area) const
{
    RECT r = areaRect[area];
    r.left += AxisLeftWidth();
    r.right -= AxisRightWidth();
    r.bottom -= 3;
    return r;
}

bool TTechForm::ForwardAdjusted() const { return N27->Checked(); }
bool TTechForm::BackAdjusted() const { return N28->Checked(); }

// Any state but 1 or 2 means unadjusted prices. The item must be checked before PrepareBars, since
// the state is read from the menu, and the indicators follow because they are calculated from the
// new bars.
void TTechForm::SetExRightsState(int state)
{
    (state == 1 ? N27 : state == 2 ? N28 : N25)->SetChecked(true);
    PrepareBars(false, false, 2);
    EvaluateIndicators(nullptr, false);
    RenderChart();
    RefreshChart(true);
}

void TTechForm::SwitchBottomPage(int keyCode)
{
    switch (keyCode) {
    case 28:
    case 29:
        // The cursor read-out belongs to the chart, so it and the cross-hair go before the data
        // window takes the chart's place.
        if (Panel2->Visible()) {
            if (cursorVisible)
                SwitchCrossHairOff();
            Panel2->SetVisible(false);
        }
        ShowDataWindow(true);
        break;
    case 77:
    case 78: SelectPrevIndicator(); break;
    case 79:
    case 80: SelectNextIndicator(); break;
    default: break;
    }
}

void TTechForm::FormClose(TObject* sender, TCloseAction& action)
{
    HideTip();
    if (dragging || rubberBand)
        ClipCursor(nullptr);
    TDrawView::FormClose(sender, action);
    DestroyLines();
    ReleaseSeries();
    for (CKtIndex*& index : areaIndex) {
        DeleteChain(index);
        index = nullptr;
    }
    // Swapping with an empty vector gives the memory back, which clear() need not do.
    std::vector<uint32_t>().swap(slotTimes);
    std::vector<KLineBar>().swap(bars);
    // Emptying bars is a write like any other, so the stamp has to be renewed with it.
    barStamp.Written(nullptr);
    slotCount = barCount = 0;
    DropAreaFrame();
    chartBitmap.Release();
    // The form is freed after closing; its destructor then repeats most of these steps on pointers
    // already cleared.
    action = caFree;
}

void RegisterKLineView()
{
    // Panes of this kind can be created only after this has run. The factory ignores its last
    // argument.
    SetViewFactory(VIEW_KLINE, [](TMultiViewMain* page, VIEW_ATTR_15* attr, MVCDATA_16* data, ViewHistory* history,
                                  PaneNode* node, int) -> TChildView* {
        return new TTechForm(page, attr, data, history, node);
    });
}

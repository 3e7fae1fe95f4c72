/*
 * Shows the option series of one product and underlying as a table with a strike per row and call
 * and put on its two sides. InitView is the entry for a full rebuild: it fills the product box,
 * lets BuildRows pick the series and collect the strikes, then lays out and sorts. StrikeRows owns
 * the row data, while RowKeys holds the display order that painting, subscriptions and chart lists
 * go through. Quotes arrive through Notify, which stamps the matching side with the current
 * FlashTick; the timer advances that tick and repaints sides whose flash has run out.
 */
#include "optionviews/ReportTStl.h"
#include "optionviews/OptionColumnSet.h"

#include "controls/XPComboBox.h"
#include "foundation/ConfigureMgr.h"
#include "foundation/UserMessages.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "options/OptionsCalculator.h"
#include "pages/FrameServices.h"
#include "pages/MultiViewMain.h"
#include "pages/ViewFactory.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "views/ViewDialogs.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kFlashTicks = 16;
constexpr uint16_t kFlashWrap = 65000;
constexpr int kMaxSubscribed = 256;

OptionsCalculator* Calc() { return GetOptionsCalculator(); }

// Sets present, which the other methods test before they use a side; a default TStlOpt stands for
// a strike without that call or put.
TStlOpt EntryOf(STKPTR p, int16_t sequence)
{
    TStlOpt o;
    o.market = p.market;
    o.group = p.group;
    o.index = p.index;
    o.sequence = sequence;
    o.present = 1;
    return o;
}

// Compares market and index and ignores the group, so two entries that differ in group alone count
// as duplicates.
bool ListHas(const EArray<STKMS>& list, const STKMS& item)
{
    for (int i = list.GetSize() - 1; i >= 0; --i)
        if (list.GetAt(i).market == item.market && list.GetAt(i).index == item.index)
            return true;
    return false;
}

// The match is exact and the first one wins. BuildRows passes the -1 of a failed search straight
// to SetItemIndex, which clears the selection.
int IndexOfText(TStrings* items, const std::string& text)
{
    for (int i = 0; i < items->Count(); ++i)
        if (items->Strings(i) == text)
            return i;
    return -1;
}

} // namespace

STKPTR TStlOpt::Stk() const
{
    STKPTR p;
    p.market = static_cast<uint8_t>(market);
    p.group = group;
    p.index = index;
    return p;
}

void RegisterOptionTableView()
{
    SetViewFactory(VIEW_TSTYLE, [](TMultiViewMain* page, VIEW_ATTR_15* attr, MVCDATA_16* data, ViewHistory* history,
                                   PaneNode* node, int) -> TChildView* {
        return new TReportTStl(page, attr, data, history, node);
    });
}

TReportTStl::TReportTStl(TMultiViewMain* page, VIEW_ATTR_15* attr, MVCDATA_16* data, ViewHistory* history,
                         PaneNode* node)
    : TChildView(page, attr, data, history, node)
{
    // A null attr gets defaults first. The view kind is set afterwards in both cases, so a record
    // made for another kind still ends up as this view.
    if (!attr)
        MakeDefaultViewAttr(VIEW_TSTYLE, &Attr);
    Attr.ViewKind = VIEW_TSTYLE;
    BuildControls();
    BuildMenu();
    WireEvents();
    LoadOptionTableDefs();
    SyncColumnSet(0);
    SortValues.assign(kTStlMaxRows, 0.0);
    GridLines = Frame()->ReportGridding();
    InvertDisplay = ConfigureMgr::Instance()->GetInt(4, "Parameter", "InvertDisplay", 0);
    ApplySettings();
    UpdateMenuHotkeys();
}

// The view owns its four fonts. A handle may still be null, hence the test before DeleteObject.
TReportTStl::~TReportTStl()
{
    for (HFONT f : {TextFont, NumberFont, TitleFont, BigNumberFont})
        if (f)
            DeleteObject(f);
}

void TReportTStl::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case WM_PAINT:
        // The base class paints first, so that the top strip is drawn over its result.
        TChildView::WndProc(m);
        PaintTopStrip();
        return;
    case WM_USER_REPLY_FILE: {
        // The low word of WParam is the file number: 0x10007 gives "7.tmp". The name is appended
        // directly, so the folder string has to end in a separator.
        const std::string path = GetTempFolder() + std::to_string(m.WParam & 0xFFFF) + ".tmp";
        // LParam carries the number of the request. An answer to an earlier sort no longer equals
        // SortRequestCounter and is dropped, but its file is still deleted below.
        if (static_cast<int>(m.LParam) == SortRequestCounter && FileAccess(path, 0))
            LoadSortReply(path);
        DeleteFile(path);
        m.Result = 0;
        return;
    }
    case WM_REPORT_SORT_DESCENDING:
        Attr.SortColumn = static_cast<int32_t>(m.WParam);
        m.Result = 0;
        return;
    case WM_VIEW_INSTRUMENT_DROPPED:
        ActivatePane();
        m.Result = 0;
        return;
    default: break;
    }
    TChildView::WndProc(m);
}

// ---- Notifications ----

int TReportTStl::Notify(int kind, STKPTR s, int a, intptr_t b)
{
    switch (kind) {
    case NOTIFY_QUOTE: NotifyQuote(s, static_cast<int>(b)); break;
    case NOTIFY_ZOOM: NotifyFontStep(a); break;
    case NOTIFY_BLOCK_CHANGED: NotifyMarketReloaded(a); break;
    case NOTIFY_TIMER:
        if (a == 1) {
            // The saved sort is copied back before SortRows runs. Unlike InitView this sets reason
            // 3, not 0, and leaves the rows as they are.
            SortReason = 3;
            SortSide = SavedSortSide;
            SortColumn = SavedSortColumn;
            SortDescending = SavedSortDescending;
            SortRows();
        }
        break;
    default: break;
    }
    return 1;
}

// Looks for the option among the rows on screen and stops at the first hit. Side 0 or 1 is an
// option of foundRow; side 2 means the underlying, for which foundRow normally stays -1. An
// off-screen option is not stamped.
void TReportTStl::NotifyQuote(STKPTR s, int flags)
{
    int foundRow = -1, side = -1;
    const int end = VisibleRowsEnd();
    for (int r = std::max(DrawGrid1->TopRow(), 1); r < end && foundRow < 0; ++r) {
        TStlStk* row = RowAt(r);
        for (int sd = 0; sd < 2; ++sd) {
            TStlOpt& o = row->Side(sd);
            if (!o.present || !o.Matches(s))
                continue;
            // New flags replace the old ones and restart the clock for the whole side. A quote
            // with flags 0 leaves a running flash alone but still repaints.
            if (flags != 0) {
                o.flags = flags;
                o.stamp = FlashTick;
            }
            foundRow = r;
            side = sd;
            break;
        }
    }
    if (UnderlyingEntry.Matches(s)) {
        if (flags != 0) {
            UnderlyingEntry.flags = flags;
            UnderlyingEntry.stamp = FlashTick;
        }
        if (flags & 0x1) {
            RefreshAll();
            return;
        }
        side = 2;
    }
    if (flags & 0x10000) {
        BarTime expiry = 0;
        // The shift drops the low 11 bits, so two values that differ only there count as the same
        // date and the strip is not repainted.
        if (Calc() && Calc()->GetExpiryDate(s, expiry) && expiry != 0 && (expiry >> 11) != (TitleDate >> 11))
            PaintTopStrip();
    }
    if (foundRow >= 0 || side == 2)
        RepaintRow(foundRow, side);
}

void TReportTStl::NotifyFontStep(int a)
{
    const int before = Attr.TableZoom;
    if (a > 0 && Attr.TableZoom < 10)
        ++Attr.TableZoom;
    else if (a < 0 && Attr.TableZoom > 1)
        --Attr.TableZoom;
    // Zoom steps stay within 1 to 10. At either end nothing changed, so fonts and layout are not
    // rebuilt.
    if (Attr.TableZoom == before)
        return;
    MakeFonts();
    LayoutGrids();
    RefreshAll();
}

void TReportTStl::NotifyMarketReloaded(int a)
{
    // Block numbers arrive here too: one beyond the markets reads as market 0,
    // never as its low byte.
    TMarketData* m = GetMarket(a >= 0 && a < MarketCount ? static_cast<uint8_t>(a) : 0);
    if (!m || m->info.type != 1)
        return;
    // Before the rebuild, Attr.Instrument is checked against the reloaded series. If it is gone,
    // the first option takes its place, because InitView chooses the series from that instrument.
    std::string product, underlying;
    if (SeriesOfBoxes(product, underlying) && Calc()) {
        const std::vector<STKPTR> options = Calc()->GetSeriesOptions(product, underlying);
        if (options.empty())
            Attr.Instrument.market = 255;
        else if (std::find_if(options.begin(), options.end(), [&](STKPTR p) {
                     return p.market == Attr.Instrument.market && p.index == Attr.Instrument.index;
                 }) == options.end())
            Attr.Instrument = options.front();
    }
    InitView();
}

// ---- Life ----

void TReportTStl::InitView()
{
    Initialised = true;
    // Reason 0 tells BuildRows to derive the series from Attr.Instrument instead of from the
    // boxes. The product box must be filled before that, since BuildRows searches its items.
    SortReason = 0;
    SortSide = SavedSortSide;
    SortColumn = SavedSortColumn;
    SortDescending = SavedSortDescending;
    FillProductCombo();
    BuildRows();
    LayoutGrids();
    SortRows();
}

void TReportTStl::FillProductCombo()
{
    if (!Calc())
        return;
    const std::vector<std::string> products = Calc()->GetOptionProducts();
    // An empty product list leaves the previous items and selection in place.
    if (products.empty())
        return;
    XPComboBox2->Items()->Clear();
    for (const std::string& p : products)
        XPComboBox2->Items()->Add(p);
    XPComboBox2->SetItemIndex(0);
}

// Returns false and leaves both strings untouched unless both boxes have a selection.
bool TReportTStl::SeriesOfBoxes(std::string& product, std::string& underlying) const
{
    if (XPComboBox2->ItemIndex() < 0 || XPComboBox1->ItemIndex() < 0)
        return false;
    product = XPComboBox2->Items()->Strings(XPComboBox2->ItemIndex());
    underlying = XPComboBox1->Items()->Strings(XPComboBox1->ItemIndex());
    return true;
}

// Each early return below comes before StrikeRows is cleared, so the previous rows stay when no
// series can be determined.
void TReportTStl::BuildRows()
{
    OptionsCalculator* calc = Calc();
    if (!calc)
        return;
    auto fillUnderlyings = [&](int select) {
        XPComboBox1->Items()->Clear();
        if (XPComboBox2->ItemIndex() >= 0)
            for (const std::string& u :
                 calc->GetProductUnderlyings(XPComboBox2->Items()->Strings(XPComboBox2->ItemIndex())))
                XPComboBox1->Items()->Add(u);
        // An index past the end becomes -1, so selecting 0 in an empty list leaves nothing
        // selected.
        XPComboBox1->SetItemIndex(select < XPComboBox1->Items()->Count() ? select : -1);
    };
    if (SortReason == 0) {
        seriesFromInstrument_ = false;
        // If the instrument is itself an underlying with options, its first option stands in for
        // it, so that the key lookup below gets an option.
        const std::vector<STKPTR> own = calc->GetOptionsOfUnderlying(Attr.Instrument);
        if (!own.empty())
            Attr.Instrument = own.front();
        const std::string key = calc->GetSeriesKey(Attr.Instrument);
        // The key reads product, bar, underlying: "A|B1" selects "A" and then "B1". The
        // underlyings have to be filled between the two selections because they depend on the
        // product.
        const size_t bar = key.find('|');
        if (bar != std::string::npos && bar > 0) {
            const int p = IndexOfText(XPComboBox2->Items(), key.substr(0, bar));
            XPComboBox2->SetItemIndex(std::max(p, 0));
            fillUnderlyings(-1);
            XPComboBox1->SetItemIndex(IndexOfText(XPComboBox1->Items(), key.substr(bar + 1)));
            seriesFromInstrument_ = true;
        } else {
            XPComboBox2->SetItemIndex(XPComboBox2->Items()->Count() > 0 ? 0 : -1);
            fillUnderlyings(0);
        }
    }
    std::string product, underlying;
    if (!SeriesOfBoxes(product, underlying))
        return;
    const NameTableEntry* u = calc->GetSeriesUnderlying(product, underlying);
    if (!u)
        return;
    const std::vector<STKPTR> options = calc->GetSeriesOptions(product, underlying);
    UnderlyingEntry = TStlOpt{};
    UnderlyingEntry.market = u->market;
    UnderlyingEntry.group = u->group;
    UnderlyingEntry.index = u->index;
    XPComboBox2->SetTag(XPComboBox2->ItemIndex());
    XPComboBox1->SetTag(XPComboBox1->ItemIndex());
    StrikeRows.clear();
    int16_t counter = 0;
    for (STKPTR p : options) {
        const int sign = calc->GetCallPut(p);
        if (sign == 0)
            continue;
        // Options with the same strike share a row. A negative sign is the call, a positive one
        // the put. Options with sign 0 were skipped above and use up no sequence number.
        TStlStk& row = StrikeRows[calc->GetStrike(p)];
        (sign < 0 ? row.call : row.put) = EntryOf(p, counter++);
    }
    // Each key in RowKeys must exist in StrikeRows: callers use RowAt's result without a null
    // test, and BuildInstrumentList's operator[] would insert an empty row for an unknown strike.
    RowKeys.clear();
    for (const auto& [key, row] : StrikeRows)
        RowKeys.push_back(key);
    // A longer series than the buffer was made for gets a longer buffer.
    if (SortValues.size() < RowKeys.size())
        SortValues.resize(RowKeys.size());
    // When the boxes decided the series, the instrument moves to the first strike, taking the put
    // if there is no call. An instrument that decided the series itself is kept.
    if (!RowKeys.empty() && !seriesFromInstrument_) {
        const TStlStk& first = StrikeRows.begin()->second;
        Attr.Instrument = (first.call.present ? first.call : first.put).Stk();
    }
}

// Row 0 is the header, so grid row r maps to RowKeys[r - 1]. Anything outside 1 to the row count
// gives null.
TStlStk* TReportTStl::RowAt(int r)
{
    if (r < 1 || r > static_cast<int>(RowKeys.size()))
        return nullptr;
    auto it = StrikeRows.find(RowKeys[static_cast<size_t>(r - 1)]);
    return it == StrikeRows.end() ? nullptr : &it->second;
}

// The end is exclusive and includes one row beyond the fully visible ones. With top row 1, 20
// visible rows and 15 strikes it is min(22, 16) = 16, so loops cover rows 1 to 15 and RowAt stays
// valid.
int TReportTStl::VisibleRowsEnd() const
{
    return std::min(DrawGrid1->TopRow() + DrawGrid1->VisibleRowCount() + 1, static_cast<int>(RowKeys.size()) + 1);
}

bool TReportTStl::OtherPaneZoomed() const { return Page && Page->ZoomedPane && Page->ZoomedPane != this; }

// ---- Flashing ----

void TReportTStl::Timer1Timer(TObject*)
{
    // The tick runs from 0 to 64999 and then starts again at 0; IsFlashing relies on the same wrap
    // value.
    FlashTick = FlashTick + 1 >= kFlashWrap ? 0 : static_cast<uint16_t>(FlashTick + 1);
    if (RowKeys.empty())
        return;
    const int end = VisibleRowsEnd();
    for (int r = std::max(DrawGrid1->TopRow(), 1); r < end; ++r) {
        TStlStk* row = RowAt(r);
        // IsFlashing clears the flags when the time is up, so an expired side is repainted once
        // here and then skipped by the flags test.
        for (int side = 0; side < 2; ++side)
            if (row->Side(side).flags != 0 && !IsFlashing(row->Side(side)))
                RepaintRow(r, side);
    }
}

// Has a side effect: an expired entry loses its flags. The second branch handles a wrapped tick:
// stamp 64990 and tick 5 give 5 + 65000 - 64990 = 15, still flashing, and one tick later 16 ends
// it.
bool TReportTStl::IsFlashing(TStlOpt& entry)
{
    const int elapsed = FlashTick >= entry.stamp ? FlashTick - entry.stamp : FlashTick + kFlashWrap - entry.stamp;
    if (elapsed < kFlashTicks)
        return true;
    entry.flags = 0;
    return false;
}

// Maps a column id to its bit in the quote flags; flags 0x41 light columns 6 and 29. Ids not
// listed do not flash.
bool TReportTStl::IsColumnFlashing(int id, TStlOpt& entry)
{
    int bit = 0;
    switch (id) {
    case 6: bit = 0x1; break;
    case 24: bit = 0x2; break;
    case 25: bit = 0x8; break;
    case 26: bit = 0x10; break;
    case 28: bit = 0x20; break;
    case 29: bit = 0x40; break;
    case 7: bit = 0x80; break;
    default: return false;
    }
    return (entry.flags & bit) != 0 && IsFlashing(entry);
}

// ---- Subscriptions and charts ----

void TReportTStl::CollectInstruments(EArray<STKMS>* list)
{
    // Adds nothing while another pane is zoomed over this one, or while the grid's row count does
    // not yet match the rows plus header, since its top row would then not fit the data.
    if (!list || RowKeys.empty() || OtherPaneZoomed() ||
        DrawGrid1->RowCount() != static_cast<int>(RowKeys.size()) + 1)
        return;
    auto add = [&](const TStlOpt& o) {
        const STKMS item(static_cast<int16_t>(o.market), static_cast<int16_t>(o.index));
        if (o.present && !ListHas(*list, item))
            list->Add(item);
    };
    const int top = std::max(DrawGrid1->TopRow(), 1);
    const int last = std::min(top + DrawGrid1->VisibleRowCount() - 1, static_cast<int>(RowKeys.size()));
    // The limit is tested once per row, before both sides are added. From 255 entries a row can
    // lead to 257, and the underlying to 258.
    for (int r = top; r <= last && list->GetSize() < kMaxSubscribed; ++r) {
        add(RowAt(r)->call);
        add(RowAt(r)->put);
    }
    // BuildRows resets this entry without setting present, and add skips entries that lack it.
    UnderlyingEntry.present = 1;
    add(UnderlyingEntry);
}

// Lists the options in display order, leaving out missing sides. The index is the position of
// Attr.Instrument, or 0 if it is not among them.
STKLIST* TReportTStl::BuildInstrumentList(int& index)
{
    std::vector<STKPTR> items;
    items.reserve(RowKeys.size() * 2);
    index = 0;
    for (int key : RowKeys)
        for (int side = 0; side < 2; ++side) {
            const TStlOpt& o = StrikeRows[key].Side(side);
            if (!o.present)
                continue;
            if (o.Matches(Attr.Instrument))
                index = static_cast<int>(items.size());
            items.push_back(o.Stk());
        }
    return NewStkList(items.data(), static_cast<int>(items.size()));
}

void TReportTStl::OpenChart(STKPTR s)
{
    if (CurrentRow < 1)
        return;
    int index = 0;
    STKLIST* list = BuildInstrumentList(index);
    if (!list)
        return;
    HoldStkList(list);
    // The index from BuildInstrumentList belongs to Attr.Instrument, while the chart opens on s,
    // so the position is searched again; 0 remains if s is not in the list.
    index = 0;
    for (int i = 0; i < list->count; ++i)
        if (list->items[i].market == s.market && list->items[i].index == s.index) {
            index = i;
            break;
        }
    auto* record = new VIEW_ATTR_15;
    MakeDefaultViewAttr(Frame()->TrendChartFirst() ? VIEW_TREND : VIEW_KLINE, record);
    record->Instrument = s;
    record->List = list;
    record->ListIndex = index;
    // The record is handed on here and not freed in this method.
    PostViewRecord(record);
}

void TReportTStl::N8Click(TObject*)
{
    if (AlarmEngineExists() && Attr.Instrument.IsValid())
        AddPriceAlarm(this, Attr.Instrument);
}

// Posted rather than sent, so the caller carries on before the frame handles it.
void TReportTStl::RequestResubscribe()
{
    if (HWND frame = Frame()->FrameWindow())
        PostMessage(frame, WM_FRAME_RESUBSCRIBE, 0, 0);
}

void TReportTStl::SendInstrumentToTrade() { Frame()->SelectOrderInstrument(Attr.Instrument, 1); }

void TReportTStl::UpdateFrameTools()
{
    Frame()->ReleasePeriodTools();
    Frame()->PressViewTool(VIEW_REPORT);
}

// The side panel's tab strip (笔 价 资 权) and the related-options grid.
#include "charts/base/DrawView.h"
#include "charts/trend/TickData.h"
#include "charts/trend/TrendPaintSupport.h"

#include "controls/KestTabSet.h"
#include "foundation/UserMessages.h"
#include "marketdata/DataAccess.h"
#include "marketdata/DataAgent.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "options/CalcCenter.h"
#include "options/DataCenter.h"
#include "options/OptionsCalculator.h"
#include "options/OptionsDataCenter.h"
#include "pages/FrameServices.h"
#include "pages/ViewAttr.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstdio>

using namespace trendpaint;

namespace {

// Rebuilds the side panel's tab strip for the current instrument, shows the page that belongs to
// the selected tab, and fills, paints and handles clicks on the option grid. Tabs are identified
// by the first character of their caption, not by position, because several of them are
// conditional. BuildOptionList has to run before BuildSidePanelTabs, since the option tab appears
// only when optionList has entries. Tab changes go through TabChooserChange, which switches
// visibility and prepares the chosen page. Clicks in the option grid share browseMode and
// SharedOptionOrder with its painting.
TMarketData* MarketOf(STKPTR p) { return p.IsValid() && p.market < MarketCount ? Markets[p.market] : nullptr; }

OptionsCalculator* Calculator()
{
    // The cast gives null when calculator 1 is missing or of another type, so callers must test
    // the result; the name column falls back to the instrument code.
    return dynamic_cast<OptionsCalculator*>(CalcCenter::Instance()->GetCalculator(1));
}

OptionsDataCenter* OptionCentre() { return dynamic_cast<OptionsDataCenter*>(DataCenter::Instance()->GetDataCenter(1)); }

}  // namespace

// --- the tabs -----------------------------------------------------------------------------

void TDrawView::BuildSidePanelTabs(bool priceTab)
{
    // Remembered so that ResetSidePanel can rebuild the strip with the same choice. The flag alone
    // is not enough for a price tab: the view must also be a trend view.
    withPriceTab = priceTab;
    TStrings* tabs = TabChooser->Tabs();
    tabs->Clear();
    tabs->Add(u8"笔"_gbk);
    if (Attr.ViewKind == VIEW_TREND && withPriceTab)
        tabs->Add(u8"价"_gbk);
    if (const TMarketData* m = MarketOf(Attr.Instrument))
        if (m->IsBondGroup(Attr.Instrument.group) || m->IsOptionGroup(Attr.Instrument.group))
            tabs->Add(u8"资"_gbk);
    if (!optionList.empty())
        tabs->Add(u8"权"_gbk);
    // The strip always restarts on the tick tab; a caller that wants to keep the user's tab must
    // restore it afterwards, as ResetSidePanel does. Before initialized_ is set only the index
    // changes and no page is shown or filled.
    TabChooser->SetTabIndex(0);
    if (initialized_)
        TabChooserChange(TabChooser);
}

// Returns the first two bytes of the caption, which is one whole Chinese character in GBK, or an
// empty string when no valid tab is selected.
std::string TDrawView::SelectedTabKey() const
{
    const int i = TabChooser->TabIndex();
    if (i < 0 || i >= TabChooser->Tabs()->Count())
        return {};
    return TabChooser->Tabs()->Strings(i).substr(0, 2);
}

void TDrawView::TabChooserChange(TObject*)
{
    if (TabChooser->TabIndex() < 0)
        return;
    const std::string key = SelectedTabKey();
    browseMode = false;
    TabChooser->Invalidate();
    const bool price = key == u8"价"_gbk, facts = key == u8"资"_gbk, options = key == u8"权"_gbk;
    // Ticks are the fallback: a key that matches none of the other three shows the tick grid, so
    // some page is visible even for an unexpected caption.
    const bool ticks = !price && !facts && !options;
    PriceVolume->SetVisible(price);
    MsgPage->SetVisible(!price);
    StringGrid1->SetVisible(ticks);
    PaintBox1->SetVisible(facts);
    StringGrid2->SetVisible(options);
    if (ticks)
        FillDetailGrid(true);
    if (price) {
        PriceVolume->SetHeight(Panel1->Height() - TabChooser->Height());
        // A tickAgent of -1 means nothing is subscribed yet. The test keeps repeated visits to the
        // price tab from subscribing again, and delays the request until the tab is first opened.
        if (tickAgent == -1)
            tickAgent = SubscribeDataAgent(Attr.Instrument, AGENT_TICKS, 0, reinterpret_cast<intptr_t>(Handle()), 0);
        cursorPrice = -1;
        PriceVolume->Invalidate();
    }
    if (facts)
        PaintBox1->Invalidate();
    if (options)
        ArrangeOptionGrid();
}

void TDrawView::ResetSidePanel()
{
    browseMode = false;
    const int rows = StringGrid1->RowCount();
    // Property bit 0 decides which end of the tick grid is shown: set, it goes to the first data
    // row; clear, it goes to the last.
    if (Attr.Property & 1) {
        StringGrid1->SetTopRow(StringGrid1->FixedRows());
        StringGrid1->SetRow(StringGrid1->FixedRows());
    } else if (rows > 0) {
        // Counts the data rows that fit below the fixed ones. With height 200, row height 20, 50
        // rows and 1 fixed row, n is 10 - 1 = 9, so the top row becomes 41 and rows 41 to 49 are
        // in view. The inner max calls guard against a zero row height and a grid shorter than one
        // row.
        const int n = std::min(std::max(1, StringGrid1->Height() / std::max(1, StringGrid1->DefaultRowHeight())), rows) -
                      StringGrid1->FixedRows();
        StringGrid1->SetTopRow(std::max(StringGrid1->FixedRows(), rows - n));
        StringGrid1->SetRow(rows - 1);
    }
    BuildOptionList();
    if (!optionList.empty()) {
        StringGrid2->SetTopRow(1);
        StringGrid2->SetRow(1);
        ArrangeOptionGrid();
    }
    // Must be read before the rebuild, which clears the captions. The tab is then found again by
    // its key because its index may have shifted; if it no longer exists, chosen stays 0 and the
    // tick tab is used.
    const std::string remembered = SelectedTabKey();
    BuildSidePanelTabs(withPriceTab);
    int chosen = 0;
    for (int i = 0; i < TabChooser->Tabs()->Count(); ++i)
        if (TabChooser->Tabs()->Strings(i).substr(0, 2) == remembered) {
            chosen = i;
            break;
        }
    TabChooser->SetTabIndex(chosen);
    TabChooserChange(TabChooser);
}

void TDrawView::TabChooserDrawBackGround(TObject*, HDC dc, RECT* rect)
{
    if (!rect)
        return;
    FillSolid(dc, *rect, TableColor(1));
    ScopedPen pen(dc, PS_SOLID, 1, TableColor(14));
    MoveToEx(dc, rect->left, rect->top, nullptr);
    LineTo(dc, rect->right, rect->top);
}

void TDrawView::TabChooserDrawItem(TObject*, HDC dc, RECT* rect, const AnsiString& caption, bool selected, bool hot)
{
    if (!rect)
        return;
    const int L = rect->left, T = rect->top, R = rect->right, B = rect->bottom;
    const int inset = L > 0 ? 1 : 0;
    {
        ScopedPen pen(dc, PS_SOLID, 1, TableColor(14));
        if (selected) {
            {
                // Overpaints the top border with the background colour so the selected tab joins
                // the page above it. The inner block ends the erase pen's life before the outline
                // is drawn with the outer pen.
                ScopedPen erase(dc, PS_SOLID, 1, TableColor(1));
                MoveToEx(dc, L - 1, T, nullptr);
                LineTo(dc, R + 2, T);
            }
            MoveToEx(dc, R, T + 2, nullptr);
            LineTo(dc, R, B - 2);
            MoveToEx(dc, L + 1 + inset, B - 1, nullptr);
            LineTo(dc, R - 1, B - 1);
            const COLORREF c = TableColor(14);
            // Single pixels round off the corners that the shortened outline strokes leave open.
            SetPixel(dc, R + 1, T + 1, c);
            SetPixel(dc, R - 1, B - 2, c);
            SetPixel(dc, L + inset, B - 2, c);
            SetPixel(dc, L - 1, T + 1, c);
        } else {
            MoveToEx(dc, R, T + 2, nullptr);
            LineTo(dc, R, B - 2);
        }
    }
    // The caption of a selected or hovered tab sits one pixel higher than the others.
    RECT text{L, T + (selected || hot ? 2 : 3), R, B};
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, TableColor(30));
    const std::string shown = caption.substr(0, 31);
    DrawText(dc, shown.c_str(), static_cast<int>(shown.size()), &text, DT_CENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
}

// The pane is activated even when the click misses the tabs or hits the current one; only a real
// change of tab goes on to switch pages.
void TDrawView::TabChooserLButtonDown(TObject*, int item, int)
{
    ActivatePane();
    if (item < 0 || item == TabChooser->TabIndex())
        return;
    TabChooser->SetTabIndex(item);
    TabChooserChange(TabChooser);
}

// --- related options --------------------------------------------------------------------------

void TDrawView::BuildOptionList()
{
    // Cleared first so that a missing data centre leaves an empty list rather than the previous
    // instrument's options.
    optionList.clear();
    if (OptionsDataCenter* centre = OptionCentre())
        optionList = centre->GetOptionsOfUnderlying(Attr.Instrument);
    std::sort(optionList.begin(), optionList.end(), OptionListLess);
    // One extra row holds the captions, so grid row r shows optionList[r - 1]: 12 options give 13
    // rows, and an empty list still leaves the caption row.
    StringGrid2->SetRowCount(static_cast<int>(optionList.size()) + 1);
}

void TDrawView::ArrangeOptionGrid()
{
    SIZE digit{}, wide{};
    MeasureViewFonts(digit, wide);
    StringGrid2->SetColCount(4);
    StringGrid2->SetDefaultRowHeight(std::max(1, StringGrid1->DefaultRowHeight()));
    const int first = 5 * wide.cx;
    // The name column takes five wide characters and the other three share the rest, less 15
    // pixels. For a panel 250 wide and wide.cx of 14, that is (250 - 70 - 15) / 3 = 55 each. A
    // narrow panel can make this negative, hence the max with 0 below.
    const int other = (Panel1->Width() - first - 15) / 3;
    StringGrid2->SetColWidths(0, first);
    for (int c = 1; c < 4; ++c)
        StringGrid2->SetColWidths(c, std::max(0, other));
    // A grid laid out while the panel was narrow may have scrolled sideways.
    StringGrid2->SetLeftCol(StringGrid2->FixedCols());
    if (StringGrid2->RowCount() > 1) {
        StringGrid2->SetFixedRows(1);
        // The handler is detached while scrolling because StringGrid2TopLeftChanged would move the
        // selection using the offset kept in Tag. It is restored before row 1 is selected.
        TNotifyEvent saved = StringGrid2->OnTopLeftChanged;
        StringGrid2->OnTopLeftChanged = nullptr;
        StringGrid2->SetTopRow(1);
        StringGrid2->OnTopLeftChanged = saved;
        StringGrid2->SetRow(1);
    }
    StringGrid2->Invalidate();
}

void TDrawView::StringGrid2DrawCell(TObject*, int col, int row, RECT rect, TGridDrawState)
{
    HDC dc = StringGrid2->Canvas()->Handle();
    FillSolid(dc, RECT{rect.left, rect.top, rect.right + 1, rect.bottom}, TableColor(1));
    SetBkMode(dc, TRANSPARENT);
    // When the panel is no taller than the quote page, the cell gets its background but no text.
    if (Panel1->Height() <= quotePageHeight)
        return;
    // The previous font is put back on every later exit, so a view font is never left selected in
    // the grid's canvas.
    HGDIOBJ oldFont = SelectObject(dc, ViewFonts[2]);
    char text[64] = {};
    int align = 2;
    if (row == 0) {
        static const char8_t* const kCaptions[] = {u8"名称", u8"价格", u8"涨跌", u8"幅度"};
        SelectObject(dc, ViewFonts[1]);
        std::string caption = col >= 0 && col < 4 ? GbkLiteral(kCaptions[col]) : std::string();
        if (col == SharedOptionOrder.column)
            caption += SharedOptionOrder.ascending ? u8"↑"_gbk : u8"↓"_gbk;
        SetTextColor(dc, TableColor(col == SharedOptionOrder.column ? 23 : 22));
        DrawCellText(dc, rect, caption.c_str(), col == 0 ? 5 : 2);
        SelectObject(dc, oldFont);
        return;
    }
    // The list may have changed since the row count was set.
    const size_t k = static_cast<size_t>(row - 1);
    const STKPTR option = k < optionList.size() ? optionList[k] : STKPTR();
    const NameTableEntry* e = InstrumentEntry(option);
    const TMarketData* m = MarketOf(option);
    if (!e || !m || !m->quotes) {
        SelectObject(dc, oldFont);
        return;
    }
    const int32_t L = m->quotes[option.index].last, P = GetPrevPrice(e);
    // Conversion scales the price and the change but not the percentage, where a common factor
    // would cancel out.
    const double f = conversionOn ? conversionFactor : 1.0;
    // The limit of 0 to 8 decimals keeps the built format string well inside its 16 bytes.
    const int n = std::clamp<int>(conversionOn ? conversionDecimals : e->decimals, 0, 8);
    const double divisor = std::max<uint32_t>(1, uint32_t(e->priceDivisor));
    char format[16];
    std::snprintf(format, sizeof format, "%%.%df", n);
    switch (col) {
    case 0: {
        SelectObject(dc, ViewFonts[1]);
        OptionsCalculator* calc = Calculator();
        std::snprintf(text, sizeof text, "%s", calc ? calc->GetShortName(option).c_str() : e->code);
        SetTextColor(dc, TableColor(31));
        align = 5;
        break;
    }
    case 1:
        // A zero last price shows dashes; the change and percentage also need a non-zero previous
        // price. With last 1050, previous 1000, divisor 1000, 3 decimals and no conversion, the
        // cells read 1.050, 0.050 and 5.00.
        if (L == 0)
            std::snprintf(text, sizeof text, "---");
        else
            std::snprintf(text, sizeof text, format, L * f / divisor);
        break;
    case 2:
        if (L == 0 || P == 0)
            std::snprintf(text, sizeof text, "---");
        else
            std::snprintf(text, sizeof text, format, (L - P) * f / divisor);
        break;
    case 3:
        if (L == 0 || P == 0)
            std::snprintf(text, sizeof text, "---");
        else
            std::snprintf(text, sizeof text, "%.2f", (L - P) * 100.0 / P);
        break;
    default: break;
    }
    if (col > 0)
        SetTextColor(dc, TableColor(PriceColorIndex(L, P) + 1));
    DrawCellText(dc, rect, text, align);
    if (browseMode && StringGrid2->RowCount() > 1 && row == StringGrid2->Row())
        DrawBrowseFrame(dc, rect, col, StringGrid2->ColCount());
    SelectObject(dc, oldFont);
}

void TDrawView::StringGrid2MouseDown(TObject*, TMouseButton button, TShiftState, int x, int y)
{
    ActivatePane();
    if (button == mbRight) {
        const POINT p = StringGrid2->ClientToScreen(POINT{x, y});
        ShowContextMenu(p.x, p.y);
        return;
    }
    int col = 0, row = 0;
    StringGrid2->MouseToCell(x, y, col, row);
    // A left click on the captions leaves browse mode, so the next double click on an option
    // selects it again instead of opening it.
    if (button == mbLeft && row == 0)
        browseMode = false;
}

void TDrawView::StringGrid2DblClick(TObject*)
{
    // The event carries no coordinates, so the cell is worked out from the current cursor
    // position.
    POINT p{};
    GetCursorPos(&p);
    p = StringGrid2->ScreenToClient(p);
    int col = -1, row = -1;
    StringGrid2->MouseToCell(p.x, p.y, col, row);
    OptionRowChosen(col, row);
}

// On the caption row this changes the sort: the same column flips direction, another column starts
// ascending. On an option row the first call enters browse mode and selects the row, and a call
// while browsing opens that option's chart.
void TDrawView::OptionRowChosen(int col, int row)
{
    if (row < 0 || col < 0)
        return;
    if (row == 0) {
        if (col == SharedOptionOrder.column) {
            SharedOptionOrder.ascending = !SharedOptionOrder.ascending;
        } else {
            SharedOptionOrder.column = col;
            SharedOptionOrder.ascending = true;
        }
        BuildOptionList();
        StringGrid2->Invalidate();
        return;
    }
    if (!browseMode) {
        browseMode = true;
        StringGrid2->SetRow(row);
        StringGrid2->Invalidate();
        return;
    }
    // Uses the grid's selected row, not the row passed in. The bounds test covers a list that has
    // become shorter than the grid's selection.
    const int current = StringGrid2->Row();
    const size_t k = static_cast<size_t>(current - 1);
    if (current <= 0 || k >= optionList.size())
        return;
    auto* record = new VIEW_ATTR_15;
    MakeDefaultViewAttr(Frame()->TrendChartFirst() ? VIEW_TREND : VIEW_KLINE, record);
    // Set after the defaults are filled in, so they cannot overwrite the chosen option. The record
    // is handed to PostViewRecord and not deleted here.
    record->Instrument = optionList[k];
    PostViewRecord(record);
}

void TDrawView::StringGrid2SelectCell(TObject*, int, int row, bool& canSelect)
{
    KeepRowOffset(StringGrid2, row);
    canSelect = true;
}

void TDrawView::StringGrid2TopLeftChanged(TObject*)
{
    // Keeps the selection at the offset held in Tag from the top visible row while scrolling,
    // capped at the last row: top row 10, Tag 3 and 12 rows give min(13, 11) = 11.
    StringGrid2->SetRow(
        std::min(StringGrid2->TopRow() + static_cast<int>(StringGrid2->Tag()), StringGrid2->RowCount() - 1));
}

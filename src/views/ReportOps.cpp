// The quote table's view operations: printing, set-up, settings, the
// instruments to subscribe, menu hotkeys, order entry and tool buttons.
#include "views/InkPicture.h"
#include "views/ColumnSets.h"
#include "views/Report.h"
#include "views/ReportDragDrop.h"

#include "client/NormalClnt.h"
#include "controls/ModalFlags.h"
#include "foundation/DisplaySettings.h"
#include "foundation/HotKey.h"
#include "marketdata/Blocks.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "options/OptionsDataCenter.h"
#include "pages/FrameServices.h"
#include "pages/MVCmdBox.h"
#include "platform/MessageBox.h"
#include "platform/Printer.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace {

COLORREF Scheme(int n) { return ColorTable[n - 1]; }

bool ListHas(const EArray<STKMS>& list, const STKMS& item)
{
    for (int i = list.GetSize() - 1; i >= 0; --i)
        if (list.GetAt(i) == item)
            return true;
    return false;
}

} // namespace

// Scales the window's picture to the page in black and white, turned when the
// page and the window differ in orientation.
void TReport::Print()
{
    {
        ModalScope modal;
        TPrintDialog dialog(this);
        if (PrintFile.empty() && !dialog.Execute())
            return;
    }
    const int w = Width(), h = Height();
    TBitmap shot;
    shot.SetWidth(w);
    shot.SetHeight(h);
    bool ok = w > 0 && h > 0;
    // The picture as the user sees it: the form, then the grid and the tabs over it.
    auto copy = [&](TWinControl* c, int x, int y) {
        HDC src = GetDC(c->Handle());
        ok = ok && src && BitBlt(shot.Canvas()->Handle(), x, y, c->Width(), c->Height(), src, 0, 0, SRCCOPY);
        if (src)
            ReleaseDC(c->Handle(), src);
    };
    if (ok) {
        copy(this, 0, 0);
        copy(DrawGrid1, DrawGrid1->Left(), DrawGrid1->Top());
        copy(Tabs, ToolPanel->Left() + Tabs->Left(), ToolPanel->Top() + Tabs->Top());
    }
    TPrinter* printer = Printer();
    if (!PrintFile.empty())
        printer->SetOutputFile(PrintFile);
    if (ok && printer->BeginDoc()) {
        const int W = printer->PageWidth(), H = printer->PageHeight();
        const int mx = W / 20, my = H / 20;
        int pw = W - 2 * mx, ph = H - 2 * my;
        const bool turn = pw != ph && w != h && ((pw > ph) != (w > h));
        const int sw = turn ? h : w, sh = turn ? w : h;
        const float s = std::min(static_cast<float>(pw) / sw, static_cast<float>(ph) / sh);
        pw = static_cast<int>(sw * s + 0.5f) - 1;
        ph = static_cast<int>(sh * s + 0.5f) - 1;
        TCanvas* c = printer->Canvas();
        c->Pen()->SetColor(clBlack);
        c->Brush()->SetStyle(bsClear);
        c->Rectangle(mx - 1, my - 1, mx + pw + 2, my + ph + 2);
        // Backgrounds print as paper; everything else as ink.
        const COLORREF paper[] = {Scheme(17), Scheme(34), Scheme(63), Scheme(64)};
        TBitmap mono;
        MakeInkPicture(shot.Canvas()->Handle(), w, h, turn, [&](COLORREF px) {
            return px == CLR_INVALID || std::find(std::begin(paper), std::end(paper), px) != std::end(paper) ||
                   (turn && px == GetSysColor(COLOR_BTNFACE));
        }, mono);
        c->StretchDraw(RECT{mx, my, mx + pw, my + ph}, &mono);
        ok = printer->EndDoc();
    } else {
        ok = false;
    }
    if (!ok)
        ShowBox(Handle(), u8"资源不足，无法打印。  "_gbk, u8"错误", MB_ICONERROR | MB_TOPMOST);
}

void TReport::InitView()
{
    if (!DropTarget)
        RegisterDropTarget(this);
    Attr.BlockCount = std::clamp(Attr.BlockCount, 0, kMaxReportTabs);
    TabCount = 0;
    Tabs->Tabs()->Clear();
    for (int i = 0; i < Attr.BlockCount;) {
        const BlockRecord* b = TBlockGroup::GetBlock(Attr.Blocks[i]);
        if (b && b->inUse) {
            TabBlockIds[TabCount++] = Attr.Blocks[i];
            Tabs->Tabs()->Add(TabCaption(*b));
            ++i;
            continue;
        }
        std::memmove(&Attr.Blocks[i], &Attr.Blocks[i + 1], sizeof(uint16_t) * (kMaxReportTabs - 1 - i));
        --Attr.BlockCount;
    }
    DrawGrid1->SetColCount(std::max(Attr.ColumnCount, 1));
    DrawGrid1->SetFixedCols(std::clamp(Attr.FixedColumns, 0, DrawGrid1->ColCount() - 1));
    const int sort = Attr.SortColumn;
    int tab = -1;
    for (int i = 0; i < TabCount; ++i)
        if (TabBlockIds[i] == Attr.CurrentBlock) {
            tab = i;
            break;
        }
    if (tab < 0 && TabCount > 0)
        tab = 0;
    if (tab >= 0) {
        Tabs->SetTabIndex(-1);
        bool allow = true;
        TabsChange(nullptr, tab, allow);
    }
    ApplyColumnSet();
    if (sort != 0 && std::find(Attr.Columns, Attr.Columns + Attr.ColumnCount, sort) != Attr.Columns + Attr.ColumnCount)
        Attr.SortColumn = sort;
    // The stored pane's top row (-1 when not set) comes back when it still shows the row.
    PlaceSelection(FindRow(Attr.Instrument), std::max(Attr.CycleCount, 0));
    if (RowCount > 0)
        Attr.Instrument = RowInstrument(SelectedDataRow());
    if (IsActivePane())
        SendToOrderEntry(Attr.Instrument);
    Initialized = true;
    ++RequestSerial;
    SortByColumn(true);
    DrawGrid1->Invalidate();
    UpdateVertScrollBar();
    UpdateHorzScrollBar();
    PostResubscribe();
}

void TReport::ApplySettings()
{
    MakeFonts();
    if (ShownBlock)
        ApplyColumnSet();
    UpdateHorzScrollBar();
    Panel3->SetColor(Scheme(17));
    DrawGrid1->SetColor(Scheme(17));
    DrawGrid1->FixedColor = Scheme(34);
    Tabs->SetColor(Scheme(17));
    const int row = DrawGrid1->Row();
    if (row > 0 && row < DrawGrid1->RowCount())
        DrawGrid1->SetRowHeights(row, static_cast<int>(DrawGrid1->DefaultRowHeight() * SelectedRowFactor));
    DropCellCache();
    DrawGrid1->Invalidate();
    if (CmdBox) {
        CmdBox->UpdateColors();
        CmdBox->Redraw();
    }
}

void TReport::CollectInstruments(EArray<STKMS>* list)
{
    if (!list || OtherPaneZoomed())
        return;
    auto add = [&](STKPTR p) {
        const STKMS item(p);
        if (HasGroupRight(p.market, p.group) && !ListHas(*list, item))
            list->Add(item);
    };
    const int top = DrawGrid1->TopRow() - DrawGrid1->FixedRows();
    for (int r = std::max(top, 0); r <= top + VisibleRows() && r < RowCount && list->GetSize() < 256; ++r)
        add(RowInstrument(r));
    OptionsDataCenter* options = GetOptionsDataCenter();
    if (!options)
        return;
    std::set<int32_t> underlyings;
    for (int r = 0; r < RowCount; ++r) {
        const STKPTR p = RowInstrument(r);
        TMarketData* m = GetMarket(p.market);
        if (!m || !m->IsOptionGroup(p.group))
            continue;
        if (const NameTableEntry* u = options->GetUnderlying(p))
            underlyings.insert(STKPTR(*u).ToInt());
    }
    for (int32_t u : underlyings)
        add(STKPTR(u));
}

void TReport::UpdateMenuHotkeys()
{
    struct Caption {
        TMenuItem* item;
        const char8_t* command;
        const char8_t* pattern;
        const char8_t* empty;
    };
    const Caption captions[] = {{N6, u8"新闻资讯", u8"新闻资讯      %s", nullptr},
                                {N1, u8"添加板块", u8"添加板块      %s", nullptr},
                                {N3, u8"关闭板块", u8"关闭板块      %s", nullptr},
                                {A1, u8"加入自选", u8"加入自选      %s", nullptr},
                                {N8, u8"预警设置", u8"加入预警      %s", u8"加入预警(&A)"}};
    for (const Caption& c : captions) {
        if (!c.item)
            continue;
        char key[32] = {};
        if (const HotKeyEntry* e = FindHotKeyByName(GbkLiteral(c.command).c_str()))
            FormatHotkeyText(*e, key, sizeof key);
        if (!key[0] && c.empty) {
            c.item->SetCaption(GbkLiteral(c.empty));
            continue;
        }
        std::string text = GbkLiteral(c.pattern);
        text.replace(text.find("%s"), 2, key);
        c.item->SetCaption(text);
    }
    TChildView::UpdateMenuHotkeys();
}

void TReport::SendInstrumentToTrade() { SendToOrderEntry(Attr.Instrument); }

void TReport::UpdateFrameTools()
{
    Frame()->ReleasePeriodTools();
    Frame()->PressViewTool(VIEW_REPORT);
}

STKLIST* TReport::BuildRowList(int& position)
{
    std::vector<STKPTR> items(static_cast<size_t>(RowCount));
    for (int r = 0; r < RowCount; ++r)
        items[static_cast<size_t>(r)] = RowInstrument(r);
    position = std::max(SelectedDataRow(), 0);
    return NewStkList(items.data(), RowCount);
}

void TReport::StoreState(MVCDATA_16& data)
{
    Attr.CycleCount = DrawGrid1->TopRow();
    data.BlockCount = Attr.BlockCount;
    data.CurrentBlock = Attr.CurrentBlock;
    std::memcpy(data.Blocks, Attr.Blocks, sizeof data.Blocks);
    data.ColumnCount = Attr.ColumnCount;
    data.FixedColumns = Attr.FixedColumns;
    data.SortColumn = Attr.SortColumn;
    std::memcpy(data.Columns, Attr.Columns, sizeof data.Columns);
}

void TReport::ReloadProperty() { Attr.LoadProperty(); }

#include "pages/PlaceholderView.h"

#include "foundation/DisplaySettings.h"
#include "foundation/UserMessages.h"
#include "marketdata/Blocks.h"
#include "marketdata/MarketLookup.h"
#include "pages/MultiViewMain.h"
#include "platform/Text.h"

#include <cstring>
#include <vector>

const char8_t* ViewKindName(int kind, uint32_t flags)
{
    switch (kind) {
    case VIEW_TREND: return (flags & TREND_TICK) ? u8"闪电图" : u8"分时图";
    case VIEW_KLINE: return u8"K线图";
    case VIEW_RANKING: return u8"综合排名";
    case VIEW_REPORT:
    case VIEW_EXCHANGE: return u8"报价画面";
    case VIEW_NEWS: return u8"新闻画面";
    case VIEW_F10: return u8"背景资料";
    case VIEW_TSTYLE: return u8"期权报价";
    default: return u8"报价画面";
    }
}

TPlaceholderView::TPlaceholderView(TMultiViewMain* page, VIEW_ATTR_15* attr, MVCDATA_16* data, ViewHistory* history,
                                   PaneNode* node)
    : TChildView(page, attr, data, history, node)
{
    if (Attr.ViewKind == VIEW_TREND && (Attr.Flags & TREND_TICK)) {
        // Opened in tick mode: the trend view switches once it is initialised.
        Attr.Flags = (Attr.Flags & ~TREND_TICK) | TREND_TICK_PENDING;
    }
}

int TPlaceholderView::Notify(int kind, STKPTR instrument, int a, intptr_t b)
{
    if (kind != NOTIFY_SHOW)
        return 0;
    Attr.Instrument = instrument;
    Attr.CurrentBlock = a;
    if (const auto* from = reinterpret_cast<const VIEW_ATTR_15*>(b); from && TakesInstrumentList(Attr.ViewKind))
        AdoptList(from->List, from->ListIndex);
    Repaint();
    return 1;
}

STKLIST* TPlaceholderView::BuildRowList(int& position)
{
    if (!IsTableKind(Attr.ViewKind))
        return nullptr;
    // Without its grid, the table's rows are the members of its current block.
    const BlockRecord* block = TBlockGroup::GetBlock(Attr.CurrentBlock);
    std::vector<STKPTR> rows;
    position = 0;
    for (int i = 0; block && i < block->memberCount; ++i) {
        rows.push_back(block->members[i].Stk());
        if (rows.back() == Attr.Instrument)
            position = i;
    }
    return NewStkList(rows.data(), static_cast<int>(rows.size()));
}

void TPlaceholderView::InitView()
{
    if (Attr.ViewKind == VIEW_TREND && (Attr.Flags & TREND_TICK_PENDING)) {
        PostMessage(Page->Handle(), WM_PANE_SHOW_TICK, 0, reinterpret_cast<LPARAM>(this));
        Attr.Flags &= ~TREND_TICK_PENDING;
    }
}

void TPlaceholderView::ToggleTickChart()
{
    Attr.Flags ^= TREND_TICK;
    Repaint();
}

void TPlaceholderView::Paint()
{
    HDC dc = Canvas()->Handle();
    RECT client = ClientRect();
    HBRUSH brush = CreateSolidBrush(ColorTable[kPageBackground]);
    FillRect(dc, &client, brush);
    DeleteObject(brush);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, (~ColorTable[kPageBackground]) & 0xFFFFFF);
    std::string text = GbkLiteral(ViewKindName(Attr.ViewKind, Attr.Flags));
    if (const NameTableEntry* e = GetCodeRecord(Attr.Instrument))
        text += "  " + std::string(e->name, strnlen(e->name, sizeof e->name));
    RECT r = client;
    DrawText(dc, text.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

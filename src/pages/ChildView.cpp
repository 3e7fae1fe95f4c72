#include "pages/FrameServices.h"
#include "pages/MultiViewChild.h"
#include "pages/MultiViewMain.h"
#include "pages/ViewFactory.h"

#include "foundation/ConfigureMgr.h"
#include "foundation/DisplaySettings.h"
#include "foundation/UserMessages.h"
#include "marketdata/Blocks.h"
#include "marketdata/MarketLookup.h"

#include <algorithm>
#include <vector>
#include "platform/Text.h"

#include <cstring>
#include <map>

HFONT ViewFonts[4] = {};

namespace {

std::map<int, ViewFactory>& Factories()
{
    static std::map<int, ViewFactory> factories;
    return factories;
}

HFONT FontOf(const FontEntry& f, int height, const char* face)
{
    return CreateFont(-height, 0, 0, 0, (f.style & 1) ? 700 : 400, (f.style & 2) != 0, (f.style & 4) != 0,
                      (f.style & 8) != 0, DEFAULT_CHARSET, 0, 0, 0, FF_SWISS, face);
}

} // namespace

void CreateViewFonts()
{
    if (ViewFonts[3] && ViewFonts[3] != ViewFonts[2])
        DeleteObject(ViewFonts[3]);
    for (HFONT& f : ViewFonts) {
        if (f && &f != &ViewFonts[3])
            DeleteObject(f);
        f = nullptr;
    }
    const int bigZoom = ConfigureMgr::Instance()->GetInt(6, "UI", "BSZoom1", 6);
    for (int i = 0; i < 3; ++i)
        ViewFonts[i] = FontOf(FontTable[2 + i], FontTable[2 + i].height, FontTable[2 + i].face);
    const FontEntry& third = FontTable[4];
    if (bigZoom < 1) {
        ViewFonts[3] = ViewFonts[2];
        return;
    }
    // Bitmap faces do not grow: the big-screen font takes Arial instead.
    const bool bitmapFace = std::strcmp(third.face, "System") == 0 || std::strcmp(third.face, "Fixedsys") == 0;
    ViewFonts[3] = FontOf(third, bigZoom + third.height + (bitmapFace ? 3 : 0), bitmapFace ? "Arial" : third.face);
}

TChildView::TChildView(TMultiViewMain* page, VIEW_ATTR_15* attr, MVCDATA_16* data, ViewHistory* history, PaneNode* node)
    : TMultiViewChild(page, data, history, node)
{
    IsView = true;
    if (attr)
        Attr = *attr;
    else
        MakeDefaultViewAttr(VIEW_REPORT, &Attr);
    // The charts keep the list in members of their own: their record carries none.
    if (TakesInstrumentList(Attr.ViewKind)) {
        list_ = Attr.List;
        listIndex_ = Attr.ListIndex;
        Attr.List = nullptr;
        Attr.ListIndex = 0;
        Attr.ListSlot = 0;
    } else {
        Attr.List = nullptr;
    }
    CreateViewFonts();
    SetPopupMenu(nullptr);
}

TChildView::~TChildView() { ReleaseStkList(list_); }

STKLIST* TChildView::HeldList(int& position)
{
    position = listIndex_;
    return list_;
}

void TChildView::AdoptList(STKLIST* list, int position)
{
    if (!list)
        return;
    ReleaseStkList(list_);
    list_ = list;
    listIndex_ = position;
}

const char* ViewKindName(int kind, uint32_t flags)
{
    switch (kind) {
    case VIEW_TREND: return (flags & TREND_TICK) ? "闪电图" : "分时图";
    case VIEW_KLINE: return "K线图";
    case VIEW_RANKING: return "综合排名";
    case VIEW_REPORT:
    case VIEW_EXCHANGE: return "报价画面";
    case VIEW_NEWS: return "新闻画面";
    case VIEW_F10: return "背景资料";
    case VIEW_TSTYLE: return "期权报价";
    default: return "报价画面";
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

void SetViewFactory(int kind, ViewFactory factory)
{
    if (factory)
        Factories()[kind] = std::move(factory);
    else
        Factories().erase(kind);
}

TChildView* CreateView(TMultiViewMain* page, VIEW_ATTR_15* attr, MVCDATA_16* data, ViewHistory* history, PaneNode* node,
                       int newsMode)
{
    static const int kKinds[] = {VIEW_TREND, VIEW_KLINE, VIEW_RANKING, VIEW_REPORT, VIEW_NEWS, VIEW_F10, VIEW_TSTYLE};
    int kind = attr ? int(attr->ViewKind) : int(VIEW_REPORT);
    if (std::find(std::begin(kKinds), std::end(kKinds), kind) == std::end(kKinds)) {
        kind = VIEW_REPORT;
        attr = nullptr; // a quote table with its own defaults
    }
    auto it = Factories().find(kind);
    if (it != Factories().end())
        return it->second(page, attr, data, history, node, newsMode);
    return new TPlaceholderView(page, attr, data, history, node);
}

/*
 * Shows nine ranking lists of one stock block and keeps them current. RequestRankings asks the
 * server for the first ranking; a reply comes back as a window message naming a temporary file,
 * from which BuildRankings computes a value per member, sorts, fills one or two lists and asks for
 * the next ranking, until the chain ends. Between replies, pushed quotes change lines in place.
 * The lists draw with the font, row count and back buffer in the view's Layout, which FormResize
 * has to set up first.
 */
#include "views/InteSort.h"
#include "views/ColumnSets.h"
#include "views/SortReply.h"

#include "client/NormalClnt.h"
#include "controls/FormLayout.h"
#include "foundation/DisplaySettings.h"
#include "foundation/UserMessages.h"
#include "marketdata/Blocks.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "pages/FrameServices.h"
#include "pages/MVCmdBox.h"
#include "pages/MultiViewMain.h"
#include "pages/QuoteFunctions.h"
#include "pages/ViewFactory.h"
#include "platform/File.h"
#include "platform/Gdi.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "platform/VclMenus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Stands for a missing change. Its sign is chosen so that it sorts last: -1e15 in a descending
// list, +1e15 in an ascending one. PaintTo shows either as "---".
constexpr double kNoValue = 1e15;
// FillList stores at least this many lines when the block has them, even if fewer fit, so a pane
// can grow to 20 rows without a new request.
constexpr int kMinListRows = 20;
constexpr int kNotifyShow = 1;
constexpr int kNotifyTimer = 8;
constexpr int kRankColumn = 11;

const char8_t* const kTitles[TInteSort::kPanes] = {u8"今日涨幅排名▲", u8"5分钟涨幅排名▲", u8"今日委比排名▲",
                                                u8"今日跌幅排名▼", u8"5分钟跌幅排名▼", u8"今日委比排名▼",
                                                u8"今日振幅排名▲", u8"今日量比排名▲", u8"今日总金额排名▲"};

struct RankStep {
    int step;
    int recordBytes;
    double missing;
    int nextSerial; // 0: the chain ends
    int nextColumn;
};
// The chain runs 1, 6, 2, 3, 4, 5. StepValue reads from byte 4 on, so recordBytes is 4 plus its
// fields: two doubles in step 2 make 20, three 32-bit integers in step 3 make 16.
constexpr RankStep kSteps[] = {
    {1, 12, -kNoValue, 6, 21}, {6, 12, 0, 2, 20}, {2, 20, 0, 3, 12},
    {3, 16, 0, 4, 13},         {4, 20, 1, 5, 8},   {5, 12, 0, 0, 0},
};

// Returns null for a number outside the table; BuildRankings then drops the reply and the chain
// stops.
const RankStep* FindStep(int step)
{
    for (const RankStep& s : kSteps)
        if (s.step == step)
            return &s;
    return nullptr;
}

struct RankedBlockName {
    int16_t marketId;
    const char* group;
};
constexpr RankedBlockName kRankedBlocks[] = {{1000, "SHSE2"}, {1000, "SHSE3"},  {1000, "SHSE8"},
                                             {1001, "SZSE2"}, {1001, "SZSE3"}, {1001, "SZSE10"}};

COLORREF Scheme(int n) { return ColorTable[n - 1]; }

// The bytes are copied since a field inside a reply buffer need not lie on an aligned address; the
// value is taken in the machine's own byte order.
int32_t I32(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

double F64(const uint8_t* p)
{
    double v;
    std::memcpy(&v, p, 8);
    return v;
}

// The ranking value a whole record gives for a step.
double StepValue(int step, const uint8_t* r, const TMarketData* market, const NameTableEntry* first)
{
    switch (step) {
    // Last 1050 against previous 1000 gives 50 * 100.0 / 1000 = 5. A zero in either field counts
    // as no value, not as a fall of 100 percent.
    case 1: {
        const int32_t last = I32(r + 4), prev = I32(r + 8);
        if (last != 0 && prev != 0)
            return (last - prev) * 100.0 / prev;
        return -kNoValue;
    }
    case 6: {
        const int32_t a = I32(r + 4), b = I32(r + 8);
        return b != 0 ? (a - b) * 100.0 / b : 0;
    }
    // Difference of two amounts relative to their sum: 300 and 100 give 200 * 100 / 400 = 50. Both
    // zero would divide by zero, hence the test.
    case 2: {
        const double x = F64(r + 4), y = F64(r + 12);
        return x + y != 0 ? (x - y) * 100.0 / (x + y) : 0;
    }
    case 3: {
        const int32_t h = I32(r + 4), w = I32(r + 8), ref = I32(r + 12);
        return ref != 0 ? (h - w) * 100.0 / ref : 0;
    }
    // Scales x to a whole day by the points elapsed, relative to y: x = 5000, y = 10000, 240
    // points a day and current point 119 give 5000 * 240 / 10000 / 120 = 1. Adding 1 to k keeps
    // the divisor above zero at point 0. An unusable y gives 1, the same as this step's missing
    // value.
    case 4: {
        const double x = F64(r + 4), y = F64(r + 12);
        if (!(y > 0.01 && y < 100000000) || !market || !first)
            return 1;
        const MarketGroup* g = market->Group(first->group);
        const int k = g ? g->currentPoint : 0;
        const int n = g ? g->pointsPerDay : 0;
        return x * n / y / (k + 1);
    }
    case 5:
        return F64(r + 4) * 0.0001;
    }
    return 0;
}

// There is no flag for a fall: 0 means down, which FlagColour reaches as its last case.
uint32_t PriceFlags(const RealQuoteRecord* q)
{
    if (!q || q->last == 0)
        return ISCI_PRICE_NONE;
    if (q->last > q->prevSettlement)
        return ISCI_PRICE_UP;
    return q->last == q->prevSettlement ? uint32_t(ISCI_PRICE_EQUAL) : 0;
}

// Step 1 reads priceFlags, so SetLinePrice must have set the line's flags first; the change then
// has the colour of the price. As with prices, 0 means down.
uint32_t ValueFlags(int step, double value, uint32_t priceFlags)
{
    switch (step) {
    case 1:
        return priceFlags & ISCI_PRICE_UP ? uint32_t(ISCI_VALUE_UP)
               : priceFlags & ISCI_PRICE_EQUAL ? uint32_t(ISCI_VALUE_EQUAL)
               : priceFlags & ISCI_PRICE_NONE  ? uint32_t(ISCI_VALUE_NEUTRAL)
                                               : 0;
    case 6:
    case 2: {
        // Cutting to thousandths treats tiny values as unchanged: 0.0004 and -0.0004 both become
        // 0, while -0.0025 becomes -2 and counts as down.
        const long long v = static_cast<long long>(value * 1000);
        return v > 0 ? uint32_t(ISCI_VALUE_UP) : v == 0 ? uint32_t(ISCI_VALUE_EQUAL) : 0;
    }
    case 3:
        return ISCI_VALUE_UP;
    default:
        return ISCI_VALUE_NEUTRAL;
    }
}

// Unchanged, neutral, up, else down: COLOR20, COLOR48, COLOR21, COLOR19.
COLORREF FlagColour(uint32_t flags, uint32_t equal, uint32_t neutral, uint32_t up)
{
    return Scheme(flags & equal ? 20 : flags & neutral ? 48 : flags & up ? 21 : 19);
}

// A right-aligned number, "---" without one, "*" when wider than limit.
void DrawNumber(HDC dc, bool none, double value, const char* format, int limit, RECT r, COLORREF colour)
{
    char text[64];
    if (none)
        std::strcpy(text, "---");
    else
        std::snprintf(text, sizeof text, format, value);
    SIZE size{};
    GetTextExtentPoint32(dc, text, static_cast<int>(std::strlen(text)), &size);
    // Right-aligned text that is too wide would lose its leading digits and read as a smaller
    // number, so a star replaces it.
    if (size.cx > limit)
        std::strcpy(text, "*");
    SetTextColor(dc, colour);
    DrawText(dc, text, -1, &r, DT_RIGHT | DT_SINGLELINE);
}

RealQuoteRecord* QuoteOf(STKPTR p)
{
    // The pointer leads into the market's live table, so writes through it, as in BuildRankings,
    // change the shared quote. Null covers a missing market, one without quotes and an index past
    // its count.
    TMarketData* m = GetMarket(p.market);
    return m && m->quotes && p.index < m->count ? &m->quotes[p.index] : nullptr;
}

// The day's change in percent from a live record, `none` without one.
double DayChange(const RealQuoteRecord* q, double none)
{
    return q && q->last != 0 && q->prevSettlement != 0 ? (q->last - q->prevSettlement) * 100.0 / q->prevSettlement
                                                        : none;
}

// A line's price and its price flags from the live record of its instrument.
void SetLinePrice(ISCI& line, const RealQuoteRecord* q)
{
    double price = 0;
    // This replaces the whole flags word, value flags included, so callers set those afterwards.
    line.flags = PriceFlags(q);
    // A price that cannot be computed is treated like no quote at all; PaintTo takes a price of 0
    // as "---".
    if (!(line.flags & ISCI_PRICE_NONE) && GetQuoteColumnValue(line.stock, 6, price)) {
        line.price = price;
    } else {
        line.flags = ISCI_PRICE_NONE;
        line.price = 0;
    }
}

} // namespace

// ---- one list ----------------------------------------------------------------

InteSortChild::InteSortChild(TInteSort* owner, int paneNumber, const char8_t* text)
    : TCustomControl(owner), title(GbkLiteral(text)), view(owner), pane(paneNumber)
{
    SetParent(owner);
}

int InteSortChild::HitRow(int y) const
{
    // Layout.lineHeight is 0 until the first FormResize, and dividing by it would fail.
    const int line = std::max(1, view->Layout.lineHeight);
    int row = y / line - 1;
    if (row < 0)
        row = 0;
    if (row > view->Layout.rows - 1)
        row = std::max(0, view->Layout.rows - 1);
    return row;
}

void InteSortChild::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case WM_SIZE: {
        // The nine lists share one bitmap, which grows in each direction and does not shrink: 300
        // x 200 meeting a list of 250 x 240 becomes 300 x 240.
        RankPaneLayout& l = view->Layout;
        if (!l.buffer || Width() > l.bufferWidth || Height() > l.bufferHeight) {
            const int w = std::max(Width(), l.bufferWidth), h = std::max(Height(), l.bufferHeight);
            HDC screen = GetDC(nullptr);
            HBITMAP fresh = CreateCompatibleBitmap(screen, std::max(w, 1), std::max(h, 1));
            ReleaseDC(nullptr, screen);
            if (l.buffer)
                DeleteObject(l.buffer);
            l.buffer = fresh;
            l.bufferWidth = w;
            l.bufferHeight = h;
        }
        break;
    }
    case WM_LBUTTONDOWN: {
        view->ActivatePane();
        const int row = HitRow(static_cast<int16_t>((m.LParam >> 16) & 0xFFFF));
        if (view->FocusedPane != pane) {
            InteSortChild* old = view->Panes[view->FocusedPane];
            old->selected = -1;
            old->Invalidate();
            view->FocusedPane = pane;
        }
        selected = row;
        Invalidate();
        break;
    }
    // The button press before the double click has already selected the row, so this is handled as
    // Enter in the view's KeyDown.
    case WM_LBUTTONDBLCLK:
        PostMessage(view->Handle(), WM_KEYDOWN, VK_RETURN, 0);
        break;
    default:
        break;
    }
    TCustomControl::WndProc(m);
}

void InteSortChild::Paint()
{
    PaintTo(Canvas()->Handle());
    // The top-right list lies under the pane's command box.
    if (pane == 2 && view->CmdBox)
        view->CmdBox->Redraw();
}

// Draws into the shared buffer and copies it out in one go, which avoids flicker. The old objects
// are selected back before anything is deleted; the buffer must come out too, because a bitmap can
// be in only one DC at a time and the next list selects it.
void InteSortChild::PaintTo(HDC target)
{
    const RankPaneLayout& l = view->Layout;
    const int w = Width(), h = Height();
    HDC dc = CreateCompatibleDC(target);
    HGDIOBJ oldBitmap = l.buffer ? SelectObject(dc, l.buffer) : nullptr;
    const COLORREF back = Scheme(17);
    const COLORREF inverse = back ^ 0xFFFFFF;
    HBRUSH brush = CreateSolidBrush(back);
    RECT all{0, 0, w, h};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    HPEN pen = CreatePen(PS_SOLID, 1, inverse);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // With an empty brush Rectangle draws outlines only; the selection frame would otherwise cover
    // its row.
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, 0, 0, w, h);
    MoveToEx(dc, 0, l.lineHeight, nullptr);
    LineTo(dc, w, l.lineHeight);
    HGDIOBJ oldFont = l.font ? SelectObject(dc, l.font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, inverse);
    RECT band{0, 1, w, l.lineHeight};
    DrawText(dc, title.c_str(), -1, &band, DT_CENTER | DT_SINGLELINE | DT_VCENTER);

    // The space right of the names is split 19 to 29 out of 48. For w = 308 and nameWidth = 68,
    // rest is 240: the price column is 95 wide and ends at 163, and the value may be 145 wide.
    const int rest = std::max(0, w - l.nameWidth);
    const int priceRight = l.nameWidth + rest * 19 / 48;
    const bool threeDecimals = pane == 2 || pane == 5 || pane == 7;
    const int n = std::min(l.rows, Rows.GetSize());
    for (int i = 0; i < n; ++i) {
        const ISCI& line = Rows.GetData()[i];
        const int top = l.lineHeight * (i + 1) + 2;
        RECT name{0, top, l.nameWidth, top + l.lineHeight};
        SetTextColor(dc, Scheme(47));
        DrawText(dc, line.name, -1, &name, DT_RIGHT | DT_SINGLELINE);

        const bool noPrice = line.price == 0;
        DrawNumber(dc, noPrice, line.price, "%.2f", rest * 19 / 48,
                   RECT{l.nameWidth, top, priceRight, top + l.lineHeight},
                   FlagColour(line.flags, ISCI_PRICE_EQUAL, ISCI_PRICE_NONE, ISCI_PRICE_UP));
        DrawNumber(dc, std::fabs(line.value) >= kNoValue, line.value, threeDecimals ? "%.3f" : "%.2f", rest * 29 / 48,
                   RECT{priceRight, top, w - 4, top + l.lineHeight},
                   FlagColour(line.flags, ISCI_VALUE_EQUAL, ISCI_VALUE_NEUTRAL, ISCI_VALUE_UP));
    }
    if (selected >= 0 && selected < l.rows) {
        HPEN framePen = CreatePen(PS_SOLID, 1, Scheme(26));
        SelectObject(dc, framePen);
        const int top = l.lineHeight * (selected + 1) + 2;
        Rectangle(dc, 2, top, w - 2, top + l.lineHeight - 1);
        SelectObject(dc, pen);
        DeleteObject(framePen);
    }
    BitBlt(target, 0, 0, w, h, dc, 0, 0, SRCCOPY);
    if (oldFont)
        SelectObject(dc, oldFont);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    if (oldBitmap)
        SelectObject(dc, oldBitmap);
    DeleteDC(dc);
}

// ---- the view ----------------------------------------------------------------

TInteSort::TInteSort(TMultiViewMain* page, VIEW_ATTR_15* attr, MVCDATA_16* data, ViewHistory* history,
                     PaneNode* node)
    : TChildView(page, attr, data, history, node)
{
    if (!attr)
        MakeDefaultViewAttr(VIEW_RANKING, &Attr);
    Members.resize(kMaxBlockMembers);
    RankValues.resize(kMaxBlockMembers);
    if (BlockRecord* b = TBlockGroup::GetBlock(Attr.Blocks[0]); b && b->inUse) {
        MemberCount = b->memberCount;
        for (int i = 0; i < MemberCount; ++i)
            Members[i] = b->members[i].Stk();
    }
    for (int p = 0; p < kPanes; ++p)
        Panes[p] = new InteSortChild(this, p, kTitles[p]);
    // The lists came after the pane's command box: it goes back over the top-right one.
    if (CmdBox)
        SetWindowPos(CmdBox->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Matches FocusedPane's initial 0: the focused list is the one with a selection.
    Panes[0]->selected = 0;
    PopupMenu1 = new TPopupMenu(this);
    NISS1 = AddMenuItem(this, PopupMenu1->Items(), u8"联动(&S)", Bind(this, &TInteSort::NISS1Click));
    PopupMenu1->OnPopup = Bind(this, &TInteSort::PopupMenu1Popup);
    SetPopupMenu(PopupMenu1);
    for (InteSortChild* c : Panes)
        c->SetPopupMenu(PopupMenu1);
    OnResize = [this](TObject*) { FormResize(); };
    OnKeyDown = [this](TObject*, WORD& key, TShiftState) {
        if (key == VK_ESCAPE && Page)
            PostMessage(Page->Handle(), WM_PANE_BACK, 0, reinterpret_cast<LPARAM>(this));
    };
}

TInteSort::~TInteSort()
{
    if (Layout.font)
        DeleteObject(Layout.font);
    if (Layout.buffer)
        DeleteObject(Layout.buffer);
}

bool TInteSort::IsRankedBlock(int blockId)
{
    if (blockId < 0)
        return false;
    for (const RankedBlockName& b : kRankedBlocks)
        if (TBlockGroup::FindGroupBlockId(b.marketId, b.group) == blockId)
            return true;
    return false;
}

int TInteSort::RankedBlock() const
{
    const int id = Attr.Blocks[0];
    return IsRankedBlock(id) ? id : -1;
}

void TInteSort::RequestStep(int serial, int column)
{
    // Without a link the chain just stops; a later RequestRankings starts again at step 1.
    TNormalClnt* link = Frame()->RequestLink();
    if (!link)
        return;
    link->RequestSortedList(static_cast<uint32_t>(serial), static_cast<uint32_t>(column), Attr.Blocks[0], nullptr,
                            Handle(), 0);
}

bool TInteSort::RequestRankings()
{
    if (!Frame()->RequestLink() || RankedBlock() < 0)
        return false;
    BlockRecord* b = TBlockGroup::GetBlock(Attr.Blocks[0]);
    if (!b || b->memberCount == 0)
        return false;
    const STKPTR first = b->members[0].Stk();
    if (!HasGroupRight(first.market, first.group))
        return false;
    RequestStep(1, kRankColumn);
    return true;
}

bool TInteSort::SetBlock(int blockId)
{
    if (blockId == Attr.Blocks[0] || !IsRankedBlock(blockId))
        return false;
    Attr.Blocks[0] = static_cast<uint16_t>(blockId);
    Attr.BlockCount = 1;
    Attr.CurrentBlock = 0;
    FitNameColumn();
    for (InteSortChild* c : Panes) {
        c->Rows.RemoveAll();
        c->Invalidate();
    }
    RequestRankings();
    return true;
}

int TInteSort::Notify(int kind, STKPTR instrument, int a, intptr_t)
{
    if (kind == NOTIFY_QUOTE)
        QuoteChanged(instrument);
    else if (kind == kNotifyTimer && a == 1)
        RequestRankings();
    else if (kind == kNotifyShow)
        SetBlock(a);
    return 1;
}

void TInteSort::QuoteChanged(STKPTR instrument)
{
    const RealQuoteRecord* q = QuoteOf(instrument);
    if (!q)
        return;
    // Lines change in place and are not sorted again; the order waits for the next reply. One
    // instrument can stand in several lists, so all are searched.
    for (InteSortChild* c : Panes) {
        bool changed = false;
        for (int r = 0; r < c->Rows.GetSize(); ++r) {
            ISCI& line = c->Rows.GetData()[r];
            if (line.stock.market != instrument.market || line.stock.index != instrument.index)
                continue;
            // SetLinePrice overwrites the flags, so the value's colour is saved for the lists
            // whose value a quote does not update.
            const uint32_t valueFlags = line.flags & (ISCI_VALUE_UP | ISCI_VALUE_NEUTRAL | ISCI_VALUE_EQUAL);
            SetLinePrice(line, q);
            if (c->pane == 0 || c->pane == 3) {
                // The day's change is the price's: both lists of it move with it.
                line.value = DayChange(q, c->pane == 0 ? -kNoValue : kNoValue);
                line.flags |= ValueFlags(1, line.value, line.flags);
            } else {
                line.flags |= valueFlags;
            }
            changed = true;
        }
        if (changed)
            c->Invalidate();
    }
}

STKLIST* TInteSort::BuildRowList(int& position)
{
    const InteSortChild* f = Panes[FocusedPane];
    if (!f)
        return nullptr;
    std::vector<STKPTR> rows;
    for (int r = 0; r < f->Rows.GetSize(); ++r)
        rows.push_back(f->Rows.GetData()[r].stock);
    position = f->selected < static_cast<int>(rows.size()) ? f->selected : -1;
    return NewStkList(rows.data(), static_cast<int>(rows.size()));
}

void TInteSort::CollectInstruments(EArray<STKMS>* list)
{
    if (!list)
        return;
    const int rows = std::max(Layout.rows, 0);
    for (InteSortChild* c : Panes)
        for (int r = 0; r < c->Rows.GetSize() && r < rows; ++r) {
            const STKPTR p = c->Rows.GetData()[r].stock;
            const STKMS item(p);
            // One stock can be in several lists, or already in the caller's, so it is looked for
            // before it is added.
            bool listed = false;
            for (int i = 0; i < list->GetSize() && !listed; ++i)
                listed = list->GetData()[i] == item;
            if (!listed && HasGroupRight(p.market, p.group))
                list->Add(item);
        }
}

void TInteSort::SubscribeShown()
{
    std::vector<int32_t> keys;
    const int rows = std::max(Layout.rows, 0);
    for (InteSortChild* c : Panes)
        for (int r = 0; r < c->Rows.GetSize() && r < rows; ++r)
            keys.push_back(c->Rows.GetData()[r].stock.ToInt());
    // Sorted and without duplicates, the keys compare equal when the same stocks merely change
    // places: 5, 3, 5 and 3, 5 both become 3, 5. The frame is then not asked again.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    if (keys == shownKeys_)
        return;
    shownKeys_ = std::move(keys);
    if (HWND frame = Frame()->FrameWindow())
        PostMessage(frame, WM_FRAME_RESUBSCRIBE, 0, 0);
}

void TInteSort::InitView()
{
    // The first layout pass also sends the first ranking request, by way of LayoutDone.
    FormResize();
}

void TInteSort::ApplySettings()
{
    TChildView::ApplySettings();
    for (InteSortChild* c : Panes)
        c->Invalidate();
}

void TInteSort::FormPaint(TObject*)
{
    HDC dc = Canvas()->Handle();
    HBRUSH brush = CreateSolidBrush(Scheme(1));
    RECT all{0, 0, ClientWidth(), ClientHeight()};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
}

void TInteSort::PopupMenu1Popup(TObject*) { NISS1->SetChecked(Linked); }

void TInteSort::NISS1Click(TObject*) { ToggleLinked(); }

void TInteSort::FillList(int pane, int step, bool descending)
{
    // With 1200 members and 12 rows n is 20; with 15 members it is 15.
    const int n = std::min(MemberCount, std::max(kMinListRows, Layout.rows));
    // Reorders Members and RankValues together, best n first, so afterwards neither follows the
    // block's order.
    PartialSortTopValues(Members.data(), RankValues.data(), MemberCount, n, descending);
    InteSortChild* c = Panes[pane];
    c->Rows.RemoveAll();
    for (int i = 0; i < n; ++i) {
        ISCI line{};
        const STKPTR p = Members[i];
        // At most 19 bytes go into the zeroed 20-byte name, which therefore stays terminated; an
        // unknown code leaves it empty.
        if (NameTableEntry* e = GetCodeRecord(p))
            std::memcpy(line.name, e->name, strnlen(e->name, sizeof line.name - 1));
        line.stock = p;
        // Has to come before ValueFlags, which for step 1 reads the price flags and whose result
        // is added to them.
        SetLinePrice(line, QuoteOf(p));
        line.value = RankValues[i];
        line.flags |= ValueFlags(step, line.value, line.flags);
        c->Rows.Add(line);
    }
    c->Invalidate();
}

void TInteSort::BuildRankings(int step, const std::string& path)
{
    const RankStep* s = FindStep(step);
    BlockRecord* b = TBlockGroup::GetBlock(Attr.Blocks[0]);
    if (!s || !b || !b->inUse || b->memberCount == 0)
        return;
    std::string bytes;
    if (!ReadFileWhole(path, bytes))
        return;
    MemberCount = std::min<int>(b->memberCount, kMaxBlockMembers);
    const STKPTR first = b->members[0].Stk();
    TMarketData* market = GetMarket(first.market);
    const NameTableEntry* firstEntry = GetCodeRecord(first);
    // Each member takes the record that names it; a member without one
    // (a reply cut short) keeps the missing value.
    const SortReplyRecords records(bytes, 0, static_cast<size_t>(s->recordBytes));
    // Rebuilds both arrays in block order with unsorted values. It runs again before a second
    // list, since FillList has shuffled them.
    auto load = [&] {
        for (int i = 0; i < MemberCount; ++i) {
            Members[i] = b->members[i].Stk();
            RankValues[i] = s->missing;
            const uint8_t* r = records.Find(Members[i]);
            if (!r)
                continue;
            if (step == 1) {
                // A live record without a last or previous price takes the
                // reply's: the fall list below reads the live records.
                if (RealQuoteRecord* q = QuoteOf(Members[i])) {
                    if (q->last == 0)
                        q->last = I32(r + 4);
                    if (q->prevSettlement == 0)
                        q->prevSettlement = I32(r + 8);
                }
            }
            RankValues[i] = StepValue(step, r, market, firstEntry);
        }
    };
    load();
    switch (step) {
    case 1:
        FillList(0, 1, true);
        // The fall list takes its changes from the live records, and a member without one gets
        // +1e15 instead of the reply's -1e15, which would put it first in ascending order.
        for (int i = 0; i < MemberCount; ++i) {
            Members[i] = b->members[i].Stk();
            RankValues[i] = DayChange(QuoteOf(Members[i]), kNoValue);
        }
        FillList(3, 1, false);
        break;
    case 6:
    case 2: {
        // Step 6 fills panes 1 and 4, step 2 panes 2 and 5: the rising list on top, the falling
        // one three further on.
        const int down = step == 6 ? 1 : 2;
        FillList(down, step, true);
        load();
        FillList(down + 3, step, false);
        break;
    }
    default:
        FillList(step + 3, step, true); // steps 3, 4, 5: panes 6, 7, 8
        break;
    }
    SubscribeShown();
    // The next request waits until this step's lists are filled, so an early return above also
    // ends the chain. Serial 0 ends it after step 5.
    if (s->nextSerial)
        RequestStep(s->nextSerial, s->nextColumn);
}

// A name wider than the sample ("永安纺织B") would lose its first
// character at the column's left edge: the column takes the widest name.
void TInteSort::FitNameColumn()
{
    const BlockRecord* b = TBlockGroup::GetBlock(Attr.Blocks[0]);
    if (!Layout.font || !b || !HandleAllocated())
        return;
    HDC dc = GetDC(Handle());
    HGDIOBJ old = SelectObject(dc, Layout.font);
    const int widest = std::max(sampleNameWidth_, WidestMemberName(dc, *b));
    SelectObject(dc, old);
    ReleaseDC(Handle(), dc);
    Layout.nameWidth = widest + 4;
}

void TInteSort::FormResize(TObject*)
{
    if (!Initialized && !LayoutDone && ClientWidth() <= 0)
        return;
    const int cw = ClientWidth(), ch = ClientHeight();
    // At width 900 this is (300 - 4) / 13 = 22; the clamp holds it between 15 and 25.
    const int height = std::clamp((cw / 3 - 4) / 13, 15, 25);
    if (height != FontHeight) {
        FontHeight = height;
        if (Layout.font)
            DeleteObject(Layout.font);
        Layout.font = CreateFont(height, 0, 0, 0, 100, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, "Arial");
        HDC dc = GetDC(Handle());
        HGDIOBJ old = SelectObject(dc, Layout.font);
        const std::string sample = u8"上证指数"_gbk;
        SIZE size{};
        GetTextExtentPoint32(dc, sample.c_str(), static_cast<int>(sample.size()), &size);
        SelectObject(dc, old);
        ReleaseDC(Handle(), dc);
        Layout.lineHeight = size.cy + 1;
        Layout.nameWidth = size.cx + 4;
        sampleNameWidth_ = size.cx;
        FitNameColumn();
    }
    const int line = std::max(1, Layout.lineHeight);
    Layout.rows = std::max(0, (ch - 3 * line) / (3 * line));
    const bool first = !LayoutDone;
    LayoutDone = true;
    // Lists may hold just 20 lines, so taller panes need a refill; otherwise only the first layout
    // asks.
    if (Layout.rows > kMinListRows || first)
        RequestRankings();
    InteSortChild* f = Panes[FocusedPane];
    if (f->selected >= Layout.rows)
        f->selected = std::max(0, Layout.rows - 1);
    for (int q = 0; q < kPanes; ++q)
        Panes[q]->SetBounds(cw / 3 * (q % 3), ch / 3 * (q / 3), cw / 3, ch / 3);
    for (InteSortChild* c : Panes)
        c->Invalidate();
    Invalidate();
}

void TInteSort::SelectPane(int pane, int row)
{
    Panes[FocusedPane]->selected = -1;
    Panes[FocusedPane]->Invalidate();
    FocusedPane = pane;
    Panes[pane]->selected = row;
    Panes[pane]->Invalidate();
}

void TInteSort::KeyDown(WORD key)
{
    InteSortChild* f = Panes[FocusedPane];
    const int s = std::max(0, f->selected);
    const int rows = std::max(1, Layout.rows);
    const int column = FocusedPane % 3, row = FocusedPane / 3;
    switch (key) {
    case VK_RETURN:
        if (s < f->Rows.GetSize()) {
            OpenAttr = VIEW_ATTR_15(VIEW_ATTR_15::Blank{});
            MakeDefaultViewAttr(Frame()->TrendChartFirst() ? VIEW_TREND : VIEW_KLINE, &OpenAttr);
            OpenAttr.Instrument = f->Rows.GetData()[s].stock;
            OpenAttr.CurrentBlock = Attr.Blocks[0];
            // The frame picks the pane (linked, zoomed or this one) and owns the copy.
            PostViewRecord(new VIEW_ATTR_15(OpenAttr));
        }
        break;
    // Adding 2 modulo 3 steps one column left with wrap-around, 0 to 2, and the line number is
    // kept.
    case VK_LEFT:
        SelectPane(row * 3 + (column + 2) % 3, s);
        break;
    case VK_RIGHT:
        SelectPane(row * 3 + (column + 1) % 3, s);
        break;
    // From the top line the selection moves to the last line of the list above; pane 1 wraps to
    // ((0 + 2) % 3) * 3 + 1 = 7.
    case VK_UP:
        if (s > 0) {
            f->selected = s - 1;
            f->Invalidate();
        } else {
            SelectPane(((row + 2) % 3) * 3 + column, rows - 1);
        }
        break;
    case VK_DOWN:
        if (s + 1 == rows) {
            SelectPane(((row + 1) % 3) * 3 + column, 0);
        } else {
            f->selected = s + 1;
            f->Invalidate();
        }
        break;
    default:
        break;
    }
}

void TInteSort::WndProc(TMessage& m)
{
    switch (m.Msg) {
    // The message still reaches the base class below, so that Escape can get to OnKeyDown.
    case WM_KEYDOWN:
        KeyDown(static_cast<WORD>(m.WParam));
        break;
    case WM_USER_REPLY_FILE: {
        // The low word of WParam names the file, 42 giving 42.tmp, and LParam is the step number.
        const std::string path = GetTempFolder() + std::to_string(m.WParam & 0xFFFF) + ".tmp";
        if (FileAccess(path, 0))
            BuildRankings(static_cast<int>(m.LParam), path);
        // BuildRankings has read the file into memory by now, and a rejected reply must not stay
        // behind either.
        DeleteFile(path);
        m.Result = 0;
        return;
    }
    default:
        break;
    }
    TChildView::WndProc(m);
}

void RegisterRankingView()
{
    SetViewFactory(VIEW_RANKING, [](TMultiViewMain* page, VIEW_ATTR_15* attr, MVCDATA_16* data,
                                    ViewHistory* history, PaneNode* node, int) -> TChildView* {
        return new TInteSort(page, attr, data, history, node);
    });
}

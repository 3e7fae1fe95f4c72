// The quote board: one block's instruments as cards in one to three
// columns at the frame's right edge, repainted card by card as quotes come.
#include "shell/QuoteBoard.h"

#include "shell/MFrame.h"
#include "pages/FrameServices.h"
#include "shell/QuoteBoard.h"

#include "controls/FormLayout.h"
#include "views/EdtBlk.h"
#include "foundation/DateTime.h"
#include "foundation/DisplaySettings.h"
#include "foundation/TimeZoneMgr.h"
#include "marketdata/Blocks.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "pages/MultiViewMain.h"
#include "pages/ViewAttr.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kMaxColumns = 3;
constexpr double kBandFactor = 1.4;

// The frame whose board the quote road and the subscription reach.
TMFrame* g_boardFrame = nullptr;

// Scheme colours are numbered from 1 while the table starts at 0: number 56 reads ColorTable[55].
// A number below 1 is out of range.
COLORREF Colour(int n) { return ColorTable[n - 1]; }

HFONT SchemeFont(int n)
{
    // Fonts are numbered from 1 as well. The style bits are 1 bold, 2 italic, 4 underline and 8
    // strikeout. The caller owns the font and has to delete it.
    const FontEntry& f = FontTable[n - 1];
    // A negative height asks for the character height, without the internal leading that a
    // positive one would include.
    return CreateFont(-f.height, 0, 0, 0, (f.style & 1) ? FW_BOLD : FW_NORMAL, (f.style & 2) != 0,
                      (f.style & 4) != 0, (f.style & 8) != 0, DEFAULT_CHARSET, 0, 0, 0, 0, f.face);
}

SIZE Measure(HDC dc, int font, const std::string& text)
{
    HFONT f = SchemeFont(font);
    HGDIOBJ old = SelectObject(dc, f);
    SIZE size{};
    GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &size);
    // The old font goes back in first, because a font must not be deleted while a device context
    // still has it selected.
    SelectObject(dc, old);
    DeleteObject(f);
    return size;
}

// A band is 1.4 times its text height, rounded: 15 pixels of text give a band of 21.
int Band(int textHeight) { return static_cast<int>(std::lround(textHeight * kBandFactor)); }

void FillBand(HDC dc, const RECT& r, int colour)
{
    HBRUSH brush = CreateSolidBrush(Colour(colour));
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

// Draws text in a scheme font with DrawText flags; the height of the text.
int BandText(HDC dc, int font, int colour, const std::string& text, RECT r, UINT flags)
{
    HFONT f = SchemeFont(font);
    HGDIOBJ old = SelectObject(dc, f);
    SetTextColor(dc, Colour(colour));
    DrawText(dc, text.c_str(), static_cast<int>(text.size()), &r, flags);
    SIZE size{};
    // Empty text is measured as one space, so that the height returned is that of the font and not
    // 0.
    GetTextExtentPoint32(dc, text.empty() ? " " : text.c_str(), text.empty() ? 1 : static_cast<int>(text.size()),
                         &size);
    SelectObject(dc, old);
    DeleteObject(f);
    return size.cy;
}

std::string FormatPrice(int32_t price, const NameTableEntry& entry, const char* prefix)
{
    // An invalid price shows as 0, and a divisor of 0 counts as 1 to keep the division defined. A
    // price of 12345 with divisor 100 becomes 123.45.
    const double value = (price == kInvalidPrice ? 0 : price) / static_cast<double>(entry.priceDivisor ? entry.priceDivisor : 1);
    char text[64];
    std::snprintf(text, sizeof text, BoardPriceFormat(entry.decimals, prefix).c_str(), value);
    return text;
}

}  // namespace

int ChooseQuoteBoardBlock(TMFrame* frame)
{
    // The user's blocks, with the buttons that make and change them.
    TEdtBlk dialog(frame, TEdtBlk::mdEditChoose, BLOCK_USER, BLOCK_USER);
    dialog.SetCaption(u8"选择报价排板块"_gbk);
    // Closing with OK but without a chosen block counts as a cancel too.
    if (RunModal(dialog, true) != mrOk || !dialog.chosen)
        return -1;
    return dialog.chosenId;
}

std::string BoardPriceFormat(int decimals, const char* prefix)
{
    // The name table's decimals come from the server: a wild value must not
    // make a wild format.
    return std::string(prefix) + "%." + std::to_string(std::clamp(decimals, 0, 8)) + "f";
}

void SplitBoardPrice(const std::string& text, int decimals, std::string& head, std::string& tail)
{
    if (text.size() <= 2) {
        head.clear();
        tail = text;
        return;
    }
    // With one decimal the point takes a place in the tail, so "123.4" splits into "12" and "3.4",
    // while "123.45" with two decimals splits into "123." and "45". The early return above ensures
    // at least 3 characters, so the subtraction can't go below zero.
    const size_t tailSize = decimals == 1 ? 3 : 2;
    head = text.substr(0, text.size() - tailSize);
    tail = text.substr(text.size() - tailSize);
}

// What the quote road and the subscription call.
bool QuoteBoardVisible() { return g_boardFrame && g_boardFrame->Q1->Checked() && g_boardFrame->DrawGrid1->Visible(); }

void RefreshQuoteBoardCell(STKPTR instrument)
{
    if (g_boardFrame)
        g_boardFrame->RefreshQuoteBoardCell(instrument);
}

void ForEachQuoteBoardMember(const std::function<void(STKPTR)>& add)
{
    if (g_boardFrame)
        g_boardFrame->ForEachShownBoardCard(add);
}

void ForgetQuoteBoard(TMFrame* frame)
{
    // Only the registered frame clears the pointer; the end of another frame leaves the current
    // board reachable.
    if (g_boardFrame == frame)
        g_boardFrame = nullptr;
}

void TMFrame::WireQuoteBoard()
{
    // From here on the free functions reach this frame; the last frame wired wins, and
    // ForgetQuoteBoard has to undo it before the frame is gone.
    g_boardFrame = this;
    // Without fixed cells, grid column and row 0 are the first card, which the index row * columns
    // + column relies on.
    DrawGrid1->SetFixedCols(0);
    DrawGrid1->SetFixedRows(0);
    DrawGrid1->ScrollBars = ssNone;
    DrawGrid1->DefaultDrawing = false;
    DrawGrid1->Options = 0;
    // No grid lines means cards adjoin without gaps; PaintMarkedCards computes their places from
    // the cell size alone.
    DrawGrid1->GridLineWidth = 0;
    DrawGrid1->OnDrawCell = Bind(this, &TMFrame::DrawGrid1DrawCell);
    DrawGrid1->OnClick = Bind(this, &TMFrame::DrawGrid1Click);
    DrawGrid1->OnDblClick = Bind(this, &TMFrame::DrawGrid1DblClick);
    DrawGrid1->OnMouseDown = [this](TObject*, TMouseButton button, TShiftState, int x, int y) {
        if (button != mbRight)
            return;
        // The mouse position is relative to the grid, while the menu is placed in screen
        // coordinates.
        const POINT at = DrawGrid1->ClientToScreen(POINT{x, y});
        PopupMenu3->Popup(at.x, at.y);
    };
    Splitter1->OnMoved = Bind(this, &TMFrame::Splitter1Moved);

    PopupMenu3 = new TPopupMenu(this);
    PopupMenu3->OnPopup = Bind(this, &TMFrame::PopupMenu3Popup);
    TMenuItem* root = PopupMenu3->Items();
    N34 = AddMenu(root, u8"选择商品(&B)");
    N34->OnClick = Bind(this, &TMFrame::N34Click);
    TMenuItem* columns = AddMenu(root, u8"显示列数(&V)");
    N110 = AddMenu(columns, u8"1列(&1)");
    N210 = AddMenu(columns, u8"2列(&2)");
    N310 = AddMenu(columns, u8"3列(&3)");
    int tag = 1;
    for (TMenuItem* item : {N110, N210, N310}) {
        item->RadioItem = true;
        item->GroupIndex = 1;
        // The tags 1 to 3 are the column counts that N110Click reads back.
        item->SetTag(tag++);
        item->OnClick = Bind(this, &TMFrame::N110Click);
    }
    AddMenu(root, u8"-");
    N41 = AddMenu(root, u8"关闭(&C)");
    N41->OnClick = Bind(this, &TMFrame::N41Click);
    // Q1Click flips the check itself; with AutoCheck on as well it would be flipped twice.
    Q1->AutoCheck = false;
    Q1->OnClick = Bind(this, &TMFrame::Q1Click);
}

BlockRecord* TMFrame::QuoteBoardBlock() const
{
    // The block is looked up by id on each call instead of being kept as a pointer, so callers
    // have to test the result for null.
    return board.blockId >= 0 ? TBlockGroup::GetBlock(board.blockId) : nullptr;
}

// Sizes a card from sample texts in the same fonts that PaintBoardCard uses, so font numbers must
// be changed in both places. It sets only the default cell sizes; LayoutQuoteBoard then applies
// them to the grid.
void TMFrame::MeasureQuoteBoard()
{
    HDC dc = GetDC(DrawGrid1->Handle());
    const SIZE name = Measure(dc, 1, u8"欧元美元"_gbk);
    const SIZE time = Measure(dc, 8, "00:00:00");
    const SIZE head = Measure(dc, 9, "0000");
    const SIZE tail = Measure(dc, 11, "0.0");
    const SIZE range = Measure(dc, 15, "L:00.0000 ");
    ReleaseDC(DrawGrid1->Handle(), dc);
    const int content = name.cy + time.cy + range.cy + std::max(head.cy, tail.cy);
    // The sum of the four text heights is scaled as the bands are: heights 16, 14, 20 and 12 make
    // 62, and 62 * 1.4 rounds to 87, which the single bands 22, 20, 28 and 17 also add up to.
    const int row = static_cast<int>(std::lround(content * kBandFactor));
    DrawGrid1->SetDefaultRowHeight(row);
    // The range counts twice because low and high stand side by side. Including the row height
    // keeps a card from being narrower than it is tall.
    DrawGrid1->SetDefaultColWidth(std::max({head.cx + tail.cx, name.cx, time.cx, 2 * range.cx, row}));
}

// With keepColumns the column count stands and the grid's width follows it; without, the width
// stands and decides the count. Either way the rows are worked out again from the block and the
// grid's height.
void TMFrame::LayoutQuoteBoard(bool keepColumns)
{
    // At least 1, since both sizes are divisors below.
    const int colWidth = std::max(DrawGrid1->DefaultColWidth(), 1);
    const int rowHeight = std::max(DrawGrid1->DefaultRowHeight(), 1);
    int columns = std::clamp(DrawGrid1->ColCount(), 1, kMaxColumns);
    if (keepColumns) {
        DrawGrid1->SetWidth(colWidth * columns);
    } else {
        // A grid 250 wide with cards of 100 gets 2 columns; one narrower than a card gets 1 and is
        // widened to fit it.
        columns = std::min(DrawGrid1->Width() / colWidth, kMaxColumns);
        if (columns == 0) {
            columns = 1;
            DrawGrid1->SetWidth(colWidth);
        }
    }
    DrawGrid1->SetColCount(columns);
    for (int c = 0; c < columns; ++c)
        DrawGrid1->SetColWidths(c, colWidth);
    int rows = 1;
    if (const BlockRecord* block = QuoteBoardBlock())
        rows = std::min((block->memberCount + columns - 1) / columns, DrawGrid1->Height() / rowHeight);
    // This may be 0 for an empty block, which makes the number of shown cards 0, while the grid
    // below keeps one row for the hint text.
    board.rows = rows;
    DrawGrid1->SetRowCount(std::max(rows, 1));
    for (int r = 0; r < DrawGrid1->RowCount(); ++r)
        DrawGrid1->SetRowHeights(r, rowHeight);
    // The board never scrolls: its first card is always at the top left.
    DrawGrid1->SetTopRow(0);
    DrawGrid1->SetLeftCol(0);
    DrawGrid1->Invalidate();
}

void TMFrame::ForEachShownBoardCard(const std::function<void(STKPTR)>& add)
{
    const BlockRecord* block = QuoteBoardBlock();
    if (!block)
        return;
    // The last row may be partly filled: 3 columns and 3 rows offer 9 places, but a block of 7
    // yields 7.
    const int shown = std::min<int>(DrawGrid1->ColCount() * board.rows, block->memberCount);
    for (int i = 0; i < shown; ++i)
        add(block->members[i].Stk());
}

void TMFrame::DrawGrid1DrawCell(TObject*, int ACol, int ARow, RECT Rect, TGridDrawState)
{
    PaintBoardCard(DrawGrid1->Canvas()->Handle(), ACol, ARow, Rect);
}

// Draws one card as four bands stacked from the top of r, each starting where the last one ended,
// then the frame. Both the grid's own drawing and PaintMarkedCards come through here, so a card
// looks the same whichever asked for it.
void TMFrame::PaintBoardCard(HDC dc, int col, int row, const RECT& r)
{
    SetBkMode(dc, TRANSPARENT);
    const BlockRecord* block = QuoteBoardBlock();
    if (!block || block->memberCount == 0) {
        // The hint belongs to the first cell only; it tells the user to pick a block, or to fill
        // the chosen one.
        if (col != 0 || row != 0)
            return;
        HFONT font = CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u8"宋体"_gbk.c_str());
        HGDIOBJ old = SelectObject(dc, font);
        SetTextColor(dc, Colour(24));
        RECT box{r.left + 4, r.top + 4, r.right - 4, r.bottom - 4};
        const std::string text = block ? u8"请向报价排板块中添加品种。"_gbk : u8"点击鼠标右键，在弹出的菜单中指定窗口内容。"_gbk;
        DrawText(dc, text.c_str(), -1, &box, DT_WORDBREAK);
        SelectObject(dc, old);
        DeleteObject(font);
        return;
    }
    // Cards run along the rows: with 3 columns, row 1 and column 2 is member 5. Places past the
    // last member draw nothing.
    const int index = row * DrawGrid1->ColCount() + col;
    if (index >= block->memberCount)
        return;
    const STKPTR p = block->members[index].Stk();
    const NameTableEntry* entry = GetCodeRecord(p);
    // The market number is checked against MarketCount before it indexes Markets, and the quotes
    // pointer before it is read, so the order of these tests matters.
    if (!entry || p.market >= MarketCount || !Markets[p.market] || !Markets[p.market]->quotes)
        return;
    const RealQuoteRecord& q = Markets[p.market]->quotes[entry->index];
    HDC screen = dc;
    const UINT centred = DT_CENTER | DT_VCENTER | DT_SINGLELINE;

    // 1. Name.
    int top = r.top;
    // strnlen bounds the name to its field, in case it fills the field without a terminator.
    const std::string name(entry->name, strnlen(entry->name, sizeof entry->name));
    RECT band{r.left, top, r.right, top + Band(Measure(screen, 1, name.empty() ? " " : name).cy)};
    FillBand(dc, band, 56);
    BandText(dc, 1, 24, name, band, centred);
    top = band.bottom;

    // 2. Time of the last quote, in the reference zone.
    CTimeFields t;
    t.FromTickTime(CReferMgr::Instance().MarketToReferTickTime(p.market, q.time));
    char text[32];
    // The remainders keep each part to two digits, so the text has a steady length.
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour % 100, t.minute % 100, t.second % 100);
    band = RECT{r.left, top, r.right, top + Band(Measure(screen, 8, text).cy)};
    FillBand(dc, band, 62);
    BandText(dc, 8, 18, text, band, centred);
    top = band.bottom;

    // 3. Price: a head and a larger tail of the last digits.
    std::string head, tail;
    SplitBoardPrice(FormatPrice(q.last, *entry, ""), entry->decimals, head, tail);
    const SIZE headSize = head.empty() ? SIZE{0, 0} : Measure(screen, 9, head);
    const SIZE tailSize = Measure(screen, 11, tail);
    const int bandHeight = Band(std::max(headSize.cy, tailSize.cy));
    band = RECT{r.left, top, r.right, top + bandHeight};
    FillBand(dc, band, 56);
    // Centres head and tail as one text. In a card from 0 to 100 with a head of 30 and a tail of
    // 20, split is 30 + 50 / 2 = 55: the head ends there, the tail runs on to 75, and 25 pixels
    // stay free on each side.
    const int split = r.left + headSize.cx + (r.right - r.left - headSize.cx - tailSize.cx) / 2;
    // Both parts stand on this common bottom line, which centres the tail in the band: a band of
    // 28 with a tail of 20 leaves 4 pixels below.
    const int bottom = band.bottom - (bandHeight - tailSize.cy) / 2;
    BandText(dc, 9, 48, head, RECT{r.left, top, split, bottom}, DT_RIGHT | DT_BOTTOM | DT_SINGLELINE);
    // An invalid price is coloured as the 0 that FormatPrice shows for it. The 1 added below turns
    // the colour index into the numbering Colour expects.
    const int last = q.last == kInvalidPrice ? 0 : q.last;
    BandText(dc, 11, PriceColorIndex(last, q.prevSettlement) + 1, tail, RECT{split, top, r.right, bottom},
             DT_LEFT | DT_BOTTOM | DT_SINGLELINE);
    top = band.bottom;

    // 4. The day's range.
    const std::string low = FormatPrice(q.low, *entry, "L:"), high = FormatPrice(q.high, *entry, "H:");
    band = RECT{r.left, top, r.right, top + Band(Measure(screen, 15, low).cy)};
    FillBand(dc, band, 62);
    const int middle = (r.left + r.right) / 2;
    BandText(dc, 15, 18, low, RECT{r.left, top, middle, band.bottom}, centred);
    BandText(dc, 15, 18, high, RECT{middle, top, r.right, band.bottom}, centred);

    // 5. A frame shared with the neighbours.
    RECT frame = r;
    if (col > 0) {
        frame.left -= 1;
        frame.right -= 1;
    }
    if (row > 0) {
        frame.top -= 1;
        frame.bottom -= 1;
    }
    HBRUSH border = CreateSolidBrush(Colour(32));
    FrameRect(dc, &frame, border);
    DeleteObject(border);
}

// Only marks the card and asks for a drawing; PaintMarkedCards does the painting. An instrument
// without a shown card is ignored.
void TMFrame::RefreshQuoteBoardCell(STKPTR instrument)
{
    const BlockRecord* block = QuoteBoardBlock();
    if (!block)
        return;
    const int columns = std::max(DrawGrid1->ColCount(), 1);
    const int shown = std::min<int>(columns * board.rows, block->memberCount);
    for (int i = 0; i < shown; ++i) {
        const BLKSTKPTR& m = block->members[i];
        if (m.market != instrument.market || m.index != instrument.index)
            continue;
        // A card is listed once, however many quotes arrive before it is painted.
        if (std::find(markedCards.begin(), markedCards.end(), i) == markedCards.end())
            markedCards.push_back(i);
        boardDraw.Ask();
        return;
    }
}

void TMFrame::PaintMarkedCards()
{
    std::vector<int> cards;
    // The swap empties the frame's list before anything can return, so marks for a hidden board
    // are dropped instead of piling up.
    cards.swap(markedCards);
    const BlockRecord* block = QuoteBoardBlock();
    if (!block || !QuoteBoardVisible())
        return;
    // The board may have been laid out again since the cards were marked.
    const int columns = std::max(DrawGrid1->ColCount(), 1);
    const int shown = std::min<int>(columns * board.rows, block->memberCount);
    const int w = DrawGrid1->DefaultColWidth(), h = DrawGrid1->DefaultRowHeight();
    HDC dc = nullptr;
    for (const int i : cards) {
        // A mark past the present layout's last card is stale and would paint outside the board.
        if (i >= shown)
            continue;
        const int row = i / columns, col = i % columns;
        // This rectangle holds only because LayoutQuoteBoard gives the cells one size and keeps
        // the grid unscrolled. With 3 columns, card 5 lies in row 1, column 2.
        const RECT cell{col * w, row * h, col * w + w, row * h + h};
        if (!dc)
            dc = GetDC(DrawGrid1->Handle());
        PaintBoardCard(dc, col, row, cell);
        ++board.cardPaints;
    }
    if (dc)
        ReleaseDC(DrawGrid1->Handle(), dc);
}

void TMFrame::DrawGrid1Click(TObject*)
{
    const BlockRecord* block = QuoteBoardBlock();
    const int index = DrawGrid1->Row() * DrawGrid1->ColCount() + DrawGrid1->Col();
    // Rules out the hint cell of an empty block and the unfilled places of the last row.
    if (!block || index < 0 || index >= block->memberCount)
        return;
    Frame()->SelectOrderInstrument(block->members[index].Stk(), 1);
    if (page_ && page_->ActivePane)
        page_->ActivePane->SetFocus();
}

void TMFrame::DrawGrid1DblClick(TObject*)
{
    const BlockRecord* block = QuoteBoardBlock();
    const int index = DrawGrid1->Row() * DrawGrid1->ColCount() + DrawGrid1->Col();
    if (!block || index < 0 || index >= block->memberCount)
        return;
    std::vector<STKPTR> members;
    // The whole block goes along, not just the cards shown, so the card's index is also its place
    // in the list.
    for (int i = 0; i < block->memberCount; ++i)
        members.push_back(block->members[i].Stk());
    // The record and its hold on the list are the frame's once sent: it
    // frees both after opening, as for every other view record.
    auto* attr = new VIEW_ATTR_15;
    // The defaults go in first, so that the fields set below aren't overwritten by them.
    MakeDefaultViewAttr(MenuItem94->Checked() ? VIEW_TREND : VIEW_KLINE, attr);
    attr->Instrument = members[static_cast<size_t>(index)];
    attr->CurrentBlock = board.blockId;
    STKLIST* list = NewStkList(members.data(), static_cast<int>(members.size()));
    HoldStkList(list);
    attr->List = list;
    attr->ListIndex = index;
    // SendMessage returns only after the frame has handled the record, so the focus below goes to
    // the pane active after that.
    SendMessage(Handle(), WM_USER_PUSH, 0, reinterpret_cast<LPARAM>(attr));
    if (page_ && page_->ActivePane)
        page_->ActivePane->SetFocus();
}

void TMFrame::PopupMenu3Popup(TObject*)
{
    const int columns = DrawGrid1->ColCount();
    (columns == 2 ? N210 : columns == 3 ? N310 : N110)->SetChecked(true);
}

void TMFrame::N34Click(TObject*)
{
    const int chosen = ChooseQuoteBoardBlock(this);
    BlockRecord* block = chosen >= 0 ? TBlockGroup::GetBlock(chosen) : nullptr;
    // A cancelled dialog, a block that can't be found and the block already shown all leave the
    // board as it is.
    if (!block || block->id == board.blockId)
        return;
    board.blockId = block->id;
    // The layout comes before the subscription, which asks for the shown cards and so depends on
    // the new row count.
    LayoutQuoteBoard(true);
    SubscribeQuotes(true);
    DrawGrid1->Repaint();
}

void TMFrame::N110Click(TObject* Sender)
{
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    if (!item)
        return;
    const int n = static_cast<int>(item->Tag());
    // Refuses a count that would leave the rest of the frame 30 pixels or less: 3 columns of 200
    // need a frame wider than 630.
    if (n * DrawGrid1->DefaultColWidth() >= Width() - 30)
        return;
    // LayoutQuoteBoard takes the column count from the grid, so it has to be set there first.
    DrawGrid1->SetColCount(n);
    LayoutQuoteBoard(true);
    SubscribeQuotes(true);
    DrawGrid1->Repaint();
}

void TMFrame::Q1Click(TObject*)
{
    Q1->SetChecked(!Q1->Checked());
    DrawGrid1->SetVisible(Q1->Checked());
    Splitter1->SetVisible(Q1->Checked());
    LayoutQuoteBoard(true);
    SubscribeQuotes(true);
}

void TMFrame::N41Click(TObject*)
{
    Q1->SetChecked(false);
    DrawGrid1->SetVisible(false);
    Splitter1->SetVisible(false);
    // Needs no layout while hidden, as Q1Click lays the board out again when it is next opened.
    SubscribeQuotes(true);
}

void TMFrame::Splitter1Moved(TObject*)
{
    // The user has just chosen the width, so the columns follow it.
    LayoutQuoteBoard(false);
    SubscribeQuotes(true);
    DrawGrid1->Repaint();
}

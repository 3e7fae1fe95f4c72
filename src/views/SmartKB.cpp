/*
 * Turns typed text into a list of matching rows and a taken row into a result for the caller.
 * ShowSmartKB resets the single form, puts the first character into the edit and runs it modally;
 * each change of the text rebuilds the rows through Search. A row holds just a kind and an index,
 * so its text and its result are looked up again from the hot key table, the indicator groups, the
 * page list or the copied instruments. Keys stay with the edit, which also moves the grid's
 * selection, and Return stores the result before the box closes.
 */
#include "views/SmartKB.h"

#include "controls/FormLayout.h"
#include "controls/ModalFlags.h"
#include "controls/XPEdit.h"
#include "formula/KtIndexManager.h"
#include "foundation/HotKey.h"
#include "marketdata/MarketData.h"
#include "pages/PageCatalogue.h"
#include "platform/Time.h"
#include "views/SelStockDlg.h"

#include <cstdio>
#include <cstring>

TSmartKB* SmartKB = nullptr;

namespace {

constexpr int kEditHeight = 22;
constexpr int kRowHeight = 18;
constexpr int kVisibleRows = 12;
constexpr int kMinCodeWidth = 50;
constexpr int kMinNameWidth = 101;
constexpr size_t kTextLimit = 63;
// For a short digit code the market with the first id is searched before the one with the second.
constexpr int kStockMarketA = 1000;
constexpr int kStockMarketB = 1001;
constexpr uint8_t kFuturesMarketType = 1;

constexpr COLORREF kSelectedBack = 0x808080;
constexpr COLORREF kSelectedText = 0x00FFFF;
// Indexed by row kind, in the order of the SKB_ values. A COLORREF has red in its low byte, so
// commands are red, instruments blue, indicators green and pages purple.
constexpr COLORREF kKindColours[4] = {0x0000FF, 0xFF0000, 0x008000, 0x800080};

// The typed-code commands, in the order the wizard lists them.
const int* CommandOrder(int& count)
{
    // Filled once, on the first call, and shared by later ones. The ranges name each index from 0
    // to 82 exactly once, so the array needs at least 83 places; an index left out of them could
    // not be found by typing.
    static int order[kHotKeyCommands];
    static int n = [] {
        int k = 0;
        auto range = [&](int from, int to) {
            for (int i = from; i <= to; ++i)
                order[k++] = i;
        };
        range(0, 0); range(81, 81); range(1, 42); range(73, 73); range(43, 46); range(82, 82);
        range(47, 60); range(74, 74); range(61, 72); range(76, 80); range(75, 75);
        return k;
    }();
    count = n;
    return order;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A prefix of the same length is the whole string, so this is equality without regard to case.
bool EqualsNoCase(const char* a, const char* b)
{
    return IsPrefixNoCase(a, b) && std::strlen(a) == std::strlen(b);
}

// SR505 typed in a year of the 2010s also finds the trade code SR1505.
std::string FuturesAlternate(const char* text)
{
    // Wants two letters and then digits, checked up to the fifth character. An empty result means
    // that there is no alternate to search for.
    const size_t n = std::strlen(text);
    if (n < 3)
        return {};
    const bool lower = text[0] >= 'a' && text[0] <= 'z';
    const bool upper = text[0] >= 'A' && text[0] <= 'Z';
    // In upper case, text of six or more characters gets no alternate: SR1505 already has its
    // decade digit.
    if (!(lower || (upper && n <= 5)))
        return {};
    if (!IsLetter(text[1]) || !IsDigit(text[2]))
        return {};
    if (n >= 4 && !IsDigit(text[3]))
        return {};
    if (n >= 5 && !IsDigit(text[4]))
        return {};
    SYSTEMTIME now{};
    GetLocalTime(&now);
    // The decade digit comes from the local clock: in 2015, 15 / 10 gives 1. A partial code works
    // too, SR5 becoming SR15, because the result is matched as a prefix.
    std::string alt(text, 2);
    alt += static_cast<char>('0' + (now.wYear % 100) / 10);
    alt += text + 2;
    return alt;
}

TMarketData* MarketWithId(int id)
{
    // Slots of Markets can be null and are skipped.
    for (int i = 0; i < MarketCount; ++i)
        if (Markets[i] && Markets[i]->marketId == id)
            return Markets[i];
    return nullptr;
}

// Accepts a null market, so the result of MarketWithId can be passed in unchecked. The pointer
// returned leads into the market's own name table.
NameTableEntry* FindExactCode(TMarketData* m, const std::string& code)
{
    if (!m || !m->names)
        return nullptr;
    for (int i = 0; i < m->count; ++i)
        if (EqualsNoCase(m->names[i].code, code.c_str()))
            return &m->names[i];
    return nullptr;
}

} // namespace

TSmartKB::TSmartKB(TComponent* owner) : TForm(owner)
{
    BuildControls();
    LoadPinyinLevel2();
    DrawGrid1->SetColWidths(0, kMinCodeWidth);
    DrawGrid1->SetColWidths(1, DrawGrid1->ClientWidth() - kMinCodeWidth);
}

void TSmartKB::BuildControls()
{
    SetCaption(u8"智能键盘"_gbk);
    SetBorderStyle(bsToolWindow);
    SetBorderIcons(biSystemMenu);
    SetColor(clWhite);
    // Equals the narrowest width FitColumns produces: 50 + 10 for the codes plus 101 for the
    // names, 161 in all.
    const int width = kMinCodeWidth + kMinNameWidth + 10;
    SetClientWidth(width);
    SetClientHeight(kEditHeight + kRowHeight * kVisibleRows);
    Edit1 = Make<TXPEdit>(this, 0, 0, width, kEditHeight);
    Edit1->SetColor(clWhite);
    Edit1->SetMaxLength(8);
    // The box opens on the first key typed; taking the focus must not
    // select that key for the next one to replace.
    Edit1->AutoSelect = false;
    DrawGrid1 = Make<TDrawGrid>(this, 0, kEditHeight, width, kRowHeight * kVisibleRows);
    DrawGrid1->SetColCount(2);
    DrawGrid1->SetFixedCols(0);
    DrawGrid1->SetFixedRows(0);
    DrawGrid1->SetDefaultRowHeight(kRowHeight);
    DrawGrid1->Options = goRowSelect;
    DrawGrid1->GridLineWidth = 0;
    DrawGrid1->ScrollBars = ssNone;
    DrawGrid1->SetColor(clWhite);
    DrawGrid1->DefaultDrawing = false;
    DrawGrid1->SetRowCount(1);
    DrawGrid1->SetLeftCol(0);
    DrawGrid1->SetTopRow(0);
    DrawGrid1->SetEnabled(false);

    Edit1->OnChange = Bind(this, &TSmartKB::EditChanged);
    Edit1->OnKeyDown = Bind(this, &TSmartKB::EditKeyDown);
    DrawGrid1->OnKeyPress = Bind(this, &TSmartKB::GridKeyPress);
    DrawGrid1->OnDblClick = Bind(this, &TSmartKB::GridDblClick);
    DrawGrid1->OnDrawCell = Bind(this, &TSmartKB::GridDrawCell);
    // The columns are fitted to the visible rows only, so scrolling has to measure again.
    DrawGrid1->OnTopLeftChanged = [this](TObject*) { FitColumns(); };
}

void TSmartKB::LoadPinyinLevel2()
{
    level2.Load();
}

void TSmartKB::AddRow(int16_t kind, int index)
{
    // Further rows are dropped silently. Search adds instruments last, so they are the first to be
    // cut when the list is full.
    if (rowCount >= kMaxRows)
        return;
    rows[rowCount++] = {kind, static_cast<int16_t>(index)};
}

bool TSmartKB::Search(const char* text)
{
    // Both counts are reset before the test for empty text, so clearing the edit also empties the
    // list.
    rowCount = 0;
    instrumentCount = 0;
    if (!text || !*text)
        return false;

    int orderCount = 0;
    const int* order = CommandOrder(orderCount);
    for (int k = 0; k < orderCount; ++k) {
        const HotKeyEntry& e = HotKeyTable[order[k]];
        if (e.flags == HK_ENTER && e.key[0] && IsPrefixNoCase(e.key, text))
            AddRow(SKB_COMMAND, order[k]);
    }

    // Counts every indicator across all groups, matching or not, because CellText and
    // TakeSelectedRow later pass this number to GetIndexAt.
    int position = 0;
    for (CKtIndexGroup* g = GetKtIndexManager().groups; g; g = g->next)
        for (CKtIndex* k = g->first; k; k = k->next, ++position)
            if (IsPrefixNoCase(k->name, text))
                AddRow(SKB_INDICATOR, position);

    if (PageList)
        for (int i = 0; i < PageCount; ++i) {
            // Pages are found by a dot and their number: .1 finds page 1 as well as 10 to 19. A
            // page with an empty path is not listed.
            char dot[16];
            std::snprintf(dot, sizeof dot, ".%d", i);
            if (IsPrefixNoCase(dot, text) && PageList[i].path[0])
                AddRow(SKB_PAGE, i);
        }

    // Instrument rows index the copies made here, which stay valid until the next search
    // overwrites them.
    FindInstruments(text);
    for (int i = 0; i < instrumentCount; ++i)
        AddRow(SKB_INSTRUMENT, i);
    return rowCount > 0;
}

// Collects copies in order of rank: exact matches first, then the full codes guessed from three or
// four digits, then prefix and pinyin matches. Futures markets are scanned before the others. An
// instrument guessed from digits may appear again if the scan matches it too.
bool TSmartKB::FindInstruments(const char* text)
{
    instrumentCount = 0;
    if (!text || !*text)
        return false;
    auto append = [this](const NameTableEntry& e) {
        if (instrumentCount < kMaxInstruments)
            instruments[instrumentCount++] = e;
    };
    auto insertAt = [this](int at, const NameTableEntry& e) {
        if (instrumentCount >= kMaxInstruments)
            --instrumentCount; // the last non-exact match makes room
        // Shifts the tail up by one; memmove is needed because source and destination overlap.
        std::memmove(&instruments[at + 1], &instruments[at], sizeof(NameTableEntry) * (instrumentCount - at));
        instruments[at] = e;
        ++instrumentCount;
    };

    // Three or four digits are completed to six: 001 tries 600001 and then 000001, while 0001
    // tries 000001 and then 600001.
    const size_t len = std::strlen(text);
    const bool digits = (len == 3 || len == 4) && IsDigit(text[0]) && IsDigit(text[1]) && IsDigit(text[2]) &&
                        (len == 3 || IsDigit(text[3]));
    if (digits) {
        const std::string candidates[2] = {
            len == 3 ? "600" + std::string(text) : "00" + std::string(text),
            len == 3 ? "000" + std::string(text) : "60" + std::string(text),
        };
        for (const std::string& code : candidates) {
            NameTableEntry* e = FindExactCode(MarketWithId(kStockMarketA), code);
            if (!e)
                e = FindExactCode(MarketWithId(kStockMarketB), code);
            if (e)
                append(*e);
        }
    }

    const std::string alternate = FuturesAlternate(text);
    // The number of exact matches at the front, and so the place where the next one of the second
    // pass goes.
    int exactEnd = 0;
    for (int pass = 0; pass < 2; ++pass)
        for (int mi = 0; mi < MarketCount; ++mi) {
            TMarketData* m = Markets[mi];
            // The first pass takes only markets of the futures type, the second only the rest.
            if (!m || !m->names || (m->info.type == kFuturesMarketType) != (pass == 0))
                continue;
            for (int i = 0; i < m->count && instrumentCount < kMaxInstruments; ++i) {
                const NameTableEntry& e = m->names[i];
                // Not every market has trade codes; where they exist, they run parallel to the
                // names and share their index.
                const char* trade = m->tradeCodes ? m->tradeCodes[i].code : nullptr;
                const bool prefix = IsPrefixNoCase(e.code, text) || IsPrefixNoCase(e.name, text) ||
                                    (trade && IsPrefixNoCase(trade, text)) ||
                                    (trade && !alternate.empty() && IsPrefixNoCase(trade, alternate.c_str()));
                if (prefix) {
                    // Only the code or the trade code can make a match exact. A full name, or a
                    // hit through the alternate, ranks as a prefix match.
                    const bool exact = EqualsNoCase(e.code, text) || (trade && EqualsNoCase(trade, text));
                    if (!exact)
                        append(e);
                    else if (pass == 0)
                        insertAt(0, e), ++exactEnd;
                    else
                        insertAt(exactEnd++, e);
                } else if (MatchPinyin(e.name, text, level2)) {
                    append(e);
                }
            }
        }
    return instrumentCount > 0;
}

AnsiString TSmartKB::CellText(int col, int row) const
{
    // Rows outside the list get blanks, which covers the single row the grid keeps when nothing
    // was found.
    if (row < 0 || row >= rowCount)
        return "    ";
    const SmartKBRow& r = rows[row];
    char buf[600];
    switch (r.kind) {
    case SKB_COMMAND: {
        const HotKeyEntry& e = HotKeyTable[r.index];
        return col == 0 ? AnsiString(e.key) : AnsiString(e.name);
    }
    case SKB_INSTRUMENT: {
        const NameTableEntry& e = instruments[r.index];
        return col == 0 ? AnsiString(e.code) : AnsiString(e.name);
    }
    case SKB_INDICATOR: {
        // Looked up anew for each cell, so a null result gives an empty text.
        CKtIndex* k = GetKtIndexManager().GetIndexAt(static_cast<uint32_t>(r.index));
        if (!k)
            return "";
        return col == 0 ? AnsiString(k->name) : AnsiString(k->description);
    }
    case SKB_PAGE:
        if (col == 0) {
            std::snprintf(buf, sizeof buf, ".%d", r.index);
            return buf;
        }
        std::snprintf(buf, sizeof buf, "%s%s", u8"页面:"_gbk.c_str(),
                      PageList && r.index < PageCount ? PageList[r.index].name : "");
        return buf;
    }
    return "";
}

void TSmartKB::EditChanged(TObject*)
{
    std::string text = Edit1->Text().substr(0, kTextLimit);
    if (Search(text.c_str())) {
        DrawGrid1->SetEnabled(true);
        DrawGrid1->SetRowCount(rowCount);
    } else {
        DrawGrid1->SetRowCount(1);
        // The focus goes back to the edit before the grid is disabled, since a disabled control
        // cannot take the next key.
        if (Enabled() && Visible() && Edit1->CanFocus())
            Edit1->SetFocus();
        DrawGrid1->SetEnabled(false);
    }
    // Back to the first row before fitting, because FitColumns measures from the top row.
    DrawGrid1->SetTopRow(0);
    DrawGrid1->SetRow(0);
    FitColumns();
    DrawGrid1->Invalidate();
}

// Widens both columns to the longest visible text, then sizes grid, edit and form to match. Code
// texts up to 80 wide and names up to 130 give columns of 90 and 140, so a grid 230 wide.
void TSmartKB::FitColumns()
{
    TCanvas* canvas = Canvas();
    canvas->Font()->Assign(Font());
    int w0 = kMinCodeWidth, w1 = kMinNameWidth;
    const int top = DrawGrid1->TopRow();
    for (int r = top; r < top + kVisibleRows && r < rowCount; ++r) {
        w0 = std::max(w0, canvas->TextWidth(CellText(0, r)));
        w1 = std::max(w1, canvas->TextWidth(CellText(1, r)));
    }
    w0 += 10;
    if (w1 > kMinNameWidth)
        w1 += 10;
    DrawGrid1->SetColWidths(0, w0);
    DrawGrid1->SetColWidths(1, w1);
    // The right edge is noted before the width changes and restored at the end, so the box grows
    // to the left and stays in its corner.
    const int right = Left() + Width();
    DrawGrid1->SetClientWidth(w0 + w1);
    Edit1->SetWidth(DrawGrid1->Width());
    SetClientWidth(DrawGrid1->Width());
    SetLeft(right - Width());
}

void TSmartKB::GridDrawCell(TObject*, int col, int row, RECT rect, TGridDrawState)
{
    TCanvas* c = DrawGrid1->Canvas();
    // The grid's own selection can span rows; the wizard selects one.
    const bool selected = row == DrawGrid1->Row() && rowCount > 0;
    COLORREF text = 0x000000;
    // The row is tested first because the grid draws one row even with an empty list; the mask
    // keeps the index inside the four colours.
    if (row < rowCount && col == 1)
        text = kKindColours[rows[row].kind & 3];
    c->Brush()->SetColor(selected ? static_cast<TColor>(kSelectedBack) : clWhite);
    c->FillRect(rect);
    c->Font()->SetColor(static_cast<TColor>(selected ? kSelectedText : text));
    // A clear brush draws the text over the filled background; the solid style is then restored
    // for the next cell's fill.
    c->Brush()->SetStyle(bsClear);
    c->TextOut(rect.left + 1, rect.top + 1, CellText(col, row));
    c->Brush()->SetStyle(bsSolid);
}

// Translates the row under the grid's cursor into result and closes the box. Only the fields of
// that kind are written, so the view kind set by ShowSmartKB is kept. Without a valid row nothing
// changes and the box stays open.
void TSmartKB::TakeSelectedRow()
{
    const int r = DrawGrid1->Row();
    if (r < 0 || r >= rowCount)
        return;
    const SmartKBRow& row = rows[r];
    switch (row.kind) {
    case SKB_COMMAND:
        result.action = SKB_RUN_COMMAND;
        result.index = row.index;
        break;
    case SKB_INDICATOR:
        result.action = SKB_SHOW;
        if (CKtIndex* k = GetKtIndexManager().GetIndexAt(static_cast<uint32_t>(row.index)))
            std::memcpy(result.view.Graphs[0], k->name, kGraphNameSize);
        break;
    case SKB_PAGE:
        result.action = SKB_OPEN_PAGE;
        result.index = row.index;
        break;
    case SKB_INSTRUMENT: {
        const NameTableEntry& e = instruments[row.index];
        result.action = SKB_SHOW;
        result.view.Instrument.market = e.market;
        result.view.Instrument.group = e.group;
        result.view.Instrument.index = e.index;
        break;
    }
    }
    result.rowKind = static_cast<uint16_t>(row.kind);
    accepted = 1;
    SetModalResult(mrOk);
    // Setting a modal result ends only a modal showing, so a box shown otherwise is hidden by
    // hand.
    if (!Modal())
        Hide();
}

void TSmartKB::EditKeyDown(TObject*, WORD& key, TShiftState)
{
    switch (key) {
    case VK_RETURN:
        // The row is taken before the text is cleared, because a change of text rebuilds the rows.
        // With no rows, Return just empties the edit.
        if (rowCount > 0)
            TakeSelectedRow();
        Edit1->Clear();
        key = 0;
        break;
    case VK_ESCAPE:
        accepted = 0;
        SetModalResult(mrCancel);
        if (!Modal())
            Hide();
        key = 0;
        break;
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT: {
        const int pageRows = std::max(1, DrawGrid1->VisibleRowCount());
        const int step = key == VK_UP ? -1 : key == VK_DOWN ? 1 : key == VK_PRIOR ? -pageRows : pageRows;
        if (rowCount > 0) {
            // Stops at both ends instead of wrapping, then scrolls just far enough: with 12
            // visible rows from the top, Down from row 11 selects row 12 and makes row 1 the top.
            const int r = std::clamp(DrawGrid1->Row() + step, 0, rowCount - 1);
            DrawGrid1->SetRow(r);
            if (r < DrawGrid1->TopRow())
                DrawGrid1->SetTopRow(r);
            else if (r >= DrawGrid1->TopRow() + pageRows)
                DrawGrid1->SetTopRow(r - pageRows + 1);
            DrawGrid1->Invalidate();
        }
        // Keeps the caret behind the text, so the next character typed is appended.
        Edit1->SetSelStart(static_cast<int>(Edit1->Text().size()));
        key = 0;
        break;
    }
    default:
        break;
    }
}

void TSmartKB::GridKeyPress(TObject*, char& key)
{
    // Control characters are left to the grid. The cast keeps bytes from 0x80 up, as in GBK text,
    // from counting as negative.
    if (static_cast<uint8_t>(key) < 0x20)
        return;
    Edit1->SetText(Edit1->Text() + key); // runs the search
    key = 0;
}

void TSmartKB::GridDblClick(TObject*)
{
    if (!DrawGrid1->Enabled())
        return;
    // A double click takes the same path as Return; the handler needs a variable because it sets
    // the key to zero.
    WORD enter = VK_RETURN;
    EditKeyDown(Edit1, enter, TShiftState());
}

void TSmartKB::PlaceInFrame(HWND frame)
{
    RECT client{}, outer{};
    if (!frame || !GetWindowRect(frame, &client) || !GetWindowFrameRect(frame, &outer))
        return;
    // Width and Height are the client's; the title bar and borders come on
    // top. Ours once the window manager has framed us, until then the frame's.
    int title = client.top - outer.top, border = outer.right - client.right;
    RECT own{}, ownClient{};
    // The frame sizes are replaced only when our own title bar has a height, that is, when the
    // outer top lies above the client's.
    if (HandleAllocated() && GetWindowFrameRect(Handle(), &own) && GetWindowRect(Handle(), &ownClient) &&
        own.top < ownClient.top) {
        title = ownClient.top - own.top;
        border = own.right - ownClient.right;
    }
    const int width = Width() + 2 * border, height = Height() + title + border;
    int left = outer.right - 3 - width, top = outer.bottom - 19 - height;
    // A maximised frame may reach past the screen: the whole box stays on it.
    MONITORINFO screen{};
    screen.cbSize = sizeof screen;
    if (GetMonitorInfo(MonitorFromWindow(frame, MONITOR_DEFAULTTONEAREST), &screen)) {
        // The upper limit is raised to the lower one when the box is larger than the work area,
        // since std::clamp requires them in order; the box then starts at the left or top edge.
        const RECT& work = screen.rcWork;
        left = std::clamp<int>(left, work.left, std::max<int>(work.left, work.right - width));
        top = std::clamp<int>(top, work.top, std::max<int>(work.top, work.bottom - height));
    }
    // The position is that of the outer box, while the size passed is still the client's.
    SetBounds(left, top, Width(), Height());
}

void CreateSmartKB(void* owner)
{
    if (!SmartKB)
        SmartKB = new TSmartKB(static_cast<TComponent*>(owner));
}

void DeleteSmartKB()
{
    delete SmartKB;
    SmartKB = nullptr;
}

// Returns false and leaves out untouched when the user cancels. The wizard is created on first use
// and kept between calls, so what the last call left must be reset before it is shown.
bool ShowSmartKB(HWND frame, char typed, uint16_t viewKind, _op_rlt_& out)
{
    if (!SmartKB)
        CreateSmartKB(nullptr);
    TSmartKB& kb = *SmartKB;
    kb.accepted = 0;
    kb.result = _op_rlt_{};
    kb.result.view.ViewKind = viewKind;
    // Placed before the search runs; any widening by FitColumns then keeps the right edge set
    // here.
    kb.PlaceInFrame(frame);
    kb.Edit1->SetText(AnsiString(1, typed)); // runs the search
    kb.SetActiveControl(kb.Edit1);
    {
        ModalScope flags(true);
        kb.ShowModal();
    }
    kb.Edit1->Clear();
    if (!kb.accepted)
        return false;
    out = kb.result;
    // The choice is stored first, because Button1Click closes the picker only if it finds a valid
    // one. The caller still gets the row as its result.
    if (ActiveSelStockDlg && out.rowKind == SKB_INSTRUMENT) {
        ActiveSelStockDlg->chosen = out.view.Instrument;
        ActiveSelStockDlg->Button1Click(nullptr);
    }
    return true;
}

// Clears the global pointer when the form is destroyed by its owner and not through DeleteSmartKB,
// so that the next ShowSmartKB creates a new one.
TSmartKB::~TSmartKB()
{
    if (SmartKB == this)
        SmartKB = nullptr;
}

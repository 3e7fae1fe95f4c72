/*
 * Draws a strip of page titles and browse boxes by hand above a rich edit that holds the current
 * page. Changing the instrument clears the titles and runs InitView, which loads the new titles
 * and then the first page; a click on a title loads only that page. Browsing follows the list
 * handed over by Notify, or else the block and the market. Paint and the mouse handlers compute
 * the cells from the same constants and column count, so a change to the geometry must be made in
 * both.
 */
#include "views/TextForm.h"

#include "foundation/DisplaySettings.h"
#include "foundation/UserMessages.h"
#include "marketdata/MarketLookup.h"
#include "pages/FrameServices.h"
#include "pages/MultiViewMain.h"
#include "pages/QuoteFunctions.h"
#include "pages/ViewFactory.h"
#include "controls/FormLayout.h"
#include "platform/Text.h"
#include "views/InfoLinks.h"
#include "views/InfoText.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Geometry of the title strip.
constexpr int kWidePane = 810;
// The rule lies 8 pixels above the text box in both layouts; the 24 extra pixels of the narrow
// strip hold the hint line drawn by Paint.
constexpr int kStripWide = 64, kStripNarrow = 88;
constexpr int kRuleWide = 56, kRuleNarrow = 80;
constexpr int kBoxLeft = 12;
constexpr int kColumnWidth = 75;
constexpr int kFirstColumn = 95;
constexpr int kCellWidth = 75, kCellHeight = 24, kCellTop = 2;
constexpr int kMaxColumns = 8;
constexpr int kMaxZoomSteps = 10;
constexpr int kTextColumn = 782;
constexpr int kTitleBytesShown = 8;
constexpr size_t kMaxSaveName = 1023;

// The name field is read with strnlen because it may be filled to its last byte without a
// terminator. An instrument without a code record gives an empty string.
std::string NameOf(STKPTR p)
{
    const NameTableEntry* e = GetCodeRecord(p);
    return e ? std::string(e->name, strnlen(e->name, sizeof e->name)) : std::string();
}

std::string CodeOf(STKPTR p)
{
    const NameTableEntry* e = GetCodeRecord(p);
    return e ? std::string(e->code, strnlen(e->code, sizeof e->code)) : std::string();
}

// Centred in r; a text wider than r loses characters from its end, so that
// its start stays readable.
void Centred(HDC dc, const std::string& text, RECT r)
{
    std::string shown = text;
    SIZE size{};
    // One pixel stays free on each side: a box from 10 to 85 leaves room for 73.
    const int room = r.right - r.left - 2;
    while (!shown.empty() && GetTextExtentPoint32(dc, shown.c_str(), static_cast<int>(shown.size()), &size) &&
           size.cx > room) {
        const size_t cut = CutGbk(shown, shown.size() - 1).size();
        shown.resize(cut);
    }
    // DT_NOPREFIX keeps an ampersand in the text from being drawn as an underline.
    DrawText(dc, shown.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

// text followed by mark, centred in r as one; a text too long for both loses
// characters from its end, the mark stays.
void CentredWithMark(HDC dc, const std::string& text, const std::string& mark, RECT r)
{
    std::string shown = text;
    SIZE size{};
    const int room = r.right - r.left - 2;
    // Measures text and mark together on each call, so the loop below sees the width after its
    // last cut.
    auto width = [&] {
        const std::string whole = shown + mark;
        GetTextExtentPoint32(dc, whole.c_str(), static_cast<int>(whole.size()), &size);
        return size.cx;
    };
    while (!shown.empty() && width() > room)
        shown.resize(CutGbk(shown, shown.size() - 1).size());
    const std::string whole = shown + mark;
    DrawText(dc, whole.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void Frame(HDC dc, int l, int t, int r, int b, HBRUSH brush)
{
    RECT rect{l, t, r, b};
    FrameRect(dc, &rect, brush);
}

} // namespace

TTextForm::TTextForm(TMultiViewMain* page, VIEW_ATTR_15* attr, MVCDATA_16* data, ViewHistory* history,
                     PaneNode* node)
    : TChildView(page, attr, data, history, node)
{
    if (!attr)
        MakeDefaultViewAttr(VIEW_F10, &Attr);
    // The controls come first, because the handlers and the settings below work on RichEdit1 and
    // the menu.
    BuildControls();
    WireHandlers();
    ApplySettings();
    ResetTitles();
    UpdateMenuHotkeys();
}

void TTextForm::BuildControls()
{
    SetBorderStyle(bsNone);
    RichEdit1 = new TRichEdit(this);
    RichEdit1->SetParent(this);
    RichEdit1->SetReadOnly(true);
    RichEdit1->ScrollBars = ssVertical;
    RichEdit1->WordWrap = true;
    // The text box takes the keys: ESC there (or the frame's 后退, which
    // sends ESC to the pane's active control) goes back.
    SetActiveControl(RichEdit1);
    PopupMenu1 = new TPopupMenu(this);
    TMenuItem* root = PopupMenu1->Items();
    NTXTS1 = AddMenuItem(this, root, u8"联动(&S)", Bind(this, &TTextForm::NTXTS1Click));
    NTXTS1->Visible = false;
    B1 = AddMenuItem(this, root, u8"后退        ESC", Bind(this, &TTextForm::B1Click));
    AddMenuItem(this, root, "-");
    N1 = AddMenuItem(this, root, u8"复制(&C)", Bind(this, &TTextForm::N1Click));
    N2 = AddMenuItem(this, root, u8"另存为(&A)", Bind(this, &TTextForm::N2Click));
    AddMenuItem(this, root, "-");
    N5 = AddMenuItem(this, root, u8"打印(&P)", Bind(this, &TTextForm::N5Click));
    RichEdit1->SetPopupMenu(PopupMenu1);
}

void TTextForm::WireHandlers()
{
    OnKeyDown = Bind(this, &TTextForm::FormKeyDown);
    RichEdit1->OnKeyDown = Bind(this, &TTextForm::RichEdit1KeyDown);
    RichEdit1->OnMouseDown = Bind(this, &TTextForm::RichEdit1MouseDown);
    RichEdit1->OnURLClick = Bind(this, &TTextForm::LinkClicked);
    PopupMenu1->OnPopup = Bind(this, &TTextForm::PopupMenu1Popup);
}

// A width of 700 gives 490 / 75 = 6 columns. The browse box then spans 555 to 640, which leaves it
// clear of the right edge.
int TTextForm::TitleColumns(int width) { return std::min(kMaxColumns, (width - 210) / kColumnWidth); }

int TTextForm::StripHeight() const { return Width() >= kWidePane ? kStripWide : kStripNarrow; }

// An empty title marks an unused slot, which Paint skips and ClickTitle ignores, so no title of
// the former instrument can be seen or chosen while new ones are missing.
void TTextForm::ResetTitles()
{
    std::memset(titles, 0, sizeof titles);
    currentTitle = 0;
}

void TTextForm::BoundsChanged()
{
    TChildView::BoundsChanged();
    // Covers a change of bounds that arrives before BuildControls has made the text box.
    if (!RichEdit1)
        return;
    const int h = std::max(0, ClientHeight() - StripHeight());
    RichEdit1->SetBounds(kBoxLeft, ClientHeight() - h, std::max(0, ClientWidth() - kBoxLeft), h);
    // On wide panes the text keeps a column of about 782 pixels.
    const int box = RichEdit1->Width();
    // A box of 1000 pixels has 218 to spare: 218 / 1.36 * 96 / 72 is 213.7, cut to 213.
    const int wanted = box >= kTextColumn ? static_cast<int>((box - kTextColumn) / 1.36 * 96 / 72) : 0;
    // Applying the indent moves the caret and the selection, so changes below 5 are passed over.
    // Zero is the exception: an indent of 3 still goes back to 0 when the pane gets narrow.
    if (std::abs(wanted - rightIndent) >= 5 || (wanted == 0 && rightIndent != 0)) {
        rightIndent = wanted;
        ApplyRightIndent();
    }
    Invalidate();
}

// The indent is a paragraph format, so the whole text must be selected to receive it. Afterwards
// the caret is at the start and the user's selection is gone.
void TTextForm::ApplyRightIndent()
{
    RichEdit1->SelectAll();
    RichEdit1->Paragraph()->SetRightIndent(rightIndent);
    RichEdit1->SetSelLength(0);
    RichEdit1->SetSelStart(0);
}

void TTextForm::ApplySettings()
{
    RichEdit1->SetColor(ColorTable[26]);
    ApplyInfoFont(RichEdit1->Font(), zoomSteps, ColorTable[45]);
    SetColor(ColorTable[26]);
    TChildView::ApplySettings();
}

void TTextForm::Paint()
{
    HDC dc = Canvas()->Handle();
    RECT client = ClientRect();
    HBRUSH back = CreateSolidBrush(ColorTable[26]);
    FillRect(dc, &client, back);
    DeleteObject(back);
    const int w = ClientWidth();
    const int n = TitleColumns(w);
    HBRUSH frame = CreateSolidBrush(ColorTable[58]);
    for (int i = 0; i < n; ++i) {
        // Cells are 76 pixels wide at a step of 75, so neighbours share one border line: the first
        // covers 95 to 170 and the second begins at 170. The two rows share the line at 25 in the
        // same way.
        Frame(dc, kFirstColumn + kColumnWidth * i, 2, 171 + kColumnWidth * i, 26, frame);
        Frame(dc, kFirstColumn + kColumnWidth * i, 25, 171 + kColumnWidth * i, 50, frame);
    }
    Frame(dc, 10, 2, 85, 26, frame);
    Frame(dc, 10, 25, 85, 50, frame);
    // Eight columns put the browse boxes at 705 to 790, inside the 810 pixels of a wide pane.
    const int browse = 105 + kColumnWidth * n;
    Frame(dc, browse, 2, browse + 85, 26, frame);
    Frame(dc, browse, 25, browse + 85, 50, frame);
    DeleteObject(frame);

    HPEN pen = CreatePen(PS_SOLID, 1, ColorTable[45]);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    const int rule = w >= kWidePane ? kRuleWide : kRuleNarrow;
    MoveToEx(dc, 0, rule, nullptr);
    LineTo(dc, w, rule);
    // The old pen goes back first, since GDI objects must not be deleted while selected into a
    // device context. The font below is handled alike.
    SelectObject(dc, oldPen);
    DeleteObject(pen);

    HFONT font = CreateFont(14, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, FF_SWISS, u8"宋体"_gbk.c_str());
    HGDIOBJ oldFont = SelectObject(dc, font);
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColor = SetTextColor(dc, ColorTable[58]);
    Centred(dc, NameOf(Attr.Instrument), RECT{10, 2, 85, 26});
    Centred(dc, CodeOf(Attr.Instrument), RECT{10, 26, 85, 50});
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < n; ++column) {
            // The slot depends on the column count: the second row begins with title 8 when there
            // are 8 columns, but with title 6 when there are 6. ClickTitle uses the same formula.
            const int t = row * n + column;
            if (t >= kF10TitleCount || !titles[t].title[0])
                continue;
            SetTextColor(dc, t == currentTitle ? ColorTable[59] : ColorTable[58]);
            Centred(dc, CutGbk(titles[t].title, kTitleBytesShown),
                    RECT{kFirstColumn + kColumnWidth * column, kCellTop + kCellHeight * row,
                         170 + kColumnWidth * column, 26 + kCellHeight * row});
        }
    SetTextColor(dc, ColorTable[58]);
    CentredWithMark(dc, NameOf(NeighbourInstrument(false)), u8"▲"_gbk, RECT{browse, 2, browse + 85, 26});
    CentredWithMark(dc, NameOf(NeighbourInstrument(true)), u8"▼"_gbk, RECT{browse, 26, browse + 85, 50});
    if (w < kWidePane) {
        RECT hint{10, 50, w - 10, 74};
        DrawText(dc, u8"请放大窗口查看完整内容。"_gbk.c_str(), -1, &hint, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    }
    SetTextColor(dc, oldColor);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
    DeleteObject(font);
}

// A list handed over by Notify takes precedence and wraps at both ends: with 5 entries, the one
// before index 0 is (0 + 5 - 1) % 5 = 4. Nothing is changed here, so Paint can call it for the
// names in the browse boxes.
STKPTR TTextForm::NeighbourInstrument(bool next) const
{
    if (list_ && list_->count > 0) {
        const int c = list_->count;
        // Brings an index outside the list back to its nearest end before the arithmetic.
        const int k = std::clamp(listIndex_, 0, c - 1);
        return list_->items[next ? (k + 1) % c : (k + c - 1) % c];
    }
    const STKPTR p = Attr.Instrument;
    STKPTR q = next ? NextInstrumentInBlock(static_cast<uint16_t>(Attr.CurrentBlock), p)
                    : PrevInstrumentInBlock(static_cast<uint16_t>(Attr.CurrentBlock), p);
    // Getting p itself back means the block offers no step, so the order of the market is used,
    // provided that p names a loaded market.
    if (q == p && p.IsValid() && p.market < MarketCount && Markets[p.market])
        q = next ? Markets[p.market]->NextInstrument(p) : Markets[p.market]->PrevInstrument(p);
    return q;
}

void TTextForm::StepInstrument(bool next)
{
    // The neighbour must be read before listIndex_ moves, or the step would cover two entries.
    const STKPTR q = NeighbourInstrument(next);
    if (list_ && list_->count > 0) {
        const int c = list_->count;
        const int k = std::clamp(listIndex_, 0, c - 1);
        listIndex_ = next ? (k + 1) % c : (k + c - 1) % c;
    }
    Attr.Instrument = q;
    ResetTitles();
    Invalidate();
    InitView();
}

void TTextForm::ShowInstrument(STKPTR instrument)
{
    Attr.Instrument = instrument;
    ResetTitles();
    Invalidate();
    InitView();
}

void TTextForm::FormKeyDown(TObject*, WORD& key, TShiftState)
{
    // The frame's 后退 sends Esc to the form itself when no field holds the focus.
    if (key == VK_ESCAPE)
        B1Click(nullptr);
    else if (key == VK_PRIOR || key == VK_NEXT)
        StepInstrument(key == VK_NEXT);
    // Every key that reaches the form is used up here, whether or not it did something.
    key = 0;
}

// Other keys are left to the text box, so Page Up and Page Down scroll the text there instead of
// changing the instrument as they do on the form.
void TTextForm::RichEdit1KeyDown(TObject*, WORD& key, TShiftState)
{
    if (key == VK_ESCAPE)
        B1Click(nullptr);
}

void TTextForm::RichEdit1MouseDown(TObject*, TMouseButton, TShiftState, int, int) { ActivatePane(); }

void TTextForm::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    TChildView::MouseDown(button, shift, x, y);
    if (button != mbLeft)
        return;
    const int n = TitleColumns(ClientWidth());
    // The right bound is the edge of the last cell: 170 + 75 * 7 = 695 with 8 columns. With no
    // columns the test fails at once.
    if (n > 0 && x >= kFirstColumn && x < 170 + kColumnWidth * (n - 1) && y >= kCellTop &&
        y < kCellTop + 2 * kCellHeight) {
        ClickTitle(x, y);
        return;
    }
    const int browse = 105 + kColumnWidth * n;
    if (x >= browse && x < browse + 85)
        ClickBrowseBox(y);
}

// A click at x 250, y 30 with 8 columns falls in column (250 - 95) / 75 = 2 and row (30 - 2) / 24
// = 1, which is title 10. The current title, an empty slot and an index past the table change
// nothing.
void TTextForm::ClickTitle(int x, int y)
{
    const int n = TitleColumns(ClientWidth());
    const int column = (x - kFirstColumn) / kColumnWidth;
    if (x >= 170 + kColumnWidth * column) // the gap between two cells
        return;
    const int t = ((y - kCellTop) / kCellHeight) * n + column;
    if (t == currentTitle || t >= kF10TitleCount || !titles[t].title[0])
        return;
    currentTitle = t;
    ShowF10Page();
    Invalidate();
}

void TTextForm::ClickBrowseBox(int y)
{
    if (y < 2 || y >= 50)
        return;
    // The upper box stands for the previous instrument and the lower for the next. The posted key
    // reaches FormKeyDown, so a click and a key press share the path through StepInstrument.
    const WORD key = y < 26 ? VK_PRIOR : VK_NEXT;
    PostMessage(Handle(), WM_KEYDOWN, key, 0);
    PostMessage(Handle(), WM_KEYUP, key, 0);
    // The old page goes at once, before the posted key changes the instrument.
    RichEdit1->Clear();
}

bool TTextForm::LoadTitles()
{
    const bool ok = LoadF10Titles(Attr.Instrument, titles);
    currentTitle = 0;
    Invalidate();
    return ok;
}

void TTextForm::ShowF10Page()
{
    const bool ok = LoadF10Page(Attr.Instrument, titles[currentTitle].pageId);
    // A successful load leaves its text in the converter, from where it is fetched at once. The
    // indent has to be applied again because the text has been replaced.
    RichEdit1->Lines()->SetText(ok ? F10Converter().Output() : std::string());
    ApplyRightIndent();
}

void TTextForm::InitView()
{
    RichEdit1->SetAutoURLDetect(true);
    if (LoadTitles())
        ShowF10Page();
}

int TTextForm::Notify(int kind, STKPTR instrument, int a, intptr_t b)
{
    if (kind == NOTIFY_SHOW) {
        // The sender held its list once for this view already.
        ReleaseStkList(list_);
        if (const auto* from = reinterpret_cast<const VIEW_ATTR_15*>(b)) {
            list_ = from->List;
            listIndex_ = from->ListIndex;
        }
        // The list and its index are set first, so that the browse boxes are painted with the
        // neighbours from the new list.
        ShowInstrument(instrument);
    } else if (kind == NOTIFY_ZOOM) {
        // The steps stay within 0 to 10. A request past either end, or with a equal to 0, returns
        // without applying the settings again.
        if (a >= 1 && zoomSteps < kMaxZoomSteps)
            ++zoomSteps;
        else if (a < 0 && zoomSteps >= 1)
            --zoomSteps;
        else
            return 1;
        ApplySettings();
    }
    return 1;
}

void TTextForm::Print() { PrintInfoTextAsked(this, *RichEdit1->Lines()); }

void TTextForm::N1Click(TObject*) { CopyInfoText(RichEdit1); }

void TTextForm::N2Click(TObject*) { SaveInfoTextAs(this, *RichEdit1->Lines(), kMaxSaveName); }

void TTextForm::N5Click(TObject*) { Print(); }

// Posting lets the key or menu handler return before the page acts on this view.
void TTextForm::B1Click(TObject*) { PostMessage(Page->Handle(), WM_PANE_BACK, 0, reinterpret_cast<LPARAM>(this)); }

void TTextForm::NTXTS1Click(TObject*) { ToggleLinked(); }

// The check mark is set from Linked at each opening, so other code that changes Linked need not
// touch the menu.
void TTextForm::PopupMenu1Popup(TObject*) { NTXTS1->SetChecked(Linked); }

void TTextForm::LinkClicked(TObject*, const AnsiString& url) { OpenInfoLink(Handle(), url); }

// The status bar's index slots, news ticker and clock, and their
// double-clicks into the trend and news panes.
#include "shell/StatusBar.h"

#include "shell/FrameBars.h"
#include "shell/MFrame.h"

#include "controls/FormLayout.h"
#include "controls/SkinPaint.h"
#include "foundation/ConfigureMgr.h"
#include "foundation/DisplaySettings.h"
#include "platform/Time.h"
#include "marketdata/Blocks.h"
#include "marketdata/DataAccess.h"
#include "marketdata/MarketData.h"
#include "marketdata/NewsIndex.h"
#include "options/DataCenter.h"
#include "options/SBStockDataCenter.h"
#include "pages/MultiViewMain.h"
#include "pages/ViewAttr.h"
#include "platform/Text.h"
#include "shell/QuoteOptionDlg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Slots lie side by side from the panel's left edge, starting at 0, 228 and 456.
constexpr int kSlotWidth = 228;
constexpr int kNewsKind = 0x2003;
constexpr int kSettings = 4;  // Setting.ini

// Null when no status-bar centre is registered or it has another type, so callers must test the
// result.
SBStockDataCenter* StatusCentre()
{
    return dynamic_cast<SBStockDataCenter*>(DataCenter::Instance()->GetDataCenter(DataCenter::kStatusBar));
}

// The negative height asks for a character height of 12 rather than a cell height. The caller owns
// the font and must delete it after selecting it out.
HFONT SongFont(bool bold)
{
    return CreateFont(-12, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, FF_SWISS,
                      u8"宋体"_gbk.c_str());
}

// Copies the status bar's background from x of the whole bar.
void CopyStatusBackground(TMFrame* frame, HDC dc, const RECT& r, int x)
{
    // The bitmap spans the whole bar and belongs to the frame, so it is not deleted here. Passing
    // the panel's own offset as x makes the picture run on across the panels; without a bitmap the
    // area gets a plain skin fill.
    HBITMAP back = frame->StatusBackground();
    if (!back) {
        SkinFill(dc, r, frame->toolBarBottom);
        return;
    }
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, back);
    BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, mem, x, 0, SRCCOPY);
    // The bitmap must be selected out before the context goes, so that the frame can use it again.
    SelectObject(mem, old);
    DeleteDC(mem);
}

// Measures the text first and starts it that far left of right, which aligns columns of differing
// length at their right edge.
void TextEndingAt(HDC dc, int right, int y, const std::string& text)
{
    SIZE size{};
    GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &size);
    TextOut(dc, right - size.cx, y, text.c_str(), static_cast<int>(text.size()));
}

POINT CursorIn(TControl* control)
{
    POINT p{};
    GetCursorPos(&p);
    return control->ScreenToClient(p);
}

}  // namespace

std::string FormatStatusAmount(double amount)
{
    // The unit is chosen by magnitude and the signed amount is scaled, so negative values get
    // units too: 250000000 gives 2.50亿, -35000 gives -3.50万, and 9999 stays 9999.
    const double a = std::fabs(amount);
    char text[64];
    if (a >= 1e12)
        std::snprintf(text, sizeof text, "%.2f%s", amount * 1e-12, u8"万亿"_gbk.c_str());
    else if (a >= 1e8)
        std::snprintf(text, sizeof text, "%.2f%s", amount * 1e-8, u8"亿"_gbk.c_str());
    else if (a >= 1e4)
        std::snprintf(text, sizeof text, "%.2f%s", amount * 1e-4, u8"万"_gbk.c_str());
    else
        std::snprintf(text, sizeof text, "%.0f", amount);
    return text;
}

// Pixels up to 219 belong to slot 0, 220 to 447 to slot 1, and the rest to slot 2. The limits are
// 8 pixels left of where the drawn slots start, so a change of kSlotWidth needs a change here as
// well.
int StatusSlotAt(int x) { return x < 220 ? 0 : (x >= 448 ? 2 : 1); }

void TMFrame::WireStatusBar()
{
    Panel2->OnDrawText = [this](TStatusPanel*, HDC dc, const RECT& r) { Panel2Draw(dc, r); };
    Panel1->OnDrawText = [this](TStatusPanel*, HDC dc, const RECT& r) { Panel1Draw(dc, r); };
    Panel6->OnDrawText = [this](TStatusPanel*, HDC dc, const RECT& r) { Panel6Draw(dc, r); };
    Panel2->OnDblClick = [this](TObject* s) { Panel2DblClick(s); };
    Panel1->OnDblClick = [this](TObject* s) { Panel1DblClick(s); };

    PopupMenu1 = new TPopupMenu(this);
    TMenuItem* root = PopupMenu1->Items();
    // Captioned with its key by UpdateHotkeyTexts; the three carry the checks of the 视图 items.
    N4 = AddMenuItem(this, root, u8"全屏显示    Ctrl+P", Bind(this, &TMFrame::MenuItem95Click));
    N5 = AddMenuItem(this, root, u8"工具栏(&T)", Bind(this, &TMFrame::MenuItem100Click));
    N6 = AddMenuItem(this, root, u8"状态栏(&S)", Bind(this, &TMFrame::MenuItem103Click));
    AddMenuItem(this, root, u8"自定义(&C)", Bind(this, &TMFrame::C3Click));
    // The menu is set on the bar and on the panels, so a right click on either opens the same one.
    StatusBar->SetPopupMenu(PopupMenu1);
    for (TStatusPanel* panel : {Panel2, Panel3, Panel5, Panel6, Panel1})
        panel->SetPopupMenu(PopupMenu1);
}

void TMFrame::C3Click(TObject*)
{
    if (RunQuoteOptionDlg(STKPTR(0, 0, 0), qopStatusBar, false, 0) == mrOk)
        ReloadStatusBar();
}

void TMFrame::ReloadStatusBar()
{
    // The centre is updated before the panel is invalidated, because Panel2Draw takes names,
    // styles and instruments from it.
    if (SBStockDataCenter* centre = StatusCentre())
        centre->Update(nullptr);
    SubscribeQuotes(true);
    Panel2->Invalidate();
}

// Works out everything a slot displays, as text and a direction. DrawStatusIndexSlot paints the
// result and StatusSlotsOutdatedBy compares against it, so both must go through this function. A
// face without an entry means there is nothing to show: no centre, no such slot, or a market
// without quotes.
StatusSlotFace StatusSlotFaceOf(int slot)
{
    StatusSlotFace face;
    SBStockDataCenter* centre = StatusCentre();
    if (!centre || slot >= centre->slotCount)
        return face;
    const NameTableEntry* entry = centre->GetCodeRecord(slot);
    if (!entry || entry->market >= MarketCount || !Markets[entry->market] || !Markets[entry->market]->quotes)
        return face;
    const RealQuoteRecord& q = Markets[entry->market]->quotes[entry->index];
    // Prices are integers to be divided by the entry's divisor, with 1000 standing in for 0. A raw
    // 3210500 then shows as 3210.50.
    const double divisor = entry->priceDivisor ? entry->priceDivisor : 1000.0;
    face.entry = entry;
    face.name = centre->GetName(slot);
    const int32_t last = q.last == kInvalidPrice ? 0 : q.last;
    // Instruments priced by settlement are compared with the previous settlement, the others with
    // the previous close. An invalid reference is treated as 0, as an invalid last price is.
    const int32_t refRaw = IsSettlementPriced(entry) ? q.prevSettlement : q.prevClose;
    const int32_t ref = refRaw == kInvalidPrice ? 0 : refRaw;
    face.direction = last == ref ? 0 : last > ref ? 1 : -1;
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", last / divisor);
    face.price = text;
    // The difference is taken only if both prices are known: 3210500 against 3200000 gives +10.50,
    // while a missing one gives +0.00 instead of a huge false move.
    std::snprintf(text, sizeof text, "%+.2f", last && ref ? (last - ref) / divisor : 0.0);
    face.change = text;
    const int style = centre->GetStyle(slot);
    // Style 7 shows the volume in units, with a unit of 0 taken as 1 to avoid dividing by zero.
    // Style 59 shows open interest and any other style turnover.
    const double amount = style == 7    ? q.volume / (entry->volumeUnit ? entry->volumeUnit : 1)
                          : style == 59 ? static_cast<double>(q.openInterest)
                                        : q.turnover;
    face.amount = FormatStatusAmount(amount);
    return face;
}

void TMFrame::Panel2Draw(HDC dc, const RECT& r)
{
    CopyStatusBackground(this, dc, r, 0);
    for (int slot = 0; slot < 3; ++slot)
        DrawStatusIndexSlot(slot, dc, r.bottom - r.top);
}

void TMFrame::DrawStatusIndexSlot(int slot, HDC dc, int height)
{
    const StatusSlotFace face = StatusSlotFaceOf(slot);
    // Recorded even when the face is empty, so that StatusSlotsOutdatedBy compares with what the
    // panel really shows.
    statusSlotsPainted[slot] = face;
    if (!face.entry)
        return;
    const int x0 = kSlotWidth * slot;

    HFONT font = SongFont(true);
    HGDIOBJ of = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SIZE nameSize{};
    GetTextExtentPoint32(dc, face.name.c_str(), static_cast<int>(face.name.size()), &nameSize);
    // The name's height centres the line, and the price, change and amount share this y.
    const int y = (height - nameSize.cy) / 2;
    SetTextColor(dc, statusText);
    TextOut(dc, x0 + 9, y, face.name.c_str(), static_cast<int>(face.name.size()));

    SetTextColor(dc, face.direction == 0 ? statusText : (face.direction > 0 ? statusTextRed : statusTextGreen));
    // A long name in a font wider than the skin was made for pushes the
    // price right rather than under the name.
    SIZE priceSize{};
    GetTextExtentPoint32(dc, face.price.c_str(), static_cast<int>(face.price.size()), &priceSize);
    // The price normally ends 86 pixels into the slot. With a name 40 wide and a price 50 wide it
    // ends at 9 + 40 + 4 + 50 = 103 instead.
    TextEndingAt(dc, std::max(x0 + 86, x0 + 9 + nameSize.cx + 4 + priceSize.cx), y, face.price);
    TextEndingAt(dc, x0 + 149, y, face.change);

    SetTextColor(dc, statusTextYellow);
    TextEndingAt(dc, x0 + 219, y, face.amount);

    HPEN pen = CreatePen(PS_SOLID, 1, statusCol);
    HGDIOBJ op = SelectObject(dc, pen);
    // The separator stands on the last pixel column of the 228-pixel slot.
    MoveToEx(dc, x0 + 227, y + 1, nullptr);
    LineTo(dc, x0 + 227, y + nameSize.cy - 1);
    // GDI objects must be selected out of the context before they are deleted, hence the old pen
    // and font go back first.
    SelectObject(dc, op);
    DeleteObject(pen);
    SelectObject(dc, of);
    DeleteObject(font);
}

// Tells whether a quote for p changes anything visible. The face is rebuilt and compared with the
// painted one, so a quote that leaves the slot looking the same asks for no repaint.
bool TMFrame::StatusSlotsOutdatedBy(STKPTR p) const
{
    const SBStockDataCenter* centre = StatusCentre();
    if (!centre)
        return false;
    // The second bound matters when the centre holds fewer than three instruments.
    for (int slot = 0; slot < 3 && slot < static_cast<int>(centre->slotInstruments.size()); ++slot) {
        const STKPTR s = centre->slotInstruments[slot];
        if (s.market == p.market && s.index == p.index && StatusSlotFaceOf(slot) != statusSlotsPainted[slot])
            return true;
    }
    return false;
}

void TMFrame::Panel2DblClick(TObject*)
{
    SBStockDataCenter* centre = StatusCentre();
    const int slot = StatusSlotAt(CursorIn(Panel2).x);
    // A double-click on a slot that the centre does not fill is ignored.
    if (!centre || slot >= centre->slotCount)
        return;
    const NameTableEntry* entry = centre->GetCodeRecord(slot);
    if (!entry || entry->market >= MarketCount)
        return;
    ShowIndexTrend(entry->code, static_cast<int16_t>(MarketInfoTable[entry->market].id));
}

void TMFrame::Panel1Draw(HDC dc, const RECT& r)
{
    if (newsTicker.Empty()) {
        // Panel2's width is the offset at which this panel's part of the bar's background begins.
        CopyStatusBackground(this, dc, r, Panel2->Width());
        return;
    }
    const int w = r.right - r.left, h = r.bottom - r.top;
    // The ticker is redrawn at each step, so background and text are composed in a memory bitmap
    // and copied in one go; drawing them straight to the screen would flicker.
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, w, h);
    HGDIOBJ ob = SelectObject(mem, bitmap);
    CopyStatusBackground(this, mem, RECT{0, 0, w, h}, Panel2->Width());
    HFONT font = SongFont(false);
    HGDIOBJ of = SelectObject(mem, font);
    SIZE one{};
    // One Chinese character, two bytes in GBK, serves to measure the line height for centring.
    GetTextExtentPoint32(mem, u8"沪"_gbk.c_str(), 2, &one);
    const int y = (h - one.cy) / 2;
    SetTextColor(mem, statusText);
    SetBkMode(mem, TRANSPARENT);
    newsTicker.ForEachShown(w, [&](int x, const NewsTicker::Item& item) {
        TextOut(mem, x, y, item.text.c_str(), static_cast<int>(item.text.size()));
    });
    BitBlt(dc, r.left, r.top, w, h, mem, 0, 0, SRCCOPY);
    // The original font and bitmap go back into the context first, since objects still selected
    // cannot be deleted properly.
    SelectObject(mem, of);
    SelectObject(mem, ob);
    DeleteObject(font);
    DeleteObject(bitmap);
    DeleteDC(mem);
}

void TMFrame::OnNewsHeadline(const NewsHeadlineRecord* record)
{
    if (!record)
        return;
    const std::string text = record->text;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // This must be the font Panel1Draw uses. The width measured here is stored with the headline,
    // and another font would make it disagree with the drawn text.
    HFONT font = SongFont(false);
    HGDIOBJ of = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, of);
    DeleteObject(font);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    newsTicker.Append(static_cast<int>(size.cx), text);
    // Wakes the timer once the headline is in the queue, so there is something to show.
    Timer2->Wake();
}

void TMFrame::StepNewsTicker()
{
    if (newsTicker.Empty())
        return;
    newsTicker.Step(Panel1->Width());
    // Repaint draws at once, so the new position is visible before the next step.
    Panel1->Repaint();
}

void TMFrame::Panel1DblClick(TObject*)
{
    ConfigureMgr& config = *ConfigureMgr::Instance();
    // With web news switched on, which is the default, and no address set, the double-click does
    // nothing.
    if (config.GetInt(kSettings, "News", "WebNews", 1) == 1 && config.GetString(kSettings, "News", "URL", "").empty())
        return;
    const int hit = newsTicker.ItemAt(CursorIn(Panel1).x, Panel1->Width());
    // A click beside the headlines, or a frame without a page or active pane, opens the list
    // instead of a single item.
    if (hit < 0 || !page_ || !ActiveView()) {
        ShowNewsList();
        return;
    }
    const std::string title = newsTicker[static_cast<size_t>(hit)].text;
    ShowNewsItem(title.c_str());
}

void TMFrame::ShowNewsItem(const char* title)
{
    TMultiViewChild* active = ActiveView();
    if (!page_ || !active)
        return;
    // A news pane already on the page is reused and brought forward. Otherwise the active pane is
    // switched to news, and the pane is looked up again because the first search found none.
    TMultiViewChild* news = page_->FindPaneByKind(kNewsKind, true);
    if (news) {
        news->ActivatePane();
        MoveZoomTo(news);
    } else {
        VIEW_ATTR_15 attr;
        MakeDefaultViewAttr(kNewsKind, &attr);
        page_->SwitchView(active->Node, &attr, true, 1, true);
        news = page_->FindPaneByKind(kNewsKind, true);
    }
    NewsIndexRecord found{};
    // A title missing from the index leaves the pane open without a selection. The message is
    // posted, not sent, so the pane handles it from the queue after this method has gone on.
    if (news && NewsIndex.Find(0, title, &found))
        PostMessage(news->Handle(), WM_USER_NEWS_SELECT, static_cast<WPARAM>(found.Kind()),
                    static_cast<LPARAM>(found.number));
}

void TMFrame::Panel6Draw(HDC dc, const RECT& r)
{
    // The panel's offset is counted back from the bar's right end.
    CopyStatusBackground(this, dc, r, StatusBar->Width() - Panel6->Width());
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char text[8];
    // The remainders keep both numbers to two digits, so the text takes five characters and a null
    // and fits the 8-byte buffer.
    std::snprintf(text, sizeof text, "%02d:%02d", now.wHour % 100, now.wMinute % 100);
    HFONT font = CreateFont(16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    HGDIOBJ of = SelectObject(dc, font);
    SIZE eight{};
    // The height of a single digit is enough to centre the clock vertically.
    GetTextExtentPoint32(dc, "8", 1, &eight);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, statusText);
    TextOut(dc, 1, (r.bottom - r.top - eight.cy) / 2, text, static_cast<int>(std::strlen(text)));
    SelectObject(dc, of);
    DeleteObject(font);
}

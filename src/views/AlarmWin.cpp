/*
 * Shows the fired alarms in a grid and leads from a row to the instrument's trend or to the alarm
 * settings. FillGrid copies the fired alarms out of the global engine into the grid and, in step,
 * their instruments into a list, so that grid row r belongs to list entry r - 1; ShowTrendClick
 * relies on this. The rows are a snapshot, renewed by ShowAlarmWindow at each showing. Closing
 * only hides the form, so the same window is used again.
 */
#include "views/AlarmWin.h"

#include "controls/FormLayout.h"
#include "controls/ModalFlags.h"
#include "controls/XPButton.h"
#include "controls/XPStringGrid.h"
#include "marketdata/Blocks.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "pages/ViewAttr.h"
#include "views/Alarm.h"

#include <algorithm>
#include <cstdio>

TAlarmWin* AlarmWin = nullptr;
void (*ShowAlarmTrend)(VIEW_ATTR_15& attr) = nullptr;
void (*RunAlarmSettings)() = nullptr;

namespace {

constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 24;
constexpr int kGridHeight = 200;
constexpr int kTrendKind = 0x1001;

struct Reason {
    uint32_t flag;
    const char8_t* text;
};
constexpr Reason kReasons[] = {{ALARM_PRICE_UP, u8"超过价格上限"}, {ALARM_PRICE_DOWN, u8"低于价格下限"},
                               {ALARM_CUR_VOLUME, u8"高出单笔上限"}, {ALARM_VOLUME, u8"成交量上限"},
                               {ALARM_AMOUNT, u8"金额/持仓上限"}};

} // namespace

// Tests the flags in table order, so several at once give one text: 0x12 yields the reason of
// ALARM_PRICE_DOWN, which stands before ALARM_CUR_VOLUME. Flags outside the table give null, and
// FillGrid leaves such an alarm out.
const char8_t* TAlarmWin::ReasonText(uint32_t flags)
{
    for (const Reason& r : kReasons)
        if (flags & r.flag)
            return r.text;
    return nullptr;
}

TAlarmWin::TAlarmWin() : TForm(nullptr)
{
    BuildControls();
    FillGrid();
}

void TAlarmWin::BuildControls()
{
    SetCaption(u8"预警系统"_gbk);
    SetFormStyle(fsStayOnTop);
    SetBorderIcons(biSystemMenu);
    SetPosition(poScreenCenter);
    Font()->SetName("Tahoma");
    Font()->SetSize(9);

    AlarmGrid = Make<TXPStringGrid>(this, 0, 0, 400, kGridHeight);
    AlarmGrid->SetColCount(4);
    AlarmGrid->SetFixedCols(0);
    AlarmGrid->SetLeftCol(0);
    AlarmGrid->SetFixedRows(1);
    AlarmGrid->Options = goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRowSelect;
    const char8_t* titles[4] = {u8"商品名称", u8"报警时间", u8"当前价格", u8"报警原因"};
    const char8_t* widest[4] = {u8"商品代码", u8"0000-00-00 00:00", u8"00000.00", u8"超过价格上限"};
    const int extra[4] = {10, 30, 20, 10};
    TCanvas* c = AlarmGrid->Canvas();
    // The widths below are measured on this canvas, so it must carry the grid's own font first.
    c->Font()->Assign(AlarmGrid->Font());
    // A name of Chinese characters and digits ("沪铜2602") is wider than the
    // four characters of the title: the column takes the widest name, up to
    // twice the title.
    const int titleWidth = c->TextWidth(GbkLiteral(widest[0]));
    int nameWidth = titleWidth;
    for (int m = 0; m < MarketCount; ++m)
        for (int i = 0; Markets[m] && Markets[m]->names && i < Markets[m]->count; ++i)
            nameWidth = std::max(nameWidth, std::min(2 * titleWidth, c->TextWidth(Markets[m]->names[i].name)));
    int total = 0;
    for (int i = 0; i < 4; ++i) {
        AlarmGrid->SetCells(i, 0, GbkLiteral(titles[i]));
        const int w = (i == 0 ? nameWidth : c->TextWidth(GbkLiteral(widest[i]))) + extra[i];
        AlarmGrid->SetColWidths(i, w);
        total += w;
    }
    AlarmGrid->SetDefaultRowHeight(c->TextHeight(u8"商"_gbk) + 4);
    const int width = total + 30;
    SetClientWidth(width);
    AlarmGrid->SetWidth(width);

    HintPanel = Make<TPanel>(this, 0, kGridHeight, width, 40);
    HintPanel->BevelOuter = bvNone;
    // As narrow as its first sentence, so that the second wraps below it.
    const int hintWidth = std::min(width - 16, c->TextWidth(u8"提示: 已经报警过的项目，不会继续报警。"_gbk) + 24);
    TLabel* hint = Make<TLabel>(HintPanel, 8, 4, hintWidth, 32);
    hint->SetAutoSize(false);
    hint->WordWrap = true;
    hint->SetCaption(u8"提示: 已经报警过的项目，不会继续报警。          除非再次对其进行设置。"_gbk);
    ButtonPanel = Make<TPanel>(this, 0, kGridHeight + 40, width, kButtonHeight + 12);
    ButtonPanel->BevelOuter = bvNone;
    // Four buttons of 75 pixels with 6 after each take 324, so the row starts at width - 324 and
    // ends 6 short of the right edge. The lambda moves x on, so the order of the calls is the
    // order on screen.
    int x = width - 4 * (kButtonWidth + 6);
    auto button = [&](const char8_t* caption) {
        TXPButton* b = Make<TXPButton>(ButtonPanel, x, 6, kButtonWidth, kButtonHeight, caption);
        x += kButtonWidth + 6;
        return b;
    };
    XPButton4 = button(u8"中止声音");
    XPButton1 = button(u8"查看走势");
    XPButton2 = button(u8"设置");
    XPButton3 = button(u8"关闭");
    SetClientHeight(ButtonPanel->Top() + ButtonPanel->Height());

    XPButton4->OnClick = [](TObject*) {
        if (Alarm)
            Alarm->ClearSounds();
    };
    XPButton1->OnClick = Bind(this, &TAlarmWin::ShowTrendClick);
    // The pointer is read at the click, so the shell may install it after the window is built.
    XPButton2->OnClick = [this](TObject*) {
        Hide();
        if (RunAlarmSettings)
            RunAlarmSettings();
    };
    XPButton3->OnClick = [this](TObject*) { Hide(); };
    // The button follows the modal state only when the window is activated; ShowTrendClick tests
    // the flag again for a dialog opened since.
    OnActivate = [this](TObject*) { XPButton1->SetEnabled(!ModalDialogActive); };
    OnClose = [](TObject*, TCloseAction& action) { action = caHide; };
}

// Walks the engine's list from its end, so the alarm added last lands in row 1. The row number
// grows only for alarms that are shown, which keeps rows and instruments in step where armed ones
// are skipped.
void TAlarmWin::FillGrid()
{
    AlarmGrid->SetRowCount(1);
    instruments.RemoveAll();
    int rows = 1;
    if (Alarm)
        for (int i = Alarm->Count() - 1; i >= 0; --i) {
            const AlarmData& a = Alarm->At(i);
            const char8_t* reason = a.triggerFlags ? ReasonText(a.triggerFlags) : nullptr;
            if (!reason)
                continue;
            // Without a name table entry the row still appears, with an empty name and price.
            NameTableEntry* e = GetCodeRecord(a.instrument);
            TMarketData* m = GetMarket(a.instrument.market);
            char time[32], price[64] = "";
            std::snprintf(time, sizeof time, "%04d-%02d-%02d %02d:%02d", a.triggerTime.wYear, a.triggerTime.wMonth,
                          a.triggerTime.wDay, a.triggerTime.wHour, a.triggerTime.wMinute);
            // The quote holds a scaled price: a last of 35215 with divisor 10 and 1 decimal prints
            // 3521.5. A divisor of 0 leaves the price empty instead of dividing by it.
            if (e && m && m->quotes && e->priceDivisor)
                std::snprintf(price, sizeof price, "%.*f", std::min<int>(e->decimals, 8),
                              static_cast<double>(m->quotes[a.instrument.index].last) / e->priceDivisor);
            AlarmGrid->SetRowCount(rows + 1);
            AlarmGrid->SetCells(0, rows, e ? e->name : "");
            AlarmGrid->SetCells(1, rows, time);
            AlarmGrid->SetCells(2, rows, price);
            AlarmGrid->SetCells(3, rows, GbkLiteral(reason));
            instruments.Add(a.instrument);
            ++rows;
        }
    // A VCL grid needs more rows than fixed ones, so an empty list still gets one blank row under
    // the titles.
    if (rows == 1) {
        AlarmGrid->SetRowCount(2);
        for (int c = 0; c < 4; ++c)
            AlarmGrid->SetCells(c, 1, "");
    }
    // Cutting the grid down to its title row can drop the fixed row, so it is set again once a
    // second row exists.
    AlarmGrid->SetFixedRows(1);
    AlarmGrid->Invalidate();
}

void TAlarmWin::ShowTrendClick(TObject*)
{
    // Row 0 holds the titles. The upper bound also turns away the blank row of an empty list, for
    // which instruments has no entry.
    const int r = AlarmGrid->Row() - 1;
    if (r < 0 || r >= instruments.GetSize() || ModalDialogActive)
        return;
    const STKPTR p = instruments.GetAt(r);
    NameTableEntry* e = GetCodeRecord(p);
    if (!e)
        return;
    // The defaults must come first, or they would overwrite the fields set below. The group is
    // taken from the name table, not from the alarm's stored instrument.
    VIEW_ATTR_15 attr;
    MakeDefaultViewAttr(kTrendKind, &attr);
    attr.Instrument = p;
    attr.Instrument.group = e->group;
    // A negative result means that no block was found; the default block fields then stand.
    const int block = TBlockGroup::FindBlockOfInstrument(p);
    if (block >= 0) {
        attr.BlockCount = 1;
        attr.Blocks[0] = static_cast<uint16_t>(block);
        attr.CurrentBlock = block;
    }
    if (ShowAlarmTrend)
        ShowAlarmTrend(attr);
    Hide();
}

// The constructor fills the grid itself, so only an existing window needs the refill.
void ShowAlarmWindow()
{
    if (!AlarmWin)
        AlarmWin = new TAlarmWin();
    else
        AlarmWin->FillGrid();
    AlarmWin->Show();
}

// Without this, ShowAlarmWindow would go on to use a deleted form.
TAlarmWin::~TAlarmWin()
{
    if (AlarmWin == this)
        AlarmWin = nullptr;
}

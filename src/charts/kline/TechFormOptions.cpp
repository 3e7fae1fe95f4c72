// The K-line view's display options and context menus: which menu a right
// click opens, hotkey captions, zoom from the settings, the inverted axis and
// sub-charts, the indicator manager, the display-settings dialog and the
// property word it changes, and the statistics of the shown range.
#include "charts/kline/TechForm.h"

#include "charts/dialogs/ZoneStatDlg.h"
#include "controls/FormLayout.h"
#include "formula/IndexManagerDlg.h"
#include "formula/KtIndexManager.h"
#include "foundation/ConfigureMgr.h"
#include "foundation/DisplaySettings.h"
#include "foundation/HotKey.h"
#include "foundation/MyThread.h"
#include "foundation/TimeZoneMgr.h"
#include "foundation/UserMessages.h"
#include "marketdata/DataAgent.h"
#include "pages/FrameServices.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint8_t kClrFont = 5;

// Takes the first HotKeyTable entry for the command. A command without a hotkey gives an empty
// string, so the menu caption keeps its label and just shows nothing after it.
std::string KeyText(int command)
{
    for (const HotKeyEntry& e : HotKeyTable)
        if (e.command == command)
            return FormatHotkey(e);
    return {};
}

} // namespace

// Searches for a selected indicator in the main area, then in the overlays, then in the
// sub-charts, and stops at the first one found. A selection opens PopupMenu2; otherwise the
// general PopupMenu1 opens.
void TTechForm::ShowContextMenu(int x, int y)
{
    bool selected = areaIndex[0] && areaIndex[0]->selected;
    for (const COverlappedStock* o = overlays; o && o->indicator && !selected; o = o->next)
        selected = o->indicator->selected != 0;
    // Indicators chained behind the main one count only while there are no overlays, because
    // beside overlays they are not calculated.
    if (!selected && !overlays && areaIndex[0])
        for (const CKtIndex* k = areaIndex[0]->next; k && !selected; k = k->next)
            selected = k->selected != 0;
    for (int i = 1; i < areaCount && !selected; ++i)
        for (const CKtIndex* k = areaIndex[i]; k && !selected; k = k->next)
            selected = k->selected != 0;
    if (selected) {
        PopupMenu2->Popup(x, y);
        return;
    }
    NZoneStat->Visible = !overlays;
    PopupMenu1Popup(PopupMenu1);
    PopupMenu1->Popup(x, y);
}

void TTechForm::UpdateMenuHotkeys()
{
    struct Row {
        TMenuItem* item;
        const char8_t* format;
        int command;
    } rows[] = {
        {N29, u8"商品叠加      %s", 67}, {N20, u8"套利分析      %s", 68}, {NLine, u8"画线工具      %s", 69},
        {N37, u8"启用          %s", 73}, {N30, u8"指标管理      %s", 72}, {CycleItems[8], u8"日线      %s", 10},
        {CycleItems[9], u8"周线      %s", 11}, {CycleItems[10], u8"月线      %s", 12}, {CycleItems[11], u8"季线      %s", 13},
        {CycleItems[12], u8"任意天    %s", 15}, {CycleItems[1], u8"1分钟     %s", 2}, {CycleItems[2], u8"3分钟     %s", 3},
        {CycleItems[4], u8"5分钟     %s", 4}, {CycleItems[5], u8"15分钟    %s", 5}, {CycleItems[6], u8"30分钟    %s", 6},
        {CycleItems[7], u8"60分钟    %s", 7}, {CycleItems[13], u8"120分钟   %s", 8}, {CycleItems[14], u8"240分钟   %s", 9},
        {CycleItems[3], u8"任意分    %s", 14}, {N27, u8"前复权      %s", 70}, {N28, u8"后复权      %s", 71},
    };
    for (const Row& r : rows) {
        char caption[64];
        // Both temporary strings live until snprintf has returned, so their c_str() pointers are
        // valid here. A caption longer than 63 bytes is cut off.
        std::snprintf(caption, sizeof caption, GbkLiteral(r.format).c_str(), KeyText(r.command).c_str());
        r.item->SetCaption(caption);
    }
    TDrawView::UpdateMenuHotkeys();
}

// zoomLevel indexes ZoomTable in PaneFor, so a level outside the table is dropped here. A negative
// number passed in wraps to a large unsigned value and fails the same test.
void TTechForm::SetZoomLevel(uint32_t level)
{
    if (level >= uint32_t(kZoomLevels) || int(level) == zoomLevel)
        return;
    zoomLevel = int(level);
    Redraw();
}

// The tick on N37 is itself the state of the inverted axis: MainInverted and SubInverted read it
// back from the menu item.
void TTechForm::N37Click(TObject*)
{
    N37->SetChecked(!N37->Checked());
    Redraw();
}

void TTechForm::N36Click(TObject*) { N39->SetChecked(ReverseSub); }

void TTechForm::N39Click(TObject*)
{
    ReverseSub = !ReverseSub;
    N39->SetChecked(ReverseSub);
    ConfigureMgr::Instance()->WriteInt(kClrFont, "Parameter", "ReverseSub", ReverseSub ? 1 : 0);
    // ReverseSub has no effect until N37 is ticked as well, so switching it on alone leads to the
    // offer to enable both. N37Click redraws, which is why this branch can return without doing
    // so.
    if (!N37->Checked() && ReverseSub) {
        if (ShowBox(nullptr, GbkLiteral(u8"坐标反转尚未启用。是否现在启用？  "), u8"提示", MB_YESNO | MB_ICONQUESTION) ==
            IDYES)
            N37Click(N37);
        return;
    }
    // With N37 off no area is inverted and the picture would come out the same.
    if (N37->Checked())
        Redraw();
}

void TTechForm::N30Click(TObject*)
{
    // The store's save thread takes the same section while the user edits.
    MyLock lock(&GetKtIndexManager().lock, 1);
    // Constructed after the lock and so destroyed before it: the dialog is gone by the time the
    // section is left.
    TIndexManagerDlg dialog(this, false, Frame()->FrameWindow());
    RunModal(dialog, true);
}

// Recovers the indicator name from the menu caption: at most 15 bytes are copied, then blanks are
// trimmed at both ends, so "  MA " selects "MA".
void TTechForm::RefreshIndex(TMenuItem* item)
{
    if (!item)
        return;
    char name[16] = {};
    std::strncpy(name, item->Caption().c_str(), 15);
    // Bytes of Chinese text are not taken for blanks: they are negative where char is signed and
    // above 127 where it is not.
    auto blank = [](char c) { return (c >= 1 && c <= 32) || c == 127; };
    size_t end = std::strlen(name);
    while (end > 0 && blank(name[end - 1]))
        name[--end] = 0;
    size_t start = 0;
    while (start < end && blank(name[start]))
        ++start;
    SelectIndicator(name + start, true);
}

void TTechForm::NPropertyClick(TObject*)
{
    if (!Frame()->ShowDisplayOptions(Handle(), Attr.Instrument, VIEW_KLINE))
        return;
    // SendMessage returns after the frame has handled the change, so the new settings are in force
    // when this method ends.
    if (HWND frame = Frame()->FrameWindow())
        SendMessage(frame, WM_FRAME_SETTINGS_CHANGED, 0, 0);
}

// Keeps the old property word and detail items, loads the new ones and repeats just the work that
// depends on a difference. The XOR marks changed bits: 0x44 before and 0x40 after give 0x4, so the
// layout is redone but the bars are not reloaded.
void TTechForm::ReloadProperties()
{
    const uint32_t before = Attr.Property;
    uint8_t details[sizeof Attr.DetailItems];
    std::memcpy(details, Attr.DetailItems, sizeof details);
    Attr.LoadProperty();
    std::memset(Attr.DetailItems, 0, sizeof Attr.DetailItems);
    LoadDetailItemsOf(Attr.Instrument.ToInt(), Attr.DetailItems, false);
    const uint32_t changed = before ^ Attr.Property;
    Panel1->SetAlign(Attr.Property & 0x4 ? alLeft : alRight);
    if (changed & (0x4 | 0x20 | 0x40)) {
        chartRect = RECT{};
        FormResize(nullptr);
    }
    if (changed & 0x10)
        ReloadBars();
    if (std::memcmp(details, Attr.DetailItems, sizeof details) != 0)
        MsgPage->Invalidate();
    if (changed & 0x1) {
        browseMode = false;
        FillDetailGrid(true);
        StringGrid1->Invalidate();
    }
    // Bit 0x4000 hides the position and order marks in DrawMainArea, so a new render is enough.
    if (changed & 0x4000)
        Redraw();
}

void TTechForm::ReloadBars()
{
    LoadData(1, true);
    PrepareBars(false, true, 2);
    EvaluateIndicators(nullptr, false);
    Redraw();
    UpdateBarInfoPanel();
}

// first and last are slot indexes and are used unchecked; the caller must keep both below
// slotCount.
void TTechForm::RunZoneStatistics(uint32_t first, uint32_t last)
{
    const CReferMgr& z = CReferMgr::Instance();
    const BarTime from = z.MarketToReferTime(Attr.Instrument.market, slotTimes[first]);
    const BarTime to = z.MarketToReferTime(Attr.Instrument.market, slotTimes[last]);
    int kind = 0;
    uint32_t multiplier = 1;
    MapCycleToAgentKind(cycle, cycleCount, kind, multiplier);
    {
        // The dialog reads the bars and their count while it is open.
        const int* count = reinterpret_cast<const int*>(&barCount);
        TZoneStatDlg dialog(this, Handle(), count, to, from, bars.data(), slotTimes.data(), kind, Attr.Instrument);
        RunModal(dialog, true);
    }
    // The zone is dropped once the dialog has closed, and the redraw then leaves out its
    // highlight.
    zoneStart = zoneEnd = 0;
    zoneSet = false;
    Redraw();
    UpdateBarInfoPanel();
}

void TTechForm::NZoneStatClick(TObject*)
{
    // Without this test slotCount - 1 would wrap round to a huge index when there are no slots.
    if (slotCount == 0 || OpenZoneStatDlg)
        return;
    // The range runs from the first visible slot to the last slot held. The min keeps the first
    // index legal if the view starts past the end.
    RunZoneStatistics(std::min(FirstVisibleIndex(), slotCount - 1), slotCount - 1);
}

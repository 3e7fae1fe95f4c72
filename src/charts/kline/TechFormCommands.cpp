// The K-line view's commands: choosing indicators, periods and the number of
// areas, reloading data, the indicator dialogs (parameters, reference lines,
// formula editing), ex-rights, overlays and spreads, the axis modes and the
// data window that lists the bars.
#include "charts/kline/TechForm.h"

#include "client/NormalClnt.h"
#include "client/ServerLinks.h"
#include "controls/XPCheckBox.h"
#include "controls/XPEdit.h"
#include "controls/FormLayout.h"
#include "controls/InputTextDlg.h"
#include "formula/IndexEditorDlg.h"
#include "formula/IndexParamDlg.h"
#include "formula/IndexRefLineDlg.h"
#include "formula/KtIndexManager.h"
#include "formula/KtIndexPaintTools.h"
#include "charts/lines/LineToolBox.h"
#include "foundation/ConfigureMgr.h"
#include "foundation/FileHelpers.h"
#include "foundation/MyThread.h"
#include "foundation/TimeZoneMgr.h"
#include "foundation/UserMessages.h"
#include "marketdata/CacheFiles.h"
#include "marketdata/DataAgent.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "pages/FrameServices.h"
#include "pages/MVCmdBox.h"
#include "pages/QuoteFunctions.h"
#include "platform/File.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "platform/VclMenus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint8_t kClrFont = 5;
constexpr uint8_t kSetting = 3;
// Byte index and bit that SelectIndicator tests in g_LoginResults.functionRights before it lets
// the JZBD, JZGZ and JZSP indicators through.
constexpr int kRightsByte = 2;
constexpr uint8_t kRightsMask = 0x08;
// Indexed by area number, not by order of opening: going from two areas to four in SetAreaCount
// fills areas 2 and 3 with MACD and AMOUNT, whatever area 1 shows by then.
constexpr const char* kAreaDefaults[kMaxAreas] = {"K", "VOL", "MACD", "AMOUNT", "RSI", "DMA"};

bool NameIs(const char* a, const char* b) { return EqualsNoCase(a, b); }

void Tell(const char8_t* text, UINT icon = MB_ICONINFORMATION) { ShowBox(nullptr, GbkLiteral(text), u8"提示", icon); }

// Posts instead of sending, so the frame acts after the current command has returned. A pointer
// passed in w or l must therefore outlive the caller's stack, as editedName in F1Click does.
// Without a frame window the message is dropped.
void PostFrame(UINT msg, WPARAM w = 0, LPARAM l = 0)
{
    if (HWND frame = Frame()->FrameWindow())
        PostMessage(frame, msg, w, l);
}

// Clears the whole field first and copies at most kGraphNameSize - 1 bytes, so the result is
// terminated and carries no remains of a longer name. The source must not be the same buffer as
// the target.
void CopyName16(char* to, const char* from)
{
    std::memset(to, 0, kGraphNameSize);
    std::memcpy(to, from, strnlen(from, kGraphNameSize - 1));
}

bool MainGraphType(const char* name)
{
    return NameIs(name, "K") || NameIs(name, "TWR") || NameIs(name, "BAR") || NameIs(name, "OX");
}

// The cache file of a period: sub-folder and suffix.
struct CycleFile {
    const char* sub;
    const char* suffix;
};
// The count n matters for period code 3 alone, which is tested first because the range tests below
// would also catch it. Sixty is tried before five since its multiples divide by both: 120 minutes
// reads the hour file, 15 the five-minute file, 7 the one-minute file. Codes without a branch of
// their own, such as 8 to 12, use the day file.
CycleFile FileOfCycle(int cycle, int n)
{
    const CycleFile one{"min1", ".m12"}, five{"min5", ".mi2"}, hour{"min60", ".hr2"}, day{"day", ".da2"};
    if (cycle == 3)
        return n % 60 == 0 ? hour : n % 5 == 0 ? five : one;
    if (cycle <= 2)
        return one;
    if (cycle <= 6)
        return five;
    if (cycle == 7 || cycle == 13 || cycle == 14)
        return hour;
    return day;
}

// The instrument and tick of the last reload, shared by every K-line view.
struct ReloadMemory {
    STKPTR instrument{255, 0, 0xFFFF};
    uint32_t tick = 0;
};
ReloadMemory& LastReload()
{
    static ReloadMemory memory;
    return memory;
}

// Deletes one cache file when the folder and the code make a safe path.
void DeleteCacheFile(const TMarketData& m, const char* sub, const char* code, const char* suffix)
{
    if (!IsSafePathName(m.info.folder))
        return;
    const std::string path = CacheFilePath(m, sub, code, suffix);
    if (!path.empty())
        DeleteFile(path);
}

// Refills an indicator from the store, keeping the chain after it.
bool Refill(const char* name, CKtIndex* k)
{
    // The target is cut from its chain during the copy, so that CopyIndex deals with this one
    // indicator and the ones after it stay reachable. The link is put back whether or not the copy
    // succeeded.
    CKtIndex* rest = k->next;
    k->next = nullptr;
    const bool copied = GetKtIndexManager().CopyIndex(name, k);
    k->next = rest;
    return copied;
}

} // namespace

// ---- indicators --------------------------------------------------------------------------

void TTechForm::FillIndicator(const char* name, CKtIndex* target, bool calculate)
{
    // The order matters: the copy brings in the store's parameters, LoadParamValues then puts the
    // values saved for the current period over them, and the calculation needs those. A failed
    // copy ends here with neither step done.
    if (!Refill(name, target))
        return;
    target->LoadParamValues(cycle);
    if (calculate)
        Calc(target, false, false);
}

// Puts an indicator where its placement bits say: 1 appends it to the main chart's chain, 2
// replaces the main chart's head, anything else goes to a lower area. The result is true once the
// name is found and permitted, even if the chart stays as it was, for instance because the
// indicator was already there.
bool TTechForm::SelectIndicator(const char* indexName, bool recalculate)
{
    CKtIndex* stored = GetKtIndexManager().FindIndex(indexName);
    if (!stored)
        return false;
    const bool restricted = NameIs(indexName, "JZBD") || NameIs(indexName, "JZGZ") || NameIs(indexName, "JZSP");
    if (restricted && !(g_LoginResults.functionRights[kRightsByte] & kRightsMask)) {
        ShowBox(nullptr, GbkLiteral(u8"您没有使用此指标的权限。  "), u8"警告", MB_ICONWARNING);
        return false;
    }
    // The store's own spelling is kept for the attributes, not the caller's. The local copy also
    // means that clearing a field of Attr.Graphs below cannot wipe the name being written to it.
    char name[kGraphNameSize];
    CopyName16(name, stored->name);
    switch (stored->flags & INDEX_PLACEMENT_MASK) {
    case 1: {
        if (!areaIndex[0])
            break;
        // One walk finds both the last link, where the new indicator is hung, and any earlier copy
        // of it, which makes the command a no-op for the chain.
        CKtIndex* tail = areaIndex[0];
        bool present = NameIs(tail->name, name);
        for (CKtIndex* k = areaIndex[0]->next; k; k = k->next) {
            present = present || NameIs(k->name, name);
            tail = k;
        }
        if (present)
            break;
        // Choosing MA over a K chart is remembered in the settings, so that the other branch can
        // bring MA back when the main chart returns to K.
        if (NameIs(name, "MA") && NameIs(Attr.Graphs[0], "K")) {
            MaOnK = 1;
            ConfigureMgr::Instance()->WriteInt(kClrFont, "Parameter", "MaOnK", 1);
        }
        tail->next = new CKtIndex;
        FillIndicator(name, tail->next, recalculate);
        AssignChainColors(0);
        break;
    }
    case 2:
        // A spread keeps its main chart, and picking the type already shown changes nothing.
        // Otherwise the head alone is refilled; indicators chained after it survive because Refill
        // keeps the link.
        if (InArbitrage() || !areaIndex[0] || NameIs(name, Attr.Graphs[0]))
            break;
        CopyName16(Attr.Graphs[0], name);
        FillIndicator(name, areaIndex[0], recalculate);
        AssignChainColors(0);
        // This must follow the copy into Attr.Graphs[0], since the nested call looks there to see
        // whether the main chart is K. With placement 1, an MA already in the chain is not added
        // twice.
        if (MaOnK && NameIs(name, "K"))
            SelectIndicator("MA", recalculate);
        // Each overlaid instrument holds its own copy of the main chart's indicator, so a change
        // of chart type has to be repeated for all of them, including the parameter values of the
        // period.
        for (COverlappedStock* o = overlays; o; o = o->next)
            if (o->indicator && Refill(name, o->indicator)) {
                o->indicator->LoadParamValues(cycle);
                if (recalculate)
                    CalcOverlay(o, false, false);
            }
        ColorOverlays();
        break;
    default:
        // With the main chart alone there is no lower area to replace, so a second one is opened
        // and made active. Its split is 0.6 to 0.4, unlike the 0.7 to 0.3 that SetAreaCount gives
        // two areas.
        if (areaCount == 1) {
            CopyName16(Attr.Graphs[1], name);
            areaIndex[1] = new CKtIndex;
            FillIndicator(name, areaIndex[1], recalculate);
            AssignChainColors(1);
            areaCount = 2;
            Attr.GraphCount = 2;
            activeArea = 1;
            areaRatio[0] = 0.6;
            areaRatio[1] = 0.4;
            AreaItems[1]->SetChecked(true);
            // With several areas open the active one is replaced. If the main chart is active,
            // nothing changes here, which is why SetAreaCount moves the active area off the main
            // chart.
            LayOutAreas();
        } else if (activeArea > 0 && areaIndex[activeArea] && !NameIs(areaIndex[activeArea]->name, name)) {
            CopyName16(Attr.Graphs[activeArea], name);
            FillIndicator(name, areaIndex[activeArea], recalculate);
            AssignChainColors(activeArea);
        }
        break;
    }
    if (recalculate)
        Redraw();
    PostFrame(WM_FRAME_RESUBSCRIBE);
    return true;
}

void TTechForm::LayOutAreas()
{
    // A fresh layout from the shares: FormResize lays out when the size changed.
    chartRect = RECT{};
    // Before the handlers are attached only the rectangle is emptied, which leaves the layout to
    // the first FormResize.
    if (handlersAttached_)
        FormResize(nullptr);
}

// Looks in a fixed order and returns the first hit: the main chart's head, the overlaid
// instruments, the rest of the main chain, then the lower areas from top to bottom. Null means
// nothing is selected. arbitrageMain is set only when the hit is the head of a spread, which
// callers must refuse to edit.
CKtIndex* TTechForm::SelectedIndicator(bool& arbitrageMain) const
{
    arbitrageMain = false;
    if (areaIndex[0] && areaIndex[0]->selected) {
        arbitrageMain = InArbitrage();
        return areaIndex[0];
    }
    // A selected overlay is reported as the main chart's head, because the overlays run the same
    // indicator with the same parameters; N3Click then copies the new values back to them.
    if (!InArbitrage())
        for (const COverlappedStock* o = overlays; o; o = o->next)
            if (o->indicator && o->indicator->selected)
                return areaIndex[0];
    // While instruments are overlaid, the indicators chained to the main chart are passed over.
    if (!overlays && areaIndex[0])
        for (CKtIndex* k = areaIndex[0]->next; k; k = k->next)
            if (k->selected)
                return k;
    for (int i = 1; i < areaCount; ++i)
        for (CKtIndex* k = areaIndex[i]; k; k = k->next)
            if (k->selected)
                return k;
    return nullptr;
}

void TTechForm::N3Click(TObject*)
{
    bool arbitrageMain = false;
    CKtIndex* index = SelectedIndicator(arbitrageMain);
    if (arbitrageMain) {
        Tell(u8"套利分析无需设置参数。  ");
        return;
    }
    if (!index) {
        Tell(u8"请先选中要修改参数的指标。  ");
        return;
    }
    TIndexParamDlg dialog(index, this, cycle);
    if (RunModal(dialog, true) != mrOk)
        return;
    bool changed = false;
    // Each entry is judged on its own: one that is unchanged or outside min to max is skipped
    // without a message and the others still count. With a range of 1 to 100 and a value of 10,
    // typing 500 leaves 10. Text that is no number reads as 0 and is taken only if the range
    // admits 0.
    for (uint32_t i = 0; i < index->paramCount && i < uint32_t(CKtIndex::kMaxParams); ++i) {
        CKtIndexParam p = *index->GetParam(i);
        const double v = std::atof(dialog.Edits[i]->Text().c_str());
        if (v == p.value || v < p.min || v > p.max)
            continue;
        p.value = v;
        index->SetParam(i, p);
        changed = true;
    }
    // Ticking the box is reason enough to go on without any new value, since the present values
    // then have to be saved for all periods. Zero takes the place of the period both in the save
    // and in the message to the frame.
    const bool allCycles = dialog.CheckBox1->Checked();
    if (!changed && !allCycles)
        return;
    index->SaveParamValues(allCycles ? 0 : cycle);
    // Only the main chart's head has copies in the overlays. They take the new values and are
    // recalculated one by one, or their curves would still follow the old parameters.
    if (index == areaIndex[0])
        for (COverlappedStock* o = overlays; o; o = o->next)
            if (o->indicator) {
                for (uint32_t i = 0; i < index->paramCount; ++i)
                    o->indicator->SetParam(i, *index->GetParam(i));
                CalcOverlay(o, false, false);
            }
    Calc(index, false, false);
    Redraw();
    PostFrame(WM_USER_INDEX_PARAMS_CHANGED, reinterpret_cast<WPARAM>(this), allCycles ? 0 : cycle);
}

// Works on the main chart's head whatever is selected. Reference lines don't enter the
// calculation, so a redraw is enough before they are saved.
void TTechForm::R3Click(TObject*)
{
    if (!areaIndex[0])
        return;
    TIndexRefLineDlg dialog(areaIndex[0], this);
    if (RunModal(dialog, true) != mrOk)
        return;
    Redraw();
    SaveRefLines(*this);
}

// Edits the store's entry, not the copy on the chart. The selected indicator only supplies the
// name; the charts learn of a new formula through the message posted at the end.
void TTechForm::F1Click(TObject*)
{
    bool arbitrageMain = false;
    CKtIndex* selected = SelectedIndicator(arbitrageMain);
    if (arbitrageMain) {
        Tell(u8"套利分析的公式不可修改。  ");
        return;
    }
    if (!selected) {
        Tell(u8"请先选中要修改的指标。  ");
        return;
    }
    if (MainGraphType(selected->name)) {
        char text[96];
        std::snprintf(text, sizeof text, GbkLiteral(u8"指标 %s 不可修改。  ").c_str(), selected->name);
        ShowBox(nullptr, text, u8"提示", MB_ICONWARNING);
        return;
    }
    CKtIndexManager& manager = GetKtIndexManager();
    // The store's save thread takes the same section.
    MyLock lock(&manager.lock, 1);
    CKtIndex* stored = manager.FindIndex(selected->name);
    if (!stored)
        return;
    if (stored->flags & INDEX_SYSTEM) {
        const int answer = ShowBox(nullptr,
                                   GbkLiteral(u8"确定要修改系统指标吗？指标修改后不可恢复，并且修改的内容有可能在软件更新时被覆盖。  "),
                                   u8"确认", MB_YESNO | MB_ICONQUESTION);
        if (answer != IDYES)
            return;
    }
    if (stored->flags & INDEX_PASSWORD) {
        // A wrong password opens a fresh prompt, and cancelling is the way out of the loop.
        for (;;) {
            TInputTextDlg ask(this);
            ask.Setup(GbkLiteral(u8"输入密码"), GbkLiteral(u8"请输入指标公式的密码:"), nullptr, TInputTextDlg::imPassword, 31);
            if (RunModal(ask, true) != mrOk)
                return;
            if (EqualsNoCase(ask.Edit1->Text().c_str(), stored->password))
                break;
        }
    }
    TIndexEditorDlg editor(this);
    editor.SetIndex(*stored);
    if (RunModal(editor, true) != mrOk)
        return;
    const CKtIndex& edited = editor.index;
    // Worked out before AssignSource overwrites the stored entry, as afterwards there would be
    // nothing to compare with. The counts are compared ahead of the arrays, so memcmp sees lists
    // of equal length. The relative-overlay flag counts only for placement 1. An edit that touches
    // none of these is still saved, but the frame is not told.
    const bool changed = std::strcmp(edited.Formula(), stored->Formula()) != 0 ||
                         edited.paramCount != stored->paramCount ||
                         std::memcmp(edited.params, stored->params, sizeof(CKtIndexParam) * stored->paramCount) != 0 ||
                         (edited.flags & INDEX_PLACEMENT_MASK) != (stored->flags & INDEX_PLACEMENT_MASK) ||
                         ((stored->flags & INDEX_PLACEMENT_MASK) == 1 &&
                          (edited.flags & INDEX_RELATIVE_OVERLAY) != (stored->flags & INDEX_RELATIVE_OVERLAY));
    // The entry is a link in its group's list in the store. Its own next pointer is restored so
    // that the editor's copy cannot break the list behind it.
    CKtIndex* link = stored->next;
    stored->AssignSource(edited);
    stored->next = link;
    manager.SaveAsync();
    if (changed) {
        // The main frame reads the name after this command has returned.
        static char editedName[kGraphNameSize];
        CopyName16(editedName, stored->name);
        PostFrame(WM_USER_INDEX_CHANGED, reinterpret_cast<WPARAM>(editedName));
    }
}

// Replays the Delete key, so that the menu and the keyboard end in the same handler. Posting lets
// the menu command finish first.
void TTechForm::EraseIdxClick(TObject*)
{
    PostMessage(Handle(), WM_KEYDOWN, VK_DELETE, 0);
    PostMessage(Handle(), WM_KEYUP, VK_DELETE, 0);
}

// ---- areas --------------------------------------------------------------------------------

void TTechForm::N7Click(TObject* sender)
{
    auto* item = dynamic_cast<TMenuItem*>(sender);
    if (item)
        SetAreaCount(item->Tag());
}

// Closes areas from the bottom up or opens them with their default indicators, then deals out the
// heights anew. Asking for the present number still resets the shares and ends a maximised area.
void TTechForm::SetAreaCount(int n)
{
    n = std::clamp(n, 1, kMaxAreas);
    AreaItems[n - 1]->SetChecked(true);
    if (n < areaCount) {
        // The drawn lines go before the indicators of the area. Pointer and name are then cleared,
        // so that nothing can reach the freed chain and a later opening starts from an empty slot.
        // The lines are saved once, after the last area is closed.
        for (int k = areaCount - 1; k >= n; --k) {
            DeleteAreaLines(k);
            DeleteChain(areaIndex[k]);
            areaIndex[k] = nullptr;
            std::memset(Attr.Graphs[k], 0, sizeof Attr.Graphs[k]);
        }
        SaveDrawnLines(*this);
    }
    for (int k = areaCount; k < n; ++k) {
        CopyName16(Attr.Graphs[k], kAreaDefaults[k]);
        areaIndex[k] = new CKtIndex;
        FillIndicator(kAreaDefaults[k], areaIndex[k], true);
        AssignChainColors(k);
    }
    // The active area moves to the last one if it was closed, or if it was the main chart and a
    // lower area exists. Going from five areas to three with area 3 active makes area 2 active;
    // with area 1 active it stays.
    const bool moveActive = (activeArea == 0 && n > 1) || activeArea >= n;
    areaCount = n;
    Attr.GraphCount = n;
    if (moveActive)
        activeArea = n - 1;
    areaMaximised = false;
    // Row n - 1 holds the shares for n areas and adds up to 1. The entries left out are zero, so
    // copying a whole row also clears the ratios of closed areas.
    static const double kShares[kMaxAreas][kMaxAreas] = {
        {1.0}, {0.7, 0.3}, {0.6, 0.16, 0.24}, {0.52, 0.16, 0.16, 0.16}, {0.44, 0.14, 0.14, 0.14, 0.14},
        {0.4, 0.12, 0.12, 0.12, 0.12, 0.12}};
    std::copy(std::begin(kShares[n - 1]), std::end(kShares[n - 1]), std::begin(areaRatio));
    LayOutAreas();
    Redraw();
}

// ---- periods -------------------------------------------------------------------------------

void TTechForm::N12Click(TObject* sender)
{
    if (auto* item = dynamic_cast<TMenuItem*>(sender))
        SetCycle(item->Tag());
}

void TTechForm::SetCycle(int code)
{
    // Choosing the current period again is ignored, except for codes 3 and 12: they ask for a
    // count, and the user may want 20 minutes in place of 15.
    if (code < 0 || code >= kCycleCodes || (code == cycle && code != 3 && code != 12))
        return;
    if (code == 3 || code == 12) {
        const bool minutes = code == 3;
        const char* key = minutes ? "LastAnyMin" : "LastAnyDay";
        ConfigureMgr* settings = ConfigureMgr::Instance();
        TInputTextDlg ask(this);
        ask.Setup(GbkLiteral(minutes ? u8"任意分钟技术分析" : u8"任意天技术分析"),
                  GbkLiteral(minutes ? u8"请输入分钟数:" : u8"请输入天数:"), nullptr, TInputTextDlg::imText, 10);
        ask.Edit1->SetText(std::to_string(settings->GetInt(kSetting, "Parameter", key, 1)));
        const long n = RunModal(ask, true) == mrOk ? std::atol(ask.Edit1->Text().c_str()) : 0;
        // Cancelling and an entry below 1 end the same way: the period stays, and the menu mark
        // and the frame's buttons are set back to it, since the click may already have moved them.
        if (n < 1) {
            UpdateFrameTools();
            return;
        }
        cycleCount = int(std::min<long>(n, 100000));
        Attr.CycleCount = cycleCount;
        settings->WriteInt(kSetting, "Parameter", key, cycleCount);
    }
    // The new code has to be in place first, because the parameter values and the data are looked
    // up by period. After that the order is fixed: load, prepare the bars, then evaluate the
    // indicators over them.
    cycle = uint8_t(code);
    Attr.Cycle = cycle;
    for (int i = 0; i < areaCount; ++i)
        for (CKtIndex* k = areaIndex[i]; k; k = k->next)
            k->LoadParamValues(cycle);
    for (COverlappedStock* o = overlays; o; o = o->next)
        if (o->indicator)
            o->indicator->LoadParamValues(cycle);
    LoadData(0, true);
    PrepareBars(true, true, 0);
    EvaluateIndicators(nullptr, false);
    UpdateFrameTools();
    Redraw();
}

// All period buttons are released before one is pressed, so the previous one can't stay down. Code
// 0 leaves every button up.
void TTechForm::UpdateFrameTools()
{
    Frame()->ReleasePeriodTools();
    if (cycle < kCycleCodes)
        CycleItems[cycle]->SetChecked(true);
    if (cycle != 0)
        Frame()->PressPeriodTool(cycle);
}

void TTechForm::InfoPanelToggled()
{
    if (!handlersAttached_)
        return;
    // The chart should fill the client width less the visible panel. With a client width of 1000
    // and a panel of 200 a chart 800 wide is left alone; one still 1000 wide is laid out again.
    const int panel = Panel1->Visible() ? Panel1->Width() : 0;
    if (chartRect.right - chartRect.left == ClientWidth() - panel)
        return;
    LayOutAreas();
}

// Drops the cached files of the shown instruments and loads them afresh. A repeat for the same
// instrument within two seconds is ignored, even from another view, as the memory is shared; a
// different instrument goes through at once.
void TTechForm::ReloadData()
{
    ReloadMemory& last = LastReload();
    const uint32_t now = GetTickCount();
    if (last.instrument.market == Attr.Instrument.market && last.instrument.index == Attr.Instrument.index &&
        !IsTickElapsed(last.tick, now, 2000))
        return;
    last.instrument = Attr.Instrument;
    last.tick = now;
    if (!g_pNormalClnt)
        return;
    // Removes the file that the current period is built from, so code 3 with a count of 15 deletes
    // the five-minute file. An instrument without a market or a code record is skipped, because no
    // path can be formed for it.
    auto deleteFiles = [&](STKPTR p, bool intraday) {
        const TMarketData* m = p.market < MarketCount ? Markets[p.market] : nullptr;
        const NameTableEntry* e = GetCodeRecord(p);
        if (!m || !e)
            return;
        const CycleFile f = FileOfCycle(cycle, cycleCount);
        DeleteCacheFile(*m, f.sub, e->code, f.suffix);
        if (intraday) {
            DeleteCacheFile(*m, "trend", e->code, ".tr4");
            DeleteCacheFile(*m, "tick", e->code, ".nt2");
        }
    };
    deleteFiles(Attr.Instrument, true);
    // The codes from 1 upwards that FileOfCycle maps to minute or hour files. Overlays lose their
    // trend and tick files only in these periods, while the main instrument loses them in all.
    const bool intraday = (cycle >= 1 && cycle <= 7) || cycle == 13 || cycle == 14;
    for (COverlappedStock* o = overlays; o; o = o->next)
        deleteFiles(o->stock, intraday);
    LoadData(0, true);
    PrepareBars(false, true, 2);
    EvaluateIndicators(nullptr, false);
    Redraw();
    PostFrame(WM_FRAME_RESUBSCRIBE, 1, 0);
}

void TTechForm::CollectInstruments(EArray<STKMS>* list)
{
    TDrawView::CollectInstruments(list);
    if (!list)
        return;
    // Skips instruments that are invalid, lie outside the user's group rights or are already
    // listed, including by the base class. The main instrument is offered before the overlays, so
    // at the limit of 256 it is the overlays that drop out.
    auto add = [list](STKPTR p) {
        if (list->GetSize() >= 256 || !p.IsValid() || !HasGroupRight(p.market, p.group))
            return;
        const STKMS m(p);
        for (int i = list->GetSize() - 1; i >= 0; --i)
            if (list->GetData()[i] == m)
                return;
        list->Add(m);
    };
    add(Attr.Instrument);
    for (COverlappedStock* o = overlays; o; o = o->next)
        add(o->stock);
}

// ---- ex-rights, overlays, axis --------------------------------------------------------------

void TTechForm::N25Click(TObject* sender)
{
    auto* item = dynamic_cast<TMenuItem*>(sender);
    if (!item)
        return;
    // The state is read before and after the item is checked, which shows whether the click
    // changed anything. This relies on the items excluding each other. The data stays loaded; only
    // the bars are prepared again, and the indicators after them because they depend on the
    // prices.
    const int before = N27->Checked() ? 1 : N28->Checked() ? 2 : 0;
    item->SetChecked(true);
    const int after = N27->Checked() ? 1 : N28->Checked() ? 2 : 0;
    if (before == after)
        return;
    PrepareBars(false, false, 2);
    EvaluateIndicators(nullptr, false);
    Redraw();
    UpdateBarInfoPanel();
}

void TTechForm::N29Click(TObject*)
{
    bool relative = false;
    const STKPTR picked = Frame()->PickInstrument(Handle(), Attr.Instrument, &relative);
    if (picked.IsValid())
        AddOverlay(picked, relative, true);
}

// Leaves the chart untouched if the picker is cancelled or returns no valid second instrument.
void TTechForm::N20Click(TObject*)
{
    STKPTR second;
    int pairType = 0, priceItem = 3;
    if (Frame()->PickPair(Handle(), Attr.Instrument, second, pairType, priceItem) && second.IsValid())
        StartArbitrage(second, priceItem, pairType, true);
}

void TTechForm::R1Click(TObject* sender)
{
    auto* item = dynamic_cast<TMenuItem*>(sender);
    if (!item || !HasOverlays())
        return;
    // Tag 0 asks for the relative mode, stored as 1. The first overlay speaks for all, which holds
    // because the loop below gives every overlay the same mode. With mode 0 and tag 0 the two
    // differ, so all switch to 1.
    const bool toRelative = item->Tag() == 0;
    if ((overlays->mode == 1) == toRelative)
        return;
    const uint8_t mode = overlays->mode == 1 ? 0 : 1;
    for (COverlappedStock* o = overlays; o; o = o->next)
        o->mode = mode;
    Redraw();
}

void TTechForm::V1Click(TObject* sender)
{
    auto* item = dynamic_cast<TMenuItem*>(sender);
    if (!item)
        return;
    // The view's menu and the frame's own mark must show the same mode, so both are set from the
    // clamped value.
    const int mode = std::clamp<int>(int(item->Tag()), 0, 2);
    (mode == 0 ? V1 : mode == 1 ? P1 : L1)->SetChecked(true);
    Frame()->CheckAxisMode(mode);
    Redraw();
}

void TTechForm::NLineClick(TObject*) { Frame()->ClickLineTool(); }

// ---- the context menu before it opens ------------------------------------------------------

bool TTechForm::AnySelected() const
{
    for (int i = 0; i < areaCount; ++i)
        for (const CKtIndex* k = areaIndex[i]; k; k = k->next)
            if (k->selected)
                return true;
    return false;
}

// Rebuilt each time the menu opens, so that indicators added to the store or edited there show up.
void TTechForm::BuildIndicatorMenu()
{
    TMenuItem* root = Nanaly;
    // Everything after the separator is the list of the manager's groups.
    int separator = -1;
    for (int i = 0; i < root->Count(); ++i)
        if (root->Items(i) == IndexListSeparator)
            separator = i;
    // Items are taken from the end, so the separator keeps its index. Each is removed from the
    // menu before it is deleted, or the menu would hold a dangling pointer.
    while (separator >= 0 && root->Count() > separator + 1) {
        TMenuItem* item = root->Items(root->Count() - 1);
        root->Remove(item);
        delete item;
    }
    for (CKtIndexGroup* g = GetKtIndexManager().groups; g; g = g->next) {
        auto* group = new TMenuItem(this);
        group->SetCaption(g->name);
        root->Add(group);
        for (CKtIndex* k = g->first; k; k = k->next) {
            char caption[160];
            // The name is padded to 16 columns and followed by at most 111 bytes of notes. Line
            // breaks in the notes become spaces because a menu caption is a single line.
            std::snprintf(caption, sizeof caption, "%-16s%.111s", k->name, k->Notes());
            for (char* c = caption; *c; ++c)
                if (*c == '\r' || *c == '\n')
                    *c = ' ';
            auto* entry = new TMenuItem(this);
            entry->SetCaption(caption);
            // The item's pointer is captured by value, so each handler passes on its own entry and
            // not the last one of the loop.
            entry->OnClick = [this, entry](TObject*) { RefreshIndex(entry); };
            group->Add(entry);
        }
    }
}

void TTechForm::PopupMenu1Popup(TObject*)
{
    TDrawView::PopupMenu1Popup();
    const bool grid = DataWindowShown();
    // The indicator menu and N6 act on the chart, so they are hidden while the data window covers
    // it.
    Nanaly->Visible = !grid;
    N6->Visible = !grid;
    if (!grid && cycle < kCycleCodes)
        CycleItems[cycle]->SetChecked(true);
    // The first selected indicator, area by area, is what Delete removes; the
    // main chart's own head is never removed.
    EraseIdx->Visible = AnySelected() && !(areaIndex[0] && areaIndex[0]->selected);
    D1->Visible = HasOverlays();
    // Reads the mode through the overlay pointer, so it must stay behind this test.
    if (HasOverlays()) {
        R1->SetChecked(overlays->mode == 1);
        R2->SetChecked(overlays->mode == 0);
    }
    NLine->SetChecked(LineToolBox && LineToolBox->Visible());
    P1->Visible = !InArbitrage();
    BuildIndicatorMenu();
}

// ---- the data window ------------------------------------------------------------------------

void TTechForm::BuildDataWindow()
{
    DrawGrid1 = new TDrawGrid(this);
    DrawGrid1->SetParent(this);
    DrawGrid1->SetAlign(alClient);
    DrawGrid1->SetVisible(false);
    // Seven columns to match DataCellText: time, four prices, volume and one whose meaning depends
    // on the market type. Row 0 is the heading.
    DrawGrid1->SetColCount(7);
    DrawGrid1->SetDefaultColWidth(82);
    DrawGrid1->SetFixedCols(0);
    DrawGrid1->SetFixedRows(1);
    DrawGrid1->SetRowCount(2);
    DrawGrid1->Options = goFixedHorzLine | goHorzLine | goColSizing | goRowSelect;
    // The grid paints nothing itself; DrawGrid1DrawCell has to fill every cell, background
    // included.
    DrawGrid1->DefaultDrawing = false;
    DrawGrid1->SetColor(clBlack);
    DrawGrid1->Font()->SetName("Tahoma");
    DrawGrid1->Font()->SetHeight(-12);
    DrawGrid1->OnDrawCell = Bind(this, &TTechForm::DrawGrid1DrawCell);
    DrawGrid1->OnMouseDown = Bind(this, &TTechForm::DrawGrid1MouseDown);
}

// Needs BuildDataWindow to have run. Bit 2 of Attr.Flags records that the window is open.
void TTechForm::ShowDataWindow(bool show)
{
    if (show) {
        Attr.Flags |= 2;
        // One row for each bar plus the heading, but never fewer than two. With 500 bars there are
        // 501 rows and row 500, the latest bar, is selected.
        DrawGrid1->SetRowCount(std::max<int>(2, int(barCount) + 1));
        DrawGrid1->SetVisible(true);
        DrawGrid1->BringToFront();
        DrawGrid1->SetRow(std::max(1, int(barCount)));
        DrawGrid1->SetLeftCol(0);
        DrawGrid1->Invalidate();
        DrawGrid1->SetFocus();
        if (cmdBox && cmdBox->m_hWnd)
            ShowWindow(cmdBox->m_hWnd, SW_HIDE);
        return;
    }
    // Clears the data window's bit and keeps bits 1, 4 and 8, so 7 becomes 5. Bits above these are
    // cleared too.
    Attr.Flags &= 0xD;
    DrawGrid1->SetVisible(false);
    DrawGrid1->SetRowCount(2);
    SetFocus();
    Redraw();
    if (cmdBox && cmdBox->m_hWnd)
        ShowWindow(cmdBox->m_hWnd, SW_SHOW);
}

// Row r shows bars[r - 1], oldest first. The colour is set before any return, so the caller may
// read it even when the text is empty, as it is for a row beyond the bars.
std::string TTechForm::DataCellText(int col, int row, COLORREF& color) const
{
    const TMarketData* m = Attr.Instrument.market < MarketCount ? Markets[Attr.Instrument.market] : nullptr;
    const int type = m ? m->info.type : 0;
    char text[64] = {};
    color = SchemeColor(31);
    if (row == 0) {
        static const char8_t* const kHeads[6] = {u8"时间", u8"开", u8"高", u8"低", u8"收", u8"成交量"};
        const char8_t* head = col < 6 ? kHeads[col]
                           : type == 1 || type == 4 ? u8"持仓量"
                           : type == 5              ? u8"订货量"
                                                    : u8"成交额(万)";
        color = SchemeColor(22);
        return GbkLiteral(head);
    }
    if (row < 1 || uint32_t(row - 1) >= barCount)
        return {};
    const KLineBar& b = bars[size_t(row - 1)];
    // Prices are stored as integers: with a divisor of 100 and two decimals, 1234 is shown as
    // 12.34. Without a code record the raw number is shown with two decimals. The limit of 8 keeps
    // the format built below within its buffer.
    const double divisor = codeRecord && codeRecord->priceDivisor ? codeRecord->priceDivisor : 1;
    const int decimals = codeRecord ? std::clamp<int>(codeRecord->decimals, 0, 8) : 2;
    switch (col) {
    case 0:
        // Day bars show the date as stored; shorter periods are first converted from the market's
        // time to the reference time.
        if (IsDayCycle(cycle)) {
            std::snprintf(text, sizeof text, "%02d-%02d-%02d", BarTimeYear(b.time), BarTimeMonth(b.time),
                          BarTimeDay(b.time));
        } else {
            const BarTime t = CReferMgr::Instance().MarketToReferTime(Attr.Instrument.market, b.time);
            std::snprintf(text, sizeof text, "%02d-%02d %02d:%02d", BarTimeMonth(t), BarTimeDay(t), BarTimeHour(t),
                          BarTimeMinute(t));
        }
        break;
    case 1:
    case 2:
    case 3:
    case 4: {
        const int32_t v = col == 1 ? b.open : col == 2 ? b.high : col == 3 ? b.low : b.close;
        char format[16];
        // The doubled percent sign survives the first pass, so two decimals give "%-8.2f", which
        // the next call uses.
        std::snprintf(format, sizeof format, "%%-8.%df", decimals);
        std::snprintf(text, sizeof text, format, v / divisor);
        // All four prices are compared with the close of the bar before, not with this bar's open.
        // The first bar has no predecessor and is compared with itself, so it takes the unchanged
        // colour.
        const int32_t previous = row > 1 ? bars[size_t(row - 2)].close : v;
        color = SchemeColor(v == previous ? 20 : v > previous ? 21 : 19);
        break;
    }
    case 5: std::snprintf(text, sizeof text, "%8.0f", double(b.volume)); break;
    default: {
        // Types 1, 4 and 5 show the open interest even when it is zero, types 0 and 6 never do,
        // and the rest do when it isn't zero. For types 0 and 6 the amount is given in units of
        // ten thousand: 12345678 appears as 1234.57.
        const bool interest = type == 1 || type == 4 || type == 5 || (type != 0 && type != 6 && b.openInterest != 0);
        if (interest)
            std::snprintf(text, sizeof text, "%u", b.openInterest);
        else if (type == 0 || type == 6)
            std::snprintf(text, sizeof text, "%8.2f", b.amount / 10000.0);
        else
            std::snprintf(text, sizeof text, "%8.0f", double(b.amount));
        break;
    }
    }
    return text;
}

void TTechForm::DrawGrid1DrawCell(TObject*, int col, int row, RECT rect, TGridDrawState state)
{
    HDC dc = DrawGrid1->Canvas()->Handle();
    const COLORREF back = row == 0 ? SchemeColor(34) : state.Contains(gdSelected) ? SchemeColor(64)
                                                   : row % 2 == 0               ? SchemeColor(63)
                                                                                : SchemeColor(17);
    // One pixel larger to the right and below, so that the background also covers the grid line
    // there.
    RECT fill{rect.left, rect.top, rect.right + 1, rect.bottom + 1};
    GdiOwned brush(CreateSolidBrush(back));
    FillRect(dc, &fill, brush.Brush());
    // The background is painted before this test, so cells don't keep old pixels when there are no
    // bars. In that case the headings are left out as well.
    if (barCount == 0)
        return;
    COLORREF color;
    const std::string text = DataCellText(col, row, color);
    if (text.empty())
        return;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, color);
    // The quote grids' cell rule: a 3-pixel margin, "***" when the text does not fit.
    ::DrawCellText(dc, rect, text.c_str(), col == 0 ? 0 : 2, 0);
}

void TTechForm::DrawGrid1MouseDown(TObject*, TMouseButton button, TShiftState, int x, int y)
{
    // Any button makes this pane the active one, as the grid covers the form and takes the click
    // in its place. The menu needs screen coordinates, hence the conversion for the right button.
    ActivatePane();
    if (button != mbRight)
        return;
    const POINT at = DrawGrid1->ClientToScreen(POINT{x, y});
    ShowContextMenu(at.x, at.y);
}

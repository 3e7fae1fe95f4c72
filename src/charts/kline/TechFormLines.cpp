#include "charts/kline/TechForm.h"

#include "charts/dialogs/SpiralCalendar.h"
#include "charts/lines/Line.h"
#include "charts/lines/LinePropertyDlg.h"
#include "charts/lines/LineToolBox.h"
#include "charts/lines/LineToolHost.h"
#include "controls/FormLayout.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "platform/VclMenus.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

bool NameIs(const char* a, const char* b) { return EqualsNoCase(a, b); }

// The tool is done: its button goes up and nothing is pending.
void ReleasePendingTool()
{
    if (LineToolBox)
        LineToolBox->ReleaseToolButton();
    PendingLineTool = -1;
}

// Kinds moved whole by their first anchor while dragged.
bool MovesByFirstAnchor(int kind) { return kind == LK_FIBCYCLE || (kind >= 15 && kind <= 17) || (kind >= 20 && kind <= 27); }

} // namespace

CLineContext TTechForm::LineContextFor(int area) const
{
    const ZoomStep& z = ZoomTable[zoomLevel];
    // Below the title strip, where the indicators put their values too.
    RECT plot = PlotRect(area);
    plot.top += KLINE_AREA_TITLE;
    // An upside-down area has its highest price at the bottom: the lines turn with the candles.
    const bool inverted = area == 0 ? MainInverted() : SubInverted();
    const double bottomPrice = inverted ? areaMax[area] : areaMin[area];
    const double topPrice = inverted ? areaMin[area] : areaMax[area];
    return CLineContext(area, Attr.Instrument, slotTimes.data(), int32_t(slotCount), bars.data(), int32_t(barCount),
                        int32_t(FirstVisibleIndex()), int32_t(VisibleCount()), plot, bottomPrice, topPrice, z.width,
                        z.spacing);
}

void TTechForm::UpdateLineFrames()
{
    for (int i = 0; i < lineCount; ++i)
        if (lines[i])
            lines[i]->SetContext(LineContextFor(lines[i]->Context.AreaIndex));
}

void TTechForm::DeleteLine(int i)
{
    if (i < 0 || i >= lineCount)
        return;
    delete lines[i];
    std::memmove(&lines[i], &lines[i + 1], sizeof(TLine*) * size_t(lineCount - i - 1));
    lines[--lineCount] = nullptr;
    selectedLine = lineCount;
}

void TTechForm::DeleteAreaLines(int area)
{
    for (int i = lineCount - 1; i >= 0; --i) {
        const int k = lines[i]->Context.AreaIndex;
        if (k == area)
            DeleteLine(i);
        else if (k > area)
            lines[i]->Context.AreaIndex = k - 1;
    }
    selectedLine = lineCount;
}

void TTechForm::DestroyLines()
{
    for (TLine*& line : lines) {
        delete line;
        line = nullptr;
    }
    lineCount = selectedLine = 0;
}

void TTechForm::DeleteAllLines()
{
    DestroyLines();
    SaveDrawnLines(*this);
    RefreshChart(true);
}

void TTechForm::DrawSpiralCalendar(HDC dc)
{
    if (!spiralCalendar || slotCount == 0)
        return;
    HDC own = dc ? nullptr : GetDC(Handle());
    const BarTime t = slotTimes[cursorIndex >= 0 && uint32_t(cursorIndex) < slotCount ? size_t(cursorIndex) : slotCount - 1];
    const int date = BarTimeYear(t) * 10000 + BarTimeMonth(t) * 100 + BarTimeDay(t);
    RECT covered;
    SpiralCalendarBox(covered, dc ? dc : own, areaRect[0].left + AxisLeftWidth(), areaRect[0].top + KLINE_AREA_TITLE,
                      date);
    if (own)
        ReleaseDC(Handle(), own);
}

void TTechForm::DrawLines(HDC dc)
{
    UpdateLineFrames();
    for (int i = 0; i < lineCount; ++i)
        if (lines[i] && lines[i]->Context.AreaIndex < areaCount)
            lines[i]->CalcDerivedPoints(dc, lines[i]->Selected != 0);
}

// ---- placing and editing ----------------------------------------------------------------

void TTechForm::RemoveLineAt(int i)
{
    DeleteLine(i);
    lineEditState = 0;
    SaveDrawnLines(*this);
    RefreshChart(true);
    SetMouseMode(0);
}

bool TTechForm::RefuseRegression(int area, int kind)
{
    if (kind != LK_REGZONE && kind != LK_REGCHANNEL)
        return false;
    const char8_t* text = nullptr;
    if (area != 0) {
        text = u8"线性回归带和回归通道只能在主图上绘制。  ";
    } else {
        const char* main = areaIndex[0] ? areaIndex[0]->name : "";
        if (overlays || !(NameIs(main, "K") || NameIs(main, "BAR") || NameIs(main, "TWR")))
            text = u8"线性回归带和回归通道只能在非商品叠加状态下的 K 线、BAR 线和宝塔线上绘制。  ";
    }
    if (!text)
        return false;
    ShowBox(nullptr, GbkLiteral(text), u8"提示", MB_ICONINFORMATION);
    return true;
}

bool TTechForm::LinePress(int area, int x, int y)
{
    const int tool = PendingLineTool;
    pendingLineKind = LineToolBox && tool != kLineToolDeleteOne && tool != kLineToolDeleteAll &&
                              tool != kLineToolSpiral
                          ? tool
                          : -1;
    if (pendingLineKind == -1 && lineCount > 0) {
        if (lineEditState == 2 && selectedLine < lineCount) {
            // The running drag ends where the line is.
            TLine* line = lines[selectedLine];
            HDC dc = GetDC(Handle());
            line->Click(x, y, dc);
            ReleaseDC(Handle(), dc);
            if (line->State == 1) {
                SaveDrawnLines(*this);
                selectedLine = lineCount;
                lineEditState = 0;
            }
            SetMouseMode(2);
            RefreshChart(true);
            return true;
        }
        for (int i = 0; i < lineCount; ++i) {
            const int hit = lines[i]->HitTest(POINT{x, y});
            if (hit == kLineMiss)
                continue;
            selectedLine = i;
            if (tool == kLineToolDeleteOne) {
                DeleteLine(i);
                SaveDrawnLines(*this);
                if (LineToolBox)
                    if (TSpeedButton* b = LineToolBox->Button(kLineToolDeleteOne))
                        b->SetDown(false);
                PendingLineTool = -1;
                RefreshChart(true);
                SetMouseMode(0);
                return true;
            }
            if (Panel2->Visible()) {
                SwitchCrossHairOff();
                Panel2->SetVisible(false);
            }
            SetMouseMode(hit == kLineBody ? 3 : 6);
            lines[i]->ActiveAnchor = uint32_t(hit);
            HDC dc = GetDC(Handle());
            lines[i]->Click(x, y, dc);
            ReleaseDC(Handle(), dc);
            lineEditState = 2;
            return true;
        }
        return false;
    }
    if (pendingLineKind == -1 || lineCount >= kMaxDrawnLines)
        return false;
    if (RefuseRegression(area, pendingLineKind))
        return true;
    const bool fresh = !lines[selectedLine];
    if (fresh) {
        TLine* made = CreateLineObject(pendingLineKind);
        if (!made)
            return true;
        lines[selectedLine] = made;
        ++lineCount;
    }
    TLine* line = lines[selectedLine];
    line->SetContext(LineContextFor(area));
    if (line->Kind == LK_LINE || line->Kind == LK_SEGMENT)
        line->PartnerIndex[0] = line->PartnerIndex[1] = -1;
    POINT p{x, y};
    if (ClampToArea(*line, p, false)) {
        const int k = line->Kind;
        if (k != LK_LINE && k != LK_SEGMENT && k != LK_PARALLEL && k != LK_GANN && k != LK_SPEEDRES) {
            // A line with no anchor yet would linger in its slot, keep its kind
            // when another tool is picked, and be saved empty.
            if (fresh)
                DeleteLine(selectedLine);
            return true;
        }
        ClampToArea(*line, p, true);
    }
    HDC dc = GetDC(Handle());
    const bool kept = line->Click(p.x, p.y, dc);
    ReleaseDC(Handle(), dc);
    if (!kept) {
        DeleteLine(selectedLine);
        SetMouseMode(0);
        ReleasePendingTool();
        SetFocus();
        return true;
    }
    lineEditState = 1;
    if (line->State == 1) {
        ReleasePendingTool();
        SetMouseMode(0);
        SaveDrawnLines(*this);
        selectedLine = lineCount;
        lineEditState = 0;
        RefreshChart(true);
    } else {
        SetMouseMode(1);
    }
    return true;
}

bool TTechForm::LineMove(int x, int y)
{
    if (lineEditState == 0 || selectedLine >= lineCount || !lines[selectedLine])
        return false;
    TLine* line = lines[selectedLine];
    RECT r = line->Context.Area;
    const POINT grab{line->GrabX, line->GrabY};
    if (lineEditState == 2 && line->MoveMode == 2) {
        if (!MovesByFirstAnchor(line->Kind)) {
            int left = INT_MAX, right = INT_MIN, top = INT_MAX, bottom = INT_MIN;
            for (int i = 0; i < line->AnchorCount; ++i) {
                left = std::min(left, line->Anchors[i].x);
                right = std::max(right, line->Anchors[i].x);
                top = std::min(top, line->Anchors[i].y);
                bottom = std::max(bottom, line->Anchors[i].y);
            }
            r.left += std::max(0, grab.x - left);
            r.right -= std::max(0, right - grab.x);
            r.top += std::max(0, grab.y - top);
            r.bottom -= std::max(0, bottom - grab.y);
        } else {
            const LinePoint& a = line->Anchors[0];
            r.left += grab.x - a.x;
            if (a.y < grab.y)
                r.top += grab.y - a.y;
            else
                r.bottom -= a.y - grab.y;
        }
    }
    // The handlers clamp as well: the display may not confine the pointer.
    x = std::clamp<int>(x, r.left, std::max<int>(r.left, r.right - 1));
    y = std::clamp<int>(y, r.top, std::max<int>(r.top, r.bottom - 1));
    const POINT a = ClientToScreen(POINT{r.left, r.top}), b = ClientToScreen(POINT{r.right, r.bottom});
    const RECT screen{a.x, a.y, b.x, b.y};
    ClipCursor(&screen);
    HDC dc = GetDC(Handle());
    const int kind = line->Kind;
    const bool labelled = kind == LK_GOLDEN || kind == LK_PERCENT || kind == LK_COMPLEXPERCENT || kind == LK_FIBCYCLE;
    const bool shape = kind >= LK_TEXT && kind <= LK_UPLEFT;
    // Labels and shapes are not XOR pictures: the chart moves them and paints itself again.
    const bool repaint = lineEditState == 2 && (labelled || shape);
    if (repaint && (shape || line->MoveMode == 2)) {
        line->MoveBy(x, y);
    } else if (repaint && line->MoveMode == 1 && line->ActiveAnchor < line->AnchorCount) {
        LinePoint& p = line->Anchors[line->ActiveAnchor];
        p.x = x;
        p.y = y;
        p.Set = 2;
    } else {
        line->Drag(x, y, dc);
    }
    if (repaint && line->AnchorCount == 2) {
        if (kind == LK_GOLDEN)
            line->CalcGoldenLines(line->Anchors[0], line->Anchors[1]);
        else if (kind == LK_PERCENT)
            line->CalcPercentLines(line->Anchors[0], line->Anchors[1]);
        else if (kind == LK_COMPLEXPERCENT)
            line->CalcComplexPercentLines(line->Anchors[0], line->Anchors[1]);
    }
    const int partner = line->PartnerIndex[0];
    if (lineEditState == 2 && line->MoveMode == 1 && (line->Kind == LK_LINE || line->Kind == LK_SEGMENT) &&
        partner >= 0 && partner < lineCount && lines[partner]) {
        TLine* other = lines[partner];
        other->Redraw(dc, false);
        for (int i = 0; i < 2 && i < other->AnchorCount && i < line->AnchorCount; ++i) {
            other->Anchors[i] = line->Anchors[i];
            PixelToPoint(other->Anchors[i], other->Context, LineSnapEnabled());
        }
        other->CalcDerivedPoints(dc, false);
    }
    ReleaseDC(Handle(), dc);
    ClipCursor(nullptr);
    if (repaint)
        RefreshChart(true);
    return true;
}

// ---- the line menu ------------------------------------------------------------------------

void TTechForm::BuildLineMenu()
{
    DelPopMenu = new TPopupMenu(this);
    DelPopMenu->AutoPopup = false;
    auto add = [&](const char8_t* caption, void (TTechForm::*handler)(TObject*)) {
        auto* item = new TMenuItem(this);
        item->SetCaption(GbkLiteral(caption));
        item->OnClick = Bind(this, handler);
        DelPopMenu->Items()->Add(item);
        return item;
    };
    DelLine = add(u8"删除画线(&E)", &TTechForm::DelLineClick);
    add(u8"全部删除(&A)", &TTechForm::A1Click);
    add(u8"画线属性(&P)", &TTechForm::N35Click);
}

void TTechForm::FormContextPopup(TObject*, POINT mousePos, bool&)
{
    for (int i = 0; i < lineCount; ++i) {
        if (lines[i]->HitTest(mousePos) == kLineMiss)
            continue;
        DelLine->SetTag(i);
        const POINT at = ClientToScreen(mousePos);
        DelPopMenu->Popup(at.x, at.y);
        return;
    }
    const POINT at = ClientToScreen(mousePos);
    ShowContextMenu(at.x, at.y);
}

void TTechForm::DelLineClick(TObject*)
{
    const int i = DelLine->Tag();
    if (i >= 0 && i < lineCount)
        RemoveLineAt(i);
}

void TTechForm::A1Click(TObject*)
{
    if (ShowBox(nullptr, GbkLiteral(u8"删除该品种当前周期上的所有自画线吗？  "), u8"确认", MB_YESNO | MB_ICONQUESTION) !=
        IDYES)
        return;
    DestroyLines();
    lineEditState = 0;
    SaveDrawnLines(*this);
    RefreshChart(true);
    SetMouseMode(0);
}

void TTechForm::N35Click(TObject*)
{
    const int i = DelLine->Tag();
    if (i < 0 || i >= lineCount || barCount == 0)
        return;
    TLine* line = lines[i];
    TLinePropertyDlg dialog(codeRecord, this, *line);
    if (RunModal(dialog, true) != 1)
        return;
    dialog.ApplyTo(*line, IsDayCycle(cycle));
    SaveDrawnLines(*this);
    RefreshChart(true);
    SetMouseMode(0);
}

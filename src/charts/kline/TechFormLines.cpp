#include "charts/kline/TechForm.h"

#include "charts/lines/Line.h"

#include <cstring>

CLineContext TTechForm::LineContextFor(int area) const
{
    const ZoomStep& z = ZoomTable[zoomLevel];
    const RECT plot = PlotRect(area);
    return CLineContext(area, Attr.Instrument, slotTimes.data(), int32_t(slotCount), bars.data(), int32_t(barCount),
                        int32_t(FirstVisibleIndex()), int32_t(VisibleCount()), plot, areaMin[area], areaMax[area],
                        z.width, z.spacing);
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

void TTechForm::DrawLines(HDC dc)
{
    UpdateLineFrames();
    for (int i = 0; i < lineCount; ++i)
        if (lines[i] && lines[i]->Context.AreaIndex < areaCount)
            lines[i]->CalcDerivedPoints(dc, lines[i]->Selected != 0);
}

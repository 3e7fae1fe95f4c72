/*
 * Lays text lines out down printer pages, measuring each on the printer canvas, drawing it
 * word-wrapped and moving y on by the measured step. A cancelled dialog or a BeginDoc that returns
 * false prints nothing.
 */
#include "controls/TextPrinting.h"

#include "controls/ModalFlags.h"
#include "platform/Printer.h"
#include "platform/Text.h"

#include <algorithm>

namespace {

constexpr int kMargin = 200;

} // namespace

void PrintInfoText(const TStrings& lines)
{
    TPrinter* printer = Printer();
    if (!printer->BeginDoc())
        return;
    TCanvas* canvas = printer->Canvas();
    canvas->Font()->SetName(u8"宋体"_gbk);
    canvas->Font()->SetSize(9);
    canvas->Font()->SetColor(clBlack);
    const int width = printer->PageWidth() - kMargin;
    const int bottom = printer->PageHeight() - kMargin;
    int y = kMargin;
    for (int i = 0; i < lines.Count(); ++i) {
        const AnsiString& line = lines[i];
        const SIZE extent = canvas->TextExtent(line.empty() ? " " : line);
        const int step = static_cast<int>((extent.cx / (width > 0 ? width : 1) + 1.2) * extent.cy);
        if (bottom < y + step && y > kMargin) {
            printer->NewPage();
            y = kMargin;
        }
        // A line taller than a page would never fit: it stands alone, cut.
        RECT r{kMargin, y, printer->PageWidth() - kMargin / 2, std::min(y + step, bottom)};
        DrawText(canvas->Handle(), line.c_str(), -1, &r, DT_WORDBREAK | DT_NOPREFIX);
        y += step;
    }
    printer->EndDoc();
}

void PrintInfoTextAsked(TComponent* owner, const TStrings& lines)
{
    TPrintDialog dialog(owner);
    {
        ModalScope modal;
        if (!dialog.Execute())
            return;
    }
    PrintInfoText(lines);
}

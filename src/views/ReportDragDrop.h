// Dragging an instrument out of a quote table and dropping it on one: the
// text "market folder,code", the hand-over file in the user's private data
// folder and the message that makes the receiving view insert it later.
#pragma once

#include "marketdata/MarketTypes.h"
#include "platform/WinTypes.h"

#include <string>

class TReport;

constexpr size_t kDragTextSize = 64; // with the NUL

// The grid of a quote table as a drop target: the drop becomes a hand-over
// file and a posted WM_VIEW_INSTRUMENT_DROPPED to the view.
class CReportViewDropTarget {
public:
    explicit CReportViewDropTarget(HWND view) : view_(view) {}
    // false when the text is not handed over (too long, no comma, no folder).
    bool Drop(const std::string& text, POINT screen);

private:
    HWND view_;
};

// "%s,%s" of the instrument's market folder and code, cut to 63 bytes.
std::string InstrumentDragText(STKPTR p);
// The hand-over file of number n.
std::string HandOverPath(unsigned n);
// Writes the bytes under a new number; -1 when no file could be made.
long WriteHandOverFile(const std::string& bytes, unsigned start);

void RegisterDropTarget(TReport* view);
void ReleaseDropTarget(TReport* view);
void StartInstrumentDrag(TReport* view, STKPTR p);

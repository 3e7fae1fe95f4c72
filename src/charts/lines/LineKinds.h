// The line kinds: each sets its code and point counts and nothing else, so
// the chart may hold and delete every kind as a TLine.
#pragma once

#include "charts/lines/Line.h"

// Makes a class whose constructor hands its code, anchor count and derived-point count to
// InitKind. The painters switch on the code and not on the class, so a new kind also needs a case
// in TLine::PaintKind, and one in CalcKindFromPixels if it has derived points.
#define KT_LINE_KIND(Class, kind, anchors, derived)                  \
    class Class : public TLine {                                     \
    public:                                                          \
        Class() { InitKind(kind, anchors, derived); }                \
    };

// Derived counts follow the calculations: two ends per line, so 7 golden lines need 14, and 4
// corners for a box. Kinds with 0 are painted straight from their anchors. The corner arrows'
// codes name the direction the arrow points in.
KT_LINE_KIND(DrawDDLINE, LK_LINE, 2, 3)
KT_LINE_KIND(DrawDOT_DOT, LK_SEGMENT, 2, 3)
KT_LINE_KIND(DrawPLINE, LK_PARALLEL, 2, 6)
KT_LINE_KIND(DrawSINLINE, LK_SINE, 2, 0)
KT_LINE_KIND(DrawGOLDLINE, LK_GOLDEN, 2, 14)
KT_LINE_KIND(DrawPERLINE, LK_PERCENT, 2, 10)
KT_LINE_KIND(DrawARCLINE, LK_ARC, 2, 0)
KT_LINE_KIND(DrawRECTANGLE, LK_BOX, 2, 4)
KT_LINE_KIND(DrawGUNSLINE, LK_GANN, 2, 18)
KT_LINE_KIND(DrawFABCYCLELINE, LK_FIBCYCLE, 1, 0)
KT_LINE_KIND(DrawCYCLELINE, LK_CYCLE, 2, 0)
KT_LINE_KIND(DrawSRLINE, LK_SPEEDRES, 2, 6)
KT_LINE_KIND(DrawLRZONE, LK_REGZONE, 2, 6)
KT_LINE_KIND(DrawLRCHANNEL, LK_REGCHANNEL, 2, 9)
KT_LINE_KIND(DrawTEXT, LK_TEXT, 1, 0)
KT_LINE_KIND(DrawUPARROW, LK_UPARROW, 1, 0)
KT_LINE_KIND(DrawDOWNARROW, LK_DOWNARROW, 1, 0)
KT_LINE_KIND(DrawTopLeftArrow, LK_DOWNRIGHT, 1, 0)
KT_LINE_KIND(DrawTopRightArrow, LK_DOWNLEFT, 1, 0)
KT_LINE_KIND(DrawBottomLeftArrow, LK_UPRIGHT, 1, 0)
KT_LINE_KIND(DrawBottomRightArrow, LK_UPLEFT, 1, 0)
KT_LINE_KIND(HorizontalLine, LK_HORIZONTAL, 1, 0)
KT_LINE_KIND(VerticalLine, LK_VERTICAL, 1, 0)
KT_LINE_KIND(AngularBisectorUp, LK_BISECTUP, 1, 0)
KT_LINE_KIND(AngularBisectorDown, LK_BISECTDOWN, 1, 0)
KT_LINE_KIND(DrawCOMPLEXPERLINE, LK_COMPLEXPERCENT, 2, 22)

#undef KT_LINE_KIND

/*
 * Keeps one shared set of four view fonts and builds view panes on top of the plain pane. A new
 * view copies its attribute record, moves the instrument list out of that copy into its own
 * members when its kind takes one, then rebuilds the fonts. The destructor releases whichever list
 * the view holds at the end.
 */
#include "pages/MultiViewChild.h"

#include "foundation/ConfigureMgr.h"
#include "foundation/DisplaySettings.h"
#include "platform/Text.h"

#include <cstring>

HFONT ViewFonts[4] = {};
unsigned ViewFontsMade = 0;

namespace {

HFONT FontOf(const FontEntry& f, int height, const char* face)
{
    return CreateFont(-height, 0, 0, 0, (f.style & 1) ? 700 : 400, (f.style & 2) != 0, (f.style & 4) != 0,
                      (f.style & 8) != 0, DEFAULT_CHARSET, 0, 0, 0, FF_SWISS, face);
}

} // namespace

void CreateViewFonts()
{
    // Slot 3 may hold the same handle as slot 2, which must not be deleted twice, so it is dealt
    // with first and the loop skips it.
    if (ViewFonts[3] && ViewFonts[3] != ViewFonts[2])
        DeleteObject(ViewFonts[3]);
    for (HFONT& f : ViewFonts) {
        if (f && &f != &ViewFonts[3])
            DeleteObject(f);
        f = nullptr;
    }
    ++ViewFontsMade;
    const int bigZoom = ConfigureMgr::Instance()->GetInt(6, "UI", "BSZoom1", 6);
    for (int i = 0; i < 3; ++i)
        ViewFonts[i] = FontOf(FontTable[2 + i], FontTable[2 + i].height, FontTable[2 + i].face);
    const FontEntry& third = FontTable[4];
    if (bigZoom < 1) {
        ViewFonts[3] = ViewFonts[2];
        return;
    }
    // Bitmap faces do not grow: the big-screen font takes Arial instead.
    const bool bitmapFace = EqualsNoCase(third.face, "System") || EqualsNoCase(third.face, "Fixedsys");
    // With zoom 6 and a table height of 12 the font is 18 high, or 21 when Arial replaces a bitmap
    // face.
    ViewFonts[3] = FontOf(third, bigZoom + third.height + (bitmapFace ? 3 : 0), bitmapFace ? "Arial" : third.face);
}

TChildView::TChildView(TMultiViewMain* page, VIEW_ATTR_15* attr, MVCDATA_16* data, ViewHistory* history, PaneNode* node)
    : TMultiViewChild(page, data, history, node)
{
    IsView = true;
    if (attr)
        Attr = *attr;
    else
        MakeDefaultViewAttr(VIEW_REPORT, &Attr);
    // The charts keep the list in members of their own: their record carries none.
    if (TakesInstrumentList(Attr.ViewKind)) {
        list_ = Attr.List;
        listIndex_ = Attr.ListIndex;
        Attr.List = nullptr;
        Attr.ListIndex = 0;
        Attr.ListSlot = 0;
    } else {
        Attr.List = nullptr;
    }
    CreateViewFonts();
    SetPopupMenu(nullptr);
}

TChildView::~TChildView() { ReleaseStkList(list_); }

STKLIST* TChildView::HeldList(int& position)
{
    position = listIndex_;
    return list_;
}

void TChildView::AdoptList(STKLIST* list, int position)
{
    // The caller's hold passes to the view and no new one is added. A null list leaves the current
    // list and position as they are.
    if (!list)
        return;
    ReleaseStkList(list_);
    list_ = list;
    listIndex_ = position;
}

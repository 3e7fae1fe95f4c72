// A pane of a page. A bare TMultiViewChild is the empty pane: it shows a hint
// and a pop-up menu from which the user picks what the pane shows. Every view
// derives from TChildView (below it) and implements the view interface, the
// virtual operations through which the page container and the main frame
// drive every view.
#pragma once

#include "foundation/DateTime.h"
#include "foundation/EArray.h"
#include "pages/PaneData.h"
#include "pages/ViewAttr.h"
#include "platform/Vcl.h"

#include <memory>

class TMultiViewMain;
class TMVCmdBox;
struct PaneNode;

using ViewHistory = EArray<VIEW_ATTR_15>;

// The page background: the colour table's first entry (COLOR01).
constexpr int kPageBackground = 0;

// Notify kinds.
enum : int {
    NOTIFY_QUOTE = 0,        // real-time update of the instrument
    NOTIFY_SHOW = 1,         // show the instrument: a = block id, b = the VIEW_ATTR_15* it comes from or 0;
                             // a List it carries was held once for the view, which takes or releases it
    NOTIFY_TIMER = 8,        // a = 0 turn the page, 1 re-sort, 2 refresh, 3 chart timer
    NOTIFY_BLOCK_CHANGED = 10,
    NOTIFY_ZOOM = 15,        // a = 1 in, -1 out
    NOTIFY_KLINE_NOTICE = 17,
    NOTIFY_TREND_NOTICE = 18,
    NOTIFY_NEWS_MARKS = 19,
};

class TMultiViewChild : public TForm {
public:
    static constexpr int kHistoryCapacity = 20;

    // The empty pane. data and history are taken over when given, else made.
    TMultiViewChild(TMultiViewMain* page, MVCDATA_16* data, ViewHistory* history, PaneNode* node);
    ~TMultiViewChild() override;

    // ---- The view interface ----------------------------------------------------
    // b is pointer-sized: kind 1 hands the VIEW_ATTR_15* the instrument comes from.
    virtual int Notify(int kind, STKPTR instrument, int a, intptr_t b) { return 0; }
    virtual void Print() {}
    // Runs once after the first layout (and again when the frame asks a chart).
    virtual void InitView() {}
    // Recolours the command strip and repaints.
    virtual void ApplySettings();
    // Appends the instruments the view shows (the frame uses at most 256).
    virtual void CollectInstruments(EArray<STKMS>* list) {}
    virtual void PaneActivated() {}
    virtual void PaneDeactivated() {}
    virtual void UpdateMenuHotkeys() {}
    // Hands Attr's instrument to the order entry.
    virtual void SendInstrumentToTrade();
    // Releases the frame's period tools; views check theirs.
    virtual void UpdateFrameTools();

    // ---- What the page container asks of a view -------------------------------
    // Stores the view's own state into the pane data record before a switch or
    // a save (side panel, chart areas, a table's top row).
    virtual void StoreState(MVCDATA_16& data) {}
    // A quote table's rows in display order and the selected row, as a new list
    // held by nobody; null for other views.
    virtual STKLIST* BuildRowList(int& position) { return nullptr; }
    // The list a chart or F10 view holds and its position; null when none.
    virtual STKLIST* HeldList(int& position) { return nullptr; }
    // A trend view: toggles the tick chart and the minute trend in place.
    virtual void ToggleTickChart() {}
    // A trend view: shows the minute trend of that bar's day.
    virtual void RecallDay(BarTime day) {}
    // A chart's key handler for the strip's arrows.
    virtual void HandleArrowKey(WORD key, bool shift) {}
    // A chart: the screen centre of a row of its shown side quote panel
    // (0 the fifth ask .. 4 the best ask, 5 the best bid ..); false when none.
    virtual bool QuoteRowCentre(int row, POINT& screen) { return false; }

    void ActivatePane();
    // A view's 联动 item: leaving link mode unticks the frame's item for all panes.
    void ToggleLinked();
    bool IsChart() const { return IsChartKind(Attr.ViewKind); }

    int Serial = 0;
    bool Active = false;
    bool Zoomed = false;
    PaneNode* Node = nullptr;
    TMultiViewMain* Page = nullptr;
    TMVCmdBox* CmdBox = nullptr;
    VIEW_ATTR_15 Attr;
    bool Linked = false;
    ViewHistory* History = nullptr;
    MVCDATA_16* Data = nullptr;
    bool Initialized = false;
    bool MouseTracking = false;
    bool IsView = false;

    // The pop-up menu of the empty pane and its items.
    TPopupMenu* MVCPM1 = nullptr;
    TMenuItem* NMVCZoom = nullptr;
    TMenuItem* NMVCWeb = nullptr;

    void WndProc(TMessage& m) override;
    // The view history and the data record pass to the next view in the pane:
    // after this the pane no longer frees them.
    void HandOver() { ownsRecords_ = false; }

protected:
    void CreateParams(TCreateParams& params) override;
    void Paint() override;
    void FillDefaults();

private:
    void BuildMenu();
    void MenuPopup();
    void PostToPage(UINT msg);
    void OnFirstLayout();
    bool ownsRecords_ = true;
};

// The base of every real view.
class TChildView : public TMultiViewChild {
public:
    TChildView(TMultiViewMain* page, VIEW_ATTR_15* attr, MVCDATA_16* data, ViewHistory* history, PaneNode* node);
    ~TChildView() override;

    STKLIST* HeldList(int& position) override;
    // Takes a list handed in a record (already held once for this view) in
    // place of the one held before.
    void AdoptList(STKLIST* list, int position);

protected:
    STKLIST* list_ = nullptr;
    int listIndex_ = 0;
};

// The shared fonts of the views: three from the font table and the big-screen font.
extern HFONT ViewFonts[4];
// Counts the times the fonts were made: a new font may reuse a deleted one's handle.
extern unsigned ViewFontsMade;
void CreateViewFonts();

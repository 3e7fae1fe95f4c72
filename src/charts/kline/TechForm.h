// The K-line chart pane: the bars of one instrument in one period in one to
// six stacked areas, each driven by an indicator; overlaid instruments on one
// time axis, or a spread/ratio chart against a second instrument; ex-rights
// adjusted prices with their marks; titles, read-outs and the quote line.
#pragma once

#include "charts/base/DrawView.h"
#include "charts/kline/ExRights.h"
#include "charts/kline/KLineGeometry.h"
#include "charts/kline/LineStores.h"
#include "charts/lines/LineContext.h"
#include "formula/KtBarStamp.h"
#include "formula/KtIndex.h"
#include "formula/KtIndexPane.h"
#include "formula/OverlappedStock.h"
#include "foundation/EDibBitmap.h"

#include <vector>

class EToolTip;
class TLine;
class TLabel;

class TTechForm : public TDrawView {
public:
    TTechForm(TMultiViewMain* page, VIEW_ATTR_15* attr, MVCDATA_16* data, ViewHistory* history, PaneNode* node);
    ~TTechForm() override;

    // ---- View operations ---------------------------------------------------------
    void WndProc(TMessage& m) override;
    int Notify(int kind, STKPTR instrument, int a, intptr_t b) override;
    void InitView() override;
    void ApplySettings() override;
    void ResolveNames() override;
    void StoreState(MVCDATA_16& data) override;
    void SwitchBottomPage(int keyCode) override;

    // ---- Layout ----------------------------------------------------------------------
    void FormResize(TObject* sender);
    uint32_t FirstVisibleIndex() const;
    uint32_t VisibleCount() const;
    void SharesFromRects();
    double GetAreaRatio(int area) const;

    // ---- Commands (TechFormCommands.cpp) ---------------------------------------------
    void SetCycle(int code);
    // The command box's period button: the periods at a screen point.
    void PeriodMenu(int x, int y);
    void UpdateFrameTools() override;
    // The side panel came or went: the chart takes the rest of the pane.
    void InfoPanelToggled() override;
    void ReloadData() override;
    void CollectInstruments(EArray<STKMS>* list) override;
    void N12Click(TObject* sender);
    void N3Click(TObject* sender);
    void R3Click(TObject* sender);
    void F1Click(TObject* sender);
    void N7Click(TObject* sender);
    void SetAreaCount(int n);
    void EraseIdxClick(TObject* sender);
    void PopupMenu1Popup(TObject* sender);
    void NLineClick(TObject* sender);
    void N25Click(TObject* sender);
    void N29Click(TObject* sender);
    void N20Click(TObject* sender);
    void R1Click(TObject* sender);
    void V1Click(TObject* sender);
    void DrawGrid1DrawCell(TObject* sender, int col, int row, RECT rect, TGridDrawState state);
    void DrawGrid1MouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    // The data window: the bars as rows in place of the chart.
    void ShowDataWindow(bool show);
    // The text of a data-window cell (row 0 the header) and its colour.
    std::string DataCellText(int col, int row, COLORREF& color) const;
    bool DataWindowShown() const { return DrawGrid1 && DrawGrid1->Visible(); }

    // ---- Display options (TechFormOptions.cpp) ---------------------------------------
    void ShowContextMenu(int x, int y) override;
    void UpdateMenuHotkeys() override;
    void SetZoomLevel(uint32_t level);
    void N37Click(TObject* sender);
    void N36Click(TObject* sender);
    void N39Click(TObject* sender);
    void N30Click(TObject* sender);
    void RefreshIndex(TMenuItem* item);
    void NPropertyClick(TObject* sender);
    void ReloadProperties();
    void ReloadBars();
    void NZoneStatClick(TObject* sender);
    // The interval statistics of the slots first to last, modal.
    void RunZoneStatistics(uint32_t first, uint32_t last);

    // ---- Keyboard (TechFormKeys.cpp) -------------------------------------------------
    void FormKeyDown(TObject* sender, WORD& key, TShiftState shift);
    void FormKeyUp(TObject* sender, WORD& key, TShiftState shift);
    // The command box's arrow buttons: Shift with Left or Right.
    void HandleArrowKey(WORD key, bool shift) override;
    void SelectPrevIndicator();
    void SelectNextIndicator();

    // ---- Mouse (TechFormMouse.cpp) ---------------------------------------------------
    void FormMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    // Sender is null when the keyboard moves the cross-hair.
    void FormMouseMove(TObject* sender, TShiftState shift, int x, int y);
    void FormMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    // packed: x in the low 16 bits, y in the high 16 bits.
    int ChartDoubleClick(int ignored, uint32_t packed);
    // The first area whose rectangle holds the point; -1 for none.
    int AreaAt(int x, int y) const;
    // Bar pitch, plot width and the first slot of the newest full window.
    double Pitch() const { return SlotWidth(zoomLevel); }
    double PlotWidth() const;
    uint32_t FullWindowStart() const;

    // ---- Drawn lines (TechFormLines.cpp) -------------------------------------------
    // The coordinate frame of area k as a line placed there uses it.
    CLineContext LineContextFor(int area) const;
    // Every line gets the frame of its area after a layout or scroll change.
    void UpdateLineFrames();
    // Lines of the area go; the lines of the areas below move up one area.
    void DeleteAreaLines(int area);
    void DeleteAllLines();
    // Destroys the line in slot i; the store is not touched.
    void DeleteLine(int i);
    // Destroys every line without touching the store.
    void DestroyLines();
    void DrawLines(HDC dc);
    // A left press in an area for the line tools and the drawn lines; true
    // when it ends the press.
    bool LinePress(int area, int x, int y);
    // A move while a line is placed or dragged; false when none is.
    bool LineMove(int x, int y);
    void FormContextPopup(TObject* sender, POINT mousePos, bool& handled);
    void DelLineClick(TObject* sender);
    void A1Click(TObject* sender);
    void N35Click(TObject* sender);

    // ---- Data and indicators ------------------------------------------------------
    void LoadData(int mode, bool withOverlays);
    bool PrepareBars(bool reloadLines, bool resetScroll, int moreMode);
    bool BuildTimeAxis();
    void EvaluateIndicators(const STKPTR* instrument, bool incremental);
    void AddOverlay(STKPTR instrument, bool relative, bool now);
    void RemoveOverlays();
    void StartArbitrage(STKPTR second, int priceItem, int type, bool now);
    void CalcArbitrage();
    void EndArbitrage();
    bool SelectIndicator(const char* indexName, bool recalculate);
    void ReloadIndicator(const char* indexName);
    bool InArbitrage() const { return overlays && !overlays->indicator; }
    bool HasOverlays() const { return overlays && overlays->indicator; }
    // The ex-rights state is the check of these items.
    bool ForwardAdjusted() const;
    bool BackAdjusted() const;
    void SetExRightsState(int state); // 0 none, 1 前复权, 2 后复权

    // ---- Rendering and layers -----------------------------------------------------
    void RenderChart();
    void RefreshChart(bool full);
    void RenderIfStale();
    void FormPaint(TObject* sender);
    void DrawIndicatorTitles(HDC dc, bool withCursor);
    void DrawCursorLabels(bool erase, HDC dc);
    void DrawCrossHair(HDC dc);
    void DrawDragLine(HDC dc);
    void DrawZoneFrame(HDC dc);
    void DrawOverlayLink(HDC dc);
    void DrawOptionsLink(HDC dc);
    void DrawQuoteLine(HDC dc);
    void DrawSpiralCalendar(HDC dc);
    void SetLoadProgress(uint32_t percent);
    void DrawLoadProgress(HDC dc);
    void UpdateBarInfoPanel();
    void FormClose(TObject* sender, TCloseAction& action);

    // Plot geometry of the current layout.
    int AxisLeftWidth() const;
    int AxisRightWidth() const;
    bool AxisShown() const { return !(Attr.Property & 0x20); }
    int SlotCentre(uint32_t slot) const;
    // The slot under x inside the plot; -1 past the last slot.
    int SlotAt(int x) const;
    bool InsidePlot(int x, int y) const;
    RECT PlotRect(int area) const;

    // ---- Components ------------------------------------------------------------------
    TPanel* Panel2 = nullptr;
    TLabel* InfoLabels[21] = {}; // Label2 .. Label20 by their numbers
    TMenuItem* N1 = nullptr;
    TMenuItem* CycleItems[kCycleCodes] = {};
    TMenuItem* AreaItems[kMaxAreas] = {}; // N7, N8, N9, N10, N18, N19
    TMenuItem* N25 = nullptr;
    TMenuItem* N27 = nullptr;
    TMenuItem* N28 = nullptr;
    TMenuItem* V1 = nullptr;
    TMenuItem* P1 = nullptr;
    TMenuItem* L1 = nullptr;
    TMenuItem* N37 = nullptr; // inverted axis
    TMenuItem* N39 = nullptr; // sub-charts follow the inversion
    TMenuItem* R3 = nullptr;
    TMenuItem* EraseIdx = nullptr;
    TMenuItem* N29 = nullptr;
    TMenuItem* N20 = nullptr;
    TMenuItem* D1 = nullptr; // 叠加坐标
    TMenuItem* R1 = nullptr;
    TMenuItem* R2 = nullptr;
    TMenuItem* N36 = nullptr;
    TMenuItem* N30 = nullptr;
    TMenuItem* NLine = nullptr;
    TMenuItem* NZoneStat = nullptr;
    TMenuItem* IndexListSeparator = nullptr;
    TPopupMenu* PopupMenu2 = nullptr; // the menu of a selected indicator
    TMenuItem* D2 = nullptr;
    TMenuItem* P2 = nullptr;
    TMenuItem* F1 = nullptr;
    TDrawGrid* DrawGrid1 = nullptr;

    // ---- Members ---------------------------------------------------------------------
    char calcCode[32] = {};
    char keptCode[32] = {};
    const NameTableEntry* codeRecord = nullptr;
    int cursorShape = 0;
    int areaCount = 1;
    int activeArea = 0;
    CKtIndex* areaIndex[kMaxAreas] = {};
    int barAgent = -1;
    std::vector<KLineBar> bars;
    KtBarStamp barStamp;   // written with every write to bars
    uint32_t barCount = 0;
    int cursorIndex = -1;
    WeightList weights;
    COverlappedStock* overlays = nullptr;
    std::vector<uint32_t> slotTimes;
    uint32_t slotCount = 0;
    bool areaMaximised = false;
    RECT chartRect{};
    RECT areaRect[kMaxAreas] = {};
    double areaMin[kMaxAreas] = {};
    double areaMax[kMaxAreas] = {};
    double areaRatio[kMaxAreas] = {};
    double savedAreaRatio[kMaxAreas] = {};
    int axisWidth = 61;
    int zoomLevel = kDefaultZoomLevel;
    int scrollStart = -1;
    int dragging = 0;
    bool axisDragging = false;
    // Copies of the zone the interval statistics show; valid while zoneSet.
    BarTime zoneStart = 0, zoneEnd = 0;
    bool zoneSet = false;
    bool rubberBand = false, rubberBandDrawn = false;
    int rubberRect[4] = {};
    bool cursorVisible = false;
    RECT valueLabelRect{}, timeLabelRect{};
    bool trackLeave = false, trackHover = false;
    bool pendingIncremental = false;
    bool pendingFullCalc = false;
    // Series merged since the last frame: the own bars' and overlays'.
    std::vector<int> mergedSeries;
    POINT crossPoint{-1, -1}, mousePoint{-1, -1}, tipPoint{-1, -1};
    // The main frame's one tooltip, shared by the chart views (null before first use).
    static EToolTip* SharedToolTip();
    EDibBitmap chartBitmap;
    uint32_t loadProgress = 100;
    double arbScale[4] = {};
    RECT overlayLinkRect{}, optionsLinkRect{};
    int quoteLineWidth = 0;
    uint8_t cycle = kDefaultCycle;
    int cycleCount = 1;
    // Drawn lines of the instrument and period; selectedLine is lineCount
    // when none is selected.
    TLine* lines[kMaxDrawnLines] = {};
    int lineCount = 0;
    int selectedLine = 0;
    int lineEditState = 0;
    bool spiralCalendar = false;
    int pendingLineKind = -1;
    TPopupMenu* DelPopMenu = nullptr;
    TMenuItem* DelLine = nullptr;

    // The display switches of clrfont.ini [Parameter] that every K-line view shares.
    static bool ReverseSub;
    static int32_t MaOnK;

protected:
    void Paint() override;
    void DrawMarked() override;
    // The chart, once its bitmap is made: Compose copies all of it.
    RECT PaintCovers() const override;

private:
    void BuildPanel2();
    void BuildKLineMenu();
    void BuildAreas();
    void SetDefaultShares();
    void ReadDisplaySwitches(bool withReverseSub);
    void AssignChainColors(int area);
    void ColorOverlays();
    bool CopyNamed(const char* indexName, CKtIndex* target) const;
    // The area's name after the rights check; "K" or "VOL" when not allowed.
    void CheckAreaName(int area);
    // False when there was nothing to calculate (no indicator, or an empty one).
    bool Calc(CKtIndex* index, bool withChain, bool incremental);
    bool CalcOverlay(COverlappedStock* o, bool withChain, bool incremental);
    // The series of a handle (none when -1).
    static void SeriesOf(int agent, const KLineBar*& data, uint32_t& n);
    void AskOlderOverlayBars(int moreMode);
    // The bar under the cross-hair across a rebuild of the time axis.
    struct CrossHairBar {
        bool have = false;     // the cross-hair stands on a bar
        BarTime time = 0;      // of that bar
        int centre = 0;        // its column
        bool cursorHave = false;
        BarTime cursorTime = 0; // of cursorIndex
    };
    CrossHairBar KeepCrossHairBar() const;
    void RestoreCrossHairBar(const CrossHairBar& kept);
    void KeepFirstVisibleTime(uint32_t& kept, bool& have) const;
    void RestoreFirstVisibleTime(uint32_t kept, bool have);
    void RestoreMainIndicator(bool now);
    void DeleteChain(CKtIndex* head);
    // Unsubscribes the K-line and overlay series and deletes the overlays.
    void ReleaseSeries();

    // Rendering steps.
    void DrawFrame(HDC dc);
    void DrawTitle(HDC dc);
    void DrawTimeStrip(HDC dc, uint32_t first, uint32_t n);
    void DrawZoneHighlight(HDC dc);
    void DrawExRightsMarks(HDC dc, uint32_t first, uint32_t n);
    void DrawMainArea(HDC dc, uint32_t first, uint32_t n);
    void DrawSubCharts(HDC dc, uint32_t first, uint32_t n);
    KtIndexPane PaneFor(int area, uint32_t first, uint32_t n, const KLineBar* data, uint32_t count) const;
    void ApplyMargins(int area, double& lo, double& hi, bool inverted) const;
    void Compose(HDC target);
    // Keeps the active sub-chart's axis frame drawn in chartBitmap (dc holds
    // it), the last one taken out, so that the window can show it as it is.
    void PlaceAreaFrame(HDC dc);
    void DropAreaFrame();
    bool MainInverted() const;
    // A slot time of an intraday cycle as the selected reference time zone shows it;
    // day-cycle times are dates and stay as they are.
    BarTime ReferTime(BarTime t) const;
    bool SubInverted() const;
    int AreaTitle(HDC dc, int area, int x, int right, int barSlot);
    int IndicatorTitle(HDC dc, CKtIndex* index, int area, int x, int right, int barSlot, double factor);
    int ArbitrageTitle(HDC dc, int x, int right, int barSlot);
    int OverlayTitle(HDC dc, int x, int right, int slot);

    // Messages.
    void Redraw();
    // Keyboard steps.
    void EnterKey();
    void EscapeKey();
    void PageInstrument(bool next);
    void JumpCursor(bool toEnd, TShiftState shift);
    void PageScroll(bool left, bool ctrl);
    void StepCursor(bool right, TShiftState shift);
    void ZoomOut();
    void DeleteKey();
    bool DeleteSelectedOverlay();
    bool DeleteChainedIndicator(int area);
    bool DeleteSubChart(int area);
    // The cursor point of a slot: its column and the row of its close.
    POINT CursorPointOf(int slot) const;
    void MoveCursorTo(POINT p, TShiftState shift);
    void SwitchCrossHairOff();
    // Mouse steps.
    void SelectAt(int area, int x, int y);
    void DragTimeAxis(int x);
    void EndSeparatorDrag(int y);
    void EndZone(int x, int y);
    void QuickOverlayMenu();
    void ActivateArea(int area);
    bool OnSeparator(int area, int x, int y) const;
    // The rows a dragged separator may take: each area keeps 32 pixels.
    RECT SeparatorRows() const;
    bool InTimeStrip(int x, int y) const;
    void HoverLines(int x, int y);
    void SetMouseMode(int mode);
    void BuildLineMenu();
    void BuildIndicatorMenu();
    void BuildDataWindow();
    // The indicator the parameter and formula commands act on; null when none
    // is selected. arbitrageMain: the main indicator of the spread chart.
    CKtIndex* SelectedIndicator(bool& arbitrageMain) const;
    bool AnySelected() const;
    // Copies and compiles a stored indicator into target with the cycle's
    // parameters; calculates it when asked.
    void FillIndicator(const char* name, CKtIndex* target, bool calculate);
    void LayOutAreas();
    void RemoveLineAt(int i);
    bool RefuseRegression(int area, int kind);
    void OnMouseHover(TMessage& m);
    void OnMouseLeave();
    void OnParamsChanged(WPARAM sender, LPARAM cycleCode);
    void OnZone(WPARAM first, LPARAM last);
    void OnDataNotice(WPARAM code, LPARAM handle);
    // A series that does not fill the plot at the zoom asks for older bars,
    // as zooming out does: when it is loaded, when the plot grows and when an
    // answer ends; again only after an answer brought more.
    void FillPlotWithHistory();
    uint32_t historyAskedAt_ = 0;
    void ShowInstrument(STKPTR instrument, int listValue, intptr_t record);
    void DeferredCalc();
    void ShowTip(POINT at, const char* text);
    void HideTip();

    bool handlersAttached_ = false;
    bool needsRender_ = false;
    // During a repaint: slot i holds bar i, so the panes on bars need no search.
    bool slotsAreBars_ = false;
    // The axis frame drawn in chartBitmap, if any, and the pixels it covers.
    bool chartFramed_ = false;
    RECT chartFrame_{};
    HBITMAP underFrame_ = nullptr;
};

// Installs the factory of view kind 0x1002.
void RegisterKLineView();

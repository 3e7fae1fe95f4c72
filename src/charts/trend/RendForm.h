// The trend pane (view kind 0x1001): one instrument's day live, up to ten
// days, up to seven overlays, the tick chart and the two full-pane pages.
#pragma once

#include <functional>

#include "charts/base/DrawView.h"
#include "charts/trend/DistributePrice.h"
#include "charts/trend/MultiTrend.h"
#include "charts/trend/Tick.h"

#include <string>

class COverlappedStock;
class TMarketData;
struct TrendFileHeader;

// Walks the calendar to a trading day outside the Friday night (forward for a
// positive direction); false when none lies within a year.
bool StepToTradingDay(const TMarketData& m, CTimeFields& date, int direction, bool stepFirst);
class TOwnerDrawPanel;

// viewFlags of the trend record.
enum : uint32_t { TREND_FLAGS_MODE = 0xF };

class TRendForm : public TDrawView {
public:
    TRendForm(TMultiViewMain* page, VIEW_ATTR_15* attr, MVCDATA_16* data, ViewHistory* history, PaneNode* node);
    ~TRendForm() override;

    // ---- View operations --------------------------------------------------------
    int Notify(int kind, STKPTR instrument, int a, intptr_t b) override;
    void InitView() override;
    void ApplySettings() override;
    void CollectInstruments(EArray<STKMS>* list) override;
    void ReloadData() override;
    void SwitchBottomPage(int code) override;
    void ToggleTickChart() override { N16Click(nullptr); }
    void StoreState(MVCDATA_16& data) override;
    void WndProc(TMessage& m) override;
    void PopupMenu1Popup() override;
    void UpdateMenuHotkeys() override;
    void UpdateFrameTools() override;
    // After the code tables were reloaded: finds the instrument again by its
    // code and shows its live day.
    void ResolveNames() override;
    // The display properties changed (display-options dialog): re-reads them
    // and redraws what they touch.
    void ReloadProperties();
    // 属性: the display options for this view.
    void NPropertyClick(TObject* sender);
    void SetTickZoomLevel(int level);

    // ---- Commands -------------------------------------------------------------------
    // Between trend and tick chart: Tag non-zero trend, 0 tick; none toggles.
    void N16Click(TMenuItem* item);
    // One (Tag 1) or two areas.
    void N7Click(TMenuItem* item);
    void TrendN5Click(TObject* sender);
    // Picks an instrument and lays it over the trend.
    void N13Click(TObject* sender);
    // Removes every overlay, reloads and has the quote subscription follow.
    void N15Click(TObject* sender);
    // Releases and deletes the overlays, nothing more.
    void DropOverlays();
    // The history menu: Tag + 1 days, Tag 10 a chosen date.
    void HistoryRecall(TObject* sender);
    void RecallDay(BarTime day) override;
    // Loads a recalled day's minutes; the count read or -1 when the day is not stored.
    int LoadHistoryDay(_TickData& day, int requestId);
    int LoadHistoryOverlay(_TickData& day, int requestId, STKPTR instrument, int slot);
    static int FixHistoryPoints(TrendPoint* points, int n, const TrendFileHeader& header, int groupType);
    // A history day the server sent: reloads the shown day of that date.
    bool HistoryDayArrived(BarTime day);
    void SubscribeData(int mode);
    void AddOverlay(STKPTR instrument, int ignored, bool apply);
    void FormClose(TObject* sender, TCloseAction& action);

    // ---- Painting -----------------------------------------------------------------
    bool RefreshChart(bool reload);
    bool LayoutTrendChart();
    void PaintTrendChart();
    void PaintTickChart();
    // Paints into the chart bitmap over its background; the load progress goes on top.
    void PaintChartBitmap(const std::function<void(HDC)>& paint);
    void DrawQuoteLine(int x, HDC dc);
    void SetLoadProgress(unsigned percent);
    void DrawLoadProgress(HDC dc);
    void DrawOverlaySpreads(HDC dc, int x, int y);
    // Main minus overlay: the last prices, or under the cross-hair the two
    // points of the pointer's minute. False when there is none to show.
    bool OverlaySpread(const COverlappedStock& overlay, int slot, double& spread) const;
    void DrawOverlayLink(HDC dc);
    void DrawOptionsLink(HDC dc);
    void SetDetailPageTitle(unsigned progress);
    void SetPriceVolumePageTitle(unsigned progress);
    void TickPageBack();
    void TickPageForward();
    void TickHalfPageBack();
    void TickHalfPageForward();
    void EraseCrossHair();
    void RestoreCrossHair();
    // The trade under the tick chart's cross-hair, kept across new trades.
    struct CursorTrade {
        bool have = false;
        int trade = 0;
        TickTime time = 0;
        double volume = 0;
    };
    CursorTrade KeepCursorTrade() const;
    void FollowCursorTrade(const CursorTrade& kept);
    void Timer1Timer(TObject* sender);

    // ---- Keyboard, mouse and the cross-hair -------------------------------------
    void FormKeyDown(TObject* sender, WORD& key, TShiftState shift);
    void FormKeyUp(TObject* sender, WORD& key, TShiftState shift);
    void FormMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void FormMouseMove(TObject* sender, TShiftState shift, int x, int y);
    void FormMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void FormDblClick(TObject* sender);
    void MoveTrendCursor(int x, int y, const TrendPlotPoint* point, bool recalled);
    void MoveTickCursor(int x, int y, const TickRecord* record, bool keyboard);
    void UpdateReadout(int x, const TrendPlotPoint* point, const TickRecord* record, bool compact);
    // A trend point's calendar date and time in the reference zone, as the
    // time tag shows it (the readout takes its time).
    CTimeFields PointReferTime(const TrendPlotPoint& point) const;
    bool HasDeliveryEstimate() const;
    void MoveCrossHair(int x, int y, const std::string& value, const std::string& time, int right, int timeTop);
    void DrawCursorLabels(int x, int y, const std::string& value, const std::string& time, int right, int timeTop);
    void DrawDragLine(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
    void CursorToFirstPoint();
    void CursorToLastPoint();
    // The overlay menu's instruments, one per entry.
    STKPTR overlayMenuKeys[20] = {};

    // The detail page's measures, shared by its painting and its paging.
    struct DetailLayout {
        int kind = 0;  // the market's kind
        int digit = 1, digitHeight = 0, glyphHeight = 0;
        int rowHeight = 1, natureWidth = 0, groupWidth = 1;
        int groups = 1, rows = 1, gap = 0;
    };
    DetailLayout MeasureDetailPage();
    int FirstDetailTrade(const DetailLayout& l, int trades) const;
    void OwnerDrawPanel1Draw(TObject* sender, HDC dc, RECT* rect);
    HBITMAP detailBitmap = nullptr;
    SIZE detailSize{};
    void OwnerDrawPanel1MouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);

    // ---- Components ---------------------------------------------------------------
    TPanel* Panel2 = nullptr;
    TPanel* Panel5 = nullptr;
    TOwnerDrawPanel* OwnerDrawPanel1 = nullptr;
    TPanel* Panel3 = nullptr;
    TPanel* Panel4 = nullptr;
    TDrawGrid* DrawGrid2 = nullptr;
    TDrawGrid* DrawGrid3 = nullptr;
    TTimer* Timer1 = nullptr;
    TMenuItem* N13 = nullptr;
    TMenuItem* N14 = nullptr;
    TMenuItem* N15 = nullptr;
    TMenuItem* H1 = nullptr;
    // The readout window's labels (captions and values).
    TLabel* Label1 = nullptr;
    TLabel* Label2 = nullptr;
    TLabel* Label3 = nullptr;
    TLabel* Label4 = nullptr;
    TLabel* Label5 = nullptr;
    TLabel* Label6 = nullptr;
    TLabel* Label7 = nullptr;
    TLabel* Label8 = nullptr;
    TLabel* Label9 = nullptr;
    TLabel* Label10 = nullptr;
    TLabel* Label11 = nullptr;
    TLabel* Label12 = nullptr;
    TLabel* Label13 = nullptr;
    TLabel* Label16 = nullptr;
    TLabel* Label17 = nullptr;

    // ---- State ---------------------------------------------------------------------
    char instrumentCode[21] = {};
    int cursorShape = 0;
    RECT chartRect{};
    RECT areaRect[2] = {};
    double areaRatio[2] = {1.0, 0.0};
    int areaCount = 2;
    int splitDragging = 0;
    bool cursorVisible = false;
    bool mouseTracking = false;
    POINT mousePoint{-1, -1};
    COverlappedStock* overlays = nullptr;
    int titleEnd = 0, titleTop = 0;
    HBITMAP chartBitmap = nullptr;
    SIZE chartBitmapSize{};  // kept, as asking the section for it hands out its bits
    HBITMAP valueTagBitmap = nullptr, timeTagBitmap = nullptr;
    bool tickPanning = false;
    int panX = 0;
    unsigned loadProgress = 100;
    bool dataPending = false;
    bool chartMarked = false;  // a merge since the last frame, with the detail page shown
    bool addingOverlay = false;
    bool overlaysActive = false;
    RECT overlayLinkRect{}, optionsLinkRect{};
    int linkMinOffset = 0;
    CMultiTrend trend;
    _Tick tick;
    CDistributePrice distribution;
    int rightLabelWidth = 0, rightLabelHeight = 0;
    POINT crossPoint{0, 0};
    int dragLineY = 0;
    bool cursorMode = false;
    // Redraws done, for tests of the redraw rate.
    int refreshCount = 0;

protected:
    void Paint() override;
    void DrawMarked() override;
    // The chart, once the view is set up: Paint copies all of it.
    RECT PaintCovers() const override;

private:
    void BuildTrendControls();
    void BuildReadout();
    void PlaceReadout(bool compact);
    void OverlayMenu();
    void PageDetail(WORD key);
    void PageInstrument(bool next);
    void ChangeDays(bool more);
    void ChooseRecallDate();
    void DrawDetailHeader(HDC dc, const DetailLayout& l, int x);
    void DrawDetailRow(HDC dc, const DetailLayout& l, int x, int y, const TickRecord* ticks, int k);
    void MakeLiveDay(_TickData& day);
    void FillRecalledDay(_TickData& day, const CTimeFields& date);
    void CopyOverlaySlots(_TickData& day) const;
    void LoadHistoryInto(_TickData& day);
    void LoadOverlayHistoryInto(_TickData& day, int slot, STKPTR instrument);
    void ShareOverlaysWithOlderDays();
    void ReloadShownHistory();
    int ReadHistoryPoints(const _TickData& day, int requestId, STKPTR instrument, TrendPoint* out, int32_t* reference);
    int RequestTag() const;
    void LeaveBottomPage();
    void CopyToWindow(const RECT& r);
    void XorCross(HDC dc, POINT p);
    RECT PlotRect() const;
    bool PageShown() const { return (Attr.Flags & (TREND_DETAIL | TREND_PRICE_VOLUME)) != 0; }
    bool TickShown() const { return (Attr.Flags & TREND_TICK) != 0 && !PageShown(); }
    void ApplyAreaCount(int count);
    void OnSeriesNotice(WPARAM code, LPARAM series);
    void ShowInstrument(STKPTR instrument, int block, const VIEW_ATTR_15* from);
    void TrendResize(TObject* sender);
    void RecomputeChartRect();
    void ResetBitmap();
    bool IsIndexGroup() const;
    void RefreshSidePanel(bool force);
    int OverlayCount() const;
    void RefreshPriceVolumePage();
    void DrawGrid2DrawCell(TObject* sender, int col, int row, RECT rect, TGridDrawState state);
    void DrawGrid3DrawCell(TObject* sender, int col, int row, RECT rect, TGridDrawState state);
    int PriceLabelWidth(int fontIndex, const char* sample, int* height = nullptr) const;
    bool initViewDone_ = false;
};

// Registers the trend pane's factory for view kind 0x1001.
void RegisterTrendView();

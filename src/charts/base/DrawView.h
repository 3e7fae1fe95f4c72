// The common base of the two chart panes (trend and K-line): the side panel
// with its quote page, detail grid, price-volume box, facts box and related
// options; the context menu; the command box; the per-instrument set-up
// (foreign-futures price conversion, big-order threshold, trade marks); the
// drop target; and the view operations both charts share.
#pragma once

#include "foundation/EArray.h"
#include "marketdata/LinkRecords.h"
#include "pages/MultiViewChild.h"
#include "platform/FrameDraw.h"
#include "platform/Vcl.h"

#include <map>
#include <string>
#include <vector>

class TKestTabSet;
class TMarketData;

// One drawing step of the side panel's quote page. The page keeps its steps
// and its image, so that a quote redraws only the steps whose text, font or
// colour changed.
struct QuotePageStep {
    enum Kind : uint8_t { Fill, Line, Text, SmoothText } kind = Fill;
    RECT box{};  // every pixel the step can touch
    COLORREF colour = 0;
    HGDIOBJ font = nullptr;
    int x = 0, y = 0, x2 = 0, y2 = 0, penWidth = 0;
    std::string text;
    bool operator==(const QuotePageStep& o) const
    {
        return kind == o.kind && colour == o.colour && font == o.font && x == o.x && y == o.y && x2 == o.x2 &&
               y2 == o.y2 && penWidth == o.penWidth && box.left == o.box.left && box.top == o.box.top &&
               box.right == o.box.right && box.bottom == o.box.bottom && text == o.text;
    }
};

struct QuotePageImage {
    QuotePageImage() = default;
    QuotePageImage(const QuotePageImage&) = delete;
    QuotePageImage& operator=(const QuotePageImage&) = delete;
    ~QuotePageImage();
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ oldBitmap = nullptr;
    int width = 0, height = 0;
    unsigned fontsMade = 0;
    std::vector<QuotePageStep> steps, next;
};
struct TickRecord;
class TMVCmdBox;

// The trader's positions and working orders in the shown instrument, as
// the trading side hands them (prices x 1000; volume 0 ends a list).
using PositionMark = LinkPositionRecord;
using OrderMark = LinkOrderRecord;

// drawFlags
enum : uint32_t { DRAW_PRINT_PASS = 1u << 0, DRAW_NEEDS_RENDER = 1u << 1 };

class TDrawView : public TChildView {
public:
    TDrawView(TMultiViewMain* page, VIEW_ATTR_15* attr, MVCDATA_16* data, ViewHistory* history, PaneNode* node);
    ~TDrawView() override;

    // ---- View operations ---------------------------------------------------------
    int Notify(int kind, STKPTR instrument, int a, intptr_t b) override;
    void InitView() override;
    void ApplySettings() override;
    void CollectInstruments(EArray<STKMS>* list) override;
    void UpdateMenuHotkeys() override;
    void StoreState(MVCDATA_16& data) override;
    bool QuoteRowCentre(int row, POINT& screen) override;
    virtual void ShowContextMenu(int x, int y);
    virtual void SaveBlockNames();
    virtual void ResolveNames();
    virtual void DrawCrossCursor(int ignored, int x, int y, bool noErase);
    virtual void InfoPanelToggled() {}
    virtual void ReloadData() {}
    virtual void SwitchBottomPage(int keyCode) {}

    // ---- Shared operations of the charts ----------------------------------------
    void LoadInstrumentParams();
    void LoadTradeMarks();
    void FormResize(TObject* sender);
    void N5Click(TObject* sender);
    void NSyncClick(TObject* sender);
    BOOL ConfineCursorXY(TControl* control, int left, int top, int right, int bottom);
    BOOL ConfineCursor(TControl* control, const RECT* rect);
    void EraseCrossCursor(int ignored);
    void FormClose(TObject* sender, TCloseAction& action);
    // A right click on the chart: the context menu at that client point.
    void FormContextPopup(TObject* sender, POINT mousePos, bool& handled);
    // The extents of "0" in the view number font and of "芝" in the view text
    // font, by which the side panel and the detail page are measured.
    void MeasureViewFonts(SIZE& digit, SIZE& wide);
    // One line of text centred vertically: alignment 0 centred, 2 right (2 px
    // in), else 5 px from the left; "***" where a centred or right text does not fit.
    static void DrawCellText(HDC dc, const RECT& rect, const char* text, int alignment);
    // What a trade did to the open interest (UTF-8): change of interest,
    // its volume, its side (1 buyer-initiated); orders: a market of orders.
    static const char8_t* TradeNature(int64_t change, int64_t volume, int side, bool orders);

    // The hot-key text of a command for a menu caption, empty without a key.
    static std::string CommandKeyText(int command);

    // ---- Chart commands ------------------------------------------------------------
    virtual void PopupMenu1Popup();
    void BackClick(TObject* sender);
    // The quote-table command: from the keyboard (no sender) an option opens
    // its T-quote table unless Property bit 15 says otherwise.
    void RepfmClick(TObject* sender);
    // Posts a pane command (WM_USER+1515 ...) to the page container.
    void PaneCommand(UINT message);
    // The frame's instrument picker with the shown instrument selected; false
    // when cancelled or while another picker is open.
    bool PickInstrument(STKPTR& chosen);
    void N2Click(TObject* sender);
    void AddToUserBlock(TObject* sender);
    // Adds the instrument to a user block and tells every view; an id
    // outside the table or of a block that is not a user block adds nothing.
    void AddInstrumentToBlock(int blockId);
    void A2Click(TObject* sender);
    void dadantiquClick(TObject* sender);
    void Print() override;
    // A picture of the other orientation than the page is printed turned by 90 degrees.
    static bool PrintTurned(int pageWidth, int pageHeight, int width, int height);
    // The drop target's hand-over: the dropped "market,code" goes into a new
    // file of the private drop folder and the view is told its number.
    bool HandOverDrop(const AnsiString& text, POINT at);
    // "market,code" of at most 83 bytes: what the drop target takes.
    static bool DropTextAcceptable(const AnsiString& text);
    void TakeDroppedInstrument(unsigned number);
    // The private folder of the drop hand-over files; empty when none.
    static std::string DropFolder();

    // The quote information page.
    void MsgPagePaint(TObject* sender);
    void PaintQuotePage();
    // A quote moved the page's values: redraws the changed items into the
    // kept image and invalidates only them.
    void QuotePageChanged();
    // Lays the page out, brings the kept image up to date and puts the areas
    // it redrew into dirty; false when the page shows no quotes.
    bool LayOutQuotePage(std::vector<RECT>& dirty);
    bool FinishQuotePage(std::vector<RECT>& dirty, bool fresh, int height);
    void FormatQuoteItem(char* text, size_t size, int& colour, int index);
    std::string QuoteItemLabel(int index);
    void MsgPageMouseMove(TObject* sender, TShiftState shift, int x, int y);
    void MsgPageMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void MsgPageDblClick(TObject* sender);
    void PickQuotePrice();

    // The tick detail grid.
    void FillDetailGrid(bool force);
    void StringGrid1DrawCell(TObject* sender, int col, int row, RECT rect, TGridDrawState state);
    void StringGrid1DblClick(TObject* sender);
    void StringGrid1SelectCell(TObject* sender, int col, int row, bool& canSelect);
    void StringGrid1TopLeftChanged(TObject* sender);
    void StringGrid1MouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void MoveDetailRow(WORD key);
    // The 2-pixel frame of the selected row in browse mode, drawn cell by
    // cell: the first and the last column close its sides.
    static void DrawBrowseFrame(HDC dc, const RECT& rect, int col, int colCount);
    // Remembers the selected row's offset from the top row in the grid's Tag.
    static void KeepRowOffset(TStringGrid* grid, int row);
    void Panel1Resize(TObject* sender);
    // Ticks the detail grid shows: the full series, else the newest ones.
    const TickRecord* DetailTicks(int& count) const;

    // The price-volume box.
    void ComputePriceVolume();
    void PriceVolumePaint(TObject* sender);
    void SetPriceAreaShare(float share);
    void PriceVolumeMouseMove(TObject* sender, TShiftState shift, int x, int y);
    void PriceVolumeMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void DrawPriceVolumeCursor(HDC dc);
    void DrawTradeNatureStats(HDC dc, int& y);
    void DrawAveragePrices(HDC dc, int y);
    void ChoosePriceVolumeRange();
    // The settings dialog's range in minutes as stored: night hours of a
    // market that trades at night lie past 1440.
    static bool PriceVolumeRangeMinutes(int start, int end, const TMarketData* market, int& first, int& second);
    // A price in display units as shown: converted for a foreign future.
    std::string ShownPrice(double units) const;
    int PriceBandBottom() const;
    int PriceToBandY(int32_t price) const;
    // The traded price nearest to the ratio's place on the scale; the lower on a tie.
    int32_t NearestTradedPrice(double ratio) const;

    // The facts box of bonds and options.
    void PaintBox1Paint(TObject* sender);
    void DrawBondFacts(HDC dc);
    void DrawOptionFacts(HDC dc);
    // One label and value row below y; returns the row's bottom.
    int DrawFactRow(HDC dc, int y, const char8_t* label, const char* value, bool numeric);
    // Rows the last paint of the facts box drew.
    int factRows = 0;

    // Side-panel tabs and related options.
    void BuildSidePanelTabs(bool priceTab);
    void BuildOptionList();
    bool SidePanelShown() const;
    // After an instrument change: browse mode off, options and tabs anew,
    // the same page when the new instrument has it.
    void ResetSidePanel();
    void ArrangeOptionGrid();
    std::string SelectedTabKey() const;
    void TabChooserChange(TObject* sender);
    void TabChooserDrawBackGround(TObject* sender, HDC dc, RECT* rect);
    void TabChooserDrawItem(TObject* sender, HDC dc, RECT* rect, const AnsiString& caption, bool selected, bool hot);
    void TabChooserLButtonDown(TObject* sender, int item, int offset);
    void StringGrid2DrawCell(TObject* sender, int col, int row, RECT rect, TGridDrawState state);
    void StringGrid2MouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void StringGrid2DblClick(TObject* sender);
    // A double click on the option grid's cell: the header sorts, a row
    // is framed first and opened the second time.
    void OptionRowChosen(int col, int row);
    void StringGrid2SelectCell(TObject* sender, int col, int row, bool& canSelect);
    void StringGrid2TopLeftChanged(TObject* sender);

    // ---- Components -----------------------------------------------------------------
    TPanel* WatchPage = nullptr;
    TPanel* Panel1 = nullptr;
    TPaintBox* MsgPage = nullptr;
    TPaintBox* PriceVolume = nullptr;
    TPaintBox* PaintBox1 = nullptr;
    TStringGrid* StringGrid1 = nullptr;
    TKestTabSet* TabChooser = nullptr;
    TStringGrid* StringGrid2 = nullptr;
    TPopupMenu* PopupMenu1 = nullptr;
    // Items of PopupMenu1 the base reaches.
    TMenuItem* Tickfm = nullptr;
    TMenuItem* Minfm = nullptr;
    TMenuItem* Keckfm = nullptr;
    TMenuItem* Newsfm = nullptr;
    TMenuItem* Detailfm = nullptr;
    TMenuItem* Barfm = nullptr;
    TMenuItem* AddBk = nullptr;
    TMenuItem* A2 = nullptr;
    TMenuItem* N5 = nullptr;
    TMenuItem* NSync = nullptr;
    TMenuItem* Back = nullptr;
    TMenuItem* Changeform = nullptr;
    TMenuItem* Repfm = nullptr;
    TMenuItem* TstlReptfm1 = nullptr;
    TMenuItem* N2 = nullptr;
    TMenuItem* dadantiqu = nullptr;
    TMenuItem* prt = nullptr;
    // Filled by the derived charts.
    TMenuItem* Nanaly = nullptr; // 技术分析
    TMenuItem* N3 = nullptr;
    TMenuItem* N6 = nullptr; // 视图组合
    TMenuItem* N7 = nullptr;
    TMenuItem* N8 = nullptr;
    TMenuItem* N9 = nullptr;
    TMenuItem* N10 = nullptr;
    TMenuItem* NProperty = nullptr;

    // ---- Members ---------------------------------------------------------------------
    RECT crossRect{};
    int* bigRows = nullptr;
    uint32_t bigRowCapacity = 0;
    double conversionFactor = 1.0;
    int32_t conversionDecimals = 0;
    char nativeCurrency[32] = {};
    char convertedCurrency[32] = {};
    PositionMark positionMarks[4] = {};
    OrderMark orderMarks[4] = {};
    TMVCmdBox* cmdBox = nullptr;
    bool dropTarget = false;
    int tickAgent = -1;
    int recentTickAgent = -1;
    int trendAgent = -1;
    // The price-volume box: volume per raw price (64-bit sums), buy-initiated
    // and the rest; shares of the twelve trade natures in percent.
    std::map<int32_t, int64_t> buyVolumes, sellVolumes, totalVolumes;
    int64_t maxSideVolume = 0, maxTotalVolume = 0;
    bool compareMode = true;
    float cursorRatio = -1;
    int32_t cursorPrice = -1;
    float natureShares[12] = {};
    double avgBuyPrice = 0, avgSellPrice = 0, buyVolume = 0, sellVolume = 0;
    int32_t VolLimit = 0, TimeLimit = 0, TimeParam1 = 0, TimeParam2 = 0;
    double priceAreaShare = 0;
    int32_t chartMaxPrice = 0, chartMinPrice = 0;
    uint32_t drawFlags = 0;
    RECT quoteHotRects[18] = {};
    HCURSOR handCursor = nullptr;
    bool withPriceTab = false;
    std::vector<STKPTR> optionList;
    bool listPaging = false;
    std::vector<std::string> savedBlockNames;
    std::string savedCurrentBlock;
    bool browseMode = false;
    int32_t bigVol = 0;
    bool conversionOn = false;
    // The instrument LoadInstrumentParams last set up: a different one turns
    // the conversion off, or its decimals would carry over.
    STKPTR paramsInstrument;
    POINT lastCross{0, 0};
    POINT lastMouse{5, 5};
    int quotePageHeight = 0;
    QuotePageImage quotePage;
    int quotePageRedraws = 0;  // areas redrawn since the page was made: what tests watch
    bool crossTracking = false, crossDrawn = false, mouseInside = false;
    int bigRowCount = 0;

    // ---- Drawing at the frame ---------------------------------------------------------
    // A live merge only marks what it changed; the frame draws the marks once,
    // from the series as they are then.
    void MarkDetailGrid(bool reloaded);
    void MarkQuotePage();
    // Draws what the marks name and clears them; the charts add their own.
    virtual void DrawMarked();
    bool detailMarked = false, detailReloaded = false, quotePageMarked = false;
    TFrameDraw frameDraw{[this] { DrawMarked(); }};

    void WndProc(TMessage& m) override;

protected:
    void Paint() override;
    void MouseMove(TShiftState shift, int x, int y) override;
    // The pane's own strip width, beside which the view's command box sits.
    int PaneStripWidth() const;

private:
    void BuildControls();
    void BuildMenu();
    void ReadBigVolume();
    void ScrollSideGrids();
    void PlaceCommandBox();
    bool initialized_ = false; // InitView ran
};

// The related-options order shared by every chart: a strict weak ordering
// (options without a record last, ties by handle).
struct OptionListOrder {
    int column = 0; // 0 name, 1 price, 2 change, 3 change %
    bool ascending = true;
};
extern OptionListOrder SharedOptionOrder;
bool OptionListLess(const STKPTR& a, const STKPTR& b);

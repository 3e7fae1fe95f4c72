// The T-shaped option table: the calls of one option series on the left, the
// strikes in the middle and the puts on the right, one row per strike, live
// and flashing, sorted locally or by the quote server's values.
// Split by concern: ReportTStl.cpp (life, messages, rows, quotes, charts),
// ReportTStlLayout.cpp (column set, fonts, placement), ReportTStlPaint.cpp,
// ReportTStlSort.cpp, ReportTStlInput.cpp.
#pragma once

#include "controls/MsgDrawGrid.h"
#include "pages/MultiViewChild.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class TXPComboBox;

// One side of a row: an option of the series, or all zero.
struct TStlOpt {
    uint16_t market = 0;
    uint8_t group = 0;
    uint16_t index = 0;
    int16_t sequence = 0;
    uint16_t stamp = 0;
    int32_t flags = 0;
    int32_t present = 0;

    STKPTR Stk() const;
    bool Matches(STKPTR p) const { return market == p.market && index == p.index; }
};

struct TStlStk {
    TStlOpt call, put;
    const TStlOpt& Side(int side) const { return side == 1 ? put : call; }
    TStlOpt& Side(int side) { return side == 1 ? put : call; }
};

constexpr int kTStlMaxRows = 7168;
constexpr int kTStlMaxColumns = 128;
// The strike grid's title (UTF-8).
inline constexpr const char8_t* kStrikeTitle = u8"购<行权价格>沽";

// Registers the factory of view kind 0x2006.
void RegisterOptionTableView();

class TReportTStl : public TChildView {
public:
    TReportTStl(TMultiViewMain* page, VIEW_ATTR_15* attr, MVCDATA_16* data, ViewHistory* history, PaneNode* node);
    ~TReportTStl() override;

    // ---- The view interface ----
    int Notify(int kind, STKPTR instrument, int a, intptr_t b) override;
    void Print() override;
    void InitView() override;
    void ApplySettings() override;
    void CollectInstruments(EArray<STKMS>* list) override;
    void UpdateMenuHotkeys() override;
    void SendInstrumentToTrade() override;
    void UpdateFrameTools() override;
    STKLIST* BuildRowList(int& position) override { return BuildInstrumentList(position); }
    void WndProc(TMessage& m) override;
    // The display settings changed: the view's property flags again.
    void ReloadProperty() { Attr.LoadProperty(); }

    // ---- Rows and data ----
    void FillProductCombo();
    void BuildRows();
    void RefreshAll();
    void RepaintRow(int row, int side);
    bool IsFlashing(TStlOpt& entry);
    bool IsColumnFlashing(int id, TStlOpt& entry);
    STKLIST* BuildInstrumentList(int& index);
    void OpenChart(STKPTR s);
    void Timer1Timer(TObject* Sender);
    void N8Click(TObject* Sender);
    // The row record shown at grid row r (r >= 1), or null.
    TStlStk* RowAt(int r);

    // ---- Column set and layout ----
    void SyncColumnSet(int direction);
    // "编辑栏目": the shared set in the editor; on OK into this view.
    void EditColumns();
    void MakeFonts();
    void FitColumnWidths();
    void LayoutGrids();
    void ClampScrollPosition();
    void SetLeftCol(int c);
    void SetTopRow(int r);
    void DrawColumnTitle(HDC dc, const RECT& rect, int column, TMsgDrawGrid* grid);

    // ---- Painting ----
    void DrawCell(TMsgDrawGrid* grid, int col, int row, RECT rect);
    void PaintTopStrip();
    void DrawTopStrip(HDC dc);
    COLORREF RowBackground(int row, const TStlOpt& entry, bool fixedCol = false) const;
    // The strike of grid row r as the strike grid shows it; "" when none.
    std::string StrikeText(int row) const;
    // The text and colour of a data cell.
    std::string CellText(int id, int row, const TStlOpt& entry, COLORREF& color) const;

    // ---- Sorting ----
    void SortRows();
    void LoadSortReply(const std::string& path);
    void AfterSort();
    static void SortByValue(int* keys, double* values, int n, bool descending);

    // ---- Input ----
    // side: 0 call grid, 1 put grid, 2 strike grid.
    // toOrderEntry false: the table only refreshed, the order entry keeps
    // what the user put there.
    void SelectRow(int row, int side, bool scrollIntoView, bool toOrderEntry = true);
    void MakeRowCurrent(int side, int row, bool toOrderEntry = true);
    void RedrawRow(int row);
    void GridMouseDown(TMsgDrawGrid* grid, int x, int y, bool* handled);
    void OnGridDblClick(TMsgDrawGrid* grid, int side);
    void GridKeyDown(TObject* Sender, WORD& key, TShiftState shift);
    void MoveColumn(int from, int to);
    void ColWidthsChanged(TMsgDrawGrid* grid);
    void PopupMenu1Popup(TObject* Sender);
    void AddToBlock(int id);
    void ProductChanged();
    void UnderlyingChanged();
    void ScrollBar1Scroll(TObject* Sender, TScrollCode code, int& pos);
    void ScrollBar2Scroll(TObject* Sender, TScrollCode code, int& pos);
    void FormResize(TObject* Sender);
    void RequestResubscribe();

    // The components.
    TPanel* Panel2 = nullptr;      // top strip
    TPaintBox* StripBox = nullptr;
    TXPComboBox* XPComboBox2 = nullptr; // products
    TXPComboBox* XPComboBox1 = nullptr; // underlyings
    TMsgDrawGrid* DrawGrid1 = nullptr;  // calls
    TMsgDrawGrid* DrawMidGrid1 = nullptr;
    TMsgDrawGrid* DrawGrid2 = nullptr;  // puts
    TScrollBar* ScrollBar1 = nullptr;
    TPanel* Panel1 = nullptr;
    TScrollBar* ScrollBar2 = nullptr;
    TTimer* Timer1 = nullptr;
    TPopupMenu* PopupMenu1 = nullptr;
    TMenuItem *P1 = nullptr, *N6 = nullptr, *A1 = nullptr, *N8 = nullptr, *N10 = nullptr, *NSync = nullptr, *N11 = nullptr;

    int TopStripHeight = 40;
    int MidGridWidth = 0;
    TStlOpt UnderlyingEntry;
    int ColumnCount = 0;
    int ColumnIds[kTStlMaxColumns] = {};
    int ColumnWidths[kTStlMaxColumns] = {};
    int SavedSortColumn = 0;
    int FixedCols = 0;
    int SavedSortSide = 0;
    int LeftCol = 0;
    // The horizontal bar's position last set: repeated scroll events are skipped.
    int LastHScrollPos = 0;
    uint8_t SavedSortDescending = 0;
    int SortRequestCounter = 0;
    int SortColumn = 0;
    int SortSide = 0;
    uint8_t SortDescending = 0;
    int SortReason = 0;
    int CurrentRow = -1;
    int CurrentSide = 0;
    // One value per row; grows with the rows, never below the largest series.
    std::vector<double> SortValues;
    bool Initialised = false;
    std::map<int, TStlStk> StrikeRows;
    std::vector<int> RowKeys;
    uint32_t TitleDate = 0;
    uint16_t FlashTick = 0;
    bool GridLines = false;
    int InvertDisplay = 0;
    HFONT TextFont = nullptr, NumberFont = nullptr, TitleFont = nullptr, BigNumberFont = nullptr;
    int DefaultRowHeight = 20;
    // Set: Print writes this PDF without asking for a printer.
    std::string PrintFile;

private:
    void BuildControls();
    void BuildMenu();
    void WireEvents();
    void NotifyQuote(STKPTR s, int flags);
    void NotifyFontStep(int a);
    void NotifyMarketReloaded(int a);
    bool SeriesOfBoxes(std::string& product, std::string& underlying) const;
    bool OtherPaneZoomed() const;
    int VisibleRowsEnd() const;
    void LocalSort();
    void CodeSort();
    void ServerSort();
    double LocalValue(int column, const TStlOpt& entry) const;
    bool seriesFromInstrument_ = false;
    POINT lastDown_{};
};

// The quote table: the instruments of one block per row in the column set of
// the block's market, with the blocks opened in the pane as tabs below,
// sorted in the view or by the quote server, changed cells flashing.
// Split by concern: Report.cpp (life, messages, notifications, tab change,
// scroll bars), ReportPaint.cpp, ReportSort.cpp, ReportOps.cpp,
// ReportMenus.cpp, ReportInput.cpp, ReportTabs.cpp, ReportDragDrop.cpp.
#pragma once

#include "controls/KestTabSet.h"
#include "controls/MsgDrawGrid.h"
#include "pages/MultiViewChild.h"
#include "platform/FrameDraw.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class OptionsDataCenter;

struct BlockRecord;
struct BlockCategory;
struct HotKeyEntry;
class CReportViewDropTarget;

// What one cell shows; a cell whose look did not change is not painted again.
struct CellPaint {
    std::string text, textB;
    COLORREF fg = 0, fgB = 0, bg = 0;
    HFONT font = nullptr;
    bool flash = false, pair = false, frameTop = false, frameLeft = false, frameRight = false;
    bool operator==(const CellPaint&) const = default;
};

// A quote table row: a block member whose last six bytes carry the row's
// flash stamp and change flags.
#pragma pack(push, 1)
struct ReportRow {
    uint16_t market;
    uint8_t group;
    uint16_t index;
    uint16_t order;
    uint16_t FlashStamp;
    uint32_t ChangeFlags;

    STKPTR Stk() const;
    bool Matches(const STKPTR& p) const { return market == p.market && index == p.index; }
    static ReportRow From(const BLKSTKPTR& member);
};
#pragma pack(pop)
static_assert(sizeof(ReportRow) == sizeof(BLKSTKPTR));

constexpr int kMaxReportTabs = 64;
constexpr int kMaxReportRows = 7168;
constexpr int kFlashTicks = 16;
constexpr uint16_t kFlashClockWrap = 65000;

// While set, grid scrolls do not ask the main frame to re-subscribe: the left
// button is down on a vertical scroll bar, or a paging key is held.
extern uint8_t HoldResubscribe;

// Registers the factories of view kinds 0x2001 and 0x2005.
void RegisterQuoteTableViews();

class TReport : public TChildView {
public:
    TReport(TMultiViewMain* page, VIEW_ATTR_15* attr, MVCDATA_16* data, ViewHistory* history, PaneNode* node);
    ~TReport() override;

    // ---- The view interface ----
    int Notify(int kind, STKPTR instrument, int a, intptr_t b) override;
    void Print() override;
    void InitView() override;
    void ApplySettings() override;
    void CollectInstruments(EArray<STKMS>* list) override;
    void UpdateMenuHotkeys() override;
    void SendInstrumentToTrade() override;
    void UpdateFrameTools() override;
    STKLIST* BuildRowList(int& position) override;
    void StoreState(MVCDATA_16& data) override;
    void WndProc(TMessage& m) override;

    // ---- Tabs and blocks (called by the main frame too) ----
    void TabsChange(TObject* Sender, int newTab, bool& allowChange);
    bool AddBlockTab(uint16_t id, bool replaceLast);
    void LocateInstrument(STKPTR instrument);
    void RemoveBlockTab(int id);
    void AddRowToBlock(int id);
    void ReloadProperty();

    // ---- Menu commands ----
    void N1Click(TObject* Sender); // 添加板块
    void N3Click(TObject* Sender); // 关闭板块
    void N9Click(TObject* Sender); // 删除
    void H1Click(TObject* Sender); // 隐藏
    void W1Click(TObject* Sender); // 取消隐藏
    void N8Click(TObject* Sender); // 加入预警
    void N10Click(TObject* Sender); // 编辑栏目
    void O1Click(TObject* Sender);  // 属性
    void NSyncClick(TObject* Sender);
    void AddToUserBlock(TObject* Sender);
    void PopupMenu1Popup(TObject* Sender);
    void Timer1Timer(TObject* Sender);

    // ---- Sorting ----
    int SortByColumn(bool sendToOrderEntry);
    void RedrawSpeedColumn();

    // ---- Painting ----
    void ApplyColumnSet();
    void DrawGrid1DrawCell(TObject* Sender, int col, int row, RECT rect, TGridDrawState state);
    void RedrawRow(int r, bool onlyIfVisible);
    bool IsFlashing(int r);
    bool IsCellFlashing(int id, int r);
    void RedrawSelectionChange(int newRow, int oldRow);
    void RememberCell(int col, int row, CellPaint look);
    // What the cell at a grid column and row shows now.
    CellPaint LookOf(int col, int row);

    // ---- Input ----
    void DrawGrid1KeyDown2(TObject* Sender, DWORD key, bool* handled);
    void DrawGrid1KeyUp2(TObject* Sender, DWORD key, bool* handled);
    void DrawGrid1KeyDown(TObject* Sender, WORD& key, TShiftState shift);
    void DrawGrid1LButtonDown(TObject* Sender, int x, int y, bool* handled);
    void DrawGrid1LButtonUp(TObject* Sender, int x, int y, bool* handled);
    void DrawGrid1RButtonDown(TObject* Sender, int x, int y, bool* handled);
    void DrawGrid1MouseMove(TObject* Sender, TShiftState shift, int x, int y);
    void DrawGrid1DblClick(TObject* Sender);
    void DrawGrid1ColumnMoved(TObject* Sender, int from, int to);
    void DrawGrid1TopLeftChanged(TObject* Sender);
    void ScrollBar1Scroll(TObject* Sender, TScrollCode code, int& pos);
    void ScrollBar2Scroll(TObject* Sender, TScrollCode code, int& pos);
    void FormResize(TObject* Sender);
    void UpdateHorzScrollBar();
    void UpdateVertScrollBar();

    // ---- Tab drawing ----
    void TabsDrawBackGround(TObject* Sender, HDC dc, RECT* r);
    void TabsDrawItem(TObject* Sender, HDC dc, RECT* r, const AnsiString& caption, bool selected, bool hot);
    bool TabsLButtonDown(TObject* Sender, int index, int d);

    // ---- Drag and drop ----
    int InsertDroppedInstrument(unsigned n, int x, int y);

    // The components.
    TMsgDrawGrid* DrawGrid1 = nullptr;
    TPanel* ToolPanel = nullptr;
    TKestTabSet* Tabs = nullptr;
    TPanel* Panel1 = nullptr;
    TScrollBar* ScrollBar1 = nullptr;
    TPanel* Panel2 = nullptr;
    TPanel* Panel3 = nullptr;
    TScrollBar* ScrollBar2 = nullptr;
    TTimer* Timer1 = nullptr;
    TPopupMenu* PopupMenu1 = nullptr;
    TMenuItem *P1 = nullptr, *RPToO1 = nullptr, *T1 = nullptr, *M1 = nullptr, *KK1 = nullptr, *N6 = nullptr,
              *N1 = nullptr, *N3 = nullptr, *N12 = nullptr, *A1 = nullptr, *N8 = nullptr, *N9 = nullptr,
              *H1 = nullptr, *W1 = nullptr, *N10 = nullptr, *NSync = nullptr, *N11 = nullptr, *O1 = nullptr;

    // The view's own state.
    uint16_t FlashClock = 0;
    int FlashTicksLeft = 0;  // until the newest flash is over
    uint8_t SortDescending = 1;
    uint8_t SortResetPending = 0;
    uint8_t SuppressResubscribe = 0;
    int32_t TabCount = 0;
    uint16_t TabBlockIds[kMaxReportTabs] = {};
    uint8_t GridLines = 0;
    int32_t RowCount = 0;
    int32_t ShownTabIndex = 0;
    std::vector<ReportRow> Rows;
    std::vector<double> SortValues;
    BlockRecord* ShownBlock = nullptr;
    uint32_t InvertDisplay = 0;
    HFONT NameFont = nullptr, NumberFont = nullptr, TitleFont = nullptr, BigNumberFont = nullptr;
    int32_t RequestSerial = 0;
    CReportViewDropTarget* DropTarget = nullptr;
    double SelectedRowFactor = 1.0;
    // The face of the selected tab while it is pending (not the shown one); 0: normal.
    COLORREF PendingTabColor = 0;
    // Cells painted since made (the grid's own paints included), for the
    // quote path's cost.
    int CellsPainted = 0;
    // Set: Print writes this PDF without asking for a printer.
    std::string PrintFile;

    // Helpers the parts share.
    int SelectedDataRow() const;
    STKPTR RowInstrument(int r) const { return Rows[static_cast<size_t>(r)].Stk(); }
    int FindRow(STKPTR p) const;
    void SelectGridRow(int gridRow);
    // remembered: the top row to keep when it still shows row j; by default the grid's own.
    void PlaceSelection(int j, int remembered = -1);
    void PostResubscribe();
    void SendToOrderEntry(STKPTR p);
    void SendInvalidToOrderEntry();
    bool IsActivePane() const;
    bool OtherPaneZoomed() const;
    void RemoveHiddenRows();
    // Takes data row r out; the rows after it move up.
    void RemoveRow(int r);
    std::string TabCaption(const BlockRecord& block) const;
    void SetTabIndexQuiet(int index);
    void SelectTab(int index);
    void DropCellCache();
    // To be called by whatever loads, sorts or removes rows.
    void RowsChanged() { quoteRows_.stale = true; }
    // A market's own title for a column from usersetting.ini, empty when none.
    const std::string& CustomTitle(unsigned marketId, int column);
    int VisibleRows() const;
    bool TryServerSort(int column);
    void SortRowsLocally(int column);
    void SortLoadedRows();
    void AfterSort(bool sendToOrderEntry, bool always);
    void PlaceSortedSelection();
    void ClickRow(int gridRow);
    void TitleOrRowDoubleClick(int col, int row);
    void LoadRowsFromBlock();

private:
    void PlaceInstrumentTab();
    void NotifyQuote(STKPTR instrument, uint32_t flags);
    // A quote marks its row; the frame redraws each marked row once.
    void MarkRow(int r);
    void DrawMarkedRows();
    std::vector<int> markedRows_;
    TFrameDraw frameDraw_{[this] { DrawMarkedRows(); }};
    void NotifyTimer(int a);
    void NotifyBlockChanged(int changed);
    void NotifyZoom(int a);
    void RequestSpeedColumn();
    int ChooseSubBlock(const BlockCategory& category, int tab);
    bool CaptionNames(const std::string& caption, const BlockRecord& block) const;
    void BuildControls();
    void BuildMenu();
    void WireEvents();
    void MakeFonts();
    void LoadSortReply(unsigned n, int serial);
    void PageScreen(bool down);
    bool PageProduct(bool down);
    void OpenChart();

    // The row the grid is painting: its cells' looks, made once its first
    // cell came, with which of them it filled; how far right the texts
    // written so far reached.
    struct RowBand {
        int row = -1;
        std::vector<CellPaint> looks;
        std::vector<bool> laid;
        int ink = 0;
    };
    RowBand band_;
    void LayRowBackground(HDC dc, int row);

    // What every painted cell last showed, by grid row and column.
    std::vector<std::vector<std::optional<CellPaint>>> cellCache_;
    // The titles CustomTitle read, by market and column, with the tick of the reading.
    std::map<std::pair<unsigned, int>, std::pair<std::string, uint32_t>> customTitles_;

    // Where a quote's instrument sits among the rows, and the option rows by
    // their underlying: built again after RowsChanged or a change of the row
    // count or the option data, so that a quote found costs the same however
    // many rows there are. A row found is checked against the instrument; an
    // instrument not found, the rows against the ones indexed.
    struct QuoteRowIndex {
        bool stale = true;
        size_t rows = 0;
        const void* options = nullptr;
        std::vector<uint32_t> keys;  // of the rows indexed
        std::unordered_map<uint32_t, int> firstRow;
        std::unordered_map<uint32_t, std::vector<int>> optionRows;
    };
    QuoteRowIndex quoteRows_;
    void IndexQuoteRows(OptionsDataCenter* options);
    int QuoteRow(STKPTR instrument, OptionsDataCenter* options);
    bool IndexedRowsStillShown() const;

    friend class ReportPainter;
};

// Whether a block's members hold the instrument (market and index).
bool BlockHolds(const BlockRecord* block, STKPTR p);
// The instrument handed on when none is meant (market 255, group 255, index 65535).
STKPTR NoInstrument();
// The message that a table already shows 64 block tabs.
void ShowTooManyTabs(HWND owner);

// Reads a sorted-list reply file into the table's rows; 0 when the table
// shows no block or the block is empty.
int LoadSortDataFile(TReport* report, const std::string& path);
// The net basis of a bond at the prices of its reply record (last, else the
// reference) against a bond futures contract, with the conversion factor
// x 1,000,000, and its implied return; the table's missing-value key when an
// input is missing.
double CalcBondNetBasis(const TReport* report, const NameTableEntry* bond, const uint8_t* record,
                        const char* futuresCode, int32_t conversionFactor);
double CalcBondImpliedReturn(const TReport* report, const NameTableEntry* bond, const uint8_t* record,
                             const char* futuresCode, int32_t conversionFactor);
// The codes that [Hide] of the user's HideCode.ini lists for a block.
std::string HiddenCodes(const BlockRecord& block);
// Whether code stands in a comma list as a whole item.
bool ListHoldsCode(const std::string& list, const char* code);

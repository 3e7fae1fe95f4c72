// Grids: a drawn grid of cells (TDrawGrid) and one that holds texts
// (TStringGrid), with fixed rows and columns, scrolling, selection and
// column sizing and moving.
#pragma once

#include "platform/VclStdCtrls.h"

#include <map>

enum TGridOption : unsigned {
    goFixedVertLine = 1, goFixedHorzLine = 2, goVertLine = 4, goHorzLine = 8, goRangeSelect = 16,
    goDrawFocusSelected = 32, goRowSizing = 64, goColSizing = 128, goRowMoving = 256,
    goColMoving = 512, goEditing = 1024, goTabs = 2048, goRowSelect = 4096,
    goAlwaysShowEditor = 8192, goThumbTracking = 16384,
};
enum TGridDrawStateFlag : unsigned { gdSelected = 1, gdFocused = 2, gdFixed = 4 };
struct TGridDrawState {
    unsigned bits = 0;
    bool Contains(TGridDrawStateFlag f) const { return (bits & f) != 0; }
    TGridDrawState& operator<<(TGridDrawStateFlag f) { bits |= f; return *this; }
};
struct TGridRect {
    int Left, Top, Right, Bottom;
};

typedef std::function<void(TObject* Sender, int ACol, int ARow, RECT Rect, TGridDrawState State)> TDrawCellEvent;
typedef std::function<void(TObject* Sender, int ACol, int ARow, bool& CanSelect)> TSelectCellEvent;
typedef std::function<void(TObject* Sender, int FromIndex, int ToIndex)> TMovedEvent;

struct TScrollPeer;

class TDrawGrid : public TCustomControl {
public:
    explicit TDrawGrid(TComponent* AOwner);
    ~TDrawGrid() override;

    int ColCount() const { return static_cast<int>(colWidths_.size()); }
    int RowCount() const { return static_cast<int>(rowHeights_.size()); }
    virtual void SetColCount(int n);
    virtual void SetRowCount(int n);
    int FixedCols() const { return fixedCols_; }
    int FixedRows() const { return fixedRows_; }
    void SetFixedCols(int n);
    void SetFixedRows(int n);
    int DefaultColWidth() const { return defaultColWidth_; }
    int DefaultRowHeight() const { return defaultRowHeight_; }
    void SetDefaultColWidth(int w);
    void SetDefaultRowHeight(int h);
    int ColWidths(int c) const { return colWidths_.at(static_cast<size_t>(c)); }
    void SetColWidths(int c, int w);
    int RowHeights(int r) const { return rowHeights_.at(static_cast<size_t>(r)); }
    void SetRowHeights(int r, int h);
    int GridLineWidth = 1;
    unsigned Options = goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect;
    TScrollStyle ScrollBars = ssBoth;
    bool DefaultDrawing = true;
    // Every OnDrawCell paints its whole cell: the grid's colour goes only
    // where no cell lies, instead of under every cell first.
    bool CellsFillThemselves = false;
    TColor FixedColor = clBtnFace;

    int Row() const { return row_; }
    int Col() const { return col_; }
    void SetRow(int r) { FocusCell(col_, r); }
    void SetCol(int c) { FocusCell(c, row_); }
    TGridRect Selection() const;
    int TopRow() const { return topRow_; }
    int LeftCol() const { return leftCol_; }
    void SetTopRow(int r);
    void SetLeftCol(int c);
    // Scrollable rows and columns that fit whole after the fixed ones.
    int VisibleRowCount() const;
    int VisibleColCount() const;
    // The cell under a client point; -1 where there is none.
    void MouseToCell(int x, int y, int& ACol, int& ARow) const;
    // The cell's rectangle in the client area; empty when scrolled away.
    RECT CellRect(int ACol, int ARow) const;

    TDrawCellEvent OnDrawCell;
    TSelectCellEvent OnSelectCell;
    TNotifyEvent OnTopLeftChanged;
    TMovedEvent OnColumnMoved;
    TMovedEvent OnRowMoved;
    // A column's or row's size changed by dragging its edge.
    TNotifyEvent OnColWidthsChanged;
    TNotifyEvent OnRowHeightsChanged;

    void Paint() override;
    void WndProc(TMessage& m) override;

protected:
    void CreateWnd() override;
    void BoundsChanged() override;
    void PaintWindow(HDC dc) override;
    virtual void DrawCell(int ACol, int ARow, RECT rect, TGridDrawState state);
    // What default drawing puts in a cell after its background.
    virtual void DrawCellText(int ACol, int ARow, RECT rect) {}
    virtual void ColumnMoved(int from, int to);
    virtual void RowMoved(int from, int to);
    void FocusCell(int c, int r);
    bool WantTabs() const override { return (Options & goTabs) != 0; }
    // Tab's step to the next cell (Shift+Tab the previous), row by row, round
    // from the last cell to the first.
    void TabToCell(bool backwards);
    int PaintedReach(bool cols) const;
    // Where the cells' own painting reaches, when they fill themselves.
    bool CellsReach(int& right, int& bottom) const;
    bool ClickEvents() const override { return false; }

private:
    int ColX(int c) const;
    int RowY(int r) const;
    int FixedWidth() const;
    int FixedHeight() const;
    int DataWidth() const;
    int DataHeight() const;
    void UpdateScrollBars();
    void MouseDown(TMouseButton b, TShiftState s, int x, int y) override;
    void MouseMove(TShiftState s, int x, int y) override;
    void MouseUp(TMouseButton b, TShiftState s, int x, int y) override;
    std::vector<int> colWidths_, rowHeights_;
    int fixedCols_ = 1, fixedRows_ = 1;
    int defaultColWidth_ = 64, defaultRowHeight_ = 24;
    int row_ = 1, col_ = 1, anchorRow_ = 1, anchorCol_ = 1;
    int topRow_ = 1, leftCol_ = 1;
    enum class Drag { None, Select, SizeCol, SizeRow, MoveCol, MoveRow } drag_ = Drag::None;
    int dragIndex_ = -1, dragStart_ = 0, dragSize_ = 0;
    std::unique_ptr<TScrollPeer> vscroll_, hscroll_;
};

class TStringGrid : public TDrawGrid {
public:
    explicit TStringGrid(TComponent* AOwner);
    AnsiString Cells(int ACol, int ARow) const;
    void SetCells(int ACol, int ARow, const AnsiString& s);
    TObject* Objects(int ACol, int ARow) const;
    void SetObjects(int ACol, int ARow, TObject* o);
    // With goEditing: a typed character, F2, Enter or a double click opens
    // the current cell in a box of its own; Enter or leaving the box keeps
    // the text, Esc drops it.
    void WndProc(TMessage& m) override;

protected:
    void DrawCellText(int ACol, int ARow, RECT rect) override;
    void ColumnMoved(int from, int to) override;
    void RowMoved(int from, int to) override;

private:
    void ShowEditor(const AnsiString& text, bool selectAll);
    void HideEditor(bool keep);
    std::map<std::pair<int, int>, std::pair<AnsiString, TObject*>> cells_;
    TEdit* editor_ = nullptr;
    int editCol_ = -1, editRow_ = -1;
};

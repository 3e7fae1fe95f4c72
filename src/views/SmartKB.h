// The keyboard wizard: the box that opens when the user types in a view and
// finds typed-code commands, indicators, pages and instruments.
#pragma once

#include "marketdata/MarketTypes.h"
#include "pages/ViewAttr.h"
#include "platform/Vcl.h"
#include "views/PinyinMatch.h"

class TXPEdit;

enum : int16_t { SKB_COMMAND = 0, SKB_INSTRUMENT = 1, SKB_INDICATOR = 2, SKB_PAGE = 3 };
enum : uint16_t { SKB_SHOW = 1, SKB_OPEN_PAGE = 2, SKB_RUN_COMMAND = 3 };

struct SmartKBRow {
    int16_t kind;
    int16_t index;
};

struct _op_rlt_ {
    uint16_t action = 0;
    uint16_t rowKind = 0;
    int32_t index = 0;
    VIEW_ATTR_15 view{VIEW_ATTR_15::Blank{}};
};

class TSmartKB : public TForm {
public:
    static constexpr int kMaxRows = 1024;
    static constexpr int kMaxInstruments = 512;

    explicit TSmartKB(TComponent* owner);
    ~TSmartKB() override;

    void LoadPinyinLevel2();
    // Fills the rows for the typed text; true when there is at least one.
    bool Search(const char* text);
    bool FindInstruments(const char* text);
    // Runs the search for the edit's text and shows the rows.
    void EditChanged(TObject* = nullptr);
    // The text of a row's cell as the grid shows it (GBK).
    AnsiString CellText(int col, int row) const;
    // Places the box inside the frame's bottom-right corner.
    void PlaceInFrame(HWND frame);

    int rowCount = 0;
    SmartKBRow rows[kMaxRows] = {};
    int instrumentCount = 0;
    NameTableEntry instruments[kMaxInstruments] = {};
    PinyinLevel2 level2;
    uint8_t accepted = 0;
    _op_rlt_ result;

    TXPEdit* Edit1;
    TDrawGrid* DrawGrid1;

private:
    void BuildControls();
    void AddRow(int16_t kind, int index);
    void FitColumns();
    void TakeSelectedRow();
    void EditKeyDown(TObject*, WORD& key, TShiftState shift);
    void GridKeyPress(TObject*, char& key);
    void GridDblClick(TObject*);
    void GridDrawCell(TObject*, int col, int row, RECT rect, TGridDrawState state);
};

// The one wizard of the main frame (null before CreateSmartKB).
extern TSmartKB* SmartKB;
// The main frame's keyboard hook: shows the wizard for the typed character
// with the active pane's view kind; true when a row was taken, whose result
// is then in result. An open instrument picker takes an instrument row
// itself and closes with OK.
bool ShowSmartKB(HWND frame, char typed, uint16_t viewKind, _op_rlt_& result);

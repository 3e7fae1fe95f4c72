// The reference lines of one indicator of a chart, typed into two grids of
// eight cells; OK replaces the indicator's lines.
#pragma once

#include <string>

#include "formula/KtIndex.h"
#include "platform/Vcl.h"

class TXPButton;
class TXPStringGrid;

class TIndexRefLineDlg : public TForm {
public:
    static constexpr int kRowsPerGrid = 8;

    TIndexRefLineDlg(CKtIndex* index, TComponent* owner);

    // The number at the start of a cell after any leading text; false when
    // there is none.
    static bool ParseCell(const std::string& cell, double* value, int* decimals);

    TXPStringGrid* StringGrid1;   // lines 1 to 8
    TXPStringGrid* StringGrid2;   // lines 9 to 16
    TXPButton* Button1;           // 确定
    TXPButton* Button2;           // 取消

    void Button1Click(TObject*);

private:
    TXPStringGrid* MakeGrid(int left, int firstNumber);
    void StringGrid1KeyDown(TObject*, WORD& key, TShiftState shift);

    CKtIndex* index_;
};

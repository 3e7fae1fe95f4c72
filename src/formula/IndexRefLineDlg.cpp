/*
 * Lets the user edit an indicator's reference lines as plain numbers in two numbered grids. The
 * constructor fills the grids from the indicator, and OK empties its list and rebuilds it from the
 * cells through ParseCell and AddRefLine. Until OK is pressed the indicator is unchanged, and it
 * must outlive the dialog.
 */
#include "formula/IndexRefLineDlg.h"

#include <cstdlib>

#include "controls/FormLayout.h"
#include "controls/XPButton.h"
#include "controls/XPStringGrid.h"
#include "formula/IndexDialogSupport.h"

namespace {

constexpr int kGridWidth = 146;
// Nine rows of 21 pixels, the header and eight lines, plus 4 give 193.
constexpr int kGridHeight = 9 * 21 + 4;
constexpr int kFormWidth = 2 * kGridWidth + 36;
constexpr size_t kCellBytes = 63;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

TIndexRefLineDlg::TIndexRefLineDlg(CKtIndex* index, TComponent* owner) : TForm(owner), index_(index)
{
    SetCaption(u8"参考线"_gbk);
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetBounds(0, 0, kFormWidth, kGridHeight + 62);
    StringGrid1 = MakeGrid(12, 1);
    StringGrid2 = MakeGrid(24 + kGridWidth, 1 + kRowsPerGrid);
    const int top = 12 + kGridHeight + 12;
    Button1 = Make<TXPButton>(this, kFormWidth - 192, top, 84, 26, u8"确定");
    Button1->Default = true;
    Button1->OnClick = Bind(this, &TIndexRefLineDlg::Button1Click);
    Button2 = Make<TXPButton>(this, kFormWidth - 96, top, 84, 26, u8"取消");
    Button2->Cancel = true;
    Button2->ModalResult = mrCancel;

    for (uint32_t i = 0; i < index_->refLineCount && i < uint32_t(2 * kRowsPerGrid); ++i) {
        // Line index 10 goes to the second grid, row 10 % 8 + 1 = 3, because row 0 is the header.
        TXPStringGrid* grid = i < kRowsPerGrid ? StringGrid1 : StringGrid2;
        grid->SetCells(1, int(i % kRowsPerGrid) + 1, FloatToStr(index_->refLines[i].value));
    }
}

TXPStringGrid* TIndexRefLineDlg::MakeGrid(int left, int firstNumber)
{
    auto* grid = Make<TXPStringGrid>(this, left, 12, kGridWidth, kGridHeight);
    grid->SetColCount(2);
    grid->SetRowCount(kRowsPerGrid + 1);
    grid->SetDefaultRowHeight(21);
    grid->ScrollBars = ssNone;
    grid->Options |= goEditing;
    SetGridHeader(grid, {{40, u8" 序号"}, {100, u8" 值"}});
    for (int r = 1; r <= kRowsPerGrid; ++r)
        grid->SetCells(0, r, RowNumberText(firstNumber + r - 1));
    grid->OnKeyDown = Bind(this, &TIndexRefLineDlg::StringGrid1KeyDown);
    return grid;
}

// Enter and Esc reach the dialog's buttons while a cell is being edited.
void TIndexRefLineDlg::StringGrid1KeyDown(TObject*, WORD& key, TShiftState)
{
    if (key != VK_RETURN && key != VK_ESCAPE)
        return;
    // Posted rather than sent, so the dialog handles the key after this handler has returned; the
    // zeroed key keeps the grid from acting on it as well.
    PostMessage(Handle(), WM_KEYDOWN, key, 0);
    key = 0;
}

bool TIndexRefLineDlg::ParseCell(const std::string& cell, double* value, int* decimals)
{
    const std::string text = cell.substr(0, kCellBytes);
    size_t start = 0;
    // Skips to the first character that can begin a number. "MA-12.50x" skips "MA", takes "-12.50"
    // and stops at "x", giving -12.5 with 2 decimals.
    while (start < text.size() && text[start] != '+' && text[start] != '-' && text[start] != '.' &&
           !IsDigit(text[start]))
        ++start;
    size_t end = start;
    bool point = false;
    for (; end < text.size(); ++end) {
        const char c = text[end];
        // A sign counts only as the first character, so "5-3" is read as 5.
        if (IsDigit(c) || ((c == '+' || c == '-') && end == start))
            continue;
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        break;
    }
    if (end == start)
        return false;
    const std::string number = text.substr(start, end - start);
    // Decimals are counted from the typed digits, so trailing zeros count: "12.50" has 2 and "12"
    // has 0.
    const size_t dot = number.find('.');
    *value = std::atof(number.c_str());
    *decimals = dot == std::string::npos ? 0 : int(number.size() - dot - 1);
    return true;
}

void TIndexRefLineDlg::Button1Click(TObject*)
{
    // The old lines go first, as AddRefLine appends. Cells without a number are passed over, so
    // the lines close up and may show in other rows next time.
    index_->refLineCount = 0;
    for (TXPStringGrid* grid : {StringGrid1, StringGrid2})
        for (int r = 1; r <= kRowsPerGrid; ++r) {
            double value = 0;
            int decimals = 0;
            if (ParseCell(grid->Cells(1, r), &value, &decimals))
                index_->AddRefLine(value, decimals);
        }
    SetModalResult(mrOk);
}

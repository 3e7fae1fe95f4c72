// The function picker of the formula editor: the built-in functions and the
// help entries by category, with the help text of the chosen one.
#pragma once

#include "formula/KtIndexFunctions.h"
#include "platform/Vcl.h"

class TXPButton;
class TXPListBox;
class TXPMemo;

class TIndexFunctionDlg : public TForm {
public:
    static constexpr int kCategoryCount = 11;

    explicit TIndexFunctionDlg(TComponent* owner);

    // Lists category c (0: all) unless it is the one shown.
    void FillList(int c);
    // Shows the entry selected in ListBox2 unless it is the one shown.
    void ShowEntry();
    // The chosen entry; zero while nothing is selected.
    const CKtIndexFuncEntry& Entry() const { return entry_; }

    TXPListBox* ListBox1;   // categories
    TXPListBox* ListBox2;   // entries, sorted
    TXPMemo* Memo1;         // help text
    TXPButton* Button1;     // 确定
    TXPButton* Button2;     // 取消

private:
    void BuildControls();
    void ListBox1Click(TObject*);
    void ListBox2Click(TObject*);
    void AddEntry(const CKtIndexFuncEntry& e);

    int category_ = -1;
    int entryIndex_ = -1;
    CKtIndexFuncEntry entry_;
};

/*
 * Lists formula functions by category beside their help text, so that one can be picked. Choosing
 * a category refills the entry list from the function table and then the help table; choosing an
 * entry looks it up again by the name at the front of its row and puts the result in entry_, which
 * the caller reads. category_ and entryIndex_ hold what is on show, so a repeated click does no
 * work. Both start at -1, which lets the constructor's first fill through.
 */
#include "formula/IndexFunctionDlg.h"

#include <cstring>

#include "controls/FormLayout.h"
#include "controls/XPButton.h"
#include "controls/XPListBox.h"
#include "controls/XPMemo.h"
#include "platform/Text.h"

namespace {

constexpr int kFormWidth = 560;
constexpr int kFormHeight = 400;
constexpr int kListTop = 10;
constexpr int kListHeight = 240;
constexpr int kNameColumn = 16;   // entry names are padded to this many bytes
constexpr size_t kItemBytes = 63;

const char8_t* const kCategories[TIndexFunctionDlg::kCategoryCount] = {
    u8"全部", u8"行情", u8"算术", u8"数学", u8"绘图", u8"时间", u8"逻辑", u8"统计", u8"引用", u8"运算符", u8"其它",
};

} // namespace

TIndexFunctionDlg::TIndexFunctionDlg(TComponent* owner) : TForm(owner)
{
    std::memset(&entry_, 0, sizeof entry_);
    BuildControls();
    ListBox1->SetItemIndex(0);
    FillList(0);
}

void TIndexFunctionDlg::BuildControls()
{
    SetCaption(u8"指标函数"_gbk);
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetBounds(0, 0, kFormWidth, kFormHeight);
    ListBox1 = Make<TXPListBox>(this, 10, kListTop, 90, kListHeight);
    for (const char8_t* c : kCategories)
        ListBox1->Items()->Add(GbkLiteral(c));
    ListBox2 = Make<TXPListBox>(this, 108, kListTop, kFormWidth - 118, kListHeight);
    ListBox2->SetSorted(true);
    // The names are padded to one column: a fixed-pitch face keeps it straight.
    ListBox2->Font()->SetName("Courier New");
    Memo1 = Make<TXPMemo>(this, 10, kListTop + kListHeight + 8, kFormWidth - 20, 96);
    Memo1->SetReadOnly(true);
    Memo1->ScrollBars = ssVertical;
    Button1 = Make<TXPButton>(this, kFormWidth - 180, kFormHeight - 36, 80, 26, u8"确定");
    Button1->Default = true;
    Button1->ModalResult = mrOk;
    Button2 = Make<TXPButton>(this, kFormWidth - 90, kFormHeight - 36, 80, 26, u8"取消");
    Button2->Cancel = true;
    Button2->ModalResult = mrCancel;

    ListBox1->OnClick = Bind(this, &TIndexFunctionDlg::ListBox1Click);
    ListBox2->OnClick = Bind(this, &TIndexFunctionDlg::ListBox2Click);
}

void TIndexFunctionDlg::ListBox1Click(TObject*)
{
    if (ListBox1->ItemIndex() >= 0)
        FillList(ListBox1->ItemIndex());
}

void TIndexFunctionDlg::ListBox2Click(TObject*) { ShowEntry(); }

void TIndexFunctionDlg::AddEntry(const CKtIndexFuncEntry& e)
{
    if (category_ != 0 && e.category != category_)
        return;
    std::string item = e.name;
    // The blanks also serve ShowEntry, which reads the name back from the row up to the first
    // blank: "MA" gets 14 blanks here and comes back as "MA".
    if (item.size() < kNameColumn)
        item.append(kNameColumn - item.size(), ' ');
    const char* lineEnd = std::strchr(e.help, '\n');
    item.append(e.help, lineEnd ? size_t(lineEnd - e.help) : std::strlen(e.help));
    // Cut at the item's limit, never inside a double-byte character.
    ListBox2->Items()->Add(CutGbk(item, kItemBytes));
}

void TIndexFunctionDlg::FillList(int c)
{
    if (c == category_)
        return;
    category_ = c;
    ListBox2->Clear();
    // Row 0 of the new list is not the entry that row 0 was before; without this reset ShowEntry
    // could take it for the one already shown.
    entryIndex_ = -1;
    std::memset(&entry_, 0, sizeof entry_);
    Memo1->Clear();
    CKtIndexFuncEntry e;
    for (int i = 0; GetFunctionEntry(unsigned(i), &e); ++i)
        AddEntry(e);
    for (int i = 0; GetHelpEntry(unsigned(i), &e); ++i)
        AddEntry(e);
    if (ListBox2->Count() > 0) {
        ListBox2->SetItemIndex(0);
        ShowEntry();
    }
}

void TIndexFunctionDlg::ShowEntry()
{
    const int index = ListBox2->ItemIndex();
    if (index == entryIndex_)
        return;
    entryIndex_ = index;
    // Cleared first, so that with no row selected the caller reads a zero entry and the help box
    // does not keep the previous text.
    std::memset(&entry_, 0, sizeof entry_);
    Memo1->Clear();
    if (index < 0)
        return;
    std::string name = ListBox2->Items()->Strings(index).substr(0, 15);
    name = name.substr(0, name.find(' '));
    // The help table is asked only when the function table does not know the name.
    if (FindFunctionEntry(name.c_str(), &entry_) || FindHelpEntry(name.c_str(), &entry_))
        Memo1->Lines()->SetText(entry_.help);
}

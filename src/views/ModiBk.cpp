/*
 * Edits a block's name and members in working copies and reads the shared BlockTable without
 * writing to it. LoadBlock fills the copies, the tree selection and the typed code drive
 * SearchCandidates, and the add, remove and move handlers change the member list. The vector
 * members matches ListBox1 row for row, as candidates matches ListBox2, so a change to one side
 * must be made to the other. OkClick checks the result, then sets accepted and closes the form.
 */
#include "views/ModiBk.h"

#include "controls/FormLayout.h"
#include "controls/XPButton.h"
#include "controls/XPEdit.h"
#include "controls/XPListBox.h"
#include "controls/XPTreeView.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "platform/MessageBox.h"
#include "views/BlockPickTree.h"
#include "views/SelectionMoves.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace {

constexpr int kMargin = 8;
constexpr int kColumnWidth = 104; // an instrument name of 16 characters
constexpr int kMemberColumns = 2, kCandidateColumns = 3;
constexpr int kListWidth = kMemberColumns * kColumnWidth;
constexpr int kListHeight = 300;
constexpr int kMiddleWidth = 84;
constexpr int kTreeWidth = kCandidateColumns * kColumnWidth;
constexpr int kButtonHeight = 24;
constexpr size_t kSearchLimit = 7;
// Counted in bytes: 15 bytes hold seven double-byte characters and one letter.
constexpr size_t kNameLimit = 15;

// Letters in upper case; the second byte of a double-byte character is no letter.
std::string Upper(const char* s)
{
    std::string out = s;
    for (size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        // A GBK second byte can fall in the range of 'a' to 'z', so the pair is stepped over
        // whole; for the bytes 0x81 0x61, i moves to the second and the loop then passes it.
        // Changing that byte would turn the character into another one. A lead byte at the very
        // end has no partner and stays as it is.
        if (c >= 0x81 && i + 1 < out.size())
            ++i;
        else if (c >= 'a' && c <= 'z')
            out[i] = static_cast<char>(c - 32);
    }
    return out;
}

} // namespace


TModiBk::TModiBk(TComponent* owner) : TForm(owner)
{
    // Room for the full limit at once, so adding members up to it does not reallocate.
    members.reserve(kMaxBlockMembers);
    level2.Load();
    // The tree must exist before it is filled, and level2 is loaded earlier because a search hands
    // it to MatchPinyin.
    BuildControls();
    FillBlockPickTree(XPTreeView1);
}

void TModiBk::BuildControls()
{
    SetCaption(u8"编辑板块股"_gbk);
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    // The x positions follow from the column widths: the member list is 2 * 104 = 208 wide, so the
    // buttons start at 16 + 208 = 224, the right column at 224 + 84 + 8 = 316, and the form is 316
    // + 312 + 8 = 636 wide.
    const int middle = kMargin * 2 + kListWidth;
    const int right = middle + kMiddleWidth + kMargin;
    Make<TLabel>(this, kMargin, 12, 64, 16, u8"板块名称:");
    Edit1 = Make<TXPEdit>(this, kMargin + 66, 9, kListWidth - 66, 22);
    Edit1->SetMaxLength(static_cast<int>(kNameLimit));
    ListBox1 = Make<TXPListBox>(this, kMargin, 38, kListWidth, kListHeight);
    ListBox1->SetMultiSelect(true);
    ListBox1->SetItemHeight(12);
    ListBox1->SetColumns(kMemberColumns);
    ListBox1->SetHint(u8"已选商品"_gbk);

    int y = 60;
    // Stacks the buttons by moving y on after each one: 60, 90, then 132 because the gap of 18
    // starts a new group, then 162, 204 and 234.
    auto button = [&](const char8_t* caption, int gap = 6) {
        TXPButton* b = Make<TXPButton>(this, middle, y, kMiddleWidth, kButtonHeight, caption);
        y += kButtonHeight + gap;
        return b;
    };
    Button2 = button(u8"添加 <-");
    Button3 = button(u8"删除 ->", 18);
    Button1 = button(u8"全选 <-");
    Button4 = button(u8"全清 ->", 18);
    Button7 = button(u8"上移");
    Button8 = button(u8"下移");

    Make<TLabel>(this, right, 12, kTreeWidth, 16, u8"选择板块:");
    XPTreeView1 = Make<TXPTreeView>(this, right, 30, kTreeWidth, 150);
    XPTreeView1->ReadOnly = true;
    Make<TLabel>(this, right, 186, kTreeWidth, 16, u8"选择品种(可多选):");
    ListBox2 = Make<TXPListBox>(this, right, 204, kTreeWidth, 104);
    ListBox2->SetMultiSelect(true);
    ListBox2->SetColumns(kCandidateColumns);
    ListBox2->SetHint(u8"待选商品"_gbk);
    Make<TLabel>(this, right, 316, 64, 16, u8"商品代码:");
    Edit2 = Make<TXPEdit>(this, right + 66, 313, kTreeWidth - 66, 22);
    Edit2->SetMaxLength(6);
    Edit2->SetHint(u8"键入代码"_gbk);

    const int width = right + kTreeWidth + kMargin;
    const int buttonTop = 38 + kListHeight + 10;
    Button6 = Make<TXPButton>(this, width - kMargin - 75, buttonTop, 75, kButtonHeight, u8"取消");
    Button6->Cancel = true;
    Button6->ModalResult = mrCancel;
    Button5 = Make<TXPButton>(this, Button6->Left() - 83, buttonTop, 75, kButtonHeight, u8"确定");
    // This button gets no ModalResult, unlike Cancel, because OkClick may refuse and must then
    // keep the form open.
    Button5->Default = true;
    SetClientWidth(width);
    SetClientHeight(buttonTop + kButtonHeight + kMargin);
    SetActiveControl(Edit2);

    XPTreeView1->OnChange = Bind(this, &TModiBk::TreeChange);
    XPTreeView1->OnDblClick = Bind(this, &TModiBk::TreeDblClick);
    Edit2->OnChange = Bind(this, &TModiBk::CodeChanged);
    Edit2->OnKeyDown = Bind(this, &TModiBk::CodeKeyDown);
    ListBox2->OnDblClick = Bind(this, &TModiBk::AddSelectedClick);
    ListBox1->OnDblClick = Bind(this, &TModiBk::RemoveSelectedClick);
    Button2->OnClick = Bind(this, &TModiBk::AddSelectedClick);
    Button1->OnClick = Bind(this, &TModiBk::AddAllClick);
    Button3->OnClick = Bind(this, &TModiBk::RemoveSelectedClick);
    Button4->OnClick = Bind(this, &TModiBk::RemoveAllClick);
    Button7->OnClick = [this](TObject*) { MoveClick(true); };
    Button8->OnClick = [this](TObject*) { MoveClick(false); };
    Button5->OnClick = Bind(this, &TModiBk::OkClick);
}

void TModiBk::LoadBlock(int index)
{
    members.clear();
    if (index < 0 || index >= BlockCount) {
        // BlockCount is one past the last entry, so for a new block the name check in OkClick
        // skips no entry as its own.
        blockIndex = static_cast<uint16_t>(BlockCount);
        std::strcpy(name, u8"新板块"_gbk.c_str());
        kind = BLOCK_USER;
    } else {
        const BlockRecord& b = BlockTable[index];
        blockIndex = static_cast<uint16_t>(index);
        std::memcpy(name, b.name, sizeof name);
        // Ends the text even if the record's name fills its whole array.
        name[sizeof name - 1] = 0;
        kind = b.kind;
        for (int i = 0; i < b.memberCount; ++i)
            if (GetCodeRecord(b.members[i].Stk())) // only members that resolve, so rows and members agree
                members.push_back(b.members[i]);
    }
    Edit1->SetText(name);
    ListMembers();
}

void TModiBk::ListMembers()
{
    ListBox1->Clear();
    for (const BLKSTKPTR& m : members) {
        NameTableEntry* e = GetCodeRecord(m.Stk());
        // An entry that does not resolve still gets an empty row; leaving it out would shift the
        // later rows against members.
        ListBox1->Items()->Add(e ? e->name : "");
    }
}

void TModiBk::TreeChange(TObject*, TTreeNode*)
{
    // A newly selected node shows its whole list; text still standing in Edit2 is not applied
    // until it changes.
    SearchCandidates("");
}

void TModiBk::TreeDblClick(TObject*)
{
    TTreeNode* node = XPTreeView1->Selected();
    // Acts on a group node alone: one that stands for no block and has children. It is opened and
    // its first child selected.
    if (!node || BlockOfNode(node) || !node->HasChildren())
        return;
    node->Expand(false);
    XPTreeView1->SetSelected(node->GetFirstChild());
}

void TModiBk::SearchCandidates(const char* text)
{
    // Both are emptied before the node is tested, so a node without a block leaves no old
    // candidates to add.
    ListBox2->Clear();
    candidates.clear();
    const BlockRecord* b = BlockOfNode(XPTreeView1->Selected());
    if (!b)
        return;
    for (int i = 0; i < b->memberCount; ++i) {
        const STKPTR p = b->members[i].Stk();
        NameTableEntry* e = GetCodeRecord(p);
        if (!e)
            continue;
        // An empty text lets every resolved member through. Otherwise one hit is enough: the start
        // of the code, of the name or of the trade code, or a pinyin match. An instrument without
        // a trade code is judged by the other three.
        if (*text) {
            TradeCodeEntry* trade = GetTradeCode(p);
            const bool hit = IsPrefixNoCase(e->code, text) || IsPrefixNoCase(e->name, text) ||
                             (trade && IsPrefixNoCase(trade->code, text)) || MatchPinyin(e->name, text, level2);
            if (!hit)
                continue;
        }
        // Added together, so row i of ListBox2 is candidates[i], which AddSelectedClick relies on.
        candidates.push_back(b->members[i]);
        ListBox2->Items()->Add(e->name);
    }
    // With no hit the focus goes back to the code field for retyping. The tests on CanFocus and
    // Visible matter because a search can also run before the form is shown.
    if (!candidates.empty())
        ListBox2->SetItemIndex(0);
    else if (*text && Edit2->CanFocus() && Visible())
        Edit2->SetFocus();
}

void TModiBk::CodeChanged(TObject*)
{
    SearchCandidates(Edit2->Text().substr(0, kSearchLimit).c_str());
}

void TModiBk::CodeKeyDown(TObject*, WORD& key, TShiftState)
{
    // Enter adds a candidate when the search has narrowed the list to exactly one; with more, the
    // choice is left to the list.
    if (key != VK_RETURN || candidates.size() != 1)
        return;
    AddCandidate(0);
    Edit2->Clear();
    key = 0;
}

bool TModiBk::AddCandidate(int i)
{
    // Refuses a bad index, a full list, an instrument that is already a member and one that does
    // not resolve, each without a message.
    if (i < 0 || i >= static_cast<int>(candidates.size()) || members.size() >= kMaxBlockMembers)
        return false;
    const BLKSTKPTR c = candidates[i];
    // Duplicates are found by market and index; order is left out because it gives the place in a
    // list, not the instrument.
    for (const BLKSTKPTR& m : members)
        if (m.market == c.market && m.index == c.index)
            return false;
    NameTableEntry* e = GetCodeRecord(c.Stk());
    if (!e)
        return false;
    members.push_back(c);
    ListBox1->Items()->Add(e->name);
    return true;
}

void TModiBk::AddSelectedClick(TObject*)
{
    for (int i = 0; i < ListBox2->Count(); ++i)
        if (ListBox2->Selected(i)) {
            // The result is not looked at: a refused row is deselected like an added one, and the
            // loop goes on.
            AddCandidate(i);
            ListBox2->SetSelected(i, false);
        }
}

void TModiBk::AddAllClick(TObject*)
{
    for (int i = 0; i < static_cast<int>(candidates.size()); ++i)
        AddCandidate(i);
}

void TModiBk::RemoveSelectedClick(TObject*)
{
    // Runs from the end because a deletion shifts the rows after it. With rows 1 and 3 selected, 3
    // goes first and 1 keeps its index; upwards, removing 1 would turn 3 into 2.
    for (int i = ListBox1->Count() - 1; i >= 0; --i)
        if (ListBox1->Selected(i)) {
            members.erase(members.begin() + i);
            ListBox1->Items()->Delete(i);
        }
}

void TModiBk::RemoveAllClick(TObject*)
{
    members.clear();
    ListBox1->Clear();
}

void TModiBk::MoveClick(bool up)
{
    // The callback makes the same swap in members for two exchanged rows, which keeps both in
    // step.
    MoveSelectedRows(ListBox1, static_cast<int>(members.size()), up,
                     [this](int a, int b) { std::swap(members[a], members[b]); });
}

void TModiBk::OkClick(TObject*)
{
    if (members.empty()) {
        ShowBox(Handle(), u8"请先选择商品。  "_gbk, u8"警告", MB_ICONWARNING | MB_TOPMOST);
        return;
    }
    const std::string text = Edit1->Text().substr(0, kNameLimit);
    // Zeroes the whole array first, so a shorter name leaves no tail of the earlier one.
    std::memset(name, 0, sizeof name);
    std::memcpy(name, text.data(), text.size());
    // Numbers the members from 0 in list order, replacing the order values they brought from their
    // source blocks.
    for (size_t i = 0; i < members.size(); ++i)
        members[i].order = static_cast<uint16_t>(i);
    const std::string upper = Upper(name);
    for (int i = 0; i < BlockCount; ++i) {
        const BlockRecord& b = BlockTable[i];
        // The block's own entry is passed over so that it can keep its name, and so are unused
        // slots. The comparison ignores case: "abc" clashes with an existing "ABC".
        if (i == blockIndex || !b.inUse || Upper(b.name) != upper)
            continue;
        char message[128];
        std::snprintf(message, sizeof message, u8"板块“%s”已存在，请使用其它的板块名称。  "_gbk.c_str(), name);
        ShowBox(Handle(), message, u8"警告", MB_ICONWARNING | MB_TOPMOST);
        return;
    }
    // Reached after all checks; the refusals above return with accepted still 0 and the form open.
    accepted = 1;
    SetModalResult(mrOk);
}

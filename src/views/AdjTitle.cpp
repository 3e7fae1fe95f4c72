/*
 * Lets the user pick, order, size and name the columns of quote tables, one tab per set.
 * SelectColumnSet must run first: it fills sets from the caller's table and ConfigureMgr, then
 * TabChange points current at the shown set and FillLists rebuilds both lists. The click handlers
 * change current and the list boxes side by side, so row i of ListBox1 stays entry i of ids and
 * widths. filling_ is up while code sets the edit fields, so their change handlers don't take that
 * for typing. OkClick stores the names, then copies the sets into the table.
 */
#include "views/AdjTitle.h"

#include "controls/FormLayout.h"
#include "controls/XPButton.h"
#include "controls/XPEdit.h"
#include "controls/XPListBox.h"
#include "controls/XPTabControl.h"
#include "controls/XPUpDown.h"
#include "foundation/ConfigureMgr.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "views/SelectionMoves.h"

#include <algorithm>
#include <vector>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kSettingKind = 0;
// Ids run from 0 to 87; FillLists tries each of them for the available list.
constexpr int kColumnIds = 88;
constexpr int kNewWidth = 8;
constexpr int kMaxWidth = 20;
constexpr int kMaxFixed = 5;
// Counted from 0, so this is the eighth tab, whose section is "TableDef8".
constexpr int kSpecialTab = 7;
constexpr int kFormWidth = 470;
constexpr int kTabHeight = 360;
constexpr int kListWidth = 150;
constexpr int kListHeight = 220;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 24;
constexpr const char8_t* kDefaultName = u8"未命名";

struct SpecialTitle {
    int id;
    const char8_t* title;
};
// Titles that differ on the special tab; an id not listed here keeps its ColumnTitle.
constexpr SpecialTitle kSet7Titles[] = {{2, u8"前均"}, {6, u8"现价"}, {59, u8"订货量"}, {24, u8"现量"}, {27, u8"均价"}, {30, u8"订货差"}};

// A long name loses whole characters only: a half one would show as another.
void SetSetName(ColumnSetEdit& s, const std::string& name)
{
    // Clearing all 16 bytes and copying at most 15 keeps the name terminated. Eight two-byte
    // characters would need 16, so seven of them stay.
    std::memset(s.name, 0, sizeof s.name);
    const std::string cut = CutGbk(name, sizeof s.name - 1);
    std::memcpy(s.name, cut.data(), cut.size());
}

// atoi's reading, with a fallback for text that holds no number.
int ReadInt(const std::string& text, int fallback)
{
    const char* p = text.c_str();
    while (*p == ' ')
        ++p;
    // A sign counts only with a digit right after it: " 12" gives 12, while "", "-" and "abc" give
    // the fallback. Reading p[1] stays inside the string, since p[0] is then a sign and not the
    // terminator.
    if (!((*p >= '0' && *p <= '9') || ((*p == '-' || *p == '+') && p[1] >= '0' && p[1] <= '9')))
        return fallback;
    return std::atoi(p);
}

} // namespace

AnsiString TAdjTitle::Title(int id, int tab)
{
    if (tab == kSpecialTab)
        for (const SpecialTitle& s : kSet7Titles)
            if (s.id == id)
                return GbkLiteral(s.title);
    return ColumnTitle(id);
}

// Filters just the available list. A set that already holds another id keeps it and still shows it
// as chosen.
bool TAdjTitle::OfferedInOptionMode(int id)
{
    return (id >= 0 && id <= 12) || id == 20 || (id >= 24 && id <= 33) || id == 39 || id == 40 || id == 45 ||
           (id >= 59 && id <= 61) || (id >= 74 && id <= 87);
}

TAdjTitle::TAdjTitle(TComponent* owner) : TForm(owner)
{
    BuildControls();
}

void TAdjTitle::BuildControls()
{
    SetCaption(u8"编辑栏目"_gbk);
    SetBorderStyle(bsDialog);
    SetBorderIcons(biSystemMenu);
    SetPosition(poScreenCenter);
    SetClientWidth(kFormWidth);
    XPTabControl1 = Make<TXPTabControl>(this, 8, 8, kFormWidth - 16, kTabHeight);
    // The controls sit on a plain page inside the tabs, which paint only themselves.
    const RECT area = XPTabControl1->DisplayRect();
    TPanel* tabs = Make<TPanel>(XPTabControl1, area.left, area.top, area.right - area.left, area.bottom - area.top);
    tabs->BevelOuter = bvNone;
    const int top = 10;
    Label9 = Make<TLabel>(tabs, 10, top + 3, 64, 16, u8"方案名称:");
    Edit4 = Make<TXPEdit>(tabs, 78, top, 120, 22);
    Edit4->SetMaxLength(8);
    const int listTop = top + 50;
    Make<TLabel>(tabs, 10, listTop - 18, 80, 16, u8"已选栏目:");
    ListBox1 = Make<TXPListBox>(tabs, 10, listTop, kListWidth, kListHeight);
    ListBox1->SetMultiSelect(true);
    const int right = tabs->Width() - 10 - kListWidth;
    Make<TLabel>(tabs, right, listTop - 18, 80, 16, u8"可选栏目:");
    ListBox2 = Make<TXPListBox>(tabs, right, listTop, kListWidth, kListHeight);
    ListBox2->SetMultiSelect(true);
    // Centres the buttons in the gap between the lists. On a page 450 wide, right is 290, the gap
    // runs from 160 to 290, and the buttons start at 160 + 55 / 2 = 187.
    const int middle = 10 + kListWidth + (right - 10 - kListWidth - kButtonWidth) / 2;
    int y = listTop + 20;
    // Captures y by reference, so each call places a button and moves y on for the next: the tops
    // come out at 80, 112, 160 and 192, the wider gap parting add and remove from the two move
    // buttons.
    auto button = [&](const char8_t* caption, int gap) {
        TXPButton* b = Make<TXPButton>(tabs, middle, y, kButtonWidth, kButtonHeight, caption);
        y += kButtonHeight + gap;
        return b;
    };
    Button3 = button(u8"添加 <-", 8);
    Button4 = button(u8"删除 ->", 24);
    Button7 = button(u8"上移", 8);
    Button8 = button(u8"下移", 8);
    const int editTop = listTop + kListHeight + 10;
    Make<TLabel>(tabs, 10, editTop + 3, 170, 16, u8"所选栏宽度（数字位数）:");
    Edit1 = Make<TXPEdit>(tabs, 184, editTop, 36, 22);
    Edit1->SetMaxLength(2);
    Edit1->SetNumbersOnly(true);
    UpDown1 = Make<TXPUpDown>(tabs, 220, editTop, 16, 22);
    UpDown1->Min = 1;
    // The same range, 1 to kMaxWidth, that WidthChanged enforces on typed text; change both
    // together.
    UpDown1->Max = kMaxWidth;
    UpDown1->SetAssociate(Edit1);
    Make<TLabel>(tabs, 258, editTop + 3, 110, 16, u8"固定栏目的数量:");
    Edit2 = Make<TXPEdit>(tabs, 368, editTop, 36, 22);
    Edit2->SetNumbersOnly(true);
    UpDown2 = Make<TXPUpDown>(tabs, 404, editTop, 16, 22);
    UpDown2->Min = 0;
    UpDown2->Max = kMaxFixed;
    UpDown2->SetAssociate(Edit2);

    const int bottom = 8 + kTabHeight + 10;
    XPButton5 = Make<TXPButton>(this, 8, bottom, 100, kButtonHeight, u8"恢复为初始值");
    Make<TLabel>(this, 8, bottom + kButtonHeight + 8, 280, 16, u8"注：修改栏目请同时修改对应栏目宽度。");
    Button2 = Make<TXPButton>(this, kFormWidth - 8 - kButtonWidth, bottom, kButtonWidth, kButtonHeight, u8"取消");
    Button2->Cancel = true;
    Button2->ModalResult = mrCancel;
    // Has no ModalResult, unlike the cancel button: OkClick sets mrOk itself, and only after the
    // names are saved.
    Button5 = Make<TXPButton>(this, Button2->Left() - 8 - kButtonWidth, bottom, kButtonWidth, kButtonHeight, u8"确定");
    Button5->Default = true;
    SetClientHeight(bottom + kButtonHeight + 32);

    XPTabControl1->OnChange = Bind(this, &TAdjTitle::TabChange);
    Button3->OnClick = Bind(this, &TAdjTitle::AddClick);
    ListBox2->OnDblClick = Bind(this, &TAdjTitle::AddClick);
    Button4->OnClick = Bind(this, &TAdjTitle::RemoveClick);
    ListBox1->OnDblClick = Bind(this, &TAdjTitle::RemoveClick);
    Button7->OnClick = [this](TObject*) { MoveClick(true); };
    Button8->OnClick = [this](TObject*) { MoveClick(false); };
    ListBox1->OnClick = [this](TObject*) { ShowWidth(ListBox1->ItemIndex()); };
    Edit1->OnChange = Bind(this, &TAdjTitle::WidthChanged);
    Edit2->OnChange = Bind(this, &TAdjTitle::FixedChanged);
    Edit4->OnChange = Bind(this, &TAdjTitle::NameChanged);
    XPButton5->OnClick = Bind(this, &TAdjTitle::RestoreClick);
    Button5->OnClick = Bind(this, &TAdjTitle::OkClick);
}

// Set 0 is stored under "TableDef1", set 1 under "TableDef2"; option mode has one section,
// whatever the set.
std::string TAdjTitle::Section(int set) const
{
    return mode == mdOption ? std::string("OpCTableDef") : "TableDef" + std::to_string(set + 1);
}

void TAdjTitle::SelectColumnSet(int index, int newMode, ColumnSetTableType& source)
{
    // Must come before the loop, because SetCount and Section both depend on mode.
    mode = newMode;
    table = &source;
    Label9->SetVisible(mode == mdQuoteTables);
    Edit4->SetVisible(mode == mdQuoteTables);
    ConfigureMgr* cfg = ConfigureMgr::Instance();
    XPTabControl1->Tabs()->Clear();
    for (int k = 0; k < SetCount(); ++k) {
        ColumnSetEdit& s = sets[k];
        // The bound keeps the copies below inside ids and widths when the source holds a count out
        // of range.
        s.count = std::clamp(source.counts[k], 0, kMaxSetColumns);
        s.fixed = source.fixed[k];
        // Entries from count on hold -1; RemoveClick puts that back in each entry it frees.
        std::fill(std::begin(s.ids), std::end(s.ids), -1);
        std::fill(std::begin(s.widths), std::end(s.widths), -1);
        std::copy(source.ids[k], source.ids[k] + s.count, s.ids);
        std::copy(source.widths[k], source.widths[k] + s.count, s.widths);
        SetSetName(s, cfg->GetString(kSettingKind, Section(k), "Name", GbkLiteral(kDefaultName)));
        XPTabControl1->Tabs()->Add(s.name);
    }
    tab_ = std::clamp(index, 0, SetCount() - 1);
    XPTabControl1->SetTabIndex(tab_);
    // Called directly, so that current and the lists are filled even if setting the index raised
    // no change event.
    TabChange();
}

void TAdjTitle::TabChange(TObject*)
{
    tab_ = std::clamp(XPTabControl1->TabIndex(), 0, SetCount() - 1);
    current = &sets[tab_];
    filling_ = true;
    Edit4->SetText(current->name);
    UpDown2->SetPosition(current->fixed);
    // The flag is a plain bool and doesn't nest, so it is lowered here and FillLists raises and
    // lowers it for itself.
    filling_ = false;
    FillLists();
}

void TAdjTitle::FillLists()
{
    filling_ = true;
    ListBox1->Clear();
    for (int i = 0; i < current->count; ++i)
        ListBox1->Items()->Add(Title(current->ids[i], tab_));
    if (current->count > 0)
        ListBox1->SetSelected(0, true), ListBox1->SetItemIndex(0);
    ListBox2->Clear();
    for (int id = 0; id < kColumnIds; ++id) {
        // Chosen ids are left out, so a column can't be added to the set a second time.
        if (std::find(current->ids, current->ids + current->count, id) != current->ids + current->count)
            continue;
        if (mode == mdOption && !OfferedInOptionMode(id))
            continue;
        // The row carries its id in the object pointer, which AddClick reads back. Id 0 becomes a
        // null pointer and is a real column, so null must not be read as "no id".
        ListBox2->Items()->AddObject(Title(id, tab_), reinterpret_cast<TObject*>(static_cast<intptr_t>(id)));
    }
    if (ListBox2->Count() > 0)
        ListBox2->SetItemIndex(0);
    filling_ = false;
    ShowWidth(0);
}

void TAdjTitle::ShowWidth(int column)
{
    // ItemIndex is -1 when no row is current, and an empty set has no column 0; the width field
    // then keeps its text.
    if (!current || column < 0 || column >= current->count)
        return;
    filling_ = true;
    UpDown1->SetPosition(current->widths[column]);
    filling_ = false;
}

// Appends the selected columns to the set in list order. Nothing is deleted from ListBox2 during
// the first loop, so the row numbers in rows stay valid for Objects and Strings.
void TAdjTitle::AddClick(TObject*)
{
    const std::vector<int> rows = SelectedRows(ListBox2);
    std::vector<int> taken;
    for (int row : rows) {
        if (current->count >= kMaxSetColumns) {
            MessageBeep(0);
            break;
        }
        const int id = static_cast<int>(reinterpret_cast<intptr_t>(ListBox2->Items()->Objects(row)));
        current->ids[current->count] = id;
        current->widths[current->count] = kNewWidth;
        ++current->count;
        ListBox1->Items()->Add(ListBox2->Items()->Strings(row));
        taken.push_back(row);
    }
    ListBox2->ClearSelection();
    // Deletes from the bottom up, so that a deletion doesn't shift rows still to go. With rows 2,
    // 5 and 7 selected and room for two, 5 and then 2 go, and old row 7 is selected again as row
    // 5.
    for (auto it = taken.rbegin(); it != taken.rend(); ++it)
        ListBox2->Items()->Delete(*it);
    // Items left behind by a full set stay selected; the taken ones all stood above them.
    for (int row : rows)
        if (std::find(taken.begin(), taken.end(), row) == taken.end())
            ListBox2->SetSelected(row - static_cast<int>(taken.size()), true);
    ListBox1->ClearSelection();
    if (ListBox1->Count() > 0) {
        ListBox1->SetSelected(ListBox1->Count() - 1, true);
        // WidthChanged writes to the ItemIndex row, so a width typed next goes to the last column.
        ListBox1->SetItemIndex(ListBox1->Count() - 1);
    }
}

void TAdjTitle::RemoveClick(TObject*)
{
    const std::vector<int> rows = SelectedRows(ListBox1);
    // Copies titles and ids across first, while rows and ids still match. The columns join the end
    // of the available list and return to id order when FillLists next runs.
    for (int row : rows) {
        if (row >= current->count)
            break;
        ListBox2->Items()->AddObject(ListBox1->Items()->Strings(row),
                                     reinterpret_cast<TObject*>(static_cast<intptr_t>(current->ids[row])));
    }
    ListBox1->ClearSelection();
    // Goes backwards so the remaining row numbers hold. Removing rows 1 and 3 from ids 0,9,1,3,6
    // leaves 0,9,1,6 and then 0,1,6. Widths shift by the same steps to stay paired with their ids.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const int i = *it;
        if (i >= current->count)
            continue;
        std::copy(current->ids + i + 1, current->ids + current->count, current->ids + i);
        std::copy(current->widths + i + 1, current->widths + current->count, current->widths + i);
        --current->count;
        current->ids[current->count] = -1;
        current->widths[current->count] = -1;
        ListBox1->Items()->Delete(i);
    }
}

void TAdjTitle::MoveClick(bool up)
{
    // The callback swaps id and width together for the two rows it is given; swapping one alone
    // would hand a column its neighbour's width.
    MoveSelectedRows(ListBox1, current->count, up, [this](int a, int b) {
        std::swap(current->ids[a], current->ids[b]);
        std::swap(current->widths[a], current->widths[b]);
    });
}

void TAdjTitle::WidthChanged(TObject*)
{
    if (filling_ || !current)
        return;
    const int column = ListBox1->ItemIndex();
    if (column < 0 || column >= current->count)
        return;
    // Text without a number gives 9, so emptying the field puts 9 there at once; "25" becomes 20
    // and "0" becomes 1.
    int v = ReadInt(Edit1->Text(), 9);
    v = std::min(v, kMaxWidth);
    if (v <= 0)
        v = 1;
    current->widths[column] = v;
    // Writing the corrected text back would otherwise call this handler again.
    filling_ = true;
    Edit1->SetText(std::to_string(v));
    filling_ = false;
}

void TAdjTitle::FixedChanged(TObject*)
{
    if (filling_ || !current)
        return;
    // An empty field counts as 0, and "12" is cut to 5.
    const int v = std::clamp(ReadInt(Edit2->Text(), 0), 0, kMaxFixed);
    current->fixed = v;
    filling_ = true;
    Edit2->SetText(std::to_string(v));
    filling_ = false;
}

void TAdjTitle::NameChanged(TObject*)
{
    // An emptied field is ignored, so the set keeps its last name that wasn't empty.
    if (filling_ || !current || Edit4->Text().empty())
        return;
    SetSetName(*current, Edit4->Text());
    XPTabControl1->Tabs()->SetStrings(tab_, current->name);
    XPTabControl1->Invalidate();
}

// Resets each set of the mode, not just the shown tab. It changes only the working copy, so
// cancelling still leaves the caller's table as it was.
void TAdjTitle::RestoreClick(TObject*)
{
    ConfigureMgr* cfg = ConfigureMgr::Instance();
    const bool option = mode == mdOption;
    for (int k = 0; k < SetCount(); ++k) {
        ColumnSetEdit& s = sets[k];
        const std::string section = Section(k);
        // The fallback count must agree with the fallback lists below: 16 goes with the 16 ids and
        // 16 widths spelled out there.
        s.count = std::clamp(cfg->GetInt(kSettingKind, section, "Count", option ? 11 : 16, true), 0, kMaxSetColumns);
        s.fixed = cfg->GetInt(kSettingKind, section, "FixedCol", 0, true);
        SetSetName(s, cfg->GetString(kSettingKind, section, "Name", GbkLiteral(kDefaultName), true));
        if (s.count > 0) {
            ParseIntList(s.ids, kMaxSetColumns,
                         cfg->GetString(kSettingKind, section, "Id",
                                        option ? kOptionSetIds
                                               : "0,9,1,3,6,10,11,7,24,8,4,5,12,13,21,2",
                                        true)
                             .c_str());
            ParseIntList(s.widths, kMaxSetColumns,
                         cfg->GetString(kSettingKind, section, "ColWidth",
                                        option ? kOptionSetWidths : "8,8,8,8,8,8,8,8,8,8,8,8,8,8,8,8", true)
                             .c_str());
        }
        XPTabControl1->Tabs()->SetStrings(k, s.name);
    }
    // The edit fields and lists still show the old values; this reloads them from the current set.
    TabChange();
}

void TAdjTitle::OkClick(TObject*)
{
    ConfigureMgr* cfg = ConfigureMgr::Instance();
    bool saved = true;
    // The write stands before "&& saved", so the remaining names are still tried after one has
    // failed; the other order would skip them.
    for (int k = 0; k < SetCount(); ++k)
        saved = cfg->WriteString(kSettingKind, Section(k), "Name", sets[k].name) && saved;
    if (!saved) {
        // Open with the edits, and the sets in use as they were.
        ShowBox(Handle(), u8"写文件失败，栏目设置无法保存。  "_gbk, u8"错误", MB_ICONWARNING | MB_TOPMOST);
        return;
    }
    for (int k = 0; k < SetCount(); ++k) {
        const ColumnSetEdit& s = sets[k];
        table->counts[k] = s.count;
        table->fixed[k] = s.fixed;
        // Copies only the first count entries. Later ones in the table keep their old values, so
        // readers must stop at counts.
        std::copy(s.ids, s.ids + s.count, table->ids[k]);
        std::copy(s.widths, s.widths + s.count, table->widths[k]);
    }
    SetModalResult(mrOk);
}

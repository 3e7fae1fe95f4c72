/*
 * Edits the process-wide store of indicator groups directly and keeps a tree and two list boxes in
 * step with it. Tree nodes and list rows carry bare pointers to the store's groups and indicators,
 * so code that adds or removes one must change the store and the views together. Edits take effect
 * at once and Cancel does not undo them; they set changed_, and FormDestroy then starts one save.
 * In select mode the name of the confirmed selection is also copied out for the caller.
 */
#include "formula/IndexManagerDlg.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "client/NormalClnt.h"
#include "controls/FormLayout.h"
#include "controls/InputTextDlg.h"
#include "controls/ModalFlags.h"
#include "controls/XPButton.h"
#include "controls/XPCheckBox.h"
#include "controls/XPEdit.h"
#include "controls/XPListBox.h"
#include "controls/XPMemo.h"
#include "controls/XPTabControl.h"
#include "controls/XPTreeView.h"
#include "formula/IndexDialogSupport.h"
#include "formula/IndexEditorDlg.h"
#include "foundation/ConfigureMgr.h"
#include "foundation/UserMessages.h"
#include "platform/MessageBox.h"

namespace {

constexpr int kFormWidth = 560;
constexpr int kFormHeight = 420;
constexpr int kTabWidth = 270;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 26;
constexpr uint8_t kSettingIni = 4;

// The login right of the indicators JZBD, JZGZ and JZSP: right 20.
constexpr int kIndexRightByte = 2;
// Byte 2, bit 3: 2 * 8 + 3 = 19 counted from zero, so the 20th right counted from one.
constexpr uint8_t kIndexRightMask = 0x08;

const std::string& OtherName() { return GbkLiteral("其它"); }

// List rows can only carry a TObject pointer. The address just travels through the row and must go
// back through AsIndex before it is used.
TObject* AsObject(void* p) { return reinterpret_cast<TObject*>(p); }
CKtIndex* AsIndex(TObject* o) { return reinterpret_cast<CKtIndex*>(o); }

TMenuItem* AddItem(TComponent* owner, TMenuItem* parent, const char* caption)
{
    auto* item = new TMenuItem(owner);
    item->SetCaption(GbkLiteral(caption));
    parent->Add(item);
    return item;
}

// Names posted to the main frame must outlive the call; the frame reads
// each one long before the ring comes round to it again.
char* PostedNameSlot()
{
    static char ring[64][16];
    static unsigned next = 0;
    // The 65th call gets the first slot again. The counter may wrap: 64 divides its range, so the
    // slots still follow in order.
    return ring[next++ % 64];
}

} // namespace

TIndexManagerDlg::TIndexManagerDlg(TComponent* owner, bool selectMode, HWND mainFrame)
    : TForm(owner), manager_(GetKtIndexManager()), mainFrame_(mainFrame), selectMode_(selectMode)
{
    // WireHandlers needs the controls and menu items of the two calls before it, and FillLists
    // needs the tree and lists.
    BuildControls();
    BuildMenu();
    WireHandlers();
    if (selectMode_)
        SetCaption("选择指标"_gbk);
    FillLists();
    TabControl1->SetTabIndex(0);
    TabControl1Change(nullptr);
}

// Runs FormDestroy through OnDestroy while the members it uses still exist.
TIndexManagerDlg::~TIndexManagerDlg() { DoDestroy(); }

void TIndexManagerDlg::BuildControls()
{
    SetCaption("指标管理"_gbk);
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetBounds(0, 0, kFormWidth, kFormHeight);

    const int top = 32;   // below the menu bar
    TabControl1 = Make<TXPTabControl>(this, 10, top, kTabWidth, kFormHeight - top - 10);
    for (const char* tab : {"分组", "全部", "自编"})
        TabControl1->Tabs()->Add(GbkLiteral(tab));
    const RECT area = TabControl1->DisplayRect();
    const int w = area.right - area.left, h = area.bottom - area.top;
    // The tree and both lists share one rectangle; TabControl1Change shows one of them at a time.
    TreeView1 = Make<TXPTreeView>(TabControl1, area.left, area.top, w, h);
    TreeView1->ReadOnly = true;
    ListBox1 = Make<TXPListBox>(TabControl1, area.left, area.top, w, h);
    ListBox2 = Make<TXPListBox>(TabControl1, area.left, area.top, w, h);
    for (TXPListBox* list : {ListBox1, ListBox2}) {
        list->SetMultiSelect(true);
        list->SetSorted(true);
    }

    const int right = kTabWidth + 20;
    const int rightWidth = kFormWidth - right - 10;
    Make<TLabel>(this, right, top + 4, 100, 16, "用法说明:");
    Memo1 = Make<TXPMemo>(this, right, top + 24, rightWidth, 250);
    Memo1->SetReadOnly(true);
    Memo1->ScrollBars = ssVertical;
    const int rowTop = top + 284;
    Button3 = Make<TXPButton>(this, right, rowTop, kButtonWidth, kButtonHeight, "新建");
    Button4 = Make<TXPButton>(this, right + kButtonWidth + 9, rowTop, kButtonWidth, kButtonHeight, "修改");
    Button5 = Make<TXPButton>(this, right + 2 * (kButtonWidth + 9), rowTop, kButtonWidth, kButtonHeight, "删除");
    const int bottom = kFormHeight - 10 - kButtonHeight;
    // Has no ModalResult of its own, unlike Cancel: Button8Click must first check that something
    // is selected in select mode.
    Button8 = Make<TXPButton>(this, kFormWidth - 2 * kButtonWidth - 19, bottom, kButtonWidth, kButtonHeight, "确定");
    Button8->Default = true;
    Button9 = Make<TXPButton>(this, kFormWidth - kButtonWidth - 10, bottom, kButtonWidth, kButtonHeight, "取消");
    Button9->Cancel = true;
    Button9->ModalResult = mrCancel;
}

void TIndexManagerDlg::BuildMenu()
{
    MainMenu1 = new TMainMenu(this);
    TMenuItem* groups = AddItem(this, MainMenu1->Items(), "分组管理(&G)");
    C1 = AddItem(this, groups, "新建分组(&C)");
    D1 = AddItem(this, groups, "删除分组(&D)");
    TMenuItem* files = AddItem(this, MainMenu1->Items(), "导入导出(&P)");
    I1 = AddItem(this, files, "导入(&I)");
    O1 = AddItem(this, files, "导出(&O)");
    MainMenu1->AttachTo(this);
}

void TIndexManagerDlg::WireHandlers()
{
    TabControl1->OnChange = [this](TObject* sender) {
        TabControl1Change(sender);
        // ShownList gives null on the tree tab, so the tree is picked separately. Focus moves only
        // here, not in TabControl1Change, which the constructor also calls.
        TWinControl* shown = TabControl1->TabIndex() == 0 ? static_cast<TWinControl*>(TreeView1) : ShownList();
        if (shown->CanFocus())
            shown->SetFocus();
    };
    TreeView1->OnChange = [this](TObject*, TTreeNode*) { ShowNotes(); };
    ListBox1->OnClick = Bind(this, &TIndexManagerDlg::ShowNotes);
    ListBox2->OnClick = Bind(this, &TIndexManagerDlg::ShowNotes);
    TreeView1->OnDblClick = Bind(this, &TIndexManagerDlg::ListDblClick);
    ListBox1->OnDblClick = Bind(this, &TIndexManagerDlg::ListDblClick);
    ListBox2->OnDblClick = Bind(this, &TIndexManagerDlg::ListDblClick);
    C1->OnClick = Bind(this, &TIndexManagerDlg::C1Click);
    D1->OnClick = Bind(this, &TIndexManagerDlg::D1Click);
    I1->OnClick = Bind(this, &TIndexManagerDlg::I1Click);
    O1->OnClick = Bind(this, &TIndexManagerDlg::O1Click);
    Button3->OnClick = Bind(this, &TIndexManagerDlg::Button3Click);
    Button4->OnClick = Bind(this, &TIndexManagerDlg::Button4Click);
    Button5->OnClick = Bind(this, &TIndexManagerDlg::Button5Click);
    Button8->OnClick = Bind(this, &TIndexManagerDlg::Button8Click);
    OnDestroy = Bind(this, &TIndexManagerDlg::FormDestroy);
}

void TIndexManagerDlg::FormDestroy(TObject*)
{
    if (!changed_)
        return;
    // Cleared before saving, so a second call would not save again.
    changed_ = false;
    manager_.SaveAsync();
}

bool TIndexManagerDlg::IsAdministrator() const
{
    return ConfigureMgr::Instance()->GetInt(kSettingIni, "Parameter", "IndexAdmin", 0) == 1;
}

// ---- lists

void TIndexManagerDlg::AddToLists(CKtIndex* index, TTreeNode* groupNode, bool withDescription)
{
    // The tree shows the bare name; the lists may add the description. An indicator flagged as
    // system stays out of ListBox2, so the flags must be final before this call.
    TreeView1->Items()->AddChildObject(groupNode, index->name, index);
    std::string text = index->name;
    if (withDescription)
        text += std::string(" ") + index->description;
    ListBox1->Items()->AddObject(text, AsObject(index));
    if (!(index->flags & INDEX_SYSTEM))
        ListBox2->Items()->AddObject(text, AsObject(index));
}

void TIndexManagerDlg::FillLists()
{
    // The views are emptied first and rebuilt from the store. Top-level nodes point to groups and
    // their children to indicators, which is what SelectedIndex and the group handlers rely on
    // when they cast Data.
    TreeView1->Items()->Clear();
    ListBox1->Clear();
    ListBox2->Clear();
    for (CKtIndexGroup* g = manager_.groups; g; g = g->next) {
        TTreeNode* node = TreeView1->Items()->AddObject(nullptr, g->name, g);
        for (CKtIndex* k = g->first; k; k = k->next)
            AddToLists(k, node, true);
    }
    for (TXPListBox* list : {ListBox1, ListBox2})
        list->SetItemIndex(list->Count() > 0 ? 0 : -1);
}

void TIndexManagerDlg::TabControl1Change(TObject*)
{
    const int tab = TabControl1->TabIndex();
    TreeView1->SetVisible(tab == 0);
    ListBox1->SetVisible(tab == 1);
    ListBox2->SetVisible(tab == 2);
    TabControl1->Invalidate();   // a tab chosen by code is drawn as chosen too
    ShowNotes();
}

TXPListBox* TIndexManagerDlg::ShownList() const
{
    const int tab = TabControl1->TabIndex();
    return tab == 1 ? ListBox1 : tab == 2 ? ListBox2 : nullptr;
}

CKtIndex* TIndexManagerDlg::SelectedIndex() const
{
    if (TXPListBox* list = ShownList()) {
        const int i = list->ItemIndex();
        // In a multi-select list the item index is the focused row, which may be unselected, so
        // the selection is checked as well.
        return i >= 0 && i < list->Count() && list->Selected(i) ? AsIndex(list->Items()->Objects(i)) : nullptr;
    }
    TTreeNode* node = TreeView1->Selected();
    // Level 0 nodes hold groups; reading one as an indicator would be a wrong cast.
    return node && node->Level() == 1 ? static_cast<CKtIndex*>(node->Data) : nullptr;
}

void TIndexManagerDlg::ShowNotes(TObject*)
{
    CKtIndex* k = SelectedIndex();
    Memo1->SetText(k ? k->Notes() : "");
}

TTreeNode* TIndexManagerDlg::GroupNode(CKtIndexGroup* group) const
{
    for (TTreeNode* n = TreeView1->Items()->GetFirstNode(); n; n = n->GetNextSibling())
        if (n->Data == group)
            return n;
    return nullptr;
}

TTreeNode* TIndexManagerDlg::IndexNode(CKtIndex* index) const
{
    for (TTreeNode* g = TreeView1->Items()->GetFirstNode(); g; g = g->GetNextSibling())
        for (TTreeNode* n = g->GetFirstChild(); n; n = n->GetNextSibling())
            if (n->Data == index)
                return n;
    return nullptr;
}

CKtIndexGroup* TIndexManagerDlg::GroupOf(CKtIndex* index) const
{
    // Compares addresses, not names, through each group's chain; null means that the indicator is
    // in no group.
    for (CKtIndexGroup* g = manager_.groups; g; g = g->next)
        for (CKtIndex* k = g->first; k; k = k->next)
            if (k == index)
                return g;
    return nullptr;
}

CKtIndexGroup* TIndexManagerDlg::OtherGroup(bool makeNew, TTreeNode** node)
{
    // makeNew skips the search and makes a second group of this name, which D1Click needs while it
    // deletes the first. An existing group without a tree node gives null, so callers must check
    // the result.
    CKtIndexGroup* other = makeNew ? nullptr : manager_.FindGroup(OtherName().c_str());
    if (other) {
        *node = GroupNode(other);
        return *node ? other : nullptr;
    }
    other = new CKtIndexGroup(OtherName().c_str());
    manager_.AddGroup(other);
    *node = TreeView1->Items()->AddObject(nullptr, other->name, other);
    changed_ = true;
    return other;
}

// ---- groups

void TIndexManagerDlg::C1Click(TObject*)
{
    // The new group is shown and selected in the tree, so that tab comes to the front first.
    TabControl1->SetTabIndex(0);
    TabControl1Change(nullptr);
    TInputTextDlg input(this);
    for (;;) {
        input.Setup("新建指标分组"_gbk, "请输入指标分组名称:"_gbk, nullptr, TInputTextDlg::imText, 31);
        if (RunModal(input, true) != mrOk)
            return;
        // Cut before the search, so that the name compared is the name that will be stored. A name
        // already in use brings the dialog up again until the user gives another or cancels.
        const std::string name = input.Edit1->Text().substr(0, 31);
        if (!manager_.FindGroup(name.c_str())) {
            auto* group = new CKtIndexGroup(name.c_str());
            manager_.AddGroup(group);
            TTreeNode* node = TreeView1->Items()->AddObject(nullptr, group->name, group);
            TreeView1->SetSelected(node);
            if (TreeView1->CanFocus())
                TreeView1->SetFocus();
            changed_ = true;
            return;
        }
        ShowBox(Handle(), "同名的指标分组已经存在。  "_gbk, "错误", MB_ICONWARNING);
    }
}

void TIndexManagerDlg::D1Click(TObject*)
{
    TTreeNode* node = TabControl1->TabIndex() == 0 ? TreeView1->Selected() : nullptr;
    if (!node) {
        ShowBox(Handle(), "请先选中要删除的指标组。  "_gbk, "提示", MB_ICONINFORMATION);
        return;
    }
    // A selected indicator stands for its group.
    if (node->Parent())
        node = node->Parent();
    auto* group = static_cast<CKtIndexGroup*>(node->Data);
    const bool isOther = EqualsNoCase(group->name, OtherName());
    if (isOther && !IsAdministrator()) {
        ShowBox(Handle(), "分组“其它”不可删除。  "_gbk, "错误", MB_ICONERROR);
        return;
    }
    if (ShowBox(Handle(), Formatted("确定要删除指标组“%s”吗？\r\n\r\n删除后，其中的指标将被移至“其它”组中。", group->name),
                "确认", MB_ICONQUESTION | MB_YESNO) != IDYES)
        return;
    if (group->first) {
        // Deleting 其它 itself keeps its indicators in a new 其它 at the end.
        TTreeNode* otherNode = nullptr;
        // A fresh group is required when 其它 itself goes: a search would return the group being
        // deleted, and joining its chain to its own end would make a ring without an end.
        CKtIndexGroup* other = OtherGroup(isOther, &otherNode);
        if (!other)
            return;
        // Walks the links rather than the items, so an empty target needs no special case: tail
        // then still points at first. With 3 indicators there and 2 moved, the count becomes 5.
        CKtIndex** tail = &other->first;
        while (*tail)
            tail = &(*tail)->next;
        *tail = group->first;
        other->count += group->count;
        // Needs group->first, so it runs before the chain is detached. The moved indicators keep
        // their addresses, and their rows in the two lists stay valid.
        for (CKtIndex* k = group->first; k; k = k->next)
            TreeView1->Items()->AddChildObject(otherNode, k->name, k);
        // The indicators now belong to the other group, so the old one must let go of them before
        // it is deleted.
        group->first = nullptr;
        group->count = 0;
    }
    // Searching by link lets the first group be removed in the same way as a later one.
    for (CKtIndexGroup** slot = &manager_.groups; *slot; slot = &(*slot)->next)
        if (*slot == group) {
            *slot = group->next;
            break;
        }
    group->next = nullptr;
    delete group;
    node->Delete();
    if (TreeView1->CanFocus())
        TreeView1->SetFocus();
    changed_ = true;
}

// ---- indicators

void TIndexManagerDlg::Button3Click(TObject*)
{
    TIndexEditorDlg editor(this);
    if (RunModal(editor, true) != mrOk)
        return;
    auto* k = new CKtIndex;
    // The editor's indicator goes away with the editor, so the store gets a copy of its own.
    k->Copy(editor.index);
    // On the list tabs no group is chosen, and the new indicator goes to 其它; on the tree tab it
    // joins the selected group, or the group of the selected indicator.
    TTreeNode* node = TabControl1->TabIndex() == 0 ? TreeView1->Selected() : nullptr;
    if (node && node->Parent())
        node = node->Parent();
    CKtIndexGroup* group = node ? static_cast<CKtIndexGroup*>(node->Data) : OtherGroup(false, &node);
    if (!group) {
        delete k;
        return;
    }
    group->AddIndex(k);
    // Must come before AddToLists, which reads the system flag: an indicator made by an
    // administrator has no password and does not appear among the user's own.
    if (IsAdministrator())
        k->flags = (k->flags & ~INDEX_PASSWORD) | INDEX_SYSTEM;
    AddToLists(k, node, false);
    changed_ = true;
}

// Passes the checks from the firmest to the mildest: names that cannot be changed, names that need
// a login right, the confirmation for system indicators, and last the password. The first one that
// fails or is declined ends it with false.
bool TIndexManagerDlg::AskModifyRights(CKtIndex* k)
{
    if (NameIn(k->name, {"K", "TWR", "BAR", "OX"})) {
        ShowBox(Handle(), Formatted("指标 %s 不可修改。  ", k->name), "提示", MB_ICONWARNING);
        return false;
    }
    if (NameIn(k->name, {"JZBD", "JZGZ", "JZSP"}) &&
        !(g_LoginResults.functionRights[kIndexRightByte] & kIndexRightMask)) {
        ShowBox(Handle(), "您没有使用此指标的权限。  "_gbk, "警告", MB_ICONWARNING);
        return false;
    }
    if ((k->flags & INDEX_SYSTEM) &&
        ShowBox(Handle(),
                "确定要修改系统指标吗？指标修改后不可恢复，并且修改的内容有可能在软件更新时被覆盖。  "_gbk, "确认",
                MB_ICONQUESTION | MB_YESNO) != IDYES)
        return false;
    if (!(k->flags & INDEX_PASSWORD))
        return true;
    TInputTextDlg input(this);
    input.Setup("输入密码"_gbk, "请输入指标公式的密码:"_gbk, nullptr, TInputTextDlg::imPassword, 31);
    return AskPassword(input, k->password, nullptr);
}

// Asks until the typed text is the password (without regard to case) or
// the user cancels.
bool TIndexManagerDlg::AskPassword(TInputTextDlg& input, const char* password, bool* remember)
{
    for (;;) {
        // The same dialog is shown again after a wrong entry, so the old text is removed each
        // time.
        input.Edit1->Clear();
        if (RunModal(input, true) != mrOk)
            return false;
        if (EqualsNoCase(input.Edit1->Text(), password)) {
            // Callers without a check box to read pass null.
            if (remember)
                *remember = input.CheckBox1->Checked();
            return true;
        }
    }
}

void TIndexManagerDlg::Button4Click(TObject*)
{
    CKtIndex* k = SelectedIndex();
    if (!k || !AskModifyRights(k))
        return;
    TIndexEditorDlg editor(this);
    editor.SetIndex(*k);
    if (RunModal(editor, true) != mrOk)
        return;
    const CKtIndex& edited = editor.index;
    // Compared before the copy below, which overwrites the old values. A chart counts as changed
    // when the formula (beyond letter case), the parameters or the placement differ; the relative
    // flag counts only for placement 1. A new description alone is saved but sends no message. The
    // parameter counts are compared first, so memcmp runs only over arrays of equal length.
    const uint32_t placement = k->flags & INDEX_PLACEMENT_MASK;
    const bool chartChanged =
        !EqualsNoCase(k->Formula(), edited.Formula()) || k->paramCount != edited.paramCount ||
        std::memcmp(k->params, edited.params, k->paramCount * sizeof(CKtIndexParam)) != 0 ||
        placement != (edited.flags & INDEX_PLACEMENT_MASK) ||
        (placement == 1 && ((k->flags ^ edited.flags) & INDEX_RELATIVE_OVERLAY));
    // Copied into the existing object, so the pointers held by nodes and rows stay good.
    k->Copy(edited);
    if (chartChanged)
        NotifyChanged(k->name, true);
    changed_ = true;
}

// A posted message is read after this call has returned, so its name needs a lasting slot. A sent
// one is handled before SendMessage returns, so a local copy is enough.
void TIndexManagerDlg::NotifyChanged(const char* name, bool post)
{
    if (!mainFrame_)
        return;
    if (post) {
        char* slot = PostedNameSlot();
        // Zero filling and at most 15 copied bytes leave a terminator in the 16-byte slot.
        std::memset(slot, 0, 16);
        std::strncpy(slot, name, 15);
        PostMessage(mainFrame_, WM_USER_INDEX_CHANGED, WPARAM(slot), 0);
        return;
    }
    char copy[16] = {};
    std::strncpy(copy, name, 15);
    SendMessage(mainFrame_, WM_USER_INDEX_CHANGED, WPARAM(copy), 0);
}

// Removes the node and rows, tells the main frame, unlinks the indicator and frees it last, since
// the steps before still use its address or name. Returns false, with nothing changed, for the two
// names that must stay.
bool TIndexManagerDlg::DeleteIndicator(CKtIndex* k)
{
    if (NameIn(k->name, {"K", "VOL"})) {
        ShowBox(Handle(), Formatted("指标 %s 不可删除。  ", k->name), "提示", MB_ICONWARNING);
        return false;
    }
    if (TTreeNode* node = IndexNode(k))
        node->Delete();
    for (TXPListBox* list : {ListBox1, ListBox2}) {
        // A row may be absent: a system indicator has none in ListBox2.
        const int i = list->Items()->IndexOfObject(AsObject(k));
        if (i >= 0)
            list->Items()->Delete(i);
    }
    changed_ = true;
    // Sent rather than posted, so the frame has dealt with the message before the indicator is
    // freed.
    NotifyChanged(k->name, false);
    if (CKtIndexGroup* group = GroupOf(k)) {
        // The head has no predecessor to relink, so the rest of the chain is set as the group's
        // list; further down, the predecessor skips the indicator and the count is lowered here.
        if (group->first == k) {
            group->SetIndexList(k->next);
        } else {
            for (CKtIndex* p = group->first; p; p = p->next)
                if (p->next == k) {
                    p->next = k->next;
                    --group->count;
                    break;
                }
        }
    }
    // Cut off from its successors, which stay in the group.
    k->next = nullptr;
    delete k;
    return true;
}

void TIndexManagerDlg::Button5Click(TObject*)
{
    if (TXPListBox* list = ShownList()) {
        if (list->SelCount() == 0) {
            ShowBox(Handle(), "请先选中要删除的指标。  "_gbk, "提示", MB_ICONINFORMATION);
            return;
        }
        if (ShowBox(Handle(), "确实要删除选中的指标吗？  "_gbk, "确认", MB_ICONQUESTION | MB_YESNO) != IDYES)
            return;
        // Collected before deleting, because each deletion shifts the rows: with rows 2 and 3
        // chosen, removing row 2 moves the other to row 2.
        std::vector<CKtIndex*> chosen;
        for (int i = 0; i < list->Count(); ++i)
            if (list->Selected(i))
                chosen.push_back(AsIndex(list->Items()->Objects(i)));
        // An indicator that may not be deleted brings its message and is left; the remaining ones
        // are still deleted.
        for (CKtIndex* k : chosen)
            DeleteIndicator(k);
        // The notes on show may belong to an indicator that is now gone.
        ShowNotes();
        return;
    }
    // On the tree tab one indicator is deleted at a time; a selected group counts as no selection
    // here.
    CKtIndex* k = SelectedIndex();
    if (!k) {
        ShowBox(Handle(), "请先选中要删除的指标。  "_gbk, "提示", MB_ICONINFORMATION);
        return;
    }
    if (ShowBox(Handle(), Formatted("确实要删除指标 %s 吗？  ", k->name), "确认", MB_ICONQUESTION | MB_YESNO) != IDYES)
        return;
    if (DeleteIndicator(k))
        TreeView1->SetSelected(nullptr);
    ShowNotes();
}

void TIndexManagerDlg::Button8Click(TObject*)
{
    // Outside select mode there is nothing to hand back, so no selection is needed.
    if (!selectMode_) {
        SetModalResult(mrOk);
        return;
    }
    CKtIndex* k = SelectedIndex();
    if (!k) {
        ShowBox(Handle(), "请先选择一个指标。  "_gbk, "提示", MB_ICONWARNING);
        return;
    }
    // Copied, so the name does not depend on the indicator afterwards. The last byte is forced to
    // zero; ChosenName points into this dialog and lasts only as long as it does.
    std::memcpy(chosenName_, k->name, sizeof chosenName_);
    chosenName_[sizeof chosenName_ - 1] = 0;
    SetModalResult(mrOk);
}

void TIndexManagerDlg::ListDblClick(TObject*)
{
    if (!selectMode_) {
        Button4Click(nullptr);
        return;
    }
    // A double click on a group node, for instance, chooses nothing.
    if (!SelectedIndex())
        return;
    if (Button8->CanFocus())
        Button8->SetFocus();
    // Confirms as if Enter were pressed on the focused button. Being posted, the key is handled
    // only after this double-click handler has returned.
    PostMessage(Handle(), WM_KEYDOWN, VK_RETURN, 0);
}

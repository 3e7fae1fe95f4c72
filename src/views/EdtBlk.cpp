#include "views/EdtBlk.h"

#include "controls/FormLayout.h"
#include "controls/ModalFlags.h"
#include "controls/XPButton.h"
#include "controls/XPListBox.h"
#include "foundation/UserMessages.h"
#include "marketdata/Blocks.h"
#include "pages/FrameServices.h"
#include "platform/MessageBox.h"
#include "views/ModiBk.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kMargin = 8;
constexpr int kListColumns = 4;
constexpr int kColumnWidth = 100; // a block name of 15 characters
constexpr int kListWidth = kListColumns * kColumnWidth;
constexpr int kListHeight = 260;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 24;
constexpr int kNotifyBlockChanged = 10;

// Runs the member editor on a block (-1: a new one); true when accepted.
bool EditMembers(int index, TModiBk*& editor)
{
    editor = new TModiBk(nullptr);
    editor->LoadBlock(index);
    ModalScope flags(true);
    editor->ShowModal();
    return editor->accepted != 0;
}

void TakeMembers(BlockRecord& b, const TModiBk& editor)
{
    TBlockGroup::SetBlockName(b, editor.name);
    b.memberCount = static_cast<uint16_t>(std::min<size_t>(editor.members.size(), kMaxBlockMembers));
    std::memcpy(b.members, editor.members.data(), sizeof(BLKSTKPTR) * b.memberCount);
}

} // namespace

const char* ShownBlockName(const char* name)
{
    return name[0] == '^' ? name + 1 : name;
}

TEdtBlk::TEdtBlk(TComponent* owner, int mode, int lowestKind, int highestKind)
    : TForm(owner), mode(mode), lowestKind(mode != mdChoose ? BLOCK_USER : lowestKind),
      highestKind(mode != mdChoose ? BLOCK_USER : highestKind)
{
    BuildControls();
    FillList();
}

void TEdtBlk::BuildControls()
{
    SetCaption(mode == mdChoose ? u8"选择板块"_gbk : u8"编辑板块"_gbk);
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    ListBox1 = Make<TXPListBox>(this, kMargin, kMargin, kListWidth, kListHeight);
    ListBox1->SetItemHeight(14);
    ListBox1->SetColumns(kListColumns);
    const int x = kMargin * 2 + kListWidth;
    Button3 = Make<TXPButton>(this, x, kMargin, kButtonWidth, kButtonHeight, u8"新建");
    Button4 = Make<TXPButton>(this, x, kMargin + 30, kButtonWidth, kButtonHeight, u8"修改");
    Button5 = Make<TXPButton>(this, x, kMargin + 60, kButtonWidth, kButtonHeight, u8"删除");
    Button1 = Make<TXPButton>(this, x, kMargin + kListHeight - kButtonHeight, kButtonWidth, kButtonHeight, u8"确定");
    Button1->Default = true;
    Button2 = Make<TXPButton>(this, x, kMargin + kListHeight - 2 * kButtonHeight - 6, kButtonWidth, kButtonHeight,
                              u8"取消");
    Button2->Cancel = true;
    Button2->ModalResult = mrCancel;
    Button2->Hide();
    for (TXPButton* b : {Button3, Button4, Button5})
        b->SetVisible(mode != mdChoose);
    SetClientWidth(x + kButtonWidth + kMargin);
    SetClientHeight(kListHeight + 2 * kMargin);

    Button1->OnClick = Bind(this, &TEdtBlk::OkClick);
    Button3->OnClick = Bind(this, &TEdtBlk::NewClick);
    Button4->OnClick = Bind(this, &TEdtBlk::ModifyClick);
    Button5->OnClick = Bind(this, &TEdtBlk::DeleteClick);
    ListBox1->OnDblClick = Bind(this, &TEdtBlk::DblClick);
}

void TEdtBlk::FillList()
{
    ListBox1->Clear();
    blockIds.clear();
    for (int i = 0; i < BlockCount; ++i) {
        const BlockRecord& b = BlockTable[i];
        if (!b.inUse || !b.shown || b.kind == BLOCK_SYSTEM || b.kind < lowestKind || b.kind > highestKind)
            continue;
        blockIds.push_back(b.id);
        ListBox1->Items()->Add(ShownBlockName(b.name));
    }
    if (!blockIds.empty())
        ListBox1->SetItemIndex(0);
}

void TEdtBlk::OkClick(TObject*)
{
    const int i = ListBox1->ItemIndex();
    chosen = i >= 0 && i < static_cast<int>(blockIds.size());
    chosenId = chosen ? blockIds[i] : 0;
    SetModalResult(mrOk);
}

void TEdtBlk::DblClick(TObject*)
{
    if (mode == mdEdit)
        ModifyClick(nullptr);
    else
        OkClick(nullptr);
}

int TEdtBlk::EditableSelection() const
{
    const int i = ListBox1->ItemIndex();
    if (i < 0 || i >= static_cast<int>(blockIds.size()) || BlockTable[blockIds[i]].kind < BLOCK_USER)
        return -1;
    return i;
}

void TEdtBlk::NewClick(TObject*)
{
    if (BlockCount >= kMaxBlocks) {
        ShowBox(Handle(), u8"自定义板块个数达到上限，无法添加。   "_gbk, u8"错误", MB_ICONERROR | MB_TOPMOST);
        return;
    }
    BlockCategory* user = TBlockGroup::GetUserCategory();
    if (!user)
        return;
    TModiBk* editor = nullptr;
    if (EditMembers(-1, editor)) {
        if (BlockRecord* b = TBlockGroup::NewBlock()) {
            TakeMembers(*b, *editor);
            b->kind = editor->kind;
            b->position = static_cast<int16_t>(user->blockCount);
            TBlockGroup::AppendToCategory(*user, *b);
            TBlockGroup::SaveUserBlocks();
            blockIds.push_back(b->id);
            ListBox1->Items()->Add(ShownBlockName(b->name));
            ListBox1->SetItemIndex(ListBox1->Count() - 1);
            Frame()->BuildCustomBlockMenu();
        }
    }
    delete editor;
}

void TEdtBlk::ModifyClick(TObject*)
{
    const int i = EditableSelection();
    if (i < 0)
        return;
    const uint16_t id = blockIds[i];
    TModiBk* editor = nullptr;
    if (EditMembers(id, editor)) {
        TakeMembers(BlockTable[id], *editor);
        TBlockGroup::SaveUserBlocks();
        ListBox1->Items()->SetStrings(i, ShownBlockName(BlockTable[id].name));
        Frame()->NotifyViews(kNotifyBlockChanged, STKPTR(), id, 0);
    }
    delete editor;
}

void TEdtBlk::DeleteClick(TObject*)
{
    const int i = EditableSelection();
    if (i < 0)
        return;
    if (ShowBox(Handle(), u8"确实要删除选中的板块吗？  "_gbk, u8"确认", MB_ICONWARNING | MB_YESNO | MB_TOPMOST) != IDYES)
        return;
    const uint16_t id = blockIds[i];
    blockIds.erase(blockIds.begin() + i);
    ListBox1->Items()->Delete(i);
    if (ListBox1->Count() > 0)
        ListBox1->SetItemIndex(0);
    TBlockGroup::DeleteUserBlock(id); // also saves the user blocks
    Frame()->BuildCustomBlockMenu();
    if (HWND frame = Frame()->FrameWindow())
        SendMessage(frame, WM_FRAME_BLOCK_DELETED, id, 0);
}

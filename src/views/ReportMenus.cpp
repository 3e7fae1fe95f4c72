// The quote table's pop-up menu, its block tabs, the user-block commands,
// the hidden codes and the flash timer.
#include "views/ColumnSets.h"
#include "views/Report.h"
#include "views/ViewDialogs.h"

#include "controls/ModalFlags.h"
#include "foundation/ConfigureMgr.h"
#include "foundation/UserFolder.h"
#include "foundation/UserMessages.h"
#include "marketdata/Blocks.h"
#include "marketdata/MarketLookup.h"
#include "pages/FrameServices.h"
#include "pages/MultiViewMain.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstring>

namespace {

// Bounds the comma-separated list that H1Click stores for a block. The added code and a comma must
// keep it below this size, which leaves room for the NUL.
constexpr size_t kHiddenListSize = 4096;

// The main block of a sub-block: the nearest block before it that is not one.
int MainBlockOf(int id)
{
    // An id that is not a sub-block comes back unchanged, and AddBlockTab relies on this to tell
    // the two apart. If blocks 6 and 7 are of kind BLOCK_SYSTEM and 5 is not, 7 walks back to 5.
    // The walk also stops at id 0 or at a missing block.
    int m = id;
    while (m > 0) {
        const BlockRecord* b = TBlockGroup::GetBlock(m);
        if (!b || b->kind != BLOCK_SYSTEM)
            break;
        --m;
    }
    return m;
}

// Holds one key per block name in the section "Hide".
std::string HideFile() { return UserFolder + "HideCode.ini"; }

} // namespace

// Builds the menu once with its fixed items; whatever depends on the shown block is settled in
// PopupMenu1Popup each time the menu opens. The menu is owned by the view and the items by the
// menu, so neither is deleted by hand.
void TReport::BuildMenu()
{
    PopupMenu1 = new TPopupMenu(this);
    auto item = [this](TMenuItem* parent, const char8_t* caption, void (TReport::*handler)(TObject*) = nullptr) {
        auto* i = new TMenuItem(PopupMenu1);
        i->SetCaption(GbkLiteral(caption));
        if (handler)
            i->OnClick = [this, handler](TObject* s) { (this->*handler)(s); };
        parent->Add(i);
        return i;
    };
    // The page gets the view as LPARAM. The message is posted, so the click handler has returned
    // before the page acts on it.
    auto post = [this, item](TMenuItem* parent, const char8_t* caption, UINT msg) {
        TMenuItem* i = item(parent, caption);
        i->OnClick = [this, msg](TObject*) { PostMessage(Page->Handle(), msg, 0, reinterpret_cast<LPARAM>(this)); };
        return i;
    };
    TMenuItem* root = PopupMenu1->Items();
    P1 = item(root, u8"变换画面(&P)");
    RPToO1 = post(P1, u8"期权报价(&O)", WM_PANE_SHOW_TSTYLE);
    T1 = post(P1, u8"闪电图(&T)", WM_PANE_SHOW_TICK);
    M1 = post(P1, u8"分时图(&M)", WM_PANE_SHOW_TREND);
    KK1 = post(P1, u8"K线图(&K)", WM_PANE_SHOW_KLINE);
    item(P1, u8"-");
    N6 = post(P1, u8"新闻资讯      F9", WM_PANE_SHOW_NEWS);
    item(root, u8"-");
    N1 = item(root, u8"添加板块      Ctrl+M", &TReport::N1Click);
    N3 = item(root, u8"关闭板块      Ctrl+C", &TReport::N3Click);
    N12 = item(root, u8"板块设置(&B)");
    N12->OnClick = [](TObject*) { Frame()->BlockSettings(); };
    item(root, u8"-");
    // Has no handler of its own: it is the parent of the user blocks that PopupMenu1Popup lists.
    A1 = item(root, u8"加入自选      Ctrl+Z");
    N8 = item(root, u8"加入预警(&A)", &TReport::N8Click);
    N9 = item(root, u8"删除(&D)", &TReport::N9Click);
    H1 = item(root, u8"隐藏(&H)", &TReport::H1Click);
    H1->Visible = false;
    W1 = item(root, u8"取消隐藏(&W)", &TReport::W1Click);
    W1->Visible = false;
    item(root, u8"-");
    N10 = item(root, u8"编辑栏目(&E)", &TReport::N10Click);
    NSync = item(root, u8"联动(&S)", &TReport::NSyncClick);
    NSync->Visible = false;
    N11 = item(root, u8"打印(&P)");
    N11->OnClick = [this](TObject*) { Print(); };
    item(root, u8"-");
    O1 = item(root, u8"属性(&O)", &TReport::O1Click);
    PopupMenu1->OnPopup = [this](TObject* s) { PopupMenu1Popup(s); };
}

void TReport::PopupMenu1Popup(TObject*)
{
    // The old entries must go first, or every opening would add the user blocks again.
    A1->Clear();
    for (int i = 0; i < BlockCount; ++i) {
        const BlockRecord& b = BlockTable[i];
        if (b.kind != BLOCK_USER || !b.inUse)
            continue;
        auto* sub = new TMenuItem(PopupMenu1);
        sub->SetCaption(b.name);
        // The tag carries the block id to AddToUserBlock, so one handler serves all these entries.
        sub->SetTag(b.id);
        sub->OnClick = [this](TObject* s) { AddToUserBlock(s); };
        A1->Add(sub);
    }
    N3->Enabled = TabCount > 1;
    // These conditions match the checks at the start of N9Click, H1Click and W1Click; change them
    // together. Deleting acts on the block's member list, hiding on the stored list of codes.
    N9->Visible = ShownBlock && ShownBlock->kind > BLOCK_CUSTOM_MARKET;
    H1->Visible = W1->Visible = ShownBlock && ShownBlock->kind < BLOCK_USER;
    NSync->SetChecked(Linked);
}

// Shows a block in a tab, with one tab per main block: a sub-block takes over the tab of its main
// block or of a sibling. Asking for a main block that already has a tab just selects it, even if
// it holds a sub-block. False means that the block is missing or not in use, or that the tabs are
// full and replaceLast is not set.
bool TReport::AddBlockTab(uint16_t id, bool replaceLast)
{
    const BlockRecord* block = TBlockGroup::GetBlock(id);
    if (!block || !block->inUse)
        return false;
    const int m = MainBlockOf(id);
    for (int i = 0; i < TabCount; ++i) {
        if (MainBlockOf(TabBlockIds[i]) != m)
            continue;
        if (m != id) {
            TabBlockIds[i] = id;
            Attr.Blocks[i] = id;
            Tabs->Tabs()->SetStrings(i, "^" + std::string(block->name));
            // Tab i may be the current one although its block has just changed, so the index is
            // cleared before SelectTab.
            SetTabIndexQuiet(-1);
        }
        // The tab already shown stays as it is: nothing reloads.
        SelectTab(i);
        return true;
    }
    if (TabCount >= kMaxReportTabs) {
        if (!replaceLast)
            return false;
        // Gives up the last tab. The count goes down first, so it is then the index of the tab to
        // delete.
        --TabCount;
        Attr.BlockCount = TabCount;
        Tabs->Tabs()->Delete(TabCount);
    }
    // TabBlockIds, Attr.Blocks and the captions run in parallel, and TabCount and Attr.BlockCount
    // must agree. Code that adds or removes a tab has to update all five.
    TabBlockIds[TabCount] = id;
    Attr.Blocks[TabCount] = id;
    Tabs->Tabs()->Add(TabCaption(*block));
    ++TabCount;
    Attr.BlockCount = TabCount;
    if (m != id)
        SetTabIndexQuiet(-1);
    SelectTab(TabCount - 1);
    return true;
}

void TReport::N1Click(TObject*)
{
    if (TabCount >= kMaxReportTabs) {
        ShowTooManyTabs(Handle());
        return;
    }
    int chosen = -1;
    {
        // The scope covers just the dialog and has ended before the new tab loads its block.
        ModalScope modal(true);
        chosen = PickBlock(this, BLOCK_MARKET, BLOCK_USER);
    }
    if (chosen >= 0)
        AddBlockTab(static_cast<uint16_t>(chosen), false);
}

// Closes the tab of the block on show, found by its id, because the arrow keys may have moved the
// highlight to another tab. The last remaining tab cannot be closed.
void TReport::N3Click(TObject*)
{
    if (TabCount < 2)
        return;
    int i = 0;
    while (i < TabCount && TabBlockIds[i] != Attr.CurrentBlock)
        ++i;
    if (i == TabCount)
        return;
    --TabCount;
    // Moves every entry after i one place left, up to the end of the array and not just to
    // TabCount.
    std::memmove(&TabBlockIds[i], &TabBlockIds[i + 1], sizeof(uint16_t) * (kMaxReportTabs - 1 - i));
    std::memmove(&Attr.Blocks[i], &Attr.Blocks[i + 1], sizeof(uint16_t) * (kMaxReportTabs - 1 - i));
    Attr.BlockCount = TabCount;
    Tabs->Tabs()->Delete(i);
    // After the deletion the same index may stand for another block, so it is cleared before the
    // left neighbour is selected: closing tab 3 shows 2, closing 0 shows the new 0.
    SetTabIndexQuiet(-1);
    SelectTab(i == 0 ? 0 : i - 1);
}

// Drops the tab of a block, for which there are three cases. The current block with other tabs
// present goes through N3Click; as the sole tab it is replaced by a system block, so the view is
// not left empty; a tab in the background is removed without reloading the one on show.
void TReport::RemoveBlockTab(int id)
{
    if (id == Attr.CurrentBlock) {
        if (TabCount > 1) {
            N3Click(nullptr);
            return;
        }
        const std::string sys = ConfigureMgr::Instance()->GetString(
            4, "Parameter", "SysBlocks", u8"上海期货交易所 大连商品期交所 郑州商品期交所 中国金融期交所"_gbk);
        // Takes the first name of the space-separated list, at most 511 bytes. A list without a
        // space is taken whole up to that limit.
        const std::string first = sys.substr(0, std::min(sys.find(' '), size_t{511}));
        const BlockRecord* b = TBlockGroup::FindBlockByName(first.c_str());
        if (!b)
            b = TBlockGroup::GetBlock(0);
        // No tab is made for a block that does not exist.
        if (!b || !b->inUse || b->id == id)
            return;
        TabBlockIds[0] = b->id;
        Attr.Blocks[0] = b->id;
        Attr.BlockCount = 1;
        if (Tabs->Tabs()->Count() > 0)
            Tabs->Tabs()->SetStrings(0, TabCaption(*b));
        else
            Tabs->Tabs()->Add(TabCaption(*b));
        TabCount = 1;
        SetTabIndexQuiet(-1);
        bool allow = true;
        TabsChange(Tabs, 0, allow);
        return;
    }
    for (int i = 0; i < TabCount; ++i) {
        if (TabBlockIds[i] != id)
            continue;
        --TabCount;
        std::memmove(&TabBlockIds[i], &TabBlockIds[i + 1], sizeof(uint16_t) * (kMaxReportTabs - 1 - i));
        std::memmove(&Attr.Blocks[i], &Attr.Blocks[i + 1], sizeof(uint16_t) * (kMaxReportTabs - 1 - i));
        Attr.BlockCount = TabCount;
        const int shown = ShownTabIndex;
        Tabs->Tabs()->Delete(i);
        // Tabs to the right of the removed one move down by one: with tab 3 shown and tab 1
        // removed, the same block is now at 2. Only the index is corrected.
        if (shown > i) {
            ShownTabIndex = shown - 1;
            SetTabIndexQuiet(ShownTabIndex);
        }
        Tabs->Invalidate();
        return;
    }
}

// Looks for the instrument in three steps, each dearer than the one before: the rows now shown,
// the blocks of the other tabs, and last the block that FindBlockOfInstrument names, which gets a
// new tab. The selection moves as soon as the row is found.
void TReport::LocateInstrument(STKPTR p)
{
    if (Tabs->Tabs()->Count() == 0)
        return;
    auto select = [&](bool repaint) {
        const int r = FindRow(p);
        if (r < 0)
            return false;
        const int old = DrawGrid1->Row();
        // FindRow gives a data row counted from 0; the grid row is one more because of the title.
        PlaceSelection(r);
        Attr.Instrument = RowInstrument(r);
        if (repaint)
            RedrawSelectionChange(r + 1, old);
        else
            DrawGrid1->Invalidate();
        return true;
    };
    if (select(true))
        return;
    auto show = [&](int j) {
        bool allow = true;
        TabsChange(nullptr, j, allow);
    };
    for (int j = 0; j < TabCount; ++j) {
        // The rows of the current block have just been searched without success.
        if (Tabs->TabIndex() >= 0 && TabBlockIds[j] == Attr.CurrentBlock)
            continue;
        if (BlockHolds(TBlockGroup::GetBlock(TabBlockIds[j]), p)) {
            show(j);
            select(false);
            return;
        }
    }
    const BlockRecord* b = TBlockGroup::GetBlock(TBlockGroup::FindBlockOfInstrument(p));
    // No tab is made for a block that does not exist.
    if (!b || !b->inUse || !b->members)
        return;
    if (TabCount >= kMaxReportTabs) {
        --TabCount;
        Attr.BlockCount = TabCount;
        // The first tab is shown before the last is deleted, so the deleted tab is not the one on
        // display.
        show(0);
        Tabs->Tabs()->Delete(TabCount);
    }
    TabBlockIds[TabCount] = b->id;
    Attr.Blocks[TabCount] = b->id;
    Tabs->Tabs()->Add(b->name);
    ++TabCount;
    Attr.BlockCount = TabCount;
    show(TabCount - 1);
    select(false);
}

// Appends the selected instrument to a user block and saves it. Market and index together identify
// a member, so a duplicate is not added, nor is anything once the block has kMaxBlockMembers
// entries. The views are notified in either case.
void TReport::AddRowToBlock(int id)
{
    const int d = SelectedDataRow();
    BlockRecord* b = TBlockGroup::GetBlock(id);
    if (d < 0 || d >= RowCount || !b || !b->members)
        return;
    const STKPTR p = RowInstrument(d);
    bool present = false;
    for (int i = 0; i < b->memberCount && !present; ++i)
        present = b->members[i].market == p.market && b->members[i].index == p.index;
    if (!present && b->memberCount < kMaxBlockMembers) {
        BLKSTKPTR& m = b->members[b->memberCount];
        // Clears the fields that are not set below, since the slot may hold remains of a removed
        // member.
        std::memset(&m, 0, sizeof m);
        m.market = p.market;
        m.group = p.group;
        m.index = p.index;
        // The order is the member's own position, so it is taken before the count grows.
        m.order = b->memberCount;
        ++b->memberCount;
        TBlockGroup::SaveUserBlocks();
    }
    Frame()->NotifyViews(NOTIFY_BLOCK_CHANGED, p, id, 0);
}

void TReport::AddToUserBlock(TObject* Sender)
{
    if (auto* item = dynamic_cast<TMenuItem*>(Sender))
        AddRowToBlock(static_cast<int>(item->Tag()));
}

// Removes the selected row from the shown block and from the table without reloading. Blocks up to
// BLOCK_CUSTOM_MARKET are left alone.
void TReport::N9Click(TObject*)
{
    if (!ShownBlock || ShownBlock->kind <= BLOCK_CUSTOM_MARKET)
        return;
    const int d = SelectedDataRow();
    if (d < 0 || d >= RowCount)
        return;
    // A copy, because RemoveRow takes the entry out while its order is still needed below.
    const ReportRow removed = Rows[static_cast<size_t>(d)];
    BlockRecord& b = *ShownBlock;
    // The table may be sorted, so the row number does not give the member's position; it is
    // searched by market and index.
    for (int k = 0; k < b.memberCount; ++k) {
        if (b.members[k].market != removed.market || b.members[k].index != removed.index)
            continue;
        std::memmove(&b.members[k], &b.members[k + 1], sizeof(BLKSTKPTR) * static_cast<size_t>(b.memberCount - k - 1));
        --b.memberCount;
        for (int i = 0; i < b.memberCount; ++i)
            b.members[i].order = static_cast<uint16_t>(i);
        TBlockGroup::SaveUserBlocks();
        break;
    }
    RemoveRow(d);
    // Follows the renumbering of the members. If the one with order 1 of 0, 1, 2, 3 goes, the rows
    // with 2 and 3 become 1 and 2.
    for (int r = 0; r < RowCount; ++r)
        if (Rows[static_cast<size_t>(r)].order > removed.order)
            --Rows[static_cast<size_t>(r)].order;
    // The grid keeps its title and one body row even when no data is left.
    DrawGrid1->SetRowCount(std::max(RowCount + 1, 2));
    if (RowCount > 0) {
        // Selects the row above the removed one: removing data row 3 selects data row 2, which is
        // grid row 3. Removing row 0 selects the row that moved up into its place.
        SelectGridRow(std::max(d - 1, 0) + 1);
        Attr.Instrument = RowInstrument(SelectedDataRow());
        if (IsActivePane())
            SendToOrderEntry(Attr.Instrument);
        UpdateVertScrollBar();
        UpdateHorzScrollBar();
        PostResubscribe();
    }
    ++RequestSerial;
    DropCellCache();
    DrawGrid1->Invalidate();
}

// Adds the selected code to the block's stored list and takes the row out of the table. The row
// goes even when nothing is stored, as with a missing code record or a full list.
void TReport::H1Click(TObject*)
{
    if (!ShownBlock || ShownBlock->kind >= BLOCK_USER)
        return;
    const int d = SelectedDataRow();
    if (d < 0 || d >= RowCount)
        return;
    if (const NameTableEntry* e = GetCodeRecord(RowInstrument(d))) {
        std::string list = HiddenCodes(*ShownBlock);
        // Only the code's first occurrence counts: "A" after "AB," is appended all the same.
        const size_t len = std::strlen(e->code), first = list.find(e->code);
        // The match must be bounded by commas or by the ends of the list; "AB" inside "CAB,D" does
        // not count as hidden.
        const bool whole = first != std::string::npos && (first == 0 || list[first - 1] == ',') &&
                           (first + len == list.size() || list[first + len] == ',');
        if (!whole && list.size() + std::strlen(e->code) + 1 < kHiddenListSize) {
            if (!list.empty())
                list += ',';
            list += e->code;
            WritePrivateProfileString("Hide", ShownBlock->name, list.c_str(), HideFile().c_str());
        }
    }
    RemoveRow(d);
    DrawGrid1->SetRowCount(std::max(RowCount + 1, 2));
    // The selection stays at the same place, now the next instrument, or moves up to the last row
    // if the bottom one was hidden.
    SelectGridRow(std::min(DrawGrid1->FixedRows() + d, DrawGrid1->RowCount() - 1));
    UpdateVertScrollBar();
    DropCellCache();
    DrawGrid1->Invalidate();
    PostResubscribe();
}

void TReport::W1Click(TObject*)
{
    if (!ShownBlock || ShownBlock->kind >= BLOCK_USER)
        return;
    WritePrivateProfileString("Hide", ShownBlock->name, "", HideFile().c_str());
    const int tab = Tabs->TabIndex();
    bool allow = true;
    // Loads the same tab again, so the rows are rebuilt with the new list.
    TabsChange(Tabs, tab, allow);
}

void TReport::N8Click(TObject*)
{
    if (AlarmEngineExists())
        AddPriceAlarm(this, Attr.Instrument);
}

void TReport::N10Click(TObject*)
{
    // Nothing may be read from a missing block: without one there is no set to edit.
    if (!ShownBlock)
        return;
    bool ok = false;
    {
        // The modal scope ends before the reload below, which brings the edited columns into the
        // table.
        ModalScope modal(true);
        ok = ColumnSetTable && EditColumnSet(this, *ColumnSetTable, ColumnSetOfBlock(*ShownBlock), 0);
    }
    if (ok) {
        bool allow = true;
        TabsChange(nullptr, Tabs->TabIndex(), allow);
    }
}

void TReport::O1Click(TObject*)
{
    bool ok = false;
    {
        ModalScope modal(true);
        ok = Frame()->QuoteOptions(Handle(), Attr.Instrument);
    }
    // Sent, not posted: the frame has taken over the new settings by the time this view repaints.
    if (ok && Frame()->FrameWindow())
        SendMessage(Frame()->FrameWindow(), WM_FRAME_SETTINGS_CHANGED, 0, 0);
    Invalidate();
}

void TReport::NSyncClick(TObject*) { ToggleLinked(); }

// One tick of the flash. A visible row that still has change flags but whose flash is over is
// redrawn; rows in mid-flash are left alone. The timer rests when FlashTicksLeft reaches 0.
void TReport::Timer1Timer(TObject*)
{
    // Runs from 0 to 64999 and then starts again at 0.
    FlashClock = FlashClock + 1 > 64999 ? 0 : FlashClock + 1;
    const int first = DrawGrid1->TopRow() - DrawGrid1->FixedRows();
    // One row more than fits fully, for a row cut off at the bottom: 20 visible of 100 gives 21. A
    // short table gives its own length: 5 rows give 5.
    const int n = std::min(VisibleRows(), RowCount - 1) + 1;
    for (int r = std::max(first, 0); r < first + n && r < RowCount; ++r)
        if (Rows[static_cast<size_t>(r)].ChangeFlags && !IsFlashing(r))
            RedrawRow(r, true);
    // Every flash has run its ticks: no wake-ups until the next change.
    if (FlashTicksLeft > 0)
        --FlashTicksLeft;
    if (FlashTicksLeft == 0)
        Timer1->Rest();
}

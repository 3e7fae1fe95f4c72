/*
 * Runs a modal dialog in which the user picks a block in a tree and then one of its instruments.
 * The three public functions at the end go through one runner, which builds the form on the stack,
 * shows it and reads the controls before the form is destroyed. Tree and list events lead to one
 * stored choice, and OK works only while that choice is valid. A global pointer marks the open
 * dialog, so a second one is refused and the keyboard wizard can reach the first.
 */
#include "views/SelStockDlg.h"

#include "controls/FormLayout.h"
#include "controls/ModalFlags.h"
#include "controls/XPButton.h"
#include "controls/XPListBox.h"
#include "controls/XPRadioButton.h"
#include "controls/XPTreeView.h"
#include "marketdata/Blocks.h"
#include "marketdata/MarketLookup.h"
#include "views/BlockPickTree.h"

#include <functional>

TSelStockDlg* ActiveSelStockDlg = nullptr;

namespace {

constexpr int kMargin = 8;
constexpr int kTreeWidth = 200;
constexpr int kListColumns = 4;
constexpr int kListWidth = kListColumns * 100; // an instrument name of 16 characters a column
constexpr int kListHeight = 320;
constexpr int kPanelHeight = 26;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 24;
constexpr int kHintHeight = 16;
constexpr int kFormWidth = kMargin * 3 + kTreeWidth + kListWidth;

TPanel* OptionPanel(TWinControl* parent, int top, const char8_t* title)
{
    TPanel* p = Make<TPanel>(parent, kMargin, top, kFormWidth - 2 * kMargin, kPanelHeight);
    p->BevelOuter = bvNone;
    Make<TLabel>(p, 0, 5, 56, 16, title);
    return p;
}

// Within each option panel one button starts checked, so a result can be read even if the user
// touches none of them.
TXPRadioButton* Choice(TPanel* panel, int x, int width, const char8_t* caption, bool checked)
{
    TXPRadioButton* r = Make<TXPRadioButton>(panel, x, 4, width, 18, caption);
    r->SetChecked(checked);
    return r;
}

} // namespace

namespace {

// Selects the node with its branch opened, so that the user sees it.
void RevealAndSelect(TCustomTreeView* tree, TTreeNode* node)
{
    // Starts at the parent: the ancestors are opened, while the node's own branch stays as it was.
    for (TTreeNode* p = node->Parent(); p; p = p->Parent())
        p->Expand(false);
    tree->SetSelected(node);
}

} // namespace

// The order matters: arranging reads the positions of controls just built, and filling the tree
// already enables or disables the OK button.
TSelStockDlg::TSelStockDlg(TComponent* owner, int blockId, int layout) : TForm(owner)
{
    BuildControls();
    Arrange(layout);
    FillMarketTree(blockId);
}

void TSelStockDlg::BuildControls()
{
    SetCaption(u8"选择商品"_gbk);
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetClientWidth(kFormWidth);
    XPTreeView1 = Make<TXPTreeView>(this, kMargin, kMargin, kTreeWidth, kListHeight);
    ListBox1 = Make<TXPListBox>(this, kMargin * 2 + kTreeWidth, kMargin, kListWidth, kListHeight);
    ListBox1->SetItemHeight(18);
    ListBox1->SetColumns(kListColumns);

    // The three panels share this top, 8 + 320 + 6 = 334; Arrange shows the ones a layout needs
    // and stacks them.
    const int panelTop = kMargin + kListHeight + 6;
    Panel3 = OptionPanel(this, panelTop, u8"坐标:");
    RadioButton1 = Choice(Panel3, 60, 90, u8"绝对坐标", false);
    RadioButton2 = Choice(Panel3, 160, 90, u8"相对坐标", true);
    Panel2 = OptionPanel(this, panelTop, u8"数据项:");
    RadioButton8 = Choice(Panel2, 60, 70, u8"开盘价", false);
    RadioButton9 = Choice(Panel2, 135, 70, u8"最高价", false);
    RadioButton10 = Choice(Panel2, 210, 70, u8"最低价", false);
    RadioButton7 = Choice(Panel2, 285, 70, u8"收盘价", true);
    Panel1 = OptionPanel(this, panelTop, u8"类型:");
    RadioButton3 = Choice(Panel1, 60, 120, u8"差价（D1 - D2）", true);
    RadioButton4 = Choice(Panel1, 185, 120, u8"比价（D1 / D2）", false);
    XPRadioButton1 = Choice(Panel1, 310, 90, u8"差价及比价", false);

    Label1 = Make<TLabel>(this, kMargin, 0, 200, kHintHeight, u8"提示: 可以使用智能键盘");
    Button1 = Make<TXPButton>(this, 0, 0, kButtonWidth, kButtonHeight, u8"确定");
    Button1->Default = true;
    Button2 = Make<TXPButton>(this, 0, 0, kButtonWidth, kButtonHeight, u8"取消");
    Button2->Cancel = true;
    // Cancel closes through its modal result alone. OK has none set here, so that its handler can
    // refuse to close without a valid choice.
    Button2->ModalResult = mrCancel;

    XPTreeView1->OnChange = Bind(this, &TSelStockDlg::TreeChange);
    ListBox1->OnClick = Bind(this, &TSelStockDlg::ListClick);
    ListBox1->OnDblClick = Bind(this, &TSelStockDlg::ListDblClick);
    Button1->OnClick = Bind(this, &TSelStockDlg::Button1Click);
}

// Works downwards: the shown panels give the hint's top, the hint gives the buttons' top, and the
// buttons give the form's height. For slArbitrage the panels sit at 334 and 365, the hint at 365 +
// 26 + 16 = 407, the buttons at 403, and the client height is 403 + 24 + 8 = 435.
void TSelStockDlg::Arrange(int layout)
{
    const int panelTop = Panel3->Top();
    int hintTop = XPTreeView1->Top() + XPTreeView1->Height() + 14;
    Panel1->Hide();
    Panel2->Hide();
    Panel3->Hide();
    switch (layout) {
    case slKLineOverlay:
        Panel3->Show();
        hintTop = Panel3->Top() + Panel3->Height() + 14;
        break;
    case slArbitrage:
        Panel2->SetTop(panelTop);
        Panel2->Show();
        Panel1->SetTop(Panel2->Top() + Panel2->Height() + 5);
        Panel1->Show();
        hintTop = Panel1->Top() + Panel1->Height() + 16;
        break;
    case slTrendOverlay:
        hintTop = panelTop + 14;
        break;
    default:
        break;
    }
    // The buttons share the hint's row at the right edge.
    Label1->SetTop(hintTop);
    const int buttonTop = hintTop - 4;
    // Cancel goes first because OK is placed from its left edge: 541 for Cancel, then 541 - 8 - 75
    // = 458 for OK.
    Button2->SetBounds(kFormWidth - kMargin - kButtonWidth, buttonTop, kButtonWidth, kButtonHeight);
    Button1->SetBounds(Button2->Left() - 8 - kButtonWidth, buttonTop, kButtonWidth, kButtonHeight);
    SetClientHeight(buttonTop + kButtonHeight + kMargin);
}

// Changes the choice and the OK button together, so that the button's state follows the validity
// of the choice.
void TSelStockDlg::Choose(STKPTR p)
{
    chosen = p;
    Button1->SetEnabled(chosen.IsValid());
}

void TSelStockDlg::FillMarketTree(int blockId)
{
    Choose(STKPTR());
    FillBlockPickTree(XPTreeView1);
    TTreeNode* preselect = nullptr;
    if (blockId >= 0) {
        TTreeNodes* items = XPTreeView1->Items();
        // The scan does not stop at a match: if several nodes carry the block, the last one is
        // selected.
        for (int i = 0; i < items->Count(); ++i) {
            BlockRecord* b = BlockOfNode(items->Item(i));
            if (b && b->id == blockId)
                preselect = items->Item(i);
        }
    }
    // Selecting a node raises the tree's change event, which fills the list. With nothing to
    // select the handler is called directly.
    if (preselect)
        RevealAndSelect(XPTreeView1, preselect);
    else
        TreeChange(XPTreeView1, nullptr);
}

void TSelStockDlg::TreeChange(TObject*, TTreeNode* node)
{
    ListBox1->Clear();
    BlockRecord* b = BlockOfNode(node);
    if (!b)
        return;
    for (int i = 0; i < b->memberCount; ++i) {
        // A member without a name record still gets an empty row, because ListClick uses the row
        // number as the index into members.
        NameTableEntry* e = GetCodeRecord(b->members[i].Stk());
        ListBox1->Items()->Add(e ? AnsiString(e->name) : AnsiString());
    }
    // The first member becomes the choice at once, so OK can be pressed without a click in the
    // list.
    if (b->memberCount > 0) {
        ListBox1->SetItemIndex(0);
        Choose(b->members[0].Stk());
    }
}

void TSelStockDlg::ListClick(TObject*)
{
    BlockRecord* b = BlockOfNode(XPTreeView1->Selected());
    // The index is negative when no row is selected, hence the check on both ends before members
    // is read.
    const int i = ListBox1->ItemIndex();
    if (b && i >= 0 && i < b->memberCount)
        Choose(b->members[i].Stk());
}

void TSelStockDlg::ListDblClick(TObject*)
{
    // Takes the row under the double click as the choice before OK acts on it.
    ListClick(nullptr);
    Button1Click(nullptr);
}

void TSelStockDlg::Button1Click(TObject*)
{
    // Checked here as well as by the button's state, since the double click and the keyboard
    // wizard call this method directly.
    if (!chosen.IsValid())
        return;
    SetModalResult(mrOk);
}

void TSelStockDlg::SelectInstrument(STKPTR p)
{
    // Compares market and index only; the group plays no part in the match.
    auto holds = [&p](const BlockRecord* b) {
        if (!b)
            return false;
        for (int i = 0; i < b->memberCount; ++i)
            if (b->members[i].market == p.market && b->members[i].index == p.index)
                return true;
        return false;
    };
    // A selected block that already holds p is kept, even if an earlier node holds it too.
    if (holds(BlockOfNode(XPTreeView1->Selected())))
        return;
    // Collapsed first, so that only the branch of the node found ends up open.
    XPTreeView1->FullCollapse();
    TTreeNodes* items = XPTreeView1->Items();
    for (int i = 0; i < items->Count(); ++i)
        if (holds(BlockOfNode(items->Item(i)))) {
            RevealAndSelect(XPTreeView1, items->Item(i));
            return;
        }
}

namespace {

// Runs a picker of the layout, opened on the block of current and with it
// selected; read sees the dialog after OK with a choice. False otherwise, and
// while another picker is open.
bool RunPicker(int layout, int blockId, STKPTR current, const std::function<void(TSelStockDlg&)>& read)
{
    if (ActiveSelStockDlg)
        return false;
    // A block given by the caller wins; only without one is it looked up from the instrument.
    if (blockId < 0 && current.IsValid())
        blockId = TBlockGroup::FindBlockOfInstrument(current);
    TSelStockDlg dlg(nullptr, blockId, layout);
    if (current.IsValid())
        dlg.SelectInstrument(current);
    // Published only for the time the dialog is shown, after it is fully built and filled.
    ActiveSelStockDlg = &dlg;
    int result;
    {
        ModalScope flags;
        result = dlg.ShowModal();
    }
    ActiveSelStockDlg = nullptr;
    if (result != mrOk || !dlg.chosen.IsValid())
        return false;
    // The dialog is still alive here, so read can query its radio buttons. After a cancel it is
    // not called, and the caller's outputs keep their values.
    read(dlg);
    return true;
}

} // namespace

bool PickInstrument(HWND, STKPTR& out, int blockId)
{
    return RunPicker(slPlain, blockId, STKPTR(), [&](TSelStockDlg& d) { out = d.chosen; });
}

STKPTR PickOverlayInstrument(HWND, STKPTR current, bool* relative, int layout)
{
    STKPTR out;
    // The result is not tested: after a cancel or a refusal, out is still the invalid default, and
    // relative is left unwritten.
    RunPicker(layout, -1, current, [&](TSelStockDlg& d) {
        out = d.chosen;
        if (relative)
            *relative = d.RadioButton2->Checked();
    });
    return out;
}

bool PickArbitragePair(HWND, STKPTR current, STKPTR& second, int& pairType, int& priceItem)
{
    return RunPicker(slArbitrage, -1, current, [&](TSelStockDlg& d) {
        second = d.chosen;
        // The last value of each chain stands for the remaining button. The initial state,
        // RadioButton3 and RadioButton7 checked, gives pair type 1 and price item 3.
        pairType = d.RadioButton4->Checked() ? 0 : d.RadioButton3->Checked() ? 1 : 2;
        priceItem = d.RadioButton8->Checked() ? 0 : d.RadioButton9->Checked() ? 1 : d.RadioButton10->Checked() ? 2 : 3;
    });
}

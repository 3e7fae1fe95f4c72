/*
 * Runs a modal dialog that edits a list of stop and profit rows held by a StopDialogModel. The
 * list view is redrawn from the model after each change, and a click on a cell lays one of five
 * hidden editors over it. Leaving that editor passes its text to the model's Commit, and a refusal
 * comes back as a number that is posted to the form and shown as a box later. The engine reaches
 * the open dialog through stopDialogNotice, with outcomes that can close it, lower the volume
 * limit or refresh the list. Saving first commits the open cell, then stops once if that cell was
 * refused.
 */
#include "trading/auto/TSetStopOrderDlg.h"

#include "controls/FormLayout.h"
#include "controls/XPButton.h"
#include "controls/XPComboBox.h"
#include "controls/XPEdit.h"
#include "controls/XPListView.h"
#include "controls/XPPriceEdit.h"
#include "controls/XPRadioButton.h"
#include "controls/XPUpDown.h"
#include "platform/Crash.h"
#include "platform/MessageBox.h"
#include "trading/auto/StopDialogModel.h"
#include "trading/engine/CTradeEngine.h"

#include <cstdlib>
#include <utility>

namespace {

constexpr int kClientWidth = 434, kClientHeight = 373;

// Commit's warnings and the engine's outcomes share these numbers. A number without text gives
// nullptr, which callers take as "show no box".
const char8_t* NoticeText(int outcome)
{
    switch (outcome) {
    case 1: return u8"止损价必须低于该商品的最新价，请重新设置。  ";
    case 2: return u8"止损价必须高于该商品的最新价，请重新设置。  ";
    case 3: return u8"止盈价必须高于该商品的最新价，请重新设置。  ";
    case 4: return u8"止盈价必须低于该商品的最新价，请重新设置。  ";
    case 5: return u8"最新价为 0 时，浮动止损无效。  ";
    case 6: return u8"转让成交导致持仓数量变化，最接近现价的止损止盈已被修改数量或删除。  ";
    case 8: return u8"订立成交，已自动添加止损止盈设置。  ";
    default: return nullptr;
    }
}

} // namespace

// The hook captures the local dialog by reference, so it is set just for the modal run and cleared
// before the dialog is destroyed.
void ShowStopOrderDialog(CTradeEngine& engine, StopDialogModel& model)
{
    TSetStopOrderDlg dialog(nullptr, model);
    engine.stopDialogNotice = [&dialog](int outcome) { dialog.Notice(outcome); };
    RunModal(dialog);
    engine.stopDialogNotice = nullptr;
}

TSetStopOrderDlg::TSetStopOrderDlg(TComponent* owner, StopDialogModel& model) : TForm(owner), model_(model)
{
    BuildControls();
    Label1->SetCaption(model_.Title());
    FillList();
}

void TSetStopOrderDlg::BuildControls()
{
    SetCaption(u8"止损止盈设置"_gbk);
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetClientWidth(kClientWidth);
    SetClientHeight(kClientHeight);
    // The form stays on top, so its boxes pass MB_TOPMOST; without it they could open behind the
    // form.
    SetFormStyle(fsStayOnTop);
    Label1 = Make<TLabel>(this, 10, 8, 414, 16);
    Label12 = Make<TLabel>(this, 10, 28, 414, 16, u8"修改结束之前，该商品的止损止盈功能已暂停。");
    Label12->Font()->SetColor(clRed);
    XPListView1 = Make<TXPListView>(this, 10, 48, 414, 150);
    XPListView1->RowSelect = true;
    XPListView1->MultiSelect = true;
    // Keeps the selected rows highlighted while a cell editor has the focus.
    XPListView1->HideSelection = false;
    // The order here must match the cells of the model's rows and its column constants, because
    // both are used as list column indexes.
    const struct { const char8_t* title; int width; } columns[] = {
        {u8"设置时间", 108}, {u8"数量", 48}, {u8"止损价", 60}, {u8"浮动止损", 60}, {u8"止盈价", 60}, {u8"有效期", 70}};
    for (const auto& c : columns) {
        TListColumn* column = XPListView1->Columns()->Add();
        column->Caption = GbkLiteral(c.title);
        column->Width = c.width;
    }
    XPListView1->OnMouseDown = Bind(this, &TSetStopOrderDlg::ListMouseDown);

    XPEdit1 = Make<TXPEdit>(this, 0, 0, 48, 20);
    XPPriceEdit1 = Make<TXPPriceEdit>(this, 0, 0, 60, 20);
    XPPriceEdit2 = Make<TXPPriceEdit>(this, 0, 0, 60, 20);
    XPPriceEdit3 = Make<TXPPriceEdit>(this, 0, 0, 60, 20);
    XPComboBox1 = Make<TXPComboBox>(this, 0, 0, 56, 20);
    XPComboBox1->SetStyle(csDropDownList);
    XPComboBox1->Items()->Add(u8"永久"_gbk);
    XPComboBox1->Items()->Add(u8"当日"_gbk);
    // Editors start hidden at 0,0; ListMouseDown gives them their place and size when a cell is
    // opened.
    for (TWinControl* editor : {static_cast<TWinControl*>(XPEdit1), static_cast<TWinControl*>(XPPriceEdit1),
                                static_cast<TWinControl*>(XPPriceEdit2), static_cast<TWinControl*>(XPPriceEdit3),
                                static_cast<TWinControl*>(XPComboBox1)}) {
        editor->SetVisible(false);
        editor->OnExit = Bind(this, &TSetStopOrderDlg::EditorExit);
        // Enter ends the cell, as leaving it does; 保存 stays for its button.
        editor->OnKeyDown = [this, editor](TObject*, WORD& key, TShiftState) {
            if (key != VK_RETURN)
                return;
            // Clearing the key stops Enter from being handled further. EditorExit has already
            // hidden the editor when the focus moves to the list, so the exit this causes does not
            // commit twice.
            key = 0;
            EditorExit(editor);
            XPListView1->SetFocus();
        };
    }
    XPEdit1->SetNumbersOnly(true); // lots
    XPUpDown4 = Make<TXPUpDown>(this, 0, 0, 16, 20);
    XPUpDown4->Min = 0;
    // A starting bound; ListMouseDown replaces it with the model's limit each time a volume cell
    // opens.
    XPUpDown4->Max = 32767;
    XPUpDown4->SetPosition(1);
    // Tied to its edit, the up-down steps from what was typed there.
    XPUpDown4->SetAssociate(XPEdit1);
    XPUpDown4->OnClick = [this](TObject*, TUDBtnType) { XPEdit1->SetFocus(); };
    XPUpDown1 = Make<TXPUpDown>(this, 0, 0, 16, 20);
    XPUpDown2 = Make<TXPUpDown>(this, 0, 0, 16, 20);
    XPUpDown3 = Make<TXPUpDown>(this, 0, 0, 16, 20);
    for (TXPUpDown* u : {XPUpDown1, XPUpDown2, XPUpDown3}) {
        // The price up-downs never move: each press is one tick up or down.
        u->Min = -1;
        u->Max = 1;
        u->SetPosition(0);
        u->OnChangingEx = Bind(this, &TSetStopOrderDlg::PriceUpDownChanging);
    }
    for (TXPUpDown* u : {XPUpDown4, XPUpDown1, XPUpDown2, XPUpDown3})
        u->SetVisible(false);

    Make<TLabel>(this, 10, 208, 64, 16, u8"单位数量:");
    XPRadioButton1 = Make<TXPRadioButton>(this, 76, 206, 56, 18, u8"自动");
    XPRadioButton2 = Make<TXPRadioButton>(this, 136, 206, 56, 18, u8"1 手");
    XPRadioButton3 = Make<TXPRadioButton>(this, 196, 206, 84, 18, u8"默认手数");
    // Checked before OnClick is attached, so the initial choice cannot run ModeClick during
    // construction.
    XPRadioButton1->SetChecked(true);
    for (TXPRadioButton* r : {XPRadioButton1, XPRadioButton2, XPRadioButton3})
        r->OnClick = Bind(this, &TSetStopOrderDlg::ModeClick);
    XPButton1 = Make<TXPButton>(this, 344, 203, 80, 24, u8"全部删除");
    XPButton1->OnClick = Bind(this, &TSetStopOrderDlg::DeleteAllClick);

    // The notes in lines of their own: the label wraps only at blanks.
    const char8_t* notes[] = {
        u8"说明: 1. 直接点击“数量”、“止损价”、“浮动止损”、“止盈价”",
        u8"            及“有效期”进行修改。如不填价格则表示不使用该功能；",
        u8"        2. “止损止盈”由本软件在用户本机实现，如遇网络断线或软件",
        u8"            被关闭则失效；开盘前请确认止损设置，以免跳空开盘导致损失；",
        u8"        3. “止损止盈”不保证能以指定价成交；",
        u8"        4. 在“参数设置”界面中可设置该商品的“自动止损止盈”。",
    };
    int top = 234;
    for (const char8_t* line : notes) {
        TLabel* label = Make<TLabel>(this, 10, top, 414, 15, line);
        label->SetAutoSize(false);
        top += 16;
    }
    Make<TLabel>(this, 10, 346, 118, 16, u8"使用此功能前，请先");
    Label9 = Make<TLabel>(this, 128, 346, 60, 16, u8"查看帮助");
    Label9->SetLinkStyle(true);
    Label9->OnClick = Bind(this, &TSetStopOrderDlg::HelpClick);
    XPButton4 = Make<TXPButton>(this, 268, 341, 75, 24, u8"保存");
    XPButton4->Default = true;
    XPButton4->OnClick = Bind(this, &TSetStopOrderDlg::SaveClick);
    XPButton2 = Make<TXPButton>(this, 349, 341, 75, 24, u8"取消");
    XPButton2->Cancel = true;
    // Closes through the modal result alone, without going through SaveClick.
    XPButton2->ModalResult = mrCancel;
}

// Rebuilds the whole list, so any TListItem pointer taken earlier is stale afterwards. Cell 0
// becomes the caption and cell i becomes sub-item i - 1.
void TSetStopOrderDlg::FillList()
{
    TListItems* items = XPListView1->Items();
    items->BeginUpdate();
    items->Clear();
    int index = 0;
    for (const auto& row : model_.Rows()) {
        TListItem* item = items->Add();
        item->SetCaption(row[0]);
        for (size_t i = 1; i < row.size(); ++i)
            item->SubItems()->Add(row[i]);
        // The model's row number travels in Data; ListMouseDown hands it back to BeginEdit.
        item->Data = reinterpret_cast<void*>(intptr_t(index++));
    }
    items->EndUpdate();
}

// HideEditors uses the result unchecked for each column from kVolume to kExpiry, so a column added
// in that range needs an editor here.
TControl* TSetStopOrderDlg::EditorOf(int column) const
{
    switch (column) {
    case StopDialogModel::kVolume: return XPEdit1;
    case StopDialogModel::kStop: return XPPriceEdit1;
    case StopDialogModel::kFloat: return XPPriceEdit2;
    case StopDialogModel::kProfit: return XPPriceEdit3;
    case StopDialogModel::kExpiry: return XPComboBox1;
    default: return nullptr;
    }
}

// The expiry column has a combo box and no up-down, so callers that loop over it must check for
// nullptr.
TXPUpDown* TSetStopOrderDlg::UpDownOf(int column) const
{
    switch (column) {
    case StopDialogModel::kVolume: return XPUpDown4;
    case StopDialogModel::kStop: return XPUpDown1;
    case StopDialogModel::kFloat: return XPUpDown2;
    case StopDialogModel::kProfit: return XPUpDown3;
    default: return nullptr;
    }
}

// Closes the editors without committing. Hiding a focused control can fire its OnExit, and
// committing_ makes EditorExit return early in that case.
void TSetStopOrderDlg::HideEditors()
{
    committing_ = true;
    for (int c = StopDialogModel::kVolume; c <= StopDialogModel::kExpiry; ++c) {
        EditorOf(c)->SetVisible(false);
        if (TXPUpDown* u = UpDownOf(c))
            u->SetVisible(false);
    }
    committing_ = false;
}

// Changes just the text in the editor; the model's row is updated when the cell is left.
void TSetStopOrderDlg::StepPrice(int column, bool up)
{
    auto* editor = static_cast<TEdit*>(EditorOf(column));
    editor->SetText(model_.Step(editor->Text(), up));
    editor->SetFocus();
}

// From position 0 an up press proposes 1 and a down press -1, so the sign gives the direction.
// Refusing the change keeps the position at 0; if it were allowed, a second up press would be
// stuck at Max.
void TSetStopOrderDlg::PriceUpDownChanging(TObject* sender, bool& allow, short value, TUpDownDirection)
{
    allow = false;
    const int column = sender == XPUpDown1   ? StopDialogModel::kStop
                       : sender == XPUpDown2 ? StopDialogModel::kFloat
                                             : StopDialogModel::kProfit;
    StepPrice(column, value > 0);
}

void TSetStopOrderDlg::WndProc(TMessage& m)
{
    // A refused cell, or a fill that changed the list, is posted here so that
    // its box comes after the editor has closed or the fill's handling is done.
    if (m.Msg == WM_USER + 1506) {
        const int warning = int(m.LParam);
        if (refusal_.warning == warning) {
            // 保存 may have shown it already. A press on 保存 that came with the
            // box still stops at it; once the box is closed, 保存 saves.
            if (!refusal_.shown) {
                ShowRefusal();
                refusal_.blocksSave = false;
            }
        } else if (const char8_t* text = NoticeText(warning)) {
            ShowBox(Handle(), GbkLiteral(text), u8"警告", MB_ICONWARNING | MB_TOPMOST);
        }
        m.Result = 0;
        return;
    }
    if (m.Msg == WM_MOUSEWHEEL) {
        const HWND focus = GetFocus();
        for (int c : {StopDialogModel::kStop, StopDialogModel::kFloat, StopDialogModel::kProfit}) {
            auto* editor = static_cast<TWinControl*>(EditorOf(c));
            // The wheel steps a price just when its editor is open and the focus is on it or its
            // up-down. Otherwise the message goes on to the form.
            if (!editor->Visible() || (focus != editor->Handle() && focus != UpDownOf(c)->Handle()))
                continue;
            // One message is one tick whatever its size: a delta of 120 or 240 steps up once, -120
            // steps down once.
            StepPrice(c, GET_WHEEL_DELTA_WPARAM(m.WParam) > 0);
            m.Result = 0;
            return;
        }
    }
    TForm::WndProc(m);
}

// Editors are closed before the mode changes, since the refilled list may no longer have the row
// they were laid over.
void TSetStopOrderDlg::ModeClick(TObject* sender)
{
    HideEditors();
    model_.SetMode(sender == XPRadioButton2   ? StopDialogModel::Mode::OneLot
                   : sender == XPRadioButton3 ? StopDialogModel::Mode::DefaultVolume
                                              : StopDialogModel::Mode::Auto);
    FillList();
}

// Stops at the first visible editor, as ListMouseDown closes the others before it opens one.
void TSetStopOrderDlg::CommitOpenEditor()
{
    for (int c = StopDialogModel::kVolume; c <= StopDialogModel::kExpiry; ++c)
        if (TControl* editor = EditorOf(c); editor->Visible()) {
            EditorExit(editor);
            return;
        }
}

void TSetStopOrderDlg::ListMouseDown(TObject*, TMouseButton button, TShiftState, int x, int y)
{
    // A click on another cell leaves the open one: what it holds is taken,
    // as leaving it any other way does.
    CommitOpenEditor();
    HideEditors();
    // Looked up after the commit above, which may refill the list and would leave an earlier item
    // pointer dangling.
    TListItem* item = XPListView1->GetItemAt(x, y);
    if (!item || button != mbLeft)
        return;
    int column = -1;
    for (int c = StopDialogModel::kVolume; c <= StopDialogModel::kExpiry && column < 0; ++c) {
        const RECT r = XPListView1->HeaderItemRect(c);
        // The right edge is excluded, so a border pixel belongs to one column: with the list
        // unscrolled, x = 107 is still 设置时间 and x = 108 is 数量. A click on 设置时间 matches no editable
        // column and opens nothing.
        if (x >= r.left && x < r.right)
            column = c;
    }
    const int row = int(reinterpret_cast<intptr_t>(item->Data));
    // Commit receives text alone, so this call is what tells the model which cell is being edited.
    // If it returns false, no editor opens.
    if (column < 0 || !model_.BeginEdit(row, column))
        return;
    const RECT cell = XPListView1->SubItemRect(item->Index(), column);
    TControl* editor = EditorOf(column);
    const AnsiString text = column - 1 < item->SubItems()->Count() ? item->SubItems()->Strings(column - 1) : "";
    // The indexes follow the order in which BuildControls adds the items: 永久 is 0, 当日 is 1.
    if (column == StopDialogModel::kExpiry)
        XPComboBox1->SetItemIndex(text == u8"当日"_gbk ? 1 : 0);
    else
        static_cast<TEdit*>(editor)->SetText(text);
    // The cell is relative to the list, the editor to the form. With the list at 10,48, a cell at
    // 108,20 puts the editor at 118,68.
    editor->SetBounds(XPListView1->Left() + cell.left, XPListView1->Top() + cell.top, cell.right - cell.left,
                      cell.bottom - cell.top);
    editor->SetVisible(true);
    if (TXPUpDown* u = UpDownOf(column)) {
        if (u == XPUpDown4) {
            // Set before the position, so that the position is checked against the current limit.
            // An empty cell counts as 0.
            u->Max = model_.VolumeLimit();
            u->SetPosition(std::atoi(std::string(text).c_str()));
        }
        u->SetBounds(editor->Left() + editor->Width(), editor->Top(), 16, editor->Height());
        u->SetVisible(true);
        // The up-down lies just right of the cell, over its neighbour, and has to be in front to
        // be seen and pressed.
        u->BringToFront();
    }
    // Comes last because a hidden control cannot take the focus, and EditorExit relies on the
    // editor losing it.
    static_cast<TWinControl*>(editor)->SetFocus();
}

void TSetStopOrderDlg::EditorExit(TObject* sender)
{
    // A press on the editor's own up-down keeps the edit open.
    const HWND focus = GetFocus();
    for (TXPUpDown* u : {XPUpDown4, XPUpDown1, XPUpDown2, XPUpDown3})
        if (u->Visible() && focus == u->Handle())
            return;
    // A hidden editor was reset: what it held is dropped, not committed late.
    if (committing_ || !static_cast<TControl*>(sender)->Visible())
        return;
    // Copied before the editors are hidden and the list is refilled. Any combo index other than 1
    // counts as 永久.
    const std::string text = sender == XPComboBox1 ? (XPComboBox1->ItemIndex() == 1 ? u8"当日"_gbk : u8"永久"_gbk)
                                                   : std::string(static_cast<TEdit*>(sender)->Text());
    HideEditors();
    const int warning = model_.Commit(text);
    // Refilled after a refusal too, so the list shows what the model holds and not what was typed.
    FillList();
    if (warning > 0) {
        // Recorded before posting, as not yet shown and blocking 保存. Say warning 1 arises on the
        // way to 保存: if the click is handled first, SaveClick clears the block, shows the box and
        // returns. The posted message then finds it shown and does nothing, and the next press
        // saves.
        refusal_ = {warning, false, true};
        PostMessage(Handle(), WM_USER + 1506, 0, warning);
    }
}

void TSetStopOrderDlg::ShowRefusal()
{
    // Marked before the box opens, because the box runs its own message loop and the posted
    // message may arrive during it and would open a second box.
    refusal_.shown = true;
    if (const char8_t* text = NoticeText(refusal_.warning))
        ShowBox(Handle(), GbkLiteral(text), u8"警告", MB_ICONWARNING | MB_TOPMOST);
}

// Called from the engine through stopDialogNotice. Closing and boxes are posted, so the engine's
// call returns without waiting for either.
void TSetStopOrderDlg::Notice(int outcome)
{
    if (outcome == StopDialogModel::kClose) {
        PostMessage(Handle(), WM_CLOSE, 0, 0);
        return;
    }
    if (outcome == StopDialogModel::kVolumeLimit) {
        // An open volume cell stays open under the new limit: with 5 typed and a limit of 3, the
        // text and the up-down both become 3. If it is closed there is nothing to do, as the limit
        // is read again on opening.
        if (XPEdit1->Visible()) {
            XPUpDown4->Max = model_.VolumeLimit();
            if (std::atoi(std::string(XPEdit1->Text()).c_str()) > XPUpDown4->Max) {
                XPEdit1->SetText(std::to_string(XPUpDown4->Max));
                XPUpDown4->SetPosition(XPUpDown4->Max);
            }
        }
        return;
    }
    // The rows may have changed under an open cell, so its text is dropped rather than committed
    // to a row that may have moved.
    HideEditors();
    FillList();
    if (NoticeText(outcome))
        PostMessage(Handle(), WM_USER + 1506, 0, outcome);
}

void TSetStopOrderDlg::SaveClick(TObject*)
{
    // 保存 pressed while a cell is open: what it holds is taken first.
    CommitOpenEditor();
    HideEditors();
    // A click on 保存 leaves the cell before it lands: a price refused on the
    // way has just been dropped, and saving now would store a list without it.
    // The trader sees why and stays; a second 保存 saves what is left.
    if (std::exchange(refusal_.blocksSave, false)) {
        if (!refusal_.shown)
            ShowRefusal();
        return;
    }
    std::string refusal;
    // The dialog closes just when Save succeeds. On failure the list is redrawn from the model,
    // and a box appears if Save gave a reason.
    if (model_.Save(refusal)) {
        SetModalResult(mrOk);
        return;
    }
    FillList();
    if (!refusal.empty())
        ShowBox(Handle(), refusal, u8"警告", MB_ICONWARNING | MB_TOPMOST);
}

void TSetStopOrderDlg::DeleteAllClick(TObject*)
{
    if (ShowBox(Handle(), u8"删除所有的止损止盈设置？  "_gbk, u8"确认", MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) != IDYES)
        return;
    // An open cell is closed uncommitted, since its row is about to be deleted.
    HideEditors();
    model_.DeleteAll();
    FillList();
}

void TSetStopOrderDlg::HelpClick(TObject*)
{
    if (!ShellOpenUrl(std::string(kTradeHelpHost) + "help_7-1.html"))
        ShowBox(Handle(), u8"无法启动浏览器。  "_gbk, u8"错误", MB_ICONERROR | MB_TOPMOST);
}

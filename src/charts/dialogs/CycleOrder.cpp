/*
 * Works on two parallel tables: CycleOrderTable holds a period code at each position,
 * CycleShownTable whether that position is visited. NextCyclePeriod walks them, while the dialog
 * loads them into a check list where rows can be moved and ticked. Until OK the edits live in the
 * list alone, so Cancel leaves both tables as they were.
 */
#include "charts/dialogs/CycleOrder.h"

#include "controls/FormLayout.h"
#include "controls/XPButton.h"
#include "controls/XPCheckListBox.h"
#include "foundation/DisplaySettings.h"
#include "platform/MessageBox.h"

#include <cstdint>

namespace {

// Indexed by period code, not by position in the cycle, so the texts must stay in the order of the
// codes.
constexpr const char8_t* kPeriodTexts[kCycleCount] = {u8"闪电图", u8"1分钟",  u8"3分钟",  u8"任意分", u8"5分钟",
                                                   u8"15分钟", u8"30分钟", u8"60分钟", u8"日线",   u8"周线",
                                                   u8"月线",   u8"季线",   u8"任意天", u8"120分钟", u8"240分钟"};
constexpr int kButtonLeft = 256;
constexpr int kButtonWidth = 77;
constexpr int kButtonHeight = 24;

// The list's object slot carries the code itself in the pointer's bits. It is not an address and
// must not be dereferenced; CodeAt casts it back.
TObject* CodeObject(int code) { return reinterpret_cast<TObject*>(static_cast<intptr_t>(code)); }

} // namespace

const char8_t* CyclePeriodText(int code)
{
    return code >= 0 && code < kCycleCount ? kPeriodTexts[code] : u8"";
}

int NextCyclePeriod(int current, bool backward)
{
    bool any = false;
    for (uint8_t shown : CycleShownTable)
        any = any || shown;
    if (!any)
        return -1;
    int position = kCycleCount;
    for (int i = 0; i < kCycleCount; ++i)
        if (CycleOrderTable[i] == current) {
            position = i;
            break;
        }
    // Adding kCycleCount - 1 steps one position back without a negative remainder: of 15
    // positions, 0 leads to (0 + 14) % 15 = 14.
    const int step = backward ? kCycleCount - 1 : 1;
    // A listed code's own position comes up last, so a period that is the only one ticked is
    // returned as its own successor.
    for (int n = 0; n < kCycleCount; ++n) {
        position = (position + step) % kCycleCount;
        if (CycleShownTable[position])
            return CycleOrderTable[position];
    }
    return -1;
}

TCycleOrder::TCycleOrder(TComponent* owner) : TForm(owner)
{
    BuildControls();
    XPButton1->OnClick = Bind(this, &TCycleOrder::XPButton1Click);
    XPButton2->OnClick = Bind(this, &TCycleOrder::XPButton2Click);
    XPButton3->OnClick = Bind(this, &TCycleOrder::XPButton3Click);
    FillList();
}

void TCycleOrder::BuildControls()
{
    SetCaption(u8"周期循环次序"_gbk);
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    Font()->SetName(u8"宋体"_gbk);
    Font()->SetHeight(-12);
    SetClientWidth(345);
    SetClientHeight(252);
    Label1 = Make<TLabel>(this, 12, 10, 321, 30,
                          u8"按下 F8 键后，周期将按以下次序（由上至下）循环。其中未勾选的周期将被跳过。");
    // Caption sizing made it one long line; wrapped, it takes its box back.
    Label1->WordWrap = true;
    Label1->SetBounds(12, 10, 321, 30);
    XPCheckListBox1 = Make<TXPCheckListBox>(this, 12, 46, 232, 194);
    XPButton1 = Make<TXPButton>(this, kButtonLeft, 46, kButtonWidth, kButtonHeight, u8"上移");
    XPButton2 = Make<TXPButton>(this, kButtonLeft, 78, kButtonWidth, kButtonHeight, u8"下移");
    XPButton3 = Make<TXPButton>(this, kButtonLeft, 184, kButtonWidth, kButtonHeight, u8"确定");
    XPButton3->Default = true;
    XPButton3->ModalResult = mrOk;
    XPButton4 = Make<TXPButton>(this, kButtonLeft, 216, kButtonWidth, kButtonHeight, u8"取消");
    XPButton4->Cancel = true;
    XPButton4->ModalResult = mrCancel;
}

void TCycleOrder::FillList()
{
    for (int i = 0; i < kCycleCount; ++i) {
        const int code = CycleOrderTable[i];
        // A code without a text gets no row, so the list can be shorter than the tables.
        if (code >= kCycleCount)
            continue;
        const int item = XPCheckListBox1->Items()->AddObject(GbkLiteral(kPeriodTexts[code]), CodeObject(code));
        // The tick goes to the row AddObject returned, which differs from i once a code has been
        // left out.
        XPCheckListBox1->SetChecked(item, CycleShownTable[i] != 0);
    }
}

int TCycleOrder::CodeAt(int item) const
{
    return static_cast<int>(reinterpret_cast<intptr_t>(XPCheckListBox1->Items()->Objects(item)));
}

// Text, code and tick travel together; the selection follows the item.
void TCycleOrder::SwapItems(int a, int b)
{
    TStrings* items = XPCheckListBox1->Items();
    // Row a is read in full before anything is written, because the next assignments overwrite it.
    const AnsiString text = items->Strings(a);
    TObject* code = items->Objects(a);
    const bool checked = XPCheckListBox1->Checked(a);
    const bool selected = XPCheckListBox1->Selected(a);
    items->SetStrings(a, items->Strings(b));
    items->SetObjects(a, items->Objects(b));
    XPCheckListBox1->SetChecked(a, XPCheckListBox1->Checked(b));
    items->SetStrings(b, text);
    items->SetObjects(b, code);
    XPCheckListBox1->SetChecked(b, checked);
    // Both callers pass the selected row as a, so testing a alone is enough.
    if (selected)
        XPCheckListBox1->SetItemIndex(b);
}

void TCycleOrder::XPButton1Click(TObject*)
{
    // Row 0 has nowhere to go. The scan runs downwards so that a moved row lies behind it and
    // climbs one place per click; scanning from the bottom would meet it again and carry it to the
    // top.
    for (int i = 1; i < XPCheckListBox1->Count(); ++i)
        if (XPCheckListBox1->Selected(i) && !XPCheckListBox1->Selected(i - 1))
            SwapItems(i, i - 1);
}

void TCycleOrder::XPButton2Click(TObject*)
{
    // The mirror of XPButton1Click: it starts at the last row but one and runs upwards, so that a
    // moved row is not met again.
    for (int i = XPCheckListBox1->Count() - 2; i >= 0; --i)
        if (XPCheckListBox1->Selected(i) && !XPCheckListBox1->Selected(i + 1))
            SwapItems(i, i + 1);
}

void TCycleOrder::XPButton3Click(TObject*)
{
    int ticked = 0;
    const int count = XPCheckListBox1->Count();
    uint8_t order[kCycleCount], shown[kCycleCount];
    // The rows are collected in copies of the tables, so that a refusal below has changed nothing.
    for (int i = 0; i < kCycleCount; ++i) {
        order[i] = CycleOrderTable[i];
        shown[i] = CycleShownTable[i];
    }
    for (int i = 0; i < count && i < kCycleCount; ++i) {
        order[i] = static_cast<uint8_t>(CodeAt(i));
        shown[i] = XPCheckListBox1->Checked(i) ? 1 : 0;
        ticked += shown[i];
    }
    // A cycle needs two stops. Setting mrNone withdraws the button's mrOk and keeps the dialog
    // open.
    if (ticked < 2) {
        // Refused: the order the dialog opened with stays in force.
        SetModalResult(mrNone);
        ShowBox(Handle(), u8"请至少勾选 2 种周期，以实现周期的循环。  "_gbk, u8"错误", MB_ICONWARNING | MB_TOPMOST);
        return;
    }
    // Both tables are replaced together, as an entry in one has meaning only with the same
    // position in the other.
    for (int i = 0; i < kCycleCount; ++i) {
        CycleOrderTable[i] = order[i];
        CycleShownTable[i] = shown[i];
    }
    SaveCycleOrder();
}

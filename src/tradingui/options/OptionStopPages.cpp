// Pages 1 "快捷操作" and 2 "止损止盈": how the orders of the quick actions and
// of the stops are priced and watched.
#include "tradingui/options/TOptionDlg.h"

#include "controls/FormLayout.h"
#include "controls/XPCheckBox.h"
#include "controls/XPComboBox.h"
#include "controls/XPEdit.h"
#include "controls/XPUpDown.h"
#include "trading/records/TradeSettings.h"
#include "tradingui/options/OptionDlgRows.h"

namespace {

// Builds two option pages, applies the rules between their controls and moves their values to and
// from host_.settings. The build methods must run first, since wiring, loading and storing all use
// the controls they create. A stored offset or time of 0 stands for an unticked box. Each pair of
// time-out boxes shares one stored time, with a separate flag telling whether the order is entered
// again, so at most one box of a pair may be ticked.
constexpr int kOffsetMin = -10000, kNumberMax = 32767, kTriggerMax = 6, kTimeOutShown = 5;
constexpr int kRow = 28;

// Starts at 30 to leave room for the note at the top: Row(0) is 30 and Row(8) is 254.
int Row(int n) { return 30 + n * kRow; }

// "如发出委托" n "秒后仍未全部成交，则撤单" and, with reorder, "，并重新委托".
TXPCheckBox* TimeOutRow(TWinControl* p, int y, bool reorder, TXPEdit*& edit, TXPUpDown*& upDown)
{
    // The minimum is 1, which leaves 0 free to mean "off" in the settings. The reorder argument
    // alters the caption only; what a box does follows from how StoreStopPages reads it.
    return BoxedNumberRow(p, 8, y, 86, u8"如发出委托", 50, 1, kNumberMax, edit, upDown,
                          reorder ? u8"秒后仍未全部成交，则撤单，并重新委托。" : u8"秒后仍未全部成交，则撤单。");
}

} // namespace

void TOptionDlg::BuildQuickPage()
{
    TPanel* p = Panel1;
    Make<TLabel>(p, 8, 4, 0, 14, u8"※ 以下设置只对快捷平仓、快捷反手、快捷锁仓有效")->Font()->SetColor(clBlue);
    // An offset may be negative, so its range starts at kOffsetMin, unlike the times below it.
    XPCheckBox1 = BoxedNumberRow(p, 8, Row(0), 50, u8"调整", 50, kOffsetMin, kNumberMax, XPEdit6, XPUpDown1,
                                 u8"个价位发出委托。");
    XPCheckBox4 = TimeOutRow(p, Row(1), false, XPEdit7, XPUpDown2);
    XPCheckBox27 = TimeOutRow(p, Row(2), true, XPEdit9, XPUpDown14);
}

void TOptionDlg::BuildStopsPage()
{
    TPanel* p = Panel2;
    Make<TLabel>(p, 8, 4, 0, 14, u8"※ 以下设置只对止损止盈有效")->Font()->SetColor(clBlue);
    TextAt(p, 8, Row(0), u8"连续");
    NumberField(p, 40, Row(0), 36, 1, kTriggerMax, XPEdit12, XPUpDown4);
    TextAt(p, 98, Row(0), u8"笔");
    // The order of the entries matters in all these combos, because the chosen index itself is
    // stored in the settings.
    XPComboBox2 = ChoiceCombo(p, 116, Row(0), 80, {u8"最新价", u8"买卖价"});
    TextAt(p, 202, Row(0), u8"达到或超过指定价位时，触发止损。");
    TextAt(p, 8, Row(1), u8"连续");
    NumberField(p, 40, Row(1), 36, 1, kTriggerMax, XPEdit4, XPUpDown6);
    TextAt(p, 98, Row(1), u8"笔");
    XPComboBox3 = ChoiceCombo(p, 116, Row(1), 80, {u8"最新价", u8"买卖价"});
    TextAt(p, 202, Row(1), u8"达到或超过指定价位时，触发止盈。");
    TextAt(p, 8, Row(2), u8"止损时按照");
    // XPComboBox8 belongs to the stop-loss and XPComboBox7 to the take-profit. Entry 0 must stay
    // 对手价, since StopPriceRule tests for index 0.
    XPComboBox8 = ChoiceCombo(p, 76, Row(2), 80, {u8"对手价", u8"挂单价", u8"停板价", u8"止损价"});
    TextAt(p, 162, Row(2), u8"发出委托。");
    TextAt(p, 8, Row(3), u8"止盈时按照");
    XPComboBox7 = ChoiceCombo(p, 76, Row(3), 80, {u8"对手价", u8"挂单价", u8"停板价", u8"止盈价"});
    TextAt(p, 162, Row(3), u8"发出委托。");
    XPCheckBox21 = BoxedNumberRow(p, 8, Row(4), 78, u8"买入调整", 50, kOffsetMin, kNumberMax, XPEdit2, XPUpDown3,
                                  u8"个价位发出委托。");
    XPCheckBox28 = BoxedNumberRow(p, 8, Row(5), 78, u8"卖出调整", 50, kOffsetMin, kNumberMax, XPEdit11, XPUpDown16,
                                  u8"个价位发出委托。");
    XPCheckBox22 = TimeOutRow(p, Row(6), false, XPEdit3, XPUpDown5);
    XPCheckBox29 = TimeOutRow(p, Row(7), true, XPEdit13, XPUpDown17);
    TextAt(p, 8, Row(8), u8"止损止盈单默认有效期:");
    XPComboBox1 = ChoiceCombo(p, 144, Row(8), 120, {u8"触发前永久有效", u8"当日有效"});
}

void TOptionDlg::WireStopPages()
{
    XPCheckBox1->OnClick = [this](TObject*) { AdjustBoxClick(XPCheckBox1, XPEdit6, XPUpDown1, 0); };
    XPCheckBox21->OnClick = [this](TObject*) { AdjustBoxClick(XPCheckBox21, XPEdit2, XPUpDown3, 0); };
    XPCheckBox28->OnClick = [this](TObject*) { AdjustBoxClick(XPCheckBox28, XPEdit11, XPUpDown16, 0); };
    // Each box names its twin, so the one clicked last wins whichever way round the pair is used.
    XPCheckBox4->OnClick = [this](TObject*) { TimeOutClick(XPCheckBox4, XPCheckBox27); };
    XPCheckBox27->OnClick = [this](TObject*) { TimeOutClick(XPCheckBox27, XPCheckBox4); };
    XPCheckBox22->OnClick = [this](TObject*) { TimeOutClick(XPCheckBox22, XPCheckBox29); };
    XPCheckBox29->OnClick = [this](TObject*) { TimeOutClick(XPCheckBox29, XPCheckBox22); };
    // Both combos run the same rule because its outcome depends on the two choices together.
    XPComboBox7->OnChange = [this](TObject*) { StopPriceRule(); };
    XPComboBox8->OnChange = [this](TObject*) { StopPriceRule(); };
}

void TOptionDlg::TimeOutClick(TXPCheckBox* box, TXPCheckBox* other)
{
    struct Field {
        TXPCheckBox* box;
        TXPEdit* edit;
        TXPUpDown* upDown;
    };
    // Finds the edit and up-down belonging to the clicked box; a new time-out box needs a row here
    // or its number will not follow it.
    const Field fields[] = {{XPCheckBox4, XPEdit7, XPUpDown2},
                            {XPCheckBox27, XPEdit9, XPUpDown14},
                            {XPCheckBox22, XPEdit3, XPUpDown5},
                            {XPCheckBox29, XPEdit13, XPUpDown17}};
    for (const Field& f : fields) {
        if (f.box != box)
            continue;
        f.edit->SetEnabled(box->Checked());
        f.upDown->SetEnabled(box->Checked());
        // Ticking takes the number from the up-down, so edit and up-down agree. Unticking shows 5
        // in the disabled edit, which is display only, as StoreStopPages does not read the number
        // of an unticked box.
        if (box->Checked())
            f.edit->SetText(std::to_string(f.upDown->Position()));
        else
            ShowNumber(f.edit, f.upDown, kTimeOutShown);
    }
    // If unticking the twin raises its own OnClick, that call finds its box unticked and goes no
    // further.
    if (box->Checked() && other->Checked())
        other->SetChecked(false);
}

void TOptionDlg::StopPriceRule()
{
    // True when neither combo is at entry 0. With the stop-loss at 1 and the take-profit at 0, the
    // adjustments stay available, because one of the two still uses 对手价.
    const bool bothAtOwnPrice = ChoiceOf(XPComboBox7) != 0 && ChoiceOf(XPComboBox8) != 0;
    if (bothAtOwnPrice) {
        // Unticked as well as disabled, so that StoreStopPages writes 0 for both offsets.
        XPCheckBox21->SetChecked(false);
        XPCheckBox28->SetChecked(false);
        ShowNumber(XPEdit2, XPUpDown3, 0);
        ShowNumber(XPEdit11, XPUpDown16, 0);
    }
    // The two boxes and their edits go together; the up-downs stay with their boxes.
    for (TControl* c : std::initializer_list<TControl*>{XPCheckBox21, XPCheckBox28, XPEdit2, XPEdit11})
        c->SetEnabled(!bothAtOwnPrice);
    // An up-down needs its box ticked too, so lifting the rule does not enable one whose
    // adjustment is off.
    XPUpDown3->SetEnabled(!bothAtOwnPrice && XPCheckBox21->Checked());
    XPUpDown16->SetEnabled(!bothAtOwnPrice && XPCheckBox28->Checked());
}

void TOptionDlg::LoadStopPages()
{
    const TradeSettings& t = host_.settings;
    auto timeOut = [&](TXPCheckBox* box, TXPEdit* edit, TXPUpDown* upDown, bool checked, int value) {
        box->SetChecked(checked);
        // The number has to be in the up-down before TimeOutClick, which copies the up-down's
        // position into the edit when the box is ticked.
        ShowNumber(edit, upDown, checked ? value : kTimeOutShown);
        TimeOutClick(box, box == XPCheckBox4 ? XPCheckBox27 : XPCheckBox29);
    };
    timeOut(XPCheckBox4, XPEdit7, XPUpDown2, t.TimeOut > 0, t.TimeOut);
    timeOut(XPCheckBox22, XPEdit3, XPUpDown5, t.TimeOutS > 0, t.TimeOutS);
    auto offset = [&](TXPCheckBox* box, TXPEdit* edit, TXPUpDown* upDown, int value) {
        box->SetChecked(value != 0);
        AdjustBoxClick(box, edit, upDown, 0);
        // Comes after AdjustBoxClick, which enables the fields but does not bring in the stored
        // value. For -3 the box is ticked and -3 shown; for 0 it is unticked and 0 shown.
        ShowNumber(edit, upDown, value);
    };
    offset(XPCheckBox1, XPEdit6, XPUpDown1, t.PriceOffset);
    offset(XPCheckBox21, XPEdit2, XPUpDown3, t.PriceOffsetS);
    offset(XPCheckBox28, XPEdit11, XPUpDown16, t.PriceOffsetSSell);
    ShowNumber(XPEdit12, XPUpDown4, t.StopTrigger);
    ShowNumber(XPEdit4, XPUpDown6, t.StopTriggerP);
    Choose(XPComboBox1, t.StopExpiredDefault);
    Choose(XPComboBox2, t.StopTriggerMethodL);
    Choose(XPComboBox3, t.StopTriggerMethodP);
    Choose(XPComboBox7, t.StopPPrice);
    Choose(XPComboBox8, t.StopLPrice);
    // The re-order boxes come last: checking one unchecks its plain twin.
    auto reorder = [&](TXPCheckBox* box, TXPCheckBox* twin, TXPEdit* edit, TXPUpDown* upDown, bool checked,
                       int value) {
        // Example: with a stored time of 30 and the re-order flag set, the first pass has ticked
        // the plain box. Now the re-order box is ticked, TimeOutClick unticks the plain one, and
        // the 30 is written over the default 5. Without the flag the twin is left as the first
        // pass set it.
        box->SetChecked(checked);
        ShowNumber(edit, upDown, kTimeOutShown);
        TimeOutClick(box, twin);
        // The stored time shows as it is, 0 included; OK clamps it.
        if (checked)
            edit->SetText(std::to_string(value));
    };
    reorder(XPCheckBox27, XPCheckBox4, XPEdit9, XPUpDown14, t.ReInputOrder != 0, t.TimeOut);
    reorder(XPCheckBox29, XPCheckBox22, XPEdit13, XPUpDown17, t.ReInputOrderS != 0, t.TimeOutS);
}

void TOptionDlg::StoreStopPages()
{
    TradeSettings& t = host_.settings;
    // A ticked box with offset 0 is stored just like an unticked one and comes back unticked at
    // the next load.
    t.PriceOffset = XPCheckBox1->Checked() ? ReadNumber(XPEdit6, XPUpDown1) : 0;
    t.PriceOffsetSSell = XPCheckBox28->Checked() ? ReadNumber(XPEdit11, XPUpDown16) : 0;
    t.PriceOffsetS = XPCheckBox21->Checked() ? ReadNumber(XPEdit2, XPUpDown3) : 0;
    t.TimeOut = XPCheckBox4->Checked() ? ReadNumber(XPEdit7, XPUpDown2) : 0;
    // The re-order box overrides the plain result. 30 seconds in either box gives TimeOut 30;
    // ReInputOrder, set below, is what tells the two apart.
    if (XPCheckBox27->Checked())
        t.TimeOut = ReadNumber(XPEdit9, XPUpDown14);
    t.TimeOutS = XPCheckBox22->Checked() ? ReadNumber(XPEdit3, XPUpDown5) : 0;
    if (XPCheckBox29->Checked())
        t.TimeOutS = ReadNumber(XPEdit13, XPUpDown17);
    t.StopTrigger = ReadNumber(XPEdit12, XPUpDown4);
    t.StopTriggerP = ReadNumber(XPEdit4, XPUpDown6);
    // The combo numbers run against the row order: 8 is the loss price and 7 the profit price,
    // matching LoadStopPages.
    t.StopLPrice = ChoiceOf(XPComboBox8);
    t.StopPPrice = ChoiceOf(XPComboBox7);
    t.StopExpiredDefault = ChoiceOf(XPComboBox1);
    t.StopTriggerMethodL = ChoiceOf(XPComboBox2);
    t.StopTriggerMethodP = ChoiceOf(XPComboBox3);
    t.ReInputOrder = XPCheckBox27->Checked();
    t.ReInputOrderS = XPCheckBox29->Checked();
}

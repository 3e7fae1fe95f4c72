// Page 0 "交易界面": how the order entry behaves.
#include "tradingui/options/TOptionDlg.h"

#include "controls/FormLayout.h"
#include "controls/XPButton.h"
#include "controls/XPCheckBox.h"
#include "controls/XPComboBox.h"
#include "controls/XPEdit.h"
#include "controls/XPRadioButton.h"
#include "controls/XPUpDown.h"
#include "platform/File.h"
#include "platform/Gdi.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Sound.h"
#include "platform/VclDialogs.h"
#include "trading/records/TradeSettings.h"
#include "tradingui/options/OptionDlgRows.h"

namespace {

// Lays out the order-entry page in two columns, wires its controls and copies their state from and
// to host_.settings. Building has to come before wiring and loading. Most values wait for
// StoreTradePage, but the window side and the two layout choices are written to the investor's
// file as soon as they change. Settings without a visible control live in hidden ones, so that a
// load followed by a store carries them through.
constexpr int kLeftColumn = 8, kRightColumn = 318, kColumnWidth = 296, kRow = 24;
// Applied wherever the sound path passes through: typing, loading, storing and browsing. A longer
// path is cut at the end.
constexpr int kSoundPathMax = 259;

// The play button: a small black triangle pointing right in place of a caption.
class TPlayButton : public TXPButton {
public:
    using TXPButton::TXPButton;
    void WndProc(TMessage& m) override
    {
        // The base class paints first, because the triangle is drawn on top of its result; the
        // other way round the button face would cover it.
        TXPButton::WndProc(m);
        if (m.Msg != WM_PAINT || !HandleAllocated())
            return;
        HDC dc = GetDC(Handle());
        DrawTriangle(dc);
        ReleaseDC(Handle(), dc);
    }

private:
    static void DrawTriangle(HDC dc)
    {
        HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
        HGDIOBJ old = SelectObject(dc, pen);
        // LineTo leaves out its end point, so row 0 covers x 6 to 8 and the middle row, at y 11,
        // covers 6 to 15. The values mirror around that row.
        const int ends[] = {9, 11, 13, 15, 16, 15, 13, 11, 9}; // rows 7..15
        for (int row = 0; row < 9; ++row) {
            MoveToEx(dc, 6, 7 + row, nullptr);
            LineTo(dc, ends[row], 7 + row);
        }
        // Single pixels above and below finish the left edge, which then runs from y 6 to 16.
        SetPixel(dc, 6, 6, RGB(0, 0, 0));
        SetPixel(dc, 6, 16, RGB(0, 0, 0));
        // The old pen goes back first: a pen still selected into a device context cannot be
        // deleted.
        SelectObject(dc, old);
        DeleteObject(pen);
    }
};

// Row(0) is 24, below the note; Row(12), used for the hidden controls, is 312.
int Row(int n) { return 24 + n * kRow; }

} // namespace

void TOptionDlg::BuildTradePage()
{
    TPanel* p = Panel10;
    const int L = kLeftColumn, R = kRightColumn, W = kColumnWidth;
    Label50 = Make<TLabel>(p, L, 4, 0, 14, u8"※ 本页设置只对下单界面有效，对快捷操作及止损止盈无效。");
    Label50->Font()->SetColor(clBlue);

    XPCheckBox30 = CheckRow(p, L, Row(0), W, u8"键盘下单");
    TextAt(p, L, Row(1), u8"默认下单价格:");
    XPComboBoxF5 = ChoiceCombo(p, L + 100, Row(1), 90, {u8"对手价", u8"挂单价"});
    LabelAutopending = TextAt(p, L, Row(2), u8"非交易时段下单:");
    // As with the other combos here, the index of the entry is what gets stored, so entries must
    // keep their order.
    XPComboBoxAutopending =
        ChoiceCombo(p, L + 100, Row(2), 160, {u8"提示是否转为预埋单", u8"自动转为预埋单", u8"不转为预埋单"});
    XPCheckBox6 = CheckRow(p, L, Row(3), W, u8"同步切换行情窗口中的商品");
    XPCheckBox3 = CheckRow(p, L, Row(4), W, u8"双击未完成的委托直接撤单，无需确认");
    XPCheckBox11 = CheckRow(p, L, Row(5), W, u8"双击已完成的开仓委托时进入平仓界面");
    XPCheckBox18 = CheckRow(p, L, Row(6), W, u8"发出委托后显示“当日委托”");
    XPCheckBox13 = CheckRow(p, L, Row(7), W, u8"发出平仓、平今委托后自动切换回“开仓”状态");
    XPCheckBox14 = CheckRow(p, L, Row(8), W, u8"一键下单");
    // The range starts at 1 because a stored 0 means that the adjustment is off.
    XPCheckBoxAutoAdjustPrice = BoxedNumberRow(p, L, Row(10), 296, u8"使用“对手价、挂单价、最新价”下单时，调整", 36, 1,
                                               20, XPEdit15, XPUpDown19, u8"价位发出委托");

    XPCheckBox16 = CheckRow(p, R, Row(0), W, u8"交易窗口自动隐藏(仅在窗口浮动时有效)");
    XPCheckBox17 = CheckRow(p, R, Row(1), W, u8"启用下单工具栏(仅在窗口浮动时有效)");
    XPCheckBox12 = CheckRow(p, R, Row(2), W, u8"成交后播放提示音:");
    XPEdit1 = Make<TXPEdit>(p, R, Row(3), 190, 20);
    XPEdit1->SetMaxLength(kSoundPathMax);
    XPButton3 = Make<TPlayButton>(p, R + 194, Row(3), 22, 22);
    XPButton4 = Make<TXPButton>(p, R + 220, Row(3), 64, 22, u8"浏览...");
    XPCheckBoxLock = BoxedNumberRow(p, R, Row(4), 36, u8"如", 44, 1, 32767, XPEdit5, XPUpDown7, u8"分钟没有操作则自动锁定");
    TextAt(p, R, Row(5), u8"版面设置:");
    XPRadioButton1 = Make<TXPRadioButton>(p, R + 70, Row(5), 130, kRowHeight, u8"使用上下交易窗口");
    XPRadioButton2 = Make<TXPRadioButton>(p, R + 70, Row(6), 130, kRowHeight, u8"使用左右交易窗口");
    // Both combos offer the same four panes in the same order, which lets LayoutChange detect a
    // duplicate by comparing indexes.
    XPComboBox4 = ChoiceCombo(p, R + 70, Row(7), 80, {u8"持仓", u8"委托", u8"成交", u8"条件单"});
    XPComboBox6 = ChoiceCombo(p, R + 160, Row(7), 80, {u8"持仓", u8"委托", u8"成交", u8"条件单"});
    XPCheckBox25 = CheckRow(p, R, Row(8), W, u8"如平仓可用数量不足，自动撤销未成交的平仓委托");
    LabelF33 = TextAt(p, R, Row(9), u8"下单区颜色:");
    XPComboBox5 = ChoiceCombo(p, R + 72, Row(9), 60, {u8"白", u8"蓝", u8"灰"});
    XPCheckBoxF25 = CheckRow(p, R + 146, Row(9), 130, u8"价格随行情刷新");

    // Kept and written back, never shown.
    XPCheckBox15 = CheckRow(p, L, Row(12), 200, u8"使用浮动的交易窗口");
    // The hidden controls overlap on one row, which does no harm as they only hold values between
    // load and store.
    TrackBar1 = Make<TTrackBar>(p, R, Row(12), 150, 20);
    TrackBar1->SetMax(90);
    XPCheckBox2 = CheckRow(p, L, Row(12), W, u8"双击持仓商品时执行“快捷平仓”（易误操作）");
    XPCheckBox7 = CheckRow(p, L, Row(12), W, u8"发出委托后将价格切换回“当前价”");
    XPCheckBox9 = CheckRow(p, L, Row(12), W, u8"开盘前，以昨收作为当前价");
    XPCheckBox10 = CheckRow(p, L, Row(12), 200, u8"使用“当前价”下单时，调整");
    NumberField(p, L + 204, Row(12), 36, 0, 32767, XPEdit19, XPUpDown9);
    NumberField(p, R, Row(12), 44, 1, 32767, XPEditFocusInputOrder, XPUpDownFocusInputOrder);
    XPCheckBox19 = CheckRow(p, L, Row(12), 100, u8"");
    XPCheckBox24 = CheckRow(p, L, Row(12), 100, u8"");
    // A control added to the hidden row must be listed here too, including both halves of a number
    // field, or it will show on top of the others.
    for (TControl* c : std::initializer_list<TControl*>{XPCheckBox15, TrackBar1, XPCheckBox2, XPCheckBox7, XPCheckBox9,
                                                         XPCheckBox10, XPEdit19, XPUpDown9, XPEditFocusInputOrder,
                                                         XPUpDownFocusInputOrder, XPCheckBox19, XPCheckBox24})
        c->SetVisible(false);
}

void TOptionDlg::WireTradePage()
{
    // Toggling the floating window sets auto-hide and toolbar to the same state; either can still
    // be changed on its own afterwards.
    XPCheckBox15->OnClick = [this](TObject*) {
        XPCheckBox16->SetChecked(XPCheckBox15->Checked());
        XPCheckBox17->SetChecked(XPCheckBox15->Checked());
    };
    XPCheckBoxAutoAdjustPrice->OnClick = [this](TObject*) {
        // The value shown when off is the last argument: 1 here and 5 for the lock, whose ranges
        // start at 1, but 0 for XPCheckBox10, whose range includes it.
        AdjustBoxClick(XPCheckBoxAutoAdjustPrice, XPEdit15, XPUpDown19, 1);
    };
    XPCheckBoxLock->OnClick = [this](TObject*) { AdjustBoxClick(XPCheckBoxLock, XPEdit5, XPUpDown7, 5); };
    XPCheckBox10->OnClick = [this](TObject*) { AdjustBoxClick(XPCheckBox10, XPEdit19, XPUpDown9, 0); };
    XPCheckBox14->OnClick = [this](TObject*) {
        // Warns when the option is switched on, not when it is switched off.
        if (XPCheckBox14->Checked())
            ShowBox(Handle(),
                    u8"启用“一键下单”后，按下“买入”或“卖出”按钮时委托将直接发出，不再需要确认。  "_gbk,
                    u8"警告", MB_ICONWARNING | MB_TOPMOST);
    };
    // Opening a list records the current choice, and the change handler falls back to it if the
    // new one is refused.
    XPComboBox4->OnDropDown = Bind(this, &TOptionDlg::LayoutDropDown);
    XPComboBox6->OnDropDown = Bind(this, &TOptionDlg::LayoutDropDown);
    XPComboBox4->OnChange = Bind(this, &TOptionDlg::LayoutChange);
    XPComboBox6->OnChange = Bind(this, &TOptionDlg::LayoutChange);
    XPRadioButton1->OnClick = [this](TObject*) {
        // The check lets only the button that is now selected write, so the two cannot overwrite
        // each other's value.
        if (XPRadioButton1->Checked())
            WritePrivateProfileString("UI", "Left", "0", InvestorFile());
    };
    XPRadioButton2->OnClick = [this](TObject*) {
        if (XPRadioButton2->Checked())
            WritePrivateProfileString("UI", "Left", "1", InvestorFile());
    };
    XPButton3->OnClick = Bind(this, &TOptionDlg::XPButton3Click);
    XPButton4->OnClick = Bind(this, &TOptionDlg::XPButton4Click);
}

void TOptionDlg::AdjustBoxClick(TXPCheckBox* box, TXPEdit* edit, TXPUpDown* upDown, int offValue)
{
    // Shared by the option pages. A ticked box leaves the number untouched, so loaders call this
    // first and then show the stored number; an unticked one shows offValue in disabled fields.
    edit->SetEnabled(box->Checked());
    upDown->SetEnabled(box->Checked());
    if (!box->Checked())
        ShowNumber(edit, upDown, offValue);
}

void TOptionDlg::LoadTradePage()
{
    const TradeSettings& t = host_.settings;
    XPCheckBox15->SetChecked(t.FloatUI);
    // Loaded whether the panel floats or not, so that an OK with nothing
    // changed writes back what was there.
    XPCheckBox16->SetVisible(true);
    XPCheckBox17->SetVisible(true);
    // Set after XPCheckBox15, whose click handler copies its own state into these two boxes; in
    // the reverse order the stored values could be lost.
    XPCheckBox16->SetChecked(t.FloatUIAutoHide);
    XPCheckBox17->SetChecked(t.QuickDeal);
    TrackBar1->SetPosition(t.Alpha);

    // The handler is taken off while the stored state is set, so that opening the dialog with the
    // option on does not bring up the warning; it is put back right after.
    const TNotifyEvent warn = XPCheckBox14->OnClick;
    XPCheckBox14->OnClick = nullptr;
    XPCheckBox14->SetChecked(t.ExpressOrder);
    XPCheckBox14->OnClick = warn;
    XPCheckBox3->SetChecked(t.DirectCancelOrder);
    XPCheckBox11->SetChecked(t.ClickOrderToClose);
    XPCheckBox2->SetChecked(t.FastClosePosition);
    XPCheckBox18->SetChecked(t.ResetUI);
    XPCheckBox7->SetChecked(t.ResetToNow);
    XPCheckBox13->SetChecked(t.ResetToOpen);
    XPCheckBox9->SetChecked(t.UseLastClose);
    XPCheckBox6->SetChecked(t.SyncContract);
    XPCheckBox12->SetChecked(t.PlayDealSound);
    XPEdit1->SetText(t.DealSound.substr(0, kSoundPathMax));
    Choose(XPComboBoxAutopending, t.Autopending1);
    XPCheckBox10->SetChecked(t.ManualOffset != 0);
    // Runs before the number is shown, since for an unticked box it resets the field to 0. The
    // lock and price-adjust boxes below follow the same sequence.
    AdjustBoxClick(XPCheckBox10, XPEdit19, XPUpDown9, 0);
    if (t.ManualOffset != 0)
        ShowNumber(XPEdit19, XPUpDown9, t.ManualOffset);
    ShowNumber(XPEditFocusInputOrder, XPUpDownFocusInputOrder, t.FocusInputOrder);
    // Hidden, never changed here: loaded so that OK keeps them.
    XPCheckBox19->SetChecked(t.ActionOnLimit != 0);
    XPCheckBox24->SetChecked(t.ActionOnLimitS != 0);

    Choose(XPComboBox5, t.OrderColor);
    Choose(XPComboBoxF5, t.DefaultPrice);
    XPCheckBoxF25->SetChecked(t.RefreshPrice);
    // 0 or less counts as off: a stored 10 ticks the box and shows 10, while 0 leaves it unticked
    // showing 5.
    XPCheckBoxLock->SetChecked(t.AutoLockSystem > 0);
    AdjustBoxClick(XPCheckBoxLock, XPEdit5, XPUpDown7, 5);
    if (t.AutoLockSystem > 0)
        ShowNumber(XPEdit5, XPUpDown7, t.AutoLockSystem);
    XPCheckBoxAutoAdjustPrice->SetChecked(t.AutoAdjustPrice > 0);
    AdjustBoxClick(XPCheckBoxAutoAdjustPrice, XPEdit15, XPUpDown19, 1);
    if (t.AutoAdjustPrice > 0)
        ShowNumber(XPEdit15, XPUpDown19, t.AutoAdjustPrice);
    XPCheckBox25->SetChecked(t.AutoCancleOrder);

    Choose(XPComboBox4, t.LayOut1);
    Choose(XPComboBox6, t.LayOut2, 1);
    // Gives LayoutChange a valid choice to return to from the start, taken from the combos after
    // loading.
    layoutBefore_[0] = ChoiceOf(XPComboBox4);
    layoutBefore_[1] = ChoiceOf(XPComboBox6);
    (t.Left ? XPRadioButton2 : XPRadioButton1)->SetChecked(true);
}

void TOptionDlg::StoreTradePage()
{
    // Mirrors LoadTradePage: a setting held in a control here must also be loaded there, or
    // storing would replace it with the control's initial state.
    TradeSettings& t = host_.settings;
    t.ManualOffset = XPCheckBox10->Checked() ? ReadNumber(XPEdit19, XPUpDown9) : 0;
    t.FocusInputOrder = ReadNumber(XPEditFocusInputOrder, XPUpDownFocusInputOrder);
    t.FloatUI = XPCheckBox15->Checked();
    t.FloatUIAutoHide = XPCheckBox16->Checked();
    t.QuickDeal = XPCheckBox17->Checked();
    t.Alpha = TrackBar1->Position();
    t.ExpressOrder = XPCheckBox14->Checked();
    t.DirectCancelOrder = XPCheckBox3->Checked();
    t.ClickOrderToClose = XPCheckBox11->Checked();
    t.FastClosePosition = XPCheckBox2->Checked();
    t.ResetUI = XPCheckBox18->Checked();
    t.ResetToNow = XPCheckBox7->Checked();
    t.ResetToOpen = XPCheckBox13->Checked();
    t.UseLastClose = XPCheckBox9->Checked();
    t.SyncContract = XPCheckBox6->Checked();
    t.PlayDealSound = XPCheckBox12->Checked();
    t.DealSound = XPEdit1->Text().substr(0, kSoundPathMax);
    t.Autopending1 = ChoiceOf(XPComboBoxAutopending, t.Autopending1);
    t.DefaultPrice = ChoiceOf(XPComboBoxF5);
    t.RefreshPrice = XPCheckBoxF25->Checked();
    t.ActionOnLimit = XPCheckBox19->Checked();
    t.ActionOnLimitS = XPCheckBox24->Checked();

    // The box switches between the standard and the keyboard entry only;
    // the fast and the arbitrage modes stay when it is left alone.
    int mode = loadedMode_;
    // Ticked gives mode 1 whatever was loaded. Unticked turns a loaded 1 into 0, while a loaded 2
    // stays 2.
    if (XPCheckBox30->Checked())
        mode = 1;
    else if (mode == 1)
        mode = 0;
    host_.tradeUIMode = mode;
    // The mode goes into the template file, translated by SimpleUIOfMode, as well as into the
    // host's running state.
    WritePrivateProfileString("Script", "SimpleUI", SimpleUIOfMode(mode), host_.templateFile);

    // An unticked box stores 0, not the 5 shown in its disabled field, and LoadTradePage reads
    // that 0 as off.
    t.AutoLockSystem = XPCheckBoxLock->Checked() ? ReadNumber(XPEdit5, XPUpDown7) : 0;
    t.AutoCancleOrder = XPCheckBox25->Checked();
    t.AutoAdjustPrice = XPCheckBoxAutoAdjustPrice->Checked() ? ReadNumber(XPEdit15, XPUpDown19) : 0;
}

void TOptionDlg::LayoutDropDown(TObject* sender)
{
    // Any sender other than XPComboBox4 is taken to be XPComboBox6, so the handler fits these two
    // combos only.
    const int which = sender == XPComboBox4 ? 0 : 1;
    const int value = ChoiceOf(which == 0 ? XPComboBox4 : XPComboBox6);
    // Taken before the user picks, while the combo still shows the old choice.
    layoutBefore_[which] = value;
    (which == 0 ? host_.settings.LayOut1 : host_.settings.LayOut2) = value;
}

void TOptionDlg::LayoutChange(TObject* sender)
{
    const int which = sender == XPComboBox4 ? 0 : 1;
    TXPComboBox* combo = which == 0 ? XPComboBox4 : XPComboBox6;
    // Example: the combos stand at 0 and 1, and the user picks 0 in the second. The indexes are
    // equal, so the message appears and the second goes back to 1. An accepted choice becomes the
    // new fallback instead.
    if (ChoiceOf(XPComboBox4) == ChoiceOf(XPComboBox6)) {
        ShowBox(nullptr, u8"请选择不同的版面!"_gbk, u8"提示", MB_OK);
        combo->SetItemIndex(layoutBefore_[which]);
    } else {
        layoutBefore_[which] = ChoiceOf(combo);
    }
    // Runs in both cases and reads the combo again, so after a refusal the restored choice is
    // written, not the duplicate.
    WritePrivateProfileString("UI", which == 0 ? "LayOut1" : "LayOut2", std::to_string(ChoiceOf(combo)),
                              InvestorFile());
}

void TOptionDlg::XPButton3Click(TObject*)
{
    const std::string path = XPEdit1->Text();
    // With no path there is nothing to try out, and no message is shown.
    if (path.empty())
        return;
    // Checked first because SND_NODEFAULT makes PlaySound stay silent when the file cannot be
    // found, leaving the user without any answer.
    if (!FileAccess(path, 0)) {
        ShowBox(Handle(), u8"指定的声音文件不存在。  "_gbk, u8"提示", MB_ICONWARNING | MB_TOPMOST);
        return;
    }
    // SND_ASYNC returns at once, so the dialog stays usable while the sound plays.
    PlaySound(path.c_str(), nullptr, SND_ASYNC | SND_FILENAME | SND_NODEFAULT);
}

void TOptionDlg::XPButton4Click(TObject*)
{
    TOpenDialog dialog(this);
    dialog.Filter = u8"声音波形文件(*.wav)|*.wav"_gbk;
    dialog.Title = u8"选择提示声音"_gbk;
    dialog.InitialDir = ".\\";
    dialog.FileName = XPEdit1->Text();
    // ofNoChangeDir keeps browsing from moving the program's current directory, on which relative
    // paths depend.
    dialog.Options = ofFileMustExist | ofNoChangeDir | ofHideReadOnly | ofEnableSizing;
    // Cancelling leaves the old path in place. A chosen path goes into the edit only, and reaches
    // the settings through StoreTradePage.
    if (dialog.Execute())
        XPEdit1->SetText(dialog.FileName.substr(0, kSoundPathMax));
}

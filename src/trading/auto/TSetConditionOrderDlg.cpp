#include "trading/auto/TSetConditionOrderDlg.h"

#include "controls/FormLayout.h"
#include "controls/XPButton.h"
#include "controls/XPCheckBox.h"
#include "controls/XPComboBox.h"
#include "controls/XPEdit.h"
#include "controls/XPPriceEdit.h"
#include "controls/XPRadioButton.h"
#include "foundation/DateTime.h"
#include "platform/Crash.h"
#include "platform/MessageBox.h"
#include "trading/auto/TSetStopOrderDlg.h"
#include "trading/engine/CTradeEngine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::string Price(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v + 0.00001);
    return text;
}

} // namespace

TSetConditionOrderDlg::TSetConditionOrderDlg(TComponent* owner, CTradeEngine& engine) : TForm(owner), engine_(engine)
{
    BuildControls();
}

void TSetConditionOrderDlg::BuildControls()
{
    SetCaption("条件单设置"_gbk);
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetColor(clWhite);
    SetClientWidth(440);
    SetClientHeight(344);

    Make<TLabel>(this, 12, 12, 40, 16, "商品:");
    XPComboBox4 = Make<TXPComboBox>(this, 56, 8, 120, 22);
    for (int i = 0; i < ContractCount; ++i)
        XPComboBox4->Items()->Add(ContractTable[i].Code);

    Make<TLabel>(this, 12, 42, 40, 16, "条件:");
    TPanel* triggers = Make<TPanel>(this, 52, 36, 384, 110);
    triggers->BevelOuter = bvNone;
    triggers->SetColor(clWhite);
    XPRadioButton6 = Make<TXPRadioButton>(triggers, 4, 4, 18, 18);
    XPComboBox1 = Make<TXPComboBox>(triggers, 24, 2, 70, 22);
    for (const char* f : {"最新价", "买一价", "卖一价"})
        XPComboBox1->Items()->Add(GbkLiteral(f));
    Make<TLabel>(triggers, 100, 6, 28, 16, "连续");
    XPEdit2 = Make<TXPEdit>(triggers, 130, 2, 28, 22);
    Make<TLabel>(triggers, 162, 6, 16, 16, "笔");
    XPComboBox2 = Make<TXPComboBox>(triggers, 182, 2, 48, 22);
    XPComboBox2->Items()->Add(">=");
    XPComboBox2->Items()->Add("<=");
    XPPriceEdit2 = Make<TXPPriceEdit>(triggers, 236, 2, 80, 22);
    XPRadioButton7 = Make<TXPRadioButton>(triggers, 4, 30, 140, 18, "交易所开盘时");
    XPRadioButton8 = Make<TXPRadioButton>(triggers, 4, 56, 80, 18, "时间到达");
    TimeEdit = Make<TXPEdit>(triggers, 90, 54, 70, 22);
    Make<TLabel>(triggers, 166, 58, 120, 16, "时（本机时间）");
    XPRadioButton9 = Make<TXPRadioButton>(triggers, 4, 84, 160, 18, "预埋，手动发出");
    for (TXPRadioButton* r : {XPRadioButton6, XPRadioButton7, XPRadioButton8, XPRadioButton9})
        r->OnClick = Bind(this, &TSetConditionOrderDlg::TriggerClick);

    Make<TLabel>(this, 12, 156, 40, 16, "买卖:");
    TPanel* sides = Make<TPanel>(this, 52, 152, 384, 24);
    sides->BevelOuter = bvNone;
    sides->SetColor(clWhite);
    XPRadioButton1 = Make<TXPRadioButton>(sides, 4, 3, 60, 18, "买入");
    XPRadioButton2 = Make<TXPRadioButton>(sides, 64, 3, 60, 18, "卖出");
    XPRadioButton1->SetChecked(true);
    Make<TLabel>(this, 12, 182, 40, 16, "订转:");
    TPanel* offsets = Make<TPanel>(this, 52, 178, 384, 24);
    offsets->BevelOuter = bvNone;
    offsets->SetColor(clWhite);
    XPRadioButton3 = Make<TXPRadioButton>(offsets, 4, 3, 56, 18, "订立");
    XPRadioButton4 = Make<TXPRadioButton>(offsets, 64, 3, 56, 18, "转今");
    XPRadioButton5 = Make<TXPRadioButton>(offsets, 124, 3, 56, 18, "转让");
    XPRadioButton10 = Make<TXPRadioButton>(offsets, 184, 3, 84, 18, "转今优先");
    XPRadioButton3->SetChecked(true);
    for (TXPRadioButton* r : {XPRadioButton3, XPRadioButton4, XPRadioButton5, XPRadioButton10})
        r->OnClick = Bind(this, &TSetConditionOrderDlg::OffsetClick);

    Make<TLabel>(this, 12, 214, 40, 16, "价格:");
    XPPriceEdit1 = Make<TXPPriceEdit>(this, 56, 210, 80, 22);
    XPPriceEdit1->OnChange = Bind(this, &TSetConditionOrderDlg::PriceChange);
    Make<TLabel>(this, 148, 214, 40, 16, "数量:");
    XPEdit3 = Make<TXPEdit>(this, 188, 210, 50, 22);
    Make<TLabel>(this, 252, 214, 40, 16, "有效:");
    XPComboBox3 = Make<TXPComboBox>(this, 292, 210, 70, 22);
    XPComboBox3->Items()->Add("永久"_gbk);
    XPComboBox3->Items()->Add("当日"_gbk);
    XPCheckBox8 = Make<TXPCheckBox>(this, 56, 240, 50, 18, "如果");
    XPEdit14 = Make<TXPEdit>(this, 106, 238, 36, 22);
    Label40 = Make<TLabel>(this, 146, 242, 120, 16, "秒内未成交则撤单");
    XPCheckBox3 = Make<TXPCheckBox>(this, 272, 240, 100, 18, "并重新下单");
    StopLabel = Make<TLabel>(this, 12, 270, 40, 16, "止损:");
    XPPriceEdit3 = Make<TXPPriceEdit>(this, 56, 266, 80, 22);
    FloatLabel = Make<TLabel>(this, 148, 270, 40, 16, "浮动:");
    XPPriceEdit4 = Make<TXPPriceEdit>(this, 188, 266, 60, 22);
    ProfitLabel = Make<TLabel>(this, 252, 270, 40, 16, "止盈:");
    XPPriceEdit5 = Make<TXPPriceEdit>(this, 292, 266, 80, 22);

    Make<TLabel>(this, 12, 292, 420, 16, "说明: 条件单由本软件在本机执行，退出软件或断开连接后失效。");
    XPButton3 = Make<TXPButton>(this, 12, 314, 60, 24, "简化");
    TLabel* help = Make<TLabel>(this, 84, 318, 60, 16, "查看帮助");
    help->SetLinkStyle(true);
    help->OnClick = Bind(this, &TSetConditionOrderDlg::HelpClick);
    XPButton1 = Make<TXPButton>(this, 276, 314, 75, 24, "确定");
    XPButton1->Default = true;
    XPButton1->OnClick = Bind(this, &TSetConditionOrderDlg::OkClick);
    XPButton2 = Make<TXPButton>(this, 357, 314, 75, 24, "取消");
    XPButton2->Cancel = true;
    XPButton2->ModalResult = mrCancel;
}

void TSetConditionOrderDlg::OffsetClick(TObject*)
{
    const bool opening = XPRadioButton3->Checked();
    for (TControl* c : std::initializer_list<TControl*>{StopLabel, XPPriceEdit3, FloatLabel, XPPriceEdit4, ProfitLabel,
                                                        XPPriceEdit5})
        c->SetVisible(opening);
}

void TSetConditionOrderDlg::TriggerClick(TObject*)
{
    const bool priced = XPRadioButton6->Checked();
    for (TControl* c : std::initializer_list<TControl*>{XPComboBox1, XPEdit2, XPComboBox2, XPPriceEdit2})
        c->SetEnabled(priced);
    TimeEdit->SetEnabled(XPRadioButton8->Checked());
}

void TSetConditionOrderDlg::PriceChange(TObject*)
{
    const std::string text = XPPriceEdit1->Text();
    const bool cancellable = text == "对手价"_gbk || text == "挂单价"_gbk;
    for (TControl* c : std::initializer_list<TControl*>{XPCheckBox8, XPEdit14, Label40, XPCheckBox3})
        c->SetVisible(cancellable);
}

void TSetConditionOrderDlg::PrefillNew(const CContractInfo& contract, int direction, int offset,
                                       const std::string& priceText, int volume)
{
    editing_ = false;
    XPComboBox4->SetText(contract.Code);
    (offset <= 0 ? XPRadioButton3 : offset == 2 ? XPRadioButton5 : XPRadioButton4)->SetChecked(true);
    OffsetClick(nullptr);
    (direction > 0 ? XPRadioButton2 : XPRadioButton1)->SetChecked(true);
    XPRadioButton6->SetChecked(true);
    XPComboBox1->SetItemIndex(0);
    XPEdit2->SetText("2");
    XPComboBox2->SetItemIndex(0);
    TriggerClick(nullptr);
    XPEdit3->SetText(std::to_string(volume));
    XPPriceEdit1->SetText(priceText);
    PriceChange(nullptr);
    XPComboBox3->SetItemIndex(1);
    XPCheckBox8->SetChecked(true);
    XPCheckBox3->SetChecked(true);
    XPEdit14->SetText("5");
    TimeEdit->SetText("14:55:00");
}

void TSetConditionOrderDlg::PrefillEdit(const CContractInfo& contract, const ConditionOrder& order)
{
    PrefillNew(contract, order.Direction == '0' ? 0 : 1, 0, "", order.Volume);
    editing_ = true;
    edited_ = order;
    (order.OffsetFlag == '0'   ? XPRadioButton3
     : order.OffsetFlag == '1' ? XPRadioButton5
     : order.OffsetFlag == '6' ? XPRadioButton10
                               : XPRadioButton4)
        ->SetChecked(true);
    OffsetClick(nullptr);
    (order.TriggerKind == 255 ? XPRadioButton9
     : order.TriggerKind == 2 ? XPRadioButton7
     : order.TriggerKind == 3 ? XPRadioButton8
                              : XPRadioButton6)
        ->SetChecked(true);
    XPComboBox2->SetItemIndex(order.TriggerKind <= 1 ? order.TriggerKind : 0);
    TriggerClick(nullptr);
    XPComboBox1->SetItemIndex(order.TriggerField);
    XPEdit2->SetText(std::to_string(order.ConfirmTicks));
    double trigger;
    std::memcpy(&trigger, order.TriggerValue, sizeof trigger);
    XPPriceEdit2->SetText(order.TriggerKind <= 1 ? Price(trigger) : std::string());
    if (order.TriggerKind == 3) {
        CTime32 t;
        std::memcpy(&t.value, order.TriggerValue, sizeof t.value);
        const CTimeFields f = t.Fields();
        char text[16];
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", f.hour, f.minute, f.second);
        TimeEdit->SetText(text);
    }
    XPComboBox3->SetItemIndex(order.ExpiryDate ? 1 : 0);
    const char* words[] = {"", "对手价", "", "挂单价", "", "涨停价", "跌停价"};
    XPPriceEdit1->SetText(order.PriceKind == 2 ? Price(order.OrderPrice)
                          : order.PriceKind < 7 ? GbkLiteral(words[order.PriceKind])
                                                : std::string());
    PriceChange(nullptr);
    XPCheckBox8->SetChecked(order.CancelSeconds > 0);
    XPCheckBox3->SetChecked(order.ReOrder != 0);
    XPEdit14->SetText(std::to_string(order.CancelSeconds > 0 ? order.CancelSeconds : 5));
    XPPriceEdit3->SetText(order.StopPrice > 0.0001 ? Price(order.StopPrice) : std::string());
    XPPriceEdit4->SetText(order.StopPrice > 0.0001 && order.FloatDistance > 0.0001 ? Price(order.FloatDistance)
                                                                                    : std::string());
    XPPriceEdit5->SetText(order.ProfitPrice > 0.0001 ? Price(order.ProfitPrice) : std::string());
}

ConditionOrderForm TSetConditionOrderDlg::Form() const
{
    ConditionOrderForm f;
    f.code = XPComboBox4->Text();
    f.direction = XPRadioButton2->Checked() ? '1' : '0';
    f.offset = XPRadioButton3->Checked() ? '0' : XPRadioButton5->Checked() ? '1' : XPRadioButton10->Checked() ? '6' : '3';
    f.hedge = char('1' + engine_.settings.HedgeFlag);
    f.triggerKind = XPRadioButton6->Checked() ? uint8_t(XPComboBox2->ItemIndex() == 1 ? 1 : 0)
                    : XPRadioButton7->Checked() ? 2
                    : XPRadioButton8->Checked() ? 3
                                                : 255;
    f.triggerField = uint8_t(std::max(0, XPComboBox1->ItemIndex()));
    f.confirmTicks = std::atoi(std::string(XPEdit2->Text()).c_str());
    f.triggerPrice = std::atof(std::string(XPPriceEdit2->Text()).c_str());
    std::sscanf(std::string(TimeEdit->Text()).c_str(), "%d:%d:%d", &f.hour, &f.minute, &f.second);
    f.priceText = XPPriceEdit1->Text();
    f.volume = std::atoi(std::string(XPEdit3->Text()).c_str());
    f.autoCancel = XPCheckBox8->Visible() && XPCheckBox8->Checked();
    f.cancelSeconds = std::atoi(std::string(XPEdit14->Text()).c_str());
    f.reOrder = XPCheckBox3->Checked();
    f.stop = std::atof(std::string(XPPriceEdit3->Text()).c_str());
    f.floatDistance = std::atof(std::string(XPPriceEdit4->Text()).c_str());
    f.profit = std::atof(std::string(XPPriceEdit5->Text()).c_str());
    f.expiresToday = XPComboBox3->ItemIndex() == 1;
    return f;
}

void TSetConditionOrderDlg::OkClick(TObject*)
{
    SetModalResult(mrNone);
    const ConditionOrderCommit r =
        CommitConditionOrder(engine_, Form(), editing_ ? &edited_ : nullptr, [this](const std::string& question) {
            return ShowBox(Handle(), question, "提示", MB_OKCANCEL | MB_ICONWARNING | MB_TOPMOST) == IDOK;
        });
    if (r.saved) {
        savedIndex_ = r.index;
        SetModalResult(mrOk);
        return;
    }
    if (!r.refusal.empty())
        ShowBox(Handle(), r.refusal, "提示", MB_ICONWARNING | MB_TOPMOST);
    TWinControl* focus = r.focus == ConditionField::Instrument   ? static_cast<TWinControl*>(XPComboBox4)
                         : r.focus == ConditionField::TriggerPrice ? XPPriceEdit2
                         : r.focus == ConditionField::Stop         ? XPPriceEdit3
                         : r.focus == ConditionField::Float        ? XPPriceEdit4
                         : r.focus == ConditionField::Profit       ? XPPriceEdit5
                                                                   : nullptr;
    if (focus && focus->CanFocus())
        focus->SetFocus();
}

void TSetConditionOrderDlg::HelpClick(TObject*)
{
    if (!ShellOpenUrl(std::string(kTradeHelpHost) + "help_5-1.html"))
        ShowBox(Handle(), "无法启动浏览器。  "_gbk, "错误", MB_ICONERROR | MB_TOPMOST);
}

/*
 * Collects the settings of one condition order, either new or being edited, in a short or an
 * advanced layout of the same controls. The constructor builds and wires the controls; the caller
 * then runs PrefillNew or PrefillEdit before showing the dialog. Handlers keep the dependent
 * controls, the summary line and the form's height in step with the choices, and contract_ holds
 * the instrument used for the summary, the price steps and the result. On "确定" the controls are
 * gathered by Form and given to CommitConditionOrder, which either stores the order or names a
 * refusal and the field to return to.
 */
#include "trading/auto/TSetConditionOrderDlg.h"

#include "controls/FormLayout.h"
#include "controls/XPButton.h"
#include "controls/XPCheckBox.h"
#include "controls/XPComboBox.h"
#include "controls/XPEdit.h"
#include "controls/XPListBox.h"
#include "controls/XPPriceEdit.h"
#include "controls/XPRadioButton.h"
#include "controls/XPUpDown.h"
#include "foundation/ConfigureMgr.h"
#include "foundation/DateTime.h"
#include "marketdata/SeriesSupport.h"
#include "platform/Crash.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "trading/auto/AutoOrderTexts.h"
#include "trading/auto/TSetStopOrderDlg.h"
#include "trading/engine/CTradeEngine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// kFieldLeft is the column where the inputs of the panels line up, measured inside a panel that
// itself starts at kPanelLeft.
constexpr int kClientWidth = 440, kPanelLeft = 8, kPanelWidth = 424, kRowHeight = 26, kFieldLeft = 44;
// The words accepted in place of a number in the order price; the drop-down list is filled from
// them and IsPriceWord compares with them.
const char8_t* const kPriceChoices[] = {u8"对手价", u8"挂单价", u8"涨停价", u8"跌停价"};
const int kPickerVolumes[] = {1, 2, 3, 4, 5, 10, 15, 20, 50};

TPanel* Group(TWinControl* parent, int x, int y, int w, int h)
{
    auto* p = Make<TPanel>(parent, x, y, w, h);
    p->BevelOuter = bvNone;
    p->SetColor(clWhite);
    return p;
}

// An up-down beside its edit; the edit shows its position.
TXPUpDown* UpDownFor(TWinControl* parent, TXPEdit* edit, int min, int max, int position)
{
    // Placed directly at the right edge of the edit with the same height, so the edit must have
    // its final bounds before this is called.
    auto* u = Make<TXPUpDown>(parent, edit->Left() + edit->Width(), edit->Top(), 14, edit->Height());
    u->Min = min;
    u->Max = max;
    // A count: digits only, and the arrows step from what was typed.
    edit->SetNumbersOnly(true);
    u->SetAssociate(edit);
    u->SetPosition(position);
    u->OnClick = [u, edit](TObject*, TUDBtnType) { edit->SetText(std::to_string(u->Position())); };
    return u;
}

// Compares the complete GBK text, so a word with extra spaces or only part of it does not count.
bool IsPriceWord(const std::string& text)
{
    for (const char8_t* w : kPriceChoices)
        if (text == GbkLiteral(w))
            return true;
    return false;
}

} // namespace

// The order matters: handlers and the offset list need the controls to exist, and SetMode comes
// last because it lays out what the earlier steps have made visible.
TSetConditionOrderDlg::TSetConditionOrderDlg(TComponent* owner, CTradeEngine& engine) : TForm(owner), engine_(engine)
{
    BuildControls();
    WireHandlers();
    ApplyOffsetList();
    SetMode(false);
}

// Many controls are created with a top of 0; their real height on the form comes from Relayout,
// which knows the rows that are visible.
void TSetConditionOrderDlg::BuildControls()
{
    SetCaption(u8"条件单设置"_gbk);
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetColor(clWhite);
    SetClientWidth(kClientWidth);

    Label4 = Make<TLabel>(this, 12, 12, 40, 16, u8"商品:");
    XPComboBox4 = Make<TXPComboBox>(this, 56, 8, 120, 22);
    XPComboBox4->Font()->SetStyle(TFontStyles() << fsBold);
    XPComboBox4->DropDownCount = 36;
    // Shares the top line with Label4 and XPComboBox4; SetMode shows either this summary or the
    // instrument box, never both.
    Label2 = Make<TLabel>(this, 12, 10, 416, 16);
    Label2->SetAutoSize(false);
    Bevel1 = Make<TPanel>(this, 12, 30, 416, 1);
    Bevel1->BevelOuter = bvNone;
    Bevel1->SetColor(TColor(0xC0C0C0));
    BuildTriggers();

    Panel1 = Group(this, kPanelLeft, 0, kPanelWidth, 24);
    Make<TLabel>(Panel1, 4, 4, 40, 16, u8"买卖:");
    XPRadioButton1 = Make<TXPRadioButton>(Panel1, kFieldLeft, 3, 60, 18, u8"买入");
    XPRadioButton2 = Make<TXPRadioButton>(Panel1, kFieldLeft + 60, 3, 60, 18, u8"卖出");
    XPRadioButton1->SetChecked(true);
    Panel2 = Group(this, kPanelLeft, 0, kPanelWidth, 24);
    Make<TLabel>(Panel2, 4, 4, 40, 16, u8"订转:");
    XPRadioButton3 = Make<TXPRadioButton>(Panel2, kFieldLeft, 3, 56, 18, u8"订立");
    XPRadioButton4 = Make<TXPRadioButton>(Panel2, kFieldLeft + 60, 3, 56, 18, u8"转今");
    XPRadioButton5 = Make<TXPRadioButton>(Panel2, kFieldLeft + 120, 3, 56, 18, u8"转让");
    XPRadioButton10 = Make<TXPRadioButton>(Panel2, kFieldLeft + 180, 3, 84, 18, u8"转今优先");
    XPRadioButton3->SetChecked(true);
    for (TXPRadioButton* r : {XPRadioButton3, XPRadioButton4, XPRadioButton5})
        r->Font()->SetColor(TColor(RGB(92, 92, 92)));

    BuildAdvanced();
    BuildPickers();

    Label15 = Make<TLabel>(this, 12, 0, 36, 16, u8"说明: ");
    Label16 = Make<TLabel>(this, 48, 0, 384, 16, u8"条件单由本软件在本机执行，退出软件或断开连接后失效。");
    XPButton3 = Make<TXPButton>(this, 12, 0, 60, 24, u8"高级");
    Label46 = Make<TLabel>(this, 84, 0, 60, 16, u8"查看帮助");
    Label46->SetLinkStyle(true);
    XPButton1 = Make<TXPButton>(this, 276, 0, 75, 24, u8"确定");
    // Enter presses "确定" and Esc presses "取消". Only the cancel button carries a modal result, as
    // OkClick must first learn whether the order was accepted.
    XPButton1->Default = true;
    XPButton2 = Make<TXPButton>(this, 357, 0, 75, 24, u8"取消");
    XPButton2->Cancel = true;
    XPButton2->ModalResult = mrCancel;
}

void TSetConditionOrderDlg::BuildTriggers()
{
    Panel4 = Group(this, kPanelLeft, 36, kPanelWidth, 4 * kRowHeight);
    Make<TLabel>(Panel4, 4, 6, 40, 16, u8"条件:");
    // One row panel each, so that hidden rows close up.
    TPanel* priced = Group(Panel4, kFieldLeft - 4, 0, kPanelWidth - kFieldLeft, kRowHeight);
    XPRadioButton6 = Make<TXPRadioButton>(priced, 4, 4, 18, 18);
    XPComboBox1 = Make<TXPComboBox>(priced, 24, 2, 70, 22);
    for (const char8_t* f : {u8"最新价", u8"买一价", u8"卖一价"})
        XPComboBox1->Items()->Add(GbkLiteral(f));
    Make<TLabel>(priced, 98, 6, 28, 16, u8"连续");
    XPEdit2 = Make<TXPEdit>(priced, 126, 2, 24, 22);
    XPUpDown2 = UpDownFor(priced, XPEdit2, 1, 6, 2);
    Make<TLabel>(priced, 166, 6, 16, 16, u8"笔");
    XPComboBox2 = Make<TXPComboBox>(priced, 184, 2, 46, 22);
    // The index is stored as the trigger kind: 0 for ">=" and 1 for "<=", so the order of these
    // two items must not change.
    XPComboBox2->Items()->Add(">=");
    XPComboBox2->Items()->Add("<=");
    XPPriceEdit2 = Make<TXPPriceEdit>(priced, 236, 2, 80, 22);
    XPUpDownP2 = Make<TXPUpDown>(priced, 316, 2, 14, 22);
    TPanel* opening = Group(Panel4, kFieldLeft - 4, kRowHeight, kPanelWidth - kFieldLeft, kRowHeight);
    XPRadioButton7 = Make<TXPRadioButton>(opening, 4, 4, 140, 18, u8"交易所开盘时");
    TPanel* timed = Group(Panel4, kFieldLeft - 4, 2 * kRowHeight, kPanelWidth - kFieldLeft, kRowHeight);
    XPRadioButton8 = Make<TXPRadioButton>(timed, 4, 4, 80, 18, u8"时间到达");
    DateTimePicker1 = Make<TDateTimePicker>(timed, 90, 2, 90, 22);
    DateTimePicker1->SetKind(dtkTime);
    Label5 = Make<TLabel>(timed, 186, 6, 120, 16, u8"时（本机时间）");
    TPanel* manual = Group(Panel4, kFieldLeft - 4, 3 * kRowHeight, kPanelWidth - kFieldLeft, kRowHeight);
    XPRadioButton9 = Make<TXPRadioButton>(manual, 4, 4, 160, 18, u8"预埋，手动发出");
}

// Holds the settings that the short layout hides. Hiding the panel does not clear them: Form reads
// price, volume and the rest from here in both layouts.
void TSetConditionOrderDlg::BuildAdvanced()
{
    Panel3 = Group(this, kPanelLeft, 0, kPanelWidth, 84);
    Make<TLabel>(Panel3, 4, 4, 40, 16, u8"价格:");
    XPPriceEdit1 = Make<TXPPriceEdit>(Panel3, kFieldLeft, 0, 80, 22);
    XPUpDownP1 = Make<TXPUpDown>(Panel3, kFieldLeft + 80, 0, 14, 22);
    Make<TLabel>(Panel3, 150, 4, 40, 16, u8"数量:");
    XPEdit3 = Make<TXPEdit>(Panel3, 190, 0, 50, 22);
    XPUpDown3 = UpDownFor(Panel3, XPEdit3, 1, 9999, 1);
    Make<TLabel>(Panel3, 268, 4, 40, 16, u8"有效:");
    XPComboBox3 = Make<TXPComboBox>(Panel3, 308, 0, 70, 22);
    // Index 0 is permanent and 1 is today only; both prefill methods and Form depend on this
    // order.
    XPComboBox3->Items()->Add(u8"永久"_gbk);
    XPComboBox3->Items()->Add(u8"当日"_gbk);
    XPCheckBox8 = Make<TXPCheckBox>(Panel3, kFieldLeft, 30, 50, 18, u8"如果");
    XPEdit14 = Make<TXPEdit>(Panel3, kFieldLeft + 52, 28, 36, 22);
    XPUpDown14 = UpDownFor(Panel3, XPEdit14, 1, 32767, 5);
    Label40 = Make<TLabel>(Panel3, kFieldLeft + 108, 32, 110, 16, u8"秒内未成交则撤单");
    XPCheckBox3 = Make<TXPCheckBox>(Panel3, kFieldLeft + 222, 30, 100, 18, u8"并重新下单");
    StopLabel = Make<TLabel>(Panel3, 4, 60, 40, 16, u8"止损:");
    XPPriceEdit3 = Make<TXPPriceEdit>(Panel3, kFieldLeft, 56, 66, 22);
    XPUpDownP3 = Make<TXPUpDown>(Panel3, kFieldLeft + 66, 56, 14, 22);
    FloatLabel = Make<TLabel>(Panel3, 136, 60, 36, 16, u8"浮动:");
    XPPriceEdit4 = Make<TXPPriceEdit>(Panel3, 172, 56, 60, 22);
    XPUpDownP4 = Make<TXPUpDown>(Panel3, 232, 56, 14, 22);
    ProfitLabel = Make<TLabel>(Panel3, 258, 60, 36, 16, u8"止盈:");
    XPPriceEdit5 = Make<TXPPriceEdit>(Panel3, 294, 56, 66, 22);
    XPUpDownP5 = Make<TXPUpDown>(Panel3, 360, 56, 14, 22);
    // A range of -1 to 1 around position 0 leaves one press possible in each direction. The sign
    // of the requested value tells the direction, and the handler in WireHandlers refuses the
    // move, so the position remains 0.
    for (TXPUpDown* u : {XPUpDownP1, XPUpDownP2, XPUpDownP3, XPUpDownP4, XPUpDownP5}) {
        u->Min = -1;
        u->Max = 1;
        u->SetPosition(0);
    }
}

// The price choices and the volume picker float over the form under their edits.
void TSetConditionOrderDlg::BuildPickers()
{
    // Its height is four lines of 16 pixels plus 4 for the border, one line for each price word; a
    // further word needs more height.
    XPListBox1 = Make<TXPListBox>(this, 0, 0, 80, 4 * 16 + 4);
    for (const char8_t* w : kPriceChoices)
        XPListBox1->Items()->Add(GbkLiteral(w));
    XPListBox1->Hide();
    PanelVolumePicker1 = Make<TPanel>(this, 0, 0, 3 * 28 + 4, 3 * 22 + 4);
    PanelVolumePicker1->SetColor(clWhite);
    for (size_t i = 0; i < std::size(kPickerVolumes); ++i) {
        const int v = kPickerVolumes[i];
        // Three buttons to a row: i = 5 gives column 2 and row 1, so the button for 10 sits at x =
        // 58, y = 24.
        auto* b = Make<TXPButton>(PanelVolumePicker1, 2 + int(i % 3) * 28, 2 + int(i / 3) * 22, 26, 20);
        b->SetCaption(std::to_string(v));
        b->SetTag(v);
        b->OnClick = [this, b](TObject*) {
            // Edit and up-down are both set, so that the next press of an arrow goes on from the
            // picked number.
            XPEdit3->SetText(std::to_string(b->Tag()));
            XPUpDown3->SetPosition(int(b->Tag()));
            PanelVolumePicker1->Hide();
        };
    }
    PanelVolumePicker1->Hide();
}

void TSetConditionOrderDlg::WireHandlers()
{
    for (TXPRadioButton* r : {XPRadioButton6, XPRadioButton7, XPRadioButton8, XPRadioButton9})
        r->OnClick = [this, r](TObject*) {
            // Only a button that is now checked acts, so one being cleared by ChooseTrigger does
            // not start a choice of its own.
            if (r->Checked())
                ChooseTrigger(r);
        };
    for (TXPRadioButton* r : {XPRadioButton3, XPRadioButton4, XPRadioButton5, XPRadioButton10})
        r->OnClick = Bind(this, &TSetConditionOrderDlg::OffsetClick);
    XPCheckBox8->OnClick = Bind(this, &TSetConditionOrderDlg::CancelClick);
    for (TXPUpDown* u : {XPUpDownP1, XPUpDownP2, XPUpDownP3, XPUpDownP4, XPUpDownP5})
        u->OnChangingEx = [this](TObject* sender, bool& allow, short value, TUpDownDirection) {
            allow = false; // the price up-downs never move: each press is one tick
            // The position is always 0, so the requested value is 1 or -1 and its sign is the
            // direction of the step.
            StepPrice(PriceEditOf(sender), value > 0);
        };
    XPComboBox4->OnDropDown = Bind(this, &TSetConditionOrderDlg::InstrumentDropDown);
    XPComboBox4->OnChange = Bind(this, &TSetConditionOrderDlg::InstrumentChange);
    XPComboBox4->OnExit = [this](TObject*) { UpdateSummary(); };
    XPPriceEdit1->OnChange = Bind(this, &TSetConditionOrderDlg::PriceChange);
    // The list opens on a click in the price edit; it closes on a choice, on a change of the text,
    // when the focus goes elsewhere or when the mouse moves over the form.
    XPPriceEdit1->OnClick = [this](TObject*) { ShowUnder(XPListBox1, XPPriceEdit1); };
    XPPriceEdit1->OnExit = Bind(this, &TSetConditionOrderDlg::PriceExit);
    XPListBox1->OnClick = [this](TObject*) {
        if (XPListBox1->ItemIndex() >= 0)
            XPPriceEdit1->SetText(XPListBox1->Items()->Strings(XPListBox1->ItemIndex()));
        XPListBox1->Hide();
    };
    XPEdit3->OnChange = [this](TObject*) {
        PanelVolumePicker1->Hide();
        UpdateSummary();
    };
    XPEdit3->OnClick = [this](TObject*) { ShowUnder(PanelVolumePicker1, XPEdit3); };
    XPEdit3->OnExit = Bind(this, &TSetConditionOrderDlg::VolumeExit);
    // The pickers are not among these three controls, so moving the mouse inside an open picker
    // does not close it, while moving it over the form or the two panels does.
    for (TWinControl* c : std::initializer_list<TWinControl*>{this, Panel3, Panel4})
        c->OnMouseMove = [this](TObject*, TShiftState, int, int) { HidePickers(); };
    XPButton3->OnClick = Bind(this, &TSetConditionOrderDlg::ModeClick);
    XPButton1->OnClick = Bind(this, &TSetConditionOrderDlg::OkClick);
    Label46->OnClick = Bind(this, &TSetConditionOrderDlg::HelpClick);
}

// The offsets the broker's template names, always in the order 订立, 转今,
// 转让 (or 转昨), 转今优先 from the left, whatever order the list gives.
void TSetConditionOrderDlg::ApplyOffsetList()
{
    // The text is cut to 49 bytes, not characters; a Chinese character takes two bytes in GBK.
    // Without an entry in the file "订立" and "转让" are offered.
    const std::string list =
        GetPrivateProfileString("UI", "OffsetFlagList", u8"订立,转让"_gbk, "..\\cfg\\consign.ini").substr(0, 49);
    TXPRadioButton* buttons[] = {XPRadioButton3, XPRadioButton4, XPRadioButton5, XPRadioButton10};
    for (TXPRadioButton* b : buttons)
        b->Hide();
    size_t from = 0;
    // Reads at most four names, counting skipped ones too. When no comma follows, from is set past
    // the end of the list, which ends the loop after the last name.
    for (int n = 0; n < 4 && from <= list.size(); ++n) {
        const size_t comma = list.find(',', from);
        const std::string name = list.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        from = comma == std::string::npos ? list.size() + 1 : comma + 1;
        // The longest known name, "转今优先", has 8 bytes, so anything above 9 cannot match.
        if (name.size() > 9)
            continue;
        TXPRadioButton* b = name == u8"订立"_gbk                          ? XPRadioButton3
                            : name == u8"转今"_gbk                        ? XPRadioButton4
                            : name == u8"转让"_gbk || name == u8"转昨"_gbk ? XPRadioButton5
                            : name == u8"转今优先"_gbk                    ? XPRadioButton10
                                                                        : nullptr;
        // Unknown and repeated names are dropped. "转让" and "转昨" share one button, so whichever
        // comes first decides its caption.
        if (!b || b->Visible())
            continue;
        if (b == XPRadioButton5)
            b->SetCaption(name);
        b->Show();
    }
    int shown = 0;
    // Closes the gaps in steps of 60: with "订立,转今优先,转昨" the buttons 订立, 转昨 and 转今优先 stand at 44,
    // 104 and 164.
    for (TXPRadioButton* b : buttons)
        if (b->Visible())
            b->SetLeft(kFieldLeft + 60 * shown++);
}

// The layout has no field of its own; the tag of XPButton3 holds it and SetMode sets it.
bool TSetConditionOrderDlg::Advanced() const
{
    return XPButton3->Tag() == 1;
}

// The tag is set first because Relayout asks Advanced whether Panel3 needs room. The summary is
// renewed on the way to the short layout, as price or volume may have been changed while it was
// hidden.
void TSetConditionOrderDlg::SetMode(bool advanced)
{
    XPButton3->SetTag(advanced ? 1 : 0);
    XPButton3->SetCaption(advanced ? u8"简化"_gbk : u8"高级"_gbk);
    for (TControl* c : std::initializer_list<TControl*>{Label4, XPComboBox4, Panel3})
        c->SetVisible(advanced);
    Label2->SetVisible(!advanced);
    Bevel1->SetVisible(!advanced);
    if (!advanced)
        UpdateSummary();
    HidePickers();
    Relayout();
}

void TSetConditionOrderDlg::ModeClick(TObject*)
{
    SetMode(!Advanced());
}

// The visible rows top to bottom; the form's height follows them.
void TSetConditionOrderDlg::Relayout()
{
    // Both settings count as allowed when they are absent. A trigger that is switched off loses
    // its row, while its radio button still exists and can still be read.
    ConfigureMgr* cfg = ConfigureMgr::Instance();
    const bool atOpen = cfg->GetInt(8, "Option", "AllowConOrdAtOpen", 1) != 0;
    const bool atTime = cfg->GetInt(8, "Option", "AllowConOrdTime", 1) != 0;
    // Each radio button's parent is its row panel, so the controls next to it disappear with it.
    XPRadioButton7->Parent()->SetVisible(atOpen);
    XPRadioButton8->Parent()->SetVisible(atTime);
    int y = 40;
    int rowTop = 0;
    for (TControl* row : std::initializer_list<TControl*>{XPRadioButton6->Parent(), XPRadioButton7->Parent(),
                                                          XPRadioButton8->Parent(), XPRadioButton9->Parent()}) {
        if (!row->Visible())
            continue;
        row->SetTop(rowTop);
        rowTop += kRowHeight;
    }
    // With four rows the panel is 104 high and Panel1 starts at 40 + 104 + 4 = 148, Panel2 at 174,
    // and the next block at 204. The short form ends up 260 high; the advanced one adds 84 + 6 and
    // reaches 350. Each hidden trigger row takes off 26.
    Panel4->SetBounds(kPanelLeft, y, kPanelWidth, rowTop);
    y += rowTop + 4;
    Panel1->SetTop(y);
    y += 26;
    Panel2->SetTop(y);
    y += 30;
    if (Advanced()) {
        Panel3->SetTop(y);
        y += Panel3->Height() + 6;
    }
    Label15->SetTop(y);
    Label16->SetTop(y);
    y += 22;
    for (TControl* c : std::initializer_list<TControl*>{XPButton3, XPButton1, XPButton2})
        c->SetTop(y);
    Label46->SetTop(y + 4);
    SetClientHeight(y + 34);
}

void TSetConditionOrderDlg::UpdateSummary()
{
    // Without a contract there is no code to print, so the line says so instead.
    if (!contract_) {
        Label2->SetCaption(u8"指定的商品不可交易"_gbk);
        return;
    }
    char text[128];
    // The price is limited to 15 bytes and snprintf to the buffer, so a long entry is cut. An
    // empty volume is shown as 0, since atoi finds no digits.
    std::snprintf(text, sizeof text, u8"%s，价格 %s，数量 %i"_gbk.c_str(), contract_->Code,
                  std::string(XPPriceEdit1->Text()).substr(0, 15).c_str(), std::atoi(std::string(XPEdit3->Text()).c_str()));
    Label2->SetCaption(text);
}

void TSetConditionOrderDlg::OffsetClick(TObject*)
{
    // Stop, float and profit belong to an order that opens a position, so they are shown for "订立"
    // alone. Their text is kept while hidden and is back when the user returns to that choice.
    const bool opening = XPRadioButton3->Checked();
    for (TControl* c : std::initializer_list<TControl*>{StopLabel, XPPriceEdit3, XPUpDownP3, FloatLabel, XPPriceEdit4,
                                                        XPUpDownP4, ProfitLabel, XPPriceEdit5, XPUpDownP5})
        c->SetVisible(opening);
}

// The trigger buttons sit in row panels of their own: one group by hand.
void TSetConditionOrderDlg::ChooseTrigger(TXPRadioButton* chosen)
{
    // Clears the other buttons before the chosen one is set, because the radio buttons have
    // different parents and do not exclude each other. Each is changed only if it differs, which
    // avoids needless click events.
    for (TXPRadioButton* r : {XPRadioButton6, XPRadioButton7, XPRadioButton8, XPRadioButton9})
        if (r != chosen && r->Checked())
            r->SetChecked(false);
    if (!chosen->Checked())
        chosen->SetChecked(true);
    TriggerClick(nullptr);
}

// Disables the inputs that the chosen trigger does not use; their values stay as they are.
void TSetConditionOrderDlg::TriggerClick(TObject*)
{
    const bool priced = XPRadioButton6->Checked();
    for (TControl* c : std::initializer_list<TControl*>{XPComboBox1, XPEdit2, XPUpDown2, XPComboBox2, XPPriceEdit2,
                                                        XPUpDownP2})
        c->SetEnabled(priced);
    DateTimePicker1->SetEnabled(XPRadioButton8->Checked());
}

// Reordering after a cancel makes sense only with the cancel itself, so its box follows
// XPCheckBox8 together with the seconds.
void TSetConditionOrderDlg::CancelClick(TObject*)
{
    const bool on = XPCheckBox8->Checked();
    for (TControl* c : std::initializer_list<TControl*>{XPEdit14, XPUpDown14, XPCheckBox3, Label40})
        c->SetEnabled(on);
}

void TSetConditionOrderDlg::PriceChange(TObject*)
{
    // A change of the text, by typing or from the list, ends the need for the list.
    XPListBox1->Hide();
    const std::string text = XPPriceEdit1->Text();
    // The automatic cancel is offered for these two words only; a typed number or a limit price
    // hides it. The visibility set here matters later, as Form ignores the cancel box when it is
    // hidden.
    const bool cancellable = text == u8"对手价"_gbk || text == u8"挂单价"_gbk;
    for (TControl* c : std::initializer_list<TControl*>{XPCheckBox8, XPEdit14, XPUpDown14, Label40, XPCheckBox3})
        c->SetVisible(cancellable);
    UpdateSummary();
}

void TSetConditionOrderDlg::PriceExit(TObject*)
{
    // A click on the list first takes the focus from the edit. Hiding the list at that moment
    // would lose the click, so it stays open while it has the focus.
    if (!XPListBox1->Focused())
        XPListBox1->Hide();
    const std::string text = XPPriceEdit1->Text();
    // Keeps a positive number or a known word, and waits while the list is about to supply one.
    // Anything else, such as an empty text, "0" or "abc", is replaced by the default word from the
    // settings.
    if (std::atof(text.c_str()) > 0.0001 || IsPriceWord(text) || XPListBox1->Focused())
        return;
    XPPriceEdit1->SetText(engine_.settings.DefaultPrice ? u8"挂单价"_gbk : u8"对手价"_gbk);
}

void TSetConditionOrderDlg::VolumeExit(TObject*)
{
    const HWND focus = GetFocus();
    // The picker's buttons are child windows of the panel, so both the panel and its children are
    // tested; otherwise the panel would vanish before the button received its click.
    if (focus != PanelVolumePicker1->Handle() && !IsChild(PanelVolumePicker1->Handle(), focus))
        PanelVolumePicker1->Hide();
}

// A picker opens on the form just under the edit of Panel3 it fills.
void TSetConditionOrderDlg::ShowUnder(TControl* picker, TControl* edit)
{
    // The picker is placed in form coordinates but the edit in those of Panel3, so the panel's
    // offset is added. With Panel3 at 8, 204 the volume picker opens at 8 + 190 = 198 and 204 + 22
    // = 226.
    picker->SetBounds(Panel3->Left() + edit->Left(), Panel3->Top() + edit->Top() + edit->Height(), picker->Width(),
                      picker->Height());
    picker->Show();
    picker->BringToFront();
}

void TSetConditionOrderDlg::HidePickers()
{
    XPListBox1->Hide();
    PanelVolumePicker1->Hide();
}

// The drop-down lists the contract groups; a group picked lists its codes.
void TSetConditionOrderDlg::InstrumentDropDown(TObject*)
{
    // InstrumentChange opens the list again to show the codes of a group; filling it with the
    // groups here would wipe them out.
    if (reopening_)
        return;
    TStrings* items = XPComboBox4->Items();
    items->Clear();
    // strnlen stops at 32 bytes, so a name that fills its field without a terminator is still read
    // within bounds.
    for (int i = 0; i < ContractGroups.GetSize(); ++i)
        items->Add(std::string(ContractGroups.GetData()[i].Name, strnlen(ContractGroups.GetData()[i].Name, 32)));
    // The tag tells InstrumentChange what the list holds: 1 for groups, 2 for the codes of one
    // group, 0 for neither.
    XPComboBox4->SetTag(1);
}

void TSetConditionOrderDlg::InstrumentChange(TObject*)
{
    if (XPComboBox4->Tag() == 1) {
        const int g = XPComboBox4->ItemIndex();
        // No group was picked, for example because the text was typed; the tag returns to 0 so
        // that the next change is treated as an instrument.
        if (g < 0 || g >= ContractGroups.GetSize()) {
            XPComboBox4->SetTag(0);
            return;
        }
        const ContractNameList group = ContractGroups.GetData()[g];
        TStrings* items = XPComboBox4->Items();
        items->Clear();
        // Last is inclusive. The start is raised to 0 and the end held below ContractCount, so a
        // group with a range outside the table lists just the part that exists.
        for (int i = std::max(0, group.First); i <= group.Last && i < ContractCount; ++i)
            items->Add(ContractTable[i].Code);
        XPComboBox4->SetTag(2);
        // Opening the list raises OnDropDown, so the flag must be set before this call and cleared
        // right after it.
        reopening_ = true;
        XPComboBox4->SetDroppedDown(true);
        reopening_ = false;
        return;
    }
    XPComboBox4->SetTag(0);
    // From here on the text is taken as an instrument, whether typed or picked from the codes.
    std::string text = std::string(XPComboBox4->Text()).substr(0, 31);
    for (int i = 0; i < ShortcutContracts.GetSize(); ++i) {
        const ShortContractName& s = ShortcutContracts.GetData()[i];
        const std::string code(s.Code, strnlen(s.Code, sizeof s.Code));
        // Shortcuts match without regard to case and are replaced by the name they stand for, in
        // the box as well as in the text looked up below. The empty code is passed over, as it
        // would match an empty box.
        if (!code.empty() && strcasecmp(code.c_str(), text.c_str()) == 0) {
            text = std::string(s.Name, strnlen(s.Name, sizeof s.Name));
            XPComboBox4->SetText(text);
            if (XPComboBox4->Focused()) { // the caret goes after the name
                keybd_event(VK_END, 0, 0, 0);
                keybd_event(VK_END, 0, KEYEVENTF_KEYUP, 0);
            }
            break;
        }
    }
    // contract_ may be null after this; StepPrice, UpdateSummary and Form each test it before use.
    // The summary is renewed when the focus leaves the box.
    contract_ = FindContract(text.c_str());
}

TXPPriceEdit* TSetConditionOrderDlg::PriceEditOf(TObject* upDown) const
{
    // Any sender other than the first four gives XPPriceEdit5, so an up-down added later needs a
    // line of its own.
    return upDown == XPUpDownP1   ? XPPriceEdit1
           : upDown == XPUpDownP2 ? XPPriceEdit2
           : upDown == XPUpDownP3 ? XPPriceEdit3
           : upDown == XPUpDownP4 ? XPPriceEdit4
                                  : XPPriceEdit5;
}

void TSetConditionOrderDlg::StepPrice(TXPPriceEdit* edit, bool up)
{
    if (!contract_ || !edit)
        return;
    const double tick = contract_->PriceTick;
    double v = std::atof(std::string(edit->Text()).c_str());
    // The float field is left out because it holds a distance, not a price, and so counts up from
    // 0.
    if (v <= 0.0001 && edit != XPPriceEdit4) {
        // The first step lands on the quote's own side.
        double bid = 0, ask = 0;
        const RealQuoteRecord* q = SeriesQuote(contract_->Stock);
        const NameTableEntry* e = SeriesEntry(contract_->Stock);
        // Quote prices are stored scaled, so they are divided by priceDivisor; a zero divisor
        // leaves both sides at 0.
        if (q && e && e->priceDivisor) {
            bid = ValidPrice(q->bids[0].price) / double(e->priceDivisor);
            ask = ValidPrice(q->asks[0].price) / double(e->priceDivisor);
        }
        const double from = up ? (ask ? ask : bid) : (bid ? bid : ask);
        // Starts one tick short, so that the step below arrives at the quote. With a tick of 0.5
        // and an ask of 100, a step up begins at 99.5 and ends at 100. A missing side is replaced
        // by the other, and with neither the step begins at 0.
        v = from == 0 ? 0 : up ? from - tick : from + tick;
    }
    char text[40];
    // The small addition keeps a value stored slightly too low from being rounded down: 2.675 with
    // two decimals would print 2.67 and now prints 2.68.
    std::snprintf(text, sizeof text, "%.*f", DisplayDecimalsOf(contract_->Stock), TickStep(v, tick, up) + 0.00001);
    edit->SetText(text);
    edit->SetFocus();
}

void TSetConditionOrderDlg::WndProc(TMessage& m)
{
    // The wheel steps the price edit that has the focus, wherever the mouse is. The message ends
    // here in that case; with the focus elsewhere it goes on to the form.
    if (m.Msg == WM_MOUSEWHEEL) {
        const HWND focus = GetFocus();
        for (TXPPriceEdit* e : {XPPriceEdit1, XPPriceEdit2, XPPriceEdit3, XPPriceEdit4, XPPriceEdit5})
            if (focus == e->Handle()) {
                StepPrice(e, GET_WHEEL_DELTA_WPARAM(m.WParam) > 0);
                m.Result = 0;
                return;
            }
    }
    TForm::WndProc(m);
}

// An empty result means there is no investor folder yet; callers must then neither read from nor
// write to the file.
std::string TSetConditionOrderDlg::InvestorConsign() const
{
    const std::string folder = engine_.InvestorFolder();
    return folder.empty() ? std::string() : folder + "Consign.ini";
}

// Sets every input to the start values of a new order. A direction above 0 sells; an offset of 0
// or less means 订立, 2 means 转让 and other values 转今. PrefillEdit also runs it first and then
// overwrites what the stored order says differently.
void TSetConditionOrderDlg::PrefillNew(const CContractInfo& contract, int direction, int offset,
                                       const std::string& priceText, int volume)
{
    // Only the address is kept, so the contract must stay in place for as long as the dialog is
    // used.
    contract_ = &contract;
    editing_ = false;
    XPComboBox4->SetText(contract.Code);
    (offset <= 0 ? XPRadioButton3 : offset == 2 ? XPRadioButton5 : XPRadioButton4)->SetChecked(true);
    // Called directly, so that the stop fields fit the offset even if setting the button raises no
    // click.
    OffsetClick(nullptr);
    (direction > 0 ? XPRadioButton2 : XPRadioButton1)->SetChecked(true);
    ChooseTrigger(XPRadioButton6);
    XPComboBox1->SetItemIndex(0);
    XPEdit2->SetText("2");
    XPUpDown2->SetPosition(2);
    XPComboBox2->SetItemIndex(0);
    XPPriceEdit2->SetText("");
    const std::string consign = InvestorConsign();
    // Opens in the layout OkClick stored at the last successful save for this investor, or in the
    // short one if nothing is stored.
    SetMode(!consign.empty() && GetPrivateProfileInt("UI", "SetCO", 0, consign) != 0);
    XPEdit3->SetText(std::to_string(volume));
    XPUpDown3->SetPosition(volume);
    XPPriceEdit1->SetText(priceText);
    // Must run before cancelShown is worked out, because it decides whether the cancel box is
    // visible for this price.
    PriceChange(nullptr);
    const bool cancelShown = Panel3->Visible() && XPCheckBox8->Visible();
    // Without the cancel option the order is valid today only. With it, the investor's file
    // decides, then the common file, then 0 for permanent; any number other than 1 is also taken
    // as permanent.
    int expiry = 1;
    if (cancelShown) {
        const int fallback = GetPrivateProfileInt("Script", "COExpiredDefault", 0, "..\\cfg\\Consign.ini");
        expiry = consign.empty() ? fallback : GetPrivateProfileInt("Script", "COExpiredDefault", fallback, consign);
    }
    XPComboBox3->SetItemIndex(expiry == 1 ? 1 : 0);
    // Automatic cancelling starts switched on when the option can be seen and off when it cannot,
    // so the short layout does not turn it on unnoticed.
    XPCheckBox8->SetChecked(cancelShown);
    CancelClick(nullptr);
    XPCheckBox3->SetChecked(true);
    XPEdit14->SetText("5");
    XPUpDown14->SetPosition(5);
    DateTimePicker1->SetTime(EncodeTime(14, 55, 0, 0));
    UpdateSummary();
}

void TSetConditionOrderDlg::PrefillEdit(const CContractInfo& contract, const ConditionOrder& order)
{
    // Offset and price text are only fillers here and are replaced further down. editing_ has to
    // be set after this call, which clears it.
    PrefillNew(contract, order.Direction == '0' ? 0 : 1, 0, "", order.Volume);
    editing_ = true;
    // Kept as a copy, for the hedge flag in Form and for CommitConditionOrder to know which order
    // is being replaced.
    edited_ = order;
    const int d = DisplayDecimalsOf(contract.Stock);
    auto price = [d](double v) {
        char text[40];
        std::snprintf(text, sizeof text, "%.*f", d, v + 0.00001);
        return std::string(text);
    };
    (order.OffsetFlag == '0'   ? XPRadioButton3
     : order.OffsetFlag == '1' ? XPRadioButton5
     : order.OffsetFlag == '6' ? XPRadioButton10
                               : XPRadioButton4)
        ->SetChecked(true);
    // The flags '0', '1' and '6' have buttons of their own and any other selects 转今; Form
    // translates the buttons back the same way and writes '3' for 转今.
    OffsetClick(nullptr);
    // Kinds 0 and 1 are the two comparisons and equal the list index; the remaining kinds have no
    // comparison, so the box is set to its first item.
    XPComboBox2->SetItemIndex(order.TriggerKind <= 1 ? order.TriggerKind : 0);
    ChooseTrigger(order.TriggerKind == 255 ? XPRadioButton9
                  : order.TriggerKind == 2 ? XPRadioButton7
                  : order.TriggerKind == 3 ? XPRadioButton8
                                           : XPRadioButton6);
    XPComboBox1->SetItemIndex(order.TriggerField);
    XPEdit2->SetText(std::to_string(order.ConfirmTicks));
    XPUpDown2->SetPosition(order.ConfirmTicks);
    double trigger;
    // TriggerValue is raw storage whose meaning depends on TriggerKind: a double for the price
    // kinds, a 32-bit time for kind 3. Copying the bytes avoids reading it through a pointer of
    // the wrong type or alignment.
    std::memcpy(&trigger, order.TriggerValue, sizeof trigger);
    // Other triggers keep a time or nothing there: the price edit shows 0.
    XPPriceEdit2->SetText(price(order.TriggerKind <= 1 ? trigger : 0));
    if (order.TriggerKind == 3) {
        CTime32 t;
        std::memcpy(&t.value, order.TriggerValue, sizeof t.value);
        const CTimeFields f = t.Fields();
        DateTimePicker1->SetTime(EncodeTime(f.hour, f.minute, f.second, 0));
    }
    // Opens the advanced layout if the order uses a setting the short one would hide, namely stop,
    // profit, automatic cancel or an expiry. This replaces the layout PrefillNew took from the
    // file.
    SetMode(order.StopPrice > 0.0001 || order.ProfitPrice > 0.0001 || order.CancelSeconds > 0 || order.ExpiryDate);
    XPComboBox3->SetItemIndex(order.ExpiryDate ? 1 : 0);
    // The position in this table is the stored PriceKind: 1, 3, 5 and 6 have a word, kind 2 is a
    // typed price handled below, and 0, 4 and anything from 7 on leave the edit empty.
    const char8_t* words[] = {u8"", u8"对手价", u8"", u8"挂单价", u8"", u8"涨停价", u8"跌停价"};
    XPPriceEdit1->SetText(order.PriceKind == 2 ? price(order.OrderPrice)
                          : order.PriceKind < 7 ? GbkLiteral(words[order.PriceKind])
                                                : std::string());
    // Run before the next test, because the price just set decides whether the cancel box is
    // visible.
    PriceChange(nullptr);
    if (XPCheckBox8->Visible()) {
        XPCheckBox8->SetChecked(order.CancelSeconds > 0);
        CancelClick(nullptr);
        XPCheckBox3->SetChecked(order.ReOrder != 0);
        // An order without a cancel time shows 5, so that ticking the box starts from a usable
        // number instead of 0.
        const int seconds = order.CancelSeconds > 0 ? order.CancelSeconds : 5;
        XPEdit14->SetText(std::to_string(seconds));
        XPUpDown14->SetPosition(seconds);
    }
    XPPriceEdit3->SetText(order.StopPrice > 0.0001 ? price(order.StopPrice) : std::string());
    // A float distance is shown only together with a stop, since it has no meaning by itself.
    XPPriceEdit4->SetText(order.StopPrice > 0.0001 && order.FloatDistance > 0.0001 ? price(order.FloatDistance)
                                                                                    : std::string());
    XPPriceEdit5->SetText(order.ProfitPrice > 0.0001 ? price(order.ProfitPrice) : std::string());
}

// Reads the controls as they stand and judges nothing: text that is not a number becomes 0, and
// ranges are left to CommitConditionOrder. The offsets and trigger kinds mirror those PrefillEdit
// reads.
ConditionOrderForm TSetConditionOrderDlg::Form() const
{
    ConditionOrderForm f;
    f.code = contract_ ? std::string(contract_->Code) : std::string();
    f.direction = XPRadioButton2->Checked() ? '1' : '0';
    f.offset = XPRadioButton3->Checked() ? '0' : XPRadioButton5->Checked() ? '1' : XPRadioButton10->Checked() ? '6' : '3';
    // A new order trades as the order entry does now; an edited one keeps its own.
    f.hedge = editing_ ? edited_.HedgeFlag : engine_.Panel() ? engine_.Panel()->OrderHedgeFlag() : '1';
    // For the priced trigger the comparison box gives 0 or 1, and no selection counts as ">=".
    // Opening is 2, time is 3 and the manual order 255.
    f.triggerKind = XPRadioButton6->Checked() ? uint8_t(XPComboBox2->ItemIndex() == 1 ? 1 : 0)
                    : XPRadioButton7->Checked() ? 2
                    : XPRadioButton8->Checked() ? 3
                                                : 255;
    // An empty choice has index -1, which would turn into 255 as a byte; it is raised to 0, the
    // last price.
    f.triggerField = uint8_t(std::max(0, XPComboBox1->ItemIndex()));
    f.confirmTicks = std::atoi(std::string(XPEdit2->Text()).c_str());
    f.triggerPrice = std::atof(std::string(XPPriceEdit2->Text()).c_str());
    int ms = 0;
    DecodeTime(DateTimePicker1->Time(), f.hour, f.minute, f.second, ms);
    f.priceText = XPPriceEdit1->Text();
    f.volume = std::atoi(std::string(XPEdit3->Text()).c_str());
    // A ticked box that the price choice has hidden does not count, so a limit price never carries
    // an automatic cancel.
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
    // Keeps the dialog open unless the commit below succeeds.
    SetModalResult(mrNone);
    const ConditionOrderCommit r =
        CommitConditionOrder(engine_, Form(), editing_ ? &edited_ : nullptr, [this](const std::string& question) {
            return ShowBox(Handle(), question, u8"提示", MB_OKCANCEL | MB_ICONWARNING | MB_TOPMOST) == IDOK;
        });
    // The up-downs show the values as they were clamped.
    XPUpDown3->SetPosition(std::clamp(std::atoi(std::string(XPEdit3->Text()).c_str()), 1, 9999));
    // A text of "12" gives 6 and an empty one 1, the ends of the range the up-down allows.
    XPUpDown2->SetPosition(std::clamp(std::atoi(std::string(XPEdit2->Text()).c_str()), 1, 6));
    XPUpDown14->SetPosition(std::clamp(std::atoi(std::string(XPEdit14->Text()).c_str()), 1, 32767));
    if (r.saved) {
        // Read by the caller after the dialog has closed, to find the order where it was stored.
        savedIndex_ = r.index;
        const std::string consign = InvestorConsign();
        if (!consign.empty())
            WritePrivateProfileString("UI", "SetCO", Advanced() ? "1" : "0", consign.c_str());
        SetModalResult(mrOk);
        return;
    }
    // A refusal without text, as after a declined question, shows no second box. A failure gets
    // the error icon and an ordinary refusal the warning one.
    if (!r.refusal.empty())
        ShowBox(Handle(), r.refusal, u8"提示", (r.failure ? MB_ICONERROR : MB_ICONWARNING) | MB_TOPMOST);
    // The cast gives the whole chain one common type, as the combo box and the price edits are
    // different classes.
    TWinControl* focus = r.focus == ConditionField::Instrument   ? static_cast<TWinControl*>(XPComboBox4)
                         : r.focus == ConditionField::TriggerPrice ? XPPriceEdit2
                         : r.focus == ConditionField::Stop         ? XPPriceEdit3
                         : r.focus == ConditionField::Float        ? XPPriceEdit4
                         : r.focus == ConditionField::Profit       ? XPPriceEdit5
                                                                   : nullptr;
    // In the short layout the refused field may be hidden and unable to take the focus, which is
    // then left where it is.
    if (focus && focus->CanFocus())
        focus->SetFocus();
}

void TSetConditionOrderDlg::HelpClick(TObject*)
{
    // The box appears only when the browser could not be started.
    if (!ShellOpenUrl(std::string(kTradeHelpHost) + "help_5-1.html"))
        ShowBox(Handle(), u8"无法启动浏览器。  "_gbk, u8"错误", MB_ICONERROR | MB_TOPMOST);
}

/*
 * Runs the account page on which the user picks a query tab, enters dates and sends the query to
 * the trading library, or changes a password. Tab captions come from the settings file, and
 * SelectedItem turns the chosen caption back into an item number that decides which fields show,
 * how dates are checked and which library function is called. A query passes the throttle, the
 * market check and the date check before SendQuery. The library call gives only a result code
 * here; texts for the status label and the memo come in through ShowText and LoadMemo.
 */
#include "tradingui/account/TAccountQueryPage.h"

#include "controls/FormLayout.h"
#include "controls/ModalFlags.h"
#include "controls/TextPrinting.h"
#include "controls/XPButton.h"
#include "controls/XPComboBox.h"
#include "controls/XPEdit.h"
#include "controls/XPMemo.h"
#include "controls/XPRadioButton.h"
#include "controls/XPTabControl.h"
#include "marketdata/MarketData.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/VclDialogs.h"
#include "platform/Text.h"
#include "trading/library/TradeDll.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* kUserSettings = "..\\cfg\\usersetting.ini";
constexpr const char* kConsign = "..\\cfg\\Consign.ini";
constexpr int kTabHeight = 22, kRowHeight = 24, kLabelWidth = 64, kEditWidth = 90, kButtonWidth = 72;

const char8_t* const kDayHint = u8"日期格式为YYYYMMDD，如20070801。";
const char8_t* const kStatementHint = u8"日期格式为YYYYMMDD，如20070801。不填日期则查询当日。";
const char8_t* const kMonthHint = u8"月份格式为YYYYMM，如200708。不填月份则查询当月。";

struct ItemTexts {
    const char8_t* failure;
    const char8_t* progress;
};
// XPButton27Click takes row item - 1, so the rows must stay in the order of the item numbers. The
// %i receives the library's result code.
const ItemTexts kItemTexts[] = {
    {u8"查询资金状况失败 (%i) ", u8"正在查询资金状况..."}, {u8"查询结算单失败 (%i) ", u8"正在查询结算单..."},
    {u8"查询持仓明细失败 (%i) ", u8"正在查询持仓明细..."}, {u8"查询历史成交失败 (%i) ", u8"正在查询历史成交..."},
    {u8"查询交易统计失败 (%i) ", u8"正在查询交易统计..."}, {u8"查询出入金失败 (%i) ", u8"正在查询出入金..."},
};

std::string TradeDate()
{
    return TradeGetTradeDate().substr(0, 15);
}

// "YYYYMMDD" moved back by days, calendar days.
std::string DaysBefore(const std::string& date, int days)
{
    // The date must have at least six characters, because substr throws when its start lies past
    // the end.
    CTimeFields d(std::atoi(date.substr(0, 4).c_str()), std::atoi(date.substr(4, 2).c_str()),
                  std::atoi(date.substr(6, 2).c_str()));
    // Stepping day by day lets PrevDay handle month and year ends: "20070801" moved back by 6
    // gives "20070726".
    for (int i = 0; i < days; ++i)
        d.PrevDay();
    char s[16];
    // Month and day are padded to two digits, so the result keeps the eight characters that DateOk
    // asks for.
    std::snprintf(s, sizeof s, "%u%02u%02u", unsigned(d.year), unsigned(d.month), unsigned(d.day));
    return s;
}

// True for an empty text as well, so DateOk checks the length too.
bool AllDigits(const std::string& s)
{
    // The cast is needed because bytes of GBK text can be negative as char, and isdigit is
    // undefined for such values.
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

TLabel* RowLabel(TWinControl* parent, int x, int y, const char8_t* caption)
{
    // A 16 high label placed 4 lower ends level with the 20 high edit beside it.
    return Make<TLabel>(parent, x, y + 4, kLabelWidth, 16, caption);
}

TXPEdit* PasswordEdit(TWinControl* parent, int x, int y)
{
    auto* e = Make<TXPEdit>(parent, x, y, 120, 20);
    e->SetMaxLength(40);
    e->SetPasswordChar('*');
    return e;
}

} // namespace

bool IsFuturesMarketOpen()
{
    // One open market of type 1 is enough; empty slots in Markets are skipped.
    for (int i = 0; i < MarketCount; ++i)
        if (Markets[i] && Markets[i]->info.type == 1 && Markets[i]->IsOpen())
            return true;
    return false;
}

TAccountQueryPage::TAccountQueryPage(TWinControl* parent, QueryThrottle& throttle) : throttle_(throttle)
{
    // The controls must exist before handlers are bound to them, and LoadTabs comes last because
    // it already runs the tab change, which uses nearly all of them.
    BuildControls(parent);
    XPTabControl2->OnChange = Bind(this, &TAccountQueryPage::XPTabControl2Change);
    XPRadioButton6->OnClick = Bind(this, &TAccountQueryPage::XPRadioButton6Click);
    // Both radio buttons share one handler, which finds the choice by asking XPRadioButton6 alone.
    XPRadioButton7->OnClick = Bind(this, &TAccountQueryPage::XPRadioButton6Click);
    XPButton27->OnClick = Bind(this, &TAccountQueryPage::XPButton27Click);
    XPButtonCFMMC->OnClick = Bind(this, &TAccountQueryPage::XPButtonCFMMCClick);
    XPButton25->OnClick = Bind(this, &TAccountQueryPage::XPButton25Click);
    XPButton36->OnClick = Bind(this, &TAccountQueryPage::XPButton36Click);
    LoadTabs();
}

void TAccountQueryPage::BuildControls(TWinControl* parent)
{
    // Born wide: a tab bar born narrow keeps its tabs scrolled to the right.
    XPTabControl2 = Make<TXPTabControl>(parent, 0, 0, 800, kTabHeight);
    // Panel17 and Panel15 cover the same area; the tab change shows one and hides the other.
    Panel17 = Make<TPanel>(parent, 0, kTabHeight, parent->Width(), parent->Height() - kTabHeight);
    Panel17->BevelOuter = bvNone;
    int x = 6;
    const int y = 6;
    XPRadioButton6 = Make<TXPRadioButton>(Panel17, x, y + 4, 68, 16, u8"日结单");
    XPRadioButton7 = Make<TXPRadioButton>(Panel17, x + 72, y + 4, 68, 16, u8"月结单");
    XPRadioButton6->SetChecked(true);
    Label6 = RowLabel(Panel17, x, y, u8"查询日期:");
    XPEdit3 = Make<TXPEdit>(Panel17, x + kLabelWidth, y, kEditWidth, 20);
    Label16 = RowLabel(Panel17, x, y, u8"结束日期:");
    XPEdit11 = Make<TXPEdit>(Panel17, x + kLabelWidth, y, kEditWidth, 20);
    // The left position 0 is provisional: Layout puts the visible buttons in a row after the date
    // fields.
    XPButton27 = Make<TXPButton>(Panel17, 0, y - 1, kButtonWidth, 22, u8"查询");
    XPButton36 = Make<TXPButton>(Panel17, 0, y - 1, kButtonWidth, 22, u8"打印");
    XPButtonCFMMC = Make<TXPButton>(Panel17, 0, y - 1, 110, 22, u8"监控中心结算单");
    XPButtonCFMMC->Hide();
    Label22 = Make<TLabel>(Panel17, x, y + kRowHeight + 4, 520, 16);
    XPMemo3 = Make<TXPMemo>(Panel17, 0, y + 2 * kRowHeight + 4, 100, 100);
    XPMemo3->SetReadOnly(true);
    // Without wrapping, the long lines of a statement keep their columns and are reached by the
    // horizontal scroll bar.
    XPMemo3->SetWordWrap(false);
    XPMemo3->ScrollBars = ssBoth;

    Panel15 = Make<TPanel>(parent, 0, kTabHeight, parent->Width(), parent->Height() - kTabHeight);
    Panel15->BevelOuter = bvNone;
    Panel15->Hide();
    const int px = 20, ex = px + 90;
    Make<TLabel>(Panel15, px, 16, 90, 16, u8"密码类型:");
    XPComboBox2 = Make<TXPComboBox>(Panel15, ex, 12, 120, 20);
    XPComboBox2->Items()->Add(u8"交易密码"_gbk);
    XPComboBox2->SetItemIndex(0);
    Make<TLabel>(Panel15, px, 44, 90, 16, u8"当前密码:");
    XPEdit8 = PasswordEdit(Panel15, ex, 40);
    Make<TLabel>(Panel15, px, 72, 90, 16, u8"新密码:");
    XPEdit9 = PasswordEdit(Panel15, ex, 68);
    Make<TLabel>(Panel15, px, 100, 90, 16, u8"确认新密码:");
    XPEdit10 = PasswordEdit(Panel15, ex, 96);
    XPButton25 = Make<TXPButton>(Panel15, ex, 128, kButtonWidth, 22, u8"修改");
}

void TAccountQueryPage::LoadTabs()
{
    // The funds password is changed here only where the site allows it.
    TStrings* kinds = XPComboBox2->Items();
    kinds->Clear();
    // The order matters: XPButton25Click hands the index to the library as the password kind, 0
    // for this entry and 1 for the next.
    kinds->Add(u8"交易密码"_gbk);
    if (GetPrivateProfileInt("Parameter", "AllowChangeFundPwd", 0, kUserSettings) != 0)
        kinds->Add(u8"资金密码"_gbk);
    XPComboBox2->SetItemIndex(0);
    XPTabControl2->Tabs()->Clear();
    // Items with an empty caption get no tab, so a tab index is not an item number. With only
    // Item1 and Item4 set, tab 1 is item 4.
    for (int i = 1; i <= kPassword; ++i) {
        // SelectedItem must cut to the same 127 characters, or a long caption would no longer
        // match its tab.
        const std::string item = GetPrivateProfileString("chaxun", ("Item" + std::to_string(i)).c_str(), "",
                                                         kUserSettings).substr(0, 127);
        if (!item.empty())
            XPTabControl2->Tabs()->Add(item);
    }
    if (XPTabControl2->Tabs()->Count() > 0) {
        XPTabControl2->SetTabIndex(0);
        // Run directly so that fields, hint and panels fit the first tab from the start.
        XPTabControl2Change(nullptr);
    }
}

void TAccountQueryPage::Layout()
{
    TWinControl* parent = XPTabControl2->Parent();
    const int W = parent->Width(), H = parent->Height();
    XPTabControl2->SetBounds(0, 0, W, kTabHeight);
    Panel17->SetBounds(0, kTabHeight, W, H - kTabHeight);
    Panel15->SetBounds(0, kTabHeight, W, H - kTabHeight);
    const bool radios = XPRadioButton6->Visible();
    const int y = 6;
    // The radio buttons end at 6 + 72 + 68 = 146, so the first label starts at 156 when they are
    // shown and at 6 otherwise.
    int x = 6 + (radios ? 150 : 0);
    // A hidden pair takes no room. With both shown and no radio buttons, the labels start at 6 and
    // 170, the edits at 70 and 234, and the first button at 334.
    for (auto [label, edit] : {std::pair<TLabel*, TXPEdit*>{Label6, XPEdit3}, {Label16, XPEdit11}}) {
        if (!label->Visible())
            continue;
        label->SetLeft(x);
        edit->SetLeft(x + kLabelWidth);
        x += kLabelWidth + kEditWidth + 10;
    }
    for (TXPButton* b : {XPButton27, XPButton36, XPButtonCFMMC}) {
        if (!b->Visible())
            continue;
        b->SetLeft(x);
        x += b->Width() + 6;
    }
    // The memo takes what is left below two rows: in a parent 400 high that is 400 - 22 - 6 - 48 =
    // 324. The minimum of 20 keeps the height positive in a very low window.
    XPMemo3->SetBounds(0, y + 2 * kRowHeight, W, std::max(20, H - kTabHeight - y - 2 * kRowHeight));
}

int TAccountQueryPage::SelectedItem() const
{
    // Having no tab selected, or an index beyond the tabs, counts as no item.
    const int tab = XPTabControl2->TabIndex();
    if (tab < 0 || tab >= XPTabControl2->Tabs()->Count())
        return kNone;
    const std::string caption = XPTabControl2->Tabs()->Strings(tab);
    // The settings are read again on each call. Of two items with the same caption the lower
    // number wins, and a caption changed in the file since LoadTabs gives kNone.
    for (int i = 1; i <= kPassword; ++i)
        if (GetPrivateProfileString("chaxun", ("Item" + std::to_string(i)).c_str(), "", kUserSettings).substr(0, 127) ==
            caption)
            return i;
    return kNone;
}

void TAccountQueryPage::ShowHint(const std::string& text, bool error)
{
    Label22->SetCaption(text);
    // The colour is set with each hint, so the red of an earlier error does not stay on a normal
    // one.
    Label22->Font()->SetColor(TColor(error ? kPanelRed : kPanelBlue));
}

void TAccountQueryPage::XPTabControl2Change(TObject*)
{
    XPMemo3->Lines()->Clear();
    XPButtonCFMMC->Hide();
    const int item = SelectedItem();
    // Without a known item the panels stay as they were; only the memo and the XPButtonCFMMC
    // button have been reset.
    if (item == kNone)
        return;
    if (item == kPassword) {
        Panel17->Hide();
        Panel15->Show();
        // Comes after Show, since a control on a hidden panel cannot take the focus.
        XPEdit8->SetFocus();
        return;
    }
    Panel15->Hide();
    // Relies on the item order: from kHistory on, both dates are shown. Funds use only the first
    // field, the statement only the second, and position details neither.
    const bool first = item == kFunds || item >= kHistory;
    const bool second = item == kStatement || item >= kHistory;
    Label6->SetVisible(first);
    XPEdit3->SetVisible(first);
    Label16->SetVisible(second);
    XPEdit11->SetVisible(second);
    XPRadioButton6->SetVisible(item == kStatement);
    XPRadioButton7->SetVisible(item == kStatement);
    const char8_t* hint = kDayHint;
    switch (item) {
    case kFunds:
        Label6->SetCaption(u8"查询日期:"_gbk);
        XPEdit3->SetText(TradeDate());
        break;
    case kStatement:
        // Offered only when the loaded library has the function; the other tabs leave the button
        // hidden.
        XPButtonCFMMC->SetVisible(TradeDll.QueryCFMMC != nullptr);
        Label16->SetCaption(u8"查询日期:"_gbk);
        XPEdit11->SetText("");
        XPRadioButton6->SetChecked(true);
        hint = kStatementHint;
        break;
    case kPositionDetails:
        hint = u8"";
        break;
    default:
        Label6->SetCaption(u8"起始日期:"_gbk);
        Label16->SetCaption(u8"结束日期:"_gbk);
        XPEdit11->SetText(TradeDate());
        // Both ends count, so 6 days back makes a week: for trade date 20070801 history starts at
        // 20070726, and the other items, 30 days back, at 20070702.
        XPEdit3->SetText(DaysBefore(TradeDate(), item == kHistory ? 6 : 30));
        break;
    }
    ShowHint(GbkLiteral(hint), false);
    Panel17->Show();
    // Layout reads which fields and buttons are visible, so it has to follow the switches above.
    Layout();
}

void TAccountQueryPage::TabShown()
{
    if (XPTabControl2->Tabs()->Count() > 0) {
        // Showing the page again clears the memo and puts the default dates back, as if the tab
        // had just been chosen.
        XPTabControl2Change(nullptr);
        return;
    }
    for (TControl* c : std::initializer_list<TControl*>{XPTabControl2, Panel15, XPEdit3, Label16, XPEdit11,
                                                         XPRadioButton7, XPRadioButton6, Panel17})
        c->Hide();
    Label6->Show();
}

void TAccountQueryPage::XPRadioButton6Click(TObject*)
{
    // A day has eight digits and a month six, so a text typed for one kind would fail the check of
    // the other.
    XPEdit11->SetText("");
    const bool day = XPRadioButton6->Checked();
    Label16->SetCaption(day ? u8"查询日期:"_gbk : u8"查询月份:"_gbk);
    ShowHint(GbkLiteral(day ? kStatementHint : kMonthHint), false);
}

// Checks only the form, length and digits: "20070801" passes as a day and "200708" as a month. A
// refusal shows hint in red.
bool TAccountQueryPage::DateOk(const std::string& date, bool month, bool emptyAllowed, const std::string& hint)
{
    const size_t digits = month ? 6 : 8;
    if ((date.empty() && emptyAllowed) || (date.size() == digits && AllDigits(date)))
        return true;
    ShowHint(hint, true);
    return false;
}

bool TAccountQueryPage::DatesOk(int item)
{
    if (item == kFunds)
        return DateOk(XPEdit3->Text(), false, false, GbkLiteral(kDayHint));
    if (item == kStatement) {
        const bool day = XPRadioButton6->Checked();
        // The statement date may stay empty, and the selected radio button decides between the day
        // and the month form.
        return DateOk(XPEdit11->Text(), !day, true, GbkLiteral(day ? kStatementHint : kMonthHint));
    }
    // What is left below kHistory, position details, is sent without dates.
    if (item < kHistory)
        return true;
    if (!DateOk(XPEdit3->Text(), false, false, GbkLiteral(kDayHint)) ||
        !DateOk(XPEdit11->Text(), false, false, GbkLiteral(kDayHint)))
        return false;
    // As numbers, YYYYMMDD dates sort by time, so this compares the days. Equal dates pass and ask
    // for a single day.
    if (std::atol(XPEdit11->Text().c_str()) < std::atol(XPEdit3->Text().c_str())) {
        ShowHint(u8"查询失败，起始日期应小于等于结束日期。"_gbk, true);
        return false;
    }
    if (item == kHistory) {
        // Trades of days to come cannot be asked for: the trading date stands in.
        const std::string today = TradeDate();
        // The capped date is written into the field itself, because SendQuery reads the fields
        // again. With trade date 20070801, a range of 20070725 to 20070810 is sent as 20070725 to
        // 20070801. Capping both ends keeps their order.
        for (TXPEdit* e : {XPEdit3, XPEdit11})
            if (std::atol(e->Text().c_str()) > std::atol(today.c_str()))
                e->SetText(today);
    }
    return true;
}

void TAccountQueryPage::XPButton27Click(TObject*)
{
    // A granted call already counts as the query, so the pause also runs when one of the checks
    // below refuses.
    if (!throttle_.Allow()) {
        char text[128];
        std::snprintf(text, sizeof text, u8"为减轻对服务器的压力，两次查询之间应间隔 %u 秒。"_gbk.c_str(),
                      throttle_.IntervalSeconds());
        ShowHint(text, true);
        return;
    }
    XPMemo3->Lines()->Clear();
    const int item = SelectedItem();
    // Keeps the index item - 1 inside kItemTexts; the password tab has no query of this kind.
    if (item < kFunds || item > kMoneyHistory)
        return;
    if ((item == kHistory || item == kStatistics) && IsFuturesMarketOpen()) {
        ShowHint(item == kHistory ? u8"交易时段内不允许查询历史成交。"_gbk : u8"交易时段内不允许查询交易统计。"_gbk, true);
        return;
    }
    if (!DatesOk(item))
        return;
    const int result = SendQuery(item);
    const ItemTexts& t = kItemTexts[item - 1];
    // 0 means the library took the request. The progress text then stays until ShowText or another
    // hint replaces it.
    if (result != 0) {
        char text[128];
        std::snprintf(text, sizeof text, GbkLiteral(t.failure).c_str(), result);
        ShowHint(text, true);
        return;
    }
    ShowHint(GbkLiteral(t.progress), false);
}

int TAccountQueryPage::SendQuery(int item)
{
    // Held in local strings so that the pointers given to the library stay valid during the call.
    const std::string from = XPEdit3->Text().substr(0, 15), to = XPEdit11->Text().substr(0, 15);
    // Stands for a function that the loaded library does not have; the user sees it as (-1) in the
    // failure text.
    constexpr int kMissing = -1;
    switch (item) {
    case kFunds:
        return TradeDll.QueryTradingAccount ? TradeDll.QueryTradingAccount(from.c_str(), 0) : kMissing;
    case kStatement:
        // The statement takes its date from the second field, with 1 for a day and 2 for a month.
        return TradeDll.QuerySettlementInfo
                   ? TradeDll.QuerySettlementInfo(to.c_str(), XPRadioButton6->Checked() ? 1 : 2, 0)
                   : kMissing;
    case kPositionDetails:
        return TradeDll.QueryInvestorPositionDetail ? TradeDll.QueryInvestorPositionDetail() : kMissing;
    case kHistory:
        // This call takes the dates as numbers; DatesOk has already made sure of eight digits,
        // which fit an int.
        return TradeDll.QueryTrade ? TradeDll.QueryTrade(std::atoi(from.c_str()), std::atoi(to.c_str()), 0) : kMissing;
    case kStatistics:
        return TradeDll.QueryTradeStatistics ? TradeDll.QueryTradeStatistics(from.c_str(), to.c_str()) : kMissing;
    case kMoneyHistory:
        return TradeDll.QueryMoneyHistory ? TradeDll.QueryMoneyHistory(from.c_str(), to.c_str()) : kMissing;
    default:
        return kMissing;
    }
}

void TAccountQueryPage::XPButtonCFMMCClick(TObject*)
{
    if (!TradeDll.QueryCFMMC)
        return;
    // Only a failure is reported here; on success the label keeps its text.
    if (const int result = TradeDll.QueryCFMMC(); result != 0) {
        char text[128];
        std::snprintf(text, sizeof text, u8"查监控中心结算单失败 (%i)"_gbk.c_str(), result);
        ShowHint(text, true);
    }
}

void TAccountQueryPage::PasswordError(const char8_t* text)
{
    ShowBox(nullptr, GbkLiteral(text), u8"错误", MB_ICONERROR | MB_TOPMOST);
}

void TAccountQueryPage::XPButton25Click(TObject*)
{
    // Setting ChangeP to 0 turns the change off before any field is read; a missing key allows it.
    if (GetPrivateProfileInt("UI", "ChangeP", 1, kConsign) == 0) {
        PasswordError(u8"修改密码失败。  ");
        return;
    }
    const int kind = XPComboBox2->ItemIndex();
    // Copied out first, because the fields are cleared further down.
    const std::string current = XPEdit8->Text().substr(0, 63), fresh = XPEdit9->Text().substr(0, 63);
    if (kind != 0 && kind != 1) {
        PasswordError(u8"请选择要修改的密码的类型。  ");
    } else if (current.empty()) {
        PasswordError(u8"请输入当前密码。  ");
    } else if (fresh.empty()) {
        PasswordError(u8"请输入新密码。  ");
    } else if (fresh != XPEdit10->Text().substr(0, 63)) {
        // Only the two new entries are cleared, so the current password need not be typed again.
        XPEdit9->Clear();
        XPEdit10->Clear();
        PasswordError(u8"两次输入的新密码不一致，请重新输入。  ");
    } else {
        const int result = TradeDll.ChangePassword ? TradeDll.ChangePassword(kind, current.c_str(), fresh.c_str()) : -1;
        // The passwords leave the fields whether or not the library accepted the change.
        XPEdit8->Clear();
        XPEdit9->Clear();
        XPEdit10->Clear();
        // A result of 0 shows no message here.
        if (result != 0) {
            char text[128];
            std::snprintf(text, sizeof text, u8"修改密码失败 (%i) 。  "_gbk.c_str(), result);
            ShowBox(nullptr, text, u8"错误", MB_ICONERROR | MB_TOPMOST);
        }
    }
    XPEdit8->SetFocus();
}

bool TAccountQueryPage::ShowText(PanelText control, const std::string& text, COLORREF color)
{
    if (control == PanelText::QueryStatus) {
        Label22->SetCaption(text);
        // The default colour means keep the present one, for example the blue that ShowHint set
        // with the progress text.
        if (color != kPanelDefaultColor)
            Label22->Font()->SetColor(TColor(color));
        return true;
    }
    if (control == PanelText::QueryMemo) {
        XPMemo3->Lines()->SetText(text);
        return true;
    }
    // False tells the caller that the text belongs to no control of this page.
    return false;
}

bool TAccountQueryPage::LoadMemo(PanelText control, const std::string& path)
{
    if (control != PanelText::QueryMemo)
        return false;
    // Cleared before loading, so text of an earlier query is not left under a new one; the caller
    // learns from the result whether the file was read.
    XPMemo3->Lines()->Clear();
    return XPMemo3->Lines()->LoadFromFile(path);
}

// Prints the lines the memo holds at that moment, whichever query filled it.
void TAccountQueryPage::XPButton36Click(TObject*) { PrintInfoTextAsked(nullptr, *XPMemo3->Lines()); }

/*
 * Builds two alternative transfer pages on one parent control, one for bank transfers with
 * passwords and one for in/out requests, and turns their button clicks into calls through the
 * function pointers in TradeDll. SetInOut picks the page, but the choice takes effect only at the
 * next Open, which resets fields, shows that page and lays it out. Transfers, bank balance and
 * record queries go through Selected, which uses the bank picker's index on engine_.bankEntries,
 * so the two must keep the same order. A call's return code gives only the immediate notice; the
 * engine's texts, files and rows come in through ShowText, LoadMemo and InsertInOutRow.
 */
#include "tradingui/account/TBankTransferPage.h"

#include "controls/FormLayout.h"
#include "controls/XPButton.h"
#include "controls/XPComboBox.h"
#include "controls/XPEdit.h"
#include "controls/XPListView.h"
#include "controls/XPMemo.h"
#include "controls/XPPriceEdit.h"
#include "controls/XPTabControl.h"
#include "platform/Text.h"
#include "trading/engine/CTradeEngine.h"
#include "trading/library/TradeDll.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace {

// Wide enough for every tab from the start: a tab bar born narrow keeps
// its tabs scrolled to the right.
constexpr int kStartWidth = 800;
// Within a row, edits (20 high, 6 down) and buttons (22 high, 5 down) share the same centre, 16
// pixels down. Row n adds n * kRow to these offsets.
constexpr int kTabHeight = 22, kRow = 28, kLabelWidth = 64, kEditWidth = 120, kButtonWidth = 60;
// Stands in a balance panel until a query is answered; Open puts it back, and so does a change of
// bank for the bank balance.
const char8_t* const kUnknown = u8"待查";

// Returns 0 when the library lacks the function, so Selected then takes the same branch as for a
// kind other than 1. The name written into the buffer is not used, only the return value.
int TradeSystemKind()
{
    char shortName[12] = {};
    return TradeDll.GetShortNameOfTradeSystem ? TradeDll.GetShortNameOfTradeSystem(shortName) : 0;
}

// The limit of 63 characters matches the substr(0, 63) applied where the passwords are read;
// change them together.
TXPEdit* SecretEdit(TWinControl* parent, int x, int y)
{
    auto* e = Make<TXPEdit>(parent, x, y, kEditWidth, 20);
    e->SetPasswordChar('*');
    e->SetMaxLength(63);
    return e;
}

TPanel* ValuePanel(TWinControl* parent, int x, int y)
{
    auto* p = Make<TPanel>(parent, x, y, kEditWidth, 20, kUnknown);
    p->BevelOuter = bvLowered;
    p->Alignment = taLeftJustify;
    return p;
}

} // namespace

// Accepts digits with at most one point and rejects signs, blanks and exponents, since any other
// character ends the scan. "12.50" counts 2 digits and 2 decimals and gives 12.5; "12.", ".5",
// "1.234", "1.2.3" and an empty text are refused.
bool ParseTransferAmount(const std::string& text, double& amount)
{
    size_t digits = 0, decimals = 0;
    bool point = false;
    for (char c : text) {
        if (c == '.' && !point) {
            point = true;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            // The counter follows the point: digits before it count towards the limit of 12,
            // digits after it towards the limit of 2.
            ++(point ? decimals : digits);
        } else {
            return false;
        }
    }
    if (digits == 0 || decimals > 2 || (point && decimals == 0) || digits > 12)
        return false;
    // Zero passes the checks on form and is refused only here, so "0.00" returns false with amount
    // already written. Callers must use amount only after true.
    amount = std::strtod(text.c_str(), nullptr);
    return amount > 0;
}

TBankTransferPage::TBankTransferPage(TWinControl* parent, CTradeEngine& engine, QueryThrottle& throttle)
    : engine_(engine), throttle_(throttle)
{
    // The picker has to exist before BuildBankPage, which moves it onto PanelBank and gives it its
    // final bounds.
    XPComboBoxBank = Make<TXPComboBox>(parent, 0, 0, 200, 20);
    XPComboBoxBank->SetStyle(csDropDownList);
    BuildBankPage(parent);
    BuildInOutPage(parent);
    // Handlers are bound after both build steps because these controls are created there; binding
    // earlier would go through null pointers.
    XPTabControl3->OnChange = Bind(this, &TBankTransferPage::XPTabControl3Change);
    XPComboBoxBank->OnChange = Bind(this, &TBankTransferPage::XPComboBoxBankChange);
    XPButtonBank1->OnClick = Bind(this, &TBankTransferPage::XPButtonBank1Click);
    XPButtonBank2->OnClick = Bind(this, &TBankTransferPage::XPButtonBank2Click);
    XPButtonBank3->OnClick = Bind(this, &TBankTransferPage::XPButtonBank3Click);
    XPButtonBank4->OnClick = Bind(this, &TBankTransferPage::XPButtonBank4Click);
    XPButtonBankQuery->OnClick = Bind(this, &TBankTransferPage::XPButton53QueryClick);
    XPTabControl6->OnChange = Bind(this, &TBankTransferPage::XPTabControl6Change);
    XPButton55->OnClick = Bind(this, &TBankTransferPage::XPButton55Click);
    XPButton54->OnClick = Bind(this, &TBankTransferPage::XPButton54Click);
    XPButton56->OnClick = Bind(this, &TBankTransferPage::XPButton56Click);
    XPButton53->OnClick = Bind(this, &TBankTransferPage::XPButton53Click);
}

void TBankTransferPage::BuildBankPage(TWinControl* parent)
{
    XPTabControl3 = Make<TXPTabControl>(parent, 0, 0, kStartWidth, kTabHeight);
    XPTabControl3->Tabs()->Add(u8"转帐"_gbk);
    XPTabControl3->Tabs()->Add(u8"查转帐记录"_gbk);
    XPTabControl3->SetTabIndex(0);
    // These sizes are provisional: Layout, called at the end of Open, fits the panels to the
    // parent's current size.
    PanelBank = Make<TPanel>(parent, 0, kTabHeight, parent->Width(), parent->Height() - kTabHeight);
    PanelBank->BevelOuter = bvNone;
    // This gives x = 10, ex = 74, x2 = 214 and ex2 = 278: two label and edit pairs side by side,
    // with 20 pixels between them.
    const int x = 10, ex = x + kLabelWidth, x2 = ex + kEditWidth + 20, ex2 = x2 + kLabelWidth;
    Make<TLabel>(PanelBank, x, 10, kLabelWidth, 16, u8"转帐银行:");
    XPComboBoxBank->SetParent(PanelBank);
    XPComboBoxBank->SetBounds(ex, 6, 2 * kEditWidth + 20 + kLabelWidth, 20);
    // The picker spans both pairs, from 74 to 398, so the records button takes 408 to 468 and the
    // notice starts at 480.
    const int comboRight = ex + 2 * kEditWidth + 20 + kLabelWidth;
    XPButtonBankQuery = Make<TXPButton>(PanelBank, comboRight + 10, 5, kButtonWidth, 22, u8"查询");
    // Right of the records button, so that a notice never runs under it.
    LabelBankNotice = Make<TLabel>(PanelBank, comboRight + kButtonWidth + 22, 10, 360, 16);
    TLabel* l2 = Make<TLabel>(PanelBank, x, 10 + kRow, kLabelWidth, 16, u8"资金密码:");
    XPEditBank1 = SecretEdit(PanelBank, ex, 6 + kRow);
    TLabel* l3 = Make<TLabel>(PanelBank, x2, 10 + kRow, kLabelWidth, 16, u8"银行密码:");
    XPEditBank2 = SecretEdit(PanelBank, ex2, 6 + kRow);
    TLabel* l4 = Make<TLabel>(PanelBank, x, 10 + 2 * kRow, kLabelWidth, 16, u8"转帐金额:");
    XPPriceEditBank2 = Make<TXPPriceEdit>(PanelBank, ex, 6 + 2 * kRow, kEditWidth, 20);
    XPButtonBank1 = Make<TXPButton>(PanelBank, x2, 5 + 2 * kRow, kButtonWidth, 22, u8"入金");
    XPButtonBank2 = Make<TXPButton>(PanelBank, x2 + kButtonWidth + 6, 5 + 2 * kRow, kButtonWidth, 22, u8"出金");
    TLabel* l5 = Make<TLabel>(PanelBank, x, 10 + 3 * kRow, kLabelWidth, 16, u8"期货资金:");
    PanelBank2 = ValuePanel(PanelBank, ex, 6 + 3 * kRow);
    XPButtonBank4 = Make<TXPButton>(PanelBank, ex + kEditWidth + 6, 5 + 3 * kRow, kButtonWidth, 22, u8"查询");
    TLabel* l6 = Make<TLabel>(PanelBank, x2 + kButtonWidth + 10, 10 + 3 * kRow, kLabelWidth, 16, u8"银行资金:");
    PanelBank3 = ValuePanel(PanelBank, x2 + kButtonWidth + 10 + kLabelWidth, 6 + 3 * kRow);
    XPButtonBank3 = Make<TXPButton>(PanelBank, x2 + kButtonWidth + 16 + kLabelWidth + kEditWidth, 5 + 3 * kRow,
                                    kButtonWidth, 22, u8"查询");
    // The memo covers the area of the transfer rows below the picker. SetBankControlsVisible shows
    // either the memo or those rows, never both.
    XPMemoBank = Make<TXPMemo>(PanelBank, 0, 6 + kRow, 100, 100);
    XPMemoBank->SetReadOnly(true);
    XPMemoBank->ScrollBars = ssBoth;
    // The controls of the transfer tab, the local labels included, are kept so that they can be
    // shown and hidden together. The list must have exactly as many entries as transferControls_,
    // now 14: more would write past the array, and fewer would leave null pointers for
    // SetBankControlsVisible to call through.
    const TControl* controls[] = {l2, XPEditBank1, l3, XPEditBank2, l4, XPPriceEditBank2, XPButtonBank1,
                                  XPButtonBank2, l5, PanelBank2, XPButtonBank4, l6, PanelBank3, XPButtonBank3};
    for (size_t i = 0; i < std::size(controls); ++i)
        transferControls_[i] = const_cast<TControl*>(controls[i]);

    // Takes the same place as PanelBank and is shown instead of it when the library has no
    // QueryBank; Open fills its hint.
    PanelBank1 = Make<TPanel>(parent, 0, kTabHeight, parent->Width(), parent->Height() - kTabHeight);
    PanelBank1->BevelOuter = bvNone;
    PanelBank1->Hide();
    Label18 = Make<TLabel>(PanelBank1, 20, 20, 500, 16);
}

void TBankTransferPage::BuildInOutPage(TWinControl* parent)
{
    XPTabControl6 = Make<TXPTabControl>(parent, 0, 0, kStartWidth, kTabHeight);
    XPTabControl6->Tabs()->Add(u8"出入金操作"_gbk);
    XPTabControl6->Tabs()->Add(u8"出入金查询"_gbk);
    XPTabControl6->SetTabIndex(0); // shown or hidden by Open
    Panel18 = Make<TPanel>(parent, 0, kTabHeight, parent->Width(), parent->Height() - kTabHeight);
    Panel18->BevelOuter = bvNone;
    Panel18->Hide();
    const int x = 10, ex = x + kLabelWidth;
    Label30 = Make<TLabel>(Panel18, x, 10, 500, 16);
    Label21 = Make<TLabel>(Panel18, x, 10 + kRow, kLabelWidth, 16, u8"转帐金额:");
    XPPriceEdit1 = Make<TXPPriceEdit>(Panel18, ex, 6 + kRow, kEditWidth, 20);
    XPButton54 = Make<TXPButton>(Panel18, ex + kEditWidth + 10, 5 + kRow, kButtonWidth, 22, u8"出金");
    XPButton56 = Make<TXPButton>(Panel18, ex + kEditWidth + 16 + kButtonWidth, 5 + kRow, kButtonWidth, 22, u8"入金");
    Label44 = Make<TLabel>(Panel18, x, 10 + 2 * kRow, kLabelWidth, 16, u8"可取资金:");
    Panel20 = ValuePanel(Panel18, ex, 6 + 2 * kRow);
    XPButton55 = Make<TXPButton>(Panel18, ex + kEditWidth + 10, 5 + 2 * kRow, kButtonWidth, 22, u8"查询");
    // The controls of the query tab are created at x, over those of the operation tab.
    // XPTabControl6Change moves them to their places when that tab is shown.
    XPButton53 = Make<TXPButton>(Panel18, x, 5 + kRow, kButtonWidth, 22, u8"查询");
    LabelTransCancel = Make<TLabel>(Panel18, x, 10 + kRow, 90, 16, u8"待处理才可撤");
    XPButtonBankCancel = Make<TXPButton>(Panel18, x, 5 + kRow, kButtonWidth, 22, u8"撤销");
    XPListViewInOut = Make<TXPListView>(Panel18, 0, 6 + 2 * kRow, 100, 100);
    XPListViewInOut->ViewStyle = vsReport;
    XPListViewInOut->RowSelect = true;
    XPListViewInOut->ReadOnly = true;
    XPListViewInOut->Font()->SetName(u8"宋体"_gbk);
    XPListViewInOut->Font()->SetHeight(-15);
    // Columns of width 0 are invisible but must stay: InsertInOutRow fills cells by position, so
    // removing one would shift the texts after it under the wrong captions. The visible widths add
    // up to 533.
    const struct {
        const char8_t* caption;
        int width;
        TAlignment align;
    } columns[] = {{u8"序号", 0, taLeftJustify},     {u8"出金/入金", 80, taLeftJustify}, {u8"出入金类型", 88, taCenter},
                   {u8"出入金额", 120, taLeftJustify}, {u8"支付方式", 0, taLeftJustify}, {u8"状态", 75, taLeftJustify},
                   {u8"申请人", 0, taLeftJustify},   {u8"申请时间", 170, taLeftJustify}, {u8"备注", 0, taLeftJustify}};
    for (const auto& c : columns) {
        TListColumn* column = XPListViewInOut->Columns()->Add();
        column->Caption = GbkLiteral(c.caption);
        column->Width = c.width;
        column->Alignment = c.align;
    }
    // Tab 0 is selected at the start, so what belongs to the query tab begins hidden.
    for (TControl* c : std::initializer_list<TControl*>{XPButton53, XPListViewInOut, LabelTransCancel, XPButtonBankCancel})
        c->Hide();
}

// Only stores the choice; the visible page does not change until Open runs. Transfer and ShowText
// read the flag at once, so call this before Open.
void TBankTransferPage::SetInOut(bool inOut)
{
    inOut_ = inOut;
}

void TBankTransferPage::Open(const std::string& systemName)
{
    char hint[160];
    std::snprintf(hint, sizeof hint, u8"请使用%s网上交易软件的银期转帐功能。"_gbk.c_str(), systemName.c_str());
    Label18->SetCaption(hint);
    // The cast gives the list one element type, as a TXPPriceEdit pointer next to TXPEdit pointers
    // would not deduce.
    for (TXPEdit* e : {XPEditBank1, XPEditBank2, static_cast<TXPEdit*>(XPPriceEditBank2)})
        e->Clear();
    PanelBank2->SetCaption(GbkLiteral(kUnknown));
    PanelBank3->SetCaption(GbkLiteral(kUnknown));
    Panel20->SetCaption(GbkLiteral(kUnknown));
    if (inOut_) {
        XPTabControl3->Hide();
        PanelBank->Hide();
        PanelBank1->Hide();
        XPTabControl6->Show();
        Panel18->Show();
        // The tab handlers are called directly so that the controls match the tab that is already
        // selected, without waiting for a change event.
        XPTabControl6Change(nullptr);
    } else {
        XPTabControl6->Hide();
        Panel18->Hide();
        XPTabControl3->Show();
        // PanelBank and PanelBank1 are not shown here: the handler picks one of them, depending on
        // QueryBank.
        XPTabControl3Change(nullptr);
    }
    Layout();
}

void TBankTransferPage::Layout()
{
    TWinControl* parent = XPTabControl3->Parent();
    const int W = parent->Width(), H = parent->Height();
    for (TWinControl* tabs : {static_cast<TWinControl*>(XPTabControl3), static_cast<TWinControl*>(XPTabControl6)})
        tabs->SetBounds(0, 0, W, kTabHeight);
    for (TPanel* p : {PanelBank, PanelBank1, Panel18})
        p->SetBounds(0, kTabHeight, W, H - kTabHeight);
    // The memo gets what is left below the tab bar and the picker row: a parent 300 high leaves
    // 300 - 22 - 34 = 244. The lower limit of 20 keeps the height from turning negative in a very
    // small parent.
    XPMemoBank->SetBounds(0, 6 + kRow, W, std::max(20, H - kTabHeight - 6 - kRow));
    XPListViewInOut->SetBounds(0, 6 + 2 * kRow, W, std::max(20, H - kTabHeight - 6 - 2 * kRow));
}

void TBankTransferPage::SetBankControlsVisible(bool transfer)
{
    for (TControl* c : transferControls_)
        c->SetVisible(transfer);
    XPButtonBankQuery->SetVisible(!transfer);
    XPMemoBank->SetVisible(!transfer);
}

void TBankTransferPage::XPTabControl3Change(TObject*)
{
    // Without QueryBank the page offers no transfers, on either tab: the hint panel replaces the
    // bank panel.
    if (!TradeDll.QueryBank) {
        PanelBank->Hide();
        PanelBank1->Show();
        return;
    }
    const bool transfer = XPTabControl3->TabIndex() == 0;
    if (transfer) {
        char floor[96] = {};
        // A floor of 0 means there is none, and the empty text then clears any earlier notice. On
        // the records tab the notice is left as it was.
        if (engine_.withdrawalFloor != 0)
            std::snprintf(floor, sizeof floor, u8"交易期间，出金下限为%i元。"_gbk.c_str(), engine_.withdrawalFloor);
        Tell(LabelBankNotice, floor, false);
    }
    SetBankControlsVisible(transfer);
    PanelBank1->Hide();
    PanelBank->Show();
}

void TBankTransferPage::XPComboBoxBankChange(TObject*)
{
    // The balance shown belongs to the bank chosen before. The futures funds do not depend on the
    // bank and stay.
    PanelBank3->SetCaption(GbkLiteral(kUnknown));
}

bool TBankTransferPage::Selected(int& index, std::string& account) const
{
    // The in/out page uses the picker too, although Open hides it there together with PanelBank.
    // An index of -1 (nothing selected) or one beyond the entries returns false and leaves account
    // untouched.
    index = XPComboBoxBank->ItemIndex();
    if (index < 0 || index >= engine_.bankEntries.GetSize())
        return false;
    const CKestTransferBankField& b = engine_.bankEntries.GetData()[index];
    // Kind 1 takes the account from BankAccount(), at most 32 bytes; other kinds take at most 5
    // bytes from offset 4 of the raw entry. strnlen stops at the field's end, because a full field
    // need not have a terminating zero.
    account = TradeSystemKind() == 1 ? std::string(b.BankAccount(), strnlen(b.BankAccount(), 32))
                                     : std::string(b.Bytes + 4, strnlen(b.Bytes + 4, 5));
    return true;
}

void TBankTransferPage::Tell(TLabel* label, const std::string& text, bool error)
{
    label->SetCaption(text);
    label->Font()->SetColor(TColor(error ? kPanelRed : kPanelBlue));
}

// The format must hold exactly one %i, which takes the code; the notice is always red.
void TBankTransferPage::TellCode(TLabel* label, const char8_t* format, int code)
{
    char text[128];
    std::snprintf(text, sizeof text, GbkLiteral(format).c_str(), code);
    Tell(label, text, true);
}

// Both pages: the bank page sends its passwords, the in/out page none.
void TBankTransferPage::Transfer(bool intoFutures)
{
    // The pointer is null when the library does not offer this direction, and the click then does
    // nothing, without a notice.
    const TransferProc op = intoFutures ? TradeDll.TransferBankToFuture : TradeDll.TransferFutureToBank;
    int index;
    std::string account;
    if (!op || !Selected(index, account))
        return;
    TLabel* notice = inOut_ ? Label30 : LabelBankNotice;
    TXPEdit* amountEdit = inOut_ ? XPPriceEdit1 : XPPriceEditBank2;
    // The passwords are copied before the edits are cleared below. The in/out page passes both as
    // empty strings, never as null.
    const std::string fund = inOut_ ? "" : XPEditBank1->Text().substr(0, 63);
    const std::string bank = inOut_ ? "" : XPEditBank2->Text().substr(0, 63);
    double amount = 0;
    if (!ParseTransferAmount(amountEdit->Text().substr(0, 63), amount)) {
        Tell(notice, intoFutures ? u8"请正确填写转帐金额。"_gbk : u8"请正确填写转帐金额"_gbk, true);
        return;
    }
    // Only the fund password is required; an empty bank password is passed on as it is.
    if (!inOut_ && fund.empty()) {
        Tell(notice, u8"请填写资金密码"_gbk, true);
        return;
    }
    // Clearing comes after the checks, so refused input stays for correction, but before the call,
    // so the passwords leave the screen whatever the result. With the amount gone, a second click
    // is refused instead of repeating the transfer.
    for (TXPEdit* e : {XPEditBank1, XPEditBank2, amountEdit})
        e->Clear();
    const int result = op(&engine_.bankEntries.GetData()[index], account.c_str(), fund.c_str(), bank.c_str(), amount);
    // Zero only means that the request was taken, hence the wording "in progress"; any other value
    // is shown as the error code.
    if (result != 0)
        TellCode(notice, u8"转帐失败 (%i) ", result);
    else if (inOut_)
        Tell(notice, intoFutures ? u8"正在执行转帐（入金）..."_gbk : u8"正在执行转帐（出金）..."_gbk, false);
    else
        Tell(notice, intoFutures ? u8"正在执行转帐（银行转期货）..."_gbk : u8"正在执行转帐（期货转银行）..."_gbk, false);
}

void TBankTransferPage::XPButtonBank3Click(TObject*)
{
    int index;
    std::string account;
    if (!TradeDll.QueryBankBalance || !Selected(index, account))
        return;
    const std::string fund = XPEditBank1->Text().substr(0, 63), bank = XPEditBank2->Text().substr(0, 63);
    if (fund.empty()) {
        Tell(LabelBankNotice, u8"请填写资金密码"_gbk, true);
        return;
    }
    // The amount is cleared along with the passwords, so one typed before this query must be
    // entered again for a transfer.
    XPEditBank1->Clear();
    XPEditBank2->Clear();
    XPPriceEditBank2->Clear();
    const int result =
        TradeDll.QueryBankBalance(&engine_.bankEntries.GetData()[index], account.c_str(), fund.c_str(), bank.c_str());
    if (result != 0)
        TellCode(LabelBankNotice, u8"查银行资金失败 (%i) ", result);
    else
        Tell(LabelBankNotice, u8"正在查询银行资金..."_gbk, false);
}

// Shared by the funds buttons of both pages. A missing library function gives -1, which the
// callers show like any other error code.
int TBankTransferPage::FundsQuery()
{
    const std::string date = TradeGetTradeDate();
    return TradeDll.QueryTradingAccount ? TradeDll.QueryTradingAccount(date.c_str(), 0) : -1;
}

void TBankTransferPage::XPButtonBank4Click(TObject*)
{
    if (const int result = FundsQuery(); result != 0)
        TellCode(LabelBankNotice, u8"查期货资金失败 (%i) ", result);
    else
        Tell(LabelBankNotice, u8"正在查询期货资金..."_gbk, false);
}

// The records query of both pages; its texts go to the bank memo, and on
// the in/out page to Label30 as well, which is what that page shows.
int TBankTransferPage::RecordsQuery(TLabel* notice)
{
    // The memo gets every text, even on the in/out page, where it is hidden; notice is null on the
    // bank page and also tells the two pages apart further down.
    auto say = [&](const std::string& text, bool error) {
        XPMemoBank->Lines()->SetText(text);
        if (notice)
            Tell(notice, text, error);
    };
    // Only this query is throttled; transfers and balance queries do not ask throttle_.
    if (!throttle_.Allow()) {
        char text[128];
        std::snprintf(text, sizeof text, u8"\r\n 为减轻对服务器的压力，两次查询之间应间隔 %u 秒。"_gbk.c_str(),
                      throttle_.IntervalSeconds());
        // The text begins with a line break and a blank to set it off in the memo. Label30 has a
        // single line, so the first 3 characters ("\r\n" and the blank) are skipped for it.
        say(notice ? std::string(text + 3) : std::string(text), true);
        return -1;
    }
    int index;
    std::string account;
    if (!TradeDll.QueryBankTransferDetail || !Selected(index, account))
        return -1;
    // The table and the engine's transfers are emptied together, before the request, so that rows
    // of the last answer do not mix with the new ones.
    if (notice) {
        XPListViewInOut->Items()->Clear();
        engine_.transfers.SetSize(0);
    }
    const int result = TradeDll.QueryBankTransferDetail(&engine_.bankEntries.GetData()[index], account.c_str());
    char text[128];
    if (result != 0)
        std::snprintf(text, sizeof text, u8"查询转帐记录失败 (%i) "_gbk.c_str(), result);
    else
        std::snprintf(text, sizeof text, "%s", u8"正在查询转帐记录..."_gbk.c_str());
    say(text, result != 0);
    return result;
}

void TBankTransferPage::XPButton53QueryClick(TObject*)
{
    RecordsQuery(nullptr);
}

void TBankTransferPage::XPTabControl6Change(TObject*)
{
    // Without QueryBank the controls keep their current visibility.
    if (!TradeDll.QueryBank)
        return;
    const bool operate = XPTabControl6->TabIndex() == 0;
    for (TControl* c : std::initializer_list<TControl*>{Label21, Label44, XPPriceEdit1, XPButton54, XPButton56,
                                                        Panel20, XPButton55})
        c->SetVisible(operate);
    // Label30 stays on both tabs: it carries the records query's texts too.
    Label30->Show();
    for (TControl* c : std::initializer_list<TControl*>{XPButton53, XPListViewInOut, LabelTransCancel, XPButtonBankCancel})
        c->SetVisible(!operate);
    if (!operate) {
        // Placed from left to right, each from the one before: with Label30 at 10 the query button
        // lands at 310 and the label at 390. The order of the three lines matters.
        XPButton53->SetLeft(Label30->Left() + 300);
        LabelTransCancel->SetLeft(XPButton53->Left() + kButtonWidth + 20);
        XPButtonBankCancel->SetLeft(LabelTransCancel->Left() + LabelTransCancel->Width() + 6);
    }
}

void TBankTransferPage::XPButton55Click(TObject*)
{
    if (const int result = FundsQuery(); result != 0)
        TellCode(Label30, u8"查资金失败 (%i) ", result);
    else
        Tell(Label30, u8"正在查询资金..."_gbk, false);
}

void TBankTransferPage::XPButton53Click(TObject*)
{
    RecordsQuery(Label30);
}

bool TBankTransferPage::ShowText(PanelText control, const std::string& text, COLORREF color)
{
    // kPanelDefaultColor leaves the font as it is, so the label keeps the colour of its last
    // notice rather than going back to a standard one.
    auto show = [&](TControl* c) {
        c->SetCaption(text);
        if (color != kPanelDefaultColor)
            c->Font()->SetColor(TColor(color));
    };
    switch (control) {
    case PanelText::BankNotice: show(LabelBankNotice); return true;
    case PanelText::InOutNotice: show(Label30); return true;
    case PanelText::BankWithdrawable: PanelBank2->SetCaption(text); return true;
    case PanelText::BankBalance: PanelBank3->SetCaption(text); return true;
    case PanelText::InOutWithdrawable: Panel20->SetCaption(text); return true;
    case PanelText::InOutBalance: return true; // the in/out page shows no bank balance
    case PanelText::AmountBank: XPPriceEditBank2->SetText(text); return true;
    // Both directions share the one amount edit of the in/out page.
    case PanelText::AmountIn:
    case PanelText::AmountOut: XPPriceEdit1->SetText(text); return true;
    case PanelText::BankMemo:
        XPMemoBank->Lines()->SetText(text);
        // The memo is not visible on the in/out page, so Label30 repeats the text, red for
        // kPanelRed and blue for any other colour.
        if (inOut_)
            Tell(Label30, text, color == kPanelRed);
        return true;
    default: return false;
    }
}

bool TBankTransferPage::LoadMemo(PanelText control, const std::string& path)
{
    if (control != PanelText::BankMemo)
        return false;
    // Cleared first, so that old records do not stay on screen when the file cannot be loaded.
    XPMemoBank->Lines()->Clear();
    const bool loaded = XPMemoBank->Lines()->LoadFromFile(path);
    // The newest records are at the end of the file.
    XPMemoBank->SetSelStart(int(XPMemoBank->Text().size()));
    return loaded;
}

void TBankTransferPage::InsertInOutRow(int row, const PanelRow& texts)
{
    // The row is clamped to the valid range: with 3 rows, 10 becomes 3 and appends, and -1 becomes
    // 0 and inserts at the top.
    TListItem* item = XPListViewInOut->Items()->Insert(std::clamp(row, 0, XPListViewInOut->Items()->Count()));
    // The first text is the item's caption and the rest its subitems, in column order. An empty
    // row still inserts an item, so row numbers stay in step.
    item->SetCaption(texts.texts.empty() ? std::string() : texts.texts[0]);
    for (size_t i = 1; i < texts.texts.size(); ++i)
        item->SubItems()->Add(texts.texts[i]);
    // Keeps the row's data value in the item; nothing in this class reads it back or frees it.
    item->Data = reinterpret_cast<void*>(texts.data);
}

// Empties the table alone; engine_.transfers is left as it is, unlike in RecordsQuery.
void TBankTransferPage::ClearInOutRows()
{
    XPListViewInOut->Items()->Clear();
}

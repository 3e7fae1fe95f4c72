// The transfer page against trade-sim: transfers both ways, balances,
// refusals before anything is sent, records as text and as the in/out table.
#include "controls/XPButton.h"
#include "controls/XPComboBox.h"
#include "controls/XPEdit.h"
#include "controls/XPListView.h"
#include "controls/XPMemo.h"
#include "controls/XPPriceEdit.h"
#include "controls/XPTabControl.h"
#include "support/Screenshot.h"
#include "tradingui/account/TBankTransferPage.h"
#include "tradingui/account/TradeSimPanel.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

// Each test calls LogInToTransfers first, which sets page; it is null before that, and the helpers
// use it without a check. Options of the simulated broker and extra settings are written before
// that call, since it starts the panel and logs in.
class BankTransferPage : public TradeSimPanelTest {
protected:
    void LogInToTransfers(int intervalSeconds = 0)
    {
        dir.Write("cfg/Consign.ini", "[UI]\r\nQueryInterval=" + std::to_string(intervalSeconds) + "\r\n");
        ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
        // The bank list arrives some time after the login; selecting bank 0 before that would find
        // no bank to select.
        ASSERT_TRUE(GuiTest::PumpUntil([&] { return panel->BankCount() > 0; }, 3000));
        panel->SelectBank(0);
        panel->ShowPage(kPanelBank);
        page = panel->BankPage();
    }
    // Captions and memo lines are GBK, the literals in this file UTF-8; comparing them without
    // this would fail on any Chinese text.
    static std::string Utf8(const std::string& gbk) { return GbkToUtf8(gbk); }
    std::string Notice() const { return Utf8(page->LabelBankNotice->Caption()); }
    bool NoticeRed() const { return page->LabelBankNotice->Font()->Color() == TColor(0x0000FF); }
    // Takes the fund password, the bank password and the amount, and overwrites all three, so
    // nothing typed for an earlier step is left over.
    void Fill(const char* fund, const char* bank, const char* amount)
    {
        page->XPEditBank1->SetText(fund);
        page->XPEditBank2->SetText(bank);
        page->XPPriceEditBank2->SetText(amount);
    }

    TBankTransferPage* page = nullptr;
};

TEST_F(BankTransferPage, BadAmountsAndAMissingFundPasswordAreRefusedBeforeAnythingIsSent)
{
    ASSERT_NO_FATAL_FAILURE(LogInToTransfers());
    EXPECT_EQ(Utf8(page->XPComboBoxBank->Items()->Strings(0)), "模拟银行"); // kind 0: the name alone
    struct Case {
        const char *fund, *amount, *notice;
    };
    // The amount is at fault in every row but the last, where 100 is good and only the fund
    // password is missing. "1.234" has more than two decimals, and "1e5" is a number to a C parser
    // but not an amount here.
    const Case cases[] = {
        {"f", "0", "请正确填写转帐金额。"},     {"f", "-5", "请正确填写转帐金额。"},
        {"f", "abc", "请正确填写转帐金额。"},   {"f", "1.234", "请正确填写转帐金额。"},
        {"f", "1e5", "请正确填写转帐金额。"},   {"f", "", "请正确填写转帐金额。"},
        {"", "100", "请填写资金密码"},
    };
    for (const Case& c : cases) {
        Fill(c.fund, "b", c.amount);
        page->XPButtonBank1Click(nullptr);
        EXPECT_EQ(Notice(), c.notice) << c.amount;
        EXPECT_TRUE(NoticeRed());
        EXPECT_EQ(page->XPEditBank2->Text(), "b"); // the passwords stay for a correction
    }
    Fill("f", "b", "0");
    page->XPButtonBank2Click(nullptr);
    // The other direction has its own text, without the full stop at the end; the comparison is
    // exact.
    EXPECT_EQ(Notice(), "请正确填写转帐金额");
    // An empty list proves nothing while a request could still be on its way, so the broker is
    // first given time to take in what was sent.
    ASSERT_TRUE(WaitBrokerCaughtUp());
    EXPECT_TRUE(broker->BankRequests().empty());
}

TEST_F(BankTransferPage, TransfersBothWaysClearTheInputsAndTheRecordsFollowAsText)
{
    // The ten seconds hold back only the second records query at the end: the transfers, the
    // balance and the first records query go out one after another.
    ASSERT_NO_FATAL_FAILURE(LogInToTransfers(10));
    EXPECT_EQ(Utf8(page->PanelBank3->Caption()), "待查");
    // The bank password is left empty on purpose: moving money in goes through with the fund
    // password alone.
    Fill("fund", "", "1000.50");
    page->XPButtonBank1Click(nullptr);
    // The notice and the emptied inputs are checked before any pumping, so they come from the
    // press itself and not from the broker's answer.
    EXPECT_EQ(Notice(), "正在执行转帐（银行转期货）...");
    EXPECT_TRUE(page->XPEditBank1->Text().empty());
    EXPECT_TRUE(page->XPPriceEditBank2->Text().empty());
    ASSERT_TRUE(GuiTest::PumpUntil([&] { return Notice() == "转账成功"; }, 3000)) << Notice();

    Fill("fund", "bank", "200");
    page->XPButtonBank2Click(nullptr);
    ASSERT_TRUE(GuiTest::PumpUntil([&] { return broker->BankRequests().size() == 2; }, 3000));
    // Kind 0 sends the identifier at offset 4 (empty here), an empty bank password as such.
    EXPECT_EQ(broker->BankRequests(), (Lines{"in  1000.5 1", "out  200 1"}));

    Fill("fund", "bank", "");
    page->XPButtonBank3Click(nullptr);
    EXPECT_EQ(Notice(), "正在查询银行资金...");
    ASSERT_TRUE(GuiTest::PumpUntil([&] { return Utf8(page->PanelBank3->Caption()) != "待查"; }, 3000));
    // The bank's 100,000 less the 1000.50 moved in, plus the 200 moved out.
    EXPECT_EQ(Utf8(page->PanelBank3->Caption()), "99199.50");
    SaveScreenshot(panel->Panel7->Handle(), "bank-transfer");
    // Called with the same bank still selected: the handler drops the balance shown, so a figure
    // cannot be taken for that of another bank.
    page->XPComboBoxBankChange(nullptr);
    EXPECT_EQ(Utf8(page->PanelBank3->Caption()), "待查");

    page->XPTabControl3->SetTabIndex(1);
    page->XPTabControl3Change(nullptr);
    EXPECT_TRUE(page->XPMemoBank->Visible());
    EXPECT_FALSE(page->XPButtonBank1->Visible());
    page->XPButton53QueryClick(nullptr);
    ASSERT_TRUE(GuiTest::PumpUntil([&] { return Utf8(page->XPMemoBank->Lines()->Text()).find("期货转银行") != std::string::npos; },
                                   3000));
    EXPECT_NE(Utf8(page->XPMemoBank->Lines()->Text()).find("1000.50"), std::string::npos);
    // The memo shows its end: the caret after the last character (the shown text joins its lines with one byte).
    const std::string records = page->XPMemoBank->Lines()->Text();
    // Text ends each line with two bytes, the control joins its lines with one and has none after
    // the last. For "ab" and "c", Text has 7 bytes and there are 2 lines, so the caret stands at 7
    // - 2 - 1 = 4, the length of what is shown.
    EXPECT_EQ(page->XPMemoBank->SelStart(), int(records.size()) - page->XPMemoBank->Lines()->Count() - 1);
    SaveScreenshot(panel->Panel7->Handle(), "bank-records");

    // The first records query was answered just now, so this one falls within the ten seconds; the
    // refusal is written to the memo, not to the notice label.
    page->XPButton53QueryClick(nullptr);
    EXPECT_NE(Utf8(page->XPMemoBank->Lines()->Text()).find("为减轻对服务器的压力，两次查询之间应间隔 10 秒。"),
              std::string::npos);
}

TEST_F(BankTransferPage, TheListsRefreshAndTheRecordsQueryShareOneInterval)
{
    ASSERT_NO_FATAL_FAILURE(LogInToTransfers(10));
    // Counted after the login and compared as a difference, so requests made while logging in do
    // not matter.
    const size_t before = broker->BankRequests().size();
    // The refresh of the lists starts the interval that the records query then runs into.
    panel->tradeLists->XPButton4->Click(); // 刷新
    page->XPTabControl3->SetTabIndex(1);
    page->XPTabControl3Change(nullptr);
    page->XPButton53QueryClick(nullptr);
    EXPECT_NE(Utf8(page->XPMemoBank->Lines()->Text()).find("为减轻对服务器的压力，两次查询之间应间隔 10 秒。"),
              std::string::npos);
    ASSERT_TRUE(WaitBrokerCaughtUp());
    EXPECT_EQ(broker->BankRequests().size(), before) << "nothing is asked within the interval";
}

TEST_F(BankTransferPage, KindOneSendsTheBankAccountAndListsItMasked)
{
    options.systemKind = 1;
    ASSERT_NO_FATAL_FAILURE(LogInToTransfers());
    // Of the 16 digits the last four stay readable and the other twelve become asterisks; the
    // request below still carries the whole number.
    EXPECT_EQ(Utf8(page->XPComboBoxBank->Items()->Strings(0)), "模拟银行 ************2222");
    Fill("fund", "bank", "5");
    page->XPButtonBank1Click(nullptr);
    ASSERT_TRUE(GuiTest::PumpUntil([&] { return !broker->BankRequests().empty(); }, 3000));
    EXPECT_EQ(broker->BankRequests()[0], "in 6222000011112222 5 1");

    // Coming back to the page from another one starts it afresh.
    Fill("fund", "bank", "7");
    // A made-up balance, since none was queried here; without it the caption would already read as
    // not queried and the reset would go unnoticed.
    page->PanelBank3->SetCaption("1.00");
    panel->ShowPage(kPanelTrading);
    panel->ShowPage(kPanelBank);
    EXPECT_TRUE(page->XPEditBank1->Text().empty());
    EXPECT_TRUE(page->XPPriceEditBank2->Text().empty());
    EXPECT_EQ(Utf8(page->PanelBank3->Caption()), "待查");
}

TEST_F(BankTransferPage, ALibraryWithoutBankFunctionsShowsOnlyTheHint)
{
    ASSERT_NO_FATAL_FAILURE(LogInToTransfers());
    // The page is left before the function is taken away, because it is on being shown again that
    // it chooses between the transfer panel and the hint.
    panel->ShowPage(kPanelTrading);
    TradeDll.QueryBank = nullptr;
    panel->ShowPage(kPanelBank);
    EXPECT_FALSE(page->PanelBank->Visible());
    EXPECT_TRUE(page->PanelBank1->Visible());
    // The hint names the system by its display name, not by its short name.
    EXPECT_EQ(Utf8(page->Label18->Caption()), "请使用模拟期货交易系统网上交易软件的银期转帐功能。");
}

TEST_F(BankTransferPage, TheInOutPageShowsItsOwnTextsAndTheNewestRequestFirst)
{
    // The panel's side and the broker's must carry the same short name, and both are set before
    // the login.
    shortName = options.shortName = "SSEFC";
    options.inOutRecords = true;
    dir.Write("cfg/usersetting.ini", "[InOut]\r\nInOutPlatform=2\r\n");
    ASSERT_NO_FATAL_FAILURE(LogInToTransfers());
    // The rest of the test works on the in/out controls, so it stops here if the settings did not
    // select that page.
    ASSERT_TRUE(page->InOut());
    EXPECT_TRUE(page->Panel18->Visible());
    EXPECT_FALSE(page->PanelBank->Visible());

    // No record yet: the page says so itself.
    page->XPTabControl6->SetTabIndex(1);
    page->XPTabControl6Change(nullptr);
    // Asked before any transfer, so the answer is empty; this query is also the first entry in the
    // broker's list further down.
    page->XPButton53Click(nullptr);
    ASSERT_TRUE(GuiTest::PumpUntil([&] { return Utf8(page->Label30->Caption()) == "无转账记录"; }, 3000))
        << Utf8(page->Label30->Caption());

    page->XPTabControl6->SetTabIndex(0);
    page->XPTabControl6Change(nullptr);
    EXPECT_FALSE(page->LabelTransCancel->Visible());
    EXPECT_FALSE(page->XPButtonBankCancel->Visible());
    // The zero is refused on the page, so it does not appear among the broker's requests below.
    page->XPPriceEdit1->SetText("0");
    page->XPButton56Click(nullptr);
    EXPECT_EQ(Utf8(page->Label30->Caption()), "请正确填写转帐金额。");
    for (const char* amount : {"300", "120.5"}) {
        page->XPPriceEdit1->SetText(amount);
        page->XPButton56Click(nullptr);
        EXPECT_EQ(Utf8(page->Label30->Caption()), "正在执行转帐（入金）...");
        // Each transfer is waited for before the next, which fixes the order the records are
        // checked in.
        ASSERT_TRUE(GuiTest::PumpUntil([&] { return Utf8(page->Label30->Caption()) == "转账成功"; }, 3000));
    }
    page->XPPriceEdit1->SetText("50");
    page->XPButton54Click(nullptr);
    EXPECT_EQ(Utf8(page->Label30->Caption()), "正在执行转帐（出金）...");
    ASSERT_TRUE(GuiTest::PumpUntil([&] { return broker->BankRequests().size() == 4; }, 3000));
    // No passwords on this page.
    EXPECT_EQ(broker->BankRequests(), (Lines{"records  0 0", "in  300 0", "in  120.5 0", "out  50 0"}));

    page->XPTabControl6->SetTabIndex(1);
    page->XPTabControl6Change(nullptr);
    page->XPButton53Click(nullptr);
    ASSERT_TRUE(GuiTest::PumpUntil([&] { return page->XPListViewInOut->Items()->Count() == 3; }, 3000));
    // The records tab announces that only pending requests can be cancelled; its button does nothing.
    EXPECT_TRUE(page->LabelTransCancel->Visible());
    EXPECT_EQ(Utf8(page->LabelTransCancel->Caption()), "待处理才可撤");
    ASSERT_TRUE(page->XPButtonBankCancel->Visible());
    EXPECT_EQ(Utf8(page->XPButtonBankCancel->Caption()), "撤销");
    page->XPButtonBankCancel->Click();
    // The four requests so far and the records query make five, so the condition may hold at once;
    // a sixth would mean that the cancel button had sent something.
    GuiTest::PumpUntil([&] { return broker->BankRequests().size() >= 5 && page->XPListViewInOut->Items()->Count() >= 3; }, 5000);
    EXPECT_EQ(broker->BankRequests().size(), 5u);
    // Column 2 holds the amount and column 0 the direction. The transfers were 300, 120.5 and 50
    // in that order, so with the newest first 50.00 is in row 0 and 300.00 in row 2.
    const auto row = [&](int i) { return Utf8(page->XPListViewInOut->Items()->Item(i)->SubItems()->Strings(2)); };
    EXPECT_EQ(row(0), "50.00");
    EXPECT_EQ(row(2), "300.00");
    EXPECT_EQ(Utf8(page->XPListViewInOut->Items()->Item(0)->SubItems()->Strings(0)), "出金");
    SaveScreenshot(panel->Panel7->Handle(), "bank-inout");
}

} // namespace

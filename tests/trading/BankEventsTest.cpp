// The banks at the end of the login chain and the bank page's answers.
#include "trading/TradeEngineFixture.h"

#include <gtest/gtest.h>

using namespace tradefake;

namespace {

// These tests put banks and accounts into the fake library, let the login chain query them, and
// then send bank events straight to the engine to see how the panel's bank list, notices and
// transfer lists react. Payloads are library buffers which the engine has to free. A null payload
// is meaningful too: it ends a list of records or reports a plain success.
class Banks : public TradeEngineTest {
protected:
    void Send(TradeEvent kind, int status, const void* bytes, size_t size)
    {
        engine->OnTradeEvent(MakeTradeEventWord(int(kind), status),
                             reinterpret_cast<LPARAM>(bytes ? library.Buffer(bytes, size) : nullptr));
    }
};

TEST_F(Banks, AccountsAreAskedOneBankAtATimeMaskedAndUnansweredOnesDropped)
{
    library.systemKind = 1;
    library.banks = {Bank("01", "工商银行"_gbk.c_str()), Bank("02", "建设银行"_gbk.c_str()),
                     Bank("03", "农业银行"_gbk.c_str()), Bank("04", "中国银行"_gbk.c_str())};
    // Banks 03 and 04 have no account here, for different reasons. The query for 03 is accepted
    // but brings no account, so the bank is dropped; the one for 04 is refused, so it stays listed
    // with nothing after its name.
    library.accounts = {{"01", "6222020012"}, {"02", "1234"}};
    library.results["QueryBankAccount 04"] = 9; // refused: listed without an account
    LoginToTrading();
    std::vector<std::string> asked;
    for (const std::string& c : library.calls)
        if (c.rfind("QueryBank", 0) == 0 || c == "QueryFutureToBankLimit")
            asked.push_back(c);
    // The order matters: the limit is asked only after the last bank has had its turn, including
    // the one that was refused.
    EXPECT_EQ(asked, (std::vector<std::string>{"QueryBank", "QueryBankAccount 01", "QueryBankAccount 02",
                                               "QueryBankAccount 03", "QueryBankAccount 04",
                                               "QueryFutureToBankLimit"}));
    EXPECT_EQ(panel->banks, (std::vector<std::string>{"工商银行 ******0012"_gbk, "建设银行 1234"_gbk,
                                                      "中国银行 "_gbk}));
    EXPECT_EQ(engine->bankEntries.GetSize(), 3);
    EXPECT_EQ(panel->selectedBank, 0);
    // The name of bank 03 is stored although the bank is not listed.
    EXPECT_NE(dir.Read("user/8001/Consign.ini").find("B03=" + "农业银行"_gbk), std::string::npos);
    EXPECT_EQ(engine->page, kPageTrading);
}

TEST_F(Banks, WithoutTheAccountQueryTheBanksAreListedAndTheLimitAskedAtOnce)
{
    library.banks = {Bank("01", "工商银行"_gbk.c_str())};
    // Stopping at the notice page leaves time to clear the function pointer before confirming the
    // page starts the bank queries.
    LoginTo(kPageSystemNotice);
    TradeDll.QueryBankAccount = nullptr;
    engine->ConfirmPage();
    PumpUntil([&] { return engine->page == kPageTrading; });
    // No account was ever asked for, so the name stands alone, without the trailing space that a
    // refused query leaves.
    EXPECT_EQ(panel->banks, std::vector<std::string>{"工商银行"_gbk});
    EXPECT_EQ(library.calls.back(), "QueryFutureToBankLimit");
    EXPECT_EQ(engine->withdrawalFloor, 5000);
}

TEST_F(Banks, AccountNoticesReplaceRemoveOrAddBanks)
{
    library.banks = {Bank("01", "工商银行"_gbk.c_str()), Bank("02", "建设银行"_gbk.c_str())};
    library.accounts = {{"01", "6222020012"}, {"02", "88887777"}};
    LoginToTrading();
    // An empty name with an account changes only the account: the listed name is kept.
    const CKestTransferBankField changed = Bank("01", "", "6222029999");
    Send(TradeEvent::BankAccountNotice, 0, &changed, sizeof changed);
    EXPECT_EQ(panel->banks[0], "工商银行 ******9999"_gbk);
    // With neither name nor account, the notice removes the bank. It is also the selected one, so
    // the selection must end on a row that still exists.
    const CKestTransferBankField gone = Bank("01", "");
    panel->selectedBank = 0;
    Send(TradeEvent::BankAccountNotice, 0, &gone, sizeof gone);
    EXPECT_EQ(panel->banks, std::vector<std::string>{"建设银行 ****7777"_gbk});
    EXPECT_EQ(panel->selectedBank, 0);
    // Bank 01 is no longer listed, so this notice adds it again at the end.
    const CKestTransferBankField back = Bank("01", "", "6222021111");
    Send(TradeEvent::BankAccountNotice, 0, &back, sizeof back);
    EXPECT_EQ(panel->banks.back(), "工商银行 ******1111"_gbk); // the name stored at login
    // Code 77 was never among the login's banks, so its account is ignored and the list stays at
    // 2.
    const CKestTransferBankField stranger = Bank("77", "", "1");
    Send(TradeEvent::BankAccount, 0, &stranger, sizeof stranger);
    EXPECT_EQ(panel->banks.size(), 2u);
    // A failed notice carries only its text: no bank is read from it.
    const std::string failed = "02" + "银行系统忙"_gbk;
    Send(TradeEvent::BankAccountNotice, 1, failed.c_str(), failed.size() + 1);
    EXPECT_EQ(panel->banks.size(), 2u);
    EXPECT_EQ(engine->bankEntries.GetSize(), 2);
    EXPECT_TRUE(library.handedOut.empty());
}

TEST_F(Banks, TransferRecordsListOnTheInOutPageAndLoadAsTextOnTheBankPage)
{
    LoginToTrading();
    // Written after the login, so the setting has to be read when the transfer answer is handled.
    dir.Write("cfg/usersetting.ini", "[InOut]\nInOutPlatform=2\n");
    // An end without any record before it gives the "no records" text instead of an empty list.
    Send(TradeEvent::BankTransferRecord, 0, nullptr, 0);
    EXPECT_EQ(panel->Text(PanelText::BankMemo), "无转账记录"_gbk);
    for (const char* key : {"20240306-2", "20240306-1"}) {
        CKestTransferDetailField d{};
        std::strcpy(d.Bytes, key[10] == '1' ? "11" : "12");
        // The text at offset 112 is what the list shows in column 7.
        std::strcpy(d.Bytes + 112, key);
        Send(TradeEvent::BankTransferRecord, 0, &d, sizeof d);
    }
    Send(TradeEvent::BankTransferRecord, 0, nullptr, 0);
    ASSERT_EQ(panel->RowCount(PanelList::InOut), 2);
    EXPECT_EQ(panel->Row(PanelList::InOut, 0).texts[0], "12"); // the last sorted stands first
    EXPECT_EQ(panel->Row(PanelList::InOut, 0).data, 12);
    EXPECT_EQ(panel->Row(PanelList::InOut, 0).texts[7], "20240306-2");

    // With the setting gone, the same event carries the path of a text file. The file is loaded
    // into the memo and then deleted.
    dir.Write("cfg/usersetting.ini", "");
    dir.Write("user/8001/transfers.txt", "records");
    const std::string path = "..\\user\\8001\\transfers.txt";
    Send(TradeEvent::BankTransferRecord, 0, path.c_str(), path.size() + 1);
    EXPECT_EQ(panel->memos.back(), path);
    EXPECT_FALSE(dir.Exists("user/8001/transfers.txt"));
}

TEST_F(Banks, BalanceAndTransfersShowTheirResults)
{
    LoginToTrading();
    engine->withdrawalFloor = 300;
    char balance[32] = {};
    const double amount = 12345.5;
    // The amount is a raw double at offset 16 of the 32-byte answer.
    std::memcpy(balance + 16, &amount, sizeof amount);
    Send(TradeEvent::BankBalance, 0, balance, sizeof balance);
    EXPECT_EQ(panel->Text(PanelText::BankBalance), "12345.50");
    EXPECT_EQ(panel->Text(PanelText::BankNotice), "交易期间，出金下限为300元。"_gbk);

    Send(TradeEvent::FutureToBank, 0, nullptr, 0);
    EXPECT_EQ(panel->Text(PanelText::BankNotice), "转帐（期货转银行）成功。"_gbk);
    EXPECT_EQ(panel->Color(PanelText::BankNotice), kPanelBlue);
    // A completed transfer makes the shown withdrawable amount outdated, so it is replaced by a
    // "to be queried" text.
    EXPECT_EQ(panel->Text(PanelText::BankWithdrawable), "待查"_gbk);
    const std::string refused = "余额不足"_gbk;
    // A failure is shown twice, in red on the page and in a message box, both with the library's
    // text unchanged.
    Send(TradeEvent::BankToFuture, 1, refused.c_str(), refused.size() + 1);
    EXPECT_EQ(panel->Text(PanelText::BankNotice), refused);
    EXPECT_EQ(panel->Color(PanelText::BankNotice), kPanelRed);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text, refused);
    EXPECT_TRUE(library.handedOut.empty());
}

// Everything before the last four characters becomes one star each: 10 characters give 6 stars and
// 0012. Texts of four characters or fewer have nothing in front to hide and come back as they are.
TEST(MaskAccount, KeepsTheLastFourCharacters)
{
    EXPECT_EQ(MaskAccount("6222020012"), "******0012");
    EXPECT_EQ(MaskAccount("1234"), "1234");
    EXPECT_EQ(MaskAccount(""), "");
}

} // namespace

// The login chain from the login answer to the trading pages, its failures,
// the lost link and the automatic re-login.
#include "platform/Time.h"
#include "trading/TradeEngineFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <sys/resource.h>
#include <unistd.h>

namespace {

using Pages = std::vector<int>;

class LoginChain : public TradeEngineTest {};

TEST_F(LoginChain, WalksNoticesStatementContractsListsAndBanksToTheTradingPage)
{
    library.loginFlags = "10"; // a statement waits for confirmation
    library.banks = {tradefake::Bank("01", u8"工商银行"_gbk.c_str())};
    library.accounts = {{"01", "6222020012"}};
    dir.Write("cfg/brokernote.txt", "notice");
    LoginToTrading();
    EXPECT_EQ(panel->ChainPages(), (Pages{2, 7, 8, 1, 3, 4, 5, 12}));
    EXPECT_EQ(library.calls, (std::vector<std::string>{"TradeInitialize", "QueryBrokerNotice", "QuerySettlementInfo",
                                                       "SettlementInfoConfirm", "QueryContract", "QueryOrder",
                                                       "QueryTrade", "QueryInvestorPosition", "QueryBank",
                                                       "QueryBankAccount 01", "QueryFutureToBankLimit"}));
    EXPECT_TRUE(engine->tradingReady);
    EXPECT_EQ(library.listFlags, (std::vector<int>{1, 1, 1})); // asked for within the login
    EXPECT_EQ(engine->withdrawalFloor, 5000);
    EXPECT_EQ(panel->Text(PanelText::InvestorId), "8001");
    EXPECT_EQ(panel->Text(PanelText::AppTitle), u8"衡远 测试户"_gbk);
    EXPECT_EQ(panel->banks, std::vector<std::string>{u8"工商银行 ******0012"_gbk});
    EXPECT_TRUE(dir.Exists("user/8001/stoporder"));
    EXPECT_FALSE(dir.Exists("user/8001/Contract.dat"));
    EXPECT_FALSE(dir.Exists("user/8001/statement.txt"));
    EXPECT_TRUE(library.handedOut.empty());
    EXPECT_EQ(library.freedWrongly, 0);

    // Entering the trading pages logs what the automatic orders start from,
    // then the markers, in this order.
    const std::vector<std::string> records = LogRecords();
    std::vector<std::string> entering;
    const auto settings = std::find_if(records.begin(), records.end(),
                                       [](const std::string& r) { return r.rfind("3004\t", 0) == 0; });
    for (const std::string& r : std::vector<std::string>(settings, records.end()))
        for (const char* start : {"3004\t", "3006\t", "3007\t", "3005\t", "3008\t4|", "3009\t4|", "3010\t4|"})
            if (r.rfind(start, 0) == 0 && (entering.empty() || entering.back() != start))
                entering.push_back(start);
    EXPECT_EQ(entering, (std::vector<std::string>{"3004\t", "3006\t", "3007\t", "3005\t", "3008\t4|", "3009\t4|",
                                                  "3010\t4|"}));
}

TEST_F(LoginChain, TheTitleTakesTheUsersOwnNameFromTheSettings)
{
    dir.Write("user/usersetting.ini", "[AppTitle]\nTitle=" + u8"交易终端"_gbk + "\n");
    LoginTo(kPageSystemNotice);
    EXPECT_EQ(panel->Text(PanelText::AppTitle), u8"交易终端 测试户"_gbk);
    engine->page = kPageTrading;
    engine->RefreshOrders();
    EXPECT_EQ(library.listFlags.back(), 0); // a refresh after the login
}

// A system whose statement waits for confirmation shows the login notice the
// library gave, and the file goes once read.
TEST_F(LoginChain, TheLoginNoticeWaitsForTheTraderOnlyWhenThereIsOne)
{
    library.systemKind = 1;
    library.loginFlags = "10";
    dir.Write("cfg/brokernote.txt", "notice");
    dir.Write("bin/login-notice.txt", u8"今日提示"_gbk);
    library.loginNotice = "login-notice.txt";
    LoginTo(kPageLoginNotice);
    Pump();
    EXPECT_EQ(engine->page, kPageLoginNotice);
    EXPECT_EQ(panel->notices, std::vector<std::string>{"login-notice.txt"});
    EXPECT_FALSE(dir.Exists("bin/login-notice.txt"));
}

// Without a notice to show, the login notice page still waits for 确认
// where the statement must be confirmed: the trader is not carried past it.
TEST_F(LoginChain, AMissingOrEmptyLoginNoticeStillWaitsForTheTrader)
{
    library.systemKind = 1;
    library.loginFlags = "10";
    dir.Write("cfg/brokernote.txt", "notice");
    for (const char* notice : {"", "empty.txt", "missing.txt"}) {
        dir.Write("bin/empty.txt", "");
        library.loginNotice = notice;
        panel->notices.clear();
        LoginTo(kPageLoginNotice);
        Pump();
        EXPECT_EQ(engine->page, kPageLoginNotice) << notice;
        EXPECT_TRUE(panel->notices.empty()) << notice;
        engine->ConfirmPage();
        EXPECT_EQ(engine->page, kPageBrokerNotice) << notice;
        engine->LogoutByUser();
        Pump();
    }
}

TEST_F(LoginChain, WithoutStatementOrBankTheChainConfirmsItselfUpToTheSystemNotice)
{
    LoginTo(kPageSystemNotice);
    EXPECT_EQ(panel->ChainPages(), (Pages{2, 8}));
    engine->ConfirmPage();
    PumpUntil([&] { return engine->page == kPageTrading; });
    EXPECT_EQ(panel->ChainPages(), (Pages{2, 8, 3, 4, 5, 12}));
    // No bank: the chain ends with a limit of its own.
    EXPECT_EQ(engine->withdrawalFloor, 0);
    EXPECT_EQ(panel->Text(PanelText::BankNotice), "");
}

TEST_F(LoginChain, ContractsMapSortAndGroupAndUnknownCodesGetNone)
{
    LoginToTrading();
    ASSERT_EQ(ContractCount, 4);
    std::vector<std::string> codes;
    for (int i = 0; i < ContractCount; ++i)
        codes.push_back(ContractTable[i].Code);
    // In instrument order: the futures exchange, then the financial one.
    EXPECT_EQ(codes, (std::vector<std::string>{"SR1409", "cu2405", "IF1405", "IF1406"}));
    EXPECT_EQ(panel->pickerCodes, codes);
    EXPECT_EQ(ContractGroups.GetSize(), 4);
    EXPECT_EQ(engine->instruments.size(), 5u); // the unmapped one is kept, the untradable one not
    EXPECT_EQ(FindContract("if1405"), &ContractTable[2]);
    EXPECT_EQ(FindContract("zz9999"), nullptr);
    EXPECT_EQ(ContractTable[1].VolumeMultiple, 5);
    EXPECT_EQ(ContractTable[1].DefVol, 1);
}

TEST_F(LoginChain, LoggingOutForgetsTheContractsAndTheConditionOrders)
{
    LoginToTrading();
    ASSERT_GT(ContractCount, 0);
    ConditionOrders.Add(ConditionOrder{});
    engine->LogoutByUser();
    EXPECT_EQ(ContractCount, 0);
    EXPECT_EQ(FindContract("cu2405"), nullptr);
    EXPECT_EQ(ConditionOrders.GetSize(), 0);
}

TEST_F(LoginChain, ContractsOfOneProductFormOneGroupWhenPickedTwice)
{
    dir.Write("cfg/usersetting.ini", "[Parameter]\nSelectContractTwice=1\n");
    LoginToTrading();
    ASSERT_EQ(ContractGroups.GetSize(), 3);
    EXPECT_EQ(ContractGroups.GetData()[2].First, 2);
    EXPECT_EQ(ContractGroups.GetData()[2].Last, 3);
}

TEST_F(LoginChain, StopTicksComeFromTheInvestorsSettingsPerProduct)
{
    dir.Write("user/8001/Consign.ini", "[AutoBuyStop]\ncu=5,10,0\n[AutoSellStop]\ncu=0,10,3\n[DefVol]\ncu=4\n");
    LoginToTrading();
    const CContractInfo* cu = FindContract("cu2405");
    ASSERT_NE(cu, nullptr);
    EXPECT_EQ(cu->DefVol, 4);
    EXPECT_EQ(cu->BuyStopLossTicks, 5u);
    EXPECT_EQ(cu->BuyTakeProfitTicks, 10u);
    EXPECT_EQ(cu->BuyFloatTicks, 0u);
    EXPECT_EQ(cu->SellStopLossTicks, 0u);
    EXPECT_EQ(cu->SellTakeProfitTicks, 10u);
    EXPECT_EQ(cu->SellFloatTicks, 0u); // no trailing without a stop-loss
}

struct FailureCase {
    const char* name;
    std::function<void(tradefake::Library&)> arrange;
    const char* status; // UTF-8
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class LoginChainFailures : public LoginChain, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LoginChainFailures, LogOutWithTheReasonOnTheLoginPage)
{
    GetParam().arrange(library);
    LoginToTrading();
    PumpUntil([&] { return engine->page == kPageLogin; });
    EXPECT_EQ(engine->page, kPageLogin);
    EXPECT_GE(panel->logouts, 1);
    ASSERT_FALSE(panel->resets.empty());
    EXPECT_EQ(panel->resets.back(), 0);
    EXPECT_EQ(GbkToUtf8(panel->Text(PanelText::LoginStatus)), GetParam().status);
    EXPECT_FALSE(engine->tradingReady);
    EXPECT_EQ(library.freedWrongly, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, LoginChainFailures,
    ::testing::Values(
        FailureCase{"StatementRequest",
                    [](tradefake::Library& l) {
                        l.loginFlags = "10";
                        l.results["QuerySettlementInfo"] = 7;
                    },
                    "查询结算单失败 (7) "},
        FailureCase{"StatementConfirm",
                    [](tradefake::Library& l) {
                        l.loginFlags = "10";
                        l.results["SettlementInfoConfirm"] = 3;
                    },
                    "确认结算单失败 (3) "},
        FailureCase{"ConfirmAnswer", [](tradefake::Library& l) {
                        l.loginFlags = "10";
                        l.failingEvents["SettlementInfoConfirm"] = 1;
                    },
                    "确认结算单失败，系统内存不足。"},
        FailureCase{"ContractRequest", [](tradefake::Library& l) { l.results["QueryContract"] = 2; },
                    "查询商品失败 (2) "},
        FailureCase{"ContractAnswer", [](tradefake::Library& l) { l.failingEvents["QueryContract"] = 1; },
                    "查询商品失败，系统内存不足。"},
        FailureCase{"NoMappedContract",
                    [](tradefake::Library& l) { l.contracts = {tradefake::Instrument("zz9999", "DCE", 10, 1)}; },
                    "没有可以交易的商品。"},
        FailureCase{"OrdersRequest", [](tradefake::Library& l) { l.results["QueryOrder"] = 4; },
                    "查询当日委托失败 (4) "},
        FailureCase{"TradesRequest", [](tradefake::Library& l) { l.results["QueryTrade"] = 5; },
                    "查询当日成交失败 (5) "},
        FailureCase{"PositionsRequest", [](tradefake::Library& l) { l.results["QueryInvestorPosition"] = 6; },
                    "查询持仓失败 (6) "},
        FailureCase{"Orders", [](tradefake::Library& l) { l.failingEvents["QueryOrder"] = 1; },
                    "查询当日委托失败，系统内存不足。"},
        FailureCase{"Trades", [](tradefake::Library& l) { l.failingEvents["QueryTrade"] = 1; },
                    "查询当日成交失败，系统内存不足。"},
        // The word for positions is the trading system's ("订货量" unless it names itself).
        FailureCase{"Positions", [](tradefake::Library& l) { l.failingEvents["QueryInvestorPosition"] = 1; },
                    "查询订货量失败，系统内存不足."}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(LoginChain, AStatementThatCannotBeReadDoesNotStopTheLogin)
{
    library.loginFlags = "10";
    library.failingEvents["QuerySettlementInfo"] = 1;
    LoginToTrading();
    EXPECT_EQ(engine->page, kPageTrading);
    EXPECT_EQ(panel->ChainPages(), (Pages{2, 8, 3, 4, 5, 12}));
}

#if !defined(__SANITIZE_ADDRESS__)
class LoginChainDeathTest : public TradeEngineTest {
protected:
    // In a child whose address space is capped just above what it uses, so
    // that the notice, a sparse file of 1 GB, cannot be held in memory.
    int ShowHugeNotice()
    {
        long pages = 0;
        FILE* f = fopen("/proc/self/statm", "r");
        if (f == nullptr || fscanf(f, "%ld", &pages) != 1)
            return 10;
        fclose(f);
        const rlim_t cap = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (16 << 20);
        const rlimit limit{cap, cap};
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            return 11;
        engine->OnTradeEvent(MakeTradeEventWord(int(TradeEvent::BrokerNotice), 0), 0);
        if (panel->noticeText != u8"内存不足，无法显示交易系统通知。"_gbk)
            return 12;
        return engine->page == kPageSystemNotice && panel->pages == Pages{kPageSystemNotice} ? 0 : 13;
    }
};

TEST_F(LoginChainDeathTest, ASystemNoticeTooLargeForMemoryShowsAWordInItsPlace)
{
    dir.Write("bin/BrokerNote.txt", "");
    const int file = FileOpen(dir.Path("bin/BrokerNote.txt"), kFileWrite);
    ASSERT_GE(file, 0);
    ASSERT_TRUE(FileTruncate(file, int64_t(1) << 30));
    FileClose(file);
    EXPECT_EXIT(std::exit(ShowHugeNotice()), ::testing::ExitedWithCode(0), "");
}
#endif

TEST_F(LoginChain, ALostLinkShowsRedWarnsOnceADayAndRefreshesTheListsWhenBack)
{
    LoginToTrading();
    const size_t callsBefore = library.calls.size();
    auto post = [&](intptr_t state) {
        PostMessage(window.hwnd, WM_TRADE_EVENT, MakeTradeEventWord(int(TradeEvent::LinkState), 0), state);
        Pump();
    };
    post(-1);
    post(-1);
    EXPECT_EQ(panel->linkStates, (std::vector<int>{-1, -1}));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, u8"警告"_gbk);
    EXPECT_NE(dir.Read("user/8001/Consign.ini").find("lndw="), std::string::npos);
    engine->lastOrderQuery = GetTickCount(); // a manual refresh just now does not hold it back
    post(1);
    EXPECT_NE(engine->lastOrderQuery, 0u); // and it counts as the last query
    PumpUntil([&] { return library.calls.size() >= callsBefore + 3; });
    EXPECT_EQ(std::vector<std::string>(library.calls.begin() + long(callsBefore), library.calls.end()),
              (std::vector<std::string>{"QueryOrder", "QueryTrade", "QueryInvestorPosition"}));
    EXPECT_EQ(engine->page, kPageTrading);

    // Before the trading pages only the chained-refresh mark goes.
    engine->page = kPageOrders;
    post(-2);
    EXPECT_EQ(panel->linkStates.size(), 3u);
}

TEST_F(LoginChain, ADroppedLoginLogsInAgainByItselfConfirmingEveryPage)
{
    LoginToTrading();
    library.loginFlags = "10";
    library.calls.clear();
    panel->pages.clear();
    panel->onLoginAgain = [&] {
        TradeDll.TradeInitialize(window.hwnd, kTradeEventMessageId, 0, "8001", "pw", "", "");
    };
    PostMessage(window.hwnd, WM_TRADE_EVENT, MakeTradeEventWord(int(TradeEvent::ExchangeState), 0), 0);
    PumpUntil([&] { return engine->page == kPageTrading && !panel->pages.empty(); });
    EXPECT_EQ(panel->loginAgain, std::vector<std::string>{"8001/pw"});
    EXPECT_EQ(panel->ChainPages(), (Pages{2, 8, 3, 4, 5, 12}));
    EXPECT_FALSE(engine->reLogin);
    EXPECT_EQ(library.finalized, 1);

    // Before the trading pages a zero state does nothing.
    engine->page = kPageOrders;
    PostMessage(window.hwnd, WM_TRADE_EVENT, MakeTradeEventWord(int(TradeEvent::ExchangeState), 0), 0);
    Pump();
    EXPECT_EQ(panel->loginAgain.size(), 1u);
}

TEST_F(LoginChain, EveryEventIsIgnoredWithoutTheLibraryAndNullTextsGetTheirOwn)
{
    TradeDll.GetTraderDllVersion = nullptr;
    engine->OnTradeEvent(MakeTradeEventWord(int(TradeEvent::LoginDone), 1), 0);
    EXPECT_TRUE(panel->resets.empty());
    tradefake::Install();
    engine->OnTradeEvent(MakeTradeEventWord(int(TradeEvent::LoginDone), 1), 0);
    EXPECT_EQ(panel->Text(PanelText::LoginStatus), u8"查询投资者信息失败。"_gbk);
    engine->OnTradeEvent(MakeTradeEventWord(int(TradeEvent::PasswordChanged), 1), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u8"系统内存不足。  "_gbk);
    EXPECT_EQ(boxes[0].caption, u8"修改密码失败"_gbk);
    engine->OnTradeEvent(MakeTradeEventWord(int(TradeEvent::ServerIndex), 7), 0);
    EXPECT_EQ(panel->selectedServer, -1);
    engine->OnTradeEvent(MakeTradeEventWord(int(TradeEvent::ServerIndex), 2), 0);
    EXPECT_EQ(panel->selectedServer, 2);
}

TEST_F(LoginChain, ContractRecordsAfterAFailedLoadStartNothing)
{
    library.failingEvents["QueryContract"] = 1;
    LoginToTrading();
    ASSERT_EQ(engine->page, kPageLogin);
    const CKestInstrumentField late = tradefake::Instrument("IF1405", "CFFEX", 300, 0.2);
    engine->OnTradeEvent(MakeTradeEventWord(int(TradeEvent::ContractRecord), 0),
                         reinterpret_cast<LPARAM>(library.Buffer(&late, sizeof late)));
    engine->OnTradeEvent(MakeTradeEventWord(int(TradeEvent::ContractRecord), 0), 0);
    EXPECT_EQ(dir.Read("user/8001/Contract.dat"), ""); // closed empty by the failure, not written again
    EXPECT_EQ(ContractCount, 0);
    EXPECT_EQ(engine->page, kPageLogin);
    EXPECT_TRUE(library.handedOut.empty());
}

TEST_F(LoginChain, AMarketReloadMapsTheLastContractsAnew)
{
    LoginToTrading();
    ASSERT_EQ(ContractCount, 4);
    ClearContractMapList();
    AddContractMapMarket(fixture::kFinancial);
    engine->RebuildContractTable();
    EXPECT_EQ(panel->pickerCodes, (std::vector<std::string>{"IF1405", "IF1406"}));
    ASSERT_EQ(ContractCount, 2);
    EXPECT_EQ(FindContract("cu2405"), nullptr);
    EXPECT_EQ(ContractGroups.GetSize(), 2);
}

} // namespace

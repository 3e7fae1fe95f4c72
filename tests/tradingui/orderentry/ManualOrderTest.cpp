// A typed order from the standard pane to trade-sim's journal: what is
// refused, what is confirmed and what is sent, once.
#include "tradingui/orderentry/OrderEntryFixture.h"

namespace {

using Submit = OrderEntryLoopback;

// Puts a contract, offset item, volume and price text into the standard pane.
void Fill(TOrderEntry& e, STKPTR stock, int offsetItem, const std::string& volume, const std::string& price)
{
    ASSERT_TRUE(e.SelectOrderInstrument(stock, false));
    e.ComboBox1002->SetItemIndex(offsetItem);
    e.ComboBox1002Change();
    e.XPEdit1001->SetText(volume);
    e.XPEdit1002->SetText(price);
}

struct RefusalCase {
    const char* name;
    double bid, ask, last;
    int offsetItem;
    const char* volume;
    const char* price; // UTF-8
    bool buy;
    const char* box;
};

TEST_F(Submit, EveryRefusalIsABoxAndSendsNothing)
{
    dir.Write("user/8001/Consign.ini", "[Script]\r\nUseLastClose=1\r\nManualOffset=2\r\n");
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
    const RefusalCase cases[] = {
        {"ticks off a low price", 0.1, 0.1, 0.1, 0, "1", "挂单价", false, "请填入正确的下单价格。  "},
        {"off the tick grid", 3900.0, 3900.4, 3900.2, 0, "1", "3900.15", true, "下单价格应为 0.20 的倍数。  "},
        {"no ask for a counterparty buy", 3900.0, 0, 3900.2, 0, "1", "对手价", true, "卖一价为 0 ，请手工设定下单价格。"},
        {"no bid for a queue buy", 0, 3900.4, 3900.2, 0, "1", "挂单价", true, "买一价为 0 ，请手工设定下单价格。"},
        {"no last price", 3900.0, 3900.4, 0, 0, "1", "最新价", false, "最新价为 0 ，请手工设定下单价格。"},
        {"no limit", 3900.0, 3900.4, 3900.2, 0, "1", "涨停价", true, "涨停价为 0 ，请手工设定下单价格。"},
        {"a keyword and a blank", 3900.0, 3900.4, 3900.2, 0, "1", "对手价 ", true, "请填入正确的下单价格。  "},
        {"a word", 3900.0, 3900.4, 3900.2, 0, "1", "abc", true, "请填入正确的下单价格。  "},
        {"empty volume", 3900.0, 3900.4, 3900.2, 0, "", "3900.2", true, "请填入正确的下单数量。  "},
        {"volume not a number", 3900.0, 3900.4, 3900.2, 0, "2x", "3900.2", true, "请填入正确的下单数量。  "},
        {"volume zero", 3900.0, 3900.4, 3900.2, 0, "0", "3900.2", true, "请填入正确的下单数量。  "},
        {"volume above the spin", 3900.0, 3900.4, 3900.2, 0, "40000", "3900.2", true, "请填入正确的下单数量。  "},
        // Asked for rather than sent as an open: a close the user meant must not open a position.
        {"no offset chosen", 3900.0, 3900.4, 3900.2, -1, "1", "3900.2", true, "请选择开平方式。  "},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetQuote("IF2612", c.bid, c.ask, c.last, 0);
        ASSERT_NO_FATAL_FAILURE(Fill(*entry, Stock("IF2612"), c.offsetItem, c.volume, Utf8ToGbk(c.price)));
        boxes.clear();
        captions.clear();
        (c.buy ? entry->XPButton1032 : entry->XPButton1033)->Click();
        ASSERT_EQ(boxes, std::vector<std::string>{c.box});
        EXPECT_EQ(captions[0], "下单出错");
        // The pane keeps what was typed.
        EXPECT_EQ(entry->XPEdit1001->Text(), c.volume);
    }
    EXPECT_TRUE(Inserts().empty());
    EXPECT_TRUE(TradeLogOf(3011).empty());
}

TEST_F(Submit, YesSendsExactlyWhatTheConfirmationShowedAndNoSendsNothing)
{
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
    SetQuote("IF2612", 3900.0, 3900.4, 3900.2);
    ASSERT_NO_FATAL_FAILURE(Fill(*entry, Stock("IF2612"), 0, "2", "3900.2"));
    entry->ComboBoxHedge2->SetItemIndex(1);
    entry->ComboBoxHedge2Change(); // proposes the default volume again
    entry->XPEdit1001->SetText("2");
    boxAnswer = IDNO;
    entry->XPButton1032->Click();
    EXPECT_EQ(boxes, std::vector<std::string>{"IF2612 买入 订立 2手 价格: 3900.20，确认吗？  "});
    EXPECT_EQ(captions, std::vector<std::string>{"确认"});
    EXPECT_TRUE(Inserts().empty());
    EXPECT_EQ(TradeLogOf(0).back(), "0|用户放弃下单");
    EXPECT_EQ(entry->XPEdit1002->Text(), "3900.2"); // nothing reset after a No

    boxes.clear();
    boxAnswer = IDYES;
    entry->XPButton1032->Click();
    EXPECT_EQ(Inserts(1), std::vector<std::string>{"IF2612|0|0|3|3900.200|2"});
    EXPECT_EQ(Inserts().size(), 1u);
    EXPECT_EQ(TradeLogOf(3011), (std::vector<std::string>{"IF2612|0|0|3|3900.200|2|手动", "IF2612|0|0|3|3900.200|2|手动"}));
    const std::vector<std::string> results = TradeLogOf(3012);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].substr(0, 3), "0|\t");
    EXPECT_NE(results[0].find("下单完毕，委托号-"), std::string::npos);
    // ResetToOpen puts the pane back on 订立.
    EXPECT_EQ(GbkToUtf8(entry->ComboBox1002->Text()), "1.订立");
}

TEST_F(Submit, KeywordPricesMoveByTheAdjustAndManualTicksAgainstTheTrader)
{
    dir.Write("user/8001/Consign.ini", "[Script]\r\nManualOffset=2\r\nAutoAdjustPrice=3\r\n");
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
    SetQuote("IF2612", 3900.0, 3900.4, 3900.2);
    ASSERT_NO_FATAL_FAILURE(Fill(*entry, Stock("IF2612"), 0, "1", u8"对手价"_gbk));
    entry->XPButton1032->Click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "IF2612 买入 订立 1手 价格: 3901.40，确认吗？  ");
    ASSERT_NO_FATAL_FAILURE(Fill(*entry, Stock("IF2612"), 0, "1", u8"对手价"_gbk));
    entry->XPButton1033->Click();
    EXPECT_EQ(boxes.back(), "IF2612 卖出 订立 1手 价格: 3899.00，确认吗？  ");
    EXPECT_EQ(Inserts(2), (std::vector<std::string>{"IF2612|0|0|1|3901.400|1", "IF2612|1|0|1|3899.000|1"}));

    // The limit prices go as they stand: a tick past them is refused by the exchange.
    SetQuote("IF2612", 3900.0, 3900.4, 3900.2, 3900.0, 4290.0, 3510.0);
    ASSERT_NO_FATAL_FAILURE(Fill(*entry, Stock("IF2612"), 0, "1", u8"涨停价"_gbk));
    entry->XPButton1032->Click();
    EXPECT_EQ(boxes.back(), "IF2612 买入 订立 1手 价格: 4290.00，确认吗？  ");
    ASSERT_NO_FATAL_FAILURE(Fill(*entry, Stock("IF2612"), 0, "1", u8"跌停价"_gbk));
    entry->XPButton1033->Click();
    EXPECT_EQ(boxes.back(), "IF2612 卖出 订立 1手 价格: 3510.00，确认吗？  ");
    EXPECT_EQ(Inserts(4)[2], "IF2612|0|0|1|4290.000|1");
    EXPECT_EQ(Inserts(4)[3], "IF2612|1|0|1|3510.000|1");
}

TEST_F(Submit, CloseTodayWhereTheExchangeKeepsNoTodayPartGoesAsClose)
{
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
    SetQuote("IF2612", 3900.0, 3900.4, 3900.2);
    entry->ComboBox1002->Items()->Clear();
    for (const char* item : {"1.订立", "2.转今", "3.转让"})
        entry->ComboBox1002->Items()->Add(Utf8ToGbk(item));
    ASSERT_NO_FATAL_FAILURE(Fill(*entry, Stock("IF2612"), 1, "1", "3900.4"));
    entry->XPButton1032->Click();
    EXPECT_EQ(boxes, std::vector<std::string>{"IF2612 买入 转让 1手 价格: 3900.40，确认吗？  "});
    EXPECT_EQ(Inserts(1), std::vector<std::string>{"IF2612|0|1|1|3900.400|1"});
    EXPECT_EQ(TradeLogOf(0).back(), "0|市场CFFEX无需使用转今，以转让代替");
}

TEST_F(Submit, AnOrderForAClosedExchangeIsKeptAndSentOnceItOpens)
{
    dir.Write("user/8001/Consign.ini", "[Script]\r\nAutopending1=1\r\n");
    options.closedExchange = true;
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
    SetQuote("IF2612", 3900.0, 3900.4, 3900.2);
    ASSERT_NO_FATAL_FAILURE(Fill(*entry, Stock("IF2612"), 0, "3", "3900.2"));
    entry->XPButton1032->Click();
    // Only the confirmation: Autopending1 1 keeps it without asking.
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(Inserts().empty());
    ASSERT_EQ(engine->orders.GetSize(), 1);
    const CKestOrderField kept = engine->orders.GetData()[0];
    EXPECT_EQ(kept.Status, 'p');
    EXPECT_STREQ(kept.Code, "IF2612");
    EXPECT_STREQ(kept.ExchangeId, "CFFEX");
    EXPECT_EQ(kept.Volume, 3);
    EXPECT_DOUBLE_EQ(kept.Price, 3900.2);
    EXPECT_EQ(GbkToUtf8(kept.Remark), "开盘后自动申报");
    EXPECT_TRUE(dir.Exists("user/8001/Pending.dat"));
    const std::vector<std::string> keptLog = TradeLogOf(3008);
    EXPECT_NE(std::find(keptLog.begin(), keptLog.end(), "0|手动|" + std::string(kept.OrderRef) + "|IF2612|3900.200|0|0|1|3"),
              keptLog.end());

    broker->MutableOptions().closedExchange = false;
    EXPECT_EQ(Inserts(1), std::vector<std::string>{"IF2612|0|0|1|3900.200|3"});
    EXPECT_EQ(Inserts().size(), 1u);
}

class ClosedExchange : public OrderEntryLoopback {
protected:
    // The confirmation answered Yes; what the refusal of the closed exchange shows.
    void SubmitWith(int autopending)
    {
        dir.Write("user/8001/Consign.ini", "[Script]\r\nAutopending1=" + std::to_string(autopending) + "\r\n");
        options.closedExchange = true;
        ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
        SetQuote("IF2612", 3900.0, 3900.4, 3900.2);
        ASSERT_NO_FATAL_FAILURE(Fill(*entry, Stock("IF2612"), 0, "1", "3900.2"));
        entry->XPButton1032->Click();
        ASSERT_EQ(boxes.size(), 2u);
    }
};

TEST_F(ClosedExchange, AsksWhetherToKeepWhenAutopendingIsZero)
{
    ASSERT_NO_FATAL_FAILURE(SubmitWith(0));
    EXPECT_EQ(captions[1], "下单出错");
    EXPECT_NE(boxes[1].find("未处于开盘状态"), std::string::npos);
    EXPECT_NE(boxes[1].find("是否将该委托保存，待开盘后自动发出？"), std::string::npos);
    EXPECT_EQ(engine->orders.GetSize(), 1);
}

TEST_F(ClosedExchange, OnlyTellsTheErrorWhenAutopendingIsTwo)
{
    ASSERT_NO_FATAL_FAILURE(SubmitWith(2));
    EXPECT_EQ(captions[1], "错误");
    EXPECT_NE(boxes[1].find("未处于开盘状态"), std::string::npos);
    EXPECT_EQ(boxes[1].find("是否将该委托保存"), std::string::npos);
    EXPECT_EQ(engine->orders.GetSize(), 0);
}

TEST_F(Submit, ALogoutWhileTheConfirmationWaitsSendsNothing)
{
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
    SetQuote("IF2612", 3900.0, 3900.4, 3900.2);
    ASSERT_NO_FATAL_FAILURE(Fill(*entry, Stock("IF2612"), 0, "1", "3900.2"));
    onBox = [&] {
        onBox = nullptr;
        panel->Logout();
    };
    entry->XPButton1032->Click();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[1].find("委托未发出"), std::string::npos);
    EXPECT_TRUE(Inserts().empty());
}

TEST_F(Submit, ASecondPressWhileABoxWaitsStartsNothing)
{
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
    SetQuote("IF2612", 3900.0, 3900.4, 3900.2);
    ASSERT_NO_FATAL_FAILURE(Fill(*entry, Stock("IF2612"), 0, "1", "3900.2"));
    onBox = [&] {
        onBox = nullptr;
        entry->XPButton1032->Click();
    };
    entry->XPButton1032->Click();
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(Inserts(1).size(), 1u);
    EXPECT_EQ(Inserts().size(), 1u);
}

} // namespace

namespace {

TEST_F(Submit, ExpressOrdersGoWithoutAQuestionAndAnOverrideVolumeIsWhatGoes)
{
    dir.Write("user/8001/Consign.ini", "[Config]\r\nExpressOrder=1\r\n");
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
    SetQuote("IF2612", 3900.0, 3900.4, 3900.2);
    ASSERT_NO_FATAL_FAILURE(Fill(*entry, Stock("IF2612"), 0, "10", "3900.2"));
    EXPECT_TRUE(entry->SubmitManualOrder(false, '0', 3));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(GbkToUtf8(entry->Label1005->Caption()), "警告: 按下买入或卖出将直接下单");
    EXPECT_TRUE(entry->Label1005->Visible());
    EXPECT_EQ(Inserts(1), std::vector<std::string>{"IF2612|1|0|1|3900.200|3"});
    EXPECT_EQ(TradeLogOf(3011), std::vector<std::string>{"IF2612|1|0|1|3900.200|3|手动"});
}

// The library's own refusal text, as a real library gives it at once.
int RefuseAboveClosable(const char*, const char*, double, int, char, char, char, char, char*, char* remark)
{
    std::strcpy(remark, (u8"超过可平数量"_gbk + "Server message: 30").c_str());
    return 30;
}

TEST_F(Submit, ARefusedCloseShowsTheLibrarysTextWithTheWayOut)
{
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
    SetQuote("IF2612", 3900.0, 3900.4, 3900.2);
    ASSERT_NO_FATAL_FAILURE(Fill(*entry, Stock("IF2612"), 2, "1", "3900.2"));
    const auto real = TradeDll.OrderInsert;
    TradeDll.OrderInsert = &RefuseAboveClosable;
    EXPECT_FALSE(entry->SubmitManualOrder(true, '1', 0));
    TradeDll.OrderInsert = real;
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(captions[1], "错误");
    EXPECT_EQ(boxes[1].find("Server message"), std::string::npos);
    EXPECT_EQ(boxes[1].rfind("超过可平数量\r\n\r\n\r\n解决方法：\r\n1. ", 0), 0u);
    EXPECT_EQ(TradeLogOf(3012), std::vector<std::string>{"1||\t超过可平数量"});
    EXPECT_EQ(GbkToUtf8(entry->ComboBox1002->Text()), "3.转让"); // kept for another try
}

} // namespace

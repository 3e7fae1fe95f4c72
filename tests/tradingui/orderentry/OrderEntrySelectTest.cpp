// Instruments and prices handed to the order entry by the views and charts,
// and what the standard pane then shows of them.
#include "tradingui/orderentry/OrderEntryFixture.h"

#include "controls/XPListView.h"
#include "support/Screenshot.h"
#include "tradingui/lists/TTradeLists.h"
#include "trading/link/LinkPort.h"
#include "testpeers/LinkClient.h"

namespace {

using Entry = OrderEntryLoopback;

std::vector<std::string> Items(TComboBox* combo)
{
    std::vector<std::string> out;
    for (int i = 0; i < combo->Items()->Count(); ++i)
        out.push_back(GbkToUtf8(combo->Items()->Strings(i)));
    return out;
}

TEST_F(Entry, AViewsInstrumentFillsTheStandardPaneAndOnlyFinancialFuturesGetArbitrage)
{
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
    SetQuote("IF2612", 3900.0, 3900.4);
    ASSERT_TRUE(entry->SelectOrderInstrument(Stock("IF2612"), true));
    EXPECT_EQ(entry->ComboBox1001->Text(), "IF2612");
    EXPECT_TRUE(SameOrderInstrument(entry->OrderInstrument, Stock("IF2612")));
    EXPECT_EQ(GbkToUtf8(entry->XPEdit1002->Text()), "对手价");
    EXPECT_EQ(GbkToUtf8(entry->ComboBox1002->Text()), "1.订立");
    EXPECT_EQ(Items(entry->ComboBoxHedge2), (std::vector<std::string>{"投机", "保值", "套利"}));
    EXPECT_EQ(entry->XPButton1032->Hint(), "^3900.40");
    EXPECT_EQ(entry->XPButton1033->Hint(), "^3900.00");

    // Another product drops the third hedge choice again.
    ASSERT_TRUE(entry->SelectOrderInstrument(Stock("cu2602"), true));
    EXPECT_EQ(Items(entry->ComboBoxHedge2), (std::vector<std::string>{"投机", "保值"}));
    EXPECT_EQ(entry->ComboBoxHedge2->ItemIndex(), 0);

    // An instrument that is no contract empties the entry.
    uint8_t m = 0;
    STKPTR shares;
    ASSERT_TRUE(FindCodeAsStkptr("600000", m, shares, true));
    EXPECT_FALSE(entry->SelectOrderInstrument(shares, true));
    EXPECT_EQ(entry->ComboBox1001->Text(), "");
    EXPECT_EQ(entry->XPEdit1001->Text(), "1");
    EXPECT_FALSE(IsOrderInstrumentValid(entry->OrderInstrument));
    EXPECT_EQ(entry->XPButton1032->Hint(), "");
}

TEST_F(Entry, SelectingTheSameInstrumentAgainKeepsWhatTheTraderTyped)
{
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
    ASSERT_TRUE(entry->SelectOrderInstrument(Stock("IF2612"), false));
    entry->XPEdit1001->SetText("7");
    entry->XPEdit1002->SetText("3901.5");
    ASSERT_TRUE(entry->SelectOrderInstrument(Stock("IF2612"), false));
    EXPECT_EQ(entry->XPEdit1001->Text(), "7");
    EXPECT_EQ(entry->XPEdit1002->Text(), "3901.5");
}

TEST_F(Entry, AChartsPriceGoesIntoThePriceFieldWithTheInstrumentsDecimals)
{
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
    SetQuote("IF2612", 3900.0, 3900.4);
    ASSERT_TRUE(entry->SelectOrderPrice(Stock("IF2612"), 3899.8, 0));
    EXPECT_EQ(entry->XPEdit1002->Text(), "3899.80");
    EXPECT_EQ(entry->XPButton1032->Hint(), "^3899.80");
    EXPECT_EQ(entry->XPButton1033->Hint(), "^3899.80");
    uint8_t m = 0;
    STKPTR shares;
    ASSERT_TRUE(FindCodeAsStkptr("600000", m, shares, true));
    EXPECT_FALSE(entry->SelectOrderPrice(shares, 10.5, 0));
}

// The arbitrage mode orders from the standard controls: a chart's price
// resets them as in the standard mode.
TEST_F(Entry, AChartsPriceResetsTheStandardControlsInTheArbitrageMode)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    panel->rights |= 0x20;
    panel->ChooseMode(3);
    LogInToTradingPage(*panel, "8001", "pw", [](int ms) { GuiTest::PumpFor(ms); });
    ASSERT_EQ(panel->Page(), kPanelTrading);
    ASSERT_EQ(panel->Mode(), 3);
    ASSERT_TRUE(GuiTest::PumpUntil([] { return FindContract("IF2612") != nullptr; }, 5000));
    SetQuote("IF2612", 3900.0, 3900.4);
    ASSERT_TRUE(entry->SelectOrderInstrument(Stock("IF2612"), false));
    entry->ComboBox1002->SetItemIndex(2);
    entry->ComboBox1005->SetItemIndex(1);
    ASSERT_TRUE(entry->SelectOrderPrice(Stock("IF2612"), 3899.8, 0));
    EXPECT_EQ(GbkToUtf8(entry->ComboBox1002->Text()), "1.订立");
    EXPECT_EQ(entry->ComboBox1005->ItemIndex(), 0);
    EXPECT_EQ(entry->XPEdit1002->Text(), "3899.80");
}

TEST_F(Entry, TheTradingLinkHearsOfTheInstrumentWithTheShortCodeOfItsMarket)
{
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
    ASSERT_TRUE(TradingLink().Start(nullptr, 0));
    peers::LinkClient client;
    ASSERT_TRUE(client.Start(TradingLink().Port()));
    client.Login(7);
    ASSERT_TRUE(client.WaitFor("ACP|", 1, 2000));
    ASSERT_TRUE(GuiTest::PumpUntil([] { return TradingLink().Linked(); }, 30000));

    auto lastCode = [&]() {
        LinkCodeRecord r{};
        for (const std::string& d : client.Received())
            if (d.rfind("COD|", 0) == 0 && d.size() >= 4 + sizeof r)
                std::memcpy(&r, d.data() + 4, sizeof r);
        return r;
    };
    uint8_t m = 0;
    STKPTR sugar;
    ASSERT_TRUE(FindCodeAsStkptr("SR306", m, sugar, true));
    EXPECT_FALSE(entry->SelectOrderInstrument(sugar, true)); // not traded here, still linked
    ASSERT_TRUE(client.WaitFor("COD|", 1, 2000));
    LinkCodeRecord r = lastCode();
    EXPECT_STREQ(r.code, "SR1306");
    EXPECT_STREQ(r.shortCode, "SR306");
    EXPECT_EQ(r.flag, 0);

    // Six characters on the financial exchange: no short form. A chart's
    // price carries its flag and price.
    ASSERT_TRUE(entry->SelectOrderPrice(Stock("IF2612"), 3899.8, 2));
    ASSERT_TRUE(client.WaitFor("COD|", 2, 2000));
    r = lastCode();
    EXPECT_STREQ(r.code, "IF2612");
    EXPECT_EQ(std::string(r.shortCode, 8), std::string(8, '\0'));
    EXPECT_EQ(r.flag, 2);
    EXPECT_DOUBLE_EQ(r.price, 3899.8);

    // Without a link record asked for, nothing goes: the next record asked
    // for is the one that follows.
    EXPECT_TRUE(entry->SelectOrderInstrument(Stock("cu2602"), false));
    EXPECT_FALSE(entry->SelectOrderInstrument(sugar, true));
    ASSERT_TRUE(client.WaitFor("COD|", 3, 2000));
    EXPECT_STREQ(lastCode().code, "SR1306");
    EXPECT_EQ(client.Count("COD|"), 3);
    client.Stop();
    TradingLink().Stop();
}

} // namespace

namespace {

TEST_F(OrderEntryLoopback, AListRowsHedgeIsKeptByTheNextContractSwitch)
{
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
    // Any case of IF, IH, TF gets the arbitrage choice from a list row, clicked
    // into first.
    panel->tradeLists->XPListView3->SetFocus();
    entry->SelectHedgeOfRecord('2', "if2612");
    EXPECT_EQ(entry->ComboBoxHedge2->Items()->Count(), 3);
    EXPECT_EQ(entry->ComboBoxHedge2->ItemIndex(), 2);
    EXPECT_EQ(entry->OrderHedgeFlag, '2');
    entry->ComboBox1001->SetText("IF2612");
    entry->ComboBox1001Exit(nullptr);
    EXPECT_EQ(entry->OrderHedgeFlag, '2');
    EXPECT_EQ(entry->ComboBoxHedge2->Tag(), 0);

    // A hedge row of another product: 保值, and no arbitrage choice.
    entry->SelectHedgeOfRecord('3', "cu2602");
    EXPECT_EQ(entry->ComboBoxHedge2->Items()->Count(), 2);
    EXPECT_EQ(entry->OrderHedgeFlag, '3');
}

} // namespace

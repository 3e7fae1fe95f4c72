// The trading panel logged in to trade-sim over loopback, with the contracts
// IF2612 (CFFEX, tick 0.1) and cu2602 (SHFE, tick 1) mapped onto instruments
// of an offline market table whose quote records the tests write. Boxes are
// answered by boxAnswer and recorded (UTF-8).
#pragma once

#include "marketdata/MarketFixture.h"
#include "foundation/LogLibrary.h"
#include "marketdata/MarketLookup.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Module.h"
#include "support/GuiTest.h"
#include "support/PanelLoginChain.h"
#include "trade-sim/TradeBroker.h"
#include "trading/records/TradeLists.h"
#include "tradingui/orderentry/TOrderEntry.h"
#include "tradingui/panel/TTradePanel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

class OrderEntryLoopback : public TradeSimPanelFixture {
protected:
    // The template's offset list as the pane's own three rows.
    static std::string Template() { return "[UI]\r\nOffsetFlagList=" + u8"1.订立,2.转今,3.转让"_gbk + "\r\n"; }

    void SetUp() override
    {
        using namespace fixture;
        TradeSimPanelFixture::SetUp();
        WriteStandardNameTables(dir);
        dir.Write(CacheFile("cffex", "nametbl"),
                  Bytes<NameTableEntry>({Instrument(0, "IF2612", u8"沪深2612"_gbk.c_str(), 10)}));
        dir.Write(CacheFile("cffex", "nametble"), TradeCodes({"IF2612"}));
        dir.Write(CacheFile("fut1", "nametbl"),
                  Bytes<NameTableEntry>({Instrument(0, "SR306", u8"白糖306"_gbk.c_str()),
                                         Instrument(1, "cu2602", u8"沪铜2602"_gbk.c_str(), 1)}));
        dir.Write(CacheFile("fut1", "nametble"), TradeCodes({"SR1306", "cu2602"}));
        dir.Write("user/8001/.keep", "");
        dir.Write("cfg/Consign.ini", Template());
        Load();
        ClearContractMapList();
        AddContractMapMarket(kFinancial);
        AddContractMapMarket(kFutures);
        HookBoxes([this](const MessageBoxCall& c) {
            boxes.push_back(GbkToUtf8(c.text));
            captions.push_back(GbkToUtf8(c.caption));
            if (onBox)
                onBox();
            return boxAnswer;
        });
    }

    // The broker, the library bound to it and the panel on a form.
    void Start()
    {
        ASSERT_NO_FATAL_FAILURE(StartPanel("ShortName=SIM\r\n", 260));
        entry = panel->orderEntry.get();
    }

    // Logs in as 8001 and waits for the trading page and the contracts.
    void StartAndLogIn()
    {
        ASSERT_NO_FATAL_FAILURE(Start());
        const int answer = boxAnswer;
        boxAnswer = IDYES;
        LogInToTradingPage(*panel, "8001", "pw", [](int ms) { GuiTest::PumpFor(ms); });
        ASSERT_EQ(panel->Page(), kPanelTrading) << GbkToUtf8(panel->Label10->Caption());
        ASSERT_TRUE(GuiTest::PumpUntil([] { return FindContract("IF2612") && FindContract("cu2602"); }, 5000));
        boxAnswer = answer;
        boxes.clear();
        captions.clear();
    }

    STKPTR Stock(const char* code) const
    {
        const CContractInfo* c = FindContract(code);
        return c ? c->Stock : InvalidOrderInstrument();
    }

    // Writes the quote record of a contract's instrument (prices in units).
    void SetQuote(const char* code, double bid, double ask, double last = 0, double prevClose = 0, double up = 0,
                  double down = 0)
    {
        const STKPTR p = Stock(code);
        RealQuoteRecord* q = TOrderEntry::QuoteOf(p);
        ASSERT_NE(q, nullptr);
        const double d = GetCodeRecord(p)->priceDivisor;
        *q = RealQuoteRecord{};
        q->bids[0].price = int32_t(std::lround(bid * d));
        q->asks[0].price = int32_t(std::lround(ask * d));
        q->last = int32_t(std::lround(last * d));
        q->prevClose = int32_t(std::lround(prevClose * d));
        q->upperLimit = int32_t(std::lround(up * d));
        q->lowerLimit = int32_t(std::lround(down * d));
    }

    // The INSERT lines of the broker's journal once it holds atLeast lines and
    // the broker has taken everything the program sent.
    std::vector<std::string> Inserts(int atLeast = 0)
    {
        GuiTest::PumpUntil([&] { return int(broker->Journal().size()) >= atLeast; }, 3000);
        EXPECT_TRUE(WaitBrokerCaughtUp());
        std::vector<std::string> out;
        for (const std::string& line : broker->Journal())
            if (line.rfind("INSERT|", 0) == 0)
                out.push_back(line.substr(line.find('|', 7) + 1)); // without the reference
        return out;
    }

    // "<event>\t<text>" of each trade-log line (UTF-8), without the time stamps.
    std::vector<std::string> TradeLog()
    {
        std::vector<std::string> out;
        const std::filesystem::path folder = dir.Path("user/8001/tradelog");
        if (!std::filesystem::exists(folder))
            return out;
        for (const auto& f : std::filesystem::directory_iterator(folder)) {
            std::ifstream in(f.path());
            for (std::string line; std::getline(in, line);)
                out.push_back(GbkToUtf8(line.size() > 24 ? line.substr(24) : line));
        }
        return out;
    }
    // The trade-log lines of one event.
    std::vector<std::string> TradeLogOf(int event)
    {
        std::vector<std::string> out;
        const std::string prefix = std::to_string(event) + "\t";
        for (const std::string& line : TradeLog())
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line.substr(prefix.size()));
        return out;
    }

    TOrderEntry* entry = nullptr;
    std::vector<std::string> boxes, captions;
    int boxAnswer = IDYES;
    std::function<void()> onBox;
};

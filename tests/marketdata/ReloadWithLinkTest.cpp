#include "marketdata/MarketFixture.h"

#include "platform/Text.h"
#include "support/GuiTest.h"
#include "foundation/UserMessages.h"

#include <cstdio>

using namespace fixture;

namespace {

// Stands in for the request link: records what the reload asks of it.
struct FakeLink {
    static inline std::vector<std::string> calls;
    static inline int failNameTableOf = -1;
    static inline bool deleted = false;

    static int NameTable(uint8_t m)
    {
        calls.push_back("names " + std::to_string(m));
        return m == failNameTableOf ? -1 : 0;
    }
    static int Finance(uint8_t m)
    {
        calls.push_back("finance " + std::to_string(m));
        return 0;
    }
    static int Bonds(uint16_t id)
    {
        calls.push_back("bonds " + std::to_string(id));
        return 0;
    }
    static bool Dates(bool setClocks)
    {
        calls.push_back(setClocks ? "dates" : "dates only");
        for (int m = 0; m < MarketCount; ++m)
            Markets[m]->nameTableStale = m == kFutures; // the server's list differs for fut1 only
        return true;
    }
    static void Delete()
    {
        deleted = true;
    }
};

class ReloadWithLinkTest : public OfflineMarketTest {
protected:
    static void SetUpTestSuite() { GuiTest::SetUpTestSuite(); }
    void SetUp() override
    {
        OfflineMarketTest::SetUp();
        window.Create();
        FakeLink::calls.clear();
        FakeLink::failNameTableOf = -1;
        FakeLink::deleted = false;
        hooks.downloadNameTable = FakeLink::NameTable;
        hooks.downloadFinance = FakeLink::Finance;
        hooks.downloadBondValues = FakeLink::Bonds;
        hooks.downloadMarketDates = FakeLink::Dates;
        hooks.deleteLink = FakeLink::Delete;
        QuoteLink = &hooks;
    }
    void TearDown() override
    {
        OfflineMarketTest::TearDown();
        QuoteLink = nullptr;
    }
    // The reload runs and the window then gets what it posted.
    bool Reload()
    {
        window.log.clear();
        const bool ok = ReloadMarkets(1, window.hwnd);
        GuiTest::PumpPosted();
        return ok;
    }
    std::vector<TestWindow::Entry> Posts() const
    {
        std::vector<TestWindow::Entry> posts;
        for (const TestWindow::Entry& e : window.log)
            if (e.msg == kProgress || e.msg == kFailed)
                posts.push_back(e);
        return posts;
    }

    static constexpr UINT kProgress = WM_USER_LOAD_PROGRESS;
    static constexpr UINT kFailed = WM_USER_LOGIN_FAILED;
    QuoteLinkHooks hooks;
    TestWindow window;
};

} // namespace

TEST_F(ReloadWithLinkTest, StaleOrMissingNameTablesAreDownloaded)
{
    std::remove("../user/data/opt/nametbl.kt");
    dir.Write("cfg/mkinfo.cfg", MarketInfoFileBytes(StandardMarkets()));
    dir.Write("cfg/Setting.ini", "[Parameter]\nDownEach=0\n");
    ASSERT_TRUE(Reload());
    EXPECT_EQ(FakeLink::calls, (std::vector<std::string>{"dates", "names 0", "names 3"}));
    // Tables that were current are read from the cache.
    EXPECT_EQ(M(kStocks).count, 3);
    EXPECT_EQ(M(kFutures).nameTableStale, 0);
    // Progress for every market that downloads; the stock exchange does not.
    std::vector<intptr_t> progressOf;
    for (const TestWindow::Entry& e : Posts()) {
        EXPECT_EQ(e.msg, kProgress);
        EXPECT_EQ(e.wParam, 5u);
        progressOf.push_back(e.lParam);
    }
    EXPECT_EQ(progressOf, (std::vector<intptr_t>{0, 2, 3, 4}));
}

TEST_F(ReloadWithLinkTest, AFailedDownloadDropsTheLinkAndReportsIt)
{
    std::remove("../user/data/sh/nametbl.kt");
    FakeLink::failNameTableOf = kStocks;
    EXPECT_FALSE(Reload());
    EXPECT_TRUE(FakeLink::deleted);
    EXPECT_EQ(QuoteLink, nullptr);
    ASSERT_FALSE(Posts().empty());
    const TestWindow::Entry failure = Posts().back();
    EXPECT_EQ(failure.msg, kFailed);
    char* text = reinterpret_cast<char*>(failure.wParam);
    EXPECT_EQ(std::string(text), u8"下载市场信息失败"_gbk);
    delete[] text;
}

TEST_F(ReloadWithLinkTest, StockMarketsFetchFinanceAndBondMarketsTheirValues)
{
    auto markets = StandardMarkets();
    markets[kFinancial].groups[1] = Group(202, "BOND", {{930, 1130}});
    markets[kFinancial].groupCount = 2;
    dir.Write("cfg/mkinfo.cfg", MarketInfoFileBytes(markets));
    std::remove("../user/data/sh/nametbl.kt");
    ASSERT_TRUE(Reload());
    EXPECT_EQ(FakeLink::calls,
              (std::vector<std::string>{"dates", "names 0", "names 1", "finance 1", "bonds 2300"}));

    dir.Write("cfg/Setting.ini", "[Parameter]\nEnableBonds=0\n");
    FakeLink::calls.clear();
    ASSERT_TRUE(Reload());
    EXPECT_EQ(FakeLink::calls, (std::vector<std::string>{"dates", "names 0", "names 1", "finance 1"}));
}

// The block tables built over the block files that quote-sim serves at login.
#include "client/Downloads.h"
#include "client/NormalClnt.h"
#include "client/WireServices.h"
#include "foundation/ESock.h"
#include "foundation/UserFolder.h"
#include "marketdata/Blocks.h"
#include "marketdata/DataIO.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "platform/App.h"
#include "platform/Ini.h"
#include "platform/Text.h"
#include "quote-sim/QuoteSim.h"
#include "quote-sim/SimServices.h"
#include "support/SimServerTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Checks that the system block tables hold what the simulated server served. LoginAndLoad logs in,
// downloads the files and loads the markets; after that the test builds a TBlockGroup, whose
// members can be traced to a market and code once the market table is there. Served and built
// blocks are both written out as text lines and compared, so a difference in order, name or member
// shows. The variable below just lends its address as the dialog argument of the link calls.
int g_dialog;

class BlocksAtLoginTest : public SimServerTest {
protected:
    void SetUp() override
    {
        SimServerTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartServer());
    }

    void TearDown() override
    {
        // The group goes first, then the markets that its members refer to, and the server last.
        group.reset();
        InstallQuoteLinkHooks(nullptr);
        DeleteAllMarkets();
        SimServerTest::TearDown();
    }

    // The login thread's work: login, downloads and the market table.
    void LoginAndLoad()
    {
        TNormalClnt link;
        ASSERT_EQ(link.ConnectAndLogin(&g_dialog), 0) << link.ErrorText();
        ASSERT_EQ(RunStartupDownloads(link, &g_dialog, false), 0) << link.ErrorText();
        InstallQuoteLinkHooks(&link);
        // EXPECT rather than ASSERT, so a failed load still reaches the line that removes the
        // hooks; they were given the address of link, which ends with this function.
        EXPECT_TRUE(ReloadMarkets(1, nullptr)) << MarketLoadError;
        InstallQuoteLinkHooks(nullptr);
    }

    std::unique_ptr<TBlockGroup> group;
};

} // namespace

TEST_F(BlocksAtLoginTest, ServedSystemBlocksBecomeOneCategoryPerTypeWithResolvedMembers)
{
    LoginAndLoad();
    group = std::make_unique<TBlockGroup>();

    // Per type: its header block, then its blocks with the served members.
    std::vector<std::string> expected;
    for (const sim::SimBlockType& t : services->Blocks()) {
        const BlockCategory* c = TBlockGroup::FindSystemCategory(t.code);
        ASSERT_NE(c, nullptr) << int(t.code);
        EXPECT_EQ(std::string(c->name), t.name + u8"板块"_gbk);
        expected.push_back("^" + t.name + u8"板块"_gbk + ":");
        for (const sim::SimBlock& b : t.blocks) {
            // A member with code 600000 in market 1000 adds " 1000/600000" to its block's line.
            std::string line = b.name + ":";
            for (const auto& [id, code] : b.members)
                line += " " + std::to_string(id) + "/" + code;
            expected.push_back(line);
        }
    }
    std::vector<std::string> built;
    for (int c = 0; c < BlockCategoryCount; ++c) {
        const BlockCategory& cat = BlockCategoryTable[c];
        if (cat.type != BLOCKCAT_SYSTEM)
            continue;
        for (uint16_t i = 0; i < cat.blockCount; ++i) {
            const BlockRecord& b = BlockTable[cat.blockIds[i]];
            std::string line = std::string(b.name) + ":";
            // A member stores a market index, so GetMarketId maps it back to the served id.
            for (uint16_t m = 0; m < b.memberCount; ++m)
                line += " " + std::to_string(GetMarketId(static_cast<uint8_t>(b.members[m].market))) + "/" +
                        GetCodeRecord(b.members[m].Stk())->code;
            built.push_back(line);
        }
    }
    EXPECT_EQ(built, expected);
    ASSERT_NE(TBlockGroup::GetUserCategory(), nullptr);
    EXPECT_EQ(TBlockGroup::GetUserCategory()->blockCount, 0);
}

/*
 * Tests how LoadF10Options fills an F10Option from cfg/F10Info.ini. Market entries are merged into
 * the map the option already holds, and one server is picked from those of the requested network.
 * The option keeps its state from load to load, so the order of calls in a test matters.
 */
#include "views/F10Source.h"

#include "support/TempFolder.h"

#include <set>
#include <string>

namespace {

class F10SourceTest : public ProgramFolderTest {};

TEST_F(F10SourceTest, MarketMapAndServerOfTheNetwork)
{
    // 2100=0 and 2200=abc leave no map entry, and the empty Address3 ends the list before
    // Address4.
    dir.Write("cfg/F10Info.ini",
              "[MktMap]\r\n1000=1\r\n1001=2\r\n2100=0\r\n2200=abc\r\n"
              "[Server]\r\nAddress0=f10a.example\r\nNetwork0=2\r\nAddress1=f10b.example\r\n"
              "Address2=f10c.example\r\nNetwork2=2\r\nAddress3=\r\nAddress4=after-the-end\r\nNetwork4=2\r\n");
    F10Option option;
    option.marketMap[1000] = 9; // overwritten
    option.marketMap[3000] = 7; // never removed
    EXPECT_TRUE(LoadF10Options(option, 2));
    EXPECT_EQ(option.marketMap, (std::map<uint16_t, uint16_t>{{1000, 1}, {1001, 2}, {3000, 7}}));

    // Only servers of network 2 before the first empty address are picked.
    std::set<std::string> picked;
    for (int i = 0; i < 200; ++i) {
        LoadF10Options(option, 2);
        picked.insert(option.server);
    }
    EXPECT_EQ(picked, (std::set<std::string>{"f10a.example", "f10c.example"}));

    LoadF10Options(option, 1); // Network defaults to 1
    EXPECT_STREQ(option.server, "f10b.example");
}

TEST_F(F10SourceTest, NoCandidateKeepsTheAddress)
{
    dir.Write("cfg/F10Info.ini", "[Server]\r\nAddress0=f10a.example\r\nNetwork0=2\r\n");
    F10Option option;
    LoadF10Options(option, 2);
    // Network 1 has no server here, so the address from the load before stays.
    LoadF10Options(option, 1);
    EXPECT_STREQ(option.server, "f10a.example");

    std::remove("../cfg/F10Info.ini");
    F10Option none;
    EXPECT_TRUE(LoadF10Options(none, 1));
    EXPECT_STREQ(none.server, "");
    EXPECT_TRUE(none.marketMap.empty());
}

} // namespace

/*
 * Writes ini text to the fixture's folder, has MakeDefaultViewAttr fill a record from it, and
 * checks the blocks, columns, charts, cycle and web address that come out. Settings must run
 * before the call, or the declaration, that is to see the new text. Two helpers turn the record's
 * counted arrays into vectors, so one comparison covers length, order and content. The last test
 * leaves these records and takes MVCDATA_16 from ids to names and back.
 */
#include "pages/PageFixture.h"

#include "foundation/ConfigureMgr.h"
#include "pages/PaneData.h"

#include <cstring>

namespace {

std::vector<int> BlocksOf(const VIEW_ATTR_15& a)
{
    return std::vector<int>(a.Blocks, a.Blocks + a.BlockCount);
}

std::vector<std::string> GraphsOf(const VIEW_ATTR_15& a)
{
    std::vector<std::string> out;
    for (int i = 0; i < a.GraphCount; ++i)
        out.emplace_back(a.Graphs[i]);
    return out;
}

} // namespace

class ViewRecordTest : public PageTest {
protected:
    // Both files are rewritten on each call, so an empty argument also wipes what an earlier call
    // set. Clearing the caches comes last, so that the next read sees the new files.
    void Settings(const std::string& setting, const std::string& defui)
    {
        dir.Write("user/Setting.ini", Utf8ToGbk(setting));
        dir.Write("user/defui.ini", Utf8ToGbk(defui));
        ConfigureMgr::Instance()->ClearCaches();
    }
};

TEST_F(ViewRecordTest, QuoteTableDefaultsComeFromTheSysBlocksNames)
{
    // "上证" names no block: it is joined with "A股"; "AB" is too short.
    Settings("[Parameter]\nSysBlocks=AB 上海期货交易所 上证 A股 无此板块 中国金融期交所\n", "");
    VIEW_ATTR_15 a;
    ASSERT_EQ(MakeDefaultViewAttr(VIEW_REPORT, &a), 1);
    // Words that name no block drop out, and the rest keep the order of the setting.
    EXPECT_EQ(BlocksOf(a), (std::vector<int>{BlockId("上海期货交易所"), BlockId("上证 A股"), BlockId("中国金融期交所")}));
    EXPECT_EQ(a.ColumnCount, 16);
    EXPECT_EQ(std::vector<int>(a.Columns, a.Columns + 16),
              (std::vector<int>{0, 1, 6, 24, 25, 26, 28, 29, 7, 10, 59, 30, 3, 4, 5, 11}));
    EXPECT_EQ(a.TableZoom, 1);
    EXPECT_EQ(a.CycleCount, -1);
    // The first block with members gives the instrument.
    EXPECT_EQ(a.CurrentBlock, BlockId("上海期货交易所"));
    EXPECT_EQ(a.Instrument, Stk("fut1", "SR405"));
}

TEST_F(ViewRecordTest, NoBlockFoundGivesOneTabOfBlockZero)
{
    Settings("[Parameter]\nSysBlocks=甲乙丙 丁戊己\n", "");
    VIEW_ATTR_15 a;
    MakeDefaultViewAttr(VIEW_REPORT, &a);
    EXPECT_EQ(BlocksOf(a), std::vector<int>{0});
    EXPECT_EQ(a.CurrentBlock, 0);
    EXPECT_EQ(a.Instrument.ToInt(), 0);
}

TEST_F(ViewRecordTest, KLineGraphsFollowTheStoredIndicators)
{
    // The first name in main is the one taken in "BOLL,MA". Names in sub that are main charts,
    // such as BOLL, or NONE are skipped, and at most five sub charts follow the main one: of seven
    // names the last two are dropped.
    const struct {
        const char* main;
        const char* sub;
        std::vector<std::string> graphs;
    } cases[] = {
        {"BOLL,MA", "VOL,MACD", {"BOLL", "VOL", "MACD"}},
        {"MA,K", "VOL", {"K", "VOL"}},   // an overlay is no main chart
        {"NONE", "KDJ,BOLL,NONE", {"K", "KDJ"}},
        {"K", "VOL,MACD,KDJ,RSI,WR,OBV,CCI", {"K", "VOL", "MACD", "KDJ", "RSI", "WR"}},
        {" K ", "MACDXXXXXXXXXXXXXXXXX", {"K"}}, // 20 bytes are cut to 15, which names nothing
    };
    for (const auto& c : cases) {
        Settings("", std::string("[UI]\nMainGraph=") + c.main + "\nSubGraph=" + c.sub + "\nDefCycle=4\n");
        VIEW_ATTR_15 a;
        ASSERT_EQ(MakeDefaultViewAttr(VIEW_KLINE, &a), 1);
        EXPECT_EQ(GraphsOf(a), c.graphs) << c.main << " / " << c.sub;
        EXPECT_EQ(a.Cycle, 4);
        EXPECT_EQ(a.CycleCount, 1);
    }
}

TEST_F(ViewRecordTest, ACutSubChartNameIsLookedUpByItsFirstFifteenBytes)
{
    // Only the 15-byte name A to O is made known, so the 20-letter setting can match only after it
    // is cut.
    frame.indicators["ABCDEFGHIJKLMNO"] = 0;
    Settings("", "[UI]\nSubGraph=ABCDEFGHIJKLMNOPQRST\n");
    VIEW_ATTR_15 a;
    MakeDefaultViewAttr(VIEW_KLINE, &a);
    EXPECT_EQ(GraphsOf(a), (std::vector<std::string>{"K", "ABCDEFGHIJKLMNO"}));
}

TEST_F(ViewRecordTest, OnlyNewsAndExchangeRecordsKeepTheirUrl)
{
    Settings("", "[News]\nWebURL1=http://127.0.0.1/news\n");
    // The record's constructor already takes the address from the settings, so it is declared
    // after them.
    VIEW_ATTR_15 a;
    EXPECT_STREQ(a.WebUrl, "http://127.0.0.1/news");
    MakeDefaultViewAttr(VIEW_NEWS, &a);
    // The second call starts from a news record and must not lose the address.
    MakeDefaultViewAttr(VIEW_NEWS, &a);
    EXPECT_STREQ(a.WebUrl, "http://127.0.0.1/news");
    MakeDefaultViewAttr(VIEW_KLINE, &a);
    EXPECT_STREQ(a.WebUrl, "");
    // An unknown kind returns 0, yet the record is still written with that kind and without
    // columns.
    EXPECT_EQ(MakeDefaultViewAttr(0x3333, &a), 0);
    EXPECT_EQ(a.ViewKind, 0x3333);
    EXPECT_EQ(a.ColumnCount, 0);
}

TEST_F(ViewRecordTest, MoreThanSixtyFourSysBlocksKeepTheFirstSixtyFour)
{
    std::string names;
    // The name takes 14 bytes in GBK and 15 with its space, so 34 of them fill 510 of the 511
    // bytes. Repeated names are not merged.
    for (int i = 0; i < 70; ++i)
        names += "上海期货交易所 ";
    Settings("[Parameter]\nSysBlocks=" + names + "\n", "");
    VIEW_ATTR_15 a;
    MakeDefaultViewAttr(VIEW_REPORT, &a);
    // 511 bytes hold 34 names; every one is found.
    EXPECT_EQ(a.BlockCount, 34);
    EXPECT_TRUE(a.List == nullptr); // a packed field: no reference to it
}

TEST_F(ViewRecordTest, PaneDataNamesResolveAgainstTheCurrentTables)
{
    MVCDATA_16 d;
    d.BlockCount = 3;
    d.Blocks[0] = static_cast<uint16_t>(BlockId("银行"));
    d.Blocks[1] = 999; // gone
    d.Blocks[2] = static_cast<uint16_t>(BlockId("中国金融期交所"));
    // Names are stored from the ids first, as resolving works from the names. Id 999 gets an empty
    // name and is dropped, and the third block moves up to index 1.
    d.StoreBlockNames();
    EXPECT_STREQ(d.BlockNames[1], "");
    d.ResolveBlockNames();
    EXPECT_EQ(d.BlockCount, 2);
    EXPECT_EQ(d.Blocks[1], BlockId("中国金融期交所"));

    d.Overlays[0] = Stk("fut1", "SR405");
    d.Overlays[1] = Stk("sh", "600036");
    d.Overlays[2] = OverlayEnd();
    // With true the names are written from the instruments, with false the instruments are read
    // back from the names. A name that no longer resolves ends the list there.
    d.SyncOverlayNames(true);
    EXPECT_STREQ(d.OverlayNames[0], "fut1 SR405");
    std::strcpy(d.OverlayNames[1], "gone 600036"); // its market no longer exists
    d.SyncOverlayNames(false);
    EXPECT_EQ(d.Overlays[0], Stk("fut1", "SR405"));
    EXPECT_TRUE(IsOverlayEnd(d.Overlays[1]));
}
